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
//
// Its last sale outlives the workstation, as a real dispenser's does: with
// a state folder set, every controller keeps its sale (state, transaction,
// volume, dose, totaliser) in a small file there, replaced whole on each
// change, and takes it back when it is created again. An output the
// workstation's end cut off comes back stopped where it stood, or complete
// when it had reached its dose or had none, so the workstation settles it
// as the sale the dispenser last made.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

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

// The sale a demo dispenser keeps (see the top of this file).
struct DemoPumpSale {
    std::uint8_t state = psIdle;
    std::int32_t transactionNo = -1;
    std::int32_t dispensed = 0;  // ml
    std::int32_t dose = 0;       // ml
    std::int64_t doseMoney = 0;  // Currency raw
    bool limited = true;
    bool byMoney = false;
    std::int64_t totaliser = 0;  // ml
    bool operator==(const DemoPumpSale&) const = default;
};

// The file's text: one "key=integer" line for each field, in the order
// above (state, tran, dispensed, dose, money, limited, bymoney, totaliser).
std::string EncodeDemoPumpSale(const DemoPumpSale& sale);
// Nothing for a text that is not a whole record of that form with values in
// their ranges: a damaged file is a dispenser that kept no sale.
std::optional<DemoPumpSale> DecodeDemoPumpSale(std::string_view text);
// The state a kept sale comes back in; psIdle when it holds no sale.
std::uint8_t RestoredDemoPumpState(const DemoPumpSale& sale);

// Where the demo dispensers keep their sales (the station's folder); empty,
// the default, keeps nothing. Read when a controller is created.
void SetDemoPumpStateFolder(const std::string& folder);
std::string DemoPumpStatePath(const std::string& folder, std::int32_t fuelingPoint, std::int32_t nozzle);

class TDemoPumpController : public TPumpControllerLocal {
public:
    explicit TDemoPumpController(TDemoPumpDriver* driver);
    ~TDemoPumpController() override;

    // Reads the driver's keys (construction step of the driver).
    void Configure();

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMinDose() override { return Millilitres(MinDose); }
    Millilitres GetDoseQuantum() override { return Millilitres(Quantum); }
    bool CanSetCounter() const override { return true; }
    bool GetTemperature(double& value) override;
    void PollDevice() override;
    void DoActivate() override;
    void DoReset() override;
    void DoStop() override;
    void DoStartOverflowTracing() override;
    void DoStopProductInput() override;
    void DoSetPrice() override;
    void DoSetCounter() override;
    std::int32_t DoCustomRequest() override;
    void DoSetDensityFactor() override;
    void CounterRead() override;
    // Called by posting threads: the simulated totaliser is atomic.
    void SetCounterValue(Millilitres value) override;

    std::int32_t RoundUpToQuantum(std::int64_t v) const;
    // The volume counted since the last increment (see the algorithm).
    std::int32_t OutputIncrement();
    std::int32_t DisplayedVolume(std::int64_t counted) const;

    // ---- Simulation fields (poller thread) ----
    std::int64_t NextStepTime = 0;
    std::atomic<std::int64_t> DemoTotaliser{0};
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
    // Writes the sale when it differs from the one last written.
    void KeepSale();

    TDemoPumpDriver* demoDriver_;
    std::mt19937 random_;             // poller thread
    std::mt19937 temperatureRandom_;  // under the lock
    std::int64_t botIdleWait_ = -1;
    std::string salePath_;                // empty: nothing kept
    std::optional<DemoPumpSale> kept_;    // as last written
    std::optional<DemoPumpSale> pending_; // read at creation, given back at activation
};

class TDemoPumpDriver : public TPumpDriver {
public:
    TDemoPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override {}
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(maxDose_); }
    bool ClassFlagA() const override { return false; }

private:
    std::int32_t maxDose_;
};

extern const PumpDriverClass kDemoPumpDriverClass;

}  // namespace pumps
