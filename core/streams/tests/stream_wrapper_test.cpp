/*
 * Checks the field encoding of TStreamWrapper in both directions over in-memory streams. Tables
 * pair a writing call with the exact bytes it must leave, and damaged input with the reading call
 * that must raise EReadError. A round trip ties the two halves together: fields are put, the
 * wrapper is reset, and the getters run in the order of the putters, because the format carries no
 * field tags. The last test puts compression streams underneath, where the remaining size cannot
 * be asked for.
 */
#include "core/streams/stream_wrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/streams/compression_streams.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Each int is narrowed to one byte, so 0xFE and 'a' can stand in the same list. Building with
// push_back keeps zero bytes, which a C string literal would end at.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// The put call must leave exactly these bytes, nothing before or after them.
struct PutCase {
    const char* name;
    std::function<void(TStreamWrapper&)> put;
    std::string bytes;
};

TEST(TStreamWrapperTest, FieldBytesTable) {
    // Numbers are stored low byte first: 0x1234 gives 34 12. Currency is its raw value in
    // ten-thousandths, so 1.5 is 15000 = 0x3A98 and gives 98 3A. An encoded length holds seven
    // bits per byte, low group first, with 0x80 set while more follow: 300 = 2 * 128 + 44 gives
    // 0x2C | 0x80 = 0xAC, then 0x02.
    const PutCase cases[] = {
        {"bool true", [](TStreamWrapper& w) { w.PutBool(true); }, Bytes({1})},
        {"bool false", [](TStreamWrapper& w) { w.PutBool(false); }, Bytes({0})},
        {"byte", [](TStreamWrapper& w) { w.PutByte(0xFE); }, Bytes({0xFE})},
        {"word", [](TStreamWrapper& w) { w.PutWord(0x1234); }, Bytes({0x34, 0x12})},
        {"int -2", [](TStreamWrapper& w) { w.PutInt(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"int64", [](TStreamWrapper& w) { w.PutInt64(0x0102030405060708LL); },
         Bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"flt is a double", [](TStreamWrapper& w) { w.PutFlt(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"dbl", [](TStreamWrapper& w) { w.PutDbl(-2.0); }, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0})},
        {"date time", [](TStreamWrapper& w) { w.PutDateTime(rtl::TDateTime(2.5)); },
         Bytes({0, 0, 0, 0, 0, 0, 4, 0x40})},
        {"currency 1.5", [](TStreamWrapper& w) { w.PutCurr(rtl::Currency::FromRaw(15000)); },
         Bytes({0x98, 0x3A, 0, 0, 0, 0, 0, 0})},
        {"empty str: four zero bytes", [](TStreamWrapper& w) { w.PutStr(""); }, Bytes({0, 0, 0, 0})},
        {"str in 1251", [](TStreamWrapper& w) { w.PutStr("Аб1"); }, Bytes({3, 0, 0, 0, 0xC0, 0xE1, 0x31})},
        {"empty str with encoded length: one byte", [](TStreamWrapper& w) { w.PutStrEncLen(""); }, Bytes({0})},
        {"str with encoded length in 1251", [](TStreamWrapper& w) { w.PutStrEncLen("Ёж"); },
         Bytes({2, 0xA8, 0xE6})},
        {"len 0", [](TStreamWrapper& w) { w.PutLen(0); }, Bytes({0})},
        {"len 127", [](TStreamWrapper& w) { w.PutLen(127); }, Bytes({0x7F})},
        {"len 128", [](TStreamWrapper& w) { w.PutLen(128); }, Bytes({0x80, 0x01})},
        {"len 300", [](TStreamWrapper& w) { w.PutLen(300); }, Bytes({0xAC, 0x02})},
        {"len of -1 takes five bytes", [](TStreamWrapper& w) { w.PutLen(static_cast<std::uint32_t>(-1)); },
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"bytes", [](TStreamWrapper& w) { w.PutBytes(std::string_view("\x00\x01", 2)); }, Bytes({2, 0, 1})},
        {"bytes with count 0", [](TStreamWrapper& w) { w.PutBytes(0, "abc"); }, Bytes({0})},
        {"bytes with negative count", [](TStreamWrapper& w) { w.PutBytes(-4, "abc"); }, Bytes({0})},
        {"bytes without buffer", [](TStreamWrapper& w) { w.PutBytes(3, nullptr); }, Bytes({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream for each row lets the whole content be compared, so a stray extra byte
        // fails the row too.
        rtl::TMemoryStream m;
        TStreamWrapper w(m);
        c.put(w);
        EXPECT_EQ(m.Data(), c.bytes);
    }
}

// The values sit on the edges of their types, where a wrong width or sign would show. The getters
// below must keep the order of the putters, since a field is recognised only by its place.
TEST(TStreamWrapperTest, RoundTrip) {
    rtl::TMemoryStream m;
    TStreamWrapper w(m);
    w.PutBool(true);
    w.PutByte(7);
    w.PutWord(65535);
    w.PutInt(INT32_MIN);
    w.PutInt64(INT64_MAX);
    w.PutFlt(3.25);
    w.PutDbl(-0.5);
    w.PutDateTime(rtl::TDateTime(45000.75));
    w.PutCurr(rtl::Currency::FromRaw(-123456));
    w.PutStr("Колонка №3");
    // A length of 200 no longer fits seven bits, so this string has a two-byte length, C8 01.
    w.PutStrEncLen(std::string(200, 'x'));
    // Above the largest signed 32-bit value, so the length must come back unsigned.
    w.PutLen(4000000000u);
    w.PutBytes(std::string_view("\x00\xFF\x10", 3));
    w.Reset();
    EXPECT_EQ(w.Position(), 0);
    EXPECT_TRUE(w.GetBool());
    EXPECT_EQ(w.GetByte(), 7);
    EXPECT_EQ(w.GetWord(), 65535);
    EXPECT_EQ(w.GetInt(), INT32_MIN);
    EXPECT_EQ(w.GetInt64(), INT64_MAX);
    EXPECT_EQ(w.GetFlt(), 3.25);
    EXPECT_EQ(w.GetDbl(), -0.5);
    EXPECT_EQ(w.GetDateTime().Value(), 45000.75);
    EXPECT_EQ(w.GetCurr().Raw(), -123456);
    EXPECT_EQ(w.GetStr(), "Колонка №3");
    EXPECT_EQ(w.GetStrEncLen(), std::string(200, 'x'));
    EXPECT_EQ(w.GetLen(), 4000000000u);
    EXPECT_EQ(w.GetBytes(), std::string("\x00\xFF\x10", 3));
    // Ending exactly at the size shows that the getters together consumed what the putters wrote,
    // no more and no less.
    EXPECT_EQ(w.Position(), w.Size());
}

// The wrapper keeps no position or size of its own: a change made through either object is seen
// through the other.
TEST(TStreamWrapperTest, ForwardsToTheWrappedStream) {
    rtl::TMemoryStream m;
    TStreamWrapper w(m);
    w.PutInt(1);
    EXPECT_EQ(m.Position(), 4);
    w.SetSize(10);
    EXPECT_EQ(m.Size(), 10);
    EXPECT_EQ(w.Size(), 10);
    w.Seek(2, rtl::SeekOrigin::Begin);
    EXPECT_EQ(m.Position(), 2);
    m.SetPosition(0);
    EXPECT_EQ(w.Position(), 0);
}

TEST(TStreamWrapperTest, AnyNonZeroBoolByteIsTrue) {
    rtl::TMemoryStream m(Bytes({2, 0, 0xFF}));
    TStreamWrapper w(m);
    EXPECT_TRUE(w.GetBool());
    EXPECT_FALSE(w.GetBool());
    EXPECT_TRUE(w.GetBool());
}

TEST(TStreamWrapperTest, GetLenDropsBitsBeyond32AndNeedsNoStack) {
    rtl::TMemoryStream m(Bytes({0x80, 0x80, 0x80, 0x80, 0x90, 0x01}));
    TStreamWrapper w(m);
    // Groups 0,0,0,0,0x10,1: 0x10 << 28 and 1 << 35 lie beyond 32 bits.
    EXPECT_EQ(w.GetLen(), 0u);
    // 100000 continuation bytes carry only zero bits, and the final 5 falls far beyond bit 31, so
    // the result is 0. A reader that called itself once per byte would need 100000 frames here.
    // The position check shows that the whole run is still consumed.
    std::string many(100000, '\x80');
    many.push_back(0x05);
    rtl::TMemoryStream big(many);
    TStreamWrapper wb(big);
    EXPECT_EQ(wb.GetLen(), 0u);
    EXPECT_EQ(wb.Position(), static_cast<std::int64_t>(many.size()));
}

TEST(TStreamWrapperTest, CountsOfZeroOrLessReadNothingMore) {
    // Four FF bytes are the fixed count of GetStr, the next five (FF FF FF FF 0F) the encoded
    // length of GetStrEncLen, then 00 the length of GetBytes. The 'z' is read last to prove that
    // none of the three took data after its count.
    rtl::TMemoryStream m(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 'z'}));
    TStreamWrapper w(m);
    EXPECT_EQ(w.GetStr(), "");  // count -1
    EXPECT_EQ(w.Position(), 4);
    EXPECT_EQ(w.GetStrEncLen(), "");  // 0xFFFFFFFF is -1
    EXPECT_EQ(w.Position(), 9);
    EXPECT_EQ(w.GetBytes(), "");  // 0
    EXPECT_EQ(w.GetByte(), 'z');
}

// The read call must raise EReadError on these bytes, whether the count itself is cut short or it
// promises more than follows.
struct MalformedCase {
    const char* name;
    std::string bytes;
    std::function<void(TStreamWrapper&)> read;
};

TEST(TStreamWrapperTest, MalformedInputTable) {
    const MalformedCase cases[] = {
        {"int with three bytes left", Bytes({1, 2, 3}), [](TStreamWrapper& w) { w.GetInt(); }},
        {"empty stream bool", "", [](TStreamWrapper& w) { w.GetBool(); }},
        {"int64 with seven bytes", Bytes({1, 2, 3, 4, 5, 6, 7}), [](TStreamWrapper& w) { w.GetInt64(); }},
        {"str count beyond the data", Bytes({10, 0, 0, 0, 'a', 'b'}), [](TStreamWrapper& w) { w.GetStr(); }},
        {"str count of two billion", Bytes({0, 0, 0, 0x7F, 'a'}), [](TStreamWrapper& w) { w.GetStr(); }},
        {"str without its count", Bytes({5, 0}), [](TStreamWrapper& w) { w.GetStr(); }},
        {"encoded length cut", Bytes({0x80}), [](TStreamWrapper& w) { w.GetLen(); }},
        {"encoded str beyond the data", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'x'}),
         [](TStreamWrapper& w) { w.GetStrEncLen(); }},
        {"bytes beyond the data", Bytes({0x05, 1, 2}), [](TStreamWrapper& w) { w.GetBytes(); }},
        {"bytes of a gigabyte", Bytes({0x80, 0x80, 0x80, 0x80, 0x04}), [](TStreamWrapper& w) { w.GetBytes(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream m(c.bytes);
        TStreamWrapper w(m);
        EXPECT_THROW(c.read(w), rtl::EReadError);
    }
}

TEST(TStreamWrapperTest, OversizeLengthMessageNamesTheCount) {
    // Read low byte first, the count is 0x7F000000 = 2130706432, and one byte, the 'a', follows
    // it. The message has to name both numbers.
    rtl::TMemoryStream m(Bytes({0, 0, 0, 0x7F, 'a'}));
    TStreamWrapper w(m);
    try {
        w.GetStr();
        FAIL();
    } catch (const rtl::EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("2130706432"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("1 bytes left"), std::string::npos) << e.what();
    }
}

TEST(TStreamWrapperTest, GetBytesIntoCallerBuffer) {
    rtl::TMemoryStream m;
    TStreamWrapper w(m);
    w.PutBytes(std::string_view("abcd", 4));
    w.PutBytes(std::string_view("abcdefgh", 8));
    w.PutBytes(0, nullptr);
    w.Reset();
    char buf[5] = {};
    // The second argument is the room in the buffer, and the result is the length of the block, 4
    // here.
    EXPECT_EQ(w.GetBytes(buf, 5), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // A block larger than the buffer is refused, not written past its end.
    EXPECT_THROW(w.GetBytes(buf, 5), rtl::EReadError);
    // The refused read leaves the position unspecified for this test, so it seeks from the start:
    // the first block takes 1 + 4 bytes and the second 1 + 8, which puts the empty block at 14.
    w.Seek(5 + 9, rtl::SeekOrigin::Begin);
    EXPECT_EQ(w.GetBytes(buf, 5), 0);
}

// A compression stream cannot tell its size: a huge length must still fail
// as a read error once the data runs out, not allocate the whole length.
TEST(TStreamWrapperTest, OversizeLengthOverAStreamOfUnknownSize) {
    rtl::TMemoryStream packed;
    {
        // Both objects end with this block, and Finish comes first, so the packed data is complete
        // before it is read back.
        TCompressionStream c(TCompressionLevel::clDefault, packed);
        TStreamWrapper w(c);
        w.PutStrEncLen("ab");
        w.PutLen(0x7FFFFFF0u);  // a damaged length
        // This adds one length byte and three data bytes, so four bytes stand where the damaged
        // length promised 0x7FFFFFF0.
        w.PutBytes(std::string_view("xyz", 3));
        c.Finish();
    }
    packed.SetPosition(0);
    TDecompressionStream d(packed);
    TStreamWrapper r(d);
    EXPECT_EQ(r.GetStrEncLen(), "ab");
    EXPECT_THROW(r.GetStrEncLen(), rtl::EReadError);
}

}  // namespace
}  // namespace core
