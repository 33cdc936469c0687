// The register worker on a scripted register: outcomes after failures with
// the operator's "Повтор"/"Отмена", receipts printed despite a failure,
// aborting, the cash and totals figures, the stop with queued transactions,
// the queueing rules and the shift data from a station database.
#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/application_records.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"
#include "data/db/station_demo.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "platform/db/sqlite_desk_connection.h"

using namespace devices;
using namespace devices::testing;
using core::TEcrOperation;
using R = core::TEcrOperationResult;

namespace {

// Queues a sale of one ware and returns the transaction's id, or 0 when no register is present.
// The quantity is passed as whole units and thousandths, here 2 and 0, so the cost is 2 x 50 =
// 100, which the default amount pays exactly.
std::int32_t QueueSale(TEcr& ecr, std::uint8_t paymentKind = kPayKindCash, Currency amount = Currency::FromInt(100))
{
    return ecr.RegisterSale(1, 5, "Вода", "шт", 0, Currency::FromInt(50), 2, 0, std::nullopt, paymentKind, amount,
                            false, 0, nullptr, 1, 4, 0, "", "", "");
}

// Gives null both for a missing event and for an event whose data is not a receipt, so one
// assertion covers the two. The pointer belongs to the event: keep the event reference alive while
// using it.
const TEtnCheckPrinted* CheckOf(const TEcrEventRef& e)
{
    return e ? dynamic_cast<const TEtnCheckPrinted*>(e->Data.get()) : nullptr;
}

}  // namespace

// Each row runs on a fresh register that fails a named operation a set number of times, with the
// operator's answers scripted in advance. The outcome then depends on the answers and on whether
// the document counter moved before the failure.
TEST(EcrWorker, OutcomesAfterFailuresAndTheOperatorsAnswers)
{
    struct Row {
        const char* name;
        TEcrOperation op;
        const char* failing;   // operation that fails once (or more)
        int failCount;
        // Tells apart two failures that look the same to the caller. With true the counter rises
        // first, so the receipt counts as printed and a retry does not send it again. With false a
        // retry has to print it.
        bool countBeforeFailing;
        std::vector<bool> retries;   // "Повтор" answers
        // Used when a receipt is cancelled: true lets the cancel stand, while false brings the
        // failure question back, so such a row needs a further entry in the retry answers.
        std::vector<bool> confirms;  // answers to the large confirmation
        R expected;
        // A failed call counts too: "sale failing once" expects 2, one that failed and one that
        // printed, yet its counter rises by 1.
        int closeCalls;  // CloseCheck calls (receipts only)
        int counterRise;
    } rows[] = {
        {"sale printed despite a failure, retry: not printed twice", TEcrOperation::EcrOpRegister, "CloseCheck", 1,
         true, {true}, {}, R::EorCheckPrinted, 1, 1},
        {"sale printed despite a failure, cancel: still printed", TEcrOperation::EcrOpRegister, "CloseCheck", 1, true,
         {false}, {true}, R::EorCheckPrinted, 1, 1},
        {"advance printed despite a failure, retry", TEcrOperation::EcrOpRegAdvance, "CloseCheck", 1, true, {true},
         {}, R::EorCheckPrinted, 1, 1},
        {"sale failing once, retry prints it", TEcrOperation::EcrOpRegister, "CloseCheck", 1, false, {true}, {},
         R::EorCheckPrinted, 2, 1},
        {"sale cancelled with the counter unchanged", TEcrOperation::EcrOpRegister, "OpenCheck", 1, false, {false},
         {true}, R::EorCheckAborted, 0, 0},
        {"cancel not confirmed asks again, then retry", TEcrOperation::EcrOpRegister, "OpenCheck", 1, false,
         {false, true}, {false}, R::EorCheckPrinted, 1, 1},
        {"totals request cancelled", TEcrOperation::EcrOpGetTotals, "Register", 1, false, {}, {}, R::EorTotalsAborted,
         0, 0},
        {"cash request cancelled", TEcrOperation::EcrOpGetCurrentCash, "Register", 1, false, {}, {},
         R::EorTotalsAborted, 0, 0},
        {"prepayment slip cancelled", TEcrOperation::EcrOpPrintFuelTicket, "PrintPrepaySlip", 1, false, {}, {},
         R::EorTicketAborted, 0, 0},
        {"non-fiscal document cancelled", TEcrOperation::EcrOpPrintNonFiscalDoc, "NonFiscalDoc", 1, false, {}, {},
         R::EorNonFiscalDocFailed, 0, 0},
        {"cash deposit cancelled", TEcrOperation::EcrOpDepositCash, "CashIn", 1, false, {}, {}, R::EorOperationFailed,
         0, 0},
        {"drawer cancelled", TEcrOperation::EcrOpOpenCashDrawer, "OpenDrawer", 1, false, {}, {},
         R::EorOperationFailed, 0, 0},
        {"queue status failing: no dialog", TEcrOperation::EcrOpGetOfdQueueStatus, "OfdQueueStatus", 1, false, {}, {},
         R::EorOperationFailed, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkerSide side("worker_outcomes");
        side.reg->capabilities |= kEcrCapOfdQueueStatus;
        side.reg->failures[r.failing] = r.failCount;
        side.reg->countBeforeFailing = r.countBeforeFailing;
        // A row with no retry answers is a cancel: the scripted dialog is asked once and the
        // operation ends with its failure outcome.
        side.dialogs.retries.assign(r.retries.begin(), r.retries.end());
        side.dialogs.confirms.assign(r.confirms.begin(), r.confirms.end());
        TEcr& ecr = *side.ecr;
        std::int32_t tid = 0;
        switch (r.op) {
        case TEcrOperation::EcrOpRegister: tid = QueueSale(ecr); break;
        case TEcrOperation::EcrOpRegAdvance:
            tid = ecr.RegisterAdvance(1, "Аванс", 0, std::nullopt, Currency::FromInt(500), nullptr);
            break;
        case TEcrOperation::EcrOpGetTotals: tid = ecr.GetTotals(); break;
        case TEcrOperation::EcrOpGetCurrentCash: tid = ecr.GetCurrentCash(); break;
        case TEcrOperation::EcrOpPrintFuelTicket:
            tid = ecr.PrintFuelTicket(1, 95, 0, "АИ-95", 5000, Currency::FromInt(50), Currency::FromInt(250), true, 1, 4,
                                      "");
            break;
        case TEcrOperation::EcrOpPrintNonFiscalDoc: tid = ecr.PrintNonFiscalDoc("Отчет", 0, {"строка"}, false); break;
        case TEcrOperation::EcrOpDepositCash: tid = ecr.DepositCash(Currency::FromInt(10)); break;
        case TEcrOperation::EcrOpOpenCashDrawer: tid = ecr.OpenCashDrawer(0); break;
        case TEcrOperation::EcrOpGetOfdQueueStatus: tid = ecr.RequestOfdQueueStatus(); break;
        default: FAIL();
        }
        // An id of 0 means nothing was queued, and waiting for it would bring no outcome.
        ASSERT_NE(tid, 0);
        const TEcrEventRef e = side.Await(tid);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Result, r.expected);
        EXPECT_EQ(e->Op, r.op);
        side.Settle();
        // The worker thread uses the same shared state, so it is read under the mutex. The guard
        // is declared after the side and is therefore released before the side is torn down.
        std::lock_guard g(side.reg->mutex);
        EXPECT_EQ(static_cast<int>(side.reg->closes.size()), r.closeCalls);
        // The expected values imply that the scripted counter starts at 10: a printed receipt
        // leaves 11 and an aborted one leaves 10.
        EXPECT_EQ(side.reg->counter, 10 + r.counterRise);
        if (r.op == TEcrOperation::EcrOpGetOfdQueueStatus) {
            EXPECT_TRUE(side.dialogs.messages.empty());
            EXPECT_TRUE(side.link.OperationsOf(tid).empty()) << "the queue status writes no record";
        } else {
            // One message is expected per failure question: answers {false, true} make two, and an
            // empty list still makes one, the question that was cancelled.
            EXPECT_EQ(side.dialogs.messages.size(), r.retries.empty() ? 1u : r.retries.size());
            EXPECT_NE(side.dialogs.messages.front().find("ККМ недоступна"), std::string::npos)
                << side.dialogs.messages.front();
            const auto records = side.link.OperationsOf(tid);
            // However often the operation was retried, the log gets a single record, and it
            // carries the final outcome.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].opresult, static_cast<int>(r.expected));
        }
        if (r.expected == R::EorCheckPrinted) {
            const TEtnCheckPrinted* check = CheckOf(e);
            ASSERT_TRUE(check);
            ASSERT_EQ(check->Lines.size(), 1u);
        }
    }
}

// Dialogs that answer themselves (no screen, automatic mode) would answer
// "Повтор" for ever: the worker retries a few times without asking and then
// gives the operation up with its failure outcome, and the program goes on.
TEST(EcrWorker, AFailureNobodyAnswersIsRetriedAFewTimesThenGivenUp)
{
    // The failures left over give the number of attempts. With 100 scripted and 96 left, the
    // register was tried 4 times: the first attempt and 3 retries. With 2 scripted, the third
    // attempt succeeds and none are left.
    struct Row {
        const char* name;
        TEcrOperation op;
        const char* failing;
        int failCount;
        R expected;
        int failuresLeft;  // of failCount: the attempts made are 1 + 3 at most
    } rows[] = {
        {"a sale that recovers on the second retry is printed", TEcrOperation::EcrOpRegister, "OpenCheck", 2,
         R::EorCheckPrinted, 0},
        {"a return the register keeps refusing is aborted", TEcrOperation::EcrOpReturn, "OpenCheck", 100,
         R::EorCheckAborted, 96},
        {"a totals request that keeps failing is aborted", TEcrOperation::EcrOpGetTotals, "Register", 100,
         R::EorTotalsAborted, 96},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkerSide side("worker_nobody_answers");
        side.dialogs.nobody = true;
        // These answers are a trap. If the worker asked after all, "Повтор" would carry it through
        // all 100 failures, and both the outcome and the failures left would differ from the row.
        side.dialogs.retries.assign(200, true);  // what an answering dialog would say
        side.reg->failures[r.failing] = r.failCount;
        TEcr& ecr = *side.ecr;
        std::int32_t tid = 0;
        switch (r.op) {
        case TEcrOperation::EcrOpRegister: tid = QueueSale(ecr); break;
        case TEcrOperation::EcrOpReturn:
            tid = ecr.RegisterReturn(1, 0, "АИ-95", {}, 0, Currency::FromInt(50), 2, 0, kPayKindCash, Currency(), {},
                                     false, 0, nullptr, 1, 4, 0, {}, {}, {});
            break;
        case TEcrOperation::EcrOpGetTotals: tid = ecr.GetTotals(); break;
        default: FAIL();
        }
        ASSERT_NE(tid, 0);
        const TEcrEventRef e = side.Await(tid);
        ASSERT_TRUE(e) << "an outcome, not a retry loop";
        EXPECT_EQ(e->Result, r.expected);
        side.Settle();
        EXPECT_TRUE(side.dialogs.messages.empty()) << "nobody was asked";
        std::lock_guard g(side.reg->mutex);
        EXPECT_EQ(side.reg->failures[r.failing], r.failuresLeft);
    }
}

TEST(EcrWorker, OperationsThatPublishNothing)
{
    struct Row {
        const char* name;
        bool drawer;
    } rows[] = {{"drawer opened", true}, {"queue status the register does not give", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkerSide side("worker_silent");
        side.reg->capabilities |= kEcrCapOfdQueueStatus;
        const std::int32_t tid = r.drawer ? side.ecr->OpenCashDrawer(1) : side.ecr->RequestOfdQueueStatus();
        ASSERT_NE(tid, 0);
        side.Settle();
        // A marker queued behind the silent operation. Once its outcome has arrived the earlier
        // one has been dealt with, so the missing event below means "not published" and not "not
        // yet".
        const std::int32_t after = side.ecr->DepositCash(Currency::FromInt(1));
        ASSERT_TRUE(side.Await(after));
        EXPECT_FALSE(side.events.Find(tid));
        EXPECT_TRUE(side.dialogs.messages.empty());
    }
}

// Register 0 is the drawer and the higher numbers are sections. The sections are summed only when
// the drawer gives no figure: in the last row section 1 holds 100, yet the drawer's own 42 is the
// answer.
TEST(EcrWorker, CashFromTheSectionsWhenTheDrawerIsUnknown)
{
    struct Row {
        const char* name;
        std::map<int, Currency> registers;
        // Raw currency counts ten-thousandths, so 350 is 3500000. Unknown is -1 in currency, which
        // is -10000 raw.
        std::int64_t cashRaw;
    } rows[] = {
        {"sections 100 and 250 make 350", {{1, Currency::FromInt(100)}, {2, Currency::FromInt(250)}}, 3500000},
        {"all sections unknown: unknown", {}, -10000},
        {"the drawer itself answers", {{0, Currency::FromInt(42)}, {1, Currency::FromInt(100)}}, 420000},
    };
    const std::string dir = FreshFolder("worker_cash");
    db::TSqliteDeskConnection database(dir + "/station.db3");
    database.Exec("CREATE TABLE Pumps (PumpNo INTEGER, EcrSection INTEGER, CashlessEcrSection INTEGER)");
    // The zero cashless section adds nothing. The result is a bit mask with section n at bit n -
    // 1, so sections 1 and 2 make 0x1 | 0x2 = 0x3.
    database.Exec("INSERT INTO Pumps VALUES (1, 2, 0)");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TEcrServices services;
        services.database = &database;
        WorkerSide side("worker_cash_side", services);
        side.reg->registers = r.registers;
        EXPECT_EQ(side.ecr->Sections(), 0x3u) << "default credit section 1 and the pump's section 2";
        const TEcrEventRef e = side.Await(side.ecr->GetCurrentCash());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Result, R::EorTotalsReceived);
        EXPECT_EQ(side.ecr->CashInDrawer().Raw(), r.cashRaw);
        // Ten-thousandths divided by 100 give kopecks: 3500000 becomes 35000. The unknown value is
        // not converted this way, as -10000 / 100 would be -100 and not the -1 that callers look
        // for.
        EXPECT_EQ(side.ecr->CashSum(), r.cashRaw < 0 ? -1 : r.cashRaw / 100) << "in kopecks through the seam";
    }
    // The station's own default credit section comes from its configuration row.
    database.Exec("CREATE TABLE afscfg (DefaultCreditEcrSection INTEGER)");
    database.Exec("INSERT INTO afscfg VALUES (3)");
    TEcrServices services;
    services.database = &database;
    WorkerSide side("worker_cash_credit", services);
    // The earlier mask with bit 2 added: 0x3 | 0x4 = 0x7. The configured section joins section 1
    // and does not replace it.
    EXPECT_EQ(side.ecr->Sections(), 0x7u) << "sections 1 and 2 and the configured credit section 3";
}

// The shop's ware groups and ware sales name register sections too: those
// in 1..64 join the ones the totals read; a shop that fails to answer
// leaves the station's own.
TEST(EcrWorker, TheShopsSectionsJoinTheTotals)
{
    struct Shop : IEcrShopStorage {
        std::vector<std::int32_t> sections;
        bool fails = false;
        std::vector<std::int32_t> EcrSections() override
        {
            // The failure comes as an exception out of the storage call. The worker must absorb it
            // and still start with the sections it knows.
            if (fails)
                throw rtl::Exception("the shop is gone");
            return sections;
        }
    };
    const struct {
        const char* name;
        std::vector<std::int32_t> sections;
        bool fails;
        std::uint64_t expected;
    } cases[] = {
        {"no shop sections", {}, false, 0x1},
        {"a group's and a sale's", {5, 7, 5}, false, 0x1 | 0x10 | 0x40},
        {"out of range ones are passed over", {0, -3, 65, 64}, false, 0x1 | (std::uint64_t{1} << 63)},
        {"a shop that fails", {5}, true, 0x1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the side because the services keep a plain pointer to it: locals are
        // destroyed in reverse order, so the shop outlives the worker that may call it.
        Shop shop;
        shop.sections = c.sections;
        shop.fails = c.fails;
        TEcrServices services;
        services.shop = &shop;
        WorkerSide side("worker_shop_sections", services);
        EXPECT_EQ(side.ecr->Sections(), c.expected) << "with the default credit section 1";
    }
}

// The summary line depends on the number of wares and not on there being a discount: a lone ware
// with a discount of 5 gets no line, while two wares with 5 and 3 at quantity 1 get 8.00.
TEST(EcrWorker, TotalDiscountLineOfAMultiItemSale)
{
    struct Row {
        const char* name;
        std::vector<double> discounts;
        const char* expected;  // nullptr: no such line
    } rows[] = {
        {"two wares with 5 and 3 per unit", {5, 3}, "Общая скидка =8.00"},
        {"one ware: no line", {5}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkerSide side("worker_discount");
        std::vector<TEcrWare> wares;
        for (double d : r.discounts) {
            TEcrWare w;
            w.Code = 7;
            w.Text = "Товар";
            // This is the price after the discount. With a discount of 5 the receipt line charges
            // 100, and the price before the discount is rebuilt as 100 + 5 = 105 for the log
            // record.
            w.Price = Currency::FromInt(100);
            w.Discount = Currency::FromDouble(d);
            w.Quantity = 1;
            w.Section = 1;
            wares.push_back(w);
        }
        const std::int32_t tid = side.ecr->RegisterWareSale(wares, kPayKindCash, Currency::FromInt(200), nullptr,
                                                            std::nullopt, "", "", nullptr, 4, 0, "", "", "");
        const TEcrEventRef e = side.Await(tid);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Result, R::EorCheckPrinted);
        ASSERT_EQ(CheckOf(e)->Lines.size(), r.discounts.size());
        EXPECT_DOUBLE_EQ(CheckOf(e)->Lines[0].Amount, 100) << "the ware's price is the one paid";
        // The operation's record keeps the price before the discount and
        // the discounted one, as the records of earlier receipts do.
        int listed = 0;
        for (auto& rec : side.link.Records())
            if (auto* op = dynamic_cast<data::TEcrOperationRec*>(rec.get()); op && op->trid == tid) {
                ASSERT_EQ(op->wareList.size(), r.discounts.size());
                EXPECT_DOUBLE_EQ(op->wareList[0].price, 100 + r.discounts[0]);
                EXPECT_DOUBLE_EQ(op->wareList[0].pricedsc, 100);
                ++listed;
            }
        EXPECT_EQ(listed, 1);
        std::lock_guard g(side.reg->mutex);
        ASSERT_EQ(side.reg->closes.size(), 1u);
        // The discount line travels in the receipt's extra text, which the scripted register keeps
        // with each closing call.
        const std::string& text = side.reg->closes[0].Text;
        if (r.expected)
            EXPECT_NE(text.find(r.expected), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Общая скидка"), std::string::npos) << text;
    }
}

TEST(EcrWorker, AbortingPublishesATimeOutForAnyTid)
{
    WorkerSide side("worker_abort");
    // Unknown tid: an op-0 transaction with that tid.
    side.ecr->AbortTransaction(777777);
    TEcrEventRef e = side.events.Find(777777);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Result, R::EorTransactionTimeout);
    EXPECT_EQ(e->Op, TEcrOperation::EcrOpNoOperation);
    ASSERT_EQ(side.link.OperationsOf(777777).size(), 1u);

    // The running receipt: time-out first, its own outcome replaces it.
    {
        // The closed gate holds the register in the middle of an operation, so the first sale
        // stays running and the second stays queued for as long as the test needs.
        std::lock_guard g(side.reg->mutex);
        side.reg->gateClosed = true;
    }
    const std::int32_t running = QueueSale(*side.ecr);
    const std::int32_t queued = QueueSale(*side.ecr);
    {
        std::unique_lock lock(side.reg->mutex);
        // Waits until the worker stands at the gate. Without this the first sale might still be in
        // the queue, and the checks on the current transaction would depend on timing.
        side.reg->cv.wait(lock, [&] { return side.reg->atGate; });
    }
    EXPECT_EQ(side.ecr->CurrentTid(), running);
    EXPECT_EQ(side.ecr->CurrentOp(), TEcrOperation::EcrOpRegister);
    EXPECT_TRUE(side.ecr->Busy());
    // The two aborts differ in effect. A running receipt cannot be called back, so it gets a
    // time-out at once and still finishes on the register. A queued one is removed and does not
    // run.
    side.ecr->AbortTransaction(running);
    side.ecr->AbortTransaction(queued);
    e = side.events.Find(running);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Result, R::EorTransactionTimeout);
    EXPECT_EQ(e->Op, TEcrOperation::EcrOpRegister);
    EXPECT_EQ(side.ecr->QueueLength(), 0u) << "the queued one was taken out";
    {
        // The lock is held only for the change and released before the notification, so the woken
        // worker can take the mutex straight away.
        std::lock_guard g(side.reg->mutex);
        side.reg->gateClosed = false;
    }
    side.reg->cv.notify_all();
    side.Settle();
    // Looked up again because the event held in e is the earlier time-out. The receipt's own
    // outcome is published under the same id and takes its place.
    e = side.events.Find(running);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Result, R::EorCheckPrinted);
    EXPECT_EQ(side.events.Find(queued)->Result, R::EorTransactionTimeout);
    // Both outcomes stay in the log, first the time-out and then the printed receipt, even though
    // the event store keeps only the later one.
    EXPECT_EQ(side.link.OperationsOf(running).size(), 2u);
    std::lock_guard g(side.reg->mutex);
    EXPECT_EQ(side.reg->closes.size(), 1u) << "the aborted queued receipt never reached the register";
}

TEST(EcrWorker, StopGivesEveryQueuedTransactionItsOutcome)
{
    WorkerSide side("worker_stop");
    {
        std::lock_guard g(side.reg->mutex);
        // With the register held here, the transactions queued below are certain to be still
        // waiting when the stop comes.
        side.reg->gateClosed = true;
    }
    const std::int32_t running = QueueSale(*side.ecr);
    {
        std::unique_lock lock(side.reg->mutex);
        side.reg->cv.wait(lock, [&] { return side.reg->atGate; });
    }
    // Three different kinds are queued, because the stop must give an outcome to whatever waits
    // and not to receipts alone.
    std::vector<std::int32_t> queued = {QueueSale(*side.ecr), side.ecr->GetTotals(), side.ecr->XReport()};
    // Called while the register is still held at the gate, which this same thread opens only
    // afterwards. Stop must therefore return without waiting for the worker, or the test would
    // deadlock.
    side.ecr->Stop();
    {
        std::lock_guard g(side.reg->mutex);
        side.reg->gateClosed = false;
    }
    side.reg->cv.notify_all();
    // The outcomes are read only once the thread has ended. Before that the running receipt may
    // still be on its way.
    ASSERT_TRUE(side.ecr->WaitForThread(20000));
    EXPECT_EQ(side.events.Find(running)->Result, R::EorCheckPrinted) << "the running one finishes";
    for (std::int32_t tid : queued) {
        SCOPED_TRACE(tid);
        const TEcrEventRef e = side.events.Find(tid);
        ASSERT_TRUE(e) << "no waiter hangs";
        EXPECT_EQ(e->Result, R::EorTransactionTimeout);
        const auto records = side.link.OperationsOf(tid);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].opresult, static_cast<int>(R::EorTransactionTimeout));
    }
    // Handed over after the stop: an outcome at once.
    const std::int32_t late = QueueSale(*side.ecr);
    // After a stop the caller still gets a real id, unlike the 0 given without a register, so it
    // can look up the time-out in the usual way.
    ASSERT_NE(late, 0);
    ASSERT_TRUE(side.events.Find(late));
    EXPECT_EQ(side.events.Find(late)->Result, R::EorTransactionTimeout);
}

// Covers what is decided before a transaction reaches the register: the amount paid, the kind of
// document, the payment method, the supplier's tax number and whether printing is on.
TEST(EcrWorker, QueueingRules)
{
    WorkerSide side("worker_rules");
    TEcr& ecr = *side.ecr;
    struct Row {
        const char* name;
        std::uint8_t kind;
        double amount;
        // The quantity is 2 whole units and 500 thousandths, so the cost is 45.50 x 2.5 = 113.75.
        // A card pays exactly that. Cash keeps a larger tendered amount, from which change is due,
        // but is raised to the cost when it is smaller.
        double expected;
    } amounts[] = {
        {"card: price x quantity whatever was passed", kPayKindCard, 1, 113.75},
        {"cash: the tendered 200 stays", kPayKindCash, 200, 200},
        {"cash below the cost: the cost", kPayKindCash, 100, 113.75},
    };
    for (const Row& r : amounts) {
        SCOPED_TRACE(r.name);
        const std::int32_t tid = ecr.RegisterSale(1, 5, "Товар", "шт", 0, Currency::FromDouble(45.50), 2, 500,
                                                  std::nullopt, r.kind, Currency::FromDouble(r.amount), false, 0,
                                                  nullptr, 1, 4, 0, "", "", "");
        const TEcrEventRef e = side.Await(tid);
        ASSERT_TRUE(CheckOf(e));
        EXPECT_DOUBLE_EQ(CheckOf(e)->Lines[0].Amount, r.expected);
    }

    struct Fuel {
        const char* name;
        double price;
        bool slipCapability;
        std::uint8_t kind;
        TEcrOperation op;
        // Read only for rows that end in a receipt. The slip row's 0 is not compared, as its event
        // carries no receipt data.
        std::uint8_t method;
    } fuel[] = {
        {"price 0 with the slip capability: a prepayment slip", 0, true, kPayKindCard, TEcrOperation::EcrOpPrintFuelTicket,
         0},
        {"price 0 without it: a receipt", 0, false, kPayKindCard, TEcrOperation::EcrOpRegister, 4},
        {"credit: payment method 6", 50, false, kPayKindCredit, TEcrOperation::EcrOpRegister, 6},
    };
    for (const Fuel& f : fuel) {
        SCOPED_TRACE(f.name);
        // Assigned and not or-ed, so the slip capability of one row does not leak into the next.
        // The value is put back after the loop for the same reason.
        side.reg->capabilities = f.slipCapability ? 0x40000 | kEcrCapPrepaySlip : 0x40000;
        TFuelReceiptData d;
        d.PumpNumber = 2;
        d.ProductCode = 95;
        d.ProductName = "АИ-95";
        d.Price = Currency::FromDouble(f.price);
        d.Quantity = 12.345;
        d.PaymentKind = f.kind;
        d.PaymentMethod = 4;
        d.ExtraText = "строка";
        const TEcrEventRef e = side.Await(ecr.RegisterFuelSaleRec(d));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Op, f.op);
        if (f.op == TEcrOperation::EcrOpRegister) {
            const TEtnCheckPrinted* check = CheckOf(e);
            ASSERT_TRUE(check);
            EXPECT_DOUBLE_EQ(check->Lines[0].Quantity, 12.345);
            // The caller passes method 4 throughout. A credit payment turns it into 6, while other
            // kinds keep what was passed.
            EXPECT_EQ(check->Lines[0].PaymentMethod, f.method);
            EXPECT_EQ(check->Lines[0].ProductCode, 95);
        }
    }
    side.reg->capabilities = 0x40000;

    // A supplier tax number that fails the check: cleared, one audit
    // record naming the supplier, still queued.
    const int auditsBefore = side.link.CountType(91);
    // The tenth digit of a tax number is a check digit. For this one the weighted sum of the first
    // nine is 279, and 279 mod 11 = 4, while the last digit is 0, so the number is rejected. The
    // sale itself must still go through.
    const std::int32_t tid = ecr.RegisterSale(1, 5, "Товар", "шт", 0, Currency::FromInt(10), 1, 0, std::nullopt,
                                              kPayKindCash, Currency::FromInt(10), false, 0, nullptr, 1, 4, 2,
                                              "ООО Ромашка", "1234567890", "");
    const TEcrEventRef e = side.Await(tid);
    ASSERT_TRUE(CheckOf(e));
    EXPECT_EQ(CheckOf(e)->SupplierInn, "");
    EXPECT_EQ(CheckOf(e)->SupplierName, "ООО Ромашка");
    EXPECT_EQ(side.link.CountType(91), auditsBefore + 1);

    // Printing switched off: no document, the information record.
    ecr.SetPrintingDisabled(true);
    EXPECT_EQ(ecr.PrintNonFiscalDoc("Отчет", 0, {"a", "b"}, false), 0);
    // The record may stand anywhere among those already logged, so all of them are searched.
    bool told = false;
    for (auto& r : side.link.Records())
        if (auto* info = dynamic_cast<data::TApplicationInfoRec*>(r.get()))
            told |= info->msg == "Чек не напечатан по причине отключения печати чека оператором через меню ККМ";
    EXPECT_TRUE(told);
}

TEST(EcrWorker, FuelReceiptRecordPassesItsSupplierData)
{
    WorkerSide side("worker_supplier");
    TFuelReceiptData d;
    d.PumpNumber = 1;
    d.ProductName = "ДТ";
    d.Price = Currency::FromInt(60);
    d.Quantity = 10;
    d.AgentSign = 4;
    d.SupplierName = "АО Нефть";
    // This number passes the check and must arrive unchanged: the weighted sum is 267, and 267 mod
    // 11 = 3, which is its last digit.
    d.SupplierInn = "7707083893";
    d.SupplierPhone = "8 (495) 123-45-67";
    const TEcrEventRef e = side.Await(side.ecr->RegisterFuelSaleRec(d));
    const TEtnCheckPrinted* check = CheckOf(e);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->AgentSign, 4);
    EXPECT_EQ(check->SupplierName, "АО Нефть");
    EXPECT_EQ(check->SupplierInn, "7707083893");
    // The phone is brought to one form: punctuation is dropped and the leading 8 of a domestic
    // number becomes +7.
    EXPECT_EQ(check->SupplierPhone, "+74951234567");
}

// The driver parameters choose the level of the worker's lines, and the program's level decides
// which are shown. At program level 1 a level 1 line appears and a level 2 line does not.
TEST(EcrWorker, WorkerLinesAtTheLevelTheParametersAsk)
{
    struct Row {
        const char* name;
        const char* params;
        bool logged;  // at program level 1
    } rows[] = {{"with log: level 1", "log", true}, {"without: level 2", "", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> lines;
        // The level and the line hook are global to the process, so both are saved here and
        // restored before the checks. Otherwise later tests would log into a vector that no longer
        // exists.
        const int level = core::GetLogLevel();
        core::SetLogLevel(1);
        auto previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
        {
            // The inner block ends the side before the hook is restored and the lines are read,
            // because the worker can add lines while it lives.
            WorkerSide side("worker_log", {}, r.params);
            EXPECT_EQ(side.ecr->LogLevel(), r.logged ? 1 : 2);
            side.Await(side.ecr->XReport());
        }
        core::SetOnLogLine(previous);
        core::SetLogLevel(level);
        bool found = false;
        for (const std::string& l : lines)
            found |= l.find("NewTran op:EcrOpXReport(6)") != std::string::npos;
        EXPECT_EQ(found, r.logged);
    }
}

TEST(EcrWorker, ShiftDataAndPaymentKindsFromTheStationDatabase)
{
    const std::string dir = FreshFolder("worker_shift");
    db::TSqliteDeskConnection database(dir + "/station.db3");
    database.Exec("CREATE TABLE Relay (WSID INTEGER, FirstOpId INTEGER, SecondOpId INTEGER, ThirdOpId INTEGER, "
                  "CurrentCashierID INTEGER, RelayOrder INTEGER, StartTime TEXT)");
    database.Exec("CREATE TABLE Operators (OperatorID INTEGER, OperatorName TEXT, INN TEXT)");
    database.Exec("CREATE TABLE Coupons (id INTEGER, IsCard INTEGER, EcrSection INTEGER)");
    // The three cashier slots cover the ways of being empty: -1 in the first and NULL in the third
    // both mean nobody, which leaves cashier 12 in the second slot. The current cashier is NULL
    // too.
    database.Exec("INSERT INTO Relay VALUES (0, -1, 12, NULL, NULL, 7, '2024-01-31 08:00')");
    database.Exec("INSERT INTO Operators VALUES (12, 'Петрова Анна Ивановна', '500100732259')");
    database.Exec("INSERT INTO Coupons VALUES (3, 1, 4), (4, 0, 0)");
    TEcrServices services;
    services.database = &database;
    WorkerSide side("worker_shift_side", services);
    TEcr& ecr = *side.ecr;
    ASSERT_EQ(ecr.CashierRecords().size(), 1u) << "only the second cashier";
    EXPECT_EQ(ecr.CashierRecords()[0].Id, 12);
    // The stored full name is shortened to the surname and initials, and that short form is also
    // what is later sent to the register.
    EXPECT_EQ(ecr.CashierRecords()[0].Name, "Петрова А.И.");
    EXPECT_EQ(ecr.CashierRecords()[0].TaxNumber, "500100732259");
    core::TCashierRec current;
    EXPECT_FALSE(ecr.GetCurrentCashier(current)) << "no current cashier before CurrentCashierID names one";
    EXPECT_EQ(ecr.ShiftNumber(), "7");
    // Section 1 is bit 0 and section 4 is bit 3, so 0x1 | 0x8 = 0x9. The other coupon's section 0
    // sets no bit.
    EXPECT_EQ(ecr.Sections(), 0x9u) << "credit section 1 and the coupon's section 4";

    database.Exec("UPDATE Relay SET CurrentCashierID = 12");
    // Work left from the start must finish before the recorded calls are cleared, or it could land
    // in the list and be taken for part of the shift opening.
    side.Settle();
    {
        std::lock_guard g(side.reg->mutex);
        side.reg->calls.clear();
    }
    // The shift opening reloads the shift data; the cashier reaches the
    // register before the opening runs.
    const TEcrEventRef opened = side.Await(ecr.QueueOpenShift());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ecr.GetCurrentCashier(current));
    EXPECT_EQ(current.Name, "Петрова А.И.");
    {
        std::lock_guard g(side.reg->mutex);
        const auto& calls = side.reg->calls;
        const auto drawer = std::find(calls.begin(), calls.end(), "Register");
        ASSERT_NE(drawer, calls.end());
        // The search runs only up to the drawer read and returns that position when it finds
        // nothing, so "not equal" proves that the cashier came earlier and not merely that it was
        // sent.
        EXPECT_NE(std::find(calls.begin(), drawer, "SetCashier:Петрова А.И."), drawer)
            << "the cashier reached the register before the opening read the drawer";
    }

    struct Row {
        const char* name;
        std::int32_t type;
        std::uint8_t kind;
    } rows[] = {
        {"cash", 0, 1},
        {"coupon that is a card", 3, 4},
        {"ordinary coupon", 4, 2},
        {"smart card without terminals", 0x50000010, 2},
    };
    // The last row has the shape of a terminal's card, but no card service was supplied to confirm
    // it, so it gets 2 like an ordinary coupon.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ecr.GetReceiptPaymentKind(r.type), r.kind);
    }
}

// The same reads over the station database the program creates, not a
// table made for the test: the cashier's tax number and the current
// cashier were columns the station's own schema lacked.
TEST(EcrWorker, CashiersFromTheStationSchema)
{
    const std::string dir = FreshFolder("worker_schema_cashiers");
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(dir + "/station");
    db::TSqliteDeskConnection database(station.DbPath);
    // The ids are cleared first so that the two rows inserted next are the only ones with these
    // numbers, whatever the demo data holds.
    database.Exec("DELETE FROM Operators WHERE OperatorID IN (41, 42)");
    database.Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID, INN) VALUES "
                  "(41, 'Петрова Анна Ивановна', 1, '500100732259'), (42, 'Сидоров Пётр', 1, NULL)");
    // The current cashier is deliberately set to the second one. The 41 found after loading can
    // then only come from the load and not from a value that was already there.
    database.Exec("UPDATE Relay SET FirstOpID = 41, SecondOpID = 42, ThirdOpID = -1, CurrentCashierID = 42 "
                  "WHERE WSID = 0");
    TEcrServices services;
    services.database = &database;
    WorkerSide side("worker_schema_cashiers_side", services);
    TEcr& ecr = *side.ecr;
    ASSERT_EQ(ecr.CashierRecords().size(), 2u);
    EXPECT_EQ(ecr.CashierRecords()[0].TaxNumber, "500100732259");
    // A NULL tax number reads as an empty string, so the cashier is still listed.
    EXPECT_EQ(ecr.CashierRecords()[1].TaxNumber, "");
    // Loading makes the first cashier current and stores that in the shift
    // row; a later choice is stored there too.
    core::TCashierRec current;
    ASSERT_TRUE(ecr.GetCurrentCashier(current));
    EXPECT_EQ(current.Id, 41);
    // Queries the row anew on each call, so the checks see what was written to the database and
    // not the register's own memory.
    const auto stored = [&database] {
        return rtl::VarToInt(database.Query("SELECT CurrentCashierID FROM Relay WHERE WSID = 0").Rows.at(0).at(0));
    };
    EXPECT_EQ(stored(), 41);
    ecr.SetCashier(42);
    ASSERT_TRUE(ecr.GetCurrentCashier(current));
    EXPECT_EQ(current.Id, 42);
    EXPECT_EQ(stored(), 42);

    // Regression: the register's seam (the cashier hot keys, the selection
    // window, the status line) had no cashiers and no current one.
    pumps::IFiscalRegister& seam = ecr;
    const std::vector<pumps::TRegisterCashier> listed = seam.Cashiers();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "41");
    EXPECT_EQ(listed[0].name, ecr.CashierRecords()[0].Name);
    EXPECT_EQ(seam.CurrentCashier(), "42");
    EXPECT_TRUE(seam.SetCashier("41"));
    EXPECT_EQ(seam.CurrentCashier(), "41");
    EXPECT_EQ(stored(), 41);
    // An id outside the shift and an id that is not a number are both refused by the return value,
    // without an exception, and leave the current cashier as it was.
    EXPECT_FALSE(seam.SetCashier("43")) << "not a cashier of the shift";
    EXPECT_FALSE(seam.SetCashier("x"));
    EXPECT_EQ(seam.CurrentCashier(), "41");
}

// With an empty registry and kind 0 there is no driver and nothing to wait for. The refusals
// differ by interface: the class returns 0 as "no transaction", the seam returns -1 for the sale
// and for the cash sum.
TEST(EcrWorker, WithoutARegisterNothingIsQueued)
{
    ScopedDispatcher dispatcher;
    FreeEcrDriverRegistry();
    TEcr ecr;
    ecr.Start(1, 0, "", 0, 0);
    EXPECT_FALSE(ecr.IsPresent());
    EXPECT_EQ(QueueSale(ecr), 0);
    EXPECT_EQ(ecr.PrintNonFiscalDoc("x", 0, {"a"}, false), 0);
    EXPECT_EQ(ecr.GetTotals(), 0);
    EXPECT_TRUE(ecr.IsIdle());
    EXPECT_TRUE(ecr.WaitForThread(0));
    pumps::IFiscalRegister& seam = ecr;
    EXPECT_FALSE(seam.Present());
    EXPECT_EQ(seam.RegisterFuelSale(pumps::TFuelReceipt{}), -1);
    EXPECT_EQ(seam.CashSum(), -1);
}

// A job's fuel receipt goes to the register with the register's payment
// kind: the category the job fixed, else the payment type's own. The type
// id itself is no payment kind (0x20000005's low byte read as cash).
TEST(EcrWorker, AFuelReceiptsPaymentKindComesFromItsPaymentType)
{
    // Recognises a single code, so a neighbouring one such as 0x50000004 shows that the number's
    // pattern alone does not make a payment a card.
    struct Terminals : ITermPaymentTypes {
        bool IsTermPaymentType(std::int32_t, std::int32_t id) override { return id == 0x50000003; }
    } terminals;
    const std::string dir = FreshFolder("worker_payment_kind");
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(dir + "/station");
    db::TSqliteDeskConnection database(station.DbPath);
    database.Exec("DELETE FROM Coupons");
    database.Exec("INSERT INTO Coupons (ID, Name, IsCard) VALUES (4, 'Карта-талон', 1), (6, 'Талон', 0)");
    TEcrServices services;
    services.database = &database;
    services.cards = &terminals;
    // Not started on purpose: the payment kind is worked out from the database and the card
    // service alone, with no register or worker thread.
    TEcr ecr(services);
    struct Case {
        const char* name;
        std::int32_t paymentKind, category;
        std::uint8_t expected;
    } cases[] = {
        {"cash", 0, 0, kPayKindCash},
        {"cash with a discount card", -3, 0, kPayKindCash},
        {"an account: not cash", 0x20000005, 0, 2},
        {"a paper coupon", 6, 0, 2},
        {"a coupon card", 4, 0, kPayKindCard},
        {"a terminal's card", 0x50000003, 0, kPayKindCard},
        {"another terminal's code", 0x50000004, 0, 2},
        {"the cash part of a card job", 0x50000003, 1, kPayKindCash},
        {"a technological receipt as cashless", 0x10000, 2, 2},
    };
    // A category other than 0 wins over the type: the terminal's card with category 1 becomes
    // cash. With category 0 the type decides: 0 and -3 are cash, a terminal's code or a coupon
    // marked as a card is a card, and the remaining rows give 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pumps::TFuelReceipt r;
        r.paymentKind = c.paymentKind;
        r.paymentCategory = c.category;
        EXPECT_EQ(ecr.ReceiptPaymentKind(r), c.expected);
    }
}

TEST(EcrWorker, DemoRegisterRebuiltFromTheStationDatabase)
{
    struct Row {
        const char* name;
        bool cashlessReceipts;
        double section1, section2, drawer;
    } rows[] = {
        {"cash sales only", false, 250.00, 0, 1085.00},
        {"with cashless receipts", true, 250.00, 300.00, 1085.00},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The option is global, so its old value is kept and put back at the end of each row. Each
        // row also builds its own database.
        const bool was = core::IsOpt(0x10000001);
        core::SetProgOpt(0x10000001, r.cashlessReceipts);
        const std::string dir = FreshFolder("worker_demo_fill");
        const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(dir + "/station");
        db::TSqliteDeskConnection database(station.DbPath);
        database.Exec("UPDATE Relay SET InitialCashRemainder = 1000, CashToBank = 100, InternalCollection = 50, "
                      "OtherOutcoming = 25, OtherIncoming = 10 WHERE WSID = 0");
        // Sales 1 and 2 belong to station 0, one in cash and one with a card code. The 999 sale
        // has a payment type that is counted nowhere, and the 50 sale belongs to station 1.
        // Section 9 in the rows is passed over in favour of the pump's own sections.
        database.Exec("INSERT INTO output (PumpNo, Amount, Cost, PaymentType, WSID, EcrSection) VALUES "
                      "(1, 5, 250.004, 0, 0, 9), (2, 6, 300, 1342177296, 0, 9), (3, 20, 999, 70000, 0, 9), "
                      "(1, 1, 50, 0, 1, 9)");
        ScopedDispatcher dispatcher;
        FreeEcrDriverRegistry();
        RegisterEcrDrivers();
        TEcrEvents events;
        TEcrServices services;
        services.events = &events;
        services.database = &database;
        services.dataDir = dir;
        // Asks for the demo register's figures to be filled from the database. They are read
        // straight after Start below, so the filling has to be complete by then.
        services.initDemoEcr = true;
        {
            TEcr ecr(services);
            ecr.Start(1, kDemoEcrKind, "", 0, 0);
            auto* demo = dynamic_cast<TDemoEcrDriver*>(ecr.Driver());
            ASSERT_TRUE(demo) << ecr.LastError();
            EXPECT_EQ(demo->Register(1).ToDouble(), r.section1) << "the pump's cash section, rounded";
            // The cashless 300 is counted only with the option on. It does not enter the drawer,
            // which stays at 1085 in both rows.
            EXPECT_EQ(demo->Register(2).ToDouble(), r.section2) << "its cashless section";
            EXPECT_EQ(demo->Register(0).ToDouble(), r.drawer) << "1000 + 250 + 10 - 100 - 50 - 25";
            ecr.Stop();
            ecr.WaitForThread(10000);
        }
        FreeEcrDriverRegistry();
        core::SetProgOpt(0x10000001, was);
    }
}

TEST(EcrWorker, DriverBuiltInTheWorkerThread)
{
    struct Row {
        const char* name;
        bool fails;
    } rows[] = {{"built and used", false}, {"failing to start", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedDispatcher dispatcher;
        FreeEcrDriverRegistry();
        // Held by a shared pointer because the registered factory keeps a copy of it, and the
        // driver is created later, in the worker thread.
        auto shared = std::make_shared<ScriptedEcrDriver::Shared>();
        const bool fails = r.fails;
        RegisterEcrDriver(
            kScriptedKind,
            [shared, fails](core::TComChannel*, std::string_view) -> std::unique_ptr<TEcrDriver> {
                if (fails)
                    throw rtl::Exception("порт занят");
                return std::make_unique<ScriptedEcrDriver>(shared);
            },
            false);
        struct Boxes : core::IDialogService {
            // Installing this object returns the service it replaces, which the destructor puts
            // back, so the message boxes raised during Start are caught here and later tests are
            // unaffected.
            core::IDialogService* previous = core::SetDialogService(this);
            ~Boxes() override { core::SetDialogService(previous); }
            std::vector<std::string> shown;
            int ShowMessage(const core::TMessageDialogRequest& m) override
            {
                shown.push_back(m.message);
                return 1;
            }
            bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
            bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
        } boxes;
        TEcrEvents events;
        TEcrServices services;
        services.events = &events;
        std::vector<std::string> told;
        services.onError = [&](const std::string& text) { told.push_back(text); };
        {
            TEcr ecr(services);
            ecr.Start(1, kScriptedKind, "", 0, 0);
            // Checked without any waiting: although the driver is built in another thread, Start
            // must not return before that has succeeded or failed.
            EXPECT_EQ(ecr.IsPresent(), !r.fails);
            if (r.fails) {
                ASSERT_EQ(boxes.shown.size(), 1u);
                // Searching backwards from position 0 tests for a prefix, so the box may carry
                // further text after the driver's own message.
                EXPECT_EQ(boxes.shown[0].rfind("Не удалось проинициализировать ККМ.\nпорт занят", 0), 0u)
                    << boxes.shown[0];
                EXPECT_EQ(told, std::vector<std::string>{"Не удалось проинициализировать ККМ: порт занят"});
                // After a failed start the register counts as absent, and a sale is turned down at
                // once and not queued for a driver that does not exist.
                EXPECT_EQ(QueueSale(ecr), 0);
            } else {
                const std::int32_t tid = QueueSale(ecr);
                dispatcher->WaitUntil([&] { return events.Find(tid) != nullptr; }, 20000);
                ASSERT_TRUE(events.Find(tid));
                EXPECT_EQ(events.Find(tid)->Result, R::EorCheckPrinted);
            }
            ecr.Stop();
            ecr.WaitForThread(10000);
        }
        FreeEcrDriverRegistry();
    }
}

TEST(EcrWorker, WaitingForTheQueueShowsTheWaitMessageAfterTwoSeconds)
{
    std::vector<std::string> messages;
    std::int64_t clock = 0;
    // The callback has to be in the services before the side is constructed, so it reaches the
    // side through this pointer, which must be set before the wait begins.
    WorkerSide* sideRef = nullptr;
    TEcrServices services;
    // Each reading moves the clock 700 ms, so two seconds have passed after three more readings
    // (2100 ms) and the test need not sleep that long.
    services.clockMs = [&] { return clock += 700; };
    services.showWaitMessage = [&](const std::string& text) {
        messages.push_back(text);
        // The empty text takes the message down and must not be treated as a new one. The gate
        // opens on the first, non-empty text, and without that the queue would not drain and the
        // wait would not end.
        if (!text.empty())
            sideRef->OpenGate();  // the register answers once the message is up
    };
    WorkerSide side("worker_wait_message", services);
    sideRef = &side;
    side.CloseGate();
    const std::int32_t tid = QueueSale(*side.ecr);
    side.WaitAtGate();
    side.ecr->WaitForCompletion();
    EXPECT_TRUE(side.ecr->IsIdle());
    // The exact list shows that the message went up once and was taken down once, not repeated on
    // each pass of the wait.
    EXPECT_EQ(messages, (std::vector<std::string>{"Ожидание завершения операций с ККМ", ""}));
    ASSERT_TRUE(side.events.Find(tid));
    EXPECT_EQ(side.events.Find(tid)->Result, R::EorCheckPrinted);
}

TEST(EcrWorker, CopyOfAStoredShopReceipt)
{
    // Knows one ware and one unit and gives an empty string for the rest, so the second line of
    // the receipt shows how unknown codes come out.
    struct Shop : IEcrShopStorage {
        std::string GetWareName(std::int32_t code) override { return code == 7 ? "Масло" : ""; }
        std::string UnitName(std::int32_t code) override { return code == 1 ? "шт" : ""; }
    } shop;
    TEcrServices services;
    services.shop = &shop;
    WorkerSide side("worker_copy", services);
    // Each entry holds the ware code, quantity, price and unit code. Names come from the shop, and
    // prices are turned into ten-thousandths: 150.5 becomes 1505000.
    std::unique_ptr<TCheckCopy> copy = side.ecr->CheckCopyFromReceipt({{7, 2, 150.5, 1}, {8, 1, 10, 2}});
    ASSERT_EQ(copy->Count(), 2u);
    EXPECT_EQ(copy->GetDetail(0).WareName, "Масло");
    EXPECT_EQ(copy->GetDetail(0).UnitName, "шт");
    EXPECT_EQ(copy->GetDetail(0).Price, 1505000);
    EXPECT_EQ(copy->GetDetail(1).WareName, "") << "a ware the shop does not know";
    EXPECT_EQ(copy->GetDetail(0).Section, 0) << "the caller fills sections and amounts";
    copy->GetDetail(0).Section = 3;
    // Two units at 1505000 make 3010000. With the second line's 100000 that is the 3110000 passed
    // below as the total and printed as 311.00.
    copy->GetDetail(0).Amount = 3010000;
    copy->GetDetail(1).Section = 3;
    copy->GetDetail(1).Amount = 100000;
    // The copy is handed over to the queue and the local pointer is empty afterwards, so sections
    // and amounts have to be filled in before this call.
    const TEcrEventRef e = side.Await(side.ecr->PrintCheckCopy(std::move(copy), 42, 3110000, "Копия чека"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Result, core::TEcrOperationResult::EorNonFiscalReceiptPrinted);
    EXPECT_EQ(e->Op, TEcrOperation::EcrOpMultiRegNonFiscal);
    std::lock_guard g(side.reg->mutex);
    // The unknown ware is still printed with its figures. Its empty name leaves two spaces after
    // the section number.
    EXPECT_EQ(side.reg->nonFiscal, (std::vector<std::string>{"продажа Копия чека №42", "3 Масло 150.50 x 2.000 = 301.00",
                                                             "3  10.00 x 1.000 = 10.00", "итог 311.00"}));
}
