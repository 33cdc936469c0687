// The station end-to-end tests build around a simulated line: the fake
// clocks, the simulator, the registry naming its pseudo-terminal, the
// standard script's view of it and, once Start names the driver, the
// driver's controllers on the poller. Every poll cycle moves the fake
// clock 100 ms, so the drivers' waits pass without sleeping.
//
// The runner goes first at the end, then the line: the driver's thread
// must not poll a far end that is already gone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

    // Controller 0 activated at 50.00 and started on a fill of doseMl by
    // volume that the dispenser at the address, flowing mlPerPoll, ends at
    // endAt; the nozzle is lifted last.
    void StartFill(int address, int nozzle, std::int32_t doseMl, std::int32_t mlPerPoll, std::int32_t endAt)
    {
        TPumpControllerLocal& c = Runner().Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(Runner().CycleUntilState(0, psIdle));
        sim_.SetFlow(address, mlPerPoll);
        sim_.SetEndAt(address, endAt);
        c.PostStart(nozzle, PumpDose::OfVolume(Millilitres(doseMl)));
        ASSERT_TRUE(Runner().CycleUntilState(0, psStarting));
        sim_.Lift(address, nozzle);
    }
    // The fill ends complete or overflowed with this state, volume and
    // overflow, two cycles on.
    void ExpectFillEnd(std::uint8_t state, std::int32_t dispensed, std::int32_t overflow)
    {
        TPumpControllerLocal& c = Runner().Controller(0);
        ASSERT_TRUE(Runner().CycleUntil(
            0, [](const PumpStatus& st) { return st.state == psOutputComplete || st.state == psPendingOverflow; }));
        Runner().Cycle(2);
        PumpStatus s;
        c.GetStatus(s);
        const std::uint8_t got = s.state;
        const std::int32_t volume = s.dispensed;
        EXPECT_EQ(got, state);
        EXPECT_EQ(volume, dispensed);
        // The poller runs on this thread: the working field is ours to read.
        EXPECT_EQ(c.OverflowVolume, overflow);
    }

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
