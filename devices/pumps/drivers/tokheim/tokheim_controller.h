// Tokheim dispensers, pump type 30: up to sixteen addresses on one RS-485
// line, every byte followed by its complement (tokheim_frame.h). This is
// the driver and the controller of the older dispensers; one controller is
// one nozzle, and the controllers of one address share a record of the
// lifted nozzle, the link and the failures of that dispenser.
//
// One PollDevice, holding the line throughout:
//   not initialised -> initialisation (five tries 1500 ms apart) ->
//   status byte -> lifted nozzle (release on a change or a hang-up) ->
//   0x2F: price | no nozzle: finish | lifted and waiting: prices and preset
//   | delivering: output, volume, stop beyond the dose | stopped: finish.
// A failed poll counts against the record; the fifth reopens the port and
// the tenth loses the link and asks for a new initialisation. Only a good
// initialisation clears the count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::tokheim {

class TTokheimPumpController;

class TTokheimPumpDriver : public TPumpDriver {
public:
    TTokheimPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(9999990); }
};

extern const PumpDriverClass kTokheimPumpDriverClass;

// What the controllers of one dispenser address share.
struct TTokheimAddressRecord {
    std::int32_t LiftedNozzle = 0;
    bool Initialized = false;
    std::int32_t Failures = 0;
    std::vector<TTokheimPumpController*> Controllers;
};

class TTokheimPumpController : public TPumpControllerLocal {
public:
    explicit TTokheimPumpController(TTokheimPumpDriver* driver);
    ~TTokheimPumpController() override;

    // Reads the keys of the driver's parameter text and joins the address
    // record; raises for a totaliser multiplier that is no positive number.
    void Setup(const PumpControllerDesc& desc);

    std::int32_t GetLiftedNozzle() override;
    bool NeedsHighPriority() const override { return true; }
    void PollDevice() override;
    void DoStart() override;
    void DoRestart() override;
    void CounterRead() override;

    // The price units of a price with this controller's multiplier.
    std::int64_t PriceUnits(Currency price) const;

    std::shared_ptr<TTokheimAddressRecord> Record;
    std::uint8_t LastStatus = 0xFF;
    std::uint8_t LoggedState = 0;
    std::uint8_t LineId = 0;
    std::uint8_t SlowFlowByte = 10;
    std::int32_t Retries = 3;
    std::int32_t ReplyTimeout = 100;
    std::int32_t InterByteTimeout = 15;
    double PriceMultiplier = 1;
    bool SendVolumeWithMoneyDose = false;
    bool MoneyFromVolume = false;
    std::int32_t TotalsKind = 0;
    std::int64_t CounterMultiplier = 1;
    std::int64_t CounterDivisor = 1;
    bool FivePrices = false;
    // The wait for the first byte of the initialisation answer.
    std::int32_t InitAnswerTimeout = 300;

private:
    void Cycle();
    void Initialise();
    void Send(const std::string& line);
    // Up to count answer bytes as pairs; the count read.
    int ReadPairs(std::string& out, int count, std::int32_t firstTimeout);
    // An exchange with retries; the answer of answerLength bytes.
    std::string Exchange(std::uint8_t nibble, std::uint8_t command, const std::string& data, int answerLength);
    std::uint8_t ReadStatusByte();
    void ReadVolume();
    void SendPrices();
    void SendPreset();
    void Finish();
    void GoIdle();
    void EnsureFillUpDose();
    void Trace(const std::string& text);

    TTokheimPumpDriver* driver_;
};

}  // namespace pumps::tokheim
