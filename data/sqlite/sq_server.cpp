#include "data/sqlite/sq_server.h"

#include <errno.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/system/base_paths.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/base/system/station_key.h"
#include "core/channels/tcp_helpers.h"
#include "core/checksums/chacha20.h"
#include "data/sqlite/sq_link.h"
#include "data/sqlite/sq_server_session.h"
#include "platform/os/socket.h"
#include "platform/rtl/stream.h"

namespace data {

namespace nk = core::netkit;

namespace {

constexpr char kTag[] = "SQSRV";
constexpr char kThreadTag[] = "SQSRV-THR";
// Connections the kernel keeps for the listener: a burst of peers (a flood
// above all) must not make a good client's connection attempts wait for
// retransmissions while the listener catches up.
constexpr int kListenBacklog = 128;

enum class SessionState { Opening, ResumePending, Connected, Disconnected, Closed };

bool Send(int socket, const void* data, std::size_t n, int timeoutMs)
{
    return nk::SendAll(socket, data, static_cast<std::int32_t>(n), timeoutMs) == 0;
}

void SendU64(int socket, TSqLinkSeal& seal, std::uint64_t v, int& rc)
{
    char b[8];
    rtl::PutU64LE(b, v);
    rc = SendSealed(socket, seal, std::string_view(b, 8), 5000);
}

// The time-out of the next handshake step: what is left of the whole
// handshake, at least 1 ms (never 0 or below, which would mean no limit).
// A step that completes after the deadline fails all the same: callers
// check Reached after it.
int HandshakeTimeLeft(std::int64_t deadline) { return std::max(1, core::monotime::MillisRemainsInt(deadline)); }

// The client has closed its side of the link or reset it, or the server
// shut the link down: nothing the session does now reaches that client.
// A client never closes while it waits for a reply unless it gives the
// link up (it is gone, or it resumes on a new link).
bool LinkGone(int socket)
{
    if (socket < 0) return true;
    pollfd p{};
    p.fd = socket;
    p.events = POLLRDHUP;
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void CloseQuietly(int& socket)
{
    if (socket >= 0) os::CloseSocket(socket);
    socket = -1;
}

}  // namespace

struct TSqliteServer::Worker {
    std::thread thread;
    std::atomic<bool> done{false};
    core::THandshakeSlots::TId slot = 0;  // until the handshake leaves it
};

struct TSqliteServer::Session {
    std::uint64_t id = 0;
    std::mutex lock;  // socket, pending, state
    std::condition_variable wake;
    int socket = -1;
    int pending = -1;
    TSqLinkSeal seal;         // of socket
    TSqLinkSeal pendingSeal;  // of pending
    SessionState state = SessionState::Opening;
    std::atomic<bool> stop{false};
    bool ending = false;
    std::int64_t deadline = 0;
    std::int64_t handshakeDeadline = 0;
    std::int64_t disconnectedAt = 0;
    bool transactionChecked = false;  // since the link broke
    std::uint64_t requests = 0;
    core::TByteSlice request = core::TByteWriter::NewSlice();
    core::TByteSlice reply = core::TByteWriter::NewSlice();
    std::uint32_t reserved = 0;                // of the frame budget
    std::atomic<std::size_t> bufferBytes{0};   // request and reply room
    TSqServerThreadDbConnection db;
    std::unique_ptr<TSqSessionRequests> runner;

    void Log(int level, const std::string& text) const
    {
        if (core::WillLog(level)) core::Log(level, kThreadTag, std::to_string(id) + ": " + text);
    }
};

// ---- start and stop ----

TSqliteServer::TSqliteServer(TSqServerSettings settings) : settings_(std::move(settings))
{
    if (settings_.StationKey.empty()) settings_.StationKey = core::CurrentStationKey();
    if (settings_.StationKey.empty())
        throw ESqliteServerNotStarted("Unable to start SqliteServer: no station key",
                                      ESqliteServerNotStarted::TReason::NoStationKey, settings_.Port);
    folder_ = settings_.DatabaseFolder.empty() ? core::GetApplicationDirectory() : settings_.DatabaseFolder;
    if (folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
    backupFolder_ = settings_.BackupFolder.empty() ? folder_ + "backup" : settings_.BackupFolder;
    const std::uint16_t port = settings_.AnyFreePort ? 0 : (settings_.Port == 0 ? kSqDefaultPort : settings_.Port);
    int rc = nk::TcpListen(listenSocket_, port, kListenBacklog, settings_.BindAddress);
    if (rc != 0) {
        std::string text = rtl::Format("Unable to start SqliteServer at [%s]:%d (%d)",
                                       {settings_.BindAddress, static_cast<int>(port), rc});
        if (rc == EADDRINUSE)
            throw ESqliteServerNotStarted(std::move(text), ESqliteServerNotStarted::TReason::PortTaken, port);
        throw ESqliteError(std::move(text));
    }
    if (!os::LocalPort(listenSocket_, port_)) port_ = port;
    listener_ = std::thread([this] { ListenLoop(); });
}

TSqliteServer::~TSqliteServer() { Stop(); }

void TSqliteServer::Stop()
{
    std::lock_guard stopGuard(stopLock_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
    if (listener_.joinable()) listener_.join();
    CloseQuietly(listenSocket_);
    EndSessions();
    ReapWorkers(true);
    if (const std::size_t unlogged = slots_.TakeUnloggedEvictions(); unlogged > 0)
        LogListener(core::kLogLevelLog, rtl::Format("%d more unfinished handshakes gave their slots to newer connections",
                                                    {static_cast<std::int64_t>(unlogged)}));
    LogListener(core::kLogLevelLog, "Server stopped");
}

void TSqliteServer::EndSessions()
{
    {
        std::lock_guard g(sessionsLock_);
        for (auto& s : sessions_) {
            std::lock_guard sg(s->lock);
            CloseQuietly(s->pending);
            if (s->socket >= 0) ::shutdown(s->socket, SHUT_RDWR);
            s->stop = true;
            s->wake.notify_all();
        }
    }
    slots_.ShutdownAll();
}

std::size_t TSqliteServer::SessionCount()
{
    std::lock_guard g(sessionsLock_);
    return sessions_.size();
}

std::size_t TSqliteServer::DisconnectedCount()
{
    std::lock_guard g(sessionsLock_);
    std::size_t n = 0;
    for (auto& s : sessions_) {
        std::lock_guard sg(s->lock);
        if (s->state == SessionState::Disconnected) ++n;
    }
    return n;
}

std::size_t TSqliteServer::SessionBufferBytes()
{
    std::lock_guard g(sessionsLock_);
    std::size_t n = 0;
    for (auto& s : sessions_) n += s->bufferBytes;
    return n;
}

std::size_t TSqliteServer::ThreadCount()
{
    std::lock_guard g(workersLock_);
    std::size_t n = 0;
    for (auto& w : workers_)
        if (!w->done) ++n;
    return n;
}

void TSqliteServer::LogListener(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kTag, text);
}

void TSqliteServer::ReapWorkers(bool all)
{
    std::list<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard g(workersLock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& w : finished)
        if (w->thread.joinable()) w->thread.join();
}

// ---- listener ----

void TSqliteServer::ListenLoop()
{
    // A failed accept (out of descriptors, above all) is waited out and
    // retried: the pending connection stays in the backlog, running
    // sessions go on, and the listener serves again once descriptors free
    // up. The pause doubles up to a second so that a lasting failure does
    // not spin.
    int pauseMs = 0;
    int lastError = 0;
    while (!stopping_) {
        try {
            ReapWorkers(false);
            int client = -1;
            std::uint32_t address = 0;
            std::uint16_t peerPort = 0;
            int rc = nk::TcpAccept(listenSocket_, client, 100, address, peerPort);
            if (rc != 0) {
                ++acceptErrors_;
                if (rc != lastError)
                    LogListener(core::kLogLevelLog, rtl::Format("Error %d accepting client", {rc}));
                lastError = rc;
                pauseMs = std::min(std::max(pauseMs * 2, 50), 1000);
                for (int waited = 0; waited < pauseMs && !stopping_; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (client < 0) continue;
            if (lastError != 0) LogListener(core::kLogLevelLog, "Accepting clients again");
            lastError = 0;
            pauseMs = 0;
            LogListener(core::kLogLevelLog, "Incoming connection from " + os::FormatIPv4(address));
            StartHandshake(client, address);
        } catch (const std::exception& e) {
            LogListener(core::kLogLevelLog, std::string("*** Error during listen loop: ") + e.what());
        }
    }
}

void TSqliteServer::StartHandshake(int client, std::uint32_t address)
{
    std::lock_guard g(workersLock_);
    // A new connection is never turned away for want of a slot: a peer that
    // has not proved the key yet gives its slot up instead, so that idle or
    // dripping connections cannot keep a good client out, while their
    // threads and descriptors stay bounded.
    const core::THandshakeSlots::TEntry entry = slots_.Enter(client, address);
    if (entry.EvictionsToLog > 0)
        LogListener(core::kLogLevelLog,
                    rtl::Format("Too many handshakes from %s: %d unfinished ones gave their slots to newer connections",
                                {os::FormatIPv4(entry.EvictedAddress), static_cast<std::int64_t>(entry.EvictionsToLog)}));
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->slot = entry.Id;
    try {
        w->thread = std::thread([this, w, client] {
            Handshake(w, client);
            w->done = true;
        });
    } catch (const std::exception& e) {
        // No thread to be had: the peer is turned away, the listener goes on.
        LogListener(core::kLogLevelLog, std::string("*** Error starting a handshake: ") + e.what());
        slots_.Leave(entry.Id);
        CloseQuietly(client);
        return;
    }
    workers_.push_back(std::move(worker));
}

std::uint64_t TSqliteServer::NewSessionId()
{
    for (;;) {
        std::uint64_t id = static_cast<std::uint64_t>(core::Random64());
        if (id == 0) continue;
        bool taken = false;
        for (auto& s : sessions_)
            if (s->id == id) taken = true;
        if (!taken) return id;
    }
}

void TSqliteServer::Handshake(Worker* worker, int socket)
{
    auto release = [&](bool close) {
        slots_.Leave(worker->slot);
        if (close) CloseQuietly(socket);
    };
    try {
        const std::int64_t deadline = core::monotime::AfterMillis(settings_.HandshakeTimeoutMs);
        const auto timeout = [deadline] { return HandshakeTimeLeft(deadline); };
        nk::SetKeepAlive(socket, true);
        std::string hello(kSqClientHelloBytes, '\0');
        TSqClientHello h;
        if (nk::ReceiveAll(socket, hello.data(), static_cast<std::int32_t>(hello.size()), timeout()) != 0 ||
            !DecodeClientHello(hello, h) || h.Magic != kSqMagic || h.Version != kSqProtocolVersion) {
            release(true);
            return;
        }
        const std::string serverNonce = NewNonce();
        std::string challenge = serverNonce + ServerProof(settings_.StationKey, h.ClientNonce, serverNonce);
        if (!Send(socket, challenge.data(), challenge.size(), timeout())) {
            release(true);
            return;
        }
        std::string proof(kSqClientProofBytes, '\0');
        if (nk::ReceiveAll(socket, proof.data(), static_cast<std::int32_t>(proof.size()), timeout()) != 0 ||
            !core::ConstantTimeEqual(proof.substr(0, kSqProofBytes),
                                     ClientProof(settings_.StationKey, serverNonce, h.ClientNonce))) {
            LogListener(core::kLogLevelLog, "Handshake refused from " + nk::PeerAddressText(socket));
            release(true);
            return;
        }
        TSqLinkSeal seal(SessionKey(settings_.StationKey, h.ClientNonce, serverNonce), true);
        const std::string_view idBytes = std::string_view(proof).substr(kSqProofBytes, 8);
        if (!seal.Check(idBytes, std::string_view(proof).substr(kSqProofBytes + 8))) {
            LogListener(core::kLogLevelLog, "Handshake refused from " + nk::PeerAddressText(socket));
            release(true);
            return;
        }
        if (core::monotime::Reached(deadline)) {
            release(true);
            return;
        }
        slots_.Proved(worker->slot);
        const std::uint64_t id = rtl::GetU64LE(idBytes.data());
        if (id != 0) {
            release(false);
            Resume(id, socket, seal);
            return;
        }
        auto s = std::make_shared<Session>();
        {
            std::lock_guard g(sessionsLock_);
            s->id = NewSessionId();
        }
        int rc = 0;
        SendU64(socket, seal, s->id, rc);
        if (rc != 0) {
            release(true);
            return;
        }
        s->socket = socket;
        s->seal = std::move(seal);
        s->handshakeDeadline = deadline;
        // The handshake's socket stays shut-down-able by Stop until the
        // session is registered.
        RunSession(s, [&] { release(false); });
    } catch (const std::exception& e) {
        LogListener(core::kLogLevelLog, std::string("*** Error during handshake: ") + e.what());
        release(true);
    }
}

void TSqliteServer::Resume(std::uint64_t id, int& socket, TSqLinkSeal& seal)
{
    std::shared_ptr<Session> found;
    std::lock_guard g(sessionsLock_);
    for (auto& s : sessions_)
        if (s->id == id) found = s;
    if (!found) {
        int rc = 0;
        SendU64(socket, seal, 0, rc);
        nk::CloseSocketWithLinger(socket, 5);
        return;
    }
    std::lock_guard sg(found->lock);
    int rc = 0;
    if (found->ending || found->stop || stopping_) {
        CloseQuietly(socket);
        return;
    }
    SendU64(socket, seal, id, rc);
    if (rc != 0) {
        CloseQuietly(socket);
        return;
    }
    CloseQuietly(found->pending);
    found->pending = socket;
    found->pendingSeal = std::move(seal);
    socket = -1;
    if (found->state == SessionState::Connected && found->socket >= 0) ::shutdown(found->socket, SHUT_RDWR);
    found->wake.notify_all();
}

// ---- session ----

bool TSqliteServer::OpenSessionDatabase(Session& s)
{
    const auto timeout = [&] { return HandshakeTimeLeft(s.handshakeDeadline); };
    std::string reason;
    try {
        std::string message(2, '\0');
        int rc = nk::ReceiveAll(s.socket, message.data(), 2, timeout());
        if (rc == 0) {
            message.resize(2 + rtl::GetU16LE(message.data()));
            rc = nk::ReceiveAll(s.socket, message.data() + 2, static_cast<std::int32_t>(message.size() - 2), timeout());
        }
        if (rc == 0) rc = ReceiveTag(s.socket, s.seal, message, timeout());
        // The URI that completes after the deadline is too late as well.
        if (rc == 0 && core::monotime::Reached(s.handshakeDeadline)) rc = nk::kTimedOut;
        if (rc != 0) {
            // Not even a reason goes to a peer that does not seal its URI.
            s.Log(core::kLogLevelFullLog, "URI not received (" + std::to_string(rc) + ")");
            return false;
        }
        const std::string uri = message.substr(2);
        TUriComponents c = ParseSqliteUri(uri);
        c.Schema = "file";
        // The client wrote its path in URI form (FilePathToUri).
        std::string name = UriPercentDecode(c.Path);
        if (name.find_first_not_of("/\\") == std::string::npos) name = settings_.DefaultDatabase;
        if (name.find_first_not_of("/\\") == std::string::npos) throw rtl::Exception("Database name is not provided");
        TUriComponents open;
        open.Schema = "file";
        open.Path = ResolveInsideFolder(folder_, name);
        // Only the open mode and the busy time-out come from the client;
        // other SQLite URI parameters (vfs, nolock, immutable) would change
        // how the server's files are locked and are not passed on.
        for (const auto& p : c.Params) {
            if (p.Name == "mode" && (p.Value == "ro" || p.Value == "rw" || p.Value == "rwc"))
                open.Params.push_back(p);
            else if (p.Name == "busy_timeout_ms")
                open.Params.push_back(p);
        }
        s.db.Open(open);
        // Readers and the one writer of WAL do not wait for each other, and
        // a writer whose client vanished holds the others up only until its
        // transaction is abandoned. A database opened read-only, or busy
        // with another connection's transaction, keeps its mode for now.
        sqlite3_exec(s.db.Handle(), "pragma journal_mode = wal", nullptr, nullptr, nullptr);
        // A request waiting for the write lock gives up once its client is
        // gone: dead clients' sessions would otherwise take the lock one
        // after another, each holding it until its transaction is abandoned.
        s.db.SetClientCheck([&s] { return !s.stop && !LinkGone(s.socket); });
    } catch (const std::exception& e) {
        reason = e.what();
        if (reason.empty()) reason = "open failed";
    }
    if (reason.empty()) return SendSealed(s.socket, s.seal, std::string_view("\1", 1), 5000) == 0;
    if (reason.size() > 0xFFFF) reason.resize(0xFFFF);
    std::string answer(3, '\0');
    answer[0] = 0;
    rtl::PutU16LE(answer.data() + 1, static_cast<std::uint16_t>(reason.size()));
    answer += reason;
    SendSealed(s.socket, s.seal, answer, 5000);
    s.Log(core::kLogLevelFullLog, "Unable to connect client");
    return false;
}

// Exactly n bytes before the deadline. The waits are short slices, so that
// the deadline is that of the monotonic clock whatever it does meanwhile.
static int ReceiveBefore(int socket, void* buffer, std::size_t n, std::int64_t deadline)
{
    char* p = static_cast<char*>(buffer);
    const std::size_t early = TakeArrived(socket, p, n);
    p += early;
    n -= early;
    while (n > 0) {
        if (core::monotime::Reached(deadline)) return nk::kTimedOut;
        std::int32_t got = static_cast<std::int32_t>(std::min<std::size_t>(n, 1u << 20));
        const int rc = nk::ReceiveSome(socket, p, got, std::clamp(core::monotime::MillisRemainsInt(deadline), 1, 250));
        if (rc != 0) return rc;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return 0;
}

bool TSqliteServer::ReserveFrame(Session& s, std::uint32_t length)
{
    if (length <= kSqSmallFrameBytes) return true;
    std::size_t used = frameBytes_.load();
    do {
        if (used + length > settings_.FrameMemoryBudgetBytes) return false;
    } while (!frameBytes_.compare_exchange_weak(used, used + length));
    s.reserved = length;
    return true;
}

void TSqliteServer::ReleaseFrame(Session& s)
{
    frameBytes_ -= s.reserved;
    s.reserved = 0;
    // An idle session keeps no large buffer: the request is done with, and
    // the reply (kept for a resumption) needs no more room than it fills.
    if (s.request.bytes.capacity() > kSqSmallFrameBytes) {
        s.request.bytes.clear();
        s.request.bytes.shrink_to_fit();
        s.request.len = 0;
        s.request.pos = 0;
    }
    if (s.reply.bytes.capacity() > kSqSmallFrameBytes &&
        s.reply.bytes.capacity() > static_cast<std::size_t>(s.reply.len) + kSqSmallFrameBytes) {
        // Room for the tag that is added when it is sent.
        s.reply.bytes.resize(static_cast<std::size_t>(s.reply.len) + kSqTagBytes);
        s.reply.bytes.shrink_to_fit();
    }
    s.bufferBytes = s.request.bytes.capacity() + s.reply.bytes.capacity();
}

TSqliteServer::FrameRead TSqliteServer::ReadRequest(Session& s, int& rc)
{
    // The frame and its body share one buffer, so that the tag is checked
    // over the bytes as they came; the request is decoded from offset 4.
    core::TByteWriter::SetLength(s.request, 4);
    // The caller found the link readable: the length is there as a rule.
    const std::size_t early = TakeArrived(s.socket, s.request.bytes.data(), 4);
    rc = nk::ReceiveAll(s.socket, s.request.bytes.data() + early, static_cast<std::int32_t>(4 - early), -1);
    if (rc != 0) return FrameRead::Broken;
    std::uint32_t length = 0;
    try {
        length = FrameBodyLength(s.request.bytes.data(), settings_.MaxFrameBytes);
    } catch (const std::exception& e) {
        s.Log(core::kLogLevelLog, e.what());
        rc = -1;
        return FrameRead::Broken;
    }
    // Once a frame has begun, the rest of it must follow in time: a peer
    // that stops in the middle holds its buffer no longer than that.
    const std::int64_t deadline = core::monotime::AfterMillis(settings_.FrameTimeoutMs);
    if (!ReserveFrame(s, length)) return RefuseFrame(s, length, deadline, rc);
    // Body and tag are read as one piece, which they usually are on the
    // wire: the tag lies behind the body in the buffer.
    core::TByteWriter::SetLength(s.request, static_cast<std::int32_t>(4 + length + kSqTagBytes));
    s.bufferBytes = s.request.bytes.capacity() + s.reply.bytes.capacity();
    rc = ReceiveBefore(s.socket, s.request.bytes.data() + 4, length + kSqTagBytes, deadline);
    core::TByteWriter::SetLength(s.request, static_cast<std::int32_t>(4 + length));
    const char* frame = reinterpret_cast<const char*>(s.request.bytes.data());
    if (rc == 0 && !s.seal.Check(std::string_view(frame, 4 + length), std::string_view(frame + 4 + length, kSqTagBytes)))
        rc = kSqBadTag;
    if (rc == kSqBadTag) s.Log(core::kLogLevelLog, "Frame refused: its tag does not hold");
    if (rc == nk::kTimedOut) s.Log(core::kLogLevelLog, "Frame not completed in time");
    if (rc != 0) {
        ReleaseFrame(s);
        return FrameRead::Broken;
    }
    s.request.pos = 4;
    return FrameRead::Ready;
}

TSqliteServer::FrameRead TSqliteServer::RefuseFrame(Session& s, std::uint32_t length, std::int64_t deadline, int& rc)
{
    // The frame is read through without being kept, so that the link and
    // the request count stay whole, and answered with an error the client
    // can show.
    auto hasher = s.seal.Receiving();
    hasher->Update(std::string_view(reinterpret_cast<const char*>(s.request.bytes.data()), 4));
    std::string chunk;
    for (std::uint32_t left = length; left > 0;) {
        chunk.resize(std::min<std::uint32_t>(left, 65536));
        rc = ReceiveBefore(s.socket, chunk.data(), chunk.size(), deadline);
        if (rc != 0) return FrameRead::Broken;
        hasher->Update(chunk);
        left -= static_cast<std::uint32_t>(chunk.size());
    }
    char tag[kSqTagBytes];
    rc = ReceiveBefore(s.socket, tag, sizeof tag, deadline);
    if (rc == 0 && !s.seal.Accept(*hasher, std::string_view(tag, sizeof tag))) rc = kSqBadTag;
    if (rc != 0) return FrameRead::Broken;
    s.Log(core::kLogLevelLog, "Request of " + std::to_string(length) + " bytes refused: the memory for requests is in use");
    ++s.requests;
    s.reply.pos = 0;
    s.reply.len = 0;
    core::TByteWriter::Append(s.reply, 4);
    WriteErrorReply(s.reply, 4,
                    ESqliteError("Сервер БД занят: запрос в " + std::to_string(length) +
                                     " байт сейчас не помещается в его память, повторите его позже",
                                 SQLITE_NOMEM, SQLITE_NOMEM));
    FinishFrame(s.reply);
    return FrameRead::Answered;
}

void TSqliteServer::RunSession(const std::shared_ptr<Session>& sp, const std::function<void()>& registered)
{
    Session& s = *sp;
    s.Log(core::kLogLevelFullLog, "Connecting client");
    if (!OpenSessionDatabase(s)) {
        registered();
        std::lock_guard g(s.lock);
        nk::CloseSocketWithLinger(s.socket, 5);
        return;
    }
    s.runner = std::make_unique<TSqSessionRequests>(s.db, backupFolder_);
    // A statement that runs on and on (an endless recursive query) would
    // keep Stop waiting for this thread: once the session is told to stop,
    // SQLite's progress callback cuts the statement short.
    sqlite3_progress_handler(
        s.db.Handle(), 1000, [](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; },
        &s.stop);
    {
        std::lock_guard g(sessionsLock_);
        if (stopping_) s.stop = true;
        sessions_.push_back(sp);
    }
    registered();
    {
        std::lock_guard g(s.lock);
        s.state = SessionState::Connected;
    }
    s.Log(settings_.SessionLogLevel, "Client connected");

    auto disconnect = [&](int code) {
        s.Log(core::kLogLevelFullLog, rtl::Format("Disconnected due %d", {code}));
        std::lock_guard g(s.lock);
        s.state = SessionState::Disconnected;
        // The peer learns at once that this link is over; the descriptor
        // stays until a resumption replaces it.
        if (s.socket >= 0) ::shutdown(s.socket, SHUT_RDWR);
        if (settings_.ResumeTimeMs <= 0) s.stop = true;
        s.deadline = core::monotime::AfterMillis(std::max(settings_.ResumeTimeMs, 100));
        s.disconnectedAt = core::monotime::Current();
        s.transactionChecked = false;
    };

    while (!s.stop) {
        try {
            SessionState state;
            bool abandon = false;
            {
                std::unique_lock g(s.lock);
                state = s.state;
                if (state == SessionState::Disconnected && s.pending < 0 && !s.transactionChecked &&
                    core::monotime::MillisSince(s.disconnectedAt) >= settings_.AbandonTransactionMs) {
                    s.transactionChecked = true;
                    abandon = true;
                }
            }
            if (abandon) {
                if (s.runner->AbandonTransaction())
                    s.Log(core::kLogLevelLog, "Transaction rolled back: the client's link is lost");
                continue;
            }
            {
                std::unique_lock g(s.lock);
                state = s.state;
                if (state == SessionState::Disconnected) {
                    if (s.pending >= 0) {
                        CloseQuietly(s.socket);
                        s.socket = s.pending;
                        s.seal = std::move(s.pendingSeal);
                        s.pending = -1;
                        s.state = SessionState::ResumePending;
                    } else if (core::monotime::Reached(s.deadline)) {
                        s.Log(core::kLogLevelLog, "Restore connection deadline reached");
                        break;
                    } else {
                        s.wake.wait_for(g, std::chrono::milliseconds(100));
                    }
                    continue;
                }
            }
            bool ready = false;
            int rc = nk::WaitReadable(s.socket, 250, ready);
            if (rc != 0) {
                disconnect(rc);
                continue;
            }
            // A resuming link that goes quiet must not hold the session for
            // ever: its count is read with the handshake time-out.
            if (!ready && state != SessionState::ResumePending) continue;
            if (state == SessionState::ResumePending) {
                s.Log(core::kLogLevelFullLog, "Reconnecting client");
                std::string count;
                rc = ReceiveSealed(s.socket, s.seal, count, 8, settings_.HandshakeTimeoutMs);
                const std::uint64_t clientCount = rc == 0 ? rtl::GetU64LE(count.data()) : 0;
                if (rc == 0) SendU64(s.socket, s.seal, s.requests, rc);
                if (rc == 0 && clientCount != 0 && clientCount == s.requests)
                    rc = SendSealedFrame(s.socket, s.seal, s.reply, settings_.HandshakeTimeoutMs);
                if (rc != 0) {
                    s.Log(core::kLogLevelFullLog, rtl::Format("Client reconnect error %d", {rc}));
                    std::lock_guard g(s.lock);
                    s.state = SessionState::Disconnected;
                    continue;
                }
                std::lock_guard g(s.lock);
                s.state = SessionState::Connected;
                s.Log(core::kLogLevelFullLog, "Client reconnected successfully");
                continue;
            }
            const FrameRead read = ReadRequest(s, rc);
            if (read == FrameRead::Broken) {
                disconnect(rc);
                continue;
            }
            bool open = true;
            if (read == FrameRead::Ready) {
                ++s.requests;
                s.reply.pos = 0;
                s.reply.len = 0;
                core::TByteWriter::Append(s.reply, 4);
                open = s.runner->Run(s.request, s.reply);
                FinishFrame(s.reply);
                ReleaseFrame(s);
                // The client went away while its request ran: a write
                // transaction it began (or took the lock for) is given up
                // now, as nobody is left to finish it.
                // Asked only while one is open: the link's state costs a
                // system call.
                if (open && s.runner->HoldsWriteTransaction() && LinkGone(s.socket) && s.runner->AbandonTransaction())
                    s.Log(core::kLogLevelLog, "Transaction rolled back: the client's link is lost");
            }
            if (!open) {
                s.Log(settings_.SessionLogLevel, "Client closed connection");
                std::lock_guard g(s.lock);
                s.state = SessionState::Closed;
                s.stop = true;
            }
            rc = SendSealedFrame(s.socket, s.seal, s.reply, settings_.FrameTimeoutMs);
            if (rc != 0 && open) disconnect(rc);
        } catch (const std::exception& e) {
            s.Log(core::kLogLevelLog, std::string("*** Exception in main loop: ") + e.what());
            ReleaseFrame(s);
            bool already;
            {
                std::lock_guard g(s.lock);
                already = s.state == SessionState::Disconnected;
            }
            if (!already) disconnect(-1);
        }
    }
    {
        std::lock_guard g(s.lock);
        s.ending = true;
    }
    {
        std::lock_guard g(sessionsLock_);
        sessions_.remove(sp);
    }
    frameBytes_ -= s.reserved;
    s.reserved = 0;
    try {
        s.runner.reset();
        s.db.Close();
    } catch (const std::exception& e) {
        s.Log(core::kLogLevelFullLog, std::string("Exception during cleaning prepared staements: ") + e.what());
    }
    {
        std::lock_guard g(s.lock);
        CloseQuietly(s.socket);
        CloseQuietly(s.pending);
    }
    s.Log(settings_.SessionLogLevel, "Client connection closed");
}

// ---- process-wide server ----

namespace {

std::mutex& ServerLock()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<TSqliteServer>& ProcessServer()
{
    static std::unique_ptr<TSqliteServer> server;
    return server;
}

}  // namespace

void StartSqliteServer(TSqServerSettings settings)
{
    auto server = std::make_unique<TSqliteServer>(std::move(settings));
    std::lock_guard g(ServerLock());
    if (ProcessServer()) ProcessServer()->Stop();
    ProcessServer() = std::move(server);
}

void StartSqliteServer(const std::string& folder, std::uint16_t port, const std::string& bindAddress,
                       const std::string& defaultDatabase)
{
    TSqServerSettings settings;
    settings.DatabaseFolder = folder;
    settings.Port = port;
    settings.BindAddress = bindAddress;
    settings.DefaultDatabase = defaultDatabase;
    StartSqliteServer(std::move(settings));
}

void StopSqliteServer()
{
    std::unique_ptr<TSqliteServer> server;
    {
        std::lock_guard g(ServerLock());
        server = std::move(ProcessServer());
    }
    if (server) server->Stop();
}

}  // namespace data
