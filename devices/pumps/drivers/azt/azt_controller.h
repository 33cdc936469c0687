// Dispensers with AZT 1.0 counting units (pump type 17): one controller
// per nozzle, the nozzle's number the unit's device number on the line.
// Prices, presets and volumes are digit texts whose widths come from the
// unit's configuration, asked ("7") before anything else.
//
// One PollDevice, holding the line throughout:
//   configuration -> link back -> a reset asked for or pending -> status
//   ("1") -> by its first character:
//     0, 1  nozzle down or up: price when unsent; a start goes with its
//           preset ("T" volume, "S" money) and "2" once the nozzle allows
//     2     authorised: a unit authorised without a start is reset
//     3     dispensing: running volume ("4"), the overflow check, and the
//           reset of a stop or pause
//     4     finished: final volume ("5"), the end state, confirmation ("8")
//     5, >@ error: error state with its code and a reset ("5V" overflow)
//     6     starting: the start time-out
// A lifted nozzle blocks a start (must hang up first) unless the unit is
// a "Россиянка" ("r"), a Turkish unit ("t") or takes presets either way
// ("n42"). Exchange failures are counted in the link (azt_exchange.h).
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/drivers/azt/azt_exchange.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::azt {

// Volume, price and money digits of a configuration character.
struct TAztConfig {
    int volumeDigits = 0;
    int priceDigits = 0;
    int moneyDigits = 0;
};
// The row of a configuration character ("A".."H", ":".."@"); false
// outside the table or on the empty Turkish row.
bool AztConfigOf(char c, bool turkish, TAztConfig& out);

constexpr std::int64_t kAzt10MaxDoseMl = 999990;
constexpr std::uint32_t kAzt10Capabilities = 0x37D;

class TAZTPumpDriver : public TPumpDriver {
public:
    TAZTPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kAzt10MaxDoseMl); }

    // A yes/no key: present and not "0".
    bool Yes(std::string_view key) const;

    bool turkish = false;
    bool russianka = false;
    bool early20 = false;
    bool resetBeforeStart = true;
    bool presetEitherWay = false;
    std::int64_t startTimeoutMs = 3000;
};

extern const PumpDriverClass kAZTPumpDriverClass;

class TAZTPumpController : public TPumpControllerLocal {
public:
    explicit TAZTPumpController(TAZTPumpDriver* driver);

    void ReadParams();
    void PollDevice() override;
    void DoReset() override;
    void DoActivate() override;
    void DoForceOutput() override;
    void DoTurnLightOn() override;
    void DoTurnLightOff() override;
    void CounterRead() override;
    Millilitres GetMaxDose() override { return Millilitres(kAzt10MaxDoseMl); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    TAztLink Link;
    TAztConfig Config;
    bool resetPending = false;
    bool mustHangUp = false;
    std::string lastStatus;
    // Tick (ms) the start time-out ends at; 0 when not running.
    std::int64_t startDeadline = 0;

private:
    // Takes the line; a failure is counted like a failed exchange.
    void TakePort();
    std::string Ask(char command, const std::string& data = {}, bool expectAck = false, bool allowCan = false);
    void SendReset();
    void Start();
    void OverflowCheck(std::int32_t volume);
    void Cycle();
    void OnStatus(const std::string& status);
    bool ConfigRead() const { return Config.volumeDigits > 0; }
    std::uint8_t IdleState() const { return ProductInput ? psInputProduct : psIdle; }

    TAZTPumpDriver* driver_;
};

}  // namespace pumps::azt
