// The maker's pump controllers end to end: simulated controllers on a
// pseudo-terminal, the driver from the table, its controllers on the
// poller, checked through the published statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/nirt/nirt_controller.h"
#include "devices/pumps/drivers/nirt/nirt_mp_controller.h"
#include "devices/pumps/drivers/nirt/simulator/nirt_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::nirt {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TNirtSimulator& sim) : sim_(sim) {}
    void Lift(int address, int nozzle) override { sim_.Lift(address, nozzle); }
    void Hang(int address) override { sim_.Hang(address); }
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int address, std::int32_t ml) override { sim_.SetFlow(address, ml); }
    std::int64_t DevicePrice(int address, int nozzle) override { return sim_.Model(address).Price(Nozzle(nozzle)); }
    std::int32_t DeviceVolume(int address) override { return sim_.Model(address).Volume(); }
    std::int64_t DeviceTotaliser(int address, int nozzle) override { return sim_.Model(address).Totaliser(Nozzle(nozzle)); }
    // The price travels with the start frame.
    bool PricesWithStart() const override { return true; }
    // A one-side device keeps its one nozzle as nozzle 1.
    bool multi = false;

private:
    int Nozzle(int nozzle) const { return multi ? nozzle : 1; }
    TNirtSimulator& sim_;
};

constexpr int kCom = 44;

class NirtStation {
public:
    NirtStation(const std::string& name, int typeCode, const std::string& params, std::vector<TScenarioRunner::Point> points,
                std::vector<int> addresses = {1}, int nozzles = 1)
        : sim_(addresses, nozzles, typeCode == 36),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        device_.multi = typeCode == 36;
        sim_.Line().SetEcho(params.find("nm") == std::string::npos);
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~NirtStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TNirtSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    FakeLineTiming& Timing() { return timing_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
    bool Activate(double price = 50.0)
    {
        for (size_t i = 0; i < runner_->Count(); ++i) runner_->Controller(i).PostActivate(rtl::Currency::FromDouble(price));
        for (size_t i = 0; i < runner_->Count(); ++i) {
            if (!runner_->CycleUntilState(i, psIdle)) return false;
        }
        runner_->Cycle(2);
        return true;
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TNirtSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TScenarioRunner::Point Point(int address, int nozzle, double price = 50.0)
{
    return {address, nozzle, rtl::Currency::FromDouble(price)};
}

// The standard script through the driver table, one test a line kind so
// that each stays short.
void RunScript(int code, const std::string& params)
{
    std::vector<TScenarioRunner::Point> points = {Point(1, 1)};
    if (code == 36) points = {Point(3, 1), Point(3, 2), Point(3, 3), Point(3, 4), Point(3, 5)};
    NirtStation station(std::string("nirt_script_") + std::to_string(code) + params, code, params, points,
                        {code == 36 ? 3 : 1}, code == 36 ? 5 : 1);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), code);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
}

TEST(NirtEndToEndTest, StandardScriptOneSideWithEcho)
{
    RunScript(8, "");
}

TEST(NirtEndToEndTest, StandardScriptOneSideWithoutEcho)
{
    RunScript(8, "nm");
}

TEST(NirtEndToEndTest, StandardScriptFiveNozzlesShortFrames)
{
    RunScript(36, "");
}

TEST(NirtEndToEndTest, StandardScriptFiveNozzlesLongFrames)
{
    RunScript(36, "ldf");
}

// A pause halts the device with its transaction open and the volume held;
// the resume (04 with the transaction number) delivers on to the dose,
// which is confirmed once reached.
TEST(NirtEndToEndTest, PauseAndResumeEndAtTheDose)
{
    for (int code : {8, 36}) {
        SCOPED_TRACE(code);
        const int address = code == 36 ? 3 : 1;
        NirtStation station("nirt_pause_" + std::to_string(code), code, "", {Point(address, 1)}, {address}, 1);
        TScenarioRunner& r = station.Runner();
        TPumpControllerLocal& c = station.Controller();
        ASSERT_TRUE(station.Activate());
        station.Sim().SetStopHalts(true);
        station.Sim().SetFlow(address, 300);
        c.PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        r.Cycle(2);
        station.Sim().Lift(address, 1);
        ASSERT_TRUE(r.CycleUntilState(0, psOutput));
        r.Cycle(2);

        station.Sim().ClearReceived();
        c.PostPause();
        ASSERT_TRUE(r.CycleUntilState(0, psPaused));
        EXPECT_EQ(station.Sim().Model(address).GetPhase(), pumps::testing::TDispenserModel::Phase::Suspended);
        PumpStatus s;
        c.GetStatus(s);
        // The status record is packed: its fields are read as values.
        const std::int32_t held = s.dispensed;
        EXPECT_GT(held, 0);
        EXPECT_LT(held, 3000);
        EXPECT_EQ(held, station.Sim().Model(address).Volume());
        r.Cycle(3);
        c.GetStatus(s);
        EXPECT_EQ(std::uint8_t{s.state}, psPaused);
        EXPECT_EQ(std::int32_t{s.dispensed}, held) << "the volume moved while paused";
        auto commands = station.Sim().Commands(address);
        EXPECT_NE(std::find(commands.begin(), commands.end(), 0x03), commands.end());
        EXPECT_EQ(std::find(commands.begin(), commands.end(), 0x0E), commands.end()) << "a paused transaction was closed";

        station.Sim().ClearReceived();
        c.PostResume();
        ASSERT_TRUE(r.CycleUntilState(0, psOutput));
        ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
        c.GetStatus(s);
        EXPECT_EQ(std::int32_t{s.dispensed}, 3000);
        EXPECT_EQ(station.Sim().Model(address).Volume(), 3000);
        commands = station.Sim().Commands(address);
        EXPECT_NE(std::find(commands.begin(), commands.end(), 0x04), commands.end());
        EXPECT_NE(std::find(commands.begin(), commands.end(), 0x0E), commands.end()) << "the finished transaction stays open";
    }
}

TEST(NirtEndToEndTest, FaultyAnswersOnTheLineAreCountedNotTaken)
{
    struct Case {
        const char* name;
        LineFault fault;
    };
    const Case cases[] = {
        {"bad CRC", LineFault::BadCheck},
        {"another address", LineFault::ForeignAddress},
        {"cut short", LineFault::ShortFrame},
        {"garbage", LineFault::Garbage},
        {"silence", LineFault::Silence},
        {"echo differing in one byte", LineFault::ChangedEcho},
        {"late answer", LineFault::LateAnswer},
    };
    NirtStation station("nirt_faults", 8, "", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    auto& c = dynamic_cast<TNirtPumpController&>(station.Controller());
    // A filling under way: an answer taken as data would move its volume.
    station.Sim().SetFlow(1, 100);
    c.PostStart(1, PumpDose::OfVolume(Millilitres(100000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Runner().Cycle(2);
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    for (const auto& f : cases) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(c.ErrorCount, 0);
        const std::int32_t before = c.Dispensed;
        station.Sim().Line().InjectFault(f.fault, 1, 150);
        station.Runner().Cycle();
        EXPECT_EQ(c.ErrorCount, 1);
        EXPECT_EQ(c.Dispensed, before);
        EXPECT_EQ(c.State, psOutput);
        // The next polls read the version again and go on with the filling.
        EXPECT_TRUE(station.Runner().CycleUntil(0, [&](const PumpStatus&) { return c.ErrorCount == 0 && c.Dispensed > before; }, 10));
        EXPECT_EQ(c.State, psOutput);
    }
}

TEST(NirtEndToEndTest, RtsAroundEveryFrameThroughTheModemLines)
{
    // A pseudo-terminal has no modem lines: RTS goes through the seam and
    // is recorded with the line clock. Each request: RTS up, 1.5 ms busy,
    // the frame and its echo, RTS down, 3 ms busy before the answer.
    std::shared_ptr<os::ModemLines> previous;
    {
        NirtStation station("nirt_rts", 8, "", {Point(1, 1)});
        ASSERT_TRUE(station.Activate());
        auto lines = std::make_shared<pumps::testing::RecordingModemLines>(station.Timing());
        previous = os::ReplaceModemLines(lines);
        station.Timing().busyWaits.clear();
        station.Runner().Cycle(3);
        const auto events = lines->Events();
        ASSERT_GE(events.size(), 6u);
        ASSERT_EQ(events.size() % 2, 0u);
        for (size_t i = 0; i < events.size(); i += 2) {
            SCOPED_TRACE(i);
            EXPECT_EQ(events[i].function, os::SerialEscape::SetRts);
            EXPECT_EQ(events[i + 1].function, os::SerialEscape::ClrRts);
            EXPECT_EQ(events[i + 1].micros - events[i].micros, 1500);
            if (i + 2 < events.size()) {
                EXPECT_GE(events[i + 2].micros - events[i + 1].micros, 3000);
            }
        }
        // With the echo, the only busy waits are the turn-arounds.
        for (size_t i = 0; i < station.Timing().busyWaits.size(); ++i)
            EXPECT_EQ(station.Timing().busyWaits[i], i % 2 == 0 ? 1500 : 3000);
    }
    os::ReplaceModemLines(previous);
}

TEST(NirtEndToEndTest, ProtocolVersionAbove205SwitchesToLongFrames)
{
    struct Case {
        const char* name;
        std::uint32_t version;
        std::string params;
        int status;
        int start;
        std::int64_t maxDose;
    };
    const Case cases[] = {
        {"2.05 keeps the short frames", 0x20005, "", 0x05, 0x01, 999000},
        {"2.06 switches to the long frames", 0x20006, "", 0x2A, 0x29, 999999000},
        {"2.06 keeps the largest dose md gave", 0x20006, "md:500", 0x2A, 0x29, 500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NirtStation station("nirt_long_frames", 36, c.params, {Point(3, 1)}, {3}, 5);
        station.Sim().SetProtocolVersion(c.version);
        ASSERT_TRUE(station.Activate());
        station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
        ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
        station.Runner().Cycle(2);
        const auto commands = station.Sim().Commands(3);
        EXPECT_NE(std::find(commands.begin(), commands.end(), c.status), commands.end());
        EXPECT_NE(std::find(commands.begin(), commands.end(), c.start), commands.end());
        EXPECT_EQ(station.Runner().Driver().GetMaxDose().Count(), c.maxDose);
        EXPECT_EQ(station.Sim().Model(3).Preset(), 2000);
    }
}

TEST(NirtEndToEndTest, FiveNozzlesHandOverToTheLiftedOne)
{
    NirtStation station("nirt_hand_over", 36, "", {Point(3, 1), Point(3, 2), Point(3, 3), Point(3, 4), Point(3, 5)}, {3}, 5);
    TScenarioRunner& r = station.Runner();
    station.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(r.States(i), std::vector<std::uint8_t>({psInactive}));
    // The customer lifts nozzle 3: the device asks for it, nozzle 1 steps
    // back and nozzle 3 takes the device.
    station.Sim().Lift(3, 3);
    ASSERT_TRUE(r.CycleUntilState(2, psIdle));
    PumpStatus s;
    station.Controller(0).GetStatus(s);
    EXPECT_EQ(s.state, psInactive);
    EXPECT_TRUE(r.Saw(2, psResetting));
    EXPECT_EQ(station.Controller(2).GetLiftedNozzle(), 3);
    // Nozzle 3 fills with its own address byte: 3 + 3 x 32.
    station.Sim().ClearReceived();
    station.Sim().SetFlow(3, 500);
    station.Controller(2).PostStart(1, PumpDose::OfVolume(Millilitres(1500)));
    ASSERT_TRUE(r.CycleUntilState(2, psOutputComplete));
    station.Controller(2).GetStatus(s);
    EXPECT_EQ(std::int32_t{s.dispensed}, 1500);
    EXPECT_EQ(station.Sim().Model(3).ActiveNozzle(), 3);
    EXPECT_EQ(station.Sim().Model(3).Price(3), 5000);
    for (int a : station.Sim().AddressBytes()) EXPECT_EQ(a, 99);
    // Hung up and back to idle; then nozzle 1 is lifted and takes the
    // device back.
    station.Sim().Hang(3);
    station.Controller(2).SetRequest(prReset);
    ASSERT_TRUE(r.CycleUntilState(2, psIdle));
    station.Sim().Lift(3, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    station.Controller(2).GetStatus(s);
    EXPECT_EQ(s.state, psInactive);
}

TEST(NirtEndToEndTest, OrdersKeyedOnTheDispenser)
{
    struct Case {
        const char* name;
        double price;
        bool byAmount;
        std::int64_t value;
        bool customerStart;
        bool accepted;
        std::int32_t dose;
        double money;
    };
    const Case cases[] = {
        {"20 litres at 50.00", 50.0, false, 20000, true, true, 20000, 1000.00},
        {"150.00 at 50.00", 50.0, true, 15000, true, true, 3000, 150.00},
        {"customer starts not allowed", 50.0, false, 20000, false, false, 0, 0},
        // An amount at price 0 cannot become a volume.
        {"amount at price 0 is refused", 0.0, true, 15000, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NirtStation station("nirt_orders", 36, "", {Point(3, 1, c.price)}, {3}, 5);
        TScenarioRunner& r = station.Runner();
        station.Controller().PostActivate(rtl::Currency::FromDouble(c.price));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        if (c.customerStart) station.Controller().SetRequest(prEnableCustomerStart);
        station.Sim().Lift(3, 1);
        r.Cycle(2);
        station.Sim().ClearReceived();
        station.Sim().Order(3, 1, c.byAmount, c.value);
        r.Cycle(2);
        const auto commands = station.Sim().Commands(3);
        const bool refused = std::find(commands.begin(), commands.end(), 0x27) != commands.end();
        EXPECT_EQ(refused, !c.accepted);
        if (!c.accepted) continue;
        PumpStatus s;
        station.Controller().GetStatus(s);
        EXPECT_EQ(std::int32_t{s.dose}, c.dose);
        EXPECT_EQ(std::int64_t{s.doseMoney}, rtl::Currency::FromDouble(c.money).Raw());
        // The start, then the go-ahead for the lifted nozzle.
        const int start = c.byAmount ? 0x0F : 0x01;
        const auto at = std::find(commands.begin(), commands.end(), start);
        ASSERT_NE(at, commands.end());
        EXPECT_NE(std::find(at, commands.end(), 0x02), commands.end());
        EXPECT_EQ(station.Sim().Model(3).Preset(), c.byAmount ? c.value : c.dose);
    }
}

TEST(NirtEndToEndTest, OrderForANozzleWithoutAServingControllerIsRefused)
{
    NirtStation station("nirt_order_other", 36, "", {Point(3, 1), Point(3, 2)}, {3}, 5);
    TScenarioRunner& r = station.Runner();
    station.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    station.Controller(1).MarkDisabled();
    station.Sim().ClearReceived();
    station.Sim().Order(3, 2, false, 10000);
    r.Cycle(2);
    const auto commands = station.Sim().Commands(3);
    EXPECT_NE(std::find(commands.begin(), commands.end(), 0x27), commands.end());
    // Nozzle 3 has no controller at all.
    station.Sim().ClearReceived();
    station.Sim().Order(3, 3, false, 10000);
    r.Cycle(2);
    const auto again = station.Sim().Commands(3);
    EXPECT_NE(std::find(again.begin(), again.end(), 0x27), again.end());
}

}  // namespace
}  // namespace pumps::nirt
