// A Scheidt&Bachmann protocol adapter and the dispenser behind it on the
// far side of a pseudo-terminal, for the driver tests and the bench.
//
// The adapter answers its frames (identify, open, clear, read, close) and
// counts the dispenser's pulses; while its channel is open the dispenser
// speaks the block protocol: it answers a poll with its next message or
// EOT, takes the station's selected messages block by block, and keeps a
// queue of answers (status, output data, counters, ident, RR). A dispenser
// whose link is down asks for a channel reset; a status change goes out
// unasked at the next poll. One flow step of the model passes at every
// poll.
//
// Statuses: 0 nozzle down, 1 nozzle up, 2 fuelling, 4 fuelling over with
// the nozzle hung, 5 fuelling over with the nozzle still up.
//
// It reuses the codec for the adapter's frames and the block images; the
// codec's own tests pin literal bytes.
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

namespace pumps::bachmann {

class TBachmannSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TBachmannSimulator(int adapterAddress, int nozzles = 4,
                       pumps::testing::LineSettings settings = {2400, 8, os::SerialParity::None, os::SerialStopBits::One});
    ~TBachmannSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int nozzle);
    void Hang();
    void SetFlow(std::int32_t mlPerPoll);
    void SetTotaliser(int nozzle, std::int64_t ml);
    // The price of the nozzle's last start request, minor units (0: none).
    std::int64_t StartPrice(int nozzle);
    // The adapter does not answer its identification.
    void SetAdapterMute(bool mute);
    // The dispenser answers every poll with EOT (the adapter still does).
    void SetEotOnly(bool on);
    // Adapter answers wait this long (a line without echo clears its input
    // after the request).
    void SetAnswerDelayMs(int ms);
    // The next count blocks of the station get NAK.
    void NakNext(int count);
    // The dispenser reports this status once at the next poll (tests of
    // the status rules).
    void ReportStatusOnce(int status);

    // Messages the station sent (texts), in order.
    std::vector<std::string> Received();
    int Polls();
    pumps::testing::TDispenserModel Model();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    std::string HandleAdapter(const std::string& frame);
    std::string HandlePoll();
    std::string HandleAck(char digit);
    std::string HandleBlock(const std::string& text, bool last, bool checkOk);
    void HandleMessage(const std::string& text);
    std::string NextBlock();
    std::string Header(int channel, const std::string& type);
    std::string StatusText();
    int StatusNow() const;
    int NozzleNow() const;
    std::int32_t PulseCount() const;

    std::mutex lock_;
    pumps::testing::TDispenserModel model_;
    int address_;
    bool channelOpen_ = false;
    bool adapterMute_ = false;
    bool eotOnly_ = false;
    int answerDelayMs_ = 0;
    std::int32_t pulseOffset_ = 0;
    std::string input_;
    // Dispenser link.
    bool linkUp_ = false;
    int vs_ = 0;
    int vr_ = 0;
    std::deque<std::string> queue_;
    std::string sending_;
    size_t sendPos_ = 0;
    size_t blockLen_ = 0;
    int expectAck_ = 0;
    bool sendingQueued_ = false;
    std::string receiving_;
    int blocksIn_ = 0;
    bool lastBlockIn_ = false;
    int nakCount_ = 0;
    int lastNews_ = 0;
    int reportedStatus_ = -2;
    int reportedNozzle_ = -1;
    int statusOnce_ = -1;
    bool hungSinceComplete_ = false;
    std::map<int, std::int64_t> startPrices_;
    std::vector<std::string> received_;
    int polls_ = 0;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::bachmann
