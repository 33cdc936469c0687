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

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "core/base/system/install_folders.h"
#include "core/base/system/station_key.h"
#include "core/link/discovery.h"
#include "core/link/nw_link_frame.h"
#include "data/db/station_demo.h"
#include "data/events/record_type_codes.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "core/base/runtime/log.h"
#include "data/events/application_records.h"
#include "platform/os/clock.h"
#include "core/base/time/monotime.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"
#include "station/data/remote_events.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/forecourt/tests/test_display.h"
#include "station/link/info_broadcast.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"
#include "station/link/pump_controller_remote.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_station.h"
#include "devices/station/tanks/level_meter.h"
#include "platform/db/desk_table.h"

namespace two_workstations_test {

using namespace forecourt_testing;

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

// The station's network as the tests give it: loopback's broadcast
// address, discovery's and the info broadcast's ports free here.
struct TBroadcasts {
    int serverPort = os::testing::FreeLocalPorts(3, os::testing::PortKind::Udp), clientPort = serverPort + 1,
        infoPort = serverPort + 2;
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
    bool mainStarted = false;
    std::string broadcastPorts;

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
        broadcastPorts = broadcasts ? broadcasts->PortsLines() : std::string();
        port = os::testing::FreeLocalPorts(4);
        WritePorts(port);
        // Both workstations run from the station folder; the secondary
        // finds the main workstation here.
        std::ofstream(station.StationFolder + "afspath.ini")
            << "RudPath=" << station.StationFolder << "\n"
            << (broadcasts ? "" : "MainComputer=127.0.0.1\n");
        mainLog = station.StationFolder + "data/logs/forecourt.log";
        secondaryLog = station.StationFolder + "pos1/logs/aws/forecourt.log";
        secondaryTrace = station.StationFolder + "pos1/logs/aws/nwk-a.log";
    }
    // The server listens on loopback only.
    void WritePorts(int base)
    {
        port = base;
        WriteLinkPorts(station.StationFolder, port, "WplBindAddress=127.0.0.1\n" + broadcastPorts);
    }
    // The log level Log shows the closing of nobody's fuelling. The first
    // start takes ports free at that moment, again on others when another
    // program bound one first; a restart keeps the ports the secondary knows.
    void StartMain()
    {
        const auto start = [this] { return StartProgram(station.StationFolder, dir + "main.err", {"headless", "Log"}); };
        if (mainStarted) {
            mainPid = start();
        } else {
            mainPid = StartOnFreePorts(
                          4, mainLog, [this](int base) { WritePorts(base); }, start,
                          [](int base) { return "Сервер связи станции: порт " + std::to_string(base); })
                          .pid;
            mainStarted = true;
        }
        ASSERT_GT(mainPid, 0) << Logs();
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

// A secondary started before its main workstation waits for it: its link
// window tells the attempt, and the connection, once the main workstation
// is up, is logged with the protocol version.
TEST(ForecourtTwoWorkstations, ASecondaryStartedFirstWaitsForTheMain)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_first");
    ASSERT_GT(w.port, 0);
    const std::string folder = w.station.StationFolder;
    w.secondaryPid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                            folder + "data/db", "headless", "aux", "-wsname", "pos1", "Log"},
                           {}, {}, w.dir + "secondary.err");
    ASSERT_GT(w.secondaryPid, 0);
    ASSERT_TRUE(Appears(w.secondaryLog, "Соединение с компьютером 127.0.0.1")) << w.Logs();
    const std::string attempt =
        "Соединение с компьютером 127.0.0.1, порт " + std::to_string(w.port) + " (попытка №1)";
    ASSERT_TRUE(Appears(w.secondaryLog, attempt)) << w.Logs();
    // On the port the secondary knows.
    w.mainStarted = true;
    w.StartMain();
    ASSERT_TRUE(Appears(w.secondaryLog, "Произошло подсоединение к главному компьютеру (версия протокола: ")) << w.Logs();
    ASSERT_TRUE(Appears(w.secondaryLog, "Связь с главным рабочим местом: рабочее место 1")) << w.Logs();
    EXPECT_TRUE(Appears(w.mainLog, "Подключен клиент 1")) << w.Logs();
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
    // It joined with the system state: every pump of the demo station had
    // its state from the start.
    EXPECT_TRUE(Appears(w.secondaryLog, "Состояние системы: товаров 3, резервуаров 3, ТРК 6")) << w.Logs();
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

// The station's output rows of a job.
int OutputRows(const std::string& dbPath, std::int64_t jobId)
{
    db::TSqliteDeskConnection c(dbPath);
    const db::TDeskRows rows = c.Query("SELECT COUNT(*) FROM \"output\" WHERE \"EvtGrpIdLo\" = ? AND \"EvtGrpIdHi\" = ?",
                                       {rtl::Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(jobId))),
                                        rtl::Variant(static_cast<std::int32_t>(jobId >> 32))});
    return rows.Rows.empty() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
}

// The records of a type the main workstation's event log holds of a
// workstation's job; read after the main workstation ended (it holds the
// files while it runs).
int JobRecordsAtTheMain(const std::string& stationFolder, const std::string& dbFolder, std::uint8_t wsid,
                        std::int64_t jobId, data::RecordType type)
{
    data::TRudEventLogSettings s;
    s.dataDir = stationFolder + "data/";
    s.dbDir = dbFolder;
    data::TRudEventLog log(s, {});
    if (!log.Open()) {
        ADD_FAILURE() << "the main workstation's event log opens";
        return -1;
    }
    auto records = log.Enumeration();
    int n = 0;
    while (auto rec = records ? records->Next() : nullptr)
        n += rec->WSID() == wsid && rec->EventGroupID() == jobId && rec->RecType() == static_cast<int>(type);
    return n;
}

// What the secondary's operator saw of the fuelling, as its child said it.
struct TSecondaryFuelling {
    std::vector<int> states;  // each change of the pump's state
    int point = 0, pump = 0, wsid = 0, dispensed = 0;
    std::int64_t jobId = 0;
    bool spoolEmpty = false;
};

TSecondaryFuelling ReadSecondaryFuelling(const std::string& said)
{
    TSecondaryFuelling f;
    std::istringstream in(said);
    std::string tag;
    while (in >> tag) {
        if (tag == "S") {
            int state = 0;
            in >> state;
            f.states.push_back(state);
        } else if (tag == "P") {
            in >> f.point >> f.pump;
        } else if (tag == "J") {
            in >> f.jobId >> f.wsid >> f.dispensed;
        } else if (tag == "D") {
            f.spoolEmpty = true;
        }
    }
    return f;
}

// A child of this test as the secondary workstation (its test named) and
// what it said on descriptor 3.
struct TSecondaryChild {
    pid_t pid = -1;
    int fd = -1;
    std::string said;

    TSecondaryChild(TwoWorkstations& w, const std::string& test, const std::string& out,
                    std::vector<std::string> extraEnv = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> env{"NR_LINK_SECONDARY_FOLDER=" + w.station.StationFolder,
                                     "NR_LINK_SECONDARY_DB=" + w.station.DbPath,
                                     "NR_LINK_SECONDARY_DB_FOLDER=" + w.station.DbFolder,
                                     "NR_LINK_CHILD_PORT=" + std::to_string(w.port), "NR_LINK_CHILD_KEY=" + w.key};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        pid = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtTwoWorkstationsChild." + test}, env, out, {}, fds[1]);
        ::close(fds[1]);
        fd = fds[0];
    }
    ~TSecondaryChild()
    {
        if (fd >= 0)
            ::close(fd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            Wait(pid);
        }
    }
    // Reads until the text was said (true) or the child ended.
    bool Hear(const std::string& text)
    {
        char buf[256];
        while (said.find(text) == std::string::npos) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            said.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Reads to the end of what it says; its exit code.
    int End()
    {
        char buf[256];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<std::size_t>(n));
        const int code = Wait(pid);
        pid = -1;
        return code;
    }
    // The words after a line's tag.
    std::vector<std::string> Line(const std::string& tag) const
    {
        std::istringstream in(said);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string first, word;
            words >> first;
            if (first != tag)
                continue;
            std::vector<std::string> rest;
            while (words >> word)
                rest.push_back(word);
            return rest;
        }
        return {};
    }
};

// A secondary workstation's operator orders a prepaid fuelling on a pump of
// the main workstation: the secondary follows the pump's states over the
// link through the fuelling to its end, books the sale, and the sale's
// records reach the main workstation once; the main workstation's info
// broadcast shows the sale on the pump's point. The secondary is the
// program's data module, services and link host in a child of this test (a
// headless program takes no operator's orders).
TEST(ForecourtTwoWorkstations, TheSecondaryRunsAPrepaidFuellingOnAMainPumpToItsBookedSale)
{
    TBroadcasts broadcasts;
    InfoListener info(broadcasts.infoPort);
    ASSERT_TRUE(info.Bound());
    TwoWorkstations w;
    w.Build("forecourt_secondary_prepaid", true, &broadcasts);
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();

    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "RunsAPrepaidFuelling", out);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();
    const std::string said = child.said;
    const TSecondaryFuelling f = ReadSecondaryFuelling(said);
    ASSERT_NE(f.jobId, 0) << said << ReadFile(out) << w.Logs();
    EXPECT_EQ(f.wsid, 1);
    EXPECT_EQ(f.dispensed, 1000) << "the prepaid dose ran out";
    EXPECT_TRUE(f.spoolEmpty) << "the main workstation acknowledged every record";
    // No link until the main workstation's first state record, then idle,
    // the fuel runs, and the pump is free again.
    const std::vector<int> wanted{pumps::psIdle, pumps::psOutput, pumps::psIdle};
    auto at = f.states.begin();
    for (int state : wanted)
        at = std::find(at, f.states.end(), state);
    EXPECT_NE(at, f.states.end()) << said;
    ASSERT_FALSE(f.states.empty());
    EXPECT_EQ(f.states.back(), pumps::psIdle) << said;
    EXPECT_EQ(OutputRows(w.station.DbPath, f.jobId), 1) << "the sale is booked once";

    // The main workstation broadcasts the sale on the pump's point.
    const auto sold = [&](const std::vector<station::TInfoEntry>& entries) {
        for (const station::TInfoEntry& e : entries)
            if (e.Point == f.point)
                return e.Flags == station::kInfoHasData && std::abs(e.Volume - f.dispensed / 1000.0) < 0.001;
        return false;
    };
    EXPECT_TRUE(info.Receive(sold)) << info.datagrams << " datagrams" << w.Logs();

    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    EXPECT_EQ(JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 1, f.jobId, data::RecordType::Output), 1)
        << "the sale's output record arrived once";
    EXPECT_EQ(
        JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 1, f.jobId, data::RecordType::StartPumpJob), 1)
        << "the order's record arrived once";
}

// Says a line to the parent test on descriptor 3.
void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::_Exit(3);
}

// A secondary workstation in a child of a test: the program's station data
// module, services and link host as the program starts them with "aux", on
// this process, with its own data folder "pos1" beside the main one's. Its
// log lines go to its output, which the parent shows on a failure. Before
// the link host starts, a test may set the clock its data module compares
// the main workstation's with. The computer's clock is never set: the wall
// clock's setter only notes what it was asked (the tests may run with the
// right to set it).
struct TSecondaryModule {
    std::atomic<std::int64_t> clockAsked{0};
    os::WallClockSetter previousSetter = os::ReplaceWallClockSetter([this](const timespec& utc) {
        clockAsked = utc.tv_sec;
        return true;
    });
    station::testing::TNotedBoxes boxes;
    rtl::HeadlessDispatcher dispatcher;
    station::TEvts evts;
    db::TSqliteDeskConnection connection{std::getenv("NR_LINK_SECONDARY_DB")};
    std::string ownFolder = std::string(std::getenv("NR_LINK_SECONDARY_FOLDER")) + "pos1/";
    std::unique_ptr<station::TStationLinkClientHost> host;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<station::TStationServices> services;
    std::unique_ptr<station::TLinkStationEffects> effects;
    std::unique_ptr<station::TDataTimers> timers;
    std::uint8_t wsid = 0;
    bool relayRowAdded = false;

    // Connects and starts; ASSERTs in a caller check Started(). With
    // frontDevices the workstation's devices start as the program starts
    // them (its level meters among them).
    explicit TSecondaryModule(const std::function<rtl::TDateTime()>& clock = {}, bool frontDevices = false)
    {
        core::SetLogLevel(core::kLogLevelDefault);
        core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
        core::SetDialogService(&boxes);
        rtl::SetUiDispatcher(&dispatcher);
        std::filesystem::create_directories(ownFolder);
        station::TNetworkHandlerPorts ports;
        ports.Notification = [this](std::uint32_t request, std::uint8_t peer) {
            if (effects)
                effects->Notification(request, peer);
        };
        ports.DataFromPeer = [this](std::uint8_t peer, const std::string& payload) {
            if (effects)
                effects->DataFromPeer(peer, payload);
        };
        ports.SyncTime = [this](double dateTime) {
            if (effects)
                effects->SyncTime(dateTime);
        };
        station::TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = static_cast<std::uint16_t>(std::atoi(std::getenv("NR_LINK_CHILD_PORT")));
        c.AnswerBindAddress = "127.0.0.1";
        c.AnswerPort = static_cast<std::uint16_t>(c.ServerPort + 1);
        c.Key = std::getenv("NR_LINK_CHILD_KEY");
        c.Wsid = 1;
        host = std::make_unique<station::TStationLinkClientHost>(c, ownFolder + "link.spool", ports, dispatcher);
        wsid = host->Connect();
        data = std::make_unique<station::TData>(connection);
        data->Forecourt().site.wsid = wsid;
        data->Forecourt().site.mainComputer = false;
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station::TForecourtLoadOptions options;
        options.mainComputer = false;
        options.remoteController = [this](std::int32_t pump) { return host->RemoteController(pump); };
        options.today = rtl::DateOf(rtl::Now());
        relayRowAdded = station::StartWork(*data, options).relayRowAdded;
        data->FillMissingStartValues();
        data->LoadRelayState();
        station::TStationServicesOptions o;
        o.dataDir = ownFolder;
        o.dbDir = std::getenv("NR_LINK_SECONDARY_DB_FOLDER");
        o.frontDevices = frontDevices;
        services = std::make_unique<station::TStationServices>(*data, connection, o);
        services->Start();
        effects = std::make_unique<station::TLinkStationEffects>(*data, &services->EventLog());
        if (clock)
            effects->Now = clock;
        host->Start(data->Forecourt(), services->EventLog().Services(), &data->Notices());
        pumps::ResumePumpPollers();
        pumps::TFuelingPoint::ActivateInactivePoints(data->Forecourt());
        timers = std::make_unique<station::TDataTimers>(*data, services->TimerServices());
        timers->EnableTimers();
    }
    // Ends as the program does: the link's seams taken back before the
    // services and the data module go, the controllers they use last.
    ~TSecondaryModule()
    {
        host->Stop();
        timers.reset();
        effects.reset();
        services.reset();
        data.reset();
        host.reset();
        os::ReplaceWallClockSetter(previousSetter);
    }
    // One turn of the program's main loop.
    void Turn()
    {
        dispatcher.WaitUntil([] { return false; }, 20);
        dispatcher.ProcessPending();
        timers->PollTimerTimer();
        host->Tick(core::monotime::Millis());
    }
    // Turns (bounded) until done.
    bool Until(const std::function<bool()>& done, const std::function<void()>& each = {})
    {
        for (int i = 0; i < 3000; ++i) {
            Turn();
            if (each)
                each();
            if (done())
                return true;
        }
        return false;
    }
    bool LinkLost() const { return host->Window().Ending() != station::TNetworkHandlerLogic::TEnding::None; }
    bool SpoolEmpty() const { return host->Spool() && host->Spool()->Pending() == 0; }
};

// The secondary workstation of the test above. It orders 1 l prepaid on
// the first pump of the first point, says each state of the pump, the job
// when its sale is booked and when the spool is empty, and ends.
TEST(ForecourtTwoWorkstationsChild, RunsAPrepaidFuelling)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the prepaid fuelling test";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    pumps::TPump* pump = ws.data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front();
    Say("P " + std::to_string(pump->FpID()) + " " + std::to_string(pump->ID()));
    int lastState = -1;
    const auto follow = [&] {
        const int state = pump->GetCtlState();
        if (state != lastState) {
            lastState = state;
            Say("S " + std::to_string(state));
        }
    };
    ASSERT_TRUE(ws.Until([&] { return pump->GetCtlState() == pumps::psIdle; }, follow)) << ws.boxes.Texts();
    pumps::TJobOrder order;
    order.prepaid = true;
    order.receiptMode = 1;
    order.dose = 1000;
    ASSERT_TRUE(pump->StartByTerminal(order)) << ws.boxes.Texts();
    const std::int64_t jobId = pump->Job.JobId;
    std::int32_t dispensed = 0;
    ASSERT_TRUE(ws.Until(
        [&] {
            if (pump->GetCtlState() == pumps::psOutput || pump->GetCtlState() == pumps::psOutputComplete) {
                const std::int32_t now = pump->Status().dispensed;  // a packed record's field
                dispensed = std::max(dispensed, now);
            }
            return dispensed > 0 && pump->GetCtlState() == pumps::psIdle && !pump->HasJob();
        },
        follow))
        << "stage " << int(pump->StartStage) << " failed " << int(pump->StageFailed) << "\n"
        << ws.boxes.Texts();
    Say("J " + std::to_string(jobId) + " " + std::to_string(ws.wsid) + " " + std::to_string(dispensed));
    if (ws.Until([&] { return ws.SpoolEmpty(); }))
        Say("D");
}

// The records of a type the main workstation's event log holds from a
// workstation, any job; read after the main workstation ended.
std::vector<std::unique_ptr<data::TDataRec>> RecordsAtTheMain(const std::string& stationFolder,
                                                              const std::string& dbFolder, std::uint8_t wsid,
                                                              data::RecordType type)
{
    std::vector<std::unique_ptr<data::TDataRec>> found;
    data::TRudEventLogSettings s;
    s.dataDir = stationFolder + "data/";
    s.dbDir = dbFolder;
    data::TRudEventLog log(s, {});
    if (!log.Open()) {
        ADD_FAILURE() << "the main workstation's event log opens";
        return found;
    }
    auto records = log.Enumeration();
    while (auto rec = records ? records->Next() : nullptr)
        if (rec->WSID() == wsid && rec->RecType() == static_cast<int>(type))
            found.push_back(std::move(rec));
    return found;
}

// What a secondary workstation does to the main workstation's station
// reaches it: the main workstation holds the tank a secondary captured for
// its fuel delivery (a second capture is refused) until it is released, a
// secondary's emergency stop stops every pump there, and the secondary
// takes the main workstation's clock (its own an hour behind; the
// computer's clock is never set, the child's wall clock setter notes what
// it was asked) and records the change, which reaches the main
// workstation's event log once.
TEST(ForecourtTwoWorkstations, TankCaptureEmergencyStopAndTheClockReachTheOtherSide)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_commands");
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "CapturesATankStopsThePumpsAndTakesTheClock", out);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();

    const std::vector<std::string> clock = child.Line("C");
    ASSERT_EQ(clock.size(), 1u) << child.said << ReadFile(out);
    EXPECT_LE(std::llabs(std::stoll(clock[0]) - static_cast<long long>(std::time(nullptr))), 60)
        << "the main workstation's clock, not the secondary's";
    // Captured, refused while held, captured again after the release.
    EXPECT_EQ(child.Line("T"), (std::vector<std::string>{"1", "0", "1"})) << child.said;
    EXPECT_NE(child.said.find("D\n"), std::string::npos) << "the main workstation acknowledged every record";
    EXPECT_TRUE(Appears(w.mainLog, "Уведомление arEmergencyStop от рабочего места 1")) << w.Logs();

    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    const std::string folder = w.station.StationFolder;
    EXPECT_EQ(RecordsAtTheMain(folder, w.station.DbFolder, 0, data::RecordType::StopAllPumps).size(), 1u)
        << "the main workstation stopped its pumps";
    EXPECT_EQ(RecordsAtTheMain(folder, w.station.DbFolder, 1, data::RecordType::TimeChange).size(), 1u)
        << "the secondary's clock change, once";
}

TEST(ForecourtTwoWorkstationsChild, CapturesATankStopsThePumpsAndTakesTheClock)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the commands test";
    {
        // This workstation's clock an hour behind the main workstation's.
        TSecondaryModule ws([] { return rtl::TDateTime(rtl::Now().Value() - 1.0 / 24); });
        ASSERT_EQ(ws.wsid, 1);
        // The main workstation sends its clock when this one is ready.
        ASSERT_TRUE(ws.Until([&] { return ws.clockAsked != 0; })) << ws.boxes.Texts();
        Say("C " + std::to_string(ws.clockAsked.load()));
        pumps::TTank* tank = ws.data->Forecourt().tanks.Items().front();
        const bool first = tank->Capture(ws.wsid);
        const bool second = tank->Capture(ws.wsid);
        tank->Release(ws.wsid);
        const bool third = tank->Capture(ws.wsid);
        tank->Release(ws.wsid);
        Say("T " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(third));
        ws.data->Forecourt().EmergencyStopAllPumps();
        if (ws.Until([&] { return ws.SpoolEmpty(); }))
            Say("D");
    }
}

// The shop's ware-sale lock and the fuel output block of a secondary are
// the main workstation's: the lock a secondary asks for is had from the
// main workstation's shop storage (refused while it is held, had again
// once released), and while the main workstation blocks fuel output (a
// tank measurement is due there since midnight) the secondary's pump start
// is refused, until the measurement the secondary enters lifts the block.
TEST(ForecourtTwoWorkstations, TheSecondaryTakesTheWareSaleLockAndTheOutputBlockFromTheMain)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_locks");
    ASSERT_GT(w.port, 0);
    {
        db::TSqliteDeskConnection db(w.station.DbPath);
        db.Exec("DELETE FROM \"TankMeasurements\"", {});
        db.Exec("UPDATE \"afscfg\" SET \"TankMeasureTimes\" = '0:00'", {});
    }
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "TakesTheWareSaleLockAndTheOutputBlockFromTheMain", out);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();
    // Had, refused while held (with the holder named), released, had again,
    // released; a second release finds nothing held.
    EXPECT_EQ(child.Line("L"), (std::vector<std::string>{"1", "0", "1", "1", "1", "0"})) << child.said;
    EXPECT_EQ(child.Line("H"), (std::vector<std::string>{"1"})) << child.said;
    EXPECT_EQ(child.Line("B"), (std::vector<std::string>{"1"})) << child.said << ReadFile(out) << w.Logs();
    EXPECT_EQ(child.Line("V"), (std::vector<std::string>{"38"})) << "the pump's view: start blocked\n" << child.said;
    EXPECT_EQ(child.Line("U"), (std::vector<std::string>{"1"})) << child.said << ReadFile(out) << w.Logs();
    EXPECT_EQ(child.Line("W"), (std::vector<std::string>{"8"})) << "the pump's view: ready to start\n" << child.said;
    EXPECT_TRUE(Appears(w.mainLog, "Уведомление arTankMeasuringEntered от рабочего места 1")) << w.Logs();
}

TEST(ForecourtTwoWorkstationsChild, TakesTheWareSaleLockAndTheOutputBlockFromTheMain)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the locks test";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    station::TData& data = *ws.data;
    // The sale window's lock, as its finish asks for it.
    const std::string text = "Выполняется продажа товара";
    std::string holder, heldBy;
    const bool first = data.LockWareSales(2, text, holder);
    const bool second = data.LockWareSales(2, text, heldBy);
    const bool released = data.UnlockWareSales();
    const bool again = data.LockWareSales(2, text, holder);
    const bool releasedAgain = data.UnlockWareSales();
    const bool releasedTwice = data.UnlockWareSales();
    Say("L " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(released) + " " +
        std::to_string(again) + " " + std::to_string(releasedAgain) + " " + std::to_string(releasedTwice));
    Say(std::string("H ") + (heldBy.empty() ? "0" : "1"));
    Say("holder: " + heldBy);
    // What the pump panel asks before a start ("Запуск ТРК запрещен"), and
    // the state its view shows of an idle pump: 38, start blocked.
    pumppanel::TDataViewStation view(data);
    const bool blocked = ws.Until([&] { return view.OutputBlocked(true); });
    Say("B " + std::to_string(blocked));
    pumps::TFuelingPoint* point = data.Forecourt().fuelingPoints.Items().front();
    pumps::TPump* pump = point->EnabledPumps().front();
    ws.Until([&] { return pump->GetCtlState() == pumps::psIdle; });
    // The operator's shift on this workstation, as the panel wants it.
    data.OpenRelay();
    pumppanel::IPumpViewUi ui;
    pumppanel::TPumpViewLogic panel(*point, view, ui);
    panel.SetPump(pump);
    panel.UpdateState();
    Say("V " + std::to_string(panel.State()));
    ws.connection.Exec("INSERT INTO \"TankMeasurements\" (\"MsrID\", \"MsrRecID\", \"TankNo\", \"MsrTime\", "
                       "\"IsForced\") VALUES (1, 1, 1, ?, 0)",
                       {db::TDeskTable::ToStored(db::TFieldType::ftDateTime, rtl::Variant(rtl::Now()))});
    data.LoadTankStatCorrections(ws.wsid);
    const bool lifted = ws.Until([&] { return !view.OutputBlocked(true); });
    Say("U " + std::to_string(lifted));
    panel.UpdateState();
    Say("W " + std::to_string(panel.State()));
}

// The main workstation measures its tanks; a secondary's tank with a
// level meter shows the main workstation's figures (the emulator's level
// near 1000 mm and its 20 degrees), which come to its remote channel over
// the link instead of staying at "no link".
TEST(ForecourtTwoWorkstations, TheSecondaryShowsTheMainsLevelMeterFigures)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_level_meters");
    ASSERT_GT(w.port, 0);
    {
        db::TSqliteDeskConnection db(w.station.DbPath);
        db.Exec("UPDATE \"tanks\" SET \"LmType\" = 1, \"LmChannelNo\" = 1 WHERE \"TankNo\" = 1", {});
    }
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "ShowsTheMainsLevelMeterFigures", out);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();
    const std::vector<std::string> gauge = child.Line("G");
    ASSERT_EQ(gauge.size(), 3u) << child.said << ReadFile(out) << w.Logs();
    EXPECT_NE(gauge[0], "0") << "a state from the main workstation's channel";
    EXPECT_NEAR(std::stod(gauge[1]), 1000, 50) << "the emulator's level";
    EXPECT_NEAR(std::stod(gauge[2]), 20, 0.01) << "the emulator's temperature";
}

TEST(ForecourtTwoWorkstationsChild, ShowsTheMainsLevelMeterFigures)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the level meter test";
    TSecondaryModule ws({}, true);
    ASSERT_EQ(ws.wsid, 1);
    pumps::TTank* tank = ws.data->Forecourt().tanks.Find(1);
    ASSERT_NE(tank, nullptr);
    ASSERT_TRUE(tank->HasGauge()) << "the secondary's tank has its remote channel";
    double level = 0, temperature = 0;
    ASSERT_TRUE(ws.Until([&] { return tank->GetGaugeLevel(level) && tank->GetGaugeTemperature(temperature); }))
        << ws.boxes.Texts();
    devices::TLmChannel* channel = devices::LmChannelMap()->Find(1);
    Say("G " + std::to_string(channel ? channel->GetState() : 0) + " " + std::to_string(level) + " " +
        std::to_string(temperature));
}

// The secondary program obeys the main workstation's order to shut down:
// this test is the main workstation (its link server), the secondary is
// the program, which ends at once and without an error, though the link
// breaks as the main workstation goes down.
TEST(ForecourtTwoWorkstations, TheSecondaryProgramEndsOnTheMainsShutdownOrder)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_shutdown_order");
    ASSERT_GT(w.port, 0);
    rtl::HeadlessDispatcher dispatcher;
    station::TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Port = static_cast<std::uint16_t>(w.port);
    s.Key = w.key;
    s.Workstations = {{1, "POS1", 0}, {2, "SHOP", 3}};
    // The program's answer port follows the base port.
    s.AnswerPort = [&w](std::uint8_t, std::uint8_t) { return static_cast<std::uint16_t>(w.port + 1); };
    // This process is the main workstation: its program folder, which the
    // secondary compares with its own, is the station's.
    const std::string folder = w.station.StationFolder;
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data",
                                                "-DbDir", folder + "data/db"});
    ASSERT_TRUE(core::InitRudPath(false, true));
    struct TFolders {
        ~TFolders() { core::FinalizeInstallFolders(); }
    } folders;
    station::TStationLinkHost main(s, {}, dispatcher);
    station::TStationNotices notices;
    data::TEventLogServices log;
    ASSERT_EQ(main.Start(notices, log), w.port);
    w.StartSecondary();
    ASSERT_TRUE(Serve(dispatcher, [&] { return main.Server().IsWorkstationConnected(1); })) << w.Logs();
    ASSERT_TRUE(Appears(w.secondaryLog, "Готов к работе")) << w.Logs();
    main.Server().ShutdownWorkstations(false, "ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА");
    main.Stop();
    dispatcher.ProcessPending();
    EXPECT_EQ(Wait(w.secondaryPid), 0) << w.Logs();
    w.secondaryPid = -1;
    EXPECT_TRUE(Appears(w.secondaryLog, "Работа завершена по команде главного компьютера")) << w.Logs();
    // The lost link's error, which would end it with 1, is not told.
    EXPECT_EQ(ReadFile(w.secondaryLog).find("Потеря связи с главным компьютером"), std::string::npos) << w.Logs();
}

// A windowed secondary started before its main workstation waits for it in
// the status window: its first attempt fails once its time is up, it pauses
// and tries again, and the next attempt, once the main workstation is up,
// takes it to its main window. Its answer port listens where the ports file
// says, as the main workstation's server does.
TEST(ForecourtTwoWorkstations, AWindowedSecondaryStartedBeforeItsMainWaitsForIt)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_first");
    ASSERT_GT(w.port, 0);
    const std::string folder = w.station.StationFolder;
    w.secondaryPid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                            folder + "data/db", "aux", "-wsname", "pos1"},
                           {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"}, {}, w.dir + "secondary.err");
    ASSERT_GT(w.secondaryPid, 0);
    const std::string attempt =
        "Соединение с компьютером 127.0.0.1, порт " + std::to_string(w.port) + " (попытка №";
    ASSERT_TRUE(Appears(w.secondaryLog, attempt + "1)")) << w.Logs();
    // The attempt's time (30 s) passes without a main workstation.
    ASSERT_TRUE(Appears(w.secondaryLog, "Пауза...")) << w.Logs();
    EXPECT_NE(ReadFile(w.secondaryLog).find("ОШИБКА: "), std::string::npos) << w.Logs();
    w.mainStarted = true;  // on the ports the secondary knows
    w.StartMain();
    ASSERT_TRUE(Appears(w.secondaryLog, "Главное окно открыто")) << w.Logs();
    const std::string log = ReadFile(w.secondaryLog);
    EXPECT_NE(log.find(attempt + "2)"), std::string::npos) << w.Logs();
    EXPECT_NE(log.find("Связь с главным рабочим местом: рабочее место 1"), std::string::npos) << w.Logs();
    EXPECT_EQ(ListeningAddresses(w.port + 1), std::vector<std::string>{"127.0.0.1"}) << "the answer port";
    ASSERT_EQ(::kill(w.secondaryPid, SIGTERM), 0);
    EXPECT_EQ(Wait(w.secondaryPid), 0) << w.Logs();
    w.secondaryPid = -1;
}

// A stop signal ends a windowed secondary that waits for its main
// workstation at once, as a stop before the main window ends a program
// (exit code 1), and without the emergency exit's box.
TEST(ForecourtTwoWorkstations, AStopSignalGivesUpTheWaitForTheMain)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_gives_up");
    ASSERT_GT(w.port, 0);
    const std::string folder = w.station.StationFolder;
    w.secondaryPid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                            folder + "data/db", "aux", "-wsname", "pos1"},
                           {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"}, {}, w.dir + "secondary.err");
    ASSERT_GT(w.secondaryPid, 0);
    ASSERT_TRUE(Appears(w.secondaryLog, "(попытка №1)")) << w.Logs();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(w.secondaryPid, SIGTERM), 0);
    EXPECT_EQ(Wait(w.secondaryPid), 1) << w.Logs();
    w.secondaryPid = -1;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20)) << "not the attempt's 30 s";
    EXPECT_EQ(ReadFile(w.secondaryLog).find("АВАРИЙНЫЙ ВЫХОД"), std::string::npos) << w.Logs();
}

// A stop signal ends a windowed secondary while the box of its lost link
// waits for an answer (on a display of its own nobody answers a box but
// the test build's warning): a
// quit asked the windows first, the box without a cancel button refused,
// and the program went on after its exit steps.
TEST(ForecourtTwoWorkstations, AStopSignalEndsTheSecondaryWhileItsLostLinksBoxWaits)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_stop_in_box");
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    const std::string folder = w.station.StationFolder;
    const TTestDisplay screen(w.dir + "xvfb.log");
    ASSERT_GT(screen.display.pid, 0) << ReadFile(w.dir + "xvfb.log");
    w.secondaryPid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                            folder + "data/db", "aux", "-wsname", "pos1"},
                           {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(screen.display.number),
                            "ASAN_OPTIONS=detect_leaks=0"},
                           {}, w.dir + "secondary.err");
    ASSERT_GT(w.secondaryPid, 0);
    if (TestBuild()) {
        ASSERT_TRUE(AnswerTestBuildWarning(w.dir + "secondary.err", screen.display.number)) << w.Logs();
    }
    ASSERT_TRUE(Appears(w.secondaryLog, "Главное окно открыто")) << w.Logs();
    // The main workstation goes away: the secondary's box waits.
    ::kill(w.mainPid, SIGKILL);
    Wait(w.mainPid);
    w.mainPid = -1;
    ASSERT_TRUE(Appears(w.secondaryLog, "Потеря связи с главным компьютером")) << w.Logs();
    ASSERT_EQ(::kill(w.secondaryPid, SIGTERM), 0);
    bool ended = false;
    int status = 0;
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = waitpid(w.secondaryPid, &status, WNOHANG) == w.secondaryPid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended)
        w.secondaryPid = -1;
    EXPECT_TRUE(ended) << "still running 15 s after the stop signal" << w.Logs();
}

// A main workstation killed while a secondary sends it records loses none
// it acknowledged: each acknowledged record is in its event log after the
// kill, and what the secondary's spool kept arrives when both run again.
// The main keeps what each spool delivered in a file, so only a record
// stored in the instant between its storing and that file's update may
// arrive twice.
TEST(ForecourtTwoWorkstations, AMainKilledMidRecordsLosesNothingAcknowledged)
{
    constexpr int kRecords = 40;
    TwoWorkstations w;
    w.Build("forecourt_main_killed_mid_records");
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    int acknowledged = 0;
    {
        TSecondaryChild first(w, "SendsRecords", w.dir + "first.out", {"NR_LINK_CHILD_RECORDS=" + std::to_string(kRecords)});
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(first.Hear("W\n")) << first.said << ReadFile(w.dir + "first.out") << w.Logs();
        kill(w.mainPid, SIGKILL);
        EXPECT_EQ(Wait(w.mainPid), 128 + SIGKILL);
        w.mainPid = -1;
        EXPECT_EQ(first.End(), 0) << first.said << ReadFile(w.dir + "first.out");
        const std::vector<std::string> a = first.Line("A");
        ASSERT_EQ(a.size(), 1u) << first.said << ReadFile(w.dir + "first.out");
        acknowledged = std::stoi(a[0]);
        EXPECT_GE(acknowledged, 5) << "the records before the kill";
    }
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port), 2)) << w.Logs();
    {
        TSecondaryChild second(w, "SendsRecords", w.dir + "second.out");
        ASSERT_GT(second.pid, 0);
        EXPECT_EQ(second.End(), 0) << second.said << ReadFile(w.dir + "second.out");
        EXPECT_NE(second.said.find("D\n"), std::string::npos) << "the spool emptied";
    }
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    std::map<std::int32_t, int> seen;
    for (const auto& rec : RecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 1, data::RecordType::IDEntry))
        if (const auto* entry = dynamic_cast<const data::TIDEntryRec*>(rec.get()))
            ++seen[entry->pid];
    int twice = 0;
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_GE(seen[i], 1) << "record " << i << " of " << acknowledged << " acknowledged before the kill";
        EXPECT_LE(seen[i], 2) << "record " << i;
        twice += seen[i] == 2;
    }
    EXPECT_LE(twice, 1) << "only a record caught between its storing and the marks' update";
    EXPECT_EQ(static_cast<int>(seen.size()), kRecords);
}

// The secondary of the test above. Given a number of records it writes
// them (ID entries numbered from 0) one by one, says W after the fifth, and
// when the link is gone says how many the main workstation acknowledged;
// without it, it delivers what its spool kept and says D.
TEST(ForecourtTwoWorkstationsChild, SendsRecords)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the killed main workstation test";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    const char* records = std::getenv("NR_LINK_CHILD_RECORDS");
    if (!records) {
        if (ws.Until([&] { return ws.SpoolEmpty(); }))
            Say("D");
        return;
    }
    const int count = std::atoi(records);
    data::TRudEventLog& log = ws.services->EventLog();
    for (int i = 0; i < count; ++i) {
        log.LogIDEntry(1000 + i, i);
        if (i == 4)
            Say("W");
    }
    ASSERT_TRUE(ws.Until([&] { return ws.LinkLost(); })) << "the main workstation was killed";
    Say("A " + std::to_string(count - static_cast<int>(ws.host->Spool()->Pending())));
}

// A secondary workstation new to the station has no relay row: its first
// start appends a closed one (the program, headless), and then its
// operator opens its first shift in the station shift (the data module in
// a child of this test); before, the opening failed with "Нет записи
// смены рабочего места 1.".
TEST(ForecourtTwoWorkstations, TheSecondaryGetsItsRelayRowAndOpensItsFirstShift)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_first_shift");
    ASSERT_GT(w.port, 0);
    const auto relayRow = [&]() -> std::optional<std::pair<int, int>> {
        db::TSqliteDeskConnection db(w.station.DbPath);
        const db::TDeskRows r = db.Query("SELECT \"InProgress\", \"Closing\" FROM \"Relay\" WHERE \"WSID\" = 1");
        if (r.Rows.empty())
            return std::nullopt;
        return std::make_pair(rtl::VarToInt(r.Rows[0][0]), rtl::VarToInt(r.Rows[0][1]));
    };
    ASSERT_FALSE(relayRow()) << "the station begins without the secondary's row";
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    w.StartSecondary();
    ASSERT_TRUE(Appears(w.secondaryLog, "Готов к работе")) << w.Logs();
    EXPECT_TRUE(Appears(w.secondaryLog, "Добавлена запись смены рабочего места 1")) << w.Logs();
    EXPECT_EQ(relayRow(), std::make_optional(std::make_pair(0, 0))) << w.Logs();
    kill(w.secondaryPid, SIGTERM);
    EXPECT_EQ(Wait(w.secondaryPid), 0) << w.Logs();
    w.secondaryPid = -1;

    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "OpensItsShift", out);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();
    EXPECT_EQ(child.Line("R"), (std::vector<std::string>{"1", "0"})) << child.said << ReadFile(out);
    EXPECT_EQ(relayRow(), std::make_optional(std::make_pair(1, 0))) << w.Logs();
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
}

// The secondary of the test above: opens its shift, says whether it is in
// progress and whether the row was added on this start.
TEST(ForecourtTwoWorkstationsChild, OpensItsShift)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the first shift test";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    ws.data->OpenRelay();
    Say("R " + std::to_string(ws.data->IsRelayInProgress() ? 1 : 0) + " " + std::to_string(ws.relayRowAdded ? 1 : 0));
    std::printf("%s", ws.boxes.Texts().c_str());
}

// The secondary workstation closes its shift when no pump runs a job: the
// main workstation's pumps, which it never captured, are free. While its
// prepaid order runs the close is refused and the shift stays open.
TEST(ForecourtTwoWorkstations, TheSecondaryClosesItsShiftOnceNoPumpRunsAJob)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_close");
    ASSERT_GT(w.port, 0);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "ClosesItsShiftOnceNoPumpRunsAJob", out);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();
    EXPECT_EQ(child.Line("O"), (std::vector<std::string>{"1"})) << child.said << ReadFile(out);
    EXPECT_EQ(child.Line("BUSY"), (std::vector<std::string>{"1", "refused"})) << child.said << ReadFile(out);
    EXPECT_EQ(child.Line("IDLE"), (std::vector<std::string>{"0", "closed"})) << child.said << ReadFile(out);
    db::TSqliteDeskConnection db(w.station.DbPath);
    const db::TDeskRows r = db.Query("SELECT \"InProgress\", \"Closing\", \"EndTime\" FROM \"Relay\" WHERE \"WSID\" = 1");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(r.Rows[0][0]), 0) << "the secondary's shift row is closed";
    EXPECT_EQ(rtl::VarToInt(r.Rows[0][1]), 0);
    EXPECT_FALSE(r.Rows[0][2].IsNull());
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
}

// The secondary of the test above: opens its shift, closes it while its
// prepaid order on a main workstation's pump has begun (refused) and once
// the order is done; says whether the shift is in progress after each and
// whether the refusal's box was shown.
TEST(ForecourtTwoWorkstationsChild, ClosesItsShiftOnceNoPumpRunsAJob)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the shift close test";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    pumps::TPump* pump = ws.data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front();
    ASSERT_TRUE(ws.Until([&] { return pump->GetCtlState() == pumps::psIdle; })) << ws.boxes.Texts();
    ws.data->OpenRelay();
    Say("O " + std::to_string(ws.data->IsRelayInProgress() ? 1 : 0));
    const std::string refusal = "Для проведения операции все ТРК должны быть в свободном состоянии";
    const auto close = [&](const char* tag) {
        ws.boxes.Clear();
        ws.data->CloseRelay();
        const bool refused = ws.boxes.Texts().find(refusal) != std::string::npos;
        Say(std::string(tag) + " " + std::to_string(ws.data->IsRelayInProgress() ? 1 : 0) +
            (refused ? " refused" : " closed"));
        std::printf("%s", ws.boxes.Texts().c_str());
    };
    pumps::TJobOrder order;
    order.prepaid = true;
    order.receiptMode = 1;
    order.dose = 1000;
    ASSERT_TRUE(pump->StartByTerminal(order)) << ws.boxes.Texts();
    close("BUSY");
    ASSERT_TRUE(ws.Until([&] { return pump->GetCtlState() == pumps::psIdle && !pump->HasJob(); }))
        << "stage " << int(pump->StartStage) << "\n" << ws.boxes.Texts();
    ASSERT_TRUE(ws.Until([&] { return !ws.data->AnyPumpBusy(); })) << ws.boxes.Texts();
    close("IDLE");
}

// The station's output rows of a job: WSID, CheckPrinted and litres each.
std::vector<std::tuple<int, int, double>> JobSaleRows(const std::string& dbPath, std::int64_t jobId)
{
    db::TSqliteDeskConnection c(dbPath);
    const db::TDeskRows rows =
        c.Query("SELECT \"WSID\", \"CheckPrinted\", \"Amount\" FROM \"output\" WHERE \"EvtGrpIdLo\" = ? AND "
                "\"EvtGrpIdHi\" = ?",
                {rtl::Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(jobId))),
                 rtl::Variant(static_cast<std::int32_t>(jobId >> 32))});
    std::vector<std::tuple<int, int, double>> out;
    for (const auto& r : rows.Rows)
        out.emplace_back(rtl::VarToInt(r[0]), rtl::VarToInt(r[1]), rtl::VarToDouble(r[2]));
    return out;
}

// Waits (bounded) until the job has a sale row.
bool JobBooked(const std::string& dbPath, std::int64_t jobId)
{
    for (int i = 0; i < 600; ++i) {
        if (!JobSaleRows(dbPath, jobId).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Output records of a job in the main workstation's event log, whoever
// wrote them; read after the main workstation ended.
int JobOutputRecords(const TwoWorkstations& w, std::int64_t jobId)
{
    int n = 0;
    for (std::uint8_t ws : {0, 1})
        n += JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, ws, jobId, data::RecordType::Output);
    return n;
}

// The main workstation's drawer as its next start reads it back: the
// shift's sales replayed from the station's tables, while no program runs.
rtl::Currency MainDrawerAsItsStartReadsIt(const TwoWorkstations& w)
{
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    station::TEvts evts;
    db::TSqliteDeskConnection connection(w.station.DbPath);
    rtl::Currency drawer;
    {
        station::TData data(connection);
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station::TForecourtLoadOptions options;
        options.mainComputer = true;
        options.today = rtl::DateOf(rtl::Now());
        station::StartWork(data, options);
        data.FillMissingStartValues();
        data.LoadRelayState();
        drawer = data.GetCashInDrawer();
    }
    core::SetDialogService(nullptr);
    return drawer;
}

// The secondary's own demo register, as the main workstation's: its
// prepaid orders print their receipts.
void GiveTheSecondaryARegister(const TwoWorkstations& w)
{
    db::TSqliteDeskConnection db(w.station.DbPath);
    db.Exec("CREATE TEMP TABLE d AS SELECT * FROM \"Devices\" WHERE \"WSID\" = 0", {});
    db.Exec("UPDATE d SET \"WSID\" = 1", {});
    db.Exec("INSERT INTO \"Devices\" SELECT * FROM d", {});
}

// A secondary workstation killed while its prepaid fuelling runs on a main
// workstation's pump: the main workstation lets the fuel run out and closes
// the job as nobody's, but booked for the secondary that took the money
// (its WSID on the row, the receipt mode it was ordered with), under the
// job's own group. The secondary started again finds its job booked and
// books nothing more: before, it added a 0 ml sale of its own.
TEST(ForecourtTwoWorkstations, ASecondaryKilledMidFuellingKeepsItsSaleAndNeverBooksItTwice)
{
    TwoWorkstations w;
    w.Build("forecourt_secondary_killed_keeps_its_sale");
    ASSERT_GT(w.port, 0);
    GiveTheSecondaryARegister(w);
    const rtl::Currency drawerBefore = MainDrawerAsItsStartReadsIt(w);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    std::int64_t jobId = 0;
    {
        TSecondaryChild first(w, "StartsAPrepaidFuellingAndWaits", w.dir + "first.out");
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(first.Hear("F\n")) << first.said << ReadFile(w.dir + "first.out") << w.Logs();
        jobId = std::stoll(first.Line("J").at(0));
        kill(first.pid, SIGKILL);
        EXPECT_EQ(Wait(first.pid), 128 + SIGKILL);
        first.pid = -1;
    }
    ASSERT_TRUE(Appears(w.mainLog, "Закрытие ничейной транзакции")) << w.Logs();
    ASSERT_TRUE(JobBooked(w.station.DbPath, jobId)) << w.Logs();
    EXPECT_TRUE(Appears(w.mainLog, "учитывается за ним")) << w.Logs();
    using TRow = std::tuple<int, int, double>;
    EXPECT_EQ(JobSaleRows(w.station.DbPath, jobId), (std::vector<TRow>{{1, 1, 3.0}}))
        << "the secondary's sale, the whole dose, with its receipt mode\n"
        << w.Logs();
    {
        TSecondaryChild back(w, "ComesBack", w.dir + "back.out");
        ASSERT_GT(back.pid, 0);
        EXPECT_EQ(back.End(), 0) << back.said << ReadFile(w.dir + "back.out");
        EXPECT_NE(back.said.find("D\n"), std::string::npos) << back.said << ReadFile(w.dir + "back.out");
    }
    EXPECT_EQ(JobSaleRows(w.station.DbPath, jobId), (std::vector<TRow>{{1, 1, 3.0}})) << "booked once";
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    EXPECT_EQ(JobOutputRecords(w, jobId), 1) << "one output record of the job";
    EXPECT_EQ(MainDrawerAsItsStartReadsIt(w), drawerBefore) << "the money is in the secondary's drawer";
    // The whole dose ran: the prepayment's receipt is all, and the main
    // workstation's register printed nothing of the job.
    EXPECT_EQ(JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 1, jobId, data::RecordType::EcrOperation),
              1);
    EXPECT_EQ(JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 0, jobId, data::RecordType::EcrOperation),
              0);
}

// The main workstation killed while a secondary's prepaid fuelling runs,
// and started again alone: the dispenser shows the sale it stopped with,
// and the main workstation settles it at once for the secondary (which
// went with the link), instead of holding the pump until the secondary
// comes back. The secondary, back again, books nothing more.
TEST(ForecourtTwoWorkstations, AMainRestartedAloneSettlesTheSecondarysSaleForIt)
{
    TwoWorkstations w;
    w.Build("forecourt_main_restarted_alone");
    ASSERT_GT(w.port, 0);
    GiveTheSecondaryARegister(w);
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    std::int64_t jobId = 0;
    {
        TSecondaryChild first(w, "StartsAPrepaidFuellingAndWaits", w.dir + "first.out");
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(first.Hear("F\n")) << first.said << ReadFile(w.dir + "first.out") << w.Logs();
        jobId = std::stoll(first.Line("J").at(0));
        kill(w.mainPid, SIGKILL);
        EXPECT_EQ(Wait(w.mainPid), 128 + SIGKILL);
        w.mainPid = -1;
        EXPECT_EQ(first.End(), 0) << "the lost link ends it\n" << first.said << ReadFile(w.dir + "first.out");
    }
    EXPECT_TRUE(JobSaleRows(w.station.DbPath, jobId).empty());
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port), 2)) << w.Logs();
    ASSERT_TRUE(JobBooked(w.station.DbPath, jobId)) << w.Logs();
    const auto rows = JobSaleRows(w.station.DbPath, jobId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<0>(rows[0]), 1) << "booked for the secondary";
    EXPECT_GT(std::get<2>(rows[0]), 0.0) << "what ran before the kill";
    EXPECT_LT(std::get<2>(rows[0]), 3.0) << "the dispenser stopped with the kill";
    {
        TSecondaryChild back(w, "ComesBack", w.dir + "back.out");
        ASSERT_GT(back.pid, 0);
        EXPECT_EQ(back.End(), 0) << back.said << ReadFile(w.dir + "back.out");
    }
    EXPECT_EQ(JobSaleRows(w.station.DbPath, jobId), rows) << "booked once";
    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    EXPECT_EQ(JobOutputRecords(w, jobId), 1) << "one output record of the job";
    // The secondary's register printed the prepayment and, back again, the
    // return of what was paid beyond the sale; the main workstation's none.
    EXPECT_EQ(JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 1, jobId, data::RecordType::EcrOperation),
              2);
    EXPECT_EQ(JobRecordsAtTheMain(w.station.StationFolder, w.station.DbFolder, 0, jobId, data::RecordType::EcrOperation),
              0);
}

// The secondary of the two tests above: orders 3 l prepaid with a receipt
// on the first pump, says the job (J) and, once the fuel runs and the
// main workstation holds the order's records, F; then it works on until
// it is killed or its link goes.
TEST(ForecourtTwoWorkstationsChild, StartsAPrepaidFuellingAndWaits)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary the fuelling tests kill";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    // Its shift open, so that its register prints the prepaid receipt.
    if (!ws.data->IsRelayInProgress())
        ws.data->OpenRelay();
    ASSERT_TRUE(ws.data->IsRelayInProgress()) << ws.boxes.Texts();
    pumps::TPump* pump = ws.data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front();
    ASSERT_TRUE(ws.Until([&] { return pump->GetCtlState() == pumps::psIdle; })) << ws.boxes.Texts();
    pumps::TJobOrder order;
    order.prepaid = true;
    order.receiptMode = 1;
    order.dose = 3000;
    ASSERT_TRUE(pump->StartByTerminal(order)) << ws.boxes.Texts();
    Say("J " + std::to_string(pump->Job.JobId));
    // Some fuel has run (the dispenser keeps it), and the main workstation
    // holds the order's records, its receipt's among them.
    ASSERT_TRUE(ws.Until([&] {
        return pump->GetCtlState() == pumps::psOutput && pump->Status().dispensed >= 300 && ws.SpoolEmpty();
    })) << ws.boxes.Texts();
    Say("F");
    ws.Until([&] { return ws.LinkLost(); });
}

// The secondary started again: it settles what its records leave and says
// D once its spool is empty.
TEST(ForecourtTwoWorkstationsChild, ComesBack)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary coming back";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    const auto settled = [&] {
        for (pumps::TPump* p : ws.data->Forecourt().pumps.Items())
            if (p->AwaitsSettling() || p->HasJob())
                return false;
        return true;
    };
    devices::TEcr* ecr = ws.services->Ecr();
    ASSERT_TRUE(ecr);
    ASSERT_TRUE(ws.Until([&] { return settled() && ecr->IsIdle() && ws.SpoolEmpty(); })) << ws.boxes.Texts();
    // A few turns more: a second booking would come now.
    for (int i = 0; i < 20; ++i)
        ws.Turn();
    ASSERT_TRUE(ws.Until([&] { return ecr->IsIdle(); }));
    if (ws.Until([&] { return ws.SpoolEmpty(); }))
        Say("D");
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
        EXPECT_EQ(row[0].WorkstationType, 1) << "a station with a shop, as the main one: it sells the demo's wares";
        EXPECT_EQ(ReadFile(folder + "afspath.ini"), "RudPath=" + folder + "\nMainComputer=127.0.0.1\n");
        const std::string now = core::LoadStationKey(folder);
        EXPECT_GE(now.size(), core::kStationKeyMinBytes);
        if (!key.empty()) {
            EXPECT_EQ(now, key) << "the key is kept";
        }
        key = now;
    }
}


// The dose of the fuelling through the demo shelf dispenser: five of the
// simulator's status answers at a litre each.
constexpr std::int32_t kShelfDose = 5000;

// An environment variable of this test and of the programs it starts, as
// it was once the test ends.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* was = std::getenv(name))
            previous_ = was;
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// The README's fuelling through the shelf dispenser of nr_demo_devices:
// the demo devices on their pseudo-terminal, pump 1 of the demo station a
// shelf nozzle (type 50, address 20: module 2, side 1, nozzle 1) on their
// COM number, the main workstation headless, the nozzle lifted by
// `nr_demo_devices lift 1 1`, a prepaid dose ordered by a secondary
// workstation (a headless program takes no operator's orders), the nozzle
// hung by `nr_demo_devices hang 1` once the output has ended, and the sale
// booked with the whole dose. The regression: nothing lifted the
// simulator's nozzle and the fuelling never ran.
TEST(ForecourtTwoWorkstations, APrepaidFuellingThroughTheDemoShelfDispenserRunsToItsSale)
{
    TwoWorkstations w;
    w.Build("forecourt_shelf_fuelling");
    ASSERT_GT(w.port, 0);
    // The COM port table the three programs share, and the control FIFO
    // of the demo devices, in the test's folder.
    const TScopedEnv machine("NR_MACHINE_CONFIG_DIR", w.dir + "machine");
    // A runtime folder is the user's alone, or the workstation's instance
    // lock refuses it.
    std::filesystem::create_directories(w.dir + "run");
    chmod((w.dir + "run").c_str(), 0700);
    const TScopedEnv runtime("XDG_RUNTIME_DIR", w.dir + "run");
    const int com = 44;
    nr_testing::ChildProcess devices(NR_DEMO_DEVICES_PROGRAM, {"shelf=" + std::to_string(com)});
    ASSERT_TRUE(devices.Started());
    ASSERT_TRUE(devices.WaitForLine("Готово"));
    const auto control = [&](const std::vector<std::string>& args, const std::string& answer) {
        nr_testing::ChildProcess command(NR_DEMO_DEVICES_PROGRAM, args);
        return command.Started() && command.Stop(0) == 0 && devices.WaitForLine(answer);
    };
    // The pumps table numbers the ports from 0: COM44 is 43.
    {
        db::TSqliteDeskConnection db(w.station.DbPath);
        db.Exec("UPDATE \"pumps\" SET \"Driver\" = 50, \"PhysAddr\" = 20, \"ComNumber\" = ?, \"ComChannel\" = 0, "
                "\"DriverParams\" = 'b:19200' WHERE \"PumpNo\" = 1",
                {rtl::Variant(com - 1)});
    }
    w.StartMain();
    ASSERT_TRUE(Appears(w.mainLog, "Сервер связи станции: порт " + std::to_string(w.port))) << w.Logs();
    ASSERT_TRUE(control({"lift", "1", "1"}, "Сторона 1: снят пистолет 1"));

    const std::string out = w.dir + "child.out";
    TSecondaryChild child(w, "RunsAPrepaidFuellingOnTheShelf", out);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.Hear("E ")) << child.said << ReadFile(out) << w.Logs();
    EXPECT_TRUE(control({"hang", "1"}, "Сторона 1: пистолет повешен"));
    EXPECT_EQ(child.End(), 0) << child.said << ReadFile(out) << w.Logs();
    const TSecondaryFuelling f = ReadSecondaryFuelling(child.said);
    ASSERT_NE(f.jobId, 0) << child.said << ReadFile(out) << w.Logs();
    EXPECT_EQ(f.point, 1);
    EXPECT_EQ(f.pump, 1);
    EXPECT_EQ(f.dispensed, kShelfDose) << "the prepaid dose ran out";
    const auto sale = JobSaleRows(w.station.DbPath, f.jobId);
    ASSERT_EQ(sale.size(), 1u) << "the sale is booked once" << w.Logs();
    EXPECT_EQ(std::get<0>(sale[0]), 1) << "by the secondary";
    EXPECT_NEAR(std::get<2>(sale[0]), kShelfDose / 1000.0, 0.0005) << "with the dose";

    kill(w.mainPid, SIGTERM);
    EXPECT_EQ(Wait(w.mainPid), 0) << w.Logs();
    w.mainPid = -1;
    EXPECT_EQ(devices.Stop(SIGTERM), 0);
}

// The secondary workstation of the test above: it orders the dose prepaid
// on pump 1, says each state of the pump, "E" with the volume once the
// output has ended (the test then hangs the nozzle), and the job once the
// pump is free with the sale booked.
TEST(ForecourtTwoWorkstationsChild, RunsAPrepaidFuellingOnTheShelf)
{
    if (!std::getenv("NR_LINK_SECONDARY_FOLDER"))
        GTEST_SKIP() << "runs only as the secondary of the shelf fuelling test";
    TSecondaryModule ws;
    ASSERT_EQ(ws.wsid, 1);
    pumps::TPump* pump = ws.data->Forecourt().pumps.Find(1);
    ASSERT_NE(pump, nullptr);
    Say("P " + std::to_string(pump->FpID()) + " " + std::to_string(pump->ID()));
    int lastState = -1;
    std::int32_t dispensed = 0;
    const auto follow = [&] {
        const int state = pump->GetCtlState();
        if (state == pumps::psOutput || state == pumps::psOutputComplete)
            dispensed = std::max(dispensed, static_cast<std::int32_t>(pump->Status().dispensed));
        if (state != lastState) {
            lastState = state;
            Say("S " + std::to_string(state));
        }
    };
    ASSERT_TRUE(ws.Until([&] { return pump->GetCtlState() == pumps::psIdle; }, follow)) << ws.boxes.Texts();
    pumps::TJobOrder order;
    order.prepaid = true;
    order.receiptMode = 1;
    order.dose = kShelfDose;
    ASSERT_TRUE(pump->StartByTerminal(order)) << ws.boxes.Texts();
    const std::int64_t jobId = pump->Job.JobId;
    const auto stage = [&] {
        return "stage " + std::to_string(int(pump->StartStage)) + " failed " + std::to_string(int(pump->StageFailed)) +
               " state " + std::to_string(pump->GetCtlState()) + "\n" + ws.boxes.Texts();
    };
    ASSERT_TRUE(ws.Until([&] { return dispensed > 0 && pump->GetCtlState() != pumps::psOutput; }, follow)) << stage();
    Say("E " + std::to_string(dispensed));
    ASSERT_TRUE(ws.Until([&] { return pump->GetCtlState() == pumps::psIdle && !pump->HasJob(); }, follow)) << stage();
    Say("J " + std::to_string(jobId) + " " + std::to_string(ws.wsid) + " " + std::to_string(dispensed));
}

}  // namespace two_workstations_test
