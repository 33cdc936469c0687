/*
 * Classifies a payment id and turns it into a name or a TPaymentType record. The id alone picks
 * the branch, and only card-terminal ids consult the card type list the caller passes in; nothing
 * is kept between calls. GetPaymentTypeDisplayName goes through GetPaymentType for card ids but
 * words cash and list payments itself, so the two can differ for one id.
 */
#include "station/cards/card_payment_types.h"

#include <cstdio>

#include "data/events/payment_types.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

std::string Unknown(std::int32_t id)
{
    // The longest 32-bit value, "<-2147483648>", takes 13 characters and the terminator, so 24
    // bytes cannot overflow.
    char buf[24];
    std::snprintf(buf, sizeof buf, "<%d>", id);
    return buf;
}

}  // namespace

bool TPaymentDesc::IsCashKind(std::int32_t id) { return data::IsCashPaymentType(id); }

bool TPaymentDesc::IsLnrOrCardKind(std::int32_t id) { return id == -2 || IsCardTermPaymentId(id); }

std::vector<TPaymentType> GetDefaultPaymentTypes()
{
    TPaymentType cash;
    cash.Id = 0;
    cash.Name = "Наличные";
    cash.IsCash = true;
    return {cash};
}

TPaymentType GetPaymentType(std::int32_t id, const TCardPayments& cardTypes)
{
    TPaymentType t;
    t.Id = id;
    if (data::IsListPaymentType(id)) {
        t.Name = "По ведомости";
        return t;
    }
    if (id == 0 || id == -3) {
        t.Name = id == 0 ? "Наличные" : "Нал со скидкой";
        t.IsCash = true;
        return t;
    }
    t.Name = Unknown(id);
    t.IsCash = TPaymentDesc::IsCashKind(id);
    t.IsCard = TPaymentDesc::IsLnrOrCardKind(id);
    if (IsCardTermPaymentId(id)) {
        for (const TCardPayment& c : cardTypes) {
            if (c.PaymentId != id) continue;
            t.CardPayment = c;
            t.Name = c.PaymentName;
            return t;
        }
        // With no matching card type, id 0x50000001 reads "<1342177281>". CardPayment is filled in
        // too because GetPaymentTypeDisplayName returns its PaymentName.
        t.CardPayment.PaymentName = Unknown(id);
        t.CardPayment.PaymentId = id;
    }
    return t;
}

std::string GetPaymentTypeDisplayName(std::int32_t id, const std::function<std::string(std::int32_t)>& couponName,
                                      const TCardPayments& cardTypes)
{
    if (id == 0) return "Наличные";
    if (id == -3) return "Нал со скидкой";
    if (data::IsListPaymentType(id)) return "Ведомость";
    if (id >= 1 && id <= 0xFFFF) {
        const std::int32_t coupon = id & 0xFFFF;
        // A missing callback and an empty answer end alike: coupon 12 is then shown as "Талон 12".
        std::string name = couponName ? couponName(coupon) : std::string();
        return name.empty() ? "Талон " + std::to_string(coupon) : name;
    }
    if (id == -2) return "ЛНР";
    if (IsCardTermPaymentId(id)) return GetPaymentType(id, cardTypes).CardPayment.PaymentName;
    return Unknown(id);
}

}  // namespace station
