/*
 * Presents one SQLite table as a navigable dataset. Opening reads the schema, creates the fields
 * and loads the view (index order, range and master values) into rows_, and cur_ walks that
 * in-memory list. Records are identified by serials, numbers that stay tied to a rowid or primary
 * key across reloads, so bookmarks, record buffers and cached edits can find their row again.
 * Field reads and writes go through a record buffer chosen by dataset state. Posting turns the
 * buffer into SQL and reloads rows_, or parks the row in pending_ when updates are cached.
 */
#include "platform/db/desk_table.h"

#include <algorithm>
#include <cstring>

#include "platform/db/data_source.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace db {

using rtl::Variant;

namespace {

// What a TRecordBuffer really points to. The values are in stored form and in column order, so
// values[i] belongs to the field whose FieldNo is i + 1.
struct Rec {
    std::vector<Variant> values;
    // Calculated fields live here at their Offset: one byte that is non-zero when a value is set,
    // then the native data. Zeroed bytes therefore read as null.
    std::vector<std::uint8_t> calc;
    // Zero means the buffer stands for no loaded row, as in a record being inserted.
    std::int64_t serial = 0;
    TBookmarkFlag flag = TBookmarkFlag::bfCurrent;
};

Rec& R(TRecordBuffer b) { return *reinterpret_cast<Rec*>(b); }

// Reads the digits right after the first parenthesis: "VARCHAR(40)" gives 40, and "NUMERIC(10,2)"
// would give 10 because the comma ends the loop. No parenthesis, no digits or a zero gives the
// fallback.
int SizeIn(const std::string& declared, int fallback)
{
    size_t open = declared.find('(');
    if (open == std::string::npos)
        return fallback;
    int v = 0;
    for (size_t i = open + 1; i < declared.size() && declared[i] >= '0' && declared[i] <= '9'; ++i)
        v = v * 10 + (declared[i] - '0');
    return v > 0 ? v : fallback;
}

// Matches by substring, so the order of the tests matters. SMALLINT and BIGINT must come before
// INT, which they contain, and DATETIME and TIMESTAMP before DATE and TIME. The caller passes
// upper-case text. A type that matches nothing, such as TEXT, becomes a string.
TFieldType TypeOf(const std::string& declaredUpper, bool autoinc)
{
    auto has = [&](const char* s) { return declaredUpper.find(s) != std::string::npos; };
    if (autoinc)
        return TFieldType::ftAutoInc;
    if (has("CHAR"))
        return TFieldType::ftString;
    if (has("MEMO"))
        return TFieldType::ftMemo;
    if (has("GRAPHIC"))
        return TFieldType::ftGraphic;
    if (has("BLOB"))
        return TFieldType::ftBlob;
    if (has("SMALLINT"))
        return TFieldType::ftSmallint;
    if (has("BOOLEAN"))
        return TFieldType::ftBoolean;
    if (has("BIGINT") || has("LARGEINT"))
        return TFieldType::ftLargeint;
    if (has("INT"))
        return TFieldType::ftInteger;
    if (has("MONEY"))
        return TFieldType::ftCurrency;
    if (has("BCD"))
        return TFieldType::ftBCD;
    if (has("TIMESTAMP") || has("DATETIME"))
        return TFieldType::ftDateTime;
    if (has("DATE"))
        return TFieldType::ftDate;
    if (has("TIME"))
        return TFieldType::ftTime;
    if (has("FLOA") || has("REAL") || has("DOUB") || has("NUM") || has("DEC"))
        return TFieldType::ftFloat;
    return TFieldType::ftString;
}

// Builds the map key for a row identity. The type tag helps tell a number from a string with the
// same text, and the closing separator marks where one value ends, so the parts of a composite key
// cannot run together.
std::string IdentityText(const std::vector<Variant>& identity)
{
    std::string s;
    for (const auto& v : identity) {
        s += static_cast<char>('0' + static_cast<int>(v.VType() & 0x3f));
        s += rtl::VarToStr(v);
        s += '\x1f';
    }
    return s;
}

// Text is parsed as a stored date and raises when it does not parse; other values are taken as a
// day number with the time in the fraction. The field name serves only the error text.
rtl::TDateTime StoredToDateTime(const Variant& v, const std::string& fieldName)
{
    if (v.VType() == rtl::varString) {
        rtl::TDateTime t;
        if (ParseStoredDateTime(v.StrValue(), t))
            return t;
        throw rtl::EConvertError("Неверное значение даты в поле " + fieldName + ": " + v.StrValue());
    }
    return rtl::TDateTime(rtl::VarToDouble(v));
}

DeskFilterFactory& FilterFactory()
{
    // A function-local static is constructed on first use, so a factory can be registered from
    // another static initializer. One factory serves all tables in the process.
    static DeskFilterFactory factory;
    return factory;
}

}  // namespace

void SetDeskFilterFactory(DeskFilterFactory factory) { FilterFactory() = std::move(factory); }
bool HasDeskFilterFactory() { return static_cast<bool>(FilterFactory()); }

// ---- the master link ----

class TDeskTable::MasterLink : public TDetailDataLink {
public:
    explicit MasterLink(TDeskTable& table) : table_(table) {}
    TDataSet* GetDetailDataSet() const override { return &table_; }

protected:
    void ActiveChanged() override { table_.MasterChanged(); }
    // A null field means the whole record changed, and only then is the detail view checked again.
    // An edit of a single master field does not requery the detail.
    void RecordChanged(TField* field) override
    {
        if (!field)
            table_.MasterChanged();
    }
    void DataSetScrolled(int) override { table_.MasterChanged(); }

private:
    TDeskTable& table_;
};

TDeskTable::TDeskTable(IDeskConnection& connection) : connection_(connection) {}

TDeskTable::~TDeskTable()
{
    // The link goes before Close so the master can no longer call into a table that is being taken
    // apart. An exception must not leave a destructor, hence the catch around Close.
    BeginDestroy();
    masterLink_.reset();
    try {
        Close();
    } catch (...) {
    }
}

// ---- schema ----

void TDeskTable::ReadSchema()
{
    if (TableName.empty())
        DatabaseError("Не указано имя таблицы", Name);
    TDeskRows master = connection_.Query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {Variant(TableName)});
    if (master.Rows.empty())
        throw EDBEngineError("Таблица " + TableName + " не найдена", 10024);
    // Takes the spelling held in the database, since the lookup ignores case and the name is used
    // from here on in the SQL.
    TableName = rtl::VarToStr(master.Rows[0][0]);
    std::string createSql = rtl::text::Upper(rtl::VarToStr(master.Rows[0][1]));
    // Decides how rows are identified everywhere else: by rowid, or by the primary key columns
    // when the table has none.
    rowidTable_ = createSql.find("WITHOUT ROWID") == std::string::npos;
    bool autoincrement = createSql.find("AUTOINCREMENT") != std::string::npos;
    TDeskRows info = connection_.Query("PRAGMA table_info(" + QuoteIdent(TableName) + ")");
    columns_.clear();
    declared_.clear();
    std::vector<std::pair<std::int64_t, int>> key;
    FieldDefs().Clear();
    // The rows of table_info hold the name at 1, the declared type at 2, the not-null flag at 3
    // and, at 5, the one-based place in the primary key, or 0 for a column outside it.
    for (const auto& row : info.Rows) {
        std::string name = rtl::VarToStr(row[1]);
        std::string declared = rtl::text::Upper(rtl::VarToStr(row[2]));
        std::int64_t pk = rtl::VarToInt64(row[5]);
        // The AUTOINCREMENT word is looked for in the whole CREATE text, so the column itself must
        // also be the first key column and declared exactly INTEGER.
        bool autoinc = autoincrement && rowidTable_ && pk == 1 && declared == "INTEGER";
        TFieldType type = TypeOf(declared, autoinc);
        int size = type == TFieldType::ftString ? SizeIn(declared, 255) : 0;
        // A counter column is not marked required even when declared NOT NULL, because the
        // database supplies its value on insert. Being read-only also keeps it out of the UPDATE
        // built by WriteRow.
        TFieldDef& def = FieldDefs().Add(name, type, size, rtl::VarToInt64(row[3]) != 0 && !autoinc);
        def.ReadOnly = autoinc;
        if (pk > 0)
            key.emplace_back(pk, static_cast<int>(columns_.size()));
        columns_.push_back(name);
        declared_.push_back(declared);
    }
    // Sorting by key place restores the declared key order. With columns (a, b) and PRIMARY KEY
    // (b, a) the pairs are (2, 0) and (1, 1), so keyColumns_ becomes 1, 0.
    std::sort(key.begin(), key.end());
    keyColumns_.clear();
    for (auto& k : key)
        keyColumns_.push_back(k.second);
    FieldDefs().SetUpdated(true);
}

void TDeskTable::InternalInitFieldDefs() { ReadSchema(); }

const TFieldDef& TDeskTable::DefOf(const TField& field) const
{
    // FieldNo counts from 1, the definitions from 0. Calculated fields have no definition and must
    // not be passed here.
    return FieldDefs()[field.FieldNo() - 1];
}

// The fields that ordering, ranges, key searches and the master link work on: the chosen index, or
// the primary key when none is chosen. The result is empty for a table with neither.
std::vector<std::string> TDeskTable::IndexFieldList() const
{
    if (!indexFields_.empty())
        return indexFields_;
    std::vector<std::string> out;
    for (int k : keyColumns_)
        out.push_back(columns_[static_cast<size_t>(k)]);
    return out;
}

bool TDeskTable::GetIsIndexField(const TField& field) const
{
    for (const auto& n : IndexFieldList())
        if (rtl::text::SameText(n, field.FieldName))
            return true;
    return false;
}

// Looks the index up before touching any member, so an unknown name leaves the old order in force.
// An empty name or PRIMARY leaves the field list empty, which makes IndexFieldList fall back to
// the primary key.
void TDeskTable::SetIndexName(const std::string& name)
{
    std::vector<std::string> fields;
    if (!name.empty() && !rtl::text::SameText(name, "PRIMARY")) {
        TDeskRows r = connection_.Query(
            "SELECT fields FROM \"desk_indexes\" WHERE table_name = ? AND index_name = ?",
            {Variant(TableName), Variant(name)});
        if (r.Rows.empty())
            DatabaseError("Индекс '" + name + "' не найден", Name);
        // The catalogue may separate the fields with commas, while ExtractFieldNames is given
        // semicolons.
        fields = ExtractFieldNames(rtl::text::ReplaceAll(rtl::VarToStr(r.Rows[0][0]), ",", ";"));
    }
    indexName_ = name;
    indexFieldNames_.clear();
    indexFields_ = fields;
    if (open_)
        ViewChanged(true);
}

// An index is given either by name or by fields, so setting one clears the other.
void TDeskTable::SetIndexFieldNames(const std::string& names)
{
    indexFieldNames_ = names;
    indexName_.clear();
    indexFields_ = ExtractFieldNames(names);
    if (open_) {
        // Called for its error on an unknown name, which then comes before any SQL is built from
        // that name.
        for (const auto& f : indexFields_)
            FieldByName(f);
        ViewChanged(true);
    }
}

// ---- the view: order, range, master ----

std::string TDeskTable::OrderBy() const
{
    std::string s;
    for (const auto& f : IndexFieldList())
        s += (s.empty() ? "" : ", ") + QuoteIdent(f);
    if (rowidTable_) {
        s += std::string(s.empty() ? "" : ", ") + "rowid";
    } else {
        for (int k : keyColumns_)
            s += (s.empty() ? "" : ", ") + QuoteIdent(columns_[static_cast<size_t>(k)]);
    }
    return s;
}

// Builds a row value from the leading index fields, such as ("a", "b") for a count of 2. SQLite
// compares row values from left to right, so ("a", "b") >= (1, 5) accepts both (1, 7) and (2, 0).
// Some callers use it just for the check that there are not more values than fields.
std::string TDeskTable::KeyTuple(size_t count) const
{
    std::vector<std::string> fields = IndexFieldList();
    if (count > fields.size())
        DatabaseError(rtl::Format("Задано больше значений ключа (%d), чем полей индекса (%d)",
                                  {static_cast<int>(count), static_cast<int>(fields.size())}),
                      Name);
    std::string s = "(";
    for (size_t i = 0; i < count; ++i)
        s += (i ? ", " : "") + QuoteIdent(fields[i]);
    return s + ")";
}

// Converts key values to the form the columns hold, so that SQL compares like with like. Values
// beyond the last index field are dropped, which is why callers check the count first.
std::vector<Variant> TDeskTable::StoredKey(const std::vector<Variant>& values) const
{
    std::vector<std::string> fields = IndexFieldList();
    std::vector<Variant> out;
    for (size_t i = 0; i < values.size() && i < fields.size(); ++i) {
        int at = FieldDefs().IndexOf(fields[i]);
        if (at < 0)
            DatabaseError("Field '" + fields[i] + "' not found", Name);
        out.push_back(ToStored(FieldDefs()[at].DataType, values[i]));
    }
    return out;
}

namespace {

std::string Placeholders(size_t n)
{
    std::string s = "(";
    for (size_t i = 0; i < n; ++i)
        s += i ? ", ?" : "?";
    return s + ")";
}

}  // namespace

// Combines the range and the master link into one condition. Parameters are appended in the same
// order as their question marks, and callers must keep that order. An empty result means the whole
// table is in view.
TDeskTable::Condition TDeskTable::ViewCondition() const
{
    Condition c;
    auto add = [&](const std::string& sql, const std::vector<Variant>& params) {
        c.sql += (c.sql.empty() ? "" : " AND ") + sql;
        c.params.insert(c.params.end(), params.begin(), params.end());
    };
    if (ranged_) {
        // An empty bound leaves that side open. A bound may cover fewer fields than the index: an
        // end of (5) keeps the rows whose first field is 5, whatever the later fields hold.
        if (!rangeStart_.empty())
            add(KeyTuple(rangeStart_.size()) + " >= " + Placeholders(rangeStart_.size()), StoredKey(rangeStart_));
        if (!rangeEnd_.empty())
            add(KeyTuple(rangeEnd_.size()) + " <= " + Placeholders(rangeEnd_.size()), StoredKey(rangeEnd_));
    }
    if (masterLink_ && !masterFields_.empty()) {
        std::vector<Variant> values = MasterValues();
        if (values.empty()) {
            // With no master record the condition is the constant 0, so the detail shows no rows
            // instead of the whole table.
            add("0", {});
        } else {
            std::vector<std::string> fields = IndexFieldList();
            std::vector<Variant> stored = StoredKey(values);
            for (size_t i = 0; i < stored.size(); ++i) {
                // In SQL "= NULL" is not true for any row, so a null master value needs IS NULL.
                if (stored[i].IsNull())
                    add(QuoteIdent(fields[i]) + " IS NULL", {});
                else
                    add(QuoteIdent(fields[i]) + " = ?", {stored[i]});
            }
        }
    }
    return c;
}

// Reads the whole view into memory and replaces rows_, which invalidates references into it. The
// cursor is left alone, so callers put cur_ right afterwards, as Reload does.
void TDeskTable::LoadRows()
{
    std::string cols;
    for (const auto& c : columns_)
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(c);
    std::string sql = std::string("SELECT ") + (rowidTable_ ? "rowid, " : "") + cols + " FROM " + QuoteIdent(TableName);
    Condition where = ViewCondition();
    if (!where.sql.empty())
        sql += " WHERE " + where.sql;
    sql += " ORDER BY " + OrderBy();
    TDeskRows result = connection_.Query(sql, where.params);
    rows_.clear();
    rows_.reserve(result.Rows.size());
    for (auto& r : result.Rows) {
        Row row;
        if (rowidTable_) {
            // The rowid is selected ahead of the columns, so it is split off here to keep
            // values[i] in step with columns_[i].
            row.identity.push_back(r[0]);
            row.values.assign(r.begin() + 1, r.end());
        } else {
            row.values = std::move(r);
            // The identity is taken from the values as read, before a cached edit is laid over
            // them. If that edit changes a key column, the later UPDATE still addresses the row
            // under its stored key.
            row.identity = IdentityFromValues(row.values);
        }
        row.serial = SerialOf(row.identity);
        // A cached edit shows in place of the stored values, but the row keeps the position and
        // membership that the database gave it.
        if (auto it = pending_.find(row.serial); it != pending_.end())
            row.values = it->second.values;
        rows_.push_back(std::move(row));
    }
}

std::vector<Variant> TDeskTable::IdentityFromValues(const std::vector<Variant>& values) const
{
    std::vector<Variant> id;
    for (int k : keyColumns_)
        id.push_back(values[static_cast<size_t>(k)]);
    return id;
}

// Its question marks take the values of a row identity in the same order: the rowid alone, or the
// key columns as IdentityFromValues lists them.
std::string TDeskTable::IdentityWhere() const
{
    if (rowidTable_)
        return "rowid = ?";
    std::string s;
    for (int k : keyColumns_)
        s += (s.empty() ? "" : " AND ") + QuoteIdent(columns_[static_cast<size_t>(k)]) + " = ?";
    return s;
}

// Gives the same number for the same identity, and a new one the first time an identity is seen.
// Entries stay in serials_ when rows leave the view, so a row that comes back gets its old number
// and old bookmarks work again.
std::int64_t TDeskTable::SerialOf(const std::vector<Variant>& identity)
{
    auto [it, inserted] = serials_.emplace(IdentityText(identity), nextSerial_);
    if (inserted)
        ++nextSerial_;
    return it->second;
}

// A linear scan, so its cost grows with the view. Gives -1 when the row is not in the view.
int TDeskTable::PositionOf(std::int64_t serial) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].serial == serial)
            return static_cast<int>(i);
    return -1;
}

// Rereads the view and returns to the kept row, or stays near the old place when that row is gone
// or the serial is 0. After deleting the last of five rows, old is 4 and is clamped to 3; after
// deleting a middle row, the cursor stands on the one that followed it.
void TDeskTable::Reload(std::int64_t keepSerial)
{
    int old = cur_;
    LoadRows();
    int at = keepSerial ? PositionOf(keepSerial) : -1;
    if (at >= 0)
        cur_ = at;
    else
        cur_ = rows_.empty() ? -1 : std::clamp(old, 0, static_cast<int>(rows_.size()) - 1);
}

std::int64_t TDeskTable::ActiveSerial()
{
    if (!Active() || IsEmpty() || !ActiveBuffer())
        return 0;
    return R(ActiveBuffer()).serial;
}

void TDeskTable::ViewChanged(bool keepRecord)
{
    // Settles an open edit first. Posting it can give the record another serial when its key
    // columns changed, so the serial is read afterwards.
    CheckBrowseMode();
    std::int64_t serial = keepRecord ? ActiveSerial() : 0;
    Reload(serial);
    // The record may have dropped out of the new view, and then the dataset starts again at the
    // first row.
    if (keepRecord && serial && PositionOf(serial) >= 0) {
        Resync(TResyncMode::Normal);
    } else {
        First();
    }
}

// Sets bounds on the leading index fields. The two lists may differ in length, and an empty one
// leaves its side open.
void TDeskTable::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues)
{
    CheckActive();
    // Called for its check only: too many values raise here, while the old range is still
    // untouched.
    KeyTuple(std::max(startValues.size(), endValues.size()));
    rangeStart_ = startValues;
    rangeEnd_ = endValues;
    ranged_ = true;
    ViewChanged(false);
}

void TDeskTable::CancelRange()
{
    if (!ranged_)
        return;
    ranged_ = false;
    rangeStart_.clear();
    rangeEnd_.clear();
    if (Active())
        ViewChanged(true);
}

// ---- searches ----

bool TDeskTable::PositionOnFirstOf(const Condition& extra)
{
    Condition view = ViewCondition();
    std::string sql = std::string("SELECT ") + (rowidTable_ ? "rowid" : "") ;
    if (!rowidTable_) {
        std::string k;
        for (int c : keyColumns_)
            k += (k.empty() ? "" : ", ") + QuoteIdent(columns_[static_cast<size_t>(c)]);
        sql += k;
    }
    // The extra condition comes first in the text, so its parameters also come first in params.
    // Its parts are joined by AND, so the view condition can follow without parentheses.
    sql += " FROM " + QuoteIdent(TableName) + " WHERE " + extra.sql;
    std::vector<Variant> params = extra.params;
    if (!view.sql.empty()) {
        sql += " AND " + view.sql;
        params.insert(params.end(), view.params.begin(), view.params.end());
    }
    sql += " ORDER BY " + OrderBy() + " LIMIT 1";
    TDeskRows r = connection_.Query(sql, params);
    if (r.Rows.empty())
        return false;
    // The query selects just the identity columns, in the order IdentityFromValues uses, so the
    // result row leads to the same serial as the loaded row.
    std::int64_t serial = SerialOf(r.Rows[0]);
    int at = PositionOf(serial);
    if (at < 0) {
        // Written by another connection since the view was read.
        LoadRows();
        at = PositionOf(serial);
        if (at < 0)
            return false;
    }
    DoBeforeScroll();
    cur_ = at;
    Resync(TResyncMode::Exact);
    DoAfterScroll();
    return true;
}

// Looks for an exact match on the leading index fields; fewer values than fields match on that
// prefix.
bool TDeskTable::FindKey(const std::vector<Variant>& keyValues)
{
    CheckBrowseMode();
    if (keyValues.empty())
        DatabaseError("Не заданы значения ключа", Name);
    std::vector<std::string> fields = IndexFieldList();
    // Rejects surplus values, which StoredKey would otherwise drop unnoticed.
    KeyTuple(keyValues.size());
    Condition c;
    std::vector<Variant> stored = StoredKey(keyValues);
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].IsNull()) {
            c.sql += (i ? " AND " : "") + QuoteIdent(fields[i]) + " IS NULL";
        } else {
            c.sql += (i ? " AND " : "") + QuoteIdent(fields[i]) + " = ?";
            c.params.push_back(stored[i]);
        }
    }
    return PositionOnFirstOf(c);
}

// Goes to the first row whose key is equal or greater, and to the last row when the keys in view
// are all smaller. With keys 10, 20 and 30, a search for 15 lands on 20 and one for 40 on 30.
void TDeskTable::FindNearest(const std::vector<Variant>& keyValues)
{
    CheckBrowseMode();
    if (keyValues.empty())
        DatabaseError("Не заданы значения ключа", Name);
    Condition c{KeyTuple(keyValues.size()) + " >= " + Placeholders(keyValues.size()), StoredKey(keyValues)};
    if (!PositionOnFirstOf(c))
        Last();
}

// ---- master-detail ----

void TDeskTable::SetMasterSource(TDataSource* source)
{
    // A table that is its own master, directly or through a chain, would requery itself without
    // end, so the loop is refused before the link changes.
    if (source && source->DataSet() && LeadsTo(source, this))
        DatabaseError("Circular datalinks are not allowed", Name);
    if (!source) {
        masterLink_.reset();
    } else {
        if (!masterLink_)
            masterLink_ = std::make_unique<MasterLink>(*this);
        masterLink_->SetDataSource(source);
    }
    if (Active())
        MasterChanged();
}

TDataSource* TDeskTable::GetDataSource() const { return masterLink_ ? masterLink_->DataSource() : nullptr; }

void TDeskTable::SetMasterFields(const std::string& names)
{
    masterFields_ = names;
    if (Active())
        MasterChanged();
}

// An empty result means there is no master record, which ViewCondition turns into an empty detail.
// A null master field still takes a place in the list, so values stay paired with the index
// fields.
std::vector<Variant> TDeskTable::MasterValues() const
{
    std::vector<Variant> values;
    TDataSet* master = masterLink_ ? masterLink_->DataSet() : nullptr;
    if (!master || !master->Active() || master->IsEmpty())
        return values;
    for (TField* f : master->GetFieldList(masterFields_))
        values.push_back(f->IsNull() ? Variant::Null() : f->AsVariant());
    return values;
}

// Fills the linked fields of a new detail record, pairing master values with index fields by
// position. This comes before the inherited call, so the new-record handler sees these values and
// can replace them.
void TDeskTable::DoOnNewRecord()
{
    if (masterLink_ && !masterFields_.empty()) {
        const std::vector<Variant> values = MasterValues();
        const std::vector<std::string> index = IndexFieldList();
        for (std::size_t i = 0; i < values.size() && i < index.size(); ++i)
            if (TField* f = FindField(index[i]); f && !values[i].IsNull())
                f->SetAsVariant(values[i]);
    }
    TDataSet::DoOnNewRecord();
}

// Master events arrive far more often than the linked values change, so the view is reloaded only
// if a value differs or no rows are loaded. IdentityText compares both type and text, so nulls can
// be compared too.
void TDeskTable::MasterChanged()
{
    if (!open_ || !masterLink_)
        return;
    std::vector<Variant> values = MasterValues();
    bool same = values.size() == lastMasterValues_.size();
    for (size_t i = 0; same && i < values.size(); ++i)
        same = IdentityText({values[i]}) == IdentityText({lastMasterValues_[i]});
    if (same && !rows_.empty())
        return;
    lastMasterValues_ = values;
    ViewChanged(false);
}

// ---- opening ----

void TDeskTable::InternalOpen()
{
    ReadSchema();
    if (!indexName_.empty() && indexFields_.empty()) {
        std::string name = indexName_;
        indexName_.clear();
        // While open_ is still false this resolves the field list without reloading a view that
        // does not exist yet.
        SetIndexName(name);
    }
    CreateFields();
    BindFields(true);
    // Index fields may have been set while the table was closed, so their names are checked here,
    // before they reach the SQL.
    for (const auto& f : indexFields_)
        if (FieldDefs().IndexOf(f) < 0)
            DatabaseError("Field '" + f + "' not found", Name);
    lastMasterValues_ = MasterValues();
    LoadRows();
    cur_ = -1;
    open_ = true;
    try {
        filter_ = CompileFilter(Filter());
    } catch (...) {
        // A filter that does not compile must not leave a half-open table, so the rows and field
        // bindings are undone before the error goes on.
        InternalClose();
        throw;
    }
}

void TDeskTable::InternalClose()
{
    // Cleared first, so a master event during the teardown returns at once from MasterChanged.
    // Cached edits that were not applied are dropped.
    open_ = false;
    pending_.clear();
    filter_.reset();  // it reads fields that go now
    rows_.clear();
    BindFields(false);
    DestroyDefaultFields();
}

void TDeskTable::InternalRefresh() { Reload(ActiveSerial()); }

// ---- buffers ----

TRecordBuffer TDeskTable::AllocRecordBuffer()
{
    auto* r = new Rec;
    r->values.resize(columns_.size());
    r->calc.assign(static_cast<size_t>(CalcFieldsSize()), 0);
    return reinterpret_cast<TRecordBuffer>(r);
}

void TDeskTable::FreeRecordBuffer(TRecordBuffer& buffer)
{
    delete reinterpret_cast<Rec*>(buffer);
    buffer = nullptr;
}

// Copies the row, so edits in the buffer do not reach rows_ until they are posted. Calculated
// values belong to one record and are cleared before being computed again.
void TDeskTable::FillBuffer(TRecordBuffer buffer, const Row& row)
{
    Rec& r = R(buffer);
    r.values = row.values;
    r.serial = row.serial;
    r.flag = TBookmarkFlag::bfCurrent;
    std::fill(r.calc.begin(), r.calc.end(), 0);
    GetCalcFields(buffer);
}

// Moves cur_ between -1, before the first row, and n, after the last. With three rows, next from 2
// sets 3 and reports the end, and prior from 3 returns to 2. The loop passes over rows the filter
// rejects; gmCurrent may not move, so a rejected row is reported as an error.
TGetResult TDeskTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool)
{
    const int n = static_cast<int>(rows_.size());
    for (;;) {
        switch (mode) {
        case TGetMode::gmNext:
            if (cur_ >= n - 1) {
                cur_ = n;
                return TGetResult::grEOF;
            }
            ++cur_;
            break;
        case TGetMode::gmPrior:
            if (cur_ <= 0) {
                cur_ = -1;
                return TGetResult::grBOF;
            }
            --cur_;
            break;
        case TGetMode::gmCurrent:
            if (cur_ < 0)
                return TGetResult::grBOF;
            if (cur_ >= n)
                return TGetResult::grEOF;
            break;
        }
        FillBuffer(buffer, rows_[static_cast<size_t>(cur_)]);
        if (!RecordFiltered() || RowAccepted(static_cast<size_t>(cur_)))
            return TGetResult::grOK;
        if (mode == TGetMode::gmCurrent)
            return TGetResult::grError;
    }
}

// The serial of 0 keeps the new record from being taken for a loaded row.
void TDeskTable::InternalInitRecord(TRecordBuffer buffer)
{
    Rec& r = R(buffer);
    r.values.assign(columns_.size(), Variant::Null());
    r.serial = 0;
}

void TDeskTable::ClearCalcFields(TRecordBuffer buffer) { std::fill(R(buffer).calc.begin(), R(buffer).calc.end(), 0); }

void TDeskTable::InternalGotoBookmark(const std::uint8_t* bookmark)
{
    std::int64_t serial;
    // A bookmark is the bytes of a serial. They are copied out because a byte buffer need not be
    // aligned for a 64-bit integer.
    std::memcpy(&serial, bookmark, sizeof serial);
    int at = PositionOf(serial);
    if (at < 0)
        DatabaseError("Record not found", Name);
    cur_ = at;
}

// Unlike a bookmark jump, a buffer whose row is not in the view leaves the cursor where it was and
// raises nothing.
void TDeskTable::InternalSetToRecord(TRecordBuffer buffer)
{
    int at = PositionOf(R(buffer).serial);
    if (at >= 0)
        cur_ = at;
}

void TDeskTable::GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data)
{
    std::memcpy(data, &R(buffer).serial, sizeof(std::int64_t));
}

void TDeskTable::SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data)
{
    std::memcpy(&R(buffer).serial, data, sizeof(std::int64_t));
}

TBookmarkFlag TDeskTable::GetBookmarkFlag(TRecordBuffer buffer) { return R(buffer).flag; }
void TDeskTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { R(buffer).flag = flag; }

bool TDeskTable::BookmarkValid(const TBookmark& bookmark)
{
    // The size is checked first so that the copy below does not read past a short bookmark.
    if (bookmark.size() != sizeof(std::int64_t) || !Active())
        return false;
    std::int64_t serial;
    std::memcpy(&serial, bookmark.data(), sizeof serial);
    return PositionOf(serial) >= 0;
}

// Compares places in the current view, not serials, since serials follow the order in which rows
// were first seen. A bookmark that does not resolve counts as -1 and sorts before the first row.
int TDeskTable::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    auto pos = [&](const TBookmark& m) {
        if (m.size() != sizeof(std::int64_t))
            return -1;
        std::int64_t s;
        std::memcpy(&s, m.data(), sizeof s);
        return PositionOf(s);
    };
    int pa = pos(a), pb = pos(b);
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// Loads the row into the temporary buffer and switches to dsFilter, in which CurrentBuffer hands
// that buffer to field reads. The filter thus sees the candidate and not the active record. The
// state must be restored on an exception too, or later reads would go to the wrong buffer. The
// compiled filter runs first and the handler only if it accepts.
bool TDeskTable::RowAccepted(size_t index)
{
    FillBuffer(TempBuffer(), rows_[index]);
    TDataSetState saved = SetTempState(TDataSetState::dsFilter);
    bool accepted;
    try {
        accepted = (!filter_ || filter_->Accepts()) && FilterAccepts();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accepted;
}

int TDeskTable::RecordCount()
{
    if (!Active())
        return 0;
    // With a filter on, the count runs the filter over the whole view, so it is much dearer than
    // the plain size.
    if (!RecordFiltered())
        return static_cast<int>(rows_.size());
    int count = 0;
    for (size_t i = 0; i < rows_.size(); ++i)
        count += RowAccepted(i) ? 1 : 0;
    return count;
}

int TDeskTable::RecNo()
{
    std::int64_t serial = ActiveSerial();
    if (!serial || State() == TDataSetState::dsInsert)
        return -1;
    int at = PositionOf(serial);
    // Counts from 1 within rows_, including rows that the filter hides.
    return at < 0 ? -1 : at + 1;
}

bool TDeskTable::GetCurrentRecord(TRecordBuffer buffer)
{
    if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size()))
        return false;
    FillBuffer(buffer, rows_[static_cast<size_t>(cur_)]);
    return true;
}

// ---- values ----

TFieldType TDeskTable::FieldTypeOfDeclared(const std::string& declared, int& size)
{
    std::string upper = rtl::text::Upper(declared);
    TFieldType type = TypeOf(upper, false);
    size = type == TFieldType::ftString ? SizeIn(upper, 255) : 0;
    return type;
}

// Nulls and empty variants both become null. A boolean held as text goes through VarToBool, while
// other forms count as true when non-zero.
Variant TDeskTable::FromStored(TFieldType type, const Variant& value, const std::string& fieldName)
{
    if (value.IsNull() || value.IsEmpty())
        return Variant::Null();
    switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return Variant(StoredToDateTime(value, fieldName));
    case TFieldType::ftBoolean:
        return value.VType() == rtl::varString ? Variant(rtl::VarToBool(value)) : Variant(rtl::VarToInt64(value) != 0);
    default: return value;
    }
}

// ---- filters ----

std::unique_ptr<IDeskFilter> TDeskTable::CompileFilter(const std::string& text)
{
    if (rtl::text::Trim(text).empty())
        return nullptr;
    if (!FilterFactory())
        DatabaseError("Фильтр по выражению недоступен: язык выражений не подключён", Name);
    return FilterFactory()(*this, text);
}

// Compiles before the text is stored, so an expression that fails leaves the previous filter and
// its text in place.
void TDeskTable::SetFilterText(const std::string& value)
{
    // Names resolve against the fields, so a text given before opening is
    // compiled when the table opens.
    if (open_)
        filter_ = CompileFilter(value);
    else if (!rtl::text::Trim(value).empty() && !FilterFactory())
        DatabaseError("Фильтр по выражению недоступен: язык выражений не подключён", Name);
    TDataSet::SetFilterText(value);
    if (Filtered())
        FilterChanged();
}

void TDeskTable::SetFiltered(bool value)
{
    if (value == Filtered())
        return;
    TDataSet::SetFiltered(value);
    FilterChanged();
}

void TDeskTable::SetOnFilterRecord(TFilterRecordEvent handler)
{
    TDataSet::SetOnFilterRecord(std::move(handler));
    if (Filtered())
        FilterChanged();
}

// Goes to the first row because the current one may now be hidden. The rows are not read again, as
// filtering happens in GetRecord.
void TDeskTable::FilterChanged()
{
    if (!open_ || !Active())
        return;
    CheckBrowseMode();
    First();
}

// The counterpart of FromStored: brings a value to the one form its column type is written in, so
// text and date values for the same day compare equal in SQL. Booleans become 1 or 0, and types
// without a case of their own are kept as text.
Variant TDeskTable::ToStored(TFieldType type, const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        return Variant::Null();
    switch (type) {
    case TFieldType::ftDate:
        return Variant(StoredDate(value.VType() == rtl::varString ? StoredToDateTime(value, "") : rtl::VarToDateTime(value)));
    case TFieldType::ftTime:
        return Variant(StoredTime(value.VType() == rtl::varString ? StoredToDateTime(value, "") : rtl::VarToDateTime(value)));
    case TFieldType::ftDateTime:
        return Variant(StoredDateTime(value.VType() == rtl::varString ? StoredToDateTime(value, "") : rtl::VarToDateTime(value)));
    case TFieldType::ftBoolean: return Variant(static_cast<long long>(rtl::VarToBool(value) ? 1 : 0));
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: return Variant(static_cast<long long>(rtl::VarToInt64(value)));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: return Variant(rtl::VarToDouble(value));
    default: return value.VType() == rtl::varString ? value : Variant(rtl::VarToStr(value));
    }
}

// Picks the buffer that field access means in the present state. Null means there is no record to
// read, which GetFieldData reports as a null value and SetFieldData as an error.
TRecordBuffer TDeskTable::CurrentBuffer() const
{
    switch (State()) {
    case TDataSetState::dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue: return ActiveBuffer();
    case TDataSetState::dsFilter: return TempBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc: return CalcBuffer();
    default: return nullptr;
    }
}

// Returns false for a null value. A null buffer asks just whether there is a value, so nothing is
// copied then.
bool TDeskTable::GetFieldData(const TField& field, void* buffer)
{
    // Relies on cur_ standing on the record being edited, which GetStateFieldValue arranges
    // beforehand.
    if (State() == TDataSetState::dsOldValue && field.FieldNo() > 0) {
        // The row as stored, before the current edit.
        if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size()))
            return false;
        Rec tmp;
        tmp.values = rows_[static_cast<size_t>(cur_)].values;
        const Variant& v = tmp.values[static_cast<size_t>(field.FieldNo() - 1)];
        if (v.IsNull())
            return false;
        if (buffer)
            TField::VariantToNative(field.DataType(), field.Size(), Variant(v), buffer, field.FieldName);
        return true;
    }
    TRecordBuffer b = CurrentBuffer();
    if (!b)
        return false;
    Rec& r = R(b);
    if (field.FieldNo() <= 0) {
        // The byte at the offset says whether a value is set, and the data starts one byte later.
        const size_t off = static_cast<size_t>(field.Offset());
        if (off >= r.calc.size() || !r.calc[off])
            return false;
        if (buffer)
            std::memcpy(buffer, &r.calc[off + 1], static_cast<size_t>(field.DataSize()));
        return true;
    }
    const Variant& v = r.values.at(static_cast<size_t>(field.FieldNo() - 1));
    if (v.IsNull() || v.IsEmpty())
        return false;
    // Blob content does not fit a native buffer, so it is merely reported as present here and read
    // through CreateBlobStream.
    if (IsBlobType(field.DataType()))
        return true;
    if (!buffer)
        return true;
    switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        std::string bytes = rtl::codec::FromUtf8(rtl::VarToStr(v));
        // Cuts the converted text to the field size and terminates it, so the buffer needs room
        // for Size + 1 bytes.
        size_t n = std::min(bytes.size(), static_cast<size_t>(field.Size()));
        std::memcpy(buffer, bytes.data(), n);
        static_cast<char*>(buffer)[n] = 0;
        return true;
    }
    case TFieldType::ftDate: {
        // The native date is a whole number of days, so the time part is cut off.
        std::int32_t days = static_cast<std::int32_t>(StoredToDateTime(v, field.FieldName).Value());
        std::memcpy(buffer, &days, sizeof days);
        return true;
    }
    case TFieldType::ftTime: {
        double t = StoredToDateTime(v, field.FieldName).Value();
        // The fraction of the day becomes milliseconds, with 0.5 added to round to the nearest. A
        // value of 45000.25 leaves 0.25, which is 21600000, or six in the morning.
        std::int32_t ms = static_cast<std::int32_t>((t - static_cast<std::int64_t>(t)) * rtl::kMsecsPerDay + 0.5);
        std::memcpy(buffer, &ms, sizeof ms);
        return true;
    }
    case TFieldType::ftDateTime: {
        double t = StoredToDateTime(v, field.FieldName).Value();
        std::memcpy(buffer, &t, sizeof t);
        return true;
    }
    default:
        TField::VariantToNative(field.DataType(), field.Size(), v, buffer, field.FieldName);
        return true;
    }
}

// Writes to the record buffer alone; the database sees the value when the record is posted. A null
// buffer sets the field to null.
void TDeskTable::SetFieldData(TField& field, const void* buffer)
{
    const TDataSetState s = State();
    if (!(s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsCalcFields ||
          s == TDataSetState::dsInternalCalc || s == TDataSetState::dsNewValue))
        DatabaseError("Dataset not in edit or insert mode", Name);
    TRecordBuffer b = CurrentBuffer();
    if (!b)
        DatabaseError("Dataset not in edit or insert mode", Name);
    Rec& r = R(b);
    if (field.FieldNo() <= 0) {
        const size_t off = static_cast<size_t>(field.Offset());
        if (off + 1 + static_cast<size_t>(field.DataSize()) > r.calc.size())
            return;
        r.calc[off] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(&r.calc[off + 1], buffer, static_cast<size_t>(field.DataSize()));
    } else {
        // While calculated fields are being computed, the data fields of the record must stay as
        // they are.
        if (s == TDataSetState::dsCalcFields)
            DatabaseError("Dataset not in edit or insert mode", Name);
        if (field.ReadOnly)
            DatabaseError(rtl::Format("Поле '%s' не может быть изменено", {field.DisplayName()}), Name);
        Variant stored = Variant::Null();
        if (buffer) {
            switch (field.DataType()) {
            case TFieldType::ftString:
            case TFieldType::ftFixedChar:
                // The scan stops at the field size, so text that fills the field needs no
                // terminator.
                stored = Variant(rtl::codec::ToUtf8(std::string_view(static_cast<const char*>(buffer),
                                                              strnlen(static_cast<const char*>(buffer),
                                                                      static_cast<size_t>(field.Size())))));
                break;
            case TFieldType::ftDate: {
                std::int32_t days;
                std::memcpy(&days, buffer, sizeof days);
                stored = Variant(StoredDate(rtl::TDateTime(days)));
                break;
            }
            case TFieldType::ftTime: {
                std::int32_t ms;
                std::memcpy(&ms, buffer, sizeof ms);
                stored = Variant(StoredTime(rtl::TDateTime(ms / rtl::kMsecsPerDay)));
                break;
            }
            case TFieldType::ftDateTime: {
                double t;
                std::memcpy(&t, buffer, sizeof t);
                stored = Variant(StoredDateTime(rtl::TDateTime(t)));
                break;
            }
            default:
                stored = ToStored(field.DataType(), TField::NativeToVariant(field.DataType(), field.Size(), buffer));
                break;
            }
        }
        r.values.at(static_cast<size_t>(field.FieldNo() - 1)) = stored;
    }
    // Values written while calculating do not announce a change; other writes do.
    if (s != TDataSetState::dsCalcFields && s != TDataSetState::dsInternalCalc)
        DataEvent(TDataEvent::deFieldChange, &field);
}

Variant TDeskTable::GetStateFieldValue(TDataSetState state, const TField& field)
{
    // An old value exists only during an edit. The cursor is first moved to the active record
    // because GetFieldData reads the old value from the row at cur_.
    if (state == TDataSetState::dsOldValue) {
        if (State() != TDataSetState::dsEdit)
            return Variant();
        UpdateCursorPos();
    }
    return TDataSet::GetStateFieldValue(state, field);
}

namespace {

// Blob values live in the record buffer as one string Variant; a write
// stream puts its content back when it is destroyed.
class BlobStream : public rtl::TMemoryStream {
public:
    // A null target makes a read stream. Otherwise target points into a record buffer, so the
    // stream must be destroyed before that buffer is refilled or freed.
    BlobStream(std::string initial, Variant* target, std::function<void()> changed)
        : rtl::TMemoryStream(initial), target_(target), changed_(std::move(changed))
    {
    }
    ~BlobStream() override
    {
        // The write-back happens here, so the new content is not in the record until the stream is
        // gone. Empty content is stored as null.
        if (!target_)
            return;
        *target_ = Size() == 0 ? Variant::Null() : Variant(std::string(Memory(), static_cast<size_t>(Size())));
        // The handler may raise, and an exception must not leave a destructor.
        try {
            changed_();
        } catch (...) {
        }
    }

private:
    Variant* target_;
    std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<rtl::TStream> TDeskTable::CreateBlobStream(TField& field, TBlobStreamMode mode)
{
    if (field.FieldNo() <= 0 || !field.IsBlob())
        DatabaseError("Field '" + field.FieldName + "' is not a blob field", Name);
    const bool write = mode != TBlobStreamMode::bmRead;
    if (write && State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert)
        DatabaseError("Dataset not in edit or insert mode", Name);
    TRecordBuffer b = CurrentBuffer();
    // With no current record the caller still gets a stream, which is empty and writes nothing
    // back.
    if (!b)
        return std::make_unique<BlobStream>(std::string(), nullptr, nullptr);
    Variant& v = R(b).values.at(static_cast<size_t>(field.FieldNo() - 1));
    std::string content = v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
    if (!write)
        return std::make_unique<BlobStream>(content, nullptr, nullptr);
    // Write mode starts empty and replaces the content, while read-write starts from what is
    // there. The callback holds the table and the field by reference, so both must outlive the
    // stream.
    auto stream = std::make_unique<BlobStream>(mode == TBlobStreamMode::bmWrite ? std::string() : content, &v,
                                               [this, &field] { DataEvent(TDataEvent::deFieldChange, &field); });
    return stream;
}

// ---- writing ----

void TDeskTable::InternalAddRecord(TRecordBuffer buffer, bool)
{
    if (cached_)
        DatabaseError("Cached updates take edits only", Name);
    Rec& r = R(buffer);
    std::string cols, marks;
    std::vector<Variant> params;
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Leaving null columns out of the statement lets their defaults and the counter take
        // effect. With nothing filled in, SQLite needs the DEFAULT VALUES form.
        if (r.values[i].IsNull() || r.values[i].IsEmpty())
            continue;
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(columns_[i]);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(r.values[i]);
    }
    std::string sql = cols.empty() ? "INSERT INTO " + QuoteIdent(TableName) + " DEFAULT VALUES"
                                   : "INSERT INTO " + QuoteIdent(TableName) + " (" + cols + ") VALUES (" + marks + ")";
    TDeskExecResult done = connection_.Exec(sql, params);
    std::vector<Variant> identity;
    // A rowid is known only after the insert, while a key without rowid is already in the buffer.
    if (rowidTable_)
        identity.push_back(Variant(static_cast<long long>(done.LastInsertId)));
    else
        identity = IdentityFromValues(r.values);
    std::int64_t serial = SerialOf(identity);
    Reload(serial);
}

void TDeskTable::InternalPost()
{
    Rec& r = R(ActiveBuffer());
    if (State() == TDataSetState::dsInsert) {
        InternalAddRecord(ActiveBuffer(), false);
        return;
    }
    int at = PositionOf(r.serial);
    if (at < 0)
        DatabaseError("Record not found", Name);
    Row& row = rows_[static_cast<size_t>(at)];
    if (cached_) {
        // The row keeps its old identity, which the later UPDATE needs to find it. Keying by
        // serial means a second edit of the same record replaces the first.
        row.values = r.values;
        pending_[row.serial] = row;
        return;
    }
    WriteRow(row, r.values);
    // Copied out before the reload, because row refers into rows_. Without a rowid the edit may
    // have changed the key, so the identity comes from the new values.
    std::vector<Variant> identity = rowidTable_ ? row.identity : IdentityFromValues(r.values);
    Reload(SerialOf(identity));
}

// Writes the whole row apart from read-only columns, not just what changed. The identity values
// follow the column values because the WHERE marks come last.
void TDeskTable::WriteRow(const Row& row, const std::vector<Variant>& values)
{
    std::string sets;
    std::vector<Variant> params;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (FieldDefs()[static_cast<int>(i)].ReadOnly)
            continue;
        sets += (sets.empty() ? "" : ", ") + QuoteIdent(columns_[i]) + " = ?";
        params.push_back(values[i]);
    }
    if (sets.empty())
        return;
    params.insert(params.end(), row.identity.begin(), row.identity.end());
    TDeskExecResult done = connection_.Exec("UPDATE " + QuoteIdent(TableName) + " SET " + sets + " WHERE " + IdentityWhere(), params);
    // No affected row means the record no longer exists under its old identity, so the edit is
    // reported instead of being lost in silence.
    if (done.RowsAffected == 0)
        throw EDBEngineError("Запись была удалена другим пользователем", 8708);
}

void TDeskTable::SetCachedUpdates(bool on)
{
    if (on == cached_)
        return;
    // Runs while cached_ still has its old value, so an open edit is posted the old way: to the
    // database when switching on, into pending_ when switching off. Switching off then discards
    // what is pending.
    if (Active())
        CheckBrowseMode();
    if (!on)
        CancelUpdates();
    cached_ = on;
}

void TDeskTable::ApplyUpdates()
{
    if (Active())
        CheckBrowseMode();
    if (pending_.empty())
        return;
    {
        // The edits are written in one transaction. If a row fails, the code below is not reached
        // and pending_ still holds the edits.
        TDeskTransaction transaction(connection_);
        for (const auto& [serial, row] : pending_)
            WriteRow(row, row.values);
        transaction.Commit();
    }
    // Emptied before the reload, which would otherwise lay the cached values over the rows just
    // read.
    pending_.clear();
    if (open_)
        Reload(ActiveSerial());
}

// Drops an open edit and the cached ones, then rereads the rows so the stored values show again.
// With nothing pending, the view is not reloaded.
void TDeskTable::CancelUpdates()
{
    if (Active() && (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert))
        Cancel();
    if (pending_.empty())
        return;
    pending_.clear();
    if (open_) {
        Reload(ActiveSerial());
        Resync(TResyncMode::Normal);
    }
}

void TDeskTable::InternalDelete()
{
    if (cached_)
        DatabaseError("Cached updates take edits only", Name);
    if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size()))
        DatabaseError("Record not found", Name);
    // A reference into rows_, valid only until the reload below. Passing 0 there keeps the old
    // position, so the next row becomes current.
    const Row& row = rows_[static_cast<size_t>(cur_)];
    connection_.Exec("DELETE FROM " + QuoteIdent(TableName) + " WHERE " + IdentityWhere(), row.identity);
    Reload(0);
}

// ---- whole table ----

bool TDeskTable::Exists()
{
    TDeskRows r = connection_.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                                    {Variant(TableName)});
    return !r.Rows.empty();
}

// Deletes the rows of the whole table, not just those in the current range, filter or master link.
void TDeskTable::EmptyTable()
{
    if (Active())
        CheckBrowseMode();
    connection_.Exec("DELETE FROM " + QuoteIdent(TableName));
    if (open_) {
        Reload(0);
        First();
    }
}

}  // namespace db
