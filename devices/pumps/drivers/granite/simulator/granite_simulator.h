// Granite pump controllers on the far side of a pseudo-terminal: each
// address is a dispenser model (devices/pumps/testing) mapped to the
// status byte and the counted-down volume. A dose (1) authorises the model
// and the device reports the volume still to deliver; a fill-up (10)
// authorises up to the largest dose and reports the volume delivered; the
// stop (3) suspends a running delivery (the delivery stays open), the
// reset (7) closes it. One flow step passes at the first status request
// of every tick of the clock.
//
// Requests are checked with the check byte rules of the model row; answers
// are built here byte by byte, so a fault of the codec's encoding is not
// mirrored (the codec's tests pin the bytes).
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/drivers/granite/granite_frame.h"
#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::granite {

class TGraniteSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TGraniteSimulator(std::vector<int> addresses, const TGraniteModel& model);
    ~TGraniteSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    // The device counts in 10 ml steps (status bit 0x40).
    void SetTenMl(bool on) { tenMl_ = on; }

    std::vector<int> Commands(int address);
    void ClearReceived();
    pumps::testing::TDispenserModel Model(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{1};
        bool fixedDose = false;
        std::vector<int> commands;
        std::int64_t lastStep = -1;
    };
    std::uint8_t StatusOf(const Pump& p) const;
    std::string StatusAnswer(const Pump& p) const;

    std::mutex lock_;
    std::map<int, Pump> pumps_;
    const TGraniteModel& model_;
    bool tenMl_ = true;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::granite
