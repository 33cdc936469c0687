// The catalogue's readings of database values: a null or empty value is
// no value (empty text, 0, false).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/variant.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse::catalog_values {

inline bool Absent(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }
inline std::string Text(const rtl::Variant& v) { return Absent(v) ? std::string() : rtl::VarToStr(v); }
inline double Number(const rtl::Variant& v) { return Absent(v) ? 0.0 : rtl::VarToDouble(v); }
inline std::int32_t Int(const rtl::Variant& v) { return Absent(v) ? 0 : rtl::VarToInt(v); }
inline bool Flag(const rtl::Variant& v) { return !Absent(v) && rtl::VarToInt(v) != 0; }

}  // namespace warehouse::catalog_values
