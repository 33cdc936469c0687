// Compac CNG dispensers on the far side of a pseudo-terminal at 2400 7E1:
// each address a dispenser model (devices/pumps/testing) of one hose,
// quantities in grams and prices in hundredths. A preset ("$" money, "q"
// quantity, "$00%" none) and the authorisation "A" start the model; every
// status poll with authorisation "1" passes one flow step, a poll with "3"
// while delivering stops it; a finished sale reads "8" until a poll with
// "6" closes it.
//
// Messages are built and checked here character by character, so a fault
// of the driver's codec is not mirrored.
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

namespace pumps::compac {

class TCompacSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TCompacSimulator(std::vector<int> addresses);
    ~TCompacSimulator() override;

    void SetFlow(int address, std::int32_t gramsPerPoll);
    void SetTotaliser(int address, std::int64_t grams);
    void SetMeasurements(int address, int pressureKpa, int flowTenths);
    // A status character the dispenser reports instead of its own (0:
    // none); "?" clears with a poll of authorisation "9".
    void ForceStatus(int address, char status);
    void SetErrorCode(int address, int code);
    // Answers echo this authorisation instead of the request's (0: none).
    void SetEchoAuth(char auth);
    // Answers echo this mode instead of the request's (0: none).
    void SetEchoMode(char mode);
    // Every request body received (address character to data), in order.
    std::vector<std::string> Requests();
    void ClearRequests();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{1};
        std::int64_t presetMoney = -1;  // hundredths; -1 none
        std::int64_t presetGrams = -1;  // -1 none
        bool unlimited = false;
        int pressure = 0;
        int flowTenths = 0;
        std::int64_t density = 10000;
        char forced = 0;
        int errorCode = 0;
    };
    std::string Message(char address, Pump& p, char status, char mode, char auth, const std::string& blocks);

    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
    std::vector<std::string> requests_;
    char echoAuth_ = 0;
    char echoMode_ = 0;
};

}  // namespace pumps::compac
