// Reading JSON into objects' published properties; see
// json_object_reader.h for the rules.
//
// The tables of which token a property of which type code accepts are the
// two switches below (JsonReadProperty for single properties, ReadElement
// for array elements); the element readers raise where the property
// readers quietly leave the value alone.
#include "core/values/json_object_reader.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"

namespace core {

namespace {

bool IsPunctuation(TJsonToken t)
{
    return t == TJsonToken::BeginArray || t == TJsonToken::EndArray || t == TJsonToken::BeginObject ||
           t == TJsonToken::EndObject || t == TJsonToken::Colon || t == TJsonToken::Comma;
}

bool IsOrdinal(TPropTypeCode code)
{
    switch (code) {
    case TPropTypeCode::Int8:
    case TPropTypeCode::UInt8:
    case TPropTypeCode::Int16:
    case TPropTypeCode::UInt16:
    case TPropTypeCode::Int32:
    case TPropTypeCode::UInt32:
    case TPropTypeCode::Boolean: return true;
    default: return false;
    }
}

// The low bits a field of that width keeps, as a Delphi assignment does.
std::int64_t CutToWidth(std::int64_t v, TPropTypeCode code)
{
    switch (code) {
    case TPropTypeCode::Int8: return static_cast<std::int8_t>(v);
    case TPropTypeCode::UInt8:
    case TPropTypeCode::Boolean: return static_cast<std::uint8_t>(v);
    case TPropTypeCode::Int16: return static_cast<std::int16_t>(v);
    case TPropTypeCode::UInt16: return static_cast<std::uint16_t>(v);
    case TPropTypeCode::Int32: return static_cast<std::int32_t>(v);
    case TPropTypeCode::UInt32: return static_cast<std::uint32_t>(v);
    default: return v;
    }
}

// Truncation toward zero; a float no 64-bit integer holds raises rather
// than giving an undefined value.
std::int64_t TruncToInt64(double f)
{
    if (!(f >= -0x1p63 && f < 0x1p63)) {
        throw rtl::EIntOverflow("Integer overflow: " + std::to_string(f) + " does not fit 64 bits");
    }
    return static_cast<std::int64_t>(f);
}

rtl::Currency CurrencyFromInteger(std::int64_t v)
{
    return rtl::Currency::FromRaw(rtl::CheckedMul(v, rtl::Currency::kScale, "currency from a JSON integer"));
}

std::unique_ptr<rtl::TObject> NewBlank(const TPropertyDescriptor& descr)
{
    if (!descr.valueClass) throw rtl::ENotSupported("Property " + descr.name + " has no class to create");
    return descr.valueClass->CreateBlank();
}

// One array element by the element type code; the token is the element's
// first.
rtl::Variant ReadElement(TJsonTokenScanner& scanner, TPropTypeCode code)
{
    const TJsonToken t = scanner.Token();
    if (t == TJsonToken::End) scanner.Fail("unexpected end of input");
    if (code == TPropTypeCode::Variant) {
        if (t == TJsonToken::EndArray || t == TJsonToken::EndObject || t == TJsonToken::Colon ||
            t == TJsonToken::Comma) {
            scanner.Fail("expected scalar value, map or list");
        }
        rtl::Variant v;
        scanner.ParseValue(v);
        return v;
    }
    if (IsPunctuation(t)) scanner.Fail("expected scalar value");
    switch (code) {
    case TPropTypeCode::Boolean:
        if (t != TJsonToken::True && t != TJsonToken::False) scanner.Fail("expected boolean");
        return rtl::Variant(t == TJsonToken::True);
    case TPropTypeCode::String:
    case TPropTypeCode::WideString:
        if (t != TJsonToken::String) throw rtl::Exception("expected string");
        return code == TPropTypeCode::String ? rtl::Variant(scanner.Text()) : rtl::Variant::WideStr(scanner.Text());
    default: break;
    }
    if (t != TJsonToken::Integer && t != TJsonToken::Float) scanner.Fail("expected number");
    const bool isInt = t == TJsonToken::Integer;
    switch (code) {
    case TPropTypeCode::Single:
        return rtl::Variant(static_cast<float>(isInt ? static_cast<double>(scanner.IntValue()) : scanner.FloatValue()));
    case TPropTypeCode::Double:
        return rtl::Variant(isInt ? static_cast<double>(scanner.IntValue()) : scanner.FloatValue());
    case TPropTypeCode::Currency:
        return rtl::Variant(isInt ? CurrencyFromInteger(scanner.IntValue())
                                  : rtl::Currency::FromDouble(scanner.FloatValue()));
    default: {
        const std::int64_t v = isInt ? scanner.IntValue() : TruncToInt64(scanner.FloatValue());
        return rtl::Variant(static_cast<long long>(CutToWidth(v, code)));
    }
    }
}

}  // namespace

bool TJsonTokenScanner::ReadObjectInto(rtl::TObject& object, bool ignoreUnknown)
{
    if (token_ == TJsonToken::None) NextToken();
    if (token_ != TJsonToken::BeginObject) return false;
    JsonReadObjectFields(*this, object, ignoreUnknown);
    return true;
}

bool JsonDecodeObject(std::string_view text, rtl::TObject& object, bool ignoreUnknown)
{
    TJsonTokenScanner scanner(text);
    return scanner.ReadObjectInto(object, ignoreUnknown);
}

void JsonReadObjectFields(TJsonTokenScanner& scanner, rtl::TObject& object, bool ignoreUnknown)
{
    TJsonTokenScanner::Nesting level(scanner);
    const TPropertyDescriptors& descrs = RttiClassPropDescrs(object.ClassType());
    for (;;) {
        scanner.NextToken();
        if (scanner.Token() == TJsonToken::EndObject) return;
        if (scanner.Token() != TJsonToken::String) scanner.Fail("expected field name");
        const int index = FindPropDescr(descrs, scanner.Text());
        scanner.NextToken();
        if (scanner.Token() != TJsonToken::Colon) scanner.Fail("expected :");
        // A colon leaves the name in Text().
        if (index < 0 && !ignoreUnknown) throw EJsonFieldNotFound(scanner.Text());
        scanner.NextToken();
        if (index < 0) {
            scanner.SkipValue();
        } else {
            JsonReadProperty(scanner, object, descrs[static_cast<std::size_t>(index)], ignoreUnknown);
        }
        scanner.NextToken();
        if (scanner.Token() == TJsonToken::EndObject) return;
        if (scanner.Token() != TJsonToken::Comma) scanner.Fail("expected `,` or `}`");
    }
}

void JsonReadProperty(TJsonTokenScanner& scanner, rtl::TObject& object, const TPropertyDescriptor& descr,
                      bool ignoreUnknown)
{
    const rtl::PropInfo& prop = *descr.propInfo;
    const TPropTypeCode code = descr.typeCode;
    switch (scanner.Token()) {
    case TJsonToken::None:
    case TJsonToken::End: scanner.Fail("unexpected end of input");
    case TJsonToken::Null:
        if (code == TPropTypeCode::Variant) {
            rtl::SetVariantProp(object, prop, rtl::Variant::Null());
        } else if (code == TPropTypeCode::DynArray) {
            if (descr.elementTypeCode == TPropTypeCode::Object) {
                RttiSetDynArrayProp(object, descr, std::vector<std::unique_ptr<rtl::TObject>>());
            } else if (descr.elementTypeCode != TPropTypeCode::Interface) {
                RttiSetDynArrayProp(object, descr, std::vector<rtl::Variant>());
            }
        } else if (code == TPropTypeCode::Object) {
            RttiSetObjProp(object, prop, nullptr);
        }
        return;
    case TJsonToken::Integer: {
        const std::int64_t v = scanner.IntValue();
        if (code == TPropTypeCode::Int64 || code == TPropTypeCode::UInt64) {
            rtl::SetInt64Prop(object, prop, v);
        } else if (code == TPropTypeCode::Single || code == TPropTypeCode::Double) {
            rtl::SetFloatProp(object, prop, static_cast<double>(v));
        } else if (code == TPropTypeCode::Currency) {
            rtl::SetCurrProp(object, prop, CurrencyFromInteger(v));
        } else if (code == TPropTypeCode::Variant) {
            rtl::SetVariantProp(object, prop, rtl::Variant(static_cast<long long>(v)));
        } else if (IsOrdinal(code)) {
            rtl::SetOrdProp(object, prop, CutToWidth(v, code));
        }
        return;
    }
    case TJsonToken::Float: {
        const double f = scanner.FloatValue();
        if (code == TPropTypeCode::Int64 || code == TPropTypeCode::UInt64) {
            rtl::SetInt64Prop(object, prop, TruncToInt64(f));
        } else if (code == TPropTypeCode::Single || code == TPropTypeCode::Double) {
            rtl::SetFloatProp(object, prop, f);
        } else if (code == TPropTypeCode::Currency) {
            rtl::SetCurrProp(object, prop, rtl::Currency::FromDouble(f));
        } else if (code == TPropTypeCode::Variant) {
            rtl::SetVariantProp(object, prop, rtl::Variant(f));
        } else if (IsOrdinal(code)) {
            rtl::SetOrdProp(object, prop, CutToWidth(TruncToInt64(f), code));
        }
        return;
    }
    case TJsonToken::String:
        if (code == TPropTypeCode::String || code == TPropTypeCode::WideString) {
            rtl::SetStrProp(object, prop, scanner.Text());
        } else if (code == TPropTypeCode::Variant) {
            rtl::SetVariantProp(object, prop, rtl::Variant(scanner.Text()));
        }
        return;
    case TJsonToken::True:
    case TJsonToken::False: {
        const bool b = scanner.Token() == TJsonToken::True;
        if (code == TPropTypeCode::Boolean) {
            rtl::SetOrdProp(object, prop, b ? 1 : 0);
        } else if (code == TPropTypeCode::Variant) {
            rtl::SetVariantProp(object, prop, rtl::Variant(b));
        }
        return;
    }
    case TJsonToken::BeginArray:
        if (code == TPropTypeCode::DynArray) {
            JsonReadDynArray(scanner, object, descr, ignoreUnknown);
        } else if (code == TPropTypeCode::Variant) {
            rtl::Variant v;
            scanner.ParseValue(v);
            rtl::SetVariantProp(object, prop, std::move(v));
        } else {
            scanner.SkipValue();
        }
        return;
    case TJsonToken::BeginObject:
        if (code == TPropTypeCode::Object) {
            std::unique_ptr<rtl::TObject> child = NewBlank(descr);
            JsonReadObjectFields(scanner, *child, ignoreUnknown);
            RttiSetObjProp(object, prop, std::move(child));
        } else if (code == TPropTypeCode::Variant) {
            rtl::Variant v;
            scanner.ParseValue(v);
            rtl::SetVariantProp(object, prop, std::move(v));
        } else {
            scanner.SkipValue();
        }
        return;
    default: scanner.Fail("expected scalar value");
    }
}

void JsonReadDynArray(TJsonTokenScanner& scanner, rtl::TObject& object, const TPropertyDescriptor& descr,
                      bool ignoreUnknown)
{
    const TPropTypeCode code = descr.elementTypeCode;
    if (code == TPropTypeCode::Interface) {
        scanner.SkipValue();
        return;
    }
    TJsonTokenScanner::Nesting level(scanner);
    std::vector<std::unique_ptr<rtl::TObject>> objects;
    std::vector<rtl::Variant> items;
    for (;;) {
        scanner.NextToken();
        if (scanner.Token() == TJsonToken::EndArray) break;
        if (code == TPropTypeCode::Object) {
            if (scanner.Token() == TJsonToken::End) scanner.Fail("unexpected end of input");
            if (scanner.Token() == TJsonToken::Null) {
                objects.emplace_back();
            } else if (scanner.Token() == TJsonToken::BeginObject) {
                std::unique_ptr<rtl::TObject> element = NewBlank(descr);
                JsonReadObjectFields(scanner, *element, ignoreUnknown);
                objects.push_back(std::move(element));
            } else {
                scanner.Fail("expected object");
            }
        } else {
            items.push_back(ReadElement(scanner, code));
        }
        scanner.NextToken();
        if (scanner.Token() == TJsonToken::EndArray) break;
        if (scanner.Token() != TJsonToken::Comma) scanner.Fail("expected `,` or `]`");
    }
    if (code == TPropTypeCode::Object) {
        RttiSetDynArrayProp(object, descr, std::move(objects));
    } else {
        RttiSetDynArrayProp(object, descr, std::move(items));
    }
}

}  // namespace core
