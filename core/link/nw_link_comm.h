// The two ends of one station link connection (nw_link_frame.h has the
// bytes). The side that opens a connection is a requestor: it sends
// requests and reads their answers. The side that accepts it runs an
// answer thread that reads requests and writes answers. A secondary
// workstation therefore has two connections to the main one: its requests
// go over the one it opens, the main workstation's notifications come back
// over the one the main workstation opens to the secondary's answer port.
//
// What a reader must know before changing this:
//  1. Both ends prove the station key before anything else passes
//     (TLinkAcceptor on the accepting side, TNetworkRequestor::Open on the
//     connecting one); every later frame carries a seal tag, and a tag that
//     does not hold ends the link as a protocol fault.
//  2. The accepting side's handshake runs under one deadline, so a peer
//     that says nothing, or says part of a hello, costs a listener no more
//     than that; a request's payload has a time-out and a size limit, so a
//     stalled or oversized request cannot hold an answer thread forever or
//     make it reserve memory for bytes that never come.
//  3. A requestor is shared by several threads: the application classes
//     bracket a request and its answer with Lock and Unlock.
//  4. Traces name commands and lengths only, never payload bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/system/keyed_link.h"
#include "core/channels/com_channel.h"
#include "core/link/nw_link_frame.h"
#include "platform/rtl/served_thread.h"

namespace core {

// One trace line of a link side ("nwk-r.log", "nwk-a.log" in the program);
// empty: no tracing.
using TLinkTrace = std::function<void(const std::string&)>;

// Time-outs in ms and the largest payload a side takes.
struct TLinkLimits {
    // The whole accepting handshake, from the first byte to the proof.
    std::int32_t HandshakeMs = 10000;
    // The sync byte poll of an answer thread.
    std::int32_t SyncPollMs = 250;
    // The command byte and each length byte.
    std::int32_t CommandMs = 5000;
    // A request's whole payload and its seal.
    std::int32_t PayloadMs = 60000;
    std::uint32_t MaxPayload = kLinkMaxLength;
};

// A channel with its seal: writes and reads whole sealed frames.
class TLinkConnection {
public:
    explicit TLinkConnection(std::unique_ptr<TComChannel> channel) : channel_(std::move(channel)) {}
    TComChannel* Channel() const { return channel_.get(); }
    bool IsOpen() const { return channel_ != nullptr; }
    void SetSeal(TLinkSeal seal) { seal_ = std::move(seal); }
    // Writes bytes and their tag in one write.
    void WriteSealed(std::string_view bytes);
    // Reads exactly count bytes before the deadline (a steady-clock time in
    // ms, see LinkNowMs); raises ENetworkLinkError "time-out" otherwise.
    std::string ReadExact(std::size_t count, std::int64_t deadlineMs);
    // The next byte within timeout ms, or nothing.
    std::optional<std::uint8_t> ReadByte(std::int32_t timeoutMs);
    // Reads a tag and checks it against the message; raises
    // ENetworkLinkError "frame seal does not hold".
    void CheckSeal(std::string_view message, std::int64_t deadlineMs);
    // Reads one sealed frame: request frames with their command byte.
    // Nothing when no sync byte came within syncMs and optionalSync.
    std::optional<TLinkFrame> ReadFrame(bool request, std::int32_t syncMs, bool optionalSync,
                                        const TLinkLimits& limits);
    void Close();
    std::unique_ptr<TComChannel> Release() { return std::move(channel_); }

private:
    std::unique_ptr<TComChannel> channel_;
    TLinkSeal seal_;
};

// What an operation on a connection that is gone (or was never made)
// raises; it reaches the program logs.
inline constexpr char kLinkNotConnectedText[] = "соединение не установлено";

// A steady clock in ms for deadlines.
std::int64_t LinkNowMs();

// ---- the connecting side ----

struct TLinkOpenResult {
    enum Kind { Accepted, Rejected, Busy } Outcome = Accepted;
    std::string Reason;  // a rejection's reason (UTF-8)
};

class TNetworkRequestor {
public:
    TNetworkRequestor() = default;
    virtual ~TNetworkRequestor();
    TNetworkRequestor(const TNetworkRequestor&) = delete;
    TNetworkRequestor& operator=(const TNetworkRequestor&) = delete;

    // Runs the keyed handshake over an open channel (taken over). wsid is
    // in and out: 0 takes the one the welcome assigns; another WSID than
    // the one asked for raises "Принят неправильный идентфикатор рабочего
    // места". A refusal or busy answer closes the channel and says so.
    // Other faults raise.
    TLinkOpenResult Open(std::unique_ptr<TComChannel> channel, std::uint8_t& wsid, std::uint8_t workstationType,
                         std::string_view key, std::int32_t timeoutMs);
    bool Connected() const { return connection_ && connection_->IsOpen(); }

    void SendRequest(TNetworkCommand command, std::string_view header, std::string_view data);
    void SendRequest(TNetworkCommand command, std::string_view data = {}) { SendRequest(command, {}, data); }
    void SendDataToPeer(std::string_view data) { SendRequest(ncDataFromPeer, data); }
    void SendDataToPeer(TAppRequest request, std::string_view data);
    // ncNotificationOrAsyncRequest with the request as a 32-bit value.
    void SendNotification(TAppRequest request);
    // One answer: nothing for an empty answer.
    std::optional<std::string> ReceiveAnswerStream(std::int32_t timeoutMs);
    // One answer into buffer; raises "Buffer size is smaller than data
    // received" when it does not fit.
    std::size_t ReceiveAnswer(void* buffer, std::size_t size, std::int32_t timeoutMs);
    // An answer of one byte; raises "no byte answer prefix" otherwise.
    std::uint8_t ReceiveByteAnswer(std::int32_t timeoutMs);
    // ncDataExchange and its answer.
    std::optional<std::string> DataExchange(std::string_view data, std::int32_t timeoutMs);
    void NotifyReady() { SendRequest(ncClientReady); }
    // Whether the peer answered ncPing with 0x06; false unconnected.
    bool Ping();
    // The main workstation's program folder.
    std::string GetServerRudPath();

    // Drops the connection after a fault.
    virtual void LinkLost(int errorCode, const std::string& text);
    virtual void Lock() {}
    virtual void Unlock() {}
    // Says ncDisconnect and closes; faults are logged, never raised.
    virtual void Disconnect();

    const TLinkWelcome& Welcome() const { return welcome_; }
    std::string Host() const { return host_; }
    void SetHost(std::string host) { host_ = std::move(host); }
    void SetTrace(TLinkTrace trace) { trace_ = std::move(trace); }
    void SetLimits(const TLinkLimits& limits) { limits_ = limits; }

    static constexpr std::int32_t kAnswerTimeoutMs = 300000;

    // A line of this side's trace (nothing without one).
    void Trace(const std::string& line) const
    {
        if (trace_) trace_(line);
    }

protected:
    std::optional<std::string> ReadAnswer(std::int32_t timeoutMs);

    std::unique_ptr<TLinkConnection> connection_;
    TLinkWelcome welcome_;
    std::string host_;
    TLinkTrace trace_;
    TLinkLimits limits_;
};

// ---- the accepting side ----

// The accepting side's handshake on a fresh connection, all of it under
// one deadline from construction. The caller reads the hello, judges it
// (version, WSID, whether it takes more connections) and either refuses or
// proves; a proved connection goes to an answer thread.
class TLinkAcceptor {
public:
    TLinkAcceptor(std::unique_ptr<TComChannel> channel, std::string key, std::int32_t timeoutMs);
    // Raises on a fault or when the deadline passes.
    TLinkHello ReadHello();
    // The hello is of another version, or this side has no key: refuses
    // with the reason; the connection is closed. Returns the reason, or
    // empty when the hello is fit to prove.
    std::string RefuseUnfitHello(const TLinkHello& hello);
    // Writes the refusal and closes.
    void Refuse(std::string_view reason);
    // Sends the challenge and checks the peer's proof; a wrong proof is
    // refused with "ключ станции не совпадает" and gives false.
    bool Prove(const TLinkHello& hello);
    std::unique_ptr<TComChannel> TakeChannel() { return connection_.Release(); }
    const TLinkSeal& Seal() const { return seal_; }

private:
    TLinkConnection connection_;
    std::string key_;
    std::int64_t deadlineMs_;
    TLinkSeal seal_;
};

inline constexpr char kLinkWrongKeyReason[] = "ключ станции не совпадает";
// The connecting side's fault when the accepting side's proof does not hold.
inline constexpr char kLinkPeerWithoutKeyText[] = "другая сторона не подтвердила ключ станции";
inline constexpr char kLinkNoKeyReason[] = "на компьютере нет ключа станции";

class TAnswerThread {
public:
    // A proved connection (TLinkAcceptor) and its seal.
    TAnswerThread(std::unique_ptr<TComChannel> channel, TLinkSeal seal);
    virtual ~TAnswerThread();
    TAnswerThread(const TAnswerThread&) = delete;
    TAnswerThread& operator=(const TAnswerThread&) = delete;

    // Runs Execute on a thread of its own. The thread calls the handlers
    // below, so the most derived class stops it (Stop) in its destructor:
    // by the time this base's destructor runs they are gone. The handlers
    // may hand calls to the main thread and wait (Invoke), so a stop in the
    // main thread serves the dispatcher until the thread has ended.
    void Start();
    void Stop()
    {
        Terminate();
        Join();
    }
    void Terminate() { terminated_ = true; }
    void Join();
    bool Running() const { return running_; }
    // The welcome, then requests until ncDisconnect, a fault or Terminate.
    void Execute();

    std::uint8_t ProtocolVersion = kLinkProtocolVersion;
    std::uint32_t ClientId = 0;
    std::uint8_t PeerWsid = 0;
    std::uint8_t PeerWorkstationType = 0;

    void SetTrace(TLinkTrace trace) { trace_ = std::move(trace); }
    void SetLimits(const TLinkLimits& limits) { limits_ = limits; }

protected:
    // One request: waits SyncPollMs for its sync byte, false when none came.
    bool ReceiveRequest(TLinkFrame& request);
    void SendAnswer(std::string_view data);
    void SendByteAnswer(std::uint8_t value) { SendAnswer(std::string_view(reinterpret_cast<char*>(&value), 1)); }
    void SendWellcome();
    std::string PeerAddress() const;

    virtual void HandleRequest(const TLinkFrame& request);
    virtual void HandleNotificationOrAsyncRequest(std::uint8_t peerWsid, std::uint32_t request) {}
    virtual void HandleDataFromPeer(std::uint8_t peerWsid, const std::string& payload) {}
    virtual void HandleDisconnect() { terminated_ = true; }
    virtual std::string LogSource() const = 0;
    virtual void DoDataExchange(const std::string& payload) = 0;
    virtual void HandleException(const std::exception& e) = 0;
    virtual void Idle() {}
    virtual bool ShouldTerminate() const { return terminated_; }
    virtual bool IsServer() const { return false; }
    virtual std::uint8_t GetServerType() const { return kBaseServerType; }
    // The local date-time the ncGetTime answer carries (days since
    // 1899-12-30).
    virtual double LocalNow() const;
    // Log lines of this side ("Ошибка: ...", "UNKNOWN REQUEST RECEIVED: N").
    virtual void Log(const std::string& line) { Trace(line); }

    void Trace(const std::string& line) const
    {
        if (trace_) trace_(line);
    }

    TLinkConnection connection_;
    TLinkTrace trace_;
    TLinkLimits limits_;

private:
    std::atomic<bool> terminated_{false};
    std::atomic<bool> running_{false};
    rtl::TServedThread thread_;
};

}  // namespace core
