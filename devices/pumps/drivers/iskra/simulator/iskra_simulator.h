// Iskra family dispensers on the far side of a pseudo-terminal: one
// dispenser model (devices/pumps/testing) a line address, answering the
// 23-byte frames. The dispenser state is built from the model's phase:
// 5 ready, 1 dose taken (Сапсан also after a delivery), 3 delivering,
// 7 suspended, 4 ended. The Искра dispensers count a dose down (V is what
// is left), ТИМ and УЗСГ count up; a fill-up always counts up. УЗСГ
// answers carry a raw code byte: '0' ready, '6' while it takes a price
// (until the next stop), ':' with the totals (until the next reset).
// One flow step passes at the first status request of every tick of the
// clock.
//
// Requests are checked here (framing and check byte); a bad one is noise
// and gets no answer. Answers are built byte by byte, not by the codec.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::iskra {

class TIskraSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    enum class Kind { Iskra, Sapsan, Tim, Uzsg };
    TIskraSimulator(std::vector<int> addresses, Kind kind);
    ~TIskraSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, std::int64_t ml);
    // An error code in the next status answer.
    void RaiseError(int address, int code);
    // The answers of an address carry this address instead.
    void SetAnswerAddress(int address, int answerAs);
    // The next count answers of an address carry code 3 (not accepted).
    void RefuseNext(int address, int count);
    // УЗСГ: the price order is ignored (no code '6').
    void SetIgnorePrice(int address, bool ignore);
    // The V divisor the dispenser works with (dd).
    void SetDivisor(int divisor);
    // The state and V of the next answers instead of the model's (-1: the
    // model's).
    void ForceState(int address, int state, std::int64_t v);

    // Command characters received per address, and the P and V of the
    // parameter and dose orders as "c:P:V".
    std::string Commands(int address);
    std::vector<std::string> Orders(int address);
    void ClearReceived();
    pumps::testing::TDispenserModel Model(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{1};
        std::string commands;
        std::vector<std::string> orders;
        std::int64_t lastStep = -1;
        bool fillUp = false;
        int error = 0;
        int answerAs = 0;
        int refuse = 0;
        bool ignorePrice = false;
        std::int64_t pendingPrice = -1;
        bool totalsShown = false;
        int forcedState = -1;
        std::int64_t forcedV = 0;
    };
    int StateOf(const Pump& p) const;
    std::string Frame(int address, char command, const std::string& pv, const std::string& code, int state) const;

    std::mutex lock_;
    std::map<int, Pump> pumps_;
    Kind kind_;
    int divisor_ = 1;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::iskra
