// The desktop-table adapter.
#include "data/db/desk_db_adapter.h"

#include <algorithm>

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/system/program_instance.h"
#include "data/db/desk_table_utils.h"
#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/text.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

}  // namespace

bool InMainThread() { return rtl::InUiThread(); }

void EnsureInMainThread()
{
    if (!InMainThread())
        throw rtl::Exception("MUST BE IN MAIN THREAD");
}

TDeskDbAdapter::TDeskDbAdapter(db::IDeskConnection& database) : database_(database) {}

TDeskDbAdapter::~TDeskDbAdapter() = default;

void TDeskDbAdapter::BeforeOpenQuery(db::TDataSet*) {}
void TDeskDbAdapter::BeforeExecSQL(std::string_view) {}
void TDeskDbAdapter::AfterExecSQL(std::string_view) {}

// ---- the pool ----

TDeskQuery* TDeskDbAdapter::TakeQuery()
{
    TDeskQuery* q;
    if (!pool_.empty()) {
        q = pool_.back();
        pool_.pop_back();
    } else {
        queries_.push_back(std::make_unique<TDeskQuery>(database_));
        q = queries_.back().get();
    }
    q->Unidirectional = false;
    q->ParamCheck = true;
    return q;
}

void TDeskDbAdapter::GiveBack(TDeskQuery* query)
{
    if (std::find(pool_.begin(), pool_.end(), query) != pool_.end())
        return;
    query->Close();
    query->UnPrepare();
    query->SetSQL(std::string());
    query->Params().Clear();
    pool_.push_back(query);
}

TDeskQuery& TDeskDbAdapter::Query(db::TDataSet* dataSet) const
{
    auto* q = dynamic_cast<TDeskQuery*>(dataSet);
    if (!q)
        throw rtl::Exception("Набор данных не является запросом адаптера " + ClassName());
    return *q;
}

// ---- queries ----

std::string TDeskDbAdapter::QuoteFieldName(std::string_view table, std::string_view field)
{
    if (!IsSqlServer() && rtl::text::SameText(field, "timestamp"))
        return std::string(table) + ".\"" + std::string(field) + "\"";
    return std::string(field);
}

TQuery TDeskDbAdapter::NewQuery(std::string_view sql)
{
    EnsureInMainThread();
    TDeskQuery* q = TakeQuery();
    q->SetSQL(std::string(sql));
    return q;
}

void TDeskDbAdapter::PrepareQuery(TQuery query)
{
    EnsureInMainThread();
    Query(query).Prepare();
}

void TDeskDbAdapter::SetQueryParams(TQuery query, TRecordSet& params) { SetDataSetParams(query, params); }

void TDeskDbAdapter::SetQueryParam(TQuery query, std::string_view name, const Variant& value)
{
    SetDataSetParam(query, name, value);
}

std::int32_t TDeskDbAdapter::ExecQuery(TQuery query)
{
    EnsureInMainThread();
    TDeskQuery& q = Query(query);
    const auto n = static_cast<std::int32_t>(q.ExecSQL());
    AfterExecSQL(q.SQL());
    return n;
}

void TDeskDbAdapter::FreeQuery(TQuery query)
{
    EnsureInMainThread();
    GiveBack(&Query(query));
}

void TDeskDbAdapter::ExecSQL(std::string_view sql)
{
    if (!InMainThread()) {
        core::DoInUI([&] { ExecSQL(sql); });
        return;
    }
    BeforeExecSQL(sql);
    db::DeskSql::Execute(database_, std::string(sql));
    AfterExecSQL(sql);
}

void TDeskDbAdapter::ExecSQLList(const std::vector<std::string>& sqls)
{
    if (!InMainThread()) {
        core::DoInUI([&] { ExecSQLList(sqls); });
        return;
    }
    TVclDbAdapter::ExecSQLList(sqls);
}

void TDeskDbAdapter::ExecProc(std::string_view, TRecordSet&)
{
    EnsureInMainThread();
    // The desktop store has no stored procedures.
    NotImplemented("ExecProc");
}

db::TDataSet* TDeskDbAdapter::OpenQuery(std::string_view sql)
{
    EnsureInMainThread();
    TDeskQuery* q = TakeQuery();
    q->SetSQL(std::string(sql));
    return q;
}

db::TDataSet* TDeskDbAdapter::OpenQueryForward(std::string_view sql)
{
    db::TDataSet* q = OpenQuery(sql);
    static_cast<TDeskQuery*>(q)->Unidirectional = true;
    return q;
}

void TDeskDbAdapter::PrepareDataSet(db::TDataSet* dataSet) { Query(dataSet).Prepare(); }

void TDeskDbAdapter::SetDataSetParams(db::TDataSet* dataSet, TRecordSet& params)
{
    TDeskQuery& q = Query(dataSet);
    for (int i = 0; i < q.Params().Count(); ++i)
        q.Params()[i].Clear();
    for (std::int32_t i = 0; i < params.GetFieldCount(); ++i)
        SetDataSetParam(dataSet, params.GetFieldName(i), params.GetFieldValue(Variant(i)));
}

void TDeskDbAdapter::SetDataSetParam(db::TDataSet* dataSet, std::string_view name, const Variant& value)
{
    db::TParam& p = Query(dataSet).ParamByName(std::string(name));
    if (p.DataType == db::TFieldType::ftFloat && value.VType() == rtl::varDate)
        p.SetValue(Variant(value.DateValue().Value()));
    else
        p.SetValue(value);
}

void TDeskDbAdapter::FreeDataSet(db::TDataSet* dataSet)
{
    // Closing touches the store and the pool is the main thread's: a
    // worker's data set goes back there.
    if (!InMainThread()) {
        core::DoInUI([&] { FreeDataSet(dataSet); });
        return;
    }
    if (dataSet == select_.get()) {
        select_->Close();
        return;
    }
    GiveBack(&Query(dataSet));
}

void TDeskDbAdapter::OpenDataSet(db::TDataSet* dataSet)
{
    EnsureInMainThread();
    BeforeOpenQuery(dataSet);
    dataSet->Open();
}

void TDeskDbAdapter::CloseDataSet(db::TDataSet* dataSet)
{
    EnsureInMainThread();
    dataSet->Close();
}

void TDeskDbAdapter::FetchFieldDefs(db::TDataSet* dataSet) { Query(dataSet).FetchFieldDefs(); }

bool TDeskDbAdapter::HasDataSetParam(db::TDataSet* dataSet, std::string_view name)
{
    return Query(dataSet).Params().FindParam(std::string(name)) != nullptr;
}

// ---- selects ----

db::TDataSet* TDeskDbAdapter::OpenSelectDataSet(std::string_view sql)
{
    EnsureInMainThread();
    if (!select_) {
        select_ = std::make_unique<TDeskQuery>(database_);
        select_->Name = "SelectQuery";
        select_->ParamCheck = false;
        select_->Unidirectional = true;
        select_->AutoCalcFields = false;
    }
    // A caller that left the previous select open loses it: there is one
    // select result per adapter. Under a debugger that is worth a stop.
    if (select_->Active()) {
        if (core::IsDebuggerAttached())
            throw rtl::Exception("SelectQuery ACTIVE");
        select_->Close();
    }
    select_->SetSQL(std::string(sql));
    BeforeOpenQuery(select_.get());
    select_->Open();
    return select_.get();
}

std::unique_ptr<TArrayRecordSet> TDeskDbAdapter::OpenRecordSet(std::string_view sql)
{
    if (!InMainThread())
        return core::DoInUI([&] { return OpenRecordSet(sql); });
    return TVclDbAdapter::OpenRecordSet(sql);
}

void TDeskDbAdapter::FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql)
{
    if (!InMainThread()) {
        core::DoInUI([&] { FillRecordSet(recordSet, sql); });
        return;
    }
    TVclDbAdapter::FillRecordSet(recordSet, sql);
}

void TDeskDbAdapter::SelectTableValues(std::string_view table, std::string_view fields, Variant& value,
                                       std::string_view where)
{
    if (!InMainThread()) {
        core::DoInUI([&] { SelectTableValues(table, fields, value, where); });
        return;
    }
    TVclDbAdapter::SelectTableValues(table, fields, value, where);
}

void TDeskDbAdapter::SelectValue(std::string_view sql, Variant& value)
{
    if (!InMainThread()) {
        core::DoInUI([&] { SelectValue(sql, value); });
        return;
    }
    SelectScope select(*this, sql);
    db::TDataSet& ds = select.DataSet();
    if (ds.FieldCount() != 1)
        throw rtl::Exception("SelectValue вызвано на многополевом запросе");
    value = ds.IsEmpty() ? Variant::Null() : ds.Fields(0).AsVariant();
}

bool TDeskDbAdapter::ExistsSQL(std::string_view sql)
{
    if (!InMainThread())
        return core::DoInUI([&] { return ExistsSQL(sql); });
    // The store answers whether a row exists without handing all of them
    // over, as the old engine's cursor did by reading one.
    Variant found;
    SelectValue("select 1 where exists (" + std::string(sql) + ")", found);
    return !found.IsNull();
}

// ---- blobs ----

void TDeskDbAdapter::WriteBlob(std::string_view table, std::string_view field, std::int64_t size,
                               rtl::TStream* stream, std::string_view where)
{
    EnsureInMainThread();
    Variant value = Variant::Null();
    if (stream) {
        std::string bytes;
        if (size < 0) {
            stream->SetPosition(0);
            size = stream->Size();
        }
        bytes.resize(static_cast<size_t>(std::max<std::int64_t>(size, 0)));
        if (size > 0)
            stream->ReadBuffer(bytes.data(), size);
        value = Variant(bytes);
    }
    // Only the first row the condition selects is changed, as the old
    // engine's live query did: the row is named by its rowid, or by its key
    // in a table without one.
    const std::string name = DeskTableName(std::string(table));
    db::TDeskRows master = database_.Query(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {Variant(name)});
    if (master.Rows.empty())
        throw db::EDBEngineError("Таблица " + name + " не найдена", kDeskTableMissing);
    const bool rowid = rtl::text::Upper(rtl::VarToStr(master.Rows[0][0])).find("WITHOUT ROWID") == std::string::npos;
    std::string identity = "rowid";
    if (!rowid) {
        std::vector<std::pair<std::int64_t, std::string>> key;
        for (const auto& row : database_.Query("PRAGMA table_info(" + db::QuoteIdent(name) + ")").Rows)
            if (rtl::VarToInt64(row[5]) > 0)
                key.emplace_back(rtl::VarToInt64(row[5]), db::QuoteIdent(rtl::VarToStr(row[1])));
        std::sort(key.begin(), key.end());
        identity.clear();
        for (const auto& k : key)
            identity += (identity.empty() ? "" : ", ") + k.second;
        identity = "(" + identity + ")";
    }
    std::string sql = "UPDATE " + std::string(table) + " SET " + std::string(field) + " = :nr_blob WHERE " + identity +
                      " IN (SELECT " + identity + " FROM " + std::string(table) +
                      (where.empty() ? std::string() : " WHERE " + std::string(where)) + " LIMIT 1)";
    PooledQuery q(*this);
    q->SetSQL(sql);
    q->ParamByName("nr_blob").SetValue(value);
    q->ExecSQL();
}

bool TDeskDbAdapter::ReadBlob(rtl::TStream& stream, std::string_view table, std::string_view where,
                              std::string_view field)
{
    EnsureInMainThread();
    SelectScope select(*this, WithWhere("select " + std::string(field) + " from " + std::string(table), where));
    db::TDataSet& ds = select.DataSet();
    if (ds.IsEmpty() || ds.FieldCount() == 0 || ds.Fields(0).IsNull())
        return false;
    db::TField& f = ds.Fields(0);
    if (f.IsBlob()) {
        std::unique_ptr<rtl::TStream> blob = ds.CreateBlobStream(f, db::TBlobStreamMode::bmRead);
        stream.CopyFrom(*blob, 0);
    } else {
        const std::string text = f.AsString();
        stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    }
    return true;
}

// ---- transactions ----

void TDeskDbAdapter::StartTransaction()
{
    EnsureInMainThread();
    database_.BeginTransaction();
}

void TDeskDbAdapter::Commit()
{
    EnsureInMainThread();
    database_.Commit();
}

void TDeskDbAdapter::Rollback()
{
    EnsureInMainThread();
    database_.Rollback();
}

bool TDeskDbAdapter::InTransaction() { return database_.TransactionDepth() > 0; }

// ---- literals and errors ----

bool TDeskDbAdapter::IsKeyViolation(const std::exception& error)
{
    const auto* e = dynamic_cast<const db::EDBEngineError*>(&error);
    return e && e->ErrorCode() == db::kDeskKeyViolation;
}

std::string TDeskDbAdapter::DateToSQL(rtl::TDateTime date) { return "'" + db::StoredDate(date) + "'"; }

std::string TDeskDbAdapter::DateTimeToSQL(rtl::TDateTime value, bool)
{
    return "'" + db::StoredDateTime(value) + "'";
}

// ---- metadata and maintenance ----

bool TDeskDbAdapter::TableExists(std::string_view table)
{
    EnsureInMainThread();
    return DeskTableExists(database_, std::string(table));
}

bool TDeskDbAdapter::FieldExists(std::string_view table, std::string_view field)
{
    EnsureInMainThread();
    const std::string name = DeskTableName(std::string(table));
    for (const auto& row : database_.Query("PRAGMA table_info(" + db::QuoteIdent(name) + ")").Rows)
        if (rtl::text::SameText(rtl::VarToStr(row[1]), field))
            return true;
    return false;
}

std::int32_t TDeskDbAdapter::GetFieldSize(std::string_view table, std::string_view field)
{
    if (!InMainThread())
        return core::DoInUI([&] { return GetFieldSize(table, field); });
    PooledQuery q(*this);
    q->ParamCheck = false;
    q->SetSQL("select " + std::string(field) + " from " + std::string(table));
    q->FetchFieldDefs();
    return q->FieldDefs().Count() > 0 ? q->FieldDefs()[0].Size : 0;
}

void TDeskDbAdapter::ResizeField(std::string_view table, std::string_view field, std::int32_t size)
{
    if (!InMainThread()) {
        core::DoInUI([&] { ResizeField(table, field, size); });
        return;
    }
    SetFieldSize(database_, std::string(table), std::string(field), size);
}

bool TDeskDbAdapter::PackTable(std::string_view table)
{
    if (!InMainThread())
        return core::DoInUI([&] { return PackTable(table); });
    return PackTableFile(database_, std::string(table), true);
}

void TDeskDbAdapter::SyncTable(std::string_view table)
{
    if (!InMainThread()) {
        core::DoInUI([&] { SyncTable(table); });
        return;
    }
    SyncTableFile(database_, std::string(table));
}

void TDeskDbAdapter::RefreshTable(std::string_view table)
{
    if (!InMainThread()) {
        core::DoInUI([&] { RefreshTable(table); });
        return;
    }
    RefreshTableFile(database_, std::string(table));
}

// ---- edited data sets ----

void TDeskDbAdapter::PostDataSet(db::TDataSet& dataSet)
{
    dataSet.CheckBrowseMode();
    if (dynamic_cast<db::TDeskTable*>(&dataSet))
        FlushDataSet(dataSet);
}

void TDeskDbAdapter::FlushDataSet(db::TDataSet& dataSet)
{
    // A desktop table writes each posted record at once, in its own commit
    // when no transaction is open, so flushing is posting what is pending.
    if (dynamic_cast<db::TDeskTable*>(&dataSet))
        dataSet.CheckBrowseMode();
}

void TDeskDbAdapter::ApplyDataSet(db::TDataSet& dataSet)
{
    if (auto* table = dynamic_cast<db::TDeskTable*>(&dataSet))
        ApplyTable(*table);
    else
        dataSet.CheckBrowseMode();
}

}  // namespace data
