// The refund side of the bank terminal driver: PerformRefund reads the
// refund data the debit handed to the host (pilot_refund_data.h), splits
// the refund between the bonuses spent and the card by the bonuses' share
// of the sale, refunds on the card (or without it by the RRN), returns the
// spent bonuses, removes the accrued ones and cancels the business-card
// part through the bridge once the refund's own receipts come.
//
// Failures are ETermError: -6 card not readable or refund refused, -26 the
// wrong card, -27 no RRN for a refund without card. When the bank refund
// fails no bonus operation is made.
#pragma once

#include <cstdint>
#include <string>

#include "devices/terminals/bank/pcx_client.h"
#include "platform/abi/card_terminal_abi.h"

namespace terminals {

class TTermRecord;

struct TRefundParams {
    TTermRecord* record = nullptr;
    std::int32_t debitTranId = 0;
    std::int32_t tranId = 0;
    std::int32_t productCode = 0;
    std::int32_t amount = 0;  // kopecks; on return the part refunded to the card
    std::int32_t kind = 0;
    std::string cardText;
    bool wares = false;
    double price = 0;
    std::int32_t quantity = 0;
    TPcxWareList wareList;
    std::string blob;
    bool withoutCard = false;
    // Outputs.
    std::string bankCardText, bonusCardText;
    std::int32_t discountType = 0;
    double discountValue = 0;
    bool ownCard = false;
    std::int32_t bonusesReturned = 0;
    std::int32_t bonusesRemoved = 0;
    std::int32_t bonusPart = 0;
    std::int32_t paymentSubType = 0;
};

void PerformRefund(TRefundParams& params);

std::int32_t PilotRefundFuelLnr(NrCardInterface* record, std::int32_t tranId, std::int32_t debitTranId,
                                std::int32_t quantity, NrCardTranResult* result, double* price);
std::int32_t PilotRefundFuelLnrWithoutCard(NrCardInterface* record, std::int32_t tranId, std::int32_t debitTranId,
                                           std::int32_t quantity, NrCardTranResult* result, double* price);
std::int32_t PilotRefundMoneyLnrCard(NrCardInterface* record, std::int32_t tranId, std::int32_t debitTranId,
                                     NrCardTranResult* result, double* sum, std::int32_t wareCount, NrWareRec** wares);
// Types 4 and 5 of the cash-card transaction.
void CashCardRefund(TTermRecord& driver, NrCashCardRequest& request);

}  // namespace terminals
