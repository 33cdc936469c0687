// A PK-Electronics concentrator on the far side of a pseudo-terminal at
// 9600 8N1: each pump address a dispenser model (devices/pumps/testing) of
// four nozzles, all four reported by one status answer. A status read
// moves the flow one step; a start authorises the model by its volume; a
// finished fuelling shows Ready on its nozzle until the next start.
//
// Answers are built here byte by byte, so a fault of the codec is not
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

namespace pumps::pke {

class TPKElectronicsSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TPKElectronicsSimulator(std::vector<int> addresses);
    ~TPKElectronicsSimulator() override;

    // Status answers carry the first count nozzles only.
    void SetReported(int address, int count);
    // The next start is refused with the result code.
    void RefuseStart(int address, int code);
    // Requests received by an address (whole, check included).
    std::vector<std::string> Requests(int address);
    void ClearReceived();

    std::string Answer(const std::string& received) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        int reported = 4;
        int refuseStart = 0;
        std::vector<std::string> requests;
    };

    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
};

}  // namespace pumps::pke
