// PK-Electronics pump concentrator, pump type 60: channels of up to four
// nozzles behind one concentrator, byte requests with an XOR check
// (pke_frame.h) at 9600 8N1. A status poll returns all four nozzles of a
// channel at once; the controllers of one side share what it returned
// through a state object (one per port, channel, address and side).
//
// The driver stands on the plain pump driver, the controller on the
// extended one with its defaults row; the parameter keys of the extended
// controller are not read for this type.
//
// One poll: status; nothing more while the channel is absent, has no link
// or is run from the console; then by the state: idle after a reset (any
// running nozzle of the side stopped, the price set), the start with its
// volume and amount once this nozzle is lifted (psCantStart while another
// nozzle of the side is), the running volume and the end when the nozzle
// is ready. A result code other than 0 gives psStoppedDueError "PKE-<code>".
//
// The tenth failed exchange in a row, and every one after it, reports the
// link lost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/ex_pump_controller.h"
#include "devices/pumps/drivers/extended/pke/pke_frame.h"

namespace pumps::pke {

class TPKElectronicsPumpState {
public:
    std::string PortName;
    int Channel = 0;
    int Address = 0;
    int Side = 0;
    // Per nozzle 1..4: the side of the controller that owns it (0: none)
    // and the status last decoded.
    std::array<int, kNozzles> Owner{};
    std::array<TNozzleStatus, kNozzles> Nozzles{};
    int Users = 0;
};

// The name the state objects key on: a VEXA7 port's endpoint, else the
// COM number.
std::string PortNameOf(core::TComChannel* port);

class TPKElectronicsPumpController : public extended::TExPumpControllerLocal {
public:
    using TExPumpControllerLocal::TExPumpControllerLocal;
    ~TPKElectronicsPumpController() override;

    std::string GetLogTag() const override { return "PKE"; }
    std::string GetLogPrefix() const override;
    extended::ExDefaults GetDefaults() const override;
    void PollDevice() override;
    std::int32_t GetLiftedNozzle() override;
    void Attach(TPKElectronicsPumpState* state);

    TPKElectronicsPumpState* SharedState() const { return state_; }
    int ErrorCount = 0;
    bool Started = false;
    // The silence that ends an answer; tests shorten it.
    std::int32_t SilenceMs = 200;

private:
    std::vector<std::uint8_t> Exchange(std::uint8_t command, int nozzle, const std::vector<std::uint8_t>& data);
    int Command(std::uint8_t command, int nozzle, const std::vector<std::uint8_t>& data, bool start);
    void StatusPoll();
    void SendPrice();
    void Cycle();

    TPKElectronicsPumpState* state_ = nullptr;
};

class TPKElectronicsPumpDriver : public TPumpDriver {
public:
    TPKElectronicsPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(9999990); }
};

extern const PumpDriverClass kPKElectronicsPumpDriverClass;

}  // namespace pumps::pke
