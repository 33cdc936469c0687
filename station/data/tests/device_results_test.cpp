/*
 * Checks what the data module does with news that reaches it from outside: results of card
 * terminals, events of the cash register and records of other workstations. A result goes in
 * through HandleTranResult, a register event through HandleEcrEvent and a record through
 * ApplyRemoteEvent. The fixtures put recording objects in the places of the windows and panels,
 * and the tests compare the recorded calls with their order, besides the cash, the tables and the
 * message boxes. Card operations need one order of calls: an operation is registered under an id
 * first, and the result that carries this id finds it.
 */
#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "core/drivers/observable_model.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "devices/pumps/product_state.h"
#include "data/events/tank_records.h"
#include "data/events/ware_sale_records.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/evts.h"
#include "station/data/tests/account_fixture.h"

namespace {

using accounttest::AccountStore;
using rtl::Currency;

// Stands in for all windows that may take a card result. The flags script the answers, and the
// calls go into one list, so that a test sees who was asked, in what order, and who was not.
struct RecordingTakers : station::ICardResultTakers {
    bool selfServiceShows = false;
    bool panelTakes = false;
    std::vector<std::string> calls;
    void SelfService(const station::TTranResult&, bool& shown) override
    {
        // Sets the flag but doesn't clear it, since it is passed on to the steps that follow. The
        // call itself isn't noted, so the self-service step shows only through the error that
        // stays away.
        if (selfServiceShows)
            shown = true;
    }
    bool PumpPanel(std::int32_t id, bool) override
    {
        calls.push_back("panel " + std::to_string(id));
        return panelTakes;
    }
    bool shopTakes = false, shopShows = false;
    bool ShopWindow(const station::TTranResult& r, bool& shown) override
    {
        calls.push_back("shop " + std::to_string(r.id));
        // Showing and taking are separate answers: a shop window may take a failure without having
        // told the user of it.
        if (shopShows)
            shown = true;
        return shopTakes;
    }
    void ShowCardReaderError(const station::TTranResult& r) override { calls.push_back("error " + r.errorText); }
    void RegisterFiscalReceipt(std::int32_t terminal, std::int32_t cardTran,
                               const station::TTerminalReceipt* receipt) override
    {
        // A null receipt is a valid call and means that the register printed none for the
        // terminal's transaction.
        calls.push_back("receipt " + std::to_string(terminal) + "/" + std::to_string(cardTran) + " " +
                        (receipt ? std::to_string(receipt->documentNumber) : std::string("none")));
    }
    // The mask keeps the low seven bits of the record type, so types 12 and 140 (128 + 12) would
    // both be noted as event 12.
    void RemoteEvent(const data::TDataRec& rec) override { calls.push_back("event " + std::to_string(rec.RecType() & 0x7F)); }

    bool purseWindowOpen = false;
    int refundDisplays = 0;
    void ShowCardInfo(const station::TCardOperation& op, const std::string& name, bool withCard) override
    {
        calls.push_back("info " + name + (withCard ? " card " : " terminal ") + op.FormattedInfo().Text);
    }
    void UpdateRefundDisplay(std::int32_t id, bool ok, Currency price) override
    {
        // The raw value of a currency counts ten-thousandths, so a price of 49.50 is noted as
        // 495000.
        calls.push_back("refund " + std::to_string(id) + (ok ? " ok " : " failed ") + std::to_string(price.Raw()));
    }
    bool PurseCreditResult(const station::TCardOperation& op, const station::TTranResult&) override
    {
        calls.push_back("purse " + std::to_string(op.TermID()));
        // False tells the data module that no purse window is there to show the result, and it
        // then shows a message box itself.
        return purseWindowOpen;
    }
    void CheckLinesResult(const station::TCardOperation& op, const station::TTranResult&) override
    {
        calls.push_back("lines " + std::to_string(op.TermID()));
    }
    station::TCardRefundProgress OpenRefundDisplay() override
    {
        // Counted apart from the calls, because the test of refunds started by a card number asks
        // only whether a display was opened.
        ++refundDisplays;
        return {};
    }
    void RunPendingRefunds() override { calls.push_back("pending refunds"); }
};

// Notes which accounts were redrawn, by number and in order, so that a record can be seen to reach
// the account's view.
struct Views : station::IAccountViews {
    std::vector<std::int32_t> shown;
    void RefreshAccountShown(std::int32_t number) override { shown.push_back(number); }
    void RefreshListPayment() override {}
};

class DeviceResults : public AccountStore {
protected:
    void SetUp() override
    {
        AccountStore::SetUp();
        // The base makes the data module first. It gets plain pointers to members of this fixture,
        // which is why TearDown clears them before the base takes its part down.
        D().cardResultTakers = &takers_;
        D().accountViews = &views_;
    }
    void TearDown() override
    {
        D().cardResultTakers = nullptr;
        D().accountViews = nullptr;
        AccountStore::TearDown();
    }
    RecordingTakers takers_;
    Views views_;
};

// The result is offered to the self-service terminal, then to the pump panels, and to the shop
// window if no panel took it. The error window comes last and depends on two things: the result
// failed, and nobody has set the shown flag. Being taken isn't enough, as the first case shows:
// the panel took the failure and the error still appears.
TEST_F(DeviceResults, ATerminalsErrorIsShownUnlessAlreadyShown)
{
    struct Case {
        const char* name;
        bool selfServiceShows, panelTakes, success;
        std::vector<std::string> calls;
        // The defaults let the cases that don't concern the shop leave both flags out.
        bool shopTakes = false, shopShows = false;
    } cases[] = {
        {"FailureTakenByAPanelStillShowsTheError", false, true, false, {"panel 31", "error Карта не читается"}},
        {"TheSelfServiceTerminalShowedItAlready", true, true, false, {"panel 31"}},
        {"SuccessShowsNothing", false, true, true, {"panel 31"}},
        {"NobodyTakesAFailure", false, false, false, {"panel 31", "shop 31", "error Карта не читается"}},
        {"TheShopsStepToldTheFailureItself", false, false, false, {"panel 31", "shop 31"}, true, true},
        {"TheShopTookAFailureItDidNotTell", false, false, false, {"panel 31", "shop 31", "error Карта не читается"},
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takers_.calls.clear();
        takers_.selfServiceShows = c.selfServiceShows;
        takers_.panelTakes = c.panelTakes;
        takers_.shopTakes = c.shopTakes;
        takers_.shopShows = c.shopShows;
        station::TTranResult r;
        r.id = 31;
        r.success = c.success;
        r.result = c.success ? 0 : 5;
        r.errorText = "Карта не читается";
        D().HandleTranResult(r);
        EXPECT_EQ(takers_.calls, c.calls);
    }
}

// A deferred payment-card transaction registered by the forecourt hears of
// its result only when no pump, pump view or shop window took it.
TEST_F(DeviceResults, AnUntakenResultReachesTheDeferredCardTransaction)
{
    struct Cards : pumps::ICardTransactions {
        // The queued operation gets id 31, the same id the result below carries. This is how the
        // result finds the deferred transaction.
        std::int32_t QueueCardOperation(std::int32_t, std::int32_t, terminals::TOpData&) override { return 31; }
    } cards;
    struct Notices : pumps::IJobNotices {
        std::vector<std::string> told;
        void CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& r,
                                   pumps::TCardTranNotice notice) override
        {
            // Written as reader/transaction and the notice's number: 0 comes at registration, 1
            // when the transaction is done, 2 when it failed.
            told.push_back(std::to_string(reader) + "/" + std::to_string(r.tranNo) + " " +
                           std::to_string(static_cast<int>(notice)));
        }
    } notices;
    pumps::TForecourtServices& services = D().Forecourt().services;
    // The replacements are locals of this test, so the earlier services are kept and put back at
    // the end, before the fixture takes the station down.
    pumps::ICardTransactions* previousCards = services.cards;
    pumps::IJobNotices* previousNotices = services.notices;
    services.cards = &cards;
    services.notices = &notices;
    struct Case {
        const char* name;
        bool panelTakes, success;
        std::vector<std::string> told;
    } cases[] = {
        {"DoneUntaken", false, true, {"4/501 0", "4/501 1"}},
        {"FailedUntaken", false, false, {"4/501 0", "4/501 2"}},
        {"TakenByAPumpView", true, true, {"4/501 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.told.clear();
        takers_.panelTakes = c.panelTakes;
        // Registering queues the operation and gives the first notice, which is why every case
        // begins with "4/501 0". The third case ends there, because a pump view took the result
        // and the transaction doesn't hear of it.
        D().Forecourt().RegisterCardTransaction(4, {501, "4000", 0x4, 6000000, 12500, 48});
        station::TTranResult r;
        r.id = 31;
        r.success = c.success;
        r.result = c.success ? 0 : 5;
        D().HandleTranResult(r);
        EXPECT_EQ(notices.told, c.told);
    }
    services.cards = previousCards;
    services.notices = previousNotices;
}

// Makes the event of a printed return receipt with the given number of equal lines, each of 2 at
// 50 making 100. A document number of 0 stands for a receipt without one.
devices::TEcrEvent ReturnPrinted(std::int32_t tid, std::int32_t doc, int lines)
{
    devices::TEcrEvent e;
    e.Tid = tid;
    e.Op = core::TEcrOperation::EcrOpReturn;
    e.Result = core::TEcrOperationResult::EorCheckPrinted;
    auto printed = std::make_unique<devices::TEtnCheckPrinted>();
    // The operation and the transaction id stand both in the event and in its data, and are kept
    // equal here.
    printed->Op = e.Op;
    printed->Tid = tid;
    printed->DocumentNumber = doc;
    printed->DocTime = rtl::EncodeDate(2026, 12, 16) + 0.5;
    for (int i = 0; i < lines; ++i) {
        devices::TEtnCheckLine l;
        l.Section = 1;
        l.Price = 50;
        l.Quantity = 2;
        l.Amount = 100;
        l.PumpNumber = 1;
        l.ProductCode = 92;
        printed->Lines.push_back(l);
    }
    // The receipt is moved into the event once its lines are complete; the local pointer is empty
    // afterwards.
    e.Data = std::move(printed);
    return e;
}

// Covers two things a printed return does: it writes a row for each return receipt, numbered per
// workstation, and it answers the card terminal that waits for this register transaction.
TEST_F(DeviceResults, ReturnReceiptsAndTheReceiptsTerminalsWaitFor)
{
    // The row with number 5 must not shift the count of this workstation, whose own numbers start
    // at 1.
    db_->Exec("INSERT INTO RetChecks (WSID, SeqNo) VALUES (1, 5)");  // another workstation's
    D().HandleEcrEvent(ReturnPrinted(11, 7, 1));
    // Document number 0 is stored as null, not as a zero that would look like a number.
    D().HandleEcrEvent(ReturnPrinted(12, 0, 1));
    const db::TDeskRows rows = db_->Query("SELECT SeqNo, DocNumber, WareCode FROM RetChecks WHERE WSID = 0 ORDER BY 1");
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rtl::VarToInt(rows.Rows[0][0]), 1);
    EXPECT_EQ(rtl::VarToInt(rows.Rows[1][0]), 2);
    EXPECT_TRUE(rows.Rows[1][1].IsNull()) << "no document number";
    EXPECT_TRUE(rows.Rows[0][2].IsNull()) << "no ware";

    // The arguments are the terminal, its card transaction and the register transaction it waits
    // for. The last is compared with the event's Tid: 21 releases the first entry and leaves the
    // one waiting for 22.
    D().AddPendingCardOp(3, 900, 21);
    D().AddPendingCardOp(4, 901, 22);
    D().HandleEcrEvent(ReturnPrinted(99, 8, 1));
    EXPECT_EQ(D().PendingCardOps().size(), 2u) << "nobody waits for register transaction 99";
    D().HandleEcrEvent(ReturnPrinted(21, 8, 1));
    ASSERT_EQ(D().PendingCardOps().size(), 1u);
    EXPECT_EQ(D().PendingCardOps()[0].ecrTran, 22);
    // An aborted receipt also ends the waiting. It carries no data, so the terminal is told that
    // there is no receipt instead of being left to wait.
    devices::TEcrEvent aborted;
    aborted.Tid = 22;
    aborted.Op = core::TEcrOperation::EcrOpRegister;
    aborted.Result = core::TEcrOperationResult::EorCheckAborted;
    D().HandleEcrEvent(aborted);
    EXPECT_TRUE(D().PendingCardOps().empty());
    // The first two returns and transaction 99 left no call, because nobody waited for them.
    EXPECT_EQ(takers_.calls, (std::vector<std::string>{"receipt 3/900 8", "receipt 4/901 none"}));
}

// The register takes positive sums, so a credit of -500 is registered as a return of 500. The cash
// figure keeps the sign and goes down by 500.
TEST_F(DeviceResults, AMoneyPurseCreditBelowZeroIsAReturn)
{
    ASSERT_TRUE(D().RegisterCardMoneyCredit(2, Currency::FromInt(-500), "12345", true));
    ASSERT_EQ(register_.sales.size(), 1u);
    EXPECT_TRUE(register_.sales[0].isReturn);
    EXPECT_EQ(register_.sales[0].sum, Currency::FromInt(500));
    EXPECT_EQ(register_.sales[0].itemName, "Кредитование карты № 12345");
    EXPECT_EQ(D().OwnCash().cardCredit, Currency::FromInt(-500));
}

TEST_F(DeviceResults, RecordsOfOtherWorkstations)
{
    std::vector<std::string> logged;
    // The log hook refers to a local list, so the earlier one is put back before the lines are
    // counted and well before the list goes away.
    auto previous = core::SetOnLogLine([&](const std::string& line) { logged.push_back(line); });
    ASSERT_TRUE(D().StationCash()) << "the main computer keeps the station's cash";
    const Currency shopBefore = D().StationCash()->shopCashSales;

    data::TWareSellRec cardSale;
    // The payment id decides: this one counts as a card and leaves the cash alone, while 0 counts
    // as cash and adds the 120.
    cardSale.pid = 0x50000002;
    cardSale.sum = 120;
    D().ApplyRemoteEvent(1, cardSale);
    EXPECT_EQ(D().StationCash()->shopCashSales, shopBefore) << "a card sale leaves the cash alone";
    data::TWareSellRec cashSale;
    cashSale.pid = 0;
    cashSale.sum = 120;
    D().ApplyRemoteEvent(1, cashSale);
    EXPECT_EQ(D().StationCash()->shopCashSales, shopBefore + Currency::FromInt(120));

    data::TOutputRec unknownPump;
    unknownPump.pumpNo = 99;
    unknownPump.tankNo = 1;
    unknownPump.quantity = 1000;
    // A record may name a pump or tank that this station doesn't have. It is logged as skipped and
    // must not throw, since the records after it still have to be applied. The two unknown
    // numbers, 99 and 77, make the two log lines counted below.
    EXPECT_NO_THROW(D().ApplyRemoteEvent(1, unknownPump));
    data::TTankFuelClassChangeRec unknownTank;
    unknownTank.tn = 77;
    unknownTank.nfc = 5;
    EXPECT_NO_THROW(D().ApplyRemoteEvent(1, unknownTank));
    data::TTankFuelClassChangeRec knownTank;
    knownTank.tn = 1;
    knownTank.nfc = 5;
    D().ApplyRemoteEvent(1, knownTank);
    EXPECT_EQ(D().Forecourt().tanks.Find(1)->FuelClass, 5);
    const double incomingBefore = D().Forecourt().tanks.Find(2)->Incomings;
    data::TEndProductInputOrOutputRec delivery;
    delivery.tn = 2;
    delivery.isinp = true;
    // The two quantities differ on purpose, to show which one is used. They are in thousandths:
    // 4990 comes in, the deletion takes 1000 away, and 3990 remains. With the document's quantity
    // it would be 4000.
    delivery.dqt = 5000000;
    delivery.qty = 4990000;
    D().ApplyRemoteEvent(1, delivery);
    data::TDeleteProductInputOrOutputRec deleted;
    deleted.tn = 2;
    deleted.isinp = true;
    deleted.docqty = 1000000;
    deleted.qty = 1000000;
    D().ApplyRemoteEvent(1, deleted);
    EXPECT_DOUBLE_EQ(D().Forecourt().tanks.Find(2)->Incomings - incomingBefore, 3990);
    core::SetOnLogLine(previous);
    int skipped = 0;
    for (const std::string& l : logged)
        skipped += l.find("пропущено") != std::string::npos;
    EXPECT_EQ(skipped, 2);

    // A payment type change moves the sale between kinds and keeps the total.
    const pumps::TProductState* ai92 = D().Forecourt().products.Find(92);
    ASSERT_TRUE(ai92->MainRealization()) << "the station's realization on the main computer";
    auto volumeOf = [&](std::int32_t kind) {
        // The kind is normalised before the lookup, as the map's keys are. A kind without any
        // sales yet has no entry and counts as 0.
        const pumps::TRealizationInfo* r =
            ai92->MainRealization()->Find(pumps::TRealizationMap::NormalizeKind(kind));
        return r ? r->volume : 0.0;
    };
    const double cashBefore = volumeOf(0), listBefore = volumeOf(0x20000007);
    data::TPaymentTypeChangeRec change;
    change.pn = 1;
    change.tn = 1;
    change.pc = 92;
    change.prc = Currency::FromInt(50);
    // Old and new quantity are the same 2000 thousandths, so the change of type moves 2 litres
    // from kind 0 to kind 0x20000007 and the sum over both stays as it was.
    change.oqty = change.nqty = 2000;
    change.ocst = change.ncst = Currency::FromInt(100);
    change.opt = 0;
    change.npt = 0x20000007;
    D().ApplyRemoteEvent(1, change);
    EXPECT_DOUBLE_EQ(volumeOf(0) - cashBefore, -2);
    EXPECT_DOUBLE_EQ(volumeOf(0x20000007) - listBefore, 2);
    // The record takes 2 off the old kind and adds 2 to the new one. With both equal the
    // difference to the start stays at the -2 of the change before.
    change.opt = change.npt = 0;
    D().ApplyRemoteEvent(1, change);
    EXPECT_DOUBLE_EQ(volumeOf(0) - cashBefore, -2) << "the same kind before and after cancels out";

    AddAccount(7, 0, 1000, 0);
    ASSERT_TRUE(Account(7));
    data::TAccountDebitRec debit;
    debit.an = 7;
    debit.cc = 3;
    debit.cst = Currency::FromInt(70);
    D().ApplyRemoteEvent(1, debit);
    EXPECT_EQ(views_.shown, (std::vector<std::int32_t>{7}));
    // Ten records were applied: two ware sales, the output, two tank class changes, the delivery,
    // its deletion, two payment type changes and the debit. The skipped ones count too, so passing
    // a record on doesn't depend on whether it could be applied here.
    EXPECT_EQ(takers_.calls.size(), 10u) << "every record goes on to the card reader manager";
}

// The data module's own card operations, registered with a card reader
// manager without terminals as the menus and windows register them. The
// boxes' texts end with the full stop the message helpers close them with.
class CardOperations : public DeviceResults {
protected:
    void SetUp() override
    {
        DeviceResults::SetUp();
        cards_ = std::make_unique<station::TCardReaderManager>(rtl::CurrentUiDispatcher());
        // The forecourt gets a plain pointer to the manager, so TearDown clears it before the
        // manager is destroyed.
        D().Forecourt().services.cards = cards_.get();
        takers_.panelTakes = true;  // a result that reaches the panels is seen as "panel <id>"
    }
    void TearDown() override
    {
        D().Forecourt().services.cards = nullptr;
        cards_.reset();
        DeviceResults::TearDown();
    }
    // An operation of the kind on terminal 5 registered under the id.
    std::shared_ptr<station::TCardOperation> Op(std::uint8_t kind, std::int32_t id)
    {
        auto op = cards_->NewCardOperation(5, kind);
        // Gives the operation the id by which the result will look it up; Finish with the same id
        // then ends it.
        cards_->Operations().SetTranID(op, id);
        return op;
    }
    // Delivers the terminal's answer the way a device would. The terminal's name goes into the
    // boxes and printed headings, and the error text is filled for failures alone.
    void Finish(std::int32_t id, bool success)
    {
        station::TTranResult r;
        r.id = id;
        r.success = success;
        r.result = success ? 0 : 7;
        r.errorText = success ? "" : "Нет карты";
        r.terminalName = "Т1";
        D().HandleTranResult(r);
    }
    std::unique_ptr<station::TCardReaderManager> cards_;
};

// The operation's kind decides what its result leads to: a box, a printed document, a window or
// nothing. A failure shows the error, and a failed collection prints nothing even though it has
// receipt lines.
TEST_F(CardOperations, ShiftCollectionInformationAndRepliesByKind)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool success;
        // Lines may be parted by CR LF or by LF alone. The document shows them joined with bars
        // after its heading, so "Смена 12\r\nИтого 0" becomes two lines below the terminal's name.
        std::string lines;
        std::vector<std::string> calls, boxes, documents;
    } cases[] = {
        {"ShiftOpenedWithReceiptLines", 4, true, "Смена 12\r\nИтого 0", {}, {"На картридере Т1 успешно открыта смена."},
         {"АЗС: картридер Т1|Смена 12|Итого 0"}},
        {"ShiftClosedWithoutLinesPrintsNothing", 5, true, "", {}, {"На картридере Т1 успешно закрыта смена."}, {}},
        {"CollectionFailedShowsTheErrorOnly", 36, false, "Инкассация", {"error Нет карты"}, {}, {}},
        {"Collection", 36, true, "Инкассация", {}, {"На картридере Т1 успешно проведена инкассация."},
         {"АЗС: картридер Т1|Инкассация"}},
        {"CardInformation", 7, true, "", {"info Т1 card текст"}, {}, {}},
        {"TerminalInformation", 42, true, "", {"info Т1 terminal текст"}, {}, {}},
        {"CardInformationFailed", 7, false, "", {"error Нет карты"}, {}, {}},
        {"FuelPurseCreditWithoutItsWindow", 29, true, "", {"purse 5"},
         {"Невозможно отобразить результат кредитования топливного кошелька карты."}, {}},
        {"FuelPurseCreditByMoneyFailedWithoutItsWindow", 39, false, "", {"error Нет карты", "purse 5"},
         {"Невозможно отобразить результат кредитования топливного кошелька карты."}, {}},
        {"CardNumber", 32, true, "", {}, {"Номер карты в картридере Т1 = 7788."}, {}},
        {"ReceiptLinesForTheInformationWindow", 38, false, "", {"error Нет карты", "lines 5"}, {}, {}},
        {"ManualRefundPrintsItsLines", 48, true, "Возврат\nвручную", {}, {}, {"АЗС: картридер Т1|Возврат|вручную"}},
        {"PricesSet", 40, true, "", {}, {}, {}},
    };
    std::int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three recorders are emptied before each case, since they belong to the fixture and
        // would carry the last case's entries on.
        takers_.calls.clear();
        boxes_.shown.clear();
        register_.documents.clear();
        auto op = Op(c.kind, ++id);
        op->Params().CheckLines = c.lines;
        op->FormattedInfo().Text = "текст";
        op->Params().CardNumber = "7788";
        Finish(id, c.success);
        // The fixture lets panels take whatever reaches them, so a result that wrongly went that
        // way would leave a "panel" entry here.
        EXPECT_EQ(takers_.calls, c.calls) << "the pumps and panels are not offered an operation's result";
        EXPECT_EQ(boxes_.shown, c.boxes);
        EXPECT_EQ(register_.documents, c.documents);
        EXPECT_EQ(cards_->Operations().Count(), 0u) << "the operation is dropped once handled";
    }

    // The tail of the box by the shift state here: the terminal's shift
    // opening is not reported while this workstation opens its own shift,
    // nor its closing while it closes, nor a collection during either.
    struct Tail {
        std::uint8_t kind, state;
        const char* tail;
    } tails[] = {
        {4, station::kRelayOpen, " успешно открыта смена"},   {4, station::kRelayOpening, nullptr},
        {4, station::kRelayClosing, " успешно открыта смена"}, {5, station::kRelayClosing, nullptr},
        {5, station::kRelayOpening, " успешно закрыта смена"}, {36, station::kRelayClosed, " успешно проведена инкассация"},
        {36, station::kRelayOpening, nullptr},                  {36, station::kRelayClosing, nullptr},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(std::to_string(t.kind) + " in state " + std::to_string(t.state));
        const char* tail = station::TerminalShiftNoticeTail(t.kind, t.state);
        // A null tail means that nothing is reported. It is turned into a word first, because a
        // std::string must not be made from a null pointer.
        EXPECT_EQ(tail ? std::string(tail) : "none", t.tail ? std::string(t.tail) : "none");
    }
}

// A successful credit does three things together: it is registered as a sale or return, added to
// the cash figure and written as a record of type 65. When it is refused, by the checks or by the
// register, none of the figures may change.
TEST_F(CardOperations, MoneyPurseCreditAndCardCreditAreRegisteredRecordedAndSummed)
{
    auto money = Op(30, 201);
    // Below zero, to follow the sign through: the register gets a return of 500, while the cash
    // figure takes the -500 as it is.
    money->Params().Sum = -500;
    money->Params().CardNumber = "12345";
    money->Params().CheckLines = "Кредит -500";
    Finish(201, true);
    ASSERT_EQ(register_.sales.size(), 1u);
    EXPECT_TRUE(register_.sales[0].isReturn) << "a credit below zero is a return of its absolute value";
    EXPECT_EQ(register_.sales[0].sum, Currency::FromInt(500));
    EXPECT_EQ(register_.sales[0].section, 1) << "a terminal without its driver record prints in section 1";
    EXPECT_EQ(register_.documents, (std::vector<std::string>{"АЗС: картридер Т1|Кредит -500"}));
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{
                                "Картридер Т1 успешно выполнил кредитование денежного кошелька\r\nкарты № 12345."}));
    EXPECT_EQ(D().OwnCash().cardCredit, Currency::FromInt(-500));
    EXPECT_EQ(Records(65).size(), 1u) << "the card credit record";

    struct Case {
        const char* name;
        std::int32_t product, ml;
        double sum;
        std::string box;
        // Zero marks the cases that must be turned down with a box and leave sales, cash and
        // records alone.
        Currency registered;
        std::int32_t units, thousandths;
    } cases[] = {
        {"TwoAndAHalfLitresOf92", 92, 2500, 0, "Кредитование на термниале \"Т1\" выполнено",
         Currency::FromRaw(D().Forecourt().products.Find(92)->GetPrice().Raw() * 5 / 2), 2, 500},
        {"Money", 0, 0, 300, "Кредитование на термниале \"Т1\" выполнено", Currency::FromInt(300), 1, 0},
        {"UnknownProduct", 77, 1000, 0, "Ошибка картридера \"Т1\": кредитование нефетпродукта с неизвестным кодом (77)",
         {}, 0, 0},
        {"NoQuantity", 92, 0, 0, "Ошибка картридера \"Т1\": неправильное количество кредитования (0", {}, 0, 0},
    };
    std::int32_t id = 210;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        register_.sales.clear();
        boxes_.shown.clear();
        // Cash and records add up over the cases, so they are compared with their values just
        // before the case and not with fixed totals.
        const Currency creditBefore = D().OwnCash().cardCredit;
        const std::size_t recordsBefore = Records(65).size();
        auto op = Op(31, ++id);
        op->Params().ProductCode = c.product;
        op->Params().Quantity = c.ml;
        op->Params().Sum = c.sum;
        Finish(id, true);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        // Compares the beginning of the box only: rfind from position 0 finds the text there or
        // nowhere, and the rest of the message may vary.
        EXPECT_EQ(boxes_.shown[0].rfind(c.box, 0), 0u) << boxes_.shown[0];
        if (c.registered.Raw() == 0) {
            EXPECT_TRUE(register_.sales.empty());
            EXPECT_EQ(D().OwnCash().cardCredit, creditBefore);
            EXPECT_EQ(Records(65).size(), recordsBefore);
            continue;
        }
        ASSERT_EQ(register_.sales.size(), 1u);
        EXPECT_EQ(register_.sales[0].sum, c.registered);
        EXPECT_EQ(register_.sales[0].units, c.units);
        EXPECT_EQ(register_.sales[0].thousandths, c.thousandths);
        EXPECT_EQ(register_.sales[0].vatRate, 0.0);
        EXPECT_EQ(D().OwnCash().cardCredit - creditBefore, c.registered);
        EXPECT_EQ(Records(65).size(), recordsBefore + 1) << "a card credit is recorded as a money purse credit is";
    }

    // A credit the register refuses is neither summed nor recorded.
    register_.refuse = true;
    boxes_.shown.clear();
    const Currency creditBefore = D().OwnCash().cardCredit;
    const std::size_t recordsBefore = Records(65).size();
    auto refused = Op(30, 230);
    refused->Params().Sum = 100;
    Finish(230, true);
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"Кредитование карты не зарегистрировано в кассе."}));
    EXPECT_EQ(D().OwnCash().cardCredit, creditBefore);
    EXPECT_EQ(Records(65).size(), recordsBefore);
}

// Several refunds may run on one reserved terminal. The end of one must not free it while another
// is still registered, or a new operation could get in between.
TEST_F(CardOperations, RefundsReleaseTheTerminalWhenTheLastOneEnds)
{
    // Reserving succeeds only when the terminal is free, so the later calls serve as a test of
    // whether it was released.
    ASSERT_TRUE(cards_->ReserveTerm(5));
    auto first = Op(20, 301);
    // Less was refunded per unit than asked, 49.50 against 50.00. This difference is what makes
    // the main information pane refresh.
    first->Params().Price = 49.5;
    first->Params().BasePrice = 50;
    Op(21, 302);
    station::TEvts hub;
    int paneRefreshes = 0;
    core::TDependent pane;
    pane.OnUpdate = [&](core::TDependent*, void*) { ++paneRefreshes; };
    // The pane depends on the hub's model and counts its updates. It is unhooked again below while
    // the hub still exists.
    pane.SetModel(&hub.MustRefreshMainInfoPane);
    Finish(301, true);
    EXPECT_EQ(paneRefreshes, 1) << "49.50 refunded for 50.00 asked";
    EXPECT_FALSE(cards_->ReserveTerm(5)) << "another refund still runs on the terminal";
    Finish(302, false);
    EXPECT_TRUE(cards_->ReserveTerm(5)) << "released after the last refund";
    // The check before this line reserved the terminal again, so it is given back here.
    cards_->ReleaseTerm(5);
    pane.SetModel(nullptr);
    // 495000 is the price of 49.50 in raw form. The second refund was given no price in this test,
    // and its display call carries the raw -100000000, which is -10000.
    EXPECT_EQ(takers_.calls,
              (std::vector<std::string>{"refund 301 ok 495000", "error Нет карты", "refund 302 failed -100000000"}));

    // A refund a pump queued before its start stays the pump's.
    pumps::TPump* pump = D().Forecourt().pumps.Items().front();
    Op(21, 303);
    // An entry under the operation's id makes the refund the pump's: 0 is waiting, and the failed
    // result turns it into 2.
    pump->PendingRefunds[303] = 0;
    takers_.calls.clear();
    Finish(303, false);
    EXPECT_EQ(pump->PendingRefunds[303], 2) << "the pump took the failed refund";
    // Unlike the refunds above, this one isn't dropped from the manager when the result arrives,
    // because the pump took the result first.
    EXPECT_EQ(cards_->Operations().Count(), 1u) << "the manager keeps its own refund";
    pump->PendingRefunds.clear();
}

// A query of the card number can name a follow-up operation, here kind 20, a refund. The refund
// needs the terminal for itself, so the query's end first tries to reserve it.
TEST_F(CardOperations, ACardNumberQueriedForARefundStartsIt)
{
    auto busy = Op(32, 401);
    busy->SetFollowKind(20);
    busy->Params().CardNumber = "4455";
    // The terminal is taken on purpose, so the refund can't start: a box says so, and no refund
    // display may be opened.
    ASSERT_TRUE(cards_->ReserveTerm(5));
    Finish(401, true);
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{
                                "Выполнение возврата невозможно: Картридер занят выполнением другой операции."}));
    EXPECT_EQ(takers_.refundDisplays, 0);
    cards_->ReleaseTerm(5);

    boxes_.shown.clear();
    auto query = Op(32, 402);
    query->SetFollowKind(20);
    query->Params().CardNumber = "4455";
    Finish(402, true);
    // The display opens before the manager looks for postponed refunds. It finds none for this
    // card, and the terminal reserved for the refund has to be given back, as the next reservation
    // shows.
    EXPECT_EQ(takers_.refundDisplays, 1);
    ASSERT_EQ(boxes_.shown.size(), 1u) << "no postponed refund of the card: the manager says so";
    EXPECT_NE(boxes_.shown[0].find("отсутствует информация об отложенных возвратах"), std::string::npos);
    EXPECT_TRUE(cards_->ReserveTerm(5)) << "the terminal is released when no refund started";
    cards_->ReleaseTerm(5);
    // Both queries are gone, the refused one as well as the one that found nothing.
    EXPECT_EQ(cards_->Operations().Count(), 0u);

    // Other operations go the way of every result.
    cards_->Operations().SetTranID(cards_->NewCardOperation(5, 41), 403);
    takers_.calls.clear();
    Finish(403, true);
    EXPECT_EQ(takers_.calls, (std::vector<std::string>{"panel 403"}));
}

TEST_F(DeviceResults, AReturnReceiptTheTableRefusesStillReachesItsTerminal)
{
    // With the table gone the return can't be written. The terminal is waiting for its receipt all
    // the same, so a failed write must neither throw out of the handler nor keep the answer back.
    db_->Exec("DROP TABLE RetChecks");
    D().AddPendingCardOp(6, 700, 31);
    D().HandleEcrEvent(ReturnPrinted(31, 9, 1));
    EXPECT_TRUE(D().PendingCardOps().empty());
    EXPECT_EQ(takers_.calls, (std::vector<std::string>{"receipt 6/700 9"}));
}

class AuxiliaryWorkstation : public DeviceResults {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is already in place
    // when the station is started there.
    AuxiliaryWorkstation() { mainComputer_ = false; }
};

// The records cover every kind that would move a cash figure: ware sale and return, account
// credit, returned card, collection, money to the bank, payment and card credit. This workstation
// has no station cash to add them to and must not add them to its own.
TEST_F(AuxiliaryWorkstation, CashRecordsChangeNothingButReachTheCardReaderManager)
{
    ASSERT_FALSE(D().IsMainComputer());
    ASSERT_EQ(D().StationCash(), nullptr) << "only the main computer keeps the station's cash";
    // Reads the six figures into one list, so a change in any of them fails the single comparison
    // after the records.
    auto figures = [this] {
        const station::TCashState& c = D().OwnCash();
        return std::vector<Currency>{c.income, c.cardCredit, c.collections, c.toBank, c.otherIncome, c.shopCashSales};
    };
    const std::vector<Currency> before = figures();
    data::TWareSellRec sale;
    // Paid in cash, the kind of sale that does raise the shop's cash on the main computer; leaving
    // the figures alone is therefore not owed to the payment type.
    sale.pid = 0;
    sale.sum = 120;
    data::TWareRetRec ret;
    ret.pid = 0;
    ret.sum = 20;
    data::TAccountCreditRec credit;
    credit.an = 0;
    credit.nr = 0;
    credit.sum = Currency::FromInt(50);
    data::TReturnCardRec card;
    card.sum = Currency::FromInt(30);
    data::TCollectionRec collection;
    collection.isint = true;
    collection.sum = Currency::FromInt(40);
    data::TCollectionRec toBank;
    toBank.sum = Currency::FromInt(60);
    data::TPaymentRec deposit;
    deposit.sum = Currency::FromInt(70);
    data::TCardCreditRec cardCredit;
    cardCredit.sum = Currency::FromInt(80);
    const data::TDataRec* records[] = {&sale, &ret, &credit, &card, &collection, &toBank, &deposit, &cardCredit};
    for (const data::TDataRec* rec : records)
        D().ApplyRemoteEvent(2, *rec);
    EXPECT_EQ(figures(), before) << "this workstation's own cash is no other workstation's business";
    // The collection and the transfer to the bank are the same record type, told apart by a flag,
    // so event 39 comes twice.
    EXPECT_EQ(takers_.calls, (std::vector<std::string>{"event 12", "event 13", "event 34", "event 38", "event 39",
                                                      "event 39", "event 64", "event 65"}));
}

}  // namespace
