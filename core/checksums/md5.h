// MD5 (RFC 1321) in the shape of the RFC's reference code. The warehouse
// stores user passwords as MD5HEX of the password text, so the text form
// hashes the password's code page 1251 bytes and gives 32 upper-case hex
// digits; changing either breaks every stored password.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The RFC's context: state words, the bit count (low word first) and a
// partial block; 88 bytes.
struct MD5_CTX {
    std::uint32_t state[4];
    std::uint32_t count[2];
    std::uint8_t buffer[64];
};
static_assert(sizeof(MD5_CTX) == 88);

using TMD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(MD5_CTX& context);
void MD5Update(MD5_CTX& context, const void* input, std::size_t length);
// Pads, writes the digest and zeroes the context.
void MD5Final(std::uint8_t (&digest)[16], MD5_CTX& context);
void MD5Transform(std::uint32_t (&state)[4], const std::uint8_t* block);
// 32-bit words to and from little-endian bytes; length counts bytes and is a
// multiple of 4.
void MD5Encode(std::uint8_t* output, const std::uint32_t* input, std::size_t length);
void MD5Decode(std::uint32_t* output, const std::uint8_t* input, std::size_t length);
void MD5_memcpy(void* output, const void* input, std::size_t length);
void MD5_memset(void* output, int value, std::size_t length);

TMD5Digest MD5Buffer(const void* buffer, std::size_t length);
// 32 upper-case hex digits.
std::string MD5DigestToStr(const TMD5Digest& digest);
std::string MD5HEX(const void* buffer, std::size_t length);
// Hashes the text's 1251 bytes; an empty text hashes zero bytes.
std::string MD5HEX(std::string_view text);

}  // namespace core
