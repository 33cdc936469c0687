// The unattended timer on a headless demo station: the due shift closed and
// the next one opened through the data module, nothing at a shift length of
// 0, and the close schedule.
#include <gtest/gtest.h>

#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/app/screen_shield.h"
#include "station/app/workstation_shell.h"
#include "station/data/app_mode.h"
#include "station/data/shift_services.h"
#include "station/data/station_data.h"

namespace {

using namespace station;

struct TLaterClock : IComputerClock {
    rtl::TDateTime now;
    rtl::TDateTime Now() override { return now; }
    void Set(rtl::TDateTime local) override { now = local; }
};

class UnattendedStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        data::stationdb::TDemoStationOptions options;
        options.sides = 3;
        options.shiftOpen = true;
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("unattended"), options);
        db_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
        data_ = std::make_unique<TData>(*db_);
        data_->LoadConfiguration({});
        data_->ShiftServices().clock = &clock_;
        data_->ShiftServices().dataFolder = station_.StationFolder;
        pumps::ResumePumpPollers();
        data_->LoadRelayState();
        SetAppMode(kAppModePaymentTerminal);
    }
    void TearDown() override
    {
        SetAppMode(kAppModeClassic);
        data_.reset();
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        pumps::ClearPumpDriverRegistry();
        core::ResetProgramOptions();
    }
    rtl::testing::ScopedDispatcher dispatcher_;
    TLaterClock clock_;
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<TData> data_;
};

TEST_F(UnattendedStation, DueShiftClosedAndNextOpened)
{
    ASSERT_EQ(data_->GetRelayState(), kRelayOpen);
    ASSERT_TRUE(data_->Shift().startTime);
    const rtl::TDateTime start = *data_->Shift().startTime;

    struct Row {
        const char* name;
        std::int32_t minutes;
        double hoursLater;
        std::uint8_t afterFirstTick;
    } rows[] = {
        {"shift length 0 on an operator workstation type: nothing", 0, 30.0, kRelayOpen},
        {"shift of 60 minutes, 30 minutes in: not due", 60, 0.5, kRelayOpen},
        {"shift of 60 minutes, two hours in: closed", 60, 2.0, kRelayClosed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        clock_.now = rtl::TDateTime(start.Value() + r.hoursLater / 24.0);
        TShellSettings settings;
        settings.relayDurationMinutes = r.minutes;
        TUnattendedTimer timer(UnattendedHooksFor(*data_, settings, {}));
        timer.Tick();
        EXPECT_EQ(data_->GetRelayState(), r.afterFirstTick);
    }
    // The next tick opens the next shift.
    TShellSettings settings;
    settings.relayDurationMinutes = 60;
    TUnattendedTimer timer(UnattendedHooksFor(*data_, settings, {}));
    timer.Tick();
    EXPECT_EQ(data_->GetRelayState(), kRelayOpen);
    ASSERT_TRUE(data_->Shift().startTime);
    EXPECT_GT(data_->Shift().startTime->Value(), start.Value());
}

// The idle timer's start of automatic mode over a modal window closes that
// window and leaves the shield down until the next start; without one the
// shield goes up.
TEST_F(UnattendedStation, TheIdleTimerClosesAModalWindowInsteadOfShieldingIt)
{
    struct Row {
        const char* name;
        bool modalOpen;
        bool shieldUp;
        std::vector<std::string> closed;
    } rows[] = {
        {"a modal window open", true, false, {"Отчет по кассе"}},
        {"no modal window", false, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool modalOpen = r.modalOpen;
        std::vector<std::string> closed;
        int shown = 0;
        TScreenShieldHooks hooks;
        hooks.log = [](const std::string&) {};
        hooks.modalActive = [&modalOpen] { return modalOpen; };
        hooks.closeActiveModal = [&](std::string& caption) {
            if (!modalOpen) return false;
            caption = "Отчет по кассе";
            closed.push_back(caption);
            modalOpen = false;
            return true;
        };
        hooks.showShield = [&shown](bool up) { shown += up ? 1 : -1; };
        TScreenShield shield(hooks);
        TShellParts parts;
        parts.shield = &shield;
        const TUnattendedHooks timerHooks = UnattendedHooksFor(*data_, TShellSettings{}, parts);
        ASSERT_TRUE(timerHooks.startBotMode);
        timerHooks.startBotMode();
        EXPECT_EQ(shield.Active(), r.shieldUp);
        EXPECT_EQ(shown, r.shieldUp ? 1 : 0);
        EXPECT_EQ(closed, r.closed);
        // The next attempt finds the window gone and shields the screen.
        timerHooks.startBotMode();
        EXPECT_TRUE(shield.Active());
        shield.StopBotMode();
    }
}

}  // namespace
