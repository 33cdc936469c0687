// The shop's sale statistics on the Firebird trade database: the shift's
// sales cut into intervals and stored in the statistics tables (the office
// reads them from there), and the in-memory tables of the shift report's
// shop pages (per ware, per group and payment kind, per first-level group,
// per VAT rate, bundle ingredients, the ware motion).
//
// Before changing anything, know that:
//  1. Everything runs through the shop storage: its statements with bound
//     values, its transaction and its date-time values. Storing a shift is
//     one transaction; an error rolls all of it back and reaches the caller.
//  2. An interval ends at a cut time: a goods document's time, the shift's
//     start and end, and the midnights between them. Lines sold before the
//     first cut time are written with the next interval.
//  3. Sale lines of a bundle count under the payment id 65538 and are listed
//     among the ingredients, never among the wares.
//  4. The comparison of the event file with the sale tables only warns; the
//     statistics already written stay.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TShopStorage;
class TEventStreamEnumeration;
}  // namespace data

namespace station {

// The payment id under which the lines of a bundle are counted.
constexpr std::int32_t kBundlePaymentId = 0x10002;

// The shift whose sales are stored.
struct TWareStatShift {
    rtl::TDateTime start, end;
    std::int32_t relayId = 0;
    std::int32_t relayOrder = 0;
    std::int32_t operatorIds[3] = {0, 0, 0};
};

struct TFbWareStatServices {
    // The running or last shift of the station data module.
    std::function<TWareStatShift()> shift;
    // The station's event stream from its start; absent: no comparison.
    std::function<std::unique_ptr<data::TEventStreamEnumeration>()> events;
    // An error box (text, caption); absent: nothing shown.
    std::function<void(const std::string& text, const std::string& caption)> showError;
    // The display name of a payment type; absent: the code as text.
    std::function<std::string(std::int32_t paymentType)> paymentTypeName;
    // The option "Выводить в сменном отчете статистику по ставке НДС".
    std::function<bool()> showWaresByNds;
    // Whether this workstation is the station's main computer.
    std::function<bool()> isMainComputer;
};

// The result tables, one struct a row, named by their fields.
struct TWareStatRow {
    std::int32_t WareCode = 0, GroupCode = 0;
    std::string GroupName, WareName, UnitsName;
    double Amount = 0, Cost = 0, NdsSum = 0, NpSum = 0, SelfCost = 0;
    std::int32_t PaymentID = 0;
    double OrigCost = 0;
};
struct TWareStatByGroupRow {
    std::int32_t GroupCode = 0;
    std::string GroupName;
    double Cash = 0, NdsSum = 0, NpSum = 0, CashlessSum = 0, NdsCashlessSum = 0;
    double DiscountSum = 0, CashDiscount = 0, CashlessDiscount = 0;
    double TotalSum() const { return Cash + CashlessSum; }
    double TotalNdsSum() const { return NdsSum + NdsCashlessSum; }
};
struct TFirstLevelGroupStatRow {
    std::int32_t GroupCode = 0;
    std::string GroupName;
    double Cash = 0, NdsSum = 0, NpSum = 0, CashlessSum = 0, NdsCashlessSum = 0;
    double TotalSum() const { return Cash + CashlessSum; }
    double TotalNdsSum() const { return NdsSum + NdsCashlessSum; }
};
struct TWareStatGroupPaymentRow {
    std::int32_t GroupCode = 0;
    std::string GroupName;
    std::int32_t PaymentType = 0;
    std::string PaymentName;
    double Cost = 0;
};
struct TWareStatToShowRow {
    std::int32_t wareCode = 0, groupCode = 0;
    std::string groupName, wareName, unitsName;
    double amount = 0, cost = 0, ndsSum = 0, selfCost = 0, DiscountCost = 0;
    double cashlessAmount = 0, cashlessCost = 0, cashlessNdsSum = 0, cashlessSelfCost = 0, CashlessDiscountCost = 0;
    double totalAmount() const { return amount + cashlessAmount; }
    double totalCost() const { return cost + cashlessCost; }
    double totalSelfCost() const { return selfCost + cashlessSelfCost; }
    double totalNdsSum() const { return ndsSum + cashlessNdsSum; }
};
struct TIngredientStatRow {
    std::int32_t WareCode = 0, GroupCode = 0;
    std::string GroupName, WareName, UnitName;
    double Amount = 0, SelfCost = 0;
};
struct TNdsSetStatRow {
    std::string NDSset;
    double Cost = 0, NdsSum = 0, NpSum = 0, SelfCost = 0;
    std::int32_t PaymentID = 0;
    double OrigCost = 0, CashNdsSumm = 0, CashCost = 0, CashOrigCost = 0;
};
struct TShopMovingRow {
    std::int32_t Code = 0, GroupCode = 0;
    std::string GroupName, Name;
    double InitialRemainder = 0, Income = 0, Discard = 0, Amount = 0, Realization = 0;
};

struct TWareStatTotals {
    double cash = 0, cashless = 0;
};

class TDmFbWareStat {
public:
    TDmFbWareStat(data::TShopStorage& storage, TFbWareStatServices services);

    // Stores the shift's sales in the statistics tables, then compares the
    // event file's sold quantity with the sale tables. Nothing without an
    // initialised storage.
    void AppendWareStatByRelay();
    // Fills the result tables from the sales of all workstations or of one;
    // with store (and all workstations) the per-ware rows replace WareStat.
    // The index field names order the per-ware, display and ingredient
    // tables (empty: as built).
    TWareStatTotals Calculate(bool allWorkstations, bool store, const std::string& indexFieldNames, std::int32_t wsid);

    // The event file's sold quantity since the first shift opening at or
    // after the start (sales less returns); started tells whether the file
    // holds such an opening at all.
    double EventFileSoldQuantity(rtl::TDateTime start, bool* started = nullptr);

    // The payment kind switch: the cash ("нал") or cashless ("б/н") figures.
    void SelectStatKind(bool cash) { statCash_ = cash; }
    bool StatKindIsCash() const { return statCash_; }
    // Rows of the display and group tables that have figures of the kind.
    std::vector<const TWareStatToShowRow*> ShownWares() const;
    std::vector<const TWareStatByGroupRow*> ShownGroups() const;
    std::vector<const TFirstLevelGroupStatRow*> ShownFirstLevelGroups() const;
    double StatSum(const TWareStatByGroupRow& row) const { return statCash_ ? row.Cash : row.CashlessSum; }
    double StatSum(const TFirstLevelGroupStatRow& row) const { return statCash_ ? row.Cash : row.CashlessSum; }
    double StatDiscount(const TWareStatByGroupRow& row) const
    {
        return statCash_ ? row.CashDiscount : row.CashlessDiscount;
    }
    double StatAmount(const TWareStatToShowRow& row) const { return statCash_ ? row.amount : row.cashlessAmount; }
    double StatCost(const TWareStatToShowRow& row) const { return statCash_ ? row.cost : row.cashlessCost; }

    std::vector<TWareStatRow> mtWareStat;
    std::vector<TWareStatByGroupRow> mtWareStatByGroup;
    std::vector<TFirstLevelGroupStatRow> mt1stLevelGroupsStat;
    std::vector<TWareStatGroupPaymentRow> mtWareStatGroupPayment;
    std::vector<TWareStatToShowRow> mtWareStatToShow;
    std::vector<TIngredientStatRow> mtIngredientsStatToShow;
    std::vector<TNdsSetStatRow> mtNdsSetStat;
    struct TStatType {
        bool isCash = false;
        std::string name;
    };
    std::vector<TStatType> mtWareStatTypes;
    std::vector<TShopMovingRow> mtShopMoving;

    data::TShopStorage& Storage() { return storage_; }
    bool IsMainComputer() const { return services_.isMainComputer && services_.isMainComputer(); }

private:
    void StoreShift(const TWareStatShift& shift);
    void BuildShopMoving();

    data::TShopStorage& storage_;
    TFbWareStatServices services_;
    bool statCash_ = true;
};

// The one module of the program, made at start-up over the workstation's
// storage and services (replacing one made before); null until then.
TDmFbWareStat& InstallDmFbWareStat(data::TShopStorage& storage, TFbWareStatServices services);
TDmFbWareStat* DmFbWareStat();
void ReleaseDmFbWareStat();
// On the main computer with the shop storage on Firebird, stores the
// shift's sales through the module; false when nothing ran.
bool AppendFbWareStatByRelay();

}  // namespace station
