// The station's work behind an office session, on a demo station's database
// and event log: the connection record, the clock, the events and state, a
// new station number, option words and the administrator password; the
// packages for the office (used coupons, delayed bonus additions) and the
// revaluation version it leaves; and a session with the test office over
// loopback TCP.
#include "data/office/office_station.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/office/config_sections.h"
#include "data/configinstall/config_installer.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/tests/test_office.h"
#include "core/streams/compression_streams.h"
#include "core/streams/stream_wrapper.h"
#include "data/db/station_demo.h"
#include "data/events/rud_event_log.h"
#include "platform/db/desk_connection.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace {

struct FakeClock : station::IOfficeStationClock {
    rtl::TDateTime now = rtl::TDateTime(46000.25);
    bool refuse = false;
    rtl::TDateTime Now() override { return now; }
    void Set(rtl::TDateTime local) override
    {
        if (refuse) throw rtl::Exception("EPERM: Operation not permitted");
        now = local;
    }
};

class OfficeStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::ResetProgramOptions();
        demo_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("office_station"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(demo_.DbPath);
        db_->Exec("UPDATE afscfg SET RudID = 7, Flags = 5, Flags8 = -1, MainWorkplaceType = 0, AdmPwHash = ''");
        db_->Exec("DELETE FROM versions");
        db_->Exec("INSERT INTO versions (OperatorsVer, TankTrucksVer) VALUES (101, 33)");
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        settings.dataDir = settings.dbDir = demo_.StationFolder;
        log_ = std::make_unique<data::TRudEventLog>(settings);
        ASSERT_TRUE(log_->Open());
        ports_.log = log_.get();
        ports_.clock = &clock_;
        ports_.programVersion = {2, 6, 0, 14};
        ports_.adminPasswordSet = [this] { ++passwordMarks_; };
        // A stand-in for the program's hash that shows what it was given.
        ports_.hashPassword = [](std::string_view text) { return "hash(" + std::string(text) + ")"; };
        ports_.optionWordsStored = [this] { ++optionMarks_; };
    }
    void TearDown() override { log_.reset(); }
    std::int32_t Int(const std::string& sql) { return rtl::VarToInt(db_->Query(sql).Rows.at(0).at(0)); }

    rtl::testing::ScopedDispatcher dispatcher_;
    data::stationdb::TDemoStation demo_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<data::TRudEventLog> log_;
    FakeClock clock_;
    station::TOfficeStationPorts ports_;
    int passwordMarks_ = 0;
    int optionMarks_ = 0;
};

TEST_F(OfficeStationTest, ConnectionRecordFromTheConfigurationAndVersions)
{
    station::TOfficeStation station(*db_, ports_);
    EXPECT_EQ(station.RudID(), 7);
    const std::array<std::uint32_t, 8> words{5, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu};
    EXPECT_EQ(station.StoredOptionWords(), words);

    std::uint8_t record[core::kConnectionRecordSize];
    std::memset(record, 0xAB, sizeof record);
    station.BuildConnectionRecord(record);
    EXPECT_EQ(rtl::GetU32LE(record + 8), 7u);
    EXPECT_EQ(rtl::GetU32LE(record + 12), 0u);
    EXPECT_EQ(rtl::GetU32LE(record + 16), 101u);  // OperatorsVer
    EXPECT_EQ(rtl::GetU32LE(record + 60), 33u);   // TankTrucksVer
    EXPECT_EQ(rtl::GetU32LE(record + 20), 0u) << "a null version is 0";
    EXPECT_EQ(rtl::GetU16LE(record + 88), 2u);
    EXPECT_EQ(rtl::GetU16LE(record + 94), 14u);
    EXPECT_EQ(rtl::GetU32LE(record + 116), 5u);
    EXPECT_EQ(rtl::GetU32LE(record + 144), 0xFFFFFFFFu);
    EXPECT_EQ(rtl::GetU32LE(record + 453), 140u);
    EXPECT_EQ(record[100], 0) << "reserved bytes are cleared";
}

TEST_F(OfficeStationTest, TheOfficeIsRefusedWhileAPackageInstalls)
{
    station::TOfficeStation station(*db_, ports_);
    EXPECT_FALSE(station.InstallingConfig());
    core::TConfigSection jobs;
    jobs.SetSectionID(core::kJobSectionId);
    jobs.AppendAs<core::TJobConfigBlock>().id = 1;
    bool during = false;
    data::TConfigInstallOptions options;
    options.log = [](const std::string&) {};
    options.progress = [&](int) { during = station.InstallingConfig(); };
    data::InstallConfig(*db_, core::WriteConfigPackage({&jobs}), options);
    EXPECT_TRUE(during);
    EXPECT_FALSE(station.InstallingConfig());
}

TEST_F(OfficeStationTest, WorkplaceKindByTheFirstRuleThatApplies)
{
    struct Case {
        const char* name;
        bool cardTerminal, selfService, shop;
        int mainWorkplaceType;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {"plain station", false, false, false, 0, 0},   {"station with shop", false, false, true, 0, 1},
        {"self-service terminal", false, true, true, 0, 4}, {"loading point", false, true, false, 8, 8},
        {"card terminal application", true, true, false, 8, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_->Exec("UPDATE afscfg SET MainWorkplaceType = ?", {rtl::Variant(c.mainWorkplaceType)});
        station::TOfficeStationPorts ports = ports_;
        ports.cardTerminalApplication = c.cardTerminal;
        ports.selfServiceTerminal = c.selfService;
        ports.withShop = c.shop;
        station::TOfficeStation station(*db_, ports);
        EXPECT_EQ(station.WorkplaceKind(), c.kind);
        std::uint8_t record[core::kConnectionRecordSize];
        station.BuildConnectionRecord(record);
        EXPECT_EQ(record[216], c.kind);
    }
}

TEST_F(OfficeStationTest, ClockEventsStateAndRefusals)
{
    station::TOfficeStation station(*db_, ports_);
    std::string error;
    EXPECT_TRUE(station.SetLocalTime(rtl::TDateTime(46001.5), error));
    EXPECT_DOUBLE_EQ(clock_.now.Value(), 46001.5);
    clock_.refuse = true;
    EXPECT_FALSE(station.SetLocalTime(rtl::TDateTime(46002.5), error));
    EXPECT_NE(error.find("EPERM"), std::string::npos) << "the session marks the clock forbidden by it";

    // The current events are the event log's copy.
    rtl::TMemoryStream copy;
    log_->CopyEventsTo(copy);
    EXPECT_FALSE(copy.Data().empty());
    EXPECT_EQ(station.CurrentEvents(), copy.Data());
    std::ifstream file(log_->OfficeStreamName(), std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(station.CurrentEvents() == stored) << "the office stream as the file holds it";
    EXPECT_FALSE(station.StationState().empty());

    station::TOfficeStationPorts none = ports_;
    none.log = nullptr;
    none.clock = nullptr;
    station::TOfficeStation bare(*db_, none);
    EXPECT_FALSE(bare.SetLocalTime(rtl::TDateTime(46001.5), error));
    EXPECT_TRUE(bare.CurrentEvents().empty());
    EXPECT_TRUE(bare.StationState().empty());
}

TEST_F(OfficeStationTest, NumberOptionWordsAndPasswordAreStored)
{
    station::TOfficeStation station(*db_, ports_);
    station.InstallNewRudID(9);
    EXPECT_EQ(station.RudID(), 9);
    EXPECT_EQ(Int("SELECT RudID FROM afscfg"), 9);

    std::array<std::uint32_t, 8> words{1, 2, 3, 4, 5, 6, 7, 0x80000000u};
    station.UpdateAppFlags(words);
    EXPECT_EQ(Int("SELECT Flags3 FROM afscfg"), 3);
    EXPECT_EQ(static_cast<std::uint32_t>(Int("SELECT Flags8 FROM afscfg")), 0x80000000u);
    EXPECT_EQ(optionMarks_, 1) << "the restart notice";
    EXPECT_EQ(station.StoredOptionWords()[0], 5u) << "the words in force wait for a restart";

    // A quote in the password is data, not SQL; blanks around it are trimmed.
    station.SetAdminPassword("  o'neil ");
    EXPECT_EQ(rtl::VarToStr(db_->Query("SELECT AdmPwHash FROM afscfg").Rows.at(0).at(0)), "hash(o'neil)");
    EXPECT_EQ(passwordMarks_, 1);
    station.SetAdminPassword("o'neil");
    EXPECT_EQ(passwordMarks_, 1) << "the same hash is not stored again";

    // A program without a password hash leaves the stored one alone.
    station::TOfficeStationPorts noHash = ports_;
    noHash.hashPassword = nullptr;
    station::TOfficeStation bare(*db_, noHash);
    bare.SetAdminPassword("other");
    EXPECT_EQ(rtl::VarToStr(db_->Query("SELECT AdmPwHash FROM afscfg").Rows.at(0).at(0)), "hash(o'neil)");
    EXPECT_EQ(passwordMarks_, 1);
}

// The plug-in hooks of a session: the office's (peer 0) before its
// requests, a neighbour's once its handshake has passed.
TEST_F(OfficeStationTest, SessionHooksNameTheSessionsNeighbour)
{
    std::vector<std::string> calls;
    ports_.linkSessionSync = [&](std::int32_t peer) { calls.push_back("sync " + std::to_string(peer)); };
    ports_.linkSession = [&](std::int32_t peer) { calls.push_back("link " + std::to_string(peer)); };
    station::TOfficeStation station(*db_, ports_);
    station.PrepareToOfficeSession();
    station.PeerSessionStarted(9);
    EXPECT_EQ(calls, (std::vector<std::string>{"sync 0", "link 0", "sync 9", "link 9"}));
}

TEST_F(OfficeStationTest, BalancesGoToTheDataModule)
{
    std::string seen;
    ports_.applyBalances = [&](rtl::TStream& s) {
        seen.resize(static_cast<std::size_t>(s.Size()));
        s.ReadBuffer(seen.data(), s.Size());
    };
    station::TOfficeStation station(*db_, ports_);
    station.ApplyBalanceStream("balance bytes");
    EXPECT_EQ(seen, "balance bytes");
}

// The configuration changes for the office: the trucks and the clients'
// loading points edited at the station, each list in its section with the
// station's version of it; nothing edited leaves the format alone.
TEST_F(OfficeStationTest, ConfigChangesCarryTheLocallyEditedTrucksAndPoints)
{
    auto written = [](const core::TConfigSection& section) {
        rtl::TMemoryStream memory;
        core::TStreamWrapper stream(memory);
        section.Write(stream, 80);
        return memory.TakeData();
    };
    const std::string format("\x50\0\0\0", 4);
    db_->Exec("UPDATE versions SET AccountsVer = 44");
    db_->Exec("DELETE FROM TankTrucks");
    db_->Exec("DELETE FROM LoadingPoints");
    station::TOfficeStation station(*db_, ports_);
    EXPECT_EQ(station.ConfigChanges(), format) << "nothing edited";

    // Not edited here: left out.
    db_->Exec("INSERT INTO TankTrucks (Code, CarNumber, CalibratedVol, ModifiedLocally) VALUES (1, 'X1', 100, 0)");
    db_->Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, ModifiedLocally, GID, IsRrStation) "
              "VALUES (9, 77, 'Office point', 0, 'G9', 0)");
    EXPECT_EQ(station.ConfigChanges(), format) << "only what the station changed";

    db_->Exec("INSERT INTO TankTrucks (Code, CarNumber, CalibratedVol, RelativeMeasurementError, IsTrailer, "
              "SectionCount, Model, CbrCertNumber, CbrCertExpireDate, LicenseNumber, LicenseExpireDate, "
              "ModifiedLocally, OrificeDiameter, Section1Vol, Section2Vol, Section2OrificeDiameter, "
              "Section3OrificeDiameter, Section4Vol) "
              "VALUES (12, 'A123BC', 9000, 0.25, 1, 2, 'CAT', 'N7', ?, 'L1', NULL, 1, 80, 5000, 4000, 70, 60, 999)",
              {rtl::Variant(db::StoredDateTime(rtl::TDateTime(46001)))});
    EXPECT_EQ(station.ConfigChanges().substr(4, 8), std::string("\x04\x01\x00\x0C\x21\0\0\0", 8))
        << "trucks alone: the truck section with TankTrucksVer 33";

    db_->Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, ModifiedLocally, GID, IsRrStation) "
              "VALUES (5, 301, 'Склад, 1', 1, 'G-5', 0), (6, 301, 'Rail yard', 0, 'G-6', 1)");

    core::TConfigSection trucks;
    trucks.SetSectionID(core::kTankTruckSectionId);
    trucks.version = 33;
    auto& truck = trucks.AppendAs<core::TTankTruckConfigBlock>();
    truck.id = 12;
    truck.name = "A123BC";
    truck.calibratedVol = 9000;
    truck.relativeMeasurementError = 0.25;
    truck.isTrailer = true;
    truck.sectionCount = 2;
    truck.model = "CAT";
    truck.cbrCertNumber = "N7";
    truck.cbrCertExpireDate = rtl::TDateTime(46001);
    truck.licenseNumber = "L1";
    // The sections up to the first without a volume; the single orifice
    // diameter is the first section's.
    truck.AppendSection(5000, 80);
    truck.AppendSection(4000, 70);

    core::TConfigSection clients;
    clients.SetSectionID(core::kClientSectionId);
    clients.version = 44;
    auto& client = clients.AppendAs<core::TClientConfigBlock>();
    client.id = 301;
    // All of the client's points go, the unchanged one too.
    client.AppendLoadingPoint(5, "G-5", false, "Склад, 1");
    client.AppendLoadingPoint(6, "G-6", true, "Rail yard");

    EXPECT_EQ(station.ConfigChanges(), format + written(trucks) + written(clients));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM TankTrucks WHERE ModifiedLocally = 1"), 1) << "the marks stay";
    EXPECT_EQ(Int("SELECT COUNT(*) FROM LoadingPoints WHERE ModifiedLocally = 1"), 1);
}

// A whole session with the test office: the record deciphers with the
// station's number and versions, the clock is set, the number changes.
TEST_F(OfficeStationTest, SessionWithTheTestOffice)
{
    core::TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_station_boxes"));
    const std::string install = os::testing::FreshTestFolder("office_station_install");
    core::TOfficeKeyStore keys(install);
    keys.LoadPublicKey();
    core::testing::TestOffice office;
    keys.SetKey(5, office.pub);
    station::TOfficeStation station(*db_, ports_);

    core::TServerSocket server;
    const std::uint16_t port = server.Open(0, 5, "127.0.0.1");
    auto done = std::async(std::launch::async, [&] {
        std::unique_ptr<core::TTcpSocket> channel = server.AcceptChannel(10000);
        if (!channel) return false;
        core::TSecureModemConnection connection(channel.get());
        core::TOfficeSession session(connection, folders, keys, station);
        return session.Run();
    });
    auto talk = std::async(std::launch::async, [&] {
        office.Connect(port);
        const std::string record = office.Establish(5);
        EXPECT_EQ(rtl::GetU32LE(record.data() + 8), 7u);
        EXPECT_EQ(rtl::GetU32LE(record.data() + 16), 101u);
        double when = 46003.75;
        std::string sync(1, '\x02');
        sync.append(reinterpret_cast<const char*>(&when), 8);
        const std::string answer = office.Transact(sync);
        EXPECT_EQ(answer[0], 2);
        EXPECT_GT(answer.size(), 1u) << "the station state follows";
        std::string setId(1, '\x08');
        setId.append("\x0b\0\0\0", 4);
        office.Send(setId);
        // The current events with nothing held: all of the event log's copy.
        const std::string events = office.Transact(std::string(1, '\x0d') + std::string(8, '\0'));
        EXPECT_EQ(events.substr(0, 4), std::string("\x0d\x01\x00\x01", 4));
        EXPECT_EQ(office.Transact(std::string(1, '\x0a')), "\x0a");
    });
    // The main thread serves the station's work while the session runs.
    dispatcher_->WaitUntil([&] { return talk.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           20000);
    talk.get();
    ASSERT_TRUE(dispatcher_->WaitUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_TRUE(done.get());
    office.Close();
    EXPECT_DOUBLE_EQ(clock_.now.Value(), 46003.75);
    EXPECT_EQ(Int("SELECT RudID FROM afscfg"), 11);
}

TEST_F(OfficeStationTest, PackagesForTheOfficeAndRevaluationVersions)
{
    core::TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_station_packages"));
    ports_.folders = &folders;
    ports_.couponsFile = demo_.StationFolder + "UsedCoupons.dat";
    ports_.now = [] { return rtl::TDateTime(46000.5); };
    core::SetProgOpt(0x20010000, true);  // used coupons are checked
    os::testing::WriteFileBytes(ports_.couponsFile, std::string("\x02\x00\x39\x30\x00\x00", 6));
    // Additions must be a day old; one of another station's and one too
    // recent stay, one without a time counts as old.
    db_->Exec("UPDATE afscfg SET TimeLimitBeforeSentBonus = ?", {rtl::Variant(1.0)});
    db_->Exec("DELETE FROM DelayedBonusAdds");
    struct Add {
        std::int32_t rec, global, account;
        const char* data;
        double time;  // 0: none
    } adds[] = {{1, -1, 5, "AAA", 45998.5, }, {2, -1, 6, "BB", 46000.4}, {3, 12, 7, "C", 45990.0}, {4, -1, 8, "DDDD", 0}};
    for (const Add& a : adds)
        db_->Exec("INSERT INTO DelayedBonusAdds (RecID, GlobalID, AccountNumber, AddData, AddTime) VALUES (?, ?, ?, ?, ?)",
                  {rtl::Variant(a.rec), rtl::Variant(a.global), rtl::Variant(a.account), rtl::Variant(std::string(a.data)),
                   a.time ? rtl::Variant(rtl::TDateTime(a.time)) : rtl::Variant::Null()});
    std::vector<std::string> hooks;
    ports_.linkSessionSync = [&](std::int32_t peer) { hooks.push_back("sync " + std::to_string(peer)); };
    ports_.linkSession = [&](std::int32_t peer) { hooks.push_back("session " + std::to_string(peer)); };
    ports_.afterLinkSession = [&](std::int32_t peer, bool ok) {
        hooks.push_back("after " + std::to_string(peer) + (ok ? " ok" : " failed"));
    };
    station::TOfficeStation station(*db_, ports_);
    station.PrepareToOfficeSession();
    EXPECT_EQ(hooks, (std::vector<std::string>{"sync 0", "session 0"}));

    std::string bas, ucn;
    for (const os::FileInfo& f : os::ListFolder(folders.AppOutboundDirName(), "*")) {
        if (f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".bas") bas = folders.AppOutboundDirName() + "/" + f.name;
        if (f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".ucn") ucn = folders.AppOutboundDirName() + "/" + f.name;
    }
    ASSERT_FALSE(ucn.empty());
    EXPECT_EQ(os::testing::ReadFileBytes(ports_.couponsFile), "");
    ASSERT_FALSE(bas.empty());
    const std::string expected = std::string("\x02\0\0\0", 4) + std::string("\x05\0\0\0\x03\0\0\0", 8) + "AAA" +
                                 std::string("\x08\0\0\0\x04\0\0\0", 8) + "DDDD";
    EXPECT_EQ(os::testing::ReadFileBytes(bas), expected);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM DelayedBonusAdds"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM DelayedBonusAdds WHERE RecID IN (2, 3)"), 2);
    EXPECT_EQ(station.PackDelayedBonusAdds(), "") << "nothing more is due";

    // The revaluation version only rises.
    db_->Exec("UPDATE versions SET RevaluationDocsVersion = NULL");
    struct Reval {
        std::uint32_t version;
        std::int32_t stored;
    } revals[] = {{9, 9}, {5, 9}, {12, 12}};
    for (const Reval& r : revals) {
        std::string word(4, '\0');
        rtl::PutU32LE(word.data(), r.version);
        os::testing::WriteFileBytes(folders.UserInboundDirName() + "/docs.rdc", word);
        station.AfterSession(0, true);
        EXPECT_EQ(Int("SELECT RevaluationDocsVersion FROM versions"), r.stored) << r.version;
        EXPECT_FALSE(os::FileExists(folders.UserInboundDirName() + "/docs.rdc"));
    }
    station.AfterSession(4, false);
    EXPECT_EQ(hooks.back(), "after 4 failed");
}

}  // namespace
