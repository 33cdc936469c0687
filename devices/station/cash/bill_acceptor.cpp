// Bill acceptor driver base, registry and thread; see bill_acceptor.h.
#include "devices/station/cash/bill_acceptor.h"

#include <algorithm>
#include <vector>

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/exceptions.h"

namespace devices {

namespace {

constexpr std::int32_t kRetryWaitMs = 500;
constexpr std::int32_t kAcceptingPollWaitMs = 100;
constexpr std::int32_t kIdlePollWaitMs = 500;
constexpr std::int32_t kResetWaitMs = 2500;
constexpr std::int32_t kStartStepMs = 1000;
// With 500 ms waited after each failed Initialize, the fourth failure in a row, and so the first
// "not answering" report, comes at least 2 s after retries begin.
constexpr std::int32_t kFailuresBeforeReport = 4;

// Function-local statics are built on first call, so a driver may register itself from a static
// initialiser of another source file, whatever the initialisation order.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TBillAcceptorDriverRegRec>& Registry()
{
    static std::vector<TBillAcceptorDriverRegRec> registry;
    return registry;
}

}  // namespace

// ---- Driver ----

TBillAcceptorDriver::TBillAcceptorDriver(std::unique_ptr<core::TComPort> port, std::int32_t portNumber,
                                         std::string params)
    : port_(std::move(port)), portNumber_(portNumber), params_(std::move(params))
{
}

TBillAcceptorDriver::~TBillAcceptorDriver() = default;

// Fills slots 0 to 7 in index order, replacing whatever each slot held.
void TBillAcceptorDriver::CreateDenominations()
{
    for (std::int32_t i = 0; i < 8; ++i) denominations_[std::size_t(i)] = CreateDenomination(i);
}

// Here only the flag changes. RunPass makes the call with the acceptor's lock_ held, the same lock
// under which IsIdle reads the flag.
void TBillAcceptorDriver::EnableAcceptance()
{
    AcceptanceEnabled = true;
}

void TBillAcceptorDriver::DisableAcceptance()
{
    AcceptanceEnabled = false;
}

// Events already queued go to the new handler, because DispatchEvent looks the handler up at
// delivery, not at posting.
void TBillAcceptorDriver::SetEventHandler(TBillAcceptorEventHandler handler)
{
    std::lock_guard<std::mutex> guard(stateLock_);
    handler_ = std::move(handler);
}

bool TBillAcceptorDriver::HasEventHandler() const
{
    std::lock_guard<std::mutex> guard(stateLock_);
    return bool(handler_);
}

void TBillAcceptorDriver::ReportState(const std::string& text, std::uint8_t kind, std::uint8_t stateCode,
                                      std::uint8_t subCode)
{
    // Without a handler nothing is recorded either, so LastStateText and its times keep the
    // previous report. The check stays outside the block below because HasEventHandler takes
    // stateLock_ itself and the mutex is not recursive.
    if (!HasEventHandler()) return;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        lastStateText_ = text;
        lastStateTime_ = rtl::Now();
        // Taken next to the calendar time so that the age of a state can be measured on the
        // monotonic clock, which does not jump when the system time is changed.
        lastStateStamp_ = core::monotime::Current();
    }
    auto event = std::make_shared<TStateInfoEvent>();
    event->Text = text;
    event->Kind = kind;
    event->StateCode = stateCode;
    event->SubCode = subCode;
    PostEvent(std::move(event));
}

// The queued call holds a bare pointer to this driver, so the driver has to be destroyed on the UI
// thread, where it cannot overlap a delivery.
void TBillAcceptorDriver::PostEvent(std::shared_ptr<TBillAcceptorEvent> event)
{
    core::DeferInUI(postTarget_, 0, [this, event = std::move(event)] { DispatchEvent(*event); });
}

void TBillAcceptorDriver::DispatchEvent(const TBillAcceptorEvent& event)
{
    // The handler is copied under the lock and called outside it, so it may itself call
    // SetEventHandler or LastStateText without deadlocking, and replacing it during the call does
    // not destroy the copy in use.
    TBillAcceptorEventHandler handler;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        handler = handler_;
    }
    // The event is the shared pointer's: it is released after the handler
    // whether the handler raises or not.
    if (handler) handler(event);
}

// Posts changes only: starting from csInPlace, the calls true, true, false produce two events.
// Without a handler the stored state is left alone, so the change is still detected by the first
// call made once a handler is set.
void TBillAcceptorDriver::SetCassetteState(bool removed)
{
    if (!HasEventHandler()) return;
    const TCassetteState now = removed ? csRemoved : csInPlace;
    if (cassetteState_ == now) return;
    auto event = std::make_shared<TDropCassetteEvent>();
    event->Removed = removed;
    // Putting the cassette back does not clear removalTime_; it keeps the moment of the latest
    // removal.
    if (removed) {
        std::lock_guard<std::mutex> guard(stateLock_);
        removalTime_ = rtl::Now();
        event->RemovalTime = removalTime_;
    }
    cassetteState_ = now;
    PostEvent(std::move(event));
}

std::string TBillAcceptorDriver::LastStateText() const
{
    std::lock_guard<std::mutex> guard(stateLock_);
    return lastStateText_;
}

rtl::TDateTime TBillAcceptorDriver::LastStateTime() const
{
    std::lock_guard<std::mutex> guard(stateLock_);
    return lastStateTime_;
}

std::int64_t TBillAcceptorDriver::LastStateStamp() const
{
    std::lock_guard<std::mutex> guard(stateLock_);
    return lastStateStamp_;
}

void TBillAcceptorDriver::SetLastStateStampForTest(std::int64_t stamp)
{
    std::lock_guard<std::mutex> guard(stateLock_);
    lastStateStamp_ = stamp;
}

rtl::TDateTime TBillAcceptorDriver::RemovalTime() const
{
    std::lock_guard<std::mutex> guard(stateLock_);
    return removalTime_;
}

// ---- Registry ----

void RegisterBillAcceptorDriver(TBillAcceptorDriverRegRec rec)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& registry = Registry();
    const auto found = std::find_if(registry.begin(), registry.end(),
                                    [&](const TBillAcceptorDriverRegRec& r) { return r.Kind == rec.Kind; });
    // A second registration of a kind replaces the first in place, so each kind has at most one
    // record.
    if (found != registry.end()) *found = std::move(rec);
    else registry.push_back(std::move(rec));
}

// The pointer leads into the registry's vector and is used after the lock is released. A
// registration that adds a kind may move the records, and FreeBillAcceptorDrivers destroys them,
// so neither may run while a caller still holds the pointer.
const TBillAcceptorDriverRegRec* FindBillAcceptorDriver(std::uint8_t kind)
{
    if (kind == 0) return nullptr;
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const auto& rec : Registry())
        if (rec.Kind == kind) return &rec;
    return nullptr;
}

void FreeBillAcceptorDrivers()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().clear();
}

std::string BillAcceptorKindName(std::uint8_t kind)
{
    const TBillAcceptorDriverRegRec* rec = FindBillAcceptorDriver(kind);
    return rec ? rec->Name : "<НЕТ>";
}

// ---- Thread ----

TBillAcceptor::TBillAcceptor(std::uint8_t kind, std::int32_t number, std::int32_t port, std::int32_t channel,
                             const std::string& params)
    : kind_(kind), number_(number)
{
    // These two kinds run without a driver: Start then returns at once and IsReady, IsConnected
    // and HasError answer false.
    if (kind == 0 || kind == 2) return;
    const TBillAcceptorDriverRegRec* rec = FindBillAcceptorDriver(kind);
    if (!rec || !rec->Create) throw rtl::Exception("Не найден драйвер купюроприемника");
    // The port number is zero-based here while the port name counts from one: port 0 opens "1",
    // yet the driver is still given 0.
    driver_ = rec->Create(serial::CreateComPort(std::to_string(port + 1), channel), port, params);
}

TBillAcceptor::TBillAcceptor(std::uint8_t kind, std::int32_t number, std::unique_ptr<TBillAcceptorDriver> driver)
    : kind_(kind), number_(number), driver_(std::move(driver))
{
}

TBillAcceptor::~TBillAcceptor()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // If a pass is under way and has not yet read the flags, it still switches acceptance off
        // before the loop sees stop_.
        if (acceptRequested_) applyPending_ = true;
        acceptRequested_ = false;
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Finalize runs only after the join, so it never overlaps a Poll. After a failed first
    // connection driver_ is empty and this step is skipped.
    if (driver_ && driver_->Ready && connected_) {
        try {
            driver_->Finalize();
        } catch (const std::exception&) {
            // The device is going away with the program; nothing to tell.
        }
    }
}

// Blocks until the first connection attempt has ended, successfully or not; the caller learns the
// outcome from IsConnected. A second call does nothing while the thread object is joinable.
void TBillAcceptor::Start()
{
    if (!driver_ || thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
    std::unique_lock<std::mutex> guard(lock_);
    while (!started_) {
        wake_.wait_for(guard, std::chrono::milliseconds(kStartStepMs), [this] { return started_; });
        // On the UI thread the queued calls are run between the one-second steps, so a driver that
        // needs the UI during Initialize is not left waiting for this very thread. lock_ is
        // released meanwhile because those calls may use methods that take it.
        if (!started_ && rtl::UiDispatcherOrNull() && rtl::InUiThread()) {
            guard.unlock();
            rtl::CurrentUiDispatcher().ProcessPending();
            guard.lock();
        }
    }
}

// After DisableAcceptance the acceptor stays busy until a pass has applied the request and the
// driver's own flag is down. A disconnected acceptor counts as idle even with a request
// outstanding.
bool TBillAcceptor::IsIdle()
{
    std::lock_guard<std::mutex> guard(lock_);
    return !(driver_ && connected_ && (acceptRequested_ || applyPending_ || driver_->AcceptanceEnabled));
}

bool TBillAcceptor::IsReady()
{
    std::lock_guard<std::mutex> guard(lock_);
    return driver_ && driver_->Ready;
}

bool TBillAcceptor::IsConnected()
{
    std::lock_guard<std::mutex> guard(lock_);
    return driver_ && connected_;
}

bool TBillAcceptor::HasError()
{
    std::lock_guard<std::mutex> guard(lock_);
    return driver_ && driver_->ErrorActive;
}

// Lock order is lock_ first, then the driver's stateLock_. With no driver, including after a
// failed first connection, the handler is dropped.
void TBillAcceptor::SetEventHandler(TBillAcceptorEventHandler handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (driver_) driver_->SetEventHandler(std::move(handler));
}

// Records the wish only; the next pass carries it out. The thread is not woken, so this can take
// the rest of the current wait, up to 2.5 s after a reset. Enable followed by disable before that
// pass ends in a single DisableAcceptance call on the driver.
void TBillAcceptor::EnableAcceptance()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (acceptRequested_) return;
    acceptRequested_ = true;
    applyPending_ = true;
}

void TBillAcceptor::DisableAcceptance()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!acceptRequested_) return;
    acceptRequested_ = false;
    applyPending_ = true;
}

void TBillAcceptor::SetCashCount(std::int32_t count, bool overThreshold)
{
    std::lock_guard<std::mutex> guard(lock_);
    cashCount_ = count;
    countOverThreshold_ = overThreshold;
}

// The four conditions are independent, so one call can add several records. The cassette and error
// records carry the time of the event, the other two the time of this call.
void TBillAcceptor::AddDiagnostics(TDeviceDiagnosticsList& list)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::string name = BillAcceptorKindName(kind_);
    auto add = [&](TDiagnosticSignificanceLevel level, std::string problem, std::string advice, rtl::TDateTime time) {
        auto rec = std::make_unique<TDeviceDiagnosticsRecord>(TDeviceType::dtBillAcceptor, name, std::to_string(number_));
        rec->SignificanceLevel = level;
        rec->Description = std::move(problem);
        rec->Recommendations = std::move(advice);
        rec->Time = time;
        list.Add(std::move(rec));
    };
    if (!connected_)
        add(TDiagnosticSignificanceLevel::dslServiceRequired, "Нет связи с купюроприемником",
            "Проверить подключение купюроприемника", rtl::Now());
    if (driver_ && driver_->CassetteState() == csRemoved)
        add(TDiagnosticSignificanceLevel::dslAttentionRequired, "Кассета купюроприемника отсутствует",
            "Проверить, санкционированно ли снятие кассеты", driver_->RemovalTime());
    if (countOverThreshold_)
        add(TDiagnosticSignificanceLevel::dslAttentionRequired,
            "Количество купюр в купюроприемнике (" + std::to_string(cashCount_) + ") превысило пороговый уровень",
            "Провести инкассацию", rtl::Now());
    if (driver_ && driver_->ErrorActive)
        add(TDiagnosticSignificanceLevel::dslAttentionRequired, driver_->LastStateText(),
            "Действовать в соответствии с описанием ошибки, если ошибка неизвестна, обратиться к разработчикам",
            driver_->LastStateTime());
}

// Ends early only for stop_, so destruction need not sit out even the reset pause. Takes lock_
// itself and must be called without it.
void TBillAcceptor::Wait(std::int32_t ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return bool(stop_); });
}

void TBillAcceptor::FirstConnect()
{
    if (!driver_) return;
    try {
        driver_->Initialize();
        connected_ = true;
    } catch (const std::exception&) {
        // Released with the acceptor, on the main thread: calls it posted
        // are tied to it and must not race its destruction here.
        std::lock_guard<std::mutex> guard(lock_);
        // Emptying driver_ also ends the loop in Execute: a device that fails its first connection
        // is not retried, while one lost later is retried by RunPass.
        released_ = std::move(driver_);
        connected_ = false;
    }
}

// One cycle of the thread: reconnect if needed, apply a pending acceptance request, poll, pause,
// and reset when the driver asks for it.
void TBillAcceptor::RunPass()
{
    if (!driver_) return;
    if (!driver_->Ready || !connected_) {
        try {
            driver_->Initialize();
            connected_ = true;
            failures_ = 0;
        } catch (const std::exception&) {
            Wait(kRetryWaitMs);
            connected_ = false;
            ++failures_;
        }
    }
    try {
        bool apply = false, accept = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            apply = applyPending_;
            accept = acceptRequested_;
        }
        if (apply) {
            // Under the lock, so a request made meanwhile is not lost by
            // clearing the pending flag after it.
            std::lock_guard<std::mutex> guard(lock_);
            if (acceptRequested_) driver_->EnableAcceptance();
            else driver_->DisableAcceptance();
            // Cleared only after the driver call returns; if that call throws, the request stays
            // pending and is repeated in a later pass.
            applyPending_ = false;
            accept = acceptRequested_;
        }
        driver_->Poll(accept);
        Wait(accept ? kAcceptingPollWaitMs : kIdlePollWaitMs);
        if (driver_->NeedsReset) {
            driver_->Reset();
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Makes the next pass send the current acceptance state to the device again after
                // the reset, whether it is on or off.
                applyPending_ = true;
            }
            Wait(kResetWaitMs);
        }
    } catch (const std::exception&) {
        // Any failure in applying, polling or resetting leads here, and the next pass starts with
        // Initialize. It is not counted in failures_, which counts failed Initialize calls only.
        connected_ = false;
    }
    // The count is cleared only by a successful Initialize, so from the fourth failure on the
    // report is repeated in every failing pass.
    if (failures_ >= kFailuresBeforeReport && !connected_ && driver_->HasEventHandler())
        driver_->ReportState("Купюроприемник не отвечает", 2, 0, 0);
}

void TBillAcceptor::Execute()
{
    FirstConnect();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under lock_ so that Start cannot miss the notification between testing the flag and
        // going to sleep.
        started_ = true;
    }
    wake_.notify_all();
    while (!stop_ && driver_) RunPass();
}

}  // namespace devices
