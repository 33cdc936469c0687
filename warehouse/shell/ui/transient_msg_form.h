// TTransientMsgForm: the self-closing message "Информация", a borderless
// window on top of the others, centred on the screen, with a coloured panel
// and a centred label; it closes itself 700 ms after it is shown. Its
// colours and width follow warehouse/shell/base_forms.h.
//
// The one window is made on first use and kept. The base layers reach it
// through core::ShowTransientMessage (core/base/runtime/transient_message.h)
// once start-up has called InstallTransientMessage; a message that comes
// while the window is up only changes its text and colours.
#pragma once

#include <QTimer>

#include "warehouse/shell/ui/basic_form.h"

class QFrame;
class QLabel;

namespace warehouse {

class TTransientMsgForm : public TBasicForm {
    Q_OBJECT
public:
    explicit TTransientMsgForm(QWidget* parent = nullptr);

    // Sets the text and the kind's colours, and widens the window for a long
    // text.
    void Setup(const std::string& text, int kind);

    QLabel* Label() const { return label_; }
    QFrame* Panel() const { return panel_; }
    QTimer* Timer() { return &timer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* panel_;
    QLabel* label_;
    QTimer timer_;
};

// The font size of the message's label; 0 (the start) keeps the designed one.
void SetTransientFontSize(int pointSize);
// The window, made on first use.
TTransientMsgForm& TransientMsgForm();
// Shows the message in the main thread: the window is set up and, unless it
// is already visible, shown modally until its timer closes it.
void ShowTransientMessage(const std::string& text, int kind);
// Makes the window the one core::ShowTransientMessage shows (start-up).
void InstallTransientMessage();

}  // namespace warehouse
