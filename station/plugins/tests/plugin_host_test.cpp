// The host table as a plug-in sees it: loaded through the manager, the
// test plug-in calls the entries and the test checks what came back.
#include "station/plugins/plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "core/channels/shared_com_port.h"
#include "core/channels/tcp_channel.h"
#include "core/channels/tests/serial_test_support.h"
#include "devices/serial/pty_device.h"
#include "devices/serial/tests/mux_simulator.h"
#include "devices/serial/vexa_port.h"
#include "devices/serial/vexa_thread.h"
#include "devices/terminals/base/rud_comm_interface_client.h"
#include "devices/terminals/shared/plugin_host_db.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/serial_port.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/os/tests/build_paths.h"
#include "station/plugins/plugin_manager.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the station behind the host table. The SQL text picks the answer: a select
// containing "broken" throws, "none" finds no rows and, in QueryTable, "ragged" gives a row with
// too few cells; other text gives fixed rows. The statements are recorded, so a test can check
// both what the plug-in got back and what reached the database.
struct FakeStation final : station::IPluginHostStation {
    // The order matters to GetNextPumpID, which steps through this list: after 11 comes 12, while
    // 99, which is not in it, gives -1.
    std::vector<std::int32_t> PumpIds() override { return {11, 12, 21}; }
    bool PumpJob(std::int32_t id, station::TPluginPumpJob& job) override
    {
        // Pump 12 alone has a job. For another id the job stays as it came and the host answers 0
        // without touching the plug-in's record.
        if (id != 12)
            return false;
        job.pumpId = 12;
        job.fuelingPoint = 1;
        job.productCode = 95;
        job.hasJob = true;
        job.paymentText = "Карта 77";
        // These last three fields belong to the full form of the job record; a plug-in that asks
        // for the short form must not receive them.
        job.densityFlag = true;
        job.density = 0.745;
        job.bonusCard = "B-1";
        return true;
    }
    std::vector<data::TDataRow> Query(const std::string& sql) override
    {
        // Recorded before the failure below, so a query that throws is still in the list.
        queries.push_back(sql);
        if (sql.find("broken") != std::string::npos)
            throw std::runtime_error("нет такой таблицы");
        if (sql.find("none") != std::string::npos)
            return {};
        return {data::TDataRow{{"NAME", rtl::Variant(std::string("Аи-95"))}}};
    }
    std::int32_t WorkstationNumber() override { return 3; }
    station::TQueryTable QueryTable(station::TPluginDb db, const std::string& sql) override
    {
        // With the shop storage closed the base class answers, and its failure message is the one
        // a plug-in reads through LastError. The return comes before the recording, so such a
        // select never appears in selects.
        if (db == station::TPluginDb::shop && !shopOpen)
            return IPluginHostStation::QueryTable(db, sql);
        selects.emplace_back(db, sql);
        if (sql.find("broken") != std::string::npos)
            throw std::runtime_error("нет такой таблицы");
        if (sql.find("none") != std::string::npos)
            return {{"CODE", "NAME"}, {}};
        // Two field names but one cell: the host has to refuse this result with -1 instead of
        // reading a second cell that is not there.
        if (sql.find("ragged") != std::string::npos)
            return {{"CODE", "NAME"}, {{"1"}}};
        // The second row has no NAME, which must come out as <null> and not as an empty text.
        return {{"CODE", "NAME"}, {{"95", "Аи-95"}, {"92", std::nullopt}}};
    }
    void FrontExec(const std::string& sql) override { frontStatements.push_back(sql); }
    bool HasFrontDb() override { return frontDb; }
    std::vector<std::string> queries;
    std::vector<std::pair<station::TPluginDb, std::string>> selects;
    std::vector<std::string> frontStatements;
    bool shopOpen = false;
    bool frontDb = false;
};

// Loads the test plug-in through the real manager from a folder named after the running test, so
// tests do not see each other's files. The tests then call the plug-in's own exports, which go
// through the host table to the fake.
struct HostFixture : ::testing::Test {
    FakeStation fake;
    station::TRudPluginManager manager;
    std::string path;
    void SetUp() override
    {
        // Installed before the plug-in is loaded, so a host call made while it loads already finds
        // a station.
        station::SetPluginHostStation(&fake);
        const char* root = std::getenv("NR_TEST_TMP");
        const std::string install = std::string(root ? root : "/tmp/nrt-plugins") + "/host-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A folder left by an earlier run would otherwise make the copy below fail, because
        // copy_file does not overwrite an existing file.
        fs::remove_all(install);
        fs::create_directories(install + "/plugins");
        // The mode of a new folder depends on the umask; chmod sets it exactly.
        chmod((install + "/plugins").c_str(), 0755);
        // The name has to match libAFP*.so, the pattern the manager loads, so the test library is
        // renamed on copying.
        path = install + "/plugins/libAFPhost.so";
        fs::copy_file(std::string(NR_TEST_PLUGIN_DIR) + "/test_plugin_Alpha.so", path);
        // The copy takes over the mode of the built library. A build that leaves it writable by
        // the group would make the manager refuse it, so the mode is set explicitly.
        fs::permissions(path, fs::perms(0755));
        // In the order of TPluginLoadContext: the folder, shift closed, workstation 3, no
        // administrator mode, no database folder, and the host table the plug-in will call.
        manager.LoadPlugins({install, false, 3, false, {}, station::GetPluginCallbackTable()});
        // A fatal failure in SetUp skips the test body, so no test looks up functions in a library
        // that was not loaded.
        ASSERT_EQ(manager.Paths().size(), 1u);
    }
    // The host keeps a bare pointer to the fake, which is a member of this fixture; it must be
    // taken back before the fixture is destroyed.
    void TearDown() override { station::SetPluginHostStation(nullptr); }

    // Finds an export of the loaded plug-in and casts it to Fn, which must match the plug-in's
    // real signature since nothing checks it. A name that is not exported gives null.
    template <class Fn>
    Fn Plugin(const char* name)
    {
        // RTLD_NOLOAD gives a handle to the copy the manager has already mapped and never loads a
        // second one, so the functions see the state the manager's plug-in has. The dlclose below
        // drops the reference taken here; the manager's own keeps the library mapped and the
        // returned pointer valid.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
        dlclose(handle);
        return fn;
    }
};

// Checks the buffer rule of GetTableFieldValue, which returns how much did not fit, counting the
// terminator. The value has five characters and needs 6 bytes: size 0 gives 6, size 4 holds three
// characters and the terminator and gives 2, size 6 gives 0. A database failure also returns 0 and
// is delivered as text.
TEST_F(HostFixture, TableFieldValueBuffers)
{
    auto value = Plugin<int32_t (*)(const char*, const char*, const char*, char*, int32_t)>("TestHostFieldValue");
    ASSERT_NE(value, nullptr);
    const std::string ai95 = "\xc0\xe8-95";  // "Аи-95" in 1251, five characters
    struct Case {
        const char* name;
        const char* table;
        const char* condition;
        int32_t capacity;
        int32_t result;
        std::string text;
    } cases[] = {
        {"size 0 gives the length + 1", "PRODUCTS", "CODE=95", 0, 6, ""},
        {"4 bytes take three characters", "PRODUCTS", "CODE=95", 4, 2, ai95.substr(0, 3)},
        {"exact fit", "PRODUCTS", "CODE=95", 6, 0, ai95},
        {"no row is empty", "none", "", 16, 0, ""},
        {"failure is its text", "broken", "", 64, 0, "*** EXCEPTION: \xed\xe5\xf2 \xf2\xe0\xea\xee\xe9 \xf2\xe0\xe1\xeb\xe8\xf6\xfb"},
        {"a table name that is no plain name", "P; drop table X", "", 64, 0, ""},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // Filled with a visible character so that a buffer the host never wrote cannot pass for an
        // answer, not even for the empty one.
        std::memset(buffer, 'z', sizeof buffer);
        // With capacity 0 the pointer is null as well, as a plug-in asking for the length would
        // pass it.
        const int32_t result = value(c.table, "NAME", c.condition, c.capacity ? buffer : nullptr, c.capacity);
        // For this row the start of the message is enough. The second check matters more: the last
        // recorded query is still that of an earlier row, so the table name was refused before any
        // SQL was built from it.
        if (std::string(c.name) == "a table name that is no plain name") {
            EXPECT_EQ(std::string(buffer).rfind("*** EXCEPTION: ", 0), 0u) << c.name;
            EXPECT_EQ(fake.queries.back().find("drop"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_EQ(result, c.result) << c.name;
        if (c.capacity > 0) {
            EXPECT_EQ(std::string(buffer), c.text) << c.name;
        }
    }
    // The first entry comes from the row with size 0, so asking for the length alone already runs
    // the query.
    EXPECT_EQ(fake.queries.front(), "select NAME from PRODUCTS where CODE=95");
}

// Checks how the record's size and level together decide how much of a pump job is written, so
// that a plug-in built with the shorter record is not written past its end.
TEST_F(HostFixture, PumpsAndJobRecordLevels)
{
    auto lastNext = Plugin<int32_t (*)()>("TestHostLastPumpNext");
    EXPECT_EQ(lastNext(), -1);
    const NrPluginHost* host = Plugin<const NrPluginHost* (*)()>("TestHost")();
    // The plug-in holds the very table the test can reach, so the direct calls below take the same
    // path as the plug-in's.
    ASSERT_EQ(host, station::GetPluginCallbackTable());
    EXPECT_EQ(host->header.level, NR_PLUGIN_HOST_VERSION);
    EXPECT_EQ(host->GetNextPumpID(11), 12);
    EXPECT_EQ(host->GetNextPumpID(99), -1);
    EXPECT_EQ(host->GetWorkstationNumber(), 3);

    // The full fields are written when the level asks for them and the size has room for them. A
    // size of offsetof(densityFlag) ends just before the first of them, so it gets the short form
    // even at full level; 16 bytes are too few for either form and give 0.
    struct Case {
        const char* name;
        uint32_t level;
        uint32_t size;
        int32_t pump;
        int32_t result;
        bool full;
    } cases[] = {
        {"short form leaves the full fields", NR_PUMP_JOB_SHORT, sizeof(NrPumpJobRecord), 12, -1, false},
        {"full form", NR_PUMP_JOB_FULL, sizeof(NrPumpJobRecord), 12, -1, true},
        {"full level, short size", NR_PUMP_JOB_FULL, offsetof(NrPumpJobRecord, densityFlag), 12, -1, false},
        {"too small a record", NR_PUMP_JOB_FULL, 16, 12, 0, false},
        {"unknown pump", NR_PUMP_JOB_FULL, sizeof(NrPumpJobRecord), 99, 0, false},
    };
    for (const auto& c : cases) {
        NrPumpJobRecord record;
        // Marks each byte, so a field the host left alone reads 0x5a5a5a5a as an integer or 0x5a
        // as a character.
        std::memset(&record, 0x5a, sizeof record);
        // Set after the fill, which would overwrite it. The host reads these two values to learn
        // what the caller's record can hold.
        record.header = {c.size, c.level};
        EXPECT_EQ(host->GetPumpJobInfo(c.pump, &record), c.result) << c.name;
        // A refused call must leave the record as it was; the first data field stands for the
        // rest.
        if (c.result == 0) {
            EXPECT_EQ(record.pumpId, 0x5a5a5a5a) << c.name;
            continue;
        }
        EXPECT_EQ(record.productCode, 95) << c.name;
        // The fake's text is UTF-8, but the plug-in receives it in 1251.
        EXPECT_STREQ(record.paymentText, "\xca\xe0\xf0\xf2\xe0 77") << c.name;
        // A true flag crosses the interface as -1, not 1.
        EXPECT_EQ(record.densityFlag, c.full ? -1 : 0x5a5a5a5a) << c.name;
        EXPECT_EQ(record.bonusCard[0], c.full ? 'B' : 0x5a) << c.name;
    }
}

// The plug-in starts a worker thread which has the host run a callback on the main thread. The
// test takes the part of the main thread and checks that the callback really ran there.
TEST_F(HostFixture, CallInMainThreadFromThePluginsThread)
{
    rtl::HeadlessDispatcher dispatcher;
    // Replaces the process-wide dispatcher, so the previous one is kept and put back at the end,
    // before the local dispatcher goes out of scope.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    ASSERT_EQ(Plugin<int32_t (*)(int32_t)>("TestHostStartThread")(21), 1);
    auto done = Plugin<int32_t (*)()>("TestHostWorkerDone");
    // This thread must go on dispatching until the worker is done. Joining first would block the
    // thread on which the callback has to run.
    dispatcher.WaitUntil([&] { return done() != 0; });
    EXPECT_EQ(Plugin<int32_t (*)()>("TestHostJoin")(), 42);
    EXPECT_EQ(Plugin<int32_t (*)()>("TestHostProbeRanHere")(), 1) << "the callback ran on the main thread";
    rtl::SetUiDispatcher(previous);
}

// Runs the same selects through both result forms of the host. The test plug-in writes the first
// as NAME=value pairs with ";" after a row, the second as the field names followed by the rows,
// with "|" between them.
TEST_F(HostFixture, QueriesAsPropertyListsAndRecordSets)
{
    auto lists = Plugin<int32_t (*)(int32_t, const char*, char*, int32_t)>("TestHostQuery");
    auto sets = Plugin<int32_t (*)(int32_t, const char*, char*, int32_t)>("TestHostQueryProvider");
    ASSERT_NE(lists, nullptr);
    ASSERT_NE(sets, nullptr);
    const NrPluginHost* host = station::GetPluginCallbackTable();
    const std::string ai95 = "\xc0\xe8-95";
    const std::string shopMissing = "\xcc\xee\xe4\xf3\xeb\xfc \xf0\xe0\xe1\xee\xf2\xfb \xf1 "
                                    "\xf2\xee\xe2\xe0\xf0\xe0\xec\xe8 \xed\xe5 "
                                    "\xef\xf0\xee\xe8\xed\xe8\xf6\xe8\xe0\xeb\xe8\xe7\xe8\xf0\xee\xe2\xe0\xed";
    // One result serves both forms, as they have to succeed or fail alike. They differ for an
    // empty result: the property lists give nothing, while the record set still names its fields.
    // An empty error means that the message is not compared for that row.
    struct Case {
        const char* name;
        bool shopOpen;
        int32_t shop;
        const char* select;
        int32_t result;
        std::string lists;
        std::string set;
        std::string error;  // LastError after a failure
    } cases[] = {
        {"rows in field order, a null value", false, 0, "select CODE, NAME from PRODUCTS", 0,
         "CODE=95,NAME=" + ai95 + ";CODE=92,NAME=<null>;", "CODE,NAME|95," + ai95 + "|92,<null>", ""},
        {"an empty result", false, 0, "select * from none", 0, "", "CODE,NAME", ""},
        {"the database's failure", false, 0, "select * from broken", -1, "", "",
         "\xed\xe5\xf2 \xf2\xe0\xea\xee\xe9 \xf2\xe0\xe1\xeb\xe8\xf6\xfb"},
        {"a row narrower than its fields", false, 0, "select * from ragged", -1, "", "", ""},
        {"an empty select", false, 0, "", -1, "", "", ""},
        {"shop storage not initialised", false, 1, "select * from WARES", -1, "", "", shopMissing},
        {"shop storage", true, 1, "select * from WARES", 0, "CODE=95,NAME=" + ai95 + ";CODE=92,NAME=<null>;",
         "CODE,NAME|95," + ai95 + "|92,<null>", ""},
    };
    for (const auto& c : cases) {
        // Set anew for each row, because it decides whether the fake answers for the shop database
        // or leaves that to the base class.
        fake.shopOpen = c.shopOpen;
        char out[512];
        EXPECT_EQ(lists(c.shop, c.select, out, sizeof out), c.result) << c.name;
        EXPECT_EQ(std::string(out), c.lists) << c.name;
        EXPECT_EQ(sets(c.shop, c.select, out, sizeof out), c.result) << c.name;
        EXPECT_EQ(std::string(out), c.set) << c.name;
        if (!c.error.empty()) {
            char error[256];
            // Read directly after the failed record set call, so this is the message of that call
            // and not of the property list call before it.
            host->LastError(error, sizeof error);
            EXPECT_EQ(std::string(error), c.error) << c.name;
        }
    }
    // The select reaches the database as the plug-in wrote it, on the database it named.
    ASSERT_FALSE(fake.selects.empty());
    // The first entry comes from the first row and the last from the final row, which asked for
    // the shop database. Between them they show that the plug-in's number 0 reaches the station's
    // database and 1 the shop's.
    EXPECT_EQ(fake.selects.front().first, station::TPluginDb::station);
    EXPECT_EQ(fake.selects.front().second, "select CODE, NAME from PRODUCTS");
    EXPECT_EQ(fake.selects.back().first, station::TPluginDb::shop);
    int dummy = 0;
    host->FreeQueryResult(&dummy);  // not the host's: ignored
}

// The same plug-in function is called twice, first without and then with a front database, so the
// recorded selects and statements can be told apart by whether the database was there.
TEST_F(HostFixture, FrontDatabaseOnlyOnTheMainComputer)
{
    auto front = Plugin<int32_t (*)(const char*, char*, int32_t)>("TestHostFrontQuery");
    ASSERT_NE(front, nullptr);
    char out[256];
    EXPECT_EQ(front("select * from T", out, sizeof out), -2) << "another workstation: the variable is cleared";
    fake.frontDb = true;
    EXPECT_EQ(front("select * from T", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "CODE,NAME|95,\xc0\xe8-95|92,<null>");
    ASSERT_FALSE(fake.selects.empty());
    EXPECT_EQ(fake.selects.back().first, station::TPluginDb::front);
    // One statement after two calls: the call made without a front database executed nothing.
    EXPECT_EQ(fake.frontStatements, std::vector<std::string>{"update T set A=1"});
}

// Runs the host's entries against the real desk station on an SQLite file instead of the fake,
// which covers the SQL the host writes itself and the conversion of real column values.
TEST_F(HostFixture, AStationDatabaseFile)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string file = std::string(root ? root : "/tmp/nrt-plugins") + "/host-station.db3";
    // A file left by an earlier run already has the table, and creating it again would fail.
    fs::remove(file);
    db::TSqliteDeskConnection connection(file);
    connection.Exec("create table Products (ProductCode integer, ProductName varchar(20), Price float)");
    // Product 92 has no name, so the null travels from a real column to the <null> of the
    // plug-in's text.
    connection.Exec("insert into Products values (95, 'Аи-95', 61.5), (92, null, 55)");
    station::TDeskPluginHostStation desk(connection);
    // Takes the fake's place. desk refers to connection and is declared after it, so it is
    // destroyed first.
    station::SetPluginHostStation(&desk);
    const NrPluginHost* host = station::GetPluginCallbackTable();

    auto lists = Plugin<int32_t (*)(int32_t, const char*, char*, int32_t)>("TestHostQuery");
    char out[512];
    // The text is stored in UTF-8 and expected in 1251. The descending order puts 95 before 92,
    // which shows that the row order of the select is kept.
    EXPECT_EQ(lists(0, "select ProductCode, ProductName from Products order by ProductCode desc", out, sizeof out),
              0);
    EXPECT_EQ(std::string(out), "ProductCode=95,ProductName=\xc0\xe8-95;ProductCode=92,ProductName=<null>;");
    EXPECT_EQ(lists(1, "select * from Products", out, sizeof out), -1) << "the shop storage is another database";
    // The table was created as Products and is found as PRODUCTS, so the case of the name does not
    // matter. Yes is -1 and no is 0.
    EXPECT_EQ(host->StationTableExists("PRODUCTS"), -1);
    EXPECT_EQ(host->StationTableExists("Products'--"), 0) << "a name is a bound value";
    EXPECT_EQ(host->ExecStationSQL("update Products set Price = 62 where ProductCode = 95"), 0);
    char price[16];
    // Reads back the update made just before: the price was 61.5 and is now 62, written without a
    // decimal part although the column is a float.
    EXPECT_EQ(host->GetTableFieldValue("Products", "Price", "ProductCode = 95", price, sizeof price), 0);
    EXPECT_STREQ(price, "62");
    // desk is a local object and ends with this body, before TearDown runs, so the host must not
    // keep pointing at it.
    station::SetPluginHostStation(&fake);
}

// The card terminal drivers have their own interface to the database. It has to lead to the
// station installed for the plug-ins: workstation 3 and a single row are what the fake answers.
TEST_F(HostFixture, CardTerminalsReachTheSameDatabase)
{
    terminals::IPluginHostDatabase* database = terminals::PluginHostDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->Version(), 20);
    EXPECT_EQ(database->WorkstationId(), 3);
    EXPECT_EQ(database->Query("select NAME from PRODUCTS").size(), 1u);
}

// Needs neither a plug-in nor a station: the port services are called straight from the table,
// with a pseudo terminal as the device at the other end of COM40.
TEST(PluginPorts, CommandsAndEchoAgainstAPty)
{
    const NrPortServices* ports = station::GetPluginCallbackTable()->ports;
    serial::TPtyDevice device;
    std::atomic<int> mode{0};  // 0 full echo, 1 half of it, 2 other bytes
    // Plays a line that echoes what is sent. mode is changed by the test and read in this handler,
    // hence the atomic.
    device.Start([&](const std::string& request) {
        if (mode == 1)
            device.Write(request.data(), request.size() / 2);
        else if (mode == 2)
            device.Write(std::string(request.size(), 'X').data(), request.size());
        else
            device.Write(request.data(), request.size());
    });
    ASSERT_TRUE(os::SetComPortDevicePath(40, device.SlavePath()));
    // The arguments after the COM number follow the order of GetPortParams: channel, echo, baud
    // rate, parity, data bits, stop bits. Channel 0 is a line of its own, and -1 turns the echo
    // check on, which the writes below depend on.
    NrHostPort* port = ports->OpenPort(40, 0, -1, 9600, 0, 8, 0);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(station::OpenPluginPortCount(), 1u);

    char error[128];
    // 8 is the first number past the commands 0 to 7, and the message must name the number that
    // was refused.
    EXPECT_EQ(ports->PortCommand(port, 8), -1);
    ports->LastError(error, sizeof error);
    EXPECT_EQ(std::string(error), "\xcd\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xe0\xff \xea\xee\xec\xe0\xed\xe4\xe0: 8");
    EXPECT_EQ(ports->PortCommand(port, 5), 0);
    EXPECT_EQ(ports->QueryLineState(port, 3), -1);

    struct Case {
        const char* name;
        int mode;
        int32_t result;
    } cases[] = {
        {"echo back in full", 0, NR_PORT_OK},
        {"echo comes back short", 1, NR_PORT_ECHO_SHORT},
        {"echo differs", 2, NR_PORT_ECHO_DIFFERS},
    };
    for (const auto& c : cases) {
        // Set before the write, since the handler chooses its echo when the request arrives.
        mode = c.mode;
        ports->PortCommand(port, 5);
        const char data[] = "ABCDEFGH";
        // Length goes in as the number of bytes to send and comes back as the number sent. It
        // stays 8 in all three rows, even when half the echo, 4 bytes, returns: a bad echo shows
        // in the result, not in the length.
        int32_t length = 8;
        EXPECT_EQ(ports->WritePort(port, data, &length), c.result) << c.name;
        EXPECT_EQ(length, 8) << c.name;
    }
    EXPECT_EQ(ports->ClosePort(port), 0);
    // A handle that was already closed must be recognised and refused, and the count of open ports
    // must not drop a second time.
    EXPECT_EQ(ports->ClosePort(port), -1) << "closed twice";
    EXPECT_EQ(station::OpenPluginPortCount(), 0u);
    device.Stop();
    os::SetComPortDevicePath(40, "");
}

// The message of this thread's last failed port call, back in UTF-8.
std::string PortError(const NrPortServices* ports)
{
    char text[256] = {};
    ports->LastError(text, sizeof text);
    // The port services give their messages in 1251; converted, they can be compared with the
    // UTF-8 literals of this source.
    return rtl::codec::ToUtf8(text);
}

// Waits (bounded) for what a multiplexer thread or another caller brings about.
template <class F>
bool Eventually(F condition)
{
    // The steady clock does not jump when the system time is set, so the limit of ten seconds
    // holds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

// Opens channels 1 to 3 of one COM port, which share a single line behind a switch. Acquiring a
// channel must set the switch to it and keep the other channels off the line until it is released.
TEST(PluginPorts, SharedChannelsUseOneLineAndAcquireSelectsTheirs)
{
    const NrPortServices* ports = station::GetPluginCallbackTable()->ports;
    // A pseudo terminal has no modem lines to read back, so DTR and RTS are observed through this
    // scope.
    core::testing::LinesScope lines;
    serial::TPtyDevice device;
    // The answer is the request with "re:" in front, three bytes longer: "ch2" comes back as the 6
    // bytes "re:ch2".
    device.Start([&](const std::string& request) { device.Write(("re:" + request).data(), request.size() + 3); });
    ASSERT_TRUE(os::SetComPortDevicePath(41, device.SlavePath()));

    // Indexed by channel number, so entry 0 stays unused.
    NrHostPort* shared[4] = {};
    for (int channel = 1; channel <= 3; ++channel) {
        // Parity, data bits and stop bits differ from those of the other tests, so GetPortParams
        // below cannot pass by returning common defaults.
        shared[channel] = ports->OpenPort(41, channel, 0, 4800, 4, 7, 1);
        ASSERT_NE(shared[channel], nullptr) << channel << ": " << PortError(ports);
    }
    EXPECT_EQ(core::TSharedComPort::LineReferences(40), 3) << "the three channels hold one line";
    EXPECT_EQ(station::OpenPluginPortCount(), 3u);

    // The switch picks the channel by DTR and RTS.
    struct Case {
        // The channels are taken in the order 2, 3, 1, each with a different pair of signals, so
        // an acquire that left the switch alone would be noticed.
        int channel;
        bool dtr;
        bool rts;
    } cases[] = {{2, false, false}, {3, false, true}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        NrHostPort* port = shared[c.channel];
        ASSERT_EQ(ports->PortAcquireAccess(port, -1), 0) << PortError(ports);
        {
            std::lock_guard<std::mutex> l(lines.lines->lock);
            EXPECT_EQ(lines.lines->dtr, c.dtr);
            EXPECT_EQ(lines.lines->rts, c.rts);
        }
        // Preset to values that are not the expected ones, so a parameter the host does not fill
        // in fails its check.
        int32_t index = -9, channel = -9, echo = -9, baud = 0, parity = -9, dataBits = 0, stopBits = -9;
        // Success is -1 here, whereas acquire, release and close report it as 0.
        EXPECT_EQ(ports->GetPortParams(port, &index, &channel, &echo, &baud, &parity, &dataBits, &stopBits), -1);
        EXPECT_EQ(index, 40);
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(echo, 0);
        EXPECT_EQ(baud, 4800);
        EXPECT_EQ(parity, 4);
        EXPECT_EQ(dataBits, 7);
        EXPECT_EQ(stopBits, 1);
        const std::string request = "ch" + std::to_string(c.channel);
        int32_t length = static_cast<int32_t>(request.size());
        EXPECT_EQ(ports->WritePort(port, request.data(), &length), NR_PORT_OK);
        EXPECT_EQ(length, 3);
        char answer[6] = {};
        EXPECT_EQ(ports->ReadPort(port, answer, 6, 2000), 6);
        EXPECT_EQ(std::string(answer, 6), "re:" + request);
        EXPECT_EQ(ports->PortReleaseAccess(port), 0);
    }

    // A second user of the line waits until the first gives it back.
    ASSERT_EQ(ports->PortAcquireAccess(shared[1], 0), 0);
    std::atomic<bool> taken{false};
    // The acquire inside blocks while channel 1 holds the line. The release is made by the same
    // thread that acquired.
    std::thread other([&] {
        if (ports->PortAcquireAccess(shared[2], 0) == 0) {
            taken = true;
            ports->PortReleaseAccess(shared[2]);
        }
    });
    // Gives the other thread time to reach the acquire. If it starts late, taken is still false,
    // so a slow machine does not fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken) << "channel 2 took the line channel 1 holds";
    // Must come before the join: the other thread waits for this release and would otherwise never
    // end.
    EXPECT_EQ(ports->PortReleaseAccess(shared[1]), 0);
    EXPECT_TRUE(Eventually([&] { return taken.load(); }));
    other.join();

    // Each channel is a reference to the line, so the count falls from 3 to 0 and the device
    // closes with the last one.
    for (int channel = 1; channel <= 3; ++channel)
        EXPECT_EQ(ports->ClosePort(shared[channel]), 0);
    EXPECT_EQ(core::TSharedComPort::LineReferences(40), 0) << "the last channel closes the line";
    EXPECT_EQ(station::OpenPluginPortCount(), 0u);
    device.Stop();
    os::SetComPortDevicePath(41, "");
}

// Channels 5, 6 and 7 of one COM port go through a simulated multiplexer. The test checks that a
// channel has one user at a time, whether that user came through the host table or opened the port
// as a driver.
TEST(PluginPorts, MultiplexerChannelsAndTheirSecondUser)
{
    const NrPortServices* ports = station::GetPluginCallbackTable()->ports;
    serial::SetVexa4AnswerTimeout(500);  // a loaded machine answers late
    {
        // The simulator's side uses the index counted from 0, the host table the COM number: 41
        // and 42 mean the same line. The block makes both objects end before the thread count is
        // checked.
        serial::testing::MuxPty pty(41);  // COM42
        serial::testing::MuxSimulator sim(pty.Master());
        NrHostPort* port = ports->OpenPort(42, 5, 0, 9600, 0, 8, 0);
        ASSERT_NE(port, nullptr) << PortError(ports);
        NrHostPort* neighbour = ports->OpenPort(42, 6, 0, 1200, 0, 8, 0);
        ASSERT_NE(neighbour, nullptr) << PortError(ports);

        // A driver's own port on a channel counts as much as the table's.
        serial::TVexa4Port driver;
        driver.SetChannelNumber(7);
        // The driver's port also takes the index from 0. The channel number is set first because
        // opening claims that channel.
        driver.Open(41);
        const struct {
            const char* name;
            int channel;
        } taken[] = {{"opened through the table", 5}, {"opened by a driver", 7}};
        for (const auto& c : taken) {
            EXPECT_EQ(ports->OpenPort(42, c.channel, 0, 9600, 0, 8, 0), nullptr) << c.name;
            EXPECT_EQ(PortError(ports), "Определено больше одного порта VEXA4-8") << c.name;
        }
        // Gives channel 7 back; from here on the table's two ports are the multiplexer's remaining
        // users.
        driver.Close();

        ASSERT_EQ(ports->PortAcquireAccess(port, -1), 0) << PortError(ports);
        int32_t length = 4;
        EXPECT_EQ(ports->WritePort(port, "ping", &length), NR_PORT_OK) << PortError(ports);
        EXPECT_EQ(length, 4);
        // The simulator numbers its channels three lower than the host does: host channel 5 is its
        // channel 2.
        EXPECT_EQ(sim.Snapshot(2).toDevice, "ping");
        // Queued as if the device had sent it; the read below waits up to 3000 ms for it to come
        // through the multiplexer.
        sim.With(2, [](auto& ch) { ch.fromDevice = "pong"; });
        char answer[4] = {};
        EXPECT_EQ(ports->ReadPort(port, answer, 4, 3000), 4);
        EXPECT_EQ(std::string(answer, 4), "pong");
        // The multiplexer drives its lines itself: the commands do no harm.
        for (int command = 0; command <= 7; ++command)
            EXPECT_EQ(ports->PortCommand(port, command), 0) << command;
        EXPECT_EQ(ports->QueryLineState(port, 0), 0);
        EXPECT_EQ(ports->PortReleaseAccess(port), 0);
        int32_t channel = 0, index = 0;
        // Values the caller does not want may be passed as null and are skipped. The neighbour
        // still reports channel 6 after the traffic on channel 5.
        EXPECT_EQ(ports->GetPortParams(neighbour, &index, &channel, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(index, 41);
        EXPECT_EQ(channel, 6);

        // A closed channel is free again.
        EXPECT_EQ(ports->ClosePort(port), 0);
        port = ports->OpenPort(42, 5, 0, 9600, 0, 8, 0);
        EXPECT_NE(port, nullptr) << PortError(ports);
        EXPECT_EQ(ports->ClosePort(port), 0);
        EXPECT_EQ(ports->ClosePort(neighbour), 0);
    }
    serial::SetVexa4AnswerTimeout(50);
    // With its ports closed the multiplexer's thread must have ended; one left running would go on
    // using a line that no longer exists.
    EXPECT_EQ(serial::TVexa4Thread::RunningCount(), 0);
    EXPECT_EQ(station::OpenPluginPortCount(), 0u);
    os::SetComPortDevicePath(42, "");
}

// A driver library reaches the host's lines through its port client: the
// client of "COM42" channel 5 must hold COM42's channel 5, the one the
// table itself then refuses as taken, not a channel of COM41.
TEST(PluginPorts, TheDriversPortClientOpensTheLineItNames)
{
    const NrPortServices* ports = station::GetPluginCallbackTable()->ports;
    serial::SetVexa4AnswerTimeout(500);  // a loaded machine answers late
    {
        serial::testing::MuxPty pty(41);  // COM42
        serial::testing::MuxSimulator sim(pty.Master());
        auto client = terminals::CreateRudCommInterfaceClient(ports, "COM42", 5);
        // The line settings are given before Open.
        client->SetBaudRate(9600);
        client->SetDataBits(8);
        // ComNumber comes from the name "COM42". The client and the table have to agree on whether
        // it counts from 0 or from 1; a slip by one would open the neighbouring line.
        ASSERT_NO_THROW(client->Open(client->ComNumber())) << PortError(ports);
        // The refusal is the proof: the table reports channel 5 of COM42 as taken, so the client
        // holds exactly that one.
        EXPECT_EQ(ports->OpenPort(42, 5, 0, 9600, 0, 8, 0), nullptr);
        EXPECT_EQ(PortError(ports), "Определено больше одного порта VEXA4-8");
        client->Close();
        // The client's port was opened through the table, so closing the client must bring the
        // table's count back to 0.
        EXPECT_EQ(station::OpenPluginPortCount(), 0u);
    }
    serial::SetVexa4AnswerTimeout(50);
    os::SetComPortDevicePath(42, "");
}

// Reaches a multiplexer over TCP instead of a COM port, with a local server socket in place of the
// device.
TEST(PluginPorts, NetworkMultiplexerChannelOverLoopback)
{
    const NrPortServices* ports = station::GetPluginCallbackTable()->ports;
    core::TServerSocket server;
    // Port 0 lets the system choose a free port; Open returns the number it got.
    const std::uint16_t tcpPort = server.Open(0, 1, "127.0.0.1");
    // The spaces around the address are deliberate: the host has to trim them before reading it as
    // an IP address.
    NrHostPort* port = ports->OpenVexa7Port(" 127.0.0.1 ", tcpPort, 9, 0, 19200, 0, 8, 0);
    ASSERT_NE(port, nullptr) << PortError(ports);
    // Accepting after the open works in one thread, because the system completes the connection
    // while it waits in the listen queue.
    const int accepted = server.AcceptSocket(5000);
    ASSERT_GE(accepted, 0);
    {
        serial::testing::MuxSimulator sim(accepted);
        // Without the spaces it is still the same device and channel, so the second open must be
        // refused.
        EXPECT_EQ(ports->OpenVexa7Port("127.0.0.1", tcpPort, 9, 0, 9600, 0, 8, 0), nullptr);
        EXPECT_EQ(PortError(ports), "Определено больше одного порта ВЕКСА7");

        int32_t index = 0, channel = 0, baud = 0;
        EXPECT_EQ(ports->GetPortParams(port, &index, &channel, nullptr, &baud, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(index, -1) << "no COM port";
        EXPECT_EQ(channel, 9);
        EXPECT_EQ(baud, 19200);
        ASSERT_EQ(ports->PortCommand(port, 4), 0) << PortError(ports);
        int32_t length = 5;
        EXPECT_EQ(ports->WritePort(port, "hello", &length), NR_PORT_OK) << PortError(ports);
        // Host channel 9 is the simulator's channel 6, the same distance of three as on a COM
        // port.
        EXPECT_EQ(sim.Snapshot(6).toDevice, "hello");
        sim.With(6, [](auto& ch) { ch.fromDevice = "ok"; });
        char answer[2] = {};
        EXPECT_EQ(ports->ReadPort(port, answer, 2, 3000), 2);
        EXPECT_EQ(std::string(answer, 2), "ok");
        EXPECT_EQ(ports->ClosePort(port), 0);
    }
    ::close(accepted);
    EXPECT_EQ(serial::TVexa4Thread::RunningCount(), 0);
    EXPECT_EQ(station::OpenPluginPortCount(), 0u);
}

// Collects the ways an open can fail. Each must give null with a message of its own and leave no
// port, thread or line reference behind.
TEST(PluginPorts, PortsThatDoNotOpenAreNothing)
{
    const NrPortServices* ports = station::GetPluginCallbackTable()->ports;
    core::TServerSocket closed;
    // Opening and closing a server socket yields a port number that was free a moment ago, so a
    // connection to it is refused.
    const std::uint16_t nobody = closed.Open(0, 1, "127.0.0.1");
    closed.Close();  // nobody listens there any more
    os::SetComPortDevicePath(43, "");

    // The open is wrapped in a function so that it runs inside the loop, after the reset of the
    // error text, and not while the table is built. The COM rows also show how the channel selects
    // the kind of port: 0 an own line, 2 a shared one, 4 a multiplexer, while -1 and 36 are
    // refused.
    const struct Case {
        const char* name;
        std::function<NrHostPort*()> open;
        const char* error;  // a part of the message
    } cases[] = {
        {"COM number 0", [&] { return ports->OpenPort(0, 0, 0, 9600, 0, 8, 0); }, "Неправильный номер СОМ-порта"},
        {"COM number 257", [&] { return ports->OpenPort(257, 2, 0, 9600, 0, 8, 0); },
         "Неправильный номер СОМ-порта"},
        {"a switch identifier as COM number", [&] { return ports->OpenPort(0x1000006, 5, 0, 9600, 0, 8, 0); },
         "Неправильный номер СОМ-порта"},
        {"own line without a device", [&] { return ports->OpenPort(43, 0, 0, 9600, 0, 8, 0); },
         "Ошибка открытия СОМ-порта"},
        {"shared line without a device", [&] { return ports->OpenPort(43, 2, 0, 9600, 0, 8, 0); },
         "Ошибка открытия СОМ-порта"},
        {"multiplexer without a device", [&] { return ports->OpenPort(43, 4, 0, 9600, 0, 8, 0); },
         "Ошибка открытия СОМ-порта"},
        {"multiplexer channel 36", [&] { return ports->OpenPort(43, 36, 0, 9600, 0, 8, 0); },
         "Задан неправильный номер канала коммутатора (36)"},
        {"negative channel", [&] { return ports->OpenPort(43, -1, 0, 9600, 0, 8, 0); },
         "Задан неправильный номер канала коммутатора (-1)"},
        {"switch nobody listens on", [&] { return ports->OpenVexa7Port("127.0.0.1", nobody, 5, 0, 9600, 0, 8, 0); },
         "Не удалось соединиться"},
        {"switch channel 3", [&] { return ports->OpenVexa7Port("127.0.0.1", nobody, 3, 0, 9600, 0, 8, 0); },
         "Задан неправильный номер канала коммутатора (3)"},
        {"switch by host name", [&] { return ports->OpenVexa7Port("localhost", nobody, 5, 0, 9600, 0, 8, 0); },
         "\"localhost\" не является правильным IP-адресом"},
        {"a COM number for a switch", [&] { return ports->OpenVexa7Port("5", 0, 5, 0, 9600, 0, 8, 0); },
         "\"5\" не является правильным IP-адресом"},
        {"the programming endpoint", [&] { return ports->OpenVexa7Port("v7prog", 0, 5, 0, 9600, 0, 8, 0); },
         "\"v7prog\" не является правильным IP-адресом"},
        {"no switch address", [&] { return ports->OpenVexa7Port(nullptr, 3000, 5, 0, 9600, 0, 8, 0); },
         "Не задан СОМ-порт или IP-адрес"},
        {"switch TCP port 65535", [&] { return ports->OpenVexa7Port("127.0.0.1", 65535, 5, 0, 9600, 0, 8, 0); },
         "Неправильный номер TCP-порта (65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure of an earlier row must not show through.
        ports->PortCommand(nullptr, 0);
        EXPECT_EQ(c.open(), nullptr);
        const std::string error = PortError(ports);
        // The call on a null port leaves this text behind. Finding it here would mean that the
        // failed open set no message of its own.
        EXPECT_NE(error, "Порт не открыт");
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(station::OpenPluginPortCount(), 0u);
    EXPECT_EQ(serial::TVexa4Thread::RunningCount(), 0);
    EXPECT_EQ(core::TSharedComPort::LineReferences(42), 0);
}

}  // namespace
