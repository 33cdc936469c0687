// The card steps of the finish chain against a scripted card manager: the
// payment card's authorise and commit with the authorisation cancelled
// after a failed commit, a bonus card not presented, bonuses turning a cash
// sale into LNR with the rest asked in cash, the LNR pre-debit's rollback,
// and results of other transactions left alone.
#include "station/shop/shop_card_steps.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace station {
namespace {

class ScriptedCards : public IShopCards {
public:
    std::int32_t Queue(const std::string& what, const TShopCardOp& op)
    {
        calls.push_back(what);
        ops.push_back(op);
        return ++lastTran;
    }
    std::int32_t DebitMoneyCard(const TShopCardOp& op) override { return Queue("debit", op); }
    std::int32_t DebitMoneyLnrCard(const TShopCardOp& op) override { return Queue("debit LNR", op); }
    std::int32_t PreDebitMoneyLnrCard(const TShopCardOp& op) override { return Queue("pre-debit LNR", op); }
    std::int32_t RefundMoneyCard(const TShopCardOp& op) override { return Queue("refund", op); }
    std::int32_t RefundMoneyLnrCard(const TShopCardOp& op) override { return Queue("refund LNR", op); }
    std::int32_t CashCardTransaction(std::int32_t, int kind, const TShopCardOp& op) override
    {
        static const char* const kinds[] = {"authorise", "commit", "cancel", "card debit", "card refund"};
        return Queue(kinds[kind], op);
    }
    std::int32_t BonusCardTransaction(const TShopCardOp& op, bool refund) override
    {
        return Queue(refund ? "bonus refund" : "bonus sale", op);
    }
    bool TermAllowsOp(std::int32_t, int kind) override { return allowed & (1 << kind); }
    std::int32_t MoneyLnrCardTypeId(std::int32_t) override { return 77; }
    bool Confirm(const std::string& text) override
    {
        questions.push_back(text);
        return yes;
    }
    int allowed = 0x1F;
    bool yes = false;
    std::int32_t lastTran = 100;
    std::vector<std::string> calls, questions;
    std::vector<TShopCardOp> ops;
};

data::TWareRecords Lines(double cost)
{
    data::TWareRecord r;
    r.Code = 10;
    r.Amount = 1;
    r.Cost = cost;
    return {r};
}

TShopCardResult Result(std::int32_t tran, bool success, std::int32_t code = 0)
{
    TShopCardResult r;
    r.tranId = tran;
    r.success = success;
    r.code = code;
    return r;
}

struct Fixture {
    TBillInfo bill;
    TShopSaleContext context;
    ScriptedCards cards;
};

TEST(BankCardStep, AuthoriseCommitAndCancelAfterAFailedCommit)
{
    Fixture f;
    f.cards.allowed = 0x1F & ~(1 << 3);  // no plain debit
    f.bill.SetPayment(0x50000005, 4);
    TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
    step.Proceed(Lines(100));
    ASSERT_EQ(f.cards.calls, std::vector<std::string>{"authorise"});
    EXPECT_EQ(step.Stage(), 1);
    EXPECT_TRUE(step.IsActive());
    EXPECT_FALSE(step.HandleCardEvent(Result(999, true))) << "another transaction's result is left alone";
    EXPECT_TRUE(step.HandleCardEvent(Result(101, true)));
    EXPECT_EQ(f.cards.calls.back(), "commit");
    EXPECT_EQ(step.Stage(), 2);
    EXPECT_TRUE(step.IsActive());
    EXPECT_TRUE(step.HandleCardEvent(Result(102, false)));
    EXPECT_EQ(f.cards.calls.back(), "cancel");
    EXPECT_EQ(step.Stage(), 3);
    EXPECT_TRUE(step.IsActive());
    EXPECT_TRUE(step.HandleCardEvent(Result(103, true)));
    EXPECT_FALSE(step.IsActive());
    EXPECT_FALSE(step.Succeeded()) << "the cancelled authorisation leaves the payment failed";
    EXPECT_EQ(step.State, TShopStateHandler::Proceeded);
    EXPECT_EQ(f.cards.calls, (std::vector<std::string>{"authorise", "commit", "cancel"}));
}

TEST(BankCardStep, DriverFunctions)
{
    static const struct {
        const char* name;
        int allowed;
        bool isReturn;
        std::vector<std::string> calls;
        bool active;
    } cases[] = {
        {"plain debit", 0x1F, false, {"card debit"}, true},
        {"neither debit nor authorise", 0x1F & ~0x09, false, {}, false},
        {"authorise without commit", 0x1F & ~0x0A, false, {}, false},
        {"refund", 0x1F, true, {"card refund"}, true},
        {"no refund", 0x0F, true, {}, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.cards.allowed = c.allowed;
        f.bill.IsReturn = c.isReturn;
        TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
        step.Proceed(Lines(100));
        EXPECT_EQ(f.cards.calls, c.calls) << c.name;
        EXPECT_EQ(step.IsActive(), c.active) << c.name;
        if (!c.active) {
            EXPECT_FALSE(step.Succeeded()) << c.name;
        }
    }
}

TEST(BonusCardStep, CardNotPresented)
{
    static const struct {
        const char* name;
        bool confirmOption;
        bool yes;
        bool ok;
        std::size_t questions;
    } cases[] = {
        {"goes on without asking", false, false, true, 0},
        {"asked, the card given up", true, true, true, 1},
        {"asked, not given up", true, false, false, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.cards.yes = c.yes;
        TBonusCardStateHandler step(f.bill, f.context, f.cards, 6, c.confirmOption, nullptr);
        step.Proceed(Lines(100));
        ASSERT_EQ(f.cards.calls, std::vector<std::string>{"bonus sale"}) << c.name;
        EXPECT_TRUE(step.HandleCardEvent(Result(101, false, -18)));
        EXPECT_EQ(step.Succeeded(), c.ok) << c.name;
        EXPECT_EQ(f.cards.questions.size(), c.questions) << c.name;
        if (c.questions) {
            EXPECT_EQ(f.cards.questions[0], "Не предъявлена бонусная карта.\r\nОтказаться от ее использования?");
        }
        if (c.ok) {
            // The card was given up: rolling back asks the terminal nothing.
            step.Rollback();
            EXPECT_EQ(step.State, TShopStateHandler::RolledBack) << c.name;
            EXPECT_EQ(f.cards.calls.size(), 1u) << c.name;
        }
    }
}

TEST(BonusCardStep, OtherFailureAsksWithTheTerminalsText)
{
    Fixture f;
    f.cards.yes = true;
    TBonusCardStateHandler step(f.bill, f.context, f.cards, 6, false, nullptr);
    step.Proceed(Lines(100));
    TShopCardResult r = Result(101, false, -5);
    r.errorText = "Нет связи";
    step.HandleCardEvent(r);
    ASSERT_EQ(f.cards.questions.size(), 1u);
    EXPECT_EQ(f.cards.questions[0], "При попытке выполнить операцию с бонусной картой возникла ошибка:\r\n\"Нет "
                                    "связи\"\r\nОтказаться от использования бонусной карты?");
    EXPECT_TRUE(step.Succeeded());
}

TEST(BonusCardStep, BonusesTurnPartOfACashSaleIntoLnrAndTheRestIsAskedInCash)
{
    Fixture f;
    f.bill.SetPayment(0, -1);
    TBonusCardStateHandler step(f.bill, f.context, f.cards, 6, false, nullptr);
    step.Proceed(Lines(100));
    TShopCardResult r = Result(101, true);
    r.op.amount = rtl::Currency::FromInt(60);
    r.op.bonusTranId = 555;
    r.op.cardNumber = "B-1";
    ASSERT_TRUE(step.HandleCardEvent(r));
    EXPECT_TRUE(step.Succeeded());
    EXPECT_EQ(f.bill.PaymentType, -2);
    EXPECT_EQ(f.bill.TerminalId, 6);
    EXPECT_EQ(f.bill.DiscountSum, rtl::Currency::FromInt(40));
    EXPECT_TRUE(f.bill.AwaitingCash);
    EXPECT_TRUE(f.bill.LnrPartUsed);
    EXPECT_EQ(f.bill.LnrCardTypeId, 77);
    EXPECT_EQ(f.bill.CardTranId, 555);
    // Rolled back, the bill is a cash bill again.
    step.Rollback();
    ASSERT_EQ(f.cards.calls.back(), "bonus refund");
    EXPECT_EQ(f.cards.ops.back().refundTranId, 101);
    ASSERT_TRUE(step.HandleCardEvent(Result(102, true)));
    EXPECT_EQ(f.bill.PaymentType, 0);
    EXPECT_FALSE(f.bill.LnrPartUsed);
    EXPECT_FALSE(f.bill.AwaitingCash);
}

TEST(CardStep, LnrPreDebitRollsBackWithoutTheTerminalAndTheFinalDebitByARefund)
{
    Fixture f;
    f.bill.SetPayment(-2, 4);
    TCardPaymentStateHandler pre(f.bill, f.context, f.cards, 4, true, nullptr);
    TCardPaymentStateHandler final(f.bill, f.context, f.cards, 4, false, &pre);
    pre.Proceed(Lines(100));
    ASSERT_EQ(f.cards.calls, std::vector<std::string>{"pre-debit LNR"});
    EXPECT_EQ(pre.GetErrorText(), "Ошибка предварительного дебетования карты");
    TShopCardResult r = Result(101, true);
    r.op.amount = rtl::Currency::FromInt(70);
    ASSERT_TRUE(pre.HandleCardEvent(r));
    EXPECT_TRUE(pre.Succeeded());
    EXPECT_TRUE(f.bill.AwaitingCash) << "the LNR card paid 70 of 100";
    EXPECT_EQ(f.bill.LnrCardTypeId, 77);
    final.Proceed(Lines(100));
    EXPECT_EQ(f.cards.calls.back(), "debit LNR");
    ASSERT_TRUE(final.HandleCardEvent(Result(102, true)));
    final.Rollback();
    EXPECT_EQ(f.cards.calls.back(), "refund LNR");
    EXPECT_EQ(f.cards.ops.back().refundTranId, 102);
    pre.Rollback();
    EXPECT_EQ(pre.State, TShopStateHandler::RolledBack);
    EXPECT_EQ(f.cards.calls.size(), 3u) << "the pre-debit's rollback asks the terminal nothing";
}

}  // namespace
}  // namespace station
