// Nuovo Pignone dispensers on the far side of a pseudo-terminal at 2400
// 8O1: each address a dispenser model (devices/pumps/testing) with its own
// nozzle count behind the binary commands.
//
//   status (1, 3)   a flow step while delivering, then out, nu, bl bits
//   identify (7)    the nozzle count in the high nibble
//   nozzles (6)     bit 5 / bit 1 of a byte for nozzle 2k+1 / 2k+2
//   write (4)       block (a delivery is held), unblock (held resumes, a
//                   preset is released), prices, money and volume presets
//   read (2)        transaction (volume in 10 ml), totalisers, nozzles
// Answers are built here byte by byte, so a fault of the codec's encoding
// is not mirrored (the codec's tests pin the bytes).
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"
#include "devices/pumps/testing/model_simulator.h"

namespace pumps::nuovo_pignone {

class TNPSimulator : public pumps::testing::TModelSimulator {
public:
    // address -> nozzle count. The newer firmware adds the six-price
    // write (5), the preset naming its nozzle (3), the short transaction
    // (read 2), the nozzles read (11), totals of six nozzles (read 13),
    // and starts a customer's delivery when a lifted pump is unblocked.
    explicit TNPSimulator(const std::map<int, int>& nozzles, bool newFirmware = false);
    ~TNPSimulator() override;

    // The last preset's nozzle code byte (the newer firmware's preset).
    int PresetCode(int address);
    // The requests an address received, in order (without the 0x00).
    std::vector<std::string> Requests(int address);
    int Identifications(int address);
    bool Blocked(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        explicit Pump(int n) : model(n), nozzles(n) {}
        pumps::testing::TDispenserModel model;
        int nozzles;
        bool blocked = false;
        bool presetByMoney = false;
        std::int64_t preset = -1;
        // A new preset clears the transaction the dispenser reports.
        bool transactionCleared = false;
        int identifications = 0;
        int presetCode = -1;
        std::vector<std::string> requests;
    };
    std::uint8_t StatusOf(Pump& p) const;
    std::string Command(int address, Pump& p, const std::string& request);

    bool newFirmware_;
    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
};

}  // namespace pumps::nuovo_pignone
