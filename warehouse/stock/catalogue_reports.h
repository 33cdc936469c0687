// The reports over the ware catalogue: the catalogue by groups, the price
// list, the barcodes' quality (incorrect, missing, shared), the wares
// without discounts, the ware properties and the wares' positions in the
// scales tables. None asks a period; each gathers its rows here and is
// shown through its built-in layout or a file of its name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/report/report_data.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

inline constexpr const char* kCatalogueNoData = "Нет данных для построения отчета.";
inline constexpr const char* kInfoCaption = "Информация";
inline constexpr const char* kNoPropsText = "Отсутствуют свойства. Невозможно построить отчет.";
inline constexpr const char* kWarePropsCaption = "Свойства товаров";
inline constexpr const char* kWarePropsPrompt = "Выберите свойства товаров для которых вы хотите построить отчет";

// Why a barcode is not a valid EAN code nor a GTIN.
std::string BarcodeError(const std::string& barcode);

struct TCatalogueGroup {
    std::int32_t groupCode = 0, ecrSection = 0, parentGroupCode = 0;
    std::string groupName, parentsGname;
};
struct TCatalogueWare {
    std::int32_t code = 0, hotKey = 0, groupCode = 0;
    std::string name, unit;
    double price = 0, shopAmount = 0, mainQty = 0, amount = 0;
};
struct TWareCatalogue {
    std::vector<TCatalogueGroup> groups;
    std::vector<TCatalogueWare> wares;
    void Register(report::TReportDataSources& sources) const;
};
TWareCatalogue GatherWareCatalogue(data::tradedb::ITradeStatements& db, bool mainStore,
                                   const std::function<std::string(std::int32_t)>& parentsGroupNames);

struct TPriceListRow {
    std::int32_t wareCode = 0;
    std::string wareName;
    double retailPrice = 0;
};
// Group -1: every group.
std::vector<TPriceListRow> GatherPriceList(data::tradedb::ITradeStatements& db, std::int32_t groupCode, bool mainStore,
                                           bool negativeRemaindersAllowed);

struct TBarcodeRow {
    std::string barcode;
    std::int32_t wareCode = 0;
    std::string wareName, err;
};
std::vector<TBarcodeRow> GatherBadBarcodes(data::tradedb::ITradeStatements& db);
std::vector<TBarcodeRow> GatherWaresWithoutBarcodes(data::tradedb::ITradeStatements& db);
// Every row of a barcode held by two wares or more, in barcode order.
std::vector<TBarcodeRow> GatherSameBarcodes(data::tradedb::ITradeStatements& db);

struct TNoDiscountRow {
    std::int32_t code = 0, groupCode = 0, pgCode = 0;
    std::string name, fullGroupName, pgName, groupName;
    double price = 0;
};
std::vector<TNoDiscountRow> GatherWaresWithoutDiscounts(data::tradedb::ITradeStatements& db,
                                                        const std::function<bool(std::int32_t)>& hasDiscount);

struct TWarePropRow {
    std::int32_t wareCode = 0, propCode = 0;
    std::string wareName, propName, propValue;
};
struct TPropRow {
    std::int32_t propCode = 0;
    std::string propName;
};
std::vector<TPropRow> GatherProps(data::tradedb::ITradeStatements& db);
std::vector<TWarePropRow> GatherWareProps(data::tradedb::ITradeStatements& db, const std::vector<std::int32_t>& props);

struct TScalesPosRow {
    std::string tableName;
    std::int32_t wareCode = 0, warePos = 0;
    std::string wareName;
};
std::vector<TScalesPosRow> GatherWareScalesPos(data::tradedb::ITradeStatements& db, std::int32_t groupCode);

// The data sets under the templates' names.
void RegisterPriceList(report::TReportDataSources& s, const std::vector<TPriceListRow>& rows);
void RegisterBarcodes(report::TReportDataSources& s, const std::string& name, const std::vector<TBarcodeRow>& rows);
void RegisterNoDiscounts(report::TReportDataSources& s, const std::vector<TNoDiscountRow>& rows);
void RegisterWareProps(report::TReportDataSources& s, const std::vector<TPropRow>& props,
                       const std::vector<TWarePropRow>& rows);
void RegisterWareScalesPos(report::TReportDataSources& s, const std::vector<TScalesPosRow>& rows);

void RegisterCatalogueLayouts();

}  // namespace warehouse
