// The stock room's pieces the period reports and the ware motion run on:
// the motion's remainder is the room's ware remainder, and a report's
// missing slice is built by the room's slice builder.
#pragma once

#include <functional>
#include <memory>

#include "warehouse/stock/motion_sequence.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/ware_remainder.h"

namespace warehouse {

// The motion's remainder over stock::TWareRemainder; its lists of invalid
// documents are read through Remainder().
class TStockMotionRemainder final : public IMotionRemainder {
public:
    TStockMotionRemainder(const TMotionWare& ware, rtl::TDateTime periodStart, const TMotionStart& start);
    void AddProcessedDocument(const TLine& line) override;
    double Quantity() const override { return r_.Quantity(); }
    double SelfPrice() const override { return r_.SelfPrice(); }
    double RetPrice() const override { return r_.RetPrice(); }
    bool LastDocIsInvalid() const override { return r_.LastDocIsInvalid(); }
    double DeltaQuantity() const override { return r_.DeltaQuantity(); }
    double DeltaSelfSum() const override { return r_.DeltaSelfSum(); }
    double DeltaRetSum() const override { return r_.DeltaRetSum(); }
    double TotalInQuantity() const override { return r_.TotalInQuantity(); }
    double TotalOutQuantity() const override { return r_.TotalOutQuantity(); }
    double TotalInSelfSum() const override { return r_.TotalInSelfSum(); }
    double TotalOutSelfSum() const override { return r_.TotalOutSelfSum(); }
    double TotalInRetSum() const override { return r_.TotalInRetSum(); }
    double TotalOutRetSum() const override { return r_.TotalOutRetSum(); }
    const stock::TWareRemainder& Remainder() const { return r_; }

private:
    stock::TWareRemainder r_;
};

// The remainders of a motion of the ware.
TMotionRemainderFactory StockMotionRemainders(const TMotionWare& ware);

// A slice at a bound of a period report: built without re-posting, without
// rewriting current remainders, without period initialisation and without
// callbacks.
std::function<std::int32_t(rtl::TDateTime)> ReportSliceBuilder(data::tradedb::ITradeStatements& db,
                                                               stock::IReplayDocuments& documents,
                                                               stock::TSliceHost host);

}  // namespace warehouse
