// TNetworkHandler: the station link's window "Сеть" over the logic of
// station/link/network_handler_logic.h: the log memo and the client count.
// The window lives hidden (its first show hides it again) and is shown only
// on demand.
#pragma once

#include <QWidget>
#include <functional>

#include "station/link/network_handler_logic.h"

class QLabel;
class QPlainTextEdit;

namespace station::ui {

class TNetworkHandler : public QWidget {
    Q_OBJECT
public:
    explicit TNetworkHandler(TNetworkHandlerLogic& logic, QWidget* parent = nullptr);
    ~TNetworkHandler() override;

    QPlainTextEdit* LogMemo() const { return logMemo_; }
    QLabel* ClientCountPane() const { return clientCountPane_; }
    // Shows the logic's state.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TNetworkHandlerLogic& logic_;
    QPlainTextEdit* logMemo_;
    QLabel* clientCountPane_;
    bool shownOnce_ = false;
    std::function<void()> previousChanged_;
};

}  // namespace station::ui
