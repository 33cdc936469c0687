// The payment type choice of the sale window without its windows: the
// offer (money coupon kinds and the card payments of money, money LNR,
// cash and discounted cash cards, in the station's order), the entry of
// the current payment, the shop chooser's rules (numbered lines, a single
// entry taken at once) and whether a choice changes the payment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "station/cards/card_payment_types.h"

namespace db {
class IDeskConnection;
}

namespace station {

inline constexpr std::int32_t kShopOfferKinds = 4 | 8 | 16 | 64;

// The coupon kinds of the offer: money kinds not entered by mask, only
// those marked as cards unless coupon payment is enabled.
std::string ShopCouponOfferQuery(bool couponPaymentEnabled);
// The offer: coupons (id, name) and card payments, card payments first
// when terminalsFirst; ordered by the station's list order when a
// connection is given.
std::vector<TPaymentTypeRec> ShopPaymentOffer(const std::vector<std::pair<std::int32_t, std::string>>& coupons,
                                              const TCardPayments& cards, bool terminalsFirst,
                                              db::IDeskConnection* order);
// The payments of the rest of an LNR bill: the card coupon kinds
// (RestCouponQuery, terminal -1) and the payment cards with and without
// discount of the given terminals, in that order.
std::string ShopRestCouponQuery();
std::vector<TPaymentTypeRec> ShopRestPaymentOffer(const std::vector<std::pair<std::int32_t, std::string>>& coupons,
                                                  const TCardPayments& cards);
// The entry of the current payment: the statement entry for a statement
// payment, the terminal's LNR entry for LNR, the same card entry for a card
// payment, the entry with id 1 for a coupon; -1 for none.
int ShopPaymentPreselect(const std::vector<TPaymentTypeRec>& offer, std::int32_t paymentType, std::int32_t terminal);
// A chosen entry changes the payment unless it is the preselected one
// (the statement entry and the entry with id 1 always do).
bool ShopPaymentChoiceChanges(const std::vector<TPaymentTypeRec>& offer, int chosen, int preselect);

// The shop chooser "Выбор типа оплаты": false for an empty list or a
// cancel; a single entry with single set is taken without the window. run
// shows the lines (the first nine numbered) with the preselected one and
// answers the chosen line, -1 for cancel.
using TShopChooserRun = std::function<int(const std::string& caption, const std::vector<std::string>& lines, int preselect)>;
bool SelectShopPaymentType(const std::vector<TPaymentTypeRec>& list, int preselect, int& chosen, bool single,
                           const std::string& caption, const TShopChooserRun& run);

}  // namespace station
