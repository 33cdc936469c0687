// The stations of the ER-Kienzle line tests (the 112/FAS and the ER 3/2 M
// drivers): a simulated ER dispenser on a pseudo-terminal, the driver
// from the table by its type, its controllers on the poller. The line's
// waits run on the real clock, as the far end answers in real time; the
// pumps' own clock stays the fake one, 10 ms a cycle, and each cycle gives
// the line a few ms.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/drivers/kienzle/simulator/kienzle_er_simulator.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::kienzle {

class RealLineClock : public LineTiming {
public:
    RealLineClock() { previous_ = SetLineTiming(this); }
    ~RealLineClock() override { SetLineTiming(previous_); }
    std::int64_t TickMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    LineTiming* previous_;
};

class TErLineStation {
public:
    TErLineStation(const std::string& name, int comNumber, int type, const std::string& params,
                   const std::vector<pumps::testing::TScenarioRunner::Point>& points)
        : table_(os::testing::FreshTestFolder(name), comNumber, sim_.SlavePath())
    {
        runner_ = std::make_unique<pumps::testing::TScenarioRunner>(type, params, comNumber, points);
        runner_->SetAfterCycle([] {
            pumps::testing::FakeTime::AdvanceMs(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        });
    }
    ~TErLineStation()
    {
        runner_.reset();
        sim_.Stop();
    }
    TErLineStation(const TErLineStation&) = delete;
    TErLineStation& operator=(const TErLineStation&) = delete;

    TErKienzleSimulator& Sim() { return sim_; }
    pumps::testing::TScenarioRunner& Runner() { return *runner_; }

private:
    pumps::testing::FakeTime time_;
    pumps::testing::FakePacing pacing_;
    RealLineClock lineClock_;
    TErKienzleSimulator sim_;
    pumps::testing::ComTable table_;
    std::unique_ptr<pumps::testing::TScenarioRunner> runner_;
};

}  // namespace pumps::kienzle
