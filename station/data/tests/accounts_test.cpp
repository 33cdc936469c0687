/*
 * Checks that accounts load, accept or refuse sales, book debits and credits, and write their
 * transaction log. The tests work on a real SQLite station from the AccountStore fixture: they
 * write rows by SQL, act through TData or a loaded account, and then read the tables, the event
 * log, ltrans.csv and the recorded boxes. Loading can itself change an account, for example by a
 * monthly top-up, so rows are prepared before Account is first called. Program options switch
 * client balances, exports and waybill numbers on, and the fixture resets them for the next test.
 * Clock time stands still, so stamps and day limits can be compared exactly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "station/data/exclusive_file.h"
#include "station/data/tests/account_fixture.h"

namespace {

using accounttest::AccountStore;
using rtl::Currency;

// A limit row given by its value and its distance in days from the clock's today.
struct ActLimit {
    int value;
    int startDaysAgo;
    std::optional<int> endInDays;  // none: open-ended
};

// One row of the limit table: first the account as stored, then what loading must make of it, then
// one sale and whether it may pass.
struct LimitCase {
    const char* name;
    std::int32_t number;
    int type;
    double credit, debit;
    std::optional<double> dailyLimit;
    double dailyDebit;
    // The age of dailyDebit decides whether it still counts: with 0 it reduces today's limit, with
    // 1 it belongs to yesterday and is ignored.
    int dailyDebitDaysAgo;
    std::vector<ActLimit> actLimits;
    std::optional<double> monthlyLimit;  // with a top-up last month
    bool blocked;
    double remainder;     // after loading
    double creditAfter;   // after loading (the monthly top-up)
    double saleLitres;    // a sale at 50.00 checked today
    bool saleAllowed;
    // Counted back from the clock: 0 is a sale today, 1 the same hour yesterday.
    int saleDaysAgo;
};

class AccountLimits : public AccountStore, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AccountLimits, RemainderTopUpAndSaleCheck)
{
    const LimitCase& c = GetParam();
    AddAccount(c.number, c.type, c.credit, c.debit);
    const rtl::TDateTime today = rtl::DateOf(clock_.now);
    // An absent daily limit is stored as NULL and not as 0, because the two differ: NULL means no
    // limit and 0 forbids sales. The debit is stamped 08:00, an hour before the clock, so that
    // with 0 days it falls on today.
    db_->Exec("UPDATE accounts SET DailyLimit = ?, DailyDebit = ?, DailyDebitUpdateTime = ?, IsBlocked = ? "
              "WHERE AccountNumber = ?",
              {c.dailyLimit ? rtl::Variant(*c.dailyLimit) : rtl::Variant::Null(), c.dailyDebit,
               db::StoredDateTime(today - c.dailyDebitDaysAgo + 8.0 / 24), c.blocked ? 1 : 0, c.number});
    // The clock stands in December, so a last addition on 1 November makes a top-up due when the
    // account loads.
    if (c.monthlyLimit)
        db_->Exec("UPDATE accounts SET MonthlyLimit = ?, LastAdditionDate = '2026-11-01' WHERE AccountNumber = ?",
                  {*c.monthlyLimit, c.number});
    // The limits are keyed by their record number, as the office sends them.
    std::int32_t recId = 0;
    // Limits start at midnight of their day, so those listed are already running at 09:00. A limit
    // without an end is stored with a NULL EndTime.
    for (const ActLimit& l : c.actLimits)
        db_->Exec("INSERT INTO ActLimits (RecID, AccountNumber, ProductCode, LimitType, LimitValue, StartTime, "
                  "EndTime) VALUES (?, ?, 0, 1, ?, ?, ?)",
                  {++recId, c.number, l.value, db::StoredDateTime(today - l.startDaysAgo),
                   l.endInDays ? rtl::Variant(db::StoredDateTime(today + *l.endInDays)) : rtl::Variant::Null()});

    // This first lookup loads the account and applies the top-up, so it has to follow all the
    // inserts above.
    auto account = Account(c.number);
    ASSERT_TRUE(account);
    EXPECT_DOUBLE_EQ(account->GetRemainder(), c.remainder);
    EXPECT_DOUBLE_EQ(account->GetCredit(), c.creditAfter);
    // The top-up must reach the table as well as the object. Otherwise the next load would start
    // from the old balance.
    EXPECT_DOUBLE_EQ(Num("SELECT Credit FROM accounts WHERE AccountNumber = " + std::to_string(c.number)),
                     c.creditAfter)
        << "the balance as stored";
    // The date moves to the first day of the current month, which marks December as done. A
    // blocked account gets no top-up and is left out of this check.
    if (c.monthlyLimit && !c.blocked) {
        EXPECT_EQ(rtl::VarToStr(Value("SELECT LastAdditionDate FROM accounts WHERE AccountNumber = " +
                                      std::to_string(c.number))),
                  "2026-12-01");
    }
    bool clientChecked = true;
    // The sale costs litres times 50.00 and is held against the remainder: 16 l cost 800 and still
    // pass on a remainder of exactly 800.
    EXPECT_EQ(account->CheckFuelDebit(92, clientChecked, Currency::FromInt(50), c.saleLitres,
                                      clock_.now - c.saleDaysAgo),
              c.saleAllowed);
}

// Some rows traced. Three limits start 2, 2 and 3 days ago: the later start wins, then the earlier
// end, which leaves 200, and 4.1 l cost 205, so the sale is refused. A daily limit of 100 with 80
// spent today leaves 20, too little for 0.5 l at 25. Monthly: 300 - 200 = 100 is filled up to 500
// by adding 400, so the credit becomes 700. With 900 - 200 = 700, already over 500, nothing is
// added.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountLimits,
    ::testing::Values(
        LimitCase{"AccountZeroIsUnlimited", 0, 0, 0, 0, {}, 0, 0, {}, {}, false, 1e11, 0, 1000, true, 0},
        LimitCase{"DailyLimitZeroForbidsEverySale", 7, 0, 1000, 0, 0.0, 0, 0, {}, {}, false, 0, 1000, 0.1, false, 0},
        LimitCase{"NullDailyLimitMeansNone", 7, 0, 1000, 200, {}, 0, 0, {}, {}, false, 800, 1000, 16, true, 0},
        LimitCase{"ActLimitOverridesTheOwnDailyLimitUpwards", 7, 0, 1000, 0, 100.0, 0, 0, {{300, 1, {}}}, {}, false,
                  300, 1000, 6, true, 0},
        LimitCase{"OfTwoActLimitsStartingOnOneDayTheEarlierEndWins", 7, 0, 1000, 0, {}, 0, 0,
                  {{500, 2, {}}, {200, 2, 5}, {900, 3, {}}}, {}, false, 200, 1000, 4.1, false, 0},
        LimitCase{"YesterdaysDebitLeavesTodaysDailyLimitWhole", 7, 0, 1000, 80, 100.0, 80, 1, {}, {}, false, 100,
                  1000, 2, true, 0},
        LimitCase{"TodaysDebitReducesTheDailyLimit", 7, 0, 1000, 80, 100.0, 80, 0, {}, {}, false, 20, 1000, 0.5,
                  false, 0},
        LimitCase{"UnlimitedAccountSaleOnAnotherDayPasses", 7, 6, 0, 0, 0.0, 0, 0, {}, {}, false, 0, 0, 10, true, 1},
        LimitCase{"UnlimitedAccountSaleTodayMeetsItsDailyLimit", 7, 6, 0, 0, 0.0, 0, 0, {}, {}, false, 0, 0, 10,
                  false, 0},
        LimitCase{"MonthlyTopUpFillsUpToTheLimit", 7, 4, 300, 200, {}, 0, 0, {}, 500.0, false, 500, 700, 1, true, 0},
        LimitCase{"MonthlyTopUpAddsNothingOverTheLimit", 7, 4, 900, 200, {}, 0, 0, {}, 500.0, false, 700, 900, 1, true,
                  0},
        LimitCase{"BlockedAccountLoadsWithoutItsTopUp", 7, 4, 300, 200, {}, 0, 0, {}, 500.0, true, 100, 300, 1, true,
                  0}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(AccountStore, DisplayTextsAndBlocking)
{
    // The three accounts give 1000 - 250 = 750 in money, 40 - 10.4 = 29.6 l shown as 30, and one
    // that is blocked in the table.
    AddAccount(7, 0, 1000, 250);
    AddAccount(8, 1, 40, 10.4, 3, 95);
    AddAccount(9, 0, 10, 0);
    db_->Exec("UPDATE accounts SET IsBlocked = 1 WHERE AccountNumber = 9");
    // The stop list concerns the identification card 9, which shares its number with account 9 but
    // is a different thing.
    db_->Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (9, 1)");
    struct Case {
        const char* name;
        std::int32_t number;
        std::int32_t product;
        const char* text;
    } cases[] = {
        {"MoneyAccountWithoutAProduct", 7, 0,
         "[ООО &lt;Ромашка&gt;: Счет &lt;7&gt;] [Счет №7] [Остаток: <b><font color=\"green\">750,00 р.</font></b>]"},
        {"MoneyAccountWithItsProductInLitres", 7, 95,
         "[ООО &lt;Ромашка&gt;: Счет &lt;7&gt;] [Счет №7] [Остаток: <b><font color=\"green\">750,00 р.</font> "
         "(<font color=\"blue\">~13,12л</font>)</b>]"},
        {"FuelAccountRoundsItsLitres", 8, 95,
         "[ООО &lt;Ромашка&gt;: Счет &lt;8&gt;] [Счет №8] [Остаток: <b><font color=\"blue\">30л</font></b>]"},
        {"BlockedAccount", 9, 0,
         "[ООО &lt;Ромашка&gt;: Счет &lt;9&gt;] [Счет №9] <font color=\"red\"><b>[Счет временно не "
         "обслуживается]</b></font>"},
    };
    // The display text is markup, so the angle brackets of client and account names must arrive as
    // &lt; and &gt;, while the text's own tags stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = Account(c.number);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->GetDisplayText(c.product, ""), c.text);
    }
    station::TFreeListAccount card(D(), 9);
    EXPECT_TRUE(card.IsBlocked());
    EXPECT_TRUE(card.MustBeArrested());
    // The payment id combines the card number with 0x30000000, where Account uses 0x20000000. That
    // keeps card 9 and account 9 apart.
    EXPECT_EQ(card.GetPaymentId(), 0x30000009);
    EXPECT_EQ(card.GetDisplayText(0, ""), "[Идентификационная карта №9]");
    // The card was asked several things above, yet just one stop list record may be written for
    // it.
    EXPECT_EQ(Records(int(data::RecordType::CardFromStopListInserted)).size(), 1u);
}

// A station keeping its accounts gives every client its balance from its
// payments and account sales: at the start only when some client has none
// yet, on the accounts window's recalculation always.
TEST_F(AccountStore, ClientBalancesFromPaymentsAndSales)
{
    // The demo station's own clients, payments and sales are removed so that the sums depend on
    // the rows below alone.
    db_->Exec("DELETE FROM clients");
    db_->Exec("DELETE FROM AccPays");
    db_->Exec("DELETE FROM AllAccTrans");
    // Each balance starts at 7, a value no computation here yields, so an untouched balance can be
    // told from a computed one.
    for (int code : {1, 2, 3, 4})
        db_->Exec("INSERT INTO clients (ClientCode, ClientName, CurrentBalance) VALUES (?, ?, 7)",
                  {rtl::Variant(code), rtl::Variant("Клиент " + std::to_string(code))});
    db_->Exec("INSERT INTO AccPays (ClientCode, PaymentSum) VALUES (1, 1000)");
    db_->Exec("INSERT INTO AccPays (ClientCode, PaymentSum) VALUES (3, 50.5)");
    db_->Exec("INSERT INTO AllAccTrans (ClientCode, Cost) VALUES (1, 300)");
    db_->Exec("INSERT INTO AllAccTrans (ClientCode, Cost) VALUES (1, 200.25)");
    db_->Exec("INSERT INTO AllAccTrans (ClientCode, Cost) VALUES (2, 100)");
    auto balances = [this] {
        std::vector<double> out;
        // NULL is shown as -999, which is not among the expected balances, so a balance left unset
        // is visible in the comparison.
        for (const auto& r : db_->Query("SELECT CurrentBalance FROM clients ORDER BY ClientCode").Rows)
            out.push_back(r[0].IsNull() ? -999 : rtl::VarToDouble(r[0]));
        return out;
    };
    // Payments minus sales: client 1 has 1000 - 300 - 200.25 = 499.75, client 2 has sales alone
    // and gets -100, client 3 a payment alone, and client 4 neither, which must give 0 and not
    // NULL.
    const std::vector<double> computed{499.75, -100, 50.5, 0};
    struct Case {
        const char* name;
        bool local, output, forced, nullBalance;
        bool recomputed;
    } cases[] = {
        {"every balance set: the start leaves them", true, true, false, false, false},
        {"a client without a balance: all computed at the start", true, true, false, true, true},
        {"the recalculation always computes", true, true, true, false, true},
        {"accounts kept elsewhere: nothing", false, true, true, true, false},
        {"no account sales: nothing", true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same balances, since an earlier one may have computed them.
        db_->Exec("UPDATE clients SET CurrentBalance = 7");
        // One client without a balance is enough: the expected result is then recomputed for all
        // four.
        if (c.nullBalance)
            db_->Exec("UPDATE clients SET CurrentBalance = NULL WHERE ClientCode = 4");
        // Both options must be on. With either one off, even a forced recalculation leaves the
        // balances alone.
        core::SetProgOpt(0x20000010, c.local);
        core::SetProgOpt(0x00000200, c.output);
        if (c.forced)
            D().RecalcClientBalances();
        else
            D().UpdateClientBalances(false);
        // Where nothing may be computed, client 4's NULL has to survive too and not turn into 0.
        if (c.recomputed)
            EXPECT_EQ(balances(), computed);
        else
            EXPECT_EQ(balances(), (std::vector<double>{7, 7, 7, c.nullBalance ? -999.0 : 7}));
    }
}

// What the pumps print on a statement sale's receipt and name as its buyer.
TEST_F(AccountStore, TheForecourtReadsAnAccountsNamesForItsReceipts)
{
    AddAccount(7, 0, 1000, 250);
    // The names come back unescaped here, unlike in the display texts.
    const pumps::TListAccountInfo info = D().ListAccount(7);
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.clientName, "ООО <Ромашка>");
    EXPECT_EQ(info.clientTaxNumber, "7701234567");
    EXPECT_EQ(info.accountName, "Счет <7>");
    // An unknown number is reported through found and does not throw.
    EXPECT_FALSE(D().ListAccount(99).found) << "no such account";
}

TEST_F(AccountStore, ClientCreditDepthUnderLocalAccountKeeping)
{
    core::EnableProgOpt(0x00000200);  // account output
    core::EnableProgOpt(0x20000010);  // local accounts
    // The account holds 1000 and the largest sale below costs 500, so a refusal can come from the
    // client's credit depth alone.
    AddAccount(7, 4, 1000, 0);
    // With a balance of 0 and a depth of 100, a sale may bring the client to exactly -100: 2 l at
    // 50.00 pass, 2.01 l cost 100.50 and do not. A NULL depth allows the sale even at -5000.
    struct Case {
        const char* name;
        rtl::Variant creditDepth;
        double balance;
        double litres;
        bool allowed;
    } cases[] = {
        {"NullCreditDepthHasNoLimit", rtl::Variant::Null(), -5000, 10, true},
        {"WithinTheCreditDepth", 100.0, 0, 2, true},  // 2 l x 50.00 = 100.00
        {"BeyondTheCreditDepth", 100.0, 0, 2.01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client changes between the cases while the account maps are not cleared, so the
        // check has to use the balance as it now stands in the table.
        db_->Exec("UPDATE clients SET CurrentBalance = ?, CreditDepth = ? WHERE ClientCode = 3",
                  {c.balance, c.creditDepth});
        // Starts false and must come back true in every case, the refused one included.
        bool clientChecked = false;
        EXPECT_EQ(Account(7)->CheckFuelDebit(92, clientChecked, Currency::FromInt(50), c.litres, clock_.now),
                  c.allowed);
        EXPECT_TRUE(clientChecked);
    }
}

TEST_F(AccountStore, AnAccountWithoutItsClientIsNeverUsedForASale)
{
    // Client 0 would otherwise take the place of the missing client 44, so it is deleted before
    // the account is loaded.
    db_->Exec("DELETE FROM clients WHERE ClientCode = 0");
    AddAccount(7, 0, 1000, 0, 44);
    auto account = Account(7);
    // The account still loads, so that it can be shown, but it counts as blocked although
    // IsBlocked is 0 in its row.
    ASSERT_TRUE(account);
    EXPECT_FALSE(account->GetClient());
    EXPECT_TRUE(account->IsBlocked());
    bool clientChecked = false;
    EXPECT_FALSE(account->CheckFuelDebit(92, clientChecked, Currency::FromInt(50), 1, clock_.now));
    station::TFuelDebit sale;
    sale.price = Currency::FromInt(50);
    sale.productCode = 92;
    sale.volume = 1;
    sale.saleTime = clock_.now;
    // The debit must refuse by itself and not rely on the caller having asked CheckFuelDebit
    // first. The stored debit stays 0.
    EXPECT_THROW(account->DebitFuel(sale), rtl::Exception);
    EXPECT_DOUBLE_EQ(Num("SELECT Debit FROM accounts WHERE AccountNumber = 7"), 0);
    // With client 0 present the account falls back to it.
    db_->Exec("INSERT INTO clients (ClientCode, ClientName, InStopList) VALUES (0, 'Без договора', 0)");
    // An account already loaded stays in the maps without its client. Clearing them forces a new
    // load, which finds client 0.
    D().ClearAccountMaps();
    ASSERT_TRUE(Account(7)->GetClient());
    EXPECT_EQ(Account(7)->GetClientCode(), 0);
}

// ---- debits and credits ----

station::TFuelDebit Sale(double litres, rtl::TDateTime at, const std::string& waybill = "")
{
    // The price is fixed at 50.00, so each cost is litres times 50. Negative litres make a return.
    station::TFuelDebit sale;
    sale.pumpNo = 1;
    sale.tankNo = 1;
    sale.price = Currency::FromInt(50);
    sale.productCode = 92;
    sale.jobId = 77;
    sale.volume = litres;
    sale.saleTime = at;
    sale.waybill = waybill;
    return sale;
}

TEST_F(AccountStore, FuelDebitsBookBalanceTransactionsAndRecords)
{
    core::EnableProgOpt(0x00000200);
    core::EnableProgOpt(0x20000010);
    AddAccount(7, 0, 1000, 0);
    db_->Exec("UPDATE clients SET CurrentBalance = 1000 WHERE ClientCode = 3");
    auto account = Account(7);
    // Quotes, a bracket and SQL words in the waybill show that the text reaches the tables and the
    // log as plain data.
    const std::string waybill = "12'\"3); DROP TABLE accounts; --";
    account->DebitFuel(Sale(2, clock_.now, waybill));
    account->DebitFuel(Sale(1, clock_.now));  // within the same millisecond
    account->DebitFuel(Sale(3, clock_.now - 1));  // a sale dated yesterday
    account->DebitFuel(Sale(-0.5, clock_.now));  // the unused part of a prepaid dose

    // 2 + 1 + 3 - 0.5 = 5.5 l at 50.00 make 275.
    EXPECT_DOUBLE_EQ(Num("SELECT Debit FROM accounts WHERE AccountNumber = 7"), 275);
    // Today's sales are 2 + 1 - 0.5 = 2.5 l, which gives 125.
    EXPECT_DOUBLE_EQ(Num("SELECT DailyDebit FROM accounts WHERE AccountNumber = 7"), 125)
        << "yesterday's sale leaves today's daily debit alone; the return lowers it";
    // The client pays for all four: 1000 - 275 = 725.
    EXPECT_DOUBLE_EQ(Num("SELECT CurrentBalance FROM clients WHERE ClientCode = 3"), 725);
    const db::TDeskRows rows =
        db_->Query("SELECT TransTime, Amount, Cost, WSID, wayBillNumber FROM acctrans ORDER BY TransTime");
    ASSERT_EQ(rows.Rows.size(), 4u);
    // All debits are booked at the same clock time, and each later one moves on by 1 ms to keep
    // its stamp distinct. The sale dated yesterday does not sort first, because TransTime is the
    // time of booking and not the sale's date.
    EXPECT_EQ(rtl::VarToStr(rows.Rows[0][0]), "2026-12-16 09:00:00.000");
    EXPECT_EQ(rtl::VarToStr(rows.Rows[1][0]), "2026-12-16 09:00:00.001");
    EXPECT_EQ(rtl::VarToStr(rows.Rows[2][0]), "2026-12-16 09:00:00.002");
    EXPECT_EQ(rtl::VarToStr(rows.Rows[0][4]), waybill) << "stored as typed";
    // A sale without a waybill stores NULL, not an empty text.
    EXPECT_TRUE(rows.Rows[1][4].IsNull());
    EXPECT_EQ(Num("SELECT COUNT(*) FROM AllAccTrans"), 4);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT wayBillNumber FROM AllAccTrans ORDER BY TransTime")), waybill);

    const auto debits = Records(int(data::RecordType::AccountDebit));
    ASSERT_EQ(debits.size(), 4u);
    // The cast relies on Records having filtered by type.
    const auto& first = static_cast<const data::TAccountDebitRec&>(*debits[0]);
    EXPECT_EQ(first.an, 7);
    EXPECT_EQ(first.cc, 3);
    // The record counts in thousandths: 2 l are 2000, and the remainder of 1000 is 1000000.
    EXPECT_EQ(first.qty, 2000);
    EXPECT_EQ(first.cst, Currency::FromInt(100));
    EXPECT_EQ(first.ar, 1000000) << "the remainder before the debit";
    EXPECT_EQ(first.wb, waybill);
    // A return is logged as a debit with a negative quantity, not as a credit.
    EXPECT_EQ(static_cast<const data::TAccountDebitRec&>(*debits[3]).qty, -500);
}

TEST_F(AccountStore, AFailedDebitLeavesNothingHalfBooked)
{
    core::EnableProgOpt(0x00000200);
    core::EnableProgOpt(0x20000010);
    AddAccount(7, 0, 1000, 0);
    db_->Exec("UPDATE clients SET CurrentBalance = 1000 WHERE ClientCode = 3");
    // The trigger makes the insert into AllAccTrans fail, so whatever the same debit has written
    // elsewhere must be undone with it.
    db_->Exec("CREATE TRIGGER full_disk BEFORE INSERT ON AllAccTrans BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto account = Account(7);
    EXPECT_ANY_THROW(account->DebitFuel(Sale(2, clock_.now)));
    EXPECT_DOUBLE_EQ(Num("SELECT Debit FROM accounts WHERE AccountNumber = 7"), 0);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM acctrans"), 0);
    EXPECT_DOUBLE_EQ(Num("SELECT CurrentBalance FROM clients WHERE ClientCode = 3"), 1000);
    EXPECT_TRUE(Records(int(data::RecordType::AccountDebit)).empty()) << "no record of a debit never booked";
    // The object must drop the failed amount too, or later checks would work with a remainder that
    // the table does not have.
    EXPECT_DOUBLE_EQ(account->GetDebit(), 0) << "the account follows the table again";
}

TEST_F(AccountStore, WareDebitStartsTodaysDailyDebitAfresh)
{
    core::EnableProgOpt(0x00000200);
    core::EnableProgOpt(0x20000010);
    AddAccount(7, 0, 1000, 100);
    db_->Exec("UPDATE clients SET CurrentBalance = 1000 WHERE ClientCode = 3");
    // The daily debit of 100 dates from the day before the clock's today, so it must not be
    // carried into the new day's sum.
    db_->Exec("UPDATE accounts SET DailyDebit = 100, DailyDebitUpdateTime = '2026-12-15 10:00:00.000'");
    data::TAccountWares wares;
    wares.Add(501, "Масло", 300, 1, 0, 0, 0, 0);
    Account(7)->DebitWares(wares, "", Currency::FromInt(300), clock_.now);
    // A fresh day gives 300, not 400, while the total debit goes on from 100 to 400.
    EXPECT_DOUBLE_EQ(Num("SELECT DailyDebit FROM accounts WHERE AccountNumber = 7"), 300);
    EXPECT_DOUBLE_EQ(Num("SELECT Debit FROM accounts WHERE AccountNumber = 7"), 400);
    EXPECT_EQ(Num("SELECT wareCode FROM AccTransWares"), 501);
    EXPECT_EQ(Num("SELECT wareCode FROM AllAccTransWares"), 501);
    EXPECT_DOUBLE_EQ(Num("SELECT CurrentBalance FROM clients WHERE ClientCode = 3"), 700);
    // The ware rows are tied to their sale by the same time stamp, so the two must match to the
    // millisecond.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT transTime FROM AccTransWares")),
              rtl::VarToStr(Value("SELECT TransTime FROM acctrans"))) << "the ware rows belong to their sale";
    // Account 8 is of type 1 and holds litres of product 92, so a price in money cannot be taken
    // from it.
    AddAccount(8, 1, 100, 0, 3, 92);
    EXPECT_THROW(Account(8)->DebitWares(wares, "", Currency::FromInt(300), clock_.now), rtl::Exception)
        << "a fuel account does not pay for wares";
}

TEST_F(AccountStore, TransactionLogLinesAreByteExact)
{
    core::EnableProgOpt(0x00200000);  // export account outputs
    AddAccount(7, 0, 1000, 0);
    auto account = Account(7);
    account->LogOperation(1, 92, "", std::nullopt, Currency::FromInt(50), 10);
    account->LogOperation(2, 92, "", std::nullopt, Currency::FromDouble(52.4), 10.5);
    // A quantity this small must leave no line at all, which is why three lines are expected from
    // four calls.
    account->LogOperation(2, 92, "", std::nullopt, Currency::FromInt(50), 0.009);  // below 0.01 l
    // The option adds a waybill column at the end of the lines written from here on. The lines
    // already in the file keep their shorter form.
    core::EnableProgOpt(0x50000020);  // waybill numbers
    account->LogOperation(3, 95, "A-17", std::nullopt, Currency::FromInt(50), 1);
    // Cost is price times litres, rounded to one decimal: 52.4 x 10.5 = 550.2. The decimal point
    // is a dot, unlike the comma in display texts, and lines end in "\r\n".
    EXPECT_EQ(LTrans(), "16.12.2026 09:00:00, 7, 3, 92, 10.0, 50.0, 500.0, 1, 0\r\n"
                        "16.12.2026 09:00:00, 7, 3, 92, 10.5, 52.4, 550.2, 2, 0\r\n"
                        "16.12.2026 09:00:00, 7, 3, 95, 1.0, 50.0, 50.0, 3, 0, A-17\r\n");
}

TEST_F(AccountStore, TransactionLogWaitsForItsOtherWriterAndNeverStopsTheSale)
{
    core::EnableProgOpt(0x00200000);
    AddAccount(7, 0, 1000, 0);
    const std::string path = station_.StationFolder + "ltrans.csv";
    // An flock lock belongs to the open file and not to the process, so this second descriptor
    // blocks the account's own writer although both run in one test.
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT, 0664);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int waits = 0;
    // The counter never equals -1, so with this value the lock is not released during the pauses.
    int released = -1;
    // The hook replaces the pause between tries, so the test does not really wait. It refers to
    // local variables and must be taken out again before they go.
    auto previous = station::SetRetryWait([&](int) {
        if (++waits == released)
            ::flock(holder, LOCK_UN);
    });
    released = 3;  // the other writer lets go during the third pause
    Account(7)->LogOperation(1, 92, "", std::nullopt, Currency::FromInt(50), 1);
    // Three tries fail, the lock is freed in the third pause, and the next try writes the line.
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(LTrans(), "16.12.2026 09:00:00, 7, 3, 92, 1.0, 50.0, 50.0, 1, 0\r\n");
    ::flock(holder, LOCK_EX);
    waits = 0;
    released = -1;
    // When the file stays locked the line is given up without an exception, because the sale must
    // go through regardless of the log.
    EXPECT_NO_THROW(Account(7)->LogOperation(1, 92, "", std::nullopt, Currency::FromInt(50), 1));
    // Six tries have five pauses between them.
    EXPECT_EQ(waits, 5) << "six tries";
    station::SetRetryWait(previous);
    ::close(holder);
}

TEST_F(AccountStore, CreditsAndWithdrawals)
{
    // A type 1 account counts litres, so its credit of 10 is 10 l and the price below just sets
    // the money value.
    AddAccount(7, 1, 10, 0, 3, 92);
    auto account = Account(7);
    // Taking 10.01 l from 10 would go below zero. The operator gets a message, the call aborts,
    // and the table keeps its 10.
    EXPECT_THROW(account->Credit(false, Currency::FromInt(50), -10.01), rtl::EAbort);
    EXPECT_EQ(boxes_.Last(), "Превышение величины кредита при списании.");
    EXPECT_DOUBLE_EQ(Num("SELECT Credit FROM accounts WHERE AccountNumber = 7"), 10);
    // The return value is money: -10 l at 50.00 give -500.
    EXPECT_DOUBLE_EQ(account->Credit(false, Currency::FromInt(50), -10), -500);
    EXPECT_DOUBLE_EQ(Num("SELECT Credit FROM accounts WHERE AccountNumber = 7"), 0) << "down to exactly 0";
    const auto credits = Records(int(data::RecordType::AccountCredit));
    // There is one record for two attempts: the refused withdrawal leaves none.
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(static_cast<const data::TAccountCreditRec&>(*credits[0]).sum, Currency::FromInt(-500));
}

// The credit command's dialogs as the operator answers them.
struct ScriptedEntries : station::ICreditEntryDialogs {
    // Values are handed out in the order the dialogs ask, whichever of the two kinds it is. An
    // empty queue answers false, as if the operator had cancelled.
    std::deque<double> values;
    bool AskMoney(const std::string&, const std::string&, Currency& value) override
    {
        if (values.empty())
            return false;
        value = Currency::FromDouble(values.front());
        values.pop_front();
        return true;
    }
    bool AskNumber(const std::string&, const std::string&, int, double& value) override
    {
        if (values.empty())
            return false;
        value = values.front();
        values.pop_front();
        return true;
    }
};

TEST_F(AccountStore, CreditCommandRules)
{
    AddAccount(7, 0, 100, 0);
    AddAccount(8, 1, 100, 0, 3, 92);
    // TData keeps a plain pointer to this local object, so it is reset to null at the end of the
    // test.
    ScriptedEntries entries;
    D().creditDialogs = &entries;
    struct Case {
        const char* name;
        std::int32_t account;
        bool management;
        bool shiftOpen;
        // A money account is asked for one sum, a fuel account for litres and then a price: 10 and
        // 45 make 450.00.
        std::vector<double> typed;
        // An empty list says yes to every box, and 2 is a no.
        std::vector<int> answers;
        double credited;
        // Only the last box is compared, which for a refusal is its reason and for a credit the
        // final question.
        const char* lastBox;
    } cases[] = {
        {"MoneyCreditInAnOpenShift", 7, false, true, {250}, {}, 250, "Кредитовать счет №7 на 250,00 р.?"},
        {"ZeroSumRefused", 7, false, true, {0}, {}, 0, "Неправильная сумма кредитования."},
        {"MoneyWithdrawalOnlyInManagementMode", 7, false, true, {-50}, {},  0,
         "Списывать со счета можно только в режиме управления счетами."},
        {"MoneyWithdrawalInManagementModeIsNotRegistered", 7, true, true, {-50}, {}, -50,
         "Списать со счета №7 сумму 50,00 р.?"},
        {"FuelAccountNeverDebited", 8, true, true, {-5}, {}, 0, "Списывать со счета может только администратор."},
        {"FuelCreditAtTheTypedPrice", 8, false, true, {10, 45}, {}, 450,
         "Кредитовать счет №8 на объем 10 (450,00 р.)?"},
        {"ClosedShiftRefusedWithoutManagementMode", 7, false, false, {100}, {}, 0, "Смена должна быть открыта."},
        {"ClosedShiftInManagementModeCreditsWithoutTheRegister", 7, true, false, {100}, {1, 1}, 100,
         "Смена закрыта. Возможно проведение кредитование только по безналичному расчету. Провести кредитование?"},
        {"OperatorSaysNo", 7, false, true, {100}, {2}, 0, "Кредитовать счет №7 на 100,00 р.?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D().SetShiftState(c.shiftOpen, clock_.now);
        entries.values.assign(c.typed.begin(), c.typed.end());
        boxes_.answers.assign(c.answers.begin(), c.answers.end());
        boxes_.shown.clear();
        // The cases share the two accounts and their credit adds up, so the change is compared and
        // not the balance itself.
        const double before = Num("SELECT Credit FROM accounts WHERE AccountNumber = " + std::to_string(c.account));
        EXPECT_EQ(D().CreditAccount(c.account, c.management), Currency::FromDouble(c.credited));
        EXPECT_EQ(boxes_.Last(), c.lastBox);
        const double after = Num("SELECT Credit FROM accounts WHERE AccountNumber = " + std::to_string(c.account));
        // CreditAccount returns money, but a fuel account's credit grows by litres: the fuel case
        // returns 450 and adds 10. A refused case must return 0 and change nothing.
        EXPECT_DOUBLE_EQ(after - before, c.account == 8 && c.credited ? c.typed[0] : c.credited);
    }
    D().creditDialogs = nullptr;
}

}  // namespace
