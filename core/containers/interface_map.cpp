// Sorted map of interfaces; see interface_map.h.
#include "core/containers/interface_map.h"

#include <algorithm>
#include <string>

#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Maps integer keys to interface references in two arrays that share one index, so each insertion
// or removal must touch both at the same place. Lookups search the keys and use the index found to
// reach the reference. The iterator reads the live map through the checked accessors, so reading
// before the first Next or after the end raises.
class TInterfaceMapIteratorImpl final : public rtl::TInterfacedObject<IInterfaceMapIterator> {
public:
    explicit TInterfaceMapIteratorImpl(const TCustomInterfaceMap& map) : map_(map) {}
    bool IsEmpty() override { return map_.IsEmpty(); }
    bool Next() override
    {
        // Only the position is kept, not the key: deleting the entry it stands on moves the
        // following one into its place, and the next call steps over that one.
        if (pos_ < map_.Count()) ++pos_;
        return pos_ < map_.Count();
    }
    void Reset() override { pos_ = -1; }
    rtl::IntfPtr<rtl::IInterface> CurValue() override { return map_.ValueAt(pos_); }
    std::int32_t CurKey() override { return map_.KeyAt(pos_); }

private:
    const TCustomInterfaceMap& map_;
    std::int32_t pos_ = -1;
};

}  // namespace

TCustomInterfaceMap::TCustomInterfaceMap()
{
    keys_.reserve(4);
    values_.reserve(4);
}

std::int32_t TCustomInterfaceMap::IndexOf(std::int32_t key) const
{
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it == keys_.end() || *it != key) return -1;
    return static_cast<std::int32_t>(it - keys_.begin());
}

void TCustomInterfaceMap::CheckIndex(std::int32_t index) const
{
    if (index < 0 || index >= Count()) throw rtl::Exception("invalid index: " + std::to_string(index));
}

std::int32_t TCustomInterfaceMap::KeyAt(std::int32_t index) const
{
    CheckIndex(index);
    return keys_[static_cast<std::size_t>(index)];
}

rtl::IntfPtr<rtl::IInterface> TCustomInterfaceMap::ValueAt(std::int32_t index) const
{
    CheckIndex(index);
    return values_[static_cast<std::size_t>(index)];
}

void TCustomInterfaceMap::Put(std::int32_t key, const rtl::IntfPtr<rtl::IInterface>& value)
{
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    const auto index = static_cast<std::size_t>(it - keys_.begin());
    if (it != keys_.end() && *it == key) {
        values_[index] = value;
        return;
    }
    // Only the keys' capacity is tested, so both arrays are reserved together, before either
    // insertion. 4 entries grow to room for 10.
    if (keys_.size() == keys_.capacity()) {
        keys_.reserve(2 * keys_.size() + 2);
        values_.reserve(2 * keys_.size() + 2);
    }
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), key);
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(index), value);
}

void TCustomInterfaceMap::DeleteAt(std::int32_t index)
{
    // Must precede the erasures, which are undefined for an index outside the vector.
    CheckIndex(index);
    keys_.erase(keys_.begin() + index);
    values_.erase(values_.begin() + index);
}

rtl::IntfPtr<rtl::IInterface> TCustomInterfaceMap::Extract(std::int32_t key)
{
    const std::int32_t index = IndexOf(key);
    if (index < 0) return nullptr;
    // Taken out before DeleteAt erases the slot, so the caller's reference outlives the entry. A
    // null stored under the key also returns null, though its entry is removed.
    rtl::IntfPtr<rtl::IInterface> value = std::move(values_[static_cast<std::size_t>(index)]);
    DeleteAt(index);
    return value;
}

rtl::IntfPtr<IInterfaceMapIterator> TCustomInterfaceMap::Iterator() const
{
    return rtl::IntfPtr<IInterfaceMapIterator>(new TInterfaceMapIteratorImpl(*this));
}

}  // namespace core
