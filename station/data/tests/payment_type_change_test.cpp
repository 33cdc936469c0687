// The payment type change of a finished sale without its window: the list
// by the options, the coupon kinds a ware sale may not take and their
// return, the manual discount of a cash sale, the statement account, and
// what the change hands back.
#include "station/data/payment_type_change.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace station {
namespace {

// Three kinds: 5 money, 6 litres, 7 money typed by mask.
class ScriptedPorts : public IPaymentChangePorts {
public:
    // The masked kind 7 is added only when the caller asks for it, so a 7 in the change's list
    // shows that the kinds were read with withMasked set.
    std::vector<TPaymentChangeItem> CouponKinds(bool withMasked) override
    {
        ++couponQueries;
        std::vector<TPaymentChangeItem> out = {{5, "Талон 100 р"}, {6, "Талон 10 л"}};
        if (withMasked) out.push_back({7, "Номерной"});
        return out;
    }
    // The first trait is true for the litres kind 6, the second for the masked kind 7. An id
    // outside the three gives nullopt.
    std::optional<TCouponKindTraits> CouponKind(std::int32_t id) override
    {
        if (id == 5) return TCouponKindTraits{false, false};
        if (id == 6) return TCouponKindTraits{true, false};
        if (id == 7) return TCouponKindTraits{false, true};
        return std::nullopt;
    }
    bool ProductHasDiscounts(std::int32_t productCode) override { return productCode == 92; }
    // The run is counted before the answer is looked at, so a cancelled choice counts as well. On
    // a cancel type and value stay as the caller passed them; a chosen discount comes back with
    // type 3.
    bool SelectDiscount(std::int32_t productCode, std::uint8_t& type, double& value) override
    {
        ++discountRuns;
        if (!discountAnswer) return false;
        type = 3;
        value = *discountAnswer;
        return true;
    }
    // A negative account plays an operator who cancels: -1 comes back and the waybill is left
    // alone. Otherwise the account number is put into the low bits of the statement code, so
    // account 12 gives 0x20000000 | 12 = 0x2000000C.
    std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current, std::string& waybill) override
    {
        ++statementRuns;
        statementCurrent = current;
        if (account < 0) return -1;
        waybill = newWaybill;
        return 0x20000000 | account;
    }
    void Error(const std::string& text) override { errors.push_back(text); }

    int couponQueries = 0, discountRuns = 0, statementRuns = 0;
    std::int32_t statementCurrent = 0;
    // Empty means that the choice is cancelled; a held 0.0 is a real answer and takes the discount
    // off.
    std::optional<double> discountAnswer;
    std::int32_t account = -1;
    std::string newWaybill;
    std::vector<std::string> errors;
};

// Switches on the four offers. cashForbidden and cashToNumbered keep their defaults, and the "all
// offered" case, with cash present and kind 7 absent, relies on both being off.
TPaymentChangeOptions AllOn()
{
    TPaymentChangeOptions o;
    o.couponOutput = o.couponPayment = o.accountOutput = o.manualDiscounts = true;
    return o;
}

// Keeps the order of the lines, so comparing the result checks the order as well as the content.
std::vector<std::int32_t> Codes(const TPaymentTypeChange& change)
{
    std::vector<std::int32_t> out;
    for (const auto& item : change.Items()) out.push_back(item.code);
    return out;
}

// Select takes a position in the list and not a code, so the tests translate here. -1 means that
// no line has the code.
int IndexOf(const TPaymentTypeChange& change, std::int32_t code)
{
    const auto& items = change.Items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].code == code) return static_cast<int>(i);
    return -1;
}

TEST(PaymentTypeChangeList, ByOptions)
{
    using Codes_ = std::vector<std::int32_t>;
    // Each later case turns one option of AllOn() round, so a difference from the first list comes
    // from that option alone. The order is part of the expectation: cash, coupon kinds,
    // statements. The list is read straight after construction, without a Begin.
    static const struct {
        const char* name;
        TPaymentChangeOptions options;
        Codes_ codes;
    } cases[] = {
        {"all offered", AllOn(), {0, 5, 6, 0x20000000}},
        {"cash forbidden", [] { auto o = AllOn(); o.cashForbidden = true; return o; }(), {5, 6, 0x20000000}},
        {"no coupon output", [] { auto o = AllOn(); o.couponOutput = false; return o; }(), {0, 0x20000000}},
        {"no statements", [] { auto o = AllOn(); o.accountOutput = false; return o; }(), {0, 5, 6}},
        {"numbered coupons from cash", [] { auto o = AllOn(); o.cashToNumbered = true; return o; }(),
         {0, 5, 6, 7, 0x20000000}},
    };
    for (const auto& c : cases) {
        ScriptedPorts ports;
        TPaymentTypeChange change(ports, c.options);
        EXPECT_EQ(Codes(change), c.codes) << c.name;
        EXPECT_EQ(change.Items().front().name, c.options.cashForbidden ? "Талон 100 р" : "Наличные") << c.name;
    }
}

TEST(PaymentTypeChangeList, NumberedCouponsOnlyAfterACashSale)
{
    ScriptedPorts ports;
    auto options = AllOn();
    options.cashToNumbered = true;
    TPaymentTypeChange change(ports, options);
    TPaymentChangeArgs coupon;
    coupon.code = 5;
    // Begin tells the object that the old sale was paid by coupon 5, and a cancelled Finish does
    // not undo that: the Rebuild that follows leaves kind 7 out although cashToNumbered is on.
    change.Begin(coupon);
    change.Finish(false, coupon);
    // The list is kept; a refresh after a change from a coupon sale reads
    // the kinds without the numbered one.
    change.Rebuild();
    EXPECT_EQ(Codes(change), (std::vector<std::int32_t>{0, 5, 6, 0x20000000}));
}

TEST(PaymentTypeChangeSelection, OldCodeSelectsItsLine)
{
    static constexpr struct {
        std::int32_t old;
        std::int32_t selects;  // the code of the selected line, 1: none
    } cases[] = {{0, 0}, {-3, 0}, {6, 6}, {0x20000005, 0x20000000}, {0x30000005, 0x20000000},
                 {-2, 1}, {0x50000003, 1}};
    for (const auto& c : cases) {
        ScriptedPorts ports;
        TPaymentTypeChange change(ports, AllOn());
        TPaymentChangeArgs args;
        args.code = c.old;
        args.productCode = 92;
        change.Begin(args);
        const int at = change.Selected();
        // A negative position has to be caught before it is cast to an index.
        EXPECT_EQ(at < 0 ? 1 : change.Items()[static_cast<std::size_t>(at)].code, c.selects) << c.old;
        change.Finish(false, args);
    }
}

TEST(PaymentTypeChangeWareSale, CouponKindsLeftOutAndPutBack)
{
    // Kind 6, counted in litres, is left out in both cases; kind 5 stays only while coupon payment
    // is on. Cash and the statement line are not touched.
    static const struct {
        const char* name;
        bool couponPayment;
        std::vector<std::int32_t> during;
    } cases[] = {
        {"money coupons without mask stay", true, {0, 5, 0x20000000}},
        {"coupon payment off: none", false, {0, 0x20000000}},
    };
    for (const auto& c : cases) {
        ScriptedPorts ports;
        auto options = AllOn();
        options.couponPayment = c.couponPayment;
        TPaymentTypeChange change(ports, options);
        TPaymentChangeArgs args;
        args.wareSale = true;
        change.Begin(args);
        EXPECT_EQ(Codes(change), c.during) << c.name;
        EXPECT_FALSE(change.DiscountShown()) << c.name;
        change.Finish(false, args);
        // A cancelled Finish has to restore the list in its old order as well. Otherwise the kinds
        // would still be missing when the same object is used for a fuel sale.
        EXPECT_EQ(Codes(change), (std::vector<std::int32_t>{0, 5, 6, 0x20000000})) << c.name;
    }
}

TEST(PaymentTypeChangeWareSale, PutBackWhenTheWindowThrows)
{
    ScriptedPorts ports;
    TPaymentTypeChange change(ports, AllOn());
    TPaymentChangeArgs args;
    args.wareSale = true;
    // Change does the work of Begin and Finish around the callback, and an exception passes
    // through it to the caller. The list checked below shows that the put-back does not depend on
    // a normal return. The lambda needs its written bool, because a body that only throws would be
    // deduced as void.
    EXPECT_THROW(change.Change(args, []() -> bool { throw std::runtime_error("window"); }), std::runtime_error);
    EXPECT_EQ(Codes(change), (std::vector<std::int32_t>{0, 5, 6, 0x20000000}));
}

TEST(PaymentTypeChangeAccept, NothingSelectedKeepsTheWindow)
{
    ScriptedPorts ports;
    TPaymentTypeChange change(ports, AllOn());
    TPaymentChangeArgs args;
    args.code = -2;  // LNR is not on the list
    change.Begin(args);
    // With no line selected Accept reports one error and refuses. Finish(false) then answers that
    // nothing changed, and the old code -2 stays in args.
    EXPECT_FALSE(change.Accept());
    EXPECT_EQ(ports.errors, std::vector<std::string>{"Не выбран тип оплаты"});
    EXPECT_FALSE(change.Finish(false, args));
    EXPECT_EQ(args.code, -2);
}

// From the old sale to the chosen line (and the discount the operator
// chose), what the change returns.
TEST(PaymentTypeChangeResult, CodeDiscountAndWaybill)
{
    // Cash to cash is no change, while a -3 sale accepted again counts as changed though its code
    // stays -3. For a statement both code and waybill count: account 12 with ПЛ-1 again is
    // unchanged, with ПЛ-2 it is changed. The waybill comes back trimmed, and a sale moved from a
    // statement to cash keeps its old one.
    static const struct {
        const char* name;
        std::int32_t old;
        double oldDiscount;  // percent of a -3 sale
        std::int32_t line;
        std::optional<double> discount;  // the operator's choice, none: not asked
        std::int32_t account;
        const char* oldWaybill;
        const char* newWaybill;
        bool changed;
        std::int32_t code;
        const char* waybill;
    } cases[] = {
        {"cash to coupon", 0, 0, 5, {}, -1, "", "", true, 5, ""},
        {"cash to cash unchanged", 0, 0, 0, {}, -1, "", "", false, 0, ""},
        {"cash given a discount", 0, 0, 0, 5.0, -1, "", "", true, -3, ""},
        {"discount removed", -3, 5.0, 0, 0.0, -1, "", "", true, 0, ""},
        {"discounted sale kept discounted", -3, 5.0, 0, {}, -1, "", "", true, -3, ""},
        {"discount dropped with a coupon", -3, 5.0, 6, {}, -1, "", "", true, 6, ""},
        {"cash to statement", 0, 0, 0x20000000, {}, 12, "", " ПЛ-1 ", true, 0x2000000C, "ПЛ-1"},
        {"same account, same waybill", 0x2000000C, 0, 0x20000000, {}, 12, "ПЛ-1", "ПЛ-1", false, 0x2000000C,
         "ПЛ-1"},
        {"same account, new waybill", 0x2000000C, 0, 0x20000000, {}, 12, "ПЛ-1", "ПЛ-2", true, 0x2000000C, "ПЛ-2"},
        {"statement to cash", 0x2000000C, 0, 0, {}, -1, "ПЛ-1", "", true, 0, "ПЛ-1"},
    };
    for (const auto& c : cases) {
        ScriptedPorts ports;
        ports.account = c.account;
        ports.newWaybill = c.newWaybill;
        ports.discountAnswer = c.discount;
        TPaymentTypeChange change(ports, AllOn());
        TPaymentChangeArgs args;
        args.code = c.old;
        args.productCode = 92;
        args.waybill = c.oldWaybill;
        if (c.old == -3) {
            args.discountType = 3;
            args.discountValue = c.oldDiscount;
        }
        // The lambda plays the operator at the window: the line comes first, because the discount
        // button belongs to the cash line, then the discount, then Accept, whose answer Change
        // takes as the window's result.
        const bool changed = change.Change(args, [&] {
            change.Select(IndexOf(change, c.line));
            // A row with 0.0 holds a value and so goes through the button; an empty optional skips
            // it.
            if (c.discount) {
                EXPECT_TRUE(change.DiscountShown()) << c.name;
                change.ChooseDiscount();
            }
            return change.Accept();
        });
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_EQ(args.code, c.code) << c.name;
        EXPECT_EQ(args.waybill, c.waybill) << c.name;
        const bool discounted = args.code == -3;
        // The discount value has to follow the code: when the -3 sale with 5 percent moves to
        // coupon 6, discountValue must come back as 0.
        EXPECT_EQ(args.discountValue != 0, discounted) << c.name;
    }
}

TEST(PaymentTypeChangeAccept, StatementCancelledKeepsTheWindow)
{
    ScriptedPorts ports;
    TPaymentTypeChange change(ports, AllOn());
    TPaymentChangeArgs args;
    args.code = 0x20000007;
    // Begin selects the statement line from the old code. Accept then asks the port, handing it
    // the whole code 0x20000007 and not just the account 7, and because the scripted account is
    // still -1, a cancel, it returns false.
    change.Begin(args);
    EXPECT_FALSE(change.Accept());
    EXPECT_EQ(ports.statementRuns, 1);
    EXPECT_EQ(ports.statementCurrent, 0x20000007);
    EXPECT_FALSE(change.Finish(false, args));
}

TEST(PaymentTypeChangeDiscount, ButtonOnlyForCashOfAProductWithDiscounts)
{
    // The button needs three things together: the manual option, a product with discounts and the
    // cash line. Each case after the first takes one of them away.
    static constexpr struct {
        std::int32_t product;
        bool manualOption;
        std::int32_t line;
        bool shown;
    } cases[] = {{92, true, 0, true}, {92, true, 5, false}, {95, true, 0, false}, {92, false, 0, false}};
    for (const auto& c : cases) {
        ScriptedPorts ports;
        auto options = AllOn();
        options.manualDiscounts = c.manualOption;
        TPaymentTypeChange change(ports, options);
        TPaymentChangeArgs args;
        args.productCode = c.product;
        change.Begin(args);
        change.Select(IndexOf(change, c.line));
        EXPECT_EQ(change.DiscountShown(), c.shown) << c.product << " " << c.line;
        // Called for a hidden button too: it then has to return without reaching the port, so
        // discountRuns stays 0.
        change.ChooseDiscount();
        EXPECT_EQ(ports.discountRuns, c.shown ? 1 : 0);
        change.Finish(false, args);
    }
}

TEST(PaymentTypeChangeDiscount, Caption)
{
    ScriptedPorts ports;
    ports.discountAnswer = 2.5;
    TPaymentTypeChange change(ports, AllOn());
    TPaymentChangeArgs args;
    args.productCode = 92;
    change.Begin(args);
    EXPECT_EQ(change.DiscountCaption(), "Скидка: нет");
    change.ChooseDiscount();
    // The format of the number is left open. Only the prefix and the absence of "нет" are fixed;
    // rfind from position 0 tests the start of the string.
    EXPECT_NE(change.DiscountCaption(), "Скидка: нет");
    EXPECT_EQ(change.DiscountCaption().rfind("Скидка: ", 0), 0u);
}

}  // namespace
}  // namespace station
