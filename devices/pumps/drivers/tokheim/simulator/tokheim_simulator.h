// Tokheim dispensers on the far side of a pseudo-terminal: a bus of
// addresses, each a dispenser model (devices/pumps/testing) with four
// nozzles, speaking the older dispensers' commands in byte pairs. The
// status byte is built from the model's phase: bit 7 a nozzle lifted,
// bit 4 a preset accepted, bit 6 delivering, bit 3 delivery ended; a
// dispenser that has no prices yet shows 0x2F. In the newer dispensers'
// mode the status answer carries their status bytes instead. One flow step passes at the
// first status request of every tick of the clock, so controllers sharing
// an address do not speed the flow up.
//
// Requests are unpaired and checked here; a pair that does not match is
// noise to the device. Answers are built byte by byte, so a fault of the
// codec's encoding is not mirrored (the codec's tests pin the bytes).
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

namespace pumps::tokheim {

class TTokheimSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    explicit TTokheimSimulator(std::vector<int> addresses);
    ~TTokheimSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    // The dispenser starts afresh: it forgets its prices and shows 0x2F.
    void Restart(int address);
    // Cuts the totals answers of every address to count bytes (-1: whole).
    void CutTotals(int count);
    // The newer dispensers' status bytes (0x20 idle .. 0x9C ended) in the
    // status answer instead of the older ones' bits.
    void SetPremier(bool on);
    // An address that answers only its initialisation with silence.
    void SetMuteInit(int address, bool mute);

    // Requests received per address: (head nibble << 8) | command.
    std::vector<int> Commands(int address);
    // The price fields of the last preset and of the last price command.
    std::string LastPreset(int address);
    std::string LastPrices(int address);
    void ClearReceived();
    pumps::testing::TDispenserModel Model(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<int> commands;
        std::string lastPreset;
        std::string lastPrices;
        std::int64_t lastStep = -1;
        bool muteInit = false;
    };
    std::uint8_t StatusOf(const Pump& p) const;

    std::mutex lock_;
    std::map<int, Pump> pumps_;
    int cutTotals_ = -1;
    bool premier_ = false;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::tokheim
