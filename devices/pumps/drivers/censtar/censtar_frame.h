// Bytes of the Censtar dispensers: STX, the device address as two ASCII
// digits, a text, and the XOR of the address digits and the text. No end
// byte: an answer ends with the line's silence. Pure functions: no port,
// no clock.
//
// Example: device 7, status request   02 30 37 53 54
// (check 0x30 ^ 0x37 ^ 0x53 = 0x54).
//
// Answer texts (positions from 0):
//   S  [1] state, [2] lifted nozzle
//   L  [1] nozzle, [3] state, [5..10] volume in tens of ml
//   T  [1] nozzle, [3] state, [12..17] volume in tens of ml
//   C  [1] nozzle, [3..11] totaliser in tens of ml
//   W, Z  [3..6] a four-digit number
//   D  the echo of a channel switch
// States: '1' idle, '2' idle with a nozzle up, '3'/'4' authorised with the
// nozzle down/up, '5'/'7' halted, '6' delivering, '8' ended with the
// nozzle up, '9' ended and hung up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pumps::censtar {

constexpr std::uint8_t kStx = 0x02;
constexpr std::int64_t kMaxDoseMl = 9999990;
constexpr int kSwitchAddress = 0;
constexpr int kCounters = 6;

std::uint8_t CheckByte(std::string_view bytes);
// A message to a device address 0..99 (others raise).
std::string EncodeMessage(int address, std::string_view text);
// The start text "V1;002000;4567": money in minor units, volume in tens
// of ml; an amount beyond six digits or a price beyond four raises rather
// than being cut.
std::string StartText(bool byMoney, int nozzle, std::int64_t amount, std::int64_t price);
std::string SwitchText(int address);

enum class TDecodeResult { Ok, NoAnswer, NoStx, Short, BadCheck, ForeignAddress };

// count bytes of an answer from the given address; text receives the text
// after the address digits without the check byte.
TDecodeResult DecodeMessage(const std::uint8_t* bytes, int count, int address, std::string& text);

struct TCenstarAnswer {
    char type = 0;
    char state = 0;
    int nozzle = 0;
    std::int64_t volumeMl = -1;
    std::int64_t totaliserMl = -1;
    int number = -1;
};

// False for an unknown type, a text too short for its fields, or a field
// that is not digits where digits stand.
bool ParseAnswer(std::string_view text, TCenstarAnswer& out);

}  // namespace pumps::censtar
