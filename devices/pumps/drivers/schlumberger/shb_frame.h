// Bytes of the Schlumberger dispensers: frames of nibbles, each data byte
// carrying a nibble n in its low half and its complement in the high half
// ((15 - n) * 16 + n: 0 -> F0, 5 -> A5, F -> 0F), between STX 02 and
// ETX 03, closed by the sum of the data bytes and the ETX modulo 256.
// Example: the status request 1 2 F 0 0 is 02 E1 D2 0F F0 F0 03 A5.
//
// Answers: the first two nibbles are the code; code 02 is a status
// (0 2 x x s p: [4] the dispenser status, [5] the nozzle), code 03 the
// volume at the end of a fuelling ([3..7] decimal digits, least
// significant first, in tens of ml). Pure functions: no port, no clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pumps::shb {

using Nibbles = std::vector<std::uint8_t>;

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kDc1 = 0x11;
constexpr std::int32_t kMaxDoseMl = 999990;
constexpr std::uint8_t kStatusUnknown = 255;

std::uint8_t CodeNibble(std::uint8_t nibble);
// False when the high half is not the low half's complement.
bool DecodeNibble(std::uint8_t byte, std::uint8_t& nibble);
std::uint8_t CheckSum(const std::string& codedData);
std::string EncodeFrame(const Nibbles& nibbles);

enum class TFrameResult { Ok, NoStx, NoEtx, Parity, BadCheck };
// A frame from its STX to its check byte.
TFrameResult DecodeFrame(const std::uint8_t* bytes, int count, Nibbles& out);

Nibbles StatusRequest();
Nibbles StopRequest();
// The dose and the prices of the four nozzles (minor units each; below 1
// goes as 1); money in minor units for a money dose, else volume in ml.
// A price beyond four digits or a dose beyond six is refused (false), not
// sent cut.
bool DoseRequest(int nozzle, const std::array<std::int64_t, 4>& pricesMinor, std::int64_t volumeMl,
                 std::int64_t moneyMinor, Nibbles& out);

struct TShbAnswer {
    int code = -1;
    std::uint8_t status = kStatusUnknown;
    int nozzle = -1;
    std::int32_t volumeMl = -1;
};
// The answer of four nibbles or more; false when a status or volume
// answer is too short for its fields or a volume digit is not decimal.
bool ParseAnswer(const Nibbles& nibbles, TShbAnswer& out);

// "1 2 F 0 0" for logs.
std::string NibblesText(const Nibbles& nibbles);

}  // namespace pumps::shb
