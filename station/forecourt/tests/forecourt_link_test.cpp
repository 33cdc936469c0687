// The program as the main workstation of a station with a second
// workstation: started headless on a demo station with a row in the
// workstations table, it runs the station link server; a secondary
// workstation (this test, through the link client) connects with the
// station key, follows a demo pump's states through a remote controller,
// its capture and start travel to the main workstation's pump, and its
// tank capture is answered, and its emergency stop stops the pump. The
// demo station without that row starts no server (the joins test).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fstream>
#include <future>
#include <set>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/app/station_link_host.h"
#include "station/link/link_client.h"

namespace {

using namespace forecourt_testing;
using namespace pumps;

bool Pump(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    for (int i = 0; i < 1500; ++i)
        if (d.WaitUntil(done, 20)) return true;
    return false;
}

class SecondaryWindow : public station::IClientLinkHandlers {};

TEST(ForecourtProgram, MainWorkstationServesASecondaryOverTheStationLink)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_link") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (1, 'POS1')", {});
    }
    const std::string key(32, 'S');
    {
        const std::string path = station.StationFolder + "station.key";
        std::ofstream(path, std::ios::binary) << key;
        chmod(path.c_str(), 0640);
    }
    const std::string err = dir + "main.err";
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    const TListeningProgram started = StartOnFreePorts(
        2, log,
        [&](int base) { WriteLinkPorts(station.StationFolder, base); },
        [&] { return StartProgram(station.StationFolder, err, {"headless"}); },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    const pid_t pid = started.pid;
    const int port = started.port;
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    ASSERT_TRUE(Appears(log, "Сервер связи станции: порт " + std::to_string(port))) << ReadFile(err) << ReadFile(log);

    {
        rtl::HeadlessDispatcher dispatcher;
        SecondaryWindow window;
        station::TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = static_cast<std::uint16_t>(port);
        c.AnswerBindAddress = "127.0.0.1";
        // The main workstation connects back to the base port + 1.
        c.AnswerPort = static_cast<std::uint16_t>(port + 1);
        c.Key = key;
        station::TRudClient client(c, window, dispatcher);
        station::TPumpControllerRemote pump1;
        pump1.Init(1, &client);
        client.AddPump(&pump1);
        const std::uint8_t wsid = client.ConnectToMainComputer();
        EXPECT_NE(wsid, 0);
        client.NotifyReady();

        // The main workstation's demo pump, idle, reaches the remote one.
        PumpStatus status;
        ASSERT_TRUE(Pump(dispatcher, [&] { return pump1.GetStatus(status) == psIdle; })) << ReadFile(log);

        auto serve = [&](auto work) {
            auto result = std::async(std::launch::async, [&] {
                work();
                dispatcher.Wake();
            });
            EXPECT_TRUE(
                Pump(dispatcher, [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
            result.get();
        };
        bool captured = false;
        serve([&] { captured = pump1.Capture(wsid); });
        EXPECT_TRUE(captured);
        EXPECT_EQ(pump1.Owner(), wsid);

        // A start travels to the main workstation's pump; its states come
        // back.
        serve([&] {
            pump1.PostStart(wsid, PumpDose::OfVolume(Millilitres(90000)));
            pump1.WaitRequest();
        });
        std::set<int> seen;
        EXPECT_TRUE(Pump(dispatcher, [&] {
            seen.insert(pump1.GetStatus(status));
            return seen.count(psStarting) || seen.count(psOutput);
        })) << ReadFile(log);
        // A tank for a fuel delivery: captured, released and captured again
        // (a tank still held would refuse the second capture).
        bool tank = false;
        serve([&] { tank = client.CaptureTank(1, wsid); });
        EXPECT_TRUE(tank);
        serve([&] { client.ReleaseTank(1, wsid); });
        serve([&] { tank = client.CaptureTank(1, wsid); });
        EXPECT_TRUE(tank);

        // The secondary's emergency stop stops the main workstation's pump.
        client.EmergencyStop();
        EXPECT_TRUE(Pump(dispatcher, [&] {
            const std::uint8_t s = pump1.GetStatus(status);
            return s == psStopping || s == psStopped || s == psStoppedDueError;
        })) << ReadFile(log);
        client.Disconnect();
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_TRUE(Appears(log, "Сервер связи станции остановлен"));
}

// The link's port after a crash and in another program's hands: the main
// workstation killed while a secondary is connected gets its port back at
// once on the next start (its connections of the killed run wait out their
// close on that port); a port another program listens on ends the start
// with one message on stderr and in the log and exit code 1, no box and no
// emergency halt.
TEST(ForecourtProgram, TheLinkPortComesBackAfterAKillAndAForeignHolderEndsTheStart)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_link_port") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (1, 'POS1')", {});
    }
    const std::string key(32, 'S');
    {
        const std::string path = station.StationFolder + "station.key";
        std::ofstream(path, std::ios::binary) << key;
        chmod(path.c_str(), 0640);
    }
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    const std::string err = dir + "main.err";
    const TListeningProgram started = StartOnFreePorts(
        2, log,
        [&](int base) {
            WriteLinkPorts(station.StationFolder, base, "WplBindAddress=127.0.0.1\n");
        },
        [&] { return StartProgram(station.StationFolder, err, {"headless"}); },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    pid_t pid = started.pid;
    const int port = started.port;
    const std::string listening = "Сервер связи станции: порт " + std::to_string(port);
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    ASSERT_TRUE(Appears(log, listening)) << ReadFile(err) << ReadFile(log);
    {
        rtl::HeadlessDispatcher dispatcher;
        SecondaryWindow window;
        station::TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = static_cast<std::uint16_t>(port);
        c.AnswerBindAddress = "127.0.0.1";
        c.AnswerPort = static_cast<std::uint16_t>(port + 1);
        c.Key = key;
        station::TRudClient client(c, window, dispatcher);
        ASSERT_NE(client.ConnectToMainComputer(), 0);
        client.NotifyReady();
        ASSERT_TRUE(Appears(log, "Подключен клиент")) << ReadFile(log);
        kill(pid, SIGKILL);
        EXPECT_EQ(Wait(pid), 128 + SIGKILL);
        client.Disconnect();
    }
    pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Appears(log, listening, 2)) << ReadFile(err) << ReadFile(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);

    // Another program listens on the port.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(holder, 1), 0);
    pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 1) << ReadFile(err);
    ::close(holder);
    const std::string said = ReadFile(err);
    const std::string text = station::LinkPortTakenText(static_cast<std::uint16_t>(port));
    const auto first = said.find(text);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(text, first + 1), std::string::npos) << "one message\n" << said;
    EXPECT_EQ(said.find("Продолжение работы невозможно"), std::string::npos) << "no emergency halt\n" << said;
    EXPECT_NE(ReadFile(log).find(text), std::string::npos);
}

}  // namespace
