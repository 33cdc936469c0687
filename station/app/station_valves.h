// The tanks' inlet valves as the forecourt switches them: the channels of
// the workstation's forecourt channel controller (the front devices' one).
// The main computer's controller drives the valve units itself; another
// workstation's is the main computer's mirror, whose switch requests go
// over the station link and which reads no inlet inputs (asking raises).
//
// The station sets it as the forecourt's valves once the front devices
// made a forecourt controller, and takes it back before they stop; the
// controller is held here meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/pumps/forecourt_services.h"

namespace devices {
class TCCD;
}

namespace station {

class TStationValves final : public pumps::IValveChannels {
public:
    explicit TStationValves(std::shared_ptr<devices::TCCD> controller);

    void Switch(std::int32_t channel, bool on) override;
    // The main computer's controllers read their devices now; the mirror's
    // states come with the station link.
    void RefreshState() override;
    std::int32_t InputState(std::int32_t channel) override;

    devices::TCCD& Controller() const { return *controller_; }

private:
    std::shared_ptr<devices::TCCD> controller_;
};

}  // namespace station
