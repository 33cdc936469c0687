// One AZT exchange on a line the caller holds: the request frame sent
// with the RS-485 direction switched by RTS (unless the port switches it
// itself) and the echo of a two-wire line checked, then one answer read
// and judged by the command's rules. Failed exchanges are counted per
// unit: the port is reopened once the count reaches the version's mark and
// the link is lost above the second, and whatever is left on the line is
// drained before the error goes on to the caller.
//
// Turn-around waits are busy waits of the line timing (line_timing.h):
// 1.5 ms after raising RTS, 2.388 ms after every byte (4800 baud, 7 bits,
// parity and two stop bits), 3 ms before dropping it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/channels/com_channel.h"
#include "devices/pumps/drivers/azt/azt_frame.h"

namespace pumps::azt {

constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kByteMicros = 2388;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int32_t kEchoTimeoutMs = 50;
// Noise the reader skips before it gives up on an answer: a line that
// never stops talking must not hold the poller.
constexpr int kMaxAnswerRead = 2 * kMaxAnswerBytes + 16;
// Bytes drained after a failure at most.
constexpr int kMaxDrained = 2 * kMaxAnswerBytes;

// Sends a frame: RTS, purge, the bytes (one by one with the per-byte wait
// without automatic direction), the echo check, RTS dropped also after a
// failure. unit numbers the version's error texts.
void AztSend(const TAztVersion& version, core::TComChannel& port, bool echo, int unit, const std::string& frame);

class TAztLink {
public:
    explicit TAztLink(const TAztVersion& v) : version(v), answerTimeoutMs(v.answerTimeoutMs), byteTimeoutMs(v.byteTimeoutMs) {}

    // Sends the command with its data to the unit and returns the answer
    // (nothing for the broadcast unit 0). Raises EDriverError after the
    // bookkeeping.
    std::string Exchange(core::TComChannel& port, bool echo, int unit, const TAztAsk& ask, const std::string& data = {});
    // A failure outside the exchange (taking the port) counted the same way.
    void CountFailure(core::TComChannel& port, const core::EDriverError& e);

    const TAztVersion& version;
    std::int32_t answerTimeoutMs;
    std::int32_t byteTimeoutMs;
    // 2.0's address byte n + 0x20 also above unit 15.
    bool plainAddress = false;
    // Hex dumps of the bytes in the log.
    bool logBytes = false;
    const char* logTag = "AZT";
    int errorCount = 0;
    // Called when the count passes the link-loss mark.
    std::function<void()> onLinkLost;

private:
    std::string ReadAnswer(core::TComChannel& port, int unit, const TAztAsk& ask);
    void Drain(core::TComChannel& port);
};

}  // namespace pumps::azt
