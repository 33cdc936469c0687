/*
 * Packs SQLite statements into the byte form of a result set and reads them back through a cursor.
 * The fixture keeps one in-memory database per test; Pack turns a statement into bytes, RowsetOf
 * opens them, and the tests compare either the exact bytes or the values the cursor returns. Other
 * tests cover several sets in one slice, a set nested in a variant, malformed bytes and the
 * binding of a parameter block. A slice carries its own read position, so reading the same bytes
 * again needs it set back to 0.
 */
#include "data/sqlite/packed_result.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An in-memory database to pack statements from.
class PackedResultTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
    // sqlite3_close refuses to close while a prepared statement is not finalized, so a test that
    // prepares one itself must also finalize it.
    void TearDown() override { sqlite3_close(db_); }

    // Only the first statement of the text is compiled, because the tail pointer is null. The
    // result is cut at len, which tells how much was written, not at the size of the buffer.
    Bytes Pack(const char* sql, std::uint32_t flags)
    {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        core::TByteSlice w = core::TByteWriter::NewSlice();
        WritePackedResult(w, stmt, flags);
        sqlite3_finalize(stmt);
        return Bytes(w.bytes.begin(), w.bytes.begin() + w.len);
    }
    // Unlike Pack, sqlite3_exec runs all statements of the text, so scripts that set up tables go
    // through here.
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

    sqlite3* db_ = nullptr;
};

// The tests keep using the rowset after the local slice and the temporary Bytes are gone, so it
// must hold the data itself.
IntfPtr<ISqRowset> RowsetOf(const Bytes& b)
{
    core::TByteSlice s;
    s.bytes = b;
    s.len = static_cast<std::int32_t>(b.size());
    return PackedRowsetFromSlice(s);
}

// The rows share one database and run in order, and some depend on what ran before: SQLite keeps
// the change count of the last insert, and a following select or schema statement must still be
// packed with 0 changes. Moving or adding a row can therefore alter what a later one checks.
TEST_F(PackedResultTest, GoldenBytes)
{
    // The trigger fires only for a = 6 and then writes two audit rows. Counting those as well
    // would give 3 changes for that insert; the expected set says 1.
    Exec("create table t(a integer, b text); insert into t values (1, 'x'), (-2, NULL); "
         "create table audit(a); "
         "create trigger t_audit after insert on t when new.a = 6 begin "
         "insert into audit values (new.a); insert into audit values (-new.a); end");
    struct Row {
        const char* name;
        const char* sql;
        std::uint32_t flags;
        Bytes bytes;
    };
    // Numbers are stored low byte first. In the first row, 16 header bytes, a length byte and 'a'
    // put the first value at 0x12 = 18, and one value byte ends the set at 0x13 = 19. Without the
    // name the same value sits at 16 and the set ends at 17. The row count is at offset 8 and the
    // change count at offset 12, both 2 for the insert with returning.
    const Row rows[] = {
        {"one value with its name", "select 1 as a", kPackColumnNames,
         {0x13, 0, 0, 0, 0x12, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 'a', 0x0E}},
        {"without names the rows start at 16", "select 1 as a", 0,
         {0x11, 0, 0, 0, 0x10, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x0E}},
        {"two rows, text and null", "select a, b from t order by a desc", 0,
         {0x15, 0, 0, 0, 0x10, 0, 0x02, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0x0B, 'x', 0x17, 0x05}},
        {"first row only", "select a from t order by a desc", kPackFirstRowOnly,
         {0x11, 0, 0, 0, 0x10, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x0E}},
        {"execute only writes no rows", "select a from t", kPackExecOnly,
         {0x10, 0, 0, 0, 0x10, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a select after an insert changes nothing", "select a from t order by a desc", kPackFirstRowOnly,
         {0x11, 0, 0, 0, 0x10, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x0E}},
        {"insert returning counts the rows it inserted", "insert into t values (4, 'z'), (5, 'w') returning a", 0,
         {0x12, 0, 0, 0, 0x10, 0, 0x01, 0, 0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x26, 0x2E}},
        {"insert without result columns counts its changes", "insert into t values (3, 'y')", kPackColumnNames,
         {0x10, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}},
        {"insert whose trigger writes another table counts only its own row", "insert into t values (6, 'v')", 0,
         {0x10, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}},
        {"a schema statement after an insert changes nothing", "create table u(a)", 0,
         {0x10, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Pack(row.sql, row.flags), row.bytes);
    }
}

TEST_F(PackedResultTest, CursorWalksRowsBothWays)
{
    Exec("create table t(a integer, b text, c blob, d real); "
         "insert into t values (1, 'один', x'0102', 1.5), (2, NULL, NULL, 2415018.5), (3, '12.7', x'', -1)");
    auto rs = RowsetOf(Pack("select a, b, c, d from t order by a", kPackColumnNames));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->ColumnCount(), 4);
    EXPECT_EQ(rs->RowCount(), 3);
    EXPECT_EQ(rs->ColumnIndex("B"), 1);
    EXPECT_EQ(rs->ColumnIndex("zz"), -1);
    // Reading before Next reads the first row.
    EXPECT_EQ(rs->AsInteger(0), 1);
    EXPECT_EQ(rs->AsWideString(1), "один");
    EXPECT_EQ(rtl::VarArrayBytes(rs->AsBytes(2)).size(), 2u);
    // The reads above made the first row current, so this Next goes on to the second row, not to
    // the first.
    EXPECT_TRUE(rs->Next());
    EXPECT_TRUE(rs->AsVariant(1).IsNull());
    EXPECT_TRUE(rs->AsBytes(2).IsNull());
    // A real is taken as a Julian day number. 2415018.5 is midnight of 1899-12-30, the zero day of
    // TDateTime, so the result is 0.
    EXPECT_DOUBLE_EQ(rs->AsDateTime(3).Value(), 0.0);
    EXPECT_EQ(rs->AsWideStringDef(1, "нет"), "нет");
    EXPECT_TRUE(rs->Next());
    // Numeric text is cut, not rounded: '12.7' gives 12.
    EXPECT_EQ(rs->AsInt64(1), 12);
    // A failed Next leaves the cursor after the last row, and repeating it changes nothing. A
    // single Prior then returns to the last row, a = 3.
    EXPECT_FALSE(rs->Next());
    EXPECT_FALSE(rs->Next());
    EXPECT_TRUE(rs->Prior());
    EXPECT_EQ(rs->AsInteger(0), 3);
    EXPECT_TRUE(rs->Prior());
    EXPECT_EQ(rs->AsInteger(0), 2);
    EXPECT_TRUE(rs->Prior());
    EXPECT_EQ(rs->AsInteger(0), 1);
    // Prior on row 0 moves before the first row.
    EXPECT_TRUE(rs->Prior());
    EXPECT_FALSE(rs->Prior());
    // Reading before the first row falls forward to row 0, but after the last row there is nothing
    // to fall to, so the read throws.
    rs->SetAfterLast();
    try {
        rs->AsInteger(0);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "No current row");
    }
    // Reset returns to the start, so the errors below come from the column asked for and not from
    // a missing row. The bounds in the message are the first and last valid index, 0 and 3 for
    // four columns.
    rs->Reset();
    try {
        rs->AsInteger(4);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Column index 4 is out of bounds [0:3]");
    }
    try {
        rs->AsBytes(0);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Can not access column a as bytes");
    }
    try {
        rs->ValueByName("nope");
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Can not find column named `nope`");
    }
}

// Packed without the names flag, the set still has its column, but the alias is lost. Lookup by
// name answers -1, and ColumnName checks against the empty name list, hence the bounds [0:-1].
TEST_F(PackedResultTest, WithoutNamesThereAreNoNames)
{
    auto rs = RowsetOf(Pack("select 1 as a", 0));
    EXPECT_EQ(rs->ColumnIndex("a"), -1);
    try {
        rs->ColumnName(0);
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Column index 0 is out of bounds [0:-1]");
    }
}

TEST_F(PackedResultTest, Conversions)
{
    struct Row {
        const char* name;
        const char* sql;
        bool boolDef;
        bool expectBool;
    };
    // Where the value should decide, the default passed is the opposite of the expected result, so
    // returning the default by mistake fails the row. Empty text and null do fall back to it. 'No'
    // is not recognized as a negative and reads as true.
    const Row rows[] = {
        {"text false", "select 'false'", true, false},
        {"text 0", "select '0'", true, false},
        {"text No", "select 'No'", false, true},
        {"empty text gives the default", "select ''", true, true},
        {"null gives the default", "select null", true, true},
        {"integer 0", "select 0", true, false},
        {"float 0.5", "select 0.5", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rs = RowsetOf(Pack(row.sql, 0));
        EXPECT_EQ(rs->AsBooleanDef(0, row.boolDef), row.expectBool);
    }
    // Integer reads drop the fraction of text and floats alike, and text that is no number gives
    // the default. For floats the decimal separator is the point, so '2,5' yields the default 7.
    EXPECT_EQ(RowsetOf(Pack("select '12.7'", 0))->AsInt64Def(0, 0), 12);
    EXPECT_EQ(RowsetOf(Pack("select 'abc'", 0))->AsInt64Def(0, 5), 5);
    EXPECT_EQ(RowsetOf(Pack("select 2.9", 0))->AsInt64Def(0, 0), 2);
    EXPECT_DOUBLE_EQ(RowsetOf(Pack("select '2.5'", 0))->AsFloatDef(0, 0), 2.5);
    EXPECT_DOUBLE_EQ(RowsetOf(Pack("select '2,5'", 0))->AsFloatDef(0, 7), 7);
    // The value is narrowed, not refused: 70000 - 65536 = 4464.
    EXPECT_EQ(RowsetOf(Pack("select 70000", 0))->AsSmallInt(0), static_cast<std::int16_t>(70000));
    auto dt = RowsetOf(Pack("select '2024-03-05 10:20:30'", 0));
    EXPECT_NEAR(dt->AsDate(0).Value(), rtl::EncodeDate(2024, 3, 5).Value(), 1e-9);
    EXPECT_NEAR(dt->AsTime(0).Value(), rtl::EncodeTime(10, 20, 30, 0).Value(), 1e-9);
    // An integer is read as seconds since 1970-01-01. That day is 25569 as a TDateTime, and 86400
    // seconds add one day.
    EXPECT_DOUBLE_EQ(RowsetOf(Pack("select 86400", 0))->AsDateTime(0).Value(), 25570.0);
    // The variant type follows how SQLite stored the value; even a small integer such as 5 comes
    // back as varInt64.
    EXPECT_EQ(RowsetOf(Pack("select 1.5", 0))->AsVariant(0).VType(), rtl::varDouble);
    EXPECT_EQ(RowsetOf(Pack("select 'a'", 0))->AsVariant(0).VType(), rtl::varOleStr);
    EXPECT_EQ(RowsetOf(Pack("select 5", 0))->AsVariant(0).VType(), rtl::varInt64);
}

TEST_F(PackedResultTest, NamesLocateAndLookup)
{
    Exec("create table t(id integer, name text, qty integer); "
         "insert into t values (1, 'a', 10), (2, 'b', 20), (3, 'b', 30)");
    auto rs = RowsetOf(Pack("select id, name, qty from t order by id", kPackColumnNames));
    // Blanks around the names are ignored, and the values come in the order asked for, not in
    // column order: qty 10 first, then id 1.
    Variant both = rs->ValuesByNames(" qty ; id ");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(both, 0)), 10);
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(both, 1)), 1);
    // The search goes on behind the current row, so repeating the same call steps through the
    // matches: id 2, id 3, then false.
    EXPECT_TRUE(rs->LocateNext("name", Variant::WideStr("b")));
    EXPECT_EQ(rs->Int64ByName("id", 0), 2);
    EXPECT_TRUE(rs->LocateNext("name", Variant::WideStr("b")));
    EXPECT_EQ(rs->Int64ByName("id", 0), 3);
    EXPECT_FALSE(rs->LocateNext("name", Variant::WideStr("b")));
    rs->Reset();
    // The key values pair up with the key names by position, and all must match. Row 2 has the
    // name 'b' but qty 20, so the lookup goes on to row 3 and returns its id.
    Variant q = rs->Lookup("name,qty", rtl::VarArrayOf({Variant::WideStr("b"), Variant(30)}), "id");
    EXPECT_EQ(rtl::VarToInt(q), 3);
    rs->Reset();
    // A miss gives an empty variant, not a null, so it can be told from a found row whose value is
    // null.
    EXPECT_TRUE(rs->Lookup("name", Variant::WideStr("z"), "id").IsEmpty());
}

TEST_F(PackedResultTest, SeveralSetsInOneSlice)
{
    Bytes a = Pack("select 1", 0);
    Bytes b = Pack("select 2, 3", 0);
    core::TByteSlice s;
    s.bytes = a;
    s.bytes.insert(s.bytes.end(), b.begin(), b.end());
    s.len = static_cast<std::int32_t>(s.bytes.size());
    std::int32_t cols = 0, rows = 0;
    // Leaves the position at the first row of the last set. The first set takes 17 bytes and the
    // second has a header of 16 bytes and no names, so that is 17 + 16 = 33.
    SkipToLastRows(s, cols, rows);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(s.pos, static_cast<std::int32_t>(a.size()) + 16);
    // Each open consumes one set and moves the position behind it. The third call finds the slice
    // used up and returns null instead of throwing.
    s.pos = 0;
    auto first = PackedRowsetFromSlice(s);
    auto second = PackedRowsetFromSlice(s);
    EXPECT_EQ(first->AsInteger(0), 1);
    EXPECT_EQ(second->AsInteger(1), 3);
    EXPECT_FALSE(PackedRowsetFromSlice(s));
}

TEST_F(PackedResultTest, EmbeddedInAValue)
{
    auto rs = RowsetOf(Pack("select 7 as n", kPackColumnNames));
    core::TByteSlice w = core::TByteWriter::NewSlice();
    WriteVariantValue(w, Variant(rs));
    // One byte precedes the nested set, which then begins with its own total length: 16 header
    // bytes, 2 for the name and 1 for the value make 0x13 = 19.
    EXPECT_EQ(w.bytes[0], 0x00);
    EXPECT_EQ(w.bytes[1], 0x13);
    w.pos = 0;
    Variant back = ReadVariantValue(w);
    auto again = rtl::Supports<ISqRowset>(back.IntfValue());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Int64ByName("n", 0), 7);
    // A variant can hold other interfaces too; one that is not a rowset, here a property list,
    // cannot be written.
    core::TByteSlice w2 = core::TByteWriter::NewSlice();
    EXPECT_THROW(WriteVariantValue(w2, Variant(core::NewPropList())), rtl::Exception);
}

// Errors surface at two stages. Open checks lengths, offsets, names and the row count, while a bad
// value is noticed only when the cursor reaches it. Each row therefore sets exactly one of
// openError and readError.
TEST(PackedResultMalformed, RefusedWithAnError)
{
    const Bytes good = {0x13, 0, 0, 0, 0x12, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 'a', 0x0E};
    struct Row {
        const char* name;
        Bytes bytes;
        const char* openError;  // null: opens, the value read fails
        const char* readError;
    };
    auto patched = [&](size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // The patches work on a set of 19 bytes whose names end at 18. For example, a name length of 5
    // finds only the byte 'a' before the first row, so 4 are lacking. A row count of 2 makes the
    // cursor look for a second value at the very end, where 1 byte is lacking.
    const Row rows[] = {
        {"fewer than 16 bytes", Bytes(good.begin(), good.begin() + 15), "Malformed result set", nullptr},
        {"total length beyond the data", patched(0, 0x40), "Malformed result set", nullptr},
        {"total length below the header", patched(0, 0x0F), "Malformed result set", nullptr},
        {"first row before the header end", patched(4, 0x08), "Malformed result set", nullptr},
        {"first row beyond the set", patched(4, 0x30), "Malformed result set", nullptr},
        {"name longer than the names", patched(16, 0x05), "Insufficient bytes to read: 4", nullptr},
        {"row count beyond any data", patched(11, 0x7F), "Malformed result set", nullptr},
        {"value cut at the end", patched(18, 0x1B), nullptr, "Insufficient bytes to read: 3"},
        {"unknown value head", patched(18, 0x09), nullptr, "Unhandled tag: 9"},
        {"more rows than values", patched(8, 0x02), nullptr, "Insufficient bytes to read: 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(row.bytes);
        std::int32_t pos = 0;
        try {
            TsqResultSet rs = TResultSetReader::Open(bytes, pos, static_cast<std::int32_t>(bytes->size()));
            ASSERT_EQ(row.openError, nullptr) << "opened";
            // The inner handler takes the errors of reading, so the outer one sees only those of
            // Open.
            try {
                while (TResultSetReader::Next(rs)) TResultSetReader::AsVariant(rs, 0);
                ADD_FAILURE() << "read without error";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), row.readError);
            }
        } catch (const rtl::Exception& e) {
            ASSERT_NE(row.openError, nullptr) << e.what();
            EXPECT_STREQ(e.what(), row.openError);
        }
    }
}

}  // namespace
}  // namespace data

namespace data {
namespace {

// The server binds a client's parameter block: named values by name ignoring
// case, anonymous ones in turn across the statements of one text.
TEST_F(PackedResultTest, ParameterBlockBinding)
{
    // The block holds the named values first, then the count of anonymous values and the values
    // themselves: 10 and an empty text.
    core::TByteSlice block = core::TByteWriter::NewSlice();
    NamedParams named = core::NewPropList();
    named->Put("Name", Variant("ёж"));
    WriteSqlPropList(block, named);
    core::TByteWriter::WriteVarUInt(block, 2);
    WriteIntValue(block, 10);
    WriteUtf8TextValue(block, "");
    // Carries the place among the anonymous values from one statement to the next: the first
    // statement takes 10, the second the empty text, and the third finds none left.
    std::int32_t shared = -1;
    auto bindAndRead = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK);
        // Finalizes the statement also when binding throws, as the two failing calls below make it
        // do.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        // The block is read from its start for each statement, so the named values can be used
        // again; progress through the anonymous ones lives in shared alone.
        block.pos = 0;
        BindParamsFromReader(stmt, block, shared);
        core::TByteSlice w = core::TByteWriter::NewSlice();
        WritePackedResult(w, stmt, 0);
        return PackedRowsetFromSlice(w);
    };
    // SQLite reports parameter names with their prefix. Both ':NAME' and '@name' must find the
    // entry 'Name', whatever the prefix and letter case.
    auto first = bindAndRead("select ?, :NAME, @name");
    EXPECT_EQ(first->AsInteger(0), 10);
    EXPECT_EQ(first->AsWideString(1), "ёж");
    EXPECT_EQ(first->AsWideString(2), "ёж");
    auto second = bindAndRead("select typeof(?)");
    EXPECT_EQ(second->AsWideString(0), "text");  // the empty text binds as text, not NULL
    try {
        bindAndRead("select ?");
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Indexed param 1 is not provided");
    }
    try {
        bindAndRead("select :other");
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Parameter `:other` is absent");
    }
    // A block of 129 named values is refused even though p1, the only one the statement asks for,
    // is among them.
    core::TByteSlice many = core::TByteWriter::NewSlice();
    core::TByteWriter::WriteVarUInt(many, 129);
    for (int i = 0; i < 129; ++i) {
        core::TByteWriter::WriteWideAsUtf8(many, "p" + std::to_string(i));
        WriteNullValue(many);
    }
    core::TByteWriter::WriteVarUInt(many, 0);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "select :p1", -1, &stmt, nullptr), SQLITE_OK);
    std::int32_t pos = -1;
    EXPECT_THROW(BindParamsFromReader(stmt, many, pos), ESqliteError);
    sqlite3_finalize(stmt);
}

}  // namespace
}  // namespace data
