/*
 * Checks the text side of hint windows: splitting a text into lines, sizing the window around the
 * measured lines, and deciding on a timer tick whether a self-closing hint goes away.
 */
#include <gtest/gtest.h>

#include "warehouse/shell/hint_layout.h"

namespace warehouse {
namespace {

TEST(HintLayout, EightPixelsWiderAndHigherThanTheWidestLine)
{
    struct Case {
        const char* name;
        std::vector<int> widths, heights;
        THintLayout expected;
    };
    // The expected value holds the text size, then the window size. Widths 100 and 140 give the
    // maximum 140, heights 16 + 16 give 32, and 8 on each makes 148 by 40.
    const Case cases[] = {
        {"lines of 100 and 140: 148 wide", {100, 140}, {16, 16}, {{140, 32}, {148, 40}}},
        {"the widest first", {140, 100, 20}, {16, 16, 16}, {{140, 48}, {148, 56}}},
        {"one line", {73}, {15}, {{73, 15}, {81, 23}}},
        {"no line: the frame alone", {}, {}, {{0, 0}, {8, 8}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HintLayout(c.widths, c.heights), c.expected) << c.name;
}

TEST(HintLayout, LinesSplitAtEveryLineBreak)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF counts as one break in that order alone; reversed, it leaves an empty line between.
    const Case cases[] = {
        {"CR LF", "Найден документ\r\nДважды щелкните", {"Найден документ", "Дважды щелкните"}},
        {"LF and CR", "a\nb\rc", {"a", "b", "c"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"a final break adds no line", "a\r\n", {"a"}},
        {"empty: one empty line", "", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.name;
}

TEST(HintLayout, ASelfClosingHintGoesOnTheSecondQuietTick)
{
    THintLifetime life;
    life.Shown();
    EXPECT_FALSE(life.Tick()) << "shown since the last tick: stays";
    life.Shown();
    life.Shown();
    // Two calls of Shown buy one tick, not two, since a tick sets the count back to zero.
    EXPECT_FALSE(life.Tick()) << "shown again: stays";
    EXPECT_EQ(life.Shows(), 0);
    EXPECT_TRUE(life.Tick()) << "a quiet tick: goes";
    EXPECT_TRUE(THintLifetime().Tick()) << "never shown: goes at the first tick";
}

}  // namespace
}  // namespace warehouse
