/*
 * Carries keys, clipboard text and timer ticks from Qt to the barcode form and shows what the form
 * answers. Key presses and timeouts both end in Apply, which either repaints and goes on waiting
 * or closes the dialog with the form's outcome. The window object registers itself for its
 * lifetime, and each ShowModal call runs a fresh dialog.
 */
#include "core/ui/barcode_input_window.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace core::ui {

using TOutcome = core::TKeyboardBarcodeInputForm::Outcome;

TBarcodeInputDialog::TBarcodeInputDialog(core::TKeyboardBarcodeInputForm& form, QWidget* parent)
    : QDialog(parent), form_(form)
{
    setWindowTitle(QString::fromStdString(form.Caption()));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    panel_ = new QLabel(this);
    panel_->setMinimumWidth(320);
    panel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(panel_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { Apply(form_.TimerFired()); });
    Refresh();
}

void TBarcodeInputDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form is reset to its shown state first, so that Refresh reads the panel text and timer
    // settings of this showing.
    form_.Show();
    Refresh();
}

void TBarcodeInputDialog::keyPressEvent(QKeyEvent* event)
{
    // The form takes character codes: Enter is 13, Esc 27, Backspace 8 and paste 22. Esc therefore
    // reaches the form instead of QDialog's own reject.
    char32_t key = 0;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = 13;
            break;
        case Qt::Key_Escape:
            key = 27;
            break;
        case Qt::Key_Backspace:
            key = 8;
            break;
        default:
            if (event->matches(QKeySequence::Paste)) {
                key = 22;
            } else {
                const QString text = event->text();
                // Bare modifiers give no text, and other control characters mean nothing here, so
                // both are left to Qt.
                if (text.isEmpty() || text.at(0).unicode() < 0x20) {
                    event->ignore();
                    return;
                }
                // Converting to UCS-4 keeps a character stored as a surrogate pair in one piece.
                key = text.toUcs4().value(0);
            }
            break;
    }
    // The clipboard is passed as a function, so it is read only if the form asks for it.
    const TOutcome outcome = form_.KeyPress(key, [] { return QGuiApplication::clipboard()->text().toStdString(); });
    Apply(outcome);
}

void TBarcodeInputDialog::Apply(TOutcome outcome)
{
    if (outcome == TOutcome::Continue) {
        Refresh();
        return;
    }
    timer_->stop();
    outcome_ = outcome;
    if (outcome == TOutcome::Ok)
        accept();
    else
        reject();
}

void TBarcodeInputDialog::Refresh()
{
    panel_->setText(QString::fromStdString(form_.PanelText()));
    // Starting a running timer restarts it, so each key that continues the input begins the wait
    // anew.
    if (form_.TimerEnabled())
        timer_->start(form_.TimerIntervalMs());
    else
        timer_->stop();
}

TQtBarcodeInputWindow::TQtBarcodeInputWindow() : previous_(core::SetBarcodeInputWindow(this)) {}

TQtBarcodeInputWindow::~TQtBarcodeInputWindow() { core::SetBarcodeInputWindow(previous_); }

TOutcome TQtBarcodeInputWindow::ShowModal(core::TKeyboardBarcodeInputForm& form)
{
    TBarcodeInputDialog dialog(form, QApplication::activeWindow());
    // A dialog closed without passing through Apply reports Cancelled, the initial outcome.
    dialog.exec();
    return dialog.Outcome();
}

bool TQtBarcodeInputWindow::IsRussianLayout()
{
    const QInputMethod* method = QGuiApplication::inputMethod();
    return method && method->locale().language() == QLocale::Russian;
}

}  // namespace core::ui
