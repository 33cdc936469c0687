// TData: the warehouse program's data module, the one process-wide hub
// every window of skladarFB reaches through Instance(). Its creation
// (DataCreate) is the data half of the start-up:
//
//    1  ExchangePaths, main computer's name, workstation 200
//    2  store mode (StoreModeAtStart below)
//    3  local store: trade >= 104 and station >= 260, else the fatal halt
//    4  local store unless -main without -aux: the Wkst row of this
//       computer gives the workstation; connect to the main computer
//    5  the shop storage             11 program options
//    6  ReadIniFile                  12 warehouse options
//    7  UpgradeDB                    13 the event log (events.str)
//    8  InitAccessRights             14 CheckNonZeroVersions (main store)
//    9  code generators              15 CheckDicts
//   10  RudID of afscfg              16 the three code counters
//   17  broadcast server (main store, failures ignored)
//   18  SetupParaDocs   19 the locked flag and its alerters
//   20  CheckIsOneTradeObject
//
// What lies outside the module (the splash, the boxes, ending the process,
// the login dialog, the station link, the broadcast server, document
// storage, the data services) comes through TDataStartHooks, filled by the
// program's start and by tests. A refused start shows its box and ends the
// process through Exit, which does not return (a test's Exit throws).
//
// Before changing this, know:
//  1. The store mode is decided twice: at the start from the switches and
//     the settings file of workstation 200, and again by ReadIniFile from
//     the file of the workstation found at step 4, which can only turn
//     main-store mode off. After step 6 it never changes.
//  2. ReloadProviders and ReloadOperators rebuild the trade copies in one
//     transaction: the old rows go only together with the new rows going
//     in, so a failed insert keeps the old copy whole.
//  3. Main thread only, like every data module.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/datetime.h"
#include "warehouse/shell/scales_list.h"

namespace data {
class TWarehouseDbm;
class TWarehouseShopStorage;
class TShopEventLog;
class TibcEventAlerter;
}  // namespace data

namespace warehouse {

class TAccessManager;

// The texts of the data start-up.
inline constexpr const char* kDbVersionTooLow =
    "Версия БД меньше требуемой. Запустите Конфигуратор для обновления структуры БД";
inline constexpr const char* kStationStructureTooLow =
    "Версия структуры БД меньше требуемой. Запустите Конфигуратор для обновления структуры БД";
inline constexpr const char* kTradeStructureTooLow =
    "Версия структуры торговой БД меньше требуемой. Запустите Конфигуратор для обновления структуры БД";
inline constexpr const char* kReconnectFailed = "Не удалось повторно подсоединиться к БД\r\n";
inline constexpr const char* kAccessDataFailed =
    "Не удалось загрузить права доступа.\r\nВозможно, не было полностью обновлено ПО Нирт-Магазин";
inline constexpr const char* kLoginTitle = "Нирт Склад";
inline constexpr const char* kLockedEventName = "FDBLocked";
inline constexpr const char* kUnlockedEventName = "FDBUnLocked";
inline constexpr std::uint8_t kWarehouseWsid = 200;
inline constexpr int kRequiredTradeDbVersion = 104;
inline constexpr int kRequiredStationDbVersion = 260;

// "Компьютер \"<name>\" не зарегистрирован …" for the name as the system
// reports it.
std::string NotRegisteredText(const std::string& computerName);

// What document storage is told once the store is known (SetupParaDocs).
struct TParaDocsSetup {
    bool MainStore = false;
    std::int32_t TradeObjectId = 0;
    data::TShopEventLog* EventLog = nullptr;
    std::string NumPrefix;
    std::string NumSeparator;
};

struct TDataStartHooks {
    // A progress line on the splash window.
    std::function<void(const std::string& text)> PrintOnSplash;
    // An error box (caption "Ошибка").
    std::function<void(const std::string& text)> ErrorBox;
    // The program's fatal halt: logs "АВАРИЙНЫЙ ВЫХОД…", shows its large box
    // and ends the process with exit code 1. Never returns.
    std::function<void(const std::string& reason)> FatalHalt;
    // Ends the process with the exit code. Never returns.
    std::function<void(int code)> Exit;
    // The login dialog "Идентификация пользователя" with the title; true
    // when a user logged in.
    std::function<bool(const std::string& title)> LoginViaForm;
    // Connects this program to the station's main computer as a client of
    // the station link; raises with the reason on failure.
    std::function<void(const std::string& mainComputerName)> ConnectToMainComputer;
    // StartBroadcastServer(0); may raise (ignored).
    std::function<void()> StartBroadcastServer;
    // Stops the server StartBroadcastServer started; nothing when none runs.
    std::function<void()> StopBroadcastServer;
    std::function<void(const TParaDocsSetup& setup)> SetupParaDocs;
    std::function<void()> CheckIsOneTradeObject;
    // A report variable ("IsMainStore") for the report templates.
    std::function<void(const std::string& name, bool value)> SetReportVariable;
};

// The switches and settings the store mode is decided from.
struct TStoreModeInput {
    bool WorkAsLocalStore = false;  // switch WorkAsLocalStore
    bool WorkAsMainStore = false;   // switch WorkAsMainStore
    bool Ini200MainStore = false;   // IsMainStore of workstation 200's file
    bool Ini200LocalStore = false;  // IsLocalStore of workstation 200's file
};
// The switch WorkAsLocalStore, or without either switch the file's
// IsLocalStore.
bool IsLocalStoreSpecified(const TStoreModeInput& in);
// Configured as the main store: the file's IsMainStore or WorkAsMainStore.
bool IsConfiguredAsMainStore(const TStoreModeInput& in);
// Main-store mode at the start of DataCreate.
bool StoreModeAtStart(const TStoreModeInput& in);
// The mode after ReadIniFile, whose file can only turn main-store mode off.
inline bool StoreModeAfterIniFile(bool atStart, bool iniLocalStore) { return atStart && !iniLocalStore; }

// The name the station configuration row has for report templates.
inline constexpr char kRudCfgReportSource[] = "frxdsRudCfg";

class TData {
public:
    // The database module is not owned and must outlive the data module.
    TData(data::TWarehouseDbm& dbm, TDataStartHooks hooks);
    ~TData();
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    // The one data module of the process (nullptr before and after).
    static TData* Instance();

    // The start-up sequence; refusals end the process through the hooks.
    void DataCreate();

    // ---- start-up steps (also run again by the settings window) ----
    void ReadIniFile();
    void WriteIniFile();
    void UpgradeDB();
    void InitAccessRights();
    void ReadProgramOptions();
    void CheckNonZeroVersions();
    void CheckDicts();
    void ResyncCodeCounters();
    void SetupParaDocs();
    void ReloadProviders();
    void ReloadOperators();
    // The own trade object code read again from RudCfg (the settings
    // window changed it).
    void RefreshRudCfg() { ReadRudCfg(); }
    // The trade configuration read again: its row is read at every use,
    // so what is re-read is what the module keeps of it, the warehouse
    // options (another program may have changed them).
    void ReReadTradeConfig();
    // The program ends now with this code (the clock cannot follow the
    // main computer's); what the station database holds is committed.
    [[noreturn]] void EndProgram(int code);
    // The main window's close: the broadcast server stops answering the
    // station's discovery.
    void ShutdownBroadcastCommunications();
    // The main window's close: the exchange folders of the other objects
    // are forgotten. The shop storage, the access manager and the event
    // log stay until the module goes: the services, the slice builder and
    // document storage made at the start keep them to the end of the run.
    void ReleaseAtClose();

    // ---- store and workstation ----
    bool IsMainStore() const { return mainStore_; }
    bool IsLocalStoreSpecified() const { return localStoreSpecified_; }
    bool InMainMode() const;
    bool IsThisComputerAClient() const;
    const std::string& MainComputerName() const { return mainComputerName_; }
    std::int32_t TradeObjectId() const { return tradeObjectId_; }

    // ---- calculated fields ----
    // The Name of the contractor of the provider; empty without one.
    std::string ProviderName(std::optional<std::int32_t> contractorId);
    // CREATED_AT of the slice that closes the period; none without one.
    std::optional<rtl::TDateTime> ClosePeriodDate();

    // ---- the tables forms bind to, read as they are now ----
    // The station's shift row (Relay, WSID 0); no row before a first shift.
    db::TDeskRows StationRelay();
    // The unit dictionary, whole.
    db::TDeskRows Units();
    // The trade configuration row with its calculated last column
    // "ClosePeriodDate" (Null without a closing slice).
    db::TDeskRows TradeConfigRow();

    // ---- the trade database's lock by re-posting ----
    bool IsDBLocked() const { return dbLocked_; }
    void FDBLockedEventAlert() { dbLocked_ = true; }
    void FDBUnLockedEventAlert() { dbLocked_ = false; }
    data::TibcEventAlerter* LockedEventAlerter() const { return lockedAlerter_.get(); }
    data::TibcEventAlerter* UnlockedEventAlerter() const { return unlockedAlerter_.get(); }

    // ---- settings of the settings file ----
    std::map<std::int32_t, std::string>& ExchangePaths() { return exchangePaths_; }
    TScalesList& Scales() { return scales_; }
    std::int32_t SbcrPort = -1;
    std::int32_t SbcrChannel = 0;
    std::string SbcrParams;
    std::string ScReclString;
    std::int32_t BestWaresReportWareOption = 0;
    std::int32_t BestWaresReportWareCount = 10;
    std::int32_t BestWaresReportGroupCode = 0;
    bool BestWaresReportIncludeSubGroups = true;

    // ---- what the start-up made ----
    data::TWarehouseDbm& Dbm() const { return dbm_; }
    data::TWarehouseShopStorage* ShopStorage() const { return storage_.get(); }
    TAccessManager* AccessManager() const { return access_.get(); }
    data::TShopEventLog* EventLog() const { return eventLog_.get(); }

private:
    [[noreturn]] void Fail(const std::string& text, int exitCode);
    [[noreturn]] void ExitProcess(int code);
    void DecideStoreMode();
    void CheckLocalStoreVersions();
    void FindWorkstation();
    void OpenShopStorage();
    // Closes the trade connection and opens it again with or without the
    // db-key scope (the upgrade runs without it).
    void ReopenTradeDb(bool dbKeyScope);
    void ReadRudCfg();
    void ListenForLocks();
    void PublishStoreMode();
    // The station configuration row offered to every template.
    void OfferReportSources();
    bool reportSourcesOffered_ = false;

    data::TWarehouseDbm& dbm_;
    TDataStartHooks hooks_;
    bool mainStore_ = false;
    bool localStoreSpecified_ = false;
    bool dbLocked_ = false;
    std::int32_t tradeObjectId_ = 0;
    std::string mainComputerName_;
    std::map<std::int32_t, std::string> exchangePaths_;
    TScalesList scales_;
    std::unique_ptr<data::TWarehouseShopStorage> storage_;
    std::unique_ptr<TAccessManager> access_;
    std::unique_ptr<data::TShopEventLog> eventLog_;
    std::unique_ptr<data::TibcEventAlerter> lockedAlerter_, unlockedAlerter_;
};

}  // namespace warehouse
