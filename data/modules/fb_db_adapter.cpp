// The Firebird adapter.
#include "data/modules/fb_db_adapter.h"

#include <algorithm>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/system/program_instance.h"
#include "data/firebird/ib_component.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/db/params.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

// The pooled query: a query data set that can read its field definitions
// without opening.
class TFbAdapterQuery : public TibcQuery {
public:
    // The Updated mark makes repeated calls cheap. It is set only after the definitions were read,
    // so a failed read leaves it off and the next call tries again.
    void FetchDefs()
    {
        if (FieldDefs().Updated())
            return;
        InternalInitFieldDefs();
        FieldDefs().SetUpdated(true);
    }
};

// Unprepares the statement when the scope ends, also on failure.
struct UnprepareAtEnd {
    TibcStatement& statement;
    ~UnprepareAtEnd() { statement.UnPrepare(false); }
};

// Closes the statement when the scope ends, also on failure.
struct CloseAtEnd {
    TibcStatement& statement;
    ~CloseAtEnd() { statement.Close(false); }
};

}  // namespace

void DiscardMetadataAfterDdl(TibcDatabase& database)
{
    database.DiscardMetadataCache();
    // At a depth above 0 a caller is still working in the internal transaction, so it is left
    // alone then.
    if (database.InternalTransactionDepth() == 0 && database.InternalTransaction().Active())
        database.InternalTransaction().Finish();
}

// The transactions must exist before AutoCommitOn, which changes settings of the write one. Both
// calls are virtual, but from a constructor they run this class's versions, not an override in a
// derived class.
TFBDbAdapter::TFBDbAdapter(TibcDatabase& database) : database_(database)
{
    CreateTransactions();
    AutoCommitOn();
}

// Goes from the users to the used: statements and queries were given pointers to the transactions,
// so they are destroyed first and the transactions last.
TFBDbAdapter::~TFBDbAdapter()
{
    rwStatement_.reset();
    readStatement_.reset();
    if (selectQuery_) {
        // An exception leaving a destructor would end the program, so a failed close must not stop
        // the rest of the teardown.
        try {
            selectQuery_->Close();
        } catch (...) {
        }
        selectQuery_.reset();
    }
    // The pool holds plain pointers into queries_, so it is emptied before their owner.
    pool_.clear();
    queries_.clear();
    // Whatever is still open ends as its finish action says: an
    // auto-committed statement's work is already committed, an unfinished
    // block rolls back.
    for (TibcTransaction* tr : {rwTransaction_.get(), readTransaction_.get()}) {
        try {
            if (tr->Active())
                tr->Finish();
        } catch (const std::exception& e) {
            core::Log(1, "DBM", std::string("TFBDbAdapter: ") + e.what());
        }
    }
    rwTransaction_.reset();
    readTransaction_.reset();
}

// Read-committed isolation lets a long-lived transaction see what others have committed since it
// started. The read transaction gets its final settings here; the write one gets its mode from
// AutoCommitOn or AutoCommitOff.
void TFBDbAdapter::CreateTransactions()
{
    rwTransaction_ = std::make_unique<TibcTransaction>();
    rwTransaction_->SetName("_fbDbAdapterRwTransaction_");
    rwTransaction_->SetDatabase(&database_);
    rwTransaction_->SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);

    readTransaction_ = std::make_unique<TibcTransaction>();
    readTransaction_->SetName("_fbDbAdapterReadTransaction_");
    readTransaction_->SetDatabase(&database_);
    readTransaction_->SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);
    readTransaction_->SetReadOnly(true);
    readTransaction_->AutoStart = true;
    readTransaction_->SetAutoFinish(true);
    readTransaction_->FinishAction = TTransactionFinishAction::faCommit;
}

// Sets the same four properties as AutoCommitOff. A property changed in one of the two must be
// changed in the other as well, or it would carry over from one mode into the next.
void TFBDbAdapter::AutoCommitOn()
{
    rwTransaction_->AutoStart = true;
    rwTransaction_->SetAutoFinish(true);
    rwTransaction_->AutoCommitType = TTransactionAutoCommitType::actCommitRetaining;
    rwTransaction_->FinishAction = TTransactionFinishAction::faCommit;
}

// Nothing starts or ends by itself inside a block. The finish action is a rollback, so a block
// still open when the adapter is destroyed is undone and not half saved.
void TFBDbAdapter::AutoCommitOff()
{
    rwTransaction_->AutoStart = false;
    rwTransaction_->SetAutoFinish(false);
    rwTransaction_->AutoCommitType = TTransactionAutoCommitType::actNone;
    rwTransaction_->FinishAction = TTransactionFinishAction::faRollback;
}

// ---- statements ----

TibcStatement& TFBDbAdapter::Statement(std::unique_ptr<TibcStatement>& slot, TibcTransaction& transaction)
{
    // The transaction argument counts only at first use: a filled slot keeps the transaction it
    // was made with. Each slot must therefore always be paired with the same one, as RwStatement
    // and ReadStatement do.
    if (!slot) {
        slot = std::make_unique<TibcStatement>();
        slot->SetDatabase(&database_);
        slot->SetTransaction(&transaction);
        slot->SetKeepPrepared(false);
    }
    return *slot;
}

TibcStatement& TFBDbAdapter::RwStatement() { return Statement(rwStatement_, *rwTransaction_); }

TibcStatement& TFBDbAdapter::ReadStatement() { return Statement(readStatement_, *readTransaction_); }

TibcStatement& TFBDbAdapter::ReadingStatement()
{
    // The choice depends on the state at this moment, so a reader asks once and keeps the
    // reference until its read is done.
    return rwTransaction_->Active() ? RwStatement() : ReadStatement();
}

// ---- the query pool ----

TibcQuery* TFBDbAdapter::TakeQuery()
{
    if (!pool_.empty()) {
        // An idle query comes back unprepared and with empty SQL, but still on the transactions it
        // was created with.
        TibcQuery* q = pool_.back();
        pool_.pop_back();
        return q;
    }
    auto q = std::make_unique<TFbAdapterQuery>();
    q->SetDatabase(&database_);
    // A pooled query reads through the write transaction even outside a block, unlike the direct
    // selects. Opening one can therefore start that transaction, and while it stays active
    // ReadingStatement chooses it too.
    q->SetTransaction(rwTransaction_.get());
    q->SetUpdateTransaction(rwTransaction_.get());
    // queries_ owns the object for the adapter's lifetime. The plain pointers held by callers and
    // by pool_ stay valid when the vector grows, because it moves the unique_ptrs and not the
    // queries.
    queries_.push_back(std::move(q));
    return queries_.back().get();
}

void TFBDbAdapter::GiveBack(TibcQuery* query)
{
    // A second entry for the same query would later hand it to two callers at once, so giving back
    // an idle query does nothing.
    if (std::find(pool_.begin(), pool_.end(), query) != pool_.end())
        return;
    query->UnPrepare();
    query->SetSelectSQL(std::string());
    pool_.push_back(query);
}

TibcQuery& TFBDbAdapter::Query(db::TDataSet* dataSet) const
{
    // A null pointer fails in the same way as a data set of another class, since dynamic_cast
    // yields null for both.
    auto* q = dynamic_cast<TibcQuery*>(dataSet);
    if (!q)
        throw rtl::Exception("Набор данных не является запросом адаптера " + ClassName());
    return *q;
}

// The query is handed out closed. It returns to the pool only through FreeQuery or FreeDataSet;
// until then it counts as in use.
TQuery TFBDbAdapter::NewQuery(std::string_view sql)
{
    TibcQuery* q = TakeQuery();
    q->SetSelectSQL(std::string(sql));
    return q;
}

void TFBDbAdapter::PrepareQuery(TQuery query) { Query(query).Prepare(); }

void TFBDbAdapter::SetQueryParams(TQuery query, TRecordSet& params) { SetDataSetParams(query, params); }

void TFBDbAdapter::SetQueryParam(TQuery query, std::string_view name, const Variant& value)
{
    SetDataSetParam(query, name, value);
}

std::int32_t TFBDbAdapter::ExecQuery(TQuery query)
{
    TibcQuery& q = Query(query);
    q.ExecSQL();
    return q.RowsAffected;
}

void TFBDbAdapter::FreeQuery(TQuery query) { GiveBack(&Query(query)); }

// The data set has its SQL but is not open yet, so parameters can be set before OpenDataSet is
// called.
db::TDataSet* TFBDbAdapter::OpenQuery(std::string_view sql) { return NewQuery(sql); }

void TFBDbAdapter::PrepareDataSet(db::TDataSet* dataSet) { Query(dataSet).Prepare(); }

void TFBDbAdapter::SetDataSetParams(db::TDataSet* dataSet, TRecordSet& params)
{
    TibcQuery& q = Query(dataSet);
    db::TParams& list = q.Params();
    // Every parameter is first set to null, so a value from an earlier run cannot survive. With
    // parameters A and B and a record set that holds only A, B ends up null.
    for (int i = 0; i < list.Count(); ++i)
        list[i].SetValue(Variant::Null());
    for (std::int32_t i = 0; i < params.GetFieldCount(); ++i) {
        const std::string name = params.GetFieldName(i);
        list.ParamByName(name).SetValue(params.GetFieldValue(Variant(i)));
    }
}

void TFBDbAdapter::SetDataSetParam(db::TDataSet* dataSet, std::string_view name, const Variant& value)
{
    TibcQuery& q = Query(dataSet);
    // A name that the SQL does not contain is passed over without an error.
    if (db::TParam* p = q.Params().FindParam(std::string(name)))
        p->SetValue(value);
}

void TFBDbAdapter::FreeDataSet(db::TDataSet* dataSet) { GiveBack(&Query(dataSet)); }

void TFBDbAdapter::OpenDataSet(db::TDataSet* dataSet) { Query(dataSet).Open(); }

void TFBDbAdapter::CloseDataSet(db::TDataSet* dataSet) { Query(dataSet).Close(); }

void TFBDbAdapter::FetchFieldDefs(db::TDataSet* dataSet)
{
    // The cast is unchecked, as Query proves only a TibcQuery. The data set must come from
    // TakeQuery or OpenSelectDataSet, which both create TFbAdapterQuery objects.
    static_cast<TFbAdapterQuery&>(Query(dataSet)).FetchDefs();
}

bool TFBDbAdapter::HasDataSetParam(db::TDataSet* dataSet, std::string_view name)
{
    return Query(dataSet).Params().FindParam(std::string(name)) != nullptr;
}

// ---- statements without a data set ----

void TFBDbAdapter::ExecSQL(std::string_view sql) { rwTransaction_->ExecuteImmediate(std::string(sql)); }

void TFBDbAdapter::ExecProc(std::string_view procName, TRecordSet& params)
{
    const auto info = database_.GetProcedureInfo(std::string(procName));
    if (!info)
        throw rtl::Exception("procedure not found: " + std::string(procName));
    // A procedure with outputs is read like a table, one without is executed. For ADD_ITEM with
    // inputs ID and QTY, no outputs and dialect 3, the text becomes: execute procedure
    // "ADD_ITEM"(:"ID",:"QTY").
    std::string sql = info->outputCount > 0 ? "select * from " : "execute procedure ";
    // In dialect 1 double quotes enclose strings, not names, so the name goes in bare. A quoted
    // name must match the stored spelling exactly, which is why it is taken from the metadata and
    // not from the caller.
    sql += database_.Dialect() == 1 ? std::string(procName) : "\"" + info->name + "\"";
    sql += "(";
    for (int i = 0; i < info->inputCount; ++i) {
        if (i > 0)
            sql += ",";
        sql += ":\"" + info->paramNames[static_cast<size_t>(i)] + "\"";
    }
    sql += ")";

    TibcStatement& st = RwStatement();
    // The guard stands ahead of SetSQL, so a failure in any later step still unprepares the shared
    // statement.
    UnprepareAtEnd unprepare{st};
    st.SetSQL(sql);
    st.ClearParams();
    for (std::int32_t i = 0; i < params.GetFieldCount(); ++i) {
        const std::string name = params.GetFieldName(i);
        // Names are matched without regard to case, and a field that matches no parameter is
        // skipped. The caller may therefore keep output fields in the same record set.
        for (const IbcParam& p : st.Params())
            if (rtl::text::SameText(p.name, name)) {
                st.SetParamByName(p.name, params.GetFieldValue(Variant(i)));
                break;
            }
    }
    const Variant row = st.InternalExecute(TibcStatement::efAlwaysArray | TibcStatement::efNullWhenNoRow);
    // Without a result row the record set stays as the caller passed it.
    if (row.IsNull() || row.IsEmpty() || !rtl::VarIsArray(row))
        return;
    const int low = rtl::VarArrayLowBound(row);
    for (int j = 0; j < info->outputCount; ++j) {
        // paramNames lists the inputs first and the outputs after them: with 2 inputs, output 0 is
        // at index 2. The row itself is counted from its own low bound.
        const std::string& name = info->paramNames[static_cast<size_t>(info->inputCount + j)];
        params.SetFieldValue(Variant(name), rtl::VarArrayGet(row, low + j));
    }
}

void TFBDbAdapter::FillRecordSet(TArrayRecordSet& recordSet, std::string_view sql)
{
    TibcStatement& st = ReadingStatement();
    CloseAtEnd close{st};
    st.SetSQL(ExpandTableSelect(sql));
    st.Open();
    recordSet.SetCurPosition(-1);
    TStringDynArray names;
    for (int i = 0; i < st.FieldCount(); ++i)
        names.push_back(st.FieldName(i));
    // The names are set before the first fetch, so a select without rows still yields a record set
    // with its columns.
    recordSet.SetFieldNames(std::move(names));
    const int n = st.FieldCount();
    // One buffer serves all rows. Each pass overwrites every slot, so no value carries over from
    // the row before.
    std::vector<Variant> values(static_cast<size_t>(n));
    while (st.FetchNext()) {
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = st.GetFieldValue(i);
        recordSet.AddRecord(values);
    }
    recordSet.SetCurPosition(-1);
}

void TFBDbAdapter::WriteBlob(std::string_view table, std::string_view field, std::int64_t size, rtl::TStream* stream,
                             std::string_view where)
{
    TibcStatement& st = RwStatement();
    UnprepareAtEnd unprepare{st};
    const std::string head = "update " + std::string(table) + " set " + std::string(field);
    // A null stream stores NULL; an empty stream is a different case and goes on to create a blob.
    if (!stream) {
        st.SetSQL(WithWhere(head + " = NULL", where));
        st.ExecuteWithFlags(TibcStatement::efNoValue);
        return;
    }
    rwTransaction_->CheckActiveIn(&database_);
    // A new blob's id is valid only in the transaction that created it until a row refers to it,
    // so the blob is made in the same transaction as the update below.
    const ISC_QUAD id = rwTransaction_->CreateBlobFromStream(*stream, size);
    // The new blob goes in by its id as a bound value: written into the
    // text, the id's digits would be stored as the blob's contents.
    std::int64_t raw = 0;
    // The id is a structure of two 32-bit halves. Its bytes are copied unchanged into one 64-bit
    // integer, and the build stops if the sizes ever differ.
    static_assert(sizeof raw == sizeof id);
    std::memcpy(&raw, &id, sizeof raw);
    st.ExecuteSQLWith(WithWhere(head + " = ?", where), {Variant(static_cast<long long>(raw))});
}

bool TFBDbAdapter::ReadBlob(rtl::TStream& stream, std::string_view table, std::string_view where,
                            std::string_view field)
{
    TibcStatement& st = ReadingStatement();
    CloseAtEnd close{st};
    st.SetSQL(WithWhere("select " + std::string(field) + " from " + std::string(table), where));
    st.Open();
    // False stands for both no matching row and a null field, and the stream is untouched in
    // either case. Only the first row is read, so the condition should pick out one.
    if (!st.FetchNext() || st.FieldIsNull(0))
        return false;
    st.ReadBlobToStream(st.FieldName(0), stream);
    return true;
}

// ---- write blocks ----

void TFBDbAdapter::StartTransaction()
{
    // Only the call that finds the count at 0 goes on. A second, nested start raises it to 2 and
    // shares the transaction already running.
    if (nestLevel_++ != 0)
        return;
    AutoCommitOff();
    // Still active after an auto-committed statement: its work is committed
    // already (with retaining), so ending it here loses nothing.
    if (rwTransaction_->Active())
        rwTransaction_->Commit();
    // AutoCommitOff has switched the automatic start off, so the block's transaction must be
    // started explicitly.
    rwTransaction_->Start();
}

void TFBDbAdapter::Commit()
{
    if (nestLevel_ <= 0) {
        // The block was rolled back at an inner level; nothing is left to
        // commit. Keeping the count at 0 lets the next block start a real
        // transaction again.
        core::Log(2, "DBM", "TFBDbAdapter: Commit без открытой транзакции (блок уже отменён)");
        nestLevel_ = 0;
        return;
    }
    // An inner commit only lowers the count: from 2 to 1 nothing is committed, from 1 to 0 the
    // transaction is.
    if (--nestLevel_ != 0)
        return;
    try {
        rwTransaction_->Commit();
    } catch (...) {
        // The count is already 0 here, so the mode must go back to auto-commit even though the
        // commit failed; the caller still gets the error.
        AutoCommitOn();
        throw;
    }
    AutoCommitOn();
}

void TFBDbAdapter::Rollback()
{
    // The count is cleared before the rollback, so a rollback that raises also leaves no block
    // counted.
    nestLevel_ = 0;
    try {
        // Outside a block this can meet a transaction kept active by auto-commit. Ending it loses
        // nothing that was already committed with retaining.
        if (rwTransaction_->Active())
            rwTransaction_->Rollback();
    } catch (...) {
        AutoCommitOn();
        throw;
    }
    AutoCommitOn();
}

// ---- selects ----

Variant TFBDbAdapter::FirstRow(std::string_view sql, bool nullIfEmpty, bool asArray)
{
    TibcStatement& st = ReadingStatement();
    CloseAtEnd close{st};
    st.SetSQL(std::string(sql));
    st.Open();
    // The fetch must stand first in the condition: in the other order a false nullIfEmpty would
    // skip it, and the values would be read without a row having been fetched.
    if (!st.FetchNext() && nullIfEmpty)
        return Variant::Null();
    return st.GetFieldValues(asArray);
}

Variant TFBDbAdapter::SingleValue(std::string_view sql, const char* multiFieldError)
{
    Variant v = FirstRow(sql, true, false);
    // An array is the sign of several columns. A select without rows has already become null, so
    // it passes here whatever its column count.
    if (rtl::VarIsArray(v))
        throw rtl::Exception(multiFieldError);
    return v;
}

void TFBDbAdapter::SelectTableValues(std::string_view table, std::string_view fields, Variant& value,
                                     std::string_view where)
{
    value = FirstRow(WithWhere("select " + FieldListToSQL(fields) + " from " + std::string(table), where), true,
                     false);
}

void TFBDbAdapter::SelectValue(std::string_view sql, Variant& value)
{
    value = SingleValue(sql, "SelectValue вызвано на многополевом запросе");
}

void TFBDbAdapter::SelectTableValue(std::string_view table, std::string_view field, Variant& value,
                                    std::string_view where)
{
    value = SingleValue(WithWhere("select " + std::string(field) + " from " + std::string(table), where),
                        "SelectTableValue вызвано на многополевом запросе");
}

bool TFBDbAdapter::ExistsSQL(std::string_view sql)
{
    Variant v;
    // rdb$database has exactly one row, so the outer select gives 1 when the inner one finds
    // anything and no row otherwise, which SelectValue turns into null.
    SelectValue("select 1 from rdb$database where exists (" + std::string(sql) + ")", v);
    return !v.IsNull() && !v.IsEmpty();
}

void TFBDbAdapter::SelectRow(std::string_view sql, bool nullIfEmpty, Variant& row)
{
    // The row is an array even for a single column, so callers can index it in the same way each
    // time.
    row = FirstRow(sql, nullIfEmpty, true);
}

// One query object, owned by the adapter and kept apart from the pool, serves every call. Opening
// the next select closes the previous one, so a caller must finish with its data set before anyone
// calls this again.
db::TDataSet* TFBDbAdapter::OpenSelectDataSet(std::string_view sql)
{
    if (!selectQuery_) {
        selectQuery_ = std::make_unique<TFbAdapterQuery>();
        selectQuery_->SetDatabase(&database_);
        selectQuery_->SetReadOnly(true);
    }
    if (selectQuery_->Active()) {
        // Under a debugger, overlapping use raises an error so that it is noticed; otherwise the
        // earlier result is closed and the call goes on.
        if (core::IsDebuggerAttached())
            throw rtl::Exception("SelectQuery ACTIVE");
        selectQuery_->Close();
    }
    // The transaction is chosen anew for each select and set while the query is closed, since the
    // previous select may have run on the other one.
    selectQuery_->SetTransaction(rwTransaction_->Active() ? rwTransaction_.get() : readTransaction_.get());
    selectQuery_->SetSelectSQL(std::string(sql));
    selectQuery_->Open();
    return selectQuery_.get();
}

// ---- metadata and errors ----

bool TFBDbAdapter::IsKeyViolation(const std::exception& error)
{
    // An error of any other class gives false and is not raised again.
    const auto* e = dynamic_cast<const EInterbaseError*>(&error);
    return e && e->IsKeyViolation();
}

bool TFBDbAdapter::TableExists(std::string_view table) { return database_.GetRelationInfo(std::string(table)) != nullptr; }

bool TFBDbAdapter::FieldExists(std::string_view table, std::string_view field)
{
    return database_.GetFieldInfo(std::string(table), std::string(field)) != nullptr;
}

std::int32_t TFBDbAdapter::GetFieldSize(std::string_view table, std::string_view field)
{
    const auto info = database_.GetFieldInfo(std::string(table), std::string(field));
    // An unknown field gives 0 and no error; FieldExists tells whether the field is there.
    return info ? info->fieldLength : 0;
}

}  // namespace data
