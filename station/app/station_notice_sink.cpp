#include "station/app/station_notice_sink.h"

#include "devices/pumps/product_state.h"
#include "devices/station/prices/price_distribution.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace station {

namespace {

std::vector<TCardProductPrice> CardPrices(TData& data)
{
    std::vector<TCardProductPrice> list;
    for (pumps::TProductState* p : data.Forecourt().products.Items())
        list.push_back({p->Code32(), p->ProductName, p->GetPrice()});
    return list;
}

}  // namespace

TStationNoticeSink::TStationNoticeSink(TData& data, TNoticeSinkParts parts) : data_(data), parts_(std::move(parts))
{
    LoadMeasureSchedule();
}

TStationNoticeSink::~TStationNoticeSink()
{
    TStationNotices& notices = data_.Notices();
    if (notices.prices == this)
        notices.prices = nullptr;
    if (notices.logistics == this)
        notices.logistics = nullptr;
}

void TStationNoticeSink::Install()
{
    data_.Notices().prices = this;
    data_.Notices().logistics = this;
}

void TStationNoticeSink::LoadMeasureSchedule()
{
    const db::TDeskRows rows = data_.Connection().Query("SELECT * FROM \"afscfg\" LIMIT 1");
    schedule_ = TimesOfDayScheduler(rows.Rows.empty() ? std::string() : TRowView(rows, 0).Text("TankMeasureTimes"));
}

bool TStationNoticeSink::CardReaderManager() { return parts_.cards && parts_.cards(); }

void TStationNoticeSink::SendPricesToCardTerminals()
{
    if (TCardReaderManager* cards = parts_.cards ? parts_.cards() : nullptr)
        cards->SetProductPricesAll(CardPrices(data_));
}

void TStationNoticeSink::SendPricesToCardTerminal(std::int32_t terminal)
{
    if (TCardReaderManager* cards = parts_.cards ? parts_.cards() : nullptr)
        cards->SetProductPrices(terminal, CardPrices(data_));
}

void TStationNoticeSink::SendPricesToPriceSign()
{
    devices::TStellaThread* sign = parts_.priceSign ? parts_.priceSign() : nullptr;
    if (!sign)
        return;
    std::vector<devices::TProductPrice> products;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        products.push_back({p->Code32(), p->ProductName, p->GetPrice()});
    devices::UpdateStellaPrices(sign, products, false);
}

bool TStationNoticeSink::MeasurementDue(rtl::TDateTime lastMeasurement, rtl::TDateTime now)
{
    return schedule_.ShootTimeBetween(lastMeasurement, now);
}

}  // namespace station
