// A TS-Kienzle ER 3/2 M dispenser of up to eight nozzles: it reports its
// nozzle events and fillings by itself, each frame after a 0x06 filler, and
// repeats a frame until the host answers it (a preset or block for a
// nozzle event, the 0x00 acknowledgement for a filling or totaliser). Host
// frames are acknowledged with 0x01: the allow authorises the line, the
// preset that answers the lift of a nozzle on an authorised line starts
// its filling with that dose, the block ends it.
//
// The dispenser sits on a pseudo-terminal (1200 baud, no parity) or, with
// a sink of its own, behind a VEXA4 multiplexer channel whose pulse
// counter it advances (one pulse a 10 ml). As a Kienzle 112 it answers the
// last-dose and current-dose requests with their frames.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::kienzle {

class TErKienzleSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // Sends the dispenser's bytes; true when they went.
    using Sink = std::function<bool(const std::string&)>;
    // Pulses of the volume delivered.
    using PulseSink = std::function<void(std::int32_t)>;

    // On a pseudo-terminal of its own.
    TErKienzleSimulator();
    // Behind another line (the multiplexer): the sink takes its bytes, the
    // owner feeds it the host's bytes through Answer.
    TErKienzleSimulator(Sink sink, PulseSink pulses);
    ~TErKienzleSimulator() override;

    const std::string& SlavePath() const { return line_->SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return *line_; }
    void Stop();

    std::string Answer(const std::string& received) override;

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerStep);
    pumps::testing::TDispenserModel& Model(int address);
    void SetTotaliser(int nozzle, std::int64_t ml);
    void SetEndAt(std::int32_t ml);
    // The allow is never acknowledged.
    void SetIgnoreAllow(bool on) { ignoreAllow_ = on; }
    // How often an unanswered frame is sent again before the dispenser
    // gives it up (5 unless set).
    void SetRepeats(int count) { repeatLimit_ = count; }

    // The next frame the dispenser sends has a damaged byte.
    void CorruptNext() { corruptNext_ = true; }

    int Allows() const { return allows_; }
    int CurrentDoseRequests() const { return currentDoses_; }
    int Blocks() const { return blocks_; }
    bool Authorised() const;

private:
    using Clock = std::chrono::steady_clock;
    void Talk();
    void Queue(const std::string& nibbles, bool wantsPreset);
    std::string FillingNibbles() const;
    void EndFilling();
    bool Send(const std::string& bytes);

    mutable std::mutex lock_;
    pumps::testing::TDispenserModel model_{8};
    bool authorised_ = false;
    bool fuelled_ = false;
    int selected_ = 1;
    std::int32_t dose_ = 0;
    std::int32_t pulsedMl_ = 0;
    std::string rx_;
    struct Out {
        std::string bytes;
        bool wantsPreset;  // answered by any host frame; else by 0x00
    };
    std::deque<Out> queue_;
    bool awaiting_ = false;
    int repeats_ = 0;
    Clock::time_point lastActivity_;
    Clock::time_point lastStep_;
    std::atomic<bool> ignoreAllow_{false};
    std::atomic<int> repeatLimit_{5};
    std::atomic<int> allows_{0};
    std::atomic<int> blocks_{0};
    std::atomic<int> currentDoses_{0};
    std::atomic<bool> corruptNext_{false};
    std::atomic<bool> running_{true};
    Sink sink_;
    PulseSink pulses_;
    std::unique_ptr<pumps::testing::TLineFarEnd> line_;
    std::thread talker_;
};

}  // namespace pumps::kienzle
