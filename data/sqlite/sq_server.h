// The station's SQLite server: the main workstation serves the databases of
// its database folder to the other workstations in the remote protocol
// (sq_protocol.h). One listener thread accepts; every accepted connection
// gets a thread of its own for the handshake, so a slow or silent peer
// holds up nobody else; a new session keeps that thread as its session
// thread, with its own database connection that lives across broken links
// until the client closes it, the resumption time runs out, or the server
// stops.
//
// Session states (the session thread makes every transition except the
// hand-over of a new link, which the accepting thread posts as "pending"):
//
//   opening --open ok--> connected --request 2--> closed (ends)
//      |                  |    ^
//      | open failed      |    | exchange done
//      v                  v    |
//    (ends)       disconnected --pending link--> resumption pending
//                     |                              | exchange failed
//                     | deadline / resume time 0     v
//                     v                           disconnected
//                   (ends)
//
// Any state ends when the server stops: Stop shuts every socket down and
// joins every thread before it returns.
//
// A session whose link breaks while it holds a write transaction gives the
// transaction up after AbandonTransactionMs (sq_server_session.h says how
// the resumed client learns it). Peers that have not proved the key hold a
// bounded number of handshake slots (per address too), each for one
// deadline, and give them up oldest first to newer connections; a
// session's wait for the write lock ends as soon as its client is gone, so
// a dead client never takes the lock; a failed accept is waited out;
// request frames must complete in time and large ones share one memory
// budget.
//
// Settings (see docs/sqlite-server.md): bind address (loopback unless the
// settings give another), port, database folder, default database, backup
// folder, resumption time, abandoned-transaction time, handshake time-out,
// frame limit, frame time-out, frame memory budget, station key.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/channels/handshake_slots.h"
#include "data/sqlite/sq_protocol.h"

namespace data {

// Connections still in their handshake at one time before old ones give
// way (core/channels/handshake_slots.h says how). A peer that has not
// proved the key yet holds a slot for the handshake time-out at most (the
// whole handshake, not each read); when a new connection finds every slot
// taken, the oldest unproved handshake that has had its grace time gives
// its slot up, so that a flood of silent or dripping peers cannot keep a
// good client out. Handshakes younger than the grace time are never
// evicted by the soft limits: a burst of good clients (a station starting,
// every program of one computer) all get in.
inline constexpr std::size_t kSqMaxPendingHandshakes = 64;
// Unproved handshakes from one address before that address's oldest one
// (past its grace time) gives way to a newer connection from it.
inline constexpr std::size_t kSqMaxHandshakesPerAddress = 8;
// How long a new handshake is safe from eviction: a good client proves
// the key within a few round trips.
inline constexpr std::int32_t kSqHandshakeGraceMs = 1000;
// Unproved handshakes whatever their age: the threads and descriptors a
// flood may hold. Beyond it the oldest gives way at once.
inline constexpr std::size_t kSqMaxHandshakeThreads = 512;
// Request frames up to this size are always read; larger ones share the
// frame memory budget, and a session's buffers shrink back to about this
// after a larger request.
inline constexpr std::uint32_t kSqSmallFrameBytes = 256u << 10;

struct TSqServerSettings {
    // Empty: the program's own folder.
    std::string DatabaseFolder;
    // "*" or empty: every interface.
    std::string BindAddress = "127.0.0.1";
    // 0: 9732.
    std::uint16_t Port = 0;
    // Tests: let the system choose a free port (Port is then ignored).
    bool AnyFreePort = false;
    std::string DefaultDatabase;
    // Empty: the folder "backup" inside the database folder.
    std::string BackupFolder;
    // Empty: the process's station key (core::CurrentStationKey).
    std::string StationKey;
    std::int32_t ResumeTimeMs = 30000;
    // How long a session whose link broke keeps a write transaction for its
    // client before it rolls it back (see sq_server_session.h).
    std::int32_t AbandonTransactionMs = 3000;
    // The whole handshake, from the first byte to the open result.
    std::int32_t HandshakeTimeoutMs = 5000;
    std::uint32_t MaxFrameBytes = kSqDefaultMaxFrameBytes;
    // The rest of a frame whose length arrived must follow within this.
    std::int32_t FrameTimeoutMs = 60000;
    // Memory all sessions together may hold for request frames larger than
    // kSqSmallFrameBytes; a frame beyond it is read through and answered
    // with an error instead of being kept.
    std::size_t FrameMemoryBudgetBytes = 256u << 20;
    // Level of the sessions' connect and close messages.
    int SessionLogLevel = 2;
};

class TSqliteServer {
public:
    // Listens and starts the listener thread. Raises ESqliteError "Unable to
    // start SqliteServer at [%s]:%d (%d)", or "no station key" when none is
    // known.
    explicit TSqliteServer(TSqServerSettings settings);
    ~TSqliteServer();
    TSqliteServer(const TSqliteServer&) = delete;
    TSqliteServer& operator=(const TSqliteServer&) = delete;

    // Ends every session and thread; idempotent.
    void Stop();
    std::uint16_t Port() const { return port_; }
    const TSqServerSettings& Settings() const { return settings_; }
    // Live sessions (registered after their database opened).
    std::size_t SessionCount();
    // Sessions whose link broke and that wait for their client.
    std::size_t DisconnectedCount();
    // Room the sessions' request and reply buffers hold.
    std::size_t SessionBufferBytes();
    // Bytes of the frame memory budget in use.
    std::size_t FrameBytesInUse() const { return frameBytes_; }
    // Threads still running: the listener's handshake and session threads.
    std::size_t ThreadCount();
    // Accepts that failed since the start (each is logged, waited out and
    // retried).
    std::size_t AcceptErrors() const { return acceptErrors_; }
    // Unproved handshakes that gave their slot to a newer connection.
    std::size_t HandshakesEvicted() { return slots_.Evicted(); }

    struct Session;

private:
    struct Worker;

    void ListenLoop();
    void StartHandshake(int client, std::uint32_t address);
    void Handshake(Worker* worker, int socket);
    void RunSession(const std::shared_ptr<Session>& s, const std::function<void()>& registered);
    bool OpenSessionDatabase(Session& s);
    enum class FrameRead { Ready, Answered, Broken };
    // Reads one request frame into the session's buffer and checks its tag;
    // a frame the budget cannot hold is answered at once. Broken: rc holds
    // the code that ends the link.
    FrameRead ReadRequest(Session& s, int& rc);
    FrameRead RefuseFrame(Session& s, std::uint32_t length, std::int64_t deadline, int& rc);
    bool ReserveFrame(Session& s, std::uint32_t length);
    // Gives the frame's budget back and shrinks the buffers.
    void ReleaseFrame(Session& s);
    void Resume(std::uint64_t id, int& socket, TSqLinkSeal& seal);
    std::uint64_t NewSessionId();
    void ReapWorkers(bool all);
    // Shuts every session's and handshake's socket down and asks the
    // sessions to end.
    void EndSessions();
    void LogListener(int level, const std::string& text);

    TSqServerSettings settings_;
    std::string folder_;
    std::string backupFolder_;
    std::uint16_t port_ = 0;
    int listenSocket_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> acceptErrors_{0};
    std::atomic<std::size_t> frameBytes_{0};
    std::mutex stopLock_;
    bool stopped_ = false;
    std::thread listener_;

    std::mutex workersLock_;
    std::list<std::unique_ptr<Worker>> workers_;
    core::THandshakeSlots slots_{{kSqMaxPendingHandshakes, kSqMaxHandshakesPerAddress, kSqHandshakeGraceMs,
                                  kSqMaxHandshakeThreads, 10000}};

    std::mutex sessionsLock_;
    std::list<std::shared_ptr<Session>> sessions_;
};

// The process-wide server of the station's data module.
void StartSqliteServer(const std::string& folder, std::uint16_t port, const std::string& bindAddress,
                       const std::string& defaultDatabase);
void StartSqliteServer(TSqServerSettings settings);
void StopSqliteServer();

}  // namespace data
