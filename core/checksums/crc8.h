// CRC-8 over the polynomial 0xA9 (x^8 + x^7 + x^5 + x^3 + 1), most
// significant bit first, no inversion: the check byte of the station-unique
// identifiers (start 0xFE over 7 bytes), smart-card records and the warehouse
// text holder (CountCRC8, start 0). Stored values depend on this exact
// polynomial and on each caller's start value.
//
// Note the argument order: the buffer form of UpdateCRC8 takes the start
// value first, unlike the CRC-16 and CRC-32 buffer forms.
#pragma once

#include <cstdint>

namespace core {

std::uint8_t UpdateCRC8(std::uint8_t byte, std::uint8_t crc);
// length 0 or less returns start unchanged.
std::uint8_t UpdateCRC8(std::uint8_t start, const void* buffer, std::int64_t length);
// From start value 0; length 0 or less gives 0.
std::uint8_t CountCRC8(const void* buffer, std::int64_t length);

}  // namespace core
