// Two CRC-16 updates over one table, the most-significant-bit-first table of
// the CCITT polynomial 0x1021. Neither inverts input or output; callers give
// the start value.
//
//  - UpdateCRC16 / CalcCRC16 shift RIGHT over that left-shifting table. This
//    is neither CRC-16/CCITT nor Kermit, but top-up codes, the information
//    broadcast and extended device frames (start 0xFFFF) carry exactly this
//    value, so it must not be "fixed".
//  - UpdateCRC16Table is the ordinary MSB-first CCITT update (CRC-16/XMODEM
//    from 0, CRC-16/IBM-3740 from 0xFFFF), used by the shelf pump driver.
//  - CalcCRC16X25 is the complete CRC-16/X-25 (reflected 0x1021, start
//    0xFFFF, final complement; "123456789" gives 0x906E), the checksum of the
//    contactless readers' frames.
//  - UpdateCRC16Arc is the reflected 0x8005 polynomial (0xA001 shifting
//    right) with no inversion: CRC-16/ARC from 0 ("123456789" gives 0xBB3D,
//    the DART dispenser line) and CRC-16/MODBUS from 0xFFFF (0x4B37, the
//    tank gauges' RTU frames). One routine, so the two lines cannot drift.
#pragma once

#include <cstdint>

namespace core {

std::uint16_t UpdateCRC16(std::uint8_t byte, std::uint16_t crc);
// length 0 or less returns crc unchanged (all three buffer forms).
std::uint16_t UpdateCRC16(const void* buffer, std::int64_t length, std::uint16_t crc);
std::uint16_t CalcCRC16(const void* buffer, std::int64_t length, std::uint16_t start);
std::uint16_t UpdateCRC16Table(const void* buffer, std::int64_t length, std::uint16_t crc);
std::uint16_t CalcCRC16X25(const void* buffer, std::int64_t length);
std::uint16_t UpdateCRC16Arc(const void* buffer, std::int64_t length, std::uint16_t crc);

}  // namespace core
