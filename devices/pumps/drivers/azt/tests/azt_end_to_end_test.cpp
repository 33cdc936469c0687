// AZT 1.0 counting units end to end: simulated units on a pseudo-terminal
// at 4800 baud, seven bits, odd parity and two stop bits with the echo of a
// two-wire line, the driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/azt_controller.h"
#include "devices/pumps/drivers/azt/azt_frame.h"
#include "devices/pumps/drivers/azt/simulator/azt_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::azt {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TAztSimulator& sim) : sim_(sim) {}
    void Lift(int address, int) override { sim_.Lift(address); }
    void Hang(int address) override { sim_.Hang(address); }
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int address, std::int32_t ml) override { sim_.SetFlow(address, ml); }
    std::int64_t DevicePrice(int address, int) override { return sim_.Model(address).Price(1); }
    std::int32_t DeviceVolume(int address) override { return sim_.Model(address).Volume(); }
    std::int64_t DeviceTotaliser(int address, int) override { return sim_.Model(address).Totaliser(1); }

private:
    TAztSimulator& sim_;
};

constexpr int kCom = 47;
const pumps::testing::LineSettings kAzt10Line{4800, 7, os::SerialParity::Odd, os::SerialStopBits::Two};

// The answer time-outs are shortened through the unit's own keys so that
// the silent stretch of the script stays short; the turn-around waits run
// on the fake line clock.
class AztStation {
public:
    AztStation(const std::string& name, int typeCode, const std::string& params, std::vector<int> units,
               pumps::testing::LineSettings line, bool echo)
        : sim_(units, line, typeCode == 27), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        sim_.Line().SetEcho(echo);
        std::vector<TScenarioRunner::Point> points;
        for (int u : units) points.push_back({u, 1, rtl::Currency::FromDouble(50.0)});
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~AztStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TAztSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TAztSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(AztEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        std::string params;
        bool echo;
    };
    const Case cases[] = {
        {"echo", "ato:60;sto:20", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AztStation station(std::string("azt10_script_") + (c.echo ? "echo" : "plain"), 17, c.params, {3}, kAzt10Line, c.echo);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 17);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
        EXPECT_EQ(station.Sim().LastData(3, 'Q'), "5000");
    }
}

// A request written byte by byte may reach the unit in pieces however its
// writer was paused: it is answered once, when whole, and noise before it
// is passed over. Nothing writes to the line here, so the far end's thread
// never calls the simulator alongside the test.
TEST(AztEndToEndTest, RequestsAreFramedFromTheStream)
{
    TAztSimulator sim({2}, kAzt10Line, false);
    const std::string request = AztRequest(kAzt10, 2, '1', {});
    const std::string whole = sim.Answer(request);
    ASSERT_FALSE(whole.empty());
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string answer;
    };
    const Case cases[] = {
        {"whole", {request}, whole},
        {"two pieces", {request.substr(0, 2), request.substr(2)}, whole},
        {"byte by byte", {}, whole},
        {"noise first", {std::string("\x13\x77", 2), request}, whole},
        {"a cut request, then a whole one", {request.substr(0, 4), request}, whole},
        {"two at once", {request + request}, whole + whole},
        {"a broken pair", {request.substr(0, 3) + std::string(1, request[3] ^ 0x01) + request.substr(4)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces = c.pieces;
        if (pieces.empty())
            for (char b : request) pieces.emplace_back(1, b);
        std::string got;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string a = sim.Answer(pieces[i]);
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(a, "") << "an answer before the request is whole";
            }
            got += a;
        }
        EXPECT_EQ(got, c.answer);
        // Nothing of this case is left to spoil the next one.
        EXPECT_EQ(sim.Answer(request), whole);
    }
}

// What the driver logged, for a failure's message.
std::string Lines(pumps::testing::LogCapture& log)
{
    std::string out;
    for (const std::string& line : log.Lines()) out += "\n  " + line;
    return out;
}

TEST(AztEndToEndTest, CorruptAnswersOnTheLineAreNotTaken)
{
    struct Case {
        LineFault fault;
        const char* name;
    };
    const Case cases[] = {
        {LineFault::BadCheck, "check byte"},
        {LineFault::ShortFrame, "short"},
        {LineFault::ForeignAddress, "broken pair"},
        {LineFault::Garbage, "garbage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait for an answer's first byte is one no stall of a loaded
        // machine outruns. Every answer here comes (spoiled or not), so the
        // wait costs nothing; at 300 ms a simulator thread or a
        // pseudo-terminal's delivery held up longer under load (two cores,
        // busy loops, the Firebird tests beside) made an answer late: the
        // exchange failed, and the late bytes, arriving after the drain,
        // spoiled the next cycle's answer too (two errors where one is
        // expected). The wait between bytes stays short: a spoiled answer
        // that stops early is waited out at that wait, twice a case.
        AztStation station("azt10_faults", 17, "ato:10000;sto:100;nm", {2}, kAzt10Line, false);
        auto& r = station.Runner();
        r.Controller(0).PostActivate(rtl::Currency::FromDouble(48.50));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        auto* controller = static_cast<TAZTPumpController*>(&r.Controller(0));
        pumps::testing::LogCapture log(core::kLogLevelLog);
        station.Sim().Line().InjectFault(c.fault, 1);
        r.Cycle();
        EXPECT_EQ(controller->Link.errorCount, 1) << Lines(log);
        EXPECT_EQ(controller->State, psIdle);
        r.Cycle();
        EXPECT_EQ(controller->Link.errorCount, 0) << Lines(log);
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    }
}

}  // namespace
}  // namespace pumps::azt
