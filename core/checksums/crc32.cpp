// Table-driven CRC-32. Single bytes take one look-up; buffers are folded
// eight bytes at a time through eight derived tables (slicing-by-8), which
// gives the same value as the byte loop at several times its speed. All the
// tables are built at compile time from the polynomial, so they cannot drift
// from it.
#include "core/checksums/crc32.h"

#include <array>

namespace core {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

// kSlices[k][b]: the CRC contribution of byte b followed by k zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeSlices() {
    std::array<std::array<std::uint32_t, 256>, 8> s{};
    s[0] = MakeTable();
    for (int k = 1; k < 8; ++k)
        for (int b = 0; b < 256; ++b) s[k][b] = (s[k - 1][b] >> 8) ^ s[0][s[k - 1][b] & 0xFF];
    return s;
}

constexpr auto kSlices = MakeSlices();

// A stream block; the buffer lives on the stack, nothing is allocated.
constexpr std::int64_t kStreamBlock = 32768;

}  // namespace

std::uint32_t UpdateCRC32(std::uint8_t byte, std::uint32_t crc) {
    return kTable[(byte ^ crc) & 0xFF] ^ (crc >> 8);
}

std::uint32_t UpdateCRC32(const void* buffer, std::int64_t length, std::uint32_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::int64_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // Bytes assembled explicitly: little-endian whatever the host.
        const std::uint32_t lo = (p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (std::uint32_t(p[i + 3]) << 24)) ^ crc;
        const std::uint32_t hi = p[i + 4] | (p[i + 5] << 8) | (p[i + 6] << 16) | (std::uint32_t(p[i + 7]) << 24);
        crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
              kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
              kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
    }
    for (; i < length; ++i) crc = kTable[(p[i] ^ crc) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t CalcCRC32(const void* buffer, std::int64_t length, std::uint32_t start) {
    return UpdateCRC32(buffer, length, start);
}

std::uint32_t CountCRC32(const void* buffer, std::int64_t length, std::uint32_t start) {
    return UpdateCRC32(buffer, length, start);
}

std::uint32_t StreamCRC32(rtl::TStream& stream, std::int64_t count, std::uint32_t start) {
    std::uint8_t block[kStreamBlock];
    std::uint32_t crc = start;
    std::int64_t folded = 0;
    while (folded < count) {
        const std::int64_t want = count - folded < kStreamBlock ? count - folded : kStreamBlock;
        const std::int64_t got = stream.Read(block, want);
        if (got < 1) break;
        crc = UpdateCRC32(block, got, crc);
        folded += got;
    }
    return crc;
}

}  // namespace core
