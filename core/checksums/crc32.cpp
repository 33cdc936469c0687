// CRC-32. Buffers of 64 bytes and more fold 16 bytes at a step with the
// processor's carry-less multiply where it has one (the folding of Gopal et
// al., "Fast CRC computation for generic polynomials using PCLMULQDQ",
// constants for the reflected 0xEDB88320) and the last few bytes by table;
// short buffers and processors without it go through zlib's crc32, which
// works a word at a time (Debian's zlib has no folding of its own: reading an
// event record spent nearly half its time in it). Single bytes take one look-up in a table
// built at compile time from the polynomial, so the forms cannot drift
// apart; the tests hold every length and alignment to a bitwise reference.
#include "core/checksums/crc32.h"

#include <zlib.h>

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define NR_CRC32_FOLDING 1
#endif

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

// The same table carried one to fourteen bytes further: the last bytes
// past the folded blocks of a buffer (up to 15) take one look-up each, all
// at once, instead of a chain of steps that wait on each other. An event
// record leaves up to 15 such bytes, and its index walks millions of them.
constexpr std::size_t kTailTables = 15;
constexpr std::array<std::array<std::uint32_t, 256>, kTailTables> MakeSlices() {
    std::array<std::array<std::uint32_t, 256>, kTailTables> t{};
    t[0] = MakeTable();
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr std::array<std::array<std::uint32_t, 256>, kTailTables> kSlices = MakeSlices();

// Fewer than 16 bytes in one step: byte j goes through the table carried
// length - 1 - j bytes further, the first four mixed with the running value.
inline std::uint32_t TailCRC32(const unsigned char* p, std::int64_t length, std::uint32_t crc) {
    const auto n = static_cast<std::size_t>(length);
    std::uint32_t out = n < 4 ? (n == 0 ? crc : crc >> (8 * n)) : 0;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t mixed = j < 4 ? (crc >> (8 * j)) & 0xFF : 0;
        out ^= kSlices[n - 1 - j][(p[j] ^ mixed) & 0xFF];
    }
    return out;
}

// A stream block; the buffer lives on the stack, nothing is allocated.
constexpr std::int64_t kStreamBlock = 32768;

std::uint32_t ZlibFold(const unsigned char* p, std::int64_t length, std::uint32_t crc) {
    // zlib inverts on entry and exit; our callers keep their own convention,
    // so the inversions are undone around it.
    return ~static_cast<std::uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, p, static_cast<z_size_t>(length)));
}

#ifdef NR_CRC32_FOLDING

#define NR_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

NR_FOLDING_TARGET inline __m128i Load16(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried 128 bits further, with the next block added in.
NR_FOLDING_TARGET inline __m128i FoldInto(__m128i x, __m128i next, __m128i k) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next), low);
}

// Folds a multiple of 16 bytes, at least 64, into the running register crc.
NR_FOLDING_TARGET std::uint32_t Fold16(const unsigned char* p, std::int64_t length,
                                                              std::uint32_t crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load16(p + 16);
    __m128i x3 = Load16(p + 32);
    __m128i x4 = Load16(p + 48);
    p += 64;
    length -= 64;
    // Four lanes while 64 bytes remain.
    while (length >= 64) {
        x1 = FoldInto(x1, Load16(p), k1k2);
        x2 = FoldInto(x2, Load16(p + 16), k1k2);
        x3 = FoldInto(x3, Load16(p + 32), k1k2);
        x4 = FoldInto(x4, Load16(p + 48), k1k2);
        p += 64;
        length -= 64;
    }
    // The four lanes into one, then the remaining 16-byte blocks.
    x1 = FoldInto(x1, x2, k3k4);
    x1 = FoldInto(x1, x3, k3k4);
    x1 = FoldInto(x1, x4, k3k4);
    while (length >= 16) {
        x1 = FoldInto(x1, Load16(p), k3k4);
        p += 16;
        length -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

const bool kHasFolding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

#endif

}  // namespace

std::uint32_t UpdateCRC32(std::uint8_t byte, std::uint32_t crc) {
    return kTable[(byte ^ crc) & 0xFF] ^ (crc >> 8);
}

std::uint32_t UpdateCRC32(const void* buffer, std::int64_t length, std::uint32_t crc) {
    if (length <= 0) return crc;
    const auto* p = static_cast<const unsigned char*>(buffer);
#ifdef NR_CRC32_FOLDING
    if (length >= 64 && kHasFolding) {
        const std::int64_t folded = length & ~std::int64_t{15};
        crc = Fold16(p, folded, crc);
        p += folded;
        length -= folded;
        return TailCRC32(p, length, crc);
    }
#endif
    return ZlibFold(p, length, crc);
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
