// GC21 XP and GC22 units end to end: simulated units on a pseudo-terminal
// at each type's line defaults, the driver from the table, its controllers
// on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/gc/gc_controller.h"
#include "devices/pumps/drivers/extended/gc/simulator/gc_simulator.h"
#include "devices/pumps/drivers/extended/tests/ex_station.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::gc {
namespace {

using pumps::testing::LineSettings;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TGcSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
};

constexpr int kCom = 58;
const LineSettings kGc22Line{9600, 8, os::SerialParity::Even, os::SerialStopBits::One};
const LineSettings kGc21Line{4800, 8, os::SerialParity::None, os::SerialStopBits::One};

class GcStation : public extended::testing::TExStation<TGcSimulator, SimulatorDevice, TGcPumpController> {
public:
    GcStation(const std::string& name, int type, const std::string& params, std::vector<int> nozzles = {1})
        : TExStation(name, type, params, kCom, nozzles, std::vector<int>{1}, type == 58 ? kGc21Line : kGc22Line)
    {
        for (size_t i = 0; i < Runner().Count(); ++i) {
            auto& c = C(i);
            c.HeaderTimeoutMs = 60;
            c.DataTimeoutMs = 30;
            c.DrainByteMs = 5;
        }
    }
    // Requests whose first bytes are the given ones.
    int Count(std::vector<std::uint8_t> head)
    {
        const auto all = Sim().Requests(1);
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::vector<std::uint8_t>& r) {
            return r.size() >= head.size() && std::equal(head.begin(), head.end(), r.begin());
        }));
    }
};

TEST(GcEndToEndTest, StandardScript)
{
    for (int type : {58, 59}) {
        GcStation station("gc_script_" + std::to_string(type), type, "");
        station.Sim().SetTotaliser(1, 1, 1234560);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), type);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << type << "\n" << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0) << type;
    }
}

// The controller of nozzle 2 asks its status as 0xC2 and orders as 0x41.
TEST(GcEndToEndTest, NozzleTwoCommands)
{
    GcStation station("gc_nozzle2", 59, "", {2});
    station.Activate();
    station.Sim().SetFlow(1, 200);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(2000)), 2);
    EXPECT_GT(station.Count({0xC2}), 0);
    EXPECT_EQ(station.Count({0x82}), 0);
    // 2 l at 50.00 is 100.00: with D = 2 one decimal, 1000.
    EXPECT_EQ(station.Count({0x41, 3, 0xE8, 0x03, 0, 0}), 1);
    EXPECT_EQ(station.Count({0x44, 0x88, 0x13}), 1);  // price 5000
}

// A volume more than 20 ml over the dose while fuelling is a pending
// overflow that keeps the sale at the dose; 20 ml is not.
TEST(GcEndToEndTest, OverflowBeyondTwentyMl)
{
    // Two steps of the flow reach 2020 or 2030 ml.
    struct Case {
        const char* what;
        std::int32_t dose;
        std::int32_t flow;
        std::uint8_t state;
        std::int32_t dispensed, overflow;
    };
    const Case cases[] = {
        {"20 ml over", 2000, 1010, psOutput, 2020, 0},
        {"21 ml over", 1999, 1010, psPendingOverflow, 1999, 21},
        {"30 ml over", 2000, 1015, psPendingOverflow, 2000, 30},
    };
    for (const Case& c : cases) {
        GcStation station("gc_overflow_" + std::to_string(c.dose) + "_" + std::to_string(c.flow), 59, "");
        station.Activate();
        station.Sim().SetFlow(1, c.flow);
        station.Sim().SetEndAt(1, 5000);
        station.C().PostStart(1, PumpDose::OfVolume(Millilitres(c.dose)));
        ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
        station.Sim().Lift(1, 1);
        for (int i = 0; i < 20 && station.Sim().Model(1).Volume() < 2020; ++i) station.Runner().Cycle();
        ASSERT_EQ(station.Sim().Model(1).Volume(), c.dispensed + c.overflow) << c.what;
        const PumpStatus s = station.Status();
        const std::int32_t dispensed = s.dispensed;
        EXPECT_EQ(s.state, c.state) << c.what;
        EXPECT_EQ(dispensed, c.dispensed) << c.what;
        EXPECT_EQ(station.C().OverflowVolume, c.overflow) << c.what;
    }
}

// A fuelling the station did not order is an overflow with all of its
// volume, and the unit's authorisation is taken back.
TEST(GcEndToEndTest, FuellingMetWhileIdle)
{
    GcStation station("gc_unordered", 59, "");
    station.Activate();
    station.Sim().SetFlow(1, 300);
    station.Sim().ClearReceived();
    station.Sim().StartUnordered(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOverflow));
    // An overflow shows its volume; the sale's own stays 0.
    const std::int32_t shown = station.Status().dispensed;
    EXPECT_EQ(station.C().Dispensed, 0);
    EXPECT_GT(station.C().OverflowVolume, 0);
    EXPECT_EQ(shown, station.C().OverflowVolume);
    EXPECT_EQ(station.C().OverflowVolume, station.Sim().Model(1).Volume());
    EXPECT_GE(station.Count({0x01, 0}), 1);
}

// With fnd a nozzle still up after a finished fuelling gets no new order
// until it was hung.
TEST(GcEndToEndTest, ForceNozzleDown)
{
    GcStation station("gc_fnd", 59, "fnd");
    station.Activate();
    station.Sim().SetFlow(1, 700);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutputComplete));
    station.C().SetRequest(prReset);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psIdle));
    station.Sim().ClearReceived();
    station.C().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    station.Runner().Cycle(4);
    EXPECT_EQ(station.Status().state, psStarting);
    EXPECT_EQ(station.C().NozzlePosition, nsMustDown);
    EXPECT_EQ(station.Count({0x01, 3}), 0);
    station.Sim().Hang(1);
    station.Runner().Cycle(2);
    station.Sim().Lift(1, 1);
    EXPECT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    EXPECT_EQ(station.Count({0x01, 3}), 1);
}

// A start without a dose authorises the unit without a preset; an order
// would carry an amount of 0.
TEST(GcEndToEndTest, StartWithoutADoseAuthorisesWithoutAPreset)
{
    GcStation station("gc_nodose", 59, "");
    station.Activate();
    station.Sim().SetFlow(1, 200);
    PumpDose dose;
    dose.limited = false;
    station.C().PostStart(1, dose);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    EXPECT_EQ(station.Count({0x01, 1}), 1);
    EXPECT_EQ(station.Count({0x01, 3}), 0);
}

// Status 6 during a fuelling stops it with the unit's error code; a
// restart mark is logged.
TEST(GcEndToEndTest, UnitErrorStopsTheFuelling)
{
    GcStation station("gc_error", 59, "");
    station.Activate();
    station.Sim().SetFlow(1, 200);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(2000)));
    pumps::testing::LogCapture log(core::kLogLevelDefault);
    station.Sim().RaiseError(1, 7, true);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStoppedDueError));
    EXPECT_EQ(station.C().GetErrorText(), "GC-7");
    EXPECT_EQ(log.Count("GC21XP] 1/1: обнаружен рестарт управляющего блока ТРК"), 1);
    // Idle, the same status is an error of the pump, not of a sale.
    station.C().SetRequest(prReset);
    station.Runner().Cycle(3);
    station.Sim().RaiseError(1, 9, false);
    EXPECT_TRUE(station.Runner().CycleUntilState(0, psError));
    EXPECT_EQ(station.C().GetErrorText(), "GC-9");
}

TEST(GcEndToEndTest, LinkLossAtTheFifthFailure)
{
    GcStation station("gc_link", 59, "");
    station.Activate();
    station.SilenceUntilNoLink(5);
    EXPECT_EQ(station.C().DecimalPointPos, -1);
    station.ExpectLinkBack();
    EXPECT_EQ(station.C().DecimalPointPos, 2);
}

}  // namespace
}  // namespace pumps::gc
