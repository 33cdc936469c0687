// The readers' TEA variant against vectors worked from its round definition
// (not the published TEA), the running sum across blocks, key padding and
// the length check.
#include "core/checksums/tea_cypher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Seq(0x10, 16) gives the bytes 0x10 to 0x1F.
Bytes Seq(int from, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(from + i));
    return b;
}

TEST(TeaCypherTest, EncryptsToWorkedVectorsAndBack)
{
    struct Case {
        const char* name;
        Bytes key;
        Bytes plain;
        Bytes cipher;
    };
    // The first 8 cipher bytes are the same for one and for two zero blocks: a block is not
    // affected by what follows it. The 4-byte key is filled up with twelve bytes of 0x98.
    const Case cases[] = {
        {"key 00..0F, one zero block", Seq(0, 16), Bytes(8, 0), {0x27, 0x79, 0x16, 0xBA, 0x19, 0x75, 0x64, 0xE4}},
        {"key 00..0F, two zero blocks: the second starts from 32 deltas", Seq(0, 16), Bytes(16, 0),
         {0x27, 0x79, 0x16, 0xBA, 0x19, 0x75, 0x64, 0xE4, 0x32, 0x36, 0x4A, 0x5B, 0x03, 0xEE, 0xC0, 0x4B}},
        {"key 00..0F, bytes 10..1F", Seq(0, 16), Seq(0x10, 16),
         {0x3C, 0xE3, 0xFA, 0x37, 0x27, 0x5D, 0xE9, 0x58, 0xA2, 0xDC, 0xD6, 0x4F, 0x8F, 0x5F, 0x6A, 0xB3}},
        {"4-byte key padded with 0x98", {0x01, 0x02, 0x03, 0x04}, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
         {0x00, 0x2A, 0xE8, 0x06, 0xEC, 0x59, 0x7B, 0xF6}},
        {"empty key is all 0x98", {}, Bytes(8, 0), {0x7A, 0x9F, 0x75, 0x4D, 0x85, 0x73, 0xE2, 0x4C}},
        {"key longer than 16 bytes: the rest is ignored", Seq(0, 20), Bytes(8, 0),
         {0x27, 0x79, 0x16, 0xBA, 0x19, 0x75, 0x64, 0xE4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::TTeaCypher tea;
        tea.SetKeyData(c.key.data(), static_cast<std::int32_t>(c.key.size()));
        Bytes buf = c.plain;
        tea.Encrypt(buf.data(), static_cast<std::int32_t>(buf.size()));
        EXPECT_EQ(buf, c.cipher);
        // Decrypt gets the whole buffer in one call, as Encrypt did. A second block passed on its
        // own would start from the wrong sum.
        tea.Decrypt(buf.data(), static_cast<std::int32_t>(buf.size()));
        EXPECT_EQ(buf, c.plain);
    }
}

TEST(TeaCypherTest, SumRunsOnAcrossBlocksButRestartsPerCall)
{
    const Bytes key = Seq(0, 16);
    core::TTeaCypher tea;
    tea.SetKeyData(key.data(), 16);
    Bytes whole(16, 0);
    tea.Encrypt(whole.data(), 16);
    Bytes first(8, 0), second(8, 0);
    // Two equal blocks go in through separate calls on one object, so a sum kept between the calls
    // would make the results differ.
    tea.Encrypt(first.data(), 8);
    tea.Encrypt(second.data(), 8);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 8), first);
    EXPECT_NE(Bytes(whole.begin() + 8, whole.end()), second) << "the second block must not restart the sum";
    EXPECT_EQ(first, second) << "each call restarts the sum";
}

TEST(TeaCypherTest, BadLengthsRaiseBeforeTouchingTheBuffer)
{
    // The length is signed, and -8 is in the list because it is a multiple of 8 and must still be
    // refused.
    const struct {
        const char* name;
        std::int32_t length;
    } cases[] = {{"7 bytes", 7}, {"9 bytes", 9}, {"negative", -8}};
    core::TTeaCypher tea;
    // With a key set, the length is the only thing left to object to.
    tea.SetKeyData("k", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is longer than each length tried, and its fill shows any byte written before
        // the exception.
        Bytes buf(16, 0x5A);
        EXPECT_THROW(tea.Encrypt(buf.data(), c.length), rtl::Exception);
        EXPECT_THROW(tea.Decrypt(buf.data(), c.length), rtl::Exception);
        EXPECT_EQ(buf, Bytes(16, 0x5A));
    }
    Bytes none;
    // An exception here would fail the test, so length 0 must pass quietly.
    tea.Encrypt(none.data(), 0);  // length 0 is a whole number of blocks
}

}  // namespace
