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
#include "data/modules/pt_store.h"
#include "data/sqlite/sq_connection.h"
#include "platform/rtl/variant_convert.h"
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

// The import installs as the workstation does. A station that keeps its
// accounts itself ("Локальный учет и администрирование ведомостей" among
// its flags, which the main window reads into the program options) keeps
// them when a package comes while the accounts' version is unknown; one
// that does not has them replaced by the office's. The office's refund of
// a terminal's advance marks the advance in the terminal's store. The
// regressions: the configurator never read the station's flags, so it
// cleared a station's own accounts, and it dropped the terminal's refunds.
TEST(ConfigImport, TheStationsOwnAccountsStayAndTheTerminalsRefundsArrive)
{
    for (bool localAccounts : {true, false}) {
        SCOPED_TRACE(localAccounts ? "accounts kept at the station" : "accounts from the office");
        testing::ScriptedDialogs dialogs;
        testing::ConfigStation station(localAccounts ? "config_import_local" : "config_import_office");
        dbx::ExecSQL("update afscfg set RudID = 17, Flags3 = " + std::to_string(localAccounts ? 0x10 : 0));
        dbx::ExecSQL("insert into Clients (ClientCode, ClientName) values (5, 'Клиент станции')");
        dbx::ExecSQL("insert into Accounts (AccountNumber, ClientCode) values (55, 5)");
        dbx::ExecSQL("update versions set AccountsVer = 0");
        data::TSqConnection* front = station.dbm->FrontDbConnection();
        ASSERT_NE(front, nullptr);
        data::InitLocalStoreDb(*front);
        front->ExecSQL("insert into pt_advances(receipt_id, kind, initial_sum, remains) values ('adv1', 0, 120, 120)");
        TDM dm(station.Station(), TDMSettings{});
        dm.DMCreate();
        TAdminPassword password;
        TMainForm form(dm, password, station.folder.root + "/afsports.ini");
        form.show();
        TConfigImportInstaller installer(station.Station(), nullptr, [&station] { return station.dbm->FrontDbConnection(); });
        core::SetConfigPackageInstaller(&installer);
        struct Clear {
            ~Clear() { core::SetConfigPackageInstaller(nullptr); }
        } clear;
        core::TConfigSection refunds;
        refunds.SetSectionID(core::kSSTRepaidSectionId);
        refunds.version = 4;
        auto& refund = refunds.AppendAs<core::TSSTRepaidConfigBlock>();
        refund.receiptId = "adv1";
        refund.repaidDate = rtl::TDateTime(46000.5);
        const std::string folder = os::testing::FreshTestFolder("config_import_accounts");
        os::testing::WriteFileBytes(folder + "/config.17",
                                    core::CompressConfigPackage(core::WriteConfigPackage({&refunds})));
        dialogs.folder = folder;
        form.ImportButton()->click();
        EXPECT_TRUE(dialogs.Shown("Новая конфигурация установлена успешно"));
        EXPECT_EQ(dbx::SelectInt("select count(*) from Accounts where AccountNumber = 55", -1), localAccounts ? 1 : 0);
        EXPECT_EQ(dbx::SelectInt("select count(*) from Clients where ClientCode = 5", -1), localAccounts ? 1 : 0);
        EXPECT_EQ(rtl::VarToInt(front->SelectValueOrNull(
                      "select count(*) from pt_advances where receipt_id = 'adv1' and office_repaiddate is not null")),
                  1);
        EXPECT_EQ(dbx::SelectInt("select SSTRepaidVer from versions", 0), 4);
    }
}

}  // namespace
}  // namespace configurator
