#include "platform/db/desk_sql.h"

#include <gtest/gtest.h>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace {

using db::DeskSql;

struct TranslationRow {
    const char* name;
    const char* desk;
    std::vector<std::string> sqlite;
};

TEST(DeskSql, TranslatesTheDesktopDialect)
{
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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DeskSql::TranslateText(row.desk), row.sqlite);
    }
}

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
    DeskSql::Execute(c, "CREATE INDEX ByExtra ON W (Extra)");
    c.Exec("INSERT INTO W VALUES (?, ?, ?)", {1, "Бензин", 7});
    DeskSql::Execute(c, "ALTER TABLE W DROP Extra");
    auto cols = c.Query("SELECT * FROM W");
    EXPECT_EQ(cols.Columns, (std::vector<std::string>{"Code", "Name"}));
    ASSERT_EQ(cols.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(cols.Rows[0][1]), "Бензин");
    auto idx = c.Query("SELECT index_name FROM desk_indexes WHERE table_name = 'W' ORDER BY 1");
    ASSERT_EQ(idx.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(idx.Rows[0][0]), "ByName");
    auto sqliteIdx = c.Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'W' AND sql IS NOT NULL");
    ASSERT_EQ(sqliteIdx.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(sqliteIdx.Rows[0][0]), "W.ByName");
    auto sqlText = c.Query("SELECT sql FROM sqlite_master WHERE name = 'W'");
    EXPECT_NE(rtl::VarToStr(sqlText.Rows[0][0]).find("WITHOUT ROWID"), std::string::npos);
    EXPECT_THROW(DeskSql::Execute(c, "ALTER TABLE W DROP Code"), db::EDatabaseError);
}

TEST(DeskSql, RebuildKeepsTheAutoincSequence)
{
    std::string dir = os::testing::FreshTestFolder("desk_sql_autoinc");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    DeskSql::Execute(c, "CREATE TABLE C (Id AUTOINC, A INTEGER, B INTEGER, PRIMARY KEY (Id))");
    for (int i = 0; i < 3; ++i)
        c.Exec("INSERT INTO C (A) VALUES (?)", {i});
    c.Exec("DELETE FROM C WHERE Id = 3");
    DeskSql::Execute(c, "ALTER TABLE C DROP B");
    auto id = c.Exec("INSERT INTO C (A) VALUES (9)").LastInsertId;
    EXPECT_EQ(id, 4) << "the number of the deleted row is not given out again";
}

}  // namespace
