// The Compac CNG dispenser line: short ASCII messages with a 6-bit
// checksum character on a 2400-baud 7E1 line.
//
//   request  "*T" addr mode auth command data sum CR LF
//   answer   "*F" addr flags status mode auth extra blocks sum CR LF
//
//   addr   the address 0..16 as a character of "!123456789:;<=>?@"
//   mode   "H" (host) or "A" (customer start); auth "1", "3", "6", "8", "9"
//   sum    (NOT (sum of the bytes from addr to the last data byte) AND
//          0x3F) + 0x30
//   flags  value - 59: bit 0 idle, bit 1 nozzle stowed, bit 2 display
//          zeroed, bits 3..4 hose code (0 -> 0, 1 -> 3, 2 -> 2, 3 -> 1)
//
// Data blocks are a key character and a value. Fixed-width numbers ("$",
// "C", "G" three digits, "D", "L" five) end with "%" or carry one more
// character, the most significant digit, after their digits: 1234 in three
// digits is "2341", 234 is "234%". "E" is hexadecimal up to "%" (digits
// 10..15 written ":" to "?"); "t" holds sub-blocks "F" and "P" of four
// hexadecimal characters with their halves swapped; any other key runs up
// to "%". Requests write numbers by the same rule.
//
// What a reader must know before changing this: nothing here trusts the
// line; a block that runs past the message or misses its "%" raises, and
// the caller makes the transaction fail.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {
class TComChannel;
}

namespace pumps::compac {

// A block or number that breaks the rules above.
class ECompacData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kMaxAddress = 16;

char AddressChar(int address);
char Checksum(std::string_view bytes);
// The whole request, CR LF included.
std::string Request(int address, char mode, char auth, char command, std::string_view data = {});
// value in width digits with "%", or width digits and the most
// significant one after them; raises ECompacData when it does not fit.
std::string EncodeNumber(std::int64_t value, int width);

struct TCompacAnswer {
    int Hose = 0;
    bool Idle = false;
    bool NozzleStowed = false;
    bool DisplayZeroed = false;
    char Status = 0;
    char Mode = 0;
    char Auth = 0;
    std::string Data;
    // Blocks by key ("tF" and "tP" for the measurements); the numbers
    // decoded, other values as written.
    std::map<std::string, std::string> Blocks;
    std::int64_t Number(const std::string& key, std::int64_t missing) const;
};

// Splits the data blocks; raises ECompacData for a broken block.
std::map<std::string, std::string> ParseBlocks(std::string_view data);

enum class AnswerFault { None, BadDirection, BadAddress, BadChecksum, Short, BadBlocks };
// Checks and decodes one message read from "*" to CR LF (both excluded
// or included).
AnswerFault DecodeAnswer(std::string_view message, int address, TCompacAnswer& answer);
const char* FaultText(AnswerFault fault);

// Reads one message: waits for "*" up to firstMs, then every character
// within charMs; CR LF ends it, an LF without CR or a second CR starts the
// wait for "*" again. The message without its CR LF; empty when nothing
// complete came. gotAny tells whether any character came at all.
std::string ReadMessage(core::TComChannel& port, std::int32_t firstMs, std::int32_t charMs, bool& gotAny);

// Price decimals from the "o" block (characters 9 and 10).
int PriceDecimalsFromFormat(const std::string& block);

}  // namespace pumps::compac
