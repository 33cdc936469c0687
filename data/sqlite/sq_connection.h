// The one connection interface of every SQLite user: the front database, the
// terminal's job store, the installer. The local connection (the library in
// this process) and the remote one (through the station's SQLite server)
// implement a small set of core operations; everything else is built here
// once on top of them: cached table descriptions, the transaction state
// machine, the simple insert/update/delete statements, connection URIs and
// the database interface handed to plug-ins.
//
// Transaction state machine (one byte):
//
//   0 none --BeginTransaction--> 1 begun --MarkSucceeded--> 2 marked
//     ^                           |   \                       |
//     +------EndTransaction-------+    CommitAndContinue      |
//     |   (1: rollback, 2: commit,      fails --> 3 failed    |
//     |    3: nothing)                                        |
//     +-------------------------------------------------------+
//
// BeginTransaction takes the connection's Lock and EndTransaction releases
// it, so a transaction serialises every other user of the connection.
//
// Table and column names that reach SQL text are quoted as identifiers and
// values are always bound, so no name or value can change what a statement
// does. Conditions passed by callers are SQL written by our own code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "data/sqlite/packed_result.h"
#include "data/sqlite/sql_values.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"

namespace data {

class TRow;
class TPackedRecordSet;

struct TTableFieldInfo {
    std::string Name;
    std::string TypeDecl;
    std::int32_t ValueType = kTagAny;
    std::uint8_t SubType = 0;
    std::int32_t Size = 0;
    bool NotNull = false;
    std::string DefaultValue;
    std::int32_t PrimaryKeyIndex = 0;
};

struct TTableInfo {
    bool Exists = false;
    std::vector<TTableFieldInfo> Fields;
};

struct TUriParam {
    std::string Name;
    std::string Value;
    friend bool operator==(const TUriParam&, const TUriParam&) = default;
};
using TUriParamDynArray = std::vector<TUriParam>;

struct TUriComponents {
    std::string Schema;
    std::string User;
    std::string Host;
    std::int32_t Port = 0;
    std::string Path;
    TUriParamDynArray Params;
};

using StmtHandle = std::int64_t;

// Transaction kinds of BeginTransaction and the commands of Transaction.
enum : std::uint8_t {
    kTxBegin = 0,
    kTxBeginImmediate = 1,
    kTxBeginDeferred = 2,
    kTxBeginExclusive = 3,
    kTxCommit = 4,
    kTxRollback = 5,
    kTxCommitAndBegin = 6,
};

class ISqDb;

class TSqConnection {
public:
    TSqConnection() = default;
    TSqConnection(const TSqConnection&) = delete;
    TSqConnection& operator=(const TSqConnection&) = delete;
    // Implementations call Close in their own destructor.
    virtual ~TSqConnection() = default;

    // ---- core operations ----
    virtual TTableInfo GetTableInfo(std::string_view table) = 0;
    virtual void Transaction(std::uint8_t command, bool check) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Close() = 0;
    virtual std::string GetVersion() = 0;
    virtual void Open(const TUriComponents& components) = 0;
    virtual std::unique_ptr<TSqConnection> Clone() = 0;
    // One packed result set per statement of the UTF-8 text.
    virtual core::TByteSlice ExecPacked(std::uint32_t flags, std::string_view sql, const VariantArray& positional,
                                        const NamedParams& named) = 0;
    virtual core::TByteSlice ExecPreparedPacked(std::uint32_t flags, StmtHandle stmt, const VariantArray& positional,
                                                const NamedParams& named) = 0;
    virtual std::int64_t ExecSQL(std::string_view sql) = 0;
    virtual std::int64_t ExecSQLParams(std::string_view sql, const VariantArray& positional, const NamedParams& named) = 0;
    virtual NamedParams SelectPropList(const std::vector<std::string>& script, const NamedParams& named) = 0;
    virtual void ExecScript(std::string_view script, const NamedParams& named, core::TByteSlice& output) = 0;
    virtual Variant SelectValue(std::string_view sql, const VariantArray& positional, const NamedParams& named) = 0;
    virtual Variant SelectValueOrNull(std::string_view sql) = 0;
    virtual VariantArray SelectRow(std::string_view sql, const VariantArray& positional, const NamedParams& named) = 0;
    virtual NamedParams SelectPropLists(std::string_view sql, const VariantArray& positional, const NamedParams& named) = 0;
    virtual IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const VariantArray& positional,
                                                const NamedParams& named) = 0;
    // The rows of the last statement as a record set owned by the caller.
    virtual std::unique_ptr<TPackedRecordSet> OpenPackedRecordSet(std::string_view sql, const VariantArray& positional,
                                                                  const NamedParams& named) = 0;
    virtual StmtHandle Prepare(std::string_view sql, bool keep) = 0;
    virtual void FreeStmt(StmtHandle& stmt) = 0;
    virtual std::int64_t ExecPrepared(StmtHandle stmt, const VariantArray& positional, const NamedParams& named) = 0;
    virtual std::int64_t ExecPreparedBatch(StmtHandle stmt, std::int32_t count, ArgList args) = 0;
    virtual bool ReadBlob(rtl::TStream& target, std::string_view table, std::string_view condition,
                          std::string_view column) = 0;
    // size -1: the rest of the stream from its position.
    virtual bool WriteBlob(std::string_view table, std::string_view column, std::int64_t size, rtl::TStream& source,
                           std::string_view condition) = 0;
    virtual void Backup(const std::string& fileName) = 0;
    virtual StmtHandle PrepareCols(std::string_view sql, std::vector<std::string>& names, TsqColumnDefs& defs) = 0;
    virtual void FetchRows(StmtHandle stmt, TRow& buffer, const VariantArray& positional, const NamedParams& named) = 0;
    virtual bool InsertBufferRow(StmtHandle stmt, TRow& buffer, bool omitLast, std::uint8_t* row) = 0;
    virtual bool UpdateBufferRow(StmtHandle stmt, TRow& buffer, std::int32_t keyColumn, bool omitLast,
                                 std::int64_t rowId, std::uint8_t* row) = 0;

    // ---- built on the core ----
    virtual void GetTableNames(rtl::TStringList& list, std::string_view schema = {});
    virtual TTableInfo TableInfo(std::string_view table);
    virtual bool ObjectExists(std::string_view type, std::string_view name);
    virtual bool TableExists(std::string_view name) { return ObjectExists("table", name); }
    virtual bool IndexExists(std::string_view name) { return ObjectExists("index", name); }
    virtual bool ColumnExists(std::string_view table, std::string_view column);
    virtual std::string GetPrimaryKey(std::string_view table, std::string_view separator);
    virtual bool IsRemote() { return false; }
    virtual void Open(std::string_view uri);
    virtual void InvalidateTableInfo();
    virtual void BeginTransaction(std::uint8_t kind);
    virtual void MarkSucceeded();
    virtual void EndTransaction();
    virtual void CommitAndContinue();
    virtual void ExecDDL(std::string_view sql);
    virtual void ExecDDL(std::initializer_list<std::string_view> lines);
    std::int64_t ExecSQLParams(std::string_view sql) { return ExecSQLParams(sql, VariantArray{}, nullptr); }
    std::int64_t ExecSQLParams(std::string_view sql, const VariantArray& positional)
    {
        return ExecSQLParams(sql, positional, nullptr);
    }
    virtual std::int64_t ExecSQLParams(std::string_view sql, ArgList args);
    std::int64_t ExecSQLParams(std::string_view sql, const NamedParams& named) { return ExecSQLParams(sql, {}, named); }
    std::int64_t ExecSQLParams(std::initializer_list<std::string_view> lines, ArgList args);
    NamedParams SelectPropList(std::initializer_list<std::string_view> lines, const NamedParams& named);
    NamedParams SelectPropList(const rtl::TStringList& lines, const NamedParams& named);
    void ExecScript(const std::vector<std::string>& lines, const NamedParams& named, core::TByteSlice& output);
    NamedParams SelectPropList(std::uint8_t kind, const std::vector<std::string>& script, const NamedParams& named);
    std::int64_t Insert(std::string_view table, const std::vector<std::string>& fields, const VariantArray& values);
    std::int64_t Insert(std::string_view table, ArgList namesAndValues);
    std::int64_t Insert(std::string_view table, const NamedParams& values);
    Variant SelectValue(std::string_view sql) { return SelectValue(sql, VariantArray{}, nullptr); }
    Variant SelectValue(std::string_view sql, const VariantArray& positional) { return SelectValue(sql, positional, nullptr); }
    virtual Variant SelectValue(std::string_view sql, ArgList args);
    Variant SelectValue(std::string_view sql, const NamedParams& named) { return SelectValue(sql, {}, named); }
    virtual VariantArray SelectRow(std::string_view sql, ArgList args);
    VariantArray SelectRow(std::string_view sql) { return SelectRow(sql, VariantArray{}, nullptr); }
    VariantArray SelectRow(std::string_view sql, const VariantArray& positional) { return SelectRow(sql, positional, nullptr); }
    VariantArray SelectRow(std::string_view sql, const NamedParams& named) { return SelectRow(sql, {}, named); }
    NamedParams SelectPropLists(std::string_view sql) { return SelectPropLists(sql, VariantArray{}, nullptr); }
    virtual NamedParams SelectPropLists(std::string_view sql, ArgList args);
    NamedParams SelectPropLists(std::string_view sql, const VariantArray& positional)
    {
        return SelectPropLists(sql, positional, nullptr);
    }
    NamedParams SelectPropLists(std::string_view sql, const NamedParams& named) { return SelectPropLists(sql, {}, named); }
    bool Delete(std::string_view table, std::string_view condition, const VariantArray& positional);
    bool Delete(std::string_view table, std::string_view condition, const NamedParams& named);
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql) { return OpenPackedRowset(sql, VariantArray{}, nullptr); }
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, ArgList args);
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const VariantArray& positional)
    {
        return OpenPackedRowset(sql, positional, nullptr);
    }
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const NamedParams& named)
    {
        return OpenPackedRowset(sql, {}, named);
    }
    virtual std::int64_t ExecPrepared(StmtHandle stmt, ArgList args);
    void FreeStmts(StmtHandle* stmts, std::int32_t count);

    // Plain operations.
    bool UpdateRow(std::string_view table, const std::vector<std::string>& fields, const VariantArray& values,
                   std::string_view keyColumn, const Variant& keyValue);
    bool UpdateByKey(std::string_view table, const NamedParams& values, const Variant& keyValue,
                     std::string_view keyColumn);
    void ClearTableInfoCache();
    IntfPtr<ISqDb> GetInterface();

    const std::string& Uri() const { return uri_; }
    std::uint8_t TransactionState() const { return txState_; }

protected:
    std::string uri_;
    std::recursive_mutex lock_;

private:
    std::map<std::string, TTableInfo> tableInfo_;  // keyed by the lower-case name
    std::uint8_t txState_ = 0;
};

// The database interface handed to plug-ins; texts are UTF-8.
class ISqDb : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{1A600B98-034E-4650-9BD3-1CD79D36BF24}");
    virtual std::string GetEngineName() = 0;
    virtual std::string GetEngineVersion() = 0;
    virtual bool TableExists(std::string_view name) = 0;
    virtual std::string GetPrimaryKey(std::string_view table) = 0;
    virtual bool IndexExists(std::string_view name) = 0;
    virtual bool ColumnExists(std::string_view table, std::string_view column) = 0;
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void ExecDDL(std::string_view sql) = 0;
    virtual std::int32_t ExecSQL(std::string_view sql, const NamedParams& named) = 0;
    virtual Variant Insert(std::string_view table, const NamedParams& values) = 0;
    virtual void UpdateByKey(std::string_view table, const NamedParams& values, const Variant& key,
                             std::string_view keyColumn) = 0;
    virtual void UpdateByOid(std::string_view table, const Variant& key, const NamedParams& values) = 0;
    virtual void DeleteByOid(std::string_view table, const Variant& key) = 0;
    virtual Variant SelectValue(std::string_view sql, const NamedParams& named) = 0;
    virtual NamedParams SelectPropLists(std::string_view sql, const NamedParams& named) = 0;
    virtual NamedParams SelectByOid(std::string_view table, const Variant& key) = 0;
    virtual IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const NamedParams& named) = 0;
    virtual rtl::TDateTime ToDateTime(const Variant& value) = 0;

protected:
    ~ISqDb() = default;
};

// URIs: file:<path>[?query] and tcp://[user@]host[:port][/path][?query].
TUriComponents ParseSqliteUri(std::string_view text);
std::string ComposeSqliteUri(const TUriComponents& components);
// "%XX" escapes of a URI part decoded; a stray "%" stays.
std::string UriPercentDecode(std::string_view text);
std::string GetUriOption(std::string_view uri, std::string_view name, std::string_view def);
std::int32_t FindNamedItem(const TUriParamDynArray& params, std::string_view name);
std::string GetUriParam(const TUriParamDynArray& params, std::string_view name, std::string_view def);
// "s.t" -> ("s", "t", true); "t" -> ("main", "t", false).
bool SplitSchemaTable(std::string_view name, std::string& schema, std::string& table);
// Null for a null text or one of blanks only.
const char* SkipBlanks(const char* text);
VariantArray VarRecsToVariantArray(ArgList args);
// The bytes behind a stream that keeps them in one block (memory streams),
// or null; the readable form also takes fixed streams.
char* StreamMemory(rtl::TStream& s);
const char* StreamReadableMemory(rtl::TStream& s);
// "name" with inner quotes doubled; "s.t" quotes both parts.
std::string QuoteIdent(std::string_view name);
std::string QuoteQualifiedIdent(std::string_view name);

}  // namespace data
