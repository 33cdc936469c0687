// What an editor checks before it stores a document, where the station's
// shift and closed periods bind it: the shift must be in progress (a local
// store follows the station's shift; the main store's is always in
// progress), the document's moment must lie after the closed period, and,
// outside the main store, inside a shift (the slice service's
// CheckDTInRelay, which shows its own box). A window opened while the shift
// was open may save after it closed, so the editors ask again at saving.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/datetime.h"

namespace warehouse::editors {

inline constexpr const char* kShiftClosedOnSaveText =
    "Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.";
inline constexpr const char* kCreateInClosedPeriodText = "Нельзя создавать документ в закрытом периоде";
inline constexpr const char* kEditInClosedPeriodText = "Нельзя редактировать документ в закрытом периоде";

struct TSaveChecks {
    // Whether the station's shift is in progress; unset: it is.
    std::function<bool()> relayInProgress;
    // Whether a moment lies in the closed period; unset: never.
    std::function<bool(rtl::TDateTime)> inClosedPeriod;
};

// The shift test alone; false after the refusal went to error.
bool ShiftInProgressForSave(const TSaveChecks& checks, const std::function<void(const std::string&)>& error);
// The moment's tests: the closed period (closedPeriodText to error) and the
// shifts (the service's own box); false when refused.
bool MomentAllowedForSave(const TSaveChecks& checks, rtl::TDateTime moment, const char* closedPeriodText,
                          const std::function<void(const std::string&)>& error);

}  // namespace warehouse::editors
