// "Оборотно-сальдовая ведомость" on a trade database with two slices: the
// four variants on the page model (their options, money columns, kind
// sections, the red rows that do not add up and the bundle line), the VAT
// arithmetic, the empty group, and the bundling sums of closed and open
// shifts.
#include "warehouse/stock/balance_sheet_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/format.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

using rtl::Variant;

rtl::TDateTime At(int y, int m, int d, int h = 0) { return rtl::EncodeDateTime(y, m, d, h, 0, 0, 0); }

class BalanceDbTest : public StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        // January lies between slice 1 and slice 2. Juice starts at 5, receives 10, loses 1 by
        // write-off, and the count of 10 January finds 12.5 against a book of 14, so it ends at 5
        // + 10 - 1 - 1.5 = 12.5. Tea goes from 2 to 5 without a document. Groups 2 and 5 hold no
        // wares; group 0 is its own parent, so a walk up the tree has to stop there. Ware 13 is a
        // bundle with ware 15 as its component, while ware 12 is a plain service.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (2, 0, 'Пусто')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (5, 2, 'Тоже пусто')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (4, 0, 'Услуги')",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (10, 'Сок', 1, 0, 20)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (11, 'Вода', 1, 0, 10)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (14, 'Чай', 1, 0, 10)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (12, 'Мойка', 4, 1, 20)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (13, 'Набор', 4, 1, 20)",
                 "INSERT INTO wares_bundling (bundling_code, service_code, ware_code, amount) VALUES (1, 13, 15, 1)",
                 "INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-01-01 00:00:00', 'январь', 1)",
                 "INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, '2024-02-01 00:00:00', 'февраль', "
                 "1)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 10, 5, 6)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, 10, 10)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 10, 12.5, 6)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (2, 10, 10)",
                 // Water: items without prices, so nothing moves.
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 11, 3, 2)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 11, 3, 2)",
                 // Tea: 2 at the start, 5 at the end and nothing in between.
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 14, 2, 4)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, 14, 10)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 14, 5, 4)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (2, 14, 10)",
                 "INSERT INTO WareComings (Code, DocID, DocNo, DateTime, Flags, isComplete, fMainStore, isInternal) "
                 "VALUES (1, 'R1', 'П-1', '2024-01-05 10:00:00', 0, 1, 0, 0)",
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
                 "VALUES (1, 1, 10, 10, 10, 6)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
                 "VALUES (1, 4, '2024-01-06 10:00:00', 'С-1', 1, 0)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
                 "IncSelfPrice) VALUES (1, 1, 10, NULL, 1, 10, NULL, 6)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
                 "VALUES (2, 1, '2024-01-10 10:00:00', 'И-1', 1, 0)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
                 "IncSelfPrice) VALUES (2, 2, 10, 14, 12.5, 10, NULL, 6)",
                 // Bundles: sold for 100 with components worth 90 in one
                 // interval; 50 and 45 in one that ends after 1 February.
                 "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                 "VALUES (1, 1, '2024-01-10 08:00:00', '2024-01-11 08:00:00')",
                 "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                 "VALUES (2, 2, '2024-01-31 20:00:00', '2024-02-01 08:00:00')",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
                 "Nds_Sum, Self_Sum, Orig_Cost_By_Document) VALUES (1, 0, 13, 0, 1, 100, 100, 0, 0, 100)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
                 "Nds_Sum, Self_Sum, Orig_Cost_By_Document) VALUES (1, 0, 15, 65538, 1, 90, 80, 0, 0, 90)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
                 "Nds_Sum, Self_Sum, Orig_Cost_By_Document) VALUES (2, 0, 13, 0, 1, 50, 50, 0, 0, 50)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
                 "Nds_Sum, Self_Sum, Orig_Cost_By_Document) VALUES (2, 0, 15, 65538, 1, 45, 40, 0, 0, 45)",
                 // The open shift: two bundles at 30 with components at 25,
                 // one bundle returned.
                 "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, PaymentID) "
                 "VALUES (200, 0, '2024-01-20 10:00:00', 0, 0)",
                 "INSERT INTO WareSell (WsID, CheckID, WareCode, IsReturn, Amount, OrigPrice, DiscountedPrice) "
                 "VALUES (0, 200, 13, 0, 2, 30, 30)",
                 "INSERT INTO WareSell (WsID, CheckID, WareCode, IsReturn, Amount, OrigPrice, DiscountedPrice, "
                 "BundlingCode) VALUES (0, 200, 15, 0, 2, 27, 25, 1)",
                 "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, PaymentID) "
                 "VALUES (201, 0, '2024-01-21 10:00:00', 1, 0)",
                 "INSERT INTO WareSell (WsID, CheckID, WareCode, IsReturn, Amount, OrigPrice, DiscountedPrice) "
                 "VALUES (0, 201, 13, 1, 1, 30, 30)",
             })
            Sql().ExecSQL(sql);
    }
};

TEST_F(BalanceDbTest, BundlingSumsOfClosedAndOpenShifts)
{
    struct TCase {
        const char* name;
        rtl::TDateTime start, end;
        bool open;
        double services, components;
    };
    // A closed shift's interval counts when it lies within the period. The second one runs to
    // 08:00 on 1 February, so it joins only when the end is 1 March: 100 + 50 and 90 + 45. A start
    // at 09:00 on 10 January leaves out the first one, begun at 08:00, and both sums fall to 0.
    // The open shift's returned bundle has no component line, so the components stay at 90 + 2 x
    // 25 = 140.
    const TCase cases[] = {
        {"January, no open shift", At(2024, 1, 1), At(2024, 2, 1), false, 100, 90},
        // 2 x 30 - 1 x 30 bundles, 2 x 25 components.
        {"January with the open shift", At(2024, 1, 1), At(2024, 2, 1), true, 100 + 60 - 30, 90 + 50},
        {"from the smallest date the start is not asked", SmallestDate(), At(2024, 2, 1), false, 100, 90},
        {"an interval ending after the period", SmallestDate(), At(2024, 3, 1), false, 150, 135},
        {"an interval starting before the period", At(2024, 1, 10, 9), At(2024, 2, 1), false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TBundlingSums s = GetBundlingSums(Sql(), c.open, c.start, c.end);
        // The sums rest on Cost and DiscountedPrice. The components' original figures, 80 in the
        // closed interval and 27 in the open shift, differ on purpose and would give other totals.
        EXPECT_DOUBLE_EQ(s.serviceSum, c.services);
        EXPECT_DOUBLE_EQ(s.componentSum, c.components);
        // The difference is components less bundles, so bundles sold for more than their parts
        // give a negative number: 90 - 100 = -10 for January.
        EXPECT_DOUBLE_EQ(GetBundlingDiffSum(Sql(), c.open, c.start, c.end), c.components - c.services);
    }
}

// Retail money contains the VAT: 120 - 20 x 120 / 120 = 100, whatever the option says. Cost with
// the option on is taken as net, so 20 % is added and gives 144. With it off the rate is applied
// to the full sum, 120 - 120 x 20 / 100 = 96, which is not the retail formula's 100.
TEST(BalanceSheetVat, MoneyWithoutAndWithVat)
{
    struct TCase {
        const char* name;
        bool retail, useNds;
        double without, with;
    };
    // 120 at 20 %.
    const TCase cases[] = {
        {"retail: VAT inside", true, false, 100, 120},
        {"retail ignores the VAT option", true, true, 100, 120},
        {"cost with VAT used: added", false, true, 120, 144},
        {"cost without VAT used: taken out", false, false, 96, 120},
    };
    for (const TCase& c : cases) {
        const TVatSplit s = SplitVat(120, 20, c.retail, c.useNds);
        EXPECT_NEAR(s.without, c.without, 1e-9) << c.name;
        EXPECT_NEAR(s.with, c.with, 1e-9) << c.name;
    }
}

TEST(BalanceSheetOptions, PerVariant)
{
    // Ticks come back as a plain list of flags, so their meaning depends on the variant's own
    // option list; its length and the place of the rounding option are therefore pinned here.
    EXPECT_EQ(BalanceOptionList(TBalanceVariant::Simplified).values,
              std::vector<std::string>{"Reports.BalanceSheet.NoZeroRems"});
    EXPECT_EQ(BalanceOptionList(TBalanceVariant::Quantities).values.size(), 4u);
    EXPECT_EQ(BalanceOptionList(TBalanceVariant::Retail).values.size(), 4u);
    EXPECT_EQ(BalanceOptionList(TBalanceVariant::Cost).values.back(), "Reports.BalanceSheet.2DigitsSelf");
    // Five ticks fit the cost variant. The quantities variant has four options, and a fifth tick
    // must not switch rounding on for it.
    const std::vector<bool> all(5, true);
    EXPECT_FALSE(BalanceOptionsOf(TBalanceVariant::Quantities, all).shortSelf)
        << "a stored rounding value does not round the quantities";
    EXPECT_TRUE(BalanceOptionsOf(TBalanceVariant::Cost, all).shortSelf);
    // For the simplified variant the first tick means noZeroRems, and the flags it has no options
    // for stay false.
    const TBalanceOptions s = BalanceOptionsOf(TBalanceVariant::Simplified, {true});
    EXPECT_TRUE(s.noZeroRems);
    EXPECT_FALSE(s.byNds || s.byGroup || s.groupOnNewPage || s.shortSelf);
    // The first argument asks for retail prices and the second for quantities only; both together
    // select the simplified sheet, not the one by quantities.
    EXPECT_EQ(BalanceVariantOf(true, true), TBalanceVariant::Simplified);
    EXPECT_EQ(BalanceVariantOf(false, true), TBalanceVariant::Quantities);
    EXPECT_EQ(BalanceVariantOf(true, false), TBalanceVariant::Retail);
    EXPECT_EQ(BalanceVariantOf(false, false), TBalanceVariant::Cost);
}

TEST(BalanceSheetRows, RedWhenTheStockDoesNotAddUp)
{
    struct TCase {
        const char* name;
        std::int32_t kind;
        double qtyOff, moneyOff;
        bool red;
    };
    // The limits differ at the edge: a money gap of 0.01 is already red, while a quantity gap of
    // 0.001 still passes and 0.0011 does not. Kind 1 is exempt even with gaps of 3 and 30, and
    // kind 2 is tested like goods.
    const TCase cases[] = {
        {"balanced", 0, 0, 0, false},
        {"a cent off", 0, 0, 0.01, true},
        {"less than a cent", 0, 0, 0.009, false},
        {"a gram off is tolerated", 0, 0.001, 0, false},
        {"more than a gram", 0, 0.0011, 0, true},
        {"a service never", 1, 3, 30, false},
        {"a bundle is tested", 2, 1, 0, true},
    };
    for (const TCase& c : cases) {
        // The row adds up before the offsets are applied: 5 + 3 - 2 = 6 in quantity and 50 + 30 -
        // 20 = 60 in money. A case moves only the end values.
        TBalanceRow r;
        r.isService = c.kind;
        r.qtyOnStartPeriod = 5;
        r.incomeQty = 3;
        r.debitQty = 2;
        r.qtyOnEndPeriod = 6 + c.qtyOff;
        r.sumBegin = 50;
        r.sumIncome = 30;
        r.sumDebit = 20;
        r.sumEnd = 60 + c.moneyOff;
        EXPECT_EQ(BalanceRowUnbalanced(r), c.red) << c.name;
    }
}

class BalanceSheetReport : public BalanceDbTest {
protected:
    void SetUp() override
    {
        BalanceDbTest::SetUp();
        // The period's ends match the creation times of the two slices, so the opening and closing
        // stock can be read off the slice figures above.
        windows.start = At(2024, 1, 1);
        windows.end = At(2024, 2, 1);
        module = std::make_unique<TReportModule>("", ports);
        TReportModuleServices s;
        s.db = &Sql();
        s.relayInProgress = [] { return false; };
        // A row of Wares_Bundling with this service code makes the ware a bundle. That separates
        // ware 13 from the plain service 12, though both have IsService 1.
        s.isWareABundling = [this](std::int32_t code) {
            const Variant v = Value("SELECT FIRST 1 1 FROM Wares_Bundling WHERE Service_Code = ?", {Variant(code)});
            return !v.IsNull() && !v.IsEmpty();
        };
        module->SetServices(std::move(s));
    }
    // Flattens the last shown report into its text items, page after page. The items are copies,
    // so line breaks can be replaced without touching the report.
    std::vector<report::TPageItem> Items() const
    {
        std::vector<report::TPageItem> all;
        if (ports.shown.empty()) return all;
        for (const report::TPreparedPage& p : ports.shown.back().pages)
            for (const report::TPageItem& i : p.items)
                if (i.kind == report::TItemKind::Text) {
                    // A caption wrapped in its box reads as one line.
                    report::TPageItem one = i;
                    std::replace(one.text.begin(), one.text.end(), '\n', ' ');
                    all.push_back(std::move(one));
                }
        return all;
    }
    bool Has(const std::string& text) const
    {
        const auto all = Items();
        return std::any_of(all.begin(), all.end(), [&](const report::TPageItem& i) { return i.text == text; });
    }
    // The items of the line that holds the text.
    std::vector<report::TPageItem> LineOf(const std::string& text) const
    {
        // The first item with exactly this text fixes the line, and items with an equal y join it.
        // Sorting by x then gives the columns from left to right, whatever order the page holds
        // them in. With no match the line is empty.
        const auto all = Items();
        const auto it = std::find_if(all.begin(), all.end(), [&](const report::TPageItem& i) { return i.text == text; });
        std::vector<report::TPageItem> line;
        if (it == all.end()) return line;
        for (const report::TPageItem& i : all)
            if (i.y == it->y) line.push_back(i);
        std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        return line;
    }
    // Empty cells are kept as empty strings, so an expected list has to name them too.
    std::vector<std::string> LineTexts(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const report::TPageItem& i : LineOf(text)) out.push_back(i.text);
        return out;
    }

    TSalesPorts ports;
    TSalesWindows windows;
    std::unique_ptr<TReportModule> module;
};

std::string M(double v, const char* f = "0.00") { return rtl::FormatFloat(f, v); }
std::string Q(double v) { return rtl::FormatFloat("0.000", v); }

TEST_F(BalanceSheetReport, RetailPricesWithKindsRedRowsAndTheBundleLine)
{
    // Here -1 stands for all wares instead of one group, and the two flags choose retail prices
    // with money columns.
    module->ShowBalanceSheet(-1, true, false);
    ASSERT_EQ(ports.shown.size(), 1u) << (ports.messages.empty() ? "" : ports.messages[0]);
    EXPECT_EQ(ports.waitLines, std::vector<std::string>{"Обработка документов|Идет построение оборотно-сальдовой ведомости..."});
    EXPECT_TRUE(Has("Оборотно-сальдовая ведомость по розничным ценам"));
    EXPECT_TRUE(Has("за период c 01.01.2024 00:00:00 по 01.02.2024 00:00:00"));
    EXPECT_TRUE(Has("по всем товарам"));
    EXPECT_TRUE(Has("Товары"));
    EXPECT_TRUE(Has("Услуги")) << "services have their own section here";
    EXPECT_TRUE(Has("В том числе реализовано комплектов"));
    // Juice at 20 %: 5 at 10 (50, of it 50 - 20 x 50 / 120 without VAT),
    // 8.5 in for 100, 1 out for 25, 12.5 for 125.
    EXPECT_EQ(LineTexts("Сок"), (std::vector<std::string>{"10", "Сок", Q(5), M(50 - 20 * 50 / 120.0), M(50), Q(8.5),
                                                           M(100 - 20 * 100 / 120.0), M(100), Q(1),
                                                           M(25 - 20 * 25 / 120.0), M(25), Q(12.5),
                                                           M(125 - 20 * 125 / 120.0), M(125)}));
    // Black means that the row adds up: 5 + 8.5 - 1 = 12.5 and 50 + 100 - 25 = 125. The count's
    // shortage of 1.5 lowers the quantity received, 10 - 1.5 = 8.5, while its value of 15 stands
    // on the outgoing side in money, 10 + 15 = 25.
    for (const report::TPageItem& i : LineOf("Сок")) EXPECT_EQ(i.color, 0x000000u) << i.text;
    // Tea: 2 at the start and 5 at the end with nothing between.
    for (const report::TPageItem& i : LineOf("Чай")) EXPECT_EQ(i.color, 0xFF0000u) << i.text;
    // Tea's gap of 3 pieces, 30 in money, passes into the total of its section, so that line is
    // red as well, while the total of the services stays black.
    const std::string goodsTotal = std::string("Итого по товарам") + kBalanceTotalWithDiscounts + ":";
    ASSERT_FALSE(LineOf(goodsTotal).empty());
    EXPECT_EQ(LineOf(goodsTotal)[0].color, 0xFF0000u) << "the wares' total does not add up either";
    EXPECT_EQ(LineOf("Итого по услугам:")[0].color, 0x000000u);
    // Bundles sold for 100 with components worth 90.
    EXPECT_EQ(LineTexts(kBundleDiscountName), (std::vector<std::string>{"", kBundleDiscountName, M(-10), "", ""}));
    EXPECT_TRUE(Has(kBundleNote));
}

TEST_F(BalanceSheetReport, TheOtherVariants)
{
    struct TCase {
        const char* name;
        bool byRetPrice, quantitiesOnly;
        std::vector<bool> ticks;
        const char* title;
        std::size_t options;
        bool services, water, money;
        std::string juiceStartMoney;  // empty: no money columns
    };
    // The ticks answer the options dialog by position, one for each option of the variant. The
    // last tick of the cost variant is the only difference between its two cases and turns three
    // decimals of the opening sum into two.
    const TCase cases[] = {
        {"simplified", true, true, {false}, "Оборотно-сальдовая ведомость", 1, false, true, false, ""},
        {"simplified without zero rows", true, true, {true}, "Оборотно-сальдовая ведомость", 1, false, false, false,
         ""},
        {"quantities", false, true, {false, false, false, false}, "Оборотно-сальдовая ведомость по количеству", 4,
         false, true, false, ""},
        // Cost 5 x 6 = 30 without the VAT option: 30 - 30 / 100 x 20.
        {"cost", false, false, {false, false, false, false, false}, "Оборотно-сальдовая ведомость по себестоимости", 5,
         true, true, true, M(24, "0.000")},
        {"cost rounded", false, false, {false, false, false, false, true},
         "Оборотно-сальдовая ведомость по себестоимости", 5, true, true, true, M(24)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports and dialogs pile up from case to case; without clearing them the checks for
        // exactly one would fail from the second case on.
        ports.shown.clear();
        ports.dialogs.clear();
        ports.ticks = c.ticks;
        module->ShowBalanceSheet(-1, c.byRetPrice, c.quantitiesOnly);
        ASSERT_EQ(ports.shown.size(), 1u);
        ASSERT_EQ(ports.dialogs.size(), 1u);
        // The dialog is recorded as one string with its options parted by semicolons, so there is
        // one separator fewer than options.
        EXPECT_EQ(std::count(ports.dialogs[0].begin(), ports.dialogs[0].end(), ';') + 1,
                  static_cast<std::ptrdiff_t>(c.options));
        EXPECT_TRUE(Has(c.title));
        // The plain service is left out of the variants without money columns. The bundle stays in
        // all of these cases, although its IsService flag is the same.
        EXPECT_EQ(Has("Мойка"), c.services);
        EXPECT_TRUE(Has("Набор")) << "bundles stay";
        // Water has slice items but no slice prices and no movement; the tick for zero rows is
        // what removes it.
        EXPECT_EQ(Has("Вода"), c.water);
        EXPECT_EQ(Has("Сумма без НДС"), c.money);
        EXPECT_FALSE(Has(kBundleNote)) << "the bundle line is the retail variant's";
        const std::vector<std::string> juice = LineTexts("Сок");
        ASSERT_GE(juice.size(), 3u);
        EXPECT_EQ(juice[2], Q(5));
        if (!c.juiceStartMoney.empty()) {
            ASSERT_GE(juice.size(), 4u);
            EXPECT_EQ(juice[3], c.juiceStartMoney);
        } else {
            EXPECT_EQ(juice.size(), 6u) << "code, name and four quantities";
        }
    }
}

TEST_F(BalanceSheetReport, SplitByRateAndGroup)
{
    // The first two ticks bring the splits by VAT rate and by group. Juice is at 20 % and water
    // and tea at 10 %, so both rate sections have wares. A group's heading is its path from the
    // root.
    ports.ticks = {true, true, false, false, false};
    module->ShowBalanceSheet(-1, false, false);
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_TRUE(Has("НДС 10%"));
    EXPECT_TRUE(Has("Итого по товарам с НДС 20%:"));
    EXPECT_TRUE(Has("Товары группы Все\\Напитки"));
    EXPECT_TRUE(Has("Итого по группе:"));
}

TEST_F(BalanceSheetReport, AnEmptyGroupOrACancelShowsNothing)
{
    // Group 2 has only subgroup 5 under it, and neither holds a ware, so the check has to cover
    // the subtree and end in an error instead of an empty sheet.
    module->ShowBalanceSheet(2, true, false);
    EXPECT_TRUE(ports.shown.empty());
    EXPECT_EQ(ports.errors, std::vector<std::string>{std::string(kBalanceEmptyGroupCaption) + ": " + kBalanceEmptyGroup})
        << "a group with subgroups but no wares";
    // The cancels below must leave no error behind, so the one from the empty group is removed
    // first.
    ports.errors.clear();
    struct TCase {
        const char* name;
        bool period, intervals, params;
    };
    // Each row has one false flag: that window is cancelled and the other two are accepted.
    for (const TCase& c : {TCase{"period", false, true, true}, TCase{"sell intervals", true, false, true},
                           TCase{"options", true, true, false}}) {
        SCOPED_TRACE(c.name);
        windows.periodOk = c.period;
        windows.intervalsOk = c.intervals;
        ports.acceptParams = c.params;
        module->ShowBalanceSheet(-1, true, false);
        EXPECT_TRUE(ports.shown.empty());
        EXPECT_TRUE(ports.messages.empty());
        EXPECT_TRUE(ports.errors.empty());
    }
}

TEST_F(BalanceSheetReport, OneGroupNamesItAndTheModulesBundlingSums)
{
    // Group 1 with both flags set gives the simplified sheet. The bundle belongs to group 4, so it
    // must be missing here, though the same variant shows it for all wares.
    module->ShowBalanceSheet(1, true, true);
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_TRUE(Has("по группе товаров <Напитки>, включая подгруппы"));
    EXPECT_FALSE(Has("Набор"));
    // This method takes no flag for an open shift. The fixture's relayInProgress answers false, so
    // the closed interval alone counts and the sums are 100 and 90, not 130 and 140.
    const TBundlingSums s = module->GetBundlingSums(At(2024, 1, 1), At(2024, 2, 1));
    EXPECT_DOUBLE_EQ(s.serviceSum, 100);
    EXPECT_DOUBLE_EQ(s.componentSum, 90);
}

}  // namespace
}  // namespace warehouse::stock::testing
