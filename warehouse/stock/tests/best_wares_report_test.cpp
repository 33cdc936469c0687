// The best wares per payment kind (cut to N, by quantity or profit, group
// filters, bundle components left out) and the sales by groups rolled up
// to a depth, with the group level's walk ending at a stored cycle; both
// reports through the module on the page model.
#include "warehouse/stock/best_wares_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/format.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

// Adds three sales to the base fixture so that ranking by quantity and ranking by profit give
// different winners. Of the cash sales, water (ware 11) leads by quantity with 5 sold, while
// cigarettes (ware 12) sell 1 but earn the most.
class BestWares : public SalesDbTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the rows below join its sales. The expected figures in
        // the tests are sums over both sets.
        SalesDbTest::SetUp();
        for (const char* sql : {
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (1, 0, 11, 0, 5, 100, 110, 9, 50)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (1, 0, 12, 0, 1, 500, 500, 80, 100)",
                 // A bundle's component: never among the best wares.
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (2, 0, 11, 65538, 50, 1000, 1000, 0, 0)",
             })
            Sql().ExecSQL(sql);
    }
    // A group of -1 takes in every ware, mode 0 ranks by quantity and 1 by profit, and n = 0 lifts
    // the limit. The start is a fixed 29 February 2024, not SalesPeriodStart().
    TBestWaresParams Params(std::int32_t group, bool sub, int mode, std::int32_t n, bool noDiscount = false)
    {
        TBestWaresParams p;
        p.groupCode = group;
        p.includeSubGroups = sub;
        p.mode = mode;
        p.wareCount = n;
        p.withoutDiscount = noDiscount;
        p.start = rtl::EncodeDate(2024, 2, 29);
        p.end = SalesPeriodEnd();
        return p;
    }
    // Stands in for the payment name lookup. A name such as "<0>" in a result shows that the
    // report got it through this callback.
    static std::string Name(std::int32_t code) { return "<" + std::to_string(code) + ">"; }
};

TEST_F(BestWares, PerPaymentKindCutToN)
{
    struct TCase {
        const char* name;
        TBestWaresParams params;
        // Ware codes per payment, in the report's order.
        std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> rows;
    };
    // The limit applies within each payment kind: with N = 2, cash keeps two wares and the other
    // kinds still keep their own. A group filter drops wares but not payment kinds, so kind 7
    // stays with an empty list once cigarettes fall outside group 1.
    const TCase cases[] = {
        // Cash: water 5, juice 2, cigarettes 1 sold.
        {"by quantity, two per kind", Params(-1, true, 0, 2), {{-3, {10}}, {-2, {11}}, {0, {11, 10}}, {7, {12}}}},
        // Profit: cigarettes 320, juice 47, water 41.
        {"by profit, two per kind", Params(-1, true, 1, 2), {{-3, {10}}, {-2, {11}}, {0, {12, 10}}, {7, {12}}}},
        {"no limit", Params(-1, true, 0, 0), {{-3, {10}}, {-2, {11}}, {0, {11, 10, 12}}, {7, {12}}}},
        {"a group with its subgroups", Params(1, true, 0, 0), {{-3, {10}}, {-2, {11}}, {0, {11, 10}}, {7, {}}}},
        {"a group alone", Params(1, false, 0, 0), {{-3, {}}, {-2, {11}}, {0, {11}}, {7, {}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TBestWares b = GatherBestWares(Sql(), c.params, Name);
        std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> got;
        // Rebuilds the two flat tables as one list per payment, keeping the order of both, so the
        // comparison checks ranking as well as content. A payment without wares gives an empty
        // list.
        for (const TBestWarePayment& p : b.mtPayment) {
            got.push_back({p.paymentId, {}});
            for (const TBestWareRow& w : b.mtBestWares)
                if (w.paymentId == p.paymentId) got.back().second.push_back(w.wareCode);
        }
        EXPECT_EQ(got, c.rows);
    }
    const TBestWares plain = GatherBestWares(Sql(), Params(-1, true, 0, 1), Name);
    const TBestWares original = GatherBestWares(Sql(), Params(-1, true, 0, 1, true), Name);
    // Takes the first cash row whatever its ware code. It is water only because both reports rank
    // by quantity, and the fixture's cash sales ensure that there is a row to dereference.
    const auto water = [](const TBestWares& b) {
        return *std::find_if(b.mtBestWares.begin(), b.mtBestWares.end(),
                             [](const TBestWareRow& w) { return w.paymentId == 0; });
    };
    EXPECT_DOUBLE_EQ(water(plain).cost, 100);
    EXPECT_DOUBLE_EQ(water(original).cost, 110) << "the sums before discount";
    // Profit is cost less VAT less own cost: 100 - 9 - 50 = 41.
    EXPECT_DOUBLE_EQ(water(plain).profit, 41);
    EXPECT_EQ(water(plain).paymentStr, "<0>");
}

TEST_F(BestWares, TheGroupLevelAndTheSalesByGroups)
{
    // Groups 21 and 22 are each other's parent, and 20 hangs below 21, so a walk up from 20 never
    // meets the root.
    for (const char* sql : {
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (20, 21, 'Лист')",
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (21, 22, 'Круг А')",
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (22, 21, 'Круг Б')",
         })
        Sql().ExecSQL(sql);
    struct TLevel {
        std::int32_t group, level;
    };
    // Group 2 is at level 2 because it lies under group 1. From group 20 the walk passes 20, 21
    // and 22, then would return to 21, so it ends with a level of 3.
    for (const TLevel& c : {TLevel{0, 0}, TLevel{1, 1}, TLevel{2, 2}, TLevel{99, 1}, TLevel{20, 3}})
        EXPECT_EQ(GetGroupLevel(Sql(), c.group), c.level) << "group " << c.group << (c.group == 20 ? " (cycle)" : "");

    struct TCase {
        const char* name;
        std::int32_t depth;
        std::vector<std::pair<std::int32_t, double>> sums;  // group, sales
    };
    // Juice 290 (Соки), water 250 + 100 + 1000 (Напитки), cigarettes 300 +
    // 500 (Табак), all in the intervals ending in the period.
    const TCase cases[] = {
        {"top groups", 1, {{1, 290 + 1350}, {3, 800}}},
        {"two levels", 2, {{1, 1350}, {2, 290}, {3, 800}}},
        {"deeper than the tree", 9, {{1, 1350}, {2, 290}, {3, 800}}},
        {"a depth of 0", 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::int32_t, double>> got;
        for (const TGroupSalesSum& s : GatherWareSellsByGroups(Sql(), SalesPeriodStart(), SalesPeriodEnd(), c.depth))
            got.emplace_back(s.groupCode, s.cost);
        // Sorting by group code leaves the report's own row order out of this check. The sums are
        // whole numbers, so comparing doubles exactly is fine.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.sums);
    }
}

TEST_F(BestWares, TheSubtitleOfEveryWareAndOfAGroup)
{
    // Sets just the two group fields, as the subtitle is expected to depend on them alone.
    auto with = [](std::int32_t group, bool subgroups) {
        TBestWaresParams p;
        p.groupCode = group;
        p.includeSubGroups = subgroups;
        return p;
    };
    EXPECT_EQ(BestWaresGroupStr(Sql(), with(-1, false)), "по всем товарам");
    EXPECT_EQ(BestWaresGroupStr(Sql(), with(-1, true)), "по всем товарам");
    EXPECT_EQ(BestWaresGroupStr(Sql(), with(0, true)), "по всем товарам") << "the root with its subgroups";
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test
    // that leaves the group's name open.
    EXPECT_EQ(BestWaresGroupStr(Sql(), with(0, false)).rfind("по группе товаров <", 0), 0u) << "the root alone";
}

TEST_F(BestWares, BothOnThePageModel)
{
    TSalesWindows windows;
    TSalesPorts ports;
    TReportModule module("", ports);
    TReportModuleServices s;
    s.db = &Sql();
    s.paymentName = Name;
    module.SetServices(std::move(s));
    // Looks in the latest report shown. Calling back() on an empty list is undefined, so a report
    // must have been shown before this is used.
    auto has = [&ports](const std::string& text) { return !ports.shown.back().FindText(text, false).empty(); };

    // No parameters have been put in the port yet, so the dialog counts as cancelled. It has still
    // been offered both modes, in the order that matches mode values 0 and 1.
    module.ShowBestWaresReport();
    EXPECT_TRUE(ports.shown.empty()) << "cancelled";
    EXPECT_EQ(ports.bestWaresModes, (std::vector<std::string>{kBestWaresByQuantity, kBestWaresByProfit}));
    ports.bestWares = Params(-1, true, 1, 2, true);
    module.ShowBestWaresReport();
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_TRUE(has(std::string("Лучшие товары ") + kBestWaresByProfit));
    EXPECT_TRUE(has("по всем товарам"));
    EXPECT_TRUE(has("* Скидки не учитывались"));
    EXPECT_TRUE(has("Сигареты"));

    // No sales fall in this period, so the count of shown reports has to stay at 1.
    TBestWaresParams none = Params(-1, true, 0, 2);
    none.start = rtl::EncodeDate(2025, 1, 1);
    none.end = rtl::EncodeDate(2025, 1, 2);
    ports.bestWares = none;
    module.ShowBestWaresReport();
    EXPECT_EQ(ports.shown.size(), 1u) << "an empty report declined";

    module.ShowWareSellsReport();
    ASSERT_EQ(ports.shown.size(), 2u);
    EXPECT_TRUE(has("Продажи товаров по группам"));
    EXPECT_TRUE(has("Все\\Табак"));
    // At depth 1 the juice sales are part of the drinks row, so no path reaches down to the
    // subgroup.
    EXPECT_FALSE(has("Все\\Напитки\\Соки")) << "depth 1 by default";
}

}  // namespace
}  // namespace warehouse::stock::testing
