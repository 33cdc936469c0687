/*
 * Checks that FormatSQL fills a format so that text placed between quotes remains a single
 * literal, first as plain string results and then against a real table. The fixture creates
 * Clients with one row, and the store test passes the same awkward names through the insert,
 * lookup, update and delete helpers. Its row counts depend on the statements before them, so the
 * steps there cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include "data/db/db_adapter.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/db/db_error.h"

namespace data {
namespace {

using rtl::Variant;

TEST(FormatSQL, ValuesInQuotesBecomeOneLiteral)
{
    struct Row {
        const char* name;
        const char* format;
        std::vector<rtl::FormatArg> args;
        const char* expected;
    };
    const std::string hostile = "x' OR '1'='1";
    // What happens to a text argument depends on where its directive stands. Between quotes of the
    // format its own quotes are doubled; outside them it is inserted as it is, so only fragments
    // made by the code belong there. In the row with index and star, %2:d takes 7 and %0:s takes
    // "a", then the star goes on from index 1: width 4, value 7, which gives three spaces and a 7.
    const std::vector<Row> rows = {
        {"plain text", "Name = '%s'", {"Бензин"}, "Name = 'Бензин'"},
        {"quote in the value", "Name = '%s'", {hostile}, "Name = 'x'' OR ''1''=''1'"},
        {"statement end in the value", "Name = '%s'", {"a'); DELETE FROM T; --"}, "Name = 'a''); DELETE FROM T; --'"},
        {"value with a pattern", "Name LIKE '%s%%'", {"O'B"}, "Name LIKE 'O''B%'"},
        {"doubled quote of the format", "Note = 'it''s %d'", {5}, "Note = 'it''s 5'"},
        {"empty quotes", "Name = ''", {}, "Name = ''"},
        {"numbers outside quotes", "ID = %d AND Qty > %.3f", {42, 1.5}, "ID = 42 AND Qty > 1.500"},
        {"float with a point whatever the locale", "Price = %g", {2.25}, "Price = 2.25"},
        {"bare text is code's own fragment", "%s = %d", {"ID", 7}, "ID = 7"},
        {"literal made by the code", "Sold >= %s", {"'2024-01-01'"}, "Sold >= '2024-01-01'"},
        {"index and star width", "%2:d %0:s %*d", {"a", 4, 7}, "7 a    7"},
        {"percent outside quotes", "Rate = 5%%", {}, "Rate = 5%"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FormatSQL(r.format, std::span<const rtl::FormatArg>(r.args)), r.expected);
    }
}

TEST(FormatSQL, MalformedFormatsFail)
{
    struct Row {
        const char* name;
        const char* format;
        std::vector<rtl::FormatArg> args;
    };
    // The %d directive refuses text, so a string cannot get into the SQL unquoted by way of a
    // numeric place. An argument that is missing or out of range is an error too, not an empty
    // string.
    const std::vector<Row> rows = {
        {"quote not closed", "Name = '%s", {"a"}},
        {"missing argument", "ID = %d AND Qty = %d", {1}},
        {"text for a number", "ID = %d", {"1; DROP TABLE T"}},
        {"directive cut short", "ID = %", {1}},
        {"index past the arguments", "%5:d", {1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(FormatSQL(r.format, std::span<const rtl::FormatArg>(r.args)), rtl::Exception);
    }
}

class FmtOnStoreTest : public testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the statements below need its store.
        DeskStoreTest::SetUp();
        // ID is the primary key, so each row a test adds needs a number of its own; 1 is taken by
        // the row inserted here.
        Exec("CREATE TABLE Clients (ID INTEGER, Name CHAR(60), PRIMARY KEY (ID))");
        dbx::InsertIntoTable("Clients (ID, Name)", "%d, '%s'", {1, "Первый"});
    }
};

TEST_F(FmtOnStoreTest, HostileStringsStaySingleLiterals)
{
    const std::vector<std::string> hostile = {
        "x'); DELETE FROM Clients; --",
        "' OR '1'='1",
        "'; DROP TABLE Clients; --",
        "\"Клиент\" ''",
    };
    // The four names get the IDs 10 to 13, and the counts further down build on these numbers.
    int id = 10;
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        dbx::InsertIntoTable("Clients (ID, Name)", "%d, '%s'", {id, name});
        EXPECT_TRUE(dbx::Exists("Clients", "Name = '%s'", {name}));
        EXPECT_TRUE(dbx::ExistsSQLFmt("select * from Clients where Name = '%s' and ID = %d", {name, id}));
        rtl::Variant v;
        dbx::SelectValueFmt("select Name from Clients where ID = %d", v, {id});
        // Reading the name back must give the original text, which shows that the doubled quotes
        // exist only in the SQL and are not stored.
        EXPECT_EQ(rtl::VarToStr(v), name);
        dbx::Lookup("Clients", "ID", "Name = '%s'", v, {name});
        EXPECT_EQ(rtl::VarToInt(v), id);
        auto rs = dbx::OpenRecordSetFmt("select * from Clients where Name = '%s'", {name});
        EXPECT_EQ(rs->GetRowCount(), 1);
        ++id;
    }
    // Nothing else was touched: the first row and the table are there.
    EXPECT_EQ(Count("Clients"), 1 + static_cast<int>(hostile.size()));
    // If the quote ended the literal, this condition would be true for every row. As one literal
    // it is a name that no client has.
    EXPECT_FALSE(dbx::Exists("Clients", "Name = '%s'", {"' OR '1'='1' OR Name <> '"}));

    dbx::ExecSQLFmt("update Clients set Name = '%s' where ID = %d", {"O'Brien", 1});
    // Removes just the row with ID 11, whose name is exactly this text. Five rows become four.
    dbx::DeleteFromTableFmt("Clients", "Name = '%s'", {"' OR '1'='1"});
    EXPECT_EQ(Count("Clients"), static_cast<int>(hostile.size()));
    EXPECT_TRUE(dbx::Exists("Clients", "Name = '%s'", {"O'Brien"}));
    // Only row 1 has this name, so the sum of the IDs is 1.
    EXPECT_DOUBLE_EQ(dbx::SelectSumFmt("Clients", "ID", "Name = '%s'", {"O'Brien"}), 1.0);
    rtl::Variant row;
    dbx::SelectRowOrNullFmt("select ID, Name from Clients where Name = '%s'", row, {"нет такого'"});
    EXPECT_TRUE(row.IsNull());

    TTableRef ref("Clients");
    auto rs = ref.SelectFmt("Name = '%s'", {"O'Brien"});
    EXPECT_EQ(rs->GetRowCount(), 1);
    rs = ref.SelectFieldsFmt("ID;Name", "ID > %d", {10});
    // IDs above 10 are 12 and 13, as 11 was deleted above: 4 - 2 = 2.
    EXPECT_EQ(rs->GetRowCount(), static_cast<int>(hostile.size()) - 2);
    // The array holds field names and values in turn, here one pair.
    const core::TVarRec qty[] = {core::TVarRec::OfAnsiString("Name"), core::TVarRec::OfAnsiString("Новое")};
    EXPECT_EQ(ref.UpdateFieldsFmt(qty, "Name = '%s'", {"O'Brien"}), 1);
    ref.DeleteWhereFmt("Name = '%s'", {"Новое"});
    // Row 1, renamed just before, is gone now, which leaves 10, 12 and 13.
    EXPECT_EQ(Count("Clients"), static_cast<int>(hostile.size()) - 1);
}

}  // namespace
}  // namespace data
