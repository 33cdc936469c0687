// The cashless expenditure reports: the wares handed to client
// organisations against invoices over a period, per client and ware, and
// per ware group (with its rates folded into one row).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/report/report_data.h"
#include "platform/rtl/datetime.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

inline constexpr const char* kCashlessTemplate = "Skladar/Reports/CashlessExpenditure";
inline constexpr const char* kCashlessBuiltin = "frxCashlessExpenditureRep";
inline constexpr const char* kCashlessByGroupTemplate = "Skladar/Reports/CashlessExpenditureByGroup";
inline constexpr const char* kCashlessByGroupBuiltin = "frxCashlessExpenditureByGroupRep";

struct TCashlessClient {
    std::int32_t code = 0;
    std::string name;
};

struct TCashlessRow {
    std::int32_t wareCode = 0;
    std::string wareName, unitName, consignee;
    double retSum = 0, ndsSum = 0, summ = 0, sumWareQuantity = 0, wareRetailPrice = 0;
};
// Per client (the own firm's left out by the caller), ware, unit, price
// and document rate.
std::vector<TCashlessRow> GatherCashlessByClient(data::tradedb::ITradeStatements& db,
                                                 const std::vector<TCashlessClient>& clients, rtl::TDateTime start,
                                                 rtl::TDateTime end);

struct TCashlessGroupRow {
    std::int32_t recNo = 0, groupCode = 0;
    std::string groupName;
    double groupSum = 0, groupNDSSum = 0, groupSumWithNDS = 0;
};
std::vector<TCashlessGroupRow> GatherCashlessByGroup(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                                     rtl::TDateTime end);

// "за период с <start> по <end>" and a line break.
std::string CashlessPeriodStr(rtl::TDateTime start, rtl::TDateTime end);

void RegisterCashlessByClient(report::TReportDataSources& sources, const std::vector<TCashlessRow>& rows);
void RegisterCashlessByGroup(report::TReportDataSources& sources, const std::vector<TCashlessGroupRow>& rows);
void RegisterCashlessLayouts();

}  // namespace warehouse
