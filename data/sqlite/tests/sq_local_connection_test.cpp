/*
 * Runs a local SQLite connection against real databases and checks what callers get back: values,
 * row counts, file modes and error texts. Tests on the shared fixture use an in-memory database,
 * while those about files, backups and clones make their own files in a fresh folder. A write is
 * usually checked by reading it back with a query on the same connection, so a fault in reading
 * can also show up as a failed write test. Error texts are compared in full or by their start, so
 * rewording a message means changing the expectations here. Prepared handles belong to the
 * connection that made them and are passed back to it for each run.
 */
#include "data/sqlite/sq_local_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/streams/fixed_stream.h"
#include "data/sqlite/ru_collations.h"
#include "data/sqlite/sq_row.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using core::TVarRec;

// gtest builds a new fixture object for each test, so every TEST_F starts with an empty database
// and can reuse table names such as t without a clash.
class LocalTest : public ::testing::Test {
protected:
    // The qualified name looks Open up in TSqConnection, so an Open declared in TSqLocalConnection
    // is not considered, and the call bypasses virtual dispatch.
    void SetUp() override { db.TSqConnection::Open(std::string_view(":memory:")); }
    TSqLocalConnection db;
};

// A file that cannot be opened gives an empty string and no error, so a comparison with the
// expected text is what reveals a missing file.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// True for anything stat can reach, folders included. Any stat failure, such as a folder that may
// not be searched, reads as absent.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A stream that is not a memory stream, so blobs go through the piece path.
class StringStream : public rtl::TStream {
public:
    // Returns what is left when less than count remains. With "xxabc" at position 2, a read of 10
    // copies 3 bytes and moves to 5; the next read returns 0. A position past the end makes n
    // negative, which also returns 0.
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(data.size()) - pos);
        if (n <= 0) return 0;
        std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
        pos += n;
        return n;
    }
    // Overwrites in place and grows the string just as far as the write reaches: 3 bytes at
    // position 2 of a 4-byte string make it 5 long. If the position lies past the end, resize
    // fills the gap with zero bytes.
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        if (pos + count > static_cast<std::int64_t>(data.size())) data.resize(static_cast<size_t>(pos + count));
        std::memcpy(data.data() + pos, buffer, static_cast<size_t>(count));
        pos += count;
        return count;
    }
    // For the remaining origin, the end, the offset is added to the size, so stepping back takes a
    // negative offset. The result is not clamped to the data.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override
    {
        if (origin == rtl::SeekOrigin::Begin) pos = offset;
        else if (origin == rtl::SeekOrigin::Current) pos += offset;
        else pos = static_cast<std::int64_t>(data.size()) + offset;
        return pos;
    }
    std::string data;
    // Reads and writes share this one position, so a stream that was just filled has to be moved
    // back before it is read.
    std::int64_t pos = 0;
};

// Station databases and their backups hold card data: a new file is for the
// owner and the station's group only, whatever the umask.
TEST(LocalOpen, NewDatabasesAndBackupsAreForOwnerAndGroupOnly)
{
    std::string dir = os::testing::FreshTestFolder("open_modes");
    // Numbers the files so that each case creates new ones. Permission bits are set at creation,
    // and a reused file would keep those of the case before.
    int n = 0;
    for (const auto& row : os::testing::kStationFileModeCases) {
        SCOPED_TRACE(row.name);
        // Has to be set before Open, because the system applies the umask when a file is created.
        // It stays in force to the end of the loop body and so covers the backup file as well.
        os::testing::ScopedUmask mask(row.umask);
        const std::string file = dir + "/front" + std::to_string(++n) + ".db3";
        TSqLocalConnection db;
        db.TSqConnection::Open(std::string_view("file:" + file));
        db.ExecSQL("create table t (card text)");
        db.ExecSQL("insert into t values ('4276000011112222')");
        EXPECT_EQ(os::testing::PermissionBits(file), row.bits);
        const std::string copy = dir + "/copy" + std::to_string(n) + ".db3";
        db.Backup(copy);
        EXPECT_EQ(os::testing::PermissionBits(copy), row.bits);
    }
}

TEST(LocalOpen, ModesAndTimeouts)
{
    std::string dir = os::testing::FreshTestFolder("open");
    std::string file = dir + "/front.db3";
    {
        TSqLocalConnection db;
        db.TSqConnection::Open(std::string_view("file:" + file));
        EXPECT_TRUE(FileExists(file));
        EXPECT_EQ(rtl::VarToInt(db.SelectValue("pragma busy_timeout")), 30000);
        EXPECT_FALSE(db.IsRemote());
        EXPECT_EQ(db.GetVersion(), sqlite3_libversion());
    }
    struct Row {
        const char* name;
        const char* option;
        int expected;
    };
    // A bad number is not an error: "abc" ends in the same 30000 ms as giving no option. The value
    // for -1 is 2^30 - 1 ms, about 12 days.
    const Row rows[] = {{"zero leaves no waiting", "?busy_timeout_ms=0", 0},
                        {"negative waits nearly forever", "?busy_timeout_ms=-1", 1073741823},
                        {"unparsable uses the default", "?busy_timeout_ms=abc", 30000},
                        {"explicit value", "?busy_timeout_ms=500", 500}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TSqLocalConnection db;
        db.TSqConnection::Open(std::string_view("file:" + file + row.option));
        EXPECT_EQ(rtl::VarToInt(db.SelectValue("pragma busy_timeout")), row.expected);
    }
    TSqLocalConnection ro;
    try {
        // mode=ro forbids creating the file, so a missing database fails with SQLite's code 14,
        // SQLITE_CANTOPEN.
        ro.TSqConnection::Open(std::string_view("file:" + dir + "/missing.db3?mode=ro"));
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        // rfind with position 0 can match just at the start, so this is a prefix test. The rest of
        // the text after the code is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Не удалось создать соединение с file:" + dir + "/missing.db3?mode=ro (код ошибки: 14, ", 0), 0u)
            << e.what();
        // The SQLite code of a failed open is carried in the text alone; ResultCode stays 0, so
        // callers cannot branch on it here.
        EXPECT_EQ(e.ResultCode(), 0);
    }
    EXPECT_FALSE(FileExists(dir + "/missing.db3"));
    EXPECT_FALSE(ro.IsOpen());
    // After a failed open the object can still be called: a statement reports the missing
    // connection as an ordinary ESqliteError.
    try {
        ro.ExecSQL("select 1");
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Нет соединения с БД");
    }
    // Two empty-path connections are two private databases.
    TSqLocalConnection a, b;
    a.TSqConnection::Open(std::string_view("file:"));
    b.TSqConnection::Open(std::string_view("file::memory:"));
    a.ExecSQL("create table x(a)");
    EXPECT_FALSE(b.TableExists("x"));
    // The table was created as x, so finding X shows that the lookup ignores case.
    EXPECT_TRUE(a.TableExists("X"));
}

// Covers the replaced upper and lower as well as the RU and RU_NOCASE collations, both in plain
// comparisons and through an index.
TEST_F(LocalTest, CyrillicCaseAndCollations)
{
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select upper('ёлка')")), "ЁЛКА");
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select lower('ПРИВЕТ, World')")), "привет, world");
    // A null argument reaches the caller as a string variant with empty text, not as a Null
    // variant.
    Variant nullUpper = db.SelectValue("select upper(null)");
    EXPECT_EQ(nullUpper.VType(), rtl::varOleStr);
    EXPECT_EQ(rtl::VarToStr(nullUpper), "");
    // The words are chosen so that byte order would give another result: Ё has a lower code than
    // А, so "Ёж" would sort before "Арбуз" instead of between "ель" and "жук".
    db.ExecSQL("create table w(name text collate RU_NOCASE); create index w_name on w(name);"
               "insert into w values ('яблоко'), ('Ёж'), ('ель'), ('Арбуз'), ('жук'), ('Ель'), ('Zebra'), ('1')");
    auto rs = db.OpenPackedRowset("select name from w order by name");
    std::vector<std::string> order;
    while (rs->Next()) order.push_back(rs->AsWideString(0));
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], "1");
    EXPECT_EQ(order[1], "Zebra");
    EXPECT_EQ(order[2], "Арбуз");
    // "ель" and "Ель" are equal under RU_NOCASE, so their order between themselves is not fixed
    // and either one may come first.
    EXPECT_TRUE(rtl::text::SameText(order[3], "ель") && rtl::text::SameText(order[4], "ель"));
    EXPECT_EQ(order[5], "Ёж");
    EXPECT_EQ(order[6], "жук");
    EXPECT_EQ(order[7], "яблоко");
    // No collate clause is needed here: the comparison takes the collation declared on the column,
    // so both spellings match.
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from w where name = 'ЕЛЬ'")), 2);
    // The collate clause binds to the right operand and through it governs the whole comparison.
    // RU tells case apart and puts the small letter first.
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select 'ёлка' < 'Ёлка' collate RU")), 1);
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select 'ёлка' = 'ЁЛКА' collate RU_NOCASE")), 1);
    // SQLite's own collations stay as they are.
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select 'ё' = 'Ё' collate NOCASE")), 0);
    // The check walks the index w_name too, so entries out of order under the collation would be
    // reported.
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("pragma integrity_check")), "ok");
}

// The shape of the result depends on the columns and rows found: one column gives a plain value,
// several give an array, and a query without rows gives Empty or Null according to the method
// called.
TEST_F(LocalTest, SelectValueRowAndLists)
{
    Variant two = db.SelectValue("select 1, 2");
    ASSERT_TRUE(two.IsArray());
    // The high bound is the last index, so two columns give 1.
    EXPECT_EQ(rtl::VarArrayHighBound(two), 1);
    EXPECT_TRUE(db.SelectValue("select 1 where 0").IsEmpty());
    EXPECT_TRUE(db.SelectValueOrNull("select 1 where 0").IsNull());
    // Even with no row the column count is kept: two columns come back as an array of two Nulls,
    // so a caller can index it without checking first.
    Variant nulls = db.SelectValueOrNull("select 1, 2 where 0");
    ASSERT_TRUE(nulls.IsArray());
    EXPECT_TRUE(rtl::VarArrayGet(nulls, 1).IsNull());
    // 5000000000 exceeds the 32-bit limit of 2147483647 and comes as varInt64, while 5 stays
    // varInteger. Code that switches on the type has to handle both.
    EXPECT_EQ(db.SelectValue("select 5000000000").VType(), rtl::varInt64);
    EXPECT_EQ(db.SelectValue("select 5").VType(), rtl::varInteger);
    EXPECT_EQ(db.SelectValue("select x'00ff'").VType(), rtl::varArray | rtl::varByte);
    VariantArray row = db.SelectRow("select 1 as a, 'b' as b");
    ASSERT_EQ(row.size(), 2u);
    EXPECT_TRUE(db.SelectRow("select 1 where 0").empty());
    // The rows of all three statements go into one list. The second finds no row and adds nothing,
    // leaving a, c and 4: three entries. A column without an alias is listed under its own text,
    // hence the name "4".
    NamedParams lists = db.SelectPropLists("select 1 as a; select 2 as b where 0; select 3 as c, 4");
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->Count(), 3);
    EXPECT_EQ(rtl::VarToInt(lists->Get("c")), 3);
    EXPECT_EQ(rtl::VarToInt(lists->Get("4")), 4);
    // With no row from any statement the result is a null list, not an empty one, so it must be
    // tested before use.
    EXPECT_FALSE(db.SelectPropLists("select 1 where 0"));
}

// Covers the three ways to pass values: a named list, a positional array and an argument list,
// along with the error each kind of mismatch gives.
TEST_F(LocalTest, Binding)
{
    db.ExecSQL("create table t(a, b)");
    NamedParams named = core::NewPropList();
    named->Put("X", Variant(7));
    // The same name twice binds one value; names ignore case.
    EXPECT_EQ(db.ExecSQLParams("insert into t values (:x, :X)", named), 1);
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from t where a = 7 and b = 7")), 1);
    // Two statements of one text take the positional values in turn.
    EXPECT_EQ(db.ExecSQLParams("insert into t values (?, 'p'); insert into t values (?, 'q')",
                               VariantArray{Variant(1), Variant(2)}),
              2);
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select b from t where a = ?", VariantArray{Variant(2)})), "q");
    // The text closes a quote and carries a second statement. Reading it back unchanged shows that
    // it was bound as a value and never became part of the SQL.
    TVarRec args[] = {TVarRec::OfInteger(9), TVarRec::OfAnsiString("ё'); drop table t; --")};
    EXPECT_EQ(db.ExecSQLParams("insert into t values (?, ?)", ArgList(args)), 1);
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select b from t where a = 9")), "ё'); drop table t; --");
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The list named holds just X, so @y is missing from it. Positions in messages count from 1:
    // two marks with one value complain about param 2.
    const Row rows[] = {
        {"named parameter without list", [&] { db.SelectValue("select :nope"); }, "Parameter `:nope` is absent"},
        {"named parameter missing from list", [&] { db.SelectValue("select @y", named); }, "Parameter `@y` is absent"},
        {"too few positional values", [&] { db.SelectValue("select ?, ?", VariantArray{Variant(1)}); },
         "Indexed param 2 is not provided"},
        {"argument list refuses names", [&] { db.SelectValue("select :x", ArgList(args)); },
         "Only unnamed parameters allowed"},
        {"unsupported variant", [&] { db.SelectValue("select ?", VariantArray{Variant::Error(1)}); },
         "unsupported parameter variant type: 10"},
        {"Lua", [&] {
             core::TByteSlice out;
             db.ExecScript("x", nullptr, out);
         },
         "Lua is not supported"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            r.call();
            ADD_FAILURE() << "no error";
        } catch (const ESqliteError& e) {
            // ADD_FAILURE does not throw, so a call that wrongly succeeds is recorded and the loop
            // goes on to the next row.
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    // A failed statement leaves the connection usable.
    EXPECT_THROW(db.ExecSQL("insert into missing values (1)"), ESqliteError);
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select 1")), 1);
}

TEST_F(LocalTest, TableDescriptionsAndSimpleStatements)
{
    // The name with a space has to be quoted in SQL but is passed bare to the methods below. The
    // key lists b before a, which GetPrimaryKey must keep.
    db.ExecDDL("create table \"my t\"(b integer not null default 3, a varchar(20), c, primary key (b, a))");
    TTableInfo info = db.TableInfo("MY T");
    ASSERT_TRUE(info.Exists);
    ASSERT_EQ(info.Fields.size(), 3u);
    EXPECT_EQ(info.Fields[0].Name, "b");
    EXPECT_TRUE(info.Fields[0].NotNull);
    // The default is kept as the text of the declaration, not as a number.
    EXPECT_EQ(info.Fields[0].DefaultValue, "3");
    EXPECT_EQ(info.Fields[1].ValueType, kTagText);
    EXPECT_EQ(info.Fields[1].Size, 20);
    // Key positions count from 1: b is 1 and a is 2.
    EXPECT_EQ(info.Fields[1].PrimaryKeyIndex, 2);
    EXPECT_EQ(db.GetPrimaryKey("my t", ", "), "b, a");
    EXPECT_TRUE(db.ColumnExists("my t", "C"));
    EXPECT_FALSE(db.ColumnExists("my t", "d"));
    EXPECT_TRUE(db.TableInfo("main.my t").Exists);
    // Missing tables are cached too, until the schema changes.
    EXPECT_FALSE(db.TableInfo("later").Exists);
    db.ExecSQL("create table later(x)");
    // The table exists by now, yet the remembered answer is still given. Creating a table through
    // ExecSQL does not refresh the cache; InvalidateTableInfo has to be called.
    EXPECT_FALSE(db.TableInfo("later").Exists);
    db.InvalidateTableInfo();
    EXPECT_TRUE(db.TableInfo("later").Exists);

    // The key spans two columns, so neither stands in for SQLite's rowid. Insert returns that
    // rowid: 1 for the first row and 2 for the next.
    std::int64_t id = db.Insert("my t", {"b", "a", "c"}, VariantArray{Variant(1), Variant("x"), Variant(2.5)});
    EXPECT_EQ(id, 1);
    // Names and values alternate in the argument list. Column c is left out and gets NULL.
    TVarRec pairs[] = {TVarRec::OfAnsiString("b"), TVarRec::OfInteger(2), TVarRec::OfAnsiString("a"),
                       TVarRec::OfAnsiString("y")};
    EXPECT_EQ(db.Insert("my t", ArgList(pairs)), 2);
    EXPECT_TRUE(db.UpdateRow("my t", {"c"}, VariantArray{Variant("z")}, "b", Variant(2)));
    // No row has b = 99, and that is reported as false rather than as an error. Delete does the
    // same when its condition matches nothing.
    EXPECT_FALSE(db.UpdateRow("my t", {"c"}, VariantArray{Variant("z")}, "b", Variant(99)));
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select c from \"my t\" where b = 2")), "z");
    EXPECT_TRUE(db.Delete("my t", "b = ?", VariantArray{Variant(2)}));
    EXPECT_FALSE(db.Delete("my t", "b = ?", VariantArray{Variant(2)}));
    // A hostile column name stays a name.
    db.ExecDDL("create table h(\"x\"\"); drop table h; --\")");
    NamedParams values = core::NewPropList();
    // The list carries the real column name with a single quote mark. The DDL above doubles it, as
    // SQL demands inside a quoted name, and Insert must do that doubling itself.
    values->Put("x\"); drop table h; --", Variant(1));
    EXPECT_EQ(db.Insert("h", values), 1);
    EXPECT_TRUE(db.TableExists("h"));
    // SQLite creates and names this index on its own for the two-column primary key.
    EXPECT_TRUE(db.IndexExists("sqlite_autoindex_my t_1"));
    rtl::TStringList names;
    db.GetTableNames(names);
    EXPECT_GE(names.Count(), 3);
}

// The marks at the start of an entry decide what happens to its result. "!" puts the columns of
// the row into the list, where later entries can bind them; "*r" stores the whole rowset under the
// name r.
TEST_F(LocalTest, MarkedScript)
{
    NamedParams r = db.SelectPropList({"!select 5 as n", "*r select :n as m"}, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(rtl::VarToInt(r->Get("n")), 5);
    auto rows = rtl::Supports<ISqRowset>(r->Get("r").IntfValue());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->RowCount(), 1);
    // The 5 selected as n by the first entry was bound to :n in the second and came back as m.
    EXPECT_EQ(rows->Int64ByName("m", 0), 5);

    db.ExecSQL("create table log(a)");
    NamedParams named = core::NewPropList();
    named->Put("v", Variant(3));
    EXPECT_THROW(db.SelectPropList({"", "~insert into log values (1)", "insert into log values (:v); select * from missing"},
                                   named),
                 ESqliteError);
    // The last entry fails at its second statement, after both inserts have run. Neither is
    // undone: the script does not roll back by itself, so a caller who needs all or nothing has to
    // open a transaction.
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from log")), 2);
    EXPECT_EQ(named->Count(), 1);  // the caller's list is never changed
    // An entry without a mark adds nothing to the list, so the result is null although the query
    // found a row.
    EXPECT_FALSE(db.SelectPropList({"select 1"}, nullptr));
}

TEST_F(LocalTest, PackedExecution)
{
    db.ExecSQL("create table t(a)");
    // One slice holds a rowset for each statement, in order. The insert has one as well, with no
    // columns, so a reader must take it off before reaching the selects.
    core::TByteSlice out = db.ExecPacked(kPackColumnNames, "  insert into t values (1); select a from t; select 2",
                                         VariantArray{}, nullptr);
    // Each call takes one rowset off the front of the slice and moves it forward, so the order of
    // these three lines matters.
    auto first = PackedRowsetFromSlice(out);
    auto second = PackedRowsetFromSlice(out);
    auto third = PackedRowsetFromSlice(out);
    EXPECT_EQ(first->ColumnCount(), 0);
    EXPECT_EQ(second->AsInteger(0), 1);
    EXPECT_EQ(third->AsInteger(0), 2);
    EXPECT_TRUE(core::TByteReader::AtEnd(out));
    try {
        db.ExecPacked(0, "   ", VariantArray{}, nullptr);
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Empty SQL");
    }
    StmtHandle h = db.Prepare("select a + ? from t", true);
    core::TByteSlice p = db.ExecPreparedPacked(0, h, VariantArray{Variant(10)}, nullptr);
    // The table holds the single value 1, so 1 + 10 gives 11.
    EXPECT_EQ(PackedRowsetFromSlice(p)->AsInteger(0), 11);
    // The handle is passed by reference and set to 0, so it cannot be mistaken for a live one
    // afterwards.
    db.FreeStmt(h);
    EXPECT_EQ(h, 0);
    StmtHandle unknown = 12345;
    EXPECT_THROW(db.ExecPrepared(unknown, VariantArray{}, nullptr), ESqliteError);
    try {
        db.Prepare("select 1; select 2", false);
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "expecting single statement");
    }
    StmtHandle ins = db.Prepare("insert into t values (?)", false);
    EXPECT_EQ(db.ExecPrepared(ins, VariantArray{Variant(5)}, nullptr), 1);
    TVarRec batch[] = {TVarRec::OfInteger(6), TVarRec::OfInteger(7), TVarRec::OfInteger(8)};
    // The values are dealt out evenly over the runs: three values for three runs give one
    // parameter each.
    EXPECT_EQ(db.ExecPreparedBatch(ins, 3, ArgList(batch)), 3);
    // One row from the packed script, one from the single run and three from the batch.
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from t")), 5);
    StmtHandle handles[] = {ins, 0};
    // A handle of 0 in the array is accepted, so callers need not filter out unused ones.
    db.FreeStmts(handles, 2);
}

TEST_F(LocalTest, RowBufferTransfer)
{
    db.ExecSQL("create table r(id integer primary key, name varchar(10), born date, ok boolean)");
    std::vector<std::string> names;
    TsqColumnDefs defs;
    // The column types come from the declarations in the table. The expression 1 + 1 has none, so
    // its type is kTagAny and its name is its own text.
    StmtHandle sel = db.PrepareCols("select id, name, born, ok, 1 + 1 from r order by id", names, defs);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[4], "1 + 1");
    EXPECT_EQ(defs[1].ValueType, kTagText);
    EXPECT_EQ(defs[2].ValueType, kTagDate);
    EXPECT_EQ(defs[3].ValueType, kTagBoolean);
    EXPECT_EQ(defs[4].ValueType, kTagAny);
    TRow buf(defs);
    // The returning list repeats the parameter order and adds a constant, giving five columns to
    // match the five of the row buffer below.
    StmtHandle ins = db.Prepare("insert into r(name, born, ok, id) values (?, ?, ?, ?) returning name, born, ok, id, 0", false);
    TRow in(defs);
    std::uint8_t* row = in.NewRow();
    in.PutStr(row, 1, "Иван");
    in.PutDate(row, 2, rtl::EncodeDate(2000, 1, 31));
    in.PutBool(row, 3, true);
    // Columns 1..4 of the row go to the four parameters; column 0 comes back.
    TsqColumnDefs shifted = {defs[1], defs[2], defs[3], defs[0], defs[4]};
    TRow ordered(shifted);
    std::uint8_t* orow = ordered.NewRow();
    ordered.PutStr(orow, 0, "Иван");
    ordered.PutDate(orow, 1, rtl::EncodeDate(2000, 1, 31));
    ordered.PutBool(orow, 2, true);
    // A NULL id makes SQLite assign one, as id is the integer primary key. In an empty table that
    // is 1, which is read from the same row below.
    ordered.SetNull(orow, 3, true);
    EXPECT_TRUE(db.InsertBufferRow(ins, ordered, true, orow));
    EXPECT_EQ(ordered.GetInt(orow, 3, 0), 1);  // the returned row came back
    db.FetchRows(sel, buf, VariantArray{}, nullptr);
    ASSERT_EQ(buf.RowCount(), 1);
    buf.Rewind();
    std::uint8_t* got = buf.NextRow();
    EXPECT_EQ(buf.GetInt(got, 0, 0), 1);
    EXPECT_EQ(buf.GetStr(got, 1), "Иван");
    // Dates are compared as fractional day numbers, so a tiny rounding difference is allowed.
    EXPECT_NEAR(buf.GetDate(got, 2).Value(), rtl::EncodeDate(2000, 1, 31).Value(), 1e-9);
    EXPECT_TRUE(buf.GetBool(got, 3));
    EXPECT_EQ(rtl::VarToInt(buf.Get(got, 4)), 2);
    // Four parameters are filled from the row, and the fifth is the id to look for. Keeping them
    // apart allows the key itself to be changed by an update.
    StmtHandle upd = db.Prepare("update r set name = ?, born = ?, ok = ?, id = ? where id = ? returning name, born, ok, id, 0", false);
    ordered.PutInt(orow, 3, 1);
    ordered.PutStr(orow, 0, "Пётр");
    EXPECT_TRUE(db.UpdateBufferRow(upd, ordered, 3, true, 1, orow));
    // Column 3 holds the key, and clearing it has to be refused. The fetch below still finds the
    // row with the name set before.
    ordered.SetNull(orow, 3, true);
    try {
        db.UpdateBufferRow(upd, ordered, 3, false, 1, orow);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "can not erase pk");
    }
    // Fetching again reuses rows and drops the ones left over.
    buf.SetRowCount(4);
    // Position 3 lies beyond the single row that the fetch brings, so it has to be pulled back to
    // 1, the new row count.
    buf.SetPosition(3);
    db.FetchRows(sel, buf, VariantArray{}, nullptr);
    EXPECT_EQ(buf.RowCount(), 1);
    EXPECT_EQ(buf.Position(), 1);
    buf.Rewind();
    EXPECT_EQ(buf.GetStr(buf.NextRow(), 1), "Пётр");
    (void)in;
}

TEST_F(LocalTest, Blobs)
{
    db.ExecSQL("create table b(id integer primary key, data blob); insert into b(id) values (1), (2)");
    std::string big(200000, '\0');
    // The values wrap at 256, so byte 37 is 259 - 256 = 3. Neighbours differ and zero bytes occur
    // throughout, which exposes lost or shifted pieces and any handling that stops at a zero.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    struct Row {
        const char* name;
        bool memorySource;
        bool memoryTarget;
        std::string bytes;
    };
    // Source and target vary separately because a memory stream and another stream are handled in
    // different ways, for reading as well as for writing.
    const Row rows[] = {
        {"memory streams", true, true, big},
        {"pieces both ways", false, false, big},
        {"small blob through pieces", false, true, "abc"},
        {"memory source, piece target", true, false, std::string(3000, 'q')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream msrc;
        StringStream ssrc;
        rtl::TStream* src = row.memorySource ? static_cast<rtl::TStream*>(&msrc) : &ssrc;
        src->WriteBytes("xx");  // the blob starts at the position
        src->WriteBytes(row.bytes);
        src->SetPosition(2);
        // A size of -1 takes everything from the current position to the end: here the stream
        // without its "xx". Afterwards the source stands at its end, 2 past the length of the
        // blob.
        EXPECT_TRUE(db.WriteBlob("b", "data", -1, *src, "id = 1"));
        EXPECT_EQ(src->Position(), static_cast<std::int64_t>(row.bytes.size()) + 2);
        rtl::TMemoryStream mdst;
        StringStream sdst;
        rtl::TStream* dst = row.memoryTarget ? static_cast<rtl::TStream*>(&mdst) : &sdst;
        // The order of arguments differs from WriteBlob: here the condition comes before the
        // column. All are strings, so a swap would still compile.
        EXPECT_TRUE(db.ReadBlob(*dst, "b", "id = 1", "data"));
        EXPECT_EQ(row.memoryTarget ? mdst.Data() : sdst.data, row.bytes);
    }
    // Size 0 stores an empty blob, not NULL.
    StringStream empty;
    EXPECT_TRUE(db.WriteBlob("b", "data", 0, empty, "id = 1"));
    // Joins type and length into one text: "blob" and 0 give "blob0", while a NULL column would
    // make the whole expression NULL.
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select typeof(data) || length(data) from b where id = 1")), "blob0");
    // NULL reads as found with nothing written; a missing row is not found.
    for (bool memory : {true, false}) {
        SCOPED_TRACE(memory);
        rtl::TMemoryStream m;
        StringStream s;
        rtl::TStream& t = memory ? static_cast<rtl::TStream&>(m) : s;
        // Row 2 exists with a NULL in data. The result tells whether the row was found, so a
        // caller has to look at the size to see that nothing came.
        EXPECT_TRUE(db.ReadBlob(t, "b", "id = 2", "data"));
        EXPECT_EQ(t.Size(), 0);
        EXPECT_FALSE(db.ReadBlob(t, "b", "id = 3", "data"));
        StringStream src;
        src.data = "zz";
        EXPECT_FALSE(db.WriteBlob("b", "data", -1, src, "id = 3"));
    }
    core::TFixedStream fixed("hello", 5);
    EXPECT_TRUE(db.WriteBlob("b", "data", 5, fixed, "id = 2"));
    rtl::TMemoryStream check;
    db.ReadBlob(check, "b", "id = 2", "data");
    EXPECT_EQ(check.Data(), "hello");
    rtl::TMemoryStream shortSource;
    shortSource.WriteBytes("ab");
    shortSource.SetPosition(0);
    // Ten bytes are asked for and the source has two. An explicit size is a demand, and a short
    // source is an error instead of a shorter blob.
    EXPECT_THROW(db.WriteBlob("b", "data", 10, shortSource, "id = 2"), rtl::EReadError);
}

TEST(LocalBackup, CopiesADatabaseInUse)
{
    std::string dir = os::testing::FreshTestFolder("backup");
    TSqLocalConnection db;
    db.TSqConnection::Open(std::string_view("file:" + dir + "/front.db3"));
    // In WAL mode readers and a writer do not block each other, which the open transaction and
    // snapshot below rely on.
    db.ExecSQL("pragma journal_mode = wal; create table t(a text); insert into t values ('до')");
    // Another connection is in the middle of a write transaction.
    auto writer = db.Clone();
    writer->BeginTransaction(3);
    writer->ExecSQL("insert into t values ('не сохранено')");
    // A reader holds a snapshot open on this connection's clone as well.
    auto reader = db.Clone();
    auto snapshot = reader->OpenPackedRowset("select * from t");
    db.Backup(dir + "/copy.db3");
    // MarkSucceeded has to come before EndTransaction for the insert to be kept; the count of 2 on
    // db below confirms the commit.
    writer->MarkSucceeded();
    writer->EndTransaction();
    TSqLocalConnection copy;
    copy.TSqConnection::Open(std::string_view("file:" + dir + "/copy.db3?mode=ro"));
    // The copy was taken before the commit, so it holds the one row committed by then and not the
    // writer's pending one.
    EXPECT_EQ(rtl::VarToInt(copy.SelectValue("select count(*) from t")), 1);
    EXPECT_EQ(rtl::VarToStr(copy.SelectValue("select a from t")), "до");
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from t")), 2);

    // An existing file is never touched.
    std::string existing = dir + "/existing.db3";
    std::ofstream(existing) << "keep me";
    try {
        // The refusal has to come before the target is opened for writing; the text read back
        // below proves that its content survived.
        db.Backup(existing);
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_EQ(std::string(e.what()), "Файл бэкапа уже существует: " + existing);
    }
    EXPECT_EQ(FileText(existing), "keep me");
    // A target that cannot be created.
    try {
        db.Backup(dir + "/no/such/folder/x.db3");
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Не удалось создать базу данных для бэкапа: ", 0), 0u);
    }
}

TEST(LocalClone, ThreadsUseTheirOwnConnection)
{
    std::string dir = os::testing::FreshTestFolder("clone");
    TSqLocalConnection db;
    int opened = 0;
    // Added before Open, so it counts that opening too. Clones carry the handler with them: one
    // opening of db and four clones make the 5 expected below.
    db.AddAfterOpenHandler([&](TSqLocalConnection&) { ++opened; });
    db.TSqConnection::Open(std::string_view("file:" + dir + "/c.db3"));
    db.ExecSQL("pragma journal_mode = wal; create table t(a)");
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        auto clone = db.Clone();
        // The lambda owns its clone, so the connection lives as long as the thread needs it, after
        // the loop variable is gone.
        threads.emplace_back([c = std::shared_ptr<TSqConnection>(std::move(clone)), k] {
            for (int i = 0; i < 20; ++i) {
                c->BeginTransaction(3);
                // Each thread has its own range, for example 300 to 319 for k = 3, so values from
                // different threads cannot coincide.
                c->ExecSQLParams("insert into t values (?)", VariantArray{Variant(k * 100 + i)});
                c->MarkSucceeded();
                c->EndTransaction();
            }
        });
    }
    // All writers must be finished before the count: 4 threads with 20 committed rows each give
    // 80.
    for (auto& t : threads) t.join();
    EXPECT_EQ(opened, 5);
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from t")), 80);

    auto intf = db.GetInterface();
    EXPECT_EQ(intf->GetEngineName(), "sqlite3");
    EXPECT_TRUE(intf->TableExists("T"));
    NamedParams v = core::NewPropList();
    v->Put("a", Variant(1000));
    intf->BeginTransaction();
    // The returned oid is the handle to the new row for SelectByOid and DeleteByOid. Deleting it
    // brings the count back to 80.
    Variant oid = intf->Insert("t", v);
    intf->Commit();
    NamedParams back = intf->SelectByOid("t", oid);
    ASSERT_TRUE(back);
    EXPECT_EQ(rtl::VarToInt(back->Get("a")), 1000);
    intf->DeleteByOid("t", oid);
    EXPECT_EQ(rtl::VarToInt(intf->SelectValue("select count(*) from t", nullptr)), 80);
    // The number is taken as seconds since 1970. 86400 is one day, and 1970-01-01 is day 25569 in
    // the date type's count, which gives 25570.
    EXPECT_DOUBLE_EQ(intf->ToDateTime(Variant(86400)).Value(), 25570.0);
}

// Registers the functions on a handle opened with the plain SQLite API, showing that they do not
// depend on the connection class.
TEST(RuCollations, RegisterOnAnyHandle)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    ASSERT_EQ(RegisterRuTextFunctions(raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // By character code "а" comes after "Б", so the second half holds just when RU_NOCASE is
    // really used. The two conditions together give 1.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "select upper('щука') = 'ЩУКА' and 'а' < 'Б' collate RU_NOCASE", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    // The statement has to go first: sqlite3_close refuses to close a handle that still has an
    // open statement.
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

}  // namespace
}  // namespace data
