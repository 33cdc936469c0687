/*
 * Connects the report functions to the running workstation by filling a set of callbacks, each of
 * which reads its source at the moment it is called. Nothing is read when the set is built, so a
 * report sees the current state of the station data, forecourt, card terminals and shop storage.
 * The callbacks hold references and plain pointers to these objects, which must therefore outlive
 * every copy of the services.
 */
#include "station/evview/station_report_services.h"

#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "data/shop/shop_storage.h"
#include "data/shop/shop_store.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/station_data.h"

namespace station::ev {

std::optional<rtl::Variant> ForecourtProperty(pumps::TForecourt& forecourt, TModelObjectKind kind, std::int32_t id,
                                              const std::string& prop)
{
    // The three kinds share a base class, so one property call serves them all. A kind outside the
    // switch leaves the pointer null and gives nullopt.
    pumps::TProductSource* source = nullptr;
    switch (kind) {
    case TModelObjectKind::Tank: source = forecourt.tanks.Find(id); break;
    case TModelObjectKind::Pump: source = forecourt.pumps.Find(id); break;
    case TModelObjectKind::Product: source = forecourt.products.Find(id); break;
    }
    if (!source) return std::nullopt;
    return source->GetPropertyValue(prop);
}

bool ForecourtTankTableVolume(pumps::TForecourt& forecourt, std::int32_t tankNo, double level, double& litres)
{
    pumps::TTank* tank = forecourt.tanks.Find(tankNo);
    // On false, litres keeps the caller's value.
    if (!tank || !tank->HasGradTable()) return false;
    litres = tank->LevelToVolume(level);
    return true;
}

TRudReportServices StationReportServices(TData& data, TCardReaderManager* cards, data::TShopStorage* shop)
{
    TRudReportServices s;
    // The report functions read the storage through the narrow port; one
    // port lives as long as the services' copies do.
    auto store = shop ? std::make_shared<TShopStorageStore>(*shop) : nullptr;
    // Readiness is tested on each call, so a storage initialised after start-up is picked up
    // without rebuilding the services. The caller gets a plain pointer, valid while some copy of
    // this callback holds store.
    s.shopStorage = [shop, store]() -> IShopStore* { return shop && shop->IsInitialized() ? store.get() : nullptr; };
    s.warePropValue = [shop](std::int32_t ware, std::int32_t prop) {
        return shop && shop->IsInitialized() ? shop->GetPropValue(ware, prop) : std::string();
    };
    s.wareGain = [&data] { return data.OwnCash().shopCashSales; };
    s.stationDb = [&data] { return &data.Connection(); };
    s.wsid = [&data] { return data.Wsid(); };
    s.cardPaymentName = [cards](std::int32_t code) {
        if (!cards) return std::string();
        TCardPayments payments;
        // Every payment kind of every terminal, usable now or not: a report
        // names the payments of the past.
        cards->GetCardPayments(~0, -1, payments, false);
        // An entry with the right code but no name is passed over, so that a later one can still
        // supply it. With no match the result is an empty string.
        for (const TCardPayment& p : payments)
            if (p.PaymentId == code && !p.PaymentName.empty()) return p.PaymentName;
        return std::string();
    };
    s.modelProperty = [&data](TModelObjectKind kind, std::int32_t id, const std::string& prop) {
        return ForecourtProperty(data.Forecourt(), kind, id, prop);
    };
    return s;
}

}  // namespace station::ev
