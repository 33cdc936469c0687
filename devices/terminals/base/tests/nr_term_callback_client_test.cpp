// The maker's-terminal client: store mode (kept in order, replayed after a
// committed card write, dropped after a failed one, never kept for a
// service the host lacks), the older hosts' card journal form and the
// fixed answers without a service.
#include "devices/terminals/base/nr_term_callback_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "devices/terminals/base/tests/fake_host.h"
#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

using testing::FakeHostTables;
using testing::Host;

// The zero fill leaves unset fields at a known value, and the header gives the record's size and
// level. The chip serial is the same for every card made here, so the expected texts of the status
// query can spell it out; issuer, account and printed number are kept apart to show which of them
// a call uses.
NrCardIdent Card(std::int32_t issuer, std::int32_t account, std::int32_t printed)
{
    NrCardIdent c{};
    c.header.size = sizeof c;
    c.header.level = 1;
    c.issuerCode = issuer;
    c.accountNumber = account;
    c.printedNumber = printed;
    std::strcpy(c.chipSerial, "04A1B2C3");
    return c;
}

// The amount follows from the quantity with the price taken per 1000 units: 10000 gives 10000 *
// 52.5 / 1000 = 525, and 2000 gives 105. The multiplication by 52.5 comes first, so the division
// is done in floating point and small quantities are not cut to zero.
NrCardOperation Debit(std::int32_t tran, std::int32_t qty)
{
    NrCardOperation op{};
    op.header.size = sizeof op;
    op.header.level = 1;
    op.tranId = tran;
    op.productCode = 95;
    op.quantity = qty;
    op.price = 52.5;
    op.amount = qty * 52.5 / 1000;
    return op;
}

// The same record serves LogCardBonusCharge and LogVestedDiscount, so the tests below can feed
// either service from here.
NrBonusEvent Bonus(std::int32_t tran, std::int32_t points)
{
    NrBonusEvent e{};
    e.header.size = sizeof e;
    e.header.level = 1;
    e.tranId = tran;
    e.points = points;
    return e;
}

// Debits and bonus charges share one list, so the replay keeps the order across both kinds of
// call, not just within one kind.
TEST(NrTermCallbackClient, StoredOperationsAreReplayedInOrder)
{
    Host().Reset();
    FakeHostTables host(33);
    TRudNrTermCallbackClient client(&host.pci);
    client.StoreOperations = true;
    EXPECT_EQ(client.RecordNrCardDebit2(Card(12, 345, 7), Debit(1, 10000)), 0);
    EXPECT_EQ(client.RecordNrCardDebit2(Card(12, 345, 7), Debit(2, 5000)), 0);
    EXPECT_EQ(client.LogCardBonusCharge(Bonus(2, 40)), 0);
    EXPECT_TRUE(Host().Calls().empty());  // nothing before the card write is committed

    // The replay also ends store mode. The flag has to be off before the stored calls run again,
    // otherwise they would be put back into the list instead of reaching the host.
    client.ApplyStoredOperations();
    EXPECT_FALSE(client.StoreOperations);
    EXPECT_TRUE(client.StoredOperations.empty());
    EXPECT_EQ(Host().Calls(), (std::vector<std::string>{"RecordNrCardDebit2 issuer=12 tran=1",
                                                         "RecordNrCardDebit2 issuer=12 tran=2",
                                                         "LogCardBonusCharge tran=2 points=40"}));
}

TEST(NrTermCallbackClient, FailedCardWriteSendsNothing)
{
    Host().Reset();
    FakeHostTables host(33);
    TRudNrTermCallbackClient client(&host.pci);
    client.StoreOperations = true;
    client.RecordNrCardDebit2(Card(12, 345, 7), Debit(1, 10000));
    client.LogCardBonusCharge(Bonus(1, 5));
    // This is the sequence for a failed card write: leave store mode, then drop the list. Clearing
    // the flag alone sends nothing and drops nothing; the ApplyStoredOperations that follows would
    // send both entries if the list had survived.
    client.StoreOperations = false;
    client.ClearStoredOperations();
    client.ApplyStoredOperations();
    EXPECT_TRUE(Host().Calls().empty());
}

TEST(NrTermCallbackClient, RecordingByTableVersion)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool store;
        std::function<std::int32_t(TRudNrTermCallbackClient&)> call;
        // Entries in StoredOperations right after the call, before the replay empties the list.
        std::size_t kept;
        std::vector<std::string> sent;  // after ApplyStoredOperations when storing
    };
    // Account 345 and printed number 99 differ on purpose: the older form is expected as
    // 0012-000345, so it is built from the issuer padded to four digits and the account padded to
    // six, not from the printed number.
    auto debit2 = [](TRudNrTermCallbackClient& c) { return c.RecordNrCardDebit2(Card(12, 345, 99), Debit(5, 2000)); };
    auto bonus = [](TRudNrTermCallbackClient& c) { return c.LogCardBonusCharge(Bonus(3, 7)); };
    const Row rows[] = {
        {"v1 store mode keeps nothing for a missing service", 1, true, debit2, 0, {}},
        {"v1 sends nothing", 1, false, debit2, 0, {}},
        {"v2 debit goes out in the older form", 2, false, debit2, 0, {"RecordNrCardDebit 0012-000345 tran=5 qty=2000"}},
        {"v2 store mode keeps the older form", 2, true, debit2, 1, {"RecordNrCardDebit 0012-000345 tran=5 qty=2000"}},
        {"v3 debit goes out in the new form", 3, false, debit2, 0, {"RecordNrCardDebit2 issuer=12 tran=5"}},
        {"v5 bonus charge needs 6", 5, true, bonus, 0, {}},
        {"v7 bonus charge in the old form", 7, false, bonus, 0, {"LogCardBonusChargeOld tran=3 points=7"}},
        {"v13 bonus charge as a record", 13, true, bonus, 1, {"LogCardBonusCharge tran=3 points=7"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(row.version);
        TRudNrTermCallbackClient client(&host.pci);
        client.StoreOperations = row.store;
        // The answer is 0 in every row, also where the host has no such service, so a caller
        // cannot tell from the result whether anything was sent or kept.
        EXPECT_EQ(row.call(client), 0);
        EXPECT_EQ(client.StoredOperations.size(), row.kept);
        if (row.store) {
            EXPECT_TRUE(Host().Calls().empty());
            client.ApplyStoredOperations();
        }
        // One comparison serves both modes: without store mode the call has already gone out, with
        // it the replay above has just sent it. The kept debit of table version 2 therefore has to
        // come out in the older form as well.
        EXPECT_EQ(Host().Calls(), row.sent);
    }
}

TEST(NrTermCallbackClient, CardStatusAndBalanceWithoutTheService)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        std::vector<std::string> sent;
        // Without the service the balance is 2147483647, the largest signed 32-bit value, and the
        // flag is 0; a real balance such as 1500.5 comes with flag 1.
        double balance;
        std::int32_t flag;
    } rows[] = {
        {"v2 names the card by issuer and printed number", 2, {"QueryCardStatus"}, 2147483647.0, 0},
        {"v19 asks with the card's identification", 19, {"QueryNrCardStatus 04A1B2C3 kind=1"}, 2147483647.0, 0},
        {"v20 has the balance", 20, {"QueryNrCardStatus 04A1B2C3 kind=1", "GetClientBalance"}, 1500.5, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(row.version);
        TRudNrTermCallbackClient client(&host.pci);
        EXPECT_EQ(client.QueryNrCardStatus(Card(12, 345, 678), 1), 0);
        // Neither outcome yields -1, so a 0 afterwards proves that the client wrote the flag even
        // when it had no service to ask.
        std::int32_t flag = -1;
        EXPECT_EQ(client.GetClientBalance(1, 2, flag), row.balance);
        EXPECT_EQ(flag, row.flag);
        EXPECT_EQ(Host().Calls(), row.sent);
        // The recorded call of version 2 holds no card number, so the text is checked separately.
        // It carries the printed number 678, unlike the older debit form, which carries the
        // account.
        if (row.version == 2) {
            EXPECT_EQ(Host().lastText, "0012-000678");
        }
    }
}

TEST(NrTermCallbackClient, StoredRefundKeepsItsOwnCopies)
{
    Host().Reset();
    FakeHostTables host(33);
    TRudNrTermCallbackClient client(&host.pci);
    client.StoreOperations = true;
    {
        // The caller's records and texts are gone before the replay.
        std::string text1 = "card", text2 = "holder", lines = "lines";
        std::vector<std::uint8_t> data = {1, 2, 3};
        NrRefundRecord refund{};
        refund.header.level = 4;
        refund.text1 = text1.c_str();
        refund.text2 = text2.c_str();
        NrRefundResult result{};
        result.header.level = 5;
        result.checkLines = lines.c_str();
        result.data = data.data();
        result.dataLength = 3;
        EXPECT_EQ(client.RefundPerformed(&refund, &result, 9, 0), 0);
        // Null records are valid input: the call is stored like the other one and replayed with
        // nulls, which the fake host shows as dashes.
        EXPECT_EQ(client.RefundPerformed(nullptr, nullptr, 10, 0), 0);
    }
    client.ApplyStoredOperations();
    EXPECT_EQ(Host().Calls(),
              (std::vector<std::string>{"RefundPerformed card holder 3 lines 123 c=9", "RefundPerformed - - - - - c=10"}));

    Host().Reset();
    host.table.RefundPerformed = nullptr;  // the query alone does not make the service
    client.StoreOperations = true;
    EXPECT_EQ(client.RefundPerformed(nullptr, nullptr, 1, 0), 0);
    EXPECT_TRUE(client.StoredOperations.empty());
}

// A replay that raises passes the exception on and leaves nothing to send.
class TFailingClient : public TRudNrTermCallbackClient {
public:
    using TRudNrTermCallbackClient::TRudNrTermCallbackClient;
    // Raises only outside store mode, so the recording call succeeds and the replay, which runs
    // with the flag off and through this virtual method, fails.
    std::int32_t LogVestedDiscount(const NrBonusEvent& e) override
    {
        if (!StoreOperations) throw rtl::Exception("journal unavailable");
        return TRudNrTermCallbackClient::LogVestedDiscount(e);
    }
};

TEST(NrTermCallbackClient, ReplayThatRaisesClearsTheList)
{
    Host().Reset();
    FakeHostTables host(33);
    // An operation is kept only if the host has its service, so the slot has to be filled for the
    // first entry to reach the list. A lambda without captures converts to the plain function
    // pointer the table holds.
    host.table.LogVestedDiscount = [](NrCardInterface*, const NrBonusEvent*) -> int32_t { return 0; };
    TFailingClient client(&host.pci);
    client.StoreOperations = true;
    client.LogVestedDiscount(Bonus(1, 1));
    client.RecordNrCardDebit2(Card(12, 345, 7), Debit(1, 1000));
    ASSERT_EQ(client.StoredOperations.size(), 2u);
    EXPECT_THROW(client.ApplyStoredOperations(), rtl::Exception);
    EXPECT_TRUE(client.StoredOperations.empty());
    // The debit stood behind the entry that raised. A second replay sends nothing, so that debit
    // is dropped and not delivered late.
    client.ApplyStoredOperations();
    EXPECT_TRUE(Host().Calls().empty());
}

TEST(NrTermCallbackClient, FixedAnswersWithoutTheService)
{
    Host().Reset();
    FakeHostTables host(2);
    TRudNrTermCallbackClient client(&host.pci);
    // The outputs start with contents on purpose, here three items, below the text "x" and a
    // nozzle count of 3. Without the service the client has to empty them, so a caller that
    // ignores the result does not read old data.
    std::vector<NrDelayedAddition> items(3);
    EXPECT_EQ(client.QueryDelayedCardAdditions(Card(1, 2, 3), 0, items), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(client.QueryOverdraftPossibility(NrOverdraftQuery{}), -5);
    NrBonusCalculation calc{};
    std::string text = "x";
    EXPECT_EQ(client.CalculateBonuses(calc, text), -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(client.LogVestedDiscount(Bonus(1, 1)), -1);
    TFuelingPointInfo info;
    info.NozzleCount = 3;
    EXPECT_EQ(client.GetFuelingPointInfo(4, info), -15);
    EXPECT_EQ(info.NozzleCount, 0);
    std::int32_t dt = 0;
    double dv = 0;
    EXPECT_EQ(client.GetClientDiscount(Card(1, 2, 3), dt, dv), -15);
    EXPECT_EQ(client.CheckClientForProduct(1, 2, 3, 4, 5), -15);
    EXPECT_TRUE(Host().Calls().empty());
}

}  // namespace
}  // namespace terminals
