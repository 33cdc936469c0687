// A Bennet dispenser side on the far side of a pseudo-terminal: four
// hoses of one dispenser model (devices/pumps/testing). A money preset
// ("5") waits for the arming of its hose ("48"), which authorises the
// model; the status request ("1") moves the flow one step and reports the
// sale volume and the status word; the disarm ("3") stops a flow; clearing
// the prepay ("10") clears a finished sale.
//
// Frames are checked with the check byte; answers are built here byte by
// byte, so a fault of the codec's encoding is not mirrored.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::bennet {

class TBennetSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    explicit TBennetSimulator(int address);
    ~TBennetSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int hose);
    void Hang();
    void SetFlow(std::int32_t mlPerPoll);
    // Commands received, in order.
    std::vector<int> Commands();
    // Data of the last request of a command.
    std::string LastData(int command);
    pumps::testing::TDispenserModel Model();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    std::string Frame(int command, const std::string& data) const;
    std::string Status();

    std::mutex lock_;
    int address_;
    pumps::testing::TDispenserModel model_{4};
    int armed_ = 0;
    bool prepay_ = false;
    std::int64_t preset_ = 0;
    std::vector<int> commands_;
    std::vector<std::string> data_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::bennet
