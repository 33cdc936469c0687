// The statement payment windows' statements over a station's clients and
// accounts: which accounts a fuel or ware sale may be charged to, in the
// driver and vehicle steps of two-account booking.
#include "station/data/statement_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/db/station_schema.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

// Runs the generated filters and queries against a seeded database and compares the account or
// client numbers that come back, so most checks hold whatever the SQL wording. Each test starts
// from the rows inserted in SetUp, and both tests share them. The helpers turn a bare condition or
// a complete query into a list of numbers, which the tests match against exact lists.
class StatementSelectionTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        // Must come before the inserts, which need the Clients and accounts tables.
        data::stationdb::CreateStationSchema(*connection);
        // Apart from its number, each account differs from money account 10 in at most two
        // columns, so a wrong entry in a result points to the condition at fault. A new row can
        // change many of the expected lists below.
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsDisabled) VALUES (1, 'Альфа', 0), (2, 'Бета', 0), "
             "(3, 'Закрыта', 1)");
        // account, client, type, product, by card, vehicle, blocked
        Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, ByCard, IsVehicleAccount, "
             "IsBlocked) VALUES "
             "(0, 1, 0, 0, 0, 0, 0), "      // the zero (new) account
             "(10, 1, 0, 0, 0, 0, 0), "     // money, any product
             "(11, 1, 1, 92, 0, 0, 0), "    // fuel 92
             "(12, 1, 1, 95, 0, 0, 0), "    // fuel 95
             "(13, 1, 7, 255, 0, 0, 0), "   // unlimited fuel, no single product
             "(14, 1, 0, 255, 0, 0, 0), "   // money for wares
             "(15, 1, 0, 0, 1, 0, 0), "     // by card
             "(16, 1, 0, 0, 0, 1, 0), "     // vehicle of client 1
             "(17, 1, 0, 0, 0, 1, 1), "     // blocked vehicle
             "(20, 2, 0, 0, 0, 1, 0), "     // vehicle of client 2
             "(30, 3, 0, 0, 0, 0, 0)");     // a disabled client's
    }
    // The filter becomes the whole where clause and no parameters are bound. Sorting lets the
    // expected lists be written in ascending order.
    std::vector<int> Accounts(const std::string& filter)
    {
        std::vector<int> out;
        for (const auto& r : connection->Query("select AccountNumber from accounts where " + filter +
                                               " order by AccountNumber")
                                 .Rows)
            out.push_back(rtl::VarToInt(r[0]));
        return out;
    }
    // Reads only the first column and adds no sorting, so row order comes from the query itself.
    // It serves account queries too.
    std::vector<int> Clients(const std::string& sql)
    {
        std::vector<int> out;
        for (const auto& r : connection->Query(sql).Rows)
            out.push_back(rtl::VarToInt(r[0]));
        return out;
    }
};

TEST_F(StatementSelectionTest, SelectorAccountsByProductStepAndOptions)
{
    TStatementOptions none, zero, unlimited, two, same;
    zero.forbidZeroAccount = true;
    unlimited.unlimitedFuelAccounts = true;
    two.twoAccounts = true;
    same.twoAccounts = true;
    same.sameOrganization = true;
    // A step of {92, true, 10, 1} is the vehicle step for product 92 after driver account 10 of
    // client 1. Account 20 belongs to client 2, so it drops out once the same organization is
    // required.
    const struct {
        const char* name;
        TStatementStep step;
        TStatementOptions options;
        std::vector<int> accounts;
    } cases[] = {
        {"fuel 92", {92}, none, {0, 10, 11, 16, 17, 20, 30}},
        {"without the zero account", {92}, zero, {10, 11, 16, 17, 20, 30}},
        {"a ware sale takes product 255", {0}, none, {0, 10, 14, 16, 17, 20, 30}},
        {"a ware sale on unlimited fuel", {-1}, unlimited, {0, 10, 13, 14, 16, 17, 20, 30}},
        {"driver step of two accounts", {92}, two, {0, 10, 11, 30}},
        {"vehicle step", {92, true, 10, 1}, two, {16, 17, 20}},
        {"vehicle of the driver's organization", {92, true, 10, 1}, same, {16, 17}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Accounts(SelectorAccountFilter(c.step, c.options)), c.accounts) << c.name;
    // Disabled clients are dropped here, not by the account filter, which still returns account 30
    // of client 3.
    EXPECT_EQ(Clients(SelectorClientsQuery({92}, none)), (std::vector<int>{1, 2})) << "the disabled client is left out";
    EXPECT_EQ(Clients(SelectorClientsQuery({92, true, 10, 1}, same)), std::vector<int>{1});
    TStatementOptions byName;
    byName.sortByName = true;
    // Only the text is checked, as :ClientCode would need a value. The parentheses keep any "or"
    // inside the filter from bypassing the client condition.
    EXPECT_NE(SelectorAccountsQuery({92}, byName).find("(ClientCode = :ClientCode) and ("), std::string::npos);
    EXPECT_NE(SelectorAccountsQuery({92}, byName).find(" order by AccountName"), std::string::npos);
}

TEST_F(StatementSelectionTest, ByClientAccountsAndCodes)
{
    TStatementOptions none, same;
    same.sameOrganization = true;
    // Unlike the selector filter for the same product, this one admits account 14 and drops
    // blocked account 17.
    EXPECT_EQ(Accounts(ByClientAccountFilter({92}, none)), (std::vector<int>{0, 10, 11, 14, 16, 20, 30}))
        << "money kinds or the product itself; blocked accounts left out";
    EXPECT_EQ(Accounts(ByClientAccountFilter({92, true, 10, 1}, same)), std::vector<int>{16});
    EXPECT_EQ(Clients(ByClientClientsQuery({92}, none)), (std::vector<int>{1, 2}));
    // The client number is passed in directly, so this query runs without a bound parameter.
    EXPECT_EQ(Clients(ByClientAccountsQuery({92}, none, 2)), std::vector<int>{20});
    EXPECT_EQ(StatementPaymentCode(-1, false), -1) << "a cancelled driver choice";
    EXPECT_EQ(StatementPaymentCode(16, true), 16);
    // Driver account 10 is 0x0A and comes back with 0x20000000 added, while vehicle account 16
    // above is unchanged.
    EXPECT_EQ(StatementPaymentCode(10, false), 0x2000000A);
}

}  // namespace
}  // namespace station
