// Shtrih dispensers on the far side of a pseudo-terminal: each line
// address a dispenser model (devices/pumps/testing) of four nozzles. A
// dose (volume, full tank or money) waits as status 2 until the start
// command authorises it (3), lifting the nozzle fills (7), suspension is
// 8 and the end is 9 (or the status set by SetEndStatus) until the reset
// command frees the dispenser (1). A dose set while the nozzle is up
// reports 4. A switched-off dispenser reports 0.
//
// The answers put their fields where the driver reads them: status
// [7..10] volume, [25..27] the parameter value, [31] status, [32] 0x08 with
// the nozzle up; counter [7..10]; the header echoes the request (02,
// counter, address, length, command, nozzle), an XOR closes the answer. A
// flow step passes at every status read while filling.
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

namespace pumps::shtrih {

class TShtrihSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    struct Request {
        int counter;
        int address;
        int command;
        int nozzle;
        std::string data;
    };

    explicit TShtrihSimulator(std::vector<int> addresses);
    ~TShtrihSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    // The status the fuellings end with (9 when unset).
    void SetEndStatus(int address, int status);
    void SwitchOff(int address);
    pumps::testing::TDispenserModel Model(int address);
    std::uint32_t Param(int address);
    std::vector<Request> Requests(int address);
    void ClearRequests();

    std::string Answer(const std::string& received) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        std::vector<std::int64_t> prices = std::vector<std::int64_t>(4, 0);
        int doseNozzle = 0;
        bool doseByMoney = false;
        std::int64_t dose = 0;
        bool started = false;
        int endStatus = 9;
        std::uint32_t param = 0x563412;
        std::vector<Request> requests;
    };
    int StatusOf(const Pump& p, int nozzle) const;
    std::string Reply(const Request& r, const std::string& fields) const;

    std::mutex lock_;
    std::map<int, Pump> pumps_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::shtrih
