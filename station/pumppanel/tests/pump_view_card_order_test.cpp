// A smart-card order on a demo station, end to end: the pump view asks the
// real card manager for the card's limit, the manager's worker asks the
// scripted test card driver, the answer comes back in the main thread and
// the view's answer router hands it to the view, which starts the fuelling
// with the dose the limit allows. The pump pollers run on the test's thread
// and clock; no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/values/prop_list.h"
#include "platform/rtl/variant_convert.h"
#include "platform/os/tests/build_paths.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/pumppanel/pump_view_card_answers.h"
#include "station/pumppanel/pump_view_cards.h"
#include "station/pumppanel/pump_view_info.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_selectors.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using namespace pumppanel;

constexpr std::int32_t kTerminal = 3;
// The terminal's fuel card payment (0x50000001 + its fuel payment id).
constexpr std::int32_t kCardPayment = 0x50000006;

class SmartCardOrder : public ::testing::Test {
protected:
    pumppanel::testing::DemoRun run;
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = nullptr;
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    terminals::TCardReaderDriverManager drivers;
    station::TData* data = nullptr;
    db::TSqliteDeskConnection* connection = nullptr;
    std::unique_ptr<TDataViewStation> station;
    std::unique_ptr<station::TCardReaderManager> cards;
    pumppanel::testing::RecordingUi ui;
    std::unique_ptr<TPumpViewLogic> view;
    std::unique_ptr<TPumpViewCardAnswers> answers;

    void SetUp() override
    {
        previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        run.afterTurn = [this] {
            if (view) view->UpdateState();
        };
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = run.data.get();
        connection = run.db.get();
        run.Activate();
        pumps::TForecourt& fc = data->Forecourt();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();
        const std::string folder = run.folder;

        // One card terminal on this workstation, run by the test driver.
        terminals::TCardTermDescriptor term;
        term.termID = kTerminal;
        term.termName = "T3";
        term.userTermName = "Смарт-карты";
        term.driverIndex = 0;  // the test driver
        term.flags = 0x5F;
        term.fuelPaymentID = 5;
        term.fuelPaymentName = "Топливная";
        term.moneyLnrPaymentName = "Скидочная денежная";
        driver.Script("QueryMaxDebit", 0, "7000111122223333;0;100;1");
        drivers.LoadDriverFile(NR_TEST_CARD_DRIVER);
        drivers.SetTerminals({term});
        terminals::SetCardDriverManager(&drivers);
        cards = std::make_unique<station::TCardReaderManager>(dispatcher);
        bool added = false;
        const auto sub = dispatcher.Publisher().Subscribe(station::kMsgCardTerminalAdded,
                                                          [&](const rtl::UiMessage&) { added = true; });
        station::TCardManagerStart start;
        start.dbFolder = start.hostFolder = folder;
        cards->Init(nullptr, start);
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return added; }, 20000));
        dispatcher.Publisher().Unsubscribe(sub);
        fc.services.cards = cards.get();

        station = std::make_unique<TDataViewStation>(*data);
        view = std::make_unique<TPumpViewLogic>(*fc.fuelingPoints.Find(1), *station, ui);
        view->Setup();
        for (int i = 0; i < 50 && view->State() != 8; ++i) Turn();
        ASSERT_EQ(view->State(), 8) << "the view's pump is free";
        answers = std::make_unique<TPumpViewCardAnswers>(dispatcher.Publisher(), [this] {
            return std::vector<TPumpViewLogic*>{view.get()};
        });
        TPaymentArgs card;
        card.paymentType = kCardPayment;
        card.subId = kTerminal;
        view->SetPayment(card);
    }
    void TearDown() override
    {
        answers.reset();
        view.reset();
        if (data) data->Forecourt().services.cards = nullptr;
        driver.Release();
        if (cards) cards->Shutdown();
        dispatcher.ProcessPending();
        cards.reset();
        terminals::SetCardDriverManager(nullptr);
        run.Stop();
        rtl::SetUiDispatcher(previousDispatcher);
    }
    void Turn() { run.Turn(); }
    // Runs the main thread until the driver has answered the transaction
    // and its answer has been delivered.
    bool Answered(std::int32_t id)
    {
        bool seen = false;
        const auto sub = dispatcher.Publisher().Subscribe(pumps::kMsgMaxDebitAnswer, [&](const rtl::UiMessage& m) {
            if (std::any_cast<pumps::TMaxDebitResult>(m.data).tranId == id) seen = true;
        });
        const bool ok = dispatcher.WaitUntil([&] { return seen; }, 20000);
        dispatcher.ProcessPending();
        dispatcher.Publisher().Unsubscribe(sub);
        return ok;
    }
    pumps::TPump& Pump() { return *view->Pump(); }
};

TEST_F(SmartCardOrder, TheCardsLimitThroughTheManagerSetsTheDose)
{
    ASSERT_TRUE(view->NeedsMaxDebitQuery()) << "the real manager: the terminal's driver answers the query";

    // The operator leaves the card read before the answer: it is ignored.
    view->QueryMaxDebit();
    const std::int32_t late = view->MaxDebitTransaction();
    ASSERT_GE(late, 0);
    EXPECT_EQ(view->CardReadPhase(), 1);
    view->SetCardReadPhase(0);
    ASSERT_TRUE(Answered(late));
    EXPECT_TRUE(ui.questions.empty()) << "no question for a late answer";
    EXPECT_FALSE(Pump().HasJob());

    // The card refuses: nothing starts, the view is free again.
    driver.Script("QueryMaxDebit", -3);
    view->QueryMaxDebit();
    ASSERT_TRUE(Answered(view->MaxDebitTransaction()));
    EXPECT_EQ(view->CardReadPhase(), 0);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_FALSE(Pump().HasJob());

    // A money limit of 100: the largest 10 ml dose whose full-price cost
    // fits is offered and, agreed to, started.
    driver.Script("QueryMaxDebit", 0, "7000111122223333;0;100;1");
    view->QueryMaxDebit();
    const std::int32_t id = view->MaxDebitTransaction();
    ASSERT_TRUE(Answered(id));
    const std::string calls = driver.Calls();
    EXPECT_NE(calls.find("QueryMaxDebit(0," + std::to_string(Pump().ProductCode()) + "," +
                         std::to_string(static_cast<std::int64_t>(Pump().GetPrice().ToDouble() * 100)) + ")"),
              std::string::npos)
        << calls;
    std::int32_t fits = 0;
    while (Pump().DoseCostAtFullPrice(fits + 10) <= rtl::Currency::FromInt(100)) fits += 10;
    ASSERT_EQ(ui.questions.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Вы можете заправить %.2f", fits / 1000.0);
    EXPECT_EQ(ui.questions[0], std::string(expected) + Pump().GetUnitName() + " (без учета скидок). Начать отпуск?");
    EXPECT_EQ(view->CardReadPhase(), 0);
    EXPECT_EQ(view->MaxDebitTransaction(), -1);
    EXPECT_EQ(view->LastStart().dose, fits);
    EXPECT_EQ(view->LastStart().paymentType, kCardPayment);
    EXPECT_EQ(view->LastStart().paymentSubId, kTerminal);
    EXPECT_TRUE(Pump().HasJob()) << "the pump took the card order";
    EXPECT_EQ(Pump().Job.Dose, fits);
    EXPECT_EQ(Pump().Job.PaymentKind, kCardPayment);
}

// The operator's picks, scripted: each Choose takes the next pick (-1
// cancels) and notes what was shown.
class ScriptedSelectors : public IPaymentSelectors {
public:
    std::vector<int> picks;
    std::vector<std::string> captions;
    std::vector<std::vector<std::string>> shown;
    std::string pickLine;  // picks the line ending with this text
    int Choose(const std::string& caption, const std::vector<std::string>& lines, int) override
    {
        captions.push_back(caption);
        shown.push_back(lines);
        for (std::size_t i = 0; !pickLine.empty() && i < lines.size(); ++i)
            if (lines[i].size() >= pickLine.size() &&
                lines[i].compare(lines[i].size() - pickLine.size(), pickLine.size(), pickLine) == 0)
                return static_cast<int>(i);
        if (picks.empty()) return -1;
        const int pick = picks.front();
        picks.erase(picks.begin());
        return pick;
    }
    // The statement windows' answers in turn: an account number, -1 to
    // cancel; each call as (current, vehicle).
    std::vector<std::int32_t> accounts;
    std::vector<std::pair<std::int32_t, bool>> statementCalls;
    std::int32_t SelectStatementPayment(std::int32_t, std::int32_t current, std::string& waybill,
                                        bool vehicle) override
    {
        statementCalls.emplace_back(current, vehicle);
        if (accounts.empty()) return -1;
        const std::int32_t account = accounts.front();
        accounts.erase(accounts.begin());
        if (account < 0) return -1;
        if (!vehicle) waybill = "ПЛ-" + std::to_string(account);
        return vehicle ? account : (0x20000000 | account);
    }
    int pumpNo = -1;
    std::vector<TPumpNoSet> pumpChoices;
    int SelectPumpNo(const TPumpNoSet& allowed) override
    {
        pumpChoices.push_back(allowed);
        return pumpNo;
    }
};

// An LNR order names the money discount card of its terminal on the
// information line, as the card manager knows it.
TEST_F(SmartCardOrder, TheLnrLineNamesTheTerminalsMoneyDiscountCard)
{
    TDataViewNames names(*data);
    TPumpViewInfo info(*view, *station, names);
    struct Case {
        const char* name;
        std::int32_t subId;
        const char* line;
    } cases[] = {
        {"the terminal's money discount card", kTerminal, "ЛНР: <b>Скидочная денежная</b>"},
        {"no such terminal", 99, "ЛНР: <b></b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPaymentArgs lnr;
        lnr.paymentType = -2;
        lnr.subId = c.subId;
        view->SetPayment(lnr);
        ASSERT_EQ(view->PaymentType(), -2);
        EXPECT_EQ(info.UpdateDisplays(false), c.line);
    }
}

TEST_F(SmartCardOrder, PaymentChoicesReachTheOrder)
{
    ScriptedSelectors selectors;
    view->ResetOrder();
    ASSERT_EQ(view->PaymentType(), 0);

    // The terminal's card payments as the manager lists them; the pick
    // becomes the order's payment and terminal. Cancelled: unchanged.
    view->ChangePaymentType(selectors, false);
    EXPECT_EQ(view->PaymentType(), 0);
    selectors.pickLine = ": Топливная";
    view->ChangePaymentType(selectors, false);
    ASSERT_EQ(selectors.shown.size(), 2u);
    EXPECT_EQ(selectors.captions[0], "Тип оплаты");
    EXPECT_GT(selectors.shown[0].size(), 1u);
    EXPECT_EQ(selectors.shown[0][0].rfind("1: ", 0), 0u) << "numbered for the digit keys";
    EXPECT_EQ(view->PaymentType(), kCardPayment);
    EXPECT_EQ(view->PaymentSubId(), kTerminal);
    selectors.pickLine.clear();
    selectors.shown.clear();
    selectors.captions.clear();

    // With changes only from the default, a chosen payment must be reset.
    core::SetProgOpt(0x40080000, true);
    view->ChangePaymentType(selectors, false);
    ASSERT_FALSE(ui.errors.empty());
    EXPECT_EQ(ui.errors.back(), "Сначала произведите сброс типа оплаты клавишей <Esc>");
    core::SetProgOpt(0x40080000, false);
    view->ResetOrder();

    // Accounts: only with account output allowed; the pick becomes the
    // account payment; two-account booking without a second account
    // leaves the order as it was.
    // The station's accounts behind the view; identification cards not in
    // the lists are served too, so the demo needs no account rows.
    TDataViewCards viewCards(*data);
    view->SetCards(&viewCards, nullptr);
    core::SetProgOpt(0x00040000, true);
    selectors.accounts = {23};
    view->ChangePaymentType(selectors, true);
    EXPECT_EQ(view->PaymentType(), 0) << "account output not allowed";
    EXPECT_TRUE(selectors.statementCalls.empty());
    core::SetProgOpt(0x00000200, true);
    view->ChangePaymentType(selectors, true);
    EXPECT_EQ(view->PaymentType(), 0x20000000 | 23);
    EXPECT_EQ(view->AccountText(), "ПЛ-23") << "the waybill comes with the account";
    ASSERT_EQ(selectors.statementCalls.size(), 1u);
    EXPECT_EQ(selectors.statementCalls[0], std::make_pair(std::int32_t(0), false));
    view->ResetOrder();
    core::SetProgOpt(0x30000004, true);
    selectors.accounts = {17, -1};
    selectors.statementCalls.clear();
    view->ChangePaymentType(selectors, true);
    EXPECT_EQ(view->PaymentType(), 0) << "no second account: unchanged";
    ASSERT_EQ(selectors.statementCalls.size(), 2u);
    EXPECT_EQ(selectors.statementCalls[1], std::make_pair(std::int32_t(0x20000000 | 17), true))
        << "the vehicle step knows the driver's account";
    core::SetProgOpt(0x30000004, false);

    view->SetCards(nullptr, nullptr);
    // After a card debit the discount card's payment comes back with the
    // terminal the pump kept for its deferred operation.
    Pump().Job.SavedOpData.TermID = kTerminal;
    view->SetLnrPayment();
    EXPECT_EQ(view->PaymentType(), -2);
    EXPECT_EQ(view->PaymentSubId(), kTerminal);
    EXPECT_EQ(Pump().Job.PaymentKind, -2);
    view->ResetOrder();

    // A card in the reader must be taken off first.
    TPaymentArgs reader;
    reader.paymentType = 0x40000005;
    view->SetPayment(reader);
    view->ChangePaymentType(selectors, false);
    EXPECT_EQ(ui.errors.back(), "Снимите карту со считывателя");
    EXPECT_EQ(view->PaymentType(), 0x40000005);
    view->ResetOrder();
}

// The order's automatic proportional discount entry comes only with a
// payment the station can take now: cash, or a card payment of a terminal
// that takes it; not a card payment named for a terminal that has none.
TEST_F(SmartCardOrder, TheProportionalDiscountComesWithAPaymentUsableNow)
{
    TDataViewCards viewCards(*data);
    view->SetCards(&viewCards, nullptr);
    struct Case {
        const char* name;
        std::int32_t paymentType, subId;
        bool proportional;
    } cases[] = {
        {"cash", 0, -1, true},
        {"the terminal's fuel card payment", kCardPayment, kTerminal, true},
        {"that payment by a terminal that does not take it", kCardPayment, kTerminal + 6, false},
        {"a card payment no terminal takes", kCardPayment + 3, -1, false},
    };
    for (const Case& c : cases) {
        view->ResetOrder();
        ASSERT_FALSE(Pump().HasJob()) << c.name;
        TPaymentArgs args;
        args.paymentType = c.paymentType;
        args.subId = c.subId;
        view->SetPayment(args);
        EXPECT_EQ(view->Discounts()->HasKind(1), c.proportional) << c.name;
    }
    view->SetCards(nullptr, nullptr);
}

TEST_F(SmartCardOrder, ManualDiscountsFromTheProductsList)
{
    ScriptedSelectors selectors;
    view->ResetOrder();
    pumps::TProductState* product = Pump().ProductState();
    ASSERT_NE(product, nullptr);
    product->ClearPaymentPrices();
    product->AddPaymentPrice({1, 1, 0});        // no discount
    product->AddPaymentPrice({2, 0, 15000});    // 1.50 a litre
    view->SetManualDiscount(selectors);
    EXPECT_TRUE(selectors.shown.empty()) << "manual discounts not allowed";
    core::SetProgOpt(0x20000080, true);
    core::SetProgOpt(0x20000100, true);

    struct {
        const char* name;
        int pick;
        std::int32_t payment;
        bool held;
    } cases[] = {
        {"a discount makes cash the discounted cash", 1, -3, true},
        {"no discount keeps plain cash", 0, 0, false},
        {"cancelled: unchanged", -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectors.picks = {c.pick};
        view->SetManualDiscount(selectors);
        EXPECT_EQ(view->PaymentType(), c.payment);
        EXPECT_EQ(view->HoldsManualDiscount(), c.held);
        if (c.held) {
            auto d = view->Discounts()->FindByKind(5, nullptr);
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->Context()->GetBool("IsManual", false));
        }
    }
    ASSERT_FALSE(selectors.shown.empty());
    EXPECT_EQ(selectors.captions[0], "Выбор скидки");
    EXPECT_EQ(selectors.shown[0].size(), 2u);

    // On a card payment the discount joins the card payment.
    TPaymentArgs card;
    card.paymentType = kCardPayment;
    card.subId = kTerminal;
    view->SetPayment(card);
    selectors.picks = {1};
    view->SetManualDiscount(selectors);
    EXPECT_EQ(view->PaymentType(), kCardPayment);
    EXPECT_TRUE(view->HoldsManualDiscount());
}

TEST_F(SmartCardOrder, WholesaleOrderAndAStoppedOrderMovedToAnotherPoint)
{
    view->ResetOrder();
    // A product the point lacks.
    EXPECT_FALSE(view->StartOrder(987654, 10000, {}, -1));
    EXPECT_EQ(ui.errors.back(), "Не найден пистолет для нужного нефтепродукта");
    // A tank of unknown density refuses the loading.
    pumps::TTank* tank = Pump().Tank();
    ASSERT_NE(tank, nullptr);
    const double density = tank->ManualDensity;
    tank->ManualDensity = 0;
    ASSERT_LT(tank->GetDensity(), 0.0001) << "no gauge: the manual density counts";
    EXPECT_FALSE(view->StartOrder(Pump().ProductCode(), 10000, {}, -1));
    EXPECT_EQ(ui.errors.back(), "Отпуск невозможен. Неизвестна плотность нефтепродукта.");
    EXPECT_FALSE(Pump().HasJob());
    tank->ManualDensity = density;
    ASSERT_GE(tank->GetDensity(), 0.0001) << "the demo tank knows its density";
    TLoadingOrder loading{.orderId = 501, .data = 7, .trailer = 1, .section = 2};
    ASSERT_TRUE(view->StartOrder(Pump().ProductCode(), 10000, loading, 40.5));
    EXPECT_EQ(Pump().Job.PaymentKind, 0xFFFF);
    EXPECT_EQ(Pump().Job.Dose, 10000);
    EXPECT_EQ(Pump().Job.WholesaleOrderId, 501);
    EXPECT_EQ(Pump().Job.WholesaleData, 7);
    EXPECT_EQ(Pump().Job.WholesaleIsTrailer, 1);
    EXPECT_EQ(Pump().Job.WholesaleSection, 2);
    auto fixed = Pump().Job.Discounts->First();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->DiscountType(), 2);
    EXPECT_DOUBLE_EQ(fixed->DiscountValue(), 40.5);

    // Moved before any fuel flowed: the operator picks the other point,
    // which takes the job; nothing is left on the first.
    pumps::TForecourt& fc = data->Forecourt();
    TPumpViewLogic other(*fc.fuelingPoints.Find(2), *station, ui);
    other.Setup();
    for (int i = 0; i < 50 && other.State() != 8; ++i) {
        Turn();
        other.UpdateState();
    }
    ScriptedSelectors selectors;
    core::SetProgOpt(0x60010000, true);
    EXPECT_FALSE(view->TransferDose({view.get(), &other}, selectors));
    EXPECT_EQ(ui.errors.back(), "Переброс дозы запрещен настройками");
    core::SetProgOpt(0x60010000, false);
    // Without another free point the order stays.
    EXPECT_FALSE(view->TransferDose({view.get()}, selectors));
    EXPECT_EQ(ui.errors.back(), "Переброс дозы невозможен: больше нет ТРК с таким НП или ТРК заняты");
    ASSERT_NE(other.Point().FindByProduct(Pump().ProductCode()), nullptr) << "the demo's second point sells it too";
    // The operator cancels the choice: the order stays.
    EXPECT_FALSE(view->TransferDose({view.get(), &other}, selectors));
    EXPECT_TRUE(Pump().HasJob());
    selectors.pumpNo = 2;
    const std::int32_t payment = view->PaymentType();
    ASSERT_TRUE(view->TransferDose({view.get(), &other}, selectors));
    for (int i = 0; i < 20 && Pump().HasJob(); ++i) Turn();
    ASSERT_EQ(selectors.pumpChoices.size(), 2u);
    EXPECT_EQ(selectors.pumpChoices[1].count(), 1u) << "only the free point with the product";
    EXPECT_TRUE(selectors.pumpChoices[1].test(2));
    EXPECT_FALSE(Pump().HasJob());
    ASSERT_NE(other.Pump(), nullptr);
    EXPECT_TRUE(other.Pump()->HasJob());
    EXPECT_EQ(other.Pump()->Job.WholesaleOrderId, 501);
    EXPECT_EQ(other.PaymentType(), payment) << "the order's payment moved with it";
    // The operator cancels the moved order.
    other.CancelJob();
    for (int i = 0; i < 50 && other.Pump()->HasJob(); ++i) Turn();
    EXPECT_FALSE(other.Pump()->HasJob());
}

// Every box shown, answered with the first button.
class CardOrderBoxes final : public core::IDialogService {
public:
    std::vector<std::string> shown;
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + " | " + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
};

// A refund without card queued before a start is completed by the
// forecourt the manager is joined to, while the result is delivered.
TEST_F(SmartCardOrder, ARefundWithoutCardIsCompletedByTheForecourt)
{
    cards->SetForecourt(&data->Forecourt());
    CardOrderBoxes boxes;
    core::SetDialogService(&boxes);
    pumps::ICardTransactions& c = *cards;
    std::map<std::int32_t, std::int32_t> results;
    std::int32_t refundId = -1;
    bool completed = false;
    const auto sub =
        dispatcher.Publisher().Subscribe(station::kMsgCardTranResult, [&](const rtl::UiMessage& m) {
            const auto& e = std::any_cast<const station::TCardTranResultEvent&>(m.data);
            results[e.TranID] = e.ResultCode;
            // As a pump does on the result of its pending refund.
            if (e.TranID == refundId) completed = c.CompleteDeferredRefund(e.TranID, e.ResultCode == 0);
        });
    terminals::TOpData job;
    job.Quantity = 20000;
    job.Price = Pump().GetPrice().ToDouble();
    job.PaymentType = kCardPayment;
    job.FuelingPointID = 1;
    job.ProductCode = Pump().ProductCode();
    const std::int32_t debit = c.DebitFuel(kTerminal, job, false);
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return results.count(debit) > 0; }, 20000));
    ASSERT_EQ(results[debit], 0);
    c.RegisterUndelivered(job, 5000);
    ASSERT_TRUE(c.MarkTerminalInUse(kTerminal));
    const auto refunds = c.QueueRefundsWithoutCard(kTerminal, kCardPayment);
    c.FreeTerminal(kTerminal);
    ASSERT_EQ(refunds.size(), 1u);
    refundId = refunds[0];
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return results.count(refundId) > 0; }, 20000));
    dispatcher.ProcessPending();
    dispatcher.Publisher().Unsubscribe(sub);
    EXPECT_TRUE(completed);
    bool told = false;
    for (const std::string& b : boxes.shown)
        if (b.find("Учётный возврат (без карты) на картридер Смарт-карты по карте №") != std::string::npos &&
            b.find("успешно проведён!") != std::string::npos)
            told = true;
    EXPECT_TRUE(told) << (boxes.shown.empty() ? std::string("no box") : boxes.shown.back());
    EXPECT_FALSE(c.HasRegisteredDebits(kTerminal, kCardPayment));
    core::SetDialogService(&run.dialogs);
}

// A prepaid cash order stopped by the operator on the way is resumed from
// the view and delivers the rest of its dose.
TEST_F(SmartCardOrder, AStoppedOrderIsResumedForTheRestOfItsDose)
{
    view->ResetOrder();
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    for (int i = 0; i < 3000 && !(view->State() == 20 && Pump().GetJobOutput() > 0); ++i) Turn();
    ASSERT_EQ(view->State(), 20) << "delivering";
    Pump().StopOrCancel();
    for (int i = 0; i < 300 && view->State() != 21 && view->State() != 22; ++i) Turn();
    ASSERT_TRUE(view->State() == 21 || view->State() == 22) << int(view->State());
    const std::int32_t before = Pump().GetJobOutput();
    ASSERT_LT(before, 3000);
    view->ResumeJob();
    for (int i = 0; i < 3000 && view->State() != 8; ++i) Turn();
    EXPECT_EQ(view->State(), 8);
    const db::TDeskRows out = connection->Query("SELECT \"Amount\" FROM \"output\"");
    ASSERT_FALSE(out.Rows.empty());
    double litres = 0;
    for (const auto& r : out.Rows) litres += rtl::VarToDouble(r[0]);
    EXPECT_NEAR(litres, 3.0, 1e-9) << "the whole dose after the resume";
}

// The pick among the selector's items: the lines numbered for the digit
// keys up to the ninth, a single item taken without a window, none offered
// or a cancel giving -1 and no terminal.
TEST(PaymentTypePick, ItemsLinesAndWhenTheWindowIsAsked)
{
    std::vector<TSelectorItem> eleven;
    for (std::int32_t kind = 1; kind <= 10; ++kind) eleven.push_back({kind, -1, "Талон " + std::to_string(kind)});
    eleven.push_back({0x50000003, 4, "Visa"});
    const std::vector<std::string> lines = SelectorLines(eleven);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "1: Талон 1");
    EXPECT_EQ(lines[8], "9: Талон 9");
    EXPECT_EQ(lines[9], "Талон 10") << "the tenth line has no number, no digit reaches it";
    EXPECT_EQ(lines[10], "Visa");

    const struct {
        const char* name;
        std::vector<TSelectorItem> items;
        std::int32_t preselect;
        std::vector<int> picks;
        std::size_t windows;
        std::int32_t code, terminal;
    } cases[] = {
        {"nothing offered", {}, 0, {}, 0, -1, -1},
        {"one item: taken at once", {{0x50000003, 4, "Visa"}}, 0, {}, 0, 0x50000003, 4},
        {"the operator's pick", eleven, 0, {10}, 1, 0x50000003, 4},
        {"a coupon kind has no terminal", eleven, 0, {9}, 1, 10, -1},
        {"cancelled", eleven, 0, {-1}, 1, -1, -1},
        {"a pick past the list", eleven, 0, {11}, 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSelectors selectors;
        selectors.picks = c.picks;
        std::int32_t terminal = 77;
        EXPECT_EQ(PickItem(selectors, "Тип оплаты", c.items, c.preselect, terminal), c.code);
        EXPECT_EQ(terminal, c.terminal);
        EXPECT_EQ(selectors.shown.size(), c.windows);
    }
}

// The selector's items: coupon kinds before the card payments unless the
// terminals go first, then in the station's order, which knows a card
// payment by its terminal and kind; a card payment without a kind or of a
// terminal the driver manager marks as outdoor is left out.
TEST(PaymentTypePick, ItemsInTheStationsOrder)
{
    terminals::TCardReaderDriverManager drivers;
    terminals::TCardTermDescriptor bank, outdoor;
    bank.termID = 4;
    bank.flags = 0x12;
    outdoor.termID = 6;
    outdoor.flags = 0x10 | terminals::kTermOutdoor;
    drivers.SetTerminals({bank, outdoor});
    terminals::TCardReaderDriverManager* previousDrivers = terminals::CardDriverManager();
    terminals::SetCardDriverManager(&drivers);
    struct Selectors : ScriptedSelectors {
        std::vector<TSelectorItem> CouponKinds(bool) override { return {{7, -1, "Талон 10 л"}, {8, -1, "Талон 20 л"}}; }
        std::vector<std::int32_t> order;  // the order codes the station names, first to last
        void OrderPaymentTypes(std::vector<terminals::TPaymentTypeRec>& list) override
        {
            std::stable_sort(list.begin(), list.end(), [this](const auto& a, const auto& b) {
                const auto at = [this](std::int32_t code) {
                    return std::find(order.begin(), order.end(), code) - order.begin();
                };
                return at(a.OrderCode) < at(b.OrderCode);
            });
        }
    };
    struct Cards : pumps::ICardTransactions {
        std::vector<TCardPaymentItem> CardPaymentTypes(bool, bool, std::int32_t) override
        {
            return {{0x50000003, 4, "Visa", 16},
                    {-2, 4, "ЛНР", 2},
                    {0x50000009, 5, "Без вида", 0},
                    {0x50000004, 6, "Уличный терминал", 16}};
        }
    };
    const struct {
        const char* name;
        bool terminalsFirst, coupons;
        std::vector<std::int32_t> order;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"coupon kinds first", false, true, {}, {7, 8, 0x50000003, -2}},
        {"terminals first", true, true, {}, {0x50000003, -2, 7, 8}},
        {"no coupon output", false, false, {}, {0x50000003, -2}},
        // Terminal 4's LNR card (kind 2) is ordered under -(4 * 8) - 1.
        {"the station's order, the rest behind", false, true, {-33, 8}, {-2, 8, 7, 0x50000003}},
    };
    const core::TProgOptChunks options = core::Chunks();
    for (const auto& c : cases) {
        core::SetProgOpt(0x40000002, c.terminalsFirst);  // "Помещать терминалы в начало ..."
        core::SetProgOpt(0x00000080, c.coupons);         // "Разрешить отпуск по талонам"
        Selectors selectors;
        selectors.order = c.order;
        Cards cards;
        std::vector<std::int32_t> codes;
        for (const TSelectorItem& item : PaymentTypeItems(selectors, cards)) codes.push_back(item.code);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    core::ResetProgramOptions(options);
    terminals::SetCardDriverManager(previousDrivers);
}

TEST(DiscountChoice, RowsPreselectionAndDigits)
{
    const std::vector<pumps::TPaymentPrice> discounts = {{1, 0, 50000}, {3, 2, 425001}, {4, 1, 20000}};
    // A stored 42.5001 matches 42.5 to four decimals.
    const struct {
        bool offerNone;
        std::uint8_t type;
        double value;
        int rows, preselect;
    } cases[] = {
        {true, 2, 42.5001, 4, 2},
        {true, 2, 42.5, 4, 0},   // 42.5 is not 42.5001 to four decimals
        {false, 2, 42.5001, 3, 0},  // without the row of no discount the first row
        {true, 9, 1, 4, 0},
    };
    for (const auto& c : cases) {
        const TDiscountChoice choice = DiscountChoiceRows(discounts, c.type, c.value, c.offerNone);
        EXPECT_EQ(static_cast<int>(choice.rows.size()), c.rows);
        EXPECT_EQ(choice.preselect, c.preselect) << c.offerNone << " " << c.value;
    }
    const TDiscountChoice choice = DiscountChoiceRows(discounts, 0, 0, true);
    EXPECT_EQ(choice.rows[0].text, "<Без скидки>");
    EXPECT_EQ(choice.rows[0].group, 0);
    EXPECT_EQ(DiscountChoiceRowOfDigit(choice, 3), 2);
    EXPECT_EQ(DiscountChoiceRowOfDigit(choice, 2), -1);
    EXPECT_EQ(DiscountChoiceRowOfDigit(choice, 0), -1) << "the row of no discount is not chosen by a digit";
    EXPECT_TRUE(DiscountChoiceRows({}, 0, 0, true).rows.size() == 1);
}

}  // namespace
