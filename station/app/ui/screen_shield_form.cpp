/*
 * Shows the half-transparent window of automatic mode and joins it to the shield's logic. The
 * window decides nothing itself: its timers, keys and clicks report to TScreenShield, which
 * answers through the hooks built at the end. Those hooks create and remove this same window and
 * close modal ones.
 */
#include "station/app/ui/screen_shield_form.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/system/system_helpers.h"
#include "core/base/time/monotime.h"
#include "data/ui/wait_message_form.h"
#include "station/ui/rud_form.h"

namespace station::ui {

// The window has no parent, so its lifetime is up to whoever made it, and the shield must outlive
// it.
TScreenShieldForm::TScreenShieldForm(TScreenShield& shield, QWidget* over)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), shield_(shield)
{
    setObjectName("TScreenShieldForm");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::gray);
    setPalette(p);
    // About 0.59, so the windows below stay visible.
    setWindowOpacity(150.0 / 255.0);
    label_ = new QLabel(QStringLiteral("АВТОМАТИЧЕСКИЙ РЕЖИМ РАБОТЫ\n(нажмите любую клавишу для отмены)"), this);
    label_->setAlignment(Qt::AlignCenter);
    QFont f = label_->font();
    f.setPointSize(37);
    label_->setFont(f);
    // A click on the text goes to the label first, so the form watches it there.
    label_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    if (over)
        setGeometry(over->geometry());
    userCheck_ = new QTimer(this);
    userCheck_->setInterval(100);
    connect(userCheck_, &QTimer::timeout, this, &TScreenShieldForm::UserCheck);
    // When the operator started the mode, input is not polled; a key or a click on the text still
    // reaches StopBotMode.
    if (!shield_.ByOperator())
        userCheck_->start();
    modalCheck_ = new QTimer(this);
    modalCheck_->setInterval(1000);
    connect(modalCheck_, &QTimer::timeout, this, &TScreenShieldForm::ModalCheck);
    modalCheck_->start();
}

void TScreenShieldForm::UserCheck() { shield_.UserCheckTick(core::sysutil::IdleSeconds()); }

void TScreenShieldForm::ModalCheck()
{
    TActiveWindow active = TActiveWindow::None;
    // A modal window outranks an ordinary active one, and the wait form is reported apart from
    // other modals.
    if (QWidget* w = QApplication::activeModalWidget())
        active = qobject_cast<TWaitMessageForm*>(w) ? TActiveWindow::Wait : TActiveWindow::Modal;
    else if (QApplication::activeWindow())
        active = TActiveWindow::NonModal;
    // The tick runs before the colour is read, so the label shows the state it has just left.
    shield_.ModalCheckTick(core::monotime::Millis(), active);
    label_->setStyleSheet(shield_.LabelYellow() ? "color: yellow" : "color: black");
}

void TScreenShieldForm::keyPressEvent(QKeyEvent*) { shield_.StopBotMode(); }

bool TScreenShieldForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_ && event->type() == QEvent::MouseButtonPress)
        shield_.StopBotMode();
    return QWidget::eventFilter(watched, event);
}

TScreenShieldHooks ShieldWindowHooks(QWidget* mainWindow, TScreenShieldForm** form, TScreenShield** shield)
{
    TScreenShieldHooks h;
    // The pointers are read at each call, so the hooks can be made before the shield exists.
    // Repeated calls with the same value change nothing. deleteLater lets a form whose own key
    // press led here finish its handler.
    h.showShield = [mainWindow, form, shield](bool shown) {
        if (shown && !*form) {
            *form = new TScreenShieldForm(**shield, mainWindow);
            (*form)->show();
        } else if (!shown && *form) {
            (*form)->deleteLater();
            *form = nullptr;
        }
    };
    h.modalActive = [] { return QApplication::activeModalWidget() != nullptr; };
    h.closeActiveModal = [](std::string& caption) {
        QWidget* w = QApplication::activeModalWidget();
        // Windows that know automatic mode stay open (the backup window).
        if (!w || w->property("unmanagedModeAware").toBool())
            return false;
        // Taken before closing, since a window may be deleted by its close.
        caption = w->windowTitle().toStdString();
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
        return true;
    };
    return h;
}

}  // namespace station::ui
