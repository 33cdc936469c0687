// The tank inlet valves of the station's valve-control unit (УУЗК) as the
// fuel deliveries switch them: a delivery opens its tank's valve, closes it
// when the tank fills to 95 % and reopens it when the level is back below
// 92 %. States are the unit's codes: 0 unknown, 1 closed, 2 open, 3 cannot
// open, 4 cannot close, 5 opening, 6 closing, 7 no link.
#pragma once

#include <cstdint>

#include "devices/pumps/forecourt_services.h"

namespace devices {
class TCCD;
}

namespace logistics {

class IDeliveryValves {
public:
    virtual ~IDeliveryValves() = default;
    virtual std::uint8_t State(std::int32_t channel) = 0;
    virtual void Switch(std::int32_t channel, bool open) = 0;
};

// Over the station's channel controller; the flag bit of a state is masked.
class TCcdDeliveryValves final : public IDeliveryValves {
public:
    explicit TCcdDeliveryValves(devices::TCCD& ccd) : ccd_(ccd) {}
    std::uint8_t State(std::int32_t channel) override;
    void Switch(std::int32_t channel, bool open) override;

private:
    devices::TCCD& ccd_;
};

// The same unit as the tanks switch their inlet valves by the pumps they
// feed: the switch output and the inlet input (1 disconnected, 2
// connected) of the main computer's controller.
class TCcdInletValves final : public pumps::IValveChannels {
public:
    explicit TCcdInletValves(devices::TCCD& ccd) : ccd_(ccd) {}
    void Switch(std::int32_t channel, bool on) override;
    std::int32_t InputState(std::int32_t channel) override;

private:
    devices::TCCD& ccd_;
};

}  // namespace logistics
