// A smart-card order on a demo station, end to end: the pump view asks the
// real card manager for the card's limit, the manager's worker asks the
// scripted test card driver, the answer comes back in the main thread and
// the view's answer router hands it to the view, which starts the fuelling
// with the dose the limit allows. The pump pollers run on the test's thread
// and clock; no display.
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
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
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_station.h"

namespace {

using namespace pumppanel;

class CardOrderUi : public IPumpViewUi {
public:
    std::vector<std::string> errors, questions;
    bool answer = true;
    void Error(const std::string& text) override { errors.push_back(text); }
    bool Confirm(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
};

constexpr std::int32_t kTerminal = 3;
// The terminal's fuel card payment (0x50000001 + its fuel payment id).
constexpr std::int32_t kCardPayment = 0x50000006;

class SmartCardOrder : public ::testing::Test {
protected:
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = nullptr;
    core::HeadlessDialogService dialogs;
    terminals::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    terminals::TCardReaderDriverManager drivers;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<TDataViewStation> station;
    std::unique_ptr<station::TCardReaderManager> cards;
    CardOrderUi ui;
    std::unique_ptr<TPumpViewLogic> view;
    std::unique_ptr<TPumpViewCardAnswers> answers;

    void SetUp() override
    {
        previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        core::ResetProgramOptions();
        core::SetDialogService(&dialogs);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const std::string folder =
            os::testutil::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const auto demo = data::stationdb::BuildDemoStation(folder, options);
        evts = std::make_unique<station::TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        data = std::make_unique<station::TData>(*connection);
        station::testing::StartDemoData(*data);
        pumps::TForecourt& fc = data->Forecourt();
        station::testing::PostFirstPumpActivations(fc);
        for (int i = 0; i < 5; ++i) Turn();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();

        // One card terminal on this workstation, run by the test driver.
        terminals::TCardTermDescriptor term;
        term.termID = kTerminal;
        term.termName = "T3";
        term.userTermName = "Смарт-карты";
        term.driverFile = NR_TEST_CARD_DRIVER;
        term.flags = 0x5F;
        term.fuelPaymentID = 5;
        term.fuelPaymentName = "Топливная";
        driver.Script("QueryMaxDebit", 0, "7000111122223333;0;100;1");
        drivers.Load({term}, "");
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
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->Detach();
        data.reset();
        connection.reset();
        evts.reset();
        core::SetDialogService(nullptr);
        core::ResetProgramOptions();
        rtl::SetUiDispatcher(previousDispatcher);
    }
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        data->PollPumps();
        if (view) view->UpdateState();
    }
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

}  // namespace
