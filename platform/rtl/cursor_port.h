// The screen cursor's stack as code below the window layer sees it: a wait
// (hourglass) cursor pushed before a blocking wait and popped after it, so
// nested waits restore the cursor each found. The window layer installs a
// port at start-up (the Qt one in platform/ui); without one, in tools,
// services and tests, pushing and popping do nothing.
//
// Calls come from the main thread; a port ignores calls from other threads
// (both halves of a pair alike), since only the main thread owns the screen.
#pragma once

namespace rtl {

class CursorPort {
public:
    virtual ~CursorPort() = default;
    virtual void PushWaitCursor() = 0;
    virtual void PopCursor() = 0;
};

// Installs the port (nullptr removes it); returns the previous one.
CursorPort* SetCursorPort(CursorPort* port);
CursorPort* CurrentCursorPort();

// Pushes the wait cursor on the cursor stack.
void SetWaitCursor();
// Restores the cursor pushed before.
void PopCursor();

// The wait cursor for a scope, popped however the scope ends.
class WaitCursorScope {
public:
    WaitCursorScope() { SetWaitCursor(); }
    ~WaitCursorScope() { PopCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

}  // namespace rtl
