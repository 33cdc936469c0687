// The Iron Systems pump board's frames at 38400 8N1 with an XOR check.
//
//   request  9E  address>>4  (address & 0F) * 16 + position  command  n
//            data[n]  XOR of the bytes from the second to the last data byte
//   answer   61  b1  b2  n  data[n]  XOR of the bytes from b1 to the last
//            data byte
//
// Doses and prices are 32-bit: the volume dose (A1), the price (A9) and the
// totaliser (B9 answer) big-endian, the money dose (A3) little-endian, as
// the board takes them. Board faults and spoiled answers are driver errors
// with code -1 and the board's own texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {
class TComChannel;
}

namespace pumps::iron {

constexpr std::uint8_t kRequestHead = 0x9E;
constexpr std::uint8_t kAnswerHead = 0x61;
constexpr std::uint8_t kCmdStatus = 0xA8;
constexpr std::uint8_t kCmdTotal = 0xB9;
constexpr std::uint8_t kCmdPrice = 0xA9;
constexpr std::uint8_t kCmdVolumeDose = 0xA1;
constexpr std::uint8_t kCmdMoneyDose = 0xA3;
constexpr std::uint8_t kCmdVolume = 0xC1;
constexpr std::uint8_t kCmdEnd = 0xA4;
constexpr std::int32_t kIronError = -1;

std::string Request(int address, int position, std::uint8_t command, const std::vector<std::uint8_t>& data = {});
std::vector<std::uint8_t> BigEndian32(std::uint32_t value);
std::vector<std::uint8_t> LittleEndian32(std::uint32_t value);
std::uint32_t ReadBigEndian(const std::vector<std::uint8_t>& data, size_t at, int bytes);

// Reads one answer byte by byte with the port's read time-out; its data.
// Raises EDriverError for a missing byte (no answer), a wrong head or a
// wrong check (code -1).
std::vector<std::uint8_t> ReadAnswer(core::TComChannel& port, std::int32_t byteTimeoutMs);
// Raises the board's text unless the result code is a success (0, 0x20).
void CheckResult(std::uint8_t code);
std::string ResultText(std::uint8_t code);

}  // namespace pumps::iron
