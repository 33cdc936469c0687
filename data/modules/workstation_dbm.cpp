// The workstation program's database module.
#include "data/modules/workstation_dbm.h"

#include <filesystem>
#include <system_error>

#include "core/base/system/install_folders.h"
#include "core/base/runtime/log.h"
#include "data/archive/db_backup_maker.h"
#include "data/db/db_adapter.h"
#include "data/db/desk_table_utils.h"
#include "data/db/mem_table.h"
#include "data/db/sql_builder.h"
#include "data/db/station_db.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/modules/fb_db_adapter.h"
#include "data/modules/rud_db_adapter.h"
#include "data/modules/front_db.h"
#include "data/modules/workstation_globals.h"
#include "platform/db/field.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

TDBM* g_instance = nullptr;

constexpr const char* kTag = "DBM";

// Deletes the files of the folder matching the mask (read-only or not).
void DeleteMatching(const std::string& folder, std::string_view mask)
{
    if (folder.empty() || !os::DirExists(folder))
        return;
    for (const os::FileInfo& f : os::ListFolder(folder, mask)) {
        if (f.isDir)
            continue;
        const std::string path = os::JoinPath(folder, f.name);
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
        os::DeleteFile(path);
    }
}

}  // namespace

bool IsNetworkDatabasePath(const std::string& path)
{
    const std::string p = rtl::text::Trim(path);
    const bool unc = rtl::text::StartsWith(p, "\\\\") || rtl::text::StartsWith(p, "//");
    if (!unc || p.find(':') != std::string::npos)
        return false;
    const std::string lower = rtl::text::Lower(p);
    return rtl::text::EndsWith(lower, ".fdb") || rtl::text::EndsWith(lower, ".gdb");
}

void ResizeWareNameBySwitch(db::IDeskConnection& station, const std::string& value)
{
    std::int32_t size = 0;
    if (!value.empty() && rtl::TryStrToInt(value, size) && size > 0)
        SetFieldSize(station, "Wares", "Name", size);
}

void SetupWareNameField(db::TField& field)
{
    if (!g_instance)
        throw rtl::Exception("unknown wares.name field length");
    g_instance->SetupWareNameField(field);
}

TDBM* TDBM::Instance() { return g_instance; }

TDBM::TDBM(TDbmEnvironment environment) : env_(std::move(environment))
{
    fireDb_ = std::make_unique<TibcDatabase>();
    fireDb_->SetName("FireDB");
    fireDb_->SetDialect(3);
    fireDb_->SetLoginPrompt(false);
    fireDb_->ConnectParams().SetCharacterSet("WIN1251");
    fireDb_->AfterConnect = [this](TibcDatabase&) { FireDBAfterConnect(); };
    fireDb_->BeforeDisconnect = [this](TibcDatabase&) { FireDBBeforeDisconnect(); };

    tranWrite_ = std::make_unique<TibcTransaction>();
    tranWrite_->SetName("tranWrite");
    tranWrite_->SetDatabase(fireDb_.get());
    tranWrite_->SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);
    tranWrite_->AutoStart = true;
    tranWrite_->SetAutoFinish(true);
    tranWrite_->AutoCommitType = TTransactionAutoCommitType::actCommitRetaining;
    tranWrite_->FinishAction = TTransactionFinishAction::faCommit;

    tranRead_ = std::make_unique<TibcTransaction>();
    tranRead_->SetName("tranRead");
    tranRead_->SetDatabase(fireDb_.get());
    tranRead_->SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);
    tranRead_->SetReadOnly(true);
    tranRead_->AutoStart = true;
    tranRead_->SetAutoFinish(true);
    tranRead_->FinishAction = TTransactionFinishAction::faCommit;
    keepAlive_ = std::make_unique<TFbKeepAlive>(*fireDb_, *tranRead_);

    mtWSID_ = NewWsidTable();
    // SQL memory tables without a provider of their own load through the
    // global adapter, which this module sets.
    memTableProvider_ = std::make_unique<TDbiMemTableDataProvider>();
    memTableProvider_->SetDefault(true);

    g_instance = this;
    try {
        SetWSID(0);
        OpenStationDatabase(false);
    } catch (...) {
        g_instance = nullptr;
        SetGlobalDbAdapter(nullptr);
        throw;
    }
}

TDBM::~TDBM()
{
    RunQuietly([&] { EnableKeepAlive(false); });
    RunQuietly([&] { CloseFirebird(); });
    RunQuietly([&] { frontDb_.reset(); });
    if (DestroyHook)
        RunQuietly([&] { DestroyHook(*this); });
    RunQuietly([&] {
        if (!privateDir_.empty())
            os::RemoveTree(privateDir_);
    });
    if (GlobalDbAdapter() == pxDbAdapter_.get())
        SetGlobalDbAdapter(nullptr);
    memTableProvider_.reset();
    fbDbAdapter_.reset();
    pxDbAdapter_.reset();
    RunQuietly([&] { afsdb_.reset(); });
    keepAlive_.reset();
    tranWrite_.reset();
    tranRead_.reset();
    fireDb_.reset();
    if (g_instance == this)
        g_instance = nullptr;
}

// ---- station database ----

std::string TDBM::GetDBPath(bool check)
{
    const std::string path = env_.DbDir();
    if (check && !core::IsValidDbDir(path))
        env_.Halt("Не найден путь к базе данных: " + path);
    return path;
}

void TDBM::InitDBParams(bool opening)
{
    dbPath_ = GetDBPath(!opening);
    // Our engine has no network control file: workstations reach the
    // station database through the SQLite server, never through a shared
    // folder. The private folder is kept for files of this process.
    privateDir_ = os::JoinPath(env_.TempDir(), "_db");
    os::RemoveTree(privateDir_);
    os::ForceFolders(privateDir_);
}

void TDBM::OpenStationDatabase(bool opening)
{
    if (GlobalDbAdapter() == pxDbAdapter_.get() && pxDbAdapter_)
        SetGlobalDbAdapter(nullptr);
    if (currentAdapter_ == pxDbAdapter_.get())
        currentAdapter_ = nullptr;
    pxDbAdapter_.reset();
    afsdb_.reset();
    InitDBParams(opening);
    afsdb_ = std::make_unique<db::TSqliteDeskConnection>(stationdb::StationDbPath(dbPath_));
    pxDbAdapter_ = std::make_unique<TRudDbAdapter>(*afsdb_);
    SetGlobalDbAdapter(pxDbAdapter_.get());
    if (!currentAdapter_)
        currentAdapter_ = pxDbAdapter_.get();
    CreateStationTables();
    if (!opening)
        OpenFrontDatabase();
    ResizeWareNameBySwitch(*afsdb_, env_.SwitchValue(kResizeWareNameSwitch));
    // A fresh station database has no ware table yet: the length stays
    // unknown rather than failing the start.
    wareNameLength_ = pxDbAdapter_->TableExists("Wares") ? pxDbAdapter_->GetFieldSize("Wares", "Name") : 0;
}

void TDBM::CreateStationTables()
{
    // The one table this module itself relies on; the station's other
    // tables belong to the programs that own them.
    afsdb_->Exec("CREATE TABLE IF NOT EXISTS \"Autoincrements\" (\"name\" VARCHAR(64) COLLATE RU_NOCASE "
                 "NOT NULL PRIMARY KEY, \"incValue\" INTEGER) WITHOUT ROWID");
}

void TDBM::Disconnect()
{
    CloseFirebird();
    if (GlobalDbAdapter() == pxDbAdapter_.get())
        SetGlobalDbAdapter(nullptr);
    currentAdapter_ = nullptr;
    pxDbAdapter_.reset();
    afsdb_.reset();
}

// ---- Firebird ----

void TDBM::ConnectFb()
{
    if (fireDb_->Connected())
        CloseFirebird();
    const std::string path = rtl::text::Trim(env_.FirebirdPath());
    if (IsNetworkDatabasePath(path))
        throw rtl::Exception("Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                             "Неправильный путь: " + path);
    // Through the station's local server when the program shares the
    // database with the others (the server starts here when it is down).
    fireDb_->ConnectParams().SetPath(SharedDatabasePath(path));
    ApplyFirebirdLogin(*fireDb_, env_.FirebirdLoginSettings());
    fireDb_->Open();

    fbDbAdapter_.reset();
    fbDbAdapter_ = std::make_unique<TFBDbAdapter>(*fireDb_);
    currentAdapter_ = fbDbAdapter_.get();

    auto info = fireDb_->GetFieldInfo("wares", "name");
    // Only a shorter column is widened: Firebird refuses to shorten one,
    // and a longer one already holds every name.
    if (info && info->fieldLength < kWareNameLength) {
        fbDbAdapter_->ExecSQL("ALTER TABLE wares ALTER COLUMN name TYPE varchar(128)");
        // The next reads of the table see the new size only in a new
        // transaction.
        if (fbDbAdapter_->RwTransaction().Active())
            fbDbAdapter_->RwTransaction().Commit();
        DiscardMetadataAfterDdl(*fireDb_);
        info = fireDb_->GetFieldInfo("wares", "name");
    }
    wareNameLength_ = info ? info->fieldLength : 0;
}

void TDBM::CloseFirebird()
{
    if (fireDb_->Connected()) {
        fbDbAdapter_.reset();
        fireDb_->Close();
    }
    fbDbAdapter_.reset();
    currentAdapter_ = pxDbAdapter_.get();
}

TibcTransaction& TDBM::FireTran(bool readOnly) const { return readOnly ? *tranRead_ : *tranWrite_; }

void TDBM::ExecSQLFb(std::string_view sql)
{
    if (!fbDbAdapter_)
        throw rtl::Exception("Firebird не подключён");
    fbDbAdapter_->ExecSQL(sql);
}

void TDBM::ExecSQLPx(std::string_view sql) { dbx::ExecSQL(sql); }

void TDBM::StartFbTransaction()
{
    if (fbDbAdapter_)
        fbDbAdapter_->StartTransaction();
}

void TDBM::CommitFb()
{
    if (fbDbAdapter_)
        fbDbAdapter_->Commit();
}

void TDBM::RollbackFb()
{
    if (fbDbAdapter_)
        fbDbAdapter_->Rollback();
}

void TDBM::SetupWareNameField(db::TField& field) const
{
    if (wareNameLength_ == 0)
        throw rtl::Exception("unknown wares.name field length");
    field.SetSize(wareNameLength_);
}

void TDBM::FireDBAfterConnect() { EnableKeepAlive(true); }

void TDBM::FireDBBeforeDisconnect() { EnableKeepAlive(false); }

void TDBM::EnableKeepAlive(bool enable) { keepAlive_->Enable(enable); }

void TDBM::KeepUpFbConnectionTimer() { keepAlive_->Tick(); }

// ---- workstation ----

void TDBM::SetWSID(std::uint8_t wsid)
{
    wsid_ = wsid;
    SetWsidRow(*mtWSID_, wsid);
    PublishWorkstationNumber(wsid);
}

// ---- desktop tables ----

std::int32_t TDBM::NextAutoincrement(std::string_view name)
{
    const std::string literal = SqlStringLiteral(name, false);
    rtl::Variant v;
    dbx::SelectValue("SELECT incValue FROM Autoincrements WHERE name = " + literal, v);
    std::int32_t value = 0;
    if (v.IsNull() || v.IsEmpty())
        dbx::ExecSQL("INSERT INTO Autoincrements (name, incValue) VALUES (" + literal + ", 0)");
    else
        value = rtl::VarToInt(v);
    dbx::ExecSQL("UPDATE Autoincrements SET incValue = " + std::to_string(static_cast<std::int64_t>(value) + 1) +
                 " WHERE name = " + literal);
    return value;
}

void TDBM::SyncTable(std::string_view table) { dbx::SyncTable(table); }

void TDBM::RefreshTable(std::string_view table) { dbx::RefreshTable(table); }

void TDBM::SyncTablesInSQL(std::string_view sql)
{
    if (TDbAdapter* a = GlobalDbAdapter())
        data::SyncTablesInSQL(*a, sql);
}

void TDBM::RefreshTablesInSQL(std::string_view sql)
{
    if (TDbAdapter* a = GlobalDbAdapter())
        data::RefreshTablesInSQL(*a, sql);
}

void TDBM::DeleteLockFiles()
{
    // Lock files of the old desktop engine, left in these folders by an
    // installation that ran it; our engine makes none of its own.
    DeleteMatching(privateDir_, "*.lck");
    DeleteMatching(dbPath_, "*.lck");
}

void TDBM::PostTable(db::TDataSet& dataSet) { dbx::PostDataSet(dataSet); }

void TDBM::ApplyTable(db::TDataSet& dataSet) { dbx::ApplyDataSet(dataSet); }

// ---- front database ----

std::int32_t SqliteServerPortOf(const TDbmEnvironment& env)
{
    std::int32_t port = env.SqliteServerPortSetting ? env.SqliteServerPortSetting() : 0;
    if (port < 1001 || port > 65535)
        port = kDefaultSqliteServerPort;
    if (port == kDefaultSqliteServerPort && env.HasSwitch && env.HasSwitch("2"))
        port = kDefaultSqliteServerPort + 1;
    return port;
}

std::int32_t TDBM::SqliteServerPort() const { return SqliteServerPortOf(env_); }

void TDBM::OpenFrontDatabase()
{
    frontDb_.reset();
    const std::string main = env_.MainComputerName();
    if (!rtl::text::SameText(main, env_.ThisComputerName()) || env_.HasSwitch("aux"))
        frontDb_ = OpenRemoteFrontDb(core::MainComputerConnectHost(main), SqliteServerPort(), kFrontDbFileName);
    else
        frontDb_ = OpenLocalFrontDb(os::JoinPath(dbPath_, kFrontDbFileName));
}

void TDBM::BackupFrontDb(const std::string& folder)
{
    // A secondary reaches the main computer's file only through the
    // server. The file of this computer is copied as the station archive
    // copies it: one consistent copy while the workstations go on writing
    // (a file copy could catch a page half-written), replacing an older one.
    if (frontDb_ && IsRemoteFrontDb(*frontDb_)) {
        BackupFrontConnection(*frontDb_, os::JoinPath(folder, kFrontDbFileName));
        return;
    }
    FrontDbFileBackup(dbPath_)(folder);
}

}  // namespace data
