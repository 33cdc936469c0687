// The sale window's keys and texts without a display.
#include "station/shop/ware_sell_window_logic.h"

#include <gtest/gtest.h>

#include <iterator>

namespace station {
namespace {

using A = TShopAction;
using K = TShopKeyCode;
using F = TShopFocus;

// Builds one key press. The number f counts only together with K::F, where 3 means F3; for other
// keys it stays 0.
TShopKey Key(K code, bool shift = false, bool ctrl = false, int f = 0)
{
    TShopKey k;
    k.code = code;
    k.shift = shift;
    k.ctrl = ctrl;
    k.f = f;
    return k;
}

// Sets the four fields that most cases vary and leaves the rest at the defaults of the structure.
// The rows rely on those defaults describing a plain cash sale, with no statement payments,
// discounts or waiting step.
TShopWindowState State(F focus, bool lines, bool busy = false, bool isReturn = false)
{
    TShopWindowState s;
    s.focus = focus;
    s.hasLines = lines;
    s.busy = busy;
    s.isReturn = isReturn;
    return s;
}

TEST(ShopWindowKeys, ActionsByKeyAndState)
{
    // Busy, but waiting for the buyer's money: Enter still leads to the paid sum here, while the
    // next state, busy with an active step, ignores it.
    TShopWindowState awaiting = State(F::Grid, true, true);
    awaiting.awaitingCash = true;
    TShopWindowState active = State(F::Grid, true, true);
    active.currentStepActive = true;
    TShopWindowState typed = State(F::Search, false);
    typed.searchEmpty = false;
    TShopWindowState card = State(F::Grid, true);
    card.cashPayment = false;
    card.cashKind = false;
    // The two flags answer different keys. Enter follows cashKind and Esc follows cashPayment:
    // this card sale accepts at once on Enter, while cash with discount, which keeps cashKind,
    // goes to the paid sum. Both ask to reset the payment on Esc, because cashPayment is false in
    // both.
    TShopWindowState discountCash = State(F::Grid, true);
    discountCash.cashPayment = false;  // cash with discount
    TShopWindowState discounts = State(F::Grid, true);
    discounts.activeDiscounts = true;
    // The states from here on are copies that add one field to an earlier one, so each must be
    // made after its source is complete. A later change to a source reaches only the copies made
    // after it.
    TShopWindowState chosen = discounts;
    chosen.discountChosen = true;
    TShopWindowState discountReturn = chosen;
    discountReturn.isReturn = true;
    TShopWindowState discountBusy = chosen;
    discountBusy.busy = true;
    // Derived from the state awaiting cash, so it is busy too. The offered rest is the only
    // difference, and it alone turns keypad multiply from no action into the choice of payment for
    // the rest.
    TShopWindowState rest = awaiting;
    rest.restPaymentOffered = true;
    TShopWindowState statements = State(F::Grid, true);
    statements.statementPayments = true;
    TShopWindowState statementReturn = statements;
    statementReturn.isReturn = true;
    TShopWindowState statementBusy = statements;
    statementBusy.busy = true;
    struct Row {
        const char* name;
        TShopKey key;
        TShopWindowState state;
        A action;
        // Expected along with the action: the number of the function key for a hot key ware and 0
        // for every other decision, including F3 pressed with Shift or Ctrl.
        int hotKey;
    } rows[] = {
        {"F3 adds the ware of its hot key", Key(K::F, false, false, 3), State(F::Grid, false), A::HotKeyWare, 3},
        {"Shift+F3 does nothing", Key(K::F, true, false, 3), State(F::Grid, false), A::None, 0},
        {"Ctrl+F3 does nothing", Key(K::F, false, true, 3), State(F::Grid, false), A::None, 0},
        {"Enter in the grid of a cash sale moves to the paid sum", Key(K::Enter), State(F::Grid, true), A::FocusPaidSum, 0},
        {"Enter again in the paid sum starts finishing", Key(K::Enter), State(F::PaidSum, true), A::Accept, 0},
        {"Enter in an empty grid starts a line", Key(K::Enter), State(F::Grid, false), A::NewLine, 0},
        {"Enter in a return accepts", Key(K::Enter), State(F::Grid, true, false, true), A::Accept, 0},
        {"Enter of a non-cash sale accepts", Key(K::Enter), card, A::Accept, 0},
        {"Enter while a step waits does nothing", Key(K::Enter), active, A::None, 0},
        {"Enter awaiting cash goes to the paid sum", Key(K::Enter), awaiting, A::FocusPaidSum, 0},
        {"Esc on an empty grid closes", Key(K::Esc), State(F::Grid, false), A::Close, 0},
        {"Esc with lines asks to cancel them", Key(K::Esc), State(F::Grid, true), A::CancelAll, 0},
        {"Esc while busy declines", Key(K::Esc), State(F::Grid, true, true), A::Decline, 0},
        {"Esc with a payment chosen asks to reset it", Key(K::Esc), card, A::AskResetPayment, 0},
        {"Esc in a typed search clears it", Key(K::Esc), typed, A::ClearSearch, 0},
        {"Esc in an empty search closes or asks", Key(K::Esc), State(F::Search, true), A::CloseOrAskCancel, 0},
        {"Enter in the search accepts the found ware", Key(K::Enter), typed, A::Accept, 0},
        {"keypad plus adds one", Key(K::KeypadPlus), State(F::Grid, true), A::IncQuantity, 0},
        {"keypad plus on an empty list starts a line", Key(K::KeypadPlus), State(F::Grid, false), A::NewLine, 0},
        {"keypad minus takes one", Key(K::KeypadMinus), State(F::Grid, true), A::DecQuantity, 0},
        {"keypad minus while busy does nothing", Key(K::KeypadMinus), State(F::Grid, true, true), A::None, 0},
        {"keypad 0 enters the quantity", Key(K::Keypad0), State(F::Grid, true), A::EnterQuantity, 0},
        {"Backspace changes the price", Key(K::Backspace), State(F::Grid, true), A::ChangePrice, 0},
        {"Space starts a line", Key(K::Space), State(F::Grid, true), A::NewLine, 0},
        {"the grave accent opens the barcode entry", Key(K::Grave), State(F::Grid, false), A::BarcodeEntry, 0},
        {"keypad multiply chooses the payment", Key(K::KeypadMultiply), State(F::Grid, true), A::PaymentChoice, 0},
        {"keypad multiply in a return informs", Key(K::KeypadMultiply), State(F::Grid, true, false, true),
         A::ReturnPaymentInfo, 0},
        {"Esc in the paid sum clears it", Key(K::Esc), State(F::PaidSum, true), A::ClearPaidSum, 0},
        {"keypad multiply while busy does nothing", Key(K::KeypadMultiply), awaiting, A::None, 0},
        {"keypad multiply on an LNR bill chooses the rest", Key(K::KeypadMultiply), rest, A::RestPaymentChoice, 0},
        {"keypad divide on an LNR bill chooses the rest", Key(K::KeypadDivide), rest, A::RestPaymentChoice, 0},
        {"keypad divide in an idle sale chooses the statement account", Key(K::KeypadDivide), statements,
         A::StatementChoice, 0},
        {"keypad divide without statement payments does nothing", Key(K::KeypadDivide), State(F::Grid, true), A::None,
         0},
        {"keypad divide in a return informs", Key(K::KeypadDivide), statementReturn, A::ReturnPaymentInfo, 0},
        {"keypad divide while a sale finishes does nothing", Key(K::KeypadDivide), statementBusy, A::None, 0},
        {"Shift+keypad divide is no command", Key(K::KeypadDivide, true), statements, A::None, 0},
        {"Enter of cash with discount moves to the paid sum", Key(K::Enter), discountCash, A::FocusPaidSum, 0},
        {"Esc of cash with discount asks to reset it", Key(K::Esc), discountCash, A::AskResetPayment, 0},
        {"Ctrl+S opens the ware discounts", Key(K::CtrlS, false, true), discounts, A::DiscountChoice, 0},
        {"Ctrl+S without active discounts does nothing", Key(K::CtrlS, false, true), State(F::Grid, true), A::None, 0},
        {"Ctrl+S in a return does nothing", Key(K::CtrlS, false, true), discountReturn, A::None, 0},
        {"Ctrl+S while busy does nothing", Key(K::CtrlS, false, true), discountBusy, A::None, 0},
        {"Ctrl+Shift+S drops the chosen discount", Key(K::CtrlS, true, true), chosen, A::DropDiscount, 0},
        {"Ctrl+Shift+S without one does nothing", Key(K::CtrlS, true, true), discounts, A::None, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The decision is taken from the key and the state passed in and nothing else, so the rows
        // are independent and can stand in any order.
        const TShopKeyDecision d = ShopWindowKey(r.key, r.state);
        EXPECT_EQ(d.action, r.action);
        EXPECT_EQ(d.hotKey, r.hotKey);
    }
}

TEST(ShopWindowKeys, TotalChangeAndCaption)
{
    EXPECT_EQ(ShopTotalText(rtl::Currency::FromInt(134), false), " = 134.00");
    EXPECT_EQ(ShopTotalText(rtl::Currency::FromInt(134), true), " = -134.00");
    // A zero total gets no minus sign, even in a return.
    EXPECT_EQ(ShopTotalText(rtl::Currency(), true), " = 0.00");
    // The change is paid sum less total: 200 - 134 = 66.
    EXPECT_EQ(ShopChangeText(rtl::Currency::FromInt(200), rtl::Currency::FromInt(134), rtl::Currency()), "66.00");
    // The paid sum has to exceed total and fuel together before change is shown. Here 134 + 66 =
    // 200 equals what was paid, so the text stays empty.
    EXPECT_EQ(ShopChangeText(rtl::Currency::FromInt(200), rtl::Currency::FromInt(134), rtl::Currency::FromInt(66)), "")
        << "not above total and sold fuel";
    EXPECT_EQ(ShopWindowCaption(true), "Возврат товара");
    EXPECT_EQ(ShopWindowCaption(false), "Продажа товара");
}


// Every help row runs, in the idle grid of a sale with lines and active
// discounts, the command its key runs there.
TEST(ShopWindowHelp, EachRowRunsItsKeysCommand)
{
    // The expected rows are in display order, since text and action are compared index by index. A
    // new help row needs its entry at the same place.
    struct Row {
        const char* text;
        A action;
    } rows[] = {
        {"- Увеличить на 1 ед.", A::IncQuantity},  {"- Уменьшить на 1 ед.", A::DecQuantity},
        {"- Список товаров", A::NewLine},          {"- Выбор типа оплаты", A::PaymentChoice},
        {"- Выбор ведомости", A::StatementChoice}, {"- Изменение количества", A::EnterQuantity},
        {"- Групповая скидка", A::DiscountChoice},
    };
    // Both flags are needed: without statementPayments the row for the statement account would run
    // no command, and without activeDiscounts neither would the group discount row.
    TShopWindowState s = State(F::Grid, true);
    s.activeDiscounts = true;
    s.statementPayments = true;
    const auto& help = ShopHelpRows();
    // Has to stop the test on a mismatch, because the loop uses the index of the help list in rows
    // and a longer help would read past its end.
    ASSERT_EQ(help.size(), std::size(rows));
    for (std::size_t i = 0; i < help.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        // The texts are C strings, so their characters are compared; a plain equality would
        // compare pointers.
        EXPECT_STREQ(help[i].text, rows[i].text);
        // The key comes from the help row itself and goes through the same decision function as a
        // real key press, so help and keyboard cannot drift apart unnoticed.
        EXPECT_EQ(ShopWindowKey(help[i].key, s).action, rows[i].action);
        // Only the last row carries the group discount mark, which for seven rows is index 6.
        // Adding a row after it would break this.
        EXPECT_EQ(help[i].groupDiscount, i + 1 == help.size());
    }
    // The button names what pressing it will do: "Показать" while the help is hidden and "Скрыть"
    // while it is open. The caption is broken over two lines.
    EXPECT_EQ(ShopHelpButtonText(false), "Показать\r\nсправку");
    EXPECT_EQ(ShopHelpButtonText(true), "Скрыть\r\nсправку");
}

TEST(ShopWindowHelp, TheGroupDiscountRowOnlyWhereCtrlSChooses)
{
    struct Case {
        const char* name;
        // The first case meets every condition, and each of the others changes exactly one input
        // from it, so a failing case points to the condition that is no longer honoured.
        bool busy, isReturn, active, manual, shown;
    } cases[] = {
        {"idle sale, active discounts, manual discount allowed", false, false, true, true, true},
        {"busy", true, false, true, true, false},
        {"return", false, true, true, true, false},
        {"no active discount", false, false, false, true, false},
        {"payment type without a manual discount", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShopWindowState s = State(F::Grid, true, c.busy, c.isReturn);
        s.activeDiscounts = c.active;
        // Whether the payment type allows a manual discount is not part of the window state and is
        // passed separately, so the caller has to work it out first.
        EXPECT_EQ(ShopGroupDiscountHelpShown(s, c.manual), c.shown);
    }
}

}  // namespace
}  // namespace station
