// The station the extended drivers' end-to-end tests run on: a simulator
// on a pseudo-terminal that the port table names as one COM port, the
// driver of a pump type made from the table with controllers on nozzles of
// pump 1, the clock, the pacing and the line timing faked (100 ms pass
// after every cycle).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::extended::testing {

// TDevice wraps the simulator for the standard script; TController is what
// C() hands out.
template <class TSimulator, class TDevice, class TController = TPumpControllerLocal>
class TExStation {
public:
    // name: the test folder's; nozzles: the controllers' nozzles, all on
    // pump 1 and side 1; simArgs: the simulator's constructor arguments.
    template <class... SimArgs>
    TExStation(const std::string& name, int type, const std::string& params, int com, const std::vector<int>& nozzles,
               SimArgs&&... simArgs)
        : sim_(std::forward<SimArgs>(simArgs)...), table_(os::testing::FreshTestFolder(name), com, sim_.SlavePath()), device_(sim_)
    {
        std::vector<pumps::testing::TScenarioRunner::Point> points;
        for (int n : nozzles) points.push_back({1, n, rtl::Currency::FromDouble(48.50), 1});
        runner_ = std::make_unique<pumps::testing::TScenarioRunner>(type, params, com, points);
        runner_->SetAfterCycle([] { pumps::testing::FakeTime::AdvanceMs(100); });
    }
    ~TExStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TExStation(const TExStation&) = delete;
    TExStation& operator=(const TExStation&) = delete;

    TSimulator& Sim() { return sim_; }
    pumps::testing::TScenarioRunner& Runner() { return *runner_; }
    TDevice& Device() { return device_; }
    TController& C(size_t i = 0) { return dynamic_cast<TController&>(runner_->Controller(i)); }
    PumpStatus Status(size_t i = 0)
    {
        PumpStatus s;
        C(i).GetStatus(s);
        return s;
    }
    // Every controller activated at the price and idle.
    void Activate(double price = 50.0)
    {
        for (size_t i = 0; i < runner_->Count(); ++i) C(i).PostActivate(rtl::Currency::FromDouble(price));
        for (size_t i = 0; i < runner_->Count(); ++i) ASSERT_TRUE(runner_->CycleUntilState(i, psIdle));
        runner_->Cycle(2);
    }
    // A start on controller i and its nozzle lifted, until the output.
    void StartAndLift(const PumpDose& dose, int nozzle = 1, size_t i = 0)
    {
        C(i).PostStart(1, dose);
        ASSERT_TRUE(runner_->CycleUntilState(i, psStarting));
        sim_.Lift(1, nozzle);
        ASSERT_TRUE(runner_->CycleUntilState(i, psOutput));
    }

    // The line silenced at idle controllers: controller 0 stays idle
    // through failures - 1 cycles and has no link after the next.
    void SilenceUntilNoLink(int failures)
    {
        sim_.Line().InjectFault(pumps::testing::LineFault::Silence, 1000000);
        for (int i = 1; i < failures; ++i) {
            runner_->Cycle();
            EXPECT_EQ(Status().state, psIdle) << "failure " << i;
        }
        runner_->Cycle();
        EXPECT_EQ(Status().state, psNoLink);
    }
    // The line answering again: controller 0 idle within five cycles.
    void ExpectLinkBack()
    {
        sim_.Line().ClearFault();
        EXPECT_TRUE(runner_->CycleUntilState(0, psIdle, 5));
    }

private:
    pumps::testing::FakeTime time_;
    pumps::testing::FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TSimulator sim_;
    pumps::testing::ComTable table_;
    TDevice device_;
    std::unique_ptr<pumps::testing::TScenarioRunner> runner_;
};

}  // namespace pumps::extended::testing
