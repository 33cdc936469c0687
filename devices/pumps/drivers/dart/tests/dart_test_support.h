// The DART end-to-end fixture: simulated dispensers behind a COM number,
// the fake clocks, and the simulator as the standard script's device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/dart/dart_connection.h"
#include "devices/pumps/drivers/dart/simulator/dart_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::dart::testing {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TDartSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
};

// Dispensers at the addresses behind COM<kCom + 1>, a driver of the type
// from the table on it, one controller per point.
class DartStation {
public:
    static constexpr int kCom = 43;

    DartStation(const std::string& name, int typeCode, const std::string& params,
                std::vector<TScenarioRunner::Point> points, std::vector<int> addresses = {1})
        : sim_(addresses),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        sim_.Line().SetEcho(params.find("nm") == std::string::npos);
        ClearConnections(false);
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~DartStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }

    TDartSimulator& Sim() { return sim_; }
    FakeLineTiming& Timing() { return timing_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
    // Activation with a price and cycles until idle.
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
    TDartSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

inline TScenarioRunner::Point Point(int address, int nozzle, double price = 50.0)
{
    return {address, nozzle, rtl::Currency::FromDouble(price)};
}

}  // namespace pumps::dart::testing
