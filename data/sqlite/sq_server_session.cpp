/*
 * Carries out one client session's requests on its own SQLite connection and writes each answer,
 * status byte first, into a reply slice. Run decodes the body, holds requests back while a
 * transaction stands abandoned, and passes the rest to Dispatch, whose handlers share the
 * connection and the set of statement handles given out. The connection refuses attached databases
 * and waits for locks in a loop that also asks whether the client is still there; Run restores
 * that loop after a request that changed the busy time-out. Backup creates its folder before it
 * resolves the client's file name, since ResolveInsideFolder raises on a missing folder.
 */
#include "data/sqlite/sq_server_session.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>

#include "core/base/system/file_directory.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace data {

using core::TByteReader;
using core::TByteWriter;

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Letters are the ASCII ones, whatever the locale, and a digit may not come first: "t1" passes,
// "1t" and "a b" do not. The test for empty text must stay in front, since s[0] is read right
// after it.
bool IsPlainName(std::string_view s)
{
    if (s.empty() || !IsIdentStart(s[0])) return false;
    for (char c : s)
        if (!IsIdentChar(c)) return false;
    return true;
}

// One dot at most: "main.t" is checked as "main" and "t", while "a.b.c" fails because its second
// part still holds a dot, and ".t" because its first part is empty.
bool IsPlainQualifiedName(std::string_view s)
{
    size_t dot = s.find('.');
    if (dot == std::string_view::npos) return IsPlainName(s);
    return IsPlainName(s.substr(0, dot)) && IsPlainName(s.substr(dot + 1));
}

// Takes a decimal number with an optional leading minus that fits 64 bits. The limit of 20
// characters is the length of the lowest such number, -9223372036854775808.
std::int64_t ParseRowId(std::string_view text)
{
    std::int64_t v = 0;
    if (text.empty() || text.size() > 20) throw rtl::Exception("Invalid row id: " + std::string(text));
    std::string s(text);
    char* end = nullptr;
    // strtoll reports an overflow through errno and leaves errno alone on success, so an old value
    // must be cleared first.
    errno = 0;
    long long parsed = std::strtoll(s.c_str(), &end, 10);
    // strtoll by itself would accept leading blanks and a plus sign. These tests refuse both, and
    // also a lone "-" and a minus further in, as in "1-2".
    bool digits = (s[0] == '-' ? s.size() > 1 : true) && s.find_first_not_of("-0123456789") == std::string::npos &&
                  s.find('-', 1) == std::string::npos;
    if (!digits || errno != 0 || *end != '\0') throw rtl::Exception("Invalid row id: " + s);
    v = parsed;
    return v;
}

std::string_view SkipBlanksView(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    return s.substr(i);
}

// Gives an empty string when the path does not resolve, for instance when it or the target of a
// link is missing; the callers test for that. realpath allocates the buffer with malloc, hence the
// free.
std::string RealPath(const std::string& path)
{
    char* p = ::realpath(path.c_str(), nullptr);
    if (!p) return {};
    std::string s(p);
    std::free(p);
    return s;
}

// Comparing the beginning is not enough: with root "/srv/db", the path "/srv/db2/x" begins the
// same but has "2" where a slash must follow. Both paths must be resolved already. A root of "/"
// ends in its own slash and needs no second one.
bool IsInside(const std::string& root, const std::string& path)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

// Resets a prepared statement and clears its bindings, whatever happens.
struct ResetOnExit {
    // Not owned: the statement stays with the connection for later requests. Text and blobs are
    // bound as pointers into the request body, so the bindings must be gone before that body is.
    sqlite3_stmt* s;
    ~ResetOnExit()
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

void CheckBlobNames(const TSqRequest& q)
{
    if (!IsPlainName(q.Text) || !IsPlainName(q.Column))
        throw rtl::Exception("Invalid blob table or column name: " + q.Text + "." + q.Column);
}

// Owns a statement prepared for a single request. sqlite3_finalize accepts null, so a failed
// prepare or a text without a statement needs no special case.
struct StmtFinalizer {
    sqlite3_stmt* s = nullptr;
    ~StmtFinalizer() { sqlite3_finalize(s); }
};

}  // namespace

// ---- session connection ----

TSqServerThreadDbConnection::TSqServerThreadDbConnection()
{
    // Done after opening because the authorizer belongs to a live handle. The pointer handed over
    // must have the derived type, as RefuseAttach casts it back from void*.
    AddAfterOpenHandler([](TSqLocalConnection& c) {
        sqlite3_set_authorizer(c.Handle(), RefuseAttach, static_cast<TSqServerThreadDbConnection*>(&c));
    });
}

int TSqServerThreadDbConnection::RefuseAttach(void* self, int action, const char* a, const char* b, const char*,
                                              const char*)
{
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
    // Prepared, not yet run: the handler is put back after the request.
    if (action == SQLITE_PRAGMA && a && b && sqlite3_stricmp(a, "busy_timeout") == 0)
        static_cast<TSqServerThreadDbConnection*>(self)->busyTimeoutChanged_ = true;
    return SQLITE_OK;
}

void TSqServerThreadDbConnection::SetClientCheck(std::function<bool()> clientThere)
{
    clientThere_ = std::move(clientThere);
    InstallBusyHandler();
}

void TSqServerThreadDbConnection::KeepBusyHandler()
{
    // Without a change the handler must be left alone: installing it again would read back a
    // time-out of 0 (see InstallBusyHandler).
    if (!busyTimeoutChanged_) return;
    busyTimeoutChanged_ = false;
    if (clientThere_) InstallBusyHandler();
}

void TSqServerThreadDbConnection::InstallBusyHandler()
{
    // The time-out in force: the URI's, or what a pragma set since.
    sqlite3_stmt* st = nullptr;
    // Stays 0 when the query fails; the handler then gives up at the first lock it meets.
    busyTimeoutMs_ = 0;
    if (sqlite3_prepare_v2(Handle(), "pragma busy_timeout", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        busyTimeoutMs_ = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    busyTimeoutChanged_ = false;
    sqlite3_busy_handler(Handle(), WaitWhileClientThere, this);
}

// SQLite passes the number of earlier calls for the same lock, beginning with 0. A result of 0
// makes the blocked call fail with SQLITE_BUSY, 1 makes it try the lock again.
int TSqServerThreadDbConnection::WaitWhileClientThere(void* self, int count)
{
    auto& c = *static_cast<TSqServerThreadDbConnection*>(self);
    if (c.clientThere_ && !c.clientThere_()) return 0;
    // The steps of SQLite's own busy time-out: short at first, then 100 ms,
    // so that a gone client is noticed within one step.
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // Each entry is the sum of the delays before it, as in 8 = 1 + 2 + 5, so the two tables must
    // be changed together.
    static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int kSteps = static_cast<int>(sizeof kDelays / sizeof kDelays[0]);
    std::int64_t delay = 0, prior = 0;
    if (count < kSteps) {
        delay = kDelays[count];
        prior = kTotals[count];
    } else {
        delay = kDelays[kSteps - 1];
        // Past the table each step takes 100 ms: with count 13 the time already waited is 228 +
        // 100 * (13 - 11) = 428 ms.
        prior = kTotals[kSteps - 1] + delay * (count - (kSteps - 1));
    }
    // The last wait is cut to what is left. With a time-out of 200 ms, count 10 has 178 ms behind
    // it and sleeps 22 instead of 50; count 11 has 228 behind it and gives up.
    if (prior + delay > c.busyTimeoutMs_) {
        delay = c.busyTimeoutMs_ - prior;
        if (delay <= 0) return 0;
    }
    sqlite3_sleep(static_cast<int>(delay));
    return 1;
}

TSqServerThreadDbConnection::~TSqServerThreadDbConnection()
{
    // Close may throw, and an exception that leaves a destructor ends the program.
    try {
        Close();
    } catch (...) {
    }
}

std::unique_ptr<TSqLocalConnection> TSqServerThreadDbConnection::Create() const
{
    // The same class again, so that its constructor registers the authorizer for the new
    // connection too.
    return std::make_unique<TSqServerThreadDbConnection>();
}

void TSqServerThreadDbConnection::OpenWith(const TUriComponents& components, int flags)
{
    // The two mutex flags exclude each other, so the caller's full mutex is taken out before the
    // other is set.
    TSqLocalConnection::OpenWith(components, (flags & ~kOpenFullMutex) | kOpenNoMutex);
}

// ---- paths ----

std::string ResolveInsideFolder(std::string_view folder, std::string_view name)
{
    std::string rel(name);
    // Backslashes become separators first, so that "a\..\b" falls into the same parts as "a/../b"
    // and is caught below.
    for (char& c : rel)
        if (c == '\\') c = '/';
    size_t start = rel.find_first_not_of('/');
    rel = start == std::string::npos ? std::string() : rel.substr(start);
    if (rel.empty()) throw rtl::Exception("Database name is not provided");
    if (rel.size() >= 2 && rel[1] == ':') throw rtl::Exception("Name outside the database folder: " + std::string(name));
    // Whole parts are compared: "a/../b" is refused, "a..b" is an ordinary name.
    for (const auto& part : rtl::text::Split(rel, '/'))
        if (part == "..") throw rtl::Exception("Name outside the database folder: " + std::string(name));
    // The folder is resolved as well, since IsInside compares it with resolved paths; a folder
    // reached through a link would otherwise match nothing.
    std::string root = RealPath(std::string(folder));
    if (root.empty()) throw rtl::Exception("Database folder does not exist: " + std::string(folder));
    std::string full = root + (root.back() == '/' ? "" : "/") + rel;
    // The deepest part that exists decides where the path really leads; a
    // link that leads nowhere could be created through, so it is refused.
    std::string probe = full;
    // Climbs from the full path to the nearest part that exists. For "sub/x.db" in "/srv/db" with
    // no "sub" yet, it tries "/srv/db/sub/x.db", then "/srv/db/sub", then "/srv/db", which is the
    // root itself and passes.
    for (;;) {
        struct stat st {};
        // lstat looks at the link and not at its target, so a link that leads nowhere counts as
        // existing; RealPath then gives an empty string and the name is refused.
        if (::lstat(probe.c_str(), &st) == 0) {
            std::string real = RealPath(probe);
            if (real.empty() || !IsInside(root, real))
                throw rtl::Exception("Name outside the database folder: " + std::string(name));
            break;
        }
        size_t slash = probe.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        probe.resize(slash);
        if (probe.size() < root.size()) break;
    }
    return full;
}

// ---- requests ----

TSqSessionRequests::TSqSessionRequests(TSqServerThreadDbConnection& connection, std::string backupFolder)
    : conn_(connection), backupFolder_(std::move(backupFolder))
{
}

bool TSqSessionRequests::Run(core::TByteSlice& body, core::TByteSlice& reply)
{
    // Remembered because a handler may fail after it has appended data; WriteErrorReply needs to
    // know where this reply began.
    const std::int32_t statusPos = reply.len;
    TByteWriter::WriteByte(reply, kSqStatusOk);
    bool open = true;
    try {
        TSqRequest q = DecodeRequest(body);
        if (abandoned_ && q.Code != kSqReqClose && q.Code != kSqReqHello) {
            const bool acknowledged = q.Code == kSqReqTransaction;
            const bool begins = acknowledged && q.Flags <= kTxBeginExclusive;
            // Cleared before the outcome is chosen, so a commit fails once and the requests after
            // it run as usual. A rollback gets the plain OK status, as the work is undone already,
            // and a begin goes on to Dispatch.
            if (acknowledged) abandoned_ = false;
            if (acknowledged && q.Flags == kTxRollback) return open;
            if (!begins) throw ESqliteError(kSqTransactionAbandoned, SQLITE_ABORT, SQLITE_ABORT_ROLLBACK);
        }
        if (q.Code == kSqReqClose) open = false;
        else Dispatch(q, body, reply);
    } catch (const std::exception& e) {
        WriteErrorReply(reply, statusPos, e);
    }
    // Runs after a failed request too: a script may have changed the time-out before a later
    // statement of it failed.
    conn_.KeepBusyHandler();
    return open;
}

// A null schema name asks for the highest state among all databases of the connection. A
// transaction that has so far just read does not count.
bool TSqSessionRequests::HoldsWriteTransaction() { return sqlite3_txn_state(conn_.Handle(), nullptr) == SQLITE_TXN_WRITE; }

bool TSqSessionRequests::AbandonTransaction()
{
    sqlite3* db = conn_.Handle();
    if (!HoldsWriteTransaction()) return false;
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    abandoned_ = true;
    return true;
}

sqlite3_stmt* TSqSessionRequests::Statement(StmtHandle handle)
{
    // Handles arrive from the client. One that this session did not get from a prepare request, or
    // has freed since, is refused before the connection looks it up.
    if (handles_.count(handle) == 0) throw rtl::Exception("Invalid statement handle " + std::to_string(handle));
    return conn_.StatementOf(handle);
}

void TSqSessionRequests::Dispatch(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply)
{
    switch (q.Code) {
    case kSqReqHello:
        TByteWriter::WriteVarInt64(reply, kSqProtocolLevel);
        TByteWriter::WriteStr(reply, conn_.GetVersion());
        return;
    case kSqReqTransaction:
        // Tested before the cast to eight bits, which would turn 256 into command 0.
        if (q.Flags > 0xFF) throw ESqliteError("Unknown transaction command " + std::to_string(q.Flags));
        conn_.Transaction(static_cast<std::uint8_t>(q.Flags), q.Flag);
        return;
    case kSqReqTableInfo: TableInfo(q, reply); return;
    case kSqReqPrepareCols: {
        std::vector<std::string> names;
        TsqColumnDefs defs;
        StmtHandle h = conn_.PrepareCols(q.Text, names, defs);
        handles_.insert(h);
        WritePrepareColsReply(reply, names, defs, h);
        return;
    }
    case kSqReqExecSql: ExecSql(q, body, reply); return;
    case kSqReqExecPrepared: ExecPrepared(q, body, reply); return;
    case kSqReqExecBatch: ExecBatch(q, body, reply); return;
    case kSqReqSelectPropList: {
        NamedParams result = q.Flags == 0 ? conn_.SelectPropList(q.Lines, q.Named)
                                          : conn_.TSqConnection::SelectPropList(static_cast<std::uint8_t>(q.Flags),
                                                                                q.Lines, q.Named);
        WriteSqlPropList(reply, result);
        return;
    }
    case kSqReqPrepare: {
        StmtHandle h = conn_.Prepare(q.Text, q.Flag);
        handles_.insert(h);
        TByteWriter::WriteVarInt64(reply, h);
        return;
    }
    case kSqReqFreeStmts:
        // Handles are freed one by one, so an invalid one stops the request with those before it
        // already gone. 0 is passed over, and a handle listed twice fails the second time.
        for (StmtHandle h : q.Handles) {
            if (h == 0) continue;
            Statement(h);
            // FreeStmt works on a copy, so that h still names the entry to erase.
            StmtHandle copy = h;
            conn_.FreeStmt(copy);
            handles_.erase(h);
        }
        return;
    case kSqReqReadBlob: ReadBlob(q, reply); return;
    case kSqReqWriteBlob: WriteBlob(q, body, reply); return;
    case kSqReqBackup: Backup(q); return;
    case kSqReqRunScript: {
        core::TByteSlice output = core::TByteWriter::NewSlice();
        conn_.ExecScript(q.Text, q.Named, output);
        if (q.Flag) TByteWriter::WriteBytes(reply, output.bytes.data(), output.len);
        return;
    }
    default: throw rtl::Exception("unknown request code: " + std::to_string(q.Code));
    }
}

void TSqSessionRequests::ExecSql(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply)
{
    std::string_view rest = SkipBlanksView(q.Text);
    if (rest.empty()) throw ESqliteError("Empty SQL");
    sqlite3* db = conn_.Handle();
    // Place of the next positional value, -1 until the first statement sets it. It carries over
    // from statement to statement: in "insert into t values(?,?); delete from u where id=?" the
    // insert takes values 1 and 2, the delete value 3.
    std::int32_t shared = -1;
    while (!rest.empty()) {
        StmtFinalizer g;
        const char* tail = nullptr;
        conn_.Check(sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &g.s, &tail));
        std::string_view after = SkipBlanksView(rest.substr(static_cast<size_t>(tail - rest.data())));
        // Null when the stretch holds just a comment or a semicolon, which leaves nothing to bind
        // or run.
        if (g.s) {
            // Back to the start of the parameters, since each statement looks up its named ones
            // anew.
            body.pos = q.ParamsPos;
            BindParamsFromReader(g.s, body, shared);
            std::uint32_t flags = q.Flags;
            if ((flags & kPackFirstRowOnly) && !after.empty()) flags |= kPackExecOnly;
            WritePackedResult(reply, g.s, flags);
        }
        rest = after;
    }
    if (q.Flags & kPackSchemaChanged) conn_.InvalidateTableInfo();
}

void TSqSessionRequests::ExecPrepared(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply)
{
    sqlite3_stmt* s = Statement(q.Handle);
    // Set up before binding, so that a missing parameter or a failed step also leaves the
    // statement ready for its next use.
    ResetOnExit reset{s};
    body.pos = q.ParamsPos;
    std::int32_t shared = -1;
    BindParamsFromReader(s, body, shared);
    WritePackedResult(reply, s, q.Flags);
    if (q.Flags & kPackSchemaChanged) conn_.InvalidateTableInfo();
}

void TSqSessionRequests::ExecBatch(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply)
{
    sqlite3_stmt* s = Statement(q.Handle);
    ResetOnExit reset{s};
    // Runs through the whole batch: a statement with two "?" and a Count of 3 takes six positional
    // values in a row, while named values are the same in each round.
    std::int32_t shared = -1;
    std::int64_t total = 0;
    for (std::uint32_t k = 0; k < q.Count; ++k) {
        body.pos = q.ParamsPos;
        BindParamsFromReader(s, body, shared);
        conn_.Check(sqlite3_step(s));
        total += sqlite3_changes(conn_.Handle());
        // Needed before the next round, because SQLite refuses to bind to a statement that has
        // been stepped and not reset.
        sqlite3_reset(s);
    }
    TByteWriter::WriteVarInt64(reply, total);
}

void TSqSessionRequests::TableInfo(const TSqRequest& q, core::TByteSlice& reply)
{
    if (!IsPlainQualifiedName(q.Text)) throw rtl::Exception("Invalid table name: " + q.Text);
    WriteTableInfoReply(reply, conn_.TableInfo(q.Text));
}

void TSqSessionRequests::ReadBlob(const TSqRequest& q, core::TByteSlice& reply)
{
    CheckBlobNames(q);
    std::int64_t rowId = ParseRowId(q.RowId);
    // A parameter can stand for a value but not for a table or column, so the names have to go
    // into the text.
    std::string sql = "select " + QuoteIdent(q.Column) + " from " + QuoteIdent(q.Text) + " where _rowid_ = ?1";
    StmtFinalizer g;
    conn_.Check(sqlite3_prepare_v2(conn_.Handle(), sql.c_str(), -1, &g.s, nullptr));
    sqlite3_bind_int64(g.s, 1, rowId);
    // A missing row and a NULL value get the same answer, a lone false; an empty blob gives true
    // and size 0.
    if (conn_.Check(sqlite3_step(g.s)) != SQLITE_ROW || sqlite3_column_type(g.s, 0) == SQLITE_NULL) {
        TByteWriter::WriteBool(reply, false);
        return;
    }
    const void* p = sqlite3_column_blob(g.s, 0);
    int n = sqlite3_column_bytes(g.s, 0);
    TByteWriter::WriteBool(reply, true);
    TByteWriter::WriteVarUInt(reply, static_cast<std::uint32_t>(n));
    TByteWriter::WriteBytes(reply, p, n);
}

void TSqSessionRequests::WriteBlob(const TSqRequest& q, core::TByteSlice& body, core::TByteSlice& reply)
{
    CheckBlobNames(q);
    std::int64_t rowId = ParseRowId(q.RowId);
    std::string sql = "update " + QuoteIdent(q.Text) + " set " + QuoteIdent(q.Column) + " = ?1 where _rowid_ = ?2";
    StmtFinalizer g;
    conn_.Check(sqlite3_prepare_v2(conn_.Handle(), sql.c_str(), -1, &g.s, nullptr));
    // The blob is not copied: SQLite reads it from the body during the step, and g finalizes the
    // statement before the caller can drop the body. Size 0 is bound as an empty blob, which is
    // not NULL.
    int rc = q.BlobSize == 0 ? sqlite3_bind_zeroblob(g.s, 1, 0)
                             : sqlite3_bind_blob(g.s, 1, body.bytes.data() + q.BlobPos, q.BlobSize, SQLITE_STATIC);
    conn_.Check(rc);
    sqlite3_bind_int64(g.s, 2, rowId);
    conn_.Check(sqlite3_step(g.s));
    // False tells the client that no row has this id.
    TByteWriter::WriteBool(reply, sqlite3_changes(conn_.Handle()) == 1);
}

void TSqSessionRequests::Backup(const TSqRequest& q)
{
    if (backupFolder_.empty()) throw rtl::Exception("Backups are not served");
    // The first backup of a station finds no backup folder yet: it is
    // created for the station's user and group only, like the databases.
    if (!core::IsDirectory(backupFolder_)) {
        // Without the trailing slash the last slash marks the parent: "/srv/st/backup/" gives
        // "/srv/st", which CreateDirs makes, and then "/srv/st/backup", made here with its own
        // mode.
        const std::string parent = os::ExcludeTrailingSlash(backupFolder_);
        const std::size_t slash = parent.rfind('/');
        if (slash != std::string::npos && slash > 0) core::CreateDirs(parent.substr(0, slash));
        // The second look covers a folder that another session created between the first test and
        // mkdir.
        if (::mkdir(parent.c_str(), 0750) != 0 && !core::IsDirectory(parent))
            throw rtl::EOSError("Не удалось создать папку резервных копий " + parent + ": " + std::strerror(errno), errno);
    }
    std::string target = ResolveInsideFolder(backupFolder_, q.Text);
    // Only a plain file may be replaced; unlink would not follow a link,
    // but a folder or device of that name is not ours to remove.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) throw rtl::Exception("Backup target is not a file: " + q.Text);
        ::unlink(target.c_str());
    }
    conn_.Backup(target);
}

}  // namespace data
