// Bytes of the AZT counting units (pump types 17 "АЗТ 1.0" and 27
// "АЗТ 2.0"): 7-bit characters where every address, command and data
// character c travels as the pair c, (NOT c) AND 0x7F, so a unit can tell a
// broken byte from a wrong one.
//
// Request:  7F, group byte (02 for units 1..15), address pair (left out for
//           the broadcast unit 0), command pair, one pair a data
//           character, 03 03, check byte.
// Answer:   a single ACK (06), NAK (15) or CAN (18), or STX (02), the
//           pairs of the answer text, 03 03, check byte.
// Check:    XOR of the first byte of every pair, XOR 03, OR 40.
//
// Example: the status request "1" to unit 1 is 7F 02 21 5E 31 4E 03 03 53.
//
// The versions differ only in values (the rows below): how units above 15
// are addressed, which refusals come back as answers, the error codes and
// the counts that reopen the port and lose the link. Pure functions and a
// byte-fed reader: no port, no clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"

namespace pumps::azt {

struct TAztVersion {
    const char* name;
    // Units above 15: group ((n - 1) div 15) + 6 and address
    // ((n - 1) mod 15) + 0x21 instead of (n >> 4) + 6 and n + 0x20.
    bool groupsOfFifteen;
    // A permitted NAK or CAN comes back as its own character (else a
    // permitted CAN leaves the answer empty).
    bool refusalsAsAnswers;
    // Line error texts start with the unit's number and ": ".
    bool numberedTexts;
    std::int32_t echoMismatchCode;
    std::int32_t unexpectedAckCode;
    std::int32_t refusedNakCode;
    std::int32_t refusedCanCode;
    // A refused CAN does not count as a failed exchange.
    bool canNotCounted;
    std::int32_t answerTimeoutMs;
    std::int32_t byteTimeoutMs;
    // Failed exchanges in a row: the port is reopened at exactly this
    // many, the link is lost above the second.
    int reopenAt;
    int linkLostAbove;
};

extern const TAztVersion kAzt10;
extern const TAztVersion kAzt20;

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kLead = 0x7F;
// Bytes of an answer body before its ETX.
constexpr int kMaxAnswerBytes = 256;

// Error codes of the texts below.
constexpr std::int32_t kAztErrOther = -1;
constexpr std::int32_t kAztErrCheck = 1;
constexpr std::int32_t kAztErrLength = 3;

// The second byte of a pair.
inline std::uint8_t PairMate(std::uint8_t c)
{
    return static_cast<std::uint8_t>(~c & 0x7F);
}

// The check byte over the first bytes of the pairs.
std::uint8_t AztCheck(const std::string& characters);

// The highest unit number a version can address (vv: 2.0's plain address
// byte also above 15).
int AztMaxUnit(const TAztVersion& version, bool plainAddress);

// The request frame; unit 0 is the broadcast. A unit the line cannot
// address raises "Bad pump number".
std::string AztRequest(const TAztVersion& version, int unit, char command, const std::string& data, bool plainAddress = false);

// value zero-padded to width digits; a negative value or one wider than
// the field raises "Too many digits" (nothing may go to the unit cut).
std::string AztDigits(std::int64_t value, int width);

// Reads an answer byte by byte.
class TAztAnswerReader {
public:
    enum class Step { More, Done, Failed };
    enum class Kind { None, Ack, Nak, Can, Text };

    Step Feed(std::uint8_t byte);
    // Bytes were read before a time-out: the answer is short.
    bool Started() const { return state_ != State::Hunting; }

    Kind kind = Kind::None;
    // The answer text (first bytes of the pairs).
    std::string text;
    // Why the answer failed, and its code.
    std::string error;
    std::int32_t code = kAztErrOther;

private:
    enum class State { Hunting, Body, Etx, Check, Finished };
    Step Fail(std::string message, std::int32_t errorCode);

    State state_ = State::Hunting;
    std::string body_;
};

// What the exchange asked for.
struct TAztAsk {
    char command = '1';
    bool allowNak = false;
    bool allowCan = false;
    bool expectAck = false;
};

// The answer text of a finished read under the command's rules; a refusal
// the command does not permit raises EDriverError with the version's code
// (texts numbered with unit when the version numbers them).
std::string AztResolve(const TAztVersion& version, const TAztAnswerReader& reader, const TAztAsk& ask, int unit);

// ---- Extended fields (2.0) ----
// A run of fields, each a tag and a value; tag 256 is a number with four
// decimal places (value x 10 000), written "A" (or "B" when negative), its
// digits without trailing zeros and, when the zeros removed less four is
// not 0, "C" + that count or "D" + its absolute value: 500.00 is A5C2,
// 12.345 is A12345D3, zero A0. Any other tag is its character and decimal
// digits. In an answer a letter "E".."O" stands for 1 to 11 empty numbers.
constexpr std::uint16_t kAztNumberTag = 256;
constexpr std::int64_t kAztNumberScale = 10000;
// Empty fields a letter stands for at most ("O").
constexpr int kAztMaxEmptyRun = 11;

struct TAztField {
    std::uint16_t tag = kAztNumberTag;
    std::int64_t value = 0;
    bool operator==(const TAztField&) const = default;
};

// A number field of a value with four decimal places.
TAztField AztNumber(double value);
std::string AztFieldsText(const std::vector<TAztField>& fields);
// False for a text that is no run of fields: a number without digits, an
// exponent without digits, a value beyond 18 digits, a power of ten beyond
// 18 either way (zero included) or a control character. Every field is
// read in time bounded by its length.
bool AztParseFields(const std::string& text, std::vector<TAztField>& out);

// A line error text as the version words it.
std::string AztText(const TAztVersion& version, int unit, const std::string& text);

}  // namespace pumps::azt
