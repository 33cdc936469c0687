// Bill acceptors of the self-service payment terminal: the driver model
// every acceptor driver follows, its events, the registry of driver kinds,
// and TBillAcceptor, the thread that connects the driver, keeps acceptance
// on or off as the application asks, polls the device and resets it.
//
// Kinds: 0 "<НЕТ>" (no device), 1 "CCNET Bill Acceptor", 2 "<Эмуляция>"
// (the emulator window; no driver is ever created for it).
//
// Thread pass (RunPass), after the first Initialize:
//   not ready or not connected -> Initialize (failure: wait 500 ms, count)
//   apply-pending              -> EnableAcceptance / DisableAcceptance
//   Poll(accepting)            -> wait 100 ms accepting, 500 ms otherwise
//   needs reset                -> Reset, apply-pending again, wait 2500 ms
//   four failures since the last good Initialize, not connected, handler
//   set                        -> "Купюроприемник не отвечает" (kind 2)
// Any exception of a pass only clears connected, so the next pass starts
// over with Initialize.
//
// What a reader must know before changing this:
//  1. The driver is used by the thread only (and by the destructor after
//     the thread ended). The application's requests are flags under the
//     acceptor's lock; the device follows within one pass.
//  2. Events are made in the thread and handed to the main thread
//     (DeferInUI); the handler runs there and the event is released after
//     it in every case. A call queued for a driver that is gone is dropped.
//  3. The failure counter restarts with every successful Initialize: a
//     device that comes back and fails again is reported only after four
//     new failures, not at the first one.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/drivers/nirt_driver.h"
#include "devices/station/fiscal/device_diagnostics.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"

namespace core {
class TComPort;
}

namespace devices {

class TBillDenomination {
public:
    virtual ~TBillDenomination() = default;
    // Whole currency units.
    virtual std::int32_t Value() const = 0;
    void Enable(bool on = true) { Enabled = on; }
    bool Enabled = false;
};

struct TBillAcceptorEvent {
    virtual ~TBillAcceptorEvent() = default;
};

// A note was taken into the cash box.
struct TBillStackedEvent : TBillAcceptorEvent {
    explicit TBillStackedEvent(std::int32_t value) : Value(value) {}
    std::int32_t Value;
};

// A state or error of the device (kinds: TBillStateKind of ccnet_frame.h).
struct TStateInfoEvent : TBillAcceptorEvent {
    std::string Text;
    std::uint8_t Kind = 0;
    std::uint8_t StateCode = 0;
    std::uint8_t SubCode = 0;
};

// The cash box was removed or put back.
struct TDropCassetteEvent : TBillAcceptorEvent {
    bool Removed = false;
    rtl::TDateTime RemovalTime{};
};

using TBillAcceptorEventHandler = std::function<void(const TBillAcceptorEvent&)>;

enum TCassetteState : std::uint8_t { csUnknown = 0, csRemoved = 1, csInPlace = 2 };

class TBillAcceptorDriver : public core::TNirtDriver {
public:
    // port is owned; portNumber is the zero-based COM number.
    TBillAcceptorDriver(std::unique_ptr<core::TComPort> port, std::int32_t portNumber, std::string params);
    ~TBillAcceptorDriver() override;

    virtual void GetDescription(std::string& text) = 0;
    virtual std::unique_ptr<TBillDenomination> CreateDenomination(std::int32_t index) = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void Poll(bool accepting) = 0;
    virtual void EnableAcceptance();
    virtual void DisableAcceptance();
    virtual void Reset() = 0;
    // Without a handler: nothing. Else keeps the text, time and stamp and
    // posts a TStateInfoEvent.
    virtual void ReportState(const std::string& text, std::uint8_t kind, std::uint8_t stateCode,
                             std::uint8_t subCode);

    // Fills the 8 denominations; the factory calls it right after
    // construction (a constructor cannot reach the subclass).
    void CreateDenominations();
    TBillDenomination& Denomination(std::int32_t index) { return *denominations_.at(std::size_t(index)); }

    void SetEventHandler(TBillAcceptorEventHandler handler);
    bool HasEventHandler() const;
    // Hands the event to the main thread.
    void PostEvent(std::shared_ptr<TBillAcceptorEvent> event);
    // Posts a TDropCassetteEvent when the box state changes (or is first
    // known); nothing without a handler.
    void SetCassetteState(bool removed);

    std::string LastStateText() const;
    rtl::TDateTime LastStateTime() const;
    std::int64_t LastStateStamp() const;
    TCassetteState CassetteState() const { return cassetteState_; }
    rtl::TDateTime RemovalTime() const;

    std::atomic<bool> Ready{false};
    std::atomic<bool> ErrorActive{false};
    std::atomic<bool> NeedsReset{false};
    std::atomic<bool> AcceptanceEnabled{false};

protected:
    core::TComPort& Port() { return *port_; }
    std::int32_t PortNumber() const { return portNumber_; }
    const std::string& Params() const { return params_; }
    void SetLastStateStampForTest(std::int64_t stamp);

private:
    void DispatchEvent(const TBillAcceptorEvent& event);

    std::unique_ptr<core::TComPort> port_;
    std::int32_t portNumber_;
    std::string params_;
    std::array<std::unique_ptr<TBillDenomination>, 8> denominations_;
    mutable std::mutex stateLock_;
    TBillAcceptorEventHandler handler_;
    std::string lastStateText_;
    rtl::TDateTime lastStateTime_{};
    std::int64_t lastStateStamp_ = 0;
    std::atomic<TCassetteState> cassetteState_{csUnknown};
    rtl::TDateTime removalTime_{};
    rtl::PostTarget postTarget_;
};

// ---- Registry of driver kinds ----

using TBillAcceptorDriverFactory = std::unique_ptr<TBillAcceptorDriver> (*)(std::unique_ptr<core::TComPort> port,
                                                                           std::int32_t portNumber,
                                                                           const std::string& params);
struct TBillAcceptorDriverRegRec {
    std::uint8_t Kind;
    TBillAcceptorDriverFactory Create;  // nullptr: never created (emulator)
    std::string Name;
};
void RegisterBillAcceptorDriver(TBillAcceptorDriverRegRec rec);
// The entry of a kind; nullptr for kind 0 and unknown kinds.
const TBillAcceptorDriverRegRec* FindBillAcceptorDriver(std::uint8_t kind);
void FreeBillAcceptorDrivers();
// The kind's display name; "<НЕТ>" for kind 0 and unknown kinds.
std::string BillAcceptorKindName(std::uint8_t kind);
// Registers every bill acceptor driver of the station (bill_acceptor_drivers.cpp).
void RegisterStationBillAcceptorDrivers();

// ---- The acceptor thread ----

class TBillAcceptor {
public:
    // Kinds other than 0 and 2 look their driver up ("Не найден драйвер
    // купюроприемника" when missing) and create it on the port (zero-based
    // COM number) and channel.
    TBillAcceptor(std::uint8_t kind, std::int32_t number, std::int32_t port, std::int32_t channel,
                  const std::string& params);
    // With a driver made by the caller (tests, devices of other lines).
    TBillAcceptor(std::uint8_t kind, std::int32_t number, std::unique_ptr<TBillAcceptorDriver> driver);
    virtual ~TBillAcceptor();
    TBillAcceptor(const TBillAcceptor&) = delete;
    TBillAcceptor& operator=(const TBillAcceptor&) = delete;

    virtual void Start();
    virtual bool IsIdle();
    virtual bool IsReady();
    virtual bool IsConnected();
    virtual bool HasError();
    virtual void SetEventHandler(TBillAcceptorEventHandler handler);
    virtual void EnableAcceptance();
    virtual void DisableAcceptance();
    virtual void AddDiagnostics(TDeviceDiagnosticsList& list);

    // Written by the application, shown in the diagnostics only.
    void SetCashCount(std::int32_t count, bool overThreshold);
    std::uint8_t Kind() const { return kind_; }
    std::int32_t Number() const { return number_; }

    // The first connection attempt, and one pass of the loop (the thread
    // runs these; tests call them without a thread).
    void FirstConnect();
    void RunPass();
    std::int32_t FailureCount() const { return failures_; }

protected:
    // The acceptor's waits; they end early when the thread is told to stop.
    virtual void Wait(std::int32_t ms);
    bool Stopping() const { return stop_; }
    std::mutex& Lock() { return lock_; }
    bool AcceptRequested() const { return acceptRequested_; }
    void SetAcceptRequested(bool on) { acceptRequested_ = on; }
    std::int32_t cashCount_ = 0;
    bool countOverThreshold_ = false;

private:
    void Execute();

    std::uint8_t kind_;
    std::int32_t number_;
    std::unique_ptr<TBillAcceptorDriver> driver_;
    std::unique_ptr<TBillAcceptorDriver> released_;  // failed its first start
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    bool started_ = false;
    bool acceptRequested_ = false;
    bool applyPending_ = false;
    std::int32_t failures_ = 0;
    std::thread thread_;
};

}  // namespace devices
