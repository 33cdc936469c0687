// A Nuovo Pignone forecourt control unit on the far side of a
// pseudo-terminal at 9600 8N1, with pumps behind it (each a dispenser
// model of devices/pumps/testing with its nozzle count).
//
//   0 FCU init, 1 pump init (nozzle count), 14 status (a flow step, then
//   the groups of all pumps: A bl/oc/ou/hp, B nu; the polled pump's
//   volume and nozzle), 4 stop (holds the pump: bl), 5 resume, 6/7
//   prices, 8 preset (money, nozzle), 9 authorise, 17 transaction
//   (confirms a finished delivery), 13/20 totals.
// A pump answers "1" (not initialised) until its init after the FCU's.
// Answers are built here byte by byte, so a fault of the codec's encoding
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

namespace pumps::nuovo_pignone::fcu {

class TFcuSimulator : public pumps::testing::TModelSimulator {
public:
    // pump -> nozzle count
    explicit TFcuSimulator(const std::map<int, int>& pumps);
    ~TFcuSimulator() override;

    void Lift(int pump, int nozzle);
    // Holds a pump as a stop does (bl).
    void Block(int pump);
    // The FCU status character of the next answer about the pump.
    void SetFcuStatusOnce(int pump, char status);
    bool Blocked(int pump);
    // (COD, DN) of every request, in order; the money of the last preset.
    std::vector<std::pair<int, int>> Requests();
    std::int64_t LastPresetMoney(int pump);
    int FcuInits() const { return fcuInits_; }

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        explicit Pump(int n) : model(n), nozzles(n) {}
        pumps::testing::TDispenserModel model;
        int nozzles;
        bool initialised = false;
        bool blocked = false;
        bool preset = false;
        bool confirmed = true;
        std::int64_t presetMoney = -1;
        int presetNozzle = 0;
        char statusOnce = 0;
    };
    std::string Message(int cod, int number, int dn, char status, const std::string& data) const;
    std::string Status(int dn);

    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_.at(address).model; }
    std::map<int, Pump> pumps_;
    std::vector<std::pair<int, int>> requests_;
    int fcuInits_ = 0;
};

}  // namespace pumps::nuovo_pignone::fcu
