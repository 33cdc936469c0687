// The parts of a pump view's order around its start that reach beyond the
// pump: a new price on a free view, the lottery ticket, the plug-ins'
// cumulative discount of a discount card order and the buyer data of the
// electronic receipt.
#include <cstdint>
#include <string>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_source.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "station/plugins/plugin_manager.h"
#include "station/pumppanel/pump_view_cards.h"
#include "station/pumppanel/pump_view_logic.h"

namespace pumppanel {

bool TPumpViewLogic::ApplyPriceChange()
{
    if (!pump_ || state_ != 8) return false;
    const TEntry dose = dose_, sum = sum_, change = change_;
    // Coupons fix the money: the dose follows the new price. Otherwise the
    // litres the customer asked for stay and the money follows.
    if (sum_.readOnly) SumChanged();
    else if (!dose_.empty) DoseChanged();
    auto same = [](const TEntry& a, const TEntry& b) { return a.empty == b.empty && a.value == b.value; };
    return !same(dose, dose_) || !same(sum, sum_) || !same(change, change_);
}

void TPumpViewLogic::IssueTicketAndCumulativeDiscount(TStartValues& v)
{
    const std::int32_t ml = v.dose;
    lotteryTicket_ = station_.IssueLotteryTicket(pump_->ProductCode(), paymentType_,
                                                 pump_->DoseCostAtFullPrice(ml).Raw(), ml);
    v.lotteryTicket = lotteryTicket_;
    if (paymentType_ != kPayCashDiscount || discountCardNumber_.empty()) return;
    std::int64_t n = 0;
    const bool isNumber = rtl::TryStrToInt64(discountCardNumber_, n) && n >= INT32_MIN && n <= INT32_MAX;
    TCumulativeRequest r;
    r.kind = 1;
    r.cardNumber = isNumber ? static_cast<std::int32_t>(n) : -1;
    r.pointNo = point_.ID();
    r.pumpId = pump_->ID();
    r.productCode = pump_->ProductCode();
    r.ml = ml;
    r.price = pump_->GetPrice();
    std::uint8_t type = 1;
    double value = 0;
    if (!Cards().CumulativeDiscount2(r, type, value)) return;
    auto d = terminals::NewDiscount(6, type, nullptr, value);
    d->CtxPut("IsManual", rtl::Variant(false));
    d->CtxPut("CardNumber", rtl::Variant(discountCardNumber_));
    TPaymentArgs a;
    a.paymentType = kPayCashDiscount;
    a.subId = -1;
    a.discount = d;
    a.discountCardKind = 5;
    a.discountCardNumber = discountCardNumber_;
    a.cardNumber = r.cardNumber;
    a.fromCard = true;
    SetPayment(a);
}

bool TPumpViewLogic::TakeBuyerData(std::int32_t paymentType, pumps::TBuyer& buyer)
{
    station_.CurrentBuyer(buyer);
    // Output into the measuring can and other technological kinds sell
    // nothing: no receipt, no buyer.
    if (!station_.AsksBuyerData() || pumps::IsTechnologicalKind(paymentType)) return true;
    return station_.EnterBuyerData(buyer);
}

// ---------------------------------------------------------------- plug-ins

bool TDataViewCards::CumulativeDiscount2(const TCumulativeRequest& r, std::uint8_t& type, double& value)
{
    NrCumulativeDiscountRequest q{};
    q.forAccount = r.kind;
    q.number = r.cardNumber;
    q.fuelingPoint = r.pointNo;
    q.pumpId = r.pumpId;
    q.productCode = r.productCode;
    q.volume = r.ml / 1000.0;
    q.price = r.price.Raw();
    if (!station::PluginManager().GetCumulativeDiscount2(q)) return false;
    type = q.discountType;
    value = q.discountValue;
    return true;
}

namespace {

TPluginCardAnswer CardAnswerOf(const station::TPluginBarcodeAnswer& a)
{
    TPluginCardAnswer card;
    card.paymentType = a.paymentType;
    card.cardNumber = rtl::codec::ToUtf8(a.answer);
    card.discountType = a.discountType;
    card.discountValue = a.discountValue;
    // With its rule flag the plug-in names the level of the product's price
    // rule in the discount type instead of a discount of its own.
    card.priceLevel = a.useRule ? static_cast<std::int32_t>(a.discountType) : -1;
    return card;
}

}  // namespace

bool TDataViewCards::HandleMagneticStrip(const std::string& text, std::int32_t productCode, TPluginCardAnswer& answer)
{
    station::TPluginBarcodeAnswer a;
    if (!station::PluginManager().HandleMagneticStrip(text, productCode, a)) return false;
    answer = CardAnswerOf(a);
    return true;
}

bool TDataViewCards::HandleBarcode(const std::string& code, std::int32_t productCode, TPluginCardAnswer& answer)
{
    station::TPluginBarcodeAnswer a;
    if (!station::PluginManager().HandleBarcode(code, productCode, a)) return false;
    answer = CardAnswerOf(a);
    return true;
}

bool TDataViewCards::ShowCumulativeInfo(const std::string& cardNumber)
{
    std::int64_t n = 0;
    if (!rtl::TryStrToInt64(cardNumber, n) || n < INT32_MIN || n > INT32_MAX) return false;
    return station::PluginManager().ShowCumulativeDiscountInfo(static_cast<std::int32_t>(n));
}

bool TDataViewCards::CumulativeDiscount(const std::string& cardNumber, std::int32_t productCode, rtl::Currency price,
                                        std::int32_t pumpNo, std::int32_t pointNo, std::uint8_t& type, double& value)
{
    std::int64_t n = 0;
    if (!rtl::TryStrToInt64(cardNumber, n) || n < INT32_MIN || n > INT32_MAX) return false;
    // The plug-ins are asked by product and card first, then with the
    // extended request.
    if (station::PluginManager().GetCumulativeDiscount(productCode, static_cast<std::int32_t>(n), type, value))
        return true;
    TCumulativeRequest r;
    r.cardNumber = static_cast<std::int32_t>(n);
    r.pointNo = pointNo;
    r.pumpId = pumpNo;
    r.productCode = productCode;
    r.price = price;
    return CumulativeDiscount2(r, type, value);
}

}  // namespace pumppanel
