#include "core/values/prop_descriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace core {
namespace {

class TNamed : public rtl::TObject {
    NR_CLASS_INFO()
public:
    int b = 0, a = 0, c = 0;
};

const rtl::ClassInfo& TNamed::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TNamed>("TNamed", &rtl::TObject::StaticClassInfo())
                                           .Prop("b", &TNamed::b)
                                           .Prop("A", &TNamed::a)
                                           .Prop("c", &TNamed::c)
                                           .Build();
    return info;
}

class TCodes : public rtl::TObject {
    NR_CLASS_INFO()
public:
    bool flag = false;
    std::uint16_t word = 0;
    rtl::Currency money;
    double ext = 0;
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    float single = 0;
    double dbl = 0;
    double comp = 0;
    std::string shortText;
    std::string text;
    std::string wide;
    rtl::Variant var;
    std::unique_ptr<TNamed> obj;
    rtl::IntfPtr<rtl::IInterface> intf;
    std::vector<std::int32_t> ints;
    std::vector<std::unique_ptr<TNamed>> objs;
    std::vector<std::string> texts;
    std::uint8_t color = 0;
};

const rtl::ClassInfo& TCodes::StaticClassInfo() {
    rtl::PropInfo record;
    record.name = "Rec";
    record.type = rtl::SimpleType(rtl::TypeKind::Record);
    rtl::PropInfo method;
    method.name = "OnChange";
    method.type = rtl::SimpleType(rtl::TypeKind::Method);
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TCodes>("TCodes", &rtl::TObject::StaticClassInfo())
            .Prop("Flag", &TCodes::flag)
            .Prop("Word", &TCodes::word)
            .Prop("Money", &TCodes::money)
            .Prop("Ext", &TCodes::ext, rtl::FloatTypeInfo(rtl::FloatType::Extended))
            .Prop("I8", &TCodes::i8)
            .Prop("U8", &TCodes::u8)
            .Prop("I16", &TCodes::i16)
            .Prop("I32", &TCodes::i32)
            .Prop("U32", &TCodes::u32)
            .Prop("I64", &TCodes::i64)
            .Prop("Single", &TCodes::single)
            .Prop("Dbl", &TCodes::dbl)
            .Prop("Comp", &TCodes::comp, rtl::FloatTypeInfo(rtl::FloatType::Comp))
            .Prop("ShortText", &TCodes::shortText, rtl::ShortStringType(10))
            .Prop("Text", &TCodes::text)
            .Prop("Wide", &TCodes::wide, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Var", &TCodes::var)
            .Prop("Obj", &TCodes::obj)
            .Prop("Intf", &TCodes::intf)
            .Prop("Ints", &TCodes::ints)
            .Prop("Objs", &TCodes::objs)
            .Prop("Texts", &TCodes::texts)
            .Prop("Color", &TCodes::color, rtl::EnumType(rtl::OrdType::UByte, {"Red", "Green"}))
            .Prop(record)
            .Prop(method)
            .Build();
    return info;
}

class TArrayOfArrays : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::vector<std::vector<std::int32_t>> grid;
};

const rtl::ClassInfo& TArrayOfArrays::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TArrayOfArrays>("TArrayOfArrays", &rtl::TObject::StaticClassInfo())
            .Prop("Grid", &TArrayOfArrays::grid)
            .Build();
    return info;
}

class TOddElement : public rtl::TObject {
    NR_CLASS_INFO()
};

const rtl::ClassInfo& TOddElement::StaticClassInfo() {
    rtl::PropInfo p;
    p.name = "Odd";
    p.type = rtl::DynArrayType(rtl::SimpleType(rtl::TypeKind::Record));
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TOddElement>("TOddElement", &rtl::TObject::StaticClassInfo()).Prop(p).Build();
    return info;
}

class TThreaded : public rtl::TObject {
    NR_CLASS_INFO()
public:
    int x = 0;
};

const rtl::ClassInfo& TThreaded::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TThreaded>("TThreaded", &rtl::TObject::StaticClassInfo())
                                           .Prop("X", &TThreaded::x)
                                           .Build();
    return info;
}

TEST(PropDescriptors, SortedByNameAndFoundWithoutCase) {
    const TPropertyDescriptors& list = RttiClassPropDescrs(TNamed::StaticClassInfo());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "b");
    EXPECT_EQ(list[2].name, "c");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(list[static_cast<size_t>(i)].cls, &TNamed::StaticClassInfo());
    }
    struct Row {
        const char* name;
        int index;
    };
    const Row rows[] = {{"B", 1}, {"a", 0}, {"C", 2}, {"d", -1}, {"", -1}, {"bb", -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindPropDescr(list, row.name), row.index);
    }
    EXPECT_EQ(&RttiClassPropDescrs(TNamed::StaticClassInfo()), &list);
}

TEST(PropDescriptors, TypeCodes) {
    struct Row {
        const char* name;
        TPropTypeCode code;
    };
    const Row rows[] = {
        {"Flag", TPropTypeCode::Boolean},  {"Word", TPropTypeCode::UInt16},   {"Money", TPropTypeCode::Currency},
        {"Ext", TPropTypeCode::Double},    {"I8", TPropTypeCode::Int8},       {"U8", TPropTypeCode::UInt8},
        {"I16", TPropTypeCode::Int16},     {"I32", TPropTypeCode::Int32},     {"U32", TPropTypeCode::UInt32},
        {"I64", TPropTypeCode::Int64},     {"Single", TPropTypeCode::Single}, {"Dbl", TPropTypeCode::Double},
        {"Comp", TPropTypeCode::Double},   {"ShortText", TPropTypeCode::String}, {"Text", TPropTypeCode::String},
        {"Wide", TPropTypeCode::WideString}, {"Var", TPropTypeCode::Variant}, {"Obj", TPropTypeCode::Object},
        {"Intf", TPropTypeCode::Interface}, {"Ints", TPropTypeCode::DynArray}, {"Objs", TPropTypeCode::DynArray},
        {"Texts", TPropTypeCode::DynArray}, {"Color", TPropTypeCode::UInt8},
    };
    const TPropertyDescriptors& list = RttiClassPropDescrs(TCodes::StaticClassInfo());
    // Records and methods are not listed.
    EXPECT_EQ(list.size(), std::size(rows));
    EXPECT_EQ(FindPropDescr(list, "Rec"), -1);
    EXPECT_EQ(FindPropDescr(list, "OnChange"), -1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int i = FindPropDescr(list, row.name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(list[static_cast<size_t>(i)].typeCode, row.code);
    }
    const TPropertyDescriptor& obj = list[static_cast<size_t>(FindPropDescr(list, "Obj"))];
    EXPECT_EQ(obj.valueClass, &TNamed::StaticClassInfo());
    const TPropertyDescriptor& ints = list[static_cast<size_t>(FindPropDescr(list, "Ints"))];
    EXPECT_EQ(ints.elementTypeCode, TPropTypeCode::Int32);
    EXPECT_EQ(ints.valueClass, nullptr);
    const TPropertyDescriptor& objs = list[static_cast<size_t>(FindPropDescr(list, "Objs"))];
    EXPECT_EQ(objs.elementTypeCode, TPropTypeCode::Object);
    EXPECT_EQ(objs.valueClass, &TNamed::StaticClassInfo());
    EXPECT_EQ(list[static_cast<size_t>(FindPropDescr(list, "Texts"))].elementTypeCode, TPropTypeCode::String);
}

TEST(PropDescriptors, ElementSizes) {
    struct Row {
        TPropTypeCode code;
        int size;
    };
    const Row rows[] = {
        {TPropTypeCode::Int8, 1},     {TPropTypeCode::UInt8, 1},      {TPropTypeCode::Boolean, 1},
        {TPropTypeCode::Int16, 2},    {TPropTypeCode::UInt16, 2},     {TPropTypeCode::Int32, 4},
        {TPropTypeCode::UInt32, 4},   {TPropTypeCode::Int64, 8},      {TPropTypeCode::UInt64, 8},
        {TPropTypeCode::Single, 4},   {TPropTypeCode::Double, 8},     {TPropTypeCode::Currency, 8},
        {TPropTypeCode::Variant, 16}, {TPropTypeCode::String, 4},     {TPropTypeCode::WideString, 4},
        {TPropTypeCode::Object, 4},   {TPropTypeCode::DynArray, 4},   {TPropTypeCode::Interface, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.code));
        EXPECT_EQ(RttiTypeCodeSize(row.code), row.size);
    }
}

TEST(PropDescriptors, FailedBuildsAddNothingAndFailAgain) {
    struct Row {
        const char* name;
        const rtl::ClassInfo& cls;
        const char* message;
    };
    const Row rows[] = {
        {"array of arrays", TArrayOfArrays::StaticClassInfo(), "dyn array of dyn arrays is not supported"},
        {"array of records", TOddElement::StaticClassInfo(), "unsupported property kind"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = RttiCachedClassCount();
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                RttiClassPropDescrs(row.cls);
                ADD_FAILURE() << "no error";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), row.message);
            }
            EXPECT_EQ(RttiCachedClassCount(), before);
        }
    }
}

TEST(PropDescriptors, ClassWithoutPublishedSectionHasAnEmptyList) {
    EXPECT_TRUE(RttiClassPropDescrs(rtl::TObject::StaticClassInfo()).empty());
}

TEST(PropDescriptors, TwoThreadsAskingAtOnceShareOneEntry) {
    const int before = RttiCachedClassCount();
    std::atomic<int> ready{0};
    const TPropertyDescriptors* seen[2] = {nullptr, nullptr};
    auto ask = [&](int i) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        seen[i] = &RttiClassPropDescrs(TThreaded::StaticClassInfo());
    };
    std::thread t0(ask, 0);
    std::thread t1(ask, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(RttiCachedClassCount(), before + 1);
}

TEST(PropDescriptors, ValueAccess) {
    TCodes obj;
    const TPropertyDescriptors& list = RttiClassPropDescrs(TCodes::StaticClassInfo());
    auto descr = [&](const char* name) -> const TPropertyDescriptor& {
        return list[static_cast<size_t>(FindPropDescr(list, name))];
    };

    // Money reads and writes as its raw amount.
    obj.money = rtl::Currency::FromRaw(12345);
    EXPECT_EQ(RttiGetInt64AsFloat(obj, *descr("Money").propInfo), 12345.0);
    RttiSetInt64Prop(obj, *descr("Money").propInfo, 20000);
    EXPECT_EQ(obj.money.Raw(), 20000);
    RttiSetInt64Prop(obj, *descr("I64").propInfo, -7);
    EXPECT_EQ(obj.i64, -7);
    EXPECT_EQ(RttiGetInt64AsFloat(obj, *descr("I64").propInfo), -7.0);

    RttiSetDynArrayProp(obj, descr("Ints"), std::vector<rtl::Variant>{rtl::Variant(1), rtl::Variant("2")});
    EXPECT_EQ(obj.ints, (std::vector<std::int32_t>{1, 2}));
    const std::vector<rtl::Variant> ints = RttiGetDynArrayProp(obj, descr("Ints"));
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints[1].VType(), rtl::varInteger);

    std::vector<std::unique_ptr<rtl::TObject>> objs;
    objs.push_back(std::make_unique<TNamed>());
    objs.push_back(nullptr);
    RttiSetDynArrayProp(obj, descr("Objs"), std::move(objs));
    ASSERT_EQ(obj.objs.size(), 2u);
    EXPECT_EQ(RttiGetObjArrayProp(obj, descr("Objs"))[0], obj.objs[0].get());
    EXPECT_EQ(RttiGetObjArrayProp(obj, descr("Objs"))[1], nullptr);

    // An element of the wrong class is refused and the old array stays.
    std::vector<std::unique_ptr<rtl::TObject>> wrong;
    wrong.push_back(std::make_unique<TThreaded>());
    EXPECT_THROW(RttiSetDynArrayProp(obj, descr("Objs"), std::move(wrong)), rtl::EInvalidCast);
    EXPECT_EQ(obj.objs.size(), 2u);

    RttiSetObjProp(obj, *descr("Obj").propInfo, std::make_unique<TNamed>());
    EXPECT_EQ(RttiGetObjProp(obj, *descr("Obj").propInfo), obj.obj.get());
    EXPECT_NE(obj.obj, nullptr);

    EXPECT_THROW(RttiGetDynArrayProp(obj, descr("I32")), rtl::EPropertyError);
}

}  // namespace
}  // namespace core
