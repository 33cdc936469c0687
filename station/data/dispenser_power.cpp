#include "station/data/dispenser_power.h"

#include <map>

#include "core/base/runtime/log.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/ui_dispatcher.h"

namespace station {

namespace {

const char* StateWord(int value)
{
    switch (value) {
    case 1: return "нет связи";
    case 2: return "выкл";
    case 3: return "вкл";
    default: return nullptr;
    }
}

}  // namespace

std::string DispenserPowerText(std::int32_t fuelingPoint, const TDispenserPowerState& before,
                               const TDispenserPowerState& after)
{
    std::string parts;
    const auto add = [&parts](const char* what, int was, int now) {
        const char* word = StateWord(now);
        if (now == was || !word)
            return;
        if (!parts.empty())
            parts += ", ";
        parts += std::string(what) + " " + word;
    };
    add("электропитание", before.power, after.power);
    add("батарея", before.battery, after.battery);
    if (parts.empty())
        return {};
    return "ТРК №" + std::to_string(fuelingPoint) + ": " + parts;
}

struct TDispenserPowerReports::TState {
    explicit TState(pumps::TForecourt& f) : forecourt(f) {}
    pumps::TForecourt& forecourt;
    // The posted calls are tied to it; they run on the main thread, which
    // alone reads and writes the states.
    rtl::PostTarget target;
    std::map<std::int32_t, TDispenserPowerState> told;
};

TDispenserPowerReports::TDispenserPowerReports(pumps::TForecourt& forecourt)
    : state_(std::make_unique<TState>(forecourt))
{
}

TDispenserPowerReports::~TDispenserPowerReports() = default;

TDispenserPowerReports::THandler TDispenserPowerReports::Handler(std::shared_ptr<TDispenserPowerReports> reports,
                                                                 std::int32_t pumpNo, std::int32_t fuelingPoint)
{
    return [reports, pumpNo, fuelingPoint](pumps::nirt::TNirtMPPumpController&,
                                           const pumps::nirt::TNirtMPPumpController::PowerChange& change) {
        rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
        if (!dispatcher)
            return;
        TDispenserPowerReports* self = reports.get();
        const int power = change.power, battery = change.battery;
        dispatcher->Post(self->state_->target,
                         [self, pumpNo, fuelingPoint, power, battery] { self->Report(pumpNo, fuelingPoint, power, battery); });
    };
}

void TDispenserPowerReports::Report(std::int32_t pumpNo, std::int32_t fuelingPoint, int power, int battery)
{
    TDispenserPowerState& told = state_->told[fuelingPoint];
    const TDispenserPowerState now{power, battery};
    const std::string text = DispenserPowerText(fuelingPoint, told, now);
    if (StateWord(power))
        told.power = power;
    if (StateWord(battery))
        told.battery = battery;
    if (text.empty())
        return;
    core::Log("APP", text);
    pumps::TForecourtServices& services = state_->forecourt.services;
    if (services.eventLog)
        services.eventLog->LogInfo(text);
    if (services.notices)
        if (pumps::TPump* pump = state_->forecourt.pumps.Find(pumpNo))
            services.notices->OperatorNotice(*pump, text);
}

}  // namespace station
