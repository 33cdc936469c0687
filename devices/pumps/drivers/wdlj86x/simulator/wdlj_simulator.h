// Wayne Dresser LJ86X dispensers on the far side of a pseudo-terminal, for
// the driver tests and the bench. Each address index on the line is a
// dispenser model; a poll frame carries one command character per address
// ('A' authorisation asked, 'D' dispensing allowed, 'E' end: stops a
// filling, clears a finished one whose nozzle hung); the order frame's
// coded amount authorises the lifted nozzle by money; the price frame sets
// the grades' prices. One flow step passes at every poll of an address.
//
// It reuses the codec for the check bytes and the coded amount; the
// codec's own tests pin literal bytes.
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

namespace pumps::wdlj {

class TWDLJ86XSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // Dispensers at the addresses (1..16), 9600 8O1 by default.
    TWDLJ86XSimulator(std::vector<int> addresses, int nozzles = 4,
                      pumps::testing::LineSettings settings = {9600, 8, os::SerialParity::Odd, os::SerialStopBits::One});
    ~TWDLJ86XSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void RaiseError(int address, int code);
    // Answers carry 'T' in byte 3 and no valid check.
    void SetTestMarked(bool on);
    // The coded amounts of the order frames, minor units.
    std::vector<std::int64_t> Presets();
    int Polls();
    // Price frames received.
    int PriceFrames();
    pumps::testing::TDispenserModel Model(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    std::string AnswerOf(int index);
    std::string HandleFrame(const std::string& frame);

    std::mutex lock_;
    std::map<int, pumps::testing::TDispenserModel> models_;
    std::string input_;
    bool testMarked_ = false;
    std::vector<std::int64_t> presets_;
    int polls_ = 0;
    int priceFrames_ = 0;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::wdlj
