// TPtMainForm: the terminal's one window, frameless on the shell's screen
// rectangle: the title strip, the content area with the screen of the
// application's state and the popups stacked over it, the bottom strip with
// the count-down. Questions run their frame modally through the
// dispatcher's wait, so timers and state changes go on meanwhile; the state
// screen follows the application only once the popups are gone.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/drivers/observable_model.h"
#include "station/cards/card_pin_prompt.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_frames.h"
#include "station/terminal/ui/pt_frames_ui.h"

namespace station::terminal::ui {

class TPtMainForm final : public QWidget, public IPtScreens, public ICardTermPinPrompt {
    Q_OBJECT
public:
    explicit TPtMainForm(TPtApp& app, QWidget* parent = nullptr);
    ~TPtMainForm() override;

    // The shell's rectangle: full screen there, without a frame.
    void ShowOn(const QRect& rect, bool fullScreen);
    // The first show's step: the style's background picture (the file its
    // BackgroundImage names in the program folder), the screen of the
    // state, the listener on.
    void FirstShow();
    // A picture that does not load leaves the style's colour (logged).
    void LoadBackground(const std::string& programDir);
    bool HasBackground() const { return !background_.isNull(); }

    void RefreshState(bool force);
    // The bill acceptor told its state: a customer at the cash screen is
    // still busy with a banknote, so its count starts again.
    void OnBillAcceptorStateEvent();
    std::uint8_t ShownState() const { return shown_; }
    TPtFrame* CurrentScreen() const { return current_; }

    void PushPopup(TPtFrame* frame);
    void PopPopup(TPtFrame* frame);
    TPtFrame* TopFrame() const { return popups_.Top() ? popups_.Top() : current_; }
    bool HasPopups() const { return !popups_.Empty(); }
    // Ends a modal dialog with Cancel, else pops and frees the frame; the
    // caller's reference is cleared. Nothing for a frame not on the stack.
    void CloseFrame(TPtFrame*& frame);
    bool IsFrameClosed(TPtFrame* frame) const;
    std::int32_t RunModal(TPtDialogFrame& dialog, std::int32_t ms);

    bool AskYesNo(const std::string& text, const std::string& caption);
    // Raises the silent abort when the question ran out of time.
    bool AskYesNoWithTimeout(const std::string& text, const std::string& caption, std::int32_t ms);
    void ShowWarningDialog(const std::string& text, const std::string& caption);
    void ShowErrorDialog(const std::string& text, const std::string& caption);
    void ShowInfoMessage(const std::string& text, const std::string& caption);
    // A code scanned while an information message is up ends it as its back
    // button does, so that the code is handled at once (the receipt payment's
    // warnings must not hold the next receipt back); true when one was up.
    bool EndInfoMessageForScan();
    bool AskNumber(const std::string& prompt, const std::string& caption, double initial, double& value) override;
    void Warning(const std::string& text, const std::string& caption) override { ShowWarningDialog(text, caption); }
    void Info(const std::string& text, const std::string& caption) override { ShowInfoMessage(text, caption); }
    // The list dialog; false when cancelled or timed out.
    bool SelectFromList(const std::string& caption, const std::string& prompt, const std::vector<std::string>& items,
                        std::int32_t& index) override;
    // The finish dialog of the tank's running delivery; true to finish it.
    bool AskFinishFuelDelivery(std::int32_t tankNo);

    // IPtScreens
    void Error(const std::string& text, const std::string& caption) override { ShowErrorDialog(text, caption); }
    bool Confirm(const std::string& text, const std::string& caption) override { return AskYesNo(text, caption); }
    TPtAnswer ConfirmWithTimeout(const std::string& text, const std::string& caption, std::int32_t ms) override;
    bool AskPin(const std::string& caption, std::int32_t& pin, bool usePending) override;
    bool AskText(const std::string& caption, std::string& text,
                 const std::function<std::string(const std::string&)>& validator) override;
    // The card manager's PIN request: the PIN as decimal text.
    bool AskTerminalPin(const std::string& prompt, std::string& pin) override;

    // Frames for the card manager's progress.
    void ShowWaitFrame(TPtFrame*& frame, const std::string& text, const std::string& caption);
    void UpdateFrameText(TPtFrame* frame, const std::string& text, std::int32_t seconds, const std::string& caption);
    void ShowMessageFrame(const std::string& text, std::int32_t seconds);

    // A tap on the title strip (directly) or the bottom strip (queued).
    void TopTap();
    void BottomTap();
    std::string TimerText() const { return timerPane_->text().toStdString(); }
    std::string TitleText() const { return topPane_->text().toStdString(); }
    // The count-down text and the frames' counts (the 300 ms ticker).
    void UpdateTimerText();
    void TickCounts();
    // Closing the window ends the program (the shell's terminate), unless
    // canClose refuses it (it tells why); a stop by signal (SetTerminating)
    // is not asked. Absent: the window always closes.
    std::function<bool()> canClose;
    std::function<void()> onClose;
    // The watchdog's signal to the power monitor; empty: the core's service.
    // It throws when the signal cannot be given.
    std::function<void()> watchdog;
    // One signal to the power monitor (the 1 s timer's work). Without a
    // system bus there is no service manager and no monitor to signal: the
    // watchdog stops, the reason logged once. Other failures are logged once
    // and the signals go on.
    void FeedWatchdog();
    bool WatchdogRunning() const { return watchdogTimer_.isActive(); }
    bool Terminating() const { return terminating_; }
    void SetTerminating() { terminating_ = true; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The information message running now (EndInfoMessageForScan).
    TPtFrame* infoMessage_ = nullptr;
    template <typename T>
    T& Screen(TPtScreenKind kind);
    void ShowScreen(TPtFrame& frame, std::int32_t timeoutMs);
    void ShowStateScreen();
    void ServiceLogin();
    TPtDialogFrame* NewDialog();
    void Layout();

    TPtApp& app_;
    rtl::Currency shownCash_;  // the inserted cash the screen shows
    QLabel* topPane_ = nullptr;
    QWidget* contentPane_ = nullptr;
    QLabel* bottomPane_ = nullptr;
    QLabel* timerPane_ = nullptr;
    QTimer tapReset_, stateRefresh_, ticker_, watchdogTimer_;
    core::TDependent stateListener_;
    std::map<TPtScreenKind, std::unique_ptr<TPtFrame>> screens_;
    TPtFrame* current_ = nullptr;
    TPtPopupStack<TPtFrame> popups_;
    std::uint8_t shown_ = 0;
    std::uint8_t startStage_ = 0;
    bool startError_ = false;
    TPtServiceLogin login_;
    bool terminating_ = false;
    bool watchdogFailed_ = false;
    bool fuelChoiceBusy_ = false;
    QPixmap background_;
};

// The window that exists, or nullptr (the wrappers fall back to the
// ordinary boxes without it).
TPtMainForm* PtMainForm();
bool PtConfirm(const std::string& text, const std::string& caption);
void PtError(const std::string& text, const std::string& caption);
void PtWarning(const std::string& text, const std::string& caption);
void PtInfo(const std::string& text, const std::string& caption);

}  // namespace station::terminal::ui
