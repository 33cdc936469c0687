// Bench dispensers on the far side of a pseudo-terminal: each address is
// a dispenser model (devices/pumps/testing) with up to five nozzles. The
// dispenser answers ENQ with its next message or CAN: first the
// identification challenge, then a state message ("s") whenever its state
// or nozzle changed, a delivery message ("d") while delivering (one flow
// step each) or when the volume changed. Requests ("S", "D", "X", "I",
// "A", "C0".."C5", "K0") are acknowledged and queue their answers.
//
// Frames are checked with the sum; answers are built here byte by byte,
// so a fault of the codec's encoding is not mirrored.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::bench {

class TBenchSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TBenchSimulator(std::vector<int> addresses, bool pdex, std::uint32_t baud = 9600);
    ~TBenchSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    // An error code reported once with the next state.
    void RaiseError(int address, int code);
    // Sums of the next count messages are wrong.
    void BreakSums(int address, int count);
    std::vector<std::string> Requests(int address);
    bool Identified(int address);
    pumps::testing::TDispenserModel Model(int address);

    std::string Answer(const std::string& received) override;

private:
    static constexpr int kNozzles = 4;
    struct Dispenser {
        pumps::testing::TDispenserModel model{kNozzles};
        bool open = false;
        bool challenged = false;
        bool identified = false;
        std::deque<std::string> outbox;
        std::string last;
        int reportedState = -1;
        int reportedNozzle = -1;
        std::int64_t reportedVolume = -1;
        int error = 0;
        int brokenSums = 0;
        std::vector<std::string> requests;
    };
    int StateOf(const Dispenser& d) const;
    std::string StateMessage(Dispenser& d);
    std::string DeliveryMessage(Dispenser& d);
    std::string Frame(int address, Dispenser& d, const std::string& text);
    std::string Handle(int address, std::uint8_t control, const std::string& text);

    std::mutex lock_;
    std::map<int, Dispenser> dispensers_;
    bool pdex_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::bench
