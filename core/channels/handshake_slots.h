// The handshakes a server runs at once with peers that have not proved the
// station key yet, for the servers whose every peer is our own code (the
// SQLite server, the station link). A server that turned new connections
// away once its slots were full could be locked out by a handful of silent
// sockets: nobody needs the key to open one. So no connection is refused
// for want of a slot; an old unproved handshake gives its slot up instead,
// and a client that proves the key within the grace time always gets in.
//
// Rules of eviction, for a new connection from an address (the oldest
// handshake is the one accepted first; only unproved ones count):
//  1. MaxThreads unproved handshakes in all: the oldest gives way whatever
//     its age, so the threads and descriptors a flood holds stay bounded.
//  2. MaxPerAddress unproved handshakes from this address: the address's
//     oldest one past its grace time gives way.
//  3. MaxPending unproved handshakes in all: the oldest past its grace time
//     gives way.
// A handshake younger than the grace time is never evicted by rules 2 and
// 3, so a burst of good clients from one computer (or from every
// workstation behind one router) all get in beside each other.
//
// Giving way means its socket is shut down (never closed here): the
// handshake's own thread sees its link end, fails and leaves. The owner
// leaves a slot before it closes the socket, so a shutdown never reaches a
// descriptor number the system has handed out again since. Time is the
// monotonic clock (core/base/time/monotime.h), which tests move by hand.
// Evictions are counted; the owner's log gets one line per interval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace core {

struct THandshakeLimits {
    std::size_t MaxPending = 64;
    std::size_t MaxPerAddress = 8;
    std::int32_t GraceMs = 1000;
    std::size_t MaxThreads = 512;
    // Evictions are summed up in one log line per this interval at most.
    std::int32_t LogIntervalMs = 10000;
};

class THandshakeSlots {
public:
    using TId = std::uint64_t;

    // What Enter did to make room.
    struct TEntry {
        TId Id = 0;
        // Evictions to report now (0: nothing to log yet), and the address
        // of the last of them.
        std::size_t EvictionsToLog = 0;
        std::uint32_t EvictedAddress = 0;
    };

    explicit THandshakeSlots(THandshakeLimits limits = {}) : limits_(limits) {}
    THandshakeSlots(const THandshakeSlots&) = delete;
    THandshakeSlots& operator=(const THandshakeSlots&) = delete;

    // A slot for a new connection's handshake (address in host order);
    // an old unproved one gives way when the rules above say so.
    TEntry Enter(int socket, std::uint32_t address);
    // The peer proved the key: its slot is never taken again. False when
    // the slot gave way meanwhile (the socket is shut down).
    bool Proved(TId id);
    // Before the owner closes or hands on the socket.
    void Leave(TId id);
    // Shuts every handshake's socket down (the server stops).
    void ShutdownAll();
    // Evictions not yet reported (taken: the count starts anew).
    std::size_t TakeUnloggedEvictions();

    std::size_t Evicted();
    std::size_t Unproved();
    const THandshakeLimits& Limits() const { return limits_; }

private:
    struct TSlot {
        TId id = 0;
        int socket = -1;
        std::uint32_t address = 0;
        std::int64_t enteredAt = 0;
        bool proved = false;
        bool evicted = false;
    };

    // Under lock_: the slot that gives way to a new connection from address.
    TSlot* ToEvict(std::uint32_t address);

    THandshakeLimits limits_;
    std::mutex lock_;
    std::list<TSlot> slots_;  // in the order they entered
    TId nextId_ = 0;
    std::size_t evicted_ = 0;
    std::size_t unlogged_ = 0;
    std::int64_t loggedAt_ = 0;
};

}  // namespace core
