// The stock slices and the re-posting of documents as the main window's
// background duties ask them. The slice building and its settings come
// with the stock room; until a service registers here, nothing happens
// automatically: no slice is due, no warning is shown, nothing needs
// re-posting.
#pragma once

#include <cstdint>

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
    virtual void SetReorganizingNeeded(bool needed) {}
};

// The registered service, or the absent one (every answer false).
ISliceService& SliceService();
// Registers the service (nullptr: the absent one); returns the previous one.
ISliceService* SetSliceService(ISliceService* service);

}  // namespace warehouse
