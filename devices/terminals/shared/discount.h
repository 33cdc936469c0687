// Discounts and discount lists: how one unit price or one amount is reduced
// (or raised), and the arithmetic that applies a whole list to a sale.
//
// The workstation, the configurator and the card-reader driver libraries
// all hand these objects around, so the interface identifiers and the order
// of the operations below are a contract: a driver library reaches them
// through the C tables of platform/abi/payment_abi.h, which keep the same
// identifiers and slot order. Add operations only at the end of an
// interface.
//
// Money is rtl::Currency (ten-thousandths), quantities are quantas
// (thousandths of the sold unit); rounding to the currency unit is
// core::ucy::RoundCurrency.
//
// Discount types:
//   0 percent off the unit price    3 percent off the amount
//   1 money off the unit price      4 money off the amount
//   2 fixed unit price              5 maximum unit price
// A negative value turns a reduction into a markup. Types 2 and 5 are
// never zero; the others are zero when value x 1,000,000 truncates to 0.
// The kind says where a discount came from; this unit only compares kinds.
//
// A list applies its price discounts in three passes (fixed prices, then
// percent and money off, then maximum prices) and turns amount discounts
// into a lower unit price, so that amount = unit price x quantity always
// holds for what it computes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/ucy.h"
#include "core/values/json_encodable.h"
#include "core/values/variant_stream.h"
#include "devices/terminals/shared/context_object.h"

namespace terminals {

using core::ucy::Quantas;
using rtl::Currency;

// Filled by CalcByQuantity and CalcByAmount.
struct TDiscountCalcResult {
    Currency Price;                  // the given unit price, rounded
    Currency DiscountedPrice;        // after all discounts
    Currency PriceDiscount;          // Price - DiscountedPrice
    Quantas Quantity = 0;            // the quantity the result is for
    Currency Amount;                 // the amount to pay
    Currency CostAtDiscountedPrice;  // Quantity at DiscountedPrice
    Currency AppliedAmountDiscount;  // the part of an explicit amount discount taken
};

class IDiscountBase : public IWithContext {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{8BADD297-120E-4F53-BD00-E7A837C67326}");
    using Parent = IWithContext;

    virtual bool IsZero() = 0;
    virtual bool NotZero() = 0;
    virtual void Zeroize() = 0;
    virtual void CalcByQuantity(TDiscountCalcResult& result, Currency price, Quantas quantity,
                                Currency amountDiscount) = 0;
    virtual void CalcByAmount(std::uint8_t roundMethod, TDiscountCalcResult& result, Currency price, Currency amount,
                              Quantas quantum, Currency amountDiscount) = 0;
    virtual Currency CalcPriceBeforeAmountDiscount(Currency price) = 0;
    virtual Currency CalcAmount(Currency price, Quantas quantity) = 0;
    virtual Quantas CalcQuantity(std::uint8_t roundMethod, Currency price, Currency amount, Quantas quantum) = 0;
    virtual std::string DisplayString() = 0;

protected:
    ~IDiscountBase() = default;
};

class IDiscount : public IDiscountBase {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{3D99F375-98AE-4A39-9FE3-11E7BDD4E484}");
    using Parent = IDiscountBase;

    virtual IntfPtr<IDiscount> Copy() = 0;
    virtual Variant Tag() = 0;
    virtual void SetTag(const Variant& tag) = 0;
    // Zero discounts equal every zero pair; otherwise same type and same
    // value to a millionth.
    virtual bool Equals(std::uint8_t type, double value) = 0;
    virtual bool Equals(const IntfPtr<IDiscount>& other) = 0;
    virtual IntfPtr<IDiscount> Setup(std::uint8_t type, double value) = 0;
    virtual IntfPtr<IDiscount> SetupFrom(const IntfPtr<IDiscount>& other) = 0;
    virtual void SetKind(std::uint8_t kind) = 0;
    virtual std::uint8_t Kind() = 0;
    virtual std::uint8_t DiscountType() = 0;
    virtual double DiscountValue() = 0;

protected:
    ~IDiscount() = default;
};

// Selects discounts for the matching operations of a list.
class IDiscountMatcher {
public:
    virtual bool Matches(const IntfPtr<IDiscount>& discount) = 0;

protected:
    ~IDiscountMatcher() = default;
};

struct TDiscountState {
    std::uint8_t Kind = 0;
    std::uint8_t DiscountType = 0;
    double DiscountValue = 0;
};

struct TDiscountListSnapshotData {
    std::vector<IntfPtr<IDiscount>> Discounts;
    std::vector<TDiscountState> States;
};

class IDiscountListSnapshot : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{27E316B1-30B4-4F65-A93B-B6FB9EFA330E}");

    virtual const TDiscountListSnapshotData& Data() = 0;

protected:
    ~IDiscountListSnapshot() = default;
};

// Positions count from 0; "after" and "before" name a discount by identity.
class IDiscountList : public IDiscountBase {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{FA74A067-8DA6-40CA-B5B0-8021D095F6F8}");
    using Parent = IDiscountBase;

    virtual void Clear() = 0;
    // Copies of the other list's discounts; a nil list leaves this one empty.
    virtual void Assign(const IntfPtr<IDiscountList>& other) = 0;
    virtual bool Equals(const IntfPtr<IDiscountList>& other) = 0;
    virtual void Fold(std::uint8_t& type, double& value, Currency price, Quantas quantity) = 0;
    virtual void FoldForAmount(std::uint8_t& type, double& value, Currency amount) = 0;
    // A new list sharing the same discount objects.
    virtual IntfPtr<IDiscountList> Copy() = 0;
    virtual IntfPtr<IDiscountListSnapshot> Snapshot() = 0;
    virtual void RestoreFromSnapshot(const IntfPtr<IDiscountListSnapshot>& snapshot) = 0;
    virtual std::int32_t Count() = 0;
    virtual IntfPtr<IDiscount> First() = 0;
    virtual IntfPtr<IDiscount> Last() = 0;
    // "invalid discount index N" outside 0..Count-1 (Put as well).
    virtual IntfPtr<IDiscount> Get(std::int32_t index) = 0;
    virtual void Put(std::int32_t index, const IntfPtr<IDiscount>& discount) = 0;
    virtual IntfPtr<IDiscount> Add(const IntfPtr<IDiscount>& discount, const IntfPtr<IDiscount>& before) = 0;
    virtual void AddAll(const IntfPtr<IDiscountList>& other, const IntfPtr<IDiscount>& before) = 0;
    virtual IntfPtr<IDiscount> AddNew(std::uint8_t type, std::uint8_t kind, double value,
                                      const IntfPtr<IDiscount>& before) = 0;
    virtual bool Remove(const IntfPtr<IDiscount>& discount) = 0;
    virtual IntfPtr<IDiscount> FindOrAddByKind(std::uint8_t kind) = 0;
    virtual IntfPtr<IDiscount> FindOrAddByKindAndTag(std::uint8_t kind, const Variant& tag) = 0;
    virtual IntfPtr<IDiscount> FindByKind(std::uint8_t kind, const IntfPtr<IDiscount>& after) = 0;
    virtual IntfPtr<IDiscount> FindByKindAndTag(std::uint8_t kind, const Variant& tag,
                                                const IntfPtr<IDiscount>& after) = 0;
    virtual bool HasKind(std::uint8_t kind) = 0;
    // New lists are nil when nothing is selected.
    virtual IntfPtr<IDiscountList> FindAllByKind(std::uint8_t kind) = 0;
    virtual IntfPtr<IDiscountList> ExtractAllByKind(std::uint8_t kind) = 0;
    virtual std::int32_t RemoveAllByKind(std::uint8_t kind) = 0;
    // Removes the items of the kind whose tag is NOT the given one.
    virtual std::int32_t RemoveAllByKindAndTag(std::uint8_t kind, const Variant& tag) = 0;
    virtual std::int32_t ZeroizeAllByKind(std::uint8_t kind) = 0;
    virtual std::int32_t ZeroizeAllByKindAndTag(std::uint8_t kind, const Variant& tag) = 0;
    virtual std::int32_t RemoveAllMatching(IDiscountMatcher* matcher) = 0;
    virtual IntfPtr<IDiscountList> ExtractAllMatching(IDiscountMatcher* matcher) = 0;
    virtual IntfPtr<IDiscountList> FindAllMatching(IDiscountMatcher* matcher) = 0;
    virtual std::int32_t ZeroizeAllMatching(IDiscountMatcher* matcher) = 0;
    virtual IntfPtr<IDiscountList> DifferenceWith(const IntfPtr<IDiscountList>& other) = 0;

protected:
    ~IDiscountList() = default;
};

// Free functions.
IntfPtr<IDiscount> NewDiscount(std::uint8_t kind, std::uint8_t type, const IntfPtr<IPropList>& context, double value);
IntfPtr<IDiscount> NewZeroDiscount(std::uint8_t kind);
IntfPtr<IDiscountList> NewDiscountList(const IntfPtr<IPropList>& context);
void ClearDiscount(std::uint8_t& type, double& value);
bool IsValidDiscountType(std::uint8_t type);
bool IsZeroDiscount(std::uint8_t type, double value);
Currency NonNegative(Currency amount);
bool DiscountListHasAmountDiscount(const IntfPtr<IDiscountList>& list);
Currency ApplyToPrice(std::uint8_t type, double value, Currency price);
Currency ApplyDiscountToAbsAmount(std::uint8_t type, double value, Currency amount);
// The amount before the discount was taken off. A type 3 discount of
// exactly 100 percent cannot be undone (every amount became 0) and raises
// rtl::Exception with kUnapplyFullPercentError.
Currency UnapplyDiscountFromAbsAmount(std::uint8_t type, double value, Currency amount);
// The display text of one discount.
std::string DiscountDisplayString(std::uint8_t type, double value);

inline constexpr const char* kUnapplyFullPercentError =
    "Невозможно восстановить сумму до скидки: скидка на сумму равна 100%";

// Reading discounts and lists back from their stored form (no class id in
// front); the loaders registered by RegisterDiscountLoaders use these.
IntfPtr<IDiscount> LoadDiscount(core::ISequentialStream& stream);
IntfPtr<IDiscountList> LoadDiscountList(core::ISequentialStream& stream);
// Reads a list's stored form into an existing list (cleared first).
void LoadDiscountListInto(core::ISequentialStream& stream, const IntfPtr<IDiscountList>& list);

// Registers the discount and discount-list loaders with the stream layer's
// loader registry. Programs and driver libraries call it once at start-up;
// later calls do nothing.
void RegisterDiscountLoaders();

}  // namespace terminals
