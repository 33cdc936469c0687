// The card section of TPumpViewLogic and the data module behind it.
#include "station/pumppanel/pump_view_cards.h"

#include <cmath>
#include <cstdio>

#include "core/base/convert/utils_text.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"
#include "station/pumppanel/pump_view_logic.h"

namespace pumppanel {

using rtl::Currency;

namespace {

// Flag inside an account payment type. The low 28 bits hold the account number, and SetListPayment
// adds this bit when the account was chosen by an identification card.
constexpr std::int32_t kIdCardBit = 0x10000000;

// The caller guarantees that the range lies inside the string and holds digits only, as nothing is
// checked here. From "9912345...", start 2 and count 5 give 12345.
std::int64_t DigitsOf(const std::string& s, std::size_t from, std::size_t count)
{
    std::int64_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

std::string MoneyText(Currency c) { return rtl::CurrToStrF(c, rtl::FloatFormat::Currency, 2); }

// The product's price rule of a price level as a discount.
bool PriceRuleOf(pumps::TPump& pump, std::int32_t level, std::uint8_t& type, double& value)
{
    pumps::TProductState* product = pump.ProductState();
    std::int64_t raw = 0;
    // The rule's raw value has four implied decimals, so 15000 becomes 1.5. When there is no
    // product or no rule for the level, value keeps what the caller put in it.
    if (!product || !product->FindPaymentPrice(level, type, raw)) return false;
    value = Currency::FromRaw(raw).ToDouble();
    return true;
}

// The same for a plug-in's answer: none is refused with the bell.
bool PluginPriceRule(pumps::TPump& pump, IPumpViewUi& ui, std::int32_t level, std::uint8_t& type, double& value)
{
    if (PriceRuleOf(pump, level, type, value)) return true;
    ui.ErrorBell();
    ui.Error("Скидка не задана");
    return false;
}

}  // namespace

// Positions 0-1 are "99", 2-10 the payload, 11 the type and 12 the check digit. For type 2 the
// payload 123450750 splits into number 12345 and value 750. On false, card is left untouched.
bool ParseStationCardCode(const std::string& code, TStationCardCode& card)
{
    if (code.size() != 13 || code.compare(0, 2, "99") != 0 || !core::utils::IsValidEAN8or13Code(code)) return false;
    card = {};
    card.type = code[11] - '0';
    switch (card.type) {
    case 2:
    case 4:
        card.number = DigitsOf(code, 2, 5);
        card.value = static_cast<std::int32_t>(DigitsOf(code, 7, 4));
        break;
    // Type 3 gives up just the last payload digit for its value, so the price level it names is 0
    // to 9 and the number has eight digits.
    case 3:
        card.number = DigitsOf(code, 2, 8);
        card.value = code[10] - '0';
        break;
    // Nine digits are at most 999999999, so the number still fits the 32-bit cardNumber that
    // ApplyDiscountCardCode fills from it.
    default: card.number = DigitsOf(code, 2, 9); break;
    }
    return true;
}

// Builds the key that CountCardFuellings compares with output.CardNumber. The number is
// zero-padded to nine digits, so type 2 and number 12345 give "2000012345"; a change of format
// would stop earlier fuellings from being counted.
std::string CardCodeText(int type, std::int64_t number)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d%09lld", type, static_cast<long long>(number));
    return buf;
}

// ---------------------------------------------------------------- the data module

std::shared_ptr<station::TAccount> TDataViewCards::FindAccount(std::int32_t number)
{
    return data_.FindListAccount(number | station::kListAccountIdBase);
}

std::shared_ptr<station::TAccount> TDataViewCards::NewFreeAccount(std::int32_t number)
{
    return std::make_shared<station::TFreeListAccount>(data_, number);
}

int TDataViewCards::StopListState(std::int32_t cardNumber) { return data_.GetStopListState(cardNumber); }

bool TDataViewCards::InDiscountStopList(int cardType, std::int64_t number)
{
    // Each stop-list row covers an inclusive range of numbers for one card type: a row 100 to 200
    // stops both 100 and 200. An empty result counts as not stopped.
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT COUNT(*) FROM DscCardStopList WHERE CardType = ? AND FirstNumber <= ? AND LastNumber >= ?",
        {rtl::Variant(cardType), rtl::Variant(number), rtl::Variant(number)});
    return !rows.Rows.empty() && rtl::VarToInt64(rows.Rows[0][0]) > 0;
}

std::int32_t TDataViewCards::MaxCardFuellings() { return data_.Settings().maxBcCardTranCount; }

std::int32_t TDataViewCards::CountCardFuellings(std::int32_t paymentType, const std::string& cardCode)
{
    // Cash-discount fuellings share one payment type, so the card code must tell them apart. Other
    // types are counted by payment type alone, which for an identification card already contains
    // its number.
    const bool byCode = paymentType == kPayCashDiscount;
    const db::TDeskRows rows = data_.Connection().Query(
        byCode ? "SELECT COUNT(*) FROM output WHERE PaymentType = ? AND CardNumber = ?"
               : "SELECT COUNT(*) FROM output WHERE PaymentType = ?",
        byCode ? std::vector<rtl::Variant>{rtl::Variant(paymentType), rtl::Variant(cardCode)}
               : std::vector<rtl::Variant>{rtl::Variant(paymentType)});
    return rows.Rows.empty() ? 0 : static_cast<std::int32_t>(rtl::VarToInt64(rows.Rows[0][0]));
}

const terminals::TCouponRec* TDataViewCards::CouponKind(std::int32_t paymentType)
{
    return data_.PaymentRules().CouponKind(paymentType);
}

bool TDataViewCards::ReadsCard(std::int32_t paymentType, std::int32_t subId)
{
    return data_.PaymentRules().IsCardPaymentWithCard(paymentType, subId);
}

bool TDataViewCards::PaymentUsableNow(std::int32_t paymentType, std::int32_t subId)
{
    return data_.PaymentRules().IsPaymentTypeAllowed(paymentType, subId);
}

// ---------------------------------------------------------------- the view

namespace {
IPumpViewCards noCards;
IPumpViewCardDialogs noCardDialogs;
}  // namespace

// The view keeps plain pointers and does not own them, so both objects must outlive their use
// here. Passing null brings back the default ports.
void TPumpViewLogic::SetCards(IPumpViewCards* cards, IPumpViewCardDialogs* dialogs)
{
    cards_ = cards;
    cardDialogs_ = dialogs;
}

IPumpViewCards& TPumpViewLogic::Cards() const { return cards_ ? *cards_ : noCards; }
IPumpViewCardDialogs& TPumpViewLogic::CardDialogs() const { return cardDialogs_ ? *cardDialogs_ : noCardDialogs; }

// Asks only when the current payment is a coupon kind whose numbers are entered by mask, since
// those would have to be typed again. In other cases it returns true at once.
bool TPumpViewLogic::ConfirmCouponLoss(const std::string& question)
{
    const terminals::TCouponRec* kind = IsCouponPayment(paymentType_) ? Cards().CouponKind(paymentType_) : nullptr;
    if (!kind || !kind->InputByMask) return true;
    return ui_.Confirm("ВНИМАНИЕ! Введены номера талонов. Эти номера нужно будет ввести заново. " + question);
}

// Checks whether an account payment can be taken, without changing the view's order, and returns
// the account through the reference for ApplyPaymentPath. Other payments, or a view without a
// pump, pass with the reference left as it was.
bool TPumpViewLogic::PreparePaymentPath(const TPaymentArgs& a, std::shared_ptr<station::TAccount>& account)
{
    if (!IsAccountPayment(a.paymentType) || !pump_) return true;
    // Strips the four flag bits: 0x30000007 and 0x20000007 both stand for account 7.
    const std::int32_t number = a.paymentType & 0x0FFFFFFF;
    account = Cards().FindAccount(number);
    if (account) {
        const std::uint8_t kind = account->GetAccountType();
        if ((kind == 1 || kind == 5 || kind == 7) && account->GetProductCode() != pump_->ProductCode()) {
            ui_.Error("По этому счету заправляться " + pump_->GetProductName() + " нельзя.");
            return false;
        }
    } else {
        if (!core::EnableUnlistedIdCards()) {
            if (Cards().StopListState(number) == 2) CardDialogs().LargeWarning("КАРТА ДОЛЖНА БЫТЬ ИЗЪЯТА!");
            else CardDialogs().LargeError("Карта №" + std::to_string(number) + " не найдена в базе данных");
            return false;
        }
        // Stations that let any identification card fill up rely on this.
        account = Cards().NewFreeAccount(number);
        if (!account) return false;
    }
    // In state 31 the quantity is already known from GetJobOutput, so blocking and limits are
    // tested here against it. In other states CheckAccountAtStart makes the same tests with the
    // requested dose.
    if (state_ != 31) return true;
    if (account->IsBlocked()) {
        if (account->MustBeArrested()) CardDialogs().LargeWarning("КАРТА ДОЛЖНА БЫТЬ ИЗЪЯТА");
        else ui_.Error("Счет временно не обслуживается");
        return false;
    }
    if (auto* list = dynamic_cast<station::TListAccount*>(account.get())) list->LoadLimits();
    bool creditChecked = false;
    if (!account->CheckFuelDebit(pump_->ProductCode(), creditChecked, pump_->GetPrice(),
                                 pump_->GetJobOutput() / 1000.0, rtl::Now())) {
        if (creditChecked) {
            ui_.Error("Оплата невозможна ввиду превышения величины кредита");
        } else {
            // A negative remainder is shown as zero. Money accounts show the limit as a sum, the
            // others as a quantity with up to two decimals.
            const double rest = std::max(0.0, account->GetRemainder());
            const std::string limit = account->IsMoneyAccount() ? MoneyText(Currency::FromDouble(rest))
                                                                : rtl::FormatFloat("0.##", rest);
            ui_.Error("Оплатить можно не более " + limit + " " + pump_->GetProductName());
        }
        return false;
    }
    return true;
}

// Tests the account held by the view against the dose about to be ordered, given in millilitres.
// List accounts load their limits before the debit check. A view with no account passes.
bool TPumpViewLogic::CheckAccountAtStart(std::int32_t ml)
{
    if (!account_ || !pump_) return true;
    if (account_->IsBlocked()) {
        if (account_->MustBeArrested()) CardDialogs().LargeWarning("КАРТА ДОЛЖНА БЫТЬ ИЗЪЯТА!");
        else ui_.Error("Счет временно не обслуживается");
        return false;
    }
    if (auto* list = dynamic_cast<station::TListAccount*>(account_.get())) list->LoadLimits();
    const Currency price = pump_->GetPrice();
    bool creditChecked = false;
    if (account_->CheckFuelDebit(pump_->ProductCode(), creditChecked, price, ml / 1000.0, rtl::Now())) return true;
    if (creditChecked) {
        ui_.Error("Отпуск невозможен ввиду превышения величины кредита");
        return false;
    }
    // A money account's limit is told as the litres its money buys.
    double litres = std::max(0.0, account_->GetRemainder());
    // Rounds down to hundredths so the operator is never told more than the money covers: 100.00
    // at 45.50 is 2.1978, shown as 2.19. The 1e-9 keeps a quotient that lands just under a whole
    // hundredth from losing one. A zero price yields 0 instead of a division by zero.
    if (account_->IsMoneyAccount())
        litres = price.ToDouble() > 0 ? std::floor(litres / price.ToDouble() * 100 + 1e-9) / 100 : 0;
    ui_.Error("Отпустить можно не более " + rtl::FormatFloat("0.##", litres) + pump_->GetUnitName() + " " +
              pump_->GetProductName());
    return false;
}

// Clears the previous account and coupon data first, so nothing of the old payment survives a
// switch. It returns false only when the operator declines the coupon number window, and by then
// the order has been reset.
bool TPumpViewLogic::ApplyPaymentPath(const TPaymentArgs& a, const std::shared_ptr<station::TAccount>& account)
{
    account_.reset();
    couponNumbers_.Clear();
    couponFixed_ = false;
    couponAmount_ = 0;
    if (!pump_) return true;
    if (IsAccountPayment(a.paymentType) && account) {
        // One identification card holds an order on one view only.
        if (a.paymentType & kIdCardBit) Cards().ClearIdCardOrders(*this);
        account_ = account;
        const station::TAccountDiscount d = account->GetDiscount(pump_->ProductCode(), rtl::Now());
        if (!d.IsZero()) discounts_->AddNew(d.type, 10, d.value, nullptr);
        if (auto* list = dynamic_cast<station::TListAccount*>(account.get())) list->LoadLimits();
        // The warning does not stop the payment: the account stays set and true is returned.
        // Refusal comes from the IsBlocked tests in PreparePaymentPath and CheckAccountAtStart.
        if (account->MustBeArrested()) CardDialogs().LargeWarning("КАРТА ДОЛЖНА БЫТЬ ИЗЪЯТА!");
        return true;
    }
    if (!IsCouponPayment(a.paymentType)) return true;
    const terminals::TCouponRec* kind = Cards().CouponKind(a.paymentType);
    if (!kind) return true;
    // Coupons entered by number fix the amount of the order. It is only remembered here;
    // FinishPaymentPath puts it into the fields.
    if (kind->InputByMask) {
        double amount = 0;
        if (!CardDialogs().AskCouponNumbers(*kind, pump_->ProductCode(), PointNo(), a.couponSeries, couponNumbers_,
                                            amount)) {
            ResetOrder();
            return false;
        }
        couponFixed_ = true;
        couponAmount_ = amount;
    }
    if (kind->InLiters && state_ != 31) FocusDose();
    else FocusSum();
    // The result of FindProductDiscount is not examined. If it fills nothing in, the discount of
    // kind 4 is set to type 1 with value 0, which replaces any earlier setting of that entry.
    std::uint8_t type = 1;
    double value = 0;
    kind->FindProductDiscount(pump_->ProductCode(), type, value);
    discounts_->FindOrAddByKind(4)->Setup(type, value);
    return true;
}

// Writes the amount stored by ApplyPaymentPath into the dose or the sum and makes both fields
// read-only. It looks the coupon kind up by paymentType_, so that must already hold the new
// payment.
void TPumpViewLogic::FinishPaymentPath()
{
    if (!couponFixed_ || state_ == 31 || !pump_) return;
    const terminals::TCouponRec* kind = Cards().CouponKind(paymentType_);
    dose_.readOnly = sum_.readOnly = true;
    entryMode_ = 3;
    const bool litres = kind && kind->InLiters;
    // DoseChanged and SumChanged run with entryMode_ at 2, after which 3 is restored. Leaving out
    // the restore would leave the view in the mode meant for the recalculation alone.
    const std::uint8_t saved = entryMode_;
    if (litres) {
        dose_.Set(couponAmount_);
        entryMode_ = 2;
        DoseChanged();
    } else {
        sum_.Set(couponAmount_);
        entryMode_ = 2;
        SumChanged();
    }
    entryMode_ = saved;
}

bool TPumpViewLogic::ShowsAccount(std::int32_t accountNumber) const
{
    if (!account_) return false;
    // Account number 0 matches whichever account the view holds.
    return accountNumber == 0 || account_->GetAccountNumber() == accountNumber;
}

// Resets the order only in state 8 and only if its account came from an identification card. An
// account chosen without a card, or a view in another state, is left alone.
void TPumpViewLogic::ClearIdCardOrder()
{
    if (state_ == 8 && IsAccountPayment(paymentType_) && (paymentType_ & kIdCardBit)) ResetOrder();
}

bool TPumpViewLogic::HasCouponOrder(std::int32_t paymentType, std::int32_t number, std::uint32_t tag) const
{
    return paymentType_ == paymentType && couponNumbers_.Contains(number, tag);
}

// Builds the payment type from number and flags: number 1234 (0x4D2) from a card gives 0x300004D2.
// Works only in states 8 and 31. SetPayment may refuse, so the resulting paymentType_ is compared
// with the number, and null is returned unless the payment took hold.
std::shared_ptr<station::TAccount> TPumpViewLogic::SetListPayment(std::int32_t number, bool fromCard)
{
    if (state_ != 8 && state_ != 31) return nullptr;
    TPaymentArgs a;
    a.paymentType = (number & 0x0FFFFFFF) | 0x20000000 | (fromCard ? kIdCardBit : 0);
    a.fromCard = fromCard;
    // A card number is kept only when the same payment is chosen again, so that it cannot pass to
    // another account.
    a.cardNumber = paymentType_ == a.paymentType ? cardNumber_ : 0;
    SetPayment(a);
    return IsAccountPayment(paymentType_) && (paymentType_ & 0x0FFFFFFF) == (number & 0x0FFFFFFF) ? account_ : nullptr;
}

// Sends the current account payment through SetPayment once more with its own arguments. Does
// nothing when the order cannot be changed or the payment is not an account.
void TPumpViewLogic::RefreshListPayment()
{
    if (!CanChangeOrder() || !IsAccountPayment(paymentType_)) return;
    const bool fromCard = (paymentType_ & kIdCardBit) != 0;
    TPaymentArgs a;
    a.paymentType = paymentType_;
    a.subId = subId_;
    a.accountText = accountText_;
    a.cardNumber = cardNumber_;
    a.fromCard = fromCard;
    SetPayment(a);
}

// ---------------------------------------------------------------- card checks

bool TPumpViewLogic::CheckStopList(int cardType, std::int64_t number)
{
    if (!Cards().InDiscountStopList(cardType, number)) return true;
    ui_.Error("Карта не обслуживается");
    return false;
}

bool TPumpViewLogic::CheckMaxFuellings(int cardType, std::int64_t number)
{
    const std::int32_t max = Cards().MaxCardFuellings();
    // A maximum of zero or less means no limit, and cards without a positive number are not
    // counted.
    if (max <= 0 || number <= 0) return true;
    // Type 1 is looked up by the payment type SetListPayment makes for a card, the rest by
    // CardCodeText. Both keys must stay the same as the recorded ones, or the count would come out
    // as zero.
    const std::int32_t count =
        cardType == 1 ? Cards().CountCardFuellings(static_cast<std::int32_t>(number) | 0x30000000, {})
                      : Cards().CountCardFuellings(kPayCashDiscount, CardCodeText(cardType, number));
    // The count covers fuellings already recorded, so with a maximum of 3 a card with 2 passes and
    // one with 3 is refused.
    if (count < max) return true;
    ui_.Error("Карта не обслуживается.\n(Превышено максимально допустимое количество заправок по карте)");
    return false;
}

// Makes a discount of kind 5 marked as not manual. CardNumber is stored even when empty, which is
// why ApplyDiscountCard removes the key afterwards; CardBarcode is stored only when a code is
// given.
rtl::IntfPtr<terminals::IDiscount> TPumpViewLogic::BuildCardDiscount(std::uint8_t type, double value,
                                                                      const std::string& number,
                                                                      const std::string& code)
{
    auto d = terminals::NewDiscount(5, type, nullptr, value);
    d->CtxPut("IsManual", rtl::Variant(false));
    d->CtxPut("CardNumber", rtl::Variant(number));
    if (!code.empty()) d->CtxPut("CardBarcode", rtl::Variant(code));
    return d;
}

// ---------------------------------------------------------------- presented cards

bool TPumpViewLogic::ApplyCardNumber(const std::string& code)
{
    if (!CanChangeOrder()) {
        ui_.ErrorBell();
        return false;
    }
    // CheckPaymentResetAllowed vetoes by throwing EAbort. It is turned into a plain false here,
    // and the check comes before the card window so that the operator is not asked for a card in
    // vain.
    try {
        CheckPaymentResetAllowed();
    } catch (const rtl::EAbort&) {
        return false;
    }
    const std::int64_t id = CardDialogs().AskIdCard(code);
    if (id < 0) return false;
    if (!CheckMaxFuellings(1, id)) return false;
    return SetListPayment(static_cast<std::int32_t>(id), true) != nullptr;
}

// Turns a station barcode into a payment with a discount. All checks and lookups come before
// SetPayment, so a refused card leaves the current order as it was.
bool TPumpViewLogic::ApplyDiscountCardCode(const std::string& code)
{
    TStationCardCode card;
    if (!core::DiscountSupport() || !CanChangeOrder() || !pump_ || !ParseStationCardCode(code, card)) {
        ui_.ErrorBell();
        return false;
    }
    TPaymentArgs a;
    // If the current payment already reads a card, it is kept and the discount is attached to it,
    // so no reset check is needed. Otherwise the payment becomes a cash discount.
    if (Cards().ReadsCard(paymentType_, subId_)) {
        a.paymentType = paymentType_;
        a.subId = subId_;
    } else {
        try {
            CheckPaymentResetAllowed();
        } catch (const rtl::EAbort&) {
            return false;
        }
        a.paymentType = kPayCashDiscount;
        a.subId = -1;
    }
    // The parser accepts any type digit, but only 2, 3, 4, 5 and 7 go on from here.
    if (card.type < 2 || card.type > 7 || card.type == 6) return false;
    if (!CheckStopList(card.type, card.number) || !CheckMaxFuellings(card.type, card.number)) return false;
    std::uint8_t type = 1;
    double value = 0;
    switch (card.type) {
    case 2:
        if (!core::EnablePercentDiscountBarcodeCards()) return false;
        type = 0;
        // The card holds hundredths of a percent: 750 becomes 7.5.
        value = card.value / 100.0;
        break;
    case 4:
        if (!core::EnableFixedDiscountBarcodeCards()) return false;
        type = 1;
        value = static_cast<double>(core::utils::UnitsToCurr(card.value).ToDouble());
        break;
    case 3:
        if (!PriceRuleOf(*pump_, card.value, type, value)) return false;
        break;
    case 5:
        if (!Cards().CumulativeDiscount(std::to_string(card.number), pump_->ProductCode(), pump_->GetPrice(),
                                        pump_->ID(), PointNo(), type, value))
            return false;
        break;
    default: break;
    }
    const std::string number = std::to_string(card.number);
    // Type 7 sends no discount object; only its kind and number go into the payment arguments.
    if (card.type != 7) a.discount = BuildCardDiscount(type, value, number, code);
    a.discountCardKind = card.type;
    a.discountCardNumber = number;
    a.cardNumber = static_cast<std::int32_t>(card.number);
    a.fromCard = true;
    SetPayment(a);
    return true;
}

// Applies a magnetic card recognised by the plug-in behind Cards(). Its number is kept only for a
// cash discount; for other payment types it is cleared, so neither the discount's context nor the
// arguments carry it.
bool TPumpViewLogic::ApplyDiscountCard(const std::string& strip)
{
    if (!CanChangeOrder() || !pump_) return false;
    TPluginCardAnswer answer;
    if (!Cards().HandleMagneticStrip(strip, pump_->ProductCode(), answer)) return false;
    std::string number = answer.cardNumber;
    std::uint8_t type = answer.discountType;
    double value = answer.discountValue;
    if (answer.paymentType == kPayCashDiscount) {
        std::int64_t n = 0;
        // Only a number that reads as an integer can be counted against the fuelling limit, under
        // card type 0. An empty or non-numeric one skips the count.
        if (!number.empty() && rtl::TryStrToInt64(number, n) && !CheckMaxFuellings(0, n)) return false;
        // A price level of zero or more overrides the type and value of the answer with the
        // product's own rule; a negative level keeps the answer's discount.
        if (answer.priceLevel >= 0 && !PluginPriceRule(*pump_, ui_, answer.priceLevel, type, value)) return false;
    } else {
        number.clear();
    }
    TPaymentArgs a;
    a.paymentType = answer.paymentType;
    a.subId = -1;
    a.discount = BuildCardDiscount(type, value, number, {});
    if (number.empty()) a.discount->Context()->RemoveKey("CardNumber");
    a.discountCardNumber = number;
    a.discountCardKind = 0;
    a.fromCard = true;
    SetPayment(a);
    return true;
}

// The barcode counterpart of ApplyDiscountCard. It uses discount kind 6 and card kind -1, and
// keeps the card number whatever payment type the plug-in answers.
bool TPumpViewLogic::ApplyDiscountBarcode(const std::string& code)
{
    if (!CanChangeOrder() || !pump_) return false;
    TPluginCardAnswer answer;
    if (!Cards().HandleBarcode(code, pump_->ProductCode(), answer)) return false;
    std::uint8_t type = answer.discountType;
    double value = answer.discountValue;
    if (answer.paymentType == kPayCashDiscount && answer.priceLevel >= 0 &&
        !PluginPriceRule(*pump_, ui_, answer.priceLevel, type, value))
        return false;
    auto d = terminals::NewDiscount(6, type, nullptr, value);
    d->CtxPut("CardNumber", rtl::Variant(answer.cardNumber));
    TPaymentArgs a;
    a.paymentType = answer.paymentType;
    a.subId = -1;
    a.discount = d;
    a.discountCardNumber = answer.cardNumber;
    a.discountCardKind = -1;
    a.fromCard = true;
    SetPayment(a);
    return true;
}

bool TPumpViewLogic::StartCouponSale(const std::string& series, std::int32_t couponKind, std::int32_t productCode)
{
    if (!IsFree() || !pump_) {
        ui_.ErrorBell();
        ui_.Error("ТРК НЕ СВОБОДНА");
        return false;
    }
    // When the current pump has another product, the point's enabled pump with the wanted one is
    // activated and the state updated. The product is then compared again, because there may be no
    // such pump or the switch may not have happened.
    if (pump_->ProductCode() != productCode)
        if (pumps::TPump* other = point_.FindByProduct(productCode))
            if (other->IsEnabled()) {
                other->Activate(other->Forecourt().site.wsid);
                UpdateState();
            }
    if (pump_->ProductCode() != productCode) {
        ui_.ErrorBell();
        ui_.Error("Нет НП для талона");
        return false;
    }
    TPaymentArgs a;
    a.paymentType = couponKind;
    a.couponSeries = series;
    SetPayment(a);
    // SetPayment can end without taking the coupons, for example when the number window is
    // declined, so success is read from the resulting payment type.
    return paymentType_ == couponKind;
}

// ---------------------------------------------------------------- coupons at the start

bool TPumpViewLogic::FitCouponOrder(TStartValues& v, std::int32_t& ml)
{
    // Fits the order to the coupon nominals before the start, and may change ml, the entered sum
    // and the coupon count. Litre coupons limit the dose. Money coupons limit the entered sum or,
    // if none was entered and there are nominals, the cost of the dose.
    const terminals::TCouponRec* kind =
        paymentType_ >= 1 && paymentType_ <= 0xFFFF ? Cards().CouponKind(paymentType_) : nullptr;
    if (!kind) return true;
    Currency out;
    if (kind->InLiters) {
        if (!AdjustCouponDose(ml, *kind, v.couponCount)) return false;
    } else if (v.sumEntered) {
        if (!AdjustCouponSum(*kind, out, v.enteredSum, ml, v.couponCount)) return false;
        v.enteredSum = out;
        // The sum may buy a fraction of a litre; in whole-litre mode it is cut off, so 12345 ml
        // becomes 12000.
        if (!v.amountMode && IntegerVolumeMode()) ml -= ml % 1000;
    } else if (!v.amountMode && kind->NominalCount > 0) {
        if (!AdjustCouponSum(*kind, out, CostOf(ml), ml, v.couponCount)) return false;
    }
    // Keeps the dose field in step with a dose that was adjusted above.
    if (!v.amountMode && v.prepaid && EntryDoseMl() != ml) dose_.Set(ml / 1000.0);
    return true;
}

// Limits the dose to what the nominals can make up and asks before using a changed one. If
// LimitAmount turns 25 litres into 20, the operator confirms, ml becomes 20000 and count 20: count
// is whole litres, not pieces of paper. Without nominals any dose passes with count 0.
bool TPumpViewLogic::AdjustCouponDose(std::int32_t& ml, const terminals::TCouponRec& kind, std::int32_t& count)
{
    if (kind.NominalCount <= 0) {
        count = 0;
        return true;
    }
    const std::int32_t b = static_cast<std::int32_t>(std::llround(kind.LimitAmount(false, ml / 1000.0) * 1000));
    if (b != ml) {
        char text[256];
        if (b == 0) {
            std::snprintf(text, sizeof text, "Задана доза %fл, которая меньше любого номинала талонов.", ml / 1000.0);
            ui_.Error(text);
            return false;
        }
        std::snprintf(text, sizeof text,
                      "Задана доза %fл, которая не соответствует номиналам талонов. Использовать дозу %fл?",
                      ml / 1000.0, b / 1000.0);
        if (!ui_.Confirm(text)) return false;
        ml = b;
    }
    count = ml / 1000;
    return true;
}

// Does for a sum what AdjustCouponDose does for a dose; count is the sum in whole currency units.
// ml is set to the dose of the requested sum right away, so it has changed even when false is
// returned, while count and outSum have not.
bool TPumpViewLogic::AdjustCouponSum(const terminals::TCouponRec& kind, Currency& outSum, Currency sum,
                                     std::int32_t& ml, std::int32_t& count)
{
    ml = DoseOf(sum);
    if (kind.NominalCount <= 0) {
        count = 0;
        outSum = sum;
        return true;
    }
    if (station_.CurrencyDecimals() > 0) {
        // Rounds to a whole unit, halves away from zero: raw 1235000 (123.50) gives 124 and raw
        // -15000 gives -2. The whole sum is taken without a question if it buys the same dose and
        // is a valid coupon amount.
        const std::int64_t whole = (sum.Raw() >= 0 ? sum.Raw() + 5000 : sum.Raw() - 5000) / 10000;
        const Currency g = Currency::FromInt(whole);
        if (DoseOf(g) == ml && kind.IsValidAmount(static_cast<double>(whole))) {
            count = static_cast<std::int32_t>(whole);
            outSum = g;
            return true;
        }
    }
    const double limited = kind.LimitAmount(false, sum.ToDouble());
    const Currency l = Currency::FromDouble(limited);
    if (std::llround(limited) == 0) {
        ui_.Error("Задана сумма " + MoneyText(sum) + ", которая меньше любого номинала талонов.");
        return false;
    }
    if (l != sum && !ui_.Confirm("Задана сумма " + MoneyText(sum) + ", которая не соответствует номиналам талонов. "
                                 "Использовать сумму " + MoneyText(l) + "?"))
        return false;
    count = static_cast<std::int32_t>(std::llround(limited));
    outSum = l;
    // The dose is worked out again from the limited sum, since the first one belonged to the sum
    // that was asked for.
    ml = DoseOf(l);
    return true;
}

}  // namespace pumppanel
