// The desktop query data set.
#include "data/db/desk_query.h"

#include <algorithm>

#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using db::TFieldType;
using rtl::Variant;

namespace {

// Longest string field kept inline; longer texts become memo fields.
constexpr int kMaxInlineString = 255;

// Field names must be unique because fields are later matched to columns by name. A clash gets the
// first free number: three columns called ID become ID, ID_1 and ID_2.
std::string UniqueName(const db::TFieldDefs& defs, std::string name, int position)
{
    // position counts from zero, so an unnamed third column becomes COLUMN3.
    if (name.empty())
        name = "COLUMN" + std::to_string(position + 1);
    if (defs.IndexOf(name) < 0)
        return name;
    for (int n = 1;; ++n) {
        std::string candidate = name + "_" + std::to_string(n);
        if (defs.IndexOf(candidate) < 0)
            return candidate;
    }
}

// The type the values of one column have, for a column without a
// declared type.
TFieldType TypeFromValues(const db::TDeskRows& rows, size_t column, int& size)
{
    // One pass collects which kinds of value occur; the checks after the loop then pick the type
    // that can hold them all, in the order bytes, text, float, integer. A column of 1 and 2.5 is a
    // float field, and a single value that is not UTF-8 makes the whole column a blob. Nulls have
    // no say.
    bool sawInt = false, sawFloat = false, sawText = false, sawBytes = false;
    bool wide = false;
    size = 0;
    for (const auto& row : rows.Rows) {
        const Variant& v = row[column];
        switch (v.VType()) {
        case rtl::varEmpty:
        case rtl::varNull: break;
        case rtl::varInt64:
        case rtl::varInteger:
            sawInt = true;
            // The widest value decides: 2147483647 still fits ftInteger, while 2147483648 anywhere
            // in the column makes it ftLargeint.
            wide = wide || v.IntValue() < INT32_MIN || v.IntValue() > INT32_MAX;
            break;
        case rtl::varDouble: sawFloat = true; break;
        default: {
            std::string s = rtl::VarToStr(v);
            if (!rtl::codec::IsValidUtf8(s)) {
                sawBytes = true;
            } else {
                sawText = true;
                size = std::max(size, static_cast<int>(rtl::text::Length(s)));
            }
        }
        }
    }
    if (sawBytes)
        return TFieldType::ftBlob;
    if (sawText) {
        // A column holding only empty strings still gets a size of 1.
        size = std::max(size, 1);
        return size > kMaxInlineString ? TFieldType::ftMemo : TFieldType::ftString;
    }
    if (sawFloat)
        return TFieldType::ftFloat;
    if (sawInt)
        return wide ? TFieldType::ftLargeint : TFieldType::ftInteger;
    // Reached when there are no rows or only nulls, which includes the LIMIT 0 probe in
    // FetchFieldDefs.
    size = kMaxInlineString;  // nothing to go by: a text column
    return TFieldType::ftString;
}

int LongestText(const db::TDeskRows& rows, size_t column)
{
    int longest = 0;
    for (const auto& row : rows.Rows) {
        const Variant& v = row[column];
        if (v.VType() == rtl::varString)
            longest = std::max(longest, static_cast<int>(rtl::text::Length(v.StrValue())));
    }
    return longest;
}

// An INTEGER column may hold values past 32 bits (SQLite's integers are
// 64-bit); such a column is read as a 64-bit field rather than cut.
bool NeedsInt64(const db::TDeskRows& rows, size_t column)
{
    for (const auto& row : rows.Rows) {
        const Variant& v = row[column];
        if (v.VType() == rtl::varInt64 && (v.IntValue() < INT32_MIN || v.IntValue() > INT32_MAX))
            return true;
    }
    return false;
}

}  // namespace

// The connection is held by reference, so it must outlive the query.
TDeskQuery::TDeskQuery(db::IDeskConnection& connection) : connection_(connection) {}

TDeskQuery::~TDeskQuery()
{
    // Close runs here rather than being left to the base destructor, because virtual calls made
    // there would no longer reach this class's overrides. Exceptions are swallowed, since one
    // leaving a destructor would end the program.
    BeginDestroy();
    try {
        Close();
    } catch (...) {
    }
}

void TDeskQuery::SetSQL(const std::string& text)
{
    // The rows belong to the old text, so they go first. UnPrepare must follow too, or Prepare
    // would return early and the old translation would run.
    Close();
    sql_ = text;
    UnPrepare();
    FieldDefs().Clear();
    db::TParams fresh;
    if (ParamCheck) {
        positional_ = fresh.ParseSQL(text, true);
        markerNames_ = db::ExtractParamNames(text);
        // Values are copied from the old list by AssignValues before that list is replaced below.
        fresh.AssignValues(params_);
    } else {
        positional_ = text;
        // With no marker names BoundValues returns an empty list, so colons in the text stay as
        // written.
        markerNames_.clear();
    }
    params_ = std::move(fresh);
}

void TDeskQuery::Prepare()
{
    if (prepared_)
        return;
    // Parameter values play no part in the translation, so they may change between runs without
    // preparing again. If translation fails or gives more than one step, prepared_ stays false and
    // the next call tries again.
    std::vector<db::DeskSql::Step> steps = db::DeskSql::Translate(positional_);
    if (steps.size() != 1 || steps[0].Sql.empty())
        throw db::EDatabaseError("Запрос должен состоять из одной команды SQL");
    translated_ = steps[0].Sql;
    prepared_ = true;
}

std::string TDeskQuery::RunnableText()
{
    if (rtl::text::Trim(sql_).empty())
        db::DatabaseError("Не задан текст SQL-запроса", Name);
    Prepare();
    return translated_;
}

std::vector<Variant> TDeskQuery::BoundValues() const
{
    std::vector<Variant> values;
    values.reserve(markerNames_.size());
    for (const std::string& name : markerNames_) {
        const db::TParam* p = params_.FindParam(name);
        // A marker without a parameter or without a value is bound as null, which keeps the later
        // values lined up with their "?" marks.
        if (!p || p->IsNull()) {
            values.push_back(Variant::Null());
            continue;
        }
        switch (p->DataType) {
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: values.push_back(db::TDeskTable::ToStored(p->DataType, p->Value())); break;
        default: values.push_back(p->Value());
        }
    }
    return values;
}

std::int64_t TDeskQuery::ExecSQL()
{
    // Execution passes positional_, not translated_, because Prepare accepts only a single step.
    // If the statement fails, rowsAffected_ keeps the earlier count.
    if (rtl::text::Trim(sql_).empty())
        db::DatabaseError("Не задан текст SQL-запроса", Name);
    // DeskSql runs multi-step translations (a column drop, an index with
    // its metadata) in one transaction.
    rowsAffected_ = db::DeskSql::Execute(connection_, positional_, BoundValues());
    return rowsAffected_;
}

void TDeskQuery::FetchFieldDefs()
{
    if (FieldDefs().Updated())
        return;
    const std::string text = RunnableText();
    db::TDeskRows rows;
    try {
        // Wrapping the select yields column names and declared types without rows: SELECT A FROM T
        // runs as SELECT * FROM (SELECT A FROM T) LIMIT 0. The markers are still inside, so the
        // values are bound here as well.
        rows = connection_.Query("SELECT * FROM (" + text + ") LIMIT 0", BoundValues());
    } catch (const db::EDatabaseError&) {
        // Not a plain select (a PRAGMA, a WITH ... clause SQLite will not
        // nest): read its result once.
        rows = connection_.Query(text, BoundValues());
    }
    DefsFromRows(rows, FieldDefs());
}

void TDeskQuery::DefsFromRows(const db::TDeskRows& rows, db::TFieldDefs& defs)
{
    defs.Clear();
    for (size_t i = 0; i < rows.Columns.size(); ++i) {
        // DeclTypes may be shorter than Columns; a missing entry counts as undeclared.
        const std::string declared = i < rows.DeclTypes.size() ? rows.DeclTypes[i] : std::string();
        int size = 0;
        TFieldType type;
        if (!declared.empty()) {
            type = db::TDeskTable::FieldTypeOfDeclared(declared, size);
            // SQLite does not enforce declared lengths, so the size grows to the longest text
            // found: VARCHAR(10) holding 14 characters gives a field of 14.
            if (type == TFieldType::ftString)
                size = std::max(size, LongestText(rows, i));
            if (type == TFieldType::ftInteger && NeedsInt64(rows, i))
                type = TFieldType::ftLargeint;
        } else {
            type = TypeFromValues(rows, i, size);
        }
        // Definitions are added in column order, one for each column. InternalFillRecords relies
        // on this when it uses a definition's index as the column index.
        defs.Add(UniqueName(defs, rows.Columns[i], static_cast<int>(i)), type,
                 db::IsStringType(type) ? size : 0);
    }
    defs.SetUpdated(true);
}

void TDeskQuery::InternalOpen()
{
    // The result is held in pending_ while the base class opens, so that definitions and records
    // come from the same single run of the statement. It is dropped on success and failure alike,
    // and havePending_ tells the other overrides whether it is there.
    pending_ = connection_.Query(RunnableText(), BoundValues());
    havePending_ = true;
    try {
        TCustomMemTable::InternalOpen();
    } catch (...) {
        havePending_ = false;
        pending_ = {};
        throw;
    }
    havePending_ = false;
    pending_ = {};
}

void TDeskQuery::InternalClose() { TCustomMemTable::InternalClose(); }

void TDeskQuery::InternalInitFieldDefs()
{
    // Fields that already exist take precedence over the shape of the result.
    if (FieldCount() > 0) {
        TCustomMemTable::InternalInitFieldDefs();
        return;
    }
    if (havePending_)
        DefsFromRows(pending_, FieldDefs());
    else
        FetchFieldDefs();
}

void TDeskQuery::InternalFillRecords()
{
    if (!havePending_)
        return;
    // Which result column feeds each field (by name; fields the result
    // lacks stay null).
    std::vector<std::pair<db::TField*, int>> map;
    for (int i = 0; i < FieldCount(); ++i) {
        db::TField& f = Fields(i);
        if (!f.IsDataField())
            continue;
        int def = FieldDefs().IndexOf(f.FieldName);
        if (def >= 0 && static_cast<size_t>(def) < pending_.Columns.size())
            map.emplace_back(&f, def);
    }
    BeginFill();
    try {
        for (const auto& row : pending_.Rows) {
            AppendFillRow();
            // The count taken right after the append serves as the number of the new row.
            const int rowNo = GetRowCount();
            for (auto& [field, column] : map) {
                const Variant& stored = row[static_cast<size_t>(column)];
                if (stored.IsNull())
                    continue;
                SetRowField(rowNo, field->FieldName,
                            db::TDeskTable::FromStored(field->DataType(), stored, field->FieldName));
            }
        }
    } catch (...) {
        // BeginFill is matched by EndFill on the error path too, before the exception goes on to
        // InternalOpen.
        EndFill();
        throw;
    }
    EndFill();
}

void TDeskQuery::DoBeforeInsert() { db::DatabaseError("Результат запроса доступен только для чтения", Name); }
void TDeskQuery::DoBeforeEdit() { db::DatabaseError("Результат запроса доступен только для чтения", Name); }
void TDeskQuery::DoBeforeDelete() { db::DatabaseError("Результат запроса доступен только для чтения", Name); }

}  // namespace data
