/*
 * Nests cursors by keeping the shown one in current_ and the covered ones in saved_, for the
 * warehouse's own calls and the rtl port alike.
 */
#include "warehouse/shell/cursor_stack.h"

#include "core/base/runtime/log.h"
#include "platform/rtl/ui_dispatcher.h"

namespace warehouse {

void TCursorStack::PushCursor(TCursor cursor)
{
    if (!rtl::InUiThread())
        return;
    saved_.push_back(current_);
    Show(cursor);
}

void TCursorStack::PopCursor()
{
    if (!rtl::InUiThread())
        return;
    if (saved_.empty()) {
        core::Log(core::kLogLevelDefault, "Cursor", kCursorStackUnderflow);
        Show(crDefault);
        return;
    }
    // After pushing -11 over 0, saved_ holds 0; this pop shows 0 again and leaves saved_ empty.
    const TCursor previous = saved_.back();
    saved_.pop_back();
    Show(previous);
}

void TCursorStack::Show(TCursor cursor)
{
    current_ = cursor;
    if (screen_)
        screen_->ShowCursor(cursor);
}

TCursorStack& CursorStack()
{
    static TCursorStack stack;
    return stack;
}

rtl::CursorPort* InstallCursorStack(ICursorScreen* screen)
{
    // The screen is set before the port, so the first push through rtl already reaches it.
    CursorStack().SetScreen(screen);
    return rtl::SetCursorPort(&CursorStack());
}

void PushCursor(TCursor cursor) { CursorStack().PushCursor(cursor); }

void SetWaitCursor() { PushCursor(crHourGlass); }

void PopCursor() { CursorStack().PopCursor(); }

}  // namespace warehouse
