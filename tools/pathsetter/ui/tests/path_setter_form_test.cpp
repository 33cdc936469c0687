// The window's wiring offscreen: the fields start from the file, the folder
// browser fills the path, "ОК" asks about a missing password and writes.
#include "tools/pathsetter/ui/path_setter_form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_demo.h"
#include "platform/os/paths.h"
#include "platform/ui/folder_browse_dialog.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace tools::pathsetter {
namespace {

// Takes the place of the real dialogs for as long as it lives: it records what the window asks and
// answers from the values a test has set. Declare it before the form, so that no click can reach a
// real box, and let it go out of scope to bring the former service back.
class ScriptedBoxes : public core::IDialogService {
public:
    // previous_ is the last member, so the recording fields and the scripted answers are already
    // built when this object becomes the service.
    ScriptedBoxes() : previous_(core::SetDialogService(this)) {}
    ~ScriptedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        // Caption and text are joined into one string, as in "Подтвердите: Пароль…", so that a
        // single comparison covers both.
        shown.push_back(request.caption + ": " + request.message);
        return answer;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override
    {
        browsedTitle = request.title;
        browsedHidden = request.showHidden;
        request.chosen = folder;
        // An empty folder plays the user cancelling the browser.
        return !folder.empty();
    }

    std::vector<std::string> shown;
    // The number of the button pressed, counted from 1: for {"Да", "Нет"} 1 is "Да" and 2 is
    // "Нет".
    int answer = 1;
    std::string folder;
    std::string browsedTitle;
    bool browsedHidden = false;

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
    // Must come before the form, whose constructor reads the fields once.
    logic.Load();
    TPathSetterForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Настройка сети");
    EXPECT_EQ(form.PathEdit()->text().toStdString(), "/old/");
    EXPECT_EQ(form.ServerTypeBox()->currentText().toStdString(), "АЗС");

    // Set before the click, because the browse request is answered inside it.
    boxes.folder = dir + "/station";
    form.BrowseButton()->click();
    EXPECT_EQ(boxes.browsedTitle, "Выбор каталога Нирт АЗС");
    EXPECT_EQ(form.PathEdit()->text().toStdString(), dir + "/station");

    form.ServerTypeBox()->setCurrentIndex(1);
    form.UserEdit()->setText("op");
    boxes.answer = 2;  // "Нет"
    form.OkButton()->click();
    // ASSERT, since the next line indexes the first entry.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Подтвердите: Пароль не был введён. Запомнить имя пользователя без пароля?");
    // 0 is also the result of a dialog that was never closed, so this shows that accept() was not
    // called.
    EXPECT_EQ(form.result(), 0) << "Нет stays in the window";

    // The second click starts over with an unconfirmed Ok, is asked again, and this time goes on
    // to save.
    boxes.answer = 1;  // "Да"
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    std::vector<std::string> lines;
    ASSERT_TRUE(core::ReadIniLinesFile(dir + "/afspath.ini", lines));
    EXPECT_EQ(core::IniLinesValue(lines, "RudPath"), dir + "/station");
    EXPECT_EQ(core::IniLinesValue(lines, "SrvType"), "Магазин");
    // Login is stored enciphered, so it is deciphered before the comparison.
    EXPECT_EQ(core::DecryptWNetStr(core::IniLinesValue(lines, "Login")), "op");
}

// Follows one station through browsing, choosing the file and saving, where the path runs through
// a dot folder and the database lies in data/db.
TEST(PathSetterForm, TheDemoStationBelowADotFolderIsSetInItsOwnFile)
{
    ScriptedBoxes boxes;
    const std::string home = os::testing::FreshTestFolder("pathsetter_demo");
    // Where scripts/run keeps it: below ~/.local, the database in data/db,
    // afspath.ini with RudPath=<station>/ in the station folder.
    const data::stationdb::TDemoStation station =
        data::stationdb::BuildDemoStation(home + "/.local/share/nirtek/demo-station");
    // StationFolder ends in a slash, so the file name is appended directly.
    const std::string ini = station.StationFolder + "afspath.ini";
    std::ofstream(ini) << "RudPath=" << station.StationFolder << "\nMainComputer=127.0.0.1\n";

    // The browser the window opens lists dot folders: the station can be
    // reached through ~/.local.
    ::ui::FolderBrowseSpec spec;
    spec.showHidden = true;
    spec.startFolder = home + "/.local/share/nirtek/demo-station";
    {
        ::ui::TFolderBrowseDialog browser(spec);
        EXPECT_EQ(browser.SelectedFolder(), home + "/.local/share/nirtek/demo-station");
        EXPECT_TRUE(browser.Model()->filter().testFlag(QDir::Hidden));
    }
    // The same folder without the flag: hidden entries are listed only on request.
    spec.showHidden = false;
    {
        ::ui::TFolderBrowseDialog browser(spec);
        EXPECT_FALSE(browser.Model()->filter().testFlag(QDir::Hidden)) << "other callers keep their browser";
    }

    // The station's own file: the program folder is -AppDir.
    EXPECT_EQ(ChoosePathIniFile(station.StationFolder), ini);
    TPathSetterLogic logic(ini);
    logic.Load();
    TPathSetterForm form(logic);
    form.show();
    EXPECT_EQ(form.PathEdit()->text().toStdString(), station.StationFolder);
    // The window opens with the slash from the file, while the browser's answer has none; the
    // saved RudPath below is expected exactly as browsed.
    boxes.folder = os::ExcludeTrailingSlash(station.StationFolder);
    form.BrowseButton()->click();
    EXPECT_TRUE(boxes.browsedHidden) << "the window asks for dot folders";
    form.OkButton()->click();
    // No user name is entered, so the station check applies; an empty list means there was neither
    // a question nor a refusal. The message prints the first box if one did appear.
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0]);
    EXPECT_EQ(form.result(), QDialog::Accepted) << "data/db below the folder is a station, as the programs find it";
    std::vector<std::string> lines;
    ASSERT_TRUE(core::ReadIniLinesFile(ini, lines));
    EXPECT_EQ(core::IniLinesValue(lines, "RudPath"), boxes.folder);
    // Saving replaces the window's own keys and leaves the rest of the station's file alone.
    EXPECT_EQ(core::IniLinesValue(lines, "MainComputer"), "127.0.0.1") << "other lines kept";
}

}  // namespace
}  // namespace tools::pathsetter
