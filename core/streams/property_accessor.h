// TObjectPropertyAccessor: a class's published properties as a table walked
// by index or searched by name, with one reader, one writer and one mover
// per property that convert between the property and a variant. Both object
// serializations (object_encoding.h, text_serialization.h) and the
// persistent, wholesale, forecourt and terminal classes that copy, clear
// and fill objects by property name stand on it.
//
// Before changing this, know:
// 1. The property type codes (GetPropType) and their order are what the
//    encodings switch on; they are one view of rtl::ClassInfo, and the
//    descriptors of core/values/prop_descriptors.h are another with codes
//    of their own. Never renumber either.
// 2. Properties are listed ascending by name with ASCII letters folded
//    (rtl::ComparePropNames), a prefix first; the binary record writes them
//    in this order.
// 3. Lookup's accessors are shared by every thread and never change once
//    made. The published-method look-ups are remembered on first use with
//    atomics (they always store the same answer).
// 4. The cache is keyed by the class description's address (the original
//    used an integer-keyed hash; a 64-bit pointer does not fit its key).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/class_info.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace core {

// Type codes:
//   0 Boolean   1 other 1-byte unsigned ordinal   2 1-byte signed
//   3 2-byte unsigned   4 2-byte signed   5 4-byte ordinal (either sign)
//   6 single   7 double (and comp)   8 extended   9 money   10 64-bit
//   11 variant   12 object   13 wide text   14 long 8-bit text
//   15..255 short 8-bit text of maximum length code - 14 (above 240: 255)
// Any other kind raises "Unsupported property type".
int GetPropType(const rtl::PropInfo& prop);
// Basic codes: 1..4 -> 5 (ordinal); 6, 7, 9 -> 8 (float); 14 and above ->
// 14 (text); 0, 5, 8, 10, 11, 12, 13 stay.
int GetBasicPropType(int propType);

// Whether a property kind is listed (methods, arrays, records, interfaces
// and dynamic arrays are not).
bool IsAccessorListedKind(rtl::TypeKind kind);

struct TObjPropRecord {
    using Reader = void (*)(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
    using Writer = void (*)(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
    using Mover = void (*)(const rtl::TObject& source, rtl::TObject& target, const rtl::PropInfo& prop);

    const rtl::PropInfo* propInfo = nullptr;
    int propType = 0;
    const rtl::ClassInfo* propClass = nullptr;  // object properties
    int basicType = 0;
    // None of the three for object properties; no writer or mover for a
    // read-only property.
    Reader reader = nullptr;
    Writer writer = nullptr;
    Mover mover = nullptr;

    const std::string& Name() const { return propInfo->name; }
};

class TObjectPropertyAccessor {
public:
    explicit TObjectPropertyAccessor(const rtl::ClassInfo* cls);
    TObjectPropertyAccessor(const TObjectPropertyAccessor&) = delete;
    TObjectPropertyAccessor& operator=(const TObjectPropertyAccessor&) = delete;

    // The shared accessor of the class, made on first request and kept for
    // the life of the process.
    static const TObjectPropertyAccessor& Lookup(const rtl::ClassInfo& cls);
    // The class registered under the name (rtl::FindClass), or none.
    static const rtl::ClassInfo* FindClass(std::string_view name);

    // Rebuilds the list for another class and forgets the method look-ups.
    // Only for accessors of one's own, never for a shared one.
    void SetObjectClass(const rtl::ClassInfo* cls);
    const rtl::ClassInfo* ObjectClass() const { return class_; }

    int PropCount() const { return static_cast<int>(props_.size()); }
    // Unchecked (a debug assertion only).
    const TObjPropRecord& PropInfoAt(int index) const;
    // -1 when absent; names compare without ASCII case.
    int FindPropIndex(std::string_view name) const;
    const TObjPropRecord* FindPropInfo(std::string_view name) const;
    bool HasProp(std::string_view name) const { return FindPropIndex(name) >= 0; }
    // EListError "Object property "<name>" not found" for an unknown name.
    int PropIndexByName(std::string_view name) const;

    // An index outside 0..count-1 raises EListError "Property index of of
    // bounds: <index>" (the text as callers have always matched it).
    void GetPropValue(const rtl::TObject* obj, int index, rtl::Variant& out) const;
    void SetPropValue(rtl::TObject& obj, int index, const rtl::Variant& value) const;
    void GetValueByName(const rtl::TObject* obj, std::string_view name, rtl::Variant& out) const;
    // An unknown name reaches the index check with -1.
    void SetValueByName(rtl::TObject& obj, std::string_view name, const rtl::Variant& value) const;
    // Copies every property that has a mover from source to target.
    void MoveProps(const rtl::TObject& source, rtl::TObject& target) const;

    // Every writable property to its empty value (false, 0, null, empty
    // text); object properties stay.
    void ClearProps(rtl::TObject& obj) const;
    // Every variant property holding an unassigned value becomes null.
    void FillEmptyVariants(rtl::TObject& obj) const;

    bool HasAwake() const;
    void CallAwake(rtl::TObject& obj) const;
    bool HasSerializeBinary() const;
    void CallSerializeBinary(const rtl::TObject& obj, rtl::TStream& stream) const;
    bool HasDeserializeBinary() const;
    void CallDeserializeBinary(rtl::TObject& obj, rtl::TStream& stream) const;
    // How many published-method look-ups this accessor made (each method is
    // looked up once).
    int MethodLookups() const { return methodLookups_.load(std::memory_order_relaxed); }

    static rtl::TObject* GetObjProp(const rtl::TObject& obj, const TObjPropRecord& prop);

private:
    const rtl::MethodInfo* Method(std::atomic<const rtl::MethodInfo*>& slot, const char* name) const;
    void CheckIndex(int index) const;

    const rtl::ClassInfo* class_ = nullptr;
    std::vector<TObjPropRecord> props_;
    mutable std::atomic<const rtl::MethodInfo*> awake_;
    mutable std::atomic<const rtl::MethodInfo*> serialize_;
    mutable std::atomic<const rtl::MethodInfo*> deserialize_;
    mutable std::atomic<int> methodLookups_{0};
};

// The routines by basic type, for callers that convert one value.
void ReadBoolProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteBoolProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
void ReadOrdProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteOrdProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
void ReadFltProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteFltProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
void ReadInt64Prop(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteInt64Prop(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
void ReadVarProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteVarProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
void ReadWideStrProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteWideStrProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);
void ReadStrProp(const rtl::TObject* obj, const rtl::PropInfo& prop, rtl::Variant& out);
void WriteStrProp(rtl::TObject& obj, const rtl::PropInfo& prop, const rtl::Variant& value);

}  // namespace core
