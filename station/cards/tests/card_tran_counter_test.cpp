/*
 * Checks the transaction counter of cards and the check byte of a card uid. The counter reads its
 * clock through a lambda over the fixture's `now`, so a test changes the day by assigning to
 * `now`. A count belongs to a kind number and a card text together, and a marked increment stays
 * pending until Finish settles it against a threshold. One test lets six threads share a counter
 * and then compares exact totals.
 */
#include "station/cards/card_tran_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace station {
namespace {

class CardTranCounterTest : public ::testing::Test {
protected:
    rtl::TDateTime now = rtl::EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
    // Captures `this` and not a copy of the time, so a later assignment to `now` is what the
    // counter sees as the current time.
    TCardTranCounter counter{[this] { return now; }};
};

TEST_F(CardTranCounterTest, CountingRules)
{
    struct Step {
        enum Op { Inc, IncMarked, Dec, Finish, Upd } op;
        double amount;  // Finish; delta for Upd
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::int32_t count;
        std::int32_t pending;
    };
    // With the threshold of 1000, an amount of 999 takes the marked start back from 1 to 0, while
    // exactly 1000 counts. A marked start has already counted, so 1500 leaves 1 and does not make
    // it 2. In the last row 3 - 10 would be -7 and ends at 0.
    const Case cases[] = {
        {"marked start, small amount: back where it was", {{Step::IncMarked, 0}, {Step::Finish, 999}}, 0, 0},
        {"marked start, real amount counts once", {{Step::IncMarked, 0}, {Step::Finish, 1500}}, 1, 0},
        {"finish without a mark counts now", {{Step::Finish, 1000}}, 1, 0},
        {"finish without a mark, small amount", {{Step::Finish, 10}}, 0, 0},
        {"two running transactions", {{Step::IncMarked, 0}, {Step::IncMarked, 0}, {Step::Finish, 5000}}, 2, 1},
        {"decrement never below zero", {{Step::Inc, 0}, {Step::Dec, 0}, {Step::Dec, 0}}, 0, 0},
        {"decrement of an unknown card creates none", {{Step::Dec, 0}, {Step::Inc, 0}}, 1, 0},
        {"large negative update clamps", {{Step::Upd, 3}, {Step::Upd, -10}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's counter, so that the counts of one row cannot leak into the next.
        TCardTranCounter counter([this] { return now; });
        for (const Step& s : c.steps) {
            switch (s.op) {
                case Step::Inc:
                    counter.Increment(3, "7788", false, now);
                    break;
                case Step::IncMarked:
                    counter.Increment(3, "7788", true, now);
                    break;
                case Step::Dec:
                    counter.Decrement(3, "7788", now);
                    break;
                case Step::Finish:
                    counter.Finish(3, "7788", 1000, s.amount, now);
                    break;
                case Step::Upd:
                    counter.Update(3, "7788", static_cast<std::int32_t>(s.amount), now);
                    break;
            }
        }
        EXPECT_EQ(counter.GetCount(3, "7788"), c.count);
        EXPECT_EQ(counter.PendingCount(3, "7788"), c.pending);
        EXPECT_EQ(counter.GetCount(4, "7788"), 0) << "another kind";
        EXPECT_EQ(counter.GetCount(3, "7789"), 0) << "another card";
    }
}

TEST_F(CardTranCounterTest, DayChange)
{
    counter.Increment(0, "A", true, now);
    counter.Increment(0, "A", false, now);
    EXPECT_EQ(counter.GetCount(0, "A"), 2);
    EXPECT_FALSE(counter.ResetIfNewDay());
    now = rtl::EncodeDateTime(2024, 3, 11, 0, 0, 5, 0);
    EXPECT_EQ(counter.GetCount(0, "A"), 0) << "first question after midnight";
    EXPECT_EQ(counter.PendingCount(0, "A"), 1) << "the mark stays";
    counter.Update(0, "A", 1, now);
    EXPECT_EQ(counter.GetCount(0, "A"), 1);
    // The calls above have already taken up the new day, so nothing is left to reset and the count
    // of 1 survives.
    EXPECT_FALSE(counter.ResetIfNewDay());
    // The transaction that started yesterday ends today with its mark.
    counter.Finish(0, "A", 1000, 2000, now);
    // The count of the marked start went with yesterday. Finish only removes the mark, so 2000
    // adds nothing to today's 1.
    EXPECT_EQ(counter.GetCount(0, "A"), 1);
    EXPECT_EQ(counter.PendingCount(0, "A"), 0);
}

TEST_F(CardTranCounterTest, SeveralThreads)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 400;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            const std::string card = t % 2 ? "odd" : "even";
            for (int i = 0; i < kRounds; ++i) {
                counter.Increment(1, card, true, now);
                counter.GetCount(1, card);
                // Every third transaction stays below the threshold.
                counter.Finish(1, card, 1000, i % 3 == 0 ? 10 : 2000, now);
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    // Rounds 0, 3, ... 399 are the small ones: (400 + 2) / 3 = 134, which leaves 266. Three
    // threads share a card, so its count must be 798, and a lost update would change that.
    const int counted = kRounds - (kRounds + 2) / 3;
    EXPECT_EQ(counter.GetCount(1, "odd"), kThreads / 2 * counted);
    EXPECT_EQ(counter.GetCount(1, "even"), kThreads / 2 * counted);
    EXPECT_EQ(counter.PendingCount(1, "odd"), 0);
    EXPECT_EQ(counter.PendingCount(1, "even"), 0);
}

TEST(CardUid, CheckByte)
{
    struct Case {
        const char* name;
        std::uint32_t uid, expected;
    };
    // The expected values are the uid shifted left by eight bits with the xor of its four bytes
    // put below: 11^22^33^44 = 44 gives 22334444.
    const Case cases[] = {
        {"worked example", 0x11223344u, 0x22334444u},       {"zero", 0, 0},
        {"top byte shifted out", 0xFF000000u, 0x000000FFu}, {"all ones", 0xFFFFFFFFu, 0xFFFFFF00u},
        {"one low byte", 0x000000A5u, 0x0000A5A5u},
    };
    for (const auto& c : cases) EXPECT_EQ(UidWithCheckByte(c.uid), c.expected) << c.name;
}

}  // namespace
}  // namespace station
