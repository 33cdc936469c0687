// A product state (TProductState): one fuel grade of the station with its
// names, price, density limits and tax attributes, its remainder over all
// tanks, the shift's realization split by payment kind, the price rules of
// payment kinds and the quantity discounts that apply to its orders. Tanks
// name it as their parent source; pumps reach it through their tank.
//
// Realization map keys: -1 (overflow booked as cash) is booked as 0, list
// account kinds 0x20000000..0x3FFFFFFF as 0x20000000, "СК" kinds
// 0x40000000..0x4FFFFFFF as 0x40000000; every other kind is its own key. An
// entry whose volume comes back to 0 ml is removed.
//
// Realization stream: the five base items, then Remainder, Incomings and
// Outcomings (doubles), 64 bytes in all.
//
// Quantity discounts of an order (CalcDiscounts): walked from the largest
// threshold down; the first that qualifies (quantity, day range, daily
// window, weekday bit 0 Monday .. 6 Sunday, cards allowed when the order
// has a card) is chosen; at the same threshold the later window start
// wins. Plug-ins add theirs unless the order has a card; with several, the
// one that gives the lowest cost wins.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/pumps/keyed_list.h"
#include "devices/pumps/product_source.h"
#include "platform/rtl/datetime.h"

namespace pumps {

class TForecourt;
class TPump;
class TTank;

struct TRealizationInfo {
    double volume = 0;
    double amount = 0;
    std::int64_t extra = 0;
};

class TRealizationMap {
public:
    static std::int32_t NormalizeKind(std::int32_t kind);
    void Add(std::int32_t kind, std::int64_t extra, double amount, double volume);
    void Clear() { items_.clear(); }
    std::size_t Count() const { return items_.size(); }
    const TRealizationInfo* Find(std::int32_t kind) const;
    // Entries in key order.
    const std::map<std::int32_t, TRealizationInfo>& Items() const { return items_; }

private:
    std::map<std::int32_t, TRealizationInfo> items_;
};

// A price rule of a payment kind (table PDiscounts).
struct TPaymentPrice {
    std::int32_t kind = 0;
    std::uint8_t type = 0;
    std::int64_t value = 0;
};

// A quantity discount (table QtyDsc).
struct TPropDiscount {
    std::int32_t threshold = 0;  // litres (kind 1) or money (kind 2)
    std::uint8_t discountType = 0;
    std::int64_t discountValue = 0;  // 1/10000
    std::int32_t startSeconds = 0;   // daily window [start, end)
    std::int32_t endSeconds = 86400;
    std::int32_t firstDay = 0;  // day numbers, first <= day < last
    std::int32_t lastDay = 0;
    std::uint8_t weekDays = 0x7F;  // bit 0 Monday .. bit 6 Sunday
    bool allowCards = false;
    std::uint8_t thresholdKind = 1;  // 1 volume; 2 (or 0) money
};

// A chained money and volume total: each change goes on to the parent.
class TAccumulator {
public:
    explicit TAccumulator(TAccumulator* parent = nullptr) : parent_(parent) {}
    virtual ~TAccumulator() = default;
    virtual void Assign(Currency money, double volume);
    virtual void Add(Currency money, double volume);
    virtual void Subtract(Currency money, double volume) { Add(-money, -volume); }
    bool IsEmpty() const;
    void Clear() { Assign(Currency(), 0); }
    Currency Money() const { return money_; }
    double Volume() const { return volume_; }

private:
    TAccumulator* parent_;
    Currency money_;
    double volume_ = 0;
};

class TProductState : public TProductSource, public data::IEventProduct {
public:
    TProductState(TForecourt& forecourt, std::int32_t code);

    // Reads the Products row; a missing row names the product
    // "<Удаленный N>" and changes nothing else.
    void Load();

    TFuelType GetFuelType() override { return FuelType; }
    std::string GetProductName() override { return ProductName; }
    std::string GetUnitName() override;
    std::string GetProductNameForCheck() override;
    Currency GetPrice() override { return price_; }
    // Rounded to the money unit, halves away from zero.
    void SetPrice(Currency price);
    std::int32_t GetProductCode() override { return code_; }
    std::int32_t Code32() const { return code_; }

    void ResetRealization() override;
    void RegisterSale(const TSaleRecord& sale, std::int32_t wsid) override;
    void UnregisterSale(const TSaleRecord& sale, std::int32_t wsid) override;
    rtl::Variant GetPropertyValue(std::string_view name) override;

    void AddRealization(std::int32_t kind, std::int32_t extra, Currency amount, double volume);
    void ClearRealization();
    const TRealizationMap& RealizationMap() const { return realization_; }
    const TRealizationMap* MainRealization() const { return mainRealization_.get(); }

    bool IsSubstitute(std::int32_t code) const;
    bool CheckMeasurement(double previousDensity, double density) const;

    void AddPaymentPrice(const TPaymentPrice& rule) { paymentPrices_.push_back(rule); }
    bool FindPaymentPrice(std::int32_t kind, std::uint8_t& type, std::int64_t& value) const;
    void ClearPaymentPrices() { paymentPrices_.clear(); }
    // The product's discounts by group (the operator's manual discounts).
    const std::vector<TPaymentPrice>& PaymentPrices() const { return paymentPrices_; }

    void AddPropDiscount(const TPropDiscount& discount);
    void ClearPropDiscounts() { propDiscounts_.clear(); }
    const std::vector<TPropDiscount>& PropDiscounts() const { return propDiscounts_; }
    // The discount for an order of ml at time; type 255 (none) and value 0
    // when nothing applies. today is the day the stale discounts are
    // measured against.
    void CalcDiscounts(std::int32_t paymentKind, bool card, std::uint8_t& type, double& value, std::int64_t ml,
                       rtl::TDateTime time, rtl::TDateTime today);

    // Sums over the pumps and tanks of the product.
    std::vector<TTank*> Tanks() const;
    std::vector<TPump*> Pumps() const;
    double ActualRemainder() const;
    double PumpOutput() const;
    double MeasurerOutput() const;
    std::int32_t TankCount() const { return static_cast<std::int32_t>(Tanks().size()); }
    double GetPumpsCashlessVolume() const;
    double GetPumpsCashCardVolume() const;
    double GetPumpsCorrectionVolume() const;
    double GetPumpsCashVolume() const;
    Currency GetPumpsCashAmount() const;
    bool HasPumpWithShiftSales() const;
    bool AllTanksInDelivery() const;
    bool AllTanksAtDeadRemainder() const;
    void RecalcWeightedAverageDensity();

    // The event log's view.
    std::uint8_t Code() const override { return static_cast<std::uint8_t>(code_); }
    Currency Price() const override { return price_; }
    data::TProductFigures Figures() override;

    std::string ProductName;
    std::string NameForCheck;
    std::string UnitName;
    TFuelType FuelType = TFuelType::FtUnspecifiedOrNotApplicable;
    // The selection key, upper case, as its 1251 code; '_' none.
    char ChoiceChar = '_';
    std::int32_t SortOrder = 0;
    double Remainder = 0, Incomings = 0, Outcomings = 0;
    double MinDensity = 0, MaxDensity = 1, MaxInputDensityDelta = 0;
    double WeightedAverageDensity = 0;
    bool HaveVAT = false;
    double VAT = 0;
    std::int32_t TaxSystem = 0;
    std::int32_t EcrItemType = 2;
    std::uint8_t SellerAgentAttribute = 0;
    std::int32_t SellerAgentOwner = 0;  // contractor id
    std::int64_t AmountForLotteryTicket = 100000;
    std::set<std::int32_t> FuelClasses;
    std::set<std::int32_t> EquivCodes;

protected:
    void SaveItems(rtl::TStream& stream) override;
    void LoadItems(rtl::TStream& stream) override;
    bool GetPublishedProperty(std::string_view name, rtl::Variant& value) override;
    bool GetExtraProperty(std::string_view name, rtl::Variant& value) override;

private:
    void BookProductSale(const TSaleRecord& sale, std::int32_t wsid, int sign);
    template <class Pick>
    double SumOverPumps(Pick pick) const;

    TForecourt& fc_;
    std::int32_t code_;
    Currency price_;
    TRealizationMap realization_;
    std::unique_ptr<TRealizationMap> mainRealization_;
    std::vector<TPaymentPrice> paymentPrices_;
    std::vector<TPropDiscount> propDiscounts_;  // by threshold, ascending
};

struct TProductKey {
    std::int32_t operator()(const TProductState& p) const { return p.Code32(); }
};
// Product states by code, in key order.
using TProductList = TKeyedList<TProductState, TProductKey>;

}  // namespace pumps
