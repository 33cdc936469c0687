// TFBDbAdapter: the adapter of the trade database in Firebird, for the
// workstation program when the station keeps its shop tables there.
//
// Two transactions on the one database:
//   RwTransaction   every write. Outside a write block it starts by itself,
//                   commits with retaining after each statement and ends by
//                   itself once nothing uses it (the dispatcher runs that
//                   end on the main thread); inside StartTransaction ...
//                   Commit it is a plain transaction that only the block's
//                   outermost Commit or any Rollback ends.
//   ReadTransaction read-only, starts and ends by itself.
// Reads use RwTransaction while it is active, so that a read inside a
// block, or right after an auto-committed statement, sees those changes;
// otherwise ReadTransaction.
//
// Blocks nest by count. A Rollback at any depth rolls the whole block back
// and resets the count; the outer Commit calls that follow then find no
// block and do nothing (the count never goes below 0, so the next block is
// a real transaction again).
//
// Not thread-safe: the statements, the select query and the query pool are
// shared by all callers of the thread that created the adapter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/db/vcl_db_adapter.h"

namespace data {

class TibcDatabase;
class TibcTransaction;
class TibcStatement;
class TibcQuery;

// After DDL: the metadata cache is discarded and the database's internal
// transaction, which read the old metadata and would otherwise end only
// when the dispatcher gets to it, is ended now, so the next read sees the
// change.
void DiscardMetadataAfterDdl(TibcDatabase& database);

class TFBDbAdapter : public TVclDbAdapter {
public:
    // The database is not owned and must outlive the adapter.
    explicit TFBDbAdapter(TibcDatabase& database);
    ~TFBDbAdapter() override;
    TFBDbAdapter(const TFBDbAdapter&) = delete;
    TFBDbAdapter& operator=(const TFBDbAdapter&) = delete;

    std::string ClassName() const override { return "TFBDbAdapter"; }

    TibcDatabase& Database() const { return database_; }
    TibcTransaction& RwTransaction() const { return *rwTransaction_; }
    TibcTransaction& ReadTransaction() const { return *readTransaction_; }
    std::int32_t NestLevel() const { return nestLevel_; }
    size_t IdleQueryCount() const { return pool_.size(); }

    // ---- operations of this adapter ----
    virtual void CreateTransactions();
    virtual void AutoCommitOn();
    virtual void AutoCommitOff();

    // ---- adapter operations ----
    std::int16_t DbKind() override { return 2; }
    TQuery NewQuery(std::string_view sql) override;
    void PrepareQuery(TQuery query) override;
    void SetQueryParams(TQuery query, TRecordSet& params) override;
    void SetQueryParam(TQuery query, std::string_view name, const rtl::Variant& value) override;
    std::int32_t ExecQuery(TQuery query) override;
    void FreeQuery(TQuery query) override;
    void ExecSQL(std::string_view sql) override;
    void ExecProc(std::string_view procName, TRecordSet& params) override;
    db::TDataSet* OpenQuery(std::string_view sql) override;
    void PrepareDataSet(db::TDataSet* dataSet) override;
    void SetDataSetParams(db::TDataSet* dataSet, TRecordSet& params) override;
    void SetDataSetParam(db::TDataSet* dataSet, std::string_view name, const rtl::Variant& value) override;
    void FreeDataSet(db::TDataSet* dataSet) override;
    void OpenDataSet(db::TDataSet* dataSet) override;
    void CloseDataSet(db::TDataSet* dataSet) override;
    void FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql) override;
    void WriteBlob(std::string_view table, std::string_view field, std::int64_t size, rtl::TStream* stream,
                   std::string_view where) override;
    bool ReadBlob(rtl::TStream& stream, std::string_view table, std::string_view where,
                  std::string_view field) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() override { return nestLevel_ > 0; }
    void SelectTableValues(std::string_view table, std::string_view fields, rtl::Variant& value,
                           std::string_view where) override;
    void SelectValue(std::string_view sql, rtl::Variant& value) override;
    void SelectTableValue(std::string_view table, std::string_view field, rtl::Variant& value,
                          std::string_view where) override;
    bool ExistsSQL(std::string_view sql) override;
    bool IsKeyViolation(const std::exception& error) override;
    bool TableExists(std::string_view table) override;
    bool FieldExists(std::string_view table, std::string_view field) override;
    std::int32_t GetFieldSize(std::string_view table, std::string_view field) override;
    db::TDataSet* OpenSelectDataSet(std::string_view sql) override;
    void SelectRow(std::string_view sql, bool nullIfEmpty, rtl::Variant& row) override;

protected:
    void FetchFieldDefs(db::TDataSet* dataSet) override;
    bool HasDataSetParam(db::TDataSet* dataSet, std::string_view name) override;

private:
    TibcQuery& Query(db::TDataSet* dataSet) const;
    TibcQuery* TakeQuery();
    void GiveBack(TibcQuery* query);
    // The statement of the slot on the transaction, made at first use.
    TibcStatement& Statement(std::unique_ptr<TibcStatement>& slot, TibcTransaction& transaction);
    TibcStatement& RwStatement();
    TibcStatement& ReadStatement();
    // RwStatement while RwTransaction is active, else ReadStatement.
    TibcStatement& ReadingStatement();
    // The first row of a select (read from its cursor: the statement may
    // return many rows): a value for one column unless asArray, else an
    // array; null with no row when nullIfEmpty, else nulls.
    rtl::Variant FirstRow(std::string_view sql, bool nullIfEmpty, bool asArray);
    // The first row of a single-value select; failure text for a result of
    // several columns.
    rtl::Variant SingleValue(std::string_view sql, const char* multiFieldError);

    TibcDatabase& database_;
    std::unique_ptr<TibcTransaction> rwTransaction_;
    std::unique_ptr<TibcTransaction> readTransaction_;
    std::vector<std::unique_ptr<TibcQuery>> queries_;  // every pooled query, handed out or idle
    std::vector<TibcQuery*> pool_;                     // the idle ones
    std::unique_ptr<TibcQuery> selectQuery_;
    std::unique_ptr<TibcStatement> rwStatement_;
    std::unique_ptr<TibcStatement> readStatement_;
    std::int32_t nestLevel_ = 0;
};

}  // namespace data
