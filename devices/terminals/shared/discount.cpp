// Discounts and discount lists (see discount.h).
#include "devices/terminals/shared/discount.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/base/utils_money.h"
#include "devices/terminals/shared/load_nesting_p.h"
#include "devices/terminals/shared/seq_loadable_p.h"
#include "devices/terminals/shared/stored_form_p.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {

namespace ucy = core::ucy;
namespace seq = core::seqstream;

namespace {

// Values are compared as whole millionths, so noise beyond the sixth decimal does not count:
// 0.0000004 becomes 0 and is treated as no discount.
std::int64_t Millionths(double value) { return static_cast<std::int64_t>(std::trunc(value * 1000000.0)); }

// The same truncation the percentage arithmetic uses, to recognise the one
// percentage it cannot undo.
std::int64_t PercentThousandths(double percentage)
{
    // The small nudge away from zero keeps a product that falls just short of a whole number from
    // being cut to the one below. 100.0004 gives 100000 and so counts as 100 percent.
    long double scaled = static_cast<long double>(percentage) * 1000;
    scaled += scaled >= 0 ? 0.000001L : -0.000001L;
    return static_cast<std::int64_t>(scaled);
}

Currency Money(double value) { return Currency::FromDouble(value); }

// The shared calculation operations, on top of the three virtual passes.
template <class... Interfaces>
class TDiscountBase : public TContextObject<Interfaces...> {
public:
    bool IsZero() override = 0;
    bool NotZero() override { return !this->IsZero(); }

    // Ten units at 50 with type 4, value 30: the cost is 500, the amount discount leaves 470, and
    // the price becomes 47. If d is 20, the price drops further to 45, the amount to 450, and
    // AppliedAmountDiscount is 20.
    void CalcByQuantity(TDiscountCalcResult& r, Currency price, Quantas quantity, Currency d) override
    {
        r = TDiscountCalcResult{};
        r.Price = ucy::RoundCurrency(price);
        r.Quantity = quantity;
        Currency p = ApplyDiscountsToPrice(r.Price);
        if (quantity != 0) {
            // The amount passes clamp at zero, so they must see a positive cost. A return is
            // calculated as a sale and its sign is put back at the end.
            const Quantas q = quantity < 0 ? -quantity : quantity;
            const Currency m = ucy::QuantasCost(p, q);
            const Currency o = ApplyDiscountsToAbsAmount(m);
            r.Amount = o;
            // Once something has been taken off the amount, the unit price is derived again and
            // the amount recalculated from it, so that rounded price times quantity gives the
            // reported amount.
            if (o != m || d.Raw() != 0) {
                p = ucy::QuantasPrice(o, q);
                if (d.Raw() == 0) {
                    r.Amount = ucy::QuantasCost(p, q);
                } else {
                    const Currency v = ucy::QuantasCost(p, q);
                    p = ucy::QuantasPrice(NonNegative(v - d), q);
                    r.Amount = ucy::QuantasCost(p, q);
                    // This is what d really took off, which can differ from d through price
                    // rounding or the clamp at zero.
                    r.AppliedAmountDiscount = v - r.Amount;
                }
            }
            if (quantity < 0) r.Amount = -r.Amount;
        }
        // Zero quantity skips the amount steps, but the price fields are still filled from the
        // price discounts.
        r.DiscountedPrice = p;
        r.PriceDiscount = r.Price - p;
        r.CostAtDiscountedPrice = ucy::QuantasCost(p, r.Quantity);
    }

    // Works backwards from the money: amount discounts are undone first, then the result is
    // divided by the discounted price. With price 50 and type 4, value 30, an amount of 470 goes
    // back to 500 and gives ten units.
    void CalcByAmount(std::uint8_t method, TDiscountCalcResult& r, Currency price, Currency amount, Quantas quantum,
                      Currency d) override
    {
        const Currency a = ucy::RoundCurrency(amount);
        // Undoing works on the absolute amount because its result is clamped at zero; a negative
        // amount would be lost.
        Currency b = UnapplyDiscountsFromAbsAmount(ucy::AbsCurrency(a));
        if (a.Raw() < 0) b = -b;
        const Currency p = ApplyDiscountsToPrice(ucy::RoundCurrency(price));
        const Quantas q = ucy::RoundedQuantasFromCost(method, p, b, quantum);
        CalcByQuantity(r, price, q, d);
        // Recalculating from a rounded quantity can miss the requested amount slightly, so the
        // caller's rounded amount replaces the result. The other fields still come from the
        // recalculated quantity.
        r.Amount = a;
    }

    Currency CalcPriceBeforeAmountDiscount(Currency price) override
    {
        // Types 3 and 4 act on the amount and leave the price alone, so only the price discounts
        // show here.
        return ApplyDiscountsToPrice(ucy::RoundCurrency(price));
    }

    Currency CalcAmount(Currency price, Quantas quantity) override
    {
        TDiscountCalcResult r;
        CalcByQuantity(r, price, quantity, Currency());
        return r.Amount;
    }

    Quantas CalcQuantity(std::uint8_t method, Currency price, Currency amount, Quantas quantum) override
    {
        TDiscountCalcResult r;
        CalcByAmount(method, r, price, amount, quantum, Currency());
        return r.Quantity;
    }

protected:
    // These three passes are all that a single discount and a list do differently. The two amount
    // passes expect an absolute amount, and undoing must reverse applying, or CalcByAmount would
    // find the wrong quantity.
    virtual Currency ApplyDiscountsToPrice(Currency price) = 0;
    virtual Currency UnapplyDiscountsFromAbsAmount(Currency amount) = 0;
    virtual Currency ApplyDiscountsToAbsAmount(Currency amount) = 0;
};

class TDiscountImpl final : public TDiscountBase<IDiscount, core::ISeqStreamable, core::IJsonEncodable, ISeqLoadable> {
public:
    TDiscountImpl(std::uint8_t kind, std::uint8_t type, double value) : kind_(kind), type_(type), value_(value) {}

    bool IsZero() override { return IsZeroDiscount(type_, value_); }
    void Zeroize() override { ClearDiscount(type_, value_); }
    std::string DisplayString() override { return DiscountDisplayString(type_, value_); }

    // The copy has its own tag and a copy of the context, so it can be set up separately. An empty
    // context is not carried over.
    IntfPtr<IDiscount> Copy() override
    {
        IntfPtr<IDiscount> copy = NewDiscount(kind_, type_, nullptr, value_);
        copy->SetTag(tag_);
        if (!ContextIsEmpty()) copy->SetContext(Context()->Copy());
        return copy;
    }
    Variant Tag() override { return tag_; }
    void SetTag(const Variant& tag) override { tag_ = tag; }
    // Zero discounts are equal whatever their type: type 0 with value 0 equals type 4 with value
    // 0. Kind, tag and context play no part.
    bool Equals(std::uint8_t type, double value) override
    {
        if (IsZero()) return IsZeroDiscount(type, value);
        return type == type_ && Millionths(value) == Millionths(value_);
    }
    bool Equals(const IntfPtr<IDiscount>& other) override
    {
        if (!other) return false;
        return Equals(other->DiscountType(), other->DiscountValue());
    }
    // Only type and value change; kind, tag and context stay. Returning the object itself lets
    // calls be chained.
    IntfPtr<IDiscount> Setup(std::uint8_t type, double value) override
    {
        type_ = type;
        value_ = value;
        return this;
    }
    IntfPtr<IDiscount> SetupFrom(const IntfPtr<IDiscount>& other) override
    {
        if (other) Setup(other->DiscountType(), other->DiscountValue());
        return this;
    }
    void SetKind(std::uint8_t kind) override { kind_ = kind; }
    std::uint8_t Kind() override { return kind_; }
    std::uint8_t DiscountType() override { return type_; }
    double DiscountValue() override { return value_; }

    std::int32_t GetClassID(rtl::Guid& classId) override
    {
        classId = IDiscount::kIid;
        return 0;
    }
    // The stored order is context, ten raw bytes (kind, type, eight bytes of value), then tag.
    // LoadFrom reads the same order, so a change here must be made there too.
    void Save(core::ISequentialStream& stream) override
    {
        seq::WritePropList(stream, ContextOrNull());
        std::uint8_t raw[10];
        raw[0] = kind_;
        raw[1] = type_;
        std::memcpy(raw + 2, &value_, 8);  // this target is little-endian
        seq::WriteBuffer(stream, raw, sizeof raw);
        seq::WriteVariant(stream, tag_);
    }
    void LoadFrom(core::ISequentialStream& stream) override
    {
        // This lives until the load returns, so it also spans the reading of the context and the
        // tag.
        TLoadNesting nesting;
        SetContext(seq::ReadPropList(stream, true));
        std::uint8_t raw[10];
        seq::ReadBuffer(stream, raw, sizeof raw);
        kind_ = raw[0];
        type_ = raw[1];
        std::memcpy(&value_, raw + 2, 8);
        tag_ = seq::ReadVariant(stream);
    }

    void JsonEncode(core::IJsonEncoder& encoder) override
    {
        encoder.BeginObject();
        if (!ContextIsEmpty()) encoder.PutValue("Context", Variant(Context()));
        encoder.PutValue("Tag", tag_);
        // Kind and type are byte-sized character types in C++, so they are widened to int to be
        // stored as numbers.
        encoder.PutValue("Kind", Variant(static_cast<int>(kind_)));
        encoder.PutValue("Type", Variant(static_cast<int>(type_)));
        encoder.PutValue("Value", Variant(value_));
        encoder.EndObject();
    }

protected:
    Currency ApplyDiscountsToPrice(Currency price) override { return ApplyToPrice(type_, value_, price); }
    Currency UnapplyDiscountsFromAbsAmount(Currency amount) override
    {
        return UnapplyDiscountFromAbsAmount(type_, value_, amount);
    }
    Currency ApplyDiscountsToAbsAmount(Currency amount) override
    {
        return ApplyDiscountToAbsAmount(type_, value_, amount);
    }

private:
    Variant tag_;
    std::uint8_t kind_;
    std::uint8_t type_;
    double value_;
};

// The data is moved in and handed out only as const, so a snapshot does not gain or lose entries
// after it is taken.
class TDiscountListSnapshotImpl final : public rtl::TInterfacedObject<IDiscountListSnapshot> {
public:
    explicit TDiscountListSnapshotImpl(TDiscountListSnapshotData data) : data_(std::move(data)) {}
    const TDiscountListSnapshotData& Data() override { return data_; }

private:
    TDiscountListSnapshotData data_;
};

class TDiscountListImpl final
    : public TDiscountBase<IDiscountList, core::ISeqStreamable, core::IJsonEncodable, ISeqLoadable> {
public:
    using Items = std::vector<IntfPtr<IDiscount>>;

    // An empty list is zero, and so is one whose discounts are all zero. Types 2 and 5 never are,
    // so one of them makes the list non-zero.
    bool IsZero() override
    {
        for (const auto& d : items_)
            if (d->NotZero()) return false;
        return true;
    }
    // The entries stay in the list with their kinds and tags. The discounts are shared objects, so
    // any other list holding them sees them cleared too.
    void Zeroize() override
    {
        for (const auto& d : items_) d->Zeroize();
    }
    std::string DisplayString() override
    {
        std::string out;
        for (const auto& d : items_) {
            if (d->IsZero()) continue;
            if (!out.empty()) out += ", ";
            out += d->DisplayString();
        }
        return out;
    }

    void Clear() override { items_.clear(); }
    // Unlike Copy, this duplicates each discount, so later changes do not pass between the lists.
    // The copies are complete before items_ is replaced, so an exception leaves the old content.
    // The context is not taken over, and a null source empties the list.
    void Assign(const IntfPtr<IDiscountList>& other) override
    {
        if (other.Get() == static_cast<IDiscountList*>(this)) return;
        Items copies;
        if (other) {
            const std::int32_t n = other->Count();
            for (std::int32_t i = 0; i < n; ++i) copies.push_back(other->Get(i)->Copy());
        }
        items_ = std::move(copies);
    }
    // The comparison goes position by position, so the same discounts in another order are not
    // equal. A null list equals an empty one.
    bool Equals(const IntfPtr<IDiscountList>& other) override
    {
        if (other.Get() == static_cast<IDiscountList*>(this)) return true;
        const std::int32_t n = other ? other->Count() : 0;
        if (n != Count()) return false;
        for (std::int32_t i = 0; i < n; ++i)
            if (!items_[static_cast<std::size_t>(i)]->Equals(other->Get(i))) return false;
        return true;
    }
    // Reduces the list to one type and value. A single non-zero discount is passed on exactly,
    // without a round trip through rounded prices. Otherwise, ten units at 50 with type 1, value 2
    // and type 4, value 30 come to 450, or 45 a unit, which folds to type 1, value 5.
    void Fold(std::uint8_t& type, double& value, Currency price, Quantas quantity) override
    {
        IntfPtr<IDiscount> only;
        const int nonZero = CountNonZero(only);
        if (nonZero == 0) return ClearDiscount(type, value);
        if (nonZero == 1) {
            type = only->DiscountType();
            value = only->DiscountValue();
            return;
        }
        TDiscountCalcResult r;
        CalcByQuantity(r, price, quantity, Currency());
        if (r.Amount == r.CostAtDiscountedPrice) {
            type = 1;
            value = r.PriceDiscount.ToDouble();
        } else {
            type = 4;
            value = (ucy::QuantasCost(r.Price, r.Quantity) - r.Amount).ToDouble();
        }
    }
    void FoldForAmount(std::uint8_t& type, double& value, Currency amount) override
    {
        IntfPtr<IDiscount> only;
        const int nonZero = CountNonZero(only);
        if (nonZero == 0) {
            // The neutral result here is type 4 with value 0, not the type 1 of ClearDiscount, so
            // the caller gets an amount discount in this case as well.
            type = 4;
            value = 0;
            return;
        }
        // Only types 3 and 4 can be passed on as they are; a single price discount still has to be
        // turned into money off the amount.
        if (nonZero == 1 && (only->DiscountType() == 3 || only->DiscountType() == 4)) {
            type = only->DiscountType();
            value = only->DiscountValue();
            return;
        }
        TDiscountCalcResult r;
        // The amount stands in as the price of one unit, which is 1000 quantas, so price discounts
        // count as well. For 500 with type 3, value 10, then type 4, value 20, the result is 430
        // and the folded value 70.
        CalcByQuantity(r, amount, 1000, Currency());
        type = 4;
        value = (amount - r.Amount).ToDouble();
    }
    // The new list has its own context but holds the same discount objects, so a change to a
    // discount shows in both lists. Use Assign for separate discounts.
    IntfPtr<IDiscountList> Copy() override
    {
        IntfPtr<IDiscountList> copy = NewDiscountList(ContextIsEmpty() ? nullptr : Context()->Copy());
        for (const auto& d : items_) copy->Add(d, nullptr);
        return copy;
    }
    // The pointers preserve which discounts were listed and in what order; the states preserve
    // kind, type and value, since the discounts themselves may change later. Tags and contexts are
    // not recorded.
    IntfPtr<IDiscountListSnapshot> Snapshot() override
    {
        TDiscountListSnapshotData data;
        for (const auto& d : items_) {
            data.Discounts.push_back(d);
            data.States.push_back({d->Kind(), d->DiscountType(), d->DiscountValue()});
        }
        return IntfPtr<IDiscountListSnapshot>(new TDiscountListSnapshotImpl(std::move(data)));
    }
    // Discounts added since the snapshot drop out, removed ones return, and the original objects
    // get their recorded state back, which any other list sharing them also sees. A null snapshot
    // changes nothing.
    void RestoreFromSnapshot(const IntfPtr<IDiscountListSnapshot>& snapshot) override
    {
        if (!snapshot) return;
        const TDiscountListSnapshotData& data = snapshot->Data();
        items_ = data.Discounts;
        for (std::size_t i = 0; i < items_.size() && i < data.States.size(); ++i) {
            items_[i]->SetKind(data.States[i].Kind);
            items_[i]->Setup(data.States[i].DiscountType, data.States[i].DiscountValue);
        }
    }
    std::int32_t Count() override { return static_cast<std::int32_t>(items_.size()); }
    IntfPtr<IDiscount> First() override { return items_.empty() ? nullptr : items_.front(); }
    IntfPtr<IDiscount> Last() override { return items_.empty() ? nullptr : items_.back(); }
    IntfPtr<IDiscount> Get(std::int32_t index) override { return items_[CheckIndex(index)]; }
    void Put(std::int32_t index, const IntfPtr<IDiscount>& discount) override { items_[CheckIndex(index)] = discount; }
    // A null or unlisted before appends at the end. Nothing stops the same discount from being
    // added twice.
    IntfPtr<IDiscount> Add(const IntfPtr<IDiscount>& discount, const IntfPtr<IDiscount>& before) override
    {
        if (!discount) throw rtl::Exception("nil discount can not be added to a discount list");
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(InsertPosition(before)), discount);
        return discount;
    }
    void AddAll(const IntfPtr<IDiscountList>& other, const IntfPtr<IDiscount>& before) override
    {
        if (!other || other->Count() == 0) return;
        // The entries are gathered before the insertion, so other may be this very list; inserting
        // while reading from it would shift the entries being read.
        Items taken;
        for (std::int32_t i = 0; i < other->Count(); ++i) taken.push_back(other->Get(i));
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(InsertPosition(before)), taken.begin(), taken.end());
    }
    // Type comes before kind here, but NewDiscount takes kind first. Both are bytes, so the
    // compiler will not notice a swap.
    IntfPtr<IDiscount> AddNew(std::uint8_t type, std::uint8_t kind, double value,
                              const IntfPtr<IDiscount>& before) override
    {
        return Add(NewDiscount(kind, type, nullptr, value), before);
    }
    // Looks for the same object, not an equal one, and removes only its first occurrence.
    bool Remove(const IntfPtr<IDiscount>& discount) override
    {
        const std::ptrdiff_t at = IndexOf(discount);
        if (at < 0) return false;
        items_.erase(items_.begin() + at);
        return true;
    }
    // An added discount has type 1 and value 0, so it changes no result until the caller sets it
    // up.
    IntfPtr<IDiscount> FindOrAddByKind(std::uint8_t kind) override
    {
        if (IntfPtr<IDiscount> found = FindByKind(kind, nullptr)) return found;
        return Add(NewZeroDiscount(kind), nullptr);
    }
    IntfPtr<IDiscount> FindOrAddByKindAndTag(std::uint8_t kind, const Variant& tag) override
    {
        if (IntfPtr<IDiscount> found = FindByKindAndTag(kind, tag, nullptr)) return found;
        IntfPtr<IDiscount> added = NewZeroDiscount(kind);
        added->SetTag(tag);
        return Add(added, nullptr);
    }
    // To visit all matches, pass the last one found as after. If it has left the list in the
    // meantime, the search starts again from the front.
    IntfPtr<IDiscount> FindByKind(std::uint8_t kind, const IntfPtr<IDiscount>& after) override
    {
        for (std::size_t i = StartAfter(after); i < items_.size(); ++i)
            if (items_[i]->Kind() == kind) return items_[i];
        return nullptr;
    }
    IntfPtr<IDiscount> FindByKindAndTag(std::uint8_t kind, const Variant& tag, const IntfPtr<IDiscount>& after) override
    {
        for (std::size_t i = StartAfter(after); i < items_.size(); ++i)
            if (items_[i]->Kind() == kind && core::VarEq(items_[i]->Tag(), tag)) return items_[i];
        return nullptr;
    }
    bool HasKind(std::uint8_t kind) override { return FindByKind(kind, nullptr) != nullptr; }

    // Gives null, not an empty list, when nothing matches. The result shares its discount objects
    // with this list.
    IntfPtr<IDiscountList> FindAllByKind(std::uint8_t kind) override
    {
        return Select([&](const IntfPtr<IDiscount>& d) { return d->Kind() == kind; }, false);
    }
    IntfPtr<IDiscountList> ExtractAllByKind(std::uint8_t kind) override
    {
        return Select([&](const IntfPtr<IDiscount>& d) { return d->Kind() == kind; }, true);
    }
    std::int32_t RemoveAllByKind(std::uint8_t kind) override
    {
        return RemoveIf([&](const IntfPtr<IDiscount>& d) { return d->Kind() == kind; });
    }
    std::int32_t RemoveAllByKindAndTag(std::uint8_t kind, const Variant& tag) override
    {
        return RemoveIf([&](const IntfPtr<IDiscount>& d) { return d->Kind() == kind && !core::VarEq(d->Tag(), tag); });
    }
    std::int32_t ZeroizeAllByKind(std::uint8_t kind) override
    {
        return ZeroizeIf([&](const IntfPtr<IDiscount>& d) { return d->Kind() == kind; });
    }
    std::int32_t ZeroizeAllByKindAndTag(std::uint8_t kind, const Variant& tag) override
    {
        return ZeroizeIf([&](const IntfPtr<IDiscount>& d) { return d->Kind() == kind && core::VarEq(d->Tag(), tag); });
    }
    std::int32_t RemoveAllMatching(IDiscountMatcher* matcher) override
    {
        if (!matcher) return 0;
        return RemoveIf([&](const IntfPtr<IDiscount>& d) { return matcher->Matches(d); });
    }
    IntfPtr<IDiscountList> ExtractAllMatching(IDiscountMatcher* matcher) override
    {
        if (!matcher) return nullptr;
        return Select([&](const IntfPtr<IDiscount>& d) { return matcher->Matches(d); }, true);
    }
    IntfPtr<IDiscountList> FindAllMatching(IDiscountMatcher* matcher) override
    {
        if (!matcher) return nullptr;
        return Select([&](const IntfPtr<IDiscount>& d) { return matcher->Matches(d); }, false);
    }
    std::int32_t ZeroizeAllMatching(IDiscountMatcher* matcher) override
    {
        if (!matcher) return 0;
        return ZeroizeIf([&](const IntfPtr<IDiscount>& d) { return matcher->Matches(d); });
    }
    // The result holds the entries of other that this list lacks, not the reverse. They are
    // matched by object, so an equal but separate discount counts as missing; null means there are
    // none.
    IntfPtr<IDiscountList> DifferenceWith(const IntfPtr<IDiscountList>& other) override
    {
        if (!other) return nullptr;
        IntfPtr<IDiscountList> out;
        for (std::int32_t i = 0; i < other->Count(); ++i) {
            IntfPtr<IDiscount> d = other->Get(i);
            if (IndexOf(d) >= 0) continue;
            if (!out) out = NewDiscountList(nullptr);
            out->Add(d, nullptr);
        }
        return out;
    }

    std::int32_t GetClassID(rtl::Guid& classId) override
    {
        // RegisterDiscountLoaders files the list loader under this same identifier, which ties a
        // stored list to the code that reads it back.
        classId = IDiscountList::kIid;
        return 0;
    }
    void Save(core::ISequentialStream& stream) override { WriteContextAndItems(stream, ContextOrNull(), items_); }

    void LoadFrom(core::ISequentialStream& stream) override
    {
        // The temporary pointer takes and drops a reference, so the caller must already hold one;
        // otherwise the drop could destroy the list.
        LoadDiscountListInto(stream, IntfPtr<IDiscountList>(static_cast<IDiscountList*>(this)));
    }

    void JsonEncode(core::IJsonEncoder& encoder) override
    {
        encoder.BeginObject();
        if (!ContextIsEmpty()) encoder.PutValue("Context", Variant(Context()));
        if (!items_.empty()) {
            encoder.BeginArrayField("Discounts");
            for (const auto& d : items_) encoder.AddValue(Variant(d));
            encoder.EndArrayItem();
        }
        encoder.EndObject();
    }

protected:
    // An empty list leaves the price as it is, unrounded.
    Currency ApplyDiscountsToPrice(Currency price) override
    {
        if (items_.empty()) return price;
        // Fixed prices come first, then reductions in list order, then the ceiling, wherever they
        // stand in the list. From 50, type 1 with value 5, type 2 with value 40 and type 5 with
        // value 30 give 40, 35 and 30. With reductions first, the fixed price would wipe them out.
        static constexpr bool (*kPasses[])(std::uint8_t) = {
            [](std::uint8_t t) { return t == 2; },
            [](std::uint8_t t) { return t == 0 || t == 1; },
            [](std::uint8_t t) { return t == 5; },
        };
        for (auto inPass : kPasses) {
            for (const auto& d : items_)
                if (inPass(d->DiscountType())) price = ApplyToPrice(d->DiscountType(), d->DiscountValue(), price);
        }
        return price;
    }
    Currency ApplyDiscountsToAbsAmount(Currency amount) override
    {
        // Here the list order counts: 500 with 10 percent off and then 20 off gives 430, but in
        // the other order it gives 432.
        for (const auto& d : items_) amount = ApplyDiscountToAbsAmount(d->DiscountType(), d->DiscountValue(), amount);
        return amount;
    }
    Currency UnapplyDiscountsFromAbsAmount(Currency amount) override
    {
        // The last discount applied is the first to be undone: in that example 430 goes back to
        // 450 before the percentage is undone.
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            amount = UnapplyDiscountFromAbsAmount((*it)->DiscountType(), (*it)->DiscountValue(), amount);
        return amount;
    }

private:
    std::size_t CheckIndex(std::int32_t index)
    {
        if (index < 0 || index >= Count()) throw rtl::Exception("invalid discount index " + std::to_string(index));
        return static_cast<std::size_t>(index);
    }
    std::ptrdiff_t IndexOf(const IntfPtr<IDiscount>& d) const
    {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == d) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    std::size_t InsertPosition(const IntfPtr<IDiscount>& before) const
    {
        // A missing entry means the end of the list here, while in StartAfter it means the front.
        const std::ptrdiff_t at = before ? IndexOf(before) : -1;
        return at < 0 ? items_.size() : static_cast<std::size_t>(at);
    }
    std::size_t StartAfter(const IntfPtr<IDiscount>& after) const
    {
        const std::ptrdiff_t at = after ? IndexOf(after) : -1;
        return at < 0 ? 0 : static_cast<std::size_t>(at) + 1;
    }
    // The output gets the first non-zero discount, so it is the only one just when the result is
    // 1. When the result is 0 it is left untouched.
    int CountNonZero(IntfPtr<IDiscount>& only) const
    {
        int n = 0;
        for (const auto& d : items_) {
            if (d->IsZero()) continue;
            if (++n == 1) only = d;
        }
        return n;
    }
    template <class Pred>
    IntfPtr<IDiscountList> Select(Pred pred, bool extract)
    {
        IntfPtr<IDiscountList> out;
        Items kept;
        for (const auto& d : items_) {
            if (pred(d)) {
                if (!out) out = NewDiscountList(nullptr);
                out->Add(d, nullptr);
            } else {
                kept.push_back(d);
            }
        }
        // items_ is replaced only after the whole pass, so the loop never runs over a changing
        // vector, and a predicate that throws leaves the list whole.
        if (extract) items_ = std::move(kept);
        return out;
    }
    template <class Pred>
    std::int32_t RemoveIf(Pred pred)
    {
        const std::size_t before = items_.size();
        Items kept;
        for (const auto& d : items_)
            if (!pred(d)) kept.push_back(d);
        items_ = std::move(kept);
        return static_cast<std::int32_t>(before - items_.size());
    }
    // The count covers each match, including discounts that were already zero.
    template <class Pred>
    std::int32_t ZeroizeIf(Pred pred)
    {
        std::int32_t n = 0;
        for (const auto& d : items_) {
            if (!pred(d)) continue;
            d->Zeroize();
            ++n;
        }
        return n;
    }

    Items items_;
};

class TDiscountLoader final : public rtl::TInterfacedObject<core::ISeqStreamableLoader> {
public:
    IntfPtr<rtl::IInterface> Load(core::ISequentialStream& stream) override
    {
        IntfPtr<IDiscount> d = LoadDiscount(stream);
        // The returned pointer takes its own reference before d lets go, so the discount outlives
        // this call.
        return IntfPtr<rtl::IInterface>(static_cast<rtl::IInterface*>(static_cast<IWithContext*>(d.Get())));
    }
};

class TDiscountListLoader final : public rtl::TInterfacedObject<core::ISeqStreamableLoader> {
public:
    IntfPtr<rtl::IInterface> Load(core::ISequentialStream& stream) override
    {
        IntfPtr<IDiscountList> l = LoadDiscountList(stream);
        return IntfPtr<rtl::IInterface>(static_cast<rtl::IInterface*>(static_cast<IWithContext*>(l.Get())));
    }
};

}  // namespace

// Nothing checks the type here. One outside 0 to 5 changes neither price nor amount beyond
// rounding and the clamp at zero.
IntfPtr<IDiscount> NewDiscount(std::uint8_t kind, std::uint8_t type, const IntfPtr<IPropList>& context, double value)
{
    IntfPtr<IDiscount> d(new TDiscountImpl(kind, type, value));
    if (context) d->SetContext(context);
    return d;
}

IntfPtr<IDiscount> NewZeroDiscount(std::uint8_t kind) { return NewDiscount(kind, 1, nullptr, 0); }

IntfPtr<IDiscountList> NewDiscountList(const IntfPtr<IPropList>& context)
{
    IntfPtr<IDiscountList> l(new TDiscountListImpl);
    if (context) l->SetContext(context);
    return l;
}

// The type has to be reset along with the value: type 2 with value 0 would mean a price of 0, not
// the absence of a discount.
void ClearDiscount(std::uint8_t& type, double& value)
{
    type = 1;
    value = 0;
}

bool IsValidDiscountType(std::uint8_t type) { return type < 6; }

bool IsZeroDiscount(std::uint8_t type, double value)
{
    // For types 2 and 5 the value is a price in itself, so even 0 has an effect.
    if (type == 2 || type == 5) return false;
    return Millionths(value) == 0;
}

Currency NonNegative(Currency amount) { return amount.Raw() < 0 ? Currency() : amount; }

// Looks at the type alone, so a type 4 discount with value 0 counts too. A null list has none.
bool DiscountListHasAmountDiscount(const IntfPtr<IDiscountList>& list)
{
    if (!list) return false;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        const std::uint8_t t = list->Get(i)->DiscountType();
        if (t == 3 || t == 4) return true;
    }
    return false;
}

// Type 0 takes a percentage off, type 1 takes money off, type 2 sets the price and type 5 caps it.
// A negative value of type 0 or 1 raises the price: 50 with type 1, value -5 gives 55.
Currency ApplyToPrice(std::uint8_t type, double value, Currency price)
{
    if (!IsZeroDiscount(type, value)) {
        switch (type) {
            case 0:
                price = ucy::SubtractPercentsFromAmount(price, value);
                break;
            case 1:
                price = price - Money(value);
                break;
            case 2:
                price = Money(value);
                break;
            case 5:
                // A price already below the ceiling stays: with value 45, 50 becomes 45 and 40
                // remains 40.
                if (price >= Money(value)) price = Money(value);
                break;
            default:
                break;
        }
    }
    // Every path ends here, so the result is rounded and not negative even if the discount was
    // zero or of an amount type.
    return ucy::RoundCurrency(NonNegative(price));
}

// Type 3 takes a percentage off and type 4 takes money off. The price types only get the rounding
// and the clamp, which lets a mixed list run through this pass unfiltered.
Currency ApplyDiscountToAbsAmount(std::uint8_t type, double value, Currency amount)
{
    if (!IsZeroDiscount(type, value)) {
        if (type == 3)
            amount = ucy::SubtractPercentsFromAmount(amount, value);
        else if (type == 4)
            amount = amount - Money(value);
    }
    return ucy::RoundCurrency(NonNegative(amount));
}

Currency UnapplyDiscountFromAbsAmount(std::uint8_t type, double value, Currency amount)
{
    if (!IsZeroDiscount(type, value)) {
        if (type == 3) {
            // A full 100 percent leaves 0 whatever the amount was, so there is nothing to work
            // back from.
            if (PercentThousandths(value) == 100000) throw rtl::Exception(kUnapplyFullPercentError);
            amount = ucy::AddPercentsToAmount(amount, value);
        } else if (type == 4) {
            amount = amount + Money(value);
        }
    }
    return ucy::RoundCurrency(NonNegative(amount));
}

std::string DiscountDisplayString(std::uint8_t type, double value)
{
    const std::string sign = value < 0 ? "+" : "";
    // A discount is shown as a change, so value 5 is formatted as -5 and value -5 as 5 behind a
    // plus sign. Zero is set apart because negating it would give a negative zero.
    const double negated = value == 0 ? 0.0 : -value;
    switch (type) {
        case 0:
            return sign + rtl::FormatFloat("0.##%", negated);
        case 1:
            return sign + core::utils::CurrStr(Money(negated), true);
        // A percent off the amount reads as a percent, marked as the amount's
        // like the money off the amount.
        case 3:
            return "С" + sign + rtl::FormatFloat("0.##%", negated);
        case 4:
            return "С" + sign + core::utils::CurrStr(Money(negated), true);
        case 2:
        case 5:
        default:
            return "=" + core::utils::CurrStr(Money(value), true);
    }
}

IntfPtr<IDiscount> LoadDiscount(core::ISequentialStream& stream)
{
    // The pointer owns the object before reading begins, so a load that throws still releases it.
    // The starting kind, type and value are only placeholders for LoadFrom to overwrite.
    IntfPtr<TDiscountImpl> d(new TDiscountImpl(0, 1, 0));
    d->LoadFrom(stream);
    return IntfPtr<IDiscount>(static_cast<IDiscount*>(d.Get()));
}

// Reads the context, the count and then the discounts. The old content goes first, so an exception
// midway leaves the list with only the discounts read so far.
void LoadDiscountListInto(core::ISequentialStream& stream, const IntfPtr<IDiscountList>& list)
{
    TLoadNesting nesting;
    list->Clear();
    list->SetContext(seq::ReadPropList(stream, true));
    const std::int64_t count = seq::ReadZigZag(stream);
    // The upper bound is the largest value of the 32-bit index that Count and Get use.
    if (count < 0 || count > 0x7FFFFFFF) throw rtl::Exception("invalid discount count: " + std::to_string(count));
    // Each discount takes at least 11 bytes, so a hostile count runs out of
    // stream long before it could exhaust memory.
    for (std::int64_t i = 0; i < count; ++i) list->Add(LoadDiscount(stream), nullptr);
}

IntfPtr<IDiscountList> LoadDiscountList(core::ISequentialStream& stream)
{
    IntfPtr<IDiscountList> list = NewDiscountList(nullptr);
    LoadDiscountListInto(stream, list);
    return list;
}

// Must run before stored discounts or lists are read through the loader registry. Further calls,
// also from other threads, do nothing once the first has succeeded.
void RegisterDiscountLoaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        seq::RegisterSeqStreamableLoader(IDiscount::kIid, IntfPtr<core::ISeqStreamableLoader>(new TDiscountLoader));
        seq::RegisterSeqStreamableLoader(IDiscountList::kIid,
                                         IntfPtr<core::ISeqStreamableLoader>(new TDiscountListLoader));
    });
}

}  // namespace terminals
