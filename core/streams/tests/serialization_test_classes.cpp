// Descriptions of the shared test classes.
#include "core/streams/tests/serialization_test_classes.h"

#include "core/streams/mem_stream_objects.h"

namespace core::testing {

const rtl::ClassInfo& TAllKinds::StaticClassInfo() {
    // The function-local static is built on the first call and lives until the program ends, so
    // its address can be handed out as a parent or to the registry. Where Prop gets a third
    // argument, it states the property type explicitly, as for the character, enum, set, extended,
    // wide and short string members.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TAllKinds>("TAllKinds", &rtl::TObject::StaticClassInfo())
            .Prop("Flag", &TAllKinds::flag)
            .Prop("ByteVal", &TAllKinds::byteVal)
            .Prop("ShortInt", &TAllKinds::shortInt)
            .Prop("Word", &TAllKinds::word)
            .Prop("SmallInt", &TAllKinds::smallInt)
            .Prop("Integer", &TAllKinds::integer)
            .Prop("LongWord", &TAllKinds::longWord)
            .Prop("Ch", &TAllKinds::ch, rtl::OrdinalType(rtl::OrdType::UByte, rtl::TypeKind::Char))
            .Prop("Color", &TAllKinds::color, rtl::EnumType(rtl::OrdType::UByte, {"Red", "Green", "Blue"}))
            .Prop("SetVal", &TAllKinds::setVal, rtl::SetType(rtl::OrdType::ULong, {"A", "B", "C"}))
            .Prop("Single", &TAllKinds::single)
            .Prop("Dbl", &TAllKinds::dbl)
            .Prop("Ext", &TAllKinds::ext, rtl::FloatTypeInfo(rtl::FloatType::Extended))
            .Prop("Money", &TAllKinds::money)
            .Prop("Big", &TAllKinds::big)
            .Prop("Var", &TAllKinds::var)
            .Prop("Wide", &TAllKinds::wide, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Text", &TAllKinds::text)
            .Prop("ShortText", &TAllKinds::shortText, rtl::ShortStringType(20))
            .Prop("Child", &TAllKinds::child)
            .Build();
    return info;
}

const rtl::ClassInfo& TItem::StaticClassInfo() {
    // Passing the parent's StaticClassInfo() builds the parent description first, so the order in
    // which classes are first used does not matter.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TItem>("TItem", &rtl::TCollectionItem::StaticClassInfo())
                                           .Prop("Name", &TItem::name)
                                           .Prop("Qty", &TItem::qty)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TItems::StaticClassInfo() {
    // Derives from the collection class and adds a property of its own, so tests can cover a
    // collection that has both items and plain properties.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TItems>("TItems", &rtl::TCollection::StaticClassInfo())
                                           .Prop("Tag", &TItems::tag)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TSetHolder::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TSetHolder>("TSetHolder", &rtl::TObject::StaticClassInfo())
            .Prop("Fuels", &TSetHolder::fuels)
            .Prop("Number", &TSetHolder::number)
            .Build();
    return info;
}

const rtl::ClassInfo& TTextRec::StaticClassInfo() {
    // The parent is TSerializable rather than TObject, which sets this class apart from the plain
    // ones above.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TTextRec>("TTextRec", &TSerializable::StaticClassInfo())
                                           .Prop("A", &TTextRec::a)
                                           .Prop("B", &TTextRec::b)
                                           .Prop("C", &TTextRec::c)
                                           .Build();
    return info;
}

// Creates the nested objects up front, so rec, lines and items can be used right after
// construction. Nothing is created for none, although it is described as a property below.
TTextHolder::TTextHolder()
    : rec(std::make_unique<TTextRec>()), lines(std::make_unique<rtl::TStringList>()), items(std::make_unique<TItems>()) {}

const rtl::ClassInfo& TTextHolder::StaticClassInfo() {
    // The names given here are the property names and need not match the member names, so renaming
    // a C++ member leaves them alone while changing a string changes the described class. Wide is
    // given its type explicitly.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TTextHolder>("TTextHolder", &TVersionedSerializable::StaticClassInfo())
            .Prop("Wide", &TTextHolder::wide, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Amount", &TTextHolder::amount)
            .Prop("Money", &TTextHolder::money)
            .Prop("When", &TTextHolder::when)
            .Prop("Ok", &TTextHolder::ok)
            .Prop("Rec", &TTextHolder::rec)
            .Prop("None", &TTextHolder::none)
            .Prop("Lines", &TTextHolder::lines)
            .Prop("Items", &TTextHolder::items)
            .Build();
    return info;
}

void RegisterTestClasses() {
    // Calling each StaticClassInfo() builds the description on the spot, and the registry gets its
    // address. A new test class has to be added to this list as well, since defining its
    // description does not register it.
    rtl::RegisterClasses({&TAllKinds::StaticClassInfo(), &TItem::StaticClassInfo(), &TItems::StaticClassInfo(),
                          &TSetHolder::StaticClassInfo(), &TTextRec::StaticClassInfo(),
                          &TTextHolder::StaticClassInfo()});
    // The calls below register the classes of the library itself, so a test needs only this one
    // function for both groups.
    RegisterISetClass();
    RegisterMemStreamClasses();
    RegisterTextSerializationClasses();
}

}  // namespace core::testing
