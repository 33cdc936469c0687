// The reader test's window offscreen: a magnetic reader on a
// pseudo-terminal fills the log as its cards come, the log is saved into
// the chosen file, "Закрыть" stops the reader; a reader that cannot start
// shows its error and no window.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "configurator/app/tests/config_test_support.h"
#include "configurator/ui/card_reader_test_dialog.h"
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
