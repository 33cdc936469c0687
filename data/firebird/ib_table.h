// TibcTable: one table or view of a Firebird database as an editable data
// set, without SQL written by the user. From the table name and the
// database's metadata cache it generates its select (master condition, SQL
// filter, order), its insert, update, delete and refresh statements (rows
// addressed by RDB$DB_KEY, which the select reads as column 0), and the
// statement that finds the RDB$DB_KEY of a newly inserted row by a unique
// key. It keeps its rows in key order in a sorted record cache, so rows the
// user inserts or edits stand where the server would return them.
//
// Generated select, pieces in order:
//   SELECT RDB$DB_KEY, "T".* FROM "T"          (no persistent fields)
//   SELECT RDB$DB_KEY,"A","B" FROM "T"         (persistent fields A, B)
//   WHERE ((DOC_ID = :"ID"))                    (master link DOC_ID=ID)
//   AND (<Filter>)                              (while Filtered)
//   ORDER BY <Order> | <primary key>            (DefaultOrder)
// Names are quoted unless the database speaks SQL dialect 1.
//
// Our programs have no design time: the table always reads RDB$DB_KEY.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/firebird/ib_dataset.h"
#include "data/firebird/ib_metadata.h"

namespace data {

class TibcTable : public TibcDataSet {
public:
    TibcTable();
    ~TibcTable() override;

    // ---- properties ----
    const std::string& TableName() const { return tableName_; }
    // Inactive only; marks the field definitions out of date.
    void SetTableName(const std::string& name);
    const std::string& Order() const { return order_; }
    // Trimmed; an active table requeries with its SQL rebuilt.
    void SetOrder(const std::string& text);
    const std::string& MasterFields() const { return masterFields_; }
    // ";"-separated "detail=master" pairs (or one name for both); trimmed,
    // inactive only.
    void SetMasterFields(const std::string& text);
    // True only while Order is empty.
    bool DefaultOrder() const { return defaultOrder_ && order_.empty(); }
    void SetDefaultOrder(bool value);
    bool KeepOrder = true;
    TRelationType RelationType() const { return relation_ ? relation_->relationType : TRelationType::rtUnknown; }
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);
    // While active and empty: the relation's first unique key.
    std::string UniqueIndexFields() const;
    void SetUniqueIndexFields(const std::string& names);
    // The SQL filter (the framework's Filter text); see IsSQLFiltering.
    void SetFilterText(const std::string& value) override;

    // Locates the first row whose index fields (IndexFieldNames, else the
    // primary key) hold the values.
    bool FindKey(const std::vector<rtl::Variant>& values);

    // The relation of TableName: the open one, else the database's.
    std::shared_ptr<TRelationInfo> RelationInfo();
    std::string QuotedTableName();
    // A ";"-list of names as a ","-list of quoted names.
    std::string MakeSQLFieldList(const std::string& names);
    // The generated texts, for checks.
    const std::string& BaseSelect() const { return baseSelect_; }
    const std::string& MasterCondition() const { return masterCondition_; }
    const std::string& DBKeySQL() const { return dbKeySql_; }

    // ---- data-set hooks ----
    std::shared_ptr<TFieldInfo> GetFieldInfo(const std::string& relation, const std::string& field) override;
    void InitRecordCache() override;
    bool GenerateSQL(TStatementKind kind, std::string& sql) override;
    bool CanGenerateSQL(TStatementKind kind) override;
    bool GetDBKey(std::uint8_t* row) override;
    void SelectQueryPrepared() override;
    void ReopenSelectQuery(bool rebuild) override;
    bool UseDBKey() override { return useDBKey_; }
    std::string GetSelectSQL(bool forFieldDefs) override;
    void InitParamNames(std::vector<std::string>& list) override;
    bool IsSQLFiltering() override { return Filtered() && !Filter().empty(); }
    std::string QuotedFieldName(const std::string& name) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalInitRecord(db::TRecordBuffer buffer) override;

private:
    struct OrderField {
        std::string name;
        bool descending = false;
    };
    bool SQLDialect1() const;
    bool HasPersistentFields() const;
    void SetupMasterLink();
    std::string GenerateSelectSQL();
    bool UseDefaultOrder();
    void InitializeOrderFields();
    void InitGetDBKeySQL();
    // The column's field name as the select reports it, quoted unless the
    // dialect is 1.
    std::string ColumnSqlName(int column);
    std::string CurrentIndexFieldNames();

    std::string tableName_;
    std::string order_;
    std::string masterFields_;
    bool defaultOrder_ = true;
    std::string indexFieldNames_;
    std::string uniqueIndexFields_;

    std::shared_ptr<TRelationInfo> relation_;
    bool useDBKey_ = true;
    bool persistentFields_ = false;
    std::string baseSelect_;
    std::string selectText_;
    std::string masterCondition_;
    std::string masterNames_;
    std::string detailNames_;
    std::vector<db::TField*> detailFields_;
    bool detailFieldsFound_ = false;
    std::vector<OrderField> orderFields_;
    std::string dbKeySql_;
    std::unique_ptr<TibcCustomStatement> dbKeyStatement_;
};

}  // namespace data
