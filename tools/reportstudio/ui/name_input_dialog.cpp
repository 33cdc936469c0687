/*
 * Builds a fixed-size modal name prompt and runs it for a caller that wants a plain yes or no.
 * InputBox creates the dialog on the stack, waits in exec and copies the edited text out when it
 * was accepted. The constructor places the widgets by hand in units scaled from the dialog's font,
 * so the proportions hold for different fonts.
 */
#include "tools/reportstudio/ui/name_input_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tools::reportstudio {

namespace {

// Dialog units: a quarter of the average character width across, an
// eighth of the character height down.
int NameDialogUnitsX(const QFontMetrics& m, int units)
{
    // The sample has 52 letters, so dividing by 26 gives twice the average width; adding 1 before
    // halving rounds it. A width of 390 gives 15, then 16 / 2 = 8.
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int average = (m.horizontalAdvance(sample) / 26 + 1) / 2;
    // Multiplies before dividing to keep the fraction: 50 units at an average of 7 are 350 / 4 =
    // 87, not 50.
    return units * average / 4;
}

int NameDialogUnitsY(const QFontMetrics& m, int units)
{
    return units * m.height() / 8;
}

}  // namespace

TNameInputDialog::TNameInputDialog(const std::string& caption, const std::string& prompt, const std::string& value,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TNameInputDialog");
    setWindowTitle(QString::fromStdString(caption));
    setModal(true);
    const QFontMetrics m(font());
    auto x = [&m](int units) { return NameDialogUnitsX(m, units); };
    auto y = [&m](int units) { return NameDialogUnitsY(m, units); };
    setFixedSize(x(180), y(63));

    prompt_ = new QLabel(QString::fromStdString(prompt), this);
    prompt_->setGeometry(x(8), y(8), x(164), y(10));
    edit_ = new QLineEdit(QString::fromStdString(value), this);
    edit_->setObjectName("Edit");
    edit_->setMaxLength(kNameMaxChars);
    edit_->setGeometry(x(8), y(19), x(164), y(12));
    // Has to come after setMaxLength, which drops a selection; typing then replaces the default
    // name.
    edit_->selectAll();

    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OK");
    ok_->setDefault(true);
    ok_->setGeometry(x(38), y(41), x(50), y(14));
    cancel_ = new QPushButton("Отмена", this);
    cancel_->setObjectName("Cancel");
    cancel_->setGeometry(x(92), y(41), x(50), y(14));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    edit_->setFocus();
}

std::string TNameInputDialog::Value() const
{
    return edit_->text().toStdString();
}

bool InputBox(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value)
{
    TNameInputDialog dialog(caption, prompt, value, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.Value();
    return true;
}

}  // namespace tools::reportstudio
