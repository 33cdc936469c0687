// What both simulated Kienzle dispensers (ER and TS) do alike with the
// host's bytes: split them into whole commands (the first byte's nibble
// names the length), and the decimal digits of the nibble frames. The
// frame checks are the codec's; the splitting stays here, so a fault of
// the driver's own framing is not mirrored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pumps::kienzle {

struct HostCommand {
    int nibble = 0;
    // The frame's nibbles, decoded.
    std::string nibbles;
};

// The next whole command taken off rx; none while rx is empty or the
// command is not whole yet. An ACK of the host calls onAck; stray bytes,
// unknown commands (length 0) and damaged frames are dropped.
std::optional<HostCommand> NextHostCommand(std::string& rx, int (*length)(int nibble), const std::function<void()>& onAck);

// count nibbles from `from` as a decimal number.
std::int64_t Digits(const std::string& nibbles, size_t from, size_t count);
// value as count decimal nibbles, the units last.
std::string DigitNibbles(std::int64_t value, int count);

}  // namespace pumps::kienzle
