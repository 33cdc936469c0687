// The tool bar's import offscreen: a package from the chosen folder goes
// into the station tables under the progress window and the open tables
// show it; a folder without the station's package and a damaged package
// each get their box and change nothing.
#include "configurator/app/ui/config_import.h"

#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/main_form.h"
#include "configurator/app/ui/station_service_sheets.h"
#include "core/office/config_sections.h"
#include "core/office/tests/config_package_samples.h"
#include "data/db/db_adapter.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;

using core::testing::OperatorsPackage;

TEST(ConfigImport, ThePackageOfTheChosenFolderIsInstalledAndShown)
{
    testing::ScriptedDialogs dialogs;
    testing::ConfigStation station("config_import");
    TDM dm(station.Station(), TDMSettings{});
    dm.DMCreate();
    TAdminPassword password;
    TMainForm form(dm, password, station.folder.root + "/afsports.ini");
    form.show();
    TConfigImportInstaller installer(station.Station());
    core::SetConfigPackageInstaller(&installer);
    struct Clear {
        ~Clear() { core::SetConfigPackageInstaller(nullptr); }
    } clear;
    dbx::ExecSQL("update afscfg set RudID = 17");
    dm.Table("tblRudConfig")->Refresh();
    const std::int32_t rud = 17;
    const std::string folder = os::testing::FreshTestFolder("config_import_from");
    dialogs.folder = folder;

    // No package of this station in the folder.
    form.ImportButton()->click();
    EXPECT_TRUE(dialogs.Shown("Не удалось открыть файл конфигурации"));
    EXPECT_EQ(dialogs.prompts.back().caption, "Выбор каталога импорта");

    // A damaged one: refused with the installer's reason, nothing written.
    const std::int32_t before = dbx::SelectInt("select count(*) from Operators", -1);
    os::testing::WriteFileBytes(folder + "/config." + std::to_string(rud), OperatorsPackage(3).substr(0, 20));
    dialogs.boxes.clear();
    form.ImportButton()->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].message.rfind("Не удалось установить новую конфигурацию: ", 0), 0u)
        << dialogs.boxes[0].message;
    EXPECT_EQ(dbx::SelectInt("select count(*) from Operators", -1), before);

    // The sound package: its operators are in the table and in the open data set.
    os::testing::WriteFileBytes(folder + "/config." + std::to_string(rud), OperatorsPackage(4));
    dialogs.boxes.clear();
    form.ImportButton()->click();
    EXPECT_TRUE(dialogs.Shown("Новая конфигурация установлена успешно"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from Operators where OperatorName like 'Оператор %'", -1), 4);
    TConfigTable* operators = dm.Table("tblOperators");
    ASSERT_NE(operators, nullptr);
    EXPECT_TRUE(operators->Locate("OperatorID", rtl::Variant(4), {}));
    // The list versions on the maintenance sheet follow the package.
    const std::int32_t version = dbx::SelectInt("select OperatorsVer from versions", 0);
    EXPECT_NE(version, 0);
    EXPECT_EQ(form.ServiceSheets()->VersionsGrid()->item(0, 1)->text().toInt(), version);

    // Cancelling the folder choice does nothing.
    dialogs.folder.reset();
    dialogs.boxes.clear();
    form.ImportButton()->click();
    EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
}  // namespace configurator
