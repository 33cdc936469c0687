// The mixed report ("сводный отчёт", "&Смешанный отчёт" of the journal
// viewer): a period as a whole rather than per shift. Tank balances in
// litres and kilograms with surpluses and shortages, pump counters, fuel
// receipts and returns, the fuel sales as a table of payment types by
// products for every sub-period of constant prices and in total, the sales
// per account-list client, the cash collections and the cash balance.
//
// TMixedDataBuilder replays the journal from its first shift up to the end
// of the period, so that each tank's density and remainder are known when
// the period starts, and counts only what lies in the period.
//
// The number of products is known only after the replay: the sales tables
// carry one column group per product, and the layout gets one generated
// column group per product (BuildMixedLayout). The layout is generated on
// the main thread once the collector has finished, not by the collector.
//
// Threads: the constructor reads the database on the main thread; the
// replay fills the tables on the collector's thread; the report reads them
// only after the collector has finished.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/evview/detailed_report.h"
#include "station/evview/ev_reports.h"

namespace report {
struct TReportTemplate;
class TReportDataSources;
}  // namespace report

namespace station::ev {

// ---- the tables ----

struct TMixTankRow {
    std::int32_t tankNo = 0;
    std::string productName;
    double initialBookRemainder = 0;  // litres
    double initialVolumeRemainder = 0;
    double initialWeightRemainder = 0;  // kg
    double inputVolume = 0;
    double inputWeight = 0;
    double outputVolume = 0;
    double outputWeight = 0;
    double finalBookRemainder = 0;
    double finalVolumeRemainder = 0;
    double finalWeightRemainder = 0;
    std::optional<double> excess;
    std::optional<double> lack;
    double initialWeightBookRemainder = 0;
    double finalWeightBookRemainder = 0;
    std::optional<double> weightExcess;
    std::optional<double> weightLack;
};

struct TMixPumpRow {
    std::int32_t pumpNo = 0;
    std::string productName;
    double initialCounter = 0;  // litres
    double finalCounter = 0;
    double output = 0;
    double measurerOutput = 0;
};

struct TMixMoneyRow {
    rtl::Currency initialCashRemainder;
    rtl::Currency cash;
    rtl::Currency bankCollection;
    rtl::Currency internalCollection;
    rtl::Currency finalCashRemainder;
};

// A product column of the sales tables.
struct TMixProductColumn {
    std::int32_t code = 0;
    std::string name;
};

// A sub-period's heading (periodNo 0, 1, ...) or the total's (the last).
struct TMixProductOutputRow {
    int periodNo = 0;
    std::string periodTitle;
    std::vector<std::string> productNames;          // per column
    std::vector<std::optional<rtl::Currency>> prices;  // none in the total
};

// A payment type's sales in a sub-period (or in the total), per column.
struct TMixPaymentOutputRow {
    int periodNo = 0;
    std::int32_t paymentType = 0;
    std::string paymentTitle;
    std::vector<double> quantity;  // litres
    std::vector<rtl::Currency> sum;
    std::vector<double> cashQuantity;
    std::vector<rtl::Currency> cashSum;
    double totalQuantity = 0;
    rtl::Currency totalSum;
    double totalCashQuantity = 0;
    rtl::Currency totalCashSum;
};

struct TMixClientRow {
    std::int32_t clientCode = 0;
    std::string name;
    std::vector<double> quantity;
    std::vector<rtl::Currency> sum;
    double totalQuantity = 0;
    rtl::Currency totalSum;
};

struct TMixedTables {
    std::vector<TMixTankRow> tanks;
    std::vector<TMixPumpRow> pumps;
    std::vector<TDetProdInOutRow> prodInOut;  // periodNo unused
    std::vector<TDetCollectionRow> collections;
    std::vector<TMixMoneyRow> money;
    // The realization page: shown only when the period had fuel output.
    bool realizationShown = false;
    std::vector<TMixProductColumn> productColumns;
    std::vector<TMixProductOutputRow> productOutput;
    std::vector<TMixPaymentOutputRow> paymentOutput;
    // The client page: shown only when some client bought fuel.
    bool clientsShown = false;
    std::vector<TMixProductColumn> clientColumns;
    std::vector<TMixClientRow> clients;  // ascending client code
};

// ---- the collector ----

// The products in display order: by sort order, then by name (a new entry
// after the entries of lower sort order and of equal sort order whose name
// is not greater); a product met later goes last as "НП N".
class TProductRenderer {
public:
    void Add(std::int32_t code, std::string name, std::int32_t sortOrder);
    // The entry's position, appending an unknown product.
    std::size_t IndexOf(std::int32_t code);
    const std::string& NameOf(std::int32_t code) { return entries_[IndexOf(code)].name; }
    std::size_t Size() const { return entries_.size(); }

private:
    struct TEntry {
        std::int32_t code = 0;
        std::string name;
        std::int32_t sortOrder = 0;
    };
    std::vector<TEntry> entries_;
};

struct TMixedLookups {
    TProductRenderer products;
    std::map<std::int32_t, std::string> providerNames;
    std::map<std::int32_t, std::int32_t> accountClients;  // account number -> client code
    std::map<std::int32_t, std::string> clientNames;

    static TMixedLookups Load(db::IDeskConnection& db);
    // Empty for an unknown provider.
    std::string ProviderName(std::int32_t code) const;
    // -1 for an account without a client.
    std::int32_t ClientOfAccount(std::int32_t account) const;
    // "Клиент N" for an unknown positive code, "Неизвестный клиент" else.
    std::string ClientName(std::int32_t code) const;
};

// A density normalised to t/m³ (a value above 100 is taken for kg/m³).
double NormalisedDensity(double x);
bool ValidDensity(double normalised);

class TMixedDataBuilder : public TAbstractCollector {
public:
    // Loads the lookups and the journal's shifts from its first up to the
    // period's end (main thread).
    TMixedDataBuilder(TCollectorNotify notify, const TEvReportPeriod& period, db::IDeskConnection& db);
    // With the lookups given; the shifts are set with SetRelays.
    TMixedDataBuilder(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream,
                      rtl::TDateTime begin, rtl::TDateTime end, TMixedLookups lookups);
    ~TMixedDataBuilder() override;

    // Read only after the collector has finished.
    const TMixedTables& Tables() const { return tables_; }
    int RelayEndCount() const { return relayEndCount_; }

protected:
    void ProcessRecord(data::TDataRec& rec) override;
    void BeginCollect() override;
    void EndCollect() override;
    void ReportProgress() override;

private:
    struct TPumpInfo {
        std::int32_t productCode = -1;
        std::int64_t initialCounter = 0;  // thousandths of a litre
        std::int64_t finalCounter = 0;
        double output = 0;  // litres
        std::int64_t measurerOutput = 0;  // millilitres
    };
    struct TTankInfo {
        std::int32_t productCode = -1;
        std::int64_t initialVolume = 0;  // millilitres
        std::int64_t initialBookVolume = 0;
        double initialWeight = 0;
        double initialBookWeight = 0;
        std::int64_t incomeVolume = 0;
        std::int64_t outputVolume = 0;
        double incomeWeight = 0;
        double outputWeight = 0;
        std::int64_t finalVolume = 0;
        double finalWeight = 0;
        double finalBookWeight = 0;
        double lastDensity = 0;
        std::int64_t lastFinalRemainder = 0;
        std::map<std::int32_t, double> startDensity;      // by shift id
        std::map<std::int32_t, std::int64_t> startRemainder;
    };
    struct TOutputInfo {
        std::int64_t volume = 0;  // millilitres
        rtl::Currency sum;
    };
    struct TProductInfo {
        rtl::Currency price;
        std::map<std::int32_t, TOutputInfo> outputs;  // by payment type
    };
    struct TPeriodInfo {
        rtl::TDateTime start{-1.0};
        rtl::TDateTime stop{-1.0};
        std::map<std::int32_t, TProductInfo> products;
    };
    using TClientInfo = std::map<std::int32_t, TOutputInfo>;  // by product
    class TDispatch;
    friend class TDispatch;

    void RelayStart(const data::TRelayStartRec& rec);
    void RelayEnd(const data::TRelayEndRec& rec);
    void Output(std::int32_t paymentType, std::int32_t productCode, std::int64_t ml, rtl::Currency cost);
    void ProductInOut(const data::TEndProductInputOrOutputRec& rec);
    void DeleteProductInOut(const data::TDeleteProductInputOrOutputRec& rec);
    void Collection(const data::TCollectionRec& rec);
    TPeriodInfo& CurrentPeriod() { return periods_.rbegin()->second; }
    void BuildRealization();
    void BuildClients();

    rtl::TDateTime begin_;
    rtl::TDateTime end_;
    TMixedLookups lookups_;
    TMixedTables tables_;
    std::map<std::int32_t, TPumpInfo> pumps_;
    std::map<std::int32_t, TTankInfo> tanks_;
    std::map<int, TPeriodInfo> periods_;
    std::map<std::int32_t, TClientInfo> clients_;
    TMixMoneyRow money_;
    bool inPeriod_ = false;
    bool firstShift_ = true;
    bool hadOutput_ = false;
    std::int32_t currentRelay_ = -1;
    int relayEndCount_ = 0;
};

// ---- the report ----

inline constexpr char kMixedReportName[] = "frMixedReport";
void RegisterMixedReportLayout();
// The layout with one generated column group per product column of the
// realization and client pages (the views numbered 1 and up, copied from
// those numbered 0), the total columns right of the last group, and the
// pages without data left out. Views a previous generation left in the
// layout are removed first.
report::TReportTemplate BuildMixedLayout(const report::TReportTemplate& base, const TMixedTables& tables);
// "frdsMixTanks", "frdsPumps", "frdsProdInOut", "frdsCollections",
// "frdsMoney", "frdsProductOutput", "frdsPaymentOutput", "frdsClients".
void RegisterMixedSources(report::TReportDataSources& sources, const TMixedTables& tables);

// "&Смешанный отчёт": the period narrowed to whole shifts, the replay under
// the wait window, and the report.
void MakeMixedReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText);

}  // namespace station::ev
