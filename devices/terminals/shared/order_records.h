// The host's preparation of the order records it hands to drivers: every
// field zeroed, the header's size and the record's version set.
#pragma once

#include "platform/abi/order_records_abi.h"

namespace terminals {

// Zeroes the record; version 2.
void InitOrderStateRecord(NrOrderState& record);
// Zeroes the record; version 3.
void InitCardTransactionParams(NrCardTranParams& record);

}  // namespace terminals
