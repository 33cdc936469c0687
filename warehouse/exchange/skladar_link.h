// The warehouse program's client of the station link, for a computer of a
// station or shop that is not the main one: the ware operations the main
// computer carries out (ware moves, ware synchronisation, alternative
// groups, locks on ware operations and sales) go over the connection this
// client opens; what the main computer pushes (its clock, workstation
// locks, event records, barcodes, table updates) comes back over the
// connection it opens to this computer's answer port.
//
// What a reader must know before changing this:
//  1. Every request runs between Lock and Unlock, so requests of several
//     threads take turns on the one connection; a request that fails on
//     the line marks the link lost (the socket is dropped) and raises, and
//     every later request fails the same way until a new connection.
//  2. The answer port listens on the base port + 2 for a server of
//     protocol version 6 or later, else on the base port + 1, and takes
//     only a peer that proves the station key.
//  3. The answer thread never touches a window: it posts to the main
//     thread through the dispatcher (the handler, network_handler.h). The
//     wait text of a workstation lock crosses as a string.
//  4. The clock is set through an injected service; on the main computer
//     itself (same name) the server's time is never applied.
//  5. A link made anew is a new client object that replaces the unit's
//     one: whoever uses a client holds it (NetworkClient gives a shared
//     pointer), and only one thread makes the link anew at a time; the
//     others do not wait for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/link/connection_status.h"
#include "core/link/nw_link_comm.h"
#include "data/shop/ware_messages.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"

namespace core {
class TServerSocket;
}

namespace warehouse {

class TNetworkHandler;

// The computer's clock: read, and set to a local date-time (false when it
// could not be set).
class IComputerClock {
public:
    virtual ~IComputerClock() = default;
    virtual rtl::TDateTime Now();
    // Through the system's time service (timedated; the project's polkit
    // rule grants it to the station's users).
    virtual bool Set(rtl::TDateTime local);
};

struct TSkladarLinkSettings {
    // The status window's state while the connection is made (not owned);
    // none: no window.
    core::TConnectionStatus* Status = nullptr;
    // The main computer's name (or address); empty: not known.
    std::string MainComputer;
    // This computer's name, compared with the main computer's.
    std::string ComputerName;
    // The link's base port: the server listens on it, the answer port is
    // base + 1 or base + 2.
    std::uint16_t BasePort = 0;
    std::string AnswerBindAddress;
    std::string Key;
    std::uint8_t Wsid = 0;
    // The main computer is a shop server (the status texts say "Магазин").
    bool ShopServer = false;
    std::int32_t ConnectMs = 30000;
    // The waits before the next attempt: after a busy answer, after a
    // failed attempt.
    std::int32_t BusyPauseMs = 3000;
    std::int32_t FailurePauseMs = 5000;
    // 0: attempts go on until one is taken (the program's start waits for
    // its main computer); otherwise at most this many.
    int MaxAttempts = 0;
    // Asked while an attempt or a pause runs: true gives the connection up
    // (a stop signal).
    std::function<bool()> Cancelled;
    // Whether the main thread's windows are served while a connection made
    // from it waits (the status window); a connection made anew in the
    // middle of an operation keeps the main thread to itself.
    bool ServeWindows = true;
    std::int32_t RequestMs = core::TNetworkRequestor::kAnswerTimeoutMs;
    core::TLinkLimits Limits;
};

// The server's protocol version decides the answer port.
std::uint16_t SkladarAnswerPort(std::uint16_t basePort, std::uint8_t protocolVersion);

// What the client reads of the main computer's bytes, apart from the
// connection so that every reading is tried on its own. Each takes any bytes.
// The operation name of a workstation lock (a stream string, UTF-8 on
// return); raises rtl::Exception when the string runs past the payload.
std::string LockedOperationName(const std::string& payload);
// The server's clock of a time synchronisation (an 8-byte date-time); none
// when the payload is short or holds a value no clock can take.
std::optional<rtl::TDateTime> ServerClock(const std::string& payload);
// The refusal text after a lock answer's first byte, UTF-8; empty when the
// text does not read (the lock is refused all the same).
std::string LockRefusalText(const std::string& answer);

inline constexpr char kNoAnswerFromServer[] = "Не удалось получить ответ от сервера";
inline constexpr char kNoMainComputerName[] = "Не определено имя главного компьютера";

class TSkladarAnswerThread;

class TLockableRequestor : public core::TNetworkRequestor {
public:
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

class TSkladarNetworkClient : public TLockableRequestor {
public:
    // The handler receives what the answer thread posts (not owned; lives
    // at least as long as the client).
    TSkladarNetworkClient(TSkladarLinkSettings settings, TNetworkHandler& handler, IComputerClock& clock,
                          rtl::UiDispatcher& dispatcher);
    ~TSkladarNetworkClient() override;

    // Connects (again after a pause while the server is busy or an attempt
    // fails, core/link/link_connect.h), takes the WSID the server gives
    // (stored through the shell when it differs), starts the answer port
    // and says it is ready. Raises when the connection is refused,
    // cancelled or fails its last attempt.
    void ConnectToMainComputer();
    void Disconnect() override;
    void LinkLost(int errorCode, const std::string& text) override;

    std::uint8_t Wsid() const { return wsid_; }
    std::uint16_t AnswerPort() const { return answerPort_; }
    bool AnswerConnected() const;
    // The main computer's back-connection broke off or was ended by it:
    // what it pushes (the shift's records among them) no longer arrives.
    bool BackConnectionLost() const { return backLost_; }
    // Connected, and the main computer's pushes still arrive.
    bool Usable() const { return Connected() && !backLost_; }

    // ---- the requests ----
    data::TWareOpResult PerformWareOp(const data::TWareOp& op);
    data::TWareOpResult SyncWare(const data::TWareDesc& desc);
    bool PerformAltGroupsOp(const data::TAltGroupsOp& op);
    bool LockWareOperations(std::int32_t kind, const std::string& reason, std::string& refusal);
    bool UnlockWareOperations();
    bool LockWareSells(std::int32_t kind, const std::string& reason, std::string& refusal);
    bool UnlockWareSells();

    // The request's body and its answer (empty: no answer).
    std::string Request(std::uint8_t subCode, const std::string& body);

private:
    bool LockRequest(std::uint8_t subCode, std::int32_t kind, const std::string& reason, std::string& refusal);
    bool BoolRequest(std::uint8_t subCode);
    data::TWareOpResult ResultOf(const std::string& answer);
    // The answer thread's end other than by this client's own disconnect.
    void BackConnectionEnded(const std::string& why);
    friend class TSkladarAnswerThread;

    TSkladarLinkSettings settings_;
    TNetworkHandler& handler_;
    IComputerClock& clock_;
    rtl::UiDispatcher& dispatcher_;
    std::uint8_t wsid_ = 0;
    std::uint16_t answerPort_ = 0;
    std::unique_ptr<core::TServerSocket> listener_;
    std::mutex threadLock_;
    std::unique_ptr<TSkladarAnswerThread> answerThread_;
    std::thread accept_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> backLost_{false};
};

// ---- the unit's one client ----

// The main computer's name (the data module sets it before connecting).
void SetMainComputerName(const std::string& name);
std::string MainComputerName();
// Raises kNoMainComputerName without a name; a failure frees the client
// and passes on. The handler, clock and dispatcher live as long as the
// program.
void ConnectToMainComputer(const TSkladarLinkSettings& settings, TNetworkHandler& handler, IComputerClock& clock,
                           rtl::UiDispatcher& dispatcher);
void DisconnectFromMainComputer();
// The link to the main computer made anew, with what the last connection
// was made with, when it is lost (the main computer's program restarted):
// one attempt, no window, the calling thread kept. True when the client is
// usable now; failure says why not. While another thread makes it anew
// this one does not wait: false at once. cancelled (optional) is asked
// while the attempt waits.
bool ReconnectToMainComputer(std::string& failure, const std::function<bool()>& cancelled = {});
// Called in the main thread (posted) after each connection made anew: what
// the main computer pushed meanwhile never came, so the shift's state is
// read again. Empty: nothing.
void SetLinkRestoredHandler(std::function<void()> restored);
// The unit's client; it stays alive while the caller holds it, even when a
// connection made anew replaces it meanwhile.
std::shared_ptr<TSkladarNetworkClient> NetworkClient();
// This program works through the main computer: connected once and not
// disconnected since, the link lost and being made anew included.
bool ConnectedToMainComputer();
bool DisconnectingFromMainComputer();

// Keeps the unit's link to the main computer while it lives: a link found
// lost (the main computer's program ended or restarted, its back-connection
// broke off) is made anew in the background, one attempt after another,
// until it is taken again. The first loss of a period and the link's return
// are logged; the attempts' own lines go to the log as every connection's
// do. Its thread hands nothing to the main thread but posted calls.
class TMainComputerLinkKeeper {
public:
    explicit TMainComputerLinkKeeper(std::int32_t lookMs = 1000);
    ~TMainComputerLinkKeeper();
    TMainComputerLinkKeeper(const TMainComputerLinkKeeper&) = delete;
    TMainComputerLinkKeeper& operator=(const TMainComputerLinkKeeper&) = delete;

private:
    void Run();

    std::int32_t lookMs_;
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace warehouse
