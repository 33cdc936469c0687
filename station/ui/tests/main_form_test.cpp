// The main window on a demo station, offscreen: the operator starts a cash
// fuelling from a pump view and the view follows it through starting,
// output and completion while the pump's poller runs on the test's thread
// and clock; the sale ends up in "output" and on the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/data/start_work.h"
#include "core/base/runtime/program_options.h"
#include "station/ui/big_pump_view.h"
#include "station/ui/main_form.h"
#include "station/ui/pump_aux_dialogs.h"
#include "station/ui/pump_view.h"
#include "station/ui/touch_controls.h"

namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;

class DemoWorkstation : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
    core::HeadlessDialogService dialogs;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<station::TDataTimers> timers;
    std::unique_ptr<station::TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;

    void SetUp() override
    {
        core::SetDialogService(&dialogs);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto station = data::stationdb::BuildDemoStation(
            os::testutil::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()), options);
        evts = std::make_unique<station::TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        data = std::make_unique<station::TData>(*connection);
        station::testing::StartDemoData(*data);
        pumps::TForecourt& fc = data->Forecourt();
        timers = std::make_unique<station::TDataTimers>(*data);
        app = std::make_unique<station::TRudApp>(*data, *timers, station::TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        station::testing::PostFirstPumpActivations(fc);
        for (int i = 0; i < 5; ++i) Turn();
        app->AfterStart();
    }
    void TearDown() override
    {
        form.reset();
        app.reset();
        station::testing::DetachPollers();
        data.reset();
        connection.reset();
        evts.reset();
        core::SetDialogService(nullptr);
    }
    // One turn of the workstation: the pollers, 100 ms, the data module's
    // poll and the window's tick.
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers())
            poller->RunOnce();
        FakeTime::AdvanceMs(100);
        timers->PollTimerTimer();
        form->Tick();
    }
};

TEST_F(DemoWorkstation, CashFuellingFromAPumpViewRunsToASaleInOutput)
{
    ASSERT_EQ(form->Views().size(), 2u) << "one view per fuelling point";
    EXPECT_FALSE(form->BigPanel()->isHidden());
    station::ui::TPumpView* view = form->FindView(1);
    ASSERT_NE(view, nullptr);
    auto stateText = [&] { return view->StateDisplay()->text().toStdString(); };
    for (int i = 0; i < 50 && stateText() != "Свободна"; ++i) Turn();
    ASSERT_EQ(stateText(), "Свободна") << "the first pump of the point is activated";
    EXPECT_EQ(view->ProductNameDisplay()->text(), QString("АИ-92, нал"));
    EXPECT_EQ(view->PumpNoDisplay()->text(), QString("1"));
    EXPECT_EQ(view->PumpNoDisplay()->Background(), pumppanel::colour::kSilver) << "the state colour fills the number";

    // Typed text that is no dose leaves the entry empty and starts nothing.
    struct Entry {
        const char* name;
        const char* text;
    } refused[] = {
        {"no number", "abc"},
        {"negative", "-5"},
    };
    for (const Entry& e : refused) {
        SCOPED_TRACE(e.name);
        view->DozeEntry()->clear();
        QTest::keyClicks(view->DozeEntry(), QString::fromUtf8(e.text));
        EXPECT_TRUE(view->Logic().Dose().empty);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_FALSE(data->Forecourt().pumps.Items().front()->HasJob());
    }

    view->DozeEntry()->clear();
    QTest::keyClicks(view->DozeEntry(), "2,5");
    EXPECT_EQ(view->SumEntry()->text(), QString("131.00")) << "2.5 l at 52.40";
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(data->Forecourt().pumps.Items().front()->HasJob());

    std::vector<std::string> states;
    double peakLitres = 0;
    int turns = 0, rises = 0;
    double last = 0;
    for (; turns < 3000; ++turns) {
        Turn();
        const std::string s = stateText();
        if (states.empty() || states.back() != s) states.push_back(s);
        const double litres = view->SoldDozeDisplay()->text().toDouble();
        if (litres > last) ++rises;
        last = litres;
        peakLitres = std::max(peakLitres, litres);
        if (s == "Свободна" && states.size() > 2) break;
    }
    auto seen = [&](const char* text) { return std::find(states.begin(), states.end(), text) != states.end(); };
    EXPECT_LT(turns, 3000) << "the pump is free again";
    EXPECT_TRUE(seen("Запуск"));
    EXPECT_TRUE(seen("Отпуск"));
    EXPECT_TRUE(seen("Отпуск завершен"));
    EXPECT_GT(rises, 3) << "litres rise while the fuel runs";
    EXPECT_DOUBLE_EQ(peakLitres, 2.5);
    EXPECT_TRUE(view->DozeEntry()->text().isEmpty()) << "a fresh order";

    const db::TDeskRows out = connection->Query("SELECT \"PumpNo\", \"Amount\", \"Cost\", \"PaymentType\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][0]), 1);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][1]), 2.5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][2]), 131.0);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][3]), 0) << "cash";
    EXPECT_EQ(data->ShiftRevenue(), rtl::Currency::FromDouble(131.0));
    EXPECT_TRUE(form->StatusPanel(3)->text().startsWith("Выручка: 131")) << form->StatusPanel(3)->text().toStdString();

    // The shift closes elsewhere: the hub's notice repaints the shift panel.
    EXPECT_EQ(form->StatusPanel(1)->text(), QString("Смена 1"));
    data->SetShiftState(false, rtl::Now());
    evts->RelayStateChanged.Notify();
    EXPECT_EQ(form->StatusPanel(1)->text(), QString("НЕТ СМЕНЫ"));
}

TEST_F(DemoWorkstation, TheActiveViewTakesCardsAndFillsTheLargePanel)
{
    core::SetProgOpt(0x20000080, true);  // discounts
    core::SetProgOpt(0x30040000, true);  // percent discount cards
    station::ui::TPumpView* view = form->FindView(1);
    station::ui::TPumpView* other = form->FindView(2);
    ASSERT_TRUE(view && other);
    for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 8);
    // No active view: a card reaches nobody.
    form->ActiveViewDiscountCardCode("9900123050023");
    EXPECT_EQ(view->Logic().PaymentType(), 0);
    EXPECT_TRUE(form->BigPumpView()->isHidden());

    form->ActivatePumpView(1);
    EXPECT_FALSE(form->BigPumpView()->isHidden());
    EXPECT_TRUE(form->BigPanel()->isHidden());
    EXPECT_EQ(form->BigPumpView()->Control("bvDozeLabel")->text(), QString("Доза"));
    view->DozeEntry()->clear();
    QTest::keyClicks(view->DozeEntry(), "3");
    // 5 % off, card 123 (EAN-13 "99" "00123" "0500" "2" + check digit).
    form->ActiveViewDiscountCardCode("9900123050023");
    EXPECT_EQ(view->Logic().PaymentType(), -3);
    EXPECT_EQ(other->Logic().PaymentType(), 0) << "only the active view";
    EXPECT_TRUE(form->BigPumpView()->InfoLine()->text().contains(QString("скидочная карта №<b>123</b>")));
    // Page Up goes to the plug-ins' cumulative discount information (none
    // loaded here: nothing shows, nothing breaks).
    EXPECT_TRUE(view->Keys().hooks.cumulativeInfo);
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_EQ(view->Logic().PaymentType(), -3) << "the order as it was";
    EXPECT_EQ(form->BigPumpView()->Control("bvCostDisplay")->text(), view->SumEntry()->text());

    // The output moves on the large panel.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(view->Logic().Pump()->HasJob());
    QLabel* sold = form->BigPumpView()->Control("bvDozeDisplay");
    for (int i = 0; i < 300 && !(view->Logic().State() == 20 && view->Logic().SoldMl() > 0); ++i) Turn();
    ASSERT_EQ(view->Logic().State(), 20);
    EXPECT_EQ(form->BigPumpView()->Control("bvDozeLabel")->text(), QString("Отпущено"));
    EXPECT_EQ(sold->text(), view->SoldDozeDisplay()->text());
    EXPECT_EQ(sold->text().toDouble(), view->Logic().SoldMl() / 1000.0);
    EXPECT_EQ(form->BigPumpView()->Control("bvCostDisplay")->text(), view->DozeEntry()->text()) << "what is left";
    EXPECT_TRUE(form->BigPumpView()->InfoLine()->text().contains(QString("Заказ: ")));
    for (int i = 0; i < 3000 && view->Logic().State() != 8; ++i) Turn();
    core::ResetProgramOptions();
}

TEST_F(DemoWorkstation, PumpVisibilityIsSavedAndAnnouncedOnlyOnAChange)
{
    app->SaveHiddenPumpSides({});  // the registry outlives a run
    int changes = 0;
    core::TDependent listener;
    listener.OnUpdate = [&](core::TDependent*, void*) { ++changes; };
    listener.SetModel(&evts->PumpViewsChanged);
    auto answer = [](bool hideSecond) {
        QTimer::singleShot(0, [hideSecond] {
            auto* d = qobject_cast<station::ui::TPumpSideVisiblityDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->Table()->rowCount(), 2);
            if (hideSecond) d->Table()->item(1, 1)->setCheckState(Qt::Unchecked);
            d->accept();
        });
    };
    answer(true);
    EXPECT_TRUE(station::ui::ShowPumpVisibility(*app));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(app->LoadHiddenPumpSides(false), (std::set<std::int32_t>{2}));
    answer(false);
    EXPECT_FALSE(station::ui::ShowPumpVisibility(*app));
    EXPECT_EQ(changes, 1) << "reopened without a change: nothing announced";
}

}  // namespace
