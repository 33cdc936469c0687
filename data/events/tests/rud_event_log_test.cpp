// The station event log's files: header bytes and the header reader, where
// records go on the main and on other workstations, rotation, resets, the
// size limit, the import file, durability across a killed process and two
// processes appending at once.
#include "data/events/rud_event_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/events/application_records.h"
#include "data/events/event_file_header.h"
#include "data/events/external_event_log.h"
#include "data/events/pump_records.h"
#include "event_log_fakes.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"

namespace data {
namespace {

using testing::FillingDiskRudLog;
using testing::FixedTimeRudLog;
using testing::Hex;
using testing::Message;
using testing::ReadRecords;
using testing::RecordAs;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TRudEventLogSettings MainSettings(const std::string& dir, std::uint8_t wsid = 1)
{
    os::ForceFolders(dir + "/db");
    TRudEventLogSettings s;
    s.wsid = wsid;
    s.isMainComputer = true;
    s.dataDir = dir + "/";
    s.dbDir = dir + "/db/";
    return s;
}

// A record block of the given type built by a memory log.
std::string Block(std::uint8_t type, std::string_view text = {}, std::uint8_t wsid = 2)
{
    testing::MemoryLog log(wsid);
    log.WriteRecord(type, 0, [&](TEventLog& l) {
        if (!text.empty())
            l.PutStr(text);
    });
    return log.stored.at(0);
}

constexpr std::size_t kHead = 40;

TEST(EventFileHeader, WritesGoldenBytes)
{
    TEventFileHeader h;
    h.resetCount = 1;
    h.streamVersion = kCurrentStreamVersion;
    h.created = testing::kTestTime;
    h.firstRecordOffset = 40;
    h.shiftId = -1;
    for (int i = 0; i < 16; ++i)
        h.fileGuid[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(Hex(h.ToBytes()),
              "01 00 00 00 01 00 04 00 52 AD 5D D3 92 9C E5 40 28 00 00 00 FF FF FF FF "
              "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF");
    const TEventFileHeader fresh = NewEventFileHeader(kEventsFileResetCount, 7, rtl::TDateTime(testing::kTestTime));
    EXPECT_EQ(Hex(fresh.ToBytes().substr(0, 24)),
              "FF FF FF FF 01 00 04 00 52 AD 5D D3 92 9C E5 40 28 00 00 00 07 00 00 00");
    EXPECT_NE(fresh.fileGuid, NewEventFileHeader(1, -1, rtl::TDateTime()).fileGuid) << "each file gets its own GUID";
}

std::string HeaderBytes(std::uint32_t version, std::uint32_t offset, std::int32_t shift = -1)
{
    std::string out;
    testing::Append(out, std::uint32_t{5});
    testing::Append(out, version);
    testing::Append(out, testing::kTestTime);
    testing::Append(out, offset);
    testing::Append(out, shift);
    return out;
}

TEST(EventFileHeader, ReaderTable)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string error;          // empty: accepted
        std::int64_t positionAfter;  // with skip
    };
    const std::string guid(16, '\x5A');
    const std::vector<Row> rows = {
        {"old 24-byte header", HeaderBytes(0x30000, 24) + "REC", "", 24},
        {"current 40-byte header", HeaderBytes(0x40001, 40) + guid + "REC", "", 40},
        {"offset 60: 40 read and 20 skipped", HeaderBytes(0x40001, 60) + guid + std::string(20, '\0') + "REC", "", 60},
        {"offset 1024", HeaderBytes(0x40001, 1024) + guid + std::string(1000 - 16, '\0') + "REC", "", 1024},
        {"offset 0 rejected", HeaderBytes(0x40001, 0) + guid, "Неправильное смещение первой записи в файле событий", 0},
        {"offset 2000 rejected", HeaderBytes(0x40001, 2000) + guid, "Неправильное смещение первой записи в файле событий", 0},
        {"offset 1025 rejected", HeaderBytes(0x40001, 1025) + guid, "Неправильное смещение первой записи в файле событий", 0},
        {"long version cut below 24 bytes", HeaderBytes(0x40001, 40).substr(0, 20), "Заголовок файла событий разрушен", 0},
        {"old version cut below 24 bytes", HeaderBytes(0x30000, 24).substr(0, 10),
         "Неправильное смещение первой записи в файле событий", 0},
        {"rest of the header missing", HeaderBytes(0x40001, 40) + "short", "Ошибка чтения заголовка файла событий", 0},
        {"empty stream", "", "Неправильное смещение первой записи в файле событий", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream s(row.bytes);
        TEventFileHeader h;
        const std::string got = Message([&] { ReadEventStreamHeader(s, h, true); });
        if (row.error.empty()) {
            EXPECT_EQ(got, "(no error)");
            EXPECT_EQ(s.Position(), row.positionAfter);
            EXPECT_EQ(h.resetCount, 5u);
        } else {
            EXPECT_EQ(got, row.error);
        }
    }
}

TEST(EventFileHeader, EveryOffsetFrom1To1024LandsOnTheFirstRecord)
{
    for (std::uint32_t offset = 1; offset <= 1024; ++offset) {
        std::string bytes = HeaderBytes(0x40001, offset);
        bytes.resize(std::max<std::size_t>(offset, 40) + 8, '\0');
        if (offset >= 24)
            bytes.replace(offset, 5, "FIRST");
        rtl::TMemoryStream s(bytes);
        TEventFileHeader h;
        ASSERT_NO_THROW(ReadEventStreamHeader(s, h, true)) << offset;
        ASSERT_EQ(s.Position(), offset) << offset;
        if (offset >= 24) {
            char first[5];
            s.ReadBuffer(first, 5);
            ASSERT_EQ(std::string(first, 5), "FIRST") << offset;
        }
    }
}

class RudEventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        services.plugins = &plugins;
        services.linkServer = &server;
        services.cardReaders = &cards;
        services.shopStorage = &shop;
        services.stationData = &station;
        services.officePackager = &packager;
        core::DisableProgOpt(0x10000100);
    }

    std::unique_ptr<FixedTimeRudLog> MainLog()
    {
        auto log = std::make_unique<FixedTimeRudLog>(MainSettings(dir), services);
        return log;
    }

    std::string dir;
    TEventLogServices services;
    testing::RecordingPlugins plugins;
    testing::RecordingServer server;
    testing::RecordingCards cards;
    testing::FakeShop shop;
    testing::FakeStation station;
    testing::RecordingPackager packager;
};

TEST_F(RudEventLogTest, OpenCreatesTheFilesWithTheirHeaders)
{
    core::EnableProgOpt(0x10000100);
    auto log = MainLog();
    EXPECT_TRUE(log->Open());
    EXPECT_TRUE(log->OfficeStreamCreated()) << "a new office stream";
    const std::string office = ReadFile(log->OfficeStreamName());
    const std::string events = ReadFile(log->EventsName());
    ASSERT_EQ(office.size(), kHead);
    ASSERT_EQ(events.size(), kHead);
    EXPECT_EQ(Hex(office.substr(0, 24)), "01 00 00 00 01 00 04 00 52 AD 5D D3 92 9C E5 40 28 00 00 00 FF FF FF FF");
    EXPECT_EQ(Hex(events.substr(0, 24)), "FF FF FF FF 01 00 04 00 52 AD 5D D3 92 9C E5 40 28 00 00 00 FF FF FF FF");
    EXPECT_NE(office.substr(24), events.substr(24)) << "each file has its own GUID";
    const std::string view = ReadFile(log->LocalViewName());
    ASSERT_EQ(view.size(), 8u);
    EXPECT_EQ(Hex(view.substr(4)), "01 00 00 00");
    EXPECT_EQ(log->OfficeStreamName(), dir + "/dstream");
    EXPECT_EQ(log->EventsName(), dir + "/db/events");
    log.reset();

    // A second start keeps the office stream.
    auto again = MainLog();
    EXPECT_TRUE(again->Open());
    EXPECT_FALSE(again->OfficeStreamCreated());
    EXPECT_EQ(ReadFile(again->OfficeStreamName()), office);
    core::DisableProgOpt(0x10000100);
}

// Event files hold card numbers: never for other users, whatever the umask.
TEST_F(RudEventLogTest, EventFilesAreForOwnerAndGroupOnly)
{
    core::EnableProgOpt(0x10000100);
    for (const auto& row : os::testing::kStationFileModeCases) {
        SCOPED_TRACE(row.name);
        os::testing::ScopedUmask mask(row.umask);
        const std::string here = os::testing::FreshTestFolder(std::string("event_modes_") + row.name);
        FixedTimeRudLog log(MainSettings(here), services);
        log.Open();
        log.LogStopAllPumps();
        for (const std::string& file : {log.OfficeStreamName(), log.EventsName(), log.LocalViewName()}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(os::testing::PermissionBits(file), row.bits);
        }
    }
    core::DisableProgOpt(0x10000100);
}

TEST_F(RudEventLogTest, OfficeStreamOfAnOldVersionIsReplacedAtStart)
{
    WriteFile(dir + "/dstream", HeaderBytes(0x20000, 24) + "OLD");
    auto log = MainLog();
    EXPECT_TRUE(log->Open());
    EXPECT_TRUE(log->OfficeStreamCreated());
    const std::string office = ReadFile(log->OfficeStreamName());
    ASSERT_EQ(office.size(), kHead);
    EXPECT_EQ(Hex(office.substr(0, 8)), "01 00 00 00 01 00 04 00");
}

// Regression: Open answered whether it had to make a new office stream, and
// the start took "no" for a log that did not open, so every restart over the
// files of an earlier one logged "Журнал событий станции не открыт".
TEST_F(RudEventLogTest, OpenTellsWhetherEveryFileIsOpen)
{
    struct Row {
        const char* name;
        std::function<void()> prepare;
        bool open, created;
    };
    const auto earlierStart = [this] {
        FixedTimeRudLog first(MainSettings(dir), services);
        first.Open();
        first.LogStopAllPumps();
    };
    // Every write to /dev/full fails with "No space left on device".
    const auto full = [this](const char* file) {
        return [this, file] {
            os::ForceFolders(dir + "/db");
            ASSERT_EQ(symlink("/dev/full", (dir + file).c_str()), 0);
        };
    };
    const Row rows[] = {
        {"a new station", [] {}, true, true},
        {"a restart over the files of an earlier start", earlierStart, true, false},
        {"an office stream of an old version", [this] { WriteFile(dir + "/dstream", HeaderBytes(0x20000, 24)); }, true,
         true},
        {"the office stream cannot be written", full("/dstream"), false, false},
        {"the events file cannot be written", full("/db/events"), false, true},
        {"the local view cannot be written", full("/events.rud"), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        core::EnableProgOpt(0x10000100);
        row.prepare();
        auto log = MainLog();
        EXPECT_EQ(log->Open(), row.open);
        EXPECT_EQ(log->OfficeStreamCreated(), row.created);
    }
    core::DisableProgOpt(0x10000100);
}

TEST_F(RudEventLogTest, MainWorkstationStoresForwardsAndLetsModulesSee)
{
    core::EnableProgOpt(0x10000100);
    auto log = MainLog();
    log->Open();
    const std::string fromThree = Block(7, {}, 3);
    log->StoreRecord(fromThree.data(), fromThree.size(), 3);
    log->LogStopAllPumps();

    for (const std::string& name : {log->OfficeStreamName(), log->EventsName()}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(name);
        const auto records = ReadRecords(bytes.substr(kHead));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]->WSID(), 3);
        EXPECT_EQ(records[1]->WSID(), 1);
    }
    EXPECT_EQ(ReadRecords(ReadFile(log->LocalViewName()).substr(8)).size(), 2u);
    EXPECT_EQ(plugins.records.size(), 2u);
    // The record from workstation 3 goes to every other one; our own to all.
    EXPECT_EQ(server.received[1].size(), 2u);
    EXPECT_EQ(server.received[2].size(), 2u);
    EXPECT_EQ(server.received[3].size(), 1u) << "never back to the origin";
    EXPECT_EQ(server.received[4].size(), 2u);
    // Only StoreDataRec lets the modules see the record.
    EXPECT_EQ(cards.decoded, 1);
    EXPECT_EQ(shop.handled, 1);
    EXPECT_EQ(station.balanceUpdates, 1);
    core::DisableProgOpt(0x10000100);
}

TEST_F(RudEventLogTest, OtherWorkstationSendsToTheMainOneAndWritesNoFile)
{
    testing::RecordingClient client;
    services.linkClient = &client;
    shop.initialized = false;
    TRudEventLogSettings s = MainSettings(dir, 4);
    s.isMainComputer = false;
    FixedTimeRudLog log(s, services);
    log.LogStopAllPumps();
    EXPECT_EQ(client.records.size(), 1u);
    EXPECT_EQ(plugins.records.size(), 1u);
    EXPECT_TRUE(server.received.empty());
    EXPECT_EQ(cards.decoded, 1);
    EXPECT_EQ(shop.handled, 0) << "the shop storage is not ready";
    EXPECT_FALSE(os::FileExists(log.EventsName()));
}

TEST_F(RudEventLogTest, SizeLimitStopsOneFileAndIsReportedAfterTheOthers)
{
    auto log = MainLog();
    log->Open();
    // A sparse office stream just past the limit.
    ASSERT_EQ(truncate(log->OfficeStreamName().c_str(), kEventFileSizeLimit + 1), 0);
    const std::string message = Message([&] { log->LogStopAllPumps(); });
    EXPECT_EQ(message, "Превышение лимита на размер файла событий " + log->OfficeStreamName());
    EXPECT_EQ(os::FileSize(log->OfficeStreamName()), kEventFileSizeLimit + 1);
    EXPECT_EQ(ReadRecords(ReadFile(log->EventsName()).substr(kHead)).size(), 0u)
        << "the events file gives the refused record back";
    EXPECT_EQ(plugins.records.size(), 1u) << "plug-ins and workstations before the error";
    EXPECT_EQ(server.received[2].size(), 1u);
    // At the limit exactly the record is still written.
    ASSERT_EQ(truncate(log->OfficeStreamName().c_str(), kEventFileSizeLimit), 0);
    EXPECT_NO_THROW(log->LogStopAllPumps());
    EXPECT_EQ(os::FileSize(log->OfficeStreamName()), kEventFileSizeLimit + 24);
    ASSERT_EQ(truncate(log->OfficeStreamName().c_str(), 0), 0);
}

// Regression: a file error (or a neighbour that threw) used to end the
// store before the card readers, the shop storage and the client balances
// saw the record, although it had gone to the files, plug-ins and
// workstations: the shop and the balances then silently missed it.
TEST_F(RudEventLogTest, AFailureOfOneStepStopsNoneOfTheOthers)
{
    struct ThrowingPlugins : testing::RecordingPlugins {
        void RecordEvent(const void* r, std::size_t n) override
        {
            testing::RecordingPlugins::RecordEvent(r, n);
            throw rtl::Exception("модуль расширения упал");
        }
    };
    struct ThrowingCards : testing::RecordingCards {
        void DecodeEvent(const void* r, std::size_t n) override
        {
            testing::RecordingCards::DecodeEvent(r, n);
            throw rtl::Exception("считыватель упал");
        }
    };
    struct Row {
        const char* name;
        bool officeFull, pluginsThrow, cardsThrow;
        const char* message;  // empty: the office stream's size-limit note
    };
    const Row rows[] = {
        {"a file refused the record", true, false, false, ""},
        {"the plug-ins threw", false, true, false, "модуль расширения упал"},
        {"the card readers threw", false, false, true, "считыватель упал"},
        {"a file refused and the plug-ins threw", true, true, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ThrowingPlugins badPlugins;
        ThrowingCards badCards;
        testing::RecordingPlugins goodPlugins;
        testing::RecordingCards goodCards;
        testing::RecordingServer link;
        testing::FakeShop shopStorage;
        testing::FakeStation stationData;
        TEventLogServices s = services;
        s.plugins = row.pluginsThrow ? static_cast<testing::RecordingPlugins*>(&badPlugins) : &goodPlugins;
        s.cardReaders = row.cardsThrow ? static_cast<testing::RecordingCards*>(&badCards) : &goodCards;
        s.linkServer = &link;
        s.shopStorage = &shopStorage;
        s.stationData = &stationData;
        os::DeleteFile(dir + "/dstream");
        os::DeleteFile(dir + "/db/events");
        FixedTimeRudLog log(MainSettings(dir), s);
        log.Open();
        if (row.officeFull) {
            ASSERT_EQ(truncate(log.OfficeStreamName().c_str(), kEventFileSizeLimit + 1), 0);
        }
        const std::string message = Message([&] { log.LogStopAllPumps(); });
        EXPECT_EQ(message, *row.message ? std::string(row.message)
                                        : "Превышение лимита на размер файла событий " + log.OfficeStreamName());
        EXPECT_EQ(ReadRecords(ReadFile(log.EventsName()).substr(kHead)).size(), row.officeFull ? 0u : 1u)
            << "a record the office stream refused is in no file";
        EXPECT_EQ(link.received[2].size(), 1u) << "the workstations get it";
        EXPECT_EQ(row.cardsThrow ? badCards.decoded : goodCards.decoded, 1);
        EXPECT_EQ(shopStorage.handled, 1) << "the shop storage sees it";
        EXPECT_EQ(stationData.balanceUpdates, 1) << "the client balances see it";
        if (row.officeFull) {
            ASSERT_EQ(truncate(log.OfficeStreamName().c_str(), 0), 0);
        }
    }
}

TEST_F(RudEventLogTest, RotationKeepsThePreviousShiftReadable)
{
    auto log = MainLog();
    log->Open();
    log->LogStopAllPumps();
    log->LogProgQuit(5);
    EXPECT_EQ(log->PrevEventsEnumeration(), nullptr);
    log->RotateEventsFile();
    log->LogConfigEntry(rtl::TDateTime(testing::kTestTime));

    auto prev = log->PrevEventsEnumeration();
    ASSERT_NE(prev, nullptr);
    std::vector<int> prevTypes;
    while (auto rec = prev->Next())
        prevTypes.push_back(rec->RecType());
    EXPECT_EQ(prevTypes, (std::vector<int>{7, 15}));

    auto current = log->Enumeration();
    std::vector<int> types;
    while (auto rec = current->Next())
        types.push_back(rec->RecType());
    EXPECT_EQ(types, std::vector<int>{44});
    EXPECT_EQ(Hex(ReadFile(log->EventsName()).substr(0, 4)), "FF FF FF FF");
    // The office stream is not rotated.
    EXPECT_EQ(ReadRecords(ReadFile(log->OfficeStreamName()).substr(kHead)).size(), 3u);
}

TEST_F(RudEventLogTest, EnumerationOfAnEventsFileWithAnOldHeader)
{
    const std::string rec = Block(7);
    os::ForceFolders(dir + "/db");
    WriteFile(dir + "/db/events", HeaderBytes(0x40001, 60) + std::string(36, '\0') + rec + rec);
    TRudEventLogSettings s = MainSettings(dir, 4);
    s.isMainComputer = false;
    FixedTimeRudLog log(s, services);
    auto e = log.Enumeration();
    int n = 0;
    while (e->Next())
        ++n;
    EXPECT_EQ(n, 2) << "another workstation opens the file itself";
}

TEST_F(RudEventLogTest, ResetPacksTheStreamAndStartsItAnew)
{
    auto log = MainLog();
    log->Open();
    log->LogStopAllPumps();
    const std::string before = ReadFile(log->OfficeStreamName());
    station.inProgress = true;
    station.relay = {{"RelayID", 77}, {"StartTime", rtl::TDateTime(44260.25)}};
    log->ResetEventFile();
    ASSERT_EQ(packager.packets.size(), 1u);
    EXPECT_EQ(packager.packets[0], before) << "the office gets the whole stream, header included";
    const std::string after = ReadFile(log->OfficeStreamName());
    EXPECT_EQ(Hex(after.substr(0, 4)), "02 00 00 00");
    std::int32_t shift = 0;
    std::memcpy(&shift, after.data() + 20, 4);
    EXPECT_EQ(shift, 77);
    const auto records = ReadRecords(after.substr(kHead));
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0]->RecType(), 19) << "a new stream starts with the station state";
    EXPECT_EQ(records[1]->RecType(), 42) << "then the program information";
}

// The office's copy of the stream lands in whatever target it is given, at
// the target's position, and the log writes on at the file's end after it.
// The stream is longer than the copy's buffer, so a target that is not
// taken in one piece gets several.
TEST_F(RudEventLogTest, CopyEventsToPutsTheWholeStreamAtTheTargetsPosition)
{
    auto log = MainLog();
    ASSERT_TRUE(log->Open());
    const std::string text(300, 'x');
    const std::string block = Block(7, text, 1);
    for (int i = 0; i < 300; ++i) log->StoreRecord(block.data(), block.size(), 1);
    const std::string office = ReadFile(log->OfficeStreamName());
    ASSERT_GT(office.size(), 65536u * 1.3);
    struct TCase {
        const char* name;
        std::string before;  // the memory target's bytes before the copy
        std::int64_t at;     // and its position
        std::string after;
    };
    const TCase cases[] = {
        {"an empty memory stream", "", 0, office},
        {"after the bytes of a memory stream", "head", 4, "head" + office},
        {"over a memory stream's bytes from its position", "0123456789", 4, "0123" + office},
        {"past a memory stream's end, the gap zeros", "ab", 5, std::string("ab\0\0\0", 5) + office},
        {"over a memory stream longer than the stream", std::string(office.size() + 10, 'z'), 3,
         std::string(3, 'z') + office + std::string(7, 'z')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream target(c.before);
        target.SetPosition(c.at);
        log->CopyEventsTo(target);
        EXPECT_EQ(target.Position(), c.at + static_cast<std::int64_t>(office.size()));
        EXPECT_TRUE(target.Data() == c.after) << target.Data().size() << " bytes, " << c.after.size() << " wanted";
    }
    {
        SCOPED_TRACE("a file stream");
        const std::string path = dir + "/copy";
        {
            os::TFileStream file(path, os::fmCreate);
            file.WriteBuffer("head", 4);
            log->CopyEventsTo(file);
        }
        EXPECT_TRUE(ReadFile(path) == "head" + office);
    }
    // The copy leaves the stream where the next record goes: at its end.
    log->LogStopAllPumps();
    const std::string grown = ReadFile(log->OfficeStreamName());
    ASSERT_GT(grown.size(), office.size());
    EXPECT_TRUE(grown.substr(0, office.size()) == office);
    rtl::TMemoryStream again;
    log->CopyEventsTo(again);
    EXPECT_TRUE(again.Data() == grown);
}

TEST_F(RudEventLogTest, ResetWithoutAPackageKeepsTheRecords)
{
    auto log = MainLog();
    log->Open();
    log->LogStopAllPumps();
    const std::string before = ReadFile(log->OfficeStreamName());
    packager.fail = true;
    EXPECT_EQ(Message([&] { log->ResetEventFile(); }), "нет места для пакета");
    EXPECT_EQ(ReadFile(log->OfficeStreamName()), before);
    services.officePackager = nullptr;
    FixedTimeRudLog noPackager(MainSettings(dir), services);
    log.reset();
    noPackager.Open();
    EXPECT_EQ(Message([&] { noPackager.ResetEventFile(); }),
              "Поток событий для офиса не сброшен: упаковка пакетов для офиса недоступна");
    EXPECT_EQ(ReadFile(noPackager.OfficeStreamName()), before);
}

TEST_F(RudEventLogTest, ShiftBindingOfTheOfficeStream)
{
    auto log = MainLog();
    log->Open();
    // Program start with shift 12 open: the unbound stream is bound.
    log->UpdateFileHeader(12);
    std::int32_t shift = 0;
    std::memcpy(&shift, ReadFile(log->OfficeStreamName()).data() + 20, 4);
    EXPECT_EQ(shift, 12);
    EXPECT_TRUE(packager.packets.empty());
    // Same shift: nothing happens.
    log->UpdateFileHeader(12);
    EXPECT_TRUE(packager.packets.empty());
    // Another shift: the stream of shift 12 is packed first.
    log->UpdateFileHeader(13);
    EXPECT_EQ(packager.packets.size(), 1u);
    std::memcpy(&shift, ReadFile(log->OfficeStreamName()).data() + 20, 4);
    EXPECT_EQ(shift, 13);
    // Shift opening: a stream still bound to a shift is reset.
    log->CheckEventFile();
    EXPECT_EQ(packager.packets.size(), 2u);
    std::memcpy(&shift, ReadFile(log->OfficeStreamName()).data() + 20, 4);
    EXPECT_EQ(shift, -1);
    log->CheckEventFile();
    EXPECT_EQ(packager.packets.size(), 2u) << "an unbound stream stays";
}

TEST_F(RudEventLogTest, ImportTakesOverTheWarehouseRecords)
{
    auto log = MainLog();
    log->Open();
    const std::string records = Block(7, {}, 9) + Block(42, "склад", 9);
    WriteFile(log->ImportName(), records);
    log->ImportEventsStr();
    EXPECT_EQ(os::FileSize(log->ImportName()), 0);
    EXPECT_EQ(ReadFile(log->EventsName()).substr(kHead), records);
    // Kept as taken, so that a warehouse killed after writing a document
    // there finds it taken and writes it no second time.
    EXPECT_EQ(ReadFile(TakenEventsName(log->ImportName())), records);
    // A local store has no office link of its own: its documents reach the
    // office in the station's stream.
    EXPECT_EQ(ReadFile(log->OfficeStreamName()).substr(kHead), records);
    ASSERT_EQ(plugins.records.size(), 2u);
    EXPECT_EQ(plugins.records[1], records.substr(plugins.records[0].size()));
}

// The warehouse program writes its records into the data folder's
// "events.str"; what an earlier version left in the installation folder's is
// still taken, and first, as it was written first. The same file in both
// places (the data folder is the installation folder) is taken once.
TEST_F(RudEventLogTest, ImportTakesTheInstallationFoldersEarlierFileFirst)
{
    const std::string install = dir + "/install/";
    os::ForceFolders(install);
    TRudEventLogSettings settings = MainSettings(dir);
    settings.installDir = install;
    const std::string newer = Block(42, "из папки данных", 9);
    std::string events;
    {
        FixedTimeRudLog log(settings, services);
        log.Open();
        EXPECT_EQ(log.ImportName(), WarehouseEventFileName(dir + "/"));
        EXPECT_EQ(WarehouseEventFiles(dir + "/", install), (std::vector<std::string>{dir + "/events.str"}))
            << "nothing at the old place: the data folder's only";
        const std::string older = Block(7, "до обновления", 9) + Block(42, "из папки установки", 9);
        WriteFile(install + "events.str", older);
        WriteFile(log.ImportName(), newer);
        EXPECT_EQ(WarehouseEventFiles(dir + "/", install),
                  (std::vector<std::string>{install + "events.str", dir + "/events.str"}));
        log.ImportEventsStr();
        EXPECT_EQ(ReadFile(log.EventsName()).substr(kHead), older + newer) << "the older file's records first";
        EXPECT_EQ(os::FileSize(install + "events.str"), 0);
        EXPECT_EQ(os::FileSize(log.ImportName()), 0);
        events = ReadFile(log.EventsName());
    }

    // The installation folder is the data folder: one file, taken once.
    TRudEventLogSettings same = MainSettings(dir);
    same.installDir = dir + "/./";
    EXPECT_EQ(WarehouseEventFiles(dir + "/", same.installDir), (std::vector<std::string>{dir + "/events.str"}));
    FixedTimeRudLog again(same, services);
    again.Open();
    ASSERT_EQ(ReadFile(again.EventsName()), events);
    WriteFile(again.ImportName(), newer);
    again.ImportEventsStr();
    EXPECT_EQ(ReadFile(again.EventsName()), events + newer);
}

// An import the events file refuses stays in the import file for the next
// one and is in no file meanwhile: the local view used to keep it, and the
// next import put it there a second time.
TEST_F(RudEventLogTest, ARefusedImportIsInNoFileAndComesOnceLater)
{
    core::EnableProgOpt(0x10000100);
    testing::RecordingDialogs boxes;
    testing::FillingDisk disk;
    FillingDiskRudLog log(MainSettings(dir), services, disk);
    disk.files.insert(log.EventsName());
    ASSERT_TRUE(log.Open());
    const std::string records = Block(7, {}, 9) + Block(42, "склад", 9);
    WriteFile(log.ImportName(), records);
    disk.room = 0;
    EXPECT_NE(Message([&] { log.ImportEventsStr(); }).find("No space left on device"), std::string::npos);
    EXPECT_EQ(ReadFile(log.LocalViewName()).size(), 8u) << "the local view gave the records back";
    EXPECT_EQ(ReadFile(log.EventsName()).size(), kHead);
    EXPECT_EQ(os::FileSize(log.ImportName()), static_cast<std::int64_t>(records.size())) << "kept for the next import";
    EXPECT_FALSE(os::FileExists(TakenEventsName(log.ImportName()))) << "not taken";
    disk.room = testing::FillingDisk::kUnlimited;
    EXPECT_EQ(Message([&] { log.ImportEventsStr(); }), "(no error)");
    EXPECT_EQ(ReadFile(log.LocalViewName()).substr(8), records);
    EXPECT_EQ(ReadFile(log.EventsName()).substr(kHead), records);
    EXPECT_EQ(os::FileSize(log.ImportName()), 0);
    core::DisableProgOpt(0x10000100);
}

// Import files no warehouse program wrote whole: whatever they hold goes
// after the events file's records as it stands, behind what waited in the
// spool, and the import file is emptied; the walk over them only tells the
// plug-ins what it can step over.
TEST_F(RudEventLogTest, MalformedImportsAreKeptAsTheyStandAndTheWalkEnds)
{
    const std::string sound = Block(7, {}, 9);
    struct Case {
        const char* what;
        std::string import, spool;
        std::size_t sound;  // records of the input the plug-ins see
    };
    const std::vector<Case> cases = {
        {"bytes shorter than any record", "\xAA\xAA\xAA", "", 0},
        {"a record cut short", sound + sound.substr(0, 10), "", 1},
        {"a record whose length runs past the end", sound.substr(0, sound.size() - 1), "", 0},
        {"only the spool", "", sound, 1},
        {"the spool before the file", sound, sound + "\x01\x02", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir = os::testing::FreshTestFolder(std::string("malformed_import_") + std::to_string(&c - cases.data()));
        plugins.records.clear();
        auto log = MainLog();
        ASSERT_TRUE(log->Open());
        const std::string before = ReadFile(log->EventsName());
        WriteFile(log->ImportName(), c.import);
        if (!c.spool.empty())
            WriteFile(EventSpoolName(log->ImportName()), c.spool);
        log->ImportEventsStr();
        const std::string taken = c.import + c.spool;
        const std::string after = ReadFile(log->EventsName());
        ASSERT_GE(after.size(), before.size() + taken.size());
        EXPECT_EQ(after.substr(after.size() - taken.size()), taken);
        EXPECT_EQ(os::FileSize(log->ImportName()), 0);
        std::size_t fromInput = 0;
        for (const std::string& r : plugins.records)
            if (taken.find(r) != std::string::npos) ++fromInput;
        EXPECT_EQ(fromInput, c.sound);
    }
}

TEST_F(RudEventLogTest, ImportWalkStopsAtARecordWithoutLength)
{
    auto log = MainLog();
    log->Open();
    // Version 3 frames have no Length field: the walk cannot step over them.
    const std::string old = testing::Frame(7, "", 0, 9, 3);
    WriteFile(log->ImportName(), Block(7, {}, 9) + old);
    log->ImportEventsStr();
    ASSERT_EQ(plugins.records.size(), 2u) << "the first record and the exception record about the second";
    const auto note = ReadRecords(plugins.records[1]);
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0]->RecType(), 41);
    EXPECT_EQ(RecordAs<TApplicationExceptionRec>(*note[0]).msg,
              "Импорт событий: не удалось определить длину записи на смещении 24 в файле " + log->ImportName() +
                  "\r\nКонтекст: ImportEventsStr");
    EXPECT_EQ(ReadFile(log->EventsName()).size(), kHead + 24 + old.size() + plugins.records[1].size());
}

TEST_F(RudEventLogTest, ARecordAcknowledgedAsStoredSurvivesAKill)
{
    int ack[2];
    ASSERT_EQ(pipe(ack), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ack[0]);
        FixedTimeRudLog log(MainSettings(dir), {});
        log.Open();
        log.LogProgQuit(0x0102030405060708LL);
        const char done = 1;
        (void)!write(ack[1], &done, 1);
        for (;;)
            pause();
    }
    close(ack[1]);
    char done = 0;
    ASSERT_EQ(read(ack[0], &done, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ack[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const std::string& name : {dir + "/dstream", dir + "/db/events"}) {
        SCOPED_TRACE(name);
        const auto records = ReadRecords(ReadFile(name).substr(kHead));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->RecType(), 15);
    }
}

// The lines the common log takes while the object lives.
class LogLines {
public:
    LogLines()
    {
        previous_ = core::SetOnLogLine([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogLines() { core::SetOnLogLine(previous_); }
    const std::vector<std::string>& Lines() const { return lines_; }
    int Containing(std::string_view text) const
    {
        int n = 0;
        for (const std::string& line : lines_)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    core::LogLineHook previous_;
    std::vector<std::string> lines_;
};

// A writer killed in the middle of an append leaves the first bytes of its
// frame; the next opening cuts them off, so the next record follows the
// last whole one and no reader ever meets a gap.
TEST_F(RudEventLogTest, ATornRecordIsCutAtTheNextOpening)
{
    core::EnableProgOpt(0x10000100);
    const std::string torn = Block(42, "оборванная запись", 1);
    struct Row {
        const char* name;
        std::string file;  // below dir
        std::size_t keep;  // bytes of the torn frame left
        std::size_t head;
    } rows[] = {
        {"events, torn in the time", "/db/events", 5, kHead},
        {"events, torn in the data", "/db/events", 30, kHead},
        {"events, torn in the trailer", "/db/events", torn.size() - 1, kHead},
        {"office stream, torn after the Length", "/dstream", 11, kHead},
        {"local view, torn in the data", "/events.rud", 25, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        core::EnableProgOpt(0x10000100);
        const std::string path = dir + row.file;
        {
            auto log = MainLog();
            log->Open();
            log->LogStopAllPumps();
        }
        const std::string whole = ReadFile(path);
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << torn.substr(0, row.keep);
        }
        LogLines lines;
        auto log = MainLog();
        log->Open();
        EXPECT_EQ(lines.Containing("отрезана недописанная запись (" + std::to_string(row.keep) + " байт)"), 1);
        log->LogStopAllPumps();
        const std::string after = ReadFile(path);
        EXPECT_EQ(after, whole + log->LastRecordBytes());
        EXPECT_EQ(ReadRecords(after.substr(row.head)).size(), 2u);
    }
    core::DisableProgOpt(0x10000100);
}

// A full disk at start-up: the opening says so, every record meanwhile is
// reported as not stored, and once there is room again the next record
// opens the file, which then reads like any other.
TEST_F(RudEventLogTest, AFileThatCannotBeOpenedFailsEveryRecordUntilItOpens)
{
    core::EnableProgOpt(0x10000100);
    struct Row {
        const char* name;
        std::string file;
        std::size_t head;
    } rows[] = {
        {"events", "/db/events", kHead},
        {"office stream", "/dstream", kHead},
        {"local view", "/events.rud", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        core::EnableProgOpt(0x10000100);
        os::ForceFolders(dir + "/db");
        const std::string path = dir + row.file;
        // Every write to /dev/full fails with "No space left on device".
        ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        LogLines lines;
        const std::size_t seenBefore = plugins.records.size();
        auto log = MainLog();
        log->Open();
        EXPECT_GE(lines.Containing("Не удалось записать заголовок файла событий " + path + ": No space left on device"), 1)
            << "the opening fails loudly";
        const std::string failure = Message([&] { log->LogStopAllPumps(); });
        EXPECT_NE(failure.find("Файл событий " + path + " не открыт, событие в него не записано"), std::string::npos)
            << failure;
        EXPECT_EQ(plugins.records.size(), seenBefore + 1) << "the other steps still run";

        ASSERT_EQ(unlink(path.c_str()), 0);  // room again
        EXPECT_EQ(Message([&] { log->LogStopAllPumps(); }), "(no error)");
        const std::string bytes = ReadFile(path);
        ASSERT_GE(bytes.size(), row.head);
        EXPECT_EQ(ReadRecords(bytes.substr(row.head)).size(), 1u);
        if (row.head == kHead) {
            os::TFileStream file(path, os::fmOpenRead | os::fmShareDenyNone);
            TEventFileHeader header;
            EXPECT_NO_THROW(ReadEventStreamHeader(file, header, true));
        }
    }
    core::DisableProgOpt(0x10000100);
}

// A head the disk could take only in part is started anew at the next
// opening instead of leaving a file no reader accepts.
TEST_F(RudEventLogTest, ACutHeadIsWrittenAnew)
{
    for (const char* file : {"/db/events", "/dstream"}) {
        SCOPED_TRACE(file);
        SetUp();
        {
            auto first = MainLog();
            first->Open();
        }
        const std::string path = dir + file;
        ASSERT_EQ(truncate(path.c_str(), 17), 0);
        auto log = MainLog();
        log->Open();
        log->LogStopAllPumps();
        os::TFileStream stream(path, os::fmOpenRead | os::fmShareDenyNone);
        TEventFileHeader header;
        ASSERT_NO_THROW(ReadEventStreamHeader(stream, header, true));
        EXPECT_EQ(ReadRecords(ReadFile(path).substr(kHead)).size(), 1u);
    }
}

// The values of the program exit records in an event file after its head;
// a torn or damaged record fails the reading.
std::vector<std::int64_t> QuitValues(const std::string& path, std::size_t head)
{
    std::vector<std::int64_t> values;
    for (const auto& rec : ReadRecords(ReadFile(path).substr(head)))
        values.push_back(RecordAs<TProgQuitRec>(*rec).quitValue);
    return values;
}

const char* const kLogFiles[] = {"/dstream", "/events.rud", "/db/events"};

std::size_t HeadOf(const std::string& file) { return file == "/events.rud" ? 8 : kHead; }

// A disk that fills under the log. Each store a file refuses raises, so no
// record is acknowledged that is not on every file; the program log hears of
// a run of failures when it starts and when it ends, with the file and the
// system's reason, never once a record; the operator gets one notice, posted
// so that the writer does not wait on the answer. Once there is room the next
// record goes in, and every acknowledged record is in every file, whole;
// a refused record is in none.
TEST_F(RudEventLogTest, ADiskThatFillsIsHeardOfOncePerRun)
{
    enum class Fills { AtStart, MidWrite };
    struct Row {
        const char* name;
        std::vector<std::string> files;  // below dir: the ones on the disk that fills
        Fills when;
    };
    const Row rows[] = {
        {"office stream, mid-write", {"/dstream"}, Fills::MidWrite},
        {"events file, mid-write", {"/db/events"}, Fills::MidWrite},
        {"local view, mid-write", {"/events.rud"}, Fills::MidWrite},
        {"one disk under all three, mid-write", {"/dstream", "/events.rud", "/db/events"}, Fills::MidWrite},
        {"office stream, full at start", {"/dstream"}, Fills::AtStart},
        {"events file, full at start", {"/db/events"}, Fills::AtStart},
        {"local view, full at start", {"/events.rud"}, Fills::AtStart},
        {"one disk under all three, full at start", {"/dstream", "/events.rud", "/db/events"}, Fills::AtStart},
    };
    constexpr int kFailedStores = 6;
    constexpr auto npos = std::string::npos;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        core::EnableProgOpt(0x10000100);
        rtl::HeadlessDispatcher dispatcher;
        rtl::UiDispatcher* previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        testing::RecordingDialogs boxes;
        LogLines lines;
        testing::FillingDisk disk;
        for (const std::string& file : row.files)
            disk.files.insert(dir + file);
        const bool midWrite = row.when == Fills::MidWrite;
        std::vector<std::int64_t> acknowledged, all;
        {
            FillingDiskRudLog log(MainSettings(dir), services, disk);
            const auto store = [&] {
                const std::int64_t value = static_cast<std::int64_t>(all.size()) + 1;
                all.push_back(value);
                const std::string message = Message([&] { log.LogProgQuit(value); });
                if (message == "(no error)")
                    acknowledged.push_back(value);
                return message;
            };

            if (midWrite) {
                EXPECT_TRUE(log.Open());
                EXPECT_EQ(store(), "(no error)");
                disk.room = 10;  // the next record is cut inside
            } else {
                disk.room = 0;
                EXPECT_FALSE(log.Open());
                ASSERT_EQ(boxes.texts.size(), row.files.size()) << "each file that did not open has its box";
                for (std::size_t i = 0; i < row.files.size(); ++i) {
                    const std::string& text = boxes.texts[i];
                    EXPECT_NE(text.find("No space left on device"), npos) << text;
                    EXPECT_NE(text.find("это пробуется при каждом новом событии"), npos) << text;
                    EXPECT_EQ(text.find("отключена"), npos) << text;
                    EXPECT_EQ(text.find("производиться не будет"), npos) << text;
                }
            }

            const std::size_t boxesBefore = boxes.texts.size();
            const std::size_t linesBefore = lines.Lines().size();
            for (int i = 0; i < kFailedStores; ++i) {
                const std::string failure = store();
                EXPECT_NE(failure.find("No space left on device"), npos) << failure;
                for (const std::string& file : row.files)
                    EXPECT_NE(failure.find(dir + file), npos) << failure;
            }
            EXPECT_EQ(all.size() - acknowledged.size(), static_cast<std::size_t>(kFailedStores))
                << "no refused store is acknowledged";
            EXPECT_EQ(boxes.texts.size(), boxesBefore) << "no writer waits on the operator";
            // One line for each file whose run starts here; at start the
            // opening has told it already.
            EXPECT_EQ(lines.Lines().size() - linesBefore, midWrite ? row.files.size() : 0u);
            for (const std::string& file : row.files)
                EXPECT_EQ(lines.Containing("Запись в файл событий " + dir + file + " прервана: "), midWrite ? 1 : 0);
            dispatcher.ProcessPending();
            const std::size_t notices = midWrite ? 1 : 0;  // at start, the opening's box
            ASSERT_EQ(boxes.texts.size(), boxesBefore + notices);
            if (midWrite) {
                const std::string& notice = boxes.texts.back();
                EXPECT_NE(notice.find(dir + row.files.front()), npos) << notice;
                EXPECT_NE(notice.find("No space left on device"), npos) << notice;
                EXPECT_NE(notice.find("каждое новое событие пробует записать его снова"), npos) << notice;
            }

            disk.room = testing::FillingDisk::kUnlimited;
            EXPECT_EQ(store(), "(no error)");
            for (const std::string& file : row.files) {
                EXPECT_EQ(lines.Containing("Запись в файл событий " + dir + file +
                                           " восстановлена, неудачных попыток записи: " +
                                           std::to_string(kFailedStores)),
                          1);
            }
            dispatcher.ProcessPending();
            EXPECT_EQ(boxes.texts.size(), boxesBefore + notices) << "the recovery is logged, not shown";

            if (midWrite) {
                // A new run is told anew.
                disk.room = 0;
                EXPECT_NE(store(), "(no error)");
                dispatcher.ProcessPending();
                EXPECT_EQ(boxes.texts.size(), boxesBefore + 2);
            }
        }
        for (const char* file : kLogFiles) {
            SCOPED_TRACE(file);
            std::vector<std::int64_t> values;
            ASSERT_NO_THROW(values = QuitValues(dir + file, HeadOf(file))) << "whole records only";
            // Regression: a file on another disk used to keep the records
            // the full one refused, so a caller that stored them again put
            // them there (and sent the office) twice.
            EXPECT_EQ(values, acknowledged) << "every acknowledged record, and none that was refused";
        }
        rtl::SetUiDispatcher(previousDispatcher);
    }
    core::DisableProgOpt(0x10000100);
}

// Fills a file system: a file grown until the disk refuses.
void FillTheDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string chunk(4096, 'x');
    int refusal = 0;
    for (int i = 0; i < 4096 && refusal == 0; ++i) {
        if (write(fd, chunk.data(), chunk.size()) < 0)
            refusal = errno;
    }
    close(fd);
    ASSERT_EQ(refusal, ENOSPC);
}

// The same on a real file system that fills: a 64 KiB tmpfs, mounted in a
// mount namespace of this process's own so that nothing of it outlives the
// process. Where mounting is not permitted the test is skipped.
TEST(EventLogOnAFullDisk, ATmpfsThatFillsAtStartAndMidWrite)
{
    const std::string volume = os::testing::FreshTestFolder("EventLogOnTmpfs") + "/volume";
    os::ForceFolders(volume);
    if (unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "mounts cannot be kept private: " << std::strerror(errno);
    if (mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{volume};

    core::EnableProgOpt(0x10000100);
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
    testing::RecordingDialogs boxes;
    LogLines lines;
    const TRudEventLogSettings settings = MainSettings(volume);
    std::vector<std::int64_t> acknowledged;
    std::int64_t next = 1;
    {
        FixedTimeRudLog log(settings, {});
        const auto store = [&] {
            const std::int64_t value = next++;
            const std::string message = Message([&] { log.LogProgQuit(value); });
            if (message == "(no error)")
                acknowledged.push_back(value);
            return message;
        };

        // Full at start: every file fails to open, each says so once, and
        // no store meanwhile is acknowledged.
        FillTheDisk(volume + "/filler");
        EXPECT_FALSE(log.Open());
        EXPECT_EQ(boxes.texts.size(), 3u);
        const std::size_t linesAtStart = lines.Lines().size();
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(store().find("No space left on device"), std::string::npos);
        EXPECT_TRUE(acknowledged.empty());
        EXPECT_EQ(lines.Lines().size(), linesAtStart) << "no line a record";
        dispatcher.ProcessPending();
        EXPECT_EQ(boxes.texts.size(), 3u);
        ASSERT_EQ(unlink((volume + "/filler").c_str()), 0);
        EXPECT_EQ(store(), "(no error)");
        EXPECT_EQ(lines.Containing("восстановлена, неудачных попыток записи: 5"), 3);

        // Full mid-write: the files take records until their last page is
        // full; a record cut there is taken back.
        FillTheDisk(volume + "/filler");
        std::string failure = "(no error)";
        for (int i = 0; i < 2000 && failure == "(no error)"; ++i)
            failure = store();
        ASSERT_NE(failure, "(no error)") << "the disk never filled";
        EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
        const std::size_t linesAtFill = lines.Lines().size();
        for (int i = 0; i < 5; ++i)
            store();
        const int runs = lines.Containing(" прервана: ");
        EXPECT_GE(runs, 1);
        EXPECT_LE(runs, 3) << "one line a file, not a record";
        EXPECT_LE(lines.Lines().size() - linesAtFill, 2u) << "the other files may fill on the next records";
        dispatcher.ProcessPending();
        EXPECT_EQ(boxes.texts.size(), 4u) << "one notice for the run";
        ASSERT_EQ(unlink((volume + "/filler").c_str()), 0);
        EXPECT_EQ(store(), "(no error)");
        EXPECT_EQ(lines.Containing(" восстановлена, неудачных попыток записи: "), 3 + runs);
    }
    for (const char* file : kLogFiles) {
        SCOPED_TRACE(file);
        std::vector<std::int64_t> values;
        ASSERT_NO_THROW(values = QuitValues(volume + file, HeadOf(file))) << "whole records only";
        EXPECT_EQ(values, acknowledged) << "nothing acknowledged is lost, nothing refused is kept";
    }
    rtl::SetUiDispatcher(previousDispatcher);
    core::DisableProgOpt(0x10000100);
}

TEST(EventFileAppend, TwoProcessesNeverInterleaveTheirRecords)
{
    const std::string dir = os::testing::FreshTestFolder("TwoProcessesAppend");
    const std::string path = dir + "/events";
    WriteFile(path, "");
    constexpr int kRecords = 200;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int failures = 0;
            {
                os::TFileStream file(path, os::fmOpenReadWrite | os::fmShareDenyNone);
                for (int i = 0; i < kRecords; ++i) {
                    const std::string block = Block(42, std::string(100 + (i * 37) % 3000, static_cast<char>('a' + c)),
                                                    static_cast<std::uint8_t>(c + 1));
                    std::string notes;
                    if (!AppendEventBlock(file, block.data(), block.size(), notes))
                        ++failures;
                }
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string bytes = ReadFile(path);
    std::vector<std::unique_ptr<TDataRec>> records;
    ASSERT_NO_THROW(records = ReadRecords(bytes)) << "every frame intact: no bytes of another record inside";
    ASSERT_EQ(records.size(), 2u * kRecords);
    int perWsid[3] = {};
    for (const auto& rec : records)
        ++perWsid[rec->WSID()];
    EXPECT_EQ(perWsid[1], kRecords);
    EXPECT_EQ(perWsid[2], kRecords);
}

}  // namespace
}  // namespace data
