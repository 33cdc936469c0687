// The register's error window: the message in the look of
// TEcrErrorDialogLook (yellow Arial 14 bold on red) with "Повтор" and
// "Отмена". Accepted means "Повтор". The confirmation after "Отмена" is the
// touch interface's large one (core::WConfirm), asked by the worker.
#pragma once

#include <QDialog>

#include "devices/station/fiscal/ecr_error_dialog.h"

class QLabel;
class QPushButton;

namespace devices {

class TEcrErrorForm : public QDialog {
    Q_OBJECT
public:
    explicit TEcrErrorForm(const std::string& message, QWidget* parent = nullptr);
    QLabel* Message() const { return message_; }
    QPushButton* RetryButton() const { return retry_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QLabel* message_;
    QPushButton* retry_;
    QPushButton* cancel_;
};

class TQtEcrOperatorDialogs : public IEcrOperatorDialogs {
public:
    bool AskRetry(const std::string& message) override;
    // The form is the screen's: only automatic mode answers for it.
    bool AnswersThemselves() const override;
};

}  // namespace devices
