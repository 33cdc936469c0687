/*
 * Checks TObjMap, which keeps object pointers in ascending key order and, depending on a
 * constructor flag, either owns the objects or only refers to them. Most tests store Tracked
 * objects, whose static counter and set of freed ids show which objects were destroyed. The
 * fixture clears that record before each test and afterwards requires that no object is left
 * alive. The final test uses plain int pointers and compares the map with a std::map over random
 * operations.
 */
#include "core/containers/obj_map.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Counts live objects so tests see exactly which ones a map freed.
struct Tracked {
    static inline int live = 0;
    // A set, so an id freed twice appears once here; the live count is what would go negative.
    static inline std::set<int> freed;
    explicit Tracked(int id) : id(id) { ++live; }
    ~Tracked() {
        --live;
        freed.insert(id);
    }
    int id;
};

class TObjMapTest : public ::testing::Test {
protected:
    // The record is static and outlives a test, so leftovers of a failed test must not reach the
    // next one.
    void SetUp() override {
        Tracked::live = 0;
        Tracked::freed.clear();
    }
    // Runs after the test body's local maps are gone, so objects that an owning map should have
    // freed are already counted out.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

TEST_F(TObjMapTest, PutGetOrderAndGrowth) {
    TObjMap<Tracked> m(true);
    EXPECT_EQ(m.Capacity(), 4);
    const int order[] = {5, -3, 9, 0, 7};
    for (int k : order) m.Put(k, new Tracked(k));
    EXPECT_EQ(m.Capacity(), 10);
    ASSERT_EQ(m.Count(), 5);
    std::vector<TObjMapKey> keys;
    for (std::int32_t i = 0; i < m.Count(); ++i) keys.push_back(m.KeyAtIndex(i));
    EXPECT_EQ(keys, (std::vector<TObjMapKey>{-3, 0, 5, 7, 9}));
    EXPECT_EQ(m.Get(9)->id, 9);
    // Without an OnMissing handler, an absent key gives null and adds no entry, as the unchanged
    // count shows.
    EXPECT_EQ(m.Get(8), nullptr);
    EXPECT_EQ(m.Count(), 5);
}

struct PutCase {
    const char* name;
    bool owns;
    bool sameObject;
    bool expectOldFreed;
};

TEST_F(TObjMapTest, PutReplacementTable) {
    const PutCase cases[] = {
        {"owning map, same object under its key: kept", true, true, false},
        {"owning map, different object: old freed", true, false, true},
        {"non-owning map, different object: old kept", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse ids 1 and 2, so the record of the previous row has to go.
        Tracked::freed.clear();
        auto* old = new Tracked(1);
        // Holds the old object only for the non-owning row. In an owning row the map deletes it,
        // and a second owner would free it twice.
        std::unique_ptr<Tracked> keepAlive(c.owns ? nullptr : old);
        {
            TObjMap<Tracked> m(c.owns);
            m.Put(1, old);
            Tracked* replacement = c.sameObject ? old : new Tracked(2);
            // Same rule for the replacement: the test owns it only if the map does not and it is a
            // different object from old.
            std::unique_ptr<Tracked> replacementOwner(c.owns || c.sameObject ? nullptr : replacement);
            // Putting the same pointer again must not free it, or the map would keep a pointer to
            // a destroyed object.
            m.Put(1, replacement);
            EXPECT_EQ(Tracked::freed.count(1) == 1, c.expectOldFreed);
            EXPECT_EQ(m.Get(1), replacement);
        }
    }
}

TEST_F(TObjMapTest, ExtractLeavesObjectAliveAndOutOfTheMap) {
    auto m = std::make_unique<TObjMap<Tracked>>(true);
    m->Put(4, new Tracked(4));
    m->Put(6, new Tracked(6));
    // Extract hands the object to the caller even from an owning map, so it needs a new owner
    // here.
    std::unique_ptr<Tracked> got(m->Extract(4));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->id, 4);
    EXPECT_FALSE(m->IncludesKey(4));
    EXPECT_EQ(m->Extract(4), nullptr);
    m.reset();
    // Object 4 is still held by got, so the destroyed map may have freed only object 6.
    EXPECT_EQ(Tracked::freed, (std::set<int>{6}));
}

TEST_F(TObjMapTest, OnMissingInsertsNonNullOnly) {
    TObjMap<Tracked> m(true);
    int calls = 0;
    m.OnMissing = [&](TObjMapKey key) -> void* {
        ++calls;
        return key > 0 ? new Tracked(static_cast<int>(key)) : nullptr;
    };
    EXPECT_EQ(m.Get(-1), nullptr);
    EXPECT_EQ(m.Count(), 0);
    Tracked* t = m.Get(3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(m.Get(3), t);
    // Asked once for -1 and once for the first Get(3). The second Get(3) finds the stored object
    // and skips the handler.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m.Count(), 1);
}

TEST_F(TObjMapTest, GetIfAbsentPutAndFactoryFailure) {
    TObjMap<Tracked> m(true);
    Tracked* a = m.GetIfAbsentPut(2, [](TObjMapKey k) { return new Tracked(static_cast<int>(k)); });
    // Key 2 is present, so the factory must not run; running it would record a failure.
    EXPECT_EQ(m.GetIfAbsentPut(2, [](TObjMapKey) -> Tracked* { ADD_FAILURE(); return nullptr; }), a);
    EXPECT_THROW(m.GetIfAbsentPut(5, [](TObjMapKey) -> Tracked* { throw rtl::Exception("no"); }),
                 rtl::Exception);
    // The exception left no empty entry behind for key 5.
    EXPECT_FALSE(m.IncludesKey(5));
    EXPECT_EQ(m.Count(), 1);
    // A factory that inserts other keys moves the reserved slot.
    Tracked* c = m.GetIfAbsentPut(10, [&m](TObjMapKey k) {
        m.Put(1, new Tracked(1));
        m.Put(0, new Tracked(0));
        return new Tracked(static_cast<int>(k));
    });
    // Keys end up as 0, 1, 2, 10. Key 10 belonged at index 1 before the factory ran and at index 3
    // after it, so the object has to be stored at the new position.
    EXPECT_EQ(m.Get(10), c);
    EXPECT_EQ(m.Get(1)->id, 1);
    EXPECT_EQ(m.GetIfAbsentReturn(42, a), a);
}

TEST_F(TObjMapTest, RemovalFreesOnlyWhenOwning) {
    // Lives on the stack, so a non-owning map must never delete it.
    Tracked keep(100);
    {
        TObjMap<Tracked> borrowed(false);
        borrowed.Put(1, &keep);
        borrowed.RemoveKey(1);
        borrowed.Put(1, &keep);
        borrowed.RemoveAll();
        EXPECT_EQ(borrowed.Count(), 0);
    }
    EXPECT_EQ(Tracked::freed.count(100), 0u);
    TObjMap<Tracked> owned(true);
    for (int i = 0; i < 4; ++i) owned.Put(i, new Tracked(i));
    // Frees object 1 and leaves keys 0, 2 and 3, so index 0 below is key 0.
    owned.RemoveKey(1);
    owned.RemoveIndex(0);
    EXPECT_EQ(Tracked::freed, (std::set<int>{0, 1}));
    owned.RemoveAll();
    EXPECT_EQ(Tracked::freed, (std::set<int>{0, 1, 2, 3}));
    // Id 1 is already in the record, which would blur the check of FreeValues.
    Tracked::freed.clear();
    {
        TObjMap<Tracked> notOwning(false);
        notOwning.Put(1, new Tracked(1));
        notOwning.FreeValues();  // frees even without ownership
        EXPECT_EQ(notOwning.Count(), 0);
    }
    EXPECT_EQ(Tracked::freed, (std::set<int>{1}));
}

TEST_F(TObjMapTest, CheckedAccessAndIndexWalk) {
    TObjMap<Tracked> m(true);
    EXPECT_THROW(m.KeyAt(0), rtl::Exception);
    m.Put(1, new Tracked(1));
    m.Put(2, new Tracked(2));
    EXPECT_EQ(m.ObjectAt(1)->id, 2);
    // With two entries the valid indexes are 0 and 1; these are the nearest ones outside on either
    // side.
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        try {
            m.ValueAt(bad);
            FAIL();
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid index");
        }
        EXPECT_THROW(m.KeyAt(bad), rtl::Exception);
    }
    // An arbitrary start value, to show that StartIndex overwrites it.
    std::int32_t index = 99;
    ASSERT_TRUE(m.StartIndex(index));
    EXPECT_EQ(index, -1);
    // NextIndex advances before each read, so starting from -1 the first key read is at index 0.
    std::vector<TObjMapKey> keys;
    while (m.NextIndex(index)) keys.push_back(m.KeyAtIndex(index));
    EXPECT_EQ(keys, (std::vector<TObjMapKey>{1, 2}));
    TObjMap<Tracked> empty;
    EXPECT_FALSE(empty.StartIndex(index));
}

TEST_F(TObjMapTest, IteratorWithReset) {
    TObjMap<Tracked> m(true);
    m.Put(7, new Tracked(7));
    m.Put(3, new Tracked(3));
    auto it = m.Iterator();
    std::vector<int> ids;
    while (it.Next()) ids.push_back(it.CurObject()->id);
    EXPECT_TRUE(it.AtEnd());
    // Goes back to before the first entry, so Next must be called again before reading.
    it.Reset();
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.CurKey(), 3);
    EXPECT_EQ(ids, (std::vector<int>{3, 7}));
}

TEST_F(TObjMapTest, PackShrinksToCount) {
    TObjMap<Tracked> m(true);
    for (int i = 0; i < 5; ++i) m.Put(i, new Tracked(i));
    EXPECT_EQ(m.Capacity(), 10);
    m.Pack();
    EXPECT_EQ(m.Capacity(), 5);
    m.Put(9, new Tracked(9));
    // Packing left no spare slot, so the next Put grows from a count of 5 to 2 * 5 + 2 = 12.
    EXPECT_EQ(m.Capacity(), 12);
    EXPECT_EQ(m.Get(4)->id, 4);
}

// A map keyed by object addresses must keep addresses that share their low
// 32 bits apart.
TEST_F(TObjMapTest, AddressKeysKeepAllBits) {
    TObjMap<Tracked> m(false);
    Tracked a(1), b(2);
    // Both keys have 0x10 in their low 32 bits. Cut to 32 bits they would be one key, and the
    // second Put would replace the first.
    const TObjMapKey k1 = static_cast<TObjMapKey>(0x100000010LL);
    const TObjMapKey k2 = static_cast<TObjMapKey>(0x200000010LL);
    m.Put(k1, &a);
    m.Put(k2, &b);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Get(k1), &a);
    EXPECT_EQ(m.Get(k2), &b);
    m.RemoveAll();
}

// Subclasses may substitute the objects the lookups return.
class SubstitutingMap : public TObjMap<Tracked> {
public:
    explicit SubstitutingMap(Tracked* stand) : TObjMap<Tracked>(false), stand_(stand) {}
    // Ignores its argument and returns one fixed object, so a lookup that bypassed this method
    // would show the stored object instead.
    void* RetreiveObject(std::int32_t) const override { return stand_; }

private:
    Tracked* stand_;
};

TEST_F(TObjMapTest, LookupsGoThroughRetreiveObject) {
    Tracked real(1), stand(2);
    SubstitutingMap m(&stand);
    m.Put(1, &real);
    EXPECT_EQ(m.Get(1), &stand);
    EXPECT_EQ(m.ObjectAt(0), &stand);
    // Key 1 is present, so the result comes through the override and not from the null fallback.
    EXPECT_EQ(m.GetIfAbsentReturn(1, nullptr), &stand);
    auto it = m.Iterator();
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.CurObject(), &stand);
}

TEST(TObjMapRandomTest, RandomizedAgainstStdMap) {
    std::mt19937 rng(99173);
    std::uniform_int_distribution<int> key(-150, 150);
    std::uniform_int_distribution<int> op(0, 9);
    // The pool owns the ints. One pointer may sit under several keys at once, so an owning map
    // would free it more than once.
    std::vector<std::unique_ptr<int>> pool;
    for (int i = 0; i < 64; ++i) pool.push_back(std::make_unique<int>(i));
    TObjMap<int> m(false);
    std::map<TObjMapKey, int*> ref;
    for (int step = 0; step < 20000; ++step) {
        const TObjMapKey k = key(rng);
        int* obj = pool[rng() % pool.size()].get();
        switch (op(rng)) {
            case 0: case 1: case 2:
                m.Put(k, obj);
                ref[k] = obj;
                break;
            case 3:
                m.RemoveKey(k);
                ref.erase(k);
                break;
            case 4: {
                int* got = m.Extract(k);
                auto it = ref.find(k);
                // Compared before the reference entry is erased, since it still points at that
                // entry.
                ASSERT_EQ(got, it == ref.end() ? nullptr : it->second);
                if (it != ref.end()) ref.erase(it);
                break;
            }
            default: {
                auto it = ref.find(k);
                ASSERT_EQ(m.Get(k), it == ref.end() ? nullptr : it->second);
                // Also confirms that the Get just before did not insert the missing key.
                ASSERT_EQ(m.IncludesKey(k), it != ref.end());
            }
        }
        ASSERT_EQ(m.Count(), static_cast<std::int32_t>(ref.size()));
    }
    // The final pass checks key order and stored pointers by position, which the lookups by key do
    // not cover.
    std::int32_t i = 0;
    for (const auto& [k, obj] : ref) {
        ASSERT_EQ(m.KeyAtIndex(i), k);
        ASSERT_EQ(m.ValueAtIndex(i), obj);
        ++i;
    }
}

}  // namespace
}  // namespace core
