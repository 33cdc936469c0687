// The station link's server on the main workstation (WSID 0): it accepts
// the secondary workstations and the local store, answers their requests
// through the network window, and pushes the station's state to them over
// a back-connection it opens to each client's answer port.
//
// What a reader must know before changing this:
//  1. The listener thread only accepts. Each new connection's handshake
//     (hello, judgement, station-key proofs) runs on a thread of its own
//     under one deadline, so a peer that says nothing, or a dead one, never
//     holds the accept loop. No connection is refused for want of a slot:
//     the oldest unproved handshake (of the peer's address first) gives
//     way (core/channels/handshake_slots.h), so silent sockets cannot lock
//     the workstations out and a client that proves the key gets in. The
//     lines each connection writes are summed up per address and interval
//     once there are many (core/base/runtime/log_throttle.h).
//  2. Answer threads never touch the station: what needs the main thread
//     goes through the dispatcher to ILinkHandlers, blocking (Invoke) for
//     what is answered and posted for the rest. No main-thread handler
//     waits on an answer thread.
//  3. The lock guards both client lists and nothing else: no socket is
//     read or written under it, so a client that stops answering holds no
//     other client, no new connection and never the main thread. Each
//     back-connection has a turn of its own instead (link_server.cpp):
//     one user at a time, a send to a connection in use queued for its
//     user, and only a use that needs the answer waits for the turn. The
//     back-connection is opened outside the lock.
//  4. Only a keyed back-connection is taken: the client's answer port must
//     prove the station key like the server does.
//  5. Every thread of the server may be stopped from the main thread while
//     it waits for that thread (an answer thread's hand-over, a handshake
//     that logs through the window), so each runs on rtl::TServedThread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/runtime/log_throttle.h"
#include "core/channels/handshake_slots.h"
#include "core/link/nw_link_comm.h"
#include "data/events/event_log_services.h"
#include "data/events/ware_operations.h"
#include "platform/rtl/served_thread.h"
#include "platform/rtl/ui_dispatcher.h"

namespace core {
class TServerSocket;
}

namespace station {

// A row of the workstations table.
struct TWsInfo {
    std::uint8_t Wsid = 0;
    std::string ComputerName;
    std::int32_t WorkstationType = 0;
};

// Workstation types of the hello.
inline constexpr std::uint8_t kWkstStation = 0;
inline constexpr std::uint8_t kWkstLocalStore = 2;
inline constexpr std::uint8_t kWkstShop = 3;
inline constexpr std::uint8_t kWkstNoCashRemainder = 20;

// The main thread's side of the link: the network window. Every call runs
// in the main thread. Answered requests return their answer; nothing means
// "no such pump/channel/device".
class ILinkHandlers {
public:
    virtual ~ILinkHandlers() = default;
    // ncDataExchange: the request (its first byte the request kind); the
    // answer's bytes.
    virtual std::string DataExchange(std::uint8_t peerWsid, const std::string& request) { return {}; }
    virtual std::optional<std::string> PumpState(std::int32_t pump) { return std::nullopt; }
    virtual std::optional<std::string> PumpRequest(std::uint8_t peerWsid, const std::string& record)
    {
        return std::nullopt;
    }
    virtual std::optional<std::string> CapturePump(std::uint8_t peerWsid, std::int32_t pump) { return std::nullopt; }
    virtual std::string SystemState() { return {}; }
    // The program folder (UTF-8).
    virtual std::string ProgramFolder() { return {}; }
    virtual bool OutputBlocked() { return false; }
    virtual std::optional<std::uint8_t> SetValve(std::uint16_t valve, std::uint8_t state) { return std::nullopt; }
    virtual std::optional<std::string> LmState(std::int32_t channel) { return std::nullopt; }
    virtual std::string LmStates() { return {}; }
    virtual std::optional<std::string> CcdStates() { return std::nullopt; }
    // The state records of all pumps in list order; empty while the pump
    // list is being rebuilt.
    virtual std::vector<std::string> PumpStateRecords() { return {}; }
    // An event record of the workstation (from its spool): the event log
    // stores it and applies it. Called once per record.
    virtual void RecordEvent(std::uint8_t peerWsid, const std::string& record) {}

    virtual void Notification(std::uint8_t peerWsid, std::uint32_t request) {}
    virtual void DataFromPeer(std::uint8_t peerWsid, const std::string& payload) {}
    virtual void ReleasePumpCapture(std::uint8_t peerWsid, std::int32_t pump) {}
    // pump + flag * 256.
    virtual void SelectPump(std::uint8_t peerWsid, std::int32_t pumpAndFlag) {}
    virtual void ConfigUpdated(std::uint32_t flags) {}
    virtual void UnpinPump(std::uint8_t peerWsid, std::int32_t pump) {}
    virtual void ClientConnected(std::uint8_t wsid, std::uint8_t version) {}
    virtual void ClientDisconnected(std::uint8_t wsid) {}
    virtual void ClientLinkLost(std::uint8_t wsid) {}
    // Every pump controller releases the captures of the workstation.
    virtual void ReleaseCaptures(std::uint8_t wsid) {}
    // The server's log lines ("NWSRV"); the server posts those of its
    // other threads.
    virtual void Log(const std::string& line) {}
};

struct TRudServerSettings {
    // Where the listener binds: empty or "*" every interface.
    std::string BindAddress;
    std::uint16_t Port = 0;  // 0: any free port (tests)
    std::string Key;         // the station key; empty refuses everybody
    std::int32_t HandshakeMs = 10000;
    std::int32_t BackConnectMs = 60000;
    // Unproved handshakes at once before old ones give way, per address
    // and in all, and the grace time of a new one.
    core::THandshakeLimits Handshakes;
    // Lines of one peer address (incoming connections, refusals, broken
    // handshakes) in an interval before the rest are summed up.
    std::size_t PeerLinesPerInterval = 10;
    std::int32_t PeerLinesIntervalMs = 10000;
    core::TLinkLimits Limits;
    std::vector<TWsInfo> Workstations;
    std::string ComputerName;  // this computer's
    // The answer port of a client (workstation type, protocol version).
    std::function<std::uint16_t(std::uint8_t, std::uint8_t)> AnswerPort;
    // The server's local time as a date-time (days since 1899-12-30).
    std::function<double()> Now;
    // Trace lines (command names and lengths) of the answer threads and of
    // the back-connections; none when empty.
    core::TLinkTrace AnswerTrace;
    core::TLinkTrace RequestTrace;
    // Where the last sequence stored of every workstation's spool is kept
    // across restarts; empty: in memory only.
    std::string SpoolMarksPath;
};

class TSpoolMarks;
class TServerAnswerThread;
class TClientRequestor;

class TRudServer : public data::IStationLinkServer {
public:
    TRudServer(TRudServerSettings settings, ILinkHandlers& handlers, rtl::UiDispatcher& dispatcher,
               data::IWareOperations* wares = nullptr);
    ~TRudServer() override;

    // Opens the listener and starts the accept loop; returns the port.
    std::uint16_t Start();
    void Stop();

    // ---- acceptance ----
    // What a proved hello gets: the refusal text, or the WSID to welcome.
    struct TAdmission {
        std::string Refusal;     // refused with this reason
        std::string Failure;     // closed without a word (a repeated connection)
        std::uint8_t Wsid = 0;
    };
    TAdmission Admit(const core::TLinkHello& hello, const std::string& peer);
    void DenyConnections(const std::string& reason);
    void AllowConnections();
    // The main workstation's power supply state (2 and 3 refuse).
    void SetPowerState(int state) { powerState_ = state; }

    // ---- clients ----
    std::size_t AnswerThreadCount();
    // Unproved handshakes that gave their slot to a newer connection.
    std::size_t HandshakesEvicted() { return slots_->Evicted(); }
    // Handshakes under way whose peers have not proved the key yet.
    std::size_t UnprovedHandshakes() { return slots_->Unproved(); }
    bool IsWorkstationConnected(std::uint8_t wsid);
    bool HasConnections();
    std::int32_t ClientType(std::uint8_t wsid);
    // Pings every client whose back-connection nobody uses now (one in use
    // is answering its user, whose own time-out gives it up); a failed ping
    // drops that client. In the main thread the pings run on a worker
    // while the dispatcher keeps serving: a client that stopped answering
    // is given up after the ping's time-out, and the user works on.
    void PingClients();
    void DropClient(std::uint8_t wsid);

    // ---- broadcasts ----
    void NotifyOthers(core::TAppRequest request, std::uint8_t origin);
    void SendToOthers(core::TAppRequest request, const std::string& data, std::uint8_t origin);
    void SendToSameComputer(core::TAppRequest request, const std::string& data, std::uint8_t origin);
    // A scanned code (UTF-8) as device data to the clients on the origin's
    // computer (origin 0: this one), such as the warehouse program in front
    // while the workstation is not; a fault passes to the caller.
    void SendDeviceData(const std::string& text, std::uint8_t origin);
    void SendDataFromPeer(const void* record, std::size_t size, std::uint8_t originWsid) override;
    void SyncClientsTime();
    // Every client but the origin and the local stores (which keep no
    // cash) brings its final cash remainder up to date; the answers are
    // dropped, a fault drops that client.
    void BroadcastFinalCashRemainder(std::uint8_t origin);
    // Sends every client the records that changed since it last got them.
    void BroadcastPumpStates(const std::vector<std::string>& records);
    void SendPumpStatesTo(std::uint8_t wsid, const std::vector<std::string>& records);
    void SendLmStateTo(std::uint8_t wsid, const std::string& states);
    void SendCcdStateTo(std::uint8_t wsid, const std::string& states);
    void BroadcastUpdatingConfig();
    void BroadcastConfigUpdated(std::uint32_t flags);
    void NotifyTankSwitched(std::uint8_t pump, std::uint8_t origin);
    void NotifyPumpsSwitched() { NotifyOthers(core::arPumpsSwitched, 0xFF); }
    // Every client but the origin hears that a table changed (the local
    // store refreshes what it shows of it).
    void NotifyTableUpdated(const std::string& table, std::uint8_t origin);
    // Every client hears a tank's calibration-point-due flag (the tank
    // number and the flag, a byte each).
    void NotifyCollectingGradData(std::uint8_t tank, std::uint8_t flag);
    void NotifyPricesUpdated() { NotifyOthers(core::arUpdatePrices, 0xFF); }
    void NotifyTankLimits(std::uint8_t origin) { NotifyOthers(core::arUpdateTankLimits, origin); }
    void NotifyTankMeasuringEntered(std::uint8_t origin) { NotifyOthers(core::arTankMeasuringEntered, origin); }
    void NotifyEmergencyStop(std::uint8_t origin) { NotifyOthers(core::arEmergencyStop, origin); }
    void NotifyAdminModeChanged() { NotifyOthers(core::arAdminModeChanged, 0xFF); }
    void NotifyClientBalancesReceived() { NotifyOthers(core::arClientBalancesReceived, 0xFF); }
    void LockWorkstations(const std::string& text);
    void UnlockWorkstations();
    void ShutdownWorkstations(bool flag, const std::string& text);

    // ---- exchanges over the back-connections ----
    // An exchange with one client: on another thread the plain exchange;
    // on the main thread it runs on the server's exchange thread while the
    // dispatcher keeps serving (the client's answer may need this main
    // thread, or the user works on), and is given up after its time-out
    // plus 100 ms with "Не пришел ответ по сети" (the read of the answer
    // waits longer, so that this wait gives a frozen client up). A time-out
    // below 0 is 300,000 ms. Nothing (no exchange) when the client is not
    // connected.
    std::optional<std::string> ExchangeWithClient(std::uint8_t wsid, const std::string& data, std::int32_t timeoutMs);
    // The program ends while its main thread may wait for an exchange below
    // the call it must return from first: that exchange gives up now (its
    // connection is cut and its client dropped) and no further exchange is
    // made. Any thread.
    void EndExchanges();

    // ---- used by the answer threads ----
    void ClientReady(TServerAnswerThread& thread);
    void RemoveClient(TServerAnswerThread& thread);
    void HandleClientError(TServerAnswerThread& thread, const std::exception& e);
    ILinkHandlers& Handlers() { return handlers_; }
    rtl::UiDispatcher& Dispatcher() { return dispatcher_; }
    data::IWareOperations* Wares() const { return wares_; }
    const TRudServerSettings& Settings() const { return settings_; }
    // A log line: to the window in the main thread (posted from others).
    void Log(const std::string& line);
    // A spooled record of a workstation: stored through the window unless
    // this spool's sequence number was stored before.
    void SpooledRecord(std::uint8_t wsid, std::uint64_t spoolId, std::uint32_t sequence, const std::string& record);

private:
    using Visit = std::function<void(TClientRequestor&)>;
    // Sends to every requestor which chooses: at once when its connection
    // is free, else after its current use (queued, so visit must own what
    // it sends); latest: only the last such visit is kept for that use (the
    // pumps' states). A fault drops that client and the walk goes on;
    // passOn raises a fault of a send made here to the caller instead.
    void ForEachRequestor(const std::function<bool(const TClientRequestor&)>& which, const Visit& visit,
                          bool passOn = false, bool latest = false);
    std::vector<std::shared_ptr<TClientRequestor>> Requestors();
    std::shared_ptr<TClientRequestor> FindRequestor(std::uint8_t wsid);
    // A requestor taken out of the list: said goodbye to when its
    // connection is free, cut when a thread uses it (that use fails now).
    void Retire(const std::shared_ptr<TClientRequestor>& requestor);
    void PingFreeClients();
    void LinkLostToClient(std::uint8_t wsid, const std::exception& e);
    void AcceptLoop();
    struct THandshakeThread;
    void Handshake(std::unique_ptr<core::TComChannel> channel, core::THandshakeSlots::TId slot,
                   std::uint32_t address, std::string peer);
    // A line about one connection: through the peer address's throttle.
    void LogPeer(std::uint32_t address, const std::string& line);
    // The summaries of the lines left out, and of the handshakes that gave
    // way; all: every count still open (the server stops).
    void LogHeldLines(bool all);
    void Reap();
    void ReapHandshakes(bool all);
    std::string ComputerOf(std::uint8_t wsid) const;
    class TExchangeThread;
    std::shared_ptr<TExchangeThread> ExchangeThread();

    TRudServerSettings settings_;
    ILinkHandlers& handlers_;
    rtl::UiDispatcher& dispatcher_;
    data::IWareOperations* wares_;

    std::recursive_mutex lock_;
    std::list<std::shared_ptr<TServerAnswerThread>> answerThreads_;
    std::list<std::shared_ptr<TServerAnswerThread>> finished_;
    std::map<std::uint8_t, std::shared_ptr<TClientRequestor>> requestors_;
    std::uint32_t nextClientId_;
    bool deny_ = false;
    std::string denyReason_;
    std::atomic<int> powerState_{0};
    std::unique_ptr<TSpoolMarks> spools_;

    std::unique_ptr<core::TServerSocket> listener_;
    rtl::TServedThread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> exchangesEnded_{false};
    std::mutex handshakeLock_;
    std::list<std::unique_ptr<THandshakeThread>> handshakes_;
    // The handshakes under way: Stop shuts their sockets down so that no
    // handshake outlives the server by its deadline.
    std::unique_ptr<core::THandshakeSlots> slots_;
    std::unique_ptr<core::TLogThrottle> peerLines_;
    // Made at the first exchange from the main thread, kept until Stop.
    std::mutex exchangeThreadLock_;
    std::shared_ptr<TExchangeThread> exchangeThread_;
};

// The answer of a shop exchange of the extended kind (its kind byte and the
// message) when the ware port is absent or fails: a failed result with the
// text for perform and synchronise, false (and the text for locks) else.
std::string WareOperationFailure(std::uint8_t kind, const std::string& text);
inline constexpr char kWaresNotInitialized[] = "Модуль работы с товарами не проинициализирован";

// The answer of ncGetDbverAndDsver.
std::string DbverAndDsverAnswer();

// Serves a connection past its handshake on the calling thread, as a
// client's answer thread of the server does: the welcome, then the peer's
// requests through the server's dispatch until it disconnects or the link
// fails. The fuzz target of the request handlers runs it over a peer's
// bytes; the server itself runs each client's on a thread of its own.
void ServeProvedConnection(TRudServer& server, std::unique_ptr<core::TComChannel> channel, core::TLinkSeal seal,
                           std::uint8_t peerWsid, std::uint8_t peerType, std::uint8_t protocolVersion);

}  // namespace station
