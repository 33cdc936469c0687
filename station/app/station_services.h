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
//     the log's register and the register operations' one; its receipt
//     events go to every pump;
//  4. the card transaction manager over the terminals of table "CardTerms"
//     (none: a manager without workers), set as the pumps' cards and the
//     log's card readers; its transaction results go to the pumps;
//  5. the shift hooks, so opening and closing a shift reach the manager.
// End runs the other way round: hooks, manager (Shutdown), register (Stop,
// then its thread), event log. It is called by the destructor too, so the
// owner only has to free the object before the data module goes.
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
}
namespace terminals {
class TCardReaderDriverManager;
}

namespace station {

class TData;
class TStationLogView;
class TCardReaderManager;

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

private:
    class THooks;
    void StartEventLog();
    void StartRegister();
    void StartCards();

    TData& data_;
    db::IDeskConnection& connection_;
    TStationServicesOptions options_;
    bool started_ = false;
    std::unique_ptr<TStationLogView> logView_;
    std::unique_ptr<data::TRudEventLog> eventLog_;
    std::unique_ptr<devices::TEcr> ecr_;
    std::unique_ptr<terminals::TCardReaderDriverManager> drivers_;
    std::unique_ptr<TCardReaderManager> cards_;
    std::unique_ptr<THooks> hooks_;
    rtl::UiPublisher::SubscriptionId cardResults_ = 0;
};

}  // namespace station
