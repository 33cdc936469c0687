// THash and TSet: open-addressing hashes of 32-bit keys whose values of a
// fixed size sit inside the slots themselves, as the card reader manager
// and its stop list keep card numbers. Unlike the engine in hash_table.h
// (entries allocated one by one, sized by fifths) the table sizes here come
// from a prime list, which keeps the probe sequence and growth points the
// callers were tuned for.
//
// Slot layout: 4-byte key, then the value rounded up to a multiple of 4
// bytes. Key 0 marks an empty slot, so the key 0 itself lives in the last
// slot, flagged, and the last slot never takes part in probing:
//
//   slot 0 .. size-2   probed: home = key * 0x9E3779B1 mod (size-1), then +1
//   slot size-1        the key 0 when the flag is set
//
// Invariants:
//  1. The probing modulus (size - 1) is a prime from the list; a new table
//     has 11 slots.
//  2. Before an insertion makes count + 1 reach size * 75 / 100 the table
//     grows to the next prime of size + 1, plus 1.
//  3. Removal moves later entries of the run back (no tombstones), so a
//     lookup may stop at the first empty slot.
//  4. A subclass that overrides FreeValue calls Clear in its own
//     destructor: by the time ~THash runs the override is gone.
// Values are raw bytes: a value holding an owned resource is released by
// FreeValue. Addresses handed out stay valid until the next insertion or
// removal.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/hash_table.h"

namespace core {

class THash {
public:
    static constexpr int kLoadPercent = 75;
    static constexpr std::int32_t kInitialSlots = 11;

    explicit THash(std::int32_t valueSize);
    virtual ~THash();
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // Hooks around every public operation; empty here.
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual std::int32_t GetCount();

    // The address of the key's value, or null.
    void* Find(std::int32_t key);
    bool Contains(std::int32_t key);
    // The address of the key's value, inserting the key (value zeroed) when
    // absent; a present key's old value goes through FreeValue first.
    void* Add(std::int32_t key);
    // False for a missing key, or EHashKeyNotFoundError when asked to raise.
    virtual bool Remove(std::int32_t key, bool raiseWhenMissing);
    virtual void SetCapacity(std::int32_t n);
    virtual bool IsEmpty();
    // Every value through FreeValue; resetSize puts the table back to 11
    // slots.
    virtual void Clear(bool resetSize);
    // Resizes to the capacity for the current count.
    virtual void Compact();

    std::int32_t SlotCount() const { return size_; }
    std::int32_t ValueSize() const { return valueSize_; }

    // The first list prime not below n (n itself above the last prime).
    static std::int64_t NextPrime(std::int64_t n);
    // Slots for n entries.
    static std::int32_t CapacityFor(std::int32_t n);

protected:
    // "Key <n> not found in the hash".
    [[noreturn]] virtual void KeyNotFound(std::int32_t key);
    virtual void FreeValue(void* value);
    virtual void ClearSlot(std::int32_t index);

private:
    class Guard;

    std::int32_t KeyAt(std::int32_t index) const;
    void SetKeyAt(std::int32_t index, std::int32_t key);
    unsigned char* ValueAt(std::int32_t index) { return slots_.data() + static_cast<std::size_t>(index) * slotSize_ + 4; }
    std::uint32_t Home(std::int32_t key, std::int32_t size) const;
    std::int32_t FindIndex(std::int32_t key) const;
    std::int32_t SlotForAdd(std::int32_t key);
    void RemoveAt(std::int32_t index);
    void Resize(std::int32_t newSize);

    std::int32_t valueSize_;
    std::int32_t slotSize_;
    std::int32_t size_ = 0;
    std::int32_t count_ = 0;
    bool hasZeroKey_ = false;
    std::vector<unsigned char> slots_;
};

// A set of 32-bit keys: a hash with values of size 0.
class TSet : public THash {
public:
    TSet() : THash(0) {}
    // Never raises.
    bool Remove(std::int32_t key, bool raiseWhenMissing = false) override;
};

}  // namespace core
