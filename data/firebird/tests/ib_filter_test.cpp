// The LocalFilter of the Firebird data set: expressions of the expression
// language over a query on the embedded engine, raw and field mode, the
// record filter event after the expression, and filter changes on an open
// data set.
#include "data/firebird/ib_filter.h"

#include <gtest/gtest.h>

#include <set>

#include "core/expr/expr_errors.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/firebird/tests/ib_test_data_set.h"

namespace data {
namespace {

// Gives each test a new database with the five-row WARE table and a query on it, still closed. No
// filter is set here, because the tests differ in whether the filter text comes before or after
// Open.
class IbFilterTest : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_, "CREATE TABLE WARE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                   "PRICE NUMERIC(15,2), MADE TIMESTAMP)");
        // The null NAME (row 4) and null MADE (row 3) sit in different rows, and PRICE does not
        // rise with ID. So a filter on one column cannot give the right ids by accident of
        // another.
        const char* rows[] = {
            "INSERT INTO WARE VALUES (1, 'Хлеб', 25.50, '2024-01-10 08:00:00')",
            "INSERT INTO WARE VALUES (2, 'Молоко', 80.00, '2024-02-11 09:30:00')",
            "INSERT INTO WARE VALUES (3, 'Сыр', 640.25, NULL)",
            "INSERT INTO WARE VALUES (4, NULL, 5.00, '2024-03-01 00:00:00')",
            "INSERT INTO WARE VALUES (5, 'Ёрш', 120.00, '2024-03-02 12:00:00')",
        };
        for (const char* sql : rows)
            Exec(*db_, sql);
        tr_.SetDatabase(db_.get());
        tr_.Start();
        q_.Name = "qWare";
        q_.SetDatabase(db_.get());
        q_.SetTransaction(&tr_);
        q_.SetSelectSQL("SELECT ID, NAME, PRICE, MADE FROM WARE ORDER BY ID");
    }
    void TearDown() override
    {
        // The order matters: the query lets go of its cursor before its transaction ends, and the
        // transaction ends before the database closes.
        q_.Close();
        if (tr_.Active())
            tr_.Commit();
        db_->Close();
        FirebirdTest::TearDown();
    }
    // Walks from the first row to the end, so under a filter the result is exactly the accepted
    // rows in ID order. It leaves the cursor at the end of the set.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (q_.First(); !q_.Eof(); q_.Next())
            ids.push_back(q_.FieldByName("ID").AsInteger());
        return ids;
    }

    // Members are destroyed in reverse order, so the query goes first, then the transaction, then
    // the database both point to, and the hooks last.
    testing::IbcHooksInstalled hooks_;
    std::unique_ptr<TibcDatabase> db_;
    TibcTransaction tr_;
    TibcQuery q_;
};

TEST_F(IbFilterTest, ExpressionsOverCachedRows)
{
    struct Row {
        const char* name;
        const char* filter;
        std::vector<int> ids;
    };
    // The price of row 2 is exactly 80.00, so "PRICE >= 80" also checks that the two decimal
    // places are applied before the comparison. "NAME = ''" must not find row 4: a null is not an
    // empty string.
    const Row rows[] = {
        {"integer compare", "ID > 3", {4, 5}},
        {"scaled integer as a number", "PRICE >= 80", {2, 3, 5}},
        {"text in the connection's code page", "NAME = 'Сыр'", {3}},
        {"text with Ё", "NAME = 'Ёрш'", {5}},
        {"null text matches nothing", "NAME = ''", {}},
        {"two conditions", "(ID >= 2) and (PRICE < 600)", {2, 4, 5}},
        {"either", "(ID = 1) or (ID = 5)", {1, 5}},
        {"nothing", "ID < 0", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The text is set while the query is closed, so it is compiled by Open; that is why the
        // expression is looked at only afterwards.
        q_.SetLocalFilter(row.filter);
        q_.SetFiltered(true);
        q_.Open();
        ASSERT_NE(q_.FilterExpression(), nullptr);
        EXPECT_TRUE(q_.FilterExpression()->IsRaw());
        EXPECT_EQ(Ids(), row.ids);
        // Stays -1 even though Ids() has just walked to the end: under a filter no count is given.
        EXPECT_EQ(q_.RecordCount(), -1);
        q_.Close();
    }
}

TEST_F(IbFilterTest, RawModeReadsTheRowImage)
{
    q_.Open();
    // Compiled by hand and never set on the query, so the query stays unfiltered and the loop
    // below visits all five rows. The blanks around the text are dropped.
    auto expression = CompileLocalFilter(q_, q_.SelectStatement(), "  PRICE > 100  ");
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->Expression(), "PRICE > 100");
    ASSERT_TRUE(expression->IsRaw());
    EXPECT_EQ(expression->Statement(), &q_.SelectStatement());
    std::vector<int> accepted;
    for (q_.First(); !q_.Eof(); q_.Next()) {
        // The record is handed over directly. Prices 25.50, 80.00 and 5.00 are refused; 640.25
        // (row 3) and 120.00 (row 5) pass.
        if (expression->AcceptsRow(q_.CurrentRecord()))
            accepted.push_back(q_.FieldByName("ID").AsInteger());
    }
    EXPECT_EQ(accepted, (std::vector<int>{3, 5}));
    // The expression knows a row only during AcceptsRow; afterwards it must keep no pointer to it.
    EXPECT_EQ(expression->Row(), nullptr);
    // Blank text compiles to no expression at all, so callers have to expect null.
    EXPECT_EQ(CompileLocalFilter(q_, q_.SelectStatement(), "   "), nullptr);
}

TEST_F(IbFilterTest, CalculatedFieldsUseFieldMode)
{
    q_.CreateField("ID", db::TFieldType::ftInteger);
    q_.CreateField("NAME", db::TFieldType::ftString, 20);
    q_.CreateField("PRICE", db::TFieldType::ftFloat);
    q_.CreateField("MADE", db::TFieldType::ftDateTime);
    // DOUBLED is not in the SELECT, so a row as fetched has no value for it. A filter that names
    // it has to go through the field objects, with OnCalcFields run first.
    q_.CreateField("DOUBLED", db::TFieldType::ftFloat, 0, db::TFieldKind::fkCalculated);
    q_.OnCalcFields = [](db::TDataSet& ds) {
        ds.FieldByName("DOUBLED").SetAsFloat(ds.FieldByName("PRICE").AsFloat() * 2);
    };
    q_.SetLocalFilter("DOUBLED > 200");
    q_.SetFiltered(true);
    q_.Open();
    ASSERT_NE(q_.FilterExpression(), nullptr);
    EXPECT_FALSE(q_.FilterExpression()->IsRaw());
    // The doubled prices are 51, 160, 1280.5, 10 and 240, so only rows 3 and 5 exceed 200.
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    // A data field in field mode reads the buffer being tested.
    q_.SetLocalFilter("(DOUBLED > 100) and (ID < 5)");
    // Rows 2, 3 and 5 exceed 100, and ID < 5 then removes row 5. If ID were read from the current
    // record and not from the tested one, the answer would be different.
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
}

TEST_F(IbFilterTest, FilteredOffShowsEveryRowAndKeepsTheText)
{
    q_.SetLocalFilter("ID = 2");
    q_.SetFiltered(true);
    q_.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{2}));
    // Taken after a complete walk, when the refused rows have been fetched as well. Switching the
    // filter off can therefore show them from the cache.
    const std::int32_t fetched = q_.RowsFetched();
    q_.SetFiltered(false);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(q_.LocalFilter(), "ID = 2");
    EXPECT_EQ(q_.RowsFetched(), fetched);  // no requery
    q_.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{2}));
    // A new text on an open data set takes effect at once.
    q_.SetLocalFilter("ID <> 2");
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4, 5}));
    q_.SetLocalFilter("");
    // Empty text removes the expression while Filtered stays on, so a set Filtered flag does not
    // imply an expression.
    EXPECT_EQ(q_.FilterExpression(), nullptr);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(IbFilterTest, InvalidTextRaisesAndLeavesNoFilter)
{
    q_.SetFiltered(true);
    q_.Open();
    const char* rows[] = {"ID >", "(ID = 1", "ID = )", "ID = = 1"};
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        // On an open data set the setter compiles at once and raises. The bad text is not kept,
        // and the data set stays open and unfiltered.
        EXPECT_THROW(q_.SetLocalFilter(text), core::EParseError);
        EXPECT_EQ(q_.LocalFilter(), "");
        EXPECT_EQ(q_.FilterExpression(), nullptr);
        EXPECT_TRUE(q_.Active());
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    }
    // The same text set while closed fails the open.
    q_.Close();
    // While closed the setter only stores the text, so the error appears in Open, which also
    // clears the text.
    q_.SetLocalFilter("ID >");
    EXPECT_THROW(q_.Open(), core::EParseError);
    EXPECT_FALSE(q_.Active());
    EXPECT_EQ(q_.LocalFilter(), "");
}

TEST_F(IbFilterTest, RecordEventSeesOnlyRowsThatPassedTheExpression)
{
    std::vector<int> seen;
    q_.SetLocalFilter("PRICE < 500");
    q_.SetFiltered(true);
    // Runs only for rows the expression accepted, and has the last word: row 2 (80.00) passes the
    // expression but is refused here.
    q_.SetOnFilterRecord([&seen](db::TDataSet& ds, bool& accept) {
        const int id = ds.FieldByName("ID").AsInteger();
        seen.push_back(id);
        accept = id != 2;
    });
    q_.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 4, 5}));
    // Row 3 (640.25) fails the expression and must not reach the event;
    // every other row does, row 2 included although the event refuses it.
    const std::set<int> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct, (std::set<int>{1, 2, 4, 5}));
}

TEST_F(IbFilterTest, EvaluationErrorsPassOn)
{
    // A text compared with a number: the expression language refuses it
    // while reading, and the reading operation fails.
    q_.SetLocalFilter("NAME > 5");
    q_.SetFiltered(true);
    // Open and the walk share one block because either may be the first to test a row. The text
    // itself parses, hence EEvalError and not EParseError.
    EXPECT_THROW(
        {
            q_.Open();
            Ids();
        },
        core::EEvalError);
}

}  // namespace
}  // namespace data
