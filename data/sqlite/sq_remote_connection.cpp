/*
 * Carries SQL operations to a remote SQLite server over one TCP socket and turns the sealed
 * replies back into values, rows and record sets. An operation takes lock_, starts a frame in
 * request_ with Begin, writes its arguments and calls Transfer, which sends the frame, reads the
 * answer into reply_ and raises the server's errors. Both buffers are shared by the operations, so
 * a reply must be read or copied before the next request. When a link breaks, Resume greets the
 * server again under the same session id and compares request counts to decide whether the frame
 * kept in request_ must be sent again. Open has to succeed first, since it sets up the socket, the
 * seal, the session id and the counter that the rest depends on.
 */
#include "data/sqlite/sq_remote_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/base/system/station_key.h"
#include "core/channels/tcp_helpers.h"
#include "data/sqlite/packed_record_set.h"
#include "data/sqlite/sq_link.h"
#include "data/sqlite/sq_row.h"
#include "platform/os/socket.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace nk = core::netkit;
using core::TByteReader;
using core::TByteWriter;

namespace {

constexpr char kTag[] = "SQCLN";
constexpr std::int32_t kInitialBuffer = 4096;
// A reply buffer above 128 KiB is a candidate for shrinking in ReadReply once replies stay small.
constexpr std::size_t kLargeBuffer = 131072;
constexpr std::int64_t kShrinkAfterMs = 3000;
// A reply is at most this large; a longer length field is a damaged link.
constexpr std::uint32_t kMaxReplyBytes = 1u << 30;
// Room a reply may take beyond what has arrived of it.
constexpr std::size_t kReplyStepBytes = 1u << 20;
// What ReadReply takes without waiting behind a reply's length.
constexpr std::size_t kEarlyBytes = 512;
// A request that breaks the link again and again (a frame the server
// refuses) gives up instead of resuming for ever.
constexpr int kMaxResumesPerRequest = 3;
// Limits the sending of a request only. The wait for the start of its reply has no limit, since a
// statement may run for long.
constexpr int kIoTimeoutMs = 30000;
// Openings the server cut short before proving the key, tried in all.
constexpr int kOpenAttempts = 5;

// The server closed or reset the opening: it may have had too many
// unfinished handshakes at that moment.
bool OpeningCutShort(int rc)
{
    return rc == nk::kPeerClosed || os::ClassifySocketError(rc) == os::SocketFault::ConnectionBroken;
}

// Rounds up to a multiple of 256: 256 stays 256, 257 becomes 512 and 0 stays 0.
std::size_t RoundUp256(std::size_t n) { return (n + 255) & ~static_cast<std::size_t>(255); }

[[noreturn]] void Malformed() { throw ESqliteError("Malformed result set"); }

// Walks the packed result sets from the slice's position; f(headerPos,
// total) for each.
template <class F>
void ForEachSet(const core::TByteSlice& s, F f)
{
    std::int32_t pos = s.pos;
    while (pos < s.len) {
        // A whole header must be left before the total is read from it, or the read would run past
        // the data.
        if (s.len - pos < kPackedHeaderSize) Malformed();
        std::uint32_t total = rtl::GetU32LE(s.bytes.data() + pos);
        // The total counts the header too. A smaller value, above all 0, would keep the loop from
        // moving on, and a larger one would lead past the slice: with 100 bytes left, a total of
        // 120 is malformed. Comparing unsigned also keeps out totals that would turn negative in
        // the casts below.
        if (total < static_cast<std::uint32_t>(kPackedHeaderSize) || total > static_cast<std::uint32_t>(s.len - pos))
            Malformed();
        f(pos, static_cast<std::int32_t>(total));
        pos += static_cast<std::int32_t>(total);
    }
}

// Adds up the 32-bit change count at offset 12 of each set's header, so a text of several
// statements reports their sum. A reply without sets gives 0, and the slice's position does not
// move.
std::int64_t SumChanges(const core::TByteSlice& s)
{
    std::int64_t sum = 0;
    ForEachSet(s, [&](std::int32_t pos, std::int32_t) { sum += rtl::GetU32LE(s.bytes.data() + pos + 12); });
    return sum;
}

// Positions the slice at the last set.
void ToLastSet(core::TByteSlice& s)
{
    // Stays -1 when the reply holds no set at all, which is how a text without a statement shows
    // itself.
    std::int32_t last = -1;
    ForEachSet(s, [&](std::int32_t pos, std::int32_t) { last = pos; });
    if (last < 0) throw ESqliteError("Empty SQL");
    s.pos = last;
}

// The first row of the last set: column count, and whether it has a row.
bool LastSetFirstRow(core::TByteSlice& s, std::int32_t& columns)
{
    std::int32_t rows = 0;
    ToLastSet(s);
    // Leaves the slice at the first value of the first row, so callers can go straight on with
    // ReadVariantValue. The column count is set even when there are no rows.
    SkipToRows(s, columns, rows);
    return rows > 0;
}

}  // namespace

TSqRemoteConnection::~TSqRemoteConnection()
{
    // Close may throw, for example while it builds the frame, and an exception leaving a
    // destructor would end the process.
    try {
        Close();
    } catch (...) {
    }
}

void TSqRemoteConnection::Log(int level, const std::string& text) const
{
    // Open sets the id to 0 before it connects, so lines about an opening carry 0 until the server
    // has given out a session.
    if (core::WillLog(level)) core::Log(level, kTag, std::to_string(sessionId_) + ": " + text);
}

// ---- opening and closing ----

int TSqRemoteConnection::Greet(int socket, std::uint64_t id, std::uint64_t& answered, TSqLinkSeal& seal, bool* proved)
{
    // Runs steps 1 to 4 of the handshake for a new session (id 0) or a resumed one. Returns 0, the
    // socket error, or -1 for a wrong server proof. The socket stays the caller's to close, and
    // answered and seal count only when the result is 0.
    answered = 0;
    TSqClientHello hello;
    hello.ClientNonce = NewNonce();
    std::string first = EncodeClientHello(hello);
    int rc = nk::SendAll(socket, first.data(), static_cast<std::int32_t>(first.size()), connectTimeoutMs_);
    if (rc != 0) return rc;
    std::string challenge(kSqChallengeBytes, '\0');
    rc = nk::ReceiveAll(socket, challenge.data(), static_cast<std::int32_t>(challenge.size()), connectTimeoutMs_);
    if (rc != 0) return rc;
    const std::string serverNonce = challenge.substr(0, kSqNonceBytes);
    // The server has to prove the key first: the client's own proof and the session id do not
    // leave before this check holds.
    if (!core::ConstantTimeEqual(challenge.substr(kSqNonceBytes), ServerProof(key_, hello.ClientNonce, serverNonce))) {
        Log(core::kLogLevelLog, "Server does not know the station key");
        return -1;
    }
    // Tells Open that the server has accepted this opening, so that a later break is not taken for
    // an overloaded server and tried again.
    if (proved) *proved = true;
    seal = TSqLinkSeal(SessionKey(key_, hello.ClientNonce, serverNonce), false);
    std::string proof = ClientProof(key_, serverNonce, hello.ClientNonce);
    char idBytes[8];
    rtl::PutU64LE(idBytes, id);
    const std::string_view idView(idBytes, sizeof idBytes);
    // The proof itself has no tag, as sealing starts only behind the proofs. The id is the first
    // sealed message, so one send carries 32 + 8 + 32 = 72 bytes.
    proof.append(idView);
    proof += seal.Seal(idView);
    rc = nk::SendAll(socket, proof.data(), static_cast<std::int32_t>(proof.size()), connectTimeoutMs_);
    if (rc != 0) return rc;
    std::string answer;
    rc = ReceiveSealed(socket, seal, answer, 8, connectTimeoutMs_);
    if (rc != 0) return rc;
    answered = rtl::GetU64LE(answer.data());
    return 0;
}

int TSqRemoteConnection::OpenSession(int s, std::uint64_t& id, TSqLinkSeal& seal, bool& proved)
{
    int rc = Greet(s, 0, id, seal, &proved);
    // Id 0 in the answer means that no session was given, so it counts as a failure although the
    // exchange itself went through.
    if (rc == 0 && id == 0) rc = -1;
    if (rc == 0) {
        // The length field has two bytes, so at most 65535 bytes of the URI can be sent.
        std::string text = uri_.size() > 0xFFFF ? uri_.substr(0, 0xFFFF) : uri_;
        std::string frame(2, '\0');
        rtl::PutU16LE(frame.data(), static_cast<std::uint16_t>(text.size()));
        frame += text;
        rc = SendSealed(s, seal, frame, connectTimeoutMs_);
        // 1, or 0 and the reason of the refusal; the tag follows either.
        std::string answer(1, '\0');
        if (rc == 0) rc = nk::ReceiveAll(s, answer.data(), 1, connectTimeoutMs_);
        if (rc == 0 && answer[0] == 0) {
            // The refusal is read in steps because its size is known only from its own length
            // field. A reason of 4 bytes makes the answer grow from 1 to 3 and then to 7 bytes.
            answer.resize(3);
            rc = nk::ReceiveAll(s, answer.data() + 1, 2, connectTimeoutMs_);
            if (rc == 0) {
                answer.resize(3 + rtl::GetU16LE(answer.data() + 1));
                rc = nk::ReceiveAll(s, answer.data() + 3, static_cast<std::int32_t>(answer.size() - 3),
                                    connectTimeoutMs_);
            }
        }
        // The tag covers the whole answer, length and reason included, so it can be checked only
        // now, and the answer is not acted on before it holds.
        if (rc == 0) rc = ReceiveTag(s, seal, answer, connectTimeoutMs_);
        // Only the single byte 1 is consent. Another first byte is a refusal too, logged without a
        // reason.
        if (rc == 0 && answer != "\1") {
            Log(core::kLogLevelLog,
                "Server refused to open the database: " + (answer.size() > 3 ? answer.substr(3) : std::string()));
            rc = -1;
        }
    }
    return rc;
}

void TSqRemoteConnection::Open(const TUriComponents& components)
{
    std::lock_guard g(lock_);
    // One object holds one session at a time: opening again needs a Close first, or the old socket
    // would be lost.
    if (socket_ >= 0) throw ESqliteError("Connection must be closed");
    // The count belongs to the session and is compared with the server's in Resume, so a new
    // session starts from 0 and its hello becomes request 1.
    requests_ = 0;
    if (components.Schema != "tcp")
        throw ESqliteError("Unsupported remote sqlite schema in URI " + ComposeSqliteUri(components));
    if (components.Host.empty()) throw ESqliteError("No host part in URI");
    // A key that is already set, as Clone does, goes before the station's current one.
    if (key_.empty()) key_ = core::CurrentStationKey();
    if (key_.empty()) throw ESqliteError("Ключ станции не задан: подключение к серверу БД невозможно");
    std::int32_t reconnect = 30000, connect = 10000;
    // A value that is not a number falls back to the default instead of failing the opening.
    if (!rtl::TryStrToInt(GetUriParam(components.Params, "reconnect_timeout_ms", "30000"), reconnect)) reconnect = 30000;
    if (!rtl::TryStrToInt(GetUriParam(components.Params, "connect_timeout_ms", "10000"), connect)) connect = 10000;
    connectTimeoutMs_ = connect;
    // 0 turns resuming off. Otherwise the time is at least one connect time-out, so that a single
    // slow attempt fits: 5000 with a connect time-out of 10000 gives 10000.
    resumeTimeoutMs_ = reconnect == 0 ? 0 : std::max(reconnect, connect);
    port_ = components.Port == 0 ? kSqDefaultPort : static_cast<std::uint16_t>(components.Port);
    host_ = components.Host;
    if (host_ == "localhost" || host_ == "loopback") host_ = "127.0.0.1";
    sessionId_ = 0;
    Log(core::kLogLevelFullLog, rtl::Format("Connecting to %s:%d (timeout: %dms)", {host_, static_cast<int>(port_), connect}));
    // Kept for OpenSession, which sends it to the server, and for Clone, which opens the same
    // database from it.
    uri_ = ComposeSqliteUri(components);
    // A server that has too many unfinished handshakes at once closes or
    // resets an opening rather than let it wait: such an opening is tried
    // again a few times while the connect time-out lasts.
    const std::int64_t deadline = core::monotime::AfterMillis(connectTimeoutMs_);
    int s = -1;
    int rc = 0;
    std::uint64_t id = 0;
    TSqLinkSeal seal;
    for (int attempt = 1;; ++attempt) {
        // A failed connect ends the opening at once. Only a link that was made and then cut short
        // is tried again.
        rc = nk::TcpConnect(host_, port_, connectTimeoutMs_, s);
        if (rc != 0) {
            std::string server = port_ == kSqDefaultPort ? host_ : host_ + ":" + std::to_string(port_);
            throw ESqliteError(rtl::Format("Не удалось подключиться к серверу БД %s. Код ошибки: %d", {server, rc}));
        }
        nk::SetKeepAlive(s, true);
        bool proved = false;
        rc = OpenSession(s, id, seal, proved);
        // Once the server has proved the key it has taken the opening on:
        // a break after that is no refusal.
        if (rc == 0 || proved || attempt >= kOpenAttempts || !OpeningCutShort(rc) || core::monotime::Reached(deadline))
            break;
        os::CloseSocket(s);
        Log(core::kLogLevelFullLog, rtl::Format("Opening cut short (%d), trying again", {rc}));
        // The pause doubles: 40, 80, 160 and 320 ms after attempts 1 to 4. It is cut to what
        // remains of the deadline, but is at least 1 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::min<std::int64_t>(20 << attempt, std::max<std::int64_t>(core::monotime::MillisRemains(deadline), 1))));
    }
    if (rc != 0) {
        os::CloseSocket(s);
        throw ESqliteError("Unable to connect to server " + host_ + ":" + std::to_string(port_) + " (" +
                           std::to_string(rc) + ")");
    }
    // The members take the socket over only after the whole handshake. Until here it is a local
    // that each failing path closes itself.
    socket_ = s;
    seal_ = std::move(seal);
    sessionId_ = id;
    request_ = TByteWriter::NewSlice();
    reply_ = TByteWriter::NewSlice();
    request_.bytes.resize(kInitialBuffer);
    reply_.bytes.resize(kInitialBuffer);
    idleSince_ = 0;
    try {
        // Hello goes through the normal request path, so it is counted and can itself be resumed.
        // A failure closes the socket again and reaches the caller.
        Begin(kSqReqHello);
        core::TByteSlice& r = Transfer();
        // The protocol level comes before the version text and has to be read to get past it. Its
        // value is not used.
        TByteReader::ReadVarInt64(r);
        version_ = TByteReader::ReadStr(r);
    } catch (...) {
        nk::CloseSocketWithLinger(socket_, 0);
        throw;
    }
}

void TSqRemoteConnection::Close()
{
    std::lock_guard g(lock_);
    // Done before the connection check, so cached table descriptions go even when the link is
    // already closed.
    InvalidateTableInfo();
    if (socket_ < 0) return;
    Begin(kSqReqClose);
    FinishFrame(request_);
    ++requests_;
    // The outcome is ignored and no reply is awaited: the socket is closed either way, and a dead
    // server holds Close up for about a second at most in this send.
    SendSealedFrame(socket_, seal_, request_, 1000);
    nk::CloseSocketWithLinger(socket_, 5);
    request_ = TByteWriter::NewSlice();
    reply_ = TByteWriter::NewSlice();
    sessionId_ = 0;
}

std::unique_ptr<TSqConnection> TSqRemoteConnection::Clone()
{
    auto copy = std::make_unique<TSqRemoteConnection>();
    // Set before opening so that the copy uses this connection's key instead of asking for the
    // station's current one. The copy gets its own socket and session, so statement handles are
    // not carried over by this call.
    copy->key_ = key_;
    copy->TSqConnection::Open(std::string_view(uri_));
    return copy;
}

std::string TSqRemoteConnection::GetVersion() { return version_; }

// Lets a caller keep several operations together. They lock again on the same thread, so lock_ has
// to be recursive.
void TSqRemoteConnection::Lock() { lock_.lock(); }
void TSqRemoteConnection::Unlock() { lock_.unlock(); }

// ---- requests ----

void TSqRemoteConnection::Begin(std::uint32_t code)
{
    // The caller must hold lock_, because this overwrites the shared request_. The arguments are
    // then written behind the code, and Transfer completes the frame.
    if (socket_ < 0) throw ESqliteError("Database is not connected");
    BeginRequest(request_, code);
}

namespace {

// Exactly n bytes, failing with kTimedOut when the link stays silent for
// silenceMs: a long reply may take its time as long as it keeps coming.
int ReceiveSteadily(int socket, std::uint8_t* p, std::size_t n, int silenceMs)
{
    while (n > 0) {
        // Works both ways: the room offered going in, the bytes received coming out. The cap of 1
        // MiB keeps it within 32 bits, and the silence limit starts afresh with each piece.
        std::int32_t got = static_cast<std::int32_t>(std::min<std::size_t>(n, 1u << 20));
        const int rc = nk::ReceiveSome(socket, p, got, silenceMs);
        if (rc != 0) return rc;
        if (got == 0) return nk::kTimedOut;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return 0;
}

}  // namespace

int TSqRemoteConnection::ReadReply()
{
    // The reply comes once the request has run, which may take long. From
    // its length on, the rest must keep coming: a length changed on the way
    // would otherwise leave the client waiting for bytes that never come.
    // Length and status are checked before any room is made, and the
    // buffer grows with what arrives rather than with what the length
    // claims; the tag decides only at the end.
    //
    // A small reply and its tag come in one piece as a rule: what has
    // arrived behind the length, up to the end of the tag and at most a
    // fixed few bytes, is taken in one read without waiting, and only what
    // is still missing is waited for.
    std::uint8_t head[kSqReplyHeadBytes];
    // Waits without limit, because the statement may still be running on the server.
    int rc = nk::ReceiveAll(socket_, head, 4, -1);
    if (rc != 0) return rc;
    std::uint8_t early[kEarlyBytes];
    // Never asks for more than this reply and its tag, so nothing beyond them is taken from the
    // socket. A body of 9 bytes allows 9 + 32 = 41 bytes; a long body allows 512.
    const std::size_t earlyCount =
        TakeArrived(socket_, early, std::min<std::size_t>(sizeof early, std::size_t{rtl::GetU32LE(head)} + kSqTagBytes));
    if (earlyCount > 0)
        head[4] = early[0];
    else
        rc = nk::ReceiveAll(socket_, head + 4, 1, connectTimeoutMs_);
    if (rc != 0) return rc;
    std::uint32_t body = 0;
    try {
        body = ReplyBodyLength(head, kMaxReplyBytes);
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, std::string("Reply refused: ") + e.what());
        // Sends Transfer down the same path as a broken link. The framing cannot be relied on
        // after a bad length or status, so the rest of this link is not read.
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(body) + 4;  // the header stays with the body: the tag covers both
    // Buffer policy: grow to the reply; a large buffer idle for three
    // seconds of small replies shrinks back.
    if (reply_.bytes.size() > kLargeBuffer && n < kLargeBuffer) {
        // The first small reply starts the clock, and one that comes 3 seconds or more later
        // shrinks the buffer: for n = 1000 it goes to 1024 bytes. A large reply in between sets
        // the clock back to 0.
        if (idleSince_ == 0) {
            idleSince_ = core::monotime::Current();
        } else if (core::monotime::MillisSince(idleSince_) >= kShrinkAfterMs) {
            reply_.bytes.resize(std::max<std::size_t>(RoundUp256(n), 256));
            reply_.bytes.shrink_to_fit();
            request_.bytes.shrink_to_fit();
            idleSince_ = 0;
        }
    } else {
        idleSince_ = 0;
    }
    if (reply_.bytes.size() < kSqReplyHeadBytes) reply_.bytes.resize(256);
    std::memcpy(reply_.bytes.data(), head, kSqReplyHeadBytes);
    // The early bytes: the body's (the status among them), then the tag's.
    const std::size_t earlyBody = std::min(earlyCount, n - 4);
    if (reply_.bytes.size() < 4 + earlyBody) reply_.bytes.resize(RoundUp256(4 + earlyBody));
    // The first early byte is the status, which was already copied with the head, so copying
    // starts at the second.
    if (earlyBody > 1) std::memcpy(reply_.bytes.data() + kSqReplyHeadBytes, early + 1, earlyBody - 1);
    // Stands at the status byte, where CheckReplyStatus begins. The length stays 0 until the whole
    // body is in, so a broken read does not pass for a reply.
    reply_.pos = 4;
    reply_.len = 0;
    for (std::size_t have = std::max(kSqReplyHeadBytes, 4 + earlyBody); have < n;) {
        // Doubles, or adds 1 MiB if that is more, up to the rounded size of the reply. For n =
        // 3000000 a full buffer of 4096 goes to 1052672, then 2105344, then 3000064 bytes.
        if (reply_.bytes.size() <= have)
            reply_.bytes.resize(std::min(RoundUp256(n), std::max(reply_.bytes.size() * 2, have + kReplyStepBytes)));
        // The buffer may be larger than the reply, so the smaller of the two bounds the read and
        // the tag is not taken for body.
        const std::size_t part = std::min(n, reply_.bytes.size()) - have;
        rc = ReceiveSteadily(socket_, reply_.bytes.data() + have, part, connectTimeoutMs_);
        if (rc != 0) return rc;
        have += part;
    }
    reply_.len = static_cast<std::int32_t>(n);
    // Checks the tag over header and body together, using the tag bytes that came early and
    // waiting only for the others.
    rc = ReceiveTagRest(socket_, seal_, std::string_view(reinterpret_cast<const char*>(reply_.bytes.data()), n),
                        reinterpret_cast<const char*>(early) + earlyBody, earlyCount - earlyBody, connectTimeoutMs_);
    if (rc == kSqBadTag) Log(core::kLogLevelLog, "Reply refused: its tag does not hold");
    return rc;
}

core::TByteSlice& TSqRemoteConnection::Transfer()
{
    FinishFrame(request_);
    // The four header bytes do not count towards the limit. The check comes before the counter
    // moves, so a refused request leaves both sides' counts in step.
    if (static_cast<std::uint32_t>(request_.len - 4) > kSqDefaultMaxFrameBytes)
        throw ESqliteError("Request of " + std::to_string(request_.len - 4) + " bytes exceeds the frame limit");
    // Counted before sending, whatever becomes of the send: Resume relies on requests_ including
    // the request under way.
    ++requests_;
    int rc = SendSealedFrame(socket_, seal_, request_, kIoTimeoutMs);
    for (int resumes = 0;;) {
        if (rc == 0) rc = ReadReply();
        if (rc == 0) break;
        // Three resumes are allowed, so the fourth failure of the same request closes the
        // connection.
        if (++resumes > kMaxResumesPerRequest) {
            nk::CloseSocketWithLinger(socket_, 0);
            throw ESqliteError("Connection to server is lost");
        }
        // The link is over (a refused reply above all): the server learns
        // it at once instead of waiting on it.
        if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
        // Either throws or returns with a new link on which the request has been sent again or is
        // already known to the server. What remains is to read the reply, hence rc goes back to 0.
        Resume(rc);
        rc = 0;
    }
    // An error reported by the server is raised here, after a complete exchange, so the link stays
    // usable. On success reply_ stands at the data and holds it until the next request.
    CheckReplyStatus(reply_);
    return reply_;
}

void TSqRemoteConnection::Resume(int code)
{
    Log(core::kLogLevelFullLog, rtl::Format("Reconnect due error %d", {code}));
    const std::int64_t deadline = core::monotime::AfterMillis(resumeTimeoutMs_);
    for (;;) {
        int s = -1;
        int rc = resumeTimeoutMs_ == 0 ? nk::kTimedOut : nk::TcpConnect(host_, port_, connectTimeoutMs_, s);
        if (rc == 0) {
            nk::SetKeepAlive(s, true);
            std::uint64_t answered = 0;
            TSqLinkSeal seal;
            // The old session id with new nonces gives a new session key. The new seal stays local
            // until the resumption is complete.
            rc = Greet(s, sessionId_, answered, seal);
            // The server no longer knows the session, and trying again would not bring it back, so
            // this ends at once instead of running to the deadline.
            if (rc == 0 && answered != sessionId_) {
                os::CloseSocket(s);
                nk::CloseSocketWithLinger(socket_, 0);
                throw ESqliteError("Reconnect attempt to " + host_ + ":" + std::to_string(port_) + " rejected");
            }
            char b[8];
            std::string count;
            if (rc == 0) {
                rtl::PutU64LE(b, requests_);
                rc = SendSealed(s, seal, std::string_view(b, 8), connectTimeoutMs_);
            }
            if (rc == 0) rc = ReceiveSealed(s, seal, count, 8, connectTimeoutMs_);
            if (rc == 0) {
                const std::uint64_t server = rtl::GetU64LE(count.data());
                // With requests_ = 7, a server count of 6 means that request 7 did not arrive and
                // is sent again from request_. A count of 7 means that it did, and only its reply
                // is awaited. Other counts cannot be matched to the request at hand.
                if (requests_ == server + 1) {
                    rc = SendSealedFrame(s, seal, request_, connectTimeoutMs_);
                } else if (requests_ != server) {
                    os::CloseSocket(s);
                    nk::CloseSocketWithLinger(socket_, 0);
                    throw ESqliteError("Request count desync");
                }
            }
            if (rc == 0) {
                // The old socket and seal are replaced together and only now, since a seal is of
                // use only on the link it was made for.
                if (socket_ >= 0) os::CloseSocket(socket_);
                socket_ = s;
                seal_ = std::move(seal);
                Log(core::kLogLevelFullLog, "Reconnected");
                return;
            }
            os::CloseSocket(s);
        }
        // Checked after the attempt, so at least one is made even if the deadline is short. With
        // resuming off, the first pass ends here without having connected.
        if (resumeTimeoutMs_ == 0 || core::monotime::Reached(deadline)) {
            nk::CloseSocketWithLinger(socket_, 0);
            throw ESqliteError("Connection to server is lost");
        }
        // Failures other than a refusal return at once: do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

core::TByteSlice TSqRemoteConnection::PackedReply(std::uint32_t flags)
{
    Transfer();
    core::TByteSlice out = ReplyData();
    // The flag is the caller's own statement that the SQL changes the schema; the reply is not
    // examined for it.
    if (flags & kPackSchemaChanged) InvalidateTableInfo();
    return out;
}

core::TByteSlice TSqRemoteConnection::ReplyData()
{
    core::TByteSlice out = TByteWriter::NewSlice();
    // Copies the data behind the status, because reply_ is overwritten by the next request while
    // the caller keeps the result.
    TByteWriter::WriteBytes(out, reply_.bytes.data() + reply_.pos, reply_.len - reply_.pos);
    return out;
}

// ---- operations ----

TTableInfo TSqRemoteConnection::GetTableInfo(std::string_view table)
{
    std::lock_guard g(lock_);
    Begin(kSqReqTableInfo);
    WriteTableInfoRequest(request_, table);
    return ReadTableInfoReply(Transfer());
}

void TSqRemoteConnection::Transaction(std::uint8_t command, bool check)
{
    std::lock_guard g(lock_);
    // There is nothing to roll back without a connection, so clean-up code may call this after the
    // link is lost. Other commands throw in Begin.
    if (socket_ < 0 && command == kTxRollback) return;
    Begin(kSqReqTransaction);
    WriteTransactionRequest(request_, command, check);
    Transfer();
}

core::TByteSlice TSqRemoteConnection::ExecPacked(std::uint32_t flags, std::string_view sql,
                                                 const VariantArray& positional, const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlRequest(request_, flags, sql, positional, named);
    return PackedReply(flags);
}

core::TByteSlice TSqRemoteConnection::ExecPreparedPacked(std::uint32_t flags, StmtHandle stmt,
                                                         const VariantArray& positional, const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecPrepared);
    WriteExecPreparedRequest(request_, flags, stmt, positional, named);
    return PackedReply(flags);
}

std::int64_t TSqRemoteConnection::ExecSQL(std::string_view sql)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlRequest(request_, kPackExecOnly, sql, {}, nullptr);
    return SumChanges(Transfer());
}

void TSqRemoteConnection::ExecDDL(std::string_view sql)
{
    std::lock_guard g(lock_);
    // Drops the cached table descriptions on failure too, since a script may have changed part of
    // the schema before it failed. Declared after the lock guard, it is destroyed first and so
    // still runs under the lock.
    struct Invalidate {
        TSqRemoteConnection* c;
        ~Invalidate() { c->InvalidateTableInfo(); }
    } invalidate{this};
    Begin(kSqReqExecSql);
    WriteExecSqlRequest(request_, kPackExecOnly | kPackSchemaChanged, sql, {}, nullptr);
    Transfer();
}

std::int64_t TSqRemoteConnection::ExecSQLParams(std::string_view sql, const VariantArray& positional,
                                                const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlRequest(request_, kPackExecOnly, sql, positional, named);
    return SumChanges(Transfer());
}

std::int64_t TSqRemoteConnection::ExecSQLParams(std::string_view sql, ArgList args)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlArgsRequest(request_, kPackExecOnly, sql, args);
    return SumChanges(Transfer());
}

NamedParams TSqRemoteConnection::SelectPropList(const std::vector<std::string>& script, const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqSelectPropList);
    WriteSelectPropListRequest(request_, 0, script, named);
    return ReadSqlPropList(Transfer(), true);
}

void TSqRemoteConnection::ExecScript(std::string_view script, const NamedParams& named, core::TByteSlice& output)
{
    std::lock_guard g(lock_);
    Begin(kSqReqRunScript);
    WriteRunScriptRequest(request_, named, script, true);
    core::TByteSlice& r = Transfer();
    TByteWriter::WriteBytes(output, r.bytes.data() + r.pos, r.len - r.pos);
}

namespace {

Variant ValueOfFirstRow(core::TByteSlice& s, bool nullWhenNoRow)
{
    std::int32_t columns = 0;
    // Without a row the result is an empty Variant or, on request, Null: a single one for up to
    // one column, an array of Nulls for more. With a row, one column gives the bare value and
    // several give an array.
    if (!LastSetFirstRow(s, columns)) {
        if (!nullWhenNoRow) return Variant();
        if (columns <= 1) return Variant::Null();
        return rtl::VarArrayOf(std::vector<Variant>(static_cast<size_t>(columns), Variant::Null()));
    }
    if (columns == 1) return ReadVariantValue(s);
    std::vector<Variant> values;
    for (std::int32_t i = 0; i < columns; ++i) values.push_back(ReadVariantValue(s));
    return rtl::VarArrayOf(values);
}

}  // namespace

Variant TSqRemoteConnection::SelectValue(std::string_view sql, const VariantArray& positional, const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    // Only the first row is used, so the server is asked for no more. If the SQL holds several
    // statements, the last result set counts.
    WriteExecSqlRequest(request_, kPackFirstRowOnly, sql, positional, named);
    return ValueOfFirstRow(Transfer(), false);
}

Variant TSqRemoteConnection::SelectValue(std::string_view sql, ArgList args)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlArgsRequest(request_, kPackFirstRowOnly, sql, args);
    return ValueOfFirstRow(Transfer(), false);
}

Variant TSqRemoteConnection::SelectValueOrNull(std::string_view sql)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlRequest(request_, kPackFirstRowOnly, sql, {}, nullptr);
    return ValueOfFirstRow(Transfer(), true);
}

VariantArray TSqRemoteConnection::SelectRow(std::string_view sql, const VariantArray& positional, const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecSql);
    WriteExecSqlRequest(request_, kPackFirstRowOnly, sql, positional, named);
    core::TByteSlice& s = Transfer();
    std::int32_t columns = 0;
    VariantArray row;
    // Without a row the array stays empty, which differs from a row of Nulls. Each read moves the
    // slice on, so the values must be taken in column order.
    if (LastSetFirstRow(s, columns))
        for (std::int32_t i = 0; i < columns; ++i) row.push_back(ReadVariantValue(s));
    return row;
}

NamedParams TSqRemoteConnection::SelectPropLists(std::string_view sql, const VariantArray& positional,
                                                 const NamedParams& named)
{
    std::lock_guard g(lock_);
    // Takes lock_ a second time on this thread, which a lock that is not recursive would not
    // survive.
    core::TByteSlice data = ExecPacked(kPackColumnNames, sql, positional, named);
    // Only the first len bytes are data; the slice's vector may be longer.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data.bytes.begin(), data.bytes.begin() + data.len);
    NamedParams list;
    std::int32_t pos = 0;
    while (pos < data.len) {
        TsqResultSet rs = TResultSetReader::Open(bytes, pos, data.len);
        // Only sets of exactly one row contribute. Open has to move pos past the set, as the loop
        // has no other step.
        if (rs.RowCount != 1) continue;
        // Made at the first one-row set, so the result stays null when there is none.
        if (!list) list = core::NewPropList();
        TResultSetReader::Next(rs);
        for (std::int32_t c = 0; c < rs.ColumnCount; ++c)
            list->Put(TResultSetReader::ColumnName(rs, c), TResultSetReader::AsVariant(rs, c));
    }
    return list;
}

IntfPtr<ISqRowset> TSqRemoteConnection::OpenPackedRowset(std::string_view sql, const VariantArray& positional,
                                                         const NamedParams& named)
{
    std::lock_guard g(lock_);
    core::TByteSlice data = ExecPacked(kPackColumnNames, sql, positional, named);
    // Earlier sets are skipped: the rowset shows the last statement's result. The data is already
    // a copy of the reply, so later requests do not disturb it.
    ToLastSet(data);
    return PackedRowsetFromSlice(data);
}

std::unique_ptr<TPackedRecordSet> TSqRemoteConnection::OpenPackedRecordSet(std::string_view sql,
                                                                            const VariantArray& positional,
                                                                            const NamedParams& named)
{
    std::lock_guard g(lock_);
    core::TByteSlice data = ExecPacked(kPackColumnNames, sql, positional, named);
    ToLastSet(data);
    return PackedRecordSetFromSlice(data);
}

StmtHandle TSqRemoteConnection::Prepare(std::string_view sql, bool keep)
{
    std::lock_guard g(lock_);
    Begin(kSqReqPrepare);
    WritePrepareRequest(request_, sql, keep);
    return TByteReader::ReadVarInt64(Transfer());
}

void TSqRemoteConnection::FreeStmt(StmtHandle& stmt)
{
    std::lock_guard g(lock_);
    // A zero handle or a closed connection makes this a no-op, so it can be called during
    // clean-up.
    if (stmt == 0 || socket_ < 0) return;
    Begin(kSqReqFreeStmts);
    WriteFreeStmtsRequest(request_, {stmt});
    Transfer();
    // Cleared only after the server has confirmed; if Transfer throws, the caller still has the
    // handle.
    stmt = 0;
}

std::int64_t TSqRemoteConnection::ExecPrepared(StmtHandle stmt, const VariantArray& positional, const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecPrepared);
    WriteExecPreparedRequest(request_, 0, stmt, positional, named);
    return SumChanges(Transfer());
}

std::int64_t TSqRemoteConnection::ExecPreparedBatch(StmtHandle stmt, std::int32_t count, ArgList args)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecBatch);
    WriteExecBatchRequest(request_, stmt, count, args);
    // A batch answers with one number instead of packed result sets, so SumChanges does not apply
    // here.
    return TByteReader::ReadVarInt64(Transfer());
}

bool TSqRemoteConnection::ReadBlob(rtl::TStream& target, std::string_view table, std::string_view condition,
                                   std::string_view column)
{
    std::lock_guard g(lock_);
    Begin(kSqReqReadBlob);
    // The condition travels in the request's row id field. The order here differs from this
    // method's own parameters: column before condition.
    WriteReadBlobRequest(request_, table, column, condition);
    core::TByteSlice& r = Transfer();
    // A false byte stands alone, and the target stream is then left untouched.
    if (!TByteReader::ReadBool(r)) return false;
    std::uint32_t n = TByteReader::ReadVarUInt(r);
    // Points into reply_ without copying, so it must be used up before another request on this
    // connection.
    const std::uint8_t* p = TByteReader::Take(r, static_cast<std::int32_t>(n));
    if (StreamMemory(target)) {
        target.WriteBuffer(p, n);
    } else {
        // Other streams get pieces of 2048 bytes: 5000 bytes go out as 2048, 2048 and 904. An
        // empty blob writes nothing but still returns true.
        for (std::uint32_t off = 0; off < n; off += 2048)
            target.WriteBuffer(p + off, std::min<std::uint32_t>(2048, n - off));
    }
    return true;
}

bool TSqRemoteConnection::WriteBlob(std::string_view table, std::string_view column, std::int64_t size,
                                    rtl::TStream& source, std::string_view condition)
{
    std::lock_guard g(lock_);
    std::int64_t pos = source.Position();
    // A negative size means from the current position to the end. It stays negative if the
    // position lies beyond the end, and the next check refuses it.
    if (size < 0) size = source.Size() - pos;
    // The bound also makes the later cast to 32 bits exact. Names and condition add to the frame,
    // so Transfer checks the total once more.
    if (size < 0 || size > static_cast<std::int64_t>(kSqDefaultMaxFrameBytes))
        throw ESqliteError("Invalid blob size: " + std::to_string(size));
    std::vector<char> copy;
    const char* data = StreamReadableMemory(source);
    // A stream in memory is sent from where it lies, provided it holds all the bytes asked for;
    // otherwise they are read into a copy.
    if (data && size <= source.Size() - pos) {
        data += pos;
        // Moves the source on as reading would have done, so that it stands behind the blob on
        // either path.
        source.Seek(pos + size, rtl::SeekOrigin::Begin);
    } else {
        copy.resize(static_cast<std::size_t>(size));
        for (std::int64_t off = 0; off < size; off += 4096)
            source.ReadBuffer(copy.data() + off, static_cast<std::int32_t>(std::min<std::int64_t>(4096, size - off)));
        data = copy.data();
    }
    // Started only after the source has been read, so a failing stream leaves neither a half-built
    // request nor a counted one.
    Begin(kSqReqWriteBlob);
    WriteWriteBlobRequest(request_, table, column, condition, data, static_cast<std::int32_t>(size));
    return TByteReader::ReadBool(Transfer());
}

void TSqRemoteConnection::Backup(const std::string& fileName)
{
    std::lock_guard g(lock_);
    Begin(kSqReqBackup);
    WriteBackupRequest(request_, fileName);
    Transfer();
}

StmtHandle TSqRemoteConnection::PrepareCols(std::string_view sql, std::vector<std::string>& names, TsqColumnDefs& defs)
{
    std::lock_guard g(lock_);
    Begin(kSqReqPrepareCols);
    WritePrepareColsRequest(request_, sql);
    return ReadPrepareColsReply(Transfer(), names, defs);
}

void TSqRemoteConnection::FetchRows(StmtHandle stmt, TRow& buffer, const VariantArray& positional,
                                    const NamedParams& named)
{
    std::lock_guard g(lock_);
    Begin(kSqReqExecPrepared);
    WriteExecPreparedRequest(request_, 0, stmt, positional, named);
    core::TByteSlice& r = Transfer();
    std::int32_t columns = 0, rows = 0;
    SkipToRows(r, columns, rows);
    // Checked before the buffer is touched, so a mismatch leaves its old rows in place.
    if (columns != buffer.ColumnCount()) throw ESqliteError("Column count mismatch");
    std::int32_t remembered = buffer.Position();
    buffer.Rewind();
    for (std::int32_t i = 0; i < rows; ++i) {
        std::uint8_t* row = buffer.NextRow();
        // Rows already in the buffer are filled again first, and new ones are made only when these
        // run out.
        if (!row) row = buffer.NewRow();
        buffer.ReadRow(r, row);
    }
    buffer.DeleteCurrent();
    // Puts the cursor back where it was, or at the row count if there are now fewer rows: position
    // 7 with 5 rows left becomes 5.
    buffer.SetPosition(remembered < buffer.RowCount() ? remembered : buffer.RowCount());
}

bool TSqRemoteConnection::InsertBufferRow(StmtHandle stmt, TRow& buffer, bool omitLast, std::uint8_t* row)
{
    std::lock_guard g(lock_);
    std::int32_t n = buffer.ColumnCount() - (omitLast ? 1 : 0);
    Begin(kSqReqExecPrepared);
    // Builds the frame by hand in the order flags, handle, parameter block, so that the values go
    // straight from the row into the request without becoming Variants. The count must equal the
    // number of values written after it, or the server cannot decode the body.
    TByteWriter::WriteVarUInt(request_, 0);
    TByteWriter::WriteVarInt64(request_, stmt);
    TByteWriter::WriteVarUInt(request_, 0);
    TByteWriter::WriteVarUInt(request_, static_cast<std::uint32_t>(n));
    buffer.WriteRow(request_, row, n);
    core::TByteSlice& r = Transfer();
    std::int32_t columns = 0, rows = 0;
    SkipToRows(r, columns, rows);
    // The statement is expected to give the stored row back. Otherwise the result is false and the
    // caller's row keeps its values.
    if (rows != 1) return false;
    // The reply must hold all columns of the buffer, even when the last one was left out of the
    // request.
    if (columns != buffer.ColumnCount()) throw ESqliteError("Column count mismatch");
    buffer.ReadRow(r, row);
    return true;
}

bool TSqRemoteConnection::UpdateBufferRow(StmtHandle stmt, TRow& buffer, std::int32_t keyColumn, bool omitLast,
                                          std::int64_t rowId, std::uint8_t* row)
{
    std::lock_guard g(lock_);
    // Checked before Begin, so nothing is sent. With omitLast the check does not apply.
    if (!omitLast && buffer.IsNull(row, keyColumn)) throw rtl::Exception("can not erase pk");
    std::int32_t n = buffer.ColumnCount() - (omitLast ? 1 : 0);
    Begin(kSqReqExecPrepared);
    TByteWriter::WriteVarUInt(request_, 0);
    TByteWriter::WriteVarInt64(request_, stmt);
    TByteWriter::WriteVarUInt(request_, 0);
    // One more than the columns written, for the row id: 4 columns with omitLast give n = 3 and a
    // count of 4.
    TByteWriter::WriteVarUInt(request_, static_cast<std::uint32_t>(n + 1));
    buffer.WriteRow(request_, row, n);
    // The row id must come last, so the statement has to take it as the parameter after the column
    // values.
    WriteIntValue(request_, rowId);
    core::TByteSlice& r = Transfer();
    std::int32_t columns = 0, rows = 0;
    SkipToRows(r, columns, rows);
    if (rows != 1) return false;
    if (columns != buffer.ColumnCount()) throw ESqliteError("Column count mismatch");
    // Overwrites the row with what the server returned, so the buffer shows the values as stored
    // and not just as sent.
    buffer.ReadRow(r, row);
    return true;
}

}  // namespace data
