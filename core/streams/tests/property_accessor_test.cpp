/*
 * Checks the accessor that reads and writes an object's published properties by index or by name.
 * An accessor is looked up from a class's ClassInfo, sorts the properties by name and gives each a
 * type code; readers then turn a field into a Variant and writers convert a Variant back. Three
 * small classes made here supply name order, a callable hook and index bounds, while TAllKinds
 * supplies one property for each supported type code tested. The accessor from Lookup is shared by
 * the tests, so the one test that counts look-ups builds its own.
 */
#include "core/streams/property_accessor.h"

#include <gtest/gtest.h>

#include "core/streams/int_set_object.h"
#include "core/streams/mem_stream_objects.h"
#include "core/streams/tests/serialization_test_classes.h"
#include "core/streams/text_serialization.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::TAllKinds;

// The names are published out of order and mix letter case, an underscore and a prefix pair, so
// that neither declaration order nor a plain byte comparison gives the expected list.
class TOrdered : public rtl::TObject {
    NR_CLASS_INFO()
public:
    int zeta = 0;
    int alpha = 0;
    int beta = 0;
    int alphabet = 0;
    int under = 0;
};

const rtl::ClassInfo& TOrdered::StaticClassInfo() {
    // Built on the first call and kept for the rest of the run. Classes are told apart by the
    // address of this object, so it has to stay a single static per class.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TOrdered>("TOrdered", &rtl::TObject::StaticClassInfo())
                                           .Prop("Zeta", &TOrdered::zeta)
                                           .Prop("alphabet", &TOrdered::alphabet)
                                           .Prop("alpha", &TOrdered::alpha)
                                           .Prop("Beta", &TOrdered::beta)
                                           .Prop("B_", &TOrdered::under)
                                           .Build();
    return info;
}

// Counts calls of its Awake hook.
class TAwakeCounter : public rtl::TObject {
    NR_CLASS_INFO()
public:
    // Published below under its name, which is how the accessor finds it. SerializeBinary is not
    // published, so this class also serves for a look-up that finds nothing.
    void Awake() { ++awakened; }
    int awakened = 0;
    int value = 0;
};

const rtl::ClassInfo& TAwakeCounter::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TAwakeCounter>("TAwakeCounter", &rtl::TObject::StaticClassInfo())
            .Prop("Value", &TAwakeCounter::value)
            .Method("Awake", &TAwakeCounter::Awake)
            .Build();
    return info;
}

// With exactly five properties the valid indexes are 0 to 4, which makes 5 and -1 the nearest ones
// outside.
class TFiveProps : public rtl::TObject {
    NR_CLASS_INFO()
public:
    int a = 0, b = 0, c = 0, d = 0, e = 0;
};

const rtl::ClassInfo& TFiveProps::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TFiveProps>("TFiveProps", &rtl::TObject::StaticClassInfo())
                                           .Prop("A", &TFiveProps::a)
                                           .Prop("B", &TFiveProps::b)
                                           .Prop("C", &TFiveProps::c)
                                           .Prop("D", &TFiveProps::d)
                                           .Prop("E", &TFiveProps::e)
                                           .Build();
    return info;
}

const TObjectPropertyAccessor& AllKinds() { return TObjectPropertyAccessor::Lookup(TAllKinds::StaticClassInfo()); }

// The stream module's classes travel by name in stored records: a reader
// knows them from its first look-up, with no step of the program before.
// (Run alone, no other test has registered them first.)
TEST(PropertyAccessor, TheStreamModulesStoredClassesNeedNoRegistration) {
    // The name kept in stored records is not the C++ class name: "TISet" stands for TISetObject.
    // Changing a published name would leave old records without a class.
    EXPECT_EQ(TObjectPropertyAccessor::FindClass("TISet"), &TISetObject::StaticClassInfo());
    EXPECT_EQ(TObjectPropertyAccessor::FindClass("TMemoryStream"), &TMemoryStreamObject::StaticClassInfo());
    EXPECT_EQ(TObjectPropertyAccessor::FindClass("TpsMemStream"), &TpsMemStreamObject::StaticClassInfo());
    EXPECT_EQ(FindSerializableClass("tobjectlist"), &rtl::TObjectList::StaticClassInfo());
    EXPECT_EQ(FindSerializableClass("TSerializableObjectList"), &TSerializableObjectList::StaticClassInfo());
}

TEST(PropertyAccessor, ListsByNameIgnoringCaseWithPrefixFirst) {
    const auto& acc = TObjectPropertyAccessor::Lookup(TOrdered::StaticClassInfo());
    std::vector<std::string> names;
    // Letters are folded to upper case for the comparison. In "Beta" and "B_" the second
    // characters are then E (0x45) and "_" (0x5F), so "Beta" comes first; folding to lower case
    // would give e (0x65) and turn the two round.
    for (int i = 0; i < acc.PropCount(); ++i) names.push_back(acc.PropInfoAt(i).Name());
    // "_" (0x5F) stays above the folded letters; "alpha" is a prefix of
    // "alphabet".
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "alphabet", "Beta", "B_", "Zeta"}));
}

TEST(PropertyAccessor, TypeCodesAndBasicCodes) {
    struct Row {
        const char* name;
        int code;
        int basic;
    };
    // The basic code joins related types: codes 1 to 5 give 5 for ordinals, 6 to 9 give 8 for
    // floats and money, and short texts fall back to 14, the code of long text. ShortText holds 20
    // characters, so its own code is 14 + 20 = 34.
    const Row rows[] = {
        {"Flag", 0, 0},      {"ByteVal", 1, 5},   {"Ch", 1, 5},         {"Color", 1, 5},
        {"ShortInt", 2, 5},  {"Word", 3, 5},      {"SmallInt", 4, 5},   {"Integer", 5, 5},
        {"LongWord", 5, 5},  {"SetVal", 5, 5},    {"Single", 6, 8},     {"Dbl", 7, 8},
        {"Ext", 8, 8},       {"Money", 9, 8},     {"Big", 10, 10},      {"Var", 11, 11},
        {"Child", 12, 12},   {"Wide", 13, 13},    {"Text", 14, 14},     {"ShortText", 34, 14},
    };
    const auto& acc = AllKinds();
    // A property added to TAllKinds needs a row above, or this count fails.
    EXPECT_EQ(acc.PropCount(), static_cast<int>(std::size(rows)));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TObjPropRecord* r = acc.FindPropInfo(row.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->propType, row.code);
        EXPECT_EQ(r->basicType, row.basic);
        // An object property has no reader, so its value can't be had as a Variant; GetObjProp
        // fetches the object instead.
        EXPECT_EQ(r->reader == nullptr, row.code == 12);
    }
    EXPECT_EQ(acc.FindPropInfo("Child")->propClass, &TAllKinds::StaticClassInfo());
}

TEST(PropertyAccessor, ShortTextCodesFollowTheMaximumLength) {
    struct Row {
        const char* name;
        int maxLength;
        int code;
    };
    // The code is 14 plus the maximum length, held at 255: 240 gives 254, 241 gives 255, and 255
    // gives 255 instead of 269. From 241 up the lengths share one code, so the length can't be
    // worked out from it.
    const Row rows[] = {{"one", 1, 15}, {"twenty", 20, 34}, {"240", 240, 254}, {"241 is capped", 241, 255},
                        {"255", 255, 255}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::PropInfo p;
        p.name = "S";
        p.type = rtl::ShortStringType(row.maxLength);
        EXPECT_EQ(GetPropType(p), row.code);
        EXPECT_EQ(GetBasicPropType(row.code), 14);
    }
}

TEST(PropertyAccessor, KindsOutsideTheListAreUnsupported) {
    const rtl::TypeKind kinds[] = {rtl::TypeKind::Interface, rtl::TypeKind::DynArray, rtl::TypeKind::Method,
                                   rtl::TypeKind::Record, rtl::TypeKind::Array};
    for (const rtl::TypeKind k : kinds) {
        SCOPED_TRACE(static_cast<int>(k));
        rtl::PropInfo p;
        p.name = "X";
        p.type = rtl::SimpleType(k);
        // GetPropType throws for these kinds instead of returning a special code, so code that
        // walks over properties has to ask IsAccessorListedKind first.
        EXPECT_FALSE(IsAccessorListedKind(k));
        try {
            GetPropType(p);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Unsupported property type");
        }
    }
}

TEST(PropertyAccessor, IndexAndNameErrors) {
    const auto& acc = TObjectPropertyAccessor::Lookup(TFiveProps::StaticClassInfo());
    TFiveProps obj;
    rtl::Variant v;
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The lambdas hold references to acc, obj and v and must run while these live. An unknown name
    // ends differently in the two directions: reading reports the name, while writing passes on
    // the -1 of the failed search and so reports an index.
    const Row rows[] = {
        {"get index 5 of five", [&] { acc.GetPropValue(&obj, 5, v); }, "Property index of of bounds: 5"},
        {"set index -1", [&] { acc.SetPropValue(obj, -1, rtl::Variant(1)); }, "Property index of of bounds: -1"},
        {"get by unknown name", [&] { acc.GetValueByName(&obj, "Nope", v); }, "Object property \"Nope\" not found"},
        {"set by unknown name reaches the index check",
         [&] { acc.SetValueByName(obj, "Nope", rtl::Variant(1)); }, "Property index of of bounds: -1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no error";
        } catch (const rtl::EListError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    // Sorted as A, B, C, D, E, the third name has index 2; the search ignores letter case.
    EXPECT_EQ(acc.FindPropIndex("c"), 2);
    EXPECT_TRUE(acc.HasProp("e"));
    EXPECT_EQ(acc.FindPropIndex("F"), -1);
}

TEST(PropertyAccessor, ReadersGiveTheVariantKindOfTheProperty) {
    TAllKinds obj;
    obj.flag = true;
    obj.byteVal = 200;
    obj.shortInt = -5;
    obj.word = 60000;
    obj.smallInt = -300;
    obj.integer = -70000;
    obj.longWord = 4000000000u;
    obj.single = 1.5f;
    // Currency counts ten-thousandths, so raw 12345 is 1.2345.
    obj.money = rtl::Currency::FromRaw(12345);
    obj.big = -(std::int64_t{1} << 40);
    obj.wide = "два слова";
    obj.text = "текст";
    struct Row {
        const char* name;
        rtl::TVarType kind;
        rtl::Variant value;
    };
    const Row rows[] = {
        {"Flag", rtl::varBoolean, rtl::Variant(true)},
        {"ByteVal", rtl::varByte, rtl::Variant(200)},
        {"ShortInt", rtl::varShortInt, rtl::Variant(-5)},
        {"Word", rtl::varWord, rtl::Variant(60000)},
        {"SmallInt", rtl::varSmallint, rtl::Variant(-300)},
        {"Integer", rtl::varInteger, rtl::Variant(-70000)},
        {"LongWord", rtl::varLongWord, rtl::Variant(4000000000LL)},
        {"Single", rtl::varDouble, rtl::Variant(1.5)},
        {"Money", rtl::varDouble, rtl::Variant(1.2345)},
        {"Big", rtl::varInt64, rtl::Variant(-(1LL << 40))},
        {"Wide", rtl::varOleStr, rtl::Variant("два слова")},
        {"Text", rtl::varString, rtl::Variant("текст")},
    };
    const auto& acc = AllKinds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::Variant v;
        acc.GetValueByName(&obj, row.name, v);
        // The kind needs its own check, because the comparison below goes by value: a Byte of 200
        // equals a Variant made from the int 200 although their kinds differ.
        EXPECT_EQ(v.VType(), row.kind);
        EXPECT_TRUE(v == row.value);
    }
}

TEST(PropertyAccessor, ReadersOfNoObject) {
    const auto& acc = AllKinds();
    for (int i = 0; i < acc.PropCount(); ++i) {
        const TObjPropRecord& r = acc.PropInfoAt(i);
        // Child is passed over here, as there is no reader to call for it.
        if (!r.reader) continue;
        SCOPED_TRACE(r.Name());
        rtl::Variant v;
        acc.GetPropValue(nullptr, i, v);
        // A wide text gives an empty string for a missing object where the other kinds give Null,
        // so a caller can't use IsNull alone to notice that there was no object.
        if (r.basicType == 13) {
            EXPECT_EQ(v.VType(), rtl::varOleStr);
            EXPECT_EQ(v.StrValue(), "");
        } else {
            // Booleans too: the original dereferenced the missing object.
            EXPECT_TRUE(v.IsNull());
        }
    }
}

TEST(PropertyAccessor, WritersConvertAndTreatEmptyAsZero) {
    struct Row {
        const char* name;
        const char* prop;
        rtl::Variant value;
        std::function<bool(const TAllKinds&)> check;
    };
    // A Byte keeps value modulo 256, so 300 is stored as 300 - 256 = 44 and no error is raised.
    // The short text has 23 letters and is cut to 20; these take 40 bytes in UTF-8, so the limit
    // counts characters and not bytes.
    const Row rows[] = {
        {"null Boolean is false", "Flag", rtl::Variant::Null(), [](const TAllKinds& o) { return !o.flag; }},
        {"text Boolean", "Flag", rtl::Variant("True"), [](const TAllKinds& o) { return o.flag; }},
        {"empty ordinal is 0", "Integer", rtl::Variant(), [](const TAllKinds& o) { return o.integer == 0; }},
        {"text into ordinal", "Integer", rtl::Variant("12"), [](const TAllKinds& o) { return o.integer == 12; }},
        {"unsigned 32-bit keeps its value", "LongWord", rtl::Variant(4000000000u),
         [](const TAllKinds& o) { return o.longWord == 4000000000u; }},
        {"byte keeps the low bits", "ByteVal", rtl::Variant(300), [](const TAllKinds& o) { return o.byteVal == 44; }},
        {"float from integer", "Dbl", rtl::Variant(3), [](const TAllKinds& o) { return o.dbl == 3.0; }},
        {"money from double", "Money", rtl::Variant(1.2345),
         [](const TAllKinds& o) { return o.money.Raw() == 12345; }},
        {"64-bit", "Big", rtl::Variant(1LL << 40), [](const TAllKinds& o) { return o.big == (1LL << 40); }},
        {"null text is empty", "Text", rtl::Variant::Null(), [](const TAllKinds& o) { return o.text.empty(); }},
        {"number into text", "Text", rtl::Variant(7), [](const TAllKinds& o) { return o.text == "7"; }},
        {"short text is cut to its length", "ShortText", rtl::Variant("абвгдеёжзийклмнопрстуфх"),
         [](const TAllKinds& o) { return o.shortText == "абвгдеёжзийклмнопрст"; }},
        {"variant as it is", "Var", rtl::Variant(2.5),
         [](const TAllKinds& o) { return o.var.VType() == rtl::varDouble; }},
    };
    const auto& acc = AllKinds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new object with values that are not the defaults. Without them, the rows
        // that expect false, 0 or empty text would pass even if the writer did nothing.
        TAllKinds obj;
        obj.flag = true;
        obj.integer = 99;
        obj.text = "old";
        acc.SetValueByName(obj, row.prop, row.value);
        EXPECT_TRUE(row.check(obj));
    }
}

TEST(PropertyAccessor, WriterConversionErrorsPropagate) {
    TAllKinds obj;
    EXPECT_THROW(AllKinds().SetValueByName(obj, "Integer", rtl::Variant("abc")), rtl::EVariantError);
    // Null is an error for a float property, unlike for Boolean and text, where it gives false and
    // an empty string.
    EXPECT_THROW(AllKinds().SetValueByName(obj, "Dbl", rtl::Variant::Null()), rtl::EVariantError);
}

TEST(PropertyAccessor, ClearPropsEmptiesValuesAndKeepsObjects) {
    TAllKinds obj;
    obj.text = "x";
    obj.integer = 5;
    obj.flag = true;
    obj.money = rtl::Currency::FromInt(3);
    obj.var = rtl::Variant(1);
    obj.wide = "w";
    obj.child = std::make_unique<TAllKinds>();
    // obj keeps ownership; the plain pointer is only compared later, to show that the same child
    // is still held and was not replaced.
    TAllKinds* child = obj.child.get();
    AllKinds().ClearProps(obj);
    EXPECT_EQ(obj.text, "");
    EXPECT_EQ(obj.integer, 0);
    EXPECT_FALSE(obj.flag);
    EXPECT_EQ(obj.money.Raw(), 0);
    EXPECT_TRUE(obj.var.IsNull());
    EXPECT_EQ(obj.wide, "");
    EXPECT_EQ(obj.child.get(), child);
}

TEST(PropertyAccessor, FillEmptyVariantsOnlyTouchesUnassigned) {
    TAllKinds empty;
    // A new TAllKinds has an unassigned var, which becomes Null. A Variant that already holds
    // something, like the 4 below, keeps both value and kind.
    AllKinds().FillEmptyVariants(empty);
    EXPECT_TRUE(empty.var.IsNull());
    TAllKinds held;
    held.var = rtl::Variant(4);
    AllKinds().FillEmptyVariants(held);
    EXPECT_EQ(held.var.VType(), rtl::varInteger);
}

TEST(PropertyAccessor, MoveCopiesEveryWritableValue) {
    TAllKinds a;
    a.integer = 7;
    // Raw 1 is 0.0001, the smallest amount a Currency can hold, so a copy that cut off digits
    // would show as 0.
    a.money = rtl::Currency::FromRaw(1);
    a.wide = "ш";
    a.var = rtl::Variant("v");
    a.big = 1LL << 50;
    TAllKinds b;
    AllKinds().MoveProps(a, b);
    EXPECT_EQ(b.integer, 7);
    EXPECT_EQ(b.money.Raw(), 1);
    EXPECT_EQ(b.wide, "ш");
    EXPECT_EQ(rtl::VarToStr(b.var), "v");
    EXPECT_EQ(b.big, 1LL << 50);
}

TEST(PropertyAccessor, MethodsAreLookedUpOncePerAccessor) {
    // A separate accessor, because the shared one may have answered these questions in another
    // test and its count would not start at 0.
    TObjectPropertyAccessor acc(&TAwakeCounter::StaticClassInfo());
    EXPECT_TRUE(acc.HasAwake());
    EXPECT_TRUE(acc.HasAwake());
    EXPECT_EQ(acc.MethodLookups(), 1);
    TAwakeCounter obj;
    acc.CallAwake(obj);
    EXPECT_EQ(obj.awakened, 1);
    EXPECT_FALSE(acc.HasSerializeBinary());
    EXPECT_FALSE(acc.HasSerializeBinary());
    // The second look-up is the one for SerializeBinary. A "no" is remembered like a "yes", and
    // CallAwake used the method found before without searching again.
    EXPECT_EQ(acc.MethodLookups(), 2);
    // Setting the class again forgets the answers.
    acc.SetObjectClass(&TAwakeCounter::StaticClassInfo());
    EXPECT_TRUE(acc.HasAwake());
    // The remembered answers are dropped even though the class is the same, but the counter runs
    // on from 2 to 3.
    EXPECT_EQ(acc.MethodLookups(), 3);
}

TEST(PropertyAccessor, LookupSharesOneAccessorPerClass) {
    EXPECT_EQ(&TObjectPropertyAccessor::Lookup(TAllKinds::StaticClassInfo()), &AllKinds());
    const auto& none = TObjectPropertyAccessor::Lookup(rtl::TObject::StaticClassInfo());
    // A class without published properties gets an empty accessor, not an error.
    EXPECT_EQ(none.PropCount(), 0);
}

TEST(PropertyAccessor, FindClassUsesTheRegistry) {
    testing::RegisterTestClasses();
    EXPECT_EQ(TObjectPropertyAccessor::FindClass("tallkinds"), &TAllKinds::StaticClassInfo());
    // An unknown name gives nullptr and no exception, so callers have to test the result.
    EXPECT_EQ(TObjectPropertyAccessor::FindClass("TNoSuchClass"), nullptr);
}

TEST(PropertyAccessor, GetObjPropGivesTheHeldObject) {
    TAllKinds obj;
    const TObjPropRecord* r = AllKinds().FindPropInfo("Child");
    // The record describes the property for the class and not for one object, so it stays usable
    // when the child changes. The result is null while no child is held, and otherwise a plain
    // pointer to an object that obj still owns.
    EXPECT_EQ(TObjectPropertyAccessor::GetObjProp(obj, *r), nullptr);
    obj.child = std::make_unique<TAllKinds>();
    EXPECT_EQ(TObjectPropertyAccessor::GetObjProp(obj, *r), obj.child.get());
}

}  // namespace
}  // namespace core
