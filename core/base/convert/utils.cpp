// Variant extras, numbers from texts, integers and second counts of the
// common utility module; see utils.h.
#include "core/base/convert/utils.h"

#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace core::utils {

namespace {

// The text with "," and "." both read as the decimal separator (see Str2Dbl).
std::string WithLocaleSeparator(std::string_view text)
{
    std::string s(text);
    const std::size_t comma = s.find(',');
    if (comma != std::string::npos)
        s[comma] = '.';
    const std::string& sep = rtl::DefaultFormatSettings().decimalSeparator;
    if (sep != ".") {
        const std::size_t dot = s.find('.');
        if (dot != std::string::npos)
            s.replace(dot, 1, sep);
    }
    return s;
}

}  // namespace

rtl::Currency cnvl(const rtl::Variant& v, rtl::Currency def)
{
    return rtl::Currency::FromDouble(nvl(v, def.ToDouble()));
}

std::int64_t i64nvl(const rtl::Variant& v, std::int64_t def)
{
    if (VarIsEmptyOrNull(v))
        return def;
    if (v.VType() == rtl::varBoolean)
        return v.BoolValue() ? 1 : 0;
    return rtl::VarToInt64(v);
}

bool Str2Dbl(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    double parsed;
    if (!rtl::TryStrToFloat(WithLocaleSeparator(text), parsed))
        return false;
    value = parsed;
    return true;
}

double Str2Dbl(std::string_view text)
{
    double value;
    if (!Str2Dbl(text, value))
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

double Str2DblDef(std::string_view text, double def)
{
    double value;
    return Str2Dbl(text, value) ? value : def;
}

bool TryStr2Curr(std::string_view text, rtl::Currency& value)
{
    if (text.empty())
        return false;
    rtl::Currency parsed;
    if (!rtl::TryStrToCurr(WithLocaleSeparator(text), parsed))
        return false;
    value = parsed;
    return true;
}

std::int32_t AbsInt(std::int32_t i)
{
    if (i == INT32_MIN)
        throw rtl::EIntOverflow("AbsInt: -2147483648 has no 32-bit absolute value");
    return i < 0 ? -i : i;
}

std::int32_t BitMaskFor(std::int32_t n)
{
    std::int64_t mask = 0;
    while (mask < n)
        mask = mask * 2 + 1;
    return static_cast<std::int32_t>(mask);
}

std::uint32_t DateTimeAsSeconds(rtl::TDateTime dt)
{
    const double days = std::trunc(dt.Value());
    // Beyond this no day count fits the arithmetic below; such a value is no
    // date at all.
    if (!(std::fabs(days) < 1e12))
        throw rtl::EConvertError("DateTimeAsSeconds: invalid date-time value");
    const rtl::TimeParts t = rtl::DecodeTime(dt);
    const std::int64_t seconds =
        static_cast<std::int64_t>(days) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

rtl::TDateTime SecondsAsDateTime(std::uint32_t seconds)
{
    const rtl::TDateTime time =
        rtl::EncodeTime(static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60), 0);
    return rtl::TDateTime(static_cast<double>(seconds / 86400) + time.Value());
}

rtl::TDateTime IncDateTime(std::uint32_t seconds, rtl::TDateTime dt)
{
    return SecondsAsDateTime(seconds + DateTimeAsSeconds(dt));
}

}  // namespace core::utils
