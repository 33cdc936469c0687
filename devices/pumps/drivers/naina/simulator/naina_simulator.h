// Naina dispensers on the far side of a pseudo-terminal at 4800 8E1 (or
// the rate given): each address a dispenser model (devices/pumps/testing)
// of four nozzles behind the nibble frames. Every request is answered
// with the status header and the data of its kind; a flow step passes at
// every state read while delivering.
//
// Dispenser states: 1 idle, 0 a preset waiting for its start, 2
// delivering, 3 paused by the station. A delivery stays open (transaction
// bit) until the station reads and closes it. SetLocal puts the dispenser
// in local mode until the station asks for remote mode.
//
// Answers are built here bit by bit, so a fault of the codec's encoding is
// not mirrored. Scripting calls take the simulator's lock and may come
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

namespace pumps::naina {

class TNainaSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TNainaSimulator(std::vector<int> addresses, std::uint32_t baud = 4800);
    ~TNainaSimulator() override;

    // A delivery the hang ends stays open for the station to close.
    void Hang(int address);
    void SetLocal(int address);
    // The commands received by an address, in order.
    std::vector<int> Commands(int address);
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }

    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        // A preset received and not yet started: its kind and amount.
        bool presetWaiting = false;
        bool presetByMoney = false;
        std::int64_t preset = 0;
        int presetNozzle = 0;
        bool transOpen = false;
        bool local = false;
        std::vector<int> commands;
    };
    int StateOf(const Pump& p) const;
    std::string Frame(int address, const Pump& p, std::vector<std::uint8_t> data) const;

    std::map<int, Pump> pumps_;
};

}  // namespace pumps::naina
