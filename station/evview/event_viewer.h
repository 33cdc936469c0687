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
#include "station/evview/ev_index.h"
#include "station/evview/ev_reports.h"
#include "station/evview/event_filter.h"

namespace data {
class TDataRec;
class TEventStreamEnumeration;
}
namespace rtl {
class TStream;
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

// TevMainForm.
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

    // The selected shift's events (fields Time, WSID, RecType, ObjType,
    // DozeInfo, Description, RecID), positioned at the first row at or
    // after x when the shift holds one.
    void ShowRelayEvents(rtl::TDateTime x);
    data::TMemTable& Events() { return events_; }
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
    const data::TDataRec* CurrentRecord();
    std::vector<TEvRelayRow> QueryRelays(rtl::TDateTime begin, rtl::TDateTime end);
    void LocateTime(rtl::TDateTime x);
    void LoadEvents(rtl::TDateTime x, std::int32_t& foundRecId);

    TEvViewerHost host_;
    TEventFilterLogic& filter_;
    TEvJournal journal_;
    rtl::TDateTime begin_, end_;
    std::string periodText_;
    std::string caption_ = kViewerCaption;
    std::vector<TEvRelayRow> relays_;
    int relayRow_ = -1;
    data::TMemTable events_;
    std::vector<std::unique_ptr<data::TDataRec>> records_;
    std::int64_t loadedOpenFPos_ = -2;
    int quickEntry_ = 0;
};

}  // namespace station::ev
