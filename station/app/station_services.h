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
//  2. the event log, opened, set as the pumps' log;
//  3. the fiscal register of this workstation (table "Devices"; none when
//     the row is missing or its kind is 0), set as the pumps' register,
//     the log's register and the register operations' one; its events go
//     to the data module (TData::HandleEcrEvent), which hands the receipt
//     outcomes to every pump;
//  4. the card transaction manager over the terminals of table "CardTerms"
//     (none: a manager without workers), set as the pumps' cards and the
//     log's card readers and, for the card terminal submenu, as
//     ICardTerminalMenu; its transaction results go to the pumps;
//  5. the plug-ins of the installation's plugins folder (when asked), with
//     the station they read and their event records;
//  6. the front devices (when asked): price displays, price sign, channel
//     controllers and the QR display; the forecourt's price displays;
//  7. the shift hooks, so opening and closing a shift reach the manager and
//     the plug-ins.
// End runs the other way round: hooks, plug-ins (unloaded), manager
// (Shutdown), register (Stop, then its thread), front devices, event log.
// It is called by the destructor too, so the owner only has to free the
// object before the data module goes; the program's ordered exit runs the
// same stops one by one (the Stop* calls), each at most once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/events/event_log_services.h"
#include "platform/rtl/ui_publisher.h"
#include "station/data/data_timers.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TRudEventLog;
}
namespace devices {
class TEcr;
struct TFrontDeviceContext;
}
namespace terminals {
class TCardReaderDriverManager;
}

namespace station {

class TData;
class TStationLogView;
class TCardReaderManager;
class TPluginStation;
class TCardManagerMenu;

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
    // Plug-ins from <installFolder>/plugins (empty: the station folder).
    bool loadPlugins = false;
    std::string installFolder;
    // The front devices of this workstation.
    bool frontDevices = false;
    // The administrator mode at start (the plug-ins are told).
    bool adminMode = false;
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
    // Null without a register.
    devices::TEcr* Ecr() { return ecr_.get(); }
    TCardReaderManager& Cards() { return *cards_; }
    bool Started() const { return started_; }
    bool PluginsLoaded() const { return pluginStation_ != nullptr; }
    bool FrontDevicesStarted() const { return frontStarted_; }

    // The stops of the ordered exit, each done once (End skips what ran).
    void UnloadPlugins();
    void StopRegister();
    // True when the register's thread ended within ms (the register is freed).
    bool WaitRegister(std::int32_t ms);
    void ShutdownCards();
    void StopFrontDevices();

private:
    class THooks;
    void StartEventLog();
    void StartRegister();
    void StartCards();
    void StartPlugins();
    void StartFrontDevices();
    devices::TFrontDeviceContext FrontContext();

    TData& data_;
    db::IDeskConnection& connection_;
    TStationServicesOptions options_;
    bool started_ = false;
    std::unique_ptr<TStationLogView> logView_;
    std::unique_ptr<data::TRudEventLog> eventLog_;
    std::unique_ptr<devices::TEcr> ecr_;
    std::unique_ptr<terminals::TCardReaderDriverManager> drivers_;
    std::unique_ptr<TCardReaderManager> cards_;
    std::unique_ptr<TCardManagerMenu> cardMenu_;
    std::unique_ptr<THooks> hooks_;
    std::unique_ptr<TPluginStation> pluginStation_;
    bool frontStarted_ = false;
    bool ecrStopped_ = false;
    rtl::UiPublisher::SubscriptionId cardResults_ = 0;
};

}  // namespace station
