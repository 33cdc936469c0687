// Compac CNG dispensers, pump type 61: compressed natural gas sold by mass
// on a 2400-baud 7E1 line (compac_codec.h). The system's quantity unit is
// the gram here; the controller publishes the flow in "кг/мин" (Value1)
// and the line pressure in "кПа" (Value2) with every status.
//
// Every request tells the dispenser the host's authorisation: "1" while a
// sale may run, "3" when it may not (a stop is an authorisation taken
// back), "6" to close a finished sale, "8" to set the price, "9" to clear
// a start-up fault. The dispenser's status character drives the state:
//
//   "0" idle (the preset goes once the nozzle is lifted)   "2" nozzle up
//   "3".."6" delivering                                   "7" ended empty
//   "8", ":" sale finished (its quantity read, then closed with "6")
//   "9" reset done    "e" fault (its code read as "CNG-<code>")
//   "?" not initialised (the start-up requests run again)
//
// A transaction fails on a spoiled answer or one that does not echo the
// request's mode and authorisation; a silent line raises a driver error.
// Ten failed transactions or ten time-outs in a row report the link lost
// until an answer comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/compac/compac_codec.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::compac {

constexpr std::int32_t kMaxDoseGrams = 999990;

class TCompacCNGPumpDriver : public TPumpDriver {
public:
    TCompacCNGPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseGrams); }
};

extern const PumpDriverClass kCompacCNGPumpDriverClass;

class TCompacCNGPumpController : public TPumpControllerLocal {
public:
    explicit TCompacCNGPumpController(TCompacCNGPumpDriver* driver);

    void PollDevice() override;
    void CounterRead() override;
    void DoStart() override;
    void DoSetDensityFactor() override;
    std::int32_t GetLiftedNozzle() override { return State == psOutput ? Nozzle() : 0; }
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseGrams); }
    Millilitres GetMinDose() override { return Millilitres(100); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    // One request and its answer; true when the answer passed its checks
    // and echoed mode and authorisation. A silent line raises.
    bool Transaction(char mode, char auth, char command, const std::string& data, TCompacAnswer& answer);

    std::uint8_t LoggedState = 0xFF;
    bool Initialised = false;
    int PriceDecimals = 2;
    std::int32_t ReplyTimeout = 300;
    int TimeoutCount = 0;
    int AccessDepth = 0;
    int ErrorCount = 0;
    bool PresetActive = false;
    std::int64_t PresetQuantity = 0;
    bool PresetSent = false;
    std::int32_t OverflowMargin = 10;
    bool DensityPending = false;

    static constexpr int kLinkLostFailures = 10;

private:
    class Access;
    void Cycle();
    bool StartUp();
    bool SendPrice();
    bool SendPreset();
    bool SetDensity();
    bool ReadQuantity(std::int64_t& grams);
    void ReadMeasurements(char mode, char auth);
    char Mode() const;
    void LogText(int level, const std::string& text) const;
    void LogState(const char* arrow);
    std::string NozzleData() const;

    char lastStatus_ = 0;
};

}  // namespace pumps::compac
