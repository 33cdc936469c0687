/*
 * Checks the translator from the desktop SQL dialect to SQLite at two levels. TranslateText is
 * compared as plain text, with no database, for both accepted and refused statements. Execute runs
 * against a fresh station file to show what translation alone cannot: column drops by rebuild,
 * stored CAST results, and refusals that leave an open transaction usable. Rows are inserted and
 * read back through the connection's own Exec and Query, in SQLite's dialect.
 */
#include "platform/db/desk_sql.h"

#include <gtest/gtest.h>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace {

using db::DeskSql;

// One desktop statement may become several for SQLite, which adds a single column per ALTER TABLE;
// hence the list.
struct TranslationRow {
    const char* name;
    const char* desk;
    std::vector<std::string> sqlite;
};

TEST(DeskSql, TranslatesTheDesktopDialect)
{
    // Why some results look as they do: SQLite allows AUTOINCREMENT only on a rowid table, so an
    // AUTOINC key rules out WITHOUT ROWID. Index names are shared by the whole database there, so
    // the table name is put in front: ByName on Wares becomes "Wares.ByName". REAL and TEXT after
    // MONEY and MEMO set the column's storage affinity. Dates with points are day first, those
    // with slashes month first, and both become year first, so that comparing the texts compares
    // the dates. The rebuild line is an SQL comment, a mark for Execute rather than a statement to
    // run.
    const TranslationRow rows[] = {
        {"keyed table becomes WITHOUT ROWID, types keep their sizes",
         "CREATE TABLE \"Wares.db\" (Code INTEGER, Name CHAR(40), Price MONEY, Qty NUMERIC(10,3), Active BOOLEAN, "
         "PRIMARY KEY (Code))",
         {"CREATE TABLE \"Wares\" (\"Code\" INTEGER, \"Name\" CHAR(40) COLLATE RU, \"Price\" MONEY REAL, \"Qty\" FLOAT, "
          "\"Active\" BOOLEAN, PRIMARY KEY (\"Code\")) WITHOUT ROWID"}},
        {"AUTOINC key stays a rowid table",
         "CREATE TABLE Checks (Id AUTOINC, Dt TIMESTAMP, Note MEMO, PRIMARY KEY (Id))",
         {"CREATE TABLE \"Checks\" (\"Id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Dt\" TIMESTAMP, \"Note\" MEMO TEXT)"}},
        {"unkeyed table", "create table Log (Msg alpha(80), Pic BLOB(1,2))",
         {"CREATE TABLE \"Log\" (\"Msg\" CHAR(80) COLLATE RU, \"Pic\" BLOB)"}},
        {"T.DB loses its extension and alias stays",
         "SELECT W.Name FROM Wares.DB W WHERE W.Code = 5",
         {"SELECT W.Name FROM Wares W WHERE W.Code = 5"}},
        {"quoted file name with alias", "SELECT * FROM \"wares.DB\" w",
         {"SELECT * FROM \"wares\" w"}},
        {"Russian short date literal in stored form", "DELETE FROM Log WHERE Dt < '31.12.2023'",
         {"DELETE FROM Log WHERE Dt < '2023-12-31'"}},
        {"date-time literal with seconds", "UPDATE Log SET Dt = '01.02.2024 10:20:30' WHERE Flag = TRUE",
         {"UPDATE Log SET Dt = '2024-02-01 10:20:30.000' WHERE Flag = 1"}},
        {"US engine date literal", "SELECT * FROM Log WHERE Dt = '12/31/2023'",
         {"SELECT * FROM Log WHERE Dt = '2023-12-31'"}},
        {"text that only looks like a date stays", "SELECT * FROM Log WHERE Msg = '99.99.2023'",
         {"SELECT * FROM Log WHERE Msg = '99.99.2023'"}},
        {"quotes inside literals stay doubled", "SELECT * FROM Log WHERE Msg = 'O''Brien'",
         {"SELECT * FROM Log WHERE Msg = 'O''Brien'"}},
        {"multi-column ADD", "ALTER TABLE Wares.db ADD Extra INTEGER, ADD Memo2 CHAR(10)",
         {"ALTER TABLE \"Wares\" ADD COLUMN \"Extra\" INTEGER", "ALTER TABLE \"Wares\" ADD COLUMN \"Memo2\" CHAR(10) COLLATE RU"}},
        {"DROP of a column is a rebuild", "ALTER TABLE Wares DROP Extra, DROP Memo2",
         {"-- rebuild Wares drop Extra,Memo2"}},
        {"per-table index name", "CREATE INDEX ByName ON \"Wares.db\" (Name, Code)",
         {"CREATE INDEX \"Wares.ByName\" ON \"Wares\" (\"Name\", \"Code\")"}},
        {"drop of a per-table index", "DROP INDEX \"Wares.db\".ByName", {"DROP INDEX \"Wares.ByName\""}},
        {"drop table with extension", "DROP TABLE \"Wares.db\"", {"DROP TABLE \"Wares\""}},
        {"several ADD clauses of mixed types, one ALTER each",
         "alter table FuelDrivers add DocSeries varchar(100), add DocIssueDate date, add Flag boolean",
         {"ALTER TABLE \"FuelDrivers\" ADD COLUMN \"DocSeries\" VARCHAR(100) COLLATE RU",
          "ALTER TABLE \"FuelDrivers\" ADD COLUMN \"DocIssueDate\" DATE",
          "ALTER TABLE \"FuelDrivers\" ADD COLUMN \"Flag\" BOOLEAN"}},
        {"CAST to a sized string is cut to its size", "UPDATE Pumps SET T = cast (N as varchar(16))",
         {"UPDATE Pumps SET T = SUBSTR(CAST(N AS TEXT), 1, 16)"}},
        {"CAST to float", "UPDATE Pumps SET M = cast(C as float)", {"UPDATE Pumps SET M = CAST(C AS REAL)"}},
        {"CAST to money and boolean", "UPDATE T SET a = CAST(b AS MONEY), c = CAST(d AS BOOLEAN)",
         {"UPDATE T SET a = CAST(b AS REAL), c = CAST(d AS INTEGER)"}},
        {"CAST of a date keeps its text", "UPDATE T SET a = CAST(b AS TIMESTAMP)", {"UPDATE T SET a = CAST(b AS TEXT)"}},
        {"CAST of an expression with brackets", "UPDATE T SET a = CAST((b + 1) * 2 AS SMALLINT) WHERE c = TRUE",
         {"UPDATE T SET a = CAST((b + 1) * 2 AS INTEGER) WHERE c = 1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares number and order of statements as well as their text, so quoting and spacing
        // changes show here too.
        EXPECT_EQ(DeskSql::TranslateText(row.desk), row.sqlite);
    }
}

// Malformed text must stop in the translator with EDatabaseError rather than reach SQLite half
// translated. A lone semicolon counts as empty, DROP INDEX needs its table because index names are
// per table, and AUTOINC is accepted only as the key, since SQLite numbers only an INTEGER PRIMARY
// KEY.
TEST(DeskSql, RefusesMalformedText)
{
    const struct {
        const char* name;
        const char* sql;
    } rows[] = {
        {"unterminated literal", "SELECT * FROM T WHERE a = 'x"},
        {"unterminated quoted name", "SELECT * FROM \"T"},
        {"empty", "  ;"},
        {"create without fields", "CREATE TABLE T"},
        {"create not closed", "CREATE TABLE T (a CHAR(5)"},
        {"drop index without table", "DROP INDEX Foo"},
        {"alter with unknown action", "ALTER TABLE T RENAME x"},
        {"AUTOINC not the key", "CREATE TABLE T (a AUTOINC, b INTEGER, PRIMARY KEY (b))"},
        {"CAST without AS", "UPDATE T SET a = CAST(b)"},
        {"CAST not closed", "UPDATE T SET a = CAST(b AS INTEGER"},
        {"CAST to an unknown type", "UPDATE T SET a = CAST(b AS WIDGET)"},
        {"CAST with text after the type", "UPDATE T SET a = CAST(b AS INTEGER x)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(DeskSql::TranslateText(row.sql), db::EDatabaseError);
    }
}

TEST(DeskSql, DropsColumnsByRebuildKeepingKeyIndexesAndMetadata)
{
    std::string dir = os::testing::FreshTestFolder("desk_sql_drop");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    DeskSql::Execute(c, "CREATE TABLE W (Code INTEGER, Name CHAR(20), Extra INTEGER, PRIMARY KEY (Code))");
    DeskSql::Execute(c, "CREATE INDEX ByName ON W (Name)");
    // An index on the column about to go: it has to disappear with it, while ByName must be made
    // again on the new table.
    DeskSql::Execute(c, "CREATE INDEX ByExtra ON W (Extra)");
    c.Exec("INSERT INTO W VALUES (?, ?, ?)", {1, "Бензин", 7});
    DeskSql::Execute(c, "ALTER TABLE W DROP Extra");
    auto cols = c.Query("SELECT * FROM W");
    EXPECT_EQ(cols.Columns, (std::vector<std::string>{"Code", "Name"}));
    ASSERT_EQ(cols.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(cols.Rows[0][1]), "Бензин");
    // The desk_indexes table keeps the index under its desktop name, and sqlite_master below under
    // the prefixed one. The two must agree after the rebuild, or a later DROP INDEX would look for
    // something that is not there.
    auto idx = c.Query("SELECT index_name FROM desk_indexes WHERE table_name = 'W' ORDER BY 1");
    ASSERT_EQ(idx.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(idx.Rows[0][0]), "ByName");
    // Indexes that SQLite makes itself for constraints have no SQL text, so the last condition
    // leaves only those created by a statement.
    auto sqliteIdx = c.Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'W' AND sql IS NOT NULL");
    ASSERT_EQ(sqliteIdx.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(sqliteIdx.Rows[0][0]), "W.ByName");
    auto types = c.Query("SELECT type FROM pragma_table_info('W') ORDER BY cid");
    ASSERT_EQ(types.Rows.size(), 2u);
    EXPECT_EQ(rtl::VarToStr(types.Rows[1][0]), "CHAR(20)") << "the declared size survives the rebuild";
    auto sqlText = c.Query("SELECT sql FROM sqlite_master WHERE name = 'W'");
    // The rebuilt table must keep its kind, not just its columns: a plain copy would turn it into
    // a rowid table.
    EXPECT_NE(rtl::VarToStr(sqlText.Rows[0][0]).find("WITHOUT ROWID"), std::string::npos);
    // A key column cannot be dropped, as the remaining table would have no key to be rebuilt with.
    EXPECT_THROW(DeskSql::Execute(c, "ALTER TABLE W DROP Code"), db::EDatabaseError);
}

TEST(DeskSql, RebuildKeepsTheAutoincSequence)
{
    std::string dir = os::testing::FreshTestFolder("desk_sql_autoinc");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    DeskSql::Execute(c, "CREATE TABLE C (Id AUTOINC, A INTEGER, B INTEGER, PRIMARY KEY (Id))");
    for (int i = 0; i < 3; ++i)
        c.Exec("INSERT INTO C (A) VALUES (?)", {i});
    // Ids 1 to 3 were given out and the highest is now free. If the rebuild copied only the rows,
    // numbering would go on from the largest one left, 2, and give out 3 again.
    c.Exec("DELETE FROM C WHERE Id = 3");
    DeskSql::Execute(c, "ALTER TABLE C DROP B");
    auto id = c.Exec("INSERT INTO C (A) VALUES (9)").LastInsertId;
    EXPECT_EQ(id, 4) << "the number of the deleted row is not given out again";
}

// The stored results of CAST in an UPDATE: the desktop engine's values,
// not SQLite's affinity rules.
TEST(DeskSql, CastInUpdateStoresTheDesktopValue)
{
    std::string dir = os::testing::FreshTestFolder("desk_sql_cast");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    DeskSql::Execute(c, "CREATE TABLE T (N INTEGER, F FLOAT, D TIMESTAMP, S CHAR(20), R CHAR(20), X FLOAT, Y TIMESTAMP)");
    // N has more digits than the short cast keeps, F has a fraction to lose, and D starts with
    // digits: SQLite's own CAST to TIMESTAMP is numeric and would keep just 2024.
    c.Exec("INSERT INTO T (N, F, D, S) VALUES (?, ?, ?, ?)", {1234567, 2.5, "2024-03-05 10:20:30.000", "12.75"});
    const struct {
        const char* name;
        const char* update;
        const char* column;
        std::string expected;
    } rows[] = {
        {"integer to a short string is cut", "UPDATE T SET R = CAST(N AS VARCHAR(4))", "R", "text 1234"},
        {"integer to a wide string whole", "UPDATE T SET R = CAST(N AS CHAR(16))", "R", "text 1234567"},
        {"text to float", "UPDATE T SET X = CAST(S AS FLOAT)", "X", "real 12.75"},
        {"date stays its text, not its year", "UPDATE T SET Y = CAST(D AS TIMESTAMP)", "Y",
         "text 2024-03-05 10:20:30.000"},
        {"float to integer", "UPDATE T SET N = CAST(F AS INTEGER)", "N", "integer 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeskSql::Execute(c, row.update);
        // Puts the storage class before the value, since a text 2 and an integer 2 would otherwise
        // look the same once converted to a string.
        auto r = c.Query(std::string("SELECT typeof(") + row.column + ") || ' ' || " + row.column + " FROM T");
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_EQ(rtl::VarToStr(r.Rows[0][0]), row.expected);
    }
}

// A statement that would make what exists or drop what is missing is
// refused with an error naming it, before anything is written, and a
// surrounding transaction goes on and commits.
TEST(DeskSql, NamesAnExistingOrMissingObjectAndLeavesTheTransactionUsable)
{
    std::string dir = os::testing::FreshTestFolder("desk_sql_names");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    DeskSql::Execute(c, "CREATE TABLE W (Code INTEGER, Name CHAR(20), PRIMARY KEY (Code))");
    DeskSql::Execute(c, "CREATE INDEX ByName ON W (Name)");
    const struct {
        const char* name;
        const char* sql;
        int code;
        const char* named;
    } rows[] = {
        {"existing table", "CREATE TABLE w (a INTEGER)", db::kDeskNameExists, "Таблица w уже существует"},
        {"existing column", "ALTER TABLE W ADD name CHAR(5)", db::kDeskNameExists, "Поле name уже есть в таблице W"},
        {"second of several columns exists", "ALTER TABLE W ADD New1 INTEGER, ADD Name CHAR(5)", db::kDeskNameExists,
         "Поле Name"},
        {"one column added twice", "ALTER TABLE W ADD New2 INTEGER, ADD new2 INTEGER", db::kDeskNameExists, "New2"},
        {"existing index", "CREATE INDEX ByName ON W (Code)", db::kDeskNameExists, "Индекс ByName таблицы W"},
        {"add to a missing table", "ALTER TABLE Nope ADD a INTEGER", db::kDeskNameMissing, "Таблица Nope не найдена"},
        {"drop of a missing table", "DROP TABLE Nope", db::kDeskNameMissing, "Таблица Nope не найдена"},
        {"drop of a missing column", "ALTER TABLE W DROP Gone", db::kDeskNameMissing, "Поле Gone не найдено"},
        {"drop of a missing index", "DROP INDEX W.Gone", db::kDeskNameMissing, "Индекс Gone таблицы W не найден"},
        {"index on a missing table", "CREATE INDEX I ON Nope (a)", db::kDeskNameMissing, "Таблица Nope"},
    };
    // All refusals happen inside one transaction, so a single one that spoiled it would make the
    // later ALTER or the Commit fail.
    c.BeginTransaction();
    c.Exec("INSERT INTO W VALUES (1, 'a')");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            DeskSql::Execute(c, row.sql);
            // Does not leave the test, so the remaining rows still run. An exception other than
            // EDBEngineError is not caught here and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), row.code);
            EXPECT_NE(std::string(e.what()).find(row.named), std::string::npos) << e.what();
        }
    }
    DeskSql::Execute(c, "ALTER TABLE W ADD Extra INTEGER");
    EXPECT_NO_THROW(c.Commit());
    auto r = c.Query("SELECT * FROM W");
    // New1 is the telling case: it was valid by itself and stood before the clashing Name, so it
    // would appear here if clauses were carried out one by one before all of them were checked.
    EXPECT_EQ(r.Columns, (std::vector<std::string>{"Code", "Name", "Extra"})) << "nothing of the refused ADDs stayed";
    // The row inserted before the refusals was committed with the new column.
    EXPECT_EQ(r.Rows.size(), 1u);
}

}  // namespace
