// Integer-key operations of the hashes; the object forms are templates in the
// header because they must free objects of the caller's type.
#include "core/containers/int_hash.h"

#include <string>

namespace core {

// The hot path: no virtual call per probe.
THashEntry* TBasicIHash::LookupEntry(std::int32_t key) const {
    // FindSlot gives -1 for an empty table before it touches a slot, so a hash that has no slots
    // yet is handled too.
    const std::int32_t slot =
        FindSlot(IntKeyHash(key), [key](const THashEntry& e) { return e.key.intKey == key; });
    return slot < 0 ? nullptr : SlotEntry(slot);
}

// Never returns null: an absent key ends in ErrorKeyNotFound, which throws. Use LookupEntry where
// absence is normal.
THashEntry* TBasicIHash::GetEntry(std::int32_t key) {
    THashKey k;
    k.intKey = key;
    return TBasicHashMap::GetEntry(k);
}

// On false the entry is new, with a null value and 0.0, and the caller must fill it in.
bool TBasicIHash::GetEntryForAdd(std::int32_t key, THashEntry*& entry) {
    THashKey k;
    k.intKey = key;
    return TBasicHash::GetEntryForAdd(k, entry);
}

// The entry is disposed of through the virtual hooks, so an owning map frees its object here and
// entry pointers held for this key become invalid.
bool TBasicIHash::Remove(std::int32_t key, bool raiseWhenMissing) {
    THashKey k;
    k.intKey = key;
    if (RemoveKey(k)) return true;
    if (raiseWhenMissing) ErrorKeyNotFound(k);
    return false;
}

THashEntry* TBasicIHash::NewEntry(std::uint32_t hash, const THashKey& key) {
    // The braces zero the value fields; DecAt and the owning map's clean-up after a failed handler
    // depend on that.
    auto* e = new THashEntry{};
    e->hash = hash;
    e->key.intKey = key.intKey;
    return e;
}

void TBasicIHash::ErrorKeyNotFound(const THashKey& key) const {
    throw EHashKeyNotFoundError("Key " + std::to_string(key.intKey) + " not found in hash");
}

// Null means either an absent key or a stored null; IncludesKey tells them apart.
void* TIPtrHash::Lookup(std::int32_t key) const {
    const THashEntry* e = LookupEntry(key);
    return e ? e->value : nullptr;
}

void TIPtrHash::PutValue(std::int32_t key, void* pointer) {
    THashEntry* e;
    GetEntryForAdd(key, e);
    e->value = pointer;
}

void* TIPtrHash::Put(std::int32_t key, void* pointer) {
    PutValue(key, pointer);
    return pointer;
}

double TIFltHash::Get(std::int32_t key) { return GetEntry(key)->fltValue; }

void TIFltHash::PutValue(std::int32_t key, double value) {
    THashEntry* e;
    GetEntryForAdd(key, e);
    e->fltValue = value;
}

double TIFltHash::Put(std::int32_t key, double value) {
    PutValue(key, value);
    return value;
}

double TIFltHash::DecAt(std::int32_t key, double amount) {
    THashEntry* e;
    GetEntryForAdd(key, e);  // a new entry is zero-filled: 0.0
    // For an absent key, an amount of 2.5 stores and returns -2.5; a further 1.0 gives -3.5.
    e->fltValue -= amount;
    return e->fltValue;
}

}  // namespace core
