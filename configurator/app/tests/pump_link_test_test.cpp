// The pump link test on the demo driver and on the shelf driver against its
// simulated module on a pseudo-terminal: start, the state shown, a price
// set, the totaliser read and a reset, stop back to idle with the actions
// following the states; a type without a driver failing the start into the
// log; and the log keeping 1000 lines in view while the file gets them all.
#include "configurator/app/pump_link_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "devices/pumps/drivers/shelf/shelf_controller.h"
#include "devices/pumps/drivers/shelf/simulator/shelf_simulator.h"
#include "core/channels/com_port.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/testing/line_seams.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"

namespace configurator {
namespace {

class PumpLinkTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = rtl::SetUiDispatcher(&dispatcher);
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInConfigurator);
    }
    void TearDown() override
    {
        rtl::SetUiDispatcher(previous);
        pumps::ClearPumpDriverRegistry();
    }
    bool WaitFor(TPumpLinkTest& test, TPumpLinkTest::TState state)
    {
        return dispatcher.WaitUntil([&] { return test.State() == state; }, 10000);
    }
    // Whether a line of the log view holds the text.
    static bool Logged(TPumpLinkTest& test, const std::string& text)
    {
        for (const std::string& line : test.Log().View())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Nozzle 1 of the shelf module at address 20, as the pumps page holds it.
    static TPumpContext ShelfNozzle(const std::string& port)
    {
        TPumpContext c;
        c.type = 50;
        c.pumpNo = 1;
        c.side = 1;
        c.physAddr = 20;
        c.nozzle = pumps::shelf::AddressPosition(20);
        c.product = 95;
        c.port = port;
        return c;
    }
    // Start, a state shown, a price, the totaliser, reset and stop on a
    // shelf module that answers.
    void ShelfRound(const std::string& port, const char* price, double totaliser)
    {
        TPumpLinkTest test(ShelfNozzle(port), "rt:2000;bt:500;pt:0;b:19200");
        test.Start();
        ASSERT_TRUE(WaitFor(test, TPumpLinkTest::TState::Running)) << test.Failure();
        EXPECT_TRUE(dispatcher.WaitUntil(
            [&] { return test.StateText() != "Не отвечает" && !test.StateText().empty(); }, 10000))
            << test.StateText();
        test.SetPrice(price);
        double litres = 0;
        std::string error;
        EXPECT_TRUE(test.ReadCounter(litres, error)) << error;
        EXPECT_DOUBLE_EQ(litres, totaliser);
        test.Reset();
        test.Stop();
        ASSERT_TRUE(WaitFor(test, TPumpLinkTest::TState::Idle));
    }
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
};

TEST_F(PumpLinkTestFixture, TheDemoPumpIsStartedReadAndStopped)
{
    TPumpContext c;
    c.type = 0;
    c.pumpNo = 1;
    c.side = 1;
    c.physAddr = 1;
    c.nozzle = 1;
    c.product = 1;
    c.port = "COM1";
    TPumpLinkTest test(c, "");
    EXPECT_EQ(test.LogLevel(), 2) << "the link test's level";
    EXPECT_EQ(test.StartStopCaption(), "Пуск");
    EXPECT_TRUE(test.StartStopEnabled());
    EXPECT_FALSE(test.ResetEnabled());
    EXPECT_EQ(test.NozzleColour(), 0xC0C0C0u);
    test.Start();
    EXPECT_EQ(test.State(), TPumpLinkTest::TState::Starting);
    EXPECT_FALSE(test.StartStopEnabled()) << "no second start while starting";
    test.Start();
    ASSERT_TRUE(WaitFor(test, TPumpLinkTest::TState::Running)) << test.Failure();
    EXPECT_EQ(test.StartStopCaption(), "Стоп");
    EXPECT_TRUE(test.SetPriceEnabled());
    EXPECT_FALSE(test.StateText().empty());
    test.SetPrice("не число");
    test.SetPrice("52,5");
    double litres = -1;
    std::string error;
    EXPECT_TRUE(test.ReadCounter(litres, error)) << error;
    EXPECT_GE(litres, 0);
    test.Reset();
    test.Stop();
    EXPECT_FALSE(test.StartStopEnabled()) << "stopping";
    ASSERT_TRUE(WaitFor(test, TPumpLinkTest::TState::Idle));
    EXPECT_EQ(test.StateText(), "");
    test.SetLogLevel(3);
}

TEST_F(PumpLinkTestFixture, ATypeWithoutADriverFailsTheStartBackToIdle)
{
    TPumpContext c;
    c.type = 63;
    c.port = "COM1";
    TPumpLinkTest test(c, "");
    test.Start();
    ASSERT_TRUE(WaitFor(test, TPumpLinkTest::TState::Idle));
    dispatcher.ProcessPending();
    EXPECT_EQ(test.Failure(), "Не найден класс драйвера");
    EXPECT_TRUE(Logged(test, "Не найден класс драйвера")) << "the failure goes to the log view";
}

TEST_F(PumpLinkTestFixture, TheShelfDriverAgainstItsSimulatedModule)
{
    pumps::shelf::TShelfSimulator sim(2, 19200);
    sim.SetTotaliser(1, pumps::shelf::AddressPosition(20), 123456);
    pumps::testing::ComTable table(os::testing::FreshTestFolder("LinkTestShelf"), 41, sim.SlavePath());
    ShelfRound("COM42", "48,9", 123.45);  // the module counts in tens of millilitres
}

TEST_F(PumpLinkTestFixture, APortHeldByAnotherProgramFailsTheStart)
{
    pumps::shelf::TShelfSimulator sim(2, 19200);
    pumps::testing::ComTable table(os::testing::FreshTestFolder("LinkTestHeld"), 41, sim.SlavePath());
    core::TComPort holder;
    holder.Open(41);
    TPumpLinkTest test(ShelfNozzle("COM42"), "b:19200");
    test.Start();
    ASSERT_TRUE(WaitFor(test, TPumpLinkTest::TState::Idle));
    EXPECT_FALSE(test.Failure().empty());
    dispatcher.ProcessPending();
    EXPECT_TRUE(Logged(test, test.Failure())) << test.Failure();
    holder.Close();
    test.Start();
    EXPECT_TRUE(WaitFor(test, TPumpLinkTest::TState::Running)) << "the test can be started again";
    test.Stop();
    EXPECT_TRUE(WaitFor(test, TPumpLinkTest::TState::Idle));
}

// On the demo station the shelf module is the demo devices program's, a
// process of its own, reached by the COM number it mapped: the nozzle's
// port as the pumps page holds it.
TEST_F(PumpLinkTestFixture, TheShelfModuleOfTheDemoDevicesProgramByItsComNumber)
{
    nr_testing::ChildProcess devices(NR_DEMO_DEVICES_PROGRAM, {"shelf=21"});
    ASSERT_TRUE(devices.Started());
    ASSERT_TRUE(devices.WaitForLine("Готово"));
    ShelfRound("COM21", "51,2", 100.0);  // the program's first nozzle starts at 100 litres
    EXPECT_EQ(devices.Stop(), 0);
}

TEST(LinkTestLog, TheViewKeepsItsLastLinesAndTheFileAll)
{
    TLinkTestLog log;
    for (int i = 0; i < 2500; ++i)
        log.Add("line " + std::to_string(i));
    EXPECT_EQ(log.View().size(), TLinkTestLog::kViewLines);
    EXPECT_EQ(log.View().front(), "line 1500");
    EXPECT_EQ(log.Count(), 2500u);
    const std::string path = os::testing::FreshTestFolder("LinkTestLog") + "/conntest.log";
    log.SaveTo(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    EXPECT_EQ(text.substr(0, 8), "line 0\r\n");
    EXPECT_NE(text.find("line 2499\r\n"), std::string::npos);
    log.Clear();
    log.Add("после");
    log.SaveTo(path);
    std::ifstream again(path, std::ios::binary);
    std::stringstream rest;
    rest << again.rdbuf();
    EXPECT_EQ(rest.str(), "после\r\n");
}

}  // namespace
}  // namespace configurator
