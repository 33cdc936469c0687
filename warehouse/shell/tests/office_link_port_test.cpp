// The main store's office link on a demo station's database and a trade
// database made from the schema source: the start with its key warning,
// the test office calling in over loopback (the link state follows the
// session), the calls to the office the main window asks for, the
// configuration package of the inbox installed into both databases or set
// aside once, and the stop that ends the thread.
#include "warehouse/shell/office_link_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "core/channels/tcp_channel.h"
#include "core/office/config_sections.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_master.h"
#include "core/office/tests/test_office.h"
#include "data/db/station_demo.h"
#include "data/events/event_transfer.h"
#include "data/events/external_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/office/office_packager.h"
#include "data/firebird/ib_database.h"
#include "data/office/office_link_settings.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    os::TFileStream f(path, os::fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// A package as the office sends it: an operator for the station database
// and a ware for the shop's tables of the trade database.
std::string OperatorAndWarePackage()
{
    core::TConfigSection ops;
    ops.SetSectionID(core::kOperatorSectionId);
    ops.version = 4;
    auto& op = ops.AppendAs<core::TOperatorConfigBlock>();
    op.id = 31;
    op.name = "Кладовщик из офиса";
    core::TConfigSection wares;
    wares.SetSectionID(core::kWareSectionId);
    wares.version = 21;
    auto& juice = wares.AppendAs<core::TWareConfigBlock>();
    juice.id = 4711;
    juice.name = "Сок из офиса";
    juice.price = 80;
    return core::CompressConfigPackage(core::WriteConfigPackage({&ops, &wares}));
}

class OfficeLinkPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::ResetProgramOptions();
        const std::string folder = os::testing::FreshTestFolder("office_link_port");
        demo_ = data::stationdb::BuildDemoStation(folder);
        station_ = std::make_unique<db::TSqliteDeskConnection>(demo_.DbPath);
        station_->Exec("UPDATE afscfg SET RudID = 7");
        const std::string tradePath = folder + "/trade.fdb";
        data::tradedb::testing::MakeCurrentTradeDatabase(tradePath);
        trade_ = std::make_unique<data::TibcDatabase>();
        trade_->ConnectParams().SetPath(tradePath);
        trade_->ConnectParams().SetCharacterSet("WIN1251");
        trade_->Open();
        shop_ = std::make_unique<data::TWarehouseShopStorage>(*trade_);

        options_.installDir = os::testing::FreshTestFolder("office_link_port_install");
        core::TOfficeKeyStore(options_.installDir).SetKey(5, office_.pub);
        options_.dataDir = demo_.StationFolder;
        options_.warn = [this](const std::string& text, const std::string& caption) {
            warnings_.push_back(caption + ": " + text);
        };
        options_.logError = [this](const std::string& line) { logged_.push_back(line); };
        options_.adjustSettings = [this](core::TOfficeLinkSettings& s) {
            s.bindAddress = "127.0.0.1";
            s.listenPort = 0;
            s.modemLink = false;
            s.pipeName.clear();
            s.serverHost = officeHost_;
            s.serverPort = officePort_;
        };
    }
    void TearDown() override
    {
        port_.reset();
        shop_.reset();
        trade_.reset();
        station_.reset();
        core::ResetProgramOptions();
    }

    TOfficeLinkPort& Port()
    {
        if (!port_)
            port_ = std::make_unique<TOfficeLinkPort>(*station_, *shop_, options_);
        return *port_;
    }
    // The main thread serves the session's database work while it waits
    // for what the link thread changes (which wakes nobody), within a
    // generous bound that only a hung link reaches.
    bool Serve(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            dispatcher_->ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    template <class T>
    static bool Ready(std::future<T>& f)
    {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::int32_t StationInt(const std::string& sql)
    {
        const db::TDeskRows rows = station_->Query(sql);
        return rows.Rows.empty() ? -1 : rtl::VarToInt(rows.Rows[0][0]);
    }
    std::int32_t TradeInt(const std::string& sql) { return rtl::VarToInt(data::testing::QueryValue(*trade_, sql)); }

    rtl::testing::ScopedDispatcher dispatcher_;
    core::testing::TestOffice office_;
    data::stationdb::TDemoStation demo_;
    std::unique_ptr<db::TSqliteDeskConnection> station_;
    std::unique_ptr<data::TibcDatabase> trade_;
    std::unique_ptr<data::TWarehouseShopStorage> shop_;
    TOfficeLinkPortOptions options_;
    std::string officeHost_;
    std::uint16_t officePort_ = 0;
    std::vector<std::string> warnings_, logged_;
    std::unique_ptr<TOfficeLinkPort> port_;
};

TEST_F(OfficeLinkPortTest, StartsWithTheBuiltInKeyWhenTheKeyFileIsMissingAndStopJoinsTheThread)
{
    options_.installDir = os::testing::FreshTestFolder("office_link_port_nokey");
    TOfficeLinkPort& port = Port();
    EXPECT_FALSE(port.Exists());
    EXPECT_FALSE(port.ReadyToSend()) << "no link, nothing to send with";
    port.Start();
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0], "Предупреждение: Не найден ключевой файл или он испорчен. Будет использован ключ по умолчанию.");
    EXPECT_TRUE(port.Exists());
    EXPECT_EQ(port.LinkState(), 0);
    EXPECT_FALSE(port.ReadyToSend()) << "no office server named: nothing to call";
    const std::uint16_t listening = port.ListenPort();
    ASSERT_NE(listening, 0);
    ASSERT_NE(port.Folders(), nullptr);
    EXPECT_TRUE(os::DirExists(port.Folders()->InboundDirName()));

    // A second start (the configuration changed) replaces the running link;
    // the built-in key written by the first one is found now.
    port.Start();
    EXPECT_TRUE(port.Exists());
    EXPECT_NE(port.ListenPort(), 0);
    EXPECT_EQ(warnings_.size(), 1u);

    port.Stop();
    EXPECT_FALSE(port.Exists());
    EXPECT_EQ(port.ListenPort(), 0);
    EXPECT_FALSE(port.ReadyToSend());
    core::TClientSocket probe;
    EXPECT_FALSE(probe.connect("127.0.0.1", listening, 2000, {}, true)) << "nobody listens any more";
    port.Stop();
    // Without a link the inbox duties do nothing.
    port.InstallNewConfig();
    port.DeleteConfirmedDstreams();
    port.CheckSendDataFromOutbox();
    port.RequestToSendData();
    EXPECT_EQ(port.LastPackage().kind, TConfigPackageOutcome::Kind::None);
}

TEST_F(OfficeLinkPortTest, ASessionTheOfficeOpensShowsInTheLinkState)
{
    // An office server is named, so sending is offered while the link idles.
    core::TServerSocket officeServer;
    officeHost_ = "127.0.0.1";
    officePort_ = officeServer.Open(0, 5, "127.0.0.1");
    TOfficeLinkPort& port = Port();
    port.Start();
    EXPECT_TRUE(warnings_.empty());
    EXPECT_TRUE(port.ReadyToSend());
    std::atomic<bool> established{false};
    std::promise<void> seen;
    std::future<void> seenFuture = seen.get_future();
    auto talk = std::async(std::launch::async, [&] {
        office_.Connect(port.ListenPort());
        const std::string record = office_.Establish(5);
        EXPECT_EQ(rtl::GetU32LE(record.data() + 8), 7u) << "the station number of the station database";
        established = true;
        seenFuture.wait();
        EXPECT_EQ(office_.Transact(std::string(1, '\x0a')), "\x0a");
    });
    ASSERT_TRUE(Serve([&] { return established.load() || Ready(talk); }));
    ASSERT_TRUE(established);
    EXPECT_EQ(port.LinkState(), 2);
    EXPECT_FALSE(port.ReadyToSend()) << "no sending while the office is connected";
    seen.set_value();
    ASSERT_TRUE(Serve([&] { return Ready(talk); }));
    talk.get();
    office_.Close();
    ASSERT_TRUE(Serve([&] { return port.LinkState() == 0; }));
    EXPECT_TRUE(Serve([&] { return port.ReadyToSend(); })) << "sending is offered again once the link idles";
    port.Stop();
}

// The main window's "Передать данные в офис" and the outbox check both
// have the link call the office server.
TEST_F(OfficeLinkPortTest, TheLinkCallsTheOfficeOnRequestAndForFilesInTheOutbox)
{
    struct Case {
        const char* name;
        std::function<void(TOfficeLinkPort&)> ask;
    };
    const Case cases[] = {
        {"the menu item", [](TOfficeLinkPort& p) { p.RequestToSendData(); }},
        {"a file waiting in the outbox",
         [](TOfficeLinkPort& p) {
             WriteFile(core::DsFileName(p.Folders()->OutboundDirName(), 7, 1), "package");
             p.CheckSendDataFromOutbox();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::TServerSocket officeServer;
        officeHost_ = "127.0.0.1";
        officePort_ = officeServer.Open(0, 5, "127.0.0.1");
        options_.installDir = os::testing::FreshTestFolder("office_link_port_call");
        core::TOfficeKeyStore(options_.installDir).SetKey(5, office_.pub);
        port_.reset();
        TOfficeLinkPort& port = Port();
        port.Start();
        ASSERT_TRUE(port.ReadyToSend());
        c.ask(port);
        std::atomic<bool> established{false};
        auto talk = std::async(std::launch::async, [&] {
            std::unique_ptr<core::TTcpSocket> call = officeServer.AcceptChannel(30000);
            if (!call)
                return false;
            office_.Adopt(std::move(call));
            office_.Establish(5);
            established = true;
            EXPECT_EQ(office_.Transact(std::string(1, '\x0a')), "\x0a");
            return true;
        });
        ASSERT_TRUE(Serve([&] { return Ready(talk); }));
        EXPECT_TRUE(talk.get()) << "the office was called";
        EXPECT_TRUE(established);
        office_.Close();
        ASSERT_TRUE(Serve([&] { return port.LinkState() == 0; }));
        port.Stop();
    }
}

std::string ReadWhole(const std::string& path)
{
    os::TFileStream f(path, os::fmOpenRead);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), f.Size());
    return bytes;
}

// The main store has no workstation to carry its events: what the store
// wrote into its event file (the data folder's events.str, and what an
// earlier version left in the installation folder's) is packed into the
// outbox as each session with the office begins, one package a file, in
// the order the files were written, numbered by the seconds from
// 2000-01-01 to its first record and moved on past a name already taken;
// each package reads back as a stream of the records it took, and the
// files are emptied. A session with nothing written packs nothing.
TEST_F(OfficeLinkPortTest, ASessionPacksTheStoresEventFilesIntoTheOutbox)
{
    // A write-off's office records as the document storage writes them
    // (the data module's log: the data folder's file).
    const auto writeOff = [](const std::string& file, const std::string& reason) {
        data::TExternalEventLog log(200, file, true);
        data::TBeginWareInOutRec begin;
        begin.isinc = false;
        begin.reason = reason;
        log.LogBeginInternalWareInOut(begin);
        log.LogEndWareInOut();
    };
    const std::string current = data::WarehouseEventFileName(options_.dataDir);
    const std::string earlier = data::WarehouseEventFileName(options_.installDir);
    writeOff(earlier, "до обновления");
    writeOff(current, "порча");
    const std::string earlierRecords = ReadWhole(earlier);
    const std::string currentRecords = ReadWhole(current);
    ASSERT_FALSE(currentRecords.empty());

    // An office server is named, so the link's idling after the session
    // shows as sending offered again.
    core::TServerSocket officeServer;
    officeHost_ = "127.0.0.1";
    officePort_ = officeServer.Open(0, 5, "127.0.0.1");
    TOfficeLinkPort& port = Port();
    port.Start();
    const std::string outbox = port.Folders()->OutboundDirName();
    double firstAt = 0;
    std::memcpy(&firstAt, earlierRecords.data(), sizeof firstAt);
    const auto firstNumber =
        static_cast<std::uint32_t>((firstAt - rtl::EncodeDate(2000, 1, 1).Value()) * 86400.0 + 1e-6);
    EXPECT_EQ(station::WarehousePackageNumber(earlierRecords), firstNumber);
    // A package of that number waits unsent: the first one moves past it.
    WriteFile(core::DsFileName(outbox, 7, firstNumber), "unsent");

    auto talk = std::async(std::launch::async, [&] {
        office_.Connect(port.ListenPort());
        office_.Establish(5);
        EXPECT_EQ(office_.Transact(std::string(1, '\x0a')), "\x0a");
    });
    ASSERT_TRUE(Serve([&] { return Ready(talk); }));
    talk.get();
    office_.Close();
    ASSERT_TRUE(Serve([&] { return port.LinkState() == 0; }));

    EXPECT_EQ(ReadWhole(core::DsFileName(outbox, 7, firstNumber)), "unsent") << "an unsent package stays as it is";
    const std::string first = core::DsFileName(outbox, 7, firstNumber + 1);
    ASSERT_TRUE(os::FileExists(first)) << "the earlier file's package, moved past the taken name";
    const std::uint32_t secondNumber = std::max(station::WarehousePackageNumber(currentRecords), firstNumber + 2);
    const std::string second = core::DsFileName(outbox, 7, secondNumber);
    ASSERT_TRUE(os::FileExists(second));
    const struct {
        const std::string& package;
        std::uint32_t number;
        const std::string& records;
    } packages[] = {{first, firstNumber + 1, earlierRecords}, {second, secondNumber, currentRecords}};
    for (const auto& p : packages) {
        SCOPED_TRACE(p.package);
        const std::string stream = data::LoadEventFile(p.package, 0)->TakeData();
        ASSERT_GT(stream.size(), 40u);
        EXPECT_EQ(rtl::GetU32LE(stream.data()), p.number) << "the stream's reset count is the package's number";
        EXPECT_EQ(stream.substr(40), p.records);
    }
    EXPECT_EQ(os::FileSize(current), 0);
    EXPECT_EQ(os::FileSize(earlier), 0);

    // Nothing new: the next session packs nothing.
    EXPECT_TRUE(port.PackEvents().empty());
    // The session's end is served on this thread before the link stops.
    EXPECT_TRUE(Serve([&] { return port.ReadyToSend(); }));
    port.Stop();
}

// The office's receipts in the inbox free exactly the packages they
// confirm; a package nobody confirmed waits in the outbox.
TEST_F(OfficeLinkPortTest, ConfirmedPackagesLeaveTheOutbox)
{
    TOfficeLinkPort& port = Port();
    port.Start();
    const core::TExchangeFolders& folders = *port.Folders();
    for (std::uint32_t n : {1u, 2u}) {
        core::TDsHeader header;
        header.Number = n;
        header.Format = 0x10001;
        header.BodyLength = 1000 + n;
        WriteFile(core::DsFileName(folders.OutboundDirName(), 7, n), core::EncodeDsHeader(header) + "body");
    }
    WriteFile(folders.InboundDirName() + "/7-1.ids", core::MakeConfirmation(5, office_.priv, 1, 1001));
    port.DeleteConfirmedDstreams();
    EXPECT_FALSE(os::FileExists(core::DsFileName(folders.OutboundDirName(), 7, 1)));
    EXPECT_TRUE(os::FileExists(core::DsFileName(folders.OutboundDirName(), 7, 2)));
    EXPECT_FALSE(os::FileExists(folders.InboundDirName() + "/7-1.ids"));
    port.Stop();
}

TEST_F(OfficeLinkPortTest, APackageInTheInboxIsInstalledIntoTheStationAndTradeDatabases)
{
    TOfficeLinkPort& port = Port();
    port.Start();
    const std::string inbox = port.Folders()->InboundDirName();
    const std::string path = inbox + "/7-config.new";
    WriteFile(path, OperatorAndWarePackage());
    port.InstallNewConfig();
    ASSERT_EQ(port.LastPackage().kind, TConfigPackageOutcome::Kind::Installed) << port.LastPackage().error;
    EXPECT_FALSE(os::FileExists(path)) << "an installed package leaves the inbox";
    EXPECT_EQ(StationInt("SELECT COUNT(*) FROM Operators WHERE OperatorID = 31"), 1);
    EXPECT_EQ(TradeInt("SELECT COUNT(*) FROM Wares WHERE Code = 4711"), 1) << "the shop's lists go to the trade database";
    EXPECT_TRUE(logged_.empty());

    port.InstallNewConfig();
    EXPECT_EQ(port.LastPackage().kind, TConfigPackageOutcome::Kind::None) << "nothing waits any more";
    port.Stop();
}

TEST_F(OfficeLinkPortTest, ADamagedPackageIsSetAsideAndLoggedOnce)
{
    TOfficeLinkPort& port = Port();
    port.Start();
    const std::string path = port.Folders()->InboundDirName() + "/config.new";
    WriteFile(path, "not a package at all");
    port.InstallNewConfig();
    ASSERT_EQ(port.LastPackage().kind, TConfigPackageOutcome::Kind::Failed);
    EXPECT_EQ(port.LastPackage().setAside, path + kFailedPackageSuffix);
    EXPECT_TRUE(os::FileExists(path + kFailedPackageSuffix)) << "kept for whoever looks into it";
    EXPECT_FALSE(os::FileExists(path));
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].rfind(kConfigInstallError, 0), 0u) << logged_[0];

    port.InstallNewConfig();
    port.InstallNewConfig();
    EXPECT_EQ(port.LastPackage().kind, TConfigPackageOutcome::Kind::None);
    EXPECT_EQ(logged_.size(), 1u) << "the next checks do not try it again";
    EXPECT_EQ(StationInt("SELECT COUNT(*) FROM Operators WHERE OperatorID = 31"), 0);
    port.Stop();
}

}  // namespace
}  // namespace warehouse
