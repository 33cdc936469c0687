// The application object: screen geometry from the switches, its settings
// in the registry store, the timers it runs on the main computer and on
// another workstation, NumLock on the 300 ms tick, and the hidden sides.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <filesystem>
#include <fstream>

#include "core/base/runtime/log.h"
#include "devices/station/channels/ccd.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/registry_value.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/tank.h"
#include "station/app/rud_app.h"
#include "station/data/app_mode.h"
#include "station/app/tests/services_test_support.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/prices/price_line_simulator.h"
#include "platform/os/tests/com_table.h"
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace station;

// A table-driven check of ComputeScreenGeometry as a function of its inputs, with no window and no
// application object. The rows are mostly about precedence: where two switches are set together,
// the expected rectangle and flag tell which one decided.
TEST(RudAppGeometry, Switches)
{
    // The second monitor begins at x = 1920, where the first ends, and has a different size, so a
    // result taken from the wrong monitor cannot pass by coincidence.
    const TScreenRect first{0, 0, 1920, 1040}, second{1920, 0, 3200, 1024};
    struct Row {
        const char* name;
        // The five flags are positional. Read against the row names they stand for FullScreen,
        // stdres, nfs, SecondMonitor and the development environment, in that order, followed by
        // the monitors. A new flag put in the middle would silently shift the meaning of these
        // rows.
        TGeometryInputs in;
        bool fullScreen;
        TScreenRect rect;
    } rows[] = {
        {"plain start outside the development environment: full screen", {false, false, false, false, false, {first}},
         true, first},
        {"nfs: a window", {false, false, true, false, false, {first}}, false, first},
        {"development environment: a window", {false, false, false, false, true, {first}}, false, first},
        {"FullScreen wins over nfs", {true, false, true, false, false, {first}}, true, first},
        {"SecondMonitor with one monitor: the first, not forced", {false, false, true, true, false, {first}}, false,
         first},
        {"SecondMonitor with two: the second, forced full screen", {false, false, true, true, false, {first, second}},
         true, second},
        {"stdres and SecondMonitor: stdres wins", {false, true, true, true, false, {first, second}}, true,
         {0, 0, 1024, 768}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The SecondMonitor rows also set nfs, which alone gives a window. With one monitor the
        // result therefore stays a window on the first; with two, full screen can come only from
        // the second monitor having been found.
        const TScreenGeometry g = ComputeScreenGeometry(r.in);
        EXPECT_EQ(g.fullScreen, r.fullScreen);
        EXPECT_EQ(g.rect, r.rect);
    }
}

// The fixture for tests that need station data and settings but no started services. The members
// are declared in order of dependence: data refers to connection and timers refers to data, so
// destruction in reverse order takes the users down before what they use.
class RudAppStart : public ::testing::Test {
protected:
    std::string folder;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<TData> data;
    std::unique_ptr<TDataTimers> timers;
    // Each call of the enableTimer hook in order, with the state asked for. Tests clear it to look
    // at one step alone.
    std::vector<std::pair<TAppTimer, bool>> timerCalls;
    // Stands in for the keyboard's NumLock light. The hooks read and flip it, so a test sets the
    // state simply by assigning it.
    bool numLock = true;
    int presses = 0;

    void SetUp() override
    {
        // The folder carries the running test's name, so two tests of this fixture do not share a
        // database or registry values.
        folder = os::testing::FreshTestFolder(std::string("rud_app_") +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The registry store is pointed into the test folder before any application object exists.
        // Without this the settings written below would go to whatever store the process uses
        // otherwise.
        os::SetRegistryFolders(folder + "/user", folder + "/machine");
        const auto st = data::stationdb::BuildDemoStation(folder + "/station");
        connection = std::make_unique<db::TSqliteDeskConnection>(st.DbPath);
        data = std::make_unique<TData>(*connection);
        timers = std::make_unique<TDataTimers>(*data);
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }
    // Builds a new application over the same data, timers and registry folder. Calling it again in
    // one test plays the next start of the program: the settings written earlier are still there.
    // The hooks capture the fixture, so the returned object must not outlive it.
    std::unique_ptr<TRudApp> App()
    {
        TAppHooks hooks;
        hooks.enableTimer = [this](TAppTimer t, bool on) { timerCalls.emplace_back(t, on); };
        hooks.numLockOn = [this] { return numLock; };
        // A press toggles, as the real key does. A superfluous press therefore leaves the wrong
        // state, which the tests see in numLock as well as in the count.
        hooks.pressNumLock = [this] {
            ++presses;
            numLock = !numLock;
        };
        // The flag is read at the moment of the call, not when the application is built, so a test
        // may change it at any time before the timer handler runs.
        hooks.backupRunning = [this] { return backupRunning; };
        hooks.inboundDir = folder + "/inbox";
        hooks.showInfoPane = [this] { ++infoPanes; };
        hooks.showTanksForm = [this] { ++tanksForms; };
        hooks.showLmStatForm = [this] { ++lmStatForms; };
        hooks.createTankAutomationWindow = [this] { ++automationWindows; };
        return std::make_unique<TRudApp>(*data, *timers, hooks);
    }
    bool backupRunning = false;
    int infoPanes = 0, tanksForms = 0, lmStatForms = 0, automationWindows = 0;
};

// Two copies of the program on one computer (the demo's main workstation
// and POS1, started with "aux") keep their settings apart: the second
// copy's key is "\ws2" below the first one's, so the sides one of them
// hides stay its own. They shared one key and each took the other's.
TEST_F(RudAppStart, TheSecondCopyKeepsItsSettingsUnderItsOwnKey)
{
    // The command line belongs to the whole process, so it is copied before the test replaces it.
    // The loop includes index ParamCount(), since index 0 is the program name and the count covers
    // just the arguments after it.
    std::vector<std::string> kept;
    for (int i = 0; i <= os::ParamCount(); ++i) kept.push_back(os::ParamStr(i));
    // Puts the command line back in its destructor, so a failed assertion or an exception cannot
    // leave "aux" behind for the tests that follow.
    struct TCommandLineBack {
        std::vector<std::string> args;
        ~TCommandLineBack() { os::SetCommandLine(args); }
    } back{kept};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool second;
    } cases[] = {
        {"the first copy", {"forecourt"}, false},
        {"aux", {"forecourt", "aux"}, true},
        {"-aux", {"forecourt", "-aux"}, true},
        {"/2", {"forecourt", "/2"}, true},
        {"-2", {"forecourt", "-2"}, true},
    };
    // The four spellings of the second copy must lead to one and the same key; a bare program name
    // gives the key without a suffix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::SetCommandLine(c.args);
        EXPECT_EQ(WorkstationKey(), c.second ? std::string(kWorkstationKey) + "\\ws2" : std::string(kWorkstationKey));
    }
    os::SetCommandLine(std::vector<std::string>{"forecourt"});
    // The temporary application is gone at the end of this statement, before the command line
    // changes. The sequence is: the first copy saves {1}, the second starts, finds nothing and
    // saves {2, 3}, and the first then still reads {1}. With a shared key the last read would give
    // {2, 3}.
    App()->SaveHiddenPumpSides({1});
    os::SetCommandLine(std::vector<std::string>{"forecourt", "aux"});
    {
        auto second = App();
        EXPECT_TRUE(second->LoadHiddenPumpSides(false).empty()) << "the first copy's sides are not the second's";
        second->SaveHiddenPumpSides({2, 3});
        EXPECT_EQ(second->LoadHiddenPumpSides(false), (std::set<std::int32_t>{2, 3}));
    }
    os::SetCommandLine(std::vector<std::string>{"forecourt"});
    EXPECT_EQ(App()->LoadHiddenPumpSides(false), (std::set<std::int32_t>{1}));
}

// Covers the sound switch for a missing, zero and nonzero value, and then the defaults that a
// start leaves in the registry for the window visibility values.
TEST_F(RudAppStart, SettingsAndSound)
{
    struct Row {
        const char* name;
        int sound;  // -1 missing
        bool enabled;
    } rows[] = {{"missing SoundEnabled: off", -1, false}, {"0: off", 0, false}, {"1: on", 1, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            os::TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kWorkstationKey, true));
            // The value is deleted first in each row, so the row with -1 really tests a missing
            // value and no row depends on what the one before it wrote.
            reg.DeleteValue("SoundEnabled");
            if (r.sound >= 0) reg.WriteInteger("SoundEnabled", r.sound);
        }
        auto app = App();
        app->Initialise({});
        EXPECT_EQ(app->SoundEnabled(), r.enabled);
    }
    // The test itself wrote nothing but SoundEnabled into a fresh folder, so the visibility values
    // found here come from the application's start. They must exist and read as false: on a new
    // computer no window is reopened.
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kWorkstationKey));
    for (const char* name : kWindowVisibilityValues) {
        EXPECT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_FALSE(core::TRegistryValue(name, reg).AsBool()) << name;
    }
}

TEST_F(RudAppStart, TheRegistersDocumentQueueIsAskedWhileItIsReported)
{
    struct Row {
        const char* name;
        bool reported;
        int asked;  // at the start
    } rows[] = {{"reported: asked at once, then every 30 s", true, 1}, {"not reported: never", false, 0}};
    for (const Row& r : rows) {
        // Two hooks are set and the others stay empty, so this also shows that Initialise gets by
        // without the rest. The hooks hold references to asked and the row, which are declared
        // before the application and so outlive it.
        TAppHooks hooks;
        int asked = 0;
        hooks.fiscalQueueReported = [&] { return r.reported; };
        hooks.requestFiscalQueue = [&] { ++asked; };
        TRudApp app(*data, *timers, hooks);
        app.Initialise({});
        EXPECT_EQ(app.TimerEnabled(TAppTimer::OfdQueueStatus), r.reported) << r.name;
        EXPECT_EQ(asked, r.asked) << r.name;
        // The handler asks whether or not the queue is reported: asked goes from 1 to 2 in the
        // first row and from 0 to 1 in the second. What keeps the second case quiet in the running
        // program is that its timer was never switched on.
        app.OfdQueueStatusTimer();
        EXPECT_EQ(asked, r.asked + 1) << r.name << ": the tick asks";
        app.SetTerminating();
        app.OfdQueueStatusTimer();
        EXPECT_EQ(asked, r.asked + 1) << r.name << ": not while the program ends";
    }
}

TEST_F(RudAppStart, TimersOnTheMainComputerAndElsewhere)
{
    struct Row {
        const char* name;
        bool main;
        bool inbox;
    } rows[] = {{"main computer: inbox check runs, the automation window made", true, true},
                {"another workstation: never", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The role must be set before Initialise, which decides there whether the inbox timer
        // runs.
        data->Forecourt().site.mainComputer = r.main;
        auto app = App();
        app->Initialise({});
        EXPECT_EQ(app->TimerEnabled(TAppTimer::InboxOutboxCheck), r.inbox);
        EXPECT_FALSE(app->TimerEnabled(TAppTimer::Timer300ms)) << "only after the window exists";
        // The counter is cleared after Initialise, so the window counted below is one made by
        // AfterStart.
        automationWindows = 0;
        app->AfterStart();
        EXPECT_EQ(automationWindows, r.main ? 1 : 0);
        EXPECT_TRUE(app->TimerEnabled(TAppTimer::Timer300ms));
        EXPECT_TRUE(timers->Enabled()) << "the data module's timers run with it";
        // Dropping the calls made during the start leaves just what the check itself switches. On
        // another workstation that must be nothing at all, not even an off followed by an on.
        timerCalls.clear();
        app->InboxOutboxCheckTimer();
        EXPECT_EQ(app->TimerEnabled(TAppTimer::InboxOutboxCheck), r.inbox) << "restored after the check";
        if (!r.main) {
            EXPECT_TRUE(timerCalls.empty()) << "nothing touched";
        }
    }
}

// The inbox check reads the files when the option is on and no backup runs. The second row has the
// option on and is still refused because of the backup, so neither condition is enough by itself.
TEST_F(RudAppStart, InboxCheckTakesTheUsedCouponFiles)
{
    // A file that is no used-coupon file: read (its error passes on) and
    // deleted; one left alone stays where it is.
    struct Row {
        const char* name;
        bool option, backup;
        bool read;
    } rows[] = {
        {"option CheckRedeemedCoupons off: left for later", false, false, false},
        {"a background backup runs: left for later", true, true, false},
        {"option on: read and deleted", true, false, true},
    };
    const std::string file = folder + "/inbox/a.ucn";
    std::filesystem::create_directories(folder + "/inbox");
    data->Forecourt().site.mainComputer = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Written anew for each row, since a row that reads the file also deletes it. The content
        // is deliberately not a used-coupon file, so that reading it raises an error and the
        // handling after the error can be observed.
        std::ofstream(file, std::ios::binary) << "XXXXXXXX";
        core::SetProgOpt(0x20010000, r.option);
        backupRunning = r.backup;
        auto app = App();
        app->Initialise({});
        // An error from a bad file reaches the caller of the timer handler. The two checks below
        // then show that this does not stop the rest: the file is gone, so it is not read again on
        // every tick, and the timer is on again.
        if (r.read)
            EXPECT_ANY_THROW(app->InboxOutboxCheckTimer());
        else
            EXPECT_NO_THROW(app->InboxOutboxCheckTimer());
        EXPECT_EQ(std::filesystem::exists(file), !r.read);
        EXPECT_TRUE(app->TimerEnabled(TAppTimer::InboxOutboxCheck)) << "restored, also after the error";
    }
    // Program options are shared by the whole process; without the reset the option of the last
    // row would carry over into other tests.
    core::ResetProgramOptions();
}

TEST_F(RudAppStart, TheInformationPaneComesBackInTheClassicMode)
{
    struct Row {
        const char* name;
        bool visible;
        std::uint8_t mode;
        int panes;
    } rows[] = {
        {"left open, classic mode", true, kAppModeClassic, 1},
        {"left closed", false, kAppModeClassic, 0},
        {"left open, another mode", true, kAppModeManager, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetAppMode(r.mode);
        auto app = App();
        app->Initialise({});
        {
            os::TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kWorkstationKey, true));
            // Written after Initialise and before AfterStart on purpose. The pane follows this
            // value, so AfterStart must read the registry itself and not rely on something
            // remembered from Initialise.
            core::TRegistryValue("InfoPaneVisible", reg).SetAsBool(r.visible);
        }
        infoPanes = 0;
        app->AfterStart();
        EXPECT_EQ(infoPanes, r.panes);
    }
    // The mode is global, so the classic one is put back for the tests that come later.
    SetAppMode(kAppModeClassic);
}

// Each window has its own visibility value. The first row sets both, yet the gauge window stays
// away because the demo station has no gauge: a stored value is a wish that the equipment can
// overrule.
TEST_F(RudAppStart, TheTankWindowsComeBackWhenLeftOpen)
{
    struct Row {
        const char* name;
        bool tanks, gauges;
        int tanksForms;
    } rows[] = {
        {"both left open, no gauge on the station", true, true, 1},
        {"both left closed", false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto app = App();
        app->Initialise({});
        {
            os::TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kWorkstationKey, true));
            core::TRegistryValue("TanksFormVisible", reg).SetAsBool(r.tanks);
            core::TRegistryValue("LmStatVisible", reg).SetAsBool(r.gauges);
        }
        tanksForms = lmStatForms = 0;
        app->AfterStart();
        EXPECT_EQ(tanksForms, r.tanksForms);
        EXPECT_EQ(lmStatForms, 0) << "the gauge window needs a gauge";
    }
}

// The inbox check sends the outbox's packages at once when the station
// asks for a session whenever files wait; only the main computer checks.
TEST_F(RudAppStart, TheInboxCheckSendsWaitingFilesWithTheOption)
{
    // Counts the sends and ignores the configuration broadcasts, which play no part in this check.
    struct TLink final : IOfficeLink {
        int sends = 0;
        void BroadcastUpdatingConfig() override {}
        void BroadcastConfigUpdated(std::uint64_t) override {}
        void SendWaitingFiles() override { ++sends; }
    };
    struct Row {
        const char* name;
        bool option, main;
        int sends;
    } rows[] = {
        {"the option on: the outbox goes", true, true, 1},
        {"the option off: it waits for the schedule", false, true, 0},
        {"another workstation never checks", true, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Options are cleared for each row, otherwise the one enabled in the first row would still
        // be on in the second, which expects no sending.
        core::ResetProgramOptions();
        if (r.option)
            core::EnableProgOpt(0x40000800);
        data->Forecourt().site.mainComputer = r.main;
        TLink link;
        TDataTimerServices services;
        services.officeLink = &link;
        // A separate set of data timers carries the office link, because the fixture's own were
        // built without services. The link is declared before both users of its pointer and is
        // destroyed after them.
        TDataTimers withLink(*data, services);
        TRudApp app(*data, withLink, TAppHooks{});
        // The handler is called without Initialise, so no timer was ever started here. The last
        // row thus shows that the handler itself looks at the main computer's role and does not
        // merely rely on its timer being off.
        app.InboxOutboxCheckTimer();
        EXPECT_EQ(link.sends, r.sends);
    }
    core::ResetProgramOptions();
}

// The windows open at the exit come back at the next start: each is
// closed and its value written after the close (a window that notes its own
// close does not leave "closed"); the ware sale journal only with the shop,
// the level gauge window only with a gauge.
TEST_F(RudAppStart, TheWindowsOpenAtTheExitComeBack)
{
    struct Row {
        const char* name;
        std::set<std::string> open;
        bool shop;
        // Compared as a vector, so the order of reopening counts too: the pane first, then the
        // fuel journal, then the ware journal.
        std::vector<std::string> restored;
    } rows[] = {
        {"the pane and the journals", {"InfoPaneVisible", "EventJournalVisible", "WareSellJournalVisible"}, true,
         {"pane", "fuel journal", "ware journal"}},
        {"the ware journal needs the shop", {"WareSellJournalVisible", "TanksFormVisible"}, false, {"tanks"}},
        {"nothing open", {}, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        core::ResetProgramOptions();
        if (r.shop)
            core::EnableProgOpt(0x00000002);
        std::vector<std::string> restored, closed;
        // Makes one hook per window. The list is captured by reference, so that all hooks append
        // to the same one; the name is captured by value, because the parameter is gone once the
        // lambda has been returned.
        auto opener = [&restored](const char* what) { return [&restored, what] { restored.push_back(what); }; };
        TAppHooks hooks;
        hooks.showInfoPane = opener("pane");
        hooks.showFuelSellJournal = opener("fuel journal");
        hooks.showWareSellJournal = opener("ware journal");
        hooks.showTanksForm = opener("tanks");
        hooks.showLmStatForm = opener("gauges");
        hooks.windowOpen = [&r](const std::string& value) { return r.open.count(value) != 0; };
        // Plays a window that records its own closing as "not visible". If the application wrote
        // the value before closing, this false would overwrite it and nothing would come back at
        // the next start.
        hooks.closeWindow = [&closed](const std::string& value) {
            closed.push_back(value);
            os::TRegistry reg;
            // Inside the lambda a failed ASSERT leaves just the lambda. The test is marked as
            // failed but runs on.
            ASSERT_TRUE(reg.OpenKey(kWorkstationKey, true));
            core::TRegistryValue(value, reg).SetAsBool(false);
        };
        {
            // The scope ends the first run before the second application is made; the registry is
            // what passes the window states from one to the other.
            TRudApp app(*data, *timers, hooks);
            app.Initialise({});
            app.SaveAndCloseWindows();
        }
        // The same four names are expected in each row, also where nothing was open or the shop is
        // off. Closing does not depend on the window's state; that state just decides what is
        // written afterwards.
        EXPECT_EQ(closed, (std::vector<std::string>{"InfoPaneVisible", "EventJournalVisible", "TanksFormVisible",
                                                    "WareSellJournalVisible"}))
            << "no level gauge on the station: its window is left alone";
        TRudApp next(*data, *timers, hooks);
        // This second Initialise finds the visibility values already there and must leave them as
        // they are. If it wrote its defaults again, AfterStart would restore nothing.
        next.Initialise({});
        next.AfterStart();
        EXPECT_EQ(restored, r.restored);
    }
    core::ResetProgramOptions();
}

// Follows NumLock through the tick and the exit, and the hidden pump sides through saving, loading
// and parsing.
TEST_F(RudAppStart, NumLockAndHiddenSides)
{
    auto app = App();
    app->Initialise({});
    numLock = false;
    // The first tick finds NumLock off and presses once, which turns it on; the second finds it on
    // and does nothing. A handler that pressed on each tick would switch it back off.
    app->Timer300ms();
    EXPECT_EQ(presses, 1);
    app->Timer300ms();
    EXPECT_EQ(presses, 1) << "on now";
    app->SetTerminating();
    numLock = false;
    app->Timer300ms();
    EXPECT_EQ(presses, 1) << "not while the program ends";

    EXPECT_TRUE(app->LoadHiddenPumpSides(false).empty()) << "no value";
    app->SaveHiddenPumpSides({2, 5});
    EXPECT_EQ(app->LoadHiddenPumpSides(false), (std::set<std::int32_t>{2, 5}));
    EXPECT_TRUE(app->LoadHiddenPumpSides(true).empty()) << "main computer without a workstation table";
    // One bad item voids the list: "1;x" gives an empty set, not {1}. A blank after the comma is
    // accepted, and 99999999999 does not fit the 32-bit side number (at most 2147483647), so it
    // too gives an empty set and not a truncated number.
    struct Text {
        const char* text;
        std::set<std::int32_t> sides;
    } texts[] = {{"1,3", {1, 3}}, {"", {}}, {"1;x", {}}, {"7, 8", {7, 8}}, {"99999999999", {}}};
    for (const Text& t : texts) EXPECT_EQ(ParsePumpSides(t.text), t.sides) << t.text;

    // The exit gives NumLock back as the start found it.
    struct Row {
        const char* name;
        bool atStart, atExit;
        int presses;
    } rows[] = {{"off at the start, on now", false, true, 1},
                {"on at the start and now", true, true, 0},
                {"on at the start, off now", true, false, 1},
                {"off at the start and now", false, false, 0}};
    app.reset();  // one application object at a time
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        numLock = r.atStart;
        auto started = App();
        started->Initialise({});
        numLock = r.atExit;
        // Reset after Initialise, so that what is counted is the work of RestoreNumLock. It
        // presses exactly when the two states differ: off at the start and on at the exit takes
        // one press, equal states take none.
        presses = 0;
        started->RestoreNumLock();
        EXPECT_EQ(presses, r.presses);
        EXPECT_EQ(numLock, r.atStart);
    }
}

}  // namespace

// ---- prices on the displays and the pylon ----

namespace {

// The stations' tables hold port numbers counted from zero, the device names count from one: 61 in
// the table is COM62. This is why the pylon's path is registered under kComPylon + 1, that is 63.
constexpr int kComDisplay = 61;  // the table's COM62
constexpr int kComPylon = 62;

// Whether a frame of the line carries the text (a price as the unit shows
// it); the main thread's queue is served meanwhile (the pylon's thread
// reports there). What the line got otherwise goes to seen.
bool LineShows(devices::TPriceLineSimulator& line, const std::string& text, rtl::HeadlessDispatcher& dispatcher,
               std::string& seen)
{
    // The wait is bounded: 1000 turns of 50 ms move the test's clock by 50 seconds, while at least
    // 2 seconds of real time pass. A text that never arrives ends in false and not in a hang.
    for (int i = 0; i < 1000; ++i) {
        // Emptied on each pass, so after a failure it holds the frames of the last look once each,
        // and not the same frames repeated for every turn.
        seen.clear();
        for (const auto& frame : line.Frames()) {
            const std::string data(frame.data.begin(), frame.data.end());
            if (data.find(text) != std::string::npos)
                return true;
            seen += "[" + data + "]";
        }
        dispatcher.ProcessPending();
        // The lines' answer times run on the test's clock.
        pumps::testing::FakeTime::AdvanceMs(50);
        // Real time has to pass as well: the simulated clock alone gives the device threads no
        // chance to run.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Until the displays' updaters and the pylon's request are through, the
// test's clock running for their answer times.
void SettleFrontDevices(rtl::HeadlessDispatcher& dispatcher)
{
    devices::TFrontDevices& f = devices::FrontDevices();
    // Waiting with 0 merely polls a display's updaters, so this thread stays free to serve the
    // dispatcher and move the clock. The pylon pointer is tested first because a station may have
    // none.
    auto busy = [&f] {
        for (std::size_t i = 0; i < f.priceDisplays.Count(); ++i)
            if (!f.priceDisplays.At(i).WaitUpdaters(0))
                return true;
        return f.stella && f.stella->IsRequestPending();
    };
    // Gives up after 5000 turns even when something is still busy, and does not report it; the
    // check that follows in the caller has to notice.
    for (int i = 0; i < 5000 && busy(); ++i) {
        dispatcher.ProcessPending();
        pumps::testing::FakeTime::AdvanceMs(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The main workstation with a price display module and the price pylon on
// simulated lines, its front devices started as the program starts them.
class RudAppPrices : public station::testing::ServicesFixture {
protected:
    // Both simulators stand before the COM table, whose initialiser already needs the display's
    // path. Moving the table above them would read a member not yet constructed.
    devices::TPriceLineSimulator display;
    devices::TPriceLineSimulator pylon;
    os::testing::ComTable comTable{"rud_app_prices_com", kComDisplay, display.SlavePath()};
    std::vector<std::pair<TAppTimer, bool>> timerCalls;

    void Options(TStationServicesOptions& o) override
    {
        // The table helper registers the display's port alone, so the pylon's is added by hand
        // here and taken out again in TearDown.
        os::SetComPortDevicePath(kComPylon + 1, pylon.SlavePath());
        devices::FrontDevices().stellaTiming.paceMs = 0;
        o.frontDevices = true;
    }
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("insert into PriceDisplays (PriceDispAddr, ComPort, ComChannel, Params) values (1, ?, 0, 'n1:1')",
               {rtl::Variant(kComDisplay)});
        c.Exec("update Devices set StellaPort = ?, StellaChannel = 0, StellaParams = 'a1:3;t1:2;', "
               "StellaParams2 = 'f1:95' where WSID = 0",
               {rtl::Variant(kComPylon)});
    }
    void TearDown() override
    {
        // The devices are left to finish while dispatcher, clock and lines still exist. The base
        // class then takes the services down, and the port path and the timing, both global, are
        // put back last.
        SettleFrontDevices(dispatcher);
        ServicesFixture::TearDown();
        os::SetComPortDevicePath(kComPylon + 1, "");
        devices::FrontDevices().stellaTiming = devices::TStellaTiming{};
    }
};

// A price changed under "&Цены" reaches the display and the pylon on the
// next tick of the 10 s timer, which the start switched on because both
// are there.
TEST_F(RudAppPrices, APriceChangeReachesTheDisplayAndThePylon)
{
    // Fatal checks, because the rest is meaningless without both devices. The texts of the message
    // boxes are printed since a device that failed to start is likely to have said why there.
    ASSERT_TRUE(devices::FrontDevices().priceDisplays.Active()) << boxes.Texts();
    ASSERT_NE(devices::FrontDevices().stella, nullptr) << boxes.Texts();
    TAppHooks hooks;
    hooks.enableTimer = [this](TAppTimer t, bool on) { timerCalls.emplace_back(t, on); };
    TRudApp app(*data, *timers, hooks);
    app.Initialise({});
    EXPECT_TRUE(app.TimerEnabled(TAppTimer::PriceDisplayUpdate));
    EXPECT_EQ(IntervalOf(TAppTimer::PriceDisplayUpdate), 10000);

    // The operator's new price of АИ-95 (the display's first position is
    // АИ-92, the first product): the dialog writes the table, the data
    // module loads it.
    connection->Exec("update prodstat set Price = 61.23 where ProductCode = 92");
    connection->Exec("update prodstat set Price = 58.76 where ProductCode = 95");
    {
        // The pumps take the new prices from their pollers, which run on
        // threads of their own in the program.
        std::atomic<bool> loaded{false};
        // LoadProductPrices occupies this thread, so a second one turns the pollers and the clock
        // until it returns. The flag is atomic because both threads use it, and the join comes
        // before the flag goes out of scope.
        std::thread pollers([&loaded] {
            while (!loaded) {
                for (pumps::TPumpPoller* poller : pumps::PumpPollers())
                    poller->RunOnce();
                pumps::testing::FakeTime::AdvanceMs(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        data->LoadProductPrices();
        loaded = true;
        pollers.join();
    }
    SettleFrontDevices(dispatcher);
    // Cleared after settling and before the tick, so a frame found below was sent because of this
    // tick and not left over from the start or the loading of the prices.
    display.Clear();
    pylon.Clear();
    app.PriceDisplayUpdateTimer();
    std::string seen;
    // The two devices are checked with different products and formats: the display writes the
    // price of 92 with a dash, 61-23, and the pylon that of 95 with a point, 58.76. Mixing up
    // products or lines would therefore show.
    EXPECT_TRUE(LineShows(display, "61-23", dispatcher, seen)) << "the display module shows the new price: " << seen;
    EXPECT_TRUE(LineShows(pylon, "58.76", dispatcher, seen)) << "the pylon's price unit shows the new price: " << seen;

    // A terminating program feeds nothing.
    SettleFrontDevices(dispatcher);
    display.Clear();
    app.SetTerminating();
    app.PriceDisplayUpdateTimer();
    // Settling gives a wrongly sent frame time to arrive. Checking for an empty line straight
    // after the call could pass too early.
    SettleFrontDevices(dispatcher);
    EXPECT_TRUE(display.Frames().empty());
}

// Without a display and a pylon the timer stays off.
TEST_F(RudAppStart, PriceDisplayTimerOnlyWithDisplaysOrThePylon)
{
    TAppHooks hooks;
    hooks.enableTimer = [this](TAppTimer t, bool on) { timerCalls.emplace_back(t, on); };
    TRudApp app(*data, *timers, hooks);
    app.Initialise({});
    EXPECT_FALSE(app.TimerEnabled(TAppTimer::PriceDisplayUpdate));
    // Looks at the hook as well as the application's own record. Switching the timer off is
    // allowed; a call that switches it on, even for a moment, is not.
    for (const auto& [t, on] : timerCalls) EXPECT_FALSE(t == TAppTimer::PriceDisplayUpdate && on);
}

// The main computer's tanks switched at the start by their pumps, on a
// channel controller whose inlet inputs follow for some tanks only.
class RudAppTanks : public station::testing::ServicesFixture {};

// A controller without hardware: it remembers the last state asked of each channel and answers
// from that. The map doubles as a record of which channels were switched at all.
class ScriptedValves : public pumps::IValveChannels {
public:
    std::map<std::int32_t, bool> switched;
    std::set<std::int32_t> stuck;  // inlet inputs that never follow
    int refreshes = 0;
    void Switch(std::int32_t channel, bool on) override { switched[channel] = on; }
    void RefreshState() override { ++refreshes; }
    std::int32_t InputState(std::int32_t channel) override
    {
        // Answers 0 for a stuck channel and for one never switched, 2 for on and 1 for off. A
        // stuck channel thus never confirms the state that was asked for, whichever it was.
        if (stuck.count(channel)) return 0;
        const auto it = switched.find(channel);
        return it == switched.end() ? 0 : (it->second ? 2 : 1);
    }
};

TEST_F(RudAppTanks, TheTanksValvesFollowTheirPumpsAtTheStartAndTheStuckOnesAreShownTogether)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_TRUE(fc.site.mainComputer);
    const std::vector<pumps::TTank*> tanks = fc.tanks.Items();
    ASSERT_GE(tanks.size(), 2u);
    std::int32_t channel = 10;
    for (pumps::TTank* t : tanks) {
        // Outputs are numbered from 10 and inlets lie 100 above them: the first tank switches 10
        // and answers on 110, the second uses 11 and 111.
        t->SwitchChannelNumber = channel;
        t->SwitchInletChannelNumber = channel + 100;
        ++channel;
    }
    ScriptedValves valves;
    // The inputs answer on the inlet channels: mirror the switch outputs.
    struct Mirror : pumps::IValveChannels {
        ScriptedValves& v;
        explicit Mirror(ScriptedValves& v) : v(v) {}
        void Switch(std::int32_t channel, bool on) override { v.Switch(channel, on); }
        void RefreshState() override { v.RefreshState(); }
        // Leads an inlet back to its output, so 111 asks for the state of 11. The stuck set is
        // consulted after this step and must therefore hold output numbers.
        std::int32_t InputState(std::int32_t channel) override { return v.InputState(channel - 100); }
    } mirror(valves);
    valves.stuck = {tanks[1]->SwitchChannelNumber};
    // The forecourt keeps a plain pointer to a local object. It is cleared as soon as the
    // application is gone, before the object itself goes.
    fc.services.valves = &mirror;
    boxes.Clear();
    TAppHooks hooks;
    {
        TRudApp app(*data, *timers, hooks);
        app.Initialise({});
    }
    fc.services.valves = nullptr;
    for (pumps::TTank* t : tanks)
        EXPECT_EQ(valves.switched.count(t->SwitchChannelNumber), 1u) << "tank " << t->TankNo << " switched";
    EXPECT_EQ(valves.refreshes, 1) << "the states asked once, after every valve was set";
    // Whether a tank is to be connected or disconnected follows from its pumps, so the expected
    // verb is taken from what was actually asked of the second tank's valve.
    const std::string expected = std::string("Подключение резервуаров: Не удалось ") +
                                 (valves.switched[tanks[1]->SwitchChannelNumber] ? "подключить" : "отключить") +
                                 " резервуар №" + std::to_string(tanks[1]->TankNo);
    EXPECT_NE(boxes.Texts().find(expected), std::string::npos) << boxes.Texts();
    // The line break after the number keeps tank 1 from being found inside a line about tank 10.
    EXPECT_EQ(boxes.Texts().find("резервуар №" + std::to_string(tanks[0]->TankNo) + "\n"), std::string::npos)
        << "the tank that followed is not listed";

    // A secondary workstation leaves the valves to the main one.
    valves.switched.clear();
    fc.site.mainComputer = false;
    fc.services.valves = &mirror;
    {
        TRudApp secondary(*data, *timers, hooks);
        secondary.Initialise({});
    }
    fc.services.valves = nullptr;
    fc.site.mainComputer = true;
    EXPECT_TRUE(valves.switched.empty());
}


// The channel controller's channels once the tanks' valves are set at the
// start: a channel that failed is shown in the box of the channels with its
// error; settled ones are logged as one line of their states.
TEST_F(RudAppTanks, TheChannelsAreCheckedOnceTheValvesAreSet)
{
    pumps::TForecourt& fc = data->Forecourt();
    ScriptedValves valves;
    // Log level and line hook belong to the whole process, so the earlier values are kept and put
    // back at the end.
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelLog);
    struct Case {
        const char* name;
        std::uint8_t third;
        bool boxed;
    } cases[] = {
        {"every channel settled", 1, false},
        {"a channel that does not switch on", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = std::shared_ptr<devices::TCCD>(devices::CreateRemoteChannelController());
        for (std::int32_t ch : {1, 2, 3}) controller->RegisterChannel(ch);
        controller->SetStateValue(1, 1);
        controller->SetStateValue(2, 2);
        // Channel 3 is the one that varies. States 1 and 2 appear in the log line as "-" and "+",
        // while 3 makes the check report that the channel could not be switched on.
        controller->SetStateValue(3, c.third);
        devices::FrontDevices().forecourtController = controller;
        std::vector<std::string> logged;
        const core::LogLineHook previous = core::SetOnLogLine([&logged](const std::string& l) { logged.push_back(l); });
        fc.services.valves = &valves;
        boxes.Clear();
        {
            TAppHooks hooks;
            TRudApp app(*data, *timers, hooks);
            app.Initialise({});
        }
        // The hook refers to the local list, so the previous one returns before that list goes out
        // of scope.
        core::SetOnLogLine(previous);
        fc.services.valves = nullptr;
        devices::FrontDevices().forecourtController.reset();
        const bool boxed = boxes.Texts().find("Управление внешними каналами: Канал 3: Не удалось включить канал.") !=
                           std::string::npos;
        EXPECT_EQ(boxed, c.boxed) << boxes.Texts();
        const bool statesLogged = std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
            return l.find("Каналы: 1:- 2:+ 3:") != std::string::npos;
        });
        // The line of states and the box exclude each other: a failed channel gives the box and no
        // line. The searched text stops after "3:", so the sign of the third channel is left open.
        EXPECT_EQ(statesLogged, !c.boxed);
    }
    core::SetLogLevel(level);
}

}  // namespace
