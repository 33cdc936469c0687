// RC4 against the RFC 6229 test vectors (keystream at offsets up to 4096
// for keys of 40 to 256 bits), the identity-permutation keystream of an
// empty key, and the Crypt/Next forms.
#include "core/checksums/rc4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace core;

// Spaces are not skipped here, so the text must be unbroken digit pairs. An odd last digit is
// dropped.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(Rc4Test, Rfc6229Vectors) {
    struct Case {
        const char* key;
        int offset;
        const char* keystream;
    };
    // Each row gives 16 keystream bytes starting at the offset. The keys are 5, 16 or 32 bytes
    // long. The byte at offset n is made with i = (n + 1) mod 256, so the rows at 240 take in the
    // first wrap of i to 0, at offset 255, and the rows at 256 go on from there.
    const Case cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 752, "ec10327bde2beefd18f9277680457e22"},
        {"0102030405", 768, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
        {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
        {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
        {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 752, "c5ecf88de897fd57fed301701b82a259"},
        {"0102030405060708090a0b0c0d0e0f10", 768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
        {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
        {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
        {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 16, "cfa45c9f7e714b54bdfa80027cb14380"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 240, "114ae344ded71b35f2e60febad727fd8"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 256, "02e1e7056b0f623900496422943e97b6"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 752, "87084b3ba700bade955610672745b374"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 768, "e7a7b9e9ec540d5ff43bdb12792d1b35"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1520, "40f250b26d1f096a4afd4c340a588815"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1536, "3e34135c79db010200767651cf263073"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
        {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
        {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
        {"833222772a", 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
        {"833222772a", 240, "faa148e99046181fec6b2085f3b20ed9"},
        {"833222772a", 256, "f0daf5bab3d596839857846f73fbfe5a"},
        {"833222772a", 752, "e4f9f7e0066154bbd125b745569bc897"},
        {"833222772a", 768, "75d5ef262b44c41a9cf63ae14568e1b9"},
        {"833222772a", 1520, "adb89cea9a15fbe617295bd04b8ca05c"},
        {"833222772a", 1536, "6251d87fd4aaae9a7e4ad5c217d3f300"},
        {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
        {"833222772a", 4096, "bf42c3018c2f7c66bfde524975768115"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 0, "dd5bcb0018e922d494759d7c395d02d3"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 16, "c8446f8f77abf737685353eb89a1c9eb"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 240, "af3e30f9c095045938151575c3fb9098"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 256, "f8cb6274db99b80b1d2012a98ed48f0e"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 752, "a1d3078dfa9169503ed9d4491dee4eb2"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 768, "8514a5495858096f596e4bcd66b10665"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1520, "ac4e95368d99b9eb78b8da8f81ffa795"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1536, "8c3c13f8c2388bb73f38576e65b7c446"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 4080, "d5a39e3dfcc50280bac4a6b5aa0dca7d"},
        {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 4096, "370b1c1fe655916d97fd0d47ca1d72b8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " @ " + std::to_string(c.offset));
        const auto key = FromHex(c.key);
        TRc4 rc4;
        // Each row starts from a fresh object and its own Init, so that the offset counts from the
        // first keystream byte.
        rc4.Init(key.data(), key.size());
        // RC4 cannot jump ahead, because each byte depends on the swaps before it. The bytes
        // before the offset are made and thrown away. At offset 0 the vector is empty and Next is
        // called with a count of 0.
        std::vector<std::uint8_t> skip(static_cast<size_t>(c.offset));
        rc4.Next(skip.data(), skip.size());
        std::vector<std::uint8_t> got(16);
        // This second call has to carry on exactly where the first stopped, so the rows with a
        // nonzero offset also check that i, j and S are kept between calls.
        rc4.Next(got.data(), got.size());
        EXPECT_EQ(got, FromHex(c.keystream));
    }
}

TEST(Rc4Test, EmptyKeyUsesTheIdentityPermutation) {
    // Worked by hand from S = identity: i=1 j=1 -> S[2]=2; i=2 j=3, swap
    // S2,S3 -> S[5]=5; i=3 j=5, swap -> S[7]=7; i=4 j=9, swap -> S[13]=13.
    TRc4 rc4;
    // A null pointer is accepted with length 0, and S must then stay unmixed.
    rc4.Init(nullptr, 0);
    // In the third step j is 3 + 2 = 5, since the swap before it left 2 in S[3]. That swap puts 5
    // into S[3] and 2 into S[5], and 5 + 2 picks S[7]. In the fourth step j is 5 + 4 = 9, and 4 +
    // 9 picks S[13].
    const std::uint8_t expected[] = {2, 5, 7, 13};
    for (std::uint8_t e : expected) EXPECT_EQ(rc4.Next(), e);
    TRc4 fromText;
    // A default string_view has a null pointer and size 0, so the text form must treat it just as
    // the raw form treats an empty key.
    fromText.Init(std::string_view());
    for (std::uint8_t e : expected) EXPECT_EQ(fromText.Next(), e);
}

TEST(Rc4Test, ZeroCountsDoNothing) {
    // Both objects get the same key, and b serves as the untouched reference for a.
    TRc4 a, b;
    a.Init("Key");
    b.Init("Key");
    std::uint8_t dummy = 0x5A;
    // These are the three forms that take a count: keystream out, source to target, and in place.
    // The byte 0x5A would change if one of them wrote anything.
    a.Next(&dummy, 0);
    a.Crypt(&dummy, &dummy, 0);
    a.Crypt(&dummy, 0);
    EXPECT_EQ(dummy, 0x5A);
    // A single keystream byte used up above would shift the stream of a against b and show here.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.Next(), b.Next());
}

TEST(Rc4Test, CryptTwiceRestoresAndMatchesKeystream) {
    const std::string plain = "Plaintext";
    std::string buf = plain;
    TRc4 enc;
    enc.Init("Key");
    // The form with two arguments works in place. The xor keeps the length, so 9 bytes of text
    // give 9 bytes of cipher.
    enc.Crypt(buf.data(), buf.size());
    // The well-known "Key"/"Plaintext" example.
    EXPECT_EQ(FromHex("bbf316e8d940af0ad3"),
              std::vector<std::uint8_t>(buf.begin(), buf.end()));
    TRc4 dec;
    // The cipher must be undone with a keystream from the start, and enc has already moved 9 bytes
    // on, so a second object with the same key is used.
    dec.Init("Key");
    // Crypt writes through a pointer and cannot grow the string, so the target gets its full size
    // first.
    std::string out(buf.size(), '\0');
    dec.Crypt(buf.data(), out.data(), buf.size());
    // The same xor applied twice cancels out. The first letter 'P' is 0x50 and the first keystream
    // byte is 0xEB: 0x50 ^ 0xEB = 0xBB, and 0xBB ^ 0xEB = 0x50 again.
    EXPECT_EQ(out, plain);
}

TEST(Rc4Test, KeyTextIsTaken1251) {
    TRc4 text, bytes;
    // Four letters must become four key bytes. Taken as UTF-8 they would be eight, and the
    // keystream would differ.
    text.Init("Ключ");
    const std::uint8_t raw[] = {0xCA, 0xEB, 0xFE, 0xF7};  // "Ключ" in 1251
    bytes.Init(raw, sizeof raw);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(text.Next(), bytes.Next());
}

TEST(Rc4Test, BurnWipesTheState) {
    TRc4 rc4;
    rc4.Init("Secret");
    // Init must run again before the object is used for real work: with a keystream of zeros,
    // Crypt would leave the data as it was.
    rc4.Burn();
    // An all-zero S only ever yields zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rc4.Next(), 0);
}

}  // namespace
