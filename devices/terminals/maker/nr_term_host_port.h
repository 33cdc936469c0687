// What the maker's card terminal needs of the workstation beyond the host
// callback table: the card discount and bonus schema calculation (kept by
// the station's card services, a layer above this folder), the running
// sale's payment list, and the station event log's text entry. The
// workstation registers its implementation at start-up; until it does, the
// terminal runs without them: no schema applies, the sale's one payment
// item is built from the request, and refusal texts are not logged.
#pragma once

#include <cstdint>
#include <string>

#include "devices/terminals/shared/payment.h"

namespace terminals {

// Sale kinds of the schema calculation.
enum class TCardSaleKind : std::uint8_t { Purse = 0, Loyalty = 1, BonusSale = 2 };

struct TCardTranParamsRequest {
    bool ByMoney = false;
    std::int32_t CardId = 0;
    std::int32_t AccountNumber = 0;
    bool BonusDiscountsAllowed = true;
    std::int32_t TotalBonusPayments = 0;
    std::int32_t PrevMonthBonusPayments = 0;
    std::int32_t CurMonthBonusPayments = 0;
    TCardSaleKind SaleKind = TCardSaleKind::Purse;
    std::int32_t GoodsCode = 0;
    double Price = 0;
    double Amount = 0;
    double Quantity = 0;  // litres
    std::int32_t ProductCode = 0;
    std::uint8_t BonusCategory = 0;
    std::int32_t TotalBonuses = 0;
    std::int32_t PrevMonthBonuses = 0;
    std::int32_t CurMonthBonuses = 0;
};

struct TCardTranParamsAnswer {
    std::uint8_t DiscountType = 1;
    double DiscountValue = 0;
    std::int32_t BonusPoints = 0;
    std::int32_t DiscountSchemaId = -1;
    std::int32_t BonusSchemaId = -1;
};

// Answers of MakeCardTranParams.
inline constexpr std::int32_t kTranParamsDiscount = 0;     // a discount may apply
inline constexpr std::int32_t kTranParamsBonusPayment = 2; // the card's bonuses pay
inline constexpr std::int32_t kTranParamsNothing = 1;

class INrTermHostPort {
public:
    virtual ~INrTermHostPort() = default;
    virtual std::int32_t MakeCardTranParams(const TCardTranParamsRequest& request, TCardTranParamsAnswer& answer) = 0;
    // The input payment list of the running transaction (nil: none); the
    // context is what the host's GetCurrentTransactionContext handed out.
    virtual IntfPtr<IPaymentList> GetInputPaymentList(void* context) = 0;
    virtual void SetResultPaymentList(void* context, const IntfPtr<IPaymentList>& list) = 0;
    // One line for the station event log.
    virtual void LogEventText(const std::string& text) = 0;
    // A column of the station's Accounts row of the account ("CarName",
    // "CarNumber", "OwnerName"); empty when there is none.
    virtual std::string AccountValue(const std::string& column, std::int32_t accountNumber) = 0;
};

// Process-wide; nil (the default) runs the terminal without it. Not owned.
void SetNrTermHostPort(INrTermHostPort* port);
INrTermHostPort* NrTermHostPort();

}  // namespace terminals
