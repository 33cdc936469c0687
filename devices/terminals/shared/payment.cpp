// Payment items and payment lists (see payment.h).
#include "devices/terminals/shared/payment.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "core/values/prop_list.h"
#include "devices/terminals/shared/load_nesting_p.h"
#include "devices/terminals/shared/seq_loadable_p.h"
#include "devices/terminals/shared/stored_form_p.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

namespace ucy = core::ucy;
namespace seq = core::seqstream;

namespace {

// Stands in for an item's own list wherever discounts must not count; only
// ever read.
const IntfPtr<IDiscountList>& SharedEmptyList()
{
    // Built once, on first use, and shared by all items. A discount added to it would show up in
    // every calculation that is meant to have none.
    static const IntfPtr<IDiscountList> empty = NewDiscountList(nullptr);
    return empty;
}

// SetQuantity takes a remainder by the quantum, so zero would be a division by zero. The factory
// and the setter check it here, and LoadFrom makes the same test with a read error of its own.
void CheckQuantum(Quantas quantum)
{
    if (quantum <= 0) throw rtl::Exception(kBadQuantumError);
}

// Reads the number at full width and refuses it if T cannot hold it. A plain cast would turn a
// stored ItemType of 300 into 44 without a word.
template <class T>
T ReadRanged(core::ISequentialStream& stream, const char* field)
{
    const std::int64_t v = seq::ReadZigZag(stream);
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        throw rtl::EReadError(std::string("invalid payment item field ") + field + ": " + std::to_string(v));
    return static_cast<T>(v);
}

// Writes an empty property list for an object without context, so the key is present in the JSON
// in either case. Context() is called only when there is something in it.
void PutContextAlways(core::IJsonEncoder& encoder, IWithContext& object)
{
    encoder.PutValue("Context", Variant(object.ContextIsEmpty() ? core::NewPropList() : object.Context()));
}

// One payment position. The record holds the inputs (base price, discounts, quantum) together with
// the last calculated figures, and RecalcMode tells which figure leads: in mode 0 the quantity is
// given and the amount follows, otherwise the amount is given and the quantity follows. Setters
// that change an input store it and then call Recalculate, so the getters can answer from the
// record or with a short formula.
class TPaymentItemImpl final
    : public TContextObject<IPaymentItem, core::ISeqStreamable, core::IJsonEncodable, ISeqLoadable> {
public:
    // The item starts with a list of its own, since the discount methods use the pointer without
    // testing it.
    TPaymentItemImpl() { r_.DiscountList = NewDiscountList(nullptr); }

    IntfPtr<IPaymentItem> Copy() override
    {
        IntfPtr<TPaymentItemImpl> copy(new TPaymentItemImpl);
        copy->r_ = r_;
        // The record assignment above leaves both items pointing at one discount list. Replacing
        // it with a copy keeps a later discount on one item from changing the other.
        copy->r_.DiscountList = r_.DiscountList ? r_.DiscountList->Copy() : NewDiscountList(nullptr);
        if (!ContextIsEmpty()) copy->SetContext(Context()->Copy());
        return IntfPtr<IPaymentItem>(static_cast<IPaymentItem*>(copy.Get()));
    }
    TPaymentItemRecord GetItemRecord() override { return r_; }
    Variant GetTag() override { return r_.Tag; }
    void SetTag(const Variant& tag) override { r_.Tag = tag; }
    bool Equals(const IntfPtr<IPaymentItem>& other) override
    {
        if (!other) return false;
        const TPaymentItemRecord o = other->GetItemRecord();
        // A missing list counts as equal to a missing or empty one.
        const bool listsEqual = r_.DiscountList ? r_.DiscountList->Equals(o.DiscountList)
                                                : (!o.DiscountList || o.DiscountList->Count() == 0);
        return listsEqual && core::VarEq(r_.ItemCode, o.ItemCode) && r_.ItemName == o.ItemName &&
               core::VarEq(r_.ItemVAT, o.ItemVAT) && r_.EcrItemType == o.EcrItemType &&
               r_.EcrItemPaymentMode == o.EcrItemPaymentMode && r_.EcrItemTaxSystem == o.EcrItemTaxSystem &&
               r_.QuantityRoundMethod == o.QuantityRoundMethod &&
               r_.QuantityFractionQuantum == o.QuantityFractionQuantum && r_.RecalcMode == o.RecalcMode &&
               r_.BasePrice == o.BasePrice && r_.Quantity == o.Quantity && r_.PriceDiscount == o.PriceDiscount &&
               r_.BaseAmount == o.BaseAmount && r_.AmountDiscount == o.AmountDiscount;
    }
    Variant GetItemCode() override { return r_.ItemCode; }
    void SetItemCode(const Variant& code) override { r_.ItemCode = code; }
    std::string GetItemName() override { return r_.ItemName; }
    void SetItemName(std::string_view name) override { r_.ItemName = std::string(name); }
    std::uint8_t GetItemType() override { return r_.ItemType; }
    void SetItemType(std::uint8_t type) override { r_.ItemType = type; }
    Variant GetItemVAT() override { return r_.ItemVAT; }
    void SetItemVAT(const Variant& vat) override { r_.ItemVAT = vat; }
    bool GetDiscountsDisabled() override { return r_.DiscountsDisabled; }
    void SetDiscountsDisabled(bool disabled) override
    {
        // An unchanged flag skips the calculation. The discounts themselves stay in the list while
        // disabled, so clearing the flag brings them back into the price.
        if (disabled == r_.DiscountsDisabled) return;
        r_.DiscountsDisabled = disabled;
        Recalculate();
    }
    bool GetBonusAwardDisabled() override { return r_.BonusAwardDisabled; }
    void SetBonusAwardDisabled(bool disabled) override { r_.BonusAwardDisabled = disabled; }
    std::int32_t GetEcrItemType() override { return r_.EcrItemType; }
    void SetEcrItemType(std::int32_t value) override { r_.EcrItemType = value; }
    std::int32_t GetEcrItemPaymentMode() override { return r_.EcrItemPaymentMode; }
    void SetEcrItemPaymentMode(std::int32_t value) override { r_.EcrItemPaymentMode = value; }
    std::int32_t GetEcrItemTaxSystem() override { return r_.EcrItemTaxSystem; }
    void SetEcrItemTaxSystem(std::int32_t value) override { r_.EcrItemTaxSystem = value; }

    Currency AmountDiscount() override { return r_.AmountDiscount; }
    // Spreads a discount given as a sum over the item and answers what was really applied, which
    // can differ from the request. The list's calculation returns price discount, quantity and
    // amount together, and all of them are taken over so that they agree with each other. The
    // caller must use the answer, not its own request, when it has a remainder to place elsewhere.
    Currency SetAmountDiscount(Currency amount) override
    {
        IntfPtr<IDiscountList> list = r_.DiscountList;
        Currency wanted = ucy::RoundCurrency(amount);
        if (r_.DiscountsDisabled) {
            // Only the local pointer is redirected; the item keeps its own list. With discounts
            // disabled the wanted sum also becomes zero.
            list = SharedEmptyList();
            wanted = Currency();
        }
        r_.AmountDiscount = wanted;
        TDiscountCalcResult r;
        if (r_.RecalcMode != 0) {
            list->CalcByAmount(r_.QuantityRoundMethod, r, r_.BasePrice, r_.BaseAmount, r_.QuantityFractionQuantum,
                               wanted);
        } else {
            list->CalcByQuantity(r, r_.BasePrice, r_.Quantity, wanted);
        }
        r_.PriceDiscount = r.PriceDiscount;
        r_.Quantity = r.Quantity;
        r_.BaseAmount = r.Amount;
        r_.AmountDiscount = r.AppliedAmountDiscount;
        return r_.AmountDiscount;
    }
    Currency IncAmountDiscount(Currency delta) override
    {
        const Currency old = r_.AmountDiscount;
        SetAmountDiscount(old + ucy::RoundCurrency(delta));
        // Answers the change, not the new total: with 5.00 before, a request for 3.00 more and
        // 7.50 applied, the answer is 2.50.
        return r_.AmountDiscount - old;
    }
    Quantas QuantityFractionQuantum() override { return r_.QuantityFractionQuantum; }
    void SetQuantityFractionQuantum(Quantas quantum) override
    {
        // Checked before anything is stored, so a bad quantum leaves the item as it was.
        CheckQuantum(quantum);
        if (quantum == r_.QuantityFractionQuantum) return;
        r_.QuantityFractionQuantum = quantum;
        Recalculate();
    }
    std::uint8_t QuantityRoundMethod() override { return r_.QuantityRoundMethod; }
    void SetQuantityRoundMethod(std::uint8_t method) override
    {
        if (method == r_.QuantityRoundMethod) return;
        r_.QuantityRoundMethod = method;
        Recalculate();
    }
    void SetBasePrice(Currency price) override
    {
        r_.BasePrice = ucy::RoundCurrency(price);
        Recalculate();
    }
    // Makes the quantity the leading figure and cuts it down to a whole number of quanta. With a
    // quantum of 100, 12345 becomes 12300 and -12345 becomes -12300. The mode must be set before
    // Recalculate, which would otherwise derive the quantity from the old amount again.
    void SetQuantity(Quantas quantity) override
    {
        r_.RecalcMode = 0;
        // C++ division truncates toward zero, for negative quantities too.
        r_.Quantity = quantity - quantity % r_.QuantityFractionQuantum;
        Recalculate();
    }
    void SetFltQuantity(double quantity) override { SetQuantity(ucy::ToQuantas(quantity)); }
    // The counterpart of SetQuantity: the amount leads from now on, and Recalculate derives the
    // quantity from it.
    void SetAmount(Currency amount) override
    {
        r_.RecalcMode = 1;
        r_.BaseAmount = ucy::RoundCurrency(amount);
        Recalculate();
    }
    Currency BaseAmount() override { return r_.BaseAmount; }
    // Never asks for more than the base amount: with 100.03 due on a base amount of 100.00 the
    // answer is 100.00.
    Currency AmountToPay() override { return std::min(AmountDue(), r_.BaseAmount); }
    // Hands the contents to the item's existing list through Assign, so pointers to that list stay
    // current. SetDiscountList, in contrast, swaps the pointer and shares the caller's list.
    void SetDiscounts(const IntfPtr<IDiscountList>& list) override
    {
        if (list == r_.DiscountList) return;
        r_.DiscountList->Assign(list);
        Recalculate();
    }
    IntfPtr<IDiscount> AddDiscount(std::uint8_t kind, std::uint8_t type, double value) override
    {
        // The type goes before the kind here, the reverse of this method's own parameters. Both
        // are uint8_t, so the compiler would not notice a swap.
        IntfPtr<IDiscount> d = r_.DiscountList->AddNew(type, kind, value, nullptr);
        // A zero discount changes no figure, so the calculation is skipped for it.
        if (d->NotZero()) Recalculate();
        return d;
    }
    IntfPtr<IDiscount> SetDiscount(std::uint8_t kind, std::uint8_t type, double value) override
    {
        // Reuses the discount of this kind if there is one, where AddDiscount adds a new one with
        // each call.
        IntfPtr<IDiscount> d = r_.DiscountList->FindOrAddByKind(kind);
        d->Setup(type, value);
        Recalculate();
        return d;
    }
    void RemoveDiscount(std::uint8_t kind) override
    {
        r_.DiscountList->RemoveAllByKind(kind);
        Recalculate();
    }
    void RemoveDiscount(const IntfPtr<IDiscount>& discount) override { r_.DiscountList->Remove(discount); }
    std::int32_t ZeroizeDiscount(std::uint8_t kind) override { return r_.DiscountList->ZeroizeAllByKind(kind); }
    bool HasDiscount(std::uint8_t kind) override { return r_.DiscountList->HasKind(kind); }
    bool GetDiscount(std::uint8_t kind, std::uint8_t& type, double& value) override
    {
        // When the kind is absent, type and value are left as the caller had them.
        IntfPtr<IDiscount> d = r_.DiscountList->FindByKind(kind, nullptr);
        if (!d) return false;
        type = d->DiscountType();
        value = d->DiscountValue();
        return true;
    }
    // Expresses the item's discounts as a single type and value. With an amount discount present,
    // the result is type 4 and the difference between full and discounted cost: 100.00 against
    // 92.50 gives 7.5. That difference already includes the list's discounts, because both kinds
    // end up in the price discount. Without one, the list does the folding itself.
    void FoldDiscount(std::uint8_t& type, double& value) override
    {
        if (r_.AmountDiscount.Raw() != 0) {
            type = 4;
            value = (AmountDueWithoutDiscount() - AmountDue()).ToDouble();
            return;
        }
        r_.DiscountList->Fold(type, value, r_.BasePrice, r_.Quantity);
    }
    std::uint8_t RecalcMode() override { return r_.RecalcMode; }
    void SetRecalcMode(std::uint8_t mode) override
    {
        if (mode == r_.RecalcMode) return;
        // Switching goes through the setters, which record the mode and recalculate from the
        // figure that now leads. SetAmount stores 1, so any other nonzero mode asked for here ends
        // up as 1 too.
        if (mode != 0)
            SetAmount(r_.BaseAmount);
        else
            SetQuantity(r_.Quantity);
    }
    Currency BasePrice() override { return r_.BasePrice; }
    Currency Price() override { return r_.BasePrice - r_.PriceDiscount; }
    Currency PriceBeforeAmountDiscount() override
    {
        return r_.DiscountList->CalcPriceBeforeAmountDiscount(r_.BasePrice);
    }
    Quantas Quantity() override { return r_.Quantity; }
    Quantas QuantityWithoutDiscount() override
    {
        TDiscountCalcResult r;
        // Asks what quantity the base amount would buy at the undiscounted price. The result goes
        // into a local, so the item's own figures do not change.
        SharedEmptyList()->CalcByAmount(r_.QuantityRoundMethod, r, r_.BasePrice, r_.BaseAmount,
                                        r_.QuantityFractionQuantum, Currency());
        return r.Quantity;
    }
    // Quantities are whole thousandths: 12500 is 12.5.
    double FltQuantity() override { return static_cast<double>(r_.Quantity) / 1000.0; }
    // A discount larger than the price would make the product negative; it is then reported as
    // zero. AmountDueWithoutDiscount has no such limit.
    Currency AmountDue() override { return NonNegative(ucy::QuantasCost(Price(), r_.Quantity)); }
    Currency AmountDueWithoutDiscount() override { return ucy::QuantasCost(r_.BasePrice, r_.Quantity); }
    Currency PriceDiscount() override { return r_.PriceDiscount; }
    IntfPtr<IDiscountList> DiscountList() override { return r_.DiscountList; }
    void SetDiscountList(const IntfPtr<IDiscountList>& list) override
    {
        // Refused because the other methods call through the pointer without a test.
        if (!list) throw rtl::Exception("nil discount list can not be set on a payment item");
        r_.DiscountList = list;
        Recalculate();
    }
    // Brings the dependent figures into line with the inputs. Depending on the mode, either the
    // quantity or the base amount is overwritten, never both, so the leading figure survives
    // repeated calls. The amount discount is passed as zero; only SetAmountDiscount passes a real
    // one.
    void Recalculate() override
    {
        const IntfPtr<IDiscountList>& list = r_.DiscountsDisabled ? SharedEmptyList() : r_.DiscountList;
        TDiscountCalcResult r;
        if (r_.RecalcMode != 0) {
            list->CalcByAmount(r_.QuantityRoundMethod, r, r_.BasePrice, r_.BaseAmount, r_.QuantityFractionQuantum,
                               Currency());
            r_.Quantity = r.Quantity;
        } else {
            list->CalcByQuantity(r, r_.BasePrice, r_.Quantity, Currency());
            r_.BaseAmount = r.Amount;
        }
        r_.PriceDiscount = r.PriceDiscount;
    }
    Currency CalcRefundAmount(Quantas refunded) override
    {
        // What the quantity kept would cost with this item's discounts. It
        // starts from the base price: the discounted price already holds the
        // discounts, and applying them twice would refund too much. A refund
        // never exceeds what is due for the item.
        const Currency due = AmountDue();
        // With a price of 50.00, no discounts and 10000 quantas, 500.00 is due. Refunding 4000
        // leaves 6000, costing 300.00, so 200.00 goes back. If the rest costs more than what was
        // due, the refund is zero.
        const Currency rest = r_.DiscountList->CalcAmount(r_.BasePrice, r_.Quantity - refunded);
        return std::min(NonNegative(due - rest), due);
    }
    // Works out how much of the item a given sum pays for. The discounted price serves as the base
    // price, so the empty list is used to keep the discounts from counting twice. The amount is
    // both input and output: on return it holds the cost of the quantity answered, rounded by the
    // caller's method and not by the item's. The item itself is not changed.
    Quantas CalcPartialPayment(Currency& amount, std::uint8_t roundMethod) override
    {
        TDiscountCalcResult r;
        SharedEmptyList()->CalcByAmount(roundMethod, r, Price(), amount, r_.QuantityFractionQuantum, Currency());
        amount = r.CostAtDiscountedPrice;
        return r.Quantity;
    }
    Currency CalcPartialCost(Quantas quantity) override { return ucy::QuantasCost(Price(), quantity); }

    std::int32_t GetClassID(rtl::Guid& classId) override
    {
        // The same identifier under which RegisterPaymentLoaders registers the loader, so the two
        // must be changed together.
        classId = IPaymentItem::kIid;
        return 0;
    }
    // Writes the values one after another without field names, so their order and encoding are the
    // format. A change here needs the same change at the same place in LoadFrom. Note that
    // RecalcMode is a plain byte, while the other small numbers are zigzag integers.
    void Save(core::ISequentialStream& stream) override
    {
        seq::WritePropList(stream, ContextOrNull());
        seq::WriteVariant(stream, r_.Tag);
        seq::WriteVariant(stream, r_.ItemCode);
        seq::WriteString(stream, r_.ItemName);
        seq::WriteZigZag(stream, r_.ItemType);
        seq::WriteZigZag(stream, r_.EcrItemType);
        seq::WriteZigZag(stream, r_.EcrItemPaymentMode);
        seq::WriteZigZag(stream, r_.EcrItemTaxSystem);
        seq::WriteVariant(stream, r_.ItemVAT);
        seq::StoreSeqStreamable(stream, r_.DiscountList.Get());
        seq::WriteBool(stream, r_.DiscountsDisabled);
        seq::WriteBool(stream, r_.BonusAwardDisabled);
        seq::WriteZigZag(stream, r_.QuantityRoundMethod);
        seq::WriteZigZag(stream, r_.QuantityFractionQuantum);
        seq::WriteByte(stream, r_.RecalcMode);
        seq::WriteCurrency(stream, r_.BasePrice);
        seq::WriteZigZag(stream, r_.Quantity);
        seq::WriteCurrency(stream, r_.BaseAmount);
        seq::WriteCurrency(stream, r_.PriceDiscount);
        seq::WriteCurrency(stream, r_.AmountDiscount);
    }
    // Restores the stored figures as they are, without recalculating.
    void LoadFrom(core::ISequentialStream& stream) override
    {
        // Must come before the reads, since reading the tag can load a payment list and, through
        // it, further items. The level is given back when this call ends, also by an exception. A
        // list and its item each take one, so a list whose item carries a list with an item uses
        // four.
        TLoadNesting nesting;
        SetContext(seq::ReadPropList(stream, true));
        r_.Tag = seq::ReadVariant(stream);
        r_.ItemCode = seq::ReadVariant(stream);
        r_.ItemName = seq::ReadString(stream);
        r_.ItemType = ReadRanged<std::uint8_t>(stream, "ItemType");
        r_.EcrItemType = ReadRanged<std::int32_t>(stream, "EcrItemType");
        r_.EcrItemPaymentMode = ReadRanged<std::int32_t>(stream, "EcrItemPaymentMode");
        r_.EcrItemTaxSystem = ReadRanged<std::int32_t>(stream, "EcrItemTaxSystem");
        r_.ItemVAT = seq::ReadVariant(stream);
        // LoadDiscountListInto fills an existing list, so there has to be one.
        if (!r_.DiscountList) r_.DiscountList = NewDiscountList(nullptr);
        LoadDiscountListInto(stream, r_.DiscountList);
        r_.DiscountsDisabled = seq::ReadBool(stream);
        r_.BonusAwardDisabled = seq::ReadBool(stream);
        r_.QuantityRoundMethod = ReadRanged<std::uint8_t>(stream, "QuantityRoundMethod");
        const Quantas quantum = seq::ReadZigZag(stream);
        // Tested in a local first, so that the item never holds a quantum it cannot divide by.
        if (quantum <= 0)
            throw rtl::EReadError("invalid payment item field QuantityFractionQuantum: " + std::to_string(quantum));
        r_.QuantityFractionQuantum = quantum;
        r_.RecalcMode = seq::ReadByte(stream);
        r_.BasePrice = seq::ReadCurrency(stream);
        r_.Quantity = seq::ReadZigZag(stream);
        r_.BaseAmount = seq::ReadCurrency(stream);
        r_.PriceDiscount = seq::ReadCurrency(stream);
        r_.AmountDiscount = seq::ReadCurrency(stream);
    }

    // Writes the stored fields and, beside them, figures worked out at this moment, such as Price
    // and AmountDue. These have no counterpart in Save, because they follow from the stored ones.
    void JsonEncode(core::IJsonEncoder& e) override
    {
        e.BeginObject();
        PutContextAlways(e, static_cast<IPaymentItem&>(*this));
        e.PutValue("Tag", r_.Tag);
        // Unlike the context, an empty discount list is left out altogether.
        if (r_.DiscountList && r_.DiscountList->Count() > 0) e.PutValue("DiscountList", Variant(r_.DiscountList));
        e.PutValue("ItemCode", r_.ItemCode);
        e.PutValue("ItemName", Variant(r_.ItemName));
        // The casts to int and long long select a numeric Variant for types that have no obvious
        // one of their own.
        e.PutValue("ItemType", Variant(static_cast<int>(r_.ItemType)));
        e.PutValue("EcrItemType", Variant(r_.EcrItemType));
        e.PutValue("EcrItemPaymentMode", Variant(r_.EcrItemPaymentMode));
        e.PutValue("EcrItemTaxSystem", Variant(r_.EcrItemTaxSystem));
        e.PutValue("ItemVAT", r_.ItemVAT);
        e.PutValue("DiscountsDisabled", Variant(r_.DiscountsDisabled));
        e.PutValue("BonusAwardDisabled", Variant(r_.BonusAwardDisabled));
        e.PutValue("QuantityRoundMethod", Variant(static_cast<int>(r_.QuantityRoundMethod)));
        e.PutValue("QuantityFractionQuantum", Variant(static_cast<long long>(r_.QuantityFractionQuantum)));
        e.PutValue("RecalcMode", Variant(static_cast<int>(r_.RecalcMode)));
        e.PutValue("BasePrice", Variant(r_.BasePrice));
        e.PutValue("PriceDiscount", Variant(r_.PriceDiscount));
        e.PutValue("BaseAmount", Variant(r_.BaseAmount));
        e.PutValue("Quantity", Variant(static_cast<long long>(r_.Quantity)));
        e.PutValue("Price", Variant(Price()));
        e.PutValue("AmountDue", Variant(AmountDue()));
        e.PutValue("AmountDueWithoutDiscount", Variant(AmountDueWithoutDiscount()));
        e.PutValue("AmountDiscount", Variant(r_.AmountDiscount));
        e.EndObject();
    }

    // Lets NewPaymentItem fill in the starting values directly, without a calculation after each
    // one.
    TPaymentItemRecord& Record() { return r_; }

private:
    TPaymentItemRecord r_;
};

// An ordered set of payment items with one payment type. The totals are summed from the items on
// each call and not stored, so a change made directly to an item shows at once. Only the amount
// paid may be set on the list itself, and it then takes precedence over the sum.
class TPaymentListImpl final
    : public TContextObject<IPaymentList, core::ISeqStreamable, core::IJsonEncodable, ISeqLoadable> {
public:
    IntfPtr<IPaymentList> Copy() override
    {
        IntfPtr<TPaymentListImpl> copy(new TPaymentListImpl);
        copy->amountPaid_ = amountPaid_;
        copy->typeCode_ = typeCode_;
        copy->typeDetail_ = typeDetail_;
        // Each item is copied in turn, so the two lists share none and can be changed
        // independently.
        for (const auto& item : items_) copy->items_.push_back(item->Copy());
        return IntfPtr<IPaymentList>(static_cast<IPaymentList*>(copy.Get()));
    }
    std::int32_t Count() override { return static_cast<std::int32_t>(items_.size()); }
    IntfPtr<IPaymentItem> First() override
    {
        if (items_.empty()) throw rtl::Exception("access empty payment list");
        return items_.front();
    }
    IntfPtr<IPaymentItem> Get(std::int32_t index) override { return items_[CheckIndex(index)]; }
    IntfPtr<IPaymentItem> ReplaceItem(std::int32_t index, const IntfPtr<IPaymentItem>& item) override
    {
        // Both checks come before the replacement, so a bad index or a null item leaves the list
        // unchanged.
        const std::size_t at = CheckIndex(index);
        if (!item) throw rtl::Exception("nil payment item can not be put into a payment list");
        IntfPtr<IPaymentItem> old = items_[at];
        items_[at] = item;
        return old;
    }
    void Add(const IntfPtr<IPaymentItem>& item) override
    {
        if (!item) throw rtl::Exception("nil payment item can not be put into a payment list");
        items_.push_back(item);
    }
    IntfPtr<IPaymentItem> AddItem(std::uint8_t roundMethod, const IntfPtr<IPropList>& context, Currency basePrice,
                                  Quantas quantum) override
    {
        IntfPtr<IPaymentItem> item = NewPaymentItem(roundMethod, context, basePrice, quantum);
        items_.push_back(item);
        return item;
    }
    // Looks for the same object, not for an equal one: two items with identical figures are told
    // apart. An object added twice is found at its first place.
    std::int32_t IndexOfItem(const IntfPtr<IPaymentItem>& item) override
    {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item) return static_cast<std::int32_t>(i);
        return -1;
    }
    void RemoveItemAtIndex(std::int32_t index) override
    {
        // An index out of range is ignored here, while Get and ReplaceItem throw. Remove relies on
        // this: for an item not in the list it passes on the -1 from IndexOfItem.
        if (index < 0 || index >= Count()) return;
        items_.erase(items_.begin() + index);
    }
    void Remove(const IntfPtr<IPaymentItem>& item) override { RemoveItemAtIndex(IndexOfItem(item)); }
    bool Contains(const IntfPtr<IPaymentItem>& item) override { return IndexOfItem(item) >= 0; }
    bool Equals(const IntfPtr<IPaymentList>& other) override
    {
        if (!other) return false;
        if (other->Count() != Count() || other->IsAmountPaidProvided() != IsAmountPaidProvided()) return false;
        // The amount is compared only when it was set; otherwise it is a sum over the items, which
        // are compared below, position by position.
        if (IsAmountPaidProvided() && other->GetAmountPaid() != GetAmountPaid()) return false;
        for (std::int32_t i = 0; i < Count(); ++i)
            if (!items_[static_cast<std::size_t>(i)]->Equals(other->Get(i))) return false;
        return true;
    }
    void Recalculate() override
    {
        for (const auto& item : items_) item->Recalculate();
    }
    std::int32_t GetPaymentTypeCode() override { return typeCode_; }
    void SetPaymentTypeCode(std::int32_t code) override { typeCode_ = code; }
    Variant GetPaymentTypeDetail() override { return typeDetail_; }
    void SetPaymentTypeDetail(const Variant& detail) override { typeDetail_ = detail; }
    Currency GetAmountPaid() override
    {
        if (IsAmountPaidProvided()) return amountPaid_;
        // Until an amount is set, the items are taken as paid in full at their base amounts.
        return Sum(&IPaymentItem::BaseAmount);
    }
    void SetAmountPaid(Currency amount) override { amountPaid_ = ucy::RoundCurrency(amount); }
    Currency AmountDue() override { return Sum(&IPaymentItem::AmountDue); }
    Currency AmountDueWithoutDiscount() override { return Sum(&IPaymentItem::AmountDueWithoutDiscount); }
    Currency AmountToPay() override { return Sum(&IPaymentItem::AmountToPay); }
    // The sign alone decides. Zero is a provided amount, and a negative one set or loaded reads as
    // not provided.
    bool IsAmountPaidProvided() override { return amountPaid_.Raw() >= 0; }
    void ClearAmountPaid() override { amountPaid_ = kNotProvided; }
    Currency AmountDiscount() override { return Sum(&IPaymentItem::AmountDiscount); }
    // Spreads a sum over the items from first to last and answers what was placed in total. Each
    // item is offered the whole remainder and reports what it applied: for 10.00, if the first
    // item applies 6.00, the second is offered 4.00. If the items cannot take it all, the answer
    // is less than the request.
    Currency SetAmountDiscount(Currency total) override
    {
        // The old discounts are cleared on all items first, so those skipped below do not keep one
        // and AmountDue is tested without them.
        for (const auto& item : items_) item->SetAmountDiscount(Currency());
        Currency rest = ucy::RoundCurrency(total);
        for (const auto& item : items_) {
            if (rest.Raw() == 0) break;
            if (item->GetDiscountsDisabled() || item->AmountDue().Raw() == 0) continue;
            rest -= item->SetAmountDiscount(rest);
        }
        return AmountDiscount();
    }
    Currency IncAmountDiscount(Currency delta) override
    {
        const Currency before = AmountDiscount();
        Currency rest = ucy::RoundCurrency(delta);
        for (const auto& item : items_) {
            if (rest.Raw() == 0) break;
            if (item->GetDiscountsDisabled()) continue;
            // Subtracts the real change, not the request: for 5.00, an item that adds 3.00 leaves
            // 2.00 for the next. Unlike SetAmountDiscount, this builds on the discounts already
            // there.
            rest -= item->IncAmountDiscount(rest);
        }
        return AmountDiscount() - before;
    }

    std::int32_t GetClassID(rtl::Guid& classId) override
    {
        classId = IPaymentList::kIid;
        return 0;
    }
    void Save(core::ISequentialStream& stream) override
    {
        // As with the item, the order of these writes must match the reads in LoadFrom.
        WriteContextAndItems(stream, ContextOrNull(), items_);
        seq::WriteCurrency(stream, amountPaid_);
        seq::WriteZigZag(stream, typeCode_);
        seq::WriteVariant(stream, typeDetail_);
    }
    void LoadFrom(core::ISequentialStream& stream) override
    {
        TLoadNesting nesting;
        SetContext(seq::ReadPropList(stream, true));
        const std::int64_t count = seq::ReadZigZag(stream);
        // Count() and the indexes are 32-bit, so a larger number could not be represented.
        if (count < 0 || count > 0x7FFFFFFF)
            throw rtl::EReadError("invalid payment item count: " + std::to_string(count));
        items_.clear();
        // The vector grows as items are really read. Reserving by the count would let a damaged
        // number demand a huge block at once.
        for (std::int64_t i = 0; i < count; ++i) items_.push_back(LoadPaymentItem(stream));
        amountPaid_ = seq::ReadCurrency(stream);
        typeCode_ = ReadRanged<std::int32_t>(stream, "PaymentTypeCode");
        typeDetail_ = seq::ReadVariant(stream);
    }

    void JsonEncode(core::IJsonEncoder& e) override
    {
        e.BeginObject();
        PutContextAlways(e, static_cast<IPaymentList&>(*this));
        e.PutValue("IsAmountPaidProvided", Variant(IsAmountPaidProvided()));
        // This is the effective amount, which may be the sum of the items; the flag before it
        // tells a reader which of the two it is.
        e.PutValue("AmountPaid", Variant(GetAmountPaid()));
        e.PutValue("PaymentTypeCode", Variant(typeCode_));
        e.PutValue("PaymentTypeDetail", typeDetail_);
        e.PutValue("AmountDue", Variant(AmountDue()));
        e.PutValue("AmountDueWithoutDiscount", Variant(AmountDueWithoutDiscount()));
        e.PutValue("AmountDiscount", Variant(AmountDiscount()));
        e.BeginArrayField("Items");
        for (const auto& item : items_) e.AddValue(Variant(item));
        e.EndArrayItem();
        e.EndObject();
    }

private:
    // Any negative raw value would mark the amount as absent. This one is also written by Save, so
    // a list without an amount paid comes back without one.
    static constexpr Currency kNotProvided = Currency::FromRaw(-10000);

    std::size_t CheckIndex(std::int32_t index)
    {
        if (index < 0 || index >= Count()) throw rtl::Exception("invalid payment item index " + std::to_string(index));
        return static_cast<std::size_t>(index);
    }
    Currency Sum(Currency (IPaymentItem::*figure)())
    {
        Currency total;
        // Calling through a member pointer still dispatches virtually, so the item's own override
        // answers. An empty list gives the starting total.
        for (const auto& item : items_) total += (item.Get()->*figure)();
        return total;
    }

    // Holds no null pointers: Add and ReplaceItem refuse them, and the other ways in create the
    // item themselves. The loops above therefore call through the entries without testing.
    std::vector<IntfPtr<IPaymentItem>> items_;
    Currency amountPaid_ = kNotProvided;
    std::int32_t typeCode_ = 0;
    Variant typeDetail_;
};

// Gives both loaders the same route to the basic interface, by way of IWithContext.
rtl::IInterface* AsBasic(IWithContext* object) { return object; }

class TPaymentItemLoader final : public rtl::TInterfacedObject<core::ISeqStreamableLoader> {
public:
    IntfPtr<rtl::IInterface> Load(core::ISequentialStream& stream) override
    {
        // The temporary pointer lives to the end of the full expression, so the object is still
        // held while the returned pointer takes it over.
        return IntfPtr<rtl::IInterface>(AsBasic(LoadPaymentItem(stream).Get()));
    }
};

class TPaymentListLoader final : public rtl::TInterfacedObject<core::ISeqStreamableLoader> {
public:
    IntfPtr<rtl::IInterface> Load(core::ISequentialStream& stream) override
    {
        return IntfPtr<rtl::IInterface>(AsBasic(LoadPaymentList(stream).Get()));
    }
};

}  // namespace

IntfPtr<IPaymentItem> NewPaymentItem(std::uint8_t roundMethod, const IntfPtr<IPropList>& context, Currency basePrice,
                                     Quantas quantum)
{
    // Checked before the item is created, so a wrong quantum leaves nothing behind.
    CheckQuantum(quantum);
    IntfPtr<TPaymentItemImpl> item(new TPaymentItemImpl);
    TPaymentItemRecord& r = item->Record();
    r.QuantityRoundMethod = roundMethod;
    r.BasePrice = basePrice;
    r.QuantityFractionQuantum = quantum;
    if (context) item->SetContext(context);
    return IntfPtr<IPaymentItem>(static_cast<IPaymentItem*>(item.Get()));
}

IntfPtr<IPaymentList> NewPaymentList() { return IntfPtr<IPaymentList>(new TPaymentListImpl); }

bool VariantToPaymentList(const Variant& value, IntfPtr<IPaymentList>& list)
{
    // Cleared first, so the caller never keeps an earlier list after a false answer.
    list = nullptr;
    // Only a variant that carries a non-null interface can hold a list; whether that object is one
    // is then asked of the object itself.
    if (value.VType() != rtl::varUnknown || !value.IntfValue()) return false;
    list = rtl::Supports<IPaymentList>(value.IntfValue());
    return static_cast<bool>(list);
}

IntfPtr<IPaymentItem> LoadPaymentItem(core::ISequentialStream& stream)
{
    // A fresh object is filled, so if reading throws halfway, the partly loaded item is dropped
    // and no caller sees it.
    IntfPtr<TPaymentItemImpl> item(new TPaymentItemImpl);
    item->LoadFrom(stream);
    return IntfPtr<IPaymentItem>(static_cast<IPaymentItem*>(item.Get()));
}

IntfPtr<IPaymentList> LoadPaymentList(core::ISequentialStream& stream)
{
    IntfPtr<TPaymentListImpl> list(new TPaymentListImpl);
    list->LoadFrom(stream);
    return IntfPtr<IPaymentList>(static_cast<IPaymentList*>(list.Get()));
}

void RegisterPaymentLoaders()
{
    // Saved items contain a discount list, so the discount loaders are registered along with
    // these. This call stands outside the once-block and runs each time.
    RegisterDiscountLoaders();
    static std::once_flag once;
    // Threads calling at the same moment wait until one has registered both loaders. Should the
    // registration throw, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        seq::RegisterSeqStreamableLoader(IPaymentItem::kIid,
                                         IntfPtr<core::ISeqStreamableLoader>(new TPaymentItemLoader));
        seq::RegisterSeqStreamableLoader(IPaymentList::kIid,
                                         IntfPtr<core::ISeqStreamableLoader>(new TPaymentListLoader));
    });
}

}  // namespace terminals
