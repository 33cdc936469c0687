// The Wayne Dresser DART driver (pump type 19), the Europump driver (55,
// the same driver with its controllers in S4 mode) and their controller of
// one nozzle, optionally with a satellite nozzle of the same side and fuel
// treated as the same fuelling point. With the key meks the driver makes
// Meksan controllers (dart_meksan.h) instead.
//
// One PollDevice cycle, holding the port's access:
//   Exchange -> not ready: end -> status 0: end -> link restored ->
//   first contact: idle (a running filling is stopped) -> nozzle state ->
//   alarm: error states, end -> volume and dose end -> by state:
//     idle      customer start when allowed and the nozzle is up
//     starting  nozzle must hang: can't start; 4: output; 1: authorise;
//               other: reset the dispenser (once)
//     stopping  stop once, close the transaction at status 5
//     pausing   suspend at 4, paused at 8; resuming: resume at 8, output at 4
// A failed cycle reopens the port at the fifth failure in a row and loses
// the link from the tenth; the state machine does not run in it.
//
// Volumes are ml; the dispenser's price of a nozzle is the price in force
// times PriceFactor (pm / pd, fixed point of four decimals).
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/drivers/dart/dart_connection.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::dart {

class TWayneDresserPumpDriver : public TPumpDriver {
public:
    TWayneDresserPumpDriver(core::TComChannel* port, const std::string& params);
    ~TWayneDresserPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
    // Europump: every controller in S4 mode.
    virtual bool AlwaysS4() const { return false; }

    static constexpr std::int32_t kMaxDoseMl = 999990;
};

class TEuropumpPumpDriver : public TWayneDresserPumpDriver {
public:
    using TWayneDresserPumpDriver::TWayneDresserPumpDriver;
    const PumpDriverClass& Class() const override;
    bool AlwaysS4() const override { return true; }
};

extern const PumpDriverClass kWayneDresserPumpDriverClass;
extern const PumpDriverClass kEuropumpPumpDriverClass;

class TWayneDresserPumpController : public TPumpControllerLocal {
public:
    explicit TWayneDresserPumpController(TWayneDresserPumpDriver* driver, bool meksan = false);
    ~TWayneDresserPumpController() override;

    // Joins the dispenser's connection and reads the keys; raises a driver
    // error for an address or nozzle the line cannot carry.
    void Init(const PumpControllerDesc& desc);
    // The controller leaves its connection (its driver is going).
    void LeaveConnection();

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMinDose() override { return Millilitres(MinDose); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    bool IsCustomerStartEnabled() override;
    void PollDevice() override;
    void DoReset() override;
    void DoStart() override;
    void DoRestart() override;
    void DoSetPrice() override;
    void DoAcquireCounter() override;
    void CounterRead() override;

    void ApplyS4Mode();
    void Authorise();
    void CheckDoseEnd();
    void ResetIfAllowed();
    bool OwnNozzleOut() const;
    bool OwnNozzleMustHang() const;
    void LogStateChange(const char* direction);
    // The price the dispenser gets for the price in force.
    rtl::Currency DispenserPrice(rtl::Currency price) const;

    TWDConnection* Connection = nullptr;
    std::int64_t LastCounterRequest = 0;
    bool PresetOnNozzleUp = false;
    bool ResetOnNozzleUp = false;
    std::uint8_t LoggedState = 0;
    std::uint8_t LoggedNozzleState = 0;
    int SatelliteNozzle = -1;
    std::int64_t PriceDivider = 10000;
    std::int64_t PriceMultiplier = 10000;
    std::int64_t PriceFactor = 10000;
    bool NoFractionalDose = false;
    std::int32_t MinDose = 10;
    bool CustomerStart = false;
    std::int32_t CustomerStartVolume = 999990;
    double CustomerStartAmount = 0;
    bool CustomerStartPending = false;
    bool CloseAtDose = false;
    const bool Meksan;

protected:
    // The connection's volume; while a closing waits for the filled volume
    // (-1 on a Meksan line) the last one stays.
    std::int32_t ConnectionVolume() const;
    // One cycle after the exchange; errors go to the caller.
    void Cycle();
    void Stopping();
    void Log(int level, const std::string& text) const;
    // Reads a price factor key (pd, pm) as fixed point of four decimals.
    std::int64_t ReadFactor(const char* key, const char* what);

private:
    TWayneDresserPumpDriver* driver_;
};

}  // namespace pumps::dart
