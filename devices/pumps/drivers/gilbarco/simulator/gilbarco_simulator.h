// Gilbarco dispensers on the far side of a pseudo-terminal, for the driver
// tests, the bench and a demo station. Each address is a dispenser model
// (devices/pumps/testing) mapped to two-wire bytes: a command byte gets its
// answer (status, data-next, running amount, transaction data, totals), a
// data block (0xFF ... 0xF0) sets a price, presets a dose or asks for the
// lifted nozzle. One flow step of the model passes at every status request.
//
// Status nibbles it reports: 6 hung up, 7 lifted, 8 authorised, 9 filling,
// A a finished filling while the nozzle is still out.
//
// It reuses the codec for the check word; the codec's own tests pin literal
// bytes, so a fault mirrored on both sides cannot pass.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::gilbarco {

class TGilbarcoSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // moneyRunning: running amounts in minor units (else ml).
    TGilbarcoSimulator(std::vector<int> addresses, pumps::testing::LineSettings settings, bool moneyRunning = true,
                       int nozzles = 4);
    ~TGilbarcoSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    // The next count data-next commands get this answer's high nibble
    // instead of 0xD.
    void RejectDataNext(int count, int highNibble);
    // Status answers with this nibble instead of the model's (-1: the
    // model's).
    void ForceStatus(int address, int status);
    pumps::testing::TDispenserModel Model(int address);

    // Command bytes and blocks received, in order (blocks as their bytes).
    std::vector<std::string> Received();
    void ClearReceived();
    int BadBlocks();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Dispenser {
        pumps::testing::TDispenserModel model;
        int forced = -1;
        bool hasPreset = false;
        bool byMoney = false;
        std::int64_t preset = 0;
    };
    std::string Command(std::uint8_t byte);
    std::string Block(const std::string& bytes);
    static int StatusOf(const pumps::testing::TDispenserModel& m);
    Dispenser* Find(int address);

    std::mutex lock_;
    std::map<int, Dispenser> dispensers_;
    bool moneyRunning_;
    bool inBlock_ = false;
    std::string block_;
    int blockAddress_ = -1;
    int rejectCount_ = 0;
    int rejectNibble_ = 0x9;
    int badBlocks_ = 0;
    std::vector<std::string> received_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::gilbarco
