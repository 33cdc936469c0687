// The window's wiring offscreen: the fields start from the file, the folder
// browser fills the path, "ОК" asks about a missing password and writes.
#include "tools/pathsetter/ui/path_setter_form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace tools::pathsetter {
namespace {

class ScriptedBoxes : public core::IDialogService {
public:
    ScriptedBoxes() : previous_(core::SetDialogService(this)) {}
    ~ScriptedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request.caption + ": " + request.message);
        return answer;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override
    {
        browsedTitle = request.title;
        request.chosen = folder;
        return !folder.empty();
    }

    std::vector<std::string> shown;
    int answer = 1;
    std::string folder;
    std::string browsedTitle;

private:
    core::IDialogService* previous_;
};

TEST(PathSetterForm, Wiring)
{
    ScriptedBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("pathsetter_form");
    ASSERT_TRUE(os::ForceFolders(dir + "/station/db"));
    std::ofstream(dir + "/station/db/afscfg.db") << "";
    std::ofstream(dir + "/afspath.ini") << "RudPath=/old/\n";
    TPathSetterLogic logic(dir + "/afspath.ini");
    logic.Load();
    TPathSetterForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Настройка сети");
    EXPECT_EQ(form.PathEdit()->text().toStdString(), "/old/");
    EXPECT_EQ(form.ServerTypeBox()->currentText().toStdString(), "АЗС");

    boxes.folder = dir + "/station";
    form.BrowseButton()->click();
    EXPECT_EQ(boxes.browsedTitle, "Выбор каталога Нирт АЗС");
    EXPECT_EQ(form.PathEdit()->text().toStdString(), dir + "/station");

    form.ServerTypeBox()->setCurrentIndex(1);
    form.UserEdit()->setText("op");
    boxes.answer = 2;  // "Нет"
    form.OkButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Подтвердите: Пароль не был введён. Запомнить имя пользователя без пароля?");
    EXPECT_EQ(form.result(), 0) << "Нет stays in the window";

    boxes.answer = 1;  // "Да"
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    std::vector<std::string> lines;
    ASSERT_TRUE(core::ReadIniLinesFile(dir + "/afspath.ini", lines));
    EXPECT_EQ(core::IniLinesValue(lines, "RudPath"), dir + "/station");
    EXPECT_EQ(core::IniLinesValue(lines, "SrvType"), "Магазин");
    EXPECT_EQ(core::DecryptWNetStr(core::IniLinesValue(lines, "Login")), "op");
}

}  // namespace
}  // namespace tools::pathsetter
