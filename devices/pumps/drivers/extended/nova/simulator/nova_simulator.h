// Nova pumps on the far side of a pseudo-terminal at 9600 8O1: each
// address a dispenser model (devices/pumps/testing) of four nozzles behind
// the hexadecimal frames. A status request reports one record per nozzle
// (fewer when told to) and moves the flow one step. A dose ("D") is held,
// flag 0x02, until the start ("G") authorises the model; a fuelling stays
// reported as fuelling, with its volume, until its nozzle is hung. A pump
// not busy on a nozzle asks for its price (flag 0x20).
//
// Answers are built here character by character, so a fault of the codec
// is not mirrored (the codec's tests pin the bytes).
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
#include "devices/pumps/testing/model_simulator.h"

namespace pumps::nova {

class TNovaSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TNovaSimulator(std::vector<int> addresses);
    ~TNovaSimulator() override;

    void Hang(int address);
    // Status answers carry records for the first count nozzles only.
    void SetRecords(int address, int count);
    // The next command of the address is refused with the error code.
    void RefuseNext(int address, char code);
    // The commands received by an address, as "Q", "D0100000064" ...
    // (command letter and the data in hex).
    std::vector<std::string> Commands(int address);
    // Whole request frames as received.
    std::vector<std::string> Frames(int address);
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        int heldNozzle = 0;
        std::int64_t heldMl = 0;
        // A fuelling stays open until its nozzle is hung.
        bool open = false;
        int records = 4;
        char refuse = 0;
        std::vector<std::string> commands;
        std::vector<std::string> frames;
    };
    std::string Frame(int address, char command, const std::vector<std::uint8_t>& data) const;
    std::string Status(Pump& p) const;

    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
};

}  // namespace pumps::nova
