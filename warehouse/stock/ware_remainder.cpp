/*
 * Replays one ware's document lines, one call per line in time order, into its quantity, average
 * self price and retail price. Each line is recorded together with the state it found and, unless
 * its kind moves nothing, goes to a motion, a stock count or a revaluation. These share the
 * running state and the deltas of the current line; motions and counts finish in CalcTotal, while
 * a revaluation adds to the retail totals itself. A line that contradicts the state is still
 * applied, and a copy of it is listed under the reason.
 */
#include "warehouse/stock/ware_remainder.h"

#include <algorithm>
#include <cmath>

#include "data/tradedocs/trade_doc.h"
#include "warehouse/stock/qty_tolerance.h"

namespace warehouse::stock {

namespace {

// The kinds whose income moves the average self price.
bool AveragesSelfPrice(std::uint8_t kind)
{
    return kind == data::kDocReception || kind == data::kDocExtIncome || kind == data::kDocIntIncome ||
           kind == data::kDocCooking || kind == data::kDocPromoSetProduction;
}

}  // namespace

TWareRemainder::TWareRemainder(TWare ware, rtl::TDateTime periodStart, const TRemainderValues& initial)
    : ware_(ware),
      periodStart_(periodStart),
      quantity_(initial.Quantity),
      selfPrice_(initial.SelfPrice),
      retPrice_(initial.RetPrice)
{
}

void TWareRemainder::AddProcessedDocument(std::int32_t docCode, const std::string& docNo, rtl::TDateTime dateTime,
                                          std::uint8_t kind, bool isReversed, const TDetailValues& values,
                                          const TDetailOldValues& oldValues, bool soldInBundle)
{
    lastDocInvalid_ = false;
    current_ = TDocWareRemainder{};
    // Without this reset MarkInvalid would list the previous line's record under the new line's
    // reason.
    currentKept_ = nullptr;
    current_.Kind = kind;
    current_.IsReversed = isReversed;
    current_.DateTime = dateTime;
    current_.DocNo = docNo;
    current_.DocCode = docCode;
    current_.SoldInBundle = soldInBundle;
    current_.WareCode = ware_.Code;
    // The state is copied before the dispatch below changes it. Stock counts compare these values
    // with what the document recorded, and a kept record shows them as the state the line met.
    current_.QuantityBefore = quantity_;
    current_.SelfPriceBefore = selfPrice_;
    current_.RetPriceBefore = retPrice_;
    current_.Quantity = values.Quantity;
    current_.SelfPrice = values.SelfPrice;
    current_.RetPrice = values.RetPrice;
    current_.SellPrice = values.SellPrice;
    current_.OldQuantity = oldValues.OldQuantity;
    current_.OldSelfPrice = oldValues.OldSelfPrice;
    current_.OldRetPrice = oldValues.OldRetPrice;

    const double q = values.Quantity;
    switch (kind) {
    case data::kDocInventory:
    case data::kDocInventoryABS:
        Inventory();
        break;
    case data::kDocReception:
    case data::kDocExtIncome:
    case data::kDocIntIncome:
    case data::kDocCooking:
    case data::kDocPromoSetProduction:
        CalcWareMotion(q, values.SelfPrice, values.RetPrice, 0);
        break;
    case data::kDocWriteOff:
    case data::kDocProviderReturn:
    case data::kDocMove:
    case data::kDocPromoSetDissolution:
        // With -1 as the self price the goods leave at the current average: 3 written off at an
        // average of 5 give a self sum of -15, and the average stays 5.
        CalcWareMotion(-q, -1, -1, 0);
        break;
    case data::kDocRevaluation:
        CalcWareChangePrice();
        break;
    case data::kDocSales:
    case data::kDocSalesCurrentShift:
        CalcWareMotion(-q, values.SelfPrice, values.RetPrice, values.SellPrice);
        break;
    case data::kDocCashlessExpenditure:
        CalcWareMotion(-q, values.SelfPrice, values.RetPrice, 0);
        break;
    default:  // requests and reservations move nothing
        break;
    }
}

void TWareRemainder::ResetDelta() { deltaQuantity_ = deltaSelfSum_ = deltaRetSum_ = 0; }

void TWareRemainder::CalcWareMotion(double qty, double selfP, double retP, double sellP)
{
    ResetDelta();
    if (ware_.IsService()) {
        quantity_ = 0;
        selfPrice_ = 0;
        retPrice_ = retP;
        return;
    }
    deltaQuantity_ = qty;
    deltaSelfSum_ = selfP >= 0 ? qty * selfP : qty * selfPrice_;
    deltaRetSum_ = qty * retPrice_;
    // A reversed document leaves here with its deltas set, so a caller can show what it carried,
    // while the quantity, prices and totals stay untouched.
    if (current_.IsReversed)
        return;
    const double prev = quantity_;
    quantity_ = prev + qty;
    // Only the line that crosses zero is listed: from 2, a sale of 5 gives -3 and is marked, but a
    // further sale of 1 gives -4 and is not, because prev is already negative.
    if (prev >= 0 && IsQtyNegative(quantity_))
        MarkInvalid(minusRemainder_);
    if (IsQtyZero(quantity_))
        quantity_ = 0;
    if (AveragesSelfPrice(current_.Kind) && IsQtyPositive(quantity_) && selfPrice_ != selfP) {
        // The magnitude of a negative remainder is weighed, so that stock
        // sold before its receipt was entered is priced by that receipt.
        const double n = std::fabs(prev) + qty;
        // With 10 in stock at 5, a receipt of 10 at 7 gives (50 + 70) / 20 = 6. From -4 at 5, a
        // receipt of 10 at 8 gives (20 + 80) / 14, about 7.14.
        selfPrice_ = IsQtyNonZero(n) ? (std::fabs(prev) * selfPrice_ + qty * selfP) / n : selfP;
    }
    if (current_.Kind == data::kDocSales || current_.Kind == data::kDocSalesCurrentShift) {
        // A sale's retail delta is what it was sold for: 3 sold at 90 give -270 even when the
        // retail price is 100. A line sold in a set is not held to the ware's retail price.
        deltaRetSum_ = qty * sellP;
        if (IsQtyNonZero(retP - retPrice_) && !current_.SoldInBundle)
            MarkInvalid(invalidRetPrice_);
    } else if (current_.Kind == data::kDocCashlessExpenditure) {
        deltaRetSum_ = qty * retP;
    }
    CalcTotal();
}

void TWareRemainder::Inventory()
{
    // A count that recorded no old self price takes the current average, so its price cannot
    // disagree with the replay.
    const double oldSelf = current_.OldSelfPrice < 0 ? selfPrice_ : current_.OldSelfPrice;
    CalcWareChange(current_.Quantity, current_.SelfPrice, current_.OldQuantity, oldSelf);
}

void TWareRemainder::CalcWareChange(double newQty, double newSelf, double oldQty, double oldSelf)
{
    ResetDelta();
    if (ware_.IsService()) {
        quantity_ = 0;
        selfPrice_ = 0;
        return;
    }
    deltaQuantity_ = newQty - oldQty;
    deltaSelfSum_ = newQty * newSelf - oldQty * oldSelf;
    deltaRetSum_ = (newQty - oldQty) * retPrice_;
    if (current_.IsReversed)
        return;
    const bool agreesWithReplay =
        IsQtyZero(newSelf - oldSelf) && IsQtyZero(oldQty - current_.QuantityBefore) &&
        IsQtyZero(oldSelf - current_.SelfPriceBefore);
    if (current_.Kind == data::kDocInventoryABS) {
        if (!(IsQtyZero(newQty - oldQty) && agreesWithReplay))
            MarkInvalid(invalidInventory_);
        quantity_ = newQty;
        selfPrice_ = newSelf;
    } else {
        // The quantities of a plain stock count are differences.
        if (!(IsQtyZero(newQty) && agreesWithReplay))
            MarkInvalid(invalidInventory_);
        // With 10 recorded before and a difference of -2, the new quantity is 8 and the delta -2.
        // An absolute count of the same goods carries 8 itself and reaches the same figures
        // through the branch above.
        quantity_ = oldQty + newQty;
        selfPrice_ = newSelf;
        deltaQuantity_ = newQty;
        deltaSelfSum_ = (oldQty + newQty) * newSelf - oldQty * oldSelf;
        deltaRetSum_ = newQty * retPrice_;
    }
    CalcTotal();
}

void TWareRemainder::CalcWareChangePrice()
{
    const double newP = current_.RetPrice;
    const double oldP = current_.OldRetPrice;
    const double q = current_.Quantity;
    ResetDelta();
    deltaRetSum_ = (newP - oldP) * q;
    if (current_.IsReversed)
        return;
    // The document must have revalued exactly the stock the replay holds, at the price the replay
    // holds. Its new price is taken even when it did not, so later lines are compared with that
    // price.
    if (IsQtyNonZero(retPrice_ - oldP) || IsQtyNonZero(q - quantity_))
        MarkInvalid(invalidRevaluation_);
    retPrice_ = newP;
    if (InPeriod()) {
        if (deltaRetSum_ > 0)
            totalInRetSum_ += deltaRetSum_;
        else
            totalOutRetSum_ += std::fabs(deltaRetSum_);
    }
}

void TWareRemainder::CalcTotal()
{
    if (!InPeriod())
        return;
    const double moved = std::fabs(deltaQuantity_);
    if (IsQtyNegative(deltaQuantity_)) {
        totalOutQuantity_ += moved;
        // The self sums follow the average price: assigned, not summed.
        totalOutSelfSum_ = totalOutQuantity_ * selfPrice_;
        totalOutRetSum_ += moved * retPrice_;
    } else if (IsQtyPositive(deltaQuantity_)) {
        totalInQuantity_ += moved;
        totalInSelfSum_ = totalInQuantity_ * selfPrice_;
        totalInRetSum_ += moved * retPrice_;
    } else if (deltaSelfSum_ > 0) {
        totalInSelfSum_ += deltaSelfSum_;
    } else if (deltaSelfSum_ < 0) {
        totalOutSelfSum_ += std::fabs(deltaSelfSum_);
    }
}

void TWareRemainder::MarkInvalid(TLineList& reason)
{
    // A line can fail for two reasons, such as a sale that goes below zero at a wrong price; both
    // lists then point to one record. The records are held by unique_ptr, so growth of allInvalid_
    // does not move them and the pointers in the lists stay valid.
    if (!currentKept_) {
        allInvalid_.push_back(std::make_unique<TDocWareRemainder>(current_));
        currentKept_ = allInvalid_.back().get();
    }
    reason.push_back(currentKept_);
    lastDocInvalid_ = true;
}

}  // namespace warehouse::stock
