// The window's wiring offscreen: the fields follow the file, leaving the
// server field updates DBPath and the path field, "OK" refuses with its box
// and saves, "Проверка соединения" reports through the connector.
#include "tools/dbsetup/ui/db_setup_form.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/tests/test_folder.h"

namespace tools::dbsetup {
namespace {

class RecordedBoxes : public core::IDialogService {
public:
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request.caption + ": " + request.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DbSetupForm, Wiring)
{
    RecordedBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("dbsetup_form");
    const std::string file = dir + "/trade.ini";
    std::ofstream(file) << "User=SYSDBA\nDBPath=office:/db/t.fdb\nPassword=pw\n";
    ::chmod(file.c_str(), 0600);
    TDbSetupLogic logic(file, "KASSA1");
    logic.Load();
    TDbSetupForm form(logic, [] { return std::vector<std::string>{"KASSA1"}; });
    EXPECT_EQ(form.windowTitle().toStdString(), "Параметры работы с БД Firebird");
    EXPECT_EQ(form.ServerEdit()->text().toStdString(), "office");
    EXPECT_EQ(form.DbPathLabel()->text().toStdString(), "office:/db/t.fdb");
    EXPECT_FALSE(form.PathEdit()->isEnabled()) << "a remote server's path is not edited here";
    EXPECT_FALSE(form.PathBrowseButton()->isEnabled());

    form.ServerEdit()->setText("localhost");
    form.ServerEdit()->textEdited("localhost");
    form.ServerEdit()->editingFinished();
    EXPECT_TRUE(form.PathEdit()->isEnabled());
    EXPECT_EQ(form.DbPathLabel()->text().toStdString(), "localhost:/db/t.fdb");
    form.NetBeuiBox()->click();
    EXPECT_EQ(form.DbPathLabel()->text().toStdString(), "\\\\localhost\\/db/t.fdb");

    form.PathEdit()->setText("");
    form.OkButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Ошибка: Укажите путь к БД FireBird.");
    EXPECT_EQ(form.result(), 0);

    form.PathEdit()->setText("/db/new.fdb");
    std::string attached, started;
    form.connector = [&](const std::string& path, const data::FirebirdLogin&) { attached = path; };
    form.starter = [&](const std::string& path, const std::string&) { started = path; };
    form.TestButton()->click();
    // A file of this computer, NetBEUI or not, goes the programs' way:
    // through the station's local server on the settings' port (the
    // default here), started first when it is down.
    EXPECT_EQ(attached, "localhost/3056:/db/new.fdb");
    EXPECT_EQ(started, attached);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], "Параметры работы с БД Firebird: Подключение прошло успешно!");

    // The engine's English comes after our own words.
    form.connector = [](const std::string&, const data::FirebirdLogin&) {
        throw std::runtime_error("file /db/new.fdb is not a valid database");
    };
    form.TestButton()->click();
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2], "Ошибка: Не удалось подключиться к базе данных localhost/3056:/db/new.fdb:\n"
                              "file /db/new.fdb is not a valid database");

    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ReadText(file), "User=SYSDBA\nDBPath=\\\\localhost\\/db/new.fdb\nPassword=pw\n");
}

// A box that stays open a while, as a user reads it: its loop serves the
// window's timers meanwhile.
class ReadBoxes : public core::IDialogService {
public:
    ReadBoxes() : previous_(core::SetDialogService(this)) {}
    ~ReadBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request.message);
        QEventLoop reading;
        QTimer::singleShot(250, &reading, &QEventLoop::quit);
        reading.exec();
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

// The connection test's answer is one box, however long it stays open: the
// wait for the attach once went on polling under the box and raised
// "std::future_error: No associated state" box after box.
TEST(DbSetupForm, TheTestsAnswerIsOneBox)
{
    ReadBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("dbsetup_one_box");
    const std::string file = dir + "/trade.ini";
    std::ofstream(file) << "DBPath=localhost:/db/t.fdb\n";
    TDbSetupLogic logic(file, "KASSA1");
    logic.Load();
    TDbSetupForm form(logic, [] { return std::vector<std::string>{}; });
    form.connector = [](const std::string&, const data::FirebirdLogin&) {};
    form.starter = [](const std::string&, const std::string&) {};
    form.TestButton()->click();
    ASSERT_EQ(boxes.shown, std::vector<std::string>{"Подключение прошло успешно!"});
    EXPECT_TRUE(form.isEnabled()) << "the window takes input again";
    // The window's loop after the box has nothing more to show.
    QEventLoop after;
    QTimer::singleShot(100, &after, &QEventLoop::quit);
    after.exec();
    EXPECT_EQ(boxes.shown.size(), 1u);
    form.connector = [](const std::string&, const data::FirebirdLogin&) { throw std::runtime_error("refused"); };
    form.TestButton()->click();
    ASSERT_EQ(boxes.shown.size(), 2u) << "a second test, a second box";
    EXPECT_NE(boxes.shown[1].find("refused"), std::string::npos) << boxes.shown[1];
}

// A path as long as a file system allows cuts its line at the window's edge:
// it once widened the window past 11,000 pixels, for good.
TEST(DbSetupForm, ALongPathKeepsTheWindowOnTheScreen)
{
    RecordedBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("dbsetup_long");
    const std::string file = dir + "/trade.ini";
    std::ofstream(file) << "DBPath=localhost:/" << std::string(2000, 'x') << ".fdb\n";
    TDbSetupLogic logic(file, "KASSA1");
    logic.Load();
    TDbSetupForm form(logic, [] { return std::vector<std::string>{}; });
    form.show();
    EXPECT_LE(form.width(), 1280);
    form.PathEdit()->setText(QString::fromStdString("/" + std::string(4000, 'y') + ".fdb"));
    form.adjustSize();
    EXPECT_LE(form.width(), 1280);
    EXPECT_LE(form.sizeHint().width(), 1280);
    EXPECT_EQ(form.DbPathLabel()->toolTip(), form.DbPathLabel()->text()) << "the whole path in the hint";
}

}  // namespace
}  // namespace tools::dbsetup
