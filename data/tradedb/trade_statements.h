// The one narrow way the trade database upgrader reaches the trade
// database: statements, single values, row tests, forward record sets and
// the program's one explicit write transaction. The workstation's shop
// storage and the warehouse's both fill it (TShopStorageStatements), so the
// three programs run the same upgrade over whichever storage they have.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/variant.h"

namespace data {

class TShopStorage;

namespace tradedb {

class ITradeStatements {
public:
    virtual ~ITradeStatements() = default;
    // One statement; outside an explicit transaction it commits at once.
    virtual void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    // The first value of a select (Null when it has no row).
    virtual rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    // Whether the table has a row (matching the condition when given).
    virtual bool Exists(const std::string& table, const std::string& condition = {}) = 0;
    virtual db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    virtual void StartTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual bool InTransaction() = 0;
    // A run of reads (data::TShopStorageAdapter::BeginReadRun); nothing by
    // default.
    virtual void BeginReadRun() {}
    virtual void EndReadRun() {}
    // The connection forgets the structure it has read, so later
    // statements see what an upgrade changed.
    virtual void DiscardMetadataCache() = 0;
};

// Over a program's shop storage (the workstation's or the warehouse's).
class TShopStorageStatements final : public ITradeStatements {
public:
    // discardMetadata reaches the storage's Firebird connection; absent:
    // nothing to discard.
    explicit TShopStorageStatements(TShopStorage& storage, std::function<void()> discardMetadata = {})
        : storage_(storage), discard_(std::move(discardMetadata))
    {
    }
    void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    bool Exists(const std::string& table, const std::string& condition = {}) override;
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    void StartTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    bool InTransaction() override;
    void BeginReadRun() override;
    void EndReadRun() override;
    void DiscardMetadataCache() override
    {
        if (discard_) discard_();
    }

private:
    TShopStorage& storage_;
    std::function<void()> discard_;
};

}  // namespace tradedb
}  // namespace data
