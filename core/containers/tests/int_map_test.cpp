/*
 * Pins down how TIMap behaves as a map from 32-bit integer keys to Variant values held in
 * ascending key order, and how TPtrIMap stores addresses on top of the same kind of entries. Short
 * tests fix exact results for lookup, growth, removal, the missing-key handler, the built-in
 * cursor and the separate iterator. Two long tests apply the same random operations to the map and
 * to a std::map and compare the two as they go. Each test builds its own map, so the tests share
 * no state and their order does not matter.
 */
#include "core/containers/int_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

std::int64_t IntOf(const rtl::Variant& v) { return v.IntValue(); }

TEST(TIMapTest, PutGetReplaceAndOrder) {
    TIMap m;
    m.Put(3, rtl::Variant(30));
    m.Put(-1, rtl::Variant("minus"));
    m.Put(2, rtl::Variant(20));
    // Putting key 3 again replaces its value instead of adding an entry, so four Puts leave a
    // count of 3.
    m.Put(3, rtl::Variant(33));
    ASSERT_EQ(m.Count(), 3);
    EXPECT_EQ(m.KeyAtIndex(0), -1);
    EXPECT_EQ(m.KeyAtIndex(1), 2);
    EXPECT_EQ(m.KeyAtIndex(2), 3);
    rtl::Variant v;
    m.Get(3, v);
    EXPECT_EQ(IntOf(v), 33);
    m.Get(-1, v);
    EXPECT_EQ(v.StrValue(), "minus");
    EXPECT_TRUE(m.IncludesKey(2));
    // An absent key gives index -1. Key -1 itself sits at index 0, so an index must not be
    // mistaken for a key.
    EXPECT_EQ(m.KeyIndex(7), -1);
}

TEST(TIMapTest, GrowthFollowsTwiceCountPlusTwo) {
    TIMap m;
    EXPECT_EQ(m.Capacity(), 4);
    // The fifth Put finds all 4 slots used and grows to 2 * 4 + 2 = 10.
    for (int i = 0; i < 5; ++i) m.Put(i, rtl::Variant(i));
    EXPECT_EQ(m.Capacity(), 10);
    // Keys 5 to 9 fill the 10 slots; key 10 is the eleventh and grows the map to 2 * 10 + 2 = 22.
    for (int i = 5; i < 11; ++i) m.Put(i, rtl::Variant(i));
    EXPECT_EQ(m.Capacity(), 22);
}

TEST(TIMapTest, GetOfAbsentKeyWithoutHandlerIsEmptyAndInsertsNothing) {
    TIMap m;
    // Starts non-empty, so the check below shows that Get clears the output when the key is
    // absent.
    rtl::Variant v(5);
    m.Get(1, v);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(m.Count(), 0);
}

struct MissingCase {
    const char* name;
    bool handlerFills;
    bool expectInserted;
};

TEST(TIMapTest, MissingHandlerTable) {
    const MissingCase cases[] = {
        {"handler leaves the value empty: nothing inserted", false, false},
        {"handler fills the value: inserted", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIMap m;
        int calls = 0;
        m.OnMissing = [&](std::int32_t key, rtl::Variant& value) {
            ++calls;
            // Key 21 yields 42, a value that can only have come from this handler.
            if (c.handlerFills) value = rtl::Variant(key * 2);
        };
        rtl::Variant v;
        m.Get(21, v);
        // One Get asks the handler once, whether or not it supplies a value.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(m.IncludesKey(21), c.expectInserted);
        EXPECT_EQ(v.IsEmpty(), !c.handlerFills);
        if (c.handlerFills) {
            EXPECT_EQ(IntOf(v), 42);
        }
    }
}

TEST(TIMapTest, MissingHandlerThatRaisesInsertsNothing) {
    TIMap m;
    m.OnMissing = [](std::int32_t, rtl::Variant&) { throw rtl::Exception("boom"); };
    rtl::Variant v;
    // The handler's exception passes through Get to the caller, and no half-made entry for key 1
    // remains.
    EXPECT_THROW(m.Get(1, v), rtl::Exception);
    EXPECT_EQ(m.Count(), 0);
}

TEST(TIMapTest, GetIfAbsentPutAndReturn) {
    TIMap m;
    rtl::Variant r;
    m.GetIfAbsentPut(1, rtl::Variant(10), r);
    EXPECT_EQ(IntOf(r), 10);
    // Key 1 is already present, so the offered 11 is dropped and the stored 10 comes back.
    m.GetIfAbsentPut(1, rtl::Variant(11), r);
    EXPECT_EQ(IntOf(r), 10);
    // Unlike GetIfAbsentPut, this hands back the fallback without storing it, so key 2 stays
    // absent.
    m.GetIfAbsentReturn(2, rtl::Variant(99), r);
    EXPECT_EQ(IntOf(r), 99);
    EXPECT_FALSE(m.IncludesKey(2));
    m.GetIfAbsentReturn(1, rtl::Variant(99), r);
    EXPECT_EQ(IntOf(r), 10);
}

TEST(TIMapTest, RemoveKeyIndexAll) {
    TIMap m;
    m.RemoveIndex(0);  // empty map: nothing happens
    for (int i = 1; i <= 4; ++i) m.Put(i, rtl::Variant(i));
    // Keys go from 1, 2, 3, 4 to 1, 3, 4; removing the absent 9 changes nothing; removing index 0
    // drops key 1 and leaves 3, 4.
    m.RemoveKey(2);
    m.RemoveKey(9);
    m.RemoveIndex(0);
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.KeyAtIndex(0), 3);
    rtl::Variant v;
    m.ValueAtIndex(1, v);
    EXPECT_EQ(IntOf(v), 4);
    m.RemoveAll();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Capacity(), 4);
}

TEST(TIMapTest, BuiltInCursor) {
    TIMap m;
    // Reset reports whether there is anything to walk, so an empty map returns false.
    EXPECT_FALSE(m.Reset());
    m.Put(1, rtl::Variant(10));
    m.Put(2, rtl::Variant(20));
    m.Put(3, rtl::Variant(30));
    rtl::Variant v;
    try {
        m.CurValue(v);
        // FAIL leaves the test at once, so a CurValue that returns normally cannot be taken for
        // the expected exception.
        FAIL() << "CurValue before Next must raise";
    } catch (const rtl::Exception& e) {
        // The text gives the valid positions as a half-open range, with the count of 3 as its
        // upper end.
        EXPECT_STREQ(e.what(), "Invalid iter id: out of bounds [0:3)");
    }
    ASSERT_TRUE(m.Reset());
    std::vector<std::int32_t> keys;
    while (m.Next()) {
        keys.push_back(m.CurKey());
        m.CurValue(v);
        // Writing through the cursor changes a value but not a key, so the walk goes on
        // undisturbed. The values become 11, 21 and 31.
        m.SetCurValue(rtl::Variant(IntOf(v) + 1));
    }
    EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3}));
    // Once Next has returned false the cursor is past the last entry, and both reading and writing
    // through it raise.
    EXPECT_THROW(m.CurKey(), rtl::Exception);
    EXPECT_THROW(m.SetCurValue(rtl::Variant(0)), rtl::Exception);
    // Locate puts the cursor right on the entry, so it can be read without a Next. Value 21 is the
    // one written during the walk.
    EXPECT_TRUE(m.Locate(2));
    m.CurValue(v);
    EXPECT_EQ(IntOf(v), 21);
    EXPECT_FALSE(m.Locate(7));
    EXPECT_EQ(m.CurKey(), 2);  // a failed Locate leaves the cursor
}

TEST(TIMapTest, IteratorWalksAll) {
    TIMap m;
    EXPECT_TRUE(m.Iterator().AtEnd());
    m.Put(5, rtl::Variant(50));
    m.Put(4, rtl::Variant(40));
    auto it = m.Iterator();
    // The iterator starts before the first entry, so Next must come before the first read.
    EXPECT_FALSE(it.AtEnd());
    std::vector<std::int32_t> keys;
    rtl::Variant v;
    while (it.Next()) {
        keys.push_back(it.CurKey());
        it.CurValue(v);
        EXPECT_EQ(IntOf(v), it.CurKey() * 10);
    }
    EXPECT_TRUE(it.AtEnd());
    EXPECT_EQ(keys, (std::vector<std::int32_t>{4, 5}));
}

TEST(TIMapTest, GetKeyAtValueFindsFirstKeyInOrder) {
    TIMap m;
    m.Put(9, rtl::Variant(1));
    m.Put(3, rtl::Variant(2));
    m.Put(5, rtl::Variant(1));
    std::int32_t key = 0;
    EXPECT_TRUE(m.GetKeyAtValue(rtl::Variant(1), key));
    // Keys 5 and 9 both hold 1. The search goes by key order, not by order of insertion, so 5 wins
    // although 9 was put first.
    EXPECT_EQ(key, 5);
    EXPECT_FALSE(m.GetKeyAtValue(rtl::Variant(7), key));
}

TEST(TPtrIMapTest, AddressesRoundTripAndDispose) {
    TPtrIMap m;
    // Blocks the caller allocated; DisposeValues frees them (the leak
    // checker of the test build notices any it misses).
    void* a = std::malloc(16);
    void* b = std::malloc(32);
    m.PutPtr(1, a);
    m.PutPtr(2, b);
    m.PutPtr(3, nullptr);
    EXPECT_EQ(m.GetPtr(1), a);
    EXPECT_EQ(m.GetPtr(2), b);
    // A stored null and the absent key 4 both read as nullptr, so GetPtr alone cannot tell them
    // apart; the count at the end shows that key 3 has an entry.
    EXPECT_EQ(m.GetPtr(3), nullptr);
    EXPECT_EQ(m.GetPtr(4), nullptr);
    rtl::Variant v;
    m.Get(1, v);
    EXPECT_EQ(v.VType(), rtl::varInt64);  // a full address, not cut to 32 bits
    // The null under key 3 has to be tolerated here. Both blocks are gone afterwards, so a and b
    // must not be used again.
    m.DisposeValues();
    EXPECT_EQ(m.Count(), 3);  // entries stay
}

TEST(TIMapTest, ManyKeysAcrossBlocksCursorAndPositions) {
    std::mt19937 rng(77);
    TIMap m;
    std::map<std::int32_t, std::int64_t> ref;
    for (int i = 0; i < 6000; ++i) {
        // Keys run from -50000 to 49999. A key drawn twice keeps the later value in both maps.
        const auto k = static_cast<std::int32_t>(rng() % 100000) - 50000;
        m.Put(k, rtl::Variant(static_cast<long long>(i)));
        ref[k] = i;
    }
    // Every third key removed by position, the rest by key, some kept.
    for (int i = 0; i < 1500; ++i) {
        // Taking the remainder by the current size keeps the index valid while both maps shrink by
        // one entry per round.
        const auto index = static_cast<std::int32_t>(rng() % ref.size());
        auto it = std::next(ref.begin(), index);
        ASSERT_EQ(m.KeyAtIndex(index), it->first);
        if (i % 3 == 0) {
            m.RemoveIndex(index);
        } else {
            m.RemoveKey(it->first);
        }
        // Erased last, because RemoveKey still reads the key through this iterator.
        ref.erase(it);
    }
    ASSERT_EQ(m.Count(), static_cast<std::int32_t>(ref.size()));
    // The built-in cursor from a located key to the end.
    auto from = std::next(ref.begin(), static_cast<std::ptrdiff_t>(ref.size() / 3));
    ASSERT_TRUE(m.Locate(from->first));
    rtl::Variant v;
    for (auto it = from; it != ref.end(); ++it) {
        ASSERT_EQ(m.CurKey(), it->first);
        m.CurValue(v);
        ASSERT_EQ(v.IntValue(), it->second);
        // The last call steps past the final entry, which is why CurKey raises after the loop.
        m.Next();
    }
    EXPECT_THROW(m.CurKey(), rtl::Exception);
    // Positions, values and the first key holding a value.
    std::int32_t index = 0;
    for (const auto& [k, value] : ref) {
        ASSERT_EQ(m.KeyIndex(k), index++);
        std::int32_t found = 0;
        // Samples one entry in 401. Each value was put only once, so the key found must be exactly
        // k.
        if (index % 401 == 0) {
            ASSERT_TRUE(m.GetKeyAtValue(rtl::Variant(static_cast<long long>(value)), found));
            ASSERT_EQ(found, k);
        }
    }
}

TEST(TIMapTest, RandomizedAgainstStdMap) {
    std::mt19937 rng(7031);
    // Only 601 different keys over 20000 steps, so replacing, removing and missing a key all occur
    // often.
    std::uniform_int_distribution<std::int32_t> key(-300, 300);
    std::uniform_int_distribution<int> op(0, 9);
    TIMap m;
    std::map<std::int32_t, std::int64_t> ref;
    rtl::Variant v;
    for (int step = 0; step < 20000; ++step) {
        const std::int32_t k = key(rng);
        switch (op(rng)) {
            case 0: case 1: case 2: {
                // The generator yields up to 4294967295, so the value needs more than a signed
                // 32-bit Variant.
                const std::int64_t value = static_cast<std::int64_t>(rng());
                m.Put(k, rtl::Variant(static_cast<long long>(value)));
                ref[k] = value;
                break;
            }
            case 3: case 4:
                m.RemoveKey(k);
                ref.erase(k);
                break;
            case 5: {
                const std::int64_t value = step;
                rtl::Variant r;
                m.GetIfAbsentPut(k, rtl::Variant(static_cast<long long>(value)), r);
                // emplace keeps an existing entry just as GetIfAbsentPut does, so ins.first points
                // at the expected value in either case.
                auto ins = ref.emplace(k, value);
                ASSERT_EQ(r.IntValue(), ins.first->second);
                break;
            }
            default: {
                // v still holds the result of an earlier step, so the empty check also catches a
                // Get that leaves its output untouched.
                m.Get(k, v);
                auto it = ref.find(k);
                if (it == ref.end()) {
                    ASSERT_TRUE(v.IsEmpty());
                } else {
                    ASSERT_EQ(v.IntValue(), it->second);
                }
            }
        }
        ASSERT_EQ(m.Count(), static_cast<std::int32_t>(ref.size()));
    }
    std::int32_t i = 0;
    for (const auto& [k, value] : ref) {
        ASSERT_EQ(m.KeyAtIndex(i), k);
        m.ValueAtIndex(i, v);
        ASSERT_EQ(v.IntValue(), value);
        ++i;
    }
}

}  // namespace
}  // namespace core
