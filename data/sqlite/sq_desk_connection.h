// The desktop tables' statement interface over a SQLite connection of this
// folder: the local one, or the remote one that reaches the main computer's
// station database through the SQLite server. TDeskTable, the desktop
// adapter and the station database unit thus run unchanged on every
// workstation.
//
// What the adapter adds to the connection is the desktop interface's own
// contract: values bound in the stored forms (dates as stored text,
// booleans as 0/1, money as a float), blobs and texts handed back as string
// values, duplicate keys raised as EDBEngineError with the desktop engine's
// code, and counted transactions in which a rollback at any depth dooms the
// outermost one (its commit then reports the failure).
//
// A query's result does not say which columns were declared how (the
// server's packed result carries values only), so DeclTypes stays empty;
// callers that need declared types ask the table's description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/sqlite/sq_connection.h"
#include "platform/db/desk_connection.h"

namespace data {

class TSqDeskConnection final : public db::IDeskConnection {
public:
    explicit TSqDeskConnection(std::unique_ptr<TSqConnection> connection);
    // An open transaction is rolled back.
    ~TSqDeskConnection() override;
    TSqDeskConnection(const TSqDeskConnection&) = delete;
    TSqDeskConnection& operator=(const TSqDeskConnection&) = delete;

    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    int TransactionDepth() const override { return depth_; }

    TSqConnection& Connection() { return *connection_; }

private:
    std::unique_ptr<TSqConnection> connection_;
    int depth_ = 0;
    bool doomed_ = false;
    std::int64_t lastInsertId_ = 0;
};

}  // namespace data
