// The connection that opens an SQLite database in this process: a file or a
// private in-memory database. The front database of the main workstation,
// each client session of the SQLite server and the terminal's job store
// open one. It is the only unit that calls the SQLite library.
//
// Before changing this, know:
//  1. Opened in serialized mode, SQLite's recursive database mutex guards
//     every call; Lock/Unlock take the same mutex for longer stretches
//     (transactions, backup). With SQLITE_OPEN_NOMUTEX there is no mutex
//     and only one thread may use the connection.
//  2. Every open installs the RU collations and the Cyrillic UPPER/LOWER
//     (ru_collations.h) and prepares the six transaction statements.
//  3. Statement handles given out by Prepare are small numbers looked up in
//     a table, never addresses: they travel over the remote protocol, and an
//     unknown number must fail, not crash.
//  4. Anonymous parameters of one text take the positional values in turn
//     across its statements; named ones are found by name ignoring case.
#pragma once

#include <functional>
#include <map>

#include "data/sqlite/sq_connection.h"

struct sqlite3_mutex;

namespace data {

// SQLite's open flags.
enum : int {
    kOpenReadOnly = 0x1,
    kOpenReadWrite = 0x2,
    kOpenCreate = 0x4,
    kOpenUri = 0x40,
    kOpenMemory = 0x80,
    kOpenNoMutex = 0x8000,
    kOpenFullMutex = 0x10000,
};

class TSqLocalConnection : public TSqConnection {
public:
    using TOnAfterOpenConnection = std::function<void(TSqLocalConnection&)>;

    TSqLocalConnection() = default;
    ~TSqLocalConnection() override;

    // A connection of the same class, for Clone.
    virtual std::unique_ptr<TSqLocalConnection> Create() const;
    virtual void OpenWith(const TUriComponents& components, int flags);

    using TSqConnection::ExecPrepared;
    using TSqConnection::ExecSQLParams;
    using TSqConnection::Open;
    using TSqConnection::SelectPropList;
    using TSqConnection::SelectPropLists;
    using TSqConnection::SelectRow;
    using TSqConnection::SelectValue;
    using TSqConnection::ExecScript;
    using TSqConnection::OpenPackedRowset;

    TTableInfo GetTableInfo(std::string_view table) override;
    void Transaction(std::uint8_t command, bool check) override;
    void Lock() override;
    void Unlock() override;
    void Close() override;
    std::string GetVersion() override;
    void Open(const TUriComponents& components) override;
    std::unique_ptr<TSqConnection> Clone() override;
    core::TByteSlice ExecPacked(std::uint32_t flags, std::string_view sql, const VariantArray& positional,
                                const NamedParams& named) override;
    core::TByteSlice ExecPreparedPacked(std::uint32_t flags, StmtHandle stmt, const VariantArray& positional,
                                        const NamedParams& named) override;
    std::int64_t ExecSQL(std::string_view sql) override;
    std::int64_t ExecSQLParams(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    std::int64_t ExecSQLParams(std::string_view sql, ArgList args) override;
    NamedParams SelectPropList(const std::vector<std::string>& script, const NamedParams& named) override;
    void ExecScript(std::string_view script, const NamedParams& named, core::TByteSlice& output) override;
    Variant SelectValue(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    Variant SelectValue(std::string_view sql, ArgList args) override;
    Variant SelectValueOrNull(std::string_view sql) override;
    VariantArray SelectRow(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    VariantArray SelectRow(std::string_view sql, ArgList args) override;
    NamedParams SelectPropLists(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    NamedParams SelectPropLists(std::string_view sql, ArgList args) override;
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const VariantArray& positional,
                                        const NamedParams& named) override;
    std::unique_ptr<TPackedRecordSet> OpenPackedRecordSet(std::string_view sql, const VariantArray& positional,
                                                          const NamedParams& named) override;
    StmtHandle Prepare(std::string_view sql, bool keep) override;
    void FreeStmt(StmtHandle& stmt) override;
    std::int64_t ExecPrepared(StmtHandle stmt, const VariantArray& positional, const NamedParams& named) override;
    std::int64_t ExecPrepared(StmtHandle stmt, ArgList args) override;
    std::int64_t ExecPreparedBatch(StmtHandle stmt, std::int32_t count, ArgList args) override;
    bool ReadBlob(rtl::TStream& target, std::string_view table, std::string_view condition,
                  std::string_view column) override;
    bool WriteBlob(std::string_view table, std::string_view column, std::int64_t size, rtl::TStream& source,
                   std::string_view condition) override;
    void Backup(const std::string& fileName) override;
    StmtHandle PrepareCols(std::string_view sql, std::vector<std::string>& names, TsqColumnDefs& defs) override;
    void FetchRows(StmtHandle stmt, TRow& buffer, const VariantArray& positional, const NamedParams& named) override;
    bool InsertBufferRow(StmtHandle stmt, TRow& buffer, bool omitLast, std::uint8_t* row) override;
    bool UpdateBufferRow(StmtHandle stmt, TRow& buffer, std::int32_t keyColumn, bool omitLast, std::int64_t rowId,
                         std::uint8_t* row) override;

    // The packed rows of the last statement of the text, with names.
    core::TByteSlice SelectPacked(std::string_view sql, const VariantArray& positional, const NamedParams& named);

    sqlite3* Handle();
    bool IsOpen() const { return db_ != nullptr; }
    // Passes 0, 100 (row) and 101 (done); raises ESqliteError otherwise.
    int Check(int resultCode, std::string_view message = {});
    void SetBusyTimeout(std::int32_t milliseconds);
    void AddAfterOpenHandler(TOnAfterOpenConnection handler) { afterOpen_.push_back(std::move(handler)); }
    sqlite3_stmt* StatementOf(StmtHandle stmt);

private:
    struct Binder;

    sqlite3* db_ = nullptr;
    sqlite3_mutex* mutex_ = nullptr;
    std::vector<TOnAfterOpenConnection> afterOpen_;
    sqlite3_stmt* txStmts_[7] = {};
    std::map<StmtHandle, sqlite3_stmt*> stmts_;
    StmtHandle nextHandle_ = 1;
};

}  // namespace data
