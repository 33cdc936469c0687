// A reader that sends a text line now and then on a pseudo-terminal: a
// magnetic card reader (plain, or KDE, which answers its two wake-up
// commands and sends cards only after both), or a barcode scanner.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace demo_devices {

class TCardLineSimulator {
public:
    // kde: acknowledge 02 c 03 c^3 frames and stay silent until both 0x43
    // and 0x4E came. Each text goes every periodMs, CR-ended.
    TCardLineSimulator(bool kde, std::string text, int periodMs);
    ~TCardLineSimulator();
    TCardLineSimulator(const TCardLineSimulator&) = delete;
    TCardLineSimulator& operator=(const TCardLineSimulator&) = delete;

    const std::string& SlavePath() const { return slave_; }

private:
    void Run();

    bool kde_;
    std::string text_;
    int periodMs_;
    int master_ = -1;
    std::string slave_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace demo_devices
