// The bill of one attempt to finish a shop sale or return: totals, the
// payment and its card transactions, and the receipt results that the
// sale's state handlers share. A plain object; the handlers fill it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/station/fiscal/ecr_driver.h"
#include "devices/terminals/shared/card_transaction.h"
#include "devices/terminals/shared/receipt_objects.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/interface.h"
#include "station/cards/card_payment_types.h"

namespace station {

using TPaymentTypeRecs = std::vector<TPaymentTypeRec>;

class TBillInfo {
public:
    TBillInfo();

    void SetPayment(std::int32_t paymentType, std::int32_t terminal);
    bool IsSale() const { return !IsReturn; }
    // "<i><cn>number</cn></i>" for the event log's ware lines; empty without
    // a card number.
    std::string CardInfoXml() const;

    std::int32_t PaymentType = static_cast<std::int32_t>(0x80000001u);
    std::int32_t TerminalId = -1;
    std::int32_t PaymentSubType = 0;
    bool TermRegistersReceipts = false;
    bool TermReceiptFailed = false;
    rtl::IntfPtr<terminals::IReceiptList> ReceiptList;
    bool IsReturn = false;
    rtl::Currency PaidSum;  // -1: not entered
    rtl::Currency Total;
    rtl::Currency DiscountSum;
    std::uint8_t DiscountKind = 0;
    double DiscountValue = 0;
    bool ReceiptPrinted = false;
    std::int32_t CardTranId = -1;
    std::int32_t RefundTranId = -1;
    bool AwaitingCash = false;
    std::string CardNumber;
    std::string WaybillNumber;
    bool PaidFullyByBonuses = false;
    bool FullBonusSection = false;
    bool UseBonusCard = false;
    bool BonusAfterPayment = false;
    std::int32_t BonusTermId = -1;
    std::int32_t BonusTranId = -1;
    std::string BonusCardNumber;
    std::int32_t BonusCardValue = -1;
    TPaymentTypeRecs AltPaymentTypes;
    bool LnrPartUsed = false;
    std::int32_t LnrCardTypeId = -1;
    TPaymentTypeRec PrevPaymentTypeRec;
    terminals::TOpData LnrOp;
    devices::TCustomerInfo Customer;
};

}  // namespace station
