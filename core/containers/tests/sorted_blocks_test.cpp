#include "core/containers/sorted_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace core {
namespace {

// A wide item: 64 of them fill a block, so a few hundred make many blocks.
struct Wide {
    std::int32_t key;
    char pad[124];
};

Wide W(std::int32_t key) { return Wide{key, {}}; }

using Blocks = TSortedBlocks<Wide>;

Blocks::Pos FindKey(const Blocks& b, std::int32_t key) {
    return b.Find([key](const Wide& w) { return ThreeWay(w.key, key); });
}

// Every position answer agrees with the reference, in both directions.
void ExpectSame(const Blocks& b, const std::vector<std::int32_t>& ref) {
    ASSERT_EQ(b.Size(), ref.size());
    std::vector<std::int32_t> walked;
    b.ForEach([&](const Wide& w) { walked.push_back(w.key); });
    ASSERT_EQ(walked, ref);
    for (size_t i = 0; i < ref.size(); ++i) {
        ASSERT_EQ(b[i].key, ref[i]) << i;
        const auto at = FindKey(b, ref[i]);
        ASSERT_TRUE(at.equal);
        ASSERT_EQ(b.IndexOf(at), i);
    }
    // Backwards too: the cached block must not be trusted blindly.
    for (size_t i = ref.size(); i-- > 0;) ASSERT_EQ(b[i].key, ref[i]) << i;
}

void Insert(Blocks& b, std::vector<std::int32_t>& ref, std::int32_t key) {
    const auto at = FindKey(b, key);
    const auto it = std::lower_bound(ref.begin(), ref.end(), key);
    ASSERT_EQ(at.equal, it != ref.end() && *it == key);
    if (at.equal) return;
    b.Insert(at, W(key));
    ref.insert(it, key);
}

TEST(TSortedBlocksTest, LoadsTable) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> keys;
    };
    std::vector<std::int32_t> ascending, descending, random, middle;
    for (std::int32_t i = 0; i < 500; ++i) ascending.push_back(i * 2);
    descending.assign(ascending.rbegin(), ascending.rend());
    std::mt19937 rng(99);
    for (int i = 0; i < 700; ++i) random.push_back(static_cast<std::int32_t>(rng() % 2000) - 1000);
    // Always between the two halves: one block splits again and again.
    for (std::int32_t i = 0; i < 300; ++i) middle.push_back(i % 2 ? 100000 + i : -100000 - i);
    for (std::int32_t i = 0; i < 300; ++i) middle.push_back(i);
    const Case cases[] = {
        {"ascending appends fill blocks", ascending},
        {"descending inserts split the first block", descending},
        {"random with repeats", random},
        {"inserts in the middle", middle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Blocks b;
        std::vector<std::int32_t> ref;
        for (std::int32_t k : c.keys) Insert(b, ref, k);
        ExpectSame(b, ref);
    }
}

TEST(TSortedBlocksTest, EmptyAndPastTheEnd) {
    Blocks b;
    EXPECT_TRUE(b.Empty());
    EXPECT_FALSE(FindKey(b, 5).equal);
    int visits = 0;
    b.ForEach([&](const Wide&) { ++visits; });
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(b.FindIf([](const Wide&) { return true; }), -1);
    b.Insert(FindKey(b, 5), W(5));
    const auto after = FindKey(b, 9);
    EXPECT_FALSE(after.equal);
    EXPECT_EQ(after.offset, 1u);  // where 9 would go: after the last item
    b.Insert(after, W(9));
    ExpectSame(b, {5, 9});
}

TEST(TSortedBlocksTest, InterleavedInsertEraseAndPositions) {
    std::mt19937 rng(7);
    Blocks b;
    std::vector<std::int32_t> ref;
    for (int step = 0; step < 6000; ++step) {
        const auto key = static_cast<std::int32_t>(rng() % 600);
        switch (rng() % 4) {
            case 0:
            case 1:
                Insert(b, ref, key);
                break;
            case 2: {  // by key
                const auto at = FindKey(b, key);
                const auto it = std::lower_bound(ref.begin(), ref.end(), key);
                ASSERT_EQ(at.equal, it != ref.end() && *it == key);
                if (at.equal) {
                    b.Erase(at);
                    ref.erase(it);
                }
                break;
            }
            default:  // by position, after asking for one
                if (!ref.empty()) {
                    const size_t index = rng() % ref.size();
                    ASSERT_EQ(b[index].key, ref[index]);
                    b.Erase(b.AtIndex(index));
                    ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(index));
                }
                break;
        }
        if (step % 500 == 0) ExpectSame(b, ref);
    }
    ExpectSame(b, ref);
    // Emptied one by one from the front: blocks vanish as they empty.
    while (!ref.empty()) {
        b.Erase(b.AtIndex(0));
        ref.erase(ref.begin());
        if (ref.size() % 97 == 0) ExpectSame(b, ref);
    }
    EXPECT_TRUE(b.Empty());
}

TEST(TSortedBlocksTest, AssignAndClear) {
    std::vector<Wide> sorted;
    std::vector<std::int32_t> ref;
    for (std::int32_t i = 0; i < 200; ++i) {
        sorted.push_back(W(i * 3));
        ref.push_back(i * 3);
    }
    Blocks b;
    b.Insert(FindKey(b, 1), W(1));
    b.Assign(sorted);
    ExpectSame(b, ref);
    Insert(b, ref, 4);
    ExpectSame(b, ref);
    EXPECT_EQ(b.FindIf([](const Wide& w) { return w.key == 4; }), 2);
    b.Clear();
    ExpectSame(b, {});
    ref.clear();
    Insert(b, ref, 8);
    ExpectSame(b, {8});
}

}  // namespace
}  // namespace core
