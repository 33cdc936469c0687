// The settings room's windows opened as the running program opens them: the
// data module started as the main store on the demo station (its station
// database and a current trade database), the room's entries registered on
// it, and each window brought up through its menu entry or the
// configuration seam, looked at and closed.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/base/tests/noted_dialogs.h"
#include "data/db/station_demo.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/modules/dbm_environment.h"
#include "data/modules/warehouse_dbm.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/folder_browse_dialog.h"
#include "warehouse/catalog/ui/alt_groups_form.h"
#include "warehouse/catalog/ui/config_form.h"
#include "warehouse/catalog/ui/expiry_forms.h"
#include "warehouse/catalog/ui/settings_menu_entries.h"
#include "warehouse/catalog/ui/ware_discounts_forms.h"
#include "warehouse/shell/config_window_seam.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/settings_file.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {
namespace {

// Thrown by the Exit hook in place of ending the process, so a start that gives up unwinds out of
// SetUp and fails one test instead of killing the whole run.
struct TProgramExited {
    int code;
};

// The objects depend on each other in one direction: dbm_ first, then data_ built on it, then
// services_ over both, then the menu entries holding raw pointers to data_ and services_. SetUp
// builds in that order and TearDown takes it apart backwards.
class SettingsOnTheDemoStation : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        station_ = data::stationdb::BuildDemoStation(folder_ + "/st");
        tempDir_ = folder_ + "/tmp/";
        std::filesystem::create_directories(tempDir_);
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        {
            // The ware provider the demo station's trade part adds.
            db::TSqliteDeskConnection station(station_.DbPath);
            station.Exec("INSERT INTO \"Contractors\" (\"ID\", \"Name\", \"IsOurFirm\") VALUES (1, ?, 0)",
                         {rtl::Variant(std::string("Поставщик Демо"))});
            // ContractorID 1 points at the row just inserted, so the contractor goes in first.
            // IsWareProvider is 1 and IsFuelProvider 0. The tests expect this row to be the one
            // provider in the lists. The enclosing block closes this connection before the data
            // module starts.
            station.Exec("INSERT INTO \"providers\" (\"ProviderCode\", \"ProviderName\", \"IsFuelProvider\", "
                         "\"IsWareProvider\", \"ContractorID\", \"IsImporter\") VALUES (1, ?, 0, 1, 1, 0)",
                         {rtl::Variant(std::string("Поставщик Демо"))});
        }
        dbm_ = std::make_unique<data::TWarehouseDbm>(Environment());
        data_ = std::make_unique<TData>(*dbm_, Hooks());
        data_->DataCreate();
        // Filled after DataCreate because ShopStorage is taken here once, as a value, while the
        // three callbacks ask data_ again on each call.
        TDataServicesContext c;
        c.Dbm = dbm_.get();
        c.ShopStorage = data_->ShopStorage();
        c.IsMainStore = [this] { return data_->IsMainStore(); };
        c.TradeObjectCode = [this] { return data_->TradeObjectId(); };
        c.IsFDBLocked = [this] { return data_->IsDBLocked(); };
        services_ = std::make_unique<TDataServices>(std::move(c));
        ClearMenuEntries();
        // The configuration window is a process-wide setting. Emptying it first means that a
        // non-null ConfigWindow() in a test can only come from the registration below; the former
        // value is kept for TearDown.
        previousConfig_ = SetConfigWindow(nullptr);
        TProgramMenuContext menu;
        menu.data = data_.get();
        menu.services = services_.get();
        RegisterSettingsMenuEntries(menu);
    }
    void TearDown() override
    {
        // Entries go before the objects they point to, so nothing left registered can reach a
        // destroyed data module.
        ClearMenuEntries();
        SetConfigWindow(previousConfig_);
        services_.reset();
        data_.reset();
        dbm_.reset();
        FirebirdTest::TearDown();
    }
    data::TDbmEnvironment Environment()
    {
        // The folder callbacks capture this and read the members when called, so station_,
        // tempDir_ and path_ must be set before the data module uses the environment.
        data::TDbmEnvironment env;
        env.InstallDir = [this] { return station_.StationFolder; };
        env.DataDir = [this] { return station_.StationFolder + "data/"; };
        env.DbDir = [this] { return station_.DbFolder; };
        env.TempDir = [this] { return tempDir_; };
        // The two computer names differ on purpose: the dictionary import refuses to run when this
        // computer is not the main one, and the first test checks that refusal.
        env.MainComputerName = [] { return std::string("MAINPC"); };
        env.ThisComputerName = [] { return std::string("Sklad-PC"); };
        env.ProgramFileName = [] { return std::string("skladarFB"); };
        env.FirebirdPath = [this] { return path_; };
        env.FirebirdLoginSettings = [] { return data::FirebirdLogin(); };
        env.SqliteServerPortSetting = [] { return 0; };
        env.Arguments = [this] {
            // The last character of DbFolder, its closing separator, is cut off: a folder "/a/db/"
            // gives the argument "-dbp:/a/db". DbFolder must not be empty, or the size would wrap
            // around.
            return std::vector<std::string>{"-dbp:" + station_.DbFolder.substr(0, station_.DbFolder.size() - 1)};
        };
        // The one switch reported as present; the first test asserts that the data module then is
        // the main store.
        env.HasSwitch = [](std::string_view s) { return s == "WorkAsMainStore"; };
        env.SwitchValue = [](std::string_view) { return std::string(); };
        env.FatalHalt = [](const std::string& text) { throw data::EDbModuleHalt(text); };
        return env;
    }
    TDataStartHooks Hooks()
    {
        TDataStartHooks h;
        // Start-up messages are kept apart from boxes_, which holds the boxes met by RunModal.
        h.ErrorBox = [this](const std::string& t) { startBoxes_.push_back(t); };
        h.Exit = [](int code) { throw TProgramExited{code}; };
        h.LoginViaForm = [](const std::string&) { return true; };
        h.StartBroadcastServer = [] {};
        return h;
    }
    // Runs the entry while a timer looks at the modal window it opens: each
    // message box is recorded and closed, the first other window goes to
    // act, which closes it.
    void RunModal(const std::function<void()>& entry, const std::function<void(QWidget*)>& act)
    {
        bool acted = false;
        // entry() blocks in the window's own event loop, so the test code can only reach the
        // window from a timer started beforehand. Ticks that come before a modal window is up do
        // nothing.
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes_.push_back(box->text().toStdString());
                // Rejecting ends the box's loop and lets the code that raised it go on. The early
                // return keeps the box from being handed to act.
                box->reject();
                return;
            }
            if (!acted && act) {
                // Set before the call, because act may itself open a message box with a nested
                // loop; the timer ticks there too and must close that box without entering act
                // again.
                acted = true;
                act(modal);
            }
        });
        timer.start();
        entry();
        timer.stop();
        // Works both ways: a given act must have been reached, while for an empty act both sides
        // are false.
        EXPECT_EQ(acted, static_cast<bool>(act));
    }

    data::stationdb::TDemoStation station_;
    std::string tempDir_;
    std::unique_ptr<data::TWarehouseDbm> dbm_;
    std::unique_ptr<TData> data_;
    std::unique_ptr<TDataServices> services_;
    // Not owned; only put back in TearDown.
    IConfigWindow* previousConfig_ = nullptr;
    std::vector<std::string> startBoxes_, boxes_;
};

TEST_F(SettingsOnTheDemoStation, EachWindowOpensFromTheRunningProgram)
{
    ASSERT_TRUE(data_->IsMainStore());
    ASSERT_NE(ConfigWindow(), nullptr);
    RunModal([] { ConfigWindow()->ShowModal(); }, [&](QWidget* w) {
        auto* form = qobject_cast<TConfigForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_NE(form->Page("Идентификация"), nullptr) << "the main store's pages";
        auto* org = qobject_cast<QLineEdit*>(form->ColumnEditor("OrgName"));
        ASSERT_NE(org, nullptr);
        org->setText("ООО Демо");
        auto* server = qobject_cast<QLineEdit*>(form->ColumnEditor("RudCfg.OfficeServerAddress"));
        ASSERT_NE(server, nullptr);
        server->setText("office.example");
        auto* providers = qobject_cast<QComboBox*>(form->ColumnEditor("defProviderCode"));
        ASSERT_NE(providers, nullptr);
        // Exactly the provider inserted in SetUp, with no extra "all" row, unlike the expiry
        // window's list below.
        ASSERT_EQ(providers->count(), 1);
        EXPECT_EQ(providers->itemText(0).toStdString(), "Поставщик Демо");
        // Saving also closes the window, which is what lets ShowModal and so RunModal return.
        EXPECT_TRUE(form->SaveAndClose());
    });
    EXPECT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
    // Read back through the database rather than the form, so the typed name is proved to have
    // been stored.
    EXPECT_EQ(rtl::VarToStr(Query(dbm_->FireDB(), "SELECT OrgName FROM TradeConfig")), "ООО Демо");
    const db::TDeskRows rud = dbm_->AFSDB().Query("SELECT RudID FROM afscfg");
    // Stops the test before Rows[0] is read from an empty result.
    ASSERT_FALSE(rud.Rows.empty());
    EXPECT_EQ(rtl::VarToInt(rud.Rows[0][0]), 1) << "the station row written back unchanged";
    EXPECT_TRUE(std::filesystem::exists(dbm_->SkladarIniFileName()) || std::filesystem::exists(dbm_->IniFileName()));

    struct Case {
        TMenuItemId id;
        const char* title;
    };
    for (const Case& c : {Case{TMenuItemId::AltGroups, "Альтернативные группы товаров и услуг"},
                          Case{TMenuItemId::Discounts, "Скидки"},
                          Case{TMenuItemId::ExpiryDateControl, "Отчет по спрокам годности"}}) {
        // boxes_ gathers over the whole test, so it is emptied to tie any message to the window
        // under check.
        boxes_.clear();
        const TMenuEntry entry = MenuEntry(c.id);
        ASSERT_TRUE(entry) << c.title;
        // Stays empty if no window comes up, so the title comparison fails as well.
        std::string shown;
        RunModal(entry, [&](QWidget* w) {
            shown = w->windowTitle().toStdString();
            if (auto* expiry = qobject_cast<TExpiryDateControlForm*>(w)) {
                // The list opens with the "<все>" row, which moves the demo provider to index 1.
                EXPECT_EQ(expiry->ProviderList()->itemText(0).toStdString(), "<все>");
                EXPECT_EQ(expiry->ProviderList()->itemText(1).toStdString(), "Поставщик Демо");
            }
            qobject_cast<QDialog*>(w)->reject();
        });
        EXPECT_EQ(shown, c.title);
        EXPECT_TRUE(boxes_.empty()) << c.title << ": " << ::testing::PrintToString(boxes_);
    }

    // This computer is not the station's main computer: the import refuses.
    boxes_.clear();
    // No act is given: the refusal is a message box, which the timer records and closes by itself.
    RunModal(MenuEntry(TMenuItemId::ImportDictionaries), {});
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Импорт справочников возможен только на главном компьютере"}));
}

// "Экспорт справочников" asks for its folder with the main window's folder
// picker, "Выберите каталог"; the folder chosen is remembered as ExportPath
// and the dictionaries are written into it.
TEST_F(SettingsOnTheDemoStation, TheDictionaryExportAsksForItsFolder)
{
    TProgramMenuContext menu;
    menu.data = data_.get();
    menu.services = services_.get();
    // Adds the program's entries to the settings ones from SetUp, over the same data module and
    // services.
    RegisterProgramMenuEntries(menu);
    const std::string chosen = folder_ + "/export";
    std::filesystem::create_directories(chosen);
    // Must exist before the entry runs: the success message is noted here and not shown as a
    // message box, which is why boxes_ stays empty while noted.shown holds one line.
    core::testing::TNotedDialogs noted;
    std::string prompt;
    RunModal(MenuEntry(TMenuItemId::ExportDictionaries), [&](QWidget* w) {
        auto* picker = dynamic_cast<ui::TFolderBrowseDialog*>(w);
        ASSERT_NE(picker, nullptr);
        // Without such a label prompt stays empty and the comparison after the run fails.
        if (auto* title = picker->findChild<QLabel*>("Title"))
            prompt = title->text().toStdString();
        picker->SelectFolder(chosen);
        picker->accept();
    });
    EXPECT_EQ(prompt, "Выберите каталог");
    EXPECT_TRUE(boxes_.empty()) << ::testing::PrintToString(boxes_);
    EXPECT_EQ(noted.shown, (std::vector<std::string>{"Информация: Экспорт справочников произведен успешно."}));
    // The folder was created empty above, so any content comes from the export.
    EXPECT_FALSE(std::filesystem::is_empty(chosen)) << "the dictionaries written";
    // A fresh object loaded from disk, so the check covers what was written to the file and not a
    // value held in memory.
    TSettingsFile ini;
    ini.Load(dbm_->IniFileName());
    // Compared as paths, element by element, so a doubled separator does not matter: "/a//export"
    // equals "/a/export".
    EXPECT_EQ(std::filesystem::path(ini.Value("ExportPath")), std::filesystem::path(chosen));
}

}  // namespace
}  // namespace warehouse
