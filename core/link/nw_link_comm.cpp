/*
 * Carries out both ends of the station link over a byte channel: the keyed handshake, then sealed
 * requests and answers. TNetworkRequestor::Open and TLinkAcceptor run the two halves of the
 * handshake in lockstep, so a change in what one writes needs the same change in what the other
 * reads. A proved connection goes on to TAnswerThread, whose welcome is the last message Open
 * waits for. After that the requestor writes a request frame and reads its answer, while the
 * answer thread polls for requests and dispatches them. Framing, time-outs and seal checks for
 * both ends sit in TLinkConnection.
 */
#include "core/link/nw_link_comm.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/channels/tcp_channel.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

// A payload is read in pieces of this size, so the memory it takes grows
// with the bytes that came, not with the length the peer announced.
constexpr std::size_t kPayloadPiece = 64 * 1024;

// A deadline that has passed gives 0, not a negative time-out: with the deadline at 1500 and the
// clock at 2000, the difference of -500 is clamped to 0.
std::int32_t Remaining(std::int64_t deadlineMs)
{
    const std::int64_t left = deadlineMs - LinkNowMs();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, 0x7FFFFFFF));
}

std::string Hex2(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    // The high half of the byte comes first: 0x4F gives "4F".
    return {digits[b >> 4], digits[b & 15]};
}

}  // namespace

std::int64_t LinkNowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so deadlines keep their length.
    // Its zero point is arbitrary: compare these values only within this computer.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- connection ----

void TLinkConnection::WriteSealed(std::string_view bytes)
{
    // Close drops the channel, so a write after it ends here with a link error instead of using a
    // null pointer.
    if (!channel_) throw ENetworkLinkError(kLinkNotConnectedText);
    std::string out(bytes);
    // Before SetSeal the bytes go out bare, which is how the handshake messages travel. The tag is
    // appended to the same buffer, so frame and tag leave in one write.
    if (seal_.Keyed()) out += seal_.Seal(bytes);
    const auto n = channel_->Write(out.data(), static_cast<std::int32_t>(out.size()), 0);
    if (n != static_cast<std::int32_t>(out.size())) throw ENetworkLinkError("short write on the link");
}

std::string TLinkConnection::ReadExact(std::size_t count, std::int64_t deadlineMs)
{
    if (!channel_) throw ENetworkLinkError(kLinkNotConnectedText);
    std::string out;
    // A count of 0 returns an empty string without looking at the deadline, so an empty payload
    // cannot time out here.
    while (out.size() < count) {
        const std::int32_t left = Remaining(deadlineMs);
        if (left <= 0) throw ENetworkLinkError("time-out on the link");
        // For 150000 bytes the pieces asked for are 65536, 65536 and 18928, if each read comes
        // back full.
        const std::size_t want = std::min(count - out.size(), kPayloadPiece);
        const std::size_t at = out.size();
        out.resize(at + want);
        const std::int32_t n = channel_->Read(out.data() + at, static_cast<std::int32_t>(want), left);
        // Cuts the buffer back to what really arrived. Without this the zero bytes added by the
        // resize above would count as received data and end the loop early.
        out.resize(at + static_cast<std::size_t>(std::max(n, 0)));
    }
    return out;
}

std::optional<std::uint8_t> TLinkConnection::ReadByte(std::int32_t timeoutMs)
{
    if (!channel_) throw ENetworkLinkError(kLinkNotConnectedText);
    std::uint8_t b = 0;
    // A result other than 1 becomes "nothing"; the caller decides whether that is a fault or just
    // a quiet line.
    if (channel_->Read(&b, 1, timeoutMs) != 1) return std::nullopt;
    return b;
}

void TLinkConnection::CheckSeal(std::string_view message, std::int64_t deadlineMs)
{
    // An unkeyed connection carries no tags, so waiting for one would swallow the next message's
    // bytes. Both ends must therefore start sealing at the same point of the conversation.
    if (!seal_.Keyed()) return;
    const std::string tag = ReadExact(kLinkTagBytes, deadlineMs);
    if (!seal_.Check(message, tag)) throw ENetworkLinkError("frame seal does not hold");
}

std::optional<TLinkFrame> TLinkConnection::ReadFrame(bool request, std::int32_t syncMs, bool optionalSync,
                                                     const TLinkLimits& limits)
{
    const auto sync = ReadByte(syncMs);
    if (!sync) {
        // An answer thread passes optionalSync, since silence between requests is normal. A
        // requestor waiting for its answer does not, and gets an exception.
        if (optionalSync) return std::nullopt;
        throw ENetworkLinkError("no sync byte");
    }
    // A wrong first byte means the two ends are out of step. There is no search for the next frame
    // start; the fault goes up to the caller.
    if (*sync != kLinkSync) throw ENetworkLinkError("expected frame start, got " + Hex2(*sync) + " instead");
    // The header bytes are kept exactly as they came, sync byte included, because the seal further
    // down is computed over them.
    std::string head(1, static_cast<char>(*sync));
    const std::int32_t headMs = request ? limits.CommandMs : syncMs;
    if (request) {
        const auto command = ReadByte(headMs);
        if (!command) throw ENetworkLinkError("time-out on the link");
        head.push_back(static_cast<char>(*command));
    }
    const std::size_t lengthAt = head.size();
    std::uint32_t length = 0;
    std::size_t n = 0;
    // The length field has no fixed size here, so it is read a byte at a time until it decodes.
    // Reading ahead would take bytes that belong to the payload. Each byte gets its own time-out.
    while (!DecodeLength(std::string_view(head).substr(lengthAt), length, n)) {
        const auto b = ReadByte(headMs);
        if (!b) throw ENetworkLinkError("time-out on the link");
        head.push_back(static_cast<char>(*b));
    }
    // Checked before any payload byte is read, so an announced length above the limit costs
    // neither memory nor waiting.
    if (length > limits.MaxPayload) throw rtl::Exception("invalid length received: " + std::to_string(length));
    // One deadline covers payload and tag together, counted from the end of the header. For an
    // answer, syncMs thus applies anew to the sync byte, to each length byte and to this part.
    const std::int64_t deadline = LinkNowMs() + (request ? limits.PayloadMs : syncMs);
    TLinkFrame frame;
    frame.Command = request ? static_cast<std::uint8_t>(head[1]) : 0;
    frame.Payload = ReadExact(length, deadline);
    if (seal_.Keyed()) {
        const std::string tag = ReadExact(kLinkTagBytes, deadline);
        // Header and payload are hashed one after the other, which covers the same bytes as the
        // joined frame without building a copy of it.
        auto hasher = seal_.Receiving();
        hasher->Update(head);
        hasher->Update(frame.Payload);
        if (!seal_.Accept(*hasher, tag)) throw ENetworkLinkError("frame seal does not hold");
    }
    return frame;
}

void TLinkConnection::Close()
{
    if (channel_) channel_->Close();
    // Dropping the channel is what makes IsOpen false; a second Close finds nothing to do.
    channel_.reset();
}

// ---- requestor ----

TNetworkRequestor::~TNetworkRequestor() = default;

TLinkOpenResult TNetworkRequestor::Open(std::unique_ptr<TComChannel> channel, std::uint8_t& wsid,
                                        std::uint8_t workstationType, std::string_view key, std::int32_t timeoutMs)
{
    auto connection = std::make_unique<TLinkConnection>(std::move(channel));
    // Every read of the handshake shares this deadline, so a slow early step leaves less time for
    // the later ones.
    const std::int64_t deadline = LinkNowMs() + timeoutMs;
    TLinkHello hello;
    hello.Wsid = wsid;
    hello.WorkstationType = workstationType;
    hello.Nonce = NewLinkNonce();
    // No seal is set yet, so the hello goes out without a tag; the session key depends on nonces
    // from both ends.
    connection->WriteSealed(EncodeHello(hello));

    // Used at both points where the server may refuse: in reply to the hello and after the proof.
    // Neither refusal carries a tag, so none is read, even once the seal is set.
    auto readRefusal = [&]() {
        TLinkOpenResult result;
        result.Outcome = TLinkOpenResult::Rejected;
        std::string bytes;
        // The reason is a courtesy: what came of it in time is shown.
        try {
            bytes = connection->ReadExact(1, deadline);
            bytes += connection->ReadExact(static_cast<std::uint8_t>(bytes[0]), deadline);
        } catch (const rtl::Exception&) {
        }
        std::size_t used = 0;
        if (!bytes.empty() && !DecodeRefusal(bytes, result.Reason, used)) result.Reason = rtl::codec::ToUtf8(bytes.substr(1));
        Trace("rejected due `" + result.Reason + "`");
        connection->Close();
        return result;
    };

    std::uint8_t answer = static_cast<std::uint8_t>(connection->ReadExact(1, deadline)[0]);
    Trace("got answer from server: " + Hex2(answer));
    if (answer == kLinkRejected) return readRefusal();
    if (answer == kLinkBusy) {
        Trace("pausing");
        connection->Close();
        return {TLinkOpenResult::Busy, {}};
    }
    if (answer != kLinkAccepted) throw rtl::Exception("Unknown response: " + Hex2(answer));
    const std::string challenge = connection->ReadExact(kLinkNonceBytes + kHmacSha256Bytes, deadline);
    const std::string acceptingNonce = challenge.substr(0, kLinkNonceBytes);
    // The server proves the key first. The client's own proof is sent only after this check holds,
    // so a server without the key gets no proof from this side.
    if (!ConstantTimeEqual(challenge.substr(kLinkNonceBytes), ServerLinkProof(key, hello.Nonce, acceptingNonce)))
        throw ENetworkLinkError(kLinkPeerWithoutKeyText);
    connection->WriteSealed(ClientLinkProof(key, acceptingNonce, hello.Nonce));
    // Set after the proof is written: the acceptor reads exactly the proof's bytes, and a tag
    // behind them would be taken for the start of the next message. The false marks the connecting
    // end; Prove passes true for the accepting one.
    connection->SetSeal(TLinkSeal(LinkSessionKey(key, hello.Nonce, acceptingNonce), false));

    answer = static_cast<std::uint8_t>(connection->ReadExact(1, deadline)[0]);
    if (answer == kLinkRejected) return readRefusal();
    if (answer != kLinkAccepted) throw ENetworkLinkError("Unknown response after the proof");
    // The block opens with its own length, low byte first: bytes 0C 00 announce 12 more. Both
    // length bytes stay in the block because the seal covers them.
    std::string block = connection->ReadExact(2, deadline);
    block += connection->ReadExact(rtl::GetU16LE(block.data()), deadline);
    // The accepting side sealed the answer byte and the welcome as one message, so the byte read
    // earlier is put back in front before checking.
    connection->CheckSeal(std::string(1, static_cast<char>(kLinkAccepted)) + block, deadline);
    TLinkWelcome welcome;
    std::size_t used = 0;
    DecodeWelcome(block, welcome, used);
    Trace("Got wellcome. PV:" + std::to_string(welcome.ProtocolVersion) + " WSID:" + std::to_string(welcome.Wsid) +
          " ST:" + std::to_string(welcome.ServerType) + " CID:" + std::to_string(welcome.ClientId));
    if (wsid == 0)
        wsid = welcome.Wsid;
    else if (wsid != welcome.Wsid)
        throw rtl::Exception("Принят неправильный идентфикатор рабочего места");
    // The members change only after the last check. A handshake that fails leaves the previous
    // connection and welcome as they were, and the new channel goes away with the local object.
    welcome_ = welcome;
    connection_ = std::move(connection);
    return {};
}

void TNetworkRequestor::SendRequest(TNetworkCommand command, std::string_view header, std::string_view data)
{
    if (!Connected()) throw ENetworkLinkError(kLinkNotConnectedText);
    const std::string frame = RequestFrame(command, header, data);
    // The test skips building the joined string when nobody is tracing.
    if (trace_) Trace(LogRequest("tx ", command, std::string(header) + std::string(data)));
    connection_->WriteSealed(frame);
}

void TNetworkRequestor::SendDataToPeer(TAppRequest request, std::string_view data)
{
    const char header = static_cast<char>(request);
    SendRequest(ncDataFromPeer, std::string_view(&header, 1), data);
}

void TNetworkRequestor::SendNotification(TAppRequest request)
{
    char value[4];
    // Low byte first, as HandleRequest reads it back: 261 travels as 05 01 00 00.
    rtl::PutU32LE(value, request);
    SendRequest(ncNotificationOrAsyncRequest, std::string_view(value, 4));
}

std::optional<std::string> TNetworkRequestor::ReadAnswer(std::int32_t timeoutMs)
{
    if (!Connected()) throw ENetworkLinkError(kLinkNotConnectedText);
    TLinkLimits limits = limits_;
    limits.PayloadMs = timeoutMs;
    // With optionalSync false, ReadFrame either returns a frame or raises, so the result can be
    // dereferenced without a test.
    auto frame = connection_->ReadFrame(false, timeoutMs, false, limits);
    if (frame->Payload.empty()) {
        Trace(">> zero response");
        return std::nullopt;
    }
    Trace(">> l:" + std::to_string(frame->Payload.size()));
    return std::move(frame->Payload);
}

std::optional<std::string> TNetworkRequestor::ReceiveAnswerStream(std::int32_t timeoutMs) { return ReadAnswer(timeoutMs); }

std::size_t TNetworkRequestor::ReceiveAnswer(void* buffer, std::size_t size, std::int32_t timeoutMs)
{
    const auto answer = ReadAnswer(timeoutMs);
    if (!answer) return 0;
    // The frame has been read whole by now, so an answer that is too large does not leave its rest
    // in the stream for the next read.
    if (answer->size() > size) throw ENetworkLinkError("Buffer size is smaller than data received");
    std::memcpy(buffer, answer->data(), answer->size());
    return answer->size();
}

std::uint8_t TNetworkRequestor::ReceiveByteAnswer(std::int32_t timeoutMs)
{
    const auto answer = ReadAnswer(timeoutMs);
    if (!answer || answer->size() != 1) {
        Trace("Bad byte answer len: " + std::to_string(answer ? answer->size() : 0));
        throw ENetworkLinkError("no byte answer prefix");
    }
    return static_cast<std::uint8_t>((*answer)[0]);
}

std::optional<std::string> TNetworkRequestor::DataExchange(std::string_view data, std::int32_t timeoutMs)
{
    SendRequest(ncDataExchange, data);
    return ReceiveAnswerStream(timeoutMs);
}

bool TNetworkRequestor::Ping()
{
    Lock();
    try {
        bool ok = false;
        if (Connected()) {
            SendRequest(ncPing);
            ok = ReceiveByteAnswer(kAnswerTimeoutMs) == kLinkAccepted;
        }
        Unlock();
        return ok;
    } catch (...) {
        // Both ways out release the lock. A fault is passed on with the connection left in place,
        // so the caller decides about LinkLost.
        Unlock();
        throw;
    }
}

std::string TNetworkRequestor::GetServerRudPath()
{
    Lock();
    try {
        SendRequest(ncGetRudPath);
        const auto answer = ReceiveAnswerStream(kAnswerTimeoutMs);
        std::string path;
        if (answer) {
            std::size_t pos = 0;
            path = rtl::codec::ToUtf8(DecodeStreamString(*answer, pos));
        }
        Unlock();
        return path;
    } catch (const std::exception& e) {
        // Released before LinkLost, which takes the lock itself; an override of Lock that cannot
        // be entered twice would otherwise block here.
        Unlock();
        LinkLost(0, e.what());
        throw;
    }
}

void TNetworkRequestor::LinkLost(int, const std::string&)
{
    Lock();
    if (connection_) connection_->Close();
    connection_.reset();
    Unlock();
}

void TNetworkRequestor::Disconnect()
{
    try {
        if (Connected()) {
            SendRequest(ncDisconnect);
            connection_->Channel()->CloseGracefully(10);
        }
        connection_.reset();
        Trace("Disconnected");
    } catch (const std::exception& e) {
        // The connection is dropped on the fault path too, so Connected is false however the
        // goodbye went.
        connection_.reset();
        core::Log(core::kLogLevelDefault, "NW", std::string("Ошибка рассоединения: ") + e.what());
        Trace(std::string("Disconnecting error: ") + e.what());
    }
}

// ---- acceptor ----

TLinkAcceptor::TLinkAcceptor(std::unique_ptr<TComChannel> channel, std::string key, std::int32_t timeoutMs)
    : connection_(std::move(channel)), key_(std::move(key)), deadlineMs_(LinkNowMs() + timeoutMs)
{
}

TLinkHello TLinkAcceptor::ReadHello()
{
    std::string bytes = connection_.ReadExact(kLinkHelloBytes, deadlineMs_);
    // The fixed first part tells how long the whole hello is; the rest is read under the same
    // deadline.
    bytes += connection_.ReadExact(HelloBytes(bytes) - kLinkHelloBytes, deadlineMs_);
    TLinkHello hello;
    DecodeHello(bytes, hello);
    return hello;
}

std::string TLinkAcceptor::RefuseUnfitHello(const TLinkHello& hello)
{
    std::string reason;
    // The version is judged first, so a peer of another version hears about that even when this
    // side also has no key.
    if (hello.Version != kLinkProtocolVersion)
        reason = VersionRefusalReason(hello.Version);
    else if (key_.empty())
        reason = kLinkNoKeyReason;
    if (!reason.empty()) Refuse(reason);
    return reason;
}

void TLinkAcceptor::Refuse(std::string_view reason)
{
    // Refusing a connection that is already closed does nothing, so a caller may refuse again
    // after RefuseUnfitHello or Prove did.
    if (!connection_.IsOpen()) return;
    try {
        const std::string bytes = EncodeRefusal(reason);
        // Written straight to the channel, without a tag, as the connecting side expects of a
        // refusal at either stage.
        connection_.Channel()->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
        connection_.Channel()->CloseGracefully(1);
    } catch (const rtl::Exception&) {
        // The peer may be gone already; the connection ends either way.
    }
    connection_.Close();
}

bool TLinkAcceptor::Prove(const TLinkHello& hello)
{
    const std::string nonce = NewLinkNonce();
    std::string challenge(1, static_cast<char>(kLinkAccepted));
    challenge += nonce + ServerLinkProof(key_, hello.Nonce, nonce);
    connection_.WriteSealed(challenge);
    const std::string proof = connection_.ReadExact(kHmacSha256Bytes, deadlineMs_);
    if (!ConstantTimeEqual(proof, ClientLinkProof(key_, nonce, hello.Nonce))) {
        Refuse(kLinkWrongKeyReason);
        return false;
    }
    // Kept beside the connection, not set on it: the caller hands it with the released channel to
    // the answer thread, whose welcome is the first sealed message.
    seal_ = TLinkSeal(LinkSessionKey(key_, hello.Nonce, nonce), true);
    return true;
}

// ---- answer thread ----

TAnswerThread::TAnswerThread(std::unique_ptr<TComChannel> channel, TLinkSeal seal) : connection_(std::move(channel))
{
    connection_.SetSeal(std::move(seal));
}

TAnswerThread::~TAnswerThread()
{
    // The flag must be set before the join, or the loop in Execute would have no reason to end.
    Terminate();
    Join();
}

void TAnswerThread::Start()
{
    // Set before the thread starts, so Running is already true when Start returns, unless the
    // thread has finished by then.
    running_ = true;
    thread_.Start([this] {
        Execute();
        running_ = false;
    });
}

void TAnswerThread::Join()
{
    // The handlers of a request may be waiting for the main thread (a
    // blocking hand-over): a stop from there keeps serving them meanwhile.
    if (!thread_.IsCurrent()) thread_.Join();
}

void TAnswerThread::SendWellcome()
{
    TLinkWelcome welcome;
    welcome.ProtocolVersion = ProtocolVersion;
    welcome.ClientId = ClientId;
    welcome.Wsid = PeerWsid;
    welcome.ServerType = GetServerType();
    // This leading byte is the second "accepted" that Open waits for after sending its proof.
    connection_.WriteSealed(std::string(1, static_cast<char>(kLinkAccepted)) + EncodeWelcome(welcome));
}

bool TAnswerThread::ReceiveRequest(TLinkFrame& request)
{
    auto frame = connection_.ReadFrame(true, limits_.SyncPollMs, true, limits_);
    // False means only that the line was quiet. A frame that breaks off or fails its seal raises
    // and ends the thread through Execute.
    if (!frame) return false;
    request = std::move(*frame);
    if (trace_) Trace(LogRequest("<< ", request.Command, request.Payload));
    return true;
}

void TAnswerThread::SendAnswer(std::string_view data)
{
    connection_.WriteSealed(AnswerFrame(data));
    Trace(">> l:" + std::to_string(data.size()));
}

std::string TAnswerThread::PeerAddress() const
{
    // A channel of another kind, or one already closed, gives an empty address.
    if (auto* tcp = dynamic_cast<TTcpSocket*>(connection_.Channel())) return tcp->PeerAddress();
    return {};
}

double TAnswerThread::LocalNow() const { return rtl::Now().Value(); }

void TAnswerThread::Execute()
{
    try {
        SendWellcome();
        TLinkFrame request;
        // The flag is looked at between requests: a running handler finishes first, and on a quiet
        // line a stop is noticed after at most one poll, 250 ms by default, plus the time Idle
        // takes.
        while (!ShouldTerminate()) {
            if (ReceiveRequest(request))
                HandleRequest(request);
            else
                Idle();
        }
    } catch (const std::exception& e) {
        // Everything ends the thread the same way: an exception leaving a
        // thread would end the whole program.
        Log(std::string("Ошибка: ") + e.what());
        HandleException(e);
    }
    connection_.Close();
}

void TAnswerThread::HandleRequest(const TLinkFrame& request)
{
    switch (request.Command) {
    case ncDisconnect:
        HandleDisconnect();
        break;
    case ncPing:
        SendByteAnswer(kLinkAccepted);
        break;
    case ncNotificationOrAsyncRequest: {
        std::uint8_t value[4] = {};
        // A payload under four bytes is filled up with zeros, so 05 01 reads as 261; bytes past
        // the fourth are ignored.
        std::memcpy(value, request.Payload.data(), std::min<std::size_t>(4, request.Payload.size()));
        HandleNotificationOrAsyncRequest(PeerWsid, rtl::GetU32LE(value));
        break;
    }
    case ncDataExchange:
        DoDataExchange(request.Payload);
        break;
    case ncDataFromPeer:
        HandleDataFromPeer(PeerWsid, request.Payload);
        break;
    case ncGetTime: {
        char bytes[8];
        const double now = LocalNow();
        // The answer is the raw eight bytes of the double in this computer's byte order, so the
        // reader must use the same layout.
        std::memcpy(bytes, &now, 8);
        SendAnswer(std::string_view(bytes, 8));
        break;
    }
    default:
        // The frame has been consumed, so the link stays in step and the loop goes on. No answer
        // is sent: a requestor waiting for one runs into its time-out.
        Log("UNKNOWN REQUEST RECEIVED: " + std::to_string(request.Command));
        break;
    }
}

}  // namespace core
