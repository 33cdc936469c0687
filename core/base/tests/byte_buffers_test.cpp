// Growable byte arrays: the growth rule of the used-length append, the
// zero-terminated texts and the hexadecimal dump.
#include "core/base/byte_buffers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace {

using core::TDynBytes;

// Each row starts from a filled array and checks both the new size and the new used length. With
// size 100, used 98 and 10 new bytes, the step is 100 / 3 + 3 = 36, which gives 136.
TEST(ByteBuffersTest, GrowAdd)
{
    struct Case {
        const char* name;
        int size;
        int used;
        int divisor;
        int count;
        int expectedSize;
        int expectedUsed;
    };
    // The rounding applies to the step, not to the total: 101 / 3 + 3 = 36 is a multiple of 4, and
    // 137 is expected although it is not. With size 10 and 50 new bytes the step is too small, so
    // the array grows by the missing 50.
    const Case cases[] = {
        {"grows by a third plus 3", 100, 98, 3, 10, 136, 108},
        {"rounded down to a multiple of 4", 101, 101, 3, 1, 137, 102},
        {"missing amount larger than the step", 10, 10, 3, 50, 60, 60},
        {"divisor 0 grows by what is missing", 100, 98, 0, 10, 108, 108},
        {"fits without growing", 100, 50, 3, 10, 100, 60},
        {"exactly fits", 100, 90, 3, 10, 100, 100},
        {"empty array", 0, 0, 3, 5, 5, 5},
        {"count 0 does nothing", 100, 98, 3, 0, 100, 98},
        {"negative count does nothing", 100, 98, 3, -4, 100, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler 0xEE differs from the appended 0x5A, so a write that starts one byte too
        // early or too late shows up.
        TDynBytes bytes(static_cast<size_t>(c.size), 0xEE);
        std::int32_t used = c.used;
        // A negative count would turn into a huge size_t here, so the source text is clamped to
        // empty while the call still gets the raw count.
        std::string data(static_cast<size_t>(std::max(c.count, 0)), '\x5A');
        core::DybGrowAdd(bytes, used, data.data(), c.divisor, c.count);
        EXPECT_EQ(static_cast<int>(bytes.size()), c.expectedSize);
        EXPECT_EQ(used, c.expectedUsed);
        for (int i = c.used; i < c.expectedUsed; ++i) EXPECT_EQ(bytes[static_cast<size_t>(i)], 0x5A) << i;
        if (c.used > 0) {
            EXPECT_EQ(bytes[static_cast<size_t>(c.used - 1)], 0xEE);
        }
    }
    // The used length must lie within 0 and the array size; 5 of 4 and -1 both raise.
    TDynBytes bytes(4);
    std::int32_t used = 5;
    EXPECT_THROW(core::DybGrowAdd(bytes, used, "x", 3, 1), rtl::Exception);
    used = -1;
    EXPECT_THROW(core::DybGrowAdd(bytes, used, "x", 3, 1), rtl::Exception);
}

TEST(ByteBuffersTest, AppendsAndReserve)
{
    // The steps share one array, so each expected value includes what the earlier steps appended.
    TDynBytes bytes = {1};
    core::DybAddStrZ(bytes, "");
    EXPECT_EQ(bytes, (TDynBytes{1, 0})) << "an empty text appends one zero byte";
    core::DybAddStrZ(bytes, "abc", 2);
    EXPECT_EQ(bytes, (TDynBytes{1, 0, 'a', 'b', 0}));
    // Two letters, two padding zeros and the terminator add five bytes.
    core::DybAddStrZ(bytes, "ab", 4);
    EXPECT_EQ(bytes, (TDynBytes{1, 0, 'a', 'b', 0, 'a', 'b', 0, 0, 0})) << "a length past the text pads with zeros";
    // A length of 2147483647 or -1 leaves the array as it was and does not raise.
    const size_t before = bytes.size();
    core::DybAddStrZ(bytes, "abc", 2147483647);
    core::DybAddStrZ(bytes, "abc", -1);
    EXPECT_EQ(bytes.size(), before);

    core::DybAddBytes(bytes, "\x07\x08", 2);
    core::DybAddBytes(bytes, "\x09", 0);
    EXPECT_EQ(bytes.size(), before + 2);
    EXPECT_EQ(bytes.back(), 8);

    EXPECT_EQ(core::DybReserve(bytes, 0), nullptr);
    EXPECT_EQ(core::DybReserve(bytes, -3), nullptr);
    // The result points at the first new byte, at offset 12 here. It is compared with data() read
    // after the call, because growing may move the storage.
    std::uint8_t* fresh = core::DybReserve(bytes, 3);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh, bytes.data() + before + 2);
    EXPECT_EQ(bytes.size(), before + 5);
}

TEST(ByteBuffersTest, HexText)
{
    struct Case {
        const char* name;
        TDynBytes bytes;
        const char* separator;
        const char* prefix;
        const char* expected;
    };
    // The prefix is repeated before each byte, while the separator stands only between bytes, so 1
    // and 255 give 0x01,0xFF.
    const Case cases[] = {
        {"blank separated", {0, 171}, " ", "", "00 AB"},
        {"prefixed", {1, 255}, ",", "0x", "0x01,0xFF"},
        {"one byte has no separator", {16}, " ", "$", "$10"},
        {"empty", {}, " ", "0x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(core::BytesToHexStr(c.bytes, c.separator, c.prefix), c.expected) << c.name;
}

}  // namespace
