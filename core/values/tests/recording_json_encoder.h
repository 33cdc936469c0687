// A JSON writer for tests of the values that write themselves: it records
// each call it receives as one token instead of producing text, so a test
// states exactly which calls a container makes (BeginObject, PutValue a=1,
// ...). Interface values are written as the real writer writes them: an
// IJsonEncodable is asked to write itself through this same writer; a nil
// one is "null"; anything else raises.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/values/json_encodable.h"
#include "platform/rtl/variant_convert.h"

namespace core::testing {

class TRecordingJsonEncoder final : public rtl::TInterfacedObject<IJsonEncoder> {
public:
    std::vector<std::string> tokens;

    bool GetSkipNulls() override { return false; }
    void SetSkipNulls(bool) override {}
    void EncodeValue(const rtl::Variant& value) override { Value(value); }
    void PutValue(std::string_view name, const rtl::Variant& value) override
    {
        tokens.push_back("PutValue " + std::string(name) + "=" + Render(value));
        if (IsInterface(value)) Value(value);
    }
    void AddValue(const rtl::Variant& value) override
    {
        tokens.push_back("AddValue " + Render(value));
        if (IsInterface(value)) Value(value);
    }
    void EncodeObject(const rtl::TObject*) override { tokens.push_back("EncodeObject"); }
    void PutObject(std::string_view name, const rtl::TObject*) override { tokens.push_back("PutObject " + std::string(name)); }
    void AddObject(const rtl::TObject*) override { tokens.push_back("AddObject"); }
    void BeginArray() override { tokens.push_back("BeginArray"); }
    void EndArray() override { tokens.push_back("EndArray"); }
    void BeginArrayField(std::string_view name) override { tokens.push_back("BeginArrayField " + std::string(name)); }
    void EndArrayItem() override { tokens.push_back("EndArrayItem"); }
    void BeginObject() override { tokens.push_back("BeginObject"); }
    void EndObject() override { tokens.push_back("EndObject"); }
    void BeginObjectField(std::string_view name) override { tokens.push_back("BeginObjectField " + std::string(name)); }
    void EndObjectItem() override { tokens.push_back("EndObjectItem"); }
    std::string AsWideString() override { return {}; }
    std::string AsUtf8() override { return {}; }
    std::string AsAnsiString() override { return {}; }

private:
    static bool IsInterface(const rtl::Variant& v) { return v.VType() == rtl::varUnknown; }

    // Scalars as their text; interfaces as "{}" (their calls follow).
    static std::string Render(const rtl::Variant& v)
    {
        if (v.IsEmpty()) return "empty";
        if (v.IsNull()) return "null";
        if (IsInterface(v)) return v.IntfValue() ? "{}" : "nil";
        if (v.VType() == rtl::varBoolean) return v.BoolValue() ? "true" : "false";
        return rtl::VarAsString(v);
    }

    void Value(const rtl::Variant& v)
    {
        if (!IsInterface(v) || !v.IntfValue()) return;
        rtl::IntfPtr<IJsonEncodable> encodable = rtl::Supports<IJsonEncodable>(v.IntfValue());
        if (!encodable) throw rtl::Exception("can not encode interface to json");
        encodable->JsonEncode(*this);
    }
};

// Runs value's own JsonEncode and returns the calls it made.
inline std::vector<std::string> RecordJson(rtl::IInterface* value)
{
    rtl::IntfPtr<TRecordingJsonEncoder> encoder(new TRecordingJsonEncoder);
    rtl::IntfPtr<IJsonEncodable> encodable = rtl::Supports<IJsonEncodable>(value);
    if (!encodable) throw rtl::Exception("not encodable");
    encodable->JsonEncode(*encoder);
    return encoder->tokens;
}

}  // namespace core::testing
