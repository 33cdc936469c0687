// TDBM: the workstation program's database module. It owns the station's
// three stores and their adapters:
//   AFSDB     the desktop tables: station.db3 in the station database folder,
//             reached through TRudDbAdapter, which is the program's global
//             adapter (PxDbAdapter);
//   FireDB    the optional Firebird trade database, connected on demand
//             (ConnectFb) with its own adapter (FbDbAdapter) while connected;
//   FrontDb   front.db3: the file in the database folder on the main
//             computer, tcp://<main computer>:<port>/front.db3 through the
//             station's SQLite server on every other workstation.
// It also keeps the workstation number for reports (its one-row table and
// the report variable "WSID"), a counter table (Autoincrements) for
// generated numbers, and the default provider of SQL memory tables, which
// loads them through the global adapter.
//
// Everything runs on the main thread; the Firebird keep-alive is a timed
// call on the process's dispatcher, every 60 s while Firebird is connected.
//
// The FireDB login comes from the installation's Firebird settings
// (fb_settings.h): no password is built in and none is ever logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/modules/dbm_environment.h"
#include "data/modules/fb_keep_alive.h"
#include "data/modules/front_db.h"

namespace db {
class IDeskConnection;
class TDataSet;
class TSqliteDeskConnection;
class TField;
}  // namespace db

namespace data {

class TDbAdapter;
class TDbiMemTableDataProvider;
class TFBDbAdapter;
class TRudDbAdapter;
class TMemTable;
class TSqConnection;
class TibcDatabase;
class TibcTransaction;
class TibcStatement;
struct TSqServerSettings;

inline constexpr std::int32_t kDefaultSqliteServerPort = 9732;
inline constexpr std::int32_t kWareNameLength = 128;
inline constexpr const char* kFrontDbFileName = "front.db3";

// The SQLite server's port: the configured one (1001..65535), else 9732,
// and 9733 for a second copy of the program (switch "2") in place of 9732.
std::int32_t SqliteServerPortOf(const TDbmEnvironment& env);
// The main computer's SQLite server for the other workstations: the
// databases of its database folder (front.db3 among them) on that port,
// on the address given (empty: every interface), under the station's key.
TSqServerSettings FrontDbServerSettings(const TDbmEnvironment& env, const std::string& bindAddress,
                                        const std::string& stationKey);
// Starts that server process-wide; a port another program holds, or no
// station key, raises ESqliteError with a Russian text saying what to do.
void StartFrontDbServer(const TSqServerSettings& settings);

// The ware-name length the program's module knows, for string fields set
// up anywhere: "unknown wares.name field length" before it is known or
// without a module.
void SetupWareNameField(db::TField& field);

// The Firebird settings name a database file by a Windows network path,
// which the programs refuse: the database is reached on its own server.
bool IsNetworkDatabasePath(const std::string& path);

// The start-up switch "ResizeWareNameField <size>" (or ":<size>"): the
// desktop table Wares gets its field Name resized to that many characters
// as soon as the station database is open. An empty value, or one that is
// not a positive number, leaves the table alone; a failing resize raises.
// Both workstation programs run it: TDBM when it opens the station
// database, forecourt (which has no TDBM) right after its upgrade step.
inline constexpr const char* kResizeWareNameSwitch = "ResizeWareNameField";
void ResizeWareNameBySwitch(db::IDeskConnection& station, const std::string& value);

class TDBM {
public:
    using TDestroyHook = std::function<void(TDBM&)>;

    // DBMCreate: opens the station database and the front database. The
    // module becomes the process's module (TDBM::Instance).
    explicit TDBM(TDbmEnvironment environment = DefaultDbmEnvironment());
    // DBMDestroy; every step ignores its own failure.
    ~TDBM();
    TDBM(const TDBM&) = delete;
    TDBM& operator=(const TDBM&) = delete;

    static TDBM* Instance();

    // ---- station database ----
    // The station database folder; with check, a folder that is not a
    // station database folder halts the program.
    std::string GetDBPath(bool check);
    void InitDBParams(bool opening);
    void OpenStationDatabase(bool opening);
    void Disconnect();
    const std::string& DbPath() const { return dbPath_; }
    db::TSqliteDeskConnection* AFSDB() const { return afsdb_.get(); }
    TRudDbAdapter* PxDbAdapter() const { return pxDbAdapter_.get(); }
    // The adapter of the store last connected: FbDbAdapter while Firebird
    // is connected, else PxDbAdapter.
    TDbAdapter* CurrentAdapter() const { return currentAdapter_; }
    // The engine's private folder: the temporary folder + "_db".
    const std::string& PrivateDir() const { return privateDir_; }

    // ---- Firebird ----
    void ConnectFb();
    void CloseFirebird();
    TibcDatabase& FireDB() const { return *fireDb_; }
    TibcTransaction& FireTran(bool readOnly) const;
    TFBDbAdapter* FbDbAdapter() const { return fbDbAdapter_.get(); }
    void ExecSQLFb(std::string_view sql);
    void ExecSQLPx(std::string_view sql);
    void StartFbTransaction();
    void CommitFb();
    void RollbackFb();
    std::int32_t WareNameLength() const { return wareNameLength_; }
    void SetupWareNameField(db::TField& field) const;
    // The keep-alive's state, for diagnostics and tests.
    bool KeepAliveEnabled() const { return keepAlive_->Enabled(); }
    std::int32_t KeepAliveCount() const { return keepAlive_->Count(); }
    // The keep-alive's timer handler (also run by the dispatcher).
    void KeepUpFbConnectionTimer();

    // ---- workstation ----
    void SetWSID(std::uint8_t wsid);
    std::uint8_t WSID() const { return wsid_; }
    bool IsMainComputer() const { return wsid_ == 0; }
    TMemTable& WsidTable() const { return *mtWSID_; }
    TDestroyHook DestroyHook;

    // ---- desktop tables ----
    std::int32_t NextAutoincrement(std::string_view name);
    void SyncTable(std::string_view table);
    void RefreshTable(std::string_view table);
    void SyncTablesInSQL(std::string_view sql);
    void RefreshTablesInSQL(std::string_view sql);
    void DeleteLockFiles();
    // PostDataSet / ApplyDataSet of the global adapter.
    void PostTable(db::TDataSet& dataSet);
    void ApplyTable(db::TDataSet& dataSet);

    // ---- front database ----
    void OpenFrontDatabase();
    TSqConnection* FrontDbConnection() const { return frontDb_.get(); }
    void BackupFrontDb(const std::string& folder);
    std::int32_t SqliteServerPort() const;

    const TDbmEnvironment& Environment() const { return env_; }

private:
    void CreateStationTables();
    void FireDBAfterConnect();
    void FireDBBeforeDisconnect();
    void EnableKeepAlive(bool enable);

    TDbmEnvironment env_;
    std::uint8_t wsid_ = 0;
    std::int32_t wareNameLength_ = 0;
    std::string dbPath_;
    std::string privateDir_;
    std::unique_ptr<db::TSqliteDeskConnection> afsdb_;
    std::unique_ptr<TRudDbAdapter> pxDbAdapter_;
    std::unique_ptr<TDbiMemTableDataProvider> memTableProvider_;
    std::unique_ptr<TMemTable> mtWSID_;
    std::unique_ptr<TibcDatabase> fireDb_;
    std::unique_ptr<TibcTransaction> tranWrite_;
    std::unique_ptr<TibcTransaction> tranRead_;
    std::unique_ptr<TFBDbAdapter> fbDbAdapter_;
    TDbAdapter* currentAdapter_ = nullptr;
    TFrontDbPtr frontDb_;
    std::unique_ptr<TFbKeepAlive> keepAlive_;
};

}  // namespace data
