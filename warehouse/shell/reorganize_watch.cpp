/*
 * Decides when the automatic re-posting may be attempted and runs it between a lock and an unlock
 * event. CheckSMReorganizing arms the attempt timer by one of two rules, a shift just closed or
 * the time rule kept in timeRule_. AttemptTick then tests the conditions again, since they may
 * have changed after arming. The checks from the tick and from a closed shift are skipped while
 * the database is locked.
 */
#include "warehouse/shell/reorganize_watch.h"

#include "warehouse/shell/slice_service.h"

namespace warehouse {

TReorganizeWatch::TReorganizeWatch(IMainWindowView& view, IMainWindowData& data, TTimerBoard& timers)
    : view_(view), data_(data), timers_(timers)
{
}

void TReorganizeWatch::CheckSMReorganizing(bool shiftJustClosed)
{
    ISliceService& slices = SliceService();
    // Disarming first means that a rule which no longer holds leaves the timer off.
    timers_.Set(TMainTimer::AttemptReorganize, false);
    timeRule_ = false;
    if (shiftJustClosed && slices.IsCreateSliceOnRelayClosing()) {
        timers_.Set(TMainTimer::AttemptReorganize, true);
    } else if (slices.IsAutoCreateSlice() && data_.IsAllowedToReorganize()) {
        timeRule_ = true;
        timers_.Set(TMainTimer::AttemptReorganize, true);
    }
    view_.SetSliceBannerVisible(slices.IsSliceNeededWarning());
}

void TReorganizeWatch::CheckReorganizingNeeded()
{
    view_.SetReorgBannerVisible(false);
    CheckSMReorganizing(false);
    if (SliceService().IsReorganizingNeeded())
        view_.SetReorgBannerVisible(true);
}

void TReorganizeWatch::SMReorganizingTick()
{
    if (!data_.IsFDBLocked())
        CheckSMReorganizing(false);
}

void TReorganizeWatch::RelayClosed()
{
    if (!data_.IsFDBLocked())
        CheckSMReorganizing(true);
}

void TReorganizeWatch::ReorganizeTrapped() { timers_.Set(TMainTimer::AttemptReorganize, false); }

void TReorganizeWatch::AttemptTick()
{
    ISliceService& slices = SliceService();
    if (timeRule_ && !slices.IsAutoCreateSlice() && !slices.IsSliceNeededWarning()) {
        timers_.Set(TMainTimer::AttemptReorganize, false);
        return;
    }
    // With the database locked and no slice warning, nothing below stops the timer, so the next
    // tick tries again.
    if ((slices.IsAutoCreateSlice() || slices.IsCreateSliceOnRelayClosing()) && !data_.IsFDBLocked()) {
        data_.PostEvent(kEventDbLocked);
        // ReorganizeTrapped may have stopped the timer; then the work is left out, but the unlock
        // event still follows.
        if (timers_.Active(TMainTimer::AttemptReorganize)) {
            data_.PostEvent(kEventReorganizeTrapped);
            try {
                slices.ReorganizeAndChangeRests();
            } catch (...) {
                // Without the unlock event on this path, the other programs would keep their
                // locked flag after a failure.
                timers_.Set(TMainTimer::AttemptReorganize, false);
                data_.PostEvent(kEventDbUnlocked);
                throw;
            }
        }
        timers_.Set(TMainTimer::AttemptReorganize, false);
        data_.PostEvent(kEventDbUnlocked);
        return;
    }
    if (slices.IsSliceNeededWarning()) {
        view_.SetSliceBannerVisible(true);
        timers_.Set(TMainTimer::AttemptReorganize, false);
    }
}

void TReorganizeWatch::UpdateSlices()
{
    try {
        if (data_.LatestSliceCreated() > data_.LatestActionTime()) {
            data_.SetLatestActionTime(data_.Now());
            data_.ReReadTradeConfig();
            CheckReorganizingNeeded();
        }
    } catch (const std::exception&) {
        view_.ShowError("Ошибка при обновлении времени последней операции", "Ошибка");
    }
}

}  // namespace warehouse
