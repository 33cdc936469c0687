// СА-XXX dispensers on the far side of a pseudo-terminal at 4800 8N1: each
// line address a dispenser model (devices/pumps/testing) of four nozzles
// behind the A5 A5 frames, every A5 of a body escaped with 5A. Each
// request is answered with its command, the result 0 and the data of its
// kind; a flow step passes at every current-volume read while delivering.
//
// States by the asking nozzle: 0 idle with it down, 1 idle with it
// lifted, 2 authorised, 3 delivering, 4 a delivery ended at its preset or
// at the hang-up until the station acknowledges it (command 11); a stop
// returns the dispenser to 0/1 at once. RaiseError reports state 5 with
// a code at the next status.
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

namespace pumps::sa3x {

class TSa3xSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TSa3xSimulator(std::vector<int> addresses);
    ~TSa3xSimulator() override;

    void RaiseError(int address, int code);
    std::vector<int> Commands(int address);
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }

    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        bool presetByMoney = false;
        std::int64_t preset = 0;
        bool stopped = false;
        int error = 0;
        std::vector<int> commands;
    };
    int StateOf(const Pump& p, int nozzle) const;

    std::map<int, Pump> pumps_;
};

}  // namespace pumps::sa3x
