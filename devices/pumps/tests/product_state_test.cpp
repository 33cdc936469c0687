/*
 * Checks how a product's state books sales, picks discounts and payment prices, loads its row and
 * answers property queries. Apart from the accumulator case, the tests build a Station from the
 * test support, take a product, tank or pump from it by number, drive it directly and read back
 * maps, totals and the shared st.data. Where the rows of a table change state, a fresh Station is
 * built per row, so the totals of one row do not leak into the next. Volumes are litres in sales
 * and tanks but millilitres in the order passed to CalcDiscounts. Negative remainders are expected
 * where a product was given no stock before its sales.
 */
#include <gtest/gtest.h>

#include "devices/pumps/tests/forecourt_test_support.h"
#include "platform/rtl/exceptions.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

// Day 45998 is a Sunday, 45999 a Monday.
constexpr int kSunday = 45998;
constexpr int kMonday = 45999;

// The time of day becomes a fraction of the day number: 21:00 is 1260 / 1440 = 0.875, so
// At(kMonday, 21) is 45999.875.
rtl::TDateTime At(int day, int hours, int minutes = 0) { return rtl::TDateTime(day + (hours * 60 + minutes) / 1440.0); }

// Builds a discount with a volume threshold in whole litres. The value is stored in
// ten-thousandths and the hours in seconds, so a value of 2 from 8 to 20 becomes 20000 with a
// window of 28800 to 72000; hours 0 to 24 cover the whole day. In weekDays, 0x7F takes the whole
// week, 0x3F Monday to Saturday and 0x40 Sunday alone.
TPropDiscount Discount(int threshold, double value, int startHour, int endHour, std::uint8_t weekDays, bool allowCards)
{
    TPropDiscount d;
    d.threshold = threshold;
    d.discountType = 1;
    d.discountValue = std::llround(value * 10000);
    d.startSeconds = startHour * 3600;
    d.endSeconds = endHour * 3600;
    // The date range spans both test days with room around them, so dates decide nothing unless a
    // test moves lastDay.
    d.firstDay = kSunday - 10;
    d.lastDay = kMonday + 100;
    d.weekDays = weekDays;
    d.allowCards = allowCards;
    d.thresholdKind = 1;
    return d;
}

// Counts how often the product asks the plug-ins and offers one discount when value is set. With
// value at 0 the list stays empty while the call still counts, so a row can tell "not asked" from
// "asked without an offer".
struct CountingPlugins : IPluginDiscounts {
    int calls = 0;
    double value = 0;
    void QuantityDiscounts(std::int32_t, std::int64_t, Currency, terminals::IDiscountList& list) override
    {
        ++calls;
        if (value) list.AddNew(1, 7, value, nullptr);
    }
};

}  // namespace

// Compares the whole realization map after the sales of a row. Several payment kinds fold into one
// key: 0x2000012A and 0x20000005 both land on 0x20000000, which then holds 10 + 5 = 15 litres.
TEST(ProductStateTest, RealizationMapKeys)
{
    struct Sale_ {
        std::int32_t kind;
        double litres;
    };
    struct Row {
        const char* name;
        std::vector<Sale_> sales;
        // Listed in ascending key order, -3 before -2, because the comparison covers the order of
        // Items() as well as the volumes.
        std::vector<std::pair<std::int32_t, double>> entries;
    } rows[] = {
        {"two list accounts share 0x20000000", {{0x2000012A, 10}, {0x20000005, 5}}, {{0x20000000, 15}}},
        {"overflow booked as cash is cash", {{-1, 2}, {0, 3}}, {{0, 5}}},
        {"discount card kinds keep their own keys", {{-2, 1}, {-3, 2}}, {{-3, 2}, {-2, 1}}},
        {"\"СК\" payments share 0x40000000", {{0x40000001, 1}, {0x4FFFFFFF, 1}}, {{0x40000000, 2}}},
        {"technological kinds are not booked", {{kPayMeasurer, 4}, {kPayCashlessOverflow, 4}}, {}},
        {"a coupon kind is its own key", {{7, 1.5}}, {{7, 1.5}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        TProductState* p = st.Product(1);
        // The last argument is the workstation; 1 is the test's own, whose sales reach
        // RealizationMap().
        for (const Sale_& s : r.sales) p->RegisterSale(Sale(s.litres, s.litres * 50, s.kind), 1);
        std::vector<std::pair<std::int32_t, double>> got;
        for (const auto& [kind, info] : p->RealizationMap().Items()) got.emplace_back(kind, info.volume);
        EXPECT_EQ(got, r.entries);
    }
}

// Unregistering with the same record and workstation must undo the registration: the entry
// disappears instead of staying with zero volume, and the remainder and the cashless total return
// to 0.
TEST(ProductStateTest, SaleAndItsUnregisterRemoveTheEntry)
{
    Station st;
    TProductState* p = st.Product(1);
    TSaleRecord sale = Sale(10, 500, 0x20000005);
    // Expected to travel into the map entry beside the amount. That entry is found under the
    // folded key 0x20000000, not under the sale's own kind.
    sale.extra = 3;
    p->RegisterSale(sale, 1);
    ASSERT_NE(p->RealizationMap().Find(0x20000000), nullptr);
    EXPECT_EQ(p->RealizationMap().Find(0x20000000)->extra, 3);
    EXPECT_EQ(p->RealizationMap().Find(0x20000000)->amount, 500);
    p->UnregisterSale(sale, 1);
    EXPECT_EQ(p->RealizationMap().Count(), 0u);
    EXPECT_EQ(p->Remainder, 0);
    EXPECT_EQ(p->CashlessRealization, 0);
}

// Workstation 1 is the test's own and 3 another one. Cash of kind 0 goes to ownCash or stationCash
// by workstation, while the kind 5 sale adds to neither; the product's remainder falls for all
// three sales.
TEST(ProductStateTest, CashOfAnotherWorkstationGoesToTheStationCash)
{
    Station st;
    TProductState* p = st.Product(1);
    p->RegisterSale(Sale(10, 500, 0), 1);
    p->RegisterSale(Sale(2, 100, 0), 3);
    p->RegisterSale(Sale(2, 100, 5), 3);
    EXPECT_EQ(st.data.ownCash, Currency::FromInt(500));
    EXPECT_EQ(st.data.stationCash, Currency::FromInt(100));
    EXPECT_EQ(p->RealizationMap().Find(0)->volume, 10) << "only this workstation's sales in its map";
    ASSERT_NE(p->MainRealization(), nullptr);
    EXPECT_EQ(p->MainRealization()->Find(0)->volume, 12) << "the main computer sees every workstation";
    p->UnregisterSale(Sale(2, 100, 0), 3);
    EXPECT_EQ(st.data.stationCash, Currency::FromInt(100)) << "a cash sale of kind 0 is not taken back";
    // -(10 + 2 + 2) + 2 = -12: the volume of the returned cash sale is restored although its money
    // is not.
    EXPECT_EQ(p->Remainder, -12);
}

// The allowed fuel classes are the runs of digits of the text: every other
// character separates, a minus sign included; a run beyond the number
// range ends the list with the classes before it.
TEST(ProductStateTest, FuelClassesAreTheDigitRunsOfTheText)
{
    // The expected side is a set, so order and repeats drop out: " 12, 7;x12 -5" has four runs but
    // three classes. In the last row 99999999999 is beyond 2147483647, so the 3 after it is not
    // reached.
    const struct {
        const char* text;
        std::set<std::int32_t> classes;
    } cases[] = {
        {"4,5", {4, 5}},
        {"3;4", {3, 4}},
        {"3-4", {3, 4}},
        {"-5", {5}},
        {" 12, 7;x12 -5", {5, 7, 12}},
        {"", {}},
        {"класс", {}},
        {"2,99999999999,3", {2}},
    };
    for (const auto& c : cases) {
        Station st;
        // The row must be in place before Load(), which reads the classes from it.
        st.data.products[2] = TDataRow{{"ProductName", "ДТ"}, {"FuelClasses", c.text}};
        TProductState* p = st.Product(2);
        p->Load();
        EXPECT_EQ(p->FuelClasses, c.classes) << c.text;
    }
}

// Takes Load() down two paths. Product 2 has a row, and its fields are converted on the way: the
// receipt name is trimmed, the choice letter raised to upper case and the product's own code
// removed from its equivalents. Product 7 is given no row and gets just a placeholder name.
TEST(ProductStateTest, LoadFromProductsRow)
{
    Station st;
    st.data.products[2] =
        TDataRow{{"ProductName", "ДТ"},  {"NameForCheck", "  ДТ-Л  "},  {"ChoiceChar", "d"}, {"SortOrder", 4},
                 {"FuelType", 2},        {"VAT", rtl::Variant::Null()}, {"EcrItemType", 0},  {"EquivCodes", "2, 5;9"},
                 {"FuelClasses", "4,5"}, {"MaxDensity", 0.86}};
    TProductState* known = st.Product(2);
    known->Load();
    EXPECT_EQ(known->ProductName, "ДТ");
    EXPECT_EQ(known->GetProductNameForCheck(), "ДТ-Л");
    EXPECT_EQ(known->ChoiceChar, 'D');
    EXPECT_EQ(known->SortOrder, 4);
    EXPECT_EQ(known->FuelType, TFuelType::FtDiesel);
    EXPECT_FALSE(known->HaveVAT) << "a null VAT field means no VAT";
    EXPECT_EQ(known->EcrItemType, 2) << "0 becomes excisable goods";
    EXPECT_EQ(known->EquivCodes, (std::set<std::int32_t>{5, 9})) << "its own code left out";
    EXPECT_TRUE(known->IsSubstitute(5));
    EXPECT_FALSE(known->IsSubstitute(2));
    EXPECT_EQ(known->GetUnitName(), "л");
    EXPECT_EQ(known->GetProductWithUnitName(), "ДТ, л");

    TProductState* gone = st.Product(7);
    // Cleared first, so that the placeholder must come from Load(); SortOrder gets a value to show
    // that a missing row does not reset it.
    gone->ProductName.clear();
    gone->SortOrder = 3;
    gone->Load();
    EXPECT_EQ(gone->ProductName, "<Удаленный 7>");
    EXPECT_EQ(gone->SortOrder, 3) << "nothing else changes";
}

// A rule holds a payment kind, a type and a value. For kind 5 the type 1 rule with value 0 was
// added first, yet the lookup passes over it and returns the later 200. For type 2 a 0 is a real
// price and is returned. A kind without a rule gives false.
TEST(ProductStateTest, PaymentPriceSkipsAZeroRule)
{
    Station st;
    TProductState* p = st.Product(1);
    p->AddPaymentPrice({5, 1, 0});
    p->AddPaymentPrice({6, 1, 300});
    p->AddPaymentPrice({5, 1, 200});
    p->AddPaymentPrice({7, 2, 0});
    std::uint8_t type = 0;
    std::int64_t value = 0;
    ASSERT_TRUE(p->FindPaymentPrice(5, type, value));
    EXPECT_EQ(value, 200);
    ASSERT_TRUE(p->FindPaymentPrice(7, type, value)) << "a fixed price rule counts even at 0";
    EXPECT_EQ(type, 2);
    EXPECT_FALSE(p->FindPaymentPrice(8, type, value));
}

// Pins the choice made by CalcDiscounts. Among the discounts that fit the weekday, hour and card
// use, the highest threshold reached wins even when a lower one offers more: 2 at 50 l is taken
// over 9 at 20 l. Plug-ins are consulted for orders without a card and win with a better value, 5
// over 2.
TEST(ProductStateTest, QuantityDiscountsOfAnOrder)
{
    struct Row {
        const char* name;
        std::vector<TPropDiscount> discounts;
        double litres;
        rtl::TDateTime time;
        bool card;
        // What the plug-in would offer; the card row sets 5 to show that the offer plays no part
        // there.
        double pluginValue;
        // 255 stands for no discount and goes with a value of 0.
        std::uint8_t type;
        double value;
        int pluginCalls;
    } rows[] = {
        {"60 l at noon on Monday takes the 50 l discount",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kMonday, 12),
         false,
         0,
         1,
         2,
         1},
        {"outside the 50 l window the 20 l one applies",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kMonday, 21),
         false,
         0,
         1,
         1,
         1},
        {"the window end is not inside it",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kMonday, 20),
         false,
         0,
         1,
         1,
         1},
        {"on Sunday the Monday-to-Saturday 50 l discount does not apply",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kSunday, 12),
         false,
         0,
         1,
         1,
         1},
        {"a Sunday-only discount uses bit 6",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x40, false)},
         60,
         At(kSunday, 12),
         false,
         0,
         1,
         2,
         1},
        {"below both thresholds there is none",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         19.99,
         At(kMonday, 12),
         false,
         0,
         255,
         0,
         1},
        {"with a card the 50 l discount that forbids cards is passed over, plug-ins not asked",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kMonday, 12),
         true,
         5,
         1,
         1,
         0},
        {"without a card the better plug-in discount wins",
         {Discount(20, 1, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kMonday, 12),
         false,
         5,
         1,
         5,
         1},
        {"a chosen discount stops the walk at a lower threshold",
         {Discount(20, 9, 0, 24, 0x7F, true), Discount(50, 2, 8, 20, 0x3F, false)},
         60,
         At(kMonday, 12),
         false,
         0,
         1,
         2,
         1},
        {"at the same threshold the later window start wins",
         {Discount(50, 2, 8, 20, 0x7F, false), Discount(50, 3, 10, 20, 0x7F, false)},
         60,
         At(kMonday, 12),
         false,
         0,
         1,
         3,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        CountingPlugins plugins;
        plugins.value = r.pluginValue;
        // Has to be set before the calculation. Without a card the plug-in is expected to be asked
        // once, even for an order below both thresholds.
        st.fc.services.plugins = &plugins;
        TProductState* p = st.Product(1);
        for (const TPropDiscount& d : r.discounts) p->AddPropDiscount(d);
        std::uint8_t type = 0;
        // Starts at a value that no row expects, so CalcDiscounts must write it even when it finds
        // no discount.
        double value = -1;
        // Litres become millilitres: 19.99 l is 19990, and llround keeps a product that lands just
        // under a whole number from being cut. The last argument stays on Monday even in the
        // Sunday rows, so the weekday check follows r.time.
        p->CalcDiscounts(0, r.card, type, value, std::llround(r.litres * 1000), r.time, rtl::TDateTime(kMonday));
        EXPECT_EQ(int(type), int(r.type));
        EXPECT_NEAR(value, r.value, 1e-9);
        EXPECT_EQ(plugins.calls, r.pluginCalls);
    }
}

// At 50.00 a litre the money threshold is 20000 ml: 19990 falls 10 ml short and gets 255, while
// 20000 reaches it exactly and gets 1. The stale discount needs just 10 l, so the 255 also shows
// that it no longer applies.
TEST(ProductStateTest, StaleAndMoneyThresholdDiscounts)
{
    Station st;
    TProductState* p = st.Product(1, 50);
    TPropDiscount stale = Discount(10, 4, 0, 24, 0x7F, true);
    // Day 45995, four days before the Monday passed to CalcDiscounts and so one beyond the limit
    // of three.
    stale.lastDay = kMonday - 4;
    p->AddPropDiscount(stale);
    TPropDiscount money = Discount(1000, 1, 0, 24, 0x7F, true);
    money.thresholdKind = 2;  // 1000.00 buys 20 l at 50.00
    p->AddPropDiscount(money);
    std::uint8_t type = 0;
    double value = 0;
    p->CalcDiscounts(0, false, type, value, 19990, At(kMonday, 12), rtl::TDateTime(kMonday));
    EXPECT_EQ(int(type), 255);
    EXPECT_EQ(p->PropDiscounts().size(), 1u) << "a discount over 3 days past its last day is dropped";
    p->CalcDiscounts(0, false, type, value, 20000, At(kMonday, 12), rtl::TDateTime(kMonday));
    EXPECT_EQ(value, 1);
}

// Fixes the byte layout of the saved realization, then loads it into another product. The base
// items take bytes 0 to 39, Remainder 40 to 47 and Incomings 48 to 55, within 64 bytes in all.
// Moving a field would make data saved earlier load with wrong values.
TEST(ProductStateTest, RealizationStreamBytesAndRoundTrip)
{
    Station st;
    TProductState* p = st.Product(1);
    p->RegisterSale(Sale(2, 100, 0), 1);
    p->Incomings = 0.5;
    rtl::TMemoryStream s;
    p->SaveRealization(s);
    ASSERT_EQ(s.Size(), 64);
    s.Seek(40, rtl::SeekOrigin::Begin);
    EXPECT_EQ(s.ReadDouble(), -2) << "Remainder follows the base items";
    EXPECT_EQ(s.ReadDouble(), 0.5);
    TProductState copy(st.fc, 2);
    // The reads above left the position at 56, and loading has to begin at the first item.
    s.Seek(0, rtl::SeekOrigin::Begin);
    copy.LoadRealization(s);
    EXPECT_EQ(copy.RealizationCost, Currency::FromInt(100));
    EXPECT_EQ(copy.Remainder, -2);
    EXPECT_EQ(copy.Incomings, 0.5);
    // Three bytes are too few for a single double. The load must throw, and Remainder must keep
    // the -2 of the load before.
    rtl::TMemoryStream cut(std::string_view("\x01\x02\x03", 3));
    EXPECT_ANY_THROW(copy.LoadRealization(cut));
    EXPECT_EQ(copy.Remainder, -2);
}

// Changes to the child also reach its parent, so shift ends at 10 - 4 = 6 of money and 0.2 - 0.1 =
// 0.1 l. The last step leaves 0.0004 l in pump, which counts as empty although 6 of money remains:
// IsEmpty goes by volume.
TEST(ProductStateTest, AccumulatorPassesChangesUp)
{
    // Declared before pump, which is given its address, so that the parent outlives the child.
    TAccumulator shift;
    TAccumulator pump(&shift);
    pump.Add(Currency::FromInt(10), 0.2);
    pump.Subtract(Currency::FromInt(4), 0.1);
    EXPECT_EQ(shift.Money(), Currency::FromInt(6));
    EXPECT_DOUBLE_EQ(shift.Volume(), 0.1);
    pump.Subtract(Currency(), 0.0996);
    EXPECT_TRUE(pump.IsEmpty()) << "below half a millilitre";
}

// The 10 l sale leaves 100 + 50 - 10 = 140 in the product's two tanks. The 2 l measurer output
// appears in the pump sum but not in the realization: counted there, it would lift the mass from
// 10 * 0.8 = 8 to 9.6.
TEST(ProductStateTest, PropertySumsOverTanksAndPumps)
{
    Station st;
    TProductState* p = st.Product(1);
    TTank* a = st.Tank(1, 1);
    TTank* b = st.Tank(2, 1);
    st.Product(2);
    st.Tank(3, 2)->Remainder = 1000;  // another product's tank
    TPump* pump = st.Pump(1, 1);
    // Both remainders are assigned before the sale; assigned after it, they would overwrite the 10
    // l it takes off.
    a->Remainder = 100;
    b->Remainder = 50;
    a->WeightedAverageDensity = 0.8;
    pump->RegisterSale(Sale(10, 500, 0), 1);
    pump->RegisterSale(Sale(2, 0, kPayMeasurer), 1);
    struct Row {
        const char* name;
        const char* property;
        std::string expected;
    } rows[] = {
        {"tank remainders of the product", "TSUM:Remainder", "140"},
        {"pump measurer output", "psum:MeasurerOutput", "2"},
        {"mass over the tanks", "RealizationWeight", "8"},
        {"an inner property nobody has", "TSUM:Nonsense", "<UNKNOWN PROP:TSUM:Nonsense>"},
        {"a prefix without a colon is a plain name", "TSUM", "<UNKNOWN PROP:TSUM>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // An unknown property comes back as text and a known one as a number. Rounding to a whole
        // number lets both be compared as strings without noise from the floating-point sum.
        const rtl::Variant v = p->GetPropertyValue(r.property);
        const std::string text =
            rtl::VarIsStr(v) ? v.StrValue() : std::to_string(static_cast<long long>(std::llround(v.FloatValue())));
        EXPECT_EQ(text, r.expected);
    }
}

// Combines the tank's station row with its calibration table, which maps level to volume. Values
// between two points are interpolated: level 500 lies halfway from 0 to 1000 and gives half of
// 10000. Without a table the volume is null rather than 0, so it cannot be taken for an empty
// tank.
TEST(ProductStateTest, TankPropertiesFromItsStationRow)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    st.data.tankStat[1] = TDataRow{{"FinalLevel", 500.0}, {"Density", 0.75}};
    EXPECT_TRUE(t->GetPropertyValue("FullRemainder").IsNull()) << "no calibration table";
    t->SetGradTable({{0, 0}, {1000, 10000}});
    EXPECT_EQ(t->GetPropertyValue("fullfinalremainder").FloatValue(), 5000);
    EXPECT_EQ(t->GetPropertyValue("Density").FloatValue(), 0.75) << "any TankStat field as a number";
    EXPECT_EQ(t->GetPropertyValue("NoSuchField").StrValue(), "<UNKNOWN PROP:NoSuchField>");
}
