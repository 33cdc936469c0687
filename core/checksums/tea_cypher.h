// The TEA-like block cipher of the contactless readers' encrypted session
// and of the maker's card-terminal link. It is not the published TEA: each
// half is mixed with (v shl 4) + (v xor k) + ((v shr 5) xor sum) + k', and the
// round sum runs on across the 8-byte blocks of one call, so the second block
// of a 16-byte buffer enciphers differently from the same 8 bytes alone. The
// peers speak exactly this, so it must stay bit-exact.
//
//  - SetKeyData pads the 16 key bytes with 0x98 and copies the given bytes
//    over them (at most 16); the four key words are little-endian.
//  - Encrypt and Decrypt work in place on a multiple of 8 bytes, else raise
//    "invalid cypher block length" before anything changes. They are exact
//    inverses for buffers processed in one call each.
//  - The key words are wiped by ForgetKey and the destructor.
#pragma once

#include <cstdint>

namespace core {

class TTeaCypher {
public:
    TTeaCypher() = default;
    ~TTeaCypher();
    TTeaCypher(const TTeaCypher&) = delete;
    TTeaCypher& operator=(const TTeaCypher&) = delete;

    void SetKeyData(const void* key, std::int32_t length);
    void Encrypt(void* buffer, std::int32_t length);
    void Decrypt(void* buffer, std::int32_t length);
    void ForgetKey();

private:
    std::uint32_t sum_ = 0;
    std::uint32_t key_[4] = {0, 0, 0, 0};
};

}  // namespace core
