// Iron Systems pump boards on the far side of a pseudo-terminal at 38400
// 8N1: each address a dispenser model (devices/pumps/testing) of four
// nozzle positions. The volume dose (A1) and then the money dose (A3)
// authorise the position; a flow step passes at every status request while
// fuelling; a finished fuelling reads status 1 once (then 1 while the
// nozzle is up, 4 once it is hung); A4 ends a fuelling.
//
// Frames are built and checked here byte by byte, so a fault of the
// driver's codec is not mirrored.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"
#include "devices/pumps/testing/model_simulator.h"

namespace pumps::iron {

class TIronSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TIronSimulator(std::vector<int> addresses);
    ~TIronSimulator() override;

    void Hang(int address);
    // The totaliser runs on by this many ml past the board's volume when a
    // fuelling ends.
    void SetTotaliserSlip(int address, std::int32_t ml);
    // The next count status answers report 7 for every position.
    void ReportSeven(int address, int count);
    // Lifts at an idle pump report 8 (a customer start).
    void SetCustomerStarts(int address, bool on);
    // The commands an address received, in order, with their data.
    std::vector<std::string> Requests(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::array<bool, 4> reportEnd{};
        std::int64_t volumeDose = 0;
        std::int32_t slip = 0;
        int sevens = 0;
        bool customerStarts = false;
        std::vector<std::string> requests;
    };

    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
};

}  // namespace pumps::iron
