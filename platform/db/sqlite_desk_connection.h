// The desktop tables' statement interface over a local SQLite file: the one
// place that holds a sqlite3 handle for them. Opening applies what the
// station database relies on: WAL journal (readers never block the writer,
// and a second connection sees each commit at once), synchronous=FULL (a
// posted record survives a power cut), a 30 s busy time-out (two programs
// writing queue rather than fail) and the Russian collations RU and
// RU_NOCASE that desktop text columns declare.
//
// Engine failures become EDBEngineError: a unique or primary key violation
// carries kDeskKeyViolation, everything else SQLite's extended result code.
#pragma once

#include <memory>
#include <string>

#include "platform/db/desk_connection.h"

struct sqlite3;

namespace db {

// Registers the collations RU and RU_NOCASE (rtl::text::CollateRu and its
// case-insensitive form over UTF-8 text) and UPPER and LOWER that change
// the case of Cyrillic letters too on a connection; SQLite's result.
int RegisterRuCollations(sqlite3* handle);

class TSqliteDeskConnection final : public IDeskConnection {
public:
    // Opens (and with create, makes) the file. EDBEngineError on failure.
    explicit TSqliteDeskConnection(const std::string& path, bool create = true);
    // Opens an existing file for reading only: SQLite refuses every write
    // (and query_only holds against one through an attached file), the
    // file's journal mode and pages stay as they are. For tools that show
    // a station's data and must never change it.
    static std::unique_ptr<TSqliteDeskConnection> OpenReadOnly(const std::string& path);
    ~TSqliteDeskConnection() override;
    TSqliteDeskConnection(const TSqliteDeskConnection&) = delete;
    TSqliteDeskConnection& operator=(const TSqliteDeskConnection&) = delete;

    TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    int TransactionDepth() const override { return depth_; }

    const std::string& Path() const { return path_; }
    // Copies the whole database into target (a new file) through SQLite's
    // online backup, consistent even while others write.
    void BackupTo(const std::string& target);
    // Runs SQLite's integrity check; true when it answers "ok".
    bool IntegrityOk();

private:
    class TStatementCache;
    class TStatementLease;
    struct TReadOnly {};
    TSqliteDeskConnection(const std::string& path, TReadOnly);
    void Open(int flags);
    void Run(const std::string& sql);
    TStatementLease Prepare(const std::string& sql, const std::vector<rtl::Variant>& params);
    sqlite3* db_ = nullptr;
    std::string path_;
    // Statements kept prepared between calls: account recalculations and
    // imports run one UPDATE per row, and parsing it again for each row cost
    // more than the row's own work.
    std::unique_ptr<TStatementCache> statements_;
    int depth_ = 0;
    bool doomed_ = false;
};

}  // namespace db
