// The Qt cursor port: the application's override-cursor stack, left alone
// by other threads.
#include "platform/ui/qt_cursor_port.h"

#include <QApplication>
#include <QCursor>

#include <gtest/gtest.h>

#include <thread>

namespace ui {
namespace {

// Steps one port through a push, a nested push and pop, and calls from a second thread, then
// installs a port globally. The steps share the application's single cursor stack, so each check
// relies on the depth left by the one before.
TEST(QtCursorPortTest, WaitCursorIsPushedAndRestored)
{
    QtCursorPort port;
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    port.PushWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    port.PushWaitCursor();
    port.PopCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    std::thread other([&] {
        port.PushWaitCursor();
        port.PopCursor();
        // One pop more than the worker pushed: if its calls counted, the stack would be empty
        // after the join.
        port.PopCursor();
    });
    other.join();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    port.PopCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    InstallQtCursorPort();
    EXPECT_NE(dynamic_cast<QtCursorPort*>(rtl::CurrentCursorPort()), nullptr);
    rtl::SetCursorPort(nullptr);
}

}  // namespace
}  // namespace ui
