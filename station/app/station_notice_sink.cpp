/*
 * Delivers the data module's price notices to the card terminals, the price sign and the shop
 * storage, and answers when a tank measurement is due. After Install, a price notice looks up its
 * target through a getter in parts_ and does nothing if the getter is unset or returns null.
 * Product prices are read from the forecourt at each sending, while the measurement times stay in
 * schedule_ until LoadMeasureSchedule runs again.
 */
#include "station/app/station_notice_sink.h"

#include "core/base/runtime/program_options.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "devices/pumps/product_state.h"
#include "devices/station/prices/price_distribution.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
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
    // A slot is cleared only while it still points here, so a sink installed later keeps its place
    // and the data module is not left with a pointer to this destroyed one.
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
    // Without a configuration row the scheduler gets an empty text, since there is no row 0 to
    // read.
    schedule_ = TimesOfDayScheduler(rows.Rows.empty() ? std::string() : TRowView(rows, 0).Text("TankMeasureTimes"));
}

// Tests the getter first because calling an empty std::function throws; true means a manager
// exists at this moment.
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

void TStationNoticeSink::RefreshPriceSign()
{
    if (devices::TStellaThread* sign = parts_.priceSign ? parts_.priceSign() : nullptr)
        devices::RefreshStella(sign);
}

void TStationNoticeSink::ApplyNewWarePrices()
{
    if (!core::ShopSupport())
        return;
    data::TShopStorage* shop = parts_.shop ? parts_.shop() : nullptr;
    if (!shop || !shop->IsInitialized())
        return;
    const db::TDeskRows rows =
        shop->OpenRecordSet("select Code, Price, NewPrice, Amount from wares where newprice is not null");
    if (rows.Rows.empty())
        return;
    // The log is optional: without it the prices below still change, only unrecorded. The records
    // must come before the update, which clears NewPrice. A ware with Price 50 and NewPrice 55 is
    // logged as oprc 50 and nprc 55, then holds Price 55 and NewPrice NULL, so the next call no
    // longer selects it.
    if (data::TShopEventLog* log = parts_.eventLog ? parts_.eventLog() : nullptr)
        for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
            const TRowView row(rows, i);
            data::TWarePriceChangeRec change;
            change.wc = row.IntOr("Code", 0);
            change.qty = row.FloatOr("Amount", 0);
            change.nprc = MoneyOf(row, "NewPrice");
            change.oprc = MoneyOf(row, "Price");
            log->LogWarePriceChange(change);
        }
    // One statement: a stop between taking the price and clearing it would
    // leave the ware to take it once more at the next opening, with a
    // second change record of a price that did not change.
    shop->ExecSQL("update Wares set Price = NewPrice, NewPrice = NULL where NewPrice IS NOT NULL");
    // The statement above changes the table directly, so this follows it to keep the storage from
    // serving ware data cached before the change.
    shop->FlushCaches();
}

bool TStationNoticeSink::MeasurementDue(rtl::TDateTime lastMeasurement, rtl::TDateTime now)
{
    return schedule_.ShootTimeBetween(lastMeasurement, now);
}

}  // namespace station
