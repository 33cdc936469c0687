// PumpControl GC21 XP (type 58) and GC22 (type 59) units: one unit per
// pump address with up to two nozzles, byte packets (gc_frame.h), every
// order sent as money scaled by the unit's decimal-point setting. The two
// types differ only in their line defaults (4800 8-1 with the port's
// parity; 9600 8E1).
//
// One poll: the decimal point and version once (again after a link
// loss), status S and authorisation state A, the volume while fuelling
// (S 3 or 4), then by S and the state:
//   2 idle, nozzle hung   8 nozzle lifted   3 fuelling   4 finished
//   5 programming mode (link lost)          6 error ("GC-" and the code)
// The price goes out once the unit is idle; the order when the nozzle is
// lifted in psStarting; a finished fuelling is closed (authorise 2).
// Fuelling nobody ordered becomes an overflow with all of its volume;
// 20 ml beyond the dose becomes a pending overflow that keeps the sale
// at the dose.
//
// ErrorCount rises before every exchange and falls to 0 after a good one;
// the fifth failure in a row reopens the port and from the fifth on each
// failing cycle reports the link lost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/ex_pump_controller.h"
#include "devices/pumps/drivers/extended/gc/gc_frame.h"

namespace pumps::gc {

class TGcPumpController : public extended::TExPumpControllerLocal {
public:
    using TExPumpControllerLocal::TExPumpControllerLocal;

    std::string GetLogTag() const override { return "GC21XP"; }
    std::string GetLogPrefix() const override;
    extended::ExDefaults GetDefaults() const override;
    void ReadParams(const std::string& params) override;
    void Setup() override { DecimalPointPos = -1; }
    void PollDevice() override;
    void CounterRead() override;
    void LinkLost() override;
    void DoDisableCustomerStart() override;

    // One command; the answer's data. Raises EGcError.
    std::vector<std::uint8_t> Exchange(std::uint8_t command, const std::vector<std::uint8_t>& params = {});

    std::uint16_t FirmwareVersion = 0;
    int ErrorCount = 0;
    int DecimalPointPos = -1;
    bool NozzleHungUp = false;
    bool ForceNozzleDown = false;
    std::int32_t OverflowBase = 0;
    bool AutoDeauthorize = true;
    // Waits of the exchange; tests shorten them.
    std::int32_t PauseMs = 20;
    std::int32_t HeaderTimeoutMs = 3000;
    std::int32_t DataTimeoutMs = 500;
    std::int32_t DrainByteMs = 10;

private:
    void Cycle();
    std::uint8_t ReadStatus();
    std::uint8_t ReadAuthState();
    void SendPrice();
    void SendOrder();
    void Authorise(std::uint8_t type);
    void RemoveAuthorisation(bool ackRequired);
    void Finish();
    void ReadStatuses();

    std::uint8_t S = 0;
    std::uint8_t A = 0;
};

class TGcPumpDriver : public extended::TExPumpDriver {
public:
    using TExPumpDriver::TExPumpDriver;
    std::unique_ptr<extended::TExPumpControllerLocal> NewControllerObject() override;
    std::int32_t GetDefaultMaxDose() const override { return 999990; }
};

class TGc21XpPumpDriver : public TGcPumpDriver {
public:
    using TGcPumpDriver::TGcPumpDriver;
    const PumpDriverClass& Class() const override;
    void SetDefaultComParams(core::TComPort& port) override;
};

class TGc22PumpDriver : public TGcPumpDriver {
public:
    using TGcPumpDriver::TGcPumpDriver;
    const PumpDriverClass& Class() const override;
    void SetDefaultComParams(core::TComPort& port) override;
};

extern const PumpDriverClass kGc21XpPumpDriverClass;
extern const PumpDriverClass kGc22PumpDriverClass;

}  // namespace pumps::gc
