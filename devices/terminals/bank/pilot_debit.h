// The payment side of the bank terminal driver: one flow, PerformDebit,
// for four kinds of debit - fuel (2) or wares (8) paid with the bonuses of
// "Спасибо от Сбербанка", a bank card payment (16) and a bank card payment
// spending bonuses first (64). Around the bank payment: the fuel
// business-card step through the bridge, the accrual of new bonuses, the
// discount the sale finally got, and the refund data handed to the host
// with the sale (pilot_refund_data.h), which the refund reads back.
//
// Sums are kept in kopecks: the sale's sum to pay starts at the amount
// (with the host's discount for a fuel debit by volume), the product
// discount, the business card and the bonuses lower it.
//
// Failures are ETermError: -16 bonuses not available, -7 not the bank's
// card, -6 refused or cancelled, -45 bonus slip not printed. A bank payment
// that fails after a bonus payment cancels the bonus payment first; a
// failed accrual only warns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/bank/dnb_bridge.h"
#include "devices/terminals/bank/pcx_client.h"
#include "platform/abi/card_terminal_abi.h"

namespace terminals {

class TTermRecord;

enum : std::int32_t { kDebitBonusFuel = 2, kDebitBonusWares = 8, kDebitBank = 16, kDebitBankWithBonus = 64 };

struct TDebitParams {
    TTermRecord* record = nullptr;
    std::int32_t tranId = 0;
    std::int32_t kind = 0;
    bool byMoney = false;
    std::int32_t amount = 0;  // kopecks
    bool wares = false;
    std::int32_t productCode = 0;
    double price = 0;
    std::int32_t quantity = 0;  // millilitres
    TPcxWareList wareList;
    // The host's discount on input, the discount the sale got on output.
    std::uint8_t discountType = 0;
    double discountValue = 0;
    // Outputs.
    bool bonusPaid = false;
    bool bankPaid = false;
    bool bonusesAccrued = false;
    std::string bankCardText;
    bool ownCard = false;
    bool productDiscount = false;
    std::int32_t paidQuantity = 0;
    std::int64_t total = 0;  // ten-thousandths of the currency
    std::string refundBlob;
    std::string replyCardText;
    std::int32_t bonusesPaid = 0;
    std::int32_t bonusesAccruedAmount = 0;
    bool businessCard = false;
    std::int32_t paymentSubType = 0;
};

void PerformDebit(TDebitParams& params);

// The host's ware list (1251 names) as the loyalty client reads it.
TPcxWareList PcxWaresOf(std::int32_t count, const NrWareRec* wares);

// A new operation id: "%.8x-%.4x-%.4x-%s" of a fresh GUID, the last part its
// eight final bytes as 16 hexadecimal digits.
std::string NewOperationGuid();

// The record's entries of the debit side.
std::int32_t PilotDebitFuelLnrByQty(NrCardInterface* record, std::int32_t tranId, std::int32_t productCode,
                                    std::int32_t pumpNumber, std::int32_t quantity, NrCardTranResult* result,
                                    double* price, double* sum, std::int32_t preDebitTranId);
std::int32_t PilotDebitMoneyLnrCard(NrCardInterface* record, std::int32_t tranId, NrCardTranResult* result,
                                    double* sum, std::int32_t wareCount, NrWareRec** wares);
std::int32_t PilotDoCashCardTransaction(NrCardInterface* record, NrCashCardRequest* request);
// Confirms the order's business-card payment with its fiscal receipts, or
// runs the postponed refund kept under the transaction id. 0, or -6 when
// the bridge failed: the transaction stays kept for a retry.
std::int32_t PilotRegisterFiscalReceipts(NrCardInterface* record, std::int32_t tranId, std::int32_t success,
                                         void* receipts);
// The same with the receipts already in the bridge's form.
std::int32_t RegisterBusinessCardReceipts(TTermRecord& driver, std::int32_t tranId, bool success,
                                          const std::vector<TDnbReceipt>& receipts);

// Puts the debit side's entries into the record (loyalty and bridge decide
// which).
void SetDebitInterface(TTermRecord& driver);

}  // namespace terminals
