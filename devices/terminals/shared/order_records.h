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
// Zeroes the order; version 1. With a type record, zeroes that too (version
// 1) and points the order at it; without one the order stays by volume.
void InitOrderParams(NrOrder& record, NrOrderType* type);

// The Russian text of an order refusal code ("Отказ #n" for a code without
// one); withCode gives "n (text)" for a known code. Never fails.
std::string RejectOrderReasonNameRu(std::int32_t code, bool withCode);

}  // namespace terminals
