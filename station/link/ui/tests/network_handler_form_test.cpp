// The network window offscreen: the log and the client count follow the
// logic, and the first show hides the window again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "station/link/ui/network_handler_form.h"

namespace {

TEST(NetworkHandlerForm, ShowsTheLogicAndHidesOnFirstShow)
{
    station::TNetworkHandlerPorts ports;
    ports.Clock = [](int& h, int& m, int& s, int& ms) { h = 10, m = 0, s = 1, ms = 2; };
    station::TNetworkHandlerLogic logic(ports);
    station::ui::TNetworkHandler form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Сеть");
    logic.ClientConnected(3, 16);
    EXPECT_EQ(form.LogMemo()->toPlainText().toStdString(), "10:00:01.002 Подключен клиент 3 (протокол: 16)");
    EXPECT_EQ(form.ClientCountPane()->text().toStdString(), " Подключено клиентов: 1");
    logic.ClientDisconnected(3);
    EXPECT_EQ(form.LogMemo()->blockCount(), 2);
    EXPECT_EQ(form.ClientCountPane()->text().toStdString(), "");

    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
