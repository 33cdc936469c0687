// The two documents of the fuel stock between two inventories, rebuilt from
// the shift-start and shift-end records of the journal per product:
//  - the cumulative list ("Контрольно-накопительная ведомость"): one row per
//    product and shift (supplies, counter sums, technological output,
//    density, realization, revenue, mass imbalances), gathered by
//    TCumulativeListDataBuilder on the collector thread;
//  - the inventory act: one row per product over the whole period with the
//    final measurements of its tanks, built on the main thread.
//
// Units: the records keep volumes and counters in millilitres, the
// documents litres; densities are kg/l (the layouts print kg/m3), masses kg.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "station/evview/ev_reports.h"

namespace data {
class TProdEndRec;
class TPumpEndRec;
class TRelayEndRec;
class TRelayStartRec;
class TTankEndRec;
}
namespace report {
class TReportDataSources;
}

namespace station::ev {

// Names of the documents' template files and built-in layouts.
inline constexpr const char* kCumulativeListTemplate = "ReportTemplates\\CMList";
inline constexpr const char* kInventoryActTemplate = "ReportTemplates\\InvAct";
inline constexpr const char* kCumulativeListLayout = "frCumulativeList";
inline constexpr const char* kInventoryActLayout = "frInvAct";

inline constexpr const char* kCannotBuildReport = "Невозможно построить отчет";
inline constexpr const char* kJournalDamaged = "Файл данных поврежден. Необходимо произвести его восстановление.";

// One product's sums over the shifts a document row covers.
struct TClProdTotal {
    std::int32_t productCode = 0;
    std::int32_t sortOrder = 0;
    rtl::Currency price;
    rtl::Currency cash;
    double cashlessRealization = 0;  // litres
    double supplyQty = 0;            // litres
    double supplyMass = 0;           // kg
    double initCtrSum = 0;           // litres
    double finalCtrSum = 0;          // litres
    double techOut = 0;              // litres
    double densitySum = 0;
    std::int32_t densityCount = 0;
    double realizationQty = 0;       // litres
    double realizationMass = 0;      // kg
    double qtyDebalance = 0;         // litres
    double massDebalance = 0;        // kg
    double allowedMassDebalance = 0; // kg
    double startMassDebalance = 0;   // kg
    double startQtyDebalance = 0;    // litres
    double initialMassRemainder = 0; // kg
    // Set at creation, cleared after the first shift start applied to it.
    bool firstShift = true;
    // Serves the inventory act (the pump's initial counters count only in
    // its first shift).
    bool forInventory = false;

    // From the product sub-record of a shift end.
    static TClProdTotal FromProduct(const data::TProdEndRec& product, bool forInventory);
    // The weighted average density (0 without a measured one).
    double WeightedAverageDensity() const;
};

// The rules of a shift-end record and of the matching shift-start record,
// each applied to the total of the sub-record's product (no total, no sum).
void ApplyShiftEnd(const data::TRelayEndRec& end, std::vector<TClProdTotal*>& totals);
void ApplyShiftStart(const data::TRelayStartRec& start, std::vector<TClProdTotal*>& totals);

// ---- the cumulative list ----

// mtCumulativeListRelays
struct TCumulativeListRelay {
    std::int32_t recId = 0;
    std::int32_t relayOrder = 0;
    rtl::TDateTime relayStartTime;
    rtl::TDateTime relayEndTime;
    std::string operators;
};

// mtCumulativeList (stored fields)
struct TCumulativeListRow {
    std::int32_t relayRecId = 0;
    std::int32_t sortOrder = 0;
    std::int32_t productCode = 0;
    double supplyQty = 0;
    double supplyMass = 0;
    double initCtrSum = 0;
    double finalCtrSum = 0;
    double summaryTechOut = 0;
    double weightedAverageDensity = 0;
    double realizationQty = 0;
    double realizationMass = 0;
    rtl::Currency price;
    rtl::Currency summaryRealizationCost;
    rtl::Currency cash;
    double cashlessRealization = 0;
    double massDebalance = 0;
    double relayMassDebalance = 0;
    double allowedMassDebalance = 0;
    double relayQtyDebalance = 0;
};

struct TCumulativeListTables {
    std::vector<TCumulativeListRelay> relays;
    std::vector<TCumulativeListRow> rows;
};

// The operator name a shift row shows for an operator id ("" for none).
using TOperatorNameLookup = std::function<std::string(std::int32_t operatorId)>;

// The collector of the cumulative list: one row per product of each shift
// end, sorted by product sort order and shift at the end.
class TCumulativeListDataBuilder : public TAbstractCollector {
public:
    // Takes the period's shifts from the index in the station database;
    // operator names are read from the same database (from the collector's
    // thread) unless a lookup is given.
    TCumulativeListDataBuilder(TCollectorNotify notify, db::IDeskConnection& db, const TEvReportPeriod& period,
                               TOperatorNameLookup operatorName = {});

    // Whole after a finished collection; the main thread reads it only then.
    const TCumulativeListTables& Tables() const { return tables_; }
    TCumulativeListTables& Tables() { return tables_; }

protected:
    void ProcessRecord(data::TDataRec& rec) override;
    void BeginCollect() override;
    void EndCollect() override;
    void ReportProgress() override;

private:
    void ShiftEnd(const data::TRelayEndRec& end);

    rtl::TStream& journal_;
    std::uint32_t version_;
    TOperatorNameLookup operatorName_;
    TCumulativeListTables tables_;
    std::map<std::int32_t, rtl::Currency> revenue_;
    std::int64_t shiftStarts_ = 0;
    std::int32_t rowCounter_ = 0;
};

// The operator's name shortened to surname and initials, from Operators.
std::string RelayOperatorName(db::IDeskConnection& db, std::int32_t operatorId);

// The cumulative list's sources (frdsCumulativeList with its calculated
// fields, frdsCumulativeListRelays).
void AddCumulativeListSources(report::TReportDataSources& sources, const TCumulativeListTables& tables);

// ---- the inventory act ----

// mtInv
struct TInventoryActRow {
    std::int32_t prodCode = 0;
    std::string prodName;
    double remainder = 0;  // kg
    double supplyMass = 0;
    double initCtrSum = 0;
    double finalCtrSum = 0;
    double summaryTechOut = 0;
    double weightedAverageDensity = 0;
    double realizationMass = 0;
    double realizationQty = 0;
    std::int32_t tankNumber = 0;
    double fillLevel = 0;
    double pipelineVolume = 0;
    double tableQty = 0;
    double density = 0;
    double finalRemainderMass = 0;
    double allowedMassDebalance = 0;
};

// The volume (litres) of a level by the tank's calibration table; false
// when the station does not know the tank or it has no table.
using TTankTableVolume = std::function<bool(std::int32_t tankNo, double level, double& litres)>;

// Why the act cannot be built; shown to the operator in place of the act.
class EInventoryActError : public rtl::Exception {
public:
    using Exception::Exception;
};

// The act's rows for the shifts of the period, read from the journal at the
// index's positions. Raises EInventoryActError kCannotBuildReport without a
// shift and kJournalDamaged when a shift's positions do not lead to its
// start and end records inside the journal.
std::vector<TInventoryActRow> BuildInventoryAct(const std::vector<TEvRelayRow>& relays, rtl::TStream& stream,
                                                std::uint32_t version, const TTankTableVolume& tableVolume = {});

// The act's source (frdsInv).
void AddInventoryActSources(report::TReportDataSources& sources, const std::vector<TInventoryActRow>& rows);

// The built-in layouts, registered once.
void RegisterCumulativeListLayouts();

}  // namespace station::ev
