// MD5 against the RFC 1321 test suite, padding boundaries (55/56 bytes fit
// one/two blocks), split updates, and the text form hashing 1251 bytes the
// way stored warehouse passwords were made.
#include "core/checksums/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace core;

TEST(Md5Test, Rfc1321Suite) {
    struct Case {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The three forms must agree: text, pointer with length, and a digest turned into text
        // afterwards. These messages are plain ASCII, so the conversion to 1251 leaves their bytes
        // as they are.
        EXPECT_EQ(MD5HEX(std::string_view(c.message)), c.digest);
        EXPECT_EQ(MD5HEX(c.message, std::strlen(c.message)), c.digest);
        EXPECT_EQ(MD5DigestToStr(MD5Buffer(c.message, std::strlen(c.message))), c.digest);
    }
}

// Messages of bytes 0, 1, ..., n-1 around the block and padding edges.
TEST(Md5Test, PaddingBoundaries) {
    struct Case {
        int length;
        const char* digest;
    };
    // Padding adds at least one marker byte and an 8-byte length. So 119 + 9 = 128 just fills two
    // blocks, while 120 + 9 = 129 needs a third.
    const Case cases[] = {
        {55, "6912EE65FFF2D9F9CE2508CDDF8BCDA0"}, {56, "51FDD1ACDA72405DFDFA03FCB85896D7"},
        {63, "48A6295221902E8E0938F773A7185E72"}, {64, "B2D3F56BC197FD985D5965079B5E7148"},
        {65, "8BD7053801C768420FAF816FADBA971C"}, {119, "1C772251899A7FF007400B888D6B2042"},
        {120, "B7BA1EFC6022E9ED272F00B8831E26E6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string m;
        for (int i = 0; i < c.length; ++i) m.push_back(static_cast<char>(i));
        EXPECT_EQ(MD5HEX(m.data(), m.size()), c.digest);
        // Uneven pieces exercise the partial-block path.
        MD5_CTX ctx;
        MD5Init(ctx);
        size_t at = 0;
        // Pieces grow by one byte each time and the last is cut to what is left. For 64 bytes they
        // are 1 to 10, which make 55, and then 9.
        for (size_t piece = 1; at < m.size(); ++piece) {
            const size_t n = std::min(piece, m.size() - at);
            MD5Update(ctx, m.data() + at, n);
            at += n;
        }
        std::uint8_t raw[16];
        MD5Final(raw, ctx);
        TMD5Digest d;
        // MD5Final writes to a plain array, while the text form takes a TMD5Digest, hence the
        // copy.
        std::memcpy(d.data(), raw, 16);
        EXPECT_EQ(MD5DigestToStr(d), c.digest);
    }
}

TEST(Md5Test, FinalZeroesTheContext) {
    MD5_CTX ctx;
    MD5Init(ctx);
    // Six bytes do not fill a block, so they are still waiting in the context when MD5Final runs.
    MD5Update(ctx, "secret", 6);
    std::uint8_t raw[16];
    MD5Final(raw, ctx);
    const MD5_CTX zero{};
    // Comparing the whole object covers the buffered message as well as the running state.
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(Md5Test, TextIsHashedAs1251) {
    // "пароль" is EF E0 F0 EE EB FC in code page 1251.
    EXPECT_EQ(MD5HEX(std::string_view("пароль")), "749789E4982B0C563F6729AAC100A614");
    // The form with a length takes bytes as they are. In UTF-8 the same word would be 12 bytes and
    // hash differently.
    const std::uint8_t raw[] = {0xEF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC};
    EXPECT_EQ(MD5HEX(raw, sizeof raw), "749789E4982B0C563F6729AAC100A614");
}

TEST(Md5Test, EncodeDecodeAreLittleEndian) {
    const std::uint32_t words[2] = {0x04030201u, 0xDDCCBBAAu};
    std::uint8_t bytes[8];
    // The last argument counts bytes, not words: 8 for two words. The low byte goes first, so
    // 0x04030201 is stored as 1, 2, 3, 4 whatever the byte order of the machine.
    MD5Encode(bytes, words, 8);
    const std::uint8_t expected[8] = {1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    std::uint32_t back[2];
    MD5Decode(back, bytes, 8);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

}  // namespace
