// SANKI pumps end to end: simulated pumps on a pseudo-terminal at 9600
// 8N1, the driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/sanki/sanki_controller.h"
#include "devices/pumps/drivers/extended/sanki/simulator/sanki_simulator.h"
#include "devices/pumps/drivers/extended/tests/ex_station.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::sanki {
namespace {


class SimulatorDevice : public pumps::testing::TSimulatorDevice<TSankiSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The price goes with the dose.
    bool PricesWithStart() const override { return true; }
};

constexpr int kCom = 57;

class SankiStation : public extended::testing::TExStation<TSankiSimulator, SimulatorDevice> {
public:
    // nozzles: the controllers' nozzles, all on pump 1 and side 1.
    SankiStation(const std::string& name, const std::string& params, std::vector<int> nozzles = {1})
        : TExStation(name, 57, params, kCom, nozzles, std::vector<int>{1})
    {
        TSankiPumpConnection* c = FindSankiConnection(&Runner().Port(), 1);
        c->AnswerTimeoutMs = 60;
        c->StxTimeoutMs = 30;
        c->ByteTimeoutMs = 20;
    }
    int Count(const std::string& prefix)
    {
        const auto texts = Sim().Texts(1);
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
    }
};

TEST(SankiEndToEndTest, StandardScript)
{
    SankiStation station("sanki_script", "");
    station.Sim().SetTotaliser(1, 1, 1234560);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 57);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    // The money dose went as an amount with the price.
    EXPECT_EQ(station.Count("B1P0100005000"), 1);
}

// Beyond 10 ml over the dose the excess is the overflow's: the sale stays
// at the dose.
TEST(SankiEndToEndTest, OverflowKeptApartFromTheSale)
{
    SankiStation station("sanki_overflow", "");
    station.Activate();
    station.Sim().SetFlow(1, 700);
    station.Sim().SetEndAt(1, 2100);
    station.Sim().IgnoreStops(1, true);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psPendingOverflow));
    station.Runner().Cycle(6);
    const PumpStatus s = station.Status();
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(dispensed, 2000);
    EXPECT_EQ(station.Sim().Model(1).Volume(), 2100);
    auto& c = dynamic_cast<TSankiPumpController&>(station.C());
    EXPECT_EQ(c.OverflowVolume, 100);
}

// The stop goes once per reported volume, not at every status that
// repeats it.
TEST(SankiEndToEndTest, StopSentOncePerVolume)
{
    SankiStation station("sanki_stop", "");
    station.Activate();
    station.Sim().SetFlow(1, 700);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(9000)));
    station.Sim().SetFlow(1, 1);
    station.Sim().IgnoreStops(1, true);
    station.Runner().Cycle(2);
    station.Sim().ClearReceived();
    station.C().PostStop();
    station.Runner().Cycle(6);
    EXPECT_EQ(station.Count("H1"), 1);
    station.Sim().IgnoreStops(1, false);
    station.Sim().SetFlow(1, 20);
    EXPECT_TRUE(station.Runner().CycleUntilState(0, psStopped));
}

// A second controller of the side sees the first's nozzle: a start there
// cannot go while another nozzle of the side is up.
TEST(SankiEndToEndTest, SideShowsTheOtherNozzle)
{
    SankiStation station("sanki_side", "", {1, 2});
    station.Activate();
    station.C(1).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(1, psStarting));
    station.Sim().Lift(1, 1);
    EXPECT_TRUE(station.Runner().CycleUntilState(1, psCantStart));
    EXPECT_EQ(station.C(1).GetLiftedNozzle(), 1);
    EXPECT_EQ(station.Count("A"), 0);
}

// The connection's lines carry the port (COM number x 16 + channel, hex)
// and the address; a record is written when it changes.
TEST(SankiEndToEndTest, ConnectionLogLines)
{
    SankiStation station("sanki_log", "");
    pumps::testing::LogCapture log(core::kLogLevelLog);
    station.Activate();
    EXPECT_EQ(log.Count("SAN] 390/1: [53 1 31]"), 1);
    station.Sim().SetFlow(1, 700);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(2000)));
    EXPECT_EQ(log.Count("SAN] 390/1: -> V2,00"), 1);
    EXPECT_GE(log.Count("SAN] 390/1: [41 1 01 "), 1);
}

// Link loss from the tenth failure in a row, restored at the first good
// cycle.
TEST(SankiEndToEndTest, LinkLossAtTheTenthFailure)
{
    SankiStation station("sanki_link", "");
    station.Activate();
    station.SilenceUntilNoLink(10);
    station.ExpectLinkBack();
}

}  // namespace
}  // namespace pumps::sanki
