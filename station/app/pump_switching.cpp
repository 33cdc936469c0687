/*
 * Works out which pumps the operator's choice really changes and carries those changes through the
 * database, the pump objects and the event log. Only after the last pump are the fuelling points
 * refreshed and the listeners, client workstations and card terminals told. All of this runs under
 * one data lock, notices included.
 */
#include "station/app/pump_switching.h"

#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/variant.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"

namespace station {

std::vector<TPumpOnOffState> PumpOnOffStates(TData& data)
{
    std::vector<TPumpOnOffState> states;
    for (pumps::TPump* pump : data.Forecourt().pumps.Items()) {
        // A pump may have no product; its name is then empty.
        pumps::TProductState* product = pump->ProductState();
        states.push_back({pump->ID(), !pump->DisabledByOperator, pump->PermanentOutOfService, pump->FpID(),
                          product ? product->ProductName : std::string()});
    }
    return states;
}

std::vector<TPumpSwitch> ApplyPumpOnOff(TData& data, const std::set<std::int32_t>& chosen,
                                        const TPumpSwitchHooks& hooks)
{
    const std::vector<TPumpSwitch> switches = PlanPumpOnOff(PumpOnOffStates(data), chosen);
    // An unchanged choice ends here, before the lock is asked for. An empty result also comes back
    // when the lock is refused.
    if (switches.empty())
        return switches;
    if (!data.LockData("Подключение/отключение ТРК"))
        return {};
    // The destructor releases the lock on every way out, also when a database call throws.
    struct TUnlock {
        TData& data;
        ~TUnlock() { data.UnlockData(); }
    } unlock{data};
    pumps::TForecourt& fc = data.Forecourt();
    for (const TPumpSwitch& s : switches) {
        data.Connection().Exec("UPDATE \"pumpstat\" SET \"OnLine\" = ? WHERE \"PumpNo\" = ?",
                               {rtl::Variant(s.enable), rtl::Variant(s.id)});
        pumps::TPump* pump = fc.pumps.Find(s.id);
        if (!pump)
            continue;
        pump->SetIsEnabled(s.enable);
        if (data::TRudEventLog* log = fc.services.eventLog)
            log->LogPumpConnectionChange(*pump, static_cast<std::uint8_t>(s.enable ? pump->TankNo() : 0));
    }
    // Must follow the loop and precede the notice, so that listeners reading a point's enabled
    // pumps find the new list.
    fc.fuelingPoints.RefreshEnabledPumps();
    if (Evts())
        Evts()->FuelingPointsChanged.Notify();
    // The other workstations follow through the link; this one's card
    // terminals are told whether or not a link runs.
    IStationLinkNotices& link = data.Notices().Link();
    if (link.ServerRunning())
        link.PumpsSwitchedToClients();
    if (hooks.notifyTerminals)
        hooks.notifyTerminals();
    return switches;
}

}  // namespace station
