// The shift statistics window's logic ("Статистика", "Статистика по всем
// рабочим местам"), headless: which tabs, panes and columns the options
// leave, the money labels of the cash state in scope, the fuel incomings
// and returns with the deletion of a wrong one and its acceptance act, the
// realization by product and payment type with the account output by
// client (station/reports/statistics_tables.h), and the shop's sale totals,
// computed once per showing. The widget (statistics_form.h) only shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/reports/statistics_tables.h"
#include "station/reports/ware_stat.h"

namespace data {
class TRudEventLog;
}

namespace db {
class IDeskConnection;
}

namespace report {
struct TPreparedReport;
}

namespace station {
class IShopStore;
class TData;
}  // namespace station

namespace station::reports {
class TExtReports;
}

namespace station::ui {

enum class TStatTab { Cash, Pumps, Products, Incomings, Realization, Shop };

// What decides the window's layout, read once when it is made.
struct TStatisticsFacts {
    bool thisWorkstation = true;
    bool cashForbidden = false;       // "Запретить наличные расчеты"
    bool productReturns = false;      // "Разрешить возврат НП"
    bool listPayments = false;        // "Разрешить отпуск по ведомостям"
    bool gaugedTank = true;           // some tank of type 0
    bool shopSupport = false;         // "Поддержка магазина"
    bool shopMenuHere = true;         // the shop menu is available on this workstation
    bool noWareStore = false;         // "Не контролировать остатки товаров"
    bool hideShopRemainders = false;  // "Не показывать оператору остатки торгового зала"
    // "Выводить в сменном отчете и статистике отчет по группам товаров первого уровня"
    bool firstLevelGroups = false;
    std::int32_t workplaceType = 0;
    bool shiftOpen = false;
    bool supplyActExists = false;
};

struct TStatisticsView {
    std::string caption;
    std::vector<TStatTab> tabs;  // visible, in order; the first opens
    std::string incomingsCaption;
    bool cashPanelVisible = true;  // "Сумма в кассе"
    bool listOutVisible = false;   // "Сводная ведомость"
    bool wareMovingVisible = false;
    bool deleteVisible = false;
    bool actVisible = false;
    // Grid name -> hidden field names (upper case).
    std::map<std::string, std::set<std::string>> hiddenColumns;
    bool Hidden(const std::string& grid, const std::string& field) const;
    bool HasTab(TStatTab tab) const;
};

TStatisticsView StatisticsView(const TStatisticsFacts& facts);

// mtPumpTotals: a row of the pumps table; without its pump object only
// the numbers.
struct TPumpTotalsRow {
    std::int32_t pumpNo = 0;
    std::int32_t sideNumber = 0;
    bool hasPump = false;
    std::string productName, unitName;
    double initialCounter = 0, counter = 0;
    double fullRealization = 0, realization = 0, otherRealization = 0;
    rtl::Currency realizationCost;
    double measurerOutput = 0, overflow = 0;
};

// mtTankTotals.
struct TTankTotalsRow {
    std::int32_t tankNo = 0;
    std::string productName, unitName;
    double initialRemainder = 0;
    std::int32_t fuelClass = 0;
    double incoming = 0, outcoming = 0, fullRealization = 0, realizationWeight = 0, actualRemainder = 0;
    std::optional<double> freeVolume;             // only when not negative
    std::optional<double> normalizedRealization;  // petrol and diesel only
};

// mtProdTotals: products with a product object, in sort order.
struct TProductTotalsRow {
    std::int32_t productCode = 0;
    std::string productName, unitName;
    rtl::Currency price;
    double incoming = 0, outcoming = 0, remainder = 0, fullRealization = 0, realization = 0;
    rtl::Currency realizationCost;
    double otherRealization = 0;
    rtl::Currency cashlessRealizationCost;
    double pumpOutput = 0, actualRemainder = 0;
    std::optional<double> measurerOutput;  // only above 0.009
};

// The money tab's texts (with the currency's decimals).
struct TStatisticsMoney {
    std::string startRemainder, income, collection, toBank, inBox, inSafe, inDrawer;
};

struct TIncomingRow {
    std::int32_t order = 0;
    std::int32_t tankNo = 0;
    std::int32_t productCode = 0;
    std::string productName;
    bool isInput = true;
    std::optional<rtl::TDateTime> timeStamp;
    double docAmount = 0, amount = 0, docWeight = 0, bookWeight = 0, bookVolume = 0;
    std::string docInfo;
};

struct TStatisticsParts {
    TData* data = nullptr;
    data::TRudEventLog* eventLog = nullptr;  // null: no record written
    IShopStore* shop = nullptr;              // null: no shop figures
    reports::TExtReports* extReports = nullptr;
    // The confirmation of a deletion; absent: the message dialog's.
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    // The main window's information pane is refreshed after a deletion.
    std::function<void()> infoChanged;
};

class TStatisticsLogic {
public:
    TStatisticsLogic(TStatisticsParts parts, TStatisticsFacts facts);

    const TStatisticsFacts& Facts() const { return facts_; }
    const TStatisticsView& View() const { return view_; }
    db::IDeskConnection& Connection() const;
    std::int32_t Wsid() const;

    TStatisticsMoney Money() const;
    // "Статистика по деньгам": the money tab's figures under the shift
    // heading, prepared.
    std::unique_ptr<report::TPreparedReport> MoneyReport() const;
    // Sorted by side number, then product name.
    std::vector<TPumpTotalsRow> PumpTotals() const;
    std::vector<TTankTotalsRow> TankTotals() const;
    std::vector<TProductTotalsRow> ProductTotals() const;
    std::vector<TIncomingRow> Incomings() const;
    // Asks, writes the deletion record, deletes the row and takes its
    // volumes back from the tank; false when nothing was deleted.
    bool DeleteIncoming(const TIncomingRow& row);
    // The acceptance act of the incoming; false without its template.
    bool PrintSupplyAct(const TIncomingRow& row);

    reports::TRealizationTable Realization() const;
    reports::TAccountOutputTable AccountOutput() const;

    // "нал = ...  безнал = ...  всего = ...", computed on the first call of a
    // showing only; empty without a shop.
    const std::string& ShopSum();
    // The window closed: the next showing computes the shop figures again.
    void Closed() { shopLoaded_ = false; }
    int ShopComputations() const { return shopComputations_; }
    // The ware statistics of the last computation; null before ShopSum.
    const reports::TDmWareStat* ShopStat() const { return shopStat_.get(); }

private:
    TStatisticsParts parts_;
    TStatisticsFacts facts_;
    TStatisticsView view_;
    bool shopLoaded_ = false;
    int shopComputations_ = 0;
    std::string shopSum_;
    std::unique_ptr<reports::TDmWareStat> shopStat_;
};

// "Без групп": the group-and-payment rows added up by payment type (group
// code 0, no group name), in payment type order.
std::vector<reports::TGroupPaymentRow> PaymentsWithoutGroups(const std::vector<reports::TGroupPaymentRow>& rows);

// The print title of a grid by its tag: "Статистика по " + the tag's name
// (1 pumps .. 9 ware movement); empty for another tag.
std::string StatisticsGridName(int tag);
std::string StatisticsGridTitle(int tag);

// The facts of the running station for the scope.
TStatisticsFacts StationStatisticsFacts(TData& data, bool thisWorkstation, bool supplyActExists);

}  // namespace station::ui
