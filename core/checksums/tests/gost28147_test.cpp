// GOST 28147-89 with the GOST R 34.11-94 test S-boxes: the encryption steps
// of the GOST R 34.11-94 worked example (RFC 5831 section 7.3.1, raw keys,
// bytes as written there), the SHA-256 key and IV derivation, and the CBC
// chaining rules stored credentials depend on.
#include "core/checksums/gost28147.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/checksums/sha.h"

namespace {

using namespace core;

// Spaces go first so that digits pair up across groups: "1B0BBC32 CEBCAB42" becomes 16 digits and
// then 8 bytes. The bound i + 1 < size drops an odd last digit, and a pair such as "zz" makes
// std::stoi throw.
std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::string hex;
    for (char c : text)
        if (c != ' ') hex += c;
    std::vector<std::uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

using Block = std::vector<std::uint8_t>;

// Taking a pointer to member lets one helper run either direction of the cipher. The member must
// be const, so it cannot be a call that moves a chain on. It works through bare pointers, so the
// input has to hold a full 8-byte block.
Block Apply(void (TGostCipher::*op)(const void*, void*) const, const TGostCipher& c, Block in) {
    Block out(8);
    (c.*op)(in.data(), out.data());
    return out;
}

TEST(Gost28147Test, HashStandardExampleVectors) {
    struct Case {
        const char* name;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    // The plain block is zero in each step, so the four results differ through the key alone.
    const Case cases[] = {
        {"step 1", "546D2033 68656C32 69736520 73736E62 20616779 69677474 73656865 202C3D73",
         "00000000 00000000", "1B0BBC32 CEBCAB42"},
        {"step 2", "2033394D 6C320D09 65201A16 6E62001D 67794106 74740E13 6865160D 3D730C11",
         "00000000 00000000", "FDCF9B5D C8EB0352"},
        {"step 3", "39B213F5 F209A13F 1AE9BA3A FF1D0C62 41F9E1C7 F1130085 16F20D73 F311B180",
         "00000000 00000000", "280EFF00 9958348D"},
        {"step 4", "EC0A8BA1 5EC004A8 BAC50CAC 0C621DEE E1C7B8E7 007AE2EC F2731BFF 4E80E2A0",
         "00000000 00000000", "2D562A0D 190486E7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto keyBytes = FromHex(c.key);
        std::uint8_t key[32];
        // Each key is eight groups of 8 digits, 64 in all, which gives the 32 bytes copied here. A
        // shorter key text would make memcpy read past the vector.
        std::memcpy(key, keyBytes.data(), 32);
        TGostCipher g;
        g.SetRawKey(key);
        EXPECT_EQ(Apply(&TGostCipher::EncryptECB, g, FromHex(c.plain)), FromHex(c.cipher));
        EXPECT_EQ(Apply(&TGostCipher::DecryptECB, g, FromHex(c.cipher)), FromHex(c.plain));
        // EncryptBlock on the plain cipher must give what EncryptECB gives. The same call on
        // TGostCipherCBC mixes in the chain first.
        Block viaVirtual(8);
        const auto plain = FromHex(c.plain);
        g.EncryptBlock(plain.data(), viaVirtual.data());
        EXPECT_EQ(viaVirtual, FromHex(c.cipher));
    }
}

TEST(Gost28147Test, KeyTextIsTheSha256OfIts1251Bytes) {
    // The empty text is a valid key, and the Cyrillic one shows that SetKey and SHA256 convert
    // text to the same bytes.
    for (const char* text : {"", "abc", "Пароль сети"}) {
        SCOPED_TRACE(text);
        const std::string digest = SHA256(text);
        std::uint8_t raw[32];
        // The digest bytes go into the raw key in their own order, with no swap of words or bytes.
        std::memcpy(raw, digest.data(), 32);
        TGostCipher byText, byRaw;
        byText.SetKey(text);
        byRaw.SetRawKey(raw);
        const Block plain = FromHex("0123456789ABCDEF");
        EXPECT_EQ(Apply(&TGostCipher::EncryptECB, byText, plain),
                  Apply(&TGostCipher::EncryptECB, byRaw, plain));
    }
}

TEST(Gost28147Test, EcbRoundTripForAnyKeyText) {
    const Block blocks[] = {FromHex("0000000000000000"), FromHex("FFFFFFFFFFFFFFFF"),
                            FromHex("0102030405060708"), FromHex("8000000000000001")};
    for (const char* key : {"", "k", "share password", "Ключ к сетевому ресурсу"}) {
        SCOPED_TRACE(key);
        TGostCipher g;
        g.SetKey(key);
        // One object takes all the blocks in turn, switching between both directions with no
        // reset, because the plain cipher keeps no state from block to block.
        for (const auto& b : blocks) {
            Block enc(8), dec(8);
            g.EncryptBlock(b.data(), enc.data());
            // Without this check a cipher that merely copied its input would pass the round trip.
            // It holds for these blocks and keys; a block cipher may in general map some block to
            // itself.
            EXPECT_NE(enc, b);
            g.DecryptBlock(enc.data(), dec.data());
            EXPECT_EQ(dec, b);
            // In place.
            Block inPlace = b;
            // Source and target are the same 8 bytes, so the cipher must have read the block
            // before it overwrites it.
            g.EncryptBlock(inPlace.data(), inPlace.data());
            EXPECT_EQ(inPlace, enc);
        }
    }
}

// The initial vector is the first 8 bytes of SHA-256 over K7..K0; the
// expected IVs were worked out from that rule with an independent SHA-256.
TEST(Gost28147Test, CbcInitialVectorDerivation) {
    struct Case {
        const char* key;
        const char* iv;
    };
    const Case cases[] = {
        {"", "63866edaa8496186"},
        {"abc", "4ff99951dfa646ed"},
        {"Пароль сети", "c24038e6af1b86b2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TGostCipherCBC cbc;
        // SetKey alone has to set up the chain as well as the key; SetIV is not called here.
        cbc.SetKey(c.key);
        Block zero(8, 0), first(8);
        // Chain starts at the IV: E(0 xor IV) = E(IV).
        cbc.EncryptBlock(zero.data(), first.data());
        TGostCipher ecb;
        ecb.SetKey(c.key);
        // The IV is checked without reading it from the object. Under one key, encryption is
        // one-to-one, so equal cipher blocks mean that the chain held exactly the expected 8
        // bytes.
        EXPECT_EQ(first, Apply(&TGostCipher::EncryptECB, ecb, FromHex(c.iv)));
    }
}

TEST(Gost28147Test, CbcChainsBlocks) {
    const std::string key = "network share";
    const Block plain[] = {FromHex("4141414141414141"), FromHex("4141414141414141"),
                           FromHex("0000000000000000")};
    TGostCipherCBC enc;
    enc.SetKey(key);
    Block cipher[3];
    // The order of the calls is part of the result, since enc keeps the last cipher block for the
    // next call. Each target is sized before its data() is written to.
    for (int i = 0; i < 3; ++i) {
        cipher[i].resize(8);
        enc.EncryptBlock(plain[i].data(), cipher[i].data());
    }
    EXPECT_NE(cipher[0], cipher[1]);  // equal plain blocks, different cipher blocks

    // Each cipher block is E(plain xor previous cipher block).
    TGostCipher ecb;
    ecb.SetKey(key);
    Block mixed(8);
    // Every byte of plain[1] is 0x41, so a previous cipher byte of 0x10, say, would give 0x51
    // here.
    for (int k = 0; k < 8; ++k) mixed[k] = plain[1][k] ^ cipher[0][k];
    EXPECT_EQ(cipher[1], Apply(&TGostCipher::EncryptECB, ecb, mixed));

    // A fresh key setup deciphers in order, also in place.
    TGostCipherCBC dec;
    // Deciphering needs its own object, because the chain in enc already stands after the third
    // block. SetKey puts dec at the IV, where the first cipher block was made.
    dec.SetKey(key);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Block buf = cipher[i];
        // In place, the cipher block is overwritten by the plain one, yet the next call needs it
        // for its xor. DecryptBlock therefore has to save it before writing.
        dec.DecryptBlock(buf.data(), buf.data());
        EXPECT_EQ(buf, plain[i]);
    }
}

TEST(Gost28147Test, ResetAndSetIvRestartTheChain) {
    TGostCipherCBC cbc;
    cbc.SetKey("k");
    const Block p = FromHex("1122334455667788");
    Block first(8), again(8);
    cbc.EncryptBlock(p.data(), first.data());
    cbc.EncryptBlock(p.data(), again.data());
    EXPECT_NE(first, again);
    // Reset goes back to the IV derived from the key, with no new SetKey. The next block then
    // encrypts as the first one did.
    cbc.Reset();
    cbc.EncryptBlock(p.data(), again.data());
    EXPECT_EQ(first, again);

    const std::uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One block has been encrypted since Reset, so this also shows that SetIV replaces a chain
    // already in use.
    cbc.SetIV(iv);
    cbc.EncryptBlock(p.data(), again.data());
    TGostCipher ecb;
    ecb.SetKey("k");
    Block mixed(8);
    // The xor gives 0x11 ^ 0x01 = 0x10, 0x22 ^ 0x02 = 0x20 and so on up to 0x88 ^ 0x08 = 0x80.
    for (int k = 0; k < 8; ++k) mixed[k] = p[k] ^ iv[k];
    EXPECT_EQ(again, Apply(&TGostCipher::EncryptECB, ecb, mixed));
}

TEST(Gost28147Test, BurnWipesKeyAndChain) {
    TGostCipherCBC cbc;
    cbc.SetKey("secret");
    cbc.Burn();
    // Zero key, zero IV: the same as an ECB cipher with an all-zero raw key.
    const std::uint8_t zeroKey[32] = {};
    TGostCipher zero;
    zero.SetRawKey(zeroKey);
    const Block p = FromHex("0123456789ABCDEF");
    Block out(8);
    // The object still works after Burn. A key left behind would change the encryption and a chain
    // left behind would change the xor, so one comparison covers both.
    cbc.EncryptBlock(p.data(), out.data());
    EXPECT_EQ(out, Apply(&TGostCipher::EncryptECB, zero, p));
}

}  // namespace
