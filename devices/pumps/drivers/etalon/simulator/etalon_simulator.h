// Etalon dispensers on the far side of a pseudo-terminal at 4800 8E2: each
// pump address a dispenser model (devices/pumps/testing) of four nozzles
// behind the status flags. A preset (kinds 4, 5, 8) authorises the model;
// a flow step passes at every status request while delivering; a finished
// delivery is reported (flag 0x20) until the pump is freed or its
// transaction closed; the stop command ends a delivery. Commands are
// acknowledged with the address byte, their kind and 0xFA; requests with a
// wrong sum are noise.
//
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

namespace pumps::etalon {

class TEtalonSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    explicit TEtalonSimulator(std::vector<int> addresses);
    ~TEtalonSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    pumps::testing::TDispenserModel Model(int address);
    // The kinds of the frames an address received.
    std::vector<int> Kinds(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        std::vector<int> kinds;
    };
    std::string Status(int address, Pump& p);

    std::mutex lock_;
    std::map<int, Pump> pumps_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::etalon
