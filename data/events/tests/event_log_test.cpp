// The writer: golden frames, the length thresholds, the building protocol
// and its misuse, records that fail half-way, and many threads at once.
#include "data/events/event_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "data/events/pump_records.h"
#include "event_test_support.h"
#include "platform/os/process.h"

namespace data {
namespace {

using testing::Hex;
using testing::DataOf;
using testing::MemoryLog;
using testing::Message;
using testing::Unhex;

// The log stamps a fixed time, so whole frames can be compared byte for byte. A frame is 8 bytes
// of time, the type, the version (8C is 140), the length, the data, 8 bytes of group id, 4 of CRC
// and the WSID. The length counts what follows it: with no data that is 8 + 4 + 1 = 13, or 0D.
TEST(EventLog, WritesGoldenFrames)
{
    MemoryLog log(2);
    log.BeginDataRec(7, 0);
    log.EndRecord();
    ASSERT_EQ(log.stored.size(), 1u);
    EXPECT_EQ(Hex(log.stored[0]), "52 AD 5D D3 92 9C E5 40 07 8C 0D 00 00 00 00 00 00 00 00 9F A3 99 F6 02");
    EXPECT_EQ(log.stored[0].size(), 24u) << "an empty record is 24 bytes";

    MemoryLog other(5);
    // Four data bytes make the length 4 + 13 = 17, or 11 hex. All eight bytes of the group id
    // differ, so a wrong byte order would show: it is stored low byte first, 08 down to 01.
    other.WriteRecord(2, 0x0102030405060708, [](TEventLog& l) {
        l.PutByte(3);
        l.PutByte(1);
        l.PutByte(95);
        l.PutByte(0);
    });
    ASSERT_EQ(other.stored.size(), 1u);
    EXPECT_EQ(Hex(other.stored[0]),
              "52 AD 5D D3 92 9C E5 40 02 8C 11 03 01 5F 00 08 07 06 05 04 03 02 01 C3 49 77 44 05");
}

// The length is the data size plus 13, and the rows sit on both sides of each change of form. 115
// data bytes give 128: the low seven bits with the high bit set (80), then 128 >> 7 = 1. The
// second byte carries a full eight bits, so this form ends at 32767; above that a zero byte leads
// a 24-bit value.
TEST(EventLog, LengthThresholds)
{
    struct Row {
        const char* name;
        std::size_t dataSize;
        const char* lengthBytes;
    } rows[] = {
        {"no data", 0, "0D"},
        {"114 bytes: 127", 114, "7F"},
        {"115 bytes: 128, two bytes", 115, "80 01"},
        {"32754 bytes: 32767, two bytes", 32754, "FF FF"},
        {"32755 bytes: four bytes", 32755, "00 00 80 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryLog log;
        const std::string data(row.dataSize, '\x5A');
        log.WriteRecord(7, 0, [&](TEventLog& l) {
            for (char c : data)
                l.PutByte(static_cast<std::uint8_t>(c));
        });
        ASSERT_EQ(log.stored.size(), 1u);
        const std::string& frame = log.stored[0];
        const std::string lengthBytes = Unhex(row.lengthBytes);
        // The length field starts at offset 10, behind the time (8), the type and the version.
        EXPECT_EQ(Hex(frame.substr(10, lengthBytes.size())), row.lengthBytes);
        EXPECT_EQ(frame.size(), 10 + lengthBytes.size() + row.dataSize + 13);
        // Reading the frame back shows that reader and writer agree on the form: a length of the
        // wrong size would shift the data and the trailer behind it.
        auto rec = TDataRec::EmitCompleteRecordFromMem(frame.data(), static_cast<std::int64_t>(frame.size()));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->RecType(), 7);
    }
}

TEST(EventLog, BuildingProtocolMisuse)
{
    MemoryLog log;
    log.BeginDataRec(7, 0);
    log.EndRecord();
    EXPECT_EQ(Message([&] { log.EndRecord(); }), "NOT IN RECORD!");
    EXPECT_EQ(Message([&] { log.PutByte(1); }), "NOT IN RECORD!");

    log.BeginDataRec(7, 0);
    // A nested begin does more than throw: it also discards the outer record and gives up the
    // lock. A caller that catches the error has to start its record again.
    EXPECT_EQ(Message([&] { log.BeginDataRec(2, 0); }), "ALREADY IN RECORD!");
    EXPECT_EQ(Message([&] { log.EndRecord(); }), "NOT IN RECORD!") << "the outer record was dropped";
    EXPECT_EQ(log.stored.size(), 1u);

    // The lock is free again: another thread can write.
    std::thread other([&] { log.WriteRecord(7, 0, [](TEventLog&) {}); });
    // This join would never return if the failed begin had kept the lock.
    other.join();
    EXPECT_EQ(log.stored.size(), 2u);
}

TEST(EventLog, AnotherThreadWaitsForTheRecordBeingBuilt)
{
    MemoryLog log;
    log.BeginDataRec(2, 0);
    log.PutByte(1);
    std::thread other([&] { log.WriteRecord(7, 0, [](TEventLog&) {}); });
    // Whatever the other thread has done by now, it cannot have stored a
    // record while this one holds the writer.
    const bool storedMeanwhile = !log.All().empty();
    // The sample above is taken before this call, because the waiting thread may store its record
    // as soon as the writer is released.
    log.EndRecord();
    // The join comes before the fatal assertions: they return from the test, and destroying a
    // thread that is still joinable ends the process.
    other.join();
    EXPECT_FALSE(storedMeanwhile);
    ASSERT_EQ(log.stored.size(), 2u);
    // The order is fixed although the threads race: the type 2 record was begun before the other
    // thread existed, so type 7 can only follow it.
    EXPECT_EQ(TDataRec::RecTypeOfBuffer(log.stored[0].data()), 2);
    EXPECT_EQ(TDataRec::RecTypeOfBuffer(log.stored[1].data()), 7);
}

TEST(EventLog, ExceptionRecordReplacesTheRecordBeingBuilt)
{
    MemoryLog log;
    log.BeginDataRec(2, 0);
    log.PutByte(3);
    // Called between begin and end, this drops the type 2 record with its one byte and stores a
    // type 41 record at once. The owner of the dropped record still reaches its own EndRecord,
    // which therefore has to be tolerated.
    log.LogException("Деление на ноль", "смена", 0);
    log.EndRecord();  // silent: the record gave way
    ASSERT_EQ(log.stored.size(), 1u);
    EXPECT_EQ(TDataRec::RecTypeOfBuffer(log.stored[0].data()), 41);
    const std::string data = DataOf(log.stored[0]);
    TReadOnlyStream s(data.data(), static_cast<std::int64_t>(data.size()));
    // The context goes on a second line, after CR LF and a caption. ReadyMadeRecords shows that an
    // empty context adds nothing.
    EXPECT_EQ(TAbstractDataRec::GetStr(s), "Деление на ноль\r\nКонтекст: смена");

    // Nobody is blocked afterwards.
    std::thread other([&] { log.LogInfo("дальше", 0); });
    other.join();
    EXPECT_EQ(log.stored.size(), 2u);
    // Only the one EndRecord that belonged to the dropped record is forgiven; the next one without
    // a begin is misuse again.
    EXPECT_EQ(Message([&] { log.EndRecord(); }), "NOT IN RECORD!");
}

// A store that logs a record of its own while it is given one (a failing
// file logs its trouble): the inner record is built and delivered while the
// outer one's bytes are still being read, and neither spoils the other;
// the next records are delivered whole too.
class ReentrantLog : public MemoryLog {
public:
    void StoreDataRec(const void* record, std::size_t size) override
    {
        // Copied before the nested call, as the reference for what the outer record held on
        // arrival.
        const std::string before(static_cast<const char*>(record), size);
        // The flag stops the recursion after one level: the nested LogInfo comes back into this
        // method with it set and goes straight on to the base class.
        if (!inner) {
            inner = true;
            LogInfo(std::string(300, 'i'), 0);
            inner = false;
        }
        // Read again through the same pointer after the nested record has been built. Were the two
        // to share a buffer, the 300 characters of the inner text would show up here.
        after.emplace_back(static_cast<const char*>(record), size);
        sameAfterInner.push_back(after.back() == before);
        // The base is called last, so the inner record is stored ahead of the outer one. The
        // entries of sameAfterInner fall in the same order and can be matched to stored by index.
        MemoryLog::StoreDataRec(record, size);
    }
    bool inner = false;
    std::vector<std::string> after;
    std::vector<bool> sameAfterInner;
};

TEST(EventLog, ARecordStoredWhileAnotherIsDeliveredSpoilsNeither)
{
    ReentrantLog log;
    log.LogInfo(std::string(200, 'o'), 0);
    log.LogInfo("второй", 0);
    ASSERT_EQ(log.stored.size(), 4u);
    // Each LogInfo yields two records, the inner one first. The inner text is longer than either
    // outer text, so in a shared buffer it would cover the outer one completely.
    const std::string texts[] = {std::string(300, 'i'), std::string(200, 'o'), std::string(300, 'i'), "второй"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(log.sameAfterInner[i]) << "the record's bytes changed under its store";
        EXPECT_EQ(TDataRec::RecTypeOfBuffer(log.stored[i].data()), 42);
        const std::string data = DataOf(log.stored[i]);
        TReadOnlyStream s(data.data(), static_cast<std::int64_t>(data.size()));
        EXPECT_EQ(TAbstractDataRec::GetStr(s), texts[i]);
    }
}

TEST(EventLog, ReadyMadeRecords)
{
    MemoryLog log;
    log.LogException("ошибка", "", 5);
    log.LogInfo("текст", 0);
    const std::vector<std::string> lines{"a", "b"};
    log.LogInfoList(lines, 0);
    log.LogInfoFmt("%d-%s", {7, "x"}, 0);
    log.LogInternalAppData(9, "данные", 0);
    log.LogAuditAlarm("тревога", 0);
    // Texts are stored in Windows-1251, one byte per Cyrillic letter. Exception and info texts
    // have a four-byte count, low byte first; the last two rows have a one-byte count behind a
    // leading byte. The list is joined by CR LF with none at the end: "a", "b" give 4 bytes.
    struct Row {
        const char* name;
        int type;
        const char* dataHex;
    } rows[] = {
        {"exception", 41, "06 00 00 00 EE F8 E8 E1 EA E0"},
        {"info", 42, "05 00 00 00 F2 E5 EA F1 F2"},
        {"info list", 42, "04 00 00 00 61 0D 0A 62"},
        {"info format", 42, "03 00 00 00 37 2D 78"},
        {"internal data", 67, "09 06 E4 E0 ED ED FB E5"},
        {"audit alarm", 91, "01 07 F2 F0 E5 E2 EE E3 E0"},
    };
    ASSERT_EQ(log.stored.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(TDataRec::RecTypeOfBuffer(log.stored[i].data()), rows[i].type);
        EXPECT_EQ(Hex(DataOf(log.stored[i])), rows[i].dataHex);
    }
    auto rec = TDataRec::EmitCompleteRecordFromMem(log.stored[0].data(), static_cast<std::int64_t>(log.stored[0].size()));
    ASSERT_NE(rec, nullptr);
    // The last argument of the Log calls is the group id; here it is the 5 given to LogException.
    EXPECT_EQ(rec->EventGroupID(), 5);
}

TEST(EventLog, FieldEncodings)
{
    MemoryLog log;
    log.WriteRecord(7, 0, [](TEventLog& l) {
        // From 128 bytes on this count takes three bytes: the low seven bits with the high bit
        // set, then count >> 7 as a 16-bit number. 128 gives 80 01 00 and 256 gives 80 02 00.
        l.PutStrEncLen(std::string(128, 'a'));
        l.PutStrEncLen(std::string(256, 'b'));
        // This is the seven-bits-per-byte form: 300 is 2 * 128 + 44, so AC (44 with the high bit
        // set) and 02.
        l.PutVarLen(300);
        l.PutVarBytes(nullptr, 0);
        l.PutStrVarLen("Ё");
        l.PutSmallInt(-2);
        l.PutFlt(1.5f);
        l.PutCurr(rtl::Currency::FromRaw(-1));
    });
    const std::string data = DataOf(log.stored.at(0));
    EXPECT_EQ(Hex(data.substr(0, 3)), "80 01 00");
    // The first string takes 3 + 128 bytes, so the second starts at 131, and the fields behind it
    // at 131 + 3 + 256 = 390.
    EXPECT_EQ(Hex(data.substr(131, 3)), "80 02 00");
    // In order: the length 300, an empty block (just a zero length), one letter with its length,
    // -2, 1.5 as a four-byte float, and the raw currency value -1 in eight bytes.
    EXPECT_EQ(Hex(data.substr(390)), "AC 02 00 01 A8 FE FF 00 00 C0 3F FF FF FF FF FF FF FF FF");
}

TEST(EventLog, PatchingAndDataPosition)
{
    MemoryLog log;
    log.WriteRecord(7, 0, [](TEventLog& l) {
        // Reserves room for a count that is known only later. Writing at the returned position
        // overwrites the four bytes and does not move the two behind them; without SeekDataEnd the
        // last byte would land on top of the data.
        const std::int64_t at = l.ReserveData(4);
        l.PutByte(1);
        l.PutByte(2);
        l.SetDataPos(at);
        l.PutDword(2);
        l.SeekDataEnd();
        l.PutByte(3);
    });
    EXPECT_EQ(Hex(DataOf(log.stored.at(0))), "02 00 00 00 01 02 03");

    // Moved back and not returned: the record ends at the position.
    log.WriteRecord(7, 0, [](TEventLog& l) {
        l.PutDword(0xAABBCCDD);
        l.SetDataPos(2);
    });
    EXPECT_EQ(Hex(DataOf(log.stored.at(1))), "DD CC");

    // Moved past the end and not returned: zeros up to the position, never
    // the bytes an earlier record left in the buffer.
    log.WriteRecord(7, 0, [](TEventLog& l) {
        // Fills the first 16 data bytes with FF, so that anything left over in the next record's
        // gap would be seen as FF and not as zero.
        l.PutInt64(-1);
        l.PutInt64(-1);
    });
    log.WriteRecord(7, 0, [](TEventLog& l) {
        l.PutWord(0x0102);
        l.SetDataPos(6);
    });
    // The word fills offsets 0 and 1; offsets 2 to 5 were never written and come out as zeros.
    EXPECT_EQ(Hex(DataOf(log.stored.at(3))), "02 01 00 00 00 00");
}

// A field writer that fails must not leave a stored record: the original
// stored what had been written so far under a valid checksum.
TEST(EventLog, FailedFieldWriterStoresNothing)
{
    MemoryLog log;
    // The writer's own exception reaches the caller unchanged, after the half-built record has
    // been dropped.
    EXPECT_EQ(Message([&] {
                  log.WriteRecord(1, 0, [](TEventLog& l) {
                      l.PutByte(3);
                      l.PutByte(1);
                      throw rtl::EConvertError("bad price");
                  });
              }),
              "bad price");
    EXPECT_TRUE(log.stored.empty());

    // Caller-driven form: the clean-up cancels instead of ending.
    log.BeginDataRec(2, 0);
    log.PutByte(1);
    log.CancelRecord();
    EXPECT_TRUE(log.stored.empty());

    // The writer is idle and whole afterwards, also for other threads.
    std::thread other([&] { log.WriteRecord(7, 0, [](TEventLog&) {}); });
    other.join();
    ASSERT_EQ(log.stored.size(), 1u);
    // 24 bytes is an empty record: nothing of the cancelled data has leaked into it.
    EXPECT_EQ(log.stored[0].size(), 24u);
}

TEST(EventLog, OversizedRecordIsRefused)
{
    MemoryLog log;
    // PutStr puts a four-byte count before the text, so this text fills the data part exactly.
    // With the 13 trailer bytes the length becomes 16777215, the most that 24 bits can hold.
    const std::string big(static_cast<std::size_t>(TEventLog::kMaxDataSize - 4), 'x');
    log.WriteRecord(7, 0, [&](TEventLog& l) { l.PutStr(big); });
    ASSERT_EQ(log.stored.size(), 1u) << "the largest data part still fits";
    EXPECT_EQ(Hex(log.stored[0].substr(10, 4)), "00 FF FF FF");
    log.stored.clear();

    // One more byte breaks the limit. The call throws and stores nothing, and the write after it
    // shows that the writer is still usable.
    EXPECT_NE(Message([&] { log.WriteRecord(7, 0, [&](TEventLog& l) { l.PutStr(big + "y"); }); })
                  .find("Слишком длинная запись события"),
              std::string::npos);
    EXPECT_TRUE(log.stored.empty());
    log.WriteRecord(7, 0, [](TEventLog&) {});
    EXPECT_EQ(log.stored.size(), 1u);
}

TEST(EventLog, TargetStreamAndLoggingOff)
{
    MemoryLog log;
    rtl::TMemoryStream target("prefix");
    // The position is put at the start on purpose: the record must still be appended, leaving the
    // prefix whole and the size at 6 + 24.
    target.SetPosition(0);
    log.WriteRecord(7, 0, [](TEventLog&) {}, &target);
    EXPECT_TRUE(log.stored.empty());
    EXPECT_EQ(target.Size(), 6 + 24);
    EXPECT_EQ(target.Data().substr(0, 6), "prefix");

    // With logging off the calls return normally and store nothing, so callers need no check of
    // their own.
    log.logging = false;
    log.WriteRecord(7, 0, [](TEventLog&) {});
    log.LogInfo("x", 0);
    EXPECT_TRUE(log.stored.empty());
}

TEST(EventLog, ManyThreadsWriteOneLog)
{
    MemoryLog log;
    constexpr int kThreads = 4;
    constexpr int kRecords = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kRecords; ++i) {
                // The group id and the first data byte both name the thread, so a record mixed
                // from two threads would contradict itself. The text length changes with i, which
                // makes neighbouring frames differ in size.
                log.WriteRecord(73, t + 1, [&](TEventLog& l) {
                    l.PutByte(static_cast<std::uint8_t>(t));
                    l.PutByte(0);
                    l.PutByte(0);
                    l.PutStr(std::string(static_cast<std::size_t>(i % 50), 'z') + std::to_string(i));
                });
            }
        });
    }
    for (auto& th : threads)
        th.join();

    const std::string all = log.All();
    TReadOnlyStream s(all.data(), static_cast<std::int64_t>(all.size()));
    std::vector<int> next(kThreads, 0);
    int total = 0;
    // The plain reader raises on any damage: every record must be intact.
    while (auto rec = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion)) {
        auto& err = dynamic_cast<TPumpErrorRec&>(*rec);
        const int t = err.pumpNo;
        // Checked with a fatal assertion because the number is used as an index into next just
        // below.
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(rec->EventGroupID(), t + 1);
        // Threads may interleave in any way, so the order is checked per thread: each has its own
        // counter of the record expected next.
        const int i = next[static_cast<std::size_t>(t)]++;
        EXPECT_EQ(err.errorText, std::string(static_cast<std::size_t>(i % 50), 'z') + std::to_string(i))
            << "records of one writer arrive in order";
        ++total;
    }
    EXPECT_EQ(total, kThreads * kRecords);
}

TEST(EventLog, RunningPrograms)
{
    const std::vector<std::string> paths = RunningProgramPaths();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_NE(std::find(paths.begin(), paths.end(), os::ExecutablePath()), paths.end());
    MemoryLog log;
    log.LogLoadedProcesses();
    // What else runs depends on the machine, so any number of records is accepted, none included;
    // each one must begin with the heading.
    for (const std::string& r : log.stored) {
        const std::string data = DataOf(r);
        TReadOnlyStream s(data.data(), static_cast<std::int64_t>(data.size()));
        const std::string text = TAbstractDataRec::GetStr(s);
        EXPECT_EQ(text.rfind("Загруженные несистемные процессы:\r\n", 0), 0u);
        EXPECT_EQ(text.find(os::ExecutablePath()), std::string::npos) << "our own program is left out";
    }
}

}  // namespace
}  // namespace data
