// Dynamic values: loosely structured data (decoded JSON answers, CBOR
// documents) carried as variants whose interface values are three
// reference-counted containers: sequences (ISequence), maps (IMap) and
// tables (ITable, dynamic_table.h), nested freely because every element,
// value and cell is itself a variant.
//
// Before changing this, know:
// 1. Only kind 13 (varUnknown) counts as a container value; varDispatch
//    holding the same object gives none from VarToMap and its kin.
// 2. Containers are shared, never copied deeply: copying a variant that
//    holds one adds a reference.
// 3. Removal moves the last element or entry into the freed place, so order
//    survives only removal from the end. Callers that need order don't
//    remove from the middle.
// 4. Addresses handed out (AddSlot, ItemPtr, PutSlot, ValueAddress) stay
//    valid only until the container's number of elements next changes.
// 5. Map keys compare byte for byte, letter case significant. A map key is
//    8-bit text in the stored forms, UTF-8 inside as every text.
// 6. A container that holds itself, directly or through others, is refused
//    by equality and by encoding with a clear error (TContainerWalk) rather
//    than recursing until the stack runs out. It is still never freed:
//    break such a loop before dropping the last outside reference.
// 7. Containers have no locks; one thread uses a container at a time.
//    Reference counts are atomic, so a container may change threads.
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

class IMap;
class ITable;

using rtl::IntfPtr;
using rtl::Variant;

// The typed readers and writers both containers offer, by index
// (sequences) or by key (maps). A reader gives its default for an empty or
// null value (a map's absent key reads as empty) and otherwise converts by
// the variant rules, raising their conversion error; a writer stores the
// kind named in its comment.
#define NR_DYNAMIC_TYPED_FAMILY(Key)                                       \
    virtual std::int64_t GetInt(Key) = 0;                                  \
    virtual void PutInt(Key, std::int64_t value) = 0; /* kind 20 */        \
    virtual double GetFloat(Key) = 0;                                      \
    virtual void PutFloat(Key, double value) = 0; /* kind 5 */             \
    virtual std::string GetStr(Key) = 0;                                   \
    virtual void PutStr(Key, std::string_view value) = 0; /* kind 256 */   \
    virtual std::string GetWideStr(Key) = 0;                               \
    virtual void PutWideStr(Key, std::string_view value) = 0; /* kind 8 */ \
    virtual bool GetBool(Key) = 0;                                         \
    virtual void PutBool(Key, bool value) = 0; /* kind 11 */               \
    virtual IntfPtr<IMap> GetMap(Key) = 0;                                 \
    virtual void PutMap(Key, const IntfPtr<IMap>& value) = 0;              \
    virtual IntfPtr<ISequence> GetSeq(Key) = 0;                            \
    virtual void PutSeq(Key, const IntfPtr<ISequence>& value) = 0;         \
    virtual rtl::TDateTime GetDateTime(Key) = 0;                           \
    virtual void PutDateTime(Key, rtl::TDateTime value) = 0; /* kind 7 */  \
    virtual IntfPtr<ITable> GetTable(Key) = 0;                             \
    virtual void PutTable(Key, const IntfPtr<ITable>& value) = 0;

// An indexed list of variants, indexes 0 .. Count-1. Every indexed
// operation raises "invalid index" outside that range.
class ISequence : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{39AF6EED-AFB4-43DD-8766-11742B307E9B}");

    // Appends a copy of value; returns this sequence (for chained calls).
    virtual IntfPtr<ISequence> Add(const Variant& value) = 0;
    // Appends an empty element and returns its address.
    virtual Variant* AddSlot() = 0;
    // Appends NewMapOf(keysAndValues).
    virtual IntfPtr<ISequence> AddMap(std::span<const Variant> keysAndValues) = 0;
    // Appends NewSequenceOf(values).
    virtual IntfPtr<ISequence> AddSeq(std::span<const Variant> values) = 0;
    // Appends a copy of each value in order.
    virtual IntfPtr<ISequence> AddAll(std::span<const Variant> values) = 0;
    // The last element moves into the removed one's place.
    virtual void RemoveIndex(std::int32_t index) = 0;
    virtual std::int32_t Count() = 0;
    // New elements are empty, surplus ones dropped; below 0 raises
    // "invalid count: " with the count.
    virtual void SetCount(std::int32_t count) = 0;
    // True when value holds a sequence of the same Count whose elements are
    // pairwise VarEquals, this sequence's first.
    virtual bool Equals(const Variant& value) = 0;
    // A copy of the element; 8-bit text comes back as wide text.
    virtual Variant Get(std::int32_t index) = 0;
    virtual void Put(std::int32_t index, const Variant& value) = 0;
    NR_DYNAMIC_TYPED_FAMILY(std::int32_t index)
    virtual Variant* ItemPtr(std::int32_t index) = 0;

    IntfPtr<ISequence> AddMap(std::initializer_list<Variant> keysAndValues)
    {
        return AddMap(std::span<const Variant>(keysAndValues.begin(), keysAndValues.size()));
    }
    IntfPtr<ISequence> AddSeq(std::initializer_list<Variant> values)
    {
        return AddSeq(std::span<const Variant>(values.begin(), values.size()));
    }
    IntfPtr<ISequence> AddAll(std::initializer_list<Variant> values)
    {
        return AddAll(std::span<const Variant>(values.begin(), values.size()));
    }

protected:
    ~ISequence() = default;
};

// Text keys mapped to variants in insertion order; lookup is a linear scan
// comparing keys exactly.
class IMap : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{C1FF5EDB-C8DA-4256-A262-732A003BEC8C}");

    // Alternating key, value; an odd count raises "invalid number of keys
    // and values" before anything is stored. Keys are converted to text
    // (a key that cannot be raises the conversion error, keeping the pairs
    // stored before it) and each pair is stored by Put.
    virtual IntfPtr<IMap> PutAll(std::span<const Variant> keysAndValues) = 0;
    virtual std::int32_t Count() = 0;
    // Positions run 0 .. Count-1; outside that they raise "invalid index".
    virtual Variant KeyAtIndex(std::int32_t position) = 0;
    virtual Variant ValueAtIndex(std::int32_t position) = 0;
    virtual void PutValueAtIndex(std::int32_t position, const Variant& value) = 0;
    // The last entry moves into the removed one's place; an absent key does
    // nothing.
    virtual void RemoveKey(std::string_view key) = 0;
    virtual bool HasKey(std::string_view key) = 0;
    // True when value holds a map of the same Count having every key of
    // this one with a VarEquals value (this map's value first); order does
    // not matter.
    virtual bool Equals(const Variant& value) = 0;
    // The address of the key's value, appending the key with an empty value
    // when absent.
    virtual Variant* PutSlot(std::string_view key) = 0;
    // A copy of the value; empty when the key is absent.
    virtual Variant Get(std::string_view key) = 0;
    // Replaces a present key's value in place, else appends the pair.
    virtual void Put(std::string_view key, const Variant& value) = 0;
    NR_DYNAMIC_TYPED_FAMILY(std::string_view key)
    // The address of the key's value; null when absent.
    virtual Variant* ItemPtr(std::string_view key) = 0;

    IntfPtr<IMap> PutAll(std::initializer_list<Variant> keysAndValues)
    {
        return PutAll(std::span<const Variant>(keysAndValues.begin(), keysAndValues.size()));
    }

protected:
    ~IMap() = default;
};

#undef NR_DYNAMIC_TYPED_FAMILY

// A sequence of count empty elements.
IntfPtr<ISequence> NewSequence(std::int32_t count = 0);
IntfPtr<ISequence> NewSequenceOf(std::span<const Variant> values);
IntfPtr<ISequence> NewSequenceOf(std::initializer_list<Variant> values);
IntfPtr<IMap> NewMap();
// Alternating key, value; an odd count raises "invalid number of keys and
// values". The pairs are appended without looking for repeated keys (a
// repeated key gives two entries and lookups find the first). Nothing is
// made when a key cannot be converted to text.
IntfPtr<IMap> NewMapOf(std::span<const Variant> keysAndValues);
IntfPtr<IMap> NewMapOf(std::initializer_list<Variant> keysAndValues);

// Kind 13 holding an object that supports the interface.
bool VarIsMap(const Variant& v);
bool VarIsSequence(const Variant& v);
// The held object as that interface; null otherwise (another kind, nil, an
// object without the interface).
IntfPtr<IMap> VarToMap(const Variant& v);
IntfPtr<ISequence> VarToSequence(const Variant& v);
IntfPtr<ITable> VarToTable(const Variant& v);

// The date-time a value stands for: empty or null 0; date-times, floats and
// currency their number; integers and booleans as 32-bit integers (true is
// -1); texts read as ISO 8601 (UTC unless they name an offset) and turned
// into local time; anything else by the variant rules.
rtl::TDateTime VarAsDateTime(const Variant& v);

// Deep equality decided by a: a map or sequence (a table is one) compares
// by its Equals; a date-time equals only a date-time naming the same
// millisecond; an array equals an array of the same kind and bounds with
// pairwise VarEquals elements; anything else by the scalar comparison of
// the variant rules, which raises EVariantInvalidOp for an interface (so 5
// against a map raises while a map against 5 is false).
bool VarEquals(const Variant& a, const Variant& b);

inline constexpr char kSelfHoldingCompare[] = "can not compare a container that holds itself";
inline constexpr char kSelfHoldingEncode[] = "can not encode a container that holds itself";

// Marks a container as being walked by this thread for the guard's
// lifetime. Meeting the same container again on the same walk means it
// holds itself; the guard then raises rtl::Exception with the walk's text
// (kSelfHoldingCompare or kSelfHoldingEncode) instead of letting the walk
// recurse without end. Every container's Equals, JsonEncode and byte
// encoding take one.
class TContainerWalk {
public:
    enum class Purpose { Compare, Encode };
    TContainerWalk(const void* container, Purpose purpose);
    ~TContainerWalk();
    TContainerWalk(const TContainerWalk&) = delete;
    TContainerWalk& operator=(const TContainerWalk&) = delete;
};

}  // namespace core
