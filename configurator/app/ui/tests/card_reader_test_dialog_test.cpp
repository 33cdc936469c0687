// The reader test's window offscreen: a magnetic reader on a
// pseudo-terminal fills the log as its cards come, the log is saved into
// the chosen file, "Закрыть" stops the reader; the entry config registers
// opens the window over a KDE reader; a reader that cannot start shows its
// error and no window.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "configurator/app/device_setup.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/card_reader_test_dialog.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/com_table.h"
#include "platform/os/tests/pty.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

TEST(CardReaderTestDialog, TheLogFollowsTheReaderAndIsSaved)
{
    os::testing::Pty pty;
    os::testing::ComTable com("crt_dialog", 55, pty.SlavePath());
    auto test = std::make_unique<TCardReaderTest>();
    test->Clock = [] { return rtl::EncodeDateTime(2026, 12, 20, 0, 1, 2, 300); };
    test->StartMagnetic("COM56", "Выделенный", 1, "");
    TCardReaderTestDialog dialog(std::move(test));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Тест считывателя магнитных карт"));
    pty.Send(";777?\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.LogView()->toPlainText().isEmpty(); }, 10000));
    EXPECT_EQ(dialog.LogView()->toPlainText(), QStringLiteral("[00:01:02.300] данные: ;777?"));

    const std::string path = os::testing::FreshTestFolder("crt_dialog_save") + "/reader.log";
    dialog.askSavePath = [&] { return path; };
    dialog.SaveButton()->click();
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "[00:01:02.300] данные: ;777?\r\n");

    dialog.CloseButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // The reader is gone with its port: the port opens exclusively again.
    const int fd = os::SerialOpen(pty.SlavePath());
    EXPECT_GE(fd, 0);
    if (fd >= 0) os::SerialClose(fd);
}

// The devices page's entry as config registers it: the KDE reader on its
// port, woken by its commands, shows a swiped card in the modal window.
TEST(CardReaderTestDialog, TheRegisteredEntryOpensTheWindowOverTheReader)
{
    os::testing::Pty pty;
    os::testing::ComTable com("crt_registered", 55, pty.SlavePath());
    RegisterCardReaderTests();
    QString shown;
    int acks = 0;
    bool woken = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TCardReaderTestDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (!woken) {
            // The two commands come 1.5 s after the first poll, each waiting
            // for its answer.
            if (pty.Receive(4).size() == 4) {
                pty.Send(std::string("\x02\x04\x03\x07", 4));
                woken = ++acks == 2;
                if (woken) QTimer::singleShot(600, [&] { pty.Send("?1234=56\r"); });
            }
            return;
        }
        shown = dialog->LogView()->toPlainText();
        if (!shown.isEmpty()) dialog->CloseButton()->click();
    });
    poll.start();
    QTimer::singleShot(20000, [] {
        if (QWidget* w = QApplication::activeModalWidget()) static_cast<QDialog*>(w)->reject();
    });
    DeviceSetup().TestMagneticCardReader("COM56", "", 2, "");
    poll.stop();
    DeviceSetup().TestMagneticCardReader = nullptr;
    DeviceSetup().TestBarcodeReader = nullptr;
    EXPECT_TRUE(woken);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("] данные: ?1234=56"))) << shown.toStdString();
}

TEST(CardReaderTestDialog, AReaderThatCannotStartShowsItsErrorAndNoWindow)
{
    testing::ScriptedDialogs boxes;
    TestMagneticCardReader("COM57", "", 2, "");
    TestBarcodeReader("COM57", "", "");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].caption, "Ошибка");
    EXPECT_FALSE(boxes.boxes[0].message.empty());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TCardReaderTestDialog*>(w), nullptr);
}

}  // namespace
}  // namespace configurator
