#include "core/containers/slot_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace core {
namespace {

std::uint32_t HomeIn(std::int32_t key, std::int32_t slots)
{
    return static_cast<std::uint32_t>(key) * 0x9E3779B1u % static_cast<std::uint32_t>(slots - 1);
}

std::int32_t ReadInt(void* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store(THash& h, std::int32_t key, std::int32_t value)
{
    void* p = h.Add(key);
    std::memcpy(p, &value, 4);
}

TEST(SlotHashTest, PrimeTable)
{
    const struct {
        const char* name;
        std::int64_t n;
        std::int64_t prime;
    } rows[] = {
        {"below the first", 1, 11},  {"a prime itself", 31, 31}, {"between", 32, 53},
        {"the last", 1610612741, 1610612741}, {"above the last", 1610612742, 1610612742},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(THash::NextPrime(row.n), row.prime);
    }
    // Capacity for n entries: the next prime of n + n/3, plus one slot.
    EXPECT_EQ(THash::CapacityFor(0), 12);
    EXPECT_EQ(THash::CapacityFor(30), 54);
    EXPECT_EQ(THash::CapacityFor(100), 194);
}

TEST(SlotHashTest, GrowsThroughThePrimeTable)
{
    THash h(4);
    EXPECT_EQ(h.SlotCount(), 11);
    for (std::int32_t k = 1; k <= 7; ++k) Store(h, k, k * 10);
    EXPECT_EQ(h.SlotCount(), 11);
    // 7 + 1 reaches 11 * 75 / 100 = 8.
    Store(h, 8, 80);
    EXPECT_EQ(h.SlotCount(), 32);
    const std::vector<std::int32_t> sizes{54, 98, 194, 390, 770};
    std::size_t next = 0;
    for (std::int32_t k = 9; k <= 500; ++k) {
        const std::int32_t before = h.SlotCount();
        Store(h, k, k * 10);
        if (h.SlotCount() != before) {
            ASSERT_LT(next, sizes.size());
            EXPECT_EQ(h.SlotCount(), sizes[next++]) << "at key " << k;
        }
    }
    EXPECT_EQ(next, sizes.size());
    for (std::int32_t k = 1; k <= 500; ++k) {
        void* p = h.Find(k);
        ASSERT_NE(p, nullptr) << k;
        EXPECT_EQ(ReadInt(p), k * 10);
    }
    EXPECT_EQ(h.GetCount(), 500);
    EXPECT_FALSE(h.Contains(501));
}

TEST(SlotHashTest, KeyZeroLivesInTheLastSlot)
{
    THash h(4);
    EXPECT_FALSE(h.Contains(0));
    Store(h, 0, 42);
    EXPECT_TRUE(h.Contains(0));
    EXPECT_EQ(h.GetCount(), 1);
    for (std::int32_t k = 1; k <= 40; ++k) Store(h, k, k);
    EXPECT_GT(h.SlotCount(), 11);
    ASSERT_NE(h.Find(0), nullptr);
    EXPECT_EQ(ReadInt(h.Find(0)), 42);
    // Adding it again replaces the value without counting it twice.
    Store(h, 0, 43);
    EXPECT_EQ(h.GetCount(), 41);
    EXPECT_EQ(ReadInt(h.Find(0)), 43);
    EXPECT_TRUE(h.Remove(0, false));
    EXPECT_FALSE(h.Contains(0));
    EXPECT_EQ(h.GetCount(), 40);
    // Negative keys are keys like any other.
    Store(h, -7, 7);
    EXPECT_EQ(ReadInt(h.Find(-7)), 7);
}

TEST(SlotHashTest, RemovingInsideAProbeRunKeepsTheRestFindable)
{
    // Five keys sharing one home slot of the 11-slot table.
    std::vector<std::int32_t> run;
    for (std::int32_t k = 1; run.size() < 5; ++k) {
        if (HomeIn(k, 11) == 9) run.push_back(k);
    }
    for (std::size_t middle = 0; middle < run.size(); ++middle) {
        SCOPED_TRACE("removing entry " + std::to_string(middle));
        THash h(4);
        for (std::int32_t k : run) Store(h, k, k);
        ASSERT_EQ(h.SlotCount(), 11);  // the run wraps past slot 9
        EXPECT_TRUE(h.Remove(run[middle], true));
        for (std::size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(h.Contains(run[i]), i != middle) << run[i];
            if (i != middle) { EXPECT_EQ(ReadInt(h.Find(run[i])), run[i]); }
        }
        EXPECT_EQ(h.GetCount(), 4);
    }
}

TEST(SlotHashTest, MissingKeys)
{
    THash h(8);
    EXPECT_FALSE(h.Remove(5, false));
    try {
        h.Remove(5, true);
        ADD_FAILURE() << "no error";
    } catch (const EHashKeyNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Key 5 not found in the hash");
    }
    TSet set;
    EXPECT_NO_THROW(EXPECT_FALSE(set.Remove(5, true)));
}

// Counts the values dropped, as an owner of resources would release them.
class TCountingHash : public THash {
public:
    TCountingHash() : THash(4) {}
    ~TCountingHash() override { Clear(false); }
    int freed = 0;

protected:
    void FreeValue(void*) override { ++freed; }
};

TEST(SlotHashTest, ClearCompactAndCapacity)
{
    TCountingHash h;
    for (std::int32_t k = 0; k < 20; ++k) Store(h, k, k);
    EXPECT_EQ(h.freed, 0);
    Store(h, 3, 33);  // replacing drops the old value
    EXPECT_EQ(h.freed, 1);
    h.Remove(4, false);
    EXPECT_EQ(h.freed, 2);
    const std::int32_t grown = h.SlotCount();
    h.Clear(false);
    EXPECT_EQ(h.freed, 21);
    EXPECT_EQ(h.GetCount(), 0);
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(h.SlotCount(), grown);
    h.Clear(true);
    EXPECT_EQ(h.SlotCount(), 11);

    h.SetCapacity(100);
    EXPECT_EQ(h.SlotCount(), 194);
    for (std::int32_t k = 1; k <= 10; ++k) Store(h, k, k);
    h.Compact();
    EXPECT_EQ(h.SlotCount(), THash::CapacityFor(10));
    for (std::int32_t k = 1; k <= 10; ++k) EXPECT_EQ(ReadInt(h.Find(k)), k);
    // Asking for less than the count keeps room for the count.
    h.SetCapacity(2);
    EXPECT_EQ(h.SlotCount(), THash::CapacityFor(10));
}

TEST(SlotHashTest, SetHoldsKeysOnly)
{
    TSet set;
    EXPECT_EQ(set.ValueSize(), 0);
    for (std::int32_t k : {0, 5, -5, 1000000}) set.Add(k);
    for (std::int32_t k : {0, 5, -5, 1000000}) EXPECT_TRUE(set.Contains(k));
    EXPECT_FALSE(set.Contains(6));
    EXPECT_TRUE(set.Remove(5));
    EXPECT_FALSE(set.Contains(5));
    EXPECT_EQ(set.GetCount(), 3);
}

}  // namespace
}  // namespace core
