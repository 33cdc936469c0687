// The cashless accounts book on a station database made from the schema:
// account checks, numbers, rests, cards and lost cards, the search, the
// recalculation after a discount change, payments and the password.
#include "station/cards/cashless_accounts.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/checksums/sha.h"
#include "station/cards/accounts_password.h"
#include "station/cards/tests/accounts_fixture.h"

namespace station {
namespace {

// Gives midnight of the day; tests that need a time of day add a fraction to its value, such as
// 0.5 for noon.
rtl::TDateTime AccountDay(int y, int m, int d) { return rtl::EncodeDate(y, m, d); }

// Stands in for the data module: it keeps the masks in the order of the calls and counts full
// reloads, so a test can tell which kind of reload an action asked for and how often.
struct TReloads final : IAccountsReload {
    std::vector<std::int32_t> masks;
    int full = 0;
    void ReloadTables(std::int32_t mask) override { masks.push_back(mask); }
    void FullReload() override { ++full; }
};

class CashlessAccountsTest : public testing::AccountsStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the book and the two clients need its database.
        AccountsStoreTest::SetUp();
        book = std::make_unique<TCashlessAccounts>(*connection, &reloads);
        Client(1, "ООО Ромашка");
        Client(2, "ИП Лютик");
    }
    // Turns a refusal into its text, with an empty string for success, so tables can hold both
    // outcomes in one column. Only TAccountsError is caught; another exception, such as a database
    // error, still fails the test.
    std::string ErrorOf(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const TAccountsError& e) {
            return e.what();
        }
        return "";
    }
    // Declared before the book, which keeps using it: members are destroyed in reverse order, so
    // the book goes first.
    TReloads reloads;
    std::unique_ptr<TCashlessAccounts> book;
};

TEST_F(CashlessAccountsTest, ANewAccountTakesTheNextNumberTypeSixAndItsName)
{
    // Numbers 1 to 5 are taken, so the proposed number is 6 and the name is built from it. The
    // type is 6 as well, but that is the default type and does not follow from the number.
    for (int n = 1; n <= 5; ++n) Account(n, 1);
    const TAccountRow row = book->NewAccount(1);
    EXPECT_EQ(row.AccountNumber, 6);
    EXPECT_EQ(row.AccountType, 6);
    EXPECT_EQ(row.AccountName, "Счет №6");
    EXPECT_TRUE(row.ByCard);
    EXPECT_FALSE(row.IsBlocked);
    // Client 0 cannot own new accounts, so the call must refuse before it proposes a row.
    EXPECT_EQ(ErrorOf([&] { book->NewAccount(0); }), "Добавлять счета для выбранного клиента нельзя");
}

TEST_F(CashlessAccountsTest, AccountChecksComeInTheirOrder)
{
    // Takes number 3, which the table uses twice: as a duplicate when inserting and as the
    // account's own number when editing.
    Account(3, 1);
    // A row that passes the checks as it stands. Each case changes a copy, so its error can come
    // only from that change.
    auto base = [] {
        TAccountRow r;
        r.AccountNumber = 10;
        r.ClientCode = 1;
        r.AccountType = 6;
        r.AccountName = "Водитель";
        return r;
    };
    // The rows fix which fields a type needs: 5 a product and a limit, 4 a limit, 1 a product, 0
    // and 6 neither. Type 5 with both missing must report the product, which shows that this check
    // runs before the limit check.
    const struct {
        const char* name;
        std::function<void(TAccountRow&)> change;
        bool inserting;
        const char* error;
    } rows[] = {
        {"a good unlimited money account", [](TAccountRow&) {}, true, ""},
        {"no number", [](TAccountRow& r) { r.AccountNumber.reset(); }, true, "Не введен номер счета"},
        {"a number already used", [](TAccountRow& r) { r.AccountNumber = 3; }, true, "Такой номер счета уже есть"},
        {"a blank name", [](TAccountRow& r) { r.AccountName = "   "; }, true, "Не введено наименование счета"},
        {"type 5 without product fails before the limit",
         [](TAccountRow& r) { r.AccountType = 5; }, true, "Не выбран нефтепродукт"},
        {"type 5 with product and no limit",
         [](TAccountRow& r) { r.AccountType = 5; r.ProductCode = 92; }, true, "Не введен лимит"},
        {"type 4 without limit", [](TAccountRow& r) { r.AccountType = 4; }, true, "Не введен лимит"},
        {"type 1 without product", [](TAccountRow& r) { r.AccountType = 1; }, true, "Не выбран нефтепродукт"},
        {"type 0 needs neither", [](TAccountRow& r) { r.AccountType = 0; }, true, ""},
        {"editing keeps its own number", [](TAccountRow& r) { r.AccountNumber = 3; }, false, ""},
    };
    for (const auto& row : rows) {
        TAccountRow r = base();
        row.change(r);
        EXPECT_EQ(ErrorOf([&] { book->CheckAccount(r, row.inserting); }), row.error) << row.name;
    }
}

TEST_F(CashlessAccountsTest, AnInsertedAccountTakesItsNumberOffTheStopList)
{
    Sql("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (7, 0)");
    // With no accounts yet the proposal is number 1 and the name "Счет №1". Changing the number
    // afterwards does not rename the account, which is why the name read back under 7 still says
    // 1.
    TAccountRow r = book->NewAccount(1);
    r.AccountNumber = 7;
    book->PostAccount(r, true);
    EXPECT_EQ(Number("SELECT count(*) FROM stoplist"), 0);
    EXPECT_EQ(book->ReadAccount(7)->AccountName, "Счет №1");
    // One post asks for one partial reload and no more.
    EXPECT_EQ(reloads.masks, std::vector<std::int32_t>{64});
}

TEST_F(CashlessAccountsTest, ChangingTheRestMovesTheCredit)
{
    Account(4, 1, 0);
    // The rest is Credit - Debit, here 130 - 30 = 100. A new rest of 150 is reached by raising
    // Credit to 180, with Debit left at 30. The second call finds 180 - 30 = 150 already there and
    // returns false.
    Sql("UPDATE accounts SET Credit = 130, Debit = 30 WHERE AccountNumber = 4");
    EXPECT_TRUE(book->ChangeRest(4, 150));
    EXPECT_DOUBLE_EQ(Number("SELECT Credit FROM accounts WHERE AccountNumber = 4"), 180);
    EXPECT_FALSE(book->ChangeRest(4, 150)) << "the same rest writes nothing";
}

TEST_F(CashlessAccountsTest, DeletingACardAccountMakesItsNumberALostCard)
{
    // Accounts 5 and 8 work by card, 6 does not. Number 5 is also blocked and has a fueling, so
    // its deletion has to clean up three places.
    Account(5, 1);
    Account(6, 1, 6, false);
    Account(8, 1);
    Fueling("2026-03-01 10:00:00.000", 1, 5, 92, 50, 10, 500);
    book->SetAccountBlocked(5, true);
    EXPECT_EQ(book->ReadBlockedSet(), std::set<std::int32_t>{5});
    book->DeleteAccount(5);
    book->DeleteAccount(6);
    // Number 5 moves from the blocked set to the lost cards, so a card whose account is gone stays
    // refused. Account 6 has no card to lose and leaves no entry.
    EXPECT_EQ(book->LostCards(), std::vector<std::int32_t>{5}) << "only the card account, and no longer blocked";
    EXPECT_TRUE(book->ReadBlockedSet().empty());
    EXPECT_EQ(Number("SELECT count(*) FROM AllAccTrans"), 0);
    // The rows run in turn against one list. The first relies on the 5 left by the deletion, and
    // only the last one adds a number, so the list ends as 5 and 9.
    const struct {
        const char* name;
        std::int32_t number;
        const char* error;
    } rows[] = {
        {"listed already", 5, "Такой номер карты уже занесен в список"},
        {"zero", 0, "Неправильный номер карты"},
        {"negative", -3, "Неправильный номер карты"},
        {"an account has it", 8, "Сначала нужно удалить счет №8"},
        {"a free number", 9, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(ErrorOf([&] { book->AddLostCard(row.number); }), row.error) << row.name;
    EXPECT_EQ(book->LostCards(), (std::vector<std::int32_t>{5, 9}));
}

TEST_F(CashlessAccountsTest, BlockingAndRenumbering)
{
    Account(11, 1);
    // Gives the account a fueling, so the renumbering below can be seen to carry the history
    // along.
    Fueling("2026-03-01 10:00:00.000", 1, 11, 92, 50, 10, 500);
    book->SetAccountBlocked(11, true);
    EXPECT_TRUE(book->ReadAccount(11)->IsBlocked);
    book->SetAccountBlocked(11, false);
    EXPECT_FALSE(book->ReadAccount(11)->IsBlocked);
    EXPECT_EQ(Number("SELECT count(*) FROM stoplist"), 0);

    // Number 12 belongs to the other client and is refused all the same: account numbers are
    // unique across clients.
    Account(12, 2);
    EXPECT_EQ(ErrorOf([&] { book->ChangeAccountNumber(11, 12); }), "Счет с таким номером уже есть");
    EXPECT_EQ(ErrorOf([&] { book->ChangeAccountNumber(11, -2); }), "Недопустимый номер счета");
    // Account 0 is fixed, even though the target 40 is free.
    EXPECT_EQ(ErrorOf([&] { book->ChangeAccountNumber(0, 40); }), "Номер этого счета менять нельзя");
    book->ChangeAccountNumber(11, 40);
    // The fueling follows its account to 40. If it stayed at 11 it would belong to no account.
    EXPECT_EQ(Number("SELECT AccountNumber FROM AllAccTrans"), 40);
    EXPECT_FALSE(book->ReadAccount(11));
}

TEST_F(CashlessAccountsTest, FindAccountReadsBarcodesNumbersAndNamesLiterally)
{
    // The names come in pairs that tell plain text from a search pattern: "в_А" read as a pattern
    // would also match "СидоровБА", and "50%" would also match "Скидка 50 рублей".
    Account(123456789, 2, 6, true, "Иванов");
    Account(1234, 1, 6, true, "Скидка 50% Петров");
    Account(77, 2, 6, true, "СидоровБА");
    Account(78, 1, 6, true, "Сидоров_А");
    Account(79, 2, 6, true, "Скидка 50 рублей");
    // In the 13-digit code the account is digits 3 to 11: 99 123456789 1 6. In the 8-digit code it
    // is the first four: 1234 0002. A short number such as 77 is taken as it is, and other text is
    // looked up inside the names.
    const struct {
        const char* name;
        std::string text;
        std::int32_t client;
        std::int32_t account;
    } rows[] = {
        {"13-digit 99 barcode with 1 as 12th", "9912345678916", 2, 123456789},
        {"the same after ~", "~9912345678916", 2, 123456789},
        {"8-digit barcode gives its first four", "12340002", 1, 1234},
        {"a number", "77", 2, 77},
        {"a part of a name", "ванов", 2, 123456789},
        {"an underscore matches only itself", "в_А", 1, 78},
        {"a percent sign matches only itself", "50%", 1, 1234},
    };
    for (const auto& row : rows) {
        const TAccountFound f = book->FindAccount(row.text);
        EXPECT_EQ(f.ClientCode, row.client) << row.name;
        EXPECT_EQ(f.AccountNumber, row.account) << row.name;
    }
    EXPECT_EQ(ErrorOf([&] { book->FindAccount("Никто"); }), kAccountNotFound);
    EXPECT_EQ(ErrorOf([&] { book->FindAccount("в'А"); }), kAccountNotFound) << "a quote is plain text";
    // As a pattern this would match any name that is not empty; as plain text it occurs in none.
    EXPECT_EQ(ErrorOf([&] { book->FindAccount("_%"); }), kAccountNotFound);
}

// Adds the tables that a recalculation reads and writes. Client 1 has accounts 21 and 22, and
// client 2 has 31 to show that a foreign account stays untouched.
class RecalcTest : public CashlessAccountsTest {
protected:
    void SetUp() override
    {
        CashlessAccountsTest::SetUp();
        Account(21, 1);
        Account(22, 1);
        Account(31, 2);
    }
    // Stores a sale with discount type 1 and value 0, so a test can see both fields being
    // rewritten. The low bits of the payment type carry the account number, with or without flags
    // above them.
    void Output(const std::string& time, int paymentType, int product, double price, double litres, double cost)
    {
        Sql("INSERT INTO output (\"TimeStamp\", PaymentType, ProductCode, Price, Amount, Cost, DiscountType, "
            "DiscountValue) VALUES (?, ?, ?, ?, ?, ?, 1, 0)",
            {time, paymentType, product, price, litres, cost});
    }
    // Writes the discount row directly and not through PostDiscount, so no recalculation runs
    // until the test asks for one. A null `end` is stored as NULL, an open period.
    void Discount(int client, int product, int type, double value, const char* start, const char* end)
    {
        Sql("INSERT INTO discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate, EndDate) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {client, product, type, value, start, end ? rtl::Variant(end) : rtl::Variant()});
    }
    // A 10 % discount of client 1, used to name the product and the period to recalculate. The new
    // costs come from the discounts table, so a test has to store a matching row there as well.
    TClientDiscountRec Rec(int product, rtl::TDateTime start, rtl::TDateTime end)
    {
        TClientDiscountRec r;
        r.ClientCode = 1;
        r.ProductCode = product;
        r.DiscountType = 0;
        r.Discount = 10;
        r.StartDate = start;
        r.EndDate = end;
        return r;
    }
};

TEST_F(RecalcTest, TheExactMillilitresAreChargedInAllThreeTables)
{
    Discount(1, 92, 0, 10, "2026-03-01", "2026-03-31");
    Fueling("2026-03-05 10:00:00.000", 1, 21, 92, 50, 1.5, 75, true);
    // The flags above the account number must be masked off before the comparison, otherwise this
    // sale would not be found as one of account 21.
    Output("2026-03-05 10:00:00.000", 21 | 0x30000000, 92, 50, 1.5, 75);
    const auto rec = Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 31));
    // One row changed in each of acctrans, AllAccTrans and output makes 3.
    EXPECT_EQ(book->RecalcDiscountedCosts(1, rec, rec, AccountDay(2026, 4, 1)), 3);
    // 1.5 l at 50.00 less 10 %: 67.50; whole litres would have charged 90.00.
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM acctrans"), 67.5);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans"), 67.5);
    // Per litre, as the debit writes it: 50.00 - 67.50 / 1.5.
    EXPECT_DOUBLE_EQ(Number("SELECT Discount FROM AllAccTrans"), 5.0);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM output"), 67.5);
    EXPECT_DOUBLE_EQ(Number("SELECT DiscountType FROM output"), 0);
    EXPECT_DOUBLE_EQ(Number("SELECT DiscountValue FROM output"), 10);
    EXPECT_EQ(reloads.full, 1);
}

TEST_F(RecalcTest, OnlyTheChangedPeriodProductsAndClientAreTouched)
{
    // The edit moved the end from the 10th to the 20th: fuelings up to the
    // end of the 20th take the discount, the 21st keeps its cost.
    Discount(1, 92, 0, 10, "2026-03-01", "2026-03-20");
    // The recalculated rows cost 2 l x 50.00 less 10 % = 90, the others keep 100. The times must
    // stay distinct, because the check below finds a fueling by its time alone.
    const struct {
        const char* name;
        const char* time;
        int client, account, product;
        double cost;
    } rows[] = {
        {"inside, late on the last day", "2026-03-20 23:59:59.000", 1, 21, 92, 90},
        {"inside, first day", "2026-03-01 00:00:00.000", 1, 22, 92, 90},
        {"the day after", "2026-03-21 00:00:00.000", 1, 21, 92, 100},
        {"the day before", "2026-02-28 23:00:00.000", 1, 21, 92, 100},
        {"another product", "2026-03-05 10:00:00.000", 1, 21, 95, 100},
        {"another client", "2026-03-05 11:00:00.000", 2, 31, 92, 100},
    };
    for (const auto& r : rows) Fueling(r.time, r.client, r.account, r.product, 50, 2, 100);
    Output("2026-03-05 12:00:00.000", 22, 92, 50, 2, 100);          // the client's account: rewritten
    Output("2026-03-05 13:00:00.000", 31, 92, 50, 2, 100);          // another client's account
    Output("2026-03-05 14:00:00.000", 0x10000000 | 99, 92, 50, 2, 100);  // no account of the client
    // Passes the row before and after the edit. A fueling on the 20th lies only in the new period,
    // so looking at the old one alone would miss it.
    book->RecalcDiscountedCosts(0, Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 10)),
                                Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 20)), AccountDay(2026, 6, 1));
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime = ?", {r.time}), r.cost) << r.name;
    // Only the sale on account 22 drops to 90: 90 + 100 + 100 = 290.
    EXPECT_DOUBLE_EQ(Number("SELECT sum(Cost) FROM output"), 290);
}

TEST_F(RecalcTest, AnOpenPeriodRunsToTheEndOfToday)
{
    Discount(1, 92, 0, 10, "2026-03-01", nullptr);
    Fueling("2026-03-09 22:00:00.000", 1, 21, 92, 50, 2, 100);
    Fueling("2026-03-10 09:00:00.000", 1, 21, 92, 50, 2, 100);  // after "tomorrow" of the 8th
    const auto rec = Rec(92, AccountDay(2026, 3, 1), rtl::TDateTime());
    // "Today" is noon of the 9th. The fueling at 22:00 is later than that moment but still on the
    // same day and gets the discount; the one on the 10th does not.
    book->RecalcDiscountedCosts(1, rec, rec, rtl::TDateTime(AccountDay(2026, 3, 9).Value() + 0.5));
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-03-09%'"), 90);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-03-10%'"), 100);
}

TEST_F(RecalcTest, ADeletedDiscountRestoresTheFullCost)
{
    // Starts at the discounted 90 with no row in the discounts table, as after a deletion. With no
    // discount found the cost goes back to 2 x 50.00 = 100 and the discount per litre to 0.
    Fueling("2026-03-05 10:00:00.000", 1, 21, 92, 50, 2, 90, true);
    const auto rec = Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 31));
    book->RecalcDiscountedCosts(2, rec, rec, AccountDay(2026, 4, 1));
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM acctrans"), 100);
    EXPECT_DOUBLE_EQ(Number("SELECT Discount FROM AllAccTrans"), 0);
}

TEST_F(RecalcTest, AFailureHalfWayLeavesEveryTableAsItWas)
{
    Discount(1, 92, 0, 10, "2026-03-01", "2026-03-31");
    Fueling("2026-03-05 10:00:00.000", 1, 21, 92, 50, 2, 100, true);
    Output("2026-03-05 10:00:00.000", 21, 92, 50, 2, 100);
    // Lets the fueling tables be updated but refuses the sales table. The changes must therefore
    // share one transaction, or the costs in the first two tables would stay at 90.
    Sql("CREATE TRIGGER refuse_output BEFORE UPDATE ON output BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const auto rec = Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 31));
    EXPECT_ANY_THROW(book->RecalcDiscountedCosts(1, rec, rec, AccountDay(2026, 4, 1)));
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM acctrans"), 100);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans"), 100);
    // A reload after a failure would be pointless, so it has to come only after the work has
    // succeeded.
    EXPECT_EQ(reloads.full, 0);
}

TEST_F(RecalcTest, ADiscountForAllProductsReachesEveryProduct)
{
    Discount(1, 0, 1, 5, "2026-03-01", "2026-03-31");  // 5.00 a litre off everything
    Fueling("2026-03-05 10:00:00.000", 1, 21, 92, 50, 2, 100);
    Fueling("2026-03-05 11:00:00.000", 1, 21, 95, 60, 2, 120);
    // Product 0 covers every product. The record says 10 % but the table says 5.00 a litre, and
    // the table decides: 2 x 45 + 2 x 55 = 200, where 10 % would give 198.
    const auto rec = Rec(0, AccountDay(2026, 3, 1), AccountDay(2026, 3, 31));
    book->RecalcDiscountedCosts(1, rec, rec, AccountDay(2026, 4, 1));
    EXPECT_DOUBLE_EQ(Number("SELECT sum(Cost) FROM AllAccTrans"), 200);
}

TEST_F(RecalcTest, PostingAndDeletingADiscountRecalculatesItsFuelings)
{
    Fueling("2026-03-05 10:00:00.000", 1, 21, 92, 50, 2, 100, true);
    Fueling("2026-04-05 10:00:00.000", 1, 21, 92, 50, 2, 100, true);
    // Agrees to every question and drops the error texts, so that posting runs through without a
    // user.
    struct TUi final : IClientDiscountUi {
        bool Confirm(const std::string&, const std::string&) override { return true; }
        void ShowError(const std::string&, const std::string&) override {}
    } ui;
    // Not const: PostDiscount writes the new record number back into it, which is checked below.
    TClientDiscountRec rec = Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 31));
    EXPECT_EQ(book->PostDiscount(*adapter, ui, true, TClientDiscountRec{}, rec, true, AccountDay(2026, 6, 1)), 2)
        << "AccTrans and AllAccTrans of March";
    EXPECT_EQ(rec.RecNo, 1);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-03%'"), 90);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-04%'"), 100);

    const TClientDiscountRec before = book->Discounts(1).at(0);
    EXPECT_EQ(before.EndDate, AccountDay(2026, 3, 31));
    TClientDiscountRec longer = before;
    // Moving the end from March 31 to April 30 brings the April fueling into the period, so its
    // cost falls from 100 to 90.
    longer.EndDate = AccountDay(2026, 4, 30);
    book->PostDiscount(*adapter, ui, false, before, longer, true, AccountDay(2026, 6, 1));
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-04%'"), 90);

    // A recalculation that fails keeps the discount row as it was.
    Sql("CREATE TRIGGER refuse_allacctrans BEFORE UPDATE ON AllAccTrans BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    TClientDiscountRec deeper = longer;
    deeper.Discount = 20;
    // The trigger stops the recalculation after the 20 % was to be stored. The stored row must
    // still say 10, so the discount and the costs are saved together or not at all.
    EXPECT_ANY_THROW(book->PostDiscount(*adapter, ui, false, longer, deeper, true, AccountDay(2026, 6, 1)));
    EXPECT_DOUBLE_EQ(book->Discounts(1).at(0).Discount, 10);
    Sql("DROP TRIGGER refuse_allacctrans");

    book->DeleteDiscount(longer, AccountDay(2026, 6, 1));
    EXPECT_TRUE(book->Discounts(1).empty());
    // Both fuelings return to 100. The trigger had to be dropped first, since the deletion updates
    // AllAccTrans too.
    EXPECT_DOUBLE_EQ(Number("SELECT sum(Cost) FROM AllAccTrans"), 200);
    // Insert, extension and deletion reload once each; the failed edit adds nothing.
    EXPECT_EQ(reloads.full, 3);
}

TEST_F(RecalcTest, OneClientAndProductKeepSeveralPeriods)
{
    Fueling("2026-03-05 10:00:00.000", 1, 21, 92, 50, 2, 100, true);
    Fueling("2026-05-05 10:00:00.000", 1, 21, 92, 50, 2, 100, true);
    struct TUi final : IClientDiscountUi {
        bool Confirm(const std::string&, const std::string&) override { return true; }
        void ShowError(const std::string&, const std::string&) override {}
    } ui;
    // Both rows share client and product and differ in their periods, so a row is told apart by
    // its RecNo. March gets 10 % (90) and May 20 % (80), which shows that one does not overwrite
    // the other.
    TClientDiscountRec march = Rec(92, AccountDay(2026, 3, 1), AccountDay(2026, 3, 31));
    TClientDiscountRec may = Rec(92, AccountDay(2026, 5, 1), AccountDay(2026, 5, 31));
    may.Discount = 20;
    book->PostDiscount(*adapter, ui, true, TClientDiscountRec{}, march, true, AccountDay(2026, 6, 1));
    book->PostDiscount(*adapter, ui, true, TClientDiscountRec{}, may, true, AccountDay(2026, 6, 1));
    EXPECT_NE(march.RecNo, may.RecNo);
    ASSERT_EQ(book->Discounts(1).size(), 2u);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-03%'"), 90);
    EXPECT_DOUBLE_EQ(Number("SELECT Cost FROM AllAccTrans WHERE TransTime LIKE '2026-05%'"), 80);
}

TEST_F(CashlessAccountsTest, PaymentsMoveTheClientBalanceByTheirChange)
{
    // The end is 0.99999 of a day after midnight, about 23:59:59, so payments made during the last
    // day still belong to March.
    const TAccountsPeriod march{AccountDay(2026, 3, 1), rtl::TDateTime(AccountDay(2026, 3, 31).Value() + 0.99999)};
    TPaymentRow p;
    p.ClientCode = 1;
    // The fields are filled in one at a time, so the three refusals also show the order of the
    // checks: missing sum, zero sum, missing time. A missing sum and a zero sum are different
    // errors.
    EXPECT_EQ(ErrorOf([&] { book->PostPayment(p, march); }), "Не введена сумма оплаты");
    p.PaymentSum = rtl::Currency();
    EXPECT_EQ(ErrorOf([&] { book->PostPayment(p, march); }), "Неправильная (нулевая) сумма оплаты");
    p.PaymentSum = rtl::Currency::FromInt(100);
    EXPECT_EQ(ErrorOf([&] { book->PostPayment(p, march); }), "Не введено время оплаты");
    p.PaymentTime = rtl::TDateTime(AccountDay(2026, 3, 3).Value() + 0.5);
    // The quote and the SQL text must reach the table as plain characters; reading the description
    // back below proves it.
    p.Description = "п/п 12'; DROP TABLE clients; --";
    EXPECT_EQ(book->PostPayment(p, march), "");
    EXPECT_DOUBLE_EQ(Number("SELECT CurrentBalance FROM clients WHERE ClientCode = 1"), 100);

    auto listed = book->Payments(1, march);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Description, p.Description);
    listed[0].PaymentSum = rtl::Currency::FromInt(80);
    // Only the difference moves the balance: 80 - 100 = -20 takes it from 100 to 80. Adding the
    // new sum again would give 180.
    book->PostPayment(listed[0], march);
    EXPECT_DOUBLE_EQ(Number("SELECT CurrentBalance FROM clients WHERE ClientCode = 1"), 80);

    TPaymentRow april = p;
    // A zero RecID turns the copy into a new payment. With the old one it would change the March
    // payment.
    april.RecID = 0;
    april.PaymentTime = AccountDay(2026, 4, 2);
    // The returned text is a warning and not a refusal: the balance rises by 100 to 180, but the
    // March list still has one payment.
    EXPECT_EQ(book->PostPayment(april, march), kPaymentOutsidePeriod) << "stored all the same";
    EXPECT_DOUBLE_EQ(Number("SELECT CurrentBalance FROM clients WHERE ClientCode = 1"), 180);
    EXPECT_EQ(book->Payments(1, march).size(), 1u);
    book->DeletePayment(april);
    EXPECT_DOUBLE_EQ(Number("SELECT CurrentBalance FROM clients WHERE ClientCode = 1"), 80);
}

TEST_F(CashlessAccountsTest, TheClientPanelRecalculationAndClosingReachTheDataModule)
{
    // Guards the dereference on the next line, since ReadClient returns an empty value for an
    // unknown code such as 77.
    ASSERT_TRUE(book->ReadClient(1));
    TClientRow row = *book->ReadClient(1);
    EXPECT_EQ(row.ClientName, "ООО Ромашка");
    EXPECT_FALSE(row.CreditDepth);
    row.CurrentBalance = rtl::Currency::FromDouble(-250.5);
    row.CreditDepth = rtl::Currency::FromInt(1000);
    book->PostClient(row);
    EXPECT_DOUBLE_EQ(Number("SELECT CurrentBalance FROM clients WHERE ClientCode = 1"), -250.5);
    EXPECT_DOUBLE_EQ(Number("SELECT CreditDepth FROM clients WHERE ClientCode = 1"), 1000);
    // The -1 makes a NULL visible as a number, so an empty depth cannot be taken for a depth of
    // zero.
    EXPECT_DOUBLE_EQ(Number("SELECT coalesce(CreditDepth, -1) FROM clients WHERE ClientCode = 2"), -1)
        << "the other client stays";
    row.CreditDepth.reset();
    book->PostClient(row);
    EXPECT_FALSE(book->ReadClient(1)->CreditDepth) << "an emptied depth is stored empty";
    EXPECT_FALSE(book->ReadClient(77));

    book->RecalcBalances();
    EXPECT_EQ(reloads.full, 1);
    book->CloseTables();
    // The two posts of the client gave 64 each and closing gave 80. RecalcBalances shows up only
    // in the count of full reloads.
    EXPECT_EQ(reloads.masks, (std::vector<std::int32_t>{64, 64, 80}));
    // A book built without a reload target must skip the notification and not fail on it.
    TCashlessAccounts alone(*connection);
    alone.RecalcBalances();  // no data module: nothing to reload
    alone.CloseTables();
    EXPECT_EQ(reloads.full, 1);
}

TEST_F(CashlessAccountsTest, DeletingAClientTakesItsAccountsAndFuelings)
{
    Account(41, 2);
    Fueling("2026-03-05 10:00:00.000", 2, 41, 92, 50, 2, 100);
    // An account of the other client, which is the one that has to survive the deletion.
    Account(42, 1);
    book->DeleteClient(2);
    EXPECT_EQ(Number("SELECT count(*) FROM clients"), 1);
    EXPECT_EQ(Number("SELECT count(*) FROM accounts"), 1);
    EXPECT_EQ(Number("SELECT count(*) FROM AllAccTrans"), 0);
    // Code 2 is free again after the deletion and is given to the new client. A name of blanks
    // creates nobody, and renaming to the same name reports that nothing changed.
    EXPECT_EQ(book->AddClient("  Новый  "), 2);
    EXPECT_EQ(book->AddClient("   "), std::nullopt);
    EXPECT_TRUE(book->RenameClient(2, "Другой"));
    EXPECT_FALSE(book->RenameClient(2, "Другой"));
}

TEST_F(CashlessAccountsTest, PeriodDataIsDeletedByBoundDates)
{
    Account(51, 1);
    // Two fuelings lie just outside March and two at its edges: the last second of February and
    // midnight of April 1 must stay, midnight of March 1 and 23:59 on the 31st must go.
    Fueling("2026-02-28 23:59:59.000", 1, 51, 92, 50, 2, 100);
    Fueling("2026-03-01 00:00:00.000", 1, 51, 92, 50, 2, 100);
    Fueling("2026-03-31 23:59:00.000", 1, 51, 92, 50, 2, 100);
    Fueling("2026-04-01 00:00:00.000", 1, 51, 92, 50, 2, 100);
    const TAccountsPeriod march{AccountDay(2026, 3, 1),
                                rtl::TDateTime(AccountDay(2026, 3, 31).Value() + 86399.0 / 86400)};
    EXPECT_EQ(book->FuelingsOf(51, march).size(), 2u);
    EXPECT_EQ(book->DeletePeriodData(march), 2);
    EXPECT_EQ(Number("SELECT count(*) FROM AllAccTrans"), 2);
}

TEST(AccountPanels, VisibilityFollowsTheType)
{
    // The five flags are set by position, in the order in which TAccountPanels declares them.
    // Reordering its fields would change the meaning of these rows without a compile error. The
    // two rows of type 0 differ only in the fourth flag: the open shift decides it.
    const struct {
        const char* name;
        std::optional<std::int32_t> type;
        bool shiftOpen;
        TAccountPanels expected;
    } rows[] = {
        {"no type", std::nullopt, true, {false, false, false, false, true}},
        {"debit money, shift open", 0, true, {true, false, false, true, true}},
        {"debit money, shift closed", 0, false, {true, false, false, false, true}},
        {"debit fuel", 1, true, {true, false, true, true, false}},
        {"limit money", 4, true, {true, true, false, false, true}},
        {"limit fuel", 5, true, {true, true, true, false, true}},
        {"unlimited money", 6, true, {false, false, false, false, true}},
        {"unlimited fuel", 7, true, {false, false, true, false, true}},
    };
    for (const auto& row : rows) {
        const TAccountPanels p = AccountPanelsFor(row.type, row.shiftOpen);
        EXPECT_EQ(p.LimitPanel, row.expected.LimitPanel) << row.name;
        EXPECT_EQ(p.LimitField, row.expected.LimitField) << row.name;
        EXPECT_EQ(p.ProductPanel, row.expected.ProductPanel) << row.name;
        EXPECT_EQ(p.CreditButton, row.expected.CreditButton) << row.name;
        EXPECT_EQ(p.ChangeRestButton, row.expected.ChangeRestButton) << row.name;
    }
}

TEST_F(CashlessAccountsTest, ThePasswordIsStoredSaltedAndAnOldHashStillOpens)
{
    EXPECT_EQ(LoadAccountsPasswordHash(*connection), std::nullopt);
    // Blanks around the password are dropped both when it is stored and when it is checked, but
    // the case of its letters counts.
    StoreAccountsPassword(*connection, "  секрет ");
    const auto stored = LoadAccountsPasswordHash(*connection);
    ASSERT_TRUE(stored);
    // Finding the prefix at position 0 means that the stored text begins with it, which marks the
    // salted form and tells it from a bare hash.
    EXPECT_EQ(stored->rfind("S1$", 0), 0u);
    EXPECT_EQ(stored->find(core::SHA256HEX("секрет")), std::string::npos) << "not the bare hash";
    EXPECT_LE(stored->size(), 200u);
    EXPECT_TRUE(AccountsPasswordMatches(*stored, "секрет "));
    EXPECT_FALSE(AccountsPasswordMatches(*stored, "Секрет"));
    // The same password stored again must give another text, which only works if the salt is drawn
    // anew.
    StoreAccountsPassword(*connection, "секрет");
    EXPECT_NE(*LoadAccountsPasswordHash(*connection), *stored) << "a fresh salt each time";

    // What an older program stored: the bare hash, compared without case.
    std::string old = core::SHA256HEX("пароль");
    // Lowers the hex digits of the hash, not the password, to show that the letter case of an old
    // hash does not matter.
    for (char& c : old) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Sql("UPDATE afscfg SET AccAdmPwHash = ?", {old});
    EXPECT_TRUE(AccountsPasswordMatches(*LoadAccountsPasswordHash(*connection), " пароль"));
    EXPECT_FALSE(AccountsPasswordMatches(*LoadAccountsPasswordHash(*connection), "парол"));
    StoreAccountsPassword(*connection, "новый");
    EXPECT_EQ(LoadAccountsPasswordHash(*connection)->rfind("S1$", 0), 0u) << "replaced at the change";
    // A password of blanks removes the protection: the field becomes NULL and not the hash of an
    // empty text.
    StoreAccountsPassword(*connection, "  ");
    EXPECT_EQ(LoadAccountsPasswordHash(*connection), std::nullopt);
    EXPECT_TRUE(Value("SELECT AccAdmPwHash FROM afscfg").IsNull());
}

TEST_F(CashlessAccountsTest, ThePasswordChangeAsksTwiceAndTheWindowAsksOnce)
{
    // The queue plays the user: each prompt takes the next entry, and an empty queue answers
    // false, as Cancel does. Prompts and messages go into one list, so its last element is what
    // the user saw last.
    std::deque<std::string> typed;
    std::vector<std::string> shown;
    bool answer = true;
    TAccountsPasswordDialogs d;
    d.ask = [&](const std::string& prompt, const std::string&, std::string& entry) {
        shown.push_back(prompt);
        if (typed.empty()) return false;
        entry = typed.front();
        typed.pop_front();
        return true;
    };
    d.confirm = [&](const std::string& q) {
        shown.push_back(q);
        return answer;
    };
    d.error = [&](const std::string& e) { shown.push_back("error: " + e); };
    d.info = [&](const std::string& i) { shown.push_back("info: " + i); };

    typed = {"один", "два"};
    EXPECT_FALSE(ChangeAccountsPassword(*connection, d));
    EXPECT_EQ(shown.back(), "error: Проверочный пароль неверен");
    EXPECT_EQ(LoadAccountsPasswordHash(*connection), std::nullopt);
    // The second entry has blanks around it and still agrees with the first, so the two are
    // compared after trimming.
    typed = {"один", " один "};
    EXPECT_TRUE(ChangeAccountsPassword(*connection, d));
    EXPECT_EQ(shown.back(), "info: Пароль успешно изменен");

    // Opening the window: asked once, a wrong entry refused.
    std::vector<std::string> errors;
    // An empty optional means that the user closed the prompt. A wrong entry adds an error text,
    // while cancelling is refused silently, so the three calls below leave exactly one error.
    auto open = [&](std::optional<std::string> entry) {
        return AccountsManagerAllowed(
            *connection,
            [&](std::string& e) {
                if (!entry) return false;
                e = *entry;
                return true;
            },
            [&](const std::string& e) { errors.push_back(e); });
    };
    EXPECT_TRUE(open("один"));
    EXPECT_FALSE(open("два"));
    EXPECT_FALSE(open(std::nullopt)) << "cancelled";
    EXPECT_EQ(errors, std::vector<std::string>{"Неправильный пароль"});

    // A single empty entry asks for removal. It leads to the confirmation and not to a second
    // prompt, which would find the queue empty and cancel.
    typed = {""};
    answer = false;
    EXPECT_FALSE(ChangeAccountsPassword(*connection, d)) << "declined: the password stays";
    EXPECT_TRUE(LoadAccountsPasswordHash(*connection));
    typed = {""};
    answer = true;
    EXPECT_TRUE(ChangeAccountsPassword(*connection, d));
    EXPECT_EQ(LoadAccountsPasswordHash(*connection), std::nullopt);
    // Cancelling was refused while a password was set, so success here shows that the prompt is
    // not even opened.
    EXPECT_TRUE(open(std::nullopt)) << "no password: no question";
}

TEST_F(CashlessAccountsTest, DiscountRowsAreCheckedBeforeTheyAreStored)
{
    // The stored period that the last row of the table collides with: product 92, March 1 to 31.
    Sql("INSERT INTO discounts (ClientCode, ProductCode, DiscountType, Discount, RecNo, StartDate, EndDate) "
        "VALUES (1, 92, 0, 5, 1, '2026-03-01', '2026-03-31')");
    struct TUi final : IClientDiscountUi {
        bool Confirm(const std::string&, const std::string&) override { return true; }
        void ShowError(const std::string& text, const std::string&) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } ui;
    const rtl::TDateTime today = AccountDay(2026, 3, 15);
    TClientDiscountRec fresh = book->NewDiscount(1, today);
    EXPECT_EQ(fresh.DiscountType, 1);
    EXPECT_EQ(fresh.StartDate, AccountDay(2026, 3, 15));
    // The limit of 100 holds for the percentage types 0 and 3 in both directions, so -150 fails,
    // while type 1 is an amount and may be 150. The `product` flag says whether a product was
    // chosen at all, which the code 0 alone cannot tell, since it also stands for all products.
    const struct {
        const char* name;
        int type;
        double value;
        bool product;
        int productCode;
        const char* error;
    } rows[] = {
        {"zero value", 1, 0, true, 95, "Неправильная величина скидки"},
        {"percentage above 100", 0, 101, true, 95, "Неправильная величина скидки"},
        {"negative percentage above 100", 3, -150, true, 95, "Неправильная величина скидки"},
        {"an amount above 100 is fine", 1, 150, true, 95, ""},
        {"no product", 0, 5, false, 0, "Не выбран нефтепродукт"},
        {"the same period for the product", 0, 7, true, 92, "Скидка для данного НП с таким периодом действия уже есть"},
    };
    for (const auto& row : rows) {
        TClientDiscountRec rec = fresh;
        rec.DiscountType = row.type;
        rec.Discount = row.value;
        rec.ProductCode = row.productCode;
        if (row.productCode == 92) {
            // 0.3 of a day is 07:12. Unless the time is cut off before the comparison, this start
            // would differ from the stored March 1 and the duplicate would pass.
            rec.StartDate = rtl::TDateTime(AccountDay(2026, 3, 1).Value() + 0.3);  // cut to the day
            rec.EndDate = AccountDay(2026, 3, 31);
        }
        std::string error;
        try {
            // Refusals arrive as exceptions, so they are caught here; an empty text means that the
            // row was accepted.
            book->CheckDiscount(*adapter, ui, true, TClientDiscountRec{}, rec, row.product, today);
        } catch (const TAccountsError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.error) << row.name;
    }
}

TEST_F(CashlessAccountsTest, AnOlderConfigurationRowGetsTheFieldOnTheFirstWrite)
{
    // Makes a table without the password field. Reading has to treat that as no password, and the
    // first store has to add the field before it can write.
    Sql("ALTER TABLE afscfg DROP COLUMN AccAdmPwHash");
    EXPECT_EQ(LoadAccountsPasswordHash(*connection), std::nullopt);
    StoreAccountsPassword(*connection, "x");
    EXPECT_TRUE(AccountsPasswordMatches(*LoadAccountsPasswordHash(*connection), "x"));
}

TEST(AccountTexts, RestAndPin)
{
    TAccountRow money;
    money.AccountNumber = 5;
    money.ClientCode = 1;
    money.AccountType = 0;
    // The rest is 150.5 - 50 = 100.5. Money is shown with two decimals and a comma, fuel without
    // the trailing zero, so the copy below differs only in its type.
    money.Credit = 150.5;
    money.Debit = 50;
    EXPECT_NE(AccountRestText(money).find("100,50"), std::string::npos);
    TAccountRow fuel = money;
    fuel.AccountType = 1;
    EXPECT_EQ(AccountRestText(fuel), "100,5");
    EXPECT_EQ(AccountPinText(money, 7).rfind("ПИН-Код: ", 0), 0u);
    // The size is in bytes, and the Cyrillic prefix is measured the same way, so the difference of
    // 4 is the PIN itself.
    EXPECT_EQ(AccountPinText(money, 7).size(), std::string("ПИН-Код: ").size() + 4);
    // Without a card there is nothing to enter a PIN for, so the text is empty and has no bare
    // prefix.
    money.ByCard = false;
    EXPECT_EQ(AccountPinText(money, 7), "");
}

}  // namespace
}  // namespace station
