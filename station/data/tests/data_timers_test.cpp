// The station data module's timers and reload: the postpay window, the
// tank measurement lock, what a change mask reloads and when a
// configuration package may be installed; the status line's revenue.
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "core/base/tests/fake_clock.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/data/data_timers.h"
#include "station/data/tests/demo_workstation_support.h"

namespace {

using namespace station;

// TData is built over the connection by reference, so data is declared after it: members are
// destroyed in reverse order, and the module goes before the database it uses.
class DataTimers : public ::testing::Test {
protected:
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<TData> data;

    // Builds the demo station with its shift open, in a folder named after the running test.
    // NextCase calls it again within one test, so it must leave nothing half set from the case
    // before.
    void SetUp() override
    {
        data::stationdb::TDemoStationOptions o;
        o.shiftOpen = true;
        const auto st = data::stationdb::BuildDemoStation(
            os::testing::FreshTestFolder(std::string("timers_") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()),
            o);
        connection = std::make_unique<db::TSqliteDeskConnection>(st.DbPath);
        data = std::make_unique<TData>(*connection);
        // A TDateTime counts days, so 0.5 puts the shift's start twelve hours back.
        data->SetShiftState(true, rtl::Now() - 0.5);
    }
    // A started station's pollers end, and the next case starts afresh.
    void NextCase()
    {
        // The order matters: the pollers let go first, then the data module ends, then its
        // connection. The poller threads are told to end and waited for before SetUp builds the
        // next station, so that no old poller meets new pumps.
        station::testing::DetachPollers();
        data.reset();
        connection.reset();
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        SetUp();
    }
};

// A fixed day plus the time as a fraction of it: 23:00 is 1380 of 1440 minutes, about 0.958. The
// rows therefore don't depend on the hour at which the test runs.
rtl::TDateTime At(int hour, int minute) { return rtl::TDateTime(46000 + (hour * 60 + minute) / 1440.0); }

// UpdatePostpayWindow answers true when postpay is blocked. It is open when the time lies in the
// window, the option is on, a shift is open and this is the main computer; the last three rows
// take away one condition at a time at 23:00, an hour that passes otherwise.
TEST_F(DataTimers, PostpayWindow)
{
    TDataTimers timers(*data);
    // The bounds are seconds since midnight, here 79200 and 21600. A start later than the end
    // makes the window run over midnight, so 05:00 (18000) is inside and 12:00 (43200) is outside;
    // both bounds count as inside.
    timers.SetPostpayWindow(22 * 3600, 6 * 3600);
    struct Row {
        const char* name;
        rtl::TDateTime now;
        bool option, shift, main;
        bool blocked;
    } rows[] = {
        {"23:00 inside a window past midnight", At(23, 0), true, true, true, false},
        {"05:00 after midnight", At(5, 0), true, true, true, false},
        {"22:00 the start itself", At(22, 0), true, true, true, false},
        {"06:00 the end itself", At(6, 0), true, true, true, false},
        {"12:00 outside", At(12, 0), true, true, true, true},
        {"option off", At(23, 0), false, true, true, true},
        {"no shift", At(23, 0), true, false, true, true},
        {"not the main computer", At(23, 0), true, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // One timers object and one data module serve all rows, so shift and main computer are set
        // anew for each; otherwise the row without a shift would also block the one after it.
        data->SetShiftState(r.shift, rtl::Now());
        data->Forecourt().site.mainComputer = r.main;
        EXPECT_EQ(timers.UpdatePostpayWindow(r.now, r.option), r.blocked);
    }
    // With the start before the end the window lies within one day: 43200 is between 32400 and
    // 64800, 72000 is past the end.
    EXPECT_TRUE(InPostpayWindow(12 * 3600, 9 * 3600, 18 * 3600)) << "a day window";
    EXPECT_FALSE(InPostpayWindow(20 * 3600, 9 * 3600, 18 * 3600));
}

// The module's measurement schedule as the test sets it; notes what it
// was asked.
class TScheduleAnswer final : public IFuelLogistics {
public:
    bool due = false;
    // The pairs are the last measurement's time and the present time, in the order of the calls,
    // so the test can check both the arguments and how often the schedule was asked.
    std::vector<std::pair<double, double>> asked;
    bool MeasurementDue(rtl::TDateTime last, rtl::TDateTime now) override
    {
        asked.emplace_back(last.Value(), now.Value());
        return due;
    }
};

// Lock value 4 belongs to the measurement, and other nonzero values to other reasons. The tick
// sets 4 only over 0 and clears only 4, so it can't lift a lock that something else put on. The
// box comes with the change from 0 to 4, which is why a lock already at 4 brings no second one.
TEST_F(DataTimers, MeasurementLock)
{
    struct Row {
        const char* name;
        std::uint8_t before;
        bool due, closing, shift;
        std::uint8_t after;
        int boxes;
    } rows[] = {
        {"due: lock 4 and the box", 0, true, false, true, 4, 1},
        {"due while a shift closes: lock without the box", 0, true, true, true, 4, 0},
        {"no longer due: lock cleared", 4, false, false, true, 0, 0},
        {"still due: lock kept, no second box", 4, true, false, true, 4, 0},
        {"another reason (5) in force: nothing set or cleared", 5, true, false, true, 5, 0},
        {"another reason (3) and not due: kept", 3, false, false, true, 3, 0},
        {"no shift: nothing", 0, true, false, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TDispenseLock lock;
        lock.Set(r.before);
        int boxes = 0, polls = 0;
        // The notices hold a plain pointer to this local object, so it is taken out again right
        // after the tick, before the row's scope ends.
        TScheduleAnswer schedule;
        schedule.due = r.due;
        data->Notices().logistics = &schedule;
        TDataTimerServices s;
        s.lock = &lock;
        // A closing shift still gets the lock, but no box is put in front of the closing.
        s.closingShift = [&] { return r.closing; };
        s.showInfo = [&](const std::string& text) {
            EXPECT_EQ(text, "Требуется произвести ручной замер в резервуарах");
            ++boxes;
        };
        s.pollTerminals = [&] { ++polls; };
        data->SetShiftState(r.shift, rtl::Now());
        TDataTimers timers(*data, s);
        // One moment is kept for the call and the comparison below: the schedule must be handed
        // exactly the time the tick was given, not a later reading of the clock.
        const rtl::TDateTime now = rtl::Now();
        timers.OneSecTimerTimer(now);
        data->Notices().logistics = nullptr;
        EXPECT_EQ(lock.Get(), r.after);
        EXPECT_EQ(boxes, r.boxes);
        EXPECT_EQ(polls, 1) << "the terminals are polled every second";
        if (r.shift) {
            // One schedule, asked for the module's own latest measurement.
            ASSERT_EQ(schedule.asked.size(), 1u);
            EXPECT_EQ(schedule.asked[0].first, data->LastMeasurementTime().Value());
            EXPECT_EQ(schedule.asked[0].second, now.Value());
        }
    }
}

// ReloadItemsOf turns a change mask into a list of things to reload. The lists are compared as
// vectors, so the order of the items is part of what is checked, as is that no item comes twice.
TEST(ChangeMask, WhatAMaskReloads)
{
    using I = TReloadItem;
    // The options gate single items, not whole bits: 0x100 without them loses the coupons and the
    // accounts but still reloads the shift's operators, the wares and the payment types. For 0x800
    // the discounts are all there is, so the list becomes empty.
    const TReloadOptions on{true, true, true}, off{};
    struct Row {
        const char* name;
        // The mask is 64 bits wide, and the last row sets bit 32 alone to show that it adds
        // nothing and isn't cut down to a low bit.
        std::uint64_t mask;
        TReloadOptions options;
        std::vector<I> items;
    } rows[] = {
        {"0x100 with the options on: coupons, shift, accounts, wares, payment types", 0x100, on,
         {I::CouponKinds, I::ShiftOperators, I::Accounts, I::WareCaches, I::PaymentTypes}},
        {"0x100 with the options off: no coupons, no accounts", 0x100, off,
         {I::ShiftOperators, I::WareCaches, I::PaymentTypes}},
        {"products", 0x4, on, {I::ProductStates}},
        {"tank settings by 0x80 or 0x20000", 0x20000, on, {I::TankSettings}},
        {"discounts only with discount support", 0x800, off, {}},
        {"discounts", 0x800, on, {I::ProductDiscounts}},
        {"clients: accounts and payment types", 0x40, on, {I::Accounts, I::PaymentTypes}},
        {"schedule, advertising, remainders, suffixes", 0x80000 | 0x4000000 | 0x8000000 | 0x40000000, on,
         {I::MeasureSchedule, I::Advertising, I::InitialRemainders, I::TankSuffixes}},
        {"the high half carries nothing", 0x100000000ull, on, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ReloadItemsOf(r.mask, r.options), r.items);
    }
}

// An office link with one package waiting.
struct FakeLink : IOfficeLink {
    // As the rows below show, 0 and 1 let a package be installed, while 2 and 3 hold it back.
    std::int32_t state = 0;
    // The package can be taken once. A check that took it and then didn't install it would lose
    // it, and a later check would find nothing.
    bool waiting = true;
    bool fail = false;
    std::uint64_t mask = 0x4;
    // Installing and both broadcasts write to one list, so their order against each other can be
    // checked. Taking the package is not noted here.
    std::vector<std::string> calls;
    std::int32_t LinkState() override { return state; }
    bool TakeNewConfig(std::string& package) override
    {
        if (!waiting) return false;
        waiting = false;
        package = "pkg";
        return true;
    }
    std::uint64_t InstallConfig(const std::string&) override
    {
        // Noted before the throw, so a failed attempt shows in the list too.
        calls.push_back("install");
        if (fail) throw rtl::Exception("архив поврежден");
        return mask;
    }
    void BroadcastUpdatingConfig() override { calls.push_back("updating"); }
    void BroadcastConfigUpdated(std::uint64_t m) override { calls.push_back("updated " + std::to_string(m)); }
};

// CheckInboxOutbox first tells the clients that an update runs, then installs, then tells them it
// is over with the mask of the changes. If the install throws, the closing broadcast still goes
// out with mask 0, so that the clients don't wait on, and the exception reaches the caller.
TEST_F(DataTimers, ConfigurationPackage)
{
    struct Row {
        const char* name;
        std::int32_t linkState;
        bool main, fail;
        std::vector<std::string> calls;
        // The masks handed to configInstalled. After a failed install the list stays empty:
        // nothing was changed, so nothing is reloaded.
        std::vector<std::uint64_t> reloaded;
    } rows[] = {
        {"installed and reloaded", 0, true, false, {"updating", "install", "updated 4"}, {4}},
        {"not while the office session sends", 3, true, false, {}, {}},
        {"not while it connects", 2, true, false, {}, {}},
        {"after a failed session it goes on", 1, true, false, {"updating", "install", "updated 4"}, {4}},
        {"not on another workstation", 0, false, false, {}, {}},
        {"a failed install still tells the clients", 0, true, true, {"updating", "install", "updated 0"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeLink link;
        link.state = r.linkState;
        link.fail = r.fail;
        std::vector<std::uint64_t> reloaded;
        TDataTimerServices s;
        s.officeLink = &link;
        s.configInstalled = [&](std::uint64_t m) { reloaded.push_back(m); };
        data->Forecourt().site.mainComputer = r.main;
        TDataTimers timers(*data, s);
        if (r.fail)
            EXPECT_THROW(timers.CheckInboxOutbox(), rtl::Exception);
        else
            timers.CheckInboxOutbox();
        EXPECT_EQ(link.calls, r.calls);
        EXPECT_EQ(reloaded, r.reloaded);
    }
}

// A package waits while the shift opens or closes and while the database
// is backed up: the check comes from the timer, which fires inside the
// questions of the shift's opening and closing (the probe here is such a
// question) and while a backup's wait is shown. It installed in the midst
// of them before.
TEST_F(DataTimers, APackageWaitsForTheShiftsOpeningClosingAndABackup)
{
    // Answers no to both questions, but first runs the callback, as a timer would fire while the
    // question stands on the screen.
    struct TProbe final : IShiftDialogs {
        std::function<void()> asked;
        bool NewShift() override
        {
            asked();
            return false;
        }
        bool CloseShift() override
        {
            asked();
            return false;
        }
        int EcrClockChoice(const std::string&, bool) override { return 0; }
    };
    data->Forecourt().site.mainComputer = true;
    FakeLink link;
    TDataTimerServices s;
    s.officeLink = &link;
    TDataTimers timers(*data, s);
    TProbe probe;
    int asked = 0;
    probe.asked = [&] {
        ++asked;
        // False means that the check was held back. It must also leave the package with the link,
        // since the last check of this test still has to find it there.
        EXPECT_FALSE(timers.CheckInboxOutbox());
    };
    data->ShiftServices().dialogs = &probe;
    data->CloseRelay();
    EXPECT_TRUE(link.calls.empty()) << "not while the shift closes";
    // The probe refused the closing, so the shift is closed by hand here; the opening that follows
    // needs a closed shift to ask its question.
    data->SetShiftState(false, rtl::Now() - 0.5);
    data->OpenRelay();
    EXPECT_TRUE(link.calls.empty()) << "not while the shift opens";
    // Without this count the two checks above would also pass if no question had come and the
    // timer had not been tried at all.
    EXPECT_EQ(asked, 2) << "both questions came";
    data->ShiftServices().dialogs = nullptr;
    bool backingUp = true;
    // The timers ask this function at the time of the check, so changing the local flag is enough
    // to end the backup.
    timers.SetBackupRunning([&backingUp] { return backingUp; });
    EXPECT_FALSE(timers.CheckInboxOutbox());
    EXPECT_TRUE(link.calls.empty()) << "not while a backup runs";
    backingUp = false;
    EXPECT_TRUE(timers.CheckInboxOutbox());
    EXPECT_EQ(link.calls, (std::vector<std::string>{"updating", "install", "updated 4"}));
}

// The revenue is summed from the output table by time and workstation: 131.00 + 52.40 = 183.40.
// The row of 1000 falls out because it lies before the shift's start, the row of 700 because its
// WSID is 3.
TEST_F(DataTimers, ShiftRevenueSumsThisShiftsOutputRows)
{
    // Six hours back, so the rows at 0.01 and 0.02 of a day after the start (about 14 and 29
    // minutes) still lie in the past.
    const rtl::TDateTime start = rtl::Now() - 0.25;
    data->SetShiftState(true, start);
    auto row = [&](rtl::TDateTime at, double cost, int wsid) {
        // The time goes through the table layer's own conversion, so that it is stored in the form
        // the date columns use and can be compared with the shift's start.
        connection->Exec("INSERT INTO \"output\" (\"TimeStamp\", \"Cost\", \"WSID\") VALUES (?, ?, ?)",
                         {db::TDeskTable::ToStored(db::TFieldType::ftDateTime, rtl::Variant(at)), rtl::Variant(cost),
                          rtl::Variant(wsid)});
    };
    row(start - 0.1, 1000.0, 0);  // the shift before
    row(start + 0.01, 131.0, 0);
    row(start + 0.02, 52.4, 0);
    row(start + 0.02, 700.0, 3);  // another workstation
    EXPECT_EQ(data->ShiftRevenue(), rtl::Currency::FromDouble(183.4));
    // The same start and the same rows, with the shift closed: the state alone brings the sum to
    // zero.
    data->SetShiftState(false, start);
    EXPECT_EQ(data->ShiftRevenue(), rtl::Currency()) << "no shift, no revenue";
}


// One tank's level gauge, as the level meter's channel gives it.
class TGauge final : public pumps::ILevelGauge, public pumps::ILevelGauges {
public:
    // The cases below use 1 for a stable level and 3 for a rising one.
    std::uint8_t state = 1;
    double level = 1500;
    std::uint8_t State() override { return state; }
    // The comma sets the reading and then returns true. The readings below that return false leave
    // their argument untouched, as for a gauge that doesn't measure them.
    bool Level(double& mm) override { return mm = level, true; }
    bool Volume(double& litres) override { return litres = 9000, true; }
    bool WaterLevel(double&) override { return false; }
    bool Density(double&) override { return false; }
    bool Temperature(double&) override { return false; }
    // The object is both the list of gauges and the one gauge in it, and answers for tank 1 alone.
    pumps::ILevelGauge* ChannelForTank(std::int32_t tankNo) override { return tankNo == 1 ? this : nullptr; }
};

class TAcceptances final : public IFuelLogistics {
public:
    std::vector<std::int32_t> opened;
    bool raise = false;
    void ShowFuelAcceptance(std::int32_t tankNo) override
    {
        // Noted before the throw, so that a window that fails to open counts as an attempt. On
        // success the tank is captured, which keeps the next tick with a rising level from opening
        // a second window.
        opened.push_back(tankNo);
        if (raise)
            throw rtl::Exception("нет окна");
        // The window takes the tank for its delivery.
        if (forecourt)
            forecourt->tanks.Find(tankNo)->Capture(0);
    }
    pumps::TForecourt* forecourt = nullptr;
};

// The poll timer of the main computer watches the tanks' level gauges: a
// gauge's rows keep coming while the program runs (not only when it was
// attached), and a rising level opens the fuel acceptance of a tank that
// nobody holds in an open shift, with the option that asks for it.
TEST_F(DataTimers, ThePollTimerWatchesTheLevelGauges)
{
    struct Row {
        const char* name;
        bool option = true, shift = true, main = true, captured = false;
        std::uint8_t state = 3;
        std::vector<std::int32_t> opened;
    } rows[] = {
        {"a rising level opens the acceptance", true, true, true, false, 3, {1}},
        {"a stable level opens nothing", true, true, true, false, 1, {}},
        {"without the option nothing opens", false, true, true, false, 3, {}},
        {"nor without a shift", true, false, true, false, 3, {}},
        {"nor for a tank held by a workstation", true, true, true, true, 3, {}},
        {"nor on a secondary workstation", true, true, false, false, 3, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        core::testing::FakeClock clock;
        // Program options are global, so the option of one row would otherwise still be on in the
        // next.
        core::ResetProgramOptions();
        station::testing::StartDemoData(*data);
        // Rows instead of level data, so that the gauge's ticks show.
        core::EnableProgOpt(0x70000080);
        if (r.option)
            core::EnableProgOpt(0x00000008);
        pumps::TForecourt& fc = data->Forecourt();
        TGauge gauge;
        // The gauge is attached with a stable level, and the rise comes after the first tick, so
        // the timer sees it as a change.
        gauge.state = 1;
        fc.services.gauges = &gauge;
        pumps::TTank* tank = fc.tanks.Find(1);
        ASSERT_NE(tank, nullptr);
        tank->AttachGauge();
        auto rowsOfTank = [&] {
            return rtl::VarToInt(
                connection->Query("SELECT COUNT(*) FROM TankMeasurements WHERE TankNo = 1").Rows[0][0]);
        };
        // Counted after attaching, because only the rows that the timer adds are of interest.
        const int attached = rowsOfTank();
        TAcceptances acceptances;
        acceptances.forecourt = &fc;
        data->Notices().logistics = &acceptances;
        data->SetShiftState(r.shift, rtl::Now());
        if (r.captured)
            tank->Capture(2);
        TDataTimers timers(*data);
        timers.EnableTimers();
        // The period of the demo's level data (10 s) passes.
        core::testing::FakeClock::AdvanceMs(11000);
        timers.PollTimerTimer();
        EXPECT_EQ(rowsOfTank(), attached + 1) << "the gauge's row of the period";
        // Set after the first tick: the gauge's row is checked as on the main computer in every
        // case, and only the rise is judged under the row's own setting.
        fc.site.mainComputer = r.main;
        gauge.state = r.state;
        timers.PollTimerTimer();
        // The level is still rising on this second tick, and the acceptance must not open again.
        timers.PollTimerTimer();
        EXPECT_EQ(acceptances.opened, r.opened);
        // The notices and the services point to locals of this pass, so both are cleared before
        // they go out of scope.
        data->Notices().logistics = nullptr;
        fc.services.gauges = nullptr;
        tank->DetachGauge();
        NextCase();
    }
    core::ResetProgramOptions();
}

// A window that fails to open on a rise is told once, not at every tick;
// the next rise tries again.
TEST_F(DataTimers, AFailedAcceptanceIsToldOncePerRise)
{
    core::testing::FakeClock clock;
    core::ResetProgramOptions();
    station::testing::StartDemoData(*data);
    core::EnableProgOpt(0x00000008);
    TGauge gauge;
    data->Forecourt().services.gauges = &gauge;
    pumps::TTank* tank = data->Forecourt().tanks.Find(1);
    tank->AttachGauge();
    TAcceptances acceptances;
    acceptances.raise = true;
    data->Notices().logistics = &acceptances;
    TDataTimers timers(*data);
    timers.EnableTimers();
    gauge.state = 3;
    // Three ticks of one rise make one attempt. The window threw, so the tank was not captured,
    // and the timer itself has to remember that this rise was dealt with. The exception must not
    // leave the tick either.
    for (int i = 0; i < 3; ++i)
        timers.PollTimerTimer();
    EXPECT_EQ(acceptances.opened.size(), 1u);
    gauge.state = 1;
    // This tick lets the timer see the level at rest. Without it the state would go from 3 to 3
    // and no new rise would be noticed.
    timers.PollTimerTimer();
    gauge.state = 3;
    timers.PollTimerTimer();
    EXPECT_EQ(acceptances.opened.size(), 2u);
    data->Notices().logistics = nullptr;
    data->Forecourt().services.gauges = nullptr;
    tank->DetachGauge();
    NextCase();
    core::ResetProgramOptions();
}

}  // namespace
