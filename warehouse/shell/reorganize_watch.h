// The main window's watch over the stock slices and the re-posting of
// documents: the re-posting and slice banners, the automatic slice when it
// is due, and the coordination of every warehouse program on the same
// trade database through its events, so that only one re-posts at a time:
//
//   "FDBLocked"            re-posting starts somewhere (every program sets
//                          its locked flag; the data module hears it)
//   "SMReorganizeTrapped"  one program took the attempt: the others stop
//                          their attempt timer
//   "FDBUnLocked"          re-posting ended (the locked flag is cleared)
//   "RelayClosed"          a shift closed: a slice tied to it may be due
//   "UpdateSlices"         a slice was made: the last action time follows
//
// The answers on slices come from the slice service (slice_service.h);
// without one nothing is ever due.
#pragma once

#include "warehouse/shell/main_window_ports.h"

namespace warehouse {

inline constexpr const char* kEventDbLocked = "FDBLocked";
inline constexpr const char* kEventDbUnlocked = "FDBUnLocked";
inline constexpr const char* kEventReorganizeTrapped = "SMReorganizeTrapped";
inline constexpr const char* kEventRelayClosed = "RelayClosed";
inline constexpr const char* kEventUpdateSlices = "UpdateSlices";

class TReorganizeWatch {
public:
    TReorganizeWatch(IMainWindowView& view, IMainWindowData& data, TTimerBoard& timers);

    // Arms the attempt timer when a slice is due; the slice banner follows
    // the warning.
    void CheckSMReorganizing(bool shiftJustClosed);
    // The re-posting banner follows IsReorganizingNeeded.
    void CheckReorganizingNeeded();
    void NoteReorganizationNeeded() { view_.SetReorgBannerVisible(true); }

    void SMReorganizingTick();
    void AttemptTick();
    void RelayClosed();
    void ReorganizeTrapped();
    void UpdateSlices();

    bool TimeRuleArmed() const { return timeRule_; }

private:
    IMainWindowView& view_;
    IMainWindowData& data_;
    TTimerBoard& timers_;
    bool timeRule_ = false;
};

}  // namespace warehouse
