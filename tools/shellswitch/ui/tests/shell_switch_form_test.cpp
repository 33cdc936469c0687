// The window's wiring offscreen: the users listed, "Включить" without a
// user refused, the question answered "Нет" writes nothing, "Да" switches
// with the boxes' values, "Выход" keeps the delay.
#include "tools/shellswitch/ui/shell_switch_form.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace tools::shellswitch {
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
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;
    int answer = 1;

private:
    core::IDialogService* previous_;
};

TEST(ShellSwitchForm, Wiring)
{
    ScriptedBoxes boxes;
    const std::string root = os::testing::FreshTestFolder("shellswitch_form");
    ASSERT_TRUE(os::ForceFolders(root + "/home/kassir"));
    // The user's home is the user's: the switch writes there with the
    // user's rights.
    const uid_t uid = ::geteuid() == 0 ? 1000u : ::geteuid();
    const gid_t gid = ::geteuid() == 0 ? 1000u : ::getegid();
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((root + "/home/kassir").c_str(), uid, gid), 0);
    }
    os::SetRegistryFolders(root + "/admin", root + "/machine");
    SwitchEnvironment env;
    env.root = root;
    env.isAdministrator = true;
    env.currentUser = "root";
    env.accounts = {{"kassir", uid, gid, root + "/home/kassir"}};
    TShellSwitchLogic logic(env);
    TShellSwitchForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Переключение режима оболочки");
    ASSERT_EQ(form.UserList()->count(), 1);
    EXPECT_EQ(form.ProgramBox()->currentText().toStdString(), "АЗС (forecourt.exe)");
    EXPECT_EQ(form.DelayBox()->maximum(), 9000);

    // Shown with the list focused, as the window opens: the view makes its
    // first row current, which picks nobody.
    form.show();
    form.UserList()->setFocus();
    QApplication::processEvents();
    // What the view does on focus, also where the platform gives none.
    form.UserList()->selectionModel()->setCurrentIndex(form.UserList()->model()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
    EXPECT_EQ(form.UserList()->currentRow(), 0) << "the view's own current row";
    EXPECT_EQ(form.SelectedUser(), -1);
    form.OnButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Ошибка: Выберите пользователя");
    form.OffButton()->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], "Ошибка: Выберите пользователя");

    form.UserList()->setCurrentRow(0);
    form.ProgramBox()->setCurrentIndex(4);
    const std::string program = os::ExecutablePath();
    form.chooseProgram = [&] { return program; };
    form.DelayBox()->setValue(15);
    form.ParametersEdit()->setText("-x");
    boxes.answer = 2;  // "Нет"
    form.OnButton()->click();
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2], "Подтвердите: Включить режим оболочки для пользователя \"kassir\"?");
    EXPECT_FALSE(os::FileExists(root + "/home/kassir/.config/nirtek/kiosk-session.conf"));

    boxes.answer = 1;  // "Да"
    form.OnButton()->click();
    ASSERT_EQ(boxes.shown.size(), 5u);
    EXPECT_EQ(boxes.shown[4], "Информация: Включение режима оболочки выполнено успешно");
    EXPECT_TRUE(os::FileExists(root + "/home/kassir/.config/nirtek/kiosk-session.conf"));

    form.ExitButton()->click();
    EXPECT_EQ(TShellSwitchLogic::RememberedDelay(), 15) << "kept when the window closes";
    os::SetRegistryFolders({}, {});
}

}  // namespace
}  // namespace tools::shellswitch
