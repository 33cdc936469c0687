// The heading the workstation puts over printed grids: the organisation,
// the station, the current shift and the window's own title, so that a
// printed list always says where and when it was made.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

namespace db {
class IDeskConnection;
}

namespace station::reports {

// "<organisation>, <station>. Смена №<order> от <date>. <title>": names from
// the station configuration ("<не задано>" when empty), the shift order of
// workstation 0's shift row (0 when none), the start date of this
// workstation's shift row (today when none). Empty when the title is.
std::string ShiftGridsTitle(db::IDeskConnection& db, std::int32_t wsid, const std::string& title,
                            rtl::TDateTime today);

}  // namespace station::reports
