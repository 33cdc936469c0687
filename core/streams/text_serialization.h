// The readable text form of objects, driven by their published properties:
//   Name={Prop=value Other='text' Child={...}}
// The office data-exchange thread writes and reads its exchange objects in
// it, record sets put their rows inside it, and the database-persistent
// objects derive from TVersionedSerializable. The text is 8-bit code page
// 1251 on the stream (UTF-8 inside); the reader takes one byte at a time
// from any stream, with byte 0 standing for the end of the stream.
//
// Grammar as written:
//   object   = [name "="] "{" content "}"
//   content  = container-part properties
//     collection:  items "{" item-content "}" separated by one blank
//     object list: elements ClassName={...} separated by one blank, then "|"
//     string list: lines in single quotes (inner quotes doubled), one blank apart
//   properties: Name=value, one blank apart, the first right after the
//     container part; empty and null values and object properties holding
//     no object are left out
//   value: 8-bit and wide texts quoted; a date variant "@yyyymmddhhnnsszzz";
//     anything else as the variant's text (True/False, decimal numbers,
//     floats with the current decimal separator)
// A derived class may put its own data between parentheses; the reader
// skips such groups.
//
// Before changing this, know:
// 1. Peers read this text; a change in what is written is a format change.
//    Wide texts are quoted (the original wrote them bare, so a wide text
//    holding a blank came back cut at the blank): readers of either age
//    read a quoted value.
// 2. Float values are read with either decimal separator, so a file
//    written under one regional setting reads under another.
// 3. The reader treats its input as untrusted: nesting is limited, and
//    every failure raises ESerializationError (format errors with
//    "Неправильный формат данных"); an object made before the failure is
//    freed, not leaked.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/streams/property_accessor.h"
#include "core/streams/serialization_error.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/object_list.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace core {

// Objects nested deeper than this raise ESerializationError.
inline constexpr int kMaxTextNesting = 64;

// The reader's current character: a byte of the stream, 0 at its end.
using TextChar = std::uint8_t;

class TSerializable : public rtl::TObject {
    NR_CLASS_INFO()
public:
    // Reads the value of the property `name`; `cur` is the value's first
    // character and, on return, the character after it (blanks skipped).
    virtual void DeserializeField(rtl::TStream& stream, const TObjectPropertyAccessor& accessor, TextChar& cur,
                                  const std::string& name);
    virtual void InitializeBeforeDeserialization() {}
    virtual void SerializeContentOn(rtl::TStream& stream) const;
    // Reads the content after "{" up to and including "}".
    virtual void DeserializeContentFrom(rtl::TStream& stream);
    virtual void Deserialized() {}
    virtual void SerializeOn(rtl::TStream& stream, const std::string& name) const;
    virtual void DeserializeFrom(rtl::TStream& stream, bool braceRead);
};

class TVersionedSerializable : public TSerializable {
    NR_CLASS_INFO()
public:
    std::int32_t StructureVersion() const { return structureVersion_; }
    void SetStructureVersion(std::int32_t v) { structureVersion_ = v; }

private:
    std::int32_t structureVersion_ = 0;  // published as _StructureVersion
};

class TSerializableObjectList : public rtl::TObjectList {
    NR_CLASS_INFO()
public:
    virtual void DeserializeContentFrom(rtl::TStream& stream);
    virtual void SerializeOn(rtl::TStream& stream, const std::string& name) const;
    virtual void DeserializeFrom(rtl::TStream& stream, bool braceRead);
    virtual void InitializeBeforeDeserialization() {}
    virtual void Deserialized() {}
};

// A serializable list that owns its objects however it was made.
class TAutoFreeSerializableObjectList : public TSerializableObjectList {
    NR_CLASS_INFO()
public:
    void AfterConstruction() override { SetOwnsObjects(true); }
};

// The list of serializable classes the reader consults after the class
// registry (case-insensitive, first match). A class is added once.
void RegisterSerializableClass(const rtl::ClassInfo& cls);
void RegisterSerializableClasses(std::initializer_list<const rtl::ClassInfo*> classes);
const rtl::ClassInfo* FindSerializableClass(std::string_view name);
// The start-up step of this unit: registers the object list classes (the
// class library's and the serializable ones) as serializable.
void RegisterTextSerializationClasses();

// Top level: "ClassName={...}"; an object without a published section
// raises "Can not serialize object: there is no RTTI in it".
void SerializeObject(const rtl::TObject& obj, rtl::TStream& stream);
// Nothing for none; SerializeOn for the serializable classes; otherwise
// BasicSerialize.
void SerializeObject(const rtl::TObject* obj, rtl::TStream& stream, const std::string& name);
// [name "="] "{" content "}".
void BasicSerialize(const rtl::TObject& obj, rtl::TStream& stream, const std::string& name);
void BasicSerializeObjectContent(const rtl::TObject& obj, rtl::TStream& stream);
// A variant value as the text form writes it, "NULL" for empty and null.
void WriteVariant(rtl::TStream& stream, const rtl::Variant& value);

// Makes the instance for a class name the reader met; without one the
// reader makes a blank instance and runs its AfterConstruction.
using ObjectFactory = std::function<std::unique_ptr<rtl::TObject>(const rtl::ClassInfo&)>;

// Skips blanks and reads one object; the caller owns the result.
std::unique_ptr<rtl::TObject> DeserializeObject(rtl::TStream& stream, const ObjectFactory& factory = {});
// Reads "ClassName={...}" with cur holding the name's first character.
std::unique_ptr<rtl::TObject> InternalDeserializeObject(rtl::TStream& stream, const ObjectFactory& factory,
                                                        TextChar& cur);
// Reads a content after "{" through "}" into an existing object.
void BasicDeserializeObjectContent(rtl::TObject& obj, rtl::TStream& stream);
// DeserializeContentFrom for the serializable classes, else the basic one.
void InternalDeserializeObjectContent(rtl::TObject& obj, rtl::TStream& stream);
void BasicDeserializeField(rtl::TObject& obj, rtl::TStream& stream, const TObjectPropertyAccessor& accessor,
                           TextChar& cur, const std::string& name);

// Lexical helpers for classes that read groups of their own.
TextChar NextChar(rtl::TStream& stream);
TextChar NextNonBlank(rtl::TStream& stream);
void NextIdent(rtl::TStream& stream, TextChar& cur, std::string& name);
// After the opening quote; cur becomes the byte after the closing one.
void ReadStringValue(rtl::TStream& stream, TextChar& cur, std::string& text);
// quoted tells whether the value was a quoted text.
void ReadValue(rtl::TStream& stream, TextChar& cur, std::string& text, bool& quoted);
bool IsDone(TextChar c);
// After the opening quote; cur becomes the byte after the closing one.
void SkipString(rtl::TStream& stream, TextChar& cur);
// After the opening brace or parenthesis; through the closing one.
void SkipObject(rtl::TStream& stream);
void SkipUserData(rtl::TStream& stream);
// An unquoted variant value: "@..." a date, a number with a decimal
// separator a double, other numbers 32- or 64-bit integers, "NULL" null,
// anything else a boolean (EConvertError/EVariantTypeCast when none).
rtl::Variant NonStringVariantFromString(const std::string& text);

}  // namespace core
