// Sequences, maps, deep equality and the date-time reading of values.
#include "core/values/dynamic_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/values/dynamic_table.h"
#include "core/values/json_scanner.h"
#include "core/values/tests/recording_json_encoder.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/tests/plain_variant.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::ErrorOf;
using testing::RecordJson;

// Goes through Get and the text conversion, so one vector shows both the values and their order.
// An empty element comes out as "", which is what lets the tests compare grown sequences with a
// vector of strings.
std::vector<std::string> Texts(ISequence& seq)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < seq.Count(); ++i) out.push_back(rtl::VarAsString(seq.Get(i)));
    return out;
}

// Lists the keys by position rather than by lookup, so a test sees where a removal has moved an
// entry.
std::vector<std::string> Keys(IMap& map)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < map.Count(); ++i) out.push_back(rtl::VarAsString(map.KeyAtIndex(i)));
    return out;
}

// Decoded arrays and objects keep their values in the same block as the
// container, sized for exactly those; every change past that room moves
// them to a heap array of their own. Each step is checked against a plain
// model of the values.
TEST(DynamicValues, DecodedContainersChangeLikeAnyOther)
{
    // Three elements fill the decoded room exactly, so the next Add already has to move them. The
    // long first text makes a move that loses or shares a string buffer visible.
    IntfPtr<ISequence> seq = VarToSequence(JsonDecode(R"(["a long text past the short form", 2, "c"])"));
    ASSERT_TRUE(seq);
    // The model holds the text of each element as Texts returns it, so the number 2 stands here as
    // "2".
    std::vector<std::string> model = {"a long text past the short form", "2", "c"};
    struct SeqStep {
        const char* name;
        std::function<void()> act;
    } seqSteps[] = {
        {"an element added past the room", [&] { seq->Add(Variant("d")); model.push_back("d"); }},
        {"an element of its own added while growing",
         [&] {
             for (int i = 0; i < 6; ++i) {
                 // The argument refers to an element inside the sequence's own storage. When Add
                 // has to grow, that storage moves, so the value must be taken before the old
                 // elements are given up.
                 seq->Add(*seq->ItemPtr(0));
                 model.push_back(model[0]);
             }
         }},
        {"the first removed: the last takes its place",
         [&] {
             // Ten elements are present by now: three decoded, one "d" and six copies of the
             // first. Index 9 moves to index 0 and nine remain, with no other element shifted.
             seq->RemoveIndex(0);
             model[0] = model.back();
             model.pop_back();
         }},
        {"count cut", [&] { seq->SetCount(2); model.resize(2); }},
        {"count raised with empty elements", [&] { seq->SetCount(20); model.resize(20); }},
    };
    // The steps share one sequence and one model, so their order matters: each starts from the
    // state the one before it left.
    for (const SeqStep& step : seqSteps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(Texts(*seq), model);
    }
    IntfPtr<ISequence> small = VarToSequence(JsonDecode("[1]"));
    // Cutting to no elements and then adding checks that a dropped place is handed out again as a
    // fresh element, without the old 1.
    small->SetCount(0);
    EXPECT_EQ(small->Count(), 0);
    small->AddSlot()->operator=(Variant(7));
    EXPECT_EQ(Texts(*small), std::vector<std::string>{"7"});

    IntfPtr<IMap> map = VarToMap(JsonDecode(R"({"a":"a long text past the short form","b":2})"));
    ASSERT_TRUE(map);
    // The ten new keys go past the room for the two decoded entries. The order check that follows
    // shows that the move keeps positions and appends new keys at the end.
    for (int i = 0; i < 10; ++i) map->Put("k" + std::to_string(i), Variant(i));
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"a", "b", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}));
    EXPECT_EQ(map->GetStr("a"), "a long text past the short form");
    map->RemoveKey("a");
    // "k9" was the last entry and now stands at position 0, where "a" was; the others keep their
    // positions.
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"k9", "b", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"}));
    *map->PutSlot("b") = Variant("changed");
    EXPECT_EQ(map->GetStr("b"), "changed");
    // An empty object has no entries to size its room by, so the very first Put must already find
    // new storage.
    IntfPtr<IMap> empty = VarToMap(JsonDecode("{}"));
    empty->Put("x", Variant(1));
    EXPECT_EQ(Keys(*empty), std::vector<std::string>{"x"});
}

TEST(DynamicSequence, RemoveIndexMovesTheLastElementIntoThePlace)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::int32_t index;
        std::vector<std::string> after;
    };
    // With "a", "b", "c" and index 0, "c" is moved to the front and the result is "c", "b". Order
    // survives only when the removed element is the last, so callers must not rely on it after a
    // removal.
    const Case cases[] = {
        {"first of three", {"a", "b", "c"}, 0, {"c", "b"}},
        {"middle of three", {"a", "b", "c"}, 1, {"a", "c"}},
        {"last keeps order", {"a", "b", "c"}, 2, {"a", "b"}},
        {"only element", {"a"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntfPtr<ISequence> seq = NewSequence();
        for (const std::string& s : c.before) seq->Add(Variant(s));
        seq->RemoveIndex(c.index);
        EXPECT_EQ(Texts(*seq), c.after);
    }
}

TEST(DynamicSequence, IndexChecks)
{
    IntfPtr<ISequence> seq = NewSequence();
    // Raising the count creates empty elements: index 4 is the last valid one, reads as an empty
    // variant through Get and as 0 through GetInt.
    seq->SetCount(5);
    EXPECT_EQ(seq->Count(), 5);
    EXPECT_TRUE(seq->Get(4).IsEmpty());
    EXPECT_EQ(seq->GetInt(4), 0);
    struct Case {
        const char* name;
        void (*call)(ISequence&);
    };
    // The lambdas capture nothing and so convert to plain function pointers, which lets the table
    // be constexpr. Index 5 is the first one past five elements, and -1 covers the lower bound.
    static constexpr Case cases[] = {
        {"GetInt past the end", [](ISequence& seq) { seq.GetInt(5); }},
        {"Get below 0", [](ISequence& seq) { seq.Get(-1); }},
        {"Put past the end", [](ISequence& seq) { seq.Put(5, Variant(1)); }},
        {"RemoveIndex past the end", [](ISequence& seq) { seq.RemoveIndex(5); }},
        {"ItemPtr past the end", [](ISequence& seq) { seq.ItemPtr(5); }},
        {"PutStr past the end", [](ISequence& seq) { seq.PutStr(5, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { c.call(*seq); }), "invalid index");
        // A refused call must neither grow nor shrink the sequence. This also keeps index 5 out of
        // range for the cases that follow.
        EXPECT_EQ(seq->Count(), 5);
    }
    EXPECT_EQ(ErrorOf([&] { seq->SetCount(-1); }), "invalid count: -1");
}

TEST(DynamicSequence, TextKinds)
{
    // PutStr stores varString, which ItemPtr shows, yet Get on a sequence hands the same text back
    // as varOleStr. Code that looks at the kind therefore sees a difference between the two ways
    // of reading.
    IntfPtr<ISequence> seq = NewSequence(1);
    seq->PutStr(0, "abc");
    EXPECT_EQ(seq->ItemPtr(0)->VType(), rtl::varString);
    const Variant got = seq->Get(0);
    EXPECT_EQ(got.VType(), rtl::varOleStr);
    EXPECT_EQ(got.StrValue(), "abc");
    EXPECT_EQ(seq->GetStr(0), "abc");

    IntfPtr<IMap> map = NewMap();
    map->PutStr("k", "abc");
    // Unlike a sequence, a map returns the stored varString kind from Get unchanged.
    EXPECT_EQ(map->Get("k").VType(), rtl::varString);
}

TEST(DynamicSequence, TypedWritersStoreTheirKinds)
{
    IntfPtr<ISequence> seq = NewSequence(9);
    seq->PutInt(0, 7);
    seq->PutFloat(1, 1.5);
    seq->PutStr(2, "s");
    seq->PutWideStr(3, "w");
    seq->PutBool(4, true);
    seq->PutMap(5, NewMap());
    seq->PutSeq(6, NewSequence());
    seq->PutDateTime(7, rtl::TDateTime(2.0));
    seq->PutTable(8, NewTable({"a"}));
    // The map, the sequence and the table all share the kind varUnknown, so the kind alone cannot
    // tell them apart; the typed readers below have to look at the object itself.
    const rtl::TVarType kinds[] = {rtl::varInt64,  rtl::varDouble,  rtl::varString,
                                   rtl::varOleStr, rtl::varBoolean, rtl::varUnknown,
                                   rtl::varUnknown, rtl::varDate,   rtl::varUnknown};
    for (std::int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // ItemPtr is used because it shows the stored kind. Get would report varOleStr for the
        // text at index 2.
        EXPECT_EQ(seq->ItemPtr(i)->VType(), kinds[i]);
    }
    EXPECT_TRUE(seq->GetMap(5));
    EXPECT_TRUE(seq->GetSeq(6));
    EXPECT_TRUE(seq->GetTable(8));
    EXPECT_TRUE(seq->GetSeq(8)) << "a table is a sequence";
    EXPECT_FALSE(seq->GetMap(0)) << "another kind reads as none";
    // The relation goes one way: a table reads as a sequence, but the plain sequence at index 6
    // does not read as a table.
    EXPECT_FALSE(seq->GetTable(6));
}

TEST(DynamicSequence, TypedReadersOfEmptyNullAndBadValues)
{
    IntfPtr<ISequence> seq = NewSequence();
    seq->Add(Variant())->Add(Variant::Null())->Add(Variant("abc"));
    // Only indexes 0 (empty) and 1 (null) are covered here. Both read as the zero value of every
    // type asked for, without an exception.
    for (std::int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seq->GetInt(i), 0);
        EXPECT_EQ(seq->GetFloat(i), 0.0);
        EXPECT_EQ(seq->GetStr(i), "");
        EXPECT_EQ(seq->GetWideStr(i), "");
        EXPECT_FALSE(seq->GetBool(i));
        EXPECT_FALSE(seq->GetMap(i));
        EXPECT_EQ(seq->GetDateTime(i).Value(), 0.0);
    }
    // Text that is no number is an error and not a 0, so a caller can tell bad data from a missing
    // value.
    EXPECT_THROW(seq->GetInt(2), rtl::EVariantTypeCast);
    EXPECT_EQ(seq->ItemPtr(2)->StrValue(), "abc") << "a failed read changes nothing";
}

TEST(DynamicSequence, AddFamilyAndChaining)
{
    IntfPtr<ISequence> seq = NewSequence();
    // AddAll appends its values one by one, while AddSeq and AddMap append a single new container
    // each. That makes 1 + 2 + 1 + 1 = 5 elements.
    seq->Add(Variant(1))->AddAll({Variant(2), Variant(3)})->AddSeq({Variant(4)})->AddMap({"k", 5});
    ASSERT_EQ(seq->Count(), 5);
    EXPECT_EQ(seq->GetSeq(3)->GetInt(0), 4);
    EXPECT_EQ(seq->GetMap(4)->GetInt("k"), 5);
    *seq->AddSlot() = Variant(6);
    EXPECT_EQ(seq->GetInt(5), 6);
    // Adding the sequence's own elements copies them before growing.
    seq->AddAll(std::span<const Variant>(seq->ItemPtr(0), 3));
    // Six elements plus copies of the first three give nine, and the last copy, at index 8, is the
    // 3 from index 2.
    EXPECT_EQ(seq->Count(), 9);
    EXPECT_EQ(seq->GetInt(8), 3);

    // Three items cannot form pairs. The new map must be complete before it is appended, otherwise
    // a failure would leave a partial element behind.
    EXPECT_EQ(ErrorOf([&] { seq->AddMap({"a", 1, "b"}); }), "invalid number of keys and values");
    EXPECT_EQ(seq->Count(), 9) << "nothing appended";
    EXPECT_THROW(seq->AddMap({Variant(NewMap()), 1}), rtl::EVariantTypeCast);
    EXPECT_EQ(seq->Count(), 9) << "a key that is no text appends nothing";
}

TEST(DynamicSequence, NewSequenceOfCopiesTheValues)
{
    IntfPtr<ISequence> seq = NewSequenceOf({Variant(1), Variant("two")});
    EXPECT_EQ(Texts(*seq), (std::vector<std::string>{"1", "two"}));
    // A single number is a count of empty elements, not a value; a negative one is refused with
    // the same message as in SetCount.
    EXPECT_EQ(NewSequence(3)->Count(), 3);
    EXPECT_EQ(ErrorOf([] { NewSequence(-2); }), "invalid count: -2");
}

TEST(DynamicMap, AbsentKeys)
{
    IntfPtr<IMap> map = NewMap();
    map->PutInt("present", 1);
    // Reading an absent key gives the empty value of the type asked for and adds no entry. The
    // count of 2 further down, after PutSlot, confirms it.
    EXPECT_TRUE(map->Get("absent").IsEmpty());
    EXPECT_EQ(map->GetInt("absent"), 0);
    EXPECT_EQ(map->GetStr("absent"), "");
    EXPECT_FALSE(map->GetMap("absent"));
    EXPECT_EQ(map->ItemPtr("absent"), nullptr);
    EXPECT_FALSE(map->HasKey("absent"));
    // PutSlot is the call that does append an absent key: it returns the place of a new, empty
    // value that the caller fills in.
    Variant* slot = map->PutSlot("absent");
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsEmpty());
    EXPECT_EQ(map->Count(), 2);
    EXPECT_EQ(map->PutSlot("present"), map->ItemPtr("present")) << "a present key is not appended again";
    EXPECT_EQ(map->Count(), 2);
}

TEST(DynamicMap, RemoveKeyMovesTheLastEntryIntoThePlace)
{
    IntfPtr<IMap> map = NewMapOf({"a", 1, "b", 2, "c", 3});
    map->RemoveKey("a");
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"c", "b"}));
    // Removing a key that is not there is silently ignored, in contrast to RemoveIndex on a
    // sequence, which refuses a bad index.
    map->RemoveKey("zzz");
    EXPECT_EQ(map->Count(), 2);
    // After the first removal "b" is the last entry, so nothing has to move and "c" stays at
    // position 0.
    map->RemoveKey("b");
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"c"}));
}

// A map keeps a key of up to 15 bytes inside the entry and a longer one in
// a block of its own: keys on both sides of that limit, the empty key and
// keys with a zero byte inside keep every byte through puts, removal from
// the middle (the last entry moves into the place), growth and decoding.
TEST(DynamicMap, KeysOfEveryLengthKeepEveryByte)
{
    // The explicit length 3 is needed because a plain literal would end at the zero byte. The two
    // keys differ only after that byte, so a comparison that stops there would merge them.
    std::vector<std::string> keys = {"", std::string("a\0b", 3), std::string("a\0c", 3), "Ё"};
    for (std::size_t n : {14, 15, 16, 17, 31, 300}) {
        std::string k;
        while (k.size() < n) k += static_cast<char>('a' + k.size() % 26);
        keys.push_back(k);
        // The filler uses lowercase letters only, so a final 'Z' always makes a second key of the
        // same length. The six lengths thus give twelve keys.
        k.back() = 'Z';
        keys.push_back(k);  // differs only in its last byte
    }
    keys.push_back(std::string(15, '\0'));
    keys.push_back(std::string(16, '\0'));
    IntfPtr<IMap> map = NewMap();
    std::vector<std::pair<std::string, int>> model;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each value is the index of its key, so a lookup that lands on the wrong entry shows up
        // as a wrong number.
        map->PutInt(keys[i], static_cast<std::int64_t>(i));
        model.emplace_back(keys[i], static_cast<int>(i));
    }
    // A failed ASSERT_EQ leaves only this lambda, which keeps the loop from asking for positions
    // the map does not have; the test itself goes on.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(map->Count(), static_cast<std::int32_t>(model.size()));
        for (std::size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(map->KeyAtIndex(static_cast<std::int32_t>(i)).StrValue(), model[i].first) << i;
            EXPECT_EQ(map->GetInt(model[i].first), model[i].second) << i;
        }
    };
    check("filled");
    // Middle removals move the last entry, inline and block keys alike.
    for (const std::size_t at : {std::size_t{5}, std::size_t{1}, std::size_t{8}}) {
        // Traced over 18 keys: at 5 a block key of 16 zero bytes replaces an inline one, at 1 the
        // inline key of 15 zero bytes replaces an inline one, and at 8 the 300-byte key ending in
        // 'Z' replaces a block one. The key goes to RemoveKey before the model overwrites it.
        map->RemoveKey(model[at].first);
        model[at] = model.back();
        model.pop_back();
    }
    check("after removals");
    for (int i = 0; i < 40; ++i) {
        const std::string k = "ключ номер " + std::to_string(i);
        *map->PutSlot(k) = Variant(i);
        model.emplace_back(k, i);
    }
    check("grown");
    // The key "a", zero, "c" is still in the map, so a lookup that stopped at a zero byte would
    // wrongly find "a".
    EXPECT_FALSE(map->HasKey("a"));
    // The map has held runs of 15 and 16 zero bytes, so only the length tells this key from those.
    EXPECT_FALSE(map->HasKey(std::string(17, '\0')));
    // Decoded maps hold the same keys.
    const std::string text = R"({"":1,"abcdefghijklmno":2,"abcdefghijklmnop":3,"ключ длиннее пятнадцати байт":4})";
    // The two alphabet keys are 15 and 16 bytes long, one on each side of the inline limit, and
    // the first is a prefix of the second.
    IntfPtr<IMap> decoded = VarToMap(JsonDecode(text));
    EXPECT_EQ(decoded->GetInt(""), 1);
    EXPECT_EQ(decoded->GetInt("abcdefghijklmno"), 2);
    EXPECT_EQ(decoded->GetInt("abcdefghijklmnop"), 3);
    EXPECT_EQ(decoded->GetInt("ключ длиннее пятнадцати байт"), 4);
    // The empty key is a real entry that can be removed. The last entry, with its long key, then
    // moves to position 0.
    decoded->RemoveKey("");
    EXPECT_EQ(decoded->KeyAtIndex(0).StrValue(), "ключ длиннее пятнадцати байт");
}

TEST(DynamicMap, RepeatedKeys)
{
    IntfPtr<IMap> made = NewMapOf({"a", 1, "b", 2, "a", 3});
    EXPECT_EQ(made->Count(), 3) << "NewMapOf does not look for repeated keys";
    EXPECT_EQ(made->GetInt("a"), 1) << "lookups find the first";

    IntfPtr<IMap> put = NewMap();
    // PutAll looks each key up first, so the second "a" overwrites the value 1 with 3 in place and
    // keeps its position before "b".
    put->PutAll({"a", 1, "b", 2, "a", 3});
    EXPECT_EQ(Keys(*put), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(put->GetInt("a"), 3);

    // Keys are compared by case, so these are two separate entries.
    IntfPtr<IMap> cased = NewMapOf({"Name", 1, "name", 2});
    EXPECT_EQ(cased->GetInt("Name"), 1);
    EXPECT_EQ(cased->GetInt("name"), 2);
    EXPECT_FALSE(cased->HasKey("NAME"));
}

TEST(DynamicMap, KeysAndValuesCounts)
{
    struct Case {
        const char* name;
        void (*call)(IMap&);
        const char* error;
    };
    IntfPtr<IMap> map = NewMap();
    static constexpr Case cases[] = {
        {"PutAll with three items",
         [](IMap& map) {
             map.PutAll({"a", 1, "b"});
         },
         "invalid number of keys and values"},
        {"NewMapOf with three items",
         [](IMap&) {
             NewMapOf({"a", 1, "b"});
         },
         "invalid number of keys and values"},
        {"PutAll with none", [](IMap& map) { map.PutAll(std::span<const Variant>()); }, "<no error>"},
        {"NewMapOf with none", [](IMap&) { NewMapOf(std::span<const Variant>()); }, "<no error>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ErrorOf gives "<no error>" for a call that returns normally, so accepted and refused
        // calls fit in one table.
        EXPECT_EQ(ErrorOf([&] { c.call(*map); }), c.error);
        // All cases share this map, and it must stay empty: an odd number of items is refused
        // before the pair "a", 1 is stored.
        EXPECT_EQ(map->Count(), 0);
    }
}

TEST(DynamicMap, PutAllKeepsThePairsBeforeABadKey)
{
    IntfPtr<IMap> map = NewMap();
    // The number of items is even, so the count check passes and pairs are stored one after
    // another. "a" is in the map when the second key fails to convert, and "c" is never reached.
    // PutAll does not roll back.
    EXPECT_THROW(map->PutAll({"a", 1, Variant(NewMap()), 2, "c", 3}), rtl::EVariantTypeCast);
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"a"}));
    // Null is refused as a key, although a null value reads as "" through GetStr.
    EXPECT_THROW(NewMapOf({"a", 1, Variant::Null(), 2}), rtl::EVariantTypeCast);
}

TEST(DynamicMap, KeysByPosition)
{
    IntfPtr<IMap> map = NewMapOf({"a", 1, 2, "two"});
    EXPECT_EQ(map->KeyAtIndex(1).VType(), rtl::varOleStr);
    EXPECT_EQ(map->KeyAtIndex(1).StrValue(), "2") << "keys are converted to text";
    // Writing by position changes the value only; the key stays, so the lookup of "a" finds the
    // 10.
    map->PutValueAtIndex(0, Variant(10));
    EXPECT_EQ(map->GetInt("a"), 10);
    EXPECT_EQ(ErrorOf([&] { map->KeyAtIndex(2); }), "invalid index");
    EXPECT_EQ(ErrorOf([&] { map->ValueAtIndex(-1); }), "invalid index");
}

TEST(DynamicValues, ContainerTests)
{
    IntfPtr<IMap> map = NewMap();
    IntfPtr<ISequence> seq = NewSequence();
    IntfPtr<ITable> table = NewTable({"a"});
    struct Case {
        const char* name;
        Variant value;
        bool isMap, isSeq, isTable;
    };
    // The dispatch case wraps the very same map object, so it shows that the variant's kind is
    // checked as well as the object. A nil interface has the right kind but no object and counts
    // as no container.
    const Case cases[] = {
        {"map", Variant(map), true, false, false},
        {"sequence", Variant(seq), false, true, false},
        {"table is a sequence", Variant(table), false, true, true},
        {"nil interface", Variant(static_cast<rtl::IInterface*>(nullptr)), false, false, false},
        {"dispatch kind does not count", Variant::Dispatch(IntfPtr<rtl::IInterface>(map.Get())), false, false, false},
        {"number", Variant(5), false, false, false},
        {"empty", Variant(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarIsMap(c.value), c.isMap);
        EXPECT_EQ(VarIsSequence(c.value), c.isSeq);
        // The conversion must agree with the matching test: a value that is no map gives a null
        // pointer, not an exception.
        EXPECT_EQ(static_cast<bool>(VarToMap(c.value)), c.isMap);
        EXPECT_EQ(static_cast<bool>(VarToSequence(c.value)), c.isSeq);
        EXPECT_EQ(static_cast<bool>(VarToTable(c.value)), c.isTable);
    }
}

TEST(DynamicValues, EqualityExamples)
{
    using rtl::testing::PlainVariant;
    static constexpr double day = 45000.5;
    // A date-time counts in days, so this is 0.4 of a millisecond as a fraction of a day, small
    // enough to stay in the same millisecond as the value it is added to.
    static constexpr double halfMs = 0.4 / rtl::kMsecsPerDay;
    // Comparing can also end in an exception, so a bool would not cover every outcome.
    enum Expect { kFalse, kTrue, kInvalidOp };
    const auto check = [](const Variant& a, const Variant& b, Expect expect) {
        if (expect == kInvalidOp) {
            EXPECT_THROW(VarEquals(a, b), rtl::EVariantInvalidOp);
        } else {
            EXPECT_EQ(VarEquals(a, b), expect == kTrue);
        }
    };
    // Equality follows the kinds and not just the numbers: 1 equals 1.0, but a date-time never
    // equals a double here, even of the same value. Empty equals 0, yet null equals only null.
    static constexpr struct {
        const char* name;
        PlainVariant a, b;
        Expect expect;
    } scalars[] = {
        {"date-times in one millisecond", rtl::TDateTime(day), rtl::TDateTime(day + halfMs), kTrue},
        {"date-times a millisecond apart", rtl::TDateTime(day), rtl::TDateTime(day + 1.0 / rtl::kMsecsPerDay), kFalse},
        {"date-time and double of one value", rtl::TDateTime(day), day, kFalse},
        {"integer 1 and double 1.0", 1, 1.0, kTrue},
        {"integer 1 and text 1", 1, "1", kTrue},
        {"texts abc and ABC", "abc", "ABC", kFalse},
        {"narrow and wide text", "abc", PlainVariant::WideStr("abc"), kTrue},
        {"two nulls", PlainVariant::Null(), PlainVariant::Null(), kTrue},
        {"null and empty", PlainVariant::Null(), PlainVariant(), kFalse},
        {"empty and 0", PlainVariant(), 0, kTrue},
    };
    for (const auto& c : scalars) {
        SCOPED_TRACE(c.name);
        check(c.a.Make(), c.b.Make(), c.expect);
    }

    struct Case {
        const char* name;
        Variant a, b;
        Expect expect;
    };
    // The order of the operands matters: a container on the left of a number is simply unequal,
    // while a number on the left of a container throws. Inside containers the scalar rules hold
    // too, so the nested 1 and 1.0 are equal. Arrays must also agree in element kind.
    const Case cases[] = {
        {"maps with entries in other orders", Variant(NewMapOf({"a", 1, "b", 2})), Variant(NewMapOf({"b", 2, "a", 1})),
         kTrue},
        {"maps with another value", Variant(NewMapOf({"a", 1})), Variant(NewMapOf({"a", 2})), kFalse},
        {"maps with another count", Variant(NewMapOf({"a", 1})), Variant(NewMapOf({"a", 1, "b", 2})), kFalse},
        {"sequences with elements in other orders", Variant(NewSequenceOf({1, 2})), Variant(NewSequenceOf({2, 1})),
         kFalse},
        {"sequences alike", Variant(NewSequenceOf({1, "x"})), Variant(NewSequenceOf({1, "x"})), kTrue},
        {"nested alike", Variant(NewSequenceOf({Variant(NewMapOf({"k", NewSequenceOf({1})}))})),
         Variant(NewSequenceOf({Variant(NewMapOf({"k", NewSequenceOf({1.0})}))})), kTrue},
        {"map and number", Variant(NewMap()), Variant(5), kFalse},
        {"number and map", Variant(5), Variant(NewMap()), kInvalidOp},
        {"arrays alike", rtl::VarArrayOf({1, "a"}), rtl::VarArrayOf({1, "a"}), kTrue},
        {"arrays of another length", rtl::VarArrayOf({1}), rtl::VarArrayOf({1, 2}), kFalse},
        {"arrays of another kind", rtl::VarArrayCreate(0, 0, rtl::varInteger),
         rtl::VarArrayCreate(0, 0, rtl::varSmallint), kFalse},
        {"empty arrays", rtl::VarArrayCreate(0, -1, rtl::varInteger), rtl::VarArrayCreate(0, -1, rtl::varInteger),
         kTrue},
        {"arrays of other lower bounds", rtl::VarArrayCreate(1, 2, rtl::varInteger),
         rtl::VarArrayCreate(0, 2, rtl::varInteger), kFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c.a, c.b, c.expect);
    }
}

TEST(DynamicValues, DateTimeReading)
{
    const char* oldTz = std::getenv("TZ");
    // The text is copied at once because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldTz ? oldTz : "";
    // In the POSIX form the sign is reversed: "MSK-3" means three hours ahead of UTC. A fixed zone
    // makes the expected local times independent of the machine.
    setenv("TZ", "MSK-3", 1);
    // Has the C library read TZ again, so that local time conversions use the new zone.
    tzset();
    struct Case {
        const char* name;
        Variant value;
        double expected;
    };
    // With local time at UTC+3, 10:00Z becomes 13:00, and 10:00+01:00 is 09:00 UTC and so becomes
    // 12:00. Currency keeps four decimal places, so the raw 15000 is 1.5.
    const Case cases[] = {
        {"integer 2 is 1900-01-01", Variant(2), 2.0},
        {"empty", Variant(), 0.0},
        {"null", Variant::Null(), 0.0},
        {"true is -1", Variant(true), -1.0},
        {"double", Variant(1.25), 1.25},
        {"currency", Variant(rtl::Currency::FromRaw(15000)), 1.5},
        {"date-time", Variant(rtl::TDateTime(3.5)), 3.5},
        {"ISO text in UTC turns local", Variant("2024-03-05T10:00:00Z"),
         rtl::EncodeDateTime(2024, 3, 5, 13, 0, 0, 0).Value()},
        {"ISO text with an offset", Variant::WideStr("2024-03-05T10:00:00+01:00"),
         rtl::EncodeDateTime(2024, 3, 5, 12, 0, 0, 0).Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(VarAsDateTime(c.value).Value(), c.expected);
    }
    IntfPtr<ISequence> seq = NewSequenceOf({2, Variant()});
    EXPECT_DOUBLE_EQ(seq->GetDateTime(0).Value(), 2.0);
    EXPECT_DOUBLE_EQ(seq->GetDateTime(1).Value(), 0.0);
    // Unreadable text throws instead of giving 0. The exception is caught here, so the lines below
    // that set the zone again still run.
    EXPECT_THROW(VarAsDateTime(Variant("not a date")), rtl::EConvertError);
    setenv("TZ", saved.c_str(), 1);
    tzset();
}

TEST(DynamicValues, ContainerThatHoldsItselfIsRefused)
{
    struct Case {
        const char* name;
        std::function<Variant()> make;  // a value holding itself
        // Containers are counted by reference, so one that holds itself would never be released.
        // The loop has to be cut by hand before the test ends.
        std::function<void()> breakLoop;
    };
    IntfPtr<ISequence> seq = NewSequence();
    IntfPtr<IMap> map = NewMap();
    IntfPtr<ISequence> outer = NewSequence();
    IntfPtr<IMap> inner = NewMap();
    const Case cases[] = {
        {"sequence holding itself",
         [&] {
             // The sequence becomes 1 followed by itself; the walk gets past an ordinary element
             // before it meets the loop.
             seq->Add(Variant(1))->Add(Variant(seq));
             return Variant(seq);
         },
         [&] { seq->SetCount(0); }},
        {"map holding itself",
         [&] {
             map->Put("self", Variant(map));
             return Variant(map);
         },
         [&] { map->RemoveKey("self"); }},
        {"sequence holding itself through a map",
         [&] {
             // Here neither container holds itself directly: the walk goes from outer to inner and
             // back to outer, so checking only the immediate parent would miss it.
             inner->Put("up", Variant(outer));
             outer->Add(Variant(inner));
             return Variant(outer);
         },
         [&] { inner->RemoveKey("up"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant v = c.make();
        // Both operands are the same object, and the comparison still has to walk it; a shortcut
        // for identical pointers would return true and hide the loop.
        EXPECT_EQ(ErrorOf([&] { VarEquals(v, v); }), kSelfHoldingCompare);
        EXPECT_EQ(ErrorOf([&] { RecordJson(v.IntfValue()); }), kSelfHoldingEncode);
        c.breakLoop();
        // The same value compares normally once the loop is cut. Had the refused walk left its
        // containers marked as being visited, this call would be refused as well.
        EXPECT_EQ(ErrorOf([&] { VarEquals(v, v); }), "<no error>") << "the walk left no trace behind";
    }
}

TEST(DynamicValues, SharedContainersAreNotALoop)
{
    IntfPtr<ISequence> shared = NewSequenceOf({1});
    IntfPtr<ISequence> a = NewSequenceOf({Variant(shared), Variant(shared)});
    // The second element is a separate sequence with equal contents, so equality must come from
    // the values and not from the pointers.
    IntfPtr<ISequence> b = NewSequenceOf({Variant(shared), Variant(NewSequenceOf({1}))});
    EXPECT_TRUE(VarEquals(Variant(a), Variant(b)));
    EXPECT_TRUE(VarEquals(Variant(a), Variant(a)));
    // The shared sequence stands twice side by side but never inside itself, so it is written out
    // in full both times. A check for "seen before" instead of "still open" would refuse it.
    EXPECT_EQ(RecordJson(a.Get()),
              (std::vector<std::string>{"BeginArray", "AddValue {}", "BeginArray", "AddValue 1", "EndArray",
                                        "AddValue {}", "BeginArray", "AddValue 1", "EndArray", "EndArray"}));
}

TEST(DynamicValues, JsonForms)
{
    IntfPtr<ISequence> seq = NewSequenceOf({1, "x", Variant(NewMapOf({"k", true}))});
    // A nested container is first added to its parent as an empty object and then filled by its
    // own Begin and End calls.
    EXPECT_EQ(RecordJson(seq.Get()),
              (std::vector<std::string>{"BeginArray", "AddValue 1", "AddValue x", "AddValue {}", "BeginObject",
                                        "PutValue k=true", "EndObject", "EndArray"}));
    IntfPtr<IMap> map = NewMapOf({"b", Variant::Null(), "a", NewSequence()});
    // Entries come in insertion order, "b" before "a", not sorted. An empty sequence still gets
    // its BeginArray and EndArray.
    EXPECT_EQ(RecordJson(map.Get()), (std::vector<std::string>{"BeginObject", "PutValue b=null", "PutValue a={}",
                                                               "BeginArray", "EndArray", "EndObject"}));
}

TEST(DynamicValues, ReleasingAContainerReleasesItsElements)
{
    // Declared outside the inner block because the probe reports here when it is destroyed, and
    // the flag is read after that block ends.
    bool freed = false;
    {
        IntfPtr<ISequence> seq = NewSequence();
        IntfPtr<IMap> map = NewMap();
        IntfPtr<testing::IProbe> probe(new testing::TProbe(&freed));
        map->Put("probe", Variant(probe));
        seq->Add(Variant(map));
        Variant copy = seq->Get(0);  // shares, never copies the map
        EXPECT_EQ(VarToMap(copy).Get(), map.Get());
        // Drops the test's own reference. From here on only the map keeps the probe alive, so the
        // flag must still be false.
        probe.Reset();
        EXPECT_FALSE(freed);
    }
    // Leaving the block drops the last references to the map and the sequence, and the map's end
    // releases the probe. A reference leaked anywhere along that chain would leave the flag false.
    EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace core
