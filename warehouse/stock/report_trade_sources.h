// The period reports' and the ware motion's data on the trade database,
// through the one narrow statement interface of the trade database
// (data/tradedb/trade_statements.h). What the stock room builds itself (a
// slice at a moment) and what the program knows (the shift, set wares)
// come in as functions, so the sources stay free of the room's state.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include "warehouse/stock/motion_sequence.h"
#include "warehouse/stock/report_maker.h"

namespace data {
class TWarehouseShopStorage;
}
namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

struct TTradeSourceHooks {
    // Builds a slice at the moment (no re-posting, no rewriting of current
    // remainders, no period initialisation): its code or a negative result.
    std::function<std::int32_t(rtl::TDateTime)> makeWareSlice;
    std::function<bool(std::int32_t wareCode)> isWareABundling;
    std::function<bool()> relayInProgress;
};

// The hooks as the program gives them: the set wares are the storage's
// (a service with bundle components), the shift test the caller's.
TTradeSourceHooks ProgramTradeSourceHooks(data::TWarehouseShopStorage& storage, std::function<bool()> relayInProgress);

class TTradeReportMakerData final : public IReportMakerData {
public:
    TTradeReportMakerData(data::tradedb::ITradeStatements& db, TTradeSourceHooks hooks)
        : db_(db), hooks_(std::move(hooks))
    {
    }
    std::optional<std::int32_t> SliceAt(rtl::TDateTime moment) override;
    std::int32_t MakeWareSlice(rtl::TDateTime moment) override;
    std::int64_t CountFlaggedItems(std::int32_t sliceCode, std::int32_t groupCode) override;
    std::vector<TBalanceWare> BalanceWares(std::int32_t groupCode, bool byVat, bool byGroupPath) override;
    std::optional<TWareBalance> BalanceOfWare(std::int32_t wareCode, bool byRetPrice, std::int32_t startSlice,
                                              std::int32_t endSlice, std::int32_t bundlingPayment,
                                              bool relayInProgress) override;
    // The procedure's figures for every ware asked, from one grouped select
    // per kind of movement (its float rounding kept step by step).
    std::optional<std::map<std::int32_t, TWareBalance>> BalancesOfWares(const std::vector<std::int32_t>& wareCodes,
                                                                        bool byRetPrice, std::int32_t startSlice,
                                                                        std::int32_t endSlice,
                                                                        std::int32_t bundlingPayment,
                                                                        bool relayInProgress) override;
    bool IsWareABundling(std::int32_t wareCode) override;
    bool RelayInProgress() override;
    std::vector<TRemWare> RemWares(std::int32_t groupCode, bool withSubgroups) override;
    std::string WareBarcode(std::int32_t wareCode, std::int32_t unitCode) override;
    std::optional<double> SliceQuantity(std::int32_t wareCode, std::int32_t sliceCode) override;
    double IncomeQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to) override;
    double SellQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to) override;
    std::vector<TAlcoWare> AlcoWares() override;
    std::vector<TAlcoImporter> AlcoImporters() override;

private:
    data::tradedb::ITradeStatements& db_;
    TTradeSourceHooks hooks_;
};

class TTradeMotionSource final : public IMotionSource {
public:
    TTradeMotionSource(data::tradedb::ITradeStatements& db, TTradeSourceHooks hooks) : db_(db), hooks_(std::move(hooks))
    {
    }
    std::optional<TMotionStart> LastSliceBefore(std::int32_t wareCode, rtl::TDateTime periodStart) override;
    std::optional<TMotionStart> LastStockCountBefore(std::int32_t wareCode, rtl::TDateTime periodStart,
                                                     bool mainStore) override;
    std::unique_ptr<IMotionRows> OpenRows(const std::string& sql) override;
    std::string ProviderName(std::int32_t providerCode) override;
    std::string TradeObjName(std::int32_t code) override;
    std::string ClientName(std::int32_t clientCode) override;
    bool RelayInProgress() override;

private:
    // A motion names the same supplier or object for many documents: each
    // name is read once per sequence's source.
    std::string Cached(std::map<std::int32_t, std::string>& cache, std::int32_t code,
                       const std::function<std::string()>& read);
    bool HasTable(std::optional<bool>& known, const char* table);

    data::tradedb::ITradeStatements& db_;
    TTradeSourceHooks hooks_;
    std::map<std::int32_t, std::string> providers_, tradeObjs_, clients_;
    std::optional<bool> hasContractors_, hasClients_;
};

}  // namespace warehouse
