// The detailed report by shifts: per tank and pump the remainders,
// receipts, outputs and counters; per product the movements in litres and
// money; the fuel documents; the fuel sales by payment type; the shop
// sales; the cash collections and the movement of cash, for the shifts of
// a period.
//
// TDetailedDataBuilder replays the shifts (ev_reports.h) and fills the
// tables below. A fuel price that changes at a shift start cuts the period
// into sub-periods of constant prices: every row carries the number of its
// sub-period (1, 2, ...), and the report is printed once per sub-period.
//
// Threads: the constructor reads the databases on the main thread; the
// replay fills the tables on the collector's thread; the report reads them
// only after the collector has finished.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/evview/ev_reports.h"

namespace data {
class IShopStorage;
class TRelayStartRec;
class TRelayEndRec;
class TOutputRec;
class TPaymentTypeChangeRec;
class TEndProductInputOrOutputRec;
class TDeleteProductInputOrOutputRec;
class TCollectionRec;
}  // namespace data
namespace report {
class TReportDataSources;
}

namespace station::ev {

// ---- the fuel sales by payment type ----

// Volume and money of one payment type and product.
struct TRealization {
    std::int64_t volumeMl = 0;
    rtl::Currency sum;
};
// Payment type -> product code -> realization; both in ascending order.
using TRealizationMap = std::map<std::int32_t, std::map<std::int32_t, TRealization>>;

// The column a payment type is counted in: account-list payments share
// 0x20000000, card payments other than smart cards share 0x40000000;
// none for the technological types (measurer, overflow).
std::optional<std::int32_t> RealizationPaymentType(std::int32_t paymentType);

// ---- the tables (every row: its sub-period number) ----

struct TDetPeriodRow {
    int periodNo = 0;
    rtl::TDateTime startTime;
    rtl::TDateTime stopTime;
    std::int32_t startRelayID = -1;
    std::int32_t stopRelayID = -1;
    std::int32_t startRelayNumber = -1;
    std::int32_t stopRelayNumber = -1;
};

// One row per pump of a tank (one for a tank without pumps); the tank's
// figures on its first row only, in litres.
struct TDetTankRow {
    int periodNo = 0;
    std::int32_t tankNo = 0;
    std::int32_t prodCode = 0;
    std::optional<std::int32_t> prodSortOrder{};
    std::optional<std::int32_t> pumpNo{};
    std::optional<std::string> prodName{};
    std::optional<rtl::Currency> prodPrice{};
    std::optional<double> initialRemainder{};
    std::optional<double> income{};
    std::optional<double> debit{};
    std::optional<double> bookRemainder{};
    std::optional<double> realRemainder{};
    std::optional<double> initialCounter{};
    std::optional<double> finalCounter{};
    std::optional<double> totalOutput{};
    std::optional<double> measurerOutput{};
};

struct TDetPayTypeRow {
    int periodNo = 0;
    std::int32_t paymentType = 0;
};

// A product sold in the sub-period; its figures come from the realization
// map of its sub-period (RealizationOf).
struct TDetProdRealizationRow {
    int periodNo = 0;
    std::int32_t prodCode = 0;
    std::string prodName;
    std::int32_t sortOrder = 0;
};

struct TDetTotalsRow {
    int periodNo = 0;
    double amount = 0;  // litres
    rtl::Currency sum;
    double cashAmount = 0;
    rtl::Currency cashSum;
};

// A fuel receipt (isInput) or return document.
struct TDetProdInOutRow {
    int periodNo = 0;
    rtl::TDateTime dateTime;
    std::int32_t relayID = 0;
    std::int32_t order = 0;
    bool isInput = false;
    std::string productName;
    std::int32_t tankNo = 0;
    std::string providerName;
    std::string docNo;
    double docAmount = 0;   // litres
    double realAmount = 0;  // litres
    std::optional<double> docDensity;
    std::optional<double> docTemperature;
    std::optional<double> docWeight;
    rtl::Currency summ;  // negative for a return
};

struct TDetWareRow {
    int periodNo = 0;
    std::string name;
    double amount = 0;
    std::string unitsName;
    rtl::Currency sum;
};

struct TDetWareGroupRow {
    int periodNo = 0;
    std::string name;
    rtl::Currency sum;
};

struct TDetCollectionRow {
    int periodNo = 0;
    std::int32_t relayID = 0;
    rtl::TDateTime dateTime;
    rtl::Currency summ;
    bool isInternal = false;
};

// "Статья", "Сумма".
struct TDetCashMovementRow {
    int periodNo = 0;
    std::string article;
    rtl::Currency amount;
};

struct TDetailedTables {
    std::vector<TDetPeriodRow> periods;
    std::vector<TDetTankRow> tanks;
    std::vector<TDetPayTypeRow> payTypes;
    std::vector<TDetProdRealizationRow> prodRealization;
    std::vector<TDetTotalsRow> totals;
    std::vector<TDetProdInOutRow> prodInOut;
    std::vector<TDetWareRow> wares;
    std::vector<TDetWareGroupRow> wareGroups;
    std::vector<TDetCollectionRow> collections;
    std::vector<TDetCashMovementRow> cashMovement;
    // One map per sub-period, the first for sub-period 1.
    std::vector<TRealizationMap> realizations;

    // The realization of a product under a payment type in a sub-period;
    // zeros when the pair (or the sub-period) has none.
    TRealization RealizationOf(int periodNo, std::int32_t paymentType, std::int32_t prodCode) const;
};

// A product of a sub-period, summed from its tank rows: volumes in litres
// and their cost at the price.
struct TDetProductRow {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    std::int32_t sortOrder = 0;
    double initialAmount = 0;
    double incomeAmount = 0;
    double debitAmount = 0;
    double finalAmount = 0;
    rtl::Currency initialSumm;
    rtl::Currency incomeSumm;
    rtl::Currency debitSumm;
    rtl::Currency finalSumm;
};

// The products of the tank rows of one sub-period, in the rows' order.
std::vector<TDetProductRow> BuildDetailedProducts(const std::vector<TDetTankRow>& tankRows);

// ---- the collector ----

// A shop ware as the report names it.
struct TMeasuredWare {
    std::string name;
    std::string unitName;
    std::int32_t groupCode = 0;
};

// The names the collector prints, read before the replay starts.
struct TDetailedLookups {
    std::map<std::int32_t, std::string> productNames;
    std::map<std::int32_t, std::int32_t> productSortOrders;
    std::map<std::int32_t, std::string> wareGroupNames;
    std::map<std::int32_t, std::string> providerNames;
    std::map<std::int32_t, TMeasuredWare> wares;

    // Products and providers from the station database; ware groups and
    // wares from the shop storage, when there is one and it is initialised.
    static TDetailedLookups Load(db::IDeskConnection& db, data::IShopStorage* shop);

    // "Продукт N" for an unknown code.
    std::string ProductName(std::int32_t code) const;
    // -1 for an unknown code.
    std::int32_t ProductSortOrder(std::int32_t code) const;
    // "Группа N" for an unknown code.
    std::string WareGroupName(std::int32_t code) const;
    // Empty for an unknown code.
    std::string ProviderName(std::int32_t code) const;
    // "Продукт N", unit "???", group 0 for an unknown code.
    TMeasuredWare Ware(std::int32_t code) const;
};

class TDetailedDataBuilder : public TAbstractCollector {
public:
    // Loads the lookups and the shifts of the period (main thread).
    TDetailedDataBuilder(TCollectorNotify notify, const TEvReportPeriod& period, db::IDeskConnection& db,
                         data::IShopStorage* shop);
    // With the lookups given; the shifts are set with SetRelays.
    TDetailedDataBuilder(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream,
                         TDetailedLookups lookups);
    ~TDetailedDataBuilder() override;

    // Read only after the collector has finished.
    const TDetailedTables& Tables() const { return tables_; }
    // The number of the last sub-period: how many reports there are.
    int SubPeriodCount() const { return subPeriod_.number; }
    int RelayEndCount() const { return subPeriod_.relayEndCount; }

protected:
    void ProcessRecord(data::TDataRec& rec) override;
    void BeginCollect() override;
    void EndCollect() override;
    void ReportProgress() override;

private:
    struct TPumpStat {
        std::int32_t pumpNo = 0;
        std::int32_t tankNo = 0;
        std::int32_t prodCode = 0;
        double initialCounter = 0;  // litres
        double finalCounter = 0;
        rtl::Currency cash;
        double output = 0;  // litres
        std::int64_t measurerOutputMl = 0;
    };
    struct TTankStat {
        std::int32_t tankNo = 0;
        std::int32_t prodCode = 0;
        std::int32_t initialRemainderMl = 0;
        std::int64_t incomeMl = 0;
        std::int64_t outputMl = 0;
        std::int32_t finalRemainderMl = 0;
        // Pump numbers drawing from the tank, ascending; equal numbers in
        // the order they came.
        std::vector<std::int32_t> pumps;
    };
    struct TWareStat {
        double amount = 0;
        rtl::Currency sum;
    };
    struct TSubPeriod {
        int number = 1;
        rtl::TDateTime startTime{-1.0};
        rtl::TDateTime stopTime{-1.0};
        std::int32_t startRelayID = -1;
        std::int32_t stopRelayID = -1;
        std::int32_t startRelayNumber = -1;
        std::int32_t stopRelayNumber = -1;
        rtl::Currency initialCash;
        rtl::Currency cardCrediting;
        rtl::Currency revenue;
        rtl::Currency collectedToBank;
        rtl::Currency collectedToFirm;
        rtl::Currency finalCash;
        bool open = false;
        std::int32_t currentRelayID = -1;
        int relayEndCount = 0;
    };
    class TDispatch;
    friend class TDispatch;

    void RelayStart(const data::TRelayStartRec& rec);
    void RelayEnd(const data::TRelayEndRec& rec);
    void Output(const data::TOutputRec& rec);
    void PaymentTypeChange(const data::TPaymentTypeChangeRec& rec);
    void ProductInOut(const data::TEndProductInputOrOutputRec& rec);
    void DeleteProductInOut(const data::TDeleteProductInputOrOutputRec& rec);
    void WareSale(std::int32_t wareCode, double quantity, double sum, int sign);
    void Collection(const data::TCollectionRec& rec);

    TTankStat& Tank(std::int32_t tankNo);
    TPumpStat& Pump(std::int32_t pumpNo);
    void InsertPump(TTankStat& tank, std::int32_t pumpNo);
    TRealizationMap& Realization() { return tables_.realizations.back(); }
    rtl::Currency CurrentPrice(std::int32_t prodCode) const;
    void ClearMoney();
    void ClearWorkingMaps();
    void Flush();

    TDetailedLookups lookups_;
    TDetailedTables tables_;
    TSubPeriod subPeriod_;
    std::map<std::int32_t, rtl::Currency> prices_;
    std::map<std::int32_t, TTankStat> tanks_;
    std::map<std::int32_t, TPumpStat> pumps_;
    std::map<std::int32_t, TWareStat> wares_;
};

// ---- the report ----

// The built-in layout's name; file templates are not looked for.
inline constexpr char kDetailedReportName[] = "frDetailedReport";
// Registers the built-in layout (once per process).
void RegisterDetailedReportLayout();

// The sources of the layout for one sub-period, sorted as the report lists
// them ("frdsTanks", "frdsProducts", "frdsProdInOut", "frdsPayTypes",
// "frdsRealization", "frdsProdRealiaztion", "frdsTotals", "frdsWares",
// "frdsWareGroups", "frdsCollections", "frdsCashMovement").
void RegisterDetailedSources(report::TReportDataSources& sources, const TDetailedTables& tables, int periodNo);

// "Отчет по сменам за <start> - <stop>" and "(смена № N)" or
// "(смены №№ N - M)" of a sub-period.
std::string DetailedReportTitle(const TDetPeriodRow& period);
std::string DetailedRelaysText(const TDetPeriodRow& period);
// The notice shown before the reports of several sub-periods.
std::string PriceChangeNotice(int count);

}  // namespace station::ev
