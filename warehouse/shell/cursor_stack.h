// The screen cursor's stack of the warehouse program: PushCursor keeps the
// cursor on screen and shows another, PopCursor brings back the one kept
// last. One stack per process, used from the main thread.
//
// The stack is also the process's rtl::CursorPort (InstallCursorStack), so
// the wait cursors of the lower layers (rtl::SetWaitCursor) nest with the
// warehouse's own on the same stack. What the screen shows is the business
// of the window layer's ICursorScreen (ui/cursor_screen.h); without one the
// stack keeps its values and shows nothing (tools, tests).
//
// Popping an empty stack is a caller's fault that must not stick a wrong
// cursor: it writes "cursor stack underflow" to the log and shows the
// default cursor.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/rtl/cursor_port.h"

namespace warehouse {

// The cursor values of the windows' cursor constants.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHourGlass = -11;

inline constexpr const char* kCursorStackUnderflow = "cursor stack underflow";

class ICursorScreen {
public:
    virtual ~ICursorScreen() = default;
    virtual void ShowCursor(TCursor cursor) = 0;
};

class TCursorStack final : public rtl::CursorPort {
public:
    explicit TCursorStack(ICursorScreen* screen = nullptr) : screen_(screen) {}

    void SetScreen(ICursorScreen* screen) { screen_ = screen; }

    void PushCursor(TCursor cursor);
    void PopCursor() override;
    void PushWaitCursor() override { PushCursor(crHourGlass); }

    TCursor Current() const { return current_; }
    std::size_t Depth() const { return saved_.size(); }

private:
    void Show(TCursor cursor);

    ICursorScreen* screen_;
    TCursor current_ = crDefault;
    std::vector<TCursor> saved_;
};

// The process's stack.
TCursorStack& CursorStack();
// Makes the process's stack the rtl cursor port (start-up, with the screen
// of the window layer); returns the previous port.
rtl::CursorPort* InstallCursorStack(ICursorScreen* screen);

// The process's stack, main thread only (calls from other threads do
// nothing, as with every cursor port).
void PushCursor(TCursor cursor);
void SetWaitCursor();
void PopCursor();

}  // namespace warehouse
