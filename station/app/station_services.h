// TStationServices: the services the workstation joins to its station data
// module once the work has started: the station event log, the fiscal
// register worker and the card transaction manager, with the shift hooks
// and the event handlers that carry their results to the pumps. It owns
// what it creates and takes every pointer it handed out back before it
// frees anything.
//
// Order of the start (Start, after StartWork and LoadRelayState):
//  1. the process-wide registrations (register drivers, payment loaders,
//     client finance classes, table expressions);
//  1a. the shop storage (not on a payment or card-operations terminal): on
//     Firebird when the station has Firebird settings, else on the desktop
//     tables; a failure warns and the work goes on without the shop. Its
//     ports go to the event log, the register, the card requests and the
//     data module's ware sale locks;
//  2. the event log, opened, set as the pumps' log;
//  3. the fiscal register of this workstation (table "Devices"; none when
//     the row is missing or its kind is 0), set as the pumps' register,
//     the log's register and the register operations' one; it asks the
//     station's payment rules which card payments a terminal takes (their
//     receipts name the payment kind 4); its events go
//     to the data module (TData::HandleEcrEvent), which hands the receipt
//     outcomes to every pump;
//  4. the card transaction manager over the terminals of table "CardTerms"
//     (none: a manager without workers), set as the pumps' cards and the
//     log's card readers and, for the card terminal submenu, as
//     ICardTerminalMenu; its transaction results go to the pumps; before
//     its workers start, the host table the drivers call back through is
//     bound to the manager, the station database, this workstation and
//     the pumps of the outdoor terminals' orders;
//  5. the plug-ins of the installation's plugins folder (when asked), with
//     the station they read and their event records, and as the
//     forecourt's plug-ins (quantity discounts, the prepaid order's check);
//  6. the front devices (when asked): the serial barcode reader of table
//     "Devices" (SBCRPort, SBCRChannel, SBCRParams), whose codes go to the
//     workstation's barcode input once the window gives it, price displays, price sign, channel
//     controllers, the tank automation (main computer, TECSType 1: its
//     settings, core and device server, its alerts to the event log) and
//     the QR display; the forecourt's price displays and, once there is a
//     forecourt channel controller, the tanks' inlet valves on it;
//  7. the shift hooks, so opening and closing a shift reach the manager and
//     the plug-ins;
//  8. the data module's notices (TStationNoticeSink): prices to the card
//     terminals and the price sign, the tank measurement schedule.
// The card manager's events (transaction results, terminals added and
// removed) go to the data module (TData::HandleCrmEvent), which offers the
// results to the pumps.
// End runs the other way round: notices, hooks, plug-ins (unloaded), manager
// (Shutdown, then the host table unbound), register (Stop, then its
// thread), front devices, event log.
// It is called by the destructor too, so the owner only has to free the
// object before the data module goes; the program's ordered exit runs the
// same stops one by one (the Stop* calls), each at most once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "platform/rtl/ui_publisher.h"
#include "station/data/data_timers.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TDeskDbAdapter;
class TRudEventLog;
class TWorkstationGlobals;
class TShopStorage;
class TShopStorageAdapter;
class IWareOperations;
class TWareOperationsPort;
}
namespace devices {
class TEcr;
class ITermPaymentTypes;
class TPACore;
class TPAData;
struct TFrontDeviceContext;
}
namespace terminals {
class TCardReaderDriverManager;
class ICardHostServices;
}
namespace rtl {
class UiDispatcher;
}
namespace core {
class TSerialBarCodeReader;
}

namespace station {

class TData;
class TStationLogView;
class TCardReaderManager;
class TPluginStation;
class TCardManagerMenu;
class TDataCardHostStation;
class TForecourtExternalOrders;
class TStationNoticeSink;
class TShopPorts;
class TPowerEvents;
class TDmFbWareStat;
class TStationLevelMeters;
class TStationValves;
class TPluginDiscounts;
class TBarcodeInput;

// The fiscal register of a workstation as its row of table "Devices"
// gives it; kind 0: no register.
struct TEcrSettings {
    std::uint8_t kind = 0;
    std::string params;
    std::int32_t channel = 0;
    std::int32_t port = 0;
};
TEcrSettings ReadEcrSettings(data::IStationData& station, std::int32_t wsId);

struct TStationServicesOptions {
    // Both end with "/"; empty: the station's folders.
    std::string dataDir;
    std::string dbDir;
    // The station folder (ends with "/"; empty: RudPath): plug-ins from
    // its "plugins" when loadPlugins, card-reader drivers from its
    // "drivers", the backup folders.
    bool loadPlugins = false;
    std::string installFolder;
    // The front devices of this workstation.
    bool frontDevices = false;
    // The administrator mode at start (the plug-ins are told).
    bool adminMode = false;
    // The pump the operator's active pump view shows, for the plug-ins (-1
    // none); absent: none.
    std::function<std::int32_t()> activePumpId;
    // The shop storage's Firebird back end (the workstation module's trade
    // database); absent: a station with Firebird settings runs without the
    // shop, with the warning.
    std::function<std::unique_ptr<data::TShopStorageAdapter>()> firebirdShop;
    // Shows the shop's start warning; absent: core::ShowWarning.
    std::function<void(const std::string& text, const std::string& caption)> warn;
};

class TStationServices {
public:
    TStationServices(TData& data, db::IDeskConnection& connection, TStationServicesOptions options = {});
    ~TStationServices();
    TStationServices(const TStationServices&) = delete;
    TStationServices& operator=(const TStationServices&) = delete;

    void Start();
    // Safe to call twice; the destructor calls it.
    void End();

    // What the station timer calls for these services (the card terminals'
    // poll each second).
    TDataTimerServices TimerServices();

    data::TRudEventLog& EventLog() { return *eventLog_; }
    // The main workstation's start, once the office link runs (so that a
    // stream left by another shift is packed for it): binds the office
    // stream to the shift in progress, or to none.
    void BindOfficeStream();
    // Null without a register.
    devices::TEcr* Ecr() { return ecr_.get(); }
    TCardReaderManager& Cards() { return *cards_; }
    // What the card terminals' drivers reach of the workstation and of its
    // pumps (null before the start and after the cards' stop); the program
    // with windows gives them its windows and pump panels.
    TDataCardHostStation* CardHost() { return cardHost_.get(); }
    TForecourtExternalOrders* ExternalOrders() { return externalOrders_.get(); }
    bool Started() const { return started_; }
    // The operator switched the administrator mode (the start's choice is
    // the options' adminMode); the card terminals ask it from any thread.
    void SetAdminMode(bool on) { adminMode_.store(on); }
    bool PluginsLoaded() const { return pluginStation_ != nullptr; }
    bool FrontDevicesStarted() const { return frontStarted_; }
    // The tank automation while it runs (null otherwise), and its settings.
    devices::TPACore* TankAutomation() { return paCore_.get(); }
    devices::TPAData* TankAutomationSettings() { return paData_.get(); }
    // Runs before the tank automation is freed: whatever shows its views
    // lets them go.
    std::function<void()> tankAutomationStopping;
    // The shop sale window is in use: the program with windows sets it
    // while its shop window exists; absent: never in use.
    std::function<bool()> shopSaleBusy;
    // The database backup of a closed station shift in the window
    // "Архивирование базы данных" for the shift's order number; absent, or
    // in unattended mode, the backup runs without a window.
    std::function<void(std::int32_t relayOrder)> shiftBackupWindow;
    // Waits until the program's background backup (when one runs) ended:
    // two archivers at once would share one working folder.
    std::function<void()> waitBackgroundBackup;
    // The database backup after a station shift closed (the shift hooks'
    // RunDatabaseBackup): in its window when there is one and the mode is
    // attended, else at once without one; its summary becomes the event
    // log's information record. A failure is told, never raised: the
    // shift is closed already.
    void RunShiftBackup();
    // The main workstation's last station shift closed while its shop on
    // the trade database never took it (the close was cut short after the
    // shift was closed, or its trade step failed): the slices made during
    // the shift go, the shift joins the ware statistics and the warehouse
    // hears "RelayClosed". True when one was finished; raises when that
    // fails (the shift's sales stay where they are).
    bool FinishInterruptedTradeClose();
    // The backup without a window; the archiver's result code (0 done).
    int RunShiftBackupWithoutWindow(std::int32_t relayOrder);
    // The data module's notices while the services run; null before Start.
    TStationNoticeSink* Notices() { return notices_.get(); }
    // The shop storage and its ports (null before Start); the storage may
    // be uninitialised.
    data::TShopStorage* Shop() { return shop_.get(); }
    TShopPorts* ShopPorts() { return shopPorts_.get(); }
    // The ware operations the station link carries to this workstation:
    // bound once the shop storage started, null otherwise (the link then
    // answers that the storage is not initialised).
    data::IWareOperations* WareOperations() { return wareOperations_; }

    // Where the serial barcode reader's codes go (queued onto the main
    // thread); null takes it back, and codes read meanwhile are dropped.
    void SetBarcodeInput(TBarcodeInput* input);
    bool BarcodeReaderRunning() const { return barcodeReader_ != nullptr; }

    // The power monitor's notices the shift opening is guarded by (the
    // power failed, the temperature critical); none: nothing forbids it.
    // Reset before the notices go.
    void SetPowerEvents(const TPowerEvents* power) { power_ = power; }

    // The stops of the ordered exit, each done once (End skips what ran).
    void UnloadPlugins();
    void StopRegister();
    // True when the register's thread ended within ms (the register is freed).
    bool WaitRegister(std::int32_t ms);
    void ShutdownCards();
    void StopFrontDevices();
    // The level meter thread and the serial barcode reader, each waited for
    // in a step of its own at the exit before the other front devices stop
    // (nothing when not running; the front devices' stop then skips them).
    bool LevelMetersRunning() const { return levelMeters_ && levelMetersRunning_; }
    void StopLevelMeters();
    void StopBarcodeReader();

private:
    class THooks;
    void StartShop();
    void StopShop();
    void StartWareStatistics();
    void StopWareStatistics();
    void StartEventLog();
    void StartRegister();
    void StartCards();
    void StartPluginHost();
    void StartPlugins();
    void StartFrontDevices();
    void StartNotices();
    void StopNotices();
    // The jobs left unsettled by the workstation's last end go back to
    // their pumps (sale_recovery.h).
    void AdoptUnsettledJobs();
    // The card manager's events to the data module.
    void SubscribeCardEvents(rtl::UiDispatcher& dispatcher);
    devices::TFrontDeviceContext FrontContext();
    void StartTankAutomation();
    void StopTankAutomation();
    void StartLevelMeters();
    void StartBarcodeReader();
    // On the reader's thread.
    void BarcodeRead(const std::string& code);

    TData& data_;
    db::IDeskConnection& connection_;
    TStationServicesOptions options_;
    // The operator's administrator mode as the card terminals see it (their
    // service windows offer more to the administrator).
    std::atomic<bool> adminMode_;
    bool started_ = false;
    // The global adapter over the station database (the free database
    // functions and the persistent objects run on it), from the first step
    // of the start to the last of the end.
    std::unique_ptr<data::TWorkstationGlobals> globals_;
    std::unique_ptr<TStationLogView> logView_;
    std::unique_ptr<data::TRudEventLog> eventLog_;
    // The card terminals' payment types as the register asks them; it
    // outlives the register.
    std::unique_ptr<devices::ITermPaymentTypes> ecrCards_;
    std::unique_ptr<devices::TEcr> ecr_;
    std::unique_ptr<terminals::TCardReaderDriverManager> drivers_;
    std::unique_ptr<TCardReaderManager> cards_;
    // The host table's station database, workstation and pumps: bound
    // before the manager's workers start, unbound after they are gone.
    std::unique_ptr<data::TDeskDbAdapter> stationDb_;
    std::unique_ptr<TDataCardHostStation> cardHost_;
    std::unique_ptr<TForecourtExternalOrders> externalOrders_;
    std::unique_ptr<terminals::ICardHostServices> cardHostServices_;
    std::unique_ptr<TCardManagerMenu> cardMenu_;
    std::unique_ptr<THooks> hooks_;
    std::unique_ptr<TPluginStation> pluginStation_;
    // The forecourt's plug-ins (quantity discounts, the prepaid order's
    // check) while they are loaded.
    std::unique_ptr<TPluginDiscounts> pluginDiscounts_;
    bool frontStarted_ = false;
    std::unique_ptr<devices::TPAData> paData_;
    std::unique_ptr<devices::TPACore> paCore_;
    std::unique_ptr<TStationLevelMeters> levelMeters_;
    bool levelMetersRunning_ = false;
    // The tanks' inlet valves on the forecourt controller while it exists.
    std::unique_ptr<TStationValves> valves_;
    std::unique_ptr<core::TSerialBarCodeReader> barcodeReader_;
    std::mutex barcodeLock_;
    TBarcodeInput* barcodeInput_ = nullptr;
    bool ecrStopped_ = false;
    std::vector<rtl::UiPublisher::SubscriptionId> cardEvents_;
    std::unique_ptr<TStationNoticeSink> notices_;
    std::unique_ptr<data::TShopStorage> shop_;
    // The shop's ware statistics module while this object installed it.
    TDmFbWareStat* wareStat_ = nullptr;
    std::unique_ptr<TShopPorts> shopPorts_;
    std::unique_ptr<data::TWareOperationsPort> wareOperationsPort_;
    data::IWareOperations* wareOperations_ = nullptr;
    const TPowerEvents* power_ = nullptr;
};

}  // namespace station
