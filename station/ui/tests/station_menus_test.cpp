// The station's own menu items and the exit through the title bar, on a
// demo station offscreen: which items a main computer gets, the
// administrator mode command with its rules and listeners, the plug-in
// captions, and a window close that runs the ordered exit only once the
// operator agrees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/events/event_log_services.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/station/channels/restart_channel.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/served_thread.h"
#include "platform/rtl/tests/watchdog.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/qt_dispatcher.h"
#include "station/app/card_terminal_menu.h"
#include "station/app/main_menu_logic.h"
#include "station/app/menu_registry.h"
#include "station/app/rud_app.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/plugins/plugin_manager.h"
#include "station/plugins/tests/test_plugin_support.h"
#include "station/pumppanel/tests/scripted_stella_thread.h"
#include "station/app/ui/app_timers.h"
#include "station/ui/main_form.h"
#include "station/pumppanel/ui/relay_info_form.h"
#include "station/ui/shell_dialogs.h"
#include "station/app/ui/shell_host.h"
#include "core/base/system/install_folders.h"
#include "platform/os/command_line.h"
#include "station/data/app_mode.h"
#include "station/ui/station_menus.h"
#include "station/ui/main_menu_bar.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include <QAction>
#include <QKeySequence>
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "station/shop/ui/sell_journal_forms.h"
#include "station/logistics/ui/fuel_incoming_form.h"
#include "station/app/admin_mode.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/demo_ecr_tape.h"
#include <QMenu>
#include "data/db/desk_db_adapter.h"

namespace station_menus_test {

// Notes every box; a question gets the answer the test sets.
class TAnsweringBoxes final : public core::IDialogService {
public:
    // The answer is a button's place counted from one: a box whose first button is the Yes caption
    // gets 1 when yes is set and 2 otherwise. Any other box, one without buttons included, gets 1,
    // so plain notices never hold a test up.
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        // Noted before the answer is worked out, so a question the operator refuses is in the list
        // as well as one he agrees to.
        shown.push_back(r.message);
        // The empty check has to come first, as front() on an empty vector is undefined.
        if (!r.buttons.empty() && r.buttons.front() == core::kCaptionYes)
            return yes ? 1 : 2;
        return 1;
    }
    // Plays the input box: with typed set, the value is overwritten and the box counts as
    // confirmed; without it, the value stays as it came and the call returns false, as on a
    // cancel.
    bool InputQuery(const std::string&, const std::string& prompt, std::string& value, bool) override
    {
        // The value still holds what the program put into the field here, so the note shows the
        // prefill: a prompt offered with 17 is kept as the prompt followed by [17]. After the
        // assignment below it would show the answer instead.
        prompts.push_back(prompt + " [" + value + "]");
        if (!typed)
            return false;
        value = *typed;
        return true;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown, prompts;
    // Starts as a refusal, so a test that needs a question agreed to has to set it.
    bool yes = false;
    std::optional<std::string> typed;  // the input box's answer; none: cancelled
};

// A demo station with an open shift and its main window, built anew for each test. The menus
// themselves are not built here: a test fills a TStationMenuParts and makes its own TStationMenus,
// whose commands stay in the shared MenuRegistry() only while that object lives.
class StationMenus : public ::testing::Test {
protected:
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    // Handed to the dialog service as a bare pointer, so it has to live from SetUp to the end of
    // TearDown; as a member it does.
    TAnsweringBoxes boxes;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<station::TDataTimers> timers;
    std::unique_ptr<station::TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;

    // Builds from the bottom up, because each layer keeps to the one before it: the data needs the
    // connection, the timers need the data, the application needs both, and the window needs the
    // application.
    void SetUp() override
    {
        // Set ahead of the rest, so a box raised while the station starts is noted here too.
        core::SetDialogService(&boxes);
        data::stationdb::TDemoStationOptions options;
        // The tests count on this: the shift item's test, for one, asserts an open shift before it
        // closes it, and the terminal test expects the open-shift command enabled.
        options.shiftOpen = true;
        // The folder is named after the running test, so tests do not meet in one database.
        const auto station = data::stationdb::BuildDemoStation(
            os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()), options);
        // Made before the data and the window. Tests raise events both through this pointer and
        // through station::Evts(), so a hub must exist for as long as the station does.
        evts = std::make_unique<station::TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        data = std::make_unique<station::TData>(*connection);
        station::testing::StartDemoData(*data);
        timers = std::make_unique<station::TDataTimers>(*data);
        // The hooks are left empty: what the application would ask of the program around it is not
        // supplied in these tests.
        app = std::make_unique<station::TRudApp>(*data, *timers, station::TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
    }
    // Takes the window, the application, the data and the connection down in the reverse of the
    // order in SetUp, so none of them loses what it refers to while it is still alive.
    void TearDown() override
    {
        form.reset();
        app.reset();
        // Stands between the application and the data on purpose: the application is already gone,
        // while the data is still there to be detached from.
        station::testing::DetachPollers();
        data.reset();
        connection.reset();
        evts.reset();
        // Cleared last, so a box shown during the steps above still reaches the fixture, and the
        // service does not keep a pointer to a fixture that is about to be destroyed.
        core::SetDialogService(nullptr);
    }
};

// Compares the whole item list, order included, for two sets of parts. The second row differs from
// the first by exactly two items, the pylon's and the account's, which both stand between the
// reserve remainders and the emergency stop. A new item must be added to both rows at its place.
TEST_F(StationMenus, MainComputerItemsAndTheirServices)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    station::TAdminMode admin;
    struct Row {
        const char* name;
        bool pylon;
        bool credit;
        std::vector<std::string> items;
    } rows[] = {
        {"no pylon, no account source",
         false,
         false,
         {station::menu::kCashIncome, "Перенос денег в сейф", "Подключение/отключение &ТРК", "Cчетчики ТРК",
          "&Цены", "&Резервные остатки", station::menu::kEmergencyStop, "И&нкассация", "Сменить оператора в смене", "Произвести архивирование базы данных", "Архивация логов",
          "Эмулятор ТРК", station::menu::kAdminMode, "&Информационная панель", "Заполнение табеля рабочего времени"}},
        {"a running pylon and the active window's account",
         true,
         true,
         {station::menu::kCashIncome, "Перенос денег в сейф", "Подключение/отключение &ТРК", "Cчетчики ТРК",
          "&Цены", "&Резервные остатки", "Управление стеллой...", "Кредитование счета", station::menu::kEmergencyStop, "И&нкассация", "Сменить оператора в смене",
          "Произвести архивирование базы данных", "Архивация логов", "Эмулятор ТРК", station::menu::kAdminMode,
          "&Информационная панель", "Заполнение табеля рабочего времени"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Made for both rows, but handed over only where the row asks for it. It stands outside
        // the inner block, so it outlives the menus that hold its address.
        pumppanel::testing::TScriptedStellaThread pylon;
        station::ui::TStationMenuParts parts;
        parts.data = data.get();
        parts.parent = form.get();
        parts.admin = &admin;
        if (r.pylon)
            parts.pylon = &pylon;
        // The item comes with the hook being set, not with an account being found: the second row
        // expects it although the hook returns -1.
        if (r.credit)
            parts.creditableAccount = [] { return -1; };
        {
            // Lives in a block of its own, because its destructor withdraws the commands, which
            // the loop after the block checks.
            station::ui::TStationMenus menus(parts);
            EXPECT_EQ(menus.Items(), r.items);
            // The demo station takes cash and has a deposit kind.
            EXPECT_TRUE(menu.Visible(station::menu::kCashIncome));
            // The caption names the mode a click leads to, not the current one; the mode object is
            // new and still off.
            EXPECT_EQ(menu.Caption(station::menu::kAdminMode), "Перейти в режим администратора");
            EXPECT_TRUE(menu.CommandsOf(station::ui::kPluginSubmenu).empty()) << "no plug-ins, no submenu items";
        }
        // Runs after the menus are destroyed. An item left behind would stay in the shared
        // registry and turn up in the next row or test.
        for (const std::string& id : r.items)
            EXPECT_FALSE(menu.HasCommand(id)) << id << " leaves with the menus";
    }
}

// Clicks the same item three times: with a wrong password, with the right one, and to leave the
// mode again. The password count, the log records, the listener and the caption are compared along
// the way.
TEST_F(StationMenus, AdministratorModeSwitchesAndIsHeard)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    station::TAdminMode admin;
    bool windowsMode = false;
    // Stands in for the shift windows, which follow the mode through a listener and do not ask the
    // menus for it.
    admin.Listen([&windowsMode](bool on) { windowsMode = on; });
    int asked = 0;
    bool passwordRight = false;
    std::vector<std::string> records;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    // A factory of hooks, not the hooks themselves. They capture the test's variables by
    // reference, so changing passwordRight between two clicks changes the answer without building
    // the menus again.
    parts.adminHooks = [&] {
        station::TAdminModeHooks h;
        h.passwordRequired = true;
        h.askPassword = [&] {
            ++asked;
            return passwordRight;
        };
        h.infoRecord = [&records](const std::string& t) { records.push_back(t); };
        return h;
    };
    station::ui::TStationMenus menus(parts);
    ASSERT_TRUE(menu.Visible(station::menu::kAdminMode)) << "shown on the main computer";

    // Click returns true although the mode does not change: it tells that the command was found
    // and run, not that it achieved anything. The effect has to be checked on its own.
    EXPECT_TRUE(menu.Click(station::menu::kAdminMode));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(admin.On()) << "a wrong password keeps operator mode";
    // A refused attempt leaves no record, which is why the list checked after the second click
    // holds one entry and not two.
    EXPECT_TRUE(records.empty());

    passwordRight = true;
    EXPECT_TRUE(menu.Click(station::menu::kAdminMode));
    EXPECT_TRUE(admin.On());
    EXPECT_TRUE(windowsMode) << "the shift windows follow";
    EXPECT_EQ(menu.Caption(station::menu::kAdminMode), "Перейти в режим оператора");
    EXPECT_EQ(records, std::vector<std::string>{"Произведен переход в режим администратора"});

    // Two password questions so far, one wrong and one right. The count still being 2 after this
    // click shows that leaving the mode does not ask.
    EXPECT_TRUE(menu.Click(station::menu::kAdminMode));
    EXPECT_EQ(asked, 2) << "leaving asks nothing";
    EXPECT_FALSE(admin.On());
    EXPECT_EQ(menu.Caption(station::menu::kAdminMode), "Перейти в режим администратора");
}

// One item per restartable device channel, named after it.
TEST_F(StationMenus, RestartChannelItems)
{
    // The first constructor argument, 1 here and 2 for the next channel, does not go into the
    // menu's ids: those count places in restartChannels from zero, so this channel becomes
    // "restart:0" and the other "restart:1". Reordering the list moves the ids.
    devices::TRestartDeviceChannel terminal(1, 0, nullptr, "Терминал", {});
    devices::TRestartDeviceChannel pylon(2, 0, nullptr, "Стелла", {});
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    parts.restartChannels = {&terminal, &pylon};
    // Declared after the two channels, so it is destroyed before them; it was given only their
    // addresses.
    station::ui::TStationMenus menus(parts);
    EXPECT_EQ(station::MenuRegistry().Caption("restart:0"), "Перезапуск внешних устройств: Терминал");
    EXPECT_EQ(station::MenuRegistry().Caption("restart:1"), "Перезапуск внешних устройств: Стелла");
    EXPECT_TRUE(station::MenuRegistry().Visible("restart:1"));
}

// The forecourt lights: only with pumps that switch them or a light channel.
TEST_F(StationMenus, LightItemsNeedPumpLightsOrAChannel)
{
    station::TAdminMode admin;
    // 0 stands for no light channel, and 5 is just a positive number. Since the demo pumps bring
    // no lights, the channel alone decides whether the two items exist.
    for (std::int32_t channel : {0, 5}) {
        SCOPED_TRACE(channel);
        station::ui::TStationMenuParts parts;
        parts.data = data.get();
        parts.parent = form.get();
        parts.admin = &admin;
        parts.lightChannel = channel;
        // Built inside the loop, after the channel is set, so each turn registers its own items
        // and withdraws them at its end.
        station::ui::TStationMenus menus(parts);
        // The demo pumps switch no lights of their own.
        EXPECT_EQ(station::MenuRegistry().HasCommand("Включить освещение колонок"), channel > 0);
        EXPECT_EQ(station::MenuRegistry().HasCommand("Выключить освещение колонок"), channel > 0);
    }
}

// The next lottery ticket: offered only during a lottery; a positive number
// is kept in the shift row, anything else changes nothing.
TEST_F(StationMenus, NextLotteryTicketNumber)
{
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    const char* id = "Следующий номер лотерейного билета";
    {
        // In a block, so these menus are gone before the lottery is switched on and the second set
        // is built.
        station::ui::TStationMenus menus(parts);
        EXPECT_FALSE(station::MenuRegistry().HasCommand(id)) << "no lottery";
    }
    // Written before the second set of menus is made; that set then offers the item the first one
    // lacked.
    connection->Exec("UPDATE \"afscfg\" SET \"LotteryInProgress\" = 1");
    station::ui::TStationMenus menus(parts);
    // Asks the database on each call, so it sees what the command really stored and not a value
    // kept in memory. at() throws if the row is missing, which fails the test.
    auto stored = [this] {
        return rtl::VarToStr(connection->Query("SELECT \"NextLotteryTicketNumber\" FROM \"Relay\" WHERE \"WSID\" = 0")
                                 .Rows.at(0)
                                 .at(0));
    };
    // The rows depend on their order, because the number stored by one is the starting point of
    // the next: 17 from the first row has to survive four answers that change nothing, until " 20
    // " replaces it.
    struct Row {
        const char* name;
        std::optional<std::string> typed;
        const char* kept;
        bool error;
    } rows[] = {
        {"a number", "17", "17", false},
        {"cancelled", std::nullopt, "17", false},
        {"empty: nothing changes", "", "17", false},
        {"not a number", "12a", "17", true},
        {"zero", "0", "17", true},
        {"trimmed", " 20 ", "20", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Emptied for each row, so a box seen below belongs to this row's click. The prompts are
        // left to pile up, as the check after the loop needs the last one.
        boxes.shown.clear();
        boxes.typed = r.typed;
        // True in all the rows, the cancelled and the refused ones included; only the stored
        // number and the error box tell them apart.
        ASSERT_TRUE(station::MenuRegistry().Click(id));
        EXPECT_EQ(stored(), r.kept);
        // Cancelling and an empty answer are both silent, whereas "12a" and "0" have to bring a
        // box.
        EXPECT_EQ(!boxes.shown.empty(), r.error);
    }
    // The last prompt belongs to the " 20 " row. It was noted before that answer was stored, so it
    // shows the 17 kept until then and not 20.
    EXPECT_EQ(boxes.prompts.back(), "Введите номер следующего лотерейного билета [17]") << "prefilled";
}

// Saved reports: offered while reports are kept; none found is said so; a
// damaged file is refused with its message.
TEST_F(StationMenus, SavedReports)
{
    // The trailing slash matters: the test joins the paths below by plain concatenation, so
    // "reports" would otherwise run into the folder's name.
    const std::string dataDir = os::testing::FreshTestFolder("saved_reports") + "/";
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    parts.dataDir = dataDir;
    const char* id = "Просмотр сохраненных отчетов...";
    // A keeping time of 0 means that no reports are kept, and the item is then not registered at
    // all.
    connection->Exec("UPDATE \"afscfg\" SET \"ReportKeepingTime\" = 0");
    {
        station::ui::TStationMenus menus(parts);
        EXPECT_FALSE(station::MenuRegistry().HasCommand(id)) << "no reports kept";
    }
    connection->Exec("UPDATE \"afscfg\" SET \"ReportKeepingTime\" = 3");
    station::ui::TStationMenus menus(parts);
    boxes.shown.clear();
    // The reports folder does not exist yet, so this click also covers a station that has never
    // saved one.
    ASSERT_TRUE(station::MenuRegistry().Click(id));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind with position 0 tests how the message begins; the wording after this opening may
    // change without failing the test.
    EXPECT_EQ(boxes.shown[0].rfind("Сохраненные отчеты не найдены", 0), 0u);

    std::filesystem::create_directories(dataDir + "reports");
    // The list takes its text from the file's name, whose parts run year, month, day, hour,
    // minute; the entry shows the day first and the time after a space. The content is no report,
    // so opening it has to fail.
    std::ofstream(dataDir + "reports/2026-12-17-10-00.frp") << "damaged";
    boxes.shown.clear();
    // Queued before the click, because the click does not return while the list is open. The timer
    // fires inside the dialog's own event loop and answers it from there.
    QTimer::singleShot(0, [] {
        auto* prompter = qobject_cast<station::ui::TListPrompterForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(prompter);
        EXPECT_EQ(prompter->List()->item(0)->text().toStdString(), "17.12.2026 10:00");
        // The row has to be current before accept(), as the choice is read from the list once the
        // dialog has closed.
        prompter->List()->setCurrentRow(0);
        prompter->accept();
    });
    ASSERT_TRUE(station::MenuRegistry().Click(id));
    EXPECT_EQ(boxes.shown.size(), 1u) << "the damaged file's message";
}

// The manual backup waits for a background one.
TEST_F(StationMenus, ManualBackupRefusedBesideTheBackgroundOne)
{
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    // The hook alone decides here: no background backup is running, the menu is only told that one
    // is.
    parts.backupRunning = [] { return true; };
    station::ui::TStationMenus menus(parts);
    EXPECT_TRUE(station::MenuRegistry().Click("Произвести архивирование базы данных"));
    // An ASSERT, because back() in the next check is undefined on an empty list.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().rfind(
                  "Архивирование в данные момент невозможно -- производится фоновая архивация данных", 0),
              0u);
}

// The manual backup holds the other workstations while it archives, and
// lets them go when it is over; without the link server nobody is held.
TEST_F(StationMenus, ManualBackupHoldsTheOtherWorkstations)
{
    // Plays the link server: it notes the lock with its reason and the unlock in one list, so
    // their order can be compared as well as their number.
    struct TServer final : station::IStationLinkNotices {
        bool running = true;
        std::vector<std::string> calls;
        bool ServerRunning() override { return running; }
        void LockClientWorkstations(const std::string& reason) override { calls.push_back("lock " + reason); }
        void UnlockClientWorkstations() override { calls.push_back("unlock"); }
    } server;
    // Kept to be put back at the end: the server is a local of this test, while the data that
    // holds its address is destroyed only in TearDown.
    station::IStationLinkNotices* previousLink = data->Notices().link;
    data->Notices().link = &server;
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    parts.backupRunning = [] { return false; };
    station::ui::TStationMenus menus(parts);
    // The archive goes to this station's folders; unattended, the
    // archiving runs without its window.
    const std::string folder = os::testing::FreshTestFolder("manual_backup_held") + "/";
    // A second demo station beside the fixture's, so the archiving works on folders of its own and
    // not on the database the fixture has open.
    const auto station = data::stationdb::BuildDemoStation(folder);
    // The switches serve the InitRudPath call that follows, which takes the folders from them. The
    // command line is then cut back to the program's name, so later readers do not meet these
    // switches.
    os::SetCommandLine({"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir", folder + "data/db"});
    core::InitRudPath(true, true);
    os::SetCommandLine(std::vector<std::string>{"forecourt"});
    // Holds for both clicks and is switched off afterwards, because the mode is process-wide and
    // would reach the tests that follow.
    station::SetAutomaticMode(true);
    EXPECT_TRUE(station::MenuRegistry().Click("Произвести архивирование базы данных"));
    // Flipped between two otherwise equal clicks, so the difference in the calls can come only
    // from the server not running.
    server.running = false;
    EXPECT_TRUE(station::MenuRegistry().Click("Произвести архивирование базы данных"));
    station::SetAutomaticMode(false);
    data->Notices().link = previousLink;
    // Two backups, yet one pair of calls: the first locks and unlocks, the second adds nothing. An
    // unlock missing after the lock would leave the other workstations held.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"lock Архивирование базы данных", "unlock"}));
}

// The status line's panels 1..4 report their clicks; the date does not.
TEST_F(StationMenus, StatusPanelsReportTheirClicks)
{
    std::vector<int> clicked;
    form->statusClicked = [&clicked](int panel) { clicked.push_back(panel); };
    // Needed before the clicks: the labels of a hidden window are not visible, and the loop below
    // would skip them all.
    form->show();
    // Panel 0 is clicked like the others, since only a click that was really made can show that
    // the date stays silent.
    for (int panel : {0, 1, 2, 3, 4})
        if (QLabel* label = form->StatusPanel(panel); label && label->isVisible())
            QTest::mouseClick(label, Qt::LeftButton);
    // Keeps the test from passing on nothing: if no label were visible, the check that panel 0 is
    // absent would hold for an empty list too.
    EXPECT_FALSE(clicked.empty());
    EXPECT_EQ(std::count(clicked.begin(), clicked.end(), 0), 0) << "the date panel is no shortcut";
    EXPECT_EQ(std::count(clicked.begin(), clicked.end(), 1), 1);
}

// The plug-ins' submenu: one item per menu entry of a loaded plug-in; a
// click calls the plug-in's menu function with the entry's id.
// The plug-ins the program loaded before its main window learn the window's
// handle when it is created.
TEST_F(StationMenus, PluginsLearnTheMainWindowsHandle)
{
    const station::testing::PluginFolder install("main_form_plugins");
    const std::string plugin = install.Add("Alpha", "libAFPMainForm.so");
    station::TPluginLoadContext context;
    context.installFolder = install.install;
    // Loaded into the process's own manager, because the window is given only the application and
    // has no other manager to call.
    station::PluginManager().LoadPlugins(context);
    ASSERT_TRUE(station::PluginManager().Loaded());
    // The fixture's window existed before the plug-in was loaded, so nothing has been announced so
    // far; a count above zero would spoil the comparison below.
    ASSERT_EQ(station::testing::PluginCalls(plugin, 10), 0);
    // Destroyed first on purpose. Assigning alone would construct the new window while the old one
    // still lived.
    form.reset();
    form = std::make_unique<station::ui::TMainForm>(*app);
    EXPECT_EQ(station::testing::PluginCalls(plugin, 10), 1);
    // Fetches a function of the test plug-in that gives back the handle it was passed, so the
    // value is compared and not only the number of calls.
    auto kept = station::testing::PluginFunction<void* (*)()>(plugin, "TestPluginMainForm");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(kept()), static_cast<std::uintptr_t>(form->winId()));
    // The manager outlives the test; left loaded, the plug-in would also be called by the windows
    // of later tests.
    station::PluginManager().UnloadPlugins();
}

// Follows a plug-in's menu entries and hot keys from loading to the call that reaches the plug-in,
// and checks that both leave the registry with the menus.
TEST_F(StationMenus, PluginItemsCallTheirPlugin)
{
    const station::testing::PluginFolder install("menu_plugins");
    const std::string plugin = install.Add("Alpha", "libAFPMenu.so");
    // A manager of the test's own, passed through the parts, so the process's manager stays empty.
    station::TRudPluginManager plugins;
    station::TPluginLoadContext context;
    context.installFolder = install.install;
    plugins.LoadPlugins(context);
    ASSERT_EQ(plugins.Paths().size(), 1u);

    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    parts.plugins = &plugins;
    {
        station::ui::TStationMenus menus(parts);
        station::TMenuRegistry& menu = station::MenuRegistry();
        const auto items = menu.CommandsOf(station::ui::kPluginSubmenu);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(menu.Caption(items[0]->id), "Первый");
        EXPECT_TRUE(menu.Click(items[0]->id));
        // What is compared here is the id passed to the menu function, not a number of calls:
        // clicking the first entry has to deliver that entry's 0x1234.
        EXPECT_EQ(station::testing::PluginCalls(plugin, 100), 0x1234) << "the entry's id reached the plug-in";

        // The plug-in's hot keys: hidden items that answer their shortcuts.
        const auto keys = menu.CommandsOf("<Дополнительно>");
        // The group may hold other hidden commands, so only ids beginning with "pluginkey:" are
        // gathered; what follows the colon counts the keys from zero.
        std::vector<std::string> shortcuts;
        for (const station::TMenuCommand* c : keys)
            if (c->id.rfind("pluginkey:", 0) == 0)
                shortcuts.push_back(c->shortcut);
        EXPECT_EQ(shortcuts, (std::vector<std::string>{"Ctrl+Shift+F5", "Del"}));
        auto calls = station::testing::PluginFunction<int32_t (*)()>(plugin, "TestHotKeyCalls");
        ASSERT_NE(calls, nullptr);
        // Taken as a starting point, so the checks below measure only what the two hot keys add.
        const int32_t before = calls();
        EXPECT_TRUE(menu.Click("pluginkey:0"));
        EXPECT_EQ(calls(), before + 1) << "the key's function ran";
        // The click still reports success, as the command exists; the unchanged counter shows that
        // nothing was called.
        EXPECT_TRUE(menu.Click("pluginkey:1")) << "a key without a function changes nothing";
        EXPECT_EQ(calls(), before + 1);
    }
    EXPECT_TRUE(station::MenuRegistry().CommandsOf(station::ui::kPluginSubmenu).empty());
    EXPECT_FALSE(station::MenuRegistry().HasCommand("pluginkey:0")) << "the keys leave with the menus";
    // Comes after the block, when the menus and the function pointer into the library are out of
    // use; unloading may take that code out of the process.
    plugins.UnloadPlugins();
}

// A shop storage on the warehouse database with revaluations to label.
class TRevaluationShop final : public data::IShopStorage {
public:
    // Switched from row to row by the tests; the menus have to be built after the change.
    bool onFirebird = true;
    // Keeps the statements as they were sent, so a test can check the condition on the dates and
    // also that no query was made.
    std::vector<std::string> queries;
    bool IsInitialized() const override { return true; }
    void HandleDataRec(const void*, std::size_t) override {}
    // Answers whatever is asked with a single row, ware 41, so the filtering itself is not tested:
    // only the statement's text and the path of the code to the labels.
    std::vector<data::TDataRow> Query(std::string_view sql) override
    {
        queries.emplace_back(sql);
        data::TDataRow row;
        row.Set("warecode", rtl::Variant(std::int32_t{41}));
        return {row};
    }
    bool WorksOnWarehouseDb() const override { return onFirebird; }
};

// The price label items need both shop support and a store on the warehouse database; each of the
// first two rows lacks one of the two. The last row also runs today's item and follows it to its
// query and its labels.
TEST_F(StationMenus, PriceLabelsOnlyWithAShopOnTheWarehouseDatabase)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    TRevaluationShop shop;
    std::vector<std::int32_t> labelled;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.shop = &shop;
    // Turns a date into its whole day number in quotes, which lets the test write the expected
    // condition itself, whatever day it runs on.
    parts.shopDateLiteral = [](rtl::TDateTime t) { return "'" + std::to_string(static_cast<int>(t.Value())) + "'"; };
    parts.showLabels = [&labelled](const std::vector<std::int32_t>& codes) { labelled = codes; };
    const char* today = "По переоценкам на сегодня";
    struct Row {
        const char* name;
        bool shopSupport, firebird;
        bool items;
    } rows[] = {
        {"shop support off", false, true, false},
        {"a desktop shop store", true, false, false},
        {"a shop on the warehouse database", true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both conditions are set before the menus are made, as these decide which items to
        // register.
        core::SetProgOpt(0x00000002, r.shopSupport);
        shop.onFirebird = r.firebird;
        station::ui::TStationMenus menus(parts);
        EXPECT_EQ(menu.HasCommand(today), r.items);
        EXPECT_EQ(menu.HasCommand("По переоценкам за вчера"), r.items);
        EXPECT_EQ(menu.HasCommand("По переоценкам за период"), r.items);
        if (!r.items)
            continue;
        EXPECT_EQ(menu.Caption(today), std::string("Ценники: ") + today);
        EXPECT_TRUE(menu.Click(today));
        EXPECT_EQ(labelled, std::vector<std::int32_t>{41});
        // The list is not emptied between rows, so a count of one also shows that the rows without
        // items sent no query.
        ASSERT_EQ(shop.queries.size(), 1u);
        // The day is a half-open range: for day number 100 the text must read from '100' inclusive
        // to '101' exclusive, so a revaluation late in the evening still counts and one at the
        // next midnight does not.
        const int day = static_cast<int>(rtl::DateOf(rtl::Now()).Value());
        EXPECT_NE(shop.queries[0].find(">= '" + std::to_string(day) + "' and activated_at < '" +
                                       std::to_string(day + 1) + "'"),
                  std::string::npos)
            << shop.queries[0];
    }
    // The option belongs to the process and not to the fixture, so it has to be taken back here.
    core::SetProgOpt(0x00000002, false);
}

// The warehouse program keeps the catalogue and the stock of a shop on the
// warehouse database: the station's own catalogue and stock windows are
// not offered there (they showed the station database's wares, and a
// receipt of one of them failed with "Товар удален из офиса."); without
// remainders kept only the stock windows go.
TEST_F(StationMenus, ShopCatalogueAndStockOnlyOnTheStationsOwnStore)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    TRevaluationShop shop;
    std::vector<std::string> opened;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.shop = &shop;
    parts.showWareCatalog = [&opened] { opened.push_back("catalogue"); };
    // The mode arrives as a plain number, and the expected list below ties 0, 1 and 2 to receipt,
    // moving and correction, in the order of the captions in stock.
    parts.showWareOperation = [&opened](int mode) { opened.push_back("stock " + std::to_string(mode)); };
    const std::vector<std::string> stock = {"Прием товара", "Перемещение товара", "Коррекция остатков"};
    struct Row {
        const char* name;
        bool firebird, noRemainders;
        bool catalogue, stockWindows;
    } rows[] = {
        {"the station's own store", false, false, true, true},
        {"the station's own store without remainders", false, true, true, false},
        {"a shop on the warehouse database", true, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        core::SetProgOpt(0x00000002, true);
        // Set in each row, also to false, so a row does not inherit the option from the one before
        // it.
        core::SetProgOpt(0x20000040, r.noRemainders);
        shop.onFirebird = r.firebird;
        opened.clear();
        station::ui::TStationMenus menus(parts);
        EXPECT_EQ(menu.WantedVisible("&Каталог товаров"), r.catalogue);
        // A false result together with an empty opened list shows that a withheld item cannot be
        // run by its id either, not just that it is out of sight.
        EXPECT_EQ(menu.Click("&Каталог товаров"), r.catalogue);
        for (const std::string& id : stock) {
            EXPECT_EQ(menu.WantedVisible(id), r.stockWindows) << id;
            EXPECT_EQ(menu.Click(id), r.stockWindows) << id;
        }
        std::vector<std::string> expected;
        if (r.catalogue) expected.push_back("catalogue");
        // The order follows from the clicks above: the catalogue first, then the three stock items
        // as listed.
        if (r.stockWindows) expected.insert(expected.end(), {"stock 0", "stock 1", "stock 2"});
        EXPECT_EQ(opened, expected);
    }
    core::SetProgOpt(0x00000002, false);
    core::SetProgOpt(0x20000040, false);
}

// Opens the pane twice. The second click has to find the window of the first and show it again, so
// the main window ends with one pane as its child.
TEST_F(StationMenus, InformationPaneItem)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    station::ui::TStationMenus menus(parts);
    EXPECT_TRUE(menu.Visible("&Информационная панель"));
    ASSERT_TRUE(menu.Click("&Информационная панель"));
    // Searched by type among the main window's children, which also proves who owns it: a pane
    // without a parent would not be found.
    auto* pane = form->findChild<station::ui::TRelayInfoForm*>();
    ASSERT_NE(pane, nullptr) << "a child window of the main window";
    EXPECT_TRUE(pane->isVisible());
    ASSERT_TRUE(menu.Click("&Информационная панель"));
    EXPECT_EQ(form->findChildren<station::ui::TRelayInfoForm*>().size(), 1) << "the same pane again";
    pane->close();
}

// Watches the shift item through two events, the station's shift and the main one, and checks both
// of its sides: the caption follows the shift, and the enabled state follows
// CanChangeRelayState().
TEST_F(StationMenus, ShiftItemFollowsTheShiftAndThePermission)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    station::ui::TShellHost shell(*app, *data, *form, timerHost);
    ASSERT_TRUE(data->IsRelayInProgress());
    EXPECT_EQ(menu.Caption(station::menu::kShift), "&Закончить смену");
    // Changes the shift in the data; the event is raised by hand on the next line, and the caption
    // is read only after it.
    data->SetShiftState(false, rtl::Now());
    station::Evts()->RelayStateChanged.Notify();
    EXPECT_EQ(menu.Caption(station::menu::kShift), "&Начать смену");
    EXPECT_TRUE(menu.Enabled(station::menu::kShift)) << "the main computer may always";

    // As an auxiliary workstation whose own shift is the station's and is
    // closed: the permission is refused, whichever change is heard.
    data->Forecourt().site.mainComputer = false;
    // Makes sure the set-up really refuses the permission; otherwise the disabled item below would
    // prove nothing.
    ASSERT_FALSE(data->CanChangeRelayState());
    station::Evts()->MainRelayStateChanged.Notify();
    EXPECT_FALSE(menu.Enabled(station::menu::kShift));
    // Enabled by hand, so the next event has something to undo. Without this the item would still
    // be disabled from the event before, and the check could not tell whether RelayStateChanged is
    // heard.
    menu.SetEnabled(station::menu::kShift, true);
    station::Evts()->RelayStateChanged.Notify();
    EXPECT_FALSE(menu.Enabled(station::menu::kShift));
    data->SetShiftState(true, rtl::Now());
    ASSERT_TRUE(data->CanChangeRelayState());
    station::Evts()->RelayStateChanged.Notify();
    EXPECT_TRUE(menu.Enabled(station::menu::kShift));
    // Set back while the shell still exists, so the shell and the fixture come down on a main
    // computer, as they were built.
    data->Forecourt().site.mainComputer = true;
}

// The report output the menu's report reaches: notes what it was shown.
class TNotedReports final : public report::IReportOutput {
public:
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override { return false; }
    // Only the title is kept, which is enough to tell which report was shown; nothing is drawn or
    // opened.
    void Preview(const report::TPreparedReport& r, const report::TPreviewRequest&) override { shown.push_back(r.title); }
    void Export(const report::TPreparedReport&, const std::string&) override {}
    std::vector<std::string> shown;
};

// "Сменный отчет" stands under the shift's item in the station submenu of
// the main window's menu bar, on Ctrl+J, and shows the last shift's report
// once the shift is closed; a secondary workstation has no such item.
TEST_F(StationMenus, TheShiftReportStandsUnderTheShiftItemOnCtrlJ)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    auto reports = std::make_shared<TNotedReports>();
    // Held as a shared pointer, so the former output stays alive while the test's own one is in
    // its place.
    const std::shared_ptr<report::IReportOutput> previous = report::ReportOutput();
    report::SetReportOutput(reports);
    {
        station::ui::TShellHost shell(*app, *data, *form, timerHost);
        // The shell makes the bar as a child of the main window; the test looks it up there and
        // builds none itself.
        auto* bar = form->findChild<station::ui::TMainMenuBar*>();
        ASSERT_NE(bar, nullptr);
        QAction* item = bar->ActionOf(station::menu::kShiftReport);
        ASSERT_NE(item, nullptr) << "on the main workstation's menu";
        EXPECT_EQ(item->text().toStdString(), "Сменный &отчет");
        EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+J"));
        std::vector<std::string> items;
        for (const station::TMenuCommand* c : menu.CommandsOf(station::menu::kStation))
            items.push_back(c->id);
        const auto shift = std::find(items.begin(), items.end(), station::menu::kShift);
        // This check and the next guard the dereference below: the shift's item must exist, and
        // something must follow it.
        ASSERT_NE(shift, items.end());
        ASSERT_NE(shift + 1, items.end());
        EXPECT_EQ(*(shift + 1), station::menu::kShiftReport) << "right under the shift's item";

        // The report covers a finished shift, so the shift is closed before the item is triggered
        // and opened again afterwards.
        data->SetShiftState(false, rtl::Now());
        item->trigger();
        EXPECT_EQ(reports->shown, (std::vector<std::string>{"Сменный отчет"})) << "the closed shift's report";
        data->SetShiftState(true, rtl::Now());
    }
    // Taken out by hand, so the check in the next block sees only what the second shell registers
    // and not what the first one put there.
    menu.Unregister(station::menu::kShiftReport);
    // Must precede the second shell, which settles at its creation whether this workstation gets
    // the item.
    data->Forecourt().site.mainComputer = false;
    {
        station::ui::TShellHost shell(*app, *data, *form, timerHost);
        EXPECT_FALSE(menu.HasCommand(station::menu::kShiftReport)) << "a secondary workstation has none";
    }
    data->Forecourt().site.mainComputer = true;
    report::SetReportOutput(previous);
}

// Needs no station, as the caption is worked out from the text alone. The bar parts group from
// item, and blanks around either are dropped, so " Отчеты | Сводный " and its tight form give the
// same caption. A text without a bar is kept whole, while a bar with nothing before it still
// yields the colon.
TEST(StationMenuCaptions, PluginTexts)
{
    struct Row {
        const char* text;
        const char* caption;
    } rows[] = {
        {"Отчеты|Сводный", "Отчеты: Сводный"},
        {" Отчеты | Сводный ", "Отчеты: Сводный"},
        {"Без группы", "Без группы"},
        {"|Пустая группа", ": Пустая группа"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(station::ui::PluginItemCaption(r.text), r.caption) << r.text;
}

// Closes the window twice, with the operator refusing and then agreeing. A refusal must leave the
// window, the services and the exit state untouched; an agreement must run the stops in their
// fixed order.
TEST_F(StationMenus, TitleBarCloseRunsTheOrderedExitOnlyWhenAgreed)
{
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    station::ui::TShellHost shell(*app, *data, *form, timerHost);
    std::vector<std::string> stopped;
    // Only three of the stops are given; each notes its name, so the list shows which ran and in
    // what order.
    station::TShutdownParts parts;
    parts.disableDataTimers = [&] { stopped.push_back("timers"); };
    parts.unloadPlugins = [&] { stopped.push_back("plug-ins"); };
    parts.stopFrontDevices = [&] { stopped.push_back("front devices"); };
    shell.SetServiceStops(parts);
    form->show();

    boxes.yes = false;
    form->close();
    EXPECT_TRUE(form->isVisible()) << "the operator said no";
    EXPECT_TRUE(stopped.empty());
    EXPECT_FALSE(shell.Exit().Terminating());
    // Looked for among all the boxes, as others may have been noted since the fixture started.
    EXPECT_NE(std::find(boxes.shown.begin(), boxes.shown.end(), "Вы действительно хотите выйти из программы?"),
              boxes.shown.end());

    boxes.yes = true;
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(shell.Exit().Terminating());
    // The exact list also shows that no stop ran twice, though the window had already been asked
    // to close once.
    EXPECT_EQ(stopped, (std::vector<std::string>{"timers", "plug-ins", "front devices"}));
}

// SIGTERM while the shop sale window is open and a box waits for its
// answer: the ordered exit runs and the program's loop ends all the same.
TEST_F(StationMenus, ASignalEndsTheProgramThoughAnotherWindowAndABoxAreOpen)
{
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    station::ui::TShellHost shell(*app, *data, *form, timerHost);
    std::vector<std::string> stopped;
    station::TShutdownParts parts;
    parts.disableDataTimers = [&] { stopped.push_back("timers"); };
    shell.SetServiceStops(parts);
    form->show();
    // A second window without a parent. Qt ends the loop by itself when the last such window
    // closes, so one left open shows whether the exit really ends the program.
    QWidget other;
    other.show();
    QDialog box(form.get());
    bool boxReturned = false;
    bool stuck = false;
    // Two timers, one inside the other: the outer runs in the main loop and opens the box, and the
    // inner, queued just before exec(), can fire only in the box's own loop. The signal therefore
    // arrives while the box is waiting.
    QTimer::singleShot(0, &box, [&] {
        QTimer::singleShot(0, &box, [&] { shell.EndBySignal(); });
        box.exec();
        boxReturned = true;
    });
    // Without the quit only this ends the loop.
    QTimer guard;
    // Ends a run that would otherwise hang, so a failure shows as stuck after 10 seconds and not
    // as a test that never returns.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = true;
        // The box's nested loop has to be left as well; a quit alone is meant for the loop
        // underneath it.
        box.done(0);
        QCoreApplication::quit();
    });
    guard.start(10000);
    QCoreApplication::exec();
    // As the program does once its loop has returned.
    shell.EndAfterSignal();
    EXPECT_FALSE(stuck) << "the signal left the program running";
    // True only if exec() of the box came back and the code after it ran, so the waiting caller
    // was released and not abandoned.
    EXPECT_TRUE(boxReturned);
    EXPECT_TRUE(shell.Exit().Terminating());
    EXPECT_EQ(stopped, (std::vector<std::string>{"timers"}));
}

// SIGTERM while a box a worker thread asked for is open (a card terminal's
// error at its start), and the stop waits for that worker as the card
// terminals' stop does: the box ends answering nothing, the worker goes on
// and ends, and the stop runs after it instead of waiting inside the box
// for a worker that waits for the box.
TEST_F(StationMenus, ASignalEndsTheProgramThoughAWorkersBoxIsOpen)
{
    ::ui::QtDispatcher dispatcher;
    // Installed for the time of the test, because the worker hands its box to the main thread
    // through it; the former one is put back at the end.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    station::ui::TShellHost shell(*app, *data, *form, timerHost);
    std::vector<std::string> stopped;
    rtl::TServedThread terminal;
    station::TShutdownParts parts;
    // Joins the worker before noting itself, so "cards" can be in the list only if the worker
    // really finished.
    parts.shutdownCards = [&] {
        terminal.Join();
        stopped.push_back("cards");
    };
    shell.SetServiceStops(parts);
    form->show();
    // Starts at -2, which is neither Rejected (0) nor Accepted (1), so the check below cannot pass
    // on a box that never returned. Atomic, as the worker writes it and the test's thread reads
    // it.
    std::atomic<int> boxAnswer{-2};
    terminal.Start([&] {
        // Qt allows widgets on the main thread only, so the worker does not open the box itself:
        // it passes the function over and waits for its result.
        boxAnswer = dispatcher.RunModal([&] {
            QDialog box(form.get());
            QTimer::singleShot(0, &box, [&] { shell.EndBySignal(); });
            return box.exec();
        });
    });
    {
        // Covers the loop and the stop after it, the two places where a deadlock would hang. Its
        // block ends before the checks, which need no limit.
        rtl::testing::Watchdog watchdog("a stop signal with a worker's box open");
        QCoreApplication::exec();
        shell.EndAfterSignal();
    }
    EXPECT_TRUE(terminal.Finished());
    EXPECT_EQ(boxAnswer, QDialog::Rejected) << "the box answered nothing";
    EXPECT_TRUE(shell.Exit().Terminating());
    EXPECT_EQ(stopped, (std::vector<std::string>{"cards"}));
    rtl::SetUiDispatcher(previous);
}

}  // namespace station_menus_test

namespace station_menus_test {

// A terminal manager with a list the test edits. Since Terminals() returns a copy, the menus learn
// of an edit only when they ask again, which is why the test raises an event after each one.
class TFakeTerminals final : public station::ICardTerminalMenu {
public:
    std::vector<station::TCardTerminalInfo> list;
    // Pairs of terminal code and command code, in the order they were run.
    std::vector<std::pair<std::int32_t, int>> ran;
    std::vector<station::TCardTerminalInfo> Terminals() override { return list; }
    void Run(const station::TCardCommand& c) override { ran.emplace_back(c.terminal, c.code); }
};

// Takes the submenu through one terminal, two, one again and none, raising the event that rebuilds
// it each time.
TEST_F(StationMenus, CardTerminalsSubmenuFollowsTheManagerAndTheShift)
{
    station::TMenuRegistry& menu = station::MenuRegistry();
    TFakeTerminals terminals;
    station::TCardTerminalInfo one;
    one.code = 3;
    one.name = "Нирт";
    one.openShift = one.closeShift = true;
    terminals.list = {one};
    station::ICardTerminalMenu* previous = station::SetCardTerminalMenu(&terminals);
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    {
        station::ui::TStationMenus menus(parts);
        // The ids read card, terminal, command: terminal 3 offers 4, which opens a shift, and 5,
        // which closes it. Each is there because its flag is set.
        EXPECT_EQ(menus.CardItems(), (std::vector<std::string>{"card:3:4", "card:3:5"}));
        EXPECT_EQ(menu.Caption(station::ui::kCardSubmenu), "Терминал Нирт") << "one terminal: its commands directly";
        EXPECT_EQ(menu.Caption("card:3:4"), "Открыть смену");
        EXPECT_TRUE(menu.Click("card:3:5"));
        EXPECT_EQ(terminals.ran, (std::vector<std::pair<std::int32_t, int>>{{3, 5}}));

        // A second terminal appears: the list changes, each command names
        // its terminal.
        station::TCardTerminalInfo two = one;
        // Starts as a copy of the first terminal and then drops the opening of shifts, so only
        // command 5 is expected of it: "card:4:5" without a "card:4:4".
        two.code = 4;
        two.name = "Банк";
        two.openShift = false;
        terminals.list.push_back(two);
        // Changing the list does nothing by itself; the submenu is built again when this event is
        // heard.
        evts->CardReaderListChanged.Notify();
        EXPECT_EQ(menus.CardItems(), (std::vector<std::string>{"card:3:4", "card:3:5", "card:4:5"}));
        EXPECT_EQ(menu.Caption("card:4:5"), "Банк: Закрыть смену");
        // With two terminals the submenu cannot carry one terminal's name, so it goes back to its
        // general caption and the names move into the commands.
        EXPECT_EQ(menu.Caption(station::ui::kCardSubmenu), station::ui::kCardSubmenu);

        // A shift change builds the submenu again too.
        terminals.list.pop_back();
        // A different event from the one above, raised after a terminal was removed: the shorter
        // list proves that the terminals were asked again and not just the enabled states renewed.
        evts->RelayStateChanged.Notify();
        EXPECT_EQ(menus.CardItems(), (std::vector<std::string>{"card:3:4", "card:3:5"}));
        EXPECT_TRUE(menu.Enabled("card:3:4")) << "the shift is open";

        // No terminals: no items.
        terminals.list.clear();
        evts->CardReaderListChanged.Notify();
        EXPECT_TRUE(menus.CardItems().empty());
    }
    EXPECT_FALSE(menu.HasCommand("card:3:4"));
    // The fake is a local of this test, so the registered address must not outlast it.
    station::SetCardTerminalMenu(previous);
}

}  // namespace station_menus_test

namespace station_menus_test {

// The demo register of a started station: its submenu follows its
// capabilities and its window is offered.
class StationMenusWithServices : public station::testing::ServicesFixture {};

TEST_F(StationMenusWithServices, RegisterSubmenuOfTheDemoRegister)
{
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr && ecr->IsPresent());
    // The driver's concrete type is needed for the tape, which is read at the end to see whether
    // the drawer opened.
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_NE(demo, nullptr);
    QWidget parent;
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = &parent;
    parts.admin = &admin;
    parts.ecr = ecr;
    station::ui::TStationMenus menus(parts);
    station::TMenuRegistry& menu = station::MenuRegistry();
    // The expected ids come from the same function that derives them from the capabilities, so the
    // check follows the demo register if it gains or loses one.
    for (const std::string& id : station::EcrMenuItems(ecr->GetCapabilities(), false, ecr->DrawerCount()))
        EXPECT_TRUE(menu.HasCommand(id)) << id;
    EXPECT_TRUE(menu.HasCommand("X-&Отчет")) << "the demo register makes reports";
    EXPECT_EQ(menu.Caption("ККМ: Выплата денег"), "Выплата денег");
    EXPECT_TRUE(menu.HasCommand("Эмулятор ККМ"));
    EXPECT_TRUE(menu.HasCommand("Эмулятор ТРК")) << "the demo station's pumps run on the demo controller";

    // What the operator sees: the register's own commands, then "Сервис"
    // with the cash movements and the repairs.
    station::ui::TMainMenuBar bar(menu, &parent);
    // The bar offers its top menus only as actions, so the register's one is found by its caption.
    QMenu* ecrMenu = nullptr;
    for (QAction* top : bar.actions())
        if (top->text() == "&ККМ")
            ecrMenu = top->menu();
    ASSERT_NE(ecrMenu, nullptr);
    std::vector<std::string> top, service;
    for (QAction* a : ecrMenu->actions()) {
        top.push_back(a->text().toStdString());
        if (a->menu() && a->text() == "Сервис")
            for (QAction* s : a->menu()->actions()) service.push_back(s->text().toStdString());
    }
    // The order the capabilities give, split between the two levels.
    std::vector<std::string> wantedTop{"Выключить печать чеков"}, wantedService;
    // The flat list is split in its own order: an id that IsEcrServiceItem accepts goes to the
    // service level, the rest stay on top. Captions are compared and not ids, because the two can
    // differ: "ККМ: Выплата денег" is shown as "Выплата денег".
    for (const std::string& id : station::EcrMenuItems(ecr->GetCapabilities(), core::DisableReceiptRepeat(),
                                                       ecr->DrawerCount()))
        (station::IsEcrServiceItem(id) ? wantedService : wantedTop).push_back(menu.Caption(id));
    // The service submenu closes the list, so it is added after the split.
    wantedTop.push_back("Сервис");
    EXPECT_EQ(top, wantedTop);
    EXPECT_EQ(service, wantedService);
    EXPECT_NE(std::find(top.begin(), top.end(), "Открыть &денежный ящик"), top.end()) << "the demo register has drawers";
    for (const char* caption : {"Внесение денег", "Выплата денег", "Закрыть смену ККМ", "Установить дату/время"})
        EXPECT_NE(std::find(service.begin(), service.end(), caption), service.end()) << caption;
    QAction* drawer = bar.ActionOf(station::kOpenDrawerItem);
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->shortcut(), QKeySequence("Ctrl+L"));
    ASSERT_NE(bar.ActionOf("Закрыть смену ККМ"), nullptr) << "found inside the service submenu";

    // Ctrl+L opens the first drawer of the register.
    drawer->trigger();
    // The register does its work after trigger() has returned, so the tape is read only once it is
    // idle again, with a limit of 20 seconds.
    dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
    bool opened = false;
    // Any line may hold the text, as the tape also carries what the register printed earlier.
    for (const std::string& line : demo->Tape()->RingEntries())
        opened |= line.find("Открыт денежный ящик №1") != std::string::npos;
    EXPECT_TRUE(opened) << "the demo register's tape shows the drawer";
}

// The journal reports of "&Информация" run their command over the host
// the program gives; without one there are no such items.
TEST_F(StationMenus, JournalReportItemsRunTheirCommand)
{
    const std::string folder = os::testing::FreshTestFolder("journal_items");
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    std::vector<std::string> runs;
    // The host is built on request. Its functions capture the folder, the connection and the list
    // of runs by reference, so all of these have to outlive the menus.
    parts.evCommands = [&] {
        station::ev::TEvCommandHost host;
        host.journal = [&] {
            station::ev::TEvJournalSettings s;
            s.db = connection.get();
            s.journalPath = folder + "/events.rud";
            s.statePath = folder + "/evstat.dat";
            return s;
        };
        // Answers the period question at once with a fixed period and its text, so no dialog is
        // opened.
        host.askPeriod = [](rtl::TDateTime& b, rtl::TDateTime& e, std::string& text) {
            b = rtl::EncodeDate(2026, 12, 1);
            e = rtl::EncodeDate(2026, 12, 2);
            text = "период";
            return true;
        };
        // Errors go into the same list as the runs, so a comparison of that list shows both what
        // ran and what was refused.
        host.error = [&](const std::string& text, const std::string& caption) { runs.push_back(caption + ": " + text); };
        // Notes the command's number, the period's text and the size of the journal stream: "0
        // период 8" is command 0 over an 8-byte journal.
        host.run = [&](station::ev::TEvReportCommand c, const station::ev::TEvReportPeriod& p, const std::string& text) {
            runs.push_back(std::to_string(static_cast<int>(c)) + " " + text + " " + std::to_string(p.stream->Size()));
        };
        return host;
    };
    // Listed in the order of the command numbers 0 to 3, which the expected runs at the end rely
    // on.
    const std::vector<std::string> items = {"Отчёт по сменам за период", "Накопительная ведомость",
                                            "Акт Инвентаризации", "Анализ событий на предмет НДП"};
    station::ui::TStationMenus menus(parts);
    for (const std::string& id : items)
        EXPECT_TRUE(station::MenuRegistry().HasCommand(id)) << id;
    EXPECT_EQ(station::MenuRegistry().WantedVisible("Акт Инвентаризации"), core::LocalEventView());
    // The access rules' part is tested with them; here every item shows.
    for (const std::string& id : items)
        station::MenuRegistry().SetShown(id, true);

    // No journal yet: only the analysis says so.
    for (const std::string& id : items)
        ASSERT_TRUE(station::MenuRegistry().Click(id)) << id;
    // Four clicks leave one entry: the first three reports pass over a missing journal in silence,
    // while the last one brings the error.
    EXPECT_EQ(runs, std::vector<std::string>{"Ошибка: Не найден файл событий"});

    // A journal of its head alone: every report runs over it.
    runs.clear();
    // The length is given because the bytes contain zeros: built without it, the string would end
    // at the first zero, after five bytes, and the journal would be too short.
    std::ofstream(folder + "/events.rud", std::ios::binary) << std::string("\x01\x02\x03\x04\x01\x00\x00\x00", 8);
    for (const std::string& id : items)
        ASSERT_TRUE(station::MenuRegistry().Click(id)) << id;
    // The two blanks in "3  8" are right: the analysis asks for no period, so its text is empty
    // between the two separators.
    EXPECT_EQ(runs, (std::vector<std::string>{"0 период 8", "1 период 8", "2 период 8", "3  8"}));
}

}  // namespace station_menus_test

namespace station_menus_test {

// "События" and "События за смену" open their windows through the hooks the
// program gives; the current shift's events answer Ctrl+Alt+J.
TEST_F(StationMenus, EventWindowItemsRunTheirHooks)
{
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    std::vector<std::string> opened;
    // Both hooks only note their name, so the list shows that each item reaches its own hook and
    // not the other's.
    parts.openEventViewer = [&] { opened.push_back("viewer"); };
    parts.showCurrentShiftEvents = [&] { opened.push_back("current"); };
    station::ui::TStationMenus menus(parts);
    ASSERT_TRUE(station::MenuRegistry().HasCommand("События"));
    ASSERT_TRUE(station::MenuRegistry().HasCommand("События за смену"));
    EXPECT_FALSE(station::MenuRegistry().HasCommand("Накопительная ведомость")) << "no report host given";
    // Shown by hand, so the access rules cannot keep the click from running.
    station::MenuRegistry().SetShown("События", true);
    ASSERT_TRUE(station::MenuRegistry().Click("События"));
    ASSERT_TRUE(station::MenuRegistry().Click("События за смену"));
    EXPECT_EQ(opened, (std::vector<std::string>{"viewer", "current"}));
}

// Builds the menus for two workplace types and looks for the rail supply in each. The trucks'
// calibration and the clients' points have to appear and vanish together with it.
TEST_F(StationMenus, ALoadingPointReceivesFuelByRail)
{
    // The depot's records go through the workstation's adapter.
    data::TDeskDbAdapter adapter(*connection);
    data::SetGlobalDbAdapter(&adapter);
    // Makes new menus on each call, since they choose their items when they are built; a change of
    // the workplace type is not looked for in menus that already exist.
    const auto rail = [&] {
        station::ui::TStationMenuParts parts;
        parts.data = data.get();
        parts.parent = form.get();
        station::ui::TStationMenus menus(parts);
        const std::vector<std::string> items = menus.Items();
        const auto has = [&](const char* item) { return std::find(items.begin(), items.end(), item) != items.end(); };
        bool found = has("Прием топлива по ЖД") && has("Печать последнего акта приема по ЖД");
        // Compared with found and not with true, so the same line checks the presence of the item
        // in one call and its absence in the other.
        EXPECT_EQ(has("Тарировка бензовозов"), found) << "the trucks' calibration comes with the depot";
        EXPECT_EQ(has("Пункты приема/отгрузки"), found) << "so do the clients' points";
        if (found) {
            boxes.shown.clear();
            EXPECT_TRUE(station::MenuRegistry().Click("Печать последнего акта приема по ЖД"));
            EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Акты не найдены."}));
        }
        return found;
    };
    EXPECT_FALSE(rail()) << "a filling station has no rail supply";
    // Nothing else changes between the two calls, so the items that appear come from the workplace
    // type alone.
    data->Forecourt().site.workplaceType = 8;
    EXPECT_TRUE(rail());
    data->Forecourt().site.workplaceType = 0;
    // The adapter is a local of this test, so the global pointer is cleared before it goes.
    data::SetGlobalDbAdapter(nullptr);
}

}  // namespace station_menus_test

namespace station_menus_test {

// "Возврат нефтепродукта" is offered only with the option that allows
// returns, and opens the tank choice only once the operator confirms;
// "&Прием нефтепродукта" answers Ctrl+G.
TEST_F(StationMenus, FuelReturnOnlyWithItsOptionAndConfirmed)
{
    constexpr std::uint32_t kEnableProductReturn = 0x00400000;
    constexpr const char* kReturn = "Возврат нефтепродукта";
    // Declared ahead of the parts and the menus, which hold its address, and so destroyed after
    // them.
    station::ui::TFuelLogisticsWindows windows(
        logistics::TDeliveryServices{data.get(), nullptr, os::testing::FreshTestFolder("fuel_return_inbox")},
        form.get());
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = form.get();
    parts.admin = &admin;
    parts.logistics = &windows;
    station::TMenuRegistry& menu = station::MenuRegistry();
    // Takes the option back in its destructor, so this also happens when an ASSERT leaves the test
    // early.
    struct TOptionOff {
        ~TOptionOff() { core::SetProgOpt(kEnableProductReturn, false); }
    } optionOff;

    core::SetProgOpt(kEnableProductReturn, false);
    {
        station::ui::TStationMenus menus(parts);
        menu.SetShown("&Прием нефтепродукта", true);
        // Shown even though no such command is expected, so its absence below can come only from
        // the option and not from the access rules. SetShown does not register an id that is
        // missing.
        menu.SetShown(kReturn, true);
        station::ui::TMainMenuBar bar(menu, form.get());
        QAction* incoming = bar.ActionOf("&Прием нефтепродукта");
        ASSERT_NE(incoming, nullptr);
        EXPECT_EQ(incoming->shortcut(), QKeySequence("Ctrl+G"));
        EXPECT_FALSE(menu.HasCommand(kReturn)) << "no returns without the option";
        EXPECT_EQ(bar.ActionOf(kReturn), nullptr);
    }

    core::SetProgOpt(kEnableProductReturn, true);
    station::ui::TStationMenus menus(parts);
    menu.SetShown(kReturn, true);
    ASSERT_TRUE(menu.HasCommand(kReturn));
    // Whatever modal window the command opens is noted and closed.
    std::vector<std::string> opened;
    // Repeats every 10 ms, since it is not known when a window will open. It fires inside the
    // window's own loop, and the reject there lets the click return.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened.push_back(dialog->windowTitle().toStdString());
            dialog->reject();
        }
    });
    watch.start(10);

    boxes.yes = false;
    boxes.shown.clear();
    // True even on a refusal, as the command did run; the confirmation is part of it.
    EXPECT_TRUE(menu.Click(kReturn));
    ASSERT_EQ(boxes.shown, (std::vector<std::string>{"Вы действительно хотите произвести возврат НП?"}));
    EXPECT_TRUE(opened.empty()) << "the operator said no";

    boxes.yes = true;
    EXPECT_TRUE(menu.Click(kReturn));
    // Exactly one title: rejecting the tank choice ends the return, and no further window follows.
    EXPECT_EQ(opened, (std::vector<std::string>{"Возврат нефтепродукта"})) << "the tank choice of a return";
}

}  // namespace station_menus_test

namespace station_menus_test {

// The exit agreed with the fuel sale journal open: every window closes and
// the program's loop ends (the journal used to stay alone on the screen
// with the services stopped).
TEST_F(StationMenus, ExitWithTheFuelSaleJournalOpenEndsTheProgram)
{
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    station::ui::TShellHost shell(*app, *data, *form, timerHost);
    std::vector<std::string> stopped;
    station::TShutdownParts parts;
    parts.disableDataTimers = [&] { stopped.push_back("timers"); };
    shell.SetServiceStops(parts);
    form->show();
    station::ui::TFuelSellJournalParts journalParts;
    // The logic is made when the journal asks for it, with all options off and the shift reported
    // open.
    journalParts.makeLogic = [this] {
        station::TFuelJournalServices s;
        s.option = [](std::uint32_t) { return false; };
        s.shiftOpen = [] { return true; };
        station::TFuelJournalSettings settings;
        settings.pumpCount = 2;
        return std::make_unique<station::TFuelSellJournalLogic>(*connection, 1, settings, s);
    };
    // Passed no parent, so closing the main window does not take it along as a child: the exit
    // itself has to close it.
    station::ui::TFuelSellJournalForm* journal = station::ui::ShowFuelSellJournal(journalParts, nullptr);
    ASSERT_NE(journal, nullptr);
    QWidget* journalWindow = journal->window();
    ASSERT_TRUE(journalWindow->isVisible());
    ASSERT_EQ(journalWindow->parentWidget(), nullptr) << "a window of its own beside the main one";

    boxes.yes = true;
    bool stuck = false;
    // Queued so that the close happens inside the loop started below. A quit made before exec()
    // has no effect, and the test would then run into its guard.
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::quit();
    });
    guard.start(10000);
    QCoreApplication::exec();
    EXPECT_FALSE(stuck) << "the journal kept the program running";
    EXPECT_TRUE(shell.Exit().Terminating());
    EXPECT_EQ(stopped, (std::vector<std::string>{"timers"}));
    EXPECT_FALSE(form->isVisible());
    // A widget given to deleteLater() goes only when its event is delivered, and the loop that
    // would deliver it has ended. Sending these events by hand lets the check below see the
    // journal really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(station::ui::FuelSellJournal(), nullptr) << "the journal closed with the program";
}

}  // namespace station_menus_test

namespace station_menus_test {

// The program's 10 s timer runs the price feed of the application object:
// every product's current price to the displays.
TEST_F(StationMenus, ThePriceDisplayTimerFeedsTheDisplays)
{
    // Reports itself active and keeps each batch whole, so both the number of batches and their
    // content can be checked.
    struct TDisplays : pumps::IPriceDisplays {
        bool Active() override { return true; }
        void Send(const std::vector<pumps::TPriceDisplayItem>& items) override { sent.push_back(items); }
        std::vector<std::vector<pumps::TPriceDisplayItem>> sent;
    } displays;
    pumps::TForecourtServices& services = data->Forecourt().services;
    pumps::IPriceDisplays* previous = services.priceDisplays;
    services.priceDisplays = &displays;
    station::ui::TAppTimerHost timerHost;
    timerHost.Bind(*app);
    // Runs the timer's work at once, without waiting for the interval.
    timerHost.Fire(station::TAppTimer::PriceDisplayUpdate);
    // Put back before the first ASSERT, which may leave the test early; the service would
    // otherwise go on pointing at a local object.
    services.priceDisplays = previous;
    ASSERT_EQ(displays.sent.size(), 1u);
    const auto products = data->Forecourt().products.Items();
    // The sizes must agree before the loop indexes both lists by the same i. The loop also expects
    // the items in the order of the products.
    ASSERT_EQ(displays.sent[0].size(), products.size());
    for (std::size_t i = 0; i < products.size(); ++i) {
        EXPECT_EQ(displays.sent[0][i].state, 2);
        EXPECT_DOUBLE_EQ(displays.sent[0][i].price, products[i]->GetPrice().ToDouble());
    }
}

}  // namespace station_menus_test
