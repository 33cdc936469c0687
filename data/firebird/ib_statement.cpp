#include "data/firebird/ib_statement.h"

#include <algorithm>
#include <cstring>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_transaction.h"
#include "platform/db/dataset.h"
#include "platform/db/params.h"
#include "platform/rtl/text.h"

namespace data {

TibcCustomStatement::TibcCustomStatement() = default;

TibcCustomStatement::~TibcCustomStatement()
{
    try {
        UnPrepare(false);
    } catch (...) {
        // Unprepare without raising never throws from the server; anything
        // else has nobody to go to here.
    }
}

TibcCustomStatement::Area TibcCustomStatement::NewArea(int n)
{
    if (n < 1)
        n = 1;
    auto* p = static_cast<XSQLDA*>(std::calloc(1, static_cast<size_t>(XSQLDA_LENGTH_N(n))));
    if (!p)
        throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = static_cast<short>(n);
    return Area(p);
}

void TibcCustomStatement::SetDatabase(TibcDatabase* database)
{
    if (database == database_)
        return;
    UnPrepare(true);
    database_ = database;
}

void TibcCustomStatement::SetTransaction(TibcTransaction* transaction)
{
    if (transaction == transaction_)
        return;
    UnPrepare(true);
    transaction_ = transaction;
}

void TibcCustomStatement::SetSQL(const std::string& sql)
{
    Close(true);
    if (sql == sql_)
        return;
    UnPrepare(true);
    sql_ = sql;
    ParseSQL();
}

void TibcCustomStatement::ParseSQL()
{
    parsed_ = ParsedSql();
    parsed_ = ParseSqlText(sql_);
    in_ = NewArea(parsed_.positions);
}

void TibcCustomStatement::SetKeepPrepared(bool value)
{
    keepPrepared_ = value;
    if (!value && GetPrepared() && !cursorOpen_)
        UnPrepare(true);
}

TibcDatabase* TibcCustomStatement::EffectiveDatabase() const
{
    if (database_)
        return database_;
    return transaction_ ? transaction_->SingleDatabase() : nullptr;
}

void TibcCustomStatement::CheckTransaction()
{
    if (!transaction_)
        throw EDatabaseError("Transaction is not assigned");
    TibcDatabase* db = EffectiveDatabase();
    if (!db)
        throw EDatabaseError("Database is not assinged");
    transaction_->CheckActiveIn(db);
}

bool TibcCustomStatement::GetPrepared() const
{
    const TibcDatabase* db = EffectiveDatabase();
    return handle_ != 0 && db && preparedConnectionId_ != 0 && db->GetConnectionID() == preparedConnectionId_;
}

XSQLVAR& TibcCustomStatement::GetSqlVar(int index)
{
    if (!out_ || index < 0 || index >= out_->sqld)
        throw EDatabaseError("Invalid field index");
    return out_->sqlvar[index];
}

std::int32_t TibcCustomStatement::CalcRecordSize(const XSQLDA* area, std::vector<std::int32_t>& offsets)
{
    offsets.clear();
    std::int32_t size = 0;
    for (int i = 0; area && i < area->sqld; ++i) {
        const XSQLVAR& v = area->sqlvar[i];
        offsets.push_back(size);
        std::int32_t slot = 2 + v.sqllen + 2;
        if ((v.sqltype & ~1) == SQL_VARYING)
            slot += 2;
        size += slot;
    }
    return size;
}

void TibcCustomStatement::Prepare()
{
    CheckTransaction();
    if (GetPrepared())
        return;
    TibcDatabase* db = EffectiveDatabase();
    handle_ = 0;  // a handle of an earlier connection is never sent back
    SqlLog("PREPARE: %s", parsed_.text);
    if (rtl::text::Trim(parsed_.text).empty())
        throw EDatabaseError("SQL Property is not assigned");
    serverSql_ = db->ToServerText(parsed_.text);
    if (serverSql_.size() > 65535)
        throw EDatabaseError("Текст запроса длиннее 65535 байт");
    if (!out_)
        out_ = NewArea(1);
    CheckErr(Ib().isc_dsql_allocate_statement(status_, db->GetPdbHandle(), &handle_));
    const ISC_STATUS rc = Ib().isc_dsql_prepare(status_, transaction_->pTrHandle(), &handle_,
                                                static_cast<unsigned short>(serverSql_.size()), serverSql_.c_str(),
                                                db->Dialect(), out_.get());
    if (rc != 0) {
        ISC_STATUS_ARRAY ignored;
        Ib().isc_dsql_free_statement(ignored, &handle_, DSQL_drop);
        handle_ = 0;
        CheckErr(rc);
    }
    const char item[] = {isc_info_sql_stmt_type};
    char answer[51] = {};
    CheckErr(Ib().isc_dsql_sql_info(status_, &handle_, sizeof(item), item, sizeof(answer), answer));
    stmtType_ = answer[0] == isc_info_sql_stmt_type ? static_cast<unsigned char>(answer[3]) : 0;
    if (out_->sqld > out_->sqln) {
        out_ = NewArea(out_->sqld);
        CheckErr(Ib().isc_dsql_describe(status_, &handle_, SQLDA_VERSION1, out_.get()));
    }
    for (int i = 0; i < out_->sqld; ++i)
        out_->sqlvar[i].sqltype |= 1;
    if (parsed_.positions > 0) {
        in_ = NewArea(parsed_.positions);
        CheckErr(Ib().isc_dsql_describe_bind(status_, &handle_, SQLDA_VERSION1, in_.get()));
        if (in_->sqld != parsed_.positions)
            throw EDatabaseError("Parameter count mismatch in query");
        PrepareParams();
    }
    recordSize_ = CalcRecordSize(out_.get(), offsets_);
    preparedConnectionId_ = db->GetConnectionID();
}

void TibcCustomStatement::PrepareParams()
{
    for (auto& p : parsed_.params) {
        const XSQLVAR& first = in_->sqlvar[p.positions.front()];
        p.sqltype = static_cast<short>(first.sqltype & ~1);
        p.sqllen = first.sqllen;
        p.sqlscale = first.sqlscale;
        for (int pos : p.positions) {
            XSQLVAR& v = in_->sqlvar[pos];
            v.sqltype = p.sqltype;
            v.sqllen = p.sqllen;
            v.sqlscale = p.sqlscale;
        }
    }
    for (int i = 0; i < in_->sqld; ++i)
        in_->sqlvar[i].sqltype |= 1;
    BindParamBuffer();
}

void TibcCustomStatement::BindParamBuffer()
{
    // Slots start on 8-byte boundaries so the client library's typed stores
    // into them are aligned.
    auto slotSize = [](const XSQLVAR& v) {
        size_t s = 2 + static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        return (s + 7) & ~size_t{7};
    };
    std::vector<bool> bound(static_cast<size_t>(parsed_.positions), false);
    size_t total = 0;
    for (auto& p : parsed_.params) {
        total += slotSize(in_->sqlvar[p.positions.front()]);
        for (int pos : p.positions)
            bound[static_cast<size_t>(pos)] = true;
    }
    if (parsed_.hasPositional) {
        for (int i = 0; i < parsed_.positions; ++i) {
            if (!bound[static_cast<size_t>(i)])
                total += slotSize(in_->sqlvar[i]);
        }
    }
    paramBuffer_.assign(total + 8, 0);
    char* at = paramBuffer_.data();
    auto place = [&](XSQLVAR& v, char* slot) {
        v.sqlind = reinterpret_cast<short*>(slot);
        v.sqldata = slot + 2;
    };
    for (auto& p : parsed_.params) {
        const size_t s = slotSize(in_->sqlvar[p.positions.front()]);
        p.indicator = reinterpret_cast<short*>(at);
        p.data = at + 2;
        const short nullInd = -1;
        std::memcpy(at, &nullInd, 2);
        for (int pos : p.positions)
            place(in_->sqlvar[pos], at);
        at += s;
    }
    if (parsed_.hasPositional) {
        for (int i = 0; i < parsed_.positions; ++i) {
            if (bound[static_cast<size_t>(i)])
                continue;
            const short nullInd = -1;
            std::memcpy(at, &nullInd, 2);
            place(in_->sqlvar[i], at);
            at += slotSize(in_->sqlvar[i]);
        }
    }
    paramBufferBound_ = true;
}

void TibcCustomStatement::BindFetchBuffer(char* record)
{
    for (int i = 0; out_ && i < out_->sqld; ++i) {
        char* slot = record + offsets_[static_cast<size_t>(i)];
        out_->sqlvar[i].sqlind = reinterpret_cast<short*>(slot);
        out_->sqlvar[i].sqldata = slot + 2;
    }
}

void TibcCustomStatement::ClearFetchBuffer(char* record)
{
    const short nullInd = -1;
    for (size_t i = 0; i < offsets_.size(); ++i)
        std::memcpy(record + offsets_[i], &nullInd, 2);
}

void TibcCustomStatement::Execute2(XSQLDA* out)
{
    SqlLog("EXEC: %s", parsed_.text);
    XSQLDA* in = parsed_.positions > 0 ? in_.get() : nullptr;
    const ISC_STATUS rc = Ib().isc_dsql_execute2(status_, transaction_->pTrHandle(), &handle_, SQLDA_VERSION1, in, out);
    if (rc == kIscStreamEof) {
        eof_ = true;
        return;
    }
    CheckErr(rc);
}

void TibcCustomStatement::InternalOpen(bool withInternalBuffer)
{
    if (open_)
        return;
    if (GetPrepared())
        CheckTransaction();
    else
        Prepare();
    rowsFetched_ = 0;
    eof_ = false;
    if (GetProducesResultSet()) {
        SqlLog("EXEC: %s", parsed_.text);
        XSQLDA* in = parsed_.positions > 0 ? in_.get() : nullptr;
        CheckErr(Ib().isc_dsql_execute(status_, transaction_->pTrHandle(), &handle_, SQLDA_VERSION1, in));
        cursorOpen_ = true;
        if (withInternalBuffer) {
            internalBuffer_.assign(static_cast<size_t>(recordSize_) + 8, 0);
            BindFetchBuffer(internalBuffer_.data());
        }
    } else {
        if (FieldCount() > 0) {
            internalBuffer_.assign(static_cast<size_t>(recordSize_) + 8, 0);
            BindFetchBuffer(internalBuffer_.data());
        } else {
            eof_ = true;
        }
        Execute2(FieldCount() > 0 ? out_.get() : nullptr);
    }
    open_ = true;
}

void TibcCustomStatement::Reopen()
{
    if (cursorOpen_) {
        cursorOpen_ = false;
        CheckErr(Ib().isc_dsql_free_statement(status_, &handle_, DSQL_close));
    }
    CheckTransaction();
    rowsFetched_ = 0;
    eof_ = false;
    open_ = false;
    if (GetProducesResultSet()) {
        SqlLog("EXEC: %s", parsed_.text);
        XSQLDA* in = parsed_.positions > 0 ? in_.get() : nullptr;
        CheckErr(Ib().isc_dsql_execute(status_, transaction_->pTrHandle(), &handle_, SQLDA_VERSION1, in));
        cursorOpen_ = true;
    } else {
        if (FieldCount() == 0)
            eof_ = true;
        Execute2(FieldCount() > 0 ? out_.get() : nullptr);
    }
    open_ = true;
}

void TibcCustomStatement::InternalExec(bool withoutBuffer)
{
    Prepare();
    if (FieldCount() > 0 && internalBuffer_.empty() && !withoutBuffer) {
        internalBuffer_.assign(static_cast<size_t>(recordSize_) + 8, 0);
        BindFetchBuffer(internalBuffer_.data());
    }
    rowsFetched_ = 0;
    eof_ = false;
    Execute2(FieldCount() > 0 ? out_.get() : nullptr);
    if (!eof_ && FieldCount() > 0)
        rowsFetched_ = 1;
}

bool TibcCustomStatement::FetchNext()
{
    if (eof_)
        return false;
    if (!GetProducesResultSet()) {
        rowsFetched_ = 1;
        eof_ = true;
        return true;
    }
    const ISC_STATUS rc = Ib().isc_dsql_fetch(status_, &handle_, SQLDA_VERSION1, out_.get());
    if (rc == 100) {
        eof_ = true;
        CloseCursor(true);
        return false;
    }
    CheckErr(rc);
    ++rowsFetched_;
    return true;
}

void TibcCustomStatement::CloseCursor(bool raise)
{
    if (!cursorOpen_)
        return;
    cursorOpen_ = false;
    const TibcDatabase* db = EffectiveDatabase();
    if (db && handle_ != 0 && db->GetConnectionID() == preparedConnectionId_)
        CheckErr(Ib().isc_dsql_free_statement(status_, &handle_, DSQL_close), raise);
}

void TibcCustomStatement::InternalClose(bool raise)
{
    open_ = false;
    CloseCursor(raise);
    FreeInternalBuffer();
}

void TibcCustomStatement::Close(bool raise)
{
    if (!open_)
        return;
    InternalClose(raise);
    if (!keepPrepared_)
        UnPrepare(raise);
    if (transaction_)
        transaction_->StatementClosed(*this);
}

void TibcCustomStatement::UnPrepare(bool raise)
{
    if (open_)
        InternalClose(raise);
    const bool keep = GetPrepared();
    isc_stmt_handle h = handle_;
    handle_ = 0;
    preparedConnectionId_ = 0;
    paramBuffer_.clear();
    paramBufferBound_ = false;
    for (auto& p : parsed_.params) {
        p.indicator = nullptr;
        p.data = nullptr;
    }
    if (keep && h != 0)
        CheckErr(Ib().isc_dsql_free_statement(status_, &h, DSQL_drop), raise);
}

std::int32_t TibcCustomStatement::InternalGetRowsAffected()
{
    if (stmtType_ < isc_info_sql_stmt_insert || stmtType_ > isc_info_sql_stmt_delete || handle_ == 0)
        return -1;
    const char item[] = {isc_info_sql_records};
    char answer[256] = {};
    CheckErr(Ib().isc_dsql_sql_info(status_, &handle_, sizeof(item), item, sizeof(answer), answer));
    // isc_info_sql_records, 2-byte length, then items: code, 2-byte length,
    // 4-byte count; we take the count of this statement's kind.
    const char wanted = stmtType_ == isc_info_sql_stmt_insert   ? isc_info_req_insert_count
                        : stmtType_ == isc_info_sql_stmt_update ? isc_info_req_update_count
                                                                : isc_info_req_delete_count;
    if (answer[0] != isc_info_sql_records)
        return -1;
    size_t i = 3;
    while (i + 7 <= sizeof(answer) && answer[i] != isc_info_end) {
        const char code = answer[i];
        const auto len = static_cast<size_t>(Ib().isc_vax_integer(answer + i + 1, 2));
        if (i + 3 + len > sizeof(answer))
            break;
        if (code == wanted)
            return Ib().isc_vax_integer(answer + i + 3, static_cast<short>(len));
        i += 3 + len;
    }
    return -1;
}

void TibcCustomStatement::InternalClearParams()
{
    if (!paramBufferBound_ && in_ && parsed_.positions > 0)
        BindParamBuffer();
    const short nullInd = -1;
    for (int i = 0; in_ && i < parsed_.positions; ++i) {
        if (in_->sqlvar[i].sqlind)
            std::memcpy(in_->sqlvar[i].sqlind, &nullInd, 2);
    }
}

void TibcCustomStatement::SetParam(int index, const rtl::Variant& value)
{
    if (!in_ || index < 0 || index >= parsed_.positions || !in_->sqlvar[index].sqlind)
        throw EDatabaseError("Invalid parameter offset");
    SetXsqlvarValue(in_->sqlvar[index], value);
}

IbcParam& TibcCustomStatement::ParamByName(const std::string& name)
{
    for (auto& p : parsed_.params) {
        if (rtl::text::SameText(p.name, name))
            return p;
    }
    throw EDatabaseError("Parameter named '" + name + "' not found");
}

bool TibcCustomStatement::HasParam(const std::string& name) const
{
    return std::any_of(parsed_.params.begin(), parsed_.params.end(),
                       [&](const IbcParam& p) { return rtl::text::SameText(p.name, name); });
}

void TibcCustomStatement::SetParamByName(const std::string& name, const rtl::Variant& value)
{
    Prepare();
    IbcParam& p = ParamByName(name);
    if (!p.indicator)
        BindParamBuffer();
    SetXsqlvarValue(in_->sqlvar[p.positions.front()], value);
}

int TibcCustomStatement::IndexOfSqlVar(const XSQLDA* area, const std::string& name)
{
    if (!area)
        return -1;
    const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
    const std::string bare = quoted ? name.substr(1, name.size() - 2) : name;
    for (int i = 0; i < area->sqld; ++i) {
        const XSQLVAR& v = area->sqlvar[i];
        const std::string alias(v.aliasname, static_cast<size_t>(std::clamp<short>(v.aliasname_length, 0, 32)));
        if (quoted ? alias == bare : rtl::text::SameText(alias, bare))
            return i;
    }
    return -1;
}

XSQLVAR* TibcCustomStatement::FindSqlVar(const std::string& name)
{
    const int i = IndexOfSqlVar(out_.get(), name);
    return i < 0 ? nullptr : &out_->sqlvar[i];
}

int TibcCustomStatement::FieldIndex(const std::string& name) const
{
    for (int i = 0; out_ && i < out_->sqld; ++i) {
        const XSQLVAR& v = out_->sqlvar[i];
        const std::string alias(v.aliasname, static_cast<size_t>(std::clamp<short>(v.aliasname_length, 0, 32)));
        if (rtl::text::SameText(alias, name))
            return i;
    }
    return -1;
}

// --- binding for data sets ------------------------------------------------------

void TibcCustomStatement::SetParamsFrom(const db::TDataSet* fields, const db::TParams* params)
{
    Prepare();
    InternalClearParams();
    for (auto& p : parsed_.params) {
        rtl::Variant value = rtl::Variant::Null();
        const db::TField* f = fields ? fields->FindField(p.name) : nullptr;
        if (f)
            value = f->AsVariant();
        else if (params)
            if (const db::TParam* prm = params->FindParam(p.name))
                value = prm->Value();
        // Positions of one name share one slot: writing the first writes all.
        SetXsqlvarValue(in_->sqlvar[p.positions.front()], value);
    }
}

void TibcCustomStatement::BindParamsFrom(TibcCustomStatement& other, char* oldRecord, const db::TParams* params,
                                         char* newRecord)
{
    Prepare();
    InternalClearParams();
    for (auto& p : parsed_.params) {
        const int column = IndexOfSqlVar(other.out_.get(), p.name);
        if (column >= 0 && (p.isOld ? oldRecord : newRecord)) {
            const XSQLVAR& src = other.out_->sqlvar[column];
            char* slot = (p.isOld ? oldRecord : newRecord) + other.offsets_[static_cast<size_t>(column)];
            short ind = 0;
            std::memcpy(&ind, slot, 2);
            if (ind > 0) {
                ind = 0;
                std::memcpy(slot, &ind, 2);
            }
            for (int pos : p.positions) {
                XSQLVAR& v = in_->sqlvar[pos];
                v.sqltype = static_cast<short>(src.sqltype | 1);
                v.sqllen = src.sqllen;
                v.sqlscale = src.sqlscale;
                v.sqlsubtype = src.sqlsubtype;
                v.sqlind = reinterpret_cast<short*>(slot);
                v.sqldata = slot + 2;
            }
            continue;
        }
        if (!params)
            continue;
        const db::TParam* prm = params->FindParam(p.name);
        if (prm && !prm->IsNull())
            SetXsqlvarValue(in_->sqlvar[p.positions.front()], prm->Value());
    }
    paramBufferBound_ = false;
}

bool TibcCustomStatement::CanBindParamsFrom(TibcCustomStatement& other, const db::TParams* params)
{
    Prepare();
    other.Prepare();
    for (const auto& p : parsed_.params) {
        const int column = IndexOfSqlVar(other.out_.get(), p.name);
        if (column >= 0) {
            const XSQLVAR& src = other.out_->sqlvar[column];
            if ((src.sqltype & ~1) == p.sqltype && src.sqllen == p.sqllen && src.sqlscale == p.sqlscale)
                continue;
        }
        if (params && params->FindParam(p.name))
            continue;
        return false;
    }
    return true;
}

void TibcCustomStatement::MasterSourceChanged()
{
    if (paramBufferBound_)
        InternalClearParams();
}

void TibcCustomStatement::BindDBKeyParam(char* slot)
{
    Prepare();
    if (!in_ || parsed_.positions == 0)
        throw EDatabaseError("Invalid parameter offset");
    XSQLVAR& v = in_->sqlvar[parsed_.positions - 1];
    v.sqlind = reinterpret_cast<short*>(slot);
    v.sqldata = slot + 2;
}

void TibcCustomStatement::BindDBKeyField(char* slot)
{
    XSQLVAR& v = GetSqlVar(0);
    v.sqlind = reinterpret_cast<short*>(slot);
    v.sqldata = slot + 2;
}

void TibcCustomStatement::AdaptFetchTarget(TibcCustomStatement& main, const std::vector<int>& columnMap)
{
    Prepare();
    for (int i = 0; i < FieldCount() && i < static_cast<int>(columnMap.size()); ++i) {
        const XSQLVAR& src = main.GetSqlVar(columnMap[static_cast<size_t>(i)]);
        XSQLVAR& v = out_->sqlvar[i];
        v.sqltype = static_cast<short>(src.sqltype | 1);
        v.sqlscale = src.sqlscale;
        v.sqlsubtype = src.sqlsubtype;
        v.sqllen = src.sqllen;
    }
    recordSize_ = CalcRecordSize(out_.get(), offsets_);
}

void TibcCustomStatement::BindFetchTo(TibcCustomStatement& main, char* record, const std::vector<int>& columnMap)
{
    for (int i = 0; i < FieldCount() && i < static_cast<int>(columnMap.size()); ++i) {
        char* slot = record + main.GetFieldDataOffset(columnMap[static_cast<size_t>(i)]);
        out_->sqlvar[i].sqlind = reinterpret_cast<short*>(slot);
        out_->sqlvar[i].sqldata = slot + 2;
    }
}

std::string TibcCustomStatement::ColumnRelation(int index)
{
    const XSQLVAR& v = GetSqlVar(index);
    return rtl::text::Trim(EffectiveDatabase()->FromServerText(
        std::string(v.relname, static_cast<size_t>(std::clamp<short>(v.relname_length, 0, 32)))));
}

std::string TibcCustomStatement::ColumnOrigin(int index)
{
    const XSQLVAR& v = GetSqlVar(index);
    return rtl::text::Trim(EffectiveDatabase()->FromServerText(
        std::string(v.sqlname, static_cast<size_t>(std::clamp<short>(v.sqlname_length, 0, 32)))));
}

std::string TibcCustomStatement::ColumnAlias(int index)
{
    const XSQLVAR& v = GetSqlVar(index);
    return EffectiveDatabase()->FromServerText(
        std::string(v.aliasname, static_cast<size_t>(std::clamp<short>(v.aliasname_length, 0, 32))));
}

void TibcCustomStatement::HandleConnectionLossage()
{
    if (TibcDatabase* db = EffectiveDatabase())
        db->ConnectionLost(status_);
}

// --- TibcStatement --------------------------------------------------------------

void TibcStatement::CheckParamCount(int n)
{
    if (n != parsed_.positions)
        throw EDatabaseError("Parameter count mismatch in query");
}

void TibcStatement::ClearParams()
{
    Prepare();
    InternalClearParams();
}

void TibcStatement::SetParamValues(const std::vector<rtl::Variant>& values)
{
    ClearParams();
    CheckParamCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        SetParam(static_cast<int>(i), VRecToVariant(values[i], "Unsupported parameter value"));
}

void TibcStatement::Open()
{
    Prepare();
    CheckParamCount(0);
    InternalOpen(true);
}

void TibcStatement::Open(const std::vector<rtl::Variant>& values)
{
    Prepare();
    SetParamValues(values);
    InternalOpen(true);
}

void TibcStatement::OpenSQL(const std::string& sql)
{
    SetSQL(sql);
    Open();
}

rtl::Variant TibcStatement::GetFieldValue(int index)
{
    if (!HasInternalRow() || index < 0 || index >= FieldCount())
        return rtl::Variant::Null();
    return GetFieldValueFrom(index, InternalBuffer());
}

bool TibcStatement::FieldIsNull(int index)
{
    if (!HasInternalRow() || index < 0 || index >= FieldCount())
        return true;
    short ind = 0;
    std::memcpy(&ind, InternalBuffer() + offsets_[static_cast<size_t>(index)], 2);
    return ind == -1;
}

rtl::Variant TibcStatement::GetFieldValues(bool asArray)
{
    const int n = FieldCount();
    if (n == 0 && !HasInternalRow())
        return rtl::Variant();
    if (n == 1 && !asArray)
        return GetFieldValue(0);
    std::vector<rtl::Variant> row;
    for (int i = 0; i < n; ++i)
        row.push_back(GetFieldValue(i));
    return rtl::VarArrayOf(std::span<const rtl::Variant>(row));
}

std::string TibcStatement::FieldName(int index)
{
    const XSQLVAR& v = GetSqlVar(index);
    return EffectiveDatabase()->FromServerText(
        std::string(v.aliasname, static_cast<size_t>(std::clamp<short>(v.aliasname_length, 0, 32))));
}

rtl::Variant TibcStatement::InternalExecute(int flags)
{
    InternalExec(false);
    RowsAffected = InternalGetRowsAffected();
    rtl::Variant result;
    if (flags & efNoValue)
        result = rtl::Variant();
    else if ((flags & efNullWhenNoRow) && !HasInternalRow())
        result = rtl::Variant::Null();
    else
        result = GetFieldValues((flags & efAlwaysArray) != 0);
    FreeInternalBuffer();
    if (!keepPrepared_)
        UnPrepare(true);
    transaction_->StatementExecuted(*this);
    return result;
}

rtl::Variant TibcStatement::ExecuteWithFlags(int flags)
{
    Prepare();
    CheckParamCount(0);
    return InternalExecute(flags);
}

rtl::Variant TibcStatement::ExecutePrepared(bool asArray)
{
    if (!GetPrepared())
        throw EDatabaseError("Statement is not yet prepared");
    return InternalExecute(asArray ? efAlwaysArray : 0);
}

rtl::Variant TibcStatement::ExecuteSQLWith(const std::string& sql, const std::vector<rtl::Variant>& values)
{
    SetSQL(sql);
    Prepare();
    SetParamValues(values);
    return InternalExecute(0);
}

ISC_QUAD TibcStatement::GetFieldBlobID(const std::string& name)
{
    ISC_QUAD id{};
    if (internalBuffer_.empty())
        return id;
    const int i = IndexOfSqlVar(out_.get(), name);
    if (i < 0)
        throw EDatabaseError("Field named \"" + name + "\" not found");
    const char* slot = InternalBuffer() + offsets_[static_cast<size_t>(i)];
    short ind = 0;
    std::memcpy(&ind, slot, 2);
    if (ind == -1)
        return id;
    std::memcpy(&id, slot + 2, sizeof(id));
    return id;
}

void TibcStatement::ReadBlobToStream(const std::string& name, rtl::TStream& stream)
{
    const ISC_QUAD id = GetFieldBlobID(name);
    if (id.gds_quad_high == 0 && id.gds_quad_low == 0)
        return;
    TibcCustomStatement::ReadBlobToStream(id, stream);
}

}  // namespace data
