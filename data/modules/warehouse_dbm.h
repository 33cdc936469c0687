// TWarehouseDbm: the database module of the warehouse program (TDBM of
// skladarFB). It reaches both stores of the station at once, with no
// adapter objects: the list of Firebird tables (warehouse_tables.h) decides
// for each statement whether Firebird or the desktop store runs it.
//
//   Firebird   statements run in ActiveWriteTran while a BeginTran block is
//              open, else each in a short transaction of its own
//              (tranManualWrite: committed after success, rolled back after
//              a failure); selects in ActiveWriteTran or tranManualRead.
//              Every text sent there has TRUE/FALSE written as 1/0.
//   desktop    station.db3 through pxQuery / selectPxQuery, with the named
//              tables refreshed before and synced after (always on here).
//
// Write blocks nest by count and only the outermost call decides: an inner
// Rollback only counts down, so BeginTran, BeginTran, statement, Rollback,
// Commit commits the statement. (The workstation adapter differs: there a
// Rollback at any depth ends the block.)
//
// Main thread only; worker threads use dbi_synchronizer.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/db/db_adapter.h"
#include "data/db/db_result_set.h"
#include "data/modules/dbm_environment.h"
#include "data/modules/fb_keep_alive.h"
#include "platform/db/desk_connection.h"

namespace db {
class TSqliteDeskConnection;
class TDataSet;
class TField;
}  // namespace db

namespace data {

class TCustomMemTable;
class TMemTable;
class TDeskQuery;
class TibcDatabase;
class TibcTransaction;
class TibcStatement;
class TibcQuery;

// The per-computer settings files (IniFileName and the like): name=value
// lines in code page 1251 on disk, UTF-8 here. Reading skips empty lines
// and gives none for a missing file; writing ends each line with CR LF and
// raises "Не удалось записать файл …" when the file cannot be written.
std::vector<std::string> ReadSettingsLines(const std::string& path);
void WriteSettingsLines(const std::string& path, const std::vector<std::string>& lines);

// The generators of the module: component name and generator.
struct TWarehouseGenerator {
    const char* Component;
    const char* Generator;
};
inline constexpr TWarehouseGenerator kWarehouseGenerators[] = {
    {"RelayCodeGenerator", "GEN_RELAYS_ID"},
    {"ShopBillPosCodeGenerator", "GEN_SHOPBILLPOSITIONS_ID"},
    {"CookPlacesIDGenerator", "GEN_COOKPLACES_ID"},
    {"IngredientsIDGenerator", "GEN_INGREDIENTS_ID"},
    {"DishCodeGenerator", "GEN_DISHES_ID"},
};

class TWarehouseDbm {
public:
    using TDestroyHook = std::function<void(TWarehouseDbm&)>;

    // DBMCreate: connects both stores. A failure is logged and ends the
    // program through the environment's halt with its fixed message.
    explicit TWarehouseDbm(TDbmEnvironment environment = DefaultDbmEnvironment());
    ~TWarehouseDbm();
    TWarehouseDbm(const TWarehouseDbm&) = delete;
    TWarehouseDbm& operator=(const TWarehouseDbm&) = delete;

    static TWarehouseDbm* Instance();

    // ---- connection ----
    std::string GetDBPath();
    std::string GetCurrentDBPath() const { return dbPath_; }
    void InitDBParams();
    void BeforeConnect();
    void Connect();
    const std::string& PrivateDir() const { return privateDir_; }
    db::TSqliteDeskConnection& AFSDB() const { return *afsdb_; }
    TibcDatabase& FireDB() const { return *fireDb_; }
    TibcTransaction& FireTran(bool readOnly) const;
    std::int32_t WareNameLength() const { return wareNameLength_; }
    void SetWareNameFieldDims(db::TField& field) const;
    std::int64_t GenID(std::string_view component);
    void BackupPosDbToDirectory(const std::string&) {}

    // ---- workstation ----
    void SetWSID(std::uint8_t wsid);
    std::uint8_t WSID() const { return wsid_; }
    bool IsMainComputer() const { return wsid_ == 0; }
    TMemTable& WsidTable() const { return *mtWSID_; }
    TDestroyHook DestroyHook;

    // ---- write blocks ----
    bool InTransaction() const;
    void BeginTran();
    void Commit();
    void Rollback();
    std::int32_t TranNesting() const { return tranNesting_; }

    // ---- statements ----
    void ExecSQL(std::string_view sql, TibcTransaction* transaction = nullptr);
    void ExecSQLFb(std::string_view sql, TibcTransaction* transaction = nullptr);
    void ExecSQLPx(std::string_view sql);
    void SelectValue(std::string_view sql, rtl::Variant& value, TibcTransaction* transaction = nullptr);
    void SelectValueFb(std::string_view sql, rtl::Variant& value, TibcTransaction* transaction = nullptr);
    void SelectValuePx(std::string_view sql, rtl::Variant& value);
    // A Firebird select with its values bound as parameters ("?" in order),
    // never spliced into the text: the rows, at most maxRows of them (-1:
    // all). Runs in the open write block's transaction, else in a short
    // read one, as SelectValueFb does.
    // Runs body with the Firebird selects of the module in one read
    // transaction (the open write block's, or one started and committed
    // here): a service that runs several selects pays for one transaction.
    void WithReadTransaction(const std::function<void()>& body);
    db::TDeskRows SelectRowsFb(std::string_view sql, const std::vector<rtl::Variant>& params,
                               std::int32_t maxRows = -1);
    double SelectNum(std::string_view sql, double def);
    void Lookup(std::string_view table, std::string_view fields, std::string_view where, rtl::Variant& value);
    void Lookup(std::string_view table, std::string_view fields, std::string_view whereFormat, rtl::Variant& value,
                TSqlFmtArgs args);
    void LookupFb(std::string_view table, std::string_view fields, std::string_view where, rtl::Variant& value);
    void LookupPx(std::string_view table, std::string_view fields, std::string_view where, rtl::Variant& value);
    bool Exists(std::string_view table, std::string_view where);
    bool Exists(std::string_view table, std::string_view whereFormat, TSqlFmtArgs args);
    void UpdateTable(std::string_view table, std::string_view assignments, std::string_view where);
    void InsertIntoTable(std::string_view tableAndFields, std::string_view values);
    void InsertIntoTable(std::string_view tableAndFields, std::string_view valuesFormat, TSqlFmtArgs args);
    void DeleteFromTable(std::string_view table, std::string_view where);
    void ClearTable(std::string_view table);
    void ClearPxTable(std::string_view table);
    void LoadMemTable(TCustomMemTable& memTable, std::string_view sql, bool keepStructure);
    void FillMemTable(TCustomMemTable& memTable, std::string_view sql);
    std::int32_t GetFieldSize(std::string_view table, std::string_view field);
    bool TableExists(std::string_view table);
    bool FieldExists(std::string_view table, std::string_view field);
    void ResizeTableField(std::string_view table, std::string_view field, std::int32_t size);
    std::string FormatDateLiteral(std::string_view table, rtl::TDateTime date);
    std::unique_ptr<TDBResultSet> OpenRecordSet(std::string_view sql);
    std::unique_ptr<TDBResultSet> OpenRecordSet(std::string_view format, TSqlFmtArgs args);
    std::int32_t SelectInt(std::string_view sql);
    void PostTable(db::TDataSet& dataSet);
    static bool IsKeyViolationException(const std::exception& error);

    // The select query's transaction handling for data-set loads.
    bool OpenFbSelectQuery(std::string_view sql, TibcTransaction* transaction = nullptr);
    void CloseFbSelectQuery(bool startedHere);
    TibcQuery& SelQ() const { return *selQ_; }
    TDeskQuery& SelectPxQuery() const { return *selectPxQuery_; }

    // ---- desktop refresh and sync ----
    void RefreshParadoxTable(std::string_view table);
    void RefreshTable(std::string_view table);
    void SyncTable(std::string_view table);
    void RefreshTablesInSQL(std::string_view sql);
    void RefreshPxTablesInSQL(std::string_view sql);
    void SyncTablesInSQL(std::string_view sql);

    // ---- settings file of this workstation ----
    std::string IniFileName() const;
    std::string SkladarIniFileName() const;
    std::string GetIniValue(std::string_view name) const;
    void SetIniValue(std::string_view name, std::string_view value);

    // ---- keep-alive ----
    bool KeepAliveEnabled() const { return keepAlive_->Enabled(); }
    std::int32_t KeepAliveCount() const { return keepAlive_->Count(); }
    void KeepUpConnectionTimer();

    const TDbmEnvironment& Environment() const { return env_; }

private:
    TibcTransaction& ReadTransactionFor(TibcTransaction* given) const;
    void EnableKeepAlive(bool enable);
    void EndTran(bool commit);
    void CloseAll();

    TDbmEnvironment env_;
    std::uint8_t wsid_ = 0;
    std::int32_t tranNesting_ = 0;
    std::int32_t wareNameLength_ = 0;
    TibcTransaction* activeWriteTran_ = nullptr;
    std::string dbPath_;
    std::string privateDir_;
    std::string iniComputer_;
    std::string iniProgram_;
    std::unique_ptr<db::TSqliteDeskConnection> afsdb_;
    std::unique_ptr<TDeskQuery> pxQuery_;
    std::unique_ptr<TDeskQuery> selectPxQuery_;
    std::unique_ptr<TMemTable> mtWSID_;
    std::unique_ptr<TibcDatabase> fireDb_;
    std::unique_ptr<TibcTransaction> tranRead_, tranWrite_, tranManualRead_, tranManualWrite_, pollTran_;
    std::unique_ptr<TibcQuery> selQ_;
    std::unique_ptr<TibcStatement> selStm_;
    std::unique_ptr<TFbKeepAlive> keepAlive_;
};

// The warehouse module's result set: Requery runs the select on the store
// its tables live in.
class TResultSet : public TDBResultSet {
    NR_CLASS_INFO()
public:
    void Requery(std::string_view sql) override;
    bool RequeryFromFb(std::string_view sql);
    bool RequeryFromPx(std::string_view sql);
};

}  // namespace data
