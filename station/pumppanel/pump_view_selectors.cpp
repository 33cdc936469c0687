/*
 * Turns the coupon kinds, card payments, accounts and discounts offered for an order into lists,
 * and the operator's pick back into a payment code, terminal or discount. Coupon kinds and card
 * payments go through OrderedItems, which filters and orders them, then through PickItem, which
 * asks the operator by way of IPaymentSelectors. Discounts take a similar path through
 * DiscountChoiceRows and SelectDiscount. Nothing is kept between calls: results leave by return
 * value and reference arguments, and -1 or false means nothing was chosen. The last two functions
 * read the coupon kinds and the payment order from the station's database.
 */
#include "station/pumppanel/pump_view_selectors.h"

#include <cmath>

#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/pumps/product_state.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/discount.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace pumppanel {

namespace {

// A terminal the driver manager marks as the outdoor kind (0x20, on the
// terminal's record or its driver's) takes no payment an operator picks.
bool OutdoorTerminal(std::int32_t terminal)
{
    terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
    // Without a driver manager no terminal counts as outdoor, so its card payments stay in the
    // list.
    if (!drivers) return false;
    const terminals::TCardTermDescriptor* d = drivers->FindTerminal(terminal);
    // Either source is enough: the flag on the terminal's own record, or the manager's answer,
    // which is also asked when no record was found.
    return (d && (d->flags & terminals::kTermOutdoor) != 0) || drivers->IsOutdoorTerminal(terminal);
}

// The coupon kinds and card payments as the selector lists them: cards
// first under the option, else the coupon kinds, then in the station's
// order. Cash codes are not offered while cash sales are forbidden; a card
// payment without a kind or of an outdoor terminal is not offered.
std::vector<TSelectorItem> OrderedItems(IPaymentSelectors& selectors, const std::vector<TSelectorItem>& coupons,
                                        const std::vector<pumps::ICardTransactions::TCardPaymentItem>& cards)
{
    std::vector<terminals::TPaymentTypeRec> list;
    const auto addCoupons = [&] {
        // A coupon kind's code serves both as the payment code and as the last argument, and its
        // terminal is -1.
        for (const TSelectorItem& c : coupons) terminals::AddPaymentTypeRec(list, c.name, c.code, "", "", -1, c.code);
    };
    const auto addCards = [&] {
        for (const auto& c : cards) {
            // Drops codes -3 to 0 from the card list only; coupon kinds do not pass this test.
            if (!core::CashPaymentsAllowed() && c.code >= -3 && c.code <= 0) continue;
            if (OutdoorTerminal(c.terminal)) continue;
            terminals::AddCardTermPaymentType(list, c.name, c.code, "", "", c.terminal, c.kind);
        }
    };
    if (core::TerminalsFirstInPaymentList()) {
        addCards();
        addCoupons();
    } else {
        addCoupons();
        addCards();
    }
    // Runs over the joined list, so a station order may mix the two groups; an implementation that
    // leaves the list alone keeps the group order chosen above.
    selectors.OrderPaymentTypes(list);
    std::vector<TSelectorItem> items;
    for (const terminals::TPaymentTypeRec& r : list) items.push_back({r.PaymentId, r.TermId, r.Name});
    return items;
}

}  // namespace

std::vector<std::string> SelectorLines(const std::vector<TSelectorItem>& items)
{
    std::vector<std::string> lines;
    // Lines keep the order of the items, because PickItem uses the chosen line's index directly as
    // the item's index.
    for (std::size_t i = 0; i < items.size(); ++i)
        lines.push_back(i < 9 ? std::to_string(i + 1) + ": " + items[i].name : items[i].name);
    return lines;
}

std::int32_t PickItem(IPaymentSelectors& selectors, const std::string& caption,
                      const std::vector<TSelectorItem>& items, std::int32_t preselect, std::int32_t& terminal)
{
    // Cleared before any return, so a cancelled or empty choice cannot leave the caller with an
    // earlier terminal.
    terminal = -1;
    if (items.empty()) return -1;
    int index = 0;
    if (items.size() > 1) {
        int at = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].code == preselect) {
                at = static_cast<int>(i);
                break;
            }
        index = selectors.ChoosePaymentType(caption, SelectorLines(items), at);
        // An index past the end is treated like a cancel, which also guards the indexing below.
        if (index < 0 || index >= static_cast<int>(items.size())) return -1;
    }
    terminal = items[static_cast<std::size_t>(index)].terminal;
    return items[static_cast<std::size_t>(index)].code;
}

std::vector<TSelectorItem> PaymentTypeItems(IPaymentSelectors& selectors, pumps::ICardTransactions& cards)
{
    std::vector<TSelectorItem> coupons;
    if (core::EnableCouponOutput()) coupons = selectors.CouponKinds(false);
    // ChangePaymentType makes this same card query beforehand, to give up early when coupon output
    // is off and there are no card payments; keep the arguments alike.
    return OrderedItems(selectors, coupons, cards.CardPaymentTypes(false, false, -1));
}

std::int32_t SelectPaymentType(IPaymentSelectors& selectors, pumps::ICardTransactions& cards,
                               std::int32_t preselect, std::int32_t& terminal)
{
    return PickItem(selectors, "Тип оплаты", PaymentTypeItems(selectors, cards), preselect, terminal);
}

std::int32_t SelectCardPaymentType(IPaymentSelectors& selectors, pumps::ICardTransactions& cards,
                                   bool withDiscountCards, std::int32_t excludeTerminal, std::int32_t& terminal)
{
    std::vector<TSelectorItem> coupons;
    if (core::EnableCouponOutput()) coupons = selectors.CouponKinds(true);
    const std::vector<TSelectorItem> items =
        OrderedItems(selectors, coupons, cards.CardPaymentTypes(true, withDiscountCards, excludeTerminal));
    // Preselects a fixed code, not the order's current one; if no item carries it, the choice
    // opens on the first line.
    return PickItem(selectors, "Тип оплаты", items, std::int32_t(0x80000001u), terminal);
}

std::int32_t SelectStatementPayment(IPaymentSelectors& selectors, std::int32_t productCode, std::int32_t current,
                                    std::string& waybill, bool vehicle)
{
    // Returns before the selector is called, so the waybill keeps the caller's text.
    if (!core::EnableAccountOutput()) return -1;
    return selectors.SelectStatementPayment(productCode, current, waybill, vehicle);
}

TDiscountChoice DiscountChoiceRows(const std::vector<pumps::TPaymentPrice>& discounts, std::uint8_t type,
                                   double value, bool offerNone)
{
    TDiscountChoice choice;
    int remembered = -1;
    if (offerNone) {
        TDiscountChoiceRow none;
        // The row keeps its default group 0, which digits 1 to 9 cannot match.
        terminals::ClearDiscount(none.type, none.value);
        none.text = "<Без скидки>";
        choice.rows.push_back(none);
    }
    for (const pumps::TPaymentPrice& d : discounts) {
        // Stored values are in 1/10000: 25000 becomes 2.5. The comparison below rounds both sides
        // back to whole ten-thousandths, so floating-point noise cannot hide a match.
        const double v = static_cast<double>(d.value) / 10000.0;
        choice.rows.push_back(
            {d.kind, d.type, v, std::to_string(d.kind) + ": " + terminals::DiscountDisplayString(d.type, v)});
        // Kind and value matched to four decimals.
        if (d.type == type && std::llround(v * 10000) == std::llround(value * 10000))
            remembered = static_cast<int>(choice.rows.size()) - 1;
    }
    // The remembered index already counts the leading row: with offerNone and a match on the
    // second discount it is 2. If several discounts match, the last one is kept. Without offerNone
    // the match is ignored and row 0 is used.
    choice.preselect = offerNone && remembered >= 0 ? remembered : 0;
    return choice;
}

int DiscountChoiceRowOfDigit(const TDiscountChoice& choice, int digit)
{
    if (digit < 1 || digit > 9) return -1;
    // When several rows share a group, the digit takes the first; groups above 9 cannot be reached
    // by digit.
    for (std::size_t i = 0; i < choice.rows.size(); ++i)
        if (choice.rows[i].group == digit && choice.rows[i].text != "<Без скидки>") return static_cast<int>(i);
    return -1;
}

// On entry type and value describe the discount to preselect, on success the chosen one; when
// false is returned both are unchanged. SetManualDiscount relies on false to leave the order
// alone.
bool SelectDiscount(IPaymentSelectors& selectors, const pumps::TProductState& product, std::uint8_t& type,
                    double& value, bool offerNone)
{
    const auto& discounts = product.PaymentPrices();
    if (discounts.empty()) return false;
    const TDiscountChoice choice = DiscountChoiceRows(discounts, type, value, offerNone);
    const int index = selectors.ChooseDiscount("Выбор скидки", choice);
    if (index < 0 || index >= static_cast<int>(choice.rows.size())) return false;
    type = choice.rows[static_cast<std::size_t>(index)].type;
    value = choice.rows[static_cast<std::size_t>(index)].value;
    return true;
}

std::vector<TSelectorItem> CouponKindItems(station::TData& data, bool cardOnly)
{
    std::vector<TSelectorItem> items;
    db::IDeskConnection& c = data.Connection();
    if (!data::DeskTableExists(c, "coupons")) return items;
    // A NULL IsHidden counts as visible, while a NULL IsCard fails the comparison added below, so
    // an unmarked kind is not listed as a card.
    std::string sql = "select ID, Name from coupons where ((IsHidden = FALSE) or (IsHidden is NULL))";
    if (cardOnly) sql += " and (IsCard = TRUE)";
    const db::TDeskRows rows = c.Query(sql);
    for (const auto& r : rows.Rows)
        if (r.size() >= 2 && !r[0].IsNull()) items.push_back({rtl::VarToInt(r[0]), -1, rtl::VarToStr(r[1])});
    return items;
}

void StationPaymentOrder(station::TData& data, std::vector<terminals::TPaymentTypeRec>& list)
{
    db::IDeskConnection& c = data.Connection();
    // Without the table the list stays exactly as it was collected.
    if (data::DeskTableExists(c, "PaymentTypeListOrder")) terminals::LoadPaymentTypes(list, c);
}

}  // namespace pumppanel
