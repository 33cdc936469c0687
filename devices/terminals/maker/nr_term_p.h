// What the operation files of the maker's terminal share: the bonus card
// operation record as the operations fill it, and small conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "devices/terminals/maker/nr_term.h"
#include "devices/terminals/shared/card_records.h"
#include "platform/abi/host_callbacks_abi.h"

namespace terminals::nrterm {

// A discount argument that adds nothing to the card's own discount.
inline constexpr std::uint8_t kDiscountTypeNotSet = 255;

inline rtl::Currency Curr(double money) { return rtl::Currency::FromDouble(money); }
// Whole currency units (kopecks) of an amount, halves away from zero.
inline std::int64_t Kopecks(double money) { return std::llround(money * 100.0); }

// Whether a debit purse lacks what a debit takes. Limits may be passed by
// the host's leave or after an authorised pre-debit; a purse's content
// never.
inline bool PurseRunsOut(const TCardPurse& purse, double litres, double money)
{
    if (!purse.IsDebitPurse()) return false;
    return purse.PurseRest() + 1e-9 < (purse.IsMoneyPurse() ? money : litres);
}

// Takes points the card pays with; a card that holds fewer refuses the
// payment instead of paying with points it does not have.
inline void PayWithBonuses(TClientCard& card, std::int32_t points)
{
    if (!card.RemBonus(points).ok) ECardError::SignalServiceImpossible(kRefusalPurseRest);
}

// The card's bonus counters when an operation starts.
struct TBonusCounters {
    std::int32_t Prev = 0, Cur = 0, Total = 0;
    static TBonusCounters Of(const TClientCard& card)
    {
        return {card.GetPrevMonthBonuses(), card.GetCurMonthBonuses(), card.GetTotalBonuses()};
    }
};

// The card's part of a sale's refund data; the sale fills in its own.
TNrRefundData SaleRefundData(const TClientCard& card, const std::string& cardNo, const TBonusCounters& start,
                             std::int32_t tranId, std::int32_t purseId, std::int32_t bonusPaid, std::int32_t awarded,
                             bool creditedNow, bool hasBonusPurse);

// The check lines input of a sale, from the card and its bonus figures.
TCheckLinesInput SaleCheckLinesInput(const TClientCard& card, const TBonusCounters& start, double amountDue,
                                     std::int32_t bonusPaid, std::int32_t awarded, bool creditedNow,
                                     const TCardPurse* purse);

// The bonus card operation of a sale or refund: kind 0 sale, 1 refund,
// 2 sale of the kept part of a refund.
struct TBonusOpRecord {
    std::uint8_t Kind = 0;
    std::int32_t SaleTranId = 0;
    std::int32_t RefundTranId = 0;
    std::int32_t CardId = 0;
    std::int32_t IssuerCode = 0;
    std::int32_t AccountNumber = 0;
    std::int32_t GraphNumber = 0;
    bool ExternalPayment = false;
    bool IsMoney = false;
    std::int32_t FuelingPoint = 0;
    std::string ProductCodes;
    std::int64_t Price = 0;  // ten-thousandths
    double Quantity = 0;
    std::int64_t Amount = 0;  // ten-thousandths
    std::uint8_t DiscountType = 1;
    double DiscountValue = 0;
    std::uint8_t PurseId = 0;
    std::uint8_t PurseType = 0;
    bool BonusPayment = false;
    std::int32_t BonusesPaid = 0;
    std::int32_t BonusesAwarded = 0;
    std::int32_t BonusSchemaId = -1;
    std::int32_t DiscountSchemaId = -1;
    std::int32_t SecondSchemaId = -1;
    std::int32_t PrevMonthBonuses = 0;
    std::int32_t CurMonthBonuses = 0;
    std::int32_t TotalBonuses = 0;
    std::string Message;
    bool Touched = false;

    void FromCard(const TClientCard& card)
    {
        CardId = TNrTerm::CardIdNumber(card);
        IssuerCode = static_cast<std::int32_t>(card.GetEmitentCode());
        AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
        GraphNumber = static_cast<std::int32_t>(card.GetGraphNumber());
        PrevMonthBonuses = card.GetPrevMonthBonuses();
        CurMonthBonuses = card.GetCurMonthBonuses();
        TotalBonuses = card.GetTotalBonuses();
    }
};

// Sends the record (held in store mode like every journal record).
void ReportBonusCardOperation(TRudNrTermCallbackClient& client, const TBonusOpRecord& r, const std::string& cardNo);
// A change of the card's bonus points for the journal: kind 1 award,
// 2 payment given back, 3 payment, 5 correction of a refund.
void ReportBonusCharge(TRudNrTermCallbackClient& client, const TClientCard& card, std::int32_t tranId,
                       std::int32_t points, std::int32_t kind);
void ReportVestedDiscount(TRudNrTermCallbackClient& client, const TClientCard& card, std::int32_t tranId,
                          bool loyalty, double discountAmount);
// A purse operation for the journal.
NrCardOperation CardOperation(std::int32_t tranId, const TCardPurse* purse, std::int32_t productCode,
                              double quantityLitres, double price, double amount, std::uint8_t discountType,
                              double discountValue);

}  // namespace terminals::nrterm
