// The register map of a bulk loading rack's central control unit (pump
// type 49) on Modbus RTU: where a post's registers are, and how the values
// in them read. Pure: no line, no clock; the Modbus exchange is the serial
// layer's master.
//
// A post's block number b is its controller's nozzle (1, 2, ...); a
// register number r of 256 or more is b * 256 + (r AND 0xFF), smaller
// numbers are used unchanged. Block 1:
//
//   register  count  function  content
//   269       3      3         output word, input word (both low byte
//                              first: the register with its bytes
//                              swapped), status code
//   271       1      6         command
//   272       6      3         totaliser, 12 digits, litres
//   278       4      3         loaded volume of the current job, 8 digits
//   302       4      16        dose, 8 digits, litres
//   504       2      3         error codes e1, e2
//
// Digit registers carry two decimal digits as ASCII, tens in the high
// byte, the most significant pair first: 0x3132 is "12". A register with
// any other byte is refused rather than read as a number (the unit's own
// reading would turn noise into litres).
// Example: post 2 reads its status from 525 (2 * 256 + 13); a dose of
// 12 litres is 0x3030 0x3030 0x3030 0x3132.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pumps::cbu {

constexpr std::uint16_t kStatusRegister = 269;
constexpr std::uint16_t kStatusCount = 3;
constexpr std::uint16_t kCommandRegister = 271;
constexpr std::uint16_t kTotaliserRegister = 272;
constexpr std::uint16_t kTotaliserCount = 6;
constexpr std::uint16_t kVolumeRegister = 278;
constexpr std::uint16_t kVolumeCount = 4;
constexpr std::uint16_t kDoseRegister = 302;
constexpr std::uint16_t kDoseCount = 4;
constexpr std::uint16_t kErrorsRegister = 504;
constexpr std::uint16_t kErrorsCount = 2;
// Posts 1..255: a block number must leave the register within 16 bits.
constexpr int kMaxBlock = 255;
// The largest dose the four dose registers carry.
constexpr std::int64_t kMaxDoseLitres = 999999;

// Status codes of the status block.
enum : std::uint16_t {
    kStatusReady = 0,
    kStatusArmed = 16,
    kStatusLoading = 32,
    kStatusPaused = 48,
    kStatusWaitingContinue = 64,
    kStatusFinished = 80,
    kStatusFault = 96,
};

// Commands written to the command register.
enum : std::uint16_t {
    kCommandReset = 0,
    kCommandArm = 16,
    kCommandPermit = 32,
    kCommandStop = 48,
    kCommandContinue = 64,
};

// Input bits.
enum : std::uint16_t {
    kInOverfill = 0x0001,
    kInGrounding = 0x0010,
    kInRiserWorking = 0x0020,
    kInRiserParked = 0x0040,
    kInGangwayParked = 0x0080,
};

// The register of a post; raises EDriverError for a block outside 1..255.
std::uint16_t BlockRegister(int block, std::uint16_t reg);

struct TCbuStatusBlock {
    std::uint16_t Outputs = 0;
    std::uint16_t Inputs = 0;
    std::uint16_t Status = 0;
};
// From the three registers as read.
TCbuStatusBlock DecodeStatusBlock(const std::uint16_t* registers);

// value = value * 100 + the register's two digits, over the registers in
// order; false (value untouched) when a byte is no ASCII digit.
bool DecodeDigits(const std::uint16_t* registers, std::size_t count, std::int64_t& value);
// count registers from the last one backwards, two digits each; raises
// EDriverError for a negative value or one that needs more digits.
std::vector<std::uint16_t> EncodeDigits(std::int64_t value, std::size_t count);

// The unit's name of an input bit (0..15), as its table names it.
std::string_view InputName(int bit);

}  // namespace pumps::cbu
