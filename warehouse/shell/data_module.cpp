/*
 * Takes the warehouse program from its databases to a working state, then serves station and trade
 * data to the rest of it. DataCreate runs the start in a fixed order: store mode, workstation,
 * shop storage, settings, upgrade, login, options, document set-up and listeners. mainStore_
 * steers many of these steps and is settled only in ReadIniFile. Failures that must end the start
 * lead to ExitProcess, while trouble with the broadcast server or the lock events is only logged.
 * After the start, the reload methods copy station tables into the trade database, and the hooks
 * connect all this to windows and network.
 */
#include "warehouse/shell/data_module.h"

#include <sys/stat.h>

#include <stdexcept>

#include "core/base/runtime/log.h"
#include "core/link/link_connect.h"
#include "data/report/program_values.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade.h"
#include "data/events/external_event_log.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_event_alerter.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_statements.h"
#include "platform/db/desk_connection.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/settings_file.h"
#include "warehouse/shell/startup_logic.h"

namespace warehouse {
namespace {

constexpr const char* kLogTag = "Data";
// Program options switched in memory at start-up.
constexpr std::uint32_t kFreeWarePriceChange = 0x20000200;
constexpr std::uint32_t kDontControlWareRemainders = 0x20000040;

// The pointer is returned by reference because the constructor and the destructor assign through
// it. As a static inside a function it is ready at the first call, whatever the order of start-up.
TData*& TheInstance()
{
    static TData* instance = nullptr;
    return instance;
}

// A row of a record set read as the program option loader reads fields.
class TRowFieldReader final : public core::IntFieldReader {
public:
    // Keeps a reference to the rows, not a copy: the record set must outlive the reader.
    // ReadProgramOptions uses it as a temporary for a single call.
    TRowFieldReader(const db::TDeskRows& rows, std::size_t row) : rows_(rows), row_(row) {}
    bool HasField(std::string_view name) const override { return Index(name) >= 0; }
    std::int32_t GetIntFieldValue(std::string_view name) const override
    {
        // A missing column, Null and Empty all read as 0; only HasField tells a missing column
        // from a stored 0.
        const int i = Index(name);
        if (i < 0)
            return 0;
        const rtl::Variant& v = rows_.Rows[row_][static_cast<std::size_t>(i)];
        return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
    }

private:
    int Index(std::string_view name) const
    {
        for (std::size_t i = 0; i < rows_.Columns.size(); ++i)
            if (rtl::text::SameText(rows_.Columns[i], name))
                return static_cast<int>(i);
        return -1;
    }
    const db::TDeskRows& rows_;
    std::size_t row_;
};

// The value of a named column of a row; Null when the column is missing.
rtl::Variant Column(const db::TDeskRows& rows, std::size_t row, std::string_view name)
{
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name))
            return rows.Rows[row][i];
    return rtl::Variant::Null();
}

bool Missing(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// def stands in for Null and Empty only. A stored 0 is a value: with def 10 it still gives 0.
std::int32_t IntOr(const rtl::Variant& v, std::int32_t def) { return Missing(v) ? def : rtl::VarToInt(v); }

// Fixed-width station columns come padded with blanks.
std::string TextOr(const rtl::Variant& v)
{
    return Missing(v) ? std::string() : rtl::text::TrimRight(rtl::VarToStr(v));
}

// The desktop store gives dates as their stored text or as numbers.
rtl::TDateTime DateTimeOr(const rtl::Variant& v, rtl::TDateTime def)
{
    if (Missing(v))
        return def;
    // Text that does not parse gives def, just like an empty cell, so one unreadable birth date
    // does not stop ReloadOperators.
    if (rtl::VarIsStr(v)) {
        rtl::TDateTime out = def;
        return db::ParseStoredDateTime(rtl::VarToStr(v), out) ? out : def;
    }
    return rtl::VarToDateTime(v);
}

// Null stays Null in the copy instead of turning into empty text. A cell of blanks is not missing,
// so it becomes empty text.
rtl::Variant OptionalText(const rtl::Variant& v) { return Missing(v) ? rtl::Variant::Null() : rtl::Variant(TextOr(v)); }

// The trade upgrade's lock: beside a database file of this computer, in
// the user's lock folder for one named otherwise (as the station's
// programs lock it).
std::string UpgradeLockFile(const std::string& file)
{
    // Only a name that begins with "/" counts as a file of this computer: "/srv/trade.fdb" does,
    // "host:/srv/trade.fdb" does not. The second kind gives an empty result when there is no user
    // folder.
    if (file.rfind('/', 0) == 0)
        return data::tradedb::TradeUpgradeLockFile(file);
    const std::string runtime = os::UserRuntimeFolder();
    return runtime.empty() ? std::string() : runtime + "/" + os::LockFileName("trade-upgrade " + file);
}

// "store2.shop.local" gives "store2". A name without a dot comes back whole, since find then
// returns npos.
std::string StripDomain(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

std::string NotRegisteredText(const std::string& computerName)
{
    return "Компьютер \"" + computerName +
           "\" не зарегистрирован в базе данных как рабочее место товароведа. Добавьте этот компьютер в список "
           "дополнительных рабочих в Конфигураторе.";
}

bool IsLocalStoreSpecified(const TStoreModeInput& in)
{
    // The switches outrank the settings file. With Ini200LocalStore set, the WorkAsMainStore
    // switch makes this false and StoreModeAtStart answers main store; with both switches given,
    // local store wins.
    if (in.WorkAsLocalStore)
        return true;
    return !in.WorkAsMainStore && in.Ini200LocalStore;
}

bool IsConfiguredAsMainStore(const TStoreModeInput& in) { return in.Ini200MainStore || in.WorkAsMainStore; }

// The main store has to be asked for: with all four inputs false the answer is local store.
bool StoreModeAtStart(const TStoreModeInput& in) { return IsConfiguredAsMainStore(in) && !IsLocalStoreSpecified(in); }

TData::TData(data::TWarehouseDbm& dbm, TDataStartHooks hooks) : dbm_(dbm), hooks_(std::move(hooks))
{
    TheInstance() = this;
}

TData::~TData()
{
    // The global access manager is a bare pointer to the object access_ owns, so it is withdrawn
    // before that object goes, and only if no other manager has been set since.
    if (AccessManager() && warehouse::AccessManager() == access_.get())
        SetAccessManager(nullptr);
    // The alerters' callbacks hold this and their database pointer leads into dbm_, so they go
    // first, while both are still whole.
    lockedAlerter_.reset();
    unlockedAlerter_.reset();
    if (reportSourcesOffered_)
        report::SetProgramReportSource(kRudCfgReportSource, {});
    // A TData made later has taken over the pointer, so only the object still registered clears
    // it.
    if (TheInstance() == this)
        TheInstance() = nullptr;
}

TData* TData::Instance() { return TheInstance(); }

// Does not come back to the caller: when the Exit hook is absent or returns, std::exit ends the
// process. Code after Fail or ExitProcess relies on this and has no return of its own.
void TData::ExitProcess(int code)
{
    if (hooks_.Exit)
        hooks_.Exit(code);
    std::exit(code);
}

void TData::Fail(const std::string& text, int exitCode)
{
    // Logged before the box is shown, so the reason is on record while the user is still reading
    // it.
    core::Log(kLogTag, text);
    if (hooks_.ErrorBox)
        hooks_.ErrorBox(text);
    ExitProcess(exitCode);
}

void TData::EndProgram(int code)
{
    core::Log(kLogTag, "Работа программы прекращена, код " + std::to_string(code));
    ExitProcess(code);
}

void TData::ReReadTradeConfig()
{
    if (storage_)
        LoadSkladarOptions(storage_->Adapter());
}

void TData::ShutdownBroadcastCommunications()
{
    // DataCreate starts the broadcast server for the main store only, so there is nothing to stop
    // elsewhere. An error while stopping is logged and closing goes on.
    if (!mainStore_ || !hooks_.StopBroadcastServer)
        return;
    try {
        hooks_.StopBroadcastServer();
    } catch (const std::exception& e) {
        core::Log("NWS", std::string("Ошибка остановки сети: ") + e.what());
    }
}

// WriteIniFile rebuilds the folder keys from this map, so settings have to be written before this
// call; afterwards the stored folders of the other trade objects would be dropped.
void TData::ReleaseAtClose() { exchangePaths_.clear(); }

bool TData::InMainMode() const { return dbm_.Environment().HasSwitch("main"); }

// The aux switch beats main. Without either, a name that differs from the main computer's, letter
// case aside, makes a client; that comparison needs mainComputerName_, which DataCreate fills.
bool TData::IsThisComputerAClient() const
{
    const auto& env = dbm_.Environment();
    if (env.HasSwitch("aux"))
        return true;
    if (env.HasSwitch("main"))
        return false;
    return !rtl::text::SameText(mainComputerName_, env.ThisComputerName());
}

// The order carries the dependencies: the storage exists before the version check uses its
// adapter, the workstation number is settled before the event log takes it, and the event log
// exists before SetupParaDocs passes it on. Moving a step means checking what it reads from the
// earlier ones.
void TData::DataCreate()
{
    // 1
    exchangePaths_.clear();
    mainComputerName_ = dbm_.Environment().MainComputerName();
    dbm_.SetWSID(kWarehouseWsid);
    // 2
    DecideStoreMode();
    // The shop storage reads the trade version of step 3.
    storage_ = std::make_unique<data::TWarehouseShopStorage>(dbm_.FireDB());
    // The main store keeps its stock in its own column; the storage's ware
    // operations follow the mode this module settles (ReadIniFile may still
    // change it).
    storage_->SetQtyFieldSource([this] { return QtyFieldName(mainStore_); });
    // Goes by the mode DecideStoreMode found. A local store started with the main switch and
    // without aux skips the workstation lookup, and with it the connection to the main computer.
    if (!mainStore_) {
        // 3
        CheckLocalStoreVersions();
        // 4
        if (!(InMainMode() && !dbm_.Environment().HasSwitch("aux")))
            FindWorkstation();
    }
    // 5
    OpenShopStorage();
    // 6 .. 8
    ReadIniFile();
    // Needs the mode ReadIniFile has settled, since only the main store upgrades. It ends the
    // program when a structure is still too old, so the access rights and all later steps meet at
    // least the required versions.
    UpgradeDB();
    InitAccessRights();
    // 9
    if (hooks_.PrintOnSplash)
        hooks_.PrintOnSplash(kSplashInitApp);
    storage_->CheckCodeGenerators();
    // 10 .. 12
    ReadRudCfg();
    OfferReportSources();
    ReadProgramOptions();
    LoadSkladarOptions(storage_->Adapter());
    // 13
    // In the data folder, where the workstation's import and the main
    // store's office packages take it from.
    eventLog_ = std::make_unique<data::TExternalEventLog>(
        dbm_.WSID(), data::WarehouseEventFileName(dbm_.Environment().DataDir()), true);
    // 14 .. 16
    CheckNonZeroVersions();
    CheckDicts();
    ResyncCodeCounters();
    // 17
    if (mainStore_ && hooks_.StartBroadcastServer) {
        // The start does not depend on the broadcast server: a failure is logged and the remaining
        // steps run.
        try {
            hooks_.StartBroadcastServer();
        } catch (const std::exception& e) {
            core::Log("NWS", std::string("Ошибка инициализации сети: ") + e.what());
        }
    }
    // 18 .. 20
    SetupParaDocs();
    ListenForLocks();
    if (hooks_.CheckIsOneTradeObject)
        hooks_.CheckIsOneTradeObject();
}

void TData::DecideStoreMode()
{
    const auto& env = dbm_.Environment();
    // The workstation is still the warehouse's own 200 here, so the
    // current settings file is the installation's.
    TSettingsFile ini200;
    ini200.Load(dbm_.IniFileName());
    TStoreModeInput in;
    in.WorkAsLocalStore = env.HasSwitch("WorkAsLocalStore");
    in.WorkAsMainStore = env.HasSwitch("WorkAsMainStore");
    in.Ini200MainStore = ini200.IsYes("IsMainStore");
    in.Ini200LocalStore = ini200.IsYes("IsLocalStore");
    localStoreSpecified_ = warehouse::IsLocalStoreSpecified(in);
    mainStore_ = StoreModeAtStart(in);
}

// A local store never upgrades the databases, so it can only refuse to run with old ones. This
// check comes before the storage is initialised and before the main computer is contacted.
void TData::CheckLocalStoreVersions()
{
    int trade = 0;
    int station = 0;
    try {
        const db::TDeskRows rows = storage_->Adapter().Query("SELECT fire_db_ver FROM TradeConfig");
        trade = rows.Rows.empty() ? 0 : IntOr(rows.Rows[0][0], 0);
        // The station version is read only when the trade version is high enough. Otherwise, or
        // when a query throws, it keeps its 0, and the reason for a throw is in the log.
        if (trade >= kRequiredTradeDbVersion)
            station = data::stationdb::GetPxDbVer(dbm_.AFSDB());
    } catch (const std::exception& e) {
        core::Log(kLogTag, std::string("Версии БД: ") + e.what());
    }
    if (trade < kRequiredTradeDbVersion || station < kRequiredStationDbVersion) {
        if (hooks_.FatalHalt)
            hooks_.FatalHalt(kDbVersionTooLow);
        ExitProcess(1);
    }
}

// Finds this computer's row in Wkst, takes over its number and connects to the main computer.
// Names are compared in upper case without domain and padding, and the first match wins. An empty
// error at the end means success.
void TData::FindWorkstation()
{
    const std::string systemName = dbm_.Environment().ThisComputerName();
    std::string error;
    try {
        const std::string name = rtl::text::Upper(StripDomain(systemName));
        // The names are compared here rather than in the statement, so that
        // no computer name ever becomes part of the SQL text.
        const db::TDeskRows rows =
            dbm_.AFSDB().Query("SELECT WSID, ComputerName FROM Wkst WHERE TradeObjType = 2");
        std::int32_t wsid = 0;
        for (const auto& row : rows.Rows) {
            if (rtl::text::Upper(rtl::text::Trim(TextOr(row[1]))) == name) {
                wsid = IntOr(row[0], 0);
                break;
            }
        }
        // The number must fit the one byte SetWSID takes: 256 would be cut to 0. A value outside 1
        // to 255 is treated like a computer that is not in the table, which leaves wsid at 0.
        if (wsid > 0 && wsid <= 255) {
            dbm_.SetWSID(static_cast<std::uint8_t>(wsid));
            if (hooks_.PrintOnSplash)
                hooks_.PrintOnSplash(kSplashConnectingToMain);
            if (!hooks_.ConnectToMainComputer)
                throw std::runtime_error("Связь с главным компьютером недоступна");
            hooks_.ConnectToMainComputer(mainComputerName_);
        } else {
            error = NotRegisteredText(systemName);
        }
    } catch (const rtl::EAbort& e) {
        // Given up by the user in the status window (or by a stop signal):
        // the start ends without a box; a refusal of the main computer is
        // told.
        if (std::string(e.what()) == core::kConnectCancelledText) {
            core::Log(kLogTag, e.what());
            ExitProcess(1);
        }
        error = e.what();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Called after the handlers, so an exception leaving the Exit or ErrorBox hook is not caught
    // here and taken for a connection error.
    if (!error.empty())
        Fail(error, 1);
}

void TData::OpenShopStorage()
{
    if (storage_->IsInitialized())
        return;
    std::string error;
    if (!storage_->Init(false, error))
        Fail(error, 1);
}

// Needs an open shop storage, because the folder keys are looked up by the codes in TradeObjs.
// Besides filling the settings it gives mainStore_ its final value, which the upgrade, the options
// and the document set-up then use.
void TData::ReadIniFile()
{
    TSettingsFile ini;
    ini.LoadWorkstation(dbm_.IniFileName(), dbm_.SkladarIniFileName());
    SbcrPort = ini.IntValue("SbcrPort", -1);
    SbcrChannel = ini.IntValue("SbcrChannel", 0);
    SbcrParams = ini.Value("SbcrParams");
    ScReclString = ini.Value("scReclString");
    // The workstation's own settings can still change the mode found at the start, so it is
    // published only after this line.
    mainStore_ = StoreModeAfterIniFile(mainStore_, ini.IsYes("IsLocalStore"));
    PublishStoreMode();
    // This store's own code is needed here already, before the start-up
    // reads the station row for everything else: its own exchange key is
    // not a path to another object.
    ReadRudCfg();
    exchangePaths_.clear();
    for (const auto& row : storage_->Adapter().Query("SELECT Code FROM TradeObjs").Rows) {
        const std::int32_t code = IntOr(row[0], 0);
        if (code == tradeObjectId_)
            continue;
        const std::string path = ini.Value("ExchangePathForObj" + std::to_string(code));
        if (!path.empty())
            exchangePaths_[code] = path;
    }
    BestWaresReportWareOption = ini.IntValue("BestWaresReport_WareOption", 0);
    BestWaresReportWareCount = ini.IntValue("BestWaresReport_WareCount", 10);
    BestWaresReportGroupCode = ini.IntValue("BestWaresReport_GroupCode", 0);
    // Only "0" turns this off; an empty value leaves the subgroups included.
    BestWaresReportIncludeSubGroups = ini.Value("BestWaresReport_IncludeSubGroups") != "0";
    scales_.InitScalesList();
    const std::string scales = ini.Value("Scales");
    if (!scales.empty())
        scales_.LoadScalesFromXMLString(scales, hooks_.ErrorBox);
}

void TData::WriteIniFile()
{
    // Everything read goes into the program's own file, the older
    // workstation file's keys too; that file stays as it was.
    const std::string file = dbm_.IniFileName();
    const std::string olderFile = dbm_.SkladarIniFileName();
    TSettingsFile ini;
    // The current files are loaded first so that keys this method does not set survive the save.
    // The older file is read a second time on its own, only to learn which folder keys it holds.
    ini.LoadWorkstation(file, olderFile);
    TSettingsFile older;
    if (olderFile != file)
        older.Load(olderFile);
    ini.SetValue("SbcrPort", std::to_string(SbcrPort));
    ini.SetValue("SbcrChannel", std::to_string(SbcrChannel));
    ini.SetValue("SbcrParams", SbcrParams);
    ini.SetValue("scReclString", ScReclString);
    // First every other trade object's folder key is cleared, then the ones in exchangePaths_ are
    // written. A folder taken out of the map thus disappears from the file too, while this store's
    // own key is left as loaded.
    for (const auto& row : storage_->Adapter().Query("SELECT Code FROM TradeObjs").Rows) {
        const std::int32_t code = IntOr(row[0], 0);
        if (code == tradeObjectId_)
            continue;
        // A folder the older file holds stays cleared by an empty value.
        const std::string key = "ExchangePathForObj" + std::to_string(code);
        // If object 7 has a folder in the older file, merely removing the key here would let
        // LoadWorkstation bring that folder back at the next start.
        if (older.Has(key))
            ini.SetValue(key, "");
        else
            ini.Remove(key);
    }
    for (const auto& [code, path] : exchangePaths_)
        ini.SetValue("ExchangePathForObj" + std::to_string(code), path);
    ini.SetValue("BestWaresReport_WareOption", std::to_string(BestWaresReportWareOption));
    ini.SetValue("BestWaresReport_WareCount", std::to_string(BestWaresReportWareCount));
    ini.SetValue("BestWaresReport_GroupCode", std::to_string(BestWaresReportGroupCode));
    ini.SetValue("BestWaresReport_IncludeSubGroups", BestWaresReportIncludeSubGroups ? "1" : "0");
    ini.SetValue("Scales", scales_.ExportScalesListToXML());
    ini.Save(file);
    // A network scale's access password is kept in the list: other local
    // users must not read it.
    if (scales_.HoldsPassword())
        ::chmod(file.c_str(), 0600);
    PublishStoreMode();
}

void TData::PublishStoreMode()
{
    // Every template of the program reads it, whoever prepares the report.
    report::SetProgramReportVariable("IsMainStore", rtl::Variant(mainStore_));
    if (hooks_.SetReportVariable)
        hooks_.SetReportVariable("IsMainStore", mainStore_);
}

void TData::OfferReportSources()
{
    // The station configuration row as it is when a report runs.
    data::TWarehouseDbm* dbm = &dbm_;
    // Captures the dbm pointer rather than this, so dbm_ must stay alive while the source is
    // registered. Each report run queries afscfg anew, and the rows are moved into an object the
    // report shares.
    report::SetProgramReportSource(kRudCfgReportSource, [dbm]() -> std::shared_ptr<report::IReportData> {
        db::TDeskRows rows = dbm->AFSDB().Query("SELECT * FROM afscfg");
        return std::make_shared<report::TRowsReportData>(std::move(rows.Columns), std::move(rows.Rows));
    });
    // Tells the destructor to withdraw the source; a TData whose start never got this far leaves
    // the registration alone.
    reportSourcesOffered_ = true;
}

// Only the main store changes the structures, but both kinds of store check the result. The
// station database comes first, then the trade database, and a version below the required one ends
// the program.
void TData::UpgradeDB()
{
    data::tradedb::TShopStorageStatements statements(*storage_, [this] { dbm_.FireDB().DiscardMetadataCache(); });
    if (mainStore_) {
        if (hooks_.PrintOnSplash)
            hooks_.PrintOnSplash(kSplashUpgradingDb);
        data::stationdb::TUpgradeSettings station;
        station.DbFolder = dbm_.Environment().DbDir();
        // The folder above DbDir: "/srv/shop/db/" leads to "/srv/shop/". The trailing slash goes
        // first, since otherwise cutting at the last slash would give the same folder back.
        station.DataDir = os::ExtractFilePath(os::ExcludeTrailingSlash(station.DbFolder));
        station.WithoutStep28 = true;
        data::stationdb::CheckUpgradePxDB(dbm_.AFSDB(), station);
        data::tradedb::TTradeUpgradeSettings trade;
        trade.ufdbv = dbm_.Environment().SwitchValue("ufdbv");
        trade.lockFile = UpgradeLockFile(dbm_.Environment().FirebirdPath());
        // The upgrade reads no db key, and a connection with the db-key scope
        // holds a transaction from connect to close that keeps every old row
        // version: a step that rewrites all wares then crawls for a minute.
        // So it runs on a connection without the scope, and the program gets
        // its own connection back after it, whatever the upgrade did.
        const bool scoped = dbm_.FireDB().DBKeySessionScope();
        if (scoped)
            ReopenTradeDb(false);
        bool upgraded = false;
        try {
            upgraded = data::tradedb::TFbDBUpgrader::Upgrade(statements, trade);
        } catch (...) {
            if (scoped)
                ReopenTradeDb(true);
            throw;
        }
        // With the scope in use the connection is always reopened to bring it back. Without it, a
        // reopening is needed only when the upgrade did something; if not, the connection is kept.
        if (upgraded || scoped)
            ReopenTradeDb(scoped);
    }
    if (data::stationdb::GetPxDbVer(dbm_.AFSDB()) < kRequiredStationDbVersion)
        Fail(kStationStructureTooLow, 1);
    // A database too old to carry the version column is below it as well.
    int tradeVersion = 0;
    // An exception leaves tradeVersion at 0, so the comparison below rejects the database with the
    // usual message and the cause stays in the log.
    try {
        tradeVersion = data::tradedb::TFbDBUpgrader::GetFireDbVersion(statements);
    } catch (const std::exception& e) {
        core::Log(kLogTag, std::string("Версия торговой БД: ") + e.what());
    }
    if (tradeVersion < kRequiredTradeDbVersion)
        Fail(kTradeStructureTooLow, 1);
}

void TData::ReopenTradeDb(bool dbKeyScope)
{
    data::TibcDatabase& trading = dbm_.FireDB();
    std::string error;
    try {
        // The db-key scope is fixed when Firebird attaches, so it can change only between Close
        // and Open.
        trading.Close();
        trading.SetDBKeySessionScope(dbKeyScope);
        trading.Open();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // There is no going on without the trade database, so a failed reopening ends the program,
    // even when it happens while an upgrade error is being handled.
    if (!error.empty())
        Fail(kReconnectFailed + error, 1);
}

// The manager is published and given its object tree, then the database structure and data are
// checked before the rights are loaded. Login follows last; the method returns only once somebody
// is logged in.
void TData::InitAccessRights()
{
    access_ = std::make_unique<TAccessManager>(storage_->Adapter());
    SetAccessManager(access_.get());
    access_->SetRootAccessObject(MakeNiRtAccessObjectTree());
    access_->CheckDBStructure();
    access_->CheckDBData();
    bool loaded = false;
    try {
        loaded = access_->LoadAccessData();
    } catch (const std::exception& e) {
        core::Log("AccessRights", e.what());
    }
    // Failing to load the rights and not logging in both end with code 0, unlike the database
    // failures, which end with 1.
    if (!loaded)
        Fail(kAccessDataFailed, 0);
    if (hooks_.PrintOnSplash)
        hooks_.PrintOnSplash(kSplashLogin);
    if (access_->AutoLogin())
        return;
    // Without a login form hook a failed automatic login counts as no login, and the program ends.
    if (hooks_.LoginViaForm && hooks_.LoginViaForm(kLoginTitle))
        return;
    core::Log("AccessRights", "Вход не выполнен");
    ExitProcess(0);
}

// Called twice in the start: from ReadIniFile, which needs the code to skip this store's own
// folder key, and again by DataCreate after the upgrade. An empty afscfg gives 0.
void TData::ReadRudCfg()
{
    const db::TDeskRows rows = dbm_.AFSDB().Query("SELECT RudID FROM afscfg");
    tradeObjectId_ = rows.Rows.empty() ? 0 : IntOr(rows.Rows[0][0], 0);
}

void TData::ReadProgramOptions()
{
    // The stored flags are loaded first and the two switches below applied on top, so that what
    // the row holds cannot undo them.
    const db::TDeskRows rows = dbm_.AFSDB().Query("SELECT * FROM afscfg");
    if (!rows.Rows.empty())
        core::LoadProgramOptionsFromRecordSet(TRowFieldReader(rows, 0), "Flags");
    if (mainStore_)
        core::EnableProgOpt(kFreeWarePriceChange);
    core::DisableProgOpt(kDontControlWareRemainders);
}

void TData::CheckNonZeroVersions()
{
    if (!mainStore_)
        return;
    const db::TDeskRows rows = dbm_.AFSDB().Query("SELECT WareTableVer, ProvidersVer FROM Versions");
    if (rows.Rows.empty())
        return;
    // One zero resets both: versions 5 and 0 become -2 and -2. Null counts as zero here, and a
    // table without rows is left alone.
    if (IntOr(rows.Rows[0][0], 0) == 0 || IntOr(rows.Rows[0][1], 0) == 0)
        dbm_.ExecSQLPx("UPDATE Versions SET WareTableVer = -2, ProvidersVer = -2");
}

void TData::CheckDicts()
{
    data::TShopStorageAdapter& db = storage_->Adapter();
    // Group 0 is its own parent and the root of the group tree. Each row is added only when its
    // code is missing, so a renamed one keeps its name and a repeated start adds no duplicate.
    if (db.Query("SELECT GroupCode FROM WareGroups WHERE GroupCode = 0").Rows.empty())
        db.Exec("INSERT INTO WareGroups (GroupCode, GroupName, EcrSection, ParentGroupCode) VALUES (?, ?, ?, ?)",
                {rtl::Variant(0), rtl::Variant(std::string("<Все>")), rtl::Variant(1), rtl::Variant(0)});
    if (db.Query("SELECT Code FROM UnitDict WHERE Code = 0").Rows.empty())
        db.Exec("INSERT INTO UnitDict (Code, Name, Description) VALUES (?, ?, ?)",
                {rtl::Variant(0), rtl::Variant(std::string("шт")), rtl::Variant(std::string("Штуки"))});
}

void TData::ResyncCodeCounters()
{
    // Each counter is set to the highest code really present: with 118 as the last coming,
    // LastComingCode becomes 118, even if it stood higher. COALESCE makes that 0 for an empty
    // table, where MAX alone would give Null.
    storage_->Adapter().Exec(
        "UPDATE TradeConfig SET LastComingCode = (SELECT COALESCE(MAX(Code), 0) FROM WareComings), "
        "LastMovingCode = (SELECT COALESCE(MAX(Code), 0) FROM WareMovings), "
        "LastOpCode = (SELECT COALESCE(MAX(Code), 0) FROM WareOps)");
}

void TData::SetupParaDocs()
{
    TParaDocsSetup setup;
    setup.MainStore = mainStore_;
    setup.TradeObjectId = tradeObjectId_;
    // A bare pointer: TData keeps ownership, so whoever receives it through the hook must not
    // delete it or use it after TData is gone.
    setup.EventLog = eventLog_.get();
    const db::TDeskRows rows = storage_->Adapter().Query("SELECT numPrefix, numSeparator FROM TradeConfig");
    // Without a TradeConfig row, or with Null in it, the prefix and separator are empty text and
    // the hook is called all the same.
    if (!rows.Rows.empty()) {
        setup.NumPrefix = TextOr(rows.Rows[0][0]);
        setup.NumSeparator = TextOr(rows.Rows[0][1]);
    }
    if (hooks_.SetupParaDocs)
        hooks_.SetupParaDocs(setup);
}

// Comes after UpgradeDB, which may close and reopen the trade connection; Firebird event
// registrations belong to the connection and would be lost with it.
void TData::ListenForLocks()
{
    dbLocked_ = false;
    auto make = [this](const char* name, bool locked) {
        auto alerter = std::make_unique<data::TibcEventAlerter>();
        alerter->SetDatabase(&dbm_.FireDB());
        alerter->SetEventName(name);
        alerter->OnAlert = [this, locked](data::TibcEventAlerter&, std::int32_t) {
            locked ? FDBLockedEventAlert() : FDBUnLockedEventAlert();
        };
        try {
            // Queuing starts the listening, so the database, event name and handler are set before
            // it. If it fails, the alerter is still returned and simply raises no alerts.
            alerter->SetQueued(true);
        } catch (const std::exception& e) {
            // Without the event the flag only misses other workstations'
            // re-posting; the start goes on.
            core::Log(kLogTag, std::string("Событие ") + name + ": " + e.what());
        }
        return alerter;
    };
    lockedAlerter_ = make(kLockedEventName, true);
    unlockedAlerter_ = make(kUnlockedEventName, false);
}

// The trade copies are rebuilt in one transaction: the delete and the
// inserts commit together, and a failed insert rolls the delete back with
// them, so the old copy stays whole. (Deleting in a transaction of its own
// first would leave the trade table empty after a failed insert.)
void TData::ReloadProviders()
{
    // The station rows are read before the transaction opens, so a failed read leaves the trade
    // table untouched and no transaction to undo.
    const db::TDeskRows rows = dbm_.AFSDB().Query("SELECT * FROM Providers");
    data::TShopStorageAdapter& db = storage_->Adapter();
    db.StartTransaction();
    try {
        db.Exec("DELETE FROM Providers");
        for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
            // Makes every truth value a plain 1 or 0; Null and a missing column count as 0.
            auto flag = [&](std::string_view name) {
                const rtl::Variant v = Column(rows, r, name);
                return rtl::Variant(!Missing(v) && rtl::VarToBool(v) ? 1 : 0);
            };
            db.Exec("INSERT INTO Providers (ProviderCode, ProviderName, isFuelProvider, isWareProvider, "
                    "ContractorID, IsImporter) VALUES (?, ?, ?, ?, ?, ?)",
                    {Column(rows, r, "ProviderCode"), rtl::Variant(TextOr(Column(rows, r, "ProviderName"))),
                     flag("IsFuelProvider"), flag("IsWareProvider"),
                     rtl::Variant(IntOr(Column(rows, r, "ContractorID"), 0)), flag("IsImporter")});
        }
        db.CommitTransaction();
    } catch (...) {
        db.RollbackTransaction();
        // Thrown on after the rollback, so the caller learns that the old copy is still the one in
        // use.
        throw;
    }
}

void TData::ReloadOperators()
{
    const db::TDeskRows rows = dbm_.AFSDB().Query("SELECT * FROM Operators");
    data::TShopStorageAdapter& db = storage_->Adapter();
    db.StartTransaction();
    try {
        db.Exec("DELETE FROM Operators");
        for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
            // Job and birth date always get a value, 0 or the zero date when the station has none,
            // whereas the table number and button keep their Null. DateTimeValue puts the date
            // into the form the adapter wants.
            db.Exec("INSERT INTO Operators (OperatorId, OperatorName, JobId, BirthDate, TableNumber, IButtonID) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {Column(rows, r, "OperatorID"), rtl::Variant(TextOr(Column(rows, r, "OperatorName"))),
                     rtl::Variant(IntOr(Column(rows, r, "JobID"), 0)),
                     db.DateTimeValue(DateTimeOr(Column(rows, r, "BirthDate"), rtl::TDateTime(0.0))),
                     OptionalText(Column(rows, r, "TableNumber")), OptionalText(Column(rows, r, "IButtonID"))});
        }
        db.CommitTransaction();
    } catch (...) {
        db.RollbackTransaction();
        throw;
    }
}

// The name comes from the station's Contractors table, not from Providers, and the argument is a
// contractor's ID. No ID and an unknown one both give empty text.
std::string TData::ProviderName(std::optional<std::int32_t> contractorId)
{
    if (!contractorId)
        return {};
    const db::TDeskRows rows = dbm_.AFSDB().Query("SELECT Name FROM Contractors WHERE ID = ?", {*contractorId});
    return rows.Rows.empty() ? std::string() : TextOr(rows.Rows[0][0]);
}

// TradeConfig holds only the code of a stock slice, and the date is that slice's creation time. No
// code, a code without a slice and a slice without a time all mean that no period is closed.
std::optional<rtl::TDateTime> TData::ClosePeriodDate()
{
    data::TShopStorageAdapter& db = storage_->Adapter();
    const db::TDeskRows code = db.Query("SELECT CLOSE_PERIOD_SLICE_CODE FROM TradeConfig");
    if (code.Rows.empty() || Missing(code.Rows[0][0]))
        return std::nullopt;
    const db::TDeskRows slice = db.Query("SELECT CREATED_AT FROM WSlices WHERE CODE = ?", {code.Rows[0][0]});
    if (slice.Rows.empty() || Missing(slice.Rows[0][0]))
        return std::nullopt;
    return rtl::VarToDateTime(slice.Rows[0][0]);
}

db::TDeskRows TData::StationRelay() { return dbm_.AFSDB().Query("SELECT * FROM Relay WHERE WSID = 0"); }

db::TDeskRows TData::Units() { return storage_->Adapter().Query("SELECT Code, Name, Description FROM UnitDict"); }

db::TDeskRows TData::TradeConfigRow()
{
    db::TDeskRows rows = storage_->Adapter().Query("SELECT * FROM TradeConfig");
    const std::optional<rtl::TDateTime> closed = ClosePeriodDate();
    // The column name and one value per row are added together, because values are found by column
    // position. An open period gives Null, so the column is there either way.
    rows.Columns.push_back("ClosePeriodDate");
    for (auto& row : rows.Rows)
        row.push_back(closed ? rtl::Variant(*closed) : rtl::Variant::Null());
    return rows;
}

}  // namespace warehouse
