// The windows of the card-operations terminal (workplace mode 4): the
// background window with its title and timers, the menu of up to 12 touch
// buttons, the numeric keypad and the loyalty debit result. Every decision
// is TCardOpsTerminal's and the keypad's (station/cards); these widgets lay
// the buttons out as card_ops_keypad.h computes and pass presses on.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

#include "station/cards/card_ops_keypad.h"
#include "station/cards/card_ops_terminal.h"
#include "station/cards/card_pin_prompt.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

namespace station::ui {

// Sizes itself to the whole screen a moment after it is shown.
class TAppTermFullScreenForm : public QDialog {
    Q_OBJECT
public:
    explicit TAppTermFullScreenForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

class TAppTermMenuForm : public TAppTermFullScreenForm {
    Q_OBJECT
public:
    TAppTermMenuForm(const std::string& caption, const std::vector<TTermMenuItem>& items, bool withBack,
                     const std::string& backCaption, QWidget* parent = nullptr);
    // The pressed item, -1 for the back item or closing.
    int Pressed() const { return pressed_; }
    // MenuButton1 … MenuButton12.
    QPushButton* Slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
    void Press(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    std::vector<QPushButton*> slots_;
    int used_ = 0;
    bool withBack_ = false;
    int pressed_ = -1;
};

class TAppTermInputForm : public TAppTermFullScreenForm {
    Q_OBJECT
public:
    TAppTermInputForm(TKeypadMode mode, const std::string& text, rtl::Currency price, QWidget* parent = nullptr);
    TTermKeypad& Keypad() { return keypad_; }
    // A key: '0'-'9', the separator, '<', 'K' (OK), 'B' (back), '$' (switch).
    void Key(char key);
    QLabel* Display() const { return display_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refresh();
    TTermKeypad keypad_;
    TKeypadMode mode_;
    QLabel* prompt_;
    QLabel* display_;
    QLabel* second_;
    std::vector<QPushButton*> keys_;
    QPushButton* switch_;
    QPushButton* back_;
};

class TAppTermDebitResultForm : public QDialog {
    Q_OBJECT
public:
    TAppTermDebitResultForm(const std::string& markup, QWidget* parent = nullptr);
    QTextEdit* Text() const { return text_; }

private:
    QTextEdit* text_;
};

// The screens the terminal's state machine asks for, as modal windows; also
// the PIN prompt of the drivers while it is registered.
class TQtCardOpsScreens : public ICardOpsScreens, public ICardTermPinPrompt {
public:
    explicit TQtCardOpsScreens(QWidget* parent = nullptr) : parent_(parent) {}
    int ShowTermMenu(const std::string& caption, const std::vector<TTermMenuItem>& items, bool withBack,
                     const std::string& backCaption) override;
    bool AskTermValue(TKeypadMode mode, const std::string& text, TTermValue& result, rtl::Currency price) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    void ShowInfo(const std::string& text, const std::string& caption) override;
    bool Confirm(const std::string& text, const std::string& caption) override;
    void SetInfoLabel(const std::string& text) override;
    void ShowDebitResult(const std::string& markup) override;
    bool AskTerminalPin(const std::string& prompt, std::string& pin) override;
    void SetInfoTarget(QLabel* label) { info_ = label; }

private:
    QWidget* parent_;
    QLabel* info_ = nullptr;
};

// The background window "Нирт Терминал карт".
class TAppTermMainForm : public QWidget {
    Q_OBJECT
public:
    TAppTermMainForm(TCardReaderManager& manager, ICardOpsStation& station, db::IDeskConnection& prices,
                     TCardOpsSettings settings, QWidget* parent = nullptr);
    ~TAppTermMainForm() override;
    // Once the window is shown: finds the card terminal and waits until it
    // is ready (a missing one ends the program), then runs the timers.
    void Start();
    TCardOpsTerminal& Terminal() { return *terminal_; }
    TQtCardOpsScreens& Screens() { return screens_; }
    // The station data module hands every card transaction result here.
    void HandleTranResult(const TCardTranResultEvent& e) { terminal_->HandleTranResult(e); }
    QLabel* InfoLabel() const { return info_; }
    QTimer* PollTimer() const { return poll_; }
    QTimer* SendToBackTimer() const { return sendToBack_; }
    QTimer* ConfigTimer() const { return config_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TQtCardOpsScreens screens_;
    std::unique_ptr<TCardOpsTerminal> terminal_;
    QLabel* title_;
    QLabel* info_;
    QTimer* poll_;
    QTimer* sendToBack_;
    QTimer* config_;
    ICardOpsStation& station_;
};

}  // namespace station::ui
