// SANKI dispensers, pump type 57: up to eight nozzles a pump, each on a
// side, texts in DLE STX ... DLE ETX frames with a CRC-16 (sanki_frame.h)
// at 9600 8N1. The pump answers a status poll with one nozzle's record at
// a time; the connection of a port and address keeps the last record of
// every nozzle and derives from them one state per side, which that
// side's controllers read.
//
// One poll: "S" and its record; then by the side's state:
//   "1"/"3" idle or nozzle up: idle after a reset, a customer start, the
//           dose once the own nozzle is up (psCantStart for another), the
//           end of an output by the 10 ml rule;
//   "5"     fuelling: running volume, overflow beyond 10 ml kept apart
//           (the volume stays at the dose); "H" once per volume where
//           the station wants no fuelling;
//   "6"     fuelling finished: "C" closes the record.
//
// Driver errors count on the connection; the fifth in a row reopens the
// port, from the tenth every failing cycle reports the link lost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/ex_pump_controller.h"
#include "devices/pumps/drivers/extended/sanki/sanki_frame.h"
#include "platform/rtl/format.h"

namespace pumps::sanki {

class TSankiPumpController;

class TSankiPumpConnection {
public:
    TSankiPumpConnection(core::TComChannel* port, int address) : Port(port), Address(address) {}

    // One request and its answer text; raises EDriverError with the line
    // codes (1 check, 3 bad data, 4 no answer).
    std::string Exchange(const std::string& text);
    // Exchange and parse the nozzle record of the answer.
    TSankiRecord Request(const std::string& text);
    TSideState Side(int side);
    // A line of the connection's own: tag SAN, the port (COM number x 16 +
    // channel, in hex) and the address before the text.
    void Log(int level, const std::string& text) const;
    void Log(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args) const;

    core::TComChannel* Port;
    int Address;
    int RefCount = 0;
    int ErrorCount = 0;
    std::array<TSankiRecord, kNozzles> Records{};
    std::array<int, kNozzles> Sides{};
    std::int32_t AnswerTimeoutMs = 100;
    std::int32_t StxTimeoutMs = 50;
    std::int32_t ByteTimeoutMs = 5;

private:
    [[noreturn]] void Fail(std::int32_t code, const std::string& text);
    std::mutex sidesLock_;
    std::vector<std::pair<int, TSideState>> sideRecords_;
};

class TSankiPumpController : public extended::TExPumpControllerLocal {
public:
    using TExPumpControllerLocal::TExPumpControllerLocal;

    std::string GetLogTag() const override { return "SAN"; }
    std::string GetLogPrefix() const override;
    extended::ExDefaults GetDefaults() const override;
    void ReadParams(const std::string& params) override;
    void Setup() override;
    void Cleanup() override;
    void PollDevice() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override;

    TSankiPumpConnection* Connection() const { return connection_; }

    bool StopSent = false;
    std::int32_t StopVolume = 0;
    bool CustomerStart = false;
    std::uint8_t PresetCode = 0x50;
    std::uint8_t PostpayCode = 0x50;
    std::uint8_t AmountCode = 0x50;

private:
    void Cycle();
    void SendDose();
    std::int64_t Units(rtl::Currency value) const;

    TSankiPumpConnection* connection_ = nullptr;
};

class TSankiPumpDriver : public extended::TExPumpDriver {
public:
    using TExPumpDriver::TExPumpDriver;

    const PumpDriverClass& Class() const override;
    void SetDefaultComParams(core::TComPort& port) override;
    std::unique_ptr<extended::TExPumpControllerLocal> NewControllerObject() override;
    std::int32_t GetDefaultMaxDose() const override { return 9999990; }
};

extern const PumpDriverClass kSankiPumpDriverClass;

TSankiPumpConnection* FindSankiConnection(core::TComChannel* port, int address);

}  // namespace pumps::sanki
