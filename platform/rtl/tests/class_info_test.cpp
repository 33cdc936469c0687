/*
 * Checks class descriptions made with ClassBuilder against a small family of classes declared
 * here. The tests look up property and method entries in a description, then use them to read,
 * write and call on live objects; later ones cover the class registry, name comparison and the
 * container classes. The fixture descriptions are function-local statics built on first use, after
 * the parent description they point to, and the tests compare them by address. The registry
 * outlives a test, so the test that fills it also removes its entry.
 */
#include "platform/rtl/class_info.h"

#include <gtest/gtest.h>

#include "platform/rtl/collection.h"
#include "platform/rtl/object_list.h"
#include "platform/rtl/string_list.h"

namespace rtl {
namespace {

// The 16-bit signed base has to agree with the OrdType::SWord given where the Mode property is
// described.
enum class TMode : std::int16_t { Off, On };

class TBase : public TObject {
    NR_CLASS_INFO()
public:
    std::int32_t count = 0;
    std::string label;
    // Counts its calls, so a test can tell that a call made through the method entry reached this
    // very object.
    void Awake() { ++awakened; }
    int awakened = 0;
};

const ClassInfo& TBase::StaticClassInfo() {
    // The static gives one description per class with a fixed address, which the identity checks
    // below depend on.
    static const ClassInfo info = ClassBuilder<TBase>("TBase", &TObject::StaticClassInfo())
                                      .Prop("Count", &TBase::count)
                                      .Prop("Label", &TBase::label)
                                      .Method("Awake", &TBase::Awake)
                                      .Build();
    return info;
}

// Brings together the ways a property can reach its value: a getter and setter pair, an indexed
// pair, a getter alone, a plain field and an owned object. It also redeclares an inherited
// property with another type.
class TDerived : public TBase {
    NR_CLASS_INFO()
public:
    std::string Code() const { return code_; }
    void SetCode(const std::string& c) { code_ = c; }
    // The index is the one fixed in the property's description, so Second, described with 1, reads
    // slots_[1]. Only 0 and 1 are valid here.
    std::int32_t Slot(std::int32_t index) const { return slots_[index]; }
    void SetSlot(std::int32_t index, std::int32_t v) { slots_[index] = v; }
    double Ratio() const { return 0.5; }

    std::uint16_t word = 0;
    TMode mode = TMode::Off;
    // Owning pointer: a new object assigned through the property replaces and frees the one held
    // before.
    std::unique_ptr<TDerived> next;
    std::string shortText;

private:
    std::string code_;
    std::int32_t slots_[2] = {0, 0};
};

const ClassInfo& TDerived::StaticClassInfo() {
    static const ClassInfo info = ClassBuilder<TDerived>("TDerived", &TBase::StaticClassInfo())
                                      .Prop("Code", &TDerived::Code, &TDerived::SetCode)
                                      .IndexedProp("Second", 1, &TDerived::Slot, &TDerived::SetSlot)
                                      .Prop("Ratio", &TDerived::Ratio)
                                      .Prop("Word", &TDerived::word)
                                      .Prop("Mode", &TDerived::mode, EnumType(OrdType::SWord, {"Off", "On"}))
                                      .Prop("Next", &TDerived::next)
                                      .Prop("ShortText", &TDerived::shortText, ShortStringType(5))
                                      // Redeclared: replaces the inherited one.
                                      .Prop("Label", &TDerived::label, SimpleType(TypeKind::WString))
                                      .Build();
    return info;
}

// Has neither properties nor methods and is no relative of TBase or TCollectionItem, so it serves
// as the wrong class wherever a refusal is expected.
class TPlain : public TObject {
    NR_CLASS_INFO()
};

const ClassInfo& TPlain::StaticClassInfo() {
    static const ClassInfo info = ClassBuilder<TPlain>("TPlain", &TObject::StaticClassInfo()).Build();
    return info;
}

// An item class for the collection test; it has to derive from TCollectionItem for a collection to
// create it.
class TNote : public TCollectionItem {
    NR_CLASS_INFO()
public:
    std::string text;
};

const ClassInfo& TNote::StaticClassInfo() {
    static const ClassInfo info =
        ClassBuilder<TNote>("TNote", &TCollectionItem::StaticClassInfo()).Prop("Text", &TNote::text).Build();
    return info;
}

TEST(ClassInfo, TypeInformationFollowsTheMemberType) {
    struct Row {
        const char* name;
        TypeKind kind;
        OrdType ord;
    };
    // Count is declared in TBase and found through TDerived, so the lookup covers inherited
    // properties too. Label shows the redeclared WString type, not the LString that a std::string
    // member such as Code gets by default.
    const Row rows[] = {
        {"Count", TypeKind::Integer, OrdType::SLong},
        {"Word", TypeKind::Integer, OrdType::UWord},
        {"Mode", TypeKind::Enumeration, OrdType::SWord},
        {"Code", TypeKind::LString, OrdType::SLong},
        {"Label", TypeKind::WString, OrdType::SLong},
        {"Next", TypeKind::Class, OrdType::SLong},
        {"ShortText", TypeKind::ShortString, OrdType::SLong},
    };
    const ClassInfo& cls = TDerived::StaticClassInfo();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PropInfo* p = cls.FindProp(row.name);
        // Stops the test at a missing property, since the lines after it dereference the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type.kind, row.kind);
        // The ordinal type is compared for integers and enumerations only; the SLong in the other
        // rows is a filler that is not checked.
        if (row.kind == TypeKind::Integer || row.kind == TypeKind::Enumeration) {
            EXPECT_EQ(p->type.ordType, row.ord);
        }
    }
    // A class property leads to the description of the class it points to, here the declaring
    // class itself, so a description can refer to itself.
    EXPECT_EQ(cls.FindProp("Next")->type.ClassType(), &TDerived::StaticClassInfo());
    EXPECT_EQ(cls.FindProp("Ratio")->type.floatType, FloatType::Double);
    EXPECT_EQ(cls.FindProp("Mode")->type.enumNames, (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(cls.FindProp("ShortText")->type.maxLength, 5);
    EXPECT_EQ(cls.FindProp("Second")->index, 1);
}

TEST(ClassInfo, InheritanceOfPropertiesMethodsAndRtti) {
    const ClassInfo& cls = TDerived::StaticClassInfo();
    EXPECT_TRUE(cls.HasRtti());
    EXPECT_TRUE(cls.InheritsFrom(TBase::StaticClassInfo()));
    EXPECT_TRUE(cls.InheritsFrom(TObject::StaticClassInfo()));
    EXPECT_FALSE(TBase::StaticClassInfo().InheritsFrom(cls));
    std::vector<std::string> names;
    // Inherited properties come first, then the class's own in declaration order. The redeclared
    // Label keeps its inherited second place and does not appear again at the end, so the list has
    // nine names.
    for (const PropInfo& p : cls.Props()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "Label", "Code", "Second", "Ratio", "Word", "Mode", "Next",
                                               "ShortText"}));
    // The method was registered as "Awake" in the parent: the lookup ignores case and searches
    // ancestors.
    EXPECT_NE(cls.FindMethod("awake"), nullptr);
    EXPECT_EQ(cls.FindMethod("Sleep"), nullptr);
    EXPECT_FALSE(TPlain::StaticClassInfo().HasRtti());
    EXPECT_FALSE(TObject::StaticClassInfo().CanCreate());
}

TEST(ClassInfo, TypedAccessThroughGettersSettersAndFields) {
    TDerived d;
    const ClassInfo& cls = TDerived::StaticClassInfo();
    SetStrProp(d, *cls.FindProp("Code"), "AB");
    EXPECT_EQ(d.Code(), "AB");
    // The 9 must land in slot 1 while slot 0 keeps its 0, which shows that the described index is
    // passed on to the setter.
    SetOrdProp(d, *cls.FindProp("Second"), 9);
    EXPECT_EQ(d.Slot(1), 9);
    EXPECT_EQ(d.Slot(0), 0);
    EXPECT_EQ(GetOrdProp(d, *cls.FindProp("Second")), 9);
    SetOrdProp(d, *cls.FindProp("Mode"), 1);
    EXPECT_EQ(d.mode, TMode::On);
    SetOrdProp(d, *cls.FindProp("Count"), 5);
    EXPECT_EQ(d.count, 5);
    EXPECT_EQ(GetFloatProp(d, *cls.FindProp("Ratio")), 0.5);
    // Ratio was described with a getter only, so it reports itself as not writable and an attempt
    // to set it raises an error instead of being ignored.
    EXPECT_FALSE(cls.FindProp("Ratio")->IsWritable());
    EXPECT_THROW(SetFloatProp(d, *cls.FindProp("Ratio"), 1.0), EPropertyError);
    // Count is an integer: reading it as a string is an error, not a conversion.
    EXPECT_THROW(GetStrProp(d, *cls.FindProp("Count")), EPropertyError);

    // A short string keeps its maximum length in characters.
    SetStrProp(d, *cls.FindProp("ShortText"), "абвгдеж");
    // The seven letters take 14 bytes in UTF-8 and the five kept take 10. A limit counted in bytes
    // would have cut inside the third letter.
    EXPECT_EQ(d.shortText, "абвгд");

    SetObjectProp(d, *cls.FindProp("Next"), std::make_unique<TDerived>());
    EXPECT_EQ(GetObjectProp(d, *cls.FindProp("Next")), d.next.get());
    EXPECT_THROW(SetObjectProp(d, *cls.FindProp("Next"), std::make_unique<TPlain>()), EInvalidCast);
    // The refused assignment must leave the object set before it in place.
    EXPECT_NE(d.next, nullptr);

    // An object of another class is refused rather than misread.
    TPlain plain;
    EXPECT_THROW(GetOrdProp(plain, *cls.FindProp("Count")), EInvalidCast);
}

TEST(ClassInfo, BlankInstancesAndClassType) {
    std::unique_ptr<TObject> obj = TDerived::StaticClassInfo().CreateBlank();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(&obj->ClassType(), &TDerived::StaticClassInfo());
    EXPECT_EQ(obj->ClassName(), "TDerived");
    EXPECT_TRUE(obj->InheritsFrom(TBase::StaticClassInfo()));
    // CreateBlank returns a TObject pointer, so the cast is needed to read the counter. It also
    // proves that a real TDerived was built, not just an object reporting that class.
    TBase* base = dynamic_cast<TBase*>(obj.get());
    ASSERT_NE(base, nullptr);
    TDerived::StaticClassInfo().FindMethod("Awake")->call(*obj);
    EXPECT_EQ(base->awakened, 1);
    // TObject has a description but cannot be created from it, in line with CanCreate being false.
    EXPECT_THROW(TObject::StaticClassInfo().CreateBlank(), ENotSupported);
}

TEST(ClassInfo, RegistryByName) {
    RegisterClass(TDerived::StaticClassInfo());
    RegisterClass(TDerived::StaticClassInfo());  // again: nothing happens
    struct Row {
        const char* name;
        const ClassInfo* found;
    };
    // Lookup ignores case but needs the whole name. TBase is not found because registering a class
    // does not register its parent.
    const Row rows[] = {{"TDerived", &TDerived::StaticClassInfo()},
                        {"tderived", &TDerived::StaticClassInfo()},
                        {"TDERIVED", &TDerived::StaticClassInfo()},
                        {"TDerive", nullptr},
                        {"TBase", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindClass(row.name), row.found);
    }
    // Another class under a taken name.
    static const ClassInfo impostor = ClassBuilder<TPlain>("TDERIVED", &TObject::StaticClassInfo()).Build();
    // The name differs from the registered one only in case, and the description is another
    // object, so this is a conflict. The repeated registration above passed the same description
    // and was harmless.
    EXPECT_THROW(RegisterClass(impostor), EClassRegistrationError);
    // Leaves the registry without this class, so other tests in the process do not meet it.
    UnRegisterClass(TDerived::StaticClassInfo());
    EXPECT_EQ(FindClass("TDerived"), nullptr);
}

TEST(ClassInfo, PropertyNameOrder) {
    struct Row {
        const char* a;
        const char* b;
        int order;
    };
    // The B_ row fixes the direction of case folding: '_' is 0x5F, above 'E' (0x45) but below 'e'
    // (0x65). Names must therefore be compared as if in upper case, or the order would turn round.
    const Row rows[] = {
        {"alpha", "Beta", -1}, {"Zeta", "beta", 1},   {"abc", "ABC", 0},  {"alpha", "alphabet", -1},
        {"B_", "Beta", 1},     {"A1", "AB", -1},     {"", "a", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        const int c = ComparePropNames(row.a, row.b);
        // Reduces the result to -1, 0 or 1, because only the sign of the comparison counts.
        EXPECT_EQ((c > 0) - (c < 0), row.order);
    }
    EXPECT_TRUE(SamePropName("Count", "COUNT"));
    EXPECT_FALSE(SamePropName("Count", "Counts"));
}

TEST(ClassInfo, CollectionMakesItemsOfItsItemClass) {
    TCollection notes(&TNote::StaticClassInfo());
    TCollectionItem& item = notes.Add();
    // Add returns the base item type, so the cast checks that the collection built an object of
    // the class it was given.
    ASSERT_NE(dynamic_cast<TNote*>(&item), nullptr);
    EXPECT_EQ(item.Collection(), &notes);
    EXPECT_EQ(notes.Add().Index(), 1);
    // TPlain does not derive from TCollectionItem and is refused; the next check shows that the
    // former item class stays in force.
    EXPECT_THROW(notes.SetItemClass(TPlain::StaticClassInfo()), EInvalidCast);
    EXPECT_EQ(&notes.ItemClass(), &TNote::StaticClassInfo());
    notes.Delete(0);
    EXPECT_EQ(notes.Count(), 1);
    // One item is left, so index 5 is out of range and raises an error.
    EXPECT_THROW(notes.Delete(5), EListError);
    EXPECT_EQ(TCollection::StaticClassInfo().Container(), ContainerKind::Collection);
}

TEST(ClassInfo, ObjectListOwnership) {
    TObjectList owning;
    owning.Add(std::make_unique<TPlain>());
    owning.Add(nullptr);
    // A null entry takes a place in the list and is counted like an object.
    EXPECT_EQ(owning.Count(), 2);
    owning.Delete(0);  // freed: the leak checker would notice otherwise

    // Declared before the list, so it outlives it, and it lives on the stack: a list that tried to
    // free it would crash.
    TPlain lent;
    TObjectList lending(false);
    lending.Add(&lent);
    // A list made with false does not own its objects, so it refuses one that arrives with its
    // ownership.
    EXPECT_THROW(lending.Add(std::make_unique<TPlain>()), EListError);
    lending.Clear();  // lent stays alive
    EXPECT_EQ(TObjectList::StaticClassInfo().Container(), ContainerKind::ObjectList);
    EXPECT_FALSE(TObjectList::StaticClassInfo().HasRtti());

    TStringList lines;
    lines.Add("a");
    lines.Add("b");
    lines.Delete(0);
    // Deleting the first line moves the next one down, so "b" is now at index 0.
    EXPECT_EQ(lines.Strings(0), "b");
    EXPECT_TRUE(TStringList::StaticClassInfo().HasRtti());
}

}  // namespace
}  // namespace rtl
