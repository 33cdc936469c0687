// ADAST dispensers on the far side of a pseudo-terminal, for the driver
// tests and the bench. Each address is a dispenser model (devices/pumps/
// testing) mapped to ADAST frames. A status request gets the news: a
// running filling's transaction info (one flow step a request), a finished
// filling's end until the station confirms it, an authorisation request
// while a nozzle is out and the dispenser is not released (every other
// request, the status answer between), or the nozzle statuses. Enable and
// P-enable frames carry the order and the prices.
//
// Nozzle status digits it reports: 1 hung up, 3 lifted, 4 filling, 6 a
// finished filling with the nozzle still out, 8 released and waiting.
//
// It reuses the codec to read requests and seal answers; the codec's own
// tests pin literal bytes (the CRC vector, the status request).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/drivers/adast/adast_frame.h"
#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::adast {

class TAdastSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    explicit TAdastSimulator(std::vector<int> addresses, int nozzles = 4,
                             pumps::testing::LineSettings settings = {9600, 8, os::SerialParity::None,
                                                                      os::SerialStopBits::One});
    ~TAdastSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    pumps::testing::TDispenserModel Model(int address);
    // Codes of the requests received, in order.
    std::string Codes();
    // The last request of a code (empty frame when none).
    TAdastFrame Last(char code);
    int Confirms();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Dispenser {
        pumps::testing::TDispenserModel model;
        bool confirmed = true;
        bool askNext = true;
        std::uint16_t transaction = 0;
    };
    std::string Handle(const TAdastFrame& request);
    std::string StatusAnswer(int address, const Dispenser& d) const;
    std::string InfoAnswer(int address, const Dispenser& d, char code) const;
    void ApplyPrices(Dispenser& d, const std::string& data, int first, int count);

    std::mutex lock_;
    std::map<int, Dispenser> dispensers_;
    TAdastFrameReader reader_;
    std::string codes_;
    std::map<char, TAdastFrame> last_;
    int confirms_ = 0;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::adast
