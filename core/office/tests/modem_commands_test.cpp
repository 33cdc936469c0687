// The text side of modem control: init string parts, the "at" prefix and
// the answers that count as done.
#include "core/office/modem_commands.h"

#include <gtest/gtest.h>

namespace {

using namespace core;

// An init string is handled in two stages: ExtractCmdList cuts it into parts, and ParseInitStep
// then sorts a single part by its first character, where "*" is a pause, "^" a command whose
// answer is not checked, and no mark a checked command.
TEST(ModemCommands, InitStringParts)
{
    // Blanks around a part are trimmed and the empty part between two bars is dropped, so five
    // fields give four parts.
    EXPECT_EQ(ExtractCmdList(" AT&F | *500 |^ATS0=1|| AT&C1 "),
              (std::vector<std::string>{"AT&F", "*500", "^ATS0=1", "AT&C1"}));
    EXPECT_TRUE(ExtractCmdList("  ").empty());
    EXPECT_TRUE(ExtractCmdList("|||").empty());
    struct Case {
        const char* name;
        const char* part;
        TInitStep::Kind kind;
        int waitMs;
        const char* command;
    } cases[] = {
        {"checked command", "AT&C1", TInitStep::SendChecked, 0, "AT&C1"},
        {"wait", "*500", TInitStep::Wait, 500, ""},
        {"wait that is no number", "*abc", TInitStep::Wait, 0, ""},
        {"unchecked command", "^ATS0=1", TInitStep::SendUnchecked, 0, "ATS0=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TInitStep step = ParseInitStep(c.part);
        // "*abc" stays a Wait of 0 ms, so a mistyped pause never reaches the modem as a command.
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.waitMs, c.waitMs);
        EXPECT_EQ(step.command, c.command);
    }
}

TEST(ModemCommands, PrefixAndAnswers)
{
    // The prefix test ignores case and keeps the text as typed; " Z " is only trimmed and goes out
    // without a prefix.
    struct Case {
        const char* command;
        const char* sent;
    } cases[] = {
        {"ATZ", "ATZ"}, {"atz", "atz"}, {"aTE0V1", "aTE0V1"}, {"&F", "at&F"}, {" Z ", "Z"}, {"", ""}, {"D123", "atD123"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeModemCommand(c.command), c.sent) << c.command;
    EXPECT_EQ(TrimModemAnswer("\r\nOK\r\n"), "OK");
    EXPECT_EQ(TrimModemAnswer("\r\n"), "<нет ответа>");
    EXPECT_TRUE(IsModemOk("OK"));
    EXPECT_TRUE(IsModemOk("0"));
    EXPECT_FALSE(IsModemOk("ERROR"));
    EXPECT_FALSE(IsModemOk("NO CARRIER"));
    EXPECT_FALSE(IsModemOk("<нет ответа>"));
}

}  // namespace
