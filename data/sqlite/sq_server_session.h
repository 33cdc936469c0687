// What one client session of the SQLite server does with its requests,
// apart from sockets and threads: the session's own database connection,
// its table of statement handles, and the handler of every request code.
// The server (sq_server.h) feeds it request bodies and sends back what it
// writes; tests and the fuzz target drive it directly.
//
// Before changing this, know:
//  1. A failing request never breaks the session: whatever reply data was
//     begun is cut off and only the status and error fields stay.
//  2. Names that reach SQL text (blob table and column) are checked to be
//     plain identifiers and quoted; row ids and values are bound.
//  3. Remote sessions cannot ATTACH or DETACH databases (the authorizer of
//     the session connection refuses them, VACUUM INTO included): every file
//     a client reaches is a database of the server's folder or a backup in
//     the backup folder, both resolved by ResolveInsideFolder.
//  4. A write transaction whose client is gone must not block every other
//     writer until the session expires: the server abandons it
//     (AbandonTransaction) a few seconds after the link broke. Until the
//     client acknowledges that with a transaction request, every request of
//     the session fails with kSqTransactionAbandoned, so that statements the
//     client meant for that transaction never run one by one on their own:
//     a rollback request succeeds, a commit fails with the same error, a
//     begin starts afresh; hello and close work as ever.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "core/values/byte_encoding.h"
#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_protocol.h"

namespace data {

// The local connection of one session: used by its session thread only,
// so it opens without SQLite's mutex; it refuses ATTACH and DETACH.
class TSqServerThreadDbConnection : public TSqLocalConnection {
public:
    TSqServerThreadDbConnection();
    ~TSqServerThreadDbConnection() override;
    std::unique_ptr<TSqLocalConnection> Create() const override;
    void OpenWith(const TUriComponents& components, int flags) override;

    // Waits for another connection's lock as the busy time-out says, but
    // gives up (SQLITE_BUSY) as soon as clientThere answers false: a session
    // whose client is gone must not queue for the write lock and take it
    // when its turn comes, holding every live writer up. Set after Open.
    void SetClientCheck(std::function<bool()> clientThere);
    // A statement that set the busy time-out anew (pragma busy_timeout)
    // replaced the waiting above with SQLite's own: put it back, with the
    // new time.
    void KeepBusyHandler();

private:
    static int RefuseAttach(void* self, int action, const char* a, const char* b, const char*, const char*);
    static int WaitWhileClientThere(void* self, int count);
    void InstallBusyHandler();

    std::function<bool()> clientThere_;
    std::int32_t busyTimeoutMs_ = 0;
    bool busyTimeoutChanged_ = false;
};

// The full path of name inside folder. Leading "/" and "\" are stripped;
// an empty name, a drive ("c:"), a ".." step, or a link that leads out of
// the folder (or nowhere) raises rtl::Exception naming the name.
std::string ResolveInsideFolder(std::string_view folder, std::string_view name);

inline constexpr char kSqTransactionAbandoned[] =
    "Транзакция отменена сервером: связь с клиентом прервалась во время транзакции";

class TSqSessionRequests {
public:
    // backupFolder empty: backups are refused.
    TSqSessionRequests(TSqServerThreadDbConnection& connection, std::string backupFolder);

    // Runs one request body; appends the status and the reply data to
    // reply. Returns false for the close request.
    bool Run(core::TByteSlice& body, core::TByteSlice& reply);

    std::size_t StatementCount() const { return handles_.size(); }

    // Rolls back a write transaction the session holds; true when there was
    // one. Requests then fail as described above.
    bool AbandonTransaction();
    // Whether a write transaction is open (what AbandonTransaction gives up).
    bool HoldsWriteTransaction();
    bool TransactionAbandoned() const { return abandoned_; }

private:
    void Dispatch(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply);
    sqlite3_stmt* Statement(StmtHandle handle);
    void ExecSql(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply);
    void ExecPrepared(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply);
    void ExecBatch(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply);
    void TableInfo(const TSqRequest& q, core::TByteSlice& reply);
    void ReadBlob(const TSqRequest& q, core::TByteSlice& reply);
    void WriteBlob(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply);
    void Backup(const TSqRequest& q);

    TSqServerThreadDbConnection& conn_;
    std::string backupFolder_;
    std::set<StmtHandle> handles_;
    bool abandoned_ = false;
};

}  // namespace data
