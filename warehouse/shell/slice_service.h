// The stock slices and the re-posting of documents as the main window's
// background duties, the document journal and the editors ask them. The
// stock room registers the service at start-up; without one nothing
// happens automatically: no slice is due, no warning is shown, nothing
// needs re-posting, and the document checks let everything through.
#pragma once

#include <cstdint>

#include "platform/rtl/datetime.h"

namespace warehouse {

class ISliceService {
public:
    virtual ~ISliceService() = default;
    // Automatic slices on, not tied to shift closing, now inside the window.
    virtual bool IsAutoCreateSlice() { return false; }
    // Automatic slices on and tied to shift closing.
    virtual bool IsCreateSliceOnRelayClosing() { return false; }
    // The slice banner is due now.
    virtual bool IsSliceNeededWarning() { return false; }
    // Documents wait for re-posting (is_data_invalid of tradeConfig).
    virtual bool IsReorganizingNeeded() { return false; }
    // Builds the slice and re-posts the documents; raises on failure.
    virtual void ReorganizeAndChangeRests() {}
    // Deletes the slice of this code.
    virtual void DeleteSlice(std::int32_t sliceCode) {}
    // A document changed the past at the moment: the stock data must be
    // re-posted and the slices from the moment on are disabled (false
    // only clears the flag).
    virtual void SetReorganizingNeeded(bool needed, rtl::TDateTime moment) {}
    // Disables every slice made at or after the moment (a deleted
    // revaluation), without marking re-posting.
    virtual void DisableSlicesAfter(rtl::TDateTime moment) {}
    // Before a document of this time is deleted: false when no slice lies
    // after it, true when the user agreed to disable them (a refusal ends
    // the caller's operation silently).
    virtual bool ConfirmSlicesDisablingOnDocDeleting(rtl::TDateTime docTime) { return false; }
    // Before a document is saved: the error box and the silent abort when
    // its time lies in no shift (never in main-store mode).
    virtual void CheckDTInRelay(rtl::TDateTime moment) {}
    // The shift window from the moment; the chosen moment, or the start
    // value when closed without choosing.
    virtual rtl::TDateTime SelectDT(rtl::TDateTime start) { return start; }
};

// The registered service, or the absent one (every answer false).
ISliceService& SliceService();
// Registers the service (nullptr: the absent one); returns the previous one.
ISliceService* SetSliceService(ISliceService* service);

}  // namespace warehouse
