// The key that drivers give their connection registries: one line (port
// and multiplexer channel) and one device address on it. A pure function,
// so two drivers on one line find each other's connections.
#pragma once

#include <cstdint>

namespace core {
class TComChannel;
}

namespace pumps {

// (port number shl 20) or ((channel shl 12) and 0xFF000) or (address and
// 0xFFF); the channel is 0 for a plain serial port and for a channel that
// is no COM port.
std::int32_t MakePortAddressKey(std::int32_t portNumber, std::int32_t channel, std::int32_t address);
std::int32_t MakePortAddressKey(const core::TComChannel* port, std::int32_t address);

}  // namespace pumps
