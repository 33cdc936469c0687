// The shifts' sales reports on the sales fixture: the retail sales of a
// shift, an interval and a period against hand-worked rows (group names,
// payment names of accounts with and without a client, a row of no
// quantity), the check statistics per day and the discount cards' uses,
// each shown on the page model.
#include "warehouse/stock/shift_sales_reports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

using rtl::Variant;

// The month comes last and defaults to March, so At(1, 8) is 1 March at 08:00 and At(29, 0, 2) is
// midnight on 29 February.
rtl::TDateTime At(int d, int h, int m = 3) { return rtl::EncodeDateTime(2024, m, d, h, 0, 0, 0); }

// Adds the rows that the shift reports need to the sales fixture, and callbacks that give names
// without the program's own lookups. Row and Payment find single results by key, so the tests do
// not depend on their position.
class ShiftSales : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        // Payment 536870917 is 0x20000000 + 5, which means account 5, and 536870918 is account 6
        // in the same way. The first sells for 100 against an original 110, so shift 2 has a
        // discount of 10. Interval 4 belongs to shift 2 but has no sales details, only returned
        // checks for the statistics. Card A-1 is used at both bounds of the period and once
        // between them.
        for (const char* sql : {
                 // Shift 2 also sold on account 5 (no client), account 6
                 // and a price correction of no quantity.
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (2, 1, 11, 536870917, 2, 100, 110, 9, 60)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (2, 1, 11, 536870918, 1, 50, 50, 4, 30)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (2, 1, 12, 8, 0, 10, 10, 0, 5)",
                 "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                 "VALUES (4, 2, '2024-03-02 08:00:00', '2024-03-02 20:00:00')",
                 "INSERT INTO Warecheck_Stat (Code, Relay_Interval_Code, WsID, PaymentID, IsReturn, CheckAmount, "
                 "CheckSum, CheckDiscountSum) VALUES (1, 1, 0, 0, 0, 10, 1000, 0)",
                 "INSERT INTO Warecheck_Stat (Code, Relay_Interval_Code, WsID, PaymentID, IsReturn, CheckAmount, "
                 "CheckSum, CheckDiscountSum) VALUES (2, 2, 0, 0, 0, 4, 400, 0)",
                 "INSERT INTO Warecheck_Stat (Code, Relay_Interval_Code, WsID, PaymentID, IsReturn, CheckAmount, "
                 "CheckSum, CheckDiscountSum) VALUES (3, 2, 0, 0, 1, 1, 50, 0)",
                 "INSERT INTO Warecheck_Stat (Code, Relay_Interval_Code, WsID, PaymentID, IsReturn, CheckAmount, "
                 "CheckSum, CheckDiscountSum) VALUES (4, 4, 0, 0, 1, 2, 30, 0)",
                 "INSERT INTO Dsc_Ware_Sell (Rec_ID, Check_Time, Dsc_CardNum, Sum_Discount) "
                 "VALUES (1, '2024-03-01 00:00:00', 'A-1', 5)",
                 "INSERT INTO Dsc_Ware_Sell (Rec_ID, Check_Time, Dsc_CardNum, Sum_Discount) "
                 "VALUES (2, '2024-03-01 10:00:00', 'A-1', 7)",
                 "INSERT INTO Dsc_Ware_Sell (Rec_ID, Check_Time, Dsc_CardNum, Sum_Discount) "
                 "VALUES (3, '2024-03-03 00:00:00', 'A-1', 1)",
                 "INSERT INTO Dsc_Ware_Sell (Rec_ID, Check_Time, Dsc_CardNum, Sum_Discount) "
                 "VALUES (4, '2024-03-02 10:00:00', 'B-2', 3)",
             })
            Sql().ExecSQL(sql);
        // The brackets make it visible in a report text which part came from this callback and
        // which code it was asked for.
        hooks.paymentName = [](std::int32_t code) { return "<" + std::to_string(code) + ">"; };
        hooks.parentsGroupNames = [this](std::int32_t code) { return ParentNames(code); };
        // Account 6 alone has a client. For account 5 the empty answer leads to the report's text
        // for an account that was not found.
        hooks.accountClientName = [](std::int32_t account) -> std::optional<std::string> {
            if (account == 6) return std::string("ООО Клиент");
            return std::nullopt;
        };
    }
    // Walks from the group up to the root and returns the path from the root down, with a
    // backslash after every name: group 2 gives "Все\Напитки\Соки\". An unknown group gives an
    // empty path.
    std::string ParentNames(std::int32_t code)
    {
        std::vector<std::string> names;
        // The limit of ten levels ends the walk even if the groups' parents form a loop.
        for (int guard = 0; guard < 10; ++guard) {
            const db::TDeskRows r = Sql().OpenRecordSet(
                "SELECT GroupName, ParentGroupCode FROM WareGroups WHERE GroupCode = ?", {Variant(code)});
            if (r.Rows.empty()) break;
            names.push_back(rtl::VarToStr(r.Rows[0][0]));
            const std::int32_t parent = rtl::VarToInt(r.Rows[0][1]);
            // The root names itself as its parent. Without this stop its name would be added again
            // until the limit is reached.
            if (parent == code) break;
            code = parent;
        }
        std::string path;
        // The names were collected from the group upwards, so they are joined in reverse.
        for (auto it = names.rbegin(); it != names.rend(); ++it) path += *it + "\\";
        return path;
    }
    // The pointer refers to a row inside s, so it is valid while s lives. It is null when there is
    // no such pair of ware and payment, which callers should check before they read through it.
    const TRetailSaleRow* Row(const TRetailSales& s, std::int32_t ware, std::int32_t payment)
    {
        for (const TRetailSaleRow& r : s.mtWareStatByRelay)
            if (r.wareCode == ware && r.paymentId == payment) return &r;
        return nullptr;
    }
    const TRetailPaymentRow* Payment(const TRetailSales& s, std::int32_t payment)
    {
        for (const TRetailPaymentRow& p : s.mtCRSByPayments)
            if (p.paymentId == payment) return &p;
        return nullptr;
    }
    TShiftReportHooks hooks;
};

TEST_F(ShiftSales, RetailSalesOfAShiftAnIntervalAndAPeriod)
{
    struct TCase {
        const char* name;
        std::int32_t shift, interval;
        std::size_t rows;
        std::string title2;
        double discount;
    };
    // The title names the shift as 2, while its rows carry the Relay_ID, 502.
    const std::string shift2 = "Розничная реализация за смену № 2 с " + rtl::DateTimeToStr(At(1, 8)) + " по " +
                               rtl::DateTimeToStr(At(2, 8));
    // Shift 2 has two rows from the base fixture, water and cigarettes, and three added here, so
    // five. The period adds interval 1's two juice rows, which makes seven. The discount is
    // original cost less cost: 110 - 100 = 10 for account 5, and in the period another 100 - 90 =
    // 10 for the discounted juice.
    const TCase cases[] = {
        {"the whole shift", 2, -1, 5, "", 10},
        {"one interval", 2, 2, 5, "(интервал с " + rtl::DateTimeToStr(At(1, 8)) + " по " + rtl::DateTimeToStr(At(2, 8)) + ")", 10},
        // Intervals 1 and 2 end in the period; the juice keeps a row per
        // payment.
        {"the period", -1, -1, 7, "", 10 + 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRetailSales s = GatherClosedRelaySells(Sql(), hooks, c.shift, c.interval, SalesPeriodStart(),
                                                      SalesPeriodEnd());
        EXPECT_EQ(s.mtWareStatByRelay.size(), c.rows);
        if (c.shift < 0) {
            EXPECT_EQ(s.title1, "Розничная реализация за период с " + rtl::DateTimeToStr(SalesPeriodStart()) + " по " +
                                    rtl::DateTimeToStr(SalesPeriodEnd()));
            // A period can span several shifts, so its rows carry 0 instead of one shift's id.
            EXPECT_EQ(s.mtWareStatByRelay.front().relayId, 0);
        } else {
            EXPECT_EQ(s.title1, shift2);
            EXPECT_EQ(s.mtWareStatByRelay.front().relayId, 502);
        }
        EXPECT_EQ(s.title2, c.title2);
        EXPECT_DOUBLE_EQ(s.discountSum, c.discount);
        const TRetailSaleRow* noClient = Row(s, 11, 0x20000005);
        ASSERT_NE(noClient, nullptr);
        // The account number in the text is the payment code without 0x20000000: 0x20000005 gives
        // №5.
        EXPECT_EQ(noClient->paymentStr, "<536870917> №5 счет не найден");
        EXPECT_EQ(Row(s, 11, 0x20000006)->paymentStr, "<536870918> \\ ООО Клиент");
        // The group's own path loses the closing backslash that ParentNames returns, while pgName,
        // the path of the group above, keeps it.
        EXPECT_EQ(noClient->fullGName, "Все\\Напитки");
        EXPECT_EQ(noClient->pgName, "Все\\");
        // Unit prices are the sums divided by the quantity: 100 / 2 = 50 for the sale and 60 / 2 =
        // 30 for the cost. The proceeds take off VAT and cost: 100 - 9 - 60 = 31.
        ASSERT_TRUE(noClient->SellPrice());
        EXPECT_DOUBLE_EQ(*noClient->SellPrice(), 50);
        EXPECT_DOUBLE_EQ(*noClient->BasePrice(), 30);
        EXPECT_DOUBLE_EQ(noClient->Proceed(), 100 - 9 - 60);
        // The price correction of no quantity: no unit prices, no cost for
        // its payment.
        const TRetailSaleRow* zero = Row(s, 12, 8);
        ASSERT_NE(zero, nullptr);
        // With a quantity of 0 there is nothing to divide by, so both unit prices are empty rather
        // than zero.
        EXPECT_FALSE(zero->SellPrice());
        EXPECT_FALSE(zero->BasePrice());
        // The row stores a cost of 5, yet the payment's total stays at 0, as a cost without a unit
        // price is not counted. Its proceeds are therefore the full 10.
        EXPECT_DOUBLE_EQ(Payment(s, 8)->selfSum, 0);
        EXPECT_DOUBLE_EQ(Payment(s, 8)->retailSum, 10);
        EXPECT_DOUBLE_EQ(Payment(s, 8)->proceed, 10);
        EXPECT_DOUBLE_EQ(Payment(s, 7)->selfSum, 200);
        // Ordered by the full group name, then the ware's.
        EXPECT_TRUE(std::is_sorted(s.mtWareStatByRelay.begin(), s.mtWareStatByRelay.end(),
                                   [](const TRetailSaleRow& a, const TRetailSaleRow& b) {
                                       // The names are compared in order, and the ware's name
                                       // decides only between rows of the same group. Rows equal
                                       // in both, such as the water under three payments, may
                                       // stand in any order.
                                       return std::tie(a.fullGName, a.wareName) < std::tie(b.fullGName, b.wareName);
                                   }));
    }
    const TRetailSales period = GatherClosedRelaySells(Sql(), hooks, -1, -1, SalesPeriodStart(), SalesPeriodEnd());
    // Payment -3 is cash with a discount. Its single juice is a row apart from the two sold for
    // plain cash, although ware and shift are the same.
    const TRetailSaleRow* juice = Row(period, 10, -3);
    ASSERT_NE(juice, nullptr);
    EXPECT_EQ(juice->fullGName, "Все\\Напитки\\Соки");
    EXPECT_DOUBLE_EQ(juice->sellAmt, 1);
    // The 120 is interval 1's cash juice alone. Interval 3's cost of 6000 and the open shift's 60,
    // both also under payment 0, must stay out.
    EXPECT_DOUBLE_EQ(Payment(period, 0)->selfSum, 120);
}

TEST_F(ShiftSales, CheckStatisticsPerDay)
{
    // The range starts on 29 February, a day before the fixture's period, because interval 1
    // starts then and its checks are expected under that day.
    const std::vector<TCheckStatDay> days = GatherCheckStat(Sql(), At(29, 0, 2), SalesPeriodEnd());
    ASSERT_EQ(days.size(), 3u);
    struct TExpected {
        rtl::TDateTime day;
        std::int32_t checks;
        double profit;
        std::optional<double> middle;
    };
    // Returns lower the sum but not the number of checks. On 1 March, 4 checks for 400 and a
    // return of 50 give 350, an average of 87.5. On 2 March there are only returns of 30, so the
    // sum is negative, and with 0 checks there is no average.
    const TExpected expected[] = {
        {rtl::EncodeDate(2024, 2, 29), 10, 1000, 100.0},
        {rtl::EncodeDate(2024, 3, 1), 4, 400 - 50, 350.0 / 4},
        {rtl::EncodeDate(2024, 3, 2), 0, -30, std::nullopt},  // returns only
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(days[i].date.Value(), expected[i].day.Value());
        EXPECT_EQ(days[i].checkAmount, expected[i].checks);
        EXPECT_DOUBLE_EQ(days[i].profit, expected[i].profit);
        EXPECT_EQ(days[i].MiddleCheckSum(), expected[i].middle);
    }
    EXPECT_TRUE(GatherCheckStat(Sql(), rtl::EncodeDate(2024, 5, 1), rtl::EncodeDate(2024, 5, 2)).empty());
}

TEST_F(ShiftSales, DiscountCardsCountUsesInsideThePeriod)
{
    const std::vector<TDscCardUse> uses = GatherDscCards(Sql(), SalesPeriodStart(), SalesPeriodEnd());
    ASSERT_EQ(uses.size(), 4u) << "the uses on the bounds are listed";
    const char* cards[] = {"A-1", "A-1", "A-1", "B-2"};
    const double sums[] = {5, 7, 1, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uses[i].cardNum, cards[i]);
        EXPECT_DOUBLE_EQ(uses[i].sumDiscount, sums[i]);
        // The count excludes the bounds. Card A-1 has three uses listed, but only the one on 1
        // March at 10:00 lies strictly inside, so each of its rows shows 1, not 3.
        EXPECT_EQ(uses[i].usedCount, 1) << "but not counted, row " << i;
    }
    EXPECT_EQ(uses[1].usedAt, rtl::DateTimeToStr(At(1, 10)));
    // Two times on the same day are shortened to a single date; the hours do not appear in the
    // text.
    EXPECT_EQ(DscCardPeriod(At(1, 0), At(1, 23)), " за " + rtl::DateToStr(At(1, 0)));
    EXPECT_EQ(DscCardPeriod(At(1, 0), At(3, 0)),
              " за период с " + rtl::DateToStr(At(1, 0)) + " по " + rtl::DateToStr(At(3, 0)));
}

TEST_F(ShiftSales, TheShiftsMotionAfterWareStatIsRebuilt)
{
    // The bag is inserted without an NDS value, which lets the test tell a missing rate from a
    // rate of zero.
    Sql().ExecSQL("INSERT INTO Wares (Code, Name, GroupCode, IsService) VALUES (16, 'Пакет', 1, 0)");
    // The line joins receipt 100 of the fixture, a sale in the open shift, so no new receipt is
    // needed for it to count.
    Sql().ExecSQL("INSERT INTO WareSell (WsID, CheckID, WareCode, IsReturn, Amount, Cost, OrigPrice, SelfPrice) "
                  "VALUES (0, 100, 16, 0, 2, 10, 5, 2)");
    // No receipt of the open shift has cigarettes, so this row can disappear only if the rebuild
    // clears the table. If the rebuild merely updated the wares sold, the 99 would stay.
    Sql().ExecSQL("INSERT INTO WareStat (WareCode, Amount, Cost, GroupCode) VALUES (12, 99, 999, 3)");
    // The rebuild has to follow the inserts and precede GatherShopMotion, which is checked against
    // the rebuilt figures.
    RebuildWareStat(*storage_);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM WareStat WHERE WareCode = 12"), 0) << "the old rows are gone";
    EXPECT_EQ(Num("SELECT SUM(Amount) FROM WareStat WHERE WareCode = 11"), -1) << "returned only: negative";
    EXPECT_EQ(Num("SELECT SUM(Cost) FROM WareStat WHERE WareCode = 11"), -55);
    const TShopMotion m = GatherShopMotion(Sql());
    struct TExpected {
        std::int32_t code;
        double realization, cost;
        std::optional<double> nds;
    };
    // Juice 100 at 20 %; water -55 at 10 %; the bag has no rates.
    const TExpected expected[] = {
        {11, -1, -55, -5.0},
        {16, 2, 10, std::nullopt},
        {10, 1, 100, 16.6667},
    };
    for (const TExpected& e : expected) {
        SCOPED_TRACE(e.code);
        const auto it = std::find_if(m.wares.begin(), m.wares.end(), [&e](const TShopMotionWare& w) { return w.code == e.code; });
        // The iterator is read right after this, so a missing ware has to end the test here.
        ASSERT_NE(it, m.wares.end());
        EXPECT_DOUBLE_EQ(it->realization, e.realization);
        EXPECT_DOUBLE_EQ(it->cost, e.cost);
        EXPECT_EQ(it->ndsSum, e.nds);
        EXPECT_FALSE(it->npSum) << "no sales tax";
    }
    // A ware without a rate has no entry at all, rather than one of zero.
    EXPECT_EQ(m.wareNdsSums.count(16), 0u);
}

// Runs the same data through the report module up to the finished pages. The module's questions
// are answered by ports and its lookups by the hooks of the base fixture.
class ShiftSalesReports : public ShiftSales {
protected:
    void SetUp() override
    {
        ShiftSales::SetUp();
        module = std::make_unique<TReportModule>("", ports);
        TReportModuleServices s;
        s.db = &Sql();
        s.paymentName = hooks.paymentName;
        s.parentsGroupNames = hooks.parentsGroupNames;
        s.accountClientName = hooks.accountClientName;
        // The page test does not rebuild WareStat itself. The shop motion totals it expects depend
        // on the module calling this first.
        s.rebuildWareStat = [this] { RebuildWareStat(*storage_); };
        module->SetServices(std::move(s));
    }
    // Reads the last report shown, page by page in order, and returns an empty list if none was
    // shown.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> all;
        if (ports.shown.empty()) return all;
        for (std::size_t p = 0; p < ports.shown.back().pages.size(); ++p)
            for (const std::string& t : ports.shown.back().PageTexts(p)) all.push_back(t);
        return all;
    }
    // Returns up to n texts that follow the first exact match of the label, so a test can check
    // the figures beside a caption without knowing their place on the page. A label that is not
    // found gives an empty list, which then fails the comparison.
    std::vector<std::string> After(const std::string& label, std::size_t n) const
    {
        const std::vector<std::string> all = Texts();
        const auto it = std::find(all.begin(), all.end(), label);
        if (it == all.end()) return {};
        // The number is cut to what remains after the label, so a label near the end of the report
        // does not lead past the end of the list.
        return {it + 1, it + 1 + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, all.end() - it - 1))};
    }
    // Declared before the module, so it is destroyed after it and outlives the module that was
    // given it.
    TSalesPorts ports;
    std::unique_ptr<TReportModule> module;
};

TEST_F(ShiftSalesReports, OnThePageModel)
{
    // A shift is named, so the period is left empty; -1 takes the whole shift instead of one
    // interval.
    module->ShowClosedRelaySellsReport(2, -1, {}, {});
    ASSERT_EQ(ports.shown.size(), 1u);
    // Shift 2: water 5 for 250 (LNR), 2 for 100 and 1 for 50 on accounts;
    // cigarettes 3 for 300 and the correction of 10.
    EXPECT_EQ(After("Всего:", 1), std::vector<std::string>{rtl::FormatFloat("0.00", 710)});
    EXPECT_EQ(After("Все\\Напитки", 1).size(), 1u);
    EXPECT_EQ(After("Тип оплаты", 3).back(), "Доход");

    // The stock the shop's counters hold puts the groups in the report.
    Sql().ExecSQL("UPDATE Wares SET Amount = 5 WHERE Code IN (10, 11)");
    module->ShowShopMReport();
    ASSERT_EQ(ports.shown.size(), 2u);
    // Juice 100 less the returned water 55 gives 45. VAT is 16.67 less 5, about 11.67. The bag of
    // the earlier test is not in this database.
    EXPECT_EQ(After("Всего:", 2), (std::vector<std::string>{rtl::FormatFloat("0.00", 45),
                                                            rtl::FormatFloat("0.00", 100.0 * 20 / 120 - 5)}));
    // The VAT per ware stays in the module after the report is shown and can be read from there.
    EXPECT_DOUBLE_EQ(module->WareNdsSums().at(11), -5);
    // Dropping the shift report leaves one entry, so the next report makes it two again and the
    // one after that three.
    ports.shown.erase(ports.shown.begin());

    ports.period = {At(29, 0, 2), SalesPeriodEnd()};
    module->ShowCheckStatReport();
    ASSERT_EQ(ports.shown.size(), 2u);
    // The checks are 10 + 4 + 0 = 14 and the sums 1000 + 350 - 30 = 1320, the three days of the
    // statistics test.
    EXPECT_EQ(After("Итого:", 2), (std::vector<std::string>{"14", rtl::FormatFloat("0.00", 1320)}));

    ports.period = {SalesPeriodStart(), SalesPeriodEnd()};
    module->ShowDscCardsReport();
    ASSERT_EQ(ports.shown.size(), 3u);
    EXPECT_EQ(Texts().front(), "Скидочные карточки" + DscCardPeriod(SalesPeriodStart(), SalesPeriodEnd()));
    // The total takes in the uses on the bounds as well: 5 + 7 + 1 + 3 = 16.
    EXPECT_EQ(After("Итого:", 1), std::vector<std::string>{rtl::FormatFloat("0.00", 16)});
}

TEST_F(ShiftSalesReports, NoDataOrACancelledPeriod)
{
    // The fixture has no checks in May, so the report has nothing to show: one notice appears and
    // no page.
    ports.period = {rtl::EncodeDate(2024, 5, 1), rtl::EncodeDate(2024, 5, 2)};
    module->ShowCheckStatReport();
    EXPECT_TRUE(ports.shown.empty());
    EXPECT_EQ(ports.infos, std::vector<std::string>{std::string(kCheckStatNoDataCaption) + ": " + kCheckStatNoData});
    ports.infos.clear();
    // With no period the dialog counts as cancelled. Unlike an empty result this must stay silent,
    // which is why the earlier notice was cleared first.
    ports.period.reset();
    module->ShowCheckStatReport();
    module->ShowDscCardsReport();
    EXPECT_TRUE(ports.shown.empty());
    EXPECT_TRUE(ports.infos.empty());
}

}  // namespace
}  // namespace warehouse::stock::testing
