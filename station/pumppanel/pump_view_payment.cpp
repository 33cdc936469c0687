// The payment choices of a pump view's order: the operator's payment type
// (general or among the account payments), the manual discount and the
// discount-card payment after a card debit. Every choice reaches the order
// through SetPayment.
#include <functional>

#include "core/base/runtime/program_options.h"
#include "core/values/prop_list.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "platform/rtl/exceptions.h"
#include "station/pumppanel/pump_view_cards.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_selectors.h"

namespace pumppanel {

namespace {

// The lifted-nozzle switch waits while the operator chooses; it comes back
// when the order ends with the default payment.
class TSwitchPause {
public:
    TSwitchPause(bool& flag, const std::function<bool()>& isDefault) : flag_(flag), saved_(flag), isDefault_(isDefault)
    {
        flag_ = false;
    }
    ~TSwitchPause()
    {
        if (isDefault_()) flag_ = saved_;
    }

private:
    bool& flag_;
    bool saved_;
    std::function<bool()> isDefault_;
};

}  // namespace

void TPumpViewLogic::ChangePaymentType(IPaymentSelectors& selectors, bool accounts)
{
    if (!pump_ || !CanChangeOrder()) return;
    pumps::ICardTransactions& cards = pumps::CardsOf(pump_->Forecourt().services);
    const std::string oldAccount = accountText_;
    TSwitchPause pause(switchToLifted_, [this] { return paymentType_ == station_.DefaultPaymentType(); });
    auto apply = [this](std::int32_t code, std::int32_t terminal, std::int32_t card,
                        const rtl::IntfPtr<terminals::IDiscount>& discount) {
        TPaymentArgs a;
        a.paymentType = code;
        a.subId = terminal;
        a.accountText = accountText_;
        a.cardNumber = card;
        a.discount = discount;
        SetPayment(a);
    };
    if (state_ == 8 && !ConfirmCouponLoss("Изменить тип оплаты?")) return;
    try {
        if (accounts ? !core::EnableAccountOutput()
                     : !core::EnableCouponOutput() && cards.CardPaymentTypes(false, false, -1).empty())
            return;
        // After a card debit, or with a card's discount on the order, only
        // a card payment may follow, and it keeps that discount.
        const auto cardDiscount = discounts_->FindByKind(5, nullptr);
        const bool debitDone = state_ == 61 || state_ == 62;
        if (debitDone || cardDiscount) {
            std::int32_t terminal = -1;
            const std::int32_t code = SelectCardPaymentType(selectors, cards, false, -1, terminal);
            if (code == -1) return;
            apply(code, terminal, cardNumber_, cardDiscount);
            if (debitDone && pump_->HasJob()) pump_->SetCardPayment(terminal);
            return;
        }
        CheckPaymentResetAllowed();
        if (paymentType_ >= 0x40000000 && paymentType_ <= 0x4FFFFFFF) {
            ui_.Error("Снимите карту со считывателя");
            return;
        }
        std::int32_t code = -1, terminal = -1, card = cardNumber_;
        if (!accounts) {
            code = SelectPaymentType(selectors, cards, paymentType_, terminal);
        } else {
            std::string waybill = accountText_;
            code = SelectStatementPayment(selectors, pump_->ProductCode(), paymentType_, waybill, false);
            if (code != -1 && core::TwoAccountBooking()) {
                // The vehicle's account after the driver's, never the same.
                std::string unused;
                const std::int32_t second = SelectStatementPayment(selectors, pump_->ProductCode(), code, unused, true);
                if (second == -1) return;
                card = second & 0x0FFFFFFF;
            }
            if (code != -1) accountText_ = waybill;
        }
        if (code == -1) return;
        if (code != paymentType_ || accountText_ != oldAccount || (accounts && card != cardNumber_))
            apply(code, terminal, card, nullptr);
        // Coupons whose numbers are typed: the entry they count in takes the
        // focus while the order is still empty.
        const terminals::TCouponRec* kind = IsCouponPayment(paymentType_) ? Cards().CouponKind(paymentType_) : nullptr;
        if (kind && kind->InputByMask && dose_.empty && sum_.empty) {
            if (kind->InLiters)
                FocusDose();
            else
                FocusSum();
        }
    } catch (const rtl::EAbort&) {
    }
}

void TPumpViewLogic::SetManualDiscount(IPaymentSelectors& selectors)
{
    if (!core::DiscountSupport() || !core::EnableManualProductDiscounts() || !pump_ || !CanChangeOrder()) return;
    const pumps::TProductState* product = pump_->ProductState();
    if (!product || product->PaymentPrices().empty()) return;
    TSwitchPause pause(switchToLifted_, [this] { return paymentType_ == station_.DefaultPaymentType(); });
    try {
        const bool card = IsCardPayment(paymentType_);
        if (!card) CheckPaymentResetAllowed();
        std::uint8_t type = 1;
        double value = 0;
        if (auto held = discounts_->FindByKind(5, nullptr)) {
            type = held->DiscountType();
            value = held->DiscountValue();
        }
        if (!SelectDiscount(selectors, *product, type, value)) return;
        auto discount = terminals::NewDiscount(5, type, core::NewPropListWith({"IsManual", true}), value);
        TPaymentArgs a;
        a.accountText = accountText_;
        a.discount = discount;
        if (card) {
            a.paymentType = paymentType_;
            a.subId = subId_;
            a.cardNumber = cardNumber_;
        } else {
            a.paymentType = discount->IsZero() ? kPayCash : kPayCashDiscount;
            a.subId = -1;
        }
        SetPayment(a);
    } catch (const rtl::EAbort&) {
    }
}

void TPumpViewLogic::SetLnrPayment()
{
    if (!pump_) return;
    TPaymentArgs a;
    a.paymentType = kPayLnr;
    // The terminal of the deferred card operation the pump keeps.
    a.subId = pump_->Job.UseBonusCard ? pump_->Job.BonusTerminalId : pump_->Job.SavedOpData.TermID;
    a.accountText = accountText_;
    SetPayment(a);
    pump_->RestoreDeferredCardJob();
    UpdateState();
}

}  // namespace pumppanel
