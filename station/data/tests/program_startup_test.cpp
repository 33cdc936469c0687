/*
 * Checks how the workstation program starts, first as rules called within the test process and
 * then as real processes. The rule tests set the process-wide command line, log hook, log level
 * and mode, call one start-up function and compare its answer, the recorded boxes and the log
 * lines; the fixture puts that state back. The StartWork tests add a demo station database and the
 * pump drivers, and rebuild both for each case of their tables. The process tests build a station
 * folder, spawn the program or the demo maker on it, wait for a line in the log and stop the
 * program with SIGTERM.
 */
#include "station/data/program_startup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/shell_services.h"
#include "core/drivers/observable_model.h"
#include "data/db/station_demo.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade_seed.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/serial/app_utils.h"
#include "devices/serial/tests/recording_kit.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/app_mode.h"
#include "station/data/evts.h"
#include "station/data/start_work.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that a child
// inherits the test's environment, including a variable set just before the spawn.
extern char** environ;

namespace {

// Records every box; can fail inside one, as a broken window would.
class Dialogs final : public serial::testing::RecordingKit {
public:
    // The box is recorded before the throw, so a test can see that it was asked for even when
    // showing it failed.
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        const int answer = RecordingKit::ShowMessage(r);
        if (throwFromBox)
            throw rtl::Exception("ящик сломан");
        return answer;
    }
    // Joins caption and text, so that one comparison of strings checks the number of boxes, their
    // order and both parts of each.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const Box& b : shown)
            out.push_back(b.caption + " | " + b.text);
        return out;
    }
    bool throwFromBox = false;
};

// Keeps the process-wide state of the start-up rules within one test. SetUp and TearDown may run
// several times in a test, because StartWorkTest calls them for each case, so both have to bear
// repetition.
class StartUpRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests set up again per case: the hook from before the test
        // is the one to put back.
        core::LogLineHook before = core::SetOnLogLine([this](const std::string& line) { log_.push_back(line); });
        // On a second SetUp the hook handed back is the fixture's own lambda, which holds this.
        // Saving it would make TearDown install a hook into a fixture that is soon destroyed, so
        // only the first one is kept.
        if (!hookSaved_) {
            previousHook_ = std::move(before);
            hookSaved_ = true;
        }
    }
    void TearDown() override
    {
        // The saved hook is copied and not moved out, because a later TearDown of the same test
        // needs it again.
        core::SetOnLogLine(previousHook_);
        core::SetLogLevel(core::kLogLevelDefault);
        station::SetAppMode(0);
        os::SetCommandLine(std::vector<std::string>{"prog"});
    }
    rtl::testing::ScopedDispatcher dispatcher_;
    Dialogs dialogs_;
    core::LogLineHook previousHook_;
    bool hookSaved_ = false;
    std::vector<std::string> log_;
};

TEST_F(StartUpRules, LogSizeAndStartDelayFromTheCommandLine)
{
    // Without a usable value the log size is 32 and the delay 0. The two differ in what they say:
    // a word after -LogSize brings a box, while -LogSize as the last argument and a delay that is
    // no number fall back silently.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int logSize;
        int startDelay;
        bool complaint;
    } cases[] = {
        {"nothing given", {}, 32, 0, false},
        {"-LogSize followed by 64", {"-LogSize", "64"}, 64, 0, false},
        {"-LogSize with 64 after a colon", {"-LogSize:64"}, 64, 0, false},
        {"-LogSize as the last argument", {"-LogSize"}, 32, 0, false},
        {"-LogSize followed by a word", {"-LogSize", "много"}, 32, 0, true},
        {"start delay of 5 seconds", {"-StartDelay:5"}, 32, 5, false},
        {"start delay that is no number", {"-StartDelay", "x"}, 32, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first element takes the place of the program name, as in argv; the switches come
        // after it.
        std::vector<std::string> args{"forecourt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        os::SetCommandLine(args);
        dialogs_.shown.clear();
        EXPECT_EQ(station::LogSizeFromCommandLine(), c.logSize);
        EXPECT_EQ(station::StartDelayFromCommandLine(), c.startDelay);
        EXPECT_EQ(dialogs_.Boxes(), c.complaint ? std::vector<std::string>{"Ошибка | Неправильный параметр LogSize."}
                                              : std::vector<std::string>{});
    }
}

// In shell mode the start waits as the user's settings say
// ("StartDelayInShellMode"), whatever the switch; elsewhere the switch
// counts.
TEST_F(StartUpRules, TheStartDelayOfTheShellModeComesFromTheSettings)
{
    const std::string folder = os::testing::FreshTestFolder("start_delay_shell");
    // Points the registry at a fresh folder, so the test neither reads nor changes the settings of
    // the user who runs it. The paths are set back at the end, since they hold for the whole
    // process.
    os::SetRegistryFolders(folder + "/user", folder + "/machine");
    struct Case {
        const char* name;
        bool shell;
        int stored;  // -1: none, -2: a text
        int delay;
    } cases[] = {
        {"not the shell: the switch", false, 7, 5},
        {"the shell: the setting, not the switch", true, 7, 7},
        {"the shell without the setting waits for nothing", true, -1, 0},
        {"a setting that is no number delays nothing", true, -2, 0},
    };
    // The switch asks for 5 seconds in each case, while the stored setting is 7. The answer
    // therefore tells which source was used: 5 outside the shell, 7 inside it.
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-StartDelay:5"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            os::TRegistry reg(os::RegRoot::CurrentUser);
            ASSERT_TRUE(reg.OpenKey("Software\\Nirtek Systems", true));
            // The value is removed first, because the cases share one folder: without this the
            // case that stores nothing would still find the 7 of the case before it. The block
            // ends before the delay is read, which also ends the writer's key object.
            reg.DeleteValue("StartDelayInShellMode");
            if (c.stored >= 0)
                reg.WriteInteger("StartDelayInShellMode", c.stored);
            else if (c.stored == -2)
                reg.WriteString("StartDelayInShellMode", "долго");
        }
        EXPECT_EQ(station::StartDelaySeconds(c.shell), c.delay);
    }
    os::SetRegistryFolders("", "");
}

// Under a debugger every line is logged, unless -nodbglog (in any of the
// switch forms) keeps the level the command line gives.
TEST_F(StartUpRules, EveryLogLineUnderADebuggerUnlessNoDbgLog)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool underDebugger;
        int level;
    } cases[] = {
        {"not under a debugger", {"-Log"}, false, core::kLogLevelLog},
        {"under a debugger", {"-Log"}, true, core::kLogLevelExtraLog},
        {"under a debugger without a level switch", {}, true, core::kLogLevelExtraLog},
        {"under a debugger with -nodbglog", {"-Log", "-nodbglog"}, true, core::kLogLevelLog},
        {"under a debugger with /nodbglog", {"/nodbglog"}, true, core::kLogLevelDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"forecourt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        os::SetCommandLine(args);
        // The level from the switches has to be in place first, because the next call either
        // raises it or leaves it. With -Log under a debugger it goes from the Log level to
        // ExtraLog; with -nodbglog added it stays at Log.
        core::SetLogLevel(core::LogLevelFromCommandLine());
        station::RaiseLogLevelUnderDebugger(c.underDebugger);
        EXPECT_EQ(core::GetLogLevel(), c.level);
    }
}

// The log's start line is left out only for a station on a RAM disk whose
// log level stays below FullLog.
TEST(LogStartLine, LeftOutOnlyOnARamDiskBelowFullLog)
{
    const std::string disk = os::testing::FreshTestFolder("start_line_disk");
    // Both the level and the folder are needed to leave the line out. /dev/shm is a RAM disk on
    // Linux: there Log gives false and FullLog true, while on the ordinary folder even the level
    // NoLog gives true.
    struct Case {
        const char* name;
        int level;
        std::string folder;
        bool wanted;
    } cases[] = {
        {"default level on a disk", core::kLogLevelDefault, disk, true},
        {"no log on a disk", core::kLogLevelNoLog, disk, true},
        {"default level on a RAM disk", core::kLogLevelDefault, "/dev/shm", false},
        {"Log on a RAM disk", core::kLogLevelLog, "/dev/shm", false},
        {"FullLog on a RAM disk", core::kLogLevelFullLog, "/dev/shm", true},
        {"ExtraLog on a RAM disk", core::kLogLevelExtraLog, "/dev/shm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(station::LogStartLineWanted(c.level, c.folder), c.wanted);
    }
}

// The start-up's shell-mode step: only the switch here (the test user has
// no shell of its own), and a shell's fatal halt powers the computer off.
TEST_F(StartUpRules, ShellModeFromTheSwitchAndTheFatalHaltThatFollowsIt)
{
    for (const bool shell : {false, true}) {
        SCOPED_TRACE(shell ? "RunsAsShell" : "no switch");
        os::SetCommandLine(shell ? std::vector<std::string>{"forecourt", "-RunsAsShell"}
                                 : std::vector<std::string>{"forecourt"});
        station::DetectShellMode();
        EXPECT_EQ(core::RunsAsShell(), shell);
        EXPECT_EQ(serial::PowerOffOnFatalHalt(), shell);
        // Both flags belong to the process, so they are cleared after each pass. Otherwise a shell
        // mode found here would still hold in later tests.
        core::SetRunsAsShell(false);
        serial::SetPowerOffOnFatalHalt(false);
    }
}

TEST_F(StartUpRules, RunningExceptionsAreLoggedAndShownOnlyWhenAttended)
{
    core::SetLogLevel(core::kLogLevelLog);
    // The box adds a full stop to the message and the log line does not. When the box throws, its
    // own message goes to the log as a second line and no further box is tried, which keeps a
    // broken window from reporting itself without end.
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool boxThrows;
        std::vector<std::string> boxes;
        std::vector<std::string> logged;
    } cases[] = {
        {"attended: logged and shown", 0, false, {"Ошибка | сбой."}, {"APP] сбой"}},
        {"unattended: logged only", 3, false, {}, {"APP] сбой"}},
        {"the box itself fails: a recursive report, not shown", 0, true, {"Ошибка | сбой."},
         {"APP] сбой", "APP] RECURSIVE EXCEPTION: ящик сломан"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station::SetAppMode(c.mode);
        dialogs_.shown.clear();
        dialogs_.throwFromBox = c.boxThrows;
        log_.clear();
        station::TAppExceptionHandler handler;
        std::vector<std::string> passedOn;
        // The callback has to receive the message in each of the cases, whether the box was shown,
        // left out or failed.
        handler.onAppException = [&](const std::string& m) { passedOn.push_back(m); };
        handler.HandleException("сбой");
        EXPECT_EQ(dialogs_.Boxes(), c.boxes);
        ASSERT_EQ(log_.size(), c.logged.size());
        for (std::size_t i = 0; i < log_.size(); ++i)
            EXPECT_NE(log_[i].find(c.logged[i]), std::string::npos) << log_[i];
        EXPECT_EQ(passedOn, std::vector<std::string>{"сбой"});
        // The handler is ready for the next one.
        dialogs_.throwFromBox = false;
        log_.clear();
        // A mark of "already reporting" left behind by the failed box would turn this second
        // exception into a recursive one. One log line shows that the handler started afresh.
        handler.HandleException("второй");
        EXPECT_EQ(log_.size(), 1u);
    }
}

// A type that gives no mode ends the start, and the reason is then shown to the user, so the two
// results have to agree: a mode comes with an empty reason, nullopt with a text. Types 2 and 20
// have a name but no mode here; type 6 has neither, and its text gives the number.
TEST_F(StartUpRules, WorkplaceTypesChooseTheMode)
{
    struct Case {
        const char* name;
        int type;
        std::optional<std::uint8_t> mode;
        const char* reason;
    } cases[] = {
        {"filling station", 0, 0, ""},
        {"station with a shop", 1, 0, ""},
        {"shop", 3, 0, ""},
        {"oil depot loading point", 8, 0, ""},
        {"payment terminal", 4, 3, ""},
        {"station manager", 21, 2, ""},
        {"card terminal", 7, 4, ""},
        {"warehouse ends the start", 2, std::nullopt, "Неправильный режим основного рабочего места: Склад"},
        {"tank monitor ends the start", 20, std::nullopt,
         "Неправильный режим основного рабочего места: Монитор резервуаров"},
        {"a type without a name", 6, std::nullopt, "invalid workplace type: 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old text has to be cleared on success too, or a reason from an earlier call would
        // stand beside a valid mode.
        std::string reason = "stale";
        EXPECT_EQ(station::AppModeOfWorkplaceType(c.type, reason), c.mode);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ApplicationTitle, TheWorkplaceTypeNamesTheProgram)
{
    const struct {
        std::int32_t type;
        const char* title;
        bool known;
    } cases[] = {
        {0, "Нирт АЗС", true},        {1, "Нирт АЗС", true},       {3, "Нирт АЗС", true},
        {4, "Нирт ТСА", true},        {7, "Нирт Терминал карт", true}, {8, "Нирт Нефтебаза", true},
        {21, "Нирт Менеджер АЗС", true}, {2, "Нирт ?????", false},  {20, "Нирт ?????", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Starts as the opposite of the expected answer, so the check fails if the call does not
        // write the flag.
        bool known = !c.known;
        EXPECT_EQ(station::ApplicationTitle(c.type, &known), c.title);
        EXPECT_EQ(known, c.known);
    }
}

// The setups add up in one database, so the order of the cases matters. After the operators are
// deleted, deleting the pumps changes the fault to the pumps, and deleting the tanks changes it to
// the tanks, although the earlier faults are still there. Mode 4 passes on that same emptied
// station until the afscfg row goes too.
TEST(ConfigurationCheck, FirstFaultWinsAndTheCardTerminalNeedsOnlyTheConfiguration)
{
    const auto station = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("configuration_check"));
    db::TSqliteDeskConnection c(station.DbPath);
    struct Case {
        const char* name;
        const char* setup;
        std::uint8_t mode;
        const char* fault;
    } cases[] = {
        {"complete station", "", 0, ""},
        {"no operators", "DELETE FROM Operators", 0, "не задан ни один оператор."},
        {"no pumps comes before no operators", "DELETE FROM pumps", 0, "не задана ни одна ТРК."},
        {"no tanks comes before no pumps", "DELETE FROM tanks", 0, "не задан ни один резервуар."},
        {"card terminal without tanks", "", 4, ""},
        {"no configuration row", "DELETE FROM afscfg", 0, "не заданы параметры объекта."},
        {"card terminal without configuration", "", 4, "не заданы параметры объекта."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (*k.setup)
            c.Exec(k.setup);
        EXPECT_EQ(station::ConfigurationFault(c, k.mode), k.fault);
    }
}

// Adds a demo station and the pump drivers to the start-up rules. A test that runs a table calls
// SetUp and TearDown itself, so that each case begins with an unchanged station.
class StartWorkTest : public StartUpRules {
protected:
    void SetUp() override
    {
        StartUpRules::SetUp();
        // The driver registry is shared by the process, so it is emptied before the drivers are
        // registered; SetUp can then run again within one test.
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("start_work"));
        connection_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
    }
    void TearDown() override
    {
        // The pollers are told to end and waited for before the registry is cleared, so that a
        // poller still finishing its round does not meet a registry without drivers.
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        pumps::ClearPumpDriverRegistry();
        StartUpRules::TearDown();
    }
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> connection_;
};

TEST_F(StartWorkTest, ChecksModeAndRelayRowsBeforeTheForecourt)
{
    // A fault is shown but does not stop the load: without operators the six pumps are still
    // there. Only this workstation's relay row, WSID 0, is mended. Left closing, it is reopened
    // and counted; if it is absent, a closed one is added, even when workstation 2 has a row of
    // its own.
    struct Case {
        const char* name;
        const char* setup;
        const char* fault;
        std::uint8_t mode;
        int reopened;
        std::size_t pumps;
        bool rowAdded = false;
    } cases[] = {
        {"demo station", "", "", 0, 0, 6},
        {"no tanks: the error is shown and the start goes on", "DELETE FROM pumps; DELETE FROM tanks",
         "не задан ни один резервуар.", 0, 0, 0},
        {"no operators", "DELETE FROM Operators", "не задан ни один оператор.", 0, 0, 6},
        {"a relay row left closing is reopened", "UPDATE Relay SET Closing = 1, InProgress = 0", "", 0, 1, 6},
        {"another workstation's closing row is its own business",
         "INSERT INTO Relay (RelayID, WSID, InProgress, Closing) VALUES (1, 2, 0, 1)", "", 0, 0, 6},
        {"station manager's workplace", "UPDATE afscfg SET MainWorkplaceType = 21", "", 2, 0, 6},
        {"workplace type not set", "UPDATE afscfg SET MainWorkplaceType = NULL", "", 0, 0, 6},
        {"a workstation without its relay row gets a closed one", "DELETE FROM Relay", "", 0, 0, 6, true},
        {"another workstation's row is not this one's",
         "DELETE FROM Relay; INSERT INTO Relay (RelayID, WSID, InProgress, Closing) VALUES (1, 2, 1, 0)", "", 0, 0, 6,
         true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The setup is cut at each ';', so no text literal in it may contain one. The blank pieces
        // of an empty setup or of a trailing ';' are not run.
        for (const std::string& sql : rtl::text::Split(c.setup, ';'))
            if (!rtl::text::Trim(sql).empty())
                connection_->Exec(sql);
        dialogs_.shown.clear();
        {
            // The data object lives in its own block, so it is gone before the tables are read
            // below and before TearDown stops the pollers.
            station::TData data(*connection_);
            station::TForecourtLoadOptions options;
            // A fixed date keeps the load independent of the day on which the test runs.
            options.today = rtl::EncodeDate(2026, 12, 17);
            const station::TStartWorkResult r = station::StartWork(data, options);
            EXPECT_EQ(r.configurationFault, c.fault);
            EXPECT_EQ(dialogs_.shown.size(), *c.fault ? 1u : 0u);
            EXPECT_EQ(r.appMode, c.mode);
            EXPECT_EQ(station::GetAppMode(), c.mode);
            EXPECT_EQ(r.reopenedRelays, c.reopened);
            EXPECT_EQ(r.relayRowAdded, c.rowAdded);
            EXPECT_EQ(data.Forecourt().pumps.Count(), c.pumps);
        }
        // Whatever the setup left, the start has to end with exactly one row for workstation 0,
        // and with that row not closing. Its InProgress is 1 only after a reopening: Closing = 1
        // with InProgress = 0 becomes 0 and 1.
        EXPECT_EQ(rtl::VarToInt(
                      connection_->Query("SELECT count(*) FROM Relay WHERE WSID = 0 AND Closing <> 0").Rows[0][0]),
                  0);
        EXPECT_EQ(rtl::VarToInt(connection_->Query("SELECT count(*) FROM Relay WHERE WSID = 0").Rows[0][0]), 1);
        EXPECT_EQ(rtl::VarToInt(connection_->Query("SELECT InProgress FROM Relay WHERE WSID = 0").Rows[0][0]),
                  c.reopened ? 1 : 0);
        TearDown();
    }
}

TEST_F(StartWorkTest, ProgramOptionsComeFromTheConfigurationRow)
{
    struct Case {
        const char* name;
        const char* flags;
        bool disableCash;
        bool discounts;
    } cases[] = {
        {"no options", "Flags = 0, Flags3 = 0", false, false},
        {"cash payments disabled", "Flags = 524288, Flags3 = 0", true, false},
        {"discount support in the third chunk", "Flags = 0, Flags3 = 128", false, true},
        {"null chunks are no options", "Flags = NULL, Flags3 = NULL", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options live in the process and not in the database object, so those of the case before
        // are cleared first, and the last ones after the loop.
        core::ResetProgramOptions();
        connection_->Exec(std::string("UPDATE afscfg SET ") + c.flags);
        station::LoadProgramOptions(*connection_);
        EXPECT_EQ(core::DisableCashPayments(), c.disableCash);
        EXPECT_EQ(core::DiscountSupport(), c.discounts);
    }
    core::ResetProgramOptions();
}

// The workplace type of the workstation settles what it sells and how its
// orders are paid: a secondary one's type is its own "Wkst" row, only a
// station with a shop (or a shop) sells wares, a loading point takes no cash
// and starts its orders as wholesale.
TEST_F(StartWorkTest, TheWorkplaceTypeSettlesOptionsAndTheDefaultPayment)
{
    // The literal is above the range of a signed 32-bit number, hence the cast from unsigned. The
    // cases expect it as the payment type where the operator has to choose.
    constexpr std::int32_t kNone = static_cast<std::int32_t>(0x80000001u);
    // Some rows differ by one bit: 524418 is 524290 plus 128, and only with that bit do the coupon
    // kinds count. Of the three card terminals, number 6 belongs to workstation 1 and number 9 is
    // turned off, so terminal 5 is the default: its FuelPaymentID 2 gives 0x50000001 + 2 =
    // 0x50000003, and subId is 5. With an account list the payment stays open although singleKind
    // is true.
    struct Case {
        const char* name;
        bool mainComputer;
        std::int32_t wsid;
        const char* setup;
        std::int32_t type;
        bool shop, cash, discounts, waitReceipt;
        std::int32_t payment, subId;
        bool single;
    } cases[] = {
        {"the demo station with its shop", true, 0, "", 1, true, true, false, false, 0, -1, false},
        {"a filling station without a shop sells no wares", true, 0,
         "UPDATE afscfg SET MainWorkplaceType = 0, Flags = 2", 0, false, true, false, false, 0, -1, false},
        {"a loading point: no cash, no fuel discounts, wholesale orders", true, 0,
         "UPDATE afscfg SET MainWorkplaceType = 8, Flags = 8388610, Flags3 = 384", 8, false, false, false, false,
         0xFFFF, -1, true},
        {"a secondary workstation takes its own type", false, 1,
         "INSERT INTO Wkst (WSID, ComputerName, TradeObjType) VALUES (1, 'POS1', 0); "
         "UPDATE afscfg SET MainWorkplaceType = 1, Flags = 2",
         0, false, true, false, false, 0, -1, false},
        {"a secondary workstation without its row is a filling station", false, 4,
         "UPDATE afscfg SET MainWorkplaceType = 3, Flags = 2", 0, false, true, false, false, 0, -1, false},
        {"discounts stay where cash is taken", true, 0, "UPDATE afscfg SET Flags3 = 384", 1, true, true, true, false,
         0, -1, false},
        {"cash disabled and nothing else: the operator chooses", true, 0, "UPDATE afscfg SET Flags = 524290", 1, true,
         false, false, false, kNone, -1, false},
        {"the one coupon kind shown", true, 0,
         "UPDATE afscfg SET Flags = 524418; DELETE FROM Coupons; "
         "INSERT INTO Coupons (ID, Name, IsHidden) VALUES (7, 'Аи-92 10 л', 0); "
         "INSERT INTO Coupons (ID, Name, IsHidden) VALUES (3, 'скрытый', 1)",
         1, true, false, false, false, 7, -1, true},
        {"two coupon kinds: the operator chooses", true, 0,
         "UPDATE afscfg SET Flags = 524418; DELETE FROM Coupons; "
         "INSERT INTO Coupons (ID, Name) VALUES (7, 'Аи-92 10 л'); INSERT INTO Coupons (ID, Name) VALUES (8, 'ДТ')",
         1, true, false, false, false, kNone, -1, false},
        {"coupon kinds without the coupon output count nothing", true, 0,
         "UPDATE afscfg SET Flags = 524290; DELETE FROM Coupons; INSERT INTO Coupons (ID, Name) VALUES (7, 'Аи-92')",
         1, true, false, false, false, kNone, -1, false},
        {"the one card terminal of this workstation", true, 0,
         "UPDATE afscfg SET Flags = 524290; DELETE FROM CardTerms; "
         "INSERT INTO CardTerms (TermID, TermName, WSID, TurnedOn, FuelCardSupport, FuelPaymentID) "
         "VALUES (5, 'Терминал', 0, 1, 1, 2); "
         "INSERT INTO CardTerms (TermID, TermName, WSID, TurnedOn, FuelCardSupport, FuelPaymentID) "
         "VALUES (6, 'Чужой', 1, 1, 1, 3); "
         "INSERT INTO CardTerms (TermID, TermName, WSID, TurnedOn, FuelCardSupport, FuelPaymentID) "
         "VALUES (9, 'Выключен', 0, 0, 1, 4)",
         1, true, false, false, false, 0x50000001 + 2, 5, true},
        {"an account list is always the operator's choice", true, 0,
         "UPDATE afscfg SET Flags = 524802; DELETE FROM CardTerms; DELETE FROM Accounts; "
         "INSERT INTO Accounts (AccountNumber, ClientCode) VALUES (12, 1)",
         1, true, false, false, false, kNone, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        core::ResetProgramOptions();
        for (const std::string& sql : rtl::text::Split(c.setup, ';'))
            if (!rtl::text::Trim(sql).empty())
                connection_->Exec(sql);
        {
            station::TData data(*connection_);
            // The identity of the workstation has to be set before StartWork, which decides from
            // it whether the type comes from afscfg or from the Wkst row. With wsid 4 there is no
            // such row, and the type becomes 0 although afscfg says 3.
            data.Forecourt().site.mainComputer = c.mainComputer;
            data.Forecourt().site.wsid = c.wsid;
            station::TForecourtLoadOptions options;
            options.mainComputer = true;  // the demo's pumps on this test's pollers
            options.today = rtl::EncodeDate(2026, 12, 17);
            const station::TStartWorkResult r = station::StartWork(data, options);
            EXPECT_EQ(r.workplaceType, c.type);
            EXPECT_EQ(data.Forecourt().site.workplaceType, c.type);
            EXPECT_EQ(core::ShopSupport(), c.shop);
            EXPECT_EQ(core::DisableCashPayments(), !c.cash);
            EXPECT_EQ(core::DiscountSupport(), c.discounts);
            EXPECT_EQ(core::EnableManualProductDiscounts(), c.discounts);
            EXPECT_EQ(core::WaitReceiptPrintOnPumpStart(), c.waitReceipt);
            EXPECT_EQ(data.DefaultPayment().type, c.payment);
            EXPECT_EQ(data.DefaultPayment().subId, c.subId);
            EXPECT_EQ(data.DefaultPayment().singleKind, c.single);
        }
        core::ResetProgramOptions();
        TearDown();
    }
}

// Each entry into the configurator is recorded once, at the next start of
// the main workstation.
TEST_F(StartWorkTest, AConfiguratorEntryIsLoggedOnce)
{
    std::vector<double> logged;
    // Collects the times instead of writing records, so the test sees both how often an entry is
    // logged and which moment is passed.
    auto log = [&logged](rtl::TDateTime at) { logged.push_back(at.Value()); };
    connection_->Exec("UPDATE afscfg SET LastConfigEntry = NULL, LastLoggedConfigEntry = NULL");
    EXPECT_FALSE(station::LogConfiguratorEntry(*connection_, log)) << "never entered";
    const rtl::TDateTime first = rtl::EncodeDate(2026, 12, 16) + 0.25;
    const rtl::TDateTime second = rtl::EncodeDate(2026, 12, 17) + 0.5;
    // After this update the first call logs and the second finds nothing new, so the call itself
    // has to remember what it logged. A later time in the same column then counts as a new entry.
    connection_->Exec("UPDATE afscfg SET LastConfigEntry = ?", {rtl::Variant(db::StoredDateTime(first))});
    EXPECT_TRUE(station::LogConfiguratorEntry(*connection_, log));
    EXPECT_FALSE(station::LogConfiguratorEntry(*connection_, log)) << "the same entry again";
    connection_->Exec("UPDATE afscfg SET LastConfigEntry = ?", {rtl::Variant(db::StoredDateTime(second))});
    EXPECT_TRUE(station::LogConfiguratorEntry(*connection_, log));
    ASSERT_EQ(logged.size(), 2u);
    // The times have passed through their stored form, so they are compared with a tolerance. A
    // unit is a day, and 1e-6 of it is about 0.09 seconds.
    EXPECT_NEAR(logged[0], first.Value(), 1e-6);
    EXPECT_NEAR(logged[1], second.Value(), 1e-6);
}

// ---- the program itself ----

struct TRun {
    pid_t pid = -1;
    std::string errFile;
};

// Starts the program on a station folder and returns at once; the caller has to end the process
// and collect it with Wait. The folder must end with a slash, because "data" is appended directly.
// Stderr goes to a file that is emptied first, stdout is discarded.
TRun Spawn(const std::string& stationFolder, const std::string& errFile, const std::vector<std::string>& switches = {})
{
    const std::string data = stationFolder + "data";
    std::vector<std::string> args{NR_FORECOURT_PROGRAM, "-DataDir", data, "-DbDir", data + "/db"};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args has to be complete before this loop: a
    // later insertion could move the strings. The closing nullptr marks the end of the list for
    // the child.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    TRun run;
    run.errFile = errFile;
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Gives the exit code, or 128 plus the signal number as a shell does. A program that SIGTERM (15)
// simply kills would give 143, so a 0 after kill() shows that it caught the signal and ended by
// itself.
int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that does not exist yet reads as empty text, which lets the waiting loops begin before
// the program has made its log.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST(ForecourtProgram, SecondCopyEndsBeforeItsLogAndTheFirstRunsOn)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_program") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    const std::string log = station.StationFolder + "data/logs/forecourt.log";

    TRun first = Spawn(station.StationFolder, dir + "first.err");
    // The first copy is ready when its log says so (a bounded wait for a
    // real process, not a timing assertion).
    bool ready = false;
    // 600 tries with pauses of 100 ms allow about a minute; the loop ends as soon as the line is
    // there.
    for (int i = 0; i < 600 && !ready; ++i) {
        ready = ReadFile(log).find("Готов к работе") != std::string::npos;
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ready) << ReadFile(first.errFile);
    EXPECT_NE(ReadFile(log).find("ТРК 6"), std::string::npos);

    // The first copy has to be ready by now, or the two would race and either could be the one
    // turned away. The second says why it ends on stderr, since the log belongs to the first, and
    // exits with 1.
    TRun second = Spawn(station.StationFolder, dir + "second.err");
    EXPECT_EQ(Wait(second.pid), 1);
    EXPECT_NE(ReadFile(second.errFile).find(
                  "Работает Конфигуратор Нирт АЗС или программа запущена повторно, выход."),
              std::string::npos)
        << ReadFile(second.errFile);
    EXPECT_EQ(Count(ReadFile(log), "Лог начат"), 1) << "the second copy must not open the log";

    // The first copy must still be alive after the second has gone: it takes the signal, writes
    // its closing line and exits with 0.
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Wait(first.pid), 0) << ReadFile(first.errFile);
    EXPECT_NE(ReadFile(log).find("Завершение работы"), std::string::npos);
}

// A station whose data folder lies on a RAM disk: the log of a run at the
// default level has no start line, a FullLog run's has it.
TEST(ForecourtProgram, OnARamDiskTheLogStartsWithoutItsStartLineBelowFullLog)
{
    // A writable array, because mkdtemp replaces the six X in place; after a success pattern holds
    // the real folder name.
    char pattern[] = "/dev/shm/nr-start-line-XXXXXX";
    if (!os::DirExists("/dev/shm") || !::mkdtemp(pattern))
        GTEST_SKIP() << "no RAM disk to try on";
    const std::string dir = std::string(pattern) + "/";
    // Removes the folder by destructor, so it also goes when the test ends early. It lies outside
    // the usual test folders and takes up memory while it exists.
    struct Cleanup {
        std::string dir;
        ~Cleanup() { std::filesystem::remove_all(dir); }
    } cleanup{dir};
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    // Runs the program once from start to a clean stop and returns the whole log. The log can
    // already hold the ready line of an earlier run, so the wait is for one more than before, not
    // for the first one found.
    auto runOnce = [&](const std::vector<std::string>& switches) {
        const int readyBefore = Count(ReadFile(log), "Готов к работе");
        TRun run = Spawn(station.StationFolder, dir + "run.err", switches);
        bool ready = false;
        for (int i = 0; i < 600 && !ready; ++i) {
            ready = Count(ReadFile(log), "Готов к работе") > readyBefore;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(ready) << ReadFile(run.errFile);
        kill(run.pid, SIGTERM);
        EXPECT_EQ(Wait(run.pid), 0) << ReadFile(run.errFile);
        return ReadFile(log);
    };
    const std::string first = runOnce({});
    EXPECT_EQ(Count(first, "Лог начат"), 0) << first;
    const std::string second = runOnce({"-FullLog"});
    // Counted over the whole log: the first run gave 0, so the single start line can only come
    // from the FullLog run.
    EXPECT_EQ(Count(second, "Лог начат"), 1) << second;
}

// What scripts/run does: the demo station is made once (a second run keeps
// it as it is), and forecourt opens its main window on it (offscreen here).
TEST(ForecourtProgram, DemoStationOnceThenTheMainWindow)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_window") + "/";
    const std::string folder = dir + "station/";
    // Runs the demo maker to its end and gives its exit code. It is called twice on the same
    // folder: the first call makes the station, the second has to leave it alone.
    auto makeDemo = [&] {
        pid_t pid = -1;
        std::vector<std::string> args{NR_DEMO_STATION_PROGRAM, folder};
        std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return Wait(pid);
    };
    ASSERT_EQ(makeDemo(), 0);
    const std::string dbPath = folder + "data/db/station.db3";
    {
        db::TSqliteDeskConnection c(dbPath);
        EXPECT_EQ(c.Query("SELECT 1 FROM pumps").Rows.size(), 9u) << "three dispensers of three nozzles";
        EXPECT_EQ(c.Query("SELECT 1 FROM Relay WHERE InProgress = 1").Rows.size(), 1u) << "the shift is open";
        // A mark that the maker would not write itself: if the second run built the station anew,
        // the name would be lost. The connection closes with the block, before the maker opens the
        // database again.
        c.Exec("UPDATE afscfg SET Name = 'kept'");
    }
    ASSERT_EQ(makeDemo(), 0);
    {
        db::TSqliteDeskConnection c(dbPath);
        EXPECT_EQ(rtl::VarToStr(c.Query("SELECT Name FROM afscfg").Rows.at(0).at(0)), "kept")
            << "a later run keeps the station";
    }

    const std::string log = folder + "data/logs/forecourt.log";
    const char* before = std::getenv("QT_QPA_PLATFORM");
    // The value is copied before setenv, because the pointer from getenv may no longer be valid
    // once the variable is changed.
    const std::string previous = before ? before : "";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TRun run = Spawn(folder, dir + "window.err");
    // The child received its own copy of the environment at the spawn, so the variable can be put
    // back at once. One that was set but empty before ends up unset.
    if (previous.empty())
        unsetenv("QT_QPA_PLATFORM");
    else
        setenv("QT_QPA_PLATFORM", previous.c_str(), 1);
    bool open = false;
    for (int i = 0; i < 600 && !open; ++i) {
        open = ReadFile(log).find("Главное окно открыто") != std::string::npos;
        if (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(open) << ReadFile(run.errFile);
    // The last of the nine pumps of the maker's station, so the log shows that the load got
    // through them all.
    EXPECT_NE(ReadFile(log).find("ТРК 9"), std::string::npos);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(Wait(run.pid), 0) << ReadFile(run.errFile);
    EXPECT_NE(ReadFile(log).find("Завершение работы"), std::string::npos);
}

// A demo station made by an earlier build, at the same version but without
// what the schema gained since, gets it when scripts/run starts it again;
// what was sold there stays.
TEST(ForecourtProgram, DemoStationFromAnEarlierBuildGainsTheNewColumnsAtItsNextStart)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_demo_update") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    {
        db::TSqliteDeskConnection c(station.DbPath);
        // Dropping the columns while the version stays the same makes the station look older than
        // it says. The version number alone cannot reveal this, so the maker has to look at the
        // structure itself. The sale inserted next would be lost if it built the station again.
        db::DeskSql::DropColumns(c, "products", {"SortOrder", "FuelType", "NameForCheck"});
        c.Exec("INSERT INTO output (PumpNo, TankNo, ProductCode, Amount) VALUES (1, 1, 92, 2.5)");
    }
    pid_t pid = -1;
    std::vector<std::string> args{NR_DEMO_STATION_PROGRAM, station.StationFolder};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(Wait(pid), 0);

    db::TSqliteDeskConnection c(station.DbPath);
    const db::TDeskRows products =
        c.Query("SELECT ProductCode, SortOrder, FuelType FROM products ORDER BY SortOrder");
    std::vector<std::string> got;
    for (const auto& r : products.Rows)
        got.push_back(rtl::VarToStr(r[0]) + ":" + rtl::VarToStr(r[1]) + ":" + rtl::VarToStr(r[2]));
    // Each text is ProductCode:SortOrder:FuelType. The returned columns have to be filled and not
    // merely added: 92, 95 and 50 get the places 1, 2 and 3, and 50 a fuel type of its own.
    EXPECT_EQ(got, (std::vector<std::string>{"92:1:1", "95:2:1", "50:3:2"}));
    EXPECT_EQ(c.Query("SELECT 1 FROM output").Rows.size(), 1u) << "the sale stays";
}

// The demo maker as scripts/run starts it, with the secondary workstation
// POS1: its exit code and what it wrote on stderr.
std::pair<int, std::string> RunDemoMaker(const std::string& folder, const std::string& errFile)
{
    pid_t pid = -1;
    std::vector<std::string> args{NR_DEMO_STATION_PROGRAM, folder, "POS1"};
    std::vector<char*> argv{args[0].data(), args[1].data(), args[2].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const int code = Wait(pid);
    return {code, ReadFile(errFile)};
}

// A demo station's later starts open whatever the programs left: POS1 has
// its devices row (a station made without it gets it), and a station whose
// desktop shop data the configurator removed starts again as it is. The
// maker once ended there with "Не удалось создать демо-станцию в …: Key
// violation." at every start.
TEST(ForecourtProgram, TheDemoStationStartsAgainOnWhatTheProgramsLeft)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_demo_again") + "/";
    const std::string folder = dir + "station/";
    const std::string dbPath = folder + "data/db/station.db3";
    // Opens a connection for each question and closes it again, so that none stays open while the
    // maker works on the same file.
    auto count = [&](const std::string& sql) {
        db::TSqliteDeskConnection c(dbPath);
        return rtl::VarToInt(c.Query(sql).Rows.at(0).at(0));
    };
    auto made = RunDemoMaker(folder, dir + "first.err");
    ASSERT_EQ(made.first, 0) << made.second;
    // POS1 is workstation 1. Its row is checked by content here; the later checks count any row
    // for WSID 1, so that a second one would show too.
    EXPECT_EQ(count("SELECT count(*) FROM Devices WHERE WSID = 1 AND SBCRPort = -1 AND EcrType = 0"), 1)
        << "POS1's devices as the configurator makes them with the workstation";
    EXPECT_EQ(count("SELECT count(*) FROM JobTypes"), 7) << "the built-in job titles";

    {
        db::TSqliteDeskConnection c(dbPath);
        c.Exec("DELETE FROM Devices WHERE WSID = 1");
        // What "Удалить неиспользуемые товарные данные" leaves: the shop on,
        // the desktop wares, barcodes and groups gone, the units kept.
        for (const char* table : {"Wares", "barCodes", "WareGroups"})
            c.Exec(std::string("DELETE FROM ") + table);
    }
    made = RunDemoMaker(folder, dir + "second.err");
    ASSERT_EQ(made.first, 0) << made.second;
    EXPECT_EQ(count("SELECT count(*) FROM Devices WHERE WSID = 1"), 1) << "a station made without it gets it";
    EXPECT_EQ(count("SELECT count(*) FROM Wares"), 0) << "the desktop shop is not filled again";
    // The third run meets the row that the second one added. It must neither fail on the existing
    // key nor add another, so the count stays at 1.
    made = RunDemoMaker(folder, dir + "third.err");
    EXPECT_EQ(made.first, 0) << made.second;
    EXPECT_EQ(count("SELECT count(*) FROM Devices WHERE WSID = 1"), 1);
}

// The main computer upgrades an old station database and starts on it; a
// workstation that is not the main computer refuses to start on one.
TEST(ForecourtProgram, DatabaseVersionDecidesTheStart)
{
    // An exit code of 0 or more means that the program ends by itself, and -1 that the test waits
    // for it to be ready and stops it. The name KASSA2 makes this another workstation: at 259 it
    // refuses and leaves the version alone, but with force_upgrade it goes from 150 to 260 like
    // the main computer.
    const struct {
        const char* name;
        int version;
        std::vector<std::string> switches;
        int exitCode;  // -1: it runs and is stopped
        int versionAfter;
    } rows[] = {
        {"another workstation at 259 stops", 259, {"-ThisComputerName", "KASSA2"}, 1, 259},
        {"the main computer upgrades 150 and runs", 150, {}, -1, 260},
        {"force_upgrade upgrades on another workstation",
         150,
         {"-ThisComputerName", "KASSA2", "force_upgrade"},
         -1,
         260},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = os::testing::FreshTestFolder("forecourt_program_version") + "/";
        const std::string folder = dir + "station/";
        data::stationdb::BuildOldDemoStation(folder, row.version);
        TRun run = Spawn(folder, dir + "run.err", row.switches);
        // A workstation named by the switch keeps its log in its own folder.
        const std::string log =
            folder + "data/logs/" +
            (row.switches.size() > 1 && row.switches[0] == "-ThisComputerName" ? row.switches[1] + "/"
                                                                               : std::string()) +
            "forecourt.log";
        if (row.exitCode >= 0) {
            EXPECT_EQ(Wait(run.pid), row.exitCode);
            // The refusal has to be readable on stderr, and the ready line must not appear in the
            // log, so the program ended before it began to work.
            EXPECT_NE(ReadFile(run.errFile).find(station::kOldDbVersionText), std::string::npos)
                << ReadFile(run.errFile);
            EXPECT_EQ(ReadFile(log).find("Готов к работе"), std::string::npos);
        } else {
            bool ready = false;
            for (int i = 0; i < 600 && !ready; ++i) {
                ready = ReadFile(log).find("Готов к работе") != std::string::npos;
                if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(ready) << ReadFile(run.errFile) << ReadFile(log);
            // The text can name 150 outright because both rows that run start from that version.
            EXPECT_NE(ReadFile(log).find("Обновление структуры базы данных Paradox с 150 на 260"), std::string::npos);
            kill(run.pid, SIGTERM);
            EXPECT_EQ(Wait(run.pid), 0) << ReadFile(run.errFile);
        }
        db::TSqliteDeskConnection c(folder + "data/db/station.db3");
        EXPECT_EQ(data::stationdb::GetPxDbVer(c), row.versionAfter);
        EXPECT_EQ(c.Query("SELECT 1 FROM pumps").Rows.size(), 6u) << "the demo station's rows stay";
    }
}

TEST_F(StartWorkTest, TheLoadShowsItsActivity)
{
    // The splash window follows the hub's activity text through the load.
    station::TEvts hub;
    std::vector<std::string> texts;
    core::TDependent splash;
    // The dependent is told that the holder changed, not what it now holds, so the text is read
    // from the hub at that moment. The list therefore keeps the order in which the texts were set.
    splash.OnUpdate = [&](core::TDependent*, void*) { texts.push_back(rtl::VarToStr(hub.ActivityInfoHolder.Value())); };
    splash.SetModel(&hub.ActivityInfoHolder);
    {
        station::TData data(*connection_);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 17);
        // The hub is not passed to the call: the texts have to find their way to it from inside
        // the load.
        station::StartWork(data, options);
        EXPECT_EQ(data.Forecourt().pumps.Count(), 6u);
    }
    // Detached before the check, so that nothing set later is added to texts while the objects go
    // out of scope.
    splash.SetModel(nullptr);
    EXPECT_EQ(texts, (std::vector<std::string>{"Загрузка конфигурации...", "Загрузка данных..."}));
}

// The workstation's order at start: rollback to 86 (and the end), the
// upgrade on the main computer or with force_upgrade, the version check, the
// rollback to 104.
TEST(StationUpgradeAtStart, SwitchesAndTheMainComputer)
{
    using station::TUpgradeAtStart;
    // The first three switches are, in order, the rollback to 86, the rollback to 104 and
    // force_upgrade. The two rollbacks differ in how they end: 86 ends the process, 104 lets the
    // start go on at the old version. On the main computer at 259 without switches the upgrade
    // goes to 260.
    const struct {
        const char* name;
        bool mainComputer;
        station::TStationUpgradeSwitches switches;
        TUpgradeAtStart outcome;
        int versionAfter;
        const char* wareName;  // declared type of Wares.Name afterwards
    } rows[] = {
        {"another workstation at 259", false, {}, TUpgradeAtStart::tooOld, 259, "CHAR(128)"},
        {"the main computer at 259", true, {}, TUpgradeAtStart::goOn, 260, "CHAR(128)"},
        {"force_upgrade on another workstation",
         false,
         {false, false, true, "", false},
         TUpgradeAtStart::goOn,
         260,
         "CHAR(128)"},
        {"rollback to 86 ends the start",
         true,
         {true, false, false, "", false},
         TUpgradeAtStart::endProcess,
         86,
         "CHAR(32)"},
        {"rollback to 104 goes on at 104",
         true,
         {false, true, false, "", false},
         TUpgradeAtStart::goOn,
         104,
         "CHAR(128)"},
    };
    // One database at 259, made once, copied for each case.
    const std::string made = os::testing::FreshTestFolder("upgrade_at_start_made") + "/station.db3";
    data::stationdb::MakeOldStationDb(made, 259);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = os::testing::FreshTestFolder("upgrade_at_start");
        // copy_file throws if the target already exists, so it relies on FreshTestFolder giving an
        // empty folder for each case, although the name is the same.
        std::filesystem::copy_file(made, dir + "/station.db3");
        db::TSqliteDeskConnection c(dir + "/station.db3");
        data::stationdb::TUpgradeSettings settings;
        EXPECT_EQ(station::UpgradeStationDbAtStart(c, settings, row.mainComputer, row.switches), row.outcome);
        EXPECT_EQ(data::stationdb::GetPxDbVer(c), row.versionAfter);
        // Reads the declared type from the schema. It shows that a rollback changes the structure
        // and not just the version number: at 86 the name column is back to 32 characters, at 104
        // it still has 128.
        EXPECT_EQ(
            rtl::VarToStr(c.Query("SELECT type FROM pragma_table_info('Wares') WHERE name = 'Name'").Rows.at(0).at(0)),
            row.wareName);
    }
}

// The main computer's start completes a station database at the current
// version that lacks what the schema source has beyond the upgrade steps
// (the version was committed before the completion once, and a stop in
// between left it so for good); the other workstations leave the structure
// to the main computer.
TEST(StationUpgradeAtStart, TheMainComputerCompletesADatabaseAtTheCurrentVersion)
{
    namespace sdb = data::stationdb;
    const std::string made = os::testing::FreshTestFolder("upgrade_at_start_incomplete") + "/station.db3";
    sdb::MakeOldStationDb(made, 259);
    std::vector<std::string> leftOut;
    {
        // Runs the upgrade steps alone, which brings the file to the current version without the
        // completion. What is still lacking is found by completing a copy, so that made itself
        // stays incomplete for the cases below.
        db::TSqliteDeskConnection c(made);
        ASSERT_EQ(sdb::RunStationUpgrade(c, 259, sdb::TUpgradeSettings{}), sdb::kStationDbVersion);
        const std::string copy = made + ".probe";
        c.BackupTo(copy);
        db::TSqliteDeskConnection probe(copy);
        leftOut = sdb::CompleteStationSchema(probe);
    }
    // With nothing left out both cases would pass without proving anything, so the test stops
    // here.
    ASSERT_FALSE(leftOut.empty());
    const auto indexCount = [](db::IDeskConnection& c) {
        return rtl::VarToInt64(c.Query("SELECT COUNT(*) FROM desk_indexes").Rows.at(0).at(0));
    };
    for (const bool mainComputer : {false, true}) {
        SCOPED_TRACE(mainComputer ? "the main computer" : "another workstation");
        const std::string dir = os::testing::FreshTestFolder("upgrade_at_start_complete");
        std::filesystem::copy_file(made, dir + "/station.db3");
        db::TSqliteDeskConnection c(dir + "/station.db3");
        const std::int64_t before = indexCount(c);
        sdb::TUpgradeSettings settings;
        EXPECT_EQ(station::UpgradeStationDbAtStart(c, settings, mainComputer, {}), station::TUpgradeAtStart::goOn);
        EXPECT_EQ(sdb::GetPxDbVer(c), sdb::kStationDbVersion);
        // Counting indexes is enough because each thing left out is expected to be one: the main
        // computer gains exactly leftOut.size() of them, the other workstation none.
        EXPECT_EQ(indexCount(c), before + (mainComputer ? static_cast<std::int64_t>(leftOut.size()) : 0));
        if (mainComputer) {
            EXPECT_TRUE(sdb::CompleteStationSchema(c).empty()) << "nothing is left to add";
        }
    }
}

// The workstation's start-up as the program runs it, in a child of this
// test: "-cd0" makes amounts whole currency units before anything shows or
// rounds one. The switch was read by nothing, so a station set up for
// whole roubles still rounded every sale to kopecks.
TEST(ForecourtStartUpChild, TellsTheCurrencyPrecision)
{
    // The variable names the station folder and is set by the parent test. In an ordinary run of
    // the whole program it is absent, and the test skips itself.
    const char* folder = std::getenv("NR_CD0_STATION");
    if (!folder) GTEST_SKIP() << "runs only as the start-up the precision test starts";
    std::vector<std::string> args{"forecourt", "-AppDir", folder, "-DataDir", std::string(folder) + "data", "-DbDir",
                                  std::string(folder) + "data/db"};
    if (const char* extra = std::getenv("NR_CD0_SWITCH"); extra && *extra)
        args.emplace_back(extra);
    os::SetCommandLine(args);
    rtl::testing::ScopedDispatcher dispatcher;
    Dialogs dialogs;
    // The service is a bare pointer to a local object, so it is set only after the object exists
    // and cleared before it goes.
    core::SetDialogService(&dialogs);
    station::ProgramStartUp();
    core::SetDialogService(nullptr);
    // The parent looks for this text, so its form has to match the rows there. Raw counts
    // ten-thousandths: 123450 is 12.345. With two decimals it becomes 12.35, raw 123500; with none
    // it becomes 12, raw 120000.
    std::printf("decimals=%d rounded=%lld\n", core::ucy::CurrencyDecimals(),
                static_cast<long long>(core::ucy::RoundCurrency(rtl::Currency::FromRaw(123450)).Raw()));
}

TEST(ForecourtProgram, TheSwitchCd0MakesTheStartCountWholeCurrencyUnits)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_cd0") + "/";
    const std::string folder = dir + "station/";
    ASSERT_EQ(RunDemoMaker(folder, dir + "maker.err").first, 0) << ReadFile(dir + "maker.err");
    const struct {
        const char* name;
        const char* switchText;
        const char* said;
    } rows[] = {
        {"kopecks without the switch", "", "decimals=2 rounded=123500"},
        {"whole units with -cd0", "-cd0", "decimals=0 rounded=120000"},
        {"the switch's letter case counts", "-CD0", "decimals=2 rounded=123500"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = dir + "child.out";
        // /proc/self/exe is this test program itself, so the start-up runs in a process of its own
        // and its settings do not reach the other tests. The filter has to name the child test
        // exactly. The path exists on Linux only.
        std::vector<std::string> args{"/proc/self/exe", "--gtest_filter=ForecourtStartUpChild.TellsTheCurrencyPrecision"};
        std::vector<std::string> env{"NR_CD0_STATION=" + folder, std::string("NR_CD0_SWITCH=") + row.switchText};
        // Variables with this prefix from the outer environment are left out, so that the child
        // finds only the two set above.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "NR_CD0_", 7) != 0) env.emplace_back(*e);
        // The pointers are taken after args and env have their final size, since adding a string
        // could move the ones already there.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir + "child.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(Wait(pid), 0) << ReadFile(out) << ReadFile(dir + "child.err");
        // The exit code alone is not enough: a test that skips itself also ends with 0. The
        // printed text proves that the start-up really ran and with which precision.
        EXPECT_NE(ReadFile(out).find(row.said), std::string::npos) << ReadFile(out) << ReadFile(dir + "child.err");
    }
}

}  // namespace
