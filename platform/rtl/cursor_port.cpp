// The installed cursor port.
#include "platform/rtl/cursor_port.h"

#include <atomic>

namespace rtl {

namespace {
// Forwards cursor calls to one installed port, which it does not own.
std::atomic<CursorPort*> g_port{nullptr};
}

CursorPort* SetCursorPort(CursorPort* port)
{
    return g_port.exchange(port);
}

CursorPort* CurrentCursorPort()
{
    return g_port.load();
}

void SetWaitCursor()
{
    // One load serves both test and call, so the pointer cannot turn null between them.
    if (CursorPort* port = g_port.load())
        port->PushWaitCursor();
}

void PopCursor()
{
    if (CursorPort* port = g_port.load())
        port->PopCursor();
}

}  // namespace rtl
