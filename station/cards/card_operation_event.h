// The card operation event of the shop event log: one record per completed
// purse credit, debit or refund, tagged with the fuelling job's operation id.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"

namespace data {
class TShopEventLog;
}

namespace station {

enum : std::uint16_t {
    kCardOpCredit = 1,
    kCardOpDebit = 2,
    kCardOpRefund = 3,
    kCardOpPreAuthorisation = 4,
    kCardOpCompletion = 5,
    kCardOpCancellation = 6,
    // A payment-card chain whose refund failed and still owes the card
    // something when its shift closes.
    kCardOpShiftRemainder = 7,
};

struct TCardOperationValues {
    std::int64_t OperationID = 0;
    std::int32_t PurseKind = 0;
    std::int32_t LnrCardTypeID = -1;
    std::string CardNumber;  // UTF-8
    std::int32_t TermID = 0;
    std::int32_t TranID = 0;
    std::int32_t TranID2 = 0;
    std::int32_t FuelingPointID = 0;
    std::int32_t ProductCode = 0;
    std::int32_t Quantity = 0;
    std::int32_t RequestedQuantity = 0;
    rtl::Currency Price;
    rtl::Currency RequestedPrice;
    rtl::Currency Sum;
    rtl::Currency RequestedSum;
    std::uint8_t PurseFlag = 0;
    std::uint8_t PurseData[8] = {};
    std::uint8_t CardBlock[16] = {};
};

// Adds the terminal's payment id for the purse kind (from the driver
// manager; the invalid id without one) and writes the record; nothing
// without a log. An event with quantity 0, price 0 and an amount gets the
// quantity 1000 and the amount as price.
void RecordCardOperation(data::TShopEventLog* log, std::uint16_t operation, bool withCard, bool byMoney,
                         const TCardOperationValues& values);

}  // namespace station
