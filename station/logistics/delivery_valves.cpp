/*
 * Passes the valve calls of deliveries and tanks on to the channel controller, keeping no state of
 * its own.
 */
#include "station/logistics/delivery_valves.h"

#include "devices/station/channels/ccd.h"

namespace logistics {

std::uint8_t TCcdDeliveryValves::State(std::int32_t channel)
{
    // With the mask, 0x82 reads as 2, open.
    return static_cast<std::uint8_t>(ccd_.GetChannelState(channel) & 0x7F);
}

void TCcdDeliveryValves::Switch(std::int32_t channel, bool open) { ccd_.SetChannel(channel, open); }

void TCcdInletValves::Switch(std::int32_t channel, bool on) { ccd_.SetChannel(channel, on); }

std::int32_t TCcdInletValves::InputState(std::int32_t channel) { return ccd_.GetInletStatus(channel); }

}  // namespace logistics
