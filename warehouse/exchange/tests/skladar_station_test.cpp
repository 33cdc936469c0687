// The warehouse program's client against the real main computer: the
// operator workstation started headless on a demo station with a station
// key. Each request reaches the station's shop storage and comes back with
// the storage's answer; the main computer connects back to the warehouse
// clients' answer port (base + 2) and gives its clock, which goes to the
// fake clock; a killed main computer loses the link, and the next request
// gets its failure result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "core/channels/tcp_channel.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/forecourt/tests/program_test_support.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"

namespace warehouse {
namespace {

using namespace forecourt_testing;

class CountingClock : public IComputerClock {
public:
    rtl::TDateTime Now() override { return rtl::Now(); }
    bool Set(rtl::TDateTime) override
    {
        ++sets;
        return true;
    }
    std::atomic<int> sets{0};
};

TEST(SkladarStation, RequestsReachTheMainWorkstationsShopStorage)
{
    const std::string dir = os::testing::FreshTestFolder("skladar_station") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (2, 'SKLAD')", {});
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
        3, log,
        [&](int base) { WriteLinkPorts(station.StationFolder, base); },
        [&] { return StartProgram(station.StationFolder, err, {"headless"}); },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    const pid_t pid = started.pid;
    const auto port = static_cast<std::uint16_t>(started.port);
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    ASSERT_TRUE(Appears(log, "Сервер связи станции: порт " + std::to_string(port))) << ReadFile(err) << ReadFile(log);

    rtl::HeadlessDispatcher dispatcher;
    TNetworkHandler handler;
    CountingClock clock;
    TSkladarLinkSettings s;
    s.MainComputer = "127.0.0.1";
    s.ComputerName = "SKLAD";
    s.BasePort = port;
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = key;
    s.Wsid = 2;
    s.ConnectMs = 10000;
    {
        TSkladarNetworkClient client(s, handler, clock, dispatcher);
        client.ConnectToMainComputer();
        EXPECT_EQ(client.Wsid(), 2);
        // The main workstation connects back to base + 2 and gives its clock.
        EXPECT_EQ(client.AnswerPort(), port + 2);
        for (int i = 0; i < 1500 && (!client.AnswerConnected() || handler.TimeSyncMessages() == 0); ++i)
            dispatcher.WaitUntil([&] { return handler.TimeSyncMessages() > 0; }, 20);
        EXPECT_TRUE(client.AnswerConnected()) << ReadFile(log);
        EXPECT_EQ(handler.TimeSyncMessages(), 1);
        EXPECT_EQ(clock.sets, 1);

        // Every answer is the storage's own, none the no-answer result.
        data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
        op.Add() = data::TWareForOp{987654, -1.0, 10.0, 5.0, false};
        const auto r = client.PerformWareOp(op);
        EXPECT_NE(r.errorText, kNoAnswerFromServer);
        data::TWareDesc desc;
        desc.code = 987654;
        desc.name = "Тестовый товар";
        desc.Include(data::wdName);
        const auto d = client.SyncWare(desc);
        EXPECT_NE(d.errorText, kNoAnswerFromServer);
        std::string refusal;
        EXPECT_TRUE(client.LockWareOperations(1, "Инвентаризация", refusal)) << refusal;
        EXPECT_TRUE(client.UnlockWareOperations());
        EXPECT_TRUE(client.LockWareSells(1, "Инвентаризация", refusal)) << refusal;
        EXPECT_TRUE(client.UnlockWareSells());
        const std::string raw = client.Request(core::seePerformAltGroupsOp, std::string());
        EXPECT_EQ(raw.size(), 1u);  // a damaged operation is answered false, not dropped

        // The main computer goes away: the request that meets it raises,
        // the next one gets its failure result.
        kill(pid, SIGKILL);
        Wait(pid);
        EXPECT_THROW(client.PerformWareOp(op), std::exception);
        EXPECT_FALSE(client.Connected());
        const auto lost = client.PerformWareOp(op);
        EXPECT_FALSE(lost.ok);
        EXPECT_EQ(lost.errorText, kNoAnswerFromServer);
        EXPECT_FALSE(client.UnlockWareSells());
    }
}

// The main computer's program killed and started again: the local store's
// next document finds the link lost before it sends anything, makes it
// anew and reaches the restarted program's storage, without the store
// being restarted.
TEST(SkladarStation, TheLocalStoreReconnectsAfterTheMainComputerRestarts)
{
    const std::string dir = os::testing::FreshTestFolder("skladar_reconnect") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (2, 'SKLAD')", {});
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
        3, log,
        [&](int base) { WriteLinkPorts(station.StationFolder, base); },
        [&] { return StartProgram(station.StationFolder, err, {"headless"}); },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    pid_t pid = started.pid;
    const auto port = static_cast<std::uint16_t>(started.port);
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    const std::string listening = "Сервер связи станции: порт " + std::to_string(port);
    ASSERT_TRUE(Appears(log, listening)) << ReadFile(err) << ReadFile(log);

    rtl::HeadlessDispatcher dispatcher;
    TNetworkHandler handler;
    CountingClock clock;
    TSkladarLinkSettings s;
    s.ComputerName = "SKLAD";
    s.BasePort = port;
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = key;
    s.Wsid = 2;
    s.ConnectMs = 10000;
    SetMainComputerName("127.0.0.1");
    ConnectToMainComputer(s, handler, clock, dispatcher);
    struct TDisconnect {
        ~TDisconnect() { DisconnectFromMainComputer(); }
    } disconnect;
    TMainComputerWareRoute route;
    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    op.Add() = data::TWareForOp{987654, -1.0, 10.0, 5.0, false};
    const auto reached = [](const data::TWareOpResult& r) {
        return r.errorText.rfind(kNoLinkToMainComputer, 0) != 0 && r.errorText != kNoAnswerFromServer;
    };
    const data::TWareOpResult first = route.PerformWareOp(op);
    EXPECT_TRUE(reached(first)) << first.errorText;

    kill(pid, SIGKILL);
    Wait(pid);
    // The request that meets the dead link is refused with the link's text.
    const data::TWareOpResult lost = route.PerformWareOp(op);
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.errorText.rfind(kNoLinkToMainComputer, 0), 0u) << lost.errorText;

    const std::size_t from = FileSizeNow(log);
    pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    struct TStop {
        pid_t pid;
        ~TStop()
        {
            kill(pid, SIGTERM);
            Wait(pid);
        }
    } stop{pid};
    ASSERT_EQ(FirstToAppear(log, {listening}, from), 0) << ReadFile(err) << ReadFile(log);
    const data::TWareOpResult again = route.PerformWareOp(op);
    EXPECT_TRUE(reached(again)) << again.errorText;
    EXPECT_TRUE(ConnectedToMainComputer());
    ASSERT_NE(NetworkClient(), nullptr);
    EXPECT_TRUE(NetworkClient()->Connected());
}

}  // namespace
}  // namespace warehouse
