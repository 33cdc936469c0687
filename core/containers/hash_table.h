// Open-addressing hash table with linear probing: the shared engine under the
// integer-keyed and text-keyed hashes (int_hash.h, str_hash.h). It serves
// where a sorted map would be too slow or order does not matter: accessor
// caches, the publisher's subscribers, name tables.
//
// What a reader must know before changing it:
//  1. Entries are allocated one by one and never move; only the slot
//     references move. Callers keep THashEntry pointers across insertions
//     (GetOrCreate does, while its handler may insert more keys).
//  2. The table starts with no slots, takes 11 on the first insertion and is
//     rebuilt at length + length/5 whenever count + count/5 (at least 11)
//     exceeds the length, so at most about five sixths of the slots are used
//     and every probe meets an empty slot.
//  3. Removal shifts the entries after the hole back along their own probe
//     path (no tombstones), so a lookup may stop at the first empty slot.
//  4. A subclass that overrides FinalizeEntry or DisposeEntry calls Clear in
//     its own destructor: by the time ~TBasicHash runs, those overrides are
//     gone.
//  5. Each slot keeps the top 16 bits of its entry's hash in the unused top
//     bits of the entry's address (user addresses here stay below 2^48), so
//     a probe that passes other keys reads only the slot array, which stays
//     one word per slot. The slot of a hash is hash % length, computed by
//     multiplication (SlotRange) rather than division. A leak checker does
//     not see such a tagged word as a pointer: a table that is never
//     destroyed shows its entries as leaked.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {

class EHashKeyNotFoundError : public rtl::Exception {
public:
    using Exception::Exception;
};

class EHashInvalidIterIndex : public rtl::Exception {
public:
    using Exception::Exception;
};

// One stored pair. The key part holds an integer key in its first four bytes,
// or a text key: up to 7 bytes inline (first byte length*2+1, so its low bit
// is 1), a longer one as the address of a zero-terminated copy (aligned, so
// the low bit of its first byte is 0 on this little-endian target), which a
// text hash keeps in the same block right behind the entry.
struct THashEntry {
    union Key {
        std::int32_t intKey;
        unsigned char shortKey[8];
        char* longKey;
    } key;
    std::uint32_t hash;
    void* value;
    double fltValue;  // used only by TIFltHash

    // An entry's block may be longer than the entry (a key behind it), so
    // it is freed without a size.
    static void operator delete(void* p) { ::operator delete(p); }
};

// A searched key as the virtual key operations see it: the integer hashes use
// intKey, the text hashes text.
struct THashKey {
    std::int32_t intKey = 0;
    std::string_view text;
};

class TBasicHash {
public:
    TBasicHash() = default;
    virtual ~TBasicHash();
    TBasicHash(const TBasicHash&) = delete;
    TBasicHash& operator=(const TBasicHash&) = delete;

    std::int32_t Count() const { return count_; }
    // Slots in use at most before the table grows: length * 5 / 6.
    std::int32_t GetCapacity() const { return TableLength() * 5 / 6; }
    std::int32_t TableLength() const { return static_cast<std::int32_t>(slots_.size()); }

    // Disposes every entry; resetSize puts the table back to 11 slots.
    virtual void Clear(bool resetSize = false);
    virtual void SetCapacity(std::int32_t n);

    // Slot walk: start with FirstIndex, loop while NextIndex is true. The
    // order is slot order.
    static std::int32_t FirstIndex() { return -1; }
    bool NextIndex(std::int32_t& index) const;
    // The entry at an occupied slot; EHashInvalidIterIndex otherwise.
    THashEntry* EntryAt(std::int32_t slotIndex) const;

    static std::int32_t CalcCapacity(std::int32_t count);

protected:
    virtual std::uint32_t HashOfKey(const THashKey& key) const = 0;
    virtual bool KeyEq(const THashEntry& entry, const THashKey& key) const = 0;
    // Allocates a zero-filled entry with the hash and the key in it.
    virtual THashEntry* NewEntry(std::uint32_t hash, const THashKey& key);
    // Releases what the value holds (owned objects); the entry stays.
    virtual void FinalizeEntry(THashEntry& entry);
    // FinalizeEntry, key release, free the record, empty the slot.
    virtual void DisposeEntry(std::int32_t slotIndex);
    virtual void FreeKeyRecStr(THashEntry& entry);

    THashEntry* LookupEntry(const THashKey& key) const;
    // True when the key was present; otherwise a new entry is made.
    bool GetEntryForAdd(const THashKey& key, THashEntry*& entry);
    bool RemoveKey(const THashKey& key);
    void RemoveAt(std::int32_t slotIndex);
    std::int32_t SlotOf(const THashKey& key) const;

    // The probe loop of lookups, for subclasses that compare keys without a
    // virtual call; the slot index or -1.
    template <class Eq>
    std::int32_t FindSlot(std::uint32_t hash, const Eq& keyEq) const {
        if (count_ == 0) return -1;
        const std::uint32_t length = static_cast<std::uint32_t>(slots_.size());
        std::uint32_t slot = range_.Of(hash);
        const TSlot* slots = slots_.data();
        const std::uint64_t tag = TSlot::TagOf(hash);
        while (const THashEntry* e = slots[slot].Entry()) {
            if (slots[slot].Tag() == tag && e->hash == hash && keyEq(*e)) return static_cast<std::int32_t>(slot);
            if (++slot == length) slot = 0;
        }
        return -1;
    }
    THashEntry* SlotEntry(std::int32_t slot) const { return slots_[static_cast<size_t>(slot)].Entry(); }

private:
    struct TSlot {
        static constexpr std::uint64_t kAddressBits = (std::uint64_t{1} << 48) - 1;
        static std::uint64_t TagOf(std::uint32_t hash) { return hash >> 16; }

        std::uint64_t bits = 0;  // 0: empty

        static TSlot Of(THashEntry* entry) {
            return TSlot{TagOf(entry->hash) << 48 | reinterpret_cast<std::uintptr_t>(entry)};
        }
        THashEntry* Entry() const { return reinterpret_cast<THashEntry*>(bits & kAddressBits); }
        std::uint64_t Tag() const { return bits >> 48; }
    };
    static_assert(sizeof(void*) == 8, "hash slots keep a tag in the top bits of an address");

    // x % length for a 32-bit x, by two multiplications instead of a
    // division (Lemire, Kaser, Kurz: "Faster remainder by direct
    // computation", 2019); exact for every 32-bit x and length.
    struct SlotRange {
        std::uint64_t factor = 0;
        std::uint32_t length = 0;
        explicit SlotRange(std::uint32_t n = 1) : factor(~std::uint64_t{0} / n + 1), length(n) {}
        std::uint32_t Of(std::uint32_t x) const {
            const std::uint64_t low = factor * x;
            return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * length) >> 64);
        }
    };

    void ResizeTo(std::int32_t length);
    void Place(THashEntry* entry, std::int32_t slot);
    void Empty(std::int32_t slot) { slots_[static_cast<size_t>(slot)] = TSlot{}; }

    std::vector<TSlot> slots_;
    SlotRange range_;
    std::int32_t count_ = 0;
};

class TBasicHashMap : public TBasicHash {
public:
    THashEntry* GetEntry(const THashKey& key);

protected:
    [[noreturn]] virtual void ErrorKeyNotFound(const THashKey& key) const = 0;
};

}  // namespace core
