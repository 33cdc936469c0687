// The maker's pump controllers end to end: simulated controllers on a
// pseudo-terminal, the driver from the table, its controllers on the
// poller, checked through the published statuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/nirt/nirt_controller.h"
#include "devices/pumps/drivers/nirt/simulator/nirt_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::nirt {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TNirtSimulator& sim) : sim_(sim) {}
    void Lift(int address, int nozzle) override { sim_.Lift(address, nozzle); }
    void Hang(int address) override { sim_.Hang(address); }
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int address, std::int32_t ml) override { sim_.SetFlow(address, ml); }
    std::int64_t DevicePrice(int address, int nozzle) override { return sim_.Model(address).Price(Nozzle(nozzle)); }
    std::int32_t DeviceVolume(int address) override { return sim_.Model(address).Volume(); }
    std::int64_t DeviceTotaliser(int address, int nozzle) override { return sim_.Model(address).Totaliser(Nozzle(nozzle)); }
    // A one-side device keeps its one nozzle as nozzle 1.
    bool multi = false;

private:
    int Nozzle(int nozzle) const { return multi ? nozzle : 1; }
    TNirtSimulator& sim_;
};

constexpr int kCom = 44;

class NirtStation {
public:
    NirtStation(const std::string& name, int typeCode, const std::string& params, std::vector<TScenarioRunner::Point> points,
                std::vector<int> addresses = {1}, int nozzles = 1)
        : sim_(addresses, nozzles, typeCode == 36),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        device_.multi = typeCode == 36;
        sim_.Line().SetEcho(params.find("nm") == std::string::npos);
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~NirtStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TNirtSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TPumpControllerLocal& Controller(size_t i = 0) { return runner_->Controller(i); }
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
    TNirtSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TScenarioRunner::Point Point(int address, int nozzle, double price = 50.0)
{
    return {address, nozzle, rtl::Currency::FromDouble(price)};
}

TEST(NirtEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        int code;
        std::string params;
    };
    const Case cases[] = {
        {"one side with echo", 8, ""},
        {"one side without echo", 8, "nm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NirtStation station(std::string("nirt_script_") + std::to_string(c.code) + c.params, c.code, c.params, {Point(1, 1)});
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), c.code);
        pumps::testing::ScriptOptions options;
        options.priceWithStart = true;
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device(), options);
        EXPECT_TRUE(result.failures.empty()) << result.Text();
    }
}

}  // namespace
}  // namespace pumps::nirt
