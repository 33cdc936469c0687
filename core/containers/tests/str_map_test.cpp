/*
 * Checks a string-keyed object map: which spellings count as one key, how keys are ordered, and
 * who frees the objects. Most tests put objects in and then read them back by key, by index or
 * through an iterator. The larger tests compare the answers with a sorted vector or a std::map
 * built from the same keys. Item::live is shared by all the tests in the process, so a test that
 * leaves an item undestroyed would disturb the counts read by later ones.
 */
#include "core/containers/str_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {
namespace {

// Counts its living instances, so that a test can see whether the map freed an object. The
// implicit copy constructor would not raise the count, so items are handled by pointer.
struct Item {
    static inline int live = 0;
    explicit Item(int v) : value(v) { ++live; }
    ~Item() { --live; }
    int value;
};

struct KeyCase {
    const char* name;
    const char* first;
    const char* second;
    bool sameKey;
};

TEST(TStrMapTest, CaseInsensitiveKeysTable) {
    const KeyCase cases[] = {
        {"Latin case", "Pump", "PUMP", true},
        {"Cyrillic case", "Колонка", "КОЛОНКА", true},
        {"Ё and ё", "ЁЛКА", "ёлка", true},
        {"Ё is not Е", "ёлка", "елка", false},
        {"Е and е", "Ель", "еЛЬ", true},
        {"uppercase Ё is not uppercase Е", "ЁЖ", "ЕЖ", false},
        {"mixed scripts", "АИ-92 Euro", "аи-92 EURO", true},
        {"different texts", "abc", "abd", false},
        {"prefix is another key", "abc", "ab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An owning map per row: where the two keys match, the second Put frees Item 1, and the
        // rest go when the row ends.
        TStrMap<Item> m(true);
        m.Put(c.first, new Item(1));
        m.Put(c.second, new Item(2));
        EXPECT_EQ(m.Count(), c.sameKey ? 1 : 2);
        if (c.sameKey) {
            EXPECT_EQ(m.KeyAtIndex(0), c.first);  // case of the first insertion
            EXPECT_EQ(m.Get(c.first)->value, 2);
        }
    }
    // Checked after the loop, so it covers the items of every row.
    EXPECT_EQ(Item::live, 0);
}

TEST(TStrMapTest, KeyWithEmbeddedNulIsCutThere) {
    TStrMap<Item> m(true);
    // The explicit length 5 carries the NUL into the view; built from the bare literal, the view
    // would already stop at "ab".
    m.Put(std::string_view("ab\0cd", 5), new Item(1));
    EXPECT_EQ(m.KeyAtIndex(0), "ab");
    EXPECT_TRUE(m.IncludesKey("AB"));
    // The bytes after the NUL differ from those put in, yet the key is found, so lookups are cut
    // the same way as insertions.
    EXPECT_TRUE(m.IncludesKey(std::string_view("ab\0zz", 5)));
}

TEST(TStrMapTest, IndexCheckMessage) {
    TStrMap<Item> m;
    Item a(1), b(2), c(3);
    m.Put("a", &a);
    m.Put("b", &b);
    m.Put("c", &c);
    // Three keys have indexes 0 to 2, so 3 is the first past the end and -1 the nearest below.
    for (int bad : {3, -1}) {
        SCOPED_TRACE(bad);
        try {
            m.KeyAtIndex(bad);
            // FAIL returns from the test instead of throwing, so the catch below cannot swallow
            // it.
            FAIL();
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "strmap: индекс " + std::to_string(bad) + " вне дозволенных пределов");
        }
        EXPECT_THROW(m.ValueAtIndex(bad), rtl::Exception);
    }
}

TEST(TStrMapTest, OwnershipOnReplaceRemoveAllAndDestroy) {
    // The counter is static, so the test starts it from a known value before comparing exact
    // counts.
    Item::live = 0;
    {
        TStrMap<Item> m(true);
        auto* a = new Item(1);
        m.Put("x", a);
        // Freeing the old object here would leave the map holding a dangling pointer, since old
        // and new are the same.
        m.Put("X", a);  // same object: kept
        EXPECT_EQ(Item::live, 1);
        // The new item takes the count to 2 and freeing the old one brings it back to 1.
        m.Put("x", new Item(2));  // different: old freed
        EXPECT_EQ(Item::live, 1);
        m.Put("y", new Item(3));
        m.RemoveAll();
        EXPECT_EQ(Item::live, 0);
        EXPECT_EQ(m.Count(), 0);
        // The map stays usable after RemoveAll; this last item is left for the destructor to free.
        m.Put("z", new Item(4));
    }
    EXPECT_EQ(Item::live, 0);
    Item kept(5);
    {
        TStrMap<Item> borrowed(false);
        borrowed.Put("k", &kept);
        // The replaced object is on the stack, so a map that freed it here would corrupt memory.
        // The new one belongs to the test, which deletes it by hand while the map still holds its
        // pointer.
        borrowed.Put("k", new Item(6));
        delete borrowed.Get("k");
    }
    // What remains is the stack item, untouched by the map's destructor.
    EXPECT_EQ(Item::live, 1);
}

TEST(TStrMapTest, OnMissingAndDefaults) {
    TStrMap<Item> m(true);
    std::vector<std::string> asked;
    m.OnMissing = [&](std::string_view key) -> void* {
        asked.emplace_back(key);
        return key == "none" ? nullptr : new Item(static_cast<int>(key.size()));
    };
    EXPECT_EQ(m.Get("none"), nullptr);
    EXPECT_EQ(m.Count(), 0);
    // The factory uses the key's length in bytes: six Cyrillic letters at two bytes each in UTF-8
    // give 12.
    EXPECT_EQ(m.Get("Четыре")->value, 12);
    EXPECT_EQ(m.Get("ЧЕТЫРЕ")->value, 12);
    // The value 12 alone would not show a second factory call for the upper-case spelling; the
    // list of asked keys does.
    EXPECT_EQ(asked, (std::vector<std::string>{"none", "Четыре"}));
    Item d(0);
    // The default is handed back but not stored. Storing it would make this owning map free a
    // stack object.
    EXPECT_EQ(m.GetIfAbsentReturn("absent", &d), &d);
    EXPECT_EQ(m.Count(), 1);
}

TEST(TStrMapTest, GrowthAndIterator) {
    TStrMap<Item> m(true);
    EXPECT_EQ(m.Capacity(), 4);
    const char* keys[] = {"д", "b", "A", "в", "c"};
    for (int i = 0; i < 5; ++i) m.Put(keys[i], new Item(i));
    // The first four keys fit the initial capacity; the fifth forces the growth to 10.
    EXPECT_EQ(m.Capacity(), 10);
    auto it = m.Iterator();
    std::vector<std::string> walked;
    while (it.Next()) walked.push_back(it.CurKey());
    EXPECT_TRUE(it.AtEnd());
    // Latin before Cyrillic, letters without regard to case.
    EXPECT_EQ(walked, (std::vector<std::string>{"A", "b", "c", "в", "д"}));
}

TEST(TStrMapTest, YoOrdersBeforeAAndYeAfterIt) {
    // Uppercase forms in 1251 bytes: Ё A8, А C0, Е C5, Ж C6, Л CB.
    TStrMap<Item> m;
    Item dummy(0);
    // Seven spellings make five keys, as "ЁЖ" and "ЕЛЬ" repeat earlier ones in another case.
    for (const char* k : {"Ель", "ёж", "Ёлка", "ежи", "Аист", "ЁЖ", "ЕЛЬ"}) m.Put(k, &dummy);
    std::vector<std::string> walked;
    auto it = m.Iterator();
    while (it.Next()) walked.push_back(it.CurKey());
    // Ё (A8) comes before А (C0), and А before Е (C5). Within one first letter the second decides:
    // Ж (C6) is below Л (CB), so "ёж" precedes "Ёлка" and "ежи" precedes "Ель".
    EXPECT_EQ(walked, (std::vector<std::string>{"ёж", "Ёлка", "Аист", "ежи", "Ель"}));
    EXPECT_EQ(m.KeyIndex("ЁЛКА"), 1);
    EXPECT_EQ(m.KeyIndex("елка"), -1);
    EXPECT_EQ(m.KeyIndex("ЕЖИ"), 3);
}

TEST(TStrMapTest, ManyKeysInRandomOrderKeepOrderAndPositions) {
    // Enough keys for the order to span many blocks.
    std::mt19937 rng(31);
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
        // The trailing index makes each key unique even when the random number repeats, so the map
        // must end with exactly 3000 entries.
        keys.push_back((i % 3 == 0 ? "ё" : i % 3 == 1 ? "Е" : "a") + std::to_string(rng() % 100000) + "-" +
                       std::to_string(i));
    }
    std::vector<std::unique_ptr<Item>> items;
    TStrMap<Item> m;
    for (size_t i = 0; i < keys.size(); ++i) {
        items.push_back(std::make_unique<Item>(static_cast<int>(i)));
        m.Put(keys[i], items.back().get());
        if (i % 250 == 0) {
            // Looks up a key already inserted (i / 2 is at most i) while the map is still growing,
            // not just when it is complete.
            ASSERT_EQ(m.KeyIndex(keys[i / 2]), m.KeyIndex(rtl::text::Upper(keys[i / 2])));
        }
    }
    std::vector<std::string> sorted = keys;
    // The expected order comes from sorting with CompareText, independently of how the map places
    // its keys.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return rtl::text::CompareText(a, b) < 0; });
    ASSERT_EQ(m.Count(), static_cast<std::int32_t>(sorted.size()));
    for (std::int32_t i = 0; i < m.Count(); ++i) {
        ASSERT_EQ(m.KeyAtIndex(i), sorted[static_cast<size_t>(i)]);
        ASSERT_EQ(m.KeyIndex(rtl::text::Lower(sorted[static_cast<size_t>(i)])), i);
    }
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(m.Get(rtl::text::Upper(keys[i]))->value, static_cast<int>(i));
}

TEST(TStrMapTest, EmptyKeyIsAKeyOfItsOwn) {
    TStrMap<Item> m;
    Item a(1), b(2);
    m.Put("", &a);
    // Length 2 is needed to pass the NUL and the x; the cut then leaves nothing, so this replaces
    // &a under the empty key.
    m.Put(std::string_view("\0x", 2), &b);  // cut at the NUL: the empty key again
    m.Put("a", &b);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.KeyIndex(""), 0);
    EXPECT_EQ(m.Get(""), &b);
    EXPECT_EQ(m.KeyAtIndex(1), "a");
}

TEST(TStrMapTest, RandomizedAgainstStdMap) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(4242);
    // Eight entries fold to six letters, so one to four of them give 6 + 36 + 216 + 1296 = 1554
    // distinct keys. Over 5000 steps both repeats and misses come up often.
    const char* alphabet[] = {"a", "B", "ж", "Ж", "ё", "Ё", "z", "1"};
    auto randomKey = [&] {
        std::string k;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) k += alphabet[rng() % 8];
        return k;
    };
    // Reference keyed by the lower-cased key; it keeps the first spelling.
    std::map<std::string, std::pair<std::string, int>> ref;
    std::vector<std::unique_ptr<Item>> pool;
    for (int i = 0; i < 32; ++i) pool.push_back(std::make_unique<Item>(i));
    // Must not own: one pool item can sit under several keys, and freeing it on a replace would
    // break the others.
    TStrMap<Item> m(false);
    for (int step = 0; step < 5000; ++step) {
        const std::string k = randomKey();
        const std::string folded = rtl::text::Lower(k);
        if (rng() % 2) {
            Item* obj = pool[rng() % pool.size()].get();
            m.Put(k, obj);
            auto [it, inserted] = ref.emplace(folded, std::make_pair(k, obj->value));
            // emplace leaves an existing entry alone, so the first spelling stays and just the
            // value is updated.
            if (!inserted) it->second.second = obj->value;
        } else {
            Item* got = m.Get(k);
            auto it = ref.find(folded);
            if (it == ref.end()) {
                ASSERT_EQ(got, nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                ASSERT_EQ(got->value, it->second.second);
            }
        }
        ASSERT_EQ(m.Count(), static_cast<std::int32_t>(ref.size()));
    }
    // Every stored key keeps its first spelling and the order is ascending.
    for (std::int32_t i = 0; i < m.Count(); ++i) {
        const std::string& key = m.KeyAtIndex(i);
        ASSERT_EQ(ref.at(rtl::text::Lower(key)).first, key);
        if (i > 0) {
            // Strictly less, which also rules out two neighbours that differ in case alone.
            ASSERT_LT(rtl::text::CompareText(m.KeyAtIndex(i - 1), key), 0);
        }
    }
}

}  // namespace
}  // namespace core
