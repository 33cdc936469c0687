// TSqlMemTable: the in-memory table that fills itself from an SQL text
// through a data provider, and the provider classes. The provider is a
// separate object so that one form works over any store: the program
// installs a default provider at start-up (the database adapter's), and a
// table may name its own.
//
// Parameters: every change of the SQL lines re-parses ":name" markers
// (db::TParams::ParseSQL); values of parameters that stay are carried over,
// and a text without parameters drops the collection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/db/params.h"

namespace data {

class TSqlMemTable;

class TMemTableDataProvider {
public:
    TMemTableDataProvider() = default;
    virtual ~TMemTableDataProvider();
    TMemTableDataProvider(const TMemTableDataProvider&) = delete;
    TMemTableDataProvider& operator=(const TMemTableDataProvider&) = delete;

    bool Default() const { return default_; }
    // True makes this the process's default provider unless one exists;
    // false clears the default when it is this provider.
    void SetDefault(bool value);
    bool DesignTimeDefault() const { return designTimeDefault_; }
    // As SetDefault, but only while designing, and then it replaces an
    // existing default.
    void SetDesignTimeDefault(bool value, bool designing);

    virtual void InitFieldDefs(TSqlMemTable& table) = 0;
    virtual void FillRecords(TSqlMemTable& table) = 0;

private:
    bool default_ = false;
    bool designTimeDefault_ = false;
};

// The process-wide default provider (nullptr when none).
TMemTableDataProvider* DefaultMemTableDataProvider();

class TSqlMemTableDataProvider : public TMemTableDataProvider {
public:
    virtual std::string QuoteFieldName(const std::string& tableName, const std::string& fieldName) { return fieldName; }
    virtual std::string QuoteTableName(const std::string& tableName) { return tableName; }
    // The table's statement, or "select <fields> from <name>" when the
    // statement is a bare table name.
    virtual std::string GetSelectStatement(TSqlMemTable& table);
};

// Implements InitFieldDefs and FillRecords over a data set that a subclass
// opens (OpenStatement); released data sets are kept for reuse.
class TBaseMemTableDataProvider : public TSqlMemTableDataProvider {
public:
    ~TBaseMemTableDataProvider() override;
    void InitFieldDefs(TSqlMemTable& table) override;
    void FillRecords(TSqlMemTable& table) override;

    virtual db::TDataSet* OpenDataSet(TSqlMemTable& table, bool forDefinitions);
    // With forDefinitions the data set needs only valid field definitions;
    // otherwise it is open on its first row. The provider keeps ownership.
    virtual db::TDataSet* OpenStatement(const std::string& statement, bool forDefinitions) = 0;
    virtual db::TDataSet* OpenDataSetForFill(TSqlMemTable& table) { return OpenDataSet(table, false); }
    virtual void ReleaseDataSet(db::TDataSet* dataSet);

protected:
    // Keeps a data set the provider made; returns it.
    db::TDataSet* Keep(std::unique_ptr<db::TDataSet> dataSet);
    // A released data set of the cache, taken out of it (nullptr when none).
    std::unique_ptr<db::TDataSet> TakeCached();
    // Frees the released data sets.
    void ClearCache() { cache_.clear(); }

private:
    std::vector<std::unique_ptr<db::TDataSet>> cache_;   // released; empty places are nullptr
    std::vector<std::unique_ptr<db::TDataSet>> inUse_;
};

class TSqlMemTable : public TCustomMemTable {
public:
    TSqlMemTable() = default;
    ~TSqlMemTable() override;

    const std::vector<std::string>& SQL() const { return sql_; }
    void SetSQL(const std::vector<std::string>& lines);
    std::string Statement() const;
    void SetStatement(const std::string& text);
    // nullptr when the SQL has no parameters.
    db::TParams* Params() { return params_.get(); }
    void SetParams(const db::TParams* params);
    db::TDataSet* ParamsDataSet = nullptr;
    std::string KeyFields;
    TMemTableDataProvider* DataProvider = nullptr;
    std::function<void(TSqlMemTable&)> OnSqlChanged;

    // The provider in force; raises "MemTableDataProvider is not assigned".
    TMemTableDataProvider& Provider() const;
    void Requery(const std::string& keyField = {});
    bool IsRecordsStored() override { return false; }
    std::unique_ptr<TCustomMemTable> NewInstance() const override { return std::make_unique<TSqlMemTable>(); }
    // Called by a provider being destroyed.
    void ProviderRemoved(TMemTableDataProvider* provider);

protected:
    void InternalFillRecords() override;
    void InternalInitFieldDefs() override;

private:
    void SqlChanged();
    std::vector<std::string> sql_;
    std::unique_ptr<db::TParams> params_;
};

}  // namespace data
