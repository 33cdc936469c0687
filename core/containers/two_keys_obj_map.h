// TTwoKeysObjMap: objects under a pair of integer keys, an outer sorted map
// from the first key to an inner sorted map from the second key to the
// object (both obj_map.h). The ware sale statistics keep one record per
// ware and price this way and walk them in key order.
//
// Neither map frees objects itself: while OwnsObjects is set (the default)
// destroying the two-key map frees every object held; Remove never frees.
// An iterator reads the map it came from, which must outlive it and not
// change while it walks.
#pragma once

#include <functional>
#include <memory>

#include "core/containers/obj_map.h"
#include "platform/rtl/class_info.h"

namespace core {

class TTwoKeysObjMapIt;

class TTwoKeysObjMap {
public:
    using TInner = TObjMap<rtl::TObject>;
    // Makes the object for a missing pair (or gives null).
    using Factory = std::function<rtl::TObject*(TObjMapKey key1, TObjMapKey key2)>;

    TTwoKeysObjMap() = default;
    virtual ~TTwoKeysObjMap();
    TTwoKeysObjMap(const TTwoKeysObjMap&) = delete;
    TTwoKeysObjMap& operator=(const TTwoKeysObjMap&) = delete;

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }
    Factory OnCreate;

    // Replaces what the pair held (the old object is not freed).
    virtual void Put(TObjMapKey key1, TObjMapKey key2, rtl::TObject* object);
    // The pair's object; a missing one comes from OnCreate (and is stored
    // when not null). Without a factory: null, and no inner map is made.
    virtual rtl::TObject* Get(TObjMapKey key1, TObjMapKey key2);
    // Forgets the pair; the object is not freed.
    virtual void Remove(TObjMapKey key1, TObjMapKey key2);
    virtual std::unique_ptr<TTwoKeysObjMapIt> Iterator() const;
    // Number of first keys.
    virtual std::int32_t Count() const { return outer_.Count(); }
    virtual TInner* InnerAt(std::int32_t index) const { return outer_.ObjectAt(index); }
    virtual TInner* InnerOf(TObjMapKey key1) const { return outer_.GetIfAbsentReturn(key1, nullptr); }
    virtual TObjMapKey Key1At(std::int32_t index) const { return outer_.KeyAt(index); }

private:
    TObjMap<TInner> outer_{true};
    bool ownsObjects_ = true;
};

// Walks every object, first key by first key, each in key order.
class TTwoKeysObjMapIt {
public:
    explicit TTwoKeysObjMapIt(const TTwoKeysObjMap& map) : map_(map) {}
    virtual ~TTwoKeysObjMapIt() = default;
    // False once no object is left, and from then on.
    virtual bool Next();
    // The object at the position; null before the first or after the end.
    virtual rtl::TObject* Current() const;

private:
    const TTwoKeysObjMap& map_;
    std::int32_t outer_ = -1;
    std::int32_t inner_ = -1;
    bool finished_ = false;
};

}  // namespace core
