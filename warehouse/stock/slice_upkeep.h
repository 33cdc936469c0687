// Keeping the slices true to the documents, and deciding when a new one is
// due. A document saved, changed, reversed or deleted in the past marks the
// stock data invalid (tradeConfig.is_data_invalid) and disables every slice
// from its time on (SetReorganizingNeeded in slice_maker.h); deleting a
// document first asks whether the later slices may go; a slice can be
// deleted unless it closes the period.
//
// Whether a slice action is due (IsOperateTime) reads the SM columns of
// tradeConfig afresh at every call:
//
//   neither warning nor automatic slices     never
//   fewer than SMPeriod whole days since the last action (SMLatestActionTime,
//   else the newest active slice, else the zero date)   not yet
//   SMTimeBased: only from SMStartTime to SMEndTime; a window whose start is
//   after its end crosses midnight and is open from its start to its end on
//   the next day
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/datetime.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse::stock {

struct TSliceSettings {
    bool ShowWarning = false;
    bool AutoCreateSlice = false;
    bool CreateSliceWhenRelayClose = false;
    bool TimeBased = false;
    std::int32_t Period = 0;         // days
    double StartTime = 0;            // time of day, as a fraction of a day
    double EndTime = 0;
    rtl::TDateTime LatestActionTime{};  // 0: none recorded
    std::int32_t ClosePeriodSliceCode = -1;
};

TSliceSettings ReadSliceSettings(data::tradedb::ITradeStatements& db);

// Whole days between two moments (a half millisecond of slack).
std::int32_t DaysBetween(rtl::TDateTime a, rtl::TDateTime b);
// Whether the daily window is open at the time of day.
bool InTimeWindow(double timeOfDay, double start, double end);

// The predicates of the main window. latestActiveSlice gives the newest
// active slice's moment (0 when none) for a record without a last action.
bool IsOperateTime(const TSliceSettings& s, rtl::TDateTime now, const std::function<rtl::TDateTime()>& latestActiveSlice);
bool IsSliceNeededWarning(const TSliceSettings& s, rtl::TDateTime now,
                          const std::function<rtl::TDateTime()>& latestActiveSlice);
bool IsAutoCreateSlice(const TSliceSettings& s, rtl::TDateTime now,
                       const std::function<rtl::TDateTime()>& latestActiveSlice);
bool IsCreateSliceOnRelayClosing(const TSliceSettings& s);

// The newest active slice's moment, 0 when none.
rtl::TDateTime LatestActiveSlice(data::tradedb::ITradeStatements& db);

// False at once when no slice lies after the document's time; otherwise
// asks, true on yes, the silent abort on no.
bool ConfirmSlicesDisablingOnDocDeleting(data::tradedb::ITradeStatements& db, rtl::TDateTime docTime);

// Deletes the slice (refused for the one that closes the period), moves
// SMLatestActionTime to the newest active slice left, and posts
// "UpdateSlices" through postEvent so that every workstation refreshes.
// A failure leaves everything as it was and passes on.
void DeleteSlice(data::tradedb::ITradeStatements& db, std::int32_t code,
                 const std::function<void(const char* event)>& postEvent);

}  // namespace warehouse::stock
