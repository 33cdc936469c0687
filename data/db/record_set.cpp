// Record set base, array record set, the provider consumer and the filter
// expression. The text and XML forms live in record_set_text.cpp.
#include "data/db/record_set.h"

#include <cmath>

#include "core/base/convert/utils_text.h"
#include "core/base/convert/variant_helpers.h"
#include "platform/db/dataset.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// Message of the base-class members that need rows held in memory. A record set that doesn't
// override them raises it on call.
const char kNeedArray[] = "ArrayRecordSet required";
const char kRowIndexOut[] = "Выход индекса за пределы массива значений записей";

bool IsEmptyOrNull(const rtl::Variant& v) { return v.IsEmpty() || v.IsNull(); }

// Turns a byte-string variant into a wide one and passes other types through untouched. Both
// GetFieldValue implementations below route their result through it, while the array set's
// by-index and by-row reads hand out the stored variant as it is.
rtl::Variant WidenText(rtl::Variant v)
{
    if (v.VType() == rtl::varString) return rtl::Variant::WideStr(v.StrValue());
    return v;
}

// Truncates toward zero, so 45000.75 gives 45000 here and 0.75 in DayFraction. For a negative
// value such as -1.25 the parts are -1 and -0.25, and the two parts still add up to the input.
rtl::TDateTime WholeDays(rtl::TDateTime t) { return rtl::TDateTime(std::trunc(t.Value())); }
rtl::TDateTime DayFraction(rtl::TDateTime t) { return rtl::TDateTime(t.Value() - std::trunc(t.Value())); }

TStringDynArray SplitFieldNames(std::string_view names)
{
    return core::utils::Substrings(names, ";", true);
}

// Turns a provider status into an exception. Negative values are failures; zero and positive
// values pass, so a positive status is not reported to the caller.
void Check(std::int32_t status)
{
    if (status < 0) throw rtl::Exception("Ошибка поставщика записей: " + std::to_string(status));
}

}  // namespace

// ---------------------------------------------------------------------------
// TRecordSet: everything on top of the cursor

const rtl::ClassInfo& TRecordSet::StaticClassInfo()
{
    // The local static is built on the first call and shared afterwards. The parent's info is
    // requested inside the initializer, so it exists before this one is built.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TRecordSet>("TRecordSet", &core::TSerializable::StaticClassInfo()).Build();
    return info;
}

// Counts by walking the whole set, then puts the cursor back where it was. The cost is a full pass
// plus the walk back to the saved row, so avoid calling it inside a loop over the same set.
std::int32_t TRecordSet::GetRowCount()
{
    const std::int32_t saved = GetCurPosition();
    Rewind();
    std::int32_t count = 0;
    while (FetchNext()) ++count;
    SetCurPosition(saved);
    return count;
}

rtl::Variant TRecordSet::GetFieldValueAtIndex(std::int32_t index) { return GetFieldValue(rtl::Variant(index)); }

// Reaches a row using just Rewind and FetchNext. Going from row 5 to row 2 rewinds and fetches
// forward until the cursor reports 2; going from 2 to 5 fetches three times. A target the cursor
// doesn't reach raises once the rows run out, which leaves the cursor at the end.
void TRecordSet::SetCurPosition(std::int32_t position)
{
    if (position < GetCurPosition()) Rewind();
    while (GetCurPosition() != position) {
        if (!FetchNext()) throw rtl::Exception("Позиция вне пределов RecordSet");
    }
}

void TRecordSet::SetFieldValue(const rtl::Variant&, const rtl::Variant&) { throw rtl::Exception(kNeedArray); }

// Tests for Null alone. An unassigned (empty) variant answers false here, although the typed
// getters below treat it as a missing value too.
bool TRecordSet::GetFieldIsNull(const rtl::Variant& field) { return GetFieldValue(field).IsNull(); }

// A missing value becomes date zero, which the caller can't tell from a stored zero. The date and
// time variants below split this result, so they return zero for it as well.
rtl::TDateTime TRecordSet::GetDateTimeFieldValue(const rtl::Variant& field)
{
    const rtl::Variant v = GetFieldValue(field);
    if (IsEmptyOrNull(v)) return rtl::TDateTime(0);
    return rtl::TDateTime(rtl::VarToDouble(v));
}

rtl::TDateTime TRecordSet::GetDateFieldValue(const rtl::Variant& field)
{
    return WholeDays(GetDateTimeFieldValue(field));
}

rtl::TDateTime TRecordSet::GetTimeFieldValue(const rtl::Variant& field)
{
    return DayFraction(GetDateTimeFieldValue(field));
}

rtl::Variant TRecordSet::GetRowFieldByIndexOrName(std::int32_t, const rtl::Variant&)
{
    throw rtl::Exception(kNeedArray);
}

void TRecordSet::SetRowFieldByIndexOrName(std::int32_t, const rtl::Variant&, const rtl::Variant&)
{
    throw rtl::Exception(kNeedArray);
}

void TRecordSet::AddRecord(std::span<const rtl::Variant>) { throw rtl::Exception(kNeedArray); }
void TRecordSet::LoadFromDataset(db::TDataSet&) { throw rtl::Exception(kNeedArray); }
void TRecordSet::FillRecordBufferFrom(db::TDataSet&) { throw rtl::Exception(kNeedArray); }

// Moves the cursor: after a false answer it stands on the first row. Rewind before a FetchNext
// loop that follows, or that loop starts with the second row.
bool TRecordSet::IsEmpty()
{
    Rewind();
    return !FetchNext();
}

// Advances to the next row that does not satisfy the filter. The current row is not tested,
// because FetchNext runs before the first evaluation. False means the rest of the set matched or
// there were no more rows.
bool TRecordSet::SkipMatching(std::string_view filter)
{
    TRsFilterExpression expr(*this);
    expr.SetExpression(filter);
    while (FetchNext()) {
        if (!expr.ExecForBool()) return true;
    }
    return false;
}

bool TRecordSet::HasField(std::string_view name) { return IndexOfField(rtl::Variant(name), false) >= 0; }

// Returns the result field of the first row whose key equals the value, and leaves the cursor on
// that row. Null means either that no row matched or that the matching row holds Null in the
// result field.
rtl::Variant TRecordSet::Lookup(std::string_view resultField, std::string_view keyField, const rtl::Variant& keyValue)
{
    // Both names are resolved before Rewind, so an unknown name raises with the cursor still in
    // place.
    const std::int32_t result = FieldIndex(resultField, true);
    const std::int32_t key = FieldIndex(keyField, true);
    Rewind();
    while (FetchNext()) {
        if (GetFieldValueAtIndex(key) == keyValue) return GetFieldValueAtIndex(result);
    }
    return rtl::Variant::Null();
}

// With fromCurrent the search begins at the row after the current one, so repeated calls step
// through rows with equal values. When nothing matches, the rows have been consumed and the
// earlier position is not restored.
bool TRecordSet::Locate(const rtl::Variant& field, const rtl::Variant& value, bool fromCurrent)
{
    const std::int32_t index = IndexOfField(field, true);
    if (!fromCurrent) Rewind();
    while (FetchNext()) {
        if (GetFieldValueAtIndex(index) == value) return true;
    }
    return false;
}

// Finds a row in which each named field equals its counterpart in the variant array. The array
// must hold at least one element per name. With an empty name list there is nothing to compare, so
// the first fetched row matches.
bool TRecordSet::Locate(const std::vector<std::string>& fieldNames, const rtl::Variant& values, bool fromCurrent)
{
    std::vector<std::int32_t> indexes;
    std::vector<rtl::Variant> wanted;
    const std::int32_t low = rtl::VarArrayLowBound(values);
    for (std::size_t j = 0; j < fieldNames.size(); ++j) {
        indexes.push_back(FieldIndex(fieldNames[j], true));
        // Name positions count from 0 but the array may start elsewhere: with a low bound of 1,
        // name 0 takes element 1 and name 1 takes element 2.
        wanted.push_back(rtl::VarArrayGet(values, low + static_cast<std::int32_t>(j)));
    }
    if (!fromCurrent) Rewind();
    while (FetchNext()) {
        bool match = true;
        for (std::size_t j = 0; j < indexes.size() && match; ++j) match = GetFieldValueAtIndex(indexes[j]) == wanted[j];
        if (match) return true;
    }
    return false;
}

// The filter is set once and evaluated again for each fetched row. That works because the
// expression is bound to this record set and reads its fields from the row that is current at
// evaluation time.
bool TRecordSet::LocateMatching(std::string_view filter, bool fromCurrent)
{
    TRsFilterExpression expr(*this);
    expr.SetExpression(filter);
    if (!fromCurrent) Rewind();
    while (FetchNext()) {
        if (expr.ExecForBool()) return true;
    }
    return false;
}

// Linear search that ignores letter case. If two fields share a name, the lower index wins. The
// loops above resolve names once before fetching, which keeps this search out of the per-row work.
std::int32_t TRecordSet::FieldIndex(std::string_view name, bool raiseIfMissing)
{
    const std::int32_t n = GetFieldCount();
    for (std::int32_t i = 0; i < n; ++i) {
        if (rtl::text::SameText(GetFieldName(i), name)) return i;
    }
    if (raiseIfMissing) FieldNotFound(name);
    return -1;
}

// Text is taken as a name, even if it consists of digits; other values are converted to an index.
// An index is returned without a range check and raiseIfMissing has no effect on it, so the bounds
// test is left to the code that reads the cell.
std::int32_t TRecordSet::IndexOfField(const rtl::Variant& field, bool raiseIfMissing)
{
    if (rtl::VarIsStr(field)) return FieldIndex(field.StrValue(), raiseIfMissing);
    return rtl::VarToInt(field);
}

// The default replaces an empty or Null value. A stored 0 is returned as 0. The other typed
// getters by index follow the same rule.
std::int32_t TRecordSet::GetInt(std::int32_t index, std::int32_t def)
{
    const rtl::Variant v = GetFieldValueAtIndex(index);
    return IsEmptyOrNull(v) ? def : rtl::VarToInt(v);
}

std::int64_t TRecordSet::GetInt64(std::int32_t index, std::int64_t def)
{
    const rtl::Variant v = GetFieldValueAtIndex(index);
    return IsEmptyOrNull(v) ? def : rtl::VarToInt64(v);
}

double TRecordSet::GetNumber(std::int32_t index, double def)
{
    const rtl::Variant v = GetFieldValueAtIndex(index);
    return IsEmptyOrNull(v) ? def : rtl::VarToDouble(v);
}

double TRecordSet::GetDouble(std::int32_t index, double def) { return GetNumber(index, def); }

std::string TRecordSet::GetStr(std::int32_t index, std::string_view def)
{
    const rtl::Variant v = GetFieldValueAtIndex(index);
    return IsEmptyOrNull(v) ? std::string(def) : rtl::VarAsString(v);
}

// A boolean is returned directly; for other types, anything that doesn't compare equal to 0 counts
// as true, so 5 gives true.
bool TRecordSet::GetBool(std::int32_t index, bool def)
{
    const rtl::Variant v = GetFieldValueAtIndex(index);
    if (IsEmptyOrNull(v)) return def;
    if (v.VType() == rtl::varBoolean) return v.BoolValue();
    return !(v == rtl::Variant(0));
}

rtl::TDateTime TRecordSet::GetDateTime(std::int32_t index, rtl::TDateTime def)
{
    const rtl::Variant v = GetFieldValueAtIndex(index);
    return IsEmptyOrNull(v) ? def : rtl::TDateTime(rtl::VarToDouble(v));
}

// The default is cut the same way as a stored value: a default of 10.5 comes back as 10 here and
// as 0.5 from GetTime.
rtl::TDateTime TRecordSet::GetDate(std::int32_t index, rtl::TDateTime def) { return WholeDays(GetDateTime(index, def)); }
rtl::TDateTime TRecordSet::GetTime(std::int32_t index, rtl::TDateTime def) { return DayFraction(GetDateTime(index, def)); }
std::string TRecordSet::GetAnsiStr(std::int32_t index, std::string_view def) { return GetStr(index, def); }
std::string TRecordSet::GetWideStr(std::int32_t index, std::string_view def) { return GetStr(index, def); }

// In the overloads by name, the default covers a missing value and not a missing field: an unknown
// name raises before any value is read.
std::int32_t TRecordSet::GetInt(std::string_view name, std::int32_t def) { return GetInt(FieldIndex(name, true), def); }
std::int64_t TRecordSet::GetInt64(std::string_view name, std::int64_t def)
{
    return GetInt64(FieldIndex(name, true), def);
}
double TRecordSet::GetNumber(std::string_view name, double def) { return GetNumber(FieldIndex(name, true), def); }
double TRecordSet::GetDouble(std::string_view name, double def) { return GetDouble(FieldIndex(name, true), def); }
std::string TRecordSet::GetStr(std::string_view name, std::string_view def) { return GetStr(FieldIndex(name, true), def); }
bool TRecordSet::GetBool(std::string_view name, bool def) { return GetBool(FieldIndex(name, true), def); }
rtl::TDateTime TRecordSet::GetDateTime(std::string_view name, rtl::TDateTime def)
{
    return GetDateTime(FieldIndex(name, true), def);
}
rtl::TDateTime TRecordSet::GetDate(std::string_view name, rtl::TDateTime def)
{
    return GetDate(FieldIndex(name, true), def);
}
rtl::TDateTime TRecordSet::GetTime(std::string_view name, rtl::TDateTime def)
{
    return GetTime(FieldIndex(name, true), def);
}
std::string TRecordSet::GetAnsiStr(std::string_view name, std::string_view def)
{
    return GetAnsiStr(FieldIndex(name, true), def);
}
std::string TRecordSet::GetWideStr(std::string_view name, std::string_view def)
{
    return GetWideStr(FieldIndex(name, true), def);
}

bool TRecordSet::Exists(std::string_view filter) { return LocateMatching(filter, false); }

// Rewinds first and runs to the end, so the caller's position is lost. Save it and restore it with
// SetCurPosition if it is still needed.
std::int32_t TRecordSet::Count(std::string_view filter)
{
    TRsFilterExpression expr(*this);
    expr.SetExpression(filter);
    Rewind();
    std::int32_t n = 0;
    while (FetchNext()) {
        if (expr.ExecForBool()) ++n;
    }
    return n;
}

double TRecordSet::Sum(const rtl::Variant& field, std::string_view filter)
{
    std::unique_ptr<TRsFilterExpression> expr;
    // An empty filter creates no expression, and every row is then taken without an evaluation.
    if (!filter.empty()) {
        expr = std::make_unique<TRsFilterExpression>(*this);
        expr->SetExpression(filter);
    }
    const std::int32_t index = IndexOfField(field, true);
    Rewind();
    double total = 0;
    while (FetchNext()) {
        if (expr && !expr->ExecForBool()) continue;
        const rtl::Variant v = GetFieldValueAtIndex(index);
        if (IsEmptyOrNull(v)) continue;
        total += rtl::VarToDouble(v);
    }
    return total;
}

bool TRecordSet::GetBoolFieldValue(const rtl::Variant& field) { return core::bnvl(GetFieldValue(field), false); }
std::int32_t TRecordSet::GetIntFieldValue(const rtl::Variant& field) { return core::invl(GetFieldValue(field), 0); }
double TRecordSet::GetNumFieldValue(const rtl::Variant& field) { return core::nvl(GetFieldValue(field), 0.0); }
std::string TRecordSet::GetStrFieldValue(const rtl::Variant& field) { return core::snvl(GetFieldValue(field), ""); }

// Has to throw: FieldIndex callers that pass true use the returned index without testing it for
// -1.
void TRecordSet::FieldNotFound(std::string_view name)
{
    throw rtl::Exception("Не найдено поле " + std::string(name));
}

std::unique_ptr<TArrayRecordSet> TRecordSet::CreateArray(std::string_view fieldNames)
{
    auto rs = std::make_unique<TArrayRecordSet>();
    rs->SetFieldNames(fieldNames);
    return rs;
}

// Builds a set of one row and leaves that row current, so its fields can be read at once, while
// FetchNext answers false. An empty span gives a row of Nulls; any other count that differs from
// the number of names raises in AddRecord.
std::unique_ptr<TArrayRecordSet> TRecordSet::CreateArrayInitialized(std::string_view fieldNames,
                                                                    std::span<const rtl::Variant> values)
{
    auto rs = CreateArray(fieldNames);
    rs->AddRecord(values);
    rs->SetCurPosition(0);
    return rs;
}

std::unique_ptr<TArrayRecordSet> TRecordSet::CreateEmpty() { return std::make_unique<TArrayRecordSet>(); }

// Copies names and values into memory, so the result no longer depends on the provider. No Rewind
// is issued here, so copying begins with the row the provider's next FetchNext delivers, and the
// provider is left at its end.
std::unique_ptr<TArrayRecordSet> TRecordSet::CloneAsArray(IRecordSetProvider& provider)
{
    std::int32_t fieldCount = 0;
    Check(provider.GetFieldCount(fieldCount));
    TStringDynArray names;
    for (std::int32_t i = 0; i < fieldCount; ++i) {
        std::string name;
        Check(provider.GetFieldName(i, name));
        names.push_back(std::move(name));
    }
    std::int32_t rowCount = 0;
    Check(provider.GetRowCount(rowCount));
    TRecordSetRows rows;
    // The reported count serves just to reserve memory. The loop below ends on the fetched flag,
    // so a count that is too low or too high doesn't change the result.
    if (rowCount > 0) rows.reserve(static_cast<std::size_t>(rowCount));
    for (;;) {
        std::int32_t fetched = 0;
        Check(provider.FetchNext(fetched));
        if (!fetched) break;
        TRecordSetRow row(static_cast<std::size_t>(fieldCount));
        for (std::int32_t i = 0; i < fieldCount; ++i) {
            // A new variant for each cell keeps a value from the previous cell from carrying over.
            rtl::Variant v;
            Check(provider.GetFieldValue(rtl::Variant(i), v));
            row[static_cast<std::size_t>(i)] = std::move(v);
        }
        rows.push_back(std::move(row));
    }
    return std::make_unique<TArrayRecordSet>(std::move(names), std::move(rows));
}

// ---------------------------------------------------------------------------
// TArrayRecordSet

TArrayRecordSet::TArrayRecordSet(TStringDynArray fieldNames, TRecordSetRows rows)
    : fieldNames_(std::move(fieldNames)), rows_(std::move(rows))
{
}

// The sign is tested before the cast to an unsigned index, where a negative number would turn into
// a huge one. The reference is invalidated by anything that adds or clears rows.
TRecordSetRow& TArrayRecordSet::CheckedRow(std::int32_t row)
{
    if (row < 0 || row >= static_cast<std::int32_t>(rows_.size())) throw rtl::Exception(kRowIndexOut);
    return rows_[static_cast<std::size_t>(row)];
}

// Measures against the row's own length and not against the field names, because the constructor
// accepts rows without comparing the two.
std::size_t TArrayRecordSet::CheckedCell(const TRecordSetRow& row, std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(row.size())) throw rtl::Exception(kRowIndexOut);
    return static_cast<std::size_t>(index);
}

// Reading before the first row moves the cursor to row 0, so the next FetchNext goes to row 1.
// With the cursor before the first row and no rows at all, the result is Null, and the field name
// is not even looked up.
rtl::Variant TArrayRecordSet::GetFieldValue(const rtl::Variant& field)
{
    if (position_ < 0) {
        if (rows_.empty()) return rtl::Variant::Null();
        position_ = 0;
    }
    const std::int32_t index = IndexOfField(field, true);
    const TRecordSetRow& row = CheckedRow(position_);
    return WidenText(row[CheckedCell(row, index)]);
}

// Has the same implicit move to row 0 as GetFieldValue, but takes the index directly and skips the
// text conversion. This is the read that the search and sum loops of the base class use.
rtl::Variant TArrayRecordSet::GetFieldValueAtIndex(std::int32_t index)
{
    if (position_ < 0) {
        if (rows_.empty()) return rtl::Variant::Null();
        position_ = 0;
    }
    const TRecordSetRow& row = CheckedRow(position_);
    return row[CheckedCell(row, index)];
}

std::string TArrayRecordSet::GetFieldName(std::int32_t index)
{
    if (index < 0 || index >= GetFieldCount()) throw rtl::Exception("Выход индекса за пределы массива имен полей");
    return fieldNames_[static_cast<std::size_t>(index)];
}

// Accepts -1 (before the first row) up to the row count, and the count itself is pulled back to
// the last row. With 3 rows, 3 becomes 2 and 4 raises. With no rows, 0 becomes -1.
void TArrayRecordSet::SetCurPosition(std::int32_t position)
{
    const auto count = static_cast<std::int32_t>(rows_.size());
    if (position < -1 || position > count) db::DatabaseError("Неправильный номер записи при позиционировании");
    position_ = position == count ? position - 1 : position;
}

// Writes into the current row, or into row 0 if the cursor stands before it, and in that case the
// cursor stays there. A set without rows raises, since no row is added implicitly.
void TArrayRecordSet::SetFieldValue(const rtl::Variant& field, const rtl::Variant& value)
{
    if (rows_.empty()) throw rtl::Exception("Нельзя установить значение поля в пустом RecordSet");
    if (position_ < 0) position_ = 0;
    if (position_ >= static_cast<std::int32_t>(rows_.size())) throw rtl::Exception("Выход индекса за пределы массива");
    const std::int32_t index = IndexOfField(field, true);
    TRecordSetRow& row = rows_[static_cast<std::size_t>(position_)];
    if (index < 0 || index >= static_cast<std::int32_t>(row.size()))
        throw rtl::Exception("Выход индекса за пределы массива");
    row[static_cast<std::size_t>(index)] = value;
}

// Reads any row without moving the cursor. The field is resolved first, so an unknown name is
// reported before a bad row number.
rtl::Variant TArrayRecordSet::GetRowFieldByIndexOrName(std::int32_t row, const rtl::Variant& field)
{
    const std::int32_t index = IndexOfField(field, true);
    const TRecordSetRow& r = CheckedRow(row);
    return r[CheckedCell(r, index)];
}

void TArrayRecordSet::SetRowFieldByIndexOrName(std::int32_t row, const rtl::Variant& field, const rtl::Variant& value)
{
    const std::int32_t index = IndexOfField(field, true);
    TRecordSetRow& r = CheckedRow(row);
    r[CheckedCell(r, index)] = value;
}

// Appends a row and makes it current: added to 3 rows, the new one is at position 3. An empty span
// stands for a row of Nulls to be filled later through SetFieldValue. A wrong count raises before
// anything is changed.
void TArrayRecordSet::AddRecord(std::span<const rtl::Variant> values)
{
    if (!values.empty() && values.size() != fieldNames_.size())
        throw rtl::Exception("Количество элементов не равно количеству полей");
    TRecordSetRow row(fieldNames_.size(), rtl::Variant::Null());
    for (std::size_t i = 0; i < values.size(); ++i) row[i] = values[i];
    rows_.push_back(std::move(row));
    position_ = static_cast<std::int32_t>(rows_.size()) - 1;
}

// Replaces names and rows with the dataset's contents and leaves the cursor before the first row,
// so the first FetchNext lands on row 0. A dataset that was already open stays open, but its own
// cursor has moved to the end.
void TArrayRecordSet::LoadFromDataset(db::TDataSet& dataSet)
{
    const bool wasActive = dataSet.Active();
    if (!wasActive) dataSet.Open();
    // Closes the dataset on every way out, including the early return and exceptions, provided
    // that this method opened it.
    struct Closer {
        db::TDataSet& ds;
        bool close;
        ~Closer()
        {
            if (close) ds.Close();
        }
    } closer{dataSet, !wasActive};

    position_ = -1;
    rows_.clear();
    fieldNames_.clear();
    for (int i = 0; i < dataSet.FieldCount(); ++i) fieldNames_.push_back(dataSet.Fields(i).FieldName);
    // The reported count is a starting size. A negative one skips the presizing, and the loop then
    // grows the array from nothing. Zero returns early with the field names already loaded.
    const int reported = dataSet.RecordCount();
    if (reported == 0) return;
    // The rows array grows as the original's did: one row at a time up to
    // 17, then by a third; the count is cut to the rows read at the end.
    if (reported > 0) rows_.resize(static_cast<std::size_t>(reported));
    std::size_t used = 0;
    dataSet.First();
    while (!dataSet.Eof()) {
        // Sizes run 16, 17, 22, 29: from 17 on, the integer third is at least 5, so the array does
        // grow. The resize comes before the row reference is taken, because it may move the rows.
        if (used == rows_.size()) rows_.resize(rows_.size() < 17 ? rows_.size() + 1 : rows_.size() + rows_.size() / 3);
        TRecordSetRow& row = rows_[used++];
        // Rows made by resizing the outer array have no cells yet, so they need their width before
        // values are assigned by index.
        row.resize(fieldNames_.size());
        for (int i = 0; i < dataSet.FieldCount(); ++i) row[static_cast<std::size_t>(i)] = dataSet.Fields(i).AsVariant();
        dataSet.Next();
    }
    // Drops the spare rows; otherwise they would be counted and fetched as records without cells.
    rows_.resize(used);
}

void TArrayRecordSet::Close()
{
    rows_.clear();
    fieldNames_.clear();
    position_ = -1;
}

// Steps forward until the last row is current, then answers false and stays on it. With 3 rows,
// starting from -1, it stops at 0, 1 and 2, and the fourth call fails. With no rows, -1 already
// counts as the end.
bool TArrayRecordSet::FetchNext()
{
    if (AtEnd()) return false;
    SetCurPosition(position_ + 1);
    return true;
}

// A set given its field names stands at 0 with no rows; the original's
// equality test then let FetchNext step to row 1 and fail.
bool TArrayRecordSet::AtEnd() { return position_ >= static_cast<std::int32_t>(rows_.size()) - 1; }

// Overwrites row 0 with the dataset's current record, so a row must exist beforehand, for instance
// from AddRecord with an empty span. Columns pair up by position and not by name. A dataset with
// more fields than the row has cells raises at the first surplus field.
void TArrayRecordSet::FillRecordBufferFrom(db::TDataSet& dataSet)
{
    TRecordSetRow& row = CheckedRow(0);
    for (int i = 0; i < dataSet.FieldCount(); ++i) row[CheckedCell(row, i)] = dataSet.Fields(i).AsVariant();
}

// Same rule as the base search, but it reads the stored names directly instead of copying each one
// through GetFieldName.
std::int32_t TArrayRecordSet::FieldIndex(std::string_view name, bool raiseIfMissing)
{
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
        if (rtl::text::SameText(fieldNames_[i], name)) return static_cast<std::int32_t>(i);
    }
    if (raiseIfMissing) FieldNotFound(name);
    return -1;
}

void TArrayRecordSet::SetFieldNames(std::string_view names) { SetFieldNames(SplitFieldNames(names)); }

// Existing rows are discarded because their cells were laid out for the old names. Position 0 is
// not a readable row until AddRecord supplies one.
void TArrayRecordSet::SetFieldNames(TStringDynArray names)
{
    rows_.clear();
    fieldNames_ = std::move(names);
    position_ = 0;
}

// ---------------------------------------------------------------------------
// TOleRecordSet

const rtl::ClassInfo& TOleRecordSet::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TOleRecordSet>("TOleRecordSet", &TRecordSet::StaticClassInfo()).Build();
    return info;
}

// Each call to the provider goes through here, so an unset provider ends in an exception and not
// in a null dereference.
IRecordSetProvider& TOleRecordSet::Checked() const
{
    if (!provider_) throw rtl::Exception("Поставщик записей не задан");
    return *provider_;
}

// The field variant is handed over as it came, so finding a name or an index is up to the
// provider, and a negative status from it becomes an exception.
rtl::Variant TOleRecordSet::GetFieldValue(const rtl::Variant& field)
{
    rtl::Variant v;
    Check(Checked().GetFieldValue(field, v));
    return WidenText(std::move(v));
}

std::string TOleRecordSet::GetFieldName(std::int32_t index)
{
    std::string name;
    Check(Checked().GetFieldName(index, name));
    return name;
}

std::int32_t TOleRecordSet::GetFieldCount()
{
    std::int32_t n = 0;
    Check(Checked().GetFieldCount(n));
    return n;
}

std::int32_t TOleRecordSet::GetCurPosition()
{
    std::int32_t n = 0;
    Check(Checked().GetCurPosition(n));
    return n;
}

// Asks the provider for the number instead of walking the rows as the base class does.
std::int32_t TOleRecordSet::GetRowCount()
{
    std::int32_t n = 0;
    Check(Checked().GetRowCount(n));
    return n;
}

void TOleRecordSet::Rewind() { Check(Checked().Rewind()); }

// The provider reports the outcome in an integer flag, separate from the status: a negative status
// raises, while a flag of 0 is the normal end of the rows.
bool TOleRecordSet::FetchNext()
{
    std::int32_t b = 0;
    Check(Checked().FetchNext(b));
    return b != 0;
}

bool TOleRecordSet::AtEnd()
{
    std::int32_t b = 0;
    Check(Checked().AtEnd(b));
    return b != 0;
}

// Uses the provider's own answer, so the rewind and fetch of the base version are not issued here.
bool TOleRecordSet::IsEmpty()
{
    std::int32_t b = 0;
    Check(Checked().IsEmpty(b));
    return b != 0;
}

// ---------------------------------------------------------------------------
// Filter, options reader, copies into tables

std::int32_t TRsFilterExpression::FieldIndex(std::string_view name)
{
    // An unknown name comes back as -1 instead of raising, which leaves the reaction to the
    // expression code.
    return recordSet_.IndexOfField(rtl::Variant(name), false);
}

// Reads the row that is current at evaluation time, which is how one expression serves a whole
// FetchNext loop. Going through GetFieldValue also means that byte text reaches the expression in
// wide form.
void TRsFilterExpression::PushFieldValue(std::int32_t index)
{
    Context().PushVariant(recordSet_.GetFieldValue(rtl::Variant(index)));
}

bool TRecordSetFieldReader::HasField(std::string_view name) const { return recordSet_.HasField(name); }

std::int32_t TRecordSetFieldReader::GetIntFieldValue(std::string_view name) const
{
    return recordSet_.GetIntFieldValue(rtl::Variant(name));
}

// Adds one table record from the current row, pairing fields by name, so the column order of the
// two sides may differ. The record set's cursor isn't advanced; that is the caller's part.
void AppendRecordSetRow(TRecordSet& recordSet, db::TDataSet& table)
{
    table.Append();
    try {
        const std::int32_t n = recordSet.GetFieldCount();
        for (std::int32_t i = 0; i < n; ++i) {
            db::TField* f = table.FindField(recordSet.GetFieldName(i));
            // Fields that the table lacks, and fields that are not data fields, are skipped
            // without an error.
            if (f && f->IsDataField()) f->SetAsVariant(recordSet.GetFieldValueAtIndex(i));
        }
    } catch (...) {
        // Drops the half-filled record before passing the error on, so the table doesn't stay in
        // insert mode.
        table.Cancel();
        throw;
    }
    table.Post();
}

// Copies the whole set, or the current row and those after it. With 4 rows and the cursor at 1,
// fromCurrent copies rows 1, 2 and 3; with the cursor before the first row, the fetch loop alone
// copies everything. Rows already in the table are kept.
void RecordSetToMemTable(TRecordSet& recordSet, db::TDataSet& table, bool fromCurrent)
{
    if (!fromCurrent) {
        recordSet.Rewind();
    } else if (recordSet.GetCurPosition() >= 0) {
        // The current row is copied also when it is the last one (AtEnd
        // answers true there, which once made the copy skip it).
        AppendRecordSetRow(recordSet, table);
    }
    while (recordSet.FetchNext()) AppendRecordSetRow(recordSet, table);
}

}  // namespace data
