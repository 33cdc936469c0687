// A pump view's order around its start on a demo station: a new price
// recomputes the free order, the start issues the lottery ticket and takes
// the buyer data, output into the measuring can sells nothing, and a
// discount card order asks the plug-ins for a cumulative discount.
#include <gtest/gtest.h>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/variant_convert.h"
#include "station/pumppanel/pump_view_cards.h"
#include "station/pumppanel/pump_view_gauges.h"
#include "station/pumppanel/pump_view_info.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using namespace pumppanel;
using pumppanel::testing::DemoRun;
using pumppanel::testing::RecordingUi;

// The station's lottery and buyer data as the test sets them, over the real
// data module.
class LotteryStation : public TDataViewStation {
public:
    using TDataViewStation::TDataViewStation;
    // Arguments of one ticket request, kept as they came. The volume is in thousandths of the
    // entered dose, so a dose of 2 arrives as 2000, and the cost is the raw integer of a currency
    // value.
    struct TTicketCall {
        std::int32_t productCode, paymentType;
        std::int64_t cost;
        std::int32_t ml;
    };
    std::vector<TTicketCall> tickets;
    std::int32_t nextTicket = 17;
    // asksBuyer decides whether the view has to ask for buyer data; buyerConfirmed is the answer
    // the dialog gives. With the defaults an order starts without a dialog.
    bool asksBuyer = false, buyerConfirmed = true;
    int buyerDialogs = 0;
    std::int32_t IssueLotteryTicket(std::int32_t productCode, std::int32_t paymentType, std::int64_t cost,
                                    std::int32_t ml) override
    {
        tickets.push_back({productCode, paymentType, cost, ml});
        return nextTicket;
    }
    // Sets the name and leaves the contact alone, so the contact in a job tells whether the dialog
    // has run.
    void CurrentBuyer(pumps::TBuyer& buyer) override { buyer.name = "Покупатель по умолчанию"; }
    bool AsksBuyerData() override { return asksBuyer; }
    // The contact is written even when the dialog is then declined, so the caller has to go by the
    // result and not by whether the buyer changed.
    bool EnterBuyerData(pumps::TBuyer& buyer) override
    {
        ++buyerDialogs;
        buyer.contact = "client@example.org";
        return buyerConfirmed;
    }
};

// Plug-ins that answer the cumulative discount as told.
class CumulativeCards : public TDataViewCards {
public:
    using TDataViewCards::TDataViewCards;
    std::vector<TCumulativeRequest> asked;
    bool answers = false;
    std::uint8_t type = 1;
    double value = 0;
    // The request is recorded before the answer is chosen, so a declined query is counted too. On
    // declining, t and v stay as the caller passed them.
    bool CumulativeDiscount2(const TCumulativeRequest& r, std::uint8_t& t, double& v) override
    {
        asked.push_back(r);
        if (!answers) return false;
        t = type, v = value;
        return true;
    }
};

// Each test begins with a free view, state 8, on fuelling point 1 of a running demo station.
// Members are destroyed in reverse order of declaration, so the view goes before the station,
// cards and ui it was given, and run goes last.
class PumpViewOrder : public ::testing::Test {
protected:
    DemoRun run;
    std::unique_ptr<LotteryStation> station;
    std::unique_ptr<CumulativeCards> cards;
    RecordingUi ui;
    std::unique_ptr<TPumpViewLogic> view;

    void SetUp() override
    {
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        run.Activate();
        pumps::TForecourt& fc = run.data->Forecourt();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();
        station = std::make_unique<LotteryStation>(*run.data);
        cards = std::make_unique<CumulativeCards>(*run.data);
        view = std::make_unique<TPumpViewLogic>(*fc.fuelingPoints.Find(1), *station, ui);
        // No card dialogs are given: these tests put the payment into the order directly and read
        // no card through a window.
        view->SetCards(cards.get(), nullptr);
        view->Setup();
        // Each turn of the demo run ends with the view's own update, so the loops that poll
        // State() see what the turn did to the pump.
        run.afterTurn = [this] { view->UpdateState(); };
        for (int i = 0; i < 50 && view->State() != 8; ++i) run.Turn();
        ASSERT_EQ(view->State(), 8);
    }
    void TearDown() override
    {
        // The hook reaches through view, so it is taken off before the view is destroyed; a turn
        // after that would call UpdateState on a null pointer.
        run.afterTurn = nullptr;
        view.reset();
        run.Stop();
    }
    pumps::TPump& Pump() { return *view->Pump(); }
    // Changes the price at the product and not in the view, which is why the tests call
    // ApplyPriceChange themselves to make the order follow.
    void SetPrice(double price) { Pump().ProductState()->SetPrice(rtl::Currency::FromDouble(price)); }
    // Waits for the state to be entered, not just to hold. Right after Start the view can still
    // show 8, so RunUntil(8) first needs another state to be seen and then 8 again. Gives up with
    // false after limit turns.
    bool RunUntil(std::uint8_t state, int limit = 3000)
    {
        bool left = view->State() != state;
        for (int i = 0; i < limit; ++i) {
            if (left && view->State() == state) return true;
            run.Turn();
            left = left || view->State() != state;
        }
        return false;
    }
    // A cash order with a station discount card's discount.
    void DiscountCardOrder(const std::string& number)
    {
        TPaymentArgs a;
        a.paymentType = kPayCashDiscount;
        a.discount = view->BuildCardDiscount(1, 2, number, {});
        a.discountCardKind = 5;
        a.discountCardNumber = number;
        a.fromCard = true;
        view->SetPayment(a);
        // A failed ASSERT leaves this helper only; the test that called it goes on to its next
        // line.
        ASSERT_EQ(view->PaymentType(), kPayCashDiscount);
        ASSERT_EQ(view->DiscountCardNumber(), number);
    }
};

TEST_F(PumpViewOrder, PriceChangeRecomputesTheFreeOrder)
{
    // A known round price makes the sums easy to follow: a dose of 3 costs 3 * 50 = 150, and after
    // the change 3 * 52.5 = 157.5.
    SetPrice(50);
    // Nothing typed: nothing to recompute.
    EXPECT_FALSE(view->ApplyPriceChange());
    EXPECT_TRUE(view->Sum().empty);

    ASSERT_TRUE(view->EnterDose(3));
    EXPECT_DOUBLE_EQ(view->Sum().value, 150);
    SetPrice(52.5);
    EXPECT_TRUE(view->ApplyPriceChange());
    EXPECT_DOUBLE_EQ(view->Dose().value, 3) << "the litres asked for stay";
    EXPECT_DOUBLE_EQ(view->Sum().value, 157.5) << "the money follows the new price";
    EXPECT_FALSE(view->ApplyPriceChange()) << "the same price changes nothing";

    // A sum the operator fixed (left the entry) stays; the dose follows.
    view->FocusSum();
    // At 52.5 a sum of 210 buys 210 / 52.5 = 4. LeaveSum then marks the sum read-only, and that
    // decides which of the two figures the next price change keeps.
    ASSERT_TRUE(view->EnterSum(210));
    view->LeaveSum();
    ASSERT_TRUE(view->Sum().readOnly);
    EXPECT_DOUBLE_EQ(view->Dose().value, 4);
    // With the sum held, the dose becomes 210 / 70 = 3. In the free order above it was the other
    // way round, the dose held and the sum moved.
    SetPrice(70);
    EXPECT_TRUE(view->ApplyPriceChange());
    EXPECT_DOUBLE_EQ(view->Sum().value, 210);
    EXPECT_DOUBLE_EQ(view->Dose().value, 3);

    // A running fuelling keeps the order it was started with.
    ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    run.Turn();
    ASSERT_NE(view->State(), 8);
    const double figures = view->Sum().value;
    // The price differs from the 70 the order was started at, so a false result comes from the
    // running fuelling and not from an unchanged price.
    SetPrice(60);
    EXPECT_FALSE(view->ApplyPriceChange());
    EXPECT_DOUBLE_EQ(view->Sum().value, figures);
}

TEST_F(PumpViewOrder, StartIssuesTheLotteryTicketAndTakesTheBuyer)
{
    struct {
        const char* name;
        bool asksBuyer, confirmed;
        bool started;
        int dialogs;
        const char* contact;
    } const cases[] = {
        {"setting off: the current buyer, no dialog", false, true, true, 0, ""},
        {"setting on: the dialog's buyer", true, true, true, 1, "client@example.org"},
        {"dialog cancelled: no start, no ticket spent", true, false, false, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        station->tickets.clear();
        station->buyerDialogs = 0;
        station->asksBuyer = c.asksBuyer;
        station->buyerConfirmed = c.confirmed;
        // The cases share one view and one station, so the entry, the recorded tickets and the
        // dialog count are cleared before each of them.
        view->ResetEntry(false);
        ASSERT_TRUE(view->EnterDose(2));
        EXPECT_EQ(view->Start({}), c.started);
        EXPECT_EQ(station->buyerDialogs, c.dialogs);
        // The cancelled case ends here. Its contact is a null pointer and must not reach the
        // comparison with the job's customer below.
        if (!c.started) {
            EXPECT_TRUE(station->tickets.empty());
            EXPECT_EQ(view->LotteryTicket(), -1);
            EXPECT_FALSE(Pump().HasJob());
            continue;
        }
        ASSERT_EQ(station->tickets.size(), 1u);
        const auto& t = station->tickets[0];
        EXPECT_EQ(t.productCode, Pump().ProductCode());
        EXPECT_EQ(t.paymentType, kPayCash);
        EXPECT_EQ(t.ml, 2000);
        EXPECT_EQ(t.cost, Pump().DoseCostAtFullPrice(2000).Raw()) << "the cost without discount";
        EXPECT_EQ(view->LotteryTicket(), 17);
        EXPECT_EQ(view->LastStart().lotteryTicket, 17);
        // The dialog never sets a name, so finding it in both started cases shows that the current
        // buyer is filled in even when the dialog adds its contact.
        EXPECT_EQ(Pump().Job.Customer.name, "Покупатель по умолчанию");
        EXPECT_EQ(Pump().Job.Customer.contact, c.contact);
        // The large panel shows the ticket while the sale runs.
        TNoViewNames names;
        TPumpViewInfo info(*view, *station, names);
        info.active = true;
        TBigPanelLook look;
        TBigPanelInput hidden;
        hidden.doseEntryVisible = false;
        ASSERT_TRUE(info.BigPanel(hidden, look));
        EXPECT_TRUE(look.lotteryShown);
        EXPECT_EQ(look.lottery, "ЛБ№ 17");
        ASSERT_TRUE(RunUntil(8));
        EXPECT_EQ(view->LotteryTicket(), -1) << "a free view has no ticket";
        // The same look object is passed again, so BigPanel has to clear the ticket text left from
        // the running sale and not merely skip it.
        ASSERT_TRUE(info.BigPanel({}, look));
        EXPECT_FALSE(look.lotteryShown);
        EXPECT_EQ(look.lottery, "");
    }
}

TEST_F(PumpViewOrder, MeasuringCanOutputHasNoReceiptAndNoBuyer)
{
    // Buyer data and the receipt option are both switched on, so that zero dialogs and receipt
    // mode 0 can be put down to the measuring can.
    station->asksBuyer = true;
    core::SetProgOpt(0x28000000, true);  // PostFactumReceiptByDefault
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->Start({.alt = true})) << (ui.errors.empty() ? "" : ui.errors.back());
    EXPECT_EQ(ui.questions.back(), "Начать отпуск на мерник?");
    const TStartValues& v = view->LastStart();
    EXPECT_EQ(v.paymentType, kPayMeasuringCan);
    EXPECT_EQ(v.receiptMode, 0) << "nothing is sold, nothing printed";
    EXPECT_EQ(station->buyerDialogs, 0);
    EXPECT_EQ(Pump().Job.ReceiptMode, 0);
    ASSERT_TRUE(RunUntil(8));

    // A post-paid output fixed as measuring can: no buyer either.
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->Start({.ctrl = true})) << (ui.errors.empty() ? "" : ui.errors.back());
    ASSERT_TRUE(RunUntil(31));
    // Counting restarts after the output, so the check below covers the payment step alone and not
    // the start.
    station->buyerDialogs = 0;
    ASSERT_TRUE(view->FinishPostpay({.alt = true}));
    EXPECT_EQ(ui.questions.back(), "Зафиксировать отпуск на мерник?");
    EXPECT_EQ(station->buyerDialogs, 0);
    ASSERT_TRUE(RunUntil(8));
    // Ordering by rowid returns the rows as they were inserted: first the start with Alt, then the
    // post-paid output fixed with Alt.
    const db::TDeskRows out = run.db->Query("SELECT \"PaymentType\" FROM \"output\" ORDER BY \"rowid\"");
    ASSERT_EQ(out.Rows.size(), 2u);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][0]), kPayMeasuringCan);
    EXPECT_EQ(rtl::VarToInt(out.Rows[1][0]), kPayMeasuringCan);
}

TEST_F(PumpViewOrder, PostpaidPaymentTakesTheBuyer)
{
    station->asksBuyer = true;
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->Start({.ctrl = true}));
    ASSERT_TRUE(RunUntil(31));
    station->buyerDialogs = 0;
    station->buyerConfirmed = false;
    EXPECT_FALSE(view->FinishPostpay({})) << "the operator cancelled the buyer data";
    EXPECT_EQ(view->State(), 31) << "the output stays to be paid";
    station->buyerConfirmed = true;
    ASSERT_TRUE(view->FinishPostpay({}));
    // One dialog for the cancelled attempt and one for the confirmed one; the buyer is asked again
    // on each try.
    EXPECT_EQ(station->buyerDialogs, 2);
    ASSERT_TRUE(RunUntil(8));
    // State 8 means the job is over, so the customer is read from LastJob and no longer from Job.
    EXPECT_EQ(Pump().LastJob.Customer.contact, "client@example.org") << "the receipt's buyer";
}

TEST_F(PumpViewOrder, DiscountCardOrderAsksThePluginsForACumulativeDiscount)
{
    struct {
        const char* name;
        const char* card;
        bool answers;
        std::int32_t asked;  // card number in the request
        bool plugin;         // the plug-in's discount replaced the card's
    } const cases[] = {
        {"numbered card, answered", "123456", true, 123456, true},
        {"card text no number", "AB-12", true, -1, true},
        {"no plug-in answers: the card's discount stays", "777", false, 777, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cards->asked.clear();
        cards->answers = c.answers;
        cards->type = 1;
        cards->value = 5;
        view->ResetEntry(false);
        // The card's own discount is built with 2 while the plug-in answers 5, so the value found
        // in the job tells the two apart.
        DiscountCardOrder(c.card);
        ASSERT_TRUE(view->EnterDose(4));
        ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
        ASSERT_EQ(cards->asked.size(), 1u);
        const TCumulativeRequest& r = cards->asked[0];
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.cardNumber, c.asked);
        EXPECT_EQ(r.pointNo, view->Point().ID());
        EXPECT_EQ(r.pumpId, Pump().ID());
        EXPECT_EQ(r.productCode, Pump().ProductCode());
        EXPECT_EQ(r.ml, 4000);
        EXPECT_EQ(r.price, Pump().GetPrice());
        const TStartValues& v = view->LastStart();
        EXPECT_EQ(v.paymentType, kPayCashDiscount);
        EXPECT_EQ(v.discountCardNumber, c.card);
        ASSERT_TRUE(Pump().Job.Discounts);
        // Kind 6 is the plug-in's discount and kind 5 the card's. Exactly one of them is in the
        // job: the answer replaces the card's discount and is not added to it.
        EXPECT_EQ(Pump().Job.Discounts->HasKind(6), c.plugin);
        EXPECT_EQ(Pump().Job.Discounts->HasKind(5), !c.plugin);
        if (c.plugin) {
            auto d = Pump().Job.Discounts->FindByKind(6, nullptr);
            EXPECT_EQ(d->DiscountType(), 1);
            EXPECT_DOUBLE_EQ(d->DiscountValue(), 5);
            EXPECT_EQ(view->DiscountCardKind(), 5);
        }
        ASSERT_TRUE(RunUntil(8));
    }
    // A cash order without a discount card asks nobody.
    cards->asked.clear();
    view->ResetEntry(false);
    ASSERT_TRUE(view->EnterDose(2));
    ASSERT_TRUE(view->Start({}));
    EXPECT_TRUE(cards->asked.empty());
    ASSERT_TRUE(RunUntil(8));
}

TEST_F(PumpViewOrder, TankGaugeFollowsTheRemainders)
{
    pumps::TTank* tank = Pump().Tank();
    ASSERT_NE(tank, nullptr);
    if (!tank->HasGradTable()) tank->SetGradTable({{0, 0}, {3000, 20000}});
    const double r = tank->ActualRemainder();
    // The yellow case depends on this bound: a remainder above 2 is not within a reserve of 2 by
    // itself, only when the reserve is counted on top of the dead remainder.
    ASSERT_GT(r, 2) << "the demo tank holds fuel";
    // Thresholds are set around the actual remainder. With r = 100 the yellow case has dead 99 and
    // reserve 2, so 100 lies between 99 and 101; the red case has dead 101, above the remainder.
    struct {
        const char* name;
        double dead, reserve;
        std::uint32_t colour;
    } const cases[] = {
        {"above both", 0, 0, colour::kLime},
        {"within the reserve", r - 1, 2, colour::kYellow},
        {"below dead", r + 1, 0, colour::kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tank->DeadRemainder = c.dead;
        tank->ReserveRemainder = c.reserve;
        const TViewGauges g = ViewGaugesOf(Pump(), view->State());
        EXPECT_TRUE(g.tankShown);
        EXPECT_EQ(g.tankMax, static_cast<std::int32_t>(tank->MaxVolume()));
        // The cast drops the fraction, so a remainder of 1234.9 is expected on the gauge as 1234.
        EXPECT_EQ(g.tankValue, static_cast<std::int32_t>(r));
        EXPECT_EQ(g.tankColour, c.colour);
        EXPECT_FALSE(g.flowShown || g.pressureShown) << "a free view shows no live figures";
        EXPECT_FALSE(g.loadingArm);
    }
}

TEST_F(PumpViewOrder, StationPluginManagerWithoutPluginsGivesNoCumulativeDiscount)
{
    TDataViewCards plain(*run.data);
    TCumulativeRequest r;
    r.kind = 1;
    r.cardNumber = 123456;
    r.ml = 1000;
    // Both outputs start at 9, a value no call here is to write, so the last two checks show that
    // refused queries leave them untouched.
    std::uint8_t type = 9;
    double value = 9;
    EXPECT_FALSE(plain.CumulativeDiscount2(r, type, value));
    EXPECT_FALSE(plain.CumulativeDiscount("123456", 92, rtl::Currency::FromInt(50), 1, 1, type, value));
    EXPECT_FALSE(plain.CumulativeDiscount("not a number", 92, rtl::Currency::FromInt(50), 1, 1, type, value));
    EXPECT_EQ(type, 9);
    EXPECT_EQ(value, 9);
}

}  // namespace
