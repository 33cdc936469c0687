// The card terminal submenu on the real card manager, with the scripted test
// card driver: what a terminal offers, and each command from the operator's
// question to the driver's call and the window its result opens.
#include "station/app/card_manager_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <map>
#include <optional>

#include "data/db/station_demo.h"
#include "devices/pumps/forecourt.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/os/tests/build_paths.h"
#include "station/cards/card_debit_record.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/cash_card_record.h"
#include "station/cards/tests/card_test_doubles.h"

namespace {

namespace t = terminals;
using station::cardcmd::kCardInfo;

// The windows the commands open, recorded.
class FakeStation final : public station::ICardMenuStation {
public:
    // The question is recorded before the answer is looked at, so a cancelled prompt still counts
    // as asked. An empty answer stands for the operator cancelling: the result is false and value
    // stays as the caller passed it.
    bool AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& value) override
    {
        asked.push_back(caption + " / " + prompt);
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    void ShowInformation(std::int32_t term, const std::string& name, bool withCard,
                         const t::TFormattedInfo& info) override
    {
        shown.push_back(std::to_string(term) + " " + name + (withCard ? " card: " : " device: ") + info.Text);
    }
    std::vector<station::TCardProductPrice> ProductPrices() override
    {
        // Codes 0x101 and 0x102 are 257 and 258 in decimal, the form in which ServiceAndPrices
        // finds them in the driver's call. Their low bytes, 1 and 2, are what a menu item's
        // product is matched against.
        return {{0x101, "АИ-92", rtl::Currency::FromDouble(50.5)}, {0x102, "ДТ", rtl::Currency::FromDouble(60)}};
    }
    station::TCardRefundShown RefundDisplay() override
    {
        ++refundDisplays;
        // The returned callback keeps a pointer to this fake, so the fake has to outlive any
        // refund that still reports progress.
        return [this](std::int32_t term, std::int32_t tran, std::int32_t type, double price, std::int32_t ml,
                      const std::string& card) {
            // The transaction id is reduced to 1 or 0, because a test can't know the id in advance
            // and needs only that it is positive. The price goes through std::to_string, which
            // prints six decimals: 50 becomes "50.000000". An empty card leaves a trailing space.
            refunds.push_back(std::to_string(term) + " " + std::to_string(tran > 0) + " type " +
                              std::to_string(type) + " " + std::to_string(price) + " " + std::to_string(ml) + " " +
                              card);
        };
    }
    void ShowCardTransactions(const std::vector<station::TCardTransactionRow>& rows) override
    {
        // Windows are counted apart from their rows, so a test can tell one window with two rows
        // from two windows with one row. The rows of later windows are appended to those of
        // earlier ones.
        ++transactionWindows;
        windowRows.insert(windowRows.end(), rows.begin(), rows.end());
    }
    // Rows that arrive one at a time while a transaction runs are kept apart from windowRows,
    // which holds the lists a whole window was opened with.
    void ShowCardTransaction(const station::TCardTransactionRow& row) override { liveRows.push_back(row); }
    void SetCardTransactionState(const station::TCardTransactionState& state) override { states.push_back(state); }
    // What AskAmount gives back; left empty, the operator cancels.
    std::optional<rtl::Currency> answer;
    std::vector<std::string> asked, shown, refunds;
    int refundDisplays = 0, transactionWindows = 0;
    std::vector<station::TCardTransactionRow> windowRows, liveRows;
    std::vector<station::TCardTransactionState> states;
};

// Builds a real card manager with one terminal, number 3, on the scripted driver, and a menu on
// top of it. Tests steer it through shiftOpen, agree and station.answer, run commands with Run,
// then look at the driver's call log, the manager's operations and what the fakes recorded.
class CardManagerMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher and the dialog service are process-wide. The setters hand back the
        // previous ones, which TearDown puts back so that later tests don't reach objects of a
        // finished fixture.
        previousDispatcher_ = rtl::SetUiDispatcher(&dispatcher);
        previousDialogs_ = core::SetDialogService(&boxes);
        // Subscribed before the manager exists, so the notice that its terminal was added can't be
        // missed by the wait after Init.
        dispatcher.Publisher().Subscribe(station::kMsgCardTerminalAdded, [this](const rtl::UiMessage&) { ++added; });
        // The folder is named after the running test, which keeps the databases of different tests
        // apart.
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        demo = data::stationdb::BuildDemoStation(folder + "/station");
        db = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        // Entries offered only when scripted; CloseShift is left out.
        for (const char* entry : {"QueryCardInfo", "QueryTermInfo", "QueryCardNumber", "ServiceCommand",
                                  "ManualRefund", "SetProductPrices", "MakeCollection"})
            driver.Script(entry, 0);
        // A derived fixture fills moreEntries and driverMenu in its constructor, which gtest runs
        // before SetUp.
        for (const char* entry : moreEntries)
            driver.Script(entry, 0);
        if (!driverMenu.empty())
            driver.Script("GetTermMenu", 0, driverMenu.c_str());
        // These three entries are scripted a second time, now with the text the terminal answers.
        // The tests expect that text back in the registered operation.
        driver.Script("QueryCardInfo", 0, "Card 7788: 120 l");  // the driver speaks 1251
        driver.Script("QueryTermInfo", 0, "Terminal v2");
        driver.Script("QueryCardNumber", 0, "7788");
        t::TCardTermDescriptor d;
        // Run(int) and StorePendingTransaction use this same number; changing it here means
        // changing it there and in the expected texts.
        d.termID = 3;
        d.termName = "T3";
        d.userTermName = "Касса";
        d.driverIndex = 0;  // the test driver
        d.flags = termFlags;
        drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
        drivers.SetTerminals({d});
        // The driver manager is published through a global before the card manager is created, and
        // withdrawn in TearDown after the card manager is gone.
        t::SetCardDriverManager(&drivers);
        manager = std::make_unique<station::TCardReaderManager>(dispatcher);
        station::TCardManagerStart start;
        start.dbFolder = folder;
        start.hostFolder = folder;
        start.relayId = 1;
        manager->Init(&eventLog, start);
        // A fatal failure here makes gtest skip the test body, so no test runs without a terminal
        // and a menu. TearDown still runs, and resetting the empty menu pointer does nothing.
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return added >= 1; }, 20000));
        // The link goes both ways: the forecourt reaches the cards through its services, and the
        // manager gets the forecourt to report to. The deferred transaction test depends on both
        // directions.
        forecourt.services.cards = manager.get();
        manager->SetForecourt(&forecourt);
        station::TCardMenuHooks hooks;
        // The hooks capture the fixture and read agree and shiftOpen at the moment they are
        // called, so a test can change the answer between two commands without building the menu
        // again.
        hooks.confirm = [this](const std::string& q) {
            questions.push_back(q);
            return agree;
        };
        hooks.error = [this](const std::string& text) { errors.push_back(text); };
        hooks.shiftOpen = [this] { return shiftOpen; };
        // The menu is built on references to the manager and the database, so both have to exist
        // before it and be destroyed after it.
        menu = std::make_unique<station::TCardManagerMenu>(*manager, *db, 0, dispatcher, hooks);
        station::SetCardMenuStation(&station);
    }
    void TearDown() override
    {
        // Taken down from the top: first the windows, then the menu, which uses the manager, then
        // the messages still waiting, and the manager after them. The dispatcher is restored last,
        // since the earlier steps may still need it.
        station::SetCardMenuStation(nullptr);
        menu.reset();
        driver.Release();
        dispatcher.ProcessPending();
        manager.reset();
        t::SetCardDriverManager(nullptr);
        core::SetDialogService(previousDialogs_);
        rtl::SetUiDispatcher(previousDispatcher_);
    }
    // Runs the command and waits for every result it queued.
    void Run(int code, std::int32_t product = 0)
    {
        station::TCardCommand c;
        // The short form addresses terminal 3. Tests that need another terminal or a driver item's
        // position fill in the command themselves and use the overload below.
        c.terminal = 3;
        c.code = code;
        c.product = product;
        Run(c);
    }
    void Run(const station::TCardCommand& c)
    {
        menu->Run(c);
        // A timeout is recorded as a failure but doesn't stop the test, so the checks after Run
        // still show what did arrive.
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return menu->Pending() == 0; }, 20000));
        // Handles messages still posted when the last result was counted, so their effects are
        // visible to the caller.
        dispatcher.ProcessPending();
    }
    // "terminal text" of each operation of the kind the menu registered.
    std::vector<std::string> Registered(std::uint8_t kind)
    {
        std::vector<std::string> found;
        // Any serves as a plain loop here: the predicate collects matches as a side effect and
        // answers false, because true would end the search at the first operation.
        manager->Operations().Any([&](const station::TCardOperation& op) {
            if (op.Kind() == kind)
                found.push_back(std::to_string(op.TermID()) + " " + op.FormattedInfo().Text);
            return false;
        });
        return found;
    }
    // A payment-card transaction of terminal 3 whose operation failed and
    // waits to be done again.
    void StorePendingTransaction(std::int32_t tranId, std::int32_t failedOp)
    {
        station::TCashCardTranData r;
        r.TermID = 3;
        r.TranID = tranId;
        // This becomes the tranType of the row shown in the operations window: a record stored
        // with 4 is listed as operation 4.
        r.LastFailedOp = failedOp;
        // Thousandths of a litre: 12500 is 12.5 l, and 12.5 at 48.00 gives the 600.00 of Sum. The
        // window tests expect these same figures.
        r.Quantity = 12500;
        r.Price = rtl::Currency::FromDouble(48.0);
        r.Sum = rtl::Currency::FromDouble(600.0);
        r.CardNumber = "4000****0002";
        manager->StoreCashCardTran(r);
    }
    // The driver calls of the last command, without the worker's own.
    std::string CallsSince(const std::string& before)
    {
        const std::string all = driver.Calls();
        // The log is one growing string, so the new calls are what lies beyond the length of the
        // earlier snapshot: with "A;" before and "A;B;" now, the result is "B;". std::min keeps
        // substr from throwing if the log is shorter than the snapshot. A call logged after the
        // snapshot is included whoever made it, which is why most checks search the text instead
        // of comparing it whole.
        return all.substr(std::min(before.size(), all.size()));
    }

    // What the terminal is set up with (set by derived fixtures).
    std::int32_t termFlags = 0x5F;
    // Holds bare pointers, so the names have to be string literals or otherwise live until SetUp
    // has run.
    std::vector<const char*> moreEntries;
    // Left empty, GetTermMenu isn't scripted and the terminal shows no items of the driver's own.
    std::string driverMenu;

    // Members are destroyed in reverse order, so the dispatcher, declared first, goes last, after
    // the manager and the menu that were given a reference to it.
    rtl::HeadlessDispatcher dispatcher;
    station::testing::Boxes boxes;
    station::testing::NullShopLog eventLog;
    t::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    t::TCardReaderDriverManager drivers;
    std::unique_ptr<station::TCardReaderManager> manager;
    pumps::TForecourt forecourt;
    std::string folder;
    data::stationdb::TDemoStation demo;
    std::unique_ptr<db::TSqliteDeskConnection> db;
    std::unique_ptr<station::TCardManagerMenu> menu;
    FakeStation station;
    // Raised by the subscription in SetUp while the dispatcher handles its messages.
    int added = 0;
    bool shiftOpen = true;
    bool agree = true;
    // Both lists grow over a whole test. Tests that run several cases clear them first, or compare
    // the complete list after the first case.
    std::vector<std::string> questions, errors;

private:
    rtl::UiDispatcher* previousDispatcher_ = nullptr;
    core::IDialogService* previousDialogs_ = nullptr;
};

TEST_F(CardManagerMenu, TheTerminalOffersWhatItsDriverHas)
{
    const auto terminals = menu->Terminals();
    // Fatal, because the next line takes a reference to the first element.
    ASSERT_EQ(terminals.size(), 1u);
    const station::TCardTerminalInfo& i = terminals[0];
    EXPECT_EQ(i.code, 3);
    struct Row {
        const char* name;
        bool offered, expected;
    } rows[] = {
        {"card information", i.cardInfo, true},
        {"device information", i.terminalInfo, true},
        {"money purse credit", i.moneyPurseCredit, true},
        {"card number for a refund", i.cardNumber, true},
        {"fuel refund", i.fuelRefund, true},
        {"manual refund", i.manualRefund, true},
        {"prices", i.prices, true},
        {"service", i.service, true},
        {"open shift", i.openShift, true},
        {"close shift: not in the driver", i.closeShift, false},
        {"collection", i.collection, true},
        {"fuel purse credit: its sale is not registered yet", i.fuelPurseCredit, false},
        {"refund without card", i.refundWithoutCard, true},
        {"pending operations: no bank-card entry", i.pendingOperations, false},
        {"not a card-UID reader", i.readsUid, false},
    };
    // The row's name is printed on a mismatch, so a failure tells which offer is wrong, and the
    // remaining rows are still checked.
    for (const Row& r : rows) EXPECT_EQ(r.offered, r.expected) << r.name;
    // This fixture scripts no GetTermMenu; CardManagerMenuUidReader covers a driver that has one.
    EXPECT_TRUE(i.driverEntries.empty());
}

// The menu queues and registers; the data module settles what comes back
// (its windows, receipts and refunds), so the registered operation carries
// what the terminal answered.
TEST_F(CardManagerMenu, InformationIsQueuedAlsoWithTheShiftClosed)
{
    shiftOpen = false;
    Run(kCardInfo);
    Run(station::cardcmd::kDeviceInfo);
    // The command code doubles as the kind of the operation registered for it, so the same
    // constant finds the operation in the manager.
    EXPECT_EQ(Registered(kCardInfo), (std::vector<std::string>{"3 Card 7788: 120 l"}));
    EXPECT_EQ(Registered(station::cardcmd::kDeviceInfo), (std::vector<std::string>{"3 Terminal v2"}));
    EXPECT_TRUE(station.shown.empty()) << "the menu opens no window of its own";
    EXPECT_TRUE(boxes.shown.empty());

    station::SetCardMenuStation(nullptr);
    const std::string before = driver.Calls();
    // With no station set the command ends without queueing anything, so the wait inside Run is
    // over at once and the driver's log shows no new query.
    Run(kCardInfo);
    EXPECT_EQ(CallsSince(before).find("QueryCardInfo"), std::string::npos) << "without its window: not asked";
}

TEST_F(CardManagerMenu, AmountsOfCreditsAndManualRefunds)
{
    struct Row {
        const char* name;
        int code;
        std::optional<double> amount;
        std::string call;   // "" none
        std::string error;  // "" none
    } rows[] = {
        {"credit cancelled", station::cardcmd::kMoneyPurseCredit, std::nullopt, "", ""},
        {"credit of 0: nothing", station::cardcmd::kMoneyPurseCredit, 0.0, "", ""},
        {"negative credit refused", station::cardcmd::kMoneyPurseCredit, -5.0, "", "Неправильная сумма к кредитованию"},
        {"credit", station::cardcmd::kMoneyPurseCredit, 150.5, "CreditFuelCardByMoney(", ""},
        {"manual refund of 0: nothing", station::cardcmd::kManualRefund, 0.0, "", ""},
        {"manual refund", station::cardcmd::kManualRefund, 20.0, "ManualRefund(", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Errors and questions pile up over the rows, and the checks below look at the first
        // entry, so the previous row's have to go.
        errors.clear();
        station.asked.clear();
        station.answer = r.amount ? std::optional(rtl::Currency::FromDouble(*r.amount)) : std::nullopt;
        const std::string before = driver.Calls();
        Run(r.code);
        // One question per row, the cancelled row included, as the fake records it before
        // answering. It also guards the index in the next check.
        ASSERT_EQ(station.asked.size(), 1u);
        EXPECT_EQ(station.asked[0], r.code == station::cardcmd::kMoneyPurseCredit
                                        ? "Кредитование карты / Введите сумму кредита"
                                        : "Введите сумму возврата / Сумма возврата:");
        const std::string calls = CallsSince(before);
        if (r.call.empty()) {
            // Both entries are searched for, so a row also fails when the amount reaches the
            // driver through the other command.
            EXPECT_EQ(calls.find("CreditFuelCardByMoney"), std::string::npos) << calls;
            EXPECT_EQ(calls.find("ManualRefund"), std::string::npos) << calls;
        } else
            EXPECT_NE(calls.find(r.call), std::string::npos) << calls;
        EXPECT_EQ(errors.empty() ? std::string() : errors[0], r.error);
    }
    EXPECT_NE(driver.Calls().find("ManualRefund("), std::string::npos);
    // The refund of 20.0 reaches the driver as its sum. The other amounts in the table are 0, -5
    // and 150.5, so no other row can produce this text.
    EXPECT_NE(driver.Calls().find(",sum=20"), std::string::npos) << driver.Calls();
}

TEST_F(CardManagerMenu, RefundToCardReadsTheCardFirst)
{
    shiftOpen = false;
    Run(station::cardcmd::kRefundToCard);
    // The shift is checked before the operator is asked: the error appears and no question was
    // put.
    EXPECT_EQ(errors, std::vector<std::string>{"Нельзя выполнить возврат при закрытой смене"});
    EXPECT_TRUE(questions.empty());

    shiftOpen = true;
    agree = false;
    std::string before = driver.Calls();
    Run(station::cardcmd::kRefundToCard);
    EXPECT_EQ(questions, std::vector<std::string>{"Произвести возврат на карту в терминале Касса?"});
    EXPECT_EQ(CallsSince(before).find("QueryCardNumber"), std::string::npos) << "refused: nothing read";

    agree = true;
    before = driver.Calls();
    Run(station::cardcmd::kRefundToCard);
    EXPECT_NE(CallsSince(before).find("QueryCardNumber("), std::string::npos);
    // The card number query waits for the data module, which starts the
    // refund of that card; the menu starts none itself.
    EXPECT_TRUE(manager->Operations().Any([](const station::TCardOperation& op) {
        // The queued operation is the number query, kind 32, and the refund is noted on it as the
        // kind to follow. Its CardNumber is already the scripted answer "7788", which shows that
        // the terminal was read.
        return op.Kind() == 32 && op.FollowKind() == station::cardcmd::kRefundToCard &&
               op.Params().CardNumber == "7788";
    }));
    // The bare word also matches ManualRefund and RefundFuelWithoutCard, so a refund through
    // either entry would fail this check.
    EXPECT_EQ(CallsSince(before).find("Refund"), std::string::npos) << CallsSince(before);
}

TEST_F(CardManagerMenu, ServiceAndPrices)
{
    shiftOpen = false;
    Run(station::cardcmd::kService);
    EXPECT_EQ(errors, std::vector<std::string>{"Смена не открыта!"});
    std::string before = driver.Calls();
    Run(station::cardcmd::kPrices, 0);
    // Unlike the service command above, the silent or spoken refusal isn't checked here, just that
    // no prices went to the driver.
    EXPECT_EQ(CallsSince(before).find("SetProductPrices"), std::string::npos) << "prices only in an open shift";

    shiftOpen = true;
    before = driver.Calls();
    Run(station::cardcmd::kService);
    EXPECT_NE(CallsSince(before).find("ServiceCommand("), std::string::npos);

    before = driver.Calls();
    Run(station::cardcmd::kPrices, 0);
    // Waits for the call itself to show up in the log, rather than relying on Run, which waits for
    // the menu's pending results.
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return CallsSince(before).find("SetProductPrices") != std::string::npos; }, 20000));
    // Product 0 asks for the whole list: the figure before the colon is 2, for both products, and
    // 257 is 0x101, the first one's code.
    EXPECT_NE(CallsSince(before).find(",2:1/257/"), std::string::npos) << "every product: " << CallsSince(before);

    before = driver.Calls();
    Run(station::cardcmd::kPrices, 0x02);
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return CallsSince(before).find("SetProductPrices") != std::string::npos; }, 20000));
    // Product 0x02 matches the low byte of 0x102, so the list shrinks to one product and starts
    // with 258.
    EXPECT_NE(CallsSince(before).find(",1:1/258/"), std::string::npos) << "the item's product: " << CallsSince(before);
}

TEST_F(CardManagerMenu, RefundWithoutCard)
{
    // The rows run against the same manager and their order matters: debits recorded by one row
    // are still owed in the next.
    struct Row {
        const char* name;
        std::int32_t terminal;
        bool shiftOpen, agree, busy, owed;
        bool asked;
        std::string error;     // "" none
        std::string box;       // a box shown by the forecourt, "" none
        bool refundCalled;     // the driver's refund without card
        std::size_t progress;  // refunds the refund display got
        bool reservedAfter;    // the terminal stays reserved for the refunds
    } rows[] = {
        {"nothing to refund: released, the reason shown", 3, true, true, false, false, true, "",
         "Ошибка | Для картридера Касса нет данных для выполнения учётного возврата", false, 0, false},
        // From here on a debit is owed, and each row adds one.
        {"shift closed", 3, false, true, false, true, false, "Нельзя выполнить возврат при закрытой смене", "", false,
         0, false},
        {"unknown terminal", 9, true, true, false, true, false, "Терминал с кодом 9 не найден", "", false, 0, false},
        {"confirmation refused", 3, true, false, false, true, true, "", "", false, 0, false},
        {"terminal busy", 3, true, true, true, true, true, "Терминал занят выполнением другой операции.", "", false, 0,
         true},
        {"debits owed: every one refunded, progress shown", 3, true, true, false, true, true, "", "", true, 5, true},
    };
    // Five rows owe a debit, so the ids run from 700 to 704. The four before the last end without
    // a refund, which leaves all five for the last row and explains its progress of 5.
    std::int32_t nextDebit = 700;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        errors.clear();
        questions.clear();
        station.refunds.clear();
        {
            std::lock_guard lock(boxes.mutex);
            boxes.shown.clear();
        }
        shiftOpen = r.shiftOpen;
        agree = r.agree;
        if (r.busy) {
            // The test takes the reservation first, so the command finds the terminal already
            // held.
            ASSERT_TRUE(manager->ReserveTerm(3));
        }
        if (r.owed) {
            auto debit = std::make_unique<station::TDebitAndRefundData>();
            debit->TranID = nextDebit++;
            debit->TermID = 3;
            debit->Quantity = 20000;
            // The progress text checked below shows 5000 ml and a price of 50, matching
            // RefundState and GrantedValue and not the 20000 of Quantity or the 52 of
            // RequestedValue.
            debit->RefundState = 5000;
            debit->FuelingPointID = 1;
            debit->ProductCode = 2;
            debit->Flags = station::kPurseByQuantity;
            debit->GrantedValue = rtl::Currency::FromDouble(50.0);
            debit->RequestedValue = rtl::Currency::FromDouble(52.0);
            std::string error;
            // The record is moved into the manager, so debit is empty afterwards and must not be
            // used again.
            ASSERT_TRUE(manager->Debits().Record(std::move(debit), error)) << error;
        }
        const std::string before = driver.Calls();
        station::TCardCommand c;
        c.terminal = r.terminal;
        c.code = station::cardcmd::kRefundWithoutCard;
        Run(c);
        EXPECT_EQ(!questions.empty(), r.asked);
        if (r.asked) {
            EXPECT_EQ(questions[0], "Произвести учётный возврат (без карты) в терминале Касса?");
        }
        EXPECT_EQ(errors.empty() ? std::string() : errors[0], r.error);
        std::string said;
        {
            std::lock_guard lock(boxes.mutex);
            for (const std::string& b : boxes.shown) said += b + "\n";
        }
        if (r.box.empty()) {
            // Looks for the refund wording instead of requiring no box at all, so a box about
            // something else doesn't fail the row.
            EXPECT_EQ(said.find("учётного возврата"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(r.box), std::string::npos) << said;
        }
        if (r.refundCalled) {
            // The driver call is waited for on its own, since the refunds run in the background
            // and may start after Run has returned.
            EXPECT_TRUE(dispatcher.WaitUntil(
                [&] { return CallsSince(before).find("RefundFuelWithoutCard(") != std::string::npos; }, 20000));
        } else {
            EXPECT_EQ(CallsSince(before).find("RefundFuelWithoutCard("), std::string::npos) << CallsSince(before);
        }
        ASSERT_EQ(station.refunds.size(), r.progress);
        for (const std::string& refund : station.refunds)
            EXPECT_EQ(refund, "3 1 type 2 50.000000 5000 ") << "terminal, an id, a plain refund, price, ml";
        // Whether the terminal was left reserved: a reservation now fails.
        const bool reserved = !manager->ReserveTerm(3);
        EXPECT_EQ(reserved, r.reservedAfter);
        // Releases whichever reservation is left, the probe's or the one found, so the next row
        // starts with a free terminal.
        manager->ReleaseTerm(3);
    }
}

TEST_F(CardManagerMenu, PendingOperationsWindow)
{
    EXPECT_FALSE(menu->HasPendingRefunds(3));
    Run(station::cardcmd::kPendingOperations);
    EXPECT_EQ(station.transactionWindows, 0) << "nothing pending: no window";

    // Two records with different failed operations, 4 and 1, so the checks below can tell that a
    // row carries its own record's operation.
    StorePendingTransaction(501, 4);
    StorePendingTransaction(502, 1);
    EXPECT_TRUE(menu->HasPendingRefunds(3));
    EXPECT_FALSE(menu->HasPendingRefunds(4)) << "another terminal holds none";
    Run(station::cardcmd::kPendingOperations);
    // Both records arrive in a single window. The count was 0 before, as the first command found
    // nothing pending.
    EXPECT_EQ(station.transactionWindows, 1);
    ASSERT_EQ(station.windowRows.size(), 2u);
    std::map<std::int32_t, station::TCardTransactionRow> byId;
    // Keyed by transaction id, so the test doesn't depend on the order in which the window lists
    // the rows.
    for (const auto& row : station.windowRows) byId[row.tranId] = row;
    ASSERT_EQ(byId.count(501), 1u);
    const station::TCardTransactionRow& refund = byId[501];
    EXPECT_EQ(refund.termId, 3);
    EXPECT_EQ(refund.tranType, 4) << "the operation still to be done";
    EXPECT_EQ(refund.cardNumber, "4000****0002");
    EXPECT_EQ(refund.price, rtl::Currency::FromDouble(48.0));
    EXPECT_EQ(refund.qtyThousandths, 12500);
    EXPECT_EQ(refund.sum, rtl::Currency::FromDouble(600.0));
    EXPECT_EQ(byId[502].tranType, 1);

    // Once taken for registration it is no longer pending.
    manager->MarkCashCardRecord(3, 501, 0x4);
    // Both records have to be marked: one left unmarked would keep the terminal's pending state
    // true.
    manager->MarkCashCardRecord(3, 502, 0x4);
    EXPECT_FALSE(menu->HasPendingRefunds(3));
}

TEST(CardTransactionDisplay, ResultStates)
{
    station::TCardTransactionShown tran;
    tran.termId = 3;
    tran.tranId = 77;
    tran.tranType = 1;
    tran.cardNumber = "4000****0002";
    tran.price = 48.1;
    // Chosen so that rounding and cutting off differ. In ten-thousandths, 12.34567 l is 123456.7
    // and becomes 123457; the sum 617.28356 is 6172835.6 and becomes 6172836. Cutting off would
    // give 123456 and 6172835.
    tran.litres = 12.34567;
    tran.sum = 617.28356;
    struct Row {
        const char* name;
        int result;
        std::int32_t status;
        bool withAmounts;
        std::int64_t quantity, amount;
    } rows[] = {
        {"success: done with its amounts", 1, 3, true, 123457, 6172836},
        {"failure: failed", 0, 4, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Result 1 means success and 0 failure. A failed transaction carries zero amounts with
        // withAmounts false, although tran itself still holds its litres and sum.
        const station::TCardTransactionState s = station::CardTransactionState(tran, r.result);
        EXPECT_EQ(s.tranId, 77);
        EXPECT_EQ(s.status, r.status);
        EXPECT_EQ(s.withAmounts, r.withAmounts);
        EXPECT_EQ(s.quantity10000, r.quantity);
        EXPECT_EQ(s.amount10000, r.amount);
    }
    const station::TCardTransactionRow row = station::CardTransactionRow(tran);
    EXPECT_EQ(row.status, 2) << "a reported transaction runs";
    // The row counts in thousandths, while the state counts in ten-thousandths: 12345.67 rounds up
    // to 12346.
    EXPECT_EQ(row.qtyThousandths, 12346);
    EXPECT_EQ(row.price, rtl::Currency::FromDouble(48.1));
    EXPECT_EQ(row.sum, rtl::Currency::FromDouble(617.2836));
}

TEST_F(CardManagerMenu, DisplayHooksReachTheWindow)
{
    station::TCardTransactionShown tran;
    tran.termId = 3;
    tran.tranId = 88;
    // 2 l and a sum of 100 come out as 20000 and 1000000 in the ten-thousandths of the state.
    tran.litres = 2;
    tran.sum = 100;
    menu->ShowCardTransaction(tran);
    menu->ShowCardTransactionState(tran, 1);
    menu->ShowCardTransactionState(tran, 0);
    ASSERT_EQ(station.liveRows.size(), 1u);
    // Showing the transaction adds a live row, while the two state reports that follow add states
    // and no further row.
    EXPECT_EQ(station.liveRows[0].tranId, 88);
    ASSERT_EQ(station.states.size(), 2u);
    EXPECT_EQ(station.states[0].status, 3);
    EXPECT_EQ(station.states[0].quantity10000, 20000);
    EXPECT_EQ(station.states[0].amount10000, 1000000);
    EXPECT_EQ(station.states[1].status, 4);

    station::SetCardMenuStation(nullptr);
    menu->ShowCardTransaction(tran);  // no windows: nothing, no crash
    EXPECT_EQ(station.liveRows.size(), 1u);
}

// A card-UID reader with its driver's own menu and the bank-card entry.
class CardManagerMenuUidReader : public CardManagerMenu {
protected:
    CardManagerMenuUidReader()
    {
        // Adds one bit to the base fixture's flags, 0x5F to 0xDF. The base terminal reports
        // readsUid as false and this one as true.
        termFlags = 0x5F | 0x80;
        moreEntries = {"NotifyTerm", "DoCashCardTransaction"};
        // Items are separated by semicolons, with the code after the equals sign: this yields
        // "Write key" with 3 and "Erase key" with 9, at positions 0 and 1.
        driverMenu = "Write key=3;Erase key=9";
    }
};

TEST_F(CardManagerMenuUidReader, DriverItemsAreQueuedWithTheirPositionAndCode)
{
    const auto terminals = menu->Terminals();
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_TRUE(terminals[0].readsUid);
    EXPECT_TRUE(terminals[0].pendingOperations) << "the driver allows the payment-card operations";
    EXPECT_EQ(terminals[0].driverEntries,
              (std::vector<std::pair<std::string, std::int32_t>>{{"Write key", 3}, {"Erase key", 9}}));

    struct Row {
        const char* name;
        std::int32_t index, code;
        // What the scripted driver returns for the item; the last row's -6 is a failure.
        int driverCode;
        std::string call;
    } rows[] = {
        {"first item", 0, 3, 0, "NotifyTerm(0,3);"},
        {"second item", 1, 9, 0, "NotifyTerm(1,9);"},
        {"a failing item is queued all the same", 1, 9, -6, "NotifyTerm(1,9);"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        driver.Script("NotifyTerm", r.driverCode);
        {
            std::lock_guard lock(boxes.mutex);
            boxes.shown.clear();
        }
        errors.clear();
        shiftOpen = false;  // driver items run whatever the shift
        const std::string before = driver.Calls();
        station::TCardCommand c;
        c.terminal = 3;
        c.code = station::cardcmd::kDriverEntry;
        c.entryIndex = r.index;
        c.entryCode = r.code;
        Run(c);
        // rfind with position 0 matches at the very start of the text, so the item's call has to
        // be the first one logged after the command. Its arguments are the position, then the
        // code.
        EXPECT_EQ(CallsSince(before).rfind(r.call, 0), 0u) << CallsSince(before);
        EXPECT_TRUE(errors.empty()) << "queued: the menu has nothing to say";
    }
}

// The forecourt's job notices as the program's main window passes them on.
struct MenuNotices final : pumps::IJobNotices {
    // Not owned, and used without a check, so it has to be set before the forecourt sends its
    // first notice.
    station::TCardManagerMenu* menu = nullptr;
    void CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                               pumps::TCardTranNotice notice) override
    {
        menu->CardTransactionNotice(reader, record, notice);
    }
};

// A deferred payment-card transaction the forecourt hands to the manager
// again: its row shows running, and its result (offered to the forecourt as
// the data module does when no pump took it) sets the row's state.
TEST_F(CardManagerMenuUidReader, DeferredTransactionsReachTheOperationsWindow)
{
    MenuNotices notices;
    notices.menu = menu.get();
    forecourt.services.notices = &notices;
    std::vector<std::int32_t> resultIds;
    const auto results = dispatcher.Publisher().Subscribe(station::kMsgCardTranResult, [&](const rtl::UiMessage& m) {
        // The pointer form of any_cast gives null when the message holds another type, so such a
        // message is passed over instead of throwing.
        if (const auto* r = std::any_cast<station::TCardTranResultEvent>(&m.data)) {
            resultIds.push_back(r->TranID);
            // Stands in for the data module by passing the result back to the forecourt. Here 0
            // means success, so the code is turned into a flag; without this call the row's state
            // would never be set.
            forecourt.NotifyCardTransaction(r->TranID, r->ResultCode == 0);
        }
    });
    struct Row {
        const char* name;
        int driverCode;
        int terminalMs;  // how long the terminal takes
        std::int32_t status;
        std::int64_t quantity10000, amount10000;
    } rows[] = {
        {"done: its litres and amount", 0, 300, 3, 125000, 6000000},
        {"failed", 5, 300, 4, 0, 0},
        // The worker may finish before the registration is shown; the row
        // still names the operation repeated.
        {"done by a terminal that answers at once", 0, 0, 3, 125000, 6000000},
    };
    std::int32_t tranId = 700;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new id for each row, because records of earlier rows may still be in the manager. The
        // search below picks this row's record by that id.
        ++tranId;
        station.liveRows.clear();
        station.states.clear();
        resultIds.clear();
        driver.Script("DoCashCardTransaction", r.driverCode, nullptr, kTestCardReturn, r.terminalMs);
        StorePendingTransaction(tranId, 4);
        std::vector<pumps::TCashCardTranRecord> pending;
        forecourt.CollectPendingRefunds(3, true, pending);
        const auto it = std::find_if(pending.begin(), pending.end(),
                                     [&](const pumps::TCashCardTranRecord& p) { return p.tranNo == tranId; });
        ASSERT_NE(it, pending.end());
        ASSERT_TRUE(forecourt.RegisterCardTransaction(3, *it));
        // Checked with no wait in between: the live row has to be there by the time
        // RegisterCardTransaction returns, even when the terminal answers at once.
        ASSERT_EQ(station.liveRows.size(), 1u);
        EXPECT_EQ(station.liveRows[0].tranId, tranId);
        EXPECT_EQ(station.liveRows[0].termId, 3);
        EXPECT_EQ(station.liveRows[0].tranType, 4) << "the operation being repeated";
        EXPECT_EQ(station.liveRows[0].status, 2) << "live";
        EXPECT_EQ(station.liveRows[0].qtyThousandths, 12500);
        EXPECT_EQ(station.liveRows[0].sum, rtl::Currency::FromDouble(600.0));

        ASSERT_TRUE(dispatcher.WaitUntil([&] { return !station.states.empty(); }, 20000));
        ASSERT_EQ(resultIds.size(), 1u);
        // The event carries an id the manager gave the repeated operation, while the row and its
        // state keep the stored one. The forecourt has to translate between the two.
        EXPECT_NE(resultIds[0], tranId) << "the result comes under the manager's own id";
        ASSERT_EQ(station.states.size(), 1u);
        EXPECT_EQ(station.states[0].tranId, tranId);
        EXPECT_EQ(station.states[0].status, r.status);
        // On success the stored 12.5 l and 600.00 appear as 125000 and 6000000. On failure both
        // are 0, although the record holds the same figures.
        EXPECT_EQ(station.states[0].quantity10000, r.quantity10000);
        EXPECT_EQ(station.states[0].amount10000, r.amount10000);
        // Once the result is in, the forecourt lets go of the id.
        EXPECT_FALSE(forecourt.IsCardTransactionInUse(tranId));
    }
    // The handler captures resultIds by reference and the forecourt points at notices. Both are
    // locals of this test, so the links are cut before they go out of scope.
    dispatcher.Publisher().Unsubscribe(results);
    forecourt.services.notices = nullptr;
}

TEST(CardPriceList, AllOrTheItemsProduct)
{
    const std::vector<station::TCardProductPrice> prices{{0x101, "АИ-92", {}}, {0x102, "ДТ", {}}};
    // Product 0 selects the whole list.
    EXPECT_EQ(station::PriceListOf(prices, 0).size(), 2u);
    ASSERT_EQ(station::PriceListOf(prices, 0x02).size(), 1u);
    EXPECT_EQ(station::PriceListOf(prices, 0x02)[0].productCode, 0x102);
    // The item's product may have higher bits set: 0x302 and 0x102 share the low byte 0x02, so
    // they match.
    EXPECT_EQ(station::PriceListOf(prices, 0x302)[0].productCode, 0x102) << "low bytes compared";
    // No product has the low byte 0x05, and the answer is an empty list, not the whole one.
    EXPECT_TRUE(station::PriceListOf(prices, 0x05).empty());
}

}  // namespace
