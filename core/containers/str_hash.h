// Hashes keyed by text: TSHash<T> holds objects (owning them or not),
// TSPtrHash plain pointers. Keys are UTF-8 and are taken up to their first NUL
// character (a long key is kept as a zero-terminated copy, so a NUL inside
// could never match again). Keys of up to 7 bytes live inside the entry;
// longer ones are copied right behind it, in the entry's own block.
//
// With KeysCaseInsensitive set, Latin and Cyrillic letters compare without
// regard to case (the rtl::text case mapping). That mapping keeps the byte
// length of every character, so the hash and the comparison can lower one
// character at a time without building a lowered copy of the key.
//
// The hash samples at most about 32 bytes of a long key: keys that differ
// only between the sampled bytes share a hash and are told apart by the key
// comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/hash_table.h"

namespace core {

// A separately allocated zero-terminated copy (free with delete[]).
char* StrDup(std::string_view text);

class TBasicSHash : public TBasicHashMap {
public:
    ~TBasicSHash() override;

    bool KeysCaseInsensitive() const { return caseInsensitive_; }
    // Only while empty: "Can not set keys case sensitivity on non-empty shash".
    void SetKeysCaseInsensitive(bool flag);

    bool IncludesKey(std::string_view key) const { return LookupEntry(key) != nullptr; }
    bool Remove(std::string_view key, bool raiseWhenMissing = false);

    THashEntry* LookupEntry(std::string_view key) const;
    THashEntry* GetEntry(std::string_view key);
    bool GetEntryForAdd(std::string_view key, THashEntry*& entry);

    // The stored key of an entry, as inserted.
    static std::string_view EntryKey(const THashEntry& entry);
    static bool IsKeyInline(const THashEntry& entry) { return (entry.key.shortKey[0] & 1) != 0; }

    static std::uint32_t TextKeyHash(std::string_view key, bool caseInsensitive);

protected:
    std::uint32_t HashOfKey(const THashKey& key) const override;
    bool KeyEq(const THashEntry& entry, const THashKey& key) const override;
    THashEntry* NewEntry(std::uint32_t hash, const THashKey& key) override;
    void FreeKeyRecStr(THashEntry& entry) override;
    [[noreturn]] void ErrorKeyNotFound(const THashKey& key) const override;

    using TBasicHash::LookupEntry;
    using TBasicHash::GetEntryForAdd;

private:
    bool TextMatches(const THashEntry& entry, std::string_view text) const;

    bool caseInsensitive_ = false;
};

// Object values, freed when owned (replaced by another object, removed,
// cleared or on destruction).
template <class T>
class TBasicSObjHash : public TBasicSHash {
public:
    explicit TBasicSObjHash(bool ownsObjects = false) : ownsObjects_(ownsObjects) {}
    ~TBasicSObjHash() override { Clear(false); }

    bool OwnsObjects() const { return ownsObjects_; }

    T* Lookup(std::string_view key) const {
        const THashEntry* e = LookupEntry(key);
        return e ? static_cast<T*>(e->value) : nullptr;
    }

protected:
    void FinalizeEntry(THashEntry& entry) override {
        if (ownsObjects_) {
            delete static_cast<T*>(entry.value);
            entry.value = nullptr;
        }
    }

private:
    bool ownsObjects_;
};

template <class T>
class TSHash : public TBasicSObjHash<T> {
public:
    using TBasicSObjHash<T>::TBasicSObjHash;

    void PutValue(std::string_view key, T* object) {
        THashEntry* e;
        if (this->GetEntryForAdd(key, e) && e->value != object) this->FinalizeEntry(*e);
        e->value = object;
    }
    T* Put(std::string_view key, T* object) {
        PutValue(key, object);
        return object;
    }
    T* ValueAt(std::int32_t slotIndex) const { return static_cast<T*>(this->EntryAt(slotIndex)->value); }
};

class TSPtrHash : public TBasicSHash {
public:
    void* Lookup(std::string_view key) const;
    void PutValue(std::string_view key, void* pointer);
    void* Put(std::string_view key, void* pointer);
    void* ValueAt(std::int32_t slotIndex) const { return EntryAt(slotIndex)->value; }
};

}  // namespace core
