/*
 * Takes one number from the operator in a modal window and gives it back only when OK is pressed.
 * AskMoney goes through AskNumber with two decimals, and AskNumber makes a new form for each
 * question, fills it with Setup, runs it and reads Value.
 */
#include "station/data/ui/credit_entry_form.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace station::ui {

TCreditEntryForm::TCreditEntryForm(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(this);
    editor_ = new QDoubleSpinBox(this);
    // Withdrawals are typed as negative numbers; the rules decide.
    editor_->setRange(-1e9, 1e9);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(prompt_);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TCreditEntryForm::Setup(const QString& caption, const QString& prompt, int decimals, double value)
{
    setWindowTitle(caption);
    prompt_->setText(prompt);
    // The decimals go first because the spin box rounds a value to those it has: 1.234 set while
    // it still has two would stay 1.23.
    editor_->setDecimals(decimals);
    editor_->setValue(value);
    editor_->selectAll();
}

double TCreditEntryForm::Value() const { return editor_->value(); }

bool TQtCreditEntryDialogs::AskMoney(const std::string& caption, const std::string& prompt, rtl::Currency& value)
{
    double v = value.ToDouble();
    if (!AskNumber(caption, prompt, 2, v))
        return false;
    value = rtl::Currency::FromDouble(v);
    return true;
}

bool TQtCreditEntryDialogs::AskNumber(const std::string& caption, const std::string& prompt, int decimals,
                                      double& value)
{
    TCreditEntryForm form(parent_);
    form.Setup(QString::fromStdString(caption), QString::fromStdString(prompt), decimals, value);
    // On Cancel the caller's value is left as it was, and AskMoney relies on that too.
    if (form.exec() != QDialog::Accepted)
        return false;
    value = form.Value();
    return true;
}

}  // namespace station::ui
