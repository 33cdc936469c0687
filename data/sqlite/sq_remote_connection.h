// The SQLite connection of the workstations that are not the main computer:
// every core operation of the connection interface becomes one request to
// the station's SQLite server (sq_protocol.h), and a broken link is mended
// by resuming the session, so that the caller never notices a dropped
// request or reply as long as the server comes back within the resumption
// time-out.
//
// Exactly once: the client counts its requests and keeps the last frame,
// the server counts what it ran and keeps its last reply. On resumption the
// counts decide: equal, the server repeats its reply; one apart, the client
// repeats its request; anything else is "Request count desync".
//
// The handshake proves knowledge of the station key (core/base/station_key.h)
// and every later message carries a tag of the link's session key
// (sq_protocol.h); a reply whose tag does not hold ends the link and the
// request resumes as after any break. So does a reply whose length or
// status cannot hold, or whose rest stops coming for the connect time-out:
// a length changed on the way must not leave the client waiting for ever. The connection uses the process's
// key unless SetStationKey gives one.
#pragma once

#include <cstdint>
#include <string>

#include "data/sqlite/sq_connection.h"
#include "data/sqlite/sq_protocol.h"

namespace data {

class TSqRemoteConnection : public TSqConnection {
public:
    TSqRemoteConnection() = default;
    ~TSqRemoteConnection() override;

    void SetStationKey(std::string key) { key_ = std::move(key); }

    using TSqConnection::ExecDDL;
    using TSqConnection::ExecPrepared;
    using TSqConnection::ExecScript;
    using TSqConnection::ExecSQLParams;
    using TSqConnection::Open;
    using TSqConnection::OpenPackedRowset;
    using TSqConnection::SelectPropList;
    using TSqConnection::SelectPropLists;
    using TSqConnection::SelectRow;
    using TSqConnection::SelectValue;

    TTableInfo GetTableInfo(std::string_view table) override;
    void Transaction(std::uint8_t command, bool check) override;
    void Lock() override;
    void Unlock() override;
    void Close() override;
    std::string GetVersion() override;
    bool IsRemote() override { return true; }
    void Open(const TUriComponents& components) override;
    std::unique_ptr<TSqConnection> Clone() override;
    core::TByteSlice ExecPacked(std::uint32_t flags, std::string_view sql, const VariantArray& positional,
                                const NamedParams& named) override;
    core::TByteSlice ExecPreparedPacked(std::uint32_t flags, StmtHandle stmt, const VariantArray& positional,
                                        const NamedParams& named) override;
    std::int64_t ExecSQL(std::string_view sql) override;
    void ExecDDL(std::string_view sql) override;
    std::int64_t ExecSQLParams(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    std::int64_t ExecSQLParams(std::string_view sql, ArgList args) override;
    NamedParams SelectPropList(const std::vector<std::string>& script, const NamedParams& named) override;
    void ExecScript(std::string_view script, const NamedParams& named, core::TByteSlice& output) override;
    Variant SelectValue(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    Variant SelectValue(std::string_view sql, ArgList args) override;
    Variant SelectValueOrNull(std::string_view sql) override;
    VariantArray SelectRow(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    NamedParams SelectPropLists(std::string_view sql, const VariantArray& positional, const NamedParams& named) override;
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const VariantArray& positional,
                                        const NamedParams& named) override;
    std::unique_ptr<TPackedRecordSet> OpenPackedRecordSet(std::string_view sql, const VariantArray& positional,
                                                          const NamedParams& named) override;
    StmtHandle Prepare(std::string_view sql, bool keep) override;
    void FreeStmt(StmtHandle& stmt) override;
    std::int64_t ExecPrepared(StmtHandle stmt, const VariantArray& positional, const NamedParams& named) override;
    std::int64_t ExecPreparedBatch(StmtHandle stmt, std::int32_t count, ArgList args) override;
    // The condition is the row id in decimal.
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

    bool Connected() const { return socket_ >= 0; }
    std::uint64_t SessionId() const { return sessionId_; }
    std::uint64_t RequestCount() const { return requests_; }
    std::size_t ReplyBufferCapacity() const { return reply_.bytes.size(); }
    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }
    std::int32_t ResumeTimeoutMs() const { return resumeTimeoutMs_; }

private:
    void Begin(std::uint32_t code);
    // Sends the request, reads its reply (resuming as needed) and checks
    // the status; the reply slice then stands at the reply data.
    core::TByteSlice& Transfer();
    int ReadReply();
    void Resume(int code);
    // The keyed exchange and the session id: 0, or a transfer error code.
    int Greet(int socket, std::uint64_t id, std::uint64_t& answered, TSqLinkSeal& seal, bool* proved = nullptr);
    // The opening of a new session after the connect: the keyed exchange,
    // the URI and the open result. proved: the server proved the key.
    int OpenSession(int socket, std::uint64_t& id, TSqLinkSeal& seal, bool& proved);
    core::TByteSlice ReplyData();
    // Transfer, then the packed result sets as the caller's own bytes.
    core::TByteSlice PackedReply(std::uint32_t flags);
    void Log(int level, const std::string& text) const;

    std::string host_;
    std::uint16_t port_ = 0;
    std::int32_t connectTimeoutMs_ = 10000;
    std::int32_t resumeTimeoutMs_ = 30000;
    std::uint64_t sessionId_ = 0;
    int socket_ = -1;
    TSqLinkSeal seal_;
    std::uint64_t requests_ = 0;
    std::string version_;
    std::string key_;
    core::TByteSlice request_;
    core::TByteSlice reply_;
    std::int64_t idleSince_ = 0;
};

}  // namespace data
