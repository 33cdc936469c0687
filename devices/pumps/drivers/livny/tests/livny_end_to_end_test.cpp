// Livny КУП controllers end to end: simulated controllers on a
// pseudo-terminal at 4800 8E1, with and without the line's echo, a ТРК and
// an АСН; the driver from the table, its controllers on the poller. The
// simulated АСН clears status bit 7 while idle, where it takes its price
// (the driver sends an АСН no price otherwise), so its line runs with
// "ii:0": the driver acts on every status whatever bit 7.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/livny/livny_controller.h"
#include "devices/pumps/drivers/livny/simulator/livny_simulator.h"
#include "devices/pumps/testing/simulated_station.h"
#include "devices/pumps/testing/simulator_device.h"

namespace pumps::livny {
namespace {

using pumps::testing::TScenarioRunner;

using SimulatorDevice = pumps::testing::TSimulatorDevice<TLivnySimulator>;

constexpr int kCom = 51;

class LivnyStation : public pumps::testing::TSimulatedStation<TLivnySimulator> {
public:
    LivnyStation(const std::string& name, const std::string& params, std::vector<int> addresses, int kind = 0)
        : TSimulatedStation(name, kCom, addresses, kind)
    {
        Sim().Line().SetEcho(params.find("hm") != std::string::npos);
        std::vector<TScenarioRunner::Point> points;
        for (int a : addresses) points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
        Start(39, params, points);
    }
    TLivnyPumpController& Controller(size_t i) { return dynamic_cast<TLivnyPumpController&>(Runner().Controller(i)); }
};

// Answer time-outs short: a pseudo-terminal hands an answer over at once,
// and the silence of the script's link loss is waited out at every poll.
constexpr const char* kFast = "rt:150;mt:150";

TEST(LivnyEndToEndTest, StandardScript)
{
    const struct {
        std::string params;
        const char* name;
        int kind;
    } lines[] = {{kFast, "livny_plain", 0}, {std::string(kFast) + ";hm", "livny_echo", 0}};
    for (const auto& line : lines) {
        LivnyStation station(line.name, line.params, {3}, line.kind);
        station.Sim().SetTotaliser(3, 1, 1234560);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 39);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << line.name << "\n" << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0) << line.name;
        EXPECT_EQ(station.Controller(0).Connection().ControllerType, line.kind) << line.name;
    }
}

TEST(LivnyEndToEndTest, VolumeDropBeyondNd0EndsTheFilling)
{
    const struct {
        std::int32_t drop;
        bool stops;
    } cases[] = {{70, true}, {40, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.drop);
        LivnyStation station("livny_nd0", std::string(kFast) + ";nd0:50", {3});
        auto& r = station.Runner();
        auto& c = r.Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        station.Sim().SetFlow(3, 250);
        c.PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        station.Sim().Lift(3, 1);
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& s) { return s.state == psOutput && s.dispensed >= 1000; }));
        PumpStatus before;
        c.GetStatus(before);
        // One count (10 ml) a poll from here, and the counter falls back.
        station.Sim().SetFlow(3, 10);
        station.Sim().SetVolumeDrop(3, k.drop);
        r.Cycle(1);
        PumpStatus s;
        c.GetStatus(s);
        const std::int32_t was = before.dispensed;
        const std::int32_t now = s.dispensed;
        const std::uint8_t state = s.state;
        if (k.stops) {
            EXPECT_EQ(state, psStoppedDueError);
            EXPECT_EQ(c.GetErrorText(), "НД-0");
            EXPECT_EQ(now, was);
            // The controller is told to stop at the next poll.
            r.Cycle(1);
            EXPECT_NE(station.Sim().Letters(3).find('s'), std::string::npos);
            EXPECT_EQ(station.Sim().Model(3).GetPhase(), pumps::testing::TDispenserModel::Phase::Completed);
        } else {
            EXPECT_EQ(state, psOutput);
            EXPECT_EQ(now, was + 10 - k.drop);
        }
    }
}

// Dose 2000 ml: a controller ending at 2010 ml completes at 2010, one
// running on to 2030 ml overflows by 30 with the dose kept.
TEST(LivnyEndToEndTest, DoseSlackAndOverflow)
{
    const struct {
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed, overflow;
    } cases[] = {{2010, psOutputComplete, 2010, 0}, {2030, psPendingOverflow, 2000, 30}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.endAt);
        LivnyStation station("livny_overflow", kFast, {3});
        ASSERT_NO_FATAL_FAILURE(station.StartFill(3, 1, 2000, 500, k.endAt));
        ASSERT_NO_FATAL_FAILURE(station.ExpectFillEnd(k.state, k.dispensed, k.overflow));
    }
}

// The АСН counts whole litres: a filling by volume, its totals, and the
// price taken while idle.
TEST(LivnyEndToEndTest, AsnFillsInLitres)
{
    LivnyStation station("livny_asn", std::string(kFast) + ";ii:0", {3}, 176);
    station.Sim().SetTotaliser(3, 1, 1234000);
    auto& r = station.Runner();
    auto& c = station.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(48.50));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    EXPECT_EQ(c.Connection().ControllerType, 176);
    EXPECT_EQ(c.Connection().VolumeQuantum, 1000);
    EXPECT_EQ(c.GetDoseQuantum().ToInt32(), 1000);
    r.Cycle(2);
    EXPECT_EQ(station.Sim().Model(3).Price(1), 4850);
    station.Sim().SetFlow(3, 1000);
    c.PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    EXPECT_EQ(station.Sim().LastData(3, 'd'), "00003");
    station.Sim().Lift(3, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
    PumpStatus s;
    c.GetStatus(s);
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(dispensed, 3000);
    bool running = false;
    for (const auto& p : r.Statuses(0)) running = running || (p.state == psOutput && p.dispensed == 2000);
    EXPECT_TRUE(running);
    station.Sim().Hang(3);
    c.SetRequest(prReset);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    c.AcquireCounter();
    ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& st) { return st.counterState == pcsReady; }));
    c.GetStatus(s);
    const std::int64_t total = s.totaliser;
    EXPECT_EQ(total, 1237000);
}

TEST(LivnyEndToEndTest, TwoRecordsOfOneAddressHaveConnectionsOfTheirOwn)
{
    LivnyStation station("livny_two", kFast, {3, 3});
    auto& first = station.Controller(0);
    auto& second = station.Controller(1);
    EXPECT_NE(&first.Connection(), &second.Connection());
    first.PostActivate(rtl::Currency::FromDouble(50.0));
    second.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(station.Runner().CycleUntilState(1, psIdle));
    EXPECT_EQ(first.Connection().Version, 0x17);
    EXPECT_EQ(second.Connection().Version, 0x17);
}

}  // namespace
}  // namespace pumps::livny
