// The byte encoding: literal bytes of every form, the reader's checks on
// outside input and the writer's refusals.
#include "core/values/byte_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/dynamic_values.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/tests/plain_variant.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ErrorOf;
using namespace std::string_view_literals;

// Takes only the first len bytes. The writer grows bytes in steps of 64, so the vector usually
// ends in spare room that must not enter a comparison.
Bytes Written(const TByteSlice& s) { return Bytes(s.bytes.begin(), s.bytes.begin() + s.len); }

// Builds a slice ready to read from its first byte. The reader stops at len and not at
// bytes.size(), so both must be set.
TByteSlice SliceOf(const Bytes& bytes)
{
    TByteSlice s;
    s.bytes = bytes;
    s.len = static_cast<std::int32_t>(bytes.size());
    return s;
}

// Goes through WriteVariant, so the result starts with the value's tag byte, unlike WritePropList,
// which starts straight at the entry count.
Bytes Encoded(const Variant& v)
{
    TByteSlice s = TByteWriter::NewSlice();
    TByteWriter::WriteVariant(s, v);
    return Written(s);
}

// The bytes of a constant row, written there as a string literal.
Bytes BytesOf(std::string_view bytes) { return Bytes(bytes.begin(), bytes.end()); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives an empty result when times is 0 or less.
Bytes Repeat(const Bytes& part, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Seven bits go to a byte, lowest group first, with the top bit set while more follow. 300 is 2 *
// 128 + 44: the first byte is 0x2C + 0x80 = 0xAC, the second 0x02. 0xFFFFFFFF fills four groups of
// 7 bits and leaves 4 bits, hence the last byte 0x0F.
TEST(ByteEncoding, VarUIntVectors)
{
    struct Case {
        std::uint32_t value;
        std::string_view bytes;
    };
    // The sv suffix matters here: it keeps the length of the literal, so "\x00"sv is one byte,
    // while a view made from a plain character pointer would stop at the zero and be empty.
    static constexpr Case cases[] = {
        {0, "\x00"sv},
        {127, "\x7F"sv},
        {128, "\x80\x01"sv},
        {300, "\xAC\x02"sv},
        {0xFFFFFFFF, "\xFF\xFF\xFF\xFF\x0F"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TByteSlice s;
        TByteWriter::WriteVarUInt(s, c.value);
        EXPECT_EQ(Written(s), BytesOf(c.bytes));
        TByteSlice in = SliceOf(BytesOf(c.bytes));
        EXPECT_EQ(TByteReader::ReadVarUInt(in), c.value);
        // Equal values alone would not show that the reader used up exactly the bytes of the
        // number, so the position is checked as well.
        EXPECT_TRUE(TByteReader::AtEnd(in));
    }
}

// Signed numbers are folded first, so that small negative ones stay short: n >= 0 becomes 2n and n
// < 0 becomes -2n - 1. So -64 becomes 127 and fits one byte, while 64 becomes 128 and needs two.
// The minimum becomes 2^64 - 1, which is nine full groups and one last bit.
TEST(ByteEncoding, VarInt64Vectors)
{
    struct Case {
        std::int64_t value;
        std::string_view bytes;
    };
    static constexpr Case cases[] = {
        {0, "\x00"sv},
        {-1, "\x01"sv},
        {1, "\x02"sv},
        {-2, "\x03"sv},
        {63, "\x7E"sv},
        {-64, "\x7F"sv},
        {64, "\x80\x01"sv},
        {std::numeric_limits<std::int64_t>::min(), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"sv},
        {std::numeric_limits<std::int64_t>::max(), "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TByteSlice s;
        TByteWriter::WriteVarInt64(s, c.value);
        EXPECT_EQ(Written(s), BytesOf(c.bytes));
        TByteSlice in = SliceOf(BytesOf(c.bytes));
        EXPECT_EQ(TByteReader::ReadVarInt64(in), c.value);
        EXPECT_TRUE(TByteReader::AtEnd(in));
    }
}

// The last permitted byte has room for only part of its seven bits. The fifth byte starts at bit
// 28, so at most 0x0F fits into 32 bits; the tenth starts at bit 63, so only its lowest bit fits
// into 64.
TEST(ByteEncoding, VarIntReadingLimits)
{
    TByteSlice widest = SliceOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_EQ(TByteReader::ReadVarUInt(widest), 0xFFFFFFFFu);
    TByteSlice widest64 = SliceOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    EXPECT_EQ(TByteReader::ReadVarInt64(widest64), std::numeric_limits<std::int64_t>::min());
    struct Case {
        const char* name;
        std::string_view bytes;
        bool signed64;
        const char* error;
    };
    // A number that is too wide must fail and not be cut down. The row for 2^32 + 1 shows why:
    // 0x10 in the fifth byte is bit 32, and dropping it would turn the message into a valid code
    // 1. A last byte that still has its continuation bit set fails in the same way, without asking
    // for another byte.
    static constexpr Case cases[] = {
        {"fifth byte continues", "\xFF\xFF\xFF\xFF\x80"sv, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"fifth byte beyond bit 31", "\xFF\xFF\xFF\xFF\x7F"sv, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"value head 2^32 + 2^29 - 1", "\xFE\xFF\xFF\xFF\x1F"sv, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"request code 2^32 + 1", "\x81\x80\x80\x80\x10"sv, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"tenth byte continues", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"sv, true,
         "malformed (larger than 64 bits) encoded integer"},
        {"tenth byte beyond bit 63", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02"sv, true,
         "malformed (larger than 64 bits) encoded integer"},
        {"cut short (32)", "\x80"sv, false, "Insufficient bytes to read: 1"},
        {"cut short (64)", "\xFF\xFF"sv, true, "Insufficient bytes to read: 1"},
        {"nothing at all", ""sv, false, "Insufficient bytes to read: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(BytesOf(c.bytes));
        // Both arms are cast to void because only the error text counts here. A read that succeeds
        // gives "<no error>" and so fails the comparison.
        EXPECT_EQ(ErrorOf([&] { c.signed64 ? (void)TByteReader::ReadVarInt64(s) : (void)TByteReader::ReadVarUInt(s); }),
                  c.error);
    }
}

// Numbers are stored lowest byte first: -2 is 0xFFFE and gives FE FF, and 1.5f is 0x3FC00000 and
// gives 00 00 C0 3F. No tags or padding stand between the values, so a reader has to ask for the
// same types in the same order.
TEST(ByteEncoding, FixedSizeForms)
{
    TByteSlice s;
    TByteWriter::WriteByte(s, 0xAB);
    TByteWriter::WriteBool(s, true);
    TByteWriter::WriteBool(s, false);
    TByteWriter::WriteInt16(s, -2);
    TByteWriter::WriteInt32(s, 0x01020304);
    TByteWriter::WriteInt64(s, -1);
    TByteWriter::WriteSingle(s, 1.5f);
    TByteWriter::WriteDouble(s, 1.5);
    const char raw[] = "xyz";
    // The count decides how much of raw is taken, so 'z' stays out. The calls below with 0 and -1
    // append nothing and raise no error.
    TByteWriter::WriteBytes(s, raw, 2);
    TByteWriter::WriteBytes(s, raw, 0);
    TByteWriter::WriteBytes(s, raw, -1);
    EXPECT_EQ(Written(s), (Bytes{0xAB, 0x01, 0x00, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0xF8, 0x3F, 'x', 'y'}));
    // The slice just written is read without a rewind: writing appends at len and leaves the read
    // position at 0.
    EXPECT_EQ(TByteReader::ReadByte(s), 0xAB);
    EXPECT_TRUE(TByteReader::ReadBool(s));
    EXPECT_FALSE(TByteReader::ReadBool(s));
    // Steps over the 16-bit, 32-bit, 64-bit and single values, 18 bytes, from offset 3 to offset
    // 21, where the double starts.
    TByteReader::Skip(s, 2 + 4 + 8 + 4);
    EXPECT_EQ(TByteReader::ReadDouble(s), 1.5);
    TByteSlice truthy = SliceOf({0x07});
    EXPECT_TRUE(TByteReader::ReadBool(truthy)) << "any byte but 0 reads as true";
}

// The count in front of a text is in units of its form: UTF-16 units for wide text, bytes for the
// 8-bit and UTF-8 forms. So "aЖ" has count 2 when wide (4 bytes follow), 2 as 1251 bytes and 3 as
// UTF-8. A character beyond the BMP counts as 2 wide units, D83D and DE00.
TEST(ByteEncoding, StringForms)
{
    struct Case {
        const char* name;
        void (*write)(TByteSlice&);
        std::string_view bytes;
    };
    // Letters a to f are spelled as \x61 to \x66 after an escape, since a hex escape swallows
    // every hex digit that follows it. A text the 1251 set lacks becomes '?', so that form loses
    // it. With length -1 a buffer ends at its first zero; with length 4 the zero is an ordinary
    // character and 'c' follows it.
    static constexpr Case cases[] = {
        {"empty wide text", [](TByteSlice& s) { TByteWriter::WriteWideStr(s, ""); }, "\x00"sv},
        {"empty text as UTF-8", [](TByteSlice& s) { TByteWriter::WriteWideAsUtf8(s, ""); }, "\x00"sv},
        {"wide text", [](TByteSlice& s) { TByteWriter::WriteWideStr(s, "aЖ"); }, "\x02\x61\x00\x16\x04"sv},
        {"wide text beyond the BMP", [](TByteSlice& s) { TByteWriter::WriteWideStr(s, "\xF0\x9F\x98\x80"); },
         "\x02\x3D\xD8\x00\xDE"sv},
        {"8-bit text as 1251 bytes", [](TByteSlice& s) { TByteWriter::WriteStr(s, "aЖ"); }, "\x02\x61\xC6"sv},
        {"8-bit text lacking a character", [](TByteSlice& s) { TByteWriter::WriteStr(s, "€☺"); }, "\x02\x88?"sv},
        {"character buffer up to zero", [](TByteSlice& s) { TByteWriter::WritePChar(s, "ab\0c", -1); },
         "\x02\x61\x62"sv},
        {"character buffer with a length", [](TByteSlice& s) { TByteWriter::WritePChar(s, "ab\0c", 4); },
         "\x04\x61\x62\x00\x63"sv},
        {"UTF-8 form of text", [](TByteSlice& s) { TByteWriter::WriteWideAsUtf8(s, "aЖ"); }, "\x03\x61\xD0\x96"sv},
        {"UTF-8 form writes a pair as two 3-byte sequences",
         [](TByteSlice& s) { TByteWriter::WriteWideAsUtf8(s, "\xF0\x9F\x98\x80"); }, "\x06\xED\xA0\xBD\xED\xB8\x80"sv},
        {"UTF-8 form of 8-bit ASCII", [](TByteSlice& s) { TByteWriter::WriteAnsiAsUtf8(s, "abc"); },
         "\x03\x61\x62\x63"sv},
        {"UTF-8 form of an 8-bit buffer", [](TByteSlice& s) { TByteWriter::WriteAnsiBufAsUtf8(s, "Жx", -1); },
         "\x03\xD0\x96x"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s;
        c.write(s);
        EXPECT_EQ(Written(s), BytesOf(c.bytes));
    }
}

// The count is in bytes, two for each letter. 50 letters give 100 = 0x64, one count byte; 100
// letters give 200 = 0xC8 0x01, two count bytes, although the number of letters would still fit
// one. The size of the count therefore can't be told from the number of letters.
TEST(ByteEncoding, Utf8FormOfCyrillicText)
{
    struct Case {
        int letters;
        Bytes count;
    };
    const Case cases[] = {{50, {0x64}}, {100, {0xC8, 0x01}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        std::string text;
        for (int i = 0; i < c.letters; ++i) text += "Ж";
        TByteSlice s;
        TByteWriter::WriteAnsiAsUtf8(s, text);
        const Bytes expected = Concat({c.count, Repeat({0xD0, 0x96}, c.letters)});
        EXPECT_EQ(Written(s), expected);
        EXPECT_EQ(TByteReader::ReadUtf8AsAnsi(s), text);
    }
}

// The texts lie one after another in a single slice, so each read has to stop exactly where the
// next count begins. The order of the calls below must follow the order of the rows.
TEST(ByteEncoding, StringReading)
{
    TByteSlice s = SliceOf({0x02, 'a', 0xC6,                       // bytes form
                            0x02, 'a', 0x00, 0x16, 0x04,           // wide form
                            0x03, 'a', 0xD0, 0x96,                 // UTF-8 form
                            0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80,  // a pair as two sequences
                            0x02, 'h', 'i',                        // in place
                            0x00});
    EXPECT_EQ(TByteReader::ReadStr(s), "aЖ");
    EXPECT_EQ(TByteReader::ReadWideStr(s), "aЖ");
    EXPECT_EQ(TByteReader::ReadUtf8AsWide(s), "aЖ");
    EXPECT_EQ(TByteReader::ReadUtf8AsWide(s), "\xF0\x9F\x98\x80");
    // The view points into s.bytes, so it is valid only while that buffer stays in place. The
    // offset 20 is the sum of the forms before it, 3 + 5 + 4 + 7 = 19, plus the count byte of
    // "hi". Adding or changing a row above moves it.
    const std::string_view inPlace = TByteReader::ReadStrRef(s);
    EXPECT_EQ(inPlace, "hi");
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(inPlace.data()), s.bytes.data() + 20) << "not copied";
    const std::string_view last = TByteReader::ReadStrRef(s);
    EXPECT_TRUE(last.empty());
    EXPECT_EQ(last.data(), nullptr) << "length 0 at the very end";
}

TEST(ByteEncoding, VariantForms)
{
    // Checks both directions against the same fixed bytes, so a mistake shared by writer and
    // reader can't cancel out. The kind read back is given separately because it may differ from
    // the kind written.
    const auto check = [](const Variant& value, const Bytes& bytes, rtl::TVarType readKind) {
        EXPECT_EQ(Encoded(value), bytes);
        TByteSlice in = SliceOf(bytes);
        const Variant back = TByteReader::ReadVariant(in);
        EXPECT_TRUE(TByteReader::AtEnd(in));
        EXPECT_EQ(back.VType(), readKind);
        // Interface values are compared by kind only: a list read back is a new object, not the
        // one that was written.
        if (back.VType() != rtl::varUnknown) {
            EXPECT_TRUE(VarEq(back, value));
        }
    };
    using rtl::testing::PlainVariant;
    // A scalar is one tag byte followed by its plain form. 300 is 0x12C and gives 2C 01 00 00;
    // currency 1.5 is held as 15000 = 0x3A98 and gives 98 3A. Two kinds don't survive the trip: a
    // single comes back as a double, and 8-bit text shares tag 0x08 with wide text and comes back
    // wide. The empty, null and nil interface values are a tag alone.
    static constexpr struct {
        const char* name;
        PlainVariant value;
        std::string_view bytes;
        rtl::TVarType readKind;
    } scalars[] = {
        {"empty", PlainVariant(), "\x00"sv, rtl::varEmpty},
        {"null", PlainVariant::Null(), "\x01"sv, rtl::varNull},
        {"16-bit", PlainVariant(static_cast<short>(-2)), "\x02\xFE\xFF"sv, rtl::varSmallint},
        {"32-bit 300", PlainVariant(300), "\x03\x2C\x01\x00\x00"sv, rtl::varInteger},
        {"single 1.5 reads as a double", PlainVariant(1.5f), "\x04\x00\x00\xC0\x3F"sv, rtl::varDouble},
        {"double", PlainVariant(1.5), "\x05\x00\x00\x00\x00\x00\x00\xF8\x3F"sv, rtl::varDouble},
        {"currency 1.5", PlainVariant(rtl::Currency::FromRaw(15000)), "\x06\x98\x3A\x00\x00\x00\x00\x00\x00"sv,
         rtl::varCurrency},
        {"date-time", PlainVariant(rtl::TDateTime(2.0)), "\x07\x00\x00\x00\x00\x00\x00\x00\x40"sv, rtl::varDate},
        {"wide text", PlainVariant::WideStr("hi"), "\x08\x02h\x00i\x00"sv, rtl::varOleStr},
        {"8-bit text travels wide", PlainVariant("Ж"), "\x08\x01\x16\x04"sv, rtl::varOleStr},
        {"boolean", PlainVariant(true), "\x0B\x01"sv, rtl::varBoolean},
        {"8-bit signed", PlainVariant(static_cast<signed char>(-1)), "\x10\xFF"sv, rtl::varShortInt},
        {"8-bit unsigned", PlainVariant(static_cast<unsigned char>(200)), "\x11\xC8"sv, rtl::varByte},
        {"16-bit unsigned", PlainVariant(static_cast<unsigned short>(65535)), "\x12\xFF\xFF"sv, rtl::varWord},
        {"32-bit unsigned", PlainVariant(4000000000u), "\x13\x00\x28\x6B\xEE"sv, rtl::varLongWord},
        {"64-bit", PlainVariant(-2LL), "\x14\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, rtl::varInt64},
        {"nil interface", PlainVariant::NilUnknown(), "\xF5"sv, rtl::varUnknown},
    };
    for (const auto& c : scalars) {
        SCOPED_TRACE(c.name);
        check(c.value.Make(), BytesOf(c.bytes), c.readKind);
    }

    IntfPtr<IPropList> list = NewPropListWith({"a", 1});
    struct Case {
        const char* name;
        Variant value;
        Bytes bytes;
        rtl::TVarType readKind;
    };
    // A list is 0xF2, the entry count, then for each entry a wide name and a tagged value. An
    // array is 0xF1, the element count, the element kind, then the elements. Elements carry no tag
    // of their own unless the kind is 0x0C, where each one is a complete variant. The kind is
    // written even for an empty array, so the type survives without any elements.
    const Case cases[] = {
        {"property list", Variant(list), {0xF2, 0x01, 0x01, 'a', 0x00, 0x03, 0x01, 0x00, 0x00, 0x00}, rtl::varUnknown},
        {"array of 32-bit",
         rtl::VarArrayOf({1, 2}),
         {0xF1, 0x02, 0x0C, 0x03, 0x01, 0, 0, 0, 0x03, 0x02, 0, 0, 0},
         rtl::varArray | rtl::varVariant},
        {"empty array",
         rtl::VarArrayCreate(0, -1, rtl::varInteger),
         {0xF1, 0x00, 0x03},
         rtl::varArray | rtl::varInteger},
        {"array of bytes",
         rtl::VarArrayFromBytes(Bytes{1, 2, 3}),
         {0xF1, 0x03, 0x11, 1, 2, 3},
         rtl::varArray | rtl::varByte},
        {"array of 8-bit texts comes back wide",
         rtl::VarArrayCreate(0, 0, rtl::varString),
         {0xF1, 0x01, 0x08, 0x00},
         rtl::varArray | rtl::varOleStr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c.value, c.bytes, c.readKind);
    }
}

TEST(ByteEncoding, ArraysOfEveryElementKind)
{
    // Puts one element into an array of the given kind, which converts it first: -1 stored as
    // 8-bit signed is the single byte FF. After the header F1 01 and the kind, elementBytes is the
    // rest of the message.
    const auto check = [](rtl::TVarType kind, const Variant& element, const Bytes& elementBytes) {
        Variant array = rtl::VarArrayCreate(0, 0, kind);
        rtl::VarArrayPut(array, element, 0);
        const Bytes expected = Concat({{0xF1, 0x01, static_cast<std::uint8_t>(kind)}, elementBytes});
        EXPECT_EQ(Encoded(array), expected);
        TByteSlice in = SliceOf(expected);
        const Variant back = TByteReader::ReadVariant(in);
        EXPECT_EQ(back.VType(), rtl::varArray | kind);
        EXPECT_TRUE(TByteReader::AtEnd(in));
        if (kind != rtl::varUnknown) {
            EXPECT_TRUE(VarEq(back, array));
        }
    };
    using rtl::testing::PlainVariant;
    // The elements have the same bytes as the scalars but without a tag; only the "variant" row
    // has one, 0x0B before the boolean. Singles keep their kind here, unlike a lone single,
    // because the array's kind is restored from the header.
    static constexpr struct {
        const char* name;
        rtl::TVarType kind;
        PlainVariant element;
        std::string_view elementBytes;
    } cases[] = {
        {"8-bit signed", rtl::varShortInt, PlainVariant(-1), "\xFF"sv},
        {"16-bit", rtl::varSmallint, PlainVariant(-2), "\xFE\xFF"sv},
        {"16-bit unsigned", rtl::varWord, PlainVariant(65535), "\xFF\xFF"sv},
        {"32-bit", rtl::varInteger, PlainVariant(-1), "\xFF\xFF\xFF\xFF"sv},
        {"32-bit unsigned", rtl::varLongWord, PlainVariant(4000000000LL), "\x00\x28\x6B\xEE"sv},
        {"64-bit", rtl::varInt64, PlainVariant(-2LL), "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv},
        {"single", rtl::varSingle, PlainVariant(1.5), "\x00\x00\xC0\x3F"sv},
        {"double", rtl::varDouble, PlainVariant(1.5), "\x00\x00\x00\x00\x00\x00\xF8\x3F"sv},
        {"currency", rtl::varCurrency, PlainVariant(rtl::Currency::FromRaw(1)), "\x01\x00\x00\x00\x00\x00\x00\x00"sv},
        {"date-time", rtl::varDate, PlainVariant(rtl::TDateTime(2.0)), "\x00\x00\x00\x00\x00\x00\x00\x40"sv},
        {"boolean", rtl::varBoolean, PlainVariant(true), "\x01"sv},
        {"wide text", rtl::varOleStr, PlainVariant("x"), "\x01x\x00"sv},
        {"variant", rtl::varVariant, PlainVariant(true), "\x0B\x01"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c.kind, c.element.Make(), BytesOf(c.elementBytes));
    }
    // The interface kind stands outside the table because its element is a list made at run time,
    // which a constant row can't hold.
    SCOPED_TRACE("interface");
    check(rtl::varUnknown, Variant(NewPropList()), {0xF2, 0x00});
}

TEST(ByteEncoding, PropertyLists)
{
    // The last value is an interface variant holding nil, which must come back as that kind and
    // not as an empty value.
    IntfPtr<IPropList> list = NewPropListWith({"Name", "Ж", "nested", NewPropListWith({"x", 1.5}), "none",
                                               Variant(static_cast<rtl::IInterface*>(nullptr))});
    TByteSlice s;
    TByteWriter::WritePropList(s, list);
    IntfPtr<IPropList> back = TByteReader::ReadPropList(s, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->KeyAtIndex(0), "Name");
    // The name was written as "Name", so this lookup also shows that names are found regardless of
    // case.
    EXPECT_EQ(back->Get("name").StrValue(), "Ж");
    EXPECT_DOUBLE_EQ(back->GetPropList("nested", nullptr)->GetFloat("x", 0), 1.5);
    EXPECT_EQ(back->Get("none").VType(), rtl::varUnknown);
    EXPECT_EQ(back->Get("none").IntfValue(), nullptr);

    // A nil list is written as a count of 0, the same byte as a list without entries. The reader
    // can't tell the two apart, so its second argument decides what a count of 0 becomes.
    TByteSlice nil;
    TByteWriter::WritePropList(nil, nullptr);
    EXPECT_EQ(Written(nil), Bytes{0x00});
    IntfPtr<IPropList> empty = TByteReader::ReadPropList(nil, false);
    ASSERT_TRUE(empty) << "a new empty list";
    EXPECT_EQ(empty->Count(), 0);
    // Goes back to the start so that the same byte can be read again with the other setting.
    TByteReader::Seek(nil, 0);
    EXPECT_FALSE(TByteReader::ReadPropList(nil, true)) << "no list when the caller allows it";

    // A repeated name replaces the value and keeps the first place and case.
    TByteSlice repeated = SliceOf({0x03, 0x01, 'k', 0x00, 0x03, 0x01, 0, 0, 0, 0x01, 'z', 0x00, 0x00, 0x01, 'K', 0x00,
                                   0x03, 0x02, 0, 0, 0});
    // The message announces three entries, but "k" and "K" are one name, so the list ends up with
    // two. The count in a message is thus an upper limit for Count().
    IntfPtr<IPropList> merged = TByteReader::ReadPropList(repeated, false);
    ASSERT_EQ(merged->Count(), 2);
    EXPECT_EQ(merged->KeyAtIndex(0), "k");
    EXPECT_EQ(merged->GetInt("k", 0), 2);
}

// Outside input: each row a message that must fail with the given text and
// never allocate by a count the message does not carry.
TEST(ByteEncoding, MalformedVariantInput)
{
    struct Case {
        const char* name;
        std::string_view bytes;
        const char* error;
    };
    // The number in "Insufficient bytes" is the shortfall, not the size wanted. Five wide units
    // need 10 bytes and 2 are there, so 8 are lacking. Items of varying size are judged by their
    // least size: 1000 variants need 1 byte each, so 998 are lacking; 1000 list entries need 2
    // each, a name count and a tag, so 1998 are lacking. The sizes must be worked out in 64 bits:
    // 2^30 doubles take 8589934592 bytes, which would be 0 in 32 bits. An element kind is checked
    // even when the count is 0.
    static constexpr Case cases[] = {
        {"nothing", ""sv, "Insufficient bytes to read: 1"},
        {"32-bit cut short", "\x03\x01\x02"sv, "Insufficient bytes to read: 2"},
        {"double cut short", "\x05\x00"sv, "Insufficient bytes to read: 7"},
        {"unknown tag", "\x63"sv, "Unknown var type: 99"},
        {"string-argument tag", "\x48\x00"sv, "Unknown var type: 72"},
        {"error-code tag", "\x0A\x00\x00\x00\x00"sv, "Unknown var type: 10"},
        {"wide text longer than the message", "\x08\x05\x61\x00"sv, "Insufficient bytes to read: 8"},
        {"wide text of 4G units", "\x08\xFF\xFF\xFF\xFF\x0F"sv, "Insufficient bytes to read: 8589934590"},
        {"wide text count malformed", "\x08\xFF\xFF\xFF\xFF\xFF"sv,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"array of 1G doubles", "\xF1\x80\x80\x80\x80\x04\x05"sv, "Insufficient bytes to read: 8589934592"},
        {"array of variants longer than the message", "\xF1\xE8\x07\x0C\x00\x00"sv, "Insufficient bytes to read: 998"},
        {"array of texts longer than the message", "\xF1\x0A\x08\x00"sv, "Insufficient bytes to read: 9"},
        {"array element kind without a form", "\xF1\x01\x09\x00"sv, "unsupported variant array element type: 9"},
        {"array of error codes", "\xF1\x00\x0A"sv, "unsupported variant array element type: 10"},
        {"array of 8-bit texts by code", "\xF1\x00\xFF"sv, "unsupported variant array element type: 255"},
        {"array without its element kind", "\xF1\x00"sv, "Insufficient bytes to read: 1"},
        {"array element cut short", "\xF1\x02\x03\x01\x00\x00\x00\x02"sv, "Insufficient bytes to read: 3"},
        {"array element with an unknown tag", "\xF1\x01\x0C\x63"sv, "Unknown var type: 99"},
        {"property list count 0x20000000", "\xF2\x80\x80\x80\x80\x02"sv, "invalid prop list len: 536870912"},
        {"property list count read as 0x80000000", "\xF2\x80\x80\x80\x80\x08"sv, "invalid prop list len: -2147483648"},
        {"property list longer than the message", "\xF2\xE8\x07\x00\x00"sv, "Insufficient bytes to read: 1998"},
        {"property list name cut short", "\xF2\x01\x03\x61\x00"sv, "Insufficient bytes to read: 4"},
        {"property list value missing", "\xF2\x01\x01\x61\x00"sv, "Insufficient bytes to read: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(BytesOf(c.bytes));
        EXPECT_EQ(ErrorOf([&] { TByteReader::ReadVariant(s); }), c.error);
    }
    struct BuiltCase {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // Each repeat opens one more level: a list with one entry of empty name, or an array with one
    // variant, whose value is the next repeat. The final 0x00 is an empty value at the innermost
    // level. The 70 is a fixed number, so it has to stay above kMaxValueNesting if that limit is
    // raised.
    const BuiltCase built[] = {
        {"lists nested too deeply", Concat({Repeat({0xF2, 0x01, 0x00}, 70), Bytes{0x00}}), kValuesNestedTooDeeply},
        {"arrays nested too deeply", Concat({Repeat({0xF1, 0x01, 0x0C}, 70), Bytes{0x00}}), kValuesNestedTooDeeply},
    };
    for (const BuiltCase& c : built) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(c.bytes);
        EXPECT_EQ(ErrorOf([&] { TByteReader::ReadVariant(s); }), c.error);
    }
}

TEST(ByteEncoding, MalformedTextInput)
{
    struct Case {
        const char* name;
        std::string_view bytes;
        void (*read)(TByteSlice&);
        const char* error;
    };
    // Lambdas without captures convert to the plain function pointer in the table; being
    // constexpr, they can be used in its constant rows.
    static constexpr auto strRef = [](TByteSlice& s) { TByteReader::ReadStrRef(s); };
    static constexpr auto utf8Wide = [](TByteSlice& s) { TByteReader::ReadUtf8AsWide(s); };
    static constexpr auto utf8Ansi = [](TByteSlice& s) { TByteReader::ReadUtf8AsAnsi(s); };
    // A length that doesn't fit is reported as it was read, not as a shortfall. It is taken as a
    // signed 32-bit number, so 0x80000000 appears as -2147483648. Four-byte UTF-8 sequences are
    // refused because this encoding carries such characters as two 3-byte halves, the way the
    // writer produces them.
    static constexpr Case cases[] = {
        {"length past the end", "\x05\x61\x62"sv, strRef, "Invalid string length: 5"},
        {"length negative as 32 bits", "\x80\x80\x80\x80\x08"sv, strRef, "Invalid string length: -2147483648"},
        {"8-bit text past the end", "\x02\x61"sv, [](TByteSlice& s) { TByteReader::ReadStr(s); },
         "Invalid string length: 2"},
        {"UTF-8 cut inside a character", "\x01\xD0"sv, utf8Wide, "Malformed UTF8 text"},
        {"UTF-8 bad continuation", "\x02\xD0\x41"sv, utf8Ansi, "Malformed UTF8 text"},
        {"UTF-8 four-byte sequence", "\x04\xF0\x9F\x98\x80"sv, utf8Wide, "Malformed UTF8 text"},
        {"UTF-8 past the end", "\x09\x61"sv, utf8Wide, "Invalid string length: 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(BytesOf(c.bytes));
        EXPECT_EQ(ErrorOf([&] { c.read(s); }), c.error);
    }
}

TEST(ByteEncoding, WriterRefusals)
{
    // The array form holds a count and a kind but no lower bound, so a bound of 1 would be lost on
    // the way. The writer refuses the array instead of moving its elements.
    Variant lowBound1 = rtl::VarArrayCreate(1, 2, rtl::varInteger);
    Variant errors = rtl::VarArrayCreate(0, 0, rtl::varError);
    struct Case {
        const char* name;
        Variant value;
        std::string error;
    };
    // The kind of the variant is judged before the object inside it: the dispatch row holds a real
    // property list and is still refused. The map inside an array shows that a refusal deeper down
    // reaches the caller unchanged.
    const Case cases[] = {
        {"error code value", Variant::Error(5), "attempt to stream out unsupported variant type"},
        {"dispatch interface", Variant::Dispatch(IntfPtr<rtl::IInterface>(NewPropList().Get())),
         "attempt to stream out unsupported variant type"},
        {"interface that is no property list", Variant(NewMap()), "Unsupported interface type"},
        {"array of lower bound 1", lowBound1, "unsupported variant array type"},
        {"array of error codes", errors, "unsupported variant array element type: 10"},
        {"array holding a map", rtl::VarArrayOf({Variant(NewMap())}), "Unsupported interface type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s;
        EXPECT_EQ(ErrorOf([&] { TByteWriter::WriteVariant(s, c.value); }), c.error);
    }
}

TEST(ByteEncoding, WriterRefusesWhatTheReaderWould)
{
    // A property list that holds itself.
    IntfPtr<IPropList> loop = NewPropList();
    // Following this entry would never end, so the writer has to notice the cycle and report it
    // with a message of its own.
    loop->Put("self", Variant(loop));
    TByteSlice s;
    EXPECT_EQ(ErrorOf([&] { TByteWriter::WritePropList(s, loop); }), kSelfHoldingEncode);
    // Breaks the cycle before the test ends; a list that holds a reference to itself would
    // otherwise keep itself alive.
    loop->RemoveKey("self");

    // Nesting: the deepest the reader takes is written and read back; one
    // level more is refused by both.
    auto nested = [](int depth) {
        // Depth counts the arrays around the number: nested(0) is a plain 1, nested(2) an array
        // holding an array holding 1.
        Variant v(1);
        for (int i = 0; i < depth; ++i) v = rtl::VarArrayOf({v});
        return v;
    };
    TByteSlice deepest;
    TByteWriter::WriteVariant(deepest, nested(kMaxValueNesting));
    // "<no error>" is what ErrorOf gives when the call raises nothing, so this line expects
    // success.
    EXPECT_EQ(ErrorOf([&] { TByteReader::ReadVariant(deepest); }), "<no error>");
    TByteSlice tooDeep;
    EXPECT_EQ(ErrorOf([&] { TByteWriter::WriteVariant(tooDeep, nested(kMaxValueNesting + 1)); }),
              kValuesNestedTooDeeply);
}

TEST(ByteEncoding, WriterGrowth)
{
    TByteSlice s = TByteWriter::NewSlice();
    TByteWriter::WriteByte(s, 1);
    EXPECT_EQ(s.bytes.size(), 64u);
    // Fills the slice to exactly 64 bytes, 1 + 63. The temporary vector lives until the end of the
    // statement, so its data stays valid during the call.
    TByteWriter::WriteBytes(s, Bytes(63).data(), 63);
    EXPECT_EQ(s.bytes.size(), 64u) << "an exact fit does not grow";
    TByteWriter::WriteByte(s, 1);
    EXPECT_EQ(s.bytes.size(), 128u) << "64 + 21 = 85, then the next multiple of 64 above it";
    // The request counts from the current length. Growth by a third, 128 + 42 = 170, would not
    // reach 1065, so the request decides the new size.
    TByteWriter::EnsureCapacity(s, 1000);
    EXPECT_EQ(s.bytes.size(), 1088u) << "65 + 1000 = 1065 rounds to 1088";
    EXPECT_EQ(TByteWriter::Length(s), 65);

    TByteSlice sized;
    TByteWriter::SetLength(sized, 100);
    EXPECT_EQ(sized.bytes.size(), 128u);
    TByteWriter::SetLength(sized, 10);
    EXPECT_EQ(sized.bytes.size(), 128u) << "never shrinks";
    EXPECT_EQ(TByteWriter::Length(sized), 10);

    // The pointer is to the first free byte, offset 10. Reserving doesn't change the length;
    // Advance does, once the bytes are filled in. The pointer remains usable through the Append
    // below only because 13 bytes fit into the 128 already there; growth could move the buffer.
    std::uint8_t* room = TByteWriter::EnsureCapacity(sized, 3);
    room[0] = 7;
    TByteWriter::Advance(sized, 1);
    std::uint8_t* more = TByteWriter::Append(sized, 2);
    EXPECT_EQ(more, room + 1);
    EXPECT_EQ(TByteWriter::Length(sized), 13);
    // Advancing can't go past the room that exists: 11 + 2 + 1000 is more than 128. The failed
    // call leaves the length at 13, as the offset checks below depend on.
    EXPECT_EQ(ErrorOf([&] { TByteWriter::Advance(sized, 1000); }), "invalid byte count: 1000");
    *ByteSliceAddr(sized, 10) = 9;
    EXPECT_EQ(sized.bytes[10], 9);
    // The limit is the length, not the size of the buffer: offset 13 is refused although bytes has
    // 128 elements.
    EXPECT_EQ(ErrorOf([&] { ByteSliceAddr(sized, 13); }), "Invalid offset");
    EXPECT_EQ(ErrorOf([&] { ByteSliceAddr(sized, -1); }), "Invalid offset");
    // Unlike a shorter SetLength, Init gives up the buffer's contents as well as the length.
    TByteWriter::Init(sized);
    EXPECT_EQ(TByteWriter::Length(sized), 0);
    EXPECT_TRUE(sized.bytes.empty());
}

TEST(ByteEncoding, ReaderPositioning)
{
    TByteSlice s = SliceOf({1, 2, 3, 4, 5});
    EXPECT_EQ(TByteReader::Size(s), 5);
    // Skip returns the new position, not the distance moved, which is how the clamped calls below
    // can be checked.
    EXPECT_EQ(TByteReader::Skip(s, 2), 2);
    EXPECT_EQ(TByteReader::Remaining(s), 3);
    EXPECT_EQ(*TByteReader::CurrentAddress(s), 3);
    EXPECT_EQ(TByteReader::Skip(s, 100), 5) << "clamped to len";
    EXPECT_EQ(ErrorOf([&] { TByteReader::CurrentAddress(s); }), "reader is at end");
    EXPECT_EQ(TByteReader::Skip(s, -100), 0) << "clamped to 0";
    TByteReader::Seek(s, 99);
    EXPECT_EQ(TByteReader::Position(s), 5);
    TByteReader::Seek(s, -1);
    EXPECT_EQ(TByteReader::Position(s), 0);

    // AddrOf takes an offset from the start and ignores the read position. The last valid offset
    // is len - 1, here 4.
    EXPECT_EQ(*TByteReader::AddrOf(s, 4), 5);
    EXPECT_EQ(ErrorOf([&] { TByteReader::AddrOf(s, 5); }), "offset 5 is out of bounds [0:4]");
    // Take is strict where Skip is lenient: 6 bytes wanted from 5 is an error that names the 1
    // lacking.
    EXPECT_EQ(ErrorOf([&] { TByteReader::Take(s, 6); }), "Insufficient bytes to read: 1");
    EXPECT_EQ(ErrorOf([&] { TByteReader::Take(s, -1); }), "invalid byte count: -1");
    EXPECT_EQ(TByteReader::Position(s), 0) << "a failed read does not move";

    std::uint8_t buffer[8] = {};
    TByteReader::ReadBytes(s, buffer, 2);
    EXPECT_EQ(buffer[1], 2);
    // ReadAvailable takes what is left, 3 of the 8 wanted, and returns that number. It fills the
    // buffer from its start, so the 5 lands at index 2. At the end it returns 0 and raises no
    // error, whereas ReadBytes is asked for an exact count.
    EXPECT_EQ(TByteReader::ReadAvailable(s, buffer, 8), 3);
    EXPECT_EQ(buffer[2], 5);
    EXPECT_EQ(TByteReader::ReadAvailable(s, buffer, 8), 0);
    EXPECT_TRUE(TByteReader::AtEnd(s));
    // Comparing addresses shows that GetData gives the slice's own buffer and not a copy.
    EXPECT_EQ(&TByteReader::GetData(s), &s.bytes);
    TByteReader::Clear(s);
    EXPECT_EQ(TByteReader::Size(s), 0);
}

TEST(ByteEncoding, RoundTripOfNestedValues)
{
    // Mixes the two containers in both directions, an array holding a list and a list holding that
    // array, so each has to hand over to the other at the right byte.
    Variant arrayOfVariants = rtl::VarArrayOf({Variant(1), Variant("x"), rtl::VarArrayOf({2.5}),
                                               Variant(NewPropListWith({"k", Variant::Null()}))});
    IntfPtr<IPropList> list = NewPropListWith({"a", arrayOfVariants, "b", rtl::TDateTime(45000.25), "c",
                                               rtl::Currency::FromRaw(-12345), "d", Variant(), "e", false});
    TByteSlice s;
    TByteWriter::WriteVariant(s, Variant(list));
    const Bytes first = Written(s);
    const Variant back = TByteReader::ReadVariant(s);
    EXPECT_TRUE(TByteReader::AtEnd(s));
    IntfPtr<IPropList> backList = VariantToPropList(back);
    ASSERT_TRUE(backList);
    // The entry "d" holds an empty value and still counts: a value of kind empty is stored, not
    // dropped.
    EXPECT_EQ(backList->Count(), 5);
    EXPECT_EQ(backList->Get("b").VType(), rtl::varDate);
    EXPECT_EQ(backList->Get("c").CurrencyValue().Raw(), -12345);
    // Comparing bytes covers the nested values and the order of the entries without walking
    // through them. It works because every value here writes the same tag after reading; a single
    // would not, as it comes back as a double and would change from tag 0x04 to 0x05.
    EXPECT_EQ(Encoded(back), first) << "what is read back writes the same bytes";
}

}  // namespace
}  // namespace core
