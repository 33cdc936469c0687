// The card transaction manager against the scripted test driver: ids,
// workers, failed checks, capability questions, payment names, refund runs,
// the hang-up watch, the end, the service commands and the lock order.
#include "station/cards/card_reader_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "data/db/relay_state.h"
#include "data/events/debug_logs.h"
#include "data/events/shop_event_log.h"
#include "platform/os/tests/build_paths.h"
#include "station/cards/host_callbacks.h"
#include "station/cards/tests/card_test_doubles.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/tests/card_records_test_util.h"
#include "platform/rtl/codec.h"

namespace station {
namespace {

namespace t = terminals;

using testing::Boxes;
using testing::NullShopLog;
using testing::InfoShopLog;

// The payment ids in the tests follow from these fields as 0x50000001 plus the field: fuel 5 gives
// 0x50000006, money 6 gives 0x50000007, cash card 7 gives 0x50000008 and discount card 8 gives
// 0x50000009. Changing a field here means changing the ids that the tests pass.
t::TCardTermDescriptor Term(std::int32_t id, const char* name, std::int32_t ws = 0)
{
    t::TCardTermDescriptor d;
    d.termID = id;
    d.termName = std::string("T") + std::to_string(id);
    d.userTermName = name;
    d.driverIndex = 0;  // the test driver
    d.flags = 0x5F;  // every support bit, not outdoor
    d.wsID = ws;
    d.fuelPaymentID = 5;
    d.moneyPaymentID = 6;
    d.cashCardPaymentID = 7;
    d.cashCardDscPaymentID = 8;
    d.fuelLnrCardTypeID = 3;
    d.moneyLnrCardTypeID = 4;
    d.fuelPaymentName = "Топливная";
    d.fuelLnrPaymentName = "Топливная ЛНР";
    d.moneyPaymentName = "Денежная";
    d.moneyLnrPaymentName = "Денежная ЛНР";
    d.cashCardPaymentName = "Банковская";
    d.cashCardDscPaymentName = "Банковская со скидкой";
    // The section differs by terminal, 11 for terminal 1 and 12 for terminal 2, so a looked-up
    // section shows which descriptor was picked.
    d.ecrSection = id + 10;
    return d;
}

// The fixture gives each test a fresh manager on a dispatcher that the test itself pumps. Workers
// run on their own threads, but their results reach the vectors below when the test delivers
// pending messages, so a test controls the moment at which it sees them.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher and the dialog service are process-wide, so the previous ones are kept
        // and put back in TearDown. Otherwise the next test would use objects that died with this
        // fixture.
        previousDispatcher_ = rtl::SetUiDispatcher(&dispatcher);
        previousDialogs_ = core::SetDialogService(&boxes);
        // The handlers are subscribed before the manager exists, so no message it publishes can be
        // missed. The any_cast throws if a message carries another type than the one named here,
        // which also checks the payload type of each message.
        dispatcher.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
            results.push_back(std::any_cast<TCardTranResultEvent>(m.data));
        });
        dispatcher.Publisher().Subscribe(kMsgCardTerminalAdded, [this](const rtl::UiMessage& m) {
            added.push_back(std::any_cast<std::int32_t>(m.data));
        });
        dispatcher.Publisher().Subscribe(kMsgCardTerminalRemoved, [this](const rtl::UiMessage& m) {
            removed.push_back(std::any_cast<std::int32_t>(m.data));
        });
        // The folder takes the name of the running test, which keeps the debit and bank card files
        // of different tests apart. Within one test the name stays the same, so a second manager
        // started there loads what the first one saved.
        folder = testing::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<TCardReaderManager>(dispatcher);
    }
    // The order matters. Release lets driver calls that still hang return, so that the manager's
    // workers can end; the pending messages are delivered while their receiver exists; the manager
    // goes before the driver manager is unset; the process-wide services are restored last.
    void TearDown() override
    {
        driver.Release();
        dispatcher.ProcessPending();
        manager.reset();
        t::SetCardDriverManager(nullptr);
        core::SetDialogService(previousDialogs_);
        rtl::SetUiDispatcher(previousDispatcher_);
    }

    // Loads the descriptors and starts the manager; waits for the workers.
    void Start(std::vector<t::TCardTermDescriptor> terms, TCardManagerSettings settings = {})
    {
        // This count repeats the manager's own rule for creating workers: workstation 0 and
        // switched on. Of a normal terminal, one with workstation 5 and one switched off, just the
        // first is counted. Counting the others would make the wait below run into its time limit.
        const std::size_t workers = std::count_if(terms.begin(), terms.end(), [](const auto& d) {
            return d.wsID == 0 && d.turnedOn;
        });
        // The driver library is loaded here, and the entries it offers are read at that moment. A
        // test that adds or omits an entry must therefore script it before calling Start; return
        // codes and modes of existing entries can be changed later.
        drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
        drivers.SetTerminals(std::move(terms));
        t::SetCardDriverManager(&drivers);
        TCardManagerStart start;
        start.settings = settings;
        start.dbFolder = folder;
        start.hostFolder = folder;
        start.relayId = 1;
        manager->Init(&eventLog, start);
        // The wait compares with everything collected in added so far, so a test that starts a
        // second manager has to clear that vector first, or the condition is true before any new
        // worker has reported. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(WaitFor([&] { return added.size() >= workers; }));
    }

    // Waits through the dispatcher, so conditions on results, added or removed can come true while
    // waiting. A plain loop on the main thread would never see them change, since their handlers
    // run when messages are delivered.
    bool WaitFor(const std::function<bool()>& done) { return dispatcher.WaitUntil(done, 20000); }
    // For states that change on worker threads without waking the main
    // thread (the watch list): yields until done, at most 20 s.
    static bool SpinUntil(const std::function<bool()>& done)
    {
        // The deadline is taken once, so the total wait is bounded however often the condition is
        // checked. Nothing is delivered in this loop: published results stay queued until the test
        // pumps the dispatcher, which the hang-up tests rely on.
        const std::int64_t deadline = core::monotime::AfterMillis(20000);
        while (!done()) {
            if (core::monotime::Reached(deadline)) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // The results published for the id so far (after delivering them).
    std::vector<TCardTranResultEvent> ResultsOf(std::int32_t id)
    {
        // Pending messages are delivered first, so the answer includes results published just
        // before the call. The copy leaves the collected vector as it is, and an id without
        // results gives an empty vector, which some tests check for.
        dispatcher.ProcessPending();
        std::vector<TCardTranResultEvent> out;
        for (const auto& r : results)
            if (r.TranID == id) out.push_back(r);
        return out;
    }
    TCardTranResultEvent WaitResult(std::int32_t id)
    {
        EXPECT_TRUE(WaitFor([&] {
            for (const auto& r : results)
                if (r.TranID == id) return true;
            return false;
        })) << "no result for " << id;
        auto all = ResultsOf(id);
        // When nothing arrived the failure is already recorded, and a default event is returned so
        // that the caller can go on without reading an empty vector. If an id got several results
        // the first one is returned; tests that care about duplicates count them with ResultsOf.
        return all.empty() ? TCardTranResultEvent{} : all.front();
    }

    // Builds a debit in a chosen refund state. RefundState is measured like Quantity: 0 means
    // nothing is owed, 5000 means 5000 of the 20000 are owed back, and -1 stands for a debit
    // already refunded. The lnr argument sets the flag that separates LNR debits from plain ones
    // in the counts and refund runs.
    std::unique_ptr<TDebitAndRefundData> Debit(std::int32_t id, std::int32_t term, std::int32_t refund,
                                               bool lnr = false)
    {
        auto r = std::make_unique<TDebitAndRefundData>();
        r->TranID = id;
        r->TermID = term;
        r->Quantity = 20000;
        r->RefundState = refund;
        r->FuelingPointID = 1;
        r->ProductCode = 2;
        r->Flags = kPurseByQuantity | (lnr ? kPurseDiscountCard : 0);
        r->GrantedValue = rtl::Currency::FromDouble(50.0);
        r->RequestedValue = rtl::Currency::FromDouble(52.0);
        return r;
    }

    rtl::HeadlessDispatcher dispatcher;
    Boxes boxes;
    InfoShopLog eventLog;
    t::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    t::TCardReaderDriverManager drivers;
    // Declared after the dispatcher, the log, the driver and the driver manager, whose addresses
    // it works with. Members are destroyed in reverse order, so the manager would go first even if
    // TearDown had not reset it.
    std::unique_ptr<TCardReaderManager> manager;
    std::vector<TCardTranResultEvent> results;
    std::vector<std::int32_t> added, removed;
    std::string folder;

private:
    rtl::UiDispatcher* previousDispatcher_ = nullptr;
    core::IDialogService* previousDialogs_ = nullptr;
};

TEST_F(ManagerTest, NewTranIdWrapsAndStaysUniqueAcrossThreads)
{
    // Ids stay positive: after 0x7FFFFFFF the counter goes on with 1 and skips 0 and the negative
    // range. Negative values are kept for refusals, such as the -1 that the pump interface returns
    // when it queues nothing.
    manager->SetLastTranId(0x7FFFFFFE);
    EXPECT_EQ(manager->NewTranId(), 0x7FFFFFFF);
    EXPECT_EQ(manager->NewTranId(), 1);
    EXPECT_EQ(manager->NewTranId(), 2);

    // Four threads take 4000 ids in all, starting 2000 below the maximum. The first 2000 end
    // exactly at 0x7FFFFFFF and the other 2000 run from 1 to 2000, so the wrap happens while the
    // threads compete for ids.
    manager->SetLastTranId(0x7FFFFFFF - 2000);
    std::vector<std::vector<std::int32_t>> got(4);
    std::vector<std::thread> threads;
    // Each thread fills a vector of its own, so the test needs no lock around the results. The
    // outer vector has its final size before the first thread starts, which keeps these references
    // valid, and the vectors are read after the joins.
    for (auto& ids : got)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) ids.push_back(manager->NewTranId());
        });
    for (auto& th : threads) th.join();
    std::set<std::int32_t> all;
    for (const auto& ids : got)
        for (std::int32_t id : ids) {
            EXPECT_GE(id, 1);
            all.insert(id);
        }
    EXPECT_EQ(all.size(), 4000u) << "no id handed out twice, also across the wrap";
}

TEST_F(ManagerTest, WorkersOnlyForThisWorkstationsSwitchedOnTerminals)
{
    // Having no terminal counts as initialised, so a station without card readers is not held up
    // waiting for one.
    EXPECT_TRUE(manager->AllTermsInitialised()) << "no terminals at all";
    auto off = Term(3, "Выключен");
    off.turnedOn = false;
    Start({Term(1, "Касса"), Term(2, "Чужой", 5), off});
    EXPECT_NE(manager->FindWrapper(1), nullptr);
    EXPECT_EQ(manager->FindWrapper(2), nullptr);
    EXPECT_EQ(manager->FindWrapper(3), nullptr);
    // The known ids are not the same as the running workers: the switched-off terminal 3 is listed
    // without having one, while terminal 2 of the other workstation is missing from both.
    EXPECT_EQ(manager->TermIds(), (std::set<std::int32_t>{1, 3}));
    EXPECT_TRUE(manager->IsTermReady(1));
    EXPECT_TRUE(manager->AllTermsInitialised());
    EXPECT_EQ(manager->GetTermName(1), "Касса");
    EXPECT_EQ(manager->GetTermName(77), "??? (ID=77)");
    // GetWrapper and FindWrapper differ in how they report a missing worker: FindWrapper returns
    // null, GetWrapper raises with the terminal's number in the text. Terminal 2 has a descriptor
    // here, but its workstation is 5, so it got no worker.
    try {
        manager->GetWrapper(2);
        ADD_FAILURE() << "raised nothing";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Терминал с кодом 2 не проинициализирован");
    }
}

TEST_F(ManagerTest, FailedChecksPublishTheirResultBeforeReturning)
{
    // The entry is left out before the library is loaded, so the last case is refused for lack of
    // driver support, not by a driver answer.
    driver.Script("RefundFuelLnrWithoutCard", 0, nullptr, kTestCardOmit);
    Start({Term(1, "Касса")});
    t::TOpData op;
    op.TermID = 1;
    struct Case {
        const char* name;
        std::function<std::int32_t()> call;
        const char* text;
    } cases[] = {
        {"money debit with the LNR id", [&] { return manager->DebitMoneyCard(1, t::kLnrPaymentId, op); },
         "Некорректный тип оплаты для терминала Касса"},
        {"fuel debit with another terminal's id", [&] { return manager->DebitFuel(false, 1, op, 0, 2, 0x50000009); },
         "Некорректный тип оплаты для терминала Касса"},
        {"bonus card on a terminal without descriptor", [&] { return manager->BonusCardTransaction(99, op); },
         "Терминал с кодом 99 не найден"},
        {"refund without card the driver lacks", [&] { return manager->RefundFuelLnrWithoutCardOnTerm(op); },
         "Терминал Касса не поддерживает возврат по объему на ЛНР-карту без карты"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string callsBefore = driver.Calls();
        const std::size_t boxesBefore = boxes.shown.size();
        const std::int32_t id = c.call();
        // The pending count has to be read before ResultsOf, which empties the queue. It proves
        // that the refusal was already published when the call returned, so a caller can meet the
        // result of an id as soon as it pumps messages.
        EXPECT_GT(dispatcher.PendingCount(), 0u) << "published before the call returned";
        const auto got = ResultsOf(id);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].ResultCode, -6);
        EXPECT_EQ(got[0].ErrorText, c.text);
        // An equal call log before and after shows that the check stopped the transaction in the
        // manager. The operator still gets exactly one box, and the caller gets an id with exactly
        // one result, so a refusal is handled like any other finished transaction.
        EXPECT_EQ(driver.Calls(), callsBefore) << "nothing reached the driver";
        ASSERT_EQ(boxes.shown.size(), boxesBefore + 1);
        // Comparing with rfind at position 0 is a test for a prefix; the box may carry more text
        // behind the message.
        EXPECT_EQ(boxes.shown.back().rfind(std::string("Ошибка | ") + c.text, 0), 0u) << boxes.shown.back();
    }
}

TEST_F(ManagerTest, QueuedKindFollowsTheDriversEntries)
{
    // With these two entries missing the driver offers a pre-debit by money only and a plain debit
    // by quantity only, while both LNR debits keep both forms. The cases thus cover a forced
    // switch in each direction and a free choice in each direction.
    driver.Script("PreDebitFuelByQty", 0, nullptr, kTestCardOmit);
    driver.Script("DebitFuelByMoney", 0, nullptr, kTestCardOmit);
    Start({Term(1, "Касса")});
    struct Case {
        const char* name;
        std::function<std::int32_t(t::TOpData&)> call;
        const char* entry;
        bool byQuantity;
    } cases[] = {
        {"pre-debit by quantity without its entry goes by money",
         [&](t::TOpData& op) { return manager->PreDebitFuel(false, 1, op, nullptr, 4, 0x50000006); },
         "PreDebitFuelByMoney(", false},
        {"LNR debit by quantity with both entries", [&](t::TOpData& op) { return manager->DebitFuelLnr(false, 1, op, 0, 4); },
         "DebitFuelLnrByQty(", true},
        {"LNR debit by money with both entries", [&](t::TOpData& op) { return manager->DebitFuelLnr(true, 1, op, 100, 4); },
         "DebitFuelLnrByMoney(", false},
        {"debit by money without its entry goes by quantity",
         [&](t::TOpData& op) { return manager->DebitFuel(true, 1, op, 100, 4, 0x50000006); }, "DebitFuelByQty(",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t::TOpData op;
        op.Quantity = 1000;
        op.Price = 50;
        // The log grows over the whole test, so its length is remembered and the search starts
        // there. Without that, an entry called by an earlier case could satisfy a later one.
        const std::size_t before = driver.Calls().size();
        const auto r = WaitResult(c.call(op));
        EXPECT_EQ(r.ResultCode, 0) << r.ErrorText;
        // The manager writes its choice back into the caller's record. A caller that asked for
        // money must read ByQuantity afterwards, since a missing entry can turn the request into
        // one by quantity.
        EXPECT_EQ(op.ByQuantity, c.byQuantity);
        EXPECT_EQ(op.FuelingPointID, 4);
        EXPECT_NE(driver.Calls().find(c.entry, before), std::string::npos) << driver.Calls();
    }
    driver.Script("DebitFuelByQty", 0, nullptr, kTestCardOmit);
}

TEST_F(ManagerTest, TheSalesGoodsListReachesTheDriverAndComesBack)
{
    Start({Term(1, "Касса")});
    // A job's goods list: one position of 2.5 l at 50.00 with 2.00 off a
    // litre, at fuelling point 4.
    auto goods = [] {
        // Each call builds a new list, so no state is carried from one case to the next. The
        // values can be followed into the driver's note: FpID 4 becomes fp=4, the quantity 2500
        // becomes qty=2500, and the discount with 1 and 2.0 becomes disc=1/2.00.
        auto list = t::NewPaymentList();
        auto item = list->AddItem(2, nullptr, rtl::Currency::FromInt(50), 10);
        item->SetItemCode(rtl::Variant(95));
        auto discounts = t::NewDiscountList(nullptr);
        discounts->AddNew(1, 2, 2.0, nullptr);
        item->SetDiscountList(discounts);
        item->SetQuantity(2500);
        item->CtxPut("FpID", rtl::Variant(4));
        return list;
    };
    struct Case {
        const char* name;
        bool withList;
        const char* note;  // what the driver read through the host
    } cases[] = {
        {"a sale with its goods", true, "list=1,fp=4,qty=2500,disc=1/2.00;"},
        {"a sale without a goods list", false, "list=none;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::TOpData op;
        op.Quantity = 2500;
        op.Price = 50;
        if (c.withList) op.InputPaymentList = goods();
        const std::size_t before = driver.Calls().size();
        const auto r = WaitResult(manager->DebitFuel(false, 1, op, 0, 4, 0x50000006));
        ASSERT_EQ(r.ResultCode, 0) << r.ErrorText;
        // The note is written by the driver while it reads the list through the host functions, so
        // it proves that the list was reachable during the call and not just handed over. Without
        // an input list the driver must find none.
        EXPECT_NE(driver.Calls().find(c.note, before), std::string::npos) << driver.Calls().substr(before);
        // The driver's list is the transaction's payment item afterwards.
        ASSERT_EQ(op.ResultPaymentList != nullptr, c.withList);
        if (c.withList) {
            // Comparing the two pointers shows that the result is a separate object, so changes
            // the driver makes to its list do not appear in the list that the caller passed in.
            EXPECT_NE(op.ResultPaymentList.Get(), op.InputPaymentList.Get()) << "the driver's own copy";
            EXPECT_EQ(op.ResultPaymentList->First()->Quantity(), 2500);
        }
    }
}

TEST_F(ManagerTest, CapabilityQuestions)
{
    // The entry exists but answers -6, so the question whether a payment is allowed depends on the
    // driver's answer and not on the mere presence of the entry. Further down the same entry
    // answers 0 and the terminal then allows the operation.
    driver.Script("DoCashCardTransaction", -6);
    auto a = Term(1, "Касса");
    // For each option one of the plain and LNR forms is set and the other left off. Terminal 1
    // refunds plain fuel cards before a debit but not LNR cards, and needs a check copy for LNR
    // but not for the plain card, so mixing up the two forms changes an answer.
    a.MakeFuelRefundsBeforeDebit = true;
    a.PostDebitFuelEnabled = true;
    a.lnrCheckCopyNeeded = true;
    a.flags |= t::kTermBonusCards;
    auto b = Term(2, "Улица");
    b.flags |= t::kTermOutdoor;
    // The ids are crossed on purpose: 0x50000001 plus 5 is the fuel card of terminal 1 and the
    // cash card of terminal 2. A question for one terminal must look at that terminal alone, while
    // -1 searches them all, so the same id answers false for terminal 1 and true for -1.
    b.fuelPaymentID = 9;
    b.cashCardPaymentID = 5;
    b.DontClearCashCardTran = true;
    Start({a, b});
    struct Case {
        const char* name;
        std::function<bool()> ask;
        bool expected;
    } cases[] = {
        {"refunds before debit on terminal 0 never", [&] { return manager->TermMakesRefundsBeforeDebit(0, 0x50000006); }, false},
        {"refunds before debit", [&] { return manager->TermMakesRefundsBeforeDebit(1, 0x50000006); }, true},
        {"LNR refunds before debit not set", [&] { return manager->TermMakesRefundsBeforeDebit(1, -2); }, false},
        {"post-debit: entry and option", [&] { return manager->TermAllowsPostDebit(1, 0x50000006); }, true},
        {"post-debit LNR: option missing", [&] { return manager->TermAllowsPostDebit(1, -2); }, false},
        {"check copy for LNR", [&] { return manager->TermNeedsCheckCopy(1, -2); }, true},
        {"check copy for the card", [&] { return manager->TermNeedsCheckCopy(1, 0x50000006); }, false},
        {"bonus cards", [&] { return manager->TermSupportsBonusCards(1); }, true},
        {"bonus payment with a card id", [&] { return manager->IsBonusPaymentAllowed(1, 0x50000006); }, true},
        {"bonus payment with cash", [&] { return manager->IsBonusPaymentAllowed(1, 0); }, false},
        {"cash card id of any terminal", [&] { return manager->IsCashCardPaymentType(-1, 0x50000001 + 5); }, true},
        {"cash card id of terminal 1 alone", [&] { return manager->IsCashCardPaymentType(1, 0x50000001 + 5); }, false},
        {"special discount id", [&] { return manager->IsCashCardDscPaymentType(1, 0x50000001 + 8); }, true},
        {"keeps cash card operations", [&] { return manager->TermKeepsCashCardTran(2); }, true},
        {"driver refuses the payment", [&] { return manager->TermAllowsOp(1, 3, 0); }, false},
        {"no descriptor, no options", [&] { return manager->TermRefundsUnclosedTran(42, 0); }, false},
        {"refund without card entry", [&] { return manager->SupportsRefundWithoutCard(1, -2); }, true},
        {"the pump reads a fuel card first", [&] { return manager->CardPresent(1, 0x50000006); }, true},
        {"but not an LNR card (option off)", [&] { return manager->CardPresent(1, -2); }, false},
        {"nor on a terminal without worker", [&] { return manager->CardPresent(7, 0x50000006); }, false},
        {"outdoor terminal: a stop closes its transaction", [&] { return manager->DriverCapability(2, 5); }, true},
        {"indoor terminal", [&] { return manager->DriverCapability(1, 5); }, false},
        {"the maker's terminal is found", [&] { std::int32_t t = 0; return manager->FindNirtCardTerm(t) && t == 1; }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ask(), c.expected) << c.name;
    // The id fits both terminals, as fuel card of the first and cash card of the second. With -1
    // the first descriptor wins, giving section 1 + 10 = 11. Asked for terminal 2 with its own
    // fuel id 9, the answer is 12, and an id that fits nothing gives -1.
    EXPECT_EQ(manager->GetPaymentEcrSection(-1, 0x50000001 + 5), 11) << "first terminal in descriptor order";
    EXPECT_EQ(manager->GetPaymentEcrSection(2, 0x50000001 + 9), 12);
    EXPECT_EQ(manager->GetPaymentEcrSection(1, 0x50000001 + 40), -1);
    EXPECT_NE(driver.Calls().find("DoCashCardTransaction(0,0,op=3,flags=1,"), std::string::npos)
        << "the check form: bit 0 set, nothing else";
    driver.Script("DoCashCardTransaction", 0);
    EXPECT_TRUE(manager->TermAllowsOp(1, 4, 2));

    std::int32_t v1 = 0, v2 = 0;
    // The version lets a panel skip rebuilding its list: two requests without a change in between
    // return the same number. The list leaves out terminal 2, which carries the outdoor flag.
    const TCardPayments list = manager->GetCardPaymentsForList(v1);
    manager->GetCardPaymentsForList(v2);
    EXPECT_EQ(v1, v2) << "no change, same version";
    std::vector<std::int32_t> kinds;
    for (const auto& p : list) {
        EXPECT_EQ(p.TermId, 1) << "the outdoor terminal is not offered";
        kinds.push_back(p.Kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{1, 2, 0x10, 0x40})) << "no money kinds in the pump panel's list";
}

TEST_F(ManagerTest, PaymentNames)
{
    driver.Script("DoCashCardTransaction", 0);
    auto a = Term(1, "Касса");
    auto b = Term(2, "Улица");
    Start({a, b});
    // The worker of terminal 1 keeps its support bits; terminal 2 loses
    // its fuel card bit here.
    drivers.FindTerminal(2)->flags &= ~t::kTermFuelCard;
    // The error texts show the id with its base removed: 0x50000020 minus 0x50000001 is 31, and
    // 0x50000006 gives 5. The fuel question accepts payment cards as well, while the money
    // question refuses the fuel card's id.
    struct Case {
        const char* name;
        bool fuel;
        std::int32_t term, payment;
        const char* expected;
    } cases[] = {
        {"fuel card", true, 1, 0x50000006, "Топливная"},
        {"fuel LNR", true, 1, -2, "Топливная ЛНР"},
        {"payment card as fuel", true, 1, 0x50000008, "Банковская"},
        {"discount payment card", true, 1, 0x50000009, "Банковская со скидкой"},
        {"fuel card the terminal does not take", true, 2, 0x50000006,
         "!Терминал Улица не позволяет использовать топливные карты"},
        {"fuel: another code", true, 1, 0x50000020, "!Неверный тип оплаты для топливных карт терминала Касса: 31"},
        {"money card", false, 1, 0x50000007, "Денежная"},
        {"money LNR", false, 1, -2, "Денежная ЛНР"},
        {"money: another code", false, 1, 0x50000006, "!Неверный тип оплаты для денежных карт терминала Касса: 5"},
        {"no descriptor", false, 9, 0x50000007, "!Отсутствует описатель терминала для идентификатора 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        // Names and raised errors are compared in one table: an exception is turned into its text
        // with an exclamation mark in front, so a case expecting a name also fails when the call
        // raises, and the other way round.
        try {
            got = c.fuel ? manager->GetFuelPaymentName(c.term, c.payment) : manager->GetMoneyPaymentName(c.term, c.payment);
        } catch (const rtl::Exception& e) {
            got = std::string("!") + e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ManagerTest, TheDriversOwnMenu)
{
    driver.Script("NotifyTerm", 0);
    // The driver returns its menu as one string in code page 1251, with items separated by
    // semicolons and each made of a caption and a number. Both entries are scripted before the
    // start so that the manager finds them when the library is loaded.
    driver.Script("GetTermMenu", 0, "\xCA\xEB\xFE\xF7=4;Stop=5");  // "Ключ" in 1251
    Start({Term(1, "Касса")});
    EXPECT_TRUE(manager->TermHasDriverMenu(1));
    EXPECT_FALSE(manager->TermHasDriverMenu(7)) << "no worker";
    struct Case {
        const char* name;
        std::int32_t term;
        int mode;
        std::vector<std::pair<std::string, std::int32_t>> expected;
    } cases[] = {
        {"the items, captions from 1251", 1, kTestCardReturn, {{"Ключ", 4}, {"Stop", 5}}},
        {"a driver that throws lists nothing", 1, kTestCardThrow, {}},
        {"a terminal without worker", 7, kTestCardReturn, {}},
    };
    for (const Case& c : cases) {
        // The mode changes per case while the text stays the same, so an empty answer comes from
        // the throwing driver or the missing worker and not from an empty menu. Neither of them
        // may raise an error in the caller.
        driver.Script("GetTermMenu", 0, "\xCA\xEB\xFE\xF7=4;Stop=5", c.mode);
        EXPECT_EQ(manager->CallTermEntry(c.term), c.expected) << c.name;
    }
    // A menu command runs as an ordinary queued transaction: it gets an id, runs on the worker and
    // publishes a result. The number 5 passed here arrives as the last argument of NotifyTerm.
    const std::int32_t id = manager->QueueType47(1, 1, 5);
    EXPECT_EQ(WaitResult(id).ResultCode, 0);
    EXPECT_NE(driver.Calls().find("NotifyTerm(1,5);"), std::string::npos) << driver.Calls();
}

TEST_F(ManagerTest, RefundRunsReservationsAndReloadAfterRestart)
{
    Start({Term(1, "Касса"), Term(2, "Мойка")});
    std::string error;
    TCardDebitRegister& debits = manager->Debits();
    // The states are chosen so that each count differs. Refundable over all terminals are 101,
    // 102, 104 and 201, which makes four; 103 owes nothing yet. Of these just 104 is an LNR debit,
    // so the question for -2 on terminal 1 answers one.
    ASSERT_TRUE(debits.Record(Debit(101, 1, 5000), error)) << error;
    ASSERT_TRUE(debits.Record(Debit(102, 1, 3000), error));
    ASSERT_TRUE(debits.Record(Debit(103, 1, 0), error)) << "open, nothing owed yet";
    ASSERT_TRUE(debits.Record(Debit(104, 1, 2000, true), error)) << "LNR";
    ASSERT_TRUE(debits.Record(Debit(201, 2, 1000), error));
    EXPECT_EQ(manager->CountRefundableDebits(-1, 0), 4);
    EXPECT_EQ(manager->CountRefundableDebits(1, -2), 1);

    // A refund run needs the terminal for itself, so it is reserved before and released after
    // queuing. The second attempt fails instead of waiting, so a caller has to check the answer
    // and must not release a terminal that it did not get.
    ASSERT_TRUE(manager->ReserveTerm(1));
    EXPECT_FALSE(manager->ReserveTerm(1)) << "reserved already";
    std::vector<std::int32_t> codes;
    auto one = manager->RefundWithoutCard(1, 0x50000006, false,
                                          [&](std::int32_t, std::int32_t, std::int32_t code, double, std::int32_t,
                                              const std::string&) { codes.push_back(code); });
    EXPECT_EQ(one.queued, 1) << "all false queues at most one";
    // Payment 0 takes plain and LNR debits alike and true lifts the limit of one. After the first
    // run queued one plain debit, the other plain one and the LNR debit 104 remain, which explains
    // the lower bound of two.
    auto rest = manager->RefundWithoutCard(1, 0, true,
                                           [&](std::int32_t, std::int32_t, std::int32_t code, double, std::int32_t,
                                               const std::string&) { codes.push_back(code); });
    manager->ReleaseTerm(1);
    EXPECT_GE(rest.queued, 2);
    ASSERT_TRUE(WaitFor([&] { return manager->CountRefundableDebits(1, 0) == 0; }));
    // Closing a debit and dropping its operation are separate steps: the debit is settled when the
    // driver answers, but the operation goes when the result is delivered. The test therefore
    // waits for both and does not take one for the other.
    EXPECT_TRUE(WaitFor([&] { return manager->Operations().Count() == 0; }))
        << "each refund's operation is kept until its result has been delivered";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 3), codes.end()) << "the LNR refund reports code 3";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 2), codes.end()) << "plain refunds report code 2";

    // The entry is taken away before the restart because the library is read again there. After
    // that the debit of terminal 2 can still be counted as owed but cannot be queued, and the run
    // reports it as unsupported.
    driver.Script("RefundFuelWithoutCard", 0, nullptr, kTestCardOmit);
    manager->Shutdown();
    manager = std::make_unique<TCardReaderManager>(dispatcher);
    // Cleared because Start waits for the number of workers announced so far; the two entries of
    // the first manager would end that wait at once.
    added.clear();
    Start({Term(1, "Касса"), Term(2, "Мойка")});
    EXPECT_EQ(manager->CountRefundableDebits(1, 0), 0) << "refunded debits stay closed after a restart";
    EXPECT_EQ(manager->CountRefundableDebits(2, 0), 1) << "the other terminal's debit is still owed";
    EXPECT_NE(manager->Debits().FindAny(103), nullptr) << "the open debit of the shift is back";
    const auto unsupported = manager->RefundWithoutCard(2, 0, true);
    EXPECT_EQ(unsupported.plainUnsupported, 1);
    EXPECT_EQ(unsupported.queued, 0);
    // The highest stored id is 201, so a new manager must hand out at least 202. Reusing a stored
    // id would attach a new transaction to an old debit.
    EXPECT_GE(manager->NewTranId(), 202) << "ids go on past every stored one";
}

TEST_F(ManagerTest, HangUpWatchFailsOneTransactionPerTickAndTheLateResultIsNotBookedTwice)
{
    TCardManagerSettings settings;
    settings.CardTermHangupTimeoutSec = 1;
    Start({Term(1, "Касса"), Term(2, "Мойка")}, settings);
    // The pointers are fetched now because FindWrapper returns null once the watch has removed a
    // terminal. They are used again after the removal to wait for the threads, so a wrapper has to
    // outlive its entry in the manager while its thread runs.
    TCardReaderWrapper* w1 = manager->FindWrapper(1);
    TCardReaderWrapper* w2 = manager->FindWrapper(2);
    driver.Script("DebitFuelByQty", 0, nullptr, kTestCardHang);
    t::TOpData op1, op2;
    op1.Quantity = op2.Quantity = 20000;
    // Taken before either transaction is queued, so neither can have started earlier. At 999 ms
    // after this moment both have run for less than the limit of one second, and the check that
    // nothing is overdue does not depend on how fast the machine is.
    const std::int64_t beforeStart = core::monotime::Current();
    const std::int32_t id1 = manager->DebitFuel(false, 1, op1, 0, 1, 0x50000006);
    const std::int32_t id2 = manager->DebitFuel(false, 2, op2, 0, 2, 0x50000006);
    ASSERT_TRUE(SpinUntil([&] { return manager->WatchedCount() == 2; }));
    manager->PollTerminalsAt(beforeStart + core::monotime::FromMillis(999));
    EXPECT_EQ(manager->WatchedCount(), 2u) << "not overdue yet";

    // Taken once both transactions are on the watch list, so adding 1000 ms puts both at or past
    // their limit. Polling twice with the same time shows that a tick handles one overdue
    // transaction and leaves the next for the following tick.
    const std::int64_t later = core::monotime::Current() + core::monotime::FromMillis(1000);
    manager->PollTerminalsAt(later);
    EXPECT_EQ(manager->WatchedCount(), 1u) << "one per tick";
    manager->PollTerminalsAt(later);
    EXPECT_EQ(manager->WatchedCount(), 0u);
    dispatcher.ProcessPending();
    EXPECT_EQ(ResultsOf(id1).size(), 1u);
    EXPECT_EQ(ResultsOf(id2).size(), 1u);
    EXPECT_EQ(ResultsOf(id1).at(0).ResultCode, -50);
    EXPECT_EQ(ResultsOf(id1).at(0).ErrorText, "Истек срок ожидания ответа от терминала");
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(manager->FindWrapper(1), nullptr);

    driver.Release();
    // Waiting for the threads to exit guarantees that the late driver answers were processed
    // before the results are counted. Counting earlier would pass even if a second result were
    // still on its way.
    ASSERT_TRUE(w1->WaitExited(20000));
    ASSERT_TRUE(w2->WaitExited(20000));
    dispatcher.ProcessPending();
    EXPECT_EQ(ResultsOf(id1).size(), 1u) << "the late success is not published again";
    EXPECT_EQ(ResultsOf(id2).size(), 1u);
    for (std::int32_t id : {id1, id2}) {
        TDebitAndRefundData* d = manager->Debits().Find(id);
        ASSERT_NE(d, nullptr) << "the late debit is registered";
        // The job was already told that its payment failed, yet the driver later took the money.
        // The debit is therefore booked with the full 20000 as RefundState, so a later refund run
        // can return it to the card.
        EXPECT_EQ(d->RefundState, d->Quantity) << "and owed back in full";
    }
}

TEST_F(ManagerTest, AHungBankCardCallLeavesItsDebugLinesInTheEventLog)
{
    // A short limit puts the hanging call under the watch. The debug lines are normally kept aside
    // and dropped when a call returns; stopping a hung terminal is one of the moments at which
    // they must be written out, as no return will bring them.
    TCardManagerSettings settings;
    settings.CardTermHangupTimeoutSec = 1;
    // Scripted before the start: the terminal record offers the entry.
    driver.Script("DoCashCardTransaction", 0, nullptr, kTestCardHang);
    Start({Term(1, "Касса")}, settings);
    TCardReaderWrapper* worker = manager->FindWrapper(1);
    t::TOpData pay;
    pay.CardNumber = "4111111111111111";
    pay.Sum = 12.5;
    manager->DoCashCardTransaction(1, 3, pay, 0);
    // Inside the driver: the lines were written before it was entered.
    driver.WaitHanging();
    // The call is known to be inside the driver, but the watch list is a separate state, so it is
    // waited for as well. Polling before the entry is there would find nothing overdue and the
    // record would never be written.
    ASSERT_TRUE(SpinUntil([&] { return manager->WatchedCount() == 1; }));
    manager->PollTerminalsAt(core::monotime::Current() + core::monotime::FromMillis(1000));
    std::string record;
    // Finds the stop record by its beginning, since the debug lines follow the heading in the same
    // record. They must contain the call, the sum 12.5 and the last four digits of the card, but
    // not the whole number.
    for (const std::string& info : eventLog.Infos())
        if (info.rfind("Остановка обработчика терминала Касса (ID 1)", 0) == 0) record = info;
    ASSERT_FALSE(record.empty()) << "the stop is recorded";
    EXPECT_NE(record.find("\r\n1: CardReaderWrapper.DoCashCardTransaction"), std::string::npos) << record;
    EXPECT_NE(record.find("************1111"), std::string::npos) << "the card masked";
    EXPECT_NE(record.find("ccTran.sum=12.5"), std::string::npos) << record;
    EXPECT_EQ(record.find("4111111111111111"), std::string::npos) << record;
    driver.Release();
    ASSERT_TRUE(worker->WaitExited(20000));
    // Once the hung call has returned, nothing may stay in the temporary log under number 1; a
    // leftover would turn up in the record of a later call.
    EXPECT_TRUE(data::TmpDebugLogs().Take(1).empty()) << "the returning call took its log away";
}

TEST_F(ManagerTest, NoWatchWithoutAHangUpTimeout)
{
    // Started with default settings, so no limit is configured. The clock is then moved on by an
    // hour, 3600000 ms, and the hanging transaction is neither listed nor failed; it ends with the
    // driver's own result after the release.
    Start({Term(1, "Касса")});
    driver.Script("DebitFuelByQty", 0, nullptr, kTestCardHang);
    t::TOpData op;
    const std::int32_t id = manager->DebitFuel(false, 1, op, 0, 1, 0x50000006);
    driver.WaitHanging();
    manager->PollTerminalsAt(core::monotime::Current() + core::monotime::FromMillis(3600000));
    EXPECT_EQ(manager->WatchedCount(), 0u);
    EXPECT_TRUE(ResultsOf(id).empty());
    driver.Release();
    EXPECT_EQ(WaitResult(id).ResultCode, 0);
}

TEST_F(ManagerTest, ShutdownLeavesAHungWorkerBehindAtTheDeadline)
{
    Start({Term(1, "Касса"), Term(2, "Мойка")});
    // Kept for the end of the test, because Shutdown removes both wrappers from the manager,
    // including the one whose thread is still inside the driver.
    TCardReaderWrapper* hung = manager->FindWrapper(1);
    driver.Script("DebitFuelByQty", 0, nullptr, kTestCardHang);
    t::TOpData op;
    manager->DebitFuel(false, 1, op, 0, 1, 0x50000006);
    driver.WaitHanging();
    // Stands in for the wait window. The remaining time must not exceed the limit of 50 ms set
    // below, and the counters show that the window came up at least once and was closed exactly
    // once.
    struct Window final : ICardShutdownWait {
        void Show(const std::string& text, std::int32_t remainingMs) override
        {
            EXPECT_EQ(text, "Подождите, завершается работа с терминалами...");
            EXPECT_LE(remainingMs, 50);
            ++shown;
        }
        void Close() override { ++closed; }
        int shown = 0, closed = 0;
    } window;
    // The window is a local object, so it is unset right after Shutdown; the process-wide pointer
    // would otherwise refer to a dead object in later tests.
    SetCardShutdownWait(&window);
    manager->SetFiniTimeoutMs(50);
    // With 0 the window appears without the usual delay. The total limit is just 50 ms here, and a
    // longer delay could let Shutdown finish before the window had been shown.
    manager->SetWaitWindowAfterMs(0);
    manager->Shutdown();
    SetCardShutdownWait(nullptr);
    EXPECT_GE(window.shown, 1) << "the wait window while the hung worker is waited for";
    EXPECT_EQ(window.closed, 1);
    EXPECT_EQ(manager->FindWrapper(1), nullptr);
    EXPECT_EQ(manager->FindWrapper(2), nullptr);
    driver.Release();
    // Giving up on the thread does not end it. The wrapper and the operation record op must stay
    // valid until the driver returns, which is why the test waits for the exit before its locals
    // go out of scope.
    EXPECT_TRUE(hung->WaitExited(20000)) << "the thread left behind still ends when its driver returns";
}

TEST_F(ManagerTest, ShutdownWithoutLimitWaitsForEveryWorker)
{
    Start({Term(1, "Касса")});
    driver.Script("DebitFuelByQty", 0, nullptr, kTestCardReturn, 30);
    t::TOpData op;
    manager->DebitFuel(false, 1, op, 0, 1, 0x50000006);
    // Here 0 switches the limit off; it does not mean giving up at once. Shutdown then returns
    // after the worker has left the driver and called FiniTerm, which the call log proves.
    manager->SetFiniTimeoutMs(0);
    manager->Shutdown();
    EXPECT_NE(driver.Calls().find("FiniTerm(1)"), std::string::npos) << "the worker ended and was freed";
}

TEST_F(ManagerTest, EachStartOpensTheHostTableItsStopClosed)
{
    // The start stops an earlier run first; its workers must still find the
    // host table open, a stopped run's threads find it closed.
    SetCardHostClosing(true);
    Start({Term(1, "Касса")});
    EXPECT_FALSE(CardHostClosing()) << "started";
    manager->Shutdown();
    EXPECT_TRUE(CardHostClosing()) << "stopped";
    manager = std::make_unique<TCardReaderManager>(dispatcher);
    EXPECT_TRUE(CardHostClosing()) << "a new manager opens nothing by itself";
    added.clear();
    Start({Term(1, "Касса")});
    EXPECT_FALSE(CardHostClosing()) << "started again";
}

TEST_F(ManagerTest, CommandsTakeTheDriversCode)
{
    // All four entries are scripted before the start so that the driver offers them, and they
    // answer a code the manager does not produce itself. Finding -21 in the result shows that the
    // driver's code is passed on unchanged.
    for (const char* e : {"NotifyTerm", "RegisterFiscalReceipts", "ServiceCommand", "BroadcastCommand"})
        driver.Script(e, -21);
    Start({Term(1, "Касса")});
    // The commands are called on the worker directly, so the caller draws the id from the manager
    // and passes it in. The worker publishes its result under that same id, which is how
    // WaitResult finds it.
    TCardReaderWrapper& w = manager->GetWrapper(1);
    struct Case {
        const char* name;
        std::function<void(std::int32_t)> queue;
    } cases[] = {
        {"notice", [&](std::int32_t id) { w.TermNotifyTerm(id, 1, 2); }},
        {"fiscal receipts", [&](std::int32_t id) { w.TermRegisterFiscalReceipts(id, 2, nullptr, true); }},
        {"service command", [&](std::int32_t id) { w.TermServiceCommand(id); }},
        {"broadcast", [&](std::int32_t id) { ASSERT_TRUE(w.TermBroadcastCommand(id)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t id = manager->NewTranId();
        c.queue(id);
        EXPECT_EQ(WaitResult(id).ResultCode, -21) << "a failure the driver reports is no success";
    }
    EXPECT_NE(driver.Calls().find("RegisterFiscalReceipts(2,1)"), std::string::npos)
        << "the card transaction and success";
}

TEST_F(ManagerTest, BroadcastIsQueuedOnlyWhereTheDriverHasIt)
{
    Start({Term(1, "Касса")});
    // The entry is not scripted, so the driver does not have it. False means that nothing was
    // queued and no result will follow for the id, so a caller must not wait for one.
    EXPECT_FALSE(manager->GetWrapper(1).TermBroadcastCommand(manager->NewTranId()));
}

TEST_F(ManagerTest, ShiftOperationsReachTheDriver)
{
    driver.Script("CloseShift", 0, "\xc8\xf2\xee\xe3");
    driver.Script("MakeCollection", 0);
    Start({Term(1, "Касса")});
    // The manager takes the end before the start, while the driver gets the start first: an end of
    // -1.0 becomes the last argument, nil. Both 0.0 and -1.0 count as no time, and other values
    // arrive as a time. Swapping the two arguments would go unnoticed where both are set.
    struct Case {
        const char* name;
        std::function<std::int32_t()> call;
        const char* call_;
    } cases[] = {
        {"open", [&] { return manager->OpenShift(1, 7, nullptr, rtl::TDateTime(46000.5)); }, "OpenShift(7)"},
        {"close with both times",
         [&] { return manager->CloseShift(1, 7, nullptr, rtl::TDateTime(46001.0), rtl::TDateTime(46000.5)); },
         "CloseShift(7,t,t)"},
        {"close without an end",
         [&] { return manager->CloseShift(1, 7, nullptr, rtl::TDateTime(-1.0), rtl::TDateTime(46000.5)); },
         "CloseShift(7,t,nil)"},
        {"collection without times", [&] { return manager->MakeCollection(1, 7, nullptr, rtl::TDateTime(0.0), rtl::TDateTime(0.0)); },
         "MakeCollection(7,nil,nil)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WaitResult(c.call()).ResultCode, 0);
        EXPECT_NE(driver.Calls().find(c.call_), std::string::npos) << driver.Calls();
    }
}

// Workers register and refund debits while the main thread runs refund
// runs and opens shifts: the two locks are always taken in one order, so
// this ends, and every registration is still in the file.
TEST_F(ManagerTest, WorkersRefundRunsAndShiftOpeningTogether)
{
    driver.Script("RefundFuelWithoutCard", -6);  // refunds fail: every debit stays owed
    Start({Term(1, "Касса"), Term(2, "Мойка"), Term(3, "Улица")});
    constexpr int kPerThread = 150;
    // Counts the threads still working, so that the main loop keeps running refund runs and shift
    // openings for as long as any of them can collide with it.
    std::atomic<int> running{3};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&, w] {
            std::string error;
            for (int i = 0; i < kPerThread; ++i) {
                // The ids of the three threads cannot meet: 1000 to 1149, 2000 to 2149 and 3000 to
                // 3149. Each missing record at the end therefore points to a lost write and not to
                // one debit replacing another.
                const std::int32_t id = 1000 * (w + 1) + i;
                manager->Debits().Record(Debit(id, w + 1, 1000 + i), error);
                manager->MarkDebitInProgress(id);
                manager->RecordDebitOutcome(w + 1, id, 10.0, 500);
                manager->FindWrapper(w + 1);
            }
            --running;
        });
    db::TRelay shift;
    shift.RelayOrder = 2;
    int rounds = 0;
    // At least three rounds run even if the threads finish early, so each part of the loop is
    // exercised on a fast machine too. The terminals are released after every refund run so that
    // the next round can reserve them again.
    while (running > 0 || rounds < 3) {
        manager->RefundWithoutCardAll();
        for (std::int32_t term : {1, 2, 3}) manager->ReleaseTerm(term);
        manager->ShiftOpened(true, 1, shift);
        dispatcher.ProcessPending();
        ++rounds;
    }
    for (auto& th : threads) th.join();
    // The manager is stopped before the file is read, so no worker can still be writing. A second
    // register then loads the file from disk, which checks what was stored and not what the first
    // one had in memory.
    manager->Shutdown();
    TCardDebitRegister reloaded(folder + kDebitFileName, DiskCardFileOpener(), 0);
    reloaded.SetRelayId(1);
    reloaded.Load({});
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_NE(reloaded.FindAny(1000 * (w + 1) + i), nullptr) << "lost registration " << 1000 * (w + 1) + i;
}

TEST_F(ManagerTest, BankCardChains)
{
    // Scripted before the start so that the driver has the entry; the code is changed for each
    // case below.
    driver.Script("DoCashCardTransaction", 0);
    Start({Term(1, "Касса")});
    std::vector<TCardTranStateEvent> states;
    dispatcher.Publisher().Subscribe(kMsgCardTranState, [&](const rtl::UiMessage& m) {
        states.push_back(std::any_cast<TCardTranStateEvent>(m.data));
    });
    // A payment opens a chain; its refund refers to it and closes it.
    t::TOpData pay;
    pay.CardNumber = "4111111111111111";
    pay.Sum = 500;
    const std::int32_t payId = manager->DoCashCardTransaction(1, 3, pay, 0);
    EXPECT_EQ(WaitResult(payId).ResultCode, 0);
    // The first operation of a chain refers to itself: its own id is written into OrigTranID.
    // Later operations pass that id to find the card number and the bank data stored with the
    // chain.
    EXPECT_EQ(pay.OrigTranID, payId);
    EXPECT_EQ(manager->CashCardTranCount(), 1u);
    TCashCardTranData stored;
    ASSERT_TRUE(manager->FindCashCardTran(payId, stored));
    EXPECT_EQ(stored.Data, "BANKDATA");

    // The cases build on one another. The chain of the payment has to survive two refused requests
    // for an unknown chain and one refund that the terminal turns down, because the last case
    // needs it; just the successful refund closes it.
    struct Case {
        const char* name;
        std::int32_t operation;
        std::int32_t code;
        bool knownChain;
        std::int32_t result;
        const char* text;
        bool chainOpenAfter;
    } cases[] = {
        {"completion without its pre-authorisation", 1, 0, false, -8,
         "Отсутствует информация по карте, необходимая для выполнения операции", true},
        {"refund without its payment", 4, 0, false, -8,
         "Отсутствует информация по карте, необходимая для выполнения возврата", true},
        {"refund the terminal refuses: the chain is kept for a retry", 4, -6, true, -6, nullptr, true},
        {"refund of the payment closes the chain", 4, 0, true, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Script("DoCashCardTransaction", c.code);
        t::TOpData op;
        // 424242 belongs to no chain. Such a request is stopped with -8 before the driver is
        // called, since there would be no card number or bank data to send along.
        op.OrigTranID = c.knownChain ? payId : 424242;
        op.Sum = 200;
        op.Quantity = 1;
        const std::size_t before = driver.Calls().size();
        const std::int32_t id = manager->DoCashCardTransaction(1, c.operation, op, 2);
        const auto r = WaitResult(id);
        EXPECT_EQ(r.ResultCode, c.result);
        if (c.text) {
            EXPECT_EQ(r.ErrorText, c.text);
            EXPECT_EQ(driver.Calls().find("DoCashCardTransaction", before), std::string::npos);
        } else {
            // The refund record held neither card nor data, so both come from the stored chain:
            // data=8 is the length of BANKDATA. The first two arguments are the chain's id and the
            // id of this operation, which also comes back in RefundTranID.
            EXPECT_NE(driver.Calls().find("DoCashCardTransaction(" + std::to_string(payId) + "," + std::to_string(id) +
                                              ",op=4,flags=2,card=4111111111111111,data=8)",
                                          before),
                      std::string::npos)
                << "the refund carries the payment's card and data: " << driver.Calls().substr(before);
            EXPECT_EQ(op.RefundTranID, id);
        }
        TCashCardTranData chain;
        EXPECT_EQ(manager->FindCashCardTran(payId, chain), c.chainOpenAfter);
    }
    dispatcher.ProcessPending();
    // More states follow from the refunds, so the count is a lower bound. The first three belong
    // to the payment, which had finished before any other operation was queued.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0].State, 1) << "queued";
    EXPECT_EQ(states[1].State, 2) << "running";
    EXPECT_EQ(states[2].State, 3) << "done";
    EXPECT_EQ(states[2].TranID, payId);
}

TEST_F(ManagerTest, OpenBankCardChainSurvivesARestart)
{
    driver.Script("DoCashCardTransaction", 0);
    Start({Term(1, "Касса")});
    t::TOpData pre;
    pre.CardNumber = "4111111111111111";
    // Operation 0 opens a chain that has to be found again by a later operation, possibly after a
    // restart. The new manager loads it from the same folder.
    const std::int32_t id = manager->DoCashCardTransaction(1, 0, pre, 0);
    EXPECT_EQ(WaitResult(id).ResultCode, 0);
    manager->Shutdown();
    manager = std::make_unique<TCardReaderManager>(dispatcher);
    added.clear();
    Start({Term(1, "Касса")});
    TCashCardTranData chain;
    EXPECT_TRUE(manager->FindCashCardTran(id, chain));
    // The stored chain also moves the id counter on. Otherwise a new operation could get the id of
    // the open chain and be taken for part of it.
    EXPECT_GT(manager->NewTranId(), id);
}

TEST_F(ManagerTest, BankCardDebugLinesReachTheLogOnlyOnMinus27AndHideTheCard)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink can be called from worker threads, so it takes the lock before adding a line. The
    // previous sink is kept and restored at the end, because this one refers to the local vector
    // and mutex.
    auto previous = core::SetOnLogLine([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    driver.Script("DoCashCardTransaction", -6);
    Start({Term(1, "Касса")});
    struct Case {
        const char* name;
        std::int32_t code;
        bool dumped;
    } cases[] = {{"refused", -6, false}, {"answered -27", -27, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock is held in a block of its own and given up before the transaction is
            // queued. Holding it during WaitResult would block a worker that wants to log a line,
            // and the result would not arrive.
            std::lock_guard lock(mutex);
            lines.clear();
        }
        driver.Script("DoCashCardTransaction", c.code);
        t::TOpData pay;
        pay.CardNumber = "4111111111111111";
        pay.Sum = 12.5;
        // The result is waited for before the lines are examined, so the worker has already
        // decided whether to write them. Refusal -6 must leave no debug lines, while -27 brings
        // them out with the card masked and without the bank data.
        WaitResult(manager->DoCashCardTransaction(1, 3, pay, 0));
        std::lock_guard lock(mutex);
        bool dumped = false;
        for (const std::string& line : lines) {
            if (line.find("CardReaderWrapper.DoCashCardTransaction") != std::string::npos) dumped = true;
            EXPECT_EQ(line.find("4111111111111111"), std::string::npos) << line;
            EXPECT_EQ(line.find("BANKDATA"), std::string::npos) << line;
        }
        EXPECT_EQ(dumped, c.dumped);
        if (c.dumped) {
            bool masked = false;
            for (const std::string& line : lines) masked |= line.find("************1111") != std::string::npos;
            EXPECT_TRUE(masked);
        }
    }
    // Must happen before the function ends, while the lines and the mutex that the sink refers to
    // still exist.
    core::SetOnLogLine(previous);
}

TEST_F(ManagerTest, BonusCardSaleAndRefund)
{
    driver.Script("BonusCardTransaction", 0);
    Start({Term(1, "Касса")});
    t::TOpData sale;
    sale.Quantity = 10000;
    sale.Price = 50;
    sale.Sum = 500;
    // The manager fills the caller's record: the card number read by the driver and the sale's own
    // id in OrigTranID. The sale must stay alive until its result has arrived, because the worker
    // writes the bonus fields into it.
    const std::int32_t saleId = manager->BonusCardTransaction(1, sale);
    EXPECT_EQ(WaitResult(saleId).ResultCode, 0);
    EXPECT_EQ(sale.CardNumber, "9000555566667777");
    EXPECT_EQ(sale.OrigTranID, saleId);
    // The driver's answer about the card's bonuses, as the job takes it.
    struct Field {
        const char* name;
        std::int32_t value, expected;
    } fields[] = {
        {"scheme", sale.ResultValue1, 11},
        {"account", sale.BonusAccount, 22},
        {"client", sale.BonusClient, 33},
        {"paid partly by bonuses", sale.ResultFlag2, 1},
        {"account of the added bonuses", sale.BonusAddAccount, 22},
        {"added bonuses", sale.BonusAddAmount, 7},
        {"added on the card at once", sale.BonusAddFlag, 1},
    };
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    // A bonus sale is kept in the same register as fuel debits, as a discount card debit by
    // quantity. That makes the later refund possible, since the register remembers the card.
    TDebitAndRefundData* debit = manager->Debits().Find(saleId);
    ASSERT_NE(debit, nullptr) << "the sale is registered as a debit";
    EXPECT_EQ(debit->Flags & (kPurseDiscountCard | kPurseByQuantity), kPurseDiscountCard | kPurseByQuantity);

    struct Case {
        const char* name;
        std::int32_t code;
        bool closed;
    } cases[] = {{"refused refund keeps the debit", -6, false}, {"refund closes it", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Script("BonusCardTransaction", c.code);
        t::TOpData refund;
        refund.BonusOperation = 1;
        refund.OrigTranID = saleId;
        refund.Quantity = 4000;
        const std::size_t before = driver.Calls().size();
        EXPECT_EQ(WaitResult(manager->BonusCardTransaction(1, refund)).ResultCode, c.code);
        // The refund record was given no card number, so the number in the driver call can come
        // only from the registered sale.
        EXPECT_NE(driver.Calls().find("card=9000555566667777", before), std::string::npos)
            << "the refund carries the sale's card";
        EXPECT_EQ(manager->Debits().Find(saleId) == nullptr, c.closed);
    }
}

TEST_F(ManagerTest, ShiftOpeningRotatesPaymentCardOperationsAndKeepsWhatIsStillNeeded)
{
    auto keeps = Term(1, "Касса");
    keeps.DontClearCashCardTran = true;
    Start({keeps, Term(2, "Мойка")});
    // Stores an open chain without going through the driver, which lets the test put each chain in
    // the state it needs by the two calls further down.
    auto chain = [&](std::int32_t id, std::int32_t term) {
        TCashCardTranData d;
        d.TermID = term;
        d.TranID = id;
        d.Quantity = 1;
        d.CardNumber = "4111111111111111";
        manager->StoreCashCardTran(d);
    };
    // The rows spell out the rule for a new shift. An open chain is carried over while its
    // terminal is configured, a failed one only if the terminal keeps them, and a finished one is
    // dropped. Chain 16 names terminal 3, which was not started, so it goes although its outcome
    // is unknown.
    struct Row {
        const char* name;
        std::int32_t id, term;
        bool failed, closed;
        bool kept;
    } rows[] = {
        {"open chain: outcome unknown", 11, 1, false, false, true},
        {"open chain on a terminal that clears them: still unknown", 12, 2, false, false, true},
        {"failed on a terminal that keeps them", 13, 1, true, false, true},
        {"failed on a terminal that clears them", 14, 2, true, false, false},
        {"finished", 15, 1, false, true, false},
        {"open chain of a terminal no longer configured", 16, 3, false, false, false},
    };
    for (const auto& r : rows) {
        chain(r.id, r.term);
        if (r.failed) manager->CashCardTranFailed(r.id, 1, 0, 10, 1, 10);
        if (r.closed) manager->CloseCashCardTran(r.id);
    }
    db::TRelay shift;
    shift.RelayOrder = 2;
    manager->ShiftOpened(true, 2, shift);
    for (const auto& r : rows) {
        TCashCardTranData d;
        EXPECT_EQ(manager->FindCashCardTran(r.id, d), r.kept) << r.name;
    }
    std::vector<std::string> dropped;
    // Dropping a chain that was not finished must leave a trace: chains 14 and 16 each get a line,
    // while the finished 15 disappears silently.
    for (const std::string& info : eventLog.Infos())
        if (info.find("не перенесена в новую смену") != std::string::npos) dropped.push_back(info);
    EXPECT_EQ(dropped, (std::vector<std::string>{
                           "Операция по платежной карте 14 терминала 2 не перенесена в новую смену",
                           "Операция по платежной карте 16 терминала 3 не перенесена в новую смену",
                       }))
        << "one line for each open chain dropped; a finished one needs none";
    EXPECT_TRUE(std::filesystem::exists(folder + "cctran.bk1")) << "the old file is kept as the first backup";
    // The backup holds what was stored before the opening, and the new file just the three chains
    // carried over, 11, 12 and 13, so it must be smaller. The missing temporary file shows that
    // the replacement was completed.
    EXPECT_GT(std::filesystem::file_size(folder + "cctran.bk1"), std::filesystem::file_size(folder + "cctran.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder + "cctran.dat.tmp"));
    // A second opening must not overwrite the first backup; it moves it to the next number before
    // storing its own.
    manager->ShiftOpened(true, 3, shift);
    EXPECT_TRUE(std::filesystem::exists(folder + "cctran.bk2")) << "backups move on";
}

TEST_F(ManagerTest, ShiftOpeningAndClosingReachEveryDriverWithTheEntry)
{
    // CloseShift is scripted so that the driver offers it to both terminals.
    driver.Script("CloseShift", 0);
    Start({Term(1, "Касса"), Term(2, "Мойка")});
    db::TRelay shift;
    shift.RelayOrder = 9;
    shift.StartTime = rtl::TDateTime(46000.25);
    shift.EndTime = rtl::TDateTime(-1.0);
    manager->ShiftOpened(false, 4, shift);
    manager->ShiftClosed(shift);
    // Checked before any message is delivered, because an operation is dropped when its result is.
    // Two terminals with one opening and one closing each make four.
    EXPECT_EQ(manager->Operations().Count(), 4u) << "an operation per terminal and shift call, for the dialogs";
    ASSERT_TRUE(WaitFor([&] {
        const std::string calls = driver.Calls();
        std::size_t opens = 0, closes = 0;
        // Counts the occurrences in the log: advancing by one after each match keeps find from
        // returning the same place again. The end of -1.0 reaches the driver as nil, which is part
        // of the text looked for.
        for (std::size_t at = 0; (at = calls.find("OpenShift(9)", at)) != std::string::npos; ++at) ++opens;
        for (std::size_t at = 0; (at = calls.find("CloseShift(9,t,nil)", at)) != std::string::npos; ++at) ++closes;
        return opens == 2 && closes == 2;
    })) << driver.Calls();
}

TEST_F(ManagerTest, QueriesFillTheCallersRecords)
{
    driver.Script("QueryCardInfo", 0, "\xc1\xe0\xeb\xe0\xed\xf1 100");
    driver.Script("QueryTermInfo", 0, "v2");
    driver.Script("QueryCardInfoCheckLines", 0, "\xd7\xe5\xea");
    Start({Term(1, "Касса")});
    // The card record starts with old contents so that the test can tell whether they were
    // replaced. The workers write into these records, so they have to live until the results have
    // arrived.
    t::TFormattedInfo card{"старое", false}, term;
    EXPECT_EQ(WaitResult(manager->QueryCardInfo(1, card)).ResultCode, 0);
    EXPECT_EQ(card.Text, "Баланс 100");
    EXPECT_TRUE(card.Formatted);
    EXPECT_EQ(WaitResult(manager->QueryTermInfo(1, term)).ResultCode, 0);
    EXPECT_EQ(term.Text, "v2");
    EXPECT_FALSE(term.Formatted);
    t::TOpData op;
    EXPECT_EQ(WaitResult(manager->QueryCardInfoCheckLines(1, op)).ResultCode, 0);
    EXPECT_EQ(op.CheckLines, "Чек");

    driver.Script("QueryCardInfo", -10);
    // Starts with text and the formatted mark set. The text is cleared when the query is made, so
    // after a refusal the caller shows nothing rather than the balance of an earlier card.
    t::TFormattedInfo refused{"старое", true};
    EXPECT_EQ(WaitResult(manager->QueryCardInfo(1, refused)).ResultCode, -10);
    EXPECT_EQ(refused.Text, "") << "emptied first, nothing taken from a refusal";
}

TEST_F(ManagerTest, DebitsOfACard)
{
    Start({Term(1, "Касса")});
    // Registers a debit with a card number, passed in the same result record that a driver would
    // fill. The record is initialised first so that the fields not set here have defined values.
    auto withCard = [&](std::int32_t id, std::int32_t refund, bool lnr, const char* card) {
        auto d = Debit(id, 1, refund, lnr);
        d->ShiftID = 1;
        NrCardTranResult r;
        NrInitCardTranResult(&r);
        std::string number = card;
        r.cardNumber = number.data();
        d->SetCardData(r);
        std::string error;
        EXPECT_TRUE(manager->Debits().Record(std::move(d), error)) << error;
    };
    withCard(1, 0, false, "111");   // settled
    withCard(2, 4000, false, "222");
    withCard(3, 2500, true, "333");
    withCard(4, -1, false, "444");  // refunded
    // The cases combine state, kind and card. A payment with cash finds no pending debit although
    // two exist, and card 333 is not found when asked for as a plain card. The state question
    // tells three answers apart: -1 refunded, 1 known and settled, 0 unknown.
    struct Case {
        const char* name;
        std::function<std::int32_t()> ask;
        std::int32_t expected;
    } cases[] = {
        {"pending plain debits for a card payment", [&] { return manager->CountPendingDebits(1, 0x50000006); }, 1},
        {"pending LNR debits", [&] { return manager->CountPendingDebits(1, -2); }, 1},
        {"nothing pending for cash", [&] { return manager->CountPendingDebits(1, 0); }, 0},
        {"refund for the plain card", [&] { std::int32_t r; return std::int32_t(manager->HasRefundForCard(1, 1, r, "222")); }, 1},
        {"LNR card asked as plain", [&] { std::int32_t r; return std::int32_t(manager->HasRefundForCard(1, 1, r, "333")); }, 0},
        {"settled debit owes nothing", [&] { std::int32_t r; return std::int32_t(manager->HasRefundForCard(1, 3, r, "111")); }, 0},
        {"state of a refunded debit", [&] { std::int32_t r; return manager->GetDebitStateForCard(1, 1, r, "444"); }, -1},
        {"state of a settled one", [&] { std::int32_t r; return manager->GetDebitStateForCard(1, 1, r, "111"); }, 1},
        {"state of an unknown card", [&] { std::int32_t r; return manager->GetDebitStateForCard(1, 3, r, "999"); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ask(), c.expected) << c.name;

    t::TOpData op;
    std::int32_t id = 0;
    // With no debit for the card nothing is queued and the operator is told why; the message must
    // not repeat the card number that was asked for.
    EXPECT_FALSE(manager->RefundDebitForCard(1, id, op, "999"));
    EXPECT_NE(boxes.shown.back().find("отсутствует информация об отложенных возвратах"), std::string::npos);
    EXPECT_EQ(boxes.shown.back().find("999"), std::string::npos) << "no card number in the clear";
    // The quantity is taken from the debit, not from the caller: op arrives empty and comes back
    // with the 4000 that were owed. The id is valid only when the call returns true.
    ASSERT_TRUE(manager->RefundDebitForCard(1, id, op, "222"));
    EXPECT_EQ(WaitResult(id).ResultCode, 0);
    EXPECT_EQ(op.Quantity, 4000);
    EXPECT_EQ(manager->Debits().Find(2), nullptr) << "refunded and closed";
}

TEST_F(ManagerTest, FailedBankCardChainsAreListedForTheOperator)
{
    Start({Term(1, "Касса"), Term(2, "Мойка")});
    for (std::int32_t id : {21, 22, 23}) {
        TCashCardTranData d;
        // Chains 21 and 22 belong to terminal 1 and 23 to terminal 2. After 22 and 23 are marked
        // as failed, the list for terminal 1 holds 22 alone: 21 has not failed, and 23 is another
        // terminal's.
        d.TermID = id == 23 ? 2 : 1;
        d.TranID = id;
        d.Quantity = 1;
        manager->StoreCashCardTran(d);
    }
    manager->CashCardTranFailed(22, 1, 0, 10, 1, 10);
    manager->CashCardTranFailed(23, 4, 0, 10, 1, 10);
    std::vector<TCashCardTranData> list;
    EXPECT_EQ(manager->GetCashCardTrans(1, &list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].TranID, 22);
    EXPECT_EQ(list[0].LastFailedOp, 1);
}

TEST_F(ManagerTest, DriversAskAboutACardsDebits)
{
    auto a = Term(1, "Касса");
    a.ControlFuelDebits = true;
    Start({a, Term(2, "Мойка")});
    manager->DebitControl().Configure(60, 0);
    // Two entries are made, one under fuel payment id 5 and one under -1 for the LNR card. Both
    // are recent, so an answer of 0 below has to come from the terminal's options or the card
    // number and not from an expired entry.
    manager->DebitControl().Register(5, "777", 60, rtl::Now());
    manager->DebitControl().Register(-1, "888", 60, rtl::Now());
    struct Case {
        const char* name;
        std::int32_t term, kind;
        const char* card;
        std::int32_t expected;
    } cases[] = {
        {"fuel card on a terminal that controls it", 1, 1, "777", -29},
        {"another card", 1, 1, "778", 0},
        {"LNR card where LNR debits are not controlled", 1, 2, "888", 0},
        {"terminal that controls nothing", 2, 1, "777", 0},
        {"terminal without descriptor", 9, 1, "777", 0},
    };
    // The answer depends on the option for that kind of card as well as on the entry: card 888 is
    // registered, but terminal 1 does not control LNR debits. A terminal without descriptor
    // controls nothing and is no error.
    for (const auto& c : cases) EXPECT_EQ(manager->CheckCardDebitControl(c.term, c.kind, c.card), c.expected) << c.name;

    std::int32_t v1 = 0, v2 = 0;
    const auto names = manager->GetNamedCardReaders(v1);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].Name, "Мойка");
    manager->GetNamedCardReaders(v2);
    EXPECT_EQ(v1, v2);
    std::int32_t first = 0, second = 0;
    EXPECT_FALSE(manager->DriverCheck1(1, 5, first, second)) << "no entry: no answer";
}

TEST_F(ManagerTest, TerminalsWhoseInitialisationFailsLeaveTheManager)
{
    struct Case {
        const char* name;
        bool inMainThread;
        bool box;
    } cases[] = {{"initialised by its worker", false, false}, {"initialised in the main thread", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own manager and driver state, since a terminal that failed to start
        // leaves nothing behind that the next case could reuse.
        manager = std::make_unique<TCardReaderManager>(dispatcher);
        driver.Reset();
        driver.Info("TestCardDriver", 0x0130, c.inMainThread);
        driver.Script("InitTerm", -16, "\xcd\xe5\xf2 \xf1\xe2\xff\xe7\xe8");
        // The driver's answers are read when its library is loaded.
        t::TCardReaderDriverManager local;
        local.LoadDriverFile(NR_TEST_CARD_DRIVER);
        local.SetTerminals({Term(1, "Касса")});
        t::SetCardDriverManager(&local);
        TCardManagerStart start;
        start.dbFolder = folder;
        const std::size_t boxesBefore = boxes.shown.size();
        // Initialisation in the main thread fails inside Init, so the problem is in the returned
        // text and in a box. With a worker the failure comes later, which is why the removal of
        // the wrapper is waited for in both cases.
        const std::string problems = manager->Init(&eventLog, start);
        EXPECT_TRUE(WaitFor([&] { return manager->FindWrapper(1) == nullptr; })) << "the worker is gone";
        // A terminal that failed no longer counts as outstanding, so the station does not wait for
        // it, yet it is not reported as ready either.
        EXPECT_TRUE(manager->AllTermsInitialised());
        EXPECT_FALSE(manager->IsTermReady(1));
        if (c.box) {
            EXPECT_NE(problems.find("Ошибка инициализации терминала Касса: Нет связи"), std::string::npos) << problems;
            ASSERT_EQ(boxes.shown.size(), boxesBefore + 1);
            EXPECT_EQ(boxes.shown.back().rfind("Ошибка инициализации терминала Касса | Нет связи", 0), 0u);
        }
        // The manager has to go before the local driver manager, which is destroyed at the end of
        // each pass and must not be left in the process-wide pointer.
        manager.reset();
        t::SetCardDriverManager(nullptr);
    }
}

TEST_F(ManagerTest, FinishedOrderAndManualRefund)
{
    driver.Script("OrderFinished", 0, "\xd7\xe5\xea");
    driver.Script("ManualRefund", -6);
    Start({Term(1, "Касса")});
    // The debit carries a card number and a data block of four bytes. The pointers in the record
    // refer to the local strings, and the length is set separately because the block is not
    // treated as text ending in a zero.
    auto d = Debit(31, 1, 0);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    std::string number = "7000";
    std::string block = "DATA";
    r.cardNumber = number.data();
    r.data = block.data();
    r.dataLength = 4;
    d->SetCardData(r);
    std::string error;
    ASSERT_TRUE(manager->Debits().Record(std::move(d), error));

    struct Case {
        const char* name;
        std::int32_t debit;
        std::int32_t result;
    } cases[] = {{"the order's debit is known", 31, 0}, {"no debit behind the order", 99, -8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t::TOpData op;
        op.OrigTranID = c.debit;
        op.Quantity = 10000;
        const std::size_t before = driver.Calls().size();
        // The order names its debit through OrigTranID. For 31 the card and data of the debit are
        // added to the driver call, giving card=7000 and data=4; 99 has no debit, so the answer is
        // -8 and the driver is not called.
        EXPECT_EQ(WaitResult(manager->OrderFinished(1, op)).ResultCode, c.result);
        if (c.result == 0) {
            EXPECT_NE(driver.Calls().find("OrderFinished(31,card=7000,state=7,qty=10000,data=4)", before),
                      std::string::npos)
                << driver.Calls().substr(before);
            EXPECT_DOUBLE_EQ(op.Sum, 485);
            EXPECT_EQ(op.CheckLines, "Чек");
        } else {
            EXPECT_EQ(driver.Calls().find("OrderFinished", before), std::string::npos);
        }
    }
    t::TOpData refund;
    refund.Sum = 150;
    // A manual refund refers to no debit, so it is not refused for lack of one; it reaches the
    // driver, and its refusal comes back unchanged.
    EXPECT_EQ(WaitResult(manager->ManualRefund(1, refund)).ResultCode, -6);
}

TEST_F(ManagerTest, ThePumpModelSettlesAJobOnItsCard)
{
    driver.Script("AbortOperation", 0);
    auto a = Term(1, "Касса");
    a.MakeFuelRefundsBeforeDebit = true;
    a.checkCopyNeeded = true;
    Start({a});
    // The calls go through the interface that the pump model uses, so this checks what that model
    // sees rather than the manager's own methods.
    pumps::ICardTransactions& cards = *manager;
    using F = pumps::ICardTransactions::Feature;
    struct Case {
        const char* name;
        F feature;
        std::int32_t terminal, payment;
        bool expected;
    } cases[] = {
        {"refund to the card", F::Refund, 1, 0x50000006, true},
        {"discount-card refund", F::LnrRefund, 1, -2, true},
        {"no order-finished entry", F::OrderFinished, 1, 0x50000006, false},
        {"finalisation", F::Finalize, 1, 0x50000006, true},
        {"prints a slip copy", F::PrintsCopies, 1, 0x50000006, true},
        {"refunds without the card", F::RefundWithoutCard, 1, 0x50000006, true},
        {"no terminal, no feature", F::Refund, 8, 0x50000006, false},
    };
    for (const auto& c : cases) EXPECT_EQ(cards.Offers(c.terminal, c.feature, c.payment), c.expected) << c.name;
    EXPECT_TRUE(cards.RefundsWaitBeforeStart(1, 0x50000006));
    EXPECT_TRUE(cards.IsBonusPaymentAllowed(1, 0x50000006) == manager->TermSupportsBonusCards(1));

    // A debit, its undelivered part and the job's payment.
    t::TOpData job;
    job.Quantity = 20000;
    job.Price = 50;
    job.PaymentType = 0x50000006;
    const std::int32_t debit = cards.DebitFuel(1, job, false);
    EXPECT_EQ(WaitResult(debit).ResultCode, 0);
    ASSERT_NE(manager->Debits().Find(debit), nullptr);
    EXPECT_FALSE(cards.HasRegisteredDebits(1, 0x50000006)) << "nothing owed yet";
    // The job stopped early: of 20000 debited, 15000 were delivered, worth 15 times 50 = 750, and
    // 5000 are owed back. Before these two calls the debit exists but counts as owing nothing, so
    // no refund would be offered.
    cards.RegisterUndelivered(job, 5000);
    cards.RegisterPayment(job, 15000, rtl::Currency::FromDouble(750));
    EXPECT_EQ(manager->Debits().Find(debit)->RefundState, 5000);
    EXPECT_EQ(manager->Debits().Find(debit)->CompletedQuantity, 15000);
    EXPECT_TRUE(cards.HasRegisteredDebits(1, 0x50000006));
    // The terminal is marked before its refunds are queued and freed afterwards. The second mark
    // fails, which keeps two jobs from queuing the same refund.
    ASSERT_TRUE(cards.MarkTerminalInUse(1));
    EXPECT_FALSE(cards.MarkTerminalInUse(1));
    const auto refunds = cards.QueueRefundsWithoutCard(1, 0x50000006);
    cards.FreeTerminal(1);
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(WaitResult(refunds[0]).ResultCode, 0);
    EXPECT_FALSE(cards.HasRegisteredDebits(1, 0x50000006));

    // The operator aborts a transaction still waiting behind a hung one.
    driver.Script("DebitFuelByQty", 0, nullptr, kTestCardHang);
    t::TOpData first, second;
    first.PaymentType = second.PaymentType = 0x50000006;
    const std::int32_t hung = cards.DebitFuel(1, first, false);
    driver.WaitHanging();
    // The worker is held inside the driver by the first debit, so this one stays in the queue.
    // Both count as running, since a caller has to wait for the result of either.
    const std::int32_t waiting = cards.DebitFuel(1, second, false);
    EXPECT_TRUE(cards.TransactionRunning(hung));
    EXPECT_TRUE(cards.TransactionRunning(waiting));
    cards.AbortTransaction(waiting);
    // A waiting transaction can be taken out at once and gets its own result, -37, without
    // reaching the driver. The one in front is not affected and still ends normally after the
    // release.
    EXPECT_EQ(WaitResult(waiting).ResultCode, -37);
    EXPECT_FALSE(cards.TransactionRunning(waiting));
    driver.Release();
    EXPECT_EQ(WaitResult(hung).ResultCode, 0);
}

// The pump panel's smart-card limit: the query reaches the driver, the
// answer comes back in the main thread as a published max-debit result.
TEST_F(ManagerTest, MaxDebitAnswersArePublishedInTheMainThread)
{
    std::vector<pumps::TMaxDebitResult> answers;
    dispatcher.Publisher().Subscribe(pumps::kMsgMaxDebitAnswer, [&](const rtl::UiMessage& m) {
        EXPECT_TRUE(dispatcher.InMainThread());
        answers.push_back(std::any_cast<pumps::TMaxDebitResult>(m.data));
    });
    // Gives the driver the entry before the library is loaded; the answer itself is replaced for
    // each case.
    driver.Script("QueryMaxDebit", 0, "7000;0;0;0");
    Start({Term(1, "Касса")});
    pumps::ICardTransactions& cards = *manager;
    EXPECT_TRUE(cards.CanQueryMaxDebit(1));
    EXPECT_FALSE(cards.CanQueryMaxDebit(2)) << "no worker";
    pumps::ICardTransactions::TMaxDebitQuery q;
    q.terminal = 2;
    // Without a worker nothing is queued and -1 is returned, so no answer will follow. A caller
    // has to check for a negative id before it waits.
    EXPECT_EQ(cards.QueryMaxDebit(q), -1);

    struct {
        const char* name;
        const char* script;
        int code;
        bool success, moneyLimit;
        // Money is compared in its stored form with four decimals: 1234.5 becomes 12345000. When
        // the limit is a volume, the money is 0 and the other way round, so moneyLimit says which
        // of the two to read.
        std::int64_t moneyRaw;
        std::int32_t volume;
    } cases[] = {
        {"money limit", "7000;0;1234.5;1", 0, true, true, 12345000, 0},
        {"volume limit", "7000;25000;0;0", 0, true, false, 0, 25000},
        {"card refused", "", -3, false, false, 0, 0},
    };
    q.terminal = 1;
    q.fuelingPoint = 3;
    q.productCode = 95;
    q.price = rtl::Currency::FromDouble(51.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Script("QueryMaxDebit", c.code, c.script);
        // Emptied before each query, so the wait and the check of the first element refer to this
        // query and not to the one before.
        answers.clear();
        const std::int32_t id = cards.QueryMaxDebit(q);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(WaitFor([&] { return !answers.empty(); }));
        EXPECT_EQ(answers[0].tranId, id);
        EXPECT_EQ(answers[0].success, c.success);
        if (!c.success) continue;
        EXPECT_EQ(answers[0].answer.moneyLimit, c.moneyLimit);
        EXPECT_EQ(answers[0].answer.money.Raw(), c.moneyRaw);
        EXPECT_EQ(answers[0].answer.volumeMl, c.volume);
    }
    // The price goes to the driver in hundredths: 51.2 arrives as 5120.
    EXPECT_NE(driver.Calls().find("QueryMaxDebit(0,95,5120)"), std::string::npos) << driver.Calls();
    // Other results publish no answer.
    answers.clear();
    t::TOpData other;
    other.PaymentType = 0x50000006;
    // A fuel debit also ends with a transaction result, but it must not produce an answer for the
    // pump panel, which would otherwise take it for its limit.
    WaitResult(cards.DebitFuel(1, other, false));
    dispatcher.ProcessPending();
    EXPECT_TRUE(answers.empty());
}

// A limit query the watch fails while the driver hangs: the panel hears
// the failure, and the driver's late answer still has its record to write.
TEST_F(ManagerTest, AHungMaxDebitQueryIsFailedAndItsLateAnswerIsHarmless)
{
    std::vector<pumps::TMaxDebitResult> answers;
    dispatcher.Publisher().Subscribe(pumps::kMsgMaxDebitAnswer, [&](const rtl::UiMessage& m) {
        answers.push_back(std::any_cast<pumps::TMaxDebitResult>(m.data));
    });
    driver.Script("QueryMaxDebit", 0, "7000;25000;0;0", kTestCardHang);
    TCardManagerSettings settings;
    settings.CardTermHangupTimeoutSec = 1;
    Start({Term(1, "Касса")}, settings);
    TCardReaderWrapper* w = manager->FindWrapper(1);
    pumps::ICardTransactions::TMaxDebitQuery q;
    q.terminal = 1;
    const std::int32_t id = static_cast<pumps::ICardTransactions&>(*manager).QueryMaxDebit(q);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(SpinUntil([&] { return manager->WatchedCount() == 1; }));
    // The poll fails the query while the driver still holds it. The panel gets its answer from
    // here, under the same id and without success, and does not have to wait for the driver.
    manager->PollTerminalsAt(core::monotime::Current() + core::monotime::FromMillis(1000));
    ASSERT_TRUE(WaitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].tranId, id);
    EXPECT_FALSE(answers[0].success);
    driver.Release();
    // The driver fills its answer after the release, when the query has already been reported.
    // Waiting for the thread to exit makes sure that this has happened before the answers are
    // counted.
    ASSERT_TRUE(w->WaitExited(20000));
    dispatcher.ProcessPending();
    EXPECT_EQ(answers.size(), 1u) << "the late answer is not published again";
}

// A reader's failed payment-card chain as the pump model repeats it: listed,
// marked as taken, queued again with its failed operation, closed by success.
TEST_F(ManagerTest, FailedPaymentCardChainsAreRepeatedForThePumpModel)
{
    driver.Script("DoCashCardTransaction", 0);
    Start({Term(1, "Касса")});
    pumps::ICardTransactions& cards = *manager;
    for (std::int32_t id : {31, 32}) {
        TCashCardTranData d;
        d.TermID = 1;
        d.TranID = id;
        d.Quantity = 10000;
        d.Sum = rtl::Currency::FromDouble(500);
        d.Price = rtl::Currency::FromDouble(50);
        d.CardNumber = "4000111122223333";
        manager->RegisterCashCardTran(d);
    }
    // Marks chain 32 as failed with operation 4 and flags 2, and lowers it to the 4000 still to be
    // returned, which at a price of 50 is 200. Chain 31 stays open, so the two cover both answers
    // of the state question.
    manager->UpdateCashCardTran(32, 4, 2, 50, 4000, 200);
    EXPECT_EQ(cards.TransactionState(1, 31), 1) << "outcome unknown";
    EXPECT_EQ(cards.TransactionState(1, 32), 2) << "failed, waits to be repeated";
    EXPECT_EQ(cards.TransactionState(2, 32), 0) << "another reader";
    // Only the failed chain is offered for repeating. Chain 31 may still have succeeded, and
    // repeating it could book the operation twice.
    auto records = cards.CashCardRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tranNo, 32);
    EXPECT_EQ(records[0].quantity, 4000) << "the remainder is never raised";
    EXPECT_EQ(records[0].amount, rtl::Currency::FromDouble(200).Raw());
    EXPECT_EQ(records[0].flags, 2u);

    // Taken for registration: the mark is stored and survives a reload.
    cards.MarkCashCardRecord(1, 32, records[0].flags | 0x4);
    // Reloading from the file proves that the mark was stored. The flags are then 2 with 4 added,
    // which is 6; without the stored mark, a restart would offer the record as if it had not been
    // taken.
    manager->LoadCashCardTrans();
    ASSERT_EQ(cards.CashCardRecords(1).size(), 1u);
    EXPECT_EQ(cards.CashCardRecords(1)[0].flags, 6u);

    // Repeated: the driver gets the failed operation on the chain, without
    // the registration mark; success closes the chain.
    t::TOpData op;
    op.OrigTranID = 32;
    op.Quantity = 4000;
    const std::int32_t id = cards.QueueCardOperation(terminals::kTranCashCard, 1, op);
    ASSERT_GE(id, 0);
    // Looked up before the result is awaited, because delivering the result drops the operation
    // and Find would then return null.
    EXPECT_EQ(manager->Operations().Find(id)->Kind(), terminals::kTranCashCard);
    EXPECT_EQ(WaitResult(id).ResultCode, 0);
    // The operation and flags come from the chain, not from the caller: op=4 is the one that
    // failed, and of the flags 6 the mark 4 is removed, so the driver sees 2.
    EXPECT_NE(driver.Calls().find("DoCashCardTransaction(32," + std::to_string(id) + ",op=4,flags=2,"),
              std::string::npos)
        << driver.Calls();
    EXPECT_EQ(cards.TransactionState(1, 32), 0);
    dispatcher.ProcessPending();
    EXPECT_EQ(manager->Operations().Find(id), nullptr) << "dropped after its result";
    // Nothing to repeat: a finished chain, an unknown one, another kind.
    EXPECT_EQ(cards.QueueCardOperation(terminals::kTranCashCard, 1, op), -1);
    op.OrigTranID = 31;
    // Chain 31 exists but has not failed, so there is no operation to repeat for it.
    EXPECT_EQ(cards.QueueCardOperation(terminals::kTranCashCard, 1, op), -1);
    EXPECT_EQ(cards.QueueCardOperation(terminals::kTranRefundFuel, 1, op), -1);
}

// At shift closing, each chain of the shift whose refund failed and still
// owes the card something leaves one card operation record.
class CountingShopLog final : public data::TShopEventLog {
public:
    CountingShopLog() : TShopEventLog(1) {}
    void StoreDataRec(const void*, std::size_t) override { ++stored; }
    std::atomic<int> stored{0};
};

TEST_F(ManagerTest, ShiftClosingLogsTheChainsThatStillOweTheCard)
{
    CountingShopLog log;
    drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
    drivers.SetTerminals({Term(1, "Касса")});
    t::SetCardDriverManager(&drivers);
    TCardManagerStart start;
    start.dbFolder = start.hostFolder = folder;
    start.relayId = 1;
    // Started by hand because the fixture's Start passes its own event log, and this test needs
    // the counting one. The wait for the worker is the same.
    manager->Init(&log, start);
    ASSERT_TRUE(WaitFor([&] { return !added.empty(); }));
    struct {
        // The three chains differ in one point each. 41 failed in operation 4, 42 failed in
        // another operation, and 44 failed like 41 but is removed below, so one record is
        // expected.
        std::int32_t id, failedOp, quantity;
    } chains[] = {{41, 4, 1000}, {42, 1, 1000}, {44, 4, 1000}};
    for (const auto& c : chains) {
        TCashCardTranData d;
        d.TermID = 1;
        d.TranID = c.id;
        d.Quantity = c.quantity;
        manager->RegisterCashCardTran(d);
        manager->UpdateCashCardTran(c.id, c.failedOp, 0, 50, c.quantity, 50);
    }
    manager->RemoveCashCardTran(44);
    // The start or the worker may have stored records already, so the difference is checked and
    // not the total.
    const int before = log.stored;
    manager->LogCashCardTransOfShift();
    EXPECT_EQ(log.stored - before, 1) << "only 41: its refund failed and it is still open";
}

TEST_F(ManagerTest, ProductPricesReachTheDriversThatTakeThem)
{
    driver.Script("SetProductPrices", 0);
    Start({Term(1, "Касса"), Term(2, "Мойка")});
    const std::vector<TCardProductPrice> prices = {{95, "АИ-95", rtl::Currency::FromDouble(51.25)},
                                                   {92, "АИ-92", rtl::Currency::FromDouble(47.5)}};
    const std::size_t before = manager->Operations().Count();
    manager->SetProductPricesAll(prices);
    // Read before any result is delivered, as delivery drops the operations. At the end the count
    // is back at its old value.
    EXPECT_EQ(manager->Operations().Count(), before + 2) << "one operation a terminal until its result";
    ASSERT_TRUE(WaitFor([&] { return results.size() >= 2; }));
    const std::string name = rtl::codec::FromUtf8("АИ-95");
    const std::string calls = driver.Calls();
    std::size_t n = 0;
    // The driver gets both products in one call, with the name converted from UTF-8 and the price
    // with four decimals, so 51.25 is 512500. One match for each terminal makes two.
    for (std::size_t at = 0; (at = calls.find(",2:1/95/" + name + "/512500:1/92/", at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 2u) << calls;
    dispatcher.ProcessPending();
    EXPECT_EQ(manager->Operations().Count(), before);
    // A terminal without a worker: nothing, and nothing raised.
    EXPECT_NO_THROW(manager->SetProductPrices(9, prices));
    driver.Omit("SetProductPrices");
}

// A settlement whose answers the test sets. It keeps each question so that the values passed on
// can be checked, and returns true when either a discount or a bonus applies, with the details in
// the two output arguments.
class SchemesPort final : public ICardBonusSettlement {
public:
    bool bonus = false, discount = false;
    std::vector<TSaleCheck> asked;
    bool PreCheckSale(const TSaleCheck& s, bool& d, bool& b) override
    {
        asked.push_back(s);
        d = discount;
        b = bonus;
        return d || b;
    }
};

// The small answers of the pump seam: the bonus pre-check, the debit that
// pays for a running job, the receipt registered on the terminal, a pending
// refund deleted by the operator, the text lines, the delayed additions.
TEST_F(ManagerTest, PumpSeamAnswers)
{
    driver.Script("RegisterFiscalReceipts", 0);
    bool cardAdds = false;
    int stopListReads = 0;
    TCardManagerStart start;
    drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
    drivers.SetTerminals({Term(1, "Касса")});
    t::SetCardDriverManager(&drivers);
    start.dbFolder = start.hostFolder = folder;
    start.relayId = 1;
    // A start value is given for the bonus additions but no function to read them, while the card
    // additions have a function. This shows below that a reload asks the functions it has and
    // leaves the other value alone.
    start.delayedBonusAdds = true;
    start.readDelayedCardAdds = [&] { return cardAdds; };
    start.readStopList = [&] {
        ++stopListReads;
        return std::vector<TNrCardStopList::Row>{{77, true}};
    };
    manager->Init(&eventLog, start);
    ASSERT_TRUE(WaitFor([&] { return !added.empty(); }));
    pumps::ICardTransactions& cards = *manager;

    SchemesPort schemes;
    SetCardBonusSettlement(&schemes);
    struct {
        const char* name;
        bool bonus, discount, result, noCardFirst;
    } checks[] = {
        {"no scheme", false, false, false, true},
        {"a discount needs no card first", false, true, true, true},
        {"a bonus needs its card first", true, false, true, false},
    };
    for (const auto& c : checks) {
        schemes.bonus = c.bonus;
        schemes.discount = c.discount;
        // Preset to the opposite of what is expected, so the check fails if the call leaves the
        // output untouched.
        bool noCardFirst = !c.noCardFirst;
        EXPECT_EQ(cards.CalcBonusAndDiscount(-3, 95, true, 500, 50, 10, noCardFirst), c.result) << c.name;
        EXPECT_EQ(noCardFirst, c.noCardFirst) << c.name;
    }
    ASSERT_FALSE(schemes.asked.empty());
    EXPECT_EQ(schemes.asked[0].productCode, 95);
    EXPECT_TRUE(schemes.asked[0].discountCard);
    // Unset because the settlement is a local object and the pointer to it is process-wide.
    SetCardBonusSettlement(nullptr);

    // The debit of a running job is marked in progress; deleting its
    // pending refund closes it.
    t::TOpData job;
    job.Quantity = 20000;
    job.Price = 50;
    job.PaymentType = 0x50000006;
    const std::int32_t debit = cards.DebitFuel(1, job, false);
    ASSERT_EQ(WaitResult(debit).ResultCode, 0);
    cards.CompleteDebit(job);
    EXPECT_TRUE(manager->Debits().Find(debit)->Completing);
    pumps::TDeferredRefund refund;
    refund.debitTranId = debit;
    cards.DeletePendingRefund(refund);
    // Looked up with FindAny, because Find no longer returns a closed debit. The record stays in
    // the register with -1, the state of a refunded debit, so no refund run will pick it up.
    EXPECT_EQ(manager->Debits().FindAny(debit)->RefundState, -1);
    EXPECT_FALSE(cards.CompleteDeferredRefund(debit, false)) << "no forecourt: a failure stays failed";

    // The receipt of a card payment, printed and failed.
    const std::int32_t numbers[4] = {5, 6, 7, 8};
    const std::size_t seen = results.size();
    // With receipt numbers the terminal is told of success, with null of a failed print; the 1 and
    // 0 in the calls below show it. Terminal 9 has no worker and is passed over, so two results
    // are expected from three calls.
    cards.RegisterReceiptOnTerminal(1, debit, numbers);
    cards.RegisterReceiptOnTerminal(1, debit, nullptr);
    cards.RegisterReceiptOnTerminal(9, debit, nullptr);
    ASSERT_TRUE(WaitFor([&] { return results.size() >= seen + 2; }));
    EXPECT_NE(driver.Calls().find("RegisterFiscalReceipts(" + std::to_string(debit) + ",1)"), std::string::npos);
    EXPECT_NE(driver.Calls().find("RegisterFiscalReceipts(" + std::to_string(debit) + ",0)"), std::string::npos);

    // Delayed additions: the start's values, then read again; the stop list
    // only with bit 0x10.
    EXPECT_FALSE(manager->HasDelayedCardAdds());
    EXPECT_TRUE(manager->HasDelayedBonusAdds()) << "no reader: the start's value stays";
    cardAdds = true;
    // With no bits set just the delayed additions are read again. The stop list is not read here,
    // nor was it at the start, so card 77 still passes; after the call with 0x10 it is answered
    // with -11.
    manager->ReloadDelayedAdds(0);
    EXPECT_TRUE(manager->HasDelayedCardAdds());
    EXPECT_EQ(stopListReads, 0);
    EXPECT_EQ(manager->CheckNrCardStopList(77), 0);
    manager->ReloadDelayedAdds(0x10);
    EXPECT_EQ(stopListReads, 1);
    EXPECT_EQ(manager->CheckNrCardStopList(77), -11);
}

TEST(CardManagerText, TextToLines)
{
    // A carriage return followed by a line feed counts as one break, and either alone counts as
    // well. A break at the very end adds no empty line, but two breaks in a row keep the empty
    // line between them, so spacing inside a slip is preserved.
    struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty", "", {}},
        {"one line", "Итого", {"Итого"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF and CR", "a\nb\rc", {"a", "b", "c"}},
        {"empty lines kept", "a\r\n\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TCardReaderManager::TextToLines(c.text), c.lines) << c.name;
}

}  // namespace
}  // namespace station
