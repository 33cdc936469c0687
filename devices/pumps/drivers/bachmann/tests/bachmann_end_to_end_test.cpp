// Scheidt&Bachmann dispensers end to end: the simulated adapter and
// dispenser on a pseudo-terminal, the driver from the table (7, 14, and 7
// without echo), its controller on the poller, checked through the
// published statuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "bachmann_test_support.h"
#include "devices/pumps/drivers/bachmann/bachmann_controller.h"

namespace pumps::bachmann {
namespace {

using testing::BachmannStation;
using testing::Point;

TEST(BachmannEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        int code;
        std::string params;
    };
    const Case cases[] = {
        {"Scheidt&Bachmann", 7, ""},
        {"HS Scheidt&Bachmann", 14, ""},
        {"Scheidt&Bachmann without echo", 7, "nm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BachmannStation station(std::string("bhm_script_") + std::to_string(c.code) + c.params, c.code, c.params, {Point(1, 1)});
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), c.code);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        // Every start carried the price in force: 50.00 after the change.
        EXPECT_EQ(station.Sim().StartPrice(1), 5000);
        const auto* driver = dynamic_cast<TBachmannPumpDriver*>(&station.Runner().Driver());
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->IdentifiedAddress, 1);
    }
}

}  // namespace
}  // namespace pumps::bachmann
