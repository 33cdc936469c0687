// The station end-to-end tests build around a simulated line: the fake
// clocks, the simulator, the registry naming its pseudo-terminal, the
// standard script's view of it and, once Start names the driver, the
// driver's controllers on the poller. Every poll cycle moves the fake
// clock 100 ms, so the drivers' waits pass without sleeping.
//
// The runner goes first at the end, then the line: the driver's thread
// must not poll a far end that is already gone.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::testing {

template <class TSim, class TDevice = TSimulatorDevice<TSim>>
class TSimulatedStation {
public:
    // folder: below the tests' temporary folder; simArgs: the simulator's.
    template <class... SimArgs>
    TSimulatedStation(const std::string& folder, int comNumber, SimArgs&&... simArgs)
        : sim_(std::forward<SimArgs>(simArgs)...),
          table_(os::testing::FreshTestFolder(folder), comNumber, sim_.SlavePath()),
          device_(sim_),
          comNumber_(comNumber)
    {
    }
    ~TSimulatedStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TSimulatedStation(const TSimulatedStation&) = delete;
    TSimulatedStation& operator=(const TSimulatedStation&) = delete;

    TSim& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    TDevice& Device() { return device_; }

protected:
    void Start(int typeCode, const std::string& params, const std::vector<TScenarioRunner::Point>& points)
    {
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, comNumber_, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TSim sim_;
    ComTable table_;
    TDevice device_;
    int comNumber_;
    std::unique_ptr<TScenarioRunner> runner_;
};

}  // namespace pumps::testing
