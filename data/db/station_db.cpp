/*
 * Handles the station database as a file, and through a connection where SQL is needed. Archive
 * and Restore each build the new file completely under a temporary name next to its destination
 * and only then rename it, so the final name never points at a partial file. Restore and
 * RemoveRestoreLeftovers agree on one copy name and one lock name, which keeps the cleanup from
 * deleting a copy that a running restore is still using. The local helpers report failed copies,
 * deletions and renames as EDatabaseError.
 */
#include "data/db/station_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

// The closing zero belongs to the 16-byte file header and is compared as well.
constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

bool HasSqliteHeader(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[16];
    // A file shorter than 16 bytes, an empty one included, gives a short read and is refused.
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSqliteMagic, sizeof head) == 0;
}

// Copies a file and syncs the copy to disk.
void CopyFileSynced(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw db::EDatabaseError("Не удалось открыть архив " + from + ": " + std::strerror(errno));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (out < 0) {
        // Saved first, because close may overwrite errno.
        int e = errno;
        ::close(in);
        throw db::EDatabaseError("Не удалось создать файл " + to + ": " + std::strerror(e));
    }
    char buf[65536];
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero from read is the end of the file, a negative value an error; err matters only
            // when ok is false.
            ok = n == 0;
            err = errno;
            break;
        }
        // write may take fewer bytes than asked: if it takes 40000 of 65536, the next pass writes
        // the remaining 25536 from buf + 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                err = errno;
                break;
            }
            done += w;
        }
        // The break above leaves only the write loop; this one ends the reading.
        if (!ok)
            break;
    }
    if (ok && ::fsync(out) != 0) {
        ok = false;
        err = errno;
    }
    ::close(in);
    // close can still report a write error; out is closed in every case, but an earlier error
    // keeps its place in err.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        os::DeleteFile(to);
        throw db::EDatabaseError("Не удалось скопировать " + from + " в " + to + ": " + std::strerror(err));
    }
}

// A missing side file is fine; one that cannot be deleted throws, since SQLite would pair it by
// name with whatever database file stands at dbPath.
void RemoveSideFiles(const std::string& dbPath)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string p = dbPath + suffix;
        if (os::FileExists(p) && !os::DeleteFile(p))
            throw db::EDatabaseError("Не удалось удалить файл " + p);
    }
}

void RenameOver(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw db::EDatabaseError("Не удалось переименовать " + from + " в " + to + ": " + std::strerror(errno));
}

}  // namespace

std::string StationDbPath(const std::string& folder) { return os::JoinPath(folder, kStationDbFileName); }

std::string StationLockName(const std::string& folder)
{
    // Resolving links and relative parts gives one lock name for different spellings of a folder.
    // realpath fails for a folder that does not exist, and then the path as spelled is used; free
    // accepts the null result.
    char* real = ::realpath(os::NativePath(folder).c_str(), nullptr);
    std::string full = real ? std::string(real) : os::ExcludeTrailingSlash(os::NativePath(folder));
    std::free(real);
    return "station-db:" + full;
}

bool IsStationFolder(const std::string& folder)
{
    return os::DirExists(folder) && HasSqliteHeader(os::NativePath(StationDbPath(folder)));
}

bool IsStationDbReadable(const std::string& folder)
{
    if (!IsStationFolder(folder))
        return false;
    try {
        const std::unique_ptr<db::TSqliteDeskConnection> c =
            db::TSqliteDeskConnection::OpenReadOnly(os::NativePath(StationDbPath(folder)));
        // SQLite reads little on opening, so these queries make it read the schema and the
        // configuration table. An empty afscfg still passes.
        c->Query("SELECT count(*) FROM sqlite_master");
        c->Query("SELECT * FROM \"afscfg\" LIMIT 1");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int DeleteTables(db::IDeskConnection& connection, const std::string& mask)
{
    db::TDeskTransaction tr(connection);
    db::DeskSql::EnsureMetadata(connection);
    // An underscore is a wildcard in LIKE, so it is escaped: unescaped, a table called "sqliteX1"
    // would be skipped too. The index table is excluded so that the mask "*.db" cannot drop it.
    db::TDeskRows tables = connection.Query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> ?",
        {rtl::Variant(db::kDeskIndexTable)});
    int dropped = 0;
    for (const auto& row : tables.Rows) {
        std::string name = rtl::VarToStr(row[0]);
        if (!os::MatchesFileMask(name + ".db", mask))
            continue;
        // A table name cannot be a bound parameter here, hence the quoting; in the DELETE it is a
        // plain value and is bound.
        connection.Exec("DROP TABLE " + db::QuoteIdent(name));
        connection.Exec(std::string("DELETE FROM ") + db::QuoteIdent(db::kDeskIndexTable) + " WHERE table_name = ?",
                        {rtl::Variant(name)});
        ++dropped;
    }
    tr.Commit();
    return dropped;
}

void Archive(db::TSqliteDeskConnection& connection, const std::string& target)
{
    const std::string native = os::NativePath(target);
    const std::string tmp = native + ".tmp";
    // Clears what an interrupted archive may have left; the result is ignored because usually
    // there is nothing to delete.
    os::DeleteFile(tmp);
    try {
        connection.BackupTo(tmp);
        RenameOver(tmp, native);
    } catch (...) {
        os::DeleteFile(tmp);
        throw;
    }
}

namespace {

// For the folder "/srv/st" this is "/srv/st/station.db3.restore"; being in the same folder, it can
// be renamed over the live file.
std::string RestoreCopyOf(const std::string& folder) { return os::NativePath(StationDbPath(folder)) + ".restore"; }

}  // namespace

bool RemoveRestoreLeftovers(const std::string& folder, const std::string& lockFolder)
{
    const std::string tmp = RestoreCopyOf(folder);
    // Looked up before locking, so a start with nothing to remove never touches the lock. A side
    // file without its main copy also counts.
    bool left = os::FileExists(tmp);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        left = left || os::FileExists(tmp + suffix);
    if (!left)
        return false;
    os::InstanceLock lock(StationLockName(folder), lockFolder);
    // Any result but Acquired leaves the files alone, as the copy may belong to a restore in
    // progress.
    if (lock.TryAcquire() != os::InstanceLock::Status::Acquired)
        return false;
    RemoveSideFiles(tmp);
    if (os::FileExists(tmp) && !os::DeleteFile(tmp))
        throw db::EDatabaseError("Не удалось удалить файл " + tmp);
    return true;
}

void Restore(const std::string& folder, const std::string& archive, const std::string& lockFolder)
{
    os::InstanceLock lock(StationLockName(folder), lockFolder);
    switch (lock.TryAcquire()) {
    case os::InstanceLock::Status::Acquired: break;
    case os::InstanceLock::Status::HeldElsewhere:
        throw db::EDatabaseError("База данных станции используется другой программой; восстановление невозможно");
    default:
        throw db::EDatabaseError("Не удалось получить блокировку базы данных станции: " +
                                 std::string(std::strerror(lock.ErrorCode())));
    }
    const std::string source = os::NativePath(archive);
    // A missing or unreadable archive ends here too, before any file is changed.
    if (!HasSqliteHeader(source))
        throw db::EDatabaseError("Файл " + archive + " не является архивом базы данных");
    const std::string live = os::NativePath(StationDbPath(folder));
    const std::string tmp = RestoreCopyOf(folder);
    // A WAL left by an interrupted restore would otherwise be applied to the fresh copy when the
    // check opens it.
    RemoveSideFiles(tmp);
    os::DeleteFile(tmp);
    try {
        CopyFileSynced(source, tmp);
        {
            // Checked through a connection of its own; closing it folds any
            // WAL back into the file, so the renamed file stands alone.
            db::TSqliteDeskConnection check(tmp, false);
            if (!check.IntegrityOk())
                throw db::EDatabaseError("Архив " + archive + " повреждён");
        }
        // Both removals come before the rename: the copy's side files would be orphaned under the
        // old name, and the live ones would sit beside a database they do not belong to.
        RemoveSideFiles(tmp);
        RemoveSideFiles(live);
        RenameOver(tmp, live);
    } catch (...) {
        RemoveSideFiles(tmp);
        os::DeleteFile(tmp);
        throw;
    }
}

}  // namespace stationdb
}  // namespace data
