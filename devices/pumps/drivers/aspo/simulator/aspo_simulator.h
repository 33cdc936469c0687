// A GASCOMM dispenser on the far side of a pseudo-terminal: one dispenser
// model (devices/pumps/testing) of up to five nozzles behind the
// five-byte messages. Every well-formed message is answered by one
// message: a queued second part first (a volume, amount or totaliser
// report comes in two), else by the dispenser's state:
//   filling     one flow step, then the volume report
//   completed   the amount report, while the nozzle is up and once after
//               it is hung
//   lifted      the selected nozzle once after the lift, then "lifted"
//   otherwise   the empty answer
// The currency decimals start at a code the station must change. A reset
// cancels a running filling (it completes at its volume) or a pending
// authorisation.
//
// Answers are built here byte by byte, so a fault of the codec's encoding
// is not mirrored (the codec's tests pin the bytes).
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::aspo {

class TAspoSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    explicit TAspoSimulator(int nozzles = 4);
    ~TAspoSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int nozzle);
    void Hang();
    void SetFlow(std::int32_t mlPerPoll);
    void SetTotaliser(int nozzle, std::int64_t ml);
    // Every received message as "SS CC B2 B3" (start, code, data).
    std::vector<std::string> Received();
    void ClearReceived();
    pumps::testing::TDispenserModel Model();
    int DecimalsCode();
    int EnabledMask();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    std::string Handle(const std::string& m);
    void NoteCompletion();

    std::mutex lock_;
    pumps::testing::TDispenserModel model_;
    std::vector<std::int64_t> prices_;
    std::vector<std::string> received_;
    std::deque<std::string> queued_;
    int decimalsCode_ = 0x02;
    int enabledMask_ = 0;
    int presetHigh_ = -1;
    int moneyFirst_ = -1;
    bool byMoney_ = false;
    std::int64_t preset_ = 0;
    int counterFirstCode_ = 0;
    int counterFirstValue_ = 0;
    bool selectedSent_ = false;
    bool finalPending_ = false;
    bool finalAfterHang_ = false;
    pumps::testing::TDispenserModel::Phase lastPhase_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::aspo
