// Report periods: the period a report runs over is asked in the shared
// period dialog and then, where the trade configuration asks for it,
// brought to whole shifts in the shifts dialog (TfrmRelayPeriodPromt), and
// tested against the sell intervals, so that no report cuts a shift or a
// sell interval in two. The document journal and the write-off editor use
// the shift snapping too, without capping at the present.
//
// The dialog shows two short lists around the period's bounds, built from
// the same rows: the start list around the start, the end list around the
// end. Each list shows at most three rows that ended before its moment,
// the row at the moment and the rows after it, seven at most, framed by
// marker rows for what is left out and ended by the open shift when the
// rows run out:
//
//   code > 0  a closed shift, or a sell interval in that mode
//   -1        the open shift (no end)
//   -1000     earlier rows not listed      -1001  later rows not listed
//
// Everything here runs without a display; the dialog's widget
// (ui/relay_period_prompt.h) shows the logic's state and forwards clicks.
// The boxes go through the dialog service (core/base/runtime).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {
class TPeriodPrompterLogic;
}

namespace warehouse::stock {

inline constexpr std::int32_t kPeriodOpenShiftCode = -1;
inline constexpr std::int32_t kPeriodEarlierRowsCode = -1000;
inline constexpr std::int32_t kPeriodLaterRowsCode = -1001;

// The largest and the smallest date-time the colouring compares with.
inline constexpr double kPeriodMaxMoment = 2958465.99999;
inline constexpr double kPeriodMinMoment = -657434.0;

inline constexpr const char* kSelectPeriodCaption = "Выберите период";
inline constexpr const char* kInsideSellInterval = "Дата попадает в середину интервала продаж";
inline constexpr const char* kInformationCaption = "Информация";
inline constexpr const char* kCurrentShiftText = "текущая смена";

// "dd.mm.yyyy hh:nn:ss".
std::string DT2Str(rtl::TDateTime moment);

// Whether the moment lies strictly inside some sell interval (a bound
// exactly on an interval's start or end is outside it).
bool IsDtInSomeSellInterval(data::tradedb::ITradeStatements& db, rtl::TDateTime moment);

// The trade configuration's "Округлять до целых смен"; false when unset.
bool ReadReportPeriodByRelays(data::tradedb::ITradeStatements& db);

enum class TPeriodMode { Shifts, SellIntervals };

// The main workstation's shift in progress, with its number.
struct TOpenRelay {
    std::int32_t RelayID = 0;
    rtl::TDateTime StartTime{};
    std::optional<std::int32_t> RelayOrder;
};

// One row of a list (mtStartRelays, mtEndRelays).
struct TPeriodRow {
    std::int32_t Code = 0;
    std::optional<std::int32_t> ID;  // "..." when none
    std::optional<std::int32_t> relay_order;
    std::optional<rtl::TDateTime> StartDT;
    std::optional<rtl::TDateTime> EndDT;
};

// The texts of both lists' rows and of the dialog, by mode.
struct TPeriodTexts {
    std::string Caption;
    std::string Title;
    std::string StartListLabel;
    std::string EndListLabel;
    std::string LegendPartly;   // panel "1"
    std::string LegendFully;    // panel "2"
    std::string LegendOutside;  // panel "3"
};
TPeriodTexts PeriodPromptTexts(TPeriodMode mode);

// How a cell is drawn; colours as 0x00BBGGRR.
struct TPeriodRowStyle {
    enum class TKind { Default, Outside, Partly, Fully };
    TKind Kind = TKind::Default;
    std::uint32_t Text = 0x000000;
    std::optional<std::uint32_t> Background;  // none: the grid's own
    bool Bold = false;
};
inline constexpr std::uint32_t kPeriodSilver = 0xC0C0C0;
inline constexpr std::uint32_t kPeriodWhite = 0xFFFFFF;
inline constexpr std::uint32_t kPeriodRed = 0x0000FF;

struct TPeriodSource {
    data::tradedb::ITradeStatements* Db = nullptr;
    std::function<std::optional<TOpenRelay>()> OpenRelay;  // none: no open shift
    std::function<rtl::TDateTime()> Now;                     // default: the wall clock
};

// What the dialog TfrmRelayPeriodPromt decides.
class TRelayPeriodPromptLogic {
public:
    TRelayPeriodPromptLogic(TPeriodSource source, TPeriodMode mode, rtl::TDateTime start, rtl::TDateTime end);

    // Reads the rows and fills both lists (on showing).
    void Show();
    // Fills the rows given instead of reading them (in the database's
    // order: by start).
    void Fill(const std::vector<TPeriodRow>& rows);

    TPeriodMode Mode() const { return mode_; }
    const TPeriodTexts& Texts() const { return texts_; }
    rtl::TDateTime Start() const { return start_; }
    rtl::TDateTime End() const { return end_; }
    const std::vector<TPeriodRow>& StartRows() const { return startRows_; }
    const std::vector<TPeriodRow>& EndRows() const { return endRows_; }

    // The calculated texts of a row (StartDTStr, EndDTStr) and its ID cell.
    std::string StartText(const TPeriodRow& row) const;
    std::string EndText(const TPeriodRow& row) const;
    static std::string IdText(const TPeriodRow& row);
    TPeriodRowStyle Style(const TPeriodRow& row, bool startList) const;

    // Double clicks; true when the period changed.
    bool StartListDoubleClick(std::size_t row);
    bool EndListDoubleClick(std::size_t row);
    // lblPeriod: the start and the end joined by " - ".
    std::string PeriodLabel() const;

    // A change of the period (the label and both lists' colours follow);
    // the widget listens here.
    std::function<void()> Changed;

private:
    void FillList(const std::vector<TPeriodRow>& rows, rtl::TDateTime moment, bool startList);
    std::optional<TPeriodRow> OpenShiftRow();
    void Notify();

    TPeriodSource source_;
    TPeriodMode mode_;
    TPeriodTexts texts_;
    rtl::TDateTime start_;
    rtl::TDateTime end_;
    std::vector<TPeriodRow> startRows_;
    std::vector<TPeriodRow> endRows_;
    // The end of the last row listed in the start list, the start of the
    // first listed in the end list: the marker rows are coloured by them.
    rtl::TDateTime lastStartListEnd_{kPeriodMinMoment};
    rtl::TDateTime firstEndListStart_{kPeriodMinMoment};
};

// The period dialogs' environment: the shared period dialog, the trade
// database and the store mode, the shifts dialog's window.
struct TReportPeriodHost {
    TPeriodSource Source;
    TPeriodPrompterLogic* Prompter = nullptr;
    std::function<bool()> IsMainStore;
    std::function<bool()> ReportPeriodByRelays;  // default: the trade configuration's
    // Shows the shifts dialog modally; true on "&Выбрать".
    std::function<bool(TRelayPeriodPromptLogic& dialog)> ShowPrompt;
};

// The dialog in the mode from start and end; on "&Выбрать" the dialog's
// period is written back, on "&Отмена" both stay.
bool SelectPeriod(TReportPeriodHost& host, rtl::TDateTime& start, rtl::TDateTime& end, bool byShifts);
// Writes a snapped period back into the shared period dialog: each of its
// bounds that does not lie after now takes the new value.
void SaveToPeriodPrompter(TPeriodPrompterLogic& prompter, rtl::TDateTime start, rtl::TDateTime end,
                          rtl::TDateTime now);
bool SelectPeriodByRelay(TReportPeriodHost& host, rtl::TDateTime& start, rtl::TDateTime& end, bool capAtNow);
bool SelectPeriodBySellIntervals(TReportPeriodHost& host, rtl::TDateTime& start, rtl::TDateTime& end);

}  // namespace warehouse::stock
