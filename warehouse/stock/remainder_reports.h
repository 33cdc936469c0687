// The stock remainder reports: what is in stock by groups (flat or as a
// group tree), by alternative groups, below the minimal remainders, in all
// stores, the inventory list in retail or cost prices, the remainders'
// shift numbers over a period and the illiquid wares.
//
// Each report gathers its rows with bound statements into plain tables,
// hands them to its template (a file of ours under the report's name
// beats the built-in layout registered here) and shows the result. The
// quantity column is the warehouse's own (mainQty) in the main store and
// the trade hall's (amount) elsewhere; "enabled non-service wares" are
// those with is_disabled null or 0 and isService 0 (a Null service flag
// leaves the ware out, as a service).
//
// The walk from a ware group up to its alternative group remembers the
// groups it passed: a stored loop of parents maps to "Все товары" (0)
// instead of never ending, as does a parent that is not in the table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/report/prepared_report.h"
#include "data/report/report_templates.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "warehouse/stock/report_trade_sources.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace os {
class TRegistry;
}

namespace report {
class TReportDataSources;
}

namespace warehouse {
class TReportModule;
}

namespace warehouse::stock {

// The reports' template names and the names of their built-in layouts.
inline constexpr const char* kRemaindersReportTemplate = "Skladar/Reports/RemaindersReport";
inline constexpr const char* kAltRemaindersTemplate = "Skladar/Reports/AltRemaindersReport";
inline constexpr const char* kMinReportTemplate = "Skladar/Reports/minReport";
inline constexpr const char* kInventoryAllTemplate = "Skladar/Reports/inventoryAll";
inline constexpr const char* kInventoryTemplate = "Skladar/Reports/inventory";
inline constexpr const char* kIlliquidTemplate = "Skladar/Reports/frxIlliquidWaresReport";

inline constexpr const char* kAllWaresAltGroup = "Все товары";
inline constexpr const char* kIlliquidDaysValue = "reports.IlliquidWaresReport.IWRDaysCount";

// ---- remainders by groups ----

struct TGroupRemRow {
    std::int32_t GroupCode = 0;
    std::string Path, Name;
    double QtySum = 0, SelfSum = 0, RetSum = 0;
    std::int32_t HLevel = 0;
};

struct TWareRemRow {
    std::int32_t Code = 0;
    std::string Name;
    double Price = 0;
    std::int32_t GroupCode = 0;
    std::int32_t IsService = 0;
    std::optional<double> Qty;
    std::optional<double> MinRemainder;
    double AvgSelfPrice = 0;
};

struct TInventoryRems {
    std::vector<TGroupRemRow> Groups;
    std::vector<TWareRemRow> Wares;
};

// Sort kind 0: by code, 1: by name (both flat), 2: by group path (a tree).
TInventoryRems ReadInventoryRems(data::tradedb::ITradeStatements& db, bool mainStore, std::int32_t group,
                                 bool showZeroRems, int sortKind);

// ---- alternative groups ----

struct TRemsRow {
    std::int32_t Code = 0;
    std::string Name;
    double Price = 0;
    std::int32_t GroupCode = 0;
    std::int32_t IsService = 0;
    std::optional<double> Qty;
    std::optional<double> MinRemainder;
    double AvgSelfPrice = 0;
    std::string GroupName;
    std::optional<std::int32_t> PGCode;
    std::string PGName;
};

// Every ware group mapped to its alternative group: its own mapping, else
// the first one up its parents, else 0.
std::map<std::int32_t, std::int32_t> MapGroupsToAltGroups(const std::map<std::int32_t, std::int32_t>& direct,
                                                          const std::map<std::int32_t, std::int32_t>& parents);

struct TAltGroupsOptions {
    bool NoZeroRems = false;
    bool NoWaresWithoutAltGroup = false;
};
// By "groupName;name".
std::vector<TRemsRow> ReadAltGroupRems(data::tradedb::ITradeStatements& db, bool mainStore,
                                       const TAltGroupsOptions& options);

// ---- minimal remainders ----

struct TMinRemaindersOptions {
    std::int32_t Group = -1;
    bool OrEqual = false;
    bool PositiveOnly = false;
    bool MinimumSet = false;
    bool MinimumNotSet = false;
    bool OrderByCode = false;
};
std::vector<TRemsRow> ReadMinRemainders(data::tradedb::ITradeStatements& db, bool mainStore,
                                        const TMinRemaindersOptions& options);

// ---- all stores ----

struct TShopInvGroup {
    std::int32_t GroupCode = 0;
    std::string GroupName;
};
struct TShopInvWare {
    std::int32_t Code = 0;
    std::string Name;
    double Price = 0;
    double Amount = 0;
    double TradeHallAmount = 0;
    double AvgSelfPrice = 0;
    std::int32_t GroupCode = 0;
};
struct TAllStoresRems {
    std::vector<TShopInvGroup> Groups;
    std::vector<TShopInvWare> Wares;
};
TAllStoresRems ReadAllStoresRems(data::tradedb::ITradeStatements& db, bool mainStore, std::int32_t group);

// ---- inventory list ----

struct TInventoryRow {
    std::int32_t Code = 0;
    std::string Name;
    std::string UnitName;
    double RepPrice = 0;
    double Qty = 0;
    double CalcQty = 0;
};
std::vector<TInventoryRow> ReadInventoryList(data::tradedb::ITradeStatements& db, bool mainStore, bool byRetailPrice);

// ---- remainders over a period ----

// The first and the last shift numbers of the period ("12-15"), empty when
// no shift starts after the start or none ends before the end.
std::string RelaysInPeriod(data::tradedb::ITradeStatements& db, rtl::TDateTime start, rtl::TDateTime end);
// "по всем товарам", or "по группе товаров <name>" with ", включая подгруппы".
std::string WaresRemByPeriodGroupStr(std::int32_t group, const std::string& groupName, bool withSubgroups);

// ---- illiquid wares ----

struct TIlliquidRow {
    std::int32_t WareCode = 0;
    std::string WareName;
    double WareQuantity = 0;
    std::string ProviderName;
    std::string WareUnitsName;
};
// The contractor's name of a provider's ContractorId (the station keeps
// the contractors).
using TContractorName = std::function<std::string(std::optional<std::int32_t> contractorId)>;
std::vector<TIlliquidRow> ReadIlliquidWares(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                            rtl::TDateTime end, rtl::TDateTime now, int days,
                                            const TContractorName& contractorName);

// ---- the reports ----

// Registers the built-in layouts (once).
void RegisterRemainderReportLayouts();

struct TRemainderReportsHost {
    data::tradedb::ITradeStatements* Db = nullptr;
    TReportModule* Module = nullptr;
    std::function<bool()> IsMainStore;
    // The station's configuration row (frxdsRUDConfig); empty by default.
    std::function<db::TDeskRows()> RudConfig;
    TContractorName ContractorName;
    std::function<rtl::TDateTime()> Now;  // default: the wall clock
    // The program's registry key (null: nothing stored or read).
    os::TRegistry* Registry = nullptr;
    // The check-box options dialog: true on OK, answer one flag each.
    std::function<bool(const std::string& caption, const std::vector<std::string>& names,
                       const std::vector<std::string>& valueNames, std::vector<bool>& answer)>
        AskOptions;
    // The report period (the shifts' and the sell intervals' fitting).
    std::function<bool(rtl::TDateTime& start, rtl::TDateTime& end)> SelectPeriod;
    // The preview of a prepared report.
    std::function<void(const report::TPreparedReport&)> Preview;
    // The remainders over a period: how the report maker builds a missing
    // slice, and the station's name (TradeObjName).
    TTradeSourceHooks MakerHooks;
    std::function<std::string()> StationName;
};

inline constexpr const char* kEmptyGroupError = "Выбранная группа, включая подгруппы, не содержит товаров";
inline constexpr const char* kEmptyGroupCaption = "Невозможно построить отчет";

class TRemainderReports {
public:
    explicit TRemainderReports(TRemainderReportsHost host);

    // Each Prepare… builds the report without showing it; each Show… asks
    // what it needs, prepares and previews. Nothing is shown when a dialog
    // is cancelled.
    std::unique_ptr<report::TPreparedReport> PrepareInventoryReport(std::int32_t group, bool showZeroRems,
                                                                    int sortKind, bool showGroupQty);
    void ShowInventoryReport(std::int32_t group, bool showZeroRems, int sortKind, bool showGroupQty);

    std::unique_ptr<report::TPreparedReport> PrepareInventoryReportInAltGroups(const TAltGroupsOptions& options);
    void ShowInventoryReportInAltGroups();

    std::unique_ptr<report::TPreparedReport> PrepareMinRemaindersReport(const TMinRemaindersOptions& options);
    void ShowMinRemaindersReport(const TMinRemaindersOptions& options);

    std::unique_ptr<report::TPreparedReport> PrepareInventoryAllStoresReport(std::int32_t group);
    void ShowInventoryAllStoresReport(std::int32_t group);

    // The inventory list: fills the table and shows it through
    // ShowInventoryRep, which the stock count editor calls over rows of its
    // own.
    void ShowInventoryList(bool byRetailPrice);
    std::vector<TInventoryRow>& InventoryData() { return inventoryData_; }
    void SetInventoryByRetailPrice(bool byRetailPrice) { byRetailPrice_ = byRetailPrice; }
    // A stock count's list: its date and the counted column shown.
    void SetInventoryCount(const std::string& inventoryDate, bool showFact)
    {
        inventoryDate_ = inventoryDate;
        showFact_ = showFact;
    }
    std::unique_ptr<report::TPreparedReport> PrepareInventoryRep();
    void ShowInventoryRep();

    // "Отчет по остаткам за период" of a group (-1: all wares); the
    // prepared report is kept until the next run for the caller to see.
    void ShowWaresRemByPeriod(std::int32_t group);
    const report::TPreparedReport* LastWaresRemByPeriod() const { return lastRemByPeriod_.get(); }

    std::unique_ptr<report::TPreparedReport> PrepareIlliquidWaresReport(rtl::TDateTime start, rtl::TDateTime end,
                                                                        int days);
    void ShowIlliquidWaresReport();

private:
    report::TResolvedTemplate Template(bool script, const char* templateName);
    void AddConfigSources(report::TReportDataSources& sources);
    void Preview(std::unique_ptr<report::TPreparedReport> prepared);
    bool MainStore() const { return host_.IsMainStore && host_.IsMainStore(); }

    TRemainderReportsHost host_;
    std::vector<TInventoryRow> inventoryData_;
    bool byRetailPrice_ = true;
    std::string inventoryDate_;
    bool showFact_ = false;
    std::unique_ptr<report::TPreparedReport> lastRemByPeriod_;
};

}  // namespace warehouse::stock
