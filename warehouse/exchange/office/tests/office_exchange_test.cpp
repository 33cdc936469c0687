// The exchange between the operator workstation of a demo station, started
// headless with its office link on loopback, and the warehouse side's
// program skladar_office holding the office's private key. Over TCP the
// office end sends a configuration package of every section kind, which
// the station installs, and takes back the station's event packages and
// its configuration change package; over a folder standing for a
// removable medium it reads the station's enciphered copies and its
// confirmations delete exactly their packages. Damaged, replayed and
// foreign packages, sessions and confirmations are refused with a log
// line and install or delete nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/channels/tcp_channel.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"
#include "core/office/config_sections.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_master.h"
#include "core/office/office_session.h"
#include "core/streams/stream_wrapper.h"
#include "data/db/station_demo.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_transfer.h"
#include "data/events/ware_movement_records.h"
#include "data/events/shop_event_log.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/link/office_link.h"
#include "warehouse/exchange/office/office_end.h"

namespace warehouse {
namespace {

using namespace forecourt_testing;
using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

constexpr std::uint32_t kOfficeKeyNumber = 5;
constexpr int kStation = 1;

std::string U32(std::uint32_t v)
{
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

std::string KeyBytes(const core::TRsaPrivateKey& key)
{
    return std::string(reinterpret_cast<const char*>(&key), sizeof key);
}

// Every section kind with its version 77; the operators carry two rows.
std::string EveryKindPackage(std::int32_t version, const std::string& operatorName)
{
    std::vector<core::TConfigSection> sections(core::ConfigSectionIds().size());
    std::vector<const core::TConfigSection*> order;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        core::TConfigSection& s = sections[i];
        s.SetSectionID(core::ConfigSectionIds()[i]);
        s.version = version;
        if (s.SectionID() == core::kOperatorSectionId)
            for (int id : {41, 42}) {
                auto& b = s.AppendAs<core::TOperatorConfigBlock>();
                b.id = id;
                b.name = operatorName + " " + std::to_string(id);
            }
        order.push_back(&s);
    }
    return core::WriteConfigPackage(order);
}

int RunOffice(const std::vector<std::string>& args, const std::string& out)
{
    std::vector<std::string> all{NR_SKLADAR_OFFICE_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = Spawn(all, {}, out);
    return pid > 0 ? Wait(pid) : -1;
}

// The records of an event file, by the event log's own walk.
std::size_t RecordsOf(const std::string& eventFile)
{
    rtl::TMemoryStream events(eventFile);
    data::TEventFileHeader header;
    data::ReadEventStreamHeader(events, header, true);
    data::TSimpleEventStreamEnumeration walk(&events, false, events.Size() - events.Position(), header.streamVersion);
    std::size_t n = 0;
    while (walk.Next()) ++n;
    return n;
}

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A channel that keeps every byte it sends, for a replay.
class RecordingSocket : public core::TClientSocket {
public:
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t wait) override
    {
        sent.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        return core::TClientSocket::Write(buffer, count, wait);
    }
    std::string sent;
};

// ---- What the office end takes: packages by themselves ----

// An event file of the station with that package number, as the packager
// compresses it.
std::string SamplePackage(std::uint32_t number, std::string* events = nullptr, double created = 46000.25)
{
    const std::string file = data::NewEventFileHeader(number, -1, rtl::TDateTime(created)).ToBytes();
    if (events) *events = file;
    rtl::TMemoryStream source(file), target;
    data::CompressEventStream(source, target);
    return target.TakeData();
}

TEST(OfficeEndPackages, MalformedForeignAndReplayedPackagesAreRefused)
{
    const std::string dir = os::testing::FreshTestFolder("office_end_packages");
    TOfficeEndSettings settings;
    settings.station = kStation;
    settings.receivedDir = dir;
    TOfficeEnd office(settings);
    std::string events;
    const std::string good = SamplePackage(5, &events);
    auto with = [&](std::size_t at, std::uint32_t v) {
        std::string b = good;
        rtl::PutU32LE(b.data() + at, v);
        return b;
    };
    std::string flipped = good;
    flipped[flipped.size() - 2] ^= 0x01;  // the zlib check sum at the end
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        TPackageVerdict verdict;
        const char* reason;
    };
    const Case cases[] = {
        {"no station in the name", "5.ds", good, TPackageVerdict::Damaged, "имя пакета"},
        {"not a package name", "1-5.dat", good, TPackageVerdict::Damaged, "имя пакета"},
        {"another trade object", "2-5.ds", good, TPackageVerdict::Foreign, "другого объекта"},
        {"header cut", "1-5.ds", good.substr(0, 20), TPackageVerdict::Damaged, "заголовок"},
        {"number of another package", "1-6.ds", good, TPackageVerdict::Damaged, "номер в заголовке"},
        {"unknown format", "1-5.ds", with(8, 0x20000), TPackageVerdict::Damaged, "формат"},
        {"zlib stream cut", "1-5.ds", good.substr(0, good.size() - 6), TPackageVerdict::Damaged, "обрываются"},
        {"zlib check sum wrong", "1-5.ds", flipped, TPackageVerdict::Damaged, "разрушен"},
        {"length above the body", "1-5.ds", with(20, static_cast<std::uint32_t>(events.size() + 1)),
         TPackageVerdict::Damaged, "вместо"},
        {"length below the body", "1-5.ds", with(20, static_cast<std::uint32_t>(events.size() - 1)),
         TPackageVerdict::Damaged, "больше"},
        {"bytes after the stream", "1-5.ds", good + "xx", TPackageVerdict::Damaged, "лишние байты"},
        {"event file of another number", "1-6.ds", with(0, 6), TPackageVerdict::Damaged, "номером файла событий"},
        {"sound", "1-5.ds", good, TPackageVerdict::Taken, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPackageCheck check = office.CheckPackage(c.file, c.bytes);
        EXPECT_EQ(check.verdict, c.verdict) << check.reason;
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
        EXPECT_EQ(check.events.empty(), c.verdict != TPackageVerdict::Taken);
    }
    const TPackageCheck taken = office.CheckPackage("1-5.ds", good);
    EXPECT_EQ(taken.events, events);
    office.Keep(taken);
    // Taken again: the same package is only confirmed again (its first
    // confirmation was lost), another one of that number is refused.
    const TPackageCheck again = office.CheckPackage("1-5.ds", good);
    EXPECT_EQ(again.verdict, TPackageVerdict::Replayed);
    EXPECT_TRUE(again.sameAsKept);
    EXPECT_TRUE(again.events.empty());
    const TPackageCheck other = office.CheckPackage("1-5.ds", SamplePackage(5, nullptr, 46001.5));
    EXPECT_EQ(other.verdict, TPackageVerdict::Replayed);
    EXPECT_FALSE(other.sameAsKept);
    // The ledger outlives the process.
    EXPECT_EQ(TOfficeEnd(settings).CheckPackage("1-5.ds", good).verdict, TPackageVerdict::Replayed);
    EXPECT_EQ(ReadFileBytes(dir + "/1-5.events"), events);
}

// A station's log that keeps the frames it writes.
class FrameKeepingLog : public data::TShopEventLog {
public:
    FrameKeepingLog() : data::TShopEventLog(3) {}
    void StoreDataRec(const void* r, std::size_t n) override { frames.emplace_back(static_cast<const char*>(r), n); }
    rtl::TDateTime NowDT() override { return rtl::TDateTime(46000.5); }
    std::vector<std::string> frames;
};

// A package of number 8 whose event file holds the header and the frames.
std::string PackageOf(const std::string& eventFile)
{
    rtl::TMemoryStream source(eventFile), target;
    data::CompressEventStream(source, target);
    return target.TakeData();
}

TEST(OfficeEndPackages, APackageWhoseRecordsDoNotAllReadIsRefusedWhole)
{
    const std::string dir = os::testing::FreshTestFolder("office_end_records");
    TOfficeEndSettings settings;
    settings.station = kStation;
    settings.receivedDir = dir;
    TOfficeEnd office(settings);
    FrameKeepingLog log;
    for (std::int64_t id = 1; id <= 3; ++id) log.LogDeleteWareInOut(id);
    ASSERT_EQ(log.frames.size(), 3u);
    const std::string head = data::NewEventFileHeader(8, -1, rtl::TDateTime(46000.25)).ToBytes();
    const std::string& a = log.frames[0];
    const std::string& b = log.frames[1];
    const std::string& c = log.frames[2];
    auto damaged = [](std::string frame, std::size_t at) {
        frame[at] = static_cast<char>(frame[at] ^ 0x5A);
        return frame;
    };
    struct Case {
        const char* name;
        std::string events;
        bool taken;
        std::size_t records;
    };
    const Case cases[] = {
        {"every record whole", head + a + b + c, true, 3},
        {"no records", head, true, 0},
        {"the last record cut in its middle", head + a + b + c.substr(0, c.size() / 2), false, 0},
        {"the last record cut by one byte", head + a + b + c.substr(0, c.size() - 1), false, 0},
        {"a record's first byte only", head + a + b + c.substr(0, 1), false, 0},
        {"the middle record damaged in its data", head + a + damaged(b, b.size() / 2) + c, false, 0},
        {"the middle record damaged in its check sum", head + a + damaged(b, b.size() - 2) + c, false, 0},
        {"the first record damaged at its start", head + damaged(a, 0) + b + c, false, 0},
        {"garbage after the last record", head + a + b + c + "\x01\x02\x03", false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TPackageCheck check = office.CheckPackage("1-8.ds", PackageOf(k.events));
        EXPECT_EQ(check.verdict == TPackageVerdict::Taken, k.taken) << check.reason;
        EXPECT_EQ(check.records, k.records);
        if (!k.taken) {
            EXPECT_EQ(check.verdict, TPackageVerdict::Damaged);
            EXPECT_NE(check.reason.find("не читается"), std::string::npos) << check.reason;
            EXPECT_TRUE(check.events.empty()) << "nothing to keep";
        }
    }
    EXPECT_FALSE(office.AlreadyTaken(kStation, 8)) << "checking keeps nothing";
}

// A goods document is taken with its begin, its lines and its end, or the
// package not at all: a begin whose end never came is refused with the
// station keeping the package.
TEST(OfficeEndPackages, APackageWithADocumentBegunAndNeverEndedIsRefused)
{
    const std::string dir = os::testing::FreshTestFolder("office_end_documents");
    TOfficeEndSettings settings;
    settings.station = kStation;
    settings.receivedDir = dir;
    TOfficeEnd office(settings);
    FrameKeepingLog log;
    data::TBeginWarePriceChangeRec begin;
    begin.did = 77;
    begin.dno = "П-1";
    log.LogBeginWarePriceChange(begin);
    data::TWarePriceChangeRec line;
    line.wc = 101;
    log.LogWarePriceChange(line);
    log.LogEndWarePriceChange(77);
    log.LogDeleteWareInOut(5);
    data::TBeginWareInOutRec inOut;
    inOut.did = 78;
    log.LogBeginWareInOut(inOut);
    log.LogEndWareInOut();
    ASSERT_EQ(log.frames.size(), 6u);
    const std::string head = data::NewEventFileHeader(9, -1, rtl::TDateTime(46000.25)).ToBytes();
    const auto& f = log.frames;
    struct Case {
        const char* name;
        std::string events;
        bool taken;
        std::size_t records;
    };
    const Case cases[] = {
        {"every document whole", head + f[0] + f[1] + f[2] + f[3] + f[4] + f[5], true, 6},
        {"a document of a begin and an end", head + f[4] + f[5], true, 2},
        {"records outside documents", head + f[3] + f[1], true, 2},
        {"a revaluation without its end", head + f[0] + f[1], false, 0},
        {"a begin alone at the end", head + f[3] + f[4], false, 0},
        {"a begin followed by another document", head + f[0] + f[1] + f[4] + f[5], false, 0},
        {"an end of another kind does not end it", head + f[0] + f[1] + f[5], false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TPackageCheck check = office.CheckPackage("1-9.ds", PackageOf(k.events));
        EXPECT_EQ(check.verdict == TPackageVerdict::Taken, k.taken) << check.reason;
        EXPECT_EQ(check.records, k.records);
        if (!k.taken) {
            EXPECT_EQ(check.verdict, TPackageVerdict::Damaged);
            EXPECT_NE(check.reason.find("не завершён"), std::string::npos) << check.reason;
            EXPECT_TRUE(check.events.empty()) << "nothing to keep";
        }
    }
}

TEST(OfficeEndPackages, ChangePackagesReadBackWholeOrNotAtAll)
{
    core::TConfigSection trucks;
    trucks.SetSectionID(core::kTankTruckSectionId);
    trucks.version = 4;
    trucks.AppendAs<core::TTankTruckConfigBlock>().id = 3;
    const std::string whole = core::WriteConfigChangePackage({&trucks});
    EXPECT_EQ(DescribeChangePackage(whole), (std::vector<std::string>{"C000104:4:1"}));
    EXPECT_TRUE(DescribeChangePackage(U32(80)).empty());
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string unknown = whole;
    rtl::PutU32LE(unknown.data() + 4, 0x0E000000);
    const Case cases[] = {
        {"cut inside the block", whole.substr(0, whole.size() - 5)},
        {"unknown section", unknown},
        {"version above 80", U32(81)},
        {"no version", "\x50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DescribeChangePackage(c.bytes), std::exception);
    }
}

// The office's pair made by skladar_office: the private record for the
// office alone, the public one installed as the station's key in use (the
// one before it kept), and nothing overwritten or installed on a refusal.
TEST(OfficeKeys, TheProgramMakesThePairAndInstallsThePublicKey)
{
    const std::string dir = os::testing::FreshTestFolder("office_keys") + "/";
    const std::string station = dir + "station/";
    std::filesystem::create_directories(station);
    const std::string key = dir + "office.key";
    auto run = [&](std::vector<std::string> args) {
        return RunOffice(args, dir + "keys.out");
    };
    ASSERT_EQ(run({"keys", station, "-key", key, "-keynumber", "7", "-bits", "512"}), 0) << ReadFile(dir + "keys.out");
    EXPECT_EQ(ReadFile(dir + "keys.out"), "key 7\n");
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the office's secret";
    const std::string record = ReadFileBytes(key);
    ASSERT_EQ(record.size(), sizeof(core::TRsaPrivateKey));
    core::TRsaPrivateKey priv{};
    std::memcpy(&priv, record.data(), sizeof priv);
    EXPECT_EQ(priv.Size, core::kRsaPrivateKeySize);
    EXPECT_EQ(priv.Bits, 512);

    // The station reads it as the key in use, and what the office enciphers
    // with the private record deciphers under it.
    core::TOfficeKeyStore keys(station);
    ASSERT_TRUE(keys.LoadPublicKey()) << "no missing-key warning";
    EXPECT_EQ(keys.KeyNumber(), 7u);
    EXPECT_FALSE(keys.UsingBuiltInKey());
    const core::TRsaPublicKey pub = keys.Key();
    const std::string plain = "twenty bytes payload";
    std::string sealed, opened;
    ASSERT_EQ(core::RsaEncrypt(&priv, plain, sealed), core::rsaOk);
    ASSERT_EQ(core::RsaDecrypt(&pub, sealed, opened), core::rsaOk);
    EXPECT_EQ(opened, plain);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const Case refused[] = {
        {"the private key file exists", {"keys", station, "-key", key, "-keynumber", "8", "-bits", "512"}, 1},
        {"key number 0 is the built-in one", {"keys", station, "-key", dir + "zero.key", "-keynumber", "0"}, 2},
        {"no key number", {"keys", station, "-key", dir + "none.key"}, 2},
        {"a key number that is no number", {"keys", station, "-key", dir + "x.key", "-keynumber", "семь"}, 2},
        {"a length out of range", {"keys", station, "-key", dir + "long.key", "-keynumber", "9", "-bits", "4096"}, 1},
        {"no station folder", {"keys", "-key", dir + "nofolder.key", "-keynumber", "9"}, 2},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.args), c.status) << ReadFile(dir + "keys.out");
        core::TOfficeKeyStore after(station);
        after.LoadPublicKey();
        EXPECT_EQ(after.KeyNumber(), 7u) << "the station's key stays";
        EXPECT_EQ(ReadFileBytes(key), record) << "the office's key stays";
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "long.key"));

    // A second office key: the first stays readable for its confirmations.
    ASSERT_EQ(run({"keys", station, "-key", dir + "second.key", "-keynumber", "8", "-bits", "512"}), 0)
        << ReadFile(dir + "keys.out");
    core::TOfficeKeyStore second(station);
    ASSERT_TRUE(second.LoadPublicKey());
    EXPECT_EQ(second.KeyNumber(), 8u);
    core::TRsaPublicKey earlier{};
    ASSERT_TRUE(second.LoadPubKey(7, earlier));
    EXPECT_EQ(std::memcmp(&earlier, &pub, sizeof pub), 0);
}

// One demo station with its office link, shared by the tests in order.
class OfficeExchange : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_ = new Shared;
        Shared& s = *s_;
        s.dir = os::testing::FreshTestFolder("office_exchange") + "/";
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        s.station = data::stationdb::BuildDemoStation(s.dir + "station", options);
        {
            db::TSqliteDeskConnection db(s.station.DbPath);
            // The network link over TCP, and an office server named (the
            // station never calls it here: the office calls in).
            db.Exec("UPDATE \"afscfg\" SET \"Flags\" = COALESCE(\"Flags\", 0) | 65536, "
                    "\"Flags2\" = COALESCE(\"Flags2\", 0) | 262144, \"OfficeServerAddress\" = '127.0.0.1:9'",
                    {});
            db.Exec("INSERT INTO \"TankTrucks\" (\"Code\", \"CarNumber\", \"CalibratedVol\", \"SectionCount\", "
                    "\"Section1Vol\", \"OrificeDiameter\", \"ModifiedLocally\") VALUES (7, 'А123ВС', 9000, 1, 9000, 80, 1)",
                    {});
        }
        // The office's pair as a user makes it: skladar_office writes the
        // private key and the station's pubkey.
        s.keyFile = s.dir + "office.key";
        s.keysMade = RunOffice({"keys", s.station.StationFolder, "-key", s.keyFile, "-keynumber",
                                std::to_string(kOfficeKeyNumber), "-bits", "512"},
                               s.dir + "keys.out");
        {
            const std::string record = ReadFileBytes(s.keyFile);
            if (record.size() == sizeof s.priv) std::memcpy(&s.priv, record.data(), sizeof s.priv);
            const std::string installed = ReadFileBytes(s.station.StationFolder + "pubkey");
            if (installed.size() == 4 + sizeof s.pub) std::memcpy(&s.pub, installed.data() + 4, sizeof s.pub);
        }
        core::TRsaPublicKey otherPub;
        core::TRsaPrivateKey otherPriv;
        core::RsaGenerateKeyPair(otherPub, otherPriv, 512);
        s.foreignKeyFile = s.dir + "foreign.key";
        WriteFileBytes(s.foreignKeyFile, KeyBytes(otherPriv));
        // The link password of neighbouring stations, owner-only.
        const std::string peer = s.station.StationFolder + "peer.cnf";
        WriteFileBytes(peer, "секрет\n");
        chmod(peer.c_str(), 0600);
        s.received = s.dir + "received";
        s.log = s.station.StationFolder + "data/logs/forecourt.log";
        s.officeLog = s.dir + "office.log";
        // The program listens on the port of its ports file, so the test
        // picks one; when another program took it first, the start says so
        // and the next attempt takes another.
        for (int attempt = 0; attempt < 5; ++attempt) {
            s.port = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(1));
            std::ofstream(s.station.StationFolder + "RudPorts.ini", std::ios::trunc)
                << "OfficeLinkPort=" << s.port << "\n";
            const std::size_t from = FileSizeNow(s.log);
            s.pid = StartProgram(s.station.StationFolder, s.dir + "forecourt.err", {"headless"});
            const std::vector<std::string> outcomes = {
                "Связь с офисом: ожидание вызова на порту " + std::to_string(s.port), "Связь с офисом не запущена"};
            if (FirstToAppear(s.log, outcomes, from) != 1)
                break;
            kill(s.pid, SIGTERM);
            Wait(s.pid);
            s.pid = -1;
        }
        s.folders.InitBoxPaths(core::ReadBoxesRoot(s.station.StationFolder, s.station.StationFolder + "data"));
    }
    static void TearDownTestSuite()
    {
        if (s_->pid > 0) {
            kill(s_->pid, SIGTERM);
            Wait(s_->pid);
        }
        delete s_;
        s_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(s_->keysMade, 0) << ReadFile(s_->dir + "keys.out");
        ASSERT_GT(s_->pid, 0);
        ASSERT_TRUE(Appears(s_->log, "Связь с офисом: ожидание вызова на порту " + std::to_string(s_->port)))
            << ReadFile(s_->dir + "forecourt.err") << ReadFile(s_->log);
    }

    std::vector<std::string> Options(const std::string& keyFile = {}, int station = kStation) const
    {
        return {"-station", std::to_string(station), "-key", keyFile.empty() ? s_->keyFile : keyFile,
                "-keynumber", std::to_string(kOfficeKeyNumber), "-received", s_->received, "-log", s_->officeLog};
    }
    std::vector<std::string> LinkArgs(const std::string& package = {}, const std::string& keyFile = {},
                                      int station = kStation) const
    {
        std::vector<std::string> a{"link", "127.0.0.1", std::to_string(s_->port)};
        const auto o = Options(keyFile, station);
        a.insert(a.end(), o.begin(), o.end());
        if (!package.empty()) a.insert(a.end(), {"-package", package});
        return a;
    }
    std::string Package(const std::string& name, const std::string& compressed) const
    {
        const std::string path = s_->dir + name;
        WriteFileBytes(path, compressed);
        return path;
    }

    // What the station's event log hands its packager when it resets the
    // office stream: the office stream as it stands, renumbered.
    std::string EventFile(std::uint32_t number) const
    {
        std::string stream = ReadFileBytes(s_->station.StationFolder + "data/dstream");
        EXPECT_GE(stream.size(), 40u);
        rtl::PutU32LE(stream.data(), number);
        return stream;
    }
    std::string PutPackage(std::uint32_t number) const
    {
        const std::string events = EventFile(number);
        rtl::TMemoryStream stream(events);
        station::TOfficePackager packager(s_->folders, [] { return kStation; });
        packager.BuildEventPacket(stream);
        return events;
    }
    std::string OutboxPackage(std::uint32_t number) const
    {
        return core::DsFileName(s_->folders.OutboundDirName(), kStation, number);
    }

    rtl::Variant One(const std::string& sql) const
    {
        for (int i = 0; i < 50; ++i) {
            try {
                db::TSqliteDeskConnection db(s_->station.DbPath);
                const db::TDeskRows rows = db.Query(sql);
                return rows.Rows.empty() ? rtl::Variant() : rows.Rows[0][0];
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return {};
    }
    bool Installed(const std::string& sql, const std::string& expected) const
    {
        for (int i = 0; i < 300; ++i) {
            if (rtl::VarToStr(One(sql)) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    struct Shared {
        std::string dir, keyFile, foreignKeyFile, received, log, officeLog;
        int keysMade = -1;
        data::stationdb::TDemoStation station;
        core::TRsaPublicKey pub{};
        core::TRsaPrivateKey priv{};
        std::uint16_t port = 0;
        pid_t pid = -1;
        core::TExchangeFolders folders;
    };
    static Shared* s_;
};

OfficeExchange::Shared* OfficeExchange::s_ = nullptr;

TEST_F(OfficeExchange, ConfigurationGoesOutAndEventsAndChangesComeBackOverTcp)
{
    const std::string events10 = PutPackage(10), events11 = PutPackage(11);
    const std::string package = Package("every.cfg", core::CompressConfigPackage(EveryKindPackage(77, "Кассир")));
    ASSERT_EQ(RunOffice(LinkArgs(package), s_->dir + "link.out"), 0) << ReadFile(s_->officeLog);
    EXPECT_NE(ReadFile(s_->dir + "link.out").find("taken 2 refused 0 changes 1"), std::string::npos)
        << ReadFile(s_->dir + "link.out") << ReadFile(s_->officeLog);

    // The event packages: the station's event files byte for byte, their
    // records the same, and gone from the outbox once confirmed.
    for (const auto& [number, events] : {std::pair{10, events10}, std::pair{11, events11}}) {
        const std::string label = "1-" + std::to_string(number);
        EXPECT_EQ(ReadFileBytes(s_->received + "/" + label + ".events"), events);
        EXPECT_TRUE(Appears(s_->officeLog, "Пакет " + label + " принят: записей " + std::to_string(RecordsOf(events))));
        EXPECT_FALSE(std::filesystem::exists(OutboxPackage(number)));
    }

    // The change package of version 80 reads back into the tank truck.
    const std::string changes = ReadFileBytes(s_->received + "/1-changes.cfg");
    {
        rtl::TMemoryStream memory(changes);
        core::TStreamWrapper stream(memory);
        core::TConfigPackageReader reader(stream, core::TConfigPackageReader::Kind::Changes);
        EXPECT_EQ(reader.Version(), 80);
        core::TConfigSection section;
        ASSERT_TRUE(reader.Next(section));
        ASSERT_EQ(section.SectionID(), core::kTankTruckSectionId);
        ASSERT_EQ(section.Count(), 1u);
        const auto& truck = section.BlockAs<core::TTankTruckConfigBlock>(0);
        EXPECT_EQ(truck.id, 7);
        EXPECT_EQ(truck.name, "А123ВС");
        EXPECT_EQ(truck.calibratedVol, 9000);
    }

    // The station installs the package: every version key of the package
    // takes its version, and the operators their rows.
    ASSERT_TRUE(Installed("SELECT \"OperatorName\" FROM \"Operators\" WHERE \"OperatorID\" = 42", "Кассир 42"))
        << ReadFile(s_->log);
    for (std::int32_t id : core::ConfigSectionIds()) {
        const std::string key(core::ConfigSectionVersionKey(id));
        // The self-service terminal's refunds too: they go to the front
        // database's advances, which the main computer keeps whether or not
        // a terminal runs.
        if (key.empty()) continue;
        EXPECT_EQ(rtl::VarToStr(One("SELECT \"" + key + "\" FROM \"versions\"")), "77") << key;
    }
}

// Each refused package leaves the station's outbox as it was and lands
// nowhere at the office.
TEST_F(OfficeExchange, DamagedReplayedAndForeignEventPackagesAreRefused)
{
    // Taken above and offered again: package 10 as it was (its confirmation
    // lost) is confirmed again and leaves the outbox; package 11 with other
    // contents is refused.
    {
        const std::string kept10 = ReadFileBytes(s_->received + "/1-10.events");
        rtl::TMemoryStream stream(kept10);
        station::TOfficePackager(s_->folders, [] { return kStation; }).BuildEventPacket(stream);
        std::string other = ReadFileBytes(s_->received + "/1-11.events");
        other[8] ^= 0x01;  // another creation time
        rtl::TMemoryStream otherStream(other);
        station::TOfficePackager(s_->folders, [] { return kStation; }).BuildEventPacket(otherStream);
    }
    // Damaged: a zlib stream cut short, and a header whose length lies.
    PutPackage(12);
    std::string cut = ReadFileBytes(OutboxPackage(12));
    WriteFileBytes(OutboxPackage(12), cut.substr(0, cut.size() - 9));
    PutPackage(13);
    std::string lying = ReadFileBytes(OutboxPackage(13));
    rtl::PutU32LE(lying.data() + 20, rtl::GetU32LE(lying.data() + 20) + 1);
    WriteFileBytes(OutboxPackage(13), lying);
    const std::string kept12 = ReadFileBytes(OutboxPackage(12)), kept13 = ReadFileBytes(OutboxPackage(13));

    ASSERT_EQ(RunOffice(LinkArgs(), s_->dir + "refused.out"), 0) << ReadFile(s_->officeLog);
    EXPECT_NE(ReadFile(s_->dir + "refused.out").find("taken 1 refused 3"), std::string::npos)
        << ReadFile(s_->dir + "refused.out");
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 1-10.ds уже принят, подтверждается снова"));
    EXPECT_FALSE(std::filesystem::exists(OutboxPackage(10)));
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 1-11.ds отклонён: пакет 1-11 уже принят"));
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 1-12.ds отклонён:"));
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 1-13.ds отклонён:"));
    EXPECT_EQ(ReadFileBytes(OutboxPackage(12)), kept12);
    EXPECT_EQ(ReadFileBytes(OutboxPackage(13)), kept13);
    EXPECT_TRUE(std::filesystem::exists(OutboxPackage(11)));
    EXPECT_FALSE(std::filesystem::exists(s_->received + "/1-12.events"));
    EXPECT_FALSE(std::filesystem::exists(s_->received + "/1-13.events"));
    for (std::uint32_t n : {11u, 12u, 13u}) std::filesystem::remove(OutboxPackage(n));
}

// A session with a station of another installation's key, or one named for
// another trade object, ends before any request: its package is never sent.
TEST_F(OfficeExchange, ForeignSessionsInstallNothing)
{
    const std::string package = Package("foreign.cfg", core::CompressConfigPackage(EveryKindPackage(78, "Чужой")));
    struct Case {
        const char* name;
        std::string keyFile;
        int station;
        const char* logged;
    };
    const Case cases[] = {
        {"another installation's key", s_->foreignKeyFile, kStation, "Сеанс отклонён: Запись связи станции не расшифрована"},
        {"another trade object", s_->keyFile, 2, "Сеанс отклонён: станция другого объекта (1, ожидается 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunOffice(LinkArgs(package, c.keyFile, c.station), s_->dir + "foreign.out"), 1);
        EXPECT_TRUE(Appears(s_->officeLog, c.logged)) << ReadFile(s_->officeLog);
    }
    EXPECT_FALSE(std::filesystem::exists(s_->folders.InboundDirName() + "/1-config.new"));
    std::this_thread::sleep_for(std::chrono::seconds(6));  // one inbox check of the station passes
    EXPECT_EQ(rtl::VarToStr(One("SELECT \"OperatorName\" FROM \"Operators\" WHERE \"OperatorID\" = 42")), "Кассир 42");
}

// Damaged configuration packages reach the station's inbox, and its
// installer refuses them with a log line: nothing of them is installed.
TEST_F(OfficeExchange, DamagedConfigurationPackagesInstallNothing)
{
    const std::string plain = EveryKindPackage(79, "Испорченный");
    const std::string whole = core::CompressConfigPackage(plain);
    std::string badSize = whole;
    rtl::PutU32LE(badSize.data(), 0x10000000);
    std::string zero = whole;
    rtl::PutU32LE(zero.data(), 0);
    struct Case {
        const char* name;
        std::string package;
    };
    const Case cases[] = {
        {"cut zlib stream", whole.substr(0, whole.size() - 7)},
        {"size at the limit", badSize},
        {"size 0", zero},
        {"cut block", core::CompressConfigPackage(plain.substr(0, plain.size() - 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal = "Ошибка установки конфигурации: ";
        const int before = Occurrences(ReadFile(s_->log), refusal);
        ASSERT_EQ(RunOffice(LinkArgs(Package("damaged.cfg", c.package)), s_->dir + "damaged.out"), 0)
            << ReadFile(s_->officeLog);
        // The station takes the package from its inbox at its next check,
        // refuses it, and keeps it there for another try.
        EXPECT_TRUE(Appears(s_->log, refusal, before + 1)) << ReadFile(s_->log);
        EXPECT_TRUE(std::filesystem::exists(s_->folders.InboundDirName() + "/1-config.new"));
        std::filesystem::remove(s_->folders.InboundDirName() + "/1-config.new");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(rtl::VarToStr(One("SELECT \"OperatorsVer\" FROM \"versions\"")), "77");
        EXPECT_EQ(rtl::VarToStr(One("SELECT COUNT(*) FROM \"Operators\" WHERE \"OperatorName\" LIKE 'Испорч%'")), "0");
    }
}

// Frames of an earlier session played into a new connection: the station
// deciphers them under the new session's key, refuses them, and nothing
// reaches its inbox. A wrong link password of a neighbouring station is
// refused the same way.
TEST_F(OfficeExchange, ReplayedFramesAndAWrongLinkPasswordAreRefused)
{
    const std::string package = core::CompressConfigPackage(EveryKindPackage(80, "Повтор"));
    std::string recorded;
    {
        RecordingSocket socket;
        socket.connect("127.0.0.1", s_->port, 10000);
        core::TOfficeMaster master(socket);
        master.Establish(s_->priv);
        master.SendConfig(package);
        master.Disconnect();
        recorded = socket.sent;
    }
    ASSERT_TRUE(Installed("SELECT \"OperatorsVer\" FROM \"versions\"", "80")) << ReadFile(s_->log);
    for (int i = 0; i < 100 && std::filesystem::exists(s_->folders.InboundDirName() + "/1-config.new"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(std::filesystem::exists(s_->folders.InboundDirName() + "/1-config.new"));

    const int failed = Occurrences(ReadFile(s_->log), "Связь с офисом: сеанс не удался");
    {
        core::TClientSocket replay;
        replay.connect("127.0.0.1", s_->port, 10000);
        replay.WriteBuffer(recorded.data(), static_cast<std::int32_t>(recorded.size()), 5000);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_TRUE(Appears(s_->log, "Связь с офисом: сеанс не удался", failed + 1)) << ReadFile(s_->log);
    EXPECT_NE(ReadFile(s_->log).find("сеанс не удался (объект 0): Неправильный пароль"), std::string::npos)
        << ReadFile(s_->log);
    EXPECT_FALSE(std::filesystem::exists(s_->folders.InboundDirName() + "/1-config.new"));

    // PeerRudConnect under a password other than the station's.
    const int failedBefore = Occurrences(ReadFile(s_->log), "Связь с офисом: сеанс не удался");
    {
        core::TClientSocket socket;
        socket.connect("127.0.0.1", s_->port, 10000);
        core::TOfficeMaster master(socket);
        std::string block = core::PeerHandshakeBlock(3, kStation);
        core::TDESCoder coder;
        coder.SetKey("не тот");
        coder.Encrypt(block.data(), 16);
        const std::string request = std::string(1, static_cast<char>(core::lrPeerRudConnect)) +
                                    U32(core::kPeerProtocolVersion) + block;
        try {
            master.Transact(request);
            ADD_FAILURE() << "the station took a wrong link password";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("не принята"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(Appears(s_->log, "Связь с офисом: сеанс не удался", failedBefore + 1)) << ReadFile(s_->log);
    EXPECT_NE(ReadFile(s_->log).find("сеанс не удался (объект 0): Неправильный пароль на связь"), std::string::npos)
        << ReadFile(s_->log);
}

// The removable medium: the station's copies are read at the office, and
// each confirmation deletes exactly its package, from the medium or from
// the inbox; a confirmation of a package gone, a cut one and one of another
// key delete nothing.
TEST_F(OfficeExchange, RemovableMediumCopiesAndTheirConfirmations)
{
    const std::string medium = s_->dir + "medium";
    std::filesystem::create_directories(medium);
    const std::string events21 = PutPackage(21), events22 = PutPackage(22);
    core::TMediaCopyUi ui;
    std::string said;
    ui.information = [&](const std::string& text) { said = text; };
    ui.error = [&](const std::string& text) { said = "error: " + text; };
    ASSERT_TRUE(core::SendDataToExtDisk(s_->folders, kStation, medium, kOfficeKeyNumber, &s_->pub, ui)) << said;
    // A copy of another station, one under another key number, and one
    // whose body was damaged.
    std::filesystem::copy_file(medium + "/1-21.ds", medium + "/2-21.ds");
    std::string otherKey = ReadFileBytes(medium + "/1-21.ds");
    rtl::PutU32LE(otherKey.data() + 12, kOfficeKeyNumber + 1);
    WriteFileBytes(medium + "/1-25.ds", otherKey);
    PutPackage(23);
    ASSERT_TRUE(core::SendDataToExtDisk(s_->folders, kStation, medium, kOfficeKeyNumber, &s_->pub, ui)) << said;
    std::string damaged = ReadFileBytes(medium + "/1-23.ds");
    damaged[damaged.size() - 5] ^= 0x5A;
    WriteFileBytes(medium + "/1-23.ds", damaged);

    std::vector<std::string> args{"medium", medium};
    const auto o = Options();
    args.insert(args.end(), o.begin(), o.end());
    ASSERT_EQ(RunOffice(args, s_->dir + "medium.out"), 0) << ReadFile(s_->officeLog);
    EXPECT_NE(ReadFile(s_->dir + "medium.out").find("confirmed 2 refused 3"), std::string::npos)
        << ReadFile(s_->dir + "medium.out") << ReadFile(s_->officeLog);
    EXPECT_EQ(ReadFileBytes(s_->received + "/1-21.events"), events21);
    EXPECT_EQ(ReadFileBytes(s_->received + "/1-22.events"), events22);
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 2-21.ds отклонён: пакет другого объекта"));
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 1-23.ds отклонён:"));
    EXPECT_TRUE(Appears(s_->officeLog, "Пакет 1-25.ds отклонён: пакет зашифрован ключом 6, а не 5"));
    EXPECT_FALSE(std::filesystem::exists(medium + "/1-23.ids"));

    // Confirmation 21 through the inbox: the running station deletes
    // package 21 and nothing else.
    const std::string ids22 = ReadFileBytes(medium + "/1-22.ids");
    std::filesystem::remove(medium + "/1-22.ids");
    std::filesystem::rename(medium + "/1-21.ids", s_->folders.InboundDirName() + "/1-21.ids");
    for (int i = 0; i < 150 && std::filesystem::exists(OutboxPackage(21)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(OutboxPackage(21))) << ReadFile(s_->log);
    EXPECT_TRUE(std::filesystem::exists(OutboxPackage(22)));
    EXPECT_TRUE(std::filesystem::exists(OutboxPackage(23)));

    // On the medium, as the station's copy checks it first: refused ones
    // are removed and logged, the sound one deletes package 22.
    core::TOfficeKeyStore keys(s_->station.StationFolder);
    ASSERT_TRUE(keys.LoadPublicKey());
    struct Case {
        const char* name;
        std::string bytes;
    };
    core::TRsaPublicKey otherPub;
    core::TRsaPrivateKey otherPriv;
    core::RsaGenerateKeyPair(otherPub, otherPriv, 512);
    const Case refused[] = {
        {"a package already gone", core::MakeConfirmation(kOfficeKeyNumber, s_->priv, 21, 1)},
        {"cut", ids22.substr(0, ids22.size() - 1)},
        {"another key", core::MakeConfirmation(kOfficeKeyNumber, otherPriv, 23,
                                               rtl::GetU32LE(ReadFileBytes(OutboxPackage(23)).data() + 20))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(medium + "/1-99.ids", c.bytes);
        std::string warned;
        const core::TConfirmationResult r = core::DeleteConfirmedDstreams(
            medium, false, kStation, s_->folders, keys, [&](const std::string& text) { warned = text; });
        EXPECT_EQ(r.confirmed, 0);
        EXPECT_EQ(r.invalid, 1);
        EXPECT_FALSE(std::filesystem::exists(medium + "/1-99.ids"));
        EXPECT_TRUE(std::filesystem::exists(OutboxPackage(22)));
        EXPECT_TRUE(std::filesystem::exists(OutboxPackage(23)));
    }
    WriteFileBytes(medium + "/1-22.ids", ids22);
    const core::TConfirmationResult r = core::DeleteConfirmedDstreams(medium, false, kStation, s_->folders, keys);
    EXPECT_EQ(r.confirmed, 1);
    EXPECT_FALSE(std::filesystem::exists(OutboxPackage(22)));
    EXPECT_TRUE(std::filesystem::exists(OutboxPackage(23)));
    std::filesystem::remove(OutboxPackage(23));
}

}  // namespace
}  // namespace warehouse
