// Table names found in SQL text, the boolean rewrite for Firebird and the
// statement routing of the warehouse program.
#include "data/modules/sql_table_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/modules/warehouse_tables.h"

namespace data {
namespace {

using Names = std::vector<std::string>;

// In the first case the scan keeps Sales, then meets "a", which is neither a comma nor JOIN, and
// ends before Items. Wares.db ends in the same way: the dot is passed over, "db" is read and is
// not JOIN. In "into :v" the colon is skipped as no letter, so v is taken for a table.
TEST(ExtractTablesFromSQL, Cases)
{
    struct Row {
        const char* name;
        std::string sql;
        bool dollar;
        Names expected;
    } rows[] = {
        {"comma list stops at the alias", "select a.ID from Sales a, Items b where a.ID = b.ID", false, {"Sales"}},
        {"comma list without aliases", "select * from Sales, Items where 1 = 1", false, {"Sales", "Items"}},
        {"update", "update Sales set Qty = 1 where ID = 2", false, {"Sales"}},
        {"insert into a quoted name with a blank", "insert into \"My Table\" values (1)", false, {"My Table"}},
        {"delete", "DELETE FROM Wares WHERE ID = 1", false, {"Wares"}},
        {"from only inside a literal", "select 'from x' as t", false, {}},
        {"from inside a literal after an operator (regression: scan read the literal)",
         "select * where a = 'from y'", false, {}},
        {"doubled quote inside a literal", "select 'it''s from x' , b from T", false, {"T"}},
        {"join chain", "select * from A join B on A.x = B.x", false, {"A", "B"}},
        {"join after alias stops", "select * from A a join B b on a.x = b.x", false, {"A"}},
        {"desktop file name", "select * from Wares.db where 1 = 0", false, {"Wares"}},
        {"leading blanks", "   \r\n select x from T", false, {"T"}},
        {"no keyword", "select 1", false, {}},
        {"empty text", "", false, {}},
        {"unclosed literal", "select 'from T", false, {}},
        {"unclosed quoted name keeps nothing", "select * from \"T", false, {}},
        {"dollar splits a name by default", "select 1 from rdb$database", false, {"rdb"}},
        {"dollar kept in the warehouse form", "select 1 from rdb$database", true, {"rdb$database"}},
        {"cyrillic name", "select * from Товары t", false, {"Товары"}},
        {"underscore start", "select * from _tmp", false, {"_tmp"}},
        {"keyword case", "SELECT * FROM Sales", false, {"Sales"}},
        {"into names the next word, even a variable", "select x into :v from T", false, {"v"}},
        {"duplicates kept", "select * from T, T", false, {"T", "T"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing whole vectors also checks the order of the names and that repeated ones are
        // kept.
        EXPECT_EQ(ExtractTablesFromSQL(row.sql, row.dollar), row.expected);
    }
}

// The scan passes all 1500 letters before it cuts the name to 1023, so the tail is not read as a
// further word and one name is found. Each x is one byte, so size() equals the count in
// characters.
TEST(ExtractTablesFromSQL, LongIdentifierIsCut)
{
    const std::string name(1500, 'x');
    const Names found = ExtractTablesFromSQL("select * from " + name);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size(), kMaxScannedIdentifier);
}

// IS_TRUE and TRUE2 pass StartsWithWord, since "_" and "2" are not capitals, and are held back by
// the wider name-character check in the conversion. In the unclosed literal the search for the
// quote runs to the end of the text, so the rest is copied as it is.
TEST(ConvertBoolsToNums, Cases)
{
    struct Row {
        const char* name;
        const char* sql;
        const char* expected;
    } rows[] = {
        {"words outside literals", "where IsAlco = TRUE and Name = 'TRUE'", "where IsAlco = 1 and Name = 'TRUE'"},
        {"lower case and false", "set a = false, b = true", "set a = 0, b = 1"},
        {"longer name untouched", "select TRUEVALUE, FALSEHOOD from T", "select TRUEVALUE, FALSEHOOD from T"},
        {"quoted identifier untouched", "select \"TRUE\" from T where x = TRUE", "select \"TRUE\" from T where x = 1"},
        {"name with underscore untouched (regression)", "select IS_TRUE, TRUE_X from T",
         "select IS_TRUE, TRUE_X from T"},
        {"name with digit untouched (regression)", "select TRUE2 from T", "select TRUE2 from T"},
        {"doubled quote in literal", "x = 'it''s TRUE' or y = FALSE", "x = 'it''s TRUE' or y = 0"},
        {"word at the ends", "TRUE", "1"},
        {"unclosed literal copied", "x = 'TRUE", "x = 'TRUE"},
        {"cyrillic text kept", "Имя = 'Да' and f = TRUE", "Имя = 'Да' and f = 1"},
        {"parenthesised", "(FALSE)", "(0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The result may be shorter than the input, "(FALSE)" going from 7 characters to 3, so
        // positions in the original text do not carry over to it.
        EXPECT_EQ(ConvertBoolsToNums(row.sql), row.expected);
    }
}

// Position 0 has to be refused before 1 is subtracted, because the unsigned value would wrap
// round. For "TRU" the word would end at 1 - 1 + 4 = 4, past the 3 characters there are. TRUE1 is
// accepted here although ConvertBoolsToNums leaves such a name alone.
TEST(StartsWithWord, Cases)
{
    struct Row {
        const char* name;
        const char* text;
        size_t position;
        const char* word;
        bool expected;
    } rows[] = {
        {"alone", "TRUE", 1, "TRUE", true},
        {"after a blank", "X TRUE", 3, "TRUE", true},
        {"capital before", "XTRUE", 2, "TRUE", false},
        {"capital after", "TRUEX", 1, "TRUE", false},
        {"digit after is not a capital", "TRUE1", 1, "TRUE", true},
        {"position past the end", "TRU", 1, "TRUE", false},
        {"position 0", "TRUE", 0, "TRUE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StartsWithWord(row.text, row.position, row.word), row.expected);
    }
}

// The expected count ties this test to the table list, so adding or removing a table means
// changing 67 as well.
TEST(WarehouseTables, ListAndMembership)
{
    EXPECT_EQ(FirebirdTableNames().size(), 67u);
    // Names match whole and without regard to case: "Ware" is refused although "Wares" is listed,
    // and an empty name is no table.
    struct Row {
        const char* name;
        bool expected;
    } rows[] = {{"Wares", true},          {"WARES", true},        {"wares", true},
                {"ware_prop_values", true}, {"RDB$DATABASE", true}, {"Pumps", false},
                {"", false},              {"Ware", false},        {"PDFCodes", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsFBTable(row.name), row.expected);
    }
}

// The leading words decide how the rest is judged. An insert is recognised with or without INTO,
// while a delete needs FROM. CREATE TABLE depends on the listed name, but CREATE GENERATOR and SET
// count as Firebird without one. A select gives false even on a listed table, because
// IsFBSelectQuery answers for those.
TEST(WarehouseTables, IsFbExecQuery)
{
    struct Row {
        const char* name;
        const char* sql;
        bool expected;
    } rows[] = {
        {"insert into a Firebird table", "insert into Wares values (1, 'x')", true},
        {"insert into a desktop table", "insert into Pumps values (1)", false},
        {"insert without into", "insert Wares values (1)", true},
        {"delete without from", "delete Wares", false},
        {"delete from", "delete from wares where id = 1", true},
        {"update", "update WareGroups set x = 1", true},
        {"update desktop", "update Shifts set x = 1", false},
        {"set generator", "set generator GEN_DISHES_ID to 5", true},
        {"set term", "SET TERM ^ ;", true},
        {"create table in the list", "create table Dishes (ID integer)", true},
        {"create table not in the list", "create table X (ID integer)", false},
        {"create trigger", "create trigger T for Wares active before insert", true},
        {"create generator", "CREATE GENERATOR G", true},
        {"alter table", "alter table wares alter column name type varchar(128)", true},
        {"alter index", "alter index X inactive", false},
        {"select", "select * from Wares", false},
        {"one word", "COMMIT", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsFbExecQuery(row.sql), row.expected);
    }
}

// One listed table is enough: "Pumps, Wares w" yields both names and Wares decides. With the alias
// p after Pumps the scan returns Pumps alone.
TEST(WarehouseTables, IsFBSelectQuery)
{
    EXPECT_TRUE(IsFBSelectQuery("select * from Pumps, Wares w"));
    EXPECT_FALSE(IsFBSelectQuery("select * from Pumps p, Wares w")) << "the scan stops at the alias";
    // This needs the scan that allows "$" in names; the default form would return "rdb" instead of
    // rdb$database.
    EXPECT_TRUE(IsFBSelectQuery("select 1 from rdb$database"));
    EXPECT_FALSE(IsFBSelectQuery("select * from Pumps"));
    // The literal is skipped whole, so the FROM inside it is not taken for the keyword and Pumps
    // is the single name found.
    EXPECT_FALSE(IsFBSelectQuery("select 'from Wares' from Pumps"));
}

}  // namespace
}  // namespace data
