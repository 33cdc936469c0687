/*
 * Checks a string-keyed map that can ask a supplier for missing values and keeps its keys sorted.
 * The supplier lambdas count their calls, so a test can tell an answer held in the map from one
 * asked for again. The store flag decides whether an answer, even an empty one, is kept.
 */
#include <gtest/gtest.h>

#include "data/firebird/ib_str_map.h"

namespace data {
namespace {

TEST(TStrMap, CaseRulesSupplierAndBounds)
{
    TStrMap<std::string> map;
    int asked = 0;
    map.SetSupplier([&](const std::string& key, bool& store) {
        ++asked;
        store = true;
        return key == "NONE" ? nullptr : std::make_shared<std::string>("v:" + key);
    });
    auto a = map.Get("Ware");
    ASSERT_TRUE(a);
    EXPECT_EQ("v:Ware", *a);
    EXPECT_EQ(a, map.Get("WARE")) << "unquoted keys ignore case";
    EXPECT_EQ(1, asked);
    EXPECT_EQ(nullptr, map.Get("NONE"));
    EXPECT_EQ(nullptr, map.Get("none")) << "a stored empty value is not asked again";
    EXPECT_EQ(2, asked);
    EXPECT_EQ(-1, map.KeyIndex("\"ware\"")) << "a quoted key compares case-sensitively";
    EXPECT_EQ(2, map.Count());
    // N sorts before W, so NONE takes index 0 although the Ware entry was stored first.
    EXPECT_EQ("NONE", map.KeyAtIndex(0));
    try {
        map.ValueAtIndex(5);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ("ibcsmap: индекс 5 вне дозволенных пределов", e.what());
    }
}

TEST(TStrMap, NotStoredWhenTheSupplierSaysSo)
{
    TStrMap<int> map;
    int asked = 0;
    map.SetSupplier([&](const std::string&, bool& store) {
        ++asked;
        store = false;
        return nullptr;
    });
    map.Get("X");
    map.Get("X");
    EXPECT_EQ(2, asked);
    EXPECT_EQ(0, map.Count());
    TStrMap<int> plain;
    EXPECT_EQ(nullptr, plain.Get("missing"));
}

TEST(TStrMap, KeepsSortedOrderAcrossInsertions)
{
    TStrMap<int> map;
    for (const char* k : {"m", "b", "z", "a", "q"}) {
        bool inserted = false;
        // The call itself adds the key, with no value given; the loop below relies on all five
        // being present.
        map.GetInsertionIndex(k, inserted);
        EXPECT_TRUE(inserted);
    }
    std::string order;
    for (int i = 0; i < map.Count(); ++i)
        order += map.KeyAtIndex(i);
    EXPECT_EQ("abmqz", order);
}

}  // namespace
}  // namespace data
