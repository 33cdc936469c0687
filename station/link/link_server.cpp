/*
 * Runs the main workstation's end of the station link: it answers the secondary workstations'
 * requests and pushes states, notices and clock changes back to them. The accept loop gives each
 * incoming socket a handshake thread; a peer that proves the key and is admitted gets an answer
 * thread, which hands its requests to the main thread through the dispatcher. When that client
 * reports ready, a second connection is opened back to it and kept in requestors_ under its WSID.
 * Broadcasts and exchanges copy the shared pointers out under lock_ and then talk to a client in
 * its connection's turn, without that lock. A fault on either connection ends in DropClient, which
 * takes both out of the lists.
 */
#include "station/link/link_server.h"

#include "station/link/record_spool.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "core/base/system/port_numbers.h"
#include "core/channels/tcp_channel.h"
#include "platform/os/socket.h"
#include "platform/rtl/format.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace station {

using namespace core;

namespace {

// A string of length one even for zero: Byte(0) is a single NUL byte, not an empty payload.
std::string Byte(std::uint8_t b) { return std::string(1, static_cast<char>(b)); }

// The main workstation's traces hold the lines of every client's two
// connections: each line begins with the client id of its connection.
core::TLinkTrace WithClientId(const core::TLinkTrace& trace, std::uint32_t clientId)
{
    // An empty trace stays empty. Wrapped, it would look set, and its first line would throw
    // std::bad_function_call.
    if (!trace) return {};
    // The trace and the prefix are copied into the closure, which outlives this call. For client
    // 17 a line "x" becomes "17: x".
    return [trace, prefix = std::to_string(clientId) + ": "](const std::string& line) { trace(prefix + line); };
}

// The double's eight bytes in this machine's own order, copied with memcpy because reading them
// through a cast pointer of another type would be undefined. It carries the clock for ncSyncTime.
std::string DoubleBytes(double value)
{
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    return std::string(bytes, 8);
}

// Folds ASCII a to z byte by byte; the bytes of other UTF-8 letters pass unchanged and so compare
// exactly.
std::string Upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// Two little-endian 32-bit numbers, 260 then 140, so the answer's bytes are 04 01 00 00 8C 00 00
// 00.
std::string DbverAndDsverAnswer()
{
    char bytes[8];
    rtl::PutU32LE(bytes, 260);
    rtl::PutU32LE(bytes + 4, 140);
    return std::string(bytes, 8);
}

// Builds a refusal in the layout that goes with the kind asked for. DoDataExchange uses it both
// when there is no ware operations object and when an operation throws, so the client gets an
// answer it can read in either case.
std::string WareOperationFailure(std::uint8_t kind, const std::string& text)
{
    switch (kind) {
    case seePerformOp:
    case seeSyncWare: {
        // A ware operation result: ok false, the text, no lines, not for
        // want of stock.
        std::string out = Byte(0) + EncodeStreamString(rtl::codec::FromUtf8(text));
        out.append(4, '\0');
        return out + Byte(0);
    }
    // The zero byte is the refusal and the text follows it, since the client's LockWareSells gives
    // its caller a refusal text.
    case seeLockWareOps:
    case seeLockWareSells:
        return Byte(0) + EncodeStreamString(rtl::codec::FromUtf8(text));
    // This kind's failure is an empty answer and the default's a bare zero byte: in both the text
    // is dropped.
    case seeAddWare:
        return {};
    default:
        return Byte(0);
    }
}

// ---- the back-connection to one client ----

// One thread at a time uses a back-connection: it takes the connection's
// turn, writes (and reads an answer), and gives the turn back. A use that
// needs the answer (an exchange, a ping) waits for its turn; a send that
// needs none never waits: while another thread holds the turn (an
// exchange with a slow client, up to its time-out) the send is queued, and
// the holder sends it as it gives the turn back, in the order the sends
// came. So no thread, the main thread above all, waits for a slow client
// it is not itself talking to.
class TClientRequestor : public TNetworkRequestor {
public:
    using TSend = std::function<void(TClientRequestor&)>;
    // Taken obliges the caller to end its use with Give or GiveUp, or every later taker finds the
    // connection busy. Queued means the holder will run the send. Busy comes back when no send was
    // offered, Gone once the client is given up.
    enum class TTurn { Taken, Queued, Busy, Gone };

    ~TClientRequestor() override { Forget(); }

    std::uint8_t Wsid = 0;
    std::uint8_t WorkstationType = 0;
    // The protocol version from the client's hello; the broadcasts compare it to decide which
    // commands this client is sent.
    std::uint8_t Version = 0;
    std::vector<std::string> Kept;  // pump state records last sent; the turn's holder's

    // The connection is open: Cut may shut its socket down from now on.
    void Opened()
    {
        // The socket number is kept apart from connection_, so that Cut need not touch an object
        // the turn's holder is using. A channel that is not TCP leaves it at -1, and Cut then does
        // nothing.
        std::lock_guard<std::mutex> g(socketLock_);
        if (auto* tcp = connection_ ? dynamic_cast<TTcpSocket*>(connection_->Channel()) : nullptr)
            socket_ = tcp->Socket();
    }
    // Waits for the turn; false when the client is given up.
    bool Take()
    {
        std::unique_lock<std::mutex> g(turnLock_);
        turnFree_.wait(g, [this] { return !busy_ || gone_; });
        // Tested before the turn is taken: GiveUp clears busy_ as well, so a waiter it wakes would
        // otherwise start using an abandoned connection.
        if (gone_) return false;
        busy_ = true;
        return true;
    }
    // The turn when it is free; otherwise the send (when there is one) is
    // queued for the holder, or, latest, replaces the one of its kind held
    // for the holder (the pumps' states: only the last of them matter).
    TTurn TryTake(const TSend& later = {}, bool latest = false)
    {
        std::lock_guard<std::mutex> g(turnLock_);
        if (gone_) return TTurn::Gone;
        if (busy_) {
            if (!later) return TTurn::Busy;
            // One slot against a queue: three rounds of pump states during one long exchange leave
            // one send, three notifications leave three.
            if (latest)
                latest_ = later;
            else
                queued_.push_back(later);
            return TTurn::Queued;
        }
        busy_ = true;
        return TTurn::Taken;
    }
    // Gives the turn back after the sends queued meanwhile; the first that
    // fails gives the client up and goes to lost.
    void Give(const std::function<void(const std::exception&)>& lost)
    {
        // Each send runs without turnLock_ but with busy_ still set, so what other threads bring
        // meanwhile joins the queue. The emptiness test and the release of the turn happen under
        // one lock; no send can slip in between them and be left without a holder.
        for (;;) {
            TSend send;
            {
                std::lock_guard<std::mutex> g(turnLock_);
                if (gone_ || (queued_.empty() && !latest_)) {
                    busy_ = false;
                    queued_.clear();
                    latest_ = nullptr;
                    turnFree_.notify_all();
                    return;
                }
                // The queue goes before the latest states: with A and B queued and S in the slot,
                // the client receives A, B, S. A send queued while S waits goes ahead of it too.
                if (!queued_.empty()) {
                    send = std::move(queued_.front());
                    queued_.pop_front();
                } else {
                    send = std::move(latest_);
                    // A moved-from std::function is in an unspecified state, so the slot is
                    // emptied explicitly; otherwise the loop could take it for another send.
                    latest_ = nullptr;
                }
            }
            try {
                send(*this);
            } catch (const std::exception& e) {
                // The client is given up first, so nobody takes the turn while lost runs. lost is
                // called without turnLock_: it leads to DropClient, which calls GiveUp again, and
                // this mutex must not be locked twice by one thread.
                GiveUp();
                lost(e);
                return;
            }
        }
    }
    // No further use: what is queued is dropped, a holder keeps its turn
    // to its end, the waiting takers get none.
    void GiveUp()
    {
        // busy_ is cleared although a holder may still be at work; gone_ is what keeps others out
        // from here on. The holder's own Give then finds gone_ and just returns, and a second
        // GiveUp changes nothing.
        std::lock_guard<std::mutex> g(turnLock_);
        gone_ = true;
        busy_ = false;
        queued_.clear();
        latest_ = nullptr;
        turnFree_.notify_all();
    }
    // Ends the use another thread makes of the connection now (its read or
    // write fails at once) without closing the socket under it.
    void Cut()
    {
        // The lock is held across the shutdown, so Forget cannot finish, and the socket be closed,
        // between the test and the call.
        std::lock_guard<std::mutex> g(socketLock_);
        if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    }
    void Disconnect() override
    {
        // Must come before the base class's Disconnect: once Forget returns, no Cut can reach a
        // number that is about to be released. LinkLost below keeps the same order.
        Forget();
        TNetworkRequestor::Disconnect();
    }
    void LinkLost(int errorCode, const std::string& text) override
    {
        Forget();
        TNetworkRequestor::LinkLost(errorCode, text);
    }

private:
    // The socket is about to be closed: its number may soon name another.
    void Forget()
    {
        std::lock_guard<std::mutex> g(socketLock_);
        socket_ = -1;
    }

    // Guards busy_, gone_, queued_ and latest_. It is held for moments, not during network
    // traffic, which is why TryTake can be called from the main thread.
    std::mutex turnLock_;
    std::condition_variable turnFree_;
    bool busy_ = false;
    // Goes from false to true once and is not reset: a client that comes back gets a new requestor
    // from ClientReady.
    bool gone_ = false;
    std::deque<TSend> queued_;
    TSend latest_;
    // Guards socket_ alone, so that Cut can reach the socket while another thread holds the turn.
    std::mutex socketLock_;
    int socket_ = -1;
};

// ---- one client's answer thread ----

class TServerAnswerThread : public TAnswerThread {
public:
    // The limits are set in the constructor, before Start or Execute, so that the first frame is
    // already read under them.
    TServerAnswerThread(std::unique_ptr<TComChannel> channel, TLinkSeal seal, TRudServer& server)
        : TAnswerThread(std::move(channel), std::move(seal)), server_(server)
    {
        SetLimits(server.Settings().Limits);
    }
    // Ends the thread while the overrides below still exist; after this destructor a running
    // thread's virtual calls would no longer reach them.
    ~TServerAnswerThread() override { Stop(); }
    std::string Peer() const { return PeerAddress(); }

protected:
    std::string LogSource() const override { return "NWSRV"; }
    bool IsServer() const override { return true; }
    std::uint8_t GetServerType() const override { return kStationServerType; }
    void Log(const std::string& line) override { server_.Log(line); }
    void HandleException(const std::exception& e) override { server_.HandleClientError(*this, e); }
    void HandleDisconnect() override
    {
        TAnswerThread::HandleDisconnect();
        // Comes last, and runs in the very thread being removed. RemoveClient therefore moves the
        // object to finished_ instead of destroying it.
        server_.RemoveClient(*this);
    }
    void DoDataExchange(const std::string& payload) override;
    void HandleRequest(const TLinkFrame& request) override;

private:
    // Runs f in the main thread and waits for its result, so f may capture the caller's locals by
    // reference.
    template <class F>
    auto OnMain(F&& f)
    {
        return server_.Dispatcher().Invoke(std::forward<F>(f));
    }
    // Does not wait: f runs when the main thread gets to it, perhaps after this request and even
    // this object are gone. What it needs must be captured by value; the handlers' reference is
    // the exception, since they outlive the posted calls.
    template <class F>
    void Post(F&& f)
    {
        server_.Dispatcher().Post(std::forward<F>(f));
    }
    // No value becomes a single zero byte, so the client that waits for an answer gets one. A
    // value that is an empty string still goes out as an empty answer.
    void AnswerOrZero(const std::optional<std::string>& answer)
    {
        if (answer)
            SendAnswer(*answer);
        else
            SendByteAnswer(0);
    }

    TRudServer& server_;
};

// Sorts an exchange by its first byte: ware operations, spooled records, and everything else for
// the handlers' DataExchange. The workstation number passed on comes from the connection, not from
// the payload.
void TServerAnswerThread::DoDataExchange(const std::string& payload)
{
    const std::uint8_t wsid = PeerWsid;
    // The top bit is masked off, so the code matches with or without 0x80. The cast to an unsigned
    // byte keeps a char above 0x7F from turning negative.
    if (!payload.empty() && (static_cast<std::uint8_t>(payload[0]) & 0x7F) == arShopExchangeEx) {
        // Without a kind byte no failure layout can be chosen, so the answer is empty.
        if (payload.size() < 2) {
            SendAnswer({});
            return;
        }
        const std::uint8_t kind = static_cast<std::uint8_t>(payload[1]);
        std::string answer;
        data::IWareOperations* wares = server_.Wares();
        if (!wares) {
            answer = WareOperationFailure(kind, kWaresNotInitialized);
        } else {
            try {
                // The view into payload, like the captured references, holds because this thread
                // waits inside OnMain until Perform is through.
                answer = OnMain([&] { return wares->Perform(kind, std::string_view(payload).substr(2), wsid); });
            } catch (const std::exception& e) {
                // An operation's exception becomes a refusal in the answer, so a failed ware
                // operation does not count as a fault of the link.
                answer = WareOperationFailure(kind, e.what());
            }
        }
        SendAnswer(answer);
        return;
    }
    // The layout is the code in byte 0, the spool id in bytes 1 to 8, the sequence in 9 to 12 and
    // the record from byte 13. At least one byte of record is required: 14 bytes pass, while 13 go
    // to the ordinary handler below.
    if (!payload.empty() && (static_cast<std::uint8_t>(payload[0]) & 0x7F) == arRecordEvent && payload.size() > 13) {
        server_.SpooledRecord(wsid, rtl::GetU64LE(payload.data() + 1), rtl::GetU32LE(payload.data() + 9),
                              payload.substr(13));
        // Sent after the record has been handled and noted, because the client removes it from its
        // spool on this answer. If SpooledRecord throws, no acceptance goes out and the client
        // keeps the record to send again.
        SendByteAnswer(kLinkAccepted);
        return;
    }
    ILinkHandlers& h = server_.Handlers();
    SendAnswer(OnMain([&] { return h.DataExchange(wsid, payload); }));
}

// Requests that carry an answer use OnMain and hold up this client's thread until the main thread
// has served them; one-way requests are posted, and reading goes on at once.
void TServerAnswerThread::HandleRequest(const TLinkFrame& request)
{
    ILinkHandlers& h = server_.Handlers();
    const std::string& p = request.Payload;
    const std::uint8_t wsid = PeerWsid;
    // An empty payload reads as 0, so the pump commands below are called with number 0 in that
    // case.
    const std::uint8_t first = p.empty() ? 0 : static_cast<std::uint8_t>(p[0]);
    switch (request.Command) {
    case ncNotificationOrAsyncRequest: {
        // A short payload is padded with zeros and a long one cut at four bytes: 05 01 reads as
        // 0x00000105, that is 261.
        std::uint8_t value[4] = {};
        std::memcpy(value, p.data(), std::min<std::size_t>(4, p.size()));
        const std::uint32_t r = rtl::GetU32LE(value);
        Post([&h, wsid, r] { h.Notification(wsid, r); });
        break;
    }
    case ncDataFromPeer:
        if (p.empty()) {
            Log("!!! received empty data from peer");
        } else if ((first & 0x7F) == arDeviceData && p.size() >= 2 && p[1] == 0) {
            // Device data whose second byte is 0 is relayed from this thread without going through
            // the main one. The code byte is cut off since SendDataToPeer is given it separately;
            // the zero byte stays in front, as in SendDeviceData.
            server_.SendToSameComputer(arDeviceData, p.substr(1), wsid);
        } else {
            Post([&h, wsid, p] { h.DataFromPeer(wsid, p); });
        }
        break;
    case ncGetPumpState:
        AnswerOrZero(OnMain([&] { return h.PumpState(first); }));
        break;
    case ncSendChangedPumpStates: {
        // The server's pointer is captured instead of this: the answer thread may have ended by
        // the time the posted call runs. The states are read in the main thread, and records the
        // client already has are not sent again.
        TRudServer* server = &server_;
        Post([server, &h, wsid] { server->SendPumpStatesTo(wsid, h.PumpStateRecords()); });
        break;
    }
    case ncPumpRequest:
        if (p.size() < 2)
            SendByteAnswer(0);
        else
            AnswerOrZero(OnMain([&] { return h.PumpRequest(wsid, p); }));
        break;
    case ncCapturePump:
        AnswerOrZero(OnMain([&] { return h.CapturePump(wsid, first); }));
        break;
    case ncReleasePumpCapture:
        Post([&h, wsid, first] { h.ReleasePumpCapture(wsid, first); });
        break;
    case ncSelectPump:
        if (!p.empty()) {
            // The second byte counts 256: bytes 05 01 give 261, and 05 alone gives 5.
            const std::int32_t value = first + (p.size() >= 2 ? static_cast<std::uint8_t>(p[1]) * 256 : 0);
            Post([&h, wsid, value] { h.SelectPump(wsid, value); });
        }
        break;
    case ncConfigUpdated: {
        std::uint8_t value[4] = {};
        std::memcpy(value, p.data(), std::min<std::size_t>(4, p.size()));
        const std::uint32_t flags = rtl::GetU32LE(value);
        Post([&h, flags] { h.ConfigUpdated(flags); });
        break;
    }
    case ncSendLmState: {
        TRudServer* server = &server_;
        Post([server, &h, wsid] { server->SendLmStateTo(wsid, h.LmStates()); });
        break;
    }
    case ncGetLmState:
        AnswerOrZero(OnMain([&] { return h.LmState(first); }));
        break;
    case ncGetStats:
        SendAnswer(OnMain([&] { return h.SystemState(); }));
        // For versions below 2 the statistics request also counts as the sign of readiness.
        // Repeats do no harm, as ClientReady returns when the client already has a
        // back-connection.
        if (ProtocolVersion < 2) server_.ClientReady(*this);
        break;
    case ncLockEvents:
        SendByteAnswer(kLinkAccepted);
        break;
    case ncSendCCDState: {
        TRudServer* server = &server_;
        // When the handlers have no states to give, nothing is sent.
        Post([server, &h, wsid] {
            if (auto states = h.CcdStates()) server->SendCcdStateTo(wsid, *states);
        });
        break;
    }
    case ncSetClapanStatus:
        if (p.size() >= 3) {
            // Two little-endian bytes for the valve, one for the state: 02 01 01 is valve 258,
            // state 1.
            const std::uint16_t valve = rtl::GetU16LE(p.data());
            const std::uint8_t state = static_cast<std::uint8_t>(p[2]);
            if (const auto after = OnMain([&] { return h.SetValve(valve, state); })) SendByteAnswer(*after);
        }
        break;
    case ncClientReady:
        // Runs in this client's own answer thread, so a slow connection back delays this client's
        // requests and nobody else's.
        server_.ClientReady(*this);
        break;
    case ncGetRudPath:
        // The client compares this folder with its own, as the two must be the same.
        SendAnswer(EncodeStreamString(rtl::codec::FromUtf8(OnMain([&] { return h.ProgramFolder(); }))));
        break;
    case ncGetOutputBlockStatus:
        SendByteAnswer(OnMain([&] { return h.OutputBlocked(); }) ? 1 : 0);
        break;
    case ncGetDbverAndDsver:
        SendAnswer(DbverAndDsverAnswer());
        break;
    case ncUnpinPump:
        Post([&h, wsid, first] { h.UnpinPump(wsid, first); });
        break;
    default:
        TAnswerThread::HandleRequest(request);
        break;
    }
}

// Serves the connection in the caller's thread: Execute is called directly and no thread is
// started. Nothing is checked here, so the peer must already have proved the key. The object is
// not in answerThreads_, and RemoveClient then finds nothing to move to finished_.
void ServeProvedConnection(TRudServer& server, std::unique_ptr<TComChannel> channel, TLinkSeal seal,
                           std::uint8_t peerWsid, std::uint8_t peerType, std::uint8_t protocolVersion)
{
    TServerAnswerThread thread(std::move(channel), std::move(seal), server);
    thread.PeerWsid = peerWsid;
    thread.PeerWorkstationType = peerType;
    thread.ProtocolVersion = protocolVersion;
    thread.Execute();
}

// ---- server ----

TRudServer::TRudServer(TRudServerSettings settings, ILinkHandlers& handlers, rtl::UiDispatcher& dispatcher,
                       data::IWareOperations* wares)
    : settings_(std::move(settings)), handlers_(handlers), dispatcher_(dispatcher), wares_(wares),
      nextClientId_(static_cast<std::uint32_t>(LinkNowMs()))
{
    spools_ = std::make_unique<TSpoolMarks>(settings_.SpoolMarksPath);
    slots_ = std::make_unique<THandshakeSlots>(settings_.Handshakes);
    peerLines_ = std::make_unique<TLogThrottle>(settings_.PeerLinesPerInterval, settings_.PeerLinesIntervalMs);
    // The clock and the port choice are filled in only where the caller left them empty, so a
    // caller can supply its own.
    if (!settings_.Now) settings_.Now = [] { return rtl::Now().Value(); };
    if (!settings_.AnswerPort)
        settings_.AnswerPort = [](std::uint8_t type, std::uint8_t version) -> std::uint16_t {
            // The tests go in this order: kWkstLocalStore has its own port from version 6 on and
            // at version 5 still uses the common one; kWkstShop has its own at any version.
            if (type == kWkstLocalStore && version > 5) return static_cast<std::uint16_t>(SkladarWplClientAnswerPort());
            if (type == kWkstShop) return static_cast<std::uint16_t>(ThirdWplClientAnswerPort());
            return static_cast<std::uint16_t>(RudWplClientAnswerPort());
        };
}

// One thread runs the main thread's exchanges, one after another, each in
// the turn of its client's back-connection. The main thread never waits
// for that turn, so what it serves meanwhile (a client's request, a
// broadcast, the link's tick) goes on beside a slow client's exchange.
class TRudServer::TExchangeThread {
public:
    // One exchange, shared by the waiter and the thread, so a waiter that gives up can leave while
    // work still runs. It ends with done set and either result or error filled in; mutex_ guards
    // all fields but work, which belongs to the thread once queued.
    struct TRecord {
        std::function<std::optional<std::string>()> work;
        std::optional<std::string> result;
        std::exception_ptr error;
        bool done = false;
        bool abandoned = false;
    };

    explicit TExchangeThread(rtl::UiDispatcher& dispatcher) : dispatcher_(dispatcher)
    {
        thread_.Start([this] { Run(); });
    }
    ~TExchangeThread()
    {
        // Without Close first, Run would go on waiting for records and the join would not end.
        Close();
        thread_.Join();
    }
    // The server stops: the exchange under way ends as it does (the stop
    // cuts its connection), those still queued are answered by nobody.
    void Close()
    {
        {
            // The record being run is no longer in queue_, so it is left for Run to complete; the
            // queued ones are finished here with an error. The wake below makes a waiting main
            // thread look at its record again.
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
            for (const std::shared_ptr<TRecord>& r : queue_) {
                r->error = std::make_exception_ptr(rtl::Exception(kNoAnswer));
                r->done = true;
            }
            queue_.clear();
        }
        cv_.notify_all();
        dispatcher_.Wake();
    }
    static constexpr const char* kNoAnswer = "Не пришел ответ по сети";

    void Queue(const std::shared_ptr<TRecord>& record)
    {
        {
            std::lock_guard<std::mutex> g(mutex_);
            // After the stop no thread would take the record, and its waiter would sit out the
            // whole time-out; it is completed with the error at once.
            if (stop_) {
                record->error = std::make_exception_ptr(rtl::Exception(kNoAnswer));
                record->done = true;
                return;
            }
            queue_.push_back(record);
        }
        cv_.notify_all();
    }
    bool Done(const TRecord& record)
    {
        // Taking the lock also makes the thread's last writes visible: once this returns true the
        // thread touches the result and error no more, and the waiter may read them unlocked.
        std::lock_guard<std::mutex> g(mutex_);
        return record.done;
    }
    // The waiter gave up: a record not started yet is dropped unrun.
    void Abandon(TRecord& record)
    {
        // Run looks at the flag as it takes a record. One already running goes on to its end, and
        // its result is freed with the last pointer to it.
        std::lock_guard<std::mutex> g(mutex_);
        record.abandoned = true;
    }

private:
    void Run()
    {
        for (;;) {
            std::shared_ptr<TRecord> record;
            {
                std::unique_lock<std::mutex> g(mutex_);
                cv_.wait(g, [this] { return stop_ || !queue_.empty(); });
                // Tested before the queue is touched, so nothing new starts after the stop.
                if (stop_) return;
                record = std::move(queue_.front());
                queue_.pop_front();
                if (record->abandoned) continue;
            }
            std::optional<std::string> result;
            std::exception_ptr error;
            try {
                // Runs without mutex_, for it can last a client's whole time-out, and the main
                // thread needs the lock for Queue, Done and Abandon meanwhile.
                result = record->work();
            } catch (...) {
                // An exception leaving the thread's body would have nowhere to go. It is kept here
                // and thrown again in the main thread by ExchangeWithClient.
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> g(mutex_);
                record->result = std::move(result);
                record->error = error;
                record->done = true;
            }
            // Comes after done is set, so that the woken waiter finds its record finished.
            dispatcher_.Wake();
        }
    }

    rtl::UiDispatcher& dispatcher_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<TRecord>> queue_;
    bool stop_ = false;
    // Declared last: the lock, the condition and the queue that Run uses exist before the thread
    // starts.
    rtl::TServedThread thread_;
};

TRudServer::~TRudServer() { Stop(); }

void TRudServer::Log(const std::string& line)
{
    // Other threads post the line instead of waiting, so logging under lock_ cannot hang on a main
    // thread that wants the same lock.
    if (dispatcher_.InMainThread()) {
        handlers_.Log(line);
        return;
    }
    // The window is the main thread's; it lives until the calls posted to
    // it have run.
    ILinkHandlers& h = handlers_;
    dispatcher_.Post([&h, line] { h.Log(line); });
}

std::uint16_t TRudServer::Start()
{
    Log("Сервер АЗС запущен");
    listener_ = std::make_unique<TServerSocket>();
    const std::uint16_t port = listener_->Open(settings_.Port, 254, settings_.BindAddress);
    Log("Открытие входящего порта " + std::to_string(port));
    // Cleared before the thread starts: the loop tests it first and, after an earlier Stop, would
    // end at once.
    stopping_ = false;
    acceptThread_.Start([this] { AcceptLoop(); });
    return port;
}

void TRudServer::Stop()
{
    // Set before anything else: the accept loop sees it after at most its 500 ms wait, and
    // ClientReady registers no further client.
    stopping_ = true;
    // What a thread is saying to a client now (an exchange with one that
    // stopped answering) fails at once instead of at its time-out; the
    // free connections are said goodbye to.
    std::vector<std::shared_ptr<TClientRequestor>> requestors;
    {
        // The map is emptied under the lock, but the goodbyes are said after it is released, since
        // they use the network.
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto& [wsid, r] : requestors_) requestors.push_back(r);
        requestors_.clear();
    }
    for (const auto& r : requestors) Retire(r);
    requestors.clear();
    {
        std::shared_ptr<TExchangeThread> thread;
        {
            // The pointer is taken under its lock and closed outside it. If an ExchangeWithClient
            // still waits, it holds the thread too, and the last of the two to let go joins it.
            std::lock_guard<std::mutex> g(exchangeThreadLock_);
            thread.swap(exchangeThread_);
        }
        if (thread) thread->Close();
    }
    // Joined before the handshakes are collected, or the loop could add one after the list was
    // emptied. The slots are then shut down so that silent peers do not make the joins wait for
    // their time-outs.
    acceptThread_.Join();
    slots_->ShutdownAll();
    ReapHandshakes(true);
    LogHeldLines(true);
    std::list<std::shared_ptr<TServerAnswerThread>> threads;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // Done once the handshakes are over, because each of them may still add an answer thread.
        threads.swap(answerThreads_);
        threads.splice(threads.end(), finished_);
    }
    // All are told to end before the first is joined, so they finish side by side, not one after
    // another.
    for (auto& t : threads) t->Terminate();
    // Each joins its thread, serving the dispatcher in the main thread
    // while the thread's request waits there.
    threads.clear();
    // A client that was getting ready as the server stopped.
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto& [wsid, r] : requestors_) requestors.push_back(r);
        requestors_.clear();
    }
    for (const auto& r : requestors) Retire(r);
    // The accept loop uses the listener, so it is closed after that thread was joined.
    if (listener_) listener_->Close();
    listener_.reset();
}

// The thread sets done as its last step, so ReapHandshakes joins one that is about to end without
// a real wait. It is atomic because the accept loop reads it without a lock the thread shares.
struct TRudServer::THandshakeThread {
    rtl::TServedThread thread;
    std::atomic<bool> done{false};
};

void TRudServer::AcceptLoop()
{
    while (!stopping_) {
        Reap();
        ReapHandshakes(false);
        LogHeldLines(false);
        int fd = -1;
        try {
            // Waits at most 500 ms and gives a negative number when nobody came, so the clearing
            // up above runs about twice a second even on a quiet port.
            fd = listener_->AcceptSocket(500);
        } catch (const std::exception& e) {
            Log(std::string("ОШИБКА: ") + e.what());
            return;
        }
        if (fd < 0) continue;
        auto channel = TTcpSocket::CreateWithSocket(fd);
        const std::string peer = channel->PeerAddress();
        std::uint32_t address = 0;
        std::uint16_t peerPort = 0;
        os::PeerAddress(fd, address, peerPort);
        LogPeer(address, "Входящее соединение [" + peer + "]");
        // Never refused at accept: an old handshake that has not proved the
        // key gives its slot up instead, so that silent sockets cannot keep
        // the workstations out.
        const THandshakeSlots::TEntry entry = slots_->Enter(fd, address);
        if (entry.EvictionsToLog > 0)
            Log(rtl::Format("Слишком много незавершённых соединений от [%s]: %d из них уступили место новым",
                            {os::FormatIPv4(entry.EvictedAddress), static_cast<std::int64_t>(entry.EvictionsToLog)}));
        auto thread = std::make_unique<THandshakeThread>();
        THandshakeThread* t = thread.get();
        // Ownership crosses to the thread as a raw pointer, as a closure holding a unique_ptr
        // could not be copied. The thread's body wraps it again first thing; if Start throws, the
        // catch below still owns it and deletes it.
        TComChannel* raw = channel.release();
        try {
            t->thread.Start([this, t, raw, slot = entry.Id, address, peer] {
                Handshake(std::unique_ptr<TComChannel>(raw), slot, address, peer);
                t->done = true;
            });
        } catch (const std::exception& e) {
            // The slot is left before the channel is deleted, so that no one shuts down a number
            // already closed.
            slots_->Leave(entry.Id);
            delete raw;
            LogPeer(address, std::string("ошибка при обработке входящего соединения: ") + e.what());
            continue;
        }
        // The thread may be finished before it is listed; the next round of the loop then collects
        // it.
        std::lock_guard<std::mutex> g(handshakeLock_);
        handshakes_.push_back(std::move(thread));
    }
}

void TRudServer::ReapHandshakes(bool all)
{
    std::list<std::unique_ptr<THandshakeThread>> finished;
    {
        std::lock_guard<std::mutex> g(handshakeLock_);
        for (auto it = handshakes_.begin(); it != handshakes_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = handshakes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined without handshakeLock_, since with all set a handshake may still be running and the
    // wait be a long one.
    for (auto& t : finished) t->thread.Join();
}

void TRudServer::LogPeer(std::uint32_t address, const std::string& line)
{
    // Lines the throttle turns away are counted for their address and appear later as one summary
    // from LogHeldLines.
    if (peerLines_->Admit(address)) Log(line);
}

void TRudServer::LogHeldLines(bool all)
{
    // With all set, addresses whose interval is not over are summed up too. The interval is shown
    // in whole seconds: 60000 ms gives 60.
    for (const TLogThrottle::TSummary& s : peerLines_->TakeDue(all))
        Log(rtl::Format("Слишком много входящих соединений от [%s]: за %d с не записано сообщений о них: %d",
                        {os::FormatIPv4(s.Address), peerLines_->IntervalMs() / 1000, static_cast<std::int64_t>(s.Held)}));
    if (all)
        if (const std::size_t evicted = slots_->TakeUnloggedEvictions(); evicted > 0)
            Log(rtl::Format("Ещё %d незавершённых соединений уступили место новым", {static_cast<std::int64_t>(evicted)}));
}

void TRudServer::Handshake(std::unique_ptr<TComChannel> channel, THandshakeSlots::TId slot, std::uint32_t address,
                           std::string peer)
{
    try {
        TLinkAcceptor acceptor(std::move(channel), settings_.Key, settings_.HandshakeMs);
        // Leaves the slots before the acceptor closes the socket, so Stop
        // never shuts down a number the system gave to another socket since.
        struct Leave {
            THandshakeSlots& slots;
            THandshakeSlots::TId slot;
            ~Leave() { slots.Leave(slot); }
        } leave{*slots_, slot};
        // The hello is checked for fitness before the key is proved, and admission is looked at
        // last, so a peer without the key learns nothing about free numbers or denials.
        const TLinkHello hello = acceptor.ReadHello();
        if (const auto reason = acceptor.RefuseUnfitHello(hello); !reason.empty()) {
            LogPeer(address, "Отказ в соединении с [" + peer + "]: " + reason);
        } else if (!acceptor.Prove(hello)) {
            LogPeer(address, "Отказ в соединении с [" + peer + "]: " + kLinkWrongKeyReason);
        } else {
            // From here on the slot is no longer one of the unproved handshakes that give way to
            // newcomers.
            slots_->Proved(slot);
            TAdmission admission;
            {
                // Held from Admit until the thread is listed, so that two handshakes cannot be
                // given the same free number. Admit locks it again, which is why the mutex is
                // recursive.
                std::lock_guard<std::recursive_mutex> g(lock_);
                admission = Admit(hello, peer);
                if (admission.Refusal.empty() && admission.Failure.empty()) {
                    // The answer thread owns the socket from here on.
                    slots_->Leave(slot);
                    auto thread =
                        std::make_shared<TServerAnswerThread>(acceptor.TakeChannel(), acceptor.Seal(), *this);
                    thread->ProtocolVersion = hello.Version;
                    // A client that resumes keeps its id, and with it the prefix of its trace
                    // lines.
                    if (hello.Resume) {
                        thread->ClientId = hello.ResumeClientId;
                    } else {
                        // Zero is skipped when the counter wraps: after 4294967295 comes 1.
                        if (++nextClientId_ == 0) ++nextClientId_;
                        thread->ClientId = nextClientId_;
                    }
                    thread->PeerWsid = admission.Wsid;
                    thread->PeerWorkstationType = hello.WorkstationType;
                    thread->SetTrace(WithClientId(settings_.AnswerTrace, thread->ClientId));
                    // Every field is set and the thread listed before it starts, for it reads them
                    // without a lock and looks itself up in the list when it ends.
                    answerThreads_.push_back(thread);
                    thread->Start();
                }
            }
            // The refusal's words go out without the lock: a peer slow to
            // take them holds nobody else.
            if (!admission.Refusal.empty()) {
                Log("Отказ в соединении с [" + peer + "]: " + admission.Refusal);
                acceptor.Refuse(admission.Refusal);
            } else if (!admission.Failure.empty()) {
                // A failure is logged here and, unlike a refusal, not put into words for the peer.
                Log("ошибка при обработке входящего соединения: " + admission.Failure);
            }
        }
    } catch (const std::exception& e) {
        LogPeer(address, std::string("ошибка при обработке входящего соединения: ") + e.what());
    }
    // Covers a fault before the guard above exists, such as one in the acceptor's constructor. On
    // the other paths the slot has been left already, so leaving twice must be harmless.
    slots_->Leave(slot);
}

TRudServer::TAdmission TRudServer::Admit(const TLinkHello& hello, const std::string& peer)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    TAdmission result;
    result.Wsid = hello.Wsid;
    // Zero asks for a number. With rows 1 and 2 configured and 3 connected the client gets 4.
    if (result.Wsid == 0) {
        // The lowest number no workstation row, back-connection or
        // connected client holds; 0 when none is free.
        for (int n = 1; n <= 255; ++n) {
            const auto w = static_cast<std::uint8_t>(n);
            const bool taken =
                std::any_of(settings_.Workstations.begin(), settings_.Workstations.end(),
                            [w](const TWsInfo& i) { return i.Wsid == w; }) ||
                requestors_.count(w) ||
                std::any_of(answerThreads_.begin(), answerThreads_.end(), [w](const auto& t) { return t->PeerWsid == w; });
            if (!taken) {
                result.Wsid = w;
                break;
            }
        }
    }
    // A repeat is the same number and the same type with its thread still running. An ended thread
    // that waits to be collected does not keep its workstation out, and another type under the
    // same number passes.
    for (const auto& t : answerThreads_)
        if (t->PeerWsid == result.Wsid && t->PeerWorkstationType == hello.WorkstationType && t->Running()) {
            result.Failure = "Ошибка: попытка повторного соединения от [" + peer + "]";
            return result;
        }
    if (powerState_ == 2 || powerState_ == 3) {
        result.Refusal = "пониженное состояние электропитания сервера";
        return result;
    }
    // Tested last, so a repeated connection is reported as a failure even while new ones are
    // denied.
    if (deny_) result.Refusal = "новые соединения запрещены (" + denyReason_ + ")";
    return result;
}

void TRudServer::DenyConnections(const std::string& reason)
{
    // Takes effect in Admit, for newcomers; the clients already connected stay.
    std::lock_guard<std::recursive_mutex> g(lock_);
    deny_ = true;
    denyReason_ = reason;
    if (!reason.empty()) Log("Запрещение новых соединений: " + reason);
}

void TRudServer::AllowConnections()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (deny_) Log("Разрешение новых соединений");
    deny_ = false;
}

void TRudServer::Reap()
{
    std::list<std::shared_ptr<TServerAnswerThread>> done;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto it = finished_.begin(); it != finished_.end();) {
            // Threads still running stay in the list for a later round, so the accept loop does
            // not wait for them.
            if (!(*it)->Running()) {
                done.push_back(*it);
                it = finished_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The last pointers go here, outside lock_: the destructor joins the thread, which may need
    // that lock to finish.
    done.clear();
}

// A record already noted is not handled again, yet the caller still acknowledges it, so that the
// client can drop it from its spool.
void TRudServer::SpooledRecord(std::uint8_t wsid, std::uint64_t spoolId, std::uint32_t sequence,
                               const std::string& record)
{
    // One answer thread a workstation: records of one spool come in order.
    if (spools_->Stored(wsid, spoolId, sequence)) return;
    ILinkHandlers& h = handlers_;
    dispatcher_.Invoke([&] { h.RecordEvent(wsid, record); });
    // Noted after the handler is through. An exception or a stop in between means the record comes
    // again, whereas noting it first could lose it.
    spools_->Note(wsid, spoolId, sequence);
}

// ---- clients ----

std::size_t TRudServer::AnswerThreadCount()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return answerThreads_.size();
}

// A copy of the pointers, so callers can talk to the clients without lock_. A client dropped
// meanwhile stays alive through its pointer and answers TryTake with Gone.
std::vector<std::shared_ptr<TClientRequestor>> TRudServer::Requestors()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<std::shared_ptr<TClientRequestor>> all;
    all.reserve(requestors_.size());
    for (const auto& [wsid, r] : requestors_) all.push_back(r);
    return all;
}

std::shared_ptr<TClientRequestor> TRudServer::FindRequestor(std::uint8_t wsid)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const auto it = requestors_.find(wsid);
    return it == requestors_.end() ? nullptr : it->second;
}

void TRudServer::Retire(const std::shared_ptr<TClientRequestor>& requestor)
{
    // Called without a send, so a held turn gives Busy and nothing is queued. With the turn in
    // hand the connection is idle and can be closed properly from this thread; otherwise it
    // belongs to its holder, and cutting the socket makes the holder's use fail.
    if (requestor->TryTake() == TClientRequestor::TTurn::Taken) {
        requestor->GiveUp();
        requestor->Disconnect();
    } else {
        requestor->GiveUp();
        requestor->Cut();
    }
}

void TRudServer::PingFreeClients()
{
    std::vector<std::pair<std::uint8_t, std::string>> lost;
    for (const auto& r : Requestors()) {
        // A connection in use is passed over: its user will notice by itself if the client is
        // dead.
        if (r->TryTake() != TClientRequestor::TTurn::Taken) continue;
        bool answered = false;
        // The text for a ping that returns false; one that throws replaces it with its own.
        std::string fault = "Ошибка посылки PING клиенту";
        try {
            answered = r->Ping();
        } catch (const std::exception& e) {
            fault = e.what();
        }
        if (answered) {
            r->Give([this, wsid = r->Wsid](const std::exception& e) { LinkLostToClient(wsid, e); });
        } else {
            r->GiveUp();
            // The losses are gathered and the clients dropped after the round, so one dead client
            // does not keep the others from being pinged.
            lost.emplace_back(r->Wsid, fault);
        }
    }
    for (const auto& [wsid, text] : lost) LinkLostToClient(wsid, rtl::Exception(text));
}

void TRudServer::PingClients()
{
    // Any other thread may wait and pings directly. Callers must not hold lock_: the ping thread
    // needs it for its list.
    if (!dispatcher_.InMainThread()) {
        PingFreeClients();
        return;
    }
    // A client that stopped answering keeps its ping waiting for the whole
    // time-out: the main thread serves meanwhile.
    rtl::TServedThread pings;
    pings.Start([this] {
        try {
            PingFreeClients();
        } catch (const std::exception& e) {
            Log(std::string("ОШИБКА: ") + e.what());
        }
    });
    // The join serves the dispatcher, so posted calls can run inside this one, and the caller's
    // view of the clients may be out of date afterwards.
    pings.Join();
}

bool TRudServer::IsWorkstationConnected(std::uint8_t wsid)
{
    // The ping drops a dead client before the look-up, so the answer may take as long as a ping's
    // time-out.
    PingClients();
    std::lock_guard<std::recursive_mutex> g(lock_);
    return requestors_.count(wsid) != 0;
}

bool TRudServer::HasConnections()
{
    PingClients();
    // Counts answer threads, so a client that was admitted but has no back-connection yet is
    // included.
    return AnswerThreadCount() != 0;
}

std::int32_t TRudServer::ClientType(std::uint8_t wsid)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const auto it = requestors_.find(wsid);
    // The type is an unsigned byte, so -1 cannot be mistaken for one.
    return it == requestors_.end() ? -1 : it->second->WorkstationType;
}

void TRudServer::RemoveClient(TServerAnswerThread& thread)
{
    const std::uint8_t wsid = thread.PeerWsid;
    std::shared_ptr<TClientRequestor> requestor;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto it = answerThreads_.begin(); it != answerThreads_.end(); ++it)
            if (it->get() == &thread) {
                // Listed as finished before it is erased, so the object keeps an owner while its
                // own thread is running this method. Reap destroys it later from the accept loop.
                finished_.push_back(*it);
                answerThreads_.erase(it);
                break;
            }
        if (auto it = requestors_.find(wsid); it != requestors_.end()) {
            requestor = std::move(it->second);
            requestors_.erase(it);
        }
    }
    // Done outside lock_, because a free connection is closed with a goodbye over the network.
    if (requestor) Retire(requestor);
    ILinkHandlers& h = handlers_;
    dispatcher_.Post([&h, wsid] { h.ClientDisconnected(wsid); });
}

void TRudServer::DropClient(std::uint8_t wsid)
{
    std::shared_ptr<TClientRequestor> requestor;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto it = answerThreads_.begin(); it != answerThreads_.end(); ++it)
            if ((*it)->PeerWsid == wsid) {
                (*it)->Terminate();
                finished_.push_back(*it);
                answerThreads_.erase(it);
                break;
            }
        if (auto it = requestors_.find(wsid); it != requestors_.end()) {
            requestor = std::move(it->second);
            requestors_.erase(it);
        }
    }
    // Its connection failed: whoever still uses it fails too, now.
    if (requestor) {
        requestor->GiveUp();
        requestor->Cut();
    }
    ILinkHandlers& h = handlers_;
    // Both calls are in one posted function, so the captures are free before the handlers hear of
    // the loss.
    dispatcher_.Post([&h, wsid] {
        h.ReleaseCaptures(wsid);
        h.ClientLinkLost(wsid);
    });
}

// For faults on the back-connection; HandleClientError is its counterpart for the answer side.
// Both log and then drop the client.
void TRudServer::LinkLostToClient(std::uint8_t wsid, const std::exception& e)
{
    Log("Потеря связи с клиентом " + std::to_string(wsid) + " ввиду ошибки: " + e.what());
    DropClient(wsid);
}

void TRudServer::HandleClientError(TServerAnswerThread& thread, const std::exception& e)
{
    Log("Ошибка при работе с дополнительным рабочим местом " + std::to_string(thread.PeerWsid) + ": " + e.what());
    DropClient(thread.PeerWsid);
}

// Opens the back-connection and registers it. The look-up is made twice, before and after
// connecting, because lock_ is not held while the connection is being opened, which can take
// BackConnectMs.
void TRudServer::ClientReady(TServerAnswerThread& thread)
{
    const std::uint8_t wsid = thread.PeerWsid;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (requestors_.count(wsid)) return;
    }
    auto requestor = std::make_shared<TClientRequestor>();
    requestor->Wsid = wsid;
    requestor->WorkstationType = thread.PeerWorkstationType;
    requestor->Version = thread.ProtocolVersion;
    requestor->SetTrace(WithClientId(settings_.RequestTrace, thread.ClientId));
    const std::string host = thread.Peer();
    auto socket = std::make_unique<TClientSocket>();
    socket->connect(host, settings_.AnswerPort(thread.PeerWorkstationType, thread.ProtocolVersion),
                    settings_.BackConnectMs);
    std::uint8_t ownWsid = 0;
    const auto open = requestor->Open(std::move(socket), ownWsid, kWkstStation, settings_.Key, settings_.BackConnectMs);
    if (open.Outcome != TLinkOpenResult::Accepted) throw rtl::Exception("Не удалось соединиться с клиентом");
    // Comes before the requestor is registered, so that whoever finds it in the map can already
    // cut it.
    requestor->Opened();
    requestor->SetHost(host);
    const std::uint8_t version = requestor->Welcome().ProtocolVersion;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // A stop that came meanwhile has retired the others already.
        if (stopping_ || requestors_.count(wsid)) {
            // Not in the map yet, so no other thread has it and it can be closed without taking
            // its turn.
            requestor->Disconnect();
            return;
        }
        requestors_[wsid] = requestor;
    }
    ILinkHandlers& h = handlers_;
    dispatcher_.Post([&h, wsid, version] { h.ClientConnected(wsid, version); });
    // From version 9 on the client gets the clock at once. It goes through ForEachRequestor
    // because the connection is now registered and a broadcast may already be using it.
    if (requestor->Version > 8) {
        const std::string now = DoubleBytes(settings_.Now());
        ForEachRequestor([wsid](const TClientRequestor& r) { return r.Wsid == wsid; },
                         [now](TClientRequestor& r) { r.SendRequest(ncSyncTime, now); });
    }
}

// ---- broadcasts ----

void TRudServer::ForEachRequestor(const std::function<bool(const TClientRequestor&)>& which, const Visit& visit,
                                  bool passOn, bool latest)
{
    // Offers the visit to each client that which accepts. A busy connection queues it, so the
    // visit may run later in another thread and must own its data. Without passOn a fault costs
    // that client alone and the round goes on.
    std::vector<std::pair<std::uint8_t, std::string>> lost;
    for (const auto& r : Requestors()) {
        if (!which(*r)) continue;
        const std::uint8_t wsid = r->Wsid;
        // Queued or gone, there is nothing more to do here. A fault in a queued visit goes to the
        // holder's lost function, even when passOn is set.
        if (r->TryTake(visit, latest) != TClientRequestor::TTurn::Taken) continue;
        try {
            visit(*r);
        } catch (const std::exception& e) {
            if (passOn) {
                // With passOn the first fault ends the round and reaches the caller. The turn is
                // given back before that, or the next user would wait for it without end.
                r->Give([this, wsid](const std::exception& later) { LinkLostToClient(wsid, later); });
                throw;
            }
            r->GiveUp();
            lost.emplace_back(wsid, e.what());
            continue;
        }
        r->Give([this, wsid](const std::exception& e) { LinkLostToClient(wsid, e); });
    }
    for (const auto& [wsid, text] : lost) LinkLostToClient(wsid, rtl::Exception(text));
}

std::string TRudServer::ComputerOf(std::uint8_t wsid) const
{
    // Zero is the main workstation itself. An unknown number gives an empty name, which
    // SendToSameComputer takes for no match.
    if (wsid == 0) return settings_.ComputerName;
    for (const auto& w : settings_.Workstations)
        if (w.Wsid == wsid) return w.ComputerName;
    return {};
}

// The visits below own what they send (copies): a connection in use gets
// them after its user is through.

void TRudServer::NotifyOthers(TAppRequest request, std::uint8_t origin)
{
    ForEachRequestor([origin](const TClientRequestor& r) { return r.Wsid != origin; },
                     [request](TClientRequestor& r) { r.SendNotification(request); });
}

void TRudServer::SendToOthers(TAppRequest request, const std::string& data, std::uint8_t origin)
{
    // The final true passes a fault on to the caller instead of dropping the client here.
    ForEachRequestor([origin](const TClientRequestor& r) { return r.Wsid != origin; },
                     [request, data](TClientRequestor& r) { r.SendDataToPeer(request, data); }, true);
}

void TRudServer::SendToSameComputer(TAppRequest request, const std::string& data, std::uint8_t origin)
{
    const std::string computer = Upper(ComputerOf(origin));
    ForEachRequestor(
        [&](const TClientRequestor& r) {
            // This filter may capture by reference, because it is called during the round alone;
            // the visit may outlive it and copies.
            if (r.Wsid == origin) return false;
            const std::string other = ComputerOf(r.Wsid);
            return !other.empty() && Upper(other) == computer;
        },
        [request, data](TClientRequestor& r) { r.SendDataToPeer(request, data); }, true);
}

void TRudServer::SendDeviceData(const std::string& text, std::uint8_t origin)
{
    SendToSameComputer(arDeviceData, Byte(0) + EncodeStreamString(rtl::codec::FromUtf8(text)), origin);
}

void TRudServer::SendDataFromPeer(const void* record, std::size_t size, std::uint8_t originWsid)
{
    // The origin's number goes in front; the record is copied by size, so zero bytes inside it
    // survive.
    const std::string data = Byte(originWsid) + std::string(static_cast<const char*>(record), size);
    ForEachRequestor([originWsid](const TClientRequestor& r) { return r.Wsid != originWsid; },
                     [data](TClientRequestor& r) { r.SendDataToPeer(arDataEventNotification, data); });
}

void TRudServer::SyncClientsTime()
{
    const std::string now = DoubleBytes(settings_.Now());
    ForEachRequestor([](const TClientRequestor& r) { return r.Version > 8; },
                     [now](TClientRequestor& r) { r.SendRequest(ncSyncTime, now); });
}

void TRudServer::BroadcastFinalCashRemainder(std::uint8_t origin)
{
    std::vector<std::uint8_t> targets;
    {
        // The numbers are collected first, for the exchanges below wait for answers and can remove
        // clients from the map.
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (const auto& [wsid, r] : requestors_)
            if (r->Wsid != origin && r->WorkstationType != kWkstNoCashRemainder) targets.push_back(wsid);
    }
    for (const std::uint8_t wsid : targets) {
        try {
            // One client after another, each answer waited for and then ignored; two silent
            // clients cost two time-outs.
            ExchangeWithClient(wsid, Byte(arUpdateFinalCashRemainder), TNetworkRequestor::kAnswerTimeoutMs);
        } catch (const std::exception& e) {
            LinkLostToClient(wsid, e);
        }
    }
}

std::shared_ptr<TRudServer::TExchangeThread> TRudServer::ExchangeThread()
{
    std::lock_guard<std::mutex> g(exchangeThreadLock_);
    // Made on first use, and again if needed after Stop has taken the old one.
    if (!exchangeThread_) exchangeThread_ = std::make_shared<TExchangeThread>(dispatcher_);
    return exchangeThread_;
}

namespace {

constexpr std::int32_t kReadOutlastsWaitMs = 5000;

}  // namespace

std::optional<std::string> TRudServer::ExchangeWithClient(std::uint8_t wsid, const std::string& data,
                                                          std::int32_t timeoutMs)
{
    if (timeoutMs < 0) timeoutMs = TNetworkRequestor::kAnswerTimeoutMs;
    // From the main thread its wait gives a frozen client up, with its text;
    // the read of the answer waits a little longer, so that it does not
    // end the exchange first with its own (the stop cuts it anyway).
    const bool main = dispatcher_.InMainThread();
    // With a wait of 10000 ms the main thread gives up after 10100 and the read after 15000, so
    // the wait's text is the one the caller sees.
    const std::int32_t readMs = main ? timeoutMs + kReadOutlastsWaitMs : timeoutMs;
    // Everything is captured by value, as an abandoned exchange may still be running after this
    // call has returned.
    auto plain = [this, wsid, data, readMs]() -> std::optional<std::string> {
        const std::shared_ptr<TClientRequestor> r = FindRequestor(wsid);
        // Given up meanwhile: as if it had never been connected.
        if (!r || exchangesEnded_ || !r->Take()) return std::nullopt;
        std::optional<std::string> answer;
        try {
            answer = r->DataExchange(data, readMs);
        } catch (...) {
            // The caller drops the client; what was queued for it goes too.
            r->GiveUp();
            throw;
        }
        // Sends what was queued during the exchange; a fault there drops the client but leaves the
        // answer valid.
        r->Give([this, wsid](const std::exception& e) { LinkLostToClient(wsid, e); });
        return answer;
    };
    if (!main) return plain();
    // Spares a client that is not connected the queue, and the thread its creation.
    if (stopping_ || exchangesEnded_ || !FindRequestor(wsid)) return std::nullopt;
    // Held here too: a Stop served while this waits leaves it its thread.
    const std::shared_ptr<TExchangeThread> thread = ExchangeThread();
    auto record = std::make_shared<TExchangeThread::TRecord>();
    record->work = std::move(plain);
    thread->Queue(record);
    // Serves the dispatcher while waiting, so other calls can run inside this one. The time spent
    // behind earlier exchanges in the queue counts too.
    if (!dispatcher_.WaitUntil([&] { return thread->Done(*record); }, timeoutMs + 100)) {
        thread->Abandon(*record);
        throw rtl::Exception(TExchangeThread::kNoAnswer);
    }
    if (record->error) std::rethrow_exception(record->error);
    return std::move(record->result);
}

void TRudServer::EndExchanges()
{
    // Set before the round: an exchange that starts later sees the flag, and one already holding
    // its turn is found busy and cut below.
    exchangesEnded_ = true;
    for (const auto& r : Requestors()) {
        const TClientRequestor::TTurn turn = r->TryTake();
        if (turn == TClientRequestor::TTurn::Busy)
            r->Cut();
        else if (turn == TClientRequestor::TTurn::Taken)
            r->Give([this, wsid = r->Wsid](const std::exception& e) { LinkLostToClient(wsid, e); });
    }
}

namespace {

void SendChangedPumpStates(TClientRequestor& r, const std::vector<std::string>& records)
{
    // A changed number of records forgets all that was sent: going from 4 to 5 sends all five. An
    // empty record equals a forgotten one and is not sent.
    if (r.Kept.size() != records.size()) r.Kept.assign(records.size(), std::string());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Whole records compared: a change that happens to keep a checksum
        // still reaches the client.
        if (r.Kept[i] == records[i]) continue;
        r.SendRequest(ncPumpState, records[i]);
        // Kept after the send, so a record whose sending threw does not count as delivered.
        r.Kept[i] = records[i];
    }
}

}  // namespace

// A client whose connection is in use gets the latest states only, after
// that use, compared with what it got last: the tick's rounds meanwhile do
// not pile up.
void TRudServer::BroadcastPumpStates(const std::vector<std::string>& records)
{
    // An empty list would wipe what each client is known to have and make the next round send
    // everything again.
    if (records.empty()) return;
    ForEachRequestor([](const TClientRequestor&) { return true; },
                     [records](TClientRequestor& r) { SendChangedPumpStates(r, records); }, false, true);
}

void TRudServer::SendPumpStatesTo(std::uint8_t wsid, const std::vector<std::string>& records)
{
    // Shares the single slot with the broadcast: on a busy connection the later of the two
    // replaces the earlier.
    ForEachRequestor([wsid](const TClientRequestor& r) { return r.Wsid == wsid; },
                     [records](TClientRequestor& r) { SendChangedPumpStates(r, records); }, false, true);
}

void TRudServer::SendLmStateTo(std::uint8_t wsid, const std::string& states)
{
    // Queued in order on a busy connection, not replaced by a newer one as the pump states are.
    ForEachRequestor([wsid](const TClientRequestor& r) { return r.Wsid == wsid; },
                     [states](TClientRequestor& r) { r.SendRequest(ncLmState, states); });
}

void TRudServer::SendCcdStateTo(std::uint8_t wsid, const std::string& states)
{
    ForEachRequestor([wsid](const TClientRequestor& r) { return r.Wsid == wsid; },
                     [states](TClientRequestor& r) { r.SendRequest(ncCCDState, states); });
}

void TRudServer::BroadcastUpdatingConfig()
{
    ForEachRequestor([](const TClientRequestor&) { return true; },
                     [](TClientRequestor& r) { r.SendRequest(ncUpdatingConfig); });
}

void TRudServer::BroadcastConfigUpdated(std::uint32_t flags)
{
    char bytes[4];
    // Written byte by byte in little-endian order: flags 258 go out as 02 01 00 00.
    rtl::PutU32LE(bytes, flags);
    const std::string payload(bytes, 4);
    ForEachRequestor([](const TClientRequestor&) { return true; },
                     [payload](TClientRequestor& r) { r.SendRequest(ncConfigUpdated, payload); });
}

void TRudServer::NotifyTankSwitched(std::uint8_t pump, std::uint8_t origin)
{
    ForEachRequestor([origin](const TClientRequestor& r) { return r.Wsid != origin; },
                     [pump](TClientRequestor& r) { r.SendDataToPeer(arTankSwitched, Byte(pump)); });
}

void TRudServer::NotifyTableUpdated(const std::string& table, std::uint8_t origin)
{
    const std::string payload = EncodeStreamString(rtl::codec::FromUtf8(table));
    ForEachRequestor([origin](const TClientRequestor& r) { return r.Wsid != origin; },
                     [payload](TClientRequestor& r) { r.SendDataToPeer(arUpdateTable, payload); });
}

void TRudServer::NotifyCollectingGradData(std::uint8_t tank, std::uint8_t flag)
{
    // The braces matter: they make a string of these two bytes, while parentheses would mean tank
    // copies of flag.
    const std::string payload{static_cast<char>(tank), static_cast<char>(flag)};
    ForEachRequestor([](const TClientRequestor&) { return true; },
                     [payload](TClientRequestor& r) { r.SendDataToPeer(arCollectingGradData, payload); });
}

void TRudServer::LockWorkstations(const std::string& text)
{
    const std::string payload = EncodeStreamString(rtl::codec::FromUtf8(text));
    // From version 10 on, the same bound as the > 9 in UnlockWorkstations; the two must stay
    // equal, or a client could be locked and not unlocked.
    ForEachRequestor([](const TClientRequestor& r) { return r.Version >= 10; },
                     [payload](TClientRequestor& r) { r.SendRequest(ncLockWorkstation, payload); });
}

void TRudServer::UnlockWorkstations()
{
    ForEachRequestor([](const TClientRequestor& r) { return r.Version > 9; },
                     [](TClientRequestor& r) { r.SendRequest(ncUnlockWorkstation); });
}

void TRudServer::ShutdownWorkstations(bool flag, const std::string& text)
{
    const std::string payload = Byte(flag ? 1 : 0) + EncodeStreamString(rtl::codec::FromUtf8(text));
    // One version later than the locking: version 11 gets this command, version 10 does not.
    ForEachRequestor([](const TClientRequestor& r) { return r.Version > 10; },
                     [payload](TClientRequestor& r) { r.SendRequest(ncShutdownWorkstation, payload); });
}

}  // namespace station
