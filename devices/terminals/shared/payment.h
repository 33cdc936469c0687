// Payment items and payment lists: the positions of one payment (a ware or
// product, its fiscal attributes, a base unit price, a quantity or an amount
// and its own discount list), the amount handed over and the payment type.
//
// An item keeps its figures consistent: every setter that changes price,
// quantity, amount, quantum, rounding or discounts recalculates through the
// discount list (discount.h). RecalcMode says which side is given: 0 the
// quantity (the amount follows), 1 the amount (the quantity follows).
//
// Like the discounts, these objects cross into the card-reader driver
// libraries through the C tables of platform/abi/payment_abi.h with the
// same identifiers and slot order; add operations only at the end.
//
// Derived figures of an item:
//   Price                    = BasePrice - PriceDiscount
//   AmountDue                = QuantasCost(Price, Quantity), 0 when negative
//   AmountDueWithoutDiscount = QuantasCost(BasePrice, Quantity)
//   AmountToPay              = min(AmountDue, BaseAmount)
#pragma once

#include <cstdint>
#include <string>

#include "devices/terminals/shared/discount.h"

namespace terminals {

// The fields of one item. ItemName is UTF-8 inside.
struct TPaymentItemRecord {
    Variant Tag;
    Variant ItemCode;
    std::string ItemName;
    std::uint8_t ItemType = 0;
    std::int32_t EcrItemType = 0;
    std::int32_t EcrItemPaymentMode = 0;
    std::int32_t EcrItemTaxSystem = 0;
    Variant ItemVAT;
    bool DiscountsDisabled = false;
    bool BonusAwardDisabled = false;
    IntfPtr<IDiscountList> DiscountList;
    std::uint8_t QuantityRoundMethod = 0;
    Quantas QuantityFractionQuantum = 1;
    std::uint8_t RecalcMode = 0;
    Currency BasePrice;
    Currency BaseAmount;
    Quantas Quantity = 0;
    Currency PriceDiscount;
    Currency AmountDiscount;
};

inline constexpr const char* kBadQuantumError = "Шаг количества должен быть больше нуля";

class IPaymentItem : public IWithContext {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{13718EB8-5C38-45B2-854A-D3C0033D9F84}");
    using Parent = IWithContext;

    virtual IntfPtr<IPaymentItem> Copy() = 0;
    virtual TPaymentItemRecord GetItemRecord() = 0;
    virtual Variant GetTag() = 0;
    virtual void SetTag(const Variant& tag) = 0;
    virtual bool Equals(const IntfPtr<IPaymentItem>& other) = 0;
    virtual Variant GetItemCode() = 0;
    virtual void SetItemCode(const Variant& code) = 0;
    virtual std::string GetItemName() = 0;
    virtual void SetItemName(std::string_view name) = 0;
    virtual std::uint8_t GetItemType() = 0;
    virtual void SetItemType(std::uint8_t type) = 0;
    virtual Variant GetItemVAT() = 0;
    virtual void SetItemVAT(const Variant& vat) = 0;
    virtual bool GetDiscountsDisabled() = 0;
    virtual void SetDiscountsDisabled(bool disabled) = 0;
    virtual bool GetBonusAwardDisabled() = 0;
    virtual void SetBonusAwardDisabled(bool disabled) = 0;
    virtual std::int32_t GetEcrItemType() = 0;
    virtual void SetEcrItemType(std::int32_t value) = 0;
    virtual std::int32_t GetEcrItemPaymentMode() = 0;
    virtual void SetEcrItemPaymentMode(std::int32_t value) = 0;
    virtual std::int32_t GetEcrItemTaxSystem() = 0;
    virtual void SetEcrItemTaxSystem(std::int32_t value) = 0;
    virtual Currency AmountDiscount() = 0;
    // Answers the amount discount actually taken.
    virtual Currency SetAmountDiscount(Currency amount) = 0;
    // Answers the change actually taken.
    virtual Currency IncAmountDiscount(Currency delta) = 0;
    virtual Quantas QuantityFractionQuantum() = 0;
    // A quantum of 0 or less raises kBadQuantumError.
    virtual void SetQuantityFractionQuantum(Quantas quantum) = 0;
    virtual std::uint8_t QuantityRoundMethod() = 0;
    virtual void SetQuantityRoundMethod(std::uint8_t method) = 0;
    virtual void SetBasePrice(Currency price) = 0;
    virtual void SetQuantity(Quantas quantity) = 0;
    virtual void SetFltQuantity(double quantity) = 0;
    virtual void SetAmount(Currency amount) = 0;
    virtual Currency BaseAmount() = 0;
    virtual Currency AmountToPay() = 0;
    virtual void SetDiscounts(const IntfPtr<IDiscountList>& list) = 0;
    virtual IntfPtr<IDiscount> AddDiscount(std::uint8_t kind, std::uint8_t type, double value) = 0;
    virtual IntfPtr<IDiscount> SetDiscount(std::uint8_t kind, std::uint8_t type, double value) = 0;
    virtual void RemoveDiscount(std::uint8_t kind) = 0;
    virtual void RemoveDiscount(const IntfPtr<IDiscount>& discount) = 0;
    virtual std::int32_t ZeroizeDiscount(std::uint8_t kind) = 0;
    virtual bool HasDiscount(std::uint8_t kind) = 0;
    virtual bool GetDiscount(std::uint8_t kind, std::uint8_t& type, double& value) = 0;
    virtual void FoldDiscount(std::uint8_t& type, double& value) = 0;
    virtual std::uint8_t RecalcMode() = 0;
    virtual void SetRecalcMode(std::uint8_t mode) = 0;
    virtual Currency BasePrice() = 0;
    virtual Currency Price() = 0;
    virtual Currency PriceBeforeAmountDiscount() = 0;
    virtual Quantas Quantity() = 0;
    virtual Quantas QuantityWithoutDiscount() = 0;
    virtual double FltQuantity() = 0;
    virtual Currency AmountDue() = 0;
    virtual Currency AmountDueWithoutDiscount() = 0;
    virtual Currency PriceDiscount() = 0;
    virtual IntfPtr<IDiscountList> DiscountList() = 0;
    // The item takes that very list (never nil) as its own.
    virtual void SetDiscountList(const IntfPtr<IDiscountList>& list) = 0;
    virtual void Recalculate() = 0;
    virtual Currency CalcRefundAmount(Quantas refunded) = 0;
    // The amount becomes the exact cost of the quantity it buys, which is
    // the answer.
    virtual Quantas CalcPartialPayment(Currency& amount, std::uint8_t roundMethod) = 0;
    virtual Currency CalcPartialCost(Quantas quantity) = 0;

protected:
    ~IPaymentItem() = default;
};

class IPaymentList : public IWithContext {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{69DD7DB3-744B-43A2-8128-ACDF4665C180}");
    using Parent = IWithContext;

    virtual IntfPtr<IPaymentList> Copy() = 0;
    virtual std::int32_t Count() = 0;
    // "access empty payment list" on an empty list.
    virtual IntfPtr<IPaymentItem> First() = 0;
    // "invalid payment item index N" outside 0..Count-1.
    virtual IntfPtr<IPaymentItem> Get(std::int32_t index) = 0;
    virtual IntfPtr<IPaymentItem> ReplaceItem(std::int32_t index, const IntfPtr<IPaymentItem>& item) = 0;
    virtual void Add(const IntfPtr<IPaymentItem>& item) = 0;
    virtual IntfPtr<IPaymentItem> AddItem(std::uint8_t roundMethod, const IntfPtr<IPropList>& context,
                                          Currency basePrice, Quantas quantum) = 0;
    virtual std::int32_t IndexOfItem(const IntfPtr<IPaymentItem>& item) = 0;
    virtual void RemoveItemAtIndex(std::int32_t index) = 0;
    virtual void Remove(const IntfPtr<IPaymentItem>& item) = 0;
    virtual bool Contains(const IntfPtr<IPaymentItem>& item) = 0;
    virtual bool Equals(const IntfPtr<IPaymentList>& other) = 0;
    virtual void Recalculate() = 0;
    virtual std::int32_t GetPaymentTypeCode() = 0;
    virtual void SetPaymentTypeCode(std::int32_t code) = 0;
    virtual Variant GetPaymentTypeDetail() = 0;
    virtual void SetPaymentTypeDetail(const Variant& detail) = 0;
    virtual Currency GetAmountPaid() = 0;
    virtual void SetAmountPaid(Currency amount) = 0;
    virtual Currency AmountDue() = 0;
    virtual Currency AmountDueWithoutDiscount() = 0;
    virtual Currency AmountToPay() = 0;
    virtual bool IsAmountPaidProvided() = 0;
    virtual void ClearAmountPaid() = 0;
    virtual Currency AmountDiscount() = 0;
    virtual Currency SetAmountDiscount(Currency total) = 0;
    virtual Currency IncAmountDiscount(Currency delta) = 0;

protected:
    ~IPaymentList() = default;
};

// A quantum of 0 or less raises kBadQuantumError.
IntfPtr<IPaymentItem> NewPaymentItem(std::uint8_t roundMethod, const IntfPtr<IPropList>& context, Currency basePrice,
                                     Quantas quantum);
IntfPtr<IPaymentList> NewPaymentList();
// True with the list when the value holds a non-nil interface that is a
// payment list.
bool VariantToPaymentList(const Variant& value, IntfPtr<IPaymentList>& list);

// The stored forms, without a class id in front.
IntfPtr<IPaymentItem> LoadPaymentItem(core::ISequentialStream& stream);
IntfPtr<IPaymentList> LoadPaymentList(core::ISequentialStream& stream);

// Registers the loaders of discounts, discount lists, payment items and
// payment lists; once at start-up, later calls do nothing.
void RegisterPaymentLoaders();

}  // namespace terminals
