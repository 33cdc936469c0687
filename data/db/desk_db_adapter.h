// The adapter of the station's desktop tables (TBdeDbAdapter of the old
// engine): every adapter operation over the desktop store's statement
// interface, with its queries as TDeskQuery data sets from a pool.
//
// Threads. The desktop store belongs to the main thread. Operations are of
// three kinds:
//   main     fail with "MUST BE IN MAIN THREAD" on any other thread, doing
//            nothing (queries, data sets, blobs, transactions, metadata);
//   carried  from another thread, handed to the main thread through the
//            dispatcher (core::DoInUI) while the caller waits; the result
//            comes back, and an exception raised there is raised again in
//            the caller (ExecSQL, ExecSQLList, OpenRecordSet,
//            FillRecordSet, SelectTableValues, SelectValue, ExistsSQL;
//            also FreeDataSet, GetFieldSize and the table maintenance
//            calls, which the old engine let run anywhere but which touch
//            the store and the query pool here);
//   any      no thread rule (literals, parameter values, key violations).
// A carried call made while the main thread waits for the caller blocks
// both: workers calling the adapter must hold nothing the main thread
// waits for.
//
// Transactions are real: StartTransaction, Commit and Rollback nest on the
// store's transaction (the old engine's were no-ops on desktop tables and
// left half-recorded work behind when a step failed).
//
// Literals are the stored forms: dates 'yyyy-mm-dd', date-times
// 'yyyy-mm-dd hh:nn:ss.zzz' (always with milliseconds, because stored
// date-times carry them and text comparison needs the same form), booleans
// TRUE/FALSE (which the desktop dialect turns into 1/0). Never the
// user's locale.
#pragma once

#include <memory>
#include <vector>

#include "data/db/desk_query.h"
#include "data/db/vcl_db_adapter.h"
#include "platform/db/desk_connection.h"

namespace data {

// Whether the calling thread is the main thread (the dispatcher's).
bool InMainThread();
// Fails with "MUST BE IN MAIN THREAD" on any other thread.
void EnsureInMainThread();

class TDeskDbAdapter : public TVclDbAdapter {
public:
    // The store is not owned and is never opened or closed here.
    explicit TDeskDbAdapter(db::IDeskConnection& database);
    ~TDeskDbAdapter() override;
    TDeskDbAdapter(const TDeskDbAdapter&) = delete;
    TDeskDbAdapter& operator=(const TDeskDbAdapter&) = delete;

    std::string ClassName() const override { return "TBdeDbAdapter"; }
    db::IDeskConnection& Database() const { return database_; }

    // ---- hooks for the workstation's adapter ----
    // Every query just before OpenSelectDataSet or OpenDataSet opens it.
    virtual void BeforeOpenQuery(db::TDataSet* query);
    virtual void BeforeExecSQL(std::string_view sql);
    // After ExecSQL and ExecQuery succeed, with the statement's text.
    virtual void AfterExecSQL(std::string_view sql);

    // ---- adapter operations ----
    std::string QuoteFieldName(std::string_view table, std::string_view field) override;
    std::int16_t DbKind() override { return 0; }
    TQuery NewQuery(std::string_view sql) override;
    void PrepareQuery(TQuery query) override;
    void SetQueryParams(TQuery query, TRecordSet& params) override;
    void SetQueryParam(TQuery query, std::string_view name, const rtl::Variant& value) override;
    std::int32_t ExecQuery(TQuery query) override;
    void FreeQuery(TQuery query) override;
    void ExecSQL(std::string_view sql) override;
    void ExecSQLList(const std::vector<std::string>& sqls) override;
    void ExecProc(std::string_view procName, TRecordSet& params) override;
    db::TDataSet* OpenQuery(std::string_view sql) override;
    db::TDataSet* OpenQueryForward(std::string_view sql) override;
    void PrepareDataSet(db::TDataSet* dataSet) override;
    void SetDataSetParams(db::TDataSet* dataSet, TRecordSet& params) override;
    void SetDataSetParam(db::TDataSet* dataSet, std::string_view name, const rtl::Variant& value) override;
    void FreeDataSet(db::TDataSet* dataSet) override;
    void OpenDataSet(db::TDataSet* dataSet) override;
    void CloseDataSet(db::TDataSet* dataSet) override;
    std::unique_ptr<TArrayRecordSet> OpenRecordSet(std::string_view sql) override;
    void FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql) override;
    void WriteBlob(std::string_view table, std::string_view field, std::int64_t size, rtl::TStream* stream,
                   std::string_view where) override;
    bool ReadBlob(rtl::TStream& stream, std::string_view table, std::string_view where,
                  std::string_view field) override;
    bool IsSqlServer() override { return false; }
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() override;
    void SelectTableValues(std::string_view table, std::string_view fields, rtl::Variant& value,
                           std::string_view where) override;
    void SelectValue(std::string_view sql, rtl::Variant& value) override;
    bool ExistsSQL(std::string_view sql) override;
    bool IsKeyViolation(const std::exception& error) override;
    std::string DateToSQL(rtl::TDateTime date) override;
    std::string DateTimeToSQL(rtl::TDateTime value, bool withMilliseconds) override;
    std::string BoolToSQL(bool value) override { return value ? "TRUE" : "FALSE"; }
    bool TableExists(std::string_view table) override;
    bool FieldExists(std::string_view table, std::string_view field) override;
    std::int32_t GetFieldSize(std::string_view table, std::string_view field) override;
    void ResizeField(std::string_view table, std::string_view field, std::int32_t size) override;
    bool PackTable(std::string_view table) override;
    void SyncTable(std::string_view table) override;
    void RefreshTable(std::string_view table) override;

    db::TDataSet* OpenSelectDataSet(std::string_view sql) override;
    void PostDataSet(db::TDataSet& dataSet) override;
    void FlushDataSet(db::TDataSet& dataSet) override;
    void ApplyDataSet(db::TDataSet& dataSet) override;

    // Idle queries in the pool (for tests and diagnostics).
    size_t IdleQueryCount() const { return pool_.size(); }

protected:
    void FetchFieldDefs(db::TDataSet* dataSet) override;
    bool HasDataSetParam(db::TDataSet* dataSet, std::string_view name) override;

private:
    // A query from the pool for one scope, given back at its end.
    class PooledQuery {
    public:
        explicit PooledQuery(TDeskDbAdapter& adapter) : adapter_(adapter), query_(adapter.TakeQuery()) {}
        ~PooledQuery() { adapter_.GiveBack(query_); }
        PooledQuery(const PooledQuery&) = delete;
        PooledQuery& operator=(const PooledQuery&) = delete;
        TDeskQuery* operator->() const { return query_; }

    private:
        TDeskDbAdapter& adapter_;
        TDeskQuery* query_;
    };

    TDeskQuery* TakeQuery();
    void GiveBack(TDeskQuery* query);
    TDeskQuery& Query(db::TDataSet* dataSet) const;

    db::IDeskConnection& database_;
    std::vector<std::unique_ptr<TDeskQuery>> queries_;  // every pooled query, handed out or idle
    std::vector<TDeskQuery*> pool_;                     // the idle ones
    std::unique_ptr<TDeskQuery> select_;
};

// The name the old code base gave this adapter.
using TBdeDbAdapter = TDeskDbAdapter;

}  // namespace data
