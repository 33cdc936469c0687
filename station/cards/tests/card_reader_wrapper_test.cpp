// The card terminal worker against the scripted test driver library, loaded
// through the driver manager: initialisation, capabilities, the dispatch
// rules, driver failures and exceptions, the purse operations and the queue.
#include "station/cards/card_reader_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/account_records.h"
#include "data/events/event_record.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "platform/os/tests/build_paths.h"
#include "station/cards/card_operation_event.h"
#include "station/cards/tests/card_records_test_util.h"

namespace station {
namespace {

namespace t = terminals;

// Records every message box as "caption | message". The tests use it to tell failures that open a
// box from failures reported only through the result event.
class RecordingDialogs final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        boxes.push_back(r.caption + " | " + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> boxes;
};

// Event log that keeps the written bytes in memory. The lock is needed because the worker may
// store a record while the test is reading the list.
class MemoryShopLog final : public data::TShopEventLog {
public:
    MemoryShopLog() : TShopEventLog(1) {}
    void StoreDataRec(const void* r, std::size_t n) override
    {
        std::lock_guard lock(mutex);
        stored.emplace_back(static_cast<const char*>(r), n);
    }
    // The card operation records written so far.
    std::vector<std::unique_ptr<data::TDataRec>> CardOperations()
    {
        std::lock_guard lock(mutex);
        std::vector<std::unique_ptr<data::TDataRec>> out;
        // One stored chunk may hold several records, so each is read until no complete record is
        // left. Only records of type 101 are kept; other types are read past.
        for (const auto& bytes : stored) {
            data::TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            while (auto rec = data::TDataRec::EmitCompleteRecordFrom(s, data::kCurrentStreamVersion))
                if (rec->RecType() == 101) out.push_back(std::move(rec));
        }
        return out;
    }
    std::mutex mutex;
    std::vector<std::string> stored;
};

// The worker's surroundings reduced to counters, an id source and a real debit register. The
// counters are atomic because the worker can call in from its own thread while the test reads
// them.
class TestHost final : public ICardWorkerHost {
public:
    explicit TestHost(ICardFileOpener& files, std::string file) : debits(std::move(file), files, 0) {}
    // Ids start at 101 and are shared by the test and the worker: a refund retried without the
    // card takes its new id from the same sequence.
    std::int32_t NewTranID() override { return ++lastId; }
    TCardDebitRegister& Debits() override { return debits; }
    void WatchTransaction(t::ICardReaderTransaction&) override { ++watched; }
    void UnwatchTransaction(t::ICardReaderTransaction&) override { ++unwatched; }
    void ForgetWorker(std::int32_t) override { forgotten = true; }
    void MoneyDebitFinished(std::int32_t) override { ++moneyFinished; }
    std::atomic<std::int32_t> lastId{100};
    std::atomic<int> watched{0}, unwatched{0}, moneyFinished{0};
    std::atomic<bool> forgotten{false};
    TCardDebitRegister debits;
};

// Runs a real worker against the test driver. Start loads the driver and creates the worker, Run
// queues one transaction and waits for its result, and TearDown takes everything apart in the
// reverse order. The events published by the worker end up in results and added.
class CardWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDispatcher_ = rtl::SetUiDispatcher(&dispatcher);
        previousDialogs_ = core::SetDialogService(&dialogs);
        // Subscribed before any worker exists, so no result or "terminal added" message can be
        // missed.
        dispatcher.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
            results.push_back(std::any_cast<TCardTranResultEvent>(m.data));
        });
        dispatcher.Publisher().Subscribe(kMsgCardTerminalAdded, [this](const rtl::UiMessage& m) {
            added.push_back(std::any_cast<std::int32_t>(m.data));
        });
        // The folder is named after the running test, which keeps the cardrefs.dat of one test
        // apart from that of another.
        folder = testing::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // A driver call that is still hanging must be let go first, otherwise destroying the
        // worker could wait for it forever. The worker then goes before the manager pointer,
        // dialogs and dispatcher it works with are withdrawn.
        driver.Release();
        worker.reset();
        t::SetCardDriverManager(nullptr);
        core::SetDialogService(previousDialogs_);
        rtl::SetUiDispatcher(previousDispatcher_);
    }

    // Loads the driver for terminal 1 and starts its worker; the descriptor
    // gets the capability bits given.
    void Start(std::int32_t flags = 0x7F, bool waitReady = true, ICardFileOpener* files = nullptr)
    {
        t::TCardTermDescriptor d;
        d.termID = 1;
        d.termName = "T1";
        d.userTermName = "Касса";
        d.driverIndex = 0;  // the test driver
        d.flags = flags;
        // Read from the fixture member, so a test that wants forced refunds has to set forceRefund
        // before calling Start.
        d.ForceRefundFuel = forceRefund;
        manager.LoadDriverFile(NR_TEST_CARD_DRIVER);
        manager.SetTerminals({d});
        t::SetCardDriverManager(&manager);
        // Replaces any earlier host. The worker keeps using the host it was given, so a test that
        // calls Start repeatedly must reset the worker first.
        host = std::make_unique<TestHost>(files ? *files : DiskCardFileOpener(), folder + kDebitFileName);
        worker = std::make_unique<TCardReaderWrapper>(1, &eventLog, manager.DriverOfTerminal(1), *host, dispatcher,
                                                      folder);
        worker->StartTerminal();
        if (waitReady) {
            // Initialisation ends in one of two ways: the terminal is added, or the worker stops
            // on a failure. Waiting for either lets the failure tests use Start as well.
            ASSERT_TRUE(WaitFor([&] { return !added.empty() || worker->Stopped(); }));
        }
    }

    // Waits through the headless dispatcher until the condition holds; a false return means that
    // the time limit ran out first.
    bool WaitFor(const std::function<bool()>& done) { return dispatcher.WaitUntil(done, 20000); }

    // Queues through `queue` with a new id and waits for its result.
    TCardTranResultEvent Run(const std::function<void(std::int32_t)>& queue)
    {
        const std::int32_t id = host->NewTranID();
        // Only results that arrive after this point are searched, and they are matched by id, so
        // events of other transactions do not end the wait.
        const std::size_t before = results.size();
        queue(id);
        EXPECT_TRUE(WaitFor([&] {
            for (std::size_t i = before; i < results.size(); ++i)
                if (results[i].TranID == id) return true;
            return false;
        }));
        for (std::size_t i = before; i < results.size(); ++i)
            if (results[i].TranID == id) return results[i];
        // Reached only when the wait has already failed the test; the caller gets an empty event
        // and carries on.
        return {};
    }

    rtl::HeadlessDispatcher dispatcher;
    RecordingDialogs dialogs;
    MemoryShopLog eventLog;
    t::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    t::TCardReaderDriverManager manager;
    std::unique_ptr<TestHost> host;
    // Declared after the host, log, driver and manager, so that it is destroyed before them even
    // without an explicit reset.
    std::unique_ptr<TCardReaderWrapper> worker;
    std::vector<TCardTranResultEvent> results;
    std::vector<std::int32_t> added;
    std::string folder;
    bool forceRefund = false;

private:
    rtl::UiDispatcher* previousDispatcher_ = nullptr;
    core::IDialogService* previousDialogs_ = nullptr;
};

// The order is taken from the driver's call log by comparing text positions: InitTerm, then Start,
// then QueryDozeQuantum. The terminal must be announced exactly once, and initialisation must
// produce no result events of its own.
TEST_F(CardWorkerTest, InitialisationRunsInitStartAndDozeQuantumThenAddsTheTerminal)
{
    Start();
    ASSERT_EQ(added, std::vector<std::int32_t>{1});
    const std::string calls = driver.Calls();
    // The expected level 304 is decimal for 0x0130, the value that the next test passes to Info.
    const auto init = calls.find("InitTerm(1,level=304," + folder + ",cap=4000);");
    const auto start = calls.find("Start(-1,nil,nil);");
    const auto quantum = calls.find("QueryDozeQuantum(b);");
    ASSERT_NE(init, std::string::npos) << calls;
    ASSERT_NE(start, std::string::npos) << calls;
    ASSERT_NE(quantum, std::string::npos) << calls;
    EXPECT_LT(init, start);
    EXPECT_LT(start, quantum);
    EXPECT_TRUE(results.empty()) << "no result events while initialising";
    EXPECT_FALSE(worker->Initialising());
    EXPECT_EQ(host->watched, 0) << "initialisation is not watched for hang-ups";
}

// With the last Info argument true, the worker has no InitTerm of its own to make and announces
// the terminal straight away.
TEST_F(CardWorkerTest, DriverInitialisedInTheMainThreadIsNotInitialisedAgain)
{
    driver.Info("TestCardDriver", 0x0130, true);
    Start();
    ASSERT_EQ(added, std::vector<std::int32_t>{1}) << "nothing to run: the terminal is added at once";
    EXPECT_EQ(driver.Calls().find("InitTerm"), std::string::npos) << "the manager calls InitTerm itself";
    EXPECT_FALSE(worker->Initialising());
}

// A failing InitTerm or Start has to stop the worker, make it tell the host to forget it and leave
// the reason in LastError, without the terminal ever being added.
TEST_F(CardWorkerTest, InitialisationFailures)
{
    struct Case {
        const char* name;
        const char* entry;
        int code;
        const char* text;
        const char* lastError;
    };
    // A null text makes the worker fall back on its own wording for the code. In the second case
    // the driver's single-byte Cyrillic text is converted and appended to the wording for -1.
    const Case cases[] = {
        {"InitTerm fails with an empty buffer", "InitTerm", -16, nullptr,
         "Терминал не настроен, нет дополнительной информации"},
        {"InitTerm fails with a text", "InitTerm", -1, "COM3 \xed\xe5 \xee\xf2\xe2\xe5\xf7\xe0\xe5\xf2",
         "Ошибка связи с терминалом: COM3 не отвечает"},
        {"Start fails", "Start", -22, nullptr, "На терминале не открыта смена"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Script(c.entry, c.code, c.text);
        Start();
        EXPECT_TRUE(WaitFor([&] { return host->forgotten.load(); }));
        EXPECT_TRUE(worker->Stopped());
        EXPECT_TRUE(added.empty());
        EXPECT_EQ(worker->LastError(), c.lastError);
        // The worker is destroyed before the entry is scripted back to success, so the next case
        // starts from a working driver and a new worker.
        worker.reset();
        driver.Script(c.entry, 0);
        dialogs.boxes.clear();
    }
}

// Start offers 0x7F and each case checks which bits survive. With every purse entry present the
// result is 0x2F: 0x10 and 0x40 are cleared for want of DoCashCardTransaction. Bit 0x01 goes only
// when both fuel debit entries are missing, so 0x2F becomes 0x2E, while omitting DebitFuelByQty
// alone changes nothing.
TEST_F(CardWorkerTest, CapabilityBitsFollowTheEntriesTheDriverFilled)
{
    struct Case {
        const char* name;
        std::vector<const char*> omit;
        // Bits that the driver's own AdjustTermFlags takes away. With 0x20, the usual 0x2F ends as
        // 0x0F.
        std::int32_t adjustClears;
        std::int32_t flags;
    };
    const Case cases[] = {
        {"all purse entries: bank-card bits cleared without DoCashCardTransaction", {}, 0, 0x0F | 0x20},
        {"one fuel debit entry keeps fuel", {"DebitFuelByQty"}, 0, 0x0F | 0x20},
        {"no fuel debit entries", {"DebitFuelByQty", "DebitFuelByMoney"}, 0, 0x0E | 0x20},
        {"no LNR fuel debit entries", {"DebitFuelLnrByQty", "DebitFuelLnrByMoney"}, 0, 0x0D | 0x20},
        {"no LNR money debit", {"DebitMoneyLnrCard"}, 0, 0x07 | 0x20},
        {"money bit kept without money entries", {"DebitMoneyCard", "RefundMoneyCard"}, 0, 0x0F | 0x20},
        {"the driver's own adjustment", {}, 0x20, 0x0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the omissions of the previous case; they have to be in place before Start,
        // because the driver's entries are collected when it is loaded.
        driver.Reset();
        for (const char* e : c.omit) driver.Omit(e);
        driver.Script("AdjustTermFlags", c.adjustClears);
        Start(0x7F);
        EXPECT_EQ(manager.FindTerminal(1)->flags, c.flags);
        worker.reset();
        // Start waits for added to be non-empty. An entry left from the previous case would end
        // that wait before the new worker had finished initialising.
        added.clear();
    }
}

// One worker runs all the cases in turn, which also shows that a refused kind, a driver error or
// an exception does not stop it. Ordinary driver codes reach the caller only through the event; a
// refused kind and an exception give -8 and open a box too.
TEST_F(CardWorkerTest, DispatchRulesAndDriverFailures)
{
    Start();
    t::TOpData op;
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<void(std::int32_t)> queue;
        std::int32_t code;
        std::string text;
        bool box;
    };
    const Case cases[] = {
        {"a kind the worker never runs", [] {}, [&](std::int32_t id) { worker->TermQueue(id, t::kTranShutdown); },
         -8, "необрабатываемая транзакция: \"shutdown terminal\"", true},
        {"a missing entry", [&] { driver.Omit("CreditFuelCardByMoney"); },
         [&](std::int32_t id) { worker->TermCreditFuelCardByMoney(id, &op); }, 0, "", false},
        {"a driver code with its description",
         [&] {
             driver.Script("DebitFuelByQty", -5);
             // The driver's description replaces the standard wording for the code when there is
             // one; the next case returns null and gets the standard text for -10.
             driver.Script("GetLastErrorDescription", 0, "\xcb\xe8\xec\xe8\xf2 500");
         },
         [&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); }, -5, "Лимит 500", false},
        {"a driver code without a description",
         [&] {
             driver.Script("DebitFuelByQty", -10);
             driver.Script("GetLastErrorDescription", 0, nullptr);
         },
         [&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); }, -10, "Карта в стоп-листе", false},
        {"an exception inside the driver", [&] { driver.Script("DebitFuelByQty", 0, nullptr, kTestCardThrow); },
         [&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); }, -8,
         "test driver failure in DebitFuelByQty", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        c.script();
        const TCardTranResultEvent e = Run(c.queue);
        EXPECT_EQ(e.ResultCode, c.code);
        EXPECT_EQ(e.ErrorText, c.text);
        EXPECT_EQ(dialogs.boxes.size(), c.box ? 1u : 0u);
        if (c.box && !dialogs.boxes.empty()) {
            EXPECT_EQ(dialogs.boxes[0], "Ошибка картридера Касса | " + c.text + ".");
        }
    }
    // Five cases give exactly five watched transactions, including the one the worker refuses to
    // run. Initialisation adds none.
    EXPECT_EQ(host->watched.load(), 5);
    EXPECT_GE(host->unwatched.load(), 5);
}

// The omission comes before Start here, so the entry is absent when the worker needs it. The
// message names the function, driver and version.
TEST_F(CardWorkerTest, MissingEntryFailsWithItsNameAndVersion)
{
    driver.Omit("CreditFuelCardByMoney");
    Start();
    t::TOpData op;
    const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermCreditFuelCardByMoney(id, &op); });
    const std::string text = "Функция 'CreditFuelCardByMoney' не поддерживается драйвером 'TestCardDriver' версии 1.048";
    EXPECT_EQ(e.ResultCode, -8);
    EXPECT_EQ(e.ErrorText, text);
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "one box, not a second one for the abort";
    EXPECT_EQ(dialogs.boxes[0], "Ошибка картридера Касса | " + text + ".");
}

// While initialising, the worker accepts no other kind of transaction. Finding one queued is
// fatal: the worker stops, and the reason goes to LastError instead of a result event.
TEST_F(CardWorkerTest, AnotherKindDuringInitialisationStopsTheWorker)
{
    driver.Script("InitTerm", 0, nullptr, kTestCardHang);
    // InitTerm is scripted to hang, so waiting for readiness here would only run into the time
    // limit.
    Start(0x7F, false);
    // Ensures that the worker is inside InitTerm before the foreign transaction is queued, so that
    // initialisation is certainly unfinished at that moment.
    driver.WaitHanging();
    worker->TermQueue(host->NewTranID(), t::kTranOpenShift);
    driver.Release();
    ASSERT_TRUE(WaitFor([&] { return host->forgotten.load(); }));
    EXPECT_EQ(worker->LastError(), "необрабатываемая транзакция во время инициализации: \"открытие смены\"");
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(results.empty());
}

// Follows one TOpData through pre-debit, debit, refund and a second refund. Each step writes into
// the structure what the next one needs, so the steps must share it and run in this order.
TEST_F(CardWorkerTest, FuelPreDebitDebitAndRefund)
{
    Start();
    t::TOpData op;
    op.ProductCode = 95;
    op.FuelingPointID = 3;
    op.Quantity = 10000;
    op.Price = 52.3;
    op.OperationID = 0x77;
    TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermPreDebitFuelByQty(id, &op); });
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(op.PreDebitTranID, e.TranID);
    // The pre-debit lets the driver change the price: 52.3 goes in and 51.3 comes back. The debit
    // below works with the new price.
    EXPECT_DOUBLE_EQ(op.Price, 51.3);
    EXPECT_EQ(op.PurseFlag, 0x05);
    EXPECT_EQ(op.CardText, "HOLDER");
    ASSERT_NE(host->debits.Find(e.TranID), nullptr) << "the pre-debit is registered";

    e = Run([&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); });
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(op.TranID, e.TranID);
    EXPECT_EQ(op.OrigTranID, e.TranID);
    EXPECT_EQ(op.CardNumber, "7000111122223333");
    EXPECT_EQ(op.ResultValue1, 11);
    EXPECT_EQ(op.ResultValue2, 22);
    EXPECT_EQ(op.ResultValue3, 33);
    EXPECT_EQ(op.ResultFlag1, 1);
    EXPECT_EQ(op.BonusAccount, 22) << "the card's bonus account";
    EXPECT_EQ(op.BonusClient, 33) << "its client";
    EXPECT_EQ(op.BonusAddAccount, -1) << "no bonuses added by the sale";
    const TDebitAndRefundData* debit = host->debits.Find(e.TranID);
    ASSERT_NE(debit, nullptr);
    EXPECT_EQ(debit->Flags, kPurseByQuantity);
    // The raw value has four decimal places, so 513000 is 51.3, the price as changed by the
    // pre-debit and not the 52.3 first asked for.
    EXPECT_EQ(debit->RequestedValue.Raw(), 513000);
    EXPECT_GE(debit->FilePos, 0) << "stored in cardrefs.dat";
    const auto events = eventLog.CardOperations();
    ASSERT_EQ(events.size(), 1u) << "a pre-debit writes no event, a debit one";
    const auto& rec = static_cast<const data::TCardOperationRec&>(*events[0]);
    EXPECT_EQ(rec.op, kCardOpDebit);
    EXPECT_EQ(rec.ctyp, t::kPurseFuel);
    EXPECT_EQ(rec.ptyp, 0x50000001);
    EXPECT_EQ(rec.cno, "7000111122223333");
    EXPECT_EQ(rec.tran, e.TranID);
    // The debit's record points back to the pre-debit, which links the two operations in the log.
    EXPECT_EQ(rec.ptran, op.PreDebitTranID);
    EXPECT_EQ(rec.qty, 10000);
    EXPECT_EQ(rec.EventGroupID(), 0x77);

    // Saved because the refund has to be checked against the debit's id, both in the register and
    // in the driver call.
    const std::int32_t debitId = op.TranID;
    e = Run([&](std::int32_t id) { worker->TermRefundFuel(id, &op); });
    ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(op.RefundTranID, e.TranID);
    EXPECT_EQ(host->debits.Find(debitId), nullptr) << "marked refunded";
    EXPECT_NE(driver.Calls().find("RefundFuel(" + std::to_string(e.TranID) + "," + std::to_string(debitId) +
                                  ",10000,card=7000111122223333);"),
              std::string::npos);

    const std::string callsBefore = driver.Calls();
    // The debit is no longer found in the register, so the worker has no card data to refund with.
    // It fails with -8, and the unchanged call log proves that the driver was not asked.
    e = Run([&](std::int32_t id) { worker->TermRefundFuel(id, &op); });
    EXPECT_EQ(e.ResultCode, -8);
    EXPECT_EQ(e.ErrorText, "Отсутствует информация по карте, необходимая для выполнения возврата");
    EXPECT_EQ(driver.Calls(), callsBefore) << "a refunded debit fails before any driver call";
}

// With ForceRefundFuel set, a refund rejected with -6 is repeated through RefundFuelWithoutCard.
// The caller sees one successful event under the id it queued, while RefundTranID holds the id of
// the retry that succeeded.
TEST_F(CardWorkerTest, RejectedRefundIsRetriedWithoutCardUnderANewId)
{
    forceRefund = true;
    Start();
    t::TOpData op;
    op.Quantity = 5000;
    op.Price = 50;
    ASSERT_EQ(Run([&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); }).ResultCode, 0);
    driver.Script("RefundFuel", -6);
    const std::int32_t debitId = op.TranID;
    const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermRefundFuel(id, &op); });
    EXPECT_EQ(e.ResultCode, 0) << e.ErrorText;
    EXPECT_EQ(e.Kind, t::kTranRefundFuelWithoutCard);
    EXPECT_NE(op.RefundTranID, e.TranID) << "the retry has an id of its own";
    const std::string calls = driver.Calls();
    // The search text spans both calls, so it also proves their order: the rejected transaction is
    // finalised under its old id immediately before the retry starts under the new one.
    EXPECT_NE(calls.find("FinalizeTermTran(" + std::to_string(e.TranID) + ");RefundFuelWithoutCard(" +
                         std::to_string(op.RefundTranID) + "," + std::to_string(debitId) + ",5000"),
              std::string::npos)
        << calls;
    const auto events = eventLog.CardOperations();
    // The debit and the successful refund are logged; the rejected attempt leaves no record.
    ASSERT_EQ(events.size(), 2u);
    const auto& refund = static_cast<const data::TCardOperationRec&>(*events[1]);
    EXPECT_EQ(refund.op, kCardOpRefund);
    EXPECT_EQ(refund.flags & 1, 0) << "done without card";
}

// Without ForceRefundFuel the rejection is final. The debit stays in the register and remembers
// the quantity still to be refunded: of 5000 debited, the refused 1200.
TEST_F(CardWorkerTest, RejectedRefundWithoutForcedRefundsKeepsThePendingQuantity)
{
    Start();
    t::TOpData op;
    op.Quantity = 5000;
    ASSERT_EQ(Run([&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); }).ResultCode, 0);
    driver.Script("RefundFuel", -6);
    // The description call fails too, so the event must carry the standard text for -6.
    driver.Script("GetLastErrorDescription", -1);
    op.Quantity = 1200;
    const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermRefundFuel(id, &op); });
    EXPECT_EQ(e.ResultCode, -6);
    EXPECT_EQ(e.Kind, t::kTranRefundFuel);
    EXPECT_EQ(e.ErrorText, "Операция отвергнута терминалом");
    ASSERT_NE(host->debits.Find(op.TranID), nullptr);
    EXPECT_EQ(host->debits.Find(op.TranID)->RefundState, 1200);
}

// Checks how account lines travel to the driver as a ware array and back. Only a single line
// passes its own code and flag in the call; with two lines or none both are 0. Prices appear with
// four decimals, so 30.5 is 305000.
TEST_F(CardWorkerTest, MoneyDebitWares)
{
    Start();
    struct Case {
        const char* name;
        std::vector<data::TAccountWare> lines;
        const char* passed;
        std::int32_t productCode;
    };
    const Case cases[] = {
        {"two lines pass no ware code",
         {{10, "Вода", 0, 50.0, 1, 0, 0, 0}, {11, "Хлеб", 1, 30.5, 2, 0, 0, 0}},
         "code=0,flag=0,wares=2:10/\xc2\xee\xe4\xe0/500000:11/\xd5\xeb\xe5\xe1/305000", 0},
        {"one line passes its code and flag", {{12, "Чай", 1, 10, 1, 0, 0, 0}},
         "code=12,flag=-1,wares=1:12/\xd7\xe0\xe9/100000", 12},
        {"no lines", {}, "code=0,flag=0,wares=0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::TAccountWares wares;
        for (const auto& l : c.lines) wares.AddLine(l);
        t::TOpData op;
        op.Sum = 100;
        // A value that no case expects, so the check on ProductCode below shows that the worker
        // overwrote it.
        op.ProductCode = -5;
        op.AccountWares = &wares;
        const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermDebitMoneyCard(id, &op); });
        ASSERT_EQ(e.ResultCode, 0) << e.ErrorText;
        // The driver's log grows over all the cases; the transaction id in the search text picks
        // out the call of this case.
        EXPECT_NE(driver.Calls().find("DebitMoneyCard(" + std::to_string(e.TranID) + "," + c.passed + ");"),
                  std::string::npos)
            << driver.Calls();
        EXPECT_EQ(op.ProductCode, c.productCode);
        for (int i = 0; i < wares.Count(); ++i) {
            // The driver fills in 70, 71 and 700, 701 by line number, so a swapped or skipped line
            // would show.
            EXPECT_EQ(wares.Items(i).value1, 70 + i) << "copied back";
            EXPECT_EQ(wares.Items(i).value2, 700 + i) << "copied back";
        }
        EXPECT_EQ(op.WareRecsRef, nullptr) << "the ware array is gone after the call";
        const TDebitAndRefundData* debit = host->debits.Find(e.TranID);
        ASSERT_NE(debit, nullptr);
        EXPECT_EQ(debit->Flags, kPurseMoney);
        EXPECT_EQ(debit->FuelingPointID, -1);
    }
}

// The array built for the call must be released on the exception path as well, and the wares must
// keep their old values because copying back happens only after a successful call.
TEST_F(CardWorkerTest, WareArrayIsFreedWhenTheDriverThrows)
{
    Start();
    driver.Script("DebitMoneyLnrCard", 0, nullptr, kTestCardThrow);
    data::TAccountWares wares;
    wares.AddLine({10, "Вода", 0, 50.0, 1, 0, 0, 0});
    t::TOpData op;
    op.AccountWares = &wares;
    const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermDebitMoneyLnrCard(id, &op); });
    EXPECT_EQ(e.ResultCode, -8);
    EXPECT_EQ(op.WareRecsRef, nullptr);
    EXPECT_EQ(wares.Items(0).value1, 0) << "nothing copied back from a failed call";
}

// Only a sum is given, so the log record is completed with a quantity of 1 and the sum as price:
// 300 becomes the raw value 3000000.
TEST_F(CardWorkerTest, CreditByMoneyWithoutQuantityAndPrice)
{
    Start();
    t::TOpData op;
    op.Sum = 300;
    op.ByQuantity = false;
    const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermCreditFuelPurseByMoney(id, &op); });
    ASSERT_EQ(e.ResultCode, 0);
    const auto events = eventLog.CardOperations();
    ASSERT_EQ(events.size(), 1u);
    const auto& rec = static_cast<const data::TCardOperationRec&>(*events[0]);
    EXPECT_EQ(rec.op, kCardOpCredit);
    EXPECT_EQ(rec.qty, 1);
    EXPECT_EQ(rec.price.Raw(), 3000000) << "the amount stands in for the price";
}

// A failed write to the debit file must not undo a debit the card has already accepted. The result
// stays 0, the write error travels in the "DebitNotStored" property of the transaction, and the
// register keeps the entry with FilePos -1.
TEST_F(CardWorkerTest, DebitWhoseRecordCannotBeStoredIsReported)
{
    // Replaces the disk opener, so that writing the debit record fails while the rest of the
    // worker runs normally.
    testing::TFillingOpener fullDisk(0);
    Start(0x7F, true, &fullDisk);
    t::TOpData op;
    op.Quantity = 1000;
    const TCardTranResultEvent e = Run([&](std::int32_t id) { worker->TermDebitFuelByQty(id, &op); });
    ASSERT_EQ(e.ResultCode, 0) << "the card was debited: the sale goes on";
    ASSERT_TRUE(e.Tran->HasProps());
    const std::string error = e.Tran->GetProps()->GetStr("DebitNotStored", "");
    EXPECT_NE(error.find("Ошибка записи"), std::string::npos) << error;
    const TDebitAndRefundData* debit = host->debits.Find(e.TranID);
    ASSERT_NE(debit, nullptr) << "kept in memory for a later refund";
    EXPECT_EQ(debit->FilePos, -1);
    EXPECT_EQ(error.find("7000111122223333"), std::string::npos) << "no card number in the report";
}

// Holds one transaction inside the driver and queues three behind it. The first is removed by
// hand, the second by a time-out, and the third runs after the release.
TEST_F(CardWorkerTest, QueueWhileATransactionHangs)
{
    Start();
    driver.Script("CreditFuelCardByQty", 0, nullptr, kTestCardHang);
    t::TOpData a, b, c, d;
    const std::int32_t running = host->NewTranID();
    worker->TermCreditFuelCardByQty(running, &a);
    // Without this wait the first transaction could still be in the queue, and
    // RemoveQueued(running) below could take it out.
    driver.WaitHanging();
    const std::int32_t q1 = host->NewTranID(), q2 = host->NewTranID(), q3 = host->NewTranID();
    worker->TermCreditFuelCardByMoney(q1, &b);
    worker->TermCreditFuelCardByMoney(q2, &c);
    worker->TermCreditFuelCardByMoney(q3, &d);

    EXPECT_FALSE(worker->RemoveQueued(running)) << "the running transaction stays";
    EXPECT_TRUE(worker->RemoveQueued(q1));
    EXPECT_FALSE(worker->RemoveQueued(q1));
    // With a zero time-out and removal allowed, the call takes q2 out and returns true; it ends
    // with -25, where the explicit removal of q1 gives -37.
    EXPECT_TRUE(worker->WaitTransaction(q2, 0, true)) << "removed on time-out";
    EXPECT_FALSE(worker->WaitTransaction(q3, 0, false)) << "still queued, not removed";
    // Both removed transactions report their results while the driver is still hanging, so nobody
    // has to wait for the running one to learn of them.
    ASSERT_TRUE(WaitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].TranID, q1);
    EXPECT_EQ(results[0].ResultCode, -37);
    EXPECT_EQ(results[0].ErrorText, "Транзакция удалена из очереди ожидания");
    EXPECT_EQ(results[1].TranID, q2);
    EXPECT_EQ(results[1].ResultCode, -25);

    driver.Release();
    // A transaction already in the driver cannot be removed, so the zero time-out does not apply
    // and the call lasts until it finishes.
    EXPECT_TRUE(worker->WaitTransaction(running, 0, true)) << "a running transaction is waited for";
    // A time-out of -1 waits without limit, so q3 has finished when the call returns.
    EXPECT_TRUE(worker->WaitTransaction(q3, -1, false));
    ASSERT_TRUE(WaitFor([&] { return results.size() == 4; }));
    EXPECT_EQ(results[2].TranID, running);
    EXPECT_EQ(results[2].ResultCode, 0);
    EXPECT_EQ(results[3].TranID, q3);
    const std::string calls = driver.Calls();
    // The removed ids must be absent from the driver's log: they were reported as finished without
    // ever being run.
    EXPECT_EQ(calls.find("CreditFuelCardByMoney(" + std::to_string(q1)), std::string::npos);
    EXPECT_EQ(calls.find("CreditFuelCardByMoney(" + std::to_string(q2)), std::string::npos);
}

// The current interface, transaction and operation id belong to a worker's thread. The test's own
// thread has none, so it must read null and 0.
TEST_F(CardWorkerTest, ThreadLocalValuesOutsideAWorker)
{
    EXPECT_EQ(CurrentCardInterface(), nullptr);
    EXPECT_EQ(CurrentCardTransaction(), nullptr);
    EXPECT_EQ(CurrentOperationID(), 0);
}

}  // namespace
}  // namespace station
