// A TS-Kienzle dispenser on a pseudo-terminal: one nozzle position alone
// on its line at 1200 baud with mark parity. It speaks first: whenever the
// line has been quiet for a while it sends its status (8 lifted, 9 hung up
// with a filling to report, 0 idle); a preset answered to a status is
// acknowledged with 0x06 and, while a filling waits to be reported, the
// filling follows, which it repeats until the host acknowledges it with
// 0x00. Commands (start, stop, light) are acknowledged with 0x06; the
// last-dose and totaliser requests are answered with their frames.
//
// Faults for the tests: a start left unacknowledged, a nozzle other than
// the configured one, a filling dropped once, a silent line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::kienzle {

class TTsKienzleSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TTsKienzleSimulator();
    ~TTsKienzleSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }
    // Ends the talker and the line (before the port's owner goes).
    void Stop();

    std::string Answer(const std::string& received) override;

    // ---- The standard script's controls (one dispenser: address unused) ----
    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerStatus);
    pumps::testing::TDispenserModel& Model(int address);

    // ---- Faults and observations ----
    void SetIgnoreStart(bool on) { ignoreStart_ = on; }
    // The nozzle the dispenser reports while nothing is lifted.
    void SetIdleNozzle(int nozzle);
    void SetEndAt(std::int32_t ml);
    // The next filling that follows a status is not sent.
    void DropNextFilling() { dropFilling_ = true; }
    void SetTotaliser(int nozzle, std::int64_t ml);
    int Starts() const { return starts_; }
    int Stops() const { return stops_; }
    int Presets() const { return presets_; }
    // Light switchings: 1 on, 0 off, -1 none yet.
    int Light() const { return light_; }
    int LightSwitches() const { return lightSwitches_; }
    std::int32_t LastPresetMl() const;
    bool FillingPending() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Waiting { Nothing, Filling, Totaliser };

    void Talk();
    std::string StatusFrame();
    std::string FillingFrame();
    // A start while authorised with the last preset (0: fill-up).
    void AuthoriseWithDose();
    void NoteFillingEnd();

    mutable std::mutex lock_;
    pumps::testing::TDispenserModel model_{4};
    int nozzle_ = 1;
    std::int32_t dose_ = 0;
    bool authorised_ = false;
    bool fuelled_ = false;
    bool fillingPending_ = false;
    std::int32_t lastFilling_ = 0;
    std::string rx_;
    Waiting waiting_ = Waiting::Nothing;
    std::string waitingFrame_;
    int repeats_ = 0;
    Clock::time_point lastActivity_;
    Clock::time_point statusSent_;
    bool fillingAfterStatus_ = false;
    std::atomic<bool> ignoreStart_{false};
    std::atomic<bool> dropFilling_{false};
    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
    std::atomic<int> presets_{0};
    std::atomic<int> light_{-1};
    std::atomic<int> lightSwitches_{0};
    std::atomic<bool> running_{true};
    pumps::testing::TLineFarEnd line_;
    std::thread talker_;
};

}  // namespace pumps::kienzle
