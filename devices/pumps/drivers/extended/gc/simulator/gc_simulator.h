// GC21 XP / GC22 units on the far side of a pseudo-terminal: each address
// a dispenser model (devices/pumps/testing) of two nozzles behind the
// byte packets, with a decimal-point setting that scales prices and
// amounts. A status read moves the flow one step. A fuelling stays
// reported as finished (status 4) until the station closes it
// (authorise 2); removing the authorisation stops a fuelling.
//
// Packets are built here byte by byte, so a fault of the codec is not
// mirrored (the codec's tests pin the bytes).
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

namespace pumps::gc {

class TGcSimulator : public pumps::testing::TModelSimulator {
public:
    TGcSimulator(std::vector<int> addresses, pumps::testing::LineSettings settings);
    ~TGcSimulator() override;

    void SetDecimalPoint(int address, int d);
    // The unit reports status 6 until its error code was read; restarted
    // adds the restart mark to the code.
    void RaiseError(int address, int code, bool restarted);
    // A fuelling the station did not order (the unit's own key).
    void StartUnordered(int address, int nozzle);
    // The request packets received by an address: command and parameters.
    std::vector<std::vector<std::uint8_t>> Requests(int address);
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Unit {
        pumps::testing::TDispenserModel model{2};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(2, 0);
        int decimalPoint = 2;
        bool open = false;
        int error = 0;
        bool restarted = false;
        std::vector<std::vector<std::uint8_t>> requests;
    };
    std::string Packet(int address, const std::vector<std::uint8_t>& data) const;

    pumps::testing::TDispenserModel& ModelAt(int address) override { return units_.at(address).model; }
    std::map<int, Unit> units_;
};

}  // namespace pumps::gc
