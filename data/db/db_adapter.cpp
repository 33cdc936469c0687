// The adapter base, the global adapter, its free functions, the adapter's
// SQL command and the table reference.
#include "data/db/db_adapter.h"

#include <atomic>

#include "core/base/convert/variant_helpers.h"
#include "data/db/record_set_provider.h"
#include "data/db/vcl_db_adapter.h"
#include "platform/db/db_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

[[noreturn]] void Abstract() { throw rtl::Exception("Abstract error"); }

std::atomic<TDbAdapter*>& Global()
{
    static std::atomic<TDbAdapter*> adapter{nullptr};
    return adapter;
}

TDbAdapter& A()
{
    TDbAdapter* a = Global().load();
    if (!a) throw rtl::Exception("Адаптер базы данных не задан");
    return *a;
}

std::string Pad(int value, int width)
{
    std::string s = std::to_string(value);
    return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

const char kNoLiteral[] = "Unable to convert to SQL literal";

std::string PairName(const core::TVarRec& r) { return core::VarRecToStr(r); }

}  // namespace

// ---------------------------------------------------------------------------
// TDbiSqlCommand

TDbiSqlCommand::TDbiSqlCommand(TDbAdapter& adapter, std::string tableName)
    : TSqlCommand(std::move(tableName)), adapter_(adapter)
{
}

std::string TDbiSqlCommand::BoolValStr(std::string_view, bool value) { return adapter_.BoolToSQL(value); }

std::string TDbiSqlCommand::DateTimeLiteral(std::string_view, rtl::TDateTime value)
{
    return adapter_.DateTimeToSQL(value, true);
}

std::string TDbiSqlCommand::QuoteFieldName(std::string_view tableName, std::string_view fieldName)
{
    return adapter_.QuoteFieldName(tableName, fieldName);
}

bool TDbiSqlCommand::Exists(std::string_view condition) { return adapter_.ExistsInTable(TableName(), condition); }

void TDbiSqlCommand::ExecSQL(std::string_view sql) { adapter_.ExecTableSQL(TableName(), sql); }

// ---------------------------------------------------------------------------
// TDbAdapter

std::string TDbAdapter::QuoteFieldName(std::string_view, std::string_view field) { return std::string(field); }
std::string TDbAdapter::QuoteTableName(std::string_view table) { return std::string(table); }
std::int16_t TDbAdapter::DbKind() { Abstract(); }
TQuery TDbAdapter::NewQuery(std::string_view) { Abstract(); }
void TDbAdapter::PrepareQuery(TQuery) { Abstract(); }
void TDbAdapter::SetQueryParams(TQuery, TRecordSet&) { Abstract(); }
void TDbAdapter::SetQueryParam(TQuery, std::string_view, const rtl::Variant&) { Abstract(); }
std::int32_t TDbAdapter::ExecQuery(TQuery) { Abstract(); }
void TDbAdapter::FreeQuery(TQuery) { Abstract(); }

void TDbAdapter::ExecSQL(std::string_view sql) { (void)ExecSQLCount(sql); }

void TDbAdapter::ExecSQLStatement(std::string_view sql) { ExecSQL(sql); }

std::int32_t TDbAdapter::ExecSQLCount(std::string_view sql)
{
    TQuery q = NewQuery(sql);
    std::int32_t n = 0;
    try {
        n = ExecQuery(q);
    } catch (...) {
        FreeQuery(q);
        throw;
    }
    FreeQuery(q);
    return n;
}

void TDbAdapter::ExecSQLList(const std::vector<std::string>& sqls)
{
    for (const std::string& s : sqls) ExecSQL(s);
}

void TDbAdapter::ExecSQLStatementList(const std::vector<std::string>& sqls)
{
    for (const std::string& s : sqls) ExecSQLStatement(s);
}

void TDbAdapter::ExecModifySQL(std::string_view sql) { ExecSQL(sql); }
void TDbAdapter::ExecTableSQL(std::string_view, std::string_view sql) { ExecModifySQL(sql); }
void TDbAdapter::ExecProc(std::string_view, TRecordSet&) { Abstract(); }
void TDbAdapter::ExecSQLScript(std::string_view) { NotImplemented("ExecSQLScript"); }
db::TDataSet* TDbAdapter::OpenQuery(std::string_view) { Abstract(); }
db::TDataSet* TDbAdapter::OpenQueryForward(std::string_view sql) { return OpenQuery(sql); }
void TDbAdapter::PrepareDataSet(db::TDataSet*) { Abstract(); }
void TDbAdapter::SetDataSetParams(db::TDataSet*, TRecordSet&) { Abstract(); }
void TDbAdapter::SetDataSetParam(db::TDataSet*, std::string_view, const rtl::Variant&) { Abstract(); }
void TDbAdapter::FreeDataSet(db::TDataSet*) { Abstract(); }
void TDbAdapter::OpenDataSet(db::TDataSet*) { Abstract(); }
void TDbAdapter::CloseDataSet(db::TDataSet*) { Abstract(); }

void TDbAdapter::OpenRowset(std::string_view, rtl::IntfPtr<rtl::IInterface>& rowset)
{
    rowset.Reset();
    NotImplemented("OpenRowset");
}

std::unique_ptr<TArrayRecordSet> TDbAdapter::OpenRecordSet(std::string_view sql)
{
    auto rs = std::make_unique<TArrayRecordSet>();
    FillRecordSet(*rs, sql);  // a failure frees the set on the way out
    return rs;
}

void TDbAdapter::FillRecordSet(TArrayRecordSet&, std::string_view) { Abstract(); }

void TDbAdapter::FreeRecordSet(std::unique_ptr<TArrayRecordSet>& recordSet) { recordSet.reset(); }

rtl::IntfPtr<IRecordSetProvider> TDbAdapter::OpenRecordSetProvider(std::string_view sql)
{
    std::unique_ptr<TArrayRecordSet> rs = OpenRecordSet(sql);
    TRecordSetProviderImpl* p = TRecordSetProviderImpl::Create(rs->FieldNames(), rs->Rows());
    return rtl::IntfPtr<IRecordSetProvider>(p->Provider());
}

void TDbAdapter::WriteBlob(std::string_view, std::string_view, std::int64_t, rtl::TStream*, std::string_view)
{
    Abstract();
}

bool TDbAdapter::ReadBlob(rtl::TStream&, std::string_view, std::string_view, std::string_view) { Abstract(); }

void TDbAdapter::RollbackIfActive()
{
    if (InTransaction()) Rollback();
}

bool TDbAdapter::RunInTransaction(TTxProc2 proc, void* userData, void* arg)
{
    EnterTransaction();
    bool ok = false;
    try {
        ok = proc(userData, arg);
    } catch (...) {
        Rollback();
        throw;
    }
    if (ok) Commit();
    else Rollback();
    return ok;
}

bool TDbAdapter::RunInTransaction(TTxProc1 proc, void* userData)
{
    EnterTransaction();
    bool ok = false;
    try {
        ok = proc(userData);
    } catch (...) {
        Rollback();
        throw;
    }
    if (ok) Commit();
    else Rollback();
    return ok;
}

void TDbAdapter::SelectTableValues(std::string_view, std::string_view, rtl::Variant&, std::string_view) { Abstract(); }

void TDbAdapter::SelectValue(std::string_view sql, rtl::Variant& value)
{
    rtl::Variant row;
    SelectRowOrNull(sql, row);
    if (row.IsNull() || row.IsEmpty()) {
        value = rtl::Variant::Null();
        return;
    }
    if (rtl::VarArrayHighBound(row) - rtl::VarArrayLowBound(row) + 1 > 1)
        throw rtl::Exception("SelectValue вызвано на многополевом запросе");
    value = rtl::VarArrayGet(row, rtl::VarArrayLowBound(row));
}

void TDbAdapter::SelectTableValue(std::string_view table, std::string_view field, rtl::Variant& value,
                                  std::string_view where)
{
    SelectValue(WithWhere("select " + std::string(field) + " from " + std::string(table), where), value);
}

bool TDbAdapter::ExistsSQL(std::string_view) { Abstract(); }

bool TDbAdapter::ExistsInTable(std::string_view table, std::string_view where)
{
    return ExistsSQL(WithWhere("select * from " + std::string(table), where));
}

void TDbAdapter::LoadMemTable(TCustomMemTable&, std::string_view, bool) { Abstract(); }
void TDbAdapter::UpdateDataSetFromSQL(db::TDataSet&, std::string_view, std::string_view, std::string_view)
{
    Abstract();
}
void TDbAdapter::LoadMemTableAndStructure(TCustomMemTable&, std::string_view) { Abstract(); }
void TDbAdapter::SelectRowOrNull(std::string_view, rtl::Variant&) { Abstract(); }
void TDbAdapter::SelectFirstRow(std::string_view, rtl::Variant&) { Abstract(); }
void TDbAdapter::SelectColumn(std::string_view, rtl::Variant&) { Abstract(); }
bool TDbAdapter::IsKeyViolation(const std::exception&) { Abstract(); }

void TDbAdapter::ClearTable(std::string_view table) { ExecTableSQL(table, "delete from " + std::string(table)); }

std::string TDbAdapter::DateToSQL(rtl::TDateTime date)
{
    const rtl::DateParts d = rtl::DecodeDate(date);
    return "'" + Pad(d.year, 4) + "-" + Pad(d.month, 2) + "-" + Pad(d.day, 2) + "'";
}

std::string TDbAdapter::DateTimeToSQL(rtl::TDateTime value, bool withMilliseconds)
{
    return data::DateTimeToSQL(withMilliseconds, value);
}

bool TDbAdapter::TableExists(std::string_view) { Abstract(); }
bool TDbAdapter::FieldExists(std::string_view, std::string_view) { Abstract(); }
std::int32_t TDbAdapter::GetFieldSize(std::string_view, std::string_view) { Abstract(); }
void TDbAdapter::ResizeField(std::string_view, std::string_view, std::int32_t) { NotImplemented("ResizeField"); }

std::vector<std::string> TDbAdapter::GetFieldNames(std::string_view table)
{
    std::unique_ptr<TArrayRecordSet> rs = OpenRecordSet("select * from " + QuoteTableName(table) + " where 1 = 0");
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < rs->GetFieldCount(); ++i) names.push_back(rs->GetFieldName(i));
    FreeRecordSet(rs);
    return names;
}

std::unique_ptr<TDbiSqlCommand> TDbAdapter::NewSqlCommand(std::string_view table)
{
    return std::make_unique<TDbiSqlCommand>(*this, std::string(table));
}

void TDbAdapter::LoadMemTableStructure(TCustomMemTable&, std::string_view) { Abstract(); }
void TDbAdapter::FillMemTable(TCustomMemTable&, std::string_view) { Abstract(); }

std::string TDbAdapter::ExpandTableSelect(std::string_view text)
{
    for (unsigned char c : text) {
        if (c <= 32) return std::string(text);
    }
    return "select * from " + std::string(text);
}

std::string TDbAdapter::WithWhere(std::string sql, std::string_view where)
{
    if (!where.empty())
        sql += " where " + std::string(where);
    return sql;
}

std::string TDbAdapter::FieldListToSQL(std::string_view fields)
{
    std::string s(fields);
    for (char& c : s) {
        if (c == ';') c = ',';
    }
    return s;
}

void TDbAdapter::NotImplemented(std::string_view operation) const
{
    throw rtl::Exception(ClassName() + "." + std::string(operation) + "() is not implemented");
}

TDbAdapter* GlobalDbAdapter() { return Global().load(); }
void SetGlobalDbAdapter(TDbAdapter* adapter) { Global().store(adapter); }

// ---------------------------------------------------------------------------
// FormatSQL

namespace {

constexpr std::int64_t kMaxSqlFormatNumber = 9999;

const rtl::FormatSettings& SqlFormatSettings()
{
    static const rtl::FormatSettings settings = [] {
        rtl::FormatSettings s;
        s.decimalSeparator = ".";
        s.thousandSeparator = "";
        return s;
    }();
    return settings;
}

// Fills in one directive starting at format[pos] ("%..."): pos moves past
// it, next is the argument counter Format keeps.
std::string FillDirective(std::string_view format, size_t& pos, std::span<const rtl::FormatArg> args, size_t& next)
{
    const size_t start = pos;
    ++pos;  // "%"
    auto missing = [&]() -> std::string {
        throw rtl::EConvertError("No argument for format '" + std::string(format.substr(start, pos - start)) + "'");
    };
    auto takeInt = [&]() -> std::int64_t {
        if (next >= args.size())
            missing();
        const auto& v = args[next++].Get();
        if (const auto* i = std::get_if<std::int64_t>(&v))
            return *i;
        if (const auto* u = std::get_if<std::uint64_t>(&v))
            return static_cast<std::int64_t>(*u);
        throw rtl::EConvertError("Format '" + std::string(format.substr(start)) +
                                 "' invalid or incompatible with argument");
    };
    auto invalid = [&]() {
        throw rtl::EConvertError("Format '" + std::string(format.substr(start)) +
                                 "' invalid or incompatible with argument");
    };
    // Widths, precisions and indexes beyond any statement's need are
    // refused rather than turned into huge texts.
    auto number = [&](std::string& out) {
        if (pos < format.size() && format[pos] == '*') {
            ++pos;
            const std::int64_t v = takeInt();
            if (v < -kMaxSqlFormatNumber || v > kMaxSqlFormatNumber)
                invalid();
            out += std::to_string(v);
            return;
        }
        const size_t from = out.size();
        while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
            out += format[pos++];
            if (out.size() - from > 4)
                invalid();
        }
    };
    // [index ":"]
    std::string first;
    number(first);
    std::string directive = "%";
    if (pos < format.size() && format[pos] == ':') {
        ++pos;
        next = first.empty() ? 0 : static_cast<size_t>(std::stoul(first));
        first.clear();
    }
    if (first.empty()) {
        if (pos < format.size() && format[pos] == '-')
            directive += format[pos++];
        number(directive);
    } else {
        directive += first;
    }
    if (pos < format.size() && format[pos] == '.') {
        directive += format[pos++];
        number(directive);
    }
    if (pos >= format.size())
        invalid();
    directive += format[pos++];
    if (next >= args.size())
        missing();
    return rtl::Format(directive, {args[next++]}, SqlFormatSettings());
}

}  // namespace

std::string FormatSQL(std::string_view format, std::span<const rtl::FormatArg> args)
{
    std::string out;
    std::string literal;
    bool quoted = false;
    size_t next = 0;
    for (size_t pos = 0; pos < format.size();) {
        const char c = format[pos];
        std::string& target = quoted ? literal : out;
        if (c == '%' && pos + 1 < format.size() && format[pos + 1] == '%') {
            target += '%';
            pos += 2;
        } else if (c == '%') {
            target += FillDirective(format, pos, args, next);
        } else if (c == '\'' && quoted && pos + 1 < format.size() && format[pos + 1] == '\'') {
            literal += '\'';
            pos += 2;
        } else if (c == '\'') {
            if (quoted) {
                out += SqlStringLiteral(literal, false);
                literal.clear();
            }
            quoted = !quoted;
            ++pos;
        } else {
            target += c;
            ++pos;
        }
    }
    if (quoted)
        throw db::EDatabaseError("Незакрытая строка в шаблоне SQL: " + std::string(format));
    return out;
}

// ---------------------------------------------------------------------------
// Free functions

namespace dbx {

void ExecSQL(std::string_view sql) { A().ExecSQL(sql); }
std::int32_t ExecSQLCount(std::string_view sql) { return A().ExecSQLCount(sql); }
void ExecTableSQL(std::string_view table, std::string_view sql) { A().ExecTableSQL(table, sql); }
void SelectTableValues(std::string_view table, std::string_view fields, std::string_view where, rtl::Variant& value)
{
    A().SelectTableValues(table, fields, value, where);
}
void SelectTableValue(std::string_view table, std::string_view field, std::string_view where, rtl::Variant& value)
{
    A().SelectTableValue(table, field, value, where);
}
bool ExistsInTable(std::string_view table, std::string_view where) { return A().ExistsInTable(table, where); }
bool ExistsSQL(std::string_view sql) { return A().ExistsSQL(sql); }
bool TableHasRows(std::string_view table) { return ExistsInTable(table, ""); }
bool TableIsEmpty(std::string_view table) { return !TableHasRows(table); }

double SelectSum(std::string_view table, std::string_view expression, std::string_view where)
{
    rtl::Variant v;
    SelectTableValue(table, "sum(" + std::string(expression) + ")", where, v);
    return core::nvl(v, 0.0);
}

std::int32_t SelectMax(std::string_view table, std::string_view expression, std::string_view where)
{
    rtl::Variant v;
    SelectTableValue(table, "max(" + std::string(expression) + ")", where, v);
    return core::invl(v, 0);
}

void SelectRowOrNull(std::string_view sql, rtl::Variant& row) { A().SelectRowOrNull(sql, row); }
void SelectValue(std::string_view sql, rtl::Variant& value) { A().SelectValue(sql, value); }

std::int32_t SelectInt(std::string_view sql, std::int32_t def)
{
    rtl::Variant v;
    SelectValue(sql, v);
    return core::invl(v, def);
}

bool SelectBool(std::string_view sql, bool def)
{
    rtl::Variant v;
    SelectValue(sql, v);
    return core::bnvl(v, def);
}

double SelectFloat(std::string_view sql, double def)
{
    rtl::Variant v;
    SelectValue(sql, v);
    return core::nvl(v, def);
}

void UpdateTable(std::string_view table, std::string_view assignments, std::string_view where)
{
    ExecTableSQL(table, TDbAdapter::WithWhere("update " + std::string(table) + " set " + std::string(assignments), where));
}

void InsertIntoTableSQL(std::string_view tableAndFields, std::string_view values)
{
    std::string table, fieldPart;
    const auto open = tableAndFields.find('(');
    if (open != std::string_view::npos) {
        table = rtl::text::Trim(tableAndFields.substr(0, open));
        fieldPart = rtl::text::Trim(tableAndFields.substr(open));
    } else {
        table = rtl::text::Trim(tableAndFields);
    }
    TDbAdapter& a = A();
    a.ExecTableSQL(table, "insert into " + a.QuoteTableName(table) + fieldPart + " values (" + std::string(values) + ")");
}

void DeleteFromTable(std::string_view table, std::string_view where)
{
    ExecTableSQL(table, TDbAdapter::WithWhere("delete from " + std::string(table), where));
}

void ClearTable(std::string_view table) { A().ClearTable(table); }
void LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool append) { A().LoadMemTable(memTable, sql, append); }
void LoadMemTableAndStructure(TCustomMemTable& memTable, std::string_view sql)
{
    A().LoadMemTableAndStructure(memTable, sql);
}
void UpdateDataSetFromSQL(db::TDataSet& dataSet, std::string_view sql, std::string_view keyField,
                          std::string_view valueField)
{
    A().UpdateDataSetFromSQL(dataSet, sql, valueField, keyField);
}
bool IsSqlServer() { return A().IsSqlServer(); }
void StartTransaction() { A().StartTransaction(); }
void Commit() { A().Commit(); }
void Rollback() { A().Rollback(); }
bool InTransaction() { return A().InTransaction(); }
TQuery NewQuery(std::string_view sql) { return A().NewQuery(sql); }
std::int32_t ExecQueryCount(TQuery query) { return A().ExecQuery(query); }
std::int32_t ExecQueryWithParams(TQuery query, TRecordSet& params)
{
    TDbAdapter& a = A();
    a.SetQueryParams(query, params);
    return a.ExecQuery(query);
}
void SetQueryParam(TQuery query, std::string_view name, const rtl::Variant& value)
{
    A().SetQueryParam(query, name, value);
}
void FreeQuery(TQuery query)
{
    if (query) A().FreeQuery(query);
}
std::unique_ptr<TArrayRecordSet> OpenRecordSet(std::string_view sql) { return A().OpenRecordSet(sql); }
void FreeRecordSet(std::unique_ptr<TArrayRecordSet>& recordSet) { A().FreeRecordSet(recordSet); }
bool TableExists(std::string_view table) { return A().TableExists(table); }
bool FieldExists(std::string_view table, std::string_view field) { return A().FieldExists(table, field); }
std::int32_t GetFieldSize(std::string_view table, std::string_view field) { return A().GetFieldSize(table, field); }
std::vector<std::string> GetTableFieldNames(std::string_view table) { return A().GetFieldNames(table); }
bool IsKeyViolation(const std::exception& error) { return A().IsKeyViolation(error); }
std::unique_ptr<TDbiSqlCommand> NewSqlCommand(std::string_view table) { return A().NewSqlCommand(table); }
std::string DateToSQL(rtl::TDateTime date) { return A().DateToSQL(date); }
std::string DateTimeToSQLEx(rtl::TDateTime value, bool withMilliseconds)
{
    return A().DateTimeToSQL(value, withMilliseconds);
}
bool PackTable(std::string_view table) { return A().PackTable(table); }
void SyncTable(std::string_view table) { A().SyncTable(table); }
void RefreshTable(std::string_view table) { A().RefreshTable(table); }
void ResizeTableField(std::string_view table, std::string_view field, std::int32_t size)
{
    A().ResizeField(table, field, size);
}

void ExecSQLFmt(std::string_view format, TSqlFmtArgs args) { ExecSQL(FormatSQL(format, args)); }

void Lookup(std::string_view table, std::string_view fields, std::string_view whereFormat, rtl::Variant& value,
            TSqlFmtArgs args)
{
    SelectTableValues(table, fields, FormatSQL(whereFormat, args), value);
}

bool Exists(std::string_view table, std::string_view whereFormat, TSqlFmtArgs args)
{
    return ExistsInTable(table, FormatSQL(whereFormat, args));
}

bool ExistsSQLFmt(std::string_view format, TSqlFmtArgs args) { return ExistsSQL(FormatSQL(format, args)); }

double SelectSumFmt(std::string_view table, std::string_view expression, std::string_view whereFormat,
                    TSqlFmtArgs args)
{
    return SelectSum(table, expression, FormatSQL(whereFormat, args));
}

void SelectRowOrNullFmt(std::string_view format, rtl::Variant& row, TSqlFmtArgs args)
{
    SelectRowOrNull(FormatSQL(format, args), row);
}

void SelectValueFmt(std::string_view format, rtl::Variant& value, TSqlFmtArgs args)
{
    SelectValue(FormatSQL(format, args), value);
}

void InsertIntoTable(std::string_view tableAndFields, std::string_view valuesFormat, TSqlFmtArgs args)
{
    InsertIntoTableSQL(tableAndFields, FormatSQL(valuesFormat, args));
}

void DeleteFromTableFmt(std::string_view table, std::string_view whereFormat, TSqlFmtArgs args)
{
    DeleteFromTable(table, FormatSQL(whereFormat, args));
}

std::unique_ptr<TArrayRecordSet> OpenRecordSetFmt(std::string_view format, TSqlFmtArgs args)
{
    return OpenRecordSet(FormatSQL(format, args));
}

void PostDataSet(db::TDataSet& dataSet)
{
    if (auto* a = dynamic_cast<TVclDbAdapter*>(GlobalDbAdapter()))
        a->PostDataSet(dataSet);
}

void ApplyDataSet(db::TDataSet& dataSet)
{
    if (auto* a = dynamic_cast<TVclDbAdapter*>(GlobalDbAdapter()))
        a->ApplyDataSet(dataSet);
}

}  // namespace dbx

// ---------------------------------------------------------------------------
// TTableRef

std::string TTableRef::WhereClause(std::string_view condition)
{
    return condition.empty() ? std::string() : " where " + std::string(condition);
}

std::string TTableRef::KeyCondition(std::span<const core::TVarRec> list)
{
    std::string c;
    for (std::size_t i = 0; i < list.size(); i += 2) {
        if (i > 0) c += " AND ";
        c += "(" + PairName(list[i]);
        if (i + 1 >= list.size()) throw rtl::Exception("Нет значения для поля " + PairName(list[i]));
        const core::TVarRec& v = list[i + 1];
        if (v.vType == core::TVarRec::vtVariant && (v.vVariant.IsEmpty() || v.vVariant.IsNull())) c += " IS NULL";
        else c += " = " + SqlConstLiteral(v, false, kNoLiteral);
        c += ")";
    }
    return c;
}

void TTableRef::DeleteWhere(std::string_view condition)
{
    dbx::ExecSQL("DELETE FROM " + tableName_ + WhereClause(condition));
}

void TTableRef::DeleteWhereFmt(std::string_view format, TSqlFmtArgs args) { DeleteWhere(FormatSQL(format, args)); }

std::unique_ptr<TArrayRecordSet> TTableRef::SelectFmt(std::string_view format, TSqlFmtArgs args)
{
    return Select(FormatSQL(format, args));
}

std::unique_ptr<TArrayRecordSet> TTableRef::SelectFieldsFmt(std::string_view fields, std::string_view format,
                                                             TSqlFmtArgs args)
{
    return SelectFields(fields, FormatSQL(format, args));
}

std::int32_t TTableRef::UpdateFieldsFmt(std::span<const core::TVarRec> list, std::string_view format,
                                        TSqlFmtArgs args)
{
    return UpdateFields(list, FormatSQL(format, args));
}

void TTableRef::DeleteByIntKey(std::string_view fieldName, std::int32_t value)
{
    DeleteWhere(std::string(fieldName) + " = " + std::to_string(value));
}

void TTableRef::DeleteByKeys(std::span<const core::TVarRec> list) { DeleteWhere(KeyCondition(list)); }

void TTableRef::SelectValuesWhere(std::string_view fields, std::string_view condition, rtl::Variant& value)
{
    dbx::SelectTableValues(tableName_, fields, condition, value);
}

void TTableRef::SelectValuesByKeys(std::string_view fields, std::span<const core::TVarRec> list, rtl::Variant& value)
{
    SelectValuesWhere(fields, KeyCondition(list), value);
}

std::unique_ptr<TArrayRecordSet> TTableRef::Select(std::string_view condition)
{
    return dbx::OpenRecordSet("select * from " + tableName_ + WhereClause(condition));
}

std::unique_ptr<TArrayRecordSet> TTableRef::SelectByKeys(std::span<const core::TVarRec> list)
{
    return Select(KeyCondition(list));
}

std::unique_ptr<TArrayRecordSet> TTableRef::SelectFields(std::string_view fields, std::string_view condition)
{
    return dbx::OpenRecordSet("SELECT " + TDbAdapter::FieldListToSQL(fields) + " FROM " + tableName_ +
                              WhereClause(condition));
}

std::int32_t TTableRef::UpdateFields(std::span<const core::TVarRec> list, std::string_view condition)
{
    std::string sql = "UPDATE " + tableName_ + " SET ";
    for (std::size_t i = 0; i < list.size(); i += 2) {
        if (i > 0) sql += ", ";
        if (i + 1 >= list.size()) throw rtl::Exception("Нет значения для поля " + PairName(list[i]));
        sql += PairName(list[i]) + " = " + SqlConstLiteral(list[i + 1], false, kNoLiteral);
    }
    sql += WhereClause(condition);
    return dbx::ExecSQLCount(sql);
}

std::int32_t TTableRef::UpdateByKeys(std::span<const core::TVarRec> list, std::span<const core::TVarRec> keys)
{
    return UpdateFields(list, KeyCondition(keys));
}

std::vector<std::string> TTableRef::FieldNames() { return dbx::GetTableFieldNames(tableName_); }

std::unique_ptr<TDbiSqlCommand> TTableRef::NewCommand() { return dbx::NewSqlCommand(tableName_); }

// ---------------------------------------------------------------------------
// TDbiMemTableDataProvider

void TDbiMemTableDataProvider::InitFieldDefs(TSqlMemTable& table)
{
    const std::string sql = GetSelectStatement(table);
    A().LoadMemTableStructure(table, sql);
}

void TDbiMemTableDataProvider::FillRecords(TSqlMemTable& table)
{
    const std::string sql = GetSelectStatement(table);
    A().FillMemTable(table, sql);
}

std::string TDbiMemTableDataProvider::QuoteFieldName(const std::string& tableName, const std::string& fieldName)
{
    return A().QuoteFieldName(tableName, fieldName);
}

std::string TDbiMemTableDataProvider::QuoteTableName(const std::string& tableName)
{
    return A().QuoteTableName(tableName);
}

}  // namespace data
