// The shift binding of one workstation as the card code and the shift unit
// both see it: whether a shift exists, whether it runs, its times and its
// number, read from the workstation's row of table relay.
//
// Rules a reader must know:
//  1. No row means no shift: NoShift true, times -1.0, number -1.
//  2. A shift in progress has no end time yet (-1.0), whatever the row says.
#pragma once

#include <cstdint>

#include "platform/rtl/datetime.h"

namespace db {
class IDeskConnection;
}

namespace db {

struct TRelay {
    bool NoShift = false;
    bool InProgress = false;
    rtl::TDateTime StartTime;  // -1.0 when there is none
    rtl::TDateTime EndTime;    // -1.0 when there is none
    std::int32_t RelayOrder = 0;  // -1 when there is none

    // The workstation's row of table relay (see the rules above).
    static TRelay Load(IDeskConnection& connection, std::int32_t wsId);
};

// The station's current shift id (the relay row of workstation 0), -1 when
// there is none.
std::int32_t StationRelayId(IDeskConnection& connection);

}  // namespace db
