// The Data Encryption Standard (FIPS 46-3) in electronic-codebook mode: the
// one DES of the system. Records that other parts of the station keep
// enciphered under a key of their own go through it, so the cipher must stay
// bit-exact with the standard; only the handling of keys and buffer sizes is
// ours.
//
// What a reader must know before changing this:
//  1. A key is the first 8 bytes given; fewer are padded with zero bytes,
//     more are ignored, and key texts are taken as their code page 1251
//     bytes. The parity bits are ignored, as the standard does.
//  2. Buffers are enciphered in place, one 8-byte block after the other.
//     A size that is not a multiple of 8 raises "Invalid DES buffer size"
//     before anything changes; size 0 does nothing.
//  3. The schedule (16 round keys of 48 bits, as eight 6-bit groups each)
//     is zero while no key is set; ForgetKey and the destructor clear it,
//     and every temporary copy of key bits is wiped before a call returns
//     (a block is worked on in two 32-bit words, never in a copy in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

class TDESCoder {
public:
    TDESCoder() = default;
    ~TDESCoder();
    TDESCoder(const TDESCoder&) = delete;
    TDESCoder& operator=(const TDESCoder&) = delete;

    // The UTF-8 text's 1251 bytes as key data; an empty text gives the
    // all-zero key.
    void SetKey(std::string_view keyText);
    void SetKeyData(const void* key, std::int32_t count);
    void Encrypt(void* buffer, std::int32_t size);
    void Decrypt(void* buffer, std::int32_t size);
    void ForgetKey();

    // The buffer size needed for size bytes: rounded up to a multiple of 8.
    static std::int32_t RoundUp8(std::int32_t size);

private:
    void Crypt(void* buffer, std::int32_t size, bool decrypt);
    void CryptBlock(std::uint8_t* block, bool decrypt) const;

    std::uint8_t groups_[16][8] = {};
};

}  // namespace core
