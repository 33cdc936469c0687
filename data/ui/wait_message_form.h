// TWaitMessageForm: the small borderless window that says the program is
// busy, over the logic of data/ui/wait_stack.h. One shared form carries
// the stacked messages of ShowWaitMessage; each modal run gets a form of
// its own.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "data/ui/wait_stack.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace station::ui {

class TWaitMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TWaitMessageForm(QWidget* parent = nullptr);
    ~TWaitMessageForm() override;

    TWaitFormLogic& Logic() { return logic_; }
    // Shows the content (the shared form's display).
    void ShowContent(const TWaitFormContent& content);
    // Runs the form modally: the operation runs once the form is up; the
    // ticker and deadline were set up before. Answers 1 OK or 2 Cancel.
    int RunModal(const std::function<void()>& operation);
    void SetWaitProgress(int minimum, int maximum, int position);
    // Ends the form (any thread: from another one it waits for the main
    // thread to do it).
    void Done(bool cancel);

    QLabel* InfoLabel() const { return info_; }
    QLabel* AdditionalLabel() const { return additional_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Apply();
    void Tick();

    TWaitFormLogic logic_;
    QLabel* info_;
    QLabel* additional_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QTimer* ticker_;
};

// ---- the program's wait messages ----
// Stacked messages on the shared form.
void ShowWaitMessage(std::int32_t& handle, const std::string& text);
void HideWaitMessage(std::int32_t& handle);
void SetWaitMessage(std::int32_t handle, const std::string& text);
// One message of its own on the shared form, told by text alone: a text
// shows it (or replaces it while shown), the empty text hides it. For the
// hooks of the logic below the windows (a register's long wait, a valve
// that closes, the database upgrade). From another thread the call is
// queued for the main one; a program without widgets shows nothing.
std::function<void(const std::string& text)> WaitMessageTeller();
// The shared stack (for the splash window's hook and for tests).
TWaitStack& WaitStack();
TWaitMessageForm* SharedWaitForm();

// A modal wait form with ticker, time-out and an optional cancel button;
// init runs with the form before it shows. 1 OK, 2 Cancel.
int ShowModalWaitMessage(const std::string& text, std::uint32_t colour, bool cancelAllowed, std::int32_t timeoutMs,
                         std::int32_t tickMs, const std::function<void(TWaitMessageForm&)>& tick,
                         const std::function<void(TWaitMessageForm&)>& init = {});
// Runs the operation under a modal wait form without cancel; an exception
// of the operation ends the form with Cancel and reaches the caller.
int DoModalOperation(const std::string& text, const std::function<void()>& operation,
                     const std::function<void(TWaitMessageForm&)>& init = {});
// Waits with a message until the time runs out (false) or, with cancel
// allowed, the operator cancels (false); a time-out of 0 or less answers
// true at once without a form.
bool WaitWithMessage(const std::string& text, std::int32_t timeoutMs, bool cancelAllowed);

}  // namespace station::ui
