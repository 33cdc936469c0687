// Account report figures on a station database: balances, debtors, the
// client summary, the fuel summary and the unassigned fuelings.
#include "station/cards/account_reports.h"

#include <gtest/gtest.h>

#include "station/cards/tests/accounts_fixture.h"

namespace station {
namespace {

// Writes clients, accounts, payments and fuelings into the fixture's station database and checks
// the figures TAccountReports computes from them. Each test sets up its own rows through the
// fixture's helpers and then calls the report, mostly for March 2026, with rows just outside the
// period or with client or account 0 to show what is left out.
rtl::TDateTime Day(int y, int m, int d) { return rtl::EncodeDate(y, m, d); }
// The end is 86399/86400 of a day into 31 March, that is 23:59:59, so the last day counts almost
// whole while 1 April at midnight falls outside.
const TAccountsPeriod kMarch{Day(2026, 3, 1), rtl::TDateTime(Day(2026, 3, 31).Value() + 86399.0 / 86400)};
double Money(rtl::Currency c) { return c.ToDouble(); }

class AccountReportsTest : public testing::AccountsStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the reports are built on the connection it
        // provides.
        AccountsStoreTest::SetUp();
        reports = std::make_unique<TAccountReports>(*connection);
    }
    std::unique_ptr<TAccountReports> reports;
};

TEST_F(AccountReportsTest, SummaryBalanceAddsUpBeforeAndWithinThePeriod)
{
    Client(0, "Новые");
    Client(1, "Альфа");
    Client(2, "Бета");
    Account(1, 1);
    // The February rows make the opening balance: 500 - 300 = 200. With March it becomes 200 + 200
    // - 450 = -50.
    Payment("2026-02-10 10:00:00.000", 1, 500);
    Fueling("2026-02-11 10:00:00.000", 1, 1, 92, 50, 6, 300);
    Payment("2026-03-01 00:00:00.000", 1, 200);  // the first moment of the period counts in it
    Fueling("2026-03-15 10:00:00.000", 1, 1, 92, 50, 9, 450);
    Payment("2026-04-01 00:00:00.000", 1, 999);  // after the period
    const auto rows = reports->SummaryBalance(kMarch);
    ASSERT_EQ(rows.size(), 2u) << "client 0 is left out";
    EXPECT_EQ(rows[0].ClientName, "Альфа");
    EXPECT_DOUBLE_EQ(Money(rows[0].InitialBalance), 200);
    EXPECT_DOUBLE_EQ(Money(rows[0].Paid), 200);
    EXPECT_DOUBLE_EQ(Money(rows[0].Getted), 450);
    EXPECT_DOUBLE_EQ(Money(rows[0].FinalBalance), -50);
    EXPECT_EQ(rows[1].ClientName, "Бета");
    EXPECT_DOUBLE_EQ(Money(rows[1].FinalBalance), 0) << "nothing at all counts as 0";
}

TEST_F(AccountReportsTest, DebtorsKeepEqualSumsAndDropThoseWhoPaidMore)
{
    Client(1, "Яблоко");
    Client(2, "Арбуз");
    Client(3, "Вишня");
    // Client 1 owes 100 - 100 = 0 and stays, client 2 owes 200 - 50 - 20 = 130, and client 3 paid
    // 80 for 50 and drops out. The fueling of client 0 makes no debtor.
    Fueling("2026-03-01 10:00:00.000", 1, 1, 92, 50, 2, 100);
    Payment("2026-03-02 10:00:00.000", 1, 100);
    Fueling("2026-03-01 11:00:00.000", 2, 2, 92, 50, 4, 200);
    Payment("2026-03-03 10:00:00.000", 2, 50);
    Payment("2026-03-04 10:00:00.000", 2, 20);
    Fueling("2026-03-01 12:00:00.000", 3, 3, 92, 50, 1, 50);
    Payment("2026-03-04 10:00:00.000", 3, 80);
    Fueling("2026-03-01 13:00:00.000", 0, 0, 92, 50, 1, 50);
    const auto rows = reports->Debtors();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ClientName, "Арбуз") << "ordered by name";
    EXPECT_DOUBLE_EQ(Money(rows[0].Debt()), 130);
    ASSERT_TRUE(rows[0].LastPaymentTime);
    // Of the two payments of this client the later one counts.
    EXPECT_EQ(rtl::DateOf(*rows[0].LastPaymentTime), Day(2026, 3, 4));
    EXPECT_EQ(rows[1].ClientName, "Яблоко");
    EXPECT_DOUBLE_EQ(Money(rows[1].Debt()), 0);

    reports->PutDebtorInStopList(2);
    EXPECT_TRUE(reports->Debtors()[0].InStopList);
    // The clients stay in the database, so the empty list shows that debtors come from the
    // movements.
    Sql("DELETE FROM AllAccTrans");
    EXPECT_TRUE(reports->Debtors().empty());
}

TEST_F(AccountReportsTest, ClientSummaryGroupsByProductAndUnitPrice)
{
    Client(1, "Альфа");
    Account(1, 1);
    Account(2, 1);
    Fueling("2026-03-01 10:00:00.000", 1, 1, 92, 50, 2, 100);
    Fueling("2026-03-02 10:00:00.000", 1, 2, 92, 50, 3, 150);  // the same unit price: one row
    // The unit price is cost by amount, 90 / 2 = 45, although the fueling carries the price 50.
    Fueling("2026-03-03 10:00:00.000", 1, 1, 92, 50, 2, 90);   // 45.00 a litre: another
    Fueling("2026-03-04 10:00:00.000", 1, 1, 95, 60, 1, 60);
    Fueling("2026-04-04 10:00:00.000", 1, 1, 95, 60, 1, 60);   // outside
    const auto rows = reports->ClientSummary(1, kMarch);
    ASSERT_EQ(rows.size(), 3u);
    // Rows run by product and then by unit price, so 45 comes before 50. The 50 row joins two
    // accounts of the client: 2 + 3 = 5 litres and 100 + 150 = 250.
    EXPECT_DOUBLE_EQ(Money(rows[0].productprice), 45);
    EXPECT_DOUBLE_EQ(Money(rows[1].productprice), 50);
    EXPECT_DOUBLE_EQ(rows[1].amtsum, 5);
    EXPECT_DOUBLE_EQ(Money(rows[1].costsum), 250);
    EXPECT_EQ(rows[1].ProductName, "АИ-92");
    EXPECT_EQ(rows[2].productcode, 95);
}

TEST_F(AccountReportsTest, FuelSummaryCrossesClientsAndProducts)
{
    Client(1, "Альфа");
    Client(2, "Бета");
    // Clients alone are not enough: a period without fuelings throws instead of giving an empty
    // summary.
    EXPECT_THROW(reports->FuelSummary(kMarch, false), TAccountsError);
    // With the option 2.4 litres become 2 and 120.004 becomes 120, so the total is 120 + 60 + 50 =
    // 230. Without it the amount stays 2.4.
    Fueling("2026-03-01 10:00:00.000", 1, 1, 92, 50, 2.4, 120.004);
    Fueling("2026-03-02 10:00:00.000", 2, 2, 95, 60, 1, 60);
    Fueling("2026-03-03 10:00:00.000", 2, 2, 92, 50, 1, 50);
    const TFuelSummary s = reports->FuelSummary(kMarch, true);
    EXPECT_EQ(s.products, (std::vector<std::int32_t>{92, 95}));
    ASSERT_EQ(s.clients.size(), 2u);
    EXPECT_EQ(s.clients[1].second, "Бета");
    EXPECT_DOUBLE_EQ(s.cells.at({1, 92}).amount, 2) << "whole litres with the option";
    EXPECT_DOUBLE_EQ(Money(s.cells.at({1, 92}).cost), 120);
    EXPECT_DOUBLE_EQ(Money(s.totalCost), 230);
    EXPECT_DOUBLE_EQ(reports->FuelSummary(kMarch, false).cells.at({1, 92}).amount, 2.4);
}

TEST_F(AccountReportsTest, UnassignedFuelingsAreAccountZerosNewestFirst)
{
    Fueling("2026-03-01 10:00:00.000", 0, 0, 92, 50, 2, 100);
    Fueling("2026-03-05 10:00:00.000", 0, 0, 95, 60, 1, 60);
    // The latest fueling belongs to account 3 and must not appear, so the one of 5 March comes
    // first.
    Fueling("2026-03-06 10:00:00.000", 1, 3, 95, 60, 1, 60);
    const auto rows = reports->UnassignedFuelings(kMarch);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ProductName, "АИ-95");
    EXPECT_EQ(rtl::DateOf(rows[1].TransTime), Day(2026, 3, 1));
}

}  // namespace
}  // namespace station
