// Hashes keyed by signed 32-bit integers: TIHash<T> holds objects (owning
// them or not), TIPtrHash plain pointers that are never freed, TIFltHash a
// floating value per key (the warehouse's running balances). The lockable
// forms only carry a lock: their operations take none, so every caller
// brackets its use (lookups and iteration included) with Lock/Unlock.
//
// The key hash is key * 0x9E3779B1 (mod 2^32), which spreads consecutive
// numbers (pump, ware and subscriber ids) over the table.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/containers/hash_table.h"

namespace core {

class TBasicIHash : public TBasicHashMap {
public:
    ~TBasicIHash() override = default;

    bool IncludesKey(std::int32_t key) const { return LookupEntry(key) != nullptr; }
    // Removes the key; an absent key raises EHashKeyNotFoundError when
    // raiseWhenMissing is set. Returns whether it removed.
    bool Remove(std::int32_t key, bool raiseWhenMissing = false);

    THashEntry* LookupEntry(std::int32_t key) const;
    THashEntry* GetEntry(std::int32_t key);
    bool GetEntryForAdd(std::int32_t key, THashEntry*& entry);

    static std::uint32_t IntKeyHash(std::int32_t key) {
        return static_cast<std::uint32_t>(key) * 0x9E3779B1u;
    }

protected:
    std::uint32_t HashOfKey(const THashKey& key) const override { return IntKeyHash(key.intKey); }
    bool KeyEq(const THashEntry& entry, const THashKey& key) const override {
        return entry.key.intKey == key.intKey;
    }
    THashEntry* NewEntry(std::uint32_t hash, const THashKey& key) override;
    [[noreturn]] void ErrorKeyNotFound(const THashKey& key) const override;

    using TBasicHash::LookupEntry;
    using TBasicHash::GetEntryForAdd;
};

// Object values. The map frees an object it owns when the object is replaced
// by a different one, removed, cleared, or the map is destroyed.
template <class T>
class TIHash : public TBasicIHash {
public:
    using MissingHandler = std::function<T*(std::int32_t key)>;

    explicit TIHash(bool ownsObjects = false) : ownsObjects_(ownsObjects) {}
    ~TIHash() override { Clear(false); }

    bool OwnsObjects() const { return ownsObjects_; }
    MissingHandler OnMissing;

    T* Lookup(std::int32_t key) const {
        const THashEntry* e = LookupEntry(key);
        return e ? static_cast<T*>(e->value) : nullptr;
    }
    void PutValue(std::int32_t key, T* object) {
        THashEntry* e;
        if (GetEntryForAdd(key, e) && e->value != object) FinalizeEntry(*e);
        e->value = object;
    }
    T* Put(std::int32_t key, T* object) {
        PutValue(key, object);
        return object;
    }
    // With OnMissing set an absent key gets the handler's object; without it
    // the key must be present (EHashKeyNotFoundError otherwise). A handler
    // that raises leaves no entry behind.
    T* GetOrCreate(std::int32_t key) {
        if (!OnMissing) return static_cast<T*>(GetEntry(key)->value);
        THashEntry* e;
        if (GetEntryForAdd(key, e)) return static_cast<T*>(e->value);
        T* created;
        try {
            created = OnMissing(key);
        } catch (...) {
            Remove(key);
            throw;
        }
        // Entries never move, so e is still the key's entry even if the
        // handler inserted other keys.
        e->value = created;
        return created;
    }
    T* ValueAt(std::int32_t slotIndex) const { return static_cast<T*>(EntryAt(slotIndex)->value); }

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
class TLockableIHash : public TIHash<T> {
public:
    using TIHash<T>::TIHash;
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

class TIPtrHash : public TBasicIHash {
public:
    void* Lookup(std::int32_t key) const;
    void PutValue(std::int32_t key, void* pointer);
    void* Put(std::int32_t key, void* pointer);
    void* ValueAt(std::int32_t slotIndex) const { return EntryAt(slotIndex)->value; }
};

class TLockableIPtrHash : public TIPtrHash {
public:
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

class TIFltHash : public TBasicIHash {
public:
    // The key's value; EHashKeyNotFoundError when absent.
    double Get(std::int32_t key);
    void PutValue(std::int32_t key, double value);
    double Put(std::int32_t key, double value);
    // Subtracts amount from the key's value (0.0 when new); the new value.
    double DecAt(std::int32_t key, double amount);
};

}  // namespace core
