// The simulated Kienzle dispensers' command splitting; see the header.
#include "devices/pumps/drivers/kienzle/simulator/kienzle_host_commands.h"

#include "devices/pumps/drivers/kienzle/kienzle_frame.h"

namespace pumps::kienzle {

std::optional<HostCommand> NextHostCommand(std::string& rx, int (*length)(int nibble), const std::function<void()>& onAck)
{
    while (!rx.empty()) {
        const auto b = static_cast<std::uint8_t>(rx[0]);
        if (b == kHostAck) {
            rx.erase(0, 1);
            onAck();
            continue;
        }
        if (!IsCode(b)) {
            rx.erase(0, 1);
            continue;
        }
        const int nibble = DecodeByte(b);
        const int size = length(nibble);
        if (size == 0) {
            rx.erase(0, 1);
            continue;
        }
        if (static_cast<int>(rx.size()) < size) return std::nullopt;
        const std::string frame = rx.substr(0, static_cast<size_t>(size));
        rx.erase(0, static_cast<size_t>(size));
        if (CheckDataFrame(frame, -1) != kLinkOk) continue;
        return HostCommand{nibble, Decode(frame)};
    }
    return std::nullopt;
}

std::int64_t Digits(const std::string& nibbles, size_t from, size_t count)
{
    std::int64_t v = 0;
    for (size_t i = from; i < from + count; ++i) v = v * 10 + static_cast<std::uint8_t>(nibbles[i]);
    return v;
}

std::string DigitNibbles(std::int64_t value, int count)
{
    std::string out(static_cast<size_t>(count), '\0');
    for (int i = count - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>(value % 10);
        value /= 10;
    }
    return out;
}

}  // namespace pumps::kienzle
