// Which unproved handshake gives way to a new connection, on a clock the
// test moves: the grace time, the bound per address, the bound in all and
// the hard bound on threads; proved and departed handshakes never count;
// evictions are reported once an interval; a slot that gave way has its
// socket shut down.
#include "core/channels/handshake_slots.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "core/base/tests/fake_clock.h"

namespace {

using core::THandshakeLimits;
using core::THandshakeSlots;

// One handshake present before the newcomer. The age is turned into an entry time, since the clock
// cannot run backwards.
struct Held {
    std::uint32_t address;
    std::int64_t ageMs;  // when the new connection comes
    bool proved;
};

TEST(HandshakeSlots, WhichHandshakeGivesWay)
{
    // Small bounds so that short rows can reach them. MaxPending and MaxPerAddress spare
    // handshakes younger than GraceMs, while MaxThreads does not: in the last row six handshakes
    // of 50 ms or less are held, and the oldest still gives way.
    THandshakeLimits small;
    small.MaxPending = 4;
    small.MaxPerAddress = 2;
    small.GraceMs = 1000;
    small.MaxThreads = 6;
    const std::uint32_t a = 0x7F000001, b = 0x7F000002, c = 0x7F000003;
    struct Row {
        const char* name;
        std::vector<Held> held;
        std::uint32_t newcomer;
        int evicted;  // index into held, -1: none
    } rows[] = {
        {"room left: nobody", {{a, 5000, false}}, a, -1},
        {"the address is full but its handshakes are young", {{a, 10, false}, {a, 5, false}}, a, -1},
        {"the address is full: its oldest past the grace time", {{a, 5000, false}, {a, 3000, false}}, a, 0},
        {"the address's oldest aged one, not a younger one of it",
         {{b, 9000, false}, {a, 5000, false}, {a, 3000, false}}, a, 1},
        {"the address's oldest one past the grace time, not its oldest young one",
         {{a, 9000, true}, {a, 5000, false}, {a, 900, false}}, a, 1},
        {"a full address does not evict for a newcomer of another", {{a, 5000, false}, {a, 3000, false}}, b, -1},
        {"all slots taken: the oldest past the grace time",
         {{b, 5000, false}, {c, 4000, false}, {a, 500, false}, {a, 100, false}}, c, 0},
        {"all slots taken, all young: nobody", {{a, 500, false}, {b, 400, false}, {c, 300, false}, {b, 200, false}}, c, -1},
        {"proved handshakes never count",
         {{a, 9000, true}, {b, 9000, true}, {c, 9000, true}, {a, 9000, true}, {a, 9000, true}, {b, 9000, true}}, a, -1},
        {"the hard bound: the oldest whatever its age",
         {{b, 50, false}, {c, 40, false}, {a, 30, false}, {b, 20, false}, {c, 10, false}, {a, 5, false}}, c, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        core::testing::FakeClock clock;
        THandshakeSlots slots(small);
        std::vector<THandshakeSlots::TId> ids;
        std::int64_t at = 0;
        // Far enough from 0 that the greatest age, 9000, still gives a positive entry time of
        // 91000.
        const std::int64_t start = 100000;
        for (const Held& h : row.held) {
            // Enter each at its own time: the clock runs forward only.
            const std::int64_t enterAt = start - h.ageMs;
            ASSERT_GE(enterAt, at) << "rows list the oldest first";
            clock.AdvanceMs(enterAt - at);
            at = enterAt;
            // -1 stands in for the socket, as these rows look at the choice and not at the
            // shutdown.
            ids.push_back(slots.Enter(-1, h.address).Id);
            if (h.proved) {
                ASSERT_TRUE(slots.Proved(ids.back()));
            }
        }
        clock.AdvanceMs(start - at);
        slots.Enter(-1, row.newcomer);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Proved doubles as the probe: it returns false for a handshake that has given way. It
            // also changes the state of those still there, so it is called after the newcomer has
            // entered. Rows proved from the start are skipped.
            const bool gaveWay = !row.held[i].proved && !slots.Proved(ids[i]);
            EXPECT_EQ(gaveWay, static_cast<int>(i) == row.evicted) << "handshake " << i;
        }
        EXPECT_EQ(slots.Evicted(), row.evicted >= 0 ? 1u : 0u);
    }
}

TEST(HandshakeSlots, ADepartedHandshakeFreesItsSlot)
{
    // With two threads allowed, the third Enter fits because the first handshake has left; the
    // fourth goes past the bound and evicts one.
    core::testing::FakeClock clock;
    THandshakeLimits limits;
    limits.MaxThreads = 2;
    THandshakeSlots slots(limits);
    const auto first = slots.Enter(-1, 1).Id;
    slots.Enter(-1, 1);
    slots.Leave(first);
    EXPECT_EQ(slots.Unproved(), 1u);
    slots.Enter(-1, 1);
    EXPECT_EQ(slots.Evicted(), 0u);
    slots.Enter(-1, 1);
    EXPECT_EQ(slots.Evicted(), 1u) << "past the bound again";
}

TEST(HandshakeSlots, EvictionsAreReportedOnceAnInterval)
{
    core::testing::FakeClock clock;
    THandshakeLimits limits;
    // With room for one, each Enter after the first evicts exactly one, which makes the counts
    // below easy to follow.
    limits.MaxThreads = 1;
    limits.LogIntervalMs = 10000;
    THandshakeSlots slots(limits);
    slots.Enter(-1, 7);
    std::vector<std::size_t> reported;
    for (int i = 0; i < 5; ++i) reported.push_back(slots.Enter(-1, 7).EvictionsToLog);
    EXPECT_EQ(reported, (std::vector<std::size_t>{1, 0, 0, 0, 0})) << "the first at once, the rest held";
    // A full interval later the next eviction reports the 4 held back and itself, 5 together. The
    // one after that falls into the new interval and is held until TakeUnloggedEvictions fetches
    // it and resets the count. In all 5 + 1 + 1 = 7.
    clock.AdvanceMs(10000);
    const auto entry = slots.Enter(-1, 7);
    EXPECT_EQ(entry.EvictionsToLog, 5u) << "four held and this one";
    EXPECT_EQ(entry.EvictedAddress, 7u);
    slots.Enter(-1, 7);
    EXPECT_EQ(slots.TakeUnloggedEvictions(), 1u);
    EXPECT_EQ(slots.TakeUnloggedEvictions(), 0u);
    EXPECT_EQ(slots.Evicted(), 7u);
}

TEST(HandshakeSlots, AnEvictedSlotsSocketIsShutDown)
{
    core::testing::FakeClock clock;
    THandshakeLimits limits;
    limits.MaxThreads = 1;
    THandshakeSlots slots(limits);
    // The slots get one end and the test listens on the other. The test closes both itself: giving
    // way shuts the socket down but leaves the descriptor to its owner.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    slots.Enter(pair[0], 1);
    slots.Enter(-1, 1);
    char byte;
    // Returns 0 at once after the shutdown; without it this blocking call would wait, since
    // nothing is sent.
    EXPECT_EQ(::recv(pair[1], &byte, 1, 0), 0) << "the peer sees the end";
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace
