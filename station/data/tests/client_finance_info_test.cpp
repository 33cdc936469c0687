/*
 * Checks how a client's balance and fuel limit figures, taken from the office, allow or refuse a
 * sale, and how they are kept up to date. A test builds a figure set with Info and hands it to the
 * station, which replaces the previous set, adds the account sales found in the event log, writes
 * the set to a file and tells the other workstations through the link. Debit records from other
 * workstations are then added to the same set in memory. A damaged file blocks sales on a limit
 * account until new figures arrive, while an absent one does not.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "station/data/remote_events.h"
#include "station/data/station_notices.h"
#include "station/data/tests/account_fixture.h"

namespace {

using accounttest::AccountStore;
using rtl::Currency;

class ClientFinance : public AccountStore {
protected:
    void SetUp() override
    {
        AccountStore::SetUp();
        station::RegisterClientFinanceClasses();
        // The price turns litres of 92 into money: with 50.00 a litre, 2 l cost 100.00. The result
        // of Find is used unchecked, so the base fixture has to supply product 92.
        D().Forecourt().products.Find(92)->SetPrice(Currency::FromInt(50));
    }
    // Client 3: a general entry, a diesel entry and a 92 limit.
    std::unique_ptr<station::TClientFinanceInfoCol> Info(double balance, double credit, double debit,
                                                         double limit = 100, double limitDebit = 95)
    {
        // What is left is balance plus credit less debit, so 1000, 500 and 1200 leave 300. Product
        // code 0 marks the general entry, counted in money, while the diesel entry (50) is counted
        // in litres. Product 92 gets a limit but no balance entry on purpose, so that its sales
        // fall back to the general money.
        auto col = std::make_unique<station::TClientFinanceInfoCol>();
        auto& client = col->AddClient(3);
        auto& any = static_cast<station::TBalanceByProductItem&>(client.BalanceByProductCol()->Add());
        any.ProductCode = 0;
        any.Balance = balance;
        any.CreditDepth = credit;
        any.CurrentDebit = debit;
        auto& diesel = static_cast<station::TBalanceByProductItem&>(client.BalanceByProductCol()->Add());
        diesel.ProductCode = 50;
        diesel.Balance = 40;
        auto& l = static_cast<station::TLimitByProductItem&>(client.LimitByProductCol()->Add());
        l.ProductCode = 92;
        l.Remainder = limit;
        l.CurrentDebit = limitDebit;
        return col;
    }
    // The bytes of the last account debit record of the event file.
    std::string LastDebitBytes()
    {
        auto records = log_->Enumeration();
        std::unique_ptr<data::TDataRec> rec;
        std::int64_t start = -1, size = 0, end = 0;
        while (records->Next(rec)) {
            // Moved on for every record, even one that gave no object, so that after the walk it
            // is the end of the last record and not of the last debit.
            end = records->CurrentRecordStart() + records->CurrentRecordSize();
            if (rec && rec->RecType() == int(data::RecordType::AccountDebit)) {
                start = records->CurrentRecordStart();
                size = records->CurrentRecordSize();
            }
        }
        // The walk counts from the end of the file's head.
        const std::string file = FileText(log_->EventsName());
        // Holds only if the last record ends where the file ends. In a file of 1000 bytes with end
        // at 900 the head is 100, and a record starting at 800 is cut out from byte 900.
        const std::int64_t head = static_cast<std::int64_t>(file.size()) - end;
        return start < 0 ? std::string()
                         : file.substr(static_cast<std::size_t>(head + start), static_cast<std::size_t>(size));
    }
};

// The office's balances taken on the main workstation: with the link
// server running every other workstation is told to read them too.
TEST_F(ClientFinance, NewFiguresAreAnnouncedToTheOtherWorkstations)
{
    struct TServer final : station::IStationLinkNotices {
        int told = 0;
        bool ServerRunning() override { return true; }
        void ClientBalancesToClients() override { ++told; }
    } server;
    // The station keeps a plain pointer to the local server object, so the previous link must go
    // back before this test returns. The last call also needs it back to show that the count stays
    // at 2.
    station::IStationLinkNotices* previous = D().Notices().link;
    D().Notices().link = &server;
    D().SetClientFinanceInfo(Info(1000, 0, 0));
    EXPECT_EQ(server.told, 1);
    D().SetClientFinanceInfo(Info(500, 0, 0));
    EXPECT_EQ(server.told, 2);
    D().Notices().link = previous;
    D().SetClientFinanceInfo(Info(400, 0, 0));
    EXPECT_EQ(server.told, 2) << "nobody to tell without the server";
}

TEST_F(ClientFinance, ChecksAgainstTheOfficeFigures)
{
    // Leaves 1000 + 500 - 1200 = 300.00 in the general entry, 40 l of diesel and 100 - 95 = 5 l of
    // the limit on 92.
    D().SetClientFinanceInfo(Info(1000, 500, 1200));
    // The 2 per cent discount brings a litre of 92 from 50.00 to 49.00. So 6.12 l cost 299.88 and
    // fit into 300.00, while 6.13 l cost 300.37 and do not.
    db_->Exec("INSERT INTO discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate) "
              "VALUES (3, 92, 0, 2, '2026-01-01')");
    struct Case {
        const char* name;
        int what;  // 0 balance, 1 limit
        std::int32_t client, product;
        double amount;
        bool allowed;
        const char* box;
    } cases[] = {
        {"ExactlyWhatIsLeftPasses", 0, 3, 0, 300.00, true, ""},
        {"ACentMoreIsRefused", 0, 3, 0, 300.01, false,
         "Клиент может приобрести НП и товары на сумму не более   300,00 рублей."},
        {"LitresOfAProductWithoutItsEntryCostMoneyWithTheDiscount", 0, 3, 92, 6.12, true, ""},  // 299.88
        {"LitresOverTheMoneyLeftAreRefused", 0, 3, 92, 6.13, false,
         "Клиент может приобрести НП и товары на сумму не более   300,00 рублей."},
        {"AProductEntryIsCheckedInLitres", 0, 3, 50, 40.01, false, "Клиент может приобрести не более    40,00л ДТ."},
        {"FuelLimitLeavesFive", 1, 3, 92, 5, true, ""},
        {"FuelLimitRefusesSix", 1, 3, 92, 6, false,
         "Установлен лимит на количество топлива для клиента. Клиент может приобрести не более     5,00л АИ-92."},
        {"UnknownClientPasses", 0, 2147483647, 0, 1e9, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since a passing case expects no box and would otherwise see the
        // refusal of the case before it.
        boxes_.shown.clear();
        const bool allowed = c.what == 0 ? D().CheckClientBalance(c.client, c.product, c.amount)
                                         : D().CheckClientLimit(c.client, c.product, c.amount);
        EXPECT_EQ(allowed, c.allowed);
        EXPECT_EQ(boxes_.Last(), c.box);
    }
    // Tells the caller the unit of the result: true when the product has no entry of its own and
    // the general money is returned, false when the figure is the product's own litres. A client
    // without figures gets 2147483647, which works as no restriction.
    bool general = false;
    EXPECT_DOUBLE_EQ(D().GetClientBalance(3, 92, general), 300);
    EXPECT_TRUE(general);
    EXPECT_DOUBLE_EQ(D().GetClientBalance(3, 50, general), 40);
    EXPECT_FALSE(general);
    EXPECT_EQ(D().GetClientBalance(2147483647, 0, general), 2147483647.0);
}

TEST_F(ClientFinance, TheDiscountCaseIsCheckedAgainst490)
{
    db_->Exec("INSERT INTO discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate) "
              "VALUES (3, 92, 0, 2, '2026-01-01')");
    D().SetClientFinanceInfo(Info(490, 0, 0));
    EXPECT_TRUE(D().CheckClientBalance(3, 92, 10)) << "10 l x 50.00 less 2 per cent";
    // The cost is exactly 490.00, so equality passes and one hundredth less in the balance
    // refuses.
    D().SetClientFinanceInfo(Info(489.99, 0, 0));
    EXPECT_FALSE(D().CheckClientBalance(3, 92, 10));
}

TEST_F(ClientFinance, AccountSalesAreReplayedFromTheEventLogAndFromOtherWorkstations)
{
    AddAccount(7, 0, 10000, 0);
    station::TFuelDebit sale;
    sale.price = Currency::FromInt(50);
    sale.productCode = 92;
    sale.volume = 2;
    sale.saleTime = clock_.now;
    Account(7)->DebitFuel(sale);  // 100.00 and 2 l of 92
    data::TAccountWares wares;
    wares.Add(501, "Масло", 30, 1, 0, 0, 0, 0);
    Account(7)->DebitWares(wares, "", Currency::FromInt(30), clock_.now);  // a sale without product
    // Both sales come before the figures, whose debits start at 0, so the sums expected below can
    // only come from replaying the log: 2 x 50.00 + 30.00 = 130.00 in money and 2 l on the limit.
    // The ware sale leaves the fuel limit alone.
    D().SetClientFinanceInfo(Info(1000, 0, 0, 100, 0));
    auto* client = station::FindClientFinanceInfo(D().ClientFinanceInfo(), 3);
    ASSERT_TRUE(client);
    // Points into the current figure set and is read again after the updates below, so no new set
    // may be handed over in between.
    const auto* any = station::FindClientBalanceByProduct(D().ClientFinanceInfo(), 3, 0);
    EXPECT_DOUBLE_EQ(any->CurrentDebit, 130) << "the fuel sale's money and the ware sale's";
    EXPECT_DOUBLE_EQ(station::FindClientLimitByProduct(D().ClientFinanceInfo(), 3, 92)->CurrentDebit, 2);
    EXPECT_TRUE(std::filesystem::exists(D().ClientFinanceFile())) << "kept for the next start";

    // The same record from another workstation counts once more.
    const std::string bytes = LastDebitBytes();
    ASSERT_FALSE(bytes.empty());
    // The last debit in the log is the ware sale, so 130 grows by 30 to 160. A repeated record is
    // not recognised as a duplicate: each block that can be read is added.
    D().ApplyClientBalanceUpdate(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_DOUBLE_EQ(any->CurrentDebit, 160);

    // Malformed blocks are reported and change nothing.
    struct Bad {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"CutShort", bytes.substr(0, bytes.size() / 2)},
        {"TrailingBytes", bytes + "xyz"},
        {"OnlyTheTimeAndType", bytes.substr(0, 9)},
        {"TimeOutOfRange", std::string(8, '\xFF') + bytes.substr(8)},
    };
    // The block begins with an eight-byte time and a one-byte type, which is where the lengths 9
    // and 8 come from. The debit staying at 160 shows that a block failing halfway leaves no
    // partial sum behind.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        boxes_.shown.clear();
        D().ApplyClientBalanceUpdate(reinterpret_cast<const std::uint8_t*>(b.bytes.data()), b.bytes.size());
        EXPECT_EQ(boxes_.Last().rfind("Ошибка при обновлении баланса клиента: ", 0), 0u) << boxes_.Last();
        EXPECT_DOUBLE_EQ(any->CurrentDebit, 160);
    }
}

TEST_F(ClientFinance, ADamagedFileRefusesAccountSalesAnAbsentOneLetsThemPass)
{
    AddAccount(7, 4, 1000, 0);  // a limit account: its client is checked
    bool clientChecked = false;
    D().LoadClientBalances();
    EXPECT_FALSE(D().ClientFinanceDamaged());
    EXPECT_TRUE(Account(7)->CheckFuelDebit(92, clientChecked, Currency::FromInt(50), 1, clock_.now)) << "no file";

    D().SetClientFinanceInfo(Info(1000, 0, 0));
    std::string text = FileText(D().ClientFinanceFile());
    ASSERT_GT(text.size(), 20u);
    // XOR with a non-zero value is sure to change the byte and keeps the file's length, so the
    // damage has to be noticed from the content. The temporary stream closes at the end of its
    // statement, before the file is loaded again.
    text[text.size() / 2] ^= 0x5A;
    std::ofstream(D().ClientFinanceFile(), std::ios::binary | std::ios::trunc) << text;
    D().LoadClientBalances();
    EXPECT_TRUE(D().ClientFinanceDamaged());
    boxes_.shown.clear();
    EXPECT_FALSE(Account(7)->CheckFuelDebit(92, clientChecked, Currency::FromInt(50), 1, clock_.now));
    EXPECT_TRUE(clientChecked);
    EXPECT_EQ(boxes_.Last(), std::string(station::kClientFinanceDamaged) + ".");
    // Figures from the office end the refusal.
    D().SetClientFinanceInfo(Info(1000, 0, 0));
    EXPECT_TRUE(Account(7)->CheckFuelDebit(92, clientChecked, Currency::FromInt(50), 1, clock_.now));
}

}  // namespace
