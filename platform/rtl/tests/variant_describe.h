// The tests' own picture of a variant, read through the exact accessors
// only, so a conversion under test never describes its own result.
#pragma once

#include <charconv>
#include <string>

#include "platform/rtl/variant.h"
#include "platform/rtl/variant_convert.h"

namespace rtl::testing {

inline std::string Describe(const Variant& v)
{
    std::string kind = VarTypeAsText(v.VType());
    if (v.IsArray())
        return kind + "[" + std::to_string(VarArrayLowBound(v)) + ".." + std::to_string(VarArrayHighBound(v)) + "]";
    switch (v.VType()) {
    case varEmpty:
    case varNull:
        return kind;
    case varSingle:
    case varDouble:
    case varDate: {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v.FloatValue());
        return kind + ":" + std::string(buf, res.ptr);
    }
    case varCurrency:
        return kind + ":" + std::to_string(v.CurrencyValue().Raw());
    case varBoolean:
        return kind + (v.BoolValue() ? ":True" : ":False");
    case varString:
    case varOleStr:
        return kind + ":" + v.StrValue();
    case varUnknown:
    case varDispatch:
        return kind + (v.IntfValue() ? ":object" : ":nil");
    case varError:
        return kind + ":" + std::to_string(v.ErrorValue());
    default:
        return kind + ":" + std::to_string(v.IntValue());
    }
}

}  // namespace rtl::testing
