// The Gilbarco end-to-end fixture: simulated dispensers behind a COM
// number, the fake clocks, and the simulator as the standard script's
// device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/gilbarco/gilbarco_controller.h"
#include "devices/pumps/drivers/gilbarco/simulator/gilbarco_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::gilbarco::testing {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::LineSettings;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TGilbarcoSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
};

// The line each type's driver sets up by default.
inline LineSettings DefaultLine(int typeCode)
{
    switch (typeCode) {
    case 16: return {4800, 8, os::SerialParity::Even, os::SerialStopBits::One};
    case 51: return {9600, 8, os::SerialParity::Even, os::SerialStopBits::One};
    default: return {5907, 8, os::SerialParity::Even, os::SerialStopBits::Two};
    }
}

class GilbarcoStation {
public:
    static constexpr int kCom = 45;

    GilbarcoStation(const std::string& name, int typeCode, const std::string& params,
                    std::vector<TScenarioRunner::Point> points, std::vector<int> addresses = {1})
        : sim_(addresses, DefaultLine(typeCode), typeCode != 16),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        sim_.Line().SetEcho(params.find("nm") == std::string::npos);
        ClearSideStates();
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~GilbarcoStation()
    {
        runner_.reset();
        sim_.Line().Stop();
        ClearSideStates();
    }

    TGilbarcoSimulator& Sim() { return sim_; }
    FakeLineTiming& Timing() { return timing_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
    TGilbarcoPumpController& Gilbarco(size_t i = 0) { return dynamic_cast<TGilbarcoPumpController&>(Controller(i)); }
    bool Activate(double price = 50.0)
    {
        for (size_t i = 0; i < runner_->Count(); ++i) runner_->Controller(i).PostActivate(rtl::Currency::FromDouble(price));
        for (size_t i = 0; i < runner_->Count(); ++i) {
            if (!runner_->CycleUntilState(i, psIdle)) return false;
        }
        runner_->Cycle(2);
        return true;
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TGilbarcoSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

inline TScenarioRunner::Point Point(int address, int nozzle, double price = 50.0)
{
    return {address, nozzle, rtl::Currency::FromDouble(price)};
}

}  // namespace pumps::gilbarco::testing
