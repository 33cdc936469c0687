// The warehouse module on an embedded Firebird database and a desktop
// store in a temporary folder: statement routing, nested write blocks,
// selects and lookups on both stores, result sets, the database folder
// rules, the workstation's settings file and the worker-thread calls.
#include "data/modules/warehouse_dbm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data/db/desk_query.h"
#include "data/db/mem_table.h"
#include "data/db/station_db.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/modules/dbi_synchronizer.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/report/program_values.h"
#include "platform/db/field.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using rtl::Variant;

// Gives each test a Firebird database with one ware and a desktop store with one pump. The module
// is built at the first call of Dbm(), not in SetUp, so a test can still change station_ before
// the module reads it, as ConnectionFailureHalts does.
class Wh : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        // The base goes first: the Firebird database created below relies on what it prepares.
        FirebirdTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the station's name, which keeps the tests' folders apart.
        station_ = std::make_unique<testing::DbmStation>(std::string("wh_") + info->name());
        {
            // The desktop table is made over a connection of its own, since no module exists yet.
            // The block closes that connection before the module opens the same file.
            db::TSqliteDeskConnection c(stationdb::StationDbPath(station_->dbDir));
            c.Exec("create table \"Pumps\" (\"ID\" INTEGER NOT NULL PRIMARY KEY, \"Name\" CHAR(40))");
            c.Exec("insert into \"Pumps\" values (1, 'one')");
        }
        auto db = CreateAndOpen();
        // The name starts at 60 characters, shorter than the 128 the module wants, so connecting
        // has to widen it.
        Exec(*db, "create table wares (id integer not null primary key, name varchar(60), isalco smallint)");
        // The one generator in this database; GenID("DishCodeGenerator") has to find it under this
        // other name.
        Exec(*db, "create generator GEN_DISHES_ID");
        Exec(*db, "insert into wares values (1, 'first', 0)");
        // The fixture's connection ends here, before the module connects and alters the wares
        // table.
        db.reset();
        station_->firebirdPath = path_;
        station_->thisComputer = "KASSA1";
    }
    void TearDown() override
    {
        // The module lets go of the database before the base cleans up. Left to the destructor, it
        // would still be connected while the base's TearDown runs.
        dbm_.reset();
        FirebirdTest::TearDown();
    }
    // Builds the module on first use and returns the same one afterwards. The constructor
    // connects, so a bad path shows up as an exception from this call.
    TWarehouseDbm& Dbm()
    {
        if (!dbm_)
            dbm_ = std::make_unique<TWarehouseDbm>(station_->Environment());
        return *dbm_;
    }
    // Counts through the module's own Firebird select, so inside an open write block the count
    // includes rows not yet committed. The default condition is true for every row and keeps the
    // statement valid without an argument.
    int FbCount(const std::string& where = "1 = 1")
    {
        Variant v;
        Dbm().SelectValueFb("select count(*) from wares where " + where, v);
        return rtl::VarToInt(v);
    }
    // Names the desktop store directly instead of letting the module choose by table, so the count
    // does not lean on the routing that a test is checking.
    int PxCount()
    {
        Variant v;
        Dbm().SelectValuePx("select count(*) from Pumps", v);
        return rtl::VarToInt(v);
    }

    // Declared before dbm_, so it is destroyed after it: the module was built from this station's
    // environment.
    std::unique_ptr<testing::DbmStation> station_;
    std::unique_ptr<TWarehouseDbm> dbm_;
};

TEST_F(Wh, ConnectsAndWidensWareName)
{
    TWarehouseDbm& m = Dbm();
    EXPECT_EQ(TWarehouseDbm::Instance(), &m);
    EXPECT_TRUE(m.FireDB().Connected());
    EXPECT_EQ(m.WareNameLength(), 128);
    db::TField field(db::TFieldType::ftString, 10);
    m.SetWareNameFieldDims(field);
    // The field was created with 10 characters and takes the width of the column, not a maximum of
    // the two.
    EXPECT_EQ(field.Size(), 128);
    EXPECT_EQ(m.GetCurrentDBPath(), station_->dbDir);
    EXPECT_TRUE(os::DirExists(station_->tempDir + "dbpriv"));
    EXPECT_TRUE(m.KeepAliveEnabled());
    // Called directly in place of the timer, so the test does not wait for a real interval.
    m.KeepUpConnectionTimer();
    EXPECT_EQ(m.KeepAliveCount(), 1);
    EXPECT_TRUE(m.KeepAliveEnabled()) << "armed again after the ping";
    // The generator starts at zero and is raised before it is read, so the first number is 1.
    EXPECT_EQ(m.GenID("DishCodeGenerator"), 1);
    EXPECT_EQ(m.GenID("DishCodeGenerator"), 2);
}

TEST_F(Wh, BoundSelectsTakeTheirValuesAsParameters)
{
    TWarehouseDbm& m = Dbm();
    // The doubled quote is SQL's way to write O'Brien. This row says 1 and the next says TRUE, and
    // both must be found by isalco = TRUE below.
    m.ExecSQL("insert into wares (id, name, isalco) values (2, 'O''Brien', 1)");
    m.ExecSQL("insert into wares (id, name, isalco) values (3, 'O''Brien', TRUE)");
    // The order by makes the case with one row predictable: of wares 2 and 3 it must return 2.
    const char* byName = "select id from wares where name = ? and isalco = TRUE order by id";
    // A maxRows of -1 sets no limit. The same statement text runs in each case with a new value
    // and limit, so neither may linger from the case before: after the limit of 1 and the empty
    // result, the last case finds both rows again.
    struct Case {
        const char* name;
        Variant value;
        std::int32_t maxRows;
        std::vector<int> ids;
    } cases[] = {
        {"a quote is part of the value", Variant("O'Brien"), -1, {2, 3}},
        {"at most one row", Variant("O'Brien"), 1, {2}},
        {"a value that reads as SQL finds nothing", Variant("x' or '1'='1"), -1, {}},
        {"the same statement again", Variant("O'Brien"), 2, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const db::TDeskRows rows = m.SelectRowsFb(byName, {c.value}, c.maxRows);
        std::vector<int> ids;
        for (const auto& row : rows.Rows)
            ids.push_back(rtl::VarToInt(row[0]));
        EXPECT_EQ(ids, c.ids);
    }
    // Ware 4 exists only inside this block: the select finds three rows before the Rollback and
    // two after it, so a select has to join the open write block to see it.
    m.BeginTran();
    m.ExecSQL("insert into wares (id, name, isalco) values (4, 'O''Brien', 1)");
    EXPECT_EQ(m.SelectRowsFb(byName, {Variant("O'Brien")}).Rows.size(), 3u) << "sees the open write block";
    m.Rollback();
    EXPECT_EQ(m.SelectRowsFb(byName, {Variant("O'Brien")}).Rows.size(), 2u);
    int calls = 0;
    // The callback runs before the call returns and runs once, which the counter checks. The count
    // of 3 is ware 1 from SetUp plus wares 2 and 3.
    m.WithReadTransaction([&] {
        ++calls;
        EXPECT_EQ(m.SelectRowsFb("select count(*) from wares", {}).Rows.at(0).at(0), Variant(3));
    });
    EXPECT_EQ(calls, 1);
    // The column holds 128 characters. A longer parameter must give an empty result, not a
    // conversion error.
    EXPECT_TRUE(m.SelectRowsFb(byName, {Variant(std::string(200, 'x'))}).Rows.empty())
        << "a value longer than the column";
    // The error passes through WithReadTransaction to the caller, and the count after it shows
    // that no broken transaction stays behind.
    EXPECT_THROW(m.WithReadTransaction([&] { m.SelectRowsFb("select nothing from nowhere", {}); }), std::exception);
    EXPECT_EQ(FbCount(), 3) << "the module still reads after a failed select";
}

TEST_F(Wh, RoutesStatementsByTable)
{
    TWarehouseDbm& m = Dbm();
    struct Row {
        const char* name;
        const char* sql;
        // The counts carry over from row to row, starting at one ware and one pump. After the two
        // inserts they stand at 2 and 2; the deletes bring them back to 1 and 1. A statement sent
        // to the wrong store would change the wrong column or fail. The table names vary in case
        // on purpose.
        int fb, px;  // row counts after the statement
    } rows[] = {
        {"Firebird insert", "insert into Wares (id, name, isalco) values (2, 'TRUE', TRUE)", 2, 1},
        {"desktop insert", "insert into Pumps (ID, Name) values (2, 'two')", 2, 2},
        {"Firebird delete", "delete from WARES where id = 2", 1, 2},
        {"desktop update", "update Pumps set Name = 'x' where ID = 2", 1, 2},
        {"desktop delete", "delete from pumps where ID = 2", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m.ExecSQL(row.sql);
        EXPECT_EQ(FbCount(), row.fb);
        EXPECT_EQ(PxCount(), row.px);
    }
    m.ExecSQL("insert into Wares (id, name, isalco) values (3, 'TRUE', TRUE)");
    Variant v;
    // Several names separated by semicolons give an array in the order of the names; a single name
    // gives a plain value.
    m.Lookup("wares", "name;isalco", "id = 3", v);
    ASSERT_TRUE(rtl::VarIsArray(v));
    EXPECT_EQ(rtl::VarToStr(rtl::VarArrayGet(v, 0)), "TRUE") << "the literal is left alone";
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(v, 1)), 1) << "the boolean word became 1";
    // The boolean word is translated in conditions as well, not just in inserted values.
    EXPECT_EQ(FbCount("isalco = TRUE"), 1);

    m.ClearTable("Pumps");
    EXPECT_EQ(PxCount(), 0);
    m.ClearTable("Wares");
    EXPECT_EQ(FbCount(), 0);
}

TEST_F(Wh, NestedWriteBlocks)
{
    TWarehouseDbm& m = Dbm();
    // Two calls bring the nesting to 2. The inner Rollback lowers it to 1 without undoing ware 10,
    // and the Commit lowers it to 0 and writes the ware. A caller cannot cancel just its inner
    // part.
    m.BeginTran();
    m.BeginTran();
    EXPECT_TRUE(m.InTransaction());
    m.ExecSQL("insert into wares values (10, 'a', 0)");
    EXPECT_EQ(FbCount(), 2) << "selects run in the open block";
    m.Rollback();
    EXPECT_TRUE(m.InTransaction()) << "an inner Rollback only counts down";
    m.Commit();
    EXPECT_FALSE(m.InTransaction());
    // A second connection sees committed rows only, so it tells a real commit from the module
    // reading its own open block.
    auto other = Open(path_);
    EXPECT_EQ(rtl::VarToInt(Query(*other, "select count(*) from wares where id = 10")), 1)
        << "the outermost Commit decides";

    // With a single level the same Rollback is the outermost one, so ware 11 is undone.
    m.BeginTran();
    m.ExecSQL("insert into wares values (11, 'b', 0)");
    m.Rollback();
    EXPECT_EQ(rtl::VarToInt(Query(*other, "select count(*) from wares where id = 11")), 0);
    m.Commit();  // no block: nothing happens
    // The extra Commit must not take the count below zero.
    EXPECT_EQ(m.TranNesting(), 0);

    // Ware 1 exists since SetUp. The statement fails outside any write block, so the module itself
    // has to end the transaction it ran in.
    EXPECT_THROW(m.ExecSQL("insert into wares values (1, 'dup', 0)"), std::exception);
    EXPECT_FALSE(m.FireTran(false).Active());
}

TEST_F(Wh, SelectsLookupsAndExists)
{
    TWarehouseDbm& m = Dbm();
    Variant v;
    m.SelectValue("select name from wares where id = 1", v);
    EXPECT_EQ(rtl::VarToStr(v), "first");
    m.SelectValue("select Name from Pumps where ID = 1", v);
    EXPECT_EQ(rtl::VarToStr(v), "one");
    // v still holds "one" from the select before. A select that finds no row must overwrite it
    // with null, or the caller would take an old value for a result.
    m.SelectValue("select name from wares where id = 99", v);
    EXPECT_TRUE(v.IsNull());
    // Two columns cannot become one value, so both stores refuse. The messages name different
    // methods, which shows which store handled the statement.
    struct Fail {
        const char* name;
        const char* sql;
        const char* message;
    } fails[] = {
        {"Firebird", "select id, name from wares", "SelectValue вызвано на многополевом запросе"},
        {"desktop", "select ID, Name from Pumps", "SelectValuePx вызвано на многополевом запросе"},
    };
    for (const Fail& f : fails) {
        SCOPED_TRACE(f.name);
        try {
            m.SelectValue(f.sql, v);
            // Reached only if the select returned, since an expected error leaves the block at the
            // line above.
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), f.message);
        }
    }
    // No such ware, so the second argument comes back as the result.
    EXPECT_EQ(m.SelectNum("select id from wares where id = 99", -1), -1);

    m.Lookup("Pumps", "Name", "ID = 1", v);
    EXPECT_EQ(rtl::VarToStr(v), "one");
    // With two names a missing row still gives an array, filled with nulls, so callers can index
    // it without checking first.
    m.Lookup("Pumps", "ID;Name", "ID = 99", v);
    ASSERT_TRUE(rtl::VarIsArray(v));
    EXPECT_TRUE(rtl::VarArrayGet(v, 0).IsNull());
    // The arguments after the result are put into the condition's placeholders, here 1 for %d.
    m.Lookup("wares", "name", "id = %d", v, {1});
    EXPECT_EQ(rtl::VarToStr(v), "first");

    EXPECT_TRUE(m.Exists("Pumps", "ID = 1"));
    EXPECT_FALSE(m.Exists("Pumps", "ID = 2"));
    EXPECT_TRUE(m.Exists("wares", "id = 1"));
    // The quote inside the argument must not end the literal. The statement has to run and find
    // nothing; an exception would fail the test.
    EXPECT_FALSE(m.Exists("wares", "name = '%s'", {"it's"}));

    EXPECT_TRUE(m.TableExists("Pumps"));
    EXPECT_TRUE(m.TableExists("WARES"));
    EXPECT_FALSE(m.TableExists("Nope"));
    EXPECT_TRUE(m.FieldExists("Pumps", "name"));
    EXPECT_TRUE(m.FieldExists("wares", "ISALCO"));
    // The two stores count differently: CHAR(40) on the desktop gives 41, while the Firebird
    // column below gives its plain 128.
    EXPECT_EQ(m.GetFieldSize("Pumps", "Name"), 41) << "a string's length plus one";
    EXPECT_EQ(m.GetFieldSize("wares", "name"), 128);
    // 45293.5 is noon on 2 January 2024; the literal keeps the date and drops the half day.
    EXPECT_EQ(m.FormatDateLiteral("wares", rtl::TDateTime(45293.5)), "'2024-01-02'");
}

TEST_F(Wh, ResultSetsAndMemTables)
{
    TWarehouseDbm& m = Dbm();
    // A bare table name and a full select, as below, are both accepted.
    auto fb = m.OpenRecordSet("wares");
    ASSERT_EQ(fb->GetRowCount(), 1);
    // The set opens before its first row, so a fetch has to come before reading a field.
    ASSERT_TRUE(fb->FetchNext());
    EXPECT_EQ(fb->GetStr("NAME", ""), "first");
    auto px = m.OpenRecordSet("select * from Pumps where ID = %d", {1});
    ASSERT_TRUE(px->FetchNext());
    EXPECT_EQ(px->GetStr("Name", ""), "one");
    EXPECT_EQ(m.SelectInt("select max(id) from wares"), 1);
    EXPECT_EQ(m.SelectInt("select max(ID) from Pumps"), 1);

    TMemTable mt;
    m.LoadMemTable(mt, "select id, name from wares", false);
    EXPECT_EQ(mt.RecordCount(), 1);
    // Filling the same table again leaves one record, not two: the earlier contents are replaced.
    m.FillMemTable(mt, "select id, name from wares");
    EXPECT_EQ(mt.RecordCount(), 1);
}

TEST_F(Wh, DatabaseFolderFromSwitchIniAndInstallation)
{
    const std::string other = station_->root + "/other";
    // The folder needs this file to count as a database folder; an empty one is enough.
    testing::WriteTestFile(other + "/afscfg.db", "");
    const std::string third = station_->root + "/third";
    testing::WriteTestFile(third + "/afscfg.db", "");
    // The module is built with the default arguments. GetDBPath reads the switches and the ini
    // file anew at each call, so the rows below can change them under a living module.
    TWarehouseDbm& m = Dbm();
    // The switch comes first, then dbparams.ini, then the installation's folder. The switch must
    // carry its path in the same argument: in the third row the path stands as a separate argument
    // and is ignored, so the ini's folder wins.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string ini;
        std::string expected;
    } rows[] = {
        {"-dbp with a colon", {"/aux", "-dbp:" + other}, "", other},
        {"-DBP without a colon", {"-DBP" + other}, "", other},
        {"-dbp alone falls back to dbparams.ini", {"-dbp", other}, "path=" + third + "\r\n", third},
        {"nothing: the installation's database folder", {}, "", station_->dbDir},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        station_->arguments = row.args;
        // Removes the ini file a previous row wrote; otherwise the last row would find the third
        // folder instead of the installation's.
        os::DeleteFile(station_->install + "dbparams.ini");
        if (!row.ini.empty())
            testing::WriteTestFile(station_->install + "dbparams.ini", row.ini);
        EXPECT_EQ(m.GetDBPath(), row.expected);
    }
    // The installation's folder is valid here, yet a switch that names a missing folder halts
    // instead of falling back to it.
    station_->arguments = {"-dbp:" + station_->root + "/missing"};
    EXPECT_THROW(m.GetDBPath(), EDbModuleHalt);
    EXPECT_EQ(station_->halted, "Не найден путь к базе данных: " + station_->root + "/missing");
}

TEST_F(Wh, SettingsFileOfTheWorkstation)
{
    TWarehouseDbm& m = Dbm();
    // The number becomes part of both file names below, so settings read before and after this
    // call come from different files.
    m.SetWSID(2);
    const auto reportWsid = report::ProgramReportVariable("WSID");
    ASSERT_TRUE(reportWsid.has_value()) << "the reports read the number";
    EXPECT_EQ(rtl::VarToInt(*reportWsid), 2);
    EXPECT_EQ(m.IniFileName(), station_->install + "db/KASSA1-2-skladarFB.ini");
    EXPECT_EQ(m.SkladarIniFileName(), station_->install + "db/KASSA1-2skladarfb.ini");
    EXPECT_EQ(m.GetIniValue("Printer"), "");
    m.SetIniValue("Printer", "Касса");
    m.SetIniValue("Width", "80");
    // Keys ignore case: this replaces the value stored under "Printer", and the read below in
    // capitals finds the new one.
    m.SetIniValue("printer", "Склад");
    EXPECT_EQ(m.GetIniValue("PRINTER"), "Склад");
    EXPECT_EQ(m.GetIniValue("Width"), "80");
}

TEST_F(Wh, ConnectionFailureHalts)
{
    // Set before the first Dbm(), so it is the module's constructor that meets the missing
    // database.
    station_->firebirdPath = station_->root + "/none.fdb";
    EXPECT_THROW(Dbm(), EDbModuleHalt);
    // A search backwards from position 0 matches only at the start. The text after the path comes
    // from the Firebird side and is left unchecked.
    EXPECT_EQ(station_->halted.rfind("Не удалось подключиться к БД. Продолжение работы невозможно.\r\n"
                                     "Ошибка подключения к базе данных " + station_->root + "/none.fdb: ",
                                     0),
              0u)
        << station_->halted;
    // The constructor threw, so no destructor ran to clear the instance; a pointer left behind
    // would lead to a dead object.
    EXPECT_EQ(TWarehouseDbm::Instance(), nullptr);
}

TEST_F(Wh, WorkerThreadCallsRunOnTheMainThread)
{
    // The module has to exist, and on the main thread, before the worker uses the free functions,
    // which take no module as an argument.
    TWarehouseDbm& m = Dbm();
    std::atomic<bool> done{false};
    std::string failure;
    // Each flag starts at the opposite of what is expected, so a step that did not run shows up as
    // a failure. These variables are plain, because the main thread reads them only after join.
    bool keyViolation = false, mainThreadOnly = false, boolTwo = false, boolNull = true;
    std::int32_t count = 0;
    std::unique_ptr<TDBResultSet> rs;
    std::thread worker([&] {
        try {
            // A worker's statement is carried out by the main thread while that thread serves its
            // dispatcher in WaitUntil below.
            dbi::ExecSQL("insert into Pumps (ID, Name) values (5, 'five')");
            dbi::ExecSQL("insert into wares values (5, 'five', 1)");
            try {
                dbi::ExecSQL("insert into Pumps (ID, Name) values (5, 'again')");
            } catch (const std::exception& e) {
                keyViolation = dbi::IsKeyViolationException(e);
            }
            // Unlike the other calls here, TableExists is not handed over; on a worker it refuses
            // with this message.
            try {
                (void)dbi::TableExists("Pumps");
            } catch (const std::exception& e) {
                mainThreadOnly = std::string(e.what()) == "MUST BE IN MAIN THREAD";
            }
            // Any one-row select would do here; a value of 2 counts as true. The next select finds
            // no row and must give false.
            boolTwo = dbi::SelectBool("select 2 from rdb$database");
            boolNull = dbi::SelectBool("select name from wares where id = 99");
            count = dbi::SelectInt("select count(*) from Pumps", -1);
            rs = dbi::OpenRecordSet("select * from wares where id = 5");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Set before the wake-up, so that the main thread finds it true when it looks.
        done = true;
        rtl::CurrentUiDispatcher().Wake();
    });
    // The main thread must keep serving calls here. Going straight to join would leave the worker
    // waiting for it and both would hang. The limit of 60000 ends the wait if the worker is stuck.
    dispatcher_.WaitUntil([&] { return done.load(); }, 60000);
    worker.join();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(keyViolation) << "the main thread's key violation arrives in the worker";
    EXPECT_TRUE(mainThreadOnly);
    EXPECT_TRUE(boolTwo);
    EXPECT_FALSE(boolNull);
    // The pump from SetUp and pump 5; the repeated insert added nothing.
    EXPECT_EQ(count, 2);
    // The set was opened from the worker and is read and freed here on the main thread.
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->GetRowCount(), 1);
    EXPECT_TRUE(dbi::TableExists("Pumps")) << "on the main thread it runs";
    // No row, so the default of 7.0 comes back unchanged.
    EXPECT_EQ(dbi::SelectDateTime("select name from wares where id = 99", rtl::TDateTime(7.0)).Value(), 7.0);
    // Takes the pointer itself and leaves it empty, so it cannot be used again by mistake.
    dbi::FreeRecordSet(rs);
    EXPECT_FALSE(rs);
    (void)m;
}

// Has no fixture, so no module is built. The free functions must report that with an exception of
// their own.
TEST(WhNoModule, CallsFailWithoutTheModule)
{
    try {
        dbi::ExecSQL("insert into Pumps values (1)");
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "DBM not initialized");
    }
}

}  // namespace
}  // namespace data
