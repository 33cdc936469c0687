// The loyalty client of the bank terminal ("Спасибо от Сбербанка" through
// the PCX control, pcx_control.h): start-up, the card's bonus information
// and description, and the five bonus transactions (payment, accrual,
// cancel, return of spent bonuses, removal of accrued ones).
//
// Every request carries the card hash as ClientID (type 6); money travels
// as decimal texts of kopecks, the currency as "643". Each operation logs a
// title, the call, the request dump, the result code and the response dump
// at level 2 under the terminal; the card hash and the masked card number
// never reach the log ("***"). A result code that does not pass raises
// ETermError -6 "Ошибка <code>" with the control's two texts. Every object
// an operation makes is emptied and released before it returns, also when
// it fails.
//
// Used only on the terminal's worker thread, one operation at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/terminals/bank/pcx_control.h"
#include "platform/rtl/currency.h"

namespace terminals {

class TTermRecord;

// One line of the host's ware list as the loyalty client reads it.
struct TPcxWare {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    double quantity = 0;
};
using TPcxWareList = std::vector<TPcxWare>;

// The sale a request describes: a shop sale (wares) or one fuel product.
struct TPcxSale {
    bool wares = false;
    std::int32_t productCode = 0;
    std::int32_t quantity = 0;  // millilitres
    double price = 0;           // money per litre
    TPcxWareList wareList;
};

struct TReadSBCardBonusesInfoParams {
    TTermRecord* Record = nullptr;
    std::int32_t TranId = 0;
    std::string OperationId;
    TPcxSale Sale;
    std::string CardTail, CardHash;
    std::int32_t MinAmount = 0;
    std::int32_t MaxPoints = 0;   // out
    bool Restricted = false;      // out
};

// What a bonus transaction returns.
struct TPcxTranOutput {
    std::string TranID, Terminal, Location, PartnerID, DateTime;
    std::string ReceiptText, ResponseText;
    std::int32_t Points = 0;
};

struct TPayBySBCardBonusesParams {
    TTermRecord* Record = nullptr;
    std::string CardTail, CardHash;
    std::int32_t TranId = 0;
    std::string OperationId;
    std::int32_t DebitAmount = 0;
    TPcxSale Sale;
    std::int32_t BonusAmount = 0;
    TPcxTranOutput Out;
};

struct TAddBonusesToSBCardParams {
    TTermRecord* Record = nullptr;
    std::string CardTail, CardHash;
    std::int32_t TranId = 0;
    std::string OperationId;
    std::int32_t Amount = 0;
    std::int32_t SumToPay = 0;
    TPcxSale Sale;
    std::int32_t AmountI = 0, AmountC = 0, AmountN = 0, AmountO = 0;
    TPcxTranOutput Out;
};

struct TCancelSBCardBonusTransactionParams {
    std::int32_t TranId = 0;
    std::string OperationId;
    std::string AmountText;
    std::string TranID, Terminal, Location, PartnerID;
    std::string CardTail, CardHash;
    std::string DateTime;
    std::string ReceiptText;  // out
};

struct TRefundPayedBonusesToSBCardParams {
    TTermRecord* Record = nullptr;
    std::int32_t TranId = 0;
    std::string OperationId;
    std::int32_t Amount = 0;
    std::int32_t BonusPart = 0;
    std::int32_t CardPart1 = 0, CardPart2 = 0;
    TPcxTranOutput Out;  // ReceiptText, ResponseText, Points
};

struct TRemoveAddedBonusesFromSBCardParams {
    TTermRecord* Record = nullptr;
    std::int32_t TranId = 0;
    std::string OperationId;
    std::int32_t Amount = 0;
    std::int32_t AmountN = 0, AmountC = 0, AmountI = 0, AmountO = 0;
    TPcxSale Sale;
    TPcxTranOutput Out;  // ReceiptText, ResponseText, Points
};

// Start-up at InitTerm with loyalty on: makes the control, gives it the
// settings and initialises it. Any failure shows the error box, leaves the
// driver without a control and turns loyalty off; nothing is raised.
void StartLoyaltyClient(TTermRecord& driver);
// The control's Finish and release at the end of the driver object.
void StopLoyaltyClient(TTermRecord& driver);

void ReadSBCardBonusesInfo(TReadSBCardBonusesInfoParams& params);
// Fills the driver's cardInfo (HTML) and cardInfoLines (plain).
void LoyaltyCardInfo(TTermRecord& driver, const std::string& cardTail, const std::string& cardHash);
// 0 passes; any other code raises ETermError -6 with the control's texts.
void CheckPcxResult(TTermRecord& driver, std::int32_t code);

void PayBySBCardBonuses(TPayBySBCardBonusesParams& params);
void AddBonusesToSBCard(TAddBonusesToSBCardParams& params);
void CancelSBCardBonusTransaction(TTermRecord& driver, TCancelSBCardBonusTransactionParams& params);
// The identity to undo is the driver's refund data (bonusTran / accrualTran).
void RefundPayedBonusesToSBCard(TRefundPayedBonusesToSBCardParams& params);
void RemoveAddedBonusesFromSBCard(TRemoveAddedBonusesFromSBCardParams& params);

// A card information Value as a count of bonuses: the absolute value of a
// decimal integer; 0 for a text that is no number or beyond 32 bits.
std::int32_t PcxPointsValue(const std::string& text);
// "yyyymmddhhnnss" as "dd.mm.yyyy hh:nn:ss"; other texts unchanged.
std::string PcxDateTimeText(const std::string& digits);

}  // namespace terminals
