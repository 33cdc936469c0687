// The status line's revenue figure, read from the sale rows themselves so
// that it can never disagree with what was booked.
#include "station/data/station_data.h"

#include "platform/db/desk_table.h"

namespace station {

rtl::Currency TData::ShiftRevenue()
{
    if (!shiftInProgress_)
        return rtl::Currency();
    const db::TDeskRows r =
        connection_.Query("SELECT SUM(\"Cost\") FROM \"output\" WHERE \"WSID\" = ? AND \"TimeStamp\" >= ?",
                          {rtl::Variant(Wsid()), db::TDeskTable::ToStored(db::TFieldType::ftDateTime,
                                                                          rtl::Variant(shiftStart_))});
    if (r.Rows.empty() || r.Rows[0].empty() || r.Rows[0][0].IsNull())
        return rtl::Currency();
    return rtl::Currency::FromDouble(rtl::VarToDouble(r.Rows[0][0]));
}

}  // namespace station
