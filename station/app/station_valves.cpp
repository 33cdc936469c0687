/*
 * Passes valve switching and input queries straight to the shared channel controller, which must
 * not be null.
 */
#include "station/app/station_valves.h"

#include "devices/station/channels/ccd.h"

namespace station {

TStationValves::TStationValves(std::shared_ptr<devices::TCCD> controller) : controller_(std::move(controller)) {}

void TStationValves::Switch(std::int32_t channel, bool on) { controller_->SetChannel(channel, on); }

void TStationValves::RefreshState()
{
    // Any other kind of controller fails the cast and is left unpolled.
    if (auto* local = dynamic_cast<devices::TCCDLocal*>(controller_.get()))
        local->PollNow();
}

std::int32_t TStationValves::InputState(std::int32_t channel) { return controller_->GetInletStatus(channel); }

}  // namespace station
