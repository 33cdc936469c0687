// The reports over the sales the station's shifts bring into the trade
// database: the retail sales of closed shifts (one shift, one sell
// interval or a period), the check statistics per day and the discount
// cards used in a period.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "platform/rtl/datetime.h"

namespace data {
class TShopStorage;
}
namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

inline constexpr const char* kRetailReportTemplate = "Skladar/Reports/RetailReport";
inline constexpr const char* kRetailReportBuiltin = "RetailReport";
inline constexpr const char* kCheckStatBuiltin = "frCheckReport";
inline constexpr const char* kDscCardsBuiltin = "reportDscCardNums";
inline constexpr const char* kCheckStatNoData = "В выбранном периоде нет данных для построения отчета.";
inline constexpr const char* kCheckStatNoDataCaption = "Нет данных";

struct TShiftReportHooks {
    std::function<std::string(std::int32_t)> paymentName;
    // "Все\Напитки\": the names of a group and its ancestors, topmost
    // first, each followed by a backslash.
    std::function<std::string(std::int32_t groupCode)> parentsGroupNames;
    // The client of an account; nullopt when none is found.
    std::function<std::optional<std::string>(std::int32_t accountNumber)> accountClientName;
    std::function<bool(std::int32_t wareCode)> isWareABundling;
};

struct TRetailSaleRow {
    std::int32_t relayId = 0, wareCode = 0, groupCode = 0, pgCode = 0, paymentId = 0, unitCode = 0;
    double sellAmt = 0, cost = 0, ndsSum = 0, selfSum = 0, origCost = 0;
    std::string pgName, wareName, groupName, paymentStr, fullGName, unitName;
    bool isService = false;
    // Per unit: none for a row of no quantity.
    std::optional<double> BasePrice() const;
    std::optional<double> SellPrice() const;
    double Proceed() const { return cost - ndsSum - selfSum; }
};

struct TRetailPaymentRow {
    std::int32_t paymentId = 0;
    std::string paymentName;
    double selfSum = 0, retailSum = 0, proceed = 0;
};

struct TRetailSales {
    std::vector<TRetailSaleRow> mtWareStatByRelay;  // by full group name, then ware name
    std::vector<TRetailPaymentRow> mtCRSByPayments;
    double discountSum = 0;
    std::string title1, title2;

    void Register(report::TReportDataSources& sources) const;
};

// Shift and interval -1: the period; a shift and interval -1: the whole
// shift; else the one interval of the shift.
TRetailSales GatherClosedRelaySells(data::tradedb::ITradeStatements& db, const TShiftReportHooks& hooks,
                                    std::int32_t shiftCode, std::int32_t intervalCode, rtl::TDateTime start,
                                    rtl::TDateTime end);

struct TCheckStatDay {
    rtl::TDateTime date;
    double profit = 0;
    std::int32_t checkAmount = 0;
    std::optional<double> MiddleCheckSum() const;
};
// One row per day of the intervals starting in the period; empty: no data.
std::vector<TCheckStatDay> GatherCheckStat(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                           rtl::TDateTime end);
void RegisterCheckStat(report::TReportDataSources& sources, const std::vector<TCheckStatDay>& days);

struct TDscCardUse {
    std::string cardNum, usedAt;
    double sumDiscount = 0;
    std::int32_t usedCount = 0;
};
std::vector<TDscCardUse> GatherDscCards(data::tradedb::ITradeStatements& db, rtl::TDateTime start, rtl::TDateTime end);
// " за <date>" or " за период с <date> по <date>".
std::string DscCardPeriod(rtl::TDateTime start, rtl::TDateTime end);
void RegisterDscCards(report::TReportDataSources& sources, const std::vector<TDscCardUse>& uses);

inline constexpr const char* kShopMTemplate = "Skladar/Reports/shopM";
inline constexpr const char* kShopMBuiltin = "MotionRep";

// The motion of wares and services of the current shift, read after
// WareStat holds the shift's net sales per ware.
struct TShopMotionGroup {
    std::int32_t groupCode = 0;
    std::string groupName;
};
struct TShopMotionWare {
    std::int32_t code = 0, groupCode = 0;
    std::string name;
    double price = 0, initialRemainder = 0, income = 0, discard = 0, amount = 0, realization = 0, cost = 0;
    bool isService = false;
    std::optional<double> ndsSum, npSum;  // none when the ware's sum is 0
};
struct TShopMotion {
    std::vector<TShopMotionGroup> groups;
    std::vector<TShopMotionWare> wares;
    // The VAT and sales-tax sums per ware of the shift (only those not 0).
    std::map<std::int32_t, double> wareNdsSums, wareNpSums;

    void Register(report::TReportDataSources& sources) const;
};
TShopMotion GatherShopMotion(data::tradedb::ITradeStatements& db);
// WareStat rewritten from the current shift's receipts of every
// workstation by the shop statistics (one transaction).
void RebuildWareStat(data::TShopStorage& storage);

void RegisterShiftSalesLayouts();

}  // namespace warehouse
