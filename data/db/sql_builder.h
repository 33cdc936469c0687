// SQL text built from field names and values: the statement builder behind
// every INSERT, UPDATE and DELETE the programs write, the table command that
// runs them, and the free literal helpers.
//
// Every value reaches the text as a literal (texts in single quotes with
// inner quotes doubled, numbers with "." whatever the locale, date-times as
// 'yyyy-mm-dd hh:nn:ss.zzz', NULL for empty values), so no value can change
// what a statement does. Field and table names are not literals: they come
// from code, never from input. The literal forms of a store (booleans,
// date-times, quoted names) are virtual so that each adapter gives its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/open_array.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/variant.h"

namespace data {

class TAbstractSqlStatementBuilder {
public:
    virtual ~TAbstractSqlStatementBuilder() = default;

    virtual std::string BoolValStr(std::string_view tableName, bool value);
    virtual std::string DateTimeLiteral(std::string_view tableName, rtl::TDateTime value);
    virtual std::string QuoteTableName(std::string_view tableName);
    virtual std::string QuoteFieldName(std::string_view tableName, std::string_view fieldName);

    void Clear();
    // Replaces the value of a field set before (names without regard to
    // case; the first spelling stays), else adds the field.
    void SetValue(std::string_view fieldName, const rtl::Variant& value);
    // The value is written as its own text, without literal conversion: for
    // expressions the code writes itself, never for outside values.
    void SetRawValue(std::string_view fieldName, const rtl::Variant& value);
    std::int32_t GetFieldCount() const { return static_cast<std::int32_t>(names_.size()); }
    std::string GetFieldName(std::int32_t index) const;

    std::string ValStr(std::string_view tableName, const rtl::Variant& value, bool raw);
    std::string InsertStatement(std::string_view tableName);
    void UpdateStatementAndCondClause(std::string_view tableName, std::string_view keyNames, std::string& updateSql,
                                      std::string& condition, bool increment);
    void UpdateStatement(std::string_view tableName, std::string_view keyNames, std::string& sql, bool increment,
                         std::string_view extraCondition);
    std::string KeyCondition(std::string_view tableName, std::string_view keyNames);
    void InsertOrUpdateStatements(std::string_view tableName, std::string_view keyNames, std::string& condition,
                                  std::string& updateSql, std::string& insertSql, bool increment);
    std::string DeleteStatement(std::string_view tableName, std::string_view keyNames, std::string_view extraCondition);

private:
    std::int32_t IndexOf(std::string_view fieldName) const;
    std::string FieldCondition(std::string_view tableName, std::size_t i);

    std::vector<std::string> names_;
    std::vector<rtl::Variant> values_;
    std::vector<bool> raw_;
};

class TSqlStatementBuilder : public TAbstractSqlStatementBuilder {
public:
    virtual bool Exists(std::string_view sql);
    virtual void ExecTableUpdatingSQL(std::string_view sql);
};

// A builder bound to one table that runs its statements through two
// operations a store supplies.
class TSqlCommand : public TAbstractSqlStatementBuilder {
public:
    explicit TSqlCommand(std::string tableName) : tableName_(std::move(tableName)) {}

    // Whether the table has a row for the condition text.
    virtual bool Exists(std::string_view condition) = 0;
    virtual void ExecSQL(std::string_view sql) = 0;

    virtual bool ExistsByKeys(std::string_view keyNames);
    virtual void InsertOrUpdate(std::string_view keyNames);
    virtual void Insert();
    virtual void Update(std::string_view keyNames, std::string_view extraCondition);
    // The update with increments: key fields select, the others are added.
    virtual void UpdateEx(std::string_view keyNames, std::string_view extraCondition);
    virtual void Delete(std::string_view keyNames, std::string_view extraCondition);

    const std::string& TableName() const { return tableName_; }

private:
    std::string tableName_;
};

// The key names of a text of names separated by "," or ";".
std::vector<std::string> ExtractKeyNames(std::string_view keyNames);
std::string JoinKeyNames(const std::vector<std::string>& keys);
bool SqlCmdExists(TSqlCommand& command, const std::vector<std::string>& keys);
void SqlCmdUpdateByKeys(TSqlCommand& command, const std::vector<std::string>& keys, std::string_view extraCondition);
void SqlCmdUpdateByKeysEx(TSqlCommand& command, const std::vector<std::string>& keys,
                          std::string_view extraCondition);

// Literals.
std::string SqlStringLiteral(std::string_view text, bool nullIfEmpty);
std::string SqlIntLiteral(std::int64_t value);
std::string SqlBoolLiteral(bool value);
std::string SqlNumLiteral(double value);
inline int b2i(bool value) { return value ? 1 : 0; }
std::string DateTimeToSQL(bool withMilliseconds, rtl::TDateTime value);
// Raises db::EDatabaseError with errorMessage for a kind it has no literal for.
std::string SqlVariantLiteral(const rtl::Variant& value, bool numericBooleans, std::string_view errorMessage);
std::string SqlConstLiteral(const core::TVarRec& argument, bool numericBooleans, std::string_view errorMessage);
// Replaces the ORDER BY clause (or appends one).
std::string SetSQLOrderByClause(std::string_view sql, std::string_view orderBy);

// Transaction GUIDs. Style 0: {lower-case}, 1: {UPPER-CASE}, 2 (and above
// 3): no braces, 3: no braces and no separators.
std::string GUID2TxGuid(const rtl::Guid& guid, int style);
rtl::Guid TxGuid2GUID(std::string_view text);
std::string NewTxGuid(int style);
std::string NewTxGuidLiteral(int style);

}  // namespace data
