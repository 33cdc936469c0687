// Two-key object map; see two_keys_obj_map.h.
#include "core/containers/two_keys_obj_map.h"

namespace core {

TTwoKeysObjMap::~TTwoKeysObjMap()
{
    if (ownsObjects_) {
        // The inner maps are still alive here, as outer_ is destroyed after this body. They do not
        // own their values, so without this loop the objects would leak.
        for (std::int32_t i = 0; i < outer_.Count(); ++i) outer_.ObjectAt(i)->FreeValues();
    }
}

void TTwoKeysObjMap::Put(TObjMapKey key1, TObjMapKey key2, rtl::TObject* object)
{
    // The inner map is created as non-owning, which is why replacing an object in it frees
    // nothing.
    TInner* inner = outer_.GetIfAbsentPut(key1, [](TObjMapKey) { return new TInner(false); });
    inner->Put(key2, object);
}

rtl::TObject* TTwoKeysObjMap::Get(TObjMapKey key1, TObjMapKey key2)
{
    if (TInner* inner = InnerOf(key1)) {
        // A null stored under the pair counts as missing and falls through to OnCreate.
        if (rtl::TObject* object = inner->GetIfAbsentReturn(key2, nullptr)) return object;
    }
    if (!OnCreate) return nullptr;
    rtl::TObject* created = OnCreate(key1, key2);
    if (created) Put(key1, key2, created);
    return created;
}

void TTwoKeysObjMap::Remove(TObjMapKey key1, TObjMapKey key2)
{
    // Extract takes the entry out without freeing it. The inner map stays even when it becomes
    // empty, so Count still includes key1.
    if (TInner* inner = InnerOf(key1)) inner->Extract(key2);
}

std::unique_ptr<TTwoKeysObjMapIt> TTwoKeysObjMap::Iterator() const { return std::make_unique<TTwoKeysObjMapIt>(*this); }

bool TTwoKeysObjMapIt::Next()
{
    if (finished_) return false;
    if (outer_ < 0) outer_ = 0;
    // Both positions start at -1, so the first call lands on 0, 0.
    ++inner_;
    // A loop rather than a single step, so that empty inner maps left by Remove are skipped.
    while (outer_ < map_.Count()) {
        if (inner_ < map_.InnerAt(outer_)->Count()) return true;
        ++outer_;
        inner_ = 0;
    }
    finished_ = true;
    return false;
}

rtl::TObject* TTwoKeysObjMapIt::Current() const
{
    if (finished_ || outer_ < 0 || outer_ >= map_.Count()) return nullptr;
    TTwoKeysObjMap::TInner* inner = map_.InnerAt(outer_);
    if (inner_ < 0 || inner_ >= inner->Count()) return nullptr;
    return inner->ObjectAt(inner_);
}

}  // namespace core
