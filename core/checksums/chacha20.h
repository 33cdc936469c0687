// ChaCha20 keystream as a source of unpredictable numbers: session
// identifiers of the SQLite server (Random64) and event identifiers of the
// event stream (one shared generator used under the stream's own lock).
// Nothing is enciphered with it.
//
// This is the original 2008 ChaCha20 (64-bit block counter in words 12-13,
// 64-bit nonce in words 14-15), not the RFC 8439 variant with a 32-bit
// counter and a 96-bit nonce; with a zero nonce both give the same stream.
// A generator is not locked: one thread uses it at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

class TChacha20 {
public:
    // Key bytes beyond 32 and nonce bytes beyond 8 are ignored; missing
    // bytes stay zero. Lengths of 0 or less give a zero key or nonce.
    TChacha20(const void* key, int keyLength, const void* nonce, int nonceLength,
              std::uint64_t counter);
    // A generator keyed from the kernel's random source (getrandom); raises
    // rtl::EOSError when the kernel refuses.
    TChacha20();
    ~TChacha20();
    TChacha20(const TChacha20&) = delete;
    TChacha20& operator=(const TChacha20&) = delete;

    void GetBytes(void* buffer, std::size_t count);
    // Overwrites the state and the last block with zeros.
    void Burn();

private:
    void NextBlock();

    std::uint32_t state_[16];
    std::uint8_t block_[64];
    unsigned position_;  // next unused byte of block_; 64 = used up
};

// 8 bytes from a fresh seeded generator, little-endian, all 64 bits.
std::int64_t Random64();
// count bytes from a fresh seeded generator.
void FillRandom(void* buffer, std::size_t count);

}  // namespace core
