// A shop sale from the entry of its wares to its records, on the demo
// station's store: the chain of steps (stock, statement account, receipts)
// on the demo register and on a register that fails when told, retries
// and rollbacks, the recording with its rounding, a return of part of a
// receipt, a recording the storage refuses, and the ware entry's lookups
// and quantity checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/db/station_demo.h"
#include "data/db/station_schema.h"
#include "data/events/application_records.h"
#include "data/events/ware_sale_records.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/tests/card_test_doubles.h"
#include "station/cards/tests/started_card_manager.h"
#include "station/data/cash_state.h"
#include "station/shop/shop_card_manager.h"
#include "station/shop/shop_card_steps.h"
#include "station/shop/shop_sale_finisher.h"
#include "station/shop/shop_statement_account.h"
#include "station/shop/ware_entry.h"

namespace station {
namespace {

using devices::testing::RecordLink;
using rtl::Currency;

// The demo station's store with its catalogue, its event log, the cash and
// the finisher over them; the register comes from the test.
class ShopSaleStation {
public:
    // Builds all but the finisher, which needs the register that a test puts into context.ecr
    // afterwards, so MakeFinisher has to be called before anything is sold. EXPECT is used for the
    // storage check because googletest's ASSERT macros return from the function and cannot stand
    // in a constructor.
    explicit ShopSaleStation(const std::string& name)
    {
        folder = os::testing::FreshTestFolder(name);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(folder + "/station", options);
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // The factory hands each adapter a reference to the one connection, so the storage and the
        // tests' own queries work on the same database. The connection must therefore outlive the
        // storage.
        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        EXPECT_TRUE(storage->Init(true, error)) << error;
        // This goes through a free function, so the setting outlasts the object; the destructor
        // resets it lest a later test go on writing into this folder. The discount card test reads
        // waresell.log from here.
        data::SetWareSellLogFolder(folder);
        log = devices::testing::LinkedLog(folder + "/log", link);
        pending = std::make_unique<TShopPendingRecords>(folder + "/pending");
        context.storage = storage.get();
        context.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        // Questions are answered from the front of answers, one for each call. With none left the
        // reply is no, so a question that a test did not foresee counts as declined instead of
        // blocking, and its text stays in questions to be checked.
        context.confirm = [this](const std::string& text, const std::string&) {
            questions.push_back(text);
            if (answers.empty())
                return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        TWareEntryServices es;
        // Beeps get a list of their own, while the entry's errors and questions go into the same
        // lists as the finisher's, because both callbacks are copied from the context.
        es.beep = [this](const std::string& text) { beeps.push_back(text); };
        es.showError = context.showError;
        es.confirm = context.confirm;
        entry = std::make_unique<TWareEntry>(*storage, es);
    }
    ~ShopSaleStation() { data::SetWareSellLogFolder(""); }

    // Replaces the finisher when called again, which the tests do after changing the account or
    // the rule for payments off the register. The count of recorded sales lives in the station, so
    // it runs on across finishers. The callbacks capture this, so the station must stay where it
    // is.
    void MakeFinisher()
    {
        TShopRecordServices rs;
        rs.eventLog = log.get();
        rs.cash = &cash;
        rs.pending = pending.get();
        rs.tell = [this](const std::string& text, const std::string&) { told.push_back(text); };
        finisher = std::make_unique<TShopSaleFinisher>(context, rs);
        finisher->onRecorded = [this] { ++recorded; };
    }

    // Reads the stock straight from the database, past the storage. The at calls throw when the
    // ware has no row, so a test that deletes the ware must not ask for its amount.
    double Amount(int code)
    {
        return rtl::VarToDouble(
            connection->Query("SELECT Amount FROM Wares WHERE Code = ?", {rtl::Variant(code)}).Rows.at(0).at(0));
    }
    int Count(const std::string& sql) { return rtl::VarToInt(connection->Query(sql).Rows.at(0).at(0)); }
    // Counts the event log records of one type that the link has caught since the station was
    // built. It is never set back, so a test with several sales sees them added up.
    int Records(int type) { return link.CountType(type); }

    // Members are destroyed from the bottom up, and this order relies on it: the finisher goes
    // before the context, pending records and log it was given, the entry before the storage, the
    // log before its link, and the storage before the connection.
    std::string folder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<data::TShopStorage> storage;
    RecordLink link;
    std::unique_ptr<data::TRudEventLog> log;
    std::unique_ptr<TShopPendingRecords> pending;
    TCashState cash;
    TShopSaleContext context;
    std::unique_ptr<TWareEntry> entry;
    std::unique_ptr<TShopSaleFinisher> finisher;
    std::vector<std::string> errors, questions, beeps, told;
    std::deque<bool> answers;
    int recorded = 0;
};

// The receipt step's register event handed to the finisher in the main
// thread, as the window's subscription does.
bool DeliverReceipt(ShopSaleStation& s, devices::TEcrEvents& events, devices::testing::ScopedDispatcher& dispatcher)
{
    // A null cast means that the chain has ended or stands at another kind of step, such as a card
    // payment. A negative transaction number means that the step has nothing queued on the
    // register. Both return false at once instead of waiting for an event that will not come.
    auto* receipt = dynamic_cast<TReceiptStateHandler*>(s.finisher->Current());
    if (!receipt || receipt->EcrTranId() < 0)
        return false;
    const std::int32_t tid = receipt->EcrTranId();
    // The result of the wait is not looked at: after a timeout Find gives nothing below and the
    // function returns false, which fails the caller's assertion.
    dispatcher->WaitUntil([&] { return events.Find(tid) != nullptr; }, 20000);
    const devices::TEcrEventRef e = events.Find(tid);
    return e && s.finisher->HandleEcrEvent(*e);
}

// ---- On the demo register ----

class DemoRegisterSale : public ::testing::Test {
protected:
    // The station comes first because the register's services take its connection, folder and log.
    // The driver registry is shared by the whole process, so it is emptied before the drivers are
    // registered. The finisher is made last, once context.ecr points to a register that has
    // started.
    void SetUp() override
    {
        s = std::make_unique<ShopSaleStation>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        devices::FreeEcrDriverRegistry();
        devices::RegisterEcrDrivers();
        devices::TEcrServices services;
        services.events = &events;
        services.database = s->connection.get();
        services.dataDir = s->folder;
        services.eventLog = s->log.get();
        ecr = std::make_unique<devices::TEcr>(services);
        ecr->Start(1, devices::kDemoEcrKind, "", 0, 0);
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown, so
        // TearDown must cope with a finisher that was never made; resetting an empty pointer does
        // nothing.
        ASSERT_TRUE(ecr->IsPresent()) << ecr->LastError();
        s->context.ecr = ecr.get();
        s->MakeFinisher();
    }
    // The finisher goes while the register it uses still exists. Then the worker thread is told to
    // stop and waited for, since freeing the register under a running thread would leave the
    // thread with dead data. The registry is emptied last, after the driver made from it is gone.
    void TearDown() override
    {
        s->finisher.reset();
        ecr->Stop();
        ecr->WaitForThread(10000);
        ecr.reset();
        devices::FreeEcrDriverRegistry();
    }
    // Returns a copy of all that the demo register has printed so far, or an empty list if the
    // register runs another driver. The tape keeps growing through a test, so a test with several
    // sales has to remember where its own part starts.
    std::vector<std::string> Tape()
    {
        auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
        return demo ? demo->Tape()->RingEntries() : std::vector<std::string>{};
    }
    // Looks for the text anywhere inside an entry and over the whole tape, so a match may come
    // from an earlier sale of the same test.
    bool TapeHas(const std::string& text)
    {
        for (const std::string& entry : Tape())
            if (entry.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The dispatcher and the events are declared ahead of the station and the register so that
    // they outlive both: the register holds a pointer to the events.
    devices::testing::ScopedDispatcher dispatcher;
    devices::TEcrEvents events;
    std::unique_ptr<ShopSaleStation> s;
    std::unique_ptr<devices::TEcr> ecr;
};

// Follows a plain cash sale through each stage: lines from the entry, the chain built by Accept,
// stock taken, the register's event, the records. It then returns one bottle against the same
// receipt, so the second half depends on the state left by the first.
TEST_F(DemoRegisterSale, ThreeWaresByBarcodeHotKeyAndNameAreSoldForCash)
{
    TWareEntry& entry = *s->entry;
    entry.AddBarcode("4600000000015");  // water, by its barcode
    ASSERT_TRUE(entry.AddHotKeyWare(2)) << "coffee by F2";
    bool isWare = false;
    // A part of the name is enough to find the ware, which Display then shows with its group. It
    // becomes a line through AcceptFoundWare, unlike the barcode and the hot key, which need no
    // second call.
    ASSERT_TRUE(entry.FindWare("шокол", isWare));
    EXPECT_EQ(entry.Display(), "Продукты - Шоколад молочный");
    ASSERT_TRUE(entry.AcceptFoundWare());
    ASSERT_EQ(entry.Lines().size(), 3u) << (s->errors.empty() ? "" : s->errors.back());
    EXPECT_EQ(entry.Total(), Currency::FromInt(45 + 1200 + 89));

    TShopSaleFinisher& f = *s->finisher;
    f.paidSumField = Currency::FromInt(1500);
    f.Accept(entry.Lines());
    ASSERT_TRUE(f.Busy()) << "the receipt waits for the register";
    ASSERT_TRUE(f.First());
    // Cash needs two steps, the stock and the receipt, so the second has no follower. A statement
    // account or a payment card would bring a step of its own into the chain.
    EXPECT_STREQ(f.First()->LogName(), "TQuantityChangerStateHandler");
    ASSERT_TRUE(f.First()->Next);
    EXPECT_STREQ(f.First()->Next->LogName(), "TEcrCheckStateHandler");
    EXPECT_EQ(f.First()->Next->Next, nullptr);
    EXPECT_EQ(f.View().stateText, "Печать чека");
    EXPECT_FALSE(f.View().acceptEnabled);
    // The stock step finishes inside Accept, while the receipt step still waits for the register.
    // The demo store starts with 48 bottles, 8.5 of coffee and 30 chocolates, and one of each has
    // gone by now.
    EXPECT_DOUBLE_EQ(s->Amount(101), 47) << "stock taken before the receipt";
    EXPECT_DOUBLE_EQ(s->Amount(102), 7.5);
    EXPECT_DOUBLE_EQ(s->Amount(103), 29);

    // Another transaction's event and a card-like stray do not move it.
    devices::TEcrEvent stray;
    // The finisher tells its own events from others by the transaction number. False means that
    // the event was not taken and the chain stays where it was.
    stray.Tid = 999999;
    EXPECT_FALSE(f.HandleEcrEvent(stray));
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));

    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(s->recorded, 1);
    EXPECT_TRUE(TapeHas("Вода питьевая 0,5 л"));
    EXPECT_TRUE(TapeHas("Кофе в зёрнах"));
    EXPECT_TRUE(TapeHas("Шоколад молочный"));
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 1);
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareSell WHERE CheckID = " + std::to_string(f.LastCheckId())), 3);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(s->connection->Query("SELECT CheckTotal FROM WareChecks").Rows.at(0).at(0)),
                     1334);
    EXPECT_EQ(s->Records(12), 3) << "a sale record per line";
    EXPECT_EQ(s->Records(50), 1) << "the end record";
    EXPECT_EQ(s->cash.shopCashSales, Currency::FromInt(1334));
    EXPECT_TRUE(s->errors.empty()) << s->errors.front();
    EXPECT_FALSE(f.HandleEcrEvent(stray)) << "an event while idle is not taken";

    // A return of part of that receipt adds only what came back.
    TSaleLine water = entry.Lines().at(0);
    water.Amount = 1;
    // This is a second name for the same finisher, not a new one. The sale is over, so its fields
    // can be filled for the return.
    TShopSaleFinisher& r = *s->finisher;
    r.isReturn = true;
    r.returnSource.checkId = f.LastCheckId();
    // Clears the 1500 given for the sale, which would otherwise stay in the field as the sum paid
    // for the return.
    r.paidSumField.reset();
    // Kept before Accept, because the finisher goes on to record the return and its last check
    // number need not stay that of the sale. The positions below must be read from the sale's
    // check.
    const std::int32_t saleCheck = f.LastCheckId();
    r.Accept({water});
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_EQ(s->recorded, 2);
    EXPECT_DOUBLE_EQ(s->Amount(101), 48) << "the returned bottle is back in stock";
    const auto sale = s->storage->LoadWareCheck(saleCheck);
    ASSERT_TRUE(sale);
    // The return is booked on the sale's own position: 1 for the water and 0 for the other two.
    // That is how the storage knows how much of a receipt has already come back.
    for (const data::TWareCheckPos& p : sale->positions)
        EXPECT_DOUBLE_EQ(p.returnedAmount, p.wareCode == 101 ? 1.0 : 0.0) << p.wareCode;
    EXPECT_EQ(s->Records(13), 1) << "the return record";
    // The return takes its sum out of the same cash counter: 1334 - 45 = 1289.
    EXPECT_EQ(s->cash.shopCashSales, Currency::FromInt(1334 - 45));
}

TEST_F(DemoRegisterSale, TheGoodsReceiptOfTheLastSaleIsOfferedWhenTheChainEnds)
{
    // The automatic printing and the operator's answer count for something when the printer option
    // is on. The first row therefore scripts a yes that nobody asks for, and the last prints
    // although the scripted answer is no.
    const struct {
        const char* name;
        bool onPrinter, autoPrint, answer;
        int questions, printed;
    } cases[] = {
        {"printer option off: nothing", false, false, true, 0, 0},
        {"asked and declined", true, false, false, 1, 0},
        {"asked and accepted", true, false, true, 1, 1},
        {"printed without asking", true, true, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int printed = 0;
        s->questions.clear();
        // The list is replaced, not added to. The yes of the first row is never used, and left in
        // front it would answer the question of the second row, which expects a no.
        s->answers = {c.answer};
        TShopSaleFinisher& f = *s->finisher;
        f.goodsReceiptOnPrinter = [&] { return c.onPrinter; };
        f.goodsReceiptAutoPrint = [&] { return c.autoPrint; };
        f.printLastGoodsReceipt = [&] { ++printed; };
        s->entry->Clear();
        s->entry->AddBarcode("4600000000015");
        ASSERT_EQ(s->entry->Lines().size(), 1u);
        f.Accept(s->entry->Lines());
        ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
        EXPECT_FALSE(f.Busy());
        EXPECT_EQ(printed, c.printed);
        ASSERT_EQ(static_cast<int>(s->questions.size()), c.questions);
        if (c.questions) {
            EXPECT_EQ(s->questions[0], "Печатать товарный чек?");
        }
    }
}

// The card manager of a payment card terminal that debits at once; the
// chain's bank step waits for its result, then the receipt prints.
class PaymentCardTerminal : public IShopCards {
public:
    // The operations that return -1 leave no trace in the lists, so kinds, amounts and refunded
    // describe payment card calls alone and their indexes match.
    std::int32_t DebitMoneyCard(const TShopCardOp&) override { return -1; }
    std::int32_t DebitMoneyLnrCard(const TShopCardOp&) override { return -1; }
    std::int32_t PreDebitMoneyLnrCard(const TShopCardOp&) override { return -1; }
    std::int32_t RefundMoneyCard(const TShopCardOp&) override { return -1; }
    std::int32_t RefundMoneyLnrCard(const TShopCardOp&) override { return -1; }
    // Notes the request and gives back a number, but sends no result: the test plays the terminal
    // by calling HandleCardEvent with that number. The call is noted before it is counted, so the
    // first transaction is 501 and the second 502.
    std::int32_t CashCardTransaction(std::int32_t terminal, int kind, const TShopCardOp& op) override
    {
        kinds.push_back(kind);
        amounts.push_back(op.amount);
        refunded.push_back(op.refundTranId);
        return 500 + static_cast<std::int32_t>(kinds.size());
    }
    std::int32_t BonusCardTransaction(const TShopCardOp&, bool) override { return -1; }
    bool TermAllowsOp(std::int32_t, int) override { return true; }
    bool IsCashCardPayment(std::int32_t terminal, std::int32_t payment) override
    {
        return terminal == 4 && payment == 0x50000005;
    }
    // Off unless a test sets registers, so the other tests with this terminal sell without handing
    // receipts over to it.
    bool TermRegistersReceipts(std::int32_t terminal) override { return registers && terminal == 4; }
    void RegisterFiscalReceipts(std::int32_t terminal, std::int32_t cardTranId,
                                rtl::IntfPtr<terminals::IReceiptList> receipts, bool success) override
    {
        registered.push_back({terminal, cardTranId, receipts, success});
    }
    std::vector<int> kinds;
    std::vector<Currency> amounts;
    std::vector<std::int32_t> refunded;
    bool registers = false;
    struct TRegistered {
        std::int32_t terminal, cardTranId;
        rtl::IntfPtr<terminals::IReceiptList> receipts;
        bool success;
    };
    std::vector<TRegistered> registered;
};

// A terminal whose driver registers the receipts of its sales gets the
// printed receipt of each when the sale is recorded, with its lines; a
// receipt the register refused once is reported as not printed.
TEST_F(DemoRegisterSale, ATerminalThatRegistersReceiptsGetsThePrintedOnes)
{
    PaymentCardTerminal terminal;
    terminal.registers = true;
    s->context.cards = &terminal;
    TWareEntry& entry = *s->entry;
    TShopSaleFinisher& f = *s->finisher;
    const struct {
        const char* name;
        bool refusedOnce;
    } cases[] = {{"printed at once", false}, {"refused once, then printed", true}};
    // Matches the numbers that the terminal gives out, one debit for each case: 501, then 502. The
    // second case has a retry, but it repeats the receipt alone; a second debit would shift the
    // number and fail the test.
    std::int32_t tran = 501;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry.Clear();
        entry.AddBarcode("4600000000015");  // water
        ASSERT_TRUE(entry.AddHotKeyWare(2)) << "coffee by F2";
        f.paymentType = 0x50000005;
        f.terminal = 4;
        f.Accept(entry.Lines());
        ASSERT_TRUE(f.Busy());
        ASSERT_TRUE(f.Bill()->TermRegistersReceipts);
        TShopCardResult done;
        done.tranId = tran;
        done.success = true;
        ASSERT_TRUE(f.HandleCardEvent(done));
        if (c.refusedOnce) {
            // The register answers the receipt with a failure.
            auto* receipt = dynamic_cast<TReceiptStateHandler*>(f.Current());
            ASSERT_NE(receipt, nullptr);
            // The failure is made by hand with the number of the step's own transaction, so the
            // finisher takes it as the register's answer. The event is accepted although it brings
            // bad news; what stays behind is a chain that is still busy at the failed step.
            devices::TEcrEvent failed;
            failed.Tid = receipt->EcrTranId();
            failed.Op = core::TEcrOperation::EcrOpMultiReg;
            failed.Result = core::TEcrOperationResult::EorCheckAborted;
            ASSERT_TRUE(f.HandleEcrEvent(failed));
            ASSERT_TRUE(f.Busy()) << "the receipt failed";
            EXPECT_FALSE(receipt->Succeeded());
            f.Accept(entry.Lines());  // the retry
        }
        ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
        ASSERT_FALSE(f.Busy());
        // The list gathers over both cases, so it holds one entry after the first and two after
        // the second. One recorded sale hands over one entry, retried or not.
        ASSERT_EQ(terminal.registered.size(), c.refusedOnce ? 2u : 1u);
        const PaymentCardTerminal::TRegistered& r = terminal.registered.back();
        EXPECT_EQ(r.terminal, 4);
        EXPECT_EQ(r.cardTranId, tran);
        if (c.refusedOnce) {
            EXPECT_FALSE(r.success);
            EXPECT_FALSE(r.receipts);
        } else {
            EXPECT_TRUE(r.success);
            ASSERT_TRUE(r.receipts);
            ASSERT_EQ(r.receipts->Count(), 1);
            const rtl::IntfPtr<terminals::IReceiptData> receipt = r.receipts->Get(0);
            EXPECT_EQ(receipt->Kind(), 1) << "a sale";
            // The total is that of the two lines below, 45 for the water and 1200 for the coffee.
            EXPECT_DOUBLE_EQ(receipt->Total(), 1245);
            const rtl::IntfPtr<terminals::IReceiptPositionList> positions = receipt->Positions();
            ASSERT_EQ(positions->Count(), 2);
            EXPECT_NE(positions->Get(0)->IsWareCode(), 0) << "a ware";
            EXPECT_EQ(positions->Get(0)->Code(), 101);
            EXPECT_DOUBLE_EQ(positions->Get(0)->Sum(), 45);
            EXPECT_EQ(positions->Get(1)->Code(), 102);
            EXPECT_DOUBLE_EQ(positions->Get(1)->Quantity(), 1);
            EXPECT_DOUBLE_EQ(positions->Get(1)->Price(), 1200);
        }
        ++tran;
    }
    // The terminal is a local of this test, while the finisher and its context live on until
    // TearDown, so the pointer is taken back before the terminal goes.
    s->context.cards = nullptr;
}

// The bank step asks the terminal and holds the chain until a result with its transaction number
// arrives; the receipt is printed after that. The return runs the same way, with a refund in place
// of the debit.
TEST_F(DemoRegisterSale, ASalePaidByPaymentCardWaitsForTheTerminalThenPrints)
{
    PaymentCardTerminal terminal;
    s->context.cards = &terminal;
    TWareEntry& entry = *s->entry;
    ASSERT_TRUE(entry.AddHotKeyWare(2)) << "coffee by F2";
    TShopSaleFinisher& f = *s->finisher;
    f.paymentType = 0x50000005;
    f.terminal = 4;
    f.Accept(entry.Lines());
    ASSERT_TRUE(f.Busy());
    ASSERT_TRUE(f.Current());
    EXPECT_STREQ(f.Current()->LogName(), "TBankCardPaymentStateHandler");
    // The terminal is asked for kind 3 in a sale and for kind 4 in the return further down.
    EXPECT_EQ(terminal.kinds, std::vector<int>{3});
    EXPECT_EQ(terminal.amounts.at(0), Currency::FromInt(1200));
    TShopCardResult other;
    other.tranId = 999;
    other.success = true;
    EXPECT_FALSE(f.HandleCardEvent(other)) << "another transaction's result is left to the others";
    TShopCardResult done;
    done.tranId = 501;
    done.success = true;
    done.op.cardNumber = "4276****1234";
    ASSERT_TRUE(f.HandleCardEvent(done));
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(s->recorded, 1);
    // The payment type is stored as a plain number, so the hexadecimal constant goes into the
    // query in decimal: 0x50000005 is 1342177285.
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks WHERE PaymentID = " + std::to_string(0x50000005)), 1);
    const std::int32_t sale = f.LastCheckId();

    // Its return refunds the sale's transaction on the same terminal.
    TShopSaleFinisher& r = *s->finisher;
    r.isReturn = true;
    r.returnSource.checkId = sale;
    // The refund has to name the transaction that took the money. The terminal numbered the sale's
    // debit 501, and the same number must arrive as refundTranId.
    r.returnSource.cardTransId = 501;
    r.Accept(entry.Lines());
    ASSERT_TRUE(r.Busy());
    EXPECT_EQ(terminal.kinds.back(), 4);
    EXPECT_EQ(terminal.refunded.back(), 501);
    // The refund is the terminal's second request, so its answer carries 502. The rest of the
    // sale's result is used again as it is.
    done.tranId = 502;
    ASSERT_TRUE(r.HandleCardEvent(done));
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_EQ(s->recorded, 2);
    s->context.cards = nullptr;
}

// The sale window's state label while the bank step waits for the
// terminal reads what runs, in green; a refusal turns it into the failure,
// in red, with the retry offered; the retried payment runs again and its
// success moves the chain on to the receipt.
TEST_F(DemoRegisterSale, TheStateLabelShowsTheRunningCardStepAndThenItsFailure)
{
    PaymentCardTerminal terminal;
    s->context.cards = &terminal;
    TWareEntry& entry = *s->entry;
    ASSERT_TRUE(entry.AddHotKeyWare(2)) << "coffee by F2";
    TShopSaleFinisher& f = *s->finisher;
    f.paymentType = 0x50000005;
    f.terminal = 4;
    f.Accept(entry.Lines());
    ASSERT_TRUE(f.Busy());
    EXPECT_EQ(f.View().stateText, "Дебетование карты");
    EXPECT_TRUE(f.View().stateGreen);
    EXPECT_FALSE(f.View().acceptEnabled) << "nothing to accept while the terminal works";
    TShopCardResult refused;
    refused.tranId = 501;
    refused.success = false;
    refused.code = -6;
    // A refusal is still an event of this step, so it is taken and true comes back. The failure
    // shows in the view and in the chain, which stays at the bank step until the operator retries
    // or declines.
    ASSERT_TRUE(f.HandleCardEvent(refused));
    EXPECT_EQ(f.View().stateText, "Ошибка при дебетовании карты");
    EXPECT_FALSE(f.View().stateGreen);
    EXPECT_EQ(f.View().acceptCaption, "Повтор дебетования");
    f.Accept(entry.Lines());  // the retry
    EXPECT_EQ(f.View().stateText, "Дебетование карты");
    EXPECT_TRUE(f.View().stateGreen);
    TShopCardResult done;
    // The retry sends a new request, which the terminal numbers 502. An answer with the old 501
    // would no longer belong to the step.
    done.tranId = 502;
    done.success = true;
    ASSERT_TRUE(f.HandleCardEvent(done));
    EXPECT_NE(f.View().stateText, "Ошибка при дебетовании карты") << "the step succeeded";
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(s->recorded, 1);
    s->context.cards = nullptr;
}

// A ware whose group keeps it off smart cards stops a card sale before any
// step: nothing is taken from stock or recorded; the same lines go on in cash.
TEST_F(DemoRegisterSale, AWareOffSmartCardsStopsACardSaleBeforeItsSteps)
{
    PaymentCardTerminal terminal;
    s->context.cards = &terminal;
    // The group is changed behind the storage's back, directly in the database. FlushCaches makes
    // the storage read it again; otherwise it could go on with what it loaded earlier.
    s->connection->Exec("UPDATE WareGroups SET AllowSmartCardPayment = 0 WHERE GroupCode = 2");
    s->storage->FlushCaches();
    TWareEntry& entry = *s->entry;
    entry.AddBarcode("4600000000015");
    ASSERT_TRUE(entry.AddHotKeyWare(2)) << "coffee by F2";
    TShopSaleFinisher& f = *s->finisher;
    f.paymentType = 0x50000005;
    f.terminal = 4;
    f.Accept(entry.Lines());
    EXPECT_FALSE(f.Busy());
    ASSERT_EQ(s->errors.size(), 1u);
    EXPECT_EQ(s->errors[0], "Товар \"Кофе в зёрнах\" нельзя продавать по смарт-карте");
    EXPECT_TRUE(terminal.kinds.empty()) << "the terminal was not asked";
    // The check comes ahead of the stock step, so the 8.5 of coffee is untouched and there is
    // nothing to roll back. One barred ware stops the whole sale, water included.
    EXPECT_DOUBLE_EQ(s->Amount(102), 8.5);
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 0);

    s->errors.clear();
    // The finisher is idle again after the refusal, so the same lines can be accepted at once when
    // the payment is switched to cash with no terminal.
    f.paymentType = 0;
    f.terminal = -1;
    f.paidSumField = Currency::FromInt(1500);
    f.Accept(entry.Lines());
    EXPECT_TRUE(f.Busy()) << "cash takes every ware";
    EXPECT_TRUE(s->errors.empty()) << s->errors.front();
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_EQ(s->recorded, 1);
    s->context.cards = nullptr;
}

// An agent's ware goes on its own receipt naming its principal: a valid INN
// and the normalised phone are printed; an INN or a phone that fails its
// check is left off the receipt and noted in the event log with the ware.
TEST_F(DemoRegisterSale, AnAgentsReceiptNamesItsPrincipalAndLeavesOutWhatFailsItsCheck)
{
    // The last digit of a ten-digit INN is a check digit. The first nine of 7707083893, weighted
    // 2, 4, 10, 3, 5, 9, 4, 6, 8, add up to 267; 267 modulo 11 is 3, which matches the last digit,
    // while 7707083894 fails. The phone loses its punctuation and its leading 8 becomes +7.
    const struct {
        const char* name;
        const char* inn;
        const char* phones;
        const char* printedInn;
        const char* printedPhone;
        std::vector<std::string> notes;
    } rows[] = {
        {"valid INN and a phone to normalise", "7707083893", "8 (912) 345-67-89", "7707083893", "+79123456789", {}},
        {"bad check digit and a short phone", "7707083894", "12-34", "", "",
         {"Для товара Вода питьевая 0,5 л неверно задан ИНН поставщика агента. Печать ИНН  в чеке пропущена",
          "Для товара Вода питьевая 0,5 л неверно задан телефон поставщика агента. Печать телефона в чеке "
          "пропущена"}},
        {"no INN and no phone", "", "", "", "", {}},
    };
    s->context.eventLog = s->log.get();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::int32_t> asked;
        // Stands in for the contractor lookup: number 7 is known and any other gives false. It
        // notes each number asked for and is set anew for each row, because it refers to the row
        // and to a list that lives for one pass.
        s->context.contractor = [&](std::int32_t id, TContractor& c) {
            asked.push_back(id);
            if (id != 7) return false;
            c = {7, "ООО Поставщик", r.phones, r.inn};
            return true;
        };
        // The event log and the tape both grow from row to row. Their sizes are kept here so that
        // the checks look at what this sale added and not at an earlier row's principal or notes.
        const std::size_t blocksBefore = s->link.Records().size();
        const std::size_t tapeBefore = Tape().size();
        const auto printed = [&](const std::string& text) {
            const std::vector<std::string> tape = Tape();
            for (std::size_t i = tapeBefore; i < tape.size(); ++i)
                if (tape[i].find(text) != std::string::npos) return true;
            return false;
        };
        TWareEntry& entry = *s->entry;
        entry.Clear();
        entry.AddBarcode("4600000000015");
        ASSERT_TRUE(entry.AddHotKeyWare(2));
        ASSERT_EQ(entry.Lines().size(), 2u);
        // Just the water is given to the agent. The coffee stays an ordinary ware, so the sale
        // needs more than one receipt.
        entry.Lines()[0].AgentAttribute = 64;
        entry.Lines()[0].AgentOwnerContractorID = 7;
        TShopSaleFinisher& f = *s->finisher;
        f.paidSumField = Currency::FromInt(2000);
        f.Accept(entry.Lines());
        ASSERT_TRUE(f.Busy());
        // Each pass hands over the event of one receipt, and the finisher then moves on to the
        // next step. Should an event fail to come, the assertion leaves the test, so the loop
        // cannot run for ever.
        while (f.Busy())
            ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher)) << "a receipt step waits";
        EXPECT_TRUE(s->errors.empty()) << s->errors.front();
        EXPECT_NE(std::find(asked.begin(), asked.end(), 7), asked.end()) << "the agent's receipt read its principal";
        EXPECT_TRUE(printed("  наименование: ООО Поставщик"));
        EXPECT_TRUE(printed(std::string("  ИНН: ") + r.printedInn));
        EXPECT_TRUE(printed(std::string("  телефон: ") + r.printedPhone));
        // With nothing expected, the check above is met by the bare label. This one makes sure
        // that the number itself does not follow it: the rejected INN begins with 77, and the
        // rejected phone in the next check begins with 1.
        if (*r.printedInn == 0) {
            EXPECT_FALSE(printed("  ИНН: 77")) << "the failed INN is not printed";
        }
        if (*r.printedPhone == 0) {
            EXPECT_FALSE(printed("  телефон: 1")) << "the failed phone is not printed";
        }
        std::vector<std::string> notes;
        const auto records = s->link.Records();
        // The sale writes records of other types too, and the cast lets through the audit messages
        // alone. The comparison is exact, so a note too many, or notes in another order, would
        // also fail.
        for (std::size_t i = blocksBefore; i < records.size(); ++i)
            if (auto* audit = dynamic_cast<data::TAuditLogMessageRec*>(records[i].get()))
                notes.push_back(audit->msg);
        EXPECT_EQ(notes, r.notes);
    }
}

// The same sale through the workstation's card manager and the scripted
// test driver: the bank step waits for the driver's payment, whose result
// the adapter hands on in the main thread.
TEST_F(DemoRegisterSale, ASalePaidByPaymentCardGoesThroughTheCardManager)
{
    ::station::testing::Boxes boxes;
    // The dialog service is shared by the process and boxes is a local object, so the previous
    // service is kept here and put back at the end of the test.
    core::IDialogService* previousDialogs = core::SetDialogService(&boxes);
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    driver.Script("DoCashCardTransaction", 0);
    // The terminal's slip comes as one text with line breaks; on the tape below it appears as two
    // lines, OPLATA 1200.00 and KARTA 4276.
    driver.Script("QueryCheckLines", 0, "OPLATA 1200.00\r\nKARTA 4276");
    terminals::TCardReaderDriverManager drivers;
    drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
    terminals::TCardTermDescriptor d;
    d.termID = 4;
    d.termName = "T4";
    d.userTermName = "Банк";
    d.driverIndex = 0;
    d.flags = 0x5F;
    d.cashCardPaymentID = 4;  // 0x50000005
    d.checkCopyNeeded = true;
    drivers.SetTerminals({d});
    {
        ::station::testing::TStartedCardManager started(*dispatcher.operator->(), drivers, s->folder, s->folder);
        TCardReaderManager& manager = started.Manager();
        ASSERT_TRUE(started.Started());
        TShopCardManager cards(manager, *dispatcher.operator->());
        // Closes the circle: the finisher asks the card manager through the context, and the
        // manager brings the result back here. The returned value says whether a step of the chain
        // took it.
        cards.SetResultSink([&](const TShopCardResult& r) { return s->finisher->HandleCardEvent(r); });
        s->context.cards = &cards;

        TWareEntry& entry = *s->entry;
        ASSERT_TRUE(entry.AddHotKeyWare(2)) << "coffee by F2";
        TShopSaleFinisher& f = *s->finisher;
        f.paymentType = 0x50000005;
        f.terminal = 4;
        f.Accept(entry.Lines());
        ASSERT_TRUE(f.Busy());
        ASSERT_TRUE(f.Current());
        EXPECT_STREQ(f.Current()->LogName(), "TBankCardPaymentStateHandler");
        // The driver answers on its own time, so the test waits until the bank step gives way to
        // the receipt. The wait also ends if the chain stops being busy, and then DeliverReceipt
        // finds no receipt step and fails the test at once.
        ASSERT_TRUE(dispatcher->WaitUntil(
            [&] { return !f.Busy() || dynamic_cast<TReceiptStateHandler*>(f.Current()) != nullptr; }, 20000));
        ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
        EXPECT_FALSE(f.Busy());
        EXPECT_EQ(s->recorded, 1);
        EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks WHERE PaymentID = " + std::to_string(0x50000005)), 1);
        EXPECT_NE(driver.Calls().find(",op=3,flags=0,"), std::string::npos) << driver.Calls();
        EXPECT_EQ(cards.PendingCount(), 0u);
        // The terminal's slip, under the terminal's name and the outcome,
        // and then its copy, both printed when the terminal answered, before
        // the receipt.
        const std::vector<std::string> tape = Tape();
        const std::vector<std::string> slip = {"НЕФИСКАЛЬНЫЙ ДОКУМЕНТ", "Терминал Банк", "Операция успешно выполнена",
                                               "OPLATA 1200.00", "KARTA 4276"};
        const std::vector<std::string> copy = {"НЕФИСКАЛЬНЫЙ ДОКУМЕНТ", "Копия чека терминала", "OPLATA 1200.00",
                                               "KARTA 4276"};
        // Each document must stand on the tape as an unbroken run of lines. The second line
        // differs, the terminal's name in one and the copy's title in the other, so one search
        // cannot find the other document.
        const auto slipAt = std::search(tape.begin(), tape.end(), slip.begin(), slip.end());
        const auto copyAt = std::search(tape.begin(), tape.end(), copy.begin(), copy.end());
        EXPECT_NE(slipAt, tape.end());
        EXPECT_NE(copyAt, tape.end());
        EXPECT_LT(slipAt, copyAt);
        const auto receiptAt = std::find_if(tape.begin(), tape.end(),
                                            [](const std::string& line) { return line.find("Кофе") != std::string::npos; });
        EXPECT_LT(slipAt, receiptAt) << "the slip is printed when the terminal answers";
        s->context.cards = nullptr;
        driver.Release();
        manager.Shutdown();
    }
    core::SetDialogService(previousDialogs);
}

// The workstation's card manager with the bonus schemes' answer and the
// bonus terminal given by the test: the scripted driver reports no bonus
// capability and the demo station has no schemes.
class BonusSchemes : public IShopCards {
public:
    // Passes the card operations on to the real manager and answers the bonus questions itself. It
    // keeps a reference, so the manager must outlive it; in the test it is declared right after
    // the manager and is destroyed before it.
    BonusSchemes(TShopCardManager& cards, std::int32_t terminal) : cards_(cards), terminal_(terminal) {}
    std::int32_t DebitMoneyCard(const TShopCardOp& op) override { return cards_.DebitMoneyCard(op); }
    std::int32_t DebitMoneyLnrCard(const TShopCardOp& op) override { return cards_.DebitMoneyLnrCard(op); }
    std::int32_t PreDebitMoneyLnrCard(const TShopCardOp& op) override { return cards_.PreDebitMoneyLnrCard(op); }
    std::int32_t RefundMoneyCard(const TShopCardOp& op) override { return cards_.RefundMoneyCard(op); }
    std::int32_t RefundMoneyLnrCard(const TShopCardOp& op) override { return cards_.RefundMoneyLnrCard(op); }
    std::int32_t CashCardTransaction(std::int32_t terminal, int kind, const TShopCardOp& op) override
    {
        return cards_.CashCardTransaction(terminal, kind, op);
    }
    std::int32_t BonusCardTransaction(const TShopCardOp& op, bool refund) override
    {
        return cards_.BonusCardTransaction(op, refund);
    }
    bool TermAllowsOp(std::int32_t terminal, int kind) override { return cards_.TermAllowsOp(terminal, kind); }
    std::int32_t MoneyLnrCardTypeId(std::int32_t terminal) override { return cards_.MoneyLnrCardTypeId(terminal); }
    bool IsCashCardPayment(std::int32_t terminal, std::int32_t payment) override
    {
        return cards_.IsCashCardPayment(terminal, payment);
    }
    bool IsCashCardDscPayment(std::int32_t terminal, std::int32_t payment) override
    {
        return cards_.IsCashCardDscPayment(terminal, payment);
    }
    bool WaresAccrueBonuses() override { return true; }
    bool WaresPayWithBonuses() override { return true; }
    std::int32_t BonusTerminal() override { return terminal_; }
    // Says that the sale may both earn bonuses and be paid with them, whatever the wares and the
    // sum. The driver sees this as accrue=1 and pay=1 in its call.
    bool CalcBonusAndDiscount(const data::TWareRecords&, Currency, std::int32_t, bool& bonus, bool& discount) override
    {
        bonus = discount = true;
        return true;
    }

private:
    TShopCardManager& cards_;
    std::int32_t terminal_;
};

// A cash sale whose bonus card pays a part through the card manager and the
// scripted driver: the bill turns LNR on the bonus terminal and stops for
// the cash rest; the rest is paid in cash, or by the payment card the
// operator picks, which the rest step then debits.
TEST_F(DemoRegisterSale, ABonusCardPaysPartOfACashSaleAndTheRestIsAsked)
{
    ::station::testing::Boxes boxes;
    core::IDialogService* previousDialogs = core::SetDialogService(&boxes);
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    // The sale is 1200. Of the scripted answer, the 500 turns up in the bill as the discount and
    // the 700 as the sum still to be paid: 1200 - 500 = 700.
    driver.Script("BonusCardTransaction", 0, "700;0;1;500");
    driver.Script("DoCashCardTransaction", 0);
    terminals::TCardReaderDriverManager drivers;
    drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
    terminals::TCardTermDescriptor d;
    d.termID = 4;
    d.termName = "T4";
    d.userTermName = "Бонусы";
    d.driverIndex = 0;
    d.flags = 0x5F;
    d.cashCardPaymentID = 4;  // 0x50000005
    d.moneyLnrCardTypeID = 3;
    drivers.SetTerminals({d});
    {
        ::station::testing::TStartedCardManager started(*dispatcher.operator->(), drivers, s->folder, s->folder);
        TCardReaderManager& manager = started.Manager();
        ASSERT_TRUE(started.Started());
        TShopCardManager cards(manager, *dispatcher.operator->());
        BonusSchemes schemes(cards, 4);
        cards.SetResultSink([&](const TShopCardResult& r) { return s->finisher->HandleCardEvent(r); });
        s->context.cards = &schemes;
        TShopSaleFinisher& f = *s->finisher;
        int paymentChanges = 0;
        f.onPaymentChanged = [&] { ++paymentChanges; };
        TPaymentTypeRec bank;
        bank.Name = "Банковская карта";
        bank.PaymentId = 0x50000005;
        bank.TermId = 4;
        f.restPaymentTypes = [&](std::int32_t) { return TPaymentTypeRecs{bank}; };

        // The declined case must stay first: it checks that nothing has been recorded yet, which
        // would not hold after one of the other cases.
        const struct {
            const char* name;
            bool restByCard, cardRefused, declined;
        } cases[] = {{"declined: the bonuses go back and the sale is cash again", false, false, true},
                     {"the rest in cash", false, false, false},
                     {"the rest by a payment card", true, false, false},
                     {"the payment card refused, the rest goes back to LNR and cash", true, true, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            s->entry->Clear();
            ASSERT_TRUE(s->entry->AddHotKeyWare(2)) << "coffee by F2";
            // Each pass starts from cash with no terminal, because the finisher changes both
            // fields when the bonuses are taken and the previous case may have left the LNR or the
            // bank card there.
            f.paymentType = 0;
            f.terminal = -1;
            f.Accept(s->entry->Lines());
            ASSERT_TRUE(f.Busy());
            EXPECT_STREQ(f.Current()->LogName(), "TBonusCardStateHandler");
            // The bonus transaction runs through the driver, so its result comes later. Once it is
            // taken, the chain goes on to the step for the rest and stops there, which the bill
            // shows through AwaitingCash.
            ASSERT_TRUE(dispatcher->WaitUntil([&] { return f.Bill() && f.Bill()->AwaitingCash; }, 20000));
            const TBillInfo& bill = *f.Bill();
            EXPECT_EQ(bill.PaymentType, -2) << "the bonuses' part is an LNR payment";
            EXPECT_EQ(bill.TerminalId, 4);
            EXPECT_EQ(bill.DiscountSum, Currency::FromInt(500));
            EXPECT_EQ(bill.PaidSum, Currency::FromInt(700));
            EXPECT_EQ(bill.LnrCardTypeId, 3);
            EXPECT_EQ(f.paymentType, -2) << "the window shows the LNR payment";
            EXPECT_EQ(f.terminal, 4);
            EXPECT_STREQ(f.Current()->LogName(), "TBankCardPaymentStateHandler") << "stopped before the rest";
            EXPECT_EQ(f.View().stateText, "Введите сумму, уплаченную клиентом");
            EXPECT_EQ(f.View().totalText, " = 1200.00 - 500.00 = 700.00");
            const std::string calls = driver.Calls();
            EXPECT_NE(calls.find("sum=1200.00,accrue=1,pay=1,"), std::string::npos) << calls;
            if (c.declined) {
                s->answers = {true};
                // Bonuses have already been taken, so declining cannot end the sale at once: a
                // refund goes to the driver first, and the test waits until the chain is done with
                // it. After that the payment fields are back to what they were before the bonuses.
                f.Decline();
                EXPECT_EQ(s->questions.back(), "Отменить продажу?");
                ASSERT_TRUE(dispatcher->WaitUntil([&] { return !f.Busy(); }, 20000));
                EXPECT_EQ(f.paymentType, 0) << "paid in cash again";
                EXPECT_EQ(f.terminal, -1);
                EXPECT_NE(driver.Calls().find("BonusCardTransaction(1,"), std::string::npos) << "the bonuses refunded";
                EXPECT_EQ(s->recorded, 0);
                EXPECT_EQ(cards.PendingCount(), 0u);
                // A declined sale has no receipt to deliver and no row to check, so the rest of
                // the pass is skipped.
                continue;
            }
            if (c.restByCard) {
                // The script is set again in each pass that pays by card, or the answer of an
                // earlier case would still be in force.
                driver.Script("DoCashCardTransaction", c.cardRefused ? -5 : 0);
                TPaymentTypeRec lnr;
                lnr.Name = "ЛНР";
                lnr.PaymentId = -2;
                lnr.TermId = 4;
                // The first argument is the payment picked for the rest, the second the one to
                // fall back on. When the card is refused and given up, the bill returns to the
                // second: payment -2 on terminal 4.
                f.SetRestPayment(bank, lnr);
                EXPECT_EQ(f.paymentType, 0x50000005);
                f.Accept(s->entry->Lines());
                ASSERT_TRUE(f.Busy());
                EXPECT_STREQ(f.Current()->LogName(), "TBankCardPaymentStateHandler");
                if (c.cardRefused) {
                    // A refused step stays the current one and just stops being active, so the
                    // wait looks at IsActive and not at a change of step.
                    ASSERT_TRUE(dispatcher->WaitUntil([&] { return !f.Current()->IsActive(); }, 20000));
                    EXPECT_FALSE(f.Current()->Succeeded());
                    s->answers = {true};
                    // At this point Decline gives up the card operation and not the sale, as its
                    // question shows. The chain stays busy, the bonuses stay taken, and the bill
                    // waits for cash as it did before the card was picked.
                    f.Decline();
                    EXPECT_EQ(s->questions.back(), "Отменить операцию по карте?");
                    ASSERT_TRUE(f.Busy()) << "the sale goes on";
                    EXPECT_EQ(f.Bill()->PaymentType, -2);
                    EXPECT_EQ(f.Bill()->TerminalId, 4);
                    EXPECT_TRUE(f.Bill()->AwaitingCash);
                    EXPECT_EQ(f.paymentType, -2);
                    EXPECT_EQ(f.View().stateText, "Введите сумму, уплаченную клиентом");
                    f.Accept(s->entry->Lines());  // the cash is given
                } else {
                    ASSERT_TRUE(dispatcher->WaitUntil(
                        [&] { return dynamic_cast<TReceiptStateHandler*>(f.Current()) != nullptr; }, 20000));
                    EXPECT_NE(driver.Calls().find(",op=3,flags=0,"), std::string::npos) << "the rest debited";
                }
            } else {
                // The customer gives 1000 for the 700 left: the receipt and
                // the recorded sale take it.
                f.paidSumField = Currency::FromInt(1000);
                f.Accept(s->entry->Lines());
                EXPECT_EQ(f.Bill()->PaidSum, Currency::FromInt(1000));
            }
            ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
            if (!c.restByCard) {
                // Not the whole sum, of which the bonuses paid a part, as
                // the cash given.
                std::string given, change;
                // The tape still holds the receipts of earlier cases, so the loop runs to the end
                // and keeps the last match, that of this sale. Calling rfind with position 0
                // accepts entries that begin with the word. With 1000 given for 700 the change is
                // 300.
                for (const std::string& e : Tape()) {
                    if (e.rfind("УПЛАЧЕНО", 0) == 0) given = e;
                    if (e.rfind("СДАЧА", 0) == 0) change = e;
                }
                EXPECT_NE(given.find("1000.00"), std::string::npos) << given;
                EXPECT_NE(change.find("300.00"), std::string::npos) << change;
                EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks WHERE PaidSum = 1000"), 1);
                // The bonuses' part is recorded as the LNR part of the bonus
                // terminal, which a return refunds.
                EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks WHERE PaidSum = 1000 AND LnrCardTermID = 4 "
                                   "AND LnrCardDebitTranID IS NOT NULL"),
                          1);
            }
            EXPECT_FALSE(f.Busy());
            EXPECT_EQ(cards.PendingCount(), 0u);
        }
        // Of the four cases the declined one leaves no record. The rest in cash and the refused
        // card both end as payment -2, and the accepted card ends as a bank payment: 2 + 1 = 3.
        EXPECT_EQ(s->recorded, 3);
        EXPECT_GE(paymentChanges, 3);
        EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks WHERE PaymentID = -2"), 2);
        EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks WHERE PaymentID = " + std::to_string(0x50000005)), 1);
        s->context.cards = nullptr;
        driver.Release();
        manager.Shutdown();
    }
    core::SetDialogService(previousDialogs);
}

// The buyer asked when a sale is accepted goes on its receipt; a buyer's
// dialog given up starts nothing of the sale.
TEST_F(DemoRegisterSale, TheBuyersDataGoesOnTheReceipt)
{
    TShopSaleFinisher& f = *s->finisher;
    int asked = 0;
    bool given = false;
    // The buyer's data is filled in even when the dialog is given up, so it is the returned value
    // that decides whether the sale starts. The same callback serves both attempts.
    f.customerData = [&](devices::TCustomerInfo& customer) {
        ++asked;
        customer.Name = "Иванов Иван";
        customer.TaxNumber = "7707083893";
        customer.Email = "ivan@example.ru";
        customer.SenderEmail = "shop@example.ru";
        return given;
    };
    ASSERT_TRUE(s->entry->AddHotKeyWare(2)) << "coffee by F2";
    // Read before the first Accept, so that a stock step run in spite of the cancelled dialog
    // would show as a difference.
    const double stock = s->Amount(102);
    f.Accept(s->entry->Lines());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.Busy()) << "the dialog was cancelled";
    EXPECT_DOUBLE_EQ(s->Amount(102), stock) << "no stock taken";
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 0);

    given = true;
    f.Accept(s->entry->Lines());
    ASSERT_TRUE(f.Busy());
    ASSERT_NE(f.Bill(), nullptr);
    EXPECT_EQ(f.Bill()->Customer.Name, "Иванов Иван");
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_EQ(s->recorded, 1);
    EXPECT_TRUE(TapeHas("Почта покупателя: ivan@example.ru"));
    EXPECT_TRUE(TapeHas("Почта отправителя: shop@example.ru"));
    EXPECT_TRUE(TapeHas("Покупатель: Иванов Иван"));
    EXPECT_TRUE(TapeHas("ИНН покупателя: 7707083893"));
}

// A statement client with a tenth off its receipts: the bill carries the
// discount and the account pays the discounted sum the receipt asks.
TEST_F(DemoRegisterSale, AStatementClientsReceiptDiscountIsWhatTheAccountPays)
{
    // An account that allows any debit and notes the sums, so the test sees exactly what the
    // finisher asks it to pay.
    struct Account : IShopAccount {
        std::vector<Currency> debited;
        bool CanDebitWares(const std::vector<data::TWareRecord>&, Currency) override { return true; }
        void DebitWares(const std::vector<data::TWareRecord>&, const std::string&, Currency sum) override
        {
            debited.push_back(sum);
        }
        Currency AvailableSum() override { return Currency::FromInt(5000); }
    } account;
    s->context.account = &account;
    s->MakeFinisher();
    TShopSaleFinisher& f = *s->finisher;
    f.paymentType = 0x20000000 | 12;
    f.clientDiscountedTotal = [](Currency total) { return ReceiptDiscountedTotal(3, 10, total); };
    ASSERT_TRUE(s->entry->AddHotKeyWare(2));
    f.Accept(s->entry->Lines());
    ASSERT_TRUE(f.Busy());
    ASSERT_TRUE(f.Bill());
    // A tenth of 1200 is 120, which leaves 1080. The bill and the debit must agree, or the client
    // would pay another sum than the one on the receipt.
    EXPECT_EQ(f.Bill()->DiscountSum, Currency::FromInt(120));
    ASSERT_EQ(account.debited.size(), 1u);
    EXPECT_EQ(account.debited[0], Currency::FromInt(1080));
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_EQ(s->recorded, 1);
    s->context.account = nullptr;
}

// The statement step fails after the stock has been taken. The chain does not unwind by itself: it
// stays at the failed step until the operator retries or declines, and declining gives the stock
// back.
TEST_F(DemoRegisterSale, AStatementSaleAboveTheBalanceIsRefusedWithIt)
{
    struct Account : IShopAccount {
        Currency balance = Currency::FromInt(100);
        int debits = 0;
        // The balance of 100 does not cover the coffee at 1200, so the answer is no and DebitWares
        // must not be called at all; debits staying at 0 shows that.
        bool CanDebitWares(const std::vector<data::TWareRecord>&, Currency sum) override { return sum <= balance; }
        void DebitWares(const std::vector<data::TWareRecord>&, const std::string&, Currency sum) override
        {
            balance -= sum;
            ++debits;
        }
        Currency AvailableSum() override { return balance; }
    } account;
    // No payment type is set in this test: an account in the context is enough to bring the
    // statement step into the chain. The finisher is built again with the account in place.
    s->context.account = &account;
    s->MakeFinisher();
    ASSERT_TRUE(s->entry->AddHotKeyWare(2));
    s->finisher->Accept(s->entry->Lines());
    ASSERT_TRUE(s->finisher->Busy()) << "stopped at the failed statement step";
    EXPECT_STREQ(s->finisher->Current()->LogName(), "TListPaymentStateHandler");
    ASSERT_FALSE(s->errors.empty());
    EXPECT_EQ(s->errors.back(), "Продажа товаров по счёту невозможна: на счету лишь 100.00");
    EXPECT_EQ(s->finisher->View().stateText, "Ошибка дебетования счёта");
    EXPECT_EQ(s->finisher->View().acceptCaption, "Повторить дебетование счёта");
    EXPECT_EQ(account.debits, 0);
    EXPECT_EQ(account.balance, Currency::FromInt(100)) << "the account is untouched";

    // Given up: the stock goes back, nothing is recorded.
    s->answers = {true};
    s->finisher->Decline();
    EXPECT_EQ(s->questions.back(), "Отменить продажу?");
    EXPECT_FALSE(s->finisher->Busy());
    // Accept had taken one unit, and the rollback of the stock step brings the amount back to 8.5.
    EXPECT_DOUBLE_EQ(s->Amount(102), 8.5);
    EXPECT_EQ(s->recorded, 0);
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 0);
}

// The receipt is already printed when the storage refuses, so the sale cannot be undone. It counts
// as finished, the event log and the cash take it at once, and the database rows wait among the
// pending records until a retry succeeds.
TEST_F(DemoRegisterSale, ARecordingTheStorageRefusesIsKeptAndWrittenLater)
{
    ASSERT_TRUE(s->entry->AddHotKeyWare(1));
    // Renaming the table makes the insert of the lines fail while the rest of the database works.
    // The head of the check, written in the same transaction, must then not remain alone.
    s->connection->Exec("ALTER TABLE WareSell RENAME TO WareSellAway");
    s->finisher->Accept(s->entry->Lines());
    ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
    EXPECT_FALSE(s->finisher->Busy());
    ASSERT_EQ(s->told.size(), 1u);
    EXPECT_NE(s->told[0].find("Она сохранена и будет записана"), std::string::npos) << s->told[0];
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 0) << "rolled back as one transaction";
    EXPECT_EQ(s->pending->Count(), 1);
    EXPECT_EQ(s->Records(12), 1) << "the event log has the sale once";
    EXPECT_EQ(s->cash.shopCashSales, Currency::FromInt(45));

    // Still refused: it waits on; then written once, and only once.
    EXPECT_EQ(s->pending->RetryAll(*s->storage), 1);
    s->connection->Exec("ALTER TABLE WareSellAway RENAME TO WareSell");
    EXPECT_EQ(s->pending->RetryAll(*s->storage), 0);
    EXPECT_EQ(s->pending->Count(), 0);
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 1);
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareSell WHERE WareCode = 101"), 1);
    EXPECT_EQ(s->pending->RetryAll(*s->storage), 0);
    EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 1);
}

// The card's row is extra to the sale: if it cannot be written, the check stays recorded, nothing
// is left pending and the failure goes to the log file. A refused sale line, by contrast, sends
// the whole recording to the pending records.
TEST_F(DemoRegisterSale, ADiscountCardsSaleLeavesOneRowOfItsCardAndDiscount)
{
    struct Row {
        const char* name;
        const char* card;
        bool tableGone;
        bool offEcr;  // a payment that stays off the register
        int rows;
        double discount;
    } rows[] = {
        {"a discount card's group", "2770000012345", false, false, 1, 9.0},
        {"a group without a card text", "", false, false, 0, 0},
        {"a payment off the register counts no discount", "2770000012345", false, true, 1, 0},
        {"the card's row refused: the sale stays", "2770000012345", true, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The checks below count the rows of the whole table, so each case starts with empty ones.
        s->connection->Exec("DELETE FROM WareChecks");
        s->connection->Exec("DELETE FROM WareSell");
        s->finisher.reset();
        // Copied so that the callback holds a value of its own: it stays in the context after this
        // pass of the loop has ended.
        const bool offEcr = r.offEcr;
        s->context.isNonFiscalPaymentType = [offEcr](std::int32_t) { return offEcr; };
        s->MakeFinisher();
        s->entry->Clear();
        // Takes 4.50 off the 45.00 of a bottle. Two bottles give 2 x 4.50 = 9.00, the discount
        // expected in the card's row.
        s->entry->linePrice = [](const TSaleLine& line) { return line.OrigPrice - Currency::FromDouble(4.5); };
        ASSERT_TRUE(s->entry->AddHotKeyWare(1));
        ASSERT_TRUE(s->entry->AddHotKeyWare(1));
        if (r.tableGone) s->connection->Exec("ALTER TABLE dsc_Ware_Sell RENAME TO dsc_Ware_Sell_Away");
        s->finisher->discountCardText = r.card;
        s->finisher->Accept(s->entry->Lines());
        // A payment that stays off the register has no receipt to wait for, so the chain has
        // already run to its end inside Accept.
        if (!r.offEcr) {
            ASSERT_TRUE(DeliverReceipt(*s, events, dispatcher));
        }
        EXPECT_FALSE(s->finisher->Busy());
        EXPECT_EQ(s->Count("SELECT COUNT(*) FROM WareChecks"), 1) << "the sale is recorded";
        EXPECT_EQ(s->pending->Count(), 0);
        if (r.tableGone) {
            // The table gets its name back before the query below, which needs it, and before the
            // next case.
            s->connection->Exec("ALTER TABLE dsc_Ware_Sell_Away RENAME TO dsc_Ware_Sell");
            std::ifstream in(s->folder + "/waresell.log");
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(log.find("Insert in dsc_ware_sell failed"), std::string::npos) << "the failure is logged";
        }
        const auto found = s->connection->Query("SELECT dsc_CardNum, sum_Discount, check_Time FROM dsc_Ware_Sell").Rows;
        ASSERT_EQ(static_cast<int>(found.size()), r.rows);
        if (r.rows == 1) {
            EXPECT_EQ(rtl::VarToStr(found[0][0]), r.card);
            EXPECT_DOUBLE_EQ(rtl::VarToDouble(found[0][1]), r.discount) << "4.50 off each of two bottles";
            EXPECT_FALSE(rtl::VarIsNull(found[0][2]));
        }
        s->connection->Exec("DELETE FROM dsc_Ware_Sell");
    }
    s->entry->linePrice = nullptr;
    s->context.isNonFiscalPaymentType = nullptr;
}

TEST_F(DemoRegisterSale, AnAuxiliaryWorkstationWithoutTheLinkRefusesTheStockStep)
{
    // The stock belongs to the main computer, and without a link to it the first step of the chain
    // fails. Nothing has been done before that step, so the 48 bottles stay as they are and
    // declining has nothing to give back.
    s->context.mainComputer = false;
    ASSERT_TRUE(s->entry->AddHotKeyWare(1));
    s->finisher->Accept(s->entry->Lines());
    ASSERT_TRUE(s->finisher->Busy());
    ASSERT_FALSE(s->errors.empty());
    EXPECT_EQ(s->errors.back(), "Не удалось обновить остатки товара: Нет связи с главным компьютером");
    EXPECT_EQ(s->finisher->View().acceptCaption, "Повторить обновление остатков");
    EXPECT_DOUBLE_EQ(s->Amount(101), 48);
    s->answers = {true};
    s->finisher->Decline();
    EXPECT_FALSE(s->finisher->Busy());
}

// ---- On a register that fails when told ----

bool DeliverReceiptWithEvents(ShopSaleStation& s, devices::testing::WorkerSide& side)
{
    // The same guard as in DeliverReceipt: no receipt step or no queued transaction gives false at
    // once. The event is awaited through the worker side, which owns the register in these tests.
    auto* receipt = dynamic_cast<TReceiptStateHandler*>(s.finisher->Current());
    if (!receipt || receipt->EcrTranId() < 0)
        return false;
    const devices::TEcrEventRef e = side.Await(receipt->EcrTranId());
    return e && s.finisher->HandleEcrEvent(*e);
}

// The register multiplies price by quantity itself, so it must be given the price after all
// discounts; the discount goes beside it for information. Each row compares the price and discount
// sent with those worked out by hand.
TEST(ShopSaleChain, TheRegistersWareCarriesThePricePaidWithTheDiscountBesideIt)
{
    struct Row {
        const char* name;
        double origPrice, price, amount;
        // Kind 1 takes the value off each unit, so 45 with 5 gives 40. Kind 2 makes the value the
        // new price, so 45 with 38 gives 38 and a discount of 7.
        std::int32_t lineDiscountKind;
        double lineDiscountValue;
        double receiptShare;  // the line's part of the receipt's discount
        bool withPrices;
        // The price is the line's cost divided by its amount: 2 x 45 less a share of 10 is 80, so
        // 40 a unit. The discount is the original price less that, here 5, and 0 when the line has
        // no original price. For a payment off the register both are 0.
        double ecrPrice, ecrDiscount;
    } rows[] = {
        {"no discount", 45, 45, 2, 0, 0, 0, true, 45, 0},
        {"a discount group's price", 45, 40.5, 1, 0, 0, 0, true, 40.5, 4.5},
        {"a discount group on two", 45, 40.5, 2, 0, 0, 0, true, 40.5, 4.5},
        {"a terminal's discount per unit", 45, 45, 2, 1, 5, 0, true, 40, 5},
        {"a terminal's discounted price", 45, 45, 2, 2, 38, 0, true, 38, 7},
        {"a returned discounted line", 45, 40.5, 1, 0, 0, 0, true, 40.5, 4.5},
        {"a share of the receipt's discount", 45, 45, 2, 0, 0, 10, true, 40, 5},
        {"a line without its original price", 0, 30, 1, 0, 0, 0, true, 30, 0},
        {"a payment off the register", 45, 40.5, 1, 0, 0, 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        data::TWareRecord line;
        line.Code = 101;
        line.Name = "Вода";
        line.OrigPrice = Currency::FromDouble(r.origPrice);
        line.Price = Currency::FromDouble(r.price);
        line.Amount = r.amount;
        line.EcrSection = 3;
        line.LineDiscountKind = r.lineDiscountKind;
        line.LineDiscountValue = r.lineDiscountValue;
        const Currency cost = DiscountedLineCost(line) - Currency::FromDouble(r.receiptShare);
        const devices::TEcrWare w = ReceiptEcrWare(line, cost, r.withPrices);
        EXPECT_EQ(w.Code, 101);
        EXPECT_EQ(w.Section, 3);
        EXPECT_DOUBLE_EQ(w.Quantity, r.amount);
        EXPECT_EQ(w.Price, Currency::FromDouble(r.ecrPrice));
        EXPECT_EQ(w.Discount, Currency::FromDouble(r.ecrDiscount));
        if (r.withPrices) {
            EXPECT_EQ(RoundMoney(w.Price.ToDouble() * r.amount), cost) << "the register's sum is the line's";
        }
    }
}

// The sum adds up, line by line, the original price less the price, times the amount. It is 0 for
// the full-bonus section and for payments off the register, whatever the lines say.
TEST(ShopRecording, ADiscountCardsSumIsWhatItsGroupTookOffTheLines)
{
    auto line = [](double orig, double price, double amount) {
        TSaleLine l;
        l.OrigPrice = Currency::FromDouble(orig);
        l.Price = Currency::FromDouble(price);
        l.Amount = amount;
        return l;
    };
    struct Row {
        const char* name;
        TSaleLines lines;
        bool fullBonusSection, offEcr;
        // First row: 4.50 x 2 + 10 x 1 = 19. The weighed line gives 0.50 x 1.25 = 0.625, rounded
        // to 0.63. A line with no original price counts 0 and not a negative discount of 30.
        double sum;
    } rows[] = {
        {"two lines, one of two units", {line(45, 40.5, 2), line(100, 90, 1)}, false, false, 19},
        {"a weighed line rounds to the money unit", {line(10, 9.5, 1.25)}, false, false, 0.63},
        {"no discount", {line(45, 45, 3)}, false, false, 0},
        {"a line without its original price", {line(0, 30, 1)}, false, false, 0},
        {"the full-bonus section", {line(45, 40.5, 2)}, true, false, 0},
        {"a payment off the register", {line(45, 40.5, 2)}, false, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(DiscountCardSaleSum(r.lines, r.fullBonusSection, r.offEcr), r.sum);
    }
}

// One failed receipt and the three ways out of it: a retry, a rollback that gives the stock back,
// and a rollback that cannot, which the operator then skips. Each row has a new register and
// station.
TEST(ShopSaleChain, RetryReverseRollbackAndSkippedRestore)
{
    struct Row {
        const char* name;
        bool retry;           // after the failed receipt: retry, else decline
        bool breakRestore;    // the stock cannot be restored
        int recorded;
        double waterAfter;
    } rows[] = {
        {"retried receipt prints and records", true, false, 1, 47},
        {"declined: the stock goes back", false, false, 0, 48},
        {"restore failing: skipped by the operator", false, true, 0, 47},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared ahead of the station so that it is destroyed after it: the station's finisher
        // works with this register.
        devices::testing::WorkerSide side("shop_chain");
        ShopSaleStation s(std::string("shop_chain_") + (r.retry ? "r" : "d") + (r.breakRestore ? "b" : ""));
        s.context.ecr = side.ecr.get();
        s.MakeFinisher();
        // The receipt fails once: the operator gives the register up.
        side.reg->failures["OpenCheck"] = 1;
        side.dialogs.retries.assign({false});
        side.dialogs.confirms.assign({true});
        ASSERT_TRUE(s.entry->AddHotKeyWare(1));
        s.finisher->Accept(s.entry->Lines());
        ASSERT_TRUE(DeliverReceiptWithEvents(s, side));
        ASSERT_TRUE(s.finisher->Busy());
        EXPECT_EQ(s.finisher->View().stateText, "Ошибка при печати чека");
        EXPECT_EQ(s.finisher->View().acceptCaption, "Повторить печать чека");
        EXPECT_FALSE(s.finisher->View().stateGreen);
        if (r.retry) {
            // Accept on a chain that has stopped repeats the failed step and does not start a new
            // sale. The stock step is not run again, so 47 bottles remain and not 46.
            s.finisher->Accept(s.entry->Lines());
            ASSERT_TRUE(DeliverReceiptWithEvents(s, side));
        } else {
            if (r.breakRestore)
                s.connection->Exec("DELETE FROM Wares WHERE Code = 101");
            s.answers = {true};
            s.finisher->Decline();
            if (r.breakRestore) {
                ASSERT_TRUE(s.finisher->Busy());
                EXPECT_EQ(s.finisher->View().stateText, "Ошибка восстановления остатков");
                EXPECT_EQ(s.finisher->View().acceptCaption, "Повторить восстановление остатков");
                EXPECT_EQ(s.finisher->View().declineCaption, "Пропустить восстановление остатков");
                s.answers = {true};
                // The first Decline began the rollback; this one, given while the restore has
                // failed, skips that step after its own question, and the chain can end.
                s.finisher->Decline();
                EXPECT_EQ(s.questions.back(), "Пропустить операцию?");
            }
        }
        EXPECT_FALSE(s.finisher->Busy());
        EXPECT_EQ(s.recorded, r.recorded);
        EXPECT_EQ(s.Count("SELECT COUNT(*) FROM WareChecks"), r.recorded);
        // The case with the broken restore has no row for the ware any more, so Amount would
        // throw; its waterAfter is not checked.
        if (!r.breakRestore) {
            EXPECT_DOUBLE_EQ(s.Amount(101), r.waterAfter);
        }
    }
}

// A register that prints one receipt per tax system.
class SplittingEcrDriver : public devices::testing::ScriptedEcrDriver {
public:
    using ScriptedEcrDriver::ScriptedEcrDriver;
    // Makes the finisher put lines of different tax systems on separate receipts, which gives the
    // chain two receipt steps in a row.
    bool SplitsChecks() const override { return true; }
};

// Two receipts, the first printed and the second failed. Declining undoes the steps from the last
// to the first: the unprinted receipt needs nothing, the printed one needs a return on the
// register, and the stock goes back after that.
TEST(ShopSaleChain, RollingBackPastAPrintedReceiptRegistersItsReturn)
{
    devices::testing::ScopedDispatcher dispatcher;
    // The driver is made by the registry's factory and belongs to the register, so the test
    // scripts it and reads its calls through this state, which both of them hold.
    auto shared = std::make_shared<devices::testing::ScriptedEcrDriver::Shared>();
    devices::testing::ScriptedDialogs dialogs;
    devices::FreeEcrDriverRegistry();
    devices::RegisterEcrDriver(
        devices::testing::kScriptedKind,
        [shared](core::TComChannel*, std::string_view) { return std::make_unique<SplittingEcrDriver>(shared); }, true);
    devices::TEcrEvents events;
    ShopSaleStation s("shop_split_rollback");
    devices::TEcrServices services;
    services.events = &events;
    services.eventLog = s.log.get();
    auto ecr = std::make_unique<devices::TEcr>(services);
    ecr->SetOperatorDialogs(&dialogs);
    ecr->Start(1, devices::testing::kScriptedKind, "", 0, 0);
    s.context.ecr = ecr.get();
    s.MakeFinisher();

    ASSERT_TRUE(s.entry->AddHotKeyWare(1));  // water, tax system 0
    ASSERT_TRUE(s.entry->AddHotKeyWare(3));  // chocolate, given tax system 1
    // Set before Accept, which splits the lines into receipts when it builds the chain.
    s.entry->Lines()[1].TaxSystem = 1;
    s.finisher->Accept(s.entry->Lines());
    auto* first = dynamic_cast<TReceiptStateHandler*>(s.finisher->Current());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->Next) << "two tax systems on a splitting register: two receipts";
    // The callback runs when the event has arrived but before the finisher sees it. At that moment
    // the first receipt is through and the second is not yet queued, so a failure set there hits
    // the second. Set earlier it could hit the first, and set later the second might already have
    // opened.
    auto deliver = [&](const std::function<void()>& beforeHandling = {}) {
        auto* r = dynamic_cast<TReceiptStateHandler*>(s.finisher->Current());
        if (!r || r->EcrTranId() < 0)
            return false;
        const std::int32_t tid = r->EcrTranId();
        dispatcher->WaitUntil([&] { return events.Find(tid) != nullptr; }, 20000);
        const devices::TEcrEventRef e = events.Find(tid);
        if (beforeHandling)
            beforeHandling();
        return e && s.finisher->HandleEcrEvent(*e);
    };
    // The second receipt, queued as soon as the first is taken, fails and
    // the operator gives it up.
    ASSERT_TRUE(deliver([&] {
        // The register's worker thread uses the shared state too, so the test takes the lock
        // before it writes the failure and, further down, before it reads the calls.
        std::lock_guard g(shared->mutex);
        shared->failures["OpenCheck"] = 1;
        dialogs.retries.assign({false});
        dialogs.confirms.assign({true});
    }));
    EXPECT_TRUE(first->Printed());
    auto* second = dynamic_cast<TReceiptStateHandler*>(s.finisher->Current());
    ASSERT_EQ(second, first->Next) << "the second receipt runs at once";
    ASSERT_TRUE(deliver());
    EXPECT_EQ(s.finisher->View().stateText, "Ошибка при печати чека");

    s.answers = {true};
    // Begins the rollback. Undoing a printed receipt is work for the register, so the chain comes
    // back to the first receipt's step and waits there for an event, as it did when printing.
    s.finisher->Decline();
    ASSERT_EQ(s.finisher->Current(), first) << "the printed receipt is undone first";
    EXPECT_EQ(s.finisher->View().stateText, "Аннулирование чека");
    ASSERT_TRUE(deliver());
    // The steps are freed when the chain ends, so first and second must not be used from here on.
    EXPECT_FALSE(s.finisher->Busy()) << "the chain ended; its steps are gone";
    EXPECT_EQ(s.recorded, 0);
    EXPECT_DOUBLE_EQ(s.Amount(101), 48) << "the stock went back after the receipt";
    EXPECT_DOUBLE_EQ(s.Amount(103), 30);
    {
        std::lock_guard g(shared->mutex);
        // One sale line and one return balance each other on the register. The second receipt
        // failed at opening, so it registered nothing and has nothing to return.
        EXPECT_EQ(shared->sales.size(), 1u) << "the first receipt's line; the second never opened";
        EXPECT_EQ(std::count(shared->calls.begin(), shared->calls.end(), std::string("RegReturn")), 1)
            << "the first receipt's return";
    }
    // The worker is stopped and waited for before the register is freed, and the registry is
    // emptied after the driver made from it has gone.
    ecr->Stop();
    ecr->WaitForThread(10000);
    ecr.reset();
    devices::FreeEcrDriverRegistry();
}

}  // namespace
}  // namespace station
