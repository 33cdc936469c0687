// The automation core: level meter, temperature and valve alerts with their
// acknowledgements on recording views, the application records that reach
// the event log, build from the settings, and stopping while the server
// waits for the main thread.
#include "devices/station/tanks/pa_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/serial/modbus_slave_simulator.h"
#include "devices/station/tanks/pa_settings.h"
#include "devices/station/tanks/tests/tanks_test_support.h"

namespace devices {
namespace {

// Plays a tank on screen. It copies both sides on each update and keeps the handler it is given,
// through which a test can acknowledge an alert as an operator would.
struct TankViewLog : ITankView {
    TPAAckHandler handler;
    std::vector<std::pair<TPALevelMeterSide, TPALevelMeterSide>> shown;
    void SetAckHandler(TPAAckHandler h) override { handler = std::move(h); }
    void ShowState(const TPALevelMeterSide& s1, const TPALevelMeterSide& s2, const TPATemperatureState&,
                   float) override
    {
        shown.emplace_back(s1, s2);
    }
};

struct ValveViewLog : IValveView {
    TPAAckHandler handler;
    std::vector<std::pair<std::int32_t, std::int32_t>> shown;
    void SetAckHandler(TPAAckHandler h) override { handler = std::move(h); }
    void ShowState(std::int32_t state, std::int32_t flag) override { shown.emplace_back(state, flag); }
};

// Has the two calls of the station event log the application handler uses.
struct EventLogLog {
    // A line is device, number, state and flag: "tank 1 1 2" is tank 1 in state 1 with flag 2.
    std::vector<std::string> lines;
    void LogTankStateChanged(std::int32_t tank, std::int32_t state, std::int32_t flag)
    {
        lines.push_back("tank " + std::to_string(tank) + " " + std::to_string(state) + " " + std::to_string(flag));
    }
    void LogValveStateChanged(std::int32_t valve, std::int32_t state, std::int32_t flag)
    {
        lines.push_back("valve " + std::to_string(valve) + " " + std::to_string(state) + " " + std::to_string(flag));
    }
};

// A level of -1 stands for no level, while 0 counts as present. LevelChanged is set in every
// record built here.
TPALevelMeterChange Lm(int tank, int index, bool answered, bool fault, float level, bool answeredChanged = false,
                       bool faultChanged = false)
{
    TPALevelMeterChange c;
    c.TankNo = tank;
    c.LmIndex = index;
    c.Answered = answered;
    c.Fault = fault;
    c.AnsweredChanged = answeredChanged;
    c.FaultChanged = faultChanged;
    c.LevelPresent = level > -1;
    c.Level = level;
    c.LevelChanged = true;
    return c;
}

// Both end switches share one changed mark, so a record from here cannot report a change of one
// alone.
TPAValveChange Valve(int number, bool answered, bool fault, bool opened, bool closed, bool answeredChanged,
                     bool faultChanged, bool switchesChanged)
{
    TPAValveChange c;
    c.ValveNo = number;
    c.Answered = answered;
    c.Fault = fault;
    c.Opened = opened;
    c.Closed = closed;
    c.AnsweredChanged = answeredChanged;
    c.FaultChanged = faultChanged;
    c.OpenedChanged = c.ClosedChanged = switchesChanged;
    return c;
}

class Core : public ::testing::Test {
protected:
    Core()
    {
        TPATank tank;
        tank.Number = 1;
        tank.WarnLevel = 9000;
        tank.AlarmLevel = 9500;
        tank.MaxLevel = 10000;
        core.AddTank(tank);
        core.AddValve(5);
        core.BindTankView(1, &tankView);
        core.BindValveView(5, &valveView);
        core.SetApplicationHandler(EventLogApplicationHandler(eventLog));
    }
    const TPALevelMeterSide& Side(int index) { return core.FindTank(1)->Side[index - 1]; }

    // The views outlive the core, which unbinds them when it goes.
    TankViewLog tankView;
    ValveViewLog valveView;
    EventLogLog eventLog;
    // Declared last, so it is destroyed before the views and the event log.
    TPACore core;
};

// The steps run on one core and build on each other. States are 1 no answer, 2 fault, 3 normal, 4
// warning and 5 alarm; flag 1 marks an alert not yet acknowledged. Against the limits 9000 and
// 9500, 9200 gives 4 and 9600 gives 5. A missing answer or a fault outranks the level, since 8000
// alone would be normal.
TEST_F(Core, LevelAlerts)
{
    struct Step {
        const char* name;
        TPALevelMeterChange change;
        std::int32_t state, flag;
    };
    const Step steps[] = {
        {"first answer, normal", Lm(1, 1, true, false, 5000, true), 3, 0},
        {"9200: warning", Lm(1, 1, true, false, 9200), 4, 1},
        {"9600: alarm keeps the flag", Lm(1, 1, true, false, 9600), 5, 1},
        {"8000: back to normal", Lm(1, 1, true, false, 8000), 3, 0},
        {"link lost", Lm(1, 1, false, false, 8000, true), 1, 1},
        {"link back with a normal level", Lm(1, 1, true, false, 8000, true), 3, 0},
        {"fault", Lm(1, 1, true, true, 8000, false, true), 2, 1},
    };
    for (const Step& s : steps) {
        core.HandleServerEvent(s.change);
        EXPECT_EQ(Side(1).State, s.state) << s.name;
        EXPECT_EQ(Side(1).Flag, s.flag) << s.name;
        EXPECT_EQ(tankView.shown.back().first.State, s.state) << s.name << ": view not shown";
    }
    // The last level over the tank's maximum, 8000 / 10000.
    EXPECT_FLOAT_EQ(core.FindTank(1)->FillFraction, 0.8f);
}

// Flag 1 turns into 2 on acknowledgement and goes back to 0 when the level meter recovers. For a
// tank the acknowledgement is what reaches the event log here: neither the lost link nor the
// recovery adds a line.
TEST_F(Core, AcknowledgementsReachTheEventLog)
{
    core.HandleServerEvent(Lm(1, 1, false, false, -1, true));
    ASSERT_EQ(Side(1).Flag, 1);
    EXPECT_TRUE(core.HasUnacknowledgedAlert());
    // The three numbers are device kind, device number and side. Kind 0 is a tank; the valve test
    // uses kind 2 with side 0.
    tankView.handler({0, 1, 1});
    EXPECT_EQ(Side(1).Flag, 2);
    EXPECT_FALSE(core.HasUnacknowledgedAlert());
    EXPECT_EQ(eventLog.lines, std::vector<std::string>{"tank 1 1 2"});
    tankView.handler({0, 1, 1});
    EXPECT_EQ(eventLog.lines.size(), 1u) << "a flag that is not 1 is not acknowledged again";
    core.HandleServerEvent(Lm(1, 1, true, false, 5000, true));
    EXPECT_EQ(Side(1).State, 3);
    EXPECT_EQ(Side(1).Flag, 0);
    tankView.handler({0, 1, 2});
    EXPECT_EQ(eventLog.lines.size(), 1u) << "side 2 had nothing to acknowledge";
}

// Each side keeps its own flag, but HasUnacknowledgedAlert leaves side 2 out.
TEST_F(Core, SideTwoAlertDoesNotRaiseTheAlarm)
{
    core.HandleServerEvent(Lm(1, 2, false, false, -1, true));
    EXPECT_EQ(Side(2).Flag, 1);
    EXPECT_FALSE(core.HasUnacknowledgedAlert());
}

// With an answer and no fault the end switches decide: closed is 3, neither 4, open 5 and both 6.
// Both at once contradict each other, so 6 raises the flag like a fault or a lost link. A fault
// hides the open switch, and state 5 returns when it clears. Unlike a tank, a valve logs its state
// changes themselves, and a record without a change logs nothing.
TEST_F(Core, ValveStates)
{
    struct Step {
        const char* name;
        TPAValveChange change;
        std::int32_t state, flag;
        const char* logged;  // nullptr: no application record
    };
    const Step steps[] = {
        {"answers, closed", Valve(5, true, false, false, true, true, false, true), 3, 0, "valve 5 3 0"},
        {"moving", Valve(5, true, false, false, false, false, false, true), 4, 0, "valve 5 4 0"},
        {"both end switches", Valve(5, true, false, true, true, false, false, true), 6, 1, "valve 5 6 1"},
        {"open", Valve(5, true, false, true, false, false, false, true), 5, 0, "valve 5 5 0"},
        {"nothing changed", Valve(5, true, false, true, false, false, false, false), 5, 0, nullptr},
        {"fault", Valve(5, true, true, true, false, false, true, false), 2, 1, "valve 5 2 1"},
        {"fault gone, open", Valve(5, true, false, true, false, false, true, false), 5, 0, "valve 5 5 0"},
        {"link lost", Valve(5, false, false, true, false, true, false, false), 1, 1, "valve 5 1 1"},
    };
    for (const Step& s : steps) {
        eventLog.lines.clear();
        core.HandleServerEvent(s.change);
        EXPECT_EQ(core.FindValve(5)->State, s.state) << s.name;
        EXPECT_EQ(core.FindValve(5)->Flag, s.flag) << s.name;
        EXPECT_EQ(valveView.shown.back(), std::make_pair(s.state, s.flag)) << s.name;
        if (s.logged) {
            EXPECT_EQ(eventLog.lines, std::vector<std::string>{s.logged}) << s.name;
        } else {
            EXPECT_TRUE(eventLog.lines.empty()) << s.name;
        }
    }
    eventLog.lines.clear();
    valveView.handler({2, 5, 0});
    EXPECT_EQ(eventLog.lines, std::vector<std::string>{"valve 5 1 2"});
}

// Tank 9 and valve 9 were not added. Records and acknowledgements for them are ignored without an
// exception, even when they report a lost link.
TEST_F(Core, RecordsOfUnknownDevicesAreDropped)
{
    core.HandleServerEvent(Lm(9, 1, false, false, -1, true));
    core.HandleServerEvent(Valve(9, false, false, false, false, true, false, false));
    core.Acknowledge({2, 9, 0});
    EXPECT_TRUE(eventLog.lines.empty());
    EXPECT_FALSE(core.HasUnacknowledgedAlert());
}

// Build does not undo its work on an error: the tank added before the second valve number 2 stays
// in the core.
TEST(CoreBuild, FromSettingsWithDuplicates)
{
    TPAData data;
    data.Tanks = {{1, 0, 9000, 9500, 10000, 100, 0, 0, 0, 0, 0, 0, 0, ""}};
    data.Valves = {{2, 20, 21, 22, ""}, {2, 30, 0, 0, ""}};
    TPACore core;
    try {
        core.Build(data);
        ADD_FAILURE() << "a duplicate valve was accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Клапан №2 уже добавлен");
    }
    EXPECT_NE(core.FindTank(1), nullptr);
    data.BeginUpdate();  // the bracket was closed on the error
    data.EndUpdate();
    EXPECT_THROW(core.AddTank(*core.FindTank(1)), rtl::Exception);
}

TEST(CoreStop, WhileTheServerWaitsForTheMainThread)
{
    testing::ScopedDispatcher dispatcher;
    serial::TModbusSlaveSimulator slave;
    // Entry 43 of the port table is opened as COM44 below, so the entries count from 0.
    testing::ComTable table("pa_core_stop", 43, slave.SlavePath());
    // Two registers form one float, high word first: 0x4500 and 0 make 0x45000000, which is
    // 2048.0.
    slave.SetInputRegister(100, 0x4500);
    slave.SetInputRegister(101, 0);
    TankViewLog view;
    // On the heap so that the test can destroy the core while a call is still queued.
    auto core = std::make_unique<TPACore>();
    TPATank tank;
    tank.Number = 1;
    tank.MaxLevel = 10000;
    core->AddTank(tank);
    core->BindTankView(1, &view);
    TPATankDevice device;
    device.TankNo = 1;
    device.Lm[0] = {1, 1, 100, 0, 0, {}, {}};
    device.Lm[1] = {1, 2, 0, 0, 0, {}, {}};
    core->Server().AddTank(device);
    core->Server().ComOrIP = "COM44";
    core->Server().ResponseTimeout = 300;
    core->Start();
    // The server publishes and waits; the main thread does not serve it.
    for (int i = 0; i < 300 && dispatcher->PendingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives the server up to 3 s (300 * 10 ms) and runs no queued call, so one is
    // still waiting when the core goes.
    ASSERT_GT(dispatcher->PendingCount(), 0u);
    core.reset();  // must come back: the server gives up its wait
    // Counted after the core is gone. Running the queue must add nothing, although the view still
    // exists and would record a call.
    const std::size_t shown = view.shown.size();
    dispatcher->ProcessPending();
    EXPECT_EQ(view.shown.size(), shown) << "the call queued for the freed core ran";
    EXPECT_EQ(dispatcher->PendingCount(), 0u);
}

TEST(CoreStart, ChangesReachTheCoreOnTheMainThread)
{
    testing::ScopedDispatcher dispatcher;
    serial::TModbusSlaveSimulator slave;
    testing::ComTable table("pa_core_start", 44, slave.SlavePath());
    slave.SetInputRegister(100, 0x4610);  // 9216.0: warning
    slave.SetInputRegister(101, 0);
    TPACore core;
    TPATank tank;
    tank.Number = 1;
    tank.WarnLevel = 9000;
    tank.AlarmLevel = 9500;
    tank.MaxLevel = 10000;
    core.AddTank(tank);
    TPATankDevice device;
    device.TankNo = 1;
    device.Lm[0] = {1, 1, 100, 0, 0, {}, {}};
    device.Lm[1] = {1, 2, 0, 0, 0, {}, {}};
    core.Server().AddTank(device);
    core.Server().ComOrIP = "COM45";
    core.Server().ResponseTimeout = 300;
    core.Start();
    // WaitUntil runs the queued calls, which is how the change gets to the core; state 0 is the
    // one before the first record.
    dispatcher->WaitUntil([&] { return core.FindTank(1)->Side[0].State != 0; }, 3000);
    // 9216 is above the warning limit of 9000 and below the alarm limit of 9500.
    EXPECT_EQ(core.FindTank(1)->Side[0].State, 4);
    EXPECT_EQ(core.FindTank(1)->Side[0].Flag, 1);
    EXPECT_TRUE(core.HasUnacknowledgedAlert());
}

}  // namespace
}  // namespace devices
