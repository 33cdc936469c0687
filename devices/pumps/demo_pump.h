// The demo pump driver (type 0, "<Эмуляция>"): a dispenser without
// hardware. The workstation runs every pump whose type it does not carry on
// it, so towards the pump object it must behave like a real driver: it
// starts after a delay, counts volume at a flow rate, slows down before the
// dose, stops, pauses, overflows, loses its link or fails when the operator
// asks for it in the demo controller panel, answers a start from the
// dispenser and keeps a totaliser.
//
// One simulation step (PollDevice, on the poller thread):
//   link "Нет связи"  -> psNoLink / psLinkLoss (state kept in SavedState)
//   customer order    -> psIdle -> psStarting without a dose
//   "Ошибка"          -> psError, or psStoppedDueError while fuelling
//   else by state, at most every 100 ms:
//     psResetting -> psIdle | psInputProduct
//     psStarting, psResuming --StartDelay--> psOutput
//     psOutput -> counts; dose/target reached -> psStopping | psPendingOverflow
//     psStopping, psPausing --1000 ms--> psOutputComplete | psStopped | psPaused
//     psPendingOverflow, psOverflow -> overflow volume counts
// Delays are measured from the moment the step log first saw the state.
//
// Parameter keys: mxd psd dq l md ad ld cc cd cdf tsens ppmd sd d ew np fr
// pr bot iom sdly nc nsc dm nd df (see the constructor and Configure).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps {

class TDemoPumpDriver;

// Whether the workstation runs in automatic (unattended) mode, which lets the
// demo pumps' automatic customer act. The shell sets it together with its
// own automatic mode; the poller threads read it, so it is an atomic of the
// demo pump's own rather than the dialogs' flag.
void SetDemoAutomaticMode(bool on);
bool DemoAutomaticMode();

class TDemoPumpController : public TPumpControllerLocal {
public:
    explicit TDemoPumpController(TDemoPumpDriver* driver);
    ~TDemoPumpController() override;

    // Reads the driver's keys (construction step of the driver).
    void Configure();

    std::int32_t GetLiftedNozzle() override;
    std::int32_t GetMinDose() override { return MinDose; }
    std::int32_t GetDoseQuantum() override { return Quantum; }
    bool CanSetCounter() const override { return true; }
    bool GetTemperature(double& value) override;
    void PollDevice() override;
    void DoReset() override;
    void DoStop() override;
    void DoStartOverflowTracing() override;
    void DoStopProductInput() override;
    void DoSetPrice() override;
    void DoSetCounter() override;
    std::int32_t DoCustomRequest() override;
    void DoSetDensityFactor() override;
    void CounterRead() override;
    void SetCounterValue(std::int64_t value) override;

    std::int32_t RoundUpToQuantum(std::int64_t v) const;
    // The volume counted since the last increment (see the algorithm).
    std::int32_t OutputIncrement();
    std::int32_t DisplayedVolume(std::int64_t counted) const;

    // ---- Simulation fields (poller thread) ----
    std::int64_t NextStepTime = 0;
    std::int64_t DemoTotaliser = 0;
    bool PauseAllowed = true;
    std::int32_t Quantum = 10;
    std::int32_t MinDose = 10;
    std::int32_t Overshoot = 0;
    std::int64_t LastOutputTime = 0;
    std::int32_t CountCorrection = 0;
    std::int64_t Counted = 0;
    std::int64_t Target = 0;
    std::int64_t CounterModulus = 0;
    std::int64_t CounterReadTime = 0;
    std::int64_t CounterOffset = 0;
    bool HasTemperature = false;
    std::int32_t UnlimitedMax = 20000;
    bool PsdMode = false;
    std::int32_t StopAtVolume = 0;
    double DensityCoefficient = 1.0;
    std::uint8_t LastLoggedState = 0xFF;
    std::int64_t StateSince = 0;
    bool CustomerOrder = false;
    bool ShowFlow = false;
    bool SimulatePressure = false;
    bool Bot = false;
    bool BotActive = false;
    bool InstantOutput = false;
    std::int32_t StartDelay = 2000;

private:
    void Step();
    void StepState(std::uint8_t condition);
    void BotStep();
    void LogState(const char* arrow);
    std::int64_t MillisInState() const;
    std::uint8_t Condition() const;
    int Random(int below);
    void LogLine(int level, const std::string& text) const;

    TDemoPumpDriver* demoDriver_;
    std::mt19937 random_;
    std::int64_t botIdleWait_ = -1;
};

class TDemoPumpDriver : public TPumpDriver {
public:
    TDemoPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override {}
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    std::int32_t GetMaxDose() override { return maxDose_; }
    bool ClassFlagA() const override { return false; }

private:
    std::int32_t maxDose_;
};

extern const PumpDriverClass kDemoPumpDriverClass;

}  // namespace pumps
