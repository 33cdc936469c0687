// Nova pumps end to end: simulated pumps on a pseudo-terminal at 9600 8O1,
// the driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/nova/nova_controller.h"
#include "devices/pumps/drivers/extended/nova/simulator/nova_simulator.h"
#include "devices/pumps/drivers/extended/tests/ex_station.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::nova {
namespace {

using pumps::testing::LineFault;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TNovaSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // A fuelling stays reported, with its volume, until the nozzle is hung.
    bool EndsAtHang() const override { return true; }
};

constexpr int kCom = 56;

class NovaStation : public extended::testing::TExStation<TNovaSimulator, SimulatorDevice> {
public:
    // nozzles: the controllers' nozzles, all on pump 1.
    NovaStation(const std::string& name, const std::string& params, std::vector<int> nozzles = {1})
        : TExStation(name, 56, params, kCom, nozzles, std::vector<int>{1})
    {
        // The answer's waits, short: a pseudo-terminal hands the bytes over
        // at once.
        TNovaPumpConnection* c = FindNovaConnection(&Runner().Port(), 1);
        c->AnswerTimeoutMs = 60;
        c->ByteTimeoutMs = 20;
    }
    void Activate() { TExStation::Activate(48.50); }
};

bool Has(const std::vector<std::string>& all, const std::string& prefix)
{
    for (const auto& s : all) {
        if (s.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

TEST(NovaEndToEndTest, StandardScript)
{
    NovaStation station("nova_script", "nfs");
    station.Sim().SetTotaliser(1, 1, 1234560);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 56);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    // The byte after the data of every request is 0, longer requests
    // before it or not.
    const auto frames = station.Sim().Frames(1);
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
        const size_t n = std::stoul(f.substr(5, 2), nullptr, 16);
        EXPECT_EQ(f.substr(7 + 2 * n, 2), "00") << f;
    }
}

// A dose ends by the 10 ml rule. Volumes on the wire are tens of ml, so
// against a dose of 2000 ml 20 ml is the first step beyond the slack; a
// dose off that grid (as a money dose gives) meets 11 ml short or over.
TEST(NovaEndToEndTest, DoseEndsByTheTenMlRule)
{
    struct Case {
        const char* what;
        std::int32_t dose;
        std::int32_t endAt;
        std::uint8_t state;
    };
    const Case cases[] = {
        {"10 ml over is complete", 2000, 2010, psOutputComplete},
        {"11 ml over is an overflow", 1999, 2010, psPendingOverflow},
        {"20 ml over is an overflow", 2000, 2020, psPendingOverflow},
        {"10 ml short is complete", 2000, 1990, psOutputComplete},
        {"11 ml short is stopped", 2001, 1990, psStopped},
        {"20 ml short is stopped", 2000, 1980, psStopped},
    };
    for (const Case& c : cases) {
        NovaStation station("nova_rule_" + std::to_string(c.dose) + "_" + std::to_string(c.endAt), "nfs");
        station.Activate();
        station.Sim().SetFlow(1, 700);
        station.Sim().SetEndAt(1, c.endAt);
        station.StartAndLift(PumpDose::OfVolume(Millilitres(c.dose)));
        station.Runner().CycleUntil(0, [&](const PumpStatus& s) { return s.dispensed == c.endAt; });
        station.Sim().Hang(1);
        ASSERT_TRUE(station.Runner().CycleUntilState(0, c.state)) << c.what;
        EXPECT_EQ(std::int32_t(station.Status().dispensed), c.endAt) << c.what;
    }
}

TEST(NovaEndToEndTest, DoseGoesInTensOfMl)
{
    NovaStation station("nova_dose", "nfs");
    station.Activate();
    station.Sim().ClearReceived();
    station.StartAndLift(PumpDose::OfVolume(Millilitres(12345)));
    // Nozzle 1, 1234 units of 10 ml; the totaliser read just before it.
    const auto commands = station.Sim().Commands(1);
    EXPECT_TRUE(Has(commands, "D01000004D2")) << ::testing::PrintToString(commands);
    EXPECT_TRUE(Has(commands, "T01"));
    EXPECT_TRUE(Has(commands, "G01"));
}

TEST(NovaEndToEndTest, StartWaitsForTheConfirmation)
{
    NovaStation station("nova_confirm", "");
    station.Activate();
    station.C().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 1);
    station.Runner().Cycle(4);
    EXPECT_EQ(station.Status().state, psStarting);
    EXPECT_TRUE(Has(station.Sim().Commands(1), "D01"));
    EXPECT_FALSE(Has(station.Sim().Commands(1), "G"));
    station.C().SetRequest(prForceOutput);
    EXPECT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    EXPECT_TRUE(Has(station.Sim().Commands(1), "G01"));
}

// A status answer without a record for the nozzle leaves its controller as
// it was: no dose goes out for a lifted nozzle the pump did not report.
TEST(NovaEndToEndTest, MissingRecordChangesNothing)
{
    NovaStation station("nova_record", "nfs", {1, 2});
    station.Activate();
    station.C(1).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(station.Runner().CycleUntilState(1, psStarting));
    station.Sim().SetRecords(1, 1);
    station.Sim().ClearReceived();
    station.Sim().Lift(1, 2);
    station.Runner().Cycle(4);
    const PumpStatus s = station.Status(1);
    EXPECT_EQ(s.state, psStarting);
    EXPECT_EQ(station.C(1).GetLiftedNozzle(), 0);
    EXPECT_FALSE(Has(station.Sim().Commands(1), "D"));
    station.Sim().SetRecords(1, 4);
    EXPECT_TRUE(station.Runner().CycleUntilState(1, psOutput));
    EXPECT_EQ(station.C(0).GetLiftedNozzle(), 2);
}

// The fifth failed cycle in a row loses the link; while it was lost the
// pump finished and the nozzle went back, so the volume is the totaliser's
// difference, not the last volume heard.
TEST(NovaEndToEndTest, LinkLossAtTheFifthFailureAndTotaliserVolume)
{
    NovaStation station("nova_link", "nfs");
    station.Sim().SetTotaliser(1, 1, 5000000);
    station.Activate();
    station.Sim().SetFlow(1, 200);
    station.StartAndLift(PumpDose::OfVolume(Millilitres(3000)));
    const std::int32_t heard = station.Status().dispensed;
    ASSERT_LT(heard, 3000);
    station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
    for (int i = 1; i <= 4; ++i) {
        station.Runner().Cycle();
        EXPECT_NE(station.Status().state, psLinkLoss) << "failure " << i;
    }
    station.Runner().Cycle();
    EXPECT_EQ(station.Status().state, psLinkLoss);
    // The pump pours on while its answers are lost.
    station.Runner().Cycle(15);
    ASSERT_EQ(station.Sim().Model(1).Volume(), 3000);
    station.Sim().Hang(1);
    station.Sim().Line().ClearFault();
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutputComplete));
    EXPECT_EQ(std::int32_t(station.Status().dispensed), 3000);
    EXPECT_EQ(station.Sim().Model(1).Totaliser(1), 5003000);
}

TEST(NovaEndToEndTest, PumpRefusalIsLoggedWithItsText)
{
    NovaStation station("nova_refusal", "nfs");
    station.Activate();
    pumps::testing::LogCapture log(core::kLogLevelLog);
    station.Sim().RefuseNext(1, 'P');
    station.Runner().Cycle(2);
    EXPECT_EQ(log.Count("NOV] 1/1: Ошибка \"P\": Попытка пуска при неснятом пистолете"), 1);
    EXPECT_EQ(station.Status().state, psIdle);
}

// 700.00 does not fit the pump's 16-bit price: it is refused with its own
// message and the pump keeps the price it had, instead of taking 4.64.
TEST(NovaEndToEndTest, PriceBeyondTheFieldIsNotSent)
{
    NovaStation station("nova_price", "nfs");
    station.Activate();
    ASSERT_EQ(station.Sim().Model(1).Price(1), 4850);
    pumps::testing::LogCapture log(core::kLogLevelLog);
    station.C().PostSetPrice(rtl::Currency::FromDouble(700.0));
    station.Runner().Cycle(4);
    EXPECT_EQ(station.Sim().Model(1).Price(1), 4850);
    EXPECT_GE(log.Count("не помещается в поле цены ТРК"), 1);
    EXPECT_EQ(station.Status().state, psIdle);
    station.C().PostSetPrice(rtl::Currency::FromDouble(655.35));
    station.Runner().Cycle(3);
    EXPECT_EQ(station.Sim().Model(1).Price(1), 65535);
}

}  // namespace
}  // namespace pumps::nova
