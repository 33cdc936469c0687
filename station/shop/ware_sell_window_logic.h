// What the shop sale window decides without its widgets: which action a
// key asks for in the window's state, and the texts of the total and the
// change. The window (station/shop/ui) translates its key events into
// TShopKey and runs the action.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace station {

enum class TShopKeyCode {
    Other,
    F,  // F1..F11 (number in TShopKey::f)
    Enter,
    Esc,
    Space,
    Insert,
    Backspace,
    KeypadPlus,
    KeypadMinus,
    KeypadMultiply,
    KeypadDivide,
    Keypad0,
    Grave,  // "`", "~" and the Cyrillic letters on that key
    CtrlS,  // Ctrl+S, with or without Shift
};

struct TShopKey {
    TShopKeyCode code = TShopKeyCode::Other;
    int f = 0;
    bool shift = false, ctrl = false, alt = false;
    bool Modified() const { return shift || ctrl || alt; }
};

enum class TShopFocus { Grid, Search, PaidSum, BarcodeEntry };

struct TShopWindowState {
    bool busy = false;
    bool currentStepActive = false;  // the running step waits for an event
    bool awaitingCash = false;
    bool isReturn = false;
    bool hasLines = false;
    bool searchEmpty = true;
    bool cashPayment = true;  // payment type 0
    bool cashKind = true;     // cash or cash with discount
    // Shop discounts are on and the discount set has active discounts; a
    // ware discount is chosen.
    bool activeDiscounts = false;
    bool discountChosen = false;
    bool lnrOrTerminalPayment = false;
    // The chain runs with an LNR bill that offers other payments for the
    // rest.
    bool restPaymentOffered = false;
    // Statement payments are allowed ("Разрешить отпуск по ведомостям").
    bool statementPayments = false;
    TShopFocus focus = TShopFocus::Grid;
};

enum class TShopAction {
    None,
    HotKeyWare,       // the ware of function key TShopKeyDecision::hotKey
    Accept,
    Decline,          // the chain's decline while busy
    CancelAll,        // idle: "Отменить %s товаров?" and close
    AskResetPayment,  // "Сбросить тип оплаты?"
    FocusPaidSum,
    NewLine,
    IncQuantity,
    DecQuantity,
    EnterQuantity,
    ChangePrice,
    BarcodeEntry,
    ClearSearch,
    CloseOrAskCancel,  // the search field's Esc with an empty search
    ClearPaidSum,
    Close,
    PaymentChoice,
    StatementChoice,    // the statement account of the sale
    ReturnPaymentInfo,  // "При возврате выбор типа оплаты происходит автоматически..."
    RestPaymentChoice,  // the payment of the rest after LNR
    DiscountChoice,     // the ware discounts window
    DropDiscount,       // the chosen ware discount given up
};

struct TShopKeyDecision {
    TShopAction action = TShopAction::None;
    int hotKey = 0;
};

// The window's key handler first, then the focused control's.
TShopKeyDecision ShopWindowKey(const TShopKey& key, const TShopWindowState& state);

// " = " and the total with two decimals; a return with a positive total
// shows " = -" and the value.
std::string ShopTotalText(rtl::Currency total, bool isReturn);
// The change when the paid sum exceeds the total and the sold fuel; else
// empty.
std::string ShopChangeText(rtl::Currency paid, rtl::Currency total, rtl::Currency soldFuel);
// "Продано топлива на: " and the pump's dose sum in the currency format.
std::string SoldFuelText(rtl::Currency soldFuel);
// "Продажа товара" or "Возврат товара".
std::string ShopWindowCaption(bool isReturn);

// One row of the window's help panel: its label and the key whose command
// a click on it runs (as if pressed in the grid).
struct TShopHelpRow {
    const char* text;
    TShopKey key;
    // The row of the group discount, shown only where Ctrl+S can choose one.
    bool groupDiscount = false;
};
// The rows in the panel's order.
const std::vector<TShopHelpRow>& ShopHelpRows();
// The caption of the button that shows ("Показать\r\nсправку") or hides
// ("Скрыть\r\nсправку") the panel.
std::string ShopHelpButtonText(bool helpShown);
// The group discount's help row: idle, in a sale, with active shop
// discounts and a payment type that allows a manual discount.
bool ShopGroupDiscountHelpShown(const TShopWindowState& state, bool manualDiscountAllowed);

}  // namespace station
