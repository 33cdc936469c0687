/*
 * Checks how switches are found on the command line, how their values are unquoted, and how the
 * computer name and the log size are derived from them. Each case replaces the process-wide
 * command line through SetParams and then asks the lookup functions, so cases do not build on each
 * other's parameters. The computer name is held separately and follows a new command line only
 * after InitThisComputerName runs.
 */
#include "core/base/system/cmdline.h"

#include <gtest/gtest.h>

#include "core/base/system/base_paths.h"
#include "platform/os/command_line.h"
#include "platform/os/identity.h"

namespace {

void SetParams(const std::vector<std::string>& params)
{
    // Entry 0 is the program path, so the parameters of a row count from 1, as the index tests
    // expect.
    std::vector<std::string> line{"/opt/nr/forecourt"};
    line.insert(line.end(), params.begin(), params.end());
    os::SetCommandLine(std::move(line));
}

TEST(CmdLine, GetParamStrValue)
{
    // A switch followed by another parameter takes that parameter as its value, even one that
    // looks like a switch. Otherwise the colon form is searched, and the default comes last. Outer
    // quotes are removed and doubled inner quotes become single ones, but a value of just two
    // quote characters is kept unchanged.
    struct Row {
        const char* name;
        std::vector<std::string> params;
        const char* switchName;
        const char* expected;
    } rows[] = {
        {"value in the next parameter", {"-wsname", "KASSA2"}, "wsname", "KASSA2"},
        {"colon form", {"/WSNAME:KASSA2"}, "wsname", "KASSA2"},
        {"switch last without colon form gives the default", {"/x", "-wsname"}, "wsname", "DEF"},
        {"quoted value", {"-wsname", "\"A B\""}, "wsname", "A B"},
        {"quoted value in colon form", {"/wsname:\"A B\""}, "wsname", "A B"},
        {"doubled quotes inside", {"-n", "\"say \"\"hi\"\"\""}, "n", "say \"hi\""},
        {"two quote characters stay", {"-n", "\"\""}, "n", "\"\""},
        {"unterminated quote takes the rest", {"-n", "\"abc"}, "n", "abc"},
        {"next parameter taken whatever it holds", {"-wsname", "-LOG"}, "wsname", "-LOG"},
        {"empty colon value gives the default", {"/wsname:"}, "wsname", "DEF"},
        {"name given with switch character", {"/WSNAME", "K1"}, "-wsname", "K1"},
        {"name with switch character, colon form", {"-wsname:K1"}, "/wsname", "K1"},
        {"Cyrillic name ignoring case", {"/Касса:1"}, "КАССА", "1"},
        {"colon form needs a switch character", {"wsname:K"}, "wsname", "DEF"},
        {"longer switch is another switch", {"/wsnamex:K"}, "wsname", "DEF"},
        {"switch with next parameter wins over a colon form", {"-a", "1", "/a:2"}, "a", "1"},
        {"colon form found after other parameters", {"x", "y", "-a:2"}, "a", "2"},
        {"value keeps further colons", {"/db:host:/data/x.fdb"}, "db", "host:/data/x.fdb"},
        {"no parameters", {}, "wsname", "DEF"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetParams(r.params);
        EXPECT_EQ(core::GetParamStrValue(r.switchName, "DEF"), r.expected);
    }
}

TEST(CmdLine, InternalValueTellsFoundFromEmpty)
{
    // The variable starts non-empty to prove that a found switch without a value overwrites it.
    // The boolean result tells this case from a missing switch, which GetParamStrValue cannot do
    // because it returns the default for both.
    std::string value = "x";
    SetParams({"/wsname:"});
    EXPECT_TRUE(core::InternalGetParamStrValue("wsname", value));
    EXPECT_EQ(value, "");
    SetParams({"/other"});
    EXPECT_FALSE(core::InternalGetParamStrValue("wsname", value));
}

TEST(CmdLine, IndexOfParamStr)
{
    // One leading switch character is removed from the parameter and from the name before they are
    // compared without regard to case. So //LOG becomes /LOG and does not match LOG, while --log
    // matches --log because both become -log.
    struct Row {
        const char* name;
        std::vector<std::string> params;
        const char* switchName;
        int expected;
    } rows[] = {
        {"-Log finds /LOG", {"a", "/LOG"}, "-Log", 2},
        {"plain name finds -log", {"-log"}, "LOG", 1},
        {"parameter without switch character", {"log"}, "-log", 1},
        {"first of two", {"/log", "-log"}, "log", 1},
        {"only one character removed", {"//LOG"}, "LOG", -1},
        {"double dash against double dash", {"--log"}, "--log", 1},
        {"longer parameter", {"/LOGX"}, "log", -1},
        {"Cyrillic ignoring case", {"/Смена"}, "СМЕНА", 1},
        {"missing", {"/a", "/b"}, "c", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetParams(r.params);
        EXPECT_EQ(core::IndexOfParamStr(r.switchName), r.expected);
        EXPECT_EQ(core::HasParamStr(r.switchName), r.expected != -1);
    }
}

TEST(CmdLine, ThisComputerNameFromTheSwitch)
{
    // The name is worked out by InitThisComputerName, so it has to run after each change of the
    // command line. The real name ignores the switch.
    SetParams({"-ThisComputerName", "KASSA7"});
    core::InitThisComputerName();
    EXPECT_EQ(core::ThisComputerName(), "KASSA7");
    EXPECT_EQ(core::RealThisComputerName(), os::ComputerName());

    SetParams({"/thiscomputername:KASSA8"});
    core::InitThisComputerName();
    EXPECT_EQ(core::ThisComputerName(), "KASSA8");

    // Without the switch the name falls back to that of the operating system, which also clears
    // the override for later tests.
    SetParams({});
    core::InitThisComputerName();
    EXPECT_EQ(core::ThisComputerName(), os::ComputerName());
}

TEST(CmdLine, LogSizeFromTheFirstLogSizeSwitch)
{
    // The 32 passed in is the default. A switch with no value after it keeps the default quietly,
    // whereas text that is not entirely a number, such as 12MB, keeps it and sets the malformed
    // flag.
    struct Row {
        const char* name;
        std::vector<std::string> params;
        int megabytes;
        bool malformed;
    };
    const Row rows[] = {
        {"none", {"WorkAsMainStore"}, 32, false},
        {"lower case", {"-logsize", "64"}, 64, false},
        {"last parameter", {"WorkAsMainStore", "-LogSize"}, 32, false},
        {"a word", {"-LogSize", "много"}, 32, true},
        {"the first decides", {"-LogSize", "8", "-LogSize", "16"}, 8, false},
        {"a malformed first hides a later one", {"-LogSize", "x", "-LogSize", "16"}, 32, true},
        {"a number with a tail", {"-LogSize", "12MB"}, 32, true},
    };
    for (const Row& row : rows) {
        SetParams(row.params);
        const core::TLogSizeSwitch choice = core::LogSizeSwitch(32);
        EXPECT_EQ(choice.megabytes, row.megabytes) << row.name;
        EXPECT_EQ(choice.malformed, row.malformed) << row.name;
    }
    SetParams({});
}

}  // namespace

