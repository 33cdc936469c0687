/*
 * Turns a key press and a snapshot of the sale window's state into one action, and builds the
 * window's texts, without touching a widget or changing any state. ShopWindowKey decides in two
 * stages: a switch on the key for the window as a whole, then a switch on the focused control for
 * keys the first stage leaves by break. A return in the first stage, even with None, ends the
 * decision, so the order of the two switches is the priority between window and control.
 */
#include "station/shop/ware_sell_window_logic.h"

#include <cstdio>

#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace station {

namespace {

std::string Money(rtl::Currency value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value.ToDouble());
    return buffer;
}

TShopKeyDecision Do(TShopAction action, int hotKey = 0) { return {action, hotKey}; }

}  // namespace

TShopKeyDecision ShopWindowKey(const TShopKey& key, const TShopWindowState& s)
{
    using K = TShopKeyCode;
    using A = TShopAction;
    // The window's own keys.
    switch (key.code) {
    case K::F:
        // A function key outside 1 to 11, or one with a modifier, ends here as None and does not
        // reach the focused control.
        if (!key.Modified() && key.f >= 1 && key.f <= 11)
            return Do(A::HotKeyWare, key.f);
        return Do(A::None);
    case K::KeypadMultiply:
        // With a modifier the key goes on to the focused control; no control below takes this key,
        // so the result is None.
        if (key.Modified())
            break;
        if (s.isReturn)
            return Do(s.busy ? A::None : A::ReturnPaymentInfo);
        if (s.busy)
            return Do(s.restPaymentOffered && !s.currentStepActive ? A::RestPaymentChoice : A::None);
        return Do(A::PaymentChoice);
    case K::KeypadDivide:
        if (key.Modified())
            break;
        if (s.isReturn && !s.busy)
            return Do(A::ReturnPaymentInfo);
        if (s.busy)
            return Do(s.restPaymentOffered && !s.currentStepActive ? A::RestPaymentChoice : A::None);
        return Do(s.isReturn || !s.statementPayments ? A::None : A::StatementChoice);
    case K::CtrlS:
        // Dropping a discount looks at discountChosen alone, so it still works when
        // activeDiscounts is false.
        if (s.busy || s.isReturn || key.alt)
            return Do(A::None);
        if (key.shift)
            return Do(s.discountChosen ? A::DropDiscount : A::None);
        return Do(s.activeDiscounts ? A::DiscountChoice : A::None);
    case K::Grave:
        if (!s.busy && s.focus != TShopFocus::BarcodeEntry)
            return Do(A::BarcodeEntry);
        return Do(A::None);
    case K::Enter:
        if (s.focus == TShopFocus::BarcodeEntry)
            break;
        if (s.busy) {
            if (s.currentStepActive)
                return Do(A::None);
            // While cash is awaited the first Enter moves to the paid sum; the next one, with the
            // focus there, accepts.
            if (s.awaitingCash && s.focus != TShopFocus::PaidSum)
                return Do(A::FocusPaidSum);
            return Do(A::Accept);
        }
        // In an idle window the controls' own Enter cases are therefore reached just for a sale
        // with cashKind set.
        if (s.isReturn || !s.cashKind)
            return Do(A::Accept);
        break;  // the control decides
    case K::Esc:
        if (s.focus == TShopFocus::BarcodeEntry)
            break;
        // Comes before the controls' Esc: a payment type other than 0 is offered for reset before
        // Esc can clear a search or close the window.
        if (!s.busy && !s.cashPayment)
            return Do(A::AskResetPayment);
        break;
    default: break;
    }
    // The focused control's keys.
    switch (s.focus) {
    case TShopFocus::Search:
        switch (key.code) {
        case K::Space:
        case K::Insert:
            return Do(s.searchEmpty && !s.busy ? A::NewLine : A::None);
        case K::KeypadPlus: return Do(s.busy ? A::None : A::NewLine);
        case K::Esc:
            if (key.Modified())
                return Do(A::None);
            if (s.busy)
                return Do(A::Decline);
            return Do(s.searchEmpty ? A::CloseOrAskCancel : A::ClearSearch);
        case K::Enter: return Do(key.Modified() || s.busy ? A::None : A::Accept);
        default: return Do(A::None);
        }
    case TShopFocus::PaidSum:
        if (s.busy) {
            if (key.code == K::Enter && !key.Modified())
                return Do(A::Accept);
            if (key.code == K::Esc && !key.Modified())
                return Do(A::Decline);
            return Do(A::None);
        }
        if (key.code == K::Enter)
            return Do(s.hasLines ? A::Accept : A::NewLine);
        if (key.code == K::Esc)
            return Do(A::ClearPaidSum);
        return Do(A::None);
    case TShopFocus::Grid:
        switch (key.code) {
        case K::Backspace: return Do(!s.busy && s.hasLines ? A::ChangePrice : A::None);
        case K::Enter:
            if (s.busy)
                return Do(s.currentStepActive ? A::None : A::Accept);
            if (key.Modified())
                return Do(A::None);
            if (!s.hasLines)
                return Do(A::NewLine);
            // Enter goes to the paid sum first; a second Enter there accepts, since the grid has
            // lines.
            if (!s.isReturn && !s.lnrOrTerminalPayment)
                return Do(A::FocusPaidSum);
            return Do(A::Accept);
        case K::Esc:
            if (s.busy)
                return Do(A::Decline);
            return Do(s.hasLines ? A::CancelAll : A::Close);
        case K::Space:
        case K::Insert: return Do(s.busy ? A::None : A::NewLine);
        case K::Keypad0: return Do(!s.busy && s.hasLines ? A::EnterQuantity : A::None);
        case K::KeypadPlus:
            if (s.busy)
                return Do(A::None);
            return Do(s.hasLines ? A::IncQuantity : A::NewLine);
        case K::KeypadMinus: return Do(!s.busy && s.hasLines ? A::DecQuantity : A::None);
        default: return Do(A::None);
        }
    case TShopFocus::BarcodeEntry: return Do(A::None);
    }
    return Do(A::None);
}

std::string ShopTotalText(rtl::Currency total, bool isReturn)
{
    // A return of 12.5 gives " = -12.50"; a zero return stays " = 0.00" without the minus.
    if (isReturn && total.Raw() > 0)
        return " = -" + Money(total);
    return " = " + Money(total);
}

std::string ShopChangeText(rtl::Currency paid, rtl::Currency total, rtl::Currency soldFuel)
{
    // Paid 1000.00 for wares of 300.00 and fuel of 500.00 gives "200.00"; an exact payment gives
    // an empty text.
    if (paid > total + soldFuel)
        return Money(paid - total - soldFuel);
    return {};
}

std::string SoldFuelText(rtl::Currency soldFuel)
{
    return "Продано топлива на: " +
           rtl::CurrToStrF(soldFuel, rtl::FloatFormat::Currency, rtl::DefaultFormatSettings().currencyDecimals);
}

std::string ShopWindowCaption(bool isReturn) { return isReturn ? "Возврат товара" : "Продажа товара"; }

const std::vector<TShopHelpRow>& ShopHelpRows()
{
    using K = TShopKeyCode;
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<TShopHelpRow> rows = {
        {"- Увеличить на 1 ед.", {K::KeypadPlus}},
        {"- Уменьшить на 1 ед.", {K::KeypadMinus}},
        {"- Список товаров", {K::Space}},
        {"- Выбор типа оплаты", {K::KeypadMultiply}},
        {"- Выбор ведомости", {K::KeypadDivide}},
        {"- Изменение количества", {K::Keypad0}},
        {"- Групповая скидка", {K::CtrlS, 0, false, true}, true},
    };
    return rows;
}

std::string ShopHelpButtonText(bool helpShown) { return helpShown ? "Скрыть\r\nсправку" : "Показать\r\nсправку"; }

bool ShopGroupDiscountHelpShown(const TShopWindowState& state, bool manualDiscountAllowed)
{
    // The three state conditions are those under which ShopWindowKey answers Ctrl+S with
    // DiscountChoice; change both together, or the row would offer a key that does nothing.
    return !state.busy && !state.isReturn && state.activeDiscounts && manualDiscountAllowed;
}

}  // namespace station
