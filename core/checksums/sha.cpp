// The SHA family over FIPS 180. Each class keeps its chaining words, the
// message length in bits and a partial block; a block is compressed as soon
// as it fills, straight from the caller's buffer when possible. After each
// compression the message-schedule words (and the block buffer when it was
// used) are wiped, so no message bytes linger in memory.
#include "core/checksums/sha.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Turns bytes or UTF-8 text into SHA digests. CalcSHA picks a class by digest size; UpdateStr
// converts text and hands it to Update, which counts the bits and lets Absorb cut the input into
// blocks for Compress. Final sizes a string and has FinalInto pad, store the chaining words
// big-endian and burn the object. Burn leaves those words zero, not at their start values, so Init
// must run before the object is used again. SHA-256 has two forms of its compression, which must
// give identical results.
constexpr std::uint32_t kK256[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u,
    0x923F82A4u, 0xAB1C5ED5u, 0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u,
    0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u, 0xE49B69C1u, 0xEFBE4786u,
    0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u,
    0x06CA6351u, 0x14292967u, 0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u,
    0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u, 0xA2BFE8A1u, 0xA81A664Bu,
    0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au,
    0x5B9CCA4Fu, 0x682E6FF3u, 0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u,
    0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

// The high half of each of the first 64 entries is the kK256 entry at the same index, a useful
// check if either table is touched.
constexpr std::uint64_t kK512[80] = {
    0x428A2F98D728AE22ULL, 0x7137449123EF65CDULL, 0xB5C0FBCFEC4D3B2FULL,
    0xE9B5DBA58189DBBCULL, 0x3956C25BF348B538ULL, 0x59F111F1B605D019ULL,
    0x923F82A4AF194F9BULL, 0xAB1C5ED5DA6D8118ULL, 0xD807AA98A3030242ULL,
    0x12835B0145706FBEULL, 0x243185BE4EE4B28CULL, 0x550C7DC3D5FFB4E2ULL,
    0x72BE5D74F27B896FULL, 0x80DEB1FE3B1696B1ULL, 0x9BDC06A725C71235ULL,
    0xC19BF174CF692694ULL, 0xE49B69C19EF14AD2ULL, 0xEFBE4786384F25E3ULL,
    0x0FC19DC68B8CD5B5ULL, 0x240CA1CC77AC9C65ULL, 0x2DE92C6F592B0275ULL,
    0x4A7484AA6EA6E483ULL, 0x5CB0A9DCBD41FBD4ULL, 0x76F988DA831153B5ULL,
    0x983E5152EE66DFABULL, 0xA831C66D2DB43210ULL, 0xB00327C898FB213FULL,
    0xBF597FC7BEEF0EE4ULL, 0xC6E00BF33DA88FC2ULL, 0xD5A79147930AA725ULL,
    0x06CA6351E003826FULL, 0x142929670A0E6E70ULL, 0x27B70A8546D22FFCULL,
    0x2E1B21385C26C926ULL, 0x4D2C6DFC5AC42AEDULL, 0x53380D139D95B3DFULL,
    0x650A73548BAF63DEULL, 0x766A0ABB3C77B2A8ULL, 0x81C2C92E47EDAEE6ULL,
    0x92722C851482353BULL, 0xA2BFE8A14CF10364ULL, 0xA81A664BBC423001ULL,
    0xC24B8B70D0F89791ULL, 0xC76C51A30654BE30ULL, 0xD192E819D6EF5218ULL,
    0xD69906245565A910ULL, 0xF40E35855771202AULL, 0x106AA07032BBD1B8ULL,
    0x19A4C116B8D2D0C8ULL, 0x1E376C085141AB53ULL, 0x2748774CDF8EEB99ULL,
    0x34B0BCB5E19B48A8ULL, 0x391C0CB3C5C95A63ULL, 0x4ED8AA4AE3418ACBULL,
    0x5B9CCA4F7763E373ULL, 0x682E6FF3D6B2B8A3ULL, 0x748F82EE5DEFB2FCULL,
    0x78A5636F43172F60ULL, 0x84C87814A1F0AB72ULL, 0x8CC702081A6439ECULL,
    0x90BEFFFA23631E28ULL, 0xA4506CEBDE82BDE9ULL, 0xBEF9A3F7B2C67915ULL,
    0xC67178F2E372532BULL, 0xCA273ECEEA26619CULL, 0xD186B8C721C0C207ULL,
    0xEADA7DD6CDE0EB1EULL, 0xF57D4F7FEE6ED178ULL, 0x06F067AA72176FBAULL,
    0x0A637DC5A2C898A6ULL, 0x113F9804BEF90DAEULL, 0x1B710B35131C471BULL,
    0x28DB77F523047D84ULL, 0x32CAAB7B40C72493ULL, 0x3C9EBE0A15C9BEBCULL,
    0x431D67C49C100D4CULL, 0x4CC5D4BECB3E42B6ULL, 0x597F299CFC657E2AULL,
    0x5FCB6FAB3AD6FAECULL, 0x6C44198C4A475817ULL,
};

constexpr std::uint32_t kInit256[8] = {
    0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
    0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u,
};

constexpr std::uint64_t kInit512[8] = {
    0x6A09E667F3BCC908ULL, 0xBB67AE8584CAA73BULL, 0x3C6EF372FE94F82BULL,
    0xA54FF53A5F1D36F1ULL, 0x510E527FADE682D1ULL, 0x9B05688C2B3E6C1FULL,
    0x1F83D9ABFB41BD6BULL, 0x5BE0CD19137E2179ULL,
};

constexpr std::uint64_t kInit384[8] = {
    0xCBBB9D5DC1059ED8ULL, 0x629A292A367CD507ULL, 0x9159015A3070DD17ULL,
    0x152FECD8F70E5939ULL, 0x67332667FFC00B31ULL, 0x8EB44A8768581511ULL,
    0xDB0C2E0D64F98FA7ULL, 0x47B5481DBEFA4FA4ULL,
};

constexpr std::uint32_t kInitSha1[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                         0xC3D2E1F0u};

// n must stay within 1 to 31: at 0 the other shift would be by 32, which is undefined for a 32-bit
// value. The callers pass constants in that range.
inline std::uint32_t Rotl32(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline std::uint32_t Rotr32(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }
inline std::uint64_t Rotr64(std::uint64_t v, int n) { return (v >> n) | (v << (64 - n)); }

// Building the word from single bytes works at any address and on any byte order. The casts come
// before the shifts because a byte promotes to signed int, where p[0] << 24 could overflow.
inline std::uint32_t LoadBE32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
inline std::uint64_t LoadBE64(const std::uint8_t* p) {
    return (std::uint64_t(LoadBE32(p)) << 32) | LoadBE32(p + 4);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}
inline void StoreBE64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

// Feeds bytes through a block buffer of BlockSize: completes a partial block
// first, compresses whole blocks straight from the input, keeps the rest.
template <std::size_t BlockSize, typename CompressFn>
void Absorb(std::uint8_t (&buffer)[BlockSize], std::size_t& index, const void* data,
            std::size_t count, CompressFn compress) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (index > 0) {
        // Takes only what still fits. With 64-byte blocks, index 60 and count 10, n is 4: the
        // block fills and is compressed, and the other 6 bytes end up at the start of buffer with
        // index 6.
        const std::size_t n = count < BlockSize - index ? count : BlockSize - index;
        std::memcpy(buffer + index, p, n);
        index += n;
        p += n;
        count -= n;
        // The block is still open, so all input has been taken. index is below BlockSize on every
        // way out, and FinalInto needs that free byte for its 0x80.
        if (index < BlockSize) return;
        compress(buffer);
        explicit_bzero(buffer, BlockSize);
        index = 0;
    }
    while (count >= BlockSize) {
        compress(p);
        p += BlockSize;
        count -= BlockSize;
    }
    // index is 0 here, since a partial block was completed above or the function returned, so the
    // rest goes to the start of buffer and index is set, not added to.
    if (count > 0) {
        std::memcpy(buffer, p, count);
        index = count;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TSHA

std::unique_ptr<TSHA> TSHA::CreateForBits(int bits) {
    // The constructors run Init, so the object comes back ready for Update.
    switch (bits) {
    case 160: return std::make_unique<TSHA1>();
    case 256: return std::make_unique<TSHA256>();
    case 384: return std::make_unique<TSHA384>();
    case 512: return std::make_unique<TSHA512>();
    default: throw rtl::Exception("Invalid SHA bit count");
    }
}

void TSHA::UpdateStr(std::string_view text) {
    if (text.empty()) return;
    const std::string bytes = rtl::codec::FromUtf8(text);
    Update(bytes.data(), bytes.size());
}

std::string TSHA::Final() {
    // The string gets its full size first because FinalInto writes DigestLength bytes without
    // checking the room.
    std::string digest(static_cast<std::size_t>(DigestLength()), '\0');
    FinalInto(digest.data());
    return digest;
}

std::string TSHA::ToHEX(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (bytes.empty()) return "00";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// ---------------------------------------------------------------------------
// SHA-1

void TSHA1::Init() {
    std::memcpy(h_, kInitSha1, sizeof h_);
    bitLength_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    index_ = 0;
}

void TSHA1::Burn() {
    // explicit_bzero is used because the compiler may drop a plain memset on memory that is not
    // read again, as in the destructor.
    explicit_bzero(h_, sizeof h_);
    explicit_bzero(&bitLength_, sizeof bitLength_);
    explicit_bzero(buffer_, sizeof buffer_);
    index_ = 0;
}

void TSHA1::Compress(const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBE32(block + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
#pragma GCC unroll 20
    for (int t = 0; t < 20; ++t) {
        const std::uint32_t tmp = Rotl32(a, 5) + ((b & c) | (~b & d)) + e + 0x5A827999u + w[t];
        // The moves run from e back to a so that each variable is read before it is overwritten;
        // tmp holds the new a, computed from the old values.
        e = d; d = c; c = Rotl32(b, 30); b = a; a = tmp;
    }
#pragma GCC unroll 20
    for (int t = 20; t < 40; ++t) {
        const std::uint32_t tmp = Rotl32(a, 5) + (b ^ c ^ d) + e + 0x6ED9EBA1u + w[t];
        e = d; d = c; c = Rotl32(b, 30); b = a; a = tmp;
    }
#pragma GCC unroll 20
    for (int t = 40; t < 60; ++t) {
        const std::uint32_t tmp =
            Rotl32(a, 5) + ((b & c) | (b & d) | (c & d)) + e + 0x8F1BBCDCu + w[t];
        e = d; d = c; c = Rotl32(b, 30); b = a; a = tmp;
    }
#pragma GCC unroll 20
    for (int t = 60; t < 80; ++t) {
        const std::uint32_t tmp = Rotl32(a, 5) + (b ^ c ^ d) + e + 0xCA62C1D6u + w[t];
        e = d; d = c; c = Rotl32(b, 30); b = a; a = tmp;
    }
    // Adding to the previous chaining words, instead of replacing them, ties this block to the
    // ones before it and keeps the rounds from simply being run backwards.
    h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d; h_[4] += e;
    explicit_bzero(w, sizeof w);
}

void TSHA1::Update(const void* buffer, std::size_t count) {
    bitLength_ += static_cast<std::uint64_t>(count) << 3;
    Absorb(buffer_, index_, buffer, count, [this](const std::uint8_t* b) { Compress(b); });
}

void TSHA1::FinalInto(void* destination) {
    const std::uint64_t bits = bitLength_;
    buffer_[index_++] = 0x80;
    // The last 8 bytes of a block are reserved for the length. A 55-byte tail gives index_ 56 and
    // one block is enough; a 56-byte tail gives 57, so this block is zero-filled and compressed
    // and the length goes into a second one.
    if (index_ > 56) {
        std::memset(buffer_ + index_, 0, 64 - index_);
        Compress(buffer_);
        index_ = 0;
    }
    std::memset(buffer_ + index_, 0, 56 - index_);
    StoreBE64(buffer_ + 56, bits);
    Compress(buffer_);
    auto* out = static_cast<std::uint8_t*>(destination);
    for (int i = 0; i < 5; ++i) StoreBE32(out + 4 * i, h_[i]);
    // Burning comes last because the digest is read from h_.
    Burn();
}

// ---------------------------------------------------------------------------
// SHA-256

void TSHA256::Init() {
    std::memcpy(h_, kInit256, sizeof h_);
    bitLength_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    index_ = 0;
}

void TSHA256::Burn() {
    explicit_bzero(h_, sizeof h_);
    explicit_bzero(&bitLength_, sizeof bitLength_);
    explicit_bzero(buffer_, sizeof buffer_);
    index_ = 0;
}

#if defined(__x86_64__)
namespace {

// SHA-256 blocks on the processor's SHA extensions (x86 since about 2017):
// a tenth of the portable rounds' time, which the sealed links pay on every
// message. The message schedule stays in registers, so there is nothing to
// wipe afterwards.
bool HaveShaExtensions() {
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    // Kept now because the next query overwrites c. SSSE3 is tested as well since the byte shuffle
    // and alignr instructions belong to it.
    const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return sse41 && (b & bit_SHA) != 0;
}

// Set once during static initialization. A hash computed by another file's initializer before that
// sees false and takes the portable rounds, with the same digest.
const bool kShaExtensions = HaveShaExtensions();

// The target attribute lets this one function use the instructions whatever the build flags allow
// elsewhere. Call it only when kShaExtensions is true: a processor lacking them would raise an
// illegal instruction.
__attribute__((target("sha,sse4.1"))) void CompressShaExtensions(std::uint32_t h[8], const std::uint8_t* block) {
    // Reverses the bytes inside each 32-bit lane, since the message words are big-endian and x86
    // loads little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
    // The instructions hold the state as ABEF and CDGH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    // From the lowest lane up, tmp is b a d c and state1 becomes h g f e. The alignr below joins f
    // e with b a into state0, and the blend keeps h g and takes d c into state1.
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);
    const __m128i abef = state0;
    const __m128i cdgh = state1;
    __m128i w[4];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        // w is a ring of four vectors covering the last 16 schedule words. From i = 4 on, x still
        // holds w[t-16] to w[t-13] and is overwritten by the new four; w[(i + 1) & 3] is the next
        // oldest and w[(i + 3) & 3] the newest.
        __m128i& x = w[i & 3];
        if (i < 4) {
            x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);
        } else {
            // w[t] = s1(w[t-2]) + w[t-7] + s0(w[t-15]) + w[t-16], four at a time.
            const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(x, w[(i + 1) & 3]),
                                              _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
            x = _mm_sha256msg2_epu32(sum, w[(i + 3) & 3]);
        }
        __m128i msg = _mm_add_epi32(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK256 + 4 * i)));
        // Each rnds2 does two rounds with the two low lanes of msg, so the shuffle brings the
        // upper two down for the second. After two rounds the old ABEF is the new CDGH, which is
        // why state0 and state1 swap roles and are back in place after four.
        state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
        msg = _mm_shuffle_epi32(msg, 0x0E);
        state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
    // Undoes the entry shuffle: tmp becomes a b e f and state1 g h c d, from which the blend picks
    // a b c d and the alignr e f g h.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(tmp, state1, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(state1, tmp, 8));
}

}  // namespace
#endif

void TSHA256::Compress(const std::uint8_t* block) {
#if defined(__x86_64__)
    if (kShaExtensions) {
        CompressShaExtensions(h_, block);
        return;
    }
#endif
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = LoadBE32(block + 4 * t);
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = Rotr32(w[t - 15], 7) ^ Rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = Rotr32(w[t - 2], 17) ^ Rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    std::uint32_t e = h_[4], f = h_[5], g = h_[6], h = h_[7];
#pragma GCC unroll 64
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) +
                                 ((e & f) ^ (~e & g)) + kK256[t] + w[t];
        const std::uint32_t t2 =
            (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // e = d + t1 has to come before d = c, and a is set last, after b has taken its old value.
        h = g; g = f; f = e; e = d + t1;
        d = c; c = b; b = a; a = t1 + t2;
    }
    h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d;
    h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
    explicit_bzero(w, sizeof w);
}

void TSHA256::Update(const void* buffer, std::size_t count) {
    bitLength_ += static_cast<std::uint64_t>(count) << 3;
    Absorb(buffer_, index_, buffer, count, [this](const std::uint8_t* b) { Compress(b); });
}

void TSHA256::FinalInto(void* destination) {
    const std::uint64_t bits = bitLength_;
    buffer_[index_++] = 0x80;
    if (index_ > 56) {
        std::memset(buffer_ + index_, 0, 64 - index_);
        Compress(buffer_);
        index_ = 0;
    }
    std::memset(buffer_ + index_, 0, 56 - index_);
    StoreBE64(buffer_ + 56, bits);
    Compress(buffer_);
    auto* out = static_cast<std::uint8_t*>(destination);
    for (int i = 0; i < 8; ++i) StoreBE32(out + 4 * i, h_[i]);
    Burn();
}

// ---------------------------------------------------------------------------
// SHA-384 / SHA-512

void TSHA512Base::Start(const std::uint64_t (&initial)[8], int digestLength) {
    std::memcpy(h_, initial, sizeof h_);
    bitLengthLow_ = 0;
    bitLengthHigh_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    index_ = 0;
    // Both variants share this code, so the length is kept per object. FinalInto cuts the output
    // to it, and Burn leaves it set so that DigestLength keeps answering.
    digestLength_ = digestLength;
}

void TSHA384::Init() { Start(kInit384, 48); }
void TSHA512::Init() { Start(kInit512, 64); }

void TSHA512Base::Burn() {
    explicit_bzero(h_, sizeof h_);
    explicit_bzero(&bitLengthLow_, sizeof bitLengthLow_);
    explicit_bzero(&bitLengthHigh_, sizeof bitLengthHigh_);
    explicit_bzero(buffer_, sizeof buffer_);
    index_ = 0;
}

void TSHA512Base::Compress(const std::uint8_t* block) {
    std::uint64_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBE64(block + 8 * t);
    for (int t = 16; t < 80; ++t) {
        const std::uint64_t s0 = Rotr64(w[t - 15], 1) ^ Rotr64(w[t - 15], 8) ^ (w[t - 15] >> 7);
        const std::uint64_t s1 = Rotr64(w[t - 2], 19) ^ Rotr64(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint64_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    std::uint64_t e = h_[4], f = h_[5], g = h_[6], h = h_[7];
#pragma GCC unroll 80
    for (int t = 0; t < 80; ++t) {
        const std::uint64_t t1 = h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) +
                                 ((e & f) ^ (~e & g)) + kK512[t] + w[t];
        const std::uint64_t t2 =
            (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g; g = f; f = e; e = d + t1;
        d = c; c = b; b = a; a = t1 + t2;
    }
    h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d;
    h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
    explicit_bzero(w, sizeof w);
}

void TSHA512Base::Update(const void* buffer, std::size_t count) {
    // 128-bit bit count: count * 8 may carry into the high word.
    const std::uint64_t addLow = static_cast<std::uint64_t>(count) << 3;
    // The shift above drops the top three bits of count; these are the bits that belong in the
    // high word.
    const std::uint64_t addHigh = static_cast<std::uint64_t>(count) >> 61;
    bitLengthLow_ += addLow;
    // A sum smaller than what was added has wrapped: with the low word at 2^64 - 8, one more byte
    // adds 8 and gives 0, and 0 < 8 carries 1 into the high word.
    bitLengthHigh_ += addHigh + (bitLengthLow_ < addLow ? 1 : 0);
    Absorb(buffer_, index_, buffer, count, [this](const std::uint8_t* b) { Compress(b); });
}

void TSHA512Base::FinalInto(void* destination) {
    const std::uint64_t low = bitLengthLow_, high = bitLengthHigh_;
    const int digestLength = digestLength_;
    buffer_[index_++] = 0x80;
    // 16 bytes are reserved for the length, so the limit is 112: a 111-byte tail still closes in
    // one block, while a 112-byte tail gives index_ 113 and needs a second.
    if (index_ > 112) {
        std::memset(buffer_ + index_, 0, 128 - index_);
        Compress(buffer_);
        index_ = 0;
    }
    std::memset(buffer_ + index_, 0, 112 - index_);
    StoreBE64(buffer_ + 112, high);
    StoreBE64(buffer_ + 120, low);
    Compress(buffer_);
    // All eight words are laid out first, then only the leading digestLength bytes leave: SHA-384
    // drops the last two words. The local copy is wiped because it holds the full state.
    std::uint8_t full[64];
    for (int i = 0; i < 8; ++i) StoreBE64(full + 8 * i, h_[i]);
    std::memcpy(destination, full, static_cast<std::size_t>(digestLength));
    explicit_bzero(full, sizeof full);
    Burn();
}

// ---------------------------------------------------------------------------

std::string CalcSHA(int bits, std::string_view text) {
    // An unsupported size throws here, before any text is converted. An empty text adds nothing,
    // so the result is the digest of the empty message.
    const auto sha = TSHA::CreateForBits(bits);
    sha->UpdateStr(text);
    return sha->Final();
}

std::string SHA256(std::string_view text) { return CalcSHA(256, text); }

std::string SHA256HEX(std::string_view text) { return TSHA::ToHEX(SHA256(text)); }


}  // namespace core
