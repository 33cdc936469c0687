// The CRC-16 table, built at compile time from the polynomial, and its two
// updates (see the header for why the right-shifting one stays as it is).
#include "core/checksums/crc16.h"

#include <array>

namespace core {

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        // Each step shifts out the top bit and applies the polynomial if it was set; the mask
        // drops what moves past bit 15. For i = 1, c starts at 0x0100, reaches 0x8000 after seven
        // shifts, and the eighth gives 0x1021.
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) & 0xFFFF : (c << 1) & 0xFFFF;
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();
// A wrong table stops the build. Entries combine by XOR, so entry 3 is 0x1021 ^ 0x2042 = 0x3063.
static_assert(kTable[1] == 0x1021 && kTable[3] == 0x3063 && kTable[255] == 0x1EF0);

// The reflected table: bit-reversed polynomial 0x8408, shifting right.
constexpr std::array<std::uint16_t, 256> MakeReflectedTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        // Here the low bit leaves first. For i = 128 seven shifts bring c to 1, and the eighth
        // leaves 0x8408.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> kReflectedTable = MakeReflectedTable();
static_assert(kReflectedTable[1] == 0x1189 && kReflectedTable[128] == 0x8408);

// The reflected 0x8005 table (0xA001 shifting right) of CRC-16/ARC and MODBUS.
constexpr std::array<std::uint16_t, 256> MakeArcTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        // The same steps with another polynomial, so entry 128 is again the polynomial itself,
        // 0xA001.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> kArcTable = MakeArcTable();
static_assert(kArcTable[1] == 0xC0C1 && kArcTable[128] == 0xA001);

}  // namespace

std::uint16_t UpdateCRC16(std::uint8_t byte, std::uint16_t crc) {
    // The low byte of crc picks the entry and the high byte moves down. From 0, byte 1 gives
    // 0x1021; a byte 0 after it looks up entry 0x21 and XORs in 0x10.
    return static_cast<std::uint16_t>(kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

std::uint16_t UpdateCRC16(const void* buffer, std::int64_t length, std::uint16_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // The same step as the single-byte form, so a message may be fed in pieces, passing each
    // result on as the next crc.
    for (std::int64_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

std::uint16_t CalcCRC16(const void* buffer, std::int64_t length, std::uint16_t start) {
    return UpdateCRC16(buffer, length, start);
}

std::uint16_t UpdateCRC16Table(const void* buffer, std::int64_t length, std::uint16_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // Here the high byte picks the entry and the low byte moves up: after 0x1021, a byte 0 looks
    // up entry 0x10 and XORs in 0x2100. The cast drops the bits shifted past 16.
    for (std::int64_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(kTable[((crc >> 8) ^ p[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

// The start value and the final complement are built in, so a result cannot be passed on to
// continue; the whole frame must be in one buffer. An empty one gives 0.
std::uint16_t CalcCRC16X25(const void* buffer, std::int64_t length) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::uint16_t crc = 0xFFFF;
    for (std::int64_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(kReflectedTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
    return static_cast<std::uint16_t>(~crc);
}

// Nothing is complemented at the end, so the result can be passed back as crc to continue with the
// next piece.
std::uint16_t UpdateCRC16Arc(const void* buffer, std::int64_t length, std::uint16_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(kArcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace core
