// The ware sale journal's logic on the demo station's shop: the rows of
// this workstation with their names, the ware filter, the payment button,
// the receipt's payment changed from cash to a statement account and back
// (account, receipt, cash and records of each direction), refusals that
// change nothing, a failing step that leaves none of the corrections, a
// register that does not take the receipt after the commit, and the
// journal's print.
#include "station/shop/ware_sell_journal.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/events/account_records.h"
#include "data/report/page_model.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/cash_state.h"
#include "station/data/payment_rules.h"
#include "station/data/payment_type_change.h"
#include "station/data/tests/account_fixture.h"

namespace station {
namespace {

using rtl::Currency;
using rtl::Variant;

// A payment code above 0x20000000 carries a statement account: the account number is added to that
// base. Choosing kAccount12 therefore books on account 12, and the journal names it "Счёт №12".
constexpr std::int32_t kAccount12 = 0x20000000 + 12;
constexpr std::int32_t kAccount13 = 0x20000000 + 13;

// The payment change as the operator would answer it.
struct TPaymentChoice {
    std::int32_t paymentType = 0;
    std::string waybillNumber;
};
// Stands in for the operator's dialog. ChangePaymentType writes the prepared answer into the
// arguments, while ShowPaymentTypeDisplay only notes what was displayed, so a test can tell a
// receipt that was offered for change from one that was merely shown.
class TScriptedChanger final : public IPaymentTypeChanger {
public:
    bool ChangePaymentType(TPaymentChangeArgs& args) override
    {
        // Noted before args.code is overwritten, so asked holds the payment the receipt had when
        // the question came up, 0 for a cash receipt, and it is filled even when the operator
        // declines.
        asked.push_back(args.code);
        // An empty next plays an operator who cancels. A set one is not used up by the call, so it
        // answers every later question until the test replaces it.
        if (!next) return false;
        args.code = next->paymentType;
        args.waybill = next->waybillNumber;
        return true;
    }
    void ShowPaymentTypeDisplay(std::int32_t code, bool, bool) override { shown.push_back(code); }
    std::int32_t SelectStatementPayment(std::int32_t, std::int32_t, std::string&) override { return -1; }
    void RefreshPaymentTypeChange() override {}
    std::optional<TPaymentChoice> next;
    std::vector<std::int32_t> asked, shown;
};

// Accounts whose bookings land in a table of the station database, so a
// rolled-back transaction takes them back.
class TBookAccounts final : public IJournalAccounts {
public:
    // Only a reference is kept, and it has to be the connection the journal works on. On a
    // connection of its own the bookings would lie outside the journal's transaction and would
    // survive its rollback.
    explicit TBookAccounts(db::IDeskConnection& c) : c_(c)
    {
        c_.Exec("CREATE TABLE IF NOT EXISTS TestBook (Account INTEGER, Amount REAL, Waybill TEXT)");
    }
    TState State(std::int32_t number) override
    {
        // A number not listed in states counts as missing, which is how account 77 gets its
        // refusal without any setup.
        const auto it = states.find(number);
        return it == states.end() ? TState::Missing : it->second;
    }
    bool CanDebit(std::int32_t number, Currency amount) override
    {
        // The new amount is added to what is already booked, and reaching the limit exactly is
        // still allowed. With a limit of 10 and nothing booked, a receipt of 90 gives 90 + 0 > 10
        // and is refused.
        return amount.ToDouble() + Balance(number) <= limit;
    }
    void Debit(std::int32_t number, const data::TAccountWares& wares, const std::string& waybill, Currency amount,
               rtl::TDateTime) override
    {
        // Thrown before the insert, so the failing account has no row of its own to roll back. The
        // text of the exception is what the test later expects in the error box.
        if (failDebitOf == number) throw std::runtime_error("диск полон");
        lines = wares.Count();
        // Rows are only added here. A credit arrives as a debit with a negative amount, so a
        // receipt of 90 moved to the account and back leaves the rows 90 and -90, which sum to 0.
        c_.Exec("INSERT INTO TestBook VALUES (?, ?, ?)",
                {Variant(number), Variant(amount.ToDouble()), Variant(waybill)});
    }
    std::string ClientName(std::int32_t number) override { return "Клиент " + std::to_string(number); }
    std::string CarNumber(std::int32_t number) override { return "А" + std::to_string(number); }
    double Balance(std::int32_t number)
    {
        // TOTAL yields 0.0 for an account without rows, where SUM would yield NULL, so the result
        // is a number even before the first booking.
        return rtl::VarToDouble(
            c_.Query("SELECT TOTAL(Amount) FROM TestBook WHERE Account = ?", {Variant(number)}).Rows.at(0).at(0));
    }

    std::map<std::int32_t, TState> states{{12, TState::Ok}, {13, TState::Ok}};
    double limit = 1e9;
    // No test uses account -1, so debits succeed until a test names an account that must fail.
    std::int32_t failDebitOf = -1;
    int lines = 0;

private:
    db::IDeskConnection& c_;
};

// Gives each test a freshly built demo station and a journal whose surroundings are all replaced
// by recorders. The lambdas in services read the fixture's fields when they are called, so a test
// can flip shiftOpen, registerFails or an option after SetUp and the journal sees the new value.
class WareJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so no two tests of this fixture work on the
        // same database file.
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data::stationdb::TDemoStationOptions options;
        // This opens the shift in the demo data. What the journal is told comes from the separate
        // shiftOpen field below, which the tests switch on its own.
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(folder + "/station", options);
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // The storage gets an adapter over the same connection that the accounts and the journal
        // use. Receipt records and TestBook rows can then share one transaction, which the
        // rollback test depends on.
        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // storage that did not initialise.
        ASSERT_TRUE(storage->Init(true, error)) << error;
        data::SetWareSellLogFolder(folder);
        accounts = std::make_unique<TBookAccounts>(*connection);
        // An option is on exactly when its code is in this set. Tests insert a code to switch one
        // on, or assign a whole new set to leave some out.
        options_ = {0x00000200, 0x30004000, 0x50000020};
        services.option = [this](std::uint32_t code) { return options_.count(code) != 0; };
        services.shiftOpen = [this] { return shiftOpen; };
        services.adminMode = [] { return false; };
        services.paymentDisplayName = [](std::int32_t c) { return c == 0 ? "Наличные" : "Тип " + std::to_string(c); };
        services.cardPaymentNames = {{0x50000003, "Бонусы"}};
        services.changer = &changer;
        services.accounts = accounts.get();
        services.cash = &cash;
        // The receipt is noted before the outcome is decided, so a refused one appears in the list
        // too. std::to_string writes a double with six decimals, hence texts such as "возврат 0 на
        // 90.000000".
        services.registerReceipt = [this](const data::TWareCheck& check, std::int32_t payment, bool isReturn,
                                          std::string& error) {
            receipts.push_back((isReturn ? "возврат " : "продажа ") + std::to_string(payment) + " на " +
                               std::to_string(check.checkTotal.ToDouble()));
            if (registerFails) {
                error = "нет бумаги";
                return false;
            }
            return true;
        };
        // Ordinary messages and the large box are collected apart, so a test can check which of
        // the two the journal chose.
        services.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        services.showBigError = [this](const std::string& text, const std::string&) { bigErrors.push_back(text); };
        services.journalChanged = [this] { ++changed; };
    }
    // The log folder is set through a free function and not held by the fixture, so it has to be
    // put back here or the next test would still have this test's folder.
    void TearDown() override { data::SetWareSellLogFolder(""); }

    // Records a receipt with one position straight into the storage and returns its number.
    // Neither the register, the cash state nor an account is touched, so a test that needs an
    // earlier booking must add it itself. The defaults give 2 x 45 = 90.
    std::int32_t Sale(std::int32_t payment, bool isReturn = false, std::int32_t wsid = 1, std::int32_t ware = 101,
                      double qty = 2, double price = 45)
    {
        data::TCheckRecord check;
        check.wsid = wsid;
        check.isReturn = isReturn;
        // Each call moves one minute on, starting at 10:01, so receipts have distinct, rising
        // times. The counter is used as the minute of the hour, so a test has to stay below 60
        // sales.
        check.checkTime = rtl::EncodeDateTime(2026, 12, 19, 10, static_cast<int>(++minute), 0, 0);
        // Total and paid sum are equal, so a plain receipt has neither change nor a discount. A
        // test that needs a discount writes it to the record afterwards.
        check.checkTotal = check.paidSum = Currency::FromDouble(qty * price);
        check.paymentId = payment;
        // The receipt goes in first because its number ties the sold position to it.
        const std::int32_t id = storage->RecordCheck(check);
        data::TSellRecord sell;
        sell.wsid = wsid;
        sell.checkId = id;
        sell.timeStamp = check.checkTime;
        sell.isReturn = isReturn;
        sell.wareCode = ware;
        sell.amount = qty;
        sell.measuringUnits = 1;
        sell.price = price;
        sell.cost = qty * price;
        // The original price equals the selling price, so the position itself shows no discount
        // either.
        sell.origPrice = Currency::FromDouble(price);
        sell.ecrSection = 1;
        storage->RecordSell(sell);
        return id;
    }
    // The journal is bound to workstation 1, the default of Sale. Changes a test makes to services
    // belong before this call.
    TWareSellJournalLogic Journal() { return TWareSellJournalLogic(*storage, *connection, 1, services); }
    // Reads the payment back from the storage, not from the journal's rows, so it proves what was
    // stored. The receipt must exist, because the result is dereferenced unchecked.
    std::int32_t PaymentOf(std::int32_t check) { return storage->LoadWareCheck(check)->paymentId; }

    std::string folder;
    data::stationdb::TDemoStation station;
    // Declared before storage and accounts, which both refer to it. Members are destroyed in
    // reverse order, so the connection outlives its users.
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<data::TShopStorage> storage;
    std::unique_ptr<TBookAccounts> accounts;
    TCashState cash;
    TWareJournalServices services;
    std::set<std::uint32_t> options_;
    bool shiftOpen = true, registerFails = false;
    TScriptedChanger changer;
    // These three are references into the changer, so assigning next in a test scripts the changer
    // directly. They are declared after it because they refer to its members.
    std::optional<TPaymentChoice>& next = changer.next;
    std::vector<std::int32_t>& asked = changer.asked;
    std::vector<std::int32_t>& shownTypes = changer.shown;
    std::vector<std::string> receipts, errors, bigErrors;
    int changed = 0;
    int minute = 0;
};

TEST_F(WareJournalTest, RowsNamesAndThePaymentButton)
{
    Sale(0);
    Sale(kAccount12, false, 1, 103, 1, 89);
    Sale(0, true);
    Sale(0, false, 2);       // another workstation's
    Sale(0, false, 1, 999);  // a ware gone from the catalogue
    TWareSellJournalLogic journal = Journal();
    journal.RefreshData();
    // Five sales were recorded, but the one of workstation 2 does not belong to this journal.
    ASSERT_EQ(journal.Rows().size(), 4u);
    EXPECT_EQ(journal.Rows()[0].wareName, "Вода питьевая 0,5 л");
    EXPECT_EQ(journal.Rows()[0].unitsName, "шт");
    EXPECT_EQ(journal.Rows()[0].paymentName, "Наличные");
    EXPECT_EQ(journal.Rows()[1].paymentName, "Счёт №12");
    EXPECT_EQ(journal.Rows()[1].clientName, "Клиент 12");
    // Index 3 is the fifth sale, since the skipped one takes no row. A position whose ware is gone
    // keeps its row and shows the ware's code in place of a name.
    EXPECT_EQ(journal.Rows()[3].wareName, "<удаленный товар 999>");
    const struct {
        int row;
        bool enabled;
    } buttons[] = {{0, true}, {1, true}, {2, false}, {3, true}};
    // Only the return has the button disabled. The sale on an account and the sale of a removed
    // ware can still have their payment changed.
    for (const auto& b : buttons) {
        journal.SetCurrent(b.row);
        EXPECT_EQ(journal.PaymentEnabled(), b.enabled) << b.row;
    }
    // New sales are appended after the last loaded receipt.
    Sale(0, false, 1, 102, 0.5, 1200);
    journal.AppendNewSales();
    ASSERT_EQ(journal.Rows().size(), 5u);
    // Appending also moves the current row to the new sale, from row 3 where the loop above left
    // it to row 4.
    EXPECT_EQ(journal.Current(), 4);
    EXPECT_EQ(journal.CurrentRow()->wareName, "Кофе в зёрнах");
}

TEST_F(WareJournalTest, WareFilter)
{
    Sale(0);
    Sale(0, false, 1, 103, 1, 89);
    TWareSellJournalLogic journal = Journal();
    journal.RefreshData();
    // Setting the filter reloads the rows by itself, as does resetting it; RefreshData is not
    // called again in this test.
    journal.SetWareFilter(103);
    EXPECT_EQ(journal.WareFilterText(), "Шоколад молочный");
    ASSERT_EQ(journal.Rows().size(), 1u);
    // A code the catalogue does not know is still accepted as a filter. It is shown by its number
    // and simply matches no row.
    journal.SetWareFilter(555);
    EXPECT_EQ(journal.WareFilterText(), "Товар с кодом 555");
    EXPECT_TRUE(journal.Rows().empty());
    journal.ResetWareFilter();
    EXPECT_EQ(journal.WareFilterText(), "<нет>");
    EXPECT_EQ(journal.Rows().size(), 2u);
}

TEST_F(WareJournalTest, PaymentIsOnlyShownWhenItMayNotChange)
{
    const struct {
        const char* name;
        std::int32_t payment;
        bool isReturn, shift;
    } cases[] = {
        {"no open shift", 0, false, false},
        {"a return", 0, true, true},
        {"a card payment", 0x50000003, false, true},
        {"LNR", -2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ChangePayment works on the current row and no row is chosen here, so the positions of
        // the previous case are removed to leave a single candidate.
        connection->Exec("DELETE FROM WareSell");
        // The changer lives as long as the fixture, so its notes of the previous case have to go
        // before the counts are checked.
        shownTypes.clear();
        asked.clear();
        Sale(c.payment, c.isReturn);
        // Set on every turn, so the closed shift of the first case does not carry over and cause
        // the later refusals.
        shiftOpen = c.shift;
        TWareSellJournalLogic journal = Journal();
        journal.RefreshData();
        // The result is false and the type is displayed instead. An empty asked list shows that
        // the operator was never offered a choice.
        EXPECT_FALSE(journal.ChangePayment());
        ASSERT_EQ(shownTypes.size(), 1u);
        EXPECT_EQ(shownTypes[0], c.payment);
        EXPECT_TRUE(asked.empty());
    }
}

TEST_F(WareJournalTest, CashReceiptToAStatementAccountAndBack)
{
    options_.insert(0x20000002);  // receipts at a correction
    const std::int32_t check = Sale(0);
    TWareSellJournalLogic journal = Journal();
    journal.RefreshData();
    next = TPaymentChoice{kAccount12, "ПЛ-1"};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    // The dialog opens with the receipt's present payment, 0 for cash.
    EXPECT_EQ(asked, std::vector<std::int32_t>{0});
    EXPECT_EQ(PaymentOf(check), kAccount12);
    EXPECT_EQ(storage->LoadWareCheck(check)->waybillNumber, "ПЛ-1");
    EXPECT_DOUBLE_EQ(accounts->Balance(12), 90);
    EXPECT_EQ(accounts->lines, 1);
    // Sale does not touch the cash state, so it starts from zero and the correction alone takes it
    // to 0 - 90 = -90.
    EXPECT_EQ(cash.shopCashSales, Currency::FromInt(-90)) << "the total leaves the register's cash";
    EXPECT_EQ(receipts, (std::vector<std::string>{"возврат 0 на 90.000000"}))
        << "the account sale itself is not fiscal without the cashless option";
    // The changed receipt remains the current row and already shows its new payment, so the second
    // change below can go through the same journal.
    EXPECT_EQ(journal.CurrentRow()->checkId, check);
    EXPECT_EQ(journal.CurrentRow()->paymentName, "Счёт №12");
    EXPECT_EQ(changed, 1);

    // Emptied so that the way back is checked by its own receipts only.
    receipts.clear();
    next = TPaymentChoice{0, ""};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(PaymentOf(check), 0);
    EXPECT_DOUBLE_EQ(accounts->Balance(12), 0) << "credited back";
    EXPECT_EQ(cash.shopCashSales, Currency()) << "the total is back in the register's cash";
    // Only the cash side is printed in each direction: a return when cash is left, a sale when it
    // is taken up again. Taking the debit off the account prints nothing here.
    EXPECT_EQ(receipts, (std::vector<std::string>{"продажа 0 на 90.000000"}));
    EXPECT_TRUE(errors.empty());
}

// A cash receipt corrected to a statement account with the cashless
// receipts printed: the new sale receipt keeps the paid sum unless the
// station's rules keep that non-cash kind off the register ("print zero
// price cashless receipts"), when paid sum and discount are 0. The return
// of the old cash receipt keeps its sums either way.
TEST_F(WareJournalTest, ANewReceiptOfAKindKeptOffTheRegisterHasNoSums)
{
    struct Row {
        const char* name;
        bool zeroPriceOption;
        double paid;
    } rows[] = {
        {"kept off the register", true, 0},
        {"on the register", false, 90},
    };
    options_.insert(0x20000002);  // receipts at a correction
    options_.insert(0x10000001);  // cashless receipts
    const TCouponKindMap noCoupons;
    IPaymentTypeSources* noSources = nullptr;
    const TPaymentRules rules(noCoupons, noSources);
    // Captures rules by reference, which holds because rules lives until the end of the test,
    // longer than each journal made in the loop.
    services.isNonCashKeptOffEcr = [&rules](std::int32_t payment) { return NonCashKeptOffEcr(rules, payment); };
    std::vector<std::pair<double, double>> sums;  // paid, discount of each receipt
    // Replaces the fixture's register, since this test compares the sums handed over, not the text
    // and payment type.
    services.registerReceipt = [&](const data::TWareCheck& check, std::int32_t, bool, std::string&) {
        sums.emplace_back(check.paidSum.ToDouble(), check.sumDiscount.ToDouble());
        return true;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The program option is set outside the fixture, so each turn sets it explicitly and
        // resets all options at its end.
        core::SetProgOpt(0x18000000, row.zeroPriceOption);
        const std::int32_t check = Sale(0);
        // Sale records no discount, so 5 is written directly. Without it, a discount cleared to 0
        // could not be told from one that was never there.
        connection->Exec("UPDATE WareChecks SET SumDiscount = 5 WHERE CheckID = ?", {rtl::Variant(check)});
        TWareSellJournalLogic journal = Journal();
        journal.RefreshData();
        // The receipts of earlier turns stay in the journal, so the row is looked up by receipt
        // number and not taken by position.
        for (int i = 0; i < static_cast<int>(journal.Rows().size()); ++i)
            if (journal.Rows()[static_cast<std::size_t>(i)].checkId == check)
                journal.SetCurrent(i);
        sums.clear();
        next = TPaymentChoice{kAccount12, ""};
        ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
        // Exactly two receipts in a fixed order: first the return of the old cash receipt, then
        // the sale with the new payment.
        ASSERT_EQ(sums.size(), 2u);
        EXPECT_EQ(sums[0], (std::pair<double, double>{90, 5})) << "the return of the cash receipt";
        // With the option on, the pair is 0 and 0; with it off, it is 90 and 5. Paid sum and
        // discount are cleared together or not at all.
        EXPECT_EQ(sums[1], (std::pair<double, double>{row.paid, row.paid ? 5 : 0})) << "the new sale receipt";
        core::ResetProgramOptions();
    }
}

TEST_F(WareJournalTest, RefusalsChangeNothing)
{
    const struct {
        const char* name;
        // Payment codes: 0 is cash and 0x20000000 + n is account n, so the first case asks for
        // account 77. The 5 in the coupon case is refused with the text about coupons.
        std::int32_t from, to;
        IJournalAccounts::TState state;  // of account 13
        double limit;
        bool returned;
        std::set<std::uint32_t> options;
        const char* error;  // "" for the large box
    } cases[] = {
        {"account missing",
         0,
         0x20000000 + 77,
         IJournalAccounts::TState::Ok,
         1e9,
         false,
         {0x200, 0x30004000},
         "Счёт 77 не найден в базе"},
        {"account without wares",
         0,
         kAccount13,
         IJournalAccounts::TState::NoWares,
         1e9,
         false,
         {0x200, 0x30004000},
         "По счету 13 продавать товары нельзя."},
        {"account not served",
         0,
         kAccount13,
         IJournalAccounts::TState::NotServed,
         1e9,
         false,
         {0x200, 0x30004000},
         "Счёт временно не обслуживается"},
        {"card to withdraw",
         0,
         kAccount13,
         IJournalAccounts::TState::MustBeArrested,
         1e9,
         false,
         {0x200, 0x30004000},
         ""},
        {"limit exceeded",
         0,
         kAccount13,
         IJournalAccounts::TState::Ok,
         10,
         false,
         {0x200, 0x30004000},
         "Невозможно дебетовать счёт 13"},
        {"statements of wares off",
         0,
         kAccount13,
         IJournalAccounts::TState::Ok,
         1e9,
         false,
         {0x200},
         "Оплата товаров по ведомости запрещена"},
        {"coupons of wares off",
         0,
         5,
         IJournalAccounts::TState::Ok,
         1e9,
         false,
         {0x80},
         "Оплата товаров по талонам запрещена"},
        {"returned positions",
         0,
         kAccount13,
         IJournalAccounts::TState::Ok,
         1e9,
         true,
         {0x200, 0x30004000},
         "Нельзя изменить тип оплаты, так как по чеку были возвраты"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection->Exec("DELETE FROM WareSell");
        connection->Exec("DELETE FROM TestBook");
        errors.clear();
        bigErrors.clear();
        cash = TCashState();
        // Replaces the whole set, so a case runs with just the options it lists and nothing left
        // from SetUp.
        options_ = c.options;
        // State and limit are written in every case, so the refusal of one case cannot be caused
        // by what another left behind.
        accounts->states[13] = c.state;
        accounts->limit = c.limit;
        const std::int32_t check = Sale(c.from);
        // One of the two sold units is returned, so even a partial return is enough to block the
        // change.
        if (c.returned) storage->RecordReturnedAmount(check, 101, 1, "");
        TWareSellJournalLogic journal = Journal();
        journal.RefreshData();
        next = TPaymentChoice{c.to, ""};
        EXPECT_FALSE(journal.ChangePayment());
        // Receipt, account and cash are checked separately, because a correction touches all three
        // and a refusal must leave each as it was.
        EXPECT_EQ(PaymentOf(check), c.from);
        EXPECT_DOUBLE_EQ(accounts->Balance(13), 0);
        EXPECT_EQ(cash.shopCashSales, Currency());
        // The card that must be withdrawn is reported in the large box; all other cases use the
        // ordinary one.
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
        } else {
            ASSERT_EQ(bigErrors.size(), 1u);
            EXPECT_EQ(bigErrors[0], "Карта должна быть изъята");
        }
    }
}

TEST_F(WareJournalTest, AFailingStepLeavesNoneOfTheCorrections)
{
    // From one account to another: the credit back of the first is made
    // before the debit of the second fails.
    const std::int32_t check = Sale(kAccount12);
    // Sale books nothing on accounts, so the debit of 90 that belongs to this receipt is entered
    // by hand. It gives the credit back something to undo: 90 - 90 = 0 inside the transaction, and
    // 90 again after the rollback.
    connection->Exec("INSERT INTO TestBook VALUES (12, 90, '')");
    // Account 13 is in order and within its limit, so the checks pass and the failure comes only
    // at the booking itself.
    accounts->failDebitOf = 13;
    TWareSellJournalLogic journal = Journal();
    journal.RefreshData();
    next = TPaymentChoice{kAccount13, ""};
    EXPECT_FALSE(journal.ChangePayment());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "диск полон");
    EXPECT_EQ(PaymentOf(check), kAccount12);
    EXPECT_DOUBLE_EQ(accounts->Balance(12), 90) << "the credit back is rolled back too";
    EXPECT_DOUBLE_EQ(accounts->Balance(13), 0);
    // Depth 0 shows that the failed change closed its transaction and did not leave it open for
    // the next operation.
    EXPECT_EQ(connection->TransactionDepth(), 0);
    // Listeners are told of a change only when one was kept.
    EXPECT_EQ(changed, 0);
}

TEST_F(WareJournalTest, ARegisterFailingAfterTheCommitIsReportedWithWhatToRedo)
{
    options_.insert(0x20000002);
    registerFails = true;
    const std::int32_t check = Sale(0);
    TWareSellJournalLogic journal = Journal();
    journal.RefreshData();
    next = TPaymentChoice{kAccount12, ""};
    // The result is true although the register refused, because the correction was already
    // committed by then and is not taken back.
    EXPECT_TRUE(journal.ChangePayment());
    EXPECT_EQ(PaymentOf(check), kAccount12) << "the correction stays";
    ASSERT_EQ(errors.size(), 1u);
    // The message names the receipt that was not printed and puts the register's own reason in
    // brackets.
    EXPECT_NE(errors[0].find("чек возврата по прежнему типу оплаты (нет бумаги)"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Напечатайте его вручную"), std::string::npos);
}

TEST_F(WareJournalTest, JournalPrintAndReceiptCopy)
{
    Sale(0);
    Sale(0, false, 1, 103, 1, 89);
    Sale(0, true);
    TWareSellJournalLogic journal = Journal();
    journal.RefreshData();
    // The listed form file is not created by this test, and the journal is still expected to
    // print.
    const auto prepared = journal.PrepareJournal("Магазин АЗС №7", 42, {folder + "/none.frf"});
    EXPECT_EQ(prepared->title, "Журнал продаж товаров");
    bool title = false, chocolate = false, total = false;
    for (std::size_t p = 0; p < prepared->pages.size(); ++p)
        for (const std::string& line : prepared->PageTexts(p)) {
            // The flags gather over all pages, so it does not matter on which page a text lands.
            title |= line.find("Магазин АЗС №7, смена № 42") != std::string::npos;
            chocolate |= line.find("Шоколад молочный") != std::string::npos;
            total |= line == "89,00";  // 90 + 89 - 90
        }
    EXPECT_TRUE(title);
    EXPECT_TRUE(chocolate);
    EXPECT_TRUE(total);

    rtl::TDateTime time;
    journal.SetCurrent(1);
    const auto copy = journal.CurrentReceiptCopy(time);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->Count(), 1u);
    EXPECT_EQ(copy->GetDetail(0).WareName, "Шоколад молочный");
    // The detail holds the raw value of a Currency, so the expected sum is converted the same way
    // before comparing.
    EXPECT_EQ(copy->GetDetail(0).Amount, Currency::FromInt(89).Raw());
    journal.SetCurrent(2);
    EXPECT_FALSE(journal.CurrentReceiptCopy(time)) << "a return prints nothing";
}

// The station's accounts as the ware journal books them: an account with a
// discount of its own takes no wares, so a change to it or from it fails at
// its booking, inside the change's transaction, and its balance stays.
class WareJournalStationAccounts : public accounttest::AccountStore {};

TEST_F(WareJournalStationAccounts, AnAccountWithADiscountOfItsOwnTakesNoWares)
{
    // Two accounts with the same setup. Only 12 gets a discount below, so 13 shows that the same
    // bookings pass without one.
    AddAccount(12, 0, 1000, 0);
    AddAccount(13, 0, 1000, 0);
    db_->Exec("UPDATE accounts SET Discount = 2 WHERE AccountNumber = 12");
    const std::unique_ptr<IJournalAccounts> accounts = StationJournalAccounts(D());
    data::TAccountWares wares;
    // 50 x 2 = 100, the amount of the debits below.
    wares.Add(101, "Чай", 50, 2, 0, 0, 0, 0);
    const struct {
        std::int32_t account;
        double amount;
        const char* error;
        // The account's debit after the case, not the change it makes. Cases on one account build
        // on each other: 13 goes from 0 to 100 and then, with -100, back to 0, so their order
        // matters.
        double debit;
    } cases[] = {
        {12, 100, kNoWareDiscountsError, 0},
        {12, -100, kNoWareDiscountsError, 0},
        {13, 100, "", 100},
        {13, -100, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.account) + " " + std::to_string(c.amount));
        // The state is Ok for account 12 as well. Its discount is noticed only when Debit is
        // called, so a caller cannot rely on State to rule this account out.
        EXPECT_EQ(accounts->State(c.account), IJournalAccounts::TState::Ok);
        // Starts empty on each turn, so a booking that does not throw compares equal to the empty
        // text of its case.
        std::string error;
        try {
            accounts->Debit(c.account, wares, "", Currency::FromDouble(c.amount), clock_.now);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_NEAR(Num("SELECT Debit FROM accounts WHERE AccountNumber = " + std::to_string(c.account)), c.debit,
                    1e-9);
    }
}

}  // namespace
}  // namespace station
