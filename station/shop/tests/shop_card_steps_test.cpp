// The card steps of the finish chain against a scripted card manager: the
// payment card's authorise and commit with the authorisation cancelled
// after a failed commit, a bonus card not presented, bonuses turning a cash
// sale into LNR with the rest asked in cash, the LNR pre-debit's rollback,
// and results of other transactions left alone.
#include "station/shop/shop_card_steps.h"

#include <gtest/gtest.h>

#include "station/shop/shop_sale_finisher.h"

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
    bool IsCashCardDscPayment(std::int32_t, std::int32_t payment) override { return payment == 0x50000009; }
    bool WaresAccrueBonuses() override { return accrue; }
    bool WaresPayWithBonuses() override { return pay; }
    bool accrue = false, pay = false;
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

data::TWareRecord Ware(std::int32_t code, double amount, double price)
{
    data::TWareRecord r;
    r.Code = code;
    r.Name = "W" + std::to_string(code);
    r.Amount = amount;
    r.Price = rtl::Currency::FromDouble(price);
    r.Cost = amount * price;
    return r;
}

TEST(CardWareList, LinesBecomeTheListAndTakeTheTerminalsDiscountsBack)
{
    data::TWareRecord service = Ware(11, 1, 50);
    service.IsService = true;
    data::TWareRecord discounted = Ware(12, 3, 10);
    discounted.LineDiscountKind = 1;
    discounted.LineDiscountValue = 1.25;
    const data::TWareRecords lines = {Ware(10, 2, 25), service, discounted};
    static const struct {
        bool negate;
        double amounts[3];
    } cases[] = {{false, {2, 1, 3}}, {true, {-2, -1, -3}}};
    for (const auto& c : cases) {
        data::TAccountWares list;
        list.Add(99, "left from before", 1, 1, 0, 0, 0, 0);
        MakeAccountWares(c.negate, lines, list);
        ASSERT_EQ(list.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list.Items(i).code, lines[static_cast<std::size_t>(i)].Code);
            EXPECT_DOUBLE_EQ(list.Items(i).amount, c.amounts[i]) << "negate " << c.negate;
            EXPECT_DOUBLE_EQ(list.Items(i).price, lines[static_cast<std::size_t>(i)].Price.ToDouble());
        }
        EXPECT_EQ(list.Items(0).kind, 0);
        EXPECT_EQ(list.Items(1).kind, 1) << "the service flag";
        EXPECT_EQ(list.Items(2).value1, 1) << "the line's discount kind";
        EXPECT_EQ(list.Items(2).value2, 12500) << "and value, in ten-thousandths";
    }

    // The terminal's answer names two of the wares; the third keeps its own.
    data::TAccountWares answer;
    answer.Add(10, "", 25, 2, 0, 2, 230000, 0);  // sold at 23.00
    answer.Add(12, "", 10, 3, 0, 0, 0, 0);       // its discount taken away
    data::TWareRecords out = lines;
    out[1].LineDiscountKind = 1;
    out[1].LineDiscountValue = 5;
    ApplyLineDiscounts(answer, out);
    EXPECT_EQ(out[0].LineDiscountKind, 2);
    EXPECT_DOUBLE_EQ(out[0].LineDiscountValue, 23);
    EXPECT_EQ(out[1].LineDiscountKind, 1) << "not in the answer";
    EXPECT_DOUBLE_EQ(out[1].LineDiscountValue, 5);
    EXPECT_EQ(out[2].LineDiscountKind, 0);
    EXPECT_DOUBLE_EQ(out[2].LineDiscountValue, 0);
}

TEST(BankCardStep, TheSalesDiscountGoesOutAndTheTerminalsComesBack)
{
    Fixture f;
    f.bill.SetPayment(0x50000009, 4);
    f.bill.Total = rtl::Currency::FromInt(100);
    f.bill.DiscountSum = rtl::Currency::FromInt(10);
    f.bill.DiscountKind = 3;
    f.bill.DiscountValue = 10;
    data::TWareRecords chain = {Ware(10, 4, 25)};
    TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
    step.SetSaleLines(&chain);
    step.Proceed(chain);
    ASSERT_EQ(f.cards.ops.size(), 1u);
    const TShopCardOp& sent = f.cards.ops[0];
    EXPECT_TRUE(sent.discountFlag);
    EXPECT_EQ(sent.discountKind, 3);
    EXPECT_TRUE(sent.cashCardWithDiscount) << "the terminal's payment card with discount";
    EXPECT_EQ(sent.amount, rtl::Currency::FromInt(90));
    EXPECT_EQ(sent.dueAmount, rtl::Currency::FromInt(90));
    ASSERT_EQ(sent.wares.Count(), 1);

    TShopCardResult r = Result(101, true);
    r.op.discountKind = 1;  // 5.00 off the sum
    r.op.discountValue = 5;
    r.op.wares.Add(10, "", 25, 4, 0, 1, 12500, 0);
    ASSERT_TRUE(step.HandleCardEvent(r));
    EXPECT_TRUE(step.Succeeded());
    EXPECT_EQ(f.bill.DiscountSum, rtl::Currency::FromInt(5));
    EXPECT_EQ(f.bill.DiscountKind, 1);
    EXPECT_EQ(chain[0].LineDiscountKind, 1) << "the chain's lines, which the receipt prints";
    EXPECT_DOUBLE_EQ(chain[0].LineDiscountValue, 1.25);
}

TEST(BonusCardStep, TheWareOptionsDecideWhatTheCardMayDo)
{
    static const struct {
        const char* name;
        bool accrue, pay, after;
        std::int32_t payment;
        bool sentAccrue, sentPay;
    } cases[] = {
        {"cash, both options", true, true, false, 0, true, true},
        {"accrual only", true, false, false, 0, true, false},
        {"after the payment bonuses do not pay", true, true, true, 0, true, false},
        {"LNR is paid already", false, true, false, -2, false, false},
        {"a smart card may be paid by bonuses", false, true, false, 0x50000005, false, true},
        {"a statement may not", false, true, false, 0x20000003, false, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.cards.accrue = c.accrue;
        f.cards.pay = c.pay;
        f.bill.SetPayment(c.payment, 4);
        f.bill.BonusAfterPayment = c.after;
        TBonusCardStateHandler step(f.bill, f.context, f.cards, 6, false, nullptr);
        step.Proceed({Ware(10, 1, 100)});
        ASSERT_EQ(f.cards.ops.size(), 1u) << c.name;
        EXPECT_EQ(f.cards.ops[0].accrue, c.sentAccrue) << c.name;
        EXPECT_EQ(f.cards.ops[0].payWithBonuses, c.sentPay) << c.name;
        EXPECT_EQ(f.cards.ops[0].wares.Count(), 1) << c.name;
    }
}

TEST(FinishChain, BonusCardDecision)
{
    struct Case {
        const char* name;
        TBonusCardInput in;
        bool use, after;
    };
    TBonusCardInput cash;
    cash.accrueOption = true;
    cash.cashDomain = true;
    cash.bonusTerminal = 6;
    cash.applies = cash.discount = true;
    auto with = [](TBonusCardInput in, void (*change)(TBonusCardInput&)) {
        change(in);
        return in;
    };
    const Case cases[] = {
        {"a discount: the card before the cash", cash, true, false},
        {"accrual only: after the payment", with(cash, [](TBonusCardInput& i) { i.discount = false; i.bonus = true; }),
         true, true},
        {"LNR or a discounted payment card pay first",
         with(cash, [](TBonusCardInput& i) { i.lnrOrDiscountCard = true; }), true, true},
        {"the payment carries its own bonuses",
         with(cash, [](TBonusCardInput& i) { i.paymentCarriesBonuses = true; }), false, false},
        {"no ware option", with(cash, [](TBonusCardInput& i) { i.accrueOption = false; }), false, false},
        {"payment by bonuses only in the cash domain",
         with(cash, [](TBonusCardInput& i) { i.accrueOption = false; i.payOption = true; i.cashDomain = false; }),
         false, false},
        {"payment by bonuses of a cash sale",
         with(cash, [](TBonusCardInput& i) { i.accrueOption = false; i.payOption = true; }), true, false},
        {"no bonus terminal", with(cash, [](TBonusCardInput& i) { i.bonusTerminal = -1; }), false, false},
        {"the schemes give nothing",
         with(cash, [](TBonusCardInput& i) { i.applies = i.discount = i.bonus = false; }), false, false},
        {"a return of a sale without bonuses", with({}, [](TBonusCardInput& i) { i.isReturn = true; }), false, false},
        {"a return: bonuses before the card",
         with({}, [](TBonusCardInput& i) { i.isReturn = true; i.saleBonusTran = 5; i.saleCardTran = 9; }), true, false},
        {"a return: the card paid before the bonuses",
         with({}, [](TBonusCardInput& i) { i.isReturn = true; i.saleBonusTran = 9; i.saleCardTran = 5; }), true, true},
    };
    for (const Case& c : cases) {
        const TBonusCardDecision d = DecideBonusCard(c.in);
        EXPECT_EQ(d.use, c.use) << c.name;
        EXPECT_EQ(d.afterPayment, c.after) << c.name;
    }
}

TEST(FinishChain, StepsInOrder)
{
    using S = TFinishStep;
    struct Case {
        const char* name;
        TFinishChainInput in;
        std::vector<S> steps;
    };
    auto in = [](std::int32_t payment, void (*change)(TFinishChainInput&)) {
        TFinishChainInput i;
        i.payment = payment;
        i.cards = true;
        change(i);
        return i;
    };
    auto none = [](TFinishChainInput&) {};
    const Case cases[] = {
        {"cash", in(0, none), {S::Stock}},
        {"cash without a card manager", in(0, [](TFinishChainInput& i) { i.cards = false; }), {S::Stock}},
        {"payment card", in(0x50000005, [](TFinishChainInput& i) { i.bankPayment = true; }), {S::Stock, S::BankCard}},
        {"money card", in(0x50000006, none), {S::Stock, S::Card}},
        {"LNR pre-debit, final debit, rest by card",
         in(-2, [](TFinishChainInput& i) { i.preDebit = true; i.restByCard = true; }),
         {S::Stock, S::CardPreDebit, S::Card, S::RestByCard}},
        {"LNR without a card terminal for the rest", in(-2, none), {S::Stock, S::Card}},
        {"cash with bonuses before it and the rest by card",
         in(0, [](TFinishChainInput& i) { i.useBonus = true; i.restByCard = true; }),
         {S::Stock, S::BonusBefore, S::RestByCard}},
        {"cash with bonuses after it: no rest step",
         in(0, [](TFinishChainInput& i) { i.useBonus = i.bonusAfterPayment = i.restByCard = true; }),
         {S::Stock, S::BonusAfter}},
        {"payment card, then bonuses",
         in(0x50000005, [](TFinishChainInput& i) { i.bankPayment = i.useBonus = i.bonusAfterPayment = true; }),
         {S::Stock, S::BankCard, S::BonusAfter}},
        {"statement", in(0x20000003, [](TFinishChainInput& i) { i.account = true; }), {S::Stock, S::Statement}},
        {"a return gives the LNR part back before the card",
         in(0x50000005, [](TFinishChainInput& i) { i.isReturn = i.bankPayment = true; i.saleLnrTerminal = 3; }),
         {S::Stock, S::LnrPartRefund, S::BankCard}},
        {"an LNR return has no separate LNR part",
         in(-2, [](TFinishChainInput& i) { i.isReturn = true; i.saleLnrTerminal = 3; i.restByCard = true; }),
         {S::Stock, S::Card}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlanFinishChain(c.in), c.steps) << c.name;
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
