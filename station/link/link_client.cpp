/*
 * Runs a secondary workstation's end of the station link over two connections. Requests go out on
 * the first, one at a time under lock_, and their answers are read there; the main workstation
 * connects back to the answer port for the second, whose thread passes its news to the handlers
 * through the dispatcher. ConnectToMainComputer comes first, and GetStats then fetches the system
 * state and reports this workstation ready. A failed request normally goes through LinkLost, which
 * resets the pump controllers and tells the window. Event records can pass through a spool, which
 * keeps them until the main workstation accepts them.
 */
#include "station/link/link_client.h"

#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/tcp_channel.h"
#include "core/link/link_connect.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"

namespace station {

using namespace core;

namespace {

std::string Byte(std::uint8_t b) { return std::string(1, static_cast<char>(b)); }

// A short payload reads as if padded with zeros: the bytes 05 01 give 261, an empty payload gives
// 0.
std::uint32_t U32Of(const std::string& p)
{
    std::uint8_t v[4] = {};
    std::memcpy(v, p.data(), std::min<std::size_t>(4, p.size()));
    return rtl::GetU32LE(v);
}

}  // namespace

// ---- the answer port's thread ----

class TClientAnswerThread : public TAnswerThread {
public:
    // Keeps references only: the client, the handlers and the dispatcher must outlive this thread.
    TClientAnswerThread(std::unique_ptr<TComChannel> channel, TLinkSeal seal, TRudClient& client,
                        IClientLinkHandlers& handlers, rtl::UiDispatcher& dispatcher)
        : TAnswerThread(std::move(channel), std::move(seal)), client_(client), h_(handlers), d_(dispatcher)
    {
    }
    // Stopped here and not left to the base class: the thread calls this class's overrides, which
    // are gone once this destructor has finished.
    ~TClientAnswerThread() override { Stop(); }

protected:
    std::string LogSource() const override { return "NWCLT"; }
    // The back-connection failed (a broken or foreign frame, the main
    // workstation gone without a word): the station's staff learn of it
    // from the program log, and the thread ends.
    void HandleException(const std::exception& e) override
    {
        core::Log(core::kLogLevelDefault, "NWCLT", std::string("Ошибка при работе с сервером: ") + e.what());
        Terminate();
    }
    void DoDataExchange(const std::string& payload) override
    {
        // The posted calls capture this reference and not the thread object, so they can still run
        // after the thread object is destroyed.
        IClientLinkHandlers& h = h_;
        // The main workstation drops this answer; given at once, it never
        // waits for this workstation's main thread, which may itself be
        // waiting for the main workstation.
        if (!payload.empty() && (static_cast<std::uint8_t>(payload[0]) & 0x7F) == arUpdateFinalCashRemainder) {
            SendAnswer({});
            d_.Post([&h, payload] { h.DataExchange(payload); });
            return;
        }
        // The answer is the handler's result, so this thread waits until the handler has run; that
        // is also why capturing by reference is enough here.
        SendAnswer(d_.Invoke([&] { return h.DataExchange(payload); }));
    }
    void HandleRequest(const TLinkFrame& r) override
    {
        IClientLinkHandlers& h = h_;
        const std::string& p = r.Payload;
        switch (r.Command) {
        case ncPumpState:
            // Not posted: the controller is updated on this thread, under pumpsLock_, so pump
            // states do not wait for a busy main thread.
            client_.PumpStateArrived(p);
            break;
        case ncNotificationOrAsyncRequest: {
            const std::uint32_t v = U32Of(p);
            d_.Post([&h, v] { h.Notification(v); });
            break;
        }
        case ncDataFromPeer:
            if (!p.empty()) d_.Post([&h, p] { h.DataFromPeer(p); });
            break;
        case ncLmState:
            d_.Post([&h, p] { h.LmStates(p); });
            break;
        case ncCCDState:
            d_.Post([&h, p] { h.CcdStates(p); });
            break;
        case ncConfigUpdated: {
            const std::uint32_t v = U32Of(p);
            d_.Post([&h, v] { h.ConfigUpdated(v); });
            break;
        }
        case ncUpdatingConfig:
            d_.Post([&h] { h.UpdatingConfig(); });
            break;
        case ncSyncTime:
            if (p.size() >= 8) {
                double t;
                std::memcpy(&t, p.data(), 8);
                // A busy main thread takes the message late; the clock it
                // gives moves on by the time the message waited, or taking
                // it would set this computer back by that much.
                const std::int64_t received = core::monotime::Millis();
                // The time counts in days, hence the division by the milliseconds of a day: a
                // message that waited 4,320 ms is moved on by 0.00005. The second clock reading is
                // taken when the posted call runs.
                d_.Post([&h, t, received] {
                    h.SyncTime(t + static_cast<double>(core::monotime::Millis() - received) / 86400000.0);
                });
            }
            break;
        case ncLockWorkstation: {
            std::size_t pos = 0;
            // Decoded before the post, so the main thread receives finished UTF-8 text and never
            // touches the frame.
            const std::string text = rtl::codec::ToUtf8(DecodeStreamString(p, pos));
            d_.Post([&h, text] { h.LockWorkstation(text); });
            break;
        }
        case ncUnlockWorkstation:
            d_.Post([&h] { h.UnlockWorkstation(); });
            break;
        case ncShutdownWorkstation: {
            // The first byte is the flag and the text starts at 1; without that byte there is
            // nothing to act on.
            if (p.empty()) break;
            std::size_t pos = 1;
            const bool flag = p[0] != 0;
            const std::string text = rtl::codec::ToUtf8(DecodeStreamString(p, pos));
            d_.Post([&h, flag, text] { h.ShutdownWorkstation(flag, text); });
            break;
        }
        default:
            TAnswerThread::HandleRequest(r);
            break;
        }
    }

private:
    TRudClient& client_;
    IClientLinkHandlers& h_;
    rtl::UiDispatcher& d_;
};

// ---- client ----

TRudClient::TRudClient(TRudClientSettings settings, IClientLinkHandlers& handlers, rtl::UiDispatcher& dispatcher)
    : settings_(std::move(settings)), handlers_(handlers), dispatcher_(dispatcher)
{
    // Read from settings_, because the parameter has been moved from by now.
    SetLimits(settings_.Limits);
    SetTrace(settings_.RequestTrace);
}

TRudClient::~TRudClient()
{
    // The order matters. The flag ends the accept loop, the join makes sure that loop no longer
    // writes answerThread_ or uses the listener, and only then are both taken down.
    stopping_ = true;
    if (answerAccept_.joinable()) answerAccept_.join();
    answerThread_.reset();
    if (answerListener_) answerListener_->Close();
}

std::uint16_t TRudClient::AnswerPort() const
{
    return answerListener_ ? settings_.AnswerPort : 0;
}

void TRudClient::AddPump(TPumpControllerRemote* controller)
{
    std::lock_guard<std::mutex> g(pumpsLock_);
    // The map holds a bare pointer, so the controller must live as long as the client can reach
    // it. A second controller with the same number replaces the first.
    pumps_[controller->Number()] = controller;
}

// An empty result means the paths agree. A missing final slash makes no difference: "/opt/a"
// matches "/opt/a/". The message shows both paths as they were given.
std::string RudPathMismatchText(const std::string& local, const std::string& server)
{
    const auto withSlash = [](std::string path) {
        if (path.empty() || path.back() != '/') path += '/';
        return path;
    };
    if (rtl::text::SameText(withSlash(local), withSlash(server))) return {};
    return "Локальный путь ПО \"" + local + "\" не совпадает с путем ПО на главном компьютере \"" + server + "\"";
}

std::uint8_t TRudClient::ConnectToMainComputer()
{
    answerListener_ = std::make_unique<TServerSocket>();
    // Opened before the connect, so a back-connection that comes at once finds the port listening.
    // The port Open returns replaces the configured one, and AnswerPort() reports it from then on.
    settings_.AnswerPort = answerListener_->Open(settings_.AnswerPort, 1, settings_.AnswerBindAddress);
    // The main workstation may start after this one, or be busy for a
    // moment: attempts go on until one is taken, the server refuses this
    // workstation, or the wait is given up.
    TLinkConnectSettings c;
    c.Host = settings_.Host;
    c.Port = settings_.ServerPort;
    c.Key = settings_.Key;
    c.WorkstationType = settings_.WorkstationType;
    c.ConnectMs = settings_.ConnectMs;
    c.BusyPauseMs = settings_.BusyPauseMs;
    c.FailurePauseMs = settings_.FailurePauseMs;
    c.Status = settings_.Window;
    c.Lines = settings_.Status;
    c.Cancelled = settings_.Cancelled;
    c.Dispatcher = &dispatcher_;
    std::uint8_t wsid = settings_.Wsid;
    // The configured number goes in, and whatever the connect leaves in the variable becomes this
    // workstation's number.
    ConnectToServer(*this, c, wsid);
    wsid_ = wsid;
    // The back-connection: only a peer that proves the station key is
    // taken; any other is dropped and the port keeps waiting.
    answerAccept_ = std::thread([this] {
        while (!stopping_) {
            auto channel = answerListener_->AcceptChannel(200);
            if (!channel) continue;
            try {
                TLinkAcceptor acceptor(std::move(channel), settings_.Key, limits_.HandshakeMs);
                const TLinkHello hello = acceptor.ReadHello();
                // Leaving the iteration destroys the acceptor along with the channel it still
                // owns, which drops the peer.
                if (!acceptor.RefuseUnfitHello(hello).empty() || !acceptor.Prove(hello)) continue;
                auto thread = std::make_unique<TClientAnswerThread>(acceptor.TakeChannel(), acceptor.Seal(), *this,
                                                                    handlers_, dispatcher_);
                // Set before Start, so the new thread never runs with unset values.
                thread->ProtocolVersion = Welcome().ProtocolVersion;
                thread->ClientId = Welcome().ClientId;
                thread->PeerWsid = 0;
                thread->SetLimits(limits_);
                thread->SetTrace(settings_.AnswerTrace);
                thread->Start();
                // No lock guards answerThread_: the destructor and Disconnect touch it only after
                // joining this accept thread. Once one peer has been taken, the loop ends and no
                // other is accepted.
                answerThread_ = std::move(thread);
                return;
            } catch (const std::exception&) {
                // A peer that broke off its handshake: wait for the next.
            }
        }
    });
    if (!settings_.LocalRudPath.empty()) {
        const std::string mismatch = RudPathMismatchText(settings_.LocalRudPath, GetServerRudPath());
        // Raised before ServerConnected is posted, so the window is not told of a connection to a
        // main workstation with another path.
        if (!mismatch.empty()) throw rtl::Exception(mismatch);
    }
    IClientLinkHandlers& h = handlers_;
    dispatcher_.Post([&h] { h.ServerConnected(); });
    return wsid_;
}

void TRudClient::LinkLost(int errorCode, const std::string& text)
{
    std::string message = text;
    if (errorCode != 0) message += " Код последней ошибки Windows: " + std::to_string(errorCode);
    TNetworkRequestor::LinkLost(errorCode, text);
    {
        // Guarded gets here with lock_ held, so the order is lock_ first, then pumpsLock_. Code
        // that holds pumpsLock_ must not take lock_, or two threads can block each other.
        std::lock_guard<std::mutex> g(pumpsLock_);
        for (auto& [n, pump] : pumps_) pump->ResetLink();
    }
    IClientLinkHandlers& h = handlers_;
    dispatcher_.Post([&h, message] { h.LinkLost(message); });
}

void TRudClient::Disconnect()
{
    core::Log(core::kLogLevelLog, "NWCLT", "Разрыв связи с главным компьютером");
    TNetworkRequestor::Disconnect();
    stopping_ = true;
    if (answerAccept_.joinable()) answerAccept_.join();
    answerThread_.reset();
    IClientLinkHandlers& h = handlers_;
    dispatcher_.Post([&h] { h.ServerDisconnected(); });
    core::Log(core::kLogLevelDefault, "NWCLT", "Связь с главным компьютером разорвана");
}

void TRudClient::RequireLink() const
{
    // A link found lost was reported then: nothing goes out now, and the
    // window is not told again (the operator's box is already open).
    if (!Connected()) throw ENetworkLinkError(kNoLinkToMainText);
}

// Holds lock_ across a request and its answer, so two threads cannot take each other's answers.
// The mutex is recursive because DeliverSpool holds it while Exchange comes back here. RequireLink
// stays outside the try, so a link already lost raises without a second report; an exception from
// f itself reports the loss and goes on to the caller.
template <class F>
auto TRudClient::Guarded(F&& f)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    RequireLink();
    try {
        return f();
    } catch (const std::exception& e) {
        LinkLost(0, e.what());
        throw;
    }
}

void TRudClient::Notify(TAppRequest request)
{
    Guarded([&] { SendNotification(request); });
}

std::optional<std::string> TRudClient::Exchange(const std::string& payload)
{
    return Guarded([&] { return DataExchange(payload, kAnswerTimeoutMs); });
}

void TRudClient::RecordEvent(const void* record, std::size_t size)
{
    const std::string bytes(static_cast<const char*>(record), size);
    // Without a spool the record goes straight out, and a failure reaches the caller as an
    // exception.
    if (!spool_) {
        Guarded([&] { SendDataToPeer(arRecordEvent, bytes); });
        return;
    }
    spool_->Append(bytes);
    // Once in the spool the record is safe: a link that fails while it
    // goes is reported lost, and the record goes again when the link is
    // back. Raising here would tell the writer (a fuelling's booking) that
    // the record was lost when it was not.
    if (!Connected()) return;
    try {
        DeliverSpool();
    } catch (const std::exception&) {
    }
}

void TRudClient::DeliverSpool()
{
    if (!spool_) return;
    // Held for the whole run, so two threads cannot read the same entry and send it twice.
    std::lock_guard<std::recursive_mutex> g(lock_);
    while (Connected()) {
        const auto entry = spool_->Next();
        if (!entry) return;
        // A 13-byte header precedes the record: the code at 0, the spool's id at 1 (8 bytes) and
        // the sequence number at 9 (4 bytes). Sequence 7 is written as 07 00 00 00.
        std::string payload(13, '\0');
        payload[0] = static_cast<char>(arRecordEvent);
        rtl::PutU64LE(payload.data() + 1, spool_->SpoolId());
        rtl::PutU32LE(payload.data() + 9, entry->Sequence);
        payload += entry->Record;
        const auto answer = Exchange(payload);
        // Without a clear acceptance the entry is not acknowledged and is left for a later call.
        // If only the answer was lost, the record goes out again under the same id and sequence
        // number.
        if (!answer || *answer != Byte(kLinkAccepted)) return;
        spool_->Acknowledge(entry->Sequence);
    }
}

// No answer or an empty one reads as 0; a link failure still raises.
std::uint8_t TRudClient::GetAdminFlag()
{
    const auto a = Exchange(Byte(arGetAdminFlag));
    return a && !a->empty() ? static_cast<std::uint8_t>((*a)[0]) : 0;
}

// The answer is awaited though nobody looks at it: left unread, it would be taken for the answer
// to the next request.
void TRudClient::UpdateFinalCashRemainder() { Exchange(Byte(arUpdateFinalCashRemainder)); }
void TRudClient::UpdateAllTables() { Exchange(Byte(arUpdateAllTables)); }

std::string TRudClient::GetStats()
{
    const auto answer = Guarded([&] {
        SendRequest(ncGetStats);
        return ReceiveAnswerStream(kAnswerTimeoutMs);
    });
    // An empty state raises but does not count as a lost link, and it stops the workstation from
    // reporting itself ready.
    if (!answer || answer->empty()) throw ENetworkLinkError("Не удалось получить состояние системы");
    Guarded([&] { NotifyReady(); });
    // Records left from before a restart go as soon as the link is ready.
    DeliverSpool();
    return *answer;
}

// Only asks; nothing is read here, as the states arrive on the answer thread. The limits are
// strict: after a pump request at 1,000 the next goes at 1,501, not 1,500. Each time is noted
// after its send, so a failed send is not counted.
void TRudClient::RequestAllStates(std::int64_t nowMs)
{
    if (!Connected()) return;
    if (nowMs - lastPumpStates_ > 500) {
        Guarded([&] { SendRequest(ncSendChangedPumpStates); });
        lastPumpStates_ = nowMs;
    }
    if (nowMs - lastLmStates_ > 1000) {
        Guarded([&] { SendRequest(ncSendLmState); });
        lastLmStates_ = nowMs;
    }
    if (nowMs - lastCcdStates_ > 1000) {
        Guarded([&] { SendRequest(ncSendCCDState); });
        lastCcdStates_ = nowMs;
    }
}

bool TRudClient::GetOutputBlockStatus()
{
    // Below protocol version 4 the question is not sent, and the output counts as not blocked.
    if (Welcome().ProtocolVersion < 4) return false;
    std::lock_guard<std::recursive_mutex> g(lock_);
    RequireLink();
    try {
        SendRequest(ncGetOutputBlockStatus);
    } catch (const std::exception& e) {
        LinkLost(0, e.what());
        throw;
    }
    // Outside Guarded on purpose: a failed send loses the link, but a failed answer only reads as
    // not blocked.
    try {
        return ReceiveByteAnswer(kAnswerTimeoutMs) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

void TRudClient::NotifyConfigUpdated(std::uint32_t flags)
{
    char v[4];
    rtl::PutU32LE(v, flags);
    Guarded([&] { SendRequest(ncConfigUpdated, std::string(v, 4)); });
}

void TRudClient::SendDeviceData(const std::string& text)
{
    Guarded([&] { SendDataToPeer(arDeviceData, Byte(0) + EncodeStreamString(rtl::codec::FromUtf8(text))); });
}

void TRudClient::NotifyTankSwitched(std::uint8_t pump)
{
    Guarded([&] { SendDataToPeer(arTankSwitched, Byte(pump)); });
}

std::uint8_t TRudClient::SetValveState(std::uint16_t valve, std::uint8_t state)
{
    // Valve number in two bytes, low byte first, then the state: valve 258 with state 1 goes out
    // as 02 01 01.
    char v[3];
    rtl::PutU16LE(v, valve);
    v[2] = static_cast<char>(state);
    return Guarded([&] {
        SendRequest(ncSetClapanStatus, std::string(v, 3));
        return ReceiveByteAnswer(kAnswerTimeoutMs);
    });
}

std::string TRudClient::WareExchange(std::uint8_t kind, const std::string& message)
{
    // A missing answer becomes an empty string, so callers have one case to test.
    return Exchange(Byte(arShopExchangeEx) + Byte(kind) + message).value_or(std::string());
}

bool TRudClient::LockWareSells(std::uint32_t value, const std::string& text, std::string& refusal)
{
    char v[4];
    rtl::PutU32LE(v, value);
    const std::string answer =
        WareExchange(seeLockWareSells, std::string(v, 4) + EncodeStreamString(rtl::codec::FromUtf8(text)));
    // Cleared first, so the caller never sees an old reason. It stays empty on success, when no
    // answer came and when the reason cannot be decoded; otherwise it holds the text that follows
    // the first byte.
    refusal.clear();
    if (answer.empty()) return false;
    if (answer[0] == 1) return true;
    std::size_t pos = 1;
    try {
        refusal = rtl::codec::ToUtf8(DecodeStreamString(answer, pos));
    } catch (const rtl::Exception&) {
    }
    return false;
}

bool TRudClient::UnlockWareSells()
{
    const std::string answer = WareExchange(seeUnlockWareSells, {});
    return !answer.empty() && answer[0] == 1;
}

bool TRudClient::CaptureTank(std::int32_t tankNo, std::int32_t)
{
    // The last byte is 1 to take the tank and 0, in ReleaseTank, to give it back. The tank number
    // travels as one byte.
    const auto a = Exchange(Byte(arControlTankCapture) + Byte(static_cast<std::uint8_t>(tankNo)) + Byte(1));
    return !a || a->empty() || (*a)[0] == 1;
}

void TRudClient::ReleaseTank(std::int32_t tankNo, std::int32_t)
{
    Exchange(Byte(arControlTankCapture) + Byte(static_cast<std::uint8_t>(tankNo)) + Byte(0));
}

bool TRudClient::HeldElsewhere(std::int32_t pump)
{
    std::lock_guard<std::mutex> g(pumpsLock_);
    const auto it = pumps_.find(static_cast<std::uint8_t>(pump));
    if (it == pumps_.end()) return false;
    const std::int32_t owner = it->second->Owner();
    // An owner of -1 means nobody holds the pump. For workstation 3, owners -1 and 3 give false
    // and owner 5 gives true; a pump without a controller here also gives false.
    return owner != -1 && owner != wsid_;
}

void TRudClient::SelectPump(std::int32_t pumpNo, std::uint8_t flag)
{
    // pumpsLock_ is free again by the time Guarded takes lock_, which keeps the lock order. A pump
    // held by another workstation is skipped without an error, even when the link is down.
    if (HeldElsewhere(pumpNo)) return;
    Guarded([&] { SendRequest(ncSelectPump, Byte(static_cast<std::uint8_t>(pumpNo)) + Byte(flag)); });
}

void TRudClient::UnpinPump(std::int32_t pumpNo)
{
    if (HeldElsewhere(pumpNo)) return;
    Guarded([&] { SendRequest(ncUnpinPump, Byte(static_cast<std::uint8_t>(pumpNo))); });
}

std::optional<std::string> TRudClient::PumpRequest(const std::string& record)
{
    std::optional<std::string> answer;
    std::lock_guard<std::recursive_mutex> g(lock_);
    RequireLink();
    try {
        SendRequest(ncPumpRequest, record);
    } catch (const std::exception& e) {
        LinkLost(0, e.what());
        throw;
    }
    // Unlike in Guarded, an answer that fails is only a missing answer: the caller gets nothing
    // and the link is not reported lost.
    try {
        answer = ReceiveAnswerStream(kAnswerTimeoutMs);
    } catch (const std::exception&) {
        answer.reset();
    }
    // One byte says the main workstation has no such pump.
    if (answer && answer->size() <= 1) answer.reset();
    return answer;
}

std::optional<std::string> TRudClient::Capture(std::int32_t pump)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    RequireLink();
    try {
        SendRequest(ncCapturePump, Byte(static_cast<std::uint8_t>(pump)));
    } catch (const std::exception& e) {
        LinkLost(0, e.what());
        throw;
    }
    // No answer, a one-byte answer and a failed read all come back as nothing, so the caller sees
    // one kind of refusal.
    try {
        auto answer = ReceiveAnswerStream(kAnswerTimeoutMs);
        if (!answer || answer->size() <= 1) return std::nullopt;
        return answer;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TRudClient::Release(std::int32_t pump)
{
    Guarded([&] { SendRequest(ncReleasePumpCapture, Byte(static_cast<std::uint8_t>(pump))); });
}

bool TRudClient::GetTemperature(std::int32_t pump, double& value)
{
    const auto a = Exchange(Byte(arGetCurrentTemperatureFromPump) + Byte(static_cast<std::uint8_t>(pump)));
    // Nine bytes are needed: the acceptance byte and an 8-byte double. On false, value is left
    // untouched.
    if (!a || a->size() < 9 || static_cast<std::uint8_t>((*a)[0]) != kLinkAccepted) return false;
    std::memcpy(&value, a->data() + 1, 8);
    return true;
}

void TRudClient::PumpStateArrived(const std::string& record)
{
    // The pump number is the record's second byte, so a shorter record names no pump. SetStatus
    // runs under pumpsLock_, which keeps it apart from the resets in LinkLost; a number without a
    // controller is ignored.
    if (record.size() < 2) return;
    std::lock_guard<std::mutex> g(pumpsLock_);
    const auto it = pumps_.find(static_cast<std::uint8_t>(record[1]));
    if (it != pumps_.end()) it->second->SetStatus(record.data(), record.size());
}

}  // namespace station
