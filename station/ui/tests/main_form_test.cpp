// The main window on a demo station, offscreen: the operator starts a cash
// fuelling from the pump grid and the grid follows it through starting,
// output and completion while the pump's poller runs on the test's thread
// and clock; the sale ends up in "output" and on the status line.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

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
#include "station/data/start_work.h"
#include "station/ui/main_form.h"
#include "station/ui/pump_grid_form.h"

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
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station::TForecourtLoadOptions load;
        load.mainComputer = true;
        load.today = rtl::DateOf(rtl::Now());
        station::StartWork(*data, load);
        for (pumps::TPumpPoller* poller : pumps::PumpPollers())
            poller->Attach();
        pumps::TForecourt& fc = data->Forecourt();
        data->FillMissingStartValues();
        data->LoadRelayState();
        timers = std::make_unique<station::TDataTimers>(*data);
        app = std::make_unique<station::TRudApp>(*data, *timers, station::TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        // The pollers run on this thread: a start-up that waited for one to
        // take the activation would wait in vain, so the first pump of each
        // point is activated by a posted request and the pollers take it.
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
            pumps::TPump* first = point->EnabledPumps().front();
            first->Controller()->PostActivate(first->GetPrice());
        }
        for (int i = 0; i < 5; ++i) Turn();
        app->AfterStart();
    }
    void TearDown() override
    {
        form.reset();
        app.reset();
        for (pumps::TPumpPoller* poller : pumps::PumpPollers())
            poller->Detach();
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
    QString Cell(int row, int column) { return form->PumpGrid()->Grid()->item(row, column)->text(); }
};

std::string StateText(std::uint8_t state)
{
    std::string text(pumps::PumpStateName(state));
    pumps::PumpStateToStr(state, 0, text);
    return text;
}

TEST_F(DemoWorkstation, CashFuellingFromTheGridRunsToASaleInOutput)
{
    station::ui::TPumpGridForm* grid = form->PumpGrid();
    ASSERT_EQ(grid->Grid()->rowCount(), 2) << "one row per fuelling point";
    EXPECT_FALSE(form->BigPanel()->isHidden());
    const QString idle = QString::fromStdString(StateText(pumps::psIdle));
    for (int i = 0; i < 50 && Cell(0, 2) != idle; ++i) Turn();
    ASSERT_EQ(Cell(0, 2), idle) << "the first pump of the point is activated";
    EXPECT_EQ(Cell(0, 1), QString("АИ-92"));

    struct Entry {
        const char* name;
        const char* text;
        bool byMoney;
        const char* message;
    } refused[] = {
        {"no number", "два", false, "Неправильная доза"},
        {"zero", "0", false, "Неправильная доза"},
        {"negative", "-5", true, "Неправильная доза"},
    };
    for (const Entry& e : refused) {
        SCOPED_TRACE(e.name);
        grid->DoseEdit()->setText(QString::fromUtf8(e.text));
        (e.byMoney ? grid->ByMoney() : grid->ByLitres())->setChecked(true);
        grid->StartButton()->click();
        EXPECT_EQ(grid->Message()->text(), QString::fromUtf8(e.message));
        EXPECT_FALSE(data->Forecourt().pumps.Items().front()->HasJob());
    }

    grid->SelectFuelingPoint(1);
    grid->ByLitres()->setChecked(true);
    grid->DoseEdit()->setText("2,5");
    grid->StartButton()->click();
    ASSERT_EQ(grid->Message()->text(), QString()) << grid->Message()->text().toStdString();

    std::vector<std::string> states;
    std::vector<double> litres, money;
    int turns = 0;
    for (; turns < 3000; ++turns) {
        Turn();
        const std::string s = Cell(0, 2).toStdString();
        if (states.empty() || states.back() != s) states.push_back(s);
        if (Cell(0, 3).isEmpty() && !states.empty() && s == idle.toStdString() && states.size() > 2) break;
        litres.push_back(Cell(0, 4).toDouble());
        money.push_back(Cell(0, 5).replace(QChar(','), QChar('.')).toDouble());
    }
    auto seen = [&](std::uint8_t state) {
        return std::find(states.begin(), states.end(), StateText(state)) != states.end();
    };
    EXPECT_LT(turns, 3000) << "the pump is free again";
    EXPECT_TRUE(seen(pumps::psStarting));
    EXPECT_TRUE(seen(pumps::psOutput));
    EXPECT_TRUE(seen(pumps::psOutputComplete));
    ASSERT_FALSE(litres.empty());
    double peakLitres = 0, peakMoney = 0;
    int rises = 0;
    for (std::size_t i = 1; i < litres.size(); ++i) {
        if (litres[i] > litres[i - 1]) ++rises;
        peakLitres = std::max(peakLitres, litres[i]);
        peakMoney = std::max(peakMoney, money[i]);
    }
    EXPECT_GT(rises, 3) << "litres rise while the fuel runs";
    EXPECT_DOUBLE_EQ(peakLitres, 2.5);
    EXPECT_DOUBLE_EQ(peakMoney, 131.0) << "2.5 l at 52.40";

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

}  // namespace
