// The terminal's frames as widgets: the base frame with its three strips
// and its auto-close count, the dialog frame with its look and buttons, the
// number pad and the text keyboard, and a screen of touch buttons. The
// rules they follow are station/terminal/pt_frames and pt_entry.
#pragma once

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    void Deactivate();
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
};

// "0x00BBGGRR" as a Qt colour.
QString ColourName(std::uint32_t windowsColour);

}  // namespace station::terminal::ui
