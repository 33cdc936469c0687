// A PK-Electronics concentrator end to end: a simulated concentrator on a
// pseudo-terminal at 9600 8N1, the driver from the table, its controllers
// on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/pke/pke_controller.h"
#include "devices/pumps/drivers/extended/pke/simulator/pke_simulator.h"
#include "devices/pumps/drivers/extended/tests/ex_station.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/serial/vexa_port.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::pke {
namespace {

using pumps::testing::Bytes;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TPKElectronicsSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The price is set at a reset and before a start.
    bool PricesWithStart() const override { return true; }
    // The concentrator reads no totals.
    bool HasTotals() const override { return false; }
};

constexpr int kCom = 60;

class PkeStation : public extended::testing::TExStation<TPKElectronicsSimulator, SimulatorDevice, TPKElectronicsPumpController> {
public:
    // nozzles: the controllers' nozzles, all on pump 1 and side 1.
    PkeStation(const std::string& name, std::vector<int> nozzles = {1}) : TExStation(name, 60, "", kCom, nozzles, std::vector<int>{1})
    {
        for (size_t i = 0; i < Runner().Count(); ++i) C(i).SilenceMs = 30;
    }
    bool Received(const std::string& head)
    {
        const auto all = Sim().Requests(1);
        return std::any_of(all.begin(), all.end(), [&](const std::string& r) { return r.rfind(head, 0) == 0; });
    }
};

TEST(PkeEndToEndTest, StandardScript)
{
    PkeStation station("pke_script");
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 60);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

TEST(PkeEndToEndTest, PriceGoesInWholeUnits)
{
    PkeStation station("pke_price");
    station.Activate(45.50);
    EXPECT_TRUE(station.Received(Bytes({0x83, 0x00, 0x11, 0xC6})));
    EXPECT_EQ(station.Sim().Model(1).Price(1), 4550);
}

// A status answer for two nozzles leaves nozzle 3's controller without its
// channel: nothing else happens for it.
TEST(PkeEndToEndTest, HalfAnswerMarksTheRestAbsent)
{
    PkeStation station("pke_half", {1, 3});
    station.Activate();
    station.Sim().SetReported(1, 2);
    pumps::testing::LogCapture log(core::kLogLevelLog);
    station.C(1).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    station.Runner().Cycle(3);
    station.Sim().Lift(1, 3);
    station.Runner().Cycle(3);
    EXPECT_GE(log.Count("PKE] 1.3: Канал отсутствует"), 1);
    EXPECT_FALSE(station.C(1).SharedState()->Nozzles[2].Present);
    EXPECT_FALSE(station.Received(Bytes({0x80, 0x02})));
    EXPECT_EQ(station.Status(1).state, psStarting);
}

TEST(PkeEndToEndTest, StartWithoutADoseSendsTheMaximum)
{
    PkeStation station("pke_nodose");
    station.Activate();
    PumpDose dose;
    dose.limited = false;
    station.C().PostStart(1, dose);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    EXPECT_TRUE(station.Received(Bytes({0x80, 0x00, 0x98, 0x96, 0x76, 0x0F, 0x42, 0x3F})));
}

TEST(PkeEndToEndTest, AnotherLiftedNozzleCannotStart)
{
    PkeStation station("pke_cantstart", {1, 2});
    station.Activate();
    station.C(0).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 2);
    EXPECT_TRUE(station.Runner().CycleUntilState(0, psCantStart));
    EXPECT_FALSE(station.Received(Bytes({0x80})));
    EXPECT_EQ(station.C(0).GetLiftedNozzle(), 2);
    station.Sim().Hang(1);
    station.Sim().Lift(1, 1);
    EXPECT_TRUE(station.Runner().CycleUntilState(0, psOutput));
}

TEST(PkeEndToEndTest, ResultCodeStopsWithItsError)
{
    PkeStation station("pke_refused");
    station.Activate();
    station.Sim().RefuseStart(1, 5);
    station.C().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStoppedDueError));
    EXPECT_EQ(station.C().GetErrorText(), "PKE-5");
}

TEST(PkeEndToEndTest, LinkLossAtTheTenthFailure)
{
    PkeStation station("pke_link");
    station.Activate();
    station.SilenceUntilNoLink(10);
    station.ExpectLinkBack();
}

// Controllers reached through one VEXA7 endpoint share the nozzles' state;
// another endpoint has its own.
serial::TVexa7Port* Aim(serial::TVexa7Port& port, const char* host)
{
    port.SetHost(host);
    port.SetTcpPort(3000);
    port.SetChannelNumber(9);
    return &port;
}

TEST(PkeEndToEndTest, StateKeyedByTheVexa7Endpoint)
{
    serial::TVexa7Port a;
    serial::TVexa7Port b;
    serial::TVexa7Port other;
    Aim(a, "10.0.0.5");
    Aim(b, "10.0.0.5");
    Aim(other, "10.0.0.6");
    EXPECT_EQ(PortNameOf(&a), "10.0.0.5:3000/9");
    core::TComPort com;
    com.SetComNumber(4);
    EXPECT_EQ(PortNameOf(&com), "5");
    TPKElectronicsPumpDriver da(&a, "");
    TPKElectronicsPumpDriver db(&b, "");
    TPKElectronicsPumpDriver dc(&other, "");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.fuelingPoint = 1;
    desc.address = 1;
    desc.nozzle = 1;
    auto* ca = static_cast<TPKElectronicsPumpController*>(da.CreateController(desc));
    desc.nozzle = 2;
    auto* cb = static_cast<TPKElectronicsPumpController*>(db.CreateController(desc));
    auto* cc = static_cast<TPKElectronicsPumpController*>(dc.CreateController(desc));
    EXPECT_EQ(ca->SharedState(), cb->SharedState());
    EXPECT_NE(ca->SharedState(), cc->SharedState());
    EXPECT_EQ(ca->SharedState()->Owner[0], 1);
    EXPECT_EQ(ca->SharedState()->Owner[1], 1);
}

}  // namespace
}  // namespace pumps::pke
