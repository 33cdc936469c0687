// Logitron dispensers on the far side of a pseudo-terminal at 4800 7O1:
// each address a dispenser model (devices/pumps/testing) of four nozzles
// with the product codes 1..4, in automatic mode unless told otherwise.
//
//   "S1"  status: position 4 'F' automatic / 'G' manual, position 5 the
//         flags 0x40 | nozzle lifted 0x01 | delivery running 0x02
//   "P"   every other time while delivering a flow step and "D", the end
//         record ("F" automatic, "M" manual) once, an "A" after a lift
//         when parameter 02 is set, else "C" (nothing new)
//   "r02" the parameter 02 record "r00205"
//   "C"   the current record: "D", or the end record of a finished one
//   "O0…@" the start order: the price and a money preset for the nozzle of
//         the product code (ACK); refused with NAK in manual mode
//   "T"   stop (ACK); "H0" closes a finished delivery (ACK)
//   "V1"  "T" record of the totaliser of nozzle 1 in whole litres
// In manual mode a lifted nozzle starts a delivery of its own.
//
// Answers are built here byte by byte, so a fault of the codec's encoding
// is not mirrored (the codec's tests pin the bytes). The driver's ACK
// after each record is taken without an answer.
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

namespace pumps::logitron {

class TLogitronSimulator : public pumps::testing::TModelSimulator {
public:
    explicit TLogitronSimulator(std::vector<int> addresses);
    ~TLogitronSimulator() override;

    void Lift(int address, int nozzle);
    // The volume the next delivery ends at instead of its preset.
    void SetManual(int address, bool manual);
    // The end record "F" in ml at positions 2..6 (the Puma firmware)
    // instead of 10 ml units at positions 3..7.
    void SetPumaRecords(int address, bool on);
    // A status character of '2' and the parameter 02 answered to "r02";
    // a lift is then reported by an "A" record.
    void SetParameter02(int address, int value);
    // The answer to every "S1" of the address is a bare ACK when set.
    void SetAckStatus(int address, bool on);
    // The command texts an address received, in order, and the counter
    // digit of each frame.
    std::vector<std::string> Texts(int address);
    std::vector<int> Counters(int address);
    // Bare ACK bytes received.
    int Acks() const;
    void ClearReceived();

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Pump {
        pumps::testing::TDispenserModel model{4};
        bool manual = false;
        bool ackStatus = false;
        bool endReported = false;
        bool puma = false;
        int parameter02 = -1;
        bool liftToReport = false;
        // "P" alternates the news of a running delivery with "C".
        bool newsGiven = false;
        std::vector<std::string> texts;
        std::vector<int> counters;
    };
    std::string Record(const std::string& text) const;
    std::string Bare(char c) const { return std::string(1, c); }
    std::string Command(Pump& p, const std::string& text);
    std::string Current(Pump& p) const;

    mutable std::mutex lock_;
    pumps::testing::TDispenserModel& ModelAt(int address) override { return pumps_[address].model; }
    std::map<int, Pump> pumps_;
    int acks_ = 0;
};

}  // namespace pumps::logitron
