// What the station data module tells, and asks of, the program
// (TData::Notices()), as this workstation delivers it:
//   - prices: the card terminals take the product prices through the card
//     manager while it runs; the price sign takes every product's price
//     while it runs; the shop storage takes the ware prices prepared for
//     the next shift;
//   - logistics: the tank measurement schedule of the station configuration
//     (TankMeasureTimes, "h:mm" times of day). It is the one schedule both
//     the one-second timer's measurement lock and the measurement entry
//     ask. The fuel acceptance and the scheduled inventory windows open
//     through the openers the windows set (none: no window opens, nothing
//     stands in the way);
//   - the station link and the shop's ware-sale locker do not run in this
//     program: their notices keep the data module's defaults (nobody is
//     told, no ware-sale lock is had and the holder text says why).
// Install puts the sink into the data module; the destructor takes it back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/desk_connection.h"
#include "station/app/workstation_shell.h"
#include "station/data/station_notices.h"

namespace devices {
class TStellaThread;
}
namespace data {
class TShopStorage;
class TShopEventLog;
}

namespace station {

class TData;
class TCardReaderManager;

struct TNoticeSinkParts {
    // Read at each notice: the services come and go in the ordered exit.
    std::function<TCardReaderManager*()> cards;
    std::function<devices::TStellaThread*()> priceSign;
    // The shop storage (its ware prices) and the event log the ware price
    // changes are written to.
    std::function<data::TShopStorage*()> shop;
    std::function<data::TShopEventLog*()> eventLog;
};

class TStationNoticeSink final : public IPricePushes, public IFuelLogistics {
public:
    TStationNoticeSink(TData& data, TNoticeSinkParts parts);
    ~TStationNoticeSink() override;
    TStationNoticeSink(const TStationNoticeSink&) = delete;
    TStationNoticeSink& operator=(const TStationNoticeSink&) = delete;

    // Sets the data module's price and logistics notices to this sink.
    void Install();
    // The schedule from TankMeasureTimes of the configuration row (at start
    // and when a configuration package changed it).
    void LoadMeasureSchedule();
    const core::TTimeScheduler& MeasureSchedule() const { return schedule_; }

    // IPricePushes
    bool CardReaderManager() override;
    void SendPricesToCardTerminals() override;
    void SendPricesToCardTerminal(std::int32_t terminal) override;
    void SendPricesToPriceSign() override;
    // With ShopSupport and the shop storage ready: every ware with a price
    // prepared for the next shift takes it, each change written to the
    // event log first (code, quantity, new and old price).
    void ApplyNewWarePrices() override;
    // The price sign shows its prices again (a refresh request).
    void RefreshPriceSign();

    // The fuel acceptance window of a tank whose gauge saw a delivery
    // begin (empty: none opens).
    void SetFuelAcceptance(std::function<void(std::int32_t tankNo)> open) { fuelAcceptance_ = std::move(open); }

    // The scheduled inventory window (empty: none, nothing stands in the
    // way).
    using TInventoryOpener = std::function<bool(std::int32_t timeKey, std::int32_t type, rtl::TDateTime last)>;
    void SetScheduledInventory(TInventoryOpener open) { inventory_ = std::move(open); }

    // The check that no fuel incoming or return runs, and whether waybills
    // wait (empty: none runs, none waits).
    using TDeliveryCheck = std::function<bool(const std::string& caption, std::string& message, bool show)>;
    void SetDeliveryCheck(TDeliveryCheck check) { deliveryCheck_ = std::move(check); }
    void SetWaybillCheck(std::function<bool()> check) { waybillCheck_ = std::move(check); }

    // IFuelLogistics
    bool CheckNoFuelDeliveries(const std::string& caption, std::string& message, bool show) override
    {
        return !deliveryCheck_ || deliveryCheck_(caption, message, show);
    }
    bool HasWaybillFiles() override { return waybillCheck_ && waybillCheck_(); }
    bool ShowScheduledFuelInventory(std::int32_t timeKey, std::int32_t inventoryType, rtl::TDateTime last) override
    {
        return inventory_ ? inventory_(timeKey, inventoryType, last) : true;
    }
    bool MeasurementDue(rtl::TDateTime lastMeasurement, rtl::TDateTime now) override;
    void ShowFuelAcceptance(std::int32_t tankNo) override
    {
        if (fuelAcceptance_)
            fuelAcceptance_(tankNo);
    }

private:
    TData& data_;
    TNoticeSinkParts parts_;
    core::TTimeScheduler schedule_;
    std::function<void(std::int32_t)> fuelAcceptance_;
    TInventoryOpener inventory_;
    TDeliveryCheck deliveryCheck_;
    std::function<bool()> waybillCheck_;
};

}  // namespace station
