// The shop sales of a shift summed for the shift report, the statistics
// window and the shift close: by ware, by ware group, by first-level group,
// by group and payment type and by VAT rate, each split into cash and
// cashless halves.
//
// This unit computes them over the shop-storage port when the trade tables
// are the station's desktop tables. With the trade tables in Firebird, the
// Firebird statistics of the shop storage fill the same tables, which the
// caller then mirrors here; reports read them under the module name
// `DmWareStat` either way.
//
// Money is kept in Currency all the way; VAT and sales tax are split out of
// each per-ware cost as the discount code splits them (sales tax first, VAT
// out of the rest).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace db {
class IDeskConnection;
}
namespace station {
class IShopStore;
}

namespace station::reports {

// The group tree of "wareGroups": the first-level group above a code.
class TGroupFamily {
public:
    void Add(std::int32_t code, std::int32_t parent);
    // The top-level group the code belongs to; -1 when the code or a parent
    // is unknown (or the chain loops).
    std::int32_t FirstLevelGroup(std::int32_t code) const;

private:
    std::map<std::int32_t, std::int32_t> parents_;
};

// One ware sold with one payment type (mtWareStat).
struct TWareStatRow {
    std::int32_t wareCode = 0;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::string wareName;
    std::string unitsName;
    double amount = 0;
    rtl::Currency cost;
    rtl::Currency ndsSum;
    rtl::Currency npSum;
    rtl::Currency selfCost;
    std::int32_t paymentId = 0;
    rtl::Currency origCost;
    std::string ndsSet;  // the VAT rate as text
};

// mtWareStatByGroup (statSum and statDiscount follow the chosen half).
struct TGroupStatRow {
    std::int32_t groupCode = 0;
    std::string groupName;
    rtl::Currency cash, ndsSum, npSum, cashlessSum, ndsCashlessSum, discountSum;
    rtl::Currency cashDiscount, cashlessDiscount;
    rtl::Currency TotalSum() const { return cash + cashlessSum; }
    rtl::Currency TotalNdsSum() const { return ndsSum + ndsCashlessSum; }
};

// mtWareStatGroupPayment: every account-list payment counts as 0x20000000.
struct TGroupPaymentRow {
    std::int32_t groupCode = 0;
    std::string groupName;
    std::int32_t paymentType = 0;
    std::string paymentName;
    rtl::Currency cost;
};

// mtWareStatToShow: one row a ware, both halves.
struct TWareShowRow {
    std::int32_t wareCode = 0;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::string wareName;
    std::string unitsName;
    double amount = 0, cashlessAmount = 0;
    rtl::Currency cost, ndsSum, selfCost, discountCost;
    rtl::Currency cashlessCost, cashlessSelfCost, cashlessNdsSum, cashlessDiscountCost;
    double TotalAmount() const { return amount + cashlessAmount; }
    rtl::Currency TotalCost() const { return cost + cashlessCost; }
};

// mtNdsSetStat (filled only with the VAT-rate option on).
struct TNdsSetRow {
    std::string ndsSet;
    rtl::Currency cost, ndsSum, npSum, selfCost, origCost;
    std::int32_t paymentId = 0;
    rtl::Currency cashNdsSumm, cashCost, cashOrigCost;
};

// mtShopMoving.
struct TShopMovingRow {
    std::int32_t code = 0;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::string name;
    double initialRemainder = 0, income = 0, discard = 0, amount = 0, realization = 0;
};

struct TWareSaleTotals {
    std::int64_t cash = 0;      // 1/10000 of the currency unit
    std::int64_t cashless = 0;
};

class TDmWareStat {
public:
    struct TServices {
        IShopStore* shop = nullptr;
        // The station database, for storing the statistics ("WareStat").
        db::IDeskConnection* stationDb = nullptr;
        std::int32_t wsid = 0;
        // The display name of a payment type.
        std::function<std::string(std::int32_t)> paymentName;
    };
    explicit TDmWareStat(TServices services) : s_(std::move(services)) {}

    // Computes the statistics of this workstation or of the whole station;
    // with both flags the rows of mtWareStat replace table WareStat.
    TWareSaleTotals GetWareSaleTotals(bool allWorkstations, bool store);

    std::vector<TWareStatRow> wareStat;                 // by group name, ware name
    std::vector<TGroupStatRow> byGroup;                 // by group name
    std::vector<TGroupStatRow> firstLevelGroups;        // by group name
    std::vector<TGroupPaymentRow> groupPayment;         // by payment type
    std::vector<TWareShowRow> toShow;
    std::vector<TNdsSetRow> ndsSets;
    std::vector<TShopMovingRow> shopMoving;

private:
    void ComputeMoving();
    TServices s_;
};

}  // namespace station::reports
