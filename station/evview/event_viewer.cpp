// The journal viewer's logic; see event_viewer.h.
#include "station/evview/event_viewer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/db/ds_filter.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_record.h"
#include "data/events/record_types.h"
#include "data/events/event_values.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/record_printer.h"

namespace station::ev {

namespace {

// The first byte after the record at the position (the position kept).
std::int64_t RecordEnd(rtl::TStream& journal, std::int64_t at)
{
    const std::int64_t size = journal.Size();
    // A position outside the journal has no record to read; it is clamped, so -5 gives 0 and
    // anything past the end gives the size.
    if (at < 0 || at >= size)
        return std::clamp<std::int64_t>(at, 0, size);
    journal.SetPosition(at);
    try {
        if (data::TDataRec::EmitCompleteRecordFrom(journal, kJournalStreamVersion))
            return journal.Position();
    } catch (const std::exception&) {
        // A damaged end record: the slice stops before it, as its reader
        // would.
    }
    return at;
}

}  // namespace

// Finds the bytes of one shift. With a known start, the slice runs to the next indexed start, else
// to the end of the closing record, else to the end of the journal: with starts {100, 500}, the
// shift opened at 100 gets 100 to 500, and the one opened at 500 and closed by a record at 800
// runs to the end of that record.
TEvSlice RelaySlice(const std::set<std::int64_t>& openPositions, std::int64_t openFPos, std::int64_t closeFPos,
                    rtl::TStream& journal)
{
    const std::int64_t size = journal.Size();
    TEvSlice slice;
    if (openFPos < 0) {
        // The index lists the -1 of such shifts among its starts.
        const auto firstStart = openPositions.lower_bound(0);
        const bool anyStart = firstStart != openPositions.end();
        const bool startBefore = closeFPos >= 0 && anyStart && *firstStart < closeFPos;
        // Without a start of its own, the shift begins after the journal's head only if no other
        // start lies before its close. With a first start at 500, a close at 300 gives everything
        // from the head to the end of that record, while a close at 900 gives the closing record
        // alone, since what precedes it belongs to other shifts.
        slice.from = closeFPos < 0 || !startBefore ? std::min(kJournalHeadSize, size) : closeFPos;
        slice.to = closeFPos < 0 ? (anyStart ? *firstStart : size) : RecordEnd(journal, closeFPos);
    } else {
        slice.from = std::min(openFPos, size);
        const auto next = openPositions.upper_bound(openFPos);
        // The next start counts only if this shift's own start is in the index as well; otherwise
        // the closing record decides.
        if (next != openPositions.end() && openPositions.count(openFPos))
            slice.to = *next;
        else if (closeFPos >= 0)
            slice.to = RecordEnd(journal, closeFPos);
        else
            slice.to = size;
    }
    // An end that falls before the start, such as a close at 300 for a shift opened at 500,
    // becomes an empty slice instead of a negative length.
    slice.to = std::clamp(slice.to, slice.from, size);
    return slice;
}

std::unique_ptr<data::TEventStreamEnumeration> SliceRecords(rtl::TStream& journal, const TEvSlice& slice)
{
    // Reading starts at the stream's current position and the length bounds it, so the position
    // must be set first. The enumeration gets a pointer to the journal, which therefore has to
    // outlive it.
    journal.SetPosition(slice.from);
    return std::make_unique<data::TSimpleEventStreamEnumeration>(&journal, true, slice.to - slice.from,
                                                                 kJournalStreamVersion);
}

// A code outside the known range is shown with its number, so 200 still gives a readable cell.
std::string RecTypeText(int recType)
{
    if (recType >= 0 && recType <= 121)
        return data::RecTypeDescr(recType);
    return "Неизвестный тип записи: " + std::to_string(recType);
}

// ---- TEvViewerLogic ----

TEvViewerLogic::TEvViewerLogic(TEvViewerHost host, TEventFilterLogic& filter)
    : host_(std::move(host)), filter_(filter), journal_(host_.journal)
{
    // Table filters are expressions and need a factory to compile them; one that is already
    // installed is kept.
    if (!data::HasFilterExpressionFactory())
        data::InstallMemTableFilterExpressions();
    events_.AddField("Time", db::TFieldType::ftDateTime);
    events_.AddField("WSID", db::TFieldType::ftInteger);
    events_.AddField("RecType", db::TFieldType::ftInteger);
    events_.AddField("ObjType", db::TFieldType::ftInteger);
    events_.AddField("DozeInfo", db::TFieldType::ftFloat);
    events_.AddField("Description", db::TFieldType::ftMemo);
    // RecID is the row's number counted from 1. It ties a table row to entry RecID - 1 of heads_
    // and records_.
    events_.AddField("RecID", db::TFieldType::ftInteger);
    // The grid and the protocols show these by their texts.
    events_.FieldByName("RecType").OnGetText = [](db::TField& f, std::string& text, bool) {
        text = f.IsNull() ? std::string() : RecTypeText(f.AsInteger());
    };
    events_.FieldByName("ObjType").OnGetText = [](db::TField& f, std::string& text, bool) {
        text = f.IsNull() ? std::string() : data::ObjTypeName(f.AsInteger());
    };
    // FillTable leaves this field unset: the text is printed from the record when somebody asks
    // for it. The lambda holds this, so the viewer must stay at its address. The printer is shared
    // with Description, hence the Reset before each record.
    events_.FieldByName("Description").OnGetText = [this](db::TField& f, std::string& text, bool) {
        text.clear();
        const data::TDataRec* rec = Record(f.DataSet()->FieldByName("RecID").AsInteger());
        if (host_.printer && rec) {
            host_.printer->Reset();
            host_.printer->PrintRecord(*rec);
            text = host_.printer->GetText();
        }
    };
}

TEvViewerLogic::~TEvViewerLogic() = default;

std::vector<TEvRelayRow> TEvViewerLogic::QueryRelays(rtl::TDateTime begin, rtl::TDateTime end)
{
    // Both ends of the period are included. The order by opening time is a precondition of the
    // searches in ApplyPeriod and GotoTime, which stop at the first shift that opens late enough.
    const db::TDeskRows rows = host_.journal.db->Query(
        "SELECT RelayID, OpenTime, CloseTime, OpenFPos, CloseFPos FROM ev_relays"
        " WHERE OpenTime >= ? AND OpenTime <= ? ORDER BY OpenTime",
        {rtl::Variant(begin), rtl::Variant(end)});
    std::vector<TEvRelayRow> relays;
    for (const auto& r : rows.Rows) {
        TEvRelayRow row;
        row.relayId = rtl::VarToInt64(r.at(0));
        row.openTime = EvDateTimeOf(r.at(1));
        row.closeTime = r.at(2).IsNull() ? rtl::TDateTime(0) : EvDateTimeOf(r.at(2));
        row.openFPos = rtl::VarToInt64(r.at(3));
        // A shift still open has no close position; -1 marks that, and RelaySlice and
        // ShowRelayEvents test for a negative value.
        row.closeFPos = r.at(4).IsNull() ? -1 : rtl::VarToInt64(r.at(4));
        relays.push_back(row);
    }
    return relays;
}

bool TEvViewerLogic::LoadRelays(rtl::TDateTime begin, rtl::TDateTime end, const std::string& periodText)
{
    // If the journal's index does not load, the period, the shifts and the caption stay as they
    // were.
    if (!journal_.LoadRelays())
        return false;
    ApplyPeriod(begin, end, periodText);
    return true;
}

void TEvViewerLogic::ApplyPeriod(rtl::TDateTime begin, rtl::TDateTime end, const std::string& periodText)
{
    // The opening time is taken before relays_ is replaced, since the old row number means nothing
    // in the new list. The first shift opening at or after it is chosen, else the last:
    // remembering 10.5, the list 9, 10, 11 selects 11. With nothing selected before, the time is 0
    // and the search starts from the earliest shift.
    const bool had = relayRow_ >= 0;
    const rtl::TDateTime remembered = had ? relays_[static_cast<std::size_t>(relayRow_)].openTime : rtl::TDateTime(0);
    begin_ = begin;
    end_ = end;
    periodText_ = periodText;
    relays_ = QueryRelays(begin, end);
    relayRow_ = -1;
    for (std::size_t i = 0; i < relays_.size(); ++i)
        if (relays_[i].openTime.Value() >= remembered.Value()) {
            relayRow_ = static_cast<int>(i);
            break;
        }
    if (relayRow_ < 0 && !relays_.empty())
        relayRow_ = static_cast<int>(relays_.size()) - 1;
    caption_ = std::string(kViewerCaption) + " [" + periodText + "]";
    ShowRelayEvents(rtl::TDateTime(0));
}

TEvReportPeriod TEvViewerLogic::ReportPeriod() const { return journal_.Period(begin_, end_); }

void TEvViewerLogic::SelectRelay(int row)
{
    if (row < 0 || row >= static_cast<int>(relays_.size()))
        return;
    relayRow_ = row;
    ShowRelayEvents(rtl::TDateTime(0));
}

// Reads the shift from the journal itself, apart from the loaded rows, so the table's filter has
// no effect on it.
std::unique_ptr<data::TEventStreamEnumeration> TEvViewerLogic::RelayEnumeration()
{
    if (relayRow_ < 0 || !journal_.Stream())
        throw std::runtime_error(kNoShiftChosen);
    const TEvRelayRow& row = relays_[static_cast<std::size_t>(relayRow_)];
    return SliceRecords(*journal_.Stream(),
                        RelaySlice(journal_.OpenPositions(), row.openFPos, row.closeFPos, *journal_.Stream()));
}

void TEvViewerLogic::Unload()
{
    // events_ keeps its rows and its filter until it is filled again.
    sliceSize_ = 0;
    heads_.clear();
    records_.clear();
    shown_.clear();
    tableFilled_ = false;
    current_ = -1;
    ++generation_;
}

// Splits the loaded slice into records, keeping heads_ and records_ the same length and in the
// same order. The quick way leaves records_ entries null for Record to read on demand; the careful
// way reads each record now, so none is null. The generation changes because row numbers may now
// mean other records.
void TEvViewerLogic::WalkSlice(bool carefully)
{
    heads_.clear();
    records_.clear();
    ++generation_;
    const char* block = slice_.get();
    const std::int64_t size = sliceSize_;
    data::TReadOnlyStream view(block, size);
    data::TDataRec::TFrameHead frame;
    std::int64_t at = 0;
    while (at < size) {
        if (!carefully) {
            // The frames by their heads as far as they go, then their CRCs
            // in one run: the sums do not wait on each other. The first that
            // fails ends the run where its frame begins.
            const std::size_t first = heads_.size();
            while (at < size && data::TDataRec::PeekFrameHead(block + at, size - at, frame)) {
                heads_.push_back({at, frame.size, frame.time, frame.recType, frame.wsid});
                at += frame.size;
            }
            // Suppose frames start at 0, 40 and 90 and the one at 90 fails its CRC: the first two
            // stay, the walk goes back to 90, and the reader below takes over from there.
            std::size_t good = first;
            while (good < heads_.size() &&
                   data::TDataRec::FrameCrcHolds(block + heads_[good].offset, heads_[good].size))
                ++good;
            if (good < heads_.size()) {
                at = heads_[good].offset;
                heads_.resize(good);
            }
            records_.resize(heads_.size());
            if (at >= size)
                break;
        }
        // The reader decides: it drops damage and goes on at the next
        // record that seems intact, as the enumerations of the journal do.
        view.SetPosition(at);
        // Reads just one record past the damage, after which the loop returns to the quick run.
        // Starts reported by the walk are positions in the view, so they serve as offsets into
        // slice_ like those of the quick run.
        data::TSimpleEventStreamEnumeration walk(&view, false, size - at, kJournalStreamVersion);
        std::unique_ptr<data::TDataRec> rec = walk.Next();
        if (!rec)
            break;
        heads_.push_back({walk.CurrentRecordStart(), walk.CurrentRecordSize(), rec->Time().Value(),
                          static_cast<std::uint8_t>(rec->RecType()), rec->WSID()});
        records_.push_back(std::move(rec));
        at = view.Position();
    }
}

// Reads the record on first use and keeps it. The pointer belongs to records_ and is lost at the
// next walk or Unload, so callers must not hold it across either. Numbers outside 1 to the row
// count give null.
const data::TDataRec* TEvViewerLogic::Record(std::int32_t recId)
{
    if (recId < 1 || recId > static_cast<std::int32_t>(heads_.size()))
        return nullptr;
    const auto index = static_cast<std::size_t>(recId - 1);
    if (!records_[index]) {
        const TRowHead& head = heads_[index];
        data::TReadOnlyStream one(slice_.get() + head.offset, head.size);
        std::unique_ptr<data::TDataRec> rec;
        try {
            rec = data::TDataRec::EmitCompleteRecordFrom(one, kJournalStreamVersion);
        } catch (const std::exception&) {
            rec.reset();
        }
        // The fields must use up exactly the bytes the frame head announced; a record that reads
        // but stops short is treated like one that does not read.
        if (!rec || one.Position() != head.size) {
            // An intact frame whose fields do not read: the reader drops
            // such a record, so the shift is walked again record by record
            // and its rows follow.
            WalkSlice(true);
            if (current_ > static_cast<std::int32_t>(heads_.size()))
                current_ = heads_.empty() ? -1 : static_cast<std::int32_t>(heads_.size());
            return recId <= static_cast<std::int32_t>(heads_.size()) ? records_[index].get() : nullptr;
        }
        records_[index] = std::move(rec);
    }
    return records_[index].get();
}

void TEvViewerLogic::LoadEvents(rtl::TDateTime x, std::int32_t& foundRecId)
{
    foundRecId = -1;
    // The old rows go first, so an exception from the checks or the read below leaves no rows of
    // the previous shift behind.
    Unload();
    if (relayRow_ < 0 || !journal_.Stream())
        throw std::runtime_error(kNoShiftChosen);
    const TEvRelayRow& row = relays_[static_cast<std::size_t>(relayRow_)];
    rtl::TStream& journal = *journal_.Stream();
    const TEvSlice slice = RelaySlice(journal_.OpenPositions(), row.openFPos, row.closeFPos, journal);
    journal.SetPosition(slice.from);
    if (slice.to > slice.from) {
        // Straight into place, into the room of the shifts before where it
        // fits: a shift may be megabytes long.
        const std::int64_t size = slice.to - slice.from;
        // The buffer only grows. It is allocated without zeroing because the read overwrites it.
        if (size > sliceRoom_) {
            slice_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
            sliceRoom_ = size;
        }
        journal.ReadBuffer(slice_.get(), size);
        // Set after the read, so a read that throws leaves a size of 0 rather than a block of
        // unknown content.
        sliceSize_ = size;
    }
    WalkSlice(false);
    for (std::size_t i = 0; i < heads_.size(); ++i)
        if (heads_[i].time >= x.Value()) {
            foundRecId = static_cast<std::int32_t>(i + 1);
            break;
        }
}

void TEvViewerLogic::FillTable()
{
    // Every record first: one whose fields do not read changes the rows.
    for (std::uint64_t walked = generation_;; walked = generation_) {
        // A record that does not read makes Record walk the slice again, which changes generation_
        // and ends this pass. The next pass finds every record in place and stops the outer loop.
        // After this no entry of records_ is null, which the fill loop relies on when it
        // dereferences them.
        for (std::int32_t id = 1; id <= static_cast<std::int32_t>(heads_.size()) && walked == generation_; ++id)
            Record(id);
        if (walked == generation_)
            break;
    }
    const bool filtered = events_.Filtered();
    // The filter is off during the fill and put back afterwards, so that it applies to the
    // complete set of rows.
    events_.SetFiltered(false);
    if (events_.Active())
        events_.Close();
    events_.OpenEmpty();
    // Looked up once: a shift may hold tens of thousands of rows.
    db::TField& time = events_.FieldByName("Time");
    db::TField& wsid = events_.FieldByName("WSID");
    db::TField& recType = events_.FieldByName("RecType");
    db::TField& objType = events_.FieldByName("ObjType");
    db::TField& doseField = events_.FieldByName("DozeInfo");
    db::TField& recIdField = events_.FieldByName("RecID");
    // The rows go straight into the table as one batch: an insert and a
    // post of each would set up, check and announce every row on its own.
    events_.BeginFill();
    try {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const data::TDataRec& r = *records_[i];
            events_.AppendFillRow();
            time.SetAsDateTime(r.Time());
            wsid.SetAsInteger(r.WSID());
            recType.SetAsInteger(r.RecType());
            objType.SetAsInteger(r.ObjType());
            rtl::Variant dose;
            r.DozeInfo(dose);
            doseField.SetAsVariant(dose);
            recIdField.SetAsInteger(static_cast<std::int32_t>(i + 1));
        }
    } catch (...) {
        // The batch is closed on failure too. tableFilled_ is still false then, so the next call
        // to Events fills the table again.
        events_.EndFill();
        throw;
    }
    events_.EndFill();
    tableFilled_ = true;
    events_.SetFiltered(filtered);
    events_.First();
    // The position held in current_ passes to the table's cursor. If that row cannot be found, for
    // instance because the filter hides it, the first row is taken.
    if (current_ >= 1 && !events_.Locate("RecID", rtl::Variant(current_), {}))
        events_.First();
    CollectShown();
}

// Lists the RecIDs that pass the filter in table order, so ShownRecId can turn a screen position
// into a row without moving the cursor. Without a filter the list stays empty and the position
// itself gives the number. Must be called after each change of the filter or the rows.
void TEvViewerLogic::CollectShown()
{
    shown_.clear();
    ++generation_;
    if (!events_.Active() || !events_.Filtered())
        return;
    const std::int32_t current = events_.IsEmpty() ? -1 : events_.FieldByName("RecID").AsInteger();
    db::TField& recId = events_.FieldByName("RecID");
    for (events_.First(); !events_.Eof(); events_.Next())
        shown_.push_back(recId.AsInteger());
    if (current < 0 || !events_.Locate("RecID", rtl::Variant(current), {}))
        events_.First();
}

// The table is filled on first need. Until then the rows are served from heads_, which spares the
// reading of every record when a shift is only scrolled through.
data::TMemTable& TEvViewerLogic::Events()
{
    if (!tableFilled_)
        FillTable();
    return events_;
}

int TEvViewerLogic::ShownCount()
{
    if (tableFilled_ && !events_.Active())
        return 0;
    if (tableFilled_ && events_.Filtered())
        return static_cast<int>(shown_.size());
    return static_cast<int>(heads_.size());
}

std::int32_t TEvViewerLogic::ShownRecId(int position)
{
    if (position < 0 || position >= ShownCount())
        return -1;
    if (tableFilled_ && events_.Filtered())
        return shown_[static_cast<std::size_t>(position)];
    // Unfiltered rows are numbered from 1 in journal order, so position 0 is RecID 1.
    return position + 1;
}

TEvEventRow TEvViewerLogic::EventRow(std::int32_t recId)
{
    TEvEventRow row;
    const data::TDataRec* rec = Record(recId);
    // A record that cannot be read leaves the row at its defaults.
    if (!rec)
        return row;
    row.recId = recId;
    row.time = rec->Time();
    row.wsid = rec->WSID();
    row.recType = rec->RecType();
    row.objType = rec->ObjType();
    rec->DozeInfo(row.dose);
    return row;
}

std::int32_t TEvViewerLogic::CurrentRecId()
{
    // The current row lives in current_ until the table is filled, and in the table's cursor from
    // then on; SetCurrentRecId follows the same split.
    if (!tableFilled_)
        return current_;
    if (!events_.Active() || events_.IsEmpty())
        return -1;
    return events_.FieldByName("RecID").AsInteger();
}

void TEvViewerLogic::SetCurrentRecId(std::int32_t recId)
{
    if (tableFilled_) {
        if (events_.Active())
            events_.Locate("RecID", rtl::Variant(recId), {});
    } else if (recId >= 1 && recId <= static_cast<std::int32_t>(heads_.size())) {
        current_ = recId;
    }
}

void TEvViewerLogic::ShowRelayEvents(rtl::TDateTime x)
{
    if (relayRow_ < 0) {
        Unload();
        if (events_.Active())
            events_.Close();
        // -1 is a possible start position of a shift, so -2 is what marks that none is loaded.
        // tableFilled_ is set so that Events hands out the empty table instead of filling it.
        loadedOpenFPos_ = -2;
        events_.OpenEmpty();
        tableFilled_ = true;
        return;
    }
    const TEvRelayRow& row = relays_[static_cast<std::size_t>(relayRow_)];
    // The shift is already loaded, so only the position moves. Without a filled table the heads
    // are enough to find the row by time.
    if (row.openFPos == loadedOpenFPos_ && !tableFilled_) {
        // Every row is shown: the first at or after x, else the last.
        if (!heads_.empty()) {
            current_ = static_cast<std::int32_t>(heads_.size());
            for (std::size_t i = 0; i < heads_.size(); ++i)
                if (heads_[i].time >= x.Value()) {
                    current_ = static_cast<std::int32_t>(i + 1);
                    break;
                }
        }
        return;
    }
    if (row.openFPos == loadedOpenFPos_) {
        data::TMemTable& t = Events();
        if (t.Active() && !t.IsEmpty()) {
            t.First();
            // When the first visible row is already at or after x the cursor stays on it, and no
            // search is needed.
            if (t.FieldByName("Time").AsDateTime().Value() < x.Value())
                LocateTime(x);
        }
        return;
    }
    std::int32_t found = -1;
    LoadEvents(x, found);
    loadedOpenFPos_ = row.openFPos;
    const bool closed = row.closeFPos >= 0;
    // Matters when no event is at or after x. A closed shift shows its first row unless it closed
    // before x; an open one shows its first row only if x is not later than its opening. With a
    // close at 20.0, x = 21.0 goes to the last row and x = 20.0 to the first.
    const bool first =
        (closed || x.Value() <= row.openTime.Value()) && !(closed && row.closeTime.Value() < x.Value());
    const auto count = static_cast<std::int32_t>(heads_.size());
    current_ = found >= 0 ? found : count == 0 ? -1 : first ? 1 : count;
    // Without a filter the work ends here, with the table still unfilled; Events fills it when
    // someone asks for it.
    if (!events_.Filtered())
        return;
    // The filter needs every row's object: the table is filled now.
    FillTable();
    if (found >= 0) {
        if (!events_.Locate("RecID", rtl::Variant(found), {}))
            events_.First();
    } else if (first) {
        events_.First();
    } else {
        events_.Last();
    }
}

// Looks only at the rows the table currently shows and stops on the last one when all are earlier
// than x.
void TEvViewerLogic::LocateTime(rtl::TDateTime x)
{
    for (events_.First(); !events_.Eof(); events_.Next())
        if (events_.FieldByName("Time").AsDateTime().Value() >= x.Value())
            return;
    events_.Last();
}

const data::TDataRec* TEvViewerLogic::CurrentRecord() { return Record(CurrentRecId()); }

std::string TEvViewerLogic::Description()
{
    const data::TDataRec* rec = CurrentRecord();
    // The result is empty when there is no current record or the host gave no printer.
    if (!rec || !host_.printer)
        return {};
    host_.printer->Reset();
    host_.printer->PrintRecord(*rec);
    return host_.printer->GetText();
}

void TEvViewerLogic::QuickFilter(int entry)
{
    if (entry == 0 && !tableFilled_ && !events_.Filtered()) {
        quickEntry_ = 0;  // every row is shown already
        return;
    }
    Events();
    const bool empty = !events_.Active() || events_.IsEmpty();
    // Entries 1 to 4 take their values from the current row, so an empty table gives them nothing
    // to work on. Showing everything and the special filter need no row, which keeps a way out of
    // a filter that hides all rows.
    if (empty && entry != 0 && entry != kQuickFilterSpecial)
        return;
    // Remembered before the filter changes, so that relocate can return to the same event or, if
    // it is now hidden, go to the first row.
    const std::int32_t recId = empty ? -1 : events_.FieldByName("RecID").AsInteger();
    const auto relocate = [&] {
        if (recId < 0 || !events_.Locate("RecID", rtl::Variant(recId), {}))
            events_.First();
    };
    if (entry == 0) {
        quickEntry_ = 0;
        events_.SetFiltered(false);
        relocate();
        CollectShown();
        return;
    }
    if (entry == kQuickFilterSpecial) {
        if (!host_.runFilterDialog || !host_.runFilterDialog(filter_))
            return;  // the previous entry stays
    } else {
        const std::int32_t recType = events_.FieldByName("RecType").AsInteger();
        const std::int32_t objType = events_.FieldByName("ObjType").AsInteger();
        switch (entry) {
        case 1: filter_.SetFilter(-1, objType); break;
        case 2: filter_.SetFilter(recType, -1); break;
        case 3: filter_.SetFilter(recType, objType); break;
        // Sets the number part to 0xFFFF, which SetFilter takes as the whole kind: 65541 becomes
        // 131071, meaning every object of kind 0x10000.
        case 4: filter_.SetFilter(-1, (objType & ~kAnyObjectNumber) | kAnyObjectNumber); break;
        default: return;
        }
    }
    quickEntry_ = entry;
    const std::string text = filter_.FilterText();
    // The same condition is already in force, so the rows and the cursor can stay as they are.
    if (text == events_.Filter() && events_.Filtered())
        return;
    events_.SetFilterText(text);
    events_.SetFiltered(true);
    relocate();
    CollectShown();
}

void TEvViewerLogic::GotoTime()
{
    if (!host_.findEvent)
        return;
    Events();
    if (!events_.Active())
        return;
    bool byRow = false;
    // The dialog starts from the current event's time, or from the present moment when no row is
    // shown. findEvent changes byRow and value in place, and value is then either a row number or
    // a time.
    double value = events_.IsEmpty() ? (host_.now ? host_.now() : rtl::Now()).Value()
                                     : events_.FieldByName("Time").AsDateTime().Value();
    if (!host_.findEvent(byRow, value))
        return;
    rtl::TDateTime time(value);
    if (byRow) {
        const auto recId = static_cast<std::int32_t>(std::trunc(value));
        if (!events_.Locate("RecID", rtl::Variant(recId), {}))
            return;
        time = events_.FieldByName("Time").AsDateTime();
    } else if (!relays_.empty()) {
        // Picks the shift that was running at the given time. With openings at 10, 11 and 12, the
        // time 11.5 first finds 12 and steps back to 11; exactly 11 stays there, 13 takes the last
        // and 9 the first.
        int row = static_cast<int>(relays_.size()) - 1;
        for (std::size_t i = 0; i < relays_.size(); ++i)
            if (relays_[i].openTime.Value() >= time.Value()) {
                row = static_cast<int>(i);
                break;
            }
        if (row > 0 && relays_[static_cast<std::size_t>(row)].openTime.Value() > time.Value())
            --row;
        relayRow_ = row;
    }
    ShowRelayEvents(time);
}

}  // namespace station::ev
