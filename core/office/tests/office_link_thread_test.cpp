// The office link thread over loopback TCP: the office calls in, and the
// station calls the office at a send request and when its schedule says a
// session is due (on a test clock), and calls a neighbouring station that
// has files waiting; the link state, the session information, the events
// and the kept session time follow each session.
#include "core/office/office_link_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "core/base/runtime/main_thread_calls.h"
#include "core/channels/dial_up_service.h"
#include "core/channels/pipe_channel.h"
#include "core/channels/tcp_channel.h"
#include "core/channels/tests/serial_test_support.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/tests/test_office.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/tests/watchdog.h"

namespace {

using namespace core;
using core::testing::TestOffice;

struct QuietStation : IOfficeStation {
    explicit QuietStation(std::int32_t id = 7) : id(id) {}
    std::int32_t id;
    std::int32_t RudID() override { return id; }
    void BuildConnectionRecord(std::uint8_t (&)[kConnectionRecordSize]) override {}
    void InstallNewRudID(std::int32_t) override {}
    void PeerSessionStarted(std::int32_t peer) override { peerStarted = peer; }
    std::atomic<int> peerStarted{-1};
};

class OfficeLinkThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders.InitBoxPaths(os::testing::FreshTestFolder("office_thread_boxes"));
        keys = std::make_unique<TOfficeKeyStore>(os::testing::FreshTestFolder("office_thread_install"));
        keys->SetKey(5, office.pub);
    }
    // The station listens on a free loopback port.
    static TOfficeLinkSettings OnLoopback()
    {
        TOfficeLinkSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.listenPort = 0;
        return settings;
    }
    // ... and calls the office listening on officeServer.
    static TOfficeLinkSettings CallingTheOffice(TServerSocket& officeServer)
    {
        TOfficeLinkSettings settings = OnLoopback();
        settings.serverHost = "127.0.0.1";
        settings.serverPort = officeServer.Open(0, 5, "127.0.0.1");
        return settings;
    }

    TestOffice office;
    TExchangeFolders folders;
    std::unique_ptr<TOfficeKeyStore> keys;
    QuietStation station;
};

TEST_F(OfficeLinkThreadTest, TheOfficeCallsIn)
{
    TOfficeLinkSettings settings = OnLoopback();
    TOfficeLinkThread link(settings, folders, *keys, station);
    std::atomic<int> stateInSession{-1}, after{0}, failed{0};
    link.OnBeforeSession = [&](const TLinkSessionInfo& info) {
        stateInSession = link.LinkState();
        EXPECT_EQ(info.session, 1);
        EXPECT_EQ(info.inboundDir, folders.UserInboundDirName());
    };
    link.OnAfterSession = [&](const TLinkSessionInfo& info) {
        EXPECT_FALSE(info.failed);
        ++after;
    };
    link.OnSessionFailed = [&](const TLinkSessionInfo&) { ++failed; };
    link.Start();
    EXPECT_EQ(link.LinkState(), 0);
    EXPECT_FALSE(link.OutgoingLinkConfigured());
    office.Connect(link.ListenPort());
    office.Establish(5);
    EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
    while (after == 0) std::this_thread::yield();
    EXPECT_EQ(stateInSession.load(), 2);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(link.LastSessionTime().Value(), 0);
    EXPECT_EQ(link.Sessions(), 1);
    link.Stop();
}

// The exit tells the thread to end and waits a bounded time: a session
// that does not end within it is left running (false), and one that ends
// lets the wait close the link.
TEST_F(OfficeLinkThreadTest, TheExitsWaitForTheSessionIsBounded)
{
    TOfficeLinkSettings settings = OnLoopback();
    TOfficeLinkThread link(settings, folders, *keys, station);
    std::mutex hold;
    std::unique_lock<std::mutex> held(hold);
    std::atomic<bool> inSession{false};
    link.OnBeforeSession = [&](const TLinkSessionInfo&) {
        inSession = true;
        std::lock_guard<std::mutex> wait(hold);  // a session that hangs until let go
    };
    link.Start();
    office.Connect(link.ListenPort());
    while (!inSession) std::this_thread::yield();
    link.Terminate();
    EXPECT_FALSE(link.WaitStopped(100)) << "the session still runs";
    EXPECT_EQ(link.LinkState(), 2);
    held.unlock();
    EXPECT_TRUE(link.WaitStopped(30000));
    EXPECT_TRUE(link.WaitStopped(0)) << "and again once it ended";
}

// A station whose end of session asks the main thread for its hooks, as the
// workstation's does.
struct HookedStation : QuietStation {
    void AfterSession(std::int32_t, bool) override
    {
        entered = true;
        core::DoInUI([this] { hooksRan = true; });
    }
    std::atomic<bool> entered{false}, hooksRan{false};
};

// The exit stops the link from the main thread while the session's end waits
// there for its hooks: the stop keeps serving the main thread, so both end
// and the hooks run. A plain join waited for a thread that waited for it.
TEST_F(OfficeLinkThreadTest, StoppingWhileTheSessionsEndWaitsForTheMainThread)
{
    struct TCase {
        const char* name;
        bool bounded;  // the exit's bounded wait, else Stop
    };
    for (const TCase& c : {TCase{"Stop", false}, TCase{"WaitStopped", true}}) {
        SCOPED_TRACE(c.name);
        rtl::testing::ScopedDispatcher dispatcher;
        HookedStation hooked;
        {
            rtl::testing::Watchdog watchdog(c.name);
            TOfficeLinkThread link(OnLoopback(), folders, *keys, hooked);
            link.Start();
            office.Connect(link.ListenPort());
            office.Establish(5);
            EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
            // The main thread does not serve until it stops the link.
            while (!hooked.entered) std::this_thread::yield();
            if (c.bounded)
                EXPECT_TRUE(link.WaitStopped(30000));
            else
                link.Stop();
            EXPECT_TRUE(hooked.hooksRan.load());
        }
        office.Close();
    }
}

TEST_F(OfficeLinkThreadTest, TheStationCallsTheOffice)
{
    TServerSocket officeServer;
    TOfficeLinkSettings settings = CallingTheOffice(officeServer);
    TOfficeLinkThread link(settings, folders, *keys, station);
    std::atomic<int> after{0};
    link.OnAfterSession = [&](const TLinkSessionInfo&) { ++after; };
    link.Start();
    EXPECT_TRUE(link.OutgoingLinkConfigured());
    link.RequestToSendData();
    std::unique_ptr<TTcpSocket> call = officeServer.AcceptChannel(10000);
    ASSERT_NE(call, nullptr);
    office.Adopt(std::move(call));
    office.Establish(5);
    EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
    while (after == 0) std::this_thread::yield();
    EXPECT_GT(link.LastSessionTime().Value(), 0);
    // A request while the call is still being wound up is ignored; once the
    // link is idle again the next request starts the next call.
    while (link.LinkState() != 0) std::this_thread::yield();
    link.RequestToSendData();
    call = officeServer.AcceptChannel(10000);
    ASSERT_NE(call, nullptr);
    office.Adopt(std::move(call));
    office.Establish(5);
    EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
    while (after < 2) std::this_thread::yield();
    EXPECT_EQ(link.Sessions(), 2);
    link.Stop();
}

// Waits for a condition another thread makes true; false when it does not
// come within a minute (the test then fails instead of hanging).
template <class F>
bool Eventually(F condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The dial-up connections as a fake service: its entries, which are up,
// and the dials it was asked for with the code each answers.
class FakeDialUp : public TDialUpService {
public:
    std::vector<std::string> entries;
    std::vector<std::string> connected;
    std::int32_t dialResult = 0;
    std::mutex lock;
    std::vector<std::string> dialled;
    bool ListEntries(std::vector<std::string>& names) override
    {
        names = entries;
        return true;
    }
    bool EntryProperties(const std::string&, TDialUpProperties&) override { return true; }
    bool ActiveConnections(std::vector<std::string>& names) override
    {
        std::lock_guard<std::mutex> l(lock);
        names = connected;
        return true;
    }
    std::int32_t Dial(const std::string& name) override
    {
        std::lock_guard<std::mutex> l(lock);
        dialled.push_back(name);
        if (dialResult == 0) connected.push_back(name);
        return dialResult;
    }
    std::int32_t HangUp(const std::string&) override { return 0; }
    std::vector<std::string> Dialled()
    {
        std::lock_guard<std::mutex> l(lock);
        return dialled;
    }
};

// The entry a call to the office dials first: the one its address names,
// else the registry's default Internet entry when the table has it, else
// the table's first; none without entries.
TEST_F(OfficeLinkThreadTest, TheDialUpEntryOfTheOfficeCall)
{
    core::testing::RegistryScope registry("office_dialup_entry");
    const struct {
        const char* name;
        const char* named;         // of the office's address
        const char* defaultEntry;  // the registry's DefaultInternet; nullptr: none
        std::vector<std::string> entries;
        const char* chosen;
    } cases[] = {
        {"named by the address", "Office VPN", "Home", {"Home", "Office VPN"}, "Office VPN"},
        {"the registry's default", "", "Office VPN", {"Home", "Office VPN"}, "Office VPN"},
        {"a default the table lacks", "", "Gone", {"Home", "Office VPN"}, "Home"},
        {"no default: the first", "", nullptr, {"Home", "Office VPN"}, "Home"},
        {"no entries", "", "Home", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        os::TRegistry machine(os::RegRoot::LocalMachine);
        ASSERT_TRUE(machine.OpenKey("Software\\Microsoft\\RAS AutoDial\\Default", true));
        if (c.defaultEntry)
            machine.WriteString("DefaultInternet", c.defaultEntry);
        else
            machine.DeleteValue("DefaultInternet");
        TServerSocket officeServer;
        TOfficeLinkSettings settings = CallingTheOffice(officeServer);
        settings.dialUpEntry = c.named;
        auto dialUp = std::make_shared<FakeDialUp>();
        dialUp->entries = c.entries;
        TOfficeLinkThread link(settings, folders, *keys, station);
        link.SetDialUpService(dialUp);
        link.Start();
        EXPECT_EQ(link.DialUpEntry(), c.chosen);
        link.Stop();
    }
}

// Before the call to the office the entry is dialled when it is down, not
// when it is up; a failed dial is logged and the call goes on all the same.
TEST_F(OfficeLinkThreadTest, TheStationDialsUpBeforeItCallsTheOffice)
{
    const struct {
        const char* name;
        bool up;
        std::int32_t result;
        std::vector<std::string> dialled;
    } cases[] = {
        {"down: dialled", false, 0, {"Office VPN"}},
        {"up: not dialled", true, 0, {}},
        {"a failed dial: the call goes on", false, 2, {"Office VPN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TServerSocket officeServer;
        TOfficeLinkSettings settings = CallingTheOffice(officeServer);
        settings.dialUpEntry = "Office VPN";
        auto dialUp = std::make_shared<FakeDialUp>();
        dialUp->entries = {"Office VPN"};
        if (c.up)
            dialUp->connected = {"Office VPN"};
        dialUp->dialResult = c.result;
        TOfficeLinkThread link(settings, folders, *keys, station);
        link.SetDialUpService(dialUp);
        std::atomic<int> after{0};
        link.OnAfterSession = [&](const TLinkSessionInfo&) { ++after; };
        link.Start();
        link.RequestToSendData();
        std::unique_ptr<TTcpSocket> call = officeServer.AcceptChannel(10000);
        ASSERT_NE(call, nullptr) << "the office is called";
        EXPECT_EQ(dialUp->Dialled(), c.dialled);
        office.Adopt(std::move(call));
        office.Establish(5);
        EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
        EXPECT_TRUE(Eventually([&] { return after > 0; }));
        link.Stop();
    }
}

TEST(OfficeLinkSchedule, ScheduledSessionDue)
{
    const TTimeScheduler shoot(TTimeSchedule("LinesCount=1\nShootTime1=480"));
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 14, 8, 5, 0, 0);
    const rtl::TDateTime yesterday = rtl::EncodeDateTime(2026, 12, 13, 9, 0, 0, 0);
    struct Row {
        const char* name;
        const TTimeScheduler* schedule;
        bool mayStart;
        rtl::TDateTime lastSuccess, lastStart;
        bool due;
    } rows[] = {
        {"no schedule", nullptr, true, yesterday, {}, false},
        {"sessions may not start", &shoot, false, yesterday, {}, false},
        {"ran today after 08:00", &shoot, true, rtl::EncodeDateTime(2026, 12, 14, 8, 1, 0, 0), {}, false},
        {"after a successful session", &shoot, true, yesterday, {}, true},
        {"a failed start 10 s ago", &shoot, true, yesterday, rtl::EncodeDateTime(2026, 12, 14, 8, 4, 50, 0), false},
        {"a failed start 30 s ago", &shoot, true, yesterday, rtl::EncodeDateTime(2026, 12, 14, 8, 4, 30, 0), false},
        {"a failed start 31 s ago", &shoot, true, yesterday, rtl::EncodeDateTime(2026, 12, 14, 8, 4, 29, 0), true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ScheduledSessionDue(r.schedule, r.mayStart, r.lastSuccess, r.lastStart, now), r.due) << r.name;
}

TEST(OfficeLinkSchedule, ReadLinkSchedule)
{
    const std::string dir = os::testing::FreshTestFolder("office_link_schedule");
    EXPECT_EQ(ReadLinkSchedule(dir), nullptr);
    os::testing::WriteFileBytes(dir + "/LinkSched.ini", "LinesCount=1\r\nStartTime1=9:00\r\nEndTime1=x\r\n");
    EXPECT_EQ(ReadLinkSchedule(dir), nullptr);
    os::testing::WriteFileBytes(dir + "/LinkSched.ini", "LinesCount=1\r\nShootTime1=480\r\n");
    const std::unique_ptr<TTimeScheduler> schedule = ReadLinkSchedule(dir);
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(schedule->Schedule().Lines().size(), 1u);
}

TEST_F(OfficeLinkThreadTest, TheScheduleCallsTheOfficeAndTheSessionTimeIsKept)
{
    core::testing::RegistryScope registryFolders("office_thread_registry");
    const char* const key = "Software\\Nirtek Systems\\OfficeLinkTest";
    // The clock of the schedule stands at 08:05 until the test moves it.
    std::atomic<double> clock{rtl::EncodeDateTime(2026, 12, 14, 8, 5, 0, 0).Value()};
    TServerSocket officeServer;
    TOfficeLinkSettings settings = CallingTheOffice(officeServer);
    settings.sessionTimeKey = key;
    settings.now = [&clock] { return rtl::TDateTime(clock.load()); };
    {
        TOfficeLinkThread link(settings, folders, *keys, station);
        link.SetSchedule(std::make_unique<TTimeScheduler>(TTimeSchedule("LinesCount=1\nShootTime1=480")));
        std::atomic<int> after{0};
        link.OnAfterSession = [&](const TLinkSessionInfo&) { ++after; };
        link.Start();
        // The start counts as a session start: the first scheduled call
        // waits more than 30 seconds after it.
        clock = rtl::EncodeDateTime(2026, 12, 14, 8, 5, 31, 0).Value();
        std::unique_ptr<TTcpSocket> call = officeServer.AcceptChannel(60000);
        ASSERT_NE(call, nullptr);
        office.Adopt(std::move(call));
        office.Establish(5);
        EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
        ASSERT_TRUE(Eventually([&] { return after > 0; }));
        EXPECT_DOUBLE_EQ(link.LastSessionTime().Value(), clock.load());
        link.Stop();
    }
    os::TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(key));
    EXPECT_DOUBLE_EQ(registry.ReadFloat("LastSessionTime"), clock.load());
    // The next start reads it back.
    TOfficeLinkThread again(settings, folders, *keys, station);
    again.Start();
    EXPECT_DOUBLE_EQ(again.LastSessionTime().Value(), clock.load());
    again.Stop();
}

TEST_F(OfficeLinkThreadTest, AStationCallsItsNeighbourWithFilesBothWays)
{
    // Station 8 listens; station 7 lists it in its peer.cnf and has a file
    // for it, and 8 has one for 7.
    TExchangeFolders other;
    other.InitBoxPaths(os::testing::FreshTestFolder("office_thread_peer_boxes"));
    QuietStation eight(8);
    TOfficeLinkSettings calledSettings;
    calledSettings.bindAddress = "127.0.0.1";
    calledSettings.listenPort = 0;
    TOfficeLinkThread called(calledSettings, other, *keys, eight);
    called.SetPeerLink(ParsePeerLinkConfig("secret\n", 8));
    called.Start();

    const std::string forEight(70000, 'e'), forSeven(3000, 's');
    os::testing::WriteFileBytes(folders.FolderOfKind(ekUser, false, 8) + "/to8.txt", forEight);
    os::testing::WriteFileBytes(other.FolderOfKind(ekUser, false, 7) + "/to7.txt", forSeven);
    TOfficeLinkSettings settings = OnLoopback();
    settings.peerPort = called.ListenPort();
    TOfficeLinkThread link(settings, folders, *keys, station);
    link.SetPeerLink(ParsePeerLinkConfig("other\n8 tcp:127.0.0.1 secret\n", 7));
    std::atomic<int> peerSeen{-1}, after{0}, failed{0};
    link.OnBeforeSession = [&](const TLinkSessionInfo& info) {
        peerSeen = info.peer;
        EXPECT_EQ(info.inboundDir, folders.FolderOfKind(ekUser, true, 8));
    };
    link.OnAfterSession = [&](const TLinkSessionInfo& info) {
        failed += info.failed;
        ++after;
    };
    link.Start();
    ASSERT_TRUE(Eventually([&] { return after > 0; }));
    EXPECT_EQ(peerSeen.load(), 8);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(station.peerStarted.load(), 8) << "the caller's plug-ins hear of the neighbour";
    EXPECT_EQ(eight.peerStarted.load(), -1) << "the called side is served, it does not call";
    EXPECT_EQ(os::testing::ReadFileBytes(other.FolderOfKind(ekUser, true, 7) + "/to8.txt"), forEight);
    EXPECT_EQ(os::testing::ReadFileBytes(folders.FolderOfKind(ekUser, true, 8) + "/to7.txt"), forSeven);
    EXPECT_FALSE(os::FileExists(folders.FolderOfKind(ekUser, false, 8) + "/to8.txt"));
    EXPECT_EQ(link.CurrentPeer(), 0);
    link.Stop();
    called.Stop();
}

TEST_F(OfficeLinkThreadTest, TheOfficeCallsInOnTheNamedPipe)
{
    TOfficeLinkSettings settings;
    settings.pipeName = "officelink_test_" + std::to_string(::getpid());
    TOfficeLinkThread link(settings, folders, *keys, station);
    std::atomic<int> after{0}, failed{0};
    link.OnAfterSession = [&](const TLinkSessionInfo& info) {
        failed += info.failed;
        ++after;
    };
    link.Start();
    // Two calls one after the other: the pipe stays for the next one.
    for (int call = 1; call <= 2; ++call) {
        TClientPipe pipe;
        pipe.Open(settings.pipeName, false, false, 5000);
        office.Connection().SetChannel(&pipe);
        office.Connection().SetCoder(nullptr);
        office.Establish(5);
        EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
        ASSERT_TRUE(Eventually([&] { return after == call; })) << call;
        office.Connection().SetChannel(nullptr);
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(link.Sessions(), 2);
    link.Stop();
}

}  // namespace
