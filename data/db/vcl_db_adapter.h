// TVclDbAdapter: the data-set half of the adapter interface, written once
// for every engine whose queries are data sets (the desktop tables here,
// the Firebird data sets later). Selects go through one reusable select
// data set that the engine adapter opens (OpenSelectDataSet); rows and
// columns come back as variant arrays; in-memory tables load from it;
// edited data sets are posted and flushed.
//
// An engine adapter supplies the select data set, its query pool and the
// engine calls; everything here is written over those virtuals, so no
// engine is named in this unit.
#pragma once

#include "data/db/db_adapter.h"

namespace data {

class TVclDbAdapter : public TDbAdapter {
public:
    std::string ClassName() const override { return "TVclDbAdapter"; }

    // ---- operations this layer adds ----
    // The adapter's reusable select data set, opened on the SQL; valid
    // until the next select of the same adapter.
    virtual db::TDataSet* OpenSelectDataSet(std::string_view sql);
    virtual void CloseSelectDataSet(db::TDataSet* dataSet);
    // The first row as a variant array (nulls with no row), or null with
    // no row when nullIfEmpty.
    virtual void SelectRow(std::string_view sql, bool nullIfEmpty, rtl::Variant& row);
    virtual void PostDataSet(db::TDataSet& dataSet);
    virtual void FlushDataSet(db::TDataSet& dataSet);
    virtual void ApplyDataSet(db::TDataSet& dataSet);

    // ---- the data-set forms of the base operations ----
    void FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql) override;
    // A record set that is its own provider, filled by FillRecordSet.
    rtl::IntfPtr<IRecordSetProvider> OpenRecordSetProvider(std::string_view sql) override;
    void SelectTableValues(std::string_view table, std::string_view fields, rtl::Variant& value,
                           std::string_view where) override;
    bool ExistsSQL(std::string_view sql) override;
    void LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool append) override;
    void LoadMemTableAndStructure(TCustomMemTable& memTable, std::string_view sql) override;
    void UpdateDataSetFromSQL(db::TDataSet& dataSet, std::string_view sql, std::string_view valueField,
                              std::string_view keyField) override;
    void SelectRowOrNull(std::string_view sql, rtl::Variant& row) override;
    void SelectFirstRow(std::string_view sql, rtl::Variant& row) override;
    void SelectColumn(std::string_view sql, rtl::Variant& values) override;
    bool FieldExists(std::string_view table, std::string_view field) override;
    void LoadMemTableStructure(TCustomMemTable& memTable, std::string_view sql) override;
    void FillMemTable(TCustomMemTable& memTable, std::string_view sql) override;

protected:
    // Field definitions of a query handed out by OpenQuery, read from the
    // engine without opening it.
    virtual void FetchFieldDefs(db::TDataSet* dataSet);
    // Whether a query handed out by OpenQuery has a parameter of the name
    // (FillMemTable binds only those of its parameter data set).
    virtual bool HasDataSetParam(db::TDataSet* dataSet, std::string_view name);

    // Closes the select data set when the guarded scope ends, also on
    // failure.
    class SelectScope {
    public:
        SelectScope(TVclDbAdapter& adapter, std::string_view sql)
            : adapter_(adapter), dataSet_(adapter.OpenSelectDataSet(sql))
        {
        }
        ~SelectScope() { adapter_.CloseSelectDataSet(dataSet_); }
        SelectScope(const SelectScope&) = delete;
        SelectScope& operator=(const SelectScope&) = delete;
        db::TDataSet& DataSet() const { return *dataSet_; }

    private:
        TVclDbAdapter& adapter_;
        db::TDataSet* dataSet_;
    };
};

// The growth of SelectColumn's buffer: 16 values first, then a third more
// (integer division) each time it is full.
int SelectColumnGrowth(int capacity);

}  // namespace data
