// TCustomIMap and its forms TIMap and TPtrIMap: signed 32-bit keys mapped to
// variants, kept sorted in blocks (sorted_blocks.h) and found by binary search. Event
// reports, ware discounts and shop storage keep their integer-keyed values
// here.
//
// Invariants: keys 0 .. Count-1 strictly ascending; the reported capacity is
// 4 at first, 2 * count + 2 when an insertion finds it reached; removal never
// shrinks it.
// The built-in cursor serves callers that walk one map in one place; nested
// or concurrent walks take an iterator instead. Not thread-safe.
//
// TPtrIMap keeps an address as a 64-bit integer variant: a 32-bit one cannot
// hold an address on this target.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/sorted_blocks.h"
#include "platform/rtl/variant.h"

namespace core {

class TCustomIMap {
public:
    // Called for an absent key with the key and an empty value; a value the
    // handler leaves non-empty is stored under the key.
    using MissingHandler = std::function<void(std::int32_t key, rtl::Variant& value)>;

    TCustomIMap();
    virtual ~TCustomIMap() = default;
    TCustomIMap(const TCustomIMap&) = delete;
    TCustomIMap& operator=(const TCustomIMap&) = delete;

    MissingHandler OnMissing;

    std::int32_t Count() const { return static_cast<std::int32_t>(keys_.Size()); }
    std::int32_t Capacity() const { return capacity_; }
    bool IncludesKey(std::int32_t key) const { return KeyIndex(key) != -1; }
    std::int32_t KeyIndex(std::int32_t key) const;
    // Unchecked index accessors.
    std::int32_t KeyAtIndex(std::int32_t index) const { return keys_[static_cast<size_t>(index)].key; }
    void ValueAtIndex(std::int32_t index, rtl::Variant& value) const {
        value = ValueAt(index);
    }
    const rtl::Variant& ValueRefAtIndex(std::int32_t index) const { return ValueAt(index); }

    // A present key copies its value; an absent one asks OnMissing (and
    // stores a non-empty answer) or yields an empty value. Never raises for
    // an absent key.
    void Get(std::int32_t key, rtl::Variant& value);
    // Inserts or replaces.
    void Put(std::int32_t key, const rtl::Variant& value);
    // Stores value when the key is absent; result is the stored value.
    void GetIfAbsentPut(std::int32_t key, const rtl::Variant& value, rtl::Variant& result);
    // The stored value or the default; stores nothing.
    void GetIfAbsentReturn(std::int32_t key, const rtl::Variant& defaultValue, rtl::Variant& result) const;
    void RemoveKey(std::int32_t key);
    // Nothing on an empty map; otherwise unchecked.
    void RemoveIndex(std::int32_t index);
    void RemoveAll();
    // Frees (std::free) every non-zero integer value as the address of a
    // block the caller allocated with std::malloc; the entries stay.
    void DisposeValues();
    // The first key, in key order, whose value equals value.
    bool GetKeyAtValue(const rtl::Variant& value, std::int32_t& key) const;

    // Built-in cursor.
    bool Reset();
    bool Next();
    bool Locate(std::int32_t key);
    // On the cursor's entry; "Invalid iter id: out of bounds [0:<count>)"
    // when the cursor is outside the entries.
    std::int32_t CurKey() const;
    void CurValue(rtl::Variant& value) const;
    void SetCurValue(const rtl::Variant& value);

protected:
    // True when it inserted (the key's new, empty value); false with the
    // key's present value.
    bool GetInsertionSlot(std::int32_t key, rtl::Variant*& value);

private:
    // Values stay where they were stored; the sorted part holds plain
    // integer pairs (key, value slot), so inserting moves integers with
    // memmove instead of moving variants one by one.
    struct KeySlot {
        std::int32_t key;
        std::uint32_t slot;
    };

    void CheckCursor() const;
    TSortedBlocks<KeySlot>::Pos Find(std::int32_t key) const;
    void Remove(const TSortedBlocks<KeySlot>::Pos& at);
    const rtl::Variant& ValueAt(std::int32_t index) const { return slots_[keys_[static_cast<size_t>(index)].slot]; }
    rtl::Variant& ValueAt(std::int32_t index) { return slots_[keys_[static_cast<size_t>(index)].slot]; }

    TSortedBlocks<KeySlot> keys_;
    std::int32_t capacity_;
    std::vector<rtl::Variant> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::int32_t cursor_ = -1;
};

class TIMap;

class TIMapIterator {
public:
    explicit TIMapIterator(const TCustomIMap& map) : map_(&map) {}
    bool Next() {
        if (pos_ < map_->Count()) ++pos_;
        return pos_ < map_->Count();
    }
    bool AtEnd() const { return map_->Count() == 0 || pos_ >= map_->Count(); }
    // Unchecked.
    std::int32_t CurKey() const { return map_->KeyAtIndex(pos_); }
    void CurValue(rtl::Variant& value) const { map_->ValueAtIndex(pos_, value); }

private:
    const TCustomIMap* map_;
    std::int32_t pos_ = -1;
};

class TIMap : public TCustomIMap {
public:
    TIMapIterator Iterator() const { return TIMapIterator(*this); }
};

class TPtrIMap : public TCustomIMap {
public:
    // Get, as an address; null for an absent key without a handler.
    void* GetPtr(std::int32_t key);
    void PutPtr(std::int32_t key, const void* address);
};

}  // namespace core
