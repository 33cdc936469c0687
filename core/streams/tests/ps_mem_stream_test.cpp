/*
 * Checks a memory stream that writes typed fields and tagged variants, by comparing literal bytes,
 * capacities and error texts. Write cases run a callback on a fresh stream and compare the bytes
 * it leaves. Read cases go the other way: they fill a stream from literal bytes, rewind it and
 * decode. Since fields carry no type mark, readers must ask for them in the order written, while a
 * variant starts with a tag byte that picks the decoder. The last test repeats the reading on a
 * stream laid over a block owned by the caller.
 */
#include "core/streams/ps_mem_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

// Taking ints lets the tables list values above 127 without narrowing errors in braces. Appending
// one char at a time keeps zero bytes, which a C string literal would end at.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

std::string Written(const std::function<void(TpsMemStream&)>& put) {
    TpsMemStream m;
    put(m);
    // A stream that was never written to may have a null Memory(), and building a std::string from
    // a null pointer is undefined, so "" stands in with size 0. The explicit length keeps embedded
    // zeros.
    return std::string(m.Memory() ? m.Memory() : "", static_cast<size_t>(m.Size()));
}

// Writing leaves the position after the last byte, so without the rewind the first read would find
// nothing. The bytes go in at the current position, hence callers pass a new stream. The returned
// reference is m itself.
TpsMemStream& Load(TpsMemStream& m, const std::string& bytes) {
    m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    m.Reset();
    return m;
}

// ---------------------------------------------------------------------------
// Growth

TEST(TpsMemStreamTest, GrowthPolicy) {
    TpsMemStream m;
    EXPECT_EQ(m.Capacity(), 0);
    const std::string block(5000, 'x');
    // 5000 bytes need two 4 KB pages, which gives 8192.
    m.WriteBuffer(block.data(), 5000);
    EXPECT_EQ(m.Capacity(), 8192);
    m.SetSize(8192);
    EXPECT_EQ(m.Capacity(), 8192);
    // One byte past the capacity triggers growth by a quarter: 8192 + 2048 = 10240, which rounds
    // up to three pages. The SetSize(8192) before it fits exactly and must not grow.
    m.SetSize(8193);
    EXPECT_EQ(m.Capacity(), 12288);  // 8192 + 2048, rounded to 4 KB
    // A quarter step from 12288 would reach only 15360, less than the size asked, so the request
    // wins: 100000 rounds up to 25 pages, 102400.
    m.SetSize(100000);
    EXPECT_EQ(m.Capacity(), 102400);  // a big step is taken as asked, rounded
    // The factor is a divisor of the current capacity, so 2 means growing by half. 102400 + 51200
    // = 153600 is 37.5 pages and becomes 38, or 155648.
    m.SetGrowFactor(2);
    m.SetSize(102401);
    EXPECT_EQ(m.Capacity(), 155648);  // 102400 + 51200, rounded
}

TEST(TpsMemStreamTest, KeepMemoryAndMinCapacity) {
    TpsMemStream freed;
    freed.WriteBuffer("abc", 3);
    // By default, size 0 gives the block back, so Memory() turns null again even on a stream that
    // once held data.
    freed.SetSize(0);
    EXPECT_EQ(freed.Capacity(), 0);
    EXPECT_EQ(freed.Memory(), nullptr);

    TpsMemStream kept;
    // With this flag both SetSize(0) and Clear() drop the contents but hold on to the two pages,
    // so a reused stream need not allocate again.
    kept.SetKeepMemory(true);
    kept.WriteBuffer(std::string(5000, 'y').data(), 5000);
    kept.SetSize(0);
    EXPECT_EQ(kept.Capacity(), 8192);
    EXPECT_NE(kept.Memory(), nullptr);
    kept.Clear();
    EXPECT_EQ(kept.Capacity(), 8192);
    EXPECT_EQ(kept.Size(), 0);

    TpsMemStream floor;
    // The minimum is taken literally and not rounded to pages: 10000 stays 10000, where page
    // rounding would give 12288. Clear() does not go below it either, even without the keep flag.
    floor.SetMinCapacity(10000);
    floor.WriteBuffer("a", 1);
    EXPECT_EQ(floor.Capacity(), 10000);
    floor.Clear();
    EXPECT_EQ(floor.Capacity(), 10000);
}

TEST(TpsMemStreamTest, GrownBytesReadAsZeros) {
    TpsMemStream m;
    m.WriteBuffer("ab", 2);
    m.SetSize(6);
    // The position may go past the end. Size is 6 here, so writing at 10 extends it to 11 and
    // leaves a gap at 6 to 9 that must read as zeros, like bytes 2 to 5 added by SetSize.
    m.Seek(10, rtl::SeekOrigin::Begin);
    m.WriteBuffer("z", 1);
    m.Reset();
    // The length 11 is passed because the literal holds eight zero bytes and would otherwise be
    // cut after "ab".
    EXPECT_EQ(m.ReadBytes(11), std::string("ab\0\0\0\0\0\0\0\0z", 11));
}

TEST(TpsMemStreamTest, PositionHelpers) {
    TpsMemStream m;
    EXPECT_TRUE(m.AtEnd());
    EXPECT_EQ(m.DataAsString(), "");
    // Asking for the address on an empty stream allocates a block, so callers get a usable pointer
    // before anything is written. The write that follows still starts at 0.
    char* at = m.PositionAddress();
    EXPECT_NE(at, nullptr);
    EXPECT_EQ(m.Capacity(), 4096);  // 16 asked, rounded by the growth policy
    m.WriteBuffer("hello", 5);
    EXPECT_TRUE(m.AtEnd());
    EXPECT_EQ(m.Remains(), 0);
    m.Reset();
    EXPECT_EQ(m.Remains(), 5);
    m.Skip(2);
    EXPECT_EQ(*m.PositionAddress(), 'l');
    // DataAsString returns the bytes before the position, not the whole contents: after Skip(2)
    // that is "he" out of "hello".
    EXPECT_EQ(m.DataAsString(), "he");
    EXPECT_FALSE(m.AtEnd());
}

TEST(TpsMemStreamTest, LengthPlaceholders) {
    // Kind 0 runs the helpers on TpsMemStream and kind 1 on the plain memory stream. Both must
    // give the same bytes.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        TpsMemStream ps;
        rtl::TMemoryStream plain;
        rtl::TStream& s = kind == 0 ? static_cast<rtl::TStream&>(ps) : plain;
        s.WriteBytes("H");
        // Reserving returns the offset of the gap and moves the position past it: after "H" the
        // gap is at 1 and writing goes on at 5.
        const std::int64_t at = kind == 0 ? ReserveBytes(ps, 4) : ReserveBytes(plain, 4);
        EXPECT_EQ(at, 1);
        EXPECT_EQ(s.Position(), 5);
        s.WriteBytes("body");
        // The address is fetched only after the body is written. An offset stays valid when the
        // stream grows, while a pointer taken earlier could refer to a block that has since been
        // replaced.
        char* slot = kind == 0 ? AddressAt(ps, at) : AddressAt(plain, at);
        // The stored length leaves out the header and the slot itself: position 9 - 1 - 4 = 4, the
        // size of "body".
        rtl::PutU32LE(slot, static_cast<std::uint32_t>(s.Position() - at - 4));
        s.SetPosition(0);
        EXPECT_EQ(s.ReadBytes(9), Bytes({'H', 4, 0, 0, 0, 'b', 'o', 'd', 'y'}));
    }
    TpsMemStream empty;
    EXPECT_NE(AddressAt(empty, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Typed fields

struct FieldCase {
    const char* name;
    std::function<void(TpsMemStream&)> put;
    std::string bytes;
};

TEST(TpsMemStreamTest, FieldBytesTable) {
    // Numbers are stored low byte first. Text is converted to 1251 before its length is counted,
    // so four Cyrillic letters give length 4, and a character with no 1251 code becomes '?'.
    // Lengths use seven bits per byte, with the high bit meaning more follows: 300 is 2 * 128 +
    // 44, so 44 + 128 = 0xAC comes first, then 2.
    const FieldCase cases[] = {
        {"bool", [](TpsMemStream& m) { m.PutBool(true); m.PutBool(false); }, Bytes({1, 0})},
        {"byte", [](TpsMemStream& m) { m.PutByte(200); }, Bytes({200})},
        {"word", [](TpsMemStream& m) { m.PutWord(0xABCD); }, Bytes({0xCD, 0xAB})},
        {"int", [](TpsMemStream& m) { m.PutInt(-1); }, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"long word", [](TpsMemStream& m) { m.PutLongWord(0x80000001u); }, Bytes({1, 0, 0, 0x80})},
        {"int64", [](TpsMemStream& m) { m.PutInt64(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"flt is a single", [](TpsMemStream& m) { m.PutFlt(1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
        {"dbl", [](TpsMemStream& m) { m.PutDbl(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"currency", [](TpsMemStream& m) { m.PutCurr(rtl::Currency::FromRaw(1)); }, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
        {"str with encoded length in 1251", [](TpsMemStream& m) { m.PutStr("Цена"); },
         Bytes({4, 0xD6, 0xE5, 0xED, 0xE0})},
        {"empty str", [](TpsMemStream& m) { m.PutStr(""); }, Bytes({0})},
        {"character outside 1251", [](TpsMemStream& m) { m.PutStr("a€中"); }, Bytes({3, 'a', 0x88, '?'})},
        {"count 300", [](TpsMemStream& m) { m.PutCount(300); }, Bytes({0xAC, 0x02})},
        {"static form on any stream", [](TpsMemStream& m) { TpsMemStream::PutStr(m, "ok"); }, Bytes({2, 'o', 'k'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.put), c.bytes);
    }
}

TEST(TpsMemStreamTest, LengthsMatchTheStreamWrapper) {
    // The values sit on both sides of the points where the encoding gains a byte: 127 and 128,
    // then 16383 and 16384. The largest value needs five bytes. GetCount must read what PutLen
    // wrote, so counts and lengths share one format.
    for (std::uint32_t v : {0u, 1u, 127u, 128u, 300u, 16383u, 16384u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(v);
        rtl::TMemoryStream w;
        TStreamWrapper(w).PutLen(v);
        EXPECT_EQ(Written([v](TpsMemStream& m) { m.PutLen(v); }), w.Data());
        TpsMemStream back;
        Load(back, w.Data());
        EXPECT_EQ(back.GetCount(), v);
    }
}

TEST(TpsMemStreamTest, FieldsRoundTripAndBoolIsTrueOnlyForOne) {
    TpsMemStream m;
    m.PutBool(true);
    m.PutFlt(0.1f);
    m.PutDateTime(rtl::TDateTime(44927.5));
    m.PutStr("Смена №12");
    m.PutLongWord(4000000000u);
    m.PutByte(2);
    m.Reset();
    EXPECT_TRUE(m.GetBool());
    EXPECT_EQ(m.GetFlt(), 0.1f);
    EXPECT_EQ(m.GetDateTime().Value(), 44927.5);
    EXPECT_EQ(m.GetStr(), "Смена №12");
    EXPECT_EQ(m.GetLongWord(), 4000000000u);
    // The writer put a plain byte 2 here. Only 1 counts as true, so a nonzero test in the reader
    // would break this.
    EXPECT_FALSE(m.GetBool());  // byte 2
}

// ---------------------------------------------------------------------------
// Variants

struct VariantCase {
    const char* name;
    rtl::Variant value;
    std::string bytes;
    // Type expected after reading, which can differ from that of value: a lone single comes back
    // as double and wide text as 8-bit text.
    rtl::TVarType kindBack;
};

TEST(TpsMemStreamTest, VariantEncodingTable) {
    // Each encoding is a tag byte and then the payload. An array is 241, the element count, one
    // element tag and the elements. With element tag 12 each element is a full variant with its
    // own tag, so 1 is stored as 3, 1, 0, 0, 0.
    const VariantCase cases[] = {
        {"empty", rtl::Variant(), Bytes({0}), rtl::varEmpty},
        {"null", rtl::Variant::Null(), Bytes({1}), rtl::varNull},
        {"int16", rtl::Variant(static_cast<short>(-2)), Bytes({2, 0xFE, 0xFF}), rtl::varSmallint},
        {"int32", rtl::Variant(258), Bytes({3, 2, 1, 0, 0}), rtl::varInteger},
        {"single reads back as double", rtl::Variant(1.5f), Bytes({4, 0, 0, 0xC0, 0x3F}), rtl::varDouble},
        {"double", rtl::Variant(2.0), Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x40}), rtl::varDouble},
        {"money", rtl::Variant(rtl::Currency::FromRaw(10000)), Bytes({6, 0x10, 0x27, 0, 0, 0, 0, 0, 0}),
         rtl::varCurrency},
        {"date", rtl::Variant(rtl::TDateTime(1.0)), Bytes({7, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), rtl::varDate},
        {"wide text reads back as 8-bit text", rtl::Variant::WideStr("Щ"), Bytes({8, 1, 0xD9}), rtl::varString},
        {"boolean true", rtl::Variant(true), Bytes({11, 1}), rtl::varBoolean},
        {"boolean false", rtl::Variant(false), Bytes({11, 0}), rtl::varBoolean},
        {"int8", rtl::Variant(static_cast<signed char>(-1)), Bytes({16, 0xFF}), rtl::varShortInt},
        {"byte", rtl::Variant(static_cast<unsigned char>(255)), Bytes({17, 0xFF}), rtl::varByte},
        {"word", rtl::Variant(static_cast<unsigned short>(513)), Bytes({18, 1, 2}), rtl::varWord},
        {"uint32", rtl::Variant(4294967295u), Bytes({19, 0xFF, 0xFF, 0xFF, 0xFF}), rtl::varLongWord},
        {"int64", rtl::Variant(static_cast<long long>(1) << 40), Bytes({20, 0, 0, 0, 0, 0, 1, 0, 0}), rtl::varInt64},
        {"8-bit text", rtl::Variant("Ёлка"), Bytes({240, 4, 0xA8, 0xEB, 0xEA, 0xE0}), rtl::varString},
        {"empty array of int32", rtl::VarArrayCreate(0, -1, rtl::varInteger), Bytes({241, 0, 3}),
         rtl::varArray | rtl::varInteger},
        {"array of variants: integer and text", rtl::VarArrayOf({rtl::Variant(1), rtl::Variant("ab")}),
         Bytes({241, 2, 12, 3, 1, 0, 0, 0, 240, 2, 'a', 'b'}), rtl::varArray | rtl::varVariant},
        {"array of bytes", rtl::VarArrayFromBytes(std::vector<std::uint8_t>{9, 8, 7}), Bytes({241, 3, 17, 9, 8, 7}),
         rtl::varArray | rtl::varByte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Written([&](TpsMemStream& m) { m.PutVariant(c.value); });
        EXPECT_EQ(bytes, c.bytes);
        TpsMemStream r;
        Load(r, bytes);
        const rtl::Variant back = r.GetVariant();
        EXPECT_EQ(back.VType(), c.kindBack);
        // Reaching the end shows that the reader used up exactly what the writer produced. A
        // leftover byte would shift whatever field came next.
        EXPECT_TRUE(r.AtEnd());
        // Arrays, empty and null values are checked by type only. Array elements are compared one
        // by one in TypedArraysRoundTrip.
        if (!c.value.IsArray() && !c.value.IsEmpty() && !c.value.IsNull()) {
            EXPECT_TRUE(back == c.value);
        }
    }
}

TEST(TpsMemStreamTest, TypedArraysRoundTrip) {
    struct ArrayCase {
        const char* name;
        rtl::TVarType kind;
        std::vector<rtl::Variant> items;
        std::string elementBytes;  // after 241, count, tag
    };
    const ArrayCase cases[] = {
        {"int16", rtl::varSmallint, {rtl::Variant(1), rtl::Variant(-1)}, Bytes({1, 0, 0xFF, 0xFF})},
        {"single", rtl::varSingle, {rtl::Variant(0.5)}, Bytes({0, 0, 0, 0x3F})},
        {"date", rtl::varDate, {rtl::Variant(rtl::TDateTime(2.0))}, Bytes({0, 0, 0, 0, 0, 0, 0, 0x40})},
        {"wide texts", rtl::varOleStr, {rtl::Variant::WideStr("Я"), rtl::Variant::WideStr("")}, Bytes({1, 0xDF, 0})},
        {"8-bit texts", rtl::varString, {rtl::Variant("x")}, Bytes({1, 'x'})},
        {"booleans", rtl::varBoolean, {rtl::Variant(true), rtl::Variant(false)}, Bytes({1, 0})},
        {"money", rtl::varCurrency, {rtl::Variant(rtl::Currency::FromRaw(-1))},
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"uint32", rtl::varLongWord, {rtl::Variant(7u)}, Bytes({7, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::Variant array = rtl::VarArrayCreate(0, static_cast<std::int32_t>(c.items.size()) - 1, c.kind);
        for (size_t i = 0; i < c.items.size(); ++i) rtl::VarArrayPut(array, c.items[i], static_cast<std::int32_t>(i));
        const std::string bytes = Written([&](TpsMemStream& m) { m.PutVariant(array); });
        // 8-bit text has its own tag, 240. The other kinds in this table use their variant type
        // number as the tag.
        const int tag = c.kind == rtl::varString ? 240 : c.kind;
        EXPECT_EQ(bytes, Bytes({241, static_cast<int>(c.items.size()), tag}) + c.elementBytes);
        TpsMemStream r;
        Load(r, bytes);
        const rtl::Variant back = r.GetVariant();
        // Arrays keep their element kind, unlike lone values: an array of singles returns as
        // singles and wide texts stay wide.
        ASSERT_EQ(back.VType(), rtl::varArray | c.kind);
        ASSERT_EQ(rtl::VarArrayHighBound(back), static_cast<std::int32_t>(c.items.size()) - 1);
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_TRUE(rtl::VarArrayGet(back, static_cast<std::int32_t>(i)) ==
                        rtl::VarArrayGet(array, static_cast<std::int32_t>(i)));
        }
    }
}

TEST(TpsMemStreamTest, NestedArraysOfVariants) {
    const rtl::Variant inner = rtl::VarArrayOf({rtl::Variant(5), rtl::Variant::Null()});
    const rtl::Variant outer = rtl::VarArrayOf({inner, rtl::Variant("t")});
    TpsMemStream m;
    m.PutVariant(outer);
    m.Reset();
    const rtl::Variant back = m.GetVariant();
    ASSERT_EQ(back.VType(), rtl::varArray | rtl::varVariant);
    const rtl::Variant innerBack = rtl::VarArrayGet(back, 0);
    ASSERT_TRUE(innerBack.IsArray());
    EXPECT_EQ(rtl::VarArrayGet(innerBack, 0).IntValue(), 5);
    EXPECT_TRUE(rtl::VarArrayGet(innerBack, 1).IsNull());
    EXPECT_EQ(rtl::VarArrayGet(back, 1).StrValue(), "t");
}

TEST(TpsMemStreamTest, BooleanPayloadTwoReadsFalse) {
    TpsMemStream m;
    Load(m, Bytes({11, 2}));
    const rtl::Variant v = m.GetVariant();
    EXPECT_EQ(v.VType(), rtl::varBoolean);
    EXPECT_FALSE(v.BoolValue());
}

struct WriteErrorCase {
    const char* name;
    rtl::Variant value;
    const char* message;
    // Bytes already in the stream when the exception comes. The tag goes out before the value is
    // rejected, so a caller that catches the error is left with a partial record and must discard
    // it or go back.
    std::string writtenBefore;
};

TEST(TpsMemStreamTest, UnsupportedVariantsOnWrite) {
    rtl::Variant shifted = rtl::VarArrayCreate(1, 2, rtl::varInteger);
    const WriteErrorCase cases[] = {
        {"error value", rtl::Variant::Error(5), "attempt to stream out unsupported variant type", Bytes({10})},
        {"array not starting at 0", shifted, "unsupported variant array type", Bytes({241})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpsMemStream m;
        try {
            m.PutVariant(c.value);
            FAIL();
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(std::string(m.Memory(), static_cast<size_t>(m.Size())), c.writtenBefore);
    }
}

struct ReadErrorCase {
    const char* name;
    std::string bytes;
    const char* message;  // nullptr: a read error (EReadError) of any text
};

TEST(TpsMemStreamTest, MalformedVariantInputTable) {
    std::string deep;
    // Each round opens an array with one variant element, so the reader recurses once per round.
    // The depth limit must stop it with an ordinary exception before the call stack runs out.
    for (int i = 0; i < 100; ++i) deep += Bytes({241, 1, 12});
    deep += Bytes({0});
    // Declared sizes can far exceed the data: the count FF FF FF 7F is 268435455 with a single
    // int32 behind it. Such input must end in a read error; another kind of exception, such as a
    // failed allocation, would escape both handlers below.
    const ReadErrorCase cases[] = {
        {"unknown tag 9", Bytes({9}), "Unknown var type: 9"},
        {"unknown tag 255", Bytes({255}), "Unknown var type: 255"},
        {"unknown element tag", Bytes({241, 1, 9, 0}), "Unknown var type: 9"},
        {"element tag 0", Bytes({241, 1, 0}), "Unknown var type: 0"},
        {"no tag at all", "", nullptr},
        {"int32 cut", Bytes({3, 1, 2}), nullptr},
        {"double cut", Bytes({5, 0, 0, 0}), nullptr},
        {"text length beyond the data", Bytes({240, 10, 'a'}), nullptr},
        {"text length of four gigabytes", Bytes({240, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}), nullptr},
        {"wide text cut", Bytes({8, 3, 'a', 'b'}), nullptr},
        {"array count beyond the data", Bytes({241, 0xFF, 0xFF, 0xFF, 0x7F, 3, 1, 0, 0, 0}), nullptr},
        {"array count cut", Bytes({241, 0x80}), nullptr},
        {"array element tag missing", Bytes({241, 1}), nullptr},
        {"array element cut", Bytes({241, 2, 3, 1, 0, 0, 0, 2}), nullptr},
        {"byte array beyond the data", Bytes({241, 5, 17, 1, 2}), nullptr},
        {"variant element with a bad tag", Bytes({241, 1, 12, 9}), "Unknown var type: 9"},
        {"arrays nested 100 deep", deep, "variant arrays nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpsMemStream m;
        Load(m, c.bytes);
        try {
            m.GetVariant();
            FAIL();
        } catch (const rtl::EReadError& e) {
            // Arriving here is right only for rows without a message. Unknown tags and too deep
            // nesting must raise a different exception, caught by the more general handler, which
            // has to come second.
            EXPECT_EQ(c.message, nullptr) << e.what();
        } catch (const rtl::Exception& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TpsMemStreamTest, MalformedFieldInputTable) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(TpsMemStream&)> read;
    };
    // In the second row both bytes have the continuation bit set, so the length never ends before
    // the data does.
    const Case cases[] = {
        {"str length beyond the data", Bytes({5, 'a'}), [](TpsMemStream& m) { m.GetStr(); }},
        {"str length cut", Bytes({0x80, 0x80}), [](TpsMemStream& m) { m.GetStr(); }},
        {"int cut", Bytes({1}), [](TpsMemStream& m) { m.GetInt(); }},
        {"flt cut", Bytes({1, 2, 3}), [](TpsMemStream& m) { m.GetFlt(); }},
        {"count on empty", "", [](TpsMemStream& m) { m.GetCount(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TpsMemStream m;
        Load(m, c.bytes);
        EXPECT_THROW(c.read(m), rtl::EReadError);
    }
}

// ---------------------------------------------------------------------------
// Read-only stream

TEST(TReadOnlyMemStreamTest, ReadsABorrowedBlockAndRefusesWrites) {
    // Two variants back to back: the text "ok" in four bytes, then the int32 7 in five.
    const std::string block = Bytes({240, 2, 'o', 'k', 3, 7, 0, 0, 0});
    {
        TReadOnlyMemStream r(block.data(), static_cast<std::int64_t>(block.size()));
        EXPECT_EQ(r.GetVariant().StrValue(), "ok");
        EXPECT_EQ(r.GetVariant().IntValue(), 7);
        EXPECT_TRUE(r.AtEnd());
        // Offset 1 is the length byte of the text, just after tag 240, so reading a count there
        // gives 2.
        r.Seek(1, rtl::SeekOrigin::Begin);
        EXPECT_EQ(r.GetCount(), 2u);
        try {
            r.PutByte(1);
            FAIL();
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "the stream is not writable");
        }
        // The block never grows: a larger size is refused silently, not
        // allowed to run past the caller's block.
        r.SetSize(1000);
        EXPECT_EQ(r.Size(), static_cast<std::int64_t>(block.size()));
        r.SetSize(3);
        EXPECT_EQ(r.Size(), 3);
    }
    // Runs after the inner scope has destroyed the stream, so it also covers what the destructor
    // does to the borrowed block.
    EXPECT_EQ(block[0], static_cast<char>(240));  // untouched and not freed
}

}  // namespace
}  // namespace core
