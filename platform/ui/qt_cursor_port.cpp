// The Qt cursor port.
#include "platform/ui/qt_cursor_port.h"

#include <QApplication>
#include <QThread>

namespace ui {

namespace {

// The null test comes first, since the comparison reads qApp. Without an application object the
// answer is false, and push and pop both do nothing.
bool InGuiThread()
{
    return qApp != nullptr && QThread::currentThread() == qApp->thread();
}

}  // namespace

void QtCursorPort::PushWaitCursor()
{
    if (InGuiThread())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtCursorPort::PopCursor()
{
    if (InGuiThread())
        QApplication::restoreOverrideCursor();
}

void InstallQtCursorPort()
{
    static QtCursorPort port;
    rtl::SetCursorPort(&port);
}

}  // namespace ui
