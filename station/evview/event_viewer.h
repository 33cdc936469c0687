// The journal viewer without its widgets: the shifts of the chosen period
// from the index, the events of the selected shift read from its slice of
// events.rud, their descriptions by the record printer, the quick filter and
// the search. The widget (station/evview/ui) shows what this class holds.
//
// A shift's slice runs from its start record to the next shift's start; the
// last shift of the journal ends at the end of the journal while it is open,
// and with its end record, included, once closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "station/evview/ev_index.h"
#include "station/evview/ev_reports.h"
#include "station/evview/event_filter.h"

namespace rtl {
class TStream;
}
namespace data {
class TDataRec;
class TEventStreamEnumeration;
}

namespace station::ev {

class TDsRecordPrinter;

inline constexpr const char* kViewerCaption = "Просмотр событий";
inline constexpr const char* kNoShiftChosen = "Не выбрана смена";
inline constexpr std::int64_t kJournalHeadSize = 8;

// The byte range [from, to) of a shift in the journal.
struct TEvSlice {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const TEvSlice&) const = default;
};

// The slice of the shift whose start is openFPos (-1: not seen) and whose
// end record is at closeFPos (-1: still open), given every start of the
// index. A shift seen only by its end record reads from the journal's head
// when no start comes before it (the shift the journal began inside), else
// its end record alone.
TEvSlice RelaySlice(const std::set<std::int64_t>& openPositions, std::int64_t openFPos, std::int64_t closeFPos,
                    rtl::TStream& journal);
// The records of the slice, over a private copy of its bytes.
std::unique_ptr<data::TEventStreamEnumeration> SliceRecords(rtl::TStream& journal, const TEvSlice& slice);

// The text of a record type in the grid.
std::string RecTypeText(int recType);

// What the viewer needs of the program.
struct TEvViewerHost {
    TEvJournalSettings journal;
    // The record printer the descriptions come from; not owned.
    TDsRecordPrinter* printer = nullptr;
    // An error box (text, caption).
    std::function<void(const std::string&, const std::string&)> error;
    // The filter dialog shown modally; true on OK.
    std::function<bool(TEventFilterLogic&)> runFilterDialog;
    // The search dialog (by-row flag and value in and out); true on OK.
    std::function<bool(bool& byRow, double& value)> findEvent;
    // The time now, for the search over an empty grid.
    std::function<rtl::TDateTime()> now;
};

// One event of the shown shift as the grid shows it.
struct TEvEventRow {
    std::int32_t recId = 0;
    rtl::TDateTime time;
    int wsid = 0;
    int recType = 0;
    std::int32_t objType = 0;
    rtl::Variant dose;  // null or empty: none
};

// TevMainForm.
//
// A shift of tens of thousands of events is not read into objects when it
// is selected: its bytes are read once and its frames walked for where each
// record lies, its time, type and workstation; a record's fields are read
// when its row is shown, described or filtered. The table of Events() is
// filled only when asked for (the protocols, the filters, the searches).
class TEvViewerLogic {
public:
    TEvViewerLogic(TEvViewerHost host, TEventFilterLogic& filter);
    ~TEvViewerLogic();
    TEvViewerLogic(const TEvViewerLogic&) = delete;
    TEvViewerLogic& operator=(const TEvViewerLogic&) = delete;

    // Opens the journal and its index and shows the shifts of the period;
    // false when there is no journal (or no index on a workstation).
    bool LoadRelays(rtl::TDateTime begin, rtl::TDateTime end, const std::string& periodText);
    // A new period: the shift list follows, keeping the selected shift's
    // time where it can.
    void ApplyPeriod(rtl::TDateTime begin, rtl::TDateTime end, const std::string& periodText);

    const std::string& Caption() const { return caption_; }
    TEvReportPeriod ReportPeriod() const;
    const std::string& PeriodText() const { return periodText_; }

    // The shift list (by opening time) and the selected row (-1: none).
    const std::vector<TEvRelayRow>& Relays() const { return relays_; }
    int RelayRow() const { return relayRow_; }
    // The operator moved to a shift (the scroll timer fired): its events
    // are shown.
    void SelectRelay(int row);

    // The selected shift's events, positioned at the first row at or after
    // x when the shift holds one.
    void ShowRelayEvents(rtl::TDateTime x);
    // The events as a table (fields Time, WSID, RecType, ObjType, DozeInfo,
    // Description, RecID), filled when first asked for after a shift is
    // loaded: ask again after selecting another shift. Its cursor is the
    // current row.
    data::TMemTable& Events();

    // The rows shown (those the filter keeps), for a grid that asks for the
    // rows it shows: their count (a whole frame whose fields turn out not
    // to read leaves the rows when its row is first read, and the
    // generation below moves), the record number of the row at a
    // position (0-based), a record's values (parsed when first asked for;
    // a record number outside the shift gives a row of zeros), and the
    // current row's record number (-1: none) and its move.
    int ShownCount();
    std::int32_t ShownRecId(int position);
    TEvEventRow EventRow(std::int32_t recId);
    std::int32_t CurrentRecId();
    void SetCurrentRecId(std::int32_t recId);
    // Counts the walks of a shift's records: a grid over ShownCount and
    // ShownRecId asks for them again when it changes.
    std::uint64_t RowsGeneration() const { return generation_; }
    std::int64_t LoadedOpenFPos() const { return loadedOpenFPos_; }
    // The records of the selected shift, as the fuel sale lists read them;
    // raises kNoShiftChosen when no shift is selected.
    std::unique_ptr<data::TEventStreamEnumeration> RelayEnumeration();
    // The description of the current row's record (empty without one).
    std::string Description();

    // The quick filter (kQuickFilterEntries); the entry shown afterwards.
    void QuickFilter(int entry);
    int QuickFilterEntry() const { return quickEntry_; }
    // The search button.
    void GotoTime();

private:
    // Where a record of the shown shift lies in slice_, and what its frame
    // tells.
    struct TRowHead {
        std::int64_t offset = 0;
        std::int64_t size = 0;
        double time = 0;
        std::uint8_t recType = 0;
        std::uint8_t wsid = 0;
    };

    const data::TDataRec* CurrentRecord();
    // The record of the row (1-based), read on first use; null outside.
    const data::TDataRec* Record(std::int32_t recId);
    std::vector<TEvRelayRow> QueryRelays(rtl::TDateTime begin, rtl::TDateTime end);
    void LocateTime(rtl::TDateTime x);
    void LoadEvents(rtl::TDateTime x, std::int32_t& foundRecId);
    // Walks slice_ from the start: intact frames by their heads, anything
    // else through the record reader (which drops damage and finds the next
    // record), carefully: every record read through the reader.
    void WalkSlice(bool carefully);
    void FillTable();
    void Unload();
    void CollectShown();

    TEvViewerHost host_;
    TEventFilterLogic& filter_;
    TEvJournal journal_;
    rtl::TDateTime begin_, end_;
    std::string periodText_;
    std::string caption_ = kViewerCaption;
    std::vector<TEvRelayRow> relays_;
    int relayRow_ = -1;
    data::TMemTable events_;
    // The loaded shift's bytes, its rows and their records (null until read).
    std::unique_ptr<char[]> slice_;
    std::int64_t sliceSize_ = 0;
    std::int64_t sliceRoom_ = 0;
    std::vector<TRowHead> heads_;
    std::vector<std::unique_ptr<data::TDataRec>> records_;
    // Whether events_ holds the loaded shift's rows; until it does, the
    // current row is current_ and every row is shown.
    bool tableFilled_ = true;
    std::int32_t current_ = -1;
    // The record numbers the filter of events_ keeps, while it filters.
    std::vector<std::int32_t> shown_;
    std::uint64_t generation_ = 0;
    std::int64_t loadedOpenFPos_ = -2;
    int quickEntry_ = 0;
};

}  // namespace station::ev
