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

TEST(SkladarStartup, EachCopyHasALogOfItsOwn)
{
    const struct {
        const char* wsName;
        const char* log;
    } cases[] = {
        {"", "skladarFB.log"},
        {"  ", "skladarFB.log"},
        {"WH2", "skladarFB-WH2.log"},
        {"склад_2", "skladarFB-склад_2.log"},
        {"../../etc/x", "skladarFB-______etc_x.log"},
        {"a\\b c.d", "skladarFB-a_b_c_d.log"},
        {"tab\there", "skladarFB-tab_here.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(SkladarLogFileName(c.wsName), c.log) << c.wsName;
    EXPECT_EQ(SkladarPendingPostingsFolder("/st/data/", ""), "/st/data/pending-postings");
    EXPECT_EQ(SkladarPendingPostingsFolder("/st/data", "WH2"), "/st/data/pending-postings/WH2");
    EXPECT_EQ(SkladarPendingPostingsFolder("/st/data", "../x"), "/st/data/pending-postings/___x");
    EXPECT_EQ(SkladarLogOpenFailure("/x/skladarFB.log").rfind("Не удалось открыть журнал работы /x/skladarFB.log", 0),
              0u);
}

}  // namespace
}  // namespace warehouse
