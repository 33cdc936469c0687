// Frames of the Nova (Славутич) dispensers: hexadecimal text between the
// start character 0x40 "@" and the end character "#". Pure functions: no
// port, no clock.
//
// Request (characters):
//   offset  size  meaning
//   0       1     "@"
//   1       1     pump address + 0x30
//   2       1     "0"
//   3       2     command byte, hex
//   5       2     data length n, hex
//   7       2n    data bytes, hex
//   7+2n    2     one more byte, not counted by n: always 00 here
//   9+2n    2     XOR of every character before it, hex
//   11+2n   1     "#"
// Example: status of pump 1   "@1051000045#"  (0x45 is the XOR of
// "@10510000").
//
// Answer: "@", one character not compared, the address character, then in
// hex the command, a length byte (not compared), the data and the XOR of
// every character before it, then "#". Numbers are big-endian.
//
// Commands: A identification, Q status of all nozzles, T totaliser,
// P price, D volume dose, G start, X stop; E in an answer is a refusal
// with one error-code character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"

namespace pumps::nova {

constexpr char kStart = '@';
constexpr char kEnd = '#';
constexpr std::uint8_t kCmdIdent = 'A';
constexpr std::uint8_t kCmdStatus = 'Q';
constexpr std::uint8_t kCmdTotal = 'T';
constexpr std::uint8_t kCmdPrice = 'P';
constexpr std::uint8_t kCmdDose = 'D';
constexpr std::uint8_t kCmdStart = 'G';
constexpr std::uint8_t kCmdStop = 'X';
constexpr std::uint8_t kCmdError = 'E';
// The longest frame in characters.
constexpr int kMaxFrame = 256;

// Status flags of a nozzle record.
constexpr std::uint8_t kFlagLifted = 0x01;
constexpr std::uint8_t kFlagDoseHeld = 0x02;
constexpr std::uint8_t kFlagFueling = 0x04;
constexpr std::uint8_t kFlagNeedPrice = 0x20;

// The request frame; addresses 0..79 keep the address character printable
// below 0x80 (others raise EDriverError).
std::string EncodeRequest(int address, std::uint8_t command, const std::vector<std::uint8_t>& data);
// The XOR of the characters.
std::uint8_t CheckOf(std::string_view chars);

enum class TAnswerResult { Ok, NoStart, Short, BadHex, BadCheck, ForeignAddress };

struct TNovaAnswer {
    std::uint8_t command = 0;
    std::uint8_t length = 0;
    std::vector<std::uint8_t> data;
    // The received address character, for the error text.
    std::uint8_t addressChar = 0;
};

// A whole answer frame ("@" ... "#").
TAnswerResult DecodeAnswer(std::string_view frame, int address, TNovaAnswer& out);

struct TNozzleRecord {
    std::uint8_t flags = 0;
    std::int32_t volumeMl = 0;  // with kFlagFueling
};
// Records of a status answer, nozzle 1 first; false when a record is cut
// short.
bool ParseStatus(const std::vector<std::uint8_t>& data, std::vector<TNozzleRecord>& out);
// The totaliser of a T answer in ml; false when the data are too short.
bool ParseTotaliser(const std::vector<std::uint8_t>& data, std::int64_t& ml);
// The text of an E answer's code character.
std::string ErrorText(std::uint8_t code);

// The price as the pump takes it: price x multiplier to 1/10000, then
// whole currency units, halves away from zero. A price beyond the 16 bits
// of the field raises EDriverError rather than going out cut.
std::uint16_t PriceUnits(rtl::Currency price, double multiplier);
// The data of P, D and the one-nozzle commands.
std::vector<std::uint8_t> PriceData(int nozzle, std::uint16_t units);
// The volume in units of 10 ml, truncated.
std::vector<std::uint8_t> DoseData(int nozzle, std::int64_t volumeMl);

}  // namespace pumps::nova
