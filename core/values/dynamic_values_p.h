// Conversions shared by the containers' typed readers and writers (the
// sequence, the map, the table's row views), so that every container reads
// "empty or null" and converts a present value the same way. Private to the
// dynamic value units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/values/dynamic_values.h"

namespace core::dynamic_detail {

inline bool IsEmptyOrNull(const Variant& v) { return v.IsEmpty() || v.IsNull(); }

std::int64_t ReadInt(const Variant& v);
double ReadFloat(const Variant& v);
std::string ReadStr(const Variant& v);
bool ReadBool(const Variant& v);
IntfPtr<IMap> ReadMap(const Variant& v);
IntfPtr<ISequence> ReadSeq(const Variant& v);
IntfPtr<ITable> ReadTable(const Variant& v);
// VarAsDateTime (texts as ISO 8601).
rtl::TDateTime ReadDateTime(const Variant& v);
// The row views' form: the value as a double by the variant rules, texts
// not read as ISO 8601.
rtl::TDateTime ReadDateTimeAsFloat(const Variant& v);

Variant IntValue(std::int64_t value);
Variant StrValue(std::string_view value);
Variant WideStrValue(std::string_view value);
Variant MapValue(const IntfPtr<IMap>& value);
Variant SeqValue(const IntfPtr<ISequence>& value);
Variant TableValue(const IntfPtr<ITable>& value);

// The text of a key variant (raises the conversion error for an interface,
// an array or null).
std::string KeyText(const Variant& key);

[[noreturn]] void ThrowInvalidIndex();
[[noreturn]] void ThrowOddKeysAndValues();
[[noreturn]] void ThrowInvalidCount(std::int32_t count);

}  // namespace core::dynamic_detail
