// Two workstations of one station as two headless programs over loopback:
// the main workstation and a secondary one started with the switch "aux"
// under its own name (wsname) and data folder, on the station database of
// the main one. A third peer, a shop client of this test, watches what the
// main workstation passes on. The secondary takes its number from the
// link, follows the main workstation's pumps, reloads the prices the main
// workstation announces and sends its own records through its spool; a
// killed secondary is dropped and comes back; a killed main workstation
// ends the secondary, whose records wait for the next start.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/base/system/station_key.h"
#include "core/link/discovery.h"
#include "core/link/nw_link_frame.h"
#include "data/db/station_demo.h"
#include "data/events/record_type_codes.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/station_link_host.h"
#include "station/data/remote_events.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/link/info_broadcast.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"
#include "station/link/pump_controller_remote.h"

namespace two_workstations_test {

using namespace forecourt_testing;

// A base port whose three answer ports after it are free on loopback too.
int FreePortQuad()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        close(s);
        const int port = ntohs(a.sin_port);
        if (port < 1024 || port > 65000)
            continue;
        bool free = true;
        for (int i = 1; i <= 3 && free; ++i) {
            int t = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in b = a;
            b.sin_port = htons(static_cast<std::uint16_t>(port + i));
            free = bind(t, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
            close(t);
        }
        if (free)
            return port;
    }
    return 0;
}

// What the shop client hears from the main workstation.
class ShopWindow : public station::IClientLinkHandlers {
public:
    rtl::UiDispatcher* wake = nullptr;
    void DataFromPeer(const std::string& payload) override
    {
        std::lock_guard<std::mutex> g(m_);
        payloads_.push_back(payload);
        if (wake)
            wake->Wake();
    }
    // Records another workstation wrote, of a type, from an origin.
    int RecordsFrom(std::uint8_t origin, int type)
    {
        std::lock_guard<std::mutex> g(m_);
        int n = 0;
        for (const std::string& p : payloads_) {
            if (p.size() < 3 || (static_cast<std::uint8_t>(p[0]) & 0x7F) != core::arDataEventNotification ||
                static_cast<std::uint8_t>(p[1]) != origin)
                continue;
            try {
                const auto rec =
                    station::ReadRemoteRecord(reinterpret_cast<const std::uint8_t*>(p.data()) + 2, p.size() - 2);
                n += rec->RecType() == type;
            } catch (const std::exception&) {
            }
        }
        return n;
    }

private:
    std::mutex m_;
    std::vector<std::string> payloads_;
};

// A UDP port free on this computer now.
int FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The station's network as the tests give it: loopback's broadcast
// address, discovery's and the info broadcast's ports free here.
struct TBroadcasts {
    int serverPort = FreeUdpPort(), clientPort = FreeUdpPort(), infoPort = FreeUdpPort();
    std::string PortsLines() const
    {
        return "ServerBroadcastPort=" + std::to_string(serverPort) + "\nClientBroadcastPort=" +
               std::to_string(clientPort) + "\nRudInfoBcastPort=" + std::to_string(infoPort) +
               "\nBroadcastAddress=127.255.255.255\n";
    }
};

// Listens where the main workstation's info broadcast goes.
class InfoListener {
public:
    explicit InfoListener(int port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval t{0, 100 * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~InfoListener() { close(fd_); }
    bool Bound() const { return bound_; }
    // Waits (bounded) for a datagram whose entries satisfy the check; the
    // entries of the last datagram that decoded are left in last.
    bool Receive(const std::function<bool(const std::vector<station::TInfoEntry>&)>& check)
    {
        char buf[2048];
        for (int i = 0; i < 600; ++i) {
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                continue;
            ++datagrams;
            const auto entries = station::DecodeInfoPacket(std::string_view(buf, static_cast<std::size_t>(n)));
            if (!entries)
                continue;
            last = *entries;
            if (check(last))
                return true;
        }
        return false;
    }
    int datagrams = 0;
    std::vector<station::TInfoEntry> last;

private:
    int fd_ = -1;
    bool bound_ = false;
};

struct TwoWorkstations {
    std::string dir;
    data::stationdb::TDemoStation station;
    std::string key = std::string(32, 'S');
    int port = 0;
    std::string mainLog, secondaryLog, secondaryTrace;
    pid_t mainPid = -1, secondaryPid = -1;

    // With broadcasts the main workstation is not named in the path
    // settings (the secondary finds it by discovery) and broadcasts its
    // fuelling points' states.
    void Build(const char* name, bool shiftOpen = true, const TBroadcasts* broadcasts = nullptr)
    {
        dir = os::testing::FreshTestFolder(name) + "/";
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = shiftOpen;
        station = data::stationdb::BuildDemoStation(dir + "station", options);
        {
            db::TSqliteDeskConnection db(station.DbPath);
            if (broadcasts)
                db.Exec("UPDATE \"afscfg\" SET \"Flags6\" = 2048", {});  // the info broadcast's option
            db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
            db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (2, 'SHOP', 3)", {});
        }
        const std::string keyPath = station.StationFolder + "station.key";
        std::ofstream(keyPath, std::ios::binary) << key;
        chmod(keyPath.c_str(), 0640);
        port = FreePortQuad();
        // The server listens on loopback only.
        std::ofstream(station.StationFolder + "RudPorts.ini")
            << "WplBasePort=" << port << "\nWplBindAddress=127.0.0.1\n"
            << (broadcasts ? broadcasts->PortsLines() : std::string());
        // Both workstations run from the station folder; the secondary
        // finds the main workstation here.
        std::ofstream(station.StationFolder + "afspath.ini")
            << "RudPath=" << station.StationFolder << "\n"
            << (broadcasts ? "" : "MainComputer=127.0.0.1\n");
        mainLog = station.StationFolder + "data/logs/forecourt.log";
        secondaryLog = station.StationFolder + "pos1/logs/aws/forecourt.log";
        secondaryTrace = station.StationFolder + "pos1/logs/aws/nwk-a.log";
    }
    // The log level Log shows the closing of nobody's fuelling.
    void StartMain()
    {
        mainPid = StartProgram(station.StationFolder, dir + "main.err", {"headless", "Log"});
        ASSERT_GT(mainPid, 0);
    }
    void StartSecondary()
    {
        const std::string folder = station.StationFolder;
        secondaryPid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                              folder + "data/db", "headless", "aux", "-wsname", "pos1", "NwkLog"},
                             {}, {}, dir + "secondary.err");
        ASSERT_GT(secondaryPid, 0);
    }
    std::string Logs() const
    {
        return "\n--- main\n" + ReadFile(mainLog) + ReadFile(dir + "main.err") + "\n--- secondary\n" +
               ReadFile(secondaryLog) + ReadFile(dir + "secondary.err");
    }
    ~TwoWorkstations()
    {
        for (pid_t pid : {secondaryPid, mainPid})
            if (pid > 0) {
                kill(pid, SIGKILL);
                Wait(pid);
            }
    }
};

bool Serve(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    for (int i = 0; i < 1500; ++i)
        if (d.WaitUntil(done, 20))
            return true;
    return false;
}

TEST(ForecourtTwoWorkstations, TheSecondaryFollowsTheMainAndItsRecordsArriveOnce)
{
    TwoWorkstations w;
    w.Build("forecourt_two_workstations");
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    w.StartSecondary();
    // Its number comes from the main workstation, before its data module.
    ASSERT_TRUE(Appears(w.secondaryLog, "Связь с главным рабочим местом: рабочее место 1")) << w.Logs();
    ASSERT_TRUE(Appears(w.secondaryLog, "Готов к работе")) << w.Logs();
    ASSERT_TRUE(Appears(w.mainLog, "Подключен клиент 1")) << w.Logs();
    // The main workstation's pump states reach the secondary's answer port.
    ASSERT_TRUE(Appears(w.secondaryTrace, "ncPumpState")) << w.Logs();

    rtl::HeadlessDispatcher dispatcher;
    ShopWindow shop;
    shop.wake = &dispatcher;
    station::TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = static_cast<std::uint16_t>(w.port);
    c.AnswerBindAddress = "127.0.0.1";
    // A shop's answer port: the base port + 3.
    c.AnswerPort = static_cast<std::uint16_t>(w.port + 3);
    c.Key = w.key;
    c.Wsid = 2;
    c.WorkstationType = station::kWkstShop;
    station::TRudClient client(c, shop, dispatcher);
    ASSERT_EQ(client.ConnectToMainComputer(), 2);
    client.NotifyReady();
    ASSERT_TRUE(Appears(w.mainLog, "Подключен клиент 2")) << w.Logs();

    // New prices in the station's tables, announced to the main
    // workstation: it reloads them and tells the secondary, which reloads
    // them too; the secondary's price change record travels through its
    // spool to the main workstation and on to the shop, once.
    {
        db::TSqliteDeskConnection db(w.station.DbPath);
        db.Exec("UPDATE prodstat SET Price = 61.5 WHERE ProductCode = 95", {});
    }
    client.SendNotification(core::arUpdatePrices);
    ASSERT_TRUE(Appears(w.mainLog, "Уведомление arUpdatePrices от рабочего места 2")) << w.Logs();
    ASSERT_TRUE(Appears(w.secondaryLog, "Уведомление arUpdatePrices от рабочего места 0")) << w.Logs();
    const int priceChange = static_cast<int>(data::RecordType::ProductPriceChange);
    EXPECT_TRUE(Serve(dispatcher, [&] { return shop.RecordsFrom(1, priceChange) >= 1; })) << w.Logs();
    EXPECT_TRUE(Serve(dispatcher, [&] { return shop.RecordsFrom(0, priceChange) >= 1; })) << w.Logs();

    // A secondary killed is dropped; started again it comes back under
    // its number, and its record still arrived only once.
    kill(w.secondaryPid, SIGKILL);
    EXPECT_EQ(Wait(w.secondaryPid), 128 + SIGKILL);
    w.secondaryPid = -1;
    ASSERT_TRUE(Appears(w.mainLog, "связи с клиентом 1")) << w.Logs();
    w.StartSecondary();
    ASSERT_TRUE(Appears(w.secondaryLog, "Связь с главным рабочим местом: рабочее место 1", 2)) << w.Logs();
    ASSERT_TRUE(Appears(w.mainLog, "Подключен клиент 1", 2)) << w.Logs();
    ASSERT_TRUE(Appears(w.secondaryLog, "Готов к работе", 2)) << w.Logs();
    EXPECT_EQ(shop.RecordsFrom(1, priceChange), 1) << w.Logs();

    // The main workstation killed: the secondary loses its link and ends
    // with the lost link's exit code.
    client.Disconnect();
    kill(w.mainPid, SIGKILL);
    EXPECT_EQ(Wait(w.mainPid), 128 + SIGKILL);
    w.mainPid = -1;
    EXPECT_EQ(Wait(w.secondaryPid), 1) << w.Logs();
    w.secondaryPid = -1;
    EXPECT_TRUE(Appears(w.secondaryLog, "Потеря связи с главным компьютером")) << w.Logs();
}

// The main workstation answers discovery and broadcasts its fuelling
// points' states; a secondary whose path settings do not name the main
// workstation finds it by discovery and connects to the address that
// answered. With no shift open every point is sent, flagged "no sale".
TEST(ForecourtTwoWorkstations, TheSecondaryFindsTheMainByDiscoveryAndTheInfoBroadcastArrives)
{
    TBroadcasts broadcasts;
    InfoListener info(broadcasts.infoPort);
    ASSERT_TRUE(info.Bound());
    TwoWorkstations w;
    w.Build("forecourt_discovery", false, &broadcasts);
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Ответы на поиск рабочих мест: порт " + std::to_string(broadcasts.serverPort)))
        << w.Logs();
    ASSERT_TRUE(Appears(w.mainLog, "Рассылка состояния ТРК: адрес 127.255.255.255")) << w.Logs();
    w.StartSecondary();
    ASSERT_TRUE(Appears(w.secondaryLog, "найдено: компьютер")) << w.Logs();
    EXPECT_TRUE(Appears(w.secondaryLog, "адрес 127.0.0.1")) << w.Logs();
    ASSERT_TRUE(Appears(w.secondaryLog, "Связь с главным рабочим местом: рабочее место 1")) << w.Logs();
    ASSERT_TRUE(Appears(w.mainLog, "Подключен клиент 1")) << w.Logs();

    ASSERT_TRUE(info.Receive([](const std::vector<station::TInfoEntry>& entries) { return !entries.empty(); }))
        << info.datagrams << " datagrams" << w.Logs();
    std::set<int> points;
    for (const station::TInfoEntry& e : info.last) {
        EXPECT_EQ(e.Flags, station::kInfoNoSale) << int(e.Point);
        points.insert(e.Point);
    }
    EXPECT_EQ(points.size(), info.last.size()) << "each point once";

    // Another station's number gets no answer from the main workstation;
    // its own does (the secondary has let go of the answer port).
    core::TDiscoverySettings d;
    d.ServerPort = broadcasts.serverPort;
    d.ClientPort = broadcasts.clientPort;
    d.BroadcastAddress = "127.255.255.255";
    core::TDiscoveryClient finder(d);
    ASSERT_EQ(finder.Initialize(), broadcasts.clientPort);
    const int number = [&] {
        db::TSqliteDeskConnection db(w.station.DbPath);
        return rtl::VarToInt(db.Query("SELECT \"RudID\" FROM \"afscfg\"").Rows.at(0).at(0));
    }();
    std::string name;
    EXPECT_FALSE(finder.GetComputerNameByRudID(static_cast<std::uint16_t>(number + 1), name, 300));
    EXPECT_TRUE(finder.GetComputerNameByRudID(static_cast<std::uint16_t>(number), name, 20000)) << w.Logs();
    EXPECT_FALSE(name.empty());

    kill(w.secondaryPid, SIGTERM);
    EXPECT_EQ(Wait(w.secondaryPid), 0) << w.Logs();
    w.secondaryPid = -1;
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    // Stopped in order before the program ends.
    EXPECT_TRUE(Appears(w.mainLog, "Рассылка состояния ТРК остановлена")) << w.Logs();
    EXPECT_TRUE(Appears(w.mainLog, "Ответы на поиск рабочих мест остановлены")) << w.Logs();
}

// A secondary workstation that starts a prepaid fuelling on the main
// workstation's pump and is killed while the fuel runs: the main
// workstation drops it, releases its hold on the pump and closes the
// fuelling itself, as nobody's. The secondary is a child of this test (a
// headless program takes no orders) on the program's own link client and
// remote controller.
TEST(ForecourtTwoWorkstations, ASecondaryKilledMidFuellingLeavesTheSaleToTheMain)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_killed");
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    const int outputRowsBefore = [&] {
        db::TSqliteDeskConnection db(w.station.DbPath);
        return static_cast<int>(db.Query("SELECT 1 FROM \"output\"").Rows.size());
    }();

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string out = w.dir + "child.out";
    w.secondaryPid = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtTwoWorkstationsChild.*"},
                           {"NR_LINK_CHILD_PORT=" + std::to_string(w.port), "NR_LINK_CHILD_KEY=" + w.key}, out, {},
                           fds[1]);
    ::close(fds[1]);
    ASSERT_GT(w.secondaryPid, 0);
    std::string said;
    char buf[64];
    while (said.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ASSERT_EQ(said, "fuelling\n") << ReadFile(out) << w.Logs();
    kill(w.secondaryPid, SIGKILL);
    EXPECT_EQ(Wait(w.secondaryPid), 128 + SIGKILL);
    w.secondaryPid = -1;

    EXPECT_TRUE(Appears(w.mainLog, "Потеря связи с клиентом 1")) << w.Logs();
    EXPECT_TRUE(Appears(w.mainLog, "Закрытие ничейной транзакции")) << w.Logs();
    bool booked = false;
    for (int i = 0; i < 600 && !booked; ++i) {
        db::TSqliteDeskConnection db(w.station.DbPath);
        booked = static_cast<int>(db.Query("SELECT 1 FROM \"output\"").Rows.size()) > outputRowsBefore;
        if (!booked)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(booked) << "the fuel that ran is booked\n" << w.Logs();
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
}

TEST(ForecourtTwoWorkstationsChild, StartsAFuellingAndWaitsToBeKilled)
{
    const char* port = std::getenv("NR_LINK_CHILD_PORT");
    if (!port)
        GTEST_SKIP() << "runs only as the secondary the test kills";
    rtl::HeadlessDispatcher dispatcher;
    station::IClientLinkHandlers window;
    station::TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = static_cast<std::uint16_t>(std::atoi(port));
    c.AnswerBindAddress = "127.0.0.1";
    c.AnswerPort = static_cast<std::uint16_t>(c.ServerPort + 1);
    c.Key = std::getenv("NR_LINK_CHILD_KEY");
    c.Wsid = 1;
    station::TRudClient client(c, window, dispatcher);
    station::TPumpControllerRemote pump;
    pump.Init(1, &client);
    client.AddPump(&pump);
    const std::uint8_t wsid = client.ConnectToMainComputer();
    ASSERT_EQ(wsid, 1);
    client.NotifyReady();
    pumps::PumpStatus status;
    const auto reaches = [&](std::initializer_list<std::uint8_t> states) {
        for (int i = 0; i < 3000; ++i) {
            client.RequestAllStates(1000 + i * 600);
            const std::uint8_t s = pump.GetStatus(status);
            for (std::uint8_t wanted : states)
                if (s == wanted)
                    return true;
            dispatcher.WaitUntil([] { return false; }, 20);
        }
        return false;
    };
    ASSERT_TRUE(reaches({pumps::psIdle}));
    ASSERT_TRUE(pump.Capture(wsid));
    pump.PostStart(wsid, pumps::PumpDose::OfVolume(pumps::Millilitres(3000)));
    pump.WaitRequest();
    ASSERT_TRUE(reaches({pumps::psOutput}));
    const std::string said = "fuelling\n";
    if (::write(3, said.data(), said.size()) != static_cast<ssize_t>(said.size()))
        std::_Exit(3);
    for (;;)
        dispatcher.WaitUntil([] { return false; }, 1000);
}

// What scripts/run makes: the demo station with a secondary workstation
// (its row, the path settings naming the main workstation, the station
// key); made again, the station keeps what it has.
TEST(ForecourtTwoWorkstations, TheDemoStationGetsItsSecondaryWorkstationOnce)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_demo_secondary") + "/";
    const std::string folder = dir + "station/";
    struct Run {
        std::vector<std::string> args;
        int code;
        int rows;  // of the workstations table afterwards
    } runs[] = {
        {{folder}, 0, 0},
        {{folder, "POS1"}, 0, 1},
        {{folder, "POS1"}, 0, 1},
        {{folder, "POS1", "extra"}, 2, 1},
    };
    std::string key;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.args.size());
        std::vector<std::string> args{NR_DEMO_STATION_PROGRAM};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const pid_t pid = Spawn(args, {}, {}, dir + "maker.err");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(Wait(pid), r.code) << ReadFile(dir + "maker.err");
        db::TSqliteDeskConnection db(folder + "data/db/station.db3");
        const db::TDeskRows rows = db.Query("SELECT \"WSID\", \"ComputerName\", \"TradeObjType\" FROM \"Wkst\"");
        ASSERT_EQ(static_cast<int>(rows.Rows.size()), r.rows);
        if (r.rows == 0) {
            EXPECT_FALSE(std::ifstream(folder + "afspath.ini").good());
            continue;
        }
        const auto row = station::ReadWorkstations(db);
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0].Wsid, 1);
        EXPECT_EQ(row[0].ComputerName, "POS1");
        EXPECT_EQ(row[0].WorkstationType, 0);
        EXPECT_EQ(ReadFile(folder + "afspath.ini"), "RudPath=" + folder + "\nMainComputer=127.0.0.1\n");
        const std::string now = core::LoadStationKey(folder);
        EXPECT_GE(now.size(), core::kStationKeyMinBytes);
        if (!key.empty())
            EXPECT_EQ(now, key) << "the key is kept";
        key = now;
    }
}

}  // namespace two_workstations_test
