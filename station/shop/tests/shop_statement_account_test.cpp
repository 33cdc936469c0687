// The sale window's statement account: the refusals of an account that may
// not pay wares now, and the payment label's account info.
#include "station/shop/shop_statement_account.h"

#include <gtest/gtest.h>

#include "station/data/tests/account_fixture.h"

namespace station {
namespace {

TEST(StatementAccount, RefusalsByState)
{
    // One row gives the state to judge and the refusal expected of it. Where text is null the
    // caption and large fields are not compared.
    struct Case {
        const char* name;
        TStatementAccountState state;
        const char* text;  // nullptr: taken
        const char* caption;
        bool large;
    };
    // The flags come in the order of the fields: found, arrested, can pay wares, out of service,
    // must withdraw the card.
    auto st = [](bool found, bool arrested, bool wares, bool out, bool withdraw) {
        TStatementAccountState s;
        s.found = found;
        s.cardArrested = arrested;
        s.canPayWares = wares;
        s.outOfService = out;
        s.mustWithdrawCard = withdraw;
        return s;
    };
    // The rows also fix which reason wins when several hold. A missing account is judged by its
    // arrest flag, an account barred from wares gets that text even with out and withdraw both
    // set, and the withdraw flag turns the mild out-of-service text into the large demand for the
    // card.
    const Case cases[] = {
        {"a good account", st(true, false, true, false, false), nullptr, "", false},
        {"missing", st(false, false, true, false, false), "Карта не найдена в базе", "Ошибка", true},
        {"missing and stop-listed", st(false, true, true, false, false), "Карта должна быть изъята", "Внимание", true},
        {"no wares", st(true, false, false, false, false), "По этому счету продавать товары нельзя", "Ошибка", false},
        {"no wares comes before the service", st(true, false, false, true, true),
         "По этому счету продавать товары нельзя", "Ошибка", false},
        {"out of service", st(true, false, true, true, false), "Счёт временно не обслуживается", "Ошибка", false},
        {"out of service, card withdrawn", st(true, false, true, true, true), "Карта должна быть изъята", "Внимание",
         true},
    };
    for (const Case& c : cases) {
        const auto refusal = StatementAccountRefusal(c.state);
        // An accepted account must give an empty result, so there is nothing to dereference and
        // the row ends here.
        if (!c.text) {
            EXPECT_FALSE(refusal) << c.name;
            continue;
        }
        // The assertion has to stop the test here, because the lines below dereference the
        // refusal.
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_EQ(refusal->text, c.text) << c.name;
        EXPECT_EQ(refusal->caption, c.caption) << c.name;
        EXPECT_EQ(refusal->large, c.large) << c.name;
    }
}

TEST(StatementAccount, PaymentInfo)
{
    // Empty parts vanish together with their separator: number 12 with no name, car "А123ВС" and
    // waybill "77/4" gives no double comma.
    static const struct {
        std::int32_t number;
        const char* name;
        const char* car;
        const char* waybill;
        const char* info;
    } cases[] = {
        {12, "", "", "", "Счёт № 12"},
        {12, "Гараж", "", "", "Счёт № 12, Гараж"},
        {12, "Гараж", "А123ВС", "", "Счёт № 12, Гараж, А123ВС"},
        {12, "", "А123ВС", "77/4", "Счёт № 12, А123ВС, № Путевого листа: 77/4"},
        {12, "Гараж", "А123ВС", "77/4", "Счёт № 12, Гараж, А123ВС, № Путевого листа: 77/4"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatementPaymentInfo(c.number, c.name, c.car, c.waybill), c.info);
}

TEST(StatementAccount, ClientDiscountOnTheReceiptSum)
{
    // Only kind 3 changes the sum. In the second row 3 percent off 99.99 leaves 96.9903, which
    // becomes 96.99; kinds 0 and 1 return the total untouched whatever their value.
    static const struct {
        std::int32_t kind;
        double value;
        double total, after;
    } cases[] = {
        {3, 10, 250, 225},      // a tenth off the receipt
        {3, 3, 99.99, 96.99},   // rounded to the money unit
        {3, 0, 80, 80},
        {0, 10, 250, 250},      // a line discount: the lines carry it
        {1, 5, 250, 250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceiptDiscountedTotal(c.kind, c.value, rtl::Currency::FromDouble(c.total)),
                  rtl::Currency::FromDouble(c.after))
            << c.kind << " " << c.value << " " << c.total;
}

// The station's own accounts: a money account of a client with a tenth off
// its receipts is taken with that discount; a missing number is refused,
// as a card to withdraw when the stop list holds it.
class StatementAccountStation : public accounttest::AccountStore {};

TEST_F(StatementAccountStation, TheAccountItsClientsDiscountAndTheRefusals)
{
    // The sums of 1000 and 250 leave the 750 that AvailableSum must report below.
    AddAccount(12, 0, 1000, 250);
    // The table may exist already, so a failed creation is ignored; the insert that follows needs
    // it either way.
    try {
        db_->Exec("CREATE TABLE Discounts (RecNo AUTOINC, ClientCode INTEGER, ProductCode INTEGER, DiscountType "
                  "INTEGER, Discount FLOAT, StartDate DATE, EndDate DATE)");
    } catch (const std::exception&) {
        // the demo station has it
    }
    // This row is what the choice must bring back as kind 3 and value 10. Its end date is NULL, so
    // the discount has no last day.
    db_->Exec("INSERT INTO Discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate, EndDate) VALUES "
              "(3, -1, 3, 10, '2026-01-01', NULL)");
    // The number is passed with the 0x20000000 bit set, while Number() must give the plain 12.
    TStatementAccountChoice c = ChooseStatementAccount(D(), 0x20000000 | 12);
    // The message reads the refusal only when the assertion fails, which is when there is one to
    // read.
    ASSERT_FALSE(c.refusal) << c.refusal->text;
    ASSERT_TRUE(c.account);
    EXPECT_EQ(c.account->Number(), 12);
    EXPECT_EQ(c.account->ClientName(), "ООО <Ромашка>");
    EXPECT_EQ(c.account->AvailableSum(), rtl::Currency::FromInt(750));
    // 700 fits into the 750 left and 800 does not, so the two calls enclose the limit.
    EXPECT_TRUE(c.account->CanDebitWares({}, rtl::Currency::FromInt(700)));
    EXPECT_FALSE(c.account->CanDebitWares({}, rtl::Currency::FromInt(800))) << "above the remainder";
    EXPECT_TRUE(c.hasClientDiscount);
    EXPECT_EQ(c.discountKind, 3);
    EXPECT_DOUBLE_EQ(c.discountValue, 10);

    // Account 99 was never added. The same number is asked for twice, before and after it enters
    // the stop list, so the first answer must not be kept for the second.
    const TStatementAccountChoice missing = ChooseStatementAccount(D(), 0x20000000 | 99);
    ASSERT_TRUE(missing.refusal);
    EXPECT_EQ(missing.refusal->text, "Карта не найдена в базе");
    EXPECT_FALSE(missing.account);
    // The account is still missing after this; the stop list row alone changes the refusal from
    // not found to a card to withdraw.
    db_->Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (99, 1)");
    const TStatementAccountChoice arrested = ChooseStatementAccount(D(), 0x20000000 | 99);
    ASSERT_TRUE(arrested.refusal);
    EXPECT_EQ(arrested.refusal->text, "Карта должна быть изъята");
    EXPECT_EQ(arrested.refusal->caption, "Внимание");
}

}  // namespace
}  // namespace station
