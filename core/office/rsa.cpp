// RSA arithmetic of the office link (see the header for the records and the
// block form). Numbers are arrays of 32-bit words, least significant first;
// working numbers hold 65 words, products 130. Every function takes explicit
// word counts and leaves the caller's arrays as large as it declared them.
#include "core/office/rsa.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace core {

namespace {

using W = std::uint32_t;
using DW = std::uint64_t;

// 2048-bit numbers fill 64 words; the 65th takes the carry when ModInv adds the modulus before
// subtracting.
constexpr int kWords = 65;
constexpr int kWide = 130;
// Room for a product shifted by the division's normalisation.
constexpr int kDivRoom = kWide + 2;
constexpr int kMinBits = 56;   // 7 bytes a block: one payload byte
constexpr int kMaxBits = 2048;

// explicit_bzero is not optimised away, as a plain memset of memory about to go out of scope may
// be.
void Wipe(void* p, std::size_t n)
{
    explicit_bzero(p, n);
}

// A fixed-size number that starts at zero and is erased when it goes out of scope, also when an
// exception unwinds. The routines rely on the zero start: many set only one word, or only the low
// words. It cannot be copied by assignment; values move through Copy.
template <std::size_t N>
struct Num {
    W w[N];
    Num() { std::memset(w, 0, sizeof w); }
    ~Num() { Wipe(w, sizeof w); }
    Num(const Num&) = delete;
    Num& operator=(const Num&) = delete;
    W* operator*() { return w; }
};
using Word = Num<kWords>;
using Wide = Num<kWide>;

// Counts the words up to the highest non-zero one: {5, 0, 0} gives 1, and zero gives 0.
int Len(const W* a, int n)
{
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// Returns -1, 0 or 1. Both lengths are trimmed first, so numbers held in arrays of different size
// compare by value: {7, 0} equals {7}.
int Cmp(const W* a, int an, const W* b, int bn)
{
    an = Len(a, an);
    bn = Len(b, bn);
    if (an != bn) return an < bn ? -1 : 1;
    for (int i = an - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Words of r beyond a are zeroed and words of a beyond rn are dropped. r is cleared before a is
// read, so the two must be different arrays.
void Copy(W* r, int rn, const W* a, int an)
{
    std::memset(r, 0, sizeof(W) * rn);
    std::memcpy(r, a, sizeof(W) * std::min(rn, an));
}

// a -= b (a >= b), over an words.
void SubIn(W* a, int an, const W* b, int bn)
{
    DW borrow = 0;
    for (int i = 0; i < an; ++i) {
        const DW bi = i < bn ? b[i] : 0;
        // A negative difference wraps in 64 bits and sets bit 63, which becomes the next borrow.
        // For 0 - 1 the word stored is 0xFFFFFFFF and the borrow is 1.
        const DW d = static_cast<DW>(a[i]) - bi - borrow;
        a[i] = static_cast<W>(d);
        borrow = (d >> 63) & 1;
    }
}

// a += b, over an words; the carry beyond an is dropped.
void AddIn(W* a, int an, const W* b, int bn)
{
    DW carry = 0;
    for (int i = 0; i < an; ++i) {
        const DW s = static_cast<DW>(a[i]) + (i < bn ? b[i] : 0) + carry;
        a[i] = static_cast<W>(s);
        carry = s >> 32;
    }
}

void AddSmall(W* a, int an, W v)
{
    AddIn(a, an, &v, 1);
}

void SubSmall(W* a, int an, W v)
{
    SubIn(a, an, &v, 1);
}

// r (an + bn words) = a * b.
void Mul(W* r, const W* a, int an, const W* b, int bn)
{
    // r is cleared before the factors are read, so it must not be the same array as a or b.
    // Clearing the full width also covers the words that the trimmed loops skip.
    std::memset(r, 0, sizeof(W) * (an + bn));
    an = Len(a, an);
    bn = Len(b, bn);
    for (int i = 0; i < an; ++i) {
        DW carry = 0;
        for (int j = 0; j < bn; ++j) {
            // Cannot overflow: the largest case, (2^32-1)^2 + 2(2^32-1), is exactly 2^64-1.
            const DW t = static_cast<DW>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<W>(t);
            carry = t >> 32;
        }
        // A plain store is enough, because earlier rows reached only r[i + bn - 1].
        r[i + bn] = static_cast<W>(carry);
    }
}

// Long division: q (un words, may be null) = u / v, r (rn >= Len(v) words)
// = u mod v. v must not be 0. Knuth's algorithm D with the divisor shifted
// so that its top word has its top bit set.
void DivMod(const W* u, int un, const W* v, int vn, W* q, W* r, int rn)
{
    un = Len(u, un);
    vn = Len(v, vn);
    // Only as many words as u has after trimming are cleared; higher words of q keep what the
    // caller left there, so a caller that reads them must pass a zeroed array.
    if (q) std::memset(q, 0, sizeof(W) * std::max(un, 1));
    // The quotient is 0 and u itself is the remainder. r must not be u's array, since Copy clears
    // it first.
    if (un < vn) {
        Copy(r, rn, u, un);
        return;
    }
    // Algorithm D below looks at the divisor's second word, so a one-word divisor is divided here
    // word by word. For u = 2^32 + 5 and v = 3, the top word leaves 1, then 4294967301 / 3 gives
    // 1431655767, remainder 0.
    if (vn == 1) {
        DW rem = 0;
        for (int i = un - 1; i >= 0; --i) {
            const DW cur = (rem << 32) | u[i];
            if (q) q[i] = static_cast<W>(cur / v[0]);
            rem = cur % v[0];
        }
        std::memset(r, 0, sizeof(W) * rn);
        r[0] = static_cast<W>(rem);
        return;
    }
    // With the divisor's top bit set, the quotient word guessed from the top words is at most
    // slightly too large. The shift s may be 0, and then the lines below must avoid a shift by 32,
    // which is undefined for 32-bit words.
    const int s = __builtin_clz(v[vn - 1]);
    Num<kDivRoom> vnBuf, unBuf;
    W* vv = vnBuf.w;
    W* uu = unBuf.w;
    for (int i = vn - 1; i > 0; --i)
        vv[i] = s ? (v[i] << s) | (v[i - 1] >> (32 - s)) : v[i];
    vv[0] = v[0] << s;
    // The dividend gets one extra word for the bits shifted out at the top.
    uu[un] = s ? u[un - 1] >> (32 - s) : 0;
    for (int i = un - 1; i > 0; --i)
        uu[i] = s ? (u[i] << s) | (u[i - 1] >> (32 - s)) : u[i];
    uu[0] = u[0] << s;
    const DW base = DW{1} << 32;
    for (int j = un - vn; j >= 0; --j) {
        const DW top = (static_cast<DW>(uu[j + vn]) << 32) | uu[j + vn - 1];
        DW qhat = top / vv[vn - 1];
        DW rhat = top % vv[vn - 1];
        // Corrects the guess with the divisor's second word, leaving it at most one too large.
        // Once rhat reaches 2^32 the test can no longer hold, and shifting rhat would lose its top
        // bits, so the loop stops. The first condition also keeps the product within 64 bits.
        while (qhat >= base || qhat * vv[vn - 2] > ((rhat << 32) | uu[j + vn - 2])) {
            --qhat;
            rhat += vv[vn - 1];
            if (rhat >= base) break;
        }
        std::int64_t borrow = 0;
        DW carry = 0;
        for (int i = 0; i < vn; ++i) {
            const DW p = qhat * vv[i] + carry;
            carry = p >> 32;
            // Subtracts qhat times the divisor in place; t is signed so that a negative value
            // shows the borrow.
            const std::int64_t t = static_cast<std::int64_t>(uu[i + j]) - borrow - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
            uu[i + j] = static_cast<W>(t);
            borrow = t < 0 ? 1 : 0;
        }
        const std::int64_t t = static_cast<std::int64_t>(uu[j + vn]) - borrow - static_cast<std::int64_t>(carry);
        uu[j + vn] = static_cast<W>(t);
        // The guess was still one too large: take one off and add the divisor back once. The last
        // carry cancels the borrow left in the top word.
        if (t < 0) {
            --qhat;
            DW c = 0;
            for (int i = 0; i < vn; ++i) {
                const DW sum = static_cast<DW>(uu[i + j]) + vv[i] + c;
                uu[i + j] = static_cast<W>(sum);
                c = sum >> 32;
            }
            uu[j + vn] += static_cast<W>(c);
        }
        if (q) q[j] = static_cast<W>(qhat);
    }
    // What remains in uu is the remainder times 2^s, so it is shifted back down.
    std::memset(r, 0, sizeof(W) * rn);
    for (int i = 0; i < vn && i < rn; ++i)
        r[i] = s ? (uu[i] >> s) | (uu[i + 1] << (32 - s)) : uu[i];
}

// r (mn words) = a * b mod m, a and b below m.
void ModMul(W* r, const W* a, const W* b, const W* m, int mn)
{
    // Operands below m give a product that fits 2 * mn words. Because it is built in its own
    // buffer, r may be the same array as a or b.
    Wide product;
    Mul(product.w, a, mn, b, mn);
    DivMod(product.w, 2 * mn, m, mn, nullptr, r, mn);
}

// r (mn words) = b^x mod m, b below m: the exponent read in 2-bit groups
// from the top with b, b^2 and b^3 precomputed.
void ModPow(W* r, const W* b, const W* x, int xn, const W* m, int mn)
{
    // pre[0] stays unused, since a zero group needs no multiplication.
    Word pre[4];
    Copy(pre[1].w, kWords, b, mn);
    ModMul(pre[2].w, b, b, m, mn);
    ModMul(pre[3].w, pre[2].w, b, m, mn);
    Word t, tmp;
    // Starting from 1 makes an exponent of 0 yield 1, except modulo 1, where every result is 0.
    t.w[0] = 1;
    if (Len(m, mn) == 1 && m[0] == 1) t.w[0] = 0;
    xn = Len(x, xn);
    bool leading = true;
    for (int i = xn - 1; i >= 0; --i) {
        for (int shift = 30; shift >= 0; shift -= 2) {
            const int g = (x[i] >> shift) & 3;
            if (leading) {
                if (g == 0) continue;
                leading = false;
            }
            // Two squarings raise t to the fourth power, making room for the next two exponent
            // bits. For x = 13 (binary 11 01): t becomes b^3, then b^12, then b^12 * b = b^13.
            ModMul(tmp.w, t.w, t.w, m, mn);
            ModMul(t.w, tmp.w, tmp.w, m, mn);
            if (g != 0) {
                ModMul(tmp.w, t.w, pre[g].w, m, mn);
                Copy(t.w, kWords, tmp.w, mn);
            }
        }
    }
    Copy(r, mn, t.w, mn);
}

// r (mn words) = a^-1 mod m by the extended Euclid over non-negative
// remainders; false when a and m share a factor.
bool ModInv(W* r, const W* a, const W* m, int mn)
{
    // Throughout the loop r0 = t0 * a and r1 = t1 * a hold modulo m, starting from r0 = m, t0 = 0
    // and r1 = a mod m, t1 = 1. For a = 3, m = 20 the remainders run 20, 3, 2, 1, 0 and t0 ends at
    // 7; 3 * 7 = 21, which is 1 mod 20.
    Word r0, r1, t0, t1, quot, rem, tmp;
    Wide product;
    Copy(r0.w, kWords, m, mn);
    DivMod(a, mn, m, mn, nullptr, r1.w, kWords);
    t1.w[0] = 1;
    while (Len(r1.w, kWords) != 0) {
        // Declared inside the loop so that each round starts with zeros; DivMod does not clear the
        // high words of the quotient.
        Num<kWide> qWide;
        DivMod(r0.w, kWords, r1.w, kWords, qWide.w, rem.w, kWords);
        Copy(quot.w, kWords, qWide.w, kWords);
        Copy(r0.w, kWords, r1.w, kWords);
        Copy(r1.w, kWords, rem.w, kWords);
        // t0 - quot * t1, kept in 0 .. m - 1.
        DivMod(quot.w, kWords, m, mn, nullptr, tmp.w, kWords);
        Mul(product.w, tmp.w, mn, t1.w, mn);
        DivMod(product.w, 2 * mn, m, mn, nullptr, tmp.w, kWords);
        if (Cmp(t0.w, kWords, tmp.w, kWords) >= 0) {
            SubIn(t0.w, kWords, tmp.w, kWords);
        } else {
            // Adding m first keeps the unsigned subtraction from going below zero.
            AddIn(t0.w, kWords, m, mn);
            SubIn(t0.w, kWords, tmp.w, kWords);
        }
        Copy(rem.w, kWords, t0.w, kWords);
        Copy(t0.w, kWords, t1.w, kWords);
        Copy(t1.w, kWords, rem.w, kWords);
    }
    // r0 now holds the greatest common divisor; an inverse exists only when it is 1. On failure r
    // is left untouched.
    if (!(Len(r0.w, kWords) == 1 && r0.w[0] == 1)) return false;
    Copy(r, mn, t0.w, mn);
    return true;
}

// Remainder by a one-word divisor, from the top word down; v must not be 0. Since rem stays below
// v, the shifted value fits 64 bits.
W ModSmall(const W* a, int an, W v)
{
    DW rem = 0;
    for (int i = Len(a, an) - 1; i >= 0; --i) rem = ((rem << 32) | a[i]) % v;
    return static_cast<W>(rem);
}

// Reads bytes with the most significant first: 01 00 02 becomes 0x010002. Bytes that would lie
// beyond n words are dropped.
void FromBytes(W* a, int n, const std::uint8_t* bytes, std::size_t len)
{
    std::memset(a, 0, sizeof(W) * n);
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t j = len - 1 - i;  // byte position from the low end
        if (j / 4 < static_cast<std::size_t>(n))
            a[j / 4] |= static_cast<W>(bytes[i]) << (8 * (j % 4));
    }
}

// The reverse of FromBytes: right-aligned in len bytes with leading zeros; higher bytes that do
// not fit are dropped.
void ToBytes(std::uint8_t* out, std::size_t len, const W* a, int n)
{
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t j = len - 1 - i;
        out[i] = j / 4 < static_cast<std::size_t>(n) ? static_cast<std::uint8_t>(a[j / 4] >> (8 * (j % 4))) : 0;
    }
}

// Block size in bytes, 64 for a 512-bit key, or 0 when the bit count is out of range. It is read
// at offset 2 for both kinds of key, so both records must keep it there.
int BlockBytes(const void* key)
{
    std::uint16_t bits;
    std::memcpy(&bits, static_cast<const std::uint8_t*>(key) + 2, 2);
    if (bits < kMinBits || bits > kMaxBits) return 0;
    return bits / 8;
}

// The leading size word tells the kinds apart; any value other than the public size is treated as
// a private record.
bool IsPublic(const void* key)
{
    std::uint16_t size;
    std::memcpy(&size, key, 2);
    return size == kRsaPublicKeySize;
}

// Applies the key to one k-byte block.
int ApplyKey(const void* key, const std::uint8_t* in, std::uint8_t* out, int k)
{
    Word m, n, result;
    FromBytes(m.w, kWords, in, k);
    if (IsPublic(key)) {
        const auto* pub = static_cast<const TRsaPublicKey*>(key);
        FromBytes(n.w, kWords, pub->Modulus, sizeof pub->Modulus);
        // RSA works on numbers below the modulus; a larger block could not be recovered and is
        // refused.
        if (Cmp(m.w, kWords, n.w, kWords) >= 0) return rsaBadBlock;
        Word e;
        FromBytes(e.w, kWords, pub->Exponent, sizeof pub->Exponent);
        const int mn = Len(n.w, kWords);
        ModPow(result.w, m.w, e.w, kWords, n.w, mn);
        ToBytes(out, k, result.w, mn);
        return rsaOk;
    }
    const auto* priv = static_cast<const TRsaPrivateKey*>(key);
    FromBytes(n.w, kWords, priv->Modulus, sizeof priv->Modulus);
    if (Cmp(m.w, kWords, n.w, kWords) >= 0) return rsaBadBlock;
    // The private power is computed modulo each prime and joined by the Chinese remainder theorem,
    // which needs two half-size powers instead of one full-size power.
    Word p, q, dp, dq, qinv, reduced, mp, mq, t, tmp;
    FromBytes(p.w, kWords, priv->Prime1, sizeof priv->Prime1);
    FromBytes(q.w, kWords, priv->Prime2, sizeof priv->Prime2);
    FromBytes(dp.w, kWords, priv->Exponent1, sizeof priv->Exponent1);
    FromBytes(dq.w, kWords, priv->Exponent2, sizeof priv->Exponent2);
    FromBytes(qinv.w, kWords, priv->Coefficient, sizeof priv->Coefficient);
    const int pn = Len(p.w, kWords);
    const int qn = Len(q.w, kWords);
    // A damaged record must not divide by zero.
    if (pn == 0 || qn == 0) return rsaBadBlock;
    // ModPow needs its base below the modulus, so the block is reduced by each prime first.
    DivMod(m.w, kWords, p.w, pn, nullptr, reduced.w, kWords);
    ModPow(mp.w, reduced.w, dp.w, kWords, p.w, pn);
    DivMod(m.w, kWords, q.w, qn, nullptr, reduced.w, kWords);
    ModPow(mq.w, reduced.w, dq.w, kWords, q.w, qn);
    // mq is below q; reduce it modulo p as well for the difference.
    DivMod(mq.w, kWords, p.w, pn, nullptr, tmp.w, kWords);
    // t = (mp - mq) mod p; when the difference would be negative, p is brought in before
    // subtracting.
    if (Cmp(mp.w, kWords, tmp.w, kWords) >= 0) {
        Copy(t.w, kWords, mp.w, kWords);
        SubIn(t.w, kWords, tmp.w, kWords);
    } else {
        Copy(t.w, kWords, p.w, kWords);
        SubIn(t.w, kWords, tmp.w, kWords);
        AddIn(t.w, kWords, mp.w, kWords);
    }
    DivMod(qinv.w, kWords, p.w, pn, nullptr, reduced.w, kWords);
    // The result is mq + q * (t * qinv mod p). With p = 11, q = 5, qinv = 9 and block 13: mp = 7,
    // mq = 2, t = 5, 5 * 9 mod 11 = 1, so the result is 2 + 5 = 7, and 7^3 mod 55 is 13 again.
    ModMul(tmp.w, t.w, reduced.w, p.w, pn);
    Wide product;
    Mul(product.w, tmp.w, pn, q.w, qn);
    AddIn(product.w, kWide, mq.w, qn);
    Copy(result.w, kWords, product.w, kWords);
    ToBytes(out, k, result.w, kWords);
    return rsaOk;
}

void KernelRandom(void* buffer, std::size_t length)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = getrandom(p, length, 0);
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the
        // loop; other errors raise.
        if (got < 0) {
            if (errno == EINTR) continue;
            throw rtl::EOSError("getrandom failed", errno);
        }
        p += got;
        length -= static_cast<std::size_t>(got);
    }
}

// A candidate prime of b bits searched from the seed.
void SearchPrime(W* x, int words, const W* seed, int b)
{
    // Candidates have their top two bits set, so the product of two such b-bit primes has exactly
    // 2b bits. For b = 8: lo = 192, hi = 254, quarter = 64, and the seed adds 0 to 63.
    Word lo, hi, quarter, tmp, two, exp;
    lo.w[(b - 1) / 32] |= W{1} << ((b - 1) % 32);
    lo.w[(b - 2) / 32] |= W{1} << ((b - 2) % 32);
    quarter.w[(b - 2) / 32] |= W{1} << ((b - 2) % 32);
    hi.w[b / 32] |= W{1} << (b % 32);
    SubSmall(hi.w, kWords, 2);
    // x = lo + (seed mod 2^(b-2)).
    Copy(tmp.w, kWords, seed, words);
    for (int bit = b - 2; bit < kWords * 32; ++bit) tmp.w[bit / 32] &= ~(W{1} << (bit % 32));
    Copy(x, kWords, lo.w, kWords);
    AddIn(x, kWords, tmp.w, kWords);
    if ((x[0] & 1) == 0) AddSmall(x, kWords, 1);
    two.w[0] = 2;
    for (;;) {
        // Small divisors are tried first because they are cheap; the Fermat test to base 2, where
        // 2^x mod x must be 2, costs a full ModPow.
        bool passes = ModSmall(x, kWords, 3) != 0 && ModSmall(x, kWords, 5) != 0 &&
                      ModSmall(x, kWords, 7) != 0 && ModSmall(x, kWords, 11) != 0;
        if (passes) {
            const int xn = Len(x, kWords);
            ModPow(tmp.w, two.w, x, xn, x, xn);
            passes = Len(tmp.w, kWords) == 1 && tmp.w[0] == 2;
        }
        // gcd(x - 1, 3) = 1.
        if (passes) passes = ModSmall(x, kWords, 3) != 1;
        if (passes) return;
        // Past the top of the range the search goes on from the bottom: with b = 8, 255 - 64 + 2 =
        // 193. Steps of 2 keep x odd.
        if (Cmp(x, kWords, hi.w, kWords) > 0) SubIn(x, kWords, quarter.w, kWords);
        AddSmall(x, kWords, 2);
    }
}

// Right-aligns the digits in size bytes, so "0F" with size 4 gives 00 00 00 0F. The text must have
// an even number of digits and at most 2 * size of them.
std::string HexToBytes(const char* hex, std::size_t size)
{
    std::string out(size, '\0');
    const std::size_t len = std::strlen(hex) / 2;
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i < len; ++i)
        out[size - len + i] = static_cast<char>(value(hex[2 * i]) * 16 + value(hex[2 * i + 1]));
    return out;
}

#include "core/office/rsa_default_key.inc"

}  // namespace

// output must have room for RsaEncryptedSize bytes. Empty input gives no blocks and rsaOk; on an
// error outputLength counts the blocks already written.
int RsaEncrypt(const void* key, const void* input, std::size_t inputLength, void* output,
               std::size_t& outputLength)
{
    outputLength = 0;
    const int k = BlockBytes(key);
    if (k == 0) return rsaBadKeyLength;
    const auto* in = static_cast<const std::uint8_t*>(input);
    auto* out = static_cast<std::uint8_t*>(output);
    std::uint8_t block[256];
    int result = rsaOk;
    for (std::size_t done = 0; done < inputLength;) {
        // At most k - 6 payload bytes leave room for the two zero bytes and at least four random
        // ones. With a 64-byte block, 100 bytes are split into 58 and 42 and give 128 bytes.
        const std::size_t l = std::min<std::size_t>(inputLength - done, k - 6);
        block[0] = 0;
        // The filler must contain no zero, because RsaDecrypt takes the first zero after byte 0 as
        // the start of the payload.
        RsaGenerateRandomBytes(block + 1, k - l - 2);
        block[k - l - 1] = 0;
        std::memcpy(block + k - l, in + done, l);
        result = ApplyKey(key, block, out + outputLength, k);
        if (result != rsaOk) break;
        outputLength += k;
        done += l;
    }
    Wipe(block, sizeof block);
    return result;
}

// The payload is shorter than its block, so an output buffer as large as the input is enough.
// Input that is not a whole number of blocks is refused before any work.
int RsaDecrypt(const void* key, const void* input, std::size_t inputLength, void* output,
               std::size_t& outputLength)
{
    outputLength = 0;
    const int k = BlockBytes(key);
    if (k == 0) return rsaBadKeyLength;
    if (inputLength % k != 0) return rsaBadLength;
    const auto* in = static_cast<const std::uint8_t*>(input);
    auto* out = static_cast<std::uint8_t*>(output);
    std::uint8_t block[256];
    int result = rsaOk;
    for (std::size_t done = 0; done < inputLength; done += k) {
        result = ApplyKey(key, in + done, block, k);
        if (result != rsaOk) break;
        int i = 1;
        while (i < k && block[i] != 0) ++i;
        // A block without the leading zero or without a separator was not made with the matching
        // key, or was altered.
        if (block[0] != 0 || i >= k) {
            result = rsaBadBlock;
            break;
        }
        // Zero bytes inside the payload survive, since only the first one ends the filler.
        std::memcpy(out + outputLength, block + i + 1, k - i - 1);
        outputLength += k - i - 1;
    }
    Wipe(block, sizeof block);
    return result;
}

int RsaEncrypt(const void* key, const std::string& input, std::string& output)
{
    // A bad key gives size 0 and an empty output. input and output must be different strings,
    // because output is overwritten before input is read.
    output.assign(static_cast<std::size_t>(std::max<std::int64_t>(RsaEncryptedSize(key, input.size()), 0)), '\0');
    std::size_t length = 0;
    const int result = RsaEncrypt(key, input.data(), input.size(), output.data(), length);
    output.resize(length);
    return result;
}

int RsaDecrypt(const void* key, const std::string& input, std::string& output)
{
    output.assign(input.size(), '\0');
    std::size_t length = 0;
    const int result = RsaDecrypt(key, input.data(), input.size(), output.data(), length);
    // After an error, output keeps the payload of the blocks before the bad one, so the result
    // code must be checked.
    output.resize(length);
    return result;
}

// The most plain bytes whose encryption fits outputSize: 200 bytes with k = 64 hold 3 blocks, so
// 174.
std::int64_t RsaGetEncryptionBufferSize(const void* key, std::int64_t outputSize)
{
    const int k = BlockBytes(key);
    return k == 0 ? 0 : (outputSize / k) * (k - 6);
}

std::int64_t RsaGetDecryptionBufferSize(const void* key, std::int64_t inputSize)
{
    const int k = BlockBytes(key);
    return k == 0 ? 0 : (inputSize / k) * k;
}

// Rounds up to whole blocks: with k = 64, 58 bytes need 64, 59 need 128 and 0 need none.
std::int64_t RsaEncryptedSize(const void* key, std::int64_t inputLength)
{
    const int k = BlockBytes(key);
    return k == 0 ? 0 : (inputLength + k - 7) / (k - 6) * k;
}

void RsaGenerateRandomBytes(void* buffer, std::size_t length)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint8_t pool[64];
    while (length > 0) {
        KernelRandom(pool, sizeof pool);
        for (std::size_t i = 0; i < sizeof pool && length > 0; ++i) {
            // Zeros are skipped, not replaced, so the other 255 values stay equally likely.
            if (pool[i] == 0) continue;
            *out++ = pool[i];
            --length;
        }
    }
    Wipe(pool, sizeof pool);
}

int RsaGenerateKeyPair(TRsaPublicKey& publicKey, TRsaPrivateKey& privateKey, int bits)
{
    // Rounds up to whole bytes, so 509 becomes 512; that gives 16 words, 8 seed words a prime and
    // b = 256.
    bits = (bits + 7) / 8 * 8;
    if (bits < 128 || bits > kMaxBits) return rsaBadKeyLength;
    const int words = (bits + 31) / 32;
    const int primeWords = (words + 1) / 2;
    const int b = (bits + 1) / 2;
    Word p, q, seed, n, phi, pm1, qm1, d, dp, dq, qinv, e;
    Wide wide;
    // The exponent is tied to SearchPrime, which refuses primes that are 1 mod 3; otherwise 3
    // would have no inverse modulo phi.
    e.w[0] = 3;
    do {
        RsaGenerateRandomBytes(seed.w, sizeof(W) * primeWords);
        SearchPrime(p.w, primeWords, seed.w, b);
        RsaGenerateRandomBytes(seed.w, sizeof(W) * primeWords);
        SearchPrime(q.w, primeWords, seed.w, b);
    } while (Cmp(p.w, kWords, q.w, kWords) == 0);
    // Makes p the larger prime, with seed as swap space. Done before the derived values, since
    // ApplyKey expects Prime1, Exponent1 and Coefficient to belong to the same prime.
    if (Cmp(p.w, kWords, q.w, kWords) < 0) {
        Copy(seed.w, kWords, p.w, kWords);
        Copy(p.w, kWords, q.w, kWords);
        Copy(q.w, kWords, seed.w, kWords);
    }
    const int pn = Len(p.w, kWords);
    Mul(wide.w, p.w, pn, q.w, pn);
    Copy(n.w, kWords, wide.w, kWide);
    ModInv(qinv.w, q.w, p.w, pn);
    Copy(pm1.w, kWords, p.w, kWords);
    SubSmall(pm1.w, kWords, 1);
    Copy(qm1.w, kWords, q.w, kWords);
    SubSmall(qm1.w, kWords, 1);
    Mul(wide.w, pm1.w, pn, qm1.w, pn);
    Copy(phi.w, kWords, wide.w, kWide);
    const int phin = Len(phi.w, kWords);
    // d is the inverse of 3 modulo (p - 1)(q - 1); dp and dq are its remainders for the two
    // half-size powers.
    ModInv(d.w, e.w, phi.w, phin);
    DivMod(d.w, kWords, pm1.w, pn, nullptr, dp.w, kWords);
    DivMod(d.w, kWords, qm1.w, pn, nullptr, dq.w, kWords);

    std::memset(&publicKey, 0, sizeof publicKey);
    std::memset(&privateKey, 0, sizeof privateKey);
    publicKey.Size = kRsaPublicKeySize;
    privateKey.Size = kRsaPrivateKeySize;
    publicKey.Bits = privateKey.Bits = static_cast<std::uint16_t>(bits);
    ToBytes(publicKey.Modulus, 256, n.w, kWords);
    ToBytes(publicKey.Exponent, 256, e.w, kWords);
    ToBytes(privateKey.Modulus, 256, n.w, kWords);
    ToBytes(privateKey.PublicExponent, 256, e.w, kWords);
    // Stored for completeness of the record: ApplyKey works from the primes, their exponents and
    // the coefficient, and does not read this field.
    ToBytes(privateKey.PrivateExponent, 256, d.w, kWords);
    ToBytes(privateKey.Prime1, 128, p.w, kWords);
    ToBytes(privateKey.Prime2, 128, q.w, kWords);
    ToBytes(privateKey.Exponent1, 128, dp.w, kWords);
    ToBytes(privateKey.Exponent2, 128, dq.w, kWords);
    ToBytes(privateKey.Coefficient, 128, qinv.w, kWords);
    return rsaOk;
}

void RsaInitDefaultPublicKey(TRsaPublicKey& key)
{
    std::memset(&key, 0, sizeof key);
    key.Size = kRsaPublicKeySize;
    key.Bits = 512;
    std::memcpy(key.Modulus, HexToBytes(kDefaultModulus, 256).data(), 256);
    // Fields hold the most significant byte first, so the last byte alone makes the exponent 3.
    key.Exponent[255] = 3;
}

void RsaInitDefaultPrivateKey(TRsaPrivateKey& key)
{
    std::memset(&key, 0, sizeof key);
    key.Size = kRsaPrivateKeySize;
    key.Bits = 512;
    std::memcpy(key.Modulus, HexToBytes(kDefaultModulus, 256).data(), 256);
    key.PublicExponent[255] = 3;
    std::memcpy(key.PrivateExponent, HexToBytes(kDefaultPrivateExponent, 256).data(), 256);
    std::memcpy(key.Prime1, HexToBytes(kDefaultPrime1, 128).data(), 128);
    std::memcpy(key.Prime2, HexToBytes(kDefaultPrime2, 128).data(), 128);
    std::memcpy(key.Exponent1, HexToBytes(kDefaultExponent1, 128).data(), 128);
    std::memcpy(key.Exponent2, HexToBytes(kDefaultExponent2, 128).data(), 128);
    std::memcpy(key.Coefficient, HexToBytes(kDefaultCoefficient, 128).data(), 128);
}

// Strings are read with the most significant byte first, and the result has the modulus's length.
// A zero modulus or a base not below the modulus gives all zero bytes.
std::string RsaModPow(const std::string& base, const std::string& exponent, const std::string& modulus)
{
    Word b, x, m, r;
    FromBytes(b.w, kWords, reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
    FromBytes(x.w, kWords, reinterpret_cast<const std::uint8_t*>(exponent.data()), exponent.size());
    FromBytes(m.w, kWords, reinterpret_cast<const std::uint8_t*>(modulus.data()), modulus.size());
    const int mn = Len(m.w, kWords);
    std::string out(modulus.size(), '\0');
    if (mn == 0 || Cmp(b.w, kWords, m.w, kWords) >= 0) return out;
    ModPow(r.w, b.w, x.w, kWords, m.w, mn);
    ToBytes(reinterpret_cast<std::uint8_t*>(out.data()), out.size(), r.w, mn);
    return out;
}

}  // namespace core
