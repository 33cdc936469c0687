// Table-driven CRC-8; the table is built at compile time from the polynomial.
#include "core/checksums/crc8.h"

#include <array>

namespace core {

namespace {

// Entry i is what byte i leaves after eight shifts, top bit first; the masks hold c to eight bits.
// For i = 2, six shifts give 0x80, the seventh gives 0xA9, and the eighth 0x152 ^ 0xA9 = 0x1FB,
// cut to 0xFB.
constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k) c = (c & 0x80) ? ((c << 1) ^ 0xA9) & 0xFF : (c << 1) & 0xFF;
        t[i] = static_cast<std::uint8_t>(c);
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0xA9 && kTable[2] == 0xFB && kTable[7] == 0x0D);

}  // namespace

std::uint8_t UpdateCRC8(std::uint8_t byte, std::uint8_t crc) { return kTable[crc ^ byte]; }

std::uint8_t UpdateCRC8(std::uint8_t start, const void* buffer, std::int64_t length) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::uint8_t crc = start;
    // Both operands are bytes, so the index stays within 0..255.
    for (std::int64_t i = 0; i < length; ++i) crc = kTable[crc ^ p[i]];
    return crc;
}

std::uint8_t CountCRC8(const void* buffer, std::int64_t length) {
    return UpdateCRC8(0, buffer, length);
}

}  // namespace core
