// Bytes of the СА-XXX dispensers: the sync A5 A5, a header of nozzle,
// address, command, result and data length, the data (big-endian), a
// 16-bit check and one byte more (00); every A5 after the sync travels as
// A5 5A. Pure functions: no port, no clock.
//
// Example: status request to address 3, nozzle 2
//   A5 A5 92 03 01 00 00 12 78 00   (check 0x1278)
// The check: from 0, per byte of the header and data xor the byte in,
// then one shift left, xor 0x1021 when bit 15 fell out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pumps::sa3x {

constexpr std::uint8_t kSync = 0xA5;
constexpr std::uint8_t kEscape = 0x5A;
constexpr int kMaxData = 59;
constexpr int kFrameSize = 68;

enum TSaCommand : std::uint8_t {
    kStatus = 1,
    kCurrentVolume = 2,
    kFinalVolume = 3,
    kTotaliser = 4,
    kSetPrice = 5,
    kStop = 7,
    kVolumeDose = 9,
    kStart = 10,
    kAcknowledge = 11,
    kMoneyDose = 12,
    kResume = 13,
    kConfirm = 14,
};

std::uint16_t CheckValue(const std::uint8_t* bytes, int count);
std::string BigEndian32(std::uint32_t value);
std::uint32_t ReadBigEndian32(std::string_view data);

// A whole frame as it goes on the line; head is the offset-2 byte.
std::string EncodeFrame(std::uint8_t head, int address, int command, int result, std::string_view data);
std::string EncodeRequest(int nozzle, int address, int command, std::string_view data = {});

struct TSaFrame {
    std::uint8_t head = 0;
    int address = 0;
    int command = 0;
    int result = 0;
    std::string data;
};

enum class TReceiveResult { Ok, NoAnswer, NoSync, NoEscape, TooLong, BadCheck };

// Reads a frame byte by byte from next (false: no byte came), skipping what
// comes before the first A5; the answer on Ok.
TReceiveResult ReceiveFrame(const std::function<bool(std::uint8_t&)>& next, TSaFrame& out);
TReceiveResult DecodeFrame(std::string_view line, TSaFrame& out);

// The answer belongs to the request (address, command, head with bit 7).
bool AnswerMatches(const TSaFrame& answer, std::uint8_t requestHead, int address, int command);

}  // namespace pumps::sa3x
