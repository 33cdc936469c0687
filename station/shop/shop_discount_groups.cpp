// The sale window's discount rules (see shop_discount_groups.h).
#include "station/shop/shop_discount_groups.h"

#include <algorithm>
#include <cctype>

#include "data/events/payment_types.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/discount_helpers.h"

namespace station {

// The LNR test comes first, so an LNR type is refused even where one of the ranges below would
// also accept it.
bool ManualDiscountAllowed(std::int32_t paymentType)
{
    if (data::IsLnrPaymentType(paymentType)) return false;
    return data::InCashPaymentDomain(paymentType) || data::IsCardPaymentType(paymentType) ||
           data::IsCouponPaymentType(paymentType);
}

// A card or coupon payment survives either choice; any other type is replaced, by cash with
// discount or by 0, so the earlier type is lost.
std::int32_t PaymentAfterDiscountChoice(std::int32_t paymentType, bool withDiscount)
{
    if (data::IsCardPaymentType(paymentType) || data::IsCouponPaymentType(paymentType)) return paymentType;
    return withDiscount ? data::kCashWithDiscountPayment : 0;
}

// Unlike PaymentAfterDiscountChoice, this has no exception for coupons: only the card test keeps
// the type.
std::int32_t PaymentAfterGroupApplied(std::int32_t paymentType)
{
    return data::IsCardPaymentType(paymentType) ? paymentType : data::kCashWithDiscountPayment;
}

// A group of kind 1 is enough by itself; other kinds also need a card text.
bool ShortPaymentChoice(bool groupChosen, std::uint8_t groupKind, const std::string& cardText)
{
    return groupChosen && (groupKind == 1 || !cardText.empty());
}

// The returned function holds a reference to the connection, so the connection must outlive it.
// Each call runs a fresh query.
TDiscountStopList DeskDiscountStopList(db::IDeskConnection& station)
{
    return [&station](int cardType, std::int64_t number) {
        // Both ends of a range are inclusive, which is why the number is bound twice.
        const db::TDeskRows rows = station.Query(
            "SELECT COUNT(*) FROM DscCardStopList WHERE CardType = ? AND FirstNumber <= ? AND LastNumber >= ?",
            {rtl::Variant(cardType), rtl::Variant(number), rtl::Variant(number)});
        return !rows.Rows.empty() && !rows.Rows[0].empty() && rtl::VarToInt64(rows.Rows[0][0]) > 0;
    };
}

TDiscountBarcode JudgeDiscountBarcode(const std::string& text, std::int32_t paymentType,
                                      const TDiscountStopList& stopList)
{
    TDiscountBarcode r;
    if (text.size() != 13 || text.compare(0, 2, "99") != 0 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return r;
    std::int32_t group = 0;
    std::string card;
    if (!ParseDiscountBarcode(text, group, card)) return r;
    r.group = group;
    r.cardText = card;
    // The type is the twelfth digit: "9912345678937" gives 3. The length and digit checks above
    // keep this index and subtraction valid.
    r.cardType = text[11] - '0';
    // The stop list's ranges hold card numbers, the digits the card text
    // carries (the whole barcode is past any number a range may hold).
    if (stopList && stopList(r.cardType, std::stoll(card))) {
        // This is decided before the payment type is looked at, so a listed card is reported as
        // such under any payment. An empty stopList skips the check.
        r.verdict = TDiscountBarcodeVerdict::StopListed;
        return r;
    }
    r.verdict = ManualDiscountAllowed(paymentType) ? TDiscountBarcodeVerdict::Apply : TDiscountBarcodeVerdict::NotAllowed;
    return r;
}

std::optional<std::int32_t> PluginDiscountGroup(const TShopPluginAnswer& answer)
{
    if (answer.kind != data::kCashWithDiscountPayment || !answer.idGiven) return std::nullopt;
    return answer.id;
}

bool PaymentCarriesClientDiscount(std::int32_t paymentType)
{
    return data::IsCouponPaymentType(paymentType) || data::IsListPaymentType(paymentType);
}

// The first rule that matches sets the price, so the order of the tests is their precedence.
rtl::Currency ShopLinePrice(const TSaleLine& line, const TShopLinePricing& p)
{
    if (line.Flags & 4u) return line.Price;
    // The group works from OrigPrice, so repricing a line does not stack discounts.
    if (p.group) return p.group(line.Code, line.OrigPrice);
    if (PaymentCarriesClientDiscount(p.paymentType) && !p.client.Empty() && !p.client.OnReceiptSum())
        return data::RoundedMlDozeCost(1000, p.client.discount.type, p.client.discount.value, line.OrigPrice);
    // A client discount on the receipt sum also ends here, leaving the line undiscounted.
    return p.isReturn ? line.Price : line.OrigPrice;
}

TShopPaymentLabels ShopPaymentLabels(const TShopPaymentLabelInput& in)
{
    const std::int32_t code = in.paymentType;
    if (data::IsLnrPaymentType(code) || data::IsCardPaymentType(code))
        return {in.recordName.empty() ? in.displayName : in.recordName, {}};
    if (data::IsListPaymentType(code)) return {"ВЕДОМОСТЬ", in.statementInfo};
    // Without a name the low 16 bits serve as the label: 0x20005 shows "5".
    if (data::IsCouponPaymentType(code))
        return {"ТАЛОН", in.couponName.empty() ? std::to_string(code & 0xFFFF) : in.couponName};
    return {in.displayName, {}};
}

// A chosen group with an empty description yields an empty string, which differs from nullopt, the
// answer when no discount applies.
std::optional<std::string> ShopDiscountLabel(std::int32_t paymentType, const std::string& clientDescription,
                                             bool groupChosen, const std::string& groupDescription)
{
    if (PaymentCarriesClientDiscount(paymentType) && !clientDescription.empty()) return clientDescription;
    if (groupChosen) return groupDescription;
    return std::nullopt;
}

}  // namespace station
