// Column sums and extremes, copies between data sets, and the sectioned text
// form of the in-memory table. Sums, extremes, ExistsValue, Clone and
// SaveToIni read the stored rows by number under the table's lock, so the
// cursor does not move; copies run the edit-and-post cycle on the target.
#include <cmath>
#include <cstring>

#include "data/db/mem_table.h"
#include "data/db/mem_table_p.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using db::DatabaseError;
using db::TFieldType;
using rtl::Variant;

namespace {

const char* const kNotEditing = "Таблица не находится в режиме редактирования или вставки";

// Values that the variant rules cannot compare count as different, so one odd cell does not abort
// a search or a table comparison.
bool Equal(const Variant& a, const Variant& b)
{
    try {
        return rtl::VarCompareValue(a, b) == rtl::TVariantRelationship::vrEqual;
    } catch (const rtl::EVariantError&) {
        return false;
    }
}

// CopyStructureAndFieldProperties creates no field for a refused type. A later AssignRecord by
// name finds no target for it and passes over it without an error.
bool CopiesType(TFieldType t)
{
    switch (t) {
    case TFieldType::ftUnknown:
    case TFieldType::ftGuid: return false;
    default: return true;
    }
}

// Runs on scope exit (the try/finally of the copies).
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
// Lets a copy write Finally name{[&] { ... }} without naming the lambda's type, which cannot be
// spelled out.
template <class F>
Finally(F) -> Finally<F>;

// A boolean destination fed from a field of another type takes whether the
// value differs from 0. A null stays null when one record is assigned; a
// fill batch gives it false, so filled boolean columns never hold null.
enum class TNullIntoBoolean { StaysNull, IsFalse };

void AssignBoolAware(db::TField& dest, const db::TField& source, TNullIntoBoolean nulls)
{
    Variant v = source.AsVariant();
    // Numbers reach a boolean through VarToDouble, so 2.5 gives true and 0 gives false. A boolean
    // source takes the plain assignment at the end, where a null is passed on as it is.
    if (dest.DataType() == TFieldType::ftBoolean && source.DataType() != TFieldType::ftBoolean) {
        if ((v.IsNull() || v.IsEmpty()) && nulls == TNullIntoBoolean::StaysNull)
            dest.Clear();
        else if (v.IsNull() || v.IsEmpty())
            dest.SetAsBoolean(false);
        else
            dest.SetAsBoolean(rtl::VarToDouble(v) != 0);
        return;
    }
    dest.SetAsVariant(v);
}

// Text of one cell for SaveToIni. Null and empty both give no text, and LoadFromIni does not
// assign an empty value, so such a cell is left as Append made it.
std::string ValueText(const Variant& v, TFieldType type)
{
    if (v.IsNull() || v.IsEmpty())
        return {};
    if (type == TFieldType::ftDate)
        return rtl::DateToStr(v.DateValue());
    if (type == TFieldType::ftTime)
        return rtl::TimeToStr(v.DateValue());
    if (type == TFieldType::ftDateTime)
        return rtl::DateTimeToStr(v.DateValue());
    // Binary values go out byte for byte, with no encoding.
    if (v.IsArray()) {
        auto b = rtl::VarArrayBytes(v);
        return std::string(b.begin(), b.end());
    }
    return rtl::VarToStr(v);
}

}  // namespace

// Copies the source's current record into a record of dest that the caller has already put into
// edit, insert or key-setting state. Posting is also left to the caller, as
// InternalLoadFromDataSet and AppendTo do around this call.
void AssignRecord(db::TDataSet& source, db::TDataSet& dest, bool byName)
{
    auto s = dest.State();
    if (s != db::TDataSetState::dsEdit && s != db::TDataSetState::dsInsert && s != db::TDataSetState::dsSetKey)
        DatabaseError(kNotEditing, dest.Name);
    if (byName) {
        for (int i = 0; i < source.FieldCount(); ++i) {
            db::TField& sf = source.Fields(i);
            // Source fields without a namesake in dest are skipped, and so are calculated and
            // lookup targets, which have no stored value to set.
            db::TField* df = dest.FindField(sf.FieldName);
            if (df && df->FieldKind == db::TFieldKind::fkData)
                AssignBoolAware(*df, sf, TNullIntoBoolean::StaysNull);
        }
        return;
    }
    // By position, only the common leading part is copied: 5 definitions against 3 fill the first
    // 3. This path assigns the values directly, without the boolean conversion of the path by
    // name.
    int n = std::min(source.FieldDefs().Count(), dest.FieldDefs().Count());
    for (int i = 0; i < n; ++i)
        dest.FieldByName(dest.FieldDefs()[i].Name).SetAsVariant(source.FieldByName(source.FieldDefs()[i].Name).AsVariant());
}

// For each source row, looks up its key in target and overwrites one field there. Locate stops at
// one row, so of several target rows with the same key one is changed. The result counts source
// rows that found a partner, even if the value was already equal.
int UpdateFieldByKey(db::TDataSet& target, db::TDataSet& source, const std::string& keyField,
                     const std::string& fieldName)
{
    // A source that was closed is closed again at the end, also after an exception. One that was
    // open is rewound and stays open, standing where the loop stopped.
    bool wasClosed = !source.Active();
    if (wasClosed)
        source.Open();
    else
        source.First();
    Finally closeAgain{[&] {
        if (wasClosed)
            source.Close();
    }};
    int changed = 0;
    while (!source.Eof()) {
        if (target.Locate(keyField, source.FieldByName(keyField).AsVariant(), {})) {
            target.Edit();
            target.FieldByName(fieldName).SetAsVariant(source.FieldByName(fieldName).AsVariant());
            target.Post();
            ++changed;
        }
        source.Next();
    }
    return changed;
}

// ---- sums and extremes ----

bool TCustomMemTable::ExistsValue(const std::string& fieldName, const Variant& value)
{
    // Anything thrown on the way, such as an error for an unknown field name, ends as "not found"
    // and does not reach the caller.
    try {
        LockGuard g(*this);
        for (int row = static_cast<int>(rows_.size()); row >= 1; --row)
            if (Equal(GetRowField(row, fieldName), value))
                return true;
    } catch (...) {
    }
    return false;
}

Variant TCustomMemTable::GetColSum(const std::string& fieldName)
{
    return GetColSum(FieldByName(fieldName).Index());
}

// Adds up the stored bytes of one column directly from the records, without building a Variant per
// cell. Types other than the listed floats and integers raise an error, auto-increment among them.
// Nulls are skipped, and a table without rows gives 0.
Variant TCustomMemTable::GetColSum(int fieldIndex)
{
    CheckActive();
    db::TField& f = Fields(fieldIndex);
    const TFieldType t = f.DataType();
    const bool isFloat = t == TFieldType::ftFloat || t == TFieldType::ftCurrency;
    const bool isInt = t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
                       t == TFieldType::ftLargeint;
    if (!isFloat && !isInt)
        DatabaseError(rtl::Format("Нельзя провести рассчёт суммы по столбцу с индексом %d: для типа данных столбца "
                                  "рассчёт не реализован",
                                  {fieldIndex}),
                      Name);
    // Checked before the lock is taken, so a refusal leaves no lock held.
    CheckForeignRowAccess();
    LockGuard g(*this);
    std::int64_t intTotal = 0;
    long double floatTotal = 0;
    const int off = FieldOffset(f);
    for (const auto& rec : rows_) {
        if (f.FieldKind != db::TFieldKind::fkData || off < 0)
            DatabaseError(rtl::Format("Нельзя провести рассчёт суммы по столбцу с индексом %d: в столбце есть "
                                      "не-fkData поле",
                                      {fieldIndex}),
                          Name);
        // A stored field starts with a flag byte, 0 for null, and its value follows from the next
        // byte. That address need not be aligned for the type, hence memcpy and no pointer cast.
        const std::uint8_t* p = rec->Data() + off;
        if (!p[0])
            continue;
        ++p;
        switch (t) {
        case TFieldType::ftSmallint: { std::int16_t v; std::memcpy(&v, p, 2); intTotal += v; break; }
        case TFieldType::ftWord: { std::uint16_t v; std::memcpy(&v, p, 2); intTotal += v; break; }
        case TFieldType::ftInteger: { std::int32_t v; std::memcpy(&v, p, 4); intTotal += v; break; }
        // 64-bit values are added whole; cutting them to 32 bits, as the
        // original did, summed the wrong numbers.
        case TFieldType::ftLargeint: { std::int64_t v; std::memcpy(&v, p, 8); intTotal += v; break; }
        default: { double v; std::memcpy(&v, p, 8); floatTotal += v; break; }
        }
    }
    if (isFloat)
        return Variant(static_cast<double>(floatTotal));
    // Integer sums come back as int while they fit in 32 bits and as double beyond that:
    // 2147483647 is an int, 2147483648 a double. Callers must accept both.
    if (intTotal >= INT32_MIN && intTotal <= INT32_MAX)
        return Variant(static_cast<int>(intTotal));
    return Variant(static_cast<double>(intTotal));
}

// Scans all stored rows, including those a filter hides, since it goes by row number. The result
// is null when the table is empty or the column holds nothing but nulls.
Variant TCustomMemTable::GetMinMaxValue(const std::string& fieldName, bool isMax)
{
    CheckActive();
    // Called for its error alone: an unknown name is reported even when there are no rows to read.
    FieldByName(fieldName);
    CheckForeignRowAccess();
    LockGuard g(*this);
    Variant result = Variant::Null();
    for (int row = 1; row <= static_cast<int>(rows_.size()); ++row) {
        Variant v = GetRowField(row, fieldName);
        if (v.IsNull() || v.IsEmpty())
            continue;
        // The first value found replaces the initial null. After that a strict comparison keeps
        // the earlier of two equal values.
        if (result.IsNull() || (isMax ? v > result : v < result))
            result = v;
    }
    return result;
}

Variant TCustomMemTable::GetMinValue(const std::string& fieldName) { return GetMinMaxValue(fieldName, false); }
Variant TCustomMemTable::GetMaxValue(const std::string& fieldName) { return GetMinMaxValue(fieldName, true); }

// ---- copies ----

int TCustomMemTable::InternalLoadFromDataSet(db::TDataSet& source, int count, bool append,
                                             const std::function<bool()>& filter)
{
    // Loading a table from itself would close it and drop its fields before the first row is read.
    if (&source == this)
        return 0;
    source.DisableControls();
    fill_ = true;
    DisableControls();
    // Has to be read before source.Open() below, otherwise the source would never be closed again.
    const bool sourceWasClosed = !source.Active();
    Finally restore{[&] {
        fill_ = false;
        // This runs inside a destructor, where an escaping exception would end the program. A
        // failed Close is therefore dropped, and the controls of both sides are still enabled
        // again.
        try {
            if (sourceWasClosed)
                source.Close();
        } catch (...) {
        }
        source.EnableControls();
        EnableControls();
    }};
    // Filtering is switched off before loading and is not switched on again afterwards.
    SetFiltered(false);
    source.Open();
    source.CheckBrowseMode();
    source.UpdateCursorPos();
    // A replacing load rebuilds the fields from the source, which needs the table closed.
    // Calculated and lookup fields become stored ones here, because AssignRecord writes to stored
    // fields alone and would otherwise lose their values.
    if (!append) {
        Close();
        CopyStructureAndFieldProperties(source, true);
    }
    if (!Active())
        Open();
    else
        CheckBrowseMode();
    // With a positive count the copy starts at the source's current record: count 10 on row 5
    // takes rows 5 to 14. Without a count it starts at the first row.
    if (count <= 0)
        source.First();
    int copied = 0;
    while (!source.Eof() && (count <= 0 || copied < count)) {
        // Rows turned down by the filter do not use up the count, so the loop may read far more
        // than count rows. The filter gets no argument and has to look at the source's current row
        // itself.
        if (!filter || filter()) {
            Append();
            AssignRecord(source, *this, true);
            Post();
            ++copied;
        }
        source.Next();
    }
    First();
    return copied;
}

int TCustomMemTable::LoadFromDataset(db::TDataSet& source, int count, bool append)
{
    return InternalLoadFromDataSet(source, count, append, nullptr);
}

// The counterpart of InternalLoadFromDataSet, with the table as source. The fields of dest stay as
// they are, so columns it lacks are dropped. A dest that was closed is opened and stays open.
int TCustomMemTable::AppendTo(db::TDataSet& dest, int count)
{
    if (&dest == this)
        return 0;
    CheckBrowseMode();
    UpdateCursorPos();
    DisableControls();
    dest.DisableControls();
    Finally restore{[&] {
        dest.EnableControls();
        EnableControls();
    }};
    if (!dest.Active())
        dest.Open();
    else
        dest.CheckBrowseMode();
    // As in loading, a positive count copies from the current record on. The table's own cursor is
    // left after the last row copied.
    if (count <= 0)
        First();
    int copied = 0;
    while (!Eof() && (count <= 0 || copied < count)) {
        dest.Append();
        AssignRecord(*this, dest, true);
        dest.Post();
        ++copied;
        Next();
    }
    dest.First();
    return copied;
}

// Rebuilds the field list, so the table must be closed and field pointers taken earlier must not
// be used afterwards.
void TCustomMemTable::CopyStructureAndFieldProperties(db::TDataSet& source, bool asDataFields)
{
    CheckInactive();
    DestroyFields();
    FieldDefs().Clear();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const db::TField& s = source.Fields(i);
        if (!CopiesType(s.DataType()))
            continue;
        db::TFieldKind kind = asDataFields ? db::TFieldKind::fkData : s.FieldKind;
        db::TField& d = CreateField(s.FieldName, s.DataType(), s.Size(), kind);
        d.Precision = s.Precision;
        d.EditMask = s.EditMask;
        d.DisplayWidth = s.DisplayWidth;
        // A label equal to the field name is passed on as empty, so a label that merely repeats
        // the name is not stored as one set on purpose.
        d.SetDisplayLabel(s.DisplayLabel() == s.FieldName ? std::string() : s.DisplayLabel());
        d.Required = s.Required;
        d.ReadOnly = s.ReadOnly;
        d.Visible = s.Visible;
        d.DefaultExpression = s.DefaultExpression;
        d.DisplayFormat = s.DisplayFormat;
        d.EditFormat = s.EditFormat;
        d.MinValue = s.MinValue;
        d.MaxValue = s.MaxValue;
        d.Currency = s.Currency;
        d.DisplayValues = s.DisplayValues;
        d.FixedChar = s.FixedChar;
        // Reached only when kinds are kept, as in Clone. With asDataFields a lookup field is an
        // ordinary stored column and needs no link.
        if (kind == db::TFieldKind::fkLookup) {
            d.KeyFields = s.KeyFields;
            d.LookupDataSet = s.LookupDataSet;
            d.LookupKeyFields = s.LookupKeyFields;
            d.LookupResultField = s.LookupResultField;
        }
    }
}

// Bulk append between BeginFill and EndFill, the latter also after an exception. Reading starts at
// the source's current row, with no rewind and no opening, so the caller has to position the
// source.
void TCustomMemTable::FillFromDataSet(db::TDataSet& source)
{
    BeginFill();
    Finally end{[&] { EndFill(); }};
    // Fields are matched by name once, not per row. The pointers must stay valid for the whole
    // loop, so neither side may rebuild its fields meanwhile. Auto-increment targets are left out
    // and do not take the source's numbers.
    std::vector<std::pair<db::TField*, db::TField*>> pairs;
    for (int i = 0; i < source.FieldCount(); ++i) {
        db::TField* d = FindField(source.Fields(i).FieldName);
        if (d && d->FieldKind == db::TFieldKind::fkData && d->DataType() != TFieldType::ftAutoInc)
            pairs.emplace_back(&source.Fields(i), d);
    }
    while (!source.Eof()) {
        AppendFillRow();
        for (auto& [s, d] : pairs)
            AssignBoolAware(*d, *s, TNullIntoBoolean::IsFalse);
        source.Next();
    }
}

// ---- text form ----

void TCustomMemTable::SaveToIni(const std::string& fileName, const std::string& keyField)
{
    CheckActive();
    CheckForeignRowAccess();
    std::string text;
    {
        // The lock covers only the building of the text; the slower file writing happens after it
        // is released.
        LockGuard g(*this);
        for (int row = 1; row <= static_cast<int>(rows_.size()); ++row) {
            if (!keyField.empty()) {
                db::TField& k = FieldByName(keyField);
                text += "[" + ValueText(GetRowField(row, keyField), k.DataType()) + "]\n";
            } else {
                text += rtl::Format("[Rec%d]\n", {row});
            }
            for (int i = 0; i < FieldCount(); ++i) {
                db::TField& f = Fields(i);
                // The key's value already stands in the section header, so it is not written again
                // as a line. Calculated and lookup fields are left out.
                if (f.FieldKind != db::TFieldKind::fkData || rtl::text::SameText(f.FieldName, keyField))
                    continue;
                text += f.FieldName + "=" + ValueText(GetRowField(row, f.FieldName), f.DataType()) + "\n";
            }
        }
    }
    os::TFileStream file(fileName, os::fmCreate);
    file.WriteBytes(text);
}

void TCustomMemTable::LoadFromIni(const std::string& fileName, const std::string& keyField)
{
    std::string text;
    {
        os::TFileStream file(fileName, os::fmOpenRead | os::fmShareDenyWrite);
        text = file.ReadBytes(file.Size());
    }
    // Existing rows are given up only after the file has been read in full, so a missing or
    // unreadable file leaves the table as it was.
    OpenEmpty();
    db::TField* key = keyField.empty() ? nullptr : FindField(keyField);
    for (const std::string& raw : rtl::text::Split(text, '\n')) {
        std::string line = rtl::text::Trim(raw);
        if (line.empty())
            continue;
        if (line[0] == '[') {
            // A header also ends the row before it, so the edit in progress has to be finished
            // before Append starts the next one.
            CheckBrowseMode();
            Append();
            // The brackets are cut off: "[42]" has length 4, and substr(1, 2) gives "42". Without
            // a key field the header just starts a new row.
            if (key && line.size() >= 2)
                key->SetAsString(line.substr(1, line.size() - 2));
            continue;
        }
        // Split at the first equals sign, so "Path=a=b" gives the field Path the value "a=b".
        // Lines without one are ignored.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Names the table does not know are skipped, so a file with extra columns still loads.
        // Values are cut at 100000 characters.
        db::TField* f = FindField(line.substr(0, eq));
        std::string value = rtl::text::Left(line.substr(eq + 1), 100000);
        if (f && !value.empty())
            f->SetAsString(value);
    }
    // The last row has no header after it and is finished here.
    CheckBrowseMode();
    First();
}

// ---- clones and comparisons ----

std::unique_ptr<TCustomMemTable> TCustomMemTable::Clone()
{
    auto copy = NewInstance();
    LockGuard g(*this);
    // Field kinds are kept, so calculated and lookup fields stay what they are. Only stored fields
    // are then copied below.
    copy->CopyStructureAndFieldProperties(*this, false);
    copy->OpenEmpty();
    for (int row = 1; row <= static_cast<int>(rows_.size()); ++row) {
        copy->Append();
        for (int i = 0; i < FieldCount(); ++i) {
            db::TField& f = Fields(i);
            if (f.FieldKind == db::TFieldKind::fkData)
                copy->FieldByName(f.FieldName).SetAsVariant(GetRowField(row, f.FieldName));
        }
        copy->Post();
    }
    return copy;
}

// Compares cell by cell by row number, so equal rows in another order count as different. Null
// means the structures differ or reading failed; an empty list means no difference was found.
// Callers must keep the two apart.
std::unique_ptr<std::vector<std::string>> TCustomMemTable::GetColumnNamesWithDifferentData(TCustomMemTable& other)
{
    if (FieldCount() != other.FieldCount())
        return nullptr;
    for (int i = 0; i < FieldCount(); ++i) {
        const db::TField& a = Fields(i);
        const db::TField& b = other.Fields(i);
        if (a.FieldName != b.FieldName || a.FieldKind != b.FieldKind || a.DataType() != b.DataType())
            return nullptr;
    }
    auto names = std::make_unique<std::vector<std::string>>();
    try {
        // With unequal row counts there is no pairing to compare, so every column is reported,
        // calculated ones included.
        if (GetRowCount() != other.GetRowCount()) {
            for (int i = 0; i < FieldCount(); ++i)
                names->push_back(Fields(i).FieldName);
            return names;
        }
        for (int i = 0; i < FieldCount(); ++i) {
            const db::TField& f = Fields(i);
            if (f.FieldKind != db::TFieldKind::fkData)
                continue;
            for (int row = 1; row <= GetRowCount(); ++row) {
                Variant a = GetRowField(row, f.FieldName), b = other.GetRowField(row, f.FieldName);
                // Two nulls are settled here first, so the result does not hang on how variant
                // comparison treats them.
                bool same = (a.IsNull() && b.IsNull()) || Equal(a, b);
                if (!same) {
                    names->push_back(f.FieldName);
                    break;
                }
            }
        }
    } catch (...) {
        return nullptr;
    }
    return names;
}

// Adds one row made of a name in the first field and the values as text in the fields that follow.
void TCustomMemTable::AppendNameValueRecord(const std::string& name, const std::vector<Variant>& values, int decimals)
{
    CheckBrowseMode();
    // A table with 5 fields takes at most 3 values. The check comes before Append, so a refused
    // call leaves no half-made row.
    if (static_cast<int>(values.size()) > FieldCount() - 2)
        throw rtl::Exception("Количество значений больше чем количество отведенных под них полей");
    Append();
    Fields(0).SetAsString(name);
    // Two decimals give "0.##,"; a negative count is treated as none.
    const std::string numberFormat = "0." + std::string(static_cast<size_t>(std::max(decimals, 0)), '#') + ",";
    for (size_t i = 0; i < values.size(); ++i) {
        db::TField* target = nullptr;
        // Targets are found by field number, not by position in Fields: value 0 goes to number 2,
        // value 1 to number 3. A value whose number no field has is dropped.
        for (int k = 0; k < FieldCount(); ++k)
            if (Fields(k).FieldNo() == static_cast<int>(i) + 2)
                target = &Fields(k);
        if (!target)
            continue;
        const Variant& v = values[i];
        std::string text;
        switch (v.VType()) {
        // Null and empty values end up as an empty string in the field.
        case rtl::varEmpty:
        case rtl::varNull: break;
        case rtl::varSmallint:
        case rtl::varInteger: text = rtl::IntToStr(v.IntValue()); break;
        case rtl::varDouble: text = rtl::FormatFloat(numberFormat, v.FloatValue()); break;
        case rtl::varCurrency: text = rtl::FormatCurr(numberFormat, v.CurrencyValue()); break;
        case rtl::varDate: text = rtl::FormatDateTime("dd/mm/yy hh:nn", v.DateValue()); break;
        default: text = rtl::VarToStr(v);
        }
        target->SetAsString(text);
    }
    Post();
    First();
}

}  // namespace data
