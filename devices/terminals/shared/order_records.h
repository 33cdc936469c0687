// The host's preparation of the order records it hands to drivers: every
// field zeroed, the header's size and the record's version set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/abi/order_records_abi.h"

namespace terminals {

// Zeroes the record; version 2.
void InitOrderStateRecord(NrOrderState& record);
// Zeroes the record; version 3.
void InitCardTransactionParams(NrCardTranParams& record);
// Zeroes the record; version 4.
void InitCardParams(NrOrderCard& record);

// The Russian text of an order refusal code ("Отказ #n" for a code without
// one); withCode gives "n (text)" for a known code. Never fails.
std::string RejectOrderReasonNameRu(std::int32_t code, bool withCode);

}  // namespace terminals
