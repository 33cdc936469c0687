// The register operations' windows: the modal wait window (the operation's
// title and the count-down, a tick every 250 ms through TEcrWaitLogic), the
// sum entry and the date-time form. Installed at start-up of a program with
// windows; the logic of each is in devices/station/fiscal.
#pragma once

#include <QDialog>

#include "devices/station/fiscal/ecr_operations.h"

class QLabel;
class QTimer;

namespace devices {

class TEcrWaitForm : public QDialog {
    Q_OBJECT
public:
    explicit TEcrWaitForm(TEcrWaitLogic& logic, QWidget* parent = nullptr);
    QLabel* Message() const { return message_; }
    QLabel* CountDown() const { return countDown_; }
    // One tick now (the timer's work; tests call it).
    void Tick();

private:
    TEcrWaitLogic& logic_;
    QLabel* message_;
    QLabel* countDown_;
    QTimer* timer_;
};

class TQtEcrOperationDialogs : public IEcrOperationDialogs {
public:
    bool EnterSum(rtl::Currency& amount, const std::string& caption) override;
    bool EditDateTime(rtl::TDateTime& value) override;
    bool RunWait(TEcrWaitLogic& logic) override;
};

// Start-up: the register operations use these windows, and the register
// worker its error window (ecr_error_form.h).
void InstallEcrOperationWindows();

}  // namespace devices
