// The station link as this workstation runs it: on the main workstation,
// when the station has other workstations (rows of "Wkst"), the server;
// otherwise nothing. While the server runs it is the event log's link and
// the data module's link notices, so that prices, tank limits, tank
// measurements and tank switches reach the other workstations; Stop takes
// both back before the server ends, so nothing is sent into a stopped
// server at the program's end.
//
// A station without other workstations (the demo station) starts no
// listener and nothing of the program changes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/data/station_notices.h"
#include "station/link/info_broadcast.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"
#include "station/link/network_handler_logic.h"
#include "station/link/pump_controller_remote.h"
#include "station/link/record_spool.h"
#include "station/link/system_state.h"
#include "station/shop/shop_state_handlers.h"

namespace pumps {
class TForecourt;
struct TPumpJob;
}
namespace data {
class TRudEventLog;
}
namespace devices {
class TCCD;
class TLmChannelMap;
}

namespace station {

class TData;

enum class TStationLinkRole { None, Server, Client };

// What this workstation runs of the link: started as a secondary one
// ("aux"), the client; the main workstation of a station with other
// workstations, the server; else nothing.
TStationLinkRole StationLinkRole(bool aux, bool mainComputer, const std::vector<TWsInfo>& workstations);

// The rows of the workstations table; none when the table is missing.
// Rows whose WSID is not 1..254 are skipped (0 is the main workstation's,
// 255 means "nobody"). The workstation type is the row's trade object type.
std::vector<TWsInfo> ReadWorkstations(db::IDeskConnection& connection);

// The computers discovery names in its start line: every row of the
// workstations table, its name trimmed and upper-cased, trade object type 1
// counted as 0. A row without a computer name is a damaged table: corrupt
// is told the text of the box that says so, and the row is left out.
struct TDiscoveryWorkstation {
    std::string Name;
    std::int32_t Wsid = 0;
    std::int32_t Type = 0;
};
inline constexpr const char* kWorkstationWithoutNameText =
    "База данных повреждена: обнаружина запись о дополнительном рабочем месте без информации об имени компьютера. "
    "Проведите ремонт базы данных и заполните имя компьютера рабочего места";
std::vector<TDiscoveryWorkstation> DiscoveryWorkstations(const std::vector<TWsInfo>& rows,
                                                         const std::function<void(const std::string&)>& corrupt);
// "Запущен сервер входящих соединений для компьютеров" and " NAME (WSID/type)"
// for each of them.
std::string DiscoveryStartedText(const std::vector<TDiscoveryWorkstation>& workstations);

// Where discovery and the info broadcast send: "BroadcastAddress" of the
// ports file's lines, a dotted IPv4 address; the limited broadcast
// 255.255.255.255 when there is none or it is no such address.
std::string LinkBroadcastAddress(const std::vector<std::string>& portsLines);

// ---- a secondary workstation ----

// The row of a secondary workstation called name (compared upper-cased,
// without its domain): a station, a shop, both, a self-service terminal or
// a station manager (trade object types 0, 1, 3, 4, 21). None when the
// table has no such row.
std::optional<TWsInfo> FindSecondaryWorkstation(const std::vector<TWsInfo>& workstations, const std::string& name);
// The text the start of a workstation missing from the table ends with.
std::string SecondaryNotListedText(const std::string& name);

// A data message of the link as this workstation reads it: a record of
// the peer, a record another workstation (the origin) wrote, the main
// workstation's clock, a pump's tank switch or a tank's
// calibration-point-due flag. Bit 7 of the request byte is not part of
// the request; anything short, unknown or not a finite date-time in
// 1..2958465 (year 9999) is None.
struct TLinkDataMessage {
    enum class TKind { None, Record, OthersRecord, Clock, TankSwitched, CalibrationDue } Kind = TKind::None;
    std::uint8_t Origin = 0;  // OthersRecord
    std::string Record;       // Record, OthersRecord: never empty
    double Time = 0;          // Clock
    std::uint8_t Pump = 0;    // TankSwitched
    std::uint8_t Tank = 0;    // CalibrationDue
    std::uint8_t Flag = 0;    // CalibrationDue: not 0 while due
};
TLinkDataMessage ReadLinkDataMessage(const std::string& payload);

// What the link's notifications, data messages and event records do to
// this workstation's station data, on either side of the link. Each runs
// in the main thread; a fault is logged, never passed to the link.
class TLinkStationEffects {
public:
    TLinkStationEffects(TData& data, data::TRudEventLog* eventLog);
    void Notification(std::uint32_t request, std::uint8_t peer);
    void DataFromPeer(std::uint8_t peer, const std::string& payload);
    // A workstation's event record: stored as that workstation's (on the
    // main workstation), then applied to the station data.
    void RecordEvent(std::uint8_t peer, const std::string& record);
    // The main workstation's clock on a secondary one: the computer's clock
    // is set when it is more than 3 seconds away, and the change recorded.
    void SyncTime(double dateTime);
    // The clock the comparison reads (tests).
    std::function<rtl::TDateTime()> Now;
    // The main workstation's administrator mode changed (a secondary asks
    // its flag again); none: the notice changes nothing here.
    std::function<void()> AdminModeChanged;

private:
    void ApplyRecord(std::uint8_t origin, const std::string& record);
    TData& data_;
    data::TRudEventLog* eventLog_;
};

// The network window of a secondary workstation: the main workstation's
// level meter states reach this workstation's remote channels, its valve
// states this workstation's channel controller.
class TClientLinkWindow final : public TNetworkHandlerLogic {
public:
    using TNetworkHandlerLogic::TNetworkHandlerLogic;
    // The main's side of the same names stays as the base class has it.
    using ILinkHandlers::CcdStates;
    using ILinkHandlers::LmStates;
    void LmStates(const std::string& payload) override;
    void CcdStates(const std::string& payload) override;
};

// The station link of a secondary workstation: the client of the main
// workstation's server, the local spool its event records travel through,
// the remote controllers of the main workstation's pumps and the network
// window's logic. Connect comes before the data module's start (the WSID
// comes from the main workstation), Start after it.
// The shop's stock step on a secondary workstation: the ware operation
// goes to the main workstation over the link (request 20/0) on a worker
// thread while this thread keeps serving the dispatcher, so the windows
// stay alive during the wait and the main computer's own calls go on.
class TLinkWareOperations final : public IMainWareOperations {
public:
    TLinkWareOperations(TRudClient& client, rtl::UiDispatcher& dispatcher) : client_(client), dispatcher_(dispatcher) {}
    bool PerformOnMain(const data::TWareOp& op, data::TWareOpResult& result) override;

private:
    TRudClient& client_;
    rtl::UiDispatcher& dispatcher_;
};

class TStationLinkClientHost {
public:
    TStationLinkClientHost(TRudClientSettings settings, std::string spoolPath, TNetworkHandlerPorts ports,
                           rtl::UiDispatcher& dispatcher);
    ~TStationLinkClientHost();
    TStationLinkClientHost(const TStationLinkClientHost&) = delete;
    TStationLinkClientHost& operator=(const TStationLinkClientHost&) = delete;

    // Opens the spool and connects; raises what the client raises (a
    // silent abort with the refusal's text when the server refuses).
    // Returns this workstation's WSID.
    std::uint8_t Connect();
    // The controller of a main workstation's pump, made on the first ask
    // and kept here (it must outlive the pump that uses it).
    pumps::TPumpController* RemoteController(std::int32_t pump);
    // Fills the seams (the forecourt's link, the event log's client, the
    // channel controllers' way to the main computer and, when given, the
    // data module's link notices), reads the system state
    // (which announces this workstation ready and sends what the spool
    // kept) and gives each pump its state from it.
    void Start(pumps::TForecourt& forecourt, data::TEventLogServices& logServices,
               TStationNotices* notices = nullptr);
    // The main thread's tick: carries the requests the pumps posted on
    // their remote controllers to the main workstation, and asks for the
    // states that changed. A lost link is reported through the window, not
    // raised.
    void Tick(std::int64_t nowMs);
    // Takes the seams back (only those still pointing here), detaches the
    // controllers and disconnects. Safe to call twice.
    void Stop();
    bool Running() const { return running_; }

    TRudClient& Client() { return *client_; }
    TNetworkHandlerLogic& Window() { return *window_; }
    // The shop's ware operations performed on the main workstation.
    IMainWareOperations& WareOperations() { return *wareOps_; }
    TRecordSpool* Spool() { return spool_.get(); }

private:
    std::string spoolPath_;
    rtl::UiDispatcher& dispatcher_;
    std::unique_ptr<TClientLinkWindow> window_;
    std::unique_ptr<TRecordSpool> spool_;
    std::unique_ptr<TRudClient> client_;
    std::unique_ptr<TLinkWareOperations> wareOps_;
    std::map<std::int32_t, std::unique_ptr<TPumpControllerRemote>> pumps_;
    class TToMain;
    std::unique_ptr<TToMain> toMain_;
    std::unique_ptr<IStationLinkNotices> notices_;
    class TChannelPort;
    std::unique_ptr<TChannelPort> channelPort_;
    pumps::TForecourt* installedForecourt_ = nullptr;
    data::TEventLogServices* installedLog_ = nullptr;
    TStationNotices* installedNotices_ = nullptr;
    bool connected_ = false;
    bool running_ = false;
};

// What the data module's link notices become on the main workstation.
class ILinkBroadcasts {
public:
    virtual ~ILinkBroadcasts() = default;
    virtual void PricesUpdated() = 0;
    virtual void TankLimits(std::uint8_t origin) = 0;
    virtual void TankMeasuring(std::uint8_t origin) = 0;
    virtual void TankSwitched(std::uint8_t pump, std::uint8_t origin) = 0;
    virtual void LockWorkstations(const std::string& reason) = 0;
    virtual void UnlockWorkstations() = 0;
    virtual void FinalCashRemainder() = 0;
    virtual void PumpsSwitched() {}
    virtual void TableUpdated(const std::string& table, std::uint8_t origin) {}
    virtual void AdminModeChanged() {}
    virtual void ClientBalancesReceived() {}
    virtual void TankCalibrationDue(std::uint8_t tank, std::uint8_t flag) {}
};

// The data module's link notices on the main workstation: what goes to the
// clients is broadcast, what would go to the main workstation is this
// workstation's own and goes nowhere. Origins outside 0..255 become 0xFF
// (nobody), so every client hears of them. Whether a workstation is
// connected is the server's answer (connected); without one, nobody is.
class TServerLinkNotices final : public IStationLinkNotices {
public:
    explicit TServerLinkNotices(ILinkBroadcasts& broadcasts, std::function<bool(std::uint8_t)> connected = {})
        : broadcasts_(broadcasts), connected_(std::move(connected))
    {
    }
    bool ServerRunning() override { return true; }
    bool WorkstationConnected(std::int32_t wsid) override;
    void PricesUpdated() override { broadcasts_.PricesUpdated(); }
    void TankLimitsChangedToClients(std::int32_t wsid) override { broadcasts_.TankLimits(Origin(wsid)); }
    void TankMeasuringToClients(std::int32_t wsid) override { broadcasts_.TankMeasuring(Origin(wsid)); }
    void TankSwitchedToClients(std::int32_t pump, std::int32_t origin) override;
    void LockClientWorkstations(const std::string& reason) override
    {
        // Counted once sent: a hold that failed is not let go by its caller.
        broadcasts_.LockWorkstations(reason);
        ++holds_;
    }
    void UnlockClientWorkstations() override
    {
        if (holds_ > 0)
            --holds_;
        broadcasts_.UnlockWorkstations();
    }
    bool ClientWorkstationsLocked() override { return holds_ > 0; }
    void FinalCashRemainderToClients() override { broadcasts_.FinalCashRemainder(); }
    void PumpsSwitchedToClients() override { broadcasts_.PumpsSwitched(); }
    void TableUpdatedToClients(const std::string& table, std::int32_t origin) override
    {
        broadcasts_.TableUpdated(table, Origin(origin));
    }
    void AdminModeToClients() override { broadcasts_.AdminModeChanged(); }
    void ClientBalancesToClients() override { broadcasts_.ClientBalancesReceived(); }
    // The link carries a tank number of one byte: a tank numbered outside
    // 1..255 (the configurator allows none) is told to nobody.
    void TankCalibrationDueToClients(std::int32_t tankNo, std::uint8_t flag) override
    {
        if (tankNo >= 1 && tankNo <= 255)
            broadcasts_.TankCalibrationDue(static_cast<std::uint8_t>(tankNo), flag);
    }

private:
    static std::uint8_t Origin(std::int32_t wsid);
    ILinkBroadcasts& broadcasts_;
    std::function<bool(std::uint8_t)> connected_;
    // The holds under way (they nest: a report inside a held backup).
    int holds_ = 0;
};

// What a secondary workstation tells the main workstation of changes made
// on it.
class ILinkToMain {
public:
    virtual ~ILinkToMain() = default;
    virtual void TankLimits() = 0;
    virtual void TankMeasuring() = 0;
    virtual void TankSwitched(std::uint8_t pump) = 0;
    // The station-wide ware-sale lock of a kind, held by the main
    // workstation's shop storage: false with the holder's description (or
    // nothing, when the main workstation did not say) when refused.
    virtual bool LockWareSells(std::uint8_t kind, const std::string& reason, std::string& holder) = 0;
    // True when this workstation held a lock, now released.
    virtual bool UnlockWareSells() = 0;
    // Whether the main workstation blocks fuel output now.
    virtual bool OutputBlocked() = 0;
    // The main workstation brings the statistics up to date, or the final
    // cash remainder (and has the other clients do so).
    virtual void UpdateAllTables() = 0;
    virtual void UpdateFinalCashRemainder() = 0;
};

// The data module's link notices on a secondary workstation: its own tank
// limits, tank measurements and tank switches go to the main workstation,
// which applies them and tells the others; what goes to the clients is the
// server's. A notice the link cannot carry is dropped (the lost link is
// reported and ends the workstation; the main workstation reads the tables
// again at its next notice), never raised into the data module's change.
// The ware-sale lock and the fuel output block are the main workstation's
// and are asked of it; a lost link gives no lock ("Нет связи с главным
// компьютером") and blocks the output, so that nothing starts on an answer
// nobody gave.
class TClientLinkNotices final : public IStationLinkNotices {
public:
    explicit TClientLinkNotices(ILinkToMain& main) : main_(main) {}
    bool ClientExists() override { return true; }
    void TankLimitsChangedToMain(std::int32_t) override;
    void TankMeasuringToMain(std::int32_t) override;
    void TankSwitchedToMain(std::int32_t pump) override;
    bool LockWareSellsOnMain(std::uint8_t kind, const std::string& reason, std::string& holder) override;
    bool UnlockWareSellsOnMain() override;
    bool OutputBlockedOnMain() override;
    void UpdateAllTablesOnMain() override;
    void UpdateFinalCashRemainderOnMain() override;

private:
    ILinkToMain& main_;
    // The output block could not be asked (said once until it can again).
    bool outputBlockUnknown_ = false;
};

// The state record a pump sends over the link: its number and controller's
// state; nothing for a pump without a local controller.
std::optional<std::string> LinkPumpState(pumps::TForecourt& forecourt, std::int32_t pump);

// Runs a request record of a workstation on a controller of this one: a
// start, restart, stop, pause, resume or counter setting is posted, the
// rest is asked and waited for as the pump panels here do. A pump another
// workstation holds is left alone, a start is made for the requesting
// workstation whatever owner the record names, and a record too short for
// its request or of a request that stays on the workstation is refused.
// True when the request was run.
bool RunLinkPumpRequest(pumps::TPumpController& controller, std::uint8_t wsid, const std::string& record);

// A workstation's capture (true) or release of a tank for a fuel delivery
// on the main workstation; the answer. No such tank is not captured.
bool ControlLinkTankCapture(pumps::TForecourt& forecourt, std::int32_t tank, std::uint8_t wsid, bool capture);

// The pump views of this workstation as the station link reaches them: the
// view of a fuelling point chooses the pump a secondary workstation asked
// for, and follows the lifted nozzle again when that workstation lets the
// pump go. False when the point has no view.
class ILinkPumpViews {
public:
    virtual ~ILinkPumpViews() = default;
    virtual bool SelectPumpByNo(std::int32_t point, std::int32_t pump, bool byOperator) = 0;
    virtual bool CaptureByRemote(std::int32_t point, std::int32_t pump) = 0;
};

// The network window of the main workstation: the window's logic, and the
// pumps of this workstation answered to the secondary ones (their states,
// captures and releases) and its tanks captured for them (unless the ports
// bring their own). Without a forecourt no pump or tank is answered.
class TMainLinkWindow final : public TNetworkHandlerLogic {
public:
    TMainLinkWindow(TNetworkHandlerPorts ports, pumps::TForecourt* forecourt);
    std::optional<std::string> PumpState(std::int32_t pump) override;
    std::vector<std::string> PumpStateRecords() override;
    // The capture's answer is the pump's state record either way: the
    // workstation reads from its owner whether it holds the pump.
    std::optional<std::string> CapturePump(std::uint8_t wsid, std::int32_t pump) override;
    void ReleasePumpCapture(std::uint8_t wsid, std::int32_t pump) override;
    // A workstation that is gone holds no pump and no tank any more.
    void ReleaseCaptures(std::uint8_t wsid) override;
    // A secondary workstation's request runs on the pump's controller here;
    // the answer is the pump's state record.
    std::optional<std::string> PumpRequest(std::uint8_t wsid, const std::string& record) override;
    // A secondary workstation makes a pump of a point the current one
    // (pump + by-operator flag * 256): the point's view chooses it, a point
    // without a view has the pump activated; a pump another workstation
    // holds is left alone. The pumps' states then go to the clients.
    void SelectPump(std::uint8_t wsid, std::int32_t pumpAndFlag) override;
    // The workstation let the pump go: its view follows the lifted nozzle
    // again where the option says so.
    void UnpinPump(std::uint8_t wsid, std::int32_t pump) override;
    // The main window's views (null: none, as before the window exists).
    void SetPumpViews(ILinkPumpViews* views) { views_ = views; }
    // The pumps' states are to go to the clients now.
    std::function<void()> pumpStatesChanged;
    // The system state a joining workstation reads (system_state.h): the
    // products and prices, the tanks and their holders, the pumps' state
    // records.
    std::string SystemState() override;
    // The level meters of this workstation (the local channels of the
    // process's channel map) as the secondary ones mirror them: one
    // channel's state, none for a channel that is not measured here; all of
    // them (a count of 0 without level meters).
    std::optional<std::string> LmState(std::int32_t channel) override;
    // A secondary's side of the same names stays as the base class has it.
    using IClientLinkHandlers::CcdStates;
    using IClientLinkHandlers::LmStates;
    std::string LmStates() override;
    // The tanks' valves on this workstation's channel controller (none
    // without one), and a secondary's switch of a valve: the valve's state
    // afterwards.
    std::optional<std::string> CcdStates() override;
    std::optional<std::uint8_t> SetValve(std::uint16_t valve, std::uint8_t state) override;
    // The program folder of this workstation.
    std::string ProgramFolder() override;

private:
    // The pump a request names, unless another workstation than wsid holds
    // it.
    pumps::TPump* PumpFor(std::uint8_t wsid, std::int32_t pump);
    pumps::TForecourt* forecourt_;
    ILinkPumpViews* views_ = nullptr;
};

// The level meter message of the main workstation (a channel count, then
// per channel its tank number and state record) read into the remote
// channels of the map; a channel the map does not have, or has as its own,
// is skipped. A cut or broken message leaves the channels it did not reach
// as they were. The number of channels that took a state.
int ReadLinkLmStates(devices::TLmChannelMap& map, const std::string& payload);

// The valve message of the main workstation: per valve channel (the tanks'
// valves, 0 is none, each once) its number (16 bits), its state and its
// text, as the controller has them.
std::string LinkCcdStates(devices::TCCD& controller, const std::vector<std::int32_t>& channels);

// What a secondary workstation does when its link ended: the main
// workstation's order to shut down ends the program without an error
// (exit code 0), powering the computer off when the order says so
// (through the operating system's power service; a refusal is logged); a
// lost link is shown and ends it with exit code 1.
int EndOnLinkEnding(const TNetworkHandlerLogic& window);

// The info broadcast fed from this workstation's pumps on the main
// thread's poll: a pump whose fuelling began since the last poll fills its
// fuelling point's entry (product, price, start minute, order), one whose
// fuelling ended leaves the sale's volume and money there; the fuellings
// under way and the no-sale flag are refreshed each time.
class TInfoBroadcastFeed {
public:
    TInfoBroadcastFeed(TInfoBroadcast& buffer, pumps::TForecourt& forecourt) : buffer_(buffer), forecourt_(forecourt) {}
    void Poll(bool noSale, std::uint16_t minuteOfDay);

private:
    struct TSeen {
        bool fuelling = false;
        double litres = 0, money = 0;  // the last output seen while it ran
    };
    TInfoBroadcast& buffer_;
    pumps::TForecourt& forecourt_;
    std::map<std::int32_t, TSeen> seen_;
};

// The info broadcast's other amount of a job (flag 8, offset 19): the sum
// paid on the card terminal of a terminal order; none for other jobs.
std::optional<double> InfoOrderKindAmount(const pumps::TPumpJob& job);

// The info broadcast's "no sale" flag on the main workstation: no shift is
// open, or the shift report runs, which holds the other workstations until
// it is made.
bool InfoBroadcastNoSale(TData& data);

// The station link's port is held by another program: no secondary
// workstation could reach this one, so its start cannot go on. The
// program ends on it with its message and nothing else (no box waits for
// an operator who may not be there).
class ELinkPortTaken : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The text of a port held by another program.
std::string LinkPortTakenText(std::uint16_t port);

class TStationLinkHost {
public:
    // wares: the shop storage's port for the secondaries' ware operations
    // (null: they are answered that the shop is not initialised).
    TStationLinkHost(TRudServerSettings settings, TNetworkHandlerPorts ports, rtl::UiDispatcher& dispatcher,
                     pumps::TForecourt* forecourt = nullptr, data::IWareOperations* wares = nullptr);
    ~TStationLinkHost();
    TStationLinkHost(const TStationLinkHost&) = delete;
    TStationLinkHost& operator=(const TStationLinkHost&) = delete;

    // Opens the listener and fills the seams; returns the port. A port
    // another program holds raises ELinkPortTaken (this program's own, left
    // by a run that was killed, is taken back: the listener reuses it).
    std::uint16_t Start(TStationNotices& notices, data::TEventLogServices& logServices);
    // Takes the seams back (only those still pointing here), then stops
    // the server. Safe to call twice; the destructor calls it. The server
    // and the window live on until the dispatcher has run (or dropped) the
    // calls the server's threads posted to them before the stop.
    void Stop();
    bool Running() const { return running_; }
    // The main thread's tick: the pump states that changed go to the
    // clients.
    void Tick();
    // The program ends: an exchange the main thread waits for gives up now
    // (TRudServer::EndExchanges).
    void EndExchanges();

    TRudServer& Server() { return *server_; }
    TMainLinkWindow& Window() { return *window_; }

private:
    class TBroadcasts;
    std::unique_ptr<TMainLinkWindow> window_;
    std::unique_ptr<TRudServer> server_;
    std::unique_ptr<TBroadcasts> broadcasts_;
    std::unique_ptr<TServerLinkNotices> notices_;
    rtl::UiDispatcher& dispatcher_;
    TStationNotices* installedNotices_ = nullptr;
    data::TEventLogServices* installedLog_ = nullptr;
    bool running_ = false;
};

}  // namespace station
