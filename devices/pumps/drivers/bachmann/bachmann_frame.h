// The Scheidt&Bachmann protocol adapter's frames and the character parity
// both layers of that line carry in software.
//
// The line runs 8 data bits without parity; the adapter and the dispenser
// behind it both put a parity bit in bit 7 of 7-bit characters: odd parity
// for the adapter's frames (only bytes 0-3 and the check of what we send),
// even parity for every dispenser character.
//
// Adapter frame (the device frame shape with its 0x11 sync):
//
//   0 sync 0x11 | 1 adapter address | 2 L | 3 command | 4..L+2 data |
//   L+3 CRC-8 over 1..L+2 as they go on the line (parity bits included)
//
// Commands: 1 open the channel to the dispenser, 2 identify (address 0),
// 3 clear the pulse counter, 4 read it, 5 close the channel. The answers
// to 1, 3 and 4 carry the pulse count: five decimal digits in the low
// nibbles of bytes 9 (most significant) .. 5, in units of 10 ml.
//
// Example on the wire: identify is 91 80 01 02 and the odd-parity CRC.
//
// Receiving refuses (driver errors): a wrong sync or a length above 32
// (code 3), a check whose low 7 bits differ (code 1), a shortfall (264).
// An exchange also refuses an echo that differs from the request (a late
// answer or a collision, code 1) and an answer from another adapter
// address (code 3).
#pragma once

#include <cstdint>

#include "devices/serial/nirt_frame.h"

namespace core {
class TComChannel;
}

namespace pumps::bachmann {

// Bit 7 set when bits 0-6 hold an even number of ones.
std::uint8_t OddParity(std::uint8_t b);
// Bit 7 set when bits 0-6 hold an odd number of ones.
std::uint8_t EvenParity(std::uint8_t b);
bool HasEvenParity(std::uint8_t b);

constexpr std::uint8_t kAdapterOpen = 1;
constexpr std::uint8_t kAdapterIdentify = 2;
constexpr std::uint8_t kAdapterClear = 3;
constexpr std::uint8_t kAdapterRead = 4;
constexpr std::uint8_t kAdapterClose = 5;
// The longest length byte an adapter sends.
constexpr std::uint8_t kAdapterMaxLength = 32;

// Driver error codes of this line.
constexpr std::int32_t kErrCheck = 1;
constexpr std::int32_t kErrBadData = 3;

class TBFrame : public serial::TNirtFrame {
public:
    TBFrame() = default;
    // The check is made while receiving.
    bool Valid() const override { return true; }
    // The wire image (parity on bytes 0-3 and the check) in one write.
    std::int32_t send(core::TComChannel& channel) override;
    void Receive(core::TComChannel& channel, std::int32_t timeout) override;
    // The bytes send writes.
    std::string WireImage() const;
};

// A command frame without data.
class TBCommandFrame : public TBFrame {
public:
    explicit TBCommandFrame(std::uint8_t command, std::uint8_t address = 0);
    void InitFrame() override;
};

// The pulse count of an open, clear or read answer in ml; an answer too
// short to hold the five digits raises code 3 on the channel.
std::int32_t AdapterCount(const TBFrame& answer, core::TComChannel& channel);

// One adapter transaction: RTS and the turn-around waits when the port
// does not switch direction itself, the request, its echo when mirror, and
// the answer into answer unless nullptr.
void AdapterExchange(core::TComChannel& port, TBFrame& request, TBFrame* answer, bool mirror);

}  // namespace pumps::bachmann
