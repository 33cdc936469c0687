// TCustomStrMap / TStrMap<T>: text keys mapped to objects, kept sorted by key
// in blocks (sorted_blocks.h) and found by binary search. Keys compare without
// regard to Latin and Cyrillic letter case (rtl::text::CompareText); a key is
// taken up to its first NUL character. The stored key keeps the case of its
// first insertion.
//
// Each key's sort key (rtl::text::AppendCompareTextKey) is made once, when
// the key is stored, so that a comparison is memcmp, and usually only of the
// first eight bytes kept beside the key's place in the order.
//
// Single keys cannot be removed; RemoveAll empties the map. Owned objects are
// freed through a deleter given by the typed map (see obj_map.h for why).
// Invariants and growth as for the other sorted maps. Not thread-safe, not
// even for two readers at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/sorted_blocks.h"

namespace core {

class TCustomStrMap {
public:
    using ObjectDeleter = void (*)(void*);
    using MissingHandler = std::function<void*(std::string_view key)>;

    TCustomStrMap(bool ownsObjects, ObjectDeleter deleter);
    virtual ~TCustomStrMap();
    TCustomStrMap(const TCustomStrMap&) = delete;
    TCustomStrMap& operator=(const TCustomStrMap&) = delete;

    bool OwnsObjects() const { return ownsObjects_; }
    MissingHandler OnMissing;

    std::int32_t Count() const { return static_cast<std::int32_t>(order_.Size()); }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t KeyIndex(std::string_view key) const;
    bool IncludesKey(std::string_view key) const { return KeyIndex(key) != -1; }

    // The key's object; an absent key asks OnMissing and stores what it gives
    // (when not null) under a copy of the key.
    void* InternalGet(std::string_view key);
    // A new key is stored as a copy; an owned old object that differs is
    // freed.
    void InternalPut(std::string_view key, void* object);
    void Put(std::string_view key, void* object) { InternalPut(key, object); }
    void* GetIfAbsentReturn(std::string_view key, void* defaultObject) const;

    // Frees owned objects and the keys; the count becomes 0.
    virtual void RemoveAll();
    // Frees every object, owned or not (keys stay).
    void FreeValues();

    // Checked: "strmap: индекс %d вне дозволенных пределов".
    const std::string& KeyAtIndex(std::int32_t index) const;
    void* ValueAtIndex(std::int32_t index) const;

protected:
    void IndexCheck(std::int32_t index) const;

private:
    // A key's place in the order: the first eight bytes of its sort key (high
    // byte first, zero-padded), where the whole sort key lies in sortKeys_,
    // and the key's store index in keyStore_ and objects_, which never moves.
    struct Entry {
        std::uint64_t head;
        std::uint64_t sortKeyAt;
        std::uint32_t sortKeyLength;
        std::uint32_t store;
    };
    using Pos = TSortedBlocks<Entry>::Pos;

    Pos Find(std::string_view sortKey) const;
    // The key's object slot, made empty when the key is new.
    void*& ObjectSlot(std::string_view key);
    const Entry& At(std::int32_t index) const { return order_[static_cast<size_t>(index)]; }

    TSortedBlocks<Entry> order_;
    std::string sortKeys_;
    std::vector<std::string> keyStore_;
    std::vector<void*> objects_;
    std::int32_t capacity_;
    bool ownsObjects_;
    ObjectDeleter deleter_;
};

template <class T>
class TStrMap;

template <class T>
class TStrMapIterator {
public:
    explicit TStrMapIterator(const TStrMap<T>& map) : map_(&map) {}
    bool AtEnd() const { return map_->Count() == 0 || pos_ >= map_->Count(); }
    bool Next() {
        if (pos_ < map_->Count()) ++pos_;
        return pos_ < map_->Count();
    }
    const std::string& CurKey() const { return map_->KeyAtIndex(pos_); }
    T* CurValue() const { return static_cast<T*>(map_->ValueAtIndex(pos_)); }

private:
    const TStrMap<T>* map_;
    std::int32_t pos_ = -1;
};

template <class T>
class TStrMap : public TCustomStrMap {
public:
    explicit TStrMap(bool ownsObjects = false)
        : TCustomStrMap(ownsObjects, [](void* p) { delete static_cast<T*>(p); }) {}

    T* Get(std::string_view key) { return static_cast<T*>(InternalGet(key)); }
    void Put(std::string_view key, T* object) { InternalPut(key, object); }
    T* GetIfAbsentReturn(std::string_view key, T* defaultObject) const {
        return static_cast<T*>(TCustomStrMap::GetIfAbsentReturn(key, defaultObject));
    }
    TStrMapIterator<T> Iterator() const { return TStrMapIterator<T>(*this); }
};

}  // namespace core
