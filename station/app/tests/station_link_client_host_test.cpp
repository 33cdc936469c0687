// The station link of a secondary workstation as the program starts it:
// which row of the workstations table is this workstation, where the main
// workstation is, the client that connects, keeps the main workstation's
// pumps on remote controllers and sends its records through the spool, and
// what the link's messages do to the station data on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "core/link/nw_link_frame.h"
#include "core/streams/ps_mem_stream.h"
#include "data/events/ware_operations.h"
#include "data/shop/ware_messages.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/station/channels/ccd.h"
#include "devices/station/channels/channel_checks.h"
#include "devices/station/tanks/level_meter.h"
#include "platform/os/power.h"
#include "core/office/exchange_files.h"
#include "station/link/office_link.h"
#include "platform/os/clock.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/app/station_link_host.h"
#include "station/app/tests/services_test_support.h"

namespace secondary_link_test {

using namespace station;

TEST(StationLinkClientHost, FindsItsRowInTheWorkstationsTable)
{
    const std::vector<TWsInfo> rows{{1, "POS1", 0},  {2, "Kassa2", 3}, {3, "SHOPONLY", 2},
                                    {4, "TSA", 4},   {5, "MGR", 21},   {6, " spaced ", 1}};
    struct Case {
        const char* name;
        std::string wanted;
        int wsid;  // 0: none
    } cases[] = {
        {"exact", "POS1", 1},
        {"case ignored", "pos1", 1},
        {"the table's name case ignored", "KASSA2", 2},
        {"domain dropped", "kassa2.station.local", 2},
        {"blanks around the stored name", "SPACED", 6},
        {"self-service terminal", "TSA", 4},
        {"station manager", "mgr", 5},
        // Type 2 (the local store) is not a workstation of the station.
        {"a type that is no workstation", "SHOPONLY", 0},
        {"not listed", "POS9", 0},
        {"empty name", "", 0},
        {"only a domain", ".local", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = FindSecondaryWorkstation(rows, c.wanted);
        EXPECT_EQ(found ? found->Wsid : 0, c.wsid);
    }
    EXPECT_EQ(SecondaryNotListedText("POS9"),
              "Этот компьютер (POS9) не внесен в список дополнительных рабочих мест как АЗС, магазин, АЗС+Магазин, "
              "ТСА или менеджер АЗС. Продолжение работы невозможно");
}

TEST(StationLinkClientHost, MainComputerFromThePathSettings)
{
    struct Case {
        const char* name;
        std::vector<std::string> local, shared;
        std::string host;
    } cases[] = {
        {"local first", {"RudPath=/st/", "MainComputer=10.0.0.5"}, {"MainComputer=10.0.0.9"}, "10.0.0.5"},
        {"shared when the local is empty", {"MainComputer=  "}, {"mainComputer= 127.0.0.1 "}, "127.0.0.1"},
        {"shared when the local has none", {"RudPath=/st/"}, {"MainComputer=main"}, "main"},
        {"neither", {"RudPath=/st/"}, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::MainComputerHost(c.local, c.shared), c.host) << c.name;
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int x : bytes) s.push_back(static_cast<char>(x));
    return s;
}

std::string WithDouble(int request, double value)
{
    std::string s(1, static_cast<char>(request));
    s.append(reinterpret_cast<const char*>(&value), 8);
    return s;
}

TEST(StationLinkClientHost, ReadsTheLinksDataMessages)
{
    using TKind = TLinkDataMessage::TKind;
    struct Case {
        const char* name;
        std::string payload;
        TKind kind;
        int origin = 0;
        std::string record = {};
        double time = 0;
        int pump = 0;
        int tank = 0, flag = 0;
    } cases[] = {
        {"record", Bytes({core::arRecordEvent, 7, 8}), TKind::Record, 0, Bytes({7, 8})},
        {"bit 7 is not part of the request", Bytes({0x80 | core::arRecordEvent, 7}), TKind::Record, 0, Bytes({7})},
        {"another's record", Bytes({core::arDataEventNotification, 3, 9}), TKind::OthersRecord, 3, Bytes({9})},
        {"clock", WithDouble(core::arSyncTime, 46000.25), TKind::Clock, 0, {}, 46000.25},
        {"clock with bytes after it", WithDouble(core::arSyncTime, 46000.25) + "x", TKind::Clock, 0, {}, 46000.25},
        {"tank switch", Bytes({core::arTankSwitched, 4}), TKind::TankSwitched, 0, {}, 0, 4},
        {"a calibration point due", Bytes({core::arCollectingGradData, 3, 1}), TKind::CalibrationDue, 0, {}, 0, 0, 3, 1},
        {"a calibration point no longer due", Bytes({core::arCollectingGradData, 3, 0}), TKind::CalibrationDue, 0, {},
         0, 0, 3, 0},
        // Malformed or unknown: nothing.
        {"empty", "", TKind::None},
        {"record without bytes", Bytes({core::arRecordEvent}), TKind::None},
        {"another's record without bytes", Bytes({core::arDataEventNotification, 3}), TKind::None},
        {"another's record without an origin", Bytes({core::arDataEventNotification}), TKind::None},
        {"clock cut short", Bytes({core::arSyncTime, 0, 0, 0, 0, 0, 0, 0}), TKind::None},
        {"clock not a number", WithDouble(core::arSyncTime, std::nan("")), TKind::None},
        {"clock infinite", WithDouble(core::arSyncTime, INFINITY), TKind::None},
        {"clock before the calendar", WithDouble(core::arSyncTime, 0.5), TKind::None},
        {"clock after the year 9999", WithDouble(core::arSyncTime, 2958466), TKind::None},
        {"tank switch without a pump", Bytes({core::arTankSwitched}), TKind::None},
        {"calibration flag without a flag", Bytes({core::arCollectingGradData, 3}), TKind::None},
        {"calibration flag without a tank", Bytes({core::arCollectingGradData}), TKind::None},
        {"unknown request", Bytes({0x7E, 1, 2}), TKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLinkDataMessage m = ReadLinkDataMessage(c.payload);
        EXPECT_EQ(m.Kind, c.kind);
        EXPECT_EQ(m.Origin, c.origin);
        EXPECT_EQ(m.Record, c.record);
        EXPECT_EQ(m.Time, c.time);
        EXPECT_EQ(m.Pump, c.pump);
        EXPECT_EQ(m.Tank, c.tank);
        EXPECT_EQ(m.Flag, c.flag);
    }
}

TEST(StationLinkClientHost, TheBroadcastAddressFromThePortsFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string address;
    } cases[] = {
        {"loopback's", {"WplBasePort=50000", "BroadcastAddress=127.255.255.255"}, "127.255.255.255"},
        {"name case and blanks", {"broadcastaddress= 10.1.255.255 "}, "10.1.255.255"},
        {"none", {"WplBindAddress=127.0.0.1"}, "255.255.255.255"},
        {"empty", {"BroadcastAddress="}, "255.255.255.255"},
        {"a host name is no address", {"BroadcastAddress=lan"}, "255.255.255.255"},
        {"out of range", {"BroadcastAddress=10.1.256.255"}, "255.255.255.255"},
        {"cut short", {"BroadcastAddress=10.1.255"}, "255.255.255.255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkBroadcastAddress(c.lines), c.address) << c.name;
}

bool Pump(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    for (int i = 0; i < 1500; ++i)
        if (d.WaitUntil(done, 20)) return true;
    return false;
}

class Records {
public:
    void Add(std::uint8_t peer, const std::string& record)
    {
        std::lock_guard<std::mutex> g(m_);
        all_.push_back(std::to_string(peer) + ":" + record);
    }
    std::vector<std::string> All()
    {
        std::lock_guard<std::mutex> g(m_);
        return all_;
    }

private:
    std::mutex m_;
    std::vector<std::string> all_;
};

// A main workstation (a server over a forecourt with one pump on a driver)
// and the secondary's link on loopback.
struct LinkPair {
    const std::string key = std::string(32, 'K');
    rtl::HeadlessDispatcher dispatcher;
    pumps::testing::Station main;
    pumps::testing::RecordingDriver driver{nullptr, ""};
    Records records;
    Records notifications, peerData;  // what the main workstation was told
    Records requestTrace, answerTrace;  // the secondary's
    std::atomic<bool> mainAdmin{false};  // the main workstation's administrator mode
    std::unique_ptr<TStationLinkHost> server;
    TStationNotices notices;
    data::TEventLogServices serverLog;
    std::unique_ptr<TStationLinkClientHost> client;

    explicit LinkPair(const std::string& spoolPath, data::IWareOperations* wares = nullptr,
                      TNetworkHandlerPorts clientPorts = {})
    {
        main.Simple();
        main.fc.pumps.Items()[0]->SetController(driver.Make(1));
        TRudServerSettings s;
        s.BindAddress = "127.0.0.1";
        s.Key = key;
        s.Workstations = {{1, "POS1", 0}};
        s.AnswerPort = [this](std::uint8_t, std::uint8_t) { return client->Client().AnswerPort(); };
        TNetworkHandlerPorts ports;
        ports.AdminFlag = [this] { return mainAdmin.load(); };
        ports.RecordEvent = [this](std::uint8_t peer, const std::string& record) { records.Add(peer, record); };
        ports.Notification = [this](std::uint32_t request, std::uint8_t peer) {
            notifications.Add(peer, core::AppRequestName(static_cast<std::uint8_t>(request)));
        };
        ports.DataFromPeer = [this](std::uint8_t peer, const std::string& payload) {
            peerData.Add(peer, ReadLinkDataMessage(payload).Kind == TLinkDataMessage::TKind::TankSwitched
                                   ? "tank switched " + std::to_string(ReadLinkDataMessage(payload).Pump)
                                   : "other");
        };
        server = std::make_unique<TStationLinkHost>(s, ports, dispatcher, &main.fc, wares);
        TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = server->Start(notices, serverLog);
        c.AnswerBindAddress = "127.0.0.1";
        c.Key = key;
        c.Wsid = 1;
        c.RequestTrace = [this](const std::string& line) { requestTrace.Add(0, line); };
        c.AnswerTrace = [this](const std::string& line) { answerTrace.Add(0, line); };
        client = std::make_unique<TStationLinkClientHost>(c, spoolPath, std::move(clientPorts), dispatcher);
    }
    ~LinkPair()
    {
        client->Stop();
        server->Stop();
        client.reset();
        server.reset();
        dispatcher.ProcessPending();
    }
    // Runs work off the main thread while this thread serves the
    // dispatcher, as the main workstation's main thread would.
    template <class F>
    auto Serve(F work)
    {
        auto result = std::async(std::launch::async, [&] {
            auto r = work();
            dispatcher.Wake();
            return r;
        });
        EXPECT_TRUE(Pump(dispatcher, [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }
};

TEST(StationLinkClientHost, ConnectsFollowsTheMainPumpsAndSendsItsRecordsOnce)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host");
    const std::string spool = dir + "/link.spool";
    {
        // A record left from an earlier life of the workstation.
        TRecordSpool earlier(spool);
        earlier.Append("before");
    }
    LinkPair link(spool);
    EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);

    pumps::TPumpController* remote = link.client->RemoteController(1);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->IsRemote());
    EXPECT_EQ(link.client->RemoteController(1), remote) << "one controller a pump";
    EXPECT_EQ(link.client->RemoteController(0), nullptr);
    EXPECT_EQ(link.client->RemoteController(256), nullptr);

    pumps::testing::Station secondary;
    data::TEventLogServices log;
    link.Serve([&] {
        link.client->Start(secondary.fc, log);
        return 0;
    });
    EXPECT_EQ(secondary.fc.services.link, &link.client->Client());
    EXPECT_TRUE(secondary.fc.site.linkClient);
    EXPECT_EQ(log.linkClient, &link.client->Client());
    // The record from before the restart went as soon as the link was up.
    ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.records.All().size() == 1; }));
    EXPECT_EQ(link.records.All(), std::vector<std::string>{"1:before"});

    // The main workstation's pump state reached the remote controller with
    // the system state, before any changed state was asked for.
    pumps::PumpStatus status;
    EXPECT_EQ(remote->GetStatus(status), link.main.fc.pumps.Items()[0]->Controller()->GetStatus(status));
    EXPECT_NE(remote->GetStatus(status), pumps::psNoLink);
    std::int64_t now = 1000;
    ASSERT_TRUE(Pump(link.dispatcher, [&] {
        now += 1000;
        link.client->Tick(now);
        return remote->GetStatus(status) != pumps::psNoLink;
    }));

    // A record of this workstation goes through the spool, once.
    link.Serve([&] {
        log.linkClient->RecordEvent("sale", 4);
        return 0;
    });
    ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.records.All().size() == 2; }));
    EXPECT_EQ(link.records.All(), (std::vector<std::string>{"1:before", "1:sale"}));
    EXPECT_EQ(link.client->Spool()->Pending(), 0u);

    // The traces name the commands, never the record's bytes.
    const auto traced = [](Records& trace, const std::string& part) {
        for (const std::string& line : trace.All())
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(traced(link.requestTrace, "arRecordEvent"));
    EXPECT_TRUE(traced(link.answerTrace, "ncPumpState"));
    EXPECT_FALSE(traced(link.requestTrace, "sale"));
    EXPECT_FALSE(traced(link.requestTrace, "before"));

    link.client->Stop();
    EXPECT_FALSE(link.client->Running());
    EXPECT_EQ(secondary.fc.services.link, nullptr);
    EXPECT_FALSE(secondary.fc.site.linkClient);
    EXPECT_EQ(log.linkClient, nullptr);
    // The pump keeps its controller; it asks nobody now.
    EXPECT_FALSE(remote->Capture(1));
    link.client->Stop();
}

// The main workstation's shop storage as the link reaches it: ware 7 is
// there, any other is not; what was asked, by whom, is kept.
class MainWares final : public data::IWareOperations {
public:
    std::string Perform(std::uint8_t kind, std::string_view message, std::uint8_t peer) override
    {
        core::TReadOnlyMemStream in(message.data(), static_cast<std::int64_t>(message.size()));
        const data::TWareOp op(in);
        asked.push_back(std::to_string(kind) + ":" + std::to_string(peer) + ":" +
                        std::to_string(op.lines.at(0).code));
        data::TWareOpResult r;
        r.ok = op.lines.at(0).code == 7;
        if (r.ok)
            r.AddWare(7, 3, 50, 30);
        else
            r.errorText = "Товар не найден";
        core::TpsMemStream out;
        r.ExportToStream(out);
        return std::string(out.Memory(), static_cast<std::size_t>(out.Size()));
    }
    std::vector<std::string> asked;
};

// A secondary's stock step asks the main workstation; the wait serves the
// dispatcher (a call posted before it runs during it), and a link that is
// gone fails with its reason instead of waiting on.
TEST(StationLinkClientHost, WareOperationsGoToTheMainWhileTheDispatcherIsServed)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_wares");
    MainWares wares;
    LinkPair link(dir + "/link.spool", &wares);
    ASSERT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
    auto op = [](std::int32_t code) {
        data::TWareOp o(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
        data::TWareForOp& line = o.Add();
        line.code = code;
        line.quantity = -2;
        return o;
    };
    bool posted = false;
    link.dispatcher.Post([&] { posted = true; });
    data::TWareOpResult result;
    ASSERT_TRUE(link.client->WareOperations().PerformOnMain(op(7), result));
    EXPECT_TRUE(posted) << "the wait kept the dispatcher serving";
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(result.WareCount(), 1u);
    EXPECT_DOUBLE_EQ(result.WareAt(0).quantity, 3);
    ASSERT_TRUE(link.client->WareOperations().PerformOnMain(op(8), result)) << "answered, with a refusal";
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorText, "Товар не найден");
    EXPECT_EQ(wares.asked, (std::vector<std::string>{"0:1:7", "0:1:8"}));

    link.server->Stop();
    EXPECT_FALSE(link.client->WareOperations().PerformOnMain(op(7), result));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.errorText.empty());
}

// A pump of the secondary posts its requests, as a fuelling job does; the
// tick carries each to the main workstation's controller of the pump.
TEST(StationLinkClientHost, TheTickCarriesThePostedRequestsToTheMain)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_posted");
    LinkPair link(dir + "/link.spool");
    EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
    pumps::TPumpController* remote = link.client->RemoteController(1);
    pumps::testing::Station secondary;
    data::TEventLogServices log;
    link.Serve([&] {
        link.client->Start(secondary.fc, log);
        return 0;
    });
    auto* local = static_cast<pumps::testing::RecordingController*>(link.main.fc.pumps.Items()[0]->Controller());
    struct Case {
        const char* name;
        std::function<void()> post;
        std::uint8_t request;  // posted on the main workstation's controller
    } cases[] = {
        {"start", [&] { remote->PostStart(1, pumps::PumpDose::OfVolume(pumps::Millilitres(3000))); }, pumps::prStart},
        {"pause", [&] { remote->PostPause(); }, pumps::prPause},
        {"stop", [&] { remote->PostStop(); }, pumps::prStop},
    };
    std::int64_t now = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.post();
        ASSERT_TRUE(remote->HasRequest());
        link.Serve([&] {
            link.client->Tick(now += 1000);
            return 0;
        });
        EXPECT_FALSE(remote->HasRequest()) << "taken by the tick";
        ASSERT_TRUE(local->HasRequest()) << "posted on the main workstation";
        local->handled.clear();
        pumps::testing::Step(*local);
        ASSERT_FALSE(local->handled.empty());
        EXPECT_EQ(local->handled.front(), c.request);
    }
    link.client->Stop();
}

// What the data module tells the main workstation of its own changes.
class ToMain : public ILinkToMain {
public:
    std::vector<std::string> sent;
    bool fail = false;
    void TankLimits() override { Send("limits"); }
    void TankMeasuring() override { Send("measuring"); }
    void TankSwitched(std::uint8_t pump) override { Send("switched " + std::to_string(pump)); }
    bool LockWareSells(std::uint8_t kind, const std::string& reason, std::string& holder) override
    {
        Send("lock " + std::to_string(kind) + " " + reason);
        holder = held;
        return held.empty();
    }
    bool UnlockWareSells() override { return Send("unlock"), true; }
    bool OutputBlocked() override { return Send("blocked?"), blocked; }
    void UpdateAllTables() override { Send("all tables"); }
    void UpdateFinalCashRemainder() override { Send("final cash"); }
    std::string held;  // the lock's holder on the main workstation
    bool blocked = false;

private:
    void Send(const std::string& what)
    {
        if (fail) throw std::runtime_error("link lost");
        sent.push_back(what);
    }
};

TEST(StationLinkClientHost, TheSecondarysNoticesGoToTheMain)
{
    struct Case {
        const char* name;
        std::function<void(IStationLinkNotices&)> notice;
        std::vector<std::string> sent;
    } cases[] = {
        {"tank limits", [](IStationLinkNotices& n) { n.TankLimitsChangedToMain(1); }, {"limits"}},
        {"measuring", [](IStationLinkNotices& n) { n.TankMeasuringToMain(1); }, {"measuring"}},
        {"tank switch", [](IStationLinkNotices& n) { n.TankSwitchedToMain(7); }, {"switched 7"}},
        {"the last pump one byte carries", [](IStationLinkNotices& n) { n.TankSwitchedToMain(255); }, {"switched 255"}},
        {"no pump 0", [](IStationLinkNotices& n) { n.TankSwitchedToMain(0); }, {}},
        {"no pump 256", [](IStationLinkNotices& n) { n.TankSwitchedToMain(256); }, {}},
        {"the statistics", [](IStationLinkNotices& n) { n.UpdateAllTablesOnMain(); }, {"all tables"}},
        {"the final cash remainder",
         [](IStationLinkNotices& n) { n.UpdateFinalCashRemainderOnMain(); },
         {"final cash"}},
        // What goes to the clients is the server's, not a secondary's.
        {"to the clients",
         [](IStationLinkNotices& n) {
             n.TankLimitsChangedToClients(1);
             n.TankMeasuringToClients(1);
             n.TankSwitchedToClients(3, 1);
             n.PricesUpdated();
             n.FinalCashRemainderToClients();
         },
         {}},
    };
    for (const Case& c : cases) {
        ToMain main;
        TClientLinkNotices notices(main);
        EXPECT_TRUE(notices.ClientExists());
        EXPECT_FALSE(notices.ServerRunning());
        c.notice(notices);
        EXPECT_EQ(main.sent, c.sent) << c.name;
    }
    // A lost link is not raised into the data module's change.
    ToMain lost;
    lost.fail = true;
    TClientLinkNotices notices(lost);
    EXPECT_NO_THROW(notices.TankLimitsChangedToMain(1));
    EXPECT_NO_THROW(notices.TankMeasuringToMain(1));
    EXPECT_NO_THROW(notices.TankSwitchedToMain(2));
    EXPECT_NO_THROW(notices.UpdateAllTablesOnMain());
    EXPECT_NO_THROW(notices.UpdateFinalCashRemainderOnMain());
}

// The ware-sale lock and the output block are the main workstation's: the
// secondary asks it and takes its answer; without an answer there is no
// lock and no output.
TEST(StationLinkClientHost, TheSecondaryAsksTheMainForTheWareSaleLockAndTheOutputBlock)
{
    struct Case {
        const char* name;
        std::string held;  // the main's holder of the lock ("" free)
        bool blocked;
        bool linkLost;
        bool granted;
        std::string holder;
        bool released;
        bool outputBlocked;
    } cases[] = {
        {"free and not blocked", "", false, false, true, "", true, false},
        {"held by another workstation", "Рабочее место 2: Выполняется продажа товара", false, false, false,
         "Рабочее место 2: Выполняется продажа товара", true, false},
        {"the main blocks output", "", true, false, true, "", true, true},
        {"lost link: no lock, no output", "", false, true, false, "Нет связи с главным компьютером", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToMain main;
        main.held = c.held;
        main.blocked = c.blocked;
        main.fail = c.linkLost;
        TClientLinkNotices notices(main);
        std::string holder = "stale";
        EXPECT_EQ(notices.LockWareSellsOnMain(2, "Выполняется продажа товара", holder), c.granted);
        EXPECT_EQ(holder, c.holder);
        EXPECT_EQ(notices.UnlockWareSellsOnMain(), c.released);
        EXPECT_EQ(notices.OutputBlockedOnMain(), c.outputBlocked);
        if (!c.linkLost) {
            EXPECT_EQ(main.sent, (std::vector<std::string>{"lock 2 Выполняется продажа товара", "unlock", "blocked?"}));
        }
    }
}

// The main workstation's system state says its products and prices, its
// tanks and who holds each, and its pumps' state records.
TEST(StationLinkClientHost, TheMainsSystemState)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_system_state");
    LinkPair link(dir + "/link.spool");
    pumps::TForecourt& fc = link.main.fc;
    ASSERT_FALSE(fc.tanks.Items().empty());
    const std::int32_t held = fc.tanks.Items().front()->TankNo;
    ASSERT_TRUE(ControlLinkTankCapture(fc, held, 3, true));
    const auto state = DecodeSystemState(link.server->Window().SystemState());
    ASSERT_TRUE(state.has_value());
    ASSERT_EQ(state->Products.size(), fc.products.Count());
    for (const auto& p : state->Products)
        EXPECT_EQ(p.Price, fc.products.Find(p.Code)->GetPrice().Raw()) << int(p.Code);
    ASSERT_EQ(state->Tanks.size(), fc.tanks.Count());
    for (const auto& t : state->Tanks)
        EXPECT_EQ(t.Holder, t.Number == held ? 3 : 0xFF) << int(t.Number);
    ASSERT_EQ(state->Pumps.size(), fc.pumps.Count());
    for (const auto& p : state->Pumps)
        EXPECT_EQ(p.Record, LinkPumpState(fc, p.Number).value_or("")) << int(p.Number);
}

// Started with the data module's notices, the secondary's link host is
// their link while it runs: its own changes reach the main workstation.
TEST(StationLinkClientHost, TheHostIsTheDataModulesLinkWhileItRuns)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_notices");
    LinkPair link(dir + "/link.spool");
    EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
    pumps::testing::Station secondary;
    data::TEventLogServices log;
    TStationNotices notices;
    link.Serve([&] {
        link.client->Start(secondary.fc, log, &notices);
        return 0;
    });
    ASSERT_NE(notices.link, nullptr);
    EXPECT_TRUE(notices.Link().ClientExists());
    link.Serve([&] {
        notices.Link().TankLimitsChangedToMain(1);
        notices.Link().TankMeasuringToMain(1);
        notices.Link().TankSwitchedToMain(1);
        return 0;
    });
    ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.notifications.All().size() == 2; }));
    EXPECT_EQ(link.notifications.All(),
              (std::vector<std::string>{"1:arUpdateTankLimits", "1:arTankMeasuringEntered"}));
    ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.peerData.All().size() == 1; }));
    EXPECT_EQ(link.peerData.All(), std::vector<std::string>{"1:tank switched 1"});

    link.client->Stop();
    EXPECT_EQ(notices.link, nullptr) << "taken back";
    EXPECT_FALSE(notices.Link().ClientExists());
}

// The main workstation's administrator mode and the office's client
// balances reach the secondary as the main workstation's notices; asked
// again, the main workstation answers with the mode now in force.
TEST(StationLinkClientHost, TheMainsAdministratorModeAndClientBalancesReachTheSecondary)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_admin");
    Records told;
    TNetworkHandlerPorts clientPorts;
    clientPorts.Notification = [&told](std::uint32_t request, std::uint8_t peer) {
        told.Add(peer, core::AppRequestName(static_cast<std::uint8_t>(request)));
    };
    LinkPair link(dir + "/link.spool", nullptr, clientPorts);
    EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
    pumps::testing::Station secondary;
    data::TEventLogServices log;
    link.Serve([&] {
        link.client->Start(secondary.fc, log);
        return 0;
    });
    EXPECT_EQ(link.Serve([&] { return link.client->Client().GetAdminFlag(); }), 0);
    link.mainAdmin = true;
    ASSERT_TRUE(link.notices.Link().ServerRunning());
    link.notices.Link().AdminModeToClients();
    link.notices.Link().ClientBalancesToClients();
    ASSERT_TRUE(Pump(link.dispatcher, [&] { return told.All().size() == 2; }));
    EXPECT_EQ(told.All(), (std::vector<std::string>{"0:arAdminModeChanged", "0:arClientBalancesReceived"}));
    EXPECT_EQ(link.Serve([&] { return link.client->Client().GetAdminFlag(); }), 1);
}

// The main workstation gone: the data module goes on asking for the output
// block twice a second while the operator's box is open. The lost link is
// told once (in Russian) in the program log and the link window, the block
// stays on, and nothing is sent any more.
TEST(StationLinkClientHost, ALostLinkIsToldOnceWhileTheDataModuleKeepsAsking)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_lost");
    std::mutex m;
    std::vector<std::string> logged;
    const core::LogLineHook previous = core::SetOnLogLine([&](const std::string& line) {
        std::lock_guard<std::mutex> g(m);
        logged.push_back(line);
    });
    {
        LinkPair link(dir + "/link.spool");
        EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
        pumps::testing::Station secondary;
        data::TEventLogServices log;
        TStationNotices notices;
        link.Serve([&] {
            link.client->Start(secondary.fc, log, &notices);
            return 0;
        });
        ASSERT_FALSE(link.Serve([&] { return notices.Link().OutputBlockedOnMain(); }));
        link.server->Stop();
        const auto count = [&](const std::string& text) {
            std::lock_guard<std::mutex> g(m);
            int n = 0;
            for (const std::string& l : logged) n += l.find(text) != std::string::npos;
            return n;
        };
        // The first asks find the link gone; every later one is answered
        // here, blocked.
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(link.Serve([&] { return notices.Link().OutputBlockedOnMain(); }) || i == 0) << i;
        link.dispatcher.ProcessPending();
        EXPECT_EQ(count("Состояние блокировки отпуска не получено от главного рабочего места"), 1);
        EXPECT_EQ(count("link is not connected"), 0);
        const std::vector<std::string> lines = link.client->Window().LogLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) {
                                    return l.find("ПОТЕРЯ СВЯЗИ С ГЛАВНЫМ КОМПЬЮТЕРОМ") != std::string::npos;
                                }),
                  1);
        EXPECT_EQ(link.client->Window().ErrorText().rfind("Потеря связи с главным компьютером", 0), 0u);
        link.client->Stop();
    }
    core::SetOnLogLine(previous);
}

// The channel controllers of a secondary workstation reach the main
// computer through the running link: the forecourt lights' order arrives
// there, and the way goes with the link's stop.
TEST(StationLinkClientHost, TheChannelControllersWayToTheMainWhileItRuns)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_channels");
    LinkPair link(dir + "/link.spool");
    EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
    EXPECT_EQ(devices::ChannelLinkPort(), nullptr);
    pumps::testing::Station secondary;
    data::TEventLogServices log;
    link.Serve([&] {
        link.client->Start(secondary.fc, log);
        return 0;
    });
    ASSERT_NE(devices::ChannelLinkPort(), nullptr);
    link.Serve([&] {
        devices::TLightSwitch lights;
        lights.mainComputer = false;
        devices::SwitchForecourtLights(lights, true);
        return 0;
    });
    ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.notifications.All().size() == 1; }));
    EXPECT_EQ(link.notifications.All(), std::vector<std::string>{"1:arPumpLightOn"});
    link.client->Stop();
    EXPECT_EQ(devices::ChannelLinkPort(), nullptr) << "taken back";
}

// The level meter message of the main workstation reaches the remote
// channels of a secondary one; a tank it does not have, or measures itself,
// is skipped, and a cut message changes no channel it did not reach.
TEST(StationLinkClientHost, TheMainsLevelMeterStatesReachTheRemoteChannels)
{
    // Stable (1) at 1002 mm, raw 1001, temperature 20: the record's worked
    // example.
    const std::string rec = Bytes({2, 1, 9, 0x00, 0x80, 0x7A, 0x44, 0x00, 0x40, 0x7A, 0x44, 0x00, 0x00, 0xA0, 0x41});
    const auto entry = [&](int tank) { return std::string(1, static_cast<char>(tank)) + rec; };
    struct Case {
        const char* name;
        std::string payload;
        int taken;
        bool first, second;  // the remote channels of tanks 1 and 2 took it
    } cases[] = {
        {"one channel", Bytes({1}) + entry(1), 1, true, false},
        {"two channels", Bytes({2}) + entry(1) + entry(2), 2, true, true},
        {"a tank not here is skipped", Bytes({2}) + entry(9) + entry(2), 1, false, true},
        {"this workstation's own channel keeps its state", Bytes({2}) + entry(3) + entry(1), 1, true, false},
        {"no channels", Bytes({0}), 0, false, false},
        {"empty", "", 0, false, false},
        {"more announced than sent", Bytes({3}) + entry(1), 1, true, false},
        {"a cut record", Bytes({1}) + entry(1).substr(0, 6), 0, false, false},
        {"a cut second record", Bytes({2}) + entry(2) + entry(1).substr(0, 9), 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices::TLmChannelMap map;
        map.Add(std::make_unique<devices::TLmChannelRemote>(1));
        map.Add(std::make_unique<devices::TLmChannelRemote>(2));
        map.Add(std::make_unique<devices::TLmChannelLocal>(3, nullptr, 3, 5));
        EXPECT_EQ(ReadLinkLmStates(map, c.payload), c.taken);
        for (const auto& [tank, took] : {std::pair{1, c.first}, std::pair{2, c.second}}) {
            devices::TLmChannel& channel = *map.Find(tank);
            float level = 0, temperature = 0;
            EXPECT_EQ(channel.GetState(), took ? 1 : 0) << tank;
            EXPECT_EQ(channel.GetLevel(level), took) << tank;
            EXPECT_EQ(channel.GetTemperature(temperature), took) << tank;
            EXPECT_FLOAT_EQ(level, took ? 1002.0f : 0.0f) << tank;
            EXPECT_FLOAT_EQ(temperature, took ? 20.0f : 0.0f) << tank;
        }
        EXPECT_EQ(map.Find(3)->GetState(), 0) << "measured here, never written by the message";
    }
}

// The main workstation's valve message: each tank's valve once, as its
// channel controller has it, read by a secondary's controller into the
// same states and texts.
TEST(StationLinkClientHost, TheMainsValveStatesReachTheSecondarysController)
{
    devices::TCCDRemote main([](std::int32_t, bool) {});
    main.SetStateValue(3, devices::kCcdOn);
    main.SetStateValue(7, devices::kCcdCantOff);
    core::TpsMemStream texts;
    texts.PutWord(7);
    texts.PutByte(devices::kCcdCantOff);
    texts.PutStr("Клапан 7;не закрывается");
    texts.Reset();
    main.LoadStates(texts);
    // Tank valves 3, none, 7, 3 again and one the 16 bits cannot carry.
    const std::string payload = LinkCcdStates(main, {3, 0, 7, 3, 70000});
    core::TpsMemStream expected;
    expected.PutWord(3);
    expected.PutByte(devices::kCcdOn);
    expected.PutStr("");
    expected.PutWord(7);
    expected.PutByte(devices::kCcdCantOff);
    expected.PutStr("Клапан 7;не закрывается");
    EXPECT_EQ(payload, expected.DataAsString());

    devices::TCCDRemote secondary([](std::int32_t, bool) {});
    core::TReadOnlyMemStream in(payload.data(), static_cast<std::int64_t>(payload.size()));
    secondary.LoadStates(in);
    EXPECT_EQ(secondary.GetChannelState(3), devices::kCcdOn);
    EXPECT_EQ(secondary.GetChannelState(7), devices::kCcdCantOff);
    std::string text;
    secondary.GetChannelError(7, text);
    EXPECT_EQ(text, "Клапан 7;не закрывается");
    EXPECT_EQ(LinkCcdStates(main, {}), "") << "no valves, an empty message";
}

// The power service of the tests: notes each power-off asked of it.
class NotedPower : public os::IComputerPower {
public:
    int asked = 0;
    bool PowerOff(std::string& error) override
    {
        ++asked;
        error = "отказано";
        return false;
    }
};

// The main workstation's order to shut down reaches the secondary's window
// over the link and ends the workstation without an error: with the
// power-off flag the computer's power service is asked (the fake here);
// the link that breaks as the main goes down is no error then. A lost link
// without an order is shown and ends it with 1.
TEST(StationLinkClientHost, TheSecondaryObeysTheMainsShutdownOrder)
{
    struct Case {
        const char* name;
        bool order, powerOff;
        int code, powerAsked;
    } cases[] = {
        {"exit", true, false, 0, 0},
        {"power off", true, true, 0, 1},
        {"no order, the link lost", false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station::testing::TNotedBoxes boxes;
        core::SetDialogService(&boxes);
        NotedPower power;
        os::IComputerPower* previous = os::SetComputerPower(&power);
        const std::string dir = os::testing::FreshTestFolder("station_link_client_host_shutdown");
        {
            LinkPair link(dir + "/link.spool");
            EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
            pumps::testing::Station secondary;
            data::TEventLogServices log;
            link.Serve([&] {
                link.client->Start(secondary.fc, log);
                return 0;
            });
            ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.server->Server().IsWorkstationConnected(1); }));
            TNetworkHandlerLogic& window = link.client->Window();
            if (c.order)
                link.server->Server().ShutdownWorkstations(c.powerOff, "ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА");
            // The main workstation goes down: its link breaks.
            link.server->Stop();
            std::int64_t now = 0;
            ASSERT_TRUE(Pump(link.dispatcher, [&] {
                link.client->Tick(now += 1000);
                return window.Ending() != TNetworkHandlerLogic::TEnding::None &&
                       (!c.order || window.ShutdownOrdered());
            }));
            EXPECT_EQ(window.ShutdownOrdered(), c.order);
            EXPECT_EQ(EndOnLinkEnding(window), c.code);
            EXPECT_EQ(power.asked, c.powerAsked);
            EXPECT_EQ(boxes.Texts().find("Потеря связи с главным компьютером") != std::string::npos, !c.order)
                << boxes.Texts();
        }
        os::SetComputerPower(previous);
        core::SetDialogService(nullptr);
    }
}

// A configuration package from the office installed on the main
// workstation is announced over the link: the secondary shows its wait
// window while the package installs and reads the tables of the change
// mask again after it; a failed install closes the window and reads
// nothing. The announcements are the office link's, in the order the data
// module's inbox check makes them.
TEST(StationLinkClientHost, TheMainsConfigurationPackageIsAnnouncedToTheSecondary)
{
    struct Case {
        const char* name;
        bool fail;
        std::vector<std::uint32_t> reloaded;
    } cases[] = {
        {"installed", false, {0x40000004u}},
        {"failed", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("station_link_config_announced");
        std::vector<std::uint32_t> reloaded;
        TNetworkHandlerPorts secondaryPorts;
        secondaryPorts.ConfigUpdated = [&reloaded](std::uint32_t mask) { reloaded.push_back(mask); };
        LinkPair link(dir + "/link.spool", nullptr, secondaryPorts);
        EXPECT_EQ(link.Serve([&] { return link.client->Connect(); }), 1);
        pumps::testing::Station secondary;
        data::TEventLogServices log;
        link.Serve([&] {
            link.client->Start(secondary.fc, log);
            return 0;
        });
        ASSERT_TRUE(Pump(link.dispatcher, [&] { return link.server->Server().IsWorkstationConnected(1); }));

        core::TExchangeFolders folders;
        folders.InitBoxPaths(dir + "/boxes");
        TOfficeLink office(nullptr, folders, [] { return 7; });
        office.SetAnnouncements({[&] { link.server->Server().BroadcastUpdatingConfig(); },
                                 [&](std::uint64_t mask) {
                                     link.server->Server().BroadcastConfigUpdated(static_cast<std::uint32_t>(mask));
                                 }});
        const TNetworkHandlerLogic& window = link.client->Window();
        bool waitShown = false;
        office.SetInstaller([&](const std::string&) -> std::uint64_t {
            waitShown = Pump(link.dispatcher, [&] { return !window.ConfigWaitLines().empty(); });
            if (c.fail) throw rtl::Exception("архив поврежден");
            return 0x40000004u;
        });
        os::testing::WriteFileBytes(folders.InboundDirName() + "/7-config.new", "package");
        std::string package;
        ASSERT_TRUE(office.TakeNewConfig(package));
        IOfficeLink& asked = office;
        asked.BroadcastUpdatingConfig();
        std::uint64_t mask = 0;
        try {
            mask = asked.InstallConfig(package);
        } catch (const rtl::Exception&) {
        }
        asked.BroadcastConfigUpdated(mask);
        EXPECT_TRUE(waitShown) << "the wait window while the package installs";
        EXPECT_EQ(window.ConfigWaitLines(),
                  std::vector<std::string>({"Подождите, пожалуйста. Происходит обновление конфигурации.",
                                            "НЕ ВЫКЛЮЧАЙТЕ КОМПЬЮТЕР!"}));
        ASSERT_TRUE(Pump(link.dispatcher, [&] { return window.ConfigWaitLines().empty(); }));
        // A reload would have come with the same message that closed the window.
        link.dispatcher.ProcessPending();
        EXPECT_EQ(reloaded, c.reloaded);
    }
}

TEST(StationLinkClientHost, ARefusedConnectionRaises)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_client_host_refused");
    rtl::HeadlessDispatcher dispatcher;
    TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = 1;  // nobody listens there
    c.AnswerBindAddress = "127.0.0.1";
    c.Key = std::string(32, 'K');
    c.ConnectMs = 500;
    // A failed attempt is tried again until the wait is given up: given up
    // at the first pause. The attempts are told in the link window.
    TStationLinkClientHost* told = nullptr;
    c.Cancelled = [&told] {
        if (!told) return false;
        const std::vector<std::string> lines = told->Window().LogLines();
        return !lines.empty() && lines.back().find(" Пауза...") != std::string::npos;
    };
    TStationLinkClientHost host(c, dir + "/link.spool", {}, dispatcher);
    told = &host;
    EXPECT_ANY_THROW(host.Connect());
    const std::vector<std::string> status = host.Window().LogLines();
    ASSERT_GE(status.size(), 3u);
    // Each line after the window's time stamp.
    EXPECT_NE(status[1].find(" Соединение с компьютером 127.0.0.1, порт 1 (попытка №1)"), std::string::npos)
        << status[1];
    EXPECT_NE(status[2].find(" ОШИБКА: "), std::string::npos) << status[2];
    EXPECT_FALSE(host.Running());
    host.Stop();
}

// What the link's messages do to the station data.
class LinkEffects : public station::testing::ServicesFixture {
protected:
    std::vector<std::string> lines;
    core::LogLineHook previous;
    std::vector<timespec> clockSets;
    bool clockWorks = true;
    os::WallClockSetter previousClock;

    void SetUp() override
    {
        ServicesFixture::SetUp();
        previous = core::SetOnLogLine([this](const std::string& line) { lines.push_back(line); });
        previousClock = os::ReplaceWallClockSetter([this](const timespec& t) {
            clockSets.push_back(t);
            return clockWorks;
        });
    }
    void TearDown() override
    {
        os::ReplaceWallClockSetter(previousClock);
        core::SetOnLogLine(previous);
        ServicesFixture::TearDown();
    }
    bool Logged(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(LinkEffects, TheMainWorkstationsClockIsTakenWhenItIsMoreThanThreeSecondsAway)
{
    const double now = rtl::EncodeDate(2026, 12, 17).Value() + 0.5;
    const double second = 1.0 / 86400;
    struct Case {
        const char* name;
        double server;
        bool works;
        bool set;
        const char* logged;
    } cases[] = {
        {"same time", now, true, false, nullptr},
        {"three seconds are close enough", now + 3 * second, true, false, nullptr},
        {"five seconds ahead", now + 5 * second, true, true, "Время компьютера синхронизировано со временем сервера"},
        {"a minute behind", now - 60 * second, true, true, "Время компьютера синхронизировано со временем сервера"},
        {"the clock refuses", now + 60 * second, false, true,
         "Не удалось синхронизировать время компьютера со временем сервера."},
        {"not a number", std::nan(""), true, false, nullptr},
        {"infinite", INFINITY, true, false, nullptr},
        {"before the calendar", -5, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        clockSets.clear();
        clockWorks = c.works;
        TLinkStationEffects effects(*data, &services->EventLog());
        effects.Now = [now] { return rtl::TDateTime(now); };
        // As the data message carries it: the request byte and the double.
        std::string payload(1, static_cast<char>(core::arSyncTime));
        payload.append(reinterpret_cast<const char*>(&c.server), 8);
        effects.DataFromPeer(0, payload);
        EXPECT_EQ(clockSets.size(), c.set ? 1u : 0u);
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
}

TEST_F(LinkEffects, PricesAreReloadedOnTheNotice)
{
    connection->Exec("UPDATE prodstat SET Price = 61.5 WHERE ProductCode = 95", {});
    pumps::TProductState* product = data->Forecourt().products.Find(95);
    ASSERT_NE(product, nullptr);
    TLinkStationEffects effects(*data, &services->EventLog());
    // The pumps take the new price from their controllers: the pollers
    // turn while the notice is handled.
    const auto handled = [&](std::uint32_t request) {
        auto done = std::async(std::launch::async, [&] { effects.Notification(request, 1); });
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            for (pumps::TPumpPoller* poller : pumps::PumpPollers())
                poller->RunOnce();
        done.get();
    };
    // A notice of another kind leaves the prices alone.
    handled(core::arPumpLightOn);
    EXPECT_NE(product->GetPrice(), rtl::Currency::FromDouble(61.5));
    handled(core::arUpdatePrices);
    EXPECT_EQ(product->GetPrice(), rtl::Currency::FromDouble(61.5));
    EXPECT_TRUE(Logged("Уведомление arUpdatePrices от рабочего места 1"));
}

// The main workstation switched pumps on and off: a secondary takes the
// pumps' on-line states from the station's pumpstat, its fuelling points
// take their enabled pumps again and its views hear of it; a pump out of
// service for good stays so, and the same states again change nothing.
TEST_F(LinkEffects, SwitchedPumpsAreTakenOnTheNotice)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_GE(fc.pumps.Count(), 3u);
    pumps::TPump* off = fc.pumps.Items()[0];
    pumps::TPump* broken = fc.pumps.Items()[1];
    broken->PermanentOutOfService = true;
    ASSERT_TRUE(off->IsEnabled());
    int notices = 0;
    core::TDependent listener;
    listener.OnUpdate = [&notices](core::TDependent*, void*) { ++notices; };
    listener.SetModel(&evts->FuelingPointsChanged);
    connection->Exec("UPDATE pumpstat SET OnLine = 0 WHERE PumpNo = ?", {rtl::Variant(off->ID())});
    connection->Exec("UPDATE pumpstat SET OnLine = 1 WHERE PumpNo = ?", {rtl::Variant(broken->ID())});
    TLinkStationEffects effects(*data, &services->EventLog());
    effects.Notification(core::arPumpsSwitched, 0);
    EXPECT_FALSE(off->IsEnabled());
    EXPECT_FALSE(broken->IsEnabled()) << "out of service for good";
    EXPECT_TRUE(fc.pumps.Items()[2]->IsEnabled());
    EXPECT_EQ(notices, 1);
    for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items())
        for (pumps::TPump* pump : point->EnabledPumps())
            EXPECT_NE(pump, off) << "its fuelling point let it go";
    effects.Notification(core::arPumpsSwitched, 0);
    EXPECT_EQ(notices, 1) << "nothing changed the second time";
    EXPECT_TRUE(Logged("Уведомление arPumpsSwitched от рабочего места 0"));
    listener.SetModel(nullptr);
}

// The main workstation's notice of its administrator mode: the secondary
// asks again (the hook); without the hook, and on the other notices, the
// hook is not called.
TEST_F(LinkEffects, TheMainsAdministratorModeIsAskedAgainOnTheNotice)
{
    TLinkStationEffects effects(*data, &services->EventLog());
    effects.Notification(core::arAdminModeChanged, 0);
    int asked = 0;
    effects.AdminModeChanged = [&asked] { ++asked; };
    for (std::uint32_t request : {core::arClientBalancesReceived, core::arTankMeasuringEntered, core::arPumpLightOff})
        effects.Notification(request, 0);
    EXPECT_EQ(asked, 0);
    effects.Notification(core::arAdminModeChanged, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Logged("Уведомление arAdminModeChanged от рабочего места 0"));
}

// A secondary whose link was lost while it received fuel into a tank: the
// main workstation lets the tank go, and the tank's pumps, held for the
// delivery, sell again; another workstation's delivery goes on.
TEST_F(LinkEffects, AGoneWorkstationsDeliveryLetsItsTankAndItsPumpsGo)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_GE(fc.tanks.Items().size(), 2u);
    pumps::TTank* gone = fc.tanks.Items()[0];
    pumps::TTank* other = fc.tanks.Items()[1];
    std::vector<pumps::TPump*> held;
    for (pumps::TPump* p : fc.pumps.Items())
        if (p->TankNo() == gone->TankNo) held.push_back(p);
    ASSERT_FALSE(held.empty());
    // Run on a worker while the pumps' pollers turn, as the main thread's
    // requests are served by them.
    const auto whileTurning = [this](const std::function<void()>& work) {
        auto done = std::async(std::launch::async, work);
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            Turn();
        done.get();
    };
    const auto inputs = [&held] {
        int n = 0;
        for (pumps::TPump* p : held) n += p->GetCtlState() == pumps::psInputProduct;
        return n;
    };
    ASSERT_TRUE(gone->Capture(2));
    ASSERT_TRUE(other->Capture(3));
    whileTurning([&] {
        for (pumps::TPump* p : held) p->StartProductInput();
    });
    for (int i = 0; i < 50 && inputs() < static_cast<int>(held.size()); ++i)
        Turn();
    ASSERT_EQ(inputs(), static_cast<int>(held.size()));

    TMainLinkWindow window({}, &fc);
    // The other workstation's going changes nothing of this delivery.
    whileTurning([&] { window.ReleaseCaptures(3); });
    EXPECT_EQ(other->LockOwner(), -1);
    EXPECT_EQ(gone->LockOwner(), 2);
    EXPECT_EQ(inputs(), static_cast<int>(held.size()));
    whileTurning([&] { window.ReleaseCaptures(2); });
    for (int i = 0; i < 50 && inputs() > 0; ++i)
        Turn();
    EXPECT_EQ(gone->LockOwner(), -1);
    EXPECT_EQ(inputs(), 0) << "the gone workstation's tank sells again";
}

// The main workstation's word on a tank's calibration point: a secondary
// takes the flag, so that its pumps on the tank wait as the main's do; the
// main workstation keeps its own (a message of its own sent back changes
// nothing); a tank the station does not have is passed over.
TEST_F(LinkEffects, ATanksCalibrationFlagIsTakenFromTheMainWorkstation)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_FALSE(fc.tanks.Items().empty());
    pumps::TTank* tank = fc.tanks.Items().front();
    const auto message = [](int tankNo, int flag) {
        return std::string{static_cast<char>(core::arCollectingGradData), static_cast<char>(tankNo),
                           static_cast<char>(flag)};
    };
    struct Case {
        const char* name;
        bool main;
        int tankNo;  // 0: the tank's own
        int flag;
        bool due;
    } cases[] = {
        {"due on the secondary", false, 0, 1, true},
        {"no longer due", false, 0, 0, false},
        {"due again", false, 0, 1, true},
        {"a tank the station does not have", false, 200, 0, true},
        {"the main workstation keeps its own", true, 0, 0, true},
    };
    const bool wasMain = fc.site.mainComputer;
    TLinkStationEffects effects(*data, &services->EventLog());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fc.site.mainComputer = c.main;
        EXPECT_NO_THROW(effects.DataFromPeer(0, message(c.tankNo ? c.tankNo : tank->TankNo, c.flag)));
        EXPECT_EQ(tank->CalibrationPointDue(), c.due);
    }
    fc.site.mainComputer = wasMain;
}

TEST_F(LinkEffects, MalformedDataMessagesChangeNothingAndRaiseNothing)
{
    const auto b = [](std::initializer_list<int> bytes) {
        std::string s;
        for (int x : bytes) s.push_back(static_cast<char>(x));
        return s;
    };
    struct Case {
        const char* name;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"record request alone", b({core::arRecordEvent})},
        {"record of garbage", b({core::arRecordEvent, 0xFF, 0x00, 0x13})},
        {"record notification without a record", b({core::arDataEventNotification, 2})},
        {"record notification of garbage", b({core::arDataEventNotification, 2, 0x7F, 0x7F, 0x7F})},
        {"clock too short", b({core::arSyncTime, 1, 2, 3})},
        {"tank switch without a pump", b({core::arTankSwitched})},
        {"tank switch of no such pump", b({core::arTankSwitched, 200})},
        {"calibration flag without a flag", b({core::arCollectingGradData, 1})},
        {"calibration flag of no such tank", b({core::arCollectingGradData, 200, 1})},
        {"unknown request", b({0x7E, 1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clockSets.clear();
        TLinkStationEffects effects(*data, &services->EventLog());
        EXPECT_NO_THROW(effects.DataFromPeer(1, c.payload));
        EXPECT_NO_THROW(effects.RecordEvent(1, c.payload));
        EXPECT_TRUE(clockSets.empty());
    }
}

}  // namespace secondary_link_test
