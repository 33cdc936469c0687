// SANKI pumps on the far side of a pseudo-terminal at 9600 8N1: each
// address a dispenser model (devices/pumps/testing) of four nozzles. A
// status poll answers one nozzle's record: a nozzle whose record changed
// since it was last reported first, else the next in turn. A dose
// authorises the model and opens a record ("A" while fuelling, "T" once
// finished) that stays until "C" closes it; "H" stops the fuelling.
//
// Frames are built here byte by byte with a CRC of their own, so a fault
// of the codec is not mirrored (the codec's tests pin the bytes).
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

namespace pumps::sanki {

class TSankiSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TSankiSimulator(std::vector<int> addresses);
    ~TSankiSimulator() override;

    // "H" is taken but does not stop the fuelling.
    void IgnoreStops(int address, bool ignore);
    // The request texts received by an address.
    std::vector<std::string> Texts(int address);
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        bool open = false;
        int number = 0;
        bool ignoreStops = false;
        int turn = 0;
        std::vector<std::string> reported = std::vector<std::string>(4);
        std::vector<std::string> texts;
    };
    std::string Record(const Pump& p, int nozzle) const;
    std::string Frame(int address, const std::string& text) const;

    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
};

}  // namespace pumps::sanki
