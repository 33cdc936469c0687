// How the dispatcher's work maps onto Qt:
//
//   Post, no delay      -> RunEvent posted to the receiver (normal priority)
//   Post, delay         -> a timer of the receiver; armed at once in the main
//                          thread, through an ArmTimerEvent from other threads
//                          (timers belong to the thread that starts them)
//   Invoke from worker  -> InvokeEvent posted with high priority
//   Wake                -> WakeEvent, which only makes a blocked loop return
//
// Cancelled calls stay in Qt's queue and are skipped by the shared ticket
// check. An InvokeEvent that Qt deletes unhandled (the receiver went away)
// releases its worker from its destructor, so no worker waits forever.
#include "platform/ui/qt_dispatcher.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>
#include <unordered_map>

#include "platform/rtl/exceptions.h"

namespace ui {

namespace {

const QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kArmTimerEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kInvokeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

struct QtDispatcher::RunEvent : QEvent {
    explicit RunEvent(Ticket t) : QEvent(kRunEvent), ticket(t) {}
    Ticket ticket;
};

struct QtDispatcher::ArmTimerEvent : QEvent {
    ArmTimerEvent(Ticket t, std::int32_t delay) : QEvent(kArmTimerEvent), ticket(t), delayMs(delay) {}
    Ticket ticket;
    std::int32_t delayMs;
};

struct QtDispatcher::InvokeEvent : QEvent {
    explicit InvokeEvent(WaitingCall* w) : QEvent(kInvokeEvent), waiting(w) {}
    ~InvokeEvent() override
    {
        if (waiting != nullptr)
            AbandonWaitingCall(waiting,
                               std::make_exception_ptr(rtl::Exception("The UI dispatcher has shut down")));
    }
    WaitingCall* waiting;
};

struct QtDispatcher::WakeEvent : QEvent {
    WakeEvent() : QEvent(kWakeEvent) {}
};

class QtDispatcher::Receiver : public QObject {
public:
    explicit Receiver(QtDispatcher& owner) : owner_(owner) {}

    void StartTimer(Ticket ticket, std::int32_t delayMs)
    {
        const int timerId = startTimer(delayMs, Qt::PreciseTimer);
        if (timerId == 0) {
            // Qt could not set the timer: the call is lost, and says so.
            owner_.Cancel(ticket.id);
            owner_.ReportException(
                std::make_exception_ptr(rtl::Exception("Unable to set timer for deferred run")));
            return;
        }
        timers_.emplace(timerId, ticket);
    }

protected:
    bool event(QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type == kRunEvent) {
            if (owner_.RunTicket(static_cast<RunEvent*>(e)->ticket))
                ++owner_.ran_;
            return true;
        }
        if (type == kInvokeEvent) {
            auto* invoke = static_cast<InvokeEvent*>(e);
            WaitingCall* waiting = invoke->waiting;
            invoke->waiting = nullptr;  // served: the destructor must not abandon it
            RunWaitingCall(waiting);
            ++owner_.ran_;
            return true;
        }
        if (type == kArmTimerEvent) {
            auto* arm = static_cast<ArmTimerEvent*>(e);
            StartTimer(arm->ticket, arm->delayMs);
            return true;
        }
        if (type == kWakeEvent)
            return true;
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent* e) override
    {
        const int timerId = e->timerId();
        killTimer(timerId);
        auto it = timers_.find(timerId);
        if (it == timers_.end())
            return;
        const Ticket ticket = it->second;
        timers_.erase(it);
        if (owner_.RunTicket(ticket))
            ++owner_.ran_;
    }

private:
    QtDispatcher& owner_;
    std::unordered_map<int, Ticket> timers_;
};

QtDispatcher::QtDispatcher()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        throw rtl::Exception("QtDispatcher needs the application object");
    mainThread_ = app->thread();
    if (QThread::currentThread() != mainThread_)
        throw rtl::Exception("QtDispatcher must be created in the application's thread");
    receiver_ = std::make_unique<Receiver>(*this);
}

QtDispatcher::~QtDispatcher()
{
    // Deleting the receiver deletes its posted events (releasing waiting
    // workers) and kills its timers.
    receiver_.reset();
    DropAllPending();
}

bool QtDispatcher::InMainThread() const { return QThread::currentThread() == mainThread_; }

void QtDispatcher::Notify()
{
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    cv_.notify_all();
}

void QtDispatcher::Schedule(Ticket ticket, std::int32_t delayMs)
{
    if (delayMs <= 0)
        QCoreApplication::postEvent(receiver_.get(), new RunEvent(ticket));
    else if (InMainThread())
        receiver_->StartTimer(ticket, delayMs);
    else
        QCoreApplication::postEvent(receiver_.get(), new ArmTimerEvent(ticket, delayMs));
    Notify();
}

void QtDispatcher::ScheduleInvoke(WaitingCall* waiting)
{
    QCoreApplication::postEvent(receiver_.get(), new InvokeEvent(waiting), Qt::HighEventPriority);
    Notify();
}

void QtDispatcher::Wake()
{
    QCoreApplication::postEvent(receiver_.get(), new WakeEvent);
    Notify();
}

std::size_t QtDispatcher::ProcessPending()
{
    if (!InMainThread())
        throw rtl::Exception("ProcessPending called outside the main thread");
    const std::size_t before = ran_.load();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return ran_.load() - before;
}

bool QtDispatcher::WaitUntil(const std::function<bool()>& done, std::int32_t timeoutMs)
{
    if (!InMainThread())
        return WaitOffMainThread(done, timeoutMs);
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
    // Only there to make the blocked loop return when the time is up.
    // Precise: a coarse timer may fire a little before the deadline, and the
    // loop it woke would then wait with nothing left to wake it.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    if (timeoutMs >= 0)
        limit.start(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // Woken before the deadline with the limit spent: armed again for
        // what remains.
        if (timeoutMs >= 0 && !limit.isActive())
            limit.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        // Returns once anything arrives: a call, a timer, a Wake.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (done())
            return true;
    }
}

bool QtDispatcher::WaitOffMainThread(const std::function<bool()>& done, std::int32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::uint64_t seen = generation_;
        lock.unlock();
        if (done())
            return true;
        lock.lock();
        if (generation_ != seen)
            continue;
        if (timeoutMs < 0) {
            cv_.wait(lock, [&] { return generation_ != seen; });
        } else if (!cv_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
            lock.unlock();
            return done();
        }
    }
}

}  // namespace ui
