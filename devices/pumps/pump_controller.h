// The controller of one nozzle as everything above the drivers sees it: the
// pump object posts requests (start, stop, price ...) and reads a status
// snapshot, and nothing else reaches a dispenser. Two kinds implement it:
// the local controller run by a protocol driver on this computer, and the
// station link's proxy that forwards requests to the main workstation.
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

class TPumpController {
public:
    TPumpController() = default;
    TPumpController(const TPumpController&) = delete;
    TPumpController& operator=(const TPumpController&) = delete;
    virtual ~TPumpController() = default;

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
    void Start(std::int32_t owner, std::int32_t volume, Currency money, bool byMoney, bool limited);
    void StartWithPrice(std::int32_t owner, std::int32_t volume, Currency price, Currency money, bool byMoney,
                        bool limited);
    void Deactivate();
    void Activate(Currency price);
    virtual void ActivateFrom(TPumpController* other, Currency price);
    virtual void Disable() = 0;
    virtual void AcquireCounter();
    virtual std::uint8_t GetStatus(PumpStatus& status) = 0;
    virtual std::int32_t GetLiftedNozzle() { return 0; }
    virtual std::int32_t GetMaxDose() = 0;
    virtual std::int32_t GetMinDose() { return GetDoseQuantum(); }
    virtual std::int32_t GetMinRestDose() { return GetMinDose(); }
    virtual std::int32_t GetDoseQuantum() = 0;
    virtual bool IsLocal() const { return false; }
    virtual bool IsRemote() const { return false; }
    virtual bool CanSetCounter() const { return false; }
    virtual bool IsFueling() = 0;
    virtual bool Capture(std::int32_t wsid);
    virtual void Release(std::int32_t wsid);
    virtual void Lock() {}
    virtual void Unlock() {}
    std::int32_t CustomRequest(std::int32_t code, std::int32_t arg);
    virtual bool GetTemperature(double& value)
    {
        value = -1000.0;
        return false;
    }
    // A driver-specific data block of a kind; 0 on success, -1 for a kind
    // the driver does not serve.
    virtual std::int32_t QueryData(std::int32_t kind, std::string& buffer) { return -1; }
    virtual bool NeedsHighPriority() const { return false; }

    // ---- Requests without parameters, each posted and waited for ----
    void RequestAndWait(std::uint8_t code);
    void Reset() { RequestAndWait(prReset); }
    void Restart(std::int32_t volume);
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
    void SetCounter(std::int64_t value);
    void RequestDisable() { RequestAndWait(prDisable); }
    void SetDensityFactor(double factor);
    // A request is posted and not yet taken.
    bool HasRequest();

    // ---- Posting halves (no wait) ----
    void PostStart(std::int32_t owner, std::int32_t volume, Currency money, bool byMoney, bool limited);
    void PostStartWithPrice(std::int32_t owner, std::int32_t volume, Currency price, Currency money, bool byMoney,
                            bool limited);
    void PostRestart(std::int32_t volume);
    void PostStop();
    void PostPause();
    void PostResume();
    void PostActivate(Currency price);
    void PostSetPrice(Currency price);
    void PostSetCounter(std::int64_t value);
    void PostSetDensityFactor(double factor);
    void PostCustomRequest(std::int32_t code, std::int32_t arg);

    // ---- Fields (read and written under the lock where shared) ----
    std::uint8_t Number = 0;
    std::int32_t FuelingPoint = 0;
    std::int32_t Address = 0;
    std::int32_t Nozzle = 0;
    std::int32_t ProductCode = 0;
    Currency Price;
    std::uint8_t Request = prNone;
    std::uint8_t RequestInProgress = prNone;
    std::int32_t DoseVolume = 0;
    Currency DoseMoney;
    bool DoseByMoney = false;
    bool DoseLimited = false;
    Currency NewPrice;
    std::int64_t CounterValue = 0;
    double NewDensityFactor = 0;
    bool StopRequested = false;
    std::int32_t Owner = -1;
    std::int32_t CustomCode = 0;
    std::int32_t CustomArg = 0;
    std::int32_t CustomResult = 0;
    double Value1 = 0;
    std::int32_t Value1Digits = 0;
    std::string Value1Unit;
    double Value2 = 0;
    std::int32_t Value2Digits = 0;
    std::string Value2Unit;
    double DensityFactor = 0;

protected:
    // A Stop that a later request arrived on top of before the serving side
    // took it; served before that later request.
    bool StopPending = false;
};

// Takes the lock for a scope.
class PumpLockGuard {
public:
    explicit PumpLockGuard(TPumpController& c) : c_(c) { c_.Lock(); }
    ~PumpLockGuard() { c_.Unlock(); }
    PumpLockGuard(const PumpLockGuard&) = delete;
    PumpLockGuard& operator=(const PumpLockGuard&) = delete;

private:
    TPumpController& c_;
};

// Runs a request of another workstation on the controller (main thread).
// Codes outside the executed list raise "unsupported remote request: <n>".
void ExecutePumpRequest(TPumpController& controller, const PumpRequestRec& rec);

}  // namespace pumps
