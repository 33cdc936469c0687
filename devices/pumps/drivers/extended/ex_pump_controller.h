// The extended local controller and its driver: the common base of the
// later serial pump drivers (Nova and those beside it under this folder).
// It gives every such driver three things it would otherwise repeat:
//   - one set of parameter keys read from the driver's parameter text, on
//     top of defaults each driver gives as one row (GetDefaults);
//   - dose limits, dose quantum and price and money multipliers that
//     override the base controller's answers;
//   - a compact change log: state, nozzle, overflow and totaliser changes,
//     written only when something changed, marked "<" for a change the
//     station's request made and ">" for one the pump reported.
//
// Order of a controller's life (TExPumpDriver::CreateController):
//   NewControllerObject -> LoadDefaults -> Init -> ReadParams -> Setup ->
//   AddController ... polled ... Cleanup -> removed.
// LoadDefaults stands apart from the constructor because a base constructor
// cannot reach the subclass's GetDefaults.
//
// The keys are applied in a fixed order, a later step overriding an earlier
// one (ReadParams); the order of the keys inside the text does not matter.
//
// Threads: everything here runs on the poller thread of the driver's line,
// as the base controller's handlers do; the log locks itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "platform/rtl/format.h"

namespace core {
class TComPort;
}

namespace pumps::extended {

// Option flag bits this base sets or clears (the controller flags word).
constexpr std::uint32_t kOptFractions = kCapTotaliserTwoDecimals;   // 0x0001
constexpr std::uint32_t kOptPause = kCapPause | kCapResume;         // 0x000C
constexpr std::uint32_t kOptCounter = kCapTotaliserReadable;        // 0x0020
constexpr std::uint32_t kOptConfirmStart = kCapForceOutput;         // 0x0040
constexpr std::uint32_t kOptMoneyDose = kCapMoneyDose;              // 0x0200
constexpr std::uint32_t kOptCounterSettable = kCapTotaliserSettable;  // 0x0800
// The pump panel's second money-dose bit, cleared together with 0x0200.
constexpr std::uint32_t kOptMoneyDose2 = 0x2000;

// The dose values and flags a driver starts from.
struct ExDefaults {
    std::int32_t doseQuantum = 0;
    std::int32_t minDose = 0;
    std::int32_t minRestDose = 0;
    std::int32_t maxDose = 0;
    std::uint32_t flags = 0;
};

class TExPumpControllerLocal : public TPumpControllerLocal {
public:
    explicit TExPumpControllerLocal(TPumpDriver* driver);

    // The driver's defaults into the dose fields and the whole flags word.
    void LoadDefaults();

    // ---- New virtual operations ----
    virtual std::string GetLogTag() const = 0;
    virtual std::string GetLogPrefix() const = 0;
    virtual ExDefaults GetDefaults() const = 0;
    // Applies the keys of the driver's parameter text (see the .cpp).
    virtual void ReadParams(const std::string& params);
    // Once after ReadParams; drivers take their shared connection here.
    virtual void Setup() {}
    // Once before the driver removes the controller.
    virtual void Cleanup() {}

    // ---- Overrides ----
    Millilitres GetMaxDose() override;
    Millilitres GetMinDose() override;
    Millilitres GetMinRestDose() override;
    Millilitres GetDoseQuantum() override;
    void DoDeactivate() override;
    void DoForceOutput() override;
    void DoSetPrice() override;
    void DoDisable() override;

    // ---- Logging: never raises ----
    void LogMsg(int level, const std::string& text);
    void LogMsg(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args);
    // One line of what changed since the last call, or none.
    void LogStateChange(bool byRequest);
    void LogCounterStateChange(bool byRequest);
    bool IsStartConfirmationNeeded() const { return (Capabilities & kOptConfirmStart) != 0; }

    // ---- Fields (poller thread) ----
    std::uint8_t LoggedState = psNone;
    std::uint8_t LoggedNozzleState = nsDown;
    std::int32_t LoggedVolume = 0;
    std::int32_t LoggedOverflow = 0;
    std::uint8_t LoggedCounterState = pcsUninitialized;
    std::int32_t DoseQuantum = 0;
    std::int32_t MinDose = 0;
    std::int32_t MinRestDose = 0;
    std::int32_t MaxDose = 0;
    double PriceMultiplier = 1.0;
    double CostMultiplier = 1.0;
    bool InverseNozzle = false;
    bool AlwaysVolume = false;
    bool AlwaysCost = false;
    bool StartConfirmed = false;
};

class TExPumpDriver : public TPumpDriver {
public:
    TExPumpDriver(core::TComChannel* port, const std::string& params);
    // Cleanup of every controller still held.
    ~TExPumpDriver() override;

    // The driver's own line defaults, before the parameter text's line keys.
    virtual void SetDefaultComParams(core::TComPort& port) = 0;
    virtual std::unique_ptr<TExPumpControllerLocal> NewControllerObject() = 0;
    // The largest dose in ml when the parameter text has no mxd.
    virtual std::int32_t GetDefaultMaxDose() const = 0;

    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    void RemoveController(TPumpControllerLocal* controller) override;
    Millilitres GetMaxDose() override;
};

}  // namespace pumps::extended
