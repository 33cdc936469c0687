#include "station/evview/station_report_services.h"

#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/station_data.h"

namespace station::ev {

std::optional<rtl::Variant> ForecourtProperty(pumps::TForecourt& forecourt, TModelObjectKind kind, std::int32_t id,
                                              const std::string& prop)
{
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
    if (!tank || !tank->HasGradTable()) return false;
    litres = tank->LevelToVolume(level);
    return true;
}

TRudReportServices StationReportServices(TData& data, TCardReaderManager* cards)
{
    TRudReportServices s;
    s.stationDb = [&data] { return &data.Connection(); };
    s.wsid = [&data] { return data.Wsid(); };
    s.cardPaymentName = [cards](std::int32_t code) {
        if (!cards) return std::string();
        TCardPayments payments;
        // Every payment kind of every terminal, usable now or not: a report
        // names the payments of the past.
        cards->GetCardPayments(~0, -1, payments, false);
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
