// The data module's answers to the shift menu, the shop's ware-sale lock,
// the trade database's shift id and the tank-switch notice between
// workstations.
#include "devices/pumps/pump.h"
#include "station/data/station_counters.h"
#include "station/data/station_data.h"
#include "station/data/station_services.h"

namespace station {

bool TData::CanChangeRelayState() const
{
    return station::CanChangeRelayState(IsMainComputer(), shift_.stationInProgress, shiftInProgress_,
                                        shift_.relayId, shift_.stationRelayId);
}

bool TData::UpdateTradeConfigRelayId()
{
    return station::UpdateTradeConfigRelayId(shopTrade.onFirebird, shift_.relayId, shopTrade.exec);
}

bool TData::LockWareSales(std::uint8_t kind, const std::string& reason, std::string& holder)
{
    // Cleared before either path runs, so a name left from an earlier call cannot pass for the
    // present holder.
    holder.clear();
    if (IsMainComputer())
        return notices_.WareLocks().LockWareSells(Wsid(), kind, holder, reason);
    return notices_.Link().LockWareSellsOnMain(kind, reason, holder);
}

bool TData::UnlockWareSales()
{
    if (IsMainComputer())
        return notices_.WareLocks().UnlockWareSells(Wsid());
    return notices_.Link().UnlockWareSellsOnMain();
}

void TData::NotifyTankSwitched(std::int32_t pumpNo, std::int32_t /*tankNo*/)
{
    // The others read the new tank from PumpStat themselves.
    station::NotifyTankSwitched(*this, pumpNo, Wsid());
}

void TData::NotifyTankCalibrationDue(std::int32_t tankNo, std::uint8_t flag)
{
    IStationLinkNotices& link = notices_.Link();
    // Only the main computer with its server running passes this on; on any other workstation the
    // call does nothing.
    if (IsMainComputer() && link.ServerRunning())
        link.TankCalibrationDueToClients(tankNo, flag);
}

void NotifyTankSwitched(TData& data, std::int32_t pump, std::int32_t origin)
{
    // A switch made elsewhere makes this workstation reload the pump's tank. A pump number unknown
    // here is skipped, but the notice still travels on below.
    if (origin != data.Wsid())
        if (pumps::TPump* p = data.Forecourt().pumps.Find(pump))
            p->LoadTankNo();
    // A server passes on every notice with its origin unchanged. A client reports only its own
    // switch, so a notice it received is never echoed back: with origin 3, workstation 2 reloads
    // the tank and stops there.
    IStationLinkNotices& link = data.Notices().Link();
    if (link.ServerRunning())
        link.TankSwitchedToClients(pump, origin);
    else if (origin == data.Wsid() && link.ClientExists())
        link.TankSwitchedToMain(pump);
}

}  // namespace station
