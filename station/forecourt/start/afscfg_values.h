// The station configuration's values the start reads before the data
// module holds them: a missing column or value reads as 0, so an older
// station database starts as one without the setting.
#pragma once

#include <cstdint>

#include "platform/db/desk_connection.h"

namespace forecourt {

// The interval of the background backups in minutes.
std::int32_t BackupIntervalMinutes(db::IDeskConnection& connection);

// The station's number ("RudID"), which discovery answers for.
std::uint16_t StationNumber(db::IDeskConnection& connection);

}  // namespace forecourt
