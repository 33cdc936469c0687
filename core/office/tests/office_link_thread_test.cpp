// The office link thread over loopback TCP: the office calls in, and the
// station calls the office at a send request; the link state, the session
// information and the events follow each session.
#include "core/office/office_link_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/channels/tcp_channel.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/tests/test_office.h"
#include "platform/os/tests/test_folder.h"

namespace {

using namespace core;
using core::testing::TestOffice;

struct QuietStation : IOfficeStation {
    std::int32_t RudID() override { return 7; }
    void BuildConnectionRecord(std::uint8_t (&)[kConnectionRecordSize]) override {}
    void InstallNewRudID(std::int32_t) override {}
};

class OfficeLinkThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders.InitBoxPaths(os::testing::FreshTestFolder("office_thread_boxes"));
        keys = std::make_unique<TOfficeKeyStore>(os::testing::FreshTestFolder("office_thread_install"));
        keys->SetKey(5, office.pub);
    }
    TestOffice office;
    TExchangeFolders folders;
    std::unique_ptr<TOfficeKeyStore> keys;
    QuietStation station;
};

TEST_F(OfficeLinkThreadTest, TheOfficeCallsIn)
{
    TOfficeLinkSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.listenPort = 0;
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

TEST_F(OfficeLinkThreadTest, TheStationCallsTheOffice)
{
    TServerSocket officeServer;
    TOfficeLinkSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.listenPort = 0;
    settings.serverHost = "127.0.0.1";
    settings.serverPort = officeServer.Open(0, 5, "127.0.0.1");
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

}  // namespace
