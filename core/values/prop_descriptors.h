// Property descriptors: a class's published properties as a list sorted by
// name, each with the one-byte type code the JSON writer and reader and the
// CBOR layer switch on, cached per class for the whole process.
//
// This is the second view of rtl::ClassInfo (the first is the accessor of
// core/streams/property_accessor.h); the two keep their own code tables
// and must not be merged: stored and exchanged data depend on each.
//
// Before changing this, know:
// 1. The type codes below are fixed; 7 (unsigned 64-bit) is never produced.
// 2. Lists are sorted by name with bit 0x20 of every byte cleared
//    (rtl::ComparePropNames), which for identifiers orders exactly as the
//    case-insensitive lookup compares, so FindPropDescr can bisect.
// 3. A list, once published in the cache, never changes and is shared by
//    every thread; the cache only grows. A failed build adds nothing.
// 4. The original read pointer-sized values (objects, arrays, 32-bit
//    ordinals) raw; here each kind has its typed accessor, so the
//    release-by-element-type rules of its array setter have nothing left
//    to do: the holder's std::vector owns the elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/class_info.h"
#include "platform/rtl/variant.h"

namespace core {

enum class TPropTypeCode : std::uint8_t {
    Int8 = 0,
    UInt8 = 1,
    Int16 = 2,
    UInt16 = 3,
    Int32 = 4,
    UInt32 = 5,
    Int64 = 6,
    UInt64 = 7,
    Single = 8,
    Double = 9,
    Currency = 10,
    Boolean = 11,
    Variant = 12,
    String = 13,
    WideString = 14,
    Object = 15,
    DynArray = 16,
    Interface = 17,
};

struct TPropertyDescriptor {
    const rtl::ClassInfo* cls = nullptr;    // the class the list was built for
    int index = 0;                          // position in the list
    std::string name;                       // as declared
    TPropTypeCode typeCode = TPropTypeCode::Int32;
    const rtl::PropInfo* propInfo = nullptr;
    const rtl::ClassInfo* valueClass = nullptr;   // objects, arrays of objects
    TPropTypeCode elementTypeCode = TPropTypeCode::Int32;  // DynArray only
};

using TPropertyDescriptors = std::vector<TPropertyDescriptor>;

// The class's list, built and cached on first use; an empty list for a
// class without a published section. Build errors: "unsupported property
// kind", "dyn array of dyn arrays is not supported".
const TPropertyDescriptors& RttiClassPropDescrs(const rtl::ClassInfo& cls);
// Index by name, ASCII letters without case; -1 when absent.
int FindPropDescr(const TPropertyDescriptors& list, std::string_view name);
// The code of a type; cls receives the class for code 15 (and is cleared
// otherwise). Kinds without a code raise "unsupported property kind".
TPropTypeCode RttiTypeCode(const rtl::TypeInfo& type, const rtl::ClassInfo*& cls);
// Element size in bytes of the original's arrays: 0, 1, 11 take 1; 2, 3
// take 2; 6, 7, 9, 10 take 8; 12 takes 16; the rest 4.
int RttiTypeCodeSize(TPropTypeCode code);
// How many classes the cache holds.
int RttiCachedClassCount();

// Typed value access for what the serializers need beyond the accessor.
rtl::TObject* RttiGetObjProp(const rtl::TObject& obj, const rtl::PropInfo& prop);
// The holder takes the object over (and frees what it held).
void RttiSetObjProp(rtl::TObject& obj, const rtl::PropInfo& prop, std::unique_ptr<rtl::TObject> value);
// Scalar array elements as variants of their kind; objects lent.
std::vector<rtl::Variant> RttiGetDynArrayProp(const rtl::TObject& obj, const TPropertyDescriptor& descr);
std::vector<rtl::TObject*> RttiGetObjArrayProp(const rtl::TObject& obj, const TPropertyDescriptor& descr);
// Stores a new array; the elements are converted to the element kind.
void RttiSetDynArrayProp(rtl::TObject& obj, const TPropertyDescriptor& descr, std::vector<rtl::Variant> items);
void RttiSetDynArrayProp(rtl::TObject& obj, const TPropertyDescriptor& descr,
                         std::vector<std::unique_ptr<rtl::TObject>> items);
// A 64-bit property as a float; a money property as its raw amount
// (ten-thousandths), which is how the serializers write money.
double RttiGetInt64AsFloat(const rtl::TObject& obj, const rtl::PropInfo& prop);
// Sets a 64-bit property; a money property takes the value as its raw
// amount.
void RttiSetInt64Prop(rtl::TObject& obj, const rtl::PropInfo& prop, std::int64_t value);

}  // namespace core
