// Bytes of the Tokheim dispenser line: every byte travels as a pair, the
// byte and then its bitwise complement; numbers are packed BCD, least
// significant byte first (the nozzle prices of the price command most
// significant first). Pure functions: no port, no clock.
//
// Command:  (nibble << 4) | (address - 1), command byte, data
//           nibble 0xF for the dispenser's commands, 0xC (or the command
//           set's own) for the nozzle and price commands
// Example:  the status request of the older controller to address 1 is
//           F0 0F A2 5D on the line.
//
// The status answer of the newer controller is nine bytes: price (2),
// money (3), volume (3), status byte. A dispenser without a reading
// shows 8888 / 888888 / 888888, which counts as zero.
#pragma once

#include <cstdint>
#include <string>

namespace pumps::tokheim {

constexpr std::uint8_t kNibbleDispenser = 0xF;
constexpr std::uint8_t kNibbleNozzle = 0xC;

constexpr std::uint8_t kCmdIdent = 0xA0;
constexpr std::uint8_t kCmdStatus = 0xA1;   // newer: full status; older: volume (nibble F), nozzle (nibble C)
constexpr std::uint8_t kCmdStatusByte = 0xA2;  // older: status byte (nibble F); both: release (nibble C)
constexpr std::uint8_t kCmdStop = 0xA3;     // nibble F; nibble C: nozzle prices
constexpr std::uint8_t kCmdResume = 0xA4;
constexpr std::uint8_t kCmdPreset = 0xA5;
constexpr std::uint8_t kCmdSetPrice = 0xA6;
constexpr std::uint8_t kCmdTotals = 0xA9;
constexpr std::uint8_t kCmdSelectNozzle = 0xAE;

// What a price field holds for a nozzle without a controller.
constexpr std::int64_t kAbsentPrice = 9999;

// The frame bytes, each followed by its complement.
std::string Paired(const std::string& frame);
// The first byte of a frame: (nibble << 4) | (address & 0x0F).
std::uint8_t HeadByte(std::uint8_t nibble, int address0);
// A whole command: head, command and data, paired.
std::string Command(std::uint8_t nibble, int address0, std::uint8_t command, const std::string& data = {});

enum class PairFault { None, Odd, Complement };
// count line bytes as pairs into out; a count that is odd or a second
// byte that is not the complement of the first refuses the answer.
PairFault Unpair(const std::uint8_t* bytes, int count, std::string& out);

// value as count BCD bytes, least significant first; a value that needs
// more digits or is negative raises a driver error rather than being cut.
std::string Bcd(std::int64_t value, int count);
// The same, most significant byte first (nozzle prices).
std::string BcdHighFirst(std::int64_t value, int count);
// count BCD bytes, least significant first; false on a digit above 9.
bool FromBcd(const std::uint8_t* bytes, int count, std::int64_t& value);

struct TStatusAnswer {
    std::int64_t price = 0;
    std::int64_t money = 0;
    std::int64_t volume = 0;  // in the wire's volume units
    std::uint8_t status = 0;
};
constexpr int kStatusAnswerLength = 9;
// The newer controller's status answer (pairs removed); false for a short
// answer or a bad digit.
bool DecodeStatusAnswer(const std::uint8_t* bytes, int count, TStatusAnswer& out);

// The newer controller's class of a status byte: 1 restart, 2 idle,
// 3 and 4 delivery, 6 interrupted, 7 and 8 ended, 0 nothing to do
// (5, the run-down, only comes from the bookkeeping).
int StatusClass(std::uint8_t status);

// A volume field in millilitres, rounded down to 10 ml.
std::int64_t VolumeMl(std::int64_t field, int scale);

// The totals request of a kind (1 running, 2 shift, 3 SPD): its data after
// the command byte, the answer length and how many leading answer bytes
// are the count. False for any other kind.
bool TotalsRequest(int kind, int nozzle, std::string& data, int& answerLength, int& countBytes);
// The count of a totals answer (pairs removed); false when the answer is
// shorter than its kind's length or holds a bad digit, so a cut answer
// never becomes a counter.
bool DecodeTotals(int kind, const std::uint8_t* bytes, int count, std::int64_t& value);

// The totaliser scale of a `ctm` text: powers of ten so that the count
// times multiplier / divisor gives millilitres. A value at or below 0, not
// a number or beyond 10^-9..10^9 is refused with error set.
bool CounterScale(const std::string& text, std::int64_t& multiplier, std::int64_t& divisor, std::string& error);

// A decimal with "," or "." as separator; false when it is not a number.
bool ReadDecimal(const std::string& text, double& value);

}  // namespace pumps::tokheim
