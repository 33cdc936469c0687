// Property lists and property-list sequences. See prop_list.h for the rules
// callers rely on.
//
// Both keep a plain vector, searched linearly: lists hold a handful of
// entries (a row, a card's properties). Equality and JSON encoding walk
// nested values and take a TContainerWalk, so a list that holds itself is
// refused with an error instead of recursing without end.
#include "core/values/prop_list.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/values/dynamic_values.h"
#include "core/values/variant_kinds_p.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

bool IsEmptyOrNull(const Variant& v) { return v.IsEmpty() || v.IsNull(); }
bool IsInterface(const Variant& v) { return v.VType() == rtl::varUnknown || v.VType() == rtl::varDispatch; }

// 8-bit text is kept as wide text; everything else as given.
Variant Stored(const Variant& v)
{
    if (v.VType() == rtl::varString) return Variant::WideStr(v.StrValue());
    return v;
}

[[noreturn]] void OddNamesAndValues() { throw rtl::Exception("invalid number of keys and values"); }

// UTF-16 units of a UTF-8 text: one per character, two for a character
// beyond the BMP (a 4-byte sequence).
size_t Utf16Length(std::string_view s)
{
    size_t units = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

template <class T>
IntfPtr<T> HeldInterface(const Variant& v)
{
    if (!IsInterface(v)) return nullptr;
    return rtl::Supports<T>(v.IntfValue());
}

class TPropListImpl final : public rtl::TInterfacedObject<IPropList, IJsonEncodable> {
public:
    std::int32_t Count() override { return static_cast<std::int32_t>(entries_.size()); }
    std::string KeyAtIndex(std::int32_t index) override { return At(index).name; }
    Variant ValueAtIndex(std::int32_t index) override { return At(index).value; }
    void PutValueAtIndex(std::int32_t index, const Variant& value) override { At(index).value = Stored(value); }
    void RemoveAll() override { entries_.clear(); }
    IntfPtr<IPropList> Copy() override
    {
        auto* copy = new TPropListImpl;
        IntfPtr<IPropList> result(copy);
        copy->entries_ = entries_;
        return result;
    }
    bool Equals(const IntfPtr<IPropList>& other) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Compare);
        if (!other || other->Count() != Count()) return false;
        for (size_t i = 0; i < entries_.size(); ++i) {
            Variant theirs;
            if (!other->Lookup(entries_[i].name, theirs)) return false;
            if (!VarEq(entries_[i].value, theirs)) return false;
        }
        return true;
    }
    void RemoveKey(std::string_view name) override
    {
        const std::int32_t i = Find(name);
        if (i < 0) return;
        if (static_cast<size_t>(i) + 1 != entries_.size()) entries_[i] = std::move(entries_.back());
        entries_.pop_back();
    }
    bool HasKey(std::string_view name) override { return Find(name) >= 0; }
    IntfPtr<IPropList> PutAll(std::span<const Variant> namesAndValues) override
    {
        if (namesAndValues.size() % 2 != 0) OddNamesAndValues();
        std::vector<Variant> copies(namesAndValues.begin(), namesAndValues.end());
        for (size_t i = 0; i < copies.size(); i += 2) Put(rtl::VarAsString(copies[i]), copies[i + 1]);
        return this;
    }
    IntfPtr<IPropList> Merge(const IntfPtr<IPropList>& other) override
    {
        if (other) {
            const std::int32_t n = other->Count();
            for (std::int32_t i = 0; i < n; ++i) Put(other->KeyAtIndex(i), other->ValueAtIndex(i));
        }
        return this;
    }
    Variant Get(std::string_view name) override
    {
        const std::int32_t i = Find(name);
        return i >= 0 ? entries_[i].value : Variant();
    }
    void Put(std::string_view name, const Variant& value) override
    {
        Variant stored = Stored(value);
        const std::int32_t i = Find(name);
        if (i >= 0) {
            entries_[i].value = std::move(stored);
        } else {
            entries_.push_back({std::string(name), std::move(stored)});
        }
    }
    bool Lookup(std::string_view name, Variant& value) override
    {
        const std::int32_t i = Find(name);
        if (i < 0) {
            value = Variant();
            return false;
        }
        value = entries_[i].value;
        return true;
    }

    std::int64_t GetInt(std::string_view name, std::int64_t def) override
    {
        const Variant* v = Present(name);
        return v ? rtl::VarToInt64(*v) : def;
    }
    double GetFloat(std::string_view name, double def) override
    {
        const Variant* v = Present(name);
        return v ? rtl::VarToDouble(*v) : def;
    }
    std::string GetStr(std::string_view name, std::string_view def) override
    {
        const Variant* v = Present(name);
        return v ? rtl::VarAsString(*v) : std::string(def);
    }
    bool GetBool(std::string_view name, bool def) override
    {
        const Variant* v = Present(name);
        return v ? rtl::VarToBool(*v) : def;
    }
    rtl::TDateTime GetDateTime(std::string_view name, rtl::TDateTime def) override
    {
        const Variant* v = Present(name);
        return v ? rtl::VarToDateTime(*v) : def;
    }
    void PutInt(std::string_view name, std::int64_t value) override { Put(name, Variant(static_cast<long long>(value))); }
    void PutFloat(std::string_view name, double value) override { Put(name, Variant(value)); }
    void PutStr(std::string_view name, std::string_view value) override
    {
        Put(name, Variant::WideStr(std::string(value)));
    }
    void PutBool(std::string_view name, bool value) override { Put(name, Variant(value)); }
    void PutDateTime(std::string_view name, rtl::TDateTime value) override { Put(name, Variant(value)); }
    IntfPtr<IPropList> GetPropList(std::string_view name, const IntfPtr<IPropList>& def) override
    {
        const std::int32_t i = Find(name);
        if (i < 0) return def;
        IntfPtr<IPropList> list = VariantToPropList(entries_[i].value);
        return list ? list : def;
    }
    void PutPropList(std::string_view name, const IntfPtr<IPropList>& list) override { Put(name, Variant(list)); }

    void JsonEncode(IJsonEncoder& encoder) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Encode);
        encoder.BeginObject();
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            // An interface the writer could not write (nil, not encodable)
            // is left out rather than failing the whole list.
            if (IsInterface(e.value) && !HeldInterface<IJsonEncodable>(e.value)) continue;
            encoder.PutValue(e.name, e.value);
        }
        encoder.EndObject();
    }

private:
    struct Entry {
        std::string name;
        Variant value;
    };

    std::int32_t Find(std::string_view name) const
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (KeyEq(entries_[i].name, name)) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    Entry& At(std::int32_t index)
    {
        if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
            throw rtl::Exception("invalid index to IPropList");
        }
        return entries_[static_cast<size_t>(index)];
    }
    // The value under name unless absent, empty or null.
    const Variant* Present(std::string_view name) const
    {
        const std::int32_t i = Find(name);
        if (i < 0 || IsEmptyOrNull(entries_[i].value)) return nullptr;
        return &entries_[i].value;
    }

    std::vector<Entry> entries_;
};

class TPropListSeqImpl final : public rtl::TInterfacedObject<IPropListSeq, IJsonEncodable> {
public:
    std::int32_t Count() override { return static_cast<std::int32_t>(lists_.size()); }
    IntfPtr<IPropList> Get(std::int32_t index) override { return At(index); }
    bool Equals(const IntfPtr<IPropListSeq>& other) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Compare);
        if (!other || other->Count() != Count()) return false;
        for (std::int32_t i = 0; i < Count(); ++i) {
            IntfPtr<IPropList> mine = lists_[i];
            IntfPtr<IPropList> theirs = other->Get(i);
            if (!mine ? static_cast<bool>(theirs) : !mine->Equals(theirs)) return false;
        }
        return true;
    }
    IntfPtr<IPropList> AppendNew() override
    {
        IntfPtr<IPropList> list = NewPropList();
        lists_.push_back(list);
        return list;
    }
    void Add(const IntfPtr<IPropList>& list) override { lists_.push_back(list); }
    void Add(std::span<const Variant> namesAndValues) override { lists_.push_back(NewPropListWith(namesAndValues)); }
    void Put(std::int32_t index, const IntfPtr<IPropList>& list) override { At(index) = list; }
    void Remove(std::int32_t index) override
    {
        At(index);
        if (static_cast<size_t>(index) + 1 != lists_.size()) lists_[index] = std::move(lists_.back());
        lists_.pop_back();
    }
    bool Remove(const IntfPtr<IPropList>& list) override
    {
        const std::int32_t i = IndexOf(list);
        if (i < 0) return false;
        Remove(i);
        return true;
    }
    void RemoveAll() override { lists_.clear(); }
    IntfPtr<IPropListSeq> Copy(bool deep) override
    {
        auto* copy = new TPropListSeqImpl;
        IntfPtr<IPropListSeq> result(copy);
        copy->lists_.reserve(lists_.size());
        for (const IntfPtr<IPropList>& list : lists_) copy->lists_.push_back(deep && list ? list->Copy() : list);
        return result;
    }
    IntfPtr<IPropList> Extract(std::int32_t index) override
    {
        IntfPtr<IPropList> list = At(index);
        Remove(index);
        return list;
    }
    std::int32_t IndexOf(const IntfPtr<IPropList>& list) override
    {
        for (size_t i = 0; i < lists_.size(); ++i) {
            if (lists_[i] == list) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    std::int32_t Find(std::string_view name, const Variant& value, std::int32_t after) override
    {
        if (after < -1) return -1;
        for (size_t i = static_cast<size_t>(after + 1); i < lists_.size(); ++i) {
            if (Matches(lists_[i], name, value)) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    IntfPtr<IPropListSeq> select(std::string_view name, const Variant& value) override
    {
        IntfPtr<IPropListSeq> found;
        for (const IntfPtr<IPropList>& list : lists_) {
            if (!Matches(list, name, value)) continue;
            if (!found) found = NewPropListSeq();
            found->Add(list);
        }
        return found;
    }

    void JsonEncode(IJsonEncoder& encoder) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Encode);
        encoder.BeginArray();
        for (size_t i = 0; i < lists_.size(); ++i) encoder.AddValue(Variant(lists_[i]));
        encoder.EndArray();
    }

private:
    IntfPtr<IPropList>& At(std::int32_t index)
    {
        if (index < 0 || static_cast<size_t>(index) >= lists_.size()) {
            throw rtl::Exception("invalid index to IPropListSeq");
        }
        return lists_[static_cast<size_t>(index)];
    }
    static bool Matches(const IntfPtr<IPropList>& list, std::string_view name, const Variant& value)
    {
        Variant v;
        return list && list->Lookup(name, v) && VarEq(v, value);
    }

    std::vector<IntfPtr<IPropList>> lists_;
};

// Element size of the array kinds VarEq compares by their raw bytes; 0 for
// the kinds compared element by element.
int RawElementSize(rtl::TVarType elemType) { return values_detail::FixedElementSize(elemType); }

// Two elements of one raw kind, compared as their stored bytes would be:
// floats by their bits (so NaN equals the same NaN and -0 differs from 0).
bool SameRawElement(rtl::TVarType elemType, const Variant& a, const Variant& b)
{
    switch (elemType) {
    case rtl::varSingle: {
        const float fa = static_cast<float>(a.FloatValue());
        const float fb = static_cast<float>(b.FloatValue());
        return std::memcmp(&fa, &fb, sizeof fa) == 0;
    }
    case rtl::varDouble:
    case rtl::varDate: {
        const double da = a.FloatValue();
        const double db = b.FloatValue();
        return std::memcmp(&da, &db, sizeof da) == 0;
    }
    case rtl::varCurrency:
        return a.CurrencyValue().Raw() == b.CurrencyValue().Raw();
    default:
        return a.IntValue() == b.IntValue();
    }
}

}  // namespace

IntfPtr<IPropList> NewPropList() { return IntfPtr<IPropList>(new TPropListImpl); }

IntfPtr<IPropList> NewPropListWith(std::span<const Variant> namesAndValues)
{
    IntfPtr<IPropList> list = NewPropList();
    list->PutAll(namesAndValues);
    return list;
}

IntfPtr<IPropList> NewPropListWith(std::initializer_list<Variant> namesAndValues)
{
    return NewPropListWith(std::span<const Variant>(namesAndValues.begin(), namesAndValues.size()));
}

IntfPtr<IPropListSeq> NewPropListSeq(std::int32_t count)
{
    IntfPtr<IPropListSeq> seq(new TPropListSeqImpl);
    for (std::int32_t i = 0; i < count; ++i) seq->AppendNew();
    return seq;
}

bool ToPropList(const Variant& value, IntfPtr<IPropList>& list)
{
    list = HeldInterface<IPropList>(value);
    return static_cast<bool>(list);
}

IntfPtr<IPropList> VariantToPropList(const Variant& value) { return HeldInterface<IPropList>(value); }
bool IsPropListVariant(const Variant& value) { return static_cast<bool>(HeldInterface<IPropList>(value)); }

bool ToPropListSeq(const Variant& value, IntfPtr<IPropListSeq>& seq)
{
    seq = HeldInterface<IPropListSeq>(value);
    return static_cast<bool>(seq);
}

bool VarEq(const Variant& a, const Variant& b)
{
    if (IntfPtr<IPropList> list = VariantToPropList(a)) return list->Equals(VariantToPropList(b));
    if (IntfPtr<IPropListSeq> seq = HeldInterface<IPropListSeq>(a)) {
        return seq->Equals(HeldInterface<IPropListSeq>(b));
    }
    if (!a.IsArray()) return !b.IsArray() && a == b;
    if (!b.IsArray()) return false;
    const std::int32_t low = rtl::VarArrayLowBound(a);
    const std::int32_t high = rtl::VarArrayHighBound(a);
    if (rtl::VarArrayLowBound(b) != low || rtl::VarArrayHighBound(b) != high) return false;
    const rtl::TVarType elemType = rtl::VarArrayElementType(a);
    if (RawElementSize(elemType) != 0) {
        // Raw bytes mean anything only between arrays of the same kind.
        if (rtl::VarArrayElementType(b) != elemType) return false;
        for (std::int32_t i = low; i <= high; ++i) {
            if (!SameRawElement(elemType, rtl::VarArrayGet(a, i), rtl::VarArrayGet(b, i))) return false;
        }
        return true;
    }
    for (std::int32_t i = low; i <= high; ++i) {
        if (!VarEq(rtl::VarArrayGet(a, i), rtl::VarArrayGet(b, i))) return false;
    }
    return true;
}

bool KeyEq(std::string_view a, std::string_view b)
{
    return Utf16Length(a) == Utf16Length(b) && rtl::text::SameText(a, b);
}

}  // namespace core
