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
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The status window of a connection attempt ("Соединение с главным
// компьютером..."), without the window: shown once an attempt has lasted
// more than 500 ms, its bar from the attempt's start to its end, its
// lines, and the cancel flag the window's button sets, which gives the
// attempt up.
class TConnectionStatus {
public:
    void Begin(std::int64_t startMs, std::int64_t endMs);
    void Tick(std::int64_t nowMs);
    void End();
    // LogNetworkConnectionActivity: a line while the window exists.
    void AddLine(const std::string& text);
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

    bool Shown() const { return shown_; }
    std::int64_t RangeStart() const { return start_; }
    std::int64_t RangeEnd() const { return end_; }
    std::int64_t Position() const { return position_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::function<void()> Changed;

private:
    void Notify()
    {
        if (Changed) Changed();
    }
    std::int64_t start_ = 0, end_ = 0, position_ = 0;
    bool active_ = false, shown_ = false;
    std::atomic<bool> cancelled_{false};
    std::vector<std::string> lines_;
};

struct TSkladarLinkSettings {
    // The status of the connection attempt (not owned); none: no window.
    TConnectionStatus* Status = nullptr;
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

    // Connects, takes the WSID the server gives (stored through the shell
    // when it differs), starts the answer port and says it is ready.
    // Raises when the connection is refused, cancelled or fails.
    void ConnectToMainComputer();
    void Disconnect() override;
    void LinkLost(int errorCode, const std::string& text) override;

    std::uint8_t Wsid() const { return wsid_; }
    std::uint16_t AnswerPort() const { return answerPort_; }
    bool AnswerConnected() const;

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
// true when the client is connected now; failure says why not.
bool ReconnectToMainComputer(std::string& failure);
TSkladarNetworkClient* NetworkClient();
bool ConnectedToMainComputer();
bool DisconnectingFromMainComputer();

}  // namespace warehouse
