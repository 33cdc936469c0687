// The office link's worker thread over the network: it listens for the
// office on the office link port, calls the office server itself when data
// are to be sent, and runs one session at a time (TOfficeSession). Other
// threads only set flags (a send request, a hang-up) and read the link
// state; the session information is copied under a lock.
//
// Besides the office's calls and send requests, the thread calls the office
// when the session schedule says a session is due, and calls the
// neighbouring stations of peer.cnf that have files waiting for them or a
// reception to finish. It listens on TCP, on a named pipe (a local socket
// of this user) or on a modem (the office dials in: the carrier; the
// station dials the office); its own calls to the office go over TCP, or
// the modem. Before it calls the office over TCP it brings up the dial-up
// connection of the settings (or the default one) when it is down.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/time/time_schedule.h"
#include "core/channels/ras_manager.h"
#include "core/office/modem_control.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/served_thread.h"

namespace core {

class TExchangeFolders;
class TOfficeKeyStore;
class IOfficeStation;
class TServerSocket;
class TComChannel;
class TComPort;
class TServerPipe;
struct TPeerLinkConfig;

struct TLinkSessionInfo {
    std::int32_t session = 0;
    std::int32_t peer = 0;
    std::string inboundDir, outboundDir;
    bool failed = false;
    // Why a session with the office failed, as the session saw it.
    std::string failReason;
};

struct TOfficeLinkSettings {
    std::string bindAddress;          // OfcLinkBindIP; empty: every interface
    std::uint16_t listenPort = 4321;  // OfficeLinkPort; 0 takes any free port
    std::string serverHost;           // from OfficeServerAddress
    std::uint16_t serverPort = 4322;
    std::int32_t connectTimeoutMs = 300000;
    // Where neighbouring stations listen (their OfficeLinkPort), and how
    // long a call to one may take to connect.
    std::uint16_t peerPort = 4321;
    std::int32_t peerConnectTimeoutMs = 30000;
    // The current user's registry key that keeps the end of the last
    // successful session (value "LastSessionTime") across restarts;
    // empty: kept in memory only.
    std::string sessionTimeKey;
    // The wall clock of the schedule and the session times; none: rtl::Now.
    std::function<rtl::TDateTime()> now;
    // The modem link (the network option off, ModemType not 0): the port
    // (ModemComPort, counted from 1) at its speed, and the modem.
    bool modemLink = false;
    // The network link without TCP: the office calls in on this named pipe
    // ("officelink"); empty: on TCP.
    std::string pipeName;
    std::int32_t modemPort = 1;
    std::int32_t modemSpeed = 19200;
    TModemSettings modem;
    // The dial-up entry of OfficeServerAddress ("host[:port][/entry]");
    // empty: the default one (the registry's DefaultInternet, else the
    // first entry of the dial-up table).
    std::string dialUpEntry;
};

// The session schedule of the data folder's LinkSched.ini; none when the
// file is missing or cannot be read (the latter logged).
std::unique_ptr<TTimeScheduler> ReadLinkSchedule(const std::string& dataDir);

// A scheduled session is due: sessions may start, the schedule says a time
// has come since the last successful session, and the last session start
// (0 after a successful one) lies more than 30 seconds back.
bool ScheduledSessionDue(const TTimeScheduler* schedule, bool sessionsMayStart, rtl::TDateTime lastSuccess,
                         rtl::TDateTime lastStart, rtl::TDateTime now);

class TOfficeLinkThread {
public:
    TOfficeLinkThread(TOfficeLinkSettings settings, const TExchangeFolders& folders, TOfficeKeyStore& keys,
                      IOfficeStation& station);
    ~TOfficeLinkThread();
    TOfficeLinkThread(const TOfficeLinkThread&) = delete;
    TOfficeLinkThread& operator=(const TOfficeLinkThread&) = delete;

    // The link password of peer.cnf, for the sessions neighbouring stations
    // open here, and the neighbours this station calls; set before Start.
    void SetPeerLink(const TPeerLinkConfig& config);
    // The session schedule; none: sessions start only by request. Set
    // before Start.
    void SetSchedule(std::unique_ptr<TTimeScheduler> schedule);

    // The pauses of the modem dialogue (ms); tests scale them down. Set
    // before Start.
    void SetModemSleep(std::function<void(int ms)> sleep) { modemSleep_ = std::move(sleep); }

    // The dial-up connections a network link may dial before it calls
    // the office; none: the configured commands of the dial-up table.
    // Set before Start.
    void SetDialUpService(std::shared_ptr<TDialUpService> service) { dialUp_ = std::move(service); }
    // The entry dialled before a session to the office; empty for none.
    const std::string& DialUpEntry() const { return dialUpEntry_; }

    // Opens the listening socket or the modem's port (raises when it
    // cannot; a modem that is off or not ready is shown and the thread
    // starts all the same, trying again) and starts the thread.
    void Start();
    // Ends the thread (a running session is cut) and waits for it.
    void Stop();
    // The exit's two steps: tells the thread to end, and waits at most
    // waitMs for it; true, and the link closed, once it ended. A thread still
    // in its session after the wait keeps running on this object, which
    // must then outlive it.
    void Terminate() { terminated_ = true; }
    bool WaitStopped(int waitMs);
    std::uint16_t ListenPort() const { return port_; }

    // 0 idle, 1 link not ready, 2 in session, 3 establishing an outgoing session.
    std::uint8_t LinkState() const;
    // A session with the office at the user's wish: ignored while one is
    // requested or being established.
    void RequestToSendData();
    // The same with reason 2 when files wait in the outbox.
    void CheckSendDataFromOutbox(int station);
    // An outgoing session being established gives up.
    void RequestHangUp() { cancel_ = true; }
    bool SessionsMayStart() const { return mayStart_; }
    bool OutgoingLinkConfigured() const
    {
        return (settings_.modemLink && (settings_.modem.type == 3 || !settings_.modem.phone.empty())) ||
               !settings_.serverHost.empty();
    }
    TLinkSessionInfo GetSessionInfo() const;
    // The end of the last successful session (0: none since start).
    rtl::TDateTime LastSessionTime() const;
    std::int32_t Sessions() const { return sessions_; }
    // The neighbouring station this station is calling or in session with;
    // 0 for the office.
    std::int32_t CurrentPeer() const { return currentPeer_; }

    // Link-thread events; exceptions they raise are swallowed.
    std::function<void(const TLinkSessionInfo&)> OnBeforeSession, OnSessionFailed, OnAfterSession;

private:
    void Execute();
    bool WaitForCall(int seconds, std::unique_ptr<TComChannel>& channel);
    // The modem's device check; false: not ready (waited out here).
    bool ModemReady();
    // The dial-up entry of the session to the office, and dialling it when
    // it is not connected (logged either way; the session goes on).
    void InitDefaultRasService();
    void CheckDialInternet();
    bool CarrierLost();
    void SendData();
    bool LinkSession(TComChannel& channel);
    bool PeerSession(TComChannel& channel);
    // Calls each neighbour with work waiting, one session each.
    void InitiatePeerLink();
    bool PeerHasWork(std::int32_t peer) const;
    void SetLastSessionTime(rtl::TDateTime time);
    rtl::TDateTime Now() const { return settings_.now ? settings_.now() : rtl::Now(); }
    void Notify(const std::function<void(const TLinkSessionInfo&)>& event);

    TOfficeLinkSettings settings_;
    const TExchangeFolders& folders_;
    TOfficeKeyStore& keys_;
    IOfficeStation& station_;
    std::unique_ptr<TServerSocket> server_;
    std::unique_ptr<TComPort> comPort_;
    std::shared_ptr<TDialUpService> dialUp_;
    std::unique_ptr<TRasManager> ras_;
    std::string dialUpEntry_;
    std::unique_ptr<TServerPipe> pipe_;
    std::unique_ptr<TModemControl> modem_;
    std::function<void(int)> modemSleep_;
    std::unique_ptr<TPeerLinkConfig> peerLink_;
    std::unique_ptr<TTimeScheduler> schedule_;
    std::atomic<std::int32_t> currentPeer_{0};
    std::uint16_t port_ = 0;
    rtl::TServedThread thread_;
    std::atomic<bool> terminated_{false}, sendRequested_{false}, sending_{false}, cancel_{false};
    std::atomic<bool> inSession_{false}, mayStart_{false}, linkReady_{true};
    std::atomic<int> reason_{0};
    std::atomic<std::int32_t> sessions_{0};
    mutable std::mutex lock_;
    TLinkSessionInfo info_;
    rtl::TDateTime lastSession_{};
    rtl::TDateTime lastStart_{};  // link thread only
};

}  // namespace core
