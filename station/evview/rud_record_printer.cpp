/*
 * Turns the numeric codes found in records into names for the printed text. A lookup in the
 * printer first tries a cache kept for its kind of name and, on a miss, asks the name source,
 * which reads station tables through a database adapter, shop tables through an SQL select and
 * payment names from the data module. A missing row yields a text built from the code, so a record
 * can still be printed. The name source is held by reference and must outlive the printer.
 */
#include "station/evview/rud_record_printer.h"

#include "data/db/db_adapter.h"
#include "data/db/desk_db_adapter.h"
#include "data/events/payment_types.h"
#include "data/shop/shop_store.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace station::ev {

namespace {

// Null and unassigned variants both count as no value, since a select that finds nothing may leave
// either behind.
bool Missing(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Builds the filter for one row: "Code" and 17 give "Code=17". The code is a number, so it needs
// no quoting.
std::string Condition(const char* key, std::int32_t code) { return std::string(key) + "=" + std::to_string(code); }

}  // namespace

// ---- TStationNameSource ----

TStationNameSource::TStationNameSource(TData* stationData, IShopStore* shop, std::function<bool()> shopInitialised,
                                       data::TDbAdapter* adapter)
    : data_(stationData), shop_(shop), shopInitialised_(std::move(shopInitialised)), adapter_(adapter)
{
}

// Defined here, where the adapter types are complete, as a unique_ptr member needs in order to
// delete its object.
TStationNameSource::~TStationNameSource() = default;

rtl::Variant TStationNameSource::StationValue(std::string_view table, std::string_view field, std::string_view where)
{
    rtl::Variant value;
    // The names come from the data module's own database, whether or not a
    // process-wide adapter is set.
    if (!adapter_ && data_) {
        // Runs at most once, because adapter_ is set right after it. An adapter given to the
        // constructor takes precedence, and ownAdapter_ must live as long as adapter_ points into
        // it.
        ownAdapter_ = std::make_unique<data::TDeskDbAdapter>(data_->Connection());
        adapter_ = ownAdapter_.get();
    }
    if (adapter_)
        adapter_->SelectTableValues(table, field, value, where);
    else
        data::dbx::SelectTableValues(table, field, where, value);
    return value;
}

// Without a callback, having a shop is enough; testing the callback first matters, because calling
// an empty std::function throws.
bool TStationNameSource::ShopInitialised() { return shop_ && (!shopInitialised_ || shopInitialised_()); }

rtl::Variant TStationNameSource::ShopValue(std::string_view table, std::string_view field, std::string_view where)
{
    if (!shop_) return rtl::Variant::Null();
    return shop_->SelectValue("select " + std::string(field) + " from " + std::string(table) + " where " +
                              std::string(where));
}

std::string TStationNameSource::PaymentTypeName(std::int32_t code)
{
    // Without the data module (or a name of its own) the generic name of
    // the code's range is the best there is.
    std::string text = data::PaymentName(code);
    if (data_) data_->GetPaymentTypeName(code, true, text);
    return text;
}

// ---- TRudDsRecordPrinter ----

TRudDsRecordPrinter::TRudDsRecordPrinter(IRecordNameSource& source, rtl::TStream* stream)
    : TDsRecordPrinter(stream), source_(source)
{
}

// Loads a name on the first request for a code and answers later ones from the map. Fallback texts
// are kept like real names, so a code without a row is not queried again.
std::string TRudDsRecordPrinter::Cached(TCache& cache, std::int32_t code,
                                        const std::function<std::string(std::int32_t)>& load)
{
    if (auto it = cache.find(code); it != cache.end()) return it->second;
    // A loader that raises leaves the cache as it was.
    std::string name = load(code);
    cache.emplace(code, name);
    return name;
}

// Falls back to the bare code both when the row is missing and when its name is empty: code 17
// then gives "17".
std::string TRudDsRecordPrinter::StationName(const char* table, const char* field, const char* key, std::int32_t code)
{
    const rtl::Variant v = source_.StationValue(table, field, Condition(key, code));
    const std::string text = Missing(v) ? std::string() : rtl::VarToStr(v);
    return text.empty() ? std::to_string(code) : text;
}

// Here the caller's text replaces a missing value alone; a name stored as an empty string is
// returned as it is.
std::string TRudDsRecordPrinter::StationNameOr(const char* table, const char* field, const char* key, std::int32_t code,
                                               const std::string& missing)
{
    const rtl::Variant v = source_.StationValue(table, field, Condition(key, code));
    return Missing(v) ? missing : rtl::VarToStr(v);
}

std::string TRudDsRecordPrinter::ShopName(const char* table, std::int32_t code)
{
    rtl::Variant v = rtl::Variant::Null();
    // The shop is queried just once it reports itself initialised; until then v stays null and the
    // code serves as the name.
    if (source_.ShopInitialised()) v = source_.ShopValue(table, "Name", Condition("Code", code));
    const std::string text = Missing(v) ? std::string() : rtl::VarToStr(v);
    return text.empty() ? std::to_string(code) : text;
}

std::string TRudDsRecordPrinter::LookupProductName(std::int32_t code)
{
    return Cached(products_, code,
                  [this](std::int32_t c) { return StationName("Products", "ProductName", "ProductCode", c); });
}

std::string TRudDsRecordPrinter::LookupOperatorName(std::int32_t code)
{
    return Cached(operators_, code,
                  [this](std::int32_t c) { return StationName("Operators", "OperatorName", "OperatorID", c); });
}

std::string TRudDsRecordPrinter::LookupProviderName(std::int32_t code)
{
    return Cached(providers_, code,
                  [this](std::int32_t c) { return StationName("Providers", "ProviderName", "ProviderCode", c); });
}

std::string TRudDsRecordPrinter::LookupPaymentName(std::int32_t code)
{
    return Cached(payments_, code, [this](std::int32_t c) { return source_.PaymentTypeName(c); });
}

std::string TRudDsRecordPrinter::LookupWareName(std::int32_t code)
{
    return Cached(wares_, code, [this](std::int32_t c) { return ShopName("Wares", c); });
}

std::string TRudDsRecordPrinter::LookupTradeObjectName(std::int32_t code)
{
    return Cached(tradeObjects_, code, [this](std::int32_t c) { return StationName("TradeObjs", "Name", "Code", c); });
}

std::string TRudDsRecordPrinter::LookupUnitName(std::int32_t code)
{
    return Cached(units_, code, [this](std::int32_t c) { return ShopName("UnitDict", c); });
}

std::string TRudDsRecordPrinter::LookupCouponSeriesName(std::int32_t code)
{
    return Cached(couponSeries_, code, [this](std::int32_t c) {
        // The fallback says what the code refers to: series 12 without a row shows as "<серия с
        // кодом 12>", not as a bare number that could pass for a series name.
        return StationNameOr("CouponSeries", "Series", "SeriesID", c, "<серия с кодом " + std::to_string(c) + ">");
    });
}

std::string TRudDsRecordPrinter::LookupClientName(std::int32_t code)
{
    return Cached(clients_, code, [this](std::int32_t c) {
        return StationNameOr("Clients", "ClientName", "ClientCode", c, "<Клиент " + std::to_string(c) + ">");
    });
}

}  // namespace station::ev
