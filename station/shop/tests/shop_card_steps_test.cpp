// The card steps of the finish chain against a scripted card manager: the
// payment card's authorise and commit with the authorisation cancelled
// after a failed commit, a bonus card not presented, bonuses turning a cash
// sale into LNR with the rest asked in cash, the LNR pre-debit's rollback,
// results of other transactions left alone, and the terminals' slips on
// the register.
#include "station/shop/shop_card_steps.h"

#include <gtest/gtest.h>

#include "core/base/runtime/program_options.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"
#include "station/shop/shop_sale_finisher.h"

#include <memory>
#include <stdexcept>

namespace station {
namespace {

// Each card operation ends in Queue(), which notes it and returns a transaction id but no result.
// The test plays the terminal's answer itself by passing a result with that id to HandleCardEvent.
class ScriptedCards : public IShopCards {
public:
    // A refused call throws before anything is noted, so it neither appears in calls nor uses up a
    // transaction id.
    std::int32_t Queue(const std::string& what, const TShopCardOp& op)
    {
        if (what == refuse) throw std::runtime_error("Терминал с кодом 4 не проинициализирован");
        calls.push_back(what);
        // calls and ops grow together, so the same index gives the name of an operation and the
        // data sent with it.
        ops.push_back(op);
        return ++lastTran;
    }
    std::int32_t DebitMoneyCard(const TShopCardOp& op) override { return Queue("debit", op); }
    std::int32_t DebitMoneyLnrCard(const TShopCardOp& op) override { return Queue("debit LNR", op); }
    std::int32_t PreDebitMoneyLnrCard(const TShopCardOp& op) override { return Queue("pre-debit LNR", op); }
    std::int32_t RefundMoneyCard(const TShopCardOp& op) override { return Queue("refund", op); }
    std::int32_t RefundMoneyLnrCard(const TShopCardOp& op) override { return Queue("refund LNR", op); }
    // The kind is the index into this table, and TermAllowsOp uses the same number as a bit
    // position: 0 authorise, 1 commit, 2 cancel, 3 card debit, 4 card refund.
    std::int32_t CashCardTransaction(std::int32_t, int kind, const TShopCardOp& op) override
    {
        static const char* const kinds[] = {"authorise", "commit", "cancel", "card debit", "card refund"};
        return Queue(kinds[kind], op);
    }
    std::int32_t BonusCardTransaction(const TShopCardOp& op, bool refund) override
    {
        return Queue(refund ? "bonus refund" : "bonus sale", op);
    }
    // One bit for each kind of operation, so a test takes a function away from the terminal by
    // clearing its bit.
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
    bool TermPrintsReceipt(std::int32_t terminal, std::int32_t payment) override
    {
        // The request is noted even when the answer is no, which lets a test check whose terminal
        // and payment were asked about.
        copies.emplace_back(terminal, payment);
        return copy;
    }
    std::string TermName(std::int32_t terminal) override { return terminal == 4 ? "Банк" : "?"; }
    // Shown in the one list with the questions, so that the order is seen.
    void ShowReaderAlarm(std::int32_t terminal, const std::string& text) override
    {
        questions.push_back("alarm " + std::to_string(terminal) + ": " + text);
    }
    std::string refuse;  // the call that cannot be queued
    bool copy = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> copies;  // asked for: terminal, payment
    // All five operations are allowed: 0x1F has bits 0 to 4 set.
    int allowed = 0x1F;
    bool yes = false;
    // Queue() increments before it returns, so the first transaction of a test is 101, the second
    // 102 and so on. The tests rely on these numbers.
    std::int32_t lastTran = 100;
    std::vector<std::string> calls, questions;
    std::vector<TShopCardOp> ops;
};

// A sale of one line. The cost is the sum the step has to charge; the unit price is not filled in.
data::TWareRecords Lines(double cost)
{
    data::TWareRecord r;
    r.Code = 10;
    r.Amount = 1;
    r.Cost = cost;
    return {r};
}

// An answer matters to a step only if the id is that of the transaction it waits for. The
// operation data stays empty unless the test fills it in.
TShopCardResult Result(std::int32_t tran, bool success, std::int32_t code = 0)
{
    TShopCardResult r;
    r.tranId = tran;
    r.success = success;
    r.code = code;
    return r;
}

// The steps write their results into the bill, so the fixture has to outlive the step built on it,
// and each case takes a fresh one.
struct Fixture {
    TBillInfo bill;
    TShopSaleContext context;
    ScriptedCards cards;
};

TEST(BankCardStep, AuthoriseCommitAndCancelAfterAFailedCommit)
{
    Fixture f;
    // Leaves 0x17. With bit 3 clear the terminal has no one-step debit, so the step has to take
    // the two-step way of authorise and commit.
    f.cards.allowed = 0x1F & ~(1 << 3);  // no plain debit
    f.bill.SetPayment(0x50000005, 4);
    TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
    step.Proceed(Lines(100));
    ASSERT_EQ(f.cards.calls, std::vector<std::string>{"authorise"});
    // The stage tells which answer is awaited: 1 the authorisation, 2 the commit, 3 the cancel.
    EXPECT_EQ(step.Stage(), 1);
    EXPECT_TRUE(step.IsActive());
    // The return value says whether the event belonged to this step. False leaves it for another
    // receiver, and the step goes on waiting for 101.
    EXPECT_FALSE(step.HandleCardEvent(Result(999, true))) << "another transaction's result is left alone";
    EXPECT_TRUE(step.HandleCardEvent(Result(101, true)));
    EXPECT_EQ(f.cards.calls.back(), "commit");
    EXPECT_EQ(step.Stage(), 2);
    EXPECT_TRUE(step.IsActive());
    // A failed commit does not end the step. The authorisation already obtained has to be given
    // back first, so the step stays active until the cancel is answered.
    EXPECT_TRUE(step.HandleCardEvent(Result(102, false)));
    EXPECT_EQ(f.cards.calls.back(), "cancel");
    EXPECT_EQ(step.Stage(), 3);
    EXPECT_TRUE(step.IsActive());
    EXPECT_TRUE(step.HandleCardEvent(Result(103, true)));
    EXPECT_FALSE(step.IsActive());
    EXPECT_FALSE(step.Succeeded()) << "the cancelled authorisation leaves the payment failed";
    // Proceeded means that the step has run to its end, not that it went well; success has to be
    // asked separately with Succeeded().
    EXPECT_EQ(step.State, TShopStateHandler::Proceeded);
    EXPECT_EQ(f.cards.calls, (std::vector<std::string>{"authorise", "commit", "cancel"}));
}

// An answer whose next transaction cannot be queued (the terminal's worker
// is gone) fails the step instead of leaving it waiting.
TEST(BankCardStep, AnAnswerWhoseNextCallCannotBeQueuedFailsTheStep)
{
    static const struct {
        const char* name;
        const char* refuse;
        bool commitFails;
    } cases[] = {
        {"the commit after the authorisation", "commit", false},
        {"the cancel after a failed commit", "cancel", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.cards.allowed = 0x1F & ~(1 << 3);  // no plain debit
        // The named call throws from Queue(), as a terminal without a worker would.
        f.cards.refuse = c.refuse;
        f.bill.SetPayment(0x50000005, 4);
        TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
        step.Proceed(Lines(100));
        if (c.commitFails) {
            ASSERT_TRUE(step.HandleCardEvent(Result(101, true)));
            ASSERT_EQ(step.Stage(), 2);
            // The step takes the event as its own even though sending the cancel throws. The
            // exception stays inside the step and becomes a failure, so the caller needs no
            // handler.
            EXPECT_TRUE(step.HandleCardEvent(Result(102, false)));
        } else {
            EXPECT_TRUE(step.HandleCardEvent(Result(101, true)));
        }
        EXPECT_FALSE(step.IsActive());
        EXPECT_FALSE(step.Succeeded());
        EXPECT_EQ(step.State, TShopStateHandler::Proceeded);
        // Back at stage 0 the step waits for nothing, so the finish chain cannot hang on an answer
        // that will not come.
        EXPECT_EQ(step.Stage(), 0);
        EXPECT_FALSE(step.HandleCardEvent(Result(102, true))) << "nothing is awaited any more";
    }
}

TEST(BankCardStep, DriverFunctions)
{
    // A plain debit is preferred where the terminal has it. Clearing 0x09 takes away authorise and
    // debit, and clearing 0x0A takes away commit and debit. An authorisation that could not be
    // committed is not even started. 0x0F lacks bit 4, the refund.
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
        // A step the terminal cannot perform ends within Proceed(): no call goes out, and it is
        // left inactive and failed.
        EXPECT_EQ(step.IsActive(), c.active) << c.name;
        if (!c.active) {
            EXPECT_FALSE(step.Succeeded()) << c.name;
        }
    }
}

TEST(BonusCardStep, CardNotPresented)
{
    // With the option off, a card that was not presented is dropped silently and the sale goes on.
    // With it on, the answer decides: yes gives up the card and the step succeeds, no fails the
    // step.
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
        // The code -18 is the one that means no card was presented; other failures take a
        // different path, as the next test shows.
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
            // The count is still the one bonus sale from before, and the rollback finished at once
            // without waiting for an answer.
            EXPECT_EQ(f.cards.calls.size(), 1u) << c.name;
        }
    }
}

// A failure of the sale's bonus card is told by the step alone: the
// question, after the card reader's alarm for a stolen or lost card; the
// result is marked as shown so the data module shows no box of its own.
// A return's failure asks nothing and leaves the box to the data module.
TEST(BonusCardStep, AFailureIsToldOnceByTheStep)
{
    // The result follows the answer to the question, with two exceptions. The card that was not
    // presented succeeds although yes is false, because nothing is asked, and the return fails
    // although yes is true, for the same reason.
    static const struct {
        const char* name;
        std::int32_t code;
        bool isReturn, yes, ok, shown;
        std::vector<std::string> told;
    } cases[] = {
        {"the terminal's text before the question", -5, false, true, true, true,
         {"При попытке выполнить операцию с бонусной картой возникла ошибка:\r\n\"Нет связи\"\r\nОтказаться от "
          "использования бонусной карты?"}},
        {"the alarm before the plain question", -11, false, false, false, true,
         {"alarm 6: Нет связи", "Отказаться от использования бонусной карты?"}},
        {"a card not presented goes on without a word", -18, false, false, true, true, {}},
        {"a return's failure is the data module's to show", -5, true, true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.cards.yes = c.yes;
        f.bill.IsReturn = c.isReturn;
        // The confirm option is off here. It governs only the card that was not presented; the
        // failures -5 and -11 raise their question all the same.
        TBonusCardStateHandler step(f.bill, f.context, f.cards, 6, false, nullptr);
        step.Proceed(Lines(100));
        TShopCardResult r = Result(101, false, c.code);
        r.errorText = "Нет связи";
        ASSERT_TRUE(step.HandleCardEvent(r));
        // Alarms and questions share one list, so this also checks that the alarm comes before the
        // question.
        EXPECT_EQ(f.cards.questions, c.told);
        EXPECT_EQ(step.Succeeded(), c.ok);
        // The step sets the mark on the result it was handed, so it is read back from the same
        // object after the call. It is set for the silent row too, which keeps the data module
        // quiet there as well.
        EXPECT_EQ(r.messageShown, c.shown);
    }
}

TEST(BonusCardStep, BonusesTurnPartOfACashSaleIntoLnrAndTheRestIsAskedInCash)
{
    Fixture f;
    // The bill starts as a cash bill with no terminal; the bonus card's answer changes both.
    f.bill.SetPayment(0, -1);
    TBonusCardStateHandler step(f.bill, f.context, f.cards, 6, false, nullptr);
    step.Proceed(Lines(100));
    TShopCardResult r = Result(101, true);
    // The answer covers 60 of the 100, and the remaining 40 ends up in DiscountSum while the bill
    // waits for cash.
    r.op.amount = rtl::Currency::FromInt(60);
    r.op.bonusTranId = 555;
    r.op.cardNumber = "B-1";
    ASSERT_TRUE(step.HandleCardEvent(r));
    EXPECT_TRUE(step.Succeeded());
    // The bill has changed from payment 0 to LNR, on the bonus terminal 6 and no longer on none.
    EXPECT_EQ(f.bill.PaymentType, -2);
    EXPECT_EQ(f.bill.TerminalId, 6);
    EXPECT_EQ(f.bill.DiscountSum, rtl::Currency::FromInt(40));
    EXPECT_TRUE(f.bill.AwaitingCash);
    EXPECT_TRUE(f.bill.LnrPartUsed);
    EXPECT_EQ(f.bill.LnrCardTypeId, 77);
    // The bill keeps the bonus transaction number from the answer, 555, which is not the id under
    // which the operation was queued.
    EXPECT_EQ(f.bill.CardTranId, 555);
    // Rolled back, the bill is a cash bill again.
    step.Rollback();
    ASSERT_EQ(f.cards.calls.back(), "bonus refund");
    // The refund names 101, the queued sale to be undone, and not the 555 stored in the bill.
    EXPECT_EQ(f.cards.ops.back().refundTranId, 101);
    // The rollback is itself a transaction with its own id, 102. The bill is checked once that
    // answer has arrived.
    ASSERT_TRUE(step.HandleCardEvent(Result(102, true)));
    EXPECT_EQ(f.bill.PaymentType, 0);
    EXPECT_FALSE(f.bill.LnrPartUsed);
    EXPECT_FALSE(f.bill.AwaitingCash);
}

// A line whose cost is its amount times its price, so 4 at 25 gives a sale of 100.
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
    // Negating turns the amounts around and nothing else: the prices are expected to stay positive
    // in both runs.
    static const struct {
        bool negate;
        double amounts[3];
    } cases[] = {{false, {2, 1, 3}}, {true, {-2, -1, -3}}};
    for (const auto& c : cases) {
        data::TAccountWares list;
        // This entry must be gone afterwards. The count of three below proves that
        // MakeAccountWares empties the list before filling it.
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
        // The list keeps discount values as whole ten-thousandths, so 1.25 becomes 12500.
        // ApplyLineDiscounts goes the other way: 230000 becomes 23.
        EXPECT_EQ(list.Items(2).value2, 12500) << "and value, in ten-thousandths";
    }

    // The terminal's answer names two of the wares; the third keeps its own.
    data::TAccountWares answer;
    // Wares are matched by code and not by position: the answer's second entry is ware 12, which
    // is the third line of the sale.
    answer.Add(10, "", 25, 2, 0, 2, 230000, 0);  // sold at 23.00
    answer.Add(12, "", 10, 3, 0, 0, 0, 0);       // its discount taken away
    data::TWareRecords out = lines;
    // Ware 11 gets a discount of its own that the answer does not mention, to show that silence
    // leaves it untouched.
    out[1].LineDiscountKind = 1;
    out[1].LineDiscountValue = 5;
    ApplyLineDiscounts(answer, out);
    EXPECT_EQ(out[0].LineDiscountKind, 2);
    EXPECT_DOUBLE_EQ(out[0].LineDiscountValue, 23);
    EXPECT_EQ(out[1].LineDiscountKind, 1) << "not in the answer";
    EXPECT_DOUBLE_EQ(out[1].LineDiscountValue, 5);
    // An entry with kind 0 is different from a missing entry: it clears the discount that the line
    // had.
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
    // The step gets this list twice, as the lines to charge and, through SetSaleLines, as the
    // place where the terminal's discounts are written. It is held by pointer, so it has to
    // outlive the step's work.
    data::TWareRecords chain = {Ware(10, 4, 25)};
    TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
    step.SetSaleLines(&chain);
    step.Proceed(chain);
    ASSERT_EQ(f.cards.ops.size(), 1u);
    const TShopCardOp& sent = f.cards.ops[0];
    EXPECT_TRUE(sent.discountFlag);
    EXPECT_EQ(sent.discountKind, 3);
    EXPECT_TRUE(sent.cashCardWithDiscount) << "the terminal's payment card with discount";
    // The terminal is asked for the total less the sale's own discount: 100 - 10 = 90.
    EXPECT_EQ(sent.amount, rtl::Currency::FromInt(90));
    EXPECT_EQ(sent.dueAmount, rtl::Currency::FromInt(90));
    ASSERT_EQ(sent.wares.Count(), 1);

    TShopCardResult r = Result(101, true);
    // The terminal's discount replaces the sale's and is not added to it: DiscountSum goes from 10
    // to 5, and the kind from 3 to 1.
    r.op.discountKind = 1;  // 5.00 off the sum
    r.op.discountValue = 5;
    // The line's discount of 12500 ten-thousandths arrives in the chain as 1.25.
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
    // The ware options are an upper limit. Paying with bonuses is also ruled out after the
    // payment, for an LNR payment and for a statement, while accrual is allowed again in the row
    // where the card comes after the payment.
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
        // The operation goes out in each row, even where neither accrual nor payment is allowed;
        // the options change what it may do and not whether it is sent.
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
    // The base case: a sale in the cash domain with the accrual option, a bonus terminal and
    // schemes that give a discount. The rows below change one circumstance at a time.
    TBonusCardInput cash;
    cash.accrueOption = true;
    cash.cashDomain = true;
    cash.bonusTerminal = 6;
    cash.applies = cash.discount = true;
    // The input is taken by value, so a row's change does not leak into the base case or into the
    // next row.
    auto with = [](TBonusCardInput in, void (*change)(TBonusCardInput&)) {
        change(in);
        return in;
    };
    // A discount has to be known before the cash is taken, so the card comes first; mere accrual
    // can wait until after the payment. The return rows start from an empty input and compare the
    // sale's transaction numbers: the smaller one happened first, so bonuses 5 and card 9 put the
    // bonuses before the card.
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
    // The change runs last, after the payment is set and the card manager is switched on, so a row
    // can also switch the manager off again.
    auto in = [](std::int32_t payment, void (*change)(TFinishChainInput&)) {
        TFinishChainInput i;
        i.payment = payment;
        i.cards = true;
        change(i);
        return i;
    };
    auto none = [](TFinishChainInput&) {};
    // The stock step leads in each row, before money is touched. The rest by card appears for LNR
    // or for bonuses that come before the payment; it is left out when the bonuses come after it
    // and in a return. The LNR part of a sale gets its own refund step only when the return itself
    // is not paid as LNR.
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
    // The comparison covers the order and the number of steps, so an extra step fails a row just
    // as a missing one does.
    for (const Case& c : cases) EXPECT_EQ(PlanFinishChain(c.in), c.steps) << c.name;
}

TEST(CardStep, LnrPreDebitRollsBackWithoutTheTerminalAndTheFinalDebitByARefund)
{
    Fixture f;
    f.bill.SetPayment(-2, 4);
    TCardPaymentStateHandler pre(f.bill, f.context, f.cards, 4, true, nullptr);
    // The final debit is given the pre-debit step by pointer, so pre must be declared first and
    // outlive it.
    TCardPaymentStateHandler final(f.bill, f.context, f.cards, 4, false, &pre);
    pre.Proceed(Lines(100));
    ASSERT_EQ(f.cards.calls, std::vector<std::string>{"pre-debit LNR"});
    // The label names the operation while the step waits for its answer.
    EXPECT_EQ(pre.GetErrorText(), "Предварительное дебетование карты") << "what runs, not a failure";
    TShopCardResult r = Result(101, true);
    // Less than the 100 of the sale. The difference of 30 is what puts the bill into the state of
    // awaiting cash.
    r.op.amount = rtl::Currency::FromInt(70);
    ASSERT_TRUE(pre.HandleCardEvent(r));
    EXPECT_TRUE(pre.Succeeded());
    EXPECT_TRUE(f.bill.AwaitingCash) << "the LNR card paid 70 of 100";
    EXPECT_EQ(f.bill.LnrCardTypeId, 77);
    final.Proceed(Lines(100));
    EXPECT_EQ(f.cards.calls.back(), "debit LNR");
    ASSERT_TRUE(final.HandleCardEvent(Result(102, true)));
    // The steps are undone in reverse: first the final debit, which moved money, then the
    // pre-debit.
    final.Rollback();
    EXPECT_EQ(f.cards.calls.back(), "refund LNR");
    // The refund refers to 102, the final debit, and not to the pre-debit's 101.
    EXPECT_EQ(f.cards.ops.back().refundTranId, 102);
    pre.Rollback();
    // The pre-debit reaches RolledBack within the call, with no answer to wait for.
    EXPECT_EQ(pre.State, TShopStateHandler::RolledBack);
    EXPECT_EQ(f.cards.calls.size(), 3u) << "the pre-debit's rollback asks the terminal nothing";
}

// A register that keeps each non-fiscal document as "title|line|...", with
// " (без заголовка)" after the title when it is to leave its header off.
class SlipRegister : public devices::testing::ScriptedEcrDriver {
public:
    // The base class receives a copy of the pointer before the member takes it over by move. Bases
    // are initialised first, so the argument is still valid there.
    SlipRegister(std::shared_ptr<Shared> shared, std::shared_ptr<std::vector<std::string>> docs)
        : ScriptedEcrDriver(shared), shared_(std::move(shared)), docs_(std::move(docs))
    {
    }
    std::int32_t LineWidth() const override { return 40; }
    void NonFiscalDoc(const devices::TNonFiscalDoc& doc) override
    {
        std::string text = doc.Title + (doc.OmitHeader ? " (без заголовка)" : "");
        for (const std::string& line : doc.Lines) text += "|" + line;
        // Documents are added under the mutex that Printed() holds while it reads them, and the
        // notification below wakes it to look again.
        std::lock_guard g(shared_->mutex);
        docs_->push_back(text);
        shared_->cv.notify_all();
    }

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::vector<std::string>> docs_;
};

// The sale's register on the recording driver; Printed() gives what the
// steps printed, in order, once a last document queued behind them is out.
class SlipStation {
public:
    SlipStation()
    {
        devices::FreeEcrDriverRegistry();
        // The factory captures this object, so the registration must not outlive it; the
        // destructor empties the registry.
        devices::RegisterEcrDriver(
            devices::testing::kScriptedKind,
            [this](core::TComChannel*, std::string_view) { return std::make_unique<SlipRegister>(shared_, docs_); },
            true);
        devices::TEcrServices services;
        services.events = &events_;
        ecr = std::make_unique<devices::TEcr>(services);
        ecr->Start(1, devices::testing::kScriptedKind, "", 0, 0);
    }
    // The register is stopped, waited for and destroyed by hand. ecr is declared before events_,
    // shared_ and docs_, so left to itself it would be destroyed after them, while it still points
    // to events_.
    ~SlipStation()
    {
        ecr->Stop();
        ecr->WaitForThread(10000);
        ecr.reset();
        devices::FreeEcrDriverRegistry();
    }
    std::vector<std::string> Printed()
    {
        // The register works through its queue in order, so once this document has come out, the
        // ones queued before it have too. That also makes it possible to show that a step printed
        // nothing.
        ecr->PrintNonFiscalDoc("END", 0, {});
        std::unique_lock g(shared_->mutex);
        // The wait ends after 20 seconds at the latest, so a stuck register gives a failed
        // comparison with a readable entry in it and not a test that hangs.
        shared_->cv.wait_for(g, std::chrono::seconds(20),
                             [this] { return !docs_->empty() && docs_->back() == "END"; });
        std::vector<std::string> docs = *docs_;
        // Emptied after each reading, so the next call returns just what was printed since then.
        docs_->clear();
        if (!docs.empty() && docs.back() == "END")
            docs.pop_back();
        else
            docs.push_back("(the register did not finish)");
        return docs;
    }

    std::unique_ptr<devices::TEcr> ecr;

private:
    devices::testing::ScopedDispatcher dispatcher_;
    devices::TEcrEvents events_;
    std::shared_ptr<devices::testing::ScriptedEcrDriver::Shared> shared_ =
        std::make_shared<devices::testing::ScriptedEcrDriver::Shared>();
    std::shared_ptr<std::vector<std::string>> docs_ = std::make_shared<std::vector<std::string>>();
};

TEST(CardStepSlips, WhatEachStepPrintsOfTheTerminalsText)
{
    enum Step { kCard, kBank, kBonus };
    using Docs = std::vector<std::string>;
    // The money card's slip is printed only after a success, with an empty text skipped and form
    // feeds cutting it into documents; several in a row leave no empty ones. The payment card's
    // document opens with the outcome and is printed after a failure too. A copy follows a
    // successful slip of either card, and the bonus card has none.
    static const struct {
        const char* name;
        Step step;
        bool success;
        const char* text;
        bool noHeader;
        bool copy;
        Docs docs;
    } cases[] = {
        {"card: the slip", kCard, true, "SLIP 1\r\nSLIP 2", false, false, {"Чек терминала|SLIP 1|SLIP 2"}},
        {"card: the slip and its copy", kCard, true, "SLIP 1\r\nSLIP 2", false, true,
         {"Чек терминала|SLIP 1|SLIP 2", "Копия чека терминала|SLIP 1|SLIP 2"}},
        {"card: two pieces", kCard, true, "SLIP 1\f\f\fSLIP 2", false, false,
         {"Чек терминала|SLIP 1", "Чек терминала|SLIP 2"}},
        {"card: no header", kCard, true, "SLIP 1", true, true,
         {"Чек терминала (без заголовка)|SLIP 1", "Копия чека терминала (без заголовка)|SLIP 1"}},
        {"card: a failed debit prints nothing", kCard, false, "SLIP 1", false, true, {}},
        {"card: no text, nothing", kCard, true, "", false, true, {}},
        {"bank: done", kBank, true, "SLIP 1\r\nSLIP 2", false, false,
         {"Терминал Банк|Операция успешно выполнена|SLIP 1|SLIP 2"}},
        {"bank: done, with the copy", kBank, true, "SLIP 1\r\nSLIP 2", false, true,
         {"Терминал Банк|Операция успешно выполнена|SLIP 1|SLIP 2", "Копия чека терминала|SLIP 1|SLIP 2"}},
        {"bank: failed, no copy", kBank, false, "ОТКАЗ\r\nКОД 05", false, true,
         {"Терминал Банк|Операция не выполнена|ОТКАЗ|КОД 05"}},
        {"bank: no header", kBank, true, "SLIP 1", true, false,
         {"Терминал Банк (без заголовка)|Операция успешно выполнена|SLIP 1"}},
        {"bank: a blank text prints nothing", kBank, true, " \r\n ", false, true, {}},
        {"bonus: the terminal's receipt", kBonus, true, "BONUS +12", false, false, {"ЧЕК ТЕРМИНАЛА|BONUS +12"}},
        {"bonus: no header", kBonus, true, "BONUS +12", true, true, {"ЧЕК ТЕРМИНАЛА (без заголовка)|BONUS +12"}},
        {"bonus: a refused card prints nothing", kBonus, false, "BONUS", false, false, {}},
        {"bonus: no text, nothing", kBonus, true, "", false, false, {}},
    };
    // Program options belong to the whole process, so they are saved here and put back after the
    // last case.
    const core::TProgOptChunks options = core::Chunks();
    // One register serves all the cases; this works because Printed() empties the list each time.
    SlipStation station;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each case, including to false, so the value of the previous row does not remain.
        core::SetProgOpt(0x60080000, c.noHeader);  // "Не печатать заголовок в чеках внешних терминалов"
        Fixture f;
        f.context.ecr = station.ecr.get();
        f.cards.copy = c.copy;
        // The payment decides what the copy is requested for, and it is compared with the noted
        // request below.
        f.bill.SetPayment(c.step == kCard ? 0x40000001 : c.step == kBank ? 0x50000005 : 0, 4);
        std::unique_ptr<TShopCardStep> step;
        if (c.step == kCard) step = std::make_unique<TCardPaymentStateHandler>(f.bill, f.context, f.cards, 4, false, nullptr);
        if (c.step == kBank) step = std::make_unique<TBankCardPaymentStateHandler>(f.bill, f.context, f.cards, 4, nullptr);
        if (c.step == kBonus) step = std::make_unique<TBonusCardStateHandler>(f.bill, f.context, f.cards, 4, false, nullptr);
        step->Proceed(Lines(100));
        TShopCardResult r = Result(101, c.success, c.success ? 0 : -5);
        // The answer covers the full cost, so no case is left with a rest to be paid.
        r.op.amount = rtl::Currency::FromInt(100);
        r.op.receiptText = c.text;
        ASSERT_TRUE(step->HandleCardEvent(r));
        EXPECT_EQ(step->Succeeded(), c.success);
        // The whole list is compared, so an unexpected second document fails the case as well.
        EXPECT_EQ(station.Printed(), c.docs);
        // The copy request is looked at only where a slip was printed after a success. The bonus
        // step is left out because it prints no copy even when the terminal is set to give one.
        if (c.copy && c.success && !c.docs.empty() && c.step != kBonus) {
            ASSERT_FALSE(f.cards.copies.empty());
            EXPECT_EQ(f.cards.copies.back(), std::make_pair(4, f.bill.PaymentType)) << "the copy is the payment's";
        }
    }
    core::ResetProgramOptions(options);
}

// The refund of a rolled-back payment card prints its own slip; the return
// of a sale's LNR part asks for the copy of the LNR payment on its terminal.
TEST(CardStepSlips, RollbackAndLnrPartSlips)
{
    SlipStation station;
    {
        Fixture f;
        f.context.ecr = station.ecr.get();
        f.bill.SetPayment(0x50000005, 4);
        TBankCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, nullptr);
        step.Proceed(Lines(100));
        ASSERT_TRUE(step.HandleCardEvent(Result(101, true)));
        // Nothing is printed for an answer with an empty text, so what is read after the rollback
        // can come only from the refund.
        EXPECT_EQ(station.Printed(), std::vector<std::string>{}) << "the debit came without a slip";
        step.Rollback();
        TShopCardResult refund = Result(102, true);
        refund.op.receiptText = "REFUND 100.00";
        ASSERT_TRUE(step.HandleCardEvent(refund));
        // The step counts as rolled back once the refund has been answered.
        EXPECT_EQ(step.State, TShopStateHandler::RolledBack);
        EXPECT_EQ(station.Printed(), std::vector<std::string>{"Терминал Банк|Операция успешно выполнена|REFUND 100.00"});
    }
    {
        Fixture f;
        f.context.ecr = station.ecr.get();
        f.cards.copy = true;
        f.bill.SetPayment(0x40000001, 4);
        // The return's own payment is 0x40000001 on terminal 4, but the sale was partly paid by
        // LNR on terminal 6. The step therefore has to refund the LNR part and take the terminal
        // and the payment from it, not from the bill.
        f.bill.IsReturn = true;
        f.bill.LnrPartUsed = true;
        f.bill.LnrOp.TermID = 6;
        f.bill.LnrOp.TranID = 55;
        TCardPaymentStateHandler step(f.bill, f.context, f.cards, 4, false, nullptr);
        step.Proceed(Lines(100));
        ASSERT_EQ(f.cards.calls, std::vector<std::string>{"refund LNR"});
        TShopCardResult r = Result(101, true);
        r.op.amount = rtl::Currency::FromInt(100);
        r.op.receiptText = "LNR REFUND";
        ASSERT_TRUE(step.HandleCardEvent(r));
        EXPECT_EQ(station.Printed(),
                  (std::vector<std::string>{"Чек терминала|LNR REFUND", "Копия чека терминала|LNR REFUND"}));
        ASSERT_EQ(f.cards.copies.size(), 1u);
        // Not the pair 4 and 0x40000001 that the step and the bill were given.
        EXPECT_EQ(f.cards.copies[0], std::make_pair(6, -2)) << "the LNR part's terminal and payment";
    }
}

// The state label of each card step: what runs while it waits for the
// terminal, what failed once it failed, nothing after a success; in a
// return the directions swap. A regression row: the label used to read the
// failure while the step still ran, and after its success.
TEST(CardStepLabels, WhatRunsWhatFailedAndNothingAfterASuccess)
{
    enum class Kind { Card, PreDebit, Bank, Bonus };
    // A null label means that there is no such state to read: the rollback of a pre-debit asks the
    // terminal nothing, so it does not wait.
    static const struct {
        const char* name;
        Kind kind;
        bool isReturn;
        const char *running, *failed, *rollingBack, *rollbackFailed;
    } cases[] = {
        {"money card sale", Kind::Card, false, "Дебетование карты", "Ошибка при дебетовании карты", "Возврат на карту",
         "Ошибка при возврате на карту"},
        {"money card return", Kind::Card, true, "Возврат на карту", "Ошибка при возврате на карту",
         "Дебетование карты", "Ошибка при дебетовании карты"},
        {"LNR pre-debit", Kind::PreDebit, false, "Предварительное дебетование карты",
         "Ошибка предварительного дебетования карты", nullptr, nullptr},
        {"payment card sale", Kind::Bank, false, "Дебетование карты", "Ошибка при дебетовании карты",
         "Возврат на карту", "Ошибка при возврате на карту"},
        {"payment card return", Kind::Bank, true, "Возврат на карту", "Ошибка при возврате на карту",
         "Дебетование карты", "Ошибка при дебетовании карты"},
        {"bonus card sale", Kind::Bonus, false, "Запись на бонусную карту", "Ошибка операции с бонусной картой",
         "Отмена записи на бонусную карту", "Ошибка операции с бонусной картой"},
    };
    for (const auto& c : cases) {
        // Each step is run twice, once with failing answers and once with successful ones, because
        // the labels before the answer must be the same in both.
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fails ? ", failing" : ", succeeding"));
            Fixture f;
            f.bill.SetPayment(c.kind == Kind::Bank ? 0x50000005 : c.kind == Kind::PreDebit ? -2 : 0x40000001, 4);
            f.bill.IsReturn = c.isReturn;
            if (c.isReturn) f.bill.RefundTranId = 77;
            std::unique_ptr<TShopCardStep> step;
            switch (c.kind) {
            case Kind::Card:
            case Kind::PreDebit:
                step = std::make_unique<TCardPaymentStateHandler>(f.bill, f.context, f.cards, 4,
                                                                  c.kind == Kind::PreDebit, nullptr);
                break;
            case Kind::Bank: step = std::make_unique<TBankCardPaymentStateHandler>(f.bill, f.context, f.cards, 4, nullptr); break;
            case Kind::Bonus: step = std::make_unique<TBonusCardStateHandler>(f.bill, f.context, f.cards, 4, false, nullptr); break;
            }
            EXPECT_EQ(step->GetErrorText(), "") << "not run yet";
            step->Proceed(Lines(100));
            ASSERT_TRUE(step->IsActive()) << "the step waits for its terminal";
            EXPECT_EQ(step->GetErrorText(), c.running);
            // The awaited id is taken from the step, so the test does not depend on how many
            // transactions went before.
            ASSERT_TRUE(step->HandleCardEvent(Result(step->Awaited(), !fails, fails ? -6 : 0)));
            ASSERT_FALSE(step->IsActive());
            // After a success the label must be empty, or the running text would stay on the
            // screen of a finished step.
            EXPECT_EQ(step->GetErrorText(), fails ? c.failed : "");
            if (!c.rollingBack) continue;
            // The rollback is asked for after a failure as well as after a success, and in both
            // runs the step goes to the terminal and waits.
            step->Rollback();
            ASSERT_TRUE(step->IsActive());
            EXPECT_EQ(step->GetErrorText(), c.rollingBack);
            // The answer to the rollback fails in the failing run and succeeds in the other, so
            // both endings of the rollback label are covered. For the bonus card the failure text
            // is the same in both directions.
            ASSERT_TRUE(step->HandleCardEvent(Result(step->Awaited(), !fails, fails ? -6 : 0)));
            EXPECT_EQ(step->GetErrorText(), fails ? c.rollbackFailed : "");
        }
    }
}

}  // namespace
}  // namespace station
