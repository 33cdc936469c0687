// The power and battery of the maker's multi-nozzle dispensers (pump type
// 36) as their controllers report them from the pump poller's thread: each
// change of a dispenser's mains power or of its battery becomes an
// information record of the station's event log and a line for the
// operator (the pump views' message line), on the main thread.
//
// Every nozzle of a dispenser has a controller of its own and each may
// report the same change (a lost link reaches them all), so a dispenser's
// state is kept once per fuelling point and only what changed for it is
// told, once.
//
// The texts: "ТРК №<point>: " and the changed parts, joined by ", ":
// "электропитание <state>", "батарея <state>"; the states are the
// controller's: 1 "нет связи", 2 "выкл", 3 "вкл".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/pumps/drivers/nirt/nirt_mp_controller.h"

namespace pumps {
class TForecourt;
}

namespace station {

// What a dispenser was last told to be in; 0 "?" before the first report.
struct TDispenserPowerState {
    int power = 0;
    int battery = 0;
};

// The text for the change from before to after; empty when nothing that
// can be told changed (or the new values are unknown, 0).
std::string DispenserPowerText(std::int32_t fuelingPoint, const TDispenserPowerState& before,
                               const TDispenserPowerState& after);

// The reports of one forecourt's dispensers. Handlers given out by Handler
// post to the main thread; calls still queued when this object goes are
// dropped.
class TDispenserPowerReports {
public:
    explicit TDispenserPowerReports(pumps::TForecourt& forecourt);
    ~TDispenserPowerReports();
    TDispenserPowerReports(const TDispenserPowerReports&) = delete;
    TDispenserPowerReports& operator=(const TDispenserPowerReports&) = delete;

    using THandler = std::function<void(pumps::nirt::TNirtMPPumpController&,
                                        const pumps::nirt::TNirtMPPumpController::PowerChange&)>;
    // The handler of one pump's controller; it keeps this object alive.
    static THandler Handler(std::shared_ptr<TDispenserPowerReports> reports, std::int32_t pumpNo,
                            std::int32_t fuelingPoint);

    // On the main thread: the record and the operator's line for the
    // change, when it changes what the dispenser was told to be in.
    void Report(std::int32_t pumpNo, std::int32_t fuelingPoint, int power, int battery);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace station
