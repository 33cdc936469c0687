// Bytes of the КУП controllers of Livny dispensers: ASCII frames between
// 'H' and 'E'. Pure functions: no port, no clock.
//
// Request: 'H', address byte, command letter, decimal digits as ASCII,
// check, 'E'; the check is the sum of 'H' .. last digit plus 0x45, modulo
// 256. Example: address 1, current volume   48 01 44 D2 45.
//
// Query answer: 'A', 'H', address byte, the letter again, status byte, the
// data of the letter's length (C 4, D 6, Q 6, S 8, U 7, X 2, Y 2, others
// 0), check (from 'H'), 'E'. Write answer: the single byte 'A' (taken) or
// 'B' (the controller found a check error).
//
// Address byte of an answer: bit 7 set gives the address in the low four
// bits and the controller type in the high four (0xB3: address 3, АСН
// 176); bit 7 clear the address in the low five bits and type 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"

namespace pumps::livny {

constexpr std::uint8_t kFrameStart = 'H';
constexpr std::uint8_t kFrameEnd = 'E';
constexpr std::uint8_t kAccepted = 'A';
constexpr std::uint8_t kCheckRefused = 'B';

constexpr int kTypeTrk = 0;
constexpr int kTypeGnkLitres = 160;
constexpr int kTypeAsn = 176;
constexpr int kTypeGnkKilograms = 224;

std::uint8_t Checksum(std::string_view fromStart);
// value in `digits` decimal places, most significant first; a value too
// large for them loses its high digits, as the controller reads them.
std::string EncodeDigits(std::int64_t value, int digits);
// Received digits count by their low four bits.
std::int64_t DecodeDigits(std::string_view bytes);
std::string EncodeRequest(int address, char letter, std::string_view data);
// Data bytes of the answer to the letter.
int AnswerDataLength(char letter);

struct TAddressByte {
    int address = 0;
    int type = 0;
};
TAddressByte DecodeAddressByte(std::uint8_t byte);

// Money as a count of hundredths, to nearest with ties to even.
std::int64_t Hundredths(rtl::Currency money);
// value rounded to the money type's four decimals, ties to even.
rtl::Currency RoundMoney(double value);

// The two request bytes of a memory read and the byte of its answer.
std::string RamAddressData(int address);
std::uint8_t RamValue(std::uint8_t c0, std::uint8_t c1);

enum class TAnswerResult {
    Ok,
    // Not all of the frame has been seen yet.
    Incomplete,
    CheckErrorReply,
    UnknownReply,
    NoStart,
    ForeignAddress,
    WrongLetter,
    NoEnd,
    BadChecksum,
};

struct TLivnyAnswer {
    std::uint8_t addressByte = 0;
    std::uint8_t status = 0;
    std::string data;
};

// The answer bytes received so far to a query of `letter` at `address`:
// the first fault in the order the controller sends the bytes, Incomplete
// while none is seen and the frame is not whole, Ok with the fields for a
// whole good frame (bytes after its end are not looked at).
TAnswerResult CheckAnswer(std::string_view bytes, int address, char letter, TLivnyAnswer& out);

}  // namespace pumps::livny
