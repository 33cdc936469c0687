// Delphi's rules for converting and comparing variants, in one place, so that
// containers, serializations and expressions agree on what "5" == 5 means.
//
// Before changing this, know:
// 1. Null is strict (Delphi's NullStrictConvert): converting null to any
//    kind raises EVariantTypeCast, except VarToStr/VarToStrDef, which give
//    "" (or the default). Empty converts to 0, "", false and date 0.
// 2. Texts are read with the process-wide FormatSettings (decimal "," by
//    default) through format.h, and dates through format_datetime.h; numbers
//    and dates are written the same way, booleans as "True"/"False".
// 3. Floats become integers by rounding halves to even (Delphi's Round);
//    booleans become -1 (true) and 0. A value outside the target kind's range
//    raises EVariantOverflow instead of being cut to the target's width;
//    callers that want the low bits (invl) cut a 64-bit value themselves.
// 4. Errors carry Delphi's texts: "Could not convert variant of type (%s)
//    into type (%s)", "Overflow while converting variant of type (%s) into
//    type (%s)", "Invalid variant operation".
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/variant.h"

namespace rtl {

// Delphi's names of the kinds: "Integer", "String", "Array Byte", "$000F"
// for a code without a name.
std::string VarTypeAsText(TVarType t);

// The value converted to the kind t. Targets: every scalar kind a variant
// holds, varEmpty and varNull (any value becomes that), varVariant (the value
// unchanged), an array kind (only from an array of that very kind). Failures
// raise EVariantTypeCast or EVariantOverflow.
Variant VarAsType(const Variant& v, TVarType t);

// The typecasts of Delphi (Integer(v), Int64(v), Double(v), Currency(v),
// Boolean(v), TDateTime(v), string(v)) with the rules above.
std::int32_t VarToInt(const Variant& v);
std::int64_t VarToInt64(const Variant& v);
double VarToDouble(const Variant& v);
Currency VarToCurrency(const Variant& v);
bool VarToBool(const Variant& v);
TDateTime VarToDateTime(const Variant& v);
// string(v): null raises.
std::string VarAsString(const Variant& v);
// Delphi's VarToStr: null gives "" instead of raising.
std::string VarToStr(const Variant& v);
// Null gives the default; everything else as VarAsString.
std::string VarToStrDef(const Variant& v, std::string_view def);

// Delphi's = and < on variants. Null equals only null and is unordered
// against everything else; empty compares as the other side's zero (0, "",
// false). Then the first rule that applies: a date on either side compares
// dates, currency compares currency, a float compares doubles, two texts
// compare their 1251 bytes (case significant), a text with an integer
// compares doubles, a text with a boolean or two booleans compare booleans
// (false < true), otherwise integers (true is -1). Arrays, interfaces and
// error codes raise EVariantInvalidOp; a text that cannot be read as the
// other side's kind raises EVariantTypeCast.
bool operator==(const Variant& a, const Variant& b);
std::partial_ordering operator<=>(const Variant& a, const Variant& b);

// Delphi's VarCompareValue: empty and null are equal only to themselves and
// "not equal" to everything else; other pairs by the rules above.
enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);

}  // namespace rtl
