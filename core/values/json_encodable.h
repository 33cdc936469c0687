// The two interfaces between the JSON writer and the values it writes: the
// writer's own operations (IJsonEncoder) and the one operation of anything
// that writes itself (IJsonEncodable). Containers, property lists and the
// discount and payment objects implement IJsonEncodable and call back into
// whichever IJsonEncoder they are given, so they never depend on how the
// writer lays out its text.
//
// Before changing this, know:
// 1. Names and texts are UTF-8 inside, as every text of the system; the
//    writer turns them into its output form. An 8-bit (code page 1251) name
//    is UTF-8 inside too, so callers pass it as it stands.
// 2. A value held as an interface (kind 13) is written by asking it for
//    IJsonEncodable and calling JsonEncode with the same writer; nested
//    containers therefore reach the writer through their own JsonEncode.
// 3. JsonEncode writes exactly one JSON value where the writer stands: the
//    caller has already placed the separator, name or indent (PutValue,
//    AddValue do this and then call it).
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/interface.h"
#include "platform/rtl/variant.h"

namespace rtl {
class TObject;
}

namespace core {

class IJsonEncoder : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{9F18AA5F-C5EB-4BC0-AC03-9DAA92EA7602}");

    // Named members whose value is empty or null are left out when set.
    virtual bool GetSkipNulls() = 0;
    virtual void SetSkipNulls(bool skip) = 0;

    // A value alone: no separator, no name, no indent.
    virtual void EncodeValue(const rtl::Variant& value) = 0;
    // A member named name, or an array element when name is empty.
    virtual void PutValue(std::string_view name, const rtl::Variant& value) = 0;
    // PutValue without a name.
    virtual void AddValue(const rtl::Variant& value) = 0;
    // The same for an object described by its class information
    // (platform/rtl/class_info.h): its published properties as members;
    // null for a null object. PutObject with a name leaves a null object
    // out when skipping nulls.
    virtual void EncodeObject(const rtl::TObject* object) = 0;
    virtual void PutObject(std::string_view name, const rtl::TObject* object) = 0;
    virtual void AddObject(const rtl::TObject* object) = 0;

    // Opens a container where the caller has already placed name or indent.
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    // Opens a container as a member (an indented element when name is empty).
    virtual void BeginArrayField(std::string_view name) = 0;
    // Closes a container and owes a separator before the next item.
    virtual void EndArrayItem() = 0;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginObjectField(std::string_view name) = 0;
    virtual void EndObjectItem() = 0;

    // The output as text (UTF-8 inside, with surrogate pairs the writer
    // wrote as two 3-byte sequences joined again).
    virtual std::string AsWideString() = 0;
    // The output bytes exactly as written.
    virtual std::string AsUtf8() = 0;
    // The output as 8-bit text: characters code page 1251 lacks become '?'
    // (held as UTF-8 inside, as all 8-bit text).
    virtual std::string AsAnsiString() = 0;

protected:
    ~IJsonEncoder() = default;
};

class IJsonEncodable : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{890A5D19-4F6D-40E6-B85E-E01E04B242BB}");

    // Writes the object itself as one JSON value through encoder.
    virtual void JsonEncode(IJsonEncoder& encoder) = 0;

protected:
    ~IJsonEncodable() = default;
};

}  // namespace core
