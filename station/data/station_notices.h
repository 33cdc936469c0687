// What the station data module tells, and asks of, the modules around it
// when prices, tank values and measurements change, each built elsewhere
// and absent by default:
//   - IStationLinkNotices: the station link (its server on the main
//     computer, a client on an auxiliary one); by default neither runs, so
//     nobody is told;
//   - IPricePushes: the card reader manager, the price sign and the shop's
//     ware prices; none by default;
//   - IWareSaleLocks: the shop storage's ware-sale locker of the main
//     computer; none by default, so no lock is had;
//   - IFuelLogistics: the windows of the tank and fuel logistics (the
//     scheduled fuel inventory, the fuel acceptance of a tank) and the
//     tank measurement schedule; none by default: no inventory window
//     stands in the way, no acceptance window opens, no measurement is due.
// The data module never owns what these point to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

namespace station {

class IStationLinkNotices {
public:
    virtual ~IStationLinkNotices() = default;
    virtual bool ServerRunning() { return false; }
    virtual bool ClientExists() { return false; }
    // The server: whether that workstation is connected now.
    virtual bool WorkstationConnected(std::int32_t wsid) { return false; }
    // The server tells every client; the client tells the main computer.
    virtual void PricesUpdated() {}
    virtual void TankLimitsChangedToClients(std::int32_t wsid) {}
    virtual void TankLimitsChangedToMain(std::int32_t wsid) {}
    virtual void TankMeasuringToClients(std::int32_t wsid) {}
    virtual void TankMeasuringToMain(std::int32_t wsid) {}
    // A pump switched to another tank: the server tells every client but
    // the origin; the client tells the main computer.
    virtual void TankSwitchedToClients(std::int32_t pump, std::int32_t origin) {}
    virtual void TankSwitchedToMain(std::int32_t pump) {}
    // A tank's calibration point fell due (flag 1) or no longer is (0) on
    // the main workstation: every client takes the flag, so that its pumps
    // on the tank wait as the main workstation's do.
    virtual void TankCalibrationDueToClients(std::int32_t tankNo, std::uint8_t flag) {}
    // The main workstation switched pumps on or off: every client takes
    // the pumps' on-line states again.
    virtual void PumpsSwitchedToClients() {}
    // A table changed on this, the main, workstation: every client but the
    // origin hears of it.
    virtual void TableUpdatedToClients(const std::string& table, std::int32_t origin) {}
    // The main workstation's administrator mode changed: every client asks
    // the main workstation's flag again.
    virtual void AdminModeToClients() {}
    // The office's client balances arrived on the main workstation: every
    // client reads them again.
    virtual void ClientBalancesToClients() {}
    // The server holds every client workstation with the reason shown on
    // it, then lets them go.
    virtual void LockClientWorkstations(const std::string& reason) {}
    virtual void UnlockClientWorkstations() {}
    // True while a hold of the client workstations is under way (the
    // manual backup's, a shift report's): the periodic backup waits.
    virtual bool ClientWorkstationsLocked() { return false; }
    // The ware-sale lock asked of the main computer (an auxiliary
    // workstation's client): false with the holder's description when the
    // lock is held elsewhere. Without a client no lock can be had.
    virtual bool LockWareSellsOnMain(std::uint8_t kind, const std::string& reason, std::string& holder)
    {
        holder = "Нет связи с главным компьютером";
        return false;
    }
    virtual bool UnlockWareSellsOnMain() { return false; }
    // A secondary's shift report: the client asks the main computer to
    // bring the statistics up to date, and later its final cash remainder;
    // the server has every client bring its final cash remainder up to
    // date. A link that cannot carry them leaves the figures as they are.
    virtual void UpdateAllTablesOnMain() {}
    virtual void UpdateFinalCashRemainderOnMain() {}
    virtual void FinalCashRemainderToClients() {}
    // Whether the main computer blocks fuel output (an auxiliary
    // workstation's client asks it). Without a client there is nobody to
    // ask: the workstation's own lock reasons alone decide.
    virtual bool OutputBlockedOnMain() { return false; }
};

// The shop storage's ware-sale locker on the main computer (one lock per
// kind, held by a workstation). None by default: no lock can be had.
class IWareSaleLocks {
public:
    virtual ~IWareSaleLocks() = default;
    // False with the holder's description when a lock of that kind is held.
    virtual bool LockWareSells(std::int32_t wsid, std::uint8_t kind, std::string& holder, const std::string& reason)
    {
        holder = "Модуль работы с товарами не проинициализирован";
        return false;
    }
    // True when the workstation held a lock, now released.
    virtual bool UnlockWareSells(std::int32_t wsid) { return false; }
};

class IPricePushes {
public:
    virtual ~IPricePushes() = default;
    // The card reader manager exists (its terminals take product prices).
    virtual bool CardReaderManager() { return false; }
    // Sends the current product prices to every terminal, or to one.
    virtual void SendPricesToCardTerminals() {}
    virtual void SendPricesToCardTerminal(std::int32_t terminal) {}
    // Sends every pump price to the price sign.
    virtual void SendPricesToPriceSign() {}
    // The shop (with ShopSupport and its storage ready) applies the ware
    // prices prepared for the next shift and writes their change records.
    virtual void ApplyNewWarePrices() {}
};

class IFuelLogistics {
public:
    virtual ~IFuelLogistics() = default;
    // The scheduled inventory window ("Инвентаризация НП по графику") for
    // a time key, its type and the last inventory of that type; false when
    // the operator cancelled it. Without the window nothing stands in the
    // way.
    virtual bool ShowScheduledFuelInventory(std::int32_t timeKey, std::int32_t inventoryType,
                                            rtl::TDateTime last)
    {
        return true;
    }
    // Opens the fuel acceptance window for the tank on its own.
    virtual void ShowFuelAcceptance(std::int32_t tankNo) {}
    // The tank measurement schedule asks for a measurement after that time.
    virtual bool MeasurementDue(rtl::TDateTime lastMeasurement, rtl::TDateTime now) { return false; }
    // No fuel incoming or return runs on this workstation; else false with
    // the reason, which show puts in an error box under the caption.
    virtual bool CheckNoFuelDeliveries(const std::string& caption, std::string& message, bool show) { return true; }
    // Electronic waybills wait to be taken in.
    virtual bool HasWaybillFiles() { return false; }
};

struct TStationNotices {
    IStationLinkNotices* link = nullptr;
    IPricePushes* prices = nullptr;
    IFuelLogistics* logistics = nullptr;
    IWareSaleLocks* wareLocks = nullptr;

    IStationLinkNotices& Link() const;
    IPricePushes& Prices() const;
    IFuelLogistics& Logistics() const;
    IWareSaleLocks& WareLocks() const;
};

}  // namespace station
