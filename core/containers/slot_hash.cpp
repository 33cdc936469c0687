// THash and TSet; the layout and invariants are in slot_hash.h.
#include "core/containers/slot_hash.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace core {

namespace {

// Keys and values live in one byte vector, and lookup, insertion and rehashing all walk it with
// the same linear probe from Home. Public operations take the Guard and leave the work to private
// helpers that do not lock. The prime list decides the table sizes: a size is normally a listed
// prime plus one, the extra slot being the one for key 0.
constexpr std::array<std::int64_t, 28> kPrimes = {
    11,       31,       53,        97,        193,       389,       769,       1543,       3079,      6151,
    12289,    24593,    49157,     98317,     196613,    393241,    786433,    1572869,    3145739,   6291469,
    12582917, 25165843, 50331653,  100663319, 201326611, 402653189, 805306457, 1610612741,
};
constexpr std::int64_t kLargestPrime = kPrimes.back();

}  // namespace

// Pairs the Lock and Unlock hooks, also when KeyNotFound throws. FreeValue, ClearSlot and
// KeyNotFound are called while it is held, so an override that calls a public operation enters
// Lock a second time.
class THash::Guard {
public:
    explicit Guard(THash& hash) : hash_(hash) { hash_.Lock(); }
    ~Guard() { hash_.Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    THash& hash_;
};

// The value size is rounded up to whole 4-byte units: 6 gives (6 + 3) / 4 * 4 = 8 and a slot of 12
// bytes. A size of 0 or less leaves just the key, 4 bytes.
THash::THash(std::int32_t valueSize)
    : valueSize_(valueSize), slotSize_(4 + (std::max(valueSize, 0) + 3) / 4 * 4)
{
    Resize(kInitialSlots);
}

THash::~THash()
{
    // Subclasses with their own FreeValue have cleared already (see the
    // header); what is left needs no release.
    slots_.clear();
}

std::int64_t THash::NextPrime(std::int64_t n)
{
    for (std::int64_t p : kPrimes) {
        if (p >= n) return p;
    }
    return n;
}

std::int32_t THash::CapacityFor(std::int32_t n)
{
    // Leaves about a third of headroom: 20 entries ask for 26, the next prime is 31, and the table
    // gets 32 slots.
    if (n < kLargestPrime) return static_cast<std::int32_t>(NextPrime(static_cast<std::int64_t>(n) + n / 3) + 1);
    return static_cast<std::int32_t>(std::min<std::int64_t>(2 * static_cast<std::int64_t>(n) - 1, INT32_MAX));
}

std::int32_t THash::KeyAt(std::int32_t index) const
{
    std::int32_t key;
    std::memcpy(&key, slots_.data() + static_cast<std::size_t>(index) * slotSize_, 4);
    return key;
}

void THash::SetKeyAt(std::int32_t index, std::int32_t key)
{
    std::memcpy(slots_.data() + static_cast<std::size_t>(index) * slotSize_, &key, 4);
}

std::uint32_t THash::Home(std::int32_t key, std::int32_t size) const
{
    // The unsigned product wraps modulo 2^32, so negative keys work too, and the remainder stays
    // within 0 .. size - 2, never the last slot.
    return static_cast<std::uint32_t>(key) * 0x9E3779B1u % static_cast<std::uint32_t>(size - 1);
}

std::int32_t THash::GetCount() { return count_; }

bool THash::IsEmpty()
{
    Guard g(*this);
    return count_ == 0;
}

std::int32_t THash::FindIndex(std::int32_t key) const
{
    if (key == 0) return hasZeroKey_ ? size_ - 1 : -1;
    const std::int32_t m = size_ - 1;
    std::int32_t i = static_cast<std::int32_t>(Home(key, size_));
    // Ends only because the probed part keeps at least one empty slot, which the growth check in
    // SlotForAdd provides for.
    for (;;) {
        const std::int32_t k = KeyAt(i);
        if (k == key) return i;
        if (k == 0) return -1;
        if (++i == m) i = 0;
    }
}

void* THash::Find(std::int32_t key)
{
    Guard g(*this);
    const std::int32_t i = FindIndex(key);
    return i < 0 ? nullptr : ValueAt(i);
}

bool THash::Contains(std::int32_t key)
{
    Guard g(*this);
    return FindIndex(key) >= 0;
}

std::int32_t THash::SlotForAdd(std::int32_t key)
{
    if (key == 0) {
        if (!hasZeroKey_) {
            hasZeroKey_ = true;
            ++count_;
        } else {
            // The caller overwrites the value next, so whatever the old one owns has to be
            // released here.
            FreeValue(ValueAt(size_ - 1));
        }
        return size_ - 1;
    }
    for (;;) {
        const std::int32_t m = size_ - 1;
        std::int32_t i = static_cast<std::int32_t>(Home(key, size_));
        std::int32_t k;
        while ((k = KeyAt(i)) != 0 && k != key) {
            if (++i == m) i = 0;
        }
        if (k == key) {
            FreeValue(ValueAt(i));
            return i;
        }
        // Checked only once the key is known to be absent, so replacing a value never grows the
        // table. With 11 slots the limit is 8: seven entries fit, and the eighth first grows the
        // table to NextPrime(12) + 1 = 32.
        if (count_ + 1 >= static_cast<std::int32_t>(static_cast<std::int64_t>(size_) * kLoadPercent / 100)) {
            const std::int64_t grown = size_ < kLargestPrime ? NextPrime(static_cast<std::int64_t>(size_) + 1) + 1
                                                              : 2 * static_cast<std::int64_t>(size_);
            Resize(static_cast<std::int32_t>(std::min<std::int64_t>(grown, INT32_MAX)));
            // The index found belongs to the old layout, so the probe starts over in the new one.
            continue;
        }
        SetKeyAt(i, key);
        ++count_;
        return i;
    }
}

void* THash::Add(std::int32_t key)
{
    Guard g(*this);
    const std::int32_t i = SlotForAdd(key);
    unsigned char* value = ValueAt(i);
    std::memset(value, 0, static_cast<std::size_t>(slotSize_ - 4));
    return value;
}

void THash::RemoveAt(std::int32_t index)
{
    FreeValue(ValueAt(index));
    --count_;
    // The last slot belongs to no run, so dropping the flag is enough and nothing has to move.
    if (index == size_ - 1) {
        hasZeroKey_ = false;
        return;
    }
    ClearSlot(index);
    // Walk the rest of the run: an entry whose probe path from its home
    // now meets the hole before its own slot moves into the hole.
    const std::int32_t m = size_ - 1;
    std::int32_t hole = index;
    std::int32_t j = index;
    for (;;) {
        if (++j == m) j = 0;
        const std::int32_t k = KeyAt(j);
        if (k == 0) return;
        const auto h = static_cast<std::int32_t>(Home(k, size_));
        // The second form is for a run that wrapped past the end. Hole 3, entry at 5: home 4
        // stays, home 3 moves. Hole 8, entry at 1: homes 9 and 0 stay, home 8 moves.
        const bool reachesHole = hole <= j ? (h <= hole || h > j) : (h <= hole && h > j);
        if (reachesHole) {
            std::memcpy(slots_.data() + static_cast<std::size_t>(hole) * slotSize_,
                        slots_.data() + static_cast<std::size_t>(j) * slotSize_, static_cast<std::size_t>(slotSize_));
            ClearSlot(j);
            hole = j;
        }
    }
}

bool THash::Remove(std::int32_t key, bool raiseWhenMissing)
{
    Guard g(*this);
    const std::int32_t i = FindIndex(key);
    if (i < 0) {
        if (raiseWhenMissing) KeyNotFound(key);
        return false;
    }
    RemoveAt(i);
    return true;
}

void THash::Clear(bool resetSize)
{
    Guard g(*this);
    for (std::int32_t i = 0; i < size_ - 1; ++i) {
        if (KeyAt(i) != 0) {
            FreeValue(ValueAt(i));
            ClearSlot(i);
        }
    }
    // The flag has to decide here, since the key bytes cannot tell a stored 0 from an empty slot.
    if (hasZeroKey_) FreeValue(ValueAt(size_ - 1));
    hasZeroKey_ = false;
    count_ = 0;
    // Comes after the count and flag are reset, so Resize finds nothing to carry over.
    if (resetSize && size_ != kInitialSlots) Resize(kInitialSlots);
}

void THash::Compact()
{
    Guard g(*this);
    // An empty table ends up with 12 slots, not the initial 11, as CapacityFor(0) is 11 + 1.
    const std::int32_t size = CapacityFor(count_);
    if (size != size_) Resize(size);
}

void THash::SetCapacity(std::int32_t n)
{
    Guard g(*this);
    std::int32_t size;
    if (count_ >= n) {
        size = CapacityFor(count_);
    } else {
        // Here n sizes the slots without the headroom of CapacityFor: 30 gives 32 slots, which
        // grow again at the 24th entry. As count_ is below n, the entries already present still
        // fit.
        size = static_cast<std::int32_t>(std::min<std::int64_t>(NextPrime(n) + 1, INT32_MAX));
    }
    if (size != size_) Resize(size);
}

void THash::Resize(std::int32_t newSize)
{
    // Allocated before any member changes, so a failed allocation leaves the table as it was. Zero
    // bytes make every new slot empty.
    std::vector<unsigned char> old(static_cast<std::size_t>(newSize) * slotSize_, 0);
    old.swap(slots_);
    const std::int32_t oldSize = size_;
    size_ = newSize;
    if (oldSize == 0) return;
    const auto slot = [&](std::int32_t i) { return old.data() + static_cast<std::size_t>(i) * slotSize_; };
    if (hasZeroKey_) std::memcpy(slots_.data() + static_cast<std::size_t>(size_ - 1) * slotSize_, slot(oldSize - 1), static_cast<std::size_t>(slotSize_));
    // Counts the entries still to move, which lets the loop stop before scanning the empty rest of
    // the old table.
    std::int32_t left = count_ - (hasZeroKey_ ? 1 : 0);
    const std::int32_t m = size_ - 1;
    for (std::int32_t i = 0; i < oldSize - 1 && left > 0; ++i) {
        std::int32_t key;
        std::memcpy(&key, slot(i), 4);
        if (key == 0) continue;
        std::int32_t j = static_cast<std::int32_t>(Home(key, size_));
        // Keys in the old table are unique, so the first empty slot will do and no comparison is
        // needed. Slots move as raw bytes, without FreeValue.
        while (KeyAt(j) != 0) {
            if (++j == m) j = 0;
        }
        std::memcpy(slots_.data() + static_cast<std::size_t>(j) * slotSize_, slot(i), static_cast<std::size_t>(slotSize_));
        --left;
    }
}

void THash::KeyNotFound(std::int32_t key)
{
    throw EHashKeyNotFoundError("Key " + std::to_string(key) + " not found in the hash");
}

void THash::FreeValue(void*) {}

void THash::ClearSlot(std::int32_t index) { SetKeyAt(index, 0); }

// Ignores the caller's flag and passes false, so a missing key is reported only by the result.
bool TSet::Remove(std::int32_t key, bool) { return THash::Remove(key, false); }

}  // namespace core
