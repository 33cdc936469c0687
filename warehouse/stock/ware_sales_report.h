// "Реализация товаров и услуг": what was sold in a period, per ware, in a
// tree of sections payment kind -> VAT rate -> ware group (with all its
// ancestors) -> wares. Closed shifts come summarised by shift and ware
// (relay_sell_details); while a shift is open its receipts are added.
//
// The four tables are the report's data sets, linked master to detail by
// the layout: payments (frxdsPayment), the VAT rates met per payment
// (frxdsNDS), the groups per rate and payment (frxdsGroupSales) and the
// ware rows (frxdsWareSales). They are built whole before the layout reads
// them, so that gathering never sees a linked (filtered) table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "data/report/report_model.h"
#include "platform/rtl/datetime.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

// All payments together, when the report is not split by payment kind.
inline constexpr std::int32_t kAllPaymentsId = -2147483647;
// The folded codes: every cash payment, every cashless one.
inline constexpr std::int32_t kFoldedCashPaymentId = 0;
inline constexpr std::int32_t kFoldedCashlessPaymentId = 1;

inline constexpr const char* kNoReportData = "Нет данных для построения отчета";
inline constexpr const char* kWareSalesTemplateName = "Skladar/Reports/WaresSale";
inline constexpr const char* kWareSalesBuiltin = "frxNewWaresSale";
inline constexpr const char* kWareSalesCaption = "Реализация товаров и услуг";
inline constexpr const char* kWareSalesPrompt =
    "Выберите параметры для построения отчета по реализации товаров и услуг";

struct TWareSalesOptions {
    bool byNds = false;
    bool byGroup = false;
    bool byPayment = false;
    bool foldCash = false;
    bool foldCashless = false;
    bool shortSelf = false;  // cost shown with two decimals
};

// The dialog's options in their order, and the registry values they are
// remembered under.
const std::vector<std::string>& WareSalesOptionTexts();
const std::vector<std::string>& WareSalesOptionValues();
TWareSalesOptions WareSalesOptionsOf(const std::vector<bool>& checked);

struct TSalesPaymentRow {
    std::int32_t paymentId = 0;
    std::string paymentStr;
};

struct TSalesNdsRow {
    double nds = 0;
    std::int32_t paymentId = 0;
};

struct TGroupSalesRow {
    std::int32_t code = 0;
    std::int32_t parentCode = 0;
    std::string path;
    double nds = 0;
    std::int32_t level = 1;
    std::int32_t paymentId = 0;
};

struct TWareSalesRow {
    std::int32_t wareCode = 0;
    std::string wareName;
    double qty = 0;
    double sumCost = 0;  // the sales sum
    double sumSelf = 0;  // the cost of what was sold
    double nds = 0;
    std::int32_t groupCode = 0;
    double sumNds = 0;
    std::int32_t paymentId = 0;

    double Profit() const { return sumCost - sumSelf - sumNds; }
};

struct TWareSalesTables {
    std::vector<TSalesPaymentRow> mtPayment;
    std::vector<TSalesNdsRow> mtNDS;
    std::vector<TGroupSalesRow> mtGroupsSales;
    std::vector<TWareSalesRow> mtWaresSales;

    // The tables in the order the layout reads them: wares by name, code,
    // payment, rate and group; groups by payment, rate, path and level.
    void Sort();
    // Registers the four data sets under the template's names.
    void Register(report::TReportDataSources& sources) const;
};

struct TWareSalesRequest {
    std::int32_t groupCode = -1;    // -1: all wares
    std::int32_t workstation = -1;  // -1: every workstation
    rtl::TDateTime start, end;
    TWareSalesOptions options;
};

struct TWareSalesHooks {
    // The data module's shift-in-progress test.
    std::function<bool()> relayInProgress;
    // The data module's display name of a payment code.
    std::function<std::string(std::int32_t)> paymentName;
};

// The payment code a sale is reported under.
std::int32_t FoldPaymentId(std::int32_t paymentId, const TWareSalesOptions& options);

class TWareSalesGatherer {
public:
    TWareSalesGatherer(data::tradedb::ITradeStatements& db, TWareSalesHooks hooks) : db_(db), hooks_(std::move(hooks))
    {
    }
    // False when neither the closed shifts nor the open one sold anything
    // in the period (the tables are left empty).
    bool Gather(const TWareSalesRequest& request, TWareSalesTables& tables);

private:
    void RegisterPayment(std::int32_t paymentId, TWareSalesTables& t) const;
    void RegisterGroup(std::int32_t code, double nds, std::int32_t paymentId, TWareSalesTables& t);
    // The group's parent (0 when it has none) and its depth; a chain that
    // comes back to a group it met ends there.
    std::int32_t ParentOf(std::int32_t code);
    std::int32_t LevelOf(std::int32_t code, bool& sound);

    data::tradedb::ITradeStatements& db_;
    TWareSalesHooks hooks_;
    TWareSalesOptions options_;
};

// The built-in layout (registered once) and the report's texts.
void RegisterWareSalesLayout();
// "по группе товаров <name>, включая подгруппы", empty for all wares.
std::string WareSalesGroupStr(std::int32_t groupCode, const std::string& groupName);

}  // namespace warehouse
