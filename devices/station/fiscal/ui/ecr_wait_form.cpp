// The register operations' windows (see ecr_wait_form.h).
#include "devices/station/fiscal/ui/ecr_wait_form.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/money/utils_money.h"
#include "devices/station/fiscal/ui/ecr_error_form.h"
#include "platform/rtl/format.h"

namespace devices {

namespace {

// The editor above "OK" and "Отмена"; true on OK.
bool RunEntry(QDialog& dialog, QWidget* editor)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Отмена", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(editor);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

TEcrWaitForm::TEcrWaitForm(TEcrWaitLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("WaitMessageForm");
    setWindowTitle("Ожидание");
    message_ = new QLabel(QString::fromStdString(logic.Title()), this);
    countDown_ = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(countDown_);
    timer_ = new QTimer(this);
    timer_->setInterval(TEcrWaitLogic::kTickMs);
    connect(timer_, &QTimer::timeout, this, &TEcrWaitForm::Tick);
    timer_->start();
    countDown_->setText(QString::number(logic_.SecondsLeft(EcrWaitClockMs())));
}

void TEcrWaitForm::Tick()
{
    const std::int64_t now = EcrWaitClockMs();
    switch (logic_.Tick(now)) {
    case TEcrWaitLogic::TState::Waiting:
        countDown_->setText(QString::number(logic_.SecondsLeft(now)));
        break;
    case TEcrWaitLogic::TState::Succeeded:
        timer_->stop();
        accept();
        break;
    default:
        timer_->stop();
        reject();
    }
}

bool TQtEcrOperationDialogs::EnterSum(rtl::Currency& amount, const std::string& caption)
{
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(caption));
    auto* edit = new QLineEdit(QString::fromStdString(core::utils::CurrStr(amount, false)), &dialog);
    if (!RunEntry(dialog, edit))
        return false;
    rtl::Currency value;
    amount = rtl::TryStrToCurr(edit->text().trimmed().toStdString(), value) ? value : rtl::Currency();
    return true;
}

bool TQtEcrOperationDialogs::EditDateTime(rtl::TDateTime& value)
{
    QDialog dialog;
    dialog.setWindowTitle("Дата и время");
    auto* edit = new QDateTimeEdit(&dialog);
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    edit->setDateTime(base.addMSecs(static_cast<qint64>(value.Value() * 86400000.0 + 0.5)));
    edit->setDisplayFormat("dd.MM.yyyy hh:mm:ss");
    if (!RunEntry(dialog, edit))
        return false;
    value = rtl::TDateTime(static_cast<double>(base.msecsTo(edit->dateTime())) / 86400000.0);
    return true;
}

bool TQtEcrOperationDialogs::RunWait(TEcrWaitLogic& logic)
{
    TEcrWaitForm form(logic);
    form.exec();
    return logic.State() == TEcrWaitLogic::TState::Succeeded;
}

void InstallEcrOperationWindows()
{
    static TQtEcrOperationDialogs dialogs;
    SetEcrOperationDialogs(&dialogs);
    static TQtEcrOperatorDialogs errors;
    SetEcrOperatorDialogs(&errors);
}

}  // namespace devices
