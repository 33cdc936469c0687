// The base of the IFSF pump types over LON: the pump driver opens the
// shared LonTalk adapter, keeps one dispenser driver per dispenser node
// (shared by every controller of that node on the adapter) and attaches
// each controller to it; the controller maps its address onto a fuelling
// point and logical nozzle (address 23: fuelling point 2, nozzle 3; its
// fuelling point's "side" is the dispenser's LON node), reports the lifted
// nozzle and reads the nozzle's volume totaliser. The vendor drivers add
// the fuelling itself.
//
// Driver parameters: dev (adapter device, "LON1"), drv (adapter class,
// "OLDV"), dtn (last byte of the transaction buffers' group address, "1",
// a whole number).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/ifsf_dispenser.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps {

class TIFSFPumpDriver : public TPumpDriver {
public:
    TIFSFPumpDriver(core::TComChannel* port, const std::string& params);
    ~TIFSFPumpDriver() override;

    // Takes the shared adapter; the first user gives its node the station's
    // identity (subnet 2, node 1, domain 01, no key) and opens it.
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    void RemoveController(TPumpControllerLocal* controller) override;
    virtual std::unique_ptr<TDspDriver> CreateDspDriver(int node);
    virtual std::unique_ptr<TIfsfPumpController> NewController(const PumpControllerDesc& desc) = 0;

    TPcltaDriver* Adapter = nullptr;

private:
    // The shared adapter of dev and drv, taken once (not opened).
    void TakeAdapter();
};

class TIfsfPumpController : public TPumpControllerLocal {
public:
    explicit TIfsfPumpController(TIFSFPumpDriver* driver);

    // "<node>.<fp>.<nozzle>", or "??.<fp>.<nozzle>" without a dispenser.
    virtual std::string GetIdent() const;
    virtual int GetFpNumber() const { return Address() / 10; }
    virtual int GetNozzleNumber() const { return Address() % 10; }
    virtual int NozzleAddress(int nozzle) const { return nozzle + GetFpNumber() * 10; }

    // The lowest nozzle of a valid, non-zero Log_Noz_State, as an address.
    std::int32_t GetLiftedNozzle() override;
    // The nozzle's Log_Noz_Vol_Total in ml, read afresh every time.
    void CounterRead() override;

    int NozzleMask() const;
    int GetFpState() const;
    void SetFpState(int value);

    TDspDriver* DspDriver = nullptr;
    int LastNozzleMask = 0;
    int AwaitingClose = 0;
    std::int64_t IdleSince = 0;
    TDeviceDb* CurrentTr = nullptr;
    TDeviceDb* PriceDb = nullptr;
};

// The dispenser driver of a node on an adapter, or nullptr.
TDspDriver* FindDspDriver(int node, const TPcltaDriver* adapter);

}  // namespace pumps
