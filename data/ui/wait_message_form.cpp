/*
 * Puts the wait messages on screen in two ways: stacked messages share one window that is made on
 * first use, while each modal run builds a dialog and drops it at the end. The stacked calls go to
 * a single TWaitStack, which calls back through IWaitWindow to display, hide and pump events. A
 * modal run is set up first (text, ticker, time-out) and then enters RunModal, where timer ticks
 * or the operation set a result in TWaitFormLogic and that result closes the dialog. Widgets are
 * touched on the main thread, so calls from other threads are handed over to it.
 */
#include "data/ui/wait_message_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/base/convert/base_helpers.h"
#include "core/base/runtime/main_thread_calls.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"

namespace station::ui {

namespace {

// Width: the widest line plus twice the margin text's width; height: the
// sum of the line heights, in the font.
QSize GetTextExtent(const QFont& font, const QString& text, const QString& margin = {})
{
    const QFontMetrics m(font);
    int width = 0, height = 0;
    for (const QString& line : text.split('\n')) {
        QString l = line;
        // Splitting at the line feed leaves the carriage return of a CR LF pair, which must not
        // count towards the width.
        if (l.endsWith('\r')) l.chop(1);
        width = std::max(width, m.horizontalAdvance(l));
        height += m.height();
    }
    return {width + 2 * m.horizontalAdvance(margin), height};
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The lowest byte is red: 0x000000FF gives rgb(255, 0, 0). The button face colour yields no rule,
// so the background stays the style's own.
QString ColourStyle(std::uint32_t colour)
{
    if (colour == kButtonFace)
        return QString();
    // Stored colours are 0x00BBGGRR.
    return QString("background: rgb(%1, %2, %3);").arg(colour & 0xFF).arg((colour >> 8) & 0xFF).arg((colour >> 16) & 0xFF);
}

// The shared form's window for the stack.
class TSharedWindow final : public IWaitWindow {
public:
    void Display(const TWaitFormContent& content) override
    {
        // QPointer turns null if the form is deleted, so the next display makes a new one instead
        // of using a dead pointer.
        if (!form)
            form = new TWaitMessageForm;
        form->ShowContent(content);
        form->show();
    }
    void Hide() override
    {
        if (form)
            form->hide();
    }
    // Lets the form paint although the caller has not returned to the event loop. Handlers run
    // here too and may call the stack again, so the stack must be consistent before each pump.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    QPointer<TWaitMessageForm> form;
};

TSharedWindow& Shared()
{
    static TSharedWindow window;
    return window;
}

}  // namespace

TWaitStack& WaitStack()
{
    // The stack keeps using the window, which is constructed first as its argument and therefore
    // destroyed after it.
    static TWaitStack stack(Shared());
    return stack;
}

// Null until the first message is displayed.
TWaitMessageForm* SharedWaitForm() { return Shared().form; }

void ShowWaitMessage(std::int32_t& handle, const std::string& text) { WaitStack().ShowWaitMessage(handle, text); }
void HideWaitMessage(std::int32_t& handle) { WaitStack().HideWaitMessage(handle); }
void SetWaitMessage(std::int32_t handle, const std::string& text) { WaitStack().SetWaitMessage(handle, text); }

std::function<void(const std::string& text)> WaitMessageTeller()
{
    // The handle outlives the teller's copies while a queued call holds it.
    auto handle = std::make_shared<std::int32_t>(0);
    // Copies of the teller share this handle and so share one message.
    return [handle](const std::string& text) {
        // Off the main thread of a program with no dispatcher there is no
        // way to the windows: nothing is shown rather than a raise in the
        // middle of the caller's wait.
        if (!rtl::InUiThread() && !rtl::UiDispatcherOrNull())
            return;
        // The handle is read and changed only inside this call, never on the thread that tells the
        // text.
        core::RunOrDeferInUI([handle, text] {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                return;
            if (text.empty()) {
                // Hiding a zero handle would raise once the form exists, so an empty text with
                // nothing shown is skipped.
                if (*handle)
                    HideWaitMessage(*handle);
            } else if (*handle) {
                SetWaitMessage(*handle, text);
            } else {
                ShowWaitMessage(*handle, text);
            }
        });
    };
}

TWaitMessageForm::TWaitMessageForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
    setObjectName("WaitMessageForm");
    setWindowTitle(QStringLiteral("  Информация"));
    setCursor(Qt::WaitCursor);
    auto* layout = new QVBoxLayout(this);
    setStyleSheet("QDialog { border: 3px solid palette(highlight); }");
    info_ = new QLabel(this);
    info_->setObjectName("InfoLabel");
    info_->setAlignment(Qt::AlignCenter);
    info_->setWordWrap(true);
    QFont big = info_->font();
    big.setPointSize(16);
    info_->setFont(big);
    layout->addWidget(info_, 1);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setFixedSize(143, 33);
    cancel_->hide();
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    additional_ = new QLabel(this);
    additional_->setObjectName("additionalInfoDisplay");
    additional_->setAlignment(Qt::AlignCenter);
    additional_->setTextFormat(Qt::PlainText);
    layout->addWidget(additional_);
    progress_ = new QProgressBar(this);
    progress_->setFixedHeight(10);
    progress_->setTextVisible(false);
    progress_->hide();
    layout->addWidget(progress_);
    ticker_ = new QTimer(this);
    connect(ticker_, &QTimer::timeout, this, &TWaitMessageForm::Tick);
    connect(cancel_, &QPushButton::clicked, this, [this] { Done(true); });
    // Apply never goes below the current width, so this is also the starting minimum: a text 100
    // pixels wide keeps 476, one of 600 widens the form to 680, screen permitting.
    resize(476, 158);
}

TWaitMessageForm::~TWaitMessageForm() = default;

void TWaitMessageForm::Apply()
{
    info_->setText(Q(logic_.Message()));
    additional_->setText(Q(logic_.Additional()));
    cancel_->setVisible(logic_.CancelAllowed());
    // A new style sheet replaces the old one whole, so the border is repeated with the colour.
    setStyleSheet("QDialog { border: 3px solid palette(highlight); " + ColourStyle(logic_.Colour()) + " }");
    const QSize text = GetTextExtent(info_->font(), info_->text());
    QSize size(std::max(text.width() + 80, width()), std::min(text.height() + 64 + 60, height()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(area.size());
        resize(size);
        // Must follow the resize, because rect() has to give the new size for the form to be
        // centred.
        move(area.center() - rect().center());
    } else {
        resize(size);
    }
}

void TWaitMessageForm::ShowContent(const TWaitFormContent& content)
{
    // Cancel is off for stacked messages, so neither Escape nor closing the window takes the
    // shared form away.
    logic_.Setup(content.message, content.colour, false);
    Apply();
    // Apply has just written the logic's own additional line; the content's line has to replace
    // it.
    additional_->setText(Q(content.additional));
}

void TWaitMessageForm::Tick()
{
    if (!logic_.DoTick()) {
        ticker_->stop();
        done(logic_.Result());
        return;
    }
    additional_->setText(Q(logic_.Additional()));
}

int TWaitMessageForm::RunModal(const std::function<void()>& operation)
{
    Apply();
    logic_.UpdateRemainSecsInfo();
    additional_->setText(Q(logic_.Additional()));
    ticker_->setInterval(logic_.Interval());
    // An exception must not travel through Qt's event loop, so it is kept here and rethrown after
    // exec() returns. The reference in the callback stays valid, as exec() cannot return while the
    // callback is still running.
    std::exception_ptr failure;
    QTimer::singleShot(0, this, [this, operation, &failure] {
        // The callback waits for exec()'s event loop, so the form is up by now. This first tick
        // comes before the operation: if it ends the run, the operation is not started.
        Tick();
        if (!isVisible() || logic_.Result() != TWaitFormLogic::kNone)
            return;
        ticker_->start();
        if (!operation)
            return;
        // Paints at once, because an operation that pumps no events would leave the form blank;
        // the ticker does not fire during such an operation either.
        repaint();
        try {
            logic_.RunOperation(operation);
        } catch (...) {
            failure = std::current_exception();
        }
        ticker_->stop();
        done(logic_.Result());
    });
    const int result = exec();
    ticker_->stop();
    if (failure)
        std::rethrow_exception(failure);
    // A dialog closed without a result counts as cancelled, so callers get only OK or Cancel.
    return result == TWaitFormLogic::kNone ? TWaitFormLogic::kCancel : result;
}

void TWaitMessageForm::SetWaitProgress(int minimum, int maximum, int position)
{
    // The range goes first, since the bar ignores a value outside it. The minimum must not exceed
    // the maximum, as std::clamp requires; 120 in 0 to 100 shows 100.
    progress_->setRange(minimum, maximum);
    progress_->setValue(std::clamp(position, minimum, maximum));
    progress_->show();
}

void TWaitMessageForm::Done(bool cancel)
{
    // A QTimer may be stopped only from its own thread, so the whole call moves to the main one.
    if (!core::InMainThread()) {
        core::DoInUI([this, cancel] { Done(cancel); });
        return;
    }
    ticker_->stop();
    logic_.Done(cancel);
    // Only a modal run has an exec() to end with a result; the shared form is just hidden and can
    // be shown again.
    if (isModal())
        done(logic_.Result());
    else
        hide();
}

void TWaitMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (logic_.CancelAllowed())
            Done(true);
        // Escape stops here even when cancel is not allowed, otherwise QDialog would turn it into
        // a reject.
        return;
    }
    QDialog::keyPressEvent(event);
}

void TWaitMessageForm::reject()
{
    // The base reject() is not called, as it would close the form in the middle of an operation
    // that cannot be cancelled.
    if (logic_.CancelAllowed())
        Done(true);
}

void TWaitMessageForm::closeEvent(QCloseEvent* event)
{
    if (logic_.CancelAllowed())
        Done(true);
    else
        event->ignore();
}

int ShowModalWaitMessage(const std::string& text, std::uint32_t colour, bool cancelAllowed, std::int32_t timeoutMs,
                         std::int32_t tickMs, const std::function<void(TWaitMessageForm&)>& tick,
                         const std::function<void(TWaitMessageForm&)>& init)
{
    auto form = std::make_unique<TWaitMessageForm>(QApplication::activeWindow());
    form->Logic().Setup(text, colour, cancelAllowed);
    TWaitMessageForm* f = form.get();
    if (tick)
        form->Logic().SetupTicker(tickMs, [f, tick] { tick(*f); });
    else
        form->Logic().SetupTicker(tickMs, nullptr);
    // Runs after the ticker is set, so init may replace it, and before the time-out, so slow
    // preparation does not use up the waiting time.
    if (init)
        init(*form);
    // Zero keeps a deadline that init may have set. A negative value gives one already past, so
    // the first tick answers Cancel.
    if (timeoutMs != 0)
        form->Logic().SetupTimeout(timeoutMs);
    return form->RunModal(nullptr);
}

int DoModalOperation(const std::string& text, const std::function<void()>& operation,
                     const std::function<void(TWaitMessageForm&)>& init)
{
    auto form = std::make_unique<TWaitMessageForm>(QApplication::activeWindow());
    form->Logic().Setup(text, kButtonFace, false);
    if (init)
        init(*form);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor also runs when RunModal rethrows, which keeps the override cursors balanced.
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    return form->RunModal(operation);
}

bool WaitWithMessage(const std::string& text, std::int32_t timeoutMs, bool cancelAllowed)
{
    if (timeoutMs <= 0)
        return true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    // With no tick callback nothing in this run answers OK; the deadline is noticed at the first
    // 100 ms tick that finds it passed.
    return ShowModalWaitMessage(text, kButtonFace, cancelAllowed, timeoutMs, 100, nullptr) == TWaitFormLogic::kOk;
}

}  // namespace station::ui
