// What the card modules ask of the station around them: whether someone
// stands at the workstation (errors are shown only then), the station's
// current shift, and the product codes of the station's product list that
// drivers receive. The shell, the shift unit and the forecourt model answer
// through one registration; until they do, the answers are: attended, no
// shift, no products.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/datetime.h"

namespace terminals {

struct TCardShiftInfo {
    std::int32_t ShiftID = -1;
    rtl::TDateTime Start;
    rtl::TDateTime End;
};

class ICardHostServices {
public:
    virtual ~ICardHostServices() = default;
    // Any thread (card workers ask before showing an error).
    virtual bool IsAttendedMode() { return true; }
    // Main thread.
    virtual TCardShiftInfo CurrentShift() { return {}; }
    // Main thread.
    virtual std::vector<std::int32_t> ProductCodes() { return {}; }
    // Whether the operator switched the workstation to administrator mode.
    // Main thread.
    virtual bool IsAdministratorMode() { return false; }
};

// The registered services, or the defaults above. The caller keeps the
// object alive while it is registered; nullptr goes back to the defaults.
ICardHostServices& CardHostServices();
void SetCardHostServices(ICardHostServices* services);

// The process-wide product code table handed to drivers: refilled from
// ProductCodes() by BuildProductCodeList (main thread), read by any thread.
void BuildProductCodeList();
std::vector<std::int32_t> ProductCodeList();

}  // namespace terminals
