// The shop storage on the Firebird trade database. Statements run with
// bound values in one transaction of the adapter's own: a statement outside
// StartTransaction/CommitTransaction runs in a transaction of its own and
// commits; nested starts count, and a rollback at any depth dooms the whole
// (its commit then raises instead of pretending the work was recorded),
// the same rule as the station database's desktop tables. Inside an
// explicit transaction the data statements stay prepared until it ends, so
// that a piece of work running the same statement for each of its lines
// prepares it once; anything else (a change of the schema) drops them first.
// In a run of reads they stay prepared past the transaction's end, for the
// next transaction of the run, until the run ends.
// In a run of reads (BeginReadRun) a select outside an explicit transaction
// runs in one read-only, read-committed transaction of the run, kept
// prepared until the run ends: such a transaction costs the engine no
// write at its start or end, and sees what every other transaction, the
// run's own writes among them, has committed. A select the engine refuses
// there (it would change something) runs as outside the run.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "data/shop/shop_storage.h"

namespace data {

class TibcDatabase;
class TibcTransaction;

class TFbShopStorageAdapter final : public TShopStorageAdapter {
public:
    // The database is not owned and must be connected.
    explicit TFbShopStorageAdapter(TibcDatabase& database);
    ~TFbShopStorageAdapter() override;

    std::string BackEndName() const override { return "БД Firebird"; }
    bool IsFirebird() const override { return true; }
    std::string ServerVersion() override;
    std::string DatabasePath() const override;
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override;
    std::int64_t ExecEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows) override;
    std::string ConvertBooleanForSQL(bool value) const override { return value ? "1" : "0"; }
    std::string DateTimeToSQL(rtl::TDateTime value) const override;
    rtl::Variant BoolValue(bool value) const override { return rtl::Variant(value ? 1 : 0); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override { return rtl::Variant(value); }
    void StartTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    bool InTransaction() override { return depth_ > 0; }
    void BeginReadRun() override;
    void EndReadRun() override;
    // How many selects the open run of reads keeps prepared.
    std::size_t ReadRunStatementCount() const { return readKept_.size(); }
    // How many statements the open transaction keeps prepared.
    std::size_t KeptStatementCount() const { return kept_.size(); }
    bool HasTable(const std::string& name) override;
    std::string FirstRows(const std::string& select, int n) const override;
    std::int32_t NextCheckId() override;
    std::int32_t NextPropValueCode() override;

private:
    template <class Body>
    auto Run(Body body);
    template <class Body>
    auto RunKept(const std::string& sql, Body body);
    void DropKept();
    void KeepOrDropKept();
    void DropReadKept();
    db::TDeskRows QueryOwnTransaction(const std::string& sql, const std::vector<rtl::Variant>& params);
    db::TDeskRows QueryInReadRun(const std::string& sql, const std::vector<rtl::Variant>& params);

    struct TKept;

    TibcDatabase& database_;
    std::unique_ptr<TibcTransaction> transaction_;
    int depth_ = 0;
    bool doomed_ = false;
    std::unordered_map<std::string, std::unique_ptr<TKept>> kept_;
    std::unique_ptr<TibcTransaction> reader_;
    int readRuns_ = 0;
    std::unordered_map<std::string, std::unique_ptr<TKept>> readKept_;
};

}  // namespace data
