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
    return rtl::VarIsOrdinal(v) ? v.IntValue() : 0;
}

}  // namespace

TCustomIMap::TCustomIMap() {
    keys_.reserve(kInitialCapacity);
    slotOf_.reserve(kInitialCapacity);
}

std::int32_t TCustomIMap::KeyIndex(std::int32_t key) const {
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    const std::int32_t* keys = keys_.data();
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const std::int32_t probe = keys[mid];
        if (probe == key) return mid;
        if (key < probe) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

bool TCustomIMap::GetInsertionIndex(std::int32_t key, std::int32_t& index) {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    index = static_cast<std::int32_t>(it - keys_.begin());
    if (it != keys_.end() && *it == key) return false;
    if (keys_.size() == keys_.capacity()) {
        const size_t grown = 2 * keys_.size() + 2;
        keys_.reserve(grown);
        slotOf_.reserve(grown);
    }
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    keys_.insert(keys_.begin() + index, key);
    slotOf_.insert(slotOf_.begin() + index, slot);
    return true;
}

void TCustomIMap::Get(std::int32_t key, rtl::Variant& value) {
    const std::int32_t index = KeyIndex(key);
    if (index >= 0) {
        value = ValueAt(index);
        return;
    }
    value.Clear();
    if (!OnMissing) return;
    OnMissing(key, value);
    if (!value.IsEmpty()) Put(key, value);
}

void TCustomIMap::Put(std::int32_t key, const rtl::Variant& value) {
    std::int32_t index;
    GetInsertionIndex(key, index);
    ValueAt(index) = value;
}

void TCustomIMap::GetIfAbsentPut(std::int32_t key, const rtl::Variant& value, rtl::Variant& result) {
    std::int32_t index;
    if (GetInsertionIndex(key, index)) ValueAt(index) = value;
    result = ValueAt(index);
}

void TCustomIMap::GetIfAbsentReturn(std::int32_t key, const rtl::Variant& defaultValue,
                                    rtl::Variant& result) const {
    const std::int32_t index = KeyIndex(key);
    result = index >= 0 ? ValueAt(index) : defaultValue;
}

void TCustomIMap::RemoveKey(std::int32_t key) {
    const std::int32_t index = KeyIndex(key);
    if (index >= 0) RemoveIndex(index);
}

void TCustomIMap::RemoveIndex(std::int32_t index) {
    if (keys_.empty()) return;
    const std::uint32_t slot = slotOf_[static_cast<size_t>(index)];
    slots_[slot].Clear();
    freeSlots_.push_back(slot);
    keys_.erase(keys_.begin() + index);
    slotOf_.erase(slotOf_.begin() + index);
}

void TCustomIMap::RemoveAll() {
    keys_.clear();
    slotOf_.clear();
    slots_.clear();
    freeSlots_.clear();
}

void TCustomIMap::DisposeValues() {
    for (std::int32_t i = 0; i < Count(); ++i) {
        const std::int64_t address = AsAddress(ValueAt(i));
        if (address != 0) std::free(reinterpret_cast<void*>(static_cast<std::intptr_t>(address)));
    }
}

bool TCustomIMap::GetKeyAtValue(const rtl::Variant& value, std::int32_t& key) const {
    for (std::int32_t i = 0; i < Count(); ++i) {
        bool equal = false;
        try {
            equal = ValueAt(i) == value;
        } catch (const rtl::EVariantError&) {
            // A value that cannot be compared with the searched one (a text
            // that is no number) is simply not equal to it.
        }
        if (equal) {
            key = keys_[static_cast<size_t>(i)];
            return true;
        }
    }
    return false;
}

bool TCustomIMap::Reset() {
    cursor_ = -1;
    return Count() > 0;
}

bool TCustomIMap::Next() {
    if (cursor_ < Count()) ++cursor_;
    return cursor_ < Count();
}

bool TCustomIMap::Locate(std::int32_t key) {
    const std::int32_t index = KeyIndex(key);
    if (index < 0) return false;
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
    return keys_[static_cast<size_t>(cursor_)];
}

void TCustomIMap::CurValue(rtl::Variant& value) const {
    CheckCursor();
    value = ValueAt(cursor_);
}

void TCustomIMap::SetCurValue(const rtl::Variant& value) {
    CheckCursor();
    ValueAt(cursor_) = value;
}

void* TPtrIMap::GetPtr(std::int32_t key) {
    rtl::Variant v;
    Get(key, v);
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(AsAddress(v)));
}

void TPtrIMap::PutPtr(std::int32_t key, const void* address) {
    Put(key, rtl::Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(address))));
}

}  // namespace core
