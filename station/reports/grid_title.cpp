/*
 * Builds the heading over printed grids with three small queries, putting a placeholder or today's
 * date where the database has nothing to offer.
 */
#include "station/reports/grid_title.h"

#include "platform/db/desk_connection.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station::reports {

namespace {

constexpr const char* kNotSet = "<не задано>";

// NULL stands for a missing row and a missing column alike, so the callers test one condition.
rtl::Variant First(const db::TDeskRows& rows, std::size_t column = 0)
{
    if (rows.Rows.empty() || rows.Rows.front().size() <= column) return rtl::Variant::Null();
    return rows.Rows.front()[column];
}

std::string OrNotSet(const rtl::Variant& v)
{
    // A name of spaces alone trims to nothing and counts as not set, the same as NULL.
    const std::string text = v.IsNull() ? std::string() : rtl::text::Trim(rtl::VarToStr(v));
    return text.empty() ? kNotSet : text;
}

}  // namespace

std::string ShiftGridsTitle(db::IDeskConnection& db, std::int32_t wsid, const std::string& title,
                            rtl::TDateTime today)
{
    if (title.empty()) return {};
    const db::TDeskRows cfg = db.Query("select OrganizationName, Name from afscfg");
    const rtl::Variant order = First(db.Query("select RelayOrder from Relay where WSID = 0"));
    const rtl::Variant start = First(db.Query("select StartTime from Relay where WSID = ?", {rtl::Variant(wsid)}));
    rtl::TDateTime day = today;
    rtl::TDateTime parsed;
    // A start time that does not parse leaves the date at today, as a missing row does.
    if (!start.IsNull() && db::ParseStoredDateTime(rtl::VarToStr(start), parsed)) day = parsed;
    return OrNotSet(First(cfg, 0)) + ", " + OrNotSet(First(cfg, 1)) + ". Смена №" +
           std::to_string(order.IsNull() ? 0 : rtl::VarToInt(order)) + " от " + rtl::DateToStr(day) + ". " + title;
}

}  // namespace station::reports
