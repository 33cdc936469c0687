/*
 * Exercises a row buffer that keeps typed column values in blocks of equal-sized rows, and a
 * string builder that starts in an inline buffer. The row tests take a pointer from NewRow and
 * pass it with a column index to the Put and Get calls, while the cursor test walks the same rows
 * by position. The wire tests carry a row through a byte slice, either written by WriteRow or
 * given as literal bytes. The builder tests fix the sizes at which it grows and rely on ToString
 * emptying it for the next text.
 */
#include "data/sqlite/sq_row.h"

#include <gtest/gtest.h>

#include "data/sqlite/str_builder.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

// Sets just ValueType, in the order of the tags, so a tag's place in the list is the column index
// the tests use.
TsqColumnDefs Defs(std::initializer_list<std::int32_t> tags)
{
    TsqColumnDefs defs;
    for (auto t : tags) {
        TsqColumnDef d;
        d.ValueType = t;
        defs.push_back(d);
    }
    return defs;
}

// Tells an in-row text from one in a heap block: its first byte must lie in the half-open range
// from row to row + RowSize(). The view has to come straight from the buffer, since a copied
// string would point elsewhere.
bool InsideRow(const TRow& buf, const std::uint8_t* row, std::string_view s)
{
    auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    return p >= row && p < row + buf.RowSize();
}

TEST(TRowTest, LayoutPutsTheBitmapFirst)
{
    TRow buf(Defs({kTagInteger, kTagText, kTagAny, kTagBoolean, kTagDate}));
    // Each offset is the one before plus that slot's width: 4 for the bitmap, 8 for the integer,
    // 52 for the text, 16 for the any column, 2 for the boolean, 8 for the date, 90 in all. Slots
    // are packed without padding, so the date starts at 82, which is no multiple of eight.
    EXPECT_EQ(buf.Columns()[0].Offset, 4);
    EXPECT_EQ(buf.Columns()[1].Offset, 12);
    EXPECT_EQ(buf.Columns()[2].Offset, 64);
    EXPECT_EQ(buf.Columns()[3].Offset, 80);
    EXPECT_EQ(buf.Columns()[4].Offset, 82);
    EXPECT_EQ(buf.RowSize(), 90);
    EXPECT_TRUE(buf.HasManagedValues());
}

TEST(TRowTest, ShortTextsStayInTheRow)
{
    TRow buf(Defs({kTagText}));
    std::uint8_t* row = buf.NewRow();
    // 47 and 48 lie on either side of the in-row limit: 47 characters and a closing zero make 48
    // bytes, and one character more goes to the heap.
    std::string t47(47, 'a'), t48(48, 'b'), t100(100, 'c');
    buf.PutStr(row, 0, t47);
    EXPECT_TRUE(InsideRow(buf, row, buf.GetStrOrBytesAddr(row, 0)));
    buf.PutStr(row, 0, t48);
    EXPECT_FALSE(InsideRow(buf, row, buf.GetStrOrBytesAddr(row, 0)));
    EXPECT_EQ(buf.GetStr(row, 0), t48);
    buf.PutStr(row, 0, t100);
    EXPECT_EQ(buf.GetStr(row, 0), t100);
    // A shorter text frees the heap block (the sanitizer build would report
    // the leak otherwise) and moves back into the row.
    buf.PutStr(row, 0, "0123456789");
    EXPECT_TRUE(InsideRow(buf, row, buf.GetStrOrBytesAddr(row, 0)));
    EXPECT_EQ(buf.GetStr(row, 0), "0123456789");
    // Index 10 is one past the ten characters. The view's size does not count this zero, but code
    // that passes data() on as a C string depends on it.
    EXPECT_EQ(buf.GetStrOrBytesAddr(row, 0).data()[10], '\0');
}

TEST(TRowTest, BlocksAndCursor)
{
    TRow buf(Defs({kTagInteger}));
    // Eleven rows are one more than the first block holds, which forces a second block of twice
    // the capacity.
    for (int i = 0; i < 11; ++i) buf.PutInt(buf.NewRow(), 0, i);
    EXPECT_EQ(buf.BlockCount(), 2);
    EXPECT_EQ(buf.BlockCapacity(0), 10);
    EXPECT_EQ(buf.BlockCapacity(1), 20);
    buf.SetPosition(15);
    EXPECT_EQ(buf.Position(), 11);  // beyond the last row: the end
    for (int i = 11; i < 20; ++i) buf.PutInt(buf.NewRow(), 0, i);
    buf.SetPosition(15);
    EXPECT_EQ(buf.GetInt(buf.CurrentRow(), 0, -1), 15);
    buf.SetPosition(3);
    EXPECT_EQ(buf.GetInt(buf.CurrentRow(), 0, -1), 3);
    buf.SetPosition(19);
    // Leaving the rows at either end parks the cursor where there is no row: at RowCount behind
    // the last, at -1 before the first. A further Next stays at 20, and one Prior is enough to
    // return to row 19.
    EXPECT_FALSE(buf.Next());
    EXPECT_EQ(buf.Position(), 20);
    EXPECT_FALSE(buf.Next());
    EXPECT_TRUE(buf.Prior());
    EXPECT_EQ(buf.GetInt(buf.CurrentRow(), 0, -1), 19);
    buf.SetPosition(0);
    EXPECT_FALSE(buf.Prior());
    EXPECT_EQ(buf.Position(), -1);
    EXPECT_THROW(buf.CurrentRow(), rtl::Exception);
    EXPECT_THROW(buf.SetPosition(-2), rtl::Exception);
    // The two throwing calls left the cursor at -1, so the first Next lands on row 0.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(buf.Next());
        EXPECT_EQ(buf.GetInt(buf.CurrentRow(), 0, -1), i);
    }
    buf.CheckInvariants();
    buf.SetPosition(12);
    // The count goes from 20 to 13, which is the position plus one, and not to 19. Callers must
    // not expect just one row to go.
    buf.DeleteCurrent();
    EXPECT_EQ(buf.RowCount(), 13);
    EXPECT_EQ(buf.BlockCount(), 2);
    // 30 rows fill the two blocks exactly, 10 + 20. The cursor keeps its position, and the last
    // added row reads as null.
    buf.SetRowCount(30);
    EXPECT_EQ(buf.RowCount(), 30);
    EXPECT_EQ(buf.Position(), 12);
    buf.SetPosition(29);
    EXPECT_TRUE(buf.IsNull(buf.CurrentRow(), 0));
    buf.SetRowCount(5);
    EXPECT_EQ(buf.RowCount(), 5);
    buf.CheckInvariants();
    buf.SetRowCount(0);
    EXPECT_EQ(buf.RowCount(), 0);
    EXPECT_EQ(buf.BlockCount(), 0);
}

TEST(TRowTest, AccessorsAndTheirTypes)
{
    TRow buf(Defs({kTagInteger, kTagFloat, kTagText, kTagBlob, kTagAny, kTagDate, kTagBoolean}));
    std::uint8_t* row = buf.NewRow();
    // Nothing was stored yet, so the column is null and GetInt hands back the caller's default.
    EXPECT_EQ(buf.GetInt(row, 0, 42), 42);
    EXPECT_TRUE(buf.Get(row, 0).IsNull());
    // The variant type follows the value, not the column: 5000000000 does not fit in 32 bits and
    // comes back as varInt64, 7 as varInteger.
    buf.PutInt(row, 0, 5000000000LL);
    EXPECT_EQ(buf.Get(row, 0).VType(), rtl::varInt64);
    buf.PutInt(row, 0, 7);
    EXPECT_EQ(buf.Get(row, 0).VType(), rtl::varInteger);
    buf.Put(row, 1, Variant(2.5));
    EXPECT_EQ(buf.GetInt(row, 1, 0), 2);
    buf.PutInt(row, 2, 123);
    EXPECT_EQ(buf.GetStr(row, 2), "123");
    // The leading zero byte shows that a blob's length is kept, not found by looking for a
    // terminator.
    buf.Put(row, 3, rtl::VarArrayFromBytes(std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(buf.GetStrOrBytesAddr(row, 3).size(), 3u);
    buf.Put(row, 4, Variant::WideStr("ёж"));
    EXPECT_EQ(buf.GetStr(row, 4), "ёж");
    buf.Put(row, 5, Variant(rtl::EncodeDate(2024, 3, 5)));
    EXPECT_EQ(buf.Get(row, 5).VType(), rtl::varDate);
    buf.PutInt(row, 6, 2);
    EXPECT_TRUE(buf.GetBool(row, 6));
    buf.Put(row, 4, Variant::Null());
    EXPECT_TRUE(buf.IsNull(row, 4));

    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // Conversions are not symmetric: PutInt into the text column works above, yet GetInt from it
    // throws. The message names the column's type and the method called, so both are part of what
    // is checked.
    const Row rows[] = {
        {"PutInt on a date", [&] { buf.PutInt(row, 5, 1); }, "invalid column type \"date\" for TRow.PutInt"},
        {"GetStr on an integer", [&] { buf.GetStr(row, 0); }, "invalid column type \"integer\" for TRow.GetStr"},
        {"GetInt on a text", [&] { buf.GetInt(row, 2, 0); }, "invalid column type \"text\" for TRow.GetInt"},
        {"PutStr on a float", [&] { buf.PutStr(row, 1, "x"); }, "invalid column type \"float\" for TRow.PutStr"},
        {"PutBytes on a boolean", [&] { buf.PutBytes(row, 6, "x", 1); }, "invalid column type \"boolean\" for TRow.PutBytes"},
        {"address of a float", [&] { buf.GetStrOrBytesAddr(row, 1); }, "invalid column type \"float\" for TRow.GetStrOrBytesAddr"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            r.call();
            // Reached when the call returned normally. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST(TRowTest, WireRoundTrip)
{
    auto defs = Defs({kTagInteger, kTagFloat, kTagText, kTagBlob, kTagAny, kTagDateTime, kTagDate, kTagTime,
                      kTagBoolean, kTagJulianDay, kTagUnixTime});
    TRow out(defs);
    std::uint8_t* row = out.NewRow();
    out.PutInt(row, 0, -5);
    out.PutFloat(row, 1, 0.25);
    out.PutStr(row, 2, "Привет");
    out.PutBytes(row, 3, "\x01\x02", 2);
    out.Put(row, 4, Variant(9));
    out.PutDateTime(row, 5, rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 0));
    out.PutDate(row, 6, rtl::EncodeDate(2024, 3, 5));
    out.PutTime(row, 7, rtl::EncodeTime(10, 20, 0, 0));
    out.PutBool(row, 8, true);
    out.PutDateTime(row, 9, rtl::EncodeDateTime(2024, 3, 5, 12, 0, 0, 0));
    out.PutDateTime(row, 10, rtl::EncodeDateTime(2024, 3, 5, 12, 0, 0, 0));
    core::TByteSlice w = core::TByteWriter::NewSlice();
    out.WriteRow(w, row, out.ColumnCount());
    // The boolean travels as the integer 1, the time as its text.
    TRow in(defs);
    std::uint8_t* back = in.NewRow();
    in.ReadRow(w, back);
    EXPECT_EQ(in.GetInt(back, 0, 0), -5);
    EXPECT_DOUBLE_EQ(in.GetFloat(back, 1), 0.25);
    EXPECT_EQ(in.GetStr(back, 2), "Привет");
    EXPECT_EQ(in.GetStr(back, 3), "\x01\x02");
    EXPECT_EQ(rtl::VarToInt(in.Get(back, 4)), 9);
    EXPECT_NEAR(in.GetDateTime(back, 5).Value(), rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 0).Value(), 1e-9);
    EXPECT_NEAR(in.GetDate(back, 6).Value(), rtl::EncodeDate(2024, 3, 5).Value(), 1e-9);
    EXPECT_NEAR(in.GetTime(back, 7).Value(), rtl::EncodeTime(10, 20, 0, 0).Value(), 1e-9);
    EXPECT_TRUE(in.GetBool(back, 8));
    // The tolerance is wider here because a Julian day number is near 2.46 million, which leaves a
    // double fewer bits for the time of day.
    EXPECT_NEAR(in.GetDateTime(back, 9).Value(), rtl::EncodeDateTime(2024, 3, 5, 12, 0, 0, 0).Value(), 1e-6);
    EXPECT_NEAR(in.GetDateTime(back, 10).Value(), rtl::EncodeDateTime(2024, 3, 5, 12, 0, 0, 0).Value(), 1e-9);
    // ReadRow has to consume exactly what WriteRow produced, or a following value in the same
    // slice would be read from the wrong place.
    EXPECT_TRUE(core::TByteReader::AtEnd(w));
}

TEST(TRowTest, ReadRowConversions)
{
    TRow buf(Defs({kTagBoolean, kTagInteger, kTagFloat, kTagDateTime}));
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool b;
        std::int64_t i;
        double f;
        bool dateNull;
    };
    // The first case stores 0 for an empty text in the integer column, not null, as GetInt would
    // then give its default -1; an empty text in the date column does become null.
    const Row rows[] = {
        {"texts n, empty, '.'-float and an empty date", {0x0B, 'n', 0x03, 0x1B, '2', '.', '5', 0x03}, false, 0, 2.5, true},
        {"text yes, float truncated, integer float", {0x1B, 'y', 'e', 's', 0x02, 0, 0, 0, 0, 0, 0, 0x0C, 0x40, 0x0E, 0x06},
         true, 3, 1.0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        core::TByteSlice s;
        s.bytes = r.bytes;
        s.len = static_cast<std::int32_t>(r.bytes.size());
        std::uint8_t* row = buf.NewRow();
        buf.ReadRow(s, row);
        EXPECT_EQ(buf.GetBool(row, 0), r.b);
        EXPECT_EQ(buf.GetInt(row, 1, -1), r.i);
        EXPECT_DOUBLE_EQ(buf.GetFloat(row, 2), r.f);
        EXPECT_EQ(buf.IsNull(row, 3), r.dateNull);
    }
    // The text abc has no integer value, so the second column fails with a conversion error
    // instead of falling back to 0 as the empty text does.
    core::TByteSlice bad;
    bad.bytes = {0x06, 0x1B, 'a', 'b', 'c'};
    bad.len = 5;
    EXPECT_THROW(buf.ReadRow(bad, buf.NewRow()), rtl::EConvertError);
}

TEST(StrBuilder, GrowsOutOfItsInlineBuffer)
{
    TStrBuilderRec b;
    // 1010 characters are the most that stay inline; one more moves the text to the heap.
    TStrBuilder::Append(b, std::string(1010, 'x'));
    EXPECT_EQ(b.buffer, b.inlineBuf);
    // Without the reset the next append would grow because of the joined length, 2021, and say
    // nothing about the limit of 1010.
    TStrBuilder::Reset(b);
    TStrBuilder::Append(b, std::string(1011, 'x'));
    EXPECT_NE(b.buffer, b.inlineBuf);
    EXPECT_EQ(b.capacity, 2024);
    // The total of 3011 passes 2024, and the capacity doubles to 4048.
    TStrBuilder::Append(b, std::string(2000, 'y'));
    EXPECT_EQ(b.capacity, 4048);
    // ToString also resets the builder: it goes back to the inline buffer, and a second call finds
    // no text.
    std::string s = TStrBuilder::ToString(b);
    EXPECT_EQ(s.size(), 3011u);
    EXPECT_EQ(b.buffer, b.inlineBuf);
    EXPECT_EQ(TStrBuilder::ToString(b), "");
}

TEST(StrBuilder, Pieces)
{
    TStrBuilderRec b;
    // Three items get two separators, as none follows the last.
    TStrBuilder::AppendRepeatSep(b, "?", ", ", 3);
    EXPECT_EQ(TStrBuilder::ToString(b), "?, ?, ?");
    TStrBuilder::AppendRepeatSep(b, "?", "", 3);
    EXPECT_EQ(TStrBuilder::ToString(b), "???");
    TStrBuilder::AppendRepeatSep(b, "?", ", ", 1);
    EXPECT_EQ(TStrBuilder::ToString(b), "?");
    std::vector<std::string> parts{"a", "b", "c"};
    // Every call returns the builder, so the nested calls run from the inside out: 123, then
    // a-b-c, then the line feed.
    TStrBuilder::AppendLF(TStrBuilder::AppendJoined(TStrBuilder::Append3(b, "1", "2", "3"), parts, "-"));
    EXPECT_EQ(TStrBuilder::ToString(b), "123a-b-c\n");
}

}  // namespace
}  // namespace data
