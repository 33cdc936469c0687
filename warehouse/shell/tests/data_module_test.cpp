// The warehouse data module's start-up on a demo station with an embedded
// trade database: the store mode as a table, the main store's upgrade from
// the base schema to the current version with the dictionary rows, code
// counters and send versions after it, the providers and operators copied
// into the trade database (a failed copy keeps the old rows), and the local
// store's version checks and workstation lookup with each refusal's text and
// exit code.
#include "warehouse/shell/data_module.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/xml/xml_document.h"
#include "data/db/station_demo.h"
#include "data/events/external_event_log.h"
#include "data/events/rud_event_log.h"
#include "data/firebird/ib_event_alerter.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/modules/dbm_environment.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/warehouse_dbm.h"
#include "data/report/program_values.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedb/trade_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/free_ports.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "station/forecourt/tests/program_test_support.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/main_window_data.h"
#include "warehouse/shell/templates_loader_seam.h"
#include "warehouse/exchange/skladar_options.h"
#include "core/base/runtime/option_chunks.h"
#include "warehouse/shell/settings_file.h"
#include "warehouse/shell/startup_logic.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The rows agree with three rules. Local is specified by WorkAsLocalStore, or by the file's
// IsLocalStore when WorkAsMainStore is absent. The start is in main-store mode when local is not
// specified and either the main switch or the file's IsMainStore is set. Reading the ini file can
// then clear the mode but cannot set it.
TEST(StoreMode, DecidedFromSwitchesAndBothSettingsFiles)
{
    // The four flags of the input stand in this order: the local switch, the main switch, the
    // file's IsMainStore, the file's IsLocalStore.
    struct Case {
        const char* name;
        TStoreModeInput in;
        bool iniLocal;      // IsLocalStore of the file ReadIniFile reads
        bool specified;     // IsLocalStoreSpecified
        bool atStart;       // main-store mode at the start
        bool final;         // main-store mode after ReadIniFile
    };
    // Traced example, the eighth row: the main switch alone gives specified = false and atStart =
    // true; the later file's IsLocalStore then makes final = false. The ninth row feeds false and
    // false through the same step and stays false.
    const Case cases[] = {
        {"nothing: a local store", {false, false, false, false}, false, false, false, false},
        {"file's IsMainStore", {false, false, true, false}, false, false, true, true},
        {"switch WorkAsMainStore", {false, true, false, false}, false, false, true, true},
        {"IsMainStore and IsLocalStore in the file", {false, false, true, true}, false, true, false, false},
        {"WorkAsMainStore hides the file's IsLocalStore at the start", {false, true, false, true}, false, false, true,
         true},
        {"WorkAsLocalStore on a main-store installation", {true, false, true, false}, false, true, false, false},
        {"both switches: WorkAsLocalStore wins", {true, true, false, false}, false, true, false, false},
        {"the later file's IsLocalStore turns main off", {false, true, false, false}, true, false, true, false},
        {"the later file cannot turn main on", {false, false, false, false}, false, false, false, false},
        {"IsLocalStore of the local file on a local store", {true, false, false, false}, true, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLocalStoreSpecified(c.in), c.specified) << c.name;
        EXPECT_EQ(StoreModeAtStart(c.in), c.atStart) << c.name;
        // The second step takes the result of the first, not the raw input, so a row with a wrong
        // atStart usually shows up in both checks.
        EXPECT_EQ(StoreModeAfterIniFile(StoreModeAtStart(c.in), c.iniLocal), c.final) << c.name;
    }
}

// A refused start: Exit's code, thrown by the test's Exit hook.
struct TExited {
    // DataStart::Start returns it as its own result, so a test compares it directly with the
    // expected exit code.
    int code;
};

// Fixture around one data module. The station and trade databases are made first, then Dbm() and
// Module() are created at first use, with hooks that record what the module asked for instead of
// showing windows or ending the process. A test therefore prepares its databases, switches and
// computer names before it calls Start().
class DataStart : public data::testing::FirebirdTest {
protected:
    // The module listens for the lock events. The embedded engine now and
    // then aborts the process when a database with queued events is left
    // and another is opened soon after, as each case here does; so the
    // trade database is shared through the test process's local server, as
    // on a station, wherever that server can run.
    void SetUp() override
    {
        // The base set-up runs first because the station and the temporary folder are placed under
        // folder_, which belongs to the base fixture.
        FirebirdTest::SetUp();
        station_ = data::stationdb::BuildDemoStation(folder_ + "/st");
        tempDir_ = folder_ + "/tmp/";
        std::filesystem::create_directories(tempDir_);
        shared_ = data::testing::ShareThroughStationServer();
        // Without the shared server fbLogin keeps its default value, and the module opens path_
        // with that.
        if (shared_)
            fbLogin = data::testing::StationServer::Get().login;
    }
    void TearDown() override
    {
        // The module goes before the database module it was built on, and both go before sharing
        // stops, because their connections run through the shared server. RefusedStartsTable also
        // calls this between its cases, so it must leave the fixture ready for another SetUp.
        module_.reset();
        dbm_.reset();
        if (shared_)
            data::StopSharingDatabases();
        // Open() and SetUp() choose the way to the trade database by this flag, so it must not
        // stay set once sharing has ended.
        shared_ = false;
        FirebirdTest::TearDown();
    }
    // The trade database as the module sees it: through the server while
    // it is shared (the server holds the file, so the embedded engine could
    // not open it beside the module).
    std::unique_ptr<data::TibcDatabase> Open(const std::string& path)
    {
        return shared_ ? data::testing::StationServer::Get().OpenShared(path) : FirebirdTest::Open(path);
    }

    // The trade database: the base schema (version 0) or the current one.
    void MakeTradeDb(bool current)
    {
        // The trade file must exist before Start(). The current schema lets a test skip the
        // upgrade; the base one makes a main store upgrade and a local store refuse to start.
        if (current) {
            data::tradedb::testing::MakeCurrentTradeDatabase(path_);
            return;
        }
        // The connection is local to this function, so it is gone before the module opens the same
        // file.
        auto db = CreateAndOpen();
        data::tradedb::CreateBaseTradeSchema(*db);
    }

    // The lambdas read the fixture's fields at each call rather than copying them. Changing
    // switches or a computer name later is therefore seen by a module that already runs, which
    // NoSettingsFileKeepsTheDefaults relies on.
    data::TDbmEnvironment Environment()
    {
        data::TDbmEnvironment env;
        env.InstallDir = [this] { return station_.StationFolder; };
        env.DataDir = [this] { return station_.StationFolder + "data/"; };
        env.DbDir = [this] { return station_.DbFolder; };
        env.TempDir = [this] { return tempDir_; };
        env.MainComputerName = [this] { return mainComputer; };
        env.ThisComputerName = [this] { return thisComputer; };
        env.ProgramFileName = [] { return std::string("skladarFB"); };
        env.FirebirdPath = [this] { return path_; };
        env.FirebirdLoginSettings = [this] { return fbLogin; };
        env.SqliteServerPortSetting = [] { return 0; };
        // The demo station keeps its database in data/db.
        env.Arguments = [this] {
            // The last character, the folder's closing slash, is taken off: a DbFolder of
            // "/x/data/db/" is passed as "-dbp:/x/data/db".
            return std::vector<std::string>{"-dbp:" + station_.DbFolder.substr(0, station_.DbFolder.size() - 1)};
        };
        env.HasSwitch = [this](std::string_view s) { return switches.count(std::string(s)) > 0; };
        env.SwitchValue = [](std::string_view) { return std::string(); };
        // This halt belongs to the database module and throws at once. The FatalHalt in Hooks() is
        // a separate one that records its text and returns.
        env.FatalHalt = [](const std::string& text) { throw data::EDbModuleHalt(text); };
        return env;
    }

    // Created at first use and kept until TearDown, so rows written with StationExec before
    // Start() go through the same object the module later receives.
    data::TWarehouseDbm& Dbm()
    {
        if (!dbm_)
            dbm_ = std::make_unique<data::TWarehouseDbm>(Environment());
        return *dbm_;
    }

    // Most hooks append to a vector or raise a counter. Exit throws and so cuts DataCreate short,
    // while ErrorBox and FatalHalt return, so the steps the module takes after a message still
    // run.
    TDataStartHooks Hooks()
    {
        TDataStartHooks h;
        h.PrintOnSplash = [this](const std::string& t) { splash.push_back(t); };
        h.ErrorBox = [this](const std::string& t) { boxes.push_back(t); };
        h.FatalHalt = [this](const std::string& t) { halts.push_back(t); };
        h.Exit = [](int code) { throw TExited{code}; };
        // Called when nobody could be logged in automatically. The title is recorded so that a
        // test can tell an asked dialog from a silent login.
        h.LoginViaForm = [this](const std::string& title) {
            loginTitles.push_back(title);
            return loginAnswer;
        };
        // The name is recorded before the throw, so connectedTo shows a refused attempt as well as
        // a successful one.
        h.ConnectToMainComputer = [this](const std::string& name) {
            connectedTo.push_back(name);
            if (!connectError.empty())
                throw std::runtime_error(connectError);
        };
        // It fails on every call, after counting it. Each main-store start that reaches -1 thus
        // also shows that a broadcast server that cannot start does not stop the program.
        h.StartBroadcastServer = [this] {
            ++broadcastStarts;
            throw std::runtime_error("нет сети");
        };
        h.StopBroadcastServer = [this] { ++broadcastStops; };
        h.SetupParaDocs = [this](const TParaDocsSetup& s) { paraDocs.push_back(s); };
        h.CheckIsOneTradeObject = [this] { ++oneTradeObjectChecks; };
        h.SetReportVariable = [this](const std::string& name, bool value) { reportVars[name] = value; };
        return h;
    }

    // A test that needs other hooks may assign module_ itself before the first call; this function
    // then hands out that module, as LocalStoreConnectsToAHeadlessForecourt does.
    TData& Module()
    {
        if (!module_)
            module_ = std::make_unique<TData>(Dbm(), Hooks());
        return *module_;
    }

    // DataCreate's exit code; -1 when it ran through.
    int Start()
    {
        // Only TExited is turned into a code. Any other exception leaves DataCreate and fails the
        // test instead of passing for a refused start.
        try {
            Module().DataCreate();
        } catch (const TExited& e) {
            return e.code;
        }
        return -1;
    }

    // Reads through the module's own connection to the trade database, so it sees what the module
    // sees. Changes made by "another program" go through Open(path_) instead.
    Variant Trade(const std::string& sql) { return Query(Dbm().FireDB(), sql); }
    db::TDeskRows Station(const std::string& sql) { return Dbm().AFSDB().Query(sql); }
    void StationExec(const std::string& sql, const std::vector<Variant>& params = {})
    {
        Dbm().AFSDB().Exec(sql, params);
    }
    // The settings file of a workstation, in the database folder.
    std::string SettingsFile(int wsid) const
    {
        // With the default computer name, workstation 8 gets "Sklad-PC-8-skladarFB.ini" in the
        // database folder. The last part must match ProgramFileName in Environment(), or the
        // module would look for another file.
        return station_.DbFolder + thisComputer + "-" + std::to_string(wsid) + "-skladarFB.ini";
    }
    void WriteSettings(int wsid, const std::vector<std::pair<std::string, std::string>>& values)
    {
        TSettingsFile f;
        // Loading first keeps the keys the file already holds. The result is not checked because
        // the file may not exist yet.
        f.Load(SettingsFile(wsid));
        for (const auto& [k, v] : values)
            f.SetValue(k, v);
        f.Save(SettingsFile(wsid));
    }

    data::stationdb::TDemoStation station_;
    std::string tempDir_;
    data::FirebirdLogin fbLogin;
    // With the default names this computer differs from the main one, so it counts as a client
    // unless the "main" switch is given without "aux".
    std::string mainComputer = "MAINPC";
    std::string thisComputer = "Sklad-PC";
    std::set<std::string> switches;
    std::vector<std::string> splash, boxes, halts, loginTitles, connectedTo;
    // When not empty, ConnectToMainComputer throws it, and the module is expected to show the same
    // text in an error box.
    std::string connectError;
    bool loginAnswer = true;
    int broadcastStarts = 0;
    int broadcastStops = 0;
    int oneTradeObjectChecks = 0;
    std::vector<TParaDocsSetup> paraDocs;
    std::map<std::string, bool> reportVars;
    // Declared before module_, so that on destruction, which runs in reverse order, the module
    // still goes first, as in TearDown.
    std::unique_ptr<data::TWarehouseDbm> dbm_;
    std::unique_ptr<TData> module_;
    bool shared_ = false;
};

// Starts from the base schema so that each main-store step has work to do: the upgrade, the
// dictionary rows, the counters, the send versions and the automatic login are all checked after
// one start.
TEST_F(DataStart, MainStoreUpgradesTheBaseSchemaAndRunsEveryStep)
{
    MakeTradeDb(false);
    switches = {"WorkAsMainStore"};
    // The text of the last error box is printed on failure, as the exit code alone does not tell
    // which step refused.
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    TData& m = Module();
    EXPECT_TRUE(m.IsMainStore());
    EXPECT_EQ(TData::Instance(), &m);
    EXPECT_EQ(Dbm().WSID(), kWarehouseWsid);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT fire_db_ver FROM TradeConfig")), data::tradedb::kTradeDbVersion);
    // The order matters as well as the texts: the upgrade is announced before the login. A local
    // store shows the connection to the main computer in the first place instead.
    EXPECT_EQ(splash, (std::vector<std::string>{kSplashUpgradingDb, kSplashLogin, kSplashInitApp}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(loginTitles.empty()) << "the only user, without a password, logs in by itself";
    ASSERT_NE(warehouse::AccessManager(), nullptr);
    EXPECT_NE(warehouse::AccessManager()->CurrentUser(), nullptr);
    EXPECT_EQ(m.TradeObjectId(), 1) << "RudID of the demo station";
    EXPECT_EQ(broadcastStarts, 1) << "its failure is ignored";
    EXPECT_EQ(oneTradeObjectChecks, 1);
    ASSERT_EQ(paraDocs.size(), 1u);
    EXPECT_TRUE(paraDocs[0].MainStore);
    EXPECT_EQ(paraDocs[0].TradeObjectId, 1);
    EXPECT_EQ(paraDocs[0].EventLog, m.EventLog());
    ASSERT_NE(m.EventLog(), nullptr);
    // Its records go into the data folder's events.str, the file the
    // workstation's event log imports.
    const auto* file = dynamic_cast<const data::TExternalEventLog*>(m.EventLog());
    // The cast fails if the module made another kind of event log, and the file name below could
    // then not be checked.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->FileName(), station_.StationFolder + "data/events.str");
    data::TRudEventLogSettings station;
    station.dataDir = station_.StationFolder + "data/";
    station.dbDir = station_.DbFolder;
    // The two names are built by different classes. If they drifted apart, the workstation would
    // import from a file that the warehouse does not write.
    EXPECT_EQ(data::TRudEventLog(station, {}).ImportName(), file->FileName());
    EXPECT_EQ(reportVars["IsMainStore"], true);
    EXPECT_FALSE(m.IsDBLocked());
    ASSERT_NE(m.LockedEventAlerter(), nullptr);
    EXPECT_EQ(m.LockedEventAlerter()->EventName(), "FDBLocked");
    EXPECT_EQ(m.UnlockedEventAlerter()->EventName(), "FDBUnLocked");
    // The alert handlers are called directly here, so this checks the flag without any event
    // travelling. The delivery itself is covered by
    // LockEventsOfOtherWorkstationsSetAndClearTheFlag.
    m.FDBLockedEventAlert();
    EXPECT_TRUE(m.IsDBLocked());
    m.FDBUnLockedEventAlert();
    EXPECT_FALSE(m.IsDBLocked());

    // CheckDicts.
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT GroupName FROM WareGroups WHERE GroupCode = 0")), "<Все>");
    // Row 0 is the group that stands for all groups and row 0 of UnitDict is the piece unit.
    // Neither is inserted by the test, so both must come from the start-up.
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT EcrSection FROM WareGroups WHERE GroupCode = 0")), 1);
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT Name FROM UnitDict WHERE Code = 0")), "шт");
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT Description FROM UnitDict WHERE Code = 0")), "Штуки");
    // Code counters on empty document tables.
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT LastComingCode FROM TradeConfig")), 0);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT LastMovingCode FROM TradeConfig")), 0);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT LastOpCode FROM TradeConfig")), 0);
    // A zero send version makes both -2.
    const db::TDeskRows v = Station("SELECT WareTableVer, ProvidersVer FROM Versions");
    ASSERT_EQ(v.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(v.Rows[0][0]), -2);
    EXPECT_EQ(rtl::VarToInt(v.Rows[0][1]), -2);
}

// A template prepared by anyone in the program, with no sources or values
// of its own: the store mode and the station's configuration row.
std::vector<std::string> TemplateTexts()
{
    // The template uses one plain value in the title band and one field of a data band, so the two
    // ways a report gets program data are both exercised.
    const report::TTemplateReadResult r = report::ReadTemplateXml(
        R"(<nr-report version="1" name="t"><band kind="title" height="100">)"
        R"(<text left="0" top="0" width="1900" height="50" text="[IsMainStore]"/></band>)"
        R"(<data source="frxdsRudCfg" height="50"><text left="0" top="0" width="1900" height="50" )"
        R"(text="[frxdsRudCfg.RudID]"/></data></nr-report>)");
    EXPECT_EQ(r.status, report::TTemplateReadStatus::Ok) << r.message;
    report::TReportDataSources none;
    // The engine receives an empty source list on purpose. The names can then be resolved only
    // through what the module registered program-wide.
    report::TReportEngine engine(r.tmpl, none);
    // The title band is printed before the data band, so the store mode is text 0 and RudID is
    // text 1 on the first page.
    return engine.Prepare()->PageTexts(0);
}

// Checks that the registered report data is read at the time of printing and is withdrawn when the
// module goes.
TEST_F(DataStart, TemplatesSeeTheStoreModeAndTheStationRow)
{
    MakeTradeDb(false);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    std::vector<std::string> texts = TemplateTexts();
    // One title text plus one data row. A second text is missing if the station row is not found,
    // and there would be a third if the table gave two rows.
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "True");
    EXPECT_EQ(texts[1], "1") << "RudID of the demo station";
    // The row as it is when the report runs.
    Dbm().AFSDB().Exec("UPDATE afscfg SET RudID = 3");
    texts = TemplateTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "3");
    // The tables forms bind to.
    TData& m = Module();
    const db::TDeskRows units = m.Units();
    ASSERT_EQ(units.Columns.size(), 3u);
    bool pieces = false;
    // Column 1 is the unit's name. The whole table is searched because the order and number of the
    // other units are not fixed here.
    for (const auto& row : units.Rows) pieces = pieces || rtl::VarToStr(row[1]) == "шт";
    EXPECT_TRUE(pieces) << "the row the start-up makes";
    const db::TDeskRows config = m.TradeConfigRow();
    ASSERT_EQ(config.Rows.size(), 1u);
    // The closing date is expected as the last column, which is why the value is then read with
    // back(). A column added after it would break both lines.
    EXPECT_TRUE(rtl::text::SameText(config.Columns.back(), "ClosePeriodDate"));
    EXPECT_TRUE(config.Rows[0].back().IsNull()) << "no closing slice";
    const db::TDeskRows relay = m.StationRelay();
    // A station may have no relay row, so zero rows pass. The RelayID column must be there all the
    // same, since a form binds to it by name.
    EXPECT_LE(relay.Rows.size(), 1u);
    EXPECT_NE(std::find_if(relay.Columns.begin(), relay.Columns.end(),
                           [](const std::string& c) { return rtl::text::SameText(c, "RelayID"); }),
              relay.Columns.end());
    // Gone with the module: no rows to print.
    module_.reset();
    EXPECT_EQ(report::MakeProgramReportSource(kRudCfgReportSource), nullptr);
    // The registered values outlive the module, so they are cleared by hand to keep this start's
    // store mode out of later tests in the same process.
    report::ClearProgramReportValues();
}

// The counters are recomputed from the largest document code in both directions: 99 falls to 17
// and 1 rises to 31. The test also covers the send versions that must not be reset.
TEST_F(DataStart, CountersFollowTheDocumentsAndANonZeroVersionPairStays)
{
    MakeTradeDb(true);
    {
        // The connection is closed at the end of the block, before the module starts and reads the
        // same tables.
        auto db = Open(path_);
        Exec(*db, "INSERT INTO WareComings (Code) VALUES (17)");
        Exec(*db, "INSERT INTO WareComings (Code) VALUES (5)");
        Exec(*db, "INSERT INTO WareMovings (Code) VALUES (9)");
        Exec(*db, "INSERT INTO WareOps (Code) VALUES (31)");
        Exec(*db, "UPDATE TradeConfig SET LastComingCode = 99, LastOpCode = 1");
    }
    // Both values differ from zero, so the reset to -2 seen on a fresh station must not happen; it
    // would discard the versions already counted.
    StationExec("UPDATE Versions SET WareTableVer = 4, ProvidersVer = 7");
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT LastComingCode FROM TradeConfig")), 17) << "lowered to the largest";
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT LastMovingCode FROM TradeConfig")), 9);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT LastOpCode FROM TradeConfig")), 31);
    const db::TDeskRows v = Station("SELECT WareTableVer, ProvidersVer FROM Versions");
    EXPECT_EQ(rtl::VarToInt(v.Rows[0][0]), 4);
    EXPECT_EQ(rtl::VarToInt(v.Rows[0][1]), 7);
}

// The source rows are inserted after the start, so the copy is made by calling the two reload
// methods directly. The rows cover a full provider, one with nothing but its code, a filled
// operator and an untouched one.
TEST_F(DataStart, ProvidersAndOperatorsCopiedIntoTheTradeDatabase)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1);
    StationExec("INSERT INTO Contractors (ID, Name) VALUES (3, 'ООО Нефть')");
    StationExec("INSERT INTO Providers (ProviderCode, ProviderName, IsFuelProvider, IsWareProvider, ContractorID, "
                "IsImporter) VALUES (1, 'Нефть', 1, 0, 3, 1)");
    // Name, flags and contractor are left out, to show what the copy writes for them: an empty
    // name and contractor 0.
    StationExec("INSERT INTO Providers (ProviderCode) VALUES (2)");
    // The subquery picks the operator with the lowest ID, which is the row read as "first" below.
    // The milliseconds are there to show that the copy does not round the time.
    StationExec("UPDATE Operators SET BirthDate = '1980-05-06 07:08:09.010', TableNumber = '12' WHERE OperatorID = "
                "(SELECT MIN(OperatorID) FROM Operators)");
    TData& m = Module();
    m.ReloadProviders();
    m.ReloadOperators();

    EXPECT_EQ(rtl::VarToInt(Trade("SELECT COUNT(*) FROM Providers")), 2);
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT ProviderName FROM Providers WHERE ProviderCode = 1")), "Нефть");
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT isFuelProvider FROM Providers WHERE ProviderCode = 1")), 1);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT isWareProvider FROM Providers WHERE ProviderCode = 1")), 0);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT ContractorID FROM Providers WHERE ProviderCode = 1")), 3);
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT IsImporter FROM Providers WHERE ProviderCode = 1")), 1);
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT ProviderName FROM Providers WHERE ProviderCode = 2")), "")
        << "a missing name is stored empty";
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT ContractorID FROM Providers WHERE ProviderCode = 2")), 0);
    // The argument is a contractor's ID, not a provider's code: 3 gives the contractor's own name,
    // while the provider linked to it is called "Нефть". A missing or unknown ID gives an empty
    // string and no error.
    EXPECT_EQ(m.ProviderName(3), "ООО Нефть");
    EXPECT_EQ(m.ProviderName(std::nullopt), "");
    EXPECT_EQ(m.ProviderName(404), "");

    const db::TDeskRows ops = Station("SELECT OperatorID FROM Operators ORDER BY OperatorID");
    ASSERT_EQ(rtl::VarToInt(Trade("SELECT COUNT(*) FROM Operators")), static_cast<int>(ops.Rows.size()));
    // The rows are ordered by ID, so index 0 is the operator updated above and index 1 is one left
    // as the demo station made it. At least two operators are needed.
    const std::string first = std::to_string(rtl::VarToInt(ops.Rows[0][0]));
    const std::string second = std::to_string(rtl::VarToInt(ops.Rows[1][0]));
    EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz",
                                  rtl::VarToDateTime(Trade("SELECT BirthDate FROM Operators WHERE OperatorId = " + first))),
              "1980-05-06 07:08:09.010");
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT TableNumber FROM Operators WHERE OperatorId = " + first)), "12");
    // The untouched operator gets the zero of TDateTime, 1899-12-30, as birth date, whereas the
    // two text columns below stay NULL. Code that reads the copy has to treat the two cases
    // differently.
    EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz",
                                  rtl::VarToDateTime(Trade("SELECT BirthDate FROM Operators WHERE OperatorId = " + second))),
              "1899-12-30 00:00:00.000");
    EXPECT_TRUE(Trade("SELECT TableNumber FROM Operators WHERE OperatorId = " + second).IsNull());
    EXPECT_TRUE(Trade("SELECT IButtonID FROM Operators WHERE OperatorId = " + second).IsNull());
}

// Regression: the old rows were deleted in a transaction of their own, so a
// station row the trade table refuses left the trade copy empty.
TEST_F(DataStart, AFailedProviderCopyKeepsTheOldRows)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1);
    StationExec("INSERT INTO Providers (ProviderCode, ProviderName) VALUES (1, 'Старый')");
    TData& m = Module();
    m.ReloadProviders();
    ASSERT_EQ(rtl::VarToInt(Trade("SELECT COUNT(*) FROM Providers")), 1);
    // The trade database refuses the second row (as it would a value it
    // cannot hold).
    {
        // The trigger is added through a second connection and fires for code 2 alone, so the copy
        // that worked a moment ago now fails on one row.
        auto db = Open(path_);
        Exec(*db, "CREATE EXCEPTION E_REFUSED 'refused'");
        Exec(*db, "CREATE TRIGGER T_REFUSE_PROVIDER FOR Providers BEFORE INSERT AS BEGIN "
                  "IF (NEW.ProviderCode = 2) THEN EXCEPTION E_REFUSED; END");
    }
    StationExec("INSERT INTO Providers (ProviderCode, ProviderName) VALUES (2, 'Новый')");
    EXPECT_ANY_THROW(m.ReloadProviders()) << "the failure ends the start";
    // The delete and the inserts have to share one transaction: its rollback brings back the row
    // with code 1. A delete committed by itself would leave 0 here.
    EXPECT_EQ(rtl::VarToInt(Trade("SELECT COUNT(*) FROM Providers")), 1);
    EXPECT_EQ(rtl::VarToStr(Trade("SELECT ProviderName FROM Providers WHERE ProviderCode = 1")), "Старый");
    // The failed copy must also close its transaction, or the shop storage would carry on inside a
    // half-finished one.
    EXPECT_FALSE(m.ShopStorage()->Adapter().InTransaction());
}

// Follows one settings file through a start, a change in memory and a save, then reads the file
// again to see which keys were changed, dropped or left alone.
TEST_F(DataStart, SettingsFileReadAndWrittenBack)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    {
        // Object 1 is this store itself, by the demo station's RudID; 4 and 6 are the others that
        // can have exchange folders.
        auto db = Open(path_);
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (1, 'Мы')");
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (6, 'АЗС 6')");
    }
    // Covers values with outer spaces, a blank folder, a folder for the own object, a key the
    // module has no field for here, and a scales list whose single entry cannot be read.
    WriteSettings(kWarehouseWsid, {{"SbcrPort", " 3 "},
                                   {"ExchangePathForObj4", " /mnt/obmen4 "},
                                   {"ExchangePathForObj6", "  "},
                                   {"ExchangePathForObj1", "/own"},
                                   {"BestWaresReport_IncludeSubGroups", "0"},
                                   {"ExportPath", "/home/отчёты"},
                                   {"Scales", "<Scales count=\"1\" Scales0=\"broken\"/>"}});
    ASSERT_EQ(Start(), -1);
    TData& m = Module();
    EXPECT_EQ(m.SbcrPort, 3);
    // The channel and the ware count are not in the file, so they show the defaults 0 and 10.
    EXPECT_EQ(m.SbcrChannel, 0);
    EXPECT_EQ(m.BestWaresReportWareCount, 10);
    EXPECT_FALSE(m.BestWaresReportIncludeSubGroups);
    // Outer spaces are cut from the path of object 4, the blank path of object 6 makes no entry,
    // and the own object's path is not taken up at all.
    EXPECT_EQ(m.ExchangePaths(), (std::map<std::int32_t, std::string>{{4, "/mnt/obmen4"}}));
    EXPECT_EQ(boxes, std::vector<std::string>{"Не удалось проинициализировать весы №1"}) << "the start goes on";
    // The unreadable entry is left out of the list, so the save below writes a count of 0 in place
    // of the 1 that was read.
    EXPECT_EQ(m.Scales().Count(), 0u);

    // Replaces the whole map, so object 4 loses its folder and object 6 gains one. The save has to
    // remove the first key as well as write the second.
    m.ExchangePaths() = {{6, "/mnt/six"}};
    m.SbcrPort = -1;
    m.WriteIniFile();
    TSettingsFile f;
    ASSERT_TRUE(f.Load(SettingsFile(kWarehouseWsid)));
    EXPECT_EQ(f.Lines().front(), "[params]");
    EXPECT_EQ(f.Value("SbcrPort"), "-1");
    EXPECT_FALSE(f.Has("ExchangePathForObj4"));
    EXPECT_EQ(f.Value("ExchangePathForObj6"), "/mnt/six");
    EXPECT_EQ(f.Value("ExchangePathForObj1"), "/own") << "this store's own key is not ours to drop";
    EXPECT_EQ(f.Value("ExportPath"), "/home/отчёты");
    EXPECT_EQ(f.Value("BestWaresReport_IncludeSubGroups"), "0");
    core::TXMLDocument scales;
    ASSERT_TRUE(scales.LoadFromString(f.Value("Scales")));
    EXPECT_EQ(scales.GetRoot()->GetName(), "Scales");
    EXPECT_EQ(scales.GetRoot()->GetAttributeByName("count")->GetValue(), "0");
    struct stat st {};
    ASSERT_EQ(::stat(SettingsFile(kWarehouseWsid).c_str(), &st), 0);
    // At least one permission bit for the group or others must remain. The exact mode is not
    // compared because it depends on the process's umask.
    EXPECT_NE(st.st_mode & 077, 0u) << "no password in it: the file keeps its usual mode";

    // A network scale's password in the list makes the file the owner's alone.
    auto scale = std::make_unique<TScales>();
    scale->DriverType = "2";
    scale->Params = "Ipaddress:10.0.0.5;Password:45";
    scale->WaresTableId = "1";
    // The list takes ownership, so the scale must not be used through this pointer afterwards.
    m.Scales().Add(std::move(scale));
    m.WriteIniFile();
    ASSERT_EQ(::stat(SettingsFile(kWarehouseWsid).c_str(), &st), 0);
    // The narrowing is applied to a file that already existed with wider rights, so a save must
    // set the mode and not rely on how the file was created.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    m.Scales().InitScalesList();
}

// A workstation whose settings an older program kept in the file
// "<computer>-<wsid>skladarfb.ini" keeps them: the keys the program's own
// file lacks are read from it, a save writes them into the program's own
// file, and a folder cleared in the settings stays cleared though the older
// file still names it.
TEST_F(DataStart, TheOlderWorkstationFileIsReadUnderTheProgramsOwn)
{
    // The two files overlap in one key: object 6 has a folder in both, object 4 and the port only
    // in the older one. That makes both the precedence and the fallback visible.
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    {
        auto db = Open(path_);
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (1, 'Мы')");
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (6, 'АЗС 6')");
    }
    const std::string older = station_.DbFolder + thisComputer + "-" + std::to_string(kWarehouseWsid) + "skladarfb.ini";
    const std::string olderText = "[params]\r\nSbcrPort=5\r\nExchangePathForObj4=/mnt/old4\r\n"
                                  "ExchangePathForObj6=/mnt/old6\r\n";
    // Written as raw bytes with CRLF line ends, so that the byte comparison further down proves
    // the save did not touch this file.
    os::testing::WriteFileBytes(older, olderText);
    WriteSettings(kWarehouseWsid, {{"ExchangePathForObj6", "/mnt/new6"}});
    ASSERT_EQ(Start(), -1);
    TData& m = Module();
    EXPECT_EQ(m.Dbm().SkladarIniFileName(), older);
    EXPECT_EQ(m.SbcrPort, 5) << "a key only the older file holds";
    EXPECT_EQ(m.ExchangePaths(), (std::map<std::int32_t, std::string>{{4, "/mnt/old4"}, {6, "/mnt/new6"}}))
        << "the program's own file wins";

    m.ExchangePaths() = {{6, "/mnt/new6"}};
    m.WriteIniFile();
    TSettingsFile own;
    ASSERT_TRUE(own.Load(SettingsFile(kWarehouseWsid)));
    EXPECT_EQ(own.Value("SbcrPort"), "5");
    // The key is kept with an empty value, not dropped as in SettingsFileReadAndWrittenBack. If it
    // were missing, the next read would fall back to the older file and bring "/mnt/old4" back.
    EXPECT_TRUE(own.Has("ExchangePathForObj4"));
    EXPECT_EQ(own.Value("ExchangePathForObj4"), "");
    EXPECT_EQ(os::testing::ReadFileBytes(older), olderText) << "the older file is left as it was";
    // A second read in the same module must also clear what memory held, so the map is compared
    // after it and not just the file.
    m.ReadIniFile();
    EXPECT_EQ(m.ExchangePaths(), (std::map<std::int32_t, std::string>{{6, "/mnt/new6"}})) << "the cleared folder stays cleared";
}

TEST_F(DataStart, NoSettingsFileKeepsTheDefaults)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1);
    TData& m = Module();
    EXPECT_EQ(m.SbcrPort, -1);
    EXPECT_EQ(m.BestWaresReportWareCount, 10);
    EXPECT_TRUE(m.BestWaresReportIncludeSubGroups);
    EXPECT_TRUE(m.ExchangePaths().empty());

    // Whether this computer is a client of the main computer ("MAINPC").
    const struct {
        // The computer is a client when "aux" is given or "main" is not. With both switches it is
        // in main mode and still a client, so the two answers are not opposites.
        std::set<std::string> switches;
        bool inMainMode, client;
    } cases[] = {
        {{}, false, true},
        {{"main"}, true, false},
        {{"aux"}, false, true},
        {{"main", "aux"}, true, true},
    };
    for (const auto& c : cases) {
        // No restart is needed, as HasSwitch looks into this set at every question.
        switches = c.switches;
        EXPECT_EQ(m.InMainMode(), c.inMainMode) << c.switches.size();
        EXPECT_EQ(m.IsThisComputerAClient(), c.client) << c.switches.size();
    }
}

// The computer calls itself by a full domain name in small letters, while the table holds the
// short name in capitals. The lookup has to ignore both differences.
TEST_F(DataStart, LocalStoreFindsItsWorkstationAndConnects)
{
    MakeTradeDb(true);
    switches = {"WorkAsLocalStore"};
    thisComputer = "sklad-pc.corp.local";
    // Two rows carry the same computer name. The one with TradeObjType 1 comes first and must be
    // passed over in favour of type 2, so WSID 8 is expected and not 7.
    StationExec("INSERT INTO Wkst (WSID, ComputerName, TradeObjType) VALUES (7, 'Sklad-PC', 1)");
    StationExec("INSERT INTO Wkst (WSID, ComputerName, TradeObjType) VALUES (8, 'SKLAD-PC', 2)");
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    TData& m = Module();
    EXPECT_FALSE(m.IsMainStore());
    EXPECT_EQ(Dbm().WSID(), 8) << "the row of the warehouse's kind";
    EXPECT_EQ(connectedTo, std::vector<std::string>{"MAINPC"});
    EXPECT_EQ(splash, (std::vector<std::string>{kSplashConnectingToMain, kSplashLogin, kSplashInitApp}));
    // The broadcast server is started by a main store alone; a local store connects to the main
    // computer instead.
    EXPECT_EQ(broadcastStarts, 0);
    ASSERT_EQ(paraDocs.size(), 1u);
    EXPECT_FALSE(paraDocs[0].MainStore);
    EXPECT_EQ(reportVars["IsMainStore"], false);
}

// No Wkst row is inserted, so this start would be refused as not registered if the lookup ran. The
// workstation number stays the warehouse's fixed one.
TEST_F(DataStart, LocalStoreMainWithoutAuxSkipsTheLookup)
{
    MakeTradeDb(true);
    switches = {"WorkAsLocalStore", "main"};
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    EXPECT_EQ(Dbm().WSID(), kWarehouseWsid);
    EXPECT_TRUE(connectedTo.empty());
    EXPECT_FALSE(Module().IsThisComputerAClient());
}

// The shop storage the module opens moves the column its mode names: the
// main store's own MainQty, a local store's Amount; the other is left as
// it was. Ware 50 holds Amount 2 and MainQty 7.
class DataStartQuantityColumn : public DataStart {
protected:
    // Runs after a successful Start(). It inserts one ware and applies the same kind of operation
    // three times, with each step building on the stock the previous one left.
    void Check(bool mainStore)
    {
        data::TWarehouseShopStorage& s = *Module().ShopStorage();
        EXPECT_EQ(Module().IsMainStore(), mainStore);
        // The storage must have been opened for the same mode as the module. A mismatch would move
        // the other store's column without any error.
        EXPECT_EQ(s.QtyFieldName(), QtyFieldName(mainStore));
        Exec(Dbm().FireDB(), "INSERT INTO Wares (Code, Name, GroupCode, IsService, Amount, MainQty, AvgSelfPrice) "
                             "VALUES (50, 'Чай', 0, 0, 2, 7, 30)");
        auto stock = [this](const char* column) {
            return rtl::VarToDouble(Trade(std::string("SELECT ") + column + " FROM Wares WHERE Code = 50"));
        };
        // The steps accumulate. Main store: 7 + 3 = 10, 10 - 5 = 5, and -6 is refused, leaving 5,
        // with Amount at 2 throughout. Local store: 2 + 3 = 5, 5 - 5 = 0, and -1 is refused,
        // leaving 0, with MainQty at 7. Reaching exactly zero is allowed.
        const struct {
            double quantity;
            bool ok;
            double mainQty, amount;
        } mainCases[] = {{3, true, 10, 2}, {-5, true, 5, 2}, {-6, false, 5, 2}},
          localCases[] = {{3, true, 7, 5}, {-5, true, 7, 0}, {-1, false, 7, 0}};
        for (const auto& c : mainStore ? mainCases : localCases) {
            SCOPED_TRACE(c.quantity);
            // The remainder control flag asks for the check that refuses the last step of each
            // table; the quantity flag makes the operation change the stock.
            data::TWareOp op(data::wokQuantityChange,
                             data::WareOpFlag(data::wofQuantity) | data::WareOpFlag(data::wofControlRemainders));
            data::TWareForOp& l = op.Add();
            l.code = 50;
            l.quantity = c.quantity;
            EXPECT_EQ(s.Perform(op, 0).ok, c.ok);
            EXPECT_DOUBLE_EQ(stock("MainQty"), c.mainQty);
            EXPECT_DOUBLE_EQ(stock("Amount"), c.amount);
            // The storage's own answer is compared with the column of its mode, so reading from
            // one column and writing to the other would be noticed.
            EXPECT_DOUBLE_EQ(s.GetCurrentQuantity(50), mainStore ? c.mainQty : c.amount);
        }
    }
};

TEST_F(DataStartQuantityColumn, MainStoreMovesMainQty)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    Check(true);
}

TEST_F(DataStartQuantityColumn, LocalStoreMovesAmount)
{
    MakeTradeDb(true);
    // The "main" switch is added so that the local store starts without a Wkst row and without
    // connecting to another computer.
    switches = {"WorkAsLocalStore", "main"};
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    Check(false);
}

// Gives the link the current time and accepts a new one without setting it, so the test cannot
// change the clock of the machine it runs on.
class FixedClock : public IComputerClock {
public:
    rtl::TDateTime Now() override { return rtl::Now(); }
    bool Set(rtl::TDateTime) override { return true; }
};

// The station's main computer is the operator workstation, started headless
// on the demo station (without trade settings it keeps its shop in the
// station database; the data module's trade database is the test's own).
TEST_F(DataStart, LocalStoreConnectsToAHeadlessForecourt)
{
    using namespace forecourt_testing;
    // This trade database is for the data module alone. The started program shares only the
    // station folder with it.
    MakeTradeDb(true);
    switches = {"WorkAsLocalStore"};
    thisComputer = "sklad-pc";
    mainComputer = "127.0.0.1";
    StationExec("INSERT INTO Wkst (WSID, ComputerName, TradeObjType) VALUES (2, 'SKLAD-PC', 2)");
    // The program reads this key from station.key and the client gets it in its settings. Both
    // ends must hold the same bytes.
    const std::string key(32, 'S');
    {
        const std::string path = station_.StationFolder + "station.key";
        // The stream is a temporary, so the file is complete and closed at the end of this
        // statement, before its mode is set and the program starts.
        std::ofstream(path, std::ios::binary) << key;
        chmod(path.c_str(), 0640);
    }
    const std::string err = folder_ + "/main.err";
    const std::string log = station_.StationFolder + "data/logs/forecourt.log";
    // Each attempt writes the ports for the chosen base into the station folder before the program
    // starts, and takes the log line naming that base as the sign that it listens.
    const TListeningProgram started = StartOnFreePorts(
        3, log,
        [&](int base) { WriteLinkPorts(station_.StationFolder, base); },
        [&] { return StartProgram(station_.StationFolder, err, {"headless"}); },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    const pid_t pid = started.pid;
    const auto port = static_cast<std::uint16_t>(started.port);
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    ASSERT_TRUE(Appears(log, "Сервер связи станции: порт " + std::to_string(port))) << ReadFile(err) << ReadFile(log);

    // The handler and the clock are declared before the client, which uses both, so they are still
    // there when the client is destroyed.
    TNetworkHandler handler;
    FixedClock clock;
    std::unique_ptr<TSkladarNetworkClient> client;
    TDataStartHooks hooks = Hooks();
    // Replaces this one hook and keeps the recording ones. It refers to locals of this test body,
    // so it may run only while the body does.
    hooks.ConnectToMainComputer = [&](const std::string& name) {
        TSkladarLinkSettings s;
        s.MainComputer = name;
        s.ComputerName = "SKLAD-PC";
        s.BasePort = port;
        s.AnswerBindAddress = "127.0.0.1";
        s.Key = key;
        // The module looks its workstation up before it calls this hook, so the number is already
        // 2 here. For the same reason the client is built inside the hook and not before Start().
        s.Wsid = Dbm().WSID();
        s.ConnectMs = 10000;
        client = std::make_unique<TSkladarNetworkClient>(s, handler, clock, dispatcher_);
        client->ConnectToMainComputer();
    };
    // Assigned directly, so that the next Start() uses the hooks changed above rather than the
    // ones Module() would have made.
    module_ = std::make_unique<TData>(Dbm(), hooks);
    EXPECT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    EXPECT_EQ(Dbm().WSID(), 2);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->Connected()) << ReadFile(log);
    EXPECT_EQ(client->Wsid(), 2);
    EXPECT_FALSE(Module().IsMainStore());
    // The client goes first so that it posts nothing more; the dispatcher can then be emptied
    // while the handler still exists.
    client.reset();
    // What the link posted reaches the handler before it goes.
    dispatcher_.ProcessPending();
    // The program has no reason to end by itself, so it is killed, and the wait that follows
    // collects it so that no zombie process stays behind.
    kill(pid, SIGKILL);
    Wait(pid);
}

// What the main window asks of the data module through the port the
// program wires (TMainWindowData over the started module): the warehouse
// options read again with the trade configuration, the exchange folders
// prepared for the own object, the broadcast server stopped and the other
// objects' folders forgotten at the close.
TEST_F(DataStart, TheMainWindowsDataPortReachesTheModule)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1);
    TData& m = Module();
    // Wired from the started module, with the mode and the object code as callbacks, so the
    // services ask the module each time instead of keeping a copy.
    TDataServicesContext c;
    c.Dbm = &Dbm();
    c.ShopStorage = m.ShopStorage();
    c.IsMainStore = [&m] { return m.IsMainStore(); };
    c.TradeObjectCode = [&m] { return m.TradeObjectId(); };
    TDataServices services(std::move(c));
    TMainWindowData port(m, services);

    EXPECT_FALSE(VatUsage());
    {
        auto db = Open(path_);
        // The flags are changed behind the module's back, through another connection. 2048 is the
        // value with bit 11 set, the one VatUsage() is seen to follow.
        Exec(*db, "UPDATE TradeConfig SET " + core::OptionChunkFieldName("Flags", 0) + " = 2048");
    }
    EXPECT_FALSE(VatUsage()) << "kept in memory until the configuration is read again";
    port.ReReadTradeConfig();
    EXPECT_TRUE(VatUsage());
    {
        auto db = Open(path_);
        Exec(*db, "UPDATE TradeConfig SET " + core::OptionChunkFieldName("Flags", 0) + " = 0");
    }
    // The option is switched off again as well, so that a re-read that could only add flags would
    // be caught and the next tests find it cleared.
    port.ReReadTradeConfig();
    EXPECT_FALSE(VatUsage());

    std::vector<std::int32_t> prepared;
    // The preparer is shared by the whole process and this one refers to a local vector, so the
    // previous one is kept and put back right after the call.
    const TDocScanPathsPreparer previous =
        SetDocScanPathsPreparer([&prepared](std::int32_t own) { prepared.push_back(own); });
    port.PrepareDocScanPaths();
    SetDocScanPathsPreparer(previous);
    EXPECT_EQ(prepared, std::vector<std::int32_t>{1}) << "for RudID of the demo station";

    // An entry is made by hand because the demo station has no other object with a folder; the map
    // would be empty before the close too.
    m.ExchangePaths()[2] = "/srv/obmen/2/";
    port.ShutdownBroadcastCommunications();
    EXPECT_EQ(broadcastStops, 1);
    port.ReleaseAtClose();
    EXPECT_TRUE(m.ExchangePaths().empty());
}

// What the station link asks of the data module through the port the
// program wires: the workstation number the main computer gave becomes the
// module's, and a clock that cannot follow the main computer's ends the
// program with the code given.
TEST_F(DataStart, TheStationLinksRequestsReachTheModule)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1);
    TData& m = Module();
    TDataServicesContext c;
    c.Dbm = &Dbm();
    c.ShopStorage = m.ShopStorage();
    c.IsMainStore = [&m] { return m.IsMainStore(); };
    c.TradeObjectCode = [&m] { return m.TradeObjectId(); };
    TDataServices services(std::move(c));
    TMainWindowData port(m, services);

    // Guards the check that follows: if the number were 7 already, storing it would prove nothing.
    ASSERT_NE(Dbm().WSID(), 7);
    port.StoreWsid(7);
    EXPECT_EQ(Dbm().WSID(), 7);

    // Starts at a value the port is not given, so the check also fails if EndProgram returns
    // without reaching the Exit hook.
    int code = -1;
    try {
        port.EndProgram(1);
    } catch (const TExited& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
}

// The date is looked up at each call: changes made through another connection show at once,
// without a restart or a re-read of the configuration.
TEST_F(DataStart, ClosePeriodDateIsTheClosingSlicesTime)
{
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1);
    TData& m = Module();
    EXPECT_FALSE(m.ClosePeriodDate().has_value()) << "no closing slice";
    {
        auto db = Open(path_);
        // The slice is inserted before TradeConfig names it, so the configuration never points at
        // a missing row until the last step does so on purpose.
        Exec(*db, "INSERT INTO wslices (code, created_at, name, is_active) VALUES (3, '2026-03-01 10:20:30', 'март', 1)");
        Exec(*db, "UPDATE TradeConfig SET CLOSE_PERIOD_SLICE_CODE = 3");
    }
    const auto date = m.ClosePeriodDate();
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", *date), "2026-03-01 10:20:30");
    {
        auto db = Open(path_);
        // Code 4 has no row in wslices. A reference to a missing slice must give the same empty
        // answer as no reference.
        Exec(*db, "UPDATE TradeConfig SET CLOSE_PERIOD_SLICE_CODE = 4");
    }
    EXPECT_FALSE(m.ClosePeriodDate().has_value()) << "the slice is gone";
}

// Re-posting on another workstation: its events reach this one's alerters
// through the station's local server (the embedded engine does not serve
// events between connections reliably), which set and clear the flag.
TEST_F(DataStart, LockEventsOfOtherWorkstationsSetAndClearTheFlag)
{
    if (!shared_)
        GTEST_SKIP() << data::testing::StationServer::Get().problem;
    MakeTradeDb(true);
    switches = {"WorkAsMainStore"};
    ASSERT_EQ(Start(), -1) << (boxes.empty() ? std::string() : boxes.back());
    TData& m = Module();
    constexpr std::int32_t kWaitMs = 60000;  // a bound for another process, not a timing check
    // Firebird's first delivery after a registration reports the starting counts. An event posted
    // before both alerters have had theirs could be taken as part of that start, and the flag
    // would never change.
    ASSERT_TRUE(dispatcher_.WaitUntil(
        [&] {
            return !m.LockedEventAlerter()->AwaitingFirstDelivery() &&
                   !m.UnlockedEventAlerter()->AwaitingFirstDelivery();
        },
        kWaitMs));
    EXPECT_FALSE(m.IsDBLocked());
    // A separate connection plays the other workstation. It is closed at the end of the test,
    // before TearDown stops the sharing.
    auto poster = Open(path_);
    // POST_EVENT exists only in procedural SQL, hence the EXECUTE BLOCK around it.
    Exec(*poster, "EXECUTE BLOCK AS BEGIN POST_EVENT 'FDBLocked'; END");
    // The flag changes when the dispatcher handles the delivered event, so the wait has to run the
    // dispatcher; a plain sleep would never see it.
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return m.IsDBLocked(); }, kWaitMs));
    Exec(*poster, "EXECUTE BLOCK AS BEGIN POST_EVENT 'FDBUnLocked'; END");
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return !m.IsDBLocked(); }, kWaitMs));
    poster.reset();
}

// Each row prepares a station that must be turned away at one particular step, and names the exit
// code and the exact texts shown. A refusal appears either among the halts or among the boxes, and
// a declined login in neither.
TEST_F(DataStart, RefusedStartsTable)
{
    struct Case {
        const char* name;
        bool currentTrade;
        std::set<std::string> switches;
        // Statements for the station database, run before the start, to lower its version or to
        // register the computer.
        std::vector<std::string> stationSql;
        std::vector<std::string> tradeSql;
        // Keys for the settings file of the warehouse's fixed workstation number, the file a main
        // store reads.
        std::vector<std::pair<std::string, std::string>> ini200;
        std::string connectError;
        bool loginAnswer;
        // 1 for versions, registration and connection; 0 when the access data cannot be loaded or
        // nobody logs in.
        int exitCode;
        std::vector<std::string> halts;
        std::vector<std::string> boxes;
    };
    // Built with the fixture's default computer name, which none of the rows changes.
    const std::string notRegistered = NotRegisteredText("Sklad-PC");
    // The same low version gives two texts. A store that is local from the beginning fails the
    // early check and halts with kDbVersionTooLow, while one turned local by its file passes that
    // point and is stopped later by an error box with the text for the database concerned.
    const std::vector<Case> cases = {
        {"local store, trade database below 104", false, {"WorkAsLocalStore"}, {}, {}, {}, "", true, 1,
         {kDbVersionTooLow}, {}},
        {"local store, station database below 260", true, {"WorkAsLocalStore"},
         {"UPDATE afscfg SET DBVersionID = 259"}, {}, {}, "", true, 1, {kDbVersionTooLow}, {}},
        {"computer not registered", true, {"WorkAsLocalStore"}, {}, {}, {}, "", true, 1, {}, {notRegistered}},
        {"registered as another kind only", true, {"WorkAsLocalStore"},
         {"INSERT INTO Wkst (WSID, ComputerName, TradeObjType) VALUES (7, 'SKLAD-PC', 1)"}, {}, {}, "", true, 1, {},
         {notRegistered}},
        {"the main computer refuses", true, {"WorkAsLocalStore", "aux"},
         {"INSERT INTO Wkst (WSID, ComputerName, TradeObjType) VALUES (8, 'sklad-pc', 2)"}, {}, {},
         "Нет связи с главным компьютером", true, 1, {}, {"Нет связи с главным компьютером"}},
        // The file's IsLocalStore turns the run local after the checks a
        // local store makes first, so neither database is upgraded.
        {"IsLocalStore after WorkAsMainStore, trade database not upgraded", false, {"WorkAsMainStore"}, {}, {},
         {{"IsLocalStore", "YES"}}, "", true, 1, {}, {kTradeStructureTooLow}},
        {"IsLocalStore after WorkAsMainStore, station database below 260", true, {"WorkAsMainStore"},
         {"UPDATE afscfg SET DBVersionID = 259"}, {}, {{"IsLocalStore", "1"}}, "", true, 1, {},
         {kStationStructureTooLow}},
        {"access data cannot be loaded", true, {"WorkAsMainStore"}, {},
         {"ALTER TABLE access_rights DROP can_execute"}, {}, "", true, 0, {}, {kAccessDataFailed}},
        {"no user logged in", true, {"WorkAsMainStore"}, {}, {}, {}, "", false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs fresh databases and a new module, so the fixture is taken down and set
        // up by hand. The first round discards the set-up made before the test body.
        TearDown();
        SetUp();
        // The recording vectors are plain members that TearDown leaves alone; without clearing,
        // one row's texts would be compared in the next.
        splash.clear();
        boxes.clear();
        halts.clear();
        loginTitles.clear();
        connectedTo.clear();
        paraDocs.clear();
        MakeTradeDb(c.currentTrade);
        switches = c.switches;
        connectError = c.connectError;
        loginAnswer = c.loginAnswer;
        // The first statement also creates the database module, so the switches are set before
        // this point.
        for (const std::string& sql : c.stationSql)
            StationExec(sql);
        if (!c.tradeSql.empty()) {
            // Opened in its own block so that the altered table is committed and the connection
            // closed before the module starts.
            auto db = Open(path_);
            for (const std::string& sql : c.tradeSql)
                Exec(*db, sql);
        }
        if (!c.ini200.empty())
            WriteSettings(kWarehouseWsid, c.ini200);
        // With the single user the database starts with, the login would succeed without a dialog,
        // and loginAnswer would never be asked for.
        if (!c.loginAnswer) {
            // A second active user: no automatic login, the dialog is asked.
            auto db = Open(path_);
            Exec(*db, "INSERT INTO access_subjects (id, name, pwd_hash, is_active) VALUES (5, 'Кладовщик', '', 1)");
        }
        EXPECT_EQ(Start(), c.exitCode);
        // Both lists are compared as wholes, so a second message, or one shown through the wrong
        // channel, fails the row too.
        EXPECT_EQ(halts, c.halts);
        EXPECT_EQ(boxes, c.boxes);
        if (!c.loginAnswer) {
            // Exactly one dialog is expected: a declined login ends the start and is not offered
            // again.
            EXPECT_EQ(loginTitles, std::vector<std::string>{kLoginTitle});
        }
    }
}

}  // namespace
}  // namespace warehouse
