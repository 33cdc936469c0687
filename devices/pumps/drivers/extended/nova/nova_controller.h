// Nova (Славутич) dispensers, pump type 56: hexadecimal text frames
// (nova_frame.h) on an RS-485 or RS-232 line, 9600 8O1 by default. The
// nozzles of one pump share a connection (one per port and address) that
// carries their exchanges; one status answer holds the records of all
// nozzles.
//
// One poll of a nozzle's controller:
//   1. "A" once per connection, then "Q";
//   2. no record for the nozzle: the cycle ends, nothing changes;
//   3. the price goes out when the pump asks for it (flag 0x20) and the
//      price in force has not been sent;
//   4. by the record's flags:
//        dose held (0x02)   start ("G") when confirmed, else stop ("X")
//        fuelling (0x04)    running volume; starting -> output; "X"
//                           anywhere but in output
//        neither            idle after a reset; a customer start from a
//                           lifted nozzle; the dose ("T" then "D") once
//                           the nozzle is up; the end of an output by
//                           the 10 ml rule
//
// A failed exchange counts on the connection; the fifth in a row reopens
// the port and every failing cycle from the fifth on reports the link
// lost; the first good cycle restores it. A fuelling that ended while the
// link was lost takes its volume from the totaliser difference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/ex_pump_controller.h"
#include "devices/pumps/drivers/extended/nova/nova_frame.h"

namespace pumps::nova {

class TNovaPumpController;

class TNovaPumpConnection {
public:
    TNovaPumpConnection(core::TComChannel* port, int address) : Port(port), Address(address) {}

    // One command and its answer; raises EDriverError (code -1) on any
    // fault of the exchange and for an "E" answer.
    TNovaAnswer Exchange(std::uint8_t command, const std::vector<std::uint8_t>& data);
    // The nozzle byte of a request: the owner's nozzle, 1 without one.
    int OwnerNozzle() const;

    core::TComChannel* Port;
    int Address;
    int RefCount = 0;
    int LiftedNozzle = 0;
    bool NeedInfo = true;
    TNovaPumpController* Owner = nullptr;
    int ErrorCount = 0;
    // The last status record written to the log.
    int LastStatusNozzle = -1;
    TNozzleRecord LastStatus;
    // Waits of the exchange; tests shorten them.
    std::int32_t PauseMs = 100;
    std::int32_t AnswerTimeoutMs = 500;
    std::int32_t ByteTimeoutMs = 50;

private:
    [[noreturn]] void Fail(const std::string& text);
    std::string ReadFrame();
};

class TNovaPumpController : public extended::TExPumpControllerLocal {
public:
    using TExPumpControllerLocal::TExPumpControllerLocal;

    std::string GetLogTag() const override { return "NOV"; }
    std::string GetLogPrefix() const override;
    extended::ExDefaults GetDefaults() const override;
    void Setup() override;
    void Cleanup() override;
    void PollDevice() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override;

    TNovaPumpConnection* Connection() const { return connection_; }

    std::int64_t TotalAtStart = 0;
    bool DoseSent = false;
    bool CustomerStart = false;

private:
    void Cycle();
    void SendPrice(rtl::Currency price);
    std::int64_t ReadTotal();
    void Command(std::uint8_t command, const std::vector<std::uint8_t>& data, const char* logText);

    TNovaPumpConnection* connection_ = nullptr;
};

class TNovaPumpDriver : public extended::TExPumpDriver {
public:
    using TExPumpDriver::TExPumpDriver;
    ~TNovaPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void SetDefaultComParams(core::TComPort& port) override;
    std::unique_ptr<extended::TExPumpControllerLocal> NewControllerObject() override;
    std::int32_t GetDefaultMaxDose() const override { return 999000; }
};

extern const PumpDriverClass kNovaPumpDriverClass;

// The connection of a port and address while a controller holds it (tests).
TNovaPumpConnection* FindNovaConnection(core::TComChannel* port, int address);

}  // namespace pumps::nova
