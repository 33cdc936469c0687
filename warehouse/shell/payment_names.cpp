/*
 * Turns a payment code into its display name by testing exact codes and ranges in turn; the first
 * match wins, and a code that no test takes is shown as its number in angle brackets.
 */
#include "warehouse/shell/payment_names.h"

#include "data/events/payment_types.h"
#include "platform/rtl/format.h"

namespace warehouse {

std::string PaymentName(std::int32_t paymentType, const TCouponNameLookup& couponName)
{
    if (paymentType == 0)
        return "Наличные";
    if (paymentType == data::kCashWithDiscountPayment)
        return "Нал со скидкой";
    if (data::IsListPaymentType(paymentType))
        return "Ведомость";
    if (data::IsLnrPaymentType(paymentType))
        return "ЛНР";
    if (paymentType == data::kPetrolPlusPayment)
        return "Petrol+";
    // 0x7FFFFFFF is no card type: it goes on to the tests below.
    if (paymentType >= 0x40000000 && paymentType <= 0x7FFFFFFE)
        return "По карте";
    if (data::IsCouponPaymentType(paymentType)) {
        // The low 16 bits are the coupon's id: a coupon code ending in hex 0005 gives 5, shown as
        // "Талон 5" without a lookup or a matching row.
        const std::int32_t id = paymentType & 0xFFFF;
        if (couponName)
            if (std::optional<std::string> name = couponName(id))
                return *name;
        return "Талон " + std::to_string(id);
    }
    return rtl::Format("<%d>", {paymentType});
}

}  // namespace warehouse
