// The window's wiring offscreen: the fields follow the file, leaving the
// server field updates DBPath and the path field, "OK" refuses with its box
// and saves, "Проверка соединения" reports through the connector.
#include "tools/dbsetup/ui/db_setup_form.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    std::string attached;
    form.connector = [&](const std::string& path, const data::FirebirdLogin&) { attached = path; };
    form.TestButton()->click();
    EXPECT_EQ(attached, "localhost:/db/new.fdb") << "NetBEUI tested over TCP";
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], "Параметры работы с БД Firebird: Подключение прошло успешно!");

    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ReadText(file), "User=SYSDBA\nDBPath=\\\\localhost\\/db/new.fdb\nPassword=pw\n");
}

}  // namespace
}  // namespace tools::dbsetup
