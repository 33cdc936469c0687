// Line and address keys; see the header.
#include "devices/pumps/port_address_key.h"

#include "core/channels/com_port.h"

namespace pumps {

std::int32_t MakePortAddressKey(std::int32_t portNumber, std::int32_t channel, std::int32_t address)
{
    // Port 3, channel 2, address 5 give 0x302005. Channel keeps 8 bits and address 12, so address
    // 0x1005 yields the same key as 5.
    const auto key = (static_cast<std::uint32_t>(portNumber) << 20) | ((static_cast<std::uint32_t>(channel) << 12) & 0xFF000u) |
                     (static_cast<std::uint32_t>(address) & 0xFFFu);
    return static_cast<std::int32_t>(key);
}

std::int32_t MakePortAddressKey(const core::TComChannel* port, std::int32_t address)
{
    const auto* com = dynamic_cast<const core::TComPort*>(port);
    // A null port ends here too; such keys differ by address alone.
    if (com == nullptr) return MakePortAddressKey(0, 0, address);
    return MakePortAddressKey(com->ComNumber(), com->GetChannelNumber(), address);
}

}  // namespace pumps
