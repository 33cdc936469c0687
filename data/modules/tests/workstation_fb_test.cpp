// The workstation module's Firebird side on an embedded database: the
// network-path refusal, the ware-name widening, the adapters it swaps and
// the keep-alive on the dispatcher's clock.
#include <gtest/gtest.h>

#include "data/db/db_adapter.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/modules/fb_db_adapter.h"
#include "data/modules/rud_db_adapter.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/workstation_dbm.h"
#include "platform/db/field.h"
#include "platform/os/tests/free_ports.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

// Creates an empty Firebird database and points the station at it. There is no wares table until a
// test asks for one, because the width of its name column is what several tests vary. Each test
// builds its own TDBM.
class WsFb : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        station_ = std::make_unique<testing::DbmStation>(std::string("wsfb_") + info->name());
        CreateFirebirdDatabase(path_);
        station_->firebirdPath = path_;
    }
    // Creates the table over a separate connection that closes on return, so the module finds the
    // column as an older program left it.
    void WaresWithName(int length)
    {
        auto db = Open(path_);
        Exec(*db, "create table wares (id integer not null primary key, name varchar(" + std::to_string(length) +
                      "))");
        Exec(*db, "insert into wares values (1, 'x')");
    }
    std::unique_ptr<testing::DbmStation> station_;
};

TEST_F(WsFb, WidensWareNameAndSwapsAdapters)
{
    WaresWithName(60);
    TDBM dbm(station_->Environment());
    // Building the module does not connect to Firebird; this call does, and it also widens the
    // column and puts the Firebird adapter in place.
    dbm.ConnectFb();
    EXPECT_TRUE(dbm.FireDB().Connected());
    ASSERT_NE(dbm.FbDbAdapter(), nullptr);
    EXPECT_EQ(dbm.CurrentAdapter(), static_cast<TDbAdapter*>(dbm.FbDbAdapter()));
    // Code that goes through the global adapter keeps working on the desktop store even though the
    // module's current adapter has changed.
    EXPECT_EQ(GlobalDbAdapter(), static_cast<TDbAdapter*>(dbm.PxDbAdapter())) << "the global adapter stays";
    EXPECT_EQ(dbm.WareNameLength(), 128);
    db::TField field(db::TFieldType::ftString, 20);
    // Takes no module as an argument: it finds the width through the living one.
    SetupWareNameField(field);
    EXPECT_EQ(field.Size(), 128);
    EXPECT_EQ(dbm.FbDbAdapter()->GetFieldSize("wares", "name"), 128);

    dbm.StartFbTransaction();
    // 100 characters would not fit the original 60, so the insert proves the column itself was
    // widened and not just the module's number.
    dbm.ExecSQLFb("insert into wares values (2, '" + std::string(100, 'n') + "')");
    dbm.CommitFb();
    EXPECT_EQ(rtl::VarToInt(Query(dbm.FireDB(), "select count(*) from wares")), 2);

    // Undoes both parts of the connection: the Firebird adapter is gone and the current one is the
    // desktop adapter again, so nobody is left with a pointer to a closed database.
    dbm.CloseFirebird();
    EXPECT_FALSE(dbm.FireDB().Connected());
    EXPECT_EQ(dbm.FbDbAdapter(), nullptr);
    EXPECT_EQ(dbm.CurrentAdapter(), static_cast<TDbAdapter*>(dbm.PxDbAdapter()));
}

// The configurator and the workstation connect the shop database alike: a
// name column shorter than 128 characters is widened at the connection.
TEST_F(WsFb, ShortWareNamesAreWidenedAtConnection)
{
    const struct {
        const char* name;
        int length;
        int after;
    } cases[] = {
        {"the shop database of older installations", 80, 128},
        {"one character short", 127, 128},
        {"already wide", 128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block closes this connection before the module connects. "recreate" replaces the
            // table of the previous case, so the cases do not depend on each other's width.
            auto db = Open(path_);
            Exec(*db, "recreate table wares (id integer not null primary key, name varchar(" +
                          std::to_string(c.length) + "))");
        }
        TDBM dbm(station_->Environment());
        dbm.ConnectFb();
        // The module's remembered length and the length the database reports have to agree; fields
        // are sized by the first and filled from the second.
        EXPECT_EQ(dbm.WareNameLength(), c.after);
        EXPECT_EQ(dbm.FbDbAdapter()->GetFieldSize("wares", "name"), c.after);
        dbm.CloseFirebird();
    }
}

// 128 is a minimum, not a fixed width.
TEST_F(WsFb, LongerWareNameIsLeft)
{
    WaresWithName(200);
    TDBM dbm(station_->Environment());
    dbm.ConnectFb();
    EXPECT_EQ(dbm.WareNameLength(), 200) << "regression: shortening failed the connection";
}

// A program that shares the trade database reaches it through the
// station's local server, which its first connection starts; another
// program's module sees its changes through the same server.
TEST_F(WsFb, SharedThroughTheLocalServer)
{
    // Both programs are needed: without them the test is skipped, not failed.
    if (FindFirebirdServerProgram().empty() || FindIsqlProgram().empty())
        GTEST_SKIP() << "нет сервера Firebird или isql-fb";
    WaresWithName(60);
    LocalFirebirdServer server;
    server.root = testing::TestTmp() + "/wsfb-server";
    server.port = os::testing::FreeLocalPort();
    // The setting holds for the whole process, not for one module, so it has to be taken back when
    // the test ends.
    ShareDatabasesThroughLocalServer(server);
    // A destructor undoes the sharing even if an assertion leaves the test early. It is declared
    // before the modules below, so they are destroyed first and the server stops after their
    // connections are gone.
    struct Cleanup {
        LocalFirebirdServer& s;
        ~Cleanup()
        {
            StopSharingDatabases();
            StopLocalFirebirdServer(s);
        }
    } cleanup{server};

    // Without a password in the settings the server is not started.
    try {
        TDBM dbm(station_->Environment());
        dbm.ConnectFb();
        ADD_FAILURE() << "connected without a password";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("нужен пароль")) << e.what();
    }
    // 0 means that no server runs: the refusal came before a start, not after one.
    EXPECT_EQ(0, RunningLocalServerPid(server));

    // Replaces the login in the station's settings; the modules built from here on connect with
    // it.
    station_->firebirdLogin = FirebirdLogin{"SYSDBA", testing::RandomSecret()};
    TDBM first(station_->Environment());
    first.ConnectFb();
    // The path keeps the local file's name but goes through the server's host and port, so both
    // modules meet in one server instead of opening the file twice.
    EXPECT_EQ("localhost/" + std::to_string(server.port) + ":" + path_, first.FireDB().ConnectParams().Path());
    EXPECT_NE(0, RunningLocalServerPid(server)) << "the connection started the server";
    EXPECT_EQ(first.WareNameLength(), 128);
    first.StartFbTransaction();
    first.ExecSQLFb("insert into wares values (2, '" + std::string(100, 'n') + "')");
    first.CommitFb();

    // Built while the first is still connected. It has to find 2 wares: the one from WaresWithName
    // and the one just committed.
    TDBM second(station_->Environment());
    second.ConnectFb();
    EXPECT_EQ(second.WareNameLength(), 128) << "the other program sees the widened column";
    EXPECT_EQ(rtl::VarToInt(Query(second.FireDB(), "select count(*) from wares")), 2);
    second.CloseFirebird();
    first.CloseFirebird();
}

TEST_F(WsFb, NetworkPathsAreRefused)
{
    // Refused are paths that start with two slashes of either kind, hold no further colon and end
    // in fdb or gdb, whatever the case and the blanks around them. The last two rows cannot be
    // opened here either, but they must get past this check and fail with another message.
    struct Row {
        const char* name;
        std::string path;
        bool refused;
    } rows[] = {
        {"UNC path to an fdb", "\\\\server\\share\\trade.fdb", true},
        {"UNC path to a gdb, upper case, blanks", "  \\\\SERVER\\DB\\TRADE.GDB ", true},
        {"forward-slash UNC", "//server/share/trade.fdb", true},
        {"server path with a colon", "\\\\server\\c:\\trade.fdb", false},
        {"other extension", "\\\\server\\share\\trade.db", false},
    };
    TDBM dbm(station_->Environment());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One module serves all rows: the path is read at each connection, and a failed attempt
        // must not spoil the next.
        station_->firebirdPath = row.path;
        try {
            dbm.ConnectFb();
            ADD_FAILURE() << "connected";
        } catch (const std::exception& e) {
            const std::string message = e.what();
            const std::string refusal =
                "Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                "Неправильный путь: " + rtl::text::Trim(row.path);
            // Each row throws, so the message decides: it must equal the refusal exactly when the
            // row says so. The path in it is trimmed.
            EXPECT_EQ(message == refusal, row.refused) << message;
        }
        // A failed connection leaves no half-built state: neither a connection nor an adapter.
        EXPECT_FALSE(dbm.FireDB().Connected());
        EXPECT_EQ(dbm.FbDbAdapter(), nullptr);
    }
}

TEST_F(WsFb, KeepAliveRunsEveryMinuteWhileConnected)
{
    std::int64_t now = 0;
    // Its clock is the variable above, so the test moves time by hand and no real minute passes.
    rtl::HeadlessDispatcher clocked([&] { return now; });
    // Installed before the module is built, so that the module's timer runs on this clock.
    rtl::UiDispatcher* before = rtl::SetUiDispatcher(&clocked);
    {
        TDBM dbm(station_->Environment());
        EXPECT_FALSE(dbm.KeepAliveEnabled());
        dbm.ConnectFb();
        EXPECT_TRUE(dbm.KeepAliveEnabled());
        // One millisecond short of a minute nothing happens; the next millisecond completes 60000
        // and brings the first ping.
        now += 59999;
        clocked.ProcessPending();
        EXPECT_EQ(dbm.KeepAliveCount(), 0);
        now += 1;
        clocked.ProcessPending();
        EXPECT_EQ(dbm.KeepAliveCount(), 1);
        EXPECT_TRUE(dbm.KeepAliveEnabled()) << "armed again";
        // The second minute counts from the first ping, at which the timer was armed again.
        now += 60000;
        clocked.ProcessPending();
        EXPECT_EQ(dbm.KeepAliveCount(), 2);
        dbm.CloseFirebird();
        EXPECT_FALSE(dbm.KeepAliveEnabled());
        // Two more minutes pass after closing and the count stays at 2, so no timer outlives the
        // connection.
        now += 120000;
        clocked.ProcessPending();
        EXPECT_EQ(dbm.KeepAliveCount(), 2);
    }
    // Whatever the module left queued runs while this dispatcher is still installed. Then the
    // earlier one returns, as this one is a local about to be destroyed.
    clocked.ProcessPending();
    rtl::SetUiDispatcher(before);
}

}  // namespace
}  // namespace data
