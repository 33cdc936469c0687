#include "data/db/relay_state.h"

#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace db {

TRelay TRelay::Load(IDeskConnection& connection, std::int32_t wsId)
{
    TRelay r;
    const TDeskRows rows = connection.Query(
        "SELECT inProgress, relayOrder, startTime, endTime FROM relay WHERE wsid = ?", {rtl::Variant(wsId)});
    if (rows.Rows.empty()) {
        r.NoShift = true;
        r.StartTime = rtl::TDateTime(-1.0);
        r.EndTime = rtl::TDateTime(-1.0);
        r.RelayOrder = -1;
        return r;
    }
    const auto& row = rows.Rows.front();
    auto time = [](const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? rtl::TDateTime(-1.0) : rtl::VarToDateTime(v); };
    r.InProgress = !row[0].IsNull() && !row[0].IsEmpty() && rtl::VarToBool(row[0]);
    r.RelayOrder = row[1].IsNull() || row[1].IsEmpty() ? -1 : rtl::VarToInt(row[1]);
    r.StartTime = time(row[2]);
    r.EndTime = r.InProgress ? rtl::TDateTime(-1.0) : time(row[3]);
    return r;
}

std::int32_t StationRelayId(IDeskConnection& connection)
{
    const TDeskRows rows = connection.Query("SELECT relayID FROM relay where wsid=0");
    if (rows.Rows.empty() || rows.Rows.front().empty()) return -1;
    const rtl::Variant& v = rows.Rows.front().front();
    return v.IsNull() || v.IsEmpty() ? -1 : rtl::VarToInt(v);
}

}  // namespace db
