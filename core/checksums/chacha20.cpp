// The ChaCha20 block function and the keystream buffer over it.
//
// Seeding draws the key and nonce from getrandom. (The older seeding from
// the object's address and clock readings was guessable, and these numbers
// become session identifiers.) Keystream is made one 64-byte block at a
// time; GetBytes copies from it without allocating.
#include "core/checksums/chacha20.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 16, 12, 8 and 7.
constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Each step uses the words the step before has just changed, so the order is fixed. The four
// indices must differ.
inline void QuarterRound(std::uint32_t* x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 7);
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// until the buffer is full. Any other error raises, so no caller continues with a partly filled
// seed.
void FillFromKernel(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t got = getrandom(p, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw rtl::EOSError("getrandom failed", errno);
        }
        p += got;
        count -= static_cast<std::size_t>(got);
    }
}

}  // namespace

// Words 0-3 hold the constants, 4-11 the key, 12-13 the counter with its low half first, and 14-15
// the nonce.
TChacha20::TChacha20(const void* key, int keyLength, const void* nonce, int nonceLength,
                     std::uint64_t counter) {
    std::memset(state_, 0, sizeof state_);
    std::memset(block_, 0, sizeof block_);
    // "expand 32-byte k" as four little-endian words.
    state_[0] = 0x61707865u;
    state_[1] = 0x3320646Eu;
    state_[2] = 0x79622D32u;
    state_[3] = 0x6B206574u;
    std::uint8_t keyBytes[32] = {};
    // The length test also keeps memcpy away from the null key that the seeding constructor passes
    // with length 0.
    if (keyLength > 0) std::memcpy(keyBytes, key, static_cast<std::size_t>(std::min(keyLength, 32)));
    for (int i = 0; i < 8; ++i) state_[4 + i] = rtl::GetU32LE(keyBytes + 4 * i);
    // A plain memset on a buffer that is not read again may be optimised away; explicit_bzero is
    // not.
    explicit_bzero(keyBytes, sizeof keyBytes);
    state_[12] = static_cast<std::uint32_t>(counter);
    state_[13] = static_cast<std::uint32_t>(counter >> 32);
    std::uint8_t nonceBytes[8] = {};
    if (nonceLength > 0)
        std::memcpy(nonceBytes, nonce, static_cast<std::size_t>(std::min(nonceLength, 8)));
    state_[14] = rtl::GetU32LE(nonceBytes);
    state_[15] = rtl::GetU32LE(nonceBytes + 4);
    // Marks the block as used up, so the first GetBytes makes one before copying.
    position_ = 64;
}

// The delegated constructor sets the constants, a zero counter and the position; the body then
// replaces key and nonce. The 40 seed bytes are 32 of key and 8 of nonce.
TChacha20::TChacha20() : TChacha20(nullptr, 0, nullptr, 0, 0) {
    std::uint8_t seed[40];
    FillFromKernel(seed, sizeof seed);
    for (int i = 0; i < 8; ++i) state_[4 + i] = rtl::GetU32LE(seed + 4 * i);
    state_[14] = rtl::GetU32LE(seed + 32);
    state_[15] = rtl::GetU32LE(seed + 36);
    explicit_bzero(seed, sizeof seed);
}

TChacha20::~TChacha20() { Burn(); }

// The constants and the key go too and no method seeds again, so a burned generator has no secret
// left to draw from.
void TChacha20::Burn() {
    explicit_bzero(state_, sizeof state_);
    explicit_bzero(block_, sizeof block_);
    position_ = 64;
}

void TChacha20::NextBlock() {
    std::uint32_t x[16];
    std::memcpy(x, state_, sizeof x);
    // Ten passes of two rounds make the 20 rounds of ChaCha20: the first four calls mix the
    // columns of the 4x4 state, the last four its diagonals.
    for (int round = 0; round < 10; ++round) {
        QuarterRound(x, 0, 4, 8, 12);
        QuarterRound(x, 1, 5, 9, 13);
        QuarterRound(x, 2, 6, 10, 14);
        QuarterRound(x, 3, 7, 11, 15);
        QuarterRound(x, 0, 5, 10, 15);
        QuarterRound(x, 1, 6, 11, 12);
        QuarterRound(x, 2, 7, 8, 13);
        QuarterRound(x, 3, 4, 9, 14);
    }
    // Adding the input state back keeps the rounds from being run backwards to the key, which is
    // why they work on a copy.
    for (int i = 0; i < 16; ++i) rtl::PutU32LE(block_ + 4 * i, x[i] + state_[i]);
    explicit_bzero(x, sizeof x);
    // The carry makes words 12 and 13 one 64-bit counter; without it the keystream would repeat
    // after 2^32 blocks.
    if (++state_[12] == 0) ++state_[13];
}

void TChacha20::GetBytes(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (position_ == 64) {
            NextBlock();
            position_ = 0;
        }
        // Takes what the block still holds or what is still wanted, whichever is less. On a new
        // generator 100 bytes take 64 and then 36; a following call for 40 takes the remaining 28
        // and 12 of the next block.
        const std::size_t n = std::min<std::size_t>(64 - position_, count);
        std::memcpy(out, block_ + position_, n);
        position_ += static_cast<unsigned>(n);
        out += n;
        count -= n;
    }
}

// All 64 bits are used, so the result can be negative.
std::int64_t Random64() {
    std::uint8_t bytes[8];
    FillRandom(bytes, sizeof bytes);
    return static_cast<std::int64_t>(rtl::GetU64LE(bytes));
}

void FillRandom(void* buffer, std::size_t count) {
    // Each call seeds its own generator and wipes it on return. Nothing is shared between calls,
    // but each one costs a trip to the kernel.
    TChacha20 generator;
    generator.GetBytes(buffer, count);
}

}  // namespace core
