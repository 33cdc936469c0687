/*
 * Pins the byte encoding of SQL values, the declared-type parser and the date texts by exact
 * comparison, so a change in the wire form fails here first. A value starts with a varint head
 * whose low three bits are the tag; the bits above hold a small number or a byte length. Encoding
 * tests run a writer through Written and compare the bytes, while decoding tests wrap literal
 * bytes with SliceOf and read them back. Most cases sit in row tables, with SCOPED_TRACE naming
 * the row that failed.
 */
#include "data/sqlite/sql_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data/sqlite/packed_result.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs one writer on a fresh slice and returns just what it wrote. The copy stops at w.len,
// because the buffer behind the slice may be longer than the written part.
Bytes Written(const std::function<void(core::TByteSlice&)>& write)
{
    core::TByteSlice w = core::TByteWriter::NewSlice();
    write(w);
    return Bytes(w.bytes.begin(), w.bytes.begin() + w.len);
}

// Builds a readable slice from literal bytes. Both bytes and len have to be set, since len is what
// marks the end of the data. The bytes are copied, so a temporary may be passed in.
core::TByteSlice SliceOf(const Bytes& b)
{
    core::TByteSlice s;
    s.bytes = b;
    s.len = static_cast<std::int32_t>(b.size());
    return s;
}

TEST(SqlValues, GoldenBytesOfValues)
{
    struct Row {
        const char* name;
        Variant value;
        Bytes bytes;
    };
    // Small integers live in the head itself, tag 6 for zero and up, tag 7 for the magnitude of a
    // negative: 300 gives 300 * 8 + 6 = 2406, which as a varint is E6 12. From 2^29 on the shifted
    // number no longer fits 32 bits, so head 01 is followed by a zigzag varint: 2^29 becomes 2^30,
    // and -2^29 becomes 2^30 - 1. Text and blob heads carry the length: two bytes of text give 2 *
    // 8 + 3 = 0x13, and the sixteen-byte date text gives 131, or 83 01.
    const Row rows[] = {
        {"zero", Variant(0), {0x06}},
        {"one", Variant(1), {0x0E}},
        {"minus one", Variant(-1), {0x0F}},
        {"300", Variant(300), {0xE6, 0x12}},
        {"largest short form", Variant(536870911), {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"smallest long form", Variant(536870912), {0x01, 0x80, 0x80, 0x80, 0x80, 0x04}},
        {"most negative short form", Variant(-536870911), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"negative long form", Variant(-536870912), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {"float 1.5", Variant(1.5), {0x02, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"currency 1.5 as float", Variant(rtl::Currency::FromRaw(15000)), {0x02, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"text ab", Variant("ab"), {0x13, 'a', 'b'}},
        {"wide text ab", Variant::WideStr("ab"), {0x13, 'a', 'b'}},
        {"cyrillic text as UTF-8", Variant("ё"), {0x13, 0xD1, 0x91}},
        {"empty 8-bit text", Variant(""), {0x03}},
        {"empty wide text", Variant::WideStr(""), {0x03}},
        {"null", Variant::Null(), {0x05}},
        {"unassigned as null", Variant(), {0x05}},
        {"true", Variant(true), {0x0E}},
        {"false", Variant(false), {0x06}},
        {"word read as signed 16-bit", Variant(static_cast<unsigned short>(0xFFFF)), {0x0F}},
        {"byte read as unsigned", Variant(static_cast<signed char>(-1)), {0xFE, 0x0F}},
        {"blob", rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 2, 3}), {0x1C, 1, 2, 3}},
        {"date as text", Variant(rtl::EncodeDateTime(2024, 3, 5, 10, 20, 0, 0)),
         {0x83, 0x01, '2', '0', '2', '4', '-', '0', '3', '-', '0', '5', ' ', '1', '0', ':', '2', '0'}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Written([&](auto& w) { WriteVariantValue(w, row.value); }), row.bytes);
    }
}

// The typed writers have to produce the same bytes as WriteVariantValue, because a reader cannot
// tell which one was used.
TEST(SqlValues, WritersAgreeOnTexts)
{
    EXPECT_EQ(Written([](auto& w) { WriteAnsiTextValue(w, "", -1); }), Bytes{0x03});
    EXPECT_EQ(Written([](auto& w) { WriteWideTextValue(w, ""); }), Bytes{0x03});
    // An explicit length wins over the terminator, so two of the three characters are written; -1
    // above leaves the length to the writer.
    EXPECT_EQ(Written([](auto& w) { WriteAnsiTextValue(w, "abc", 2); }), (Bytes{0x13, 'a', 'b'}));
    // Empty text and an empty blob differ by tag alone, 3 against 4, both with length zero.
    EXPECT_EQ(Written([](auto& w) { WriteBlobValue(w, "", 0); }), Bytes{0x04});
    EXPECT_EQ(Written([](auto& w) { WriteArgValue(w, core::TVarRec::OfBoolean(true)); }), Bytes{0x0E});
    // Here -2 fits the short form, 2 * 8 + 7 = 23 = 0x17, although the argument is declared as
    // 64-bit.
    EXPECT_EQ(Written([](auto& w) { WriteArgValue(w, core::TVarRec::OfInt64(-2)); }), Bytes{0x17});
    EXPECT_THROW(Written([](auto& w) { WriteArgValue(w, core::TVarRec::OfPointer(nullptr)); }), rtl::Exception);
}

TEST(SqlValues, ReadsBackWhatWasWritten)
{
    struct Row {
        const char* name;
        Bytes bytes;
        Variant expected;
        rtl::TVarType kind;
    };
    // The kind read back follows the encoding, not the type first written: short integers return
    // as int32, long ones as int64, and text as an 8-bit string even if a wide string was written.
    // An empty blob comes back as null, while empty text stays text.
    const Row rows[] = {
        {"short integer as int32", {0x0E}, Variant(1), rtl::varInteger},
        {"negative short integer", {0x0F}, Variant(-1), rtl::varInteger},
        {"long integer as int64", {0x01, 0x80, 0x80, 0x80, 0x80, 0x04}, Variant(536870912LL), rtl::varInt64},
        {"float", {0x02, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, Variant(1.5), rtl::varDouble},
        {"text as 8-bit string", {0x13, 'a', 'b'}, Variant("ab"), rtl::varString},
        {"empty text is text, not null", {0x03}, Variant(""), rtl::varString},
        {"empty blob is null", {0x04}, Variant::Null(), rtl::varNull},
        {"null", {0x05}, Variant::Null(), rtl::varNull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice s = SliceOf(row.bytes);
        Variant v = ReadVariantValue(s);
        EXPECT_EQ(v.VType(), row.kind);
        // For a null row the kind check above has settled the result, so values are compared just
        // for the others.
        if (!row.expected.IsNull()) {
            EXPECT_TRUE(v == row.expected);
        }
        // A value has to consume exactly its own bytes; a reader that stopped short or ran over
        // would spoil the next value in a stream.
        EXPECT_TRUE(core::TByteReader::AtEnd(s));
    }
}

TEST(SqlValues, MalformedValues)
{
    struct Row {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // The count in an "Insufficient bytes" message is what is lacking, not what was asked for:
    // 0x2B announces five text bytes, one is there, so it says 4. A 32-bit varint may use four
    // bits of its fifth byte, hence 0x0F passes and 0x1F fails. A 64-bit one has a single bit left
    // in its tenth byte, so 0x03 there is too large.
    const Row rows[] = {
        {"no bytes", {}, "Insufficient bytes to read: 1"},
        {"text longer than the data", {0x2B, 'a'}, "Insufficient bytes to read: 4"},
        {"blob longer than the data", {0x24}, "Insufficient bytes to read: 4"},
        {"float cut short", {0x02, 0, 0}, "Insufficient bytes to read: 6"},
        {"head varint too long", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "malformed (larger than 32 bits) encoded unsigned integer"},
        {"head varint beyond 32 bits", {0xFE, 0xFF, 0xFF, 0xFF, 0x1F}, "malformed (larger than 32 bits) encoded unsigned integer"},
        {"integer varint beyond 64 bits", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03},
         "malformed (larger than 64 bits) encoded integer"},
        {"integer varint too long", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         "malformed (larger than 64 bits) encoded integer"},
        {"extended tag with payload", {0x08}, "Unknown extended tag: 1"},
        {"embedded set too short", {0x00, 0x02, 0x00, 0x00}, "Malformed result set"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice s = SliceOf(row.bytes);
        try {
            ReadVariantValue(s);
            // ADD_FAILURE records the miss without leaving the loop, so the remaining rows are
            // still checked.
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    // ReadValue refuses heads it cannot read in place.
    const Row readValueRows[] = {
        {"result set head", {0x00}, "Unhandled tag: 0"},
        {"integer head with payload", {0x09}, "Unhandled tag: 9"},
        {"null head with payload", {0x0D}, "Unhandled tag: 13"},
    };
    for (const auto& row : readValueRows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice s = SliceOf(row.bytes);
        try {
            ReadValue(s);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(SqlValues, PropListEncoding)
{
    NamedParams list = core::NewPropList();
    list->Put("a", Variant(1));
    list->Put("", Variant::Null());
    // The list is a count, then for each entry a name length, the name and an encoded value, in
    // the order of Put. An empty name is legal and takes the single byte 00.
    EXPECT_EQ(Written([&](auto& w) { WriteSqlPropList(w, list); }), (Bytes{0x02, 0x01, 'a', 0x0E, 0x00, 0x05}));
    // A null list is written as count zero, and count zero reads back as a null list, so an empty
    // list and no list share one encoding.
    EXPECT_EQ(Written([&](auto& w) { WriteSqlPropList(w, nullptr); }), Bytes{0x00});
    core::TByteSlice s = SliceOf({0x02, 0x01, 'a', 0x0E, 0x00, 0x05});
    NamedParams back = ReadSqlPropList(s, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Count(), 2);
    EXPECT_EQ(rtl::VarToInt(back->Get("a")), 1);
    core::TByteSlice empty = SliceOf({0x00});
    EXPECT_FALSE(ReadSqlPropList(empty, true));
    // This count decodes to 2^32 - 1, far beyond the data, and has to end in an error.
    core::TByteSlice huge = SliceOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_THROW(ReadSqlPropList(huge, false), rtl::Exception);
}

TEST(SqlValues, TypeNames)
{
    struct Row {
        std::int32_t tag;
        const char* name;
    };
    // Tags below 8 are the storage tags of the value head; the further named ones are multiples of
    // 8, out of reach of a three-bit tag. Other numbers get a name with the number in it instead
    // of an error.
    const Row rows[] = {{0, "<resultset>"}, {1, "integer"}, {2, "float"}, {3, "text"}, {4, "blob"}, {6, "integer"},
                        {7, "integer"},     {8, "any"},     {16, "datetime"}, {24, "date"}, {32, "time"},
                        {40, "boolean"},    {48, "julianday"}, {56, "unixtime"}, {64, "<unknown-64>"}, {13, "<unknown-13>"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SqlValueTypeName(row.tag), row.name);
    }
}

TEST(SqlValues, DeclaredTypes)
{
    struct Row {
        const char* decl;
        std::int32_t tag;
        std::uint8_t sub;
        std::int32_t size;
    };
    // Matching ignores case and allows a space before the bracket. A bare char has size 1, max
    // becomes 8000, and integer types give their width in bytes. Word combinations count as a
    // whole: "integer" has size 8, "integer primary" has 0, and "integer datetime" turns into the
    // unixtime tag 56. Unrecognised names, Cyrillic ones too, fall back to tag 8.
    const Row rows[] = {
        {"", 8, 0, 0},
        {"varchar(20)", 3, 0, 20},
        {"char", 3, 4, 1},
        {"char(5)", 3, 4, 5},
        {"nvarchar(max)", 3, 0, 8000},
        {"text", 3, 0, 0},
        {"smallint", 1, 1, 2},
        {"int", 1, 2, 4},
        {"integer", 1, 0, 8},
        {"BIGINT", 1, 0, 8},
        {"unsigned big int", 1, 0, 8},
        {"INTEGER DATETIME", 56, 0, 0},
        {"integer datetime", 56, 0, 0},
        {"real datetime", 48, 0, 0},
        {"text datetime", 16, 0, 0},
        {"integer primary", 1, 0, 0},
        {"timestamp", 16, 0, 0},
        {"numeric", 8, 0, 0},
        {"numeric(10,2)", 8, 0, 0},
        {"money", 2, 3, 0},
        {"double precision", 2, 0, 0},
        {"boolean", 40, 0, 0},
        {"date", 24, 0, 0},
        {"time", 32, 0, 0},
        {"blob", 4, 0, 0},
        {"varchar (30)", 3, 0, 30},
        {"ТЕКСТ", 8, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.decl);
        TDeclType t = ParseDeclType(row.decl);
        EXPECT_EQ(t.tag, row.tag);
        EXPECT_EQ(t.subType, row.sub);
        EXPECT_EQ(t.size, row.size);
    }
    // A size without a type name is an error, unlike an empty declaration, which yields tag 8.
    EXPECT_THROW(ParseDeclType("(20)"), rtl::Exception);
    try {
        ParseDeclType("varchar(x)");
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "invalid size definition `x` in declaration `varchar(x)`");
    }
}

TEST(SqlValues, DateAndTimeTexts)
{
    using rtl::EncodeDateTime;
    // Seconds are left out when seconds and milliseconds are both zero; a single millisecond
    // brings back the full form.
    EXPECT_EQ(TimeToSqliteStr(EncodeDateTime(2024, 3, 5, 10, 20, 0, 0)), "10:20");
    EXPECT_EQ(TimeToSqliteStr(EncodeDateTime(2024, 3, 5, 10, 20, 0, 1)), "10:20:00.001");
    EXPECT_EQ(TimeToSqliteStr(EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)), "10:20:30");
    EXPECT_EQ(DateTimeToSqliteStr(EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)), "2024-03-05 10:20:30");
    EXPECT_EQ(DateToSqliteStr(EncodeDateTime(987, 1, 2, 0, 0, 0, 0)), "0987-01-02");

    struct Row {
        const char* name;
        const char* text;
        rtl::TDateTime expected;
    };
    // A zone is subtracted to reach universal time: 10:20 at -0130 becomes 11:50. A sign with no
    // digits after it counts as no offset, and empty text gives zero.
    const Row rows[] = {
        {"zone +03:00 gives universal time", "2024-03-05T10:20:30.5+03:00", EncodeDateTime(2024, 3, 5, 7, 20, 30, 500)},
        {"hours and minutes", "2024-03-05 10:20", EncodeDateTime(2024, 3, 5, 10, 20, 0, 0)},
        {"Z zone", "2024-03-05T10:20:30Z", EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)},
        {"negative zone", "2024-03-05 10:20-0130", EncodeDateTime(2024, 3, 5, 11, 50, 0, 0)},
        {"sign without digits", "2024-03-05 10:20+", EncodeDateTime(2024, 3, 5, 10, 20, 0, 0)},
        {"date only", "2024-03-05", EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)},
        {"empty", "", rtl::TDateTime(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // TDateTime counts days in a double, so 1e-9 is about a tenth of a millisecond, tight
        // enough to catch a wrong millisecond.
        EXPECT_NEAR(SqliteStrToDateTime(row.text).Value(), row.expected.Value(), 1e-9);
    }
    // Digits past the third are cut off, and a shorter fraction is scaled: .12 means 120
    // milliseconds, not 12.
    EXPECT_NEAR(SqliteStrToTime("10:20:30.1234").Value(), rtl::EncodeTime(10, 20, 30, 123).Value(), 1e-10);
    EXPECT_NEAR(SqliteStrToTime("10:20:30.12").Value(), rtl::EncodeTime(10, 20, 30, 120).Value(), 1e-10);
    try {
        SqliteStrToDateTime("2024/03/05");
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "invald character in date/time string: /");
    }
    EXPECT_THROW(SqliteStrToDateTime("2024-03-05 10:20+03:x0"), rtl::Exception);
    // Month 13 is made of valid characters, so the failure is a conversion error rather than a
    // complaint about a character.
    EXPECT_THROW(SqliteStrToDateTime("2024-13-05"), rtl::EConvertError);
}

TEST(SqlValues, VariantToDateTime)
{
    EXPECT_EQ(VariantToDateTime(Variant()).Value(), 0);
    EXPECT_EQ(VariantToDateTime(Variant::Null()).Value(), 0);
    // Integers are Unix seconds: 1970-01-01 is day 25569, and 86400 seconds add one day. Digits
    // held in text are treated the same way.
    EXPECT_DOUBLE_EQ(VariantToDateTime(Variant(86400)).Value(), 25570.0);
    // A float is a Julian day number, and 2415018.5 is the zero day of TDateTime, 1899-12-30. The
    // same number passed as an integer would mean seconds.
    EXPECT_DOUBLE_EQ(VariantToDateTime(Variant(2415018.5)).Value(), 0.0);
    EXPECT_DOUBLE_EQ(VariantToDateTime(Variant("86400")).Value(), 25570.0);
    EXPECT_NEAR(VariantToDateTime(Variant("2024-03-05 10:20")).Value(),
                rtl::EncodeDateTime(2024, 3, 5, 10, 20, 0, 0).Value(), 1e-9);
    EXPECT_THROW(VariantToDateTime(Variant(1e12)), rtl::EConvertError);
}

TEST(SqlValues, ColumnDefsWireForm)
{
    TsqColumnDefs defs(2);
    defs[0].ValueType = kTagText;
    defs[0].Size = 200;
    defs[1].ValueType = kTagInteger;
    defs[1].Size = 8;
    Bytes b = Written([&](auto& w) { WriteColumnDefs(w, defs); });
    // The form is a column count, then type tag and size per column. Sizes are plain varints, not
    // zigzag, so 200 is C8 01.
    EXPECT_EQ(b, (Bytes{0x02, 0x03, 0xC8, 0x01, 0x01, 0x08}));
    core::TByteSlice s = SliceOf(b);
    TsqColumnDefs back = ReadColumnDefs(s);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Size, 200);
    // The first byte promises 127 columns with one byte left, so the reader has to fail instead of
    // returning a partial list.
    core::TByteSlice bad = SliceOf({0x7F, 0x01});
    EXPECT_THROW(ReadColumnDefs(bad), rtl::Exception);
}

}  // namespace
}  // namespace data
