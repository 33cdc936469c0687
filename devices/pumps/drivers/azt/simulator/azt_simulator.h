// AZT counting units on the far side of a pseudo-terminal: each device
// number is a dispenser model (devices/pumps/testing) answering the AZT
// commands. The preset ("T" volume, "S" money) is kept until the start
// ("2") authorises the model; the running volume ("4") moves the flow one
// step; the reset ("3") stops a filling (the unit then reports it finished)
// or clears the unit; the confirmation ("8") clears a finished one.
//
// Requests are framed from the byte stream, not by pauses (a driver may
// write them byte by byte), and checked pair by pair with the check byte;
// a request that does not check is noise to a unit. Answers are built here byte by byte,
// so a fault of the codec's encoding is not mirrored.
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

namespace pumps::azt {

class TAztSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // units: device numbers; groupsOfFifteen: 2.0's addressing above 15.
    TAztSimulator(std::vector<int> units, pumps::testing::LineSettings line, bool groupsOfFifteen);
    ~TAztSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int unit);
    void Hang(int unit);
    void SetFlow(int unit, std::int32_t mlPerPoll);
    // The configuration character the unit answers "7" with.
    void SetConfig(int unit, char config);
    // The status text the unit answers "1" with instead of its own (empty:
    // its own again).
    void SetStatusOverride(int unit, const std::string& status);
    // Commands received, in order.
    std::string Commands(int unit);
    // Data of the last command of that letter.
    std::string LastData(int unit, char command);
    pumps::testing::TDispenserModel Model(int unit);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Unit {
        pumps::testing::TDispenserModel model{1};
        char config = 'A';
        std::string statusOverride;
        bool presetByMoney = false;
        std::int64_t preset = 0;
        std::string commands;
        std::map<char, std::string> data;
    };
    std::string Status(const Unit& u) const;
    std::string Handle(Unit& u, char command, const std::string& data);
    // One request framed from the stream -> its answer.
    std::string AnswerRequest(const std::string& received);

    std::mutex lock_;
    std::map<int, Unit> units_;
    bool groupsOfFifteen_;
    // Bytes of a request not yet whole (far end's thread only).
    std::string pending_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::azt
