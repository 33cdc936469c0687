// The link to one side of a shelf dispenser module: one exchange at a time
// with exact line timing, echo checking, error counting and notification of
// the sides that share it. One connection serves one port, module and side;
// the five nozzle positions of the side are addressed through it, each with
// its own sequence number.
//
// One exchange (Transact):
//   request -> address, sequence number, CRC -> [port access]
//     send:    RTS up, 1.5 ms, PauseBeforeSend, write, echo check,
//              RTS down, 3 ms            (RTS only when the port does not
//                                         switch RS-485 direction itself)
//     receive: first byte within AnswerTimeout, the rest within
//              ByteTimeout each, CRC
//   -> [release] -> answer handlers -> answer code
// Every failure is a driver error with the connection's name and code 1
// (CRC), 2 (echo), 3 (bad data) or 4 (no answer, short header, short
// frame). Consecutive failures are counted: the port is reopened at the
// fifth, the link is declared lost from the eleventh on, any success resets
// the count.
//
// Timing goes through the lines' LineTiming, which tests replace with a clock they
// read and advance, so the RTS sequence can be checked to the microsecond
// without sleeping.
//
// All exchanges of a line run on its poller thread; the registry of
// connections has its own lock, taken only to find, create and release.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/drivers/shelf/shelf_frame.h"

namespace core {
class TComChannel;
}

namespace pumps {
class TPumpDriver;
}

namespace pumps::shelf {

// The line clock and waits are the shared ones of every dispenser line.
using pumps::CurrentLineTiming;
using pumps::LineTiming;
using pumps::SetLineTiming;

// Driver error codes of the line.
constexpr std::int32_t kErrCrc = 1;
constexpr std::int32_t kErrEcho = 2;
constexpr std::int32_t kErrBadData = 3;
constexpr std::int32_t kErrNoAnswer = 4;

class TShelfPumpConnection : public core::TNirtDriver {
public:
    using AnswerHandler = std::function<void(const TShelfFrame& request, const TShelfFrame& answer)>;
    using LinkLostHandler = std::function<void()>;

    TShelfPumpConnection(core::TComChannel* port, int module, int side);
    ~TShelfPumpConnection() override;

    // "Драйвер ТРК "Шельф"".
    std::string DriverName() const override;
    std::string GetName() const { return DriverName(); }
    // Keys pt, rt, bt and rc of the driver's parameter text.
    void ReadParams(const TPumpDriver& driver);

    // One exchange; returns the answer code.
    std::uint8_t Transact(TShelfFrame& request, TShelfFrame& answer);

    // One operation per command, at the given position (1..5), through
    // the connection's own request and answer frames.
    std::uint8_t StatusRequest(int position);
    std::uint8_t TotaliserRequest(int position);
    std::uint8_t KeyboardLock(int position);
    std::uint8_t KeyboardUnlock(int position);
    // price in whole currency units, volume10 in 10 ml units; values the
    // fields cannot carry raise driver error 3 rather than being cut.
    std::uint8_t PresetVolume(int position, std::int64_t price, std::int64_t volume10);
    std::uint8_t PresetMoney(int position, std::int64_t price, std::int64_t amount);
    std::uint8_t Pause(int position);
    std::uint8_t Stop(int position);
    std::uint8_t Run(int position);

    // Handlers are keyed by their owner: a second registration for the same
    // owner is ignored; removal is by owner.
    void AddAnswerHandler(const void* owner, AnswerHandler handler);
    void RemoveAnswerHandler(const void* owner);
    void AddLinkLostHandler(const void* owner, LinkLostHandler handler);
    void RemoveLinkLostHandler(const void* owner);

    // The log line "<module><side><position>: text" under "SHF", written
    // when the log level is at least level.
    void Log(int level, const std::string& text) const;

    core::TComChannel* Port() const { return port_; }

    std::vector<const void*> Sides;
    int Module;
    int Side;
    int Position = 1;
    TShelfFrame Request;
    TShelfFrame Answer;
    std::uint8_t SequenceNumbers[5] = {};
    std::int32_t PauseBeforeSend = 20;
    std::int64_t LastExchangeTime = 0;
    std::int32_t AnswerTimeout = 30;
    std::int32_t ByteTimeout = 10;
    bool EchoError = false;
    std::int32_t ErrorCount = 0;
    bool LinkLost = false;
    std::int32_t RetryCount = 20;

private:
    std::uint8_t Command(int position, std::uint8_t command);
    std::uint8_t Preset(int position, std::uint8_t command, std::int64_t price, std::int64_t quantity);
    void Send(const TShelfFrame& request);
    void ReadEcho(const TShelfFrame& request);
    void Receive(TShelfFrame& answer);
    void CountFailure();

    core::TComChannel* port_;
    std::vector<std::pair<const void*, AnswerHandler>> answerHandlers_;
    std::vector<std::pair<const void*, LinkLostHandler>> linkLostHandlers_;
};

// The connection of the port, module and side of the address (created when
// missing), with side added to its users.
TShelfPumpConnection* GetShelfConnection(const void* side, core::TComChannel* port, int address);
// Removes side from its connection; a connection without users is freed.
void ReleaseShelfConnection(const void* side);
// Connections alive (diagnostics and tests).
int ShelfConnectionCount();

}  // namespace pumps::shelf
