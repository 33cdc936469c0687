// The record printer the workstation uses: the names of products,
// operators, providers, payment types, wares, trade objects, units, coupon
// series and clients come from the station database, the shop storage and
// the station data module. Each lookup has a cache of its own, so that a
// name is read once per printer however often the viewer redraws its list;
// a name changed meanwhile shows its old text until the printer is made
// anew. A read that fails is not cached: the next request reads again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/variant.h"
#include "station/evview/record_printer.h"

namespace data {
class TDbAdapter;
}

namespace station {
class IShopStore;
class TData;
}  // namespace station

namespace station::ev {

// Where the printer reads names. A value that is not there is the null (or
// unassigned) variant; a failure to read raises.
class IRecordNameSource {
public:
    virtual ~IRecordNameSource() = default;
    // The field of the first row of a station table matching the condition.
    virtual rtl::Variant StationValue(std::string_view table, std::string_view field, std::string_view where) = 0;
    virtual bool ShopInitialised() = 0;
    // The same of a shop storage table.
    virtual rtl::Variant ShopValue(std::string_view table, std::string_view field, std::string_view where) = 0;
    // The station's name of a payment type in its detailed form.
    virtual std::string PaymentTypeName(std::int32_t code) = 0;
};

// The station's own sources: the database adapter (when none is given,
// one over the data module's database, else the global one), the shop
// storage port with its readiness, and the station data module. A missing
// shop or data module reads as nothing there.
class TStationNameSource final : public IRecordNameSource {
public:
    TStationNameSource(TData* stationData, IShopStore* shop, std::function<bool()> shopInitialised,
                       data::TDbAdapter* adapter = nullptr);
    ~TStationNameSource() override;
    rtl::Variant StationValue(std::string_view table, std::string_view field, std::string_view where) override;
    bool ShopInitialised() override;
    rtl::Variant ShopValue(std::string_view table, std::string_view field, std::string_view where) override;
    std::string PaymentTypeName(std::int32_t code) override;

private:
    TData* data_;
    IShopStore* shop_;
    std::function<bool()> shopInitialised_;
    data::TDbAdapter* adapter_;
    // Without an adapter given: one over the data module's database.
    std::unique_ptr<data::TDbAdapter> ownAdapter_;
};

class TRudDsRecordPrinter : public TDsRecordPrinter {
public:
    // The source is not owned and must outlive the printer.
    explicit TRudDsRecordPrinter(IRecordNameSource& source, rtl::TStream* stream = nullptr);

    std::string LookupProductName(std::int32_t code) override;
    std::string LookupOperatorName(std::int32_t code) override;
    std::string LookupProviderName(std::int32_t code) override;
    std::string LookupPaymentName(std::int32_t code) override;
    std::string LookupWareName(std::int32_t code) override;
    std::string LookupTradeObjectName(std::int32_t code) override;
    std::string LookupUnitName(std::int32_t code) override;
    std::string LookupCouponSeriesName(std::int32_t code) override;
    std::string LookupClientName(std::int32_t code) override;

private:
    using TCache = std::map<std::int32_t, std::string>;

    std::string Cached(TCache& cache, std::int32_t code, const std::function<std::string(std::int32_t)>& load);
    // A station table's name; null or empty gives the decimal code.
    std::string StationName(const char* table, const char* field, const char* key, std::int32_t code);
    // A station table's name; null gives the missing text, empty stays.
    std::string StationNameOr(const char* table, const char* field, const char* key, std::int32_t code,
                              const std::string& missing);
    std::string ShopName(const char* table, std::int32_t code);

    IRecordNameSource& source_;
    TCache products_, operators_, providers_, payments_, wares_, tradeObjects_, units_, couponSeries_, clients_;
};

}  // namespace station::ev
