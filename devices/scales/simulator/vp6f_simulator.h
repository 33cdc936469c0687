// A VP-6F label scale on the far side of a pseudo-terminal: the scales
// driver's tests, the bench and the demo devices open its slave as the COM
// port and it answers as the scale does. It is written from the scale's
// protocol alone and shares no code with the driver, so a fault mirrored
// on both sides cannot pass.
//
// The exchange, byte by byte (9600 baud, 8 data bits, 1 stop bit):
//
//   program                          scale
//   address byte, mark parity   ->   1           (any byte but 0xFF)
//   command byte, space parity  ->   1 go on, 0 not ready
//   [commands 5, 6: position lo, hi, 0x21 -> 1]
//   commands 1, 5, 10: the data ->   0x10 accepted, 0 refused
//   commands 2, 6, 11:          <-   the data, then 0x10
//
// Commands: 1 set label format (2 bytes), 2 get it, 5 set ware (61 bytes),
// 6 get ware, 10 set label set-up (106 bytes), 11 get it. A byte that comes
// at the wrong parity for the step (an address byte at space parity, a
// command at mark) or at another rate than 9600 is ignored, as the scale
// would see noise. A position above the limit of the scale's label format
// is refused with 0.
//
// Scripted faults: the reply to the next address, command, position or
// data step can be replaced by another byte or by silence.
//
// Scripting calls may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_far_end.h"

namespace devices::scales {

class TVp6fSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    enum class Step { Address, Command, Position, Data };
    // A scripted reply: a byte, or kSilence for none.
    static constexpr int kSilence = -1;

    explicit TVp6fSimulator(std::uint8_t address = 0);
    ~TVp6fSimulator() override;
    TVp6fSimulator(const TVp6fSimulator&) = delete;
    TVp6fSimulator& operator=(const TVp6fSimulator&) = delete;

    const std::string& SlavePath() const { return line_.SlavePath(); }

    // The next count replies of the step are reply (a byte or kSilence).
    void ScriptReply(Step step, int reply, int count = 1);
    void SetLabelFormat(std::uint8_t type, std::uint8_t lengthMm);
    void SetLabelParams(const std::string& frame106);
    // A stored ware frame for a position (as command 6 sends it back).
    void StoreWare(int position, const std::string& frame61);

    std::uint8_t LabelType();
    std::uint8_t LabelLength();
    // The wares written by command 5: position -> its 61 bytes.
    std::map<int, std::string> Wares();
    // Positions in the order command 5 wrote them.
    std::vector<int> WriteOrder();
    std::string LabelParams();
    // Commands received, in order (accepted or not).
    std::vector<int> Commands();
    // The parity of every address byte and every command byte heard.
    std::vector<os::SerialParity> AddressParities();
    std::vector<os::SerialParity> CommandParities();
    void ClearLog();

    std::string Answer(const std::string& received) override;

private:
    void HandleByte(std::uint8_t byte, os::SerialParity parity, std::string& out);
    void Reply(Step step, std::uint8_t normal, std::string& out);
    int Limit() const;

    std::uint8_t address_;
    std::mutex lock_;
    enum class State { Idle, Command, Position, DataIn } state_ = State::Idle;
    int command_ = 0;
    int position_ = 0;
    std::size_t dataNeeded_ = 0;
    std::string pending_;
    std::map<Step, std::vector<int>> scripted_;
    std::uint8_t labelType_ = 1;
    std::uint8_t labelLength_ = 30;
    std::string labelParams_;
    std::map<int, std::string> wares_;
    std::vector<int> writeOrder_;
    std::vector<int> commands_;
    std::vector<os::SerialParity> addressParities_;
    std::vector<os::SerialParity> commandParities_;
    // Last: its thread calls back into the members above.
    pumps::testing::TLineFarEnd line_;
};

}  // namespace devices::scales
