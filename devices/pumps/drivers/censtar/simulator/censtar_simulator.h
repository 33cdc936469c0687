// Censtar devices on the far side of a pseudo-terminal: each address a
// dispenser model (devices/pumps/testing) of four nozzles behind the text
// messages, optionally behind a multiplexer that must be switched to the
// device ("D" and its address to address 00) before it hears anything.
// Every command but a status read is answered with the status after it;
// a flow step passes at every status read while delivering. A delivery
// stays open ('8' with the nozzle up, '9' hung) until "N" closes it.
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

namespace pumps::censtar {

class TCenstarSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // switched: behind a multiplexer (no echo); else the device's own line
    // with the echo.
    TCenstarSimulator(std::vector<int> addresses, bool switched);
    ~TCenstarSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    pumps::testing::TDispenserModel Model(int address);
    // The texts received by an address, in order.
    std::vector<std::string> Texts(int address);
    void ClearReceived();
    int Switches() const { return switches_; }

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        std::vector<std::string> texts;
    };
    char StateOf(const Pump& p) const;
    std::string Message(int address, const std::string& text) const;
    std::string Status(int address, const Pump& p) const;

    std::mutex lock_;
    std::map<int, Pump> pumps_;
    bool switched_;
    int channel_ = -1;
    int switches_ = 0;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::censtar
