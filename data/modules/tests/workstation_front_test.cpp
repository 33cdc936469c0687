// The workstation module without Firebird: a fresh station database in a
// temporary folder, the front database as a file or through the SQLite
// server, the counter table, the SQLite port rules, the lock-file cleanup
// and the table-sync switch of its desktop adapter; the terminal's store on
// that front database, opened here and through the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/station_key.h"
#include "data/archive/db_backup_maker.h"
#include "data/db/db_adapter.h"
#include "data/db/sql_mem_table.h"
#include "data/db/station_db.h"
#include "data/modules/front_db.h"
#include "data/modules/pt_store.h"
#include "data/modules/rud_db_adapter.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/workstation_dbm.h"
#include "data/report/program_values.h"
#include "data/sqlite/sq_connection.h"
#include "data/sqlite/sq_server.h"
#include "data/sqlite/sql_values.h"
#include "platform/db/field.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

// Supplies a dispatcher and a station folder but no module: each test that needs one builds its
// own, usually in a block, so that the constructor and destructor are part of what is tested.
class WorkstationDbm : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = rtl::SetUiDispatcher(&dispatcher_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        station_ = std::make_unique<testing::DbmStation>(std::string("ws_") + info->name());
    }
    void TearDown() override
    {
        // Work still queued runs before the dispatcher is replaced, while the station's folder and
        // settings exist.
        dispatcher_.ProcessPending();
        rtl::SetUiDispatcher(previous_);
    }

    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_ = nullptr;
    std::unique_ptr<testing::DbmStation> station_;
};

TEST_F(WorkstationDbm, OpensAFreshStationDatabaseAndTheFrontFileOnTheMainComputer)
{
    TDBM dbm(station_->Environment());
    EXPECT_EQ(TDBM::Instance(), &dbm);
    // The folder held no station database before; the constructor made it.
    EXPECT_TRUE(os::FileExists(stationdb::StationDbPath(station_->dbDir)));
    EXPECT_EQ(GlobalDbAdapter(), reinterpret_cast<TDbAdapter*>(dbm.PxDbAdapter()));
    // Without a Firebird connection the module's current adapter and the global one are the same
    // desktop adapter.
    EXPECT_EQ(dbm.CurrentAdapter(), GlobalDbAdapter());
    EXPECT_TRUE(dbx::TableExists("Autoincrements"));
    EXPECT_EQ(dbm.WareNameLength(), 0) << "no ware table yet: length unknown";
    EXPECT_TRUE(os::DirExists(station_->tempDir + "_db"));
    ASSERT_NE(dbm.FrontDbConnection(), nullptr);
    EXPECT_FALSE(IsRemoteFrontDb(*dbm.FrontDbConnection()));
    // A table is created first, because SQLite need not write a file for a database that is still
    // empty.
    dbm.FrontDbConnection()->ExecSQL("create table F (x integer)");
    EXPECT_TRUE(os::FileExists(station_->dbDir + "front.db3"));
    // Before a number is set, the table and the report variable both read 0; a row exists from the
    // start.
    EXPECT_EQ(rtl::VarToInt(dbm.WsidTable().FieldByName("WSID").AsVariant()), 0);
    EXPECT_EQ(rtl::VarToInt(*report::ProgramReportVariable("WSID")), 0);
    // One call has to reach three places: the module's own value, the row of the number table and
    // the variable the reports read. The record count of 1 shows that the row is changed and not
    // added to.
    dbm.SetWSID(3);
    EXPECT_EQ(dbm.WSID(), 3);
    EXPECT_FALSE(dbm.IsMainComputer());
    EXPECT_EQ(dbm.WsidTable().RecordCount(), 1);
    EXPECT_EQ(rtl::VarToInt(dbm.WsidTable().FieldByName("WSID").AsVariant()), 3);
    const auto reportWsid = report::ProgramReportVariable("WSID");
    ASSERT_TRUE(reportWsid.has_value()) << "the reports read the number";
    EXPECT_EQ(rtl::VarToInt(*reportWsid), 3);

    // SQL memory tables without a provider load through the module's
    // global adapter.
    dbx::ExecSQL("insert into Autoincrements (name, incValue) values ('NextFwsID', 4)");
    // No provider is given, so Open reads from the desktop store where the row was just inserted
    // through dbx.
    TSqlMemTable counters;
    counters.SetStatement("select name, incValue from Autoincrements");
    counters.Open();
    ASSERT_EQ(counters.RecordCount(), 1);
    EXPECT_EQ(counters.FieldByName("name").AsString(), "NextFwsID");
    counters.Close();

    const std::string backup = station_->root + "/backup";
    // The target folder is made here; the backup is then expected in it under the name front.db3.
    os::ForceFolders(backup);
    dbm.BackupFrontDb(backup);
    EXPECT_TRUE(os::FileExists(backup + "/front.db3"));
}

// The front database goes into an archive as the station archive copies
// it: one consistent copy of the live file, replacing what the folder held.
TEST_F(WorkstationDbm, TheFrontDatabaseIsBackedUpAsTheStationArchiveBacksItUp)
{
    TDBM dbm(station_->Environment());
    ASSERT_NE(dbm.FrontDbConnection(), nullptr);
    ASSERT_FALSE(IsRemoteFrontDb(*dbm.FrontDbConnection()));
    dbm.FrontDbConnection()->ExecSQL("create table Jobs (x integer)");
    // The connection that wrote these rows stays open during both copies, so a copy has to include
    // what the live database holds at that moment.
    dbm.FrontDbConnection()->ExecSQL("insert into Jobs values (1), (2), (3)");
    const std::string mine = station_->root + "/by_module";
    const std::string archive = station_->root + "/by_archive";
    os::ForceFolders(mine);
    os::ForceFolders(archive);
    // These bytes are not a database. If the backup wrote into the file instead of replacing it,
    // opening the copy below would fail.
    os::testing::WriteFileBytes(mine + "/front.db3", "an older copy");
    ASSERT_NO_THROW(dbm.BackupFrontDb(mine));
    // The first call gives a function bound to the station's folder; the second runs it on the
    // target folder.
    FrontDbFileBackup(station_->dbDir)(archive);
    // Both ways must give a database that opens and holds the three rows. The files are not
    // compared byte by byte.
    for (const std::string& folder : {mine, archive}) {
        SCOPED_TRACE(folder);
        db::TSqliteDeskConnection copy(folder + "/front.db3", true);
        EXPECT_EQ(rtl::VarToInt(copy.Query("select count(*) from Jobs").Rows.at(0).at(0)), 3);
    }
}

TEST_F(WorkstationDbm, MissingStationFolderHalts)
{
    // Without this file the folder does not count as a database folder, even though it exists.
    os::DeleteFile(station_->dbDir + "afscfg.db");
    EXPECT_THROW(TDBM dbm(station_->Environment()), EDbModuleHalt);
    EXPECT_EQ(station_->halted, "Не найден путь к базе данных: " + station_->dbDir);
    // An object whose constructor throws gets no destructor call, so the constructor itself has to
    // leave the instance and the global adapter empty.
    EXPECT_EQ(TDBM::Instance(), nullptr);
    EXPECT_EQ(GlobalDbAdapter(), nullptr);
}

TEST_F(WorkstationDbm, FrontDatabaseThroughTheSqliteServerElsewhere)
{
    const std::string key = "0123456789abcdef0123456789abcdef";
    // The key is needed on both sides: here for the client connections this process opens, and in
    // the settings below for the server. They must be equal.
    core::SetStationKey(key);
    TSqServerSettings settings;
    settings.DatabaseFolder = station_->dbDir;
    settings.BindAddress = "127.0.0.1";
    settings.AnyFreePort = true;
    settings.StationKey = key;
    TSqliteServer server(settings);

    // The main computer's name differs from this computer's, which makes the module go through the
    // server instead of opening the file.
    station_->mainComputer = "127.0.0.1";
    station_->thisComputer = "kassa2";
    // The server took a free port, so the station must be told which one.
    station_->sqlitePort = server.Port();
    {
        // The block ends the module and its connection before the file is looked for and before
        // the next module is built.
        TDBM dbm(station_->Environment());
        ASSERT_NE(dbm.FrontDbConnection(), nullptr);
        EXPECT_TRUE(IsRemoteFrontDb(*dbm.FrontDbConnection()));
        dbm.FrontDbConnection()->ExecSQL("create table R (x integer)");
        dbm.FrontDbConnection()->ExecSQL("insert into R values (42)");
    }
    EXPECT_TRUE(os::FileExists(station_->dbDir + "front.db3")) << "the server wrote the main computer's file";

    // The switch aux goes through the server on the main computer too.
    station_->thisComputer = "127.0.0.1";
    // The two names are equal now, so without the switch the module would open the file itself.
    station_->switches = {"aux"};
    {
        TDBM dbm(station_->Environment());
        EXPECT_TRUE(IsRemoteFrontDb(*dbm.FrontDbConnection()));
        // 42 was written by the first module, so both reached the same database.
        EXPECT_EQ(rtl::VarToInt(dbm.FrontDbConnection()->SelectValue("select x from R")), 42);
    }
    server.Stop();
    // The key is kept for the whole process; it is cleared so that later tests do not inherit it.
    core::SetStationKey({});
}

TEST_F(WorkstationDbm, SqliteServerPortRules)
{
    // A port outside the accepted range, such as 1000 or 70000, counts as none and gives 9732. The
    // switch 2 moves only that default: 9732 becomes 9733 even when it was written out in the
    // settings, while 9800 stays as it is.
    struct Row {
        const char* name;
        std::int32_t configured;
        bool second;
        std::int32_t expected;
    } rows[] = {
        {"none configured", 0, false, 9732},
        {"none configured, second copy", 0, true, 9733},
        {"configured 9800", 9800, false, 9800},
        {"configured 9800 also with the switch 2", 9800, true, 9800},
        {"configured 9732 with the switch 2", 9732, true, 9733},
        {"below the range", 1000, false, 9732},
        {"above the range", 70000, false, 9732},
    };
    TDBM dbm(station_->Environment());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The module reads the port and the switches at each call, so one module serves all the
        // rows.
        station_->sqlitePort = row.configured;
        // Drops the switch that an earlier row may have set.
        station_->switches.clear();
        if (row.second)
            station_->switches.insert("2");
        EXPECT_EQ(dbm.SqliteServerPort(), row.expected);
    }
}

// The main computer's server, set up the way the program starts it, gives
// a payment terminal on another workstation the store of its front.db3:
// the port by the same rules as the clients', the database folder, the
// station key, every interface unless the settings name one.
TEST_F(WorkstationDbm, TheMainComputersServerGivesATerminalElsewhereItsStore)
{
    const std::string key = "0123456789abcdef0123456789abcdef";
    station_->sqlitePort = 9800;
    // The empty second argument means that no address is named in the settings; it is passed on
    // empty.
    TSqServerSettings settings = FrontDbServerSettings(station_->Environment(), "", key);
    EXPECT_EQ(settings.Port, 9800);
    EXPECT_EQ(settings.DatabaseFolder, station_->dbDir);
    EXPECT_EQ(settings.BindAddress, "") << "every interface: the terminals are on other computers";
    EXPECT_EQ(settings.StationKey, key);
    // The other port rule: none is configured and the switch 2 is present, so 9733 comes out.
    // settings was filled earlier and still holds 9800.
    station_->sqlitePort = 0;
    station_->switches = {"2"};
    EXPECT_EQ(FrontDbServerSettings(station_->Environment(), "10.0.0.1", key).Port, 9733);
    EXPECT_EQ(FrontDbServerSettings(station_->Environment(), "10.0.0.1", key).BindAddress, "10.0.0.1");
    station_->switches.clear();

    // On loopback and a free port here, so that tests running beside each
    // other do not meet.
    settings.BindAddress = "127.0.0.1";
    settings.AnyFreePort = true;
    // A copy that differs from the working settings in the key alone, so the refusal can have no
    // other reason.
    TSqServerSettings keyless = settings;
    keyless.StationKey.clear();
    try {
        StartFrontDbServer(keyless);
        ADD_FAILURE() << "the server started with no station key";
    } catch (const ESqliteError& e) {
        EXPECT_EQ(std::string(e.what()), "ключ станции не прочитан (station.key): дополнительные рабочие места и "
                                         "терминалы не получат front.db3.");
    }
    // For the client connection below; the server has had its key through the settings.
    core::SetStationKey(key);
    TSqliteServer server(settings);
    {
        // A port another program holds is told in Russian with the setting
        // to change, never as the socket layer's English.
        TSqServerSettings taken = settings;
        // Without this the server would pick another port and start. With the port fixed to the
        // one in use, it has to fail.
        taken.AnyFreePort = false;
        taken.Port = server.Port();
        try {
            StartFrontDbServer(taken);
            ADD_FAILURE() << "the server started on a taken port";
        } catch (const ESqliteError& e) {
            EXPECT_EQ(std::string(e.what()), "порт " + std::to_string(server.Port()) +
                                                 " занят другой программой: дополнительные рабочие места и "
                                                 "терминалы не получат front.db3. Завершите программу, занявшую "
                                                 "порт, или задайте другой порт (SqliteServerPort в RudPorts.ini).");
        }
    }
    {
        // Plays the terminal: it knows the address, the port and the file's name, but not the
        // folder, which is the server's affair.
        TFrontDbPtr remote = OpenRemoteFrontDb("127.0.0.1", server.Port(), kFrontDbFileName);
        ASSERT_TRUE(IsRemoteFrontDb(*remote));
        // The tables are created over the network, so the schema steps have to work on a remote
        // connection too.
        InitLocalStoreDb(*remote);
        remote->ExecSQL("insert into pt_jobs (receipt_id, wsid, pump_id, fueling_point, state) "
                        "values ('ABC', 2, 11, 1, 0)");
    }
    // The server lets go of the file before it is opened directly.
    server.Stop();
    core::SetStationKey({});
    TFrontDbPtr local = OpenLocalFrontDb(station_->dbDir + kFrontDbFileName);
    EXPECT_EQ(rtl::VarToStr(local->SelectValue("select receipt_id from pt_jobs where wsid = 2")), "ABC")
        << "the job is in the main computer's file";
}

// The office's refunds of terminal advances reach the store by receipt:
// only the named one is marked, an unknown one changes nothing, and a code
// with a quote stays a value.
TEST_F(WorkstationDbm, TheOfficesRefundMarksOnlyTheNamedAdvance)
{
    // No module is needed: the store's functions work on the front connection alone.
    TFrontDbPtr db = OpenLocalFrontDb(station_->dbDir + kFrontDbFileName);
    InitLocalStoreDb(*db);
    for (const char* code : {"A1", "B2", "it's"})
        db->ExecSQLParams("insert into pt_advances (receipt_id, kind, initial_sum, remains) values (?, 1, 500, 100)",
                          VariantArray{Variant(code)});
    const rtl::TDateTime repaid(46000.5);
    // The result says whether the store held the receipt. The last code would match every row if
    // it were pasted into the statement; as a value it matches none, and A1 below stays unmarked.
    struct Row {
        const char* code;
        bool held;
    } rows[] = {{"B2", true}, {"Z9", false}, {"it's", true}, {"' or 1=1 --", false}};
    for (const Row& r : rows)
        EXPECT_EQ(MarkAdvanceRepaidAtOffice(*db, r.code, repaid), r.held) << r.code;
    // Reads the date back with a bound code too, so that "it's" needs no quoting here.
    auto repaidOf = [&](const char* code) {
        return db->SelectValue("select office_repaiddate from pt_advances where receipt_id = ?",
                               VariantArray{Variant(code)});
    };
    EXPECT_TRUE(repaidOf("A1").IsNull()) << "an advance the office did not name stays open";
    EXPECT_DOUBLE_EQ(VariantToDateTime(repaidOf("B2")).Value(), repaid.Value());
    EXPECT_DOUBLE_EQ(VariantToDateTime(repaidOf("it's")).Value(), repaid.Value());
}

TEST_F(WorkstationDbm, NextAutoincrement)
{
    TDBM dbm(station_->Environment());
    struct Row {
        const char* name;
        const char* counter;
        // The call returns the value before the increase and stores the next one: a new counter
        // gives 0 and leaves 1, the second call gives 1 and leaves 2. A counter that does not
        // exist yet is created by its first use, and each name counts for itself.
        std::int32_t expected;
        std::int32_t storedAfter;
    } rows[] = {
        {"first call", "NextFwsID", 0, 1},
        {"second call", "NextFwsID", 1, 2},
        {"another counter", "NextFuelSupplyID", 0, 1},
        {"a quote in the name stays a value", "it's", 0, 1},
        {"the quoted name again", "it's", 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dbm.NextAutoincrement(row.counter), row.expected);
        rtl::Variant v;
        // Reads the table directly, past NextAutoincrement. The name is turned into a literal
        // because one of them holds a quote.
        dbx::SelectValue("SELECT incValue FROM Autoincrements WHERE name = " + SqlStringLiteral(row.counter, false),
                         v);
        EXPECT_EQ(rtl::VarToInt(v), row.storedAfter);
    }
}

TEST_F(WorkstationDbm, DeleteLockFilesLeavesOtherFiles)
{
    TDBM dbm(station_->Environment());
    // Two folders are cleaned, the database folder and the module's private one, and the extension
    // counts in either case.
    const std::vector<std::string> lockFiles = {station_->dbDir + "PDOXUSRS.LCK", station_->dbDir + "paradox.lck",
                                                dbm.PrivateDir() + "/x.lck"};
    // "x.lck.bak" holds the extension in the middle of its name; only a name that ends in it is a
    // lock file.
    const std::vector<std::string> kept = {station_->dbDir + "Wares.db", station_->dbDir + "notes.txt",
                                           station_->dbDir + "x.lck.bak", dbm.PrivateDir() + "/keep.dat"};
    for (const auto& f : lockFiles)
        testing::WriteTestFile(f, "lock");
    for (const auto& f : kept)
        testing::WriteTestFile(f, "data");
    ::chmod(lockFiles[1].c_str(), 0400);
    // The second file was made read-only just above. Removing a file needs write access to its
    // folder and not to the file, so it has to go as well.
    dbm.DeleteLockFiles();
    for (const auto& f : lockFiles)
        EXPECT_FALSE(os::FileExists(f)) << f;
    for (const auto& f : kept)
        EXPECT_TRUE(os::FileExists(f)) << f;
    // The module has this file open; the cleanup must leave it in place.
    EXPECT_TRUE(os::FileExists(stationdb::StationDbPath(station_->dbDir)));
}

TEST_F(WorkstationDbm, ResizeWareNameFieldSwitchAndFieldSetup)
{
    {
        db::TSqliteDeskConnection c(stationdb::StationDbPath(station_->dbDir));
        // The table exists before the module is built, with a name shorter than the setting asks
        // for.
        c.Exec("create table \"Wares\" (\"ID\" INTEGER PRIMARY KEY, \"Name\" CHAR(60))");
    }
    // The constructor acts on this setting, so it has to be in place before it: the column goes
    // from 60 to 80 here and not to the 128 used for Firebird.
    station_->values["ResizeWareNameField"] = "80";
    TDBM dbm(station_->Environment());
    EXPECT_EQ(dbm.WareNameLength(), 80);
    db::TField field(db::TFieldType::ftString, 20);
    SetupWareNameField(field);
    EXPECT_EQ(field.Size(), 80);
}

// Records which tables the adapter refreshes and syncs.
class CountingRudAdapter : public TRudDbAdapter {
public:
    using TRudDbAdapter::TRudDbAdapter;
    // Replaces the real refresh and just notes the name, so the test sees the adapter's decisions
    // without their effect.
    void RefreshTable(std::string_view table) override { refreshed.emplace_back(table); }
    void SyncTable(std::string_view table) override { synced.emplace_back(table); }
    // In the order of the calls, duplicates included: the test counts repeated refreshes.
    std::vector<std::string> refreshed, synced;
};

TEST_F(WorkstationDbm, TableSyncSwitch)
{
    db::TSqliteDeskConnection c(stationdb::StationDbPath(station_->dbDir));
    c.Exec("create table \"Sales\" (\"ID\" INTEGER PRIMARY KEY, \"Qty\" INTEGER)");
    // Works on a bare connection; no module is involved.
    CountingRudAdapter adapter(c);
    struct Row {
        const char* name;
        bool sync;
        // What one insert and one select cause together. With the switch on the table is refreshed
        // twice and synced once; with it off neither happens.
        std::vector<std::string> refreshed, synced;
    } rows[] = {
        {"switch on", true, {"Sales", "Sales"}, {"Sales"}},
        {"switch off", false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        adapter.refreshed.clear();
        adapter.synced.clear();
        SetTableSyncEnabled(row.sync);
        // The two rows use different IDs, because the first insert is still in the table when the
        // second runs.
        adapter.ExecSQL("insert into Sales (ID, Qty) values (" + std::to_string(row.sync ? 1 : 2) + ", 1)");
        rtl::Variant v;
        adapter.SelectValue("select count(*) from Sales", v);
        EXPECT_EQ(adapter.refreshed, row.refreshed);
        EXPECT_EQ(adapter.synced, row.synced);
    }
    // The switch is shared by the whole process, so it is left on for the tests that follow.
    SetTableSyncEnabled(true);
}

}  // namespace
}  // namespace data

namespace data {
namespace {

// One way to reach the store. The name also goes into the folder's name and the test's, so it has
// to suit both.
struct StoreAccess {
    const char* name;
    bool remote;
};

// Runs each test twice, on a file opened here and through a server, to show that the store behaves
// the same both ways. Tests take their connections from Open() and do not look at which way they
// got.
class PtStore : public ::testing::TestWithParam<StoreAccess> {
protected:
    void SetUp() override
    {
        folder_ = os::testing::FreshTestFolder(std::string("pt_store_") + GetParam().name + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        os::ForceFolders(folder_);
        // A server is started for the remote variant alone; server_ being empty is how the other
        // methods recognize the local one.
        if (GetParam().remote) {
            core::SetStationKey(kKey);
            TSqServerSettings settings;
            settings.DatabaseFolder = folder_ + "/";
            settings.BindAddress = "127.0.0.1";
            settings.AnyFreePort = true;
            settings.StationKey = kKey;
            server_ = std::make_unique<TSqliteServer>(settings);
        }
    }
    void TearDown() override
    {
        if (server_) server_->Stop();
        core::SetStationKey({});
    }
    // Gives a new connection to the same front.db3 at each call. A test can therefore let one go
    // and open another, which stands for a restart of the program on an existing store.
    TFrontDbPtr Open()
    {
        if (server_) return OpenRemoteFrontDb("127.0.0.1", server_->Port(), "front.db3");
        return OpenLocalFrontDb(folder_ + "/front.db3");
    }
    static std::string Text(TSqConnection& db, const char* sql) { return rtl::VarToStr(db.SelectValue(sql)); }
    static std::int64_t Int(TSqConnection& db, const char* sql) { return rtl::VarToInt64(db.SelectValue(sql)); }

    // Used for the server's settings and for the client side of this process, which have to match.
    static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
    std::string folder_;
    std::unique_ptr<TSqliteServer> server_;
};

TEST_P(PtStore, ANewFrontDatabaseGetsTheTablesWalAndItsVersions)
{
    auto db = Open();
    InitLocalStoreDb(*db);
    // SQLite keeps this mode in the file, so it holds for later connections as well.
    EXPECT_EQ(Text(*db, "pragma journal_mode"), "wal");
    // Two version numbers live side by side: SQLite's own user_version, at 4, and the row 'pos' in
    // the versions table, at 5. They are raised independently, so one does not tell the other.
    EXPECT_EQ(Int(*db, "pragma user_version"), 4);
    for (const char* t : {"pt_jobs", "pt_advances", "pt_bill_counters", "pt_inserted_cash"})
        EXPECT_TRUE(db->TableExists(t)) << t;
    EXPECT_EQ(Int(*db, "select version from sq_dbstructure_versions where key = 'pos'"), 5);
    EXPECT_EQ(Int(*db, "select count(*) from sq_dbstructure_versions"), 1);
    // Compared by position, so a column added in the middle or a changed order fails as well as a
    // missing one.
    const std::vector<std::string> jobColumns = {
        "rec_id", "wsid", "receipt_id", "created_at", "completed_at", "state", "fueling_point", "fuel_code",
        "retail_price", "pump_id", "payment_method", "payment_code", "advance_receipt_id", "req_sum", "req_vol",
        "req_by_sum", "actual_sum", "actual_vol", "cash_received"};
    const TTableInfo info = db->GetTableInfo("pt_jobs");
    ASSERT_EQ(info.Fields.size(), jobColumns.size());
    for (std::size_t i = 0; i < jobColumns.size(); ++i) EXPECT_EQ(info.Fields[i].Name, jobColumns[i]);
    // A second start changes nothing.
    InitLocalStoreDb(*db);
    EXPECT_EQ(Int(*db, "select count(*) from sq_dbstructure_versions"), 1);
}

TEST_P(PtStore, AnOldStoreGainsTheAdvanceDatesAndAVersionIsRaised)
{
    {
        auto db = Open();
        // The shape of an older store: the advances lack modified and office_repaiddate, and there
        // is no versions table at all.
        db->ExecSQL("create table pt_advances(rec_id integer, receipt_id string, kind integer, created datetime, "
                    "initial_sum double, remains double, expires datetime, primary key(rec_id), unique(receipt_id))");
        db->ExecSQL("insert into pt_advances(receipt_id, kind, initial_sum, remains) values ('a', 0, 10, 4)");
    }
    // The block above closed its connection, so the upgrade meets the old table as a starting
    // program would.
    auto db = Open();
    InitLocalStoreDb(*db);
    EXPECT_TRUE(db->ColumnExists("pt_advances", "modified"));
    EXPECT_TRUE(db->ColumnExists("pt_advances", "office_repaiddate"));
    // The columns are added to the existing table; the advance and its remainder survive.
    EXPECT_EQ(Int(*db, "select remains from pt_advances where receipt_id = 'a'"), 4);

    // Pretends that an older program wrote the store, though its tables are already complete: just
    // the number has to rise.
    db->ExecSQL("update sq_dbstructure_versions set version = 3");
    std::vector<std::string> lines;
    // Collects the log lines during the upgrade. The previous receiver and level are put back
    // right after it, because this one refers to a local list.
    auto previous = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
    const int level = core::GetLogLevel();
    // Sets the level so that the upgrade's line reaches the receiver whatever level was in force.
    core::SetLogLevel(core::kLogLevelLog);
    InitLocalStoreDb(*db);
    core::SetLogLevel(level);
    core::SetOnLogLine(previous);
    EXPECT_EQ(Int(*db, "select version from sq_dbstructure_versions where key = 'pos'"), 5);
    bool logged = false;
    // The other lines do not matter; one that names both versions is enough.
    for (const std::string& l : lines) logged |= l.find("Upgrading DB structure from 3 to 5") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(Int(*db, "select count(*) from pt_advances"), 1) << "nothing else changes";

    // A versions table without its row reads as version 0 and gains it.
    db->ExecSQL("delete from sq_dbstructure_versions");
    InitLocalStoreDb(*db);
    EXPECT_EQ(Int(*db, "select version from sq_dbstructure_versions where key = 'pos'"), 5);
}

// A store whose jobs table came before the jobs kept their cash gains the
// column at the next start; its rows keep what they held.
TEST_P(PtStore, AnOldJobsTableGainsTheCashColumn)
{
    {
        auto db = Open();
        InitLocalStoreDb(*db);
        // Makes the older shape out of a current store by taking the column away, then adds a job
        // that knows nothing of cash.
        db->ExecDDL("alter table pt_jobs drop column cash_received");
        db->ExecSQL("insert into pt_jobs (receipt_id, wsid, state, req_sum) values ('old', 0, 0, 99.53)");
    }
    auto db = Open();
    InitLocalStoreDb(*db);
    ASSERT_TRUE(db->ColumnExists("pt_jobs", "cash_received"));
    // Null and not 0: for an old job the amount is unknown, which is not the same as no cash
    // received.
    EXPECT_TRUE(db->SelectValue("select cash_received from pt_jobs where receipt_id = 'old'").IsNull());
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(db->SelectValue("select req_sum from pt_jobs where receipt_id = 'old'")), 99.53);
    InitLocalStoreDb(*db);
    // 19 is the full column list, and it has not grown after two more starts.
    EXPECT_EQ(db->GetTableInfo("pt_jobs").Fields.size(), 19u) << "added once";
}

TEST_P(PtStore, EmptyCodesDoNotCollideAndARepeatedCodeFails)
{
    auto db = Open();
    InitLocalStoreDb(*db);
    const std::vector<std::string> cols = {"wsid", "receipt_id", "state"};
    // Both jobs have no code yet. The column is unique, but SQLite does not treat two nulls as
    // equal, so both rows go in; empty strings would collide.
    const std::int64_t a = db->Insert("pt_jobs", cols, {Variant(1), Variant::Null(), Variant(0)});
    const std::int64_t b = db->Insert("pt_jobs", cols, {Variant(1), Variant::Null(), Variant(0)});
    EXPECT_NE(a, b);
    // True means that the row was found and changed.
    EXPECT_TRUE(db->UpdateRow("pt_jobs", {"receipt_id"}, {Variant("c1")}, "rec_id", Variant(a)));
    // The first job holds "c1" now, so giving it to the second breaks the uniqueness and has to
    // raise an error, not return false.
    EXPECT_THROW(db->UpdateRow("pt_jobs", {"receipt_id"}, {Variant("c1")}, "rec_id", Variant(b)), std::exception);
}

TEST_P(PtStore, BanknoteCountersAddUpPerWorkstationAndAreCollected)
{
    auto db = Open();
    InitLocalStoreDb(*db);
    // Adds one banknote. The first of a workstation and denomination inserts a row with 1; a later
    // one meets the conflict and raises that row instead. This depends on the table being unique
    // over the pair.
    auto count = [&](int wsid, int denomination) {
        db->ExecSQL("insert into pt_bill_counters values (" + std::to_string(wsid) + ", " +
                    std::to_string(denomination) +
                    ", 1) on conflict (wsid, bill_denomination) do update set counter = counter + 1");
    };
    // A sum over no rows is null in SQL, so a workstation that has taken no banknotes gives no
    // number here.
    EXPECT_TRUE(db->SelectValue("select sum(counter) from pt_bill_counters where wsid = 2").IsNull());
    count(2, 500);
    count(2, 500);
    count(2, 100);
    count(3, 500);
    // Two of 500 and one of 100. It is the number of notes, not their value.
    EXPECT_EQ(Int(*db, "select sum(counter) from pt_bill_counters where wsid = 2"), 3);
    EXPECT_EQ(Int(*db, "select counter from pt_bill_counters where wsid = 2 and bill_denomination = 500"), 2);
    // Collecting sets the counters to zero and keeps the rows, so the sum that follows is 0 and
    // not null. Workstation 3 keeps its note.
    db->ExecSQL("update pt_bill_counters set counter = 0 where wsid = 2");
    EXPECT_EQ(Int(*db, "select sum(counter) from pt_bill_counters where wsid = 2"), 0);
    EXPECT_EQ(Int(*db, "select sum(counter) from pt_bill_counters where wsid = 3"), 1);
}

// The last argument turns the access name into the test's suffix, so a failure says "local" or
// "remote" instead of a number.
INSTANTIATE_TEST_SUITE_P(LocallyAndThroughTheServer, PtStore,
                         ::testing::Values(StoreAccess{"local", false}, StoreAccess{"remote", true}),
                         [](const ::testing::TestParamInfo<StoreAccess>& i) { return std::string(i.param.name); });

TEST(TableSync, NeededUnlessASingleWorkstationWorksOnALocalDatabase)
{
    // Any one of three reasons is enough: monitors, other workstations, or a folder on a share. A
    // share starts with two slashes of either kind after leading blanks are skipped; a single
    // backslash is a local path.
    const struct {
        const char* name;
        const char* folder;
        bool monitors, workstations, needed;
    } rows[] = {
        {"alone on a local folder", "/var/lib/nirtek/db/", false, false, false},
        {"network monitors allowed", "/var/lib/nirtek/db/", true, false, true},
        {"workstations listed", "/var/lib/nirtek/db/", false, true, true},
        {"a Windows share", "\\\\server\\rud\\db\\", false, false, true},
        {"a share written with slashes", "//server/rud/db/", false, false, true},
        {"blanks before a share", "  //server/rud/db/", false, false, true},
        {"a single backslash is no share", "\\rud\\db", false, false, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TableSyncNeeded(row.folder, row.monitors, row.workstations), row.needed) << row.name;
}

}  // namespace
}  // namespace data
