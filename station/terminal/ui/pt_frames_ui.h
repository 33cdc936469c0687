// The terminal's frames as widgets: the base frame with its three strips
// and its auto-close count, the dialog frame with its look and buttons, the
// number pad and the text keyboard, and a screen of touch buttons. The
// rules they follow are station/terminal/pt_frames and pt_entry.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_entry.h"
#include "station/terminal/pt_frames.h"

namespace ui {
class TNRTouchButton;
}

namespace station::terminal::ui {

class TPtFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPtFrame(QWidget* parent);
    ~TPtFrame() override;

    std::string Title;
    // The count ended; empty: the terminal goes home.
    std::function<void(TPtFrame&)> OnAutoClose;
    std::function<void()> goHome;

    virtual bool HasSubCaption() const { return true; }
    virtual bool HasFooter() const { return true; }
    // Sizes to the parent and lays the strips out by the style.
    virtual void Setup();
    virtual void Deactivate();
    virtual void StartAutoClose(std::int32_t ms, std::int32_t defaultMs);
    void StopAutoClose() { count_.Stop(); }
    void RestartAutoClose();
    void PauseAutoClose() { count_.Pause(); }
    void ResumeAutoClose();
    std::int64_t RemainingMs() const;
    bool AutoClosed() const { return autoClosed_; }
    // The count's tick (the window's 300 ms ticker); true when it ended.
    bool Tick();
    virtual void AutoCloseExpired();
    void SetFrameMessage(const std::string& text);
    std::string MessageText() const;

    QLabel* SubCaption = nullptr;
    QLabel* MiddlePane = nullptr;
    QWidget* Footer = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override;
    virtual void Layout();
    ::ui::TNRTouchButton* MakeButton(QWidget* parent, const std::string& caption, std::int32_t fontSize);
    std::vector<::ui::TNRTouchButton*> buttons_;
    // A sub-caption sized to its text (a prompt of several lines); 0: the style's.
    int subCaptionHeight_ = 0;
    TPtCountDown count_;
    bool autoClosed_ = false;
};

class TPtDialogFrame : public TPtFrame {
    Q_OBJECT
public:
    explicit TPtDialogFrame(QWidget* parent);
    bool HasSubCaption() const override { return false; }
    void SetupDialog(std::uint8_t look, std::int32_t buttonSet, const std::string& message);
    void StartAutoClose(std::int32_t ms, std::int32_t defaultMs) override;
    void AutoCloseExpired() override;
    // A button touched (tests and the keys press through here).
    virtual void DialogButtonClick(std::size_t index);
    void CloseModal(std::int32_t result) { model_.CloseModal(result); }
    TPtDialogModel& Model() { return model_; }
    std::int32_t ModalResult() const { return model_.ModalResult(); }
    std::function<void()> OnModalDone;
    // Set 1's back button goes here (the application's Back).
    std::function<void()> onBack;
    std::uint8_t Look() const { return look_; }
    const std::vector<::ui::TNRTouchButton*>& DialogButtons() const { return buttons_; }

protected:
    virtual bool CanAccept() { return true; }
    void Layout() override;
    TPtDialogModel model_;
    std::uint8_t look_ = 0;
};

class TPtNumEntryFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtNumEntryFrame(QWidget* parent);
    bool HasSubCaption() const override { return true; }
    void SetupNumEntry(const std::string& prompt, int decimals, double initial, std::optional<double> minimum,
                       std::optional<double> maximum, std::size_t maxLength = 0);
    void Key(char c);
    double EnteredValue() const { return entry_.Value(); }
    std::string EnteredText() const { return entry_.Text(); }
    // Shows the refusal of a value outside the limits; set by the window.
    std::function<void(const std::string&)> showRefusal;
    QLabel* Display = nullptr;

protected:
    bool CanAccept() override;
    void Layout() override;

private:
    TNumEntry entry_{0, 0};
    std::optional<double> min_, max_;
    std::size_t maxLength_ = 0;
    std::vector<::ui::TNRTouchButton*> keys_;
};

class TPtTextEntryFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtTextEntryFrame(QWidget* parent);
    // validator: "" accepts, else the message shown.
    void SetupTextEntry(std::function<std::string(const std::string&)> validator);
    void Key(const std::string& key);
    void Erase();
    void SwitchMode();
    bool LettersMode() const { return letters_; }
    std::string EnteredText() const { return TrimmedEntry(text_); }
    void DialogButtonClick(std::size_t index) override;
    std::function<void(const std::string&)> showWarning;
    QLabel* Display = nullptr;

protected:
    void Layout() override;

private:
    void ShowKeys();
    std::string text_;
    bool letters_ = true;
    std::function<std::string(const std::string&)> validator_;
    std::vector<::ui::TNRTouchButton*> letterKeys_, symbolKeys_;
    ::ui::TNRTouchButton* modeButton_ = nullptr;
    ::ui::TNRTouchButton* eraseButton_ = nullptr;
};

// A screen of touch buttons in a grid (fuelling points, fuels, payment
// methods, the service menu), with the back button when asked.
class TPtButtonsFrame : public TPtFrame {
    Q_OBJECT
public:
    explicit TPtButtonsFrame(QWidget* parent);
    bool HasFooter() const override { return footer_; }
    // The home screen has no footer; set before SetupButtons.
    void SetFooter(bool on) { footer_ = on; }
    struct TSize {
        std::int32_t width = 0, height = 0, perRow = 1, fontSize = -1;
    };
    void SetupButtons(const std::vector<std::string>& captions, TSize size, std::function<void(std::size_t)> onClick,
                      std::function<void()> onBack);
    void Click(std::size_t index);
    std::vector<std::string> Captions() const;
    // A button at the right of the sub-caption (the home screen's refund)
    // and one at the right of the footer (a screen's start); hidden until
    // shown. Set after SetupButtons, which removes them.
    void SetSideButton(const std::string& caption, std::function<void()> onClick, bool visible);
    void SetActionButton(const std::string& caption, std::function<void()> onClick, bool visible);
    bool SideVisible() const;
    bool ActionVisible() const;
    void ClickSide();
    void ClickAction();
    std::string SubCaptionText() const;

protected:
    void Layout() override;

private:
    TSize size_;
    std::function<void(std::size_t)> onClick_;
    std::vector<::ui::TNRTouchButton*> items_;
    ::ui::TNRTouchButton* back_ = nullptr;
    ::ui::TNRTouchButton* side_ = nullptr;
    ::ui::TNRTouchButton* action_ = nullptr;
    std::function<void()> onSide_, onAction_;
    bool footer_ = true;
};

// The card and bonus order (states 13, 14, 17): the linked money and
// volume displays with their mode switch, the keypad, the discount hint
// and the start.
class TPtCardPaymentFrame : public TPtFrame {
    Q_OBJECT
public:
    explicit TPtCardPaymentFrame(QWidget* parent);
    ~TPtCardPaymentFrame() override;
    // Money mode for a bank card, litres otherwise; a bonus order starts
    // at the bonus limit; the station's largest dose is the entry's limit.
    void SetupCard(TPtApp& app);
    // "0".."9", ',' and '<'.
    void Key(char c);
    void SwitchMode();
    void Start();
    TAmountAndVolumeEntry& Entry() { return *entry_; }
    std::string HintText() const { return Hint->text().toStdString(); }
    QLabel* Hint = nullptr;
    QLabel* MoneyDisplay = nullptr;
    QLabel* VolumeDisplay = nullptr;

protected:
    void Layout() override;

private:
    void Refresh();
    TPtApp* app_ = nullptr;
    std::unique_ptr<TAmountAndVolumeEntry> entry_;
    std::vector<::ui::TNRTouchButton*> keys_;
    ::ui::TNRTouchButton* mode_ = nullptr;
    ::ui::TNRTouchButton* back_ = nullptr;
    ::ui::TNRTouchButton* start_ = nullptr;
};

// The PIN pad: "1".."9", "<", "0", "C", the digits shown as stars; a digit
// past the maximum rings the bell.
class TPtPinEntryFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtPinEntryFrame(QWidget* parent);
    void SetupPin(std::size_t maxLength);
    void Key(char c);
    std::string PinText() const { return TrimmedEntry(pin_.Digits()); }
    std::string DisplayText() const { return Display->text().toStdString(); }
    // The bell; empty: the platform's.
    std::function<void()> ringBell;
    QLabel* Display = nullptr;

protected:
    void Layout() override;

private:
    TPinEntry pin_;
    std::vector<::ui::TNRTouchButton*> keys_;
};

// A choice among a few strings: one button each, Cancel below; the
// selected index is -1 until one is touched.
class TPtItemFromListSelectFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtItemFromListSelectFrame(QWidget* parent);
    bool HasSubCaption() const override { return true; }
    void SetupList(const std::string& prompt, const std::vector<std::string>& items);
    void ItemClick(std::size_t index);
    std::int32_t SelectedIndex() const { return selected_; }
    std::vector<std::string> Items() const;

protected:
    void Layout() override;

private:
    std::int32_t selected_ = -1;
    std::vector<::ui::TNRTouchButton*> items_;
};

// The fuelling started screen with its "Чек" button: with electronic
// tickets and the pump's paper receipt held back, the button shows in the
// screen's last TiRbtTimeout ms and prints the held receipt (or the copy
// taken at set-up once the pump's job is gone).
class TPtFuelingStartedFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtFuelingStartedFrame(QWidget* parent);
    // pump: the fuelling's pump; none: no receipt to offer.
    void SetupStarted(std::int32_t buttonSet, const std::string& message, pumps::TPump* pump);
    // The 300 ms timer's work.
    void ReceiptTick();
    bool ReceiptButtonVisible() const;
    bool ReceiptTimerRunning() const { return receiptTimer_.isActive(); }
    void ClickReceipt();
    void Deactivate() override;
    // The copy queued to the register when the pump's job is gone.
    std::function<void(const pumps::TFuelReceipt&)> registerFuelSaleRec;
    std::function<void()> back;

protected:
    void Layout() override;

private:
    ::ui::TNRTouchButton* receipt_ = nullptr;
    QTimer receiptTimer_;
    pumps::TPump* pump_ = nullptr;
    pumps::TFuelReceipt copy_;
};

// The finish of a tank's running delivery: the actual volume, its two
// ways to change it, Cancel and OK (the window drives the steps).
class TPtFinishFuelDeliveryFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtFinishFuelDeliveryFrame(QWidget* parent);
    void SetupChoices(const std::vector<std::string>& captions, std::function<void(std::size_t)> onChoice);
    void Choice(std::size_t index);
    std::vector<std::string> Choices() const;

protected:
    void Layout() override;

private:
    std::function<void(std::size_t)> onChoice_;
    std::vector<::ui::TNRTouchButton*> choices_;
};

// The critical temperature warning: the text follows the temperature and
// the count-down every 250 ms.
class TPtCritTemperatureWarnFrame : public TPtDialogFrame {
    Q_OBJECT
public:
    explicit TPtCritTemperatureWarnFrame(QWidget* parent);
    void SetupWarning(std::function<std::string()> text);
    void UpdateText();
    bool Updating() const { return updateTimer_.isActive(); }
    void Deactivate() override;

private:
    std::function<std::string()> text_;
    QTimer updateTimer_;
};

// "0x00BBGGRR" as a Qt colour.
QString ColourName(std::uint32_t windowsColour);

// The terminal window shows the style's background picture: the panels in
// the style's own colour let it show through (the warning and error looks
// keep their colours, as the picture is taken off them).
void SetPtBackgroundShown(bool shown);
bool PtBackgroundShown();
// The background of a panel painted in the colour: transparent over the
// picture when that colour is the style's, else the colour.
QString PanelBackground(std::uint32_t windowsColour);

}  // namespace station::terminal::ui
