// Bytes of the GASCOMM (ASPO) dispensers: every message, both ways, is
// five bytes, a start byte, a code, two data bytes and CR; every message
// sent is answered by one message. Numbers are packed BCD. Pure functions:
// no port, no clock.
//
//   offset 0  start: 0x1D (GS, a new session) or 0x1E (RS); answers 0x1E
//          1  code
//          2  first data byte
//          3  second data byte
//          4  0x0D
//
// Examples (codes and data bytes):
//   unit price 45.50 for nozzle 1 (4550 hundredths)   20 45 50
//   money preset 123456 minor units                   7C 12 34, FC 34 56
//   volume preset of 25 l                             7B 00 00, E0 25 00
//   no limit                                          E9 99 99
//   totaliser 12345678 l for nozzle 1                 B1 12 34, B2 56 78
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pumps::aspo {

constexpr std::uint8_t kStartGS = 0x1D;
constexpr std::uint8_t kStartRS = 0x1E;
constexpr std::uint8_t kEnd = 0x0D;
constexpr int kMessageSize = 5;

constexpr std::uint8_t kCodeIdle = 0x00;
constexpr std::uint8_t kCodeLifted = 0x07;
constexpr std::uint8_t kCodeReset = 0x45;
constexpr std::uint8_t kCodeQuery = 0x51;
constexpr std::uint8_t kCodeAuthorise = 0x59;
constexpr std::uint8_t kCodeCounterRequest = 0x5B;
constexpr std::uint8_t kCodeVolumeFirst = 0x7B;
constexpr std::uint8_t kCodeMoneyFirst = 0x7C;
constexpr std::uint8_t kCodeSelected = 0xDD;
constexpr std::uint8_t kDecimalsSelector = 12;
constexpr std::uint8_t kEnabledSelector = 0x59;

constexpr int kNozzles = 5;
constexpr std::int64_t kMaxDoseMl = 999990;
// The largest money preset: its ten-thousands go into the low nibble of
// the second part's code.
constexpr std::int64_t kMaxMoneyUnits = 159999;
constexpr std::int64_t kMaxPriceHundredths = 99999;
constexpr std::int64_t kMaxCounterLitres = 99999999;

struct TAspoMessage {
    std::uint8_t code = 0;
    std::uint8_t b2 = 0;
    std::uint8_t b3 = 0;
    bool operator==(const TAspoMessage&) const = default;
};

using TAspoPair = std::array<TAspoMessage, 2>;

std::uint8_t Bcd(int value);
// False for a nibble above 9.
bool FromBcd(std::uint8_t b, int& value);

std::string Encode(std::uint8_t start, const TAspoMessage& message);

TAspoMessage IdleMessage();
TAspoMessage ResetMessage();
TAspoMessage AuthoriseMessage();
TAspoMessage DecimalsQuery();
TAspoMessage DecimalsSet(std::uint8_t code);
TAspoMessage EnabledNozzles(std::uint8_t mask);
// Nozzles 1..5; others raise.
TAspoMessage CounterRequest(int nozzle);
// 0 for a nozzle outside 1..5.
std::uint8_t NozzlePriceCode(int nozzle);
// Hundredths (the dispenser's price unit); a nozzle outside 1..5 or a
// price beyond five digits raises rather than being cut.
TAspoMessage PriceMessage(int nozzle, std::int64_t hundredths);
TAspoPair VolumePreset(std::int64_t ml);
TAspoMessage UnlimitedPreset();
TAspoPair MoneyPreset(std::int64_t units);
TAspoPair CounterSet(int nozzle, std::int64_t litres);

// The dispenser's code of a number of currency decimals, -1 for a number
// it does not know.
int DecimalsCode(int decimals);
// The factor from minor currency units to the dispenser's price unit.
std::int64_t PriceScale(int decimals);

// An answer: five bytes, RS first, CR last, BCD where the code carries
// numbers. False for anything else.
bool DecodeAnswer(const std::uint8_t* bytes, int count, TAspoMessage& out);
// The nozzle of a selection answer, 0 for a code it does not know.
int SelectedNozzle(const TAspoMessage& answer);
bool IsVolumeSecond(std::uint8_t code);
bool IsMoneySecond(std::uint8_t code);
// Nozzle of a totaliser answer part, 0 when the code is none.
int CounterFirstNozzle(std::uint8_t code);
int CounterSecondNozzle(std::uint8_t code);
// ml of a volume report, minor units of an amount report, ml of a
// totaliser; the parts are decoded answers.
std::int64_t ReportedVolume(const TAspoMessage& first, const TAspoMessage& second);
std::int64_t ReportedAmount(const TAspoMessage& first, const TAspoMessage& second);
std::int64_t ReportedCounter(const TAspoMessage& first, const TAspoMessage& second);
// ml of an amount at a unit price (minor units per litre), to 10 ml.
std::int64_t VolumeOfAmount(std::int64_t amount, std::int64_t unitPrice);

// "%d: >> RS 20 45 50 0D"
std::string MessageLog(int address, bool sent, const std::string& bytes);

}  // namespace pumps::aspo
