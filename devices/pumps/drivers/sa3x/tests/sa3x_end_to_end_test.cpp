// СА-XXX dispensers end to end: simulated dispensers on a pseudo-terminal
// at 4800 8N1, with and without the echo; the driver from the table, its
// controllers on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/sa3x/sa3x_controller.h"
#include "devices/pumps/drivers/sa3x/simulator/sa3x_simulator.h"
#include "devices/pumps/testing/simulated_station.h"
#include "devices/pumps/testing/simulator_device.h"

namespace pumps::sa3x {
namespace {

using pumps::testing::TScenarioRunner;

using SimulatorDevice = pumps::testing::TSimulatorDevice<TSa3xSimulator>;

constexpr int kCom = 55;

class Sa3xStation : public pumps::testing::TSimulatedStation<TSa3xSimulator> {
public:
    Sa3xStation(const std::string& name, const std::string& params) : TSimulatedStation(name, kCom, std::vector<int>{3})
    {
        Sim().Line().SetEcho(params.find("hm") != std::string::npos);
        Start(24, params, {{3, 2, rtl::Currency::FromDouble(50.0)}});
    }
};

TEST(Sa3xEndToEndTest, StandardScript)
{
    for (const char* params : {"", "hm"}) {
        SCOPED_TRACE(params);
        Sa3xStation station(std::string("sa3x_script") + params, params);
        station.Sim().SetTotaliser(3, 2, 1234560);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 24);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    }
}

TEST(Sa3xEndToEndTest, OverflowAndDispenserError)
{
    Sa3xStation station("sa3x_faults", "");
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    // The dispenser runs 30 ml past a 1000 ml dose.
    ASSERT_NO_FATAL_FAILURE(station.StartFill(3, 2, 1000, 100, 1030));
    ASSERT_TRUE(r.CycleUntilState(0, psPendingOverflow));
    PumpStatus s;
    c.GetStatus(s);
    const std::int32_t dispensed = s.dispensed;
    // The poller runs on this thread: the working field is ours to read.
    const std::int32_t overflow = c.OverflowVolume;
    EXPECT_EQ(dispensed, 1000);
    EXPECT_GT(overflow, 10);
    const auto commands = station.Sim().Commands(3);
    EXPECT_NE(std::find(commands.begin(), commands.end(), kStop), commands.end());
    station.Sim().Hang(3);
    c.SetRequest(prReset);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    station.Sim().RaiseError(3, 0xB);
    ASSERT_TRUE(r.CycleUntilState(0, psError));
    EXPECT_EQ(c.GetErrorText(), "SA-B");
}

}  // namespace
}  // namespace pumps::sa3x
