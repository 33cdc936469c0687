/*
 * Answers whether a document may be stored, using tests the caller passes in. An unset test counts
 * as passed, and a refusal is returned as false rather than thrown.
 */
#include "warehouse/editors/save_checks.h"

#include "platform/rtl/exceptions.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

bool ShiftInProgressForSave(const TSaveChecks& checks, const std::function<void(const std::string&)>& error)
{
    if (!checks.relayInProgress || checks.relayInProgress()) return true;
    if (error) error(kShiftClosedOnSaveText);
    return false;
}

bool MomentAllowedForSave(const TSaveChecks& checks, rtl::TDateTime moment, const char* closedPeriodText,
                          const std::function<void(const std::string&)>& error)
{
    if (checks.inClosedPeriod && checks.inClosedPeriod(moment)) {
        if (error) error(closedPeriodText);
        return false;
    }
    try {
        // EAbort means the service has already shown its box, so nothing goes to error here. Other
        // exceptions pass through to the caller.
        SliceService().CheckDTInRelay(moment);
    } catch (const rtl::EAbort&) {
        return false;
    }
    return true;
}

}  // namespace warehouse::editors
