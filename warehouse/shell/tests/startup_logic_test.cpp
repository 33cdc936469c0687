#include <gtest/gtest.h>

#include "warehouse/shell/startup_logic.h"

namespace warehouse {
namespace {

TEST(SkladarStartup, LogSizeFromTheFirstLogSizeSwitch)
{
    struct Case {
        const char* name;
        std::vector<std::string> params;
        int megabytes;
        bool malformed;
    };
    const Case cases[] = {
        {"none", {"WorkAsMainStore"}, 32, false},
        {"lower case", {"-logsize", "64"}, 64, false},
        {"last parameter", {"WorkAsMainStore", "-LogSize"}, 32, false},
        {"a word", {"-LogSize", "много"}, 32, true},
        {"the first decides", {"-LogSize", "8", "-LogSize", "16"}, 8, false},
        {"a malformed first hides a later one", {"-LogSize", "x", "-LogSize", "16"}, 32, true},
        {"a number with a tail", {"-LogSize", "12MB"}, 32, true},
    };
    for (const Case& c : cases) {
        const TLogSizeChoice choice = SkladarLogSize(c.params);
        EXPECT_EQ(choice.megabytes, c.megabytes) << c.name;
        EXPECT_EQ(choice.malformed, c.malformed) << c.name;
    }
}

TEST(SkladarStartup, ServerTypeOfThePortNumbers)
{
    EXPECT_EQ(SkladarServerType(true, true, "RUD"), "SHOP");
    EXPECT_EQ(SkladarServerType(false, true, "SHOP"), "RUD");
    EXPECT_EQ(SkladarServerType(false, false, "SHOP"), "SHOP");
    EXPECT_EQ(SkladarServerType(false, false, ""), "");
}

}  // namespace
}  // namespace warehouse
