// Property lists: small ordered dictionaries from names to dynamic values,
// passed by interface reference. The SQLite layer returns rows in them and
// sends them over its remote protocol (byte_encoding.h), the card and
// payment code keeps card, discount and payment properties in them, and the
// business-card bridge turns them into JSON. A property-list sequence holds
// a list of such records.
//
// Before changing this, know:
// 1. Names compare by KeyEq: the same length in UTF-16 units and equal
//    ignoring the case of Latin and Cyrillic letters. A name keeps the place
//    and the letter case of its first Put.
// 2. An 8-bit string value is stored as a wide string; every other value is
//    stored as given, so nested lists and containers are shared, never
//    copied.
// 3. Removal moves the last entry into the freed place.
// 4. Lists and sequences have no locks; references may pass between threads
//    with the data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/values/json_encodable.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/variant.h"

namespace core {

using rtl::IntfPtr;
using rtl::Variant;

// Indexes outside 0 .. Count-1 raise "invalid index to IPropList".
class IPropList : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{B496FCE6-742D-4CD8-9B98-F1544F350D6B}");

    virtual std::int32_t Count() = 0;
    virtual std::string KeyAtIndex(std::int32_t index) = 0;
    virtual Variant ValueAtIndex(std::int32_t index) = 0;
    virtual void PutValueAtIndex(std::int32_t index, const Variant& value) = 0;
    virtual void RemoveAll() = 0;
    // A new list of the same names and values (values shared as in Put).
    virtual IntfPtr<IPropList> Copy() = 0;
    // Same count, and every entry found in other by name with a VarEq
    // value; order does not matter. A null other is unequal.
    virtual bool Equals(const IntfPtr<IPropList>& other) = 0;
    virtual void RemoveKey(std::string_view name) = 0;
    virtual bool HasKey(std::string_view name) = 0;
    // Name, value, name, value ...: Put of each pair in order (names
    // converted to text); an odd count raises "invalid number of keys and
    // values" before anything is stored. Returns this list.
    virtual IntfPtr<IPropList> PutAll(std::span<const Variant> namesAndValues) = 0;
    // Put of each entry of other in its order; returns this list.
    virtual IntfPtr<IPropList> Merge(const IntfPtr<IPropList>& other) = 0;
    // The empty value when absent.
    virtual Variant Get(std::string_view name) = 0;
    virtual void Put(std::string_view name, const Variant& value) = 0;
    virtual bool Lookup(std::string_view name, Variant& value) = 0;

    // The default when the name is absent or its value empty or null;
    // otherwise the value converted by the variant rules (a conversion that
    // fails raises).
    virtual std::int64_t GetInt(std::string_view name, std::int64_t def) = 0;
    virtual double GetFloat(std::string_view name, double def) = 0;
    virtual std::string GetStr(std::string_view name, std::string_view def) = 0;
    virtual bool GetBool(std::string_view name, bool def) = 0;
    virtual rtl::TDateTime GetDateTime(std::string_view name, rtl::TDateTime def) = 0;
    // 64-bit integer, double, wide string, boolean, date-time values.
    virtual void PutInt(std::string_view name, std::int64_t value) = 0;
    virtual void PutFloat(std::string_view name, double value) = 0;
    virtual void PutStr(std::string_view name, std::string_view value) = 0;
    virtual void PutBool(std::string_view name, bool value) = 0;
    virtual void PutDateTime(std::string_view name, rtl::TDateTime value) = 0;
    // The list the entry holds when its value is a non-nil interface that
    // is a property list; def otherwise.
    virtual IntfPtr<IPropList> GetPropList(std::string_view name, const IntfPtr<IPropList>& def) = 0;
    virtual void PutPropList(std::string_view name, const IntfPtr<IPropList>& list) = 0;

    IntfPtr<IPropList> PutAll(std::initializer_list<Variant> namesAndValues)
    {
        return PutAll(std::span<const Variant>(namesAndValues.begin(), namesAndValues.size()));
    }

protected:
    ~IPropList() = default;
};

// Indexes outside 0 .. Count-1 raise "invalid index to IPropListSeq". The
// same list may stand in several sequences (and several times in one).
class IPropListSeq : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{BEB19197-1A74-4768-B64C-BC846B33C3CF}");

    virtual std::int32_t Count() = 0;
    virtual IntfPtr<IPropList> Get(std::int32_t index) = 0;
    // Same count and the lists at each index Equals; order matters.
    virtual bool Equals(const IntfPtr<IPropListSeq>& other) = 0;
    // Appends a new empty list and returns it.
    virtual IntfPtr<IPropList> AppendNew() = 0;
    // Appends the list itself (shared).
    virtual void Add(const IntfPtr<IPropList>& list) = 0;
    // Appends a new list filled as by PutAll.
    virtual void Add(std::span<const Variant> namesAndValues) = 0;
    virtual void Put(std::int32_t index, const IntfPtr<IPropList>& list) = 0;
    // The last list moves into the removed one's place.
    virtual void Remove(std::int32_t index) = 0;
    // Removes the first occurrence of that very list; whether it was there.
    virtual bool Remove(const IntfPtr<IPropList>& list) = 0;
    virtual void RemoveAll() = 0;
    // A new sequence sharing the lists, or holding Copy of each when deep.
    virtual IntfPtr<IPropListSeq> Copy(bool deep) = 0;
    // The list at index, removed as by Remove.
    virtual IntfPtr<IPropList> Extract(std::int32_t index) = 0;
    // Index of that very list; -1 when absent.
    virtual std::int32_t IndexOf(const IntfPtr<IPropList>& list) = 0;
    // Index of the first list after position after (-1 searches from the
    // start, below -1 finds nothing) whose value under name is VarEq to
    // value; -1 when none.
    virtual std::int32_t Find(std::string_view name, const Variant& value, std::int32_t after) = 0;
    // A new sequence of the lists (shared) whose value under name is VarEq
    // to value; null, not an empty sequence, when none is.
    virtual IntfPtr<IPropListSeq> select(std::string_view name, const Variant& value) = 0;

    void Add(std::initializer_list<Variant> namesAndValues)
    {
        Add(std::span<const Variant>(namesAndValues.begin(), namesAndValues.size()));
    }

protected:
    ~IPropListSeq() = default;
};

IntfPtr<IPropList> NewPropList();
IntfPtr<IPropList> NewPropListWith(std::span<const Variant> namesAndValues);
IntfPtr<IPropList> NewPropListWith(std::initializer_list<Variant> namesAndValues);
// A sequence of count new empty lists.
IntfPtr<IPropListSeq> NewPropListSeq(std::int32_t count = 0);

// A non-nil interface value (kind 13 or 9) that is a property list.
bool ToPropList(const Variant& value, IntfPtr<IPropList>& list);
IntfPtr<IPropList> VariantToPropList(const Variant& value);
bool IsPropListVariant(const Variant& value);
bool ToPropListSeq(const Variant& value, IntfPtr<IPropListSeq>& seq);

// Deep equality decided by a: property lists and property-list sequences
// by Equals (b must hold the same kind); an array equals an array of the
// same bounds, numeric elements compared by their raw bytes and others by
// VarEq; any other value by the scalar comparison of the variant rules.
bool VarEq(const Variant& a, const Variant& b);
// Name equality of property lists (see 1. above).
bool KeyEq(std::string_view a, std::string_view b);

}  // namespace core
