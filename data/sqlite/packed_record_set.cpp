/*
 * Answers the record set interface from one packed result set by passing each call to
 * TResultSetReader, with rs_ holding both the data and the current row. Field lookups by variant
 * or by name first go through Column to become an index, and the typed getters by name then reuse
 * the getters by index. Moving the cursor changes what every later value read returns, since the
 * getters take no row argument. PackedRecordSetFromSlice is the way in from a byte slice.
 */
#include "data/sqlite/packed_record_set.h"

#include <cmath>

#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace R = TResultSetReader;

const rtl::ClassInfo& TPackedRecordSet::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TPackedRecordSet>("TPackedRecordSet", &TRecordSet::StaticClassInfo()).Build();
    return info;
}

// Ordinal variants are taken as zero-based indexes and checked here, while anything else is turned
// to text and looked up as a column name. A string "2" therefore means a column called 2, not the
// third column. With three columns, index 3 raises with the range [0:2].
std::int32_t TPackedRecordSet::Column(const rtl::Variant& field)
{
    if (rtl::VarIsOrdinal(field)) {
        auto i = static_cast<std::int32_t>(field.IntValue());
        if (i < 0 || i >= rs_.ColumnCount)
            throw rtl::Exception(rtl::Format("Column index %d is out of bounds [0:%d]", {i, rs_.ColumnCount - 1}));
        return i;
    }
    return R::ColumnIndexOf(rs_, rtl::VarToStr(field));
}

rtl::Variant TPackedRecordSet::GetFieldValue(const rtl::Variant& field) { return R::AsVariant(rs_, Column(field)); }
std::string TPackedRecordSet::GetFieldName(std::int32_t index) { return R::ColumnName(rs_, index); }
// The index goes to the reader as given, without the range check that Column makes for ordinal
// variants.
rtl::Variant TPackedRecordSet::GetFieldValueAtIndex(std::int32_t index) { return R::AsVariant(rs_, index); }
bool TPackedRecordSet::GetFieldIsNull(const rtl::Variant& field) { return R::IsNull(rs_, Column(field)); }
rtl::TDateTime TPackedRecordSet::GetDateTimeFieldValue(const rtl::Variant& field)
{
    return R::AsDateTime(rs_, Column(field), rtl::TDateTime(0));
}
rtl::TDateTime TPackedRecordSet::GetDateFieldValue(const rtl::Variant& field)
{
    // The whole part of a date-time value is the day, so 45000.75 becomes 45000. Truncating
    // towards zero, not flooring, keeps the day of negative values too: -1.25 gives -1.
    return rtl::TDateTime(std::trunc(R::AsDateTime(rs_, Column(field), rtl::TDateTime(0)).Value()));
}
rtl::TDateTime TPackedRecordSet::GetTimeFieldValue(const rtl::Variant& field)
{
    return R::AsTime(rs_, Column(field), rtl::TDateTime(0));
}
void TPackedRecordSet::Rewind() { R::Reset(rs_); }
bool TPackedRecordSet::FetchNext() { return R::Next(rs_); }
bool TPackedRecordSet::AtEnd() { return R::AtEnd(rs_); }
bool TPackedRecordSet::IsEmpty() { return R::IsEmpty(rs_); }

// The value is read as 64 bits and then narrowed to its low 32, so 4294967297 comes back as 1; use
// GetInt64 for columns that can exceed the range.
std::int32_t TPackedRecordSet::GetInt(std::int32_t i, std::int32_t def) { return static_cast<std::int32_t>(R::AsInt64(rs_, i, def)); }
std::int64_t TPackedRecordSet::GetInt64(std::int32_t i, std::int64_t def) { return R::AsInt64(rs_, i, def); }
double TPackedRecordSet::GetNumber(std::int32_t i, double def) { return R::AsFloat(rs_, i, def); }
std::string TPackedRecordSet::GetStr(std::int32_t i, std::string_view def) { return R::AsString(rs_, i, def); }
bool TPackedRecordSet::GetBool(std::int32_t i, bool def) { return R::AsBoolean(rs_, i, def); }
rtl::TDateTime TPackedRecordSet::GetDateTime(std::int32_t i, rtl::TDateTime def) { return R::AsDateTime(rs_, i, def); }
rtl::TDateTime TPackedRecordSet::GetDate(std::int32_t i, rtl::TDateTime def) { return R::AsDate(rs_, i, def); }
rtl::TDateTime TPackedRecordSet::GetTime(std::int32_t i, rtl::TDateTime def) { return R::AsTime(rs_, i, def); }
std::string TPackedRecordSet::GetAnsiStr(std::int32_t i, std::string_view def) { return R::AsString(rs_, i, def); }
std::string TPackedRecordSet::GetWideStr(std::int32_t i, std::string_view def) { return R::AsWideString(rs_, i, def); }
// A string_view picks the Column overload that looks up names directly, so digits in a name are
// never taken as an index.
std::int32_t TPackedRecordSet::GetInt(std::string_view n, std::int32_t def) { return GetInt(Column(n), def); }
std::int64_t TPackedRecordSet::GetInt64(std::string_view n, std::int64_t def) { return GetInt64(Column(n), def); }
double TPackedRecordSet::GetNumber(std::string_view n, double def) { return GetNumber(Column(n), def); }
std::string TPackedRecordSet::GetStr(std::string_view n, std::string_view def) { return GetStr(Column(n), def); }
bool TPackedRecordSet::GetBool(std::string_view n, bool def) { return GetBool(Column(n), def); }
rtl::TDateTime TPackedRecordSet::GetDateTime(std::string_view n, rtl::TDateTime def) { return GetDateTime(Column(n), def); }
rtl::TDateTime TPackedRecordSet::GetDate(std::string_view n, rtl::TDateTime def) { return GetDate(Column(n), def); }
rtl::TDateTime TPackedRecordSet::GetTime(std::string_view n, rtl::TDateTime def) { return GetTime(Column(n), def); }
std::string TPackedRecordSet::GetAnsiStr(std::string_view n, std::string_view def) { return GetAnsiStr(Column(n), def); }
std::string TPackedRecordSet::GetWideStr(std::string_view n, std::string_view def) { return GetWideStr(Column(n), def); }

std::unique_ptr<TPackedRecordSet> PackedRecordSetFromSlice(core::TByteSlice& slice)
{
    if (slice.pos >= slice.len) return nullptr;
    // The copy starts at byte 0, not at slice.pos, so that the slice's offsets hold in it
    // unchanged. Owning its bytes lets the record set outlive the slice.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(slice.bytes.begin(), slice.bytes.begin() + slice.len);
    return std::make_unique<TPackedRecordSet>(R::Open(bytes, slice.pos, slice.len));
}

}  // namespace data
