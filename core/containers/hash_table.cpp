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
        delete slot.entry;
        slot.entry = nullptr;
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
    THashEntry* e = slots_[slotIndex].entry;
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
    return slot < 0 ? nullptr : slots_[slot].entry;
}

bool TBasicHash::GetEntryForAdd(const THashKey& key, THashEntry*& entry) {
    const std::uint32_t hash = HashOfKey(key);
    if (slots_.empty()) ResizeTo(kMinSlots);
    const std::uint32_t length = static_cast<std::uint32_t>(slots_.size());
    std::uint32_t slot = range_.Of(hash);
    while (THashEntry* e = slots_[slot].entry) {
        // Equal keys have equal hashes, so comparing the stored hash first
        // only skips key comparisons that would fail.
        if (slots_[slot].hash == hash && KeyEq(*e, key)) {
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
    slots_[static_cast<size_t>(slot)] = TSlot{entry, entry->hash};
}

void TBasicHash::ResizeTo(std::int32_t length) {
    if (slots_.empty()) {
        if (length < kMinSlots) length = kMinSlots;
        slots_.assign(static_cast<size_t>(length), TSlot{nullptr, 0});
        range_ = SlotRange(static_cast<std::uint32_t>(length));
        return;
    }
    std::vector<TSlot> old(static_cast<size_t>(length), TSlot{nullptr, 0});
    old.swap(slots_);
    range_ = SlotRange(static_cast<std::uint32_t>(length));
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    for (const TSlot& from : old) {
        if (!from.entry) continue;
        std::uint32_t slot = range_.Of(from.hash);
        while (slots_[slot].entry) {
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
        slots_.assign(kMinSlots, TSlot{nullptr, 0});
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
        THashEntry* e = slots_[j].entry;
        if (!e) break;
        std::int32_t k = static_cast<std::int32_t>(range_.Of(slots_[j].hash));
        while (slots_[k].entry && slots_[k].entry != e) {
            if (++k == length) k = 0;
        }
        if (!slots_[k].entry) {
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
        if (slots_[index].entry) return true;
    }
    return false;
}

THashEntry* TBasicHash::EntryAt(std::int32_t slotIndex) const {
    if (slotIndex < 0 || slotIndex >= TableLength()) {
        throw EHashInvalidIterIndex("Hash iter index " + std::to_string(slotIndex) +
                                    " is out of bonuds [0:" + std::to_string(TableLength() - 1) + "]");
    }
    THashEntry* e = slots_[slotIndex].entry;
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
