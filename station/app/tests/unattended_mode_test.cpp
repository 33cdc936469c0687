// The unattended-mode timer: automatic mode after idle time, the due shift
// closed and the next one opened, none without a shift length, overflowed
// jobs cancelled after 3 s, the restart only when the exit is allowed.
#include <gtest/gtest.h>

#include "station/app/unattended_mode.h"
#include "station/data/station_data.h"

namespace {

using namespace station;

struct TStationFake {
    std::uint8_t appMode = 3;
    std::int32_t idleMinutes = 0;
    std::int64_t idleSeconds = 0;
    bool automatic = false;
    bool attended = false;
    std::uint8_t lock = 0;
    bool exitAllowed = true;
    std::int32_t relayMinutes = 60;
    std::int32_t workplaceType = 0;
    std::uint8_t relayState = 1;
    bool due = true;
    std::int32_t dueAsked = -1;
    bool busyPump = false;
    std::vector<TOverflowPump> pumps;
    std::vector<std::string> calls;
    TUnattendedTimer* timer = nullptr;

    TUnattendedHooks Hooks()
    {
        TUnattendedHooks h;
        h.appMode = [this] { return appMode; };
        h.idleMinutesForBotMode = [this] { return idleMinutes; };
        h.automaticMode = [this] { return automatic; };
        h.idleSeconds = [this] { return idleSeconds; };
        h.startBotMode = [this] { calls.push_back("bot"); };
        h.attended = [this] { return attended; };
        h.terminating = [] { return false; };
        h.dispenseLock = [this] { return lock; };
        h.canExit = [this](std::string& m) {
            m = exitAllowed ? "" : "Не все ТРК в свободном состоянии";
            return exitAllowed;
        };
        h.reboot = [this] { calls.push_back("reboot"); };
        h.pumps = [this] { return pumps; };
        h.cancelStart = [this](std::int32_t id) { calls.push_back("cancel " + std::to_string(id)); };
        h.relayDurationMinutes = [this] { return relayMinutes; };
        h.workplaceType = [this] { return workplaceType; };
        h.relayState = [this] { return relayState; };
        h.shiftDue = [this](std::int32_t m) {
            dueAsked = m;
            return due;
        };
        h.anyPumpBusy = [this] { return busyPump; };
        h.closeRelay = [this] {
            calls.push_back(std::string("close") + (timer->ShiftAutomationBusy() ? " busy" : ""));
            relayState = 0;
        };
        h.openRelay = [this] {
            calls.push_back(std::string("open") + (timer->ShiftAutomationBusy() ? " busy" : ""));
            relayState = 1;
        };
        return h;
    }
};

TEST(UnattendedTimer, Table)
{
    struct Row {
        const char* name;
        std::function<void(TStationFake&)> setUp;
        std::vector<std::string> calls;
    } rows[] = {
        {"due shift closed", [](TStationFake&) {}, {"close busy"}},
        {"closed shift opened", [](TStationFake& s) { s.relayState = 0; }, {"open busy"}},
        {"shift not due", [](TStationFake& s) { s.due = false; }, {}},
        {"a busy pump holds the close", [](TStationFake& s) { s.busyPump = true; }, {}},
        {"shift closing: left alone", [](TStationFake& s) { s.relayState = 3; }, {}},
        {"no shift length on type 0: nothing", [](TStationFake& s) { s.relayMinutes = 0; }, {}},
        {"no shift length on a payment terminal: 1435 minutes",
         [](TStationFake& s) {
             s.relayMinutes = 0;
             s.workplaceType = 4;
         },
         {"close busy"}},
        {"attended: nothing", [](TStationFake& s) { s.attended = true; }, {}},
        {"overflow over 3 s cancelled, at 3 s kept",
         [](TStationFake& s) {
             s.due = false;
             s.pumps = {{1, true, 3001}, {2, true, 3000}, {3, false, 9000}};
         },
         {"cancel 1"}},
        {"restart when the exit is allowed",
         [](TStationFake& s) {
             s.due = false;
             s.lock = kDispenseLockRestart;
         },
         {"reboot"}},
        {"no restart while the exit is refused",
         [](TStationFake& s) {
             s.due = false;
             s.lock = kDispenseLockRestart;
             s.exitAllowed = false;
         },
         {}},
        {"idle operator workstation: automatic mode and nothing else",
         [](TStationFake& s) {
             s.appMode = 0;
             s.idleMinutes = 5;
             s.idleSeconds = 300;
         },
         {"bot"}},
        {"idle 4 min 59 s: not yet",
         [](TStationFake& s) {
             s.appMode = 0;
             s.attended = true;
             s.idleMinutes = 5;
             s.idleSeconds = 299;
         },
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TStationFake s;
        r.setUp(s);
        TUnattendedTimer timer(s.Hooks());
        s.timer = &timer;
        timer.Tick();
        EXPECT_EQ(s.calls, r.calls);
        EXPECT_FALSE(timer.ShiftAutomationBusy());
        if (r.calls == std::vector<std::string>{"close busy"}) {
            EXPECT_EQ(s.dueAsked, s.workplaceType == 4 ? 1435 : 60);
        }
    }
    // A shift closed on one tick is opened on the next.
    TStationFake s;
    TUnattendedTimer timer(s.Hooks());
    s.timer = &timer;
    timer.Tick();
    timer.Tick();
    EXPECT_EQ(s.calls, (std::vector<std::string>{"close busy", "open busy"}));
}

TEST(UnattendedTimer, ShiftDueByDuration)
{
    const rtl::TDateTime start(46000.0);
    struct Row {
        const char* name;
        double minutesLater;
        bool due;
    } rows[] = {
        {"60 whole minutes of 60: not yet", 60.5, false},
        {"61 minutes", 61.0, true},
        {"59 minutes", 59.99, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ShiftDueByDuration(start, rtl::TDateTime(start.Value() + r.minutesLater / 1440.0), 60), r.due);
    }
}

}  // namespace
