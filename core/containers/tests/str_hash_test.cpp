#include "core/containers/str_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/text.h"

namespace core {
namespace {

struct Obj {
    static inline int live = 0;
    explicit Obj(int v) : value(v) { ++live; }
    ~Obj() { --live; }
    int value;
};

// The hash worked by hand from its definition (n, step, sampled bytes).
std::uint32_t ReferenceHash(std::string_view key) {
    if (key.empty()) return 0x9E3779B3u;
    const std::uint32_t n = static_cast<std::uint32_t>(key.size());
    std::uint32_t h = n * 0x9E3779B1u;
    const std::uint32_t step = n / 32 + 1;
    for (std::int64_t i = n; i >= step; i -= step) {
        h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(key[static_cast<size_t>(i - 1)]);
    }
    return h;
}

TEST(TSHashTest, HashValues) {
    EXPECT_EQ(TBasicSHash::TextKeyHash("", false), 0x9E3779B3u);
    // "A": h = 0x9E3779B1; h ^= (h<<5) + (h>>2) + 0x41.
    const std::uint32_t h = 0x9E3779B1u;
    EXPECT_EQ(TBasicSHash::TextKeyHash("A", false), h ^ ((h << 5) + (h >> 2) + 0x41u));
    const std::string keys[] = {
        "a", "pump", std::string(31, 'x'), std::string(32, 'y'), std::string(100, 'z').append("tail"), "колонка"};
    for (const auto& k : keys) {
        SCOPED_TRACE(k);
        EXPECT_EQ(TBasicSHash::TextKeyHash(k, false), ReferenceHash(k));
    }
    // Case-insensitive hashing lowers first.
    EXPECT_EQ(TBasicSHash::TextKeyHash("PuMP", true), ReferenceHash("pump"));
    EXPECT_EQ(TBasicSHash::TextKeyHash("КОЛОНКА Ё", true), ReferenceHash("колонка ё"));
}

TEST(TSHashTest, LongKeysAreSampled) {
    // 64 bytes: step 3 samples positions 64, 61, ... 4 (1-based); 63 is skipped.
    std::string a(64, 'k'), b(64, 'k');
    b[62] = 'Q';
    EXPECT_EQ(TBasicSHash::TextKeyHash(a, false), TBasicSHash::TextKeyHash(b, false));
    TSPtrHash h;
    int va, vb;
    h.Put(a, &va);
    h.Put(b, &vb);  // same hash, told apart by the key comparison
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Lookup(a), &va);
    EXPECT_EQ(h.Lookup(b), &vb);
}

struct StorageCase {
    const char* name;
    std::string key;
    bool inlineForm;
};

TEST(TSHashTest, ShortKeysInlineLongKeysCopied) {
    const StorageCase cases[] = {
        {"empty key", "", true},
        {"7 bytes inline", "1234567", true},
        {"8 bytes copied", "12345678", false},
        {"3 Cyrillic letters are 6 bytes", "абв", true},
        {"4 Cyrillic letters are 8 bytes", "абвг", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSPtrHash h;
        int v;
        h.Put(c.key, &v);
        std::int32_t i = TBasicHash::FirstIndex();
        ASSERT_TRUE(h.NextIndex(i));
        const THashEntry* e = h.EntryAt(i);
        EXPECT_EQ(TBasicSHash::IsKeyInline(*e), c.inlineForm);
        EXPECT_EQ(TBasicSHash::EntryKey(*e), c.key);
        EXPECT_EQ(h.Lookup(c.key), &v);
        EXPECT_TRUE(h.Remove(c.key));  // frees the copy; the leak checker sees a miss
        EXPECT_EQ(h.Lookup(c.key), nullptr);
        h.Put(c.key, &v);  // and destruction frees it too
    }
}

struct CaseModeCase {
    const char* name;
    bool insensitive;
    const char* first;
    const char* second;
    bool sameKey;
};

TEST(TSHashTest, CaseModesTable) {
    const CaseModeCase cases[] = {
        {"sensitive: Latin case differs", false, "Key", "KEY", false},
        {"insensitive: Latin case", true, "Key", "KEY", true},
        {"insensitive: Cyrillic case", true, "Резервуар", "РЕЗЕРВУАР", true},
        {"insensitive: Ё", true, "ЁЖ", "ёж", true},
        {"insensitive: Ё is not Е", true, "ёж", "еж", false},
        {"insensitive: long keys", true, "Длинное имя ключа", "ДЛИННОЕ ИМЯ КЛЮЧА", true},
        {"insensitive: other texts", true, "abc", "abd", false},
        {"sensitive: equal", false, "same", "same", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSHash<Obj> h(true);
        h.SetKeysCaseInsensitive(c.insensitive);
        h.Put(c.first, new Obj(1));
        h.Put(c.second, new Obj(2));
        EXPECT_EQ(h.Count(), c.sameKey ? 1 : 2);
        EXPECT_EQ(h.Lookup(c.first)->value, c.sameKey ? 2 : 1);
    }
    EXPECT_EQ(Obj::live, 0);
}

TEST(TSHashTest, CaseModeOnlyWhileEmpty) {
    TSPtrHash h;
    h.Put("a", nullptr);
    try {
        h.SetKeysCaseInsensitive(true);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Can not set keys case sensitivity on non-empty shash");
    }
    EXPECT_FALSE(h.KeysCaseInsensitive());
    h.Remove("a");
    h.SetKeysCaseInsensitive(true);
    EXPECT_TRUE(h.KeysCaseInsensitive());
}

TEST(TSHashTest, KeyNotFoundMessage) {
    TSPtrHash h;
    try {
        h.GetEntry("нет");
        FAIL();
    } catch (const EHashKeyNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Key \"нет\" not found in hash");
    }
    EXPECT_THROW(h.Remove("x", true), EHashKeyNotFoundError);
    EXPECT_FALSE(h.Remove("x"));
}

TEST(TSHashTest, KeysAreCutAtNul) {
    TSPtrHash h;
    int v;
    h.Put(std::string_view("longkey1\0rest", 13), &v);
    EXPECT_EQ(h.Lookup("longkey1"), &v);
    EXPECT_EQ(h.Lookup(std::string_view("longkey1\0other", 14)), &v);
    EXPECT_EQ(h.Count(), 1);
}

TEST(TSHashTest, OwnedObjectsFreedOnReplaceRemoveAndDestroy) {
    Obj::live = 0;
    {
        TSHash<Obj> h(true);
        auto* a = new Obj(1);
        h.PutValue("a", a);
        h.PutValue("a", a);
        EXPECT_EQ(Obj::live, 1);
        h.Put("a", new Obj(2));
        EXPECT_EQ(Obj::live, 1);
        h.Put("b long key", new Obj(3));
        h.Remove("a");
        EXPECT_EQ(Obj::live, 1);
    }
    EXPECT_EQ(Obj::live, 0);
}

TEST(TSHashTest, RandomizedAgainstUnorderedMap) {
    std::mt19937 rng(5150);
    const char* parts[] = {"a", "Б", "б", "Z", "z", "ё", "Ё", "0", " "};
    auto randomKey = [&] {
        std::string k;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) k += parts[rng() % 9];
        return k;
    };
    for (bool insensitive : {false, true}) {
        SCOPED_TRACE(insensitive);
        TSPtrHash h;
        h.SetKeysCaseInsensitive(insensitive);
        std::unordered_map<std::string, void*> ref;
        std::vector<int> storage(16);
        for (int step = 0; step < 20000; ++step) {
            const std::string k = randomKey();
            const std::string refKey = insensitive ? rtl::text::Lower(k) : k;
            switch (rng() % 8) {
                case 0: case 1: case 2: {
                    void* p = &storage[rng() % storage.size()];
                    h.Put(k, p);
                    ref[refKey] = p;
                    break;
                }
                case 3: case 4:
                    ASSERT_EQ(h.Remove(k), ref.erase(refKey) == 1);
                    break;
                default: {
                    auto it = ref.find(refKey);
                    ASSERT_EQ(h.Lookup(k), it == ref.end() ? nullptr : it->second);
                }
            }
            ASSERT_EQ(h.Count(), static_cast<std::int32_t>(ref.size()));
        }
    }
}


// A long key is copied into its entry's own block, right behind the entry:
// keys of every length around the inline limit and the sampled span stay
// whole and zero-terminated through growth (every entry moves to new
// slots), removal, Clear and refilling, in both case modes.
TEST(TSHashTest, LongKeysLiveBehindTheirEntries) {
    const std::size_t lengths[] = {8, 9, 15, 16, 17, 31, 32, 33, 64, 300};
    for (bool insensitive : {false, true}) {
        SCOPED_TRACE(insensitive);
        TSPtrHash h;
        h.SetKeysCaseInsensitive(insensitive);
        std::vector<std::string> keys;
        for (int round = 0; round < 2; ++round) {
            keys.clear();
            for (int i = 0; i < 400; ++i) {
                const std::size_t n = lengths[static_cast<std::size_t>(i) % std::size(lengths)];
                std::string k = std::to_string(i) + (n >= 32 ? "-Ключ-" : "-");
                while (k.size() < n) k += static_cast<char>('a' + (k.size() + static_cast<std::size_t>(i)) % 26);
                keys.push_back(k);
                h.Put(k, &keys);
            }
            ASSERT_EQ(h.Count(), 400);
            for (std::size_t i = 0; i < keys.size(); i += 3) EXPECT_TRUE(h.Remove(keys[i]));
            for (std::size_t i = 0; i < keys.size(); ++i) {
                SCOPED_TRACE(keys[i]);
                EXPECT_EQ(h.Lookup(keys[i]), i % 3 == 0 ? nullptr : &keys);
                if (insensitive && i % 3 != 0) {
                    EXPECT_EQ(h.Lookup(rtl::text::Upper(keys[i])), &keys);
                }
            }
            std::int32_t seen = 0;
            for (std::int32_t i = TBasicHash::FirstIndex(); h.NextIndex(i);) {
                const std::string_view key = TBasicSHash::EntryKey(*h.EntryAt(i));
                EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
                ++seen;
            }
            EXPECT_EQ(seen, h.Count());
            if (round == 0) h.Clear();
        }
    }
    // Owned objects under long keys go with the hash.
    Obj::live = 0;
    {
        TSHash<Obj> owner(true);
        for (int i = 0; i < 50; ++i) owner.Put("объект номер " + std::to_string(i), new Obj(i));
        owner.Remove("объект номер 7");
        EXPECT_EQ(Obj::live, 49);
    }
    EXPECT_EQ(Obj::live, 0);
}

}  // namespace
}  // namespace core
