// Property lists, property-list sequences, their equality and JSON forms.
#include "core/values/prop_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/values/dynamic_values.h"
#include "core/values/tests/recording_json_encoder.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::ErrorOf;
using testing::RecordJson;

std::vector<std::string> Names(IPropList& list)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.Count(); ++i) out.push_back(list.KeyAtIndex(i));
    return out;
}

TEST(PropList, NamesKeepTheirFirstCaseAndPlace)
{
    IntfPtr<IPropList> list = NewPropList();
    list->Put("Name", Variant(1));
    list->Put("Other", Variant(2));
    list->Put("NAME", Variant(3));
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"Name", "Other"}));
    EXPECT_EQ(list->GetInt("name", 0), 3);
    list->Put("Имя", Variant(4));
    EXPECT_TRUE(list->HasKey("ИМЯ"));
}

TEST(PropList, KeyEq)
{
    struct Case {
        const char* name;
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Latin case", "Name", "nAME", true},
        {"Cyrillic case", "Ёлка", "ёЛКА", true},
        {"two empty names", "", "", true},
        {"prefix", "Name", "Names", false},
        {"different letters", "abc", "abd", false},
        {"character beyond the BMP is two units", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyEq(c.a, c.b), c.equal);
    }
}

TEST(PropList, RemoveKeyMovesTheLastEntryIntoThePlace)
{
    IntfPtr<IPropList> list = NewPropListWith({"a", 1, "b", 2, "c", 3});
    list->RemoveKey("A");
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"c", "b"}));
    list->RemoveKey("zzz");
    EXPECT_EQ(list->Count(), 2);
    list->RemoveAll();
    EXPECT_EQ(list->Count(), 0);
}

TEST(PropList, TypedGetters)
{
    IntfPtr<IPropList> list = NewPropListWith({"null", Variant::Null(), "empty", Variant(), "twelve", "12",
                                               "text", "abc", "flag", true, "when", rtl::TDateTime(3.5)});
    struct Case {
        const char* name;
        std::string key;
        std::int64_t intResult;
    };
    const Case cases[] = {
        {"missing name gives the default", "missing", -7},
        {"null gives the default", "null", -7},
        {"empty gives the default", "empty", -7},
        {"text 12 is converted", "twelve", 12},
        {"true is -1", "flag", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->GetInt(c.key, -7), c.intResult);
    }
    EXPECT_THROW(list->GetInt("text", 0), rtl::EVariantTypeCast);
    EXPECT_EQ(list->GetStr("twelve", "d"), "12");
    EXPECT_EQ(list->GetStr("null", "d"), "d");
    EXPECT_TRUE(list->GetBool("flag", false));
    EXPECT_EQ(list->GetDateTime("when", rtl::TDateTime(0.0)).Value(), 3.5);
    EXPECT_EQ(list->GetFloat("missing", 2.5), 2.5);
    Variant v;
    EXPECT_FALSE(list->Lookup("missing", v));
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_TRUE(list->Lookup("TWELVE", v));
    EXPECT_EQ(v.StrValue(), "12");
}

TEST(PropList, EightBitTextIsStoredAsWideText)
{
    IntfPtr<IPropList> list = NewPropList();
    list->Put("a", Variant("narrow"));
    list->PutStr("b", "also");
    list->PutAll({"c", "third"});
    list->PutValueAtIndex(0, Variant("again"));
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(list->Get(name).VType(), rtl::varOleStr);
    }
}

TEST(PropList, TypedPuttersStoreTheirKinds)
{
    IntfPtr<IPropList> list = NewPropList();
    IntfPtr<IPropList> nested = NewPropList();
    list->PutInt("i", 1);
    list->PutFloat("f", 1.5);
    list->PutBool("b", true);
    list->PutDateTime("d", rtl::TDateTime(1.0));
    list->PutPropList("l", nested);
    EXPECT_EQ(list->Get("i").VType(), rtl::varInt64);
    EXPECT_EQ(list->Get("f").VType(), rtl::varDouble);
    EXPECT_EQ(list->Get("b").VType(), rtl::varBoolean);
    EXPECT_EQ(list->Get("d").VType(), rtl::varDate);
    EXPECT_EQ(list->GetPropList("l", nullptr).Get(), nested.Get()) << "shared, not copied";
    IntfPtr<IPropList> def = NewPropList();
    EXPECT_EQ(list->GetPropList("i", def).Get(), def.Get());
    EXPECT_EQ(list->GetPropList("missing", def).Get(), def.Get());
}

TEST(PropList, IndexAndCountErrors)
{
    IntfPtr<IPropList> list = NewPropListWith({"a", 1});
    IntfPtr<IPropListSeq> seq = NewPropListSeq(1);
    struct Case {
        const char* name;
        void (*call)(IPropList& list, IPropListSeq& seq);
        const char* error;
    };
    static constexpr Case cases[] = {
        {"KeyAtIndex past the end", [](IPropList& list, IPropListSeq&) { list.KeyAtIndex(1); },
         "invalid index to IPropList"},
        {"ValueAtIndex below 0", [](IPropList& list, IPropListSeq&) { list.ValueAtIndex(-1); },
         "invalid index to IPropList"},
        {"PutValueAtIndex past the end", [](IPropList& list, IPropListSeq&) { list.PutValueAtIndex(1, Variant(1)); },
         "invalid index to IPropList"},
        {"PutAll with three items",
         [](IPropList& list, IPropListSeq&) {
             list.PutAll({"a", 1, "b"});
         },
         "invalid number of keys and values"},
        {"NewPropListWith with one item", [](IPropList&, IPropListSeq&) { NewPropListWith({"a"}); },
         "invalid number of keys and values"},
        {"sequence Add with one item", [](IPropList&, IPropListSeq& seq) { seq.Add({"a"}); },
         "invalid number of keys and values"},
        {"sequence Get past the end", [](IPropList&, IPropListSeq& seq) { seq.Get(1); },
         "invalid index to IPropListSeq"},
        {"sequence Put past the end", [](IPropList&, IPropListSeq& seq) { seq.Put(1, NewPropList()); },
         "invalid index to IPropListSeq"},
        {"sequence Remove past the end", [](IPropList&, IPropListSeq& seq) { seq.Remove(1); },
         "invalid index to IPropListSeq"},
        {"sequence Extract below 0", [](IPropList&, IPropListSeq& seq) { seq.Extract(-1); },
         "invalid index to IPropListSeq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { c.call(*list, *seq); }), c.error);
    }
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"a"}));
    EXPECT_EQ(seq->Count(), 1);
}

TEST(PropList, Equality)
{
    struct Case {
        const char* name;
        IntfPtr<IPropList> a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same entries, other order and case", NewPropListWith({"a", 1, "b", 2}), NewPropListWith({"B", 2, "A", 1}),
         true},
        {"another value", NewPropListWith({"a", 1}), NewPropListWith({"a", 2}), false},
        {"another name", NewPropListWith({"a", 1}), NewPropListWith({"b", 1}), false},
        {"more entries", NewPropListWith({"a", 1}), NewPropListWith({"a", 1, "b", 2}), false},
        {"number and text of it", NewPropListWith({"a", 1}), NewPropListWith({"a", "1"}), true},
        {"nested lists alike", NewPropListWith({"l", NewPropListWith({"x", 1})}),
         NewPropListWith({"l", NewPropListWith({"X", 1})}), true},
        {"nested list and number", NewPropListWith({"l", NewPropListWith({"x", 1})}), NewPropListWith({"l", 1}), false},
        {"no other list", NewPropList(), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->Equals(c.b), c.equal);
    }
}

TEST(PropList, VarEqOfArrays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto doubles = [](std::initializer_list<double> values) {
        Variant a = rtl::VarArrayCreate(0, static_cast<std::int32_t>(values.size()) - 1, rtl::varDouble);
        std::int32_t i = 0;
        for (double d : values) rtl::VarArrayPut(a, Variant(d), i++);
        return a;
    };
    struct Case {
        const char* name;
        Variant a, b;
        bool equal;
    };
    const Case cases[] = {
        {"equal bytes", rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 2}),
         rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 2}), true},
        {"other bytes", rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 2}),
         rtl::VarArrayFromBytes(std::vector<std::uint8_t>{1, 3}), false},
        {"NaN has the same bytes as itself", doubles({nan}), doubles({nan}), true},
        {"minus zero has other bytes than zero", doubles({-0.0}), doubles({0.0}), false},
        {"raw kinds must agree", rtl::VarArrayCreate(0, 0, rtl::varInteger), rtl::VarArrayCreate(0, 0, rtl::varLongWord),
         false},
        {"variants element by element", rtl::VarArrayOf({1, "x"}), rtl::VarArrayOf({"1", "x"}), true},
        {"two empty arrays", rtl::VarArrayCreate(0, -1, rtl::varOleStr), rtl::VarArrayCreate(0, -1, rtl::varVariant),
         true},
        {"array and scalar", rtl::VarArrayOf({1}), Variant(1), false},
        {"scalar and array", Variant(1), rtl::VarArrayOf({1}), false},
        {"other lengths", rtl::VarArrayOf({1}), rtl::VarArrayOf({1, 2}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarEq(c.a, c.b), c.equal);
    }
}

TEST(PropListSeq, EqualityKeepsOrder)
{
    IntfPtr<IPropList> x = NewPropListWith({"k", 1});
    IntfPtr<IPropList> y = NewPropListWith({"k", 2});
    IntfPtr<IPropListSeq> a = NewPropListSeq();
    IntfPtr<IPropListSeq> b = NewPropListSeq();
    IntfPtr<IPropListSeq> c = NewPropListSeq();
    a->Add(x);
    a->Add(y);
    b->Add(y);
    b->Add(x);
    c->Add({"K", 1});
    c->Add({"k", 2});
    EXPECT_FALSE(a->Equals(b));
    EXPECT_TRUE(a->Equals(c));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(VarEq(Variant(a), Variant(c)));
    EXPECT_FALSE(VarEq(Variant(a), Variant(x)));
}

TEST(PropListSeq, FindAndSelect)
{
    IntfPtr<IPropListSeq> seq = NewPropListSeq();
    seq->Add({"kind", "card"});
    seq->Add({"kind", "cash"});
    seq->Add({"kind", "card"});
    struct Case {
        const char* name;
        std::int32_t after;
        std::int32_t found;
    };
    const Case cases[] = {
        {"from the start", -1, 0},
        {"after a match finds the next", 0, 2},
        {"after the last match", 2, -1},
        {"below -1 finds nothing", -2, -1},
        {"past the end", 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seq->Find("KIND", Variant("card"), c.after), c.found);
    }
    IntfPtr<IPropListSeq> cards = seq->select("kind", Variant("card"));
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->Count(), 2);
    EXPECT_EQ(cards->Get(1).Get(), seq->Get(2).Get()) << "selected lists are shared";
    EXPECT_FALSE(seq->select("kind", Variant("cheque"))) << "nil, not an empty sequence";
}

TEST(PropListSeq, CopyRemoveAndExtract)
{
    IntfPtr<IPropListSeq> seq = NewPropListSeq(3);
    IntfPtr<IPropList> first = seq->Get(0);
    IntfPtr<IPropListSeq> shallow = seq->Copy(false);
    IntfPtr<IPropListSeq> deep = seq->Copy(true);
    first->Put("seen", Variant(1));
    EXPECT_TRUE(shallow->Get(0)->HasKey("seen")) << "a shallow copy shares the lists";
    EXPECT_FALSE(deep->Get(0)->HasKey("seen"));

    IntfPtr<IPropList> last = seq->Get(2);
    EXPECT_EQ(seq->IndexOf(last), 2);
    EXPECT_EQ(seq->IndexOf(NewPropList()), -1) << "identity, not equality";
    EXPECT_TRUE(seq->Remove(first));
    EXPECT_FALSE(seq->Remove(first));
    EXPECT_EQ(seq->Get(0).Get(), last.Get()) << "the last list moved into the place";
    IntfPtr<IPropList> taken = seq->Extract(0);
    EXPECT_EQ(taken.Get(), last.Get());
    EXPECT_EQ(seq->Count(), 1);
    IntfPtr<IPropList> fresh = seq->AppendNew();
    EXPECT_EQ(seq->Get(1).Get(), fresh.Get());
    seq->RemoveAll();
    EXPECT_EQ(seq->Count(), 0);
}

TEST(PropList, CopyAndMerge)
{
    IntfPtr<IPropList> nested = NewPropList();
    IntfPtr<IPropList> list = NewPropListWith({"a", 1, "n", nested});
    IntfPtr<IPropList> copy = list->Copy();
    copy->Put("a", Variant(2));
    EXPECT_EQ(list->GetInt("a", 0), 1);
    EXPECT_EQ(copy->GetPropList("n", nullptr).Get(), nested.Get());
    IntfPtr<IPropList> target = NewPropListWith({"A", 0, "z", 9});
    target->Merge(list)->Merge(nullptr)->Merge(target);
    EXPECT_EQ(Names(*target), (std::vector<std::string>{"A", "z", "n"}));
    EXPECT_EQ(target->GetInt("a", 0), 1);
}

TEST(PropList, ValueHelpers)
{
    IntfPtr<IPropList> list = NewPropList();
    IntfPtr<IPropListSeq> seq = NewPropListSeq();
    IntfPtr<IPropList> got;
    EXPECT_TRUE(ToPropList(Variant(list), got));
    EXPECT_EQ(got.Get(), list.Get());
    EXPECT_FALSE(ToPropList(Variant(seq), got));
    EXPECT_FALSE(got);
    EXPECT_FALSE(IsPropListVariant(Variant(static_cast<rtl::IInterface*>(nullptr))));
    EXPECT_FALSE(IsPropListVariant(Variant(5)));
    EXPECT_TRUE(IsPropListVariant(Variant::Dispatch(IntfPtr<rtl::IInterface>(list.Get()))));
    EXPECT_EQ(VariantToPropList(Variant(list)).Get(), list.Get());
    IntfPtr<IPropListSeq> gotSeq;
    EXPECT_TRUE(ToPropListSeq(Variant(seq), gotSeq));
    EXPECT_FALSE(ToPropListSeq(Variant(list), gotSeq));
}

TEST(PropList, JsonForms)
{
    IntfPtr<IPropListSeq> seq = NewPropListSeq();
    seq->Add({"a", 1});
    seq->Add({"b", Variant::Null(), "nil", Variant(static_cast<rtl::IInterface*>(nullptr)), "probe",
              Variant(IntfPtr<rtl::IInterface>(NewPropListSeq().Get()))});
    EXPECT_EQ(RecordJson(seq.Get()),
              (std::vector<std::string>{"BeginArray", "AddValue {}", "BeginObject", "PutValue a=1", "EndObject",
                                        "AddValue {}", "BeginObject", "PutValue b=null", "PutValue probe={}",
                                        "BeginArray", "EndArray", "EndObject", "EndArray"}));
    bool freed = false;
    IntfPtr<IPropList> withProbe = NewPropListWith({"x", 1});
    withProbe->Put("p", Variant(IntfPtr<testing::IProbe>(new testing::TProbe(&freed))));
    EXPECT_EQ(RecordJson(withProbe.Get()),
              (std::vector<std::string>{"BeginObject", "PutValue x=1", "EndObject"}))
        << "an interface that can not be written is left out";
}

TEST(PropList, ListThatHoldsItselfIsRefused)
{
    IntfPtr<IPropList> list = NewPropListWith({"a", 1});
    IntfPtr<IPropListSeq> seq = NewPropListSeq();
    seq->Add(list);
    list->Put("rows", Variant(seq));
    EXPECT_EQ(ErrorOf([&] { list->Equals(list); }), kSelfHoldingCompare);
    EXPECT_EQ(ErrorOf([&] { RecordJson(list.Get()); }), kSelfHoldingEncode);
    EXPECT_EQ(ErrorOf([&] { seq->Equals(seq); }), kSelfHoldingCompare);
    list->RemoveKey("rows");
    EXPECT_TRUE(list->Equals(list));
}

}  // namespace
}  // namespace core
