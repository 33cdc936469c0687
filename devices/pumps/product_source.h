// The common base of the pump, the tank and the product state: the five
// realization totals of the object since the last reset, the sale record
// that runs up the chain pump -> tank -> product state, the product
// questions a source answers through its parent, and the realization
// stream saved and restored with the shift state.
//
// Payment kinds (one signed 32-bit code):
//   -3 cash with a discount card   -2 discount card   -1 overflow as cash
//    0 cash   1..0xFFFF coupon kinds (0xFFFF wholesale loading)
//    0x10000 measurer output   0x10001 cashless overflow
//    0x20000000..0x3FFFFFFF list accounts   0x40000000..0x4FFFFFFF "СК №"
//    0x50000001..0x7FFFFFFE card terminal payments
// Kinds 0x10000..0x1FFFF are technological: they move no remainder.
//
// Realization stream (little-endian, 8 bytes an item):
//   off  item
//     0  RealizationCost, int64 in 1/10000
//     8  Realization, double litres
//    16  CashlessRealization, double litres
//    24  CashlessRealizationCost, double in money units
//    32  CashlessOverflowAmount, double litres
// Subclasses append their own items after these. A load that fails part
// way (a short or damaged stream) raises and leaves every total as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace pumps {

using rtl::Currency;

enum class TFuelType : std::uint8_t { FtUnspecifiedOrNotApplicable, FtPetrol, FtDiesel };

constexpr std::int32_t kPayMeasurer = 0x10000;
constexpr std::int32_t kPayCashlessOverflow = 0x10001;
constexpr std::int32_t kPayOverflowCash = -1;
constexpr std::int32_t kPayWholesale = 0xFFFF;
constexpr std::int32_t kPayListAccounts = 0x20000000;

// A kind of 0x10000..0x1FFFF: measurer output, cashless overflow.
constexpr bool IsTechnologicalKind(std::int32_t kind) { return kind >= 0x10000 && kind <= 0x1FFFF; }

struct TSaleRecord {
    double volume = 0;     // litres
    double amount = 0;     // money
    double fullPrice = 0;  // per litre, before discounts
    std::int32_t paymentKind = 0;
    std::int32_t extra = 0;  // coupon count or card transaction number
    double temperature = 0;  // degrees C
    double density = 0;
    double density15 = 0;
    double volume15 = 0;  // litres at 15 degrees C; 0 when not reduced
};

class TProductSource {
public:
    TProductSource() = default;
    TProductSource(const TProductSource&) = delete;
    TProductSource& operator=(const TProductSource&) = delete;
    virtual ~TProductSource() = default;

    // Product questions; without a parent source each raises its text.
    virtual TFuelType GetFuelType();
    virtual std::string GetProductName();
    virtual std::string GetUnitName();
    std::string GetProductWithUnitName();
    virtual std::string GetProductNameForCheck();
    // The parent's price rounded to the money unit.
    virtual Currency GetPrice();
    virtual std::int32_t GetProductCode();

    virtual TProductSource* GetParentSource() { return nullptr; }
    virtual void ResetRealization();
    virtual double GetFullRealization() { return Realization + CashlessRealization; }
    virtual void RegisterSale(const TSaleRecord& sale, std::int32_t wsid);
    virtual void UnregisterSale(const TSaleRecord& sale, std::int32_t wsid);

    void SaveRealization(rtl::TStream& stream);
    // All or nothing (see the top of this file).
    void LoadRealization(rtl::TStream& stream);

    // "price" (any case), then a published property, then an extra one;
    // else the text "<UNKNOWN PROP:" + name + ">".
    virtual rtl::Variant GetPropertyValue(std::string_view name);

    Currency CashlessRealizationCost;
    Currency RealizationCost;
    double CashlessOverflowAmount = 0;
    double CashlessRealization = 0;
    double Realization = 0;
    // The same field under its second published name.
    double& CashlessOverflowQuantity() { return CashlessOverflowAmount; }

protected:
    // The base class's booking of a sale, sign +1 or -1, without passing
    // it on.
    void BookBaseTotals(const TSaleRecord& sale, int sign);
    virtual void SaveItems(rtl::TStream& stream);
    virtual void LoadItems(rtl::TStream& stream);
    // Published properties by name (names compared without case).
    virtual bool GetPublishedProperty(std::string_view name, rtl::Variant& value);
    virtual bool GetExtraProperty(std::string_view name, rtl::Variant& value) { return false; }
};

// ASCII names compared without case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace pumps
