// What the controllers of the IFSF-over-LON drivers run alike around their
// own rules: the poll with its state lines, the link and initialisation
// checks before the fuelling point's state is read, the transaction
// buffers cleared at start-up and the overflow of a limited output.
// Kept apart from lon_common.h, whose volume reader would hide the
// Millilitres type from the drivers' headers.
#pragma once

#include <functional>
#include <string>

#include "devices/pumps/ifsf_pump.h"

namespace pumps::lon {

// The database is still the dispenser driver's (not destroyed since).
bool OwnsDb(const TDspDriver& dsp, const TDeviceDb* db);

class TLonPumpController : public TIfsfPumpController {
public:
    TLonPumpController(TIFSFPumpDriver* driver, const char* logTag);

    // A failed step is logged, never thrown: the other controllers of the
    // dispenser go on.
    void PollDevice() override;

protected:
    virtual void Step() = 0;
    virtual void LogState() = 0;
    // The dispenser's initialisation; done or its reads queued.
    virtual bool Initialise() = 0;

    void Log(const std::string& text);
    TDeviceDb* Fp();
    // Link, initialisation, then FP_State and Log_Noz_State valid;
    // linkLost: the fuelling point state a lost link shows.
    bool FpStateReady(int linkLost);
    // The state and mask this poll saw, for the next one's changes.
    void Seen(int st, int mask);
    // With the point inoperative or closed, the buffers clear removes
    // (it answers whether it took the buffer) stay for the dispenser to
    // drop, every other one is destroyed; done once none is left.
    bool ClearTransDbs(const std::function<bool(TDeviceDb&)>& clear);
    void OverflowCheck();
    // The first payable (with locked: or locked) transaction of the point
    // becomes the current one, a stale current one destroyed; nullptr
    // when there is none.
    TDeviceDb* TakeTransaction(bool locked);

    int seenFpState_ = 254;

private:
    const char* logTag_;
};

}  // namespace pumps::lon
