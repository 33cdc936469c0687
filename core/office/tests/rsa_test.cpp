// RSA arithmetic against published values and answers worked out by an
// independent implementation, the block form, the result codes, key
// generation and damaged input.
#include "core/office/rsa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace core;

// Two digits make one byte, so "2063" gives 0x20 0x63. An odd last digit is dropped, and std::stoi
// throws on a pair that does not begin with a hex digit.
std::string Hex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes a number most significant byte first in a fixed width: Be(3233, 2) is 0C A1. Bytes that
// do not fit the width are lost from the top.
std::string Be(std::uint64_t v, int bytes)
{
    std::string out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) out[i] = static_cast<char>(v & 0xFF);
    return out;
}

// Copies by length, not up to a zero, because the key fields are padded with leading zero bytes.
std::string Field(const std::uint8_t* p, std::size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The padded block and its enciphered forms under the built-in pair,
// computed outside this code base.
const char kBlock[] =
    "0001020304050607006b6e6f776e20616e73776572404142434445464748494a4b4c4d4e4f5051525354555657"
    "58595a5b5c5d5e5f606162636465666768696a";
// The block raised to the public exponent; the private key opens it.
const char kCipher[] =
    "8263ce514a61081f927053b2c19a07d50ee12072cd2e9ea688acb4a1af3cb6922973dd8ac1a75692b6e26ea2fc"
    "693c8b14c1aae3a802edbe9d4ee92ab961b751";
// The same block raised to the private exponent, which the public key opens.
const char kSigned[] =
    "3c22fc929c5a9a6c93ef8f88504e923403a8316d4f90100678d08e00de2faba147c4c84a729818e89d13163ee7"
    "af9b29a718b757ad5af7467f2ae4faf66e4d92";

TEST(RsaArithmetic, PublishedAndIndependentValues)
{
    // Operands are byte strings, most significant byte first. The result is as wide as the
    // modulus, not the base: 4 to the 13th mod 497 is 445, returned in two bytes from a one-byte
    // base. An empty exponent counts as zero and gives 1.
    struct Case {
        const char* name;
        std::string base, exponent, modulus, result;
    } cases[] = {
        // The textbook pair p = 61, q = 53, e = 17, d = 2753.
        {"textbook encryption", Be(65, 2), Be(17, 1), Be(3233, 2), Be(2790, 2)},
        {"textbook decryption", Be(2790, 2), Be(2753, 2), Be(3233, 2), Be(65, 2)},
        {"right-to-left example", Be(4, 1), Be(13, 1), Be(497, 2), Be(445, 2)},
        // 341 = 11 x 31 is the smallest base-2 Fermat pseudoprime.
        {"pseudoprime 341", Be(2, 1), Be(341, 2), Be(341, 2), Be(2, 2)},
        {"exponent 0", Be(7, 1), "", Be(11, 1), Be(1, 1)},
        {"two Mersenne primes, exponent 65537",
         Hex("5253412061726974686d6574696320636865636b"), Be(65537, 3),
         Hex("3fffffffffffffffffffffffffffffff7fffffffffffffffffffffffffffffffffffffffffffffffffff"
             "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff8000000000000000"
             "0000000000000001"),
         Hex("381be3c30aef9480362d2fc7b3d7ea7d1af61a8ccfc7c5ea079429e740a402941e72a32c54f46ea1ce34"
             "fb5ab45ac4a9993e10db4d85e408529ce5eb5045742267b200538f4b49fc1759b03ee5c36179e8266fd2"
             "8db356f9eb7f791f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RsaModPow(c.base, c.exponent, c.modulus), c.result);
    }
}

TEST(RsaArithmetic, BuiltInPairKnownAnswers)
{
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaInitDefaultPublicKey(pub);
    RsaInitDefaultPrivateKey(priv);
    // The two 256-byte fields, modulus and exponent, make up 512 of these 516 bytes. The fields
    // keep that width for every key length.
    EXPECT_EQ(pub.Size, 516);
    EXPECT_EQ(priv.Size, 1412);
    EXPECT_EQ(pub.Bits, 512);
    // With a 256-byte modulus field RsaModPow returns 256 bytes. A 512-bit value fills only the
    // last 64, hence substr(192) wherever a block is compared.
    const std::string block = Hex(kBlock);
    // The payload starts at byte 9, after a zero, seven non-zero padding bytes and the zero that
    // ends them.
    const std::string payload = block.substr(9);
    // The public key applied to the block gives the worked answer.
    EXPECT_EQ(RsaModPow(block, Field(pub.Exponent, 256), Field(pub.Modulus, 256)).substr(192), Hex(kCipher));
    std::string out;
    EXPECT_EQ(RsaDecrypt(&priv, Hex(kCipher), out), rsaOk);
    EXPECT_EQ(out, payload);
    EXPECT_EQ(RsaDecrypt(&pub, Hex(kSigned), out), rsaOk);
    EXPECT_EQ(out, payload);
    // Both private exponents agree: the plain d and the reduced ones.
    EXPECT_EQ(RsaModPow(Hex(kCipher), Field(priv.PrivateExponent, 256), Field(priv.Modulus, 256)).substr(192),
              block);
}

TEST(RsaBlocks, SizesAndRoundTrips)
{
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaInitDefaultPublicKey(pub);
    RsaInitDefaultPrivateKey(priv);
    // A 64-byte block loses two zeros and at least four padding bytes, which leaves 58 for
    // payload. So 461 bytes make seven full blocks (406) and an eighth with 55.
    std::string input(461, '\0');
    // The pattern puts zero bytes into the payload, at 0 and 256 for instance, so deciphering must
    // stop at the first separator and treat later zeros as data.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7);
    std::string enciphered;
    ASSERT_EQ(RsaEncrypt(&pub, input, enciphered), rsaOk);
    EXPECT_EQ(enciphered.size(), 8u * 64);
    EXPECT_EQ(RsaEncryptedSize(&pub, 461), 512);
    // Eight blocks can carry up to 464 bytes, three more than this input has.
    EXPECT_EQ(RsaGetEncryptionBufferSize(&pub, 512), 8 * 58);
    // 520 is cut down to eight whole blocks; the 8 bytes left over cannot hold another.
    EXPECT_EQ(RsaGetDecryptionBufferSize(&pub, 520), 512);
    // Each block is 0, at least four random non-zero bytes, 0, payload.
    const std::string lastBlock = RsaModPow(enciphered.substr(448), Field(priv.PrivateExponent, 256),
                                            Field(priv.Modulus, 256)).substr(192);
    EXPECT_EQ(lastBlock[0], '\0');
    // The short last block gets longer padding: with 55 payload bytes the separator stands at byte
    // 8, after seven random bytes instead of four.
    EXPECT_EQ(lastBlock.find('\0', 1), 64u - 55 - 1);
    EXPECT_EQ(lastBlock.substr(64 - 55), input.substr(7 * 58));
    std::string back;
    EXPECT_EQ(RsaDecrypt(&priv, enciphered, back), rsaOk);
    EXPECT_EQ(back, input);
    // Enciphered with the private key, deciphered with the public one.
    ASSERT_EQ(RsaEncrypt(&priv, input, enciphered), rsaOk);
    EXPECT_EQ(RsaDecrypt(&pub, enciphered, back), rsaOk);
    EXPECT_EQ(back, input);
    // Padding differs between runs.
    std::string again;
    RsaEncrypt(&pub, input, again);
    RsaEncrypt(&pub, input, enciphered);
    EXPECT_NE(again, enciphered);
    // Empty input makes no block at all and still succeeds, clearing what the string held before.
    EXPECT_EQ(RsaEncrypt(&pub, std::string(), enciphered), rsaOk);
    EXPECT_TRUE(enciphered.empty());
}

TEST(RsaBlocks, DamagedInputIsRefused)
{
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaInitDefaultPublicKey(pub);
    RsaInitDefaultPrivateKey(priv);
    const std::string e = Field(pub.Exponent, 256), n = Field(pub.Modulus, 256);
    // Enciphers a hand-made 64-byte block without adding padding. RsaEncrypt builds the block form
    // itself, so it could not produce these malformed ones.
    auto sealed = [&](const std::string& raw) { return RsaModPow(raw, e, n).substr(192); };
    std::string good;
    // 100 bytes give two blocks, with 58 and 42 payload bytes. Damage to the second therefore
    // leaves 58 bytes already written when the call fails.
    RsaEncrypt(&pub, std::string(100, 'x'), good);
    struct Case {
        const char* name;
        std::string input;
        int result;
        std::size_t written;
    } cases[] = {
        {"length not a multiple of the block", std::string(65, '\1'), rsaBadLength, 0},
        {"empty", "", rsaOk, 0},
        {"value not below the modulus", std::string(64, '\xFF'), rsaBadBlock, 0},
        {"block starts with a non-zero byte", sealed("\x01" + std::string(62, 'a') + '\0'), rsaBadBlock, 0},
        {"no zero byte after the first", sealed('\0' + std::string(63, 'a')), rsaBadBlock, 0},
        {"second block damaged after a sound one", good.substr(0, 64) + std::string(64, '\xFF'), rsaBadBlock, 58},
        {"empty payload", sealed('\0' + std::string(62, 'a') + '\0'), rsaOk, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler shows whether the buffer was touched, and the extra byte keeps it non-empty
        // for empty input.
        std::string out(c.input.size() + 1, '#');
        // A value no case expects, so the count must be set on failures too.
        std::size_t written = 99;
        EXPECT_EQ(RsaDecrypt(&priv, c.input.data(), c.input.size(), out.data(), written), c.result);
        EXPECT_EQ(written, c.written);
        // A bad length is found before anything is written.
        if (c.result == rsaBadLength) {
            EXPECT_EQ(out, std::string(c.input.size() + 1, '#'));
        }
    }
    // A key whose modulus is smaller than its length claims: the padded
    // block is not below it.
    TRsaPublicKey small = pub;
    std::memset(small.Modulus, 0, sizeof small.Modulus);
    // The field is big-endian, so its last byte makes the modulus 5, while Bits still claims 512
    // and the block is built 64 bytes long.
    small.Modulus[255] = 5;
    std::string out;
    EXPECT_EQ(RsaEncrypt(&small, std::string(10, 'a'), out), rsaBadBlock);
    EXPECT_TRUE(out.empty());
    // Key lengths a record from outside may claim.
    for (int bits : {0, 8, 55, 2049, 65535}) {
        SCOPED_TRACE(bits);
        TRsaPublicKey odd = pub;
        // The largest value, 65535, still fits the 16-bit field, so the cast does not turn it into
        // a smaller length. 2049 is one bit more than the 256-byte fields can hold.
        odd.Bits = static_cast<std::uint16_t>(bits);
        EXPECT_EQ(RsaEncrypt(&odd, std::string(10, 'a'), out), rsaBadKeyLength);
        EXPECT_EQ(RsaDecrypt(&odd, std::string(64, 'a'), out), rsaBadKeyLength);
    }
    // A private record with zero primes does not divide by zero.
    TRsaPrivateKey broken = priv;
    std::memset(broken.Prime2, 0, sizeof broken.Prime2);
    // The ciphertext is sound, so the refusal comes from the key alone.
    EXPECT_EQ(RsaDecrypt(&broken, good, out), rsaBadBlock);
}

TEST(RsaKeys, GenerationByLength)
{
    // Lengths go up to whole bytes: 130 bits need 17 bytes, which is 136 bits. Refused lengths
    // have no key to examine, so madeBits is 0 and the loop skips the rest.
    struct Case {
        const char* name;
        int bits;
        int result;
        int madeBits;
    } cases[] = {
        {"130 bits round up to 136", 130, rsaOk, 136},
        {"128 bits", 128, rsaOk, 128},
        {"512 bits", 512, rsaOk, 512},
        {"100 bits", 100, rsaBadKeyLength, 0},
        {"2049 bits", 2049, rsaBadKeyLength, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRsaPublicKey pub{};
        TRsaPrivateKey priv{};
        ASSERT_EQ(RsaGenerateKeyPair(pub, priv, c.bits), c.result);
        if (c.result != rsaOk) continue;
        EXPECT_EQ(pub.Bits, c.madeBits);
        EXPECT_EQ(priv.Bits, c.madeBits);
        EXPECT_EQ(pub.Exponent[255], 3);
        // The modulus has exactly the key's length.
        int top = 0;
        while (pub.Modulus[top] == 0) ++top;
        // __builtin_clz counts in 32 bits, so a byte always shows 24 extra zeros, which are added
        // back. For 136 bits top is 239: 17 * 8 - 24 + 24 = 136. A top byte of 0x7F would give
        // 135.
        EXPECT_EQ((256 - top) * 8 - __builtin_clz(pub.Modulus[top]) + 24, c.madeBits);
        // In equally wide big-endian fields byte order is numeric order, so this says that Prime1
        // is the larger prime.
        EXPECT_GT(std::memcmp(priv.Prime1, priv.Prime2, 128), 0);
        // Long enough for several blocks at each length: 30 at 128 bits with 10 payload bytes
        // each, and 6 at 512 bits.
        std::string input(300, 'k'), enciphered, back;
        ASSERT_EQ(RsaEncrypt(&pub, input, enciphered), rsaOk);
        ASSERT_EQ(RsaDecrypt(&priv, enciphered, back), rsaOk);
        EXPECT_EQ(back, input);
        ASSERT_EQ(RsaEncrypt(&priv, input, enciphered), rsaOk);
        ASSERT_EQ(RsaDecrypt(&pub, enciphered, back), rsaOk);
        EXPECT_EQ(back, input);
        // The plain private exponent undoes the public one.
        const std::string m = Be(0x1234567890ABCDEFull, 8);
        // Plain arithmetic without padding. The 8-byte number is below even the 128-bit modulus,
        // so it comes back unchanged in the last 8 of 256 bytes.
        const std::string c3 = RsaModPow(m, Field(pub.Exponent, 256), Field(pub.Modulus, 256));
        EXPECT_EQ(RsaModPow(c3, Field(priv.PrivateExponent, 256), Field(priv.Modulus, 256)).substr(248), m);
    }
}

TEST(RsaRandom, NoZeroBytes)
{
    std::string bytes(20000, '\0');
    RsaGenerateRandomBytes(bytes.data(), bytes.size());
    // A zero among the padding would be taken for the separator and shift the payload. Uniform
    // random bytes would hold about 78 zeros in 20000, so a generator that let them through would
    // show here.
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    std::string other(20000, '\0');
    RsaGenerateRandomBytes(other.data(), other.size());
    EXPECT_NE(bytes, other);
}

}  // namespace
