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

#include "core/link/nw_link_frame.h"
#include "data/db/station_demo.h"
#include "data/events/record_type_codes.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/data/remote_events.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"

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

struct TwoWorkstations {
    std::string dir;
    data::stationdb::TDemoStation station;
    std::string key = std::string(32, 'S');
    int port = 0;
    std::string mainLog, secondaryLog, secondaryTrace;
    pid_t mainPid = -1, secondaryPid = -1;

    void Build(const char* name)
    {
        dir = os::testing::FreshTestFolder(name) + "/";
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(dir + "station", options);
        {
            db::TSqliteDeskConnection db(station.DbPath);
            db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
            db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (2, 'SHOP', 3)", {});
        }
        const std::string keyPath = station.StationFolder + "station.key";
        std::ofstream(keyPath, std::ios::binary) << key;
        chmod(keyPath.c_str(), 0640);
        port = FreePortQuad();
        std::ofstream(station.StationFolder + "RudPorts.ini") << "WplBasePort=" << port << "\n";
        // Both workstations run from the station folder; the secondary
        // finds the main workstation here.
        std::ofstream(station.StationFolder + "afspath.ini")
            << "RudPath=" << station.StationFolder << "\nMainComputer=127.0.0.1\n";
        mainLog = station.StationFolder + "data/logs/forecourt.log";
        secondaryLog = station.StationFolder + "pos1/logs/aws/forecourt.log";
        secondaryTrace = station.StationFolder + "pos1/logs/aws/nwk-a.log";
    }
    void StartMain()
    {
        mainPid = StartProgram(station.StationFolder, dir + "main.err", {"headless"});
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

}  // namespace two_workstations_test
