// The process-wide random source: ranges, re-keying after FiniRng, and use
// from several threads at once.
#include "core/base/random_source.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(RandomSourceTest, RangesAndStream)
{
    core::InitRng();
    core::InitRng();  // a second start keeps the generator
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int n = core::RngRandom(10);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 10u) << "2000 draws left a value out";
    EXPECT_EQ(core::RngRandom(0), 0);
    EXPECT_EQ(core::RngRandom(-5), 0);
    EXPECT_EQ(core::RngRandom(1), 0);

    std::uint8_t a[32] = {};
    std::uint8_t b[32] = {};
    core::RngBytes(a, sizeof a);
    core::RngBytes(b, sizeof b);
    EXPECT_NE(std::vector<std::uint8_t>(a, a + 32), std::vector<std::uint8_t>(b, b + 32));
}

TEST(RandomSourceTest, UsableAfterFiniAndFromThreads)
{
    core::FiniRng();
    std::uint8_t byte = 0;
    core::RngBytes(&byte, 1);  // keys a new generator rather than crashing
    std::vector<std::thread> threads;
    std::vector<int> sums(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &sums] {
            for (int i = 0; i < 500; ++i) sums[static_cast<size_t>(t)] += core::RngRandom(100);
        });
    }
    for (auto& th : threads) th.join();
    for (int s : sums) {
        EXPECT_GT(s, 0);
        EXPECT_LT(s, 500 * 100);
    }
    core::FiniRng();
}

}  // namespace
