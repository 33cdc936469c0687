// Published-property access by index and by name over rtl::ClassInfo, with
// the variant conversions the object serializations rely on.
#include "core/streams/property_accessor.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <unordered_map>

#include "core/streams/int_set_object.h"
#include "core/streams/mem_stream_objects.h"
#include "core/streams/text_serialization.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

// "Not looked up yet" for the remembered method look-ups; nullptr is
// "absent".
const rtl::MethodInfo kNotLookedUp{};

void MoveOrdProp(const rtl::TObject& s, rtl::TObject& t, const rtl::PropInfo& p) {
    rtl::SetOrdProp(t, p, rtl::GetOrdProp(s, p));
}
void MoveFltProp(const rtl::TObject& s, rtl::TObject& t, const rtl::PropInfo& p) {
    if (p.type.floatType == rtl::FloatType::Curr) rtl::SetCurrProp(t, p, rtl::GetCurrProp(s, p));
    else rtl::SetFloatProp(t, p, rtl::GetFloatProp(s, p));
}
void MoveInt64Prop(const rtl::TObject& s, rtl::TObject& t, const rtl::PropInfo& p) {
    rtl::SetInt64Prop(t, p, rtl::GetInt64Prop(s, p));
}
void MoveVarProp(const rtl::TObject& s, rtl::TObject& t, const rtl::PropInfo& p) {
    rtl::SetVariantProp(t, p, rtl::GetVariantProp(s, p));
}
void MoveStrProp(const rtl::TObject& s, rtl::TObject& t, const rtl::PropInfo& p) {
    rtl::SetStrProp(t, p, rtl::GetStrProp(s, p));
}

struct Routines {
    TObjPropRecord::Reader reader;
    TObjPropRecord::Writer writer;
    TObjPropRecord::Mover mover;
};

Routines RoutinesOf(int basicType) {
    switch (basicType) {
    case 0: return {ReadBoolProp, WriteBoolProp, MoveOrdProp};
    case 5: return {ReadOrdProp, WriteOrdProp, MoveOrdProp};
    case 8: return {ReadFltProp, WriteFltProp, MoveFltProp};
    case 10: return {ReadInt64Prop, WriteInt64Prop, MoveInt64Prop};
    case 11: return {ReadVarProp, WriteVarProp, MoveVarProp};
    case 13: return {ReadWideStrProp, WriteWideStrProp, MoveStrProp};
    case 14: return {ReadStrProp, WriteStrProp, MoveStrProp};
    default: return {nullptr, nullptr, nullptr};  // objects
    }
}

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<const rtl::ClassInfo*, std::unique_ptr<TObjectPropertyAccessor>>& Cache() {
    static std::unordered_map<const rtl::ClassInfo*, std::unique_ptr<TObjectPropertyAccessor>> cache;
    return cache;
}

}  // namespace

bool IsAccessorListedKind(rtl::TypeKind kind) {
    using K = rtl::TypeKind;
    switch (kind) {
    case K::Integer:
    case K::Char:
    case K::Enumeration:
    case K::Float:
    case K::ShortString:
    case K::Set:
    case K::Class:
    case K::WChar:
    case K::LString:
    case K::WString:
    case K::Variant:
    case K::Int64: return true;
    default: return false;
    }
}

int GetPropType(const rtl::PropInfo& prop) {
    using K = rtl::TypeKind;
    const rtl::TypeInfo& t = prop.type;
    switch (t.kind) {
    case K::Enumeration:
        if (t.isBoolean) return 0;
        [[fallthrough]];
    case K::Integer:
    case K::Char:
    case K::WChar:
    case K::Set:
        switch (t.ordType) {
        case rtl::OrdType::UByte: return 1;
        case rtl::OrdType::SByte: return 2;
        case rtl::OrdType::UWord: return 3;
        case rtl::OrdType::SWord: return 4;
        default: return 5;
        }
    case K::Float:
        switch (t.floatType) {
        case rtl::FloatType::Single: return 6;
        case rtl::FloatType::Double:
        case rtl::FloatType::Comp: return 7;
        case rtl::FloatType::Extended: return 8;
        case rtl::FloatType::Curr: return 9;
        }
        break;
    case K::Int64: return 10;
    case K::Variant: return 11;
    case K::Class: return 12;
    case K::WString: return 13;
    case K::LString: return 14;
    case K::ShortString: return t.maxLength > 240 ? 255 : 14 + std::max(t.maxLength, 1);
    default: break;
    }
    throw rtl::Exception("Unsupported property type");
}

int GetBasicPropType(int propType) {
    if (propType >= 1 && propType <= 4) return 5;
    if (propType == 6 || propType == 7 || propType == 9) return 8;
    if (propType >= 14) return 14;
    return propType;
}

// Readers: a missing object reads as null (the original crashed for
// Booleans; null is what every other kind gives).

void ReadBoolProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    if (!obj) {
        out = rtl::Variant::Null();
        return;
    }
    out = rtl::Variant(rtl::GetOrdProp(*obj, prop) != 0);
}

void WriteBoolProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    const bool b = value.IsEmpty() || value.IsNull() ? false : rtl::VarToBool(value);
    rtl::SetOrdProp(obj, prop, b ? 1 : 0);
}

void ReadOrdProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    if (!obj) {
        out = rtl::Variant::Null();
        return;
    }
    const std::int64_t v = rtl::GetOrdProp(*obj, prop);
    switch (prop.type.ordType) {
    case rtl::OrdType::SByte: out = rtl::Variant(static_cast<signed char>(v)); break;
    case rtl::OrdType::UByte: out = rtl::Variant(static_cast<unsigned char>(v)); break;
    case rtl::OrdType::SWord: out = rtl::Variant(static_cast<short>(v)); break;
    case rtl::OrdType::UWord: out = rtl::Variant(static_cast<unsigned short>(v)); break;
    case rtl::OrdType::SLong: out = rtl::Variant(static_cast<int>(v)); break;
    case rtl::OrdType::ULong: out = rtl::Variant(static_cast<unsigned>(v)); break;
    }
}

void WriteOrdProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    // The value as a 32-bit integer, keeping the low bits as Delphi's
    // Integer(v) did: an unsigned 32-bit value read back from a record must
    // land in its unsigned property unchanged.
    std::int64_t v = 0;
    if (!value.IsEmpty() && !value.IsNull()) {
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(rtl::VarToInt64(value)));
    }
    rtl::SetOrdProp(obj, prop, v);
}

void ReadFltProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    if (!obj) {
        out = rtl::Variant::Null();
        return;
    }
    out = rtl::Variant(rtl::GetFloatProp(*obj, prop));
}

void WriteFltProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    // Money straight from the variant: through a double an amount could lose
    // its last ten-thousandth.
    if (prop.type.floatType == rtl::FloatType::Curr) {
        rtl::SetCurrProp(obj, prop, rtl::VarToCurrency(value));
    } else {
        rtl::SetFloatProp(obj, prop, rtl::VarToDouble(value));
    }
}

void ReadInt64Prop(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    if (!obj) {
        out = rtl::Variant::Null();
        return;
    }
    out = rtl::Variant(static_cast<long long>(rtl::GetInt64Prop(*obj, prop)));
}

void WriteInt64Prop(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    rtl::SetInt64Prop(obj, prop, rtl::VarToInt64(value));
}

void ReadVarProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    if (!obj) {
        out = rtl::Variant::Null();
        return;
    }
    out = rtl::GetVariantProp(*obj, prop);
}

void WriteVarProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    rtl::SetVariantProp(obj, prop, value);
}

void ReadWideStrProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    out = rtl::Variant::WideStr(obj ? rtl::GetStrProp(*obj, prop) : std::string());
}

void WriteWideStrProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    rtl::SetStrProp(obj, prop, rtl::VarAsString(value));
}

void ReadStrProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out) {
    if (!obj) {
        out = rtl::Variant::Null();
        return;
    }
    out = rtl::Variant(rtl::GetStrProp(*obj, prop));
}

void WriteStrProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value) {
    rtl::SetStrProp(obj, prop, value.IsEmpty() || value.IsNull() ? std::string() : rtl::VarAsString(value));
}

TObjectPropertyAccessor::TObjectPropertyAccessor(const rtl::ClassInfo* cls) { SetObjectClass(cls); }

const TObjectPropertyAccessor& TObjectPropertyAccessor::Lookup(const rtl::ClassInfo& cls) {
    std::lock_guard guard(CacheLock());
    auto& slot = Cache()[&cls];
    if (!slot) slot = std::make_unique<TObjectPropertyAccessor>(&cls);
    return *slot;
}

// The stream module's own classes are stored by name in records every
// program reads: they are known from the first look-up on, as if the
// module registered them when it was loaded.
namespace {
void RegisterStreamModuleClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterISetClass();
        RegisterMemStreamClasses();
        RegisterTextSerializationClasses();
    });
}
}  // namespace

const rtl::ClassInfo* TObjectPropertyAccessor::FindClass(std::string_view name)
{
    RegisterStreamModuleClasses();
    return rtl::FindClass(name);
}

void TObjectPropertyAccessor::SetObjectClass(const rtl::ClassInfo* cls) {
    class_ = cls;
    props_.clear();
    awake_.store(&kNotLookedUp);
    serialize_.store(&kNotLookedUp);
    deserialize_.store(&kNotLookedUp);
    if (!cls || !cls->HasRtti()) return;
    for (const rtl::PropInfo& p : cls->Props()) {
        if (!IsAccessorListedKind(p.type.kind)) continue;
        TObjPropRecord r;
        r.propInfo = &p;
        r.propType = GetPropType(p);
        r.basicType = GetBasicPropType(r.propType);
        if (r.propType == 12) r.propClass = p.type.ClassType();
        const Routines routines = RoutinesOf(r.basicType);
        r.reader = routines.reader;
        if (p.IsWritable()) {
            r.writer = routines.writer;
            r.mover = routines.mover;
        }
        props_.push_back(r);
    }
    std::stable_sort(props_.begin(), props_.end(), [](const TObjPropRecord& a, const TObjPropRecord& b) {
        return rtl::ComparePropNames(a.Name(), b.Name()) < 0;
    });
}

const TObjPropRecord& TObjectPropertyAccessor::PropInfoAt(int index) const {
    assert(index >= 0 && index < PropCount());
    return props_[static_cast<size_t>(index)];
}

int TObjectPropertyAccessor::FindPropIndex(std::string_view name) const {
    for (size_t i = 0; i < props_.size(); ++i) {
        if (rtl::SamePropName(props_[i].Name(), name)) return static_cast<int>(i);
    }
    return -1;
}

const TObjPropRecord* TObjectPropertyAccessor::FindPropInfo(std::string_view name) const {
    const int i = FindPropIndex(name);
    return i < 0 ? nullptr : &props_[static_cast<size_t>(i)];
}

int TObjectPropertyAccessor::PropIndexByName(std::string_view name) const {
    const int i = FindPropIndex(name);
    if (i < 0) throw rtl::EListError("Object property \"" + std::string(name) + "\" not found");
    return i;
}

void TObjectPropertyAccessor::CheckIndex(int index) const {
    if (index < 0 || index >= PropCount()) {
        throw rtl::EListError("Property index of of bounds: " + std::to_string(index));
    }
}

void TObjectPropertyAccessor::GetPropValue(const rtl::TObject* obj, int index, rtl::Variant& out) const {
    CheckIndex(index);
    const TObjPropRecord& r = props_[static_cast<size_t>(index)];
    if (!r.reader) throw rtl::EPropertyError("Property " + r.Name() + " has no variant reader");
    r.reader(obj, *r.propInfo, out);
}

void TObjectPropertyAccessor::SetPropValue(rtl::TObject& obj, int index, const rtl::Variant& value) const {
    CheckIndex(index);
    const TObjPropRecord& r = props_[static_cast<size_t>(index)];
    if (!r.writer) throw rtl::EPropertyError("Property " + r.Name() + " is read-only");
    r.writer(obj, *r.propInfo, value);
}

void TObjectPropertyAccessor::GetValueByName(const rtl::TObject* obj, std::string_view name,
                                             rtl::Variant& out) const {
    GetPropValue(obj, PropIndexByName(name), out);
}

void TObjectPropertyAccessor::SetValueByName(rtl::TObject& obj, std::string_view name,
                                             const rtl::Variant& value) const {
    SetPropValue(obj, FindPropIndex(name), value);
}

void TObjectPropertyAccessor::MoveProps(const rtl::TObject& source, rtl::TObject& target) const {
    for (const TObjPropRecord& r : props_) {
        if (r.mover) r.mover(source, target, *r.propInfo);
    }
}

void TObjectPropertyAccessor::ClearProps(rtl::TObject& obj) const {
    for (const TObjPropRecord& r : props_) {
        if (!r.writer) continue;
        const rtl::PropInfo& p = *r.propInfo;
        switch (r.basicType) {
        case 0:
        case 5: rtl::SetOrdProp(obj, p, 0); break;
        case 8:
            if (p.type.floatType == rtl::FloatType::Curr) rtl::SetCurrProp(obj, p, rtl::Currency());
            else rtl::SetFloatProp(obj, p, 0.0);
            break;
        case 10: rtl::SetInt64Prop(obj, p, 0); break;
        case 11: rtl::SetVariantProp(obj, p, rtl::Variant::Null()); break;
        case 13:
        case 14: rtl::SetStrProp(obj, p, std::string()); break;
        default: break;
        }
    }
}

void TObjectPropertyAccessor::FillEmptyVariants(rtl::TObject& obj) const {
    for (const TObjPropRecord& r : props_) {
        if (r.basicType != 11 || !r.writer) continue;
        if (rtl::GetVariantProp(obj, *r.propInfo).IsEmpty()) rtl::SetVariantProp(obj, *r.propInfo, rtl::Variant::Null());
    }
}

const rtl::MethodInfo* TObjectPropertyAccessor::Method(std::atomic<const rtl::MethodInfo*>& slot,
                                                       const char* name) const {
    const rtl::MethodInfo* m = slot.load(std::memory_order_acquire);
    if (m != &kNotLookedUp) return m;
    methodLookups_.fetch_add(1, std::memory_order_relaxed);
    m = class_ ? class_->FindMethod(name) : nullptr;
    slot.store(m, std::memory_order_release);
    return m;
}

bool TObjectPropertyAccessor::HasAwake() const {
    const rtl::MethodInfo* m = Method(awake_, "Awake");
    return m && m->call;
}

void TObjectPropertyAccessor::CallAwake(rtl::TObject& obj) const {
    const rtl::MethodInfo* m = Method(awake_, "Awake");
    if (m && m->call) m->call(obj);
}

bool TObjectPropertyAccessor::HasSerializeBinary() const {
    const rtl::MethodInfo* m = Method(serialize_, "SerializeBinary");
    return m && m->callWrite;
}

void TObjectPropertyAccessor::CallSerializeBinary(const rtl::TObject& obj, rtl::TStream& stream) const {
    const rtl::MethodInfo* m = Method(serialize_, "SerializeBinary");
    if (m && m->callWrite) m->callWrite(obj, stream);
}

bool TObjectPropertyAccessor::HasDeserializeBinary() const {
    const rtl::MethodInfo* m = Method(deserialize_, "DeserializeBinary");
    return m && m->callRead;
}

void TObjectPropertyAccessor::CallDeserializeBinary(rtl::TObject& obj, rtl::TStream& stream) const {
    const rtl::MethodInfo* m = Method(deserialize_, "DeserializeBinary");
    if (m && m->callRead) m->callRead(obj, stream);
}

rtl::TObject* TObjectPropertyAccessor::GetObjProp(const rtl::TObject& obj, const TObjPropRecord& prop) {
    return rtl::GetObjectProp(obj, *prop.propInfo);
}

}  // namespace core
