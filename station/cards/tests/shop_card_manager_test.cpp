// The shop sale's card steps over the real card manager and the scripted
// test driver: the operation record a step's operation becomes, a payment
// card sale and a money card refused at once reaching the sale's sink,
// results of other consumers left alone, and results taken in the main
// thread only.
#include "station/shop/shop_card_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/tests/card_records_test_util.h"
#include "station/cards/tests/card_test_doubles.h"
#include "station/shop/shop_card_steps.h"
#include "station/shop/shop_sale_finisher.h"

namespace station {
namespace {

namespace t = terminals;

// Three variants of one operation go through FillShopCardOpData. The amount to pay becomes Sum,
// the full sum Price and the due amount BasePrice, so the three values differ on purpose and a
// swap would be noticed.
TEST(ShopCardOpData, StepOperationBecomesTheManagersRecord)
{
    struct Case {
        const char* name;
        TShopCardOp op;
        double sum, price, due;
        std::int32_t refund;
    };
    TShopCardOp sale;
    sale.terminal = 3;
    sale.amount = rtl::Currency::FromDouble(90.5);
    sale.fullSum = rtl::Currency::FromDouble(100);
    sale.dueAmount = rtl::Currency::FromDouble(95);
    // A payment type is the terminal's own payment number added to a common base.
    sale.paymentType = t::kTermPaymentBase + 7;
    TShopCardOp refund = sale;
    // A refund puts the original transaction's number into both RefundTranID and OrigTranID; a
    // sale has -1 in both.
    refund.refundTranId = 41;
    TShopCardOp noFullSum = sale;
    // A default Currency is zero, which counts as no full sum, so Price falls back to the amount
    // of 90.5.
    noFullSum.fullSum = rtl::Currency();
    const Case cases[] = {
        {"sale", sale, 90.5, 100, 95, -1},
        {"refund names its transaction", refund, 90.5, 100, 95, 41},
        {"without a full sum the amount is the price", noFullSum, 90.5, 90.5, 95, -1},
    };
    for (const Case& c : cases) {
        t::TOpData d;
        // A leftover value, to prove that filling resets the fields it does not set itself.
        d.CardNumber = "left from before";
        data::TAccountWares wares;
        FillShopCardOpData(c.op, d, wares);
        EXPECT_EQ(d.TermID, 3) << c.name;
        EXPECT_DOUBLE_EQ(d.Sum, c.sum) << c.name;
        EXPECT_DOUBLE_EQ(d.Price, c.price) << c.name;
        EXPECT_DOUBLE_EQ(d.BasePrice, c.due) << c.name;
        // The sale goes to the terminal as one unit, so Price is that of the whole sale and not of
        // a single ware.
        EXPECT_EQ(d.Quantity, 1) << c.name;
        EXPECT_FALSE(d.ByQuantity) << c.name;
        EXPECT_EQ(d.PaymentType, t::kTermPaymentBase + 7) << c.name;
        EXPECT_EQ(d.RefundTranID, c.refund) << c.name;
        EXPECT_EQ(d.OrigTranID, c.refund) << c.name;
        EXPECT_TRUE(d.CardNumber.empty()) << c.name << ": the record starts afresh";
    }
}

TEST(ShopCardOpData, SaleDetailsReachTheRecord)
{
    TShopCardOp base;
    base.terminal = 3;
    base.amount = rtl::Currency::FromDouble(50);
    // The sixth and seventh arguments come back as value1 and value2 of the line.
    base.wares.Add(10, "Кофе", 25, 2, 0, 1, 5000, 0);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // its own copy of base, so no case sees the options of another.
        void (*change)(TShopCardOp&);
        bool discountFlag;
        std::uint8_t kind;
        double value;
        std::uint8_t cashCardFlag, accrue, pay;
    };
    const Case cases[] = {
        {"plain", [](TShopCardOp&) {}, false, 0, 0, 0, 0, 0},
        {"the sale's discount",
         [](TShopCardOp& o) {
             o.discountFlag = true;
             o.discountKind = 3;
             o.discountValue = 12.5;
         },
         true, 3, 12.5, 0, 0, 0},
        {"payment card with discount", [](TShopCardOp& o) { o.cashCardWithDiscount = true; }, false, 0, 0, 1, 0, 0},
        {"accrue only", [](TShopCardOp& o) { o.accrue = true; }, false, 0, 0, 0, 1, 0},
        {"accrue and pay by bonuses",
         [](TShopCardOp& o) {
             // Accruing and paying are separate flags in the record: the case before this one sets
             // only the first.
             o.accrue = true;
             o.payWithBonuses = true;
         },
         false, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        TShopCardOp op = base;
        c.change(op);
        t::TOpData d;
        data::TAccountWares wares;
        FillShopCardOpData(op, d, wares);
        EXPECT_EQ(d.DiscountFlag, c.discountFlag) << c.name;
        EXPECT_EQ(d.DiscountKind, c.kind) << c.name;
        EXPECT_DOUBLE_EQ(d.DiscountValue, c.value) << c.name;
        EXPECT_EQ(d.CashCardFlag, c.cashCardFlag) << c.name;
        EXPECT_EQ(d.BonusFlag2, c.accrue) << c.name;
        EXPECT_EQ(d.BonusFlag3, c.pay) << c.name;
        // The record holds a pointer to the list and not a copy, so the caller must keep the list
        // alive for as long as the record is used.
        ASSERT_EQ(d.AccountWares, &wares) << c.name << ": the list the caller keeps";
        ASSERT_EQ(wares.Count(), 1) << c.name;
        EXPECT_EQ(wares.Items(0).code, 10) << c.name;
        EXPECT_EQ(wares.Items(0).name, "Кофе") << c.name;
        EXPECT_DOUBLE_EQ(wares.Items(0).amount, 2) << c.name;
        EXPECT_EQ(wares.Items(0).value2, 5000) << c.name;
    }
}

TEST(ShopCardOpData, ResultCarriesWhatTheTerminalFilled)
{
    t::TOpData d;
    // Sets the record's defaults first; the lines below then fill in what a terminal would have
    // answered.
    t::InitCardTranParams(d);
    d.TermID = 2;
    d.Sum = 80;
    d.Price = 100;
    d.CardNumber = "4000001234567899";
    d.CheckLines = "СЛИП";
    d.PaymentSubType = 4;
    d.TranID = 12;
    d.OrigTranID = 12;
    TCardTranResultEvent e;
    e.TranID = 12;
    e.TermID = 2;
    e.ResultCode = 0;
    data::TAccountWares wares;
    wares.Add(10, "Кофе", 25, 2, 0, 1, 3000, 0);  // the terminal took 0.30 off each
    d.AccountWares = &wares;
    d.DiscountKind = 2;
    d.DiscountValue = 7.5;
    d.PaidFullyByBonuses = true;
    d.BonusAddAmount = 14;
    // The last argument marks a bonus card sale, and only then does the result carry a
    // bonusTranId.
    const TShopCardResult ok = ShopCardResultOf(e, d, true);
    ASSERT_EQ(ok.op.wares.Count(), 1);
    EXPECT_EQ(ok.op.wares.Items(0).value1, 1);
    // Line discounts are in ten-thousandths: 3000 is the 0.30 taken off each.
    EXPECT_EQ(ok.op.wares.Items(0).value2, 3000);
    EXPECT_EQ(ok.op.discountKind, 2);
    EXPECT_DOUBLE_EQ(ok.op.discountValue, 7.5);
    EXPECT_TRUE(ok.op.paidFullyByBonuses);
    EXPECT_EQ(ok.op.bonusCardValue, 14) << "the bonuses the sale put on the card";
    // The value -1 must pass through unchanged, so that "none" stays different from an amount of
    // zero.
    d.BonusAddAmount = -1;
    EXPECT_EQ(ShopCardResultOf(e, d, true).op.bonusCardValue, -1) << "the terminal said none";
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.tranId, 12);
    // The amount comes from Sum, which the terminal may have lowered, and not from the Price of
    // 100.
    EXPECT_EQ(ok.op.amount, rtl::Currency::FromDouble(80));
    EXPECT_EQ(ok.op.cardNumber, "4000001234567899");
    EXPECT_EQ(ok.op.receiptText, "СЛИП");
    EXPECT_EQ(ok.op.paymentSubType, 4);
    EXPECT_EQ(ok.op.bonusTranId, 12) << "a bonus sale names itself for its refund";
    EXPECT_EQ(ShopCardResultOf(e, d, false).op.bonusTranId, -1) << "only a bonus sale";
    // Success means result code 0. Other codes are handed on with their text, so the step can show
    // the reason.
    e.ResultCode = -18;
    e.ErrorText = "Карта не предъявлена";
    const TShopCardResult failed = ShopCardResultOf(e, d, false);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.code, -18);
    EXPECT_EQ(failed.errorText, "Карта не предъявлена");
}

// Describes a terminal with four different payment numbers, 5 to 8. The tests add them to
// kTermPaymentBase to choose a kind of payment, or to name one that the operation does not accept.
t::TCardTermDescriptor Term(std::int32_t id)
{
    t::TCardTermDescriptor d;
    d.termID = id;
    d.termName = "T" + std::to_string(id);
    d.userTermName = "Касса";
    // The index refers to the order in which driver files are loaded; the fixture loads just one.
    d.driverIndex = 0;
    d.flags = 0x5F;
    d.fuelPaymentID = 5;
    d.moneyPaymentID = 6;
    d.cashCardPaymentID = 7;
    d.cashCardDscPaymentID = 8;
    d.moneyLnrCardTypeID = 4;
    return d;
}

// Joins the real manager and the shop's card manager to a scripted driver. An operation goes from
// the shop through the manager to the driver, and its result returns as a dispatcher message that
// ends in the sink. Nothing arrives until the test lets the dispatcher run, which is why the tests
// can check the state in between.
class ShopCardManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher and the dialog service are global, so the former ones are kept and put
        // back in TearDown for the tests that follow.
        previousDispatcher_ = rtl::SetUiDispatcher(&dispatcher);
        previousDialogs_ = core::SetDialogService(&boxes);
        // Subscribed before the manager starts, so the message that Start waits for cannot be
        // missed.
        dispatcher.Publisher().Subscribe(kMsgCardTerminalAdded, [this](const rtl::UiMessage&) { ++added; });
        // The folder is named after the running test, so tests do not share data.
        folder = testing::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<TCardReaderManager>(dispatcher);
        shop = std::make_unique<TShopCardManager>(*manager, dispatcher);
        shop->SetResultSink([this](const TShopCardResult& r) {
            // Checked on every delivery: a result must reach the sale in the main thread,
            // whichever thread reported it.
            EXPECT_TRUE(dispatcher.InMainThread());
            taken.push_back(r);
            return true;
        });
    }
    void TearDown() override
    {
        driver.Release();
        // Messages still queued are run while the shop and the manager exist to receive them.
        dispatcher.ProcessPending();
        // The shop was built on a reference to the manager, so it has to go first. The global
        // driver pointer is cleared only after the manager is gone.
        shop.reset();
        manager.reset();
        t::SetCardDriverManager(nullptr);
        core::SetDialogService(previousDialogs_);
        rtl::SetUiDispatcher(previousDispatcher_);
    }
    void Start()
    {
        // The driver comes before the terminals that refer to it by index, and both are in place
        // before Init starts the manager.
        drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
        drivers.SetTerminals({Term(1)});
        t::SetCardDriverManager(&drivers);
        TCardManagerStart start;
        start.dbFolder = folder;
        start.hostFolder = folder;
        start.relayId = 1;
        manager->Init(&eventLog, start);
        // Transactions need a terminal that has reported itself. A failed ASSERT leaves only this
        // function, so the calling test would still go on.
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return added >= 1; }, 20000));
    }
    bool WaitTaken(std::size_t n)
    {
        // Returns as soon as n results have arrived, or false after 20 seconds.
        return dispatcher.WaitUntil([&] { return taken.size() >= n; }, 20000);
    }

    // Declared first and so destroyed last, because the manager and the shop hold references to
    // it.
    rtl::HeadlessDispatcher dispatcher;
    testing::Boxes boxes;
    testing::InfoShopLog eventLog;
    t::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    t::TCardReaderDriverManager drivers;
    std::unique_ptr<TCardReaderManager> manager;
    std::unique_ptr<TShopCardManager> shop;
    std::vector<TShopCardResult> taken;
    int added = 0;
    std::string folder;

private:
    rtl::UiDispatcher* previousDispatcher_ = nullptr;
    core::IDialogService* previousDialogs_ = nullptr;
};

TEST_F(ShopCardManagerTest, PaymentCardSaleReachesTheSink)
{
    // The scripted code 0 makes the driver accept the payment.
    driver.Script("DoCashCardTransaction", 0);
    Start();
    const std::int32_t bank = t::kTermPaymentBase + 7;
    // Number 7 is the payment card number that Term gives the terminal.
    EXPECT_TRUE(shop->IsCashCardPayment(1, bank));
    EXPECT_TRUE(shop->IsCashCardPayment(1, t::kTermPaymentBase + 8)) << "the payment card with discount";
    EXPECT_FALSE(shop->IsCashCardPayment(1, t::kTermPaymentBase + 6)) << "a money card is no payment card";
    EXPECT_TRUE(shop->TermAllowsOp(1, 3));
    EXPECT_EQ(shop->MoneyLnrCardTypeId(1), 4);
    EXPECT_FALSE(shop->SupportsPreDebitMoneyLnrCard(9)) << "no worker, nothing to ask";

    TShopCardOp op;
    op.terminal = 1;
    op.amount = op.fullSum = op.dueAmount = rtl::Currency::FromDouble(150);
    op.paymentType = bank;
    const std::int32_t id = shop->CashCardTransaction(1, 3, op);
    ASSERT_GT(id, 0);
    // The result is delivered only when the dispatcher runs, so the record is certain to be still
    // pending here.
    EXPECT_EQ(shop->PendingCount(), 1u);
    ASSERT_TRUE(WaitTaken(1));
    EXPECT_EQ(taken[0].tranId, id);
    EXPECT_TRUE(taken[0].success) << taken[0].errorText;
    EXPECT_EQ(taken[0].op.terminal, 1);
    EXPECT_EQ(shop->PendingCount(), 0u) << "the record is let go with its result";
    EXPECT_NE(driver.Calls().find("," + std::to_string(id) + ",op=3,flags=0,"), std::string::npos)
        << "the driver's payment, not its check";

    // Another consumer's transaction is not the sale's.
    t::TOpData other;
    t::InitCardTranParams(other);
    // Sent straight to the manager, so the shop never learns this number. The wait below reads the
    // number from other, which must therefore live until the transaction has ended.
    const std::int32_t foreign = manager->DoCashCardTransaction(1, 3, other, 0);
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return other.OrigTranID == foreign && !manager->TransactionRunning(foreign); },
                                     20000));
    // Runs whatever is still queued, so a result wrongly given to the sale would show up in the
    // count.
    dispatcher.ProcessPending();
    EXPECT_EQ(taken.size(), 1u);
}

// A bonus card sale takes the sale's lines, options and discount to the
// driver, and brings back what the bonuses left to pay, the terminal's
// discount and its line discounts.
TEST_F(ShopCardManagerTest, BonusCardSaleCarriesTheSaleAndBringsTheAnswer)
{
    // In the scripted answer, 60 is the amount left to pay and 10 the new discount value; they
    // replace the 100 and the 5 that the sale sends.
    driver.Script("BonusCardTransaction", 0, "60;0;1;10");
    Start();
    TShopCardOp op;
    op.terminal = 1;
    op.amount = op.dueAmount = rtl::Currency::FromDouble(100);
    op.discountKind = 1;
    op.discountValue = 5;
    op.accrue = true;
    op.payWithBonuses = true;
    op.wares.Add(10, "Кофе", 25, 2, 0, 0, 0, 0);
    op.wares.Add(11, "Чай", 50, 1, 0, 0, 0, 0);
    const std::int32_t id = shop->BonusCardTransaction(op, false);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitTaken(1));
    const TShopCardResult& r = taken[0];
    EXPECT_TRUE(r.success) << r.errorText;
    EXPECT_EQ(r.op.amount, rtl::Currency::FromDouble(60)) << "what the bonuses left to pay";
    EXPECT_EQ(r.op.discountKind, 1);
    EXPECT_DOUBLE_EQ(r.op.discountValue, 10);
    EXPECT_FALSE(r.op.paidFullyByBonuses);
    EXPECT_EQ(r.op.bonusTranId, id);
    EXPECT_EQ(r.op.bonusCardValue, 7) << "the driver put 7 bonuses on the card";
    ASSERT_EQ(r.op.wares.Count(), 2);
    // Both lines were sent with zeros in these fields, so 71 and 701 can only have come from the
    // driver.
    EXPECT_EQ(r.op.wares.Items(1).value1, 71) << "the driver's line values come back";
    EXPECT_EQ(r.op.wares.Items(1).value2, 701);
    const std::string calls = driver.Calls();
    // Checks what was sent, before the answer changed it: the full 100, the discount of 5 and two
    // lines, the first with code 10.
    EXPECT_NE(calls.find("sum=100.00,accrue=1,pay=1,disc=1/5.00,wares=2:10/"), std::string::npos) << calls;
}

TEST_F(ShopCardManagerTest, RefusedAtOnceStillAnswersTheStep)
{
    Start();
    TShopCardOp op;
    op.terminal = 1;
    op.amount = rtl::Currency::FromDouble(10);
    op.paymentType = t::kTermPaymentBase + 7;  // not the terminal's money card
    // The refusal is known at once, yet the call still returns a number and the result comes later
    // as a message. A step that got its result inside the call could not match it to a number it
    // did not have yet.
    const std::int32_t id = shop->DebitMoneyCard(op);
    EXPECT_TRUE(taken.empty()) << "never before the step knows what it waits for";
    ASSERT_TRUE(WaitTaken(1));
    EXPECT_EQ(taken[0].tranId, id);
    EXPECT_FALSE(taken[0].success);
    EXPECT_NE(taken[0].errorText.find("Некорректный тип оплаты"), std::string::npos) << taken[0].errorText;
}

TEST_F(ShopCardManagerTest, ResultFromAnotherThreadWaitsForTheMainThread)
{
    Start();
    TShopCardOp op;
    op.terminal = 1;
    op.amount = rtl::Currency::FromDouble(5);
    op.paymentType = t::kTermPaymentBase + 7;
    const std::int32_t id = shop->DebitMoneyCard(op);  // refused, its result queued
    TCardTranResultEvent e;
    e.TranID = id;
    e.TermID = 1;
    // Capturing by reference is fine here because the thread is joined before the event or the
    // shop can go away.
    std::thread worker([&] { shop->TakeResult(e); });
    worker.join();
    EXPECT_TRUE(taken.empty()) << "nothing runs on the calling thread";
    // The call from the other thread has not used up the record; that happens when the main thread
    // handles a result.
    EXPECT_EQ(shop->PendingCount(), 1u);
    // Two results now wait for one number, the manager's refusal ahead of e. The first one takes
    // the pending record and the second finds none. The repeated pass also runs anything the first
    // one queued, so a double delivery would be counted.
    dispatcher.ProcessPending();
    dispatcher.ProcessPending();
    ASSERT_EQ(taken.size(), 1u) << "one result per transaction, in the main thread";
    EXPECT_EQ(taken[0].tranId, id);
    EXPECT_FALSE(taken[0].success) << "the manager's own answer came first";
    EXPECT_EQ(shop->PendingCount(), 0u);
}

// A bonus card's failure in a sale, a stolen card here, is told by the
// sale's step alone: the card reader's alarm and then the step's question.
// The data module, which hears of every result through its own subscription
// and offers it to the sale as the main form does, learns that the
// transaction was the sale's and that its message was shown, whichever of
// the two subscriptions the result reaches first.
TEST_F(ShopCardManagerTest, ABonusCardFailureIsToldOnceByTheSalesStep)
{
    driver.Script("BonusCardTransaction", -11);
    Start();
    static const struct {
        const char* name;
        bool dataModuleFirst;
    } cases[] = {{"the sale's subscription first", false}, {"the data module first", true}};
    for (const auto& c : cases) {
        // Names the case in any failure message from this pass.
        SCOPED_TRACE(c.name);
        // The subscriptions in the order of the case.
        shop.reset();
        struct TOffer {
            bool asked = false, taken = false, shown = false;
        } offer;
        auto subscribeDataModule = [&] {
            return dispatcher.Publisher().Subscribe(kMsgCardTranResult, [&](const rtl::UiMessage& m) {
                // The pointer form of any_cast gives null for another type instead of throwing.
                const auto* e = std::any_cast<TCardTranResultEvent>(&m.data);
                if (!e) return;
                TCardTranResultEvent plain;  // what the data module's result carries
                // The transaction is recognised by its number, so this event needs no terminal.
                plain.TranID = e->TranID;
                plain.ResultCode = e->ResultCode;
                plain.ErrorText = e->ErrorText;
                offer.asked = true;
                // The return value says whether the transaction was the sale's; offer.shown
                // receives whether its message has already been shown.
                offer.taken = shop->TakeResult(plain, offer.shown);
            });
        };
        rtl::UiPublisher::SubscriptionId dataModule = 0;
        // The order of subscribing decides who hears a result first. The fixture's own shop had
        // subscribed in SetUp, so it was dropped above and is made again before or after the data
        // module.
        if (c.dataModuleFirst) dataModule = subscribeDataModule();
        shop = std::make_unique<TShopCardManager>(*manager, dispatcher);
        if (!c.dataModuleFirst) dataModule = subscribeDataModule();
        std::vector<std::string> questions;
        shop->SetConfirm([&](const std::string& q) {
            questions.push_back(q);
            // False declines the question: the operator does not give up the card, so the step
            // ends without success.
            return false;
        });
        TBillInfo bill;
        TShopSaleContext context;
        TBonusCardStateHandler step(bill, context, *shop, 1, false, nullptr);
        bool stepTook = false;
        // Replaces the fixture's sink: results now go to the step, and its answer tells the shop
        // whether it took them.
        shop->SetResultSink([&](const TShopCardResult& r) { return stepTook = step.HandleCardEvent(r); });
        {
            // Boxes pile up across the two cases, so they are cleared for the count below. The
            // lock has its own block and is free again before the sale can show anything.
            std::lock_guard lock(boxes.mutex);
            boxes.shown.clear();
        }
        data::TWareRecord line;
        line.Code = 10;
        line.Amount = 1;
        line.Cost = 100;
        step.Proceed({line});
        ASSERT_GT(step.Awaited(), 0);
        // Waits for both listeners, because which of them comes last depends on the case.
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return offer.asked && stepTook; }, 20000));
        // Lets a late second box or question appear before the counts are checked.
        dispatcher.ProcessPending();
        // The handler refers to variables of this pass, so it must be gone before they are.
        dispatcher.Publisher().Unsubscribe(dataModule);
        EXPECT_TRUE(offer.taken) << "the sale's own transaction";
        EXPECT_TRUE(offer.shown) << "no box of the data module beside the step's question";
        EXPECT_FALSE(step.Succeeded()) << "the operator kept the card";
        ASSERT_EQ(questions, std::vector<std::string>{"Отказаться от использования бонусной карты?"});
        std::lock_guard lock(boxes.mutex);
        // Just the reader's alarm: the step's question goes through SetConfirm and opens no box.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].rfind("ТРЕВОГА!!! | ", 0), 0u) << boxes.shown[0];
    }
}

}  // namespace
}  // namespace station
