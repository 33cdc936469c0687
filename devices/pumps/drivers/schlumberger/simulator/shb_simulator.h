// A Schlumberger dispenser of four nozzles on the far side of a
// pseudo-terminal, in byte-stream mode: it answers the program's ENQ with
// DC1 and its frames with ACK, and announces its own news (a status, the
// volume at the end of a fuelling) with ENQ every AnnouncePeriodMs until
// the program's DC1, then sends the frame and waits for the ACK. The
// dispenser model (devices/pumps/testing) behind it: status 4 with the
// nozzles down, 12 with one up, 14 filling, 6 suspended. The dose request
// authorises the model with the prices it carries; the stop request and a
// line break end the filling, whose volume is then announced. The flow
// advances one step at every Tick (the test's cycle), as the protocol
// never asks for a running volume.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/drivers/schlumberger/shb_frame.h"
#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::shb {

class TShbSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TShbSimulator();
    ~TShbSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    // The address is not on the line: one dispenser a line.
    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerTick);
    void SetEndAt(std::int32_t ml);
    void Suspend();
    void Tick();
    pumps::testing::TDispenserModel Model(int address = 0);
    // The requests received, as nibbles.
    std::vector<Nibbles> Requests();
    void ClearRequests();
    int Breaks();

    std::string Answer(const std::string& received) override;
    void Break() override;

    std::int32_t AnnouncePeriodMs = 25;

private:
    enum class Mode { Idle, Receiving, Sending };
    void Speak();
    std::string Handle(std::uint8_t b);
    void Request(const Nibbles& n);
    void Completed();
    Nibbles News() const;
    void Notify();

    std::mutex lock_;
    std::condition_variable wake_;
    pumps::testing::TDispenserModel model_{4};
    std::vector<Nibbles> requests_;
    Mode mode_ = Mode::Idle;
    std::int64_t modeSinceMs_ = 0;
    std::int64_t lastHeardMs_ = 0;
    std::string frame_;
    bool statusDue_ = false;
    bool volumeDue_ = false;
    bool sendingVolume_ = false;
    int breaks_ = 0;
    std::atomic<bool> stop_{false};
    pumps::testing::TLineFarEnd line_;
    std::thread speaker_;
};

}  // namespace pumps::shb
