// DES as FIPS 46-3 draws it: bits one per byte, permutations by table. It
// is slow beside a table-merged implementation, but the records it serves
// are a few hundred bytes and this form can be checked line by line against
// the standard's figures.
#include "core/checksums/des_coder.h"

#include <string.h>

#include <string>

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

void PackBits(const std::uint8_t* bits, std::uint8_t* bytes, int count)
{
    for (int i = 0; i < count / 8; ++i) bytes[i] = 0;
    for (int i = 0; i < count; ++i) bytes[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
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

}  // namespace

TDESCoder::~TDESCoder()
{
    ForgetKey();
}

void TDESCoder::ForgetKey()
{
    Wipe(schedule_, sizeof schedule_);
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
        Permute(cd, schedule_[round], kPermutedChoice2);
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
    std::uint8_t bits[64];
    std::uint8_t lr[64];
    std::uint8_t expanded[48];
    std::uint8_t sboxOut[32];
    std::uint8_t f[32];
    UnpackBits(block, bits, 64);
    Permute(bits, lr, kInitialPermutation);
    std::uint8_t* left = lr;
    std::uint8_t* right = lr + 32;
    for (int round = 0; round < 16; ++round) {
        const std::uint8_t* subkey = schedule_[decrypt ? 15 - round : round];
        Permute(right, expanded, kExpansion);
        for (int i = 0; i < 48; ++i) expanded[i] ^= subkey[i];
        for (int box = 0; box < 8; ++box) {
            const std::uint8_t* six = expanded + box * 6;
            const int row = (six[0] << 1) | six[5];
            const int column = (six[1] << 3) | (six[2] << 2) | (six[3] << 1) | six[4];
            const std::uint8_t value = kSBoxes[box][row * 16 + column];
            for (int b = 0; b < 4; ++b) sboxOut[box * 4 + b] = (value >> (3 - b)) & 1;
        }
        Permute(sboxOut, f, kPermutationP);
        for (int i = 0; i < 32; ++i) {
            const std::uint8_t next = left[i] ^ f[i];
            left[i] = right[i];
            right[i] = next;
        }
    }
    // The last round leaves its halves unswapped: R16 L16 goes into the
    // final permutation.
    std::uint8_t preOutput[64];
    for (int i = 0; i < 32; ++i) {
        preOutput[i] = right[i];
        preOutput[32 + i] = left[i];
    }
    Permute(preOutput, bits, kFinalPermutation);
    PackBits(bits, block, 64);
    Wipe(bits, sizeof bits);
    Wipe(lr, sizeof lr);
    Wipe(expanded, sizeof expanded);
    Wipe(sboxOut, sizeof sboxOut);
    Wipe(f, sizeof f);
    Wipe(preOutput, sizeof preOutput);
}

}  // namespace core
