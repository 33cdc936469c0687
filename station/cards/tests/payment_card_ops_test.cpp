// The payment-card operations list and the fuel purse credit sums.
#include <gtest/gtest.h>

#include "station/cards/fuel_purse_credit.h"
#include "station/cards/payment_card_ops.h"

namespace station {
namespace {

using rtl::Currency;

// The list reaches the terminals, the stored records and the registration only through callbacks,
// so the fixture scripts all of them. What the list registers is collected in registered, which
// lets a test check the terminal and the record of each repeated operation.
class PaymentCardOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks.termName = [](std::int32_t id) { return "Банк " + std::to_string(id); };
        // Terminal 1 takes operations only without the card, 2 only with it, 3 either way.
        hooks.termAllowsOp = [](std::int32_t term, std::int32_t, std::int32_t flags) {
            // Zero flags ask about an operation with the card, nonzero flags about one without it.
            // Terminal 1 therefore refuses the first question, terminal 2 the second, and terminal
            // 3 neither.
            return flags == 0 ? term != 1 : term != 2;
        };
        hooks.findRecord = [](std::int32_t tranId, TCashCardTranData& out) {
            // Number 404 plays a transaction whose record is gone; out is left untouched in that
            // case.
            if (tranId == 404) return false;
            out.TranID = tranId;
            out.CardNumber = "4000";
            // Bit 0x04 is clear here while 0x10 and 0x01 are set, so a repeat shows both the bit
            // it changes and the bits it has to keep.
            out.LastFailedFlags = 0x11;
            // Quantities are in thousandths: 20000 is 20 units, and 20 x 50 gives the sum of 1000.
            out.Quantity = 20000;
            out.Price = Currency::FromInt(50);
            out.Sum = Currency::FromInt(1000);
            return true;
        };
        hooks.registerTransaction = [this](std::int32_t term, const pumps::TCashCardTranRecord& r) {
            // The record is copied into the pair, so it can be read after the callback has
            // returned.
            registered.emplace_back(term, r);
            return true;
        };
        // The constructor is given the hooks, so they are all filled in before the list is made.
        list = std::make_unique<TCashCardTranList>(hooks);
    }
    // Members are destroyed in reverse order, so the list goes before the callbacks and before the
    // vector they write to.
    TCashCardTranHooks hooks;
    std::vector<std::pair<std::int32_t, pumps::TCashCardTranRecord>> registered;
    std::unique_ptr<TCashCardTranList> list;
};

TEST_F(PaymentCardOpsTest, TextsColoursAndPresence)
{
    EXPECT_EQ(CashCardOperationName(1), "Оплата");
    EXPECT_EQ(CashCardOperationName(2), "Отмена заказа");
    EXPECT_EQ(CashCardOperationName(4), "Возврат");
    EXPECT_EQ(CashCardOperationName(5), "Отмена оплаты");
    // Code 3 lies between known codes but has no name; an unknown operation gives an empty text.
    EXPECT_EQ(CashCardOperationName(3), "");
    const struct {
        // Optional, because a row may have no status at all. That case must look the same as the
        // unknown status 7: no text and no style.
        std::optional<std::int32_t> status;
        const char* text;
        bool styled;
        std::uint32_t color;
    } rows[] = {{1, "Ожидание...", true, 0x808080}, {2, "Выполняется", true, 0x800000}, {3, "OK", true, 0x008000},
                {4, "Ошибка", true, 0x000080},      {7, "", false, 0},                   {std::nullopt, "", false, 0}};
    for (const auto& row : rows) {
        const auto look = CashCardStatusLook(row.status);
        EXPECT_EQ(look.text, row.text);
        EXPECT_EQ(look.styled, row.styled) << row.text;
        EXPECT_EQ(look.color, row.color) << row.text;
    }
    EXPECT_EQ(CardPresenceText(1), "Нет");
    EXPECT_EQ(CardPresenceText(2), "Да");
    EXPECT_EQ(CardPresenceText(3), "Не обязательно");
    EXPECT_EQ(CardPresenceText(0), "");
    EXPECT_EQ(CardPresenceText(std::nullopt), "");
}

TEST_F(PaymentCardOpsTest, ActionsFollowTheRowsStatusAndTheTerminal)
{
    // Without this switch neither button would be enabled; the end of the test turns it off to
    // show that.
    list->EnableCardChoice(true);
    // The arguments begin with the terminal and the transaction number and end with the status.
    // The five rows differ in terminal and status, which are what decides the two actions.
    list->AddTransaction(1, 10, 1, 0, "4000", Currency::FromInt(50), 20000, Currency::FromInt(1000), 4);
    list->AddTransaction(2, 11, 1, 0, "4001", Currency::FromInt(50), 20000, Currency::FromInt(1000), 4);
    list->AddTransaction(3, 12, 1, 0, "4002", Currency::FromInt(50), 20000, Currency::FromInt(1000), 3);
    list->AddTransaction(3, 13, 1, 0, "4003", Currency::FromInt(50), 20000, Currency::FromInt(1000), 2);
    list->AddTransaction(3, 14, 1, 0, "4004", Currency::FromInt(50), 20000, Currency::FromInt(1000), std::nullopt);
    const struct {
        const char* name;
        int row;
        bool without, with;
    } rows[] = {
        {"failed, terminal takes it without the card", 0, true, false},
        {"failed, terminal takes it with the card", 1, false, true},
        {"OK disables both", 2, false, false},
        {"running disables both", 3, false, false},
        {"no status, either way", 4, true, true},
    };
    for (const auto& row : rows) {
        // Rows keep the order in which they were added, so the index here matches the calls above.
        list->SetCurrent(row.row);
        EXPECT_EQ(list->CanMakeWithoutCard(), row.without) << row.name;
        EXPECT_EQ(list->CanMakeWithCard(), row.with) << row.name;
    }
    // Terminal 1 takes operations only without the card, which gives presence 1, the code shown as
    // "Нет".
    EXPECT_EQ(list->Rows()[0].CardPresence, 1);
    EXPECT_EQ(list->Rows()[0].TermName, "Банк 1");
    list->EnableCardChoice(false);
    // Row 4 allowed both actions a moment ago, so the refusal can come only from the switch.
    list->SetCurrent(4);
    EXPECT_FALSE(list->CanMakeWithoutCard()) << "the choice is off";
}

TEST_F(PaymentCardOpsTest, RepeatingSetsOrClearsTheWithoutCardFlag)
{
    list->EnableCardChoice(true);
    list->AddTransaction(3, 20, 1, 0, "4000", Currency::FromInt(50), 20000, Currency::FromInt(1000), 4);
    // SetCurrent is not called first: the only row added is already the current one.
    ASSERT_TRUE(list->MakeWithoutCard());
    ASSERT_TRUE(list->MakeWithCard());
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].first, 3);
    // Repeating without the card sets bit 0x04 on the flags of the found record: 0x11 | 0x04 =
    // 0x15.
    EXPECT_EQ(registered[0].second.flags, 0x15u);
    // The repeat with the card has bit 0x04 clear again, though the repeat before it had it set,
    // and the other bits are unchanged.
    EXPECT_EQ(registered[1].second.flags, 0x11u);
    EXPECT_EQ(registered[0].second.tranNo, 20);
    list->AddTransaction(3, 404, 1, 0, "4000", Currency::FromInt(50), 20000, Currency::FromInt(1000), 4);
    // This row has the same terminal and status as the one that was repeated, so only the failed
    // record lookup can make the call return false.
    list->SetCurrent(1);
    EXPECT_FALSE(list->MakeWithCard()) << "the manager holds the record no longer";
}

TEST_F(PaymentCardOpsTest, AKnownTransactionUpdatesItsRowAndWaitingRowsKeepTheWindowOpen)
{
    list->AddTransaction(1, 30, 1, 0, "4000", Currency::FromInt(50), 20000, Currency::FromInt(1000), 1);
    list->AddTransaction(1, 31, 4, 0, "4001", Currency::FromInt(50), 1500, Currency::FromInt(75), 3);
    // The second row is made current so that the update of the first one can be seen not to move
    // the selection.
    list->SetCurrent(1);
    // Transaction 30 is still waiting, and one such row is enough to block both, though
    // transaction 31 has finished.
    EXPECT_FALSE(list->OkEnabled());
    EXPECT_FALSE(list->CanClose());
    // The number 30 is already listed, so its row takes the new values: 10000 thousandths become a
    // Qty of 10.
    list->AddTransaction(1, 30, 1, 0, "4000", Currency::FromInt(50), 10000, Currency::FromInt(500), 2);
    EXPECT_EQ(list->Rows().size(), 2u) << "updated, not added";
    EXPECT_DOUBLE_EQ(list->Rows()[0].Qty, 10);
    EXPECT_EQ(list->Current(), 1) << "the remembered row stays current";
    list->SetStatus(30, 3);
    EXPECT_TRUE(list->OkEnabled());
    EXPECT_TRUE(list->CanClose());
    // The new values agree with each other: 9.5 x 50 = 475. Status 4 is a failure, which also
    // counts as finished.
    list->UpdateAmounts(30, 9500, 4, Currency::FromInt(475), Currency::FromInt(50));
    EXPECT_EQ(CashCardStatusLook(list->Rows()[0].TranStatus).text, "Ошибка");
    list->SetStatus(999, 1);  // unknown: nothing
    // True with two rows in the list: both have finished, so this does not tell whether there are
    // rows.
    EXPECT_TRUE(list->IsEmpty());
    // Updates nest. The status change to 1 reaches OkEnabled only when the second EndUpdate
    // matches the first BeginUpdate.
    list->BeginUpdate();
    list->BeginUpdate();
    list->SetStatus(31, 1);
    list->EndUpdate();
    EXPECT_TRUE(list->OkEnabled()) << "only the last closing recounts";
    list->EndUpdate();
    EXPECT_FALSE(list->OkEnabled());
}

Currency Rub(double v) { return Currency::FromDouble(v); }

TEST(FuelPurseCredit, SumsFollowWhatWasTyped)
{
    TFuelPurseCredit c(Rub(50));
    c.QuantityTyped(10000);
    EXPECT_EQ(c.Mode(), 1);
    // 10000 thousandths at 50 each: 10 x 50 = 500.
    EXPECT_EQ(c.Sum(), Rub(500));
    EXPECT_FALSE(c.Change());
    // The quantity was typed first, so a sum typed later is the money given for it: 520 - 500
    // leaves 20 of change.
    c.SumTyped(Rub(520));
    EXPECT_EQ(c.Quantity(), 10000) << "the quantity stays";
    EXPECT_EQ(c.Change(), Rub(20));

    TFuelPurseCredit s(Rub(50));
    s.SumTyped(Rub(480));
    EXPECT_EQ(s.Mode(), 2);
    // Here the sum comes first and the quantity is derived from it: 480 / 50 = 9.6, kept as 9600.
    EXPECT_EQ(s.Quantity(), 9600);
    EXPECT_FALSE(s.Change());
    s.SumTyped(Rub(480.30));
    // 480.30 / 50 would be 9.606, but the quantity is cut to a step coarser than a thousandth. The
    // 9600 cost 480, and the 0.30 left over becomes change.
    EXPECT_EQ(s.Quantity(), 9600);
    EXPECT_EQ(s.Change(), Rub(0.30));
    // Clearing the sum also drops the quantity derived from it and returns to mode 0, where
    // nothing has been typed.
    s.SumTyped(std::nullopt);
    EXPECT_FALSE(s.Quantity());
    EXPECT_EQ(s.Mode(), 0);
}

TEST(FuelPurseCredit, ChecksAndTheChoiceOfOperation)
{
    TFuelPurseCredit c(Rub(50));
    // Nothing typed and a typed zero are different errors with different messages.
    EXPECT_EQ(c.Validate(), "Не введено количество");
    c.QuantityTyped(0);
    EXPECT_EQ(c.Validate(), "Неправильное количество");
    c.QuantityTyped(10000);
    EXPECT_EQ(c.Validate(), "");
    std::string error;
    // The first flag says that the terminal can credit by quantity, the second by money. With
    // money only, the 10 units are turned into their cost, 10 x 50 = 500.
    EXPECT_EQ(c.ChooseOperation(false, true, error), TPurseCreditOp::ByMoney) << "money only: the quantity's cost";
    EXPECT_EQ(c.MoneyToCredit(), Rub(500));
    // With both supported, the typed value decides: a quantity here, a sum for m below.
    EXPECT_EQ(c.ChooseOperation(true, true, error), TPurseCreditOp::ByQuantity);
    EXPECT_FALSE(c.ChooseOperation(false, false, error));
    EXPECT_EQ(error, "Терминал не поддерживает операцию кредитования топливного кошелька");
    EXPECT_NE(c.ConfirmText("АИ-92").find("Кредитование ПО ОБЪЕМУ\r\nКредитовать кошелёк АИ-92 на 10 ?"),
              std::string::npos);
    TFuelPurseCredit m(Rub(50));
    m.SumTyped(Rub(300));
    EXPECT_EQ(m.ChooseOperation(true, true, error), TPurseCreditOp::ByMoney);
    EXPECT_EQ(m.ConfirmText("АИ-92").rfind("Кредитование ДЕНЬГАМИ", 0), 0u);
}

TEST(FuelPurseCredit, ADiscountedCreditLowersTheSumOfAQuantity)
{
    TFuelPurseCredit c(Rub(50));
    c.QuantityTyped(10000);
    // The result brings a new price of 48 for the same 10 units, so the sum falls from 500 to 480.
    c.ApplyResult(Rub(48), 10000);
    EXPECT_TRUE(c.Discounted());
    EXPECT_EQ(c.Sum(), Rub(480));
    TFuelPurseCredit s(Rub(50));
    s.SumTyped(Rub(500));
    s.ApplyResult(Rub(48), 10000);
    EXPECT_EQ(s.Sum(), Rub(500)) << "a typed sum stays";
    // The 10 units now cost 480 of the 500 typed, and the difference is given back as change.
    EXPECT_EQ(s.Change(), Rub(20));
}

TEST(CardRefunds, RowsAndTheRunningCount)
{
    TCardRefundList list;
    list.AddRefund("Нирт", 1, 0, Rub(50), 2500, "7000");
    list.AddRefund("Нирт", 2, 3, Rub(50), 1000, "7001");
    // A refund counts as running from the moment it is added.
    EXPECT_EQ(list.Running(), 2);
    EXPECT_EQ(list.Rows()[0].refundType, "на карту");
    EXPECT_EQ(list.Rows()[1].refundType, "учётный ЛНР");
    EXPECT_EQ(list.Rows()[0].sum, Rub(125));
    EXPECT_EQ(list.Rows()[0].state, "идёт...");
    EXPECT_TRUE(list.UpdateRefund(1, true, Rub(48)));
    EXPECT_EQ(list.Rows()[0].state, "Ок");
    // The price in the answer replaces the old one: 2.5 x 48 = 120 instead of 125.
    EXPECT_EQ(list.Rows()[0].sum, Rub(120));
    // An unknown number changes no row and is reported by false.
    EXPECT_FALSE(list.UpdateRefund(9, true, Rub(48)));
    EXPECT_TRUE(list.UpdateRefund(2, false, Rub(48)));
    EXPECT_EQ(list.Rows()[1].state, "Ошибка");
    // Failure ends a refund just as success does, so the count reaches zero.
    EXPECT_EQ(list.Running(), 0);
    EXPECT_EQ(CardRefundTypeName(7), "?");
}

}  // namespace
}  // namespace station
