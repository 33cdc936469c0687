// TNetworkConnectionStatusForm "Соединение с главным компьютером...": the
// window over a connection's status (core/link/connection_status.h) with
// its log, its bar and "Отмена". The connection's loop keeps the main
// thread's events flowing while it waits, so the window paints and its
// button works; the window only shows the status and passes the button on.
#pragma once

#include <QDialog>

#include "core/link/connection_status.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace core::ui {

class TNetworkConnectionStatusForm final : public QDialog {
public:
    explicit TNetworkConnectionStatusForm(core::TConnectionStatus& status, QWidget* parent = nullptr);
    ~TNetworkConnectionStatusForm() override;

    QPlainTextEdit* Log() const { return log_; }
    QProgressBar* WaitBar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    // Esc is the window's "Отмена".
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();

    core::TConnectionStatus& status_;
    QPlainTextEdit* log_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::size_t linesShown_ = 0;
};

}  // namespace core::ui
