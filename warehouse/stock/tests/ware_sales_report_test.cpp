// "Реализация товаров и услуг" on one trade database: the rows of every
// split and folding against sums worked out by hand, the group tree with
// its ancestors, the open shift's receipts, and the report on the page
// model with its sections, dialogs, template per workstation and silence
// on cancel.
#include "warehouse/stock/ware_sales_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/rtl/format.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

// Codes other than 7 come back in angle brackets, so a test can tell from the name which code was
// asked for, and can tell it from the fixed names of the folded payments.
std::string NameOfPayment(std::int32_t code) { return code == 7 ? "Талон 7" : "<" + std::to_string(code) + ">"; }

class WareSales : public SalesDbTest {
protected:
    // Runs one request and hands back the sorted tables; whether anything was found goes into
    // gathered, since the return value is taken. With the defaults the request covers all groups,
    // all workstations, the fixture's period and an open shift.
    TWareSalesTables Gather(TWareSalesOptions o, std::int32_t group = -1, std::int32_t ws = -1, bool open = true,
                            rtl::TDateTime start = SalesPeriodStart(), rtl::TDateTime end = SalesPeriodEnd())
    {
        TWareSalesGatherer g(Sql(), {[open] { return open; }, NameOfPayment});
        TWareSalesRequest r;
        r.groupCode = group;
        r.workstation = ws;
        r.start = start;
        r.end = end;
        r.options = o;
        TWareSalesTables t;
        gathered = g.Gather(r, t);
        // The tests address rows by index, which works only on sorted tables.
        t.Sort();
        return t;
    }
    // Holds the answer of the latest Gather, so it has to be read before the next call.
    bool gathered = false;
};

struct TWareSum {
    int rows = 0;
    double qty = 0, cost = 0, self = 0, nds = 0;
};

// Adds up the rows of one ware under one payment, since folding can leave several rows for the
// pair. Without a match everything stays 0, which lets a test expect 0 for a ware that should be
// absent.
TWareSum SumOf(const TWareSalesTables& t, std::int32_t ware, std::int32_t payment)
{
    TWareSum s;
    for (const TWareSalesRow& w : t.mtWaresSales)
        if (w.wareCode == ware && w.paymentId == payment) {
            ++s.rows;
            s.qty += w.qty;
            s.cost += w.sumCost;
            s.self += w.sumSelf;
            s.nds += w.sumNds;
        }
    return s;
}

TEST_F(WareSales, WithNoOptionEveryWareHasOneRowUnderAllPayments)
{
    const TWareSalesTables t = Gather({});
    ASSERT_TRUE(gathered);
    // The loop below indexes three rows, so a wrong count must end the test first.
    ASSERT_EQ(t.mtWaresSales.size(), 3u);
    struct TExpected {
        std::int32_t ware;
        const char* name;
        double qty, cost, self, nds;
    };
    // Sorted by name. Juice: closed 2 + 1 for 200 + 90, open 1 for 100 at
    // 20 % (VAT 100 x 20 / 120). Water: closed 5 for 250, returned 1 for
    // 55 at 10 % (VAT -5).
    const TExpected expected[] = {
        {11, "Вода", 4, 195, 120, 17},
        {12, "Сигареты", 3, 300, 200, 50},
        {10, "Сок яблочный", 4, 390, 240, 48 + 100.0 * 20 / 120},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const TWareSalesRow& w = t.mtWaresSales[i];
        const TExpected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(w.wareCode, e.ware);
        EXPECT_EQ(w.wareName, e.name);
        EXPECT_DOUBLE_EQ(w.qty, e.qty);
        EXPECT_DOUBLE_EQ(w.sumCost, e.cost);
        EXPECT_DOUBLE_EQ(w.sumSelf, e.self);
        EXPECT_NEAR(w.sumNds, e.nds, 1e-9);
        // Profit is what remains of the sum after cost and VAT; for water 195 - 120 - 17 = 58.
        EXPECT_NEAR(w.Profit(), e.cost - e.self - e.nds, 1e-9);
        // Without a split the row carries fixed marks in place of a real group, rate and payment:
        // -1, 0 and kAllPaymentsId. The ware's own rate must not show up here, although its VAT is
        // in sumNds.
        EXPECT_EQ(w.groupCode, -1);
        EXPECT_EQ(w.nds, 0);
        EXPECT_EQ(w.paymentId, kAllPaymentsId);
    }
    // Even without a split by groups the wares' mark -1 has a group row of its own, placed under
    // the root 0 and without a path.
    ASSERT_EQ(t.mtGroupsSales.size(), 2u) << "groups -1 and 0";
    EXPECT_EQ(t.mtGroupsSales[0].code, -1);
    EXPECT_EQ(t.mtGroupsSales[0].parentCode, 0);
    EXPECT_EQ(t.mtGroupsSales[0].path, "");
    EXPECT_EQ(t.mtGroupsSales[1].code, 0);
    EXPECT_EQ(t.mtGroupsSales[1].path, "Все");
    ASSERT_EQ(t.mtNDS.size(), 1u);
    EXPECT_EQ(t.mtNDS[0].paymentId, kAllPaymentsId);
    ASSERT_EQ(t.mtPayment.size(), 1u);
}

TEST_F(WareSales, PaymentSplitsAndFoldings)
{
    TWareSalesOptions split;
    split.byPayment = true;
    // Each set of options extends the one before: folding is tried on top of the split by payment,
    // first for cash, then for both kinds.
    TWareSalesOptions cash = split;
    cash.foldCash = true;
    TWareSalesOptions both = cash;
    both.foldCashless = true;
    struct TCase {
        const char* name;
        TWareSalesOptions options;
        // Payments and their names, in order met.
        std::vector<std::pair<std::int32_t, std::string>> payments;
        // The code to look the juice up under, after folding. Unfolded, payment 0 holds 200 closed
        // and 100 open, while the 90 sits under -3; with cash folded all 390 are under 0.
        std::int32_t juicePayment;
        // Counts rows, not sales: folding changes the payment code but does not merge the closed
        // rows, so the juice has two rows under 0 and the sums have to run over both.
        int juiceRows;
        double juiceQty, juiceCost;
        std::int32_t waterPayment, cigarettePayment;
    };
    const TCase cases[] = {
        // Unfolded: juice for cash 2 closed + 1 open, for -3 one.
        {"split, nothing folded", split, {{-3, "<-3>"}, {0, "<0>"}, {-2, "<-2>"}, {7, "Талон 7"}}, 0, 1, 3, 300, -2, 7},
        // Cash folded: 0 and -3 are one payment, the juice keeps two rows
        // there (both closed rows), the open shift's sale joins one of them.
        {"cash folded", cash, {{0, "Наличные"}, {7, "Талон 7"}}, 0, 2, 4, 390, 0, 7},
        {"cash and cashless folded", both, {{0, "Наличные"}, {1, "Безналичные"}}, 0, 2, 4, 390, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TWareSalesTables t = Gather(c.options);
        std::vector<std::pair<std::int32_t, std::string>> payments;
        for (const TSalesPaymentRow& p : t.mtPayment) payments.emplace_back(p.paymentId, p.paymentStr);
        // Both sides are sorted before comparing, so the order of the payment rows is not checked,
        // just their codes and names.
        auto sorted = [](std::vector<std::pair<std::int32_t, std::string>> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(payments), sorted(c.payments));
        const TWareSum juice = SumOf(t, 10, c.juicePayment);
        EXPECT_EQ(juice.rows, c.juiceRows);
        EXPECT_DOUBLE_EQ(juice.qty, c.juiceQty);
        EXPECT_DOUBLE_EQ(juice.cost, c.juiceCost);
        const TWareSum water = SumOf(t, 11, c.waterPayment);
        EXPECT_EQ(water.rows, 1);
        // Closed 5 less 1 returned. The row count of 1 above shows that the return was added to an
        // existing row and did not open a second one.
        EXPECT_DOUBLE_EQ(water.qty, 4) << "the open shift's return joins the closed shifts' row";
        EXPECT_EQ(SumOf(t, 12, c.cigarettePayment).rows, 1);
        for (const TSalesNdsRow& n : t.mtNDS) EXPECT_EQ(n.nds, 0) << "not split by VAT";
    }
}

// A group row is identified by code and rate together, so the drinks group appears twice. At 20 %
// no ware lies in it directly: it is there as the parent of the juice's group, so that the tree
// has no missing step.
TEST_F(WareSales, GroupsWithTheirAncestorsPerRate)
{
    TWareSalesOptions o;
    o.byGroup = true;
    o.byNds = true;
    const TWareSalesTables t = Gather(o);
    struct TGroup {
        std::int32_t code;
        double nds;
        std::int32_t parent, level;
        const char* path;
    };
    // Juice (20 %) in Соки under Напитки; water (10 %) in Напитки;
    // cigarettes (20 %) in Табак; the root once per rate.
    const TGroup expected[] = {
        {0, 10, 0, 1, "Все"},
        {1, 10, 0, 1, "Все\\Напитки"},
        {0, 20, 0, 1, "Все"},
        {1, 20, 0, 1, "Все\\Напитки"},
        {2, 20, 1, 2, "Все\\Напитки\\Соки"},
        {3, 20, 0, 1, "Все\\Табак"},
    };
    // The expected rows are in table order, the lower rate first and the paths ascending within a
    // rate; the loop relies on equal sizes.
    ASSERT_EQ(t.mtGroupsSales.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TGroupSalesRow& g = t.mtGroupsSales[i];
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(g.code, expected[i].code);
        EXPECT_EQ(g.nds, expected[i].nds);
        EXPECT_EQ(g.parentCode, expected[i].parent);
        EXPECT_EQ(g.level, expected[i].level);
        EXPECT_EQ(g.path, expected[i].path);
        EXPECT_EQ(g.paymentId, kAllPaymentsId);
    }
    for (const TWareSalesRow& w : t.mtWaresSales) {
        // Wares name the group they lie in directly, not an ancestor: juice 2, water 1, cigarettes
        // 3.
        const std::int32_t group = w.wareCode == 10 ? 2 : w.wareCode == 11 ? 1 : 3;
        EXPECT_EQ(w.groupCode, group) << w.wareName;
        EXPECT_EQ(w.nds, w.wareCode == 11 ? 10 : 20) << w.wareName;
    }
    EXPECT_EQ(t.mtNDS.size(), 2u);
}

TEST_F(WareSales, WhatTheRequestLeavesOut)
{
    struct TCase {
        const char* name;
        std::int32_t group, ws;
        bool open;
        rtl::TDateTime start, end;
        // What Gather must return: false when the request finds no sales at all.
        bool any;
        // Quantities of juice, water, cigarettes (0: no row).
        double juice, water, cigarettes;
    };
    // The period cases turn on an interval's end: moving the period's end to 2 April takes in an
    // interval that closes after the default end and adds 100 to the juice, 3 + 100 = 103. Group 1
    // brings in the juice through its subgroup 2 and leaves the cigarettes out. Without the open
    // shift the juice loses its sale, 4 to 3, and the water its return, 4 to 5.
    const TCase cases[] = {
        {"workstation 1 only", -1, 1, true, SalesPeriodStart(), SalesPeriodEnd(), true, 0, 4, 3},
        {"no open shift: its receipts are ignored", -1, -1, false, SalesPeriodStart(), SalesPeriodEnd(), true, 3, 5, 3},
        {"a group with its subgroups", 1, -1, true, SalesPeriodStart(), SalesPeriodEnd(), true, 4, 4, 0},
        {"the interval ending after the period", -1, -1, false, SalesPeriodStart(), rtl::EncodeDate(2024, 4, 2), true,
         103, 5, 3},
        {"a period without sales", -1, -1, true, rtl::EncodeDate(2024, 5, 1), rtl::EncodeDate(2024, 5, 2), false, 0, 0,
         0},
        {"receipts alone while no shift is open", -1, -1, false, rtl::EncodeDate(2024, 3, 2) + 0.5,
         SalesPeriodEnd(), false, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No options are set, so the quantities below are found under kAllPaymentsId.
        const TWareSalesTables t = Gather({}, c.group, c.ws, c.open, c.start, c.end);
        EXPECT_EQ(gathered, c.any);
        const double got[] = {SumOf(t, 10, kAllPaymentsId).qty, SumOf(t, 11, kAllPaymentsId).qty,
                              SumOf(t, 12, kAllPaymentsId).qty};
        EXPECT_DOUBLE_EQ(got[0], c.juice);
        EXPECT_DOUBLE_EQ(got[1], c.water);
        EXPECT_DOUBLE_EQ(got[2], c.cigarettes);
    }
}

TEST_F(WareSales, AStoredCycleAboveTheGroupEndsTheWalk)
{
    // Group 20 hangs under 21, and 21 and 22 are each other's parent, so a walk towards the root
    // never reaches it. The ware and its sale give group 20 something to report; without them
    // there would be no walk.
    for (const char* sql : {
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (20, 21, 'Лист')",
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (21, 22, 'Круг А')",
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (22, 21, 'Круг Б')",
             "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (30, 'Мел', 20, 0, 0)",
             "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
             "Nds_Sum, Self_Sum) VALUES (1, 0, 30, 0, 1, 5, 5, 0, 3)",
         })
        Sql().ExecSQL(sql);
    TWareSalesOptions o;
    o.byGroup = true;
    // The open shift is left out, so the one closed sale inserted above is the whole input.
    const TWareSalesTables t = Gather(o, 20, -1, false);
    ASSERT_TRUE(gathered);
    std::vector<std::int32_t> codes;
    for (const TGroupSalesRow& g : t.mtGroupsSales) {
        codes.push_back(g.code);
        EXPECT_EQ(g.path, "") << "no path through a cycle, group " << g.code;
    }
    std::sort(codes.begin(), codes.end());
    // Each group on the way is listed once, the two in the cycle included; a walk without a stop
    // at a repeated code would go round 21 and 22 forever.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{20, 21, 22}));
    const auto leaf = std::find_if(t.mtGroupsSales.begin(), t.mtGroupsSales.end(),
                                   [](const TGroupSalesRow& g) { return g.code == 20; });
    // The level counts the groups passed before one repeats, so the leaf gets 3 although no root
    // was reached.
    EXPECT_EQ(leaf->level, 3) << "20, 21, 22 and back to 21";
}

TEST(WareSalesFolding, PaymentCodes)
{
    TWareSalesOptions cash, cashless, both;
    cash.foldCash = true;
    cashless.foldCashless = true;
    both.foldCash = both.foldCashless = true;
    struct TCase {
        std::int32_t code;
        std::int32_t none, cash, cashless, both;
    };
    // In these cases the sign decides: negative codes fold into 0 with cash, positive ones into 1
    // with cashless, and 0 stays 0 whatever is folded. 0x50000001 still fits a signed 32-bit
    // integer as a positive number, so it folds like 7.
    const TCase cases[] = {
        {0, 0, 0, 0, 0}, {-3, -3, 0, -3, 0}, {-2, -2, 0, -2, 0}, {7, 7, 7, 1, 1}, {0x50000001, 0x50000001, 0x50000001, 1, 1},
    };
    for (const TCase& c : cases) {
        // Empty options must return the code unchanged, so folding never happens unasked.
        EXPECT_EQ(FoldPaymentId(c.code, {}), c.none) << c.code;
        EXPECT_EQ(FoldPaymentId(c.code, cash), c.cash) << c.code;
        EXPECT_EQ(FoldPaymentId(c.code, cashless), c.cashless) << c.code;
        EXPECT_EQ(FoldPaymentId(c.code, both), c.both) << c.code;
    }
}

// The report through the module, on the page model.
class WareSalesReport : public SalesDbTest {
protected:
    // The base goes first because the services take its database. The registry folders are set
    // before the key is opened, so that the remembered options are kept under the test's own
    // folder.
    void SetUp() override
    {
        SalesDbTest::SetUp();
        folder = os::testing::FreshTestFolder("ware_sales_report");
        os::SetRegistryFolders(folder + "/user", folder + "/machine");
        ASSERT_TRUE(key.OpenKey("\\Software\\Nirtek Systems\\Skladar", true));
        module = std::make_unique<TReportModule>(folder, ports);
        TReportModuleServices s;
        s.db = &Sql();
        // The lambda reads the member at the moment of the call, so a test can open or close the
        // shift after the module has been set up.
        s.relayInProgress = [this] { return shiftOpen; };
        s.paymentName = NameOfPayment;
        // The module gets a bare pointer to the key, which therefore has to outlive it; TearDown
        // keeps to that order.
        s.userKey = &key;
        s.computerName = [](std::int32_t ws) { return ws == 1 ? std::string("KASSA1") : std::string("MAIN"); };
        module->SetServices(std::move(s));
    }
    void TearDown() override
    {
        // Taken down in reverse: the module first, since it refers to the key and the database,
        // and the base with its database last.
        module.reset();
        key.CloseKey();
        os::SetRegistryFolders("", "");
        SalesDbTest::TearDown();
    }
    // Flattens the report shown last into one list, page by page, so that tests can look for texts
    // without knowing the layout.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> all;
        // back() on an empty list is undefined; a run that showed nothing yields no texts instead.
        if (ports.shown.empty()) return all;
        for (std::size_t p = 0; p < ports.shown.back().pages.size(); ++p)
            for (const std::string& s : ports.shown.back().PageTexts(p)) all.push_back(s);
        return all;
    }
    // The texts right after the first text equal to label.
    std::vector<std::string> After(const std::string& label, std::size_t n) const
    {
        const std::vector<std::string> all = Texts();
        const auto it = std::find(all.begin(), all.end(), label);
        // A missing label gives an empty list, so the comparison with the expected texts fails
        // instead of reading past the end.
        if (it == all.end()) return {};
        // The count is capped at what follows the label: asking for 5 with 2 texts left returns 2.
        return {it + 1, it + 1 + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, all.end() - it - 1))};
    }
    // Compares whole texts, not parts of them, so a heading has to match to the last character.
    bool Has(const std::string& text) const
    {
        const std::vector<std::string> all = Texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    bool shiftOpen = true;
    std::string folder;
    os::TRegistry key;
    TSalesPorts ports;
    TSalesWindows windows;
    std::unique_ptr<TReportModule> module;
};

std::string Money(double v) { return rtl::FormatFloat("0.00", v); }
std::string Qty(double v) { return rtl::FormatFloat("0.000", v); }

TEST_F(WareSalesReport, SplitByPaymentWithCashFolded)
{
    // The ticks follow the order of the options dialog: split by VAT, by group, by payment, fold
    // cash, fold cashless, cost in two digits. Here the split by payment and the cash folding are
    // on.
    ports.ticks = {false, false, true, true, false, false};
    module->ShowWareSales(-1, false);
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_EQ(windows.asked, (std::vector<std::string>{"period capped", "intervals"}));
    EXPECT_TRUE(Has("Отчет по реализации товаров и услуг"));
    EXPECT_TRUE(Has("за период c 01.03.2024 00:00:00 по 03.03.2024 00:00:00"));
    EXPECT_TRUE(Has("Наличные"));
    EXPECT_TRUE(Has("Талон 7"));
    EXPECT_FALSE(Has("Итого по группе:")) << "not split by groups";
    EXPECT_FALSE(Has("НДС 20%")) << "not split by VAT";
    // Cash: juice 4 for 390 (cost 240, VAT 64.67) and water 4 for 195
    // (cost 120, VAT 17); the coupon: cigarettes 3 for 300.
    const double cashNds = 48 + 100.0 * 20 / 120 + 17;
    // The label occurs once per payment and After takes the first, which is cash. The five texts
    // are quantity, sum, cost, VAT and profit: 48 + 16.67 + 17 = 81.67 of VAT leaves 585 - 360 -
    // 81.67 = 143.33. The cost has three digits because the last tick is off.
    EXPECT_EQ(After("Итого по типу оплаты:", 5),
              (std::vector<std::string>{Qty(8), Money(585), Qty(360), Money(cashNds), Money(585 - 360 - cashNds)}));
    // Cash and coupon together: 8 + 3 = 11 pieces, 585 + 300 = 885.
    EXPECT_EQ(After("Всего по товарам и услугам:", 2), (std::vector<std::string>{Qty(11), Money(885)}));
}

// The module asks the program's shift test as it builds: the open shift's
// receipts (juice 1 for 100, water 1 for 55 returned) count only while a
// shift is open.
TEST_F(WareSalesReport, TheOpenShiftsReceiptsCountOnlyWhileTheProgramSaysAShiftIsOpen)
{
    struct TCase {
        const char* name;
        bool open;
        // The quantity is 11 either way, because the open shift sells one juice and takes back one
        // water. The sum shows the difference: 840 + 100 - 55 = 885.
        std::vector<std::string> total;
    };
    const TCase cases[] = {
        {"shift open", true, {Qty(11), Money(885)}},
        {"no shift open", false, {Qty(11), Money(840)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched on a module that already exists, so a shift state remembered from setup would
        // fail the second case.
        shiftOpen = c.open;
        // Drops the report of the case before, so that the count of 1 speaks of this one.
        ports.shown.clear();
        ports.ticks = {false, false, true, true, false, false};
        module->ShowWareSales(-1, false);
        ASSERT_EQ(ports.shown.size(), 1u);
        EXPECT_EQ(After("Всего по товарам и услугам:", 2), c.total);
    }
}

TEST_F(WareSalesReport, SplitByRateAndGroupWithCostInTwoDigits)
{
    // The last tick switches the cost to two digits, which is why costs are compared through Money
    // here and through Qty in the split by payment.
    ports.ticks = {true, true, false, false, false, true};
    module->ShowWareSales(-1, false);
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_TRUE(Has("НДС 20%"));
    EXPECT_TRUE(Has("НДС 10%"));
    EXPECT_TRUE(Has("Все\\Напитки\\Соки"));
    EXPECT_FALSE(Has("Итого по типу оплаты:"));
    // Under 10 %: water alone; its group total and the rate's total agree.
    EXPECT_EQ(After("Итого по товарам и услугам с НДС 10%:", 3),
              (std::vector<std::string>{Qty(4), Money(195), Money(120)}));
    // The juice's row: code, name, quantity, sum, cost with two digits.
    EXPECT_EQ(After("Сок яблочный", 3), (std::vector<std::string>{Qty(4), Money(390), Money(240)}));
    // The grand total runs across both rates; its cost is 240 + 120 + 200 = 560.
    EXPECT_EQ(After("Всего по товарам и услугам:", 3), (std::vector<std::string>{Qty(11), Money(885), Money(560)}));
}

TEST_F(WareSalesReport, OptionsAreRememberedUnderTheirValues)
{
    // Alternating ticks, so that an option stored under its neighbour's name would be noticed.
    ports.ticks = {true, false, true, false, true, false};
    module->ShowWareSales(-1, false);
    ASSERT_EQ(ports.dialogs.size(), 1u);
    // The recorded dialog starts with caption and prompt, separated by bars; the cut at the second
    // bar leaves the options out of this comparison.
    EXPECT_EQ(ports.dialogs[0].substr(0, ports.dialogs[0].find('|', ports.dialogs[0].find('|') + 1)),
              std::string(kWareSalesCaption) + "|" + kWareSalesPrompt);
    // The value names stand in the same order as the ticks, so one index serves both.
    const std::vector<std::string>& values = WareSalesOptionValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(key.ReadInteger(values[i]), ports.ticks[i] ? 1 : 0) << values[i];
    // The second dialog is opened just to see what it offers and is then declined. A plus after an
    // option's text marks it as ticked, which shows that the stored values came back.
    ports.acceptParams = false;
    module->ShowWareSales(-1, false);
    ASSERT_EQ(ports.dialogs.size(), 2u);
    EXPECT_NE(ports.dialogs[1].find("разбить товары по НДС+;"), std::string::npos) << ports.dialogs[1];
    EXPECT_NE(ports.dialogs[1].find("\"Безналичные\"+"), std::string::npos) << ports.dialogs[1];
    EXPECT_EQ(ports.shown.size(), 1u) << "cancelled the second time";
}

TEST_F(WareSalesReport, CancellingAnyDialogShowsNothing)
{
    struct TCase {
        const char* name;
        bool params, workstation, period, intervals;
    };
    const TCase cases[] = {
        {"options", false, true, true, true},
        {"workstation", true, false, true, true},
        {"period", true, true, false, true},
        {"sell intervals", true, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ports.acceptParams = c.params;
        // A workstation of -1 stands for a cancelled choice; any real one would let the report go
        // on.
        ports.workstation = c.workstation ? 1 : -1;
        windows.periodOk = c.period;
        windows.intervalsOk = c.intervals;
        // The second argument asks for the workstation dialog; with false that case would have
        // nothing to cancel.
        module->ShowWareSales(-1, true);
        // Nothing is cleared between the cases, so a report or message from any of them would also
        // fail the later ones. Cancelling stays silent, unlike a period without data, which gives
        // a message.
        EXPECT_TRUE(ports.shown.empty());
        EXPECT_TRUE(ports.messages.empty());
        EXPECT_TRUE(ports.errors.empty());
    }
}

TEST_F(WareSalesReport, NoDataSaysSo)
{
    // The period dialog is accepted with dates that have no sales, so the run gets as far as
    // gathering and ends in a message instead of an empty report.
    windows.start = rtl::EncodeDate(2024, 5, 1);
    windows.end = rtl::EncodeDate(2024, 5, 2);
    module->ShowWareSales(-1, false);
    EXPECT_TRUE(ports.shown.empty());
    EXPECT_EQ(ports.messages, std::vector<std::string>{kNoReportData});
}

TEST_F(WareSalesReport, AWorkstationsOwnTemplateBesideTheBuiltInLayout)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/Skladar/Reports");
    // The file name is WaresSale followed by the computer name, which is KASSA1 for workstation 1.
    // Its single data band prints one text per ware, so the water comes out as "своё Вода".
    os::testing::WriteFileBytes(
        folder + "/Skladar/Reports/WaresSaleKASSA1.fr3",
        R"(<nr-report version="1" name="own"><data source="frxdsWareSales" height="50">)"
        R"(<text left="0" top="0" width="1900" height="50" text="своё [WareName]"/></data></nr-report>)");
    struct TCase {
        std::int32_t ws;
        bool own;
    };
    // Workstation 0 answers to MAIN, for which no file exists, so it falls back to the built-in
    // layout. Running it second also shows that the template loaded for workstation 1 is not kept.
    for (const TCase c : {TCase{1, true}, TCase{0, false}}) {
        SCOPED_TRACE(c.ws);
        ports.shown.clear();
        ports.workstation = c.ws;
        module->ShowWareSales(-1, true);
        ASSERT_EQ(ports.shown.size(), 1u);
        EXPECT_EQ(Has("своё Вода"), c.own);
        EXPECT_EQ(Has("Отчет по реализации товаров и услуг"), !c.own);
    }
    // The workstation has to be known before a template can be chosen.
    EXPECT_EQ(ports.asked.front(), "workstation");
}

TEST_F(WareSalesReport, TheCommonSetsReachAFileTemplate)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/Skladar/Reports");
    // Without a workstation in the file name this template serves runs that do not ask for one.
    os::testing::WriteFileBytes(folder + "/Skladar/Reports/WaresSale.fr3",
                                R"(<nr-report version="1" name="own"><band kind="title" height="50">)"
                                R"(<text left="0" top="0" width="1900" height="50" text="[OrgName] / [StationName]"/>)"
                                R"(</band></nr-report>)");
    // The services are copied, extended and set again as a whole; setting a new object with just
    // rudConfig would lose the database and the other callbacks.
    TReportModuleServices s = module->Services();
    s.rudConfig = [] {
        db::TDeskRows rows;
        rows.Columns = {"StationName"};
        rows.Rows = {{rtl::Variant("АЗС №7")}};
        return rows;
    };
    module->SetServices(std::move(s));
    module->ShowWareSales(-1, false);
    ASSERT_EQ(ports.shown.size(), 1u);
    // Both fields stand in one text outside any data band, so the match requires the two sets to
    // be available to the title as well.
    EXPECT_TRUE(Has("ООО Ромашка / АЗС №7")) << "frxdsTradeConfig and frxdsRUDConfig";
}

TEST_F(WareSalesReport, OneGroupNamesItInTheHeading)
{
    // Group 1 also covers its subgroup of juices, while the cigarettes lie in another branch and
    // must not appear.
    module->ShowWareSales(1, false);
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_TRUE(Has("по группе товаров <Напитки>, включая подгруппы"));
    EXPECT_FALSE(Has("Сигареты"));
    // Code -1 decides, not the name: "Все" is passed in and still no caption results.
    EXPECT_EQ(WareSalesGroupStr(-1, "Все"), "") << "all wares: no group caption";
}

}  // namespace
}  // namespace warehouse::stock::testing
