// The Scheidt&Bachmann drivers (pump types 7 at 2400 baud and 14 at 9600
// baud) and their controller of one nozzle.
//
// One PollDevice: the connection's exchange, then the dispenser status S
// onto the pump states:
//   S 0  nozzle down: a filling that had begun stops, the end check
//   S 1  nozzle up: the end check; starting -> the start request; idle
//        with customer start allowed -> a customer start
//   S 2  fuelling: the running volume is the adapter's pulse count; an
//        overflow of a fixed dose stops the dispenser
//   S 3-5 fuelling over: finish with the output volume (3: nozzle still up)
//   other: link lost
// The running volume between exchanges comes from the adapter's counter
// once a second (AfterPollRound, run at the end of every poll: the poller
// has no hook after its pass).
//
// Volumes are ml; the dispenser counts in units of 10 ml.
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/drivers/bachmann/bachmann_connection.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::bachmann {

class TBachmannPumpDriver : public TPumpDriver {
public:
    TBachmannPumpDriver(core::TComChannel* port, const std::string& params, std::int32_t baud = 2400);
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxPresetMl); }
    // The adapter's address as it identified itself at Open (-1: none).
    int IdentifiedAddress = -1;
};

class THSBachmannPumpDriver : public TBachmannPumpDriver {
public:
    THSBachmannPumpDriver(core::TComChannel* port, const std::string& params)
        : TBachmannPumpDriver(port, params, 9600)
    {
    }
    const PumpDriverClass& Class() const override;
};

extern const PumpDriverClass kBachmannPumpDriverClass;
extern const PumpDriverClass kHSBachmannPumpDriverClass;

class TBachmannPumpController : public TPumpControllerLocal {
public:
    explicit TBachmannPumpController(TBachmannPumpDriver* driver);
    void Init(const PumpControllerDesc& desc);

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void PollDevice() override;
    void DoReset() override;
    void DoStart() override;
    void DoRestart() override;
    void DoSetPrice() override;
    void DoTurnLightOn() override;
    void DoTurnLightOff() override;
    void CounterRead() override;
    // The running volume from the adapter's counter when due.
    void AfterPollRound();
    // The end state of a filling with its final volume.
    void Finish(std::int32_t volume);
    // The adapter's pulse count as the running volume.
    std::int32_t PulseVolume() const;

    TBachmannPumpConnection* Connection = nullptr;
    bool CustomerStartJob = false;
    int CustomerPreset = 0;
    bool ResetOnEmptyLift = false;
    bool LogVolumes = false;
    std::int32_t OverflowSlack = 10;
    std::int32_t MoneySlack = 10;

private:
    void Cycle();
    void EndCheck(int status);
    void StartRequest();
    void LogStateChange(const char* prefix);
    void LogCounterState(const char* prefix);

    TBachmannPumpDriver* driver_;
    std::string logged_;
    std::uint8_t loggedState_ = 0xFF;
    std::uint8_t loggedNozzle_ = 0xFF;
    std::int32_t loggedVolume_ = -1;
    std::int32_t loggedOverflow_ = 0;
    std::uint8_t loggedCounter_ = 0xFF;
};

}  // namespace pumps::bachmann
