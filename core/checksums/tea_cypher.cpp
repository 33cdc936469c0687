// The cipher's rounds; see the header for how they differ from the published
// TEA and why they stay so.
#include "core/checksums/tea_cypher.h"

#include <cstring>

#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Enciphers and deciphers a buffer in place, eight bytes at a time as two little-endian words,
// under the 128-bit key that SetKeyData loads. Encrypt lets sum_ run on from block to block, so a
// block's result depends on its position; each call starts again from zero. A buffer must
// therefore be deciphered from the same starting point it was enciphered from.
constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr std::uint32_t kRoundsSum = 0xC6EF3720;  // 32 * kDelta mod 2^32
constexpr int kRounds = 32;

std::uint32_t LoadLe(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void StoreLe(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void CheckLength(std::int32_t length)
{
    if (length < 0 || length % 8 != 0) throw rtl::Exception("invalid cypher block length");
}

}  // namespace

TTeaCypher::~TTeaCypher() { ForgetKey(); }

void TTeaCypher::ForgetKey()
{
    // Writing through volatile keeps the compiler from dropping stores to a key that is not read
    // again.
    volatile std::uint32_t* k = key_;
    for (int i = 0; i < 4; ++i) k[i] = 0;
    sum_ = 0;
}

void TTeaCypher::SetKeyData(const void* key, std::int32_t length)
{
    std::uint8_t bytes[16];
    // Short keys are filled up with this byte: a 5-byte key leaves bytes 5 to 15 at 0x98. Changing
    // it changes the result for each key under 16 bytes.
    std::memset(bytes, 0x98, sizeof bytes);
    if (length > 16) length = 16;
    if (length > 0) std::memcpy(bytes, key, static_cast<std::size_t>(length));
    for (int i = 0; i < 4; ++i) key_[i] = LoadLe(bytes + 4 * i);
    volatile std::uint8_t* wipe = bytes;
    for (std::size_t i = 0; i < sizeof bytes; ++i) wipe[i] = 0;
}

void TTeaCypher::Encrypt(void* buffer, std::int32_t length)
{
    CheckLength(length);
    auto* p = static_cast<std::uint8_t*>(buffer);
    sum_ = 0;
    for (std::int32_t off = 0; off < length; off += 8) {
        std::uint32_t y = LoadLe(p + off);
        std::uint32_t z = LoadLe(p + off + 4);
        for (int r = 0; r < kRounds; ++r) {
            sum_ += kDelta;
            y += (z << 4) + (z ^ key_[0]) + ((z >> 5) ^ sum_) + key_[1];
            z += (y << 4) + (y ^ key_[2]) + ((y >> 5) ^ sum_) + key_[3];
        }
        StoreLe(p + off, y);
        StoreLe(p + off + 4, z);
    }
}

void TTeaCypher::Decrypt(void* buffer, std::int32_t length)
{
    CheckLength(length);
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::uint32_t block = 0;
    for (std::int32_t off = 0; off < length; off += 8) {
        ++block;
        // Restores the sum Encrypt had reached at the end of this block; for the second it is 2 *
        // 0xC6EF3720 mod 2^32 = 0x8DDE6E40.
        sum_ = block * kRoundsSum;
        std::uint32_t y = LoadLe(p + off);
        std::uint32_t z = LoadLe(p + off + 4);
        for (int r = 0; r < kRounds; ++r) {
            // Undoes a round in reverse order: z first, as it was computed from the new y, and
            // sum_ last.
            z -= (y << 4) + (y ^ key_[2]) + ((y >> 5) ^ sum_) + key_[3];
            y -= (z << 4) + (z ^ key_[0]) + ((z >> 5) ^ sum_) + key_[1];
            sum_ -= kDelta;
        }
        StoreLe(p + off, y);
        StoreLe(p + off + 4, z);
    }
}

}  // namespace core
