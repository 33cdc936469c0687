// The running remainder of one ware, the arithmetic core of stock
// accounting. A replay (the slice builder, the ware motion history) feeds
// it the ware's document lines in time order; for each line it works out
// the change the document makes (quantity, sum at self price, sum at
// retail price), applies it, adds it to the totals of the report period and
// decides whether the document agrees with the state the replay has
// reached. Lines that do not agree are kept, by reason, for the motion
// window and the slice's validity mark.
//
// Dispatch by document kind (q is the line's quantity; -1 as a price means
// "not given", the current average is used):
//
//   kind                           operation     (qty, self, retail, sell)
//   0, 16 stock count              Inventory     see CalcWareChange
//   1 posting, 4 supplier receipt,
//   6 receipt from other object,
//   12 cooking, 13 set production  motion        (+q, self, retail, 0)
//   2 write-off, 5 return,
//   7 transfer, 14 set break-up    motion        (-q, -1, -1, 0)
//   3 revaluation                  CalcWareChangePrice
//   8, 9 sales                     motion        (-q, self, retail, sell)
//   11 cashless expenditure        motion        (-q, self, retail, 0)
//   10 request, 15 reservation     nothing
//
// Invariants a change must keep:
//  1. After every motion line a quantity within the tolerance of zero is
//     stored as exactly 0; a service keeps quantity and self price at 0.
//  2. A line record in any reason list is also, once, in AllInvalidDocs,
//     which owns it; a valid line leaves no record behind.
//  3. Lines dated before PeriodStart change the state, never the totals;
//     lines of a reversed document change neither.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace warehouse::stock {

// What a caller feeds with a line; -1 in a price means "not given".
struct TDetailValues {
    double Quantity = 0;
    double SelfPrice = -1;
    double RetPrice = -1;
    double SellPrice = -1;
};
// What the document itself recorded as the ware's state before it (stock
// counts and revaluations).
struct TDetailOldValues {
    double OldQuantity = -1;
    double OldSelfPrice = -1;
    double OldRetPrice = -1;
};
// A starting state: quantity, average self price, retail price.
struct TRemainderValues {
    double Quantity = 0;
    double SelfPrice = 0;
    double RetPrice = 0;
};

// One processed line as the motion window lists it: the one-line document
// (kind, number, code, time, reversal, sold in a set) with its line and the
// remainder's state when the line came.
struct TDocWareRemainder {
    std::uint8_t Kind = 0;
    bool IsReversed = false;
    rtl::TDateTime DateTime{};
    std::string DocNo;
    std::int32_t DocCode = -1;
    bool SoldInBundle = false;
    std::int32_t WareCode = 0;
    double Quantity = 0;
    double SelfPrice = -1;
    double RetPrice = -1;
    double SellPrice = -1;
    double QuantityBefore = 0;
    double SelfPriceBefore = 0;
    double RetPriceBefore = 0;
    double OldQuantity = -1;
    double OldSelfPrice = -1;
    double OldRetPrice = -1;
};

// The light ware record a remainder is attached to. A slice never loads
// it: there every ware counts as a stocked good.
struct TWare {
    std::int32_t Code = 0;
    std::uint8_t WareType = 0;  // 1: a service
    bool IsService() const { return WareType == 1; }
};

class TWareRemainder {
public:
    TWareRemainder(TWare ware, rtl::TDateTime periodStart, const TRemainderValues& initial);
    TWareRemainder(const TWareRemainder&) = delete;
    TWareRemainder& operator=(const TWareRemainder&) = delete;
    TWareRemainder(TWareRemainder&&) = default;
    TWareRemainder& operator=(TWareRemainder&&) = default;

    void AddProcessedDocument(std::int32_t docCode, const std::string& docNo, rtl::TDateTime dateTime,
                              std::uint8_t kind, bool isReversed, const TDetailValues& values,
                              const TDetailOldValues& oldValues, bool soldInBundle);

    const TWare& Ware() const { return ware_; }
    double Quantity() const { return quantity_; }
    double SelfPrice() const { return selfPrice_; }
    double RetPrice() const { return retPrice_; }
    bool LastDocIsInvalid() const { return lastDocInvalid_; }
    double DeltaQuantity() const { return deltaQuantity_; }
    double DeltaSelfSum() const { return deltaSelfSum_; }
    double DeltaRetSum() const { return deltaRetSum_; }
    double TotalInQuantity() const { return totalInQuantity_; }
    double TotalInSelfSum() const { return totalInSelfSum_; }
    double TotalInRetSum() const { return totalInRetSum_; }
    double TotalOutQuantity() const { return totalOutQuantity_; }
    double TotalOutSelfSum() const { return totalOutSelfSum_; }
    double TotalOutRetSum() const { return totalOutRetSum_; }
    rtl::TDateTime PeriodStart() const { return periodStart_; }
    double GetStatSumRemainderSelf() const { return quantity_ * selfPrice_; }
    double GetStatSumRemainderRet() const { return quantity_ * retPrice_; }

    using TLineList = std::vector<const TDocWareRemainder*>;
    const TLineList& MinusRemainderDocs() const { return minusRemainder_; }
    const TLineList& InvalidRetPriceDocs() const { return invalidRetPrice_; }
    const TLineList& InvalidInventoryDocs() const { return invalidInventory_; }
    const TLineList& InvalidRevaluationDocs() const { return invalidRevaluation_; }
    const std::vector<std::unique_ptr<TDocWareRemainder>>& AllInvalidDocs() const { return allInvalid_; }

private:
    void CalcWareMotion(double qty, double selfP, double retP, double sellP);
    void Inventory();
    void CalcWareChange(double newQty, double newSelf, double oldQty, double oldSelf);
    void CalcWareChangePrice();
    void CalcTotal();
    void ResetDelta();
    bool InPeriod() const { return current_.DateTime >= periodStart_; }
    void MarkInvalid(TLineList& reason);

    TWare ware_;
    rtl::TDateTime periodStart_{};
    double quantity_ = 0, selfPrice_ = 0, retPrice_ = 0;
    bool lastDocInvalid_ = false;
    double deltaQuantity_ = 0, deltaSelfSum_ = 0, deltaRetSum_ = 0;
    double totalInQuantity_ = 0, totalInSelfSum_ = 0, totalInRetSum_ = 0;
    double totalOutQuantity_ = 0, totalOutSelfSum_ = 0, totalOutRetSum_ = 0;
    // The line being processed; copied into a kept record only when invalid.
    TDocWareRemainder current_;
    TDocWareRemainder* currentKept_ = nullptr;
    TLineList minusRemainder_, invalidRetPrice_, invalidInventory_, invalidRevaluation_;
    std::vector<std::unique_ptr<TDocWareRemainder>> allInvalid_;
};

}  // namespace warehouse::stock
