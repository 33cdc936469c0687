// The probing, growth and removal steps shared by every hash; see the header
// for the invariants they keep.
#include "core/containers/hash_table.h"

#include <string>

namespace core {

namespace {

constexpr std::int32_t kMinSlots = 11;

}  // namespace

TBasicHash::~TBasicHash() {
    // Subclasses with their own disposal have already cleared; this frees
    // the plain entries of those without.
    for (auto& slot : slots_) {
        delete slot.Entry();
        slot = TSlot{};
    }
}

std::int32_t TBasicHash::CalcCapacity(std::int32_t count) {
    const std::int32_t c = count + count / 5;
    return c < kMinSlots ? kMinSlots : c;
}

THashEntry* TBasicHash::NewEntry(std::uint32_t hash, const THashKey& key) {
    auto* e = new THashEntry{};
    e->hash = hash;
    e->key.intKey = key.intKey;
    return e;
}

void TBasicHash::FinalizeEntry(THashEntry&) {}

void TBasicHash::FreeKeyRecStr(THashEntry&) {}

void TBasicHash::DisposeEntry(std::int32_t slotIndex) {
    THashEntry* e = slots_[slotIndex].Entry();
    if (!e) return;
    FinalizeEntry(*e);
    FreeKeyRecStr(*e);
    delete e;
    Empty(slotIndex);
}

std::int32_t TBasicHash::SlotOf(const THashKey& key) const {
    if (count_ == 0) return -1;
    return FindSlot(HashOfKey(key), [this, &key](const THashEntry& e) { return KeyEq(e, key); });
}

THashEntry* TBasicHash::LookupEntry(const THashKey& key) const {
    const std::int32_t slot = SlotOf(key);
    return slot < 0 ? nullptr : slots_[slot].Entry();
}

bool TBasicHash::GetEntryForAdd(const THashKey& key, THashEntry*& entry) {
    const std::uint32_t hash = HashOfKey(key);
    if (slots_.empty()) ResizeTo(kMinSlots);
    const std::uint32_t length = static_cast<std::uint32_t>(slots_.size());
    std::uint32_t slot = range_.Of(hash);
    const std::uint64_t tag = TSlot::TagOf(hash);
    while (THashEntry* e = slots_[slot].Entry()) {
        // Equal keys have equal hashes, so comparing the slot's part of the
        // hash, then the stored hash, only skips comparisons that would fail.
        if (slots_[slot].Tag() == tag && e->hash == hash && KeyEq(*e, key)) {
            entry = e;
            return true;
        }
        if (++slot == length) slot = 0;
    }
    entry = NewEntry(hash, key);
    Place(entry, static_cast<std::int32_t>(slot));
    ++count_;
    if (CalcCapacity(count_) > TableLength()) ResizeTo(TableLength() + TableLength() / 5);
    return false;
}

void TBasicHash::Place(THashEntry* entry, std::int32_t slot) {
    slots_[static_cast<size_t>(slot)] = TSlot::Of(entry);
}

void TBasicHash::ResizeTo(std::int32_t length) {
    if (slots_.empty()) {
        if (length < kMinSlots) length = kMinSlots;
        slots_.assign(static_cast<size_t>(length), TSlot{});
        range_ = SlotRange(static_cast<std::uint32_t>(length));
        return;
    }
    std::vector<TSlot> old(static_cast<size_t>(length), TSlot{});
    old.swap(slots_);
    range_ = SlotRange(static_cast<std::uint32_t>(length));
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    // The entries' hashes are read in slot order, which is no order in
    // memory: each step asks for the entry a few slots on.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < old.size(); ++i) {
        if (i + kAhead < old.size()) __builtin_prefetch(old[i + kAhead].Entry());
        const TSlot& from = old[i];
        const THashEntry* e = from.Entry();
        if (!e) continue;
        std::uint32_t slot = range_.Of(e->hash);
        while (slots_[slot].Entry()) {
            if (++slot == n) slot = 0;
        }
        slots_[slot] = from;
    }
}

void TBasicHash::SetCapacity(std::int32_t n) {
    const std::int32_t m = n > count_ ? n : count_;
    std::int32_t target = m + m / 5;
    if (target < kMinSlots) target = kMinSlots;
    if (target != GetCapacity()) ResizeTo(target);
}

void TBasicHash::Clear(bool resetSize) {
    for (std::int32_t i = 0; i < TableLength(); ++i) DisposeEntry(i);
    count_ = 0;
    if (resetSize) {
        slots_.assign(kMinSlots, TSlot{});
        range_ = SlotRange(kMinSlots);
    }
}

void TBasicHash::RemoveAt(std::int32_t p) {
    DisposeEntry(p);
    const std::int32_t length = TableLength();
    // Walk the cluster after the hole; each entry moves to the first slot of
    // its own probe path that is free, if that lies before where it stands.
    std::int32_t j = p;
    for (;;) {
        if (++j == length) j = 0;
        THashEntry* e = slots_[j].Entry();
        if (!e) break;
        std::int32_t k = static_cast<std::int32_t>(range_.Of(e->hash));
        while (slots_[k].Entry() && slots_[k].Entry() != e) {
            if (++k == length) k = 0;
        }
        if (!slots_[k].Entry()) {
            slots_[k] = slots_[j];
            Empty(j);
        }
    }
    --count_;
}

bool TBasicHash::RemoveKey(const THashKey& key) {
    const std::int32_t slot = SlotOf(key);
    if (slot < 0) return false;
    RemoveAt(slot);
    return true;
}

bool TBasicHash::NextIndex(std::int32_t& index) const {
    const std::int32_t length = TableLength();
    if (index >= length) return false;
    while (++index < length) {
        if (slots_[index].Entry()) return true;
    }
    return false;
}

THashEntry* TBasicHash::EntryAt(std::int32_t slotIndex) const {
    if (slotIndex < 0 || slotIndex >= TableLength()) {
        throw EHashInvalidIterIndex("Hash iter index " + std::to_string(slotIndex) +
                                    " is out of bonuds [0:" + std::to_string(TableLength() - 1) + "]");
    }
    THashEntry* e = slots_[slotIndex].Entry();
    if (!e) {
        throw EHashInvalidIterIndex("Hash iter index " + std::to_string(slotIndex) +
                                    " invalid. No entry at that index");
    }
    return e;
}

THashEntry* TBasicHashMap::GetEntry(const THashKey& key) {
    THashEntry* e = LookupEntry(key);
    if (!e) ErrorKeyNotFound(key);
    return e;
}

}  // namespace core
