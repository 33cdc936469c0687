// The byte encoding: literal bytes of every form, the reader's checks on
// outside input and the writer's refusals.
#include "core/values/byte_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/values/dynamic_values.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ErrorOf;

Bytes Written(const TByteSlice& s) { return Bytes(s.bytes.begin(), s.bytes.begin() + s.len); }

TByteSlice SliceOf(const Bytes& bytes)
{
    TByteSlice s;
    s.bytes = bytes;
    s.len = static_cast<std::int32_t>(bytes.size());
    return s;
}

Bytes Encoded(const Variant& v)
{
    TByteSlice s = TByteWriter::NewSlice();
    TByteWriter::WriteVariant(s, v);
    return Written(s);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(const Bytes& part, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(ByteEncoding, VarUIntVectors)
{
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TByteSlice s;
        TByteWriter::WriteVarUInt(s, c.value);
        EXPECT_EQ(Written(s), c.bytes);
        TByteSlice in = SliceOf(c.bytes);
        EXPECT_EQ(TByteReader::ReadVarUInt(in), c.value);
        EXPECT_TRUE(TByteReader::AtEnd(in));
    }
}

TEST(ByteEncoding, VarInt64Vectors)
{
    struct Case {
        std::int64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {-1, {0x01}},
        {1, {0x02}},
        {-2, {0x03}},
        {63, {0x7E}},
        {-64, {0x7F}},
        {64, {0x80, 0x01}},
        {std::numeric_limits<std::int64_t>::min(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {std::numeric_limits<std::int64_t>::max(), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TByteSlice s;
        TByteWriter::WriteVarInt64(s, c.value);
        EXPECT_EQ(Written(s), c.bytes);
        TByteSlice in = SliceOf(c.bytes);
        EXPECT_EQ(TByteReader::ReadVarInt64(in), c.value);
        EXPECT_TRUE(TByteReader::AtEnd(in));
    }
}

TEST(ByteEncoding, VarIntReadingLimits)
{
    TByteSlice widest = SliceOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_EQ(TByteReader::ReadVarUInt(widest), 0xFFFFFFFFu);
    TByteSlice widest64 = SliceOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    EXPECT_EQ(TByteReader::ReadVarInt64(widest64), std::numeric_limits<std::int64_t>::min());
    struct Case {
        const char* name;
        Bytes bytes;
        bool signed64;
        std::string error;
    };
    const Case cases[] = {
        {"fifth byte continues", {0xFF, 0xFF, 0xFF, 0xFF, 0x80}, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"fifth byte beyond bit 31", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"value head 2^32 + 2^29 - 1", {0xFE, 0xFF, 0xFF, 0xFF, 0x1F}, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"request code 2^32 + 1", {0x81, 0x80, 0x80, 0x80, 0x10}, false,
         "malformed (larger than 32 bits) encoded unsigned integer"},
        {"tenth byte continues", Bytes(10, 0x80), true, "malformed (larger than 64 bits) encoded integer"},
        {"tenth byte beyond bit 63", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, true,
         "malformed (larger than 64 bits) encoded integer"},
        {"cut short (32)", {0x80}, false, "Insufficient bytes to read: 1"},
        {"cut short (64)", {0xFF, 0xFF}, true, "Insufficient bytes to read: 1"},
        {"nothing at all", {}, false, "Insufficient bytes to read: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(c.bytes);
        EXPECT_EQ(ErrorOf([&] { c.signed64 ? (void)TByteReader::ReadVarInt64(s) : (void)TByteReader::ReadVarUInt(s); }),
                  c.error);
    }
}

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
    TByteWriter::WriteBytes(s, raw, 2);
    TByteWriter::WriteBytes(s, raw, 0);
    TByteWriter::WriteBytes(s, raw, -1);
    EXPECT_EQ(Written(s), (Bytes{0xAB, 0x01, 0x00, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0xF8, 0x3F, 'x', 'y'}));
    EXPECT_EQ(TByteReader::ReadByte(s), 0xAB);
    EXPECT_TRUE(TByteReader::ReadBool(s));
    EXPECT_FALSE(TByteReader::ReadBool(s));
    TByteReader::Skip(s, 2 + 4 + 8 + 4);
    EXPECT_EQ(TByteReader::ReadDouble(s), 1.5);
    TByteSlice truthy = SliceOf({0x07});
    EXPECT_TRUE(TByteReader::ReadBool(truthy)) << "any byte but 0 reads as true";
}

TEST(ByteEncoding, StringForms)
{
    struct Case {
        const char* name;
        std::function<void(TByteSlice&)> write;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty wide text", [](TByteSlice& s) { TByteWriter::WriteWideStr(s, ""); }, {0x00}},
        {"empty text as UTF-8", [](TByteSlice& s) { TByteWriter::WriteWideAsUtf8(s, ""); }, {0x00}},
        {"wide text", [](TByteSlice& s) { TByteWriter::WriteWideStr(s, "aЖ"); }, {0x02, 'a', 0x00, 0x16, 0x04}},
        {"wide text beyond the BMP", [](TByteSlice& s) { TByteWriter::WriteWideStr(s, "\xF0\x9F\x98\x80"); },
         {0x02, 0x3D, 0xD8, 0x00, 0xDE}},
        {"8-bit text as 1251 bytes", [](TByteSlice& s) { TByteWriter::WriteStr(s, "aЖ"); }, {0x02, 'a', 0xC6}},
        {"8-bit text lacking a character", [](TByteSlice& s) { TByteWriter::WriteStr(s, "€☺"); }, {0x02, 0x88, '?'}},
        {"character buffer up to zero", [](TByteSlice& s) { TByteWriter::WritePChar(s, "ab\0c", -1); },
         {0x02, 'a', 'b'}},
        {"character buffer with a length", [](TByteSlice& s) { TByteWriter::WritePChar(s, "ab\0c", 4); },
         {0x04, 'a', 'b', 0x00, 'c'}},
        {"UTF-8 form of text", [](TByteSlice& s) { TByteWriter::WriteWideAsUtf8(s, "aЖ"); }, {0x03, 'a', 0xD0, 0x96}},
        {"UTF-8 form writes a pair as two 3-byte sequences",
         [](TByteSlice& s) { TByteWriter::WriteWideAsUtf8(s, "\xF0\x9F\x98\x80"); },
         {0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
        {"UTF-8 form of 8-bit ASCII", [](TByteSlice& s) { TByteWriter::WriteAnsiAsUtf8(s, "abc"); },
         {0x03, 'a', 'b', 'c'}},
        {"UTF-8 form of an 8-bit buffer", [](TByteSlice& s) { TByteWriter::WriteAnsiBufAsUtf8(s, "Жx", -1); },
         {0x03, 0xD0, 0x96, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s;
        c.write(s);
        EXPECT_EQ(Written(s), c.bytes);
    }
}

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
    const std::string_view inPlace = TByteReader::ReadStrRef(s);
    EXPECT_EQ(inPlace, "hi");
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(inPlace.data()), s.bytes.data() + 20) << "not copied";
    const std::string_view last = TByteReader::ReadStrRef(s);
    EXPECT_TRUE(last.empty());
    EXPECT_EQ(last.data(), nullptr) << "length 0 at the very end";
}

TEST(ByteEncoding, VariantForms)
{
    IntfPtr<IPropList> list = NewPropListWith({"a", 1});
    struct Case {
        const char* name;
        Variant value;
        Bytes bytes;
        rtl::TVarType readKind;
    };
    const Case cases[] = {
        {"empty", Variant(), {0x00}, rtl::varEmpty},
        {"null", Variant::Null(), {0x01}, rtl::varNull},
        {"16-bit", Variant(static_cast<short>(-2)), {0x02, 0xFE, 0xFF}, rtl::varSmallint},
        {"32-bit 300", Variant(300), {0x03, 0x2C, 0x01, 0x00, 0x00}, rtl::varInteger},
        {"single 1.5 reads as a double", Variant(1.5f), {0x04, 0x00, 0x00, 0xC0, 0x3F}, rtl::varDouble},
        {"double", Variant(1.5), {0x05, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, rtl::varDouble},
        {"currency 1.5", Variant(rtl::Currency::FromRaw(15000)), {0x06, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}, rtl::varCurrency},
        {"date-time", Variant(rtl::TDateTime(2.0)), {0x07, 0, 0, 0, 0, 0, 0, 0x00, 0x40}, rtl::varDate},
        {"wide text", Variant::WideStr("hi"), {0x08, 0x02, 'h', 0, 'i', 0}, rtl::varOleStr},
        {"8-bit text travels wide", Variant("Ж"), {0x08, 0x01, 0x16, 0x04}, rtl::varOleStr},
        {"boolean", Variant(true), {0x0B, 0x01}, rtl::varBoolean},
        {"8-bit signed", Variant(static_cast<signed char>(-1)), {0x10, 0xFF}, rtl::varShortInt},
        {"8-bit unsigned", Variant(static_cast<unsigned char>(200)), {0x11, 0xC8}, rtl::varByte},
        {"16-bit unsigned", Variant(static_cast<unsigned short>(65535)), {0x12, 0xFF, 0xFF}, rtl::varWord},
        {"32-bit unsigned", Variant(4000000000u), {0x13, 0x00, 0x28, 0x6B, 0xEE}, rtl::varLongWord},
        {"64-bit", Variant(-2LL), {0x14, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, rtl::varInt64},
        {"nil interface", Variant(static_cast<rtl::IInterface*>(nullptr)), {0xF5}, rtl::varUnknown},
        {"property list", Variant(list), {0xF2, 0x01, 0x01, 'a', 0x00, 0x03, 0x01, 0x00, 0x00, 0x00}, rtl::varUnknown},
        {"array of 32-bit", rtl::VarArrayOf({1, 2}), {0xF1, 0x02, 0x0C, 0x03, 0x01, 0, 0, 0, 0x03, 0x02, 0, 0, 0},
         rtl::varArray | rtl::varVariant},
        {"empty array", rtl::VarArrayCreate(0, -1, rtl::varInteger), {0xF1, 0x00, 0x03}, rtl::varArray | rtl::varInteger},
        {"array of bytes", rtl::VarArrayFromBytes(Bytes{1, 2, 3}), {0xF1, 0x03, 0x11, 1, 2, 3},
         rtl::varArray | rtl::varByte},
        {"array of 8-bit texts comes back wide", rtl::VarArrayCreate(0, 0, rtl::varString), {0xF1, 0x01, 0x08, 0x00},
         rtl::varArray | rtl::varOleStr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encoded(c.value), c.bytes);
        TByteSlice in = SliceOf(c.bytes);
        const Variant back = TByteReader::ReadVariant(in);
        EXPECT_TRUE(TByteReader::AtEnd(in));
        EXPECT_EQ(back.VType(), c.readKind);
        if (back.VType() != rtl::varUnknown) {
            EXPECT_TRUE(VarEq(back, c.value));
        }
    }
}

TEST(ByteEncoding, ArraysOfEveryElementKind)
{
    struct Case {
        const char* name;
        rtl::TVarType kind;
        Variant element;
        Bytes elementBytes;
    };
    const Case cases[] = {
        {"8-bit signed", rtl::varShortInt, Variant(-1), {0xFF}},
        {"16-bit", rtl::varSmallint, Variant(-2), {0xFE, 0xFF}},
        {"16-bit unsigned", rtl::varWord, Variant(65535), {0xFF, 0xFF}},
        {"32-bit", rtl::varInteger, Variant(-1), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"32-bit unsigned", rtl::varLongWord, Variant(4000000000LL), {0x00, 0x28, 0x6B, 0xEE}},
        {"64-bit", rtl::varInt64, Variant(-2LL), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"single", rtl::varSingle, Variant(1.5), {0x00, 0x00, 0xC0, 0x3F}},
        {"double", rtl::varDouble, Variant(1.5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"currency", rtl::varCurrency, Variant(rtl::Currency::FromRaw(1)), {1, 0, 0, 0, 0, 0, 0, 0}},
        {"date-time", rtl::varDate, Variant(rtl::TDateTime(2.0)), {0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"boolean", rtl::varBoolean, Variant(true), {0x01}},
        {"wide text", rtl::varOleStr, Variant("x"), {0x01, 'x', 0x00}},
        {"variant", rtl::varVariant, Variant(true), {0x0B, 0x01}},
        {"interface", rtl::varUnknown, Variant(NewPropList()), {0xF2, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant array = rtl::VarArrayCreate(0, 0, c.kind);
        rtl::VarArrayPut(array, c.element, 0);
        const Bytes expected = Concat({{0xF1, 0x01, static_cast<std::uint8_t>(c.kind)}, c.elementBytes});
        EXPECT_EQ(Encoded(array), expected);
        TByteSlice in = SliceOf(expected);
        const Variant back = TByteReader::ReadVariant(in);
        EXPECT_EQ(back.VType(), rtl::varArray | c.kind);
        EXPECT_TRUE(TByteReader::AtEnd(in));
        if (c.kind != rtl::varUnknown) { EXPECT_TRUE(VarEq(back, array)); }
    }
}

TEST(ByteEncoding, PropertyLists)
{
    IntfPtr<IPropList> list = NewPropListWith({"Name", "Ж", "nested", NewPropListWith({"x", 1.5}), "none",
                                               Variant(static_cast<rtl::IInterface*>(nullptr))});
    TByteSlice s;
    TByteWriter::WritePropList(s, list);
    IntfPtr<IPropList> back = TByteReader::ReadPropList(s, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->KeyAtIndex(0), "Name");
    EXPECT_EQ(back->Get("name").StrValue(), "Ж");
    EXPECT_DOUBLE_EQ(back->GetPropList("nested", nullptr)->GetFloat("x", 0), 1.5);
    EXPECT_EQ(back->Get("none").VType(), rtl::varUnknown);
    EXPECT_EQ(back->Get("none").IntfValue(), nullptr);

    TByteSlice nil;
    TByteWriter::WritePropList(nil, nullptr);
    EXPECT_EQ(Written(nil), Bytes{0x00});
    IntfPtr<IPropList> empty = TByteReader::ReadPropList(nil, false);
    ASSERT_TRUE(empty) << "a new empty list";
    EXPECT_EQ(empty->Count(), 0);
    TByteReader::Seek(nil, 0);
    EXPECT_FALSE(TByteReader::ReadPropList(nil, true)) << "no list when the caller allows it";

    // A repeated name replaces the value and keeps the first place and case.
    TByteSlice repeated = SliceOf({0x03, 0x01, 'k', 0x00, 0x03, 0x01, 0, 0, 0, 0x01, 'z', 0x00, 0x00, 0x01, 'K', 0x00,
                                   0x03, 0x02, 0, 0, 0});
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
        Bytes bytes;
        std::string error;
    };
    const Case cases[] = {
        {"nothing", {}, "Insufficient bytes to read: 1"},
        {"32-bit cut short", {0x03, 0x01, 0x02}, "Insufficient bytes to read: 2"},
        {"double cut short", {0x05, 0x00}, "Insufficient bytes to read: 7"},
        {"unknown tag", {0x63}, "Unknown var type: 99"},
        {"string-argument tag", {0x48, 0x00}, "Unknown var type: 72"},
        {"error-code tag", {0x0A, 0, 0, 0, 0}, "Unknown var type: 10"},
        {"wide text longer than the message", {0x08, 0x05, 'a', 0x00}, "Insufficient bytes to read: 8"},
        {"wide text of 4G units", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "Insufficient bytes to read: 8589934590"},
        {"wide text count malformed", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "malformed (larger than 32 bits) encoded unsigned integer"},
        {"array of 1G doubles", {0xF1, 0x80, 0x80, 0x80, 0x80, 0x04, 0x05}, "Insufficient bytes to read: 8589934592"},
        {"array of variants longer than the message", {0xF1, 0xE8, 0x07, 0x0C, 0x00, 0x00}, "Insufficient bytes to read: 998"},
        {"array of texts longer than the message", {0xF1, 0x0A, 0x08, 0x00}, "Insufficient bytes to read: 9"},
        {"array element kind without a form", {0xF1, 0x01, 0x09, 0x00}, "unsupported variant array element type: 9"},
        {"array of error codes", {0xF1, 0x00, 0x0A}, "unsupported variant array element type: 10"},
        {"array of 8-bit texts by code", {0xF1, 0x00, 0xFF}, "unsupported variant array element type: 255"},
        {"array without its element kind", {0xF1, 0x00}, "Insufficient bytes to read: 1"},
        {"array element cut short", {0xF1, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x02}, "Insufficient bytes to read: 3"},
        {"array element with an unknown tag", {0xF1, 0x01, 0x0C, 0x63}, "Unknown var type: 99"},
        {"property list count 0x20000000", {0xF2, 0x80, 0x80, 0x80, 0x80, 0x02}, "invalid prop list len: 536870912"},
        {"property list count read as 0x80000000", {0xF2, 0x80, 0x80, 0x80, 0x80, 0x08},
         "invalid prop list len: -2147483648"},
        {"property list longer than the message", {0xF2, 0xE8, 0x07, 0x00, 0x00}, "Insufficient bytes to read: 1998"},
        {"property list name cut short", {0xF2, 0x01, 0x03, 'a', 0x00}, "Insufficient bytes to read: 4"},
        {"property list value missing", {0xF2, 0x01, 0x01, 'a', 0x00}, "Insufficient bytes to read: 1"},
        {"lists nested too deeply", Concat({Repeat({0xF2, 0x01, 0x00}, 70), Bytes{0x00}}), kValuesNestedTooDeeply},
        {"arrays nested too deeply", Concat({Repeat({0xF1, 0x01, 0x0C}, 70), Bytes{0x00}}), kValuesNestedTooDeeply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(c.bytes);
        EXPECT_EQ(ErrorOf([&] { TByteReader::ReadVariant(s); }), c.error);
    }
}

TEST(ByteEncoding, MalformedTextInput)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(TByteSlice&)> read;
        std::string error;
    };
    auto strRef = [](TByteSlice& s) { TByteReader::ReadStrRef(s); };
    auto utf8Wide = [](TByteSlice& s) { TByteReader::ReadUtf8AsWide(s); };
    auto utf8Ansi = [](TByteSlice& s) { TByteReader::ReadUtf8AsAnsi(s); };
    const Case cases[] = {
        {"length past the end", {0x05, 'a', 'b'}, strRef, "Invalid string length: 5"},
        {"length negative as 32 bits", {0x80, 0x80, 0x80, 0x80, 0x08}, strRef, "Invalid string length: -2147483648"},
        {"8-bit text past the end", {0x02, 'a'}, [](TByteSlice& s) { TByteReader::ReadStr(s); },
         "Invalid string length: 2"},
        {"UTF-8 cut inside a character", {0x01, 0xD0}, utf8Wide, "Malformed UTF8 text"},
        {"UTF-8 bad continuation", {0x02, 0xD0, 0x41}, utf8Ansi, "Malformed UTF8 text"},
        {"UTF-8 four-byte sequence", {0x04, 0xF0, 0x9F, 0x98, 0x80}, utf8Wide, "Malformed UTF8 text"},
        {"UTF-8 past the end", {0x09, 'a'}, utf8Wide, "Invalid string length: 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteSlice s = SliceOf(c.bytes);
        EXPECT_EQ(ErrorOf([&] { c.read(s); }), c.error);
    }
}

TEST(ByteEncoding, WriterRefusals)
{
    Variant lowBound1 = rtl::VarArrayCreate(1, 2, rtl::varInteger);
    Variant errors = rtl::VarArrayCreate(0, 0, rtl::varError);
    struct Case {
        const char* name;
        Variant value;
        std::string error;
    };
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
    loop->Put("self", Variant(loop));
    TByteSlice s;
    EXPECT_EQ(ErrorOf([&] { TByteWriter::WritePropList(s, loop); }), kSelfHoldingEncode);
    loop->RemoveKey("self");

    // Nesting: the deepest the reader takes is written and read back; one
    // level more is refused by both.
    auto nested = [](int depth) {
        Variant v(1);
        for (int i = 0; i < depth; ++i) v = rtl::VarArrayOf({v});
        return v;
    };
    TByteSlice deepest;
    TByteWriter::WriteVariant(deepest, nested(kMaxValueNesting));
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
    TByteWriter::WriteBytes(s, Bytes(63).data(), 63);
    EXPECT_EQ(s.bytes.size(), 64u) << "an exact fit does not grow";
    TByteWriter::WriteByte(s, 1);
    EXPECT_EQ(s.bytes.size(), 128u) << "64 + 21 = 85, then the next multiple of 64 above it";
    TByteWriter::EnsureCapacity(s, 1000);
    EXPECT_EQ(s.bytes.size(), 1088u) << "65 + 1000 = 1065 rounds to 1088";
    EXPECT_EQ(TByteWriter::Length(s), 65);

    TByteSlice sized;
    TByteWriter::SetLength(sized, 100);
    EXPECT_EQ(sized.bytes.size(), 128u);
    TByteWriter::SetLength(sized, 10);
    EXPECT_EQ(sized.bytes.size(), 128u) << "never shrinks";
    EXPECT_EQ(TByteWriter::Length(sized), 10);

    std::uint8_t* room = TByteWriter::EnsureCapacity(sized, 3);
    room[0] = 7;
    TByteWriter::Advance(sized, 1);
    std::uint8_t* more = TByteWriter::Append(sized, 2);
    EXPECT_EQ(more, room + 1);
    EXPECT_EQ(TByteWriter::Length(sized), 13);
    EXPECT_EQ(ErrorOf([&] { TByteWriter::Advance(sized, 1000); }), "invalid byte count: 1000");
    *ByteSliceAddr(sized, 10) = 9;
    EXPECT_EQ(sized.bytes[10], 9);
    EXPECT_EQ(ErrorOf([&] { ByteSliceAddr(sized, 13); }), "Invalid offset");
    EXPECT_EQ(ErrorOf([&] { ByteSliceAddr(sized, -1); }), "Invalid offset");
    TByteWriter::Init(sized);
    EXPECT_EQ(TByteWriter::Length(sized), 0);
    EXPECT_TRUE(sized.bytes.empty());
}

TEST(ByteEncoding, ReaderPositioning)
{
    TByteSlice s = SliceOf({1, 2, 3, 4, 5});
    EXPECT_EQ(TByteReader::Size(s), 5);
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

    EXPECT_EQ(*TByteReader::AddrOf(s, 4), 5);
    EXPECT_EQ(ErrorOf([&] { TByteReader::AddrOf(s, 5); }), "offset 5 is out of bounds [0:4]");
    EXPECT_EQ(ErrorOf([&] { TByteReader::Take(s, 6); }), "Insufficient bytes to read: 1");
    EXPECT_EQ(ErrorOf([&] { TByteReader::Take(s, -1); }), "invalid byte count: -1");
    EXPECT_EQ(TByteReader::Position(s), 0) << "a failed read does not move";

    std::uint8_t buffer[8] = {};
    TByteReader::ReadBytes(s, buffer, 2);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(TByteReader::ReadAvailable(s, buffer, 8), 3);
    EXPECT_EQ(buffer[2], 5);
    EXPECT_EQ(TByteReader::ReadAvailable(s, buffer, 8), 0);
    EXPECT_TRUE(TByteReader::AtEnd(s));
    EXPECT_EQ(&TByteReader::GetData(s), &s.bytes);
    TByteReader::Clear(s);
    EXPECT_EQ(TByteReader::Size(s), 0);
}

TEST(ByteEncoding, RoundTripOfNestedValues)
{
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
    EXPECT_EQ(backList->Count(), 5);
    EXPECT_EQ(backList->Get("b").VType(), rtl::varDate);
    EXPECT_EQ(backList->Get("c").CurrencyValue().Raw(), -12345);
    EXPECT_EQ(Encoded(back), first) << "what is read back writes the same bytes";
}

}  // namespace
}  // namespace core
