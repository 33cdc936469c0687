// The common utility module of every program: variant defaults and picks,
// numbers from texts with either decimal separator, small integer helpers
// and seconds since the date-time origin. Including this header brings the
// whole module: money and rounding (utils_money.h), texts (utils_text.h) and
// the keyboard-layout translation (kbd_layout.h).
//
// Everything lives in core::utils because other units define functions of
// the same names with other behaviour (psmath's roundaInt64 has no margin,
// timeutil's DateTimeAsSeconds counts milliseconds and refuses dates before
// the origin). The variant defaults shared with the base helpers are the
// same functions, brought in by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/convert/base_helpers.h"
#include "core/base/convert/kbd_layout.h"
#include "core/base/time/timeutil.h"
#include "core/base/money/utils_money.h"
#include "core/base/convert/utils_text.h"
#include "core/base/convert/variant_helpers.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace core::utils {

// ---- Variant defaults and picks ----

using core::bnvl;
using core::ifi;
using core::ifs;
using core::iif;
using core::invl;
using core::nvl;
using core::snvl;
using core::VarIsEmptyOrNull;

// A copy of def when v is empty or null, else a copy of v.
inline rtl::Variant ifnull(const rtl::Variant& v, const rtl::Variant& def)
{
    return VarIsEmptyOrNull(v) ? def : v;
}
// Money: nvl(v, def as a float) to the nearest 1/10000.
rtl::Currency cnvl(const rtl::Variant& v, rtl::Currency def);
// 64-bit integer: def when empty or null; a boolean gives 0 or 1; else the
// variant's 64-bit value.
std::int64_t i64nvl(const rtl::Variant& v, std::int64_t def);
inline std::string IfStr(bool condition, std::string a, std::string b)
{
    return ifs(condition, std::move(a), std::move(b));
}
inline double iff(bool condition, double a, double b) { return condition ? a : b; }
// a when it is not empty, else b.
inline std::string nes(std::string_view a, std::string_view b) { return std::string(a.empty() ? b : a); }

// ---- Numbers from texts ----

// Both "," and "." are taken as the decimal separator: the first "," becomes
// ".", then (when the locale's separator is not ".") the first "." becomes
// the locale's separator. No thousands separators: "1,234.5" fails. The
// value is set only on success; the empty text fails.
bool Str2Dbl(std::string_view text, double& value);
// Raises EConvertError naming the text as given.
double Str2Dbl(std::string_view text);
double Str2DblDef(std::string_view text, double def);
bool TryStr2Curr(std::string_view text, rtl::Currency& value);

// ---- Integers ----

// |i|; the smallest 32-bit value has no absolute value and raises EIntOverflow.
std::int32_t AbsInt(std::int32_t i);
inline std::int32_t IntMax(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
// The smallest 2^k - 1 not below n (0 for n <= 0).
std::int32_t BitMaskFor(std::int32_t n);

// ---- Date-times ----

using core::timeutil::Duration;

// Whole days times 86400 plus the seconds of the time of day (milliseconds
// dropped), wrapping at 2^32; unlike timeutil's, dates before the origin
// wrap instead of raising.
std::uint32_t DateTimeAsSeconds(rtl::TDateTime dt);
rtl::TDateTime SecondsAsDateTime(std::uint32_t seconds);
// SecondsAsDateTime(seconds + DateTimeAsSeconds(dt)): the milliseconds of
// dt are lost. A negative count converts modulo 2^32 and so counts back.
rtl::TDateTime IncDateTime(std::uint32_t seconds, rtl::TDateTime dt);

}  // namespace core::utils
