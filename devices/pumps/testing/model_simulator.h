// The part most simulated dispenser lines share: the far end of the
// pseudo-terminal the driver talks to, the lock that its answers and the
// test's controls take, and the controls that reach only a dispenser's
// model (the standard script's Lift, Hang, SetFlow, Model and the like).
// A simulator keeps its dispensers by address and hands over the model of
// one (ModelAt); a control with more to it than the model is the
// simulator's own and hides the one here.
//
// The simulator starts the line once its own state is built and stops it
// first thing in its destructor: the far end's thread calls Answer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::testing {

class TModelSimulator : public TLineFarEnd::Device {
public:
    const std::string& SlavePath() const { return line_.SlavePath(); }
    TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    // The volume the next fuelling ends at instead of its dose.
    void SetEndAt(int address, std::int32_t ml);
    TDispenserModel Model(int address);

protected:
    explicit TModelSimulator(LineSettings settings, TLineFarEnd::Framing framing = TLineFarEnd::Framing::Silence)
        : line_(*this, settings, framing)
    {
    }
    // The model of the dispenser at the address, under lock_.
    virtual TDispenserModel& ModelAt(int address) = 0;

    std::mutex lock_;
    TLineFarEnd line_;
};

}  // namespace pumps::testing
