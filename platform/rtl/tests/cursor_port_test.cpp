// The cursor stack port: nothing without a port, balanced pushes and pops
// with one, the scope's pop on an exception.
#include "platform/rtl/cursor_port.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace rtl {
namespace {

class RecordingPort final : public CursorPort {
public:
    void PushWaitCursor() override { calls.push_back('+'); }
    void PopCursor() override { calls.push_back('-'); }
    std::string calls;
};

TEST(CursorPortTest, NothingWithoutAPort)
{
    CursorPort* previous = SetCursorPort(nullptr);
    SetWaitCursor();
    PopCursor();
    { WaitCursorScope scope; }
    EXPECT_EQ(CurrentCursorPort(), nullptr);
    SetCursorPort(previous);
}

TEST(CursorPortTest, PushesAndPopsReachThePort)
{
    RecordingPort port;
    CursorPort* previous = SetCursorPort(&port);
    SetWaitCursor();
    {
        WaitCursorScope nested;
        try {
            WaitCursorScope inner;
            throw std::runtime_error("x");
        } catch (const std::runtime_error&) {
        }
    }
    PopCursor();
    EXPECT_EQ(port.calls, "+++--" "-");
    EXPECT_EQ(SetCursorPort(previous), &port);
}

}  // namespace
}  // namespace rtl
