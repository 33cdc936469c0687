// The Qt windows of the host table's questions: the string input dialog and
// the plain and touch PIN forms. What they accept, refuse and where their
// parts go is decided by the logic of station/cards/card_input_dialogs.h.
#pragma once

#include <QDialog>
#include <functional>

#include "station/cards/card_input_dialogs.h"
#include "station/cards/bonus_schemas.h"
#include "station/cards/card_pin_request.h"
#include "station/cards/host_callbacks.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace station::ui {

class TInputStringDialogForm : public QDialog {
    Q_OBJECT
public:
    TInputStringDialogForm(TInputStringDialogLogic logic, QWidget* parent = nullptr);
    QString Text() const;
    QLineEdit* Edit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* Prompt() const { return prompt_; }
    // Where a refusal's message goes (an error box unless replaced).
    void SetErrorShower(std::function<void(const QString&)> show) { showError_ = std::move(show); }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayOut();
    void PressOk();

    TInputStringDialogLogic logic_;
    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool byButton_ = false;
    std::function<void(const QString&)> showError_;
};

class TPinCodeEntryForm : public QDialog {
    Q_OBJECT
public:
    explicit TPinCodeEntryForm(bool touch, QWidget* parent = nullptr);
    QLineEdit* Edit() const { return edit_; }
    QPushButton* Key(const QString& caption) const;
    TPinEntryLogic& Logic() { return logic_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPinEntryLogic logic_;
    QLineEdit* edit_;
};

// AskPinCode / AskPinCodeTouch: the data text as the window's caption.
bool AskPinCode(bool touch, const std::string& caption, std::string& pin, QWidget* parent = nullptr);

// The driver's string input request shown as the dialog.
bool InputString(const TTermInputRequest& request, std::string& text, QWidget* parent = nullptr);

// The plain and the touch PIN forms registered for their workplaces.
void InstallPinForms(QWidget* parent = nullptr);

// The operator's questions of a bonus payment: yes/no ("Подтвердите") and
// an amount (0 when cancelled).
class TQtBonusPaymentDialogs final : public IBonusPaymentDialogs {
public:
    bool Confirm(const std::string& text) override;
    double EnterValue(const std::string& text) override;
};

// Start-up of a program with windows: the PIN forms and the bonus payment
// questions of the card requests.
void InstallCardInputWindows();

}  // namespace station::ui
