// What the sale window decides about its discounts without its widgets: when
// the operator may choose a ware discount by hand, what a discount barcode
// asks for, which payment a chosen discount group leaves, how a line is
// priced under the group or the client discount of a coupon or statement
// payment, and the texts of the payment and discount labels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/events/event_values.h"
#include "platform/rtl/currency.h"
#include "station/shop/shop_sale_finisher.h"

namespace db {
class IDeskConnection;
}

namespace station {

inline constexpr const char* kManualDiscountRefused =
    "Нельзя выбрать скидку вручную при использовании безналичного типа оплаты или типа оплаты ЛНР";
inline constexpr const char* kDiscountCardNotServed = "Карта не обслуживается";
inline constexpr const char* kDiscountCardRefused =
    "Скидочную карту нельзя использовать при безналичной оплате или оплате по ЛНР";

// A cash-domain payment, a card payment or a coupon kind, and not LNR.
bool ManualDiscountAllowed(std::int32_t paymentType);

// The payment after the ware discounts window's OK: a card or coupon
// payment stays, any other becomes cash with discount with a discount and
// cash without one.
std::int32_t PaymentAfterDiscountChoice(std::int32_t paymentType, bool withDiscount);
// The payment after a discount group was applied by its code (a barcode, a
// plug-in): a card payment stays, any other becomes cash with discount.
std::int32_t PaymentAfterGroupApplied(std::int32_t paymentType);

// The keypad's payment choice takes its shorter form (coupons first, no
// preselection, the payment not reset) while the chosen discount is on one
// ware or came with a card.
bool ShortPaymentChoice(bool groupChosen, std::uint8_t groupKind, const std::string& cardText);

enum class TDiscountBarcodeVerdict {
    NotDiscountBarcode,  // the text is looked up as a ware
    StopListed,          // kDiscountCardNotServed
    NotAllowed,          // kDiscountCardRefused
    Apply,               // the group applies with the card text
};
struct TDiscountBarcode {
    TDiscountBarcodeVerdict verdict = TDiscountBarcodeVerdict::NotDiscountBarcode;
    std::int32_t group = 0;
    std::string cardText;
    int cardType = 0;  // the 12th digit
};
// The station's discount card stop list: a range of the card type holds
// the card's number.
using TDiscountStopList = std::function<bool(int cardType, std::int64_t number)>;
// The stop list of the station's table DscCardStopList, the card's type
// and number bound as values.
TDiscountStopList DeskDiscountStopList(db::IDeskConnection& station);
// A 13-digit text beginning "99" read as a discount card: the stop list
// first, then whether the payment takes a manual discount.
TDiscountBarcode JudgeDiscountBarcode(const std::string& text, std::int32_t paymentType,
                                      const TDiscountStopList& stopList);

// What a plug-in answered for a scanned code or a strip it took.
struct TShopPluginAnswer {
    std::int32_t kind = 0;  // the payment kind code
    bool idGiven = false;
    std::int32_t id = 0;
    std::string text;
};
// The ware discount group a plug-in's answer applies: kind -3 with its id
// given; other answers change nothing.
std::optional<std::int32_t> PluginDiscountGroup(const TShopPluginAnswer& answer);

// The discount a coupon kind or a statement client brings; empty: none.
struct TShopClientDiscount {
    bool set = false;
    data::TDiscount discount;
    bool Empty() const { return !set || data::IsZeroDiscount(discount.type, discount.value); }
    // A discount off the receipt's sum, which the bill takes, not the lines.
    bool OnReceiptSum() const
    {
        return discount.type == data::kDiscountSumPercent || discount.type == data::kDiscountSumAmount;
    }
    std::string Description() const { return Empty() ? std::string() : data::DiscountDescription(discount.type, discount.value); }
};
// Only a coupon or statement payment carries a client discount.
bool PaymentCarriesClientDiscount(std::int32_t paymentType);

// What a line's price follows.
struct TShopLinePricing {
    // The chosen ware discount's price of the ware at the given price;
    // absent: no discount chosen.
    std::function<rtl::Currency(std::int32_t ware, rtl::Currency price)> group;
    TShopClientDiscount client;
    std::int32_t paymentType = 0;
    bool isReturn = false;
};
// The price of a line when it is posted: a price typed by hand stays; else
// the chosen discount's price at the original price; else, for a coupon or
// statement payment, the client discount off one unit; else a sale's
// original price, and a return keeps its price.
rtl::Currency ShopLinePrice(const TSaleLine& line, const TShopLinePricing& pricing);

// The payment label and its info line.
struct TShopPaymentLabels {
    std::string payment;
    std::string info;
};
struct TShopPaymentLabelInput {
    std::int32_t paymentType = 0;
    std::string recordName;     // the payment type record's name
    std::string displayName;    // the payment's display name
    std::string couponName;     // the coupon kind's name
    std::string statementInfo;  // "Счёт № …"
};
// LNR and card payments: the record's name (without one, the display
// name); a statement: "ВЕДОМОСТЬ" and
// its info; a coupon kind: "ТАЛОН" and its name (its number when it has
// none); others: the display name.
TShopPaymentLabels ShopPaymentLabels(const TShopPaymentLabelInput& input);
// The discount label: the client discount of a coupon or statement
// payment, else the chosen discount's description; nothing: the discount
// panel is hidden.
std::optional<std::string> ShopDiscountLabel(std::int32_t paymentType, const std::string& clientDescription,
                                             bool groupChosen, const std::string& groupDescription);

}  // namespace station
