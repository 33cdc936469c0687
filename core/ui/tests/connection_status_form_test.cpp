// The connection status window offscreen: it follows its status (hidden
// while a connection goes quickly, its lines and bar once shown, gone at the
// end), and its "Отмена" gives up a connection that waits for a main
// computer nobody runs, while the connection keeps the window served.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "core/link/link_connect.h"
#include "core/ui/connection_status_form.h"
#include "platform/os/tests/free_ports.h"
#include "platform/ui/qt_dispatcher.h"

namespace core::ui {
namespace {

TEST(ConnectionStatusForm, FollowsItsStatus)
{
    core::TConnectionStatus status;
    TNetworkConnectionStatusForm form(status);
    EXPECT_EQ(form.windowTitle().toStdString(), "Соединение с главным компьютером...");
    EXPECT_EQ(form.CancelButton()->text().toStdString(), "Отмена");
    status.Begin(0, "Соединение с компьютером main");
    status.StartWaiting(0, 30000);
    status.Tick(400);
    EXPECT_FALSE(form.isVisible()) << "a quick connection shows nothing";
    status.Tick(1000);
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.WaitBar()->maximum(), 30000);
    EXPECT_EQ(form.WaitBar()->value(), 1000);
    status.AddLine("ОШИБКА: нет ответа");
    EXPECT_EQ(form.Log()->toPlainText().toStdString(), "Соединение с компьютером main\nОШИБКА: нет ответа");
    // Esc is the window's cancel, and it stays until the connection ends.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(status.Cancelled());
    EXPECT_TRUE(form.isVisible());
    status.End();
    EXPECT_FALSE(form.isVisible());
    // The next connection starts with an empty log.
    status.Begin(5000, "Поиск основного компьютера...");
    status.ShowNow();
    EXPECT_EQ(form.Log()->toPlainText().toStdString(), "Поиск основного компьютера...");
    status.End();
}

TEST(ConnectionStatusForm, ItsButtonGivesUpAWaitingConnection)
{
    ::ui::QtDispatcher dispatcher;
    core::TConnectionStatus status;
    TNetworkConnectionStatusForm form(status);
    std::string seen;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!form.isVisible()) return;
        seen = form.Log()->toPlainText().toStdString();
        form.CancelButton()->click();
    });
    press.start(50);
    core::TLinkConnectSettings s;
    s.Host = "127.0.0.1";
    s.Port = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(1));
    s.Key = std::string(32, 'K');
    s.ConnectMs = 20000;
    s.Status = &status;
    s.Dispatcher = &dispatcher;
    core::TNetworkRequestor requestor;
    std::uint8_t wsid = 0;
    const auto began = std::chrono::steady_clock::now();
    try {
        core::ConnectToServer(requestor, s, wsid);
        ADD_FAILURE() << "connected to nobody";
    } catch (const rtl::EAbort& e) {
        EXPECT_STREQ(e.what(), core::kConnectCancelledText);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << "given up, not waited out";
    EXPECT_EQ(seen, "Соединение с компьютером 127.0.0.1\nСоединение с компьютером 127.0.0.1, порт " +
                        std::to_string(s.Port) + " (попытка №1)");
    EXPECT_FALSE(form.isVisible()) << "the window goes with the connection";
}

// Nobody answers: under the program's Qt dispatcher, with the window up
// and nothing else going on, attempt follows pause follows attempt until
// the wait is given up. Regression: the pause's wait never ended.
TEST(ConnectionStatusForm, AttemptsAndPausesGoOnWhileNothingElseHappens)
{
    ::ui::QtDispatcher dispatcher;
    core::TConnectionStatus status;
    TNetworkConnectionStatusForm form(status);
    core::TLinkConnectSettings s;
    s.Host = "127.0.0.1";
    s.Port = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(1));
    s.Key = std::string(32, 'K');
    s.ConnectMs = 300;
    s.FailurePauseMs = 200;
    s.Status = &status;
    s.Dispatcher = &dispatcher;
    std::vector<std::string> lines;
    s.Lines = [&](const std::string& l) { lines.push_back(l); };
    s.Cancelled = [&] { return lines.size() >= 8; };
    core::TNetworkRequestor requestor;
    std::uint8_t wsid = 0;
    EXPECT_THROW(core::ConnectToServer(requestor, s, wsid), rtl::EAbort);
    const std::string attempt = "Соединение с компьютером 127.0.0.1, порт " + std::to_string(s.Port) + " (попытка №";
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i : {1u, 4u, 7u})
        EXPECT_EQ(lines[i], attempt + std::to_string(i / 3 + 1) + ")");
    for (std::size_t i : {2u, 5u})
        EXPECT_EQ(lines[i].rfind("ОШИБКА: ", 0), 0u) << lines[i];
    for (std::size_t i : {3u, 6u})
        EXPECT_EQ(lines[i], "Пауза...");
}

}  // namespace
}  // namespace core::ui
