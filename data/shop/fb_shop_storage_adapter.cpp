#include "data/shop/fb_shop_storage_adapter.h"

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_component.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// The kinds of statement kept prepared through a transaction: they read or
// change rows. Any other kind (a change of the schema) is run once, and the
// kept ones are dropped before it so that none holds what it changes.
bool KeptKind(int type)
{
    switch (type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure: return true;
    default: return false;
    }
}

// Statements built with their values in the text would otherwise pile up.
constexpr std::size_t kMaxKept = 64;

// "attempted update during read-only transaction".
constexpr std::int32_t kIscReadOnlyTransaction = 335544361;

// The rows of a select; the column names, once known, are not asked of
// the statement again.
db::TDeskRows Fetch(TibcStatement& st, const std::vector<rtl::Variant>& params, std::vector<std::string>* names = nullptr)
{
    db::TDeskRows rows;
    st.Open(params);
    if (names && !names->empty()) {
        rows.Columns = *names;
    } else {
        for (int i = 0; i < st.FieldCount(); ++i)
            rows.Columns.push_back(st.FieldName(i));
        if (names)
            *names = rows.Columns;
    }
    while (st.FetchNext()) {
        std::vector<rtl::Variant> row;
        row.reserve(static_cast<std::size_t>(st.FieldCount()));
        for (int i = 0; i < st.FieldCount(); ++i)
            row.push_back(st.FieldIsNull(i) ? rtl::Variant::Null() : st.GetFieldValue(i));
        rows.Rows.push_back(std::move(row));
    }
    st.Close(false);
    return rows;
}

db::TDeskExecResult Execute(TibcStatement& st, const std::vector<rtl::Variant>& params)
{
    st.SetParamValues(params);
    st.ExecutePrepared(false);
    db::TDeskExecResult r;
    r.RowsAffected = st.RowsAffected;
    return r;
}

}  // namespace

struct TFbShopStorageAdapter::TKept {
    TibcStatement statement;
    std::vector<std::string> columns;
};

TFbShopStorageAdapter::TFbShopStorageAdapter(TibcDatabase& database)
    : database_(database), transaction_(std::make_unique<TibcTransaction>()),
      reader_(std::make_unique<TibcTransaction>())
{
    transaction_->SetDatabase(&database_);
    reader_->SetDatabase(&database_);
    reader_->SetReadOnly(true);
    reader_->SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);
}

TFbShopStorageAdapter::~TFbShopStorageAdapter()
{
    DropKept();
    DropReadKept();
    try {
        if (transaction_->Active())
            transaction_->Rollback();
    } catch (...) {
    }
    try {
        if (reader_->Active())
            reader_->Commit();
    } catch (...) {
    }
}

std::string TFbShopStorageAdapter::ServerVersion() { return database_.GetServerVersion(); }

std::string TFbShopStorageAdapter::DatabasePath() const { return database_.ConnectParams().Path(); }

// A statement outside an explicit transaction gets one of its own.
template <class Body>
auto TFbShopStorageAdapter::Run(Body body)
{
    if (depth_ > 0)
        return body();
    transaction_->Start();
    try {
        auto result = body();
        transaction_->Commit();
        return result;
    } catch (...) {
        try {
            transaction_->Rollback();
        } catch (...) {
        }
        throw;
    }
}

// Inside an explicit transaction: the statement kept prepared for the text,
// prepared now when there is none. A statement that failed half-way is
// dropped, so that no later call meets its state.
template <class Body>
auto TFbShopStorageAdapter::RunKept(const std::string& sql, Body body)
{
    auto found = kept_.find(sql);
    if (found == kept_.end()) {
        auto kept = std::make_unique<TKept>();
        TibcStatement& st = kept->statement;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.SetSQL(sql);
        st.Prepare();
        if (!KeptKind(st.GetSQLType())) {
            DropKept();
            DropReadKept();
            return body(*kept);
        }
        if (kept_.size() >= kMaxKept)
            DropKept();
        found = kept_.emplace(sql, std::move(kept)).first;
    }
    try {
        return body(*found->second);
    } catch (...) {
        kept_.erase(sql);
        throw;
    }
}

void TFbShopStorageAdapter::DropKept() { kept_.clear(); }

// A run of reads often writes in many short transactions of the same
// statements (a document saved at a time): they stay prepared for the next
// one until the run ends. A prepared statement holds the tables it names
// against a change of their schema, so outside a run none outlives its
// transaction.
void TFbShopStorageAdapter::KeepOrDropKept()
{
    if (readRuns_ == 0)
        DropKept();
}

void TFbShopStorageAdapter::DropReadKept() { readKept_.clear(); }

void TFbShopStorageAdapter::BeginReadRun() { ++readRuns_; }

void TFbShopStorageAdapter::EndReadRun()
{
    if (readRuns_ == 0 || --readRuns_ > 0)
        return;
    DropReadKept();
    if (depth_ == 0)
        DropKept();
    if (reader_->Active())
        reader_->Commit();
}

// A select in a transaction of its own, committed at once.
db::TDeskRows TFbShopStorageAdapter::QueryOwnTransaction(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    return Run([&] {
        TibcStatement st;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.SetSQL(sql);
        return Fetch(st, params);
    });
}

db::TDeskRows TFbShopStorageAdapter::QueryInReadRun(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    auto found = readKept_.find(sql);
    try {
        if (!reader_->Active())
            reader_->Start();
        if (found == readKept_.end()) {
            auto kept = std::make_unique<TKept>();
            TibcStatement& st = kept->statement;
            st.SetDatabase(&database_);
            st.SetTransaction(reader_.get());
            st.SetSQL(sql);
            st.Prepare();
            // Only plain selects: anything that may write runs as it would
            // outside the run.
            if (st.GetSQLType() != isc_info_sql_stmt_select)
                return QueryOwnTransaction(sql, params);
            if (readKept_.size() >= kMaxKept)
                DropReadKept();
            found = readKept_.emplace(sql, std::move(kept)).first;
        }
        return Fetch(found->second->statement, params, &found->second->columns);
    } catch (const EInterbaseError& e) {
        readKept_.erase(sql);
        // A select that would change something (a procedure that writes, a
        // generator the engine refuses to move here) runs as outside the run.
        if (!e.HasErrorCode(kIscReadOnlyTransaction, kIscReadOnlyTransaction))
            throw;
    }
    return QueryOwnTransaction(sql, params);
}

db::TDeskRows TFbShopStorageAdapter::Query(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    if (depth_ > 0)
        return RunKept(sql, [&](TKept& k) { return Fetch(k.statement, params, &k.columns); });
    if (readRuns_ > 0)
        return QueryInReadRun(sql, params);
    return QueryOwnTransaction(sql, params);
}

db::TDeskExecResult TFbShopStorageAdapter::Exec(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    if (depth_ > 0)
        return RunKept(sql, [&](TKept& k) { return Execute(k.statement, params); });
    return Run([&] {
        TibcStatement st;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.SetSQL(sql);
        st.Prepare();
        if (!KeptKind(st.GetSQLType())) {
            // none of the run's statements holds what it changes
            DropKept();
            DropReadKept();
        }
        return Execute(st, params);
    });
}

std::int64_t TFbShopStorageAdapter::ExecEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows)
{
    if (rows.empty())
        return 0;
    return Run([&] {
        TibcStatement st;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.SetSQL(sql);
        st.Prepare();
        std::int64_t affected = 0;
        for (const std::vector<rtl::Variant>& row : rows) {
            st.SetParamValues(row);
            st.ExecutePrepared(false);
            affected += st.RowsAffected > 0 ? st.RowsAffected : 0;
        }
        return affected;
    });
}

std::string TFbShopStorageAdapter::DateTimeToSQL(rtl::TDateTime value) const
{
    return "'" + rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", value) + "'";
}

void TFbShopStorageAdapter::StartTransaction()
{
    if (depth_++ == 0) {
        doomed_ = false;
        transaction_->Start();
    }
}

void TFbShopStorageAdapter::CommitTransaction()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0)
        return;
    KeepOrDropKept();
    if (doomed_) {
        doomed_ = false;
        transaction_->Rollback();
        throw EShopStorageError("Транзакция отменена: одна из её частей не удалась");
    }
    transaction_->Commit();
}

void TFbShopStorageAdapter::RollbackTransaction()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        doomed_ = true;
        return;
    }
    doomed_ = false;
    KeepOrDropKept();
    transaction_->Rollback();
}

bool TFbShopStorageAdapter::HasTable(const std::string& name)
{
    return !Query("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?",
                  {rtl::Variant(rtl::text::Upper(name))})
                .Rows.empty();
}

std::string TFbShopStorageAdapter::FirstRows(const std::string& select, int n) const
{
    // "SELECT ..." becomes "SELECT FIRST n ...".
    return "SELECT FIRST " + std::to_string(n) + select.substr(6);
}

std::int32_t TFbShopStorageAdapter::NextCheckId()
{
    const auto rows = Query("SELECT GEN_ID(GEN_WARECHECKS_CHECKID, 1) FROM RDB$DATABASE");
    return rtl::VarToInt(rows.Rows.at(0).at(0));
}

std::int32_t TFbShopStorageAdapter::NextPropValueCode()
{
    const auto rows = Query("SELECT GEN_ID(GEN_PROPERTIES_ID, 1) FROM RDB$DATABASE");
    return rtl::VarToInt(rows.Rows.at(0).at(0));
}

}  // namespace data
