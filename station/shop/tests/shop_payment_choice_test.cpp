// The sale window's payment choice without windows: the offer and its
// order, the entry of the current payment, the shop chooser's numbered
// lines and single entry, and when a choice changes the payment.
#include "station/shop/shop_payment_choice.h"

#include <gtest/gtest.h>

namespace station {
namespace {

// Three cards on terminal 4 that differ in name, payment id and Kind. The offers pick by Kind: 4
// and 8 are taken for the shop, 1 is left out.
TCardPayments Cards()
{
    TCardPayment money;
    money.TermId = 4;
    money.PaymentName = "Visa";
    money.PaymentId = 0x50000003;
    money.Kind = 4;
    TCardPayment lnr = money;
    lnr.PaymentName = "ЛНР-карта";
    lnr.PaymentId = -2;
    lnr.Kind = 8;
    TCardPayment fuel = money;  // a fuel card: not offered in the shop
    fuel.PaymentName = "Топливная";
    fuel.PaymentId = 0x50000002;
    fuel.Kind = 1;
    return {money, lnr, fuel};
}

// Keeps the order of the list, so comparing ids checks both what is offered and in which sequence.
std::vector<std::int32_t> Ids(const std::vector<TPaymentTypeRec>& list)
{
    std::vector<std::int32_t> out;
    for (const auto& r : list) out.push_back(r.PaymentId);
    return out;
}

TEST(ShopPaymentChoice, OfferAndQuery)
{
    const std::vector<std::pair<std::int32_t, std::string>> coupons = {{7, "Талон 100"}};
    // The flag turns the order round: false puts coupon 7 before the cards, true puts it after
    // them. The cards keep their own order, and the fuel card is missing either way.
    EXPECT_EQ(Ids(ShopPaymentOffer(coupons, Cards(), false, nullptr)), (std::vector<std::int32_t>{7, 0x50000003, -2}));
    EXPECT_EQ(Ids(ShopPaymentOffer(coupons, Cards(), true, nullptr)), (std::vector<std::int32_t>{0x50000003, -2, 7}));
    // The condition is present with false and absent with true, so the flag widens the query
    // beyond card coupons.
    EXPECT_NE(ShopCouponOfferQuery(false).find(" AND (IsCard = TRUE)"), std::string::npos);
    EXPECT_EQ(ShopCouponOfferQuery(true).find("IsCard"), std::string::npos);
}

TEST(ShopPaymentChoice, TheRestAfterLnrIsOfferedCardCouponsAndPaymentCards)
{
    TCardPayments cards = Cards();
    // Copied from the first card, so both bank cards inherit terminal 4, which the TermId check
    // below relies on.
    TCardPayment bank = cards[0];
    bank.PaymentName = "Банк";
    bank.PaymentId = 0x50000005;
    bank.Kind = 16;
    TCardPayment bankDsc = bank;
    bankDsc.PaymentName = "Банк со скидкой";
    bankDsc.PaymentId = 0x50000006;
    bankDsc.Kind = 64;
    cards.push_back(bank);
    cards.push_back(bankDsc);
    // Here Kinds 16 and 64 pass while 4, 8 and 1 drop out. The coupon still comes first and
    // carries terminal -1, since it belongs to none.
    const auto rest = ShopRestPaymentOffer({{7, "Карта-талон"}}, cards);
    EXPECT_EQ(Ids(rest), (std::vector<std::int32_t>{7, 0x50000005, 0x50000006})) << "no money or LNR cards";
    EXPECT_EQ(rest[0].TermId, -1);
    EXPECT_EQ(rest[1].TermId, 4);
    EXPECT_NE(ShopRestCouponQuery().find("AND (isCard = TRUE)"), std::string::npos);
}

TEST(ShopPaymentChoice, PreselectAndChange)
{
    // The expected numbers below are positions in this list: 0 coupon, 1 statement, 2 LNR, 3 and 4
    // the same Visa id on terminals 4 and 5.
    std::vector<TPaymentTypeRec> offer;
    AddPaymentTypeRec(offer, "Талон", 1, "", "", -1, 1);
    AddPaymentTypeRec(offer, "Ведомость", 0x20000000, "", "", -1, 2);
    AddCardTermPaymentType(offer, "ЛНР", -2, "", "", 4, 8);
    AddCardTermPaymentType(offer, "Visa", 0x50000003, "", "", 4, 4);
    AddCardTermPaymentType(offer, "Visa 2", 0x50000003, "", "", 5, 4);
    // Coupon 12 finds the general coupon entry with id 1, and statement 0x20000007 finds the entry
    // 0x20000000. Card payments must match in terminal as well: 0x50000003 on terminal 5 gives 4
    // and not 3, and -2 on terminal 9 gives -1. Cash has no entry here.
    static constexpr struct {
        std::int32_t payment, terminal;
        int preselect;
    } cases[] = {{0x20000007, -1, 1}, {-2, 4, 2}, {-2, 9, -1}, {0x50000003, 5, 4}, {12, -1, 0}, {0, -1, -1}};
    for (const auto& c : cases) EXPECT_EQ(ShopPaymentPreselect(offer, c.payment, c.terminal), c.preselect) << c.payment;
    // Equal positions normally mean no change. The entries with ids 0x20000000 and 1 are
    // exceptions, because they stand for a whole kind, and the account or coupon behind them may
    // differ. A position outside the five entries changes nothing.
    EXPECT_FALSE(ShopPaymentChoiceChanges(offer, 3, 3)) << "the current entry again";
    EXPECT_TRUE(ShopPaymentChoiceChanges(offer, 1, 1)) << "the statement entry always asks the account";
    EXPECT_TRUE(ShopPaymentChoiceChanges(offer, 0, 0)) << "the entry with id 1";
    EXPECT_TRUE(ShopPaymentChoiceChanges(offer, 2, 3));
    EXPECT_FALSE(ShopPaymentChoiceChanges(offer, 9, -1));
}

TEST(ShopPaymentChoice, Chooser)
{
    std::vector<TPaymentTypeRec> list;
    for (int i = 1; i <= 10; ++i) AddPaymentTypeRec(list, "Тип " + std::to_string(i), i, "", "", -1, i);
    std::vector<std::string> shown;
    int shownPreselect = -2;
    // Stands in for the window: it records what it was given and answers with position 9, the
    // tenth line.
    auto run = [&](const std::string& caption, const std::vector<std::string>& lines, int preselect) {
        EXPECT_EQ(caption, "Выбор типа оплаты");
        shown = lines;
        shownPreselect = preselect;
        return 9;
    };
    int chosen = -1;
    // 42 lies outside the ten entries, so the window must be given 0, while the position it
    // returns is passed on unchanged.
    ASSERT_TRUE(SelectShopPaymentType(list, 42, chosen, true, "Выбор типа оплаты", run));
    EXPECT_EQ(chosen, 9);
    EXPECT_EQ(shownPreselect, 0) << "a preselect outside the list starts on the first";
    EXPECT_EQ(shown[8], "9: Тип 9");
    EXPECT_EQ(shown[9], "Тип 10") << "the tenth line has no number";
    EXPECT_FALSE(SelectShopPaymentType({}, 0, chosen, true, "Выбор типа оплаты", run));
    const std::vector<TPaymentTypeRec> one(list.begin(), list.begin() + 1);
    // Both are reset so that the checks below cannot pass on values left from the first call:
    // shown stays empty only if run was not called, and chosen must really be set to 0.
    shown.clear();
    chosen = -1;
    ASSERT_TRUE(SelectShopPaymentType(one, 0, chosen, true, "Выбор типа оплаты", run));
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(shown.empty()) << "a single entry is taken without the window";
    // An answer of -1 from the window means nothing was chosen, and the function reports it as
    // false.
    EXPECT_FALSE(SelectShopPaymentType(list, 0, chosen, true, "Выбор типа оплаты",
                                       [](const std::string&, const std::vector<std::string>&, int) { return -1; }));
}

}  // namespace
}  // namespace station
