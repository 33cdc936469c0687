// Dispensers with AZT 2.0 counting units (pump type 27): the AZT exchange
// (drivers/azt) in its 2.0 values, one controller per nozzle with the
// nozzle's number as device number. Beyond 1.0: the protocol version ("P")
// and minimum dose ("N") questions, extended presets ("K") for amounts the
// digit fields cannot hold with their running volume ("L"), price and
// cost multipliers, a side of nozzles that tracks which of them is lifted,
// and a bounded number of totaliser attempts. Errors never leave the poll.
//
// One PollDevice, holding the line throughout:
//   status ("1") -> configuration -> version -> minimum dose -> link back ->
//   nozzle search of the side -> by the status:
//     0, 1  price when unsent; idle after a reset; the start of a start or
//           resume (preset and "2"); end of a stop or pause
//     2     authorised without a start: reset
//     3     running volume and the overflow check; a stop or pause resets
//           and waits for the unit to leave "3"
//     4     final volume ("5"), the end state, confirmation ("8")
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/azt_controller.h"
#include "devices/pumps/drivers/azt/azt_exchange.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::azt {

constexpr std::int64_t kAzt20MaxDoseMl = 999000;
// Nozzle searches of a side at most this often.
constexpr std::int64_t kNozzleSearchMs = 1500;
// Totaliser reads per request.
constexpr int kCounterAttempts = 3;
// Status reads while a stopped unit still reports dispensing (100 ms
// apart): a unit stuck there must not hold the poller.
constexpr int kMaxSettleReads = 30;

class TAzt2PumpController;

// The nozzles of one fuelling-point side.
struct TAztSide {
    std::vector<TAzt2PumpController*> controllers;
    std::int64_t lastCheck = 0;
    std::int32_t liftedNozzle = 0;
};

// Digits of an amount with at least width digits.
std::string AztAtLeast(std::int64_t value, int width);

class TAzt2PumpDriver : public TPumpDriver {
public:
    TAzt2PumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    void RemoveController(TPumpControllerLocal* controller) override;
    Millilitres GetMaxDose() override { return Millilitres(kAzt20MaxDoseMl); }
    bool ClassFlagA() const override { return true; }

    bool Yes(std::string_view key) const { return HasParam(key) && GetParam(key, "1") != "0"; }
    // The side of a fuelling point (made when missing). Sides belong to the
    // driver: controllers of another line never share one.
    TAztSide& Side(std::int32_t fuelingPoint);

private:
    std::map<std::int32_t, TAztSide> sides_;
};

extern const PumpDriverClass kAzt2PumpDriverClass;

class TAzt2PumpController : public TPumpControllerLocal {
public:
    explicit TAzt2PumpController(TAzt2PumpDriver* driver);

    void ReadParams();
    void PollDevice() override;
    void DoForceOutput() override;
    void DoTurnLightOn() override;
    void DoTurnLightOff() override;
    void DoAcquireCounter() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMaxDose() override { return Millilitres(maxDoseMl); }
    Millilitres GetMinDose() override { return Millilitres(minDoseMl); }
    Millilitres GetMinRestDose() override { return Millilitres(minRestDoseMl); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    TAztLink Link;
    TAztConfig Config;
    int protocolVersion = -1;
    std::int32_t minDoseMl = 0;
    std::int32_t minRestDoseMl = 10;
    std::int32_t maxDoseMl = 990000;
    double priceMultiplier = 1.0;
    double costMultiplier = 1.0;
    bool alwaysExtended = false;
    bool forceByReset = false;
    bool nozzleSearch = true;
    bool liftedCountsAsUp = false;
    bool noConfirmInEndStates = false;
    bool noForceOutput = false;
    bool extendedMode = false;
    int counterAttempts = 0;
    std::string lastStatus;
    TAztSide* side = nullptr;

    // The presets, the running volume (ml).
    void MoneyPreset(Currency amount);
    void VolumePreset(std::int32_t ml);
    std::int32_t RunningVolume();

private:
    std::string Ask(char command, const std::string& data = {}, bool expectAck = false, bool allowNak = false,
                    bool allowCan = false, int unit = 0);
    void Reset();
    void Cycle();
    void SearchNozzle(const std::string& status);
    void OnStatus(const std::string& status);
    void Start();
    bool TakePort();

    TAzt2PumpDriver* driver_;
};

}  // namespace pumps::azt
