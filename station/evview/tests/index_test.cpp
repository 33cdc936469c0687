// The journal's shift index: ev_relays and evstat.dat brought up to date
// with events.rud, incrementally; and the journal opened for the reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/checksums/crc32.h"
#include "data/events/application_records.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_connection.h"
#include "platform/db/desk_sql.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/ev_index.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;
using testing::TStationDb;

// Writes journals to files, runs the index over them and checks the rows of ev_relays, the state
// file and what the progress window was told. TJournalBuilder makes the bytes, TIndexBed holds the
// files and the database of one test, and Rows turns the table into values that compare. The usual
// course is to write a journal, update, change the journal, the state or the table, and update
// again. What one run leaves for the next lies in the files and the database, because
// TIndexBed::Update builds a new module each time. The closing tests cover the journal as the
// reports open it and the trace filter during a run.
const rtl::Currency kIndexPrice = rtl::Currency::FromDouble(50);

// One row of ev_relays with the nulls replaced by values that can be compared and printed. An
// empty close position becomes -2 because -1 is a value the index itself stores, as the open
// position of a shift whose start it never saw.
struct TRow {
    std::string openTime;
    std::int64_t openFPos;
    std::string closeTime;  // "" when empty
    std::int64_t closeFPos;  // -2 when empty
    std::int64_t relayId;
    bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TRow& r)
{
    return os << "{" << r.openTime << ", " << r.openFPos << ", " << r.closeTime << ", " << r.closeFPos << ", "
              << r.relayId << "}";
}

// Gives the text form in which the database keeps a time, down to the millisecond, so expected and
// stored times are compared as strings without rounding trouble.
std::string T(rtl::TDateTime t)
{
    return db::StoredDateTime(t);
}

// Sorted by opening time, so the expected lists have to be written in that order and not in the
// order in which the rows were posted.
std::vector<TRow> Rows(db::IDeskConnection& db)
{
    std::vector<TRow> rows;
    for (const auto& r :
         db.Query("SELECT OpenTime, OpenFPos, CloseTime, CloseFPos, RelayID FROM ev_relays ORDER BY OpenTime").Rows)
        rows.push_back({rtl::VarToStr(r.at(0)), rtl::VarToInt64(r.at(1)), r.at(2).IsNull() ? "" : rtl::VarToStr(r.at(2)),
                        r.at(3).IsNull() ? -2 : rtl::VarToInt64(r.at(3)), rtl::VarToInt64(r.at(4))});
    return rows;
}

// Records what the progress window was asked.
struct TProgressLog : IEvIndexProgress {
    void Show(const std::string& caption, std::int64_t maximum, std::int64_t position) override
    {
        // Joins the three arguments into one string, so a single comparison covers the caption,
        // the maximum and the starting position.
        shown.push_back(caption + " / " + std::to_string(maximum) + " / " + std::to_string(position));
    }
    void SetPosition(std::int64_t position) override { positions.push_back(position); }
    void Close() override { ++closed; }
    std::vector<std::string> shown;
    std::vector<std::int64_t> positions;
    int closed = 0;
};

// A journal file and its state file in a folder of their own, and a station
// database; the index runs over them.
struct TIndexBed {
    // The name becomes part of the folder, so it has to differ between beds; tests that loop over
    // cases add the case's number or value to it.
    explicit TIndexBed(const std::string& name)
        : folder(os::testing::FreshTestFolder("evindex_" + name)),
          journalPath(folder + "/events.rud"),
          statePath(folder + "/evstat.dat")
    {
    }
    void Write(TJournalBuilder& journal)
    {
        // Replaces the whole file. To let a journal grow, a test appends to the same builder and
        // writes it again, which leaves the earlier bytes as they were.
        std::ofstream out(journalPath, std::ios::binary | std::ios::trunc);
        out << journal.Stream().Data();
    }
    void Update()
    {
        // With a fresh module per call, a second Update knows the earlier run only through the
        // state file and the table, as a restarted program would.
        TEventsModule module(st.Db(), journalPath, statePath, &progress);
        module.UpdateIndex();
    }
    TEvIndexState State()
    {
        TEvIndexState s;
        // A missing or refused state fails the test here but does not stop it; the caller then
        // gets the default values.
        EXPECT_TRUE(ReadIndexState(statePath, s));
        return s;
    }

    // The order matters: members are initialised as declared, and both paths are built from
    // folder.
    std::string folder, journalPath, statePath;
    TStationDb st;
    TProgressLog progress;
};

TEST(EventIndex, IndexesShiftStartsAndEndsWithTheirPositions)
{
    TIndexBed bed("fresh");
    TJournalBuilder journal(true, 0x5150);
    const TEvRelayRow first = journal.Shift(
        11, At(1, 8), At(1, 20), [](TJournalBuilder& j) { j.Output(At(1, 9), 1, 1, 92, 1000, kIndexPrice); });
    // The last argument leaves the shift without its end record, so its row must keep a null close
    // time and position.
    const TEvRelayRow second = journal.Shift(12, At(2, 8), At(2, 20), {}, false);
    journal.Output(At(2, 9), 1, 1, 92, 1000, kIndexPrice);
    bed.Write(journal);
    bed.Update();

    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                     {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 11},
                                     {T(At(2, 8)), second.openFPos, "", -2, 12},
                                 }));
    const TEvIndexState s = bed.State();
    EXPECT_EQ(s.stamp, 0x5150);
    // The indexed size is the whole file, including the fuelling record after the last shift
    // start, which gives no row of its own.
    EXPECT_EQ(s.indexedSize, journal.Size());
    // The tolerance is in days: 1e-9 is under a tenth of a millisecond, finer than the times the
    // table holds.
    EXPECT_NEAR(s.lastOpenTime, At(2, 8).Value(), 1e-9);
    // The maximum is the file less its 8-byte head, since only records count towards the progress.
    EXPECT_EQ(bed.progress.shown, (std::vector<std::string>{"Индексация новых событий... / " +
                                                            std::to_string(journal.Size() - 8) + " / 0"}));
    EXPECT_EQ(bed.progress.closed, 1);
    ASSERT_FALSE(bed.progress.positions.empty());
    EXPECT_EQ(bed.progress.positions.front(), 0);
    // The index and the shift query agree.
    EXPECT_EQ(SelectRelays(bed.st.Db(), At(1, 0), At(3, 0)).size(), 1u);
}

TEST(EventIndex, ReadsOnlyWhatWasAppendedSinceTheLastRun)
{
    TIndexBed bed("incremental");
    TJournalBuilder journal;
    const TEvRelayRow first = journal.Shift(1, At(1, 8), At(1, 20));
    const TEvRelayRow second = journal.Shift(2, At(2, 8), At(2, 20), {}, false);
    bed.Write(journal);
    bed.Update();
    // Changed by hand: a second run must not read the first shift again.
    bed.st.Db().Exec("UPDATE ev_relays SET RelayID = 99 WHERE RelayID = 1");

    // Nothing new: nothing is read and nothing written.
    std::filesystem::remove(bed.statePath);
    // Describes the journal exactly as it stands: its stamp, its full size and the opening of
    // shift 2, which is still open. With this state the run has nothing left to do.
    TEvIndexState unchanged{0x1234, static_cast<std::uint32_t>(journal.Size()), At(2, 8).Value()};
    WriteIndexState(bed.statePath, unchanged);
    const auto stamp = std::filesystem::last_write_time(bed.statePath);
    bed.progress = {};
    bed.Update();
    // An empty list means the window was not even opened, so a run without news does not flash a
    // progress bar.
    EXPECT_TRUE(bed.progress.shown.empty());
    EXPECT_EQ(std::filesystem::last_write_time(bed.statePath), stamp);

    // The end of shift 2 arrives in a later run than its start. It has to complete the row that is
    // already there and not make a second one.
    const std::int64_t secondEnd = journal.EndShift(At(2, 20), 2);
    const std::int64_t thirdStart = journal.StartShift(At(3, 8), 3);
    bed.Write(journal);
    bed.Update();
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                     {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 99},
                                     {T(At(2, 8)), second.openFPos, T(At(2, 20)), secondEnd, 2},
                                     {T(At(3, 8)), thirdStart, "", -2, 3},
                                 }));
    EXPECT_EQ(bed.progress.shown.size(), 1u);
    EXPECT_EQ(bed.State().indexedSize, journal.Size());
}

TEST(EventIndex, AnotherJournalEmptiesTheIndexAndStartsAtItsHead)
{
    TIndexBed bed("stamp");
    TJournalBuilder old(true, 1);
    old.Shift(1, At(1, 8), At(1, 20));
    old.Shift(2, At(2, 8), At(2, 20));
    bed.Write(old);
    bed.Update();
    ASSERT_EQ(Rows(bed.st.Db()).size(), 2u);

    // The same size or not, another stamp is another file.
    TJournalBuilder fresh(true, 2);
    // Its first shift starts at 8, right behind the head, so the run must have gone back to the
    // beginning and not on from the size recorded for the other file.
    const TEvRelayRow only = fresh.Shift(5, At(5, 8), At(5, 20));
    bed.Write(fresh);
    bed.Update();
    // Comparing the whole table shows too that shifts 1 and 2 of the former journal are gone.
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{{T(At(5, 8)), 8, T(At(5, 20)), only.closeFPos, 5}}));
    EXPECT_EQ(only.openFPos, 8);
    EXPECT_EQ(bed.State().stamp, 2);
}

TEST(EventIndex, EndWithoutStartAndStartsInTheSameMillisecond)
{
    TIndexBed bed("edges");
    TJournalBuilder journal;
    // The journal begins inside a shift: its end has no indexed start.
    journal.Output(At(1, 9), 1, 1, 92, 1000, kIndexPrice);
    // With no start to join, the end makes a row by itself: its own time serves as the opening
    // time, and the open position is -1.
    const std::int64_t lonelyEnd = journal.EndShift(At(1, 20), 7);
    // Two starts at one moment: the second is stored a millisecond later
    // and is the one the next end closes.
    const std::int64_t startA = journal.StartShift(At(2, 8), 8);
    const std::int64_t startB = journal.StartShift(At(2, 8), 9);
    const std::int64_t endB = journal.EndShift(At(2, 20), 9);
    bed.Write(journal);
    bed.Update();
    // Times are counted in days and a day has 86400000 milliseconds. The check that follows makes
    // sure the text really shows that last digit; without it the two starts would look alike.
    const std::string plusOneMs = T(At(2, 8) + 1.0 / 86400000);
    EXPECT_EQ(plusOneMs, "2026-12-02 08:00:00.001");
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                     {T(At(1, 20)), -1, T(At(1, 20)), lonelyEnd, 7},
                                     {T(At(2, 8)), startA, "", -2, 8},
                                     {plusOneMs, startB, T(At(2, 20)), endB, 9},
                                 }));
    // The last start has been closed by endB, so no shift is open and the state holds 0 in place
    // of an opening time.
    EXPECT_EQ(bed.State().lastOpenTime, 0);
}

// Lines the process log was given while the object lives.
struct TLogLines {
    TLogLines()
    {
        // The hook keeps a pointer to this object, so the object must stay where it was made and
        // must not be copied. Lines go into the list and are not passed on to the previous hook.
        previous = core::SetOnLogLine([this](const std::string& line) { lines.push_back(line); });
    }
    // Puts the former hook back before the list is destroyed; a line logged later would otherwise
    // be written into a dead vector. Objects of this type have to end in the reverse order of
    // their making.
    ~TLogLines() { core::SetOnLogLine(previous); }
    bool Has(const std::string& text) const
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    core::LogLineHook previous;
    std::vector<std::string> lines;
};

// A damaged record is logged and stepped over: the shifts on both sides of
// it are indexed and the run records the whole journal.
TEST(EventIndex, DamagedRecordIsSteppedOverAndLogged)
{
    struct Case {
        const char* name;
        int offset;  // the byte of the fuelling record that is spoilt
    };
    // The offsets count from the start of the frame: bytes 0 to 7 are the time, byte 8 the type,
    // and 20 falls into the data. The length is left alone in these cases, so the next frame can
    // still be found.
    const Case cases[] = {{"inside the data", 20}, {"in the time", 3}, {"in the frame's type", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIndexBed bed(std::string("damaged_") + std::to_string(c.offset));
        TJournalBuilder journal;
        const TEvRelayRow first = journal.Shift(1, At(1, 8), At(1, 20));
        const std::int64_t fuelling = journal.Output(At(2, 9), 1, 1, 92, 1000, kIndexPrice);
        const TEvRelayRow second = journal.Shift(2, At(2, 10), At(2, 20));
        // XOR with a nonzero value changes the byte whatever it was, so the record's CRC no longer
        // fits.
        journal.Stream().Memory()[fuelling + c.offset] ^= 0x33;
        bed.Write(journal);
        // Created after the journal is written and just before the run, so it collects the lines
        // of the run.
        TLogLines log;
        ASSERT_NO_THROW(bed.Update());
        EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                         {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 1},
                                         {T(At(2, 10)), second.openFPos, T(At(2, 20)), second.closeFPos, 2},
                                     }));
        // The damaged record counts as read. Were the state to stop in front of it, each later run
        // would meet it again and log it again.
        EXPECT_EQ(bed.State().indexedSize, static_cast<std::uint64_t>(journal.Size()));
        // The log has to name the position where the damaged frame begins, not that of the spoilt
        // byte.
        EXPECT_TRUE(log.Has("позиции " + std::to_string(fuelling))) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(bed.progress.closed, 1);
    }
}

// The index steps over the records it has no use for without loading
// them; every frame form must come out as the reader would have it: each
// Length form, the older trailer without a group id, a record larger than
// the index's read-ahead, and damage among them still logged.
std::string OlderInfoFrame(rtl::TDateTime time, const std::string& text, std::uint8_t rver)
{
    std::string f(8, '\0');
    const double t = time.Value();
    std::memcpy(f.data(), &t, 8);
    f += static_cast<char>(42);
    f += static_cast<char>(rver);
    // The data is the text with its byte count in front. Cyrillic letters take two bytes in UTF-8,
    // so "старая запись" is 25 bytes, the data 29 and the length byte 34.
    std::string data(4, '\0');
    const auto n = static_cast<std::uint32_t>(text.size());
    std::memcpy(data.data(), &n, 4);
    data += text;
    f += static_cast<char>(data.size() + 5);  // data, CRC and WSID
    f += data;
    // The checksum runs over everything from the time to the end of the data and then over the
    // WSID, although the WSID is written behind the CRC. It starts from 0xFFFFFFFF and is stored
    // without a final inversion.
    std::uint32_t crc = core::UpdateCRC32(f.data(), static_cast<std::int64_t>(f.size()), 0xFFFFFFFFu);
    crc = core::UpdateCRC32(std::uint8_t{3}, crc);
    std::string tail(4, '\0');
    std::memcpy(tail.data(), &crc, 4);
    return f + tail + static_cast<char>(3);
}

TEST(EventIndex, RecordsOfEveryFrameFormBetweenShiftsAreSteppedOverAsTheReaderReadsThem)
{
    struct Case {
        const char* name;
        // Writes what lies between the start and the end of shift 1. If the index misjudged the
        // length of one of these frames, it would miss that end or place it wrongly.
        std::function<void(TJournalBuilder&)> between;
        bool damaged;
    };
    const auto info = [](TJournalBuilder& j, std::size_t size) {
        data::TApplicationInfoRec rec;
        rec.msg = std::string(size, 'i');
        j.Append(At(1, 12), rec);
    };
    const Case cases[] = {
        {"one-byte Length", [&](TJournalBuilder& j) { info(j, 10); }, false},
        {"two-byte Length", [&](TJournalBuilder& j) { j.Output(At(1, 9), 1, 1, 92, 1000, kIndexPrice); }, false},
        {"four-byte Length", [&](TJournalBuilder& j) { info(j, 40000); }, false},
        {"larger than the read-ahead", [&](TJournalBuilder& j) { info(j, 5 << 20); }, false},
        {"many, across the read-ahead's pieces",
         [&](TJournalBuilder& j) {
             // The quantity differs from record to record. The 3 MiB record between the two runs
             // of 30000 shifts the later frames, so pieces of the read-ahead end at other places
             // within a frame.
             for (int i = 0; i < 30000; ++i) j.Output(At(1, 9), 1, 1, 92, 1000 + i, kIndexPrice);
             info(j, 3 << 20);
             for (int i = 0; i < 30000; ++i) j.Output(At(1, 9), 1, 1, 92, 1000 + i, kIndexPrice);
         },
         false},
        {"older trailer without a group id",
         [&](TJournalBuilder& j) { j.AppendRaw(OlderInfoFrame(At(1, 12), "старая запись", 100)); }, false},
        {"a spoilt CRC among good records",
         [&](TJournalBuilder& j) {
             j.Output(At(1, 9), 1, 1, 92, 1000, kIndexPrice);
             std::string bad = OlderInfoFrame(At(1, 12), "испорчена", 120);
             // The last byte is the WSID and the four before it are the CRC, so this flips one bit
             // of the checksum's last byte. Time, length and data stay right, and only the
             // checksum can give the damage away.
             bad[bad.size() - 2] ^= 0x01;
             j.AppendRaw(bad);
             j.Output(At(1, 10), 1, 1, 92, 1000, kIndexPrice);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIndexBed bed(std::string("forms_") + std::to_string(&c - cases));
        TJournalBuilder journal;
        const std::int64_t firstOpen = journal.StartShift(At(1, 8), 1);
        const std::int64_t middle = journal.Size();
        c.between(journal);
        const std::int64_t firstClose = journal.EndShift(At(1, 20), 1);
        const TEvRelayRow second = journal.Shift(2, At(2, 8), At(2, 20));
        bed.Write(journal);
        TLogLines log;
        ASSERT_NO_THROW(bed.Update());
        EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                         {T(At(1, 8)), firstOpen, T(At(1, 20)), firstClose, 1},
                                         {T(At(2, 8)), second.openFPos, T(At(2, 20)), second.closeFPos, 2},
                                     }));
        EXPECT_EQ(bed.State().indexedSize, static_cast<std::uint64_t>(journal.Size()));
        // Checked in both directions: the spoilt record must be logged, and a sound frame of an
        // unusual form must not be reported as damaged.
        EXPECT_EQ(log.Has("Повреждённая запись"), c.damaged) << ::testing::PrintToString(log.lines);
        EXPECT_GT(firstClose, middle);
    }
}

// A record the station log has not finished writing (the journal's last
// bytes) ends the run before it; once whole it is indexed, and the rows
// posted before stay single.
TEST(EventIndex, HalfWrittenLastRecordIsReadAgainByTheNextRun)
{
    TIndexBed bed("halfwritten");
    TJournalBuilder whole;
    const TEvRelayRow first = whole.Shift(1, At(1, 8), At(1, 20));
    const std::int64_t secondStart = whole.StartShift(At(2, 8), 2);
    const std::string bytes = whole.Stream().Data();
    TJournalBuilder cut;
    // Drops the head the new builder has written, because the copied bytes bring their own.
    cut.Stream().SetSize(0);
    // Cuts 12 bytes into the start record of shift 2. The 8 bytes of time, the type and the
    // version are there, but the record's data is not.
    cut.AppendRaw(bytes.substr(0, static_cast<std::size_t>(secondStart + 12)));
    bed.Write(cut);
    ASSERT_NO_THROW(bed.Update());
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{{T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 1}}));
    // The state stops exactly where the unfinished record begins, so the next run starts with that
    // record and does not skip it.
    EXPECT_EQ(bed.State().indexedSize, static_cast<std::uint64_t>(secondStart));

    bed.Write(whole);
    bed.Update();
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                     {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 1},
                                     {T(At(2, 8)), secondStart, "", -2, 2},
                                 }));
    EXPECT_EQ(bed.State().indexedSize, static_cast<std::uint64_t>(whole.Size()));
}

// A record dated past any real date is left out of the index; the records
// after it are indexed in the same run.
TEST(EventIndex, RecordDatedPastTheLastDateIsLeftOutAndIndexingGoesOn)
{
    // Times are days since 30 December 1899. The first value is one second past the limit, 70000
    // falls in 2091 and 2.9e6 lies thousands of years ahead, so both the edge and values far
    // beyond it are covered.
    const double farDates[] = {kLastIndexedTime + 1.0 / 86400, 70000.0, 2.9e6};
    for (const double far : farDates) {
        SCOPED_TRACE(far);
        TIndexBed bed("fardate_" + std::to_string(static_cast<long long>(far)));
        TJournalBuilder journal;
        const TEvRelayRow first = journal.Shift(1, At(1, 8), At(1, 20));
        // This start gets no end. If it were indexed, the table would show a third row for shift
        // 99.
        journal.StartShift(rtl::TDateTime(far), 99);
        const TEvRelayRow second = journal.Shift(2, At(2, 8), At(2, 20));
        bed.Write(journal);
        bed.Update();
        EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                         {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 1},
                                         {T(At(2, 8)), second.openFPos, T(At(2, 20)), second.closeFPos, 2},
                                     }));
        EXPECT_EQ(bed.State().indexedSize, static_cast<std::uint64_t>(journal.Size()));
    }
}

// A journal past 4 GiB: positions beyond 32 bits go into ev_relays whole and
// the state file takes its long form. The journal is a sparse file whose
// records lie past the 4 GiB mark, the state saying all before is indexed.
TEST(EventIndex, JournalPastFourGigabytesIndexesWithWholePositions)
{
    TIndexBed bed("past4g");
    // 2^32 + 100 does not fit into 32 bits; a position cut short would come out as 100 plus its
    // offset in the tail, and the row comparison would show that.
    const std::uint64_t indexed = (std::uint64_t{1} << 32) + 100;
    TJournalBuilder head(true, 0x4444);
    // Built without a head, since its records continue the file. Its positions therefore count
    // from 0 and need the offset added before they are compared.
    TJournalBuilder tail(false);
    const TEvRelayRow shift = tail.Shift(5, At(5, 8), At(5, 20));
    {
        std::ofstream out(bed.journalPath, std::ios::binary | std::ios::trunc);
        out << head.Stream().Data();
        // Moving the write position past the end and writing there leaves a hole that reads as
        // zeros, so file systems with sparse files store hardly more than the two ends.
        out.seekp(static_cast<std::streamoff>(indexed));
        out << tail.Stream().Data();
        ASSERT_TRUE(out.good());
    }
    db::DeskSql::Execute(bed.st.Db(), "DELETE FROM ev_relays");
    // The stamp has to be that of the head above. With another one the run would start at the head
    // and come upon the zeros of the hole.
    WriteIndexState(bed.statePath, {0x4444, indexed, 0});
    ASSERT_EQ(std::filesystem::file_size(bed.statePath), kLongIndexStateBytes);
    bed.Update();
    const auto at = [&](std::int64_t p) { return static_cast<std::int64_t>(indexed) + p; };
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{{T(At(5, 8)), at(shift.openFPos), T(At(5, 20)),
                                                     at(shift.closeFPos), 5}}));
    EXPECT_EQ(bed.State().indexedSize, indexed + static_cast<std::uint64_t>(tail.Size()));
    EXPECT_EQ(std::filesystem::file_size(bed.statePath), kLongIndexStateBytes);
}

TEST(EventIndex, IndexOfTheOlderLayoutIsRebuilt)
{
    TIndexBed bed("layout");
    db::DeskSql::Execute(bed.st.Db(), "DROP TABLE ev_relays");
    // The column missing here is RelayID; the index has to notice this and make the table anew,
    // which also removes the row of 2020.
    db::DeskSql::Execute(bed.st.Db(),
                         "CREATE TABLE ev_relays (OpenTime TIMESTAMP, OpenFPos INTEGER, CloseTime TIMESTAMP,"
                         " CloseFPos INTEGER, PRIMARY KEY (OpenTime))");
    bed.st.Db().Exec("INSERT INTO ev_relays VALUES ('2020-01-01 00:00:00.000', 8, NULL, NULL)");
    // A state that says all is indexed: the new table ignores it.
    TJournalBuilder journal;
    const TEvRelayRow shift = journal.Shift(4, At(4, 8), At(4, 20));
    // Taken at its word, this state would leave the new table empty, because it claims that
    // nothing is left to read.
    WriteIndexState(bed.statePath, {0x1234, static_cast<std::uint32_t>(journal.Size()), 0});
    bed.Write(journal);
    bed.Update();
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{{T(At(4, 8)), 8, T(At(4, 20)), shift.closeFPos, 4}}));
}

TEST(EventIndex, StateFileReadsBackAndAShortOneCountsAsAbsent)
{
    TIndexBed bed("state");
    const TEvIndexState written{-7, 123456, At(3, 8).Value()};
    WriteIndexState(bed.statePath, written);
    // Four bytes of stamp, four of indexed size and eight of opening time.
    EXPECT_EQ(std::filesystem::file_size(bed.statePath), 16u);
    TEvIndexState read;
    ASSERT_TRUE(ReadIndexState(bed.statePath, read));
    EXPECT_EQ(read.stamp, -7);
    EXPECT_EQ(read.indexedSize, 123456u);
    EXPECT_EQ(read.lastOpenTime, At(3, 8).Value());

    // Past 4 GiB the long form carries the whole size.
    const TEvIndexState big{9, (std::uint64_t{3} << 32) + 77, At(3, 9).Value()};
    WriteIndexState(bed.statePath, big);
    EXPECT_EQ(std::filesystem::file_size(bed.statePath), kLongIndexStateBytes);
    ASSERT_TRUE(ReadIndexState(bed.statePath, read));
    EXPECT_EQ(read.indexedSize, big.indexedSize);
    EXPECT_EQ(read.stamp, 9);

    for (const std::string& bytes : {std::string(), std::string(15, '\1')}) {
        std::ofstream(bed.statePath, std::ios::binary | std::ios::trunc) << bytes;
        // Filled with values of its own, so the check on the stamp shows that a failed read leaves
        // the caller's state untouched.
        TEvIndexState s{5, 6, 7};
        EXPECT_FALSE(ReadIndexState(bed.statePath, s)) << bytes.size();
        EXPECT_EQ(s.stamp, 5);
    }
    EXPECT_FALSE(ReadIndexState(bed.folder + "/absent.dat", read));
}

// A state file that cannot be what the index wrote is not trusted: each
// row's bytes read as no state, and a run over them indexes the journal
// from its head.
TEST(EventIndex, DamagedStateFilesAreNotTrusted)
{
    // Lays out the 16 bytes of the short form field by field, so a row can spoil a single value
    // and keep the others right.
    const auto bytesOf = [](std::int32_t stamp, std::uint32_t size, double time) {
        std::string b(16, '\0');
        std::memcpy(b.data(), &stamp, 4);
        std::memcpy(b.data() + 4, &size, 4);
        std::memcpy(b.data() + 8, &time, 8);
        return b;
    };
    // The 8 bytes that follow the short form when the size is past 4 GiB. The short size field has
    // to equal their lower half: 8 against the 9 in (1 << 32) + 9 is refused.
    const auto longSize = [](std::uint64_t size) {
        std::string b(8, '\0');
        std::memcpy(b.data(), &size, 8);
        return b;
    };
    struct Row {
        const char* name;
        std::string bytes;
    };
    // NaN compares false with every number, so a range test that only asks for too small or too
    // large would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows that carry a stamp use 0x1234, the journal's own, so a refusal cannot come from the
    // stamp. Size 8 is the head alone and is acceptable by itself, while 3 ends inside it. In the
    // row past the signed range the lower half is again 8, so both halves agree and the sheer size
    // is what is wrong.
    const Row rows[] = {
        {"empty", std::string()},
        {"cut after the stamp", bytesOf(0x1234, 8, 0).substr(0, 4)},
        {"one byte short", bytesOf(0x1234, 8, 0).substr(0, 15)},
        {"one byte too many", bytesOf(0x1234, 8, 0) + "x"},
        {"indexed size inside the journal's head", bytesOf(0x1234, 3, 0)},
        {"indexed size 0", bytesOf(0x1234, 0, 0)},
        {"opening time NaN", bytesOf(0x1234, 8, nan)},
        {"opening time infinite", bytesOf(0x1234, 8, inf)},
        {"opening time past any journal date", bytesOf(0x1234, 8, 1e300)},
        {"opening time before 1899", bytesOf(0x1234, 8, -2.5)},
        {"long form whose halves disagree", bytesOf(0x1234, 8, 0) + longSize((std::uint64_t{1} << 32) + 9)},
        {"long form past the signed range", bytesOf(0x1234, 8, 0) + longSize((std::uint64_t{1} << 63) + 8)},
        {"long form one byte short", (bytesOf(0x1234, 8, 0) + longSize(8)).substr(0, 23)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TEvIndexState s{5, 6, 7};
        // Tried on the bytes alone first; the rest of the loop shows what a whole run makes of the
        // same bytes.
        EXPECT_FALSE(DecodeIndexState(row.bytes, s));
        EXPECT_EQ(s.stamp, 5);

        TIndexBed bed(std::string("badstate_") + std::to_string(&row - rows));
        TJournalBuilder journal(true, 0x1234);
        const TEvRelayRow first = journal.Shift(1, At(1, 8), At(1, 20));
        // The first run leaves the row of shift 1 in the table. Starting again from the head after
        // the state is spoilt therefore must not give that shift a second row.
        bed.Write(journal);
        bed.Update();
        std::ofstream(bed.statePath, std::ios::binary | std::ios::trunc) << row.bytes;
        const TEvRelayRow second = journal.Shift(2, At(2, 8), At(2, 20));
        bed.Write(journal);
        bed.Update();
        EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                         {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 1},
                                         {T(At(2, 8)), second.openFPos, T(At(2, 20)), second.closeFPos, 2},
                                     }));
        EXPECT_EQ(bed.State().indexedSize, journal.Size());
    }
}

// A state that claims more of this journal than it holds (the journal put
// back from an older copy, which keeps its stamp) indexes it again from its
// head: the shifts written since are found, the ones gone with the newer
// copy are dropped.
TEST(EventIndex, StateBeyondTheJournalIndexesItAgain)
{
    TIndexBed bed("beyond");
    TJournalBuilder newer(true, 0x1234);
    newer.Shift(1, At(1, 8), At(1, 20));
    newer.Shift(2, At(2, 8), At(2, 20), [](TJournalBuilder& j) {
        // These four records make the newer journal the longer one, and the ASSERT_LT below holds
        // that. If the sizes were equal, the state would look up to date and this case would not
        // arise.
        for (int i = 0; i < 4; ++i) j.Output(At(2, 9 + i), 1, 1, 92, 1000, kIndexPrice);
    });
    bed.Write(newer);
    bed.Update();
    ASSERT_EQ(Rows(bed.st.Db()).size(), 2u);

    TJournalBuilder older(true, 0x1234);
    const TEvRelayRow first = older.Shift(1, At(1, 8), At(1, 20));
    const TEvRelayRow third = older.Shift(3, At(3, 8), At(3, 20));
    ASSERT_LT(older.Size(), newer.Size());
    bed.Write(older);
    bed.Update();
    EXPECT_EQ(Rows(bed.st.Db()), (std::vector<TRow>{
                                     {T(At(1, 8)), first.openFPos, T(At(1, 20)), first.closeFPos, 1},
                                     {T(At(3, 8)), third.openFPos, T(At(3, 20)), third.closeFPos, 3},
                                 }));
    EXPECT_EQ(bed.State().indexedSize, older.Size());
}

// ---- the journal as the reports open it ----

TEST(EventJournal, LoadsTheIndexOnTheMainComputerOnly)
{
    // The flags say whether a journal file exists, whether this is the main computer and whether
    // ev_relays is there beforehand; the last two fields are what LoadRelays and OpenPositions
    // must give.
    struct Case {
        const char* name;
        bool journal;
        bool main;
        bool table;
        bool loaded;
        std::size_t starts;
    };
    // The main computer makes the missing table itself and reports the two starts it indexed. A
    // workstation uses a table that exists without indexing, so it has no starts to report, and
    // without a table it loads nothing.
    const std::vector<Case> cases = {
        {"no journal", false, true, true, false, 0},
        {"main computer indexes", true, true, false, true, 2},
        {"workstation with an index", true, false, true, true, 0},
        {"workstation without one", true, false, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TIndexBed bed(std::string("journal_") + (k.main ? "m" : "w") + (k.journal ? "j" : "") + (k.table ? "t" : ""));
        if (!k.table)
            db::DeskSql::Execute(bed.st.Db(), "DROP TABLE ev_relays");
        TJournalBuilder journal;
        journal.Shift(1, At(1, 8), At(1, 20));
        journal.Shift(2, At(2, 8), At(2, 20));
        if (k.journal)
            bed.Write(journal);
        // The progress pointer is null, so the journal has to index without a window too.
        TEvJournal j({&bed.st.Db(), bed.journalPath, bed.statePath, k.main, nullptr});
        EXPECT_EQ(j.LoadRelays(), k.loaded);
        EXPECT_EQ(j.Stream() != nullptr, k.loaded);
        EXPECT_EQ(j.OpenPositions().size(), k.starts);
        if (j.Stream() != nullptr) {
            // The stream reads the journal as written.
            EXPECT_EQ(j.Stream()->Size(), journal.Size());
            const TEvReportPeriod p = j.Period(At(1, 0), At(3, 0));
            // The period borrows the journal's stream and does not open the file a second time.
            EXPECT_EQ(p.stream, j.Stream());
            EXPECT_EQ(p.version, 0x40001u);
            EXPECT_EQ(p.begin, At(1, 0));
            EXPECT_EQ(p.end, At(3, 0));
        }
    }
}

}  // namespace
}  // namespace station::ev

namespace station::ev {
namespace {

// While it indexes, the module leaves its own thread's key violations (two
// shifts opened in one millisecond, which it expects) out of the traces;
// another error, or another thread's key violation, is still the filter
// before it's to decide; afterwards that filter is back.
TEST(EventIndex, KeyViolationsOfTheIndexingThreadAreNotTracedMeanwhile)
{
    // Counts the calls that reach the filter set before the run, which shows which errors the
    // module's filter passes on and which it settles alone.
    int askedBefore = 0;
    const core::TraceFilter outer = core::SetTraceFilter([&](const std::exception&) {
        ++askedBefore;
        return true;
    });
    const db::EDBEngineError keyViolation("duplicate", db::kDeskKeyViolation);
    const db::EDBEngineError otherEngineError("locked", db::kDeskKeyViolation + 1);
    // SetPosition is called in the middle of the run, on the indexing thread, which gives the test
    // a moment to look at the filter in force.
    struct TFilterDuring : TProgressLog {
        const std::exception* key = nullptr;
        const std::exception* other = nullptr;
        std::vector<std::string> seen;
        void SetPosition(std::int64_t position) override
        {
            TProgressLog::SetPosition(position);
            // Probes on the first call only; each further probe would raise askedBefore beyond the
            // expected 2.
            if (!seen.empty())
                return;
            // The filter that is set now, put back at once.
            const core::TraceFilter now = core::SetTraceFilter({});
            core::SetTraceFilter(now);
            bool otherThread = true;
            // The join lets the other thread finish before otherThread is read and before this
            // thread asks the filter again, so the counter is never raised by two threads at once.
            std::thread([&] { otherThread = now(*key); }).join();
            seen = {now(*key) ? "traced" : "untraced", now(*other) ? "traced" : "untraced",
                    otherThread ? "traced" : "untraced"};
        }
    };
    TIndexBed bed("trace_filter");
    TJournalBuilder journal(true, 0x5151);
    journal.Shift(11, At(1, 8), At(1, 20), {});
    bed.Write(journal);
    TFilterDuring during;
    during.key = &keyViolation;
    during.other = &otherEngineError;
    // Made directly and not through bed.Update, which would pass the bed's own progress object.
    TEventsModule module(bed.st.Db(), bed.journalPath, bed.statePath, &during);
    module.UpdateIndex();
    EXPECT_EQ(during.seen, (std::vector<std::string>{"untraced", "traced", "traced"}));
    // Of the three probes, the other engine error and the key violation on the other thread reach
    // the earlier filter. The key violation on the indexing thread is dropped before it.
    EXPECT_EQ(askedBefore, 2) << "the filter before decides the rest";
    // Takes out the filter the run has left in force and at the same time removes it, which has to
    // happen before the test ends because it refers to the local counter. Asking it once more
    // raises the count to 3, so it is the test's own filter.
    const core::TraceFilter after = core::SetTraceFilter(outer);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after(keyViolation)) << "the filter before it is back";
    EXPECT_EQ(askedBefore, 3);
    core::SetTraceFilter({});
}

}  // namespace
}  // namespace station::ev
