/*
 * Checks how one pump of a test station turns discounts, sums and doses into one another, and what
 * it asks when part of a dose goes back. Each case sets a discount or job fields on the pump,
 * calls one pump method, and reads the result from the job, the discount list or a scripted
 * dialog. Nothing is dispensed: the cases write the job's doses themselves, so the arithmetic
 * stands apart from the run of a job. Quantities are millilitres and the usual price is 50.00 a
 * litre, so 10000 ml cost 500.00 before a discount.
 */
#include <gtest/gtest.h>

#include <deque>

#include "devices/pumps/tests/forecourt_test_support.h"
#include "platform/rtl/exceptions.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

// Plays the operator in the return dialog: each question takes the next entry from the front of
// the queue, and an empty queue answers false and leaves the value untouched, which is a cancelled
// dialog. What the pump proposed is noted before the answer, so a cancelled question is recorded
// too.
struct ScriptedReturn : IReturnAmountDialog {
    std::deque<double> entries;
    std::vector<double> proposals;
    std::vector<TReturnSource> sources;
    std::vector<bool> wholeOnly;
    bool Ask(double& value, bool, double proposal, TReturnSource source, bool whole) override
    {
        proposals.push_back(proposal);
        sources.push_back(source);
        wholeOnly.push_back(whole);
        if (entries.empty()) return false;
        value = entries.front();
        entries.pop_front();
        return true;
    }
};

// Gives -1 when the list has no discount of the class. The number tells "no discount" from a
// discount of 0, which a plain value could not.
double ClassValue(TPump& pump, std::uint8_t cls)
{
    auto d = pump.Job.Discounts->FindByKind(cls, nullptr);
    return d ? d->DiscountValue() : -1;
}

}  // namespace

TEST(PumpDiscountTest, TerminalPriceBelowTheStationPriceBecomesACardDiscount)
{
    // With discount kind 255 the discount is the station price less the terminal price: 50 - 49.9
    // gives 0.1, and 50 - 49.8999 = 0.1001 is booked as 0.1 as well. The row of kind 0 brings its
    // own value, 5, and its price of 0 is ignored.
    struct Row {
        const char* name;
        TOperationDiscount op;
        bool discountCard;
        std::uint8_t cls;
        double value;  // -1: the class holds none
    } rows[] = {
        {"terminal price 0.10 below", {nullptr, 0, 0, 255, 0, 49.9}, false, kDiscountClassCard, 0.1},
        {"terminal price with a fraction of a kopeck",
         {nullptr, 0, 0, 255, 0, 49.8999},
         false,
         kDiscountClassCard,
         0.1},
        {"a discount card goes to class 2", {nullptr, 0, 0, 255, 0, 49.5}, true, kDiscountClassDiscountCard, 0.5},
        {"the operation's own discount kind", {nullptr, 0, 0, 0, 5, 0}, false, kDiscountClassCard, 5},
        {"the station's own price: no discount", {nullptr, 0, 0, 255, 0, 50}, false, kDiscountClassCard, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A station for each row, since a discount left in the job by one row would be found by
        // the next.
        Station st;
        TPump* pump = st.Simple();
        pump->ApplyOperationDiscount(r.op, r.discountCard);
        EXPECT_NEAR(ClassValue(*pump, r.cls), r.value, 1e-9);
        // The last row has no discount at all, so the lookup below would give null for it; the row
        // with its own kind is checked by value only.
        if (r.value > 0 && r.op.discountKind == 255) {
            EXPECT_EQ(pump->Job.Discounts->FindByKind(r.cls, nullptr)->DiscountType(), 1);
            // Ten litres at 50.00 are 500.00 and the discount comes off each litre: 0.5 off gives
            // 495.00.
            EXPECT_EQ(pump->DoseToAmount(10000), Currency::FromDouble(500 - 10 * r.value));
        }
    }
}

TEST(PumpDiscountTest, ClassDiscountOfNoEffect)
{
    Station st;
    TPump* pump = st.Simple();
    pump->StartStage = 1;  // the start runs: a change recomputes the order
    // DoseAmount is left at 0 on purpose: it turns into the order's worth at the first recompute,
    // so a 0 further down proves that none took place.
    pump->Job.Dose = 10000;
    pump->SetDiscount(kDiscountClassCard, 1, 0, true);
    EXPECT_EQ(pump->Job.DoseAmount, 0) << "nothing removed: no recompute";
    EXPECT_EQ(pump->Job.Discounts->Count(), 0);
    pump->SetDiscount(kDiscountClassCard, 1, 2, false);
    // 10 l at 50 - 2 = 48 a litre.
    EXPECT_EQ(pump->Job.DoseAmount, 480);
    EXPECT_EQ(pump->Job.PaidSum, Currency::FromInt(480));
    pump->SetDiscount(kDiscountClassCard, 1, 0, true);
    EXPECT_EQ(pump->Job.Discounts->Count(), 0) << "a kind-1 discount of 0 removes the class's discount";
    // Removing a discount that was there does recompute: the amount returns from 480 to the full
    // 500, unlike the first call, which found nothing to remove.
    EXPECT_EQ(pump->Job.DoseAmount, 500);
    pump->SetDiscount(kDiscountClassCard, 255, 3, false);
    EXPECT_EQ(pump->Job.Discounts->Count(), 0) << "kind 255 does nothing";
}

TEST(PumpDiscountTest, MoneyOrderUnderATimeDiscountSettles)
{
    Station st;
    TPump* pump = st.Simple();
    TProductState* product = st.fc.products.Find(1);
    AddLitreDiscount(*product, 20, 10000);  // 1.00 off per litre from 20 l
    const rtl::TDateTime noon(45999.5);

    // The discount depends on the dose and the dose on the discounted price, so the order has to
    // settle. 1100 / 50 = 22 l passes the threshold, and at 49 the sum buys still more. 990 / 50 =
    // 19.8 l stays below it, although 990 / 49 would be 20.2 l: the full price decides.
    struct Row {
        const char* name;
        double money;
        double discount;
    } rows[] = {
        {"1100.00 buys 22 l at full price: the 20 l discount applies", 1100, 1},
        {"990.00 buys 19.8 l: no discount", 990, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto list = terminals::NewDiscountList(nullptr);
        // The schema discount enters with value 0; CalcDiscountedOrder finds it by its class and
        // fills in the value that fits the sum.
        list->AddNew(1, kDiscountClassSchema, 0, nullptr);
        pump->CalcDiscountedOrder(0, list, noon, Currency::FromDouble(r.money));
        EXPECT_NEAR(list->FindByKind(kDiscountClassSchema, nullptr)->DiscountValue(), r.discount, 1e-9);
        const std::int32_t dose = pump->AmountToDoseEx(list, 0, Currency::FromDouble(r.money));
        EXPECT_FALSE(pump->ApplyDiscount(0, list, noon, dose)) << "settled: the discount fits its own dose";
        // The allowance of 0.50 is the price of one 10 ml step at 50.00 a litre.
        EXPECT_LE(pump->DoseToAmountEx(list, dose), Currency::FromDouble(r.money + 0.5));
    }
    auto plain = terminals::NewDiscountList(nullptr);
    EXPECT_FALSE(pump->CalcDiscountedOrder(0, plain, noon, Currency::FromInt(1100)));
    EXPECT_EQ(plain->Count(), 0) << "without a schema discount nothing is applied";
}

TEST(PumpDiscountTest, CouponReturnAskedUntilItFitsTheNominals)
{
    // 13 of 40 l were not delivered, and the proposal is that rest raised to what the nominals can
    // make: 13 l become 20 with coupons of 10 and 20, and 13 x 50 = 650.00 become 700 with coupons
    // of 100 and 500. The accepted return comes off the dose: 40 - 10 = 30 l, and 100.00 / 50 = 2
    // l leave 38 l. By litres, 1.234 is cut to 1.23 l.
    struct Row {
        const char* name;
        TCouponKindRules rules;
        bool byLitres;
        std::vector<double> entries;
        std::int32_t finalDose;
        std::vector<std::string> boxes;
        std::vector<double> proposals;
    } rows[] = {
        {"litre coupons: 13 l does not fit, 10 l does",
         {true, false, true, true, {10, 20}, 0},
         false,
         {13, 10},
         30000,
         {"Введенное количество не соответствует номиналам талонов.|Ошибка"},
         {20, 20}},
        {"money coupons: 150.00 does not fit, 100.00 returns 2 l",
         {true, false, true, false, {100, 500}, 0},
         false,
         {150, 100},
         38000,
         {"Введенная сумма не соответствует номиналам талонов.|Ошибка"},
         {700, 700}},
        {"whole coupons book the whole dose", {true, true, false, true, {10}, 0}, false, {}, 40000, {}, {}},
        {"by litres: asked once, 10 ml steps", {}, true, {1.234}, 38770, {}, {13}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DialogRecorder dialogs;
        Station st;
        ScriptedReturn dialog;
        dialog.entries.assign(r.entries.begin(), r.entries.end());
        st.fc.services.returnDialog = &dialog;
        // The rules are stored under the kind the job is paid with below; both numbers have to
        // stay the same.
        st.data.coupons[5] = r.rules;
        TPump* pump = st.Simple();
        pump->Job.PaymentKind = 5;
        pump->Job.Dose = 40000;
        pump->Job.FinalDose = 27000;
        EXPECT_TRUE(pump->AdjustCouponDose(r.byLitres));
        EXPECT_EQ(pump->Job.FinalDose, r.finalDose);
        // One box for each entry that was refused, and the question comes again with the same
        // proposal.
        EXPECT_EQ(dialogs.shown, r.boxes);
        EXPECT_EQ(dialog.proposals, r.proposals);
    }
}

// An account payment whose dose was not all dispensed: the operator says
// how much goes back to the account, proposed as the litres not dispensed
// (whole litres with integer account quantities, which the entry keeps to).
TEST(PumpDiscountTest, TheAccountReturnAsksTheUndeliveredLitres)
{
    // 40 - 26.5 = 13.5 l were not dispensed. The booked dose is the whole dose less the answer: 10
    // l back leave 30 l, and 0 back leaves 40 l. A cancelled dialog is not the same as an answer
    // of 0: it keeps the 26.5 l. In whole litres the proposal is cut from 13.5 to 13, which leaves
    // 27 l.
    struct Row {
        const char* name;
        bool integerAccounts;
        std::deque<double> entries;
        double proposal;
        std::int32_t finalDose;
    } rows[] = {
        {"the whole rest returned", false, {13.5}, 13.5, 26500},
        {"less returned: the rest is booked", false, {10}, 13.5, 30000},
        {"nothing returned", false, {0}, 13.5, 40000},
        {"cancelled: the dose stays as dispensed", false, {}, 13.5, 26500},
        {"whole litres only", true, {13}, 13, 27000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard integer(0x20001000, r.integerAccounts);
        Station st;
        ScriptedReturn dialog;
        dialog.entries = r.entries;
        st.fc.services.returnDialog = &dialog;
        TPump* pump = st.Simple();
        pump->Job.PaymentKind = 0x20000005;
        pump->Job.Dose = 40000;
        pump->Job.FinalDose = 26500;
        pump->AskAccountReturn();
        EXPECT_EQ(pump->Job.FinalDose, r.finalDose);
        // Stops the row here when nothing was asked, since the lines below index the first
        // question.
        ASSERT_EQ(dialog.proposals.size(), 1u);
        EXPECT_DOUBLE_EQ(dialog.proposals[0], r.proposal);
        EXPECT_EQ(dialog.sources[0], TReturnSource::Account);
        EXPECT_EQ(dialog.wholeOnly[0], r.integerAccounts);
    }
}

TEST(PumpDiscountTest, DiscountRequestAndFullCalculation)
{
    Station st;
    TPump* pump = st.Simple();
    FakeController c;
    // The quantum is the controller's and has to come out again in the request's item; the 2
    // passed to FillDiscountRequest comes out as the item's rounding method.
    c.quantum = 100;
    pump->SetController(&c);
    auto request = pump->FillDiscountRequest(2);
    ASSERT_EQ(request->Count(), 1);
    auto item = request->Get(0);
    EXPECT_EQ(item->GetItemName(), "АИ-1");
    EXPECT_EQ(item->GetItemCode().IntValue(), 1);
    EXPECT_EQ(item->QuantityFractionQuantum(), 100);
    EXPECT_EQ(item->QuantityRoundMethod(), 2);
    EXPECT_EQ(item->BasePrice(), Currency::FromInt(50));

    pump->SetDiscount(kDiscountClassCard, 1, 2, false);
    terminals::TDiscountCalcResult result;
    // The calculation works from the discount list it is handed: 50 - 2 = 48 a litre, and 10 l
    // cost 480.
    CalcDiscountAmount(*pump, *pump->Job.Discounts, 10000, result);
    EXPECT_EQ(result.DiscountedPrice, Currency::FromInt(48));
    EXPECT_EQ(result.Amount, Currency::FromInt(480));
}

// The dose a sum buys, for every rounding type of the station: its cost is
// never above the sum (a customer asking for 100.00 of diesel at 63.80 paid
// 100.17 for the 1.57 l the usual rounding gave, and one asking for 1.00
// paid for 20 ml); the rounding still settles the volume whenever it stays
// within the sum, and a quantum more than the answer always costs more.
TEST(PumpDiscountTest, TheDoseForASumNeverCostsMoreThanTheSum)
{
    // 100.00 / 63.80 is 1.567 l: 1560 ml cost 99.53 and 1570 ml already 100.17, so each rounding
    // type ends at 1560. In the same way 1.00 buys 10 ml, as 20 ml would cost 1.28, and 0.30 does
    // not pay for the 0.64 of a single 10 ml step, which makes the dose 0.
    struct Row {
        const char* name;
        double price;
        double sum;
        std::int32_t doses[4];  // by rounding type 0..3
    } rows[] = {
        {"100.00 of diesel at 63.80", 63.80, 100, {1560, 1560, 1560, 1560}},
        {"1.00 at 63.80", 63.80, 1, {10, 10, 10, 10}},
        {"an even sum at 50.00", 50.00, 100, {2000, 2000, 2000, 2000}},
        {"1000.00 at 52.30", 52.30, 1000, {19120, 19120, 19120, 19120}},
        {"500.00 at 49.99: 10.0020 l, rounding down either way", 49.99, 500, {10000, 10000, 10000, 10000}},
        {"0.30 at 63.80 buys nothing", 63.80, 0.30, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        st.Product(1, r.price);
        st.Tank(1, 1);
        TPump* pump = st.Pump(1, 1);
        auto list = terminals::NewDiscountList(nullptr);
        const Currency sum = Currency::FromDouble(r.sum);
        // The price and the sum stay the same while the type changes, so a difference between two
        // doses can only come from the rounding.
        for (std::uint8_t type = 0; type < 4; ++type) {
            SCOPED_TRACE(int(type));
            const std::int32_t dose = pump->AmountToDoseEx(list, type, sum);
            EXPECT_EQ(dose, r.doses[type]);
            EXPECT_LE(pump->DoseToAmountEx(list, dose), sum);
        }
    }
    // Every sum from 1.00 to 300.00 in steps of 0.37 at prices with and
    // without a fraction: within the sum for every type; rounding down
    // (type 2) gives what it gave before.
    for (const double price : {63.80, 45.55, 105.00, 37.99}) {
        Station st;
        st.Product(1, price);
        st.Tank(1, 1);
        TPump* pump = st.Pump(1, 1);
        auto list = terminals::NewDiscountList(nullptr);
        // Misses are counted and checked once for a price; a check inside the loop would print a
        // line for each of several thousand doses.
        int over = 0, changed2 = 0, notAQuantum = 0;
        // The raw value holds ten-thousandths: 10000 is 1.00, 3700 is 0.37 and 3000000 is 300.00.
        for (std::int64_t raw = 10000; raw <= 3000000; raw += 3700) {
            const Currency sum = Currency::FromRaw(raw);
            for (std::uint8_t type = 0; type < 4; ++type) {
                const std::int32_t dose = pump->AmountToDoseEx(list, type, sum);
                over += pump->DoseToAmountEx(list, dose) > sum;
                notAQuantum += dose % 10 != 0;
                // The reference for type 2 is the discount list's own quantity calculation with a
                // step of 10 ml, called without the pump.
                if (type == 2) changed2 += dose != list->CalcQuantity(2, pump->GetPrice(), sum, 10);
            }
        }
        EXPECT_EQ(over, 0) << price;
        EXPECT_EQ(changed2, 0) << price;
        EXPECT_EQ(notAQuantum, 0) << price;
    }
}
