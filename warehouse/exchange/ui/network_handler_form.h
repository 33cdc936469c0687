// TNetworkHandler's window "Сеть": the station link's log lines and, while
// the main computer runs an operation, the modal wait message. The window
// exists to take the answer thread's messages and is not shown; closing it
// hides it unless the program is ending. Over warehouse/exchange/network_handler.
#pragma once

#include <QDialog>
#include <QWidget>

#include "warehouse/exchange/network_handler.h"

class QLabel;
class QPlainTextEdit;

namespace warehouse {

class TNetworkHandlerForm : public QWidget {
    Q_OBJECT
public:
    explicit TNetworkHandlerForm(TNetworkHandler& handler, QWidget* parent = nullptr);
    ~TNetworkHandlerForm() override;

    QPlainTextEdit* LogMemo() const { return log_; }
    QLabel* ClientCountPane() const { return clients_; }
    // The wait message while shown, else nullptr.
    QDialog* WaitMessage() const { return wait_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();

    TNetworkHandler& handler_;
    QPlainTextEdit* log_ = nullptr;
    QLabel* clients_ = nullptr;
    QDialog* wait_ = nullptr;
    QLabel* waitText_ = nullptr;
    std::size_t shownLines_ = 0;
};

}  // namespace warehouse
