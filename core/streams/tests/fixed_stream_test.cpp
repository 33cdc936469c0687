/*
 * Checks a read-only stream over one block of bytes, given as a pointer with a length or as a
 * string. Tables drive the seek, skip and byte order mark rules, with a new stream for each row so
 * that no position carries over. The direct tests cover short reads, refused writes, addresses
 * into the block and pointing the stream at new data.
 */
#include "core/streams/fixed_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

struct SeekCase {
    const char* name;
    std::int64_t start;
    std::int64_t offset;
    rtl::SeekOrigin origin;
    std::int64_t expected;
};

TEST(TFixedStreamTest, SeekClampsToTheBlock) {
    const char data[] = "0123456789";
    // The rows expect the position to be held within 0 to 10. In the last row 4 + INT64_MAX does
    // not fit in 64 bits, so a plain addition before the clamp would overflow.
    const SeekCase cases[] = {
        {"before the start", 4, -5, rtl::SeekOrigin::Begin, 0},
        {"past the end", 0, 10, rtl::SeekOrigin::End, 10},
        {"from the end", 0, -3, rtl::SeekOrigin::End, 7},
        {"from the position", 4, 3, rtl::SeekOrigin::Current, 7},
        {"from the position past the end", 4, 30, rtl::SeekOrigin::Current, 10},
        {"from the position before the start", 4, -30, rtl::SeekOrigin::Current, 0},
        {"far past the end does not overflow", 4, INT64_MAX, rtl::SeekOrigin::Current, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFixedStream s(data, 10);
        s.SetPosition(c.start);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(s.Position(), c.expected);
    }
    TFixedStream s(data, 10);
    EXPECT_EQ(s.Size(), 10);
}

TEST(TFixedStreamTest, ReadCopiesWhatIsLeft) {
    // The string is a temporary, so the later reads depend on the stream keeping the text itself.
    TFixedStream s(std::string("abcdefghij"));
    s.SetPosition(7);
    char out[10] = {};
    EXPECT_EQ(s.Read(out, 10), 3);
    EXPECT_EQ(std::string(out, 3), "hij");
    EXPECT_EQ(s.Read(out, 10), 0);
    EXPECT_EQ(s.Read(out, -1), 0);
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBytes(11), rtl::EReadError);
}

TEST(TFixedStreamTest, WriteIsRefused) {
    TFixedStream s(std::string("ab"));
    try {
        s.Write("x", 1);
        FAIL();
    } catch (const rtl::EStreamError& e) {
        EXPECT_STREQ(e.what(), "write is not supported");
    }
    EXPECT_THROW(s.WriteBuffer("x", 1), rtl::EStreamError);
    EXPECT_EQ(s.Position(), 0);
}

// expected is the position after the call, also when the skip fails.
struct SkipCase {
    const char* name;
    std::int64_t start;
    std::int64_t n;
    bool fails;
    std::int64_t expected;
};

TEST(TFixedStreamTest, SkipTable) {
    // The two ends differ: a skip back past the start stops at 0, one past the end raises and
    // leaves the position alone.
    const SkipCase cases[] = {
        {"back past the start stops at 0", 2, -100, false, 0},
        {"one past the end fails", 5, 1, true, 5},
        {"zero at the end succeeds", 5, 0, false, 5},
        {"to the end exactly", 1, 4, false, 5},
        {"beyond the end from the middle fails", 1, 5, true, 1},
        {"back inside", 4, -2, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFixedStream s(std::string("12345"));
        s.SetPosition(c.start);
        if (c.fails) {
            try {
                s.Skip(c.n);
                FAIL();
            } catch (const rtl::EStreamError& e) {
                EXPECT_STREQ(e.what(), "skip out of bounds");
            }
        } else {
            s.Skip(c.n);
        }
        EXPECT_EQ(s.Position(), c.expected);
    }
}

TEST(TFixedStreamTest, AddressesWithoutCopying) {
    // The stream points into this string, so text has to outlive it.
    const std::string text = "header:body";
    TFixedStream s(text.data(), static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(s.CurrentAddress(), text.data());
    const char* taken = s.TakeBytes(7);
    EXPECT_EQ(taken, text.data());
    EXPECT_EQ(s.Position(), 7);
    EXPECT_EQ(*s.CurrentAddress(), 'b');
    try {
        // Four bytes are left after "header:", so five fail and the position stays at 7.
        s.TakeBytes(5);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "insufficient data");
    }
    try {
        s.TakeBytes(-1);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "invalid length");
    }
    EXPECT_EQ(s.Position(), 7);
    s.TakeBytes(4);
    EXPECT_EQ(s.TakeBytes(0), text.data() + text.size());  // the end address, no failure
    try {
        // At the end there is no current byte, so this raises although a take of 0 bytes gave the
        // end address.
        s.CurrentAddress();
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "No current data ptr");
    }
}

struct BomCase {
    const char* name;
    std::string bytes;
    bool skipped;
    std::int64_t position;
};

TEST(TFixedStreamTest, SkipUtf8BomTable) {
    // Only the three full bytes EF BB BF count; a shorter or other beginning stays unread at 0.
    const BomCase cases[] = {
        {"BOM then a brace", "\xEF\xBB\xBF{", true, 3},
        {"BOM alone", "\xEF\xBB\xBF", true, 3},
        {"two bytes of a BOM", "\xEF\xBB", false, 0},
        {"no BOM", "{}", false, 0},
        {"empty", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFixedStream s(c.bytes);
        EXPECT_EQ(s.SkipUtf8Bom(), c.skipped);
        EXPECT_EQ(s.Position(), c.position);
    }
    TFixedStream s(std::string("\xEF\xBB\xBF\x7B"));
    s.SkipUtf8Bom();
    char b = 0;
    EXPECT_EQ(s.Read(&b, 1), 1);
    EXPECT_EQ(b, 0x7B);
}

TEST(TFixedStreamTest, SetDataAndSetStrRepoint) {
    const char block[] = "xyz";
    TFixedStream s(std::string("held text"));
    s.SetPosition(4);
    s.SetData(block, 3);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.ReadBytes(3), "xyz");
    // The position stood at 3, the end of xyz, so reading 100 bytes also shows that SetStr starts
    // again from 0.
    s.SetStr(std::string(100, 'q'));  // longer than any small-string buffer
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.ReadBytes(100), std::string(100, 'q'));
    // A null block counts as empty, here even with a length of 5.
    s.SetData(nullptr, 5);
    EXPECT_EQ(s.Size(), 0);
}

}  // namespace
}  // namespace core
