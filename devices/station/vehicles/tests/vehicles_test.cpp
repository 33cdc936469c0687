// Vehicle identification: the registries and listeners, the VSU packets and
// maps, the VSU driver against a loopback server, the server program it
// starts and stops, and the emulation driver's table with its file.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/base/runtime/log.h"
#include "devices/station/vehicles/demo_vid.h"
#include "devices/station/vehicles/vid_driver.h"
#include "devices/station/vehicles/vid_setup_registry.h"
#include "devices/station/vehicles/vsu.h"
#include "devices/station/vehicles/vsu_server_simulator.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A flat copy of one event, so whole sequences can be compared with ==. Started and stopped events
// keep an empty id and zeros; a removed event has no amount and keeps 0.
struct Seen {
    std::int32_t kind;
    std::string id;
    std::int32_t pump;
    std::int32_t nozzle;
    double amount;
    bool operator==(const Seen&) const = default;
};

// Collects events for the tests. A started VSU driver delivers from its own polling while the test
// reads, so both sides take the lock and Events hands out a copy.
struct EventLog {
    std::mutex lock;
    std::vector<Seen> events;
    VidListener Listener()
    {
        return [this](TVidDriver&, std::int32_t kind, void* record) {
            // The record's type follows from the kind, so it is cast only after the kind is known.
            // Started and stopped come with a null record, which is not touched.
            Seen s{kind, "", 0, 0, 0};
            if (kind == kVidPresented) {
                auto* e = static_cast<TVidPresentedEventData*>(record);
                s = {kind, e->id, e->pump, e->nozzle, e->amount};
            } else if (kind == kVidRemoved) {
                auto* e = static_cast<TVidRemovedEventData*>(record);
                s = {kind, e->id, e->pump, e->nozzle, 0};
            }
            std::lock_guard<std::mutex> g(lock);
            events.push_back(s);
        };
    }
    std::vector<Seen> Events()
    {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
};

// A driver that does nothing but carry its type number, which tells two registrations apart and
// drives the base class's GetTypeName.
class StubDriver : public TStockVidDriver {
public:
    explicit StubDriver(std::int32_t type) : type_(type) {}
    std::int32_t DriverType() const override { return type_; }
    void ShowDiagnostics(const std::string&) override {}
    void Start(const std::string&, const std::string&) override {}
    void Stop() override {}

private:
    std::int32_t type_;
};

TEST(VidRegistry, FirstDriverAndLastSetupWin)
{
    // The registries are global, so they are emptied before the test and again after it to keep
    // its stubs away from other tests.
    ClearVidRegistries();
    // Both factories register as type 2 but build stubs numbered 20 and 21, so DriverType shows
    // which was kept: the first. Setups go the other way, and "second" replaces "first".
    RegisterVidDriver(2, [] { return std::make_unique<StubDriver>(20); });
    RegisterVidDriver(2, [] { return std::make_unique<StubDriver>(21); });
    RegisterVidSetup(2, [](std::string& p) { p = "first"; return true; });
    RegisterVidSetup(2, [](std::string& p) { p = "second"; return true; });
    EXPECT_EQ(CreateVidDriver(2)->DriverType(), 20);
    EXPECT_EQ(CreateVidDriver(5), nullptr);
    std::string params;
    ASSERT_TRUE(FindVidSetup(2));
    FindVidSetup(2)(params);
    EXPECT_EQ(params, "second");
    EXPECT_FALSE(FindVidSetup(3));

    ClearVidRegistries();
    RegisterVidDrivers();
    EXPECT_EQ(RegisteredVidTypes(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(CreateVidDriver(1)->GetTypeName(), "<Демо>");
    EXPECT_EQ(CreateVidDriver(2)->GetTypeName(), "CTR-group");
    ClearVidRegistries();

    // These are the base class names by type number. The emulation driver overrides its own, which
    // is why type 1 gives "<Эмуляция>" here and "<Демо>" above.
    const std::pair<std::int32_t, const char*> names[] = {
        {0, "<Нет>"}, {1, "<Эмуляция>"}, {2, "CTR-group"}, {3, "ВИМО"}, {4, ""}};
    for (const auto& [type, name] : names) EXPECT_EQ(StubDriver(type).GetTypeName(), name) << type;
}

TEST(VidListeners, OnceEachInOrderAndSafeToRemoveWhileDelivering)
{
    StubDriver driver(1);
    std::vector<std::string> calls;
    // Only the addresses of a and b matter: they are the keys listeners are added and removed by.
    // Their equal values play no part.
    const int a = 0;
    const int b = 0;
    driver.AddListener(&a, [&](TVidDriver& d, std::int32_t kind, void*) {
        calls.push_back("a" + std::to_string(kind));
        // The listener removes itself in the middle of a delivery. The b listener must still get
        // that same event, and a must miss the next one.
        d.RemoveListener(&a);
    });
    // A second listener under a key already in use is ignored, so "a again" must not turn up in
    // the calls.
    driver.AddListener(&a, [&](TVidDriver&, std::int32_t, void*) { calls.push_back("a again"); });
    driver.AddListener(&b, [&](TVidDriver&, std::int32_t kind, void*) { calls.push_back("b" + std::to_string(kind)); });
    driver.Notify(kVidStarted, nullptr);
    driver.Notify(kVidStopped, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "b0", "b1"}));
}

TEST(VsuPackets, RequestsLengthsAndMaps)
{
    // A sensor number travels as two BCD bytes, high byte first: 57 becomes 00 57 and 128 becomes
    // 01 28. The request puts the type and the data length, 2, in front.
    EXPECT_EQ(VsuRequest(kVsuSensorData, VsuSensorBytes(57)), (Bytes{0x22, 0x02, 0x00, 0x57}));
    EXPECT_EQ(VsuSensorBytes(128), (Bytes{0x01, 0x28}));
    struct Case {
        const char* name;
        std::uint8_t type;
        std::uint8_t length;
        bool known;
        std::int32_t data;
    };
    // The length byte is read differently by type. For 0x20 it is plain binary, so 0x12 is 18; for
    // 0x21 and 0x22 it is BCD plus two, so 0x18 gives 18 + 2 = 20 and 0x30 gives 32.
    const Case cases[] = {
        {"version length plain", 0x20, 0x12, true, 18},
        {"status length BCD plus two", 0x21, 0x18, true, 20},
        {"sensor data BCD plus two", 0x22, 0x30, true, 32},
        {"unknown type", 0x41, 0x01, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t length = 0;
        EXPECT_EQ(VsuAnswerLength(c.type, c.length, length), c.known);
        if (c.known) {
            EXPECT_EQ(length, c.data);
        }
    }
    std::int32_t byte = 0;
    std::int32_t bit = 0;
    // Pump and nozzle are passed from zero. A map byte holds two pumps of four nozzles each, and
    // the lowest pumps sit in the last byte. Pump index 2 falls in byte 8 - 1 - 2/2 = 6, in the
    // low half, and nozzle index 1 is bit 1. Index 16 would need byte -1, so it is refused.
    ASSERT_TRUE(VsuMapBit(8, 2, 1, byte, bit));  // pump 3, nozzle 2
    EXPECT_EQ(byte, 6);
    EXPECT_EQ(bit, 1);
    EXPECT_FALSE(VsuMapBit(8, 16, 0, byte, bit));  // pump 17 lies before a map of 8

    Bytes status(20, 0);
    // Map A starts at byte 0 and map B at byte 9, each laid out as the 8-byte map above. The
    // status word closes the answer with its low byte first, so 34 12 reads as 0x1234. Parsed maps
    // are indexed by pump * 4 + nozzle, both from zero.
    status[6] = 0x02;   // pump 3 nozzle 2 in map A
    status[7] = 0x80;   // pump 2 nozzle 4
    status[9 + 7] = 0x01;  // pump 1 nozzle 1 in map B
    status[18] = 0x34;
    status[19] = 0x12;
    const TVsuStatus s = ParseVsuStatus(status);
    EXPECT_EQ(s.mapA[2 * 4 + 1], 1);
    EXPECT_EQ(s.mapA[1 * 4 + 3], 1);
    EXPECT_EQ(s.mapA[0], 0);
    EXPECT_EQ(s.mapB[0], 1);
    EXPECT_EQ(s.status, 0x1234);
}

TEST(VsuPackets, SensorRecords)
{
    // The log level and the line hook are global, so the old values are kept and put back once the
    // cases have run.
    const int level = core::GetLogLevel();
    core::SetLogLevel(2);
    std::vector<std::string> logged;
    auto previous = core::SetOnLogLine([&logged](const std::string& line) { logged.push_back(line); });
    // Builds an answer of two sensor bytes, a format byte and the text. Here the low BCD byte
    // comes first, so 57 00 is sensor 57, the reverse of the order in a request.
    auto record = [](std::uint8_t format, const std::string& text) {
        Bytes data(3 + text.size());
        data[0] = 0x57;
        data[1] = 0x00;
        data[2] = format;
        std::copy(text.begin(), text.end(), data.begin() + 3);
        return data;
    };
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        TVsuSvidData expected;
    };
    // In the full record the "x" is no number and reads as 0, and the last field splits by
    // position into 1, ABCDEFG, 2, 00001234 and 00000055. A short last field leaves the missing
    // parts at zero. The 64-bit cases pin the accepted range as -INT64_MAX to INT64_MAX: anything
    // beyond it, the lowest 64-bit value included, reads as 0 and the record still succeeds.
    const Case cases[] = {
        {"full record", record(0, "100|2|3|x||12345||1ABCDEFG20000123400000055"), true,
         {57, 100, 2, 3, 0, 12345, 1, "ABCDEFG", 2, 1234, 55}},
        {"short tag field", record(0, "1|2||||7||9AB"), true, {57, 1, 2, 0, 0, 7, 9, "AB", 0, 0, 0}},
        {"no fields", record(0, ""), true, {57, 0, 0, 0, 0, 0, 0, "", 0, 0, 0}},
        {"highest 64-bit value", record(0, "|||||9223372036854775807"), true,
         {57, 0, 0, 0, 0, INT64_MAX, 0, "", 0, 0, 0}},
        {"one past the highest 64-bit value", record(0, "|||||9223372036854775808"), true,
         {57, 0, 0, 0, 0, 0, 0, "", 0, 0, 0}},
        {"two past the highest 64-bit value", record(0, "|||||9223372036854775809"), true,
         {57, 0, 0, 0, 0, 0, 0, "", 0, 0, 0}},
        {"negated highest 64-bit value", record(0, "|||||-9223372036854775807"), true,
         {57, 0, 0, 0, 0, -INT64_MAX, 0, "", 0, 0, 0}},
        {"lowest 64-bit value", record(0, "|||||-9223372036854775808"), true,
         {57, 0, 0, 0, 0, 0, 0, "", 0, 0, 0}},
        {"twenty digits", record(0, "|||||92233720368547758070"), true, {57, 0, 0, 0, 0, 0, 0, "", 0, 0, 0}},
        {"format 1", record(1, "1|2"), false, TVsuSvidData{}},
        {"two bytes", Bytes{0x57, 0x00}, false, TVsuSvidData{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVsuSvidData out;
        EXPECT_EQ(ParseVsuSvidData(c.data, out), c.ok);
        // Compared for refused records too: they must leave the output at its defaults.
        EXPECT_EQ(out, c.expected);
    }
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
    // Two cases are refused but one line is logged: the unknown format is reported, while the
    // record too short to hold a format byte fails silently.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Неизвестный формат данных: 1"), std::string::npos) << logged[0];
}

// Gives each test its own simulated server and a driver pointed at its port. Tests call PollOnce
// directly to decide when a poll happens; only the threaded test uses Start. The short read
// timeout keeps a missing answer from holding up the run.
class VsuLoopback : public ::testing::Test {
protected:
    VsuLoopback()
    {
        driver.Connection().Port = server.Port();
        driver.Connection().ReadTimeoutMs = 200;
        driver.AddListener(this, log.Listener());
    }
    TVsuServerSimulator server;
    TCtrVidDriver driver;
    EventLog log;
};

TEST_F(VsuLoopback, PresentedAndRemovedTags)
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    driver.Connection().GetVersion(major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 12);
    // A tag that came and went between two polls is never seen.
    server.SetTag(1, 1, "|||||||1TAG00001" "00000001" "00000000");
    server.ClearTag(1, 1);
    driver.PollOnce();
    EXPECT_TRUE(log.Events().empty());
    // The leading numbers are zeros, so pump 3 and nozzle 2 in the event must come from the tag's
    // place in the map. The amount is the sixth field, 4500, and the id is 00000777 without its
    // leading zeros.
    server.SetTag(3, 2, "0|0|0|0||4500||1TAG00001" "00000777" "00000000");
    driver.PollOnce();
    driver.PollOnce();  // nothing new
    server.ClearTag(3, 2);
    driver.PollOnce();
    // Three polls give two events: the second found no change. The removed event still names "777"
    // although the server has dropped the tag by then, so the driver has to remember what it
    // presented.
    EXPECT_EQ(log.Events(), (std::vector<Seen>{{kVidPresented, "777", 3, 2, 4500}, {kVidRemoved, "777", 3, 2, 0}}));
    // The sensor of pump 3 nozzle 2 is number 10, sent as 00 10.
    bool asked = false;
    // The number counts four nozzles per pump: (3 - 1) * 4 + 2 = 10.
    for (const auto& r : server.Requests())
        if (r == Bytes{0x22, 0x02, 0x00, 0x10}) asked = true;
    EXPECT_TRUE(asked);
}

TEST_F(VsuLoopback, ServerFaults)
{
    struct Case {
        const char* name;
        TVsuServerSimulator::Fault fault;
        int count;
        bool raises;
        std::int32_t code;
        const char* message;
    };
    // A connection dropped once is reopened and the request repeated, so the caller notices
    // nothing; a second drop in the same exchange reaches it as an error. NAK and garbage raise on
    // the first occurrence.
    const Case cases[] = {
        {"NAK", TVsuServerSimulator::Fault::Nak, 1, true, 3, "Получен NACK"},
        {"garbage drained", TVsuServerSimulator::Fault::Garbage, 1, true, 4, "Принят неизвестный или искаженный пакет"},
        {"closed once: reconnected", TVsuServerSimulator::Fault::Close, 1, false, 0, ""},
        {"closed twice: the exchange fails", TVsuServerSimulator::Fault::Close, 2, true, 265, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also shows that the connection recovered from the case before: garbage left unread would
        // spoil this exchange.
        driver.Connection().GetStatus();  // connected before the fault
        server.SetFault(c.fault, c.count);
        try {
            driver.Connection().GetStatus();
            // Reached only when GetStatus did not throw, so a case expected to raise fails here;
            // the handler below checks the opposite.
            EXPECT_FALSE(c.raises);
        } catch (const core::EDriverError& e) {
            EXPECT_TRUE(c.raises) << e.what();
            EXPECT_EQ(e.ErrorCode(), c.code);
            // An empty expected message is found in any text, so the case with code 265 is judged
            // by its code alone.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        server.SetFault(TVsuServerSimulator::Fault::None, 0);
    }
    // A poll that fails reports nothing and the next one goes on.
    server.SetTag(1, 1, "|||||||1TAG00001" "00000005" "00000000");
    // One NAK spoils just the first poll. PollOnce swallows the error, and the tag is not marked
    // as seen, so the second poll still presents it.
    server.SetFault(TVsuServerSimulator::Fault::Nak, 1);
    driver.PollOnce();
    EXPECT_TRUE(log.Events().empty());
    driver.PollOnce();
    EXPECT_EQ(log.Events().size(), 1u);
}

TEST_F(VsuLoopback, ThreadedStartPollsAndStopEnds)
{
    server.SetTag(2, 1, "|||||||1TAG00001" "00000042" "00000000");
    driver.Start("", "ip:127.0.0.1;port:" + std::to_string(server.Port()));
    // Waits up to 400 * 5 ms, about two seconds, for the started and presented events. Stopping
    // earlier could end the driver before its first poll.
    for (int i = 0; i < 400 && log.Events().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    driver.Stop();
    const auto events = log.Events();
    // Fatal on failure, because the checks below index into the list.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, kVidStarted);
    EXPECT_EQ(events[1], (Seen{kVidPresented, "42", 2, 1, 0}));
    EXPECT_EQ(events.back().kind, kVidStopped);
}

TEST(VsuServerProgram, StartedWithoutShellAndOnlyItStopped)
{
    const std::string folder = os::testing::FreshTestFolder("vsu_server");
    // The space in the name would split the command if it were passed through a shell unquoted.
    const std::string script = folder + "/vsu server.sh";
    {
        std::ofstream out(script);
        // The script records its working directory, then exec turns the same process into sleep.
        // StopServer thus ends the sleeping process itself and leaves no child behind.
        out << "#!/bin/sh\npwd > started.txt\nexec sleep 30\n";
    }
    chmod(script.c_str(), 0755);
    TVsuConnection connection;
    // No such program exists, so the start fails. A shell would instead split the name at the
    // semicolon and run touch; the last check looks for the file that would create.
    EXPECT_FALSE(connection.StartServer(folder + "/missing; touch injected"));
    ASSERT_TRUE(connection.StartServer(script));
    EXPECT_TRUE(connection.ServerRunning());
    std::string cwd;
    // The server runs on its own, and its file may be absent or still empty at first, so it is
    // read again until a line arrives or about two seconds pass.
    for (int i = 0; i < 400 && cwd.empty(); ++i) {
        std::ifstream in(folder + "/started.txt");
        std::getline(in, cwd);
        if (cwd.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The program is started in its own folder, not in the test's working directory.
    EXPECT_EQ(cwd, folder);
    EXPECT_TRUE(connection.StopServer());
    EXPECT_FALSE(connection.ServerRunning());
    EXPECT_TRUE(connection.StopServer());  // none left: nothing to stop
    EXPECT_FALSE(std::ifstream(folder + "/injected").good());
}

TEST(DemoVids, PresentRemoveMoveDeleteAndTheFile)
{
    const std::string folder = os::testing::FreshTestFolder("demo_vids");
    EventLog log;
    {
        TDemoVidDriver driver(folder);
        driver.AddListener(&log, log.Listener());
        driver.Start("", "");
        // Refers to the table the driver owns. Stop destroys it, so t must not be used after that
        // call.
        TDemoVidTable& t = *driver.Table();
        t.AddRow(11, 1, 2);
        EXPECT_TRUE(t.CanPresent());
        EXPECT_FALSE(t.CanRemove());
        t.Present();
        EXPECT_FALSE(t.CanPresent());
        t.Present();  // disabled while present: nothing
        // Row 11 is present, so this gives a second presented event, now at pump 4, nozzle 1.
        t.MoveTo(4, 1);
        t.Remove();
        // The appended row becomes the current one, so the Present and DeleteCurrent that follow
        // act on 12, not 11.
        t.AddRow(12, 2, 1);
        t.Present();
        // Deletes a present identifier without an event: in the expected log, the stopped event
        // directly follows the presented event of 12.
        t.DeleteCurrent();
        driver.Stop();
        EXPECT_THROW(driver.ShowDiagnostics(""), rtl::Exception);
    }
    // A new row is posted absent: the driver reports it removed.
    EXPECT_EQ(log.Events(), (std::vector<Seen>{{kVidStarted, "", 0, 0, 0},
                                                {kVidRemoved, "11", 1, 2, 0},
                                                {kVidPresented, "11", 1, 2, 0},
                                                {kVidPresented, "11", 4, 1, 0},
                                                {kVidRemoved, "11", 4, 1, 0},
                                                {kVidRemoved, "12", 2, 1, 0},
                                                {kVidPresented, "12", 2, 1, 0},
                                                {kVidStopped, "", 0, 0, 0}}));
    // Read back: the rows kept, every one absent, no event on loading.
    TDemoVidTable again(folder);
    data::TMemTable& table = again.Table();
    // Only 11 is left, since the deletion of 12 reached the file, and its pump is the 4 set by
    // MoveTo.
    EXPECT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 11);
    EXPECT_EQ(table.FieldByName("PumpNumber").AsInteger(), 4);
    EXPECT_FALSE(table.FieldByName("Present").AsBoolean());
}

}  // namespace
}  // namespace devices

// ---- The setup procedures of the drivers ----

namespace {

// Covers the product list handed to setup procedures and the registry of those procedures, keyed
// by type number.
TEST(VidSetupRegistry, ASecondRegistrationReplacesTheFirst)
{
    devices::TVidProductList products;
    products.Add(92, "АИ-92");
    products.Add(95, "АИ-95");
    EXPECT_EQ(products.Count(), 2);
    EXPECT_EQ(products.GetItem(1).ProductName, "АИ-95");
    try {
        products.GetItem(2);
        ADD_FAILURE() << "no error";
    } catch (const rtl::EListError& e) {
        // Indexes start at zero, so with two products index 2 is the first one out of range. The
        // message quotes the index and then the count.
        EXPECT_STREQ(e.what(), "VidProductList error: Product index (2) out of bounds (2)");
    }
    EXPECT_THROW(products.GetItem(-1), rtl::EListError);

    devices::TVidSetupProc found;
    EXPECT_FALSE(devices::FindSetupProc(200, found));
    devices::RegisterSetupProc(200, [](const devices::TVidProductList&, int, std::string& p, std::string&) {
        p = "first";
        return true;
    });
    // Writing the list's count into the second string shows that the caller's product list reaches
    // the procedure: two products give "2".
    devices::RegisterSetupProc(200, [](const devices::TVidProductList& list, int, std::string& p, std::string& ex) {
        p = "second";
        ex = std::to_string(list.Count());
        return true;
    });
    ASSERT_TRUE(devices::FindSetupProc(200, found));
    std::string params, paramsEx;
    EXPECT_TRUE(found(products, 0, params, paramsEx));
    EXPECT_EQ(params, "second");
    EXPECT_EQ(paramsEx, "2");
    // The registry outlives the test, so the entry is taken out again, and the lookup must then
    // fail as it did at the start.
    devices::UnregisterSetupProc(200);
    EXPECT_FALSE(devices::FindSetupProc(200, found));
}

}  // namespace
