// СА-XXX dispensers, pump type 24: nozzles addressed by line address and
// nozzle number at 4800 8N1, the frames of sa3x_frame.h. Each nozzle's
// controller polls by itself under the port's lock: status, then the
// current volume (the finished one in state 4), and acts on the state:
// 0/1 idle with the nozzle down/up (price, dose and start go out here),
// 2 and 6 waiting, 3 delivering, 4 done or paused short of the dose, 5
// with a code an error ("SA-" and the code).
//
// Failed exchanges count in a row: the fifth reopens the port, from the
// tenth the link is lost. The nozzle last lifted at an address is kept by
// the driver, so another line's dispenser of the same address does not
// answer for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/sa3x/sa3x_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::sa3x {

class TSa3xPumpDriver : public TPumpDriver {
public:
    TSa3xPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }

    // The nozzle last seen lifted at a line address (0 none).
    std::array<std::uint8_t, 256> LiftedNozzle{};
};

extern const PumpDriverClass kSa3xPumpDriverClass;

class TSa3xPumpController : public TPumpControllerLocal {
public:
    explicit TSa3xPumpController(TSa3xPumpDriver* driver);

    std::int32_t GetLiftedNozzle() override;
    void PollDevice() override;
    void CounterRead() override;

    // One request and its checked answer; the answer's data.
    std::string Exchange(int command, const std::string& data = {});

    int Failures = 0;

private:
    void Send(const std::string& bytes);
    TSaFrame Receive();
    [[noreturn]] void Fail(std::int32_t code, const std::string& text = {});
    void StopCheck();
    void PollOnce(bool again);
    void Failed(const std::exception& e);
    std::uint8_t& Lifted();

    TSa3xPumpDriver* driver_;
};

}  // namespace pumps::sa3x
