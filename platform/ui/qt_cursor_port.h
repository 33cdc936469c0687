// The cursor stack on Qt: the application's override-cursor stack. Only the
// thread that owns the application changes it; calls from other threads do
// nothing.
#pragma once

#include "platform/rtl/cursor_port.h"

namespace ui {

class QtCursorPort final : public rtl::CursorPort {
public:
    void PushWaitCursor() override;
    void PopCursor() override;
};

// Start-up of a program with windows: makes the Qt port the process's.
void InstallQtCursorPort();

}  // namespace ui
