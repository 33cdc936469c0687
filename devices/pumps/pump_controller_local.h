// The controller of a nozzle whose dispenser is driven from this computer:
// the request and state machine every protocol shares. A protocol driver
// subclasses it and overrides the request handlers (Do*) and PollDevice;
// the poller thread of the line calls Poll.
//
// Threads (see also pump_controller.h):
//   - The poller thread alone runs Poll, the handlers (Do*), PollDevice,
//     QuickPoll, LinkLost/LinkRestored and CounterRead, and alone touches
//     the working fields below (State, Dispensed, Dose ...). They are plain
//     fields for the driver's step code and are not shared: other threads
//     read them only through GetStatus, the copy published under the lock
//     at the end of every Poll. (Tests that step Poll on their own thread
//     are that thread.)
//   - Posting threads use the public operations of the base, GetStatus,
//     GetStateRec, GetErrorText, IsFueling, GetLiftedNozzle, Capture and
//     Release, AcquireCounter, Enable/DisableCustomerStart, SetCounterValue.
//     MarkDisabled, SetActive and Disable set the state from the calling
//     thread under the lock; they are meant for a controller out of service
//     (start-up, the configurator) or for the poller itself (Disable at its
//     end).
//   - The lock guards the base's shared state, the error text, the
//     published status and the controller to deactivate with request 27.
//     Two working fields are set from posting threads as well and are
//     atomic: CounterState (a start or AcquireCounter asks for a fresh
//     reading) and CustomerStartEnabled (read by IsCustomerStartEnabled).
//
// One Poll step:
//   1. under the lock take Request into RequestInProgress (a Stop kept
//      aside by SetRequest goes first), remember the state;
//   2. dispatch the taken request to its handler;
//   3. read the totaliser when asked;
//   4. PollDevice (or PollInactive), drop a stale totaliser, read it
//      automatically when the nozzle came back to idle;
//   5. always: under the lock clear RequestInProgress and publish; after
//      the lock, when nothing is left posted, release the waiter.
//
// Usual cycle (the drivers make the device transitions):
//   inactive --10--> resetting --> idle --2--> starting --> output
//   output --4--> stopping --> stopped | output complete --> idle
//   output --5--> pausing --> paused --6--> resuming --> output
//   pending overflow --8--> overflow;   any --link lost--> link loss
//
// Invariants:
//   1. State changes only through SetState, which clears SubState.
//   2. Readers see the working fields only through Published, refreshed
//      under the lock at the end of every Poll.
//   3. Handlers run on the poller thread without the lock; they reach the
//      shared state through Shared().
//   4. The lock is re-entrant (PublishStatus asks IsCustomerStartEnabled,
//      which takes it again).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "devices/pumps/pump_controller.h"
#include "devices/pumps/pump_wait.h"

namespace core {
class TComChannel;
}

namespace pumps {

class TPumpDriver;
struct PumpControllerDesc;

// The program-wide customer-start block (shift closing, data lock, postpay
// window); it overrides every controller's CustomerStartEnabled.
void SetCustomerStartSuppressed(bool suppressed);
bool CustomerStartSuppressed();

class TPumpControllerLocal : public TPumpController {
public:
    // How long a posting caller waits for its request to be processed.
    static constexpr std::int32_t kRequestWaitMs = 7000;

    explicit TPumpControllerLocal(TPumpDriver* driver);
    ~TPumpControllerLocal() override;

    void Init(const PumpControllerDesc& desc);

    // ---- Overrides of the controller interface ----
    void NotifyRequest() override;
    void SetRequest(std::uint8_t code) override;
    void WaitRequest() override;
    void NotePriceChanged() override { Shared()->PriceSent = false; }
    void ClearCounterRequest() override { CounterState = pcsUninitialized; }
    void AdjustStatus(PumpStatus& status) override;
    std::string GetErrorText() override;
    void Poll() override;
    void ActivateFrom(TPumpController* other, Currency price) override;
    void Disable() override;
    void AcquireCounter() override;
    std::uint8_t GetStatus(PumpStatus& status) override;
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMaxDose() override;
    Millilitres GetDoseQuantum() override;
    bool IsLocal() const override { return true; }
    bool IsFueling() override;
    bool Capture(std::int32_t wsid) override;
    void Release(std::int32_t wsid) override;
    // Waits until the driver is done with the record, however long its
    // exchange takes, so the caller's record is never reached after the
    // call; a request no poller took within the wait is withdrawn (-1).
    std::int32_t CustomRequest(std::int32_t code, TCustomRequestData* data) override;

    // ---- New virtual operations ----
    virtual bool IsCustomerStartEnabled();
    virtual void PollDevice();
    virtual void PollInactive() {}
    virtual void DoReset();
    virtual void DoStart();
    virtual void DoStartWithPrice();
    virtual void DoRestart();
    virtual void DoStop();
    virtual void DoStopOverflow() {}
    virtual void DoPause();
    virtual void DoResume();
    virtual void DoStartOverflowTracing();
    virtual void DoDeactivate();
    virtual void DoActivate();
    virtual void DoForceOutput() {}
    virtual void DoStartProductInput();
    virtual void DoStopProductInput();
    virtual void DoSetPrice();
    virtual void DoTurnLightOn() {}
    virtual void DoTurnLightOff() {}
    virtual void DoAcquireCounter() { CounterState = pcsAcquiring; }
    virtual void DoSetCounter() {}
    virtual void DoDisableCustomerStart() { CustomerStartEnabled = false; }
    virtual void DoEnableCustomerStart() { CustomerStartEnabled = true; }
    virtual void DoDisable() { SetState(psDisabled); }
    virtual void DoActivateFrom();
    virtual std::int32_t DoCustomRequest() { return 0; }
    virtual void DoSetDensityFactor() {}
    virtual void CounterRead() { CounterState = pcsUnavailable; }
    virtual void LinkLost();
    virtual void LinkRestored();
    virtual void QuickPoll() {}
    virtual void DisableCustomerStart();
    virtual void EnableCustomerStart();
    // Raises "unsupported operation" unless the driver can set the
    // totaliser on the device.
    virtual void SetCounterValue(Millilitres value);

    // ---- Non-virtual operations ----
    void SetState(std::uint8_t state)
    {
        State = state;
        SubState = 0;
    }
    void MarkDisabled();
    void NextTransaction();
    void PublishStatus();
    void GetStateRec(PumpStateRec& rec);
    void SetErrorText(const std::string& text);
    // The price last asked for setting, read under the lock.
    Currency RememberedPrice();
    core::TComChannel* GetPort() const;
    void SetActive(bool active, Currency price);
    TPumpDriver* Driver() const { return driver_; }

    // The poller's wake-up, called by NotifyRequest; set only while a
    // poller serves the controller.
    using RequestHandler = std::function<void(TPumpControllerLocal&)>;
    void SetOnRequest(RequestHandler handler);

    // Seen after every publish, on the publishing thread under the lock:
    // diagnostics and tests follow every state a pump passes through.
    using PublishObserver = std::function<void(const PumpStatus&)>;
    void SetPublishObserver(PublishObserver observer);

    // ---- Working fields (poller thread only; others read GetStatus) ----
    std::uint8_t State = psInactive;
    bool AutoCounterRead = false;
    std::uint8_t SubState = 0;
    std::uint8_t IndicatorBits = 10;
    std::uint32_t Capabilities = 0;
    std::uint8_t SavedState = psIdle;
    std::uint8_t NozzlePosition = nsDown;
    std::int32_t TransactionNo = -1;
    std::int32_t Dispensed = 0;
    std::int32_t Dose = 0;
    Currency DoseAmount;
    bool ByMoney = false;
    std::int32_t OverflowVolume = 0;
    bool Limited = true;
    bool ProductInput = false;
    std::int64_t Totaliser = 0;
    // Also reset from posting threads (ClearCounterRequest, AcquireCounter).
    std::atomic<std::uint8_t> CounterState{pcsUninitialized};
    // Also read from posting threads (IsCustomerStartEnabled).
    std::atomic<bool> CustomerStartEnabled{false};
    // The dispenser's two measured values (shown by the pump panel with
    // their decimals and unit) and the density factor in force.
    double Value1 = 0;
    std::int32_t Value1Digits = 0;
    std::string Value1Unit;
    double Value2 = 0;
    std::int32_t Value2Digits = 0;
    std::string Value2Unit;
    double DensityFactor = 0;

protected:
    // The snapshot handed to readers; read and written under the lock.
    PumpStatus Published;

    // The custom request being served, taken with it under the lock, so a
    // request posted meanwhile does not change it under DoCustomRequest.
    struct TakenCustomRequest {
        std::int32_t code = 0;
        std::int32_t arg = 0;
        TCustomRequestData* data = nullptr;
    };
    const TakenCustomRequest& TakenCustom() const { return takenCustom_; }

private:
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    void Dispatch(std::uint8_t code);
    void AutoReadCounter(std::uint8_t previousState);

    TPumpDriver* driver_;
    std::recursive_mutex lock_;
    // The processed signal, as sequence numbers rather than an auto-reset
    // event: every waiter whose request was processed (or replaced by a
    // later one that was) is released, not just one of them. postedSeq_ is
    // guarded by lock_, processedSeq_ by doneMutex_.
    std::uint64_t postedSeq_ = 0;
    std::uint64_t stopSeq_ = 0;
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    std::uint64_t processedSeq_ = 0;
    std::string errorText_;
    // The controller to deactivate with request 27; under the lock.
    TPumpControllerLocal* activateFrom_ = nullptr;
    TakenCustomRequest takenCustom_;
    RequestHandler onRequest_;
    PublishObserver publishObserver_;
};

}  // namespace pumps
