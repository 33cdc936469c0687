// The journal viewer's logic over a journal file and its index: shift
// slices, the shifts of a period, a shift's events and descriptions, the
// quick filter and the search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/checksums/crc32.h"
#include "data/events/event_enumeration.h"
#include "data/events/record_type_codes.h"
#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "platform/rtl/stream.h"
#include "data/report/tests/recording_output.h"
#include "station/evview/event_protocol.h"
#include "station/evview/event_viewer.h"
#include "station/evview/record_printer.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;
using testing::TStationDb;

const rtl::Currency kViewerPrice = rtl::Currency::FromDouble(50);
constexpr int kOutput = 1;
constexpr int kStart = 17;
constexpr int kEnd = 18;

std::vector<int> ViewerTypesOf(data::TEventStreamEnumeration& records)
{
    std::vector<int> types;
    while (auto rec = records.Next())
        types.push_back(rec->RecType());
    return types;
}

// Three shifts: two closed, the last open, with fuellings between.
struct TViewerJournal {
    TViewerJournal()
    {
        first = journal.Shift(1, At(1, 8), At(1, 20), [](TJournalBuilder& j) {
            j.Output(At(1, 9), 1, 1, 92, 10000, kViewerPrice);
            j.Output(At(1, 10), 3, 2, 95, 20000, kViewerPrice);
        });
        between = journal.Output(At(1, 21), 2, 1, 92, 5000, kViewerPrice);
        second = journal.Shift(2, At(2, 8), At(2, 20),
                               [](TJournalBuilder& j) { j.Output(At(2, 9), 2, 1, 92, 30000, kViewerPrice); });
        third = journal.Shift(3, At(3, 8), At(3, 20),
                              [](TJournalBuilder& j) { j.Output(At(3, 9), 1, 1, 92, 1000, kViewerPrice); }, false);
        journal.Output(At(3, 10), 1, 1, 92, 2000, kViewerPrice);
    }
    TJournalBuilder journal;
    TEvRelayRow first, second, third;
    std::int64_t between = 0;
};

TEST(ViewerSlice, EachShiftReadsItsOwnRecords)
{
    TViewerJournal j;
    rtl::TMemoryStream& s = j.journal.Stream();
    const std::set<std::int64_t> all{j.first.openFPos, j.second.openFPos, j.third.openFPos};
    const std::set<std::int64_t> closedOnly{j.first.openFPos, j.second.openFPos};
    struct Case {
        const char* name;
        std::set<std::int64_t> starts;
        TEvRelayRow row;
        std::vector<int> types;
    };
    const Case cases[] = {
        // An earlier shift ends at the next start: its end and what follows.
        {"earlier shift", all, j.first, {kStart, kOutput, kOutput, kEnd, kOutput}},
        {"closed shift before the open one", all, j.second, {kStart, kOutput, kEnd}},
        {"open last shift", all, j.third, {kStart, kOutput, kOutput}},
        // The last closed shift keeps its end record.
        {"last closed shift", closedOnly, j.second, {kStart, kOutput, kEnd}},
        {"shift not in the set", {}, j.first, {kStart, kOutput, kOutput, kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TEvSlice slice = RelaySlice(c.starts, c.row.openFPos, c.row.closeFPos, s);
        EXPECT_EQ(slice.from, c.row.openFPos);
        auto records = SliceRecords(s, slice);
        EXPECT_EQ(ViewerTypesOf(*records), c.types);
    }
}

TEST(ViewerSlice, ShiftSeenOnlyByItsEnd)
{
    // The journal begins inside a shift: its records run from the head to
    // its end record.
    TJournalBuilder journal;
    journal.Output(At(1, 9), 1, 1, 92, 1000, kViewerPrice);
    const std::int64_t end = journal.EndShift(At(1, 20), 1);
    const std::int64_t start = journal.StartShift(At(2, 8), 2);
    const std::int64_t secondEnd = journal.EndShift(At(2, 20), 2);
    rtl::TMemoryStream& s = journal.Stream();
    struct Case {
        const char* name;
        std::set<std::int64_t> starts;
        std::int64_t closeFPos;
        TEvSlice slice;
        std::vector<int> types;
    };
    const Case cases[] = {
        {"first shift of the journal", {start}, end, {8, start}, {kOutput, kEnd}},
        // The index holds the shift's own -1 among the starts.
        {"first shift, its -1 in the set", {-1, start}, end, {8, start}, {kOutput, kEnd}},
        {"open shift without any start", {-1}, -1, {8, s.Size()}, {kOutput, kEnd, kStart, kEnd}},
        {"first shift, index without starts", {}, end, {8, start}, {kOutput, kEnd}},
        {"further into the journal", {start}, secondEnd, {secondEnd, s.Size()}, {kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TEvSlice slice = RelaySlice(c.starts, -1, c.closeFPos, s);
        EXPECT_EQ(slice, c.slice) << slice.from << ".." << slice.to;
        auto records = SliceRecords(s, slice);
        EXPECT_EQ(ViewerTypesOf(*records), c.types);
    }
}

TEST(ViewerSlice, PositionsPastTheJournalAreClamped)
{
    TViewerJournal j;
    rtl::TMemoryStream& s = j.journal.Stream();
    const std::int64_t size = s.Size();
    EXPECT_EQ(RelaySlice({}, size + 100, -1, s), (TEvSlice{size, size}));
    EXPECT_EQ(RelaySlice({j.first.openFPos}, j.first.openFPos, size + 5, s), (TEvSlice{j.first.openFPos, size}));
}

// The viewer over a journal file, its index and a printer whose text names
// the record.
struct TViewerBed {
    // The journal file holds the fixture's bytes, or what bytes makes of
    // them.
    explicit TViewerBed(const std::string& name, const std::function<std::string(std::string)>& bytes = {})
        : folder(os::testing::FreshTestFolder("evviewer_" + name)), filter({}, {})
    {
        const std::string& journalBytes = j.journal.Stream().Data();
        std::ofstream(folder + "/events.rud", std::ios::binary) << (bytes ? bytes(journalBytes) : journalBytes);
        TEvViewerHost host;
        host.journal.db = &st.Db();
        host.journal.journalPath = folder + "/events.rud";
        host.journal.statePath = folder + "/evstat.dat";
        host.printer = &printer;
        host.error = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        host.runFilterDialog = [this](TEventFilterLogic& f) { return dialog ? dialog(f) : false; };
        host.findEvent = [this](bool& byRow, double& value) {
            asked.push_back(value);
            if (!found)
                return false;
            byRow = found->first;
            value = found->second;
            return true;
        };
        viewer = std::make_unique<TEvViewerLogic>(host, filter);
    }
    std::vector<int> Column(const char* field)
    {
        std::vector<int> out;
        data::TMemTable& t = viewer->Events();
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName(field).AsInteger());
        return out;
    }
    int Current(const char* field) { return viewer->Events().FieldByName(field).AsInteger(); }

    TViewerJournal j;
    std::string folder;
    TStationDb st;
    TDsRecordPrinter printer;
    TEventFilterLogic filter;
    std::vector<std::string> errors;
    std::function<bool(TEventFilterLogic&)> dialog;
    std::optional<std::pair<bool, double>> found;
    std::vector<double> asked;
    std::unique_ptr<TEvViewerLogic> viewer;
};

TEST(Viewer, ShowsTheShiftsOfThePeriodAndTheirEvents)
{
    TViewerBed bed("period");
    ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(2, 23), "01.12.26 - 02.12.26"));
    EXPECT_EQ(bed.viewer->Caption(), "Просмотр событий [01.12.26 - 02.12.26]");
    ASSERT_EQ(bed.viewer->Relays().size(), 2u);
    EXPECT_EQ(bed.viewer->Relays()[0].relayId, 1);
    EXPECT_EQ(bed.viewer->Relays()[1].relayId, 2);
    // The first shift of the period is shown at once.
    EXPECT_EQ(bed.viewer->RelayRow(), 0);
    EXPECT_EQ(bed.Column("RecType"), (std::vector<int>{kStart, kOutput, kOutput, kEnd, kOutput}));
    EXPECT_EQ(bed.Column("RecID"), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(bed.Column("ObjType"), (std::vector<int>{0x40000, 1, 3, 0x40000, 2}));

    // The second, last of the period but not of the journal, then the open
    // shift when the period grows.
    bed.viewer->SelectRelay(1);
    EXPECT_EQ(bed.Column("RecType"), (std::vector<int>{kStart, kOutput, kEnd}));
    bed.viewer->ApplyPeriod(At(1, 0), At(3, 23), "p");
    ASSERT_EQ(bed.viewer->Relays().size(), 3u);
    EXPECT_EQ(bed.viewer->RelayRow(), 1) << "the selected shift stays selected";
    bed.viewer->SelectRelay(2);
    EXPECT_EQ(bed.Column("RecType"), (std::vector<int>{kStart, kOutput, kOutput}));
    // A period without shifts shows none.
    bed.viewer->ApplyPeriod(At(10, 0), At(11, 0), "p");
    EXPECT_TRUE(bed.viewer->Relays().empty());
    EXPECT_TRUE(bed.viewer->Events().IsEmpty());
    EXPECT_THROW(bed.viewer->RelayEnumeration(), std::runtime_error);
}

TEST(Viewer, DescriptionIsThePrintersTextOfTheCurrentRecord)
{
    TViewerBed bed("descr");
    ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(1, 23), "p"));
    data::TMemTable& t = bed.viewer->Events();
    std::vector<std::string> texts;
    auto records = bed.viewer->RelayEnumeration();
    for (t.First(); !t.Eof(); t.Next()) {
        auto rec = records->Next();
        ASSERT_TRUE(rec);
        TDsRecordPrinter expected;
        expected.Reset();
        expected.PrintRecord(*rec);
        const std::string text = bed.viewer->Description();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text, expected.GetText());
        texts.push_back(text);
    }
    EXPECT_NE(texts.at(1), texts.at(2)) << "each row its own record";
}

// Every row of a shift holds its own record's values, null dose included,
// in the journal's order, for each shift loaded in turn.
TEST(Viewer, EachRowHoldsItsRecordsValues)
{
    TViewerBed bed("values");
    ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(3, 23), "p"));
    int withDose = 0, withoutDose = 0;
    for (int relay = 0; relay < static_cast<int>(bed.viewer->Relays().size()); ++relay) {
        SCOPED_TRACE(relay);
        bed.viewer->SelectRelay(relay);
        data::TMemTable& t = bed.viewer->Events();
        auto records = bed.viewer->RelayEnumeration();
        int rows = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            auto rec = records->Next();
            ASSERT_TRUE(rec);
            ++rows;
            EXPECT_EQ(t.FieldByName("RecID").AsInteger(), rows);
            EXPECT_EQ(t.FieldByName("Time").AsDateTime().Value(), rec->Time().Value());
            EXPECT_EQ(t.FieldByName("WSID").AsInteger(), rec->WSID());
            EXPECT_EQ(t.FieldByName("RecType").AsInteger(), rec->RecType());
            EXPECT_EQ(t.FieldByName("ObjType").AsInteger(), rec->ObjType());
            rtl::Variant dose;
            rec->DozeInfo(dose);
            const bool none = dose.IsNull() || dose.IsEmpty();
            EXPECT_EQ(t.FieldByName("DozeInfo").IsNull(), none);
            if (!none) {
                EXPECT_EQ(t.FieldByName("DozeInfo").AsFloat(), rtl::VarToDouble(dose));
            }
            ++(none ? withoutDose : withDose);
        }
        EXPECT_FALSE(records->Next()) << "a row for every record";
        EXPECT_EQ(rows, t.GetRowCount());
    }
    EXPECT_GT(withDose, 0);
    EXPECT_GT(withoutDose, 0);
}

// A frame at the current version whose CRC holds whatever its data: a
// record whose fields cannot be read from it passes every check of the
// frame.
std::string WholeFrame(std::uint8_t type, const std::string& data, double time, std::uint8_t wsid)
{
    std::string out(8, '\0');
    std::memcpy(out.data(), &time, 8);
    out += static_cast<char>(type);
    out += static_cast<char>(data::kCurrentRecordVersion);
    out += static_cast<char>(data.size() + 13);  // short form: data under 115 bytes
    out += data;
    out.append(8, '\0');  // no event group
    const std::uint32_t crc =
        core::UpdateCRC32(wsid, core::UpdateCRC32(out.data(), static_cast<std::int64_t>(out.size()), 0xFFFFFFFF));
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return out + static_cast<char>(wsid);
}

// The size of the frame at the position of the bytes.
std::int64_t FrameSizeAt(const std::string& bytes, std::int64_t at)
{
    data::TReadOnlyStream view(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    view.SetPosition(at);
    return data::TDataRec::GetRecordLength(view);
}

// The rows read on demand are the rows of the shift's records as the
// journal's reader takes them, whole or damaged: the same records in the
// same order with the same values, in the grid's rows, in the table and in
// the descriptions.
TEST(Viewer, RowsOnDemandAreTheRecordsTheReaderTakes)
{
    TViewerJournal fixture;
    const std::int64_t start = fixture.first.openFPos;
    const std::int64_t firstOutput = start + FrameSizeAt(fixture.journal.Stream().Data(), start);
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        int firstLoses, thirdLoses;  // records the reader drops, against the whole journal
        bool unreadFields;  // the first shift holds a whole frame whose fields do not read
    };
    const Case cases[] = {
        {"whole journal", nullptr, 0, 0, false},
        // A changed byte in the first fuelling's data: its CRC fails.
        {"bad CRC", [&](std::string b) { b[static_cast<std::size_t>(firstOutput + 14)] ^= 0x55; return b; }, 1, 0, false},
        // A fuelling whose frame and CRC are right but whose data is two
        // bytes: its fields do not read from them.
        {"fields short of their frame",
         [&](std::string b) {
             return b.insert(static_cast<std::size_t>(firstOutput),
                             WholeFrame(static_cast<std::uint8_t>(kOutput), std::string(2, '\1'), At(1, 8, 30).Value(), 2));
         },
         0, 0, true},
        // Bytes that are no record between two records.
        {"garbage between records",
         [&](std::string b) { return b.insert(static_cast<std::size_t>(firstOutput), std::string(7, '\x80')); }, 0, 0, false},
        // The open shift's last record cut short.
        {"cut last record", [](std::string b) { b.resize(b.size() - 6); return b; }, 0, 1, false},
    };
    std::vector<int> wholeRows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TViewerBed bed(std::string("ondemand") + std::to_string(&c - cases), c.damage);
        ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(3, 23), "p"));
        ASSERT_EQ(bed.viewer->Relays().size(), 3u);
        std::vector<int> rowsPerShift;
        for (int relay = 0; relay < 3; ++relay) {
            SCOPED_TRACE(relay);
            bed.viewer->SelectRelay(relay);
            // The grid's rows first, before anything fills the table.
            auto records = bed.viewer->RelayEnumeration();
            std::vector<std::unique_ptr<data::TDataRec>> expected;
            while (auto rec = records->Next())
                expected.push_back(std::move(rec));
            // Each row read once: a record whose fields do not read drops
            // out of the rows when it is met, and the walk is told.
            const std::uint64_t walks = bed.viewer->RowsGeneration();
            for (int i = 0; i < bed.viewer->ShownCount(); ++i)
                bed.viewer->EventRow(bed.viewer->ShownRecId(i));
            EXPECT_EQ(bed.viewer->RowsGeneration() != walks, c.unreadFields && relay == 0);
            ASSERT_EQ(bed.viewer->ShownCount(), static_cast<int>(expected.size()));
            for (int i = 0; i < bed.viewer->ShownCount(); ++i) {
                const data::TDataRec& rec = *expected[static_cast<std::size_t>(i)];
                const TEvEventRow row = bed.viewer->EventRow(bed.viewer->ShownRecId(i));
                EXPECT_EQ(row.recId, i + 1);
                EXPECT_EQ(row.time.Value(), rec.Time().Value());
                EXPECT_EQ(row.wsid, rec.WSID());
                EXPECT_EQ(row.recType, rec.RecType());
                EXPECT_EQ(row.objType, rec.ObjType());
                rtl::Variant dose;
                rec.DozeInfo(dose);
                EXPECT_EQ(row.dose.IsNull() || row.dose.IsEmpty(), dose.IsNull() || dose.IsEmpty());
                if (!dose.IsNull() && !dose.IsEmpty()) {
                    EXPECT_EQ(rtl::VarToDouble(row.dose), rtl::VarToDouble(dose));
                }
                bed.viewer->SetCurrentRecId(i + 1);
                TDsRecordPrinter printer;
                printer.Reset();
                printer.PrintRecord(rec);
                EXPECT_EQ(bed.viewer->Description(), printer.GetText());
            }
            // Then the table, filled from the same rows.
            data::TMemTable& t = bed.viewer->Events();
            ASSERT_EQ(t.GetRowCount(), static_cast<int>(expected.size()));
            int n = 0;
            for (t.First(); !t.Eof(); t.Next(), ++n) {
                const data::TDataRec& rec = *expected[static_cast<std::size_t>(n)];
                EXPECT_EQ(t.FieldByName("RecID").AsInteger(), n + 1);
                EXPECT_EQ(t.FieldByName("Time").AsDateTime().Value(), rec.Time().Value());
                EXPECT_EQ(t.FieldByName("RecType").AsInteger(), rec.RecType());
                EXPECT_EQ(t.FieldByName("ObjType").AsInteger(), rec.ObjType());
            }
            rowsPerShift.push_back(static_cast<int>(expected.size()));
        }
        if (!c.damage)
            wholeRows = rowsPerShift;
        ASSERT_EQ(wholeRows.size(), 3u);
        EXPECT_EQ(rowsPerShift[0], wholeRows[0] - c.firstLoses);
        EXPECT_EQ(rowsPerShift[1], wholeRows[1]);
        EXPECT_EQ(rowsPerShift[2], wholeRows[2] - c.thirdLoses);
    }
}

// The current row moves on the grid's rows without the table, and the
// table, once filled, takes it over.
TEST(Viewer, CurrentRowWithAndWithoutTheTable)
{
    TViewerBed bed("current");
    ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(1, 23), "p"));
    EXPECT_EQ(bed.viewer->CurrentRecId(), 1) << "a closed shift opens at its first row";
    bed.viewer->SetCurrentRecId(4);
    bed.viewer->ApplyPeriod(At(1, 0), At(1, 23), "p");
    EXPECT_EQ(bed.viewer->CurrentRecId(), 1) << "the same shift again: its first row, as with the table";
    bed.viewer->SetCurrentRecId(3);
    EXPECT_EQ(bed.viewer->CurrentRecId(), 3);
    bed.viewer->SetCurrentRecId(99);
    EXPECT_EQ(bed.viewer->CurrentRecId(), 3) << "a number outside the shift moves nothing";
    EXPECT_EQ(bed.viewer->EventRow(99).recId, 0);
    EXPECT_EQ(bed.Current("RecID"), 3) << "the table opens on the current row";
    bed.viewer->SetCurrentRecId(2);
    EXPECT_EQ(bed.Current("RecID"), 2);
    EXPECT_EQ(bed.viewer->CurrentRecId(), 2);
    bed.viewer->ApplyPeriod(At(1, 0), At(1, 23), "p");
    EXPECT_EQ(bed.viewer->CurrentRecId(), 1);
}

TEST(Viewer, QuickFilterEntries)
{
    struct Case {
        int entry;
        int rowRecId;  // the row chosen before
        std::vector<int> recIds;
    };
    // Shift 1: start(0x40000) out pump1, out pump3, end(0x40000), out pump2.
    const Case cases[] = {
        {1, 2, {2}},                // the same object: pump 1
        {2, 2, {2, 3, 5}},          // the same record type: outputs
        {3, 1, {1}},                // start on the station
        {4, 3, {2, 3, 5}},          // every pump
        {4, 1, {1, 4}},             // station events
        {0, 2, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TViewerBed bed("quick" + std::to_string(&c - cases));
        ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(1, 23), "p"));
        ASSERT_TRUE(bed.viewer->Events().Locate("RecID", rtl::Variant(c.rowRecId), {}));
        bed.viewer->QuickFilter(c.entry);
        EXPECT_EQ(bed.viewer->QuickFilterEntry(), c.entry);
        EXPECT_EQ(bed.Column("RecID"), c.recIds);
        // The grid's rows are the ones the filter keeps.
        std::vector<int> shown;
        for (int i = 0; i < bed.viewer->ShownCount(); ++i)
            shown.push_back(bed.viewer->ShownRecId(i));
        EXPECT_EQ(shown, c.recIds);
        // Back to every event, on the same row.
        ASSERT_TRUE(bed.viewer->Events().Locate("RecID", rtl::Variant(c.recIds.back()), {}));
        bed.viewer->QuickFilter(0);
        EXPECT_EQ(bed.Column("RecID").size(), 5u);
    }
}

TEST(Viewer, SpecialFilterRunsTheDialogAndCancelChangesNothing)
{
    TViewerBed bed("special");
    ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(1, 23), "p"));
    bed.viewer->QuickFilter(2);
    ASSERT_EQ(bed.Column("RecID").size(), 1u);  // the start record's type
    bed.dialog = [](TEventFilterLogic&) { return false; };
    bed.viewer->QuickFilter(kQuickFilterSpecial);
    EXPECT_EQ(bed.viewer->QuickFilterEntry(), 2);
    EXPECT_EQ(bed.Column("RecID").size(), 1u);
    // The dialog starts from the quick choice; OK applies what it holds.
    int entryShown = -1;
    bed.dialog = [&](TEventFilterLogic& f) {
        entryShown = f.Entry();
        f.SetFilter(kOutput, 3);
        return true;
    };
    bed.viewer->QuickFilter(kQuickFilterSpecial);
    EXPECT_EQ(entryShown, 0);
    EXPECT_EQ(bed.viewer->QuickFilterEntry(), kQuickFilterSpecial);
    EXPECT_EQ(bed.Column("RecID"), (std::vector<int>{3}));
}

TEST(Viewer, SearchByRowAndByTime)
{
    struct Case {
        const char* name;
        bool byRow;
        double value;
        int relayRow;
        int recId;
    };
    const Case cases[] = {
        {"row 3 of the shown shift", true, 3.7, 0, 3},
        {"time inside the second shift", false, At(2, 9).Value(), 1, 2},
        {"time before its first event", false, At(2, 8, 30).Value(), 1, 2},
        {"time in the open shift", false, At(3, 9, 30).Value(), 2, 3},
        {"time after every shift", false, At(9, 0).Value(), 2, 3},
        {"time before every shift", false, At(1, 0).Value(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TViewerBed bed(std::string("search") + std::to_string(&c - cases));
        ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(3, 23), "p"));
        bed.found = std::make_pair(c.byRow, c.value);
        bed.viewer->GotoTime();
        ASSERT_EQ(bed.asked.size(), 1u);
        EXPECT_EQ(bed.asked[0], At(1, 8).Value()) << "the dialog starts at the current row's time";
        EXPECT_EQ(bed.viewer->RelayRow(), c.relayRow);
        EXPECT_EQ(bed.Current("RecID"), c.recId);
    }
}

TEST(Viewer, NoJournalNoViewer)
{
    TViewerBed bed("nojournal");
    std::remove((bed.folder + "/events.rud").c_str());
    EXPECT_FALSE(bed.viewer->LoadRelays(At(1, 0), At(3, 23), "p"));
}

}  // namespace
}  // namespace station::ev

namespace station::ev {
namespace {

std::string ProtocolText(const report::testing::TRecordingOutput& out)
{
    std::string all;
    for (const auto& shown : out.shown)
        for (const auto& page : shown.pages)
            for (const auto& line : page)
                all += line + "\n";
    return all;
}

TEST(ViewerProtocols, ListAndDetailedPrintTheShownEvents)
{
    struct Case {
        TEventProtocol kind;
        bool filtered;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string startText = RecTypeText(kStart);
    const std::string outputText = RecTypeText(kOutput);
    const Case cases[] = {
        {TEventProtocol::List, false,
         {"Отчет по событиям", "Дата/Время", "Событие", "Объект", "Доза", "01.12 08:00:00", "01.12 09:00:00",
          startText, outputText, "ИТОГО ПО ДОЗЕ:", "35"},
         {"Время события"}},
        // Only pump 1's output: its dose alone is summed.
        {TEventProtocol::List, true, {"01.12 09:00:00", "10"}, {"01.12 08:00:00", "35"}},
        {TEventProtocol::Detailed, false,
         {"Отчет по событиям", "стр. 1", "Время", "РМ", "Объект", "Доза", "Событие", "01.12.26 08:00:00",
          "Всего по дозе:", "35"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.filtered);
        TViewerBed bed("protocol" + std::to_string(&c - cases));
        ASSERT_TRUE(bed.viewer->LoadRelays(At(1, 0), At(1, 23), "p"));
        ASSERT_TRUE(bed.viewer->Events().Locate("RecID", rtl::Variant(2), {}));
        if (c.filtered)
            bed.viewer->QuickFilter(1);
        report::testing::TRecordingOutputScope output;
        ShowEventProtocol(bed.viewer->Events(), c.kind);
        const std::string all = ProtocolText(*output.output);
        for (const std::string& p : c.present)
            EXPECT_NE(all.find(p), std::string::npos) << p << "\n" << all;
        for (const std::string& a : c.absent)
            EXPECT_EQ(all.find(a), std::string::npos) << a << "\n" << all;
        EXPECT_EQ(bed.Current("RecID"), 2) << "the cursor is put back";
        if (c.kind == TEventProtocol::Detailed) {
            // Each event's description follows it.
            ASSERT_TRUE(bed.viewer->Events().Locate("RecID", rtl::Variant(2), {}));
            const std::string descr = bed.viewer->Description();
            const std::string firstLine = descr.substr(0, descr.find('\r'));
            EXPECT_NE(all.find(firstLine), std::string::npos) << firstLine << "\n" << all;
        }
    }
}

}  // namespace
}  // namespace station::ev
