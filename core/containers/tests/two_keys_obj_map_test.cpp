/*
 * Checks a map that finds objects by a pair of integer keys: storing and removing, creation on
 * demand, ownership, and the order of iteration. The objects count themselves in an integer owned
 * by each test, so a test can tell which steps free them. Ids are built from the two keys, which
 * lets one number show that the right pair was reached.
 */
#include "core/containers/two_keys_obj_map.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

class TCounted : public rtl::TObject {
public:
    // The counter is used again by the destructor, so it must outlive the object; the tests
    // declare it before the map.
    TCounted(int id, int* alive) : id(id), alive_(alive) { ++*alive_; }
    ~TCounted() override { --*alive_; }
    int id;

private:
    int* alive_;
};

// Gives -1 for null, so a missing object fails a comparison instead of crashing. The cast is
// unchecked and needs a TCounted.
int IdOf(rtl::TObject* o) { return o ? static_cast<TCounted*>(o)->id : -1; }

TEST(TwoKeysObjMapTest, PutGetRemove)
{
    int alive = 0;
    TTwoKeysObjMap map;
    EXPECT_TRUE(map.OwnsObjects());
    map.Put(2, 20, new TCounted(220, &alive));
    map.Put(1, 10, new TCounted(110, &alive));
    map.Put(2, 10, new TCounted(210, &alive));
    // Three objects but two distinct first keys: Count reports the first keys.
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Key1At(0), 1);
    EXPECT_EQ(map.Key1At(1), 2);
    EXPECT_EQ(map.InnerOf(2)->Count(), 2);
    EXPECT_EQ(IdOf(map.Get(2, 10)), 210);
    // Without a factory a missing pair is null and no inner map appears.
    EXPECT_EQ(map.Get(3, 1), nullptr);
    EXPECT_EQ(map.InnerOf(3), nullptr);
    EXPECT_EQ(map.Count(), 2);
    // Remove forgets without freeing.
    rtl::TObject* kept = map.Get(1, 10);
    map.Remove(1, 10);
    EXPECT_EQ(map.Get(1, 10), nullptr);
    EXPECT_EQ(alive, 3);
    delete kept;
    EXPECT_EQ(alive, 2);
}

TEST(TwoKeysObjMapTest, FactoryAndOwnership)
{
    int alive = 0;
    {
        TTwoKeysObjMap map;
        int calls = 0;
        map.OnCreate = [&](TObjMapKey k1, TObjMapKey k2) -> rtl::TObject* {
            ++calls;
            return k2 == 0 ? nullptr : new TCounted(static_cast<int>(k1 * 100 + k2), &alive);
        };
        EXPECT_EQ(IdOf(map.Get(5, 7)), 507);
        // The second Get finds the stored object, so calls stays at 1.
        EXPECT_EQ(IdOf(map.Get(5, 7)), 507);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(map.Get(6, 0), nullptr);  // a null answer is not stored
        EXPECT_EQ(map.InnerOf(6), nullptr);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);  // destroyed with the map

    // Lives on the stack, so the map below must give up ownership before it is destroyed.
    TCounted outside(1, &alive);
    {
        TTwoKeysObjMap map;
        map.SetOwnsObjects(false);
        map.Put(1, 1, &outside);
    }
    EXPECT_EQ(alive, 1);
}

TEST(TwoKeysObjMapTest, IteratorWalksInKeyOrder)
{
    int alive = 0;
    TTwoKeysObjMap map;
    // On an empty map the first Next already ends the walk.
    auto empty = map.Iterator();
    EXPECT_FALSE(empty->Next());
    EXPECT_EQ(empty->Current(), nullptr);
    map.Put(2, 2, new TCounted(22, &alive));
    map.Put(1, 3, new TCounted(13, &alive));
    map.Put(2, 1, new TCounted(21, &alive));
    map.Put(1, 1, new TCounted(11, &alive));
    auto it = map.Iterator();
    EXPECT_EQ(it->Current(), nullptr);
    std::string walked;
    while (it->Next()) walked += std::to_string(IdOf(it->Current())) + " ";
    EXPECT_EQ(walked, "11 13 21 22 ");
    EXPECT_FALSE(it->Next());
    EXPECT_EQ(it->Current(), nullptr);
}

}  // namespace
}  // namespace core
