#include "station/logistics/delivery_valves.h"

#include "devices/station/channels/ccd.h"

namespace logistics {

std::uint8_t TCcdDeliveryValves::State(std::int32_t channel)
{
    return static_cast<std::uint8_t>(ccd_.GetChannelState(channel) & 0x7F);
}

void TCcdDeliveryValves::Switch(std::int32_t channel, bool open) { ccd_.SetChannel(channel, open); }

}  // namespace logistics
