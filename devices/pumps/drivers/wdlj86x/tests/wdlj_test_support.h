// The LJ86X end-to-end fixture: simulated dispensers behind a COM number,
// the fake clocks, and the simulator as the standard script's device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/wdlj86x/simulator/wdlj_simulator.h"
#include "devices/pumps/drivers/wdlj86x/wdlj_controller.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::wdlj::testing {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TWDLJ86XSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    bool HasTotals() const override { return false; }
};

class WdljStation {
public:
    static constexpr int kCom = 45;

    WdljStation(const std::string& name, const std::string& params, std::vector<TScenarioRunner::Point> points,
                std::vector<int> addresses = {1}, int com = kCom)
        : sim_(addresses),
          table_(os::testing::FreshTestFolder(name), com, sim_.SlavePath()),
          device_(sim_)
    {
        // A plain port echoes only when the keys say so.
        sim_.Line().SetEcho(params.find("hm") != std::string::npos);
        runner_ = std::make_unique<TScenarioRunner>(22, params, com, points);
        // The line's 1 s read time-out, shortened so that silence costs
        // the test little.
        runner_->Port().SetReadTotalTimeout(60);
        runner_->SetAfterCycle([this] {
            FakeTime::AdvanceMs(100);
            timing_.AdvanceMs(100);
        });
    }
    ~WdljStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }

    TWDLJ86XSimulator& Sim() { return sim_; }
    FakeLineTiming& Timing() { return timing_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
    TWDLJ86XConnection& Connection(size_t i = 0)
    {
        return *dynamic_cast<TWDLJ86XPumpController&>(runner_->Controller(i)).Connection;
    }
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
    TWDLJ86XSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

inline TScenarioRunner::Point Point(int address, int nozzle, double price = 50.0)
{
    return {address, nozzle, rtl::Currency::FromDouble(price)};
}

}  // namespace pumps::wdlj::testing
