// Payment type codes; see payment_types.h.
#include "data/events/payment_types.h"

namespace data {

// Sorts a payment code into kinds by comparing it with fixed values and ranges, and turns it into
// Russian display text. The predicates keep no state and may overlap: 0x50000001 is both a card
// and a smart card. PaymentName depends on the order of its tests, since special codes have to be
// caught before the ranges that contain them.
bool IsCashPaymentType(std::int32_t c) { return c == 0 || c == -2 || c == -3; }
// As the plain complement of cash, this also accepts overflow (-1) and codes below -3.
bool IsNonCashPaymentType(std::int32_t c) { return !IsCashPaymentType(c); }
// Unlike IsCashPaymentType, this range takes in -1.
bool InCashPaymentDomain(std::int32_t c) { return c >= -3 && c <= 0; }
bool IsLnrPaymentType(std::int32_t c) { return c == kLnrPayment; }
bool IsSpecialCashPaymentType(std::int32_t c) { return c == -2 || c == -3; }
// The upper bound includes 0xFFFF, which PaymentName shows as wholesale and not as a coupon.
bool IsCouponPaymentType(std::int32_t c) { return c >= 1 && c <= 0xFFFF; }
bool IsTechPaymentType(std::int32_t c) { return c >= 0x10000 && c <= 0x1FFFF; }
bool IsNotTechPaymentType(std::int32_t c) { return c < 0x10000 || c > 0x1FFFF; }
bool IsNonCashSalePaymentType(std::int32_t c) { return (c > 0 && c < 0x10000) || c > 0x1FFFF; }
bool IsListPaymentType(std::int32_t c) { return c >= 0x20000000 && c <= 0x3FFFFFFF; }
bool IsCardPaymentType(std::int32_t c) { return c >= 0x40000000 && c <= 0x7FFFFFFE; }
bool IsSmartCardPaymentType(std::int32_t c) { return c >= 0x50000001 && c <= 0x7FFFFFFE; }
bool IsLnrOrSmartCardPaymentType(std::int32_t c) { return IsLnrPaymentType(c) || IsSmartCardPaymentType(c); }
bool IsFlaggedSmartCardPayment(std::int32_t c, std::uint32_t flag) { return IsSmartCardPaymentType(c) && flag != 0; }

std::string PaymentName(std::int32_t c)
{
    if (c == 0)
        return "Наличные";
    // Has to come before the range branch below, where 0x10001 would end up as an erroneous code.
    if (c == kOverflowPaymentAlt || c == kOverflowPayment)
        return "ПЕРЕЛИВ";
    if (c == kLnrPayment)
        return "ЛНР";
    if (c == kCashWithDiscountPayment)
        return "Нал со скидкой";
    if (c <= 0 || c > 0xFFFF) {
        if (c == kMeasurerPayment)
            return "Мерник";
        if (IsListPaymentType(c))
            return "Ведомость (номер счета: " + std::to_string(c & 0x0FFFFFFF) + ")";
        if (c == kPetrolPlusPayment)
            return "Petrol+";
        // Catches what has no name of its own, such as -4 or 0x10002, and also
        // 0x40000000..0x50000000, although IsCardPaymentType accepts those.
        if (c < kPetrolPlusPayment || c == 0x7FFFFFFF)
            return "<ОШИБОЧНЫЙ КОД ОПЛАТЫ " + std::to_string(c) + ">";
        // The number shown is the distance from the first smart-card code: 0x50000003 gives 2.
        return "Смарт-карта (код оплаты: " + std::to_string(c - kPetrolPlusPayment) + ")";
    }
    if (c == kWholesalePayment)
        return "Опт";
    return "Талон (код: " + std::to_string(c) + ")";
}

std::string BankCardPaymentDescr(std::int32_t c, std::uint32_t flags)
{
    // Any other code or flag range gives an empty text. Flags 0x1000005 have bits 1 and 4 set, so
    // they give the business card text with the discount suffix.
    if (!IsSmartCardPaymentType(c) || flags < 0x1000000 || flags > 0x1FFFFFF)
        return {};
    std::string text = (flags & 1) ? "Бизнес-карта \"Сбербанк\"" : "Карта \"Сбербанк\"";
    if (flags & 2)
        text += "+\"Спасибо\"";
    if (flags & 4)
        text += "+скидка на НП";
    return text;
}

}  // namespace data
