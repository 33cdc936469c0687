/*
 * Exercises the query dataset directly on a connection: how column types are found, how named
 * parameters are gathered and bound, how bad text fails, and how definitions are read without
 * rows. A query takes its text first, then parameter values, then Open, because setting the text
 * is what builds the parameter list. The last test turns to a desktop table, whose filters are
 * parsed by a factory shared by the whole process.
 */
#include "data/db/desk_query.h"

#include <gtest/gtest.h>

#include "data/db/ds_filter.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/db/desk_table.h"
#include "platform/db/field.h"

namespace data {
namespace {

using db::TFieldType;
using rtl::Variant;

class DeskQueryTest : public testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        Exec("CREATE TABLE Wares (Code INTEGER, Name CHAR(8), Price MONEY, Made DATE, Active BOOLEAN, "
             "PRIMARY KEY (Code))");
        // The date text is day first: 01.02.2024 is read back as 1 February 2024. The second row
        // leaves Made null for the null checks.
        Exec("INSERT INTO Wares VALUES (1, 'Бензин', 52.5, '01.02.2024', TRUE)");
        Exec("INSERT INTO Wares VALUES (2, 'Газ', 30, NULL, FALSE)");
    }
};

TEST_F(DeskQueryTest, FieldTypesFromDeclaredTypesAndValues)
{
    // A column without a declared type holding bytes that are no text.
    connection->Exec("CREATE TABLE Raw (b)");
    // The byte 0xff can't occur in UTF-8 text, so with no declared type to go by the column is
    // expected to be a blob.
    connection->Exec("INSERT INTO Raw VALUES (?)", {Variant(std::string("\xff\x00\x01", 3))});
    TDeskQuery q(*connection);
    q.SetSQL("select w.Code, w.Name, w.Price, w.Made, w.Active, Code * 2 as Twice, Price / 4 as Part, "
             "'текст' || Name as Label, 5000000000 as Big, NULL as Empty, "
             "(select b from Raw) as Bytes, w.Code from \"Wares.db\" w order by w.Code");
    q.Open();
    // Computed columns take their type from the value. Label's size counts characters, 5 from
    // 'текст' plus 6 from 'Бензин', where UTF-8 bytes would give 22. Big is over 2147483647 and so
    // becomes ftLargeint. Empty has no value to measure and gets a string of 255. The second Code
    // is renamed Code_1, so that names stay distinct.
    struct Row {
        const char* name;
        TFieldType type;
        int size;
    } rows[] = {
        {"Code", TFieldType::ftInteger, 0},   {"Name", TFieldType::ftString, 8},
        {"Price", TFieldType::ftCurrency, 0}, {"Made", TFieldType::ftDate, 0},
        {"Active", TFieldType::ftBoolean, 0}, {"Twice", TFieldType::ftInteger, 0},
        {"Part", TFieldType::ftFloat, 0},     {"Label", TFieldType::ftString, 11},
        {"Big", TFieldType::ftLargeint, 0},   {"Empty", TFieldType::ftString, 255},
        {"Bytes", TFieldType::ftBlob, 0},     {"Code_1", TFieldType::ftInteger, 0},
    };
    ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(q.Fields(static_cast<int>(i)).FieldName, rows[i].name);
        EXPECT_EQ(q.Fields(static_cast<int>(i)).DataType(), rows[i].type);
        EXPECT_EQ(q.Fields(static_cast<int>(i)).Size(), rows[i].size);
    }
    EXPECT_EQ(q.FieldByName("Made").AsDateTime().Value(), rtl::EncodeDate(2024, 2, 1).Value());
    EXPECT_TRUE(q.FieldByName("Active").AsBoolean());
    EXPECT_EQ(q.FieldByName("Big").AsLargeInt(), 5000000000LL);
    q.Next();
    EXPECT_TRUE(q.FieldByName("Made").IsNull());
    EXPECT_FALSE(q.FieldByName("Active").AsBoolean());
}

TEST_F(DeskQueryTest, IntegersPast32BitsAreNotCut)
{
    // 6000000000 doesn't fit in 32 bits, so the field becomes ftLargeint although the column is
    // declared INTEGER. Descending order makes this the first row.
    Exec("INSERT INTO Wares (Code, Name) VALUES (6000000000, 'Большой')");
    TDeskQuery q(*connection);
    q.SetSQL("select Code from Wares order by Code desc");
    q.Open();
    EXPECT_EQ(q.Fields(0).DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 6000000000LL);
}

TEST_F(DeskQueryTest, ParametersAreBoundByName)
{
    TDeskQuery q(*connection);
    q.SetSQL("select Name from Wares where Code = :Code or Made = :Made or Code = :Code");
    // Code stands twice in the text but counts once, so setting it fills both places. The values
    // then match one row by Code and the other by Made, giving 2.
    ASSERT_EQ(q.Params().Count(), 2);
    q.ParamByName("Code").SetValue(Variant(2));
    q.ParamByName("Made").DataType = TFieldType::ftDate;
    q.ParamByName("Made").SetValue(Variant(rtl::EncodeDate(2024, 2, 1)));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.Close();
    // Values of names that stay survive a new text.
    q.SetSQL("select Name from Wares where Code = :Code");
    EXPECT_EQ(q.ParamByName("Code").Value().IntValue(), 2);
    q.Open();
    EXPECT_EQ(q.FieldByName("Name").AsString(), "Газ");
}

TEST_F(DeskQueryTest, BadStatementsFailCleanly)
{
    struct Row {
        const char* name;
        const char* sql;
    } rows[] = {
        {"no text", "   "},
        {"two statements", "select 1; select 2"},
        {"unknown table", "select * from NoSuchTable"},
        {"literal not closed", "select 'abc from Wares"},
        {"parameter left unbound by a colon in text", "select Name from Wares where Name = :"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TDeskQuery q(*connection);
        q.SetSQL(r.sql);
        EXPECT_THROW(q.Open(), rtl::Exception);
        // A failed Open leaves the query closed. ExecSQL is then tried on the same object and has
        // to reject the text as well.
        EXPECT_FALSE(q.Active());
        EXPECT_THROW(q.ExecSQL(), rtl::Exception);
    }
}

TEST_F(DeskQueryTest, DefinitionsWithoutFetching)
{
    TDeskQuery q(*connection);
    q.SetSQL("select Name, Price from Wares where Code = :Code");
    // Code has no value at this point and needs none, since no row is fetched.
    q.FetchFieldDefs();
    EXPECT_FALSE(q.Active());
    ASSERT_EQ(q.FieldDefs().Count(), 2);
    EXPECT_EQ(q.FieldDefs()[0].Size, 8);
    EXPECT_EQ(q.FieldDefs()[1].DataType, TFieldType::ftCurrency);
}

TEST_F(DeskQueryTest, DesktopTablesFilterThroughTheExpressionLanguage)
{
    // Needed before the first SetFilterText, which throws when no factory is set, as the end of
    // this test shows.
    InstallDeskTableFilterExpressions();
    db::TDeskTable t(*connection);
    t.TableName = "Wares";
    t.Open();
    t.SetFilterText("Price > 40 and Active");
    t.SetFiltered(true);
    // Turning the filter on puts the table on the first match: row 1 has 52.5 > 40 and is active,
    // while row 2 fails on both counts.
    EXPECT_EQ(t.FieldByName("Code").AsInteger(), 1);
    t.Next();
    EXPECT_TRUE(t.Eof());
    t.SetFilterText("Made is null");  // a null field is null, not 0 or ''
    EXPECT_EQ(t.FieldByName("Code").AsInteger(), 2);
    EXPECT_THROW(t.SetFilterText("Price >"), rtl::Exception);
    EXPECT_EQ(t.Filter(), "Made is null");  // a bad text leaves the old filter
    t.SetFiltered(false);
    // Row 1 has a date and was hidden by "Made is null"; with the filter off, First reaches it
    // again.
    t.First();
    EXPECT_EQ(t.FieldByName("Code").AsInteger(), 1);
    // An empty factory removes the parser for the whole process, so later filter texts are refused
    // and the installed one doesn't carry over into other tests.
    db::SetDeskFilterFactory({});
    EXPECT_THROW(t.SetFilterText("Code = 1"), db::EDatabaseError);
}

}  // namespace
}  // namespace data
