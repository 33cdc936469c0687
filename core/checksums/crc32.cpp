// CRC-32. Buffers fold through zlib's crc32, the same polynomial with the
// fastest code the machine offers (folding with carry-less multiply where
// the processor has it); single bytes take one look-up in a table built at
// compile time from the polynomial, so the two cannot drift apart.
#include "core/checksums/crc32.h"

#include <zlib.h>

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

// A stream block; the buffer lives on the stack, nothing is allocated.
constexpr std::int64_t kStreamBlock = 32768;

}  // namespace

std::uint32_t UpdateCRC32(std::uint8_t byte, std::uint32_t crc) {
    return kTable[(byte ^ crc) & 0xFF] ^ (crc >> 8);
}

std::uint32_t UpdateCRC32(const void* buffer, std::int64_t length, std::uint32_t crc) {
    if (length <= 0) return crc;
    // zlib inverts on entry and exit; our callers keep their own convention,
    // so the inversions are undone around it.
    const auto folded = crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(buffer), static_cast<z_size_t>(length));
    return ~static_cast<std::uint32_t>(folded);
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
