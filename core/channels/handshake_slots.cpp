// Handshake slots and their eviction (see the header).
#include "core/channels/handshake_slots.h"

#include <sys/socket.h>

#include "core/base/time/monotime.h"

namespace core {

// Keeps a locked list of handshakes in order of entry and makes room by shutting down the socket
// of an old unproved one. Enter asks ToEvict for a victim before it adds the newcomer, marks that
// slot evicted and leaves it in the list; Proved and Leave find slots by id later. An evicted slot
// no longer counts towards a limit and cannot be chosen twice; it goes when its owner calls Leave.
THandshakeSlots::TSlot* THandshakeSlots::ToEvict(std::uint32_t address)
{
    std::size_t unproved = 0, fromAddress = 0;
    TSlot *oldest = nullptr, *oldestAged = nullptr, *oldestAgedFromAddress = nullptr;
    for (TSlot& s : slots_) {
        if (s.proved || s.evicted) continue;
        ++unproved;
        const bool aged = monotime::MillisSince(s.enteredAt) >= limits_.GraceMs;
        if (!oldest) oldest = &s;
        if (aged && !oldestAged) oldestAged = &s;
        if (s.address == address) {
            ++fromAddress;
            if (aged && !oldestAgedFromAddress) oldestAgedFromAddress = &s;
        }
    }
    // The newcomer is not in the list yet, hence >=: with MaxPending 64 it is the 65th unproved
    // handshake that needs room. An address at its limit with none past the grace time falls
    // through to the MaxPending test.
    if (unproved >= limits_.MaxThreads) return oldest;
    if (fromAddress >= limits_.MaxPerAddress && oldestAgedFromAddress) return oldestAgedFromAddress;
    if (unproved >= limits_.MaxPending) return oldestAged;
    return nullptr;
}

THandshakeSlots::TEntry THandshakeSlots::Enter(int socket, std::uint32_t address)
{
    std::lock_guard g(lock_);
    TEntry entry;
    if (TSlot* victim = ToEvict(address)) {
        victim->evicted = true;
        if (victim->socket >= 0) ::shutdown(victim->socket, SHUT_RDWR);
        ++evicted_;
        ++unlogged_;
        // The first eviction is reported at once. With a 10 s interval, evictions at 1, 4 and 12 s
        // report 1, 0 and 2.
        if (loggedAt_ == 0 || monotime::MillisSince(loggedAt_) >= limits_.LogIntervalMs) {
            entry.EvictionsToLog = unlogged_;
            entry.EvictedAddress = victim->address;
            unlogged_ = 0;
            loggedAt_ = monotime::Current();
        }
    }
    TSlot slot;
    slot.id = ++nextId_;
    slot.socket = socket;
    slot.address = address;
    slot.enteredAt = monotime::Current();
    slots_.push_back(slot);
    entry.Id = slot.id;
    return entry;
}

bool THandshakeSlots::Proved(TId id)
{
    std::lock_guard g(lock_);
    for (TSlot& s : slots_)
        if (s.id == id) {
            if (s.evicted) return false;
            s.proved = true;
            return true;
        }
    return false;
}

void THandshakeSlots::Leave(TId id)
{
    std::lock_guard g(lock_);
    slots_.remove_if([id](const TSlot& s) { return s.id == id; });
}

void THandshakeSlots::ShutdownAll()
{
    std::lock_guard g(lock_);
    for (TSlot& s : slots_)
        if (s.socket >= 0) ::shutdown(s.socket, SHUT_RDWR);
}

std::size_t THandshakeSlots::TakeUnloggedEvictions()
{
    std::lock_guard g(lock_);
    const std::size_t n = unlogged_;
    unlogged_ = 0;
    return n;
}

std::size_t THandshakeSlots::Evicted()
{
    std::lock_guard g(lock_);
    return evicted_;
}

std::size_t THandshakeSlots::Unproved()
{
    std::lock_guard g(lock_);
    std::size_t n = 0;
    for (const TSlot& s : slots_)
        if (!s.proved && !s.evicted) ++n;
    return n;
}

}  // namespace core
