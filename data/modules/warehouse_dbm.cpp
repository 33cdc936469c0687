// The warehouse program's database module.
#include "data/modules/warehouse_dbm.h"

#include <fstream>
#include <sstream>

#include "core/base/system/install_folders.h"
#include "core/base/runtime/log.h"
#include "data/db/desk_query.h"
#include "data/db/desk_table_utils.h"
#include "data/db/mem_table.h"
#include "data/db/station_db.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/modules/fb_db_adapter.h"
#include "data/modules/sql_table_scan.h"
#include "data/modules/warehouse_tables.h"
#include "data/modules/workstation_globals.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_connection.h"
#include "platform/db/field.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

// Routes the warehouse program's SQL to one of two stores, Firebird or the desktop database, by
// the tables a text names, and holds the connections, transactions and shared queries this takes.
// The constructor builds the Firebird objects once and connects; Connect rebuilds the desktop ones
// each time. A Firebird call uses the given transaction, else the open write block's, else a
// manual one that it starts and ends itself if idle. The shared queries and statement serve one
// select at a time, so a result has to be read before the next call on the same object.
TWarehouseDbm* g_instance = nullptr;
constexpr const char* kTag = "DBM";
constexpr std::int32_t kWareNameLength = 128;

// Result sets hold no module pointer and come here for it; with no module alive this raises
// instead of handing out a null reference.
TWarehouseDbm& Module()
{
    if (!g_instance)
        throw rtl::Exception("DBM not initialized");
    return *g_instance;
}

// The one autoStart flag sets both AutoStart and AutoFinish, so a transaction either runs by
// itself or is left to this module's own Start, Commit and Rollback. The database is attached, not
// owned, and has to outlive the result.
std::unique_ptr<TibcTransaction> NewTransaction(TibcDatabase& db, const char* name, bool readOnly, bool autoStart,
                                                TTransactionFinishAction finish)
{
    auto tr = std::make_unique<TibcTransaction>();
    tr->SetName(name);
    tr->SetDatabase(&db);
    // Read committed lets a later select in the same transaction see what others have committed
    // meanwhile; a snapshot would hide it.
    tr->SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);
    tr->SetReadOnly(readOnly);
    tr->AutoStart = autoStart;
    tr->SetAutoFinish(autoStart);
    tr->FinishAction = finish;
    return tr;
}


// The select query opened on the text for one scope, closed at its end
// also on failure.
class DeskSelect {
public:
    // The query is a shared one, so a select still open on it is closed first. Two of these scopes
    // on one query must not overlap: the second would end the first.
    DeskSelect(TDeskQuery& query, std::string_view sql) : query_(query)
    {
        query_.Close();
        query_.SetSQL(std::string(sql));
        query_.Open();
    }
    ~DeskSelect() { query_.Close(); }
    DeskSelect(const DeskSelect&) = delete;
    DeskSelect& operator=(const DeskSelect&) = delete;
    TDeskQuery& operator*() const { return query_; }
    TDeskQuery* operator->() const { return &query_; }

private:
    TDeskQuery& query_;
};

// The module's Firebird select query open for one scope; closed at its
// end, also on failure, and a transaction started for it committed.
class FbSelect {
public:
    FbSelect(TWarehouseDbm& module, std::string_view sql)
        : module_(module), startedHere_(module.OpenFbSelectQuery(sql))
    {
    }
    ~FbSelect()
    {
        // An exception must not leave a destructor, least of all while another one is unwinding,
        // so a failing close or commit is logged and dropped.
        try {
            module_.CloseFbSelectQuery(startedHere_);
        } catch (const std::exception& e) {
            core::Log(1, kTag, std::string("TDBM: ") + e.what());
        }
    }
    FbSelect(const FbSelect&) = delete;
    FbSelect& operator=(const FbSelect&) = delete;

private:
    TWarehouseDbm& module_;
    // Remembers whether the open call started the transaction; the close call needs it to leave a
    // write block's transaction alone.
    bool startedHere_;
};

// Closes the statement and commits a transaction started for one call.
struct CallScope {
    TibcStatement& statement;
    TibcTransaction& transaction;
    bool startedHere;
    ~CallScope()
    {
        // The statement is closed and unprepared before the commit, so that it no longer holds a
        // cursor or its tables when the transaction ends.
        statement.Close(false);
        statement.UnPrepare(false);
        // A transaction that was already active belongs to the caller or to the write block, and
        // stays open.
        if (startedHere && transaction.Active()) {
            try {
                transaction.Commit();
            } catch (const std::exception& e) {
                core::Log(1, kTag, std::string("TDBM: ") + e.what());
            }
        }
    }
};

}  // namespace

TWarehouseDbm* TWarehouseDbm::Instance() { return g_instance; }

TWarehouseDbm::TWarehouseDbm(TDbmEnvironment environment) : env_(std::move(environment))
{
    // This computer's name and the program's file name with ".ini": the
    // settings file name of each workstation number (IniFileName).
    const std::string program = os::ExtractFileName(env_.ProgramFileName());
    iniComputer_ = env_.ThisComputerName();
    // With warehouse.exe the 4 characters of the extension come off the 13 of the name, and the
    // result is warehouse.ini.
    iniProgram_ = program.substr(0, program.size() - os::ExtractFileExt(program).size()) + ".ini";

    fireDb_ = std::make_unique<TibcDatabase>();
    fireDb_->SetName("FireDB");
    fireDb_->SetDialect(3);
    fireDb_->SetLoginPrompt(false);
    fireDb_->ConnectParams().SetCharacterSet("WIN1251");
    using FA = TTransactionFinishAction;
    // The read, write and poll transactions start by themselves. The two manual ones do not: the
    // methods below start them and use Active() to tell whether they have to end them as well.
    tranRead_ = NewTransaction(*fireDb_, "tranRead", true, true, FA::faCommit);
    tranWrite_ = NewTransaction(*fireDb_, "tranWrite", false, true, FA::faCommit);
    tranWrite_->AutoCommitType = TTransactionAutoCommitType::actCommitRetaining;
    tranManualRead_ = NewTransaction(*fireDb_, "tranManualRead", true, false, FA::faCommit);
    tranManualWrite_ = NewTransaction(*fireDb_, "tranManualWrite", false, false, FA::faRollback);
    pollTran_ = NewTransaction(*fireDb_, "pollTran", true, true, FA::faCommit);
    // Polling gets a transaction of its own, so that a tick does not start or end one that a
    // statement of the module is using.
    keepAlive_ = std::make_unique<TFbKeepAlive>(*fireDb_, *pollTran_);
    selQ_ = std::make_unique<TibcQuery>();
    selQ_->SetDatabase(fireDb_.get());
    selQ_->SetTransaction(tranRead_.get());
    selStm_ = std::make_unique<TibcStatement>();
    selStm_->SetDatabase(fireDb_.get());
    selStm_->SetTransaction(tranRead_.get());
    // The shared statement is not kept prepared either, for the reason given in SelectRowsFb.
    selStm_->SetKeepPrepared(false);

    mtWSID_ = NewWsidTable();

    // Set before connecting, so that Instance() already works for code reached from the two calls
    // below; a failure clears it again, and Instance() then gives null.
    g_instance = this;
    try {
        SetWSID(0);
        Connect();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        core::Log(0, kTag, "Ошибка при подключении к БД: " + message);
        CloseAll();
        g_instance = nullptr;
        env_.Halt("Не удалось подключиться к БД. Продолжение работы невозможно.\r\n" + message);
    }
}

TWarehouseDbm::~TWarehouseDbm()
{
    // Both stores are closed before the hook runs, so a hook may read the module's plain values
    // but cannot run statements through it.
    CloseAll();
    if (DestroyHook)
        RunQuietly([&] { DestroyHook(*this); });
    // Users go before what they point to: query, statement and keep-alive refer to the
    // transactions and the database, and the transactions refer to the database.
    selQ_.reset();
    selStm_.reset();
    keepAlive_.reset();
    for (auto* tr : {&tranRead_, &tranWrite_, &tranManualRead_, &tranManualWrite_, &pollTran_})
        tr->reset();
    fireDb_.reset();
    if (g_instance == this)
        g_instance = nullptr;
}

void TWarehouseDbm::CloseAll()
{
    // Polling stops first, so that no tick meets a connection that is being closed.
    RunQuietly([&] { EnableKeepAlive(false); });
    RunQuietly([&] {
        // Both queries refer to the desktop connection and have to be gone before it is.
        pxQuery_.reset();
        selectPxQuery_.reset();
        afsdb_.reset();
    });
    RunQuietly([&] {
        if (selQ_)
            selQ_->Close();
        if (fireDb_ && fireDb_->Connected())
            fireDb_->Close();
    });
    // A write block still open is forgotten here: with the count back at 0, a later Commit or
    // Rollback from its owner returns without doing anything.
    activeWriteTran_ = nullptr;
    tranNesting_ = 0;
}

// ---- connection ----

std::string TWarehouseDbm::GetDBPath()
{
    // The first source that gives a path wins: the -dbp argument, then "path" in dbparams.ini of
    // the installation folder, then the environment's folder.
    std::string path;
    for (const std::string& arg : env_.Arguments()) {
        if (rtl::text::Length(arg) < 5 || !rtl::text::SameText(arg.substr(0, 4), "-dbp"))
            continue;
        // Both -dbpD:\base and -dbp:D:\base give D:\base, since one leading colon is dropped. A
        // bare -dbp: leaves only the colon and is passed over, so a later argument may still
        // supply the path.
        std::string rest = arg.substr(4);
        if (rest.size() > 1 && rest[0] == ':')
            rest.erase(0, 1);
        if (rest.empty() || rest == ":")
            continue;
        path = rest;
        break;
    }
    const std::string install = env_.InstallDir();
    if (path.empty()) {
        const std::string ini = os::JoinPath(install, "dbparams.ini");
        if (os::FileExists(ini))
            path = core::IniLinesValue(ReadSettingsLines(ini), "path");
    }
    // The installation's database folder (-DbDir, the path file's dbpath,
    // else "db" in the data folder), where the station database is.
    if (path.empty())
        path = env_.DbDir();
    if (!core::IsValidDbDir(path))
        env_.Halt("Не найден путь к базе данных: " + path);
    return path;
}

void TWarehouseDbm::InitDBParams()
{
    // Repeated from CloseAll because this method is public and can be called alone; the desktop
    // objects belong to the old path and must not survive a change of it.
    pxQuery_.reset();
    selectPxQuery_.reset();
    afsdb_.reset();
    dbPath_ = GetDBPath();
    // One switch at most adds a subfolder, tested in this order: aux gives dbpriv/a, 1 gives
    // dbpriv/1, and 2 or SharedBDE gives dbpriv/2. Without them the folder is dbpriv itself.
    std::string priv = os::JoinPath(env_.TempDir(), "dbpriv");
    if (env_.HasSwitch("aux"))
        priv = os::JoinPath(priv, "a");
    else if (env_.HasSwitch("1"))
        priv = os::JoinPath(priv, "1");
    else if (env_.HasSwitch("2") || env_.HasSwitch("SharedBDE"))
        priv = os::JoinPath(priv, "2");
    privateDir_ = priv;
    // The private folder starts empty at each connect, so nothing kept there may be needed after a
    // reconnect.
    os::RemoveTree(privateDir_);
    os::ForceFolders(privateDir_);
}

void TWarehouseDbm::BeforeConnect()
{
    // The old connection is closed before the path parameter changes, and InitDBParams sets
    // dbPath_, which Connect needs next.
    CloseAll();
    InitDBParams();
    fireDb_->ConnectParams().SetPath(SharedDatabasePath(env_.FirebirdPath()));
}

void TWarehouseDbm::Connect()
{
    BeforeConnect();
    afsdb_ = std::make_unique<db::TSqliteDeskConnection>(stationdb::StationDbPath(dbPath_));
    pxQuery_ = std::make_unique<TDeskQuery>(*afsdb_);
    // This query only runs forward, which is enough for statements and for LookupPx with its
    // single row. Loads into tables use selectPxQuery_, which is not restricted this way.
    pxQuery_->Unidirectional = true;
    // Texts arrive here with their values already written in, so there are no parameters to look
    // for.
    pxQuery_->ParamCheck = false;
    selectPxQuery_ = std::make_unique<TDeskQuery>(*afsdb_);
    selectPxQuery_->ParamCheck = false;
    try {
        ApplyFirebirdLogin(*fireDb_, env_.FirebirdLoginSettings());
        fireDb_->Open();
        // Polling is switched on only after a successful open; CloseAll switches it off again.
        EnableKeepAlive(true);
    } catch (const std::exception& e) {
        throw rtl::Exception(rtl::Format("Ошибка подключения к базе данных %s: %s",
                                         {fireDb_->ConnectParams().Path(), std::string(e.what())}));
    }
    auto info = fireDb_->GetFieldInfo("wares", "name");
    // Only a shorter column is widened: Firebird refuses to shorten one.
    if (info && info->fieldLength < kWareNameLength) {
        // A column of length 60 is widened to 128, one of 128 or more is left alone. CloseAll has
        // ended any write block, so the statement runs in its own transaction and is committed on
        // return.
        ExecSQL("ALTER TABLE wares ALTER COLUMN name TYPE varchar(128)");
        DiscardMetadataAfterDdl(*fireDb_);
        // Read again because the earlier info describes the old column; the cached metadata had to
        // be discarded first or the old length could come back.
        info = fireDb_->GetFieldInfo("wares", "name");
    }
    // 0 stands for an unknown length, and SetWareNameFieldDims refuses to work with it.
    wareNameLength_ = info ? info->fieldLength : 0;
}

TibcTransaction& TWarehouseDbm::FireTran(bool readOnly) const { return readOnly ? *tranRead_ : *tranWrite_; }

void TWarehouseDbm::SetWareNameFieldDims(db::TField& field) const
{
    if (wareNameLength_ == 0)
        throw rtl::Exception("unknown wares.name field length");
    field.SetSize(wareNameLength_);
}

std::int64_t TWarehouseDbm::GenID(std::string_view component)
{
    // The component name is matched without regard to case: "dishcodegenerator" draws from
    // GEN_DISHES_ID. Firebird generators stand outside transactions, so a number drawn in a block
    // that is rolled back is not given out again and leaves a gap.
    for (const TWarehouseGenerator& g : kWarehouseGenerators)
        if (rtl::text::SameText(component, g.Component))
            return fireDb_->GenID(g.Generator, 1);
    throw rtl::Exception("Неизвестный генератор: " + std::string(component));
}

void TWarehouseDbm::SetWSID(std::uint8_t wsid)
{
    // The number is kept in three places, this field, the row of the one-row table and the
    // published global; change it only through this method so that they agree. The settings file
    // names follow it too.
    wsid_ = wsid;
    SetWsidRow(*mtWSID_, wsid);
    PublishWorkstationNumber(wsid);
}

// ---- write blocks ----

bool TWarehouseDbm::InTransaction() const { return activeWriteTran_ && activeWriteTran_->Active(); }

void TWarehouseDbm::BeginTran()
{
    // Only the outermost call starts the transaction. While activeWriteTran_ is set, Firebird
    // statements and selects without a transaction of their own join it, so reads in the block see
    // its uncommitted rows.
    if (tranNesting_ == 0) {
        activeWriteTran_ = tranManualWrite_.get();
        activeWriteTran_->Start();
    }
    ++tranNesting_;
}

void TWarehouseDbm::Commit() { EndTran(true); }

void TWarehouseDbm::Rollback() { EndTran(false); }

void TWarehouseDbm::EndTran(bool commit)
{
    // A Commit or Rollback without a matching BeginTran is ignored.
    if (tranNesting_ <= 0)
        return;
    // An inner end just lowers the count, whichever of the two it was: at depth 2 a Rollback
    // leaves depth 1 and the transaction running.
    if (tranNesting_ > 1 || !activeWriteTran_) {
        --tranNesting_;
        return;
    }
    TibcTransaction* tr = activeWriteTran_;
    // The block is marked as ended before the transaction is, so that a commit that raises does
    // not leave later statements inside a block that nobody will close.
    activeWriteTran_ = nullptr;
    tranNesting_ = 0;
    if (commit)
        tr->Commit();
    else
        tr->Rollback();
}

// ---- statements ----

void TWarehouseDbm::ExecSQL(std::string_view sql, TibcTransaction* transaction)
{
    // A transaction passed in counts for Firebird only; the desktop branch takes no notice of it.
    if (IsFbExecQuery(sql))
        ExecSQLFb(sql, transaction);
    else
        ExecSQLPx(sql);
}

void TWarehouseDbm::ExecSQLFb(std::string_view sql, TibcTransaction* transaction)
{
    // Order of choice: the caller's transaction, the open block's, then the manual write one for
    // this statement alone.
    TibcTransaction& tr = transaction ? *transaction : activeWriteTran_ ? *activeWriteTran_ : *tranManualWrite_;
    // Whoever starts the transaction ends it. If it was already active, success and failure both
    // leave it open, and after an exception the owner decides whether to roll back.
    const bool startedHere = !tr.Active();
    if (startedHere)
        tr.Start();
    try {
        tr.ExecuteImmediate(ConvertBoolsToNums(sql));
    } catch (...) {
        // The rollback runs quietly so that an error of its own does not replace the statement's,
        // which is rethrown below.
        if (startedHere && tr.Active())
            RunQuietly([&] { tr.Rollback(); });
        throw;
    }
    if (startedHere && tr.Active())
        tr.Commit();
}

void TWarehouseDbm::ExecSQLPx(std::string_view sql)
{
    // The named tables are refreshed before the statement and synced after it; a statement that
    // raises skips the sync.
    RefreshTablesInSQL(sql);
    pxQuery_->Close();
    pxQuery_->SetSQL(std::string(sql));
    pxQuery_->ExecSQL();
    SyncTablesInSQL(sql);
}

TibcTransaction& TWarehouseDbm::ReadTransactionFor(TibcTransaction* given) const
{
    // The write block comes before the read transaction, which could not see the block's
    // uncommitted changes.
    return given ? *given : activeWriteTran_ ? *activeWriteTran_ : *tranManualRead_;
}

void TWarehouseDbm::SelectValue(std::string_view sql, Variant& value, TibcTransaction* transaction)
{
    if (IsFBSelectQuery(sql))
        SelectValueFb(sql, value, transaction);
    else
        SelectValuePx(sql, value);
}

void TWarehouseDbm::SelectValueFb(std::string_view sql, Variant& value, TibcTransaction* transaction)
{
    TibcTransaction& tr = ReadTransactionFor(transaction);
    const bool startedHere = !tr.Active();
    if (startedHere)
        tr.Start();
    // Set up before the statement is touched, so that the exception for a wrong field count also
    // closes the statement and ends a transaction started here.
    CallScope scope{*selStm_, tr, startedHere};
    // The statement may still be open from before and bound to another transaction; it is closed
    // before both are replaced.
    selStm_->Close(false);
    selStm_->SetTransaction(&tr);
    selStm_->SetSQL(ConvertBoolsToNums(sql));
    selStm_->Open();
    if (selStm_->FieldCount() != 1)
        throw rtl::Exception("SelectValue вызвано на многополевом запросе");
    // Only the first row counts, and no row at all gives Null, so a caller cannot tell a missing
    // row from a null field.
    value = selStm_->FetchNext() ? selStm_->GetFieldValue(0) : Variant::Null();
}

void TWarehouseDbm::WithReadTransaction(const std::function<void()>& body)
{
    // Selects made by body find this transaction active and so neither start nor commit one. For
    // the same reason a nested call just runs its body.
    TibcTransaction& tr = ReadTransactionFor(nullptr);
    if (tr.Active()) {
        body();
        return;
    }
    tr.Start();
    try {
        body();
    } catch (...) {
        // Nothing was written, so a commit ends the transaction as well as a rollback would; it
        // runs quietly to keep the body's exception.
        RunQuietly([&] {
            if (tr.Active())
                tr.Commit();
        });
        throw;
    }
    tr.Commit();
}

db::TDeskRows TWarehouseDbm::SelectRowsFb(std::string_view sql, const std::vector<Variant>& params,
                                          std::int32_t maxRows)
{
    TibcTransaction& tr = ReadTransactionFor(nullptr);
    const bool startedHere = !tr.Active();
    if (startedHere)
        tr.Start();
    // Prepared for this call only, as the module's other selects: a
    // statement left prepared holds its tables, and the trade database's
    // upgrade in another program must be able to change them.
    TibcStatement st;
    // Declared after the statement and therefore destroyed before it: the statement is closed and
    // the transaction committed while both still exist.
    CallScope scope{st, tr, startedHere};
    st.SetDatabase(fireDb_.get());
    st.SetTransaction(&tr);
    st.SetSQL(ConvertBoolsToNums(sql));
    st.Open(params);
    db::TDeskRows rows;
    // Column names are filled in even when no row follows.
    for (int i = 0; i < st.FieldCount(); ++i)
        rows.Columns.push_back(st.FieldName(i));
    // The limit is tested before the fetch, so no row beyond it is read: with maxRows 2 the third
    // test ends the loop without a fetch, and 0 gives columns only.
    while ((maxRows < 0 || static_cast<std::int32_t>(rows.Rows.size()) < maxRows) && st.FetchNext()) {
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(st.FieldCount()));
        for (int i = 0; i < st.FieldCount(); ++i)
            row.push_back(st.FieldIsNull(i) ? Variant::Null() : st.GetFieldValue(i));
        rows.Rows.push_back(std::move(row));
    }
    return rows;
}

void TWarehouseDbm::SelectValuePx(std::string_view sql, Variant& value)
{
    DeskSelect q(*selectPxQuery_, sql);
    // Checked before the value is read; the scope closes the query when this raises.
    if (q->FieldCount() != 1)
        throw rtl::Exception("SelectValuePx вызвано на многополевом запросе");
    value = q->IsEmpty() ? Variant::Null() : q->Fields(0).AsVariant();
}

double TWarehouseDbm::SelectNum(std::string_view sql, double def)
{
    Variant v;
    SelectValue(sql, v);
    // The default also replaces a null from an existing row, as with sum() over no rows.
    return v.IsNull() || v.IsEmpty() ? def : rtl::VarToDouble(v);
}

void TWarehouseDbm::Lookup(std::string_view table, std::string_view fields, std::string_view where, Variant& value)
{
    if (IsFBTable(table))
        LookupFb(table, fields, where, value);
    else
        LookupPx(table, fields, where, value);
}

void TWarehouseDbm::Lookup(std::string_view table, std::string_view fields, std::string_view whereFormat,
                           Variant& value, TSqlFmtArgs args)
{
    Lookup(table, fields, FormatSQL(whereFormat, args), value);
}

void TWarehouseDbm::LookupFb(std::string_view table, std::string_view fields, std::string_view where,
                             Variant& value)
{
    TibcTransaction& tr = ReadTransactionFor(nullptr);
    const bool startedHere = !tr.Active();
    if (startedHere)
        tr.Start();
    CallScope scope{*selStm_, tr, startedHere};
    selStm_->Close(false);
    selStm_->SetTransaction(&tr);
    const std::string converted = ConvertBoolsToNums(where);
    selStm_->SetSQL(TDbAdapter::WithWhere("select " + TDbAdapter::FieldListToSQL(fields) + " from " + std::string(table),
                              converted));
    selStm_->Open();
    // Without a matching row the result is a single Null, also when several fields were asked for.
    value = selStm_->FetchNext() ? selStm_->GetFieldValues(false) : Variant::Null();
}

void TWarehouseDbm::LookupPx(std::string_view table, std::string_view fields, std::string_view where,
                             Variant& value)
{
    const std::string sql =
        TDbAdapter::WithWhere("select " + TDbAdapter::FieldListToSQL(fields) + " from " + std::string(table), where);
    TDeskQuery& q = *pxQuery_;
    q.Close();
    if (!rtl::text::SameText(q.SQL(), sql))
        q.SetSQL(sql);
    q.Open();
    // pxQuery_ is shared with ExecSQLPx and ClearPxTable, so it is closed on each way out, the
    // early return and exceptions included.
    struct CloseAtEnd {
        TDeskQuery& q;
        ~CloseAtEnd() { q.Close(); }
    } close{q};
    const int n = q.FieldCount();
    if (n == 1) {
        value = q.IsEmpty() ? Variant::Null() : q.Fields(0).AsVariant();
        return;
    }
    std::vector<Variant> row;
    // Several fields give an array in the order of the field list; without a row it still has one
    // Null for each field, so indexes stay valid.
    for (int i = 0; i < n; ++i)
        row.push_back(q.IsEmpty() ? Variant::Null() : q.Fields(i).AsVariant());
    value = rtl::VarArrayOf(std::span<const Variant>(row));
}

bool TWarehouseDbm::Exists(std::string_view table, std::string_view where)
{
    Variant v;
    if (IsFBTable(table)) {
        // rdb$database holds exactly one row, so the select gives 1 or no row, and no row arrives
        // as Null. The server can stop at the first match instead of counting them all.
        SelectValueFb("select 1 from rdb$database where exists (" +
                          TDbAdapter::WithWhere("select * from " + std::string(table), ConvertBoolsToNums(where)) + ")",
                      v);
        return !v.IsNull() && !v.IsEmpty();
    }
    // count(*) gives a row even for an empty table, so the number has to be compared with 0 here.
    SelectValuePx(TDbAdapter::WithWhere("select count(*) from " + std::string(table), where), v);
    return !v.IsNull() && !v.IsEmpty() && rtl::VarToInt64(v) > 0;
}

bool TWarehouseDbm::Exists(std::string_view table, std::string_view whereFormat, TSqlFmtArgs args)
{
    return Exists(table, FormatSQL(whereFormat, args));
}

void TWarehouseDbm::UpdateTable(std::string_view table, std::string_view assignments, std::string_view where)
{
    ExecSQL(TDbAdapter::WithWhere("update " + std::string(table) + " set " + std::string(assignments), where));
}

void TWarehouseDbm::InsertIntoTable(std::string_view tableAndFields, std::string_view values)
{
    ExecSQL("insert into " + std::string(tableAndFields) + " values (" + std::string(values) + ")");
}

void TWarehouseDbm::InsertIntoTable(std::string_view tableAndFields, std::string_view valuesFormat,
                                    TSqlFmtArgs args)
{
    InsertIntoTable(tableAndFields, FormatSQL(valuesFormat, args));
}

void TWarehouseDbm::DeleteFromTable(std::string_view table, std::string_view where)
{
    RefreshTable(table);
    ExecSQL(TDbAdapter::WithWhere("delete from " + std::string(table), where));
}

void TWarehouseDbm::ClearTable(std::string_view table)
{
    // The Firebird branch passes an empty condition on purpose: the delete then covers the whole
    // table.
    if (IsFBTable(table))
        DeleteFromTable(table, {});
    else
        ClearPxTable(table);
}

void TWarehouseDbm::ClearPxTable(std::string_view table)
{
    RefreshParadoxTable(table);
    pxQuery_->Close();
    pxQuery_->SetSQL("DELETE FROM " + db::QuoteIdent(DeskTableName(std::string(table))));
    pxQuery_->ExecSQL();
}

bool TWarehouseDbm::OpenFbSelectQuery(std::string_view sql, TibcTransaction* transaction)
{
    TibcTransaction& tr = ReadTransactionFor(transaction);
    // A self-starting transaction is left to the query; only a manual one that is idle is started
    // here. The result must go to CloseFbSelectQuery, or the transaction stays open.
    const bool startedHere = !tr.Active() && !tr.AutoStart;
    if (startedHere)
        tr.Start();
    try {
        selQ_->Close();
        selQ_->SetTransaction(&tr);
        selQ_->SetSelectSQL(ConvertBoolsToNums(sql));
        selQ_->Open();
    } catch (...) {
        // The caller gets no result to pass on after a failure, so a transaction started here is
        // ended here.
        if (startedHere && tr.Active())
            RunQuietly([&] { tr.Commit(); });
        throw;
    }
    return startedHere;
}

void TWarehouseDbm::CloseFbSelectQuery(bool startedHere)
{
    // The query is closed before its transaction is committed. The transaction is taken from the
    // query, which therefore must not be pointed at another one in between.
    if (selQ_->Active())
        selQ_->Close();
    if (startedHere && selQ_->Transaction() && selQ_->Transaction()->Active())
        selQ_->Transaction()->Commit();
}

void TWarehouseDbm::LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool keepStructure)
{
    if (IsFBSelectQuery(sql)) {
        // Looks unused, but its lifetime keeps selQ_ open during the load and closes it on return
        // or exception.
        FbSelect select(*this, sql);
        memTable.LoadFromDataset(*selQ_, 0, keepStructure);
        return;
    }
    DeskSelect q(*selectPxQuery_, sql);
    memTable.LoadFromDataset(*q, 0, keepStructure);
}

void TWarehouseDbm::FillMemTable(TCustomMemTable& memTable, std::string_view sql)
{
    // Old rows are removed first and the structure kept, so a refill does not add to what was
    // there. A table that is not active has nothing to empty.
    if (memTable.Active())
        memTable.EmptyTable();
    LoadMemTable(memTable, sql, true);
}

std::int32_t TWarehouseDbm::GetFieldSize(std::string_view table, std::string_view field)
{
    if (IsFBTable(table)) {
        const auto info = fireDb_->GetFieldInfo(std::string(table), std::string(field));
        return info ? info->fieldLength : 0;
    }
    // The condition is never true: the select brings no rows, just the description of the field.
    DeskSelect q(*selectPxQuery_, "select " + std::string(field) + " from " + std::string(table) + " where 1 = 0");
    if (q->FieldCount() == 0)
        return 0;
    const db::TField& f = q->Fields(0);
    // A desktop text field of size 30 gives 31, other types their data size, while the Firebird
    // branch gives the column length as it is.
    return f.DataType() == db::TFieldType::ftString ? f.Size() + 1 : f.DataSize();
}

bool TWarehouseDbm::TableExists(std::string_view table)
{
    if (IsFBTable(table))
        return fireDb_->TableExists(std::string(table));
    return DeskTableExists(*afsdb_, std::string(table));
}

bool TWarehouseDbm::FieldExists(std::string_view table, std::string_view field)
{
    if (IsFBTable(table))
        return fireDb_->GetFieldInfo(std::string(table), std::string(field)) != nullptr;
    const std::string name = DeskTableName(std::string(table));
    // SQLite's table_info gives one row for each column, with the name at index 1; an unknown
    // table gives no rows and so false.
    for (const auto& row : afsdb_->Query("PRAGMA table_info(" + db::QuoteIdent(name) + ")").Rows)
        if (rtl::text::SameText(rtl::VarToStr(row[1]), field))
            return true;
    return false;
}

void TWarehouseDbm::ResizeTableField(std::string_view table, std::string_view field, std::int32_t size)
{
    SetFieldSize(*afsdb_, std::string(table), std::string(field), size);
}

std::string TWarehouseDbm::FormatDateLiteral(std::string_view, rtl::TDateTime date)
{
    // Both stores read 'yyyy-mm-dd'; the desktop store's literals never
    // follow the user's locale.
    return "'" + db::StoredDate(date) + "'";
}

std::unique_ptr<TDBResultSet> TWarehouseDbm::OpenRecordSet(std::string_view sql)
{
    auto rs = std::make_unique<TResultSet>();
    rs->Open(sql);
    return rs;
}

std::unique_ptr<TDBResultSet> TWarehouseDbm::OpenRecordSet(std::string_view format, TSqlFmtArgs args)
{
    return OpenRecordSet(FormatSQL(format, args));
}

std::int32_t TWarehouseDbm::SelectInt(std::string_view sql) { return TDBResultSet::SelectInt<TResultSet>(sql); }

void TWarehouseDbm::PostTable(db::TDataSet& dataSet)
{
    // Our desktop store writes each post through at once: posting the
    // pending edit is all there is to do.
    dataSet.CheckBrowseMode();
}

bool TWarehouseDbm::IsKeyViolationException(const std::exception& error)
{
    const auto* e = dynamic_cast<const db::EDBEngineError*>(&error);
    // Exceptions of other types, and desktop errors with another code, give false.
    return e && e->ErrorCode() == db::kDeskKeyViolation;
}

// ---- desktop refresh and sync ----

void TWarehouseDbm::RefreshParadoxTable(std::string_view table) { RefreshTableFile(*afsdb_, std::string(table)); }

void TWarehouseDbm::RefreshTable(std::string_view table)
{
    if (!IsFBTable(table))
        RefreshParadoxTable(table);
}

void TWarehouseDbm::SyncTable(std::string_view table)
{
    if (!IsFBTable(table))
        SyncTableFile(*afsdb_, std::string(table));
}

void TWarehouseDbm::RefreshTablesInSQL(std::string_view sql)
{
    // Each table is refreshed in a quiet call of its own, so that trouble with one does not keep
    // the others or the statement from running.
    for (const std::string& t : ExtractTablesFromSQL(sql, true))
        RunQuietly([&] { RefreshTable(t); });
}

void TWarehouseDbm::RefreshPxTablesInSQL(std::string_view sql)
{
    // Unlike RefreshTablesInSQL this does not ask whether a name is a Firebird table, so it is
    // meant for texts already known to go to the desktop store.
    for (const std::string& t : ExtractTablesFromSQL(sql, true))
        RunQuietly([&] { RefreshParadoxTable(t); });
}

void TWarehouseDbm::SyncTablesInSQL(std::string_view sql)
{
    for (const std::string& t : ExtractTablesFromSQL(sql, true))
        RunQuietly([&] { SyncTable(t); });
}

// ---- settings file ----

std::vector<std::string> ReadSettingsLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return lines;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string line;
    // CR and LF each end a line and empty ones are dropped, so "a=1", CR LF, CR LF, "b=2" gives
    // two lines. The last line counts without an ending, too.
    for (char c : rtl::codec::ToUtf8(buffer.str())) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void WriteSettingsLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    // Converted before the file is opened, because opening it cuts the old content to nothing.
    const std::string bytes = rtl::codec::FromUtf8(text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw rtl::Exception("Не удалось записать файл " + path);
}


std::string TWarehouseDbm::IniFileName() const
{
    // Computer PC1 with number 2 and warehouse.ini gives PC1-2-warehouse.ini. The folder is known
    // only after InitDBParams.
    return os::JoinPath(dbPath_, iniComputer_ + "-" + std::to_string(wsid_) + "-" + iniProgram_);
}

std::string TWarehouseDbm::SkladarIniFileName() const
{
    // Here no hyphen follows the number: PC1-2skladarfb.ini.
    return os::JoinPath(dbPath_, env_.ThisComputerName() + "-" + std::to_string(wsid_) + "skladarfb.ini");
}

std::string TWarehouseDbm::GetIniValue(std::string_view name) const
{
    return core::IniLinesValue(ReadSettingsLines(IniFileName()), name);
}

void TWarehouseDbm::SetIniValue(std::string_view name, std::string_view value)
{
    const std::string file = IniFileName();
    // The whole file is read, changed and written back, so other settings survive, but empty lines
    // do not.
    std::vector<std::string> lines = ReadSettingsLines(file);
    bool found = false;
    for (std::string& line : lines) {
        const size_t eq = line.find('=');
        // The name is compared without regard to case and then written as the caller spells it:
        // setting "printer" to B turns "Printer=A" into "printer=B". Only the first match changes,
        // and lines without "=" are left as they are.
        if (eq != std::string::npos && rtl::text::SameText(std::string_view(line).substr(0, eq), name)) {
            line = std::string(name) + "=" + std::string(value);
            found = true;
            break;
        }
    }
    if (!found)
        lines.push_back(std::string(name) + "=" + std::string(value));
    WriteSettingsLines(file, lines);
}

// ---- keep-alive ----

void TWarehouseDbm::EnableKeepAlive(bool enable) { keepAlive_->Enable(enable); }

void TWarehouseDbm::KeepUpConnectionTimer() { keepAlive_->Tick(); }

// ---- result set ----

const rtl::ClassInfo& TResultSet::StaticClassInfo()
{
    // Built once, at the first call, and linked to the parent's class info.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TResultSet>("TResultSet", &TDBResultSet::StaticClassInfo()).Build();
    return info;
}

void TResultSet::Requery(std::string_view sql)
{
    if (IsFBSelectQuery(sql))
        RequeryFromFb(sql);
    else
        RequeryFromPx(sql);
}

bool TResultSet::RequeryFromFb(std::string_view sql)
{
    TWarehouseDbm& m = Module();
    FbSelect select(m, sql);
    // All rows are fetched and loaded while the select is open; the scope then closes the shared
    // query.
    m.SelQ().FetchAll();
    LoadFromDataset(m.SelQ());
    return !IsEmpty();
}

bool TResultSet::RequeryFromPx(std::string_view sql)
{
    TWarehouseDbm& m = Module();
    // Refreshed before the select opens, so that it reads the tables' current state.
    m.RefreshPxTablesInSQL(sql);
    DeskSelect q(m.SelectPxQuery(), sql);
    LoadFromDataset(*q);
    return !IsEmpty();
}

}  // namespace data
