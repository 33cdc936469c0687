// The standard script's view of a simulated line: most simulators answer
// the same controls (Lift, Hang, Line(), SetFlow, Model(address)), so one
// adapter serves them; a protocol's own answers (prices with a start, no
// totals, a delivery closed at the hang-up) are overrides of a subclass.
#pragma once

#include <cstdint>

#include "devices/pumps/testing/line_far_end.h"
#include "devices/pumps/testing/scenario_runner.h"

namespace pumps::testing {

template <class Sim>
class TSimulatorDevice : public ScriptDevice {
public:
    explicit TSimulatorDevice(Sim& sim) : sim_(sim) {}
    void Lift(int address, int nozzle) override { sim_.Lift(address, nozzle); }
    void Hang(int address) override { sim_.Hang(address); }
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int address, std::int32_t ml) override { sim_.SetFlow(address, ml); }
    std::int64_t DevicePrice(int address, int nozzle) override { return sim_.Model(address).Price(nozzle); }
    std::int32_t DeviceVolume(int address) override { return sim_.Model(address).Volume(); }
    std::int64_t DeviceTotaliser(int address, int nozzle) override { return sim_.Model(address).Totaliser(nozzle); }

protected:
    Sim& sim_;
};

}  // namespace pumps::testing
