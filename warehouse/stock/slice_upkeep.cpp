/*
 * Decides from the settings row of tradeConfig and the newest active slice whether a stock slice
 * is due, and controls the deletion of slices. The predicates work on settings already read and
 * reach the database only through the callback they are given. The two window predicates put their
 * own switches in front of IsOperateTime, which checks the days passed first and the daily window
 * second. Deletion reads the settings afresh, changes both tables in one transaction and announces
 * the result only after the commit.
 */
#include "warehouse/stock/slice_upkeep.h"

#include <cmath>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/tradedb/slice_rows.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/sql_values_p.h"
#include "warehouse/stock/stock_slice.h"

namespace warehouse::stock {

namespace {

using rtl::Variant;

using detail::Flag;
using detail::Missing;

// Keeps the fraction of the day and drops any date stored with it: 36526.375 gives 0.375, which is
// 09:00. Null reads as midnight.
double TimeOfDay(const Variant& v)
{
    if (Missing(v))
        return 0;
    const double days = rtl::VarToDateTime(v).Value();
    return days - std::floor(days);
}

}  // namespace

TSliceSettings ReadSliceSettings(data::tradedb::ITradeStatements& db)
{
    const db::TDeskRows rows = db.OpenRecordSet(
        "SELECT SMShowWarning, SMAutoCreateSlice, SMCreateSliceWhenRelayClose, SMTimeBased, SMPeriod, "
        "SMStartTime, SMEndTime, SMLatestActionTime, CLOSE_PERIOD_SLICE_CODE FROM tradeConfig");
    TSliceSettings s;
    // Without a settings row both switches stay off, so IsOperateTime answers false.
    if (rows.Rows.empty())
        return s;
    const auto& r = rows.Rows[0];
    s.ShowWarning = Flag(r[0]);
    s.AutoCreateSlice = Flag(r[1]);
    s.CreateSliceWhenRelayClose = Flag(r[2]);
    s.TimeBased = Flag(r[3]);
    s.Period = Missing(r[4]) ? 0 : rtl::VarToInt(r[4]);
    s.StartTime = TimeOfDay(r[5]);
    s.EndTime = TimeOfDay(r[6]);
    s.LatestActionTime = Missing(r[7]) ? rtl::TDateTime() : rtl::VarToDateTime(r[7]);
    s.ClosePeriodSliceCode = Missing(r[8]) ? -1 : rtl::VarToInt(r[8]);
    return s;
}

// The order of the arguments does not matter. The slack absorbs floating point error: a difference
// of 6.999999999 days counts as 7, where a bare floor would give 6.
std::int32_t DaysBetween(rtl::TDateTime a, rtl::TDateTime b)
{
    constexpr double kHalfMillisecond = 0.5 / rtl::kMsecsPerDay;
    return static_cast<std::int32_t>(std::floor(std::fabs(a - b) + kHalfMillisecond));
}

// Both ends belong to the window. From 22:00 to 06:00 (0.917 to 0.25), 23:00 passes by the start
// test and 03:00 by the end test, while noon fails both.
bool InTimeWindow(double timeOfDay, double start, double end)
{
    if (start <= end)
        return start <= timeOfDay && timeOfDay <= end;
    // Crossing midnight: from the start in the evening to the end next day.
    return timeOfDay >= start || timeOfDay <= end;
}

bool IsOperateTime(const TSliceSettings& s, rtl::TDateTime now, const std::function<rtl::TDateTime()>& latestActiveSlice)
{
    if (!s.ShowWarning && !s.AutoCreateSlice)
        return false;
    rtl::TDateTime reference = s.LatestActionTime;
    // If this gives zero too, the zero date stays the reference, tens of thousands of days back,
    // so any ordinary period has already passed.
    if (reference.Value() == 0 && latestActiveSlice)
        reference = latestActiveSlice();
    if (DaysBetween(reference, now) < s.Period)
        return false;
    if (s.TimeBased) {
        const double t = now.Value() - std::floor(now.Value());
        return InTimeWindow(t, s.StartTime, s.EndTime);
    }
    return true;
}

bool IsSliceNeededWarning(const TSliceSettings& s, rtl::TDateTime now,
                          const std::function<rtl::TDateTime()>& latestActiveSlice)
{
    // The switches are tested first, so latestActiveSlice is not called when they already rule the
    // action out.
    return (s.ShowWarning || (s.AutoCreateSlice && !s.CreateSliceWhenRelayClose)) &&
           IsOperateTime(s, now, latestActiveSlice);
}

bool IsAutoCreateSlice(const TSliceSettings& s, rtl::TDateTime now,
                       const std::function<rtl::TDateTime()>& latestActiveSlice)
{
    return s.AutoCreateSlice && !s.CreateSliceWhenRelayClose && IsOperateTime(s, now, latestActiveSlice);
}

bool IsCreateSliceOnRelayClosing(const TSliceSettings& s) { return s.AutoCreateSlice && s.CreateSliceWhenRelayClose; }

rtl::TDateTime LatestActiveSlice(data::tradedb::ITradeStatements& db)
{
    // MAX over no rows yields one Null, which becomes the zero date.
    const Variant v = db.SelectValue("SELECT MAX(created_at) FROM WSlices WHERE is_active = 1");
    return Missing(v) ? rtl::TDateTime() : rtl::VarToDateTime(v);
}

// Only asks: the slices are not touched here, and true tells the caller that later slices exist
// and the user accepted losing them.
bool ConfirmSlicesDisablingOnDocDeleting(data::tradedb::ITradeStatements& db, rtl::TDateTime docTime)
{
    if (!HaveSlicesAfter(db, docTime))
        return false;
    if (!core::Confirm("При удалении документа будут отключены срезы данных позже документа. Продолжить?",
                       "Подтвердите"))
        throw rtl::EAbort();
    return true;
}

void DeleteSlice(data::tradedb::ITradeStatements& db, std::int32_t code,
                 const std::function<void(const char* event)>& postEvent)
{
    if (ReadSliceSettings(db).ClosePeriodSliceCode == code)
        core::ErrAbort("Нельзя удалять данный срез т.к. он закрывает период", "Ошибка");
    core::Log(1, kSliceLogTag, "Удаление среза " + std::to_string(code));
    db.StartTransaction();
    try {
        data::tradedb::DeleteSliceRows(db, code);
        // Runs after the rows are gone, so MAX no longer sees the deleted slice. With no active
        // slice left it stores Null, which ReadSliceSettings reads as no recorded action.
        db.ExecSQL("UPDATE TradeConfig TC SET TC.SMLatestActionTime = (SELECT MAX(S.Created_At) FROM wslices S "
                   "WHERE S.Is_Active = 1)");
        db.CommitTransaction();
    } catch (const std::exception& e) {
        if (db.InTransaction())
            db.RollbackTransaction();
        core::Log(1, kSliceLogTag, std::string("Ошибка при удалении среза: ") + e.what());
        throw;
    }
    // Posted after the commit, so that a workstation refreshing on the event no longer finds the
    // slice.
    if (postEvent)
        postEvent("UpdateSlices");
}

}  // namespace warehouse::stock
