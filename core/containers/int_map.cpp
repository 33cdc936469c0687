// Sorted integer-to-variant map: search, insertion slots, cursor.
#include "core/containers/int_map.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

constexpr size_t kInitialCapacity = 4;

// The value as an integer where it holds one; anything else is no address.
std::int64_t AsAddress(const rtl::Variant& v) {
    // Texts and empty values give 0, which DisposeValues skips and GetPtr returns as null.
    return rtl::VarIsOrdinal(v) ? v.IntValue() : 0;
}

}  // namespace

TCustomIMap::TCustomIMap() : capacity_(static_cast<std::int32_t>(kInitialCapacity)) {}

// When the key is absent, the position is where it belongs in the order, and GetInsertionSlot
// inserts there without a second search.
TSortedBlocks<TCustomIMap::KeySlot>::Pos TCustomIMap::Find(std::int32_t key) const {
    return keys_.Find([key](const KeySlot& item) { return ThreeWay(item.key, key); });
}

std::int32_t TCustomIMap::KeyIndex(std::int32_t key) const {
    const auto at = Find(key);
    return at.equal ? static_cast<std::int32_t>(keys_.IndexOf(at)) : -1;
}

// Returns true when the key is new, the reverse of the hashes' GetEntryForAdd. A new slot holds an
// empty value until the caller assigns one.
bool TCustomIMap::GetInsertionSlot(std::int32_t key, rtl::Variant*& value) {
    const auto at = Find(key);
    if (at.equal) {
        value = &slots_[keys_[at].slot];
        return false;
    }
    // Grows 4, 10, 22 and so on.
    if (Count() == capacity_) capacity_ = 2 * Count() + 2;
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        // Remove cleared this slot, so it is as empty as an appended one. If keys 5 and 3 took
        // slots 0 and 1, removing 5 lets the next new key reuse slot 0.
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    keys_.Insert(at, KeySlot{key, slot});
    value = &slots_[slot];
    return true;
}

void TCustomIMap::Get(std::int32_t key, rtl::Variant& value) {
    const auto at = Find(key);
    if (at.equal) {
        value = slots_[keys_[at].slot];
        return;
    }
    value.Clear();
    if (!OnMissing) return;
    // Nothing is stored before the handler returns, so one that throws adds no entry for the key.
    // Put searches again because the handler may have changed the map, which would make the
    // earlier position stale.
    OnMissing(key, value);
    // An empty answer is not stored, so the handler is asked again next time.
    if (!value.IsEmpty()) Put(key, value);
}

void TCustomIMap::Put(std::int32_t key, const rtl::Variant& value) {
    rtl::Variant* stored;
    GetInsertionSlot(key, stored);
    *stored = value;
}

void TCustomIMap::GetIfAbsentPut(std::int32_t key, const rtl::Variant& value, rtl::Variant& result) {
    rtl::Variant* stored;
    if (GetInsertionSlot(key, stored)) *stored = value;
    result = *stored;
}

// Neither calls OnMissing nor stores the default.
void TCustomIMap::GetIfAbsentReturn(std::int32_t key, const rtl::Variant& defaultValue,
                                    rtl::Variant& result) const {
    const auto at = Find(key);
    result = at.equal ? slots_[keys_[at].slot] : defaultValue;
}

void TCustomIMap::RemoveKey(std::int32_t key) {
    const auto at = Find(key);
    if (at.equal) Remove(at);
}

void TCustomIMap::RemoveIndex(std::int32_t index) {
    if (keys_.Empty()) return;
    Remove(keys_.AtIndex(static_cast<size_t>(index)));
}

void TCustomIMap::Remove(const TSortedBlocks<KeySlot>::Pos& at) {
    // The slot number must be read before Erase drops the record that holds it.
    const std::uint32_t slot = keys_[at].slot;
    slots_[slot].Clear();
    freeSlots_.push_back(slot);
    keys_.Erase(at);
}

void TCustomIMap::RemoveAll() {
    keys_.Clear();
    slots_.clear();
    // Free slot numbers must go together with the slots, or a later insertion would index past the
    // end of the emptied storage.
    freeSlots_.clear();
}

// Values must be addresses from malloc or 0. The entries stay and still hold the freed addresses,
// so they must not be used or disposed of again.
void TCustomIMap::DisposeValues() {
    keys_.ForEach([this](const KeySlot& item) {
        const std::int64_t address = AsAddress(slots_[item.slot]);
        if (address != 0) std::free(reinterpret_cast<void*>(static_cast<std::intptr_t>(address)));
    });
}

// Compares value by value and stops at the first match; key is left untouched when there is none.
bool TCustomIMap::GetKeyAtValue(const rtl::Variant& value, std::int32_t& key) const {
    const std::ptrdiff_t found = keys_.FindIf([&](const KeySlot& item) {
        try {
            return slots_[item.slot] == value;
        } catch (const rtl::EVariantError&) {
            // A value that cannot be compared with the searched one (a text
            // that is no number) is simply not equal to it.
            return false;
        }
    });
    if (found < 0) return false;
    key = KeyAtIndex(static_cast<std::int32_t>(found));
    return true;
}

bool TCustomIMap::Reset() {
    // Stands before the first key, so Next must be called before CurKey or CurValue.
    cursor_ = -1;
    return Count() > 0;
}

bool TCustomIMap::Next() {
    // The cursor stops at Count(): with two keys it goes -1, 0, 1, 2 and then stays at 2, however
    // often Next is called.
    if (cursor_ < Count()) ++cursor_;
    return cursor_ < Count();
}

bool TCustomIMap::Locate(std::int32_t key) {
    const std::int32_t index = KeyIndex(key);
    if (index < 0) return false;
    // Next continues with the key after this one; a failed search leaves the cursor where it was.
    cursor_ = index;
    return true;
}

void TCustomIMap::CheckCursor() const {
    if (cursor_ < 0 || cursor_ >= Count()) {
        throw rtl::Exception("Invalid iter id: out of bounds [0:" + std::to_string(Count()) + ")");
    }
}

std::int32_t TCustomIMap::CurKey() const {
    CheckCursor();
    return KeyAtIndex(cursor_);
}

void TCustomIMap::CurValue(rtl::Variant& value) const {
    CheckCursor();
    value = ValueAt(cursor_);
}

void TCustomIMap::SetCurValue(const rtl::Variant& value) {
    CheckCursor();
    ValueAt(cursor_) = value;
}

// Goes through Get, so an absent key may be filled in by OnMissing.
void* TPtrIMap::GetPtr(std::int32_t key) {
    rtl::Variant v;
    Get(key, v);
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(AsAddress(v)));
}

void TPtrIMap::PutPtr(std::int32_t key, const void* address) {
    // A null address is stored as 0, and GetPtr then returns null just as for an absent key.
    Put(key, rtl::Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(address))));
}

}  // namespace core
