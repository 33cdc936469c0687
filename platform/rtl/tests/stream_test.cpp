// The stream base and the memory stream: short transfers must raise, bytes
// on the wire must be little-endian whatever the host, and the memory
// stream's position rules must hold at the edges (past the end, shrinking).
#include "platform/rtl/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/rtl/exceptions.h"

namespace {

using rtl::SeekOrigin;
using rtl::TMemoryStream;
using rtl::TStream;

// Builds a byte string from values 0 to 255. Pushing one byte at a time keeps embedded zeros,
// which a string made from a plain literal would be cut at.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// A stream that accepts or yields at most `limit` bytes in total, as a
// full disk or a truncated file would.
class LimitedStream : public TStream {
public:
    explicit LimitedStream(std::int64_t limit, std::string content = {})
        : limit_(limit), mem_(content) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        // Once the limit is used up this is 0, so the caller sees a short count and no exception
        // from here; turning the short count into an error is left to the TStream helpers.
        const std::int64_t n = std::min(count, limit_ - moved_);
        const std::int64_t got = mem_.Read(buffer, n);
        // Adds what was really moved, since the content may run out before the limit does.
        moved_ += got;
        return got;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const std::int64_t n = std::min(count, limit_ - moved_);
        const std::int64_t put = mem_.Write(buffer, n);
        moved_ += put;
        return put;
    }
    // Seeking back does not give any of the limit back; moved_ stays as it is.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        return mem_.Seek(offset, origin);
    }
    const std::string& Data() const { return mem_.Data(); }

private:
    std::int64_t limit_;
    // Shared by Read and Write, so bytes read also reduce what may still be written.
    std::int64_t moved_ = 0;
    TMemoryStream mem_;
};

TEST(StreamTest, LittleEndianWritesTable) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*write)(TStream&);
        std::string expected;
    };
    const Case cases[] = {
        {"u8", [](TStream& s) { s.WriteU8(0xAB); }, Bytes({0xAB})},
        {"u16", [](TStream& s) { s.WriteU16(0x1234); }, Bytes({0x34, 0x12})},
        {"u32", [](TStream& s) { s.WriteU32(0x12345678u); }, Bytes({0x78, 0x56, 0x34, 0x12})},
        {"u64", [](TStream& s) { s.WriteU64(0x0102030405060708ull); },
         Bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"i16 minus one", [](TStream& s) { s.WriteI16(-1); }, Bytes({0xFF, 0xFF})},
        {"i32 minus two", [](TStream& s) { s.WriteI32(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"i64 min", [](TStream& s) { s.WriteI64(INT64_MIN); },
         Bytes({0, 0, 0, 0, 0, 0, 0, 0x80})},
        // IEEE 754 1.0 = 0x3FF0000000000000, 1.0f = 0x3F800000.
        {"double 1.0", [](TStream& s) { s.WriteDouble(1.0); },
         Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"float 1.0", [](TStream& s) { s.WriteFloat(1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
        {"raw bytes with a zero, no length prefix",
         [](TStream& s) { s.WriteBytes(std::string_view("a\0b", 3)); }, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream for each row, so Data() holds that row's bytes alone and a stray prefix
        // or extra byte would show.
        TMemoryStream m;
        c.write(m);
        EXPECT_EQ(m.Data(), c.expected);
    }
}

TEST(StreamTest, LittleEndianReads) {
    // The values lie back to back, 31 bytes in all, and each read starts where the one before
    // ended. A read that took the wrong number of bytes would therefore spoil those after it, and
    // the last ReadU8 must find nothing left.
    TMemoryStream m(Bytes({0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1,
                           0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0, 0, 0xC0,
                           0x3F}));
    EXPECT_EQ(m.ReadU8(), 0xABu);
    EXPECT_EQ(m.ReadU16(), 0x1234u);
    EXPECT_EQ(m.ReadU32(), 0x12345678u);
    EXPECT_EQ(m.ReadU64(), 0x0102030405060708ull);
    EXPECT_EQ(m.ReadI32(), -2);
    EXPECT_EQ(m.ReadDouble(), -1.0);
    EXPECT_EQ(m.ReadFloat(), 1.5f);
    EXPECT_THROW(m.ReadU8(), rtl::EReadError);
}

// Every row must end in EReadError, including the bad counts. The row of 2^50 bytes means
// ReadBytes must not fail on allocating the requested length before it notices that only three
// bytes exist.
TEST(StreamTest, ShortReadRaisesReadError) {
    struct Case {
        const char* name;
        std::string content;
        void (*read)(TStream&);
    };
    const Case cases[] = {
        {"u16 from one byte", "x", [](TStream& s) { s.ReadU16(); }},
        {"u32 from three bytes", "xyz", [](TStream& s) { s.ReadU32(); }},
        {"u64 from empty", "", [](TStream& s) { s.ReadU64(); }},
        {"bytes longer than stream", "abc", [](TStream& s) { s.ReadBytes(4); }},
        {"huge length from a corrupt file", "abc",
         [](TStream& s) { s.ReadBytes(INT64_C(1) << 50); }},
        {"negative byte count", "abc", [](TStream& s) { s.ReadBytes(-1); }},
        {"negative buffer count", "abc",
         [](TStream& s) { char b[4]; s.ReadBuffer(b, -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream m(c.content);
        // A handler instead of EXPECT_THROW, so that the message can be compared; an exception of
        // another type leaves the loop and fails the test.
        try {
            c.read(m);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::EReadError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
    }
}

TEST(StreamTest, ShortWriteRaisesWriteError) {
    // Room for three bytes: the first WriteU16 takes two, the second gets one of its two through
    // and raises. That byte stays counted, so the later WriteU8 finds no room at all.
    LimitedStream s(3);
    s.WriteU16(0x0102);
    try {
        s.WriteU16(0x0304);
        ADD_FAILURE() << "no exception";
    } catch (const rtl::EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    // Both are stream errors, so a format can catch them together.
    EXPECT_THROW(s.WriteU8(1), rtl::EStreamError);
}

// With a limit of 0 nothing can be moved, but 0 bytes moved out of 0 requested is a complete
// transfer, not a short one.
TEST(StreamTest, ZeroCountTransfersNeverRaise) {
    LimitedStream s(0);
    char b = 0;
    EXPECT_NO_THROW(s.ReadBuffer(&b, 0));
    EXPECT_NO_THROW(s.WriteBuffer(&b, 0));
    EXPECT_EQ(s.ReadBytes(0), "");
}

TEST(StreamTest, ReadBytesAcrossChunks) {
    std::string big(200000, '\0');
    // The pattern repeats only every 256 bytes, so data shifted or lost by less than that at a
    // chunk border would not match.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    TMemoryStream m(big);
    // An odd start checks that reading begins at the position, not at byte 0; the end is then 5 +
    // 150000 = 150005.
    m.SetPosition(5);
    EXPECT_EQ(m.ReadBytes(150000), big.substr(5, 150000));
    EXPECT_EQ(m.Position(), 150005);
}

// A positive count copies from the source's current position. Zero or less first goes back to the
// start and copies everything, so position 4 of eight bytes still yields all 8.
TEST(StreamTest, CopyFromTable) {
    struct Case {
        const char* name;
        std::int64_t sourcePos;
        std::int64_t count;
        std::string expected;
        std::int64_t returned;
    };
    const Case cases[] = {
        {"count from position", 2, 3, "cde", 3},
        {"zero copies all from start", 4, 0, "abcdefgh", 8},
        {"negative copies all from start", 4, -1, "abcdefgh", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream src("abcdefgh");
        src.SetPosition(c.sourcePos);
        TMemoryStream dst;
        EXPECT_EQ(dst.CopyFrom(src, c.count), c.returned);
        EXPECT_EQ(dst.Data(), c.expected);
    }
}

TEST(StreamTest, CopyFromLargeAndShort) {
    // The odd length leaves a partial last piece for any even chunk size, and the single 'Z' shows
    // whether the pieces arrive in order.
    std::string big(300001, 'q');
    big[150000] = 'Z';
    TMemoryStream src(big);
    TMemoryStream dst;
    EXPECT_EQ(dst.CopyFrom(src, 0), 300001);
    EXPECT_EQ(dst.Data(), big);

    TMemoryStream shortSrc("abc");
    TMemoryStream dst2;
    // The exception type tells which side failed: three bytes against a count of four is a read
    // error, while a full destination, as below, is a write error.
    EXPECT_THROW(dst2.CopyFrom(shortSrc, 4), rtl::EReadError);

    TMemoryStream src3("abcdef");
    LimitedStream full(2);
    EXPECT_THROW(full.CopyFrom(src3, 0), rtl::EWriteError);
}

// LimitedStream has no Size of its own, so this runs the one in TStream, which must leave the
// position at 2 after finding the length 5.
TEST(StreamTest, DefaultSizeKeepsPosition) {
    LimitedStream s(100, "hello");
    s.SetPosition(2);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 2);
}

// Seek returns the new absolute position. Going past the end is allowed, 10 + 5 = 15, and does not
// grow the stream: Size stays 10 until something is written.
TEST(MemoryStreamTest, SeekTable) {
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t offset;
        SeekOrigin origin;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"begin", 3, 2, SeekOrigin::Begin, 2},
        {"current forward", 3, 2, SeekOrigin::Current, 5},
        {"current back", 3, -2, SeekOrigin::Current, 1},
        {"end", 3, 0, SeekOrigin::End, 10},
        {"end back", 3, -4, SeekOrigin::End, 6},
        {"past the end", 3, 5, SeekOrigin::End, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream m("0123456789");
        m.SetPosition(c.start);
        EXPECT_EQ(m.Seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(m.Position(), c.expected);
        EXPECT_EQ(m.Size(), 10);
    }
}

TEST(MemoryStreamTest, WritePastEndFillsGapWithZeros) {
    TMemoryStream m("ab");
    // The position is now 4 in a stream of two bytes. Reads there return 0 without an error, and
    // the first write fills bytes 2 and 3 with zeros before placing 'Z' at 4.
    m.Seek(2, SeekOrigin::End);
    EXPECT_EQ(m.Read(nullptr, 0), 0);
    char b;
    EXPECT_EQ(m.Read(&b, 1), 0);
    m.WriteBytes("Z");
    EXPECT_EQ(m.Data(), std::string("ab\0\0Z", 5));
    EXPECT_EQ(m.Position(), 5);
}

// A write inside the data replaces bytes without inserting or cutting: two bytes at position 2
// leave the size at 6, and reading goes on from 4.
TEST(MemoryStreamTest, OverwriteInMiddleKeepsSize) {
    TMemoryStream m("abcdef");
    m.SetPosition(2);
    m.WriteBytes("XY");
    EXPECT_EQ(m.Data(), "abXYef");
    EXPECT_EQ(m.Position(), 4);
    EXPECT_EQ(m.ReadBytes(2), "ef");
}

// Seek itself accepts a position before the start and returns it. The raw Read and Write then
// report 0 bytes, and only the checked helper WriteU8 turns that into an exception.
TEST(MemoryStreamTest, NegativePositionMovesNothing) {
    TMemoryStream m("abc");
    EXPECT_EQ(m.Seek(-5, SeekOrigin::Begin), -5);
    char b[2];
    EXPECT_EQ(m.Read(b, 2), 0);
    EXPECT_EQ(m.Write("zz", 2), 0);
    EXPECT_EQ(m.Data(), "abc");
    EXPECT_THROW(m.WriteU8(1), rtl::EWriteError);
}

TEST(MemoryStreamTest, SeekOverflowRaises) {
    TMemoryStream m("abc");
    // A position this far out is accepted because no storage is needed until a write. Adding 10
    // would pass INT64_MAX, so that seek has to raise.
    m.SetPosition(INT64_MAX - 1);
    EXPECT_THROW(m.Seek(10, SeekOrigin::Current), rtl::EStreamError);
    // A write that would overflow the end position moves nothing.
    EXPECT_EQ(m.Write("abcd", 4), 0);
}

// Shrinking pulls a position beyond the new end back to it, here from 5 to 2; otherwise the
// position stays where it was, also when the stream grows.
TEST(MemoryStreamTest, SetSizeTable) {
    struct Case {
        const char* name;
        std::int64_t position;
        std::int64_t newSize;
        std::string data;
        std::int64_t positionAfter;
    };
    const Case cases[] = {
        {"shrink below position", 5, 2, "ab", 2},
        {"shrink above position", 1, 3, "abc", 1},
        {"grow zero-fills", 2, 6, std::string("abcd\0\0", 6), 2},
        {"to zero", 4, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream m("abcd");
        m.SetPosition(c.position);
        m.SetSize(c.newSize);
        EXPECT_EQ(m.Data(), c.data);
        EXPECT_EQ(m.Position(), c.positionAfter);
    }
    TMemoryStream m("abcd");
    EXPECT_THROW(m.SetSize(-1), rtl::EStreamError);
}

TEST(MemoryStreamTest, ClearTakeLoadSave) {
    TMemoryStream m("abcdef");
    m.SetPosition(3);
    // TakeData hands over the whole content whatever the position, and leaves the stream empty at
    // position 0.
    EXPECT_EQ(m.TakeData(), "abcdef");
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);

    TMemoryStream src("hello");
    src.SetPosition(3);
    TMemoryStream dst("xxxxxxxxxx");
    // Loading starts from the source's beginning although it stood at 3, and replaces the old
    // content; merely overwriting would leave "helloxxxxx". The source ends at its own end, 5.
    dst.LoadFromStream(src);
    EXPECT_EQ(dst.Data(), "hello");
    EXPECT_EQ(src.Position(), 5);

    TMemoryStream out("AB");
    // The target is written from its current position, so without this step "hello" would
    // overwrite "AB".
    out.SetPosition(2);
    dst.SetPosition(4);  // SaveToStream writes everything, not from position
    dst.SaveToStream(out);
    EXPECT_EQ(out.Data(), "ABhello");

    dst.Clear();
    EXPECT_EQ(dst.Size(), 0);
    EXPECT_EQ(dst.Position(), 0);

    // Three of the five bytes fit, and saving must report the shortfall instead of leaving a cut
    // copy unnoticed.
    LimitedStream full(3);
    TMemoryStream five("12345");
    EXPECT_THROW(five.SaveToStream(full), rtl::EWriteError);
}

TEST(MemoryHelpersTest, PutGetTable) {
    unsigned char buf[10];
    // The 0xEE filler on both sides of the two written bytes would reveal a write outside them.
    std::memset(buf, 0xEE, sizeof buf);
    rtl::PutU16LE(buf + 1, 0xBEEF);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), Bytes({0xEE, 0xEF, 0xBE, 0xEE}));
    EXPECT_EQ(rtl::GetU16LE(buf + 1), 0xBEEFu);

    std::memset(buf, 0, sizeof buf);
    rtl::PutU32LE(buf + 1, 0xDEADBEEFu);  // unaligned on purpose
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 1), 4), Bytes({0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(rtl::GetU32LE(buf + 1), 0xDEADBEEFu);

    // Offset 1 plus eight bytes ends at index 8, inside the ten-byte buffer.
    rtl::PutU64LE(buf + 1, 0x8877665544332211ull);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 1), 8),
              Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(rtl::GetU64LE(buf + 1), 0x8877665544332211ull);

    // With every bit set, each result must be the unsigned maximum of its width; a value treated
    // as signed would come out as -1.
    const unsigned char high[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rtl::GetU16LE(high), 0xFFFFu);
    EXPECT_EQ(rtl::GetU32LE(high), 0xFFFFFFFFu);
    EXPECT_EQ(rtl::GetU64LE(high), ~0ull);
}

}  // namespace
