// The maker's pump controllers on the far side of a pseudo-terminal: one
// side per address (type 8), or a multi-nozzle device whose requests carry
// the nozzle in address bits 5..7 (type 36). Each device is a dispenser
// model (devices/pumps/testing) mapped to the command set:
//   - a start frame programs the nozzle's price and authorises the model
//     with the dose or amount, opening a numbered transaction;
//   - while a transaction is open the status request is answered with a
//     dose answer (Q, or e with the long frames) carrying the volume, else
//     with a status answer (P); a multi-nozzle device adds one status byte
//     a nozzle, a lifted idle nozzle other than the active one asking to
//     become active (0x08);
//   - the confirm of the open transaction closes it and resets the model;
//   - the stop ends a running filling, or with SetStopHalts halts it with
//     its transaction open until the resume;
//   - the totaliser answer counts tens of ml from version 0xC0 on.
// One flow step of the model passes at every status request.
//
// Requests are read with the line's frame class and CRC (devices/serial);
// the codec's own tests pin the request bytes, so a fault mirrored on both
// sides cannot pass.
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

namespace pumps::nirt {

class TNirtSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // Devices at the addresses (1..31) with nozzles each; multiNozzle: the
    // type 36 addressing and status bytes.
    TNirtSimulator(std::vector<int> addresses, int nozzles = 1, bool multiNozzle = false);
    ~TNirtSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    // Parameter 0; 0xC0 and above: totalisers in tens of ml.
    void SetVersion(int version) { version_ = version; }
    // The protocol version a multi-nozzle device reports (command 2C).
    void SetProtocolVersion(std::uint32_t version) { protocolVersion_ = version; }
    // An order keyed on the dispenser for the nozzle (c by volume in ml,
    // d by amount in minor units), answered to the next status requests
    // until refused or a start comes.
    void Order(int address, int nozzle, bool byAmount, std::int64_t value);
    // On: the stop (03) of a running filling halts it with its transaction
    // open, as a pause, until the resume (04) or the confirm. Off (the
    // default): the stop ends the filling.
    void SetStopHalts(bool on);

    // Commands received by the address (the device's, nozzle bits cut), in
    // order.
    std::vector<int> Commands(int address);
    // The address bytes of the requests, in order.
    std::vector<int> AddressBytes();
    void ClearReceived();
    pumps::testing::TDispenserModel Model(int address);
    int Transaction(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Device {
        pumps::testing::TDispenserModel model;
        int transaction = 0;
        bool open = false;
        int orderNozzle = 0;
        bool orderByAmount = false;
        std::int64_t orderValue = 0;
        std::vector<int> commands;
    };

    std::string HandleFrame(int addressByte, int command, const std::vector<std::uint8_t>& data);
    std::string StatusAnswer(int addressByte, Device& d, int nozzle, bool longFrames);
    std::uint8_t StatusOf(const Device& d, int nozzle) const;

    std::mutex lock_;
    std::map<int, Device> devices_;
    std::vector<int> addressBytes_;
    bool multi_;
    int version_ = 0xC1;
    std::uint32_t protocolVersion_ = 0x20005;
    bool stopHalts_ = false;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::nirt
