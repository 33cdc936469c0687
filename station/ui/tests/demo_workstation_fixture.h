// The main window over a demo station (shift open), offscreen, on the test's
// thread and fake clock: what the window tests share. A test class may add
// to the station's database before the data module loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "data/db/station_demo.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/rud_app.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/ui/main_form.h"

namespace station::ui::testing {

class DemoWorkstationFixture : public ::testing::Test {
protected:
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<station::TDataTimers> timers;
    std::unique_ptr<station::TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;

    // Rows a test adds before the data module reads the station.
    virtual void PrepareStation(db::TSqliteDeskConnection&) {}

    void SetUp() override
    {
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto station = data::stationdb::BuildDemoStation(
            os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()), options);
        evts = std::make_unique<station::TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        PrepareStation(*connection);
        data = std::make_unique<station::TData>(*connection);
        station::testing::StartDemoData(*data);
        timers = std::make_unique<station::TDataTimers>(*data);
        app = std::make_unique<station::TRudApp>(*data, *timers, station::TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        station::testing::PostFirstPumpActivations(data->Forecourt());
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
    }
    // One turn of the workstation: the pollers, 100 ms, the data module's
    // poll and the window's tick.
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers())
            poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        timers->PollTimerTimer();
        form->Tick();
    }
};

}  // namespace station::ui::testing
