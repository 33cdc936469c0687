// The scenario runner of the protocol drivers' end-to-end tests and the
// bench: a driver made from the driver table by its type code and
// parameter text, its controllers on a pump poller run on the caller's
// thread, and every status they publish recorded by an observer, so a test
// checks the states a pump passed through rather than only where it ended.
//
// The standard script (RunStandardScript) drives the first controller
// through what every dispenser must do: price, start by volume and by
// money, lift, authorisation, running volume, final volume and totals,
// stop, silence through the port's reopening and the link's loss, and
// recovery with the cut filling ending at its volume. The far end is
// reached through ScriptDevice, which each protocol's simulator implements.
//
// Clocks are the caller's: tests install the fake pump clock, pacing and
// line timing first, and advance time in the after-cycle hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "devices/pumps/pump_poller.h"

namespace pumps::testing {

// A COM port that counts its reopenings.
class TScenarioPort : public core::TComPort {
public:
    void Reopen() override
    {
        ++reopens;
        core::TComPort::Reopen();
    }
    int reopens = 0;
};

class TScenarioRunner {
public:
    struct Point {
        int address;
        int nozzle;
        rtl::Currency price;
        // 0: a fuelling point of its own (the point's number).
        int fuelingPoint = 0;
    };
    // The driver of typeCode from the driver table on COM<comNumber + 1>
    // (which the caller maps to a device), its controllers and a poller.
    TScenarioRunner(int typeCode, const std::string& params, int comNumber, const std::vector<Point>& points);
    ~TScenarioRunner();
    TScenarioRunner(const TScenarioRunner&) = delete;
    TScenarioRunner& operator=(const TScenarioRunner&) = delete;

    TPumpDriver& Driver() { return *driver_; }
    TPumpControllerLocal& Controller(size_t i) { return *controllers_.at(i); }
    size_t Count() const { return controllers_.size(); }
    TScenarioPort& Port() { return port_; }
    TPumpPoller& Poller() { return *poller_; }

    void SetAfterCycle(std::function<void()> hook) { afterCycle_ = std::move(hook); }
    // One poller pass, then the after-cycle hook.
    void Cycle(int count = 1);
    bool CycleUntil(size_t i, const std::function<bool(const PumpStatus&)>& done, int limit = 60);
    bool CycleUntilState(size_t i, std::uint8_t state, int limit = 60);

    // Published statuses of a controller in order; States drops repeats.
    std::vector<PumpStatus> Statuses(size_t i);
    std::vector<std::uint8_t> States(size_t i);
    bool Saw(size_t i, std::uint8_t state);
    void ClearObserved();

private:
    TScenarioPort port_;
    std::unique_ptr<TPumpDriver> driver_;
    std::vector<TPumpControllerLocal*> controllers_;
    std::unique_ptr<TPumpPoller> poller_;
    std::function<void()> afterCycle_;
    std::mutex lock_;
    std::vector<std::vector<PumpStatus>> observed_;
};

// The far end as the standard script drives it.
class ScriptDevice {
public:
    virtual ~ScriptDevice() = default;
    virtual void Lift(int address, int nozzle) = 0;
    virtual void Hang(int address) = 0;
    virtual void SetSilent(bool silent) = 0;
    virtual void SetFlow(int address, std::int32_t mlPerPoll) = 0;
    // The price the dispenser holds for the nozzle, minor units.
    virtual std::int64_t DevicePrice(int address, int nozzle) = 0;
    virtual std::int32_t DeviceVolume(int address) = 0;
    virtual std::int64_t DeviceTotaliser(int address, int nozzle) = 0;
    // A protocol whose prices reach the dispenser only with a start (in the
    // release of a lifted nozzle): the script checks the price after the
    // first filling instead of before it.
    virtual bool PricesWithStart() const { return false; }
    // The protocol reads no totals: the script expects them unavailable.
    virtual bool HasTotals() const { return true; }
    // The dispenser closes a delivery only once its nozzle is hung: the
    // script hangs it when the delivery has reached its volume (or was
    // stopped) before it waits for the end state.
    virtual bool EndsAtHang() const { return false; }
    // The port's reopenings a silence brings before the link is lost (a
    // protocol that never reopens: 0).
    virtual int SilenceReopens() const { return 1; }
};

struct ScriptResult {
    std::vector<std::string> failures;
    bool Check(bool ok, const std::string& what)
    {
        if (!ok) failures.push_back(what);
        return ok;
    }
    std::string Text() const;
};

// The first controller's address and nozzle; prices in money.
ScriptResult RunStandardScript(TScenarioRunner& runner, ScriptDevice& device);

}  // namespace pumps::testing
