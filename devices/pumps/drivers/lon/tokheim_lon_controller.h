// The Tokheim IFSF dispensers over LON, pump type 35: the building blocks
// of the Scheidt&Bachmann LON driver (sb_lon_controller.h) with Tokheim's
// own rules. Every poll of a controller runs the dispenser's
// initialisation until it is whole (only the dispenser's info lines are
// logged once for all its controllers), then follows FP_State:
//   CALLING and a start asked: allowed nozzles, price, preset, release
//   FUELLING: the volume from Current_Volume as the dispenser gives it
//   IDLE again: a payable or locked transaction read and cleared, or,
//     when none comes within 5 s, the last Current_Volume taken
//   a stop suspends, then terminates the fuelling point.
//
// Keys (besides dev, drv and dtn of the base): am money doses, pf price
// factor (a text that is no number refuses the controller), pm and pd its
// multiplier and divisor (either replaces pf), ud the fill-up preset in
// ml (999990), pi and fm the product and fuelling mode of the price, an
// the allowed nozzle mask (hexadecimal), sfm the fuelling mode count
// written when the dispenser reports none, dct the transaction buffers
// left as they are at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/lon/lon_pump_controller.h"
#include "devices/pumps/ifsf_pump.h"

namespace pumps::lon {

class TTokheimLonPumpDriver : public TIFSFPumpDriver {
public:
    using TIFSFPumpDriver::TIFSFPumpDriver;

    const PumpDriverClass& Class() const override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    std::unique_ptr<TIfsfPumpController> NewController(const PumpControllerDesc& desc) override;
};

extern const PumpDriverClass kTokheimLonPumpDriverClass;

class TTokheimLonPumpController : public TLonPumpController {
public:
    explicit TTokheimLonPumpController(TTokheimLonPumpDriver* driver);

    double PriceFactor = 1.0;
    std::int32_t FillUpVolume = 999990;
    int AllowedNozzles = -1;
    int FmCount = 0;
    bool HasFmCount = false;
    bool KeepTransactions = false;
    std::int64_t PriceProduct = 0;
    int PriceMode = 1;

private:
    void Step() override;
    bool Initialise() override;
    bool ReadInfo();
    bool ClearTransDbs();
    void NozzleUpdate(int mask);
    void FuellingPoint(int st, int prev);
    void StartSequence();
    bool CloseTransaction();
    void TakeVolume(double litres);
    void EndOrReady();
    void LogState() override;

    std::int32_t lastVolume_ = 0;
    int loggedState_ = -1;
};

}  // namespace pumps::lon
