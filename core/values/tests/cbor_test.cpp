/*
 * Turns values into CBOR bytes and back, comparing the bytes as hex text and the errors by their
 * exact message. Variants go through TCborEncoder into a memory stream and out as hex; hex is
 * turned into bytes that TCborDecoder reads from a fixed stream. The later tests do the same with
 * objects, whose class info tells the codec the property names and fields. A date-time is local
 * time in memory and UTC in the bytes, so a test that depends on the instant sets the time zone
 * before it encodes or decodes. Each helper call builds its own stream and codec, so no state
 * passes from one check to the next.
 */
#include "core/values/cbor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/time/timeutil.h"
#include "core/streams/fixed_stream.h"
#include "core/values/dynamic_table.h"
#include "core/values/dynamic_values.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/tests/plain_variant.h"
#include "platform/rtl/tests/tz_guard.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using core::testing::ErrorOf;

// Writes the high four bits first, in lower case, so expected strings in the tests must be lower
// case and free of spaces. Byte 0x1a gives "1a".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a plain char may be signed: 0xff would then be -1 and
    // its shift would index before the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Pairs up hex digits of either case and passes over other characters without ending the pair in
// progress, so "d8298201 02" gives the same bytes as without the space. A last digit with no
// partner adds no byte.
std::string Unhex(std::string_view hex)
{
    std::string out;
    // -1 means that no high digit is waiting; 0 cannot serve because it is a valid digit.
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;  // spaces group bytes for reading
        if (nibble < 0) {
            nibble = v;
        } else {
            // The shift binds tighter than the or: for "18" the waiting 1 becomes 0x10 and the 8
            // fills the low half, giving 0x18.
            out += static_cast<char>(nibble << 4 | v);
            nibble = -1;
        }
    }
    return out;
}

// An encoding error passes through to the caller as an exception, which is how the refusal tests
// use this helper.
std::string EncodeVariant(const Variant& v)
{
    rtl::TMemoryStream out;
    TCborEncoder(out).WriteVariant(v);
    return Hex(out.Data());
}

// Reads one item and expects it to use up the input, so a decoder that stops early fails even when
// the value looks right. If the read throws, the position check is not reached and the error goes
// to the caller.
Variant DecodeHex(std::string_view hex)
{
    TFixedStream in(Unhex(hex));
    TCborDecoder decoder(in);
    Variant v = decoder.ReadVariant();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a Variant.
    EXPECT_EQ(in.Position(), in.Size()) << "the item does not end where the bytes do";
    return v;
}

Variant Seq(std::initializer_list<Variant> values) { return Variant(NewSequenceOf(values)); }
Variant Map(std::initializer_list<Variant> keysAndValues) { return Variant(NewMapOf(keysAndValues)); }
// The long long parameter makes each literal a 64-bit integer before it reaches Variant, the kind
// the decoder gives back for integers.
Variant I(long long v) { return Variant(v); }
Variant S(const char* v) { return Variant(v); }

// DecodeOnly marks forms the encoder does not choose, such as indefinite lengths and tag 0 text.
// EncodeOnly marks values that do not come back as they went: a single is read as a double, and
// undefined is refused on reading.
enum Direction { Both, DecodeOnly, EncodeOnly };

// Runs the halves that the direction allows, each from the same row: value to hex by exact text,
// then hex to value by VarEquals.
void CheckVector(const char* hex, const Variant& value, Direction direction)
{
    if (direction != DecodeOnly) {
        EXPECT_EQ(EncodeVariant(value), hex);
    }
    if (direction != EncodeOnly) {
        const Variant decoded = DecodeHex(hex);
        // VarEquals only says yes or no, so the decoded kind is added to the failure message.
        EXPECT_TRUE(VarEquals(value, decoded)) << rtl::VarTypeAsText(decoded.VType());
    }
}

// RFC 8949 Appendix A, the items inside this layer's subset. Arrays and maps
// are written from sequences and maps; indefinite forms are only read.
// Scalars are constant rows; the dates, byte strings and containers are
// built values.
TEST(CborTest, RfcAppendixAVectors)
{
    using rtl::testing::PlainVariant;
    // Rows are compile-time constants, so they hold PlainVariant, and Make() builds the real
    // Variant inside the loop. A negative n is stored as the argument -1 - n: -1000 becomes 39
    // 03e7, where 0x3e7 is 999.
    static constexpr struct {
        const char* name;
        const char* hex;
        PlainVariant value;
        // Rows that leave out the fourth value are checked both ways.
        Direction direction = Both;
    } scalars[] = {
        {"0", "00", 0LL},
        {"1", "01", 1LL},
        {"10", "0a", 10LL},
        {"23", "17", 23LL},
        {"24", "1818", 24LL},
        {"25", "1819", 25LL},
        {"100", "1864", 100LL},
        {"1000", "1903e8", 1000LL},
        {"1000000", "1a000f4240", 1000000LL},
        {"1000000000000", "1b000000e8d4a51000", 1000000000000LL},
        {"-1", "20", -1LL},
        {"-10", "29", -10LL},
        {"-100", "3863", -100LL},
        {"-1000", "3903e7", -1000LL},
        {"1.1", "fb3ff199999999999a", 1.1},
        {"100000.0 single", "fa47c35000", 100000.0f, EncodeOnly},
        {"100000.0 single read", "fa47c35000", 100000.0, DecodeOnly},
        {"3.4028234663852886e+38", "fa7f7fffff", 3.4028234663852886e+38, DecodeOnly},
        {"1.0e+300", "fb7e37e43c8800759c", 1.0e+300},
        {"-4.1", "fbc010666666666666", -4.1},
        {"false", "f4", false},
        {"true", "f5", true},
        {"null", "f6", PlainVariant::Null()},
        {"undefined is written for unassigned", "f7", PlainVariant(), EncodeOnly},
        {"\"\"", "60", ""},
        {"\"a\"", "6161", "a"},
        {"\"IETF\"", "6449455446", "IETF"},
        {"quote and backslash", "62225c", "\"\\"},
        {"u-umlaut", "62c3bc", "\u00fc"},
        {"water", "63e6b0b4", "\u6c34"},
        {"four-byte character", "64f0908591", "\U00010151"},
        {"Cyrillic", "6cd090d0b7d181d0b5d0bdd0b0", "Азсена"},
        {"(_ \"strea\", \"ming\")", "7f657374726561646d696e67ff", "streaming", DecodeOnly},
    };
    // The date rows further down are written as UTC wall-clock times, so the zone must stay UTC
    // until the end of the test, not just for the scalar loop.
    rtl::testing::ScopedTz utc("UTC0");
    for (const auto& row : scalars) {
        SCOPED_TRACE(row.name);
        CheckVector(row.hex, row.value.Make(), row.direction);
    }

    // The values here are containers, byte arrays and dates made at run time, which is why this
    // table is separate from the constant one.
    struct VectorRow {
        const char* name;
        const char* hex;
        Variant value;
        Direction direction = Both;
    };
    // Twenty-five elements pass the 23 that fit in the initial byte, so the count moves to a byte
    // of its own: 98 19. The last two elements, 24 and 25, need the extra byte for the same reason
    // and appear as 1818 and 1819.
    std::vector<Variant> twentyFive;
    for (int i = 1; i <= 25; ++i) twentyFive.push_back(I(i));
    // A whole second is written as an integer, 0x514b67b0 being 1363896240, and a fraction of a
    // second as a double. In the container rows the head holds the count: a2 6161 01 6162 820203
    // is two pairs, "a" to 1 and "b" to an array of two. The indefinite rows start with 9f, bf or
    // 5f, end with ff and must give the same values as the counted forms.
    const VectorRow rows[] = {
        {"1(1363896240)", "c11a514b67b0", Variant(rtl::EncodeDateTime(2013, 3, 21, 20, 4, 0, 0))},
        {"1(1363896240.5)", "c1fb41d452d9ec200000", Variant(rtl::EncodeDateTime(2013, 3, 21, 20, 4, 0, 500))},
        {"0(\"2013-03-21T20:04:00Z\")", "c074323031332d30332d32315432303a30343a30305a",
         Variant(rtl::EncodeDateTime(2013, 3, 21, 20, 4, 0, 0)), DecodeOnly},
        {"h''", "40", rtl::VarArrayFromBytes({})},
        {"h'01020304'", "4401020304", rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 2, 3, 4})},
        {"[]", "80", Seq({})},
        {"[1, 2, 3]", "83010203", Seq({I(1), I(2), I(3)})},
        {"[1, [2, 3], [4, 5]]", "8301820203820405", Seq({I(1), Seq({I(2), I(3)}), Seq({I(4), I(5)})})},
        {"25 elements", "98190102030405060708090a0b0c0d0e0f101112131415161718181819",
         Variant(NewSequenceOf(std::span<const Variant>(twentyFive)))},
        {"{}", "a0", Map({})},
        {"{\"a\": 1, \"b\": [2, 3]}", "a26161016162820203", Map({S("a"), I(1), S("b"), Seq({I(2), I(3)})})},
        {"[\"a\", {\"b\": \"c\"}]", "826161a161626163", Seq({S("a"), Map({S("b"), S("c")})})},
        {"five letters", "a56161614161626142616361436164614461656145",
         Map({S("a"), S("A"), S("b"), S("B"), S("c"), S("C"), S("d"), S("D"), S("e"), S("E")})},
        {"(_ h'0102', h'030405')", "5f42010243030405ff",
         rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 2, 3, 4, 5}), DecodeOnly},
        {"[_ ]", "9fff", Seq({}), DecodeOnly},
        {"[_ 1, [2, 3], [_ 4, 5]]", "9f018202039f0405ffff", Seq({I(1), Seq({I(2), I(3)}), Seq({I(4), I(5)})}),
         DecodeOnly},
        {"[_ 1, [2, 3], [4, 5]]", "9f01820203820405ff", Seq({I(1), Seq({I(2), I(3)}), Seq({I(4), I(5)})}), DecodeOnly},
        {"[1, [2, 3], [_ 4, 5]]", "83018202039f0405ff", Seq({I(1), Seq({I(2), I(3)}), Seq({I(4), I(5)})}), DecodeOnly},
        {"[1, [_ 2, 3], [4, 5]]", "83019f0203ff820405", Seq({I(1), Seq({I(2), I(3)}), Seq({I(4), I(5)})}), DecodeOnly},
        {"{_ \"a\": 1, \"b\": [_ 2, 3]}", "bf61610161629f0203ffff", Map({S("a"), I(1), S("b"), Seq({I(2), I(3)})}),
         DecodeOnly},
        {"[\"a\", {_ \"b\": \"c\"}]", "826161bf61626163ff", Seq({S("a"), Map({S("b"), S("c")})}), DecodeOnly},
        {"{_ \"Fun\": true, \"Amt\": -2}", "bf6346756ef563416d7421ff", Map({S("Fun"), Variant(true), S("Amt"), I(-2)}),
         DecodeOnly},
    };
    for (const VectorRow& row : rows) {
        SCOPED_TRACE(row.name);
        CheckVector(row.hex, row.value, row.direction);
    }
}

// CheckVector compares values, while this test pins the kind each item turns into. Callers that
// look at VType depend on it: integers are 64-bit, a single widens to a double, and tag 1 over an
// integer is a date and not a number.
TEST(CborTest, DecodedKinds)
{
    EXPECT_EQ(DecodeHex("1864").VType(), rtl::varInt64);
    EXPECT_EQ(DecodeHex("fa47c35000").VType(), rtl::varDouble);
    EXPECT_EQ(DecodeHex("6161").VType(), rtl::varString);
    EXPECT_EQ(DecodeHex("4401020304").VType(), rtl::varArray | rtl::varByte);
    EXPECT_EQ(DecodeHex("c11a514b67b0").VType(), rtl::varDate);
    // At the end of the data a read gives an unassigned value.
    TFixedStream empty("");
    EXPECT_TRUE(TCborDecoder(empty).ReadVariant().IsEmpty());
}

// Checks that the shortest head is chosen on both sides of each width limit. The argument sits in
// the initial byte up to 23 and then takes 1, 2, 4 or 8 more bytes, so 255 needs 2 bytes in all
// and 256 needs 3. -1 has argument 0 and fits in one byte.
TEST(CborTest, HeadSizes)
{
    const struct {
        const char* name;
        long long value;
        size_t bytes;
    } rows[] = {
        {"23 fits the initial byte", 23, 1}, {"24 takes one byte", 24, 2},   {"255", 255, 2},
        {"256 takes two", 256, 3},           {"65535", 65535, 3},            {"65536 takes four", 65536, 5},
        {"2^32 takes eight", 4294967296LL, 9}, {"-1", -1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream out;
        // Goes to WriteInt directly, so the size is checked without the choice of kind that
        // WriteVariant makes.
        TCborEncoder(out).WriteInt(row.value);
        EXPECT_EQ(out.Data().size(), row.bytes);
        EXPECT_EQ(DecodeHex(Hex(out.Data())).IntValue(), row.value);
    }
    // The extremes of the 64-bit range.
    EXPECT_EQ(EncodeVariant(I(INT64_MAX)), "1b7fffffffffffffff");
    // Both extremes have the argument 2^63-1 and differ only in the head, 1b or 3b. INT64_MIN
    // works because the stored number is -1 - n; its plain negation would not fit in 64 signed
    // bits.
    EXPECT_EQ(EncodeVariant(I(INT64_MIN)), "3b7fffffffffffffff");
    EXPECT_EQ(DecodeHex("3b7fffffffffffffff").IntValue(), INT64_MIN);
}

// Each row must end in an exception with exactly this text, so a change of wording in the decoder
// has to be made here as well.
TEST(CborTest, MalformedInput)
{
    // The rows that declare 2^31-1 bytes, items, pairs or rows carry almost no data and must end
    // with the end-of-data error; a decoder that reserved room by the declared count would ask for
    // gigabytes first. The length limit lies just there: 2^31-1 is accepted as a length and fails
    // for lack of data, while 2^31, in the 5b row, is an invalid length. In a tag 41 array the
    // first map sets the columns, so a second row with an additional key is refused.
    static constexpr struct {
        const char* name;
        const char* hex;
        const char* error;
    } rows[] = {
        {"truncated argument", "1a0102", "unexpected end of data"},
        {"truncated text", "6261", "unexpected end of data"},
        {"truncated double", "fb3ff1", "unexpected end of data"},
        {"array shorter than its count", "830102", "unexpected end of data"},
        {"map value missing", "a16161", "unexpected end of data"},
        {"indefinite array without break", "9f0102", "unexpected end of data"},
        {"tag without item", "c1", "unexpected end of data"},
        {"additional info 28", "1c", "invalid data"},
        {"additional info 29 on text", "7d", "invalid data"},
        {"additional info 30 on simple", "fe", "invalid data"},
        {"indefinite integer", "1f", "invalid data"},
        {"indefinite negative", "3f", "invalid data"},
        {"indefinite tag", "df", "invalid data"},
        {"lone break", "ff", "unexepected break code"},
        {"break inside a definite array", "81ff", "unexepected break code"},
        {"break after a tag", "9fc1ff", "unexepected break code"},
        {"break in a value position", "bf6161ff", "unexepected break code"},
        {"text chunk in a byte string", "5f6161ff", "invalid binary chunk"},
        {"byte chunk in a text", "7f4161ff", "invalid text chunk"},
        {"nested indefinite byte chunk", "5f5f4101ffff", "invalid binary chunk"},
        {"integer chunk in a text", "7f01ff", "invalid text chunk"},
        {"undefined", "f7", "corrupted data"},
        {"half float", "f93c00", "corrupted data"},
        {"simple value 0", "e0", "corrupted data"},
        {"one-byte simple value", "f820", "corrupted data"},
        {"unsigned beyond 64-bit signed", "1bffffffffffffffff", "integer out of range"},
        {"negative beyond 64-bit signed", "3b8000000000000000", "integer out of range"},
        {"integer key", "a10102", "string key expected"},
        {"malformed UTF-8", "62c328", "malformed UTF-8 text"},
        {"text of 2^31-1 bytes declared", "7a7fffffff61", "unexpected end of data"},
        {"array of 2^31-1 items declared", "9a7fffffff01", "unexpected end of data"},
        {"map of 2^31-1 pairs declared", "ba7fffffff6161", "unexpected end of data"},
        {"table of 2^31-1 rows declared", "d8299a7fffffffa0", "unexpected end of data"},
        {"length beyond 32 bits", "5b000000008000000000", "invalid length"},
        {"length 2^64-1", "7bffffffffffffffff", "invalid length"},
        {"table row of another shape", "d82982a1616101a2616102616203", "invalid table row"},
        {"table row not a map", "d82982a161610101", "invalid table row"},
    };
    // Takes raw bytes and not hex because the nesting case below builds its input directly. The
    // decoded value is dropped, since only the exception matters.
    const auto errorOf = [](const std::string& bytes) {
        return ErrorOf<ECborError>([&] {
            TFixedStream in(bytes);
            TCborDecoder(in).ReadVariant();
        });
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf(Unhex(row.hex)), row.error);
    }
    SCOPED_TRACE("nesting beyond the limit");
    // Each 0x81 opens an array of one item, so this is 300 arrays inside one another. The exact
    // limit is not pinned, only that it is below this depth.
    std::string deep(300, '\x81');
    // The innermost 1 completes the item. Without it the input would also be cut short, and the
    // error could be about that and not about the depth.
    deep += '\x01';
    EXPECT_EQ(errorOf(deep), "nesting too deep");
}

// Skipping must land exactly on the next item, whatever the skipped one contains: nested arrays, a
// break inside a break, text chunks, a tag or table rows.
TEST(CborTest, SkipItemWalksWholeItems)
{
    const struct {
        const char* name;
        const char* hex;
    } rows[] = {
        {"nested definite", "8301820203820405"},
        {"indefinite map", "bf61610161629f0203ffff"},
        {"chunked text", "7f657374726561646d696e67ff"},
        {"tagged", "c11a514b67b0"},
        {"table", "d82982a1616101a1616102"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The added 07 is a marker. If the skip stops early or runs too far, the next read does
        // not give 7.
        TFixedStream in(Unhex(std::string(row.hex) + "07"));
        TCborDecoder decoder(in);
        TCborItem item;
        // ReadItem has to come first, as SkipItem works from the item it filled in. The assertion
        // stops the test here, because going on with an unfilled item would only raise the error
        // tested below.
        ASSERT_TRUE(decoder.ReadItem(item));
        decoder.SkipItem(item);
        EXPECT_EQ(decoder.ReadVariant().IntValue(), 7);
    }
    // No ReadItem has filled this item, so there is nothing to skip and the call is refused by
    // name.
    TCborItem undefinedItem;
    TFixedStream none("");
    EXPECT_EQ(ErrorOf<ECborError>([&] { TCborDecoder(none).SkipItem(undefinedItem); }), "invalid item to skip");
    // A break is an item only where one may end a sequence.
    TFixedStream brk(Unhex("ff"));
    TCborItem item;
    // With true as the second argument a break makes ReadItem return false, which is how a loop
    // over an indefinite sequence can see its end. The same byte read through ReadVariant is the
    // "lone break" error.
    EXPECT_FALSE(TCborDecoder(brk).ReadItem(item, true));
}

// d82a is tag 42 around tag 1. One ReadItem call goes through both tags and reports the one
// nearest the content.
TEST(CborTest, NestedTagsKeepTheInnermost)
{
    TFixedStream in(Unhex("d82ac11a514b67b0"));
    TCborItem item;
    ASSERT_TRUE(TCborDecoder(in).ReadItem(item));
    EXPECT_EQ(item.tag, 1);
    rtl::testing::ScopedTz utc("UTC0");
    // Tag 0 outside tag 1: the integer is a date-time.
    EXPECT_EQ(DecodeHex("c0c11a514b67b0").VType(), rtl::varDate);
}

// In a POSIX zone string the sign is reversed: "MSK-3" is three hours ahead of UTC. A zone other
// than UTC is needed here, because with UTC a missing conversion would go unnoticed.
TEST(CborTest, DateTimesTravelAsUtcSeconds)
{
    rtl::testing::ScopedTz moscow("MSK-3");
    const rtl::TDateTime whole = rtl::EncodeDateTime(2013, 3, 21, 23, 4, 0, 0);
    const rtl::TDateTime withMillis = rtl::EncodeDateTime(2013, 3, 21, 23, 4, 0, 500);
    // 23:04 in Moscow is 20:04 UTC, the RFC's example instant.
    EXPECT_EQ(EncodeVariant(Variant(whole)), "c11a514b67b0");
    EXPECT_EQ(EncodeVariant(Variant(withMillis)), "c1fb41d452d9ec200000");
    // Compared through MillisAD and not as raw doubles, whose last bits may differ after the way
    // to UTC and back.
    EXPECT_EQ(timeutil::MillisAD(DecodeHex("c11a514b67b0").DateValue()), timeutil::MillisAD(whole));
    EXPECT_EQ(timeutil::MillisAD(DecodeHex("c1fb41d452d9ec200000").DateValue()), timeutil::MillisAD(withMillis));
}

// Only the years 1 to 9999 are read: beyond them the day-based double loses
// milliseconds and the value would not write back as it came.
TEST(CborTest, DateTimesOutsideTheCalendarAreRefused)
{
    rtl::testing::ScopedTz utc("UTC0");
    // The bounds are tested one second to each side. 0x3afff4417f is 253402300799, the last second
    // of year 9999, and one more is refused. On the lower side e7791f6ff is the argument of
    // -62135596800, the first second of year 1, and e7791f700 is one second earlier. NaN needs its
    // own row because it compares false with both bounds, so a check for "below the minimum or
    // above the maximum" would let it pass.
    const struct {
        const char* name;
        const char* hex;
        const char* error;  // nullptr: reads and writes back the same bytes
    } rows[] = {
        {"some 272 000 years on, as a double", "c1fb429f61ffffffffff", "date-time out of range"},
        {"first second of year 10000", "c11b0000003afff44180", "date-time out of range"},
        {"last second of year 9999", "c11b0000003afff4417f", nullptr},
        {"last millisecond of year 9999", "c1fb424d7ffa20bfffdf", nullptr},
        {"last second before year 1", "c13b0000000e7791f700", "date-time out of range"},
        {"first second of year 1", "c13b0000000e7791f6ff", nullptr},
        {"2^63-1 seconds", "c11b7fffffffffffffff", "date-time out of range"},
        {"not a number", "c1fb7ff8000000000000", "date-time out of range"},
        {"infinite", "c1fbfff0000000000000", "date-time out of range"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Refused rows have no value to write back, so they end here.
        if (row.error != nullptr) {
            EXPECT_EQ(ErrorOf<ECborError>([&] { DecodeHex(row.hex); }), row.error);
            continue;
        }
        const Variant value = DecodeHex(row.hex);
        EXPECT_EQ(value.VType(), rtl::varDate);
        // Comparing the bytes and not the dates shows that no millisecond was lost at the edges of
        // the range.
        EXPECT_EQ(EncodeVariant(value), row.hex);
    }
}

TEST(CborTest, VariantArraysAndRefusedKinds)
{
    // Both bounds are inclusive, so 0 to 2 makes three elements. VarArrayPut takes the value
    // before the index.
    Variant ints = rtl::VarArrayCreate(0, 2, rtl::varInteger);
    rtl::VarArrayPut(ints, I(1), 0);
    rtl::VarArrayPut(ints, I(-1), 1);
    rtl::VarArrayPut(ints, I(300), 2);
    // A variant array is written as an ordinary CBOR array: 83 is the count, then 01 for 1, 20 for
    // -1 and 19012c for 300.
    EXPECT_EQ(EncodeVariant(ints), "830120" "19012c");
    Variant texts = rtl::VarArrayCreate(0, 1, rtl::varString);
    rtl::VarArrayPut(texts, S("Бензин"), 0);
    rtl::VarArrayPut(texts, S(""), 1);
    EXPECT_EQ(EncodeVariant(texts), "826cd091d0b5d0bdd0b7d0b8d0bd60");
    Variant money = rtl::VarArrayCreate(0, 0, rtl::varCurrency);
    // Currency counts ten-thousandths, so raw 15000 is 1.5, and it is written as the double
    // 3ff8000000000000.
    rtl::VarArrayPut(money, Variant(rtl::Currency::FromRaw(15000)), 0);
    EXPECT_EQ(EncodeVariant(money), "81fb3ff8000000000000");
    // Element 1 is left as the array was created and is written as false, f4.
    Variant flags = rtl::VarArrayCreate(0, 1, rtl::varBoolean);
    rtl::VarArrayPut(flags, Variant(true), 0);
    EXPECT_EQ(EncodeVariant(flags), "82f5f4");

    // An unassigned element is written as undefined, which reading refuses.
    Variant withHole = rtl::VarArrayOf({I(1), Variant()});
    EXPECT_EQ(EncodeVariant(withHole), "8201f7");
    EXPECT_EQ(ErrorOf<ECborError>([] { DecodeHex("8201f7"); }), "corrupted data");

    // A currency on its own is refused, although the array of currencies above is written as
    // doubles. The number in the message is the variant kind.
    EXPECT_EQ(ErrorOf<ECborError>([] { EncodeVariant(Variant(rtl::Currency::FromRaw(1))); }), "unsuppotred variant type 6");
    EXPECT_EQ(ErrorOf<ECborError>([] { EncodeVariant(rtl::VarArrayCreate(0, 0, rtl::varDate)); }),
              "unsupported variant array element type");
    // The probe sets this flag when it is destroyed. Checking it after the inner scope shows that
    // the failed encoding kept no reference to the interface.
    bool freed = false;
    {
        Variant probe(IntfPtr<core::testing::IProbe>(new core::testing::TProbe(&freed)));
        EXPECT_EQ(ErrorOf<ECborError>([&] { EncodeVariant(probe); }), "unsupported variant interface type: 13");
    }
    EXPECT_TRUE(freed);
}

TEST(CborTest, TablesTravelAsTag41)
{
    IntfPtr<ITable> table = NewTable({"id", "name"}, 2);
    table->PutValue(0, 0, I(1));
    table->PutValue(0, 1, S("АБ"));
    table->PutValue(1, 0, I(2));
    table->PutValue(1, 1, Variant::Null());
    const std::string hex = EncodeVariant(Variant(table));
    // d829 is tag 41 and 82 the number of rows. Each row is a map that repeats the column names:
    // a2, then "id" as 626964 with 01, then "name" as 646e616d65 with the text "АБ" as 64d090d091.
    // The null cell in the second row is written as f6 and not left out.
    EXPECT_EQ(hex, "d82982" "a262696401646e616d6564d090d091" "a262696402646e616d65f6");
    const Variant back = DecodeHex(hex);
    // VarToTable gives an empty pointer for a value that is not a table, which the plain sequence
    // below relies on.
    IntfPtr<ITable> read = VarToTable(back);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ColCount(), 2);
    EXPECT_EQ(read->Count(), 2);
    EXPECT_EQ(read->ColumnName(1), "name");
    EXPECT_EQ(read->GetValue(0, 1).StrValue(), "АБ");
    EXPECT_TRUE(read->GetValue(1, 1).IsNull());
    // Tag 41 over something other than maps is an ordinary sequence.
    const Variant plain = DecodeHex("d8298201 02");
    EXPECT_FALSE(VarToTable(plain));
    EXPECT_TRUE(VarEquals(Seq({I(1), I(2)}), plain));
    // An empty tag-41 array is an empty sequence.
    EXPECT_TRUE(VarEquals(Seq({}), DecodeHex("d82980")));
}

TEST(CborTest, SelfHoldingContainerIsRefused)
{
    IntfPtr<ISequence> seq = NewSequence();
    // The sequence now holds a reference to itself, so the encoder has to notice the cycle or it
    // would never come to an end.
    seq->Add(Variant(seq));
    EXPECT_EQ(ErrorOf([&] { EncodeVariant(Variant(seq)); }), kSelfHoldingEncode);
    // Dropping the element breaks the reference cycle; otherwise the count would never reach zero
    // and the sequence would leak.
    seq->SetCount(0);
}

// ---- objects ----

class TCborPart : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t code = 0;
    std::string label;
};

// Built once, on the first call, and then shared. The property names are the map keys in the
// bytes, and their order here is the order in which they are written, so renaming or moving a Prop
// changes the expected hex below.
const rtl::ClassInfo& TCborPart::StaticClassInfo()
{
    static const rtl::ClassInfo info = rtl::ClassBuilder<TCborPart>("TCborTestPart", &rtl::TObject::StaticClassInfo())
                                           .Prop("Code", &TCborPart::code)
                                           .Prop("Label", &TCborPart::label)
                                           .Build();
    return info;
}

// Has a field for each kind of property the object tests cover: integers of several widths,
// floating point, money, booleans, a variant, text, nested objects and lists. The initial values
// matter, because the encoder leaves out zero, empty and false properties and the reader then
// keeps what a new instance starts with.
class TCborSale : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int8_t small = 0;
    std::uint16_t port = 0;
    std::uint32_t serial = 0;
    std::int64_t total = 0;
    float ratio = 0;
    double volume = 0;
    // Declared as a plain double, yet it can receive a date-time when the item carries tag 0 or 1.
    double when = 0;
    rtl::Currency price;
    bool paid = false;
    bool active = true;  // a new instance starts active
    Variant extra;
    std::string name;
    std::unique_ptr<TCborPart> part;
    std::vector<std::unique_ptr<TCborPart>> parts;
    std::vector<std::int32_t> counts;
    std::vector<std::int16_t> shorts;
    std::vector<double> doubles;
    std::vector<rtl::Currency> prices;
    std::vector<std::uint8_t> raw;
    std::vector<std::string> names;
    std::vector<Variant> values;
};

// The hex rows in the tests spell these names out, for example 64506f7274 for "Port", so a name
// changed here turns its rows into unknown properties that are skipped.
const rtl::ClassInfo& TCborSale::StaticClassInfo()
{
    static const rtl::ClassInfo info = rtl::ClassBuilder<TCborSale>("TCborTestSale", &rtl::TObject::StaticClassInfo())
                                           .Prop("Small", &TCborSale::small)
                                           .Prop("Port", &TCborSale::port)
                                           .Prop("Serial", &TCborSale::serial)
                                           .Prop("Total", &TCborSale::total)
                                           .Prop("Ratio", &TCborSale::ratio)
                                           .Prop("Volume", &TCborSale::volume)
                                           .Prop("When", &TCborSale::when)
                                           .Prop("Price", &TCborSale::price)
                                           .Prop("Paid", &TCborSale::paid)
                                           .Prop("Active", &TCborSale::active)
                                           .Prop("Extra", &TCborSale::extra)
                                           .Prop("Name", &TCborSale::name)
                                           .Prop("Part", &TCborSale::part)
                                           .Prop("Parts", &TCborSale::parts)
                                           .Prop("Counts", &TCborSale::counts)
                                           .Prop("Shorts", &TCborSale::shorts)
                                           .Prop("Doubles", &TCborSale::doubles)
                                           .Prop("Prices", &TCborSale::prices)
                                           .Prop("Raw", &TCborSale::raw)
                                           .Prop("Names", &TCborSale::names)
                                           .Prop("Values", &TCborSale::values)
                                           .Build();
    return info;
}

// Takes a pointer so that a null object can be passed as well; it is written as null, f6.
std::string EncodeObject(const rtl::TObject* object)
{
    rtl::TMemoryStream out;
    TCborEncoder(out).WriteObject(object);
    return Hex(out.Data());
}

// Passes T's class info to the reader, so the object that comes back is a T and the static_cast
// holds. A null result stays null through the release and the cast. Unlike DecodeHex, it does not
// check that the input was used up.
template <class T>
std::unique_ptr<T> DecodeObject(std::string_view hex)
{
    TFixedStream in(Unhex(hex));
    std::unique_ptr<rtl::TObject> object = TCborDecoder(in).ReadObject(&T::StaticClassInfo());
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

TEST(CborObjectTest, HandWorkedBytes)
{
    TCborPart part;
    // Both fields have their default values and are left out, so only the start and the break of
    // an indefinite map remain.
    EXPECT_EQ(EncodeObject(&part), "bfff");
    part.code = 5;
    part.label = "АБ";
    // Traced: bf opens the map, 64436f6465 is "Code" with 05, 654c6162656c is "Label" with the
    // four-byte text 64d090d091, and ff closes it.
    EXPECT_EQ(EncodeObject(&part), "bf64436f64650565" "4c6162656c64d090d091ff");
    EXPECT_EQ(EncodeObject(nullptr), "f6");
    auto back = DecodeObject<TCborPart>("bf64436f64650565" "4c6162656c64d090d091ff");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code, 5);
    EXPECT_EQ(back->label, "АБ");
}

TEST(CborObjectTest, RoundTrip)
{
    rtl::testing::ScopedTz moscow("MSK-3");
    TCborSale sale;
    sale.small = -3;
    // The numbers are picked to show a wrong width or sign: 65535 does not fit a signed 16-bit
    // integer, 4000000000 a signed 32-bit one, and -9000000000 needs 64 bits.
    sale.port = 65535;
    sale.serial = 4000000000u;
    sale.total = -9000000000LL;
    sale.ratio = 0.5f;
    sale.volume = 12.25;
    sale.price = rtl::Currency::FromRaw(123456);
    sale.paid = true;
    sale.active = false;
    sale.name = "Дизель ДТ-Л";
    sale.part = std::make_unique<TCborPart>();
    sale.part->code = 7;
    sale.parts.push_back(std::make_unique<TCborPart>());
    sale.parts.back()->label = "Ё";
    // A null element must keep its place in the list, so it cannot be left out the way a null
    // property could.
    sale.parts.push_back(nullptr);
    sale.counts = {1, -2, 70000};
    sale.shorts = {-1, 2};
    sale.doubles = {0.5, -1.25};
    sale.prices = {rtl::Currency::FromRaw(25000)};
    sale.raw = {0, 255};
    sale.names = {"А", "b"};
    sale.values = {Variant(1LL), Variant("x"), Variant::Null()};
    const std::string hex = EncodeObject(&sale);
    // A typed array of 32-bit signed integers is tag 78 over its bytes.
    EXPECT_NE(hex.find("d84e4c01000000feffffff70110100"), std::string::npos) << hex;
    // Bytes are a plain byte string.
    EXPECT_NE(hex.find("635261774200ff"), std::string::npos) << hex;

    auto back = DecodeObject<TCborSale>(hex);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->small, -3);
    EXPECT_EQ(back->port, 65535);
    EXPECT_EQ(back->serial, 4000000000u);
    EXPECT_EQ(back->total, -9000000000LL);
    // Exact comparison of floating-point values is fine here, as 0.5, 12.25 and -1.25 have exact
    // binary forms.
    EXPECT_EQ(back->ratio, 0.5f);
    EXPECT_EQ(back->volume, 12.25);
    EXPECT_EQ(back->price.Raw(), 123456);
    EXPECT_TRUE(back->paid);
    // A false boolean is left out, so the reader keeps the new instance's
    // value.
    EXPECT_TRUE(back->active);
    EXPECT_EQ(back->name, "Дизель ДТ-Л");
    ASSERT_TRUE(back->part);
    EXPECT_EQ(back->part->code, 7);
    ASSERT_EQ(back->parts.size(), 2u);
    ASSERT_TRUE(back->parts[0]);
    EXPECT_EQ(back->parts[0]->label, "Ё");
    EXPECT_FALSE(back->parts[1]);
    EXPECT_EQ(back->counts, (std::vector<std::int32_t>{1, -2, 70000}));
    EXPECT_EQ(back->shorts, (std::vector<std::int16_t>{-1, 2}));
    EXPECT_EQ(back->doubles, (std::vector<double>{0.5, -1.25}));
    ASSERT_EQ(back->prices.size(), 1u);
    EXPECT_EQ(back->prices[0].Raw(), 25000);
    EXPECT_EQ(back->raw, (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ(back->names, (std::vector<std::string>{"А", "b"}));
    ASSERT_EQ(back->values.size(), 3u);
    EXPECT_EQ(back->values[0].IntValue(), 1);
    EXPECT_EQ(back->values[1].StrValue(), "x");
    EXPECT_TRUE(back->values[2].IsNull());
}

TEST(CborObjectTest, ItemKindsThePropertiesTake)
{
    rtl::testing::ScopedTz utc("UTC0");
    // Some rows by their numbers: 390100 is -1 - 256, so the text is "-257"; 10 whole units of
    // money are raw 100000; 257 is 0x0101 and leaves 1 in an 8-bit field; -2.5 is cut toward zero
    // to -2. Tag 77 does not match the 32-bit list and leaves it empty, while tags 70 and 78 both
    // fill it. A boolean gives "true" in a string property but "True" as an element of a string
    // list.
    static constexpr struct {
        const char* name;
        const char* hex;
        // The lambdas capture nothing and so convert to plain function pointers, which lets the
        // table be constexpr.
        void (*check)(const TCborSale&);
    } rows[] = {
        {"variant property takes only null", "bf65457874726105644e616d65f6ff",
         [](const TCborSale& s) { EXPECT_TRUE(s.extra.IsEmpty()); }},
        {"null reaches a variant property", "bf654578747261f6ff",
         [](const TCborSale& s) { EXPECT_TRUE(s.extra.IsNull()); }},
        {"boolean into a string", "bf644e616d65f5ff", [](const TCborSale& s) { EXPECT_EQ(s.name, "true"); }},
        {"boolean into an ordinal", "bf64506f7274f5ff", [](const TCborSale& s) { EXPECT_EQ(s.port, 1); }},
        {"integer into a string", "bf644e616d65390100ff", [](const TCborSale& s) { EXPECT_EQ(s.name, "-257"); }},
        {"integer into money is whole units", "bf6550726963650aff",
         [](const TCborSale& s) { EXPECT_EQ(s.price.Raw(), 100000); }},
        {"integer into a double", "bf66566f6c756d6503ff", [](const TCborSale& s) { EXPECT_EQ(s.volume, 3.0); }},
        {"tag 1 integer into a double is a date-time", "bf645768656ec11a514b67b0ff",
         [](const TCborSale& s) {
             EXPECT_EQ(timeutil::MillisAD(rtl::TDateTime(s.when)),
                       timeutil::MillisAD(rtl::EncodeDateTime(2013, 3, 21, 20, 4, 0, 0)));
         }},
        {"tag 0 text into a double is a date-time", "bf645768656ec074323031332d30332d32315432303a30343a30305aff",
         [](const TCborSale& s) {
             EXPECT_EQ(timeutil::MillisAD(rtl::TDateTime(s.when)),
                       timeutil::MillisAD(rtl::EncodeDateTime(2013, 3, 21, 20, 4, 0, 0)));
         }},
        {"integer keeps the low bits of a small ordinal", "bf65536d616c6c190101ff",
         [](const TCborSale& s) { EXPECT_EQ(s.small, 1); }},
        {"double truncated into a 64-bit integer", "bf65546f74616cfbc004000000000000ff",
         [](const TCborSale& s) { EXPECT_EQ(s.total, -2); }},
        {"unknown name skipped with its value", "bf63466f6f82010264506f727402ff",
         [](const TCborSale& s) { EXPECT_EQ(s.port, 2); }},
        {"byte string under a wrong tag is skipped", "bf66436f756e7473d84d4401000000ff",
         [](const TCborSale& s) { EXPECT_TRUE(s.counts.empty()); }},
        {"32-bit array under the unsigned tag", "bf66436f756e7473d8464401000000ff",
         [](const TCborSale& s) { EXPECT_EQ(s.counts, std::vector<std::int32_t>{1}); }},
        {"text into a byte array",
         "bf6352617761"
         "61ff",
         [](const TCborSale& s) { EXPECT_EQ(s.raw, (std::vector<std::uint8_t>{'a'})); }},
        {"non-text items become strings", "bf654e616d657382 05f5ff",
         [](const TCborSale& s) {
             EXPECT_EQ(s.names, (std::vector<std::string>{"5", "True"}));
         }},
        {"map into a scalar is skipped", "bf64506f7274a1616101ff", [](const TCborSale& s) { EXPECT_EQ(s.port, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TCborSale> sale;
        // An item of an unfitting kind is converted or skipped and is not an error, so no row may
        // throw.
        ASSERT_NO_THROW(sale = DecodeObject<TCborSale>(row.hex));
        ASSERT_TRUE(sale);
        row.check(*sale);
    }
}

TEST(CborObjectTest, ReadObjectForms)
{
    // Null is a valid answer and gives an empty pointer, while any other item that is not a map,
    // such as the integer in the next check, is an error.
    EXPECT_FALSE(DecodeObject<TCborPart>("f6"));
    EXPECT_EQ(ErrorOf<ECborError>([] { DecodeObject<TCborPart>("01"); }), "unable to decode object");
    // Without a class the map is skipped.
    TFixedStream in(Unhex("a164436f64650507"));
    TCborDecoder decoder(in);
    EXPECT_FALSE(decoder.ReadObject(nullptr));
    EXPECT_EQ(decoder.ReadVariant().IntValue(), 7);
    // A fill that fails frees the partial object (the leak checker watches).
    EXPECT_EQ(ErrorOf<ECborError>([] { DecodeObject<TCborSale>("bf6450617274bf64436f646505ff644e616d65f7ff"); }),
              "corrupted data");
}

class TCborLink : public rtl::TObject {
    NR_CLASS_INFO()
public:
    // Class info accepts an interface property, but the object encoder has no form for it.
    IntfPtr<rtl::IInterface> link;
};

const rtl::ClassInfo& TCborLink::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TCborLink>("TCborTestLink", &rtl::TObject::StaticClassInfo()).Prop("Link", &TCborLink::link).Build();
    return info;
}

TEST(CborObjectTest, UnsupportedProperty)
{
    // The link stays null, and encoding still fails: the refusal goes by the kind of the property,
    // not by its value.
    TCborLink link;
    EXPECT_EQ(ErrorOf([&] { EncodeObject(&link); }), "unsupported prop");
}

}  // namespace
}  // namespace core
