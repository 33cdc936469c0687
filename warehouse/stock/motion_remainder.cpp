/*
 * Adapts the stock room's ware remainder to the ware motion: each line is unpacked into a call on
 * the wrapped remainder, and the two functions below return closures that put off the work until a
 * period start or a slice's moment is known.
 */
#include "warehouse/stock/motion_remainder.h"

#include <utility>

namespace warehouse {

TStockMotionRemainder::TStockMotionRemainder(const TMotionWare& ware, rtl::TDateTime periodStart,
                                             const TMotionStart& start)
    : r_(stock::TWare{ware.code, ware.wareType}, periodStart,
         stock::TRemainderValues{start.quantity, start.selfPrice, start.retPrice})
{
}

void TStockMotionRemainder::AddProcessedDocument(const TLine& l)
{
    r_.AddProcessedDocument(l.docCode, l.docNo, l.dateTime, l.kind, l.isReversed,
                            stock::TDetailValues{l.quantity, l.selfPrice, l.retPrice, l.sellPrice},
                            stock::TDetailOldValues{l.oldQuantity, l.oldSelfPrice, l.oldRetPrice}, l.soldInBundle);
}

TMotionRemainderFactory StockMotionRemainders(const TMotionWare& ware)
{
    // The ware is copied into the closure, so the factory may outlive the caller's ware.
    return [ware](rtl::TDateTime periodStart, const TMotionStart& start) {
        return std::make_unique<TStockMotionRemainder>(ware, periodStart, start);
    };
}

std::function<std::int32_t(rtl::TDateTime)> ReportSliceBuilder(data::tradedb::ITradeStatements& db,
                                                               stock::IReplayDocuments& documents,
                                                               stock::TSliceHost host)
{
    // db and documents are captured by reference and must outlive the returned function; host is
    // moved into it.
    return [&db, &documents, host = std::move(host)](rtl::TDateTime moment) {
        return static_cast<std::int32_t>(stock::MakeWareSlice(db, documents, host, false, false, false, moment));
    };
}

}  // namespace warehouse
