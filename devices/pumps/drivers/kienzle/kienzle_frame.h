// Bytes of the Kienzle dispenser lines (TS-Kienzle, ER 3/2 M, Kienzle 112
// and FAS): every value travels as decimal digits, one nibble a byte, each
// nibble in a bi-phase code so that the receiver can reject a damaged
// byte. Pure functions: no port, no clock.
//
// Code of a nibble: for i = 0..3, bit 2i of the byte is bit (3 - i) of the
// nibble and bit 2i + 1 its inverse, so the most significant bit leaves
// the line first as the pair (bit, inverted bit):
//   0 AA  1 6A  2 9A  3 5A  4 A6  5 66  6 96  7 56
//   8 A9  9 69 10 99 11 59 12 A5 13 65 14 95 15 55
// The acknowledgements travel uncoded and are never codes: 0x06 from the
// TS-Kienzle dispenser (a filler between frames on the ER lines), 0x01 from
// the ER dispenser, 0x00 from the host.
//
// Example: the TS-Kienzle preset of 12340 ml at 45.67 is the nibbles
// 1 0 0 1 2 3 4 4 5 6 7, on the line 6A AA AA 6A 9A 5A A6 A6 66 96 56.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace pumps::kienzle {

constexpr std::uint8_t kDispenserAck = 0x06;  // TS-Kienzle acknowledgement; ER filler
constexpr std::uint8_t kErDispenserAck = 0x01;
constexpr std::uint8_t kHostAck = 0x00;

constexpr std::int32_t kMaxDoseMl = 999990;

// The code of a nibble; a value above 15 is returned unchanged.
std::uint8_t EncodeNibble(std::uint8_t nibble);
bool IsCode(std::uint8_t byte);
// The nibble of a code; a byte that is not a code is returned unchanged.
std::uint8_t DecodeByte(std::uint8_t byte);
// Every byte encoded / decoded.
std::string Encode(const std::string& nibbles);
std::string Decode(const std::string& bytes);
// Line bytes as text for the log: a code as the hex digits of its nibble,
// any other byte as "[xx]", each followed by a blank.
std::string HexDump(const std::string& bytes);

// ---- TS-Kienzle (type 26) ----

// The link error codes of the TS-Kienzle exchange.
enum LinkError : int {
    kLinkOk = 0,
    kLinkShort = 1,    // a frame came short or not at all
    kLinkNoAnswer = 2, // 15 failed receipts after sends
    kLinkDamaged = 3,  // a byte is not a valid code
    kLinkWrong = 4,    // wrong frame code or wrong acknowledgement byte
};
const char* LinkErrorText(int code);

// Host frames as nibbles (before coding).
std::string TsStart();
// Raises a driver error for a volume beyond 999990 ml or a price that
// needs more than four digits: the wire would silently drop the digits.
std::string TsPreset(std::int32_t volumeMl, rtl::Currency price, bool flag = false);
std::string TsTotaliserRequest(int nozzle);
std::string TsLastDoseRequest();
std::string TsStop();
std::string TsLight(bool on);
// Hundredths of the money unit, the rest truncated.
std::int64_t TsPriceDigits(rtl::Currency price);

// Dispenser frame lengths and codes.
constexpr int kTsStatusLength = 3;
constexpr int kTsFillingLength = 14;
constexpr int kTsTotaliserLength = 12;
constexpr int kTsFillingCode = 1;
constexpr int kTsTotaliserCode = 3;

// The check of a received data frame: 0, kLinkDamaged when a byte is not a
// code, kLinkWrong when expected (0..15; -1 not checked) differs from
// nibble 0. An empty frame is kLinkShort.
int CheckDataFrame(const std::string& bytes, int expected);

struct TTsStatus {
    int code = 0;
    int nozzle = 0;  // 1-based
    bool nozzleUnchecked = false;
};
// A decoded status frame (nibbles).
TTsStatus TsStatus(const std::string& nibbles);
// The dispenser's status codes are 0, 8 and 9; three bytes that begin
// otherwise are the head of another frame read out of step.
bool IsTsStatusCode(int code);
// Filling volume (ml) of decoded filling nibbles, 0 when nibble 0 is not 1
// or the frame is short.
std::int32_t FillingVolumeMl(const std::string& nibbles);
// The nozzle of a filling frame: nibble 11 modulo 15, plus one.
int TsFillingNozzle(const std::string& nibbles);
// Totaliser (ml) of decoded totaliser nibbles, 0 when nibble 0 is not 3 or
// the frame is short.
std::int64_t TotaliserMl(const std::string& nibbles);

// ---- ER 3/2 M and Kienzle 112 (types 32, 33, 54) ----

std::string ErAllow();
std::string ErBlock();
std::string ErLastDoseRequest();
std::string ErCurrentDoseRequest();
std::string ErTotaliserRequest(int nozzle);
// Price digits: price * multiplier * 100 rounded half to even; a price
// beyond four digits raises a driver error.
std::int64_t ErPriceDigits(rtl::Currency price, double multiplier);
// Volume preset: volume / 10, the five lowest digits.
std::string ErPreset(std::int32_t volumeMl, std::int64_t priceDigits);
// Money preset: the amount in tenths of the money unit.
std::string ErMoneyPreset(std::int64_t amountTenths, std::int64_t priceDigits);
std::int64_t ErMoneyTenths(rtl::Currency amount, double multiplier);

// Dispenser frames of the ER exchange engine: the length and the exchange
// a first byte opens (0 and -1 for none).
int ErFrameLength(std::uint8_t first);
int ErExchangeCode(std::uint8_t first);
// Kienzle 112 frames: 0x01 is a one-byte acknowledgement; nibbles 0, 8, 9,
// 11 give 3, 1 gives 14, 3 gives 12, 4 gives 7; others 0.
int K112FrameLength(std::uint8_t first);
// The totaliser frame's nozzle: low three bits of nibble 11, plus one.
int ErTotaliserNozzle(const std::string& nibbles);
// Current dose (ml) of a decoded current-dose frame (nibble 0 = 4).
std::int32_t CurrentDoseMl(const std::string& nibbles);

// What the Kienzle 112 receiver makes of the bytes it holds.
struct TRxScan {
    enum Kind { Nothing, Ack, Frame, NeedMore, Damaged };
    Kind kind = Nothing;
    // Frame: its bytes; Damaged: the bytes refused.
    std::string frame;
    // Ack: the bytes after the acknowledgement, kept for the next poll.
    std::string rest;
    // NeedMore: the frame's bytes so far and its whole length (0: the
    // first byte after the filler has not come).
    int length = 0;
};
// The last 0x01 is an acknowledgement; otherwise a frame starts after the
// last 0x06 and must be whole and coded. Bytes without a 0x06 in front
// are never a frame.
TRxScan Scan112(const std::string& bytes);

}  // namespace pumps::kienzle
