// The cursor stack's screen on Qt (warehouse/shell/cursor_stack.h): the
// stack's current cursor is the application's one override cursor, none for
// the default. InstallQtCursorStack at start-up makes the stack the
// process's cursor port with this screen (in place of platform/ui's plain
// port), so every wait cursor of the program goes through one stack.
#pragma once

#include "warehouse/shell/cursor_stack.h"

namespace warehouse {

class TQtCursorScreen final : public ICursorScreen {
public:
    void ShowCursor(TCursor cursor) override;

private:
    bool overriding_ = false;
};

void InstallQtCursorStack();

}  // namespace warehouse
