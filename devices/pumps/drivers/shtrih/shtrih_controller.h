// Shtrih dispensers, pump type 47 ("Штрих - ТРК"), at 9600 8N1 by default
// (keys b and d, then the other line keys). One driver serves a port; each
// nozzle is a controller, and the controllers of one side share a
// connection that numbers the requests and reads the answers
// (shtrih_frame.h). Every poll reads the nozzle's status and acts on the
// dispenser status byte: the dose with the parameters and price at status
// 1 of a start, the start command at 2, output at 7 and 8, the end of the
// fuelling at 9 to 14, a stop where the station wanted no delivery; a
// finished transaction is reset on the dispenser (every nozzle of the side
// with fr=2, the default; with frbs only when the next fuelling starts).
//
// Connections are keyed by the port and the side, so two drivers on two
// ports never share one. The failures of a side count on its connection,
// and a good exchange ends the run: the eleventh failure in a row loses
// the link and starts the count again. There is no reopening.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/shtrih/shtrih_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::shtrih {

class TShtrihPumpConnection : public core::TNirtDriver {
public:
    TShtrihPumpConnection(core::TComChannel* port, int side, int address, int nozzle);

    std::string DriverName() const override { return "Штрих - ТРК"; }
    std::string GetName() const { return DriverName(); }

    // One request and its raw answer; silence raises "Нет ответа от ТРК".
    std::string Exchange(std::uint8_t command, std::string_view data = {});
    // The status of the current nozzle into the fields below; an answer
    // too short for its fields raises and is counted.
    void QueryStatus();
    // The totaliser of the current nozzle in ml.
    std::uint32_t ReadCounter();

    core::TComChannel* Port() const { return port_; }
    int Side() const { return side_; }

    int Address;
    // The nozzle of the exchange; each controller sets its own first.
    int Nozzle;
    // The nozzles of the side's controllers in their order of creation.
    std::vector<int> Nozzles;
    std::uint32_t RequestCounter = 1;
    std::uint8_t Status = 0;
    bool NozzleUp = false;
    std::int32_t Volume = 0;
    std::uint32_t Param = 0;
    int FailCount = 0;
    // No answer carries the dispenser's error code yet (see the error text
    // of status 13).
    std::uint8_t ErrorCode = 0;
    // Answers refused as too short for the fields read.
    int RejectedAnswers = 0;
    // The time-out of each answer byte; tests shorten the silence that
    // ends an answer.
    std::int32_t FirstByteTimeoutMs = 200;
    std::int32_t ByteTimeoutMs = 200;

private:
    core::TComChannel* port_;
    int side_;
};

class TShtihPumpDriver : public TPumpDriver {
public:
    TShtihPumpDriver(core::TComChannel* port, const std::string& params);
    ~TShtihPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
};

extern const PumpDriverClass kShtihPumpDriverClass;

// The connection of a port's side, null when no controller serves it.
TShtrihPumpConnection* FindShtrihConnection(const core::TComChannel* port, int side);

class TShtrihPumpController : public TPumpControllerLocal {
public:
    TShtrihPumpController(TShtihPumpDriver* driver);
    ~TShtrihPumpController() override;

    // Takes the side's connection (made on first use) and adds the nozzle.
    void Attach();

    void PollDevice() override;
    void DoDisable() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override { return 0; }
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
    Millilitres GetMinDose() override { return Millilitres(2000); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    TShtrihPumpConnection* Connection() const { return connection_; }
    bool ResetNeeded = true;
    int ResetMode = 2;
    bool ResetBeforeStart = false;

private:
    void Cycle();
    void Act(std::uint8_t st);
    void ResetNozzles();
    void UpdateVolume();
    void Send(std::uint8_t command, std::string_view data, const std::string& log);
    void LogChanges(const char* prefix);
    std::string Prefix() const;

    TShtrihPumpConnection* connection_ = nullptr;
    std::uint8_t loggedState_ = 0xFF;
    std::int32_t loggedVolume_ = -1;
    std::int32_t loggedOverflow_ = 0;
    std::uint8_t loggedCounterState_ = 0xFF;
    int loggedStatus_ = -1;
    std::uint8_t loggedNozzle_ = 0xFF;
};

}  // namespace pumps::shtrih
