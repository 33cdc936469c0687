// Sorting by index fields, filters, master-detail and searches of the
// in-memory table.
//
// Order: the index fields in turn (null first, " DESC" reverses), then the
// row id, so the order is total and rows with equal keys keep the order in
// which they were created. Texts compare by the Russian collation on their
// 1251 slots, ignoring case when the table was opened with index fields.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/convert/unaligned.h"
#include "data/db/collate_1251.h"
#include "data/db/mem_table.h"
#include "data/db/mem_table_p.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using core::unaligned::Load;

using db::DatabaseError;
using db::TDataSetState;
using db::TFieldType;
using rtl::Variant;

namespace {

// Works with "less than" alone, so a floating-point NaN, which is neither less nor greater than
// anything, gives 0 against every number.
template <class T>
int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The slot holds up to size UTF-16 units of two bytes each, low byte first. The text ends at a
// zero unit or, when it fills the slot, at its end.
std::string WideSlotTo1251(const std::uint8_t* p, int size)
{
    std::u16string w;
    for (int i = 0; i < size; ++i) {
        char16_t c = static_cast<char16_t>(p[i * 2] | (p[i * 2 + 1] << 8));
        if (!c)
            break;
        w.push_back(c);
    }
    return rtl::codec::FromUtf16(w);
}

// The master filter when no expression language is installed: a
// conjunction of "Field = :MasterField" comparisons, which is all that
// master-detail links use.
class EqualityMasterFilter : public TmtFilterExpression {
public:
    // The field pointers belong to the table, so the filter must be built anew when the table's
    // fields are recreated.
    EqualityMasterFilter(TCustomMemTable& table, std::vector<std::pair<db::TField*, std::string>> pairs)
        : table_(table), pairs_(std::move(pairs)) {}

    // Turns "ID=:ID AND Kind=:Type" into the pairs ID with "ID" and Kind with "Type". Any other
    // form, or a field the table lacks, gives null, which SetupMasterFilter reports as an error.
    static std::unique_ptr<TmtFilterExpression> TryParse(TCustomMemTable& table, const std::string& text)
    {
        std::vector<std::pair<db::TField*, std::string>> pairs;
        std::string rest = text;
        for (;;) {
            // The upper-case copy serves only to find the word in any case; the parts are cut from
            // the text as written. The 5 added below is the length of " AND ".
            size_t andPos = rtl::text::Upper(rest).find(" AND ");
            std::string part = rest.substr(0, andPos);
            size_t eq = part.find('=');
            if (eq == std::string::npos)
                return nullptr;
            std::string left = rtl::text::Trim(part.substr(0, eq));
            std::string right = rtl::text::Trim(part.substr(eq + 1));
            if (right.size() < 2 || right[0] != ':')
                return nullptr;
            db::TField* f = table.FindField(left);
            if (!f)
                return nullptr;
            pairs.emplace_back(f, right.substr(1));
            if (andPos == std::string::npos)
                break;
            rest = rest.substr(andPos + 5);
        }
        return std::make_unique<EqualityMasterFilter>(table, std::move(pairs));
    }

    // Compares the table's fields with the master's current values. It relies on RecordFilter
    // having put the row under test into the temporary buffer. A missing master field or values
    // that cannot be compared reject the row.
    bool ExecForBool() override
    {
        for (const auto& [field, masterName] : pairs_) {
            // Master fields are looked up by name at each evaluation, so the filter keeps no
            // pointers into the master.
            int i = table_.MasterParamIndex(masterName);
            if (i < 0)
                return false;
            Variant m = table_.MasterParamValue(i);
            Variant v = field->AsVariant();
            try {
                if (rtl::VarCompareValue(v, m) != rtl::TVariantRelationship::vrEqual)
                    return false;
            } catch (const rtl::EVariantError&) {
                return false;
            }
        }
        return true;
    }

    void AssignUnnamedParams(const std::vector<Variant>& values) override
    {
        if (!values.empty())
            throw rtl::Exception("parameter count mismatch");
    }

private:
    TCustomMemTable& table_;
    std::vector<std::pair<db::TField*, std::string>> pairs_;
};

}  // namespace

// ---- index ----

void TCustomMemTable::CreateIndexList()
{
    indexList_.clear();
    // Each entry is a field name with an optional " DESC" in any case: "Name desc" gives Name,
    // descending. The length test keeps compare from starting before the string's beginning.
    for (std::string name : ExtractFieldNames(indexFieldNames_)) {
        bool desc = false;
        std::string upper = rtl::text::Upper(name);
        if (upper.size() > 5 && upper.compare(upper.size() - 5, 5, " DESC") == 0) {
            name = rtl::text::Trim(name.substr(0, name.size() - 5));
            desc = true;
        }
        db::TField& f = FieldByName(name);
        int off = FieldOffset(f);
        // Sorting reads the records' bytes, so a field without a place in the record cannot be an
        // index field.
        if (f.FieldKind != db::TFieldKind::fkData || off < 0)
            DatabaseError(rtl::Format("Поле %s не должно быть вычисляемым", {f.DisplayName()}), Name);
        // The entry keeps offset, type and size, so comparisons need no field object. It is valid
        // only as long as the record layout stays the same.
        indexList_.push_back({f.FieldNo() - 1, f.DataType(), off, f.Size(), desc});
    }
}

// Compares one field of two raw records in ascending order; reversing for DESC is up to
// CompareRecords. Two nulls are equal, and a null comes before any value.
int TCustomMemTable::CompareField(const IndexField& f, const std::uint8_t* a, const std::uint8_t* b) const
{
    const std::uint8_t* pa = a + f.offset;
    const std::uint8_t* pb = b + f.offset;
    bool na = pa[0] == 0, nb = pb[0] == 0;
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    ++pa;
    ++pb;
    switch (f.type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        // A text that fills its slot has no terminating zero, so its length is bounded by the
        // field size.
        std::string_view x(reinterpret_cast<const char*>(pa), strnlen(reinterpret_cast<const char*>(pa), static_cast<size_t>(f.size)));
        std::string_view y(reinterpret_cast<const char*>(pb), strnlen(reinterpret_cast<const char*>(pb), static_cast<size_t>(f.size)));
        return caseInsensitiveKeys_ ? CollateRu1251NoCase(x, y) : CollateRu1251(x, y);
    }
    case TFieldType::ftWideString: {
        std::string x = WideSlotTo1251(pa, f.size), y = WideSlotTo1251(pb, f.size);
        return caseInsensitiveKeys_ ? CollateRu1251NoCase(x, y) : CollateRu1251(x, y);
    }
    case TFieldType::ftSmallint: return Cmp(Load<std::int16_t>(pa), Load<std::int16_t>(pb));
    case TFieldType::ftWord: return Cmp(Load<std::uint16_t>(pa), Load<std::uint16_t>(pb));
    // Stored booleans are reduced to zero or not zero first, so that 1 and -1 are the same true.
    case TFieldType::ftBoolean: return Cmp(Load<std::int16_t>(pa) != 0, Load<std::int16_t>(pb) != 0);
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftAutoInc: return Cmp(Load<std::int32_t>(pa), Load<std::int32_t>(pb));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime: return Cmp(Load<double>(pa), Load<double>(pb));
    case TFieldType::ftLargeint: return Cmp(Load<std::int64_t>(pa), Load<std::int64_t>(pb));
    // Other types have no order of their own. Such rows tie and fall to the next index field or
    // the row id.
    default: return 0;
    }
}

namespace {

// Order-keeping numbers: x < y gives Ordered(x) <= Ordered(y); the top bit
// is set so that every value orders after null (0).
std::uint64_t OrderedInt(std::int64_t v)
{
    // Flipping the sign bit makes unsigned order follow signed order. The shift frees the top bit
    // but loses the lowest one: 0 and 1 both give 0xC000000000000000, while -1 gives
    // 0xBFFFFFFFFFFFFFFF. Equal heads therefore do not prove equal values, and the records must be
    // compared.
    return ((static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63)) >> 1) | (std::uint64_t{1} << 63);
}

// A value of at most 32 bits, all of it: equal heads are equal values.
std::uint64_t ExactInt(std::int64_t v, bool& exact)
{
    exact = true;
    // Adding 2^31 moves the 32-bit range to 0 and up: -2147483648 gives 0 and -1 gives 0x7FFFFFFF,
    // each below the top bit that marks a value as not null.
    return (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(v + 0x80000000LL);
}

// A value that is not a number, which the comparison finds equal to every
// value (no order at all), takes a place by its bits.
std::uint64_t OrderedFloat(double v)
{
    if (v == 0)
        v = 0;  // -0 equals 0 in the comparison
    const auto bits = std::bit_cast<std::uint64_t>(v);
    // Negative numbers have all bits inverted, because their raw bits grow with the magnitude;
    // positive ones just get the top bit. So -1.0 ends as 0xA007FFFFFFFFFFFF and 1.0 as
    // 0xDFF8000000000000. The shift drops the lowest bit, so this head is not exact either.
    const std::uint64_t ordered = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    return (ordered >> 1) | (std::uint64_t{1} << 63);
}

}  // namespace

// Packs the first index field into one 64-bit number whose unsigned order agrees with
// CompareField, so most comparisons in Resort need not touch the records. It must be kept in step
// with CompareField: a type ordered differently here would break the sort.
void TCustomMemTable::SortHead(const IndexField& f, const std::uint8_t* data, SortKey& key) const
{
    const std::uint8_t* p = data + f.offset;
    std::uint64_t head = 0;  // null first
    // Cleared first because short texts fill only some of the bytes, and Resort compares all
    // eight. Leaving exact false is the cautious choice: a tie then goes to the full comparison.
    key.bytes = 0;
    key.exact = false;
    if (p[0] != 0) {
        ++p;
        switch (f.type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar: {
            const std::string_view text(reinterpret_cast<const char*>(p),
                                        strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(f.size)));
            head = CollateRu1251Head(text);
            // A text of up to eight bytes is all in the head; equal bytes
            // (no NUL inside) are then an equal text.
            key.exact = text.size() <= sizeof key.bytes;
            if (key.exact)
                std::memcpy(&key.bytes, text.data(), text.size());
            break;
        }
        // Never marked exact, so wide texts with equal heads are compared in full.
        case TFieldType::ftWideString: head = CollateRu1251Head(WideSlotTo1251(p, f.size)); break;
        case TFieldType::ftSmallint: head = ExactInt(Load<std::int16_t>(p), key.exact); break;
        case TFieldType::ftWord: head = ExactInt(Load<std::uint16_t>(p), key.exact); break;
        case TFieldType::ftBoolean: head = ExactInt(Load<std::int16_t>(p) != 0, key.exact); break;
        case TFieldType::ftInteger:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftAutoInc: head = ExactInt(Load<std::int32_t>(p), key.exact); break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDateTime: head = OrderedFloat(Load<double>(p)); break;
        case TFieldType::ftLargeint: head = OrderedInt(Load<std::int64_t>(p)); break;
        default: head = std::uint64_t{1} << 63; break;  // every value ties
        }
    }
    // Inverting all bits reverses the order and keeps ties as ties. Null turns from 0 into the
    // largest number, so it comes last in a descending column, just as CompareRecords places it.
    key.head = f.descending ? ~head : head;
}

// The first index field that differs decides. The row id is compared in ascending order even after
// a DESC field, so equal keys stay in order of creation either way.
int TCustomMemTable::CompareRecords(const TMemoryRecord& a, const TMemoryRecord& b) const
{
    if (IsSorted())
        for (const IndexField& f : indexList_) {
            int c = CompareField(f, a.Data(), b.Data());
            if (c != 0)
                return f.descending ? -c : c;
        }
    return Cmp(a.RowId(), b.RowId());
}

void TCustomMemTable::Resort()
{
    if (!IsSorted())
        return;
    LockGuard g(*this);
    // Sorting moves rows, so the current one is remembered by its id and not by its position. With
    // no current row, index_ is left alone.
    std::int32_t current = index_ >= 0 && index_ < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(index_)]->RowId() : kNoRowId;
    // The comparison is a total order (row ids break ties), so any correct
    // sort gives the one order the original's quicksort gave. Each row's
    // head of the first index field is computed once; the records are
    // compared only where heads tie.
    // Where heads tie and both say all there is to say about the only index
    // field, the row ids decide without a look at the records.
    std::vector<SortKey> keyed(rows_.size());
    const IndexField& first = indexList_.front();
    const bool onlyField = indexList_.size() == 1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        SortKey& k = keyed[i];
        SortHead(first, rows_[i]->Data(), k);
        // An exact head settles a tie only if no further index field is left to compare.
        k.exact = k.exact && onlyField;
        k.rowId = rows_[i]->RowId();
        // Refers to the row's place before sorting. The comparison reads rows_ through it, so
        // rows_ must stay untouched until std::sort has returned.
        k.row = static_cast<std::uint32_t>(i);
    }
    std::sort(keyed.begin(), keyed.end(), [this](const SortKey& x, const SortKey& y) {
        if (x.head != y.head)
            return x.head < y.head;
        // Short texts with equal heads but different bytes go on to the full comparison, unless
        // keys ignore case; then the equal head is enough. Numbers leave bytes at 0 on both sides
        // and pass this test.
        if (x.exact && y.exact && (x.bytes == y.bytes || caseInsensitiveKeys_))
            return x.rowId < y.rowId;
        return CompareRecords(*rows_[x.row], *rows_[y.row]) < 0;
    });
    std::vector<TMemoryRecordPtr> sorted;
    sorted.reserve(rows_.size());
    // Ownership of the records moves to the new order. rows_ holds emptied pointers from here
    // until the swap.
    for (const SortKey& k : keyed)
        sorted.push_back(std::move(rows_[k.row]));
    rows_.swap(sorted);
    CompactRows();
    // Needed because index_ still holds the position from before the sort.
    if (current != kNoRowId)
        FindRecordByRowID(current, &index_);
}

// Binary search for the place of a record, which requires rows_ to be in CompareRecords order
// already. Since row ids break ties, a new record with an equal key and a higher id goes after the
// existing ones. The result equals the row count when it belongs at the end.
int TCustomMemTable::FindInsertPos(const TMemoryRecord& rec) const
{
    auto it = std::lower_bound(rows_.begin(), rows_.end(), &rec,
                               [this](const auto& x, const TMemoryRecord* r) { return CompareRecords(*x, *r) < 0; });
    return static_cast<int>(it - rows_.begin());
}

void TCustomMemTable::SetIndexFieldNames(const std::string& value)
{
    // An edit in progress is finished first, as its row may move.
    if (IsOpen())
        CheckBrowseMode();
    std::string v = rtl::text::Trim(value);
    // The same text again does nothing, so this is no way to force a new sort.
    if (v == indexFieldNames_)
        return;
    indexList_.clear();
    indexFieldNames_ = v;
    if (IsOpen()) {
        CreateIndexList();
        if (IsSorted()) {
            // Resort changes only the stored order and index_; Resync then brings the data set's
            // view in line with them.
            Resort();
            Resync(db::TResyncMode::Normal);
        }
    }
}

// Sorts once. The second call drops the index, and the rows stay where the first one put them.
void TCustomMemTable::Sort(const std::string& fieldNames)
{
    SetIndexFieldNames(fieldNames);
    SetIndexFieldNames("");
}

void TCustomMemTable::SuspendSorting(bool value)
{
    if (value == sortSuspended_)
        return;
    // Set before Resort, so that its check of whether the table is sorted sees the new state.
    sortSuspended_ = value;
    Resort();
}

bool TCustomMemTable::GetIsIndexField(const db::TField& field) const
{
    if (!IsSorted())
        return false;
    // defIndex was stored as the field number less one, hence the same subtraction here.
    for (const IndexField& f : indexList_)
        if (f.defIndex == field.FieldNo() - 1)
            return true;
    return false;
}

// ---- filters ----

bool TCustomMemTable::RowsFiltered() const
{
    // The master filter applies whether or not Filtered is on; the filter text and the event need
    // Filtered.
    return masterExpr_ || (Filtered() && (filterExpr_ || OnFilterRecord()));
}

void TCustomMemTable::SetupFilter()
{
    // Dropped before compiling, so a text that fails to compile does not leave the previous filter
    // at work.
    filterExpr_.reset();
    if (Filtered() && !Filter().empty())
        filterExpr_ = CompileFilter(Filter());
}

// Turns "ID; Kind=:Type" into "ID=:ID AND Kind=:Type": a bare name is compared with the master
// field of the same name. Parts must be separated by a semicolon and one blank, since the
// character after the semicolon is skipped unread.
std::string TCustomMemTable::MasterFilterText(const std::string& masterFields)
{
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < masterFields.size(); ++i) {
        if (masterFields[i] == ';') {
            parts.push_back(cur);
            cur.clear();
            ++i;  // the blank written after each semicolon
            continue;
        }
        cur.push_back(masterFields[i]);
    }
    parts.push_back(cur);
    std::string text;
    for (const auto& p : parts) {
        if (!text.empty())
            text += " AND ";
        text += p.find('=') != std::string::npos ? p : p + "=:" + p;
    }
    return text;
}

void TCustomMemTable::SetupMasterFilter()
{
    // Without a source, data set or master fields no expression is left, and the table shows its
    // rows regardless of a master.
    masterExpr_.reset();
    db::TDataSource* src = MasterSource();
    if (!src || !src->DataSet() || masterFields_.empty())
        return;
    std::string text = MasterFilterText(masterFields_);
    // An installed expression language takes precedence; the simple equality filter is the
    // fallback.
    if (HasFilterExpressionFactory()) {
        masterExpr_ = CompileFilter(text);
        return;
    }
    masterExpr_ = EqualityMasterFilter::TryParse(*this, text);
    if (!masterExpr_)
        DatabaseError("Выражения фильтра недоступны: \"" + text + "\"", Name);
}

// Decides whether the row at index_ is visible, so callers set index_ first. The tests run in
// turn: master expression, event, filter text, and the first refusal ends them.
bool TCustomMemTable::RecordFilter()
{
    if (!OnFilterRecord() && !filterExpr_ && !masterExpr_)
        return true;
    if (index_ < 0 || index_ >= static_cast<int>(rows_.size()) || !TempBuffer())
        return false;
    // The row is tested in the temporary buffer, which leaves the active record alone. Each way
    // out has to restore the saved state.
    TDataSetState saved = SetTempState(TDataSetState::dsFilter);
    CopyRecordToBuffer(*rows_[static_cast<size_t>(index_)], TempBuffer());
    bool accepted = true;
    try {
        if (masterExpr_) {
            db::TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
            // With a master that is missing or closed, a detail table shows no rows.
            accepted = master && master->Active() && masterExpr_->ExecForBool();
        }
        if (accepted && Filtered() && OnFilterRecord())
            OnFilterRecord()(*this, accepted);
        if (accepted && Filtered() && filterExpr_)
            accepted = filterExpr_->ExecForBool();
    } catch (...) {
        accepted = false;
        // The state is restored before the error is handed on, so the handler does not run in
        // filter state. The row counts as rejected.
        RestoreState(saved);
        InternalHandleException();
        return false;
    }
    RestoreState(saved);
    return accepted;
}

void TCustomMemTable::ResyncToFirst()
{
    if (IsOpen())
        First();
}

void TCustomMemTable::SetFilterText(const std::string& value)
{
    std::string v = rtl::text::Trim(value);
    if (v == Filter())
        return;
    // Stored first, because SetupFilter reads the text back through Filter().
    TDataSet::SetFilterText(v);
    if (IsOpen() && Filtered()) {
        try {
            SetupFilter();
        } catch (...) {
            filterExpr_.reset();
            throw;
        }
        First();
    }
}

void TCustomMemTable::SetFiltered(bool value)
{
    if (!IsOpen()) {
        TDataSet::SetFiltered(value);
        return;
    }
    // Comes before the comparison, so an edit in progress is finished even when the value does not
    // change.
    CheckBrowseMode();
    if (value == Filtered())
        return;
    TDataSet::SetFiltered(value);
    SetupFilter();
    First();
}

void TCustomMemTable::SetOnFilterRecord(TFilterRecordEvent handler)
{
    if (!IsOpen()) {
        TDataSet::SetOnFilterRecord(std::move(handler));
        return;
    }
    CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(handler));
    if (Filtered())
        First();
}

// ---- master-detail ----

db::TDataSource* TCustomMemTable::MasterSource() const
{
    return masterLink_ ? masterLink_->DataSource() : nullptr;
}

void TCustomMemTable::SetMasterSource(db::TDataSource* source)
{
    // Checked before anything is changed. A table that led back to itself as its own master would
    // set off its own updates without end.
    if (source && db::LeadsTo(source, this))
        DatabaseError("Circular datalinks are not allowed", Name);
    if (source) {
        if (!masterLink_)
            masterLink_ = std::make_unique<MasterLink>(*this);
        masterLink_->SetDataSource(source);
    } else {
        // Removing the link makes MasterSource() return null, so SetupMasterFilter below drops the
        // master expression.
        masterLink_.reset();
    }
    if (IsOpen()) {
        SetupMasterFilter();
        ResyncToFirst();
    }
}

void TCustomMemTable::SetMasterFields(const std::string& value)
{
    std::string v = rtl::text::Trim(value);
    if (v == masterFields_)
        return;
    masterFields_ = v;
    if (IsOpen()) {
        SetupMasterFilter();
        ResyncToFirst();
    }
}

// Called by MasterLink when the master opens, closes or moves. The expression need not be rebuilt,
// as it reads the master's values anew for each row; going to the first row applies them.
void TCustomMemTable::MasterChanged(bool)
{
    if (IsOpen())
        ResyncToFirst();
}

// Returns the field's index in the master for MasterParamValue, or -1 if there is no master or no
// such field.
int TCustomMemTable::MasterParamIndex(const std::string& name) const
{
    db::TDataSource* src = MasterSource();
    db::TDataSet* master = src ? src->DataSet() : nullptr;
    if (!master)
        return -1;
    db::TField* f = master->FindField(name);
    return f ? f->Index() : -1;
}

Variant TCustomMemTable::MasterParamValue(int index) const
{
    db::TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!master || index < 0 || index >= master->FieldCount())
        return Variant::Null();
    return master->Fields(index).AsVariant();
}

// ---- searches ----

bool DataSetLocateThrough(db::TDataSet& dataSet, const std::string& keyFields, const Variant& keyValues,
                          db::TLocateOptions options)
{
    // The qualified name calls the base search directly. A virtual call would lead back into
    // TCustomMemTable::Locate, which calls this function, and never end.
    return dataSet.db::TDataSet::Locate(keyFields, keyValues, options);
}

bool TCustomMemTable::Locate(const std::string& keyFields, const Variant& keyValues, db::TLocateOptions options)
{
    // Sent before the outcome is known, so it also occurs for a search that finds nothing; the
    // after-scroll event follows a hit alone.
    DoBeforeScroll();
    bool found = DataSetLocateThrough(*this, keyFields, keyValues, options);
    if (found)
        DoAfterScroll();
    return found;
}

Variant TCustomMemTable::Lookup(const std::string& keyFields, const Variant& keyValues,
                                const std::string& resultFields)
{
    return TDataSet::Lookup(keyFields, keyValues, resultFields);
}

// Searches by the fields of the current index, with the values given in the same order.
bool TCustomMemTable::LocateByKey(const std::vector<Variant>& values)
{
    if (indexFieldNames_.empty())
        DatabaseError("Key fields not assigned", Name);
    std::string keys;
    // The direction is cut off, as Locate expects bare names: "Name DESC" and "ID" become
    // "Name;ID".
    for (std::string name : ExtractFieldNames(indexFieldNames_)) {
        std::string upper = rtl::text::Upper(name);
        if (upper.size() > 5 && upper.compare(upper.size() - 5, 5, " DESC") == 0)
            name = rtl::text::Trim(name.substr(0, name.size() - 5));
        keys += (keys.empty() ? "" : ";") + name;
    }
    // A single value is passed as it is, several as a variant array.
    Variant v = values.size() == 1 ? values[0] : rtl::VarArrayOf(std::span<const Variant>(values));
    return Locate(keys, v, {});
}

// Runs through the rows with index_ as the scan position, because RecordFilter reads it. On a hit
// index_ stays on the match, and the caller must call Resync. On a miss or an exception it goes
// back to where it was.
bool TCustomMemTable::FindMatching(TmtFilterExpression& expression, bool fromNext)
{
    UpdateCursorPos();
    const int saved = index_;
    const int n = static_cast<int>(rows_.size());
    // From row 3, fromNext starts at row 4, so repeated calls step through the matches; otherwise
    // the scan starts at row 0.
    for (int i = fromNext ? index_ + 1 : 0; i < n; ++i) {
        index_ = i;
        // Rows hidden by the filters are passed over, so they can be neither located nor deleted
        // through here.
        if (RowsFiltered() && !RecordFilter())
            continue;
        TDataSetState s = SetTempState(TDataSetState::dsFilter);
        CopyRecordToBuffer(*rows_[static_cast<size_t>(i)], TempBuffer());
        bool hit;
        try {
            hit = expression.ExecForBool();
        } catch (...) {
            RestoreState(s);
            index_ = saved;
            throw;
        }
        RestoreState(s);
        if (hit)
            return true;
    }
    index_ = saved;
    return false;
}

bool TCustomMemTable::LocateMatching(const std::string& filter, const std::vector<Variant>& params, bool fromNext)
{
    CheckBrowseMode();
    DoBeforeScroll();
    // Compiled and given its parameters before the scan, so a faulty expression raises its error
    // with the cursor unmoved.
    auto expr = CompileFilter(filter);
    expr->AssignUnnamedParams(params);
    if (!FindMatching(*expr, fromNext))
        return false;
    Resync(db::TResyncMode::ExactCenter);
    return true;
}

int TCustomMemTable::DeleteMatching(const std::string& filter, const std::vector<Variant>& params)
{
    CheckBrowseMode();
    auto expr = CompileFilter(filter);
    expr->AssignUnnamedParams(params);
    int deleted = 0;
    // Each round starts again from the first row, because a deletion shifts the rows behind it.
    // Removing 3 rows takes 4 scans, the last of which finds nothing and ends the loop.
    while (FindMatching(*expr, false)) {
        // Delete acts on the data set's current record, so the match at index_ has to become
        // current first.
        Resync(db::TResyncMode::Exact);
        Delete();
        ++deleted;
    }
    return deleted;
}

}  // namespace data
