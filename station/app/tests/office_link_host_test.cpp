// The office link on a demo station's main computer: started only when the
// settings name an office; then the test office calls in over loopback and
// takes the event package the event log handed to the outbox.
#include "station/app/office_link_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <memory>

#include "core/base/runtime/program_options.h"
#include "core/base/system/search_paths.h"
#include "core/channels/tcp_channel.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/tests/test_office.h"
#include "data/db/station_demo.h"
#include "data/events/event_file_header.h"
#include "data/events/rud_event_log.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/app/menu_registry.h"
#include "station/app/rud_app.h"
#include "station/data/data_timers.h"
#include "station/data/shift_services.h"
#include "station/data/station_data.h"

namespace {

struct HostStillClock : station::IComputerClock {
    rtl::TDateTime Now() override { return rtl::TDateTime(46000.5); }
    void Set(rtl::TDateTime) override {}
};

std::string ReadPackageFile(const std::string& path)
{
    os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyNone);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

std::string OfficeWord(std::uint32_t v)
{
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

class OfficeLinkHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::ResetProgramOptions();
        demo_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("office_host"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(demo_.DbPath);
        db_->Exec("UPDATE afscfg SET RudID = 7");
        data_ = std::make_unique<station::TData>(*db_);
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        settings.dataDir = settings.dbDir = demo_.StationFolder;
        log_ = std::make_unique<data::TRudEventLog>(settings);
        ASSERT_TRUE(log_->Open());
    }
    void TearDown() override
    {
        log_.reset();
        data_.reset();
        core::ResetProgramOptions();
    }

    rtl::testing::ScopedDispatcher dispatcher_;
    data::stationdb::TDemoStation demo_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<station::TData> data_;
    std::unique_ptr<data::TRudEventLog> log_;
    HostStillClock clock_;
};

TEST_F(OfficeLinkHostTest, MissingKeyWarnsAndTheBuiltInKeyIsUsed)
{
    station::TOfficeLinkHostOptions options;
    options.installDir = os::testing::FreshTestFolder("office_host_nokey");
    options.dataDir = demo_.StationFolder;
    options.link.bindAddress = "127.0.0.1";
    options.link.listenPort = 0;
    options.clock = &clock_;
    std::vector<std::string> boxes;
    options.warn = [&](const std::string& text, const std::string& caption) { boxes.push_back(caption + ": " + text); };
    station::TOfficeLinkHost host(*data_, *log_, options);
    host.Start();
    EXPECT_FALSE(host.Folders().UserInboundDirName().empty());
    EXPECT_EQ(core::UserInboundDirName(), host.Folders().UserInboundDirName())
        << "the office's user files are looked for in the link's folder";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Предупреждение: Не найден ключевой файл или он испорчен. Будет использован ключ по умолчанию.");
    EXPECT_NE(log_->Services().officePackager, nullptr);
    EXPECT_NE(host.ListenPort(), 0);
    host.Stop();
    EXPECT_EQ(log_->Services().officePackager, nullptr) << "the event log keeps no packager of a stopped link";
    host.Stop();
}

TEST_F(OfficeLinkHostTest, TheOfficeCallsInAndTakesThePackage)
{
    core::testing::TestOffice office;
    station::TOfficeLinkHostOptions options;
    options.installDir = os::testing::FreshTestFolder("office_host_install");
    core::TOfficeKeyStore(options.installDir).SetKey(5, office.pub);
    options.dataDir = demo_.StationFolder;
    options.link.bindAddress = "127.0.0.1";
    options.link.listenPort = 0;
    options.clock = &clock_;
    int warnings = 0;
    options.warn = [&](const std::string&, const std::string&) { ++warnings; };
    station::TOfficeLinkHost host(*data_, *log_, options);
    host.Start();
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(host.Link().LinkState(), 0);

    // The event log resets its office stream: the package joins the outbox.
    std::string events = data::NewEventFileHeader(4, 2, rtl::TDateTime(46000.0)).ToBytes();
    events += std::string(500, 'e');
    rtl::TMemoryStream stream(events);
    ASSERT_NE(log_->Services().officePackager, nullptr);
    log_->Services().officePackager->BuildEventPacket(stream);
    const std::string packagePath = core::DsFileName(host.Folders().OutboundDirName(), 7, 4);
    const std::string package = ReadPackageFile(packagePath);

    auto talk = std::async(std::launch::async, [&] {
        office.Connect(host.ListenPort());
        const std::string record = office.Establish(5);
        EXPECT_EQ(rtl::GetU32LE(record.data() + 8), 7u);
        std::string answer = office.Transact(std::string(1, '\x03') + OfficeWord(0));
        EXPECT_EQ(answer[0], 3);
        std::size_t pos = 1;
        core::TFileRecord offered;
        EXPECT_TRUE(core::DecodeFileRecord(answer, pos, offered));
        EXPECT_EQ(offered.Name, "7-4.ds");
        EXPECT_EQ(office.Transact(std::string(1, '\x04') + OfficeWord(0) + core::EncodeFileRecord(offered)), package);
        // The next exchange confirms it: the package leaves the outbox.
        answer = office.Transact(std::string(1, '\x03') + OfficeWord(4));
        EXPECT_EQ(answer, std::string(1, '\x03'));
        EXPECT_EQ(office.Transact(std::string(1, '\x0a')), "\x0a");
    });
    ASSERT_TRUE(dispatcher_->WaitUntil(
        [&] { return talk.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    talk.get();
    office.Close();
    EXPECT_FALSE(os::FileExists(packagePath));
    host.Stop();
}

// The main window's item asks for a session while the link is idle; the
// indicator's state follows the call, and the item is disabled meanwhile.
TEST_F(OfficeLinkHostTest, TheSendItemCallsTheOfficeWhileTheLinkIsIdle)
{
    core::testing::TestOffice office;
    core::TServerSocket officeServer;
    station::TOfficeLinkHostOptions options;
    options.installDir = os::testing::FreshTestFolder("office_host_send_install");
    core::TOfficeKeyStore(options.installDir).SetKey(5, office.pub);
    options.dataDir = demo_.StationFolder;
    options.link.bindAddress = "127.0.0.1";
    options.link.listenPort = 0;
    options.link.serverHost = "127.0.0.1";
    options.link.serverPort = officeServer.Open(0, 5, "127.0.0.1");
    options.clock = &clock_;
    core::SetProgOpt(0x00000002, true);  // shop support
    station::TOfficeLinkHost host(*data_, *log_, options);
    host.Start();
    station::TMenuRegistry menu;
    using Controls = station::TOfficeLinkControls;
    // The main thread serves the station's work while it waits.
    auto serve = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            dispatcher_->ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    {
        Controls controls(menu, host.Thread());
        ASSERT_TRUE(menu.HasCommand(Controls::kSendItem));
        EXPECT_EQ(controls.State(), 0);
        EXPECT_TRUE(menu.Enabled(Controls::kSendItem));
        EXPECT_TRUE(menu.Click(Controls::kSendItem));
        std::atomic<bool> established{false};
        std::promise<void> seen;
        auto talk = std::async(std::launch::async, [&] {
            std::unique_ptr<core::TTcpSocket> call = officeServer.AcceptChannel(30000);
            if (!call) return false;
            office.Adopt(std::move(call));
            const std::string record = office.Establish(5);
            EXPECT_EQ(record[216], 1) << "a station with a shop";
            established = true;
            seen.get_future().wait();
            EXPECT_EQ(office.Transact(std::string(1, '\x0a')), "\x0a");
            return true;
        });
        const bool up = serve([&] { return established.load() || talk.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(up && established);
        EXPECT_EQ(controls.State(), 2);
        EXPECT_FALSE(menu.Enabled(Controls::kSendItem));
        seen.set_value();
        ASSERT_TRUE(serve([&] { return talk.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(talk.get());
        ASSERT_TRUE(serve([&] { return controls.State() == 0; }));
        EXPECT_TRUE(menu.Enabled(Controls::kSendItem));
    }
    EXPECT_FALSE(menu.HasCommand(Controls::kSendItem));
    office.Close();
    host.Stop();
}

}  // namespace
