/*
 * Runs one station computer's link to the main computer over two connections: this client opens
 * one for its requests, and the main computer opens the other, back to this computer's answer
 * port, for what it pushes. Connecting goes in a fixed order: handshake, WSID, answer port
 * listening, accept thread started, then the ready notice. Pushes arrive on the answer thread and
 * reach the handler only as calls posted to the dispatcher. The free functions keep one shared
 * client under g_lock, with the settings it was made with, so a lost link is replaced by a new
 * client object and never repaired in place. The keeper's thread looks at that client at intervals
 * and starts the replacement.
 */
#include "warehouse/exchange/skladar_link.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/base/runtime/log.h"
#include "core/channels/tcp_channel.h"
#include "core/link/link_connect.h"
#include "core/streams/ps_mem_stream.h"
#include "platform/os/system_bus.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/exchange/network_handler.h"

namespace warehouse {

using namespace core;

namespace {

const char* const kClientTag = "NW/CL";
const char* const kThreadTag = "NW/CT";
// The hello's workstation type of the warehouse program.
constexpr std::uint8_t kWarehouseClientKind = 2;

// A count of one with an explicit char keeps a zero byte as a real one-byte string, which a C
// string would lose.
std::string Byte(std::uint8_t b) { return std::string(1, static_cast<char>(b)); }

// A request's Lock and Unlock as a scope.
class THeld {
public:
    // The destructor unlocks on every way out, so a request that throws does not leave the
    // connection locked for the other threads.
    explicit THeld(TNetworkRequestor& r) : r_(r) { r_.Lock(); }
    ~THeld() { r_.Unlock(); }
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;

private:
    TNetworkRequestor& r_;
};

template <class T>
std::string Written(const T& value)
{
    TpsMemStream s;
    value.ExportToStream(s);
    // The bytes are copied with an explicit length, because the stream dies on return and its data
    // may hold zeros.
    return std::string(s.Memory(), static_cast<std::size_t>(s.Size()));
}

}  // namespace

std::string LockedOperationName(const std::string& payload)
{
    // DecodeStreamString reads from pos; the name is the first thing in the payload, so reading
    // starts at 0.
    std::size_t pos = 0;
    return rtl::codec::ToUtf8(DecodeStreamString(payload, pos));
}

std::optional<rtl::TDateTime> ServerClock(const std::string& payload)
{
    // The copy below reads 8 bytes, so a shorter payload must leave here. Longer ones pass, and
    // the bytes after the eighth are ignored.
    if (payload.size() < 8)
        return std::nullopt;
    double value;
    // memcpy, not a pointer cast: the string's bytes carry no promise of alignment for a double.
    std::memcpy(&value, payload.data(), 8);
    // A value no clock can take would set the computer to nonsense.
    if (!std::isfinite(value) || value < 1 || value > 2958465)
        return std::nullopt;
    return rtl::TDateTime(value);
}

std::string LockRefusalText(const std::string& answer)
{
    // Byte 0 is the answer's verdict, so the text starts at 1. The callers rule out an empty
    // answer before coming here.
    std::size_t pos = 1;
    try {
        return rtl::codec::ToUtf8(DecodeStreamString(answer, pos));
    } catch (const std::exception&) {
        // An unreadable text must not turn a refusal into an exception: the lock stays refused,
        // only without a reason to show.
        return {};
    }
}

rtl::TDateTime IComputerClock::Now() { return rtl::Now(); }

bool IComputerClock::Set(rtl::TDateTime local)
{
    // A date-time counts days, so 86400 turns it into seconds; only the fraction of a second is
    // used from this value.
    const double seconds = local.Value() * 86400.0;
    // Rounding can reach a full second: a fraction of 0.9996 gives 1000, which is held at 999 so
    // that the milliseconds never carry into the next second.
    const double ms = std::min(999.0, std::round((seconds - std::floor(seconds)) * 1000.0));
    // The time service takes microseconds: whole seconds times 1000000 plus milliseconds times
    // 1000, so 10 s and 250 ms give 10250000. The widening to 64 bits comes before the
    // multiplication, which would overflow 32 bits.
    const std::int64_t usec =
        static_cast<std::int64_t>(rtl::LocalToTimeT(local)) * 1000000 + static_cast<std::int64_t>(ms) * 1000;
    try {
        os::GetSystemBus().SetSystemTime(usec);
        return true;
    } catch (const std::exception& e) {
        // A failure is logged and returned as false, not thrown, so the caller can still compare
        // the clocks and decide whether to warn.
        core::Log("APP", std::string("Время не установлено: ") + e.what());
        return false;
    }
}

std::uint16_t SkladarAnswerPort(std::uint16_t basePort, std::uint8_t protocolVersion)
{
    // With base port 5000, protocol version 6 gives 5002 and version 5 gives 5001. The version is
    // known only after the handshake, so the port cannot be opened earlier.
    return static_cast<std::uint16_t>(basePort + (protocolVersion >= 6 ? 2 : 1));
}

// ---- the answer thread ----

class TSkladarAnswerThread final : public TAnswerThread {
public:
    // Takes over the channel and the seal of an accepted, proven peer. The settings are copied,
    // while the client, handler, clock and dispatcher are references that must outlive the thread.
    TSkladarAnswerThread(std::unique_ptr<TComChannel> channel, TLinkSeal seal, TSkladarNetworkClient& client,
                         const TSkladarLinkSettings& settings, TNetworkHandler& handler, IComputerClock& clock,
                         rtl::UiDispatcher& dispatcher)
        : TAnswerThread(std::move(channel), std::move(seal)), client_(client), settings_(settings), h_(handler),
          clock_(clock), d_(dispatcher)
    {
    }
    // Stopped here and not left to the base destructor, which runs when this class's members and
    // overrides, used by the running thread, are already gone.
    ~TSkladarAnswerThread() override { Stop(); }

protected:
    std::string LogSource() const override { return kThreadTag; }
    void Log(const std::string& line) override { core::Log(kThreadTag, line); }
    void HandleException(const std::exception& e) override
    {
        // Any error ends this thread for good. The client is told first, so that Usable turns
        // false and the keeper makes a new link.
        core::Log(kThreadTag, std::string("Ошибка при работе с сервером: ") + e.what());
        client_.BackConnectionEnded(e.what());
        Terminate();
    }
    void DoDataExchange(const std::string&) override
    {
        // The window has nothing to answer; the exchange gets its empty
        // answer so that the server does not wait.
        SendAnswer({});
    }
    void HandleDataFromPeer(std::uint8_t, const std::string& payload) override
    {
        if (payload.empty())
            return;
        // Capturing a reference by reference binds to the handler itself, not to the local name,
        // so the posted call stays valid after this method returns. The payload is copied because
        // the call may run later.
        TNetworkHandler& h = h_;
        d_.Post([&h, payload] { h.DataFromPeer(payload); });
    }
    void HandleRequest(const TLinkFrame& r) override
    {
        switch (r.Command) {
        case ncDisconnect:
            // When this client is itself disconnecting, stopping_ is already set and the call
            // changes nothing; otherwise it marks the link as lost.
            client_.BackConnectionEnded("главный компьютер закрыл соединение");
            Terminate();
            break;
        case ncConfigUpdated:
        case ncUpdatingConfig:
        case ncConfigUpdateFailed:
        case ncPumpState:
            break;
        case ncSyncTime:
            SyncTime(r.Payload);
            break;
        case ncLockWorkstation: {
            // Decoded on this thread, before posting: a malformed name then raises here, not
            // inside a call running in the main thread.
            const std::string name = LockedOperationName(r.Payload);
            TNetworkHandler& h = h_;
            d_.Post([&h, name] { h.LockWorkstation(name); });
            break;
        }
        case ncUnlockWorkstation: {
            TNetworkHandler& h = h_;
            d_.Post([&h] { h.UnlockWorkstation(); });
            break;
        }
        default:
            // Commands not listed above are left to the base class. The four that simply break are
            // taken here, so they do not reach it.
            TAnswerThread::HandleRequest(r);
            break;
        }
    }

private:
    void SyncTime(const std::string& payload)
    {
        // The main computer never takes its own clock from itself.
        if (rtl::text::SameText(settings_.ComputerName, settings_.MainComputer))
            return;
        // An unusable value ends the synchronisation quietly: the clock stays as it is and the
        // handler hears nothing.
        const std::optional<rtl::TDateTime> clock = ServerClock(payload);
        if (!clock)
            return;
        const rtl::TDateTime server = *clock;
        const double value = server.Value();
        TNetworkHandler& h = h_;
        // The handler gets true whenever the clock was set, even if it was already right.
        if (clock_.Set(server)) {
            core::Log("APP", "Время компьютера синхронизировано со временем сервера");
            d_.Post([&h] { h.TimeSync(true); });
            return;
        }
        // Days times 86400000 give milliseconds. A gap of exactly 5000 is tolerated in silence and
        // 5001 brings the warning, so a computer without the right to set its clock is not warned
        // over small differences.
        const double diffMs = std::fabs((clock_.Now().Value() - value) * 86400000.0);
        if (std::llround(diffMs) <= 5000)
            return;
        core::Log("APP",
                  "Время сервера отличается от времени компьютера больше чем на 5 секунд, и не удалось его установить "
                  "(возможно, недостаточно прав).");
        d_.Post([&h] { h.TimeSync(false); });
    }

    TSkladarNetworkClient& client_;
    TSkladarLinkSettings settings_;
    TNetworkHandler& h_;
    IComputerClock& clock_;
    rtl::UiDispatcher& d_;
};

// ---- the client ----

TSkladarNetworkClient::TSkladarNetworkClient(TSkladarLinkSettings settings, TNetworkHandler& handler,
                                             IComputerClock& clock, rtl::UiDispatcher& dispatcher)
    : settings_(std::move(settings)), handler_(handler), clock_(clock), dispatcher_(dispatcher)
{
    SetLimits(settings_.Limits);
}

TSkladarNetworkClient::~TSkladarNetworkClient()
{
    // Needed even when Disconnect was never called, for instance when connecting threw: destroying
    // a std::thread that is still joinable ends the process.
    stopping_ = true;
    if (accept_.joinable())
        accept_.join();
    // Taken only after the join. The accept thread locks threadLock_ to hand over the answer
    // thread, so joining it with the lock held could wait forever.
    std::lock_guard<std::mutex> g(threadLock_);
    answerThread_.reset();
}

bool TSkladarNetworkClient::AnswerConnected() const
{
    // The mutex is not declared mutable, so a const method has to cast to lock it; the client's
    // state does not change.
    auto* self = const_cast<TSkladarNetworkClient*>(this);
    std::lock_guard<std::mutex> g(self->threadLock_);
    return answerThread_ && answerThread_->Running();
}

void TSkladarNetworkClient::ConnectToMainComputer()
{
    TLinkConnectSettings c;
    c.Host = settings_.MainComputer;
    c.Port = settings_.BasePort;
    c.ServerKindName = settings_.ShopServer ? "Магазин" : "АЗС";
    c.Key = settings_.Key;
    c.WorkstationType = kWarehouseClientKind;
    c.ConnectMs = settings_.ConnectMs;
    c.BusyPauseMs = settings_.BusyPauseMs;
    c.FailurePauseMs = settings_.FailurePauseMs;
    c.MaxAttempts = settings_.MaxAttempts;
    c.Status = settings_.Status;
    c.Lines = [](const std::string& line) { core::Log(kClientTag, line); };
    c.Cancelled = settings_.Cancelled;
    // A null dispatcher means the main thread's windows are not served while the connection waits,
    // as a reconnection in the middle of an operation requires.
    c.Dispatcher = settings_.ServeWindows ? &dispatcher_ : nullptr;
    // Passed in as the configured WSID and read back as the one the server gave; a difference
    // between the two is what gets stored.
    std::uint8_t wsid = settings_.Wsid;
    ConnectToServer(*this, c, wsid);
    wsid_ = wsid;
    if (wsid_ != settings_.Wsid) {
        // The shell lives in the main thread; a connection made anew in
        // the background hands it the WSID there.
        if (dispatcher_.InMainThread())
            WarehouseShell().StoreWsid(wsid_);
        else
            dispatcher_.Post([wsid] { WarehouseShell().StoreWsid(wsid); });
    }
    TNetworkHandler& h = handler_;
    dispatcher_.Post([&h] { h.ServerConnected(); });

    listener_ = std::make_unique<TServerSocket>();
    // Opened before NotifyReady, so the main computer finds the port listening when it connects
    // back.
    answerPort_ = listener_->Open(SkladarAnswerPort(settings_.BasePort, Welcome().ProtocolVersion), 1,
                                  settings_.AnswerBindAddress);
    // The back-connection: only a peer that proves the station key is
    // taken; any other is dropped and the port keeps waiting.
    accept_ = std::thread([this] {
        // AcceptChannel comes back without a channel when nobody connects, which lets the loop see
        // stopping_ and lets a join finish.
        while (!stopping_) {
            auto channel = listener_->AcceptChannel(1000);
            if (!channel)
                continue;
            try {
                TLinkAcceptor acceptor(std::move(channel), settings_.Key, limits_.HandshakeMs);
                const TLinkHello hello = acceptor.ReadHello();
                // The proof runs only for a hello that was not refused, since the first true
                // condition ends the test. On continue the acceptor goes away and the next peer
                // gets its turn.
                if (!acceptor.RefuseUnfitHello(hello).empty() || !acceptor.Prove(hello)) {
                    core::Log(kThreadTag, "Соединение без ключа станции на порту ответов отвергнуто");
                    continue;
                }
                auto thread = std::make_unique<TSkladarAnswerThread>(acceptor.TakeChannel(), acceptor.Seal(), *this,
                                                                     settings_, handler_, clock_, dispatcher_);
                // The version, client id and limits are set before Start, so the thread never runs
                // with its defaults.
                thread->ProtocolVersion = Welcome().ProtocolVersion;
                thread->ClientId = Welcome().ClientId;
                thread->SetLimits(limits_);
                thread->Start();
                // The lock covers only the handover. Returning ends the accept loop, so a client
                // object takes one back-connection in its life; if that one breaks, a new client
                // is needed.
                std::lock_guard<std::mutex> g(threadLock_);
                answerThread_ = std::move(thread);
                return;
            } catch (const std::exception& e) {
                // An exception from one peer's handshake is logged and the loop goes on, so a
                // broken peer cannot close the port to the main computer.
                core::Log(kThreadTag, std::string("Ошибка при работе с сервером: ") + e.what());
            }
        }
    });
    // The notice goes over the request connection, so it takes its turn under the lock like a
    // request.
    THeld held(*this);
    NotifyReady();
}

void TSkladarNetworkClient::BackConnectionEnded(const std::string& why)
{
    // The exchange lets only the first report through, so a disconnect command followed by a line
    // error is logged once. No lock is taken: this runs on the answer thread, which is destroyed
    // under threadLock_.
    if (stopping_ || backLost_.exchange(true))
        return;
    core::Log(kClientTag, "Связь с главным компьютером потеряна: " + why);
}

void TSkladarNetworkClient::LinkLost(int errorCode, const std::string& text)
{
    core::Log(kClientTag, "Связь с главным компьютером потеряна: " + text);
    TNetworkRequestor::LinkLost(errorCode, text);
}

void TSkladarNetworkClient::Disconnect()
{
    core::Log(kClientTag, "Disconnecting from main computer");
    // The main computer answers a disconnect by ending its back-connection:
    // that is no lost link.
    stopping_ = true;
    {
        // Waits for a request in progress on another thread, so the connection is not closed in
        // the middle of its exchange.
        THeld held(*this);
        TNetworkRequestor::Disconnect();
    }
    stopping_ = true;
    // Joined before the listener is closed, because the accept thread is still using the listener
    // until it ends.
    if (accept_.joinable())
        accept_.join();
    {
        std::lock_guard<std::mutex> g(threadLock_);
        answerThread_.reset();
    }
    if (listener_)
        listener_->Close();
    TNetworkHandler& h = handler_;
    dispatcher_.Post([&h] { h.ServerDisconnected(); });
    core::Log(kClientTag, "Disconnected from main computer");
}

std::string TSkladarNetworkClient::Request(std::uint8_t subCode, const std::string& body)
{
    THeld held(*this);
    // Once the link is lost every request gets its no-answer result: the
    // caller already had the failure that lost it.
    if (!Connected())
        return {};
    try {
        // On the line a request is the group byte, the sub-code byte, then the body; without a
        // body it is just two bytes. An exchange without an answer becomes an empty string, which
        // the callers read as failure.
        return DataExchange(Byte(arShopExchangeEx) + Byte(subCode) + body, settings_.RequestMs).value_or(std::string());
    } catch (const std::exception& e) {
        // The exchange may already have dropped the link itself; the check keeps one loss from
        // being reported twice.
        if (Connected())
            LinkLost(0, e.what());
        throw;
    }
}

data::TWareOpResult TSkladarNetworkClient::ResultOf(const std::string& answer)
{
    if (answer.empty()) {
        // No answer becomes an ordinary failed result, so callers check ok and need no separate
        // case for a lost link.
        data::TWareOpResult r;
        r.ok = false;
        r.errorText = kNoAnswerFromServer;
        return r;
    }
    // The stream is given the answer's own buffer and length; answer outlives it, as both last
    // until the return.
    TReadOnlyMemStream s(answer.data(), static_cast<std::int64_t>(answer.size()));
    return data::TWareOpResult::CreateFromStream(s);
}

data::TWareOpResult TSkladarNetworkClient::PerformWareOp(const data::TWareOp& op)
{
    return ResultOf(Request(seePerformOp, Written(op)));
}

data::TWareOpResult TSkladarNetworkClient::SyncWare(const data::TWareDesc& desc)
{
    return ResultOf(Request(seeSyncWare, Written(desc)));
}

bool TSkladarNetworkClient::PerformAltGroupsOp(const data::TAltGroupsOp& op)
{
    const std::string answer = Request(seePerformAltGroupsOp, Written(op));
    // Only a first byte of 1 means success; an empty answer counts as a refusal.
    return !answer.empty() && answer[0] == 1;
}

bool TSkladarNetworkClient::LockRequest(std::uint8_t subCode, std::int32_t kind, const std::string& reason,
                                        std::string& refusal)
{
    TpsMemStream body;
    body.PutInt(kind);
    body.PutStr(reason);
    const std::string answer = Request(subCode, std::string(body.Memory(), static_cast<std::size_t>(body.Size())));
    // Cleared before any return, so a text from an earlier call never survives. False with an
    // empty refusal therefore means no answer or an unreadable reason.
    refusal.clear();
    if (answer.empty())
        return false;
    if (answer[0] == 1)
        return true;
    refusal = LockRefusalText(answer);
    return false;
}

bool TSkladarNetworkClient::BoolRequest(std::uint8_t subCode)
{
    const std::string answer = Request(subCode, {});
    return !answer.empty() && answer[0] == 1;
}

bool TSkladarNetworkClient::LockWareOperations(std::int32_t kind, const std::string& reason, std::string& refusal)
{
    return LockRequest(seeLockWareOps, kind, reason, refusal);
}

bool TSkladarNetworkClient::UnlockWareOperations() { return BoolRequest(seeUnlockWareOps); }

bool TSkladarNetworkClient::LockWareSells(std::int32_t kind, const std::string& reason, std::string& refusal)
{
    return LockRequest(seeLockWareSells, kind, reason, refusal);
}

bool TSkladarNetworkClient::UnlockWareSells() { return BoolRequest(seeUnlockWareSells); }

// ---- the unit's one client ----

namespace {

// Guards the name, the client pointer, g_last and g_restored. It is not recursive and is held only
// briefly: connecting and disconnecting run outside it.
std::mutex g_lock;
std::string g_mainComputer;
std::shared_ptr<TSkladarNetworkClient> g_client;
// Stays true while a lost link is being made anew; only DisconnectFromMainComputer clears it.
std::atomic<bool> g_connected{false};
std::atomic<bool> g_disconnecting{false};
// What the last connection was made with, for a connection made anew.
struct TLastConnection {
    TSkladarLinkSettings settings;
    TNetworkHandler* handler = nullptr;
    IComputerClock* clock = nullptr;
    rtl::UiDispatcher* dispatcher = nullptr;
};
std::optional<TLastConnection> g_last;
std::function<void()> g_restored;
// One reconnection at a time; another thread's request does not wait for
// it.
std::mutex g_reconnecting;
// The failure of the last connection made anew, none after a success: a
// main computer that stays away is said once, not at every attempt.
std::string g_lastFailure;
// Set while the program lets its link go: an attempt to make it anew gives
// up at its next look.
std::atomic<bool> g_closing{false};

// Takes the client down; what it was made with stays for the next one.
void DropClient()
{
    std::shared_ptr<TSkladarNetworkClient> client;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Moved out under the lock and taken down outside it, because Disconnect joins a thread.
        // From here NetworkClient gives null, while holders of the old pointer keep a disconnected
        // object.
        client = std::move(g_client);
    }
    if (!client)
        return;
    // The earlier value is put back at the end, not plain false, so a take-down inside another
    // does not clear the outer one's flag.
    const bool before = g_disconnecting.exchange(true);
    client->Disconnect();
    client.reset();
    g_disconnecting = before;
}

}  // namespace

void SetMainComputerName(const std::string& name)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_mainComputer = name;
}

std::string MainComputerName()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_mainComputer;
}

void SetLinkRestoredHandler(std::function<void()> restored)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_restored = std::move(restored);
}

void ConnectToMainComputer(const TSkladarLinkSettings& settings, TNetworkHandler& handler, IComputerClock& clock,
                           rtl::UiDispatcher& dispatcher)
{
    TSkladarLinkSettings s = settings;
    // The name set through SetMainComputerName replaces whatever the settings carry.
    s.MainComputer = MainComputerName();
    if (s.MainComputer.empty())
        throw rtl::Exception(kNoMainComputerName);
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Stores the caller's settings, not the copy with the name filled in, so a reconnection
        // reads the current name again. A failed attempt leaves them in place for the next one.
        g_last = TLastConnection{settings, &handler, &clock, &dispatcher};
    }
    // Published only after connecting succeeds. If it throws, this local pointer is the only owner
    // and the half-made client is destroyed on the way out.
    auto client = std::make_shared<TSkladarNetworkClient>(s, handler, clock, dispatcher);
    client->ConnectToMainComputer();
    std::lock_guard<std::mutex> g(g_lock);
    g_client = std::move(client);
    g_connected = true;
}

bool ReconnectToMainComputer(std::string& failure, const std::function<bool()>& cancelled)
{
    // try_to_lock makes a second caller return at once instead of waiting through somebody else's
    // attempt.
    std::unique_lock<std::mutex> one(g_reconnecting, std::try_to_lock);
    if (!one) {
        failure = "связь восстанавливается";
        return false;
    }
    std::optional<TLastConnection> last;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Another thread may have finished the job since the caller saw the loss; then there is
        // nothing to do and the working client is kept.
        if (g_client && g_client->Usable()) return true;
        last = g_last;
    }
    // Never connected (or being taken down): nothing to make anew.
    if (!last || g_disconnecting || g_closing) return false;
    // The lost link's client lets its answer port go before a new one
    // takes it.
    DropClient();
    // A background attempt differs from the first connection: no status window, a single try, and
    // the main thread's windows not served. The handler, clock and dispatcher stay the same.
    TSkladarLinkSettings s = last->settings;
    s.Status = nullptr;
    s.MaxAttempts = 1;
    s.ServeWindows = false;
    s.Cancelled = [cancelled] { return g_closing || (cancelled && cancelled()); };
    try {
        ConnectToMainComputer(s, *last->handler, *last->clock, *last->dispatcher);
    } catch (const std::exception& e) {
        failure = e.what();
        // Only the first failure in a row is logged; the caller gets the text each time.
        // g_reconnecting, held here, also guards g_lastFailure.
        if (g_lastFailure.empty())
            core::Log(kClientTag, std::string("Связь с главным компьютером не восстановлена: ") + e.what());
        g_lastFailure = failure;
        return false;
    }
    g_lastFailure.clear();
    core::Log(kClientTag, "Связь с главным компьютером восстановлена");
    std::function<void()> restored;
    {
        std::lock_guard<std::mutex> g(g_lock);
        restored = g_restored;
    }
    // Posted from a copy taken under g_lock, so the handler runs without that lock and may call
    // this unit's functions.
    if (restored)
        last->dispatcher->Post(restored);
    return true;
}

void DisconnectFromMainComputer()
{
    // An attempt of another thread gives up first, so that nothing connects
    // again behind this disconnect.
    g_closing = true;
    // Waits for a running attempt, which gives up through its Cancelled check of g_closing.
    // Setting the flag after this lock would mean waiting the attempt out.
    std::lock_guard<std::mutex> one(g_reconnecting);
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Without the stored settings neither the keeper nor a direct call can reconnect until
        // ConnectToMainComputer is called again.
        g_last.reset();
    }
    DropClient();
    g_connected = false;
    g_closing = false;
}

std::shared_ptr<TSkladarNetworkClient> NetworkClient()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_client;
}

bool ConnectedToMainComputer() { return g_connected; }
bool DisconnectingFromMainComputer() { return g_disconnecting; }

// ---- the keeper ----

TMainComputerLinkKeeper::TMainComputerLinkKeeper(std::int32_t lookMs) : lookMs_(lookMs)
{
    // Started in the constructor's body, when all the members that Run uses are already
    // initialised.
    thread_ = std::thread([this] { Run(); });
}

TMainComputerLinkKeeper::~TMainComputerLinkKeeper()
{
    {
        // Set under the mutex so that the change cannot fall between the waiting thread's check
        // and its sleep, where the notification would be missed. The join then waits for any
        // attempt in progress.
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void TMainComputerLinkKeeper::Run()
{
    bool lost = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_);
            // Waits before each look, the first included. A stop wakes it at once and ends the
            // thread; a timeout goes on to the check.
            if (cv_.wait_for(g, std::chrono::milliseconds(lookMs_), [this] { return stop_.load(); }))
                return;
        }
        bool everConnected = false;
        {
            // Released before NetworkClient is called, since that function takes the same
            // non-recursive lock.
            std::lock_guard<std::mutex> g(g_lock);
            everConnected = g_last.has_value();
        }
        const std::shared_ptr<TSkladarNetworkClient> client = NetworkClient();
        // A null client with settings stored is a loss too: that is the state after a failed
        // attempt, and it leads to another try.
        if (!everConnected || g_disconnecting || (client && client->Usable())) {
            lost = false;
            continue;
        }
        if (!lost)
            core::Log(kClientTag, "Нет связи с главным компьютером: связь восстанавливается");
        lost = true;
        std::string failure;
        // stop_ is passed as the cancel check, so destroying the keeper also cuts an attempt
        // short. On false, lost stays set and the next round tries again without repeating the log
        // line.
        if (ReconnectToMainComputer(failure, [this] { return stop_.load(); }))
            lost = false;
    }
}

}  // namespace warehouse
