// The data-set adapter base.
#include "data/db/vcl_db_adapter.h"

#include "data/db/mem_table.h"
#include "data/db/record_set_provider.h"
#include "data/db/sql_mem_table.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace {

// Selects in this class reach the engine through OpenSelectDataSet, and that method and
// FetchFieldDefs have no body of their own: they raise rtl::Exception here until an engine adapter
// overrides them.
[[noreturn]] void Abstract() { throw rtl::Exception("Abstract error"); }

// Gives the query back to the adapter's pool when the scope ends.
struct FreeAtEnd {
    // Declared right after OpenQuery, so a failure while binding, opening or loading still returns
    // the query.
    TDbAdapter& adapter;
    db::TDataSet* dataSet;
    ~FreeAtEnd() { adapter.FreeDataSet(dataSet); }
};

}  // namespace

// Needs a capacity of at least 3 to grow at all, since 2 / 3 is 0. From 16 it gives 21, 28, 37.
int SelectColumnGrowth(int capacity) { return capacity + capacity / 3; }

db::TDataSet* TVclDbAdapter::OpenSelectDataSet(std::string_view) { Abstract(); }

void TVclDbAdapter::CloseSelectDataSet(db::TDataSet* dataSet)
{
    // Null is accepted and ignored. The data set is closed but not freed, as the next select
    // reuses it.
    if (dataSet)
        dataSet->Close();
}

// Shared path of SelectRowOrNull, SelectFirstRow and SelectTableValues. It reads the current row
// after opening and never advances, so further rows are ignored.
void TVclDbAdapter::SelectRow(std::string_view sql, bool nullIfEmpty, rtl::Variant& row)
{
    SelectScope select(*this, sql);
    db::TDataSet& ds = select.DataSet();
    if (ds.IsEmpty() && nullIfEmpty) {
        row = rtl::Variant::Null();
        return;
    }
    const int n = ds.FieldCount();
    // Built aside and moved to row at the end, so a field that fails to read leaves the caller's
    // value alone. With three fields and no row the result is an array of three nulls.
    rtl::Variant result = rtl::VarArrayCreate(0, n - 1, rtl::varVariant);
    for (int i = 0; i < n; ++i)
        rtl::VarArrayPut(result, ds.IsEmpty() ? rtl::Variant::Null() : ds.Fields(i).AsVariant(), i);
    row = std::move(result);
}

void TVclDbAdapter::PostDataSet(db::TDataSet& dataSet) { dataSet.CheckBrowseMode(); }

void TVclDbAdapter::FlushDataSet(db::TDataSet&) {}

// Same step as PostDataSet, while FlushDataSet does nothing; an engine that must do more to store
// edits overrides these.
void TVclDbAdapter::ApplyDataSet(db::TDataSet& dataSet) { dataSet.CheckBrowseMode(); }

void TVclDbAdapter::FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql)
{
    SelectScope select(*this, ExpandTableSelect(sql));
    recordSet.LoadFromDataset(select.DataSet());
}

rtl::IntfPtr<IRecordSetProvider> TVclDbAdapter::OpenRecordSetProvider(std::string_view sql)
{
    TRecordSetProviderImpl* provider = TRecordSetProviderImpl::Create();
    rtl::IntfPtr<IRecordSetProvider> result(provider->Provider());  // frees it if filling fails
    FillRecordSet(*provider, sql);
    return result;
}

void TVclDbAdapter::SelectTableValues(std::string_view table, std::string_view fields, rtl::Variant& value,
                                      std::string_view where)
{
    SelectRow(WithWhere("select " + FieldListToSQL(fields) + " from " + std::string(table), where), false, value);
    // A single requested field comes back as the bare value, not as a one-element array; two or
    // more fields stay an array. With no row, the bare value is Null.
    if (rtl::VarIsArray(value) && rtl::VarArrayHighBound(value) == rtl::VarArrayLowBound(value))
        value = rtl::VarArrayGet(value, rtl::VarArrayLowBound(value));
}

bool TVclDbAdapter::ExistsSQL(std::string_view sql)
{
    // Only the presence of a row counts, so "select count(*)" is true even when the count is 0.
    SelectScope select(*this, sql);
    return !select.DataSet().IsEmpty();
}

void TVclDbAdapter::LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool append)
{
    SelectScope select(*this, sql);
    // The select is already open here, so SQL that fails leaves the old rows in place.
    if (memTable.Active() && !append)
        memTable.EmptyTable();
    memTable.LoadFromDataset(select.DataSet(), 0, true);
}

void TVclDbAdapter::LoadMemTableAndStructure(TCustomMemTable& memTable, std::string_view sql)
{
    SelectScope select(*this, sql);
    memTable.LoadFromDataset(select.DataSet(), 0, false);
}

void TVclDbAdapter::UpdateDataSetFromSQL(db::TDataSet& dataSet, std::string_view sql, std::string_view valueField,
                                         std::string_view keyField)
{
    SelectScope select(*this, sql);
    // The key field goes first here but last in this method's own parameters; both are strings, so
    // a swap would compile unnoticed.
    UpdateFieldByKey(dataSet, select.DataSet(), std::string(keyField), std::string(valueField));
}

void TVclDbAdapter::SelectRowOrNull(std::string_view sql, rtl::Variant& row) { SelectRow(sql, true, row); }

void TVclDbAdapter::SelectFirstRow(std::string_view sql, rtl::Variant& row) { SelectRow(sql, false, row); }

void TVclDbAdapter::SelectColumn(std::string_view sql, rtl::Variant& values)
{
    SelectScope select(*this, sql);
    db::TDataSet& ds = select.DataSet();
    std::vector<rtl::Variant> collected;
    int capacity = 16;
    collected.reserve(static_cast<size_t>(capacity));
    for (; !ds.Eof(); ds.Next()) {
        if (static_cast<int>(collected.size()) == capacity) {
            capacity = SelectColumnGrowth(capacity);
            collected.reserve(static_cast<size_t>(capacity));
        }
        // One entry per row, nulls included, taken from the first field only; entry i belongs to
        // row i.
        collected.push_back(ds.Fields(0).AsVariant());
    }
    values = rtl::VarArrayOf(std::span<const rtl::Variant>(collected));
}

bool TVclDbAdapter::FieldExists(std::string_view table, std::string_view field)
{
    // The condition is false for every row, so only the column structure comes back. The SQL text
    // is a temporary that ends with this statement, so OpenSelectDataSet must not keep the view.
    SelectScope select(*this, "select * from " + std::string(table) + " where 1 = 0");
    return select.DataSet().FindField(std::string(field)) != nullptr;
}

void TVclDbAdapter::FetchFieldDefs(db::TDataSet*) { Abstract(); }

// By default every name counts as present, so FillMemTable binds all it is given.
bool TVclDbAdapter::HasDataSetParam(db::TDataSet*, std::string_view) { return true; }

void TVclDbAdapter::LoadMemTableStructure(TCustomMemTable& memTable, std::string_view sql)
{
    db::TDataSet* query = OpenQuery(sql);
    FreeAtEnd release{*this, query};
    FetchFieldDefs(query);
    // Without this, a second call would add the new definitions to the old ones.
    memTable.FieldDefs().Clear();
    for (const db::TFieldDef& d : query->FieldDefs().Items()) {
        db::TFieldDef& nd = memTable.FieldDefs().Add(d.Name, d.DataType, d.Size, d.Required);
        // Add takes no precision or read-only flag, so both are copied afterwards.
        nd.Precision = d.Precision;
        nd.ReadOnly = d.ReadOnly;
    }
    memTable.FieldDefs().SetUpdated(true);
}

void TVclDbAdapter::FillMemTable(TCustomMemTable& memTable, std::string_view sql)
{
    db::TDataSet* query = OpenQuery(sql);
    FreeAtEnd release{*this, query};
    // Parameters exist only on a TSqlMemTable; another table is filled from the query with nothing
    // bound here.
    if (auto* sqlTable = dynamic_cast<TSqlMemTable*>(&memTable)) {
        if (db::TParams* params = sqlTable->Params()) {
            for (int i = 0; i < params->Count(); ++i)
                if (HasDataSetParam(query, (*params)[i].Name))
                    SetDataSetParam(query, (*params)[i].Name, (*params)[i].Value());
        }
        // Bound second, so a name found in both sources ends with the value from this data set's
        // current row.
        db::TDataSet* values = sqlTable->ParamsDataSet;
        if (values && values->Active() && !values->IsEmpty()) {
            for (int i = 0; i < values->FieldCount(); ++i)
                if (HasDataSetParam(query, values->Fields(i).FieldName))
                    SetDataSetParam(query, values->Fields(i).FieldName, values->Fields(i).AsVariant());
        }
    }
    // Opened only now, because the parameters must be set before the query runs.
    OpenDataSet(query);
    memTable.FillFromDataSet(*query);
}

}  // namespace data
