/*
 * Checks that a command line stored through either form of SetCommandLine reads back by index,
 * with the program at 0 and its parameters counted from 1.
 */
#include "platform/os/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, StoresArgvAndNumbersFromOne)
{
    const char* argv[] = {"/opt/nr/forecourt", "-wsname", "KASSA2", "/LOG"};
    os::SetCommandLine(4, argv);
    // Four entries give 3, since the program itself is not counted.
    EXPECT_EQ(os::ParamCount(), 3);
    EXPECT_EQ(os::ParamStr(0), "/opt/nr/forecourt");
    EXPECT_EQ(os::ParamStr(1), "-wsname");
    EXPECT_EQ(os::ParamStr(3), "/LOG");
}

TEST(CommandLine, OutOfRangeGivesEmptyText)
{
    os::SetCommandLine({"prog", "a"});
    struct Row {
        const char* name;
        int index;
    } rows[] = {{"negative", -1}, {"one past the end", 2}, {"far past", 1000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::ParamStr(r.index), "");
    }
}

TEST(CommandLine, EmptyListHasNoParameters)
{
    os::SetCommandLine(std::vector<std::string>{});
    // Zero, not -1, although no program entry is there to leave out.
    EXPECT_EQ(os::ParamCount(), 0);
    EXPECT_EQ(os::ParamStr(0), "");
}

TEST(CommandLine, NullArgumentBecomesEmpty)
{
    const char* argv[] = {"prog", nullptr, "x"};
    os::SetCommandLine(3, argv);
    EXPECT_EQ(os::ParamCount(), 2);
    // The null entry keeps its slot, so "x" stays at index 2.
    EXPECT_EQ(os::ParamStr(1), "");
    EXPECT_EQ(os::ParamStr(2), "x");
}

}  // namespace
