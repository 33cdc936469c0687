/*
 * Lets the user fit a report's period to shifts or to sell intervals. SelectPeriodByRelay takes a
 * period from the shared prompter and, when the settings ask for it, refines it by shifts;
 * SelectPeriodBySellIntervals does the same for a period whose bounds fall inside a sell interval.
 * Both go through SelectPeriod, which runs a TRelayPeriodPromptLogic with a start list and an end
 * list. That class picks the rows near each bound, words and colours them and moves a bound on a
 * double click. Confirmed periods are written back to the prompter by SaveToPeriodPrompter.
 */
#include "warehouse/stock/report_periods.h"

#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/stock/sql_values_p.h"

namespace warehouse::stock {

namespace {

using rtl::TDateTime;
using rtl::Variant;

// 0.00001 of a day, under a second: the colouring moves a marker row just
// past the row it stands beside.
constexpr double kMarkerStep = 0.00001;
// Limits the table rows in one list; the marker rows and the open shift come on top of it.
constexpr std::size_t kListedRows = 7;

// Takes the time from the source when it offers one and from the system clock otherwise.
rtl::TDateTime NowOf(const TPeriodSource& source) { return source.Now ? source.Now() : rtl::Now(); }

std::vector<TPeriodRow> ReadPeriodRows(data::tradedb::ITradeStatements& db, TPeriodMode mode)
{
    // Both queries give the same five columns in the same order, because the loop below reads them
    // by index. Sorting by start is also required: FillList stops at the first row that does not
    // lie before its moment.
    const char* sql = mode == TPeriodMode::Shifts
                          ? "SELECT r.Code, r.relay_order, r.Relay_ID AS ID, r.Start_DT as StartDT, r.End_DT as EndDT "
                            "FROM Relays r ORDER BY r.Start_DT"
                          : "SELECT rsi.Code, r.relay_order, r.Relay_Id AS ID, rsi.Start_Dt as StartDT, "
                            "rsi.End_Dt as EndDT FROM Relay_Sell_Intervals rsi INNER JOIN relays r ON "
                            "rsi.Relay_Code = r.Code ORDER BY rsi.Start_Dt";
    std::vector<TPeriodRow> rows;
    for (const auto& r : db.OpenRecordSet(sql).Rows) {
        TPeriodRow row;
        row.Code = detail::Missing(r[0]) ? 0 : rtl::VarToInt(r[0]);
        // Missing values stay unset instead of becoming 0, so that the texts can tell "no number"
        // from a number.
        if (!detail::Missing(r[1]))
            row.relay_order = rtl::VarToInt(r[1]);
        if (!detail::Missing(r[2]))
            row.ID = rtl::VarToInt(r[2]);
        if (!detail::Missing(r[3]))
            row.StartDT = rtl::VarToDateTime(r[3]);
        if (!detail::Missing(r[4]))
            row.EndDT = rtl::VarToDateTime(r[4]);
        rows.push_back(row);
    }
    return rows;
}

// An unset moment compares as 0, the zero date, so it lies before any present-day one.
double MomentOf(const std::optional<TDateTime>& v) { return v ? v->Value() : 0.0; }

}  // namespace

std::string DT2Str(TDateTime moment) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", moment); }

bool IsDtInSomeSellInterval(data::tradedb::ITradeStatements& db, TDateTime moment)
{
    // Both comparisons are strict, so a moment on the edge is not inside: for an interval from
    // 10:00 to 12:00, 11:00 matches but 10:00 and 12:00 do not. An interval whose end is null does
    // not match either, since comparing with null is not true in SQL.
    return !db.OpenRecordSet("SELECT rsi.Code FROM Relay_Sell_Intervals rsi WHERE rsi.Start_Dt < ? AND "
                             "rsi.End_Dt > ?",
                             {Variant(moment), Variant(moment)})
                .Rows.empty();
}

bool ReadReportPeriodByRelays(data::tradedb::ITradeStatements& db)
{
    return detail::Flag(db.SelectValue("SELECT Report_Period_By_Relays FROM TradeConfig"));
}

TPeriodTexts PeriodPromptTexts(TPeriodMode mode)
{
    // The texts are filled by position, so both sets must keep the field order of TPeriodTexts.
    if (mode == TPeriodMode::SellIntervals)
        return {"Выбор периода по интервалам продаж",
                "Уточните начальный и конечный интервалы продаж",
                "Начальный интервал продаж",
                "Конечный интервал продаж",
                "Интервалы продаж, частично попадающие в выбранный период",
                "Интервалы продаж, полностью попадающие в выбранный период",
                "Интервалы продаж, не попадающие в выбранный период"};
    return {"Выбор периода по сменам",
            "Уточните начальную и конечную смены.",
            "Начальная смена",
            "Конечная смена",
            "Смены, частично попадающие в выбранный период ",
            "Смены, полностью попадающие в выбранный период",
            "Смены, не попадающие в выбранный период"};
}

TRelayPeriodPromptLogic::TRelayPeriodPromptLogic(TPeriodSource source, TPeriodMode mode, TDateTime start,
                                                 TDateTime end)
    : source_(std::move(source)), mode_(mode), texts_(PeriodPromptTexts(mode)), start_(start), end_(end)
{
}

void TRelayPeriodPromptLogic::Show() { Fill(ReadPeriodRows(*source_.Db, mode_)); }

void TRelayPeriodPromptLogic::Fill(const std::vector<TPeriodRow>& rows)
{
    // Both lists are cut from the same rows, each around its own bound. Filling them also sets the
    // two moments that Style uses to place marker rows, so Style is meaningful only after this.
    FillList(rows, start_, true);
    FillList(rows, end_, false);
}

std::optional<TPeriodRow> TRelayPeriodPromptLogic::OpenShiftRow()
{
    if (!source_.OpenRelay)
        return std::nullopt;
    const std::optional<TOpenRelay> open = source_.OpenRelay();
    if (!open)
        return std::nullopt;
    TPeriodRow row;
    // A reserved code marks this row, as the open shift is not read from the table. Its end stays
    // unset, which EndText shows as the current shift and EndListDoubleClick turns into the
    // present moment.
    row.Code = kPeriodOpenShiftCode;
    row.ID = open->RelayID;
    row.relay_order = open->RelayOrder;
    row.StartDT = open->StartTime;
    return row;
}

void TRelayPeriodPromptLogic::FillList(const std::vector<TPeriodRow>& rows, TDateTime moment, bool startList)
{
    std::vector<TPeriodRow>& list = startList ? startRows_ : endRows_;
    list.clear();
    // The codes of the last three rows that ended before the moment, the
    // oldest first.
    std::int32_t remembered[3] = {-2, -2, -2};
    // Finds where the list starts by sliding a window of three codes over the rows that ended
    // before the moment. With codes 1 to 10, where 1 to 5 ended before it, the window ends as 3,
    // 4, 5. The list then starts at code 3, shows 3 to 9 and closes with a marker because 10 is
    // left over.
    for (const TPeriodRow& row : rows) {
        if (MomentOf(row.StartDT) >= moment.Value() || MomentOf(row.EndDT) >= moment.Value())
            break;
        remembered[0] = remembered[1];
        remembered[1] = remembered[2];
        remembered[2] = row.Code;
    }
    std::size_t from = 0;
    // With fewer than three ended rows the first slot still holds -2, which is not expected as a
    // code in the table. Nothing is found then, and the list starts at the first row without a
    // marker.
    const auto oldest = std::find_if(rows.begin(), rows.end(),
                                     [&remembered](const TPeriodRow& r) { return r.Code == remembered[0]; });
    if (oldest != rows.end()) {
        TPeriodRow marker;
        marker.Code = kPeriodEarlierRowsCode;
        marker.relay_order = oldest->relay_order;
        list.push_back(marker);
        from = static_cast<std::size_t>(oldest - rows.begin());
    }
    // Remembers where the end list's rows begin, so that Style can place the marker above them
    // just before that moment. With no rows the value stays as it was.
    if (!startList && from < rows.size())
        firstEndListStart_ = TDateTime(MomentOf(rows[from].StartDT));
    std::size_t next = from;
    for (std::size_t listed = 0; next < rows.size() && listed < kListedRows; ++next, ++listed) {
        TPeriodRow row = rows[next];
        // A row without an end keeps the zero date, as the list stores it.
        row.EndDT = TDateTime(MomentOf(row.EndDT));
        list.push_back(row);
        // After the loop this holds the end of the last row listed, which Style uses for the
        // marker below the start list.
        if (startList)
            lastStartListEnd_ = *row.EndDT;
    }
    // The open shift follows the last table row, so it is added only when the list reaches that
    // row. Otherwise a marker takes its place to show that later rows exist.
    if (next >= rows.size()) {
        if (std::optional<TPeriodRow> open = OpenShiftRow())
            list.push_back(*open);
    } else {
        TPeriodRow marker;
        marker.Code = kPeriodLaterRowsCode;
        list.push_back(marker);
    }
}

std::string TRelayPeriodPromptLogic::StartText(const TPeriodRow& row) const
{
    // Table rows and the open shift show a date; marker rows show words that depend on the mode. A
    // code that is none of these gives an empty text.
    if (row.Code > 0 || row.Code == kPeriodOpenShiftCode)
        return row.StartDT ? DT2Str(*row.StartDT) : std::string();
    const bool shifts = mode_ == TPeriodMode::Shifts;
    if (row.Code == kPeriodEarlierRowsCode)
        return shifts ? "предыдущие смены" : "предыдущие интервалы продаж";
    if (row.Code == kPeriodLaterRowsCode)
        return shifts ? "последующие смены" : "последующие интервалы продаж";
    return {};
}

std::string TRelayPeriodPromptLogic::EndText(const TPeriodRow& row) const
{
    // FillList gives every table row an end, if only the zero date, so among listed rows the
    // current shift text appears for the open shift alone.
    if (row.Code > 0 || row.Code == kPeriodOpenShiftCode)
        return row.EndDT ? DT2Str(*row.EndDT) : std::string(kCurrentShiftText);
    return {};
}

std::string TRelayPeriodPromptLogic::IdText(const TPeriodRow& row)
{
    // Marker rows have no ID and so show dots.
    return row.ID ? std::to_string(*row.ID) : std::string("...");
}

TPeriodRowStyle TRelayPeriodPromptLogic::Style(const TPeriodRow& row, bool startList) const
{
    double s = 0, e = 0;
    // First gives each kind of row a start and an end to compare with the period. The open shift
    // runs to kPeriodMaxMoment, since its end is unknown.
    if (row.Code > 0) {
        s = MomentOf(row.StartDT);
        e = MomentOf(row.EndDT);
    } else if (row.Code == kPeriodOpenShiftCode) {
        s = MomentOf(row.StartDT);
        e = kPeriodMaxMoment;
    } else if (row.Code == kPeriodLaterRowsCode && startList) {
        // This marker stands for rows after the start list, so it is placed one step past the last
        // listed end. The branch below does the reverse for rows before the end list.
        s = e = lastStartListEnd_.Value() + kMarkerStep;
    } else if (row.Code == kPeriodEarlierRowsCode && !startList) {
        s = e = firstEndListStart_.Value() - kMarkerStep;
    } else if (row.Code == kPeriodEarlierRowsCode || row.Code == kPeriodLaterRowsCode) {
        // Reached by the other two cases, the earlier marker in the start list and the later one
        // in the end list. The two tests above must therefore stay ahead of this one.
        s = e = kPeriodMinMoment;
    } else {
        return {};
    }
    const double p = start_.Value();
    const double q = end_.Value();
    TPeriodRowStyle style;
    // With a period from 10 to 20, a row from 21 to 25 is outside, one from 8 to 12 crosses the
    // start and is partly inside, and one from 12 to 15 is fully inside. A row from 10 to 14 is
    // fully inside and bold, because it begins exactly where the period does.
    if (e < p || s > q) {
        style.Kind = TPeriodRowStyle::TKind::Outside;
        style.Text = kPeriodWhite;
        style.Background = kPeriodSilver;
    } else if ((s < p && e > p) || (s < q && e > q)) {
        style.Kind = TPeriodRowStyle::TKind::Partly;
        style.Text = kPeriodRed;
        style.Bold = true;
    } else {
        style.Kind = TPeriodRowStyle::TKind::Fully;
        style.Bold = s == p || e == q;
    }
    return style;
}

bool TRelayPeriodPromptLogic::StartListDoubleClick(std::size_t index)
{
    if (index >= startRows_.size())
        return false;
    const TPeriodRow& row = startRows_[index];
    // Refuses marker rows, rows without a start and a start that is not strictly before the
    // current end, so the period cannot become empty or reversed here. Index and code are checked
    // before the date is read.
    if (!(row.Code >= 1 || row.Code == kPeriodOpenShiftCode) || !row.StartDT || !(*row.StartDT < end_))
        return false;
    start_ = *row.StartDT;
    // The lists are not rebuilt after a change, but Style compares with the current bounds, so the
    // window can recolour the same rows on this call.
    Notify();
    return true;
}

bool TRelayPeriodPromptLogic::EndListDoubleClick(std::size_t index)
{
    if (index >= endRows_.size())
        return false;
    const TPeriodRow& row = endRows_[index];
    if (row.Code == kPeriodOpenShiftCode) {
        // The open shift has no end of its own, so the moment of the double click is taken.
        end_ = NowOf(source_);
    } else if (row.Code >= 1 && row.EndDT && *row.EndDT > start_) {
        end_ = *row.EndDT;
    } else {
        return false;
    }
    Notify();
    return true;
}

std::string TRelayPeriodPromptLogic::PeriodLabel() const { return DT2Str(start_) + " - " + DT2Str(end_); }

void TRelayPeriodPromptLogic::Notify()
{
    if (Changed)
        Changed();
}

bool SelectPeriod(TReportPeriodHost& host, TDateTime& start, TDateTime& end, bool byShifts)
{
    TRelayPeriodPromptLogic dialog(host.Source, byShifts ? TPeriodMode::Shifts : TPeriodMode::SellIntervals, start,
                                   end);
    dialog.Show();
    // The caller's dates are written only after confirmation. A missing prompt window counts as
    // cancelled.
    if (!host.ShowPrompt || !host.ShowPrompt(dialog))
        return false;
    start = dialog.Start();
    end = dialog.End();
    return true;
}

void SaveToPeriodPrompter(TPeriodPrompterLogic& prompter, TDateTime start, TDateTime end, TDateTime now)
{
    // A bound that the prompter already holds in the future is kept, and the chosen one replaces
    // it otherwise. If now is the 15th, the prompter holds the 10th to the 20th and the user chose
    // the 9th to the 14th, then the 9th to the 20th is stored.
    const TDateTime begin = prompter.PeriodBegin() > now ? prompter.PeriodBegin() : start;
    const TDateTime finish = prompter.PeriodEnd() > now ? prompter.PeriodEnd() : end;
    prompter.StorePeriod(begin, finish);
}

bool SelectPeriodByRelay(TReportPeriodHost& host, TDateTime& start, TDateTime& end, bool capAtNow)
{
    TPeriodPrompterLogic& prompter = *host.Prompter;
    // From here on start and end are overwritten, so after a false result from the later shift
    // dialog they no longer hold the caller's old values. Callers have to go by the result.
    if (!prompter.ExecuteWithTime(kSelectPeriodCaption, false))
        return false;
    start = prompter.PeriodBegin();
    end = prompter.PeriodEnd();
    const TDateTime now = NowOf(host.Source);
    // The cap changes only the dates given to the caller; the prompter keeps what was entered.
    // With now at 15:00 and an entered end of 18:00, the report ends at 15:00.
    if (capAtNow) {
        if (prompter.PeriodBegin() > now)
            start = now;
        if (prompter.PeriodEnd() > now)
            end = now;
    }
    const bool mainStore = host.IsMainStore && host.IsMainStore();
    // The hook takes precedence, and the database is asked only when it is not set.
    const bool byRelays =
        host.ReportPeriodByRelays ? host.ReportPeriodByRelays() : ReadReportPeriodByRelays(*host.Source.Db);
    // The prompter's period is final for the main store, or when periods are not tied to shifts.
    if (!byRelays || mainStore)
        return true;
    if (!SelectPeriod(host, start, end, true))
        return false;
    // Uses the moment read before the shift dialog opened, so the time spent in the dialog does
    // not affect which bounds count as future.
    SaveToPeriodPrompter(prompter, start, end, now);
    return true;
}

bool SelectPeriodBySellIntervals(TReportPeriodHost& host, TDateTime& start, TDateTime& end)
{
    if (host.IsMainStore && host.IsMainStore())
        return true;
    data::tradedb::ITradeStatements& db = *host.Source.Db;
    // One bound inside an interval is enough to open the dialog. When neither is, the period is
    // accepted as it stands and nothing is asked.
    if (!IsDtInSomeSellInterval(db, start) && !IsDtInSomeSellInterval(db, end))
        return true;
    const TDateTime now = NowOf(host.Source);
    if (!SelectPeriod(host, start, end, false))
        return false;
    SaveToPeriodPrompter(*host.Prompter, start, end, now);
    // Checks the new bounds again, since a choice in the dialog may still leave one inside an
    // interval. Bounds taken from an interval's own edges pass, as the test is strict. By this
    // point the period has already been stored in the prompter and in the caller's dates, also
    // when the result is false.
    if (IsDtInSomeSellInterval(db, start) || IsDtInSomeSellInterval(db, end)) {
        // An information box with the text as it stands.
        core::DoCustomDlg(core::TMsgDlgKind::Information, kInsideSellInterval, kInformationCaption,
                          {std::string(core::kCaptionOK)}, 0, false, core::clBtnFace, nullptr);
        return false;
    }
    return true;
}

}  // namespace warehouse::stock
