// Bytes of the Bennet dispensers (pump type 23): one side of up to four
// hoses on an 8E1 line at 4800 baud.
//
// Frame:  AA, command (bits 0-5) with the side address - 1 (bits 6-7),
//         data length n (at most 144 in an answer), n data bytes, check:
//         the two's complement of the 8-bit sum of the bytes from the
//         command to the last data byte.
// Numbers are packed BCD, least significant byte first: a price of 1.23
// is 23 01.
//
// The status answer (command 1) holds the sale volume in bytes 6-11 (BCD,
// ml x 10 000) and the status word in bytes 12-15 (little-endian).
// Pure functions: no port, no clock.
#pragma once

#include <cstdint>
#include <string>

namespace pumps::bennet {

constexpr std::uint8_t kSync = 0xAA;
constexpr int kMaxAnswerData = 144;

constexpr std::int32_t kBntErrCheck = 1;
constexpr std::int32_t kBntErrBadData = 3;

// Commands.
constexpr int kCmdTotal = 0;
constexpr int kCmdStatus = 1;
constexpr int kCmdArmAll = 2;
constexpr int kCmdDisarm = 3;
constexpr int kCmdPreset = 5;
constexpr int kCmdBeforePreset = 9;
constexpr int kCmdClearPrepay = 10;
constexpr int kCmdErrorCode = 14;
constexpr int kCmdReadPreset = 25;
constexpr int kCmdPrice = 26;
constexpr int kCmdInit37 = 37;
constexpr int kCmdInit38 = 38;
constexpr int kCmdReadArmed = 47;
constexpr int kCmdArmHose = 48;

// Status word bits.
constexpr std::uint32_t kHose1 = 0x1;
constexpr std::uint32_t kHose2 = 0x2;
constexpr std::uint32_t kHose3 = 0x4;
constexpr std::uint32_t kArm = 0x8;
constexpr std::uint32_t kFlow = 0x10;
constexpr std::uint32_t kHose4 = 0x80;
constexpr std::uint32_t kGradeA = 0x100;
constexpr std::uint32_t kGradeB = 0x200;
constexpr std::uint32_t kGradeC = 0x400;
constexpr std::uint32_t kPrepay = 0x2000;
constexpr std::uint32_t kGradeD = 0x8000;
constexpr std::uint32_t kError = 0x20000;
// Clear: the safety stop is on.
constexpr std::uint32_t kNoSafetyStop = 0x800000;

// The check byte of the bytes from the command to the last data byte.
std::uint8_t BntCheck(const std::string& commandToData);
// A request frame; the address 1..4 and data up to 255 bytes, else raises
// "Bad pump number" or "Too many digits".
std::string BntRequest(int address, int command, const std::string& data = {});
// value as bytes of packed BCD, least significant first; negative or
// wider raises "Too many digits".
std::string BntBcd(std::int64_t value, int bytes);
// false for a nibble above 9 or too few bytes.
bool BntFromBcd(const std::string& data, size_t from, int bytes, std::int64_t& out);

// An answer's header: false with the error text for a foreign sync or a
// length above 144.
bool BntHeader(std::uint8_t sync, std::uint8_t length, std::string& error);
struct TBntAnswer {
    int command = 0;
    int address = 0;
    std::string data;
};
// A whole answer frame checked against the request's command: false with
// the error text and code.
bool BntDecode(const std::string& frame, int command, TBntAnswer& out, std::string& error, std::int32_t& code);

struct TBntStatus {
    std::int64_t saleVolumeMl = 0;
    std::uint32_t word = 0;
};
bool BntReadStatus(const std::string& data, TBntStatus& out);
// The first lifted hose (HOSE1..HOSE4) and the flowing one (grades A..D).
int BntLiftedHose(std::uint32_t word);
int BntFlowingHose(std::uint32_t word);
// The names of the set bits, each after a space (" SAFETY_STOP" when 0x800000
// is clear).
std::string BntStatusNames(std::uint32_t word);

}  // namespace pumps::bennet
