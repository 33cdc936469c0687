// Descriptor lists and their process-wide cache: a vector sorted by the
// class description's address, searched by bisection under a shared lock,
// extended under the exclusive lock after a second search.
#include "core/values/prop_descriptors.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace core {

namespace {

struct CacheEntry {
    const rtl::ClassInfo* cls;
    std::unique_ptr<const TPropertyDescriptors> list;
};

std::shared_mutex& CacheLock() {
    static std::shared_mutex lock;
    return lock;
}

std::vector<CacheEntry>& Cache() {
    static std::vector<CacheEntry> cache;
    return cache;
}

std::vector<CacheEntry>::iterator FindEntry(std::vector<CacheEntry>& cache, const rtl::ClassInfo* cls) {
    return std::lower_bound(cache.begin(), cache.end(), cls, [](const CacheEntry& e, const rtl::ClassInfo* c) {
        return std::less<const rtl::ClassInfo*>()(e.cls, c);
    });
}

[[noreturn]] void Unsupported() { throw rtl::Exception("unsupported property kind"); }

bool IsListedKind(rtl::TypeKind kind) {
    using K = rtl::TypeKind;
    return kind != K::Method && kind != K::Array && kind != K::Record && kind != K::Unknown;
}

TPropertyDescriptors Build(const rtl::ClassInfo& cls) {
    std::vector<const rtl::PropInfo*> props;
    for (const rtl::PropInfo& p : cls.Props()) {
        if (IsListedKind(p.type.kind)) props.push_back(&p);
    }
    std::stable_sort(props.begin(), props.end(), [](const rtl::PropInfo* a, const rtl::PropInfo* b) {
        return rtl::ComparePropNames(a->name, b->name) < 0;
    });
    TPropertyDescriptors list;
    list.reserve(props.size());
    for (const rtl::PropInfo* p : props) {
        TPropertyDescriptor d;
        d.cls = &cls;
        d.index = static_cast<int>(list.size());
        d.name = p->name;
        d.propInfo = p;
        d.typeCode = RttiTypeCode(p->type, d.valueClass);
        if (d.typeCode == TPropTypeCode::DynArray) {
            const rtl::TypeInfo* element = p->type.element.get();
            if (!element) Unsupported();
            if (element->kind == rtl::TypeKind::DynArray) {
                throw rtl::Exception("dyn array of dyn arrays is not supported");
            }
            d.elementTypeCode = RttiTypeCode(*element, d.valueClass);
        }
        list.push_back(std::move(d));
    }
    return list;
}

const TPropertyDescriptor& CheckArray(const TPropertyDescriptor& descr) {
    if (descr.typeCode != TPropTypeCode::DynArray) {
        throw rtl::EPropertyError("Property " + descr.name + " is no array");
    }
    return descr;
}

}  // namespace

TPropTypeCode RttiTypeCode(const rtl::TypeInfo& type, const rtl::ClassInfo*& cls) {
    using K = rtl::TypeKind;
    cls = nullptr;
    switch (type.kind) {
    case K::Enumeration:
        if (type.isBoolean) return TPropTypeCode::Boolean;
        [[fallthrough]];
    case K::Integer:
    case K::Char:
    case K::WChar:
    case K::Set:
        switch (type.ordType) {
        case rtl::OrdType::SByte: return TPropTypeCode::Int8;
        case rtl::OrdType::UByte: return TPropTypeCode::UInt8;
        case rtl::OrdType::SWord: return TPropTypeCode::Int16;
        case rtl::OrdType::UWord: return TPropTypeCode::UInt16;
        case rtl::OrdType::SLong: return TPropTypeCode::Int32;
        default: return TPropTypeCode::UInt32;
        }
    case K::Float:
        if (type.floatType == rtl::FloatType::Single) return TPropTypeCode::Single;
        if (type.floatType == rtl::FloatType::Curr) return TPropTypeCode::Currency;
        return TPropTypeCode::Double;
    case K::ShortString:
    case K::LString: return TPropTypeCode::String;
    case K::WString: return TPropTypeCode::WideString;
    case K::Variant: return TPropTypeCode::Variant;
    case K::Class:
        cls = type.ClassType();
        return TPropTypeCode::Object;
    case K::Interface: return TPropTypeCode::Interface;
    case K::Int64: return TPropTypeCode::Int64;
    case K::DynArray:
        cls = type.ClassType();
        return TPropTypeCode::DynArray;
    default: Unsupported();
    }
}

int RttiTypeCodeSize(TPropTypeCode code) {
    switch (code) {
    case TPropTypeCode::Int8:
    case TPropTypeCode::UInt8:
    case TPropTypeCode::Boolean: return 1;
    case TPropTypeCode::Int16:
    case TPropTypeCode::UInt16: return 2;
    case TPropTypeCode::Int64:
    case TPropTypeCode::UInt64:
    case TPropTypeCode::Double:
    case TPropTypeCode::Currency: return 8;
    case TPropTypeCode::Variant: return 16;
    default: return 4;
    }
}

const TPropertyDescriptors& RttiClassPropDescrs(const rtl::ClassInfo& cls) {
    static const TPropertyDescriptors kEmpty;
    if (!cls.HasRtti()) return kEmpty;
    {
        std::shared_lock reader(CacheLock());
        auto& cache = Cache();
        auto it = FindEntry(cache, &cls);
        if (it != cache.end() && it->cls == &cls) return *it->list;
    }
    std::unique_lock writer(CacheLock());
    auto& cache = Cache();
    auto it = FindEntry(cache, &cls);
    // Another thread may have added the class between the two locks.
    if (it != cache.end() && it->cls == &cls) return *it->list;
    auto list = std::make_unique<const TPropertyDescriptors>(Build(cls));
    const TPropertyDescriptors& result = *list;
    cache.insert(it, CacheEntry{&cls, std::move(list)});
    return result;
}

int RttiCachedClassCount() {
    std::shared_lock reader(CacheLock());
    return static_cast<int>(Cache().size());
}

int FindPropDescr(const TPropertyDescriptors& list, std::string_view name) {
    size_t lo = 0;
    size_t hi = list.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = rtl::ComparePropNames(list[mid].name, name);
        if (c == 0) return static_cast<int>(mid);
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

rtl::TObject* RttiGetObjProp(const rtl::TObject& obj, const rtl::PropInfo& prop) {
    return rtl::GetObjectProp(obj, prop);
}

void RttiSetObjProp(rtl::TObject& obj, const rtl::PropInfo& prop, std::unique_ptr<rtl::TObject> value) {
    rtl::SetObjectProp(obj, prop, std::move(value));
}

std::vector<rtl::Variant> RttiGetDynArrayProp(const rtl::TObject& obj, const TPropertyDescriptor& descr) {
    const rtl::PropInfo& p = *CheckArray(descr).propInfo;
    if (!p.getArray) throw rtl::EPropertyError("Property " + descr.name + " has no array getter");
    return p.getArray(obj);
}

std::vector<rtl::TObject*> RttiGetObjArrayProp(const rtl::TObject& obj, const TPropertyDescriptor& descr) {
    const rtl::PropInfo& p = *CheckArray(descr).propInfo;
    if (!p.getObjArray) throw rtl::EPropertyError("Property " + descr.name + " has no object array getter");
    return p.getObjArray(obj);
}

void RttiSetDynArrayProp(rtl::TObject& obj, const TPropertyDescriptor& descr, std::vector<rtl::Variant> items) {
    const rtl::PropInfo& p = *CheckArray(descr).propInfo;
    if (!p.setArray) throw rtl::EPropertyError("Property " + descr.name + " has no array setter");
    p.setArray(obj, std::move(items));
}

void RttiSetDynArrayProp(rtl::TObject& obj, const TPropertyDescriptor& descr,
                         std::vector<std::unique_ptr<rtl::TObject>> items) {
    const rtl::PropInfo& p = *CheckArray(descr).propInfo;
    if (!p.setObjArray) throw rtl::EPropertyError("Property " + descr.name + " has no object array setter");
    p.setObjArray(obj, std::move(items));
}

double RttiGetInt64AsFloat(const rtl::TObject& obj, const rtl::PropInfo& prop) {
    if (prop.getCurr) return static_cast<double>(prop.getCurr(obj).Raw());
    return static_cast<double>(rtl::GetInt64Prop(obj, prop));
}

void RttiSetInt64Prop(rtl::TObject& obj, const rtl::PropInfo& prop, std::int64_t value) {
    if (prop.setCurr) return prop.setCurr(obj, rtl::Currency::FromRaw(value));
    rtl::SetInt64Prop(obj, prop, value);
}

}  // namespace core
