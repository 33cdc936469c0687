// STAND-IN, to be removed when the station data module writes the sale rows
// itself (TData.RecordFuelSale): until then the demo workstation needs
// someone to write a finished job's rows into "output", or a sale would be
// booked nowhere. This writes the row and nothing else (no shift
// accumulators, no cash state).
#pragma once

#include "devices/pumps/forecourt_services.h"
#include "platform/db/desk_connection.h"

namespace station {

class TOutputRowStandIn final : public pumps::IPumpOutputRows {
public:
    TOutputRowStandIn(db::IDeskConnection& connection, std::int32_t wsid) : connection_(connection), wsid_(wsid) {}
    void BookCorrectionRow(pumps::TPump& pump, std::int32_t paymentKind, std::int32_t ml,
                           pumps::Currency price) override;
    // Raises when the store refuses the row: the job keeps it for a retry.
    void WriteOutputRow(const pumps::TOutputRow& row) override;

private:
    db::IDeskConnection& connection_;
    std::int32_t wsid_;
};

}  // namespace station
