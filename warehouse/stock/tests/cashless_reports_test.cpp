// The cashless expenditure reports on the sales fixture: per client with
// the VAT taken out of the sums, per group with two rates folded into one
// row, the own firm left out of the first only, and both on the page model.
#include "warehouse/stock/cashless_reports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/format.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

// Keeps the documents in March 2024. The one meant to fall after the period is dated with
// EncodeDate instead.
rtl::TDateTime At(int day, int hour) { return rtl::EncodeDateTime(2024, 3, day, hour, 0, 0, 0); }

// Stores five cashless documents with one ware line each, chosen to cover three VAT rates, three
// clients and a date outside the period.
class Cashless : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        struct TDoc {
            int code;
            rtl::TDateTime when;
            int client;
            double nds;
            int ware;
            double qty, price;
        };
        // Prices include VAT, and nds is the document's rate in percent. Document 1 is 2 * 60 =
        // 120, which at 20 % splits into 100 and 20. Document 5 is dated 5 April and must not
        // reach any total.
        const TDoc docs[] = {
            {1, At(1, 10), 5, 20, 10, 2, 60},  {2, At(2, 10), 5, 0, 11, 1, 50}, {3, At(2, 11), 7, 20, 12, 1, 240},
            {4, At(2, 12), 6, 10, 10, 1, 110}, {5, rtl::EncodeDate(2024, 4, 5), 5, 20, 10, 9, 10},
        };
        // Each document's code also serves as the code of its single detail row and as the link
        // between the two tables, so codes must stay unique in the list.
        for (const TDoc& d : docs) {
            Sql().ExecSQL("INSERT INTO WareCashlessExpenditure (Code, DateTime, ClientCode, DocNDS, SupplierCode, "
                          "isComplete) VALUES (?, ?, ?, ?, 0, 1)",
                          {rtl::Variant(d.code), rtl::Variant(d.when), rtl::Variant(d.client),
                           rtl::Variant(d.nds)});
            Sql().ExecSQL("INSERT INTO WareCashlessExpenditureDetails (Code, WareCashlessExpenditureCode, WareCode, "
                          "WareQuantity, WareRetailPrice) VALUES (?, ?, ?, ?, ?)",
                          {rtl::Variant(d.code), rtl::Variant(d.code), rtl::Variant(d.ware), rtl::Variant(d.qty),
                           rtl::Variant(d.price)});
        }
    }
    // Client 7 is the own firm.
    std::vector<TCashlessClient> Clients() const { return {{5, "Альфа"}, {6, "Бета"}}; }
};

TEST_F(Cashless, PerClientTheVatComesOutOfTheSums)
{
    // Client 7 is absent from the list passed in, and that keeps its 240 out of the rows.
    const std::vector<TCashlessRow> rows = GatherCashlessByClient(Sql(), Clients(), SalesPeriodStart(), SalesPeriodEnd());
    struct TExpected {
        const char* client;
        std::int32_t ware;
        double qty, summ, ret, nds;
    };
    // 120 at 20 %: 100 and 20; 50 at 0 %: all of it without VAT.
    const TExpected expected[] = {
        {"Альфа", 11, 1, 50, 50, 0},
        {"Альфа", 10, 2, 120, 100, 20},
        {"Бета", 10, 1, 110, 100, 10},
    };
    // Stops the test on a wrong count, as the loop below indexes expected by the row number.
    ASSERT_EQ(rows.size(), std::size(expected)) << "the own firm's document and the one after the period are out";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].consignee, expected[i].client);
        EXPECT_EQ(rows[i].wareCode, expected[i].ware);
        EXPECT_DOUBLE_EQ(rows[i].sumWareQuantity, expected[i].qty);
        EXPECT_DOUBLE_EQ(rows[i].summ, expected[i].summ);
        // Taking VAT out means a division, 110 / 1.1 for example, so these two sums are compared
        // with a tolerance.
        EXPECT_NEAR(rows[i].retSum, expected[i].ret, 1e-9);
        EXPECT_NEAR(rows[i].ndsSum, expected[i].nds, 1e-9);
    }
}

TEST_F(Cashless, PerGroupRatesFoldIntoOneRow)
{
    // Takes no client list, unlike the per-client report, so the sale to client 7 is included.
    const std::vector<TCashlessGroupRow> rows = GatherCashlessByGroup(Sql(), SalesPeriodStart(), SalesPeriodEnd());
    struct TExpected {
        std::int32_t group;
        const char* path;
        double sum, nds, withNds;
    };
    // Juice was sold for 120 at 20 % and 110 at 10 %. VAT has to come out at each document's rate
    // before the sums are added, 100 + 100 and 20 + 10, because the joint 230 no longer tells the
    // rates apart.
    const TExpected expected[] = {
        {1, "Все\\Напитки", 50, 0, 50},
        {2, "Все\\Напитки\\Соки", 100 + 100, 10 + 20, 110 + 120},
        {3, "Все\\Табак", 200, 40, 240},  // the own firm counts here
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        // Record numbers start at 1 and follow the order of the rows.
        EXPECT_EQ(rows[i].recNo, static_cast<std::int32_t>(i) + 1);
        EXPECT_EQ(rows[i].groupCode, expected[i].group);
        EXPECT_EQ(rows[i].groupName, expected[i].path);
        EXPECT_NEAR(rows[i].groupSum, expected[i].sum, 1e-9);
        EXPECT_NEAR(rows[i].groupNDSSum, expected[i].nds, 1e-9);
        EXPECT_NEAR(rows[i].groupSumWithNDS, expected[i].withNds, 1e-9);
    }
    const std::string period = CashlessPeriodStr(SalesPeriodStart(), SalesPeriodEnd());
    EXPECT_TRUE(period.starts_with("за период с 01"));
    // The line break belongs to the returned string.
    EXPECT_TRUE(period.ends_with(" 00:00:00\r\n"));
}

TEST_F(Cashless, BothOnThePageModel)
{
    TSalesPorts ports;
    TSalesWindows windows;
    TReportModule module("", ports);
    TReportModuleServices s;
    s.db = &Sql();
    // Leaves out client 7 again, which is why the two reports end in different totals.
    s.cashlessClients = [] { return std::vector<std::pair<std::int32_t, std::string>>{{5, "Альфа"}, {6, "Бета"}}; };
    module.SetServices(std::move(s));
    // Flattens the pages of the latest report into one list in page order. Each call reads
    // whichever report was shown last.
    auto texts = [&ports] {
        std::vector<std::string> all;
        for (std::size_t p = 0; p < ports.shown.back().pages.size(); ++p)
            for (const std::string& t : ports.shown.back().PageTexts(p)) all.push_back(t);
        return all;
    };
    // Returns the n texts that follow the first text equal to the label. A missing label gives an
    // empty list, which fails the comparison. At least n texts must follow the label, or the range
    // would run past the end.
    auto after = [&texts](const std::string& label, std::size_t n) {
        const std::vector<std::string> all = texts();
        const auto it = std::find(all.begin(), all.end(), label);
        if (it == all.end()) return std::vector<std::string>{};
        return std::vector<std::string>(it + 1, it + 1 + static_cast<std::ptrdiff_t>(n));
    };
    auto money = [](double v) { return rtl::FormatFloat("0.00", v); };
    module.ShowCashlessExpenditureSimpleReport();
    ASSERT_EQ(ports.shown.size(), 1u);
    // Without VAT 50 + 100 + 100 = 250, VAT 20 + 10 = 30, together 280.
    EXPECT_EQ(after("Всего:", 3), (std::vector<std::string>{money(250), money(30), money(280)}));
    const std::vector<std::string> first = texts();
    // One subtotal for each of the two clients.
    EXPECT_EQ(std::count(first.begin(), first.end(), std::string("Итого по получателю:")), 2);
    module.ShowCashlessExpenditureByGroupReport();
    ASSERT_EQ(ports.shown.size(), 2u);
    // The own firm's 200 and 40 come on top of the first report's totals: 250 + 200 = 450 and 30 +
    // 40 = 70.
    EXPECT_EQ(after("Всего:", 3), (std::vector<std::string>{money(450), money(70), money(520)}));

    // The module is never handed this object, yet takes the report period from it, so changing it
    // here affects the next call. June has no documents.
    windows.start = rtl::EncodeDate(2024, 6, 1);
    windows.end = rtl::EncodeDate(2024, 6, 2);
    module.ShowCashlessExpenditureByGroupReport();
    EXPECT_EQ(ports.shown.size(), 2u);
    // The whole list is compared, so this also shows that the two earlier reports raised no
    // message.
    EXPECT_EQ(ports.infos, std::vector<std::string>{"Информация: Нет данных для построения отчета"});
}

}  // namespace
}  // namespace warehouse::stock::testing
