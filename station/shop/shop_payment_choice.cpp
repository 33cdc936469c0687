/*
 * Builds the list of payments the sale window offers, finds the entry of the current payment in it
 * and settles what the operator's answer changes. The query texts select the coupon kinds, and the
 * offer functions turn coupons and card payments into entries. An index into that same list passes
 * from ShopPaymentPreselect through SelectShopPaymentType to ShopPaymentChoiceChanges, so the list
 * must not be reordered in between.
 */
#include "station/shop/shop_payment_choice.h"

namespace station {

std::string ShopCouponOfferQuery(bool couponPaymentEnabled)
{
    std::string sql =
        "SELECT id, name FROM coupons WHERE isHidden = FALSE AND inLiters = FALSE AND (inputByMask IS NULL OR "
        "inputByMask = FALSE)";
    if (!couponPaymentEnabled) sql += " AND (IsCard = TRUE)";
    return sql;
}

std::vector<TPaymentTypeRec> ShopPaymentOffer(const std::vector<std::pair<std::int32_t, std::string>>& coupons,
                                              const TCardPayments& cards, bool terminalsFirst,
                                              db::IDeskConnection* order)
{
    std::vector<TPaymentTypeRec> list;
    auto addCoupons = [&] {
        for (const auto& [id, name] : coupons) AddPaymentTypeRec(list, name, id, "", "", -1, id);
    };
    auto addCards = [&] {
        // The mask is 92: a payment of kind 16 is offered, one of kind 32 is not.
        for (const TCardPayment& c : cards)
            if (c.Kind & kShopOfferKinds) AddCardTermPaymentType(list, c.PaymentName, c.PaymentId, "", "", c.TermId, c.Kind);
    };
    if (terminalsFirst) {
        addCards();
        addCoupons();
    } else {
        addCoupons();
        addCards();
    }
    // Works on the finished list, so it comes last; without a connection the order built above
    // stays.
    if (order) LoadPaymentTypes(list, *order);
    return list;
}

std::string ShopRestCouponQuery()
{
    return "SELECT id, name FROM coupons WHERE (isHidden = FALSE) AND (inLiters = FALSE) AND ((inputByMask IS NULL) "
           "OR (inputByMask = FALSE)) AND (isCard = TRUE)";
}

std::vector<TPaymentTypeRec> ShopRestPaymentOffer(const std::vector<std::pair<std::int32_t, std::string>>& coupons,
                                                  const TCardPayments& cards)
{
    std::vector<TPaymentTypeRec> list;
    for (const auto& [id, name] : coupons) AddPaymentTypeRec(list, name, id, "", "", -1, id);
    // Narrower than the first offer: a payment that has only kind 4 or 8 cannot pay the rest.
    for (const TCardPayment& c : cards)
        if (c.Kind & (16 | 64)) AddCardTermPaymentType(list, c.PaymentName, c.PaymentId, "", "", c.TermId, c.Kind);
    return list;
}

int ShopPaymentPreselect(const std::vector<TPaymentTypeRec>& offer, std::int32_t paymentType, std::int32_t terminal)
{
    auto find = [&](std::int32_t id, std::int32_t term, bool byTerm) {
        for (std::size_t i = 0; i < offer.size(); ++i)
            if (offer[i].PaymentId == id && (!byTerm || offer[i].TermId == term)) return static_cast<int>(i);
        return -1;
    };
    if (paymentType >= 0x20000000 && paymentType <= 0x3FFFFFFF) return find(0x20000000, -1, false);
    // The payment -2 can stand in the list once per terminal, so the terminal must match too; the
    // statement and coupon entries are found by id alone.
    if (paymentType == -2) return find(-2, terminal, true);
    if (paymentType >= 0x40000000 && paymentType <= 0x7FFFFFFE) return find(paymentType, terminal, true);
    // A coupon number such as 5 leads to the entry with id 1. Payment 0 falls in none of the
    // ranges and gives -1.
    if (paymentType >= 1 && paymentType <= 0xFFFF) return find(1, -1, false);
    return -1;
}

bool ShopPaymentChoiceChanges(const std::vector<TPaymentTypeRec>& offer, int chosen, int preselect)
{
    if (chosen < 0 || chosen >= static_cast<int>(offer.size())) return false;
    const std::int32_t id = offer[static_cast<std::size_t>(chosen)].PaymentId;
    // Those two entries each stand for a whole range of payments, so taking the same entry again
    // can still mean another payment.
    return chosen != preselect || id == 0x20000000 || id == 1;
}

bool SelectShopPaymentType(const std::vector<TPaymentTypeRec>& list, int preselect, int& chosen, bool single,
                           const std::string& caption, const TShopChooserRun& run)
{
    if (list.empty()) return false;
    if (list.size() == 1 && single) {
        chosen = 0;
        return true;
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.size(); ++i)
        lines.push_back(i < 9 ? std::to_string(i + 1) + ": " + list[i].Name : list[i].Name);
    // A preselect of -1 or past the end puts the mark on the first line.
    const int at = preselect >= 0 && preselect < static_cast<int>(list.size()) ? preselect : 0;
    // Without a run function the answer is a cancel, and chosen is left as it was.
    const int answer = run ? run(caption, lines, at) : -1;
    if (answer < 0 || answer >= static_cast<int>(list.size())) return false;
    chosen = answer;
    return true;
}

}  // namespace station
