// "Оборотно-сальдовая ведомость": per ware of a group (with its subgroups)
// or of all wares, the stock at the period's start, what came in and went
// out, and the stock at its end, in quantities and money. The rows come
// from the report maker over the stock slices; this unit holds the four
// variants, their options, the VAT arithmetic of the money columns, the
// bundle discount line and the layouts.
//
// The bundling sums are the sales of bundles at their price before
// discount beside their components at the document price, over the sell
// intervals of a period and, while a shift is open, its receipts; the
// document journal reads them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "platform/rtl/datetime.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace data {
class TCustomMemTable;
}
namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

enum class TBalanceVariant { Simplified, Quantities, Retail, Cost };

TBalanceVariant BalanceVariantOf(bool byRetPrice, bool quantitiesOnly);

inline constexpr const char* kBalanceSheetCaption = "Оборотно-сальдовая ведомость";
inline constexpr const char* kBalanceSheetPrompt = "Выберите параметры для построения оборотно-сальдовой ведомости";
inline constexpr const char* kBalanceSheetText = "Идет построение оборотно-сальдовой ведомости...";
inline constexpr const char* kBalanceEmptyGroup = "Выбранная группа, включая подгруппы, не содержит товаров";
inline constexpr const char* kBalanceEmptyGroupCaption = "Невозможно построить отчет";
inline constexpr const char* kBalanceSheetTemplate = "Skladar/Reports/BalanceSheet";
inline constexpr const char* kBalanceSheetFullTemplate = "Skladar/Reports/BalanceSheetFull";
inline constexpr const char* kBalanceSheetBuiltin = "frxBalanceSheet";
inline constexpr const char* kBalanceSheetFullBuiltin = "frxBalanceSheetFull";
inline constexpr const char* kBundleDiscountName = "скидки, предоставленные в результате продаж комплектов*";
inline constexpr const char* kBundleNote =
    "* разница между стоимостью проданных комплектов и суммой стоимостей их комплектующих";
inline constexpr const char* kBalanceTotalWithDiscounts = ", включая суммы скидок и суммы разниц в ценах";

struct TBalanceOptions {
    bool byNds = false;
    bool byGroup = false;
    bool groupOnNewPage = false;
    bool noZeroRems = false;
    bool shortSelf = false;  // cost rounded to two digits
};

struct TBalanceOptionList {
    std::vector<std::string> texts, values;
};

// The dialog's options of a variant, in order.
TBalanceOptionList BalanceOptionList(TBalanceVariant variant);
TBalanceOptions BalanceOptionsOf(TBalanceVariant variant, const std::vector<bool>& checked);

// The sums of bundles sold in the period (sell intervals with start >=
// start and end < end; from the smallest date only end < end) and, while
// a shift is open, of its receipts in [start, end).
TBundlingSums GetBundlingSums(data::tradedb::ITradeStatements& db, bool relayInProgress, rtl::TDateTime start,
                              rtl::TDateTime end);
// Components minus bundles.
double GetBundlingDiffSum(data::tradedb::ITradeStatements& db, bool relayInProgress, rtl::TDateTime start,
                          rtl::TDateTime end);
// The smallest date value (1 January of the year 100).
rtl::TDateTime SmallestDate();

struct TBalanceRow {
    std::int32_t code = 0;
    std::string name;
    std::int32_t groupCode = 0;
    std::string groupName;
    double nds = 0;
    std::int32_t isService = 0;  // 0 ware, 1 service, 2 bundle
    double qtyOnStartPeriod = 0, incomeQty = 0, debitQty = 0, qtyOnEndPeriod = 0;
    double sumBegin = 0, sumIncome = 0, sumDebit = 0, sumEnd = 0;
    double discountSum = 0, differenceSum = 0;
};

// The money of a raw sum without and with VAT at the ware's rate: in
// retail prices the VAT is inside the sum; in cost prices it is added
// when the trade configuration uses VAT, else taken out.
struct TVatSplit {
    double without = 0, with = 0;
};
TVatSplit SplitVat(double sum, double rate, bool byRetPrice, bool useNds);

// Not a service and its stock does not add up: start + in - out - end off
// by 0.01 or more in money or by more than 0.001 in quantity.
bool BalanceRowUnbalanced(const TBalanceRow& row);

// The rows of the maker's table (its columns as the maker fills them).
std::vector<TBalanceRow> BalanceRowsOf(data::TCustomMemTable& table);
// The rows the variant and options show, in the layout's order: by kind,
// then rate and group as split.
std::vector<TBalanceRow> ShownBalanceRows(std::vector<TBalanceRow> rows, TBalanceVariant variant,
                                          const TBalanceOptions& options);

// The data sets frxdsBalance (with the calculated money fields),
// frxdsBalance2 and frxdsGrRems.
struct TBalanceGroupRow {
    std::int32_t groupCode = 0;
    std::string path, name;
};
void RegisterBalanceSources(report::TReportDataSources& sources, const std::vector<TBalanceRow>& rows,
                            const std::vector<TBalanceRow>& discounts, const std::vector<TBalanceGroupRow>& groups,
                            bool byRetPrice, bool useNds, const std::string& total);

// The built-in layouts (registered once), and the one a run of the full
// template uses.
void RegisterBalanceSheetLayouts();
std::string BalanceSheetLayoutXml(TBalanceVariant variant, const TBalanceOptions& options);

}  // namespace warehouse
