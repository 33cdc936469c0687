/*
 * Answers the core's desktop questions through Qt and turns reader and pump keys into calls of the
 * station's handlers. Two separate filters sit on the application object, so QApplication must
 * exist before either is made. The desktop filter notes the time of input and lets the event go
 * on, while the reader filter may swallow a key press. A reader key goes through ToKeyInput and
 * ClassifyKey, opens the modal entry window, and its text ends in the barcode or strip handler.
 */
#include "station/app/ui/qt_desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/time/monotime.h"

namespace station::ui {

namespace {
std::int64_t NowMs() { return core::monotime::Millis(); }
}  // namespace

// Idle time counts from construction, so a program nobody has touched yet does not look idle since
// the clock's start.
TQtDesktop::TQtDesktop() : lastInput_(NowMs())
{
    qApp->installEventFilter(this);
    core::sysutil::SetDesktopServices(this);
}

TQtDesktop::~TQtDesktop()
{
    // Deregistered first, so the core's helpers hold no pointer to an object being destroyed.
    core::sysutil::SetDesktopServices(nullptr);
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TQtDesktop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin: lastInput_ = NowMs(); break;
    default: break;
    }
    // The base filter returns false, so watching never takes an event from its widget.
    return QObject::eventFilter(watched, event);
}

bool TQtDesktop::IsAppActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
// With the last input at 10000 and the clock at 12500, the answer is 2500.
std::int64_t TQtDesktop::IdleMillis() { return NowMs() - lastInput_.load(); }

bool TQtDesktop::IsKeyDown(int vk)
{
    // Asks the window system for the present state; keyboardModifiers() would give the state as of
    // the last event handled.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (vk) {
    case core::sysutil::kVkShift: return m & Qt::ShiftModifier;
    case core::sysutil::kVkControl: return m & Qt::ControlModifier;
    case core::sysutil::kVkMenu: return m & Qt::AltModifier;
    default: return false;  // other keys' state is not told by the window system here
    }
}

void TQtDesktop::Beep(int frequencyHz, int milliseconds)
{
    // The tone the caller asked for (a refused key sounds apart from a
    // finished fuelling); the window system's bell only where the program
    // was built without ALSA.
    if (!station::TonePlayerIsAlsa()) {
        QApplication::beep();
        return;
    }
    // Beeps come from worker threads too.
    std::call_once(tonesMade_, [this] { tones_ = std::make_unique<station::TToneQueue>(station::MakeTonePlayer()); });
    tones_->Enqueue(frequencyHz, milliseconds);
}

int TQtDesktop::ShowBusyCursor()
{
    // Qt stacks override cursors, so each call needs its own RestoreCursor; the token 1 marks one
    // entry to take off.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return 1;
}

void TQtDesktop::RestoreCursor(int token)
{
    if (token)
        QGuiApplication::restoreOverrideCursor();
}

TKeyboardEntryForm::TKeyboardEntryForm(bool magnetic, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(magnetic ? QStringLiteral("Ввод карты (ESC - отмена)") : QString::fromUtf8(kBarcodeEntryCaption));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    layout->addWidget(edit_);
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(500);
    connect(idle_, &QTimer::timeout, this, [this] {
        edit_->clear();
        reject();
    });
    // Starting a running timer restarts it: a character typed at 400 ms moves the end from 500 to
    // 900 ms.
    connect(edit_, &QLineEdit::textEdited, idle_, qOverload<>(&QTimer::start));
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    // Started here as well, so a window that gets no input at all closes too.
    idle_->start();
}

std::string TKeyboardEntryForm::Run(bool magnetic)
{
    TKeyboardEntryForm form(magnetic, QApplication::activeWindow());
    if (form.exec() != QDialog::Accepted)
        return {};
    return form.edit_->text().toStdString();
}

TReaderKeyFilter::TReaderKeyFilter() { qApp->installEventFilter(this); }

TReaderKeyFilter::~TReaderKeyFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

// Gives one of two views of a key press: its single character, or the code of F11 or F12. False
// means that this view does not apply.
bool TReaderKeyFilter::ToKeyInput(QEvent* event, TKeyInput& key, bool asChar)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    key.shift = e->modifiers() & Qt::ShiftModifier;
    key.ctrl = e->modifiers() & Qt::ControlModifier;
    key.alt = e->modifiers() & Qt::AltModifier;
    key.repeat = e->isAutoRepeat() ? 2 : 1;
    if (asChar) {
        const QString text = e->text();
        if (text.size() != 1)
            return false;
        key.isChar = true;
        key.code = text.at(0).unicode();
        return true;
    }
    key.isChar = false;
    key.code = e->key() == Qt::Key_F11 ? kVkF11 : e->key() == Qt::Key_F12 ? kVkF12 : 0;
    return key.code != 0;
}

bool TReaderKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Key events reach the focused widget first; the window objects under
    // the widgets are left alone so that each key is looked at once.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    TKeyOptions o = options ? options() : TKeyOptions{};
    // The entry window's own keys pass through this filter too; the flag tells ClassifyKey that an
    // entry is open.
    o.entryRunning = running_;
    // The character view is tried first and the first decision other than None wins. F11 normally
    // carries no text, so it is settled in the second pass.
    for (bool asChar : {true, false}) {
        TKeyInput key;
        if (!ToKeyInput(event, key, asChar))
            continue;
        const TKeyDecision d = ClassifyKey(key, o);
        if (d.action == TKeyAction::None)
            continue;
        if (d.action == TKeyAction::SelectPump) {
            if (selectPump)
                selectPump(d.pump);
            return true;
        }
        const bool magnetic = d.action == TKeyAction::MagneticEntry;
        // Set before entry(), whose dialog runs a nested event loop that calls this filter again,
        // and cleared before the handlers run.
        running_ = true;
        const std::string text = entry(magnetic);
        running_ = false;
        if (!text.empty()) {
            if (magnetic && strip)
                strip(text);
            else if (!magnetic && barcode)
                barcode(text);
        }
        // The key that opened the window is consumed even when the entry was cancelled.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace station::ui
