/*
 * Carries SQL and transaction calls through to a shop storage or its adapter, so results and
 * errors are the storage's own. Exists is the one method that composes a query itself.
 */
#include "data/tradedb/trade_statements.h"

#include "data/shop/shop_storage.h"

namespace data::tradedb {

void TShopStorageStatements::ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    storage_.ExecSQL(sql, params);
}

rtl::Variant TShopStorageStatements::SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    return storage_.SelectValue(sql, params);
}

bool TShopStorageStatements::Exists(const std::string& table, const std::string& condition)
{
    // The table name is ours (a constant of the upgrade), never outside input.
    std::string sql = "SELECT 1 FROM " + table;
    // An empty condition asks whether the table holds any row at all. The condition is pasted in
    // as SQL text, without parameters.
    if (!condition.empty()) sql += " WHERE " + condition;
    // One row is enough for the answer: Exists("Wares", "Code = 5") selects the constant 1, and a
    // non-empty result means true.
    return !storage_.OpenRecordSet(storage_.Adapter().FirstRows(sql, 1)).Rows.empty();
}

db::TDeskRows TShopStorageStatements::OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    return storage_.OpenRecordSet(sql, params);
}

void TShopStorageStatements::StartTransaction() { storage_.StartTransaction(); }
void TShopStorageStatements::CommitTransaction() { storage_.CommitTransaction(); }
void TShopStorageStatements::RollbackTransaction() { storage_.RollbackTransaction(); }
bool TShopStorageStatements::InTransaction() { return storage_.InTransaction(); }

void TShopStorageStatements::BeginReadRun() { storage_.Adapter().BeginReadRun(); }

void TShopStorageStatements::EndReadRun() { storage_.Adapter().EndReadRun(); }

}  // namespace data::tradedb
