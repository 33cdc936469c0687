// The sale window's discount rules: who may choose a discount by hand,
// discount barcodes against the stop list and the payment, the payment a
// chosen discount leaves, the line prices and the labels.
#include <gtest/gtest.h>

#include "core/base/runtime/program_options.h"
#include "station/shop/shop_discount_groups.h"

namespace shop_discount_groups_test {

using namespace station;
using rtl::Currency;

// The rows sit on both sides of each edge. 0xFFFF is allowed and 0x10000 is not, -2 is refused
// between the allowed -1 and -3, and 0x7FFFFFFE passes while 0x7FFFFFFF does not.
TEST(ShopDiscountGroups, ManualDiscountByPayment)
{
    const struct {
        std::int32_t payment;
        bool allowed;
    } rows[] = {
        {0, true},           {-3, true},          {-1, true},         {-2, false},
        {5, true},           {0xFFFF, true},      {0x10000, false},   {0x20000000 + 7, false},
        {0x40000012, true},  {0x50000003, true},  {0x7FFFFFFE, true}, {0x7FFFFFFF, false},
    };
    // The payment is streamed as a signed decimal, so a failing row 0x10000 shows up as 65536.
    for (const auto& r : rows) EXPECT_EQ(ManualDiscountAllowed(r.payment), r.allowed) << r.payment;
}

TEST(ShopDiscountGroups, PaymentAfterAChoiceOrAGroup)
{
    // Payments 0 and -3 form a pair: choosing a discount turns 0 into -3, and choosing none turns
    // -3 back into 0. Applying a group gives -3 for both, and also for coupon 12, while 0x50000002
    // comes through both functions unchanged.
    const struct {
        std::int32_t payment;
        bool withDiscount;
        std::int32_t afterChoice;
        std::int32_t afterGroup;
    } rows[] = {
        {0, true, -3, -3},
        {0, false, 0, -3},
        {-3, false, 0, -3},
        {12, true, 12, -3},  // a coupon keeps its payment when chosen, not when a group is applied
        {0x50000002, true, 0x50000002, 0x50000002},
        {0x50000002, false, 0x50000002, 0x50000002},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(PaymentAfterDiscountChoice(r.payment, r.withDiscount), r.afterChoice) << r.payment;
        // PaymentAfterGroupApplied is not told whether a discount was chosen, so rows that differ
        // just in withDiscount must expect the same afterGroup.
        EXPECT_EQ(PaymentAfterGroupApplied(r.payment), r.afterGroup) << r.payment;
    }
    // The first argument must be true. After that either a nonzero number or a nonempty text is
    // enough, as the four calls show: number alone, text alone, neither, and both with the first
    // argument false.
    EXPECT_TRUE(ShortPaymentChoice(true, 1, ""));
    EXPECT_TRUE(ShortPaymentChoice(true, 0, "1234567"));
    EXPECT_FALSE(ShortPaymentChoice(true, 0, ""));
    EXPECT_FALSE(ShortPaymentChoice(false, 1, "1234567"));
}

TEST(ShopDiscountGroups, DiscountBarcodes)
{
    // Card type 6: the value in digits 10 and 11, the card in digits 3 to 9.
    const TDiscountStopList stopList = [](int type, std::int64_t number) {
        // The card digits arrive here as a number, so leading zeros drop out: "0001500" is 1500
        // and falls in the range, "0005000" is 5000 and stays outside it.
        return type == 6 && number >= 1000 && number <= 1999;
    };
    using V = TDiscountBarcodeVerdict;
    // In 9900050001260 the prefix is 99, digits 3 to 9 give card 0005000, digits 10 and 11 give
    // group 12, and digit 12 is the card type 6. Each refused text departs from that form in one
    // way: its length, its prefix, a letter, a value of 00 or another type digit. The stop list is
    // asked before the payment, which is why 9900015000560 is StopListed and not NotAllowed under
    // payment -2.
    const struct {
        const char* name;
        const char* text;
        std::int32_t payment;
        V verdict;
        std::int32_t group;
        const char* card;
    } rows[] = {
        {"group 12 with cash", "9900050001260", 0, V::Apply, 12, "0005000"},
        {"a card payment takes it", "9900050001260", 0x50000002, V::Apply, 12, "0005000"},
        {"refused with LNR", "9900050001260", -2, V::NotAllowed, 12, "0005000"},
        {"refused with a statement", "9900050001260", 0x20000003, V::NotAllowed, 12, "0005000"},
        {"stop-listed even with cash", "9900015000560", 0, V::StopListed, 5, "0001500"},
        {"stop-listed before the payment is asked", "9900015000560", -2, V::StopListed, 5, "0001500"},
        {"value 00 is no discount card", "9900050000060", 0, V::NotDiscountBarcode, 0, ""},
        {"card type 4 is no discount card", "9900050001240", 0, V::NotDiscountBarcode, 0, ""},
        {"twelve digits", "990005000126", 0, V::NotDiscountBarcode, 0, ""},
        {"fourteen digits", "99000500012601", 0, V::NotDiscountBarcode, 0, ""},
        {"not 99", "9800050001260", 0, V::NotDiscountBarcode, 0, ""},
        {"a letter inside", "99000A0001260", 0, V::NotDiscountBarcode, 0, ""},
        {"empty", "", 0, V::NotDiscountBarcode, 0, ""},
    };
    for (const auto& r : rows) {
        const TDiscountBarcode b = JudgeDiscountBarcode(r.text, r.payment, stopList);
        EXPECT_EQ(b.verdict, r.verdict) << r.name;
        // For a text that is no discount barcode just the verdict is compared; the zero group and
        // empty card in those rows are fillers. Refused and stop-listed barcodes still have to
        // report their group and card.
        if (r.verdict == V::NotDiscountBarcode) continue;
        EXPECT_EQ(b.group, r.group) << r.name;
        EXPECT_EQ(b.cardText, r.card) << r.name;
        EXPECT_EQ(b.cardType, 6) << r.name;
    }
    // Without a stop list nothing is stop-listed.
    EXPECT_EQ(JudgeDiscountBarcode("9900015000560", 0, nullptr).verdict, V::Apply);
}

TEST(ShopDiscountGroups, GroupCardsNeedTheirOption)
{
    // Card type 3: a group 1..9 in digit 11, only with the program option.
    const bool was = core::EnableFuelDiscountGroupCards();
    // The option is program-wide state, so the test sets both values itself instead of relying on
    // the one it finds, which is kept in was.
    core::SetProgOpt(0x30100000, false);
    EXPECT_EQ(JudgeDiscountBarcode("9912345678430", 0, nullptr).verdict, TDiscountBarcodeVerdict::NotDiscountBarcode);
    core::SetProgOpt(0x30100000, true);
    // The same text that was refused a moment ago now splits differently from type 6: 99, then
    // eight card digits 12345678, then group 4 in digit 11, then type 3 in digit 12.
    const TDiscountBarcode b = JudgeDiscountBarcode("9912345678430", 0, nullptr);
    EXPECT_EQ(b.verdict, TDiscountBarcodeVerdict::Apply);
    EXPECT_EQ(b.group, 4);
    EXPECT_EQ(b.cardText, "12345678");
    EXPECT_EQ(b.cardType, 3);
    // Puts the option back for the tests that run later in this process. The checks above are
    // EXPECT and not ASSERT, so a failed one does not skip this line.
    core::SetProgOpt(0x30100000, was);
}

TEST(ShopDiscountGroups, PluginAnswers)
{
    // A group comes back just for kind -3 with the flag true. The second row changes the flag
    // alone and the third the kind alone, and each change is enough to lose group 4. The result is
    // an optional, so no group stays distinct from a group numbered 0.
    const struct {
        TShopPluginAnswer answer;
        std::optional<std::int32_t> group;
    } rows[] = {
        {{-3, true, 4, "7788"}, 4},
        {{-3, false, 4, "7788"}, std::nullopt},
        {{0, true, 4, "7788"}, std::nullopt},
        {{-2, true, 4, ""}, std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(PluginDiscountGroup(r.answer), r.group) << r.answer.kind;
}

TEST(ShopDiscountGroups, LinePrices)
{
    // The original price 100 and the current price 95 differ so that a result tells which one was
    // used as the base.
    TSaleLine line;
    line.Code = 7;
    line.OrigPrice = Currency::FromInt(100);
    line.Price = Currency::FromInt(95);
    TSaleLine typed = line;
    // Flag value 4 marks the price as typed by hand; the copy is otherwise equal to line, so a
    // different result can come from the flag alone.
    typed.Flags = 4u;
    // Takes a tenth off ware 7 and leaves other wares alone. From the original 100 it gives 90;
    // starting from the current 95 it would give 85.5, so the expected 90 also proves the base.
    const auto group = [](std::int32_t ware, Currency price) {
        return ware == 7 ? Currency::FromRaw(price.Raw() * 9 / 10) : price;
    };
    TShopClientDiscount percent;
    percent.set = true;
    percent.discount = {data::kDiscountPercent, 5};
    TShopClientDiscount onSum;
    onSum.set = true;
    onSum.discount = {data::kDiscountSumPercent, 5};
    TShopClientDiscount fixed;
    fixed.set = true;
    fixed.discount = {data::kDiscountFixedPrice, 77.5};
    // The rows fix the precedence. A typed price wins over both a group and a client discount, and
    // a group wins over a client discount: 100 becomes 90, not 85.5 with both taken. A client
    // discount counts for coupon 5 and for statement 0x20000004 but not for cash, and a percentage
    // on the sum leaves the line at 100.
    const struct {
        const char* name;
        // A reference, so line and typed must outlive the table and must not be changed before the
        // loop has run.
        const TSaleLine& line;
        bool withGroup;
        TShopClientDiscount client;
        std::int32_t payment;
        bool isReturn;
        Currency price;
    } rows[] = {
        {"a sale at the original price", line, false, {}, 0, false, Currency::FromInt(100)},
        {"a return keeps its price", line, false, {}, 0, true, Currency::FromInt(95)},
        {"a typed price stays", typed, true, percent, 5, false, Currency::FromInt(95)},
        {"the group's price", line, true, {}, -3, false, Currency::FromInt(90)},
        {"the group before a client discount", line, true, percent, 5, false, Currency::FromInt(90)},
        {"a coupon's discount off one unit", line, false, percent, 5, false, Currency::FromInt(95)},
        {"a statement's fixed price", line, false, fixed, 0x20000004, false, Currency::FromDouble(77.5)},
        {"a sum discount stays with the bill", line, false, onSum, 0x20000004, false, Currency::FromInt(100)},
        {"cash takes no client discount", line, false, percent, 0, false, Currency::FromInt(100)},
    };
    for (const auto& r : rows) {
        // Built anew for each row, so a group function set for one row cannot leak into the next;
        // without withGroup the member stays unset.
        TShopLinePricing p;
        if (r.withGroup) p.group = group;
        p.client = r.client;
        p.paymentType = r.payment;
        p.isReturn = r.isReturn;
        EXPECT_EQ(ShopLinePrice(r.line, p), r.price) << r.name;
    }
}

TEST(ShopDiscountGroups, Labels)
{
    // The first string after the payment wins over the second when it is not empty, as the two LNR
    // rows show. A statement and a coupon ignore both: they show a fixed word and put the detail
    // into info. A coupon without a name falls back to its number, so payment 12 gives "12".
    const struct {
        const char* name;
        TShopPaymentLabelInput in;
        const char* payment;
        const char* info;
    } rows[] = {
        {"cash", {0, "", "Наличные", "", ""}, "Наличные", ""},
        {"cash with discount", {-3, "", "Нал со скидкой", "", ""}, "Нал со скидкой", ""},
        {"LNR", {-2, "ЛНР Петрол", "ЛНР", "", ""}, "ЛНР Петрол", ""},
        {"a terminal", {0x50000003, "Банковская карта", "x", "", ""}, "Банковская карта", ""},
        {"LNR without a record", {-2, "", "ЛНР", "", ""}, "ЛНР", ""},
        {"a statement", {0x20000007, "x", "x", "", "Счёт № 7, ООО Ромашка"}, "ВЕДОМОСТЬ", "Счёт № 7, ООО Ромашка"},
        {"a coupon kind", {2, "x", "x", "Талон АИ-95", ""}, "ТАЛОН", "Талон АИ-95"},
        {"a coupon kind without name", {12, "x", "x", "", ""}, "ТАЛОН", "12"},
    };
    for (const auto& r : rows) {
        const TShopPaymentLabels l = ShopPaymentLabels(r.in);
        EXPECT_EQ(l.payment, r.payment) << r.name;
        EXPECT_EQ(l.info, r.info) << r.name;
    }
    // A client's text is shown for coupon 5 and statement 0x20000001, even when a group is set
    // too. Cash ignores it and shows the group. An empty text counts as none, and with no group
    // either the answer is nullopt, which hides the panel and is not the same as an empty label.
    const struct {
        const char* name;
        std::int32_t payment;
        const char* client;
        bool group;
        std::optional<std::string> label;
    } discounts[] = {
        {"a coupon's discount", 5, "скидка: 5%", true, "скидка: 5%"},
        {"a statement's discount", 0x20000001, "скидка: 5%", false, "скидка: 5%"},
        {"an empty client discount gives the group", 0x20000001, "", true, "Групповая скидка 3"},
        {"cash shows the group", -3, "скидка: 5%", true, "Групповая скидка 3"},
        {"nothing hides the panel", 0, "", false, std::nullopt},
    };
    for (const auto& r : discounts)
        EXPECT_EQ(ShopDiscountLabel(r.payment, r.client, r.group, "Групповая скидка 3"), r.label) << r.name;
    TShopClientDiscount none;
    EXPECT_EQ(none.Description(), "");
    // Being set is not enough to count as a discount: 0 percent is still empty.
    TShopClientDiscount zero;
    zero.set = true;
    zero.discount = {data::kDiscountPercent, 0};
    EXPECT_TRUE(zero.Empty());
}

}  // namespace shop_discount_groups_test
