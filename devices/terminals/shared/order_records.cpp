#include "devices/terminals/shared/order_records.h"

#include <cstring>

namespace terminals {

void InitOrderStateRecord(NrOrderState& record)
{
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_ORDER_STATE_VERSION;
}

void InitCardTransactionParams(NrCardTranParams& record)
{
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_CARD_TRAN_PARAMS_VERSION;
}

}  // namespace terminals
