#include <gtest/gtest.h>

#include "warehouse/shell/startup_logic.h"

namespace warehouse {
namespace {

TEST(SkladarStartup, ServerTypeOfThePortNumbers)
{
    EXPECT_EQ(SkladarServerType(true, true, "RUD"), "SHOP");
    EXPECT_EQ(SkladarServerType(false, true, "SHOP"), "RUD");
    EXPECT_EQ(SkladarServerType(false, false, "SHOP"), "SHOP");
    EXPECT_EQ(SkladarServerType(false, false, ""), "");
}

}  // namespace
}  // namespace warehouse
