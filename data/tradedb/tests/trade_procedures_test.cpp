// The stored procedures of the current trade database on a fixture: a group
// tree with wares, and one ware's documents, shift sales and two slices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/tradedb/tests/trade_db_fixture.h"

namespace data::tradedb {
namespace {

using testing::TradeDbTest;

// Brings the database to the current version and adds a small group tree: 0 is the root and its
// own parent, 1 and 3 lie under 0, and 2 lies under 1. The self-parented root matters to the
// procedures that walk the tree, which must list it once and stop there.
class TradeProcedures : public TradeDbTest {
protected:
    void SetUp() override
    {
        TradeDbTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the database is used.
        if (IsSkipped()) return;
        ASSERT_TRUE(Upgrade());
        Reopen();
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (2, 1, 'Соки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (3, 0, 'Чай')",
             })
            Exec(sql);
    }
    // Turns each row into one string with spaces between the values and NULL spelled out, so that
    // a whole result can be compared at once. Rows keep the order in which the query gives them.
    std::vector<std::string> Lines(const std::string& sql)
    {
        std::vector<std::string> lines;
        for (const auto& r : Rows(sql).Rows) {
            std::string line;
            for (const auto& v : r) line += (line.empty() ? "" : " ") + (v.IsNull() ? std::string("NULL") : rtl::VarToStr(v));
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(TradeProcedures, GroupTreeAndPaths)
{
    // GET_WARES_BRANCH lists the group itself with all its descendants, while GET_WARES_SUBGROUP
    // leaves the group out. The queries have no ORDER BY, so the order the procedures produce is
    // part of what is expected: 2, the child of 1, comes before 3.
    EXPECT_EQ(Lines("SELECT GROUPCODE FROM GET_WARES_BRANCH(0)"), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(Lines("SELECT GROUPCODE FROM GET_WARES_BRANCH(1)"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Lines("SELECT GROUPCODE FROM GET_WARES_BRANCH(2)"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Lines("SELECT GROUPCODE FROM GET_WARES_SUBGROUP(0)"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Lines("SELECT RPATH FROM GET_GROUP_PATH(0)"), (std::vector<std::string>{"Все"}));
    EXPECT_EQ(Lines("SELECT RPATH FROM GET_GROUP_PATH(2)"), (std::vector<std::string>{"Все\\Напитки\\Соки"}));
}

TEST_F(TradeProcedures, BranchRemaindersSumEachGroupWithItsDescendants)
{
    // Ware 5 has neither amount nor price. It must add nothing to group 3 and must not turn the
    // sums of that group or of the root into NULL.
    for (const char* sql : {
             "INSERT INTO Wares (Code, Name, GroupCode, Amount, MainQty, Price, AvgSelfPrice) VALUES (1, 'сок', 2, 3, 30, 10, 6)",
             "INSERT INTO Wares (Code, Name, GroupCode, Amount, MainQty, Price, AvgSelfPrice) VALUES (2, 'вода', 1, 2, 20, 5, 4)",
             "INSERT INTO Wares (Code, Name, GroupCode, Amount, MainQty, Price, AvgSelfPrice) VALUES (3, 'чай', 3, 1, 10, 100, 50)",
             "INSERT INTO Wares (Code, Name, GroupCode, Amount, MainQty, Price, AvgSelfPrice) VALUES (4, 'пакет', 0, 4, 40, 1, 1)",
             "INSERT INTO Wares (Code, Name, GroupCode, Amount, Price) VALUES (5, 'без цены', 3, NULL, NULL)",
         })
        Exec(sql);
    // The arguments are the group, whether to count MainQty instead of Amount, and whether to list
    // the group itself. Descendants come before their group and are included in its sums. Group 1
    // has 2 * 5 = 10 of its own and 3 * 10 = 30 from group 2, so 40 at retail; the root has 40 +
    // 100 + 4 = 144. HLEVEL counts down from the top of the listing, so group 2 is at level 2
    // under the root, 1 under group 1, and 0 when group 1 is left out.
    EXPECT_EQ(Lines("SELECT GROUPCODE, GROUPPATH, GROUPNAME, QTYSUM, RETSUM, SELFSUM, HLEVEL "
                    "FROM GET_WARES_BRANCH_REMS(0, 0, 1)"),
              (std::vector<std::string>{"2 Все\\Напитки\\Соки Соки 3 30 18 2", "1 Все\\Напитки Напитки 5 40 26 1",
                                        "3 Все\\Чай Чай 1 100 50 1", "0 Все Все 10 144 80 0"}));
    // The main store counts its own column.
    EXPECT_EQ(Lines("SELECT GROUPCODE, QTYSUM, RETSUM, SELFSUM, HLEVEL FROM GET_WARES_BRANCH_REMS(1, 1, 1)"),
              (std::vector<std::string>{"2 30 300 180 1", "1 50 400 260 0"}));
    // The children of a group without the group itself.
    EXPECT_EQ(Lines("SELECT GROUPCODE, QTYSUM, HLEVEL FROM GET_WARES_BRANCH_REMS(1, 0, 0)"),
              (std::vector<std::string>{"2 3 0"}));
}

TEST_F(TradeProcedures, BalanceSheetOfOneWareBetweenTwoSlices)
{
    // The two slices give the opening and closing figures, and the documents between them give
    // income and outgo. The return carries a cost of 99 of its own, but receipt R1, which it
    // names, has 6. The expected cost outgo of 54 comes out only with the 6, so a procedure that
    // took the price from the return would fail the second row.
    for (const char* sql : {
             "INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-01-01 00:00:00', 'январь', 1)",
             "INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, '2024-02-01 00:00:00', 'февраль', 1)",
             "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 10, 5, 6)",
             "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, 10, 10)",
             "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 10, 7, 6)",
             "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (2, 10, 11)",
             // Receipts: one before the first slice, one inside.
             "INSERT INTO WareComings (Code, DocID, DateTime, Flags) VALUES (1, 'R0', '2023-12-01 10:00:00', 0)",
             "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) VALUES (1, 1, 10, 3, 10, 6)",
             "INSERT INTO WareComings (Code, DocID, DateTime, Flags) VALUES (2, 'R1', '2024-01-05 10:00:00', 0)",
             "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) VALUES (2, 2, 10, 10, 10, 6)",
             // A write-off, a surplus posting, a stock count that finds one short
             // (its value counts as outgo, 10 at retail and 6 at cost) and a
             // revaluation.
             "INSERT INTO WareOps (Code, OpType, DateTime) VALUES (1, 4, '2024-01-06 10:00:00')",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, IncSelfPrice) VALUES (1, 1, 10, NULL, 1, 10, NULL, 6)",
             "INSERT INTO WareOps (Code, OpType, DateTime) VALUES (2, 3, '2024-01-09 10:00:00')",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, IncSelfPrice) VALUES (2, 2, 10, NULL, 1, 10, NULL, 6)",
             "INSERT INTO WareOps (Code, OpType, DateTime) VALUES (3, 1, '2024-01-10 10:00:00')",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, IncSelfPrice) VALUES (3, 3, 10, 5, 4, 10, NULL, 6)",
             "INSERT INTO WareOps (Code, OpType, DateTime) VALUES (4, 2, '2024-01-11 10:00:00')",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, IncSelfPrice) VALUES (4, 4, 10, 3, 3, 10, 11, 6)",
             // A transfer and a return to the supplier of receipt R1.
             "INSERT INTO WareMovings (Code, DateTime, Flags) VALUES (1, '2024-01-07 10:00:00', 0)",
             "INSERT INTO WaresInMovings (Code, WareMovingCode, WareCode, IncAmount, RetPrice, IncPrice) VALUES (1, 1, 10, 2, 10, 6)",
             "INSERT INTO WareMovings (Code, DateTime, Flags, SourceDocID) VALUES (2, '2024-01-08 10:00:00', 1, 'R1')",
             "INSERT INTO WaresInMovings (Code, WareMovingCode, WareCode, IncAmount, RetPrice, IncPrice) VALUES (2, 2, 10, 1, 10, 99)",
             // A closed shift and the open one.
             "INSERT INTO relay_sell_intervals (Code, Start_DT, End_DT) VALUES (1, '2024-01-12 08:00:00', '2024-01-12 20:00:00')",
             "INSERT INTO relay_sell_details (Interval_Code, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, Self_Sum, ORIG_COST_BY_DOCUMENT) VALUES (1, 10, 1, 2, 18, 20, 12, 19)",
             "INSERT INTO WareChecks (CheckID, CheckTime) VALUES (1, '2024-01-20 10:00:00')",
             "INSERT INTO WareSell (CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, OrigPrice, Price, DiscountedPrice, Cost, SelfPrice) VALUES (1, '2024-01-20 10:00:00', 0, 10, 1, 10, 9.5, 9.5, 9.5, 6)",
             // A cashless expenditure.
             "INSERT INTO WareCashlessExpenditure (Code, dateTime, SupplierCode) VALUES (1, '2024-01-21 10:00:00', 1)",
             "INSERT INTO WareCashlessExpenditureDetails (Code, WareCashlessExpenditureCode, WareCode, WareQuantity, WareSelfPrice, WareRetailPrice) VALUES (1, 1, 10, 1, 6, 10)",
         })
        Exec(sql);
    // Outgo at retail in the first row: write-off 10, transfer 20, return 10, shortage 10, closed
    // shift 18, open shift 9.5 and cashless 10, together 87.5. The quantity is 1 + 2 + 1 + 2 + 1 +
    // 1 = 8, without the shortage, which lowers the income quantity instead: 10 + 1 - 1 = 10.
    // Income is 100 for the receipt, 10 for the surplus and 3 * (11 - 10) = 3 for the revaluation,
    // together 113.
    const struct {
        const char* name;
        // In order: ware, retail (1) or cost (0), opening slice or -1 for none, closing slice, the
        // bundle's payment, and whether the open shift counts. With -1 the receipt from before the
        // first slice joins the income: 10 + 3 = 13 pieces and 113 + 30 = 143.
        const char* args;
        // The discount is 20 - 18 = 2 for the closed shift and 10 - 9.5 = 0.5 for the open one.
        // The last figure is the sales sum less the document price: 18 - 19 = -1 and 9.5 - 10 =
        // -0.5. When the shift's payment is the bundle's, the sale counts at 19, so outgo rises
        // from 78 to 79 and the difference becomes 0.
        std::vector<double> expected;  // the ten results in order
    } rows[] = {
        {"at retail prices", "10, 1, 1, 2, 5, 1", {5, 50, 10, 113, 8, 87.5, 7, 77, 2.5, -1.5}},
        {"at cost", "10, 0, 1, 2, 5, 1", {5, 30, 10, 66, 8, 54, 7, 42, 0, 0}},
        {"without the open shift", "10, 1, 1, 2, 5, 0", {5, 50, 10, 113, 7, 78, 7, 77, 2, -1}},
        {"from the beginning: every document and no opening", "10, 1, -1, 2, 5, 1",
         {0, 0, 13, 143, 8, 87.5, 7, 77, 2.5, -1.5}},
        {"the bundle payment takes the document's price", "10, 1, 1, 2, 1, 0", {5, 50, 10, 113, 7, 79, 7, 77, 2, 0}},
        {"another ware", "11, 1, 1, 2, 5, 1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = Rows(std::string("SELECT QTYONSTARTPERIOD, SUMONSTARTPERIOD, QTYINCOME, SUMINCOME, QTYDEBIT, "
                                             "SUMDEBIT, QTYONENDPERIOD, SUMONENDPERIOD, DISCOUNTSUM, DIFFERENCESUM "
                                             "FROM GET_BALANCE_SHEET_FOR_WARE(") +
                                 row.args + ")");
        // A ware without any documents still gives one row, filled with zeros. The check stops the
        // test here if the row is absent, because the loop below reads Rows[0].
        ASSERT_EQ(result.Rows.size(), 1u);
        // The sums are compared as doubles, hence the small tolerance; a failure names the column.
        for (std::size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_NEAR(rtl::VarToDouble(result.Rows[0][i]), row.expected[i], 1e-4) << result.Columns[i];
    }
}

}  // namespace
}  // namespace data::tradedb
