// Two rankings of the closed shifts' sales: the best-selling wares per
// payment kind, by quantity or by profit and cut to the first N, and the
// sales by ware groups summed up to a depth of the group tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "warehouse/stock/report_module.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

inline constexpr const char* kBestWaresTemplate = "Skladar/Reports/BestWares";
inline constexpr const char* kBestWaresBuiltin = "frxBestWares";
inline constexpr const char* kWareSellsBuiltin = "frWareSellsReport";
inline constexpr const char* kBestWaresByQuantity = "по количеству проданных";
inline constexpr const char* kBestWaresByProfit = "по принесённой прибыли";
inline constexpr const char* kBestWaresEmptyQuestion = "Отчёт не содержит данных.\r\nПоказать пустой отчёт?";
inline constexpr const char* kConfirmQuestionCaption = "Подтвердите";
inline constexpr const char* kWareSellsMaxLevelValue = "reports.WareSellsByGroupReport.MaxLevel";

struct TBestWarePayment {
    std::int32_t paymentId = 0;
    std::string paymentStr;
};
struct TBestWareRow {
    std::string groupName, wareName, wareUnit, paymentStr;
    std::int32_t wareCode = 0, paymentId = 0;
    double amount = 0, cost = 0, profit = 0, currentRetailPrice = 0;
};
struct TBestWares {
    std::vector<TBestWarePayment> mtPayment;
    std::vector<TBestWareRow> mtBestWares;
    void Register(report::TReportDataSources& sources) const;
};
TBestWares GatherBestWares(data::tradedb::ITradeStatements& db, const TBestWaresParams& params,
                           const std::function<std::string(std::int32_t)>& paymentName);
// "по всем товарам", or "по группе товаров <path>" with ", включая подгруппы".
std::string BestWaresGroupStr(data::tradedb::ITradeStatements& db, const TBestWaresParams& params);

// 0 for group 0, else 1 + the level of its parent (a missing group counts
// as parent 0); a chain that comes back to a group it met ends there.
std::int32_t GetGroupLevel(data::tradedb::ITradeStatements& db, std::int32_t groupCode);
std::int32_t GetMaxDBGroupLevel(data::tradedb::ITradeStatements& db);

struct TGroupSalesSum {
    std::int32_t groupCode = 0;
    std::string groupName;
    double cost = 0, selfSum = 0, ndsSum = 0;
    double Profit() const { return cost - selfSum - ndsSum; }
};
// The closed shifts' sales in the period summed into groups no deeper than
// depth (lowered to the tree's own depth).
std::vector<TGroupSalesSum> GatherWareSellsByGroups(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                                    rtl::TDateTime end, std::int32_t depth);
void RegisterWareSells(report::TReportDataSources& sources, const std::vector<TGroupSalesSum>& rows);

void RegisterBestWaresLayouts();

}  // namespace warehouse
