// DES from the standard's own tables. The key schedule works as FIPS 46-3
// draws it, one bit per byte, and can be checked line by line against the
// figures. The block cipher runs on 32-bit halves: the initial and final
// permutations and the S-boxes merged with P are look-up tables the
// compiler builds from those same figures, so nothing is typed in twice.
// (The bit-per-byte block form took 85 % of the office link's time on a
// 50 MB package.)
#include "core/checksums/des_coder.h"

#include <string.h>

#include <string>
#include <utility>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Tables as printed in the standard: 1-based bit numbers, bit 1 the most
// significant bit of the first byte.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr std::uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25,
};

constexpr std::uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

constexpr std::uint8_t kPermutationP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr std::uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6, 13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7, 2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7,  12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5, 2,  12},
    {7,  13, 14, 3,  0,  6, 9,  10, 1,  2, 8, 5,  11, 12, 4, 15, 13, 8,  11, 5, 6, 15,
     0,  3,  4,  7,  2,  12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7, 13, 15, 1, 3, 14,
     5,  2,  8,  4,  3,  15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7, 2, 14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4, 7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2, 13, 6,  15, 0,  9,  10, 4,  5, 3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4, 14, 7,  5,  11, 10, 15, 4,  2,  7, 12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5, 2,  8,  12, 3,  7,  0,  4, 10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1, 7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// A wipe the compiler may not drop as a dead store.
void Wipe(void* data, std::size_t size)
{
    explicit_bzero(data, size);
}

void UnpackBits(const std::uint8_t* bytes, std::uint8_t* bits, int count)
{
    for (int i = 0; i < count; ++i) bits[i] = (bytes[i / 8] >> (7 - i % 8)) & 1;
}

template <std::size_t N>
void Permute(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
}

void RotateLeft28(std::uint8_t* half, int count)
{
    for (int n = 0; n < count; ++n) {
        const std::uint8_t first = half[0];
        for (int i = 0; i < 27; ++i) half[i] = half[i + 1];
        half[27] = first;
    }
}

// A 64-bit permutation as eight tables, one for each input byte: entry v of
// table b holds the output bits that the bits of v in byte b become. Bit 1
// of the standard is the most significant bit of the first byte.
struct TBytePermutation {
    std::uint64_t t[8][256];
};

constexpr TBytePermutation MakeBytePermutation(const std::uint8_t (&table)[64])
{
    TBytePermutation p{};
    for (int out = 0; out < 64; ++out) {
        const int from = table[out] - 1;
        for (int v = 0; v < 256; ++v)
            if ((v >> (7 - from % 8)) & 1) p.t[from / 8][v] |= std::uint64_t{1} << (63 - out);
    }
    return p;
}

// The eight S-boxes with P applied to their output: entry x of box b is the
// 32-bit word (bit 1 most significant) that the six bits x, first bit most
// significant, give through S-box b and P.
struct TSpTable {
    std::uint32_t t[8][64];
};

constexpr TSpTable MakeSpTable()
{
    TSpTable sp{};
    for (int box = 0; box < 8; ++box) {
        for (int x = 0; x < 64; ++x) {
            const int row = ((x >> 5) & 1) << 1 | (x & 1);
            const int column = (x >> 1) & 0xF;
            const int value = kSBoxes[box][row * 16 + column];
            std::uint32_t word = 0;
            for (int out = 0; out < 32; ++out) {
                const int from = kPermutationP[out] - 1;  // 0-based position in the S output
                if (from / 4 == box && ((value >> (3 - from % 4)) & 1)) word |= std::uint32_t{1} << (31 - out);
            }
            sp.t[box][x] = word;
        }
    }
    return sp;
}

constexpr TBytePermutation kIpTable = MakeBytePermutation(kInitialPermutation);
constexpr TBytePermutation kFpTable = MakeBytePermutation(kFinalPermutation);
constexpr TSpTable kSpTable = MakeSpTable();

inline std::uint64_t PermuteBytes(const TBytePermutation& p, std::uint64_t in)
{
    std::uint64_t out = 0;
    for (int b = 0; b < 8; ++b) out |= p.t[b][(in >> (56 - 8 * b)) & 0xFF];
    return out;
}

// Group `box` of the expansion E of R: the standard's bits 4*box .. 4*box+5
// of R (bit 0 being bit 32, bit 33 bit 1), first bit most significant.
constexpr std::uint32_t ExpansionGroup(std::uint32_t r, int box)
{
    const int shift = (4 * box + 5) % 32;
    const std::uint32_t rotated = shift == 0 ? r : (r << shift) | (r >> (32 - shift));
    return rotated & 0x3F;
}

// E as the standard prints it must be what the groups take.
constexpr bool ExpansionGroupsMatchTable()
{
    for (int box = 0; box < 8; ++box) {
        for (int bit = 0; bit < 6; ++bit) {
            const int position = kExpansion[box * 6 + bit];  // 1-based bit of R
            const std::uint32_t r = std::uint32_t{1} << (32 - position);
            if (ExpansionGroup(r, box) != (std::uint32_t{1} << (5 - bit))) return false;
        }
    }
    return true;
}
static_assert(ExpansionGroupsMatchTable());

// f(R, K): the expansion's groups, each with its key group, through the
// S-boxes and P; the boxes are spelled out so the shifts are constants.
template <int... Box>
inline std::uint32_t RoundFunctionOf(std::uint32_t r, const std::uint8_t* key, std::integer_sequence<int, Box...>)
{
    return (... | kSpTable.t[Box][ExpansionGroup(r, Box) ^ key[Box]]);
}

inline std::uint32_t RoundFunction(std::uint32_t r, const std::uint8_t* key)
{
    return RoundFunctionOf(r, key, std::make_integer_sequence<int, 8>{});
}

std::uint64_t LoadBigEndian(const std::uint8_t* bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | bytes[i];
    return v;
}

void StoreBigEndian(std::uint64_t v, std::uint8_t* bytes)
{
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

}  // namespace

TDESCoder::~TDESCoder()
{
    ForgetKey();
}

void TDESCoder::ForgetKey()
{
    Wipe(groups_, sizeof groups_);
}

void TDESCoder::SetKey(std::string_view keyText)
{
    std::string bytes = rtl::codec::FromUtf8(keyText);
    SetKeyData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    Wipe(bytes.data(), bytes.size());
}

void TDESCoder::SetKeyData(const void* key, std::int32_t count)
{
    std::uint8_t keyBytes[8] = {};
    if (count > 0 && key != nullptr) memcpy(keyBytes, key, count < 8 ? static_cast<std::size_t>(count) : 8u);
    std::uint8_t keyBits[64];
    std::uint8_t cd[56];
    UnpackBits(keyBytes, keyBits, 64);
    Permute(keyBits, cd, kPermutedChoice1);
    for (int round = 0; round < 16; ++round) {
        RotateLeft28(cd, kRotations[round]);
        RotateLeft28(cd + 28, kRotations[round]);
        std::uint8_t roundKey[48];
        Permute(cd, roundKey, kPermutedChoice2);
        for (int box = 0; box < 8; ++box) {
            std::uint8_t group = 0;
            for (int bit = 0; bit < 6; ++bit) group = static_cast<std::uint8_t>(group << 1 | roundKey[box * 6 + bit]);
            groups_[round][box] = group;
        }
        Wipe(roundKey, sizeof roundKey);
    }
    Wipe(keyBytes, sizeof keyBytes);
    Wipe(keyBits, sizeof keyBits);
    Wipe(cd, sizeof cd);
}

std::int32_t TDESCoder::RoundUp8(std::int32_t size)
{
    return static_cast<std::int32_t>((static_cast<std::int64_t>(size) + 7) / 8 * 8);
}

void TDESCoder::Encrypt(void* buffer, std::int32_t size)
{
    Crypt(buffer, size, false);
}

void TDESCoder::Decrypt(void* buffer, std::int32_t size)
{
    Crypt(buffer, size, true);
}

void TDESCoder::Crypt(void* buffer, std::int32_t size, bool decrypt)
{
    if (size < 0 || size % 8 != 0) throw rtl::Exception("Invalid DES buffer size");
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::int32_t at = 0; at < size; at += 8) CryptBlock(bytes + at, decrypt);
}

void TDESCoder::CryptBlock(std::uint8_t* block, bool decrypt) const
{
    const std::uint64_t in = LoadBigEndian(block);
    const std::uint64_t permuted = PermuteBytes(kIpTable, in);
    std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(permuted);
    for (int round = 0; round < 16; ++round) {
        const std::uint8_t* subkey = groups_[decrypt ? 15 - round : round];
        const std::uint32_t f = RoundFunction(right, subkey);
        const std::uint32_t next = left ^ f;
        left = right;
        right = next;
    }
    // The last round leaves its halves unswapped: R16 L16 goes into the
    // final permutation.
    const std::uint64_t preOutput = static_cast<std::uint64_t>(right) << 32 | left;
    StoreBigEndian(PermuteBytes(kFpTable, preOutput), block);
}

}  // namespace core
