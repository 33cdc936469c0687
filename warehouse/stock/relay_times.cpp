/*
 * Finds the shift of a moment by asking the source for the open one and querying the closed ones,
 * and lists or bounds shifts for the window. Code 0 stands throughout for no shift and -1 for the
 * open one. The registered window is the only global state and is reached under a mutex.
 */
#include "warehouse/stock/relay_times.h"

#include <mutex>

#include "core/base/runtime/message_dialogs.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/sql_values_p.h"

namespace warehouse::stock {

namespace {

using rtl::Variant;

using detail::Missing;

// No row and a missing value both give 0, so 0 cannot serve as a real shift's code.
std::int32_t CodeOrZero(data::tradedb::ITradeStatements& db, const std::string& sql, std::vector<Variant> params)
{
    const db::TDeskRows rows = db.OpenRecordSet(sql, params);
    return rows.Rows.empty() || Missing(rows.Rows[0][0]) ? 0 : rtl::VarToInt(rows.Rows[0][0]);
}

std::mutex g_windowMutex;
TSelectDTWindow g_window;

}  // namespace

bool DTInRelay(const TShiftSource& source, rtl::TDateTime moment, std::int32_t& code)
{
    code = 0;
    if (source.OpenShift) {
        if (const std::optional<TOpenShift> open = source.OpenShift()) {
            code = -1;
            return open->StartTime <= moment;
        }
    }
    // Both ends are inclusive, so a moment on the border of two adjoining shifts matches both and
    // the first row returned is taken.
    code = CodeOrZero(*source.Db, "SELECT r.Code FROM Relays r WHERE r.Start_DT <= ? AND r.End_DT >= ?",
                      {Variant(moment), Variant(moment)});
    return code != 0;
}

void CheckDTInRelay(const TShiftSource& source, rtl::TDateTime moment)
{
    if (source.IsMainStore && source.IsMainStore())
        return;
    std::int32_t code = 0;
    if (!DTInRelay(source, moment, code))
        core::ErrAbort("Дата и время документа не попадает ни в одну смену.", "Ошибка");
}

TBoundingRelays DTBoundingRelays(const TShiftSource& source, rtl::TDateTime moment)
{
    // Both comparisons are strict: a shift ending or starting exactly at the moment is not its
    // neighbour.
    TBoundingRelays b;
    b.Before = CodeOrZero(*source.Db,
                          "SELECT r.Code FROM Relays r WHERE r.End_Dt = (SELECT MAX(rl.End_Dt) FROM relays rl "
                          "WHERE rl.End_Dt < ?)",
                          {Variant(moment)});
    b.After = CodeOrZero(*source.Db,
                         "SELECT r.Code FROM Relays r WHERE r.Start_Dt = (SELECT MIN(rl.Start_Dt) FROM relays rl "
                         "WHERE rl.Start_Dt > ?)",
                         {Variant(moment)});
    return b;
}

std::vector<TShiftRow> LoadShifts(const TShiftSource& source)
{
    std::vector<TShiftRow> rows;
    for (const auto& r :
         source.Db->OpenRecordSet("SELECT r.Code, r.Relay_ID AS ID, r.Start_DT, r.End_DT FROM Relays r ORDER BY "
                                  "r.Start_DT")
             .Rows) {
        TShiftRow row;
        row.Code = rtl::VarToInt(r[0]);
        row.ID = Missing(r[1]) ? 0 : rtl::VarToInt(r[1]);
        row.StartDT = Missing(r[2]) ? rtl::TDateTime() : rtl::VarToDateTime(r[2]);
        // A missing end stays empty instead of becoming a zero date, which the closed-period
        // filter would take for a very old shift.
        if (!Missing(r[3]))
            row.EndDT = rtl::VarToDateTime(r[3]);
        rows.push_back(row);
    }
    if (source.OpenShift) {
        if (const std::optional<TOpenShift> open = source.OpenShift())
            rows.push_back({-1, open->RelayID, open->StartTime, std::nullopt});
    }
    return rows;
}

void SetSelectDTWindow(TSelectDTWindow window)
{
    std::lock_guard lock(g_windowMutex);
    g_window = std::move(window);
}

rtl::TDateTime SelectDT(rtl::TDateTime start)
{
    TSelectDTWindow window;
    {
        std::lock_guard lock(g_windowMutex);
        // The window is copied under the lock and called after its release. It is modal and may
        // stay open long; holding the lock would block SetSelectDTWindow and deadlock a window
        // that calls SelectDT itself.
        window = g_window;
    }
    return window ? window(start) : start;
}

rtl::TDateTime SelectDT() { return SelectDT(rtl::TDateTime(kNoMoment)); }

std::optional<rtl::TDateTime> SelectDTForField(std::optional<rtl::TDateTime> value)
{
    const rtl::TDateTime chosen = value ? SelectDT(*value) : SelectDT();
    if (chosen.Value() == kNoMoment)
        return std::nullopt;
    return chosen;
}

}  // namespace warehouse::stock
