// TCustomObjMap / TObjMap<T>: integer keys mapped to objects, kept sorted by
// key in parallel arrays and found by binary search. The forecourt model's
// pump, tank, product and realization lists, the card manager's terminals
// and the pump views derive from it.
//
// Keys are pointer-sized signed integers: callers key some maps by object
// addresses, which a 32-bit key would cut and make collide on this 64-bit
// target. Numbers compare as signed integers, as before.
//
// The untyped base holds void* and frees owned objects through a deleter
// given by the typed map, so destruction frees them correctly even though the
// base destructor cannot reach the typed map's virtual functions.
//
// Invariants: keys 0 .. Count-1 strictly ascending; capacity 4 at first,
// 2 * count + 2 when an insertion finds it full; only Pack shrinks. Not
// thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace core {

using TObjMapKey = std::intptr_t;

class TCustomObjMap {
public:
    using ObjectDeleter = void (*)(void*);
    using MissingHandler = std::function<void*(TObjMapKey key)>;
    using Factory = std::function<void*(TObjMapKey key)>;

    TCustomObjMap(bool ownsObjects, ObjectDeleter deleter);
    virtual ~TCustomObjMap();
    TCustomObjMap(const TCustomObjMap&) = delete;
    TCustomObjMap& operator=(const TCustomObjMap&) = delete;

    bool OwnsObjects() const { return ownsObjects_; }
    MissingHandler OnMissing;

    std::int32_t Count() const { return static_cast<std::int32_t>(keys_.size()); }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(keys_.capacity()); }
    bool IncludesKey(TObjMapKey key) const { return KeyIndex(key) != -1; }
    std::int32_t KeyIndex(TObjMapKey key) const;
    // Unchecked index accessors.
    TObjMapKey KeyAtIndex(std::int32_t index) const { return keys_[static_cast<size_t>(index)]; }
    void* ValueAtIndex(std::int32_t index) const { return objects_[static_cast<size_t>(index)]; }
    virtual void* RetreiveObject(std::int32_t index) const { return objects_[static_cast<size_t>(index)]; }

    // The key's object; an absent key asks OnMissing and stores what it
    // gives (when not null). Never raises for an absent key.
    void* Get(TObjMapKey key);
    // Inserts, or replaces; an owned old object that differs is freed.
    void Put(TObjMapKey key, void* object);
    void* GetIfAbsentReturn(TObjMapKey key, void* defaultObject) const;
    // The key's object; an absent key gets the factory's object. When the
    // factory raises, the entry reserved for the key is removed again.
    void* GetIfAbsentPut(TObjMapKey key, const Factory& factory);
    // Removes the entry and hands its object to the caller unfreed.
    void* Extract(TObjMapKey key);
    void RemoveKey(TObjMapKey key);
    // Unchecked; frees the object first when owning.
    void RemoveIndex(std::int32_t index);
    void RemoveAll();
    // Frees every object, owned or not, and empties the map.
    void FreeValues();
    void Pack();

    // Checked: "Invalid index" outside 0 .. Count-1.
    TObjMapKey KeyAt(std::int32_t index) const;
    void* ValueAt(std::int32_t index) const;

    // Caller-held walk: StartIndex once, then loop while NextIndex is true.
    bool StartIndex(std::int32_t& index) const;
    bool NextIndex(std::int32_t& index) const;

protected:
    // True when it inserted (index is the new slot, object null); false with
    // the found index when the key is present.
    bool GetInsertionIndex(TObjMapKey key, std::int32_t& index);
    void FreeObject(void* object) const;

private:
    std::vector<TObjMapKey> keys_;
    std::vector<void*> objects_;
    bool ownsObjects_;
    ObjectDeleter deleter_;
};

template <class T>
class TObjMap;

template <class T>
class TObjMapIterator {
public:
    explicit TObjMapIterator(const TObjMap<T>& map) : map_(&map) {}
    bool AtEnd() const { return map_->Count() == 0 || pos_ >= map_->Count(); }
    bool Next() {
        if (pos_ < map_->Count()) ++pos_;
        return pos_ < map_->Count();
    }
    void Reset() { pos_ = -1; }
    TObjMapKey CurKey() const { return map_->KeyAtIndex(pos_); }
    void* CurValue() const { return map_->RetreiveObject(pos_); }
    T* CurObject() const { return static_cast<T*>(CurValue()); }

private:
    const TObjMap<T>* map_;
    std::int32_t pos_ = -1;
};

template <class T>
class TObjMap : public TCustomObjMap {
public:
    explicit TObjMap(bool ownsObjects = false)
        : TCustomObjMap(ownsObjects, [](void* p) { delete static_cast<T*>(p); }) {}

    T* Get(TObjMapKey key) { return static_cast<T*>(TCustomObjMap::Get(key)); }
    void Put(TObjMapKey key, T* object) { TCustomObjMap::Put(key, object); }
    T* GetIfAbsentReturn(TObjMapKey key, T* defaultObject) const {
        return static_cast<T*>(TCustomObjMap::GetIfAbsentReturn(key, defaultObject));
    }
    template <class F>
    T* GetIfAbsentPut(TObjMapKey key, F&& factory) {
        return static_cast<T*>(TCustomObjMap::GetIfAbsentPut(
            key, [&factory](TObjMapKey k) -> void* { return factory(k); }));
    }
    T* Extract(TObjMapKey key) { return static_cast<T*>(TCustomObjMap::Extract(key)); }
    T* ObjectAt(std::int32_t index) const { return static_cast<T*>(ValueAt(index)); }
    TObjMapIterator<T> Iterator() const { return TObjMapIterator<T>(*this); }
};

}  // namespace core
