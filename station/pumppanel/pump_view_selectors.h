// The payment selectors of a pump view: the payment type, the card payment,
// the statement account and the product's discount; and the pump number
// selection of a dose transfer. Each is a list the
// operator picks one line of; the rules of what is offered and what a pick
// means live here, the window that shows the list is behind IPaymentSelectors
// (a small Qt dialog in the program, scripted in tests, nothing chosen
// without one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/terminals/shared/payment_order.h"
#include "station/pumppanel/pump_view_aux.h"

namespace pumps {
class ICardTransactions;
class TProductState;
struct TPaymentPrice;
}
namespace station {
class TData;
}

namespace pumppanel {

// One line of a selector: its payment code (or account number, discount
// group) and terminal.
struct TSelectorItem {
    std::int32_t code = 0;
    std::int32_t terminal = -1;
    std::string name;
};

// The rows of the discount choice: with offerNone first "<Без скидки>"
// (group 0, the cleared discount), then the product's discounts by group.
// The given discount (kind and value to four decimals) is preselected only
// with offerNone; otherwise the choice starts on the first row.
struct TDiscountChoiceRow {
    std::int32_t group = 0;
    std::uint8_t type = 0;
    double value = 0;
    std::string text;
};
struct TDiscountChoice {
    std::vector<TDiscountChoiceRow> rows;
    int preselect = 0;
};

class IPaymentSelectors {
public:
    virtual ~IPaymentSelectors() = default;
    // Shows the lines under the caption with the preselected line (or the
    // first); the chosen line's index, -1 when cancelled.
    virtual int Choose(const std::string& caption, const std::vector<std::string>& lines, int preselect)
    {
        return -1;
    }
    // The same for the payment type selector, which stands at its own place
    // (the main window's fuel name).
    virtual int ChoosePaymentType(const std::string& caption, const std::vector<std::string>& lines, int preselect)
    {
        return Choose(caption, lines, preselect);
    }
    // The discount choice: the rows' texts as lines, and a digit key picks
    // the row of its group (DiscountChoiceRowOfDigit), not the line at its
    // position. The chosen row's index, -1 when cancelled.
    virtual int ChooseDiscount(const std::string& caption, const TDiscountChoice& choice)
    {
        std::vector<std::string> lines;
        for (const TDiscountChoiceRow& r : choice.rows) lines.push_back(r.text);
        return Choose(caption, lines, choice.preselect);
    }
    // The lists behind the selectors: the visible coupon kinds (cardOnly:
    // those marked as cards).
    virtual std::vector<TSelectorItem> CouponKinds(bool cardOnly) { return {}; }
    // The station's order of payment types (PaymentTypeListOrder) over the
    // list: numbered and sorted; as collected without one.
    virtual void OrderPaymentTypes(std::vector<terminals::TPaymentTypeRec>& list) {}
    // The statement account windows for a product: 0x20000000 plus the
    // account with the waybill written back, the bare number of the
    // vehicle's account (current: the driver's code), -1 when cancelled.
    virtual std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current, std::string& waybill,
                                                bool vehicle)
    {
        return -1;
    }
    // The pump number selection among the allowed numbers (a dose
    // transfer's target); -1 when cancelled.
    virtual int SelectPumpNo(const TPumpNoSet& allowed) { return -1; }
};

// The lines as the selector shows them: the first nine numbered "N: name"
// (digit keys pick them), the rest bare.
std::vector<std::string> SelectorLines(const std::vector<TSelectorItem>& items);

// A pick among items: none offered -1; a single item taken without asking;
// otherwise the operator's pick of the line (-1 cancelled). terminal gets
// the item's terminal (-1 without).
std::int32_t PickItem(IPaymentSelectors& selectors, const std::string& caption,
                      const std::vector<TSelectorItem>& items, std::int32_t preselect, std::int32_t& terminal);

// The payment type selector's items: the coupon kinds when coupon output
// is allowed and the card payments, the card payments first under the
// option "Помещать терминалы в начало списка выбора типа оплаты", then in
// the station's order. The payment type display names a code by the
// selector line it would have.
std::vector<TSelectorItem> PaymentTypeItems(IPaymentSelectors& selectors, pumps::ICardTransactions& cards);
// Coupon kinds (when coupon output is allowed) and the card payments; the
// chosen payment code or -1.
std::int32_t SelectPaymentType(IPaymentSelectors& selectors, pumps::ICardTransactions& cards,
                               std::int32_t preselect, std::int32_t& terminal);
// Card payments of the ready terminals (discount and payment cards; with a
// discount when asked), leaving one terminal out, and coupon kinds marked
// as cards, placed as the payment type selector's items are.
std::int32_t SelectCardPaymentType(IPaymentSelectors& selectors, pumps::ICardTransactions& cards,
                                   bool withDiscountCards, std::int32_t excludeTerminal, std::int32_t& terminal);
// An account for the product: 0x20000000 | its number with the waybill, or
// -1; without statement payments -1 at once. The vehicle's account of
// two-account booking follows the driver's (current: the driver's code) and
// comes back as its bare number.
std::int32_t SelectStatementPayment(IPaymentSelectors& selectors, std::int32_t productCode, std::int32_t current,
                                    std::string& waybill, bool vehicle);
// The discount choice of the product's discounts (TDiscountChoice above).
TDiscountChoice DiscountChoiceRows(const std::vector<pumps::TPaymentPrice>& discounts, std::uint8_t type,
                                   double value, bool offerNone);
// The row a digit key 1..9 chooses by its group; -1 for none (the row
// without a discount is never chosen by a digit).
int DiscountChoiceRowOfDigit(const TDiscountChoice& choice, int digit);
// One of the product's discounts; false when it has none or nothing was
// chosen.
bool SelectDiscount(IPaymentSelectors& selectors, const pumps::TProductState& product, std::uint8_t& type,
                    double& value, bool offerNone = false);

// The station's coupon kinds for a selector window over the data module;
// a station without the table has none.
std::vector<TSelectorItem> CouponKindItems(station::TData& data, bool cardOnly);
// The list in the station's order of payment types, when it keeps one.
void StationPaymentOrder(station::TData& data, std::vector<terminals::TPaymentTypeRec>& list);

}  // namespace pumppanel
