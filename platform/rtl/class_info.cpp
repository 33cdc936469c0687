// Class and property descriptions and the class registry. The registry is
// the one process-wide table of classes by name; it lives in this shared
// library so that driver libraries loaded later see the same classes.
#include "platform/rtl/class_info.h"

#include <algorithm>
#include <mutex>

#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace rtl {

namespace {

// Clears the bit in any byte, not just in letters, so '{' and '[' become equal. It serves the
// ordering in ComparePropNames; SamePropName decides identity.
unsigned char FoldByte(unsigned char c) { return static_cast<unsigned char>(c & ~0x20u); }

// A function-local static is built on first use, so the registry works even when called before
// this library's other statics are set up.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// Callers must hold RegistryLock. The table borrows its pointers, so a description must outlive
// its entry.
std::vector<const ClassInfo*>& Registry() {
    static std::vector<const ClassInfo*> classes;
    return classes;
}

// Being noreturn, it lets the value-returning accessors below end with this call.
[[noreturn]] void NoAccess(const PropInfo& prop, const char* what) {
    throw EPropertyError("Property " + prop.name + " has no " + what);
}

}  // namespace

// An array has no class of its own and answers for its elements, at any depth of nesting. Scalars
// give null.
const ClassInfo* TypeInfo::ClassType() const {
    if (classOf) return &classOf();
    if (element) return element->ClassType();
    return nullptr;
}

// The default covers SLong and ULong, the two 32-bit kinds.
int OrdTypeSize(OrdType t) {
    switch (t) {
    case OrdType::SByte:
    case OrdType::UByte: return 1;
    case OrdType::SWord:
    case OrdType::UWord: return 2;
    default: return 4;
    }
}

bool OrdTypeSigned(OrdType t) {
    return t == OrdType::SByte || t == OrdType::SWord || t == OrdType::SLong;
}

// The names are indexed by ordinal value, so False must stay at 0 and True at 1.
TypeInfo BooleanType() {
    TypeInfo t;
    t.kind = TypeKind::Enumeration;
    t.ordType = OrdType::UByte;
    t.isBoolean = true;
    t.enumNames = {"False", "True"};
    return t;
}

TypeInfo OrdinalType(OrdType ord, TypeKind kind) {
    TypeInfo t;
    t.kind = kind;
    t.ordType = ord;
    return t;
}

TypeInfo FloatTypeInfo(FloatType f) {
    TypeInfo t;
    t.kind = TypeKind::Float;
    t.floatType = f;
    return t;
}

// The limit is only recorded here; the setters that ClassBuilder wraps do the cutting.
TypeInfo ShortStringType(int maxLength) {
    TypeInfo t;
    t.kind = TypeKind::ShortString;
    t.maxLength = maxLength;
    return t;
}

TypeInfo EnumType(OrdType ord, std::vector<std::string> names) {
    TypeInfo t;
    t.kind = TypeKind::Enumeration;
    t.ordType = ord;
    t.enumNames = std::move(names);
    return t;
}

// The given ordinal type belongs to the set as a whole, while its elements are described as a
// byte-sized enumeration.
TypeInfo SetType(OrdType ord, std::vector<std::string> baseNames) {
    TypeInfo t;
    t.kind = TypeKind::Set;
    t.ordType = ord;
    t.setBase = std::make_shared<const TypeInfo>(EnumType(OrdType::UByte, std::move(baseNames)));
    return t;
}

TypeInfo SimpleType(TypeKind kind) {
    TypeInfo t;
    t.kind = kind;
    return t;
}

// The function is stored and not called. Calling it here would re-enter the static initialisation
// of a class that has a property of its own type.
TypeInfo ClassTypeInfo(ClassInfoFn classOf) {
    TypeInfo t;
    t.kind = TypeKind::Class;
    t.classOf = classOf;
    return t;
}

// A TypeInfo cannot contain itself by value, so the element is held through a shared pointer, and
// copies of the description share it.
TypeInfo DynArrayType(TypeInfo element) {
    TypeInfo t;
    t.kind = TypeKind::DynArray;
    t.element = std::make_shared<const TypeInfo>(std::move(element));
    return t;
}

// One getter of any kind is enough. An array of arrays gets no accessors from the builder, so it
// is neither readable nor writable.
bool PropInfo::IsReadable() const {
    return getOrd || getFloat || getCurr || getInt64 || getStr || getVar || getObj || getIntf || getArray ||
           getObjArray;
}

bool PropInfo::IsWritable() const {
    return setOrd || setFloat || setCurr || setInt64 || setStr || setVar || setObj || setIntf || setArray ||
           setObjArray;
}

// Asking for the wrong kind raises EPropertyError, while an accessor made by the builder raises
// EInvalidCast if the object is not of its class.
std::int64_t GetOrdProp(const TObject& obj, const PropInfo& prop) {
    if (!prop.getOrd) NoAccess(prop, "ordinal getter");
    return prop.getOrd(obj);
}

void SetOrdProp(TObject& obj, const PropInfo& prop, std::int64_t value) {
    if (!prop.setOrd) NoAccess(prop, "ordinal setter");
    prop.setOrd(obj, value);
}

// The float getter is tried first and money is the fallback; GetCurrProp uses the opposite order,
// so each value is converted only when its own form is absent.
double GetFloatProp(const TObject& obj, const PropInfo& prop) {
    if (prop.getFloat) return prop.getFloat(obj);
    if (prop.getCurr) return prop.getCurr(obj).ToDouble();
    NoAccess(prop, "float getter");
}

void SetFloatProp(TObject& obj, const PropInfo& prop, double value) {
    if (prop.setFloat) return prop.setFloat(obj, value);
    if (prop.setCurr) return prop.setCurr(obj, Currency::FromDouble(value));
    NoAccess(prop, "float setter");
}

Currency GetCurrProp(const TObject& obj, const PropInfo& prop) {
    if (prop.getCurr) return prop.getCurr(obj);
    if (prop.getFloat) return Currency::FromDouble(prop.getFloat(obj));
    NoAccess(prop, "money getter");
}

void SetCurrProp(TObject& obj, const PropInfo& prop, Currency value) {
    if (prop.setCurr) return prop.setCurr(obj, value);
    if (prop.setFloat) return prop.setFloat(obj, value.ToDouble());
    NoAccess(prop, "money setter");
}

// There is no fallback to the ordinal pair: the builder gives a 32-bit integer property only
// getOrd, so reading it here raises.
std::int64_t GetInt64Prop(const TObject& obj, const PropInfo& prop) {
    if (!prop.getInt64) NoAccess(prop, "64-bit getter");
    return prop.getInt64(obj);
}

void SetInt64Prop(TObject& obj, const PropInfo& prop, std::int64_t value) {
    if (!prop.setInt64) NoAccess(prop, "64-bit setter");
    prop.setInt64(obj, value);
}

std::string GetStrProp(const TObject& obj, const PropInfo& prop) {
    if (!prop.getStr) NoAccess(prop, "text getter");
    return prop.getStr(obj);
}

void SetStrProp(TObject& obj, const PropInfo& prop, std::string value) {
    if (!prop.setStr) NoAccess(prop, "text setter");
    prop.setStr(obj, std::move(value));
}

Variant GetVariantProp(const TObject& obj, const PropInfo& prop) {
    if (!prop.getVar) NoAccess(prop, "variant getter");
    return prop.getVar(obj);
}

void SetVariantProp(TObject& obj, const PropInfo& prop, Variant value) {
    if (!prop.setVar) NoAccess(prop, "variant setter");
    prop.setVar(obj, std::move(value));
}

// The pointer is lent and may be null; the holder goes on owning the object.
TObject* GetObjectProp(const TObject& obj, const PropInfo& prop) {
    if (!prop.getObj) NoAccess(prop, "object getter");
    return prop.getObj(obj);
}

// Ownership passes in with the call. If there is no setter, the value is destroyed as the
// exception leaves.
void SetObjectProp(TObject& obj, const PropInfo& prop, std::unique_ptr<TObject> value) {
    if (!prop.setObj) NoAccess(prop, "object setter");
    prop.setObj(obj, std::move(value));
}

// Classes are compared by address, not by name, and a class counts as inheriting from itself.
bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->parent_) {
        if (c == &other) return true;
    }
    return false;
}

// No walk up the parents is needed, because ClassBuilder starts props_ as a copy of the parent's
// list.
const PropInfo* ClassInfo::FindProp(std::string_view name) const {
    for (const auto& p : props_) {
        if (SamePropName(p.name, name)) return &p;
    }
    return nullptr;
}

// Methods, unlike properties, are not copied from the parent, so the chain is searched from the
// class upwards and the nearest entry wins.
const MethodInfo* ClassInfo::FindMethod(std::string_view name) const {
    for (const ClassInfo* c = this; c; c = c->parent_) {
        for (const auto& m : c->methods_) {
            if (SamePropName(m.name, name)) return &m;
        }
    }
    return nullptr;
}

// AfterConstruction is not called here; that step is left to the reader that asked for the
// instance.
std::unique_ptr<TObject> ClassInfo::CreateBlank() const {
    if (!factory_) throw ENotSupported("Cannot create an instance of " + name_);
    return factory_();
}

// The null parent ends the walks up the chain. NoFactory is needed because the builder would
// otherwise supply one, TObject being default-constructible.
const ClassInfo& TObject::StaticClassInfo() {
    static const ClassInfo info = ClassBuilder<TObject>("TObject", nullptr).NoFactory().Build();
    return info;
}

void RegisterClass(const ClassInfo& info) {
    // The search and the insertion share one lock, so two threads cannot both find a name free and
    // add it.
    std::lock_guard guard(RegistryLock());
    auto& classes = Registry();
    for (const ClassInfo* c : classes) {
        if (!SamePropName(c->Name(), info.Name())) continue;
        if (c == &info) return;
        throw EClassRegistrationError("A class named " + info.Name() + " already exists");
    }
    classes.push_back(&info);
}

// The lock is taken anew for each class. If one name clashes, the classes before it in the list
// stay registered.
void RegisterClasses(std::initializer_list<const ClassInfo*> infos) {
    for (const ClassInfo* c : infos) RegisterClass(*c);
}

// Removal goes by address: another description under the same name is left alone, and an
// unregistered one changes nothing.
void UnRegisterClass(const ClassInfo& info) {
    std::lock_guard guard(RegistryLock());
    auto& classes = Registry();
    classes.erase(std::remove(classes.begin(), classes.end(), &info), classes.end());
}

// The lock ends with the call, so the result is usable only as long as the description itself
// lives.
const ClassInfo* FindClass(std::string_view name) {
    std::lock_guard guard(RegistryLock());
    for (const ClassInfo* c : Registry()) {
        if (SamePropName(c->Name(), name)) return c;
    }
    return nullptr;
}

// Folding puts '_' (0x5F) after the letters, whose folded codes are 0x41 to 0x5A. Zero does not
// prove that the names are the same, so use SamePropName for that.
int ComparePropNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldByte(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Only a to z are folded. Other bytes, including those of non-ASCII letters in UTF-8, must match
// exactly.
bool SamePropName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string CutToLength(const std::string& v, int maxLength) {
    // A negative limit would turn into a huge size_t in the cast below and cut nothing.
    if (maxLength < 0) maxLength = 0;
    return text::Truncate(v, static_cast<size_t>(maxLength));
}

// FromVariant in the header narrows this result to the element type, so 300 stored in an unsigned
// byte becomes 44.
std::int64_t VariantToInt64Element(const Variant& v) { return VarToInt64(v); }
double VariantToDoubleElement(const Variant& v) { return VarToDouble(v); }
Currency VariantToCurrElement(const Variant& v) { return VarToCurrency(v); }
bool VariantToBoolElement(const Variant& v) { return VarToBool(v); }
std::string VariantToStrElement(const Variant& v) { return VarToStr(v); }

IntfPtr<IInterface> VariantToIntfElement(const Variant& v) {
    // Empty and null variants stand for "no interface" and are answered before IntfValue is asked.
    if (v.IsEmpty() || v.IsNull()) return nullptr;
    return IntfPtr<IInterface>(v.IntfValue());
}

}  // namespace rtl
