// The one interface through which programs reach their SQL stores (the
// station's desktop tables, the trade database), and the process-wide
// adapter behind the free functions at the end of this file.
//
// The base holds the engine-neutral behaviour: defaults written over a few
// engine operations, the standard select/insert/update/delete texts and the
// literal forms. Engine operations an adapter does not give raise
// "Abstract error"; optional ones raise "<class>.<operation>() is not
// implemented".
//
// Statements are concatenations of the fragments callers pass; every value
// inside a condition, assignment or value list must be a literal of
// sql_builder.h or this adapter (DateToSQL, DateTimeToSQL, BoolToSQL), or a
// bound parameter. Text from a user, a file or a peer never goes in bare.
//
// Query and data-set handles are engine data sets owned by the adapter's
// pool: callers hand them back with FreeQuery / FreeDataSet.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/open_array.h"
#include "data/db/record_set.h"
#include "data/db/sql_builder.h"
#include "data/db/sql_mem_table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace db {
class TDataSet;
}

namespace data {

class TCustomMemTable;
class TDbAdapter;

using TQuery = db::TDataSet*;

// The SQL command builder writing its literals and running its statements
// through an adapter (not owned).
class TDbiSqlCommand : public TSqlCommand {
public:
    TDbiSqlCommand(TDbAdapter& adapter, std::string tableName);
    std::string BoolValStr(std::string_view tableName, bool value) override;
    std::string DateTimeLiteral(std::string_view tableName, rtl::TDateTime value) override;
    std::string QuoteFieldName(std::string_view tableName, std::string_view fieldName) override;
    bool Exists(std::string_view condition) override;
    void ExecSQL(std::string_view sql) override;
    TDbAdapter& Adapter() const { return adapter_; }

private:
    TDbAdapter& adapter_;
};

class TDbAdapter {
public:
    virtual ~TDbAdapter() = default;

    // The name the not-implemented messages give ("TFBDbAdapter").
    virtual std::string ClassName() const { return "TDbAdapter"; }

    virtual std::string QuoteFieldName(std::string_view table, std::string_view field);
    virtual std::string QuoteTableName(std::string_view table);
    virtual std::int16_t DbKind();
    virtual TQuery NewQuery(std::string_view sql);
    virtual void PrepareQuery(TQuery query);
    virtual void SetQueryParams(TQuery query, TRecordSet& params);
    virtual void SetQueryParam(TQuery query, std::string_view name, const rtl::Variant& value);
    virtual std::int32_t ExecQuery(TQuery query);
    virtual void FreeQuery(TQuery query);
    virtual void ExecSQL(std::string_view sql);
    virtual void ExecSQLStatement(std::string_view sql);
    virtual std::int32_t ExecSQLCount(std::string_view sql);
    virtual void ExecSQLList(const std::vector<std::string>& sqls);
    virtual void ExecSQLStatementList(const std::vector<std::string>& sqls);
    virtual void ExecModifySQL(std::string_view sql);
    virtual void ExecTableSQL(std::string_view table, std::string_view sql);
    virtual void ExecProc(std::string_view procName, TRecordSet& params);
    virtual void ExecSQLScript(std::string_view script);
    virtual db::TDataSet* OpenQuery(std::string_view sql);
    virtual db::TDataSet* OpenQueryForward(std::string_view sql);
    virtual void PrepareDataSet(db::TDataSet* dataSet);
    virtual void SetDataSetParams(db::TDataSet* dataSet, TRecordSet& params);
    virtual void SetDataSetParam(db::TDataSet* dataSet, std::string_view name, const rtl::Variant& value);
    virtual void FreeDataSet(db::TDataSet* dataSet);
    virtual void OpenDataSet(db::TDataSet* dataSet);
    virtual void CloseDataSet(db::TDataSet* dataSet);
    virtual void OpenRowset(std::string_view sql, rtl::IntfPtr<rtl::IInterface>& rowset);
    virtual std::unique_ptr<TArrayRecordSet> OpenRecordSet(std::string_view sql);
    virtual void FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql);
    virtual void FreeRecordSet(std::unique_ptr<TArrayRecordSet>& recordSet);
    virtual rtl::IntfPtr<IRecordSetProvider> OpenRecordSetProvider(std::string_view sql);
    // size -1: the whole stream; no stream stores null.
    virtual void WriteBlob(std::string_view table, std::string_view field, std::int64_t size, rtl::TStream* stream,
                           std::string_view where);
    virtual bool ReadBlob(rtl::TStream& stream, std::string_view table, std::string_view where,
                          std::string_view field);
    virtual bool IsSqlServer() { return true; }
    virtual void StartTransaction() {}
    virtual void EnterTransaction() { StartTransaction(); }
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual void RollbackIfActive();
    virtual bool InTransaction() { return false; }
    using TTxProc2 = bool (*)(void* userData, void* arg);
    using TTxProc1 = bool (*)(void* userData);
    virtual bool RunInTransaction(TTxProc2 proc, void* userData, void* arg);
    virtual bool RunInTransaction(TTxProc1 proc, void* userData);
    virtual void SelectTableValues(std::string_view table, std::string_view fields, rtl::Variant& value,
                                   std::string_view where);
    virtual void SelectValue(std::string_view sql, rtl::Variant& value);
    virtual void SelectTableValue(std::string_view table, std::string_view field, rtl::Variant& value,
                                  std::string_view where);
    virtual bool ExistsSQL(std::string_view sql);
    virtual bool ExistsInTable(std::string_view table, std::string_view where);
    virtual void LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool append);
    virtual void UpdateDataSetFromSQL(db::TDataSet& dataSet, std::string_view sql, std::string_view valueField,
                                      std::string_view keyField);
    virtual void LoadMemTableAndStructure(TCustomMemTable& memTable, std::string_view sql);
    virtual void SelectRowOrNull(std::string_view sql, rtl::Variant& row);
    virtual void SelectFirstRow(std::string_view sql, rtl::Variant& row);
    virtual void SelectColumn(std::string_view sql, rtl::Variant& values);
    virtual bool IsKeyViolation(const std::exception& error);
    virtual void ClearTable(std::string_view table);
    virtual std::string DateToSQL(rtl::TDateTime date);
    virtual std::string DateTimeToSQL(rtl::TDateTime value, bool withMilliseconds);
    virtual std::string BoolToSQL(bool value) { return value ? "1" : "0"; }
    virtual std::string GetTextHook() { return {}; }
    virtual bool TableExists(std::string_view table);
    virtual bool FieldExists(std::string_view table, std::string_view field);
    virtual std::int32_t GetFieldSize(std::string_view table, std::string_view field);
    virtual void ResizeField(std::string_view table, std::string_view field, std::int32_t size);
    virtual std::vector<std::string> GetFieldNames(std::string_view table);
    virtual std::unique_ptr<TDbiSqlCommand> NewSqlCommand(std::string_view table);
    virtual void FreeSqlCommand(std::unique_ptr<TDbiSqlCommand>& command) { command.reset(); }
    virtual void LoadMemTableStructure(TCustomMemTable& memTable, std::string_view sql);
    virtual void FillMemTable(TCustomMemTable& memTable, std::string_view sql);
    virtual bool PackTable(std::string_view) { return false; }
    virtual void SyncTable(std::string_view) {}
    virtual void RefreshTable(std::string_view) {}

    // "select * from " + a bare table name; any text with a character of
    // code 32 or below unchanged.
    static std::string ExpandTableSelect(std::string_view text);
    // ";" as "," so that callers may separate fields with either.
    static std::string FieldListToSQL(std::string_view fields);
    // sql + " where " + where, or sql alone for an empty condition.
    static std::string WithWhere(std::string sql, std::string_view where);
    [[noreturn]] void NotImplemented(std::string_view operation) const;
};

// The process-wide adapter: set at start, swapped by code that must run on
// another adapter for the duration of a call. Null until set; the free
// functions then fail with "Адаптер базы данных не задан".
TDbAdapter* GlobalDbAdapter();
void SetGlobalDbAdapter(TDbAdapter* adapter);

// The arguments of the Fmt functions: Format's directives and kinds.
using TSqlFmtArgs = std::initializer_list<rtl::FormatArg>;

// Format for SQL text. Whatever stands inside single quotes of the format
// ('%s', 'A%s%%', with '' for a quote) becomes one string literal after its
// directives are filled in, so a value there cannot end the literal early.
// Directives outside quotes are filled in as they are: numbers with "." as
// the decimal point whatever the locale, texts unchanged (for names and
// literals the code built itself, such as DateToSQL's). EConvertError for a
// directive that does not fit its argument, EDatabaseError for a quote that
// is not closed.
std::string FormatSQL(std::string_view format, std::span<const rtl::FormatArg> args);
inline std::string FormatSQL(std::string_view format, TSqlFmtArgs args)
{
    return FormatSQL(format, std::span<const rtl::FormatArg>(args.begin(), args.size()));
}

// Free functions over the global adapter (read at each call).
namespace dbx {
void ExecSQL(std::string_view sql);
std::int32_t ExecSQLCount(std::string_view sql);
void ExecTableSQL(std::string_view table, std::string_view sql);
void SelectTableValues(std::string_view table, std::string_view fields, std::string_view where, rtl::Variant& value);
void SelectTableValue(std::string_view table, std::string_view field, std::string_view where, rtl::Variant& value);
bool ExistsInTable(std::string_view table, std::string_view where);
bool ExistsSQL(std::string_view sql);
bool TableHasRows(std::string_view table);
bool TableIsEmpty(std::string_view table);
double SelectSum(std::string_view table, std::string_view expression, std::string_view where);
std::int32_t SelectMax(std::string_view table, std::string_view expression, std::string_view where);
void SelectRowOrNull(std::string_view sql, rtl::Variant& row);
void SelectValue(std::string_view sql, rtl::Variant& value);
std::int32_t SelectInt(std::string_view sql, std::int32_t def);
bool SelectBool(std::string_view sql, bool def);
double SelectFloat(std::string_view sql, double def);
void UpdateTable(std::string_view table, std::string_view assignments, std::string_view where);
// "Sales (ID, Qty)" or "Sales"; values as literals.
void InsertIntoTableSQL(std::string_view tableAndFields, std::string_view values);
void DeleteFromTable(std::string_view table, std::string_view where);
void ClearTable(std::string_view table);
void LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool append);
void LoadMemTableAndStructure(TCustomMemTable& memTable, std::string_view sql);
void UpdateDataSetFromSQL(db::TDataSet& dataSet, std::string_view sql, std::string_view keyField,
                          std::string_view valueField);
bool IsSqlServer();
void StartTransaction();
void Commit();
void Rollback();
bool InTransaction();
TQuery NewQuery(std::string_view sql);
std::int32_t ExecQueryCount(TQuery query);
std::int32_t ExecQueryWithParams(TQuery query, TRecordSet& params);
void SetQueryParam(TQuery query, std::string_view name, const rtl::Variant& value);
void FreeQuery(TQuery query);
std::unique_ptr<TArrayRecordSet> OpenRecordSet(std::string_view sql);
void FreeRecordSet(std::unique_ptr<TArrayRecordSet>& recordSet);
bool TableExists(std::string_view table);
bool FieldExists(std::string_view table, std::string_view field);
std::int32_t GetFieldSize(std::string_view table, std::string_view field);
std::vector<std::string> GetTableFieldNames(std::string_view table);
bool IsKeyViolation(const std::exception& error);
std::unique_ptr<TDbiSqlCommand> NewSqlCommand(std::string_view table);
std::string DateToSQL(rtl::TDateTime date);
std::string DateTimeToSQLEx(rtl::TDateTime value, bool withMilliseconds);
bool PackTable(std::string_view table);
void SyncTable(std::string_view table);
void RefreshTable(std::string_view table);
void ResizeTableField(std::string_view table, std::string_view field, std::int32_t size);

// The formatted variants (FormatSQL above builds their texts).
void ExecSQLFmt(std::string_view format, TSqlFmtArgs args);
void Lookup(std::string_view table, std::string_view fields, std::string_view whereFormat, rtl::Variant& value,
            TSqlFmtArgs args);
bool Exists(std::string_view table, std::string_view whereFormat, TSqlFmtArgs args);
bool ExistsSQLFmt(std::string_view format, TSqlFmtArgs args);
double SelectSumFmt(std::string_view table, std::string_view expression, std::string_view whereFormat,
                    TSqlFmtArgs args);
void SelectRowOrNullFmt(std::string_view format, rtl::Variant& row, TSqlFmtArgs args);
void SelectValueFmt(std::string_view format, rtl::Variant& value, TSqlFmtArgs args);
void InsertIntoTable(std::string_view tableAndFields, std::string_view valuesFormat, TSqlFmtArgs args);
void DeleteFromTableFmt(std::string_view table, std::string_view whereFormat, TSqlFmtArgs args);
std::unique_ptr<TArrayRecordSet> OpenRecordSetFmt(std::string_view format, TSqlFmtArgs args);
// Through the data-set adapter when the global adapter is one; else
// nothing.
void PostDataSet(db::TDataSet& dataSet);
void ApplyDataSet(db::TDataSet& dataSet);
}  // namespace dbx

// One table's selects, updates and deletes with key/value conditions, on
// the global adapter. Name/value lists alternate names and values; values
// are written by SqlConstLiteral.
class TTableRef {
public:
    explicit TTableRef(std::string tableName) : tableName_(std::move(tableName)) {}
    const std::string& TableName() const { return tableName_; }

    static std::string WhereClause(std::string_view condition);
    // "(ID = 5) AND (Name IS NULL)"; empty for an empty list.
    static std::string KeyCondition(std::span<const core::TVarRec> list);

    void DeleteWhere(std::string_view condition);
    void DeleteWhereFmt(std::string_view format, TSqlFmtArgs args);
    std::unique_ptr<TArrayRecordSet> SelectFmt(std::string_view format, TSqlFmtArgs args);
    std::unique_ptr<TArrayRecordSet> SelectFieldsFmt(std::string_view fields, std::string_view format,
                                                     TSqlFmtArgs args);
    std::int32_t UpdateFieldsFmt(std::span<const core::TVarRec> list, std::string_view format, TSqlFmtArgs args);
    void DeleteByIntKey(std::string_view fieldName, std::int32_t value);
    void DeleteByKeys(std::span<const core::TVarRec> list);
    void SelectValuesWhere(std::string_view fields, std::string_view condition, rtl::Variant& value);
    void SelectValuesByKeys(std::string_view fields, std::span<const core::TVarRec> list, rtl::Variant& value);
    std::unique_ptr<TArrayRecordSet> Select(std::string_view condition);
    std::unique_ptr<TArrayRecordSet> SelectByKeys(std::span<const core::TVarRec> list);
    std::unique_ptr<TArrayRecordSet> SelectFields(std::string_view fields, std::string_view condition);
    std::int32_t UpdateFields(std::span<const core::TVarRec> list, std::string_view condition);
    std::int32_t UpdateByKeys(std::span<const core::TVarRec> list, std::span<const core::TVarRec> keys);
    std::vector<std::string> FieldNames();
    std::unique_ptr<TDbiSqlCommand> NewCommand();

private:
    std::string tableName_;
};

// The default data provider of SQL memory tables: their structure and
// rows come from the global adapter at the moment of each call. A program
// makes one at start and sets it as the default (SetDefault(true)).
class TDbiMemTableDataProvider : public TSqlMemTableDataProvider {
public:
    void InitFieldDefs(TSqlMemTable& table) override;
    void FillRecords(TSqlMemTable& table) override;
    std::string QuoteFieldName(const std::string& tableName, const std::string& fieldName) override;
    std::string QuoteTableName(const std::string& tableName) override;
};

}  // namespace data
