// The register operations' windows (see ecr_wait_form.h).
#include "devices/station/fiscal/ui/ecr_wait_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/money/utils_money.h"
#include "core/ui/entry_forms.h"
#include "devices/station/fiscal/ui/ecr_error_form.h"
#include "platform/rtl/format.h"

namespace devices {

// The logic is kept by reference and read on each tick, so it must outlive the form.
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
    // The first timeout comes a whole interval later; without this the count-down would start
    // empty.
    countDown_->setText(QString::number(logic_.SecondsLeft(EcrWaitClockMs())));
}

void TEcrWaitForm::Tick()
{
    // One reading serves both the state and the seconds shown, so the two cannot disagree within a
    // tick.
    const std::int64_t now = EcrWaitClockMs();
    switch (logic_.Tick(now)) {
    case TEcrWaitLogic::TState::Waiting:
        countDown_->setText(QString::number(logic_.SecondsLeft(now)));
        break;
    case TEcrWaitLogic::TState::Succeeded:
        // Stopped before closing, so that no later timeout asks a finished logic again.
        timer_->stop();
        accept();
        break;
    // Any state other than waiting or success closes the window as rejected.
    default:
        timer_->stop();
        reject();
    }
}

bool TQtEcrOperationDialogs::EnterSum(rtl::Currency& amount, const std::string& caption)
{
    return core::ui::EnterSum(amount, caption);
}

// The temporary form lives until the end of the full expression, which covers the modal call.
bool TQtEcrOperationDialogs::EditDateTime(rtl::TDateTime& value) { return core::ui::DateTimeForm().Execute(value); }

bool TQtEcrOperationDialogs::RunWait(TEcrWaitLogic& logic)
{
    TEcrWaitForm form(logic);
    form.exec();
    // The answer comes from the logic, not from exec(): a window closed by Escape while still
    // waiting gives false.
    return logic.State() == TEcrWaitLogic::TState::Succeeded;
}

void InstallEcrOperationWindows()
{
    // Static, because the setters receive addresses that must stay valid after this function
    // returns.
    static TQtEcrOperationDialogs dialogs;
    SetEcrOperationDialogs(&dialogs);
    static TQtEcrOperatorDialogs errors;
    SetEcrOperatorDialogs(&errors);
}

}  // namespace devices
