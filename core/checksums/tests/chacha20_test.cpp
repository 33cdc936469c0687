// ChaCha20 (the original 64-bit-counter form) against published keystream
// vectors, the keystream's block bookkeeping (chunked reads, counter carry,
// key and nonce cuts), and the kernel-seeded generator.
#include "core/checksums/chacha20.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace core;

// Reads two digits per byte in written order, so "0a1b" gives 0x0A, 0x1B. The i + 1 bound drops a
// lone last digit, and an empty string gives an empty vector.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Takes the generator by reference and moves it on: two calls in a row return consecutive parts of
// one keystream. Tests that ignore the result use the call to skip bytes.
std::vector<std::uint8_t> Take(TChacha20& g, size_t n) {
    std::vector<std::uint8_t> out(n);
    g.GetBytes(out.data(), n);
    return out;
}

// The test vectors of draft-strombergson-chacha-test-vectors for 20 rounds
// and 256-bit keys (TC1-TC5); TC1 with counter 1 is also RFC 8439 A.1 #2.
TEST(Chacha20Test, PublishedKeystreams) {
    struct Case {
        const char* name;
        const char* key;
        const char* nonce;
        std::uint64_t counter;
        const char* keystream;
    };
    const Case cases[] = {
        {"TC1 all zero", "0000000000000000000000000000000000000000000000000000000000000000",
         "0000000000000000", 0,
         "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
         "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
        {"TC1 second block", "0000000000000000000000000000000000000000000000000000000000000000",
         "0000000000000000", 1, "9f07e7be5551387a98ba977c732d080d"},
        {"TC2 key low bit", "0000000000000000000000000000000000000000000000000000000000000001",
         "0000000000000000", 0,
         "4540f05a9f1fb296d7736e7b208e3c96eb4fe1834688d2604f450952ed432d41"
         "bbe2a0b6ea7566d2a5d1e7e20d42af2c53d792b1c43fea817e9ad275ae546963"},
        {"TC3 nonce low bit", "0000000000000000000000000000000000000000000000000000000000000000",
         "0000000000000001", 0,
         "de9cba7bf3d69ef5e786dc63973f653a0b49e015adbff7134fcb7df137821031"
         "e85a050278a7084527214f73efc7fa5b5277062eb7a0433e445f41e31afab757"},
        {"TC4 nonce high bit", "0000000000000000000000000000000000000000000000000000000000000000",
         "0100000000000000", 0,
         "ef3fdfd6c61578fbf5cf35bd3dd33b8009631634d21e42ac33960bd138e50d32"
         "111e4caf237ee53ca8ad6426194a88545ddc497a0b466e7d6bbdb0041b2f586b"},
        {"TC5 counting key and nonce",
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "0001020304050607", 0,
         "f798a189f195e66982105ffb640bb7757f579da31602fc93ec01ac56f85ac3c1"
         "34a4547b733b46413042c9440049176905d3be59ea1c53f15916155c2be8241a"},
    };
    // A new generator is built for each row, so no position in the keystream carries over. The
    // counter goes in through the constructor, which lets the second TC1 row start directly at
    // block 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = FromHex(c.key);
        const auto nonce = FromHex(c.nonce);
        TChacha20 g(key.data(), static_cast<int>(key.size()), nonce.data(),
                    static_cast<int>(nonce.size()), c.counter);
        const auto expected = FromHex(c.keystream);
        // The vector's own length sets how much is read: 16 bytes for the second TC1 row, a full
        // 64-byte block for the others.
        EXPECT_EQ(Take(g, expected.size()), expected);
    }
}

// One read of 72 bytes takes the whole first block and 8 bytes of the next. Bytes 64 to 71 must
// equal the start of the TC1 block at counter 1, which shows that the counter steps by one per
// block.
TEST(Chacha20Test, SecondBlockFollowsTheFirst) {
    const std::uint8_t zero[32] = {};
    // The same 32 zero bytes serve as key and as nonce; the nonce length of 8 limits how many are
    // taken for the latter.
    TChacha20 g(zero, 32, zero, 8, 0);
    const auto stream = Take(g, 72);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 16),
              FromHex("76b8e0ada0f13d90405d6ae55386bd28"));
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin() + 64, stream.end()),
              FromHex("9f07e7be5551387a"));
}

TEST(Chacha20Test, ChunkedReadsEqualOneRead) {
    const std::uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t nonce[8] = {9, 9, 9};
    TChacha20 whole(key, 32, nonce, 8, 7);
    const auto once = Take(whole, 100);
    TChacha20 parts(key, 32, nonce, 8, 7);
    std::vector<std::uint8_t> pieces;
    // The sizes hit both kinds of boundary. The first read stops inside block one, the second
    // takes the remaining 34 bytes and ends exactly at 64, and the third starts on a new block.
    // Dropping the unread rest of a block, or producing a block again, would shift the pieces
    // against the single read.
    for (size_t n : {30, 34, 36}) {
        const auto p = Take(parts, n);
        pieces.insert(pieces.end(), p.begin(), p.end());
    }
    EXPECT_EQ(pieces, once);
}

TEST(Chacha20Test, CounterCarriesIntoTheHighWord) {
    const std::uint8_t key[32] = {0xAA};
    // The counter starts with its low word at the maximum. After 64 bytes the next block needs
    // counter 0x100000000, that is low word 0 and high word 1, which is where afterWrap begins.
    TChacha20 beforeWrap(key, 32, nullptr, 0, 0xFFFFFFFFull);
    Take(beforeWrap, 64);  // the block at counter 0x00000000FFFFFFFF
    TChacha20 afterWrap(key, 32, nullptr, 0, 0x100000000ull);
    EXPECT_EQ(Take(beforeWrap, 64), Take(afterWrap, 64));
    // Without the carry it would be counter 0 again.
    TChacha20 zeroCounter(key, 32, nullptr, 0, 0);
    // A fresh generator is needed here because beforeWrap has already given out 128 bytes and
    // stands one block further on.
    TChacha20 wrapped(key, 32, nullptr, 0, 0xFFFFFFFFull);
    Take(wrapped, 64);
    EXPECT_NE(Take(wrapped, 64), Take(zeroCounter, 64));
}

// Each row sets an odd key or nonce length beside a plain 32-byte key and 8-byte nonce that must
// give the same keystream. This pins the cutting and zero padding without needing further
// published vectors.
TEST(Chacha20Test, KeyAndNonceLengthsTable) {
    std::uint8_t longKey[40];
    // The key bytes run from 1 to 40 and the nonce bytes from 0xF0 to 0xFB. None is zero and none
    // repeats, so a byte cut at the wrong place or left out changes the key or nonce.
    for (int i = 0; i < 40; ++i) longKey[i] = static_cast<std::uint8_t>(i + 1);
    std::uint8_t longNonce[12];
    for (int i = 0; i < 12; ++i) longNonce[i] = static_cast<std::uint8_t>(0xF0 + i);
    std::uint8_t shortKeyPadded[32] = {};
    // Only the values 1 to 5 are copied; the other 27 bytes keep the zeros from the initializer.
    std::copy(longKey, longKey + 5, shortKeyPadded);
    const std::uint8_t zeroKey[32] = {};
    const std::uint8_t zeroNonce[8] = {};
    struct Case {
        const char* name;
        const std::uint8_t* key;
        int keyLength;
        const std::uint8_t* nonce;
        int nonceLength;
        const std::uint8_t* sameKey;    // 32 bytes
        const std::uint8_t* sameNonce;  // 8 bytes
    };
    const Case cases[] = {
        {"key longer than 32 is cut", longKey, 40, longNonce, 8, longKey, longNonce},
        {"nonce longer than 8 is cut", longKey, 32, longNonce, 12, longKey, longNonce},
        {"short key leaves the rest zero", longKey, 5, longNonce, 8, shortKeyPadded, longNonce},
        {"nonce length 0 leaves the nonce zero", longKey, 32, longNonce, 0, longKey, zeroNonce},
        {"negative lengths count as none", longKey, -1, longNonce, -1, zeroKey, zeroNonce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TChacha20 a(c.key, c.keyLength, c.nonce, c.nonceLength, 3);
        TChacha20 b(c.sameKey, 32, c.sameNonce, 8, 3);
        // Reading 80 bytes goes 16 bytes into the second block, so the two generators must also
        // agree after the counter has stepped.
        EXPECT_EQ(Take(a, 80), Take(b, 80));
    }
}

TEST(Chacha20Test, BurnWipesStateAndBlock) {
    const std::uint8_t key[32] = {7};
    TChacha20 g(key, 32, nullptr, 0, 0);
    // Reading 10 bytes leaves 54 unread in the current block. If Burn cleared only the state, the
    // next read could still hand out those old bytes. The rounds only add, xor and rotate, so a
    // state of zeros stays zero.
    Take(g, 10);
    g.Burn();
    // An all-zero state (constants included) yields an all-zero block.
    EXPECT_EQ(Take(g, 64), std::vector<std::uint8_t>(64, 0));
}

TEST(Chacha20Test, SeededGeneratorsDiffer) {
    // 64-bit values from independent kernel seeds: a repeat among a few
    // hundred is a 2^-48 event, so any repeat means the seeding is broken.
    std::set<std::int64_t> seen;
    // The set keeps one copy of equal values, so a single repeat brings its size below 200.
    for (int i = 0; i < 200; ++i) seen.insert(Random64());
    EXPECT_EQ(seen.size(), 200u);

    // Default construction takes no key from the caller, so two such generators must still start
    // from different seeds.
    TChacha20 a, b;
    EXPECT_NE(Take(a, 32), Take(b, 32));

    // The buffer starts as zeros so that unwritten bytes can be counted. Even a tail of 40 bytes
    // left unfilled is enough to fail the check below.
    std::vector<std::uint8_t> buf(1000, 0);
    FillRandom(buf.data(), buf.size());
    // About 4 zero bytes are expected; a buffer left blank would have 1000.
    EXPECT_LT(std::count(buf.begin(), buf.end(), 0), 40);
    // A null buffer of length 0 must be accepted; the test passes if the call simply returns.
    FillRandom(nullptr, 0);
}

}  // namespace
