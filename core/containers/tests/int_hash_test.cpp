/*
 * Checks the integer-keyed hashes: the key hash, the steps in which the table grows, probing and
 * the repair of chains after a removal, slot walks, ownership, creation on demand and locking.
 * Several tests name exact slots. They pick keys by home slot for a table of 11, the length the
 * first insertion gives, and assert that length, since a longer table would scatter the keys. Obj
 * counts its live instances to make frees visible, and the last test compares a long random run
 * with std::unordered_map.
 */
#include "core/containers/int_hash.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace core {
namespace {

struct Obj {
    // Constructions minus destructions. The count is shared by all tests, so one that compares it
    // sets it to 0 first.
    static inline int live = 0;
    explicit Obj(int v) : value(v) { ++live; }
    ~Obj() { --live; }
    int value;
};

// Keys whose home slot in a table of `length` slots is `home`.
std::vector<std::int32_t> KeysWithHome(std::uint32_t home, std::uint32_t length, int n) {
    std::vector<std::int32_t> keys;
    // Tries 1, 2, 3 and so on, so the keys are distinct and the same on each run. home must be
    // below length: no remainder could equal it otherwise, and the search would not end.
    for (std::int32_t k = 1; static_cast<int>(keys.size()) < n; ++k) {
        if (TBasicIHash::IntKeyHash(k) % length == home) keys.push_back(k);
    }
    return keys;
}

TEST(TIHashTest, HashOfKeyIsGoldenRatioProduct) {
    EXPECT_EQ(TBasicIHash::IntKeyHash(0), 0u);
    EXPECT_EQ(TBasicIHash::IntKeyHash(1), 0x9E3779B1u);
    EXPECT_EQ(TBasicIHash::IntKeyHash(2), 0x3C6EF362u);  // wraps modulo 2^32
    // The key is multiplied as unsigned, so -1 gives 2^32 - 0x9E3779B1.
    EXPECT_EQ(TBasicIHash::IntKeyHash(-1), 0x61C8864Fu);
}

TEST(TIHashTest, TableGrowsByAFifth) {
    TIPtrHash h;
    EXPECT_EQ(h.TableLength(), 0);
    struct Step {
        int keys;
        int length;
    };
    // Each growth multiplies the length by 6/5 and drops the fraction: 11 becomes 13, then 15, 18,
    // 21 and 25. The pairs lie on both sides of a step: nine keys still fit 11 slots, the tenth
    // forces 13.
    const Step steps[] = {{1, 11}, {9, 11}, {10, 13}, {11, 13}, {12, 15}, {13, 15},
                          {14, 18}, {15, 18}, {16, 21}, {20, 25}};
    int inserted = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.keys);
        while (inserted < s.keys) h.Put(inserted++ * 7, nullptr);
        EXPECT_EQ(h.TableLength(), s.length);
    }
    EXPECT_EQ(h.GetCapacity(), 25 * 5 / 6);
}

// The home slot is hash % length for every hash, the extremes included, and
// for every table length, however the remainder is computed.
TEST(TIHashTest, HomeSlotIsHashModuloLength) {
    const std::int32_t keys[] = {0, 1, -1, 2, INT32_MIN, INT32_MAX, static_cast<std::int32_t>(0xF174D0AFu) /* hash 0xFFFFFFFF */, 12345};
    for (const std::int32_t capacity : {0, 9, 10, 100, 1000, 65536, 1000003}) {
        for (const std::int32_t key : keys) {
            SCOPED_TRACE(std::to_string(capacity) + " / " + std::to_string(key));
            // A fresh table for each pair holds a single entry, so nothing can have pushed it out
            // of its home slot, and the first slot the walk finds is that home.
            TIPtrHash h;
            h.SetCapacity(capacity);
            h.Put(key, nullptr);
            std::int32_t slot = TBasicHash::FirstIndex();
            ASSERT_TRUE(h.NextIndex(slot));
            EXPECT_EQ(static_cast<std::uint32_t>(slot),
                      TBasicIHash::IntKeyHash(key) % static_cast<std::uint32_t>(h.TableLength()));
            EXPECT_TRUE(h.IncludesKey(key));
        }
    }
    EXPECT_EQ(TBasicIHash::IntKeyHash(static_cast<std::int32_t>(0xF174D0AFu)), 0xFFFFFFFFu);
}

// Keys whose hashes share their top 16 bits look alike to a slot; the
// entries' own hashes and keys tell them apart, through growth and removals.
TEST(TIHashTest, KeysWithTheSameTopHashBitsStayApart) {
    // The key of a hash: the hash times the inverse of the multiplier.
    std::uint32_t inverse = 0x9E3779B1u;
    // Each round doubles the number of correct low bits. An odd number is its own inverse modulo
    // 8, so 3 bits are right at the start, then 6, 12, 24 and 48: four rounds would cover 32 bits.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
    ASSERT_EQ(inverse * 0x9E3779B1u, 1u);
    std::vector<std::int32_t> keys;
    // The largest low part is 399 * 97 = 38703, which fits in 16 bits, so the top half stays ABCD
    // and all 400 hashes differ.
    for (std::uint32_t low = 0; low < 400; ++low) keys.push_back(static_cast<std::int32_t>((0xABCD0000u | (low * 97)) * inverse));
    TIPtrHash h;
    int values[400];
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(TBasicIHash::IntKeyHash(keys[i]) >> 16, 0xABCDu);
        h.Put(keys[i], &values[i]);
    }
    // Removes indexes 0, 3, ... 399, which are 134 keys.
    for (size_t i = 0; i < keys.size(); i += 3) ASSERT_TRUE(h.Remove(keys[i]));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(h.Lookup(keys[i]), i % 3 == 0 ? nullptr : &values[i]) << i;
    }
    EXPECT_EQ(h.Count(), 400 - 134);
}

TEST(TIHashTest, NeverFilledHashAnswersNone) {
    // The table has length 0 until the first insertion, so these calls must answer before they
    // take a remainder by the length.
    TIPtrHash h;
    EXPECT_EQ(h.Lookup(5), nullptr);
    EXPECT_FALSE(h.Remove(5));
    EXPECT_FALSE(h.IncludesKey(5));
    std::int32_t i = TBasicHash::FirstIndex();
    EXPECT_FALSE(h.NextIndex(i));
    EXPECT_THROW(h.Remove(5, true), EHashKeyNotFoundError);
}

TEST(TIHashTest, CollidingKeysStayReachableAfterRemovals) {
    TIPtrHash h;
    // All three share home slot 4 and so fill 4, 5 and 6. A search starts at the home slot and
    // ends at an empty one, so a hole left at 4 would hide the other two.
    const auto keys = KeysWithHome(4, 11, 3);
    int values[3];
    for (int i = 0; i < 3; ++i) h.Put(keys[i], &values[i]);
    ASSERT_EQ(h.TableLength(), 11);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.Lookup(keys[i]), &values[i]);
    EXPECT_TRUE(h.Remove(keys[0]));
    EXPECT_EQ(h.Lookup(keys[0]), nullptr);
    EXPECT_EQ(h.Lookup(keys[1]), &values[1]);
    EXPECT_EQ(h.Lookup(keys[2]), &values[2]);
    // The chain moved back: the first survivor now sits in the home slot.
    EXPECT_EQ(h.ValueAt(4), &values[1]);
}

TEST(TIHashTest, RemovalInAChainThatWrapsPastTheEnd) {
    TIPtrHash h;
    // Four keys homed at the last slot occupy 10, 0, 1, 2; one homed at 0
    // lands behind them at 3.
    const auto tail = KeysWithHome(10, 11, 4);
    const auto atZero = KeysWithHome(0, 11, 1);
    int values[5];
    for (int i = 0; i < 4; ++i) h.Put(tail[i], &values[i]);
    h.Put(atZero[0], &values[4]);
    ASSERT_EQ(h.TableLength(), 11);
    EXPECT_EQ(h.ValueAt(3), &values[4]);
    EXPECT_TRUE(h.Remove(tail[1]));  // the middle of the chain, in slot 0
    // The hole at slot 0 lies in the middle of the chain: the entries behind it must close up, or
    // a search from slot 10 would end there.
    for (int i : {0, 2, 3}) EXPECT_EQ(h.Lookup(tail[i]), &values[i]) << i;
    EXPECT_EQ(h.Lookup(atZero[0]), &values[4]);
    EXPECT_EQ(h.Count(), 4);
    // Now the hole is in the last slot. Keys homed at 10 may move back into it across the table's
    // end, but the one homed at 0 may not: its search starts at 0 and would not reach slot 10.
    EXPECT_TRUE(h.Remove(tail[0]));  // the chain's head at slot 10
    for (int i : {2, 3}) EXPECT_EQ(h.Lookup(tail[i]), &values[i]) << i;
    EXPECT_EQ(h.Lookup(atZero[0]), &values[4]);
}

struct IterCase {
    const char* name;
    std::int32_t index;
    const char* message;
};

TEST(TIHashTest, ValueAtErrorsTable) {
    TIPtrHash h;
    int v;
    // A key homed at 0 leaves slot 3 empty, so an index inside the table with no entry is told
    // apart from one outside 0 to 10.
    const auto keys = KeysWithHome(0, 11, 1);
    h.Put(keys[0], &v);
    ASSERT_EQ(h.TableLength(), 11);
    const IterCase cases[] = {
        {"empty slot", 3, "Hash iter index 3 invalid. No entry at that index"},
        {"beyond the table", 20, "Hash iter index 20 is out of bonuds [0:10]"},
        {"negative", -1, "Hash iter index -1 is out of bonuds [0:10]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            h.ValueAt(c.index);
            FAIL();
        } catch (const EHashInvalidIterIndex& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(h.ValueAt(0), &v);
}

TEST(TIHashTest, SlotWalkVisitsEveryEntryOnce) {
    TIHash<Obj> h(true);
    std::set<int> expected;
    // Fourteen keys, negative ones included, which is more than 11 slots take, so the walk runs
    // over a table that has been rebuilt.
    for (int k = -20; k < 20; k += 3) {
        h.Put(k, new Obj(k));
        expected.insert(k);
    }
    std::set<int> seen;
    std::int32_t i = TBasicHash::FirstIndex();
    while (h.NextIndex(i)) seen.insert(h.ValueAt(i)->value);
    EXPECT_EQ(seen, expected);
    // A walk that has ended stays ended when asked again.
    EXPECT_FALSE(h.NextIndex(i));
}

TEST(TIHashTest, PutValueOwnership) {
    Obj::live = 0;
    {
        TIHash<Obj> h(true);
        auto* a = new Obj(1);
        h.PutValue(1, a);
        h.PutValue(1, a);  // same object: not freed
        EXPECT_EQ(Obj::live, 1);
        EXPECT_EQ(h.Lookup(1), a);
        EXPECT_EQ(h.Put(1, new Obj(2))->value, 2);  // another: old freed
        EXPECT_EQ(Obj::live, 1);
        h.Put(2, new Obj(3));
        EXPECT_TRUE(h.Remove(2));
        EXPECT_EQ(Obj::live, 1);
        h.Put(3, new Obj(4));
        h.Clear(true);
        EXPECT_EQ(Obj::live, 0);
        // The objects are gone but the table keeps its 11 slots.
        EXPECT_EQ(h.TableLength(), 11);
        // Left inside on purpose: the destructor has to free it.
        h.Put(4, new Obj(5));
    }
    EXPECT_EQ(Obj::live, 0);
    Obj kept(9);
    {
        TIHash<Obj> borrowed(false);
        borrowed.Put(1, &kept);
        // Replacing must not delete kept, which lives on the stack. The new object is not the
        // map's either, so the test deletes it, and the one instance counted at the end is kept.
        borrowed.Put(1, new Obj(10));
        delete borrowed.Lookup(1);
    }
    EXPECT_EQ(Obj::live, 1);
}

TEST(TIHashTest, GetOrCreate) {
    TIHash<Obj> h(true);
    // With no handler set, an absent key is an error.
    EXPECT_THROW(h.GetOrCreate(1), EHashKeyNotFoundError);
    try {
        h.GetOrCreate(77);
    } catch (const EHashKeyNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Key 77 not found in hash");
    }
    int calls = 0;
    // The thirty insertions make any slot or entry found before the call stale, so the new object
    // must be stored by a fresh search. The second GetOrCreate finds it, hence a single call.
    h.OnMissing = [&](std::int32_t key) {
        ++calls;
        // Inserting while the handler runs may rebuild the table.
        for (int k = 100; k < 130; ++k) h.Put(k, new Obj(k));
        return new Obj(key);
    };
    Obj* o = h.GetOrCreate(5);
    EXPECT_EQ(o->value, 5);
    EXPECT_EQ(h.GetOrCreate(5), o);
    EXPECT_EQ(h.Lookup(5), o);
    EXPECT_EQ(calls, 1);
    // A handler that throws must leave no entry for the key behind.
    h.OnMissing = [](std::int32_t) -> Obj* { throw rtl::Exception("no"); };
    EXPECT_THROW(h.GetOrCreate(6), rtl::Exception);
    EXPECT_FALSE(h.IncludesKey(6));
}

TEST(TIHashTest, SetCapacityRebuildsAndKeepsEntries) {
    TIPtrHash h;
    int v[30];
    for (int i = 0; i < 30; ++i) h.Put(i, &v[i]);
    h.SetCapacity(100);
    // 100 * 6 / 5 = 120 slots. Asking for 0 further down shrinks the table only to what its 30
    // entries need, 30 * 6 / 5 = 36.
    EXPECT_EQ(h.TableLength(), 120);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(h.Lookup(i), &v[i]);
    h.SetCapacity(0);  // never below the count
    EXPECT_EQ(h.TableLength(), 36);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(h.Lookup(i), &v[i]);
}

TEST(TIFltHashTest, GetPutDecAt) {
    TIFltHash h;
    EXPECT_THROW(h.Get(1), EHashKeyNotFoundError);
    // DecAt counts an absent key as 0 and returns the new value: 0 - 2.5 = -2.5, then -3.0. Get,
    // by contrast, throws for an absent key.
    EXPECT_DOUBLE_EQ(h.DecAt(1, 2.5), -2.5);
    EXPECT_DOUBLE_EQ(h.DecAt(1, 0.5), -3.0);
    EXPECT_DOUBLE_EQ(h.Put(2, 10.0), 10.0);
    EXPECT_DOUBLE_EQ(h.DecAt(2, 4.0), 6.0);
    EXPECT_DOUBLE_EQ(h.Get(2), 6.0);
}

TEST(TLockableIHashTest, CallersSerialiseThroughLock) {
    TLockableIPtrHash h;
    auto worker = [&h](int base) {
        for (int i = 0; i < 2000; ++i) {
            h.Lock();
            h.Put(base + i, nullptr);
            h.Lock();  // re-entrant, like the critical section it replaces
            h.Unlock();
            h.Unlock();
        }
    };
    // The two key ranges do not overlap, so 2 * 2000 entries must be there at the end; an
    // insertion lost to a race would lower the count.
    std::thread a(worker, 0), b(worker, 100000);
    a.join();
    b.join();
    EXPECT_EQ(h.Count(), 4000);
    TLockableIHash<Obj> owned(true);
    owned.Lock();
    owned.Put(1, new Obj(1));
    owned.Unlock();
}

TEST(TIHashTest, RandomizedAgainstUnorderedMap) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(31337);
    // Only 1001 different keys, so that puts, removals and look-ups often meet the same one. Each
    // 97th step takes a key from the whole 32-bit range instead.
    std::uniform_int_distribution<std::int32_t> key(-500, 500);
    std::uniform_int_distribution<int> op(0, 9);
    TIPtrHash h;
    std::unordered_map<std::int32_t, void*> ref;
    std::vector<int> storage(64);
    for (int step = 0; step < 40000; ++step) {
        const std::int32_t k = (step % 97 == 0) ? static_cast<std::int32_t>(rng()) : key(rng);
        switch (op(rng)) {
            case 0: case 1: case 2: case 3: {
                void* p = &storage[rng() % storage.size()];
                h.Put(k, p);
                ref[k] = p;
                break;
            }
            case 4: case 5: case 6:
                // Both sides remove the key here, and both must agree on whether it was present.
                ASSERT_EQ(h.Remove(k), ref.erase(k) == 1);
                break;
            default: {
                auto it = ref.find(k);
                ASSERT_EQ(h.Lookup(k), it == ref.end() ? nullptr : it->second);
            }
        }
        ASSERT_EQ(h.Count(), static_cast<std::int32_t>(ref.size()));
        if (h.Count() > 0) {
            // The table must be long enough for its count after each step, whatever mix of puts
            // and removals led there.
            ASSERT_LE(TBasicHash::CalcCapacity(h.Count()), h.TableLength());
        }
    }
    std::int32_t i = TBasicHash::FirstIndex();
    std::size_t walked = 0;
    while (h.NextIndex(i)) {
        const auto* e = h.EntryAt(i);
        // at throws for a key the reference does not hold; the count of visited slots then shows
        // whether an entry was skipped.
        ASSERT_EQ(ref.at(e->key.intKey), e->value);
        ++walked;
    }
    EXPECT_EQ(walked, ref.size());
}

}  // namespace
}  // namespace core
