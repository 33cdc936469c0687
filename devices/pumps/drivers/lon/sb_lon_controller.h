// The Scheidt&Bachmann IFSF dispensers over LON, pump type 34. Every
// controller is one logical nozzle of a fuelling point (address 23: point
// 2, nozzle 3) on the dispenser whose LON node is its side; the
// dispenser's controllers share one dispenser driver and its
// initialisation, then each follows its fuelling point's FP_State and the
// lifted-nozzle mask:
//   CALLING and a start asked: fuelling mode, price, preset, release
//   STARTED / FUELLING: output, the running volume from Current_Volume
//   IDLE again: the payable transaction read and cleared (or, when none
//     comes within 5 s, the volume read and the last two buffers cleared)
//   a stop suspends and terminates the fuelling point.
//
// Keys (besides dev, drv and dtn of the base): pf price factor (1.0; a
// text that is no number refuses the controller, so prices never go out
// scaled by a guess), dm no money doses, nd no fuelling mode per point,
// cpt "0": keep the previous transactions, rpc close the point after each
// output (a number: 2 on every poll), fix1 FP_State reports ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/lon/lon_pump_controller.h"
#include "devices/pumps/ifsf_pump.h"

namespace pumps::lon {

class TSBLonPumpDriver : public TIFSFPumpDriver {
public:
    using TIFSFPumpDriver::TIFSFPumpDriver;

    const PumpDriverClass& Class() const override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    std::unique_ptr<TDspDriver> CreateDspDriver(int node) override;
    std::unique_ptr<TIfsfPumpController> NewController(const PumpControllerDesc& desc) override;
};

extern const PumpDriverClass kSBLonPumpDriverClass;

class TSBLonPumpController : public TLonPumpController {
public:
    explicit TSBLonPumpController(TSBLonPumpDriver* driver);

    void DoStart() override;
    void DoStartWithPrice() override;
    void DoRestart() override;
    void CounterRead() override;

    bool TrackVolume = false;
    bool NozzleDownSeen = false;
    double PriceFactor = 1.0;
    bool KeepPrevTransactions = false;
    bool FmPerFp = true;
    int CloseAfterOutput = 0;

private:
    void Step() override;
    bool Initialise() override;
    bool ReadInfo();
    bool ClearTransDbs();
    void NozzleUpdate(int mask);
    void FuellingPoint(int st, int prev);
    void StartSequence();
    bool CloseTransaction();
    bool ClearPrevious();
    void TakeVolume(TDeviceDb* db, int id);
    void EndOfOutput();
    void CloseAfter();
    void Ready();
    void InvalidateFm();
    void LogState() override;
    TDeviceDb* Ln();

    int loggedState_ = -1;
    int loggedNozzle_ = -1;
    std::int32_t loggedVolume_ = 0;
    std::int32_t loggedOverflow_ = 0;
    int loggedAwaiting_ = 0;
};

}  // namespace pumps::lon
