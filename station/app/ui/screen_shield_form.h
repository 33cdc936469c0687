// The screen shield window of automatic mode: grey, semi-transparent, on top
// of the main window; any key or a click on its text ends automatic mode
// (TScreenShield decides whether it may). Its timers feed the shield's
// input and one-minute modal checks.
#pragma once

#include <QWidget>

#include "station/app/screen_shield.h"

class QLabel;
class QTimer;

namespace station::ui {

class TScreenShieldForm : public QWidget {
    Q_OBJECT
public:
    TScreenShieldForm(TScreenShield& shield, QWidget* over);
    QLabel* Label() const { return label_; }
    // The timers' work, also called by tests.
    void UserCheck();
    void ModalCheck();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TScreenShield& shield_;
    QLabel* label_;
    QTimer* userCheck_;
    QTimer* modalCheck_;
};

// Hooks that show the shield window over the main window and close modal
// windows of the application.
TScreenShieldHooks ShieldWindowHooks(QWidget* mainWindow, TScreenShieldForm** form, TScreenShield** shield);

}  // namespace station::ui
