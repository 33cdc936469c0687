// The Iskra family dispensers, pump types 37 (Искра), 42 (Топаз-103МК),
// 43 (Сапсан), 44 (ТИМ), 45 and 52 (УЗСГ-01, versions 3.01 and 3.03). One
// controller a nozzle, each with its own connection and fuelling point on
// the driver's line (iskra_point.h), one status poll a cycle.
//
// The variants differ only in settings, which are the rows of
// IskraVariants(); the driver's type picks a row, the keys topaz/tpz,
// sapsan, tim and uzsg may pick another.
//
// One PollDevice:
//   status poll -> link restored -> error code (not УЗСГ): "ИС-<code>",
//   psStoppedDueError during a delivery, else psError; in psResetting it
//   is confirmed -> by the dispenser state:
//     1 dose taken, waiting: start when asked | Сапсан: end | reset
//     3 delivering: volume, stop when stopping or beyond the dose
//     4, 9, 10 ended: volume, pause or finish
//     5 ready: price (УЗСГ), dose, idle
//     6 reset;  7 stopped: as 4 with the pause rule
//   -> nozzle state.
// A failed exchange ends the cycle; more than 10 in a row (УЗСГ 30) lose
// the link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/iskra/iskra_point.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::iskra {

// The settings of a variant.
struct TIskraVariant {
    int number;
    const char* name;
    std::int32_t maxDose;  // ml; 0: the driver's
    bool sapsan;           // a delivery ends on dispenser state 1
    bool tim;              // the volume counts up; dose order '9' with price and volume
    bool uzsg;
    bool stopReset;        // stop instead of reset for a delivery not started here
    bool noResetAfterDose;
    std::uint32_t flags;   // added to the capability word
    bool flowCheck;
};
const TIskraVariant& IskraVariant(int number);

// What a pump type of the family sets.
struct TIskraType {
    int code;
    int variant;
    int protocolVersion;     // УЗСГ only
    std::int32_t maxDose;    // the driver's, ml
};

class TIskraPumpDriver : public TPumpDriver {
public:
    TIskraPumpDriver(core::TComChannel* port, const std::string& params, const TIskraType& type,
                     const PumpDriverClass& driverClass);

    const PumpDriverClass& Class() const override { return class_; }
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(type_.maxDose); }
    const TIskraType& Type() const { return type_; }

private:
    const TIskraType& type_;
    const PumpDriverClass& class_;
};

extern const PumpDriverClass kIskraPumpDriverClass;
extern const PumpDriverClass kTopaz103mkPumpDriverClass;
extern const PumpDriverClass kSapsanPumpDriverClass;
extern const PumpDriverClass kTimPumpDriverClass;
extern const PumpDriverClass kUzsg301PumpDriverClass;
extern const PumpDriverClass kUzsg303PumpDriverClass;

class TIskraPumpController : public TPumpControllerLocal {
public:
    explicit TIskraPumpController(TIskraPumpDriver* driver);

    // Reads the keys, sets the variant and makes the connection and the
    // fuelling point.
    void Setup(const PumpControllerDesc& desc);

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMaxDose() override;
    Millilitres GetDoseQuantum() override;
    Millilitres GetMinDose() override;
    Millilitres GetMinRestDose() override;
    void PollDevice() override;
    void PollInactive() override;
    void DoStop() override;
    void DoDeactivate() override;
    void DoForceOutput() override;
    void DoSetPrice() override;
    void DoDisable() override;
    void CounterRead() override;

    TIskraFuellingPoint& Point() { return *point_; }
    TIskraConnection& Connection() { return *connection_; }
    const TIskraVariant& Variant() const { return *variant_; }
    std::int64_t Preset() const { return preset_; }
    std::int32_t Accepted() const { return accepted_; }
    // The price in force reached the dispenser.
    bool PriceWasSent() { return Shared()->PriceSent; }

    // The settings read from the keys.
    bool TrackErrors = false;      // tde
    bool StopReset = false;        // sr
    bool NoResetAfterDose = false; // ls
    bool CanPause = true;          // cp
    bool ConfirmStart = true;      // cfo
    bool ForceStart = false;       // fs
    std::int32_t DoseQuantum = 0;  // dq, 0: the base rule
    std::int32_t MaxDose = 0;      // mxd, 0: the variant's or the driver's
    std::int32_t OverflowThreshold = 100;
    std::int32_t AllowedFall = 0;
    std::int32_t FillUpLimit = 0;
    std::int32_t SettleMs = 0;
    bool FlowCheck = false;
    int ProtocolVersion = 0;

private:
    void Cycle();
    void UpdateVolume();
    void FinishDelivery(bool noReset);
    void SendDose();
    void Ended();
    bool OutputState() const;
    bool HasDose() const { return Limited && Dose > 0; }
    bool WithinDose() const;
    void GoIdle();
    std::int64_t PriceUnits(Currency price) const;
    void LogState(const char* marker);
    void Trace(const std::string& text);
    int LinkLimit() const;

    TIskraPumpDriver* driver_;
    const TIskraVariant* variant_;
    std::unique_ptr<TIskraConnection> connection_;
    std::unique_ptr<TIskraFuellingPoint> point_;
    std::int32_t accepted_ = 0;
    std::int64_t preset_ = 0;
    bool forceOutput_ = false;
    bool sampled_ = false;
    std::int64_t sampleTick_ = 0;
    bool settling_ = false;
    std::int64_t settleStart_ = 0;
    int idleCount_ = 0;
    std::uint8_t loggedState_ = 0xFF;
    std::int32_t loggedDispensed_ = -1;
    std::int32_t loggedOverflow_ = -1;
    std::uint8_t loggedCounter_ = 0xFF;
};

}  // namespace pumps::iskra
