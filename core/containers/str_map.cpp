// Sorted text map: case-insensitive search, insertion and ownership.
#include "core/containers/str_map.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr size_t kInitialCapacity = 4;

std::string_view CutAtNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

TCustomStrMap::TCustomStrMap(bool ownsObjects, ObjectDeleter deleter)
    : ownsObjects_(ownsObjects), deleter_(deleter) {
    keys_.reserve(kInitialCapacity);
    objects_.reserve(kInitialCapacity);
}

// RemoveAll is virtual, but during destruction the derived forms are gone;
// the base's own form frees what the map holds.
TCustomStrMap::~TCustomStrMap() { TCustomStrMap::RemoveAll(); }

std::int32_t TCustomStrMap::KeyIndex(std::string_view key) const {
    key = CutAtNul(key);
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const int c = rtl::text::CompareText(key, Key(mid));
        if (c == 0) return mid;
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

bool TCustomStrMap::GetInsertionIndex(std::string_view key, std::int32_t& index) {
    key = CutAtNul(key);
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const int c = rtl::text::CompareText(key, Key(mid));
        if (c == 0) {
            index = mid;
            return false;
        }
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    if (keys_.size() == keys_.capacity()) {
        const size_t grown = 2 * keys_.size() + 2;
        keys_.reserve(grown);
        objects_.reserve(grown);
    }
    keys_.insert(keys_.begin() + lo, static_cast<std::uint32_t>(keyStore_.size()));
    keyStore_.emplace_back(key);
    objects_.insert(objects_.begin() + lo, nullptr);
    index = lo;
    return true;
}

void* TCustomStrMap::InternalGet(std::string_view key) {
    const std::int32_t index = KeyIndex(key);
    if (index >= 0) return objects_[static_cast<size_t>(index)];
    if (!OnMissing) return nullptr;
    void* object = OnMissing(key);
    if (object) {
        std::int32_t slot;
        GetInsertionIndex(key, slot);
        objects_[static_cast<size_t>(slot)] = object;
    }
    return object;
}

void TCustomStrMap::InternalPut(std::string_view key, void* object) {
    std::int32_t index;
    if (!GetInsertionIndex(key, index)) {
        void* old = objects_[static_cast<size_t>(index)];
        if (ownsObjects_ && old != object && old && deleter_) deleter_(old);
    }
    objects_[static_cast<size_t>(index)] = object;
}

void* TCustomStrMap::GetIfAbsentReturn(std::string_view key, void* defaultObject) const {
    const std::int32_t index = KeyIndex(key);
    return index >= 0 ? objects_[static_cast<size_t>(index)] : defaultObject;
}

void TCustomStrMap::FreeValues() {
    for (void*& o : objects_) {
        void* object = o;
        o = nullptr;
        if (object && deleter_) deleter_(object);
    }
}

void TCustomStrMap::RemoveAll() {
    if (ownsObjects_) FreeValues();
    keys_.clear();
    keyStore_.clear();
    objects_.clear();
}

void TCustomStrMap::IndexCheck(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw rtl::Exception("strmap: индекс " + std::to_string(index) + " вне дозволенных пределов");
    }
}

const std::string& TCustomStrMap::KeyAtIndex(std::int32_t index) const {
    IndexCheck(index);
    return Key(index);
}

void* TCustomStrMap::ValueAtIndex(std::int32_t index) const {
    IndexCheck(index);
    return objects_[static_cast<size_t>(index)];
}

}  // namespace core
