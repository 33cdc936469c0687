// The RC4 stream cipher. It enciphers framed objects when their writer is
// given a key and drives the random source of the dynamic byte buffers, so
// its keystream must stay exactly standard RC4. Key texts are taken as their
// code page 1251 bytes. A new object holds an all-zero state until Init;
// Burn (also on destruction) wipes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

class TRc4 {
public:
    TRc4() = default;
    ~TRc4();
    TRc4(const TRc4&) = delete;
    TRc4& operator=(const TRc4&) = delete;

    // The key schedule; an empty key leaves S the identity.
    void Init(const void* key, std::size_t length);
    void Init(std::string_view keyText);
    std::uint8_t Next();
    void Next(void* buffer, std::size_t count);
    // destination := source XOR keystream; the buffers may be the same.
    void Crypt(const void* source, void* destination, std::size_t count);
    void Crypt(void* buffer, std::size_t count);
    void Burn();

private:
    std::uint8_t s_[256] = {};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

}  // namespace core
