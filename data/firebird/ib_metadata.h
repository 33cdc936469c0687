// The table metadata cache of a database: for a table or view name, its
// columns (types, sizes, null rules, defaults, display hints), its primary
// and unique keys, and for a view the base column behind each view column;
// and the parameter lists of stored procedures. Filled on first demand from
// the system tables through the database's internal statements and internal
// transaction, kept until discarded. Items are shared: one a data set still
// holds outlives a discarded cache.
//
// Display hints are directives in column and domain descriptions:
// "{$T:Код}" the display label, "{$F:0.00}" the display format; a column's
// directive overrides its domain's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace data {

class TRelationInfo;

enum class TRelationType { rtUnknown, rtBaseTable, rtSingleTableView, rtMultiTableView };

class TFieldInfo {
public:
    enum Kind { kindPlain = 0, kindBoolean = 1, kindCurrency = 2, kindGuid = 3 };

    virtual ~TFieldInfo() = default;
    TRelationInfo* relation = nullptr;
    std::string fieldName;
    std::string defaultSource;
    bool nullable = true;
    bool computed = false;
    std::int32_t fieldType = 0;
    std::string fieldSource;
    std::int32_t fieldLength = 0;
    int kind = kindPlain;
    std::vector<std::pair<std::string, std::string>> properties;

    virtual std::string GetFieldProp(const std::string& name) const;
    virtual bool IsBaseTableField() const { return false; }
    std::string DisplayFormat() const { return GetFieldProp("F"); }
    std::string DisplayLabel() const { return GetFieldProp("T"); }
    bool IsBoolean() const { return kind == kindBoolean; }
    bool IsCurrency() const { return kind == kindCurrency; }
    bool IsGUID() const { return kind == kindGuid; }
    void ParseFieldDescription(const std::string& text);
};

class TBaseTableFieldInfo : public TFieldInfo {
public:
    std::uint8_t storageClass = 0;
    std::int32_t size = 0;
    bool IsBaseTableField() const override { return true; }
};

class TViewFieldInfo : public TFieldInfo {
public:
    std::shared_ptr<TFieldInfo> baseField;
    std::string baseRelation;
    std::string baseFieldName;
    std::string GetFieldProp(const std::string& name) const override;
};

// Storage class and size of a column by its RDB$FIELD_TYPE and length.
void StorageClassOf(std::int32_t fieldType, std::int32_t length, std::uint8_t& storageClass, std::int32_t& size);
// The kind of a table column by its domain name, scale, type and length.
int FieldKindOf(const std::string& domain, std::int32_t scale, std::int32_t fieldType, std::int32_t length);

class TRelationInfo {
public:
    std::string name;
    TRelationType relationType = TRelationType::rtUnknown;
    std::vector<std::shared_ptr<TFieldInfo>> fields;
    std::string description;
    std::string primaryKeyFields;
    // ";"-joined column names and the key's weight, heaviest first.
    std::vector<std::pair<std::string, std::int32_t>> uniqueKeys;
    std::int32_t dbKeyLength = 0;

    std::shared_ptr<TFieldInfo> FieldInfo(const std::string& fieldName) const;
    std::string QuotedFieldName(const std::string& fieldName) const;
    void AddFieldInfo(std::shared_ptr<TFieldInfo> field);
};

class TProcedureInfo {
public:
    std::string name;
    int inputCount = 0;
    int outputCount = 0;
    std::vector<std::string> paramNames;
};

// The readers of the rows the metadata queries answer, over the values as
// the server sent them (null as rtl::Variant::Null; missing values read as
// null). Nothing a server sends makes them fail but a value that is no
// number where a number belongs (rtl::Exception).
//   relation: view source, key length, name, description
std::shared_ptr<TRelationInfo> RelationOfRow(std::span<const rtl::Variant> row);
//   table columns: name, null flag, computed source, default source, domain
//     default source, domain, type, length, scale, column description,
//     domain description
std::shared_ptr<TBaseTableFieldInfo> TableColumnOfRow(std::span<const rtl::Variant> row);
//   unique keys: index name, column name, constraint type; rows of one index
//     follow each other. SortUniqueKeys puts the heaviest key first.
void AddUniqueKeyColumn(TRelationInfo& info, std::string& currentIndex, std::span<const rtl::Variant> row);
void SortUniqueKeys(TRelationInfo& info);
//   view columns: name, base relation, base column, domain, type, length,
//     position, column description, domain description
std::shared_ptr<TViewFieldInfo> ViewColumnOfRow(std::span<const rtl::Variant> row);
//   procedure parameters: name, type (0 input)
void AddProcedureParam(TProcedureInfo& info, std::span<const rtl::Variant> row);

}  // namespace data
