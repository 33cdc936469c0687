// Loading-rack control units on the far side of a pseudo-terminal at 9600
// 8E1: each slave address a Modbus slave (devices/serial/modbus_slave.h)
// with the unit's registers for its posts, over a dispenser model whose
// nozzles are the posts (devices/pumps/testing).
//
// A post's sensors are what the script's "lift" and "hang" move: Lift
// connects the post (grounding and the riser's working position on, the
// riser's and the gangway's parked positions off), Hang parks it again.
// The post's status follows the commands written to its command register:
//   0 ready --16 (the dose registers as written)--> 16 armed
//   16 --32--> 32 loading (the model authorised for the dose and the post)
//   32 --48--> 48 --64--> 64 --32--> 32;  any --0--> 0
//   32 --dose reached, or the post parked--> 80 finished
//   RaiseFault --> 96 until command 0
// A flow step passes at every status read of the loading post. The unit
// meters whole litres, so the flow is rounded up to litres. One post of a
// unit loads at a time: a start permission for another is refused with
// exception code 6 (slave busy), as is a dose that is no digits with code 3.
//
// The digit registers are built here by hand, not with the driver's codec,
// so a fault of the codec is not mirrored (its tests pin the values).
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::cbu {

class TCbuSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TCbuSimulator(std::vector<int> addresses, int posts = 4);
    ~TCbuSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int post);
    // Parks every post of the unit.
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetTotaliser(int address, int post, std::int64_t ml);
    // Sets the post's input word as it is (bit meanings in cbu_registers.h).
    void SetInputs(int address, int post, std::uint16_t inputs);
    void RaiseFault(int address, int post, std::uint16_t e1, std::uint16_t e2);
    pumps::testing::TDispenserModel Model(int address);
    int Status(int address, int post);
    // Commands written to a post, in order.
    std::vector<int> Commands(int address, int post);
    // Status reads answered for the unit.
    int StatusReads(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

    class Unit;

private:
    std::mutex lock_;
    std::map<int, std::unique_ptr<Unit>> units_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::cbu
