// DART dispensers end to end: simulated dispensers on a pseudo-terminal,
// the driver from the table (19, 55, and 19 with meks), its controllers on
// the poller, checked through the published statuses.
#include <gtest/gtest.h>

#include <memory>

#include "dart_test_support.h"
#include "devices/pumps/drivers/dart/dart_controller.h"
#include "devices/pumps/drivers/dart/dart_meksan.h"
#include "devices/pumps/pump_driver_table.h"

namespace pumps::dart {
namespace {

using testing::DartStation;
using testing::Point;

TEST(DartEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        int code;
        std::string params;
    };
    const Case cases[] = {
        {"Wayne Dresser DART", 19, ""},
        {"Europump", 55, ""},
        {"Meksan", 19, "meks"},
        {"Wayne Dresser without echo", 19, "nm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DartStation station(std::string("dart_script_") + std::to_string(c.code) + c.params, c.code, c.params, {Point(1, 1)});
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), c.code);
        // Europump reads totals with the codes 100.
        if (c.code == 55) station.Sim().SetTotals(100, 3);
        const bool meksan = dynamic_cast<TMeksanPumpController*>(&station.Controller()) != nullptr;
        EXPECT_EQ(meksan, c.params == "meks");
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
    }
}

TEST(DartEndToEndTest, RtsAroundEveryFrameThroughTheModemLines)
{
    // A pseudo-terminal has no modem lines: RTS goes through the seam and
    // is recorded with the line clock. Each frame the station sends: RTS up,
    // 1.5 ms, the bytes, RTS down, 3 ms.
    std::shared_ptr<os::ModemLines> previous;
    {
        DartStation station("dart_rts", 19, "", {Point(1, 1)});
        ASSERT_TRUE(station.Activate());
        auto lines = std::make_shared<pumps::testing::RecordingModemLines>(station.Timing());
        previous = os::ReplaceModemLines(lines);
        station.Runner().Cycle(3);
        const auto events = lines->Events();
        ASSERT_GE(events.size(), 2u);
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
    }
    os::ReplaceModemLines(previous);
}

}  // namespace
}  // namespace pumps::dart
