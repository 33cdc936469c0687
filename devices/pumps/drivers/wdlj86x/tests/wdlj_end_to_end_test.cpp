// LJ86X dispensers end to end: simulated dispensers on a pseudo-terminal,
// the driver from the table (22, with and without echo), its controllers
// on the poller, checked through the published statuses.
#include <gtest/gtest.h>

#include "wdlj_test_support.h"

namespace pumps::wdlj {
namespace {

using testing::Point;
using testing::WdljStation;

TEST(WdljEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        std::string params;
    };
    const Case cases[] = {{"without echo", ""}, {"with echo", "hm"}, {"grave accent preset mark", "pt60"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WdljStation station(std::string("wdlj_script_") + c.params, c.params, {Point(1, 1)});
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 22);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        // Every job is preset by money: 2 l at 50.00 is 100.00.
        const auto presets = station.Sim().Presets();
        ASSERT_FALSE(presets.empty());
        EXPECT_EQ(presets.front(), 10000);
    }
}

}  // namespace
}  // namespace pumps::wdlj
