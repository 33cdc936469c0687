// Gilbarco dispensers end to end: simulated dispensers on a
// pseudo-terminal, the driver from the table (3, 16, 51), its controllers
// on the poller, checked through the published statuses.
#include <gtest/gtest.h>

#include "gilbarco_test_support.h"
#include "devices/pumps/pump_driver_table.h"

namespace pumps::gilbarco {
namespace {

using testing::GilbarcoStation;
using testing::Point;

TEST(GilbarcoEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        int code;
        std::string params;
        const char* driverClass;
    };
    const Case cases[] = {
        {"Gilbarco MPD at 5907 8E2", 3, "", "TGilbarcoPumpDriver"},
        {"Gilbarco EL at 4800 8E1, running volume", 16, "", "TGilbarcoELPumpDriver"},
        {"CFT at 9600 8E1", 51, "rdt:0", "TCFTPumpDriver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GilbarcoStation station(std::string("gb_script_") + std::to_string(c.code) + c.params, c.code, c.params,
                                {Point(1, 1)});
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), c.code);
        EXPECT_STREQ(station.Runner().Driver().Class().className, c.driverClass);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        // The far end heard the program at the settings it listens at:
        // chunks at other settings would have been ignored.
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
        EXPECT_EQ(station.Sim().BadBlocks(), 0);
    }
}

TEST(GilbarcoEndToEndTest, LineSettingsAsTheFarEndReadsThem)
{
    struct Case {
        const char* name;
        int code;
        std::string params;
        pumps::testing::LineSettings expected;
    };
    const Case cases[] = {
        {"type 3: custom rate, two stop bits", 3, "", {5907, 8, os::SerialParity::Even, os::SerialStopBits::Two}},
        {"type 16", 16, "", {4800, 8, os::SerialParity::Even, os::SerialStopBits::One}},
        {"type 51", 51, "", {9600, 8, os::SerialParity::Even, os::SerialStopBits::One}},
        {"s=1 forces one stop bit", 3, "s:1", {5907, 8, os::SerialParity::Even, os::SerialStopBits::One}},
        {"b sets the rate", 16, "b:9600", {9600, 8, os::SerialParity::Even, os::SerialStopBits::One}},
        {"a b that does not convert keeps the default", 16, "b:fast",
         {4800, 8, os::SerialParity::Even, os::SerialStopBits::One}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GilbarcoStation station("gb_line", c.code, c.params, {Point(1, 1)});
        station.Sim().Line().SetSettings(c.expected);
        ASSERT_TRUE(station.Activate());
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
        EXPECT_GT(station.Sim().Line().Answers(), 0);
        os::SerialState seen = station.Sim().Line().LastLineSettings();
        EXPECT_TRUE(pumps::testing::SameLineSettings(c.expected, seen))
            << seen.baudRate << " " << int(seen.stopBits);
    }
}

TEST(GilbarcoEndToEndTest, LineFaultsAreRefusedAndCounted)
{
    using pumps::testing::LineFault;
    struct Case {
        const char* name;
        LineFault fault;
    };
    const Case cases[] = {
        {"silence", LineFault::Silence},
        {"an answer after the time-out", LineFault::LateAnswer},
        {"a short answer", LineFault::ShortFrame},
        {"the status of another address", LineFault::ForeignAddress},
        {"garbage", LineFault::Garbage},
        {"an echo that differs", LineFault::ChangedEcho},
    };
    GilbarcoStation station("gb_faults", 3, "", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    TGilbarcoPumpController& c = station.Gilbarco();
    for (const auto& f : cases) {
        SCOPED_TRACE(f.name);
        station.Sim().Line().InjectFault(f.fault, 1, 350);
        station.Runner().Cycle();
        EXPECT_EQ(c.Side().errorCount, 1);
        EXPECT_EQ(c.State, psIdle);
        // A late byte may still arrive: it is cleared before the next
        // command, and the line recovers.
        EXPECT_TRUE(station.Runner().CycleUntil(0, [&c](const PumpStatus&) { return c.Side().errorCount == 0; }, 5));
        EXPECT_EQ(c.State, psIdle);
    }
}

}  // namespace
}  // namespace pumps::gilbarco
