// Document times and shifts: every goods document of a station's warehouse
// must lie in a shift, the one open now (from its start on, with no upper
// bound) or a closed one (its start and end included). The editors call
// CheckDTInRelay before they save and open the shift window (SelectDT)
// from their buttons that pick a date by shift. In main-store mode
// documents are not tied to shifts.
//
// The closed shifts are the trade database's relays (code, relay_id,
// start_dt, end_dt); the open shift is the main workstation's row of the
// station's Relay table, which the source reads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse::stock {

// The smallest date-time (year 100): "no moment given".
inline constexpr double kNoMoment = -657434.0;

struct TOpenShift {
    std::int32_t RelayID = 0;
    rtl::TDateTime StartTime{};
};

struct TShiftSource {
    data::tradedb::ITradeStatements* Db = nullptr;
    // The main workstation's shift in progress, none when closed.
    std::function<std::optional<TOpenShift>()> OpenShift;
    std::function<bool()> IsMainStore;
};

// One shift of the window's list; Code -1 is the open shift (no end).
struct TShiftRow {
    std::int32_t Code = 0;
    std::int32_t ID = 0;
    rtl::TDateTime StartDT{};
    std::optional<rtl::TDateTime> EndDT;
};

// Whether the moment lies in a shift; code: 0 none, -1 the open shift,
// else the closed shift's code.
bool DTInRelay(const TShiftSource& source, rtl::TDateTime moment, std::int32_t& code);
// Skipped in main-store mode; otherwise the error box and the silent abort
// when the moment lies in no shift.
void CheckDTInRelay(const TShiftSource& source, rtl::TDateTime moment);

struct TBoundingRelays {
    std::int32_t Before = 0;  // the closed shift that ended last before the moment
    std::int32_t After = 0;   // the one that started first after it
};
TBoundingRelays DTBoundingRelays(const TShiftSource& source, rtl::TDateTime moment);

// Every closed shift by start, then the open one.
std::vector<TShiftRow> LoadShifts(const TShiftSource& source);

// The shift window, shown modally from the start moment; gives the chosen
// moment (the start value when closed without choosing). The window room
// registers it at start-up; without one the start value comes back.
using TSelectDTWindow = std::function<rtl::TDateTime(rtl::TDateTime start)>;
void SetSelectDTWindow(TSelectDTWindow window);
rtl::TDateTime SelectDT(rtl::TDateTime start);
rtl::TDateTime SelectDT();
// For a date field: the value to store, none to leave a Null field Null.
std::optional<rtl::TDateTime> SelectDTForField(std::optional<rtl::TDateTime> value);

}  // namespace warehouse::stock
