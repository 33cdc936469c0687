// Run-time class and property information: what a Delphi class's published
// section and the class registry gave the original, built by hand because
// C++ has no reflection and the lower layers take no Qt moc.
//
// Every class whose objects are copied, cleared, filled by property name or
// serialized (binary object records, the text form, JSON, CBOR) describes
// itself once, in its own .cpp, with a ClassBuilder: name, parent, how to
// make a blank instance, container kind, and its published properties with
// typed getters and setters. The serializers and both property-code views
// (core/streams/property_accessor.h, core/values/prop_descriptors.h) read
// nothing but this description.
//
// Before changing this, know:
// 1. A class's name is what stored records and exchange files carry; it is
//    the registered name, not the C++ type name, and must never change.
// 2. ClassType() must be overridden in every described class
//    (NR_CLASS_INFO does it); a class that forgets it is mistaken for its
//    parent.
// 3. StaticClassInfo() builds the description on first use (a function-local
//    static, so threads may race to it safely). A property's class is looked
//    up lazily through a function pointer, so a class may hold objects of
//    its own class or of a class that refers back to it.
// 4. The class registry (FindClass by name) is separate from the
//    description: a class is found by name only after an explicit
//    RegisterClass call made at start-up by the module that owns it. We do
//    not self-register from static initialisers.
// 5. "Blank" instances (all fields zero, no construction logic) are what the
//    readers make before filling them; here a blank instance is the default
//    constructor's result, so a described class keeps its default
//    constructor free of side effects, or registers a factory of its own.
// 6. Properties are kept in declaration order, inherited ones first; the
//    views sort them themselves (ComparePropNames).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace rtl {

class TObject;
class ClassInfo;

// A cast to a class the object is not of ("Invalid class typecast").
NR_DECLARE_EXCEPTION(EInvalidCast, Exception);
// Property access the property does not allow (read-only, wrong kind).
NR_DECLARE_EXCEPTION(EPropertyError, Exception);
// Two different classes registered under one name.
NR_DECLARE_EXCEPTION(EClassRegistrationError, Exception);

// The kinds of Delphi's type information, in its order.
enum class TypeKind : std::uint8_t {
    Unknown,
    Integer,
    Char,
    Enumeration,
    Float,
    ShortString,
    Set,
    Class,
    Method,
    WChar,
    LString,
    WString,
    Variant,
    Array,
    Record,
    Interface,
    Int64,
    DynArray,
};

// Width and sign of an ordinal.
enum class OrdType : std::uint8_t { SByte, UByte, SWord, UWord, SLong, ULong };
enum class FloatType : std::uint8_t { Single, Double, Extended, Comp, Curr };

// Which of the class library's containers a class descends from; the object
// encodings write their elements before the properties.
enum class ContainerKind : std::uint8_t { None, Collection, StringList, ObjectList, MemoryStream };

using ClassInfoFn = const ClassInfo& (*)();

struct TypeInfo {
    TypeKind kind = TypeKind::Unknown;
    OrdType ordType = OrdType::SLong;      // Integer, Char, WChar, Enumeration, Set
    FloatType floatType = FloatType::Double;
    bool isBoolean = false;                // an enumeration whose base type is Boolean
    int maxLength = 0;                     // ShortString: maximum length in characters
    std::vector<std::string> enumNames;    // Enumeration
    std::shared_ptr<const TypeInfo> setBase;  // Set: the element enumeration
    ClassInfoFn classOf = nullptr;         // Class, or the class of a DynArray's elements
    std::shared_ptr<const TypeInfo> element;  // DynArray

    // The class of an object property, of the elements of an array of
    // objects, or none.
    const ClassInfo* ClassType() const;
};

int OrdTypeSize(OrdType t);
bool OrdTypeSigned(OrdType t);

// Type information of the C++ types the builder accepts.
TypeInfo BooleanType();
TypeInfo OrdinalType(OrdType t, TypeKind kind = TypeKind::Integer);
TypeInfo FloatTypeInfo(FloatType t);
TypeInfo ShortStringType(int maxLength);
TypeInfo EnumType(OrdType t, std::vector<std::string> names);
TypeInfo SetType(OrdType t, std::vector<std::string> baseNames);
TypeInfo SimpleType(TypeKind kind);  // LString, WString, Variant, Int64, Interface, ...
TypeInfo ClassTypeInfo(ClassInfoFn classOf);
TypeInfo DynArrayType(TypeInfo element);

inline constexpr std::int32_t kNoPropIndex = INT32_MIN;

// One published property. Only the getter/setter pair of the property's
// value kind is set; a property without a setter is read-only.
//   ordinal pair: Integer, Char, WChar, Enumeration (Boolean too), Set
//   float pair:   Float other than Curr (Single, Double, Extended, Comp)
//   curr pair:    Float Curr
//   int64, str (ShortString, LString, WString; UTF-8), var, intf
//   obj pair:     Class; the setter takes the object over (the holder owns
//                 what it holds and frees what it replaces)
//   array pair:   DynArray of scalars, elements as variants of their kind
//   objArray:     DynArray of objects; the getter lends, the setter takes over
struct PropInfo {
    std::string name;
    TypeInfo type;
    std::int32_t index = kNoPropIndex;

    std::function<std::int64_t(const TObject&)> getOrd;
    std::function<void(TObject&, std::int64_t)> setOrd;
    std::function<double(const TObject&)> getFloat;
    std::function<void(TObject&, double)> setFloat;
    std::function<Currency(const TObject&)> getCurr;
    std::function<void(TObject&, Currency)> setCurr;
    std::function<std::int64_t(const TObject&)> getInt64;
    std::function<void(TObject&, std::int64_t)> setInt64;
    std::function<std::string(const TObject&)> getStr;
    std::function<void(TObject&, std::string)> setStr;
    std::function<Variant(const TObject&)> getVar;
    std::function<void(TObject&, Variant)> setVar;
    std::function<TObject*(const TObject&)> getObj;
    std::function<void(TObject&, std::unique_ptr<TObject>)> setObj;
    std::function<IntfPtr<IInterface>(const TObject&)> getIntf;
    std::function<void(TObject&, IntfPtr<IInterface>)> setIntf;
    std::function<std::vector<Variant>(const TObject&)> getArray;
    std::function<void(TObject&, std::vector<Variant>)> setArray;
    std::function<std::vector<TObject*>(const TObject&)> getObjArray;
    std::function<void(TObject&, std::vector<std::unique_ptr<TObject>>)> setObjArray;

    bool IsReadable() const;
    bool IsWritable() const;
};

// Typed access with Delphi's names; a missing getter or setter raises
// EPropertyError. Float access converts money to and from its amount.
std::int64_t GetOrdProp(const TObject& obj, const PropInfo& prop);
void SetOrdProp(TObject& obj, const PropInfo& prop, std::int64_t value);
double GetFloatProp(const TObject& obj, const PropInfo& prop);
void SetFloatProp(TObject& obj, const PropInfo& prop, double value);
Currency GetCurrProp(const TObject& obj, const PropInfo& prop);
void SetCurrProp(TObject& obj, const PropInfo& prop, Currency value);
std::int64_t GetInt64Prop(const TObject& obj, const PropInfo& prop);
void SetInt64Prop(TObject& obj, const PropInfo& prop, std::int64_t value);
std::string GetStrProp(const TObject& obj, const PropInfo& prop);
void SetStrProp(TObject& obj, const PropInfo& prop, std::string value);
Variant GetVariantProp(const TObject& obj, const PropInfo& prop);
void SetVariantProp(TObject& obj, const PropInfo& prop, Variant value);
TObject* GetObjectProp(const TObject& obj, const PropInfo& prop);
void SetObjectProp(TObject& obj, const PropInfo& prop, std::unique_ptr<TObject> value);

// Published methods by name: the object readers call "Awake" after filling
// an object, and "SerializeBinary"/"DeserializeBinary" replace a class's
// property part in the binary object record.
struct MethodInfo {
    std::string name;
    std::function<void(TObject&)> call;                       // procedure Name;
    std::function<void(const TObject&, TStream&)> callWrite;  // procedure Name(Stream) const
    std::function<void(TObject&, TStream&)> callRead;         // procedure Name(Stream)
};

class ClassInfo {
public:
    using Factory = std::function<std::unique_ptr<TObject>()>;

    const std::string& Name() const { return name_; }
    const ClassInfo* Parent() const { return parent_; }
    // Published type information: the class (or an ancestor) was declared
    // with a published section. Without it the class has no properties and
    // serializers treat it as opaque.
    bool HasRtti() const { return hasRtti_; }
    ContainerKind Container() const { return container_; }
    bool InheritsFrom(const ClassInfo& other) const;

    const std::vector<PropInfo>& Props() const { return props_; }
    // Case-insensitive (ASCII); none when absent.
    const PropInfo* FindProp(std::string_view name) const;
    // Published methods, own then inherited (a class's own entry hides its
    // parent's); none when absent.
    const MethodInfo* FindMethod(std::string_view name) const;

    bool CanCreate() const { return static_cast<bool>(factory_); }
    // A blank instance; ENotSupported for a class that cannot be
    // instantiated (abstract, or no factory).
    std::unique_ptr<TObject> CreateBlank() const;

private:
    template <class C>
    friend class ClassBuilder;

    std::string name_;
    const ClassInfo* parent_ = nullptr;
    bool hasRtti_ = false;
    ContainerKind container_ = ContainerKind::None;
    Factory factory_;
    std::vector<PropInfo> props_;
    std::vector<MethodInfo> methods_;
};

// The root of every described class.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static const ClassInfo& StaticClassInfo();
    virtual const ClassInfo& ClassType() const { return StaticClassInfo(); }
    const std::string& ClassName() const { return ClassType().Name(); }
    bool InheritsFrom(const ClassInfo& c) const { return ClassType().InheritsFrom(c); }
    // Runs on a blank instance a reader made, before it is filled (Delphi's
    // AfterConstruction).
    virtual void AfterConstruction() {}
};

// Declares the description of a class; define StaticClassInfo in the .cpp.
#define NR_CLASS_INFO()                                             \
public:                                                             \
    static const ::rtl::ClassInfo& StaticClassInfo();               \
    const ::rtl::ClassInfo& ClassType() const override { return StaticClassInfo(); }

// The registry of classes by name (case-insensitive, ASCII letters).
// Registering the same class again does nothing; a different class under a
// taken name raises EClassRegistrationError.
void RegisterClass(const ClassInfo& info);
void RegisterClasses(std::initializer_list<const ClassInfo*> infos);
void UnRegisterClass(const ClassInfo& info);
const ClassInfo* FindClass(std::string_view name);

// The order both property views list properties in: bytes compared with
// bit 0x20 cleared (ASCII letters without case), a prefix first.
int ComparePropNames(std::string_view a, std::string_view b);
bool SamePropName(std::string_view a, std::string_view b);

// Array elements to and from variants: elements of scalar arrays stored from variants (the JSON and CBOR readers
// build them); out-of-width integers keep their low bits, as a Delphi
// assignment does.
std::int64_t VariantToInt64Element(const Variant& v);
double VariantToDoubleElement(const Variant& v);
Currency VariantToCurrElement(const Variant& v);
bool VariantToBoolElement(const Variant& v);
std::string VariantToStrElement(const Variant& v);
IntfPtr<IInterface> VariantToIntfElement(const Variant& v);

namespace detail {

template <class C>
C& Self(TObject& o) {
    if (auto* p = dynamic_cast<C*>(&o)) return *p;
    throw EInvalidCast("Invalid class typecast");
}
template <class C>
const C& Self(const TObject& o) {
    if (auto* p = dynamic_cast<const C*>(&o)) return *p;
    throw EInvalidCast("Invalid class typecast");
}

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsIntfPtr : std::false_type {};
template <class T>
struct IsIntfPtr<IntfPtr<T>> : std::true_type {
    using Element = T;
};

template <class T>
constexpr OrdType OrdTypeOf() {
    static_assert(sizeof(T) <= 4, "ordinal properties are at most 32 bits");
    if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? OrdType::SByte : OrdType::UByte;
    else if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? OrdType::SWord : OrdType::UWord;
    else return std::is_signed_v<T> ? OrdType::SLong : OrdType::ULong;
}

// The type information a C++ member type maps to.
template <class T>
TypeInfo TypeOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return BooleanType();
    } else if constexpr (std::is_enum_v<T>) {
        return EnumType(OrdTypeOf<std::underlying_type_t<T>>(), {});
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, long long>) {
        return SimpleType(TypeKind::Int64);
    } else if constexpr (std::is_integral_v<T>) {
        return OrdinalType(OrdTypeOf<T>());
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatTypeInfo(FloatType::Single);
    } else if constexpr (std::is_same_v<T, double>) {
        return FloatTypeInfo(FloatType::Double);
    } else if constexpr (std::is_same_v<T, Currency>) {
        return FloatTypeInfo(FloatType::Curr);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return SimpleType(TypeKind::LString);
    } else if constexpr (std::is_same_v<T, Variant>) {
        return SimpleType(TypeKind::Variant);
    } else if constexpr (IsIntfPtr<T>::value) {
        return SimpleType(TypeKind::Interface);
    } else if constexpr (IsUniquePtr<T>::value) {
        using E = typename IsUniquePtr<T>::Element;
        return ClassTypeInfo(&E::StaticClassInfo);
    } else if constexpr (IsVector<T>::value) {
        return DynArrayType(TypeOf<typename IsVector<T>::Element>());
    } else {
        static_assert(sizeof(T) == 0, "no published form for this member type");
    }
}

template <class T>
Variant ToVariant(const T& v) {
    if constexpr (std::is_same_v<T, bool>) return Variant(v);
    else if constexpr (std::is_enum_v<T>) return Variant(static_cast<std::int32_t>(v));
    else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, long long>)
        return Variant(static_cast<long long>(v));
    else if constexpr (std::is_integral_v<T>) return Variant(v);
    else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Currency>) return Variant(v);
    else if constexpr (std::is_same_v<T, std::string>) return Variant(v);
    else if constexpr (std::is_same_v<T, Variant>) return v;
    else if constexpr (IsIntfPtr<T>::value) return Variant(v);
    else static_assert(sizeof(T) == 0, "no variant form for this element type");
}

template <class T>
T FromVariant(const Variant& v) {
    if constexpr (std::is_same_v<T, bool>) return VariantToBoolElement(v);
    else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) return static_cast<T>(VariantToInt64Element(v));
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(VariantToDoubleElement(v));
    else if constexpr (std::is_same_v<T, Currency>) return VariantToCurrElement(v);
    else if constexpr (std::is_same_v<T, std::string>) return VariantToStrElement(v);
    else if constexpr (std::is_same_v<T, Variant>) return v;
    else if constexpr (IsIntfPtr<T>::value) return Supports<typename IsIntfPtr<T>::Element>(VariantToIntfElement(v));
    else static_assert(sizeof(T) == 0, "no variant form for this element type");
}

// Fills the getter of prop for a value read by get (an object of C -> T).
template <class C, class T, class Get>
void BindGetter(PropInfo& p, Get get) {
    if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T> ||
                  (std::is_integral_v<T> && sizeof(T) <= 4)) {
        p.getOrd = [get](const TObject& o) { return static_cast<std::int64_t>(get(Self<C>(o))); };
    } else if constexpr (std::is_integral_v<T>) {
        p.getInt64 = [get](const TObject& o) { return static_cast<std::int64_t>(get(Self<C>(o))); };
    } else if constexpr (std::is_floating_point_v<T>) {
        p.getFloat = [get](const TObject& o) { return static_cast<double>(get(Self<C>(o))); };
    } else if constexpr (std::is_same_v<T, Currency>) {
        p.getCurr = [get](const TObject& o) { return Currency(get(Self<C>(o))); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        p.getStr = [get](const TObject& o) { return std::string(get(Self<C>(o))); };
    } else if constexpr (std::is_same_v<T, Variant>) {
        p.getVar = [get](const TObject& o) { return Variant(get(Self<C>(o))); };
    } else if constexpr (IsIntfPtr<T>::value) {
        p.getIntf = [get](const TObject& o) { return IntfPtr<IInterface>(get(Self<C>(o))); };
    } else if constexpr (IsUniquePtr<T>::value) {
        p.getObj = [get](const TObject& o) -> TObject* { return get(Self<C>(o)).get(); };
    } else if constexpr (IsVector<T>::value) {
        using E = typename IsVector<T>::Element;
        if constexpr (IsUniquePtr<E>::value) {
            p.getObjArray = [get](const TObject& o) {
                std::vector<TObject*> out;
                for (const auto& e : get(Self<C>(o))) out.push_back(e.get());
                return out;
            };
        } else if constexpr (!IsVector<E>::value) {
            p.getArray = [get](const TObject& o) {
                std::vector<Variant> out;
                for (const auto& e : get(Self<C>(o))) out.push_back(ToVariant<E>(e));
                return out;
            };
        }
        // Arrays of arrays get no accessors: the property views refuse them.
    }
}

template <class C, class T, class Set>
void BindSetter(PropInfo& p, Set set) {
    if constexpr (std::is_same_v<T, bool>) {
        p.setOrd = [set](TObject& o, std::int64_t v) { set(Self<C>(o), v != 0); };
    } else if constexpr (std::is_enum_v<T> || (std::is_integral_v<T> && sizeof(T) <= 4)) {
        p.setOrd = [set](TObject& o, std::int64_t v) { set(Self<C>(o), static_cast<T>(v)); };
    } else if constexpr (std::is_integral_v<T>) {
        p.setInt64 = [set](TObject& o, std::int64_t v) { set(Self<C>(o), static_cast<T>(v)); };
    } else if constexpr (std::is_floating_point_v<T>) {
        p.setFloat = [set](TObject& o, double v) { set(Self<C>(o), static_cast<T>(v)); };
    } else if constexpr (std::is_same_v<T, Currency>) {
        p.setCurr = [set](TObject& o, Currency v) { set(Self<C>(o), v); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        p.setStr = [set](TObject& o, std::string v) { set(Self<C>(o), std::move(v)); };
    } else if constexpr (std::is_same_v<T, Variant>) {
        p.setVar = [set](TObject& o, Variant v) { set(Self<C>(o), std::move(v)); };
    } else if constexpr (IsIntfPtr<T>::value) {
        p.setIntf = [set](TObject& o, IntfPtr<IInterface> v) {
            set(Self<C>(o), Supports<typename IsIntfPtr<T>::Element>(v));
        };
    } else if constexpr (IsUniquePtr<T>::value) {
        using E = typename IsUniquePtr<T>::Element;
        p.setObj = [set](TObject& o, std::unique_ptr<TObject> v) {
            if (v && !dynamic_cast<E*>(v.get())) throw EInvalidCast("Invalid class typecast");
            set(Self<C>(o), std::unique_ptr<E>(static_cast<E*>(v.release())));
        };
    } else if constexpr (IsVector<T>::value) {
        using E = typename IsVector<T>::Element;
        if constexpr (IsUniquePtr<E>::value) {
            using O = typename IsUniquePtr<E>::Element;
            p.setObjArray = [set](TObject& o, std::vector<std::unique_ptr<TObject>> v) {
                for (const auto& e : v)
                    if (e && !dynamic_cast<O*>(e.get())) throw EInvalidCast("Invalid class typecast");
                T items;
                for (auto& e : v) items.emplace_back(static_cast<O*>(e.release()));
                set(Self<C>(o), std::move(items));
            };
        } else if constexpr (!IsVector<E>::value) {
            p.setArray = [set](TObject& o, std::vector<Variant> v) {
                T items;
                items.reserve(v.size());
                for (const auto& e : v) items.push_back(FromVariant<E>(e));
                set(Self<C>(o), std::move(items));
            };
        }
    }
}

template <class T>
struct MemberGetterType;
template <class C, class T>
struct MemberGetterType<T (C::*)() const> {
    using Type = std::remove_cvref_t<T>;
};
template <class C, class T>
struct MemberGetterType<T (C::*)(std::int32_t) const> {
    using Type = std::remove_cvref_t<T>;
};

}  // namespace detail

// Builds a class's description; see the file comment for the pattern:
//
//   const rtl::ClassInfo& TPump::StaticClassInfo() {
//       static const rtl::ClassInfo info =
//           rtl::ClassBuilder<TPump>("TPump", &rtl::TObject::StaticClassInfo())
//               .Prop("Number", &TPump::number_)
//               .Prop("Name", &TPump::Name, &TPump::SetName)
//               .Build();
//       return info;
//   }
template <class C>
class ClassBuilder {
public:
    ClassBuilder(std::string name, const ClassInfo* parent) {
        info_.name_ = std::move(name);
        info_.parent_ = parent;
        if (parent) {
            info_.hasRtti_ = parent->hasRtti_;
            info_.container_ = parent->container_;
            info_.props_ = parent->props_;
        }
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>) {
            info_.factory_ = [] { return std::unique_ptr<TObject>(new C()); };
        }
    }

    // A published section (type information) without properties of its own.
    ClassBuilder& Rtti() {
        info_.hasRtti_ = true;
        return *this;
    }
    ClassBuilder& Container(ContainerKind kind) {
        info_.container_ = kind;
        return *this;
    }
    ClassBuilder& Factory(ClassInfo::Factory factory) {
        info_.factory_ = std::move(factory);
        return *this;
    }
    ClassBuilder& NoFactory() {
        info_.factory_ = nullptr;
        return *this;
    }

    // A field; the type information follows the member's C++ type unless
    // given (short strings, wide strings, characters, extended floats,
    // enumeration names).
    // A field of the class or of a base class.
    template <class T, class B>
        requires(!std::is_function_v<T> && std::is_base_of_v<B, C>)
    ClassBuilder& Prop(std::string name, T B::*field) {
        return Prop(std::move(name), field, detail::TypeOf<T>());
    }
    template <class T, class B>
        requires(!std::is_function_v<T> && std::is_base_of_v<B, C>)
    ClassBuilder& Prop(std::string name, T B::*field, TypeInfo type) {
        PropInfo p;
        p.name = std::move(name);
        p.type = std::move(type);
        detail::BindGetter<C, T>(p, [field](const C& c) -> const T& { return c.*field; });
        detail::BindSetter<C, T>(p, MakeFieldSetter(field, p.type));
        return Add(std::move(p));
    }
    // Read-only through a getter; read-write through a getter and a setter.
    template <class R>
    ClassBuilder& Prop(std::string name, R (C::*getter)() const) {
        using T = std::remove_cvref_t<R>;
        return ReadOnly<T>(std::move(name), getter, detail::TypeOf<T>());
    }
    template <class R, class A>
    ClassBuilder& Prop(std::string name, R (C::*getter)() const, void (C::*setter)(A)) {
        using T = std::remove_cvref_t<R>;
        return Prop(std::move(name), getter, setter, detail::TypeOf<T>());
    }
    template <class R, class A>
    ClassBuilder& Prop(std::string name, R (C::*getter)() const, void (C::*setter)(A), TypeInfo type) {
        using T = std::remove_cvref_t<R>;
        PropInfo p;
        p.name = std::move(name);
        p.type = std::move(type);
        detail::BindGetter<C, T>(p, [getter](const C& c) -> decltype(auto) { return (c.*getter)(); });
        auto base = [setter](C& c, T v) { (c.*setter)(std::move(v)); };
        detail::BindSetter<C, T>(p, LimitLength<T>(base, p.type));
        return Add(std::move(p));
    }
    // An indexed property: getter and setter receive the index first.
    template <class R, class A>
    ClassBuilder& IndexedProp(std::string name, std::int32_t index, R (C::*getter)(std::int32_t) const,
                              void (C::*setter)(std::int32_t, A)) {
        using T = std::remove_cvref_t<R>;
        PropInfo p;
        p.name = std::move(name);
        p.type = detail::TypeOf<T>();
        p.index = index;
        detail::BindGetter<C, T>(p, [getter, index](const C& c) -> decltype(auto) { return (c.*getter)(index); });
        detail::BindSetter<C, T>(p, [setter, index](C& c, T v) { (c.*setter)(index, std::move(v)); });
        return Add(std::move(p));
    }
    template <class T, class R>
    ClassBuilder& ReadOnly(std::string name, R (C::*getter)() const, TypeInfo type) {
        PropInfo p;
        p.name = std::move(name);
        p.type = std::move(type);
        detail::BindGetter<C, T>(p, [getter](const C& c) -> decltype(auto) { return (c.*getter)(); });
        return Add(std::move(p));
    }
    // A ready-made property (kinds the member templates cannot express).
    ClassBuilder& Prop(PropInfo p) { return Add(std::move(p)); }

    // Published methods.
    ClassBuilder& Method(std::string name, void (C::*m)()) {
        MethodInfo mi;
        mi.name = std::move(name);
        mi.call = [m](TObject& o) { (detail::Self<C>(o).*m)(); };
        info_.methods_.push_back(std::move(mi));
        return *this;
    }
    ClassBuilder& Method(std::string name, void (C::*m)(TStream&) const) {
        MethodInfo mi;
        mi.name = std::move(name);
        mi.callWrite = [m](const TObject& o, TStream& s) { (detail::Self<C>(o).*m)(s); };
        info_.methods_.push_back(std::move(mi));
        return *this;
    }
    ClassBuilder& Method(std::string name, void (C::*m)(TStream&)) {
        MethodInfo mi;
        mi.name = std::move(name);
        mi.callRead = [m](TObject& o, TStream& s) { (detail::Self<C>(o).*m)(s); };
        info_.methods_.push_back(std::move(mi));
        return *this;
    }

    ClassInfo Build() { return std::move(info_); }

private:
    ClassBuilder& Add(PropInfo p) {
        info_.hasRtti_ = true;
        for (auto& existing : info_.props_) {
            // A redeclared property replaces the inherited one.
            if (SamePropName(existing.name, p.name)) {
                existing = std::move(p);
                return *this;
            }
        }
        info_.props_.push_back(std::move(p));
        return *this;
    }

    template <class T, class B>
    static auto MakeFieldSetter(T B::*field, const TypeInfo& type) {
        auto base = [field](C& c, T v) { c.*field = std::move(v); };
        return LimitLength<T>(base, type);
    }

    // A short string keeps at most its maximum length, as Delphi's
    // assignment to string[N] does.
    template <class T, class Set>
    static std::function<void(C&, T)> LimitLength(Set set, const TypeInfo& type) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (type.kind == TypeKind::ShortString) {
                const int limit = type.maxLength;
                return [set, limit](C& c, std::string v) { set(c, CutShortString(v, limit)); };
            }
        }
        return set;
    }

    static std::string CutShortString(const std::string& v, int maxLength);

    ClassInfo info_;
};

// Cuts a text to maxLength characters.
std::string CutToLength(const std::string& v, int maxLength);

template <class C>
std::string ClassBuilder<C>::CutShortString(const std::string& v, int maxLength) {
    return CutToLength(v, maxLength);
}

}  // namespace rtl
