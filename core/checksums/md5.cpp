// MD5 after the RFC 1321 reference code: four rounds of sixteen steps,
// written out in full. The decoded block words are wiped after each
// transform, and MD5Final zeroes the context, so no message bytes linger.
#include "core/checksums/md5.h"

#include <cstring>

#include "platform/rtl/codec.h"

namespace core {

namespace {

// One 0x80 byte and 63 zeros, enough for the longest padding MD5Final asks for, which is 64 bytes.
const std::uint8_t kPadding[64] = {0x80};

// n must lie within 1..31, since a shift by 32 is undefined; the steps below pass 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Only the first variable is changed. The macro evaluates a and b twice, so its arguments must be
// free of side effects.
#define NR_MD5_STEP(fn, a, b, c, d, x, s, ac) \
    (a) = (b) + Rotl((a) + fn((b), (c), (d)) + (x) + (ac), (s))

}  // namespace

// Needed before every message, also when a context is used again: MD5Final leaves the state words
// at zero, which is not the starting state.
void MD5Init(MD5_CTX& context) {
    context.count[0] = context.count[1] = 0;
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    MD5_memset(context.buffer, 0, sizeof context.buffer);
}

// Tops up the partly filled buffer first, then transforms whole blocks straight from the input and
// keeps the rest for the next call. With 10 bytes held and 150 coming in, 54 complete the buffer,
// 64 go directly and 32 are kept.
void MD5Update(MD5_CTX& context, const void* input, std::size_t length) {
    const auto* in = static_cast<const std::uint8_t*>(input);
    // The bytes already waiting in the buffer, taken from the bit count; it must be read before
    // the count moves on.
    std::size_t index = (context.count[0] >> 3) & 0x3F;
    // The bit count is modulo 2^64, held as two words.
    std::uint64_t bits = (std::uint64_t(context.count[1]) << 32) | context.count[0];
    bits += static_cast<std::uint64_t>(length) << 3;
    context.count[0] = static_cast<std::uint32_t>(bits);
    context.count[1] = static_cast<std::uint32_t>(bits >> 32);

    const std::size_t partLength = 64 - index;
    std::size_t i = 0;
    if (length >= partLength) {
        MD5_memcpy(context.buffer + index, in, partLength);
        MD5Transform(context.state, context.buffer);
        // The condition holds only while a full 64 bytes remain from i.
        for (i = partLength; i + 63 < length; i += 64) MD5Transform(context.state, in + i);
        index = 0;
    }
    // If no block was completed, i is still 0 and the input is appended behind the bytes already
    // held. What is copied always leaves the buffer short of 64 bytes.
    MD5_memcpy(context.buffer + index, in + i, length - i);
}

void MD5Final(std::uint8_t (&digest)[16], MD5_CTX& context) {
    std::uint8_t bits[8];
    // The message length has to be saved before padding, because MD5Update counts the padding too.
    MD5Encode(bits, context.count, 8);
    const std::size_t index = (context.count[0] >> 3) & 0x3F;
    // Fills up to byte 56 of a block, leaving eight for the length. At least one byte is always
    // added: index 3 takes 53, index 55 takes 1, and index 56 takes 64, running into another
    // block.
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    // These eight bytes complete the block, so MD5Update transforms it and the state is final
    // before it is encoded.
    MD5Update(context, bits, 8);
    MD5Encode(digest, context.state, 16);
    explicit_bzero(&context, sizeof context);
}

// Folds one 64-byte block into the state. The block is read byte by byte, so it needs no alignment
// and may point directly into the caller's input.
void MD5Transform(std::uint32_t (&state)[4], const std::uint8_t* block) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t x[16];
    MD5Decode(x, block, 64);

    // Instead of moving values between variables, each step names them one place further round: a,
    // d, c, b take the new value in turn. Each step uses the result of the one before, so the
    // order is fixed.
    NR_MD5_STEP(F, a, b, c, d, x[0], 7, 0xD76AA478u);
    NR_MD5_STEP(F, d, a, b, c, x[1], 12, 0xE8C7B756u);
    NR_MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070DBu);
    NR_MD5_STEP(F, b, c, d, a, x[3], 22, 0xC1BDCEEEu);
    NR_MD5_STEP(F, a, b, c, d, x[4], 7, 0xF57C0FAFu);
    NR_MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787C62Au);
    NR_MD5_STEP(F, c, d, a, b, x[6], 17, 0xA8304613u);
    NR_MD5_STEP(F, b, c, d, a, x[7], 22, 0xFD469501u);
    NR_MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098D8u);
    NR_MD5_STEP(F, d, a, b, c, x[9], 12, 0x8B44F7AFu);
    NR_MD5_STEP(F, c, d, a, b, x[10], 17, 0xFFFF5BB1u);
    NR_MD5_STEP(F, b, c, d, a, x[11], 22, 0x895CD7BEu);
    NR_MD5_STEP(F, a, b, c, d, x[12], 7, 0x6B901122u);
    NR_MD5_STEP(F, d, a, b, c, x[13], 12, 0xFD987193u);
    NR_MD5_STEP(F, c, d, a, b, x[14], 17, 0xA679438Eu);
    NR_MD5_STEP(F, b, c, d, a, x[15], 22, 0x49B40821u);

    // The second round takes the words five apart modulo 16, starting at 1: 1, 6, 11, 0 and so on.
    NR_MD5_STEP(G, a, b, c, d, x[1], 5, 0xF61E2562u);
    NR_MD5_STEP(G, d, a, b, c, x[6], 9, 0xC040B340u);
    NR_MD5_STEP(G, c, d, a, b, x[11], 14, 0x265E5A51u);
    NR_MD5_STEP(G, b, c, d, a, x[0], 20, 0xE9B6C7AAu);
    NR_MD5_STEP(G, a, b, c, d, x[5], 5, 0xD62F105Du);
    NR_MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453u);
    NR_MD5_STEP(G, c, d, a, b, x[15], 14, 0xD8A1E681u);
    NR_MD5_STEP(G, b, c, d, a, x[4], 20, 0xE7D3FBC8u);
    NR_MD5_STEP(G, a, b, c, d, x[9], 5, 0x21E1CDE6u);
    NR_MD5_STEP(G, d, a, b, c, x[14], 9, 0xC33707D6u);
    NR_MD5_STEP(G, c, d, a, b, x[3], 14, 0xF4D50D87u);
    NR_MD5_STEP(G, b, c, d, a, x[8], 20, 0x455A14EDu);
    NR_MD5_STEP(G, a, b, c, d, x[13], 5, 0xA9E3E905u);
    NR_MD5_STEP(G, d, a, b, c, x[2], 9, 0xFCEFA3F8u);
    NR_MD5_STEP(G, c, d, a, b, x[7], 14, 0x676F02D9u);
    NR_MD5_STEP(G, b, c, d, a, x[12], 20, 0x8D2A4C8Au);

    // Here the words are three apart, starting at 5.
    NR_MD5_STEP(H, a, b, c, d, x[5], 4, 0xFFFA3942u);
    NR_MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771F681u);
    NR_MD5_STEP(H, c, d, a, b, x[11], 16, 0x6D9D6122u);
    NR_MD5_STEP(H, b, c, d, a, x[14], 23, 0xFDE5380Cu);
    NR_MD5_STEP(H, a, b, c, d, x[1], 4, 0xA4BEEA44u);
    NR_MD5_STEP(H, d, a, b, c, x[4], 11, 0x4BDECFA9u);
    NR_MD5_STEP(H, c, d, a, b, x[7], 16, 0xF6BB4B60u);
    NR_MD5_STEP(H, b, c, d, a, x[10], 23, 0xBEBFBC70u);
    NR_MD5_STEP(H, a, b, c, d, x[13], 4, 0x289B7EC6u);
    NR_MD5_STEP(H, d, a, b, c, x[0], 11, 0xEAA127FAu);
    NR_MD5_STEP(H, c, d, a, b, x[3], 16, 0xD4EF3085u);
    NR_MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881D05u);
    NR_MD5_STEP(H, a, b, c, d, x[9], 4, 0xD9D4D039u);
    NR_MD5_STEP(H, d, a, b, c, x[12], 11, 0xE6DB99E5u);
    NR_MD5_STEP(H, c, d, a, b, x[15], 16, 0x1FA27CF8u);
    NR_MD5_STEP(H, b, c, d, a, x[2], 23, 0xC4AC5665u);

    // The last round goes seven apart, starting at 0.
    NR_MD5_STEP(I, a, b, c, d, x[0], 6, 0xF4292244u);
    NR_MD5_STEP(I, d, a, b, c, x[7], 10, 0x432AFF97u);
    NR_MD5_STEP(I, c, d, a, b, x[14], 15, 0xAB9423A7u);
    NR_MD5_STEP(I, b, c, d, a, x[5], 21, 0xFC93A039u);
    NR_MD5_STEP(I, a, b, c, d, x[12], 6, 0x655B59C3u);
    NR_MD5_STEP(I, d, a, b, c, x[3], 10, 0x8F0CCC92u);
    NR_MD5_STEP(I, c, d, a, b, x[10], 15, 0xFFEFF47Du);
    NR_MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845DD1u);
    NR_MD5_STEP(I, a, b, c, d, x[8], 6, 0x6FA87E4Fu);
    NR_MD5_STEP(I, d, a, b, c, x[15], 10, 0xFE2CE6E0u);
    NR_MD5_STEP(I, c, d, a, b, x[6], 15, 0xA3014314u);
    NR_MD5_STEP(I, b, c, d, a, x[13], 21, 0x4E0811A1u);
    NR_MD5_STEP(I, a, b, c, d, x[4], 6, 0xF7537E82u);
    NR_MD5_STEP(I, d, a, b, c, x[11], 10, 0xBD3AF235u);
    NR_MD5_STEP(I, c, d, a, b, x[2], 15, 0x2AD7D2BBu);
    NR_MD5_STEP(I, b, c, d, a, x[9], 21, 0xEB86D391u);

    // The steps' result is added to the old state modulo 2^32, not stored over it; this links each
    // block to those before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    explicit_bzero(x, sizeof x);
}

#undef NR_MD5_STEP

// Writes words as little-endian bytes on any host: 0x67452301 becomes 01 23 45 67. length counts
// bytes and must be a multiple of 4, as whole words are written. For the bit count this puts the
// low word first.
void MD5Encode(std::uint8_t* output, const std::uint32_t* input, std::size_t length) {
    for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<std::uint8_t>(input[i]);
        output[j + 1] = static_cast<std::uint8_t>(input[i] >> 8);
        output[j + 2] = static_cast<std::uint8_t>(input[i] >> 16);
        output[j + 3] = static_cast<std::uint8_t>(input[i] >> 24);
    }
}

// The inverse of MD5Encode, with the same rule for length. The casts come before the shifts
// because a plain byte would be promoted to signed int, and 0x80 or more shifted by 24 would reach
// the sign bit.
void MD5Decode(std::uint32_t* output, const std::uint8_t* input, std::size_t length) {
    for (std::size_t i = 0, j = 0; j < length; ++i, j += 4)
        output[i] = std::uint32_t(input[j]) | (std::uint32_t(input[j + 1]) << 8) |
                    (std::uint32_t(input[j + 2]) << 16) | (std::uint32_t(input[j + 3]) << 24);
}

// The length test lets empty input come with a null pointer, which memcpy itself need not accept
// even for zero bytes.
void MD5_memcpy(void* output, const void* input, std::size_t length) {
    if (length > 0) std::memcpy(output, input, length);
}

void MD5_memset(void* output, int value, std::size_t length) {
    if (length > 0) std::memset(output, value, length);
}

// The whole sequence for one complete buffer; the context lives only for this call and MD5Final
// clears it.
TMD5Digest MD5Buffer(const void* buffer, std::size_t length) {
    MD5_CTX context;
    MD5Init(context);
    MD5Update(context, buffer, length);
    std::uint8_t raw[16];
    MD5Final(raw, context);
    TMD5Digest digest;
    std::memcpy(digest.data(), raw, 16);
    return digest;
}

// Gives 32 upper-case digits, high half of each byte first: 0x0A becomes "0A". A comparison with
// lower-case text must allow for that.
std::string MD5DigestToStr(const TMD5Digest& digest) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string MD5HEX(const void* buffer, std::size_t length) {
    return MD5DigestToStr(MD5Buffer(buffer, length));
}

// Hashes the converted code page bytes, not the UTF-8 ones, so text outside ASCII gives a
// different digest here than its UTF-8 bytes do through the pointer form.
std::string MD5HEX(std::string_view text) {
    const std::string bytes = rtl::codec::FromUtf8(text);
    return MD5HEX(bytes.data(), bytes.size());
}

}  // namespace core
