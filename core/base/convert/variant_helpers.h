// Defaults for empty variant values, conditional picks of variants, and byte
// arrays held in variants: the one implementation that both the base helper
// module and the common utility module (core::utils) offer.
//
// "Empty or null" is the test throughout: a field read from a data set or a
// settings store comes back null or empty when absent, and these turn that
// into the caller's default in one call. Conversion rules of the variants
// themselves are rtl's (variant_convert.h); the exceptions to them (texts
// read with either decimal separator, booleans as 0/1, 64-bit integers cut
// to 32 bits) are stated per function and are relied upon by callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace core {

inline bool VarIsEmptyOrNull(const rtl::Variant& v) { return v.IsEmpty() || v.IsNull(); }

// Float: the default when empty or null. A text is read as a decimal number
// with "." as the separator when it holds a "." (and the locale's separator
// is another), else with the locale's separator; bad text raises
// EConvertError. Other kinds convert by the variant rules.
double nvl(const rtl::Variant& v, double def);
// Text: the default when empty or null, else the variant's text.
std::string snvl(const rtl::Variant& v, const std::string& def);
// 32-bit integer: the default when empty or null; a boolean gives 0 or 1; a
// 64-bit integer is cut to its low 32 bits; else the integer value.
std::int32_t invl(const rtl::Variant& v, std::int32_t def);
// Boolean: the default when empty or null; a boolean its own value; anything
// else whether it compares unequal to 0.
bool bnvl(const rtl::Variant& v, bool def);

inline rtl::Variant iif(bool condition, const rtl::Variant& a, const rtl::Variant& b)
{
    return condition ? a : b;
}

// The elements of a one-dimensional variant array of bytes; empty or null
// gives none. A non-array raises "variant is not a byte array", an array of
// another element kind "variant is not array of bytes" (EVariantTypeCast).
std::vector<std::uint8_t> VarToBytes(const rtl::Variant& v);
// A variant array of bytes 0..length-1 holding a copy of the block.
rtl::Variant BytesToVar(const void* data, std::size_t length);

}  // namespace core
