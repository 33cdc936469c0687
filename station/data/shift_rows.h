// Small helpers of the shift work over the station tables: one row's
// fields as money and moments, and an update of named fields bound as
// values (names quoted, never spliced from outside text).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "station/data/desk_row.h"

namespace station {

using TFieldValues = std::vector<std::pair<std::string, rtl::Variant>>;

inline rtl::Currency MoneyOf(const TRowView& row, std::string_view name)
{
    return rtl::Currency::FromDouble(row.FloatOr(name, 0));
}

inline std::optional<rtl::TDateTime> StampOf(const TRowView& row, std::string_view name)
{
    return row.Moment(name, db::TFieldType::ftDateTime);
}

inline rtl::Variant MoneyValue(rtl::Currency amount) { return rtl::Variant(amount.ToDouble()); }

inline rtl::Variant StampValue(rtl::TDateTime at) { return rtl::Variant(db::StoredDateTime(at)); }

// g++ 12 at -O2 reports the value of an engaged optional, read only after
// the check, as maybe uninitialized (its long-standing std::optional false
// positive); the pragma covers this one read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class T>
rtl::Variant OptionalValue(const std::optional<T>& value)
{
    return value ? rtl::Variant(*value) : rtl::Variant::Null();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// UPDATE table SET f1 = ?, ... WHERE <where>; the count of rows changed.
std::int64_t UpdateFields(db::IDeskConnection& connection, const std::string& table, const TFieldValues& values,
                          const std::string& where, const std::vector<rtl::Variant>& whereParams);
// INSERT INTO table (fields) VALUES (...); the new row's id.
std::int64_t InsertFields(db::IDeskConnection& connection, const std::string& table, const TFieldValues& values);

}  // namespace station
