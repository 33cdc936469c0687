// The entry windows of the account credit command: a sum, a quantity or a
// price typed by the operator. The rules (what is refused, what is asked
// next) are the data module's (TData::CreditAccount); this form only takes
// the number.
#pragma once

#include <QDialog>

#include "station/data/accounts.h"

class QDoubleSpinBox;
class QLabel;

namespace station::ui {

class TCreditEntryForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreditEntryForm(QWidget* parent = nullptr);
    void Setup(const QString& caption, const QString& prompt, int decimals, double value);
    double Value() const;
    QDoubleSpinBox* Editor() const { return editor_; }

private:
    QLabel* prompt_;
    QDoubleSpinBox* editor_;
};

// The data module's entry dialogs shown as TCreditEntryForm.
class TQtCreditEntryDialogs : public station::ICreditEntryDialogs {
public:
    explicit TQtCreditEntryDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    bool AskMoney(const std::string& caption, const std::string& prompt, rtl::Currency& value) override;
    bool AskNumber(const std::string& caption, const std::string& prompt, int decimals, double& value) override;

private:
    QWidget* parent_;
};

}  // namespace station::ui
