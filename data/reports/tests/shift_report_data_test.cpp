// The shift report's data rules as tables: the money rows of the station
// and of each workstation, sales grouped by discounted price, the names a
// report prints for workstations, return receipts and purses, payment
// subtype cells, the standard layout's page choice and a tank's surplus or
// shortage.
#include "data/reports/shift_report_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "core/base/money/utils_money.h"
#include "data/reports/shift_report_layouts.h"

namespace {

using rtl::Currency;
using station::reports::TCashRow;
using station::reports::TCashRowOptions;
using station::reports::TOutputSale;

// Takes whole currency units with kopecks as the fraction, so C(0.01) is one kopeck.
Currency C(double v)
{
    return Currency::FromDouble(v);
}

// The card credit is part of the takings, not an addition to them: takings of 2030 with credit of
// 30 leave 2000 for fuel. finalCash is not set here; a test that needs it assigns it afterwards.
data::TShiftMoney Money(double start, double takings, double credit, double deposits, double toBank, double firm)
{
    data::TShiftMoney m;
    m.startRemainder = C(start);
    m.takings = C(takings);
    m.cardCredit = C(credit);
    m.deposits = C(deposits);
    m.toBank = C(toBank);
    m.internalCollection = C(firm);
    return m;
}

// Raw() counts ten-thousandths of a unit, so dividing by 100 gives kopecks: 100 units are 1000000
// raw and print as 10000. The integer division drops anything below a kopeck, which is why
// rounding has a test of its own.
std::string Rows(const std::vector<TCashRow>& rows)
{
    std::string out;
    for (const TCashRow& r : rows)
        out += r.name + "=" + std::to_string(r.sum.Raw() / 100) + ";";
    return out;
}

TEST(StationCashRows, FollowTheOptionsAndTheFigures)
{
    struct Case {
        const char* name;
        data::TShiftMoney money;
        double shop;
        bool shopSupport, deposits;
        const char* rows;  // sums in kopecks
    };
    // The total is start plus takings plus deposits, and the cash passed on is that less the bank
    // and firm sums: 100 + 2030 + 4 = 2134, then 2134 - 500 - 60 = 1574. Fuel is what remains of
    // the takings after shop income and card credit, as in 1000 - 300 = 700. The shop row appears
    // when either the option is on or the income is not zero.
    const Case cases[] = {
        {"fuel only", Money(100, 2000, 0, 0, 500, 60), 0, false, false,
         "Принято по смене=10000;Выручка по НП=200000;Выручка за смену=200000;ИТОГО=210000;Инкассация=50000;"
         "Сдано в фирму=6000;Передано по смене=154000;"},
        {"shop income shown without the option", Money(0, 1000, 0, 0, 0, 0), 300, false, false,
         "Принято по смене=0;Выручка по НП=70000;Выручка по товарам=30000;Выручка за смену=100000;ИТОГО=100000;"
         "Инкассация=0;Сдано в фирму=0;Передано по смене=100000;"},
        {"deposits and card credit", Money(100, 2030, 30, 4, 500, 60), 0, false, true,
         "Принято по смене=10000;Выручка по НП=200000;Выручка за смену=203000;Внесения=400;"
         "В т.ч. за кредитование=3000;ИТОГО=213400;Инкассация=50000;Сдано в фирму=6000;Передано по смене=157400;"},
        {"shop option with no shop income", Money(0, 10, 0, 0, 0, 0), 0, true, false,
         "Принято по смене=0;Выручка по НП=1000;Выручка по товарам=0;Выручка за смену=1000;ИТОГО=1000;"
         "Инкассация=0;Сдано в фирму=0;Передано по смене=1000;"},
    };
    for (const Case& c : cases) {
        TCashRowOptions o;
        o.shopSupport = c.shopSupport;
        o.depositsShown = c.deposits;
        EXPECT_EQ(Rows(station::reports::StationCashRows(c.money, C(c.shop), o)), c.rows) << c.name;
    }
}

TEST(StationCashRows, RoundToTheCurrencyUnit)
{
    // Half a kopeck goes up to 0.01, while 1.2349 goes down to 1.23. Row 1 is the fuel takings,
    // since the opening remainder comes first.
    const auto rows = station::reports::StationCashRows(Money(0.005, 1.2349, 0, 0, 0, 0), Currency(), {});
    EXPECT_EQ(rows[0].sum, C(0.01));
    EXPECT_EQ(rows[1].sum, C(1.23));
}

TEST(WorkstationCashRows, HeadingOnlyWithSeveralWorkstations)
{
    struct Case {
        const char* name;
        // 10000 selects the heading for all workstations together; other numbers are headed one
        // higher than their id, so 1 prints as "РМ №2".
        std::int32_t wsid;
        bool multi, shop;
        double credit;
        std::vector<std::string> names;
    };
    // The shop option alone splits the takings into three rows, as the shop income passed below is
    // zero. The credit row depends on the rounded sum: 0.004 comes to no kopeck and leaves no row,
    // 5 does.
    const Case cases[] = {
        {"single workstation: no heading", 10000, false, false, 0,
         {"Принято по смене, р.", "Выручка, р.", "Инкассация, р.", "Сдано в фирму, р.", "Передано по смене, р."}},
        {"second workstation", 1, true, false, 0,
         {"АРМ", "Принято по смене, р.", "Выручка, р.", "Инкассация, р.", "Сдано в фирму, р.",
          "Передано по смене, р."}},
        {"shop splits the takings", 10000, true, true, 0,
         {"АРМ", "Принято по смене, р.", "Выручка по НП, р.", "Выручка по товарам, р.", "Выручка ИТОГО, р.",
          "Инкассация, р.", "Сдано в фирму, р.", "Передано по смене, р."}},
        {"credit below a kopeck is left out", 0, false, false, 0.004,
         {"Принято по смене, р.", "Выручка, р.", "Инкассация, р.", "Сдано в фирму, р.", "Передано по смене, р."}},
        {"credit shown", 0, false, false, 5,
         {"Принято по смене, р.", "Выручка, р.", "За кредитование, р.", "Инкассация, р.", "Сдано в фирму, р.",
          "Передано по смене, р."}},
    };
    for (const Case& c : cases) {
        TCashRowOptions o;
        o.shopSupport = c.shop;
        const auto rows =
            station::reports::WorkstationCashRows(c.wsid, Money(10, 100, c.credit, 0, 0, 0), Currency(), c.multi, o);
        std::vector<std::string> names;
        for (const auto& r : rows) {
            names.push_back(r.name);
            // Every row, the heading included, carries the workstation id it was asked for.
            EXPECT_EQ(r.wsid, c.wsid) << c.name;
        }
        EXPECT_EQ(names, c.names) << c.name;
        if (c.multi) {
            // The heading row keeps its label in name and the workstation in summ. It is the first
            // row only with several workstations, so the check has to stay behind the multi
            // condition.
            EXPECT_EQ(rows[0].summ, c.wsid == 10000 ? "ВСЕГО" : "РМ №2") << c.name;
        }
    }
}

TEST(WorkstationShiftMoney, AnEarlierShiftBringsOnlyItsFinalCash)
{
    station::reports::TRelayMoneyRow row;
    row.relayId = 7;
    row.money = Money(100, 2000, 0, 0, 500, 60);
    // Agrees with the other figures: 100 + 2000 - 500 - 60 = 1540. Money() leaves this field
    // alone, so it is set by hand.
    row.money.finalCash = C(1540);
    // The second argument is the shift being reported. It equals the row's relayId here, so the
    // figures come back as they are.
    const data::TShiftMoney current = station::reports::WorkstationShiftMoney(row, 7);
    EXPECT_EQ(current.takings, C(2000));
    EXPECT_EQ(current.finalCash, C(1540));
    // The row now belongs to another shift than the one reported. Its closing cash of 1540 becomes
    // the opening remainder and its movements are cleared; keeping them would count the earlier
    // shift's takings again.
    const data::TShiftMoney earlier = station::reports::WorkstationShiftMoney(row, 8);
    EXPECT_EQ(earlier.startRemainder, C(1540));
    EXPECT_EQ(earlier.takings, Currency());
    EXPECT_EQ(earlier.toBank, Currency());
    // With no takings and nothing paid out, the cash handed over equals the remainder brought in.
    EXPECT_EQ(station::reports::CashHandedOver(earlier, true), C(1540));
}

TEST(SalesByPrice, GroupsConsecutiveSalesAtOneDiscountedPrice)
{
    // Percent discounts of 0 and 10 on a price of 50.
    auto sale = [](std::int32_t ws, std::int32_t product, std::int32_t payment, double litres, double discount) {
        TOutputSale s;
        s.wsid = ws;
        s.productCode = product;
        s.paymentType = payment;
        s.amount = litres;
        s.origPrice = C(50);
        s.discountType = data::kDiscountPercent;
        s.discountValue = discount;
        // Ten litres at 50 with 10 percent off cost 450. The cost is kept in step with the price
        // and discount, so the summed cost can be checked below.
        s.cost = C(litres * 50 * (100 - discount) / 100);
        return s;
    };
    struct Case {
        const char* name;
        std::vector<TOutputSale> sales;
        bool onlyPaid;
        std::vector<double> litres;  // per row
    };
    // Only neighbouring sales are joined, so the order of the input decides the rows. A
    // technological sale produces no row but still ends the group: 10 and 5 litres around it stay
    // apart, though their price is the same. With onlyPaid set, the sale of payment type -1 is
    // dropped and the two of type 5 add up to 5 litres.
    const Case cases[] = {
        {"equal prices in a row give one", {sale(0, 1, -1, 10, 0), sale(0, 1, -1, 5, 0)}, false, {15}},
        {"different discounted prices give two", {sale(0, 1, -1, 10, 0), sale(0, 1, -1, 5, 10)}, false, {10, 5}},
        {"another workstation starts a row", {sale(0, 1, -1, 10, 0), sale(1, 1, -1, 5, 0)}, false, {10, 5}},
        {"technological output is left out", {sale(0, 1, data::kMeasurerPayment, 10, 0), sale(0, 1, -1, 5, 0)},
         false, {5}},
        {"cash left out by payment type", {sale(0, 1, -1, 10, 0), sale(0, 1, 5, 3, 0), sale(0, 1, 5, 2, 0)}, true,
         {5}},
        {"a technological row between equal sales ends the row",
         {sale(0, 1, -1, 10, 0), sale(0, 1, data::kMeasurerPayment, 1, 0), sale(0, 1, -1, 5, 0)}, false, {10, 5}},
    };
    for (const Case& c : cases) {
        const auto rows = station::reports::SalesByPrice(c.sales, c.onlyPaid);
        std::vector<double> litres;
        for (const auto& r : rows)
            litres.push_back(r.amount);
        EXPECT_EQ(litres, c.litres) << c.name;
    }
    // The row shows the price after discount, 50 less 10 percent being 45, and the sum of both
    // costs, 450 + 450 = 900.
    const auto rows = station::reports::SalesByPrice({sale(0, 1, -1, 10, 10), sale(0, 1, -1, 10, 10)}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].price, C(45));
    EXPECT_EQ(rows[0].cost, C(900));
}

TEST(ShiftReportNames, WorkstationsReturnsPursesCards)
{
    EXPECT_EQ(station::reports::WorkstationDisplayName(0), "Главное рабочее место");
    // The id is printed as it stands, whereas the heading in WorkstationCashRows shows the id plus
    // one.
    EXPECT_EQ(station::reports::WorkstationDisplayName(3), "Рабочее место №3");
    // Neither 0 nor 21 adds a cash register to the name; type 1 below does.
    EXPECT_EQ(station::reports::WorkstationDisplayNameWithEcr(2, 0), "Рабочее место №2");
    EXPECT_EQ(station::reports::WorkstationDisplayNameWithEcr(2, 21), "Рабочее место №2");
    // Looks only for the text up to the opening quote, so the test does not depend on the
    // register's model name.
    EXPECT_NE(station::reports::WorkstationDisplayNameWithEcr(0, 1).find("Главное рабочее место (ККМ \""),
              std::string::npos);
    struct Return {
        std::int32_t product;
        const char* productName;
        const char* ware;
        std::optional<std::string> wareName;
        const char* shown;
    };
    // A ware code decides first: its name is shown, or the deleted-ware text with the code when
    // the name is nullopt. Without a ware code the product name is used, then "НП" with the
    // product code, and with code 0 the text for several goods.
    const Return returns[] = {
        {2, "АИ-95", "", std::nullopt, "АИ-95"},
        {7, "", "", std::nullopt, "НП7"},
        {0, "", "", std::nullopt, "<Несколько товаров>"},
        {0, "", "1001", std::string("Вода"), "Вода"},
        {0, "", "1001", std::nullopt, "<Удаленный товар 1001>"},
    };
    for (const Return& r : returns)
        EXPECT_EQ(station::reports::ReturnItemDisplayName(r.product, r.productName, r.ware, r.wareName), r.shown);
    auto product = [](std::int32_t code) { return "НП" + std::to_string(code); };
    // Both 0 and 251 mean money, while 250 is still passed to the product look-up; the two
    // neighbouring values pin that limit.
    EXPECT_EQ(station::reports::PurseContentName(0, product), "Деньги");
    EXPECT_EQ(station::reports::PurseContentName(251, product), "Деньги");
    EXPECT_EQ(station::reports::PurseContentName(250, product), "НП250");
    EXPECT_EQ(station::reports::PurseContentName(1, product), "НП1");
    // The two parts are padded with zeros to four and six digits.
    EXPECT_EQ(station::reports::CardNumberText(12, 345), "0012-000345");
}

TEST(PaymentSubtypes, AccumulateSmartCardSalesBySubtypeAndProduct)
{
    station::reports::TPaymentSubtypes s;
    const std::int32_t card = 0x50000005;
    const std::int32_t subtype = 0x01000203;
    // Entries with the same subtype and product add up field by field: sums 100 + 50 = 150,
    // discounts 5 + 1 = 6, volumes 2 + 1 = 3. The two entries left out below carry the same
    // product, so counting either would show in these totals.
    s.Add({card, subtype, 1, C(100), C(5), 2.0});
    s.Add({card, subtype, 1, C(50), C(1), 1.0});
    s.Add({-1, subtype, 1, C(70), C(0), 1.0});    // cash: left out
    s.Add({card, 0, 1, C(70), C(0), 1.0});        // no subtype: left out
    s.Add({5, subtype, 0, C(30), C(2), std::nullopt}, true);  // a shop check, whatever its type
    const auto* fuel = s.Find(subtype, 1);
    ASSERT_NE(fuel, nullptr);
    EXPECT_EQ(fuel->amount, C(150));
    EXPECT_EQ(fuel->discount, C(6));
    EXPECT_EQ(fuel->quantity, 3.0);
    // The main code is the subtype with its low part cleared: 0x01000203 gives 0x01000000.
    EXPECT_EQ(fuel->mainCode, 0x01000000);
    // The shop check was added under product 0, so it forms a column beside the fuel of the same
    // subtype and does not mix with it.
    const auto* shop = s.Find(subtype, 0);
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(shop->quantity.has_value()) << "the shop's column has no volume";
    // The subtype is listed once although two products use it, and the skipped entry with subtype
    // 0 adds none.
    EXPECT_EQ(s.Subtypes(), std::vector<std::int32_t>{subtype});
}

TEST(StandardPageChoice, PrintsThePagesTheOptionsAskFor)
{
    using station::reports::TPageChoiceFacts;
    struct Case {
        const char* name;
        // Filled by position in the cases, so reordering the fields would silently change what
        // they mean. The first three are shop, ware gain and ware groups; the fifth is the VAT
        // option.
        TPageChoiceFacts facts;
        const char* pages;  // '1' printed
    };
    // Character n of the string is page n. Pages 1, 2, 9 and 10 are printed in each case. Page 3
    // is the ware list; with shop and groups on, pages 4 and 5 take its place. In the last case
    // the fifth fact is false, and page 7 is the one missing among 6 to 8.
    const Case cases[] = {
        {"no shop and no ware gain: 1, 2, 9, 10", {}, "1100000011"},
        {"no shop with ware gain adds the ware list", {false, true}, "1110000011"},
        {"shop with groups: groups and payment types instead of the list", {true, false, true}, "1101100011"},
        {"shop without groups: the list", {true, false, false}, "1110000011"},
        {"shop with every option", {true, false, false, true, true, true}, "1110011111"},
        {"VAT option off leaves page 7 out", {true, false, true, true, false, true}, "1101110111"},
    };
    for (const Case& c : cases) {
        const auto pages = station::reports::StandardPageChoice(c.facts);
        std::string got;
        for (bool p : pages)
            got += p ? '1' : '0';
        EXPECT_EQ(got, c.pages) << c.name;
    }
}

TEST(DetailedPageChoice, TheStandardRuleAPageLater)
{
    using station::reports::TPageChoiceFacts;
    struct Case {
        const char* name;
        TPageChoiceFacts facts;
        bool mass;
        const char* pages;
    };
    TPageChoiceFacts shop{true, false, true, true, true, true};
    // A copy that differs from shop in one fact, so the last two cases show the effect of that
    // fact alone.
    TPageChoiceFacts shopWithoutMovement = shop;
    shopWithoutMovement.noWareMovingReport = true;
    // Page 3 is now printed in each case and the ware pages move one on: the list is page 4, and
    // groups with payment types are 5 and 6. Masses drop pages 4 to 9 even with the shop on,
    // unless noWareMovingReport is set, when the choice is the same as without masses.
    const Case cases[] = {
        {"no shop: 1, 2, 3 and 10", {}, false, "1110000001"},
        {"no shop with ware gain", {false, true}, false, "1111000001"},
        {"shop with groups", shop, false, "1110111111"},
        {"masses with the movement sub-report drop the ware pages", shop, true, "1110000001"},
        {"masses without the movement sub-report keep them", shopWithoutMovement, true, "1110111111"},
    };
    for (const Case& c : cases) {
        const auto pages = station::reports::DetailedPageChoice(c.facts, c.mass);
        std::string got;
        for (bool p : pages)
            got += p ? '1' : '0';
        EXPECT_EQ(got, c.pages) << c.name;
    }
}

TEST(TankDeviation, SurplusAndShortageFromOneLitre)
{
    struct Case {
        const char* name;
        double fact, pipe, book;
        bool surplus, shortage;
        double value;
    };
    // The deviation is fact plus pipeline less book: 995 + 10 - 1000 = 5 over. A full litre
    // already counts either way, while 999.01 against 1000 is 0.99 short and gives neither flag. A
    // shortage is reported as a positive figure, 900 against 1000 giving 100.
    const Case cases[] = {
        {"within a litre: neither", 1000.5, 0, 1000, false, false, 0},
        {"just under a litre short: neither", 999.01, 0, 1000, false, false, 0},
        {"a litre over", 1000, 1, 1000, true, false, 1},
        {"pipeline counts", 995, 10, 1000, true, false, 5},
        {"a litre short", 999, 0, 1000, false, true, 1},
        {"large shortage", 900, 0, 1000, false, true, 100},
    };
    for (const Case& c : cases) {
        const auto d = station::reports::TankDeviation(c.fact, c.pipe, c.book);
        EXPECT_EQ(d.hasSurplus, c.surplus) << c.name;
        EXPECT_EQ(d.hasShortage, c.shortage) << c.name;
        // The amount is compared only where its flag is expected, so the table says nothing about
        // the figure left in the other field.
        if (c.surplus) {
            EXPECT_DOUBLE_EQ(d.surplus, c.value) << c.name;
        }
        if (c.shortage) {
            EXPECT_DOUBLE_EQ(d.shortage, c.value) << c.name;
        }
    }
}

}  // namespace
