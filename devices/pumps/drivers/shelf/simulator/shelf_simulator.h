// A shelf dispenser module on the far side of a pseudo-terminal: the
// controller tests, the benchmark and a demo station open its slave as the
// COM port and the simulator answers on the master side like the real
// module: status with the lifted nozzle, presets, output that counts up on
// every status request, pause, run, stop, the final volume, totalisers,
// keyboard lock, customer orders. It can go silent, and it ignores
// requests sent at another baud rate than its own (the slave's line
// settings are read through the master), so baud detection can be shown.
//
// It plays the module on the dispenser-line harness's far end (byte
// stream, hearing every rate so that it can record requests sent at a
// wrong one).
//
// It reuses the codec to check requests and seal answers; the codec's own
// tests pin literal bytes, so a fault mirrored on both sides cannot pass.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/drivers/shelf/shelf_frame.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::shelf {

class TShelfSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // A module number and the baud rate the dispenser listens at.
    explicit TShelfSimulator(int module, int baud = 19200);
    ~TShelfSimulator() override;
    TShelfSimulator(const TShelfSimulator&) = delete;
    TShelfSimulator& operator=(const TShelfSimulator&) = delete;

    // The device path the port opens.
    const std::string& SlavePath() const { return line_.SlavePath(); }

    void LiftNozzle(int side, int position);
    void HangNozzle(int side);
    // The side's lifted nozzle position (0: all hung).
    int LiftedNozzle(int side);
    // The volume the next output of the side ends at (overshoot or an early
    // stop); 0: the preset itself.
    void SetDeliveryEnd(int side, std::int32_t ml);
    // Volume added per status request while dispensing.
    void SetFlowPerPoll(std::int32_t ml);
    void SetTotaliser(int side, int position, std::int64_t ml);
    // A customer order typed on the dispenser: reported once.
    void PlaceOrder(int side, int position, bool byVolume, std::int32_t quantity);
    void SetSilent(bool silent) { silent_ = silent; }
    void SetBaud(int baud) { baud_ = baud; }

    struct Received {
        std::uint8_t address;
        std::uint8_t sequence;
        std::uint8_t command;
        std::vector<std::uint8_t> payload;
        std::int32_t baud;  // the line rate the request came at
    };
    // Every checked request, in order (also those at a wrong rate).
    std::vector<Received> Requests();
    int RequestCount();
    void ClearRequests();
    // Volume delivered by the side's last or running output.
    std::int32_t Delivered(int side);

    // The far end's device: frames the stream and answers.
    std::string Answer(const std::string& received) override;

private:
    struct SideModel {
        int lifted = 0;
        int state = 0;  // 0 idle, 1 released, 2 dispensing, 3 paused, 4 final pending
        int activePosition = 0;
        std::int32_t target = 0;
        std::int32_t delivered = 0;
        std::int32_t deliveryEnd = 0;
        bool keyboardLocked = false;
        bool orderPending = false;
        bool orderByVolume = false;
        int orderPosition = 0;
        std::int32_t orderQuantity = 0;
        std::int64_t totalisers[5] = {};
    };

    void Handle(const std::uint8_t* bytes, int length);
    void Answer(const TShelfFrame& request, SideModel& side, int position);
    void Write(const TShelfFrame& answer);
    std::int32_t LineBaud() const;

    int module_;
    std::atomic<int> baud_;
    std::atomic<bool> silent_{false};
    std::mutex lock_;
    SideModel sides_[2];
    std::int32_t flowPerPoll_ = 1000;
    std::vector<Received> requests_;
    std::vector<std::uint8_t> pending_;
    std::string out_;
    // Last: its thread calls back into the members above.
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::shelf
