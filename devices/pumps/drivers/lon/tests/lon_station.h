// A station of one IFSF dispenser on the simulated LON network, driven
// through the driver table and the poller: the driver of the type with the
// adapter class "SIMLON", its controllers on the scenario runner, and a
// pass of the poller every half second of the test clock, after which the
// dispenser moves its fuelling on and sends its heartbeat when due.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/drivers/lon/simulator/ifsf_simulator.h"
#include "devices/pumps/ifsf_pump.h"
#include "devices/pumps/ldv_drivers.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/build_paths.h"

namespace pumps::lon::testing {

constexpr int kNode = 5;
constexpr int kCycleMs = 500;

class LonStation {
public:
    // How the adapter reaches the network: the in-process adapter class,
    // or the WLDV32 class over the tests' adapter library and a
    // pseudo-terminal.
    enum class Through { Process, Pty };

    // Nozzle n of fuelling point 1 is controller n - 1 (address 1n).
    LonStation(int type, const std::string& params, int nozzles = 1,
               const std::function<void(TIfsfDispenserSim&)>& setup = {}, Through through = Through::Process)
        : sim_(net_.AddDispenser(kNode, 2))
    {
        // Nothing runs yet: the settings and controls need no lock.
        if (setup) setup(sim_);
        std::vector<pumps::testing::TScenarioRunner::Point> points;
        for (int n = 1; n <= nozzles; ++n) points.push_back({10 + n, n, rtl::Currency::FromDouble(48.50), kNode});
        std::string text = "drv:SIMLON;dev:SIM";
        if (through == Through::Pty) {
            farEnd_ = std::make_unique<TLonPtyFarEnd>(net_);
            bound_ = RebindWldvLibrary(NR_PTY_WLDV_PATH);
            text = "drv:WLDV32;dev:" + farEnd_->SlavePath();
            // The shared adapter the driver will take, with the short
            // passes of the tests.
            adapter_ = GetLtaDriver("WLDV32", farEnd_->SlavePath());
            adapter_->PassMs = 1;
            adapter_->ResetPollMs = 1;
        }
        text += std::string(params.empty() ? "" : ";") + params;
        runner_ = std::make_unique<pumps::testing::TScenarioRunner>(type, text, 30, points);
        runner_->SetAfterCycle([this] {
            pumps::testing::FakeTime::AdvanceMs(kCycleMs);
            net_.Tick();
        });
        net_.Tick();
        ready_ = (through == Through::Process || bound_) && WaitReady();
    }
    ~LonStation()
    {
        runner_.reset();
        if (adapter_ != nullptr) ReleaseLtaDriver(adapter_);
        farEnd_.reset();
    }
    TLonPtyFarEnd* FarEnd() { return farEnd_.get(); }

    bool Ready() const { return ready_; }
    TIfsfNetwork& Net() { return net_; }
    TIfsfDispenserSim& Sim() { return sim_; }
    pumps::testing::TScenarioRunner& Runner() { return *runner_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
    TIfsfPumpController& Ifsf(size_t i = 0) { return dynamic_cast<TIfsfPumpController&>(runner_->Controller(i)); }
    PumpStatus Status(size_t i = 0)
    {
        PumpStatus s;
        runner_->Controller(i).GetStatus(s);
        return s;
    }
    // The writes of one identifier to the database at the address.
    std::vector<TIfsfValue> Written(const std::string& address, int id)
    {
        std::vector<TIfsfValue> out;
        for (const TSimWrite& w : sim_.Writes()) {
            if (w.address == address && w.id == id) out.push_back(w.value);
        }
        return out;
    }

    // Activation until idle.
    bool Activate(size_t i = 0)
    {
        Controller(i).PostActivate(rtl::Currency::FromDouble(48.50));
        return runner_->CycleUntilState(i, psIdle, 200);
    }
    // A start, the nozzle lifted, until output.
    bool StartAndLift(const PumpDose& dose, int nozzle = 1, size_t i = 0)
    {
        Controller(i).PostStart(1, dose);
        if (!runner_->CycleUntilState(i, psStarting)) return false;
        runner_->Cycle(2);
        sim_.Lift(nozzle);
        return runner_->CycleUntilState(i, psOutput);
    }
    // The nozzle hung up and the sale taken: idle again.
    bool Finish(size_t i = 0)
    {
        sim_.Hang();
        runner_->Cycle(2);
        Controller(i).SetRequest(prReset);
        return runner_->CycleUntilState(i, psIdle, 100);
    }
    bool SawRunningVolume(std::int32_t below, size_t i = 0)
    {
        for (const auto& p : runner_->Statuses(i)) {
            if (p.state == psOutput && p.dispensed > 0 && p.dispensed < below) return true;
        }
        return false;
    }

private:
    // The adapter's node is configured before the first pass.
    bool WaitReady()
    {
        auto* driver = dynamic_cast<TIFSFPumpDriver*>(&runner_->Driver());
        if (driver == nullptr || driver->Adapter == nullptr) return false;
        for (int i = 0; i < 20000 && !driver->Adapter->IsReady(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return driver->Adapter->IsReady();
    }

    pumps::testing::FakeTime time_;
    pumps::testing::FakePacing pacing_;
    TIfsfNetwork net_;
    TIfsfDispenserSim& sim_;
    std::unique_ptr<TLonPtyFarEnd> farEnd_;
    std::unique_ptr<pumps::testing::TScenarioRunner> runner_;
    TPcltaDriver* adapter_ = nullptr;
    bool bound_ = false;
    bool ready_ = false;
};

}  // namespace pumps::lon::testing
