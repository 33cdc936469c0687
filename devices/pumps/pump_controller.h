// The controller of one nozzle as everything above the drivers sees it: the
// pump object posts requests (start, stop, price ...) and reads a status
// snapshot, and nothing else reaches a dispenser. Two kinds implement it:
// the local controller run by a protocol driver on this computer, and the
// station link's proxy that forwards requests to the main workstation.
//
// Threads and the lock:
//   - Posting threads (the main thread: pump objects and link requests run
//     there) call the public operations: Start, Stop, SetPrice ... post a
//     request and wait; the Post* halves post without waiting; GetStatus,
//     Owner, Price, Capture, Release, HasRequest read or reserve.
//   - The serving thread (the poller of the controller's line) calls Poll,
//     which takes the request and runs the driver.
//   - The controller's lock guards the shared state (SharedState below: the
//     request slot, the start parameters, the prices, the owner and the
//     other request parameters) and the published status. No field of it
//     is public: every public operation takes the lock itself, and code of
//     the serving side reaches the state only through Shared(), which holds
//     the lock while its handle lives. The lock is re-entrant.
//   - The identity (number, fuelling point, address, nozzle, product code)
//     is set once when the driver creates the controller, before any poller
//     runs, and is read without the lock.
//
// Posting protocol: a posting operation takes the lock, sets the request's
// parameters and the request code together (so the serving thread never
// sees a code without its parameters), releases the lock and then waits for
// the serving side to process it. One request slot exists; a request posted
// while another is still waiting replaces it and an overlap line is logged,
// with one exception kept by SetRequest: a Stop that has not been taken yet
// is never dropped (see SetRequest).
//
// The Post* operations are the posting halves without the wait, for callers
// that serve the controller themselves (tests, benchmarks, a poller run on
// the caller's thread).
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/pump_types.h"

namespace pumps {

// What a start asks of the dispenser.
struct PumpDose {
    Millilitres volume;    // the dose by volume
    Currency money;        // the dose by money, used when byMoney
    bool byMoney = false;  // the dose is given as money
    bool limited = true;   // false: an output without a dose, up to the largest the pump takes

    // A limited dose by volume; a limited dose by money.
    static PumpDose OfVolume(Millilitres volume) { return {volume, Currency(), false, true}; }
    static PumpDose OfMoney(Currency money) { return {Millilitres(), money, true, true}; }
};

// The record a custom request (28) hands to the driver that serves it. Each
// driver defines the records of its kinds and refuses one of another type,
// so a caller's record is never read as another's fields.
class TCustomRequestData {
public:
    virtual ~TCustomRequestData() = default;
};

class TPumpController {
public:
    TPumpController() = default;
    TPumpController(const TPumpController&) = delete;
    TPumpController& operator=(const TPumpController&) = delete;
    virtual ~TPumpController() = default;

    // ---- Identity (fixed once the driver created the controller) ----
    std::uint8_t Number() const { return number_; }
    std::int32_t FuelingPoint() const { return fuelingPoint_; }
    std::int32_t Address() const { return address_; }
    std::int32_t Nozzle() const { return nozzle_; }
    std::int32_t ProductCode() const { return productCode_; }

    // ---- Shared state, read under the lock ----
    // The workstation holding the controller; -1 when free.
    std::int32_t Owner();
    // The price in force on the dispenser.
    Currency Price();
    // A request is posted and not yet taken.
    bool HasRequest();
    // The result of the last custom request (request 28).
    std::int32_t CustomResult();

    // ---- Virtual operations ----
    virtual void NotifyRequest() {}
    // Posts a request code under the lock (see the top of this file).
    virtual void SetRequest(std::uint8_t code);
    virtual void WaitRequest() = 0;
    void SetPrice(Currency price);
    virtual void NotePriceChanged() {}
    virtual void ClearCounterRequest() {}
    // Corrects a status copy for the requests in flight.
    virtual void AdjustStatus(PumpStatus& status);
    virtual std::string GetErrorText() = 0;
    virtual void Poll() = 0;
    void Start(std::int32_t owner, const PumpDose& dose);
    void StartWithPrice(std::int32_t owner, const PumpDose& dose, Currency price);
    void Deactivate();
    void Activate(Currency price);
    virtual void ActivateFrom(TPumpController* other, Currency price);
    virtual void Disable() = 0;
    virtual void AcquireCounter();
    virtual std::uint8_t GetStatus(PumpStatus& status) = 0;
    virtual std::int32_t GetLiftedNozzle() { return 0; }
    virtual Millilitres GetMaxDose() = 0;
    virtual Millilitres GetMinDose() { return GetDoseQuantum(); }
    virtual Millilitres GetMinRestDose() { return GetMinDose(); }
    virtual Millilitres GetDoseQuantum() = 0;
    virtual bool IsLocal() const { return false; }
    virtual bool IsRemote() const { return false; }
    virtual bool CanSetCounter() const { return false; }
    virtual bool IsFueling() = 0;
    virtual bool Capture(std::int32_t wsid);
    virtual void Release(std::int32_t wsid);
    std::int32_t CustomRequest(std::int32_t code, std::int32_t arg);
    // A request with a record for the driver; -1 from a controller that
    // cannot hand a record to a driver (a remote one) and from one whose
    // driver does not serve it. The record stays the caller's.
    virtual std::int32_t CustomRequest(std::int32_t code, TCustomRequestData* data) { return -1; }
    virtual bool GetTemperature(double& value)
    {
        value = -1000.0;
        return false;
    }
    // A driver-specific data block of a kind; 0 on success, -1 for a kind
    // the driver does not serve.
    virtual std::int32_t QueryData(std::int32_t kind, std::string& buffer) { return -1; }
    virtual bool NeedsHighPriority() const { return false; }

    // ---- Requests, each posted and waited for ----
    void RequestAndWait(std::uint8_t code);
    void Reset() { RequestAndWait(prReset); }
    void Restart(Millilitres volume);
    void Stop();
    void Pause();
    void Resume();
    void StopOverflow() { RequestAndWait(prStopOverflow); }
    void StartOverflowTracing() { RequestAndWait(prStartOverflowTracing); }
    void ForceOutput() { RequestAndWait(prForceOutput); }
    void StartProductInput() { RequestAndWait(prStartProductInput); }
    void StopProductInput() { RequestAndWait(prStopProductInput); }
    void TurnLightOn() { RequestAndWait(prTurnLightOn); }
    void TurnLightOff() { RequestAndWait(prTurnLightOff); }
    void SetCounter(Millilitres value);
    void RequestDisable() { RequestAndWait(prDisable); }
    void SetDensityFactor(double factor);

    // ---- Posting halves (no wait) ----
    // A dose volume beyond 32 bits raises EIntOverflow before anything is
    // posted (PostStart, PostStartWithPrice, PostRestart and the waiting
    // forms).
    void PostStart(std::int32_t owner, const PumpDose& dose);
    void PostStartWithPrice(std::int32_t owner, const PumpDose& dose, Currency price);
    void PostRestart(Millilitres volume);
    void PostStop();
    void PostPause();
    void PostResume();
    void PostActivate(Currency price);
    void PostSetPrice(Currency price);
    void PostSetCounter(Millilitres value);
    void PostSetDensityFactor(double factor);
    void PostCustomRequest(std::int32_t code, std::int32_t arg);

protected:
    // The state the lock guards.
    struct SharedState {
        std::uint8_t Request = prNone;            // posted, not yet taken
        std::uint8_t RequestInProgress = prNone;  // taken, being processed
        // A Stop that a later request arrived on top of before the serving
        // side took it; served before that later request.
        bool StopPending = false;
        std::int32_t Owner = -1;
        bool StopRequested = false;  // the operator asked to stop or pause
        // Start parameters (requests 2, 3, 26).
        Millilitres DoseVolume;
        Currency DoseMoney;
        bool DoseByMoney = false;
        bool DoseLimited = false;
        Currency Price;            // in force on the dispenser
        Currency NewPrice;         // to apply (requests 10, 14, 26, 27)
        Currency RememberedPrice;  // last asked for setting (local controllers)
        bool PriceSent = false;    // the price in force reached the device (local controllers)
        Millilitres CounterValue;  // request 18
        double NewDensityFactor = 0;  // request 29
        std::int32_t CustomCode = 0;  // request 28
        std::int32_t CustomArg = 0;
        TCustomRequestData* CustomData = nullptr;
        std::int32_t CustomResult = 0;
    };

    // Holds the lock for a scope.
    class LockGuard {
    public:
        explicit LockGuard(TPumpController& c) : c_(c) { c_.Lock(); }
        ~LockGuard() { c_.Unlock(); }
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;

    protected:
        TPumpController& c_;
    };

    // The shared state, with the lock held while the handle lives.
    class SharedAccess : public LockGuard {
    public:
        using LockGuard::LockGuard;
        SharedState* operator->() const { return &c_.shared_; }
        SharedState& operator*() const { return c_.shared_; }
    };
    SharedAccess Shared() { return SharedAccess(*this); }

    // Set by the driver when it creates the controller (see the top).
    void SetIdentity(std::uint8_t number, std::int32_t fuelingPoint, std::int32_t address, std::int32_t nozzle,
                     std::int32_t productCode);

private:
    // The lock of the shared state; a controller without a serving thread
    // of its own has none.
    virtual void Lock() {}
    virtual void Unlock() {}
    void PostDose(std::int32_t owner, const PumpDose& dose);

    SharedState shared_;
    std::uint8_t number_ = 0;
    std::int32_t fuelingPoint_ = 0;
    std::int32_t address_ = 0;
    std::int32_t nozzle_ = 0;
    std::int32_t productCode_ = 0;
};

// Runs a request of another workstation on the controller (main thread).
// Codes outside the executed list raise "unsupported remote request: <n>".
void ExecutePumpRequest(TPumpController& controller, const PumpRequestRec& rec);

}  // namespace pumps
