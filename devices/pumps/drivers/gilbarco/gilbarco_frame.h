// The bytes of the Gilbarco two-wire line: the command byte, the data block
// with its check word, and the layouts of every block the station sends and
// every answer it reads. Pure functions and a decoder of the totals answer;
// no port, no clock. The controller (gilbarco_controller.h) does the
// talking and the pacing.
//
// Command byte: high nibble the command, low nibble the pump address.
//
// Data block, words on the line:
//   | 0xFF | words ... | 0xFB | check | 0xF0 |
// A digit d travels as 0xE0 | d, a control word c as 0xF0 | c; numbers go
// least significant digit first. The check word is the two's complement of
// the 8-bit sum of every byte from 0xFF through 0xFB, its low nibble ORed
// with 0xE0. Example: the words EC F5 go as FF EC F5 FB E5 F0.
//
// Answers:
//   status          1 byte: status nibble, address nibble
//   data next       1 byte: 0xD0 | address
//   running amount  6 bytes, digits in the low nibbles
//   transaction    33 bytes: [9] nozzle code, [17..22] volume (ml),
//                  [31] check word over [0..30]
//   totals         0xFF, one 30-byte block per grade ([1] grade code,
//                  [3..10] total in 0.01 l), 0xFB, check word, one byte
//   lifted nozzle  19 bytes: [14] low nibble the lifted nozzle
//
// A digit nibble above 9 is never a digit: such answers are refused as bad
// data rather than read as a wrong number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pumps::gilbarco {

// Commands (high nibble of the command byte).
constexpr std::uint8_t kCmdStatus = 0x00;
constexpr std::uint8_t kCmdAuthorise = 0x10;
constexpr std::uint8_t kCmdDataNext = 0x20;
constexpr std::uint8_t kCmdStop = 0x30;
constexpr std::uint8_t kCmdTransaction = 0x40;
constexpr std::uint8_t kCmdTotals = 0x50;
constexpr std::uint8_t kCmdRunningAmount = 0x60;
// The answer that lets a data block follow.
constexpr std::uint8_t kAnswerReady = 0xD0;

// Status nibbles.
constexpr int kStatusNotReady = 0x0;
constexpr int kStatusOff = 0x6;
constexpr int kStatusCall = 0x7;
constexpr int kStatusAuthorised = 0x8;
constexpr int kStatusBusy = 0x9;
constexpr int kStatusEndA = 0xA;
constexpr int kStatusEndB = 0xB;
constexpr int kStatusStopped = 0xC;
constexpr int kStatusWaitE = 0xE;
constexpr int kStatusWaitF = 0xF;

// Words.
constexpr std::uint8_t kWordStart = 0xFF;
constexpr std::uint8_t kWordVolumePreset = 0xF1;
constexpr std::uint8_t kWordMoneyPreset = 0xF2;
constexpr std::uint8_t kWordLevel1 = 0xF4;
constexpr std::uint8_t kWordLevel2 = 0xF5;
constexpr std::uint8_t kWordGrade = 0xF6;
constexpr std::uint8_t kWordUnitPrice = 0xF7;
constexpr std::uint8_t kWordAmount = 0xF8;
constexpr std::uint8_t kWordCheck = 0xFB;
constexpr std::uint8_t kWordEnd = 0xF0;

constexpr int kRunningAmountLength = 6;
constexpr int kTransactionLength = 33;
constexpr int kTotalsBlockLength = 30;
constexpr int kLiftedAnswerLength = 19;
// Grade codes are one nibble.
constexpr int kMaxGrades = 16;
// The widest unit price a price block carries (four digits).
constexpr std::int64_t kMaxUnitPrice = 9999;

using Words = std::vector<std::uint8_t>;

inline std::uint8_t CommandByte(std::uint8_t command, int address)
{
    return static_cast<std::uint8_t>(command | (address & 0x0F));
}
inline std::uint8_t DigitWord(int digit)
{
    return static_cast<std::uint8_t>(0xE0 | (digit & 0x0F));
}
inline std::uint8_t ControlWord(int value)
{
    return static_cast<std::uint8_t>(0xF0 | (value & 0x0F));
}

// The check word of the bytes (0xE0 | low nibble of the negated sum).
std::uint8_t CheckWord(const std::uint8_t* bytes, std::size_t count);
// 0xFF, the words, 0xFB, the check word, 0xF0.
std::string FrameBlock(const Words& words);
// count digit words of value, least significant first (value >= 0; digits
// above count are dropped: callers check the width first).
void AppendDigits(Words& words, std::int64_t value, int count);
// Whether value fits count decimal digits.
bool FitsDigits(std::int64_t value, int count);

// E5, F4 (level 1) or F5 (level 2), F6, grade code, F7, four price digits.
Words PriceBlock(int priceLevel, int grade, std::int64_t unitPrice);
// EC and the level word (4 or 5).
Words PriceLevelBlock(int level);
// E9 FE E0 E1 E0.
Words LiftedNozzleQuery();
bool IsLiftedNozzleQuery(const Words& words);

struct PresetRequest {
    int version = 1;
    bool byMoney = false;
    // Money in minor units (after the divider) or volume in units of 10 ml.
    std::int64_t amount = 0;
    bool sixDigits = false;
    // The nozzle the preset is for (lifted or own) and the controller's own.
    int nozzle = 1;
    int ownNozzle = 1;
    // Version 1 volume: no grade words ("nn").
    bool noGrade = false;
    // Version 2: price level (0 none, 4, 5), grade part, "alt" grade mask.
    int level = 0;
    bool grade = false;
    bool alt = false;
};
// The preset block's words (the amount is cut to its digit count: callers
// cap it first).
Words PresetBlock(const PresetRequest& request);

// v - (v mod 10), up by ten when the last digit is 5 or more.
std::int64_t RoundToTens(std::int64_t v);
// The digits in the low nibbles, first byte least significant; nullopt when
// a nibble is no decimal digit.
std::optional<std::int64_t> DigitsValue(const std::uint8_t* bytes, int count);

struct TransactionData {
    int nozzle = 0;            // 1..16
    std::int64_t volume = 0;   // ml, rounded to tens
};
enum class AnswerError { None, Check, BadData };
// The 33-byte transaction answer.
AnswerError DecodeTransaction(const std::uint8_t* bytes, std::size_t count, TransactionData& out);
// The lifted nozzle (0 none) of the 19-byte query answer.
int LiftedNozzleOf(const std::uint8_t* bytes, std::size_t count);

// The totals answer fed byte by byte as it is read.
class TotalsDecoder {
public:
    enum class Step { More, Done, BadStart, BadCheck, BadData };
    struct Grade {
        int code;            // 0..15 (nozzle - 1)
        std::int64_t volume; // ml
    };
    Step Feed(std::uint8_t byte);
    const std::vector<Grade>& Grades() const { return grades_; }
    std::size_t Received() const { return received_; }

private:
    enum class Part { First, BlockOrEnd, Block, Check, Last, Finished };
    Part part_ = Part::First;
    std::vector<std::uint8_t> block_;
    std::vector<Grade> grades_;
    unsigned sum_ = 0;
    bool checkOk_ = false;
    std::size_t received_ = 0;
};

}  // namespace pumps::gilbarco
