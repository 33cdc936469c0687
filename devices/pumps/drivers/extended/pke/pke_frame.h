// Bytes of the PK-Electronics pump concentrator: a command, the pump and
// nozzle byte, data and an XOR check; big-endian numbers. Pure functions:
// no port, no clock.
//
//   byte  meaning
//   0     command (0xAE status, 0x83 price, 0x80 start, 0x81 stop)
//   1     (pump address - 1) x 16 + (nozzle - 1)
//   2..   data
//   last  XOR of every byte before it
// Example: price 45.50 for pump 1 nozzle 2   83 01 11 C6 55
// (0x83 ^ 0x01 ^ 0x11 ^ 0xC6 = 0x55).
//
// An answer repeats bytes 0 and 1, then data and the check. A status
// answer holds 11 bytes for each of the nozzles 1..4 of the channel; a
// nozzle whose bytes are missing is not present:
//   byte 0  bit 7 Link, 6 Pult, 5 Pump, 4 Cal, 3 Block, 2 Start,
//           1 Pist (nozzle lifted), 0 Ready
//   byte 1  bit 0 Lock, bit 1 Sum
//   2..4    Vol, ml
// Other answers carry one result code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pumps::pke {

constexpr std::uint8_t kCmdStatus = 0xAE;
constexpr std::uint8_t kCmdPrice = 0x83;
constexpr std::uint8_t kCmdStart = 0x80;
constexpr std::uint8_t kCmdStop = 0x81;
constexpr int kNozzles = 4;
constexpr int kStatusBytes = 11;

std::uint8_t XorOf(std::string_view bytes);
// Addresses 1..16 and nozzles 1..16 (others raise EDriverError).
std::string EncodeRequest(std::uint8_t command, int address, int nozzle, const std::vector<std::uint8_t>& data);

enum class TAnswerResult { Ok, NoAnswer, Short, BadCheck, BadCommand, BadPump };
// data receives the bytes between byte 1 and the check.
TAnswerResult DecodeAnswer(std::string_view answer, std::string_view request, std::vector<std::uint8_t>& data);

struct TNozzleStatus {
    bool Present = false;
    bool Link = false, Pult = false, Pump = false, Cal = false, Block = false, Start = false, Pist = false, Ready = false;
    bool Lock = false, Sum = false;
    std::int32_t Vol = 0;
    bool operator==(const TNozzleStatus&) const = default;
};
std::array<TNozzleStatus, kNozzles> ParseStatus(const std::vector<std::uint8_t>& data);
// The changed fields with their new values: "Present=1, Vol=1250".
std::string Changes(const TNozzleStatus& before, const TNozzleStatus& after);

std::vector<std::uint8_t> PriceData(std::int64_t units);
// Volume and amount as 24 bits each; beyond them raises EDriverError.
std::vector<std::uint8_t> StartData(std::int64_t volumeMl, std::int64_t amount);
// The text of a result code of a price or stop (start false) or a start.
std::string ResultText(int code, bool start);

}  // namespace pumps::pke
