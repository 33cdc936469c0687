// Sorted object map: search, insertion slots, ownership and removal.
#include "core/containers/obj_map.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Maps integer keys to untyped object pointers in two arrays that share one index. Insertions go
// through GetInsertionIndex, which opens a null slot in key order for the caller to fill. Removal
// frees the object when the map owns it, while Extract hands it out unfreed. Lookups return stored
// objects through the virtual RetreiveObject, but freeing and extraction use the stored pointer
// directly.
constexpr size_t kInitialCapacity = 4;

}  // namespace

TCustomObjMap::TCustomObjMap(bool ownsObjects, ObjectDeleter deleter)
    : ownsObjects_(ownsObjects), deleter_(deleter) {
    keys_.reserve(kInitialCapacity);
    objects_.reserve(kInitialCapacity);
}

TCustomObjMap::~TCustomObjMap() {
    if (ownsObjects_) {
        for (void* o : objects_) FreeObject(o);
    }
}

void TCustomObjMap::FreeObject(void* object) const {
    // Null entries are legal, for example from Put with null, and are passed over here.
    if (object && deleter_) deleter_(object);
}

std::int32_t TCustomObjMap::KeyIndex(TObjMapKey key) const {
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    const TObjMapKey* keys = keys_.data();
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const TObjMapKey probe = keys[mid];
        if (probe == key) return mid;
        if (key < probe) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

bool TCustomObjMap::GetInsertionIndex(TObjMapKey key, std::int32_t& index) {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    index = static_cast<std::int32_t>(it - keys_.begin());
    if (it != keys_.end() && *it == key) return false;
    // The keys' capacity decides for both arrays, so they must be reserved together. An empty map
    // packed to capacity 0 still grows, to 2.
    if (keys_.size() == keys_.capacity()) {
        const size_t grown = 2 * keys_.size() + 2;
        keys_.reserve(grown);
        objects_.reserve(grown);
    }
    keys_.insert(keys_.begin() + index, key);
    objects_.insert(objects_.begin() + index, nullptr);
    return true;
}

void* TCustomObjMap::Get(TObjMapKey key) {
    const std::int32_t index = KeyIndex(key);
    if (index >= 0) return RetreiveObject(index);
    if (!OnMissing) return nullptr;
    void* object = OnMissing(key);
    if (object) {
        std::int32_t slot;
        // The slot is looked up only after the handler has run, because the handler may have added
        // keys and shifted positions. A null answer is returned but not stored, so the next Get
        // asks again.
        GetInsertionIndex(key, slot);
        objects_[static_cast<size_t>(slot)] = object;
    }
    return object;
}

void TCustomObjMap::Put(TObjMapKey key, void* object) {
    std::int32_t index;
    if (!GetInsertionIndex(key, index)) {
        void*& old = objects_[static_cast<size_t>(index)];
        // Putting the same pointer again must not free it, or the entry would keep a dead address.
        if (ownsObjects_ && old != object) FreeObject(old);
    }
    objects_[static_cast<size_t>(index)] = object;
}

void* TCustomObjMap::GetIfAbsentReturn(TObjMapKey key, void* defaultObject) const {
    const std::int32_t index = KeyIndex(key);
    return index >= 0 ? RetreiveObject(index) : defaultObject;
}

// The entry is reserved before the factory runs, so during that call the key already counts as
// present, with a null object. Unlike in Get, a null result stays stored.
void* TCustomObjMap::GetIfAbsentPut(TObjMapKey key, const Factory& factory) {
    std::int32_t index;
    if (!GetInsertionIndex(key, index)) return RetreiveObject(index);
    void* object;
    try {
        object = factory(key);
    } catch (...) {
        // The reserved entry holds no object yet: remove it without freeing.
        const std::int32_t at = KeyIndex(key);
        // Only an entry that is still null is dropped; an object the factory itself put under the
        // key before raising stays.
        if (at >= 0 && objects_[static_cast<size_t>(at)] == nullptr) {
            keys_.erase(keys_.begin() + at);
            objects_.erase(objects_.begin() + at);
        }
        throw;
    }
    // The factory may have inserted other keys, which moves the slot.
    index = KeyIndex(key);
    // With keys 10 and 30, key 20 is reserved at index 1; if the factory adds key 5, the object
    // belongs at index 2.
    objects_[static_cast<size_t>(index)] = object;
    return object;
}

void* TCustomObjMap::Extract(TObjMapKey key) {
    const std::int32_t index = KeyIndex(key);
    if (index < 0) return nullptr;
    void* object = objects_[static_cast<size_t>(index)];
    keys_.erase(keys_.begin() + index);
    objects_.erase(objects_.begin() + index);
    return object;
}

void TCustomObjMap::RemoveKey(TObjMapKey key) {
    const std::int32_t index = KeyIndex(key);
    if (index >= 0) RemoveIndex(index);
}

void TCustomObjMap::RemoveIndex(std::int32_t index) {
    // The entry is still in the map while its object is freed, so the deleter must not add or
    // remove keys here: index would then point at another entry.
    if (ownsObjects_) FreeObject(objects_[static_cast<size_t>(index)]);
    keys_.erase(keys_.begin() + index);
    objects_.erase(objects_.begin() + index);
}

void TCustomObjMap::RemoveAll() {
    if (ownsObjects_) {
        FreeValues();
        return;
    }
    keys_.clear();
    objects_.clear();
}

void TCustomObjMap::FreeValues() {
    // Detach first: a destructor that looks into this map sees it empty.
    std::vector<void*> objects;
    objects.swap(objects_);
    keys_.clear();
    // The swap left objects_ without storage while clear kept that of keys_. Reserving the same
    // amount restores the matching capacities GetInsertionIndex relies on.
    objects_.reserve(keys_.capacity());
    for (void* o : objects) FreeObject(o);
}

void TCustomObjMap::Pack() {
    // A vector built from the range holds just the entries, and the swap discards the larger
    // storage.
    std::vector<TObjMapKey>(keys_.begin(), keys_.end()).swap(keys_);
    std::vector<void*>(objects_.begin(), objects_.end()).swap(objects_);
}

TObjMapKey TCustomObjMap::KeyAt(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw rtl::Exception("Invalid index");
    return keys_[static_cast<size_t>(index)];
}

void* TCustomObjMap::ValueAt(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw rtl::Exception("Invalid index");
    return RetreiveObject(index);
}

bool TCustomObjMap::StartIndex(std::int32_t& index) const {
    index = -1;
    return Count() > 0;
}

// Advances before comparing, so it suits the -1 set by StartIndex: with two entries it gives 0, 1,
// then false at 2.
bool TCustomObjMap::NextIndex(std::int32_t& index) const { return ++index < Count(); }

}  // namespace core
