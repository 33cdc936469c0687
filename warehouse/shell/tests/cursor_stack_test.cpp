#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "warehouse/shell/cursor_stack.h"

namespace warehouse {
namespace {

struct Screen final : ICursorScreen {
    void ShowCursor(TCursor cursor) override { shown.push_back(cursor); }
    std::vector<TCursor> shown;
};

// Collects the log lines while it lives.
struct LogLines {
    LogLines()
    {
        previous = core::SetOnLogLine([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { core::SetOnLogLine(previous); }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines)
            n += l.find(text) != std::string::npos;
        return n;
    }
    core::LogLineHook previous;
    std::vector<std::string> lines;
};

TEST(CursorStack, PushesRestoreInReverseOrder)
{
    Screen screen;
    TCursorStack stack(&screen);
    stack.PushCursor(crHourGlass);
    stack.PushCursor(crArrow);
    EXPECT_EQ(stack.Current(), crArrow);
    EXPECT_EQ(stack.Depth(), 2u);
    stack.PopCursor();
    EXPECT_EQ(stack.Current(), crHourGlass);
    stack.PopCursor();
    EXPECT_EQ(stack.Current(), crDefault);
    EXPECT_EQ(screen.shown, (std::vector<TCursor>{crHourGlass, crArrow, crHourGlass, crDefault}));
    for (int i = 0; i < 40; ++i)
        stack.PushCursor(i);
    for (int i = 39; i >= 0; --i) {
        EXPECT_EQ(stack.Current(), i);
        stack.PopCursor();
    }
    EXPECT_EQ(stack.Depth(), 0u) << "a deep stack unwinds whole";
}

TEST(CursorStack, UnderflowLogsAndShowsTheDefault)
{
    LogLines log;
    Screen screen;
    TCursorStack stack(&screen);
    stack.PushCursor(crHourGlass);
    stack.PopCursor();
    EXPECT_EQ(log.Count(kCursorStackUnderflow), 0);
    stack.PopCursor();
    EXPECT_EQ(log.Count(kCursorStackUnderflow), 1);
    EXPECT_EQ(stack.Current(), crDefault);
    EXPECT_EQ(screen.shown.back(), crDefault) << "the default cursor is shown again";
    stack.PushCursor(crArrow);
    stack.PopCursor();
    EXPECT_EQ(stack.Current(), crDefault) << "the stack works on after an underflow";
}

TEST(CursorStack, IsTheProcessCursorPortAndIgnoresOtherThreads)
{
    Screen screen;
    rtl::CursorPort* previous = InstallCursorStack(&screen);
    EXPECT_EQ(rtl::CurrentCursorPort(), &CursorStack());
    {
        rtl::WaitCursorScope lower;
        EXPECT_EQ(CursorStack().Current(), crHourGlass) << "the lower layers' wait cursor is on this stack";
        PushCursor(crArrow);
        std::thread([] {
            PopCursor();
            SetWaitCursor();
        }).join();
        EXPECT_EQ(CursorStack().Current(), crArrow) << "calls from another thread do nothing";
        PopCursor();
    }
    EXPECT_EQ(CursorStack().Current(), crDefault);
    EXPECT_EQ(CursorStack().Depth(), 0u);
    InstallCursorStack(nullptr);
    rtl::SetCursorPort(previous);
}

}  // namespace
}  // namespace warehouse
