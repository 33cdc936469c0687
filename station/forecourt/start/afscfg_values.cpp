/*
 * Each function runs one query on the caller's connection and converts the first cell of the first
 * row; an empty result and a thrown std::exception both give 0, so a caller cannot tell a stored 0
 * from a failed read.
 */
#include "station/forecourt/start/afscfg_values.h"

#include <exception>

#include "platform/rtl/variant_convert.h"

namespace forecourt {

std::int32_t BackupIntervalMinutes(db::IDeskConnection& connection)
{
    try {
        const db::TDeskRows rows = connection.Query("SELECT \"BackupIntervalMinutes\" FROM \"afscfg\"");
        return rows.Rows.empty() || rows.Rows[0].empty() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
    } catch (const std::exception&) {
        return 0;
    }
}

std::uint16_t StationNumber(db::IDeskConnection& connection)
{
    try {
        const db::TDeskRows rows = connection.Query("SELECT \"RudID\" FROM \"afscfg\"");
        return rows.Rows.empty() || rows.Rows[0].empty() ? 0
                                                         : static_cast<std::uint16_t>(rtl::VarToInt(rows.Rows[0][0]));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace forecourt
