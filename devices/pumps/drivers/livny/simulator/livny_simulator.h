// КУП controllers of Livny dispensers on the far side of a pseudo-terminal
// at 4800 8E1: each address a one-nozzle dispenser model
// (devices/pumps/testing) behind the 'H' .. 'E' frames. Queries (D, S, X)
// answer 'A' and the frame with the status byte; writes (c, d, e, s, u)
// answer the single byte 'A', or 'B' for a frame whose check is wrong.
// A flow step passes at every current-volume read while delivering.
//
// The status byte: bit 7 set while the station commands the controller
// (SetLocal clears it), 0x10 a lifted nozzle, and the code 1 idle or done,
// 32 authorised, 34 delivering, 8 halted. The address byte of an answer is
// the address for a ТРК, 0xB0 + address for an АСН (kind 176). An АСН
// clears bit 7 while idle: only then does it take a price.
//
// Answers are built here byte by byte, so a fault of the codec's encoding
// is not mirrored. Scripting calls take the simulator's lock and may come
// from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"
#include "devices/pumps/testing/model_simulator.h"

namespace pumps::livny {

class TLivnySimulator : public pumps::testing::TModelSimulator {
public:
    // kind: 0 ТРК, 176 АСН (volumes, presets and totals in litres).
    explicit TLivnySimulator(std::vector<int> addresses, int kind = 0);
    ~TLivnySimulator() override;

    // ml taken off the current volume the controller reports (a counter
    // that falls back).
    void SetVolumeDrop(int address, std::int32_t ml);
    // The controller under its own keyboard: status bit 7 clear.
    void SetLocal(int address, bool local);
    // The command letters received by an address, in order, and the data of
    // the last request of a letter.
    std::string Letters(int address);
    std::string LastData(int address, char letter);
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }

    struct Pump {
        pumps::testing::TDispenserModel model{1};
        bool local = false;
        std::int32_t drop = 0;
        std::string letters;
        std::map<char, std::string> data;
    };
    std::uint8_t StatusOf(const Pump& p) const;
    std::string Query(int address, const Pump& p, char letter, const std::string& data) const;
    int Quantum() const { return kind_ == 176 ? 1000 : 10; }

    std::map<int, Pump> pumps_;
    int kind_;
};

}  // namespace pumps::livny
