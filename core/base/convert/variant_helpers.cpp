// Variant defaults, picks and byte arrays; see variant_helpers.h.
#include "core/base/convert/variant_helpers.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace core {

double nvl(const rtl::Variant& v, double def)
{
    if (VarIsEmptyOrNull(v))
        return def;
    if (rtl::VarIsStr(v)) {
        const std::string& s = v.StrValue();
        rtl::FormatSettings settings = rtl::DefaultFormatSettings();
        if (s.find('.') != std::string::npos && settings.decimalSeparator != ".")
            settings.decimalSeparator = ".";
        double value;
        if (!rtl::TryStrToFloat(s, value, settings))
            throw rtl::EConvertError("'" + s + "' is not a valid floating point value");
        return value;
    }
    return rtl::VarToDouble(v);
}

std::string snvl(const rtl::Variant& v, const std::string& def)
{
    return VarIsEmptyOrNull(v) ? def : rtl::VarToStr(v);
}

std::int32_t invl(const rtl::Variant& v, std::int32_t def)
{
    if (VarIsEmptyOrNull(v))
        return def;
    switch (v.VType()) {
    case rtl::varBoolean:
        return v.BoolValue() ? 1 : 0;
    case rtl::varInt64:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.IntValue()));
    default:
        return rtl::VarToInt(v);
    }
}

bool bnvl(const rtl::Variant& v, bool def)
{
    if (VarIsEmptyOrNull(v))
        return def;
    if (v.VType() == rtl::varBoolean)
        return v.BoolValue();
    return !(v == rtl::Variant(0));
}

std::vector<std::uint8_t> VarToBytes(const rtl::Variant& v)
{
    if (VarIsEmptyOrNull(v))
        return {};
    if (!v.IsArray())
        throw rtl::EVariantTypeCast("variant is not a byte array");
    if (rtl::VarArrayDimCount(v) != 1 || rtl::VarArrayElementType(v) != rtl::varByte)
        throw rtl::EVariantTypeCast("variant is not array of bytes");
    const auto bytes = rtl::VarArrayBytes(v);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

rtl::Variant BytesToVar(const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(p, length));
}

}  // namespace core
