// TNetworkConnectionStatusForm "Соединение с главным компьютером...": the
// attempt's lines, its progress bar and "Отмена", over the connection
// status of warehouse/exchange/skladar_link. The attempt runs on the main
// thread, so the window paints from the attempt's idle calls.
#pragma once

#include <QDialog>

#include "warehouse/exchange/skladar_link.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace warehouse {

class TNetworkConnectionStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TNetworkConnectionStatusForm(TConnectionStatus& status, QWidget* parent = nullptr);
    ~TNetworkConnectionStatusForm() override;

    QPlainTextEdit* Log() const { return log_; }
    QProgressBar* WaitBar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void Refresh();

    TConnectionStatus& status_;
    QPlainTextEdit* log_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace warehouse
