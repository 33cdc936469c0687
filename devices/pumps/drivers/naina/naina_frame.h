// Bytes of the Naina dispensers: two header bytes of nibbles, decimal
// digits one a nibble (units digit first), and the check byte 0x43 XOR
// every byte before it. Pure functions: no port, no clock.
//
// Request: byte 0 nozzle index (nozzle - 1) << 4 | frame length, byte 1
// address << 4 | command, the data, the check. Example: get state of
// nozzle 1 at address 5   03 51 11.
// Answer: byte 0 bit 7 transaction open, bit 6 local mode, bits 4..5 the
// nozzle index, bits 0..3 the length; byte 1 address << 4, bit 3 nozzle
// lifted, bits 0..2 the dispenser state; the data; the check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pumps::naina {

enum TNainaCommand : std::uint8_t {
    kGetState = 1,
    kSetPrice = 2,
    kStartAmount = 3,
    kStartVolume = 4,
    kReset = 5,
    kStart = 6,
    kPause = 7,
    kRemote = 9,
    kGetTransaction = 11,
    kCloseTransaction = 12,
    kGetTotals = 13,
    kGetVersion = 14,
};

constexpr int kMaxFrame = 11;
constexpr std::uint8_t kCheckSeed = 0x43;

// Bit field (width << 16) | offset, offset 0 the lowest bit of byte 0.
std::uint32_t GetBits(const std::uint8_t* buffer, std::uint32_t field);
void SetBits(std::uint8_t* buffer, std::uint32_t field, std::uint32_t value);
// Nibble i: byte i / 2, the low nibble for even i.
int GetNibble(const std::uint8_t* buffer, int index);
void SetNibble(std::uint8_t* buffer, int index, int value);
// n decimal digits from byte `from`, the units digit in its low nibble;
// a value too large loses its high digits. Nibbles above 9 read as they
// stand (a dispenser sending them sends noise).
void PutDigits(std::uint8_t* buffer, int from, int digits, std::int64_t value);
std::int64_t TakeDigits(const std::uint8_t* buffer, int from, int digits);

std::uint8_t CheckByte(const std::uint8_t* bytes, int count);
// A whole request: header, data digits (digits 0 for none) and check.
std::string EncodeRequest(int nozzleIndex, int address, int command, int digits = 0, std::int64_t value = 0);

struct TNainaStatus {
    bool transOpen = false;
    bool localMode = false;
    int nozzleIndex = 0;
    bool nozzleUp = false;
    int dispenserState = 0;
    int address = 0;
};

enum class TDecodeResult { Ok, NoAnswer, NoEnd, BadLength, LengthMismatch, BadCheck, TooShortForData };

// count bytes of an answer; its status on Ok. minLength: the frame length
// the fields of the expected answer need (3 for a bare answer).
TDecodeResult DecodeAnswer(const std::uint8_t* bytes, int count, int minLength, TNainaStatus& status);
// The frame length the fields of a command's answer need.
int AnswerLength(int command);

struct TStateData {
    std::int64_t price = 0;
    std::int64_t volumeCl = 0;
    std::int64_t amount = 0;
};
struct TTransData {
    std::int64_t price = 0;
    std::int64_t volume = 0;
    int number = 0;
    int code = 0;
};
struct TVersionData {
    int version = 0;
    int days = 0;
};
TStateData UnpackState(const std::uint8_t* frame);
TTransData UnpackTransaction(const std::uint8_t* frame);
std::int64_t UnpackTotals(const std::uint8_t* frame);
TVersionData UnpackVersion(const std::uint8_t* frame);

}  // namespace pumps::naina
