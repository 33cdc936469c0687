// The newer Tokheim dispensers (PREMIER, SPD, 262 series), pump type 30
// with `prm`, `spd` or `262` among the driver's keys. A connection per
// line serialises every exchange and counts failures; a fuelling point per
// address keeps the status of the nine-byte status answer, the lifted
// nozzle and the nozzle prices, shared by the controllers of its nozzles.
//
// The status byte maps to a class (tokheim_frame.h StatusClass); a
// delivery that ends after class 4 is held in class 5 (run-down) until
// two status answers in a row show the same volume.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/pump_controller_local.h"

namespace pumps::tokheim {

class TTokheimPumpDriver;
class TTokheimPremierPumpController;

class TTokheimPumpConnection {
public:
    explicit TTokheimPumpConnection(core::TComChannel* port) : Port(port) {}
    // frame (pairs added here) -> answerLength answer bytes; retries, then
    // counts a failure and reopens the port at the fifth in a row.
    std::string Exchange(const std::string& frame, int answerLength);

    core::TComChannel* Port;
    int Failures = 0;
    int Retries = 3;
    std::int32_t ReplyTimeout = 100;
    std::int32_t InterByteTimeout = 15;
    // Tick of the end of the last good answer; 0 before the first.
    std::int64_t LastReceiveTick = 0;
    // A dispenser slow to be asked again shows in the log (key lsd).
    bool SlowAnswerLog = true;

private:
    void Send(const std::string& frame);
    std::string Receive(int address, int count);
};

class TTokheimFuellingPoint {
public:
    TTokheimFuellingPoint(TTokheimPumpConnection* connection, int address0) : Connection(connection), Address(address0) {}

    // One status round (Id, status, prices at the first idle, nozzle);
    // false when the dispenser restarted (0x2F) and the poll ends here.
    bool Poll();
    // The status line when the status or the lifted nozzle changed, and
    // with the status trace (key lci) the figures when the volume did.
    void TraceStatusChange();
    void ReadStatus();
    void SendPrices();
    void SetPrice(std::int64_t price, std::int64_t money, std::int64_t volume);
    void Preset(std::int64_t price, std::int64_t money, std::int64_t volume, int nozzle);
    void Stop();
    void Resume();
    void SelectNozzle(int nozzle);
    void AskLiftedNozzle();

    TTokheimPumpConnection* Connection;
    int Address;
    std::vector<TTokheimPremierPumpController*> Controllers;
    int Id = -1;
    int Status = -1;
    int LiftedNozzle = 0;
    std::int64_t PriceRead = 0;
    std::int64_t MoneyRead = 0;
    std::int64_t VolumeRead = 0;
    bool PricesSent = false;
    std::array<std::int64_t, 5> NozzlePrices{};  // 1..4
    int StatusClass = 0;
    std::int64_t RunDownVolume = 0;
    int SelectedNozzle = 9;
    int VolumeScale = 10;
    int SlowFlowByte = 10;
    bool SkipNozzleRelease = false;
    int OwnNozzle = 1;
    bool TraceStatus = false;
    int TotalsKind = 0;
    int LoggedStatus = -1;
    std::int64_t LoggedVolume = 0;
    int LoggedNozzle = -1;
    std::uint8_t NozzleNibble = 0xC;
    std::uint8_t ReleaseNibble = 0xC;
    std::uint8_t PriceNibble = 0xC;
    int PriceCount = 4;
    bool PriceRepeat = true;

private:
    std::string Main(std::uint8_t command, const std::string& data = {}) const;
    std::string Aux(std::uint8_t nibble, std::uint8_t command, const std::string& data = {}) const;
    void AskId();
};

class TTokheimPremierPumpController : public TPumpControllerLocal {
public:
    explicit TTokheimPremierPumpController(TTokheimPumpDriver* driver);
    ~TTokheimPremierPumpController() override;

    // Reads the keys and joins the line's connection and the address's
    // fuelling point; raises for a counter multiplier that is no positive
    // number.
    void Setup(const PumpControllerDesc& desc);

    std::int32_t GetLiftedNozzle() override;
    bool NeedsHighPriority() const override { return !NormalPriority; }
    void PollDevice() override;
    void DoSetPrice() override;
    void CounterRead() override;

    std::int64_t Units(Currency value) const;

    std::shared_ptr<TTokheimFuellingPoint> FuellingPoint;
    std::shared_ptr<TTokheimPumpConnection> Connection;
    bool DeliverySeen = false;
    bool DeliveryFinished = false;
    int VolumeScale = 10;
    bool ResumeAfterPreset = false;
    bool SendPricesBeforePreset = true;
    bool SelectNozzleFirst = false;
    bool SetPriceOnIdle = false;
    bool CheckPriceOnStart = false;
    bool DoseAsGiven = false;
    bool NormalPriority = false;
    double PriceMultiplier = 1;
    bool SendVolumeWithMoneyDose = false;
    bool MoneyFromVolume = false;
    std::int32_t StopTolerance = 10;
    std::int64_t CounterMultiplier = 1;
    std::int64_t CounterDivisor = 1;
    bool PriceSent = false;

private:
    void Cycle();
    void SendPreset();
    void UpdateVolume();
    // True when the overflow check took the fuelling.
    bool CheckOverflow();
    void Finish(int statusClass);
    void GoIdle();
    bool OwnLifted() const;
    // One line of what changed since the last one: "<" before a poll,
    // ">" after it.
    void LogChanges(char direction);

    TTokheimPumpDriver* driver_;
    std::uint8_t loggedState_ = 0;
    std::uint8_t loggedNozzleState_ = 0;
    std::int32_t loggedOverflow_ = 0;
};

}  // namespace pumps::tokheim
