// The Scheidt&Bachmann end-to-end fixture: the simulated adapter and
// dispenser behind a COM number, the fake clocks, and the simulator as the
// standard script's device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/bachmann/bachmann_connection.h"
#include "devices/pumps/drivers/bachmann/simulator/bachmann_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::bachmann::testing {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// The price a Scheidt&Bachmann dispenser holds is the one of its last start
// request: the protocol carries no price setting of its own.
class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TBachmannSimulator& sim) : sim_(sim) {}
    void Lift(int, int nozzle) override { sim_.Lift(nozzle); }
    void Hang(int) override { sim_.Hang(); }
    // Silence is a fault on the simulated line and not a change in the dispenser model; ClearFault
    // ends it.
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int, std::int32_t ml) override { sim_.SetFlow(ml); }
    std::int64_t DevicePrice(int, int nozzle) override { return sim_.StartPrice(nozzle); }
    std::int32_t DeviceVolume(int) override { return sim_.Model().Volume(); }
    std::int64_t DeviceTotaliser(int, int nozzle) override { return sim_.Model().Totaliser(nozzle); }
    bool PricesWithStart() const override { return true; }

private:
    // Not owned: the simulator must outlive this device.
    TBachmannSimulator& sim_;
};

// Type code 14 runs at 9600 baud and every other code at 2400, both with 8 data bits, no parity
// and one stop bit.
inline pumps::testing::LineSettings SettingsOf(int typeCode)
{
    return {typeCode == 14 ? 9600u : 2400u, 8, os::SerialParity::None, os::SerialStopBits::One};
}

// One complete test bench. The driver opens COM 44, which the table maps to the simulator's end of
// the line, while the script acts on the same simulator through Device().
class BachmannStation {
public:
    static constexpr int kCom = 44;

    BachmannStation(const std::string& name, int typeCode, const std::string& params,
                    std::vector<TScenarioRunner::Point> points, int adapterAddress = 1, bool adapterMute = false)
        : sim_(adapterAddress, 4, SettingsOf(typeCode)),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        // The same parameter string configures the driver and the simulated line, so both agree on
        // whether sent bytes come back.
        const bool echo = params.find("nm") == std::string::npos;
        sim_.Line().SetEcho(echo);
        // Without echo the station clears its input after each adapter
        // request: the adapter answers after its turn-around.
        if (!echo) sim_.SetAnswerDelayMs(5);
        sim_.SetAdapterMute(adapterMute);
        // Connections live outside the station, so they are dropped before the runner is built and
        // again at the end; one test does not inherit those of another.
        ClearConnections();
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom, points);
        // Each cycle moves both fake clocks by 100 ms, so ten cycles pass for one second. The hook
        // captures this station, which is why the runner must not outlive it.
        runner_->SetAfterCycle([this] {
            FakeTime::AdvanceMs(100);
            timing_.AdvanceMs(100);
        });
    }
    ~BachmannStation()
    {
        // The runner goes first, while the line, the clocks and the connections its controllers
        // use still exist.
        runner_.reset();
        sim_.Line().Stop();
        ClearConnections();
    }

    TBachmannSimulator& Sim() { return sim_; }
    FakeLineTiming& Timing() { return timing_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
    // Activates every controller before waiting for any, then cycles until each is idle. Returns
    // false at the first one that does not get there.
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
    // Members are built in this order: sim_ must precede table_, which takes its slave path, and
    // device_, which refers to it. The fakes come first and so are destroyed last.
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TBachmannSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

inline TScenarioRunner::Point Point(int address, int nozzle, double price = 50.0)
{
    return {address, nozzle, rtl::Currency::FromDouble(price)};
}

}  // namespace pumps::bachmann::testing
