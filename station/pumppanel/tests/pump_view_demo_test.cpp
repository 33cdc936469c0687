// Pump views on a demo station in a temporary folder: the operator's order
// on a view, its checks and recalculations, a prepaid and a post-paid
// fuelling started from the view and followed through every state back to
// free, and the smart-card limit query through a scripted card manager. The
// pump pollers run on the test's thread and clock; no display.
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_station.h"

namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using namespace pumppanel;

// The operator: records every box and answers questions as told.
class ScriptedUi : public IPumpViewUi {
public:
    std::vector<std::string> errors, questions;
    int bells = 0;
    std::vector<int> tones;
    bool answer = true;
    void Error(const std::string& text) override { errors.push_back(text); }
    bool Confirm(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void Beep(int hz, int) override { tones.push_back(hz); }
    void ErrorBell() override { ++bells; }
};

// A station whose limits the test sets, over the real data module.
class LimitedStation : public TDataViewStation {
public:
    using TDataViewStation::TDataViewStation;
    std::int32_t maxDose = 0, minStart = 0;
    // The station's dose rounding type; -1: the data module's.
    int roundType = -1;
    std::int32_t MaxDoseMl() override { return maxDose; }
    std::uint8_t DoseRoundType() override
    {
        return roundType < 0 ? TDataViewStation::DoseRoundType() : static_cast<std::uint8_t>(roundType);
    }
    std::int32_t MinStartDoseMl() override { return minStart; }
};

// A card manager that takes maximum-debit queries and answers when told.
class ScriptedCards : public pumps::ICardTransactions {
public:
    std::vector<TMaxDebitQuery> queries;
    std::int32_t nextId = 700;
    bool CanQueryMaxDebit(std::int32_t terminal) override { return terminal == 3; }
    std::int32_t QueryMaxDebit(const TMaxDebitQuery& q) override
    {
        queries.push_back(q);
        return nextId++;
    }
};

class PumpViewDemo : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
    core::HeadlessDialogService dialogs;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<LimitedStation> station;
    ScriptedUi ui;
    std::unique_ptr<TPumpViewLogic> view;
    // Driver parameters of the first dispenser's pumps.
    std::string side1Params;

    void SetUp() override
    {
        core::ResetProgramOptions();
        core::SetDialogService(&dialogs);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto demo = data::stationdb::BuildDemoStation(
            os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()), options);
        evts = std::make_unique<station::TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        if (!side1Params.empty())
            connection->Exec("UPDATE pumps SET DriverParams = '" + side1Params + "' WHERE SideNumber = 1");
        data = std::make_unique<station::TData>(*connection);
        station::testing::StartDemoData(*data);
        pumps::TForecourt& fc = data->Forecourt();
        station::testing::PostFirstPumpActivations(fc);
        for (int i = 0; i < 5; ++i) Turn();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();
        station = std::make_unique<LimitedStation>(*data);
        view = std::make_unique<TPumpViewLogic>(*fc.fuelingPoints.Find(1), *station, ui);
        view->Setup();
        for (int i = 0; i < 50 && view->State() != 8; ++i) Turn();
        ASSERT_EQ(view->State(), 8) << "the view's pump is free";
    }
    void TearDown() override
    {
        view.reset();
        data->Forecourt().services.cards = nullptr;
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->Detach();
        data.reset();
        connection.reset();
        evts.reset();
        core::SetDialogService(nullptr);
        core::ResetProgramOptions();
    }
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
        FakeTime::AdvanceMs(100);
        data->PollPumps();
        if (view) view->UpdateState();
    }
    // Turns until the view reaches the state; the states seen on the way.
    std::vector<int> RunUntil(std::uint8_t state, int limit = 3000)
    {
        std::vector<int> seen{view->State()};
        for (int i = 0; i < limit && !(view->State() == state && seen.size() > 1); ++i) {
            Turn();
            if (seen.back() != view->State()) seen.push_back(view->State());
        }
        return seen;
    }
    pumps::TPump& Pump() { return *view->Pump(); }
    double Price() { return Pump().GetPrice().ToDouble(); }
};

bool Has(const std::vector<int>& v, int s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(PumpViewDemo, EntriesRecalculateAndKeepTheirLimits)
{
    station->maxDose = 50000;
    const double price = Price();
    ASSERT_GT(price, 0);
    EXPECT_EQ(view->DoseDecimals(), 2) << "10 ml quantum";
    EXPECT_EQ(view->Caption(), Pump().GetProductName() + ", нал");

    // Dose to sum.
    ASSERT_TRUE(view->EnterDose(2.5));
    EXPECT_DOUBLE_EQ(view->Sum().value, Pump().DoseToAmount(2500).ToDouble());
    EXPECT_TRUE(view->Change().empty);
    // Leaving the dose fixes it; the money paid then gives the change.
    view->LeaveDose();
    EXPECT_EQ(view->EntryMode(), 1);
    EXPECT_TRUE(view->Dose().readOnly);
    view->FocusSum();
    ASSERT_TRUE(view->EnterSum(200));
    EXPECT_DOUBLE_EQ(view->Dose().value, 2.5) << "the fixed dose stays";
    EXPECT_NEAR(view->Change().value, 200 - Pump().DoseToAmount(2500).ToDouble(), 1e-9);
    // Back into the dose: unfixed, recomputed.
    view->FocusDose();
    EXPECT_EQ(view->EntryMode(), 0);
    EXPECT_FALSE(view->Dose().readOnly);

    view->ResetEntry(false);
    view->FocusSum();
    // Sum to dose: the dose the sum buys, the rest as change (not below one
    // kopeck).
    ASSERT_TRUE(view->EnterSum(100));
    const std::int32_t bought = Pump().AmountToDoseEx(view->Discounts(), station->DoseRoundType(), rtl::Currency::FromInt(100));
    EXPECT_DOUBLE_EQ(view->Dose().value, bought / 1000.0);
    // The change is what the sum leaves over the dose's cost, either way,
    // unless it is below one kopeck.
    const double rest = 100 - Pump().DoseToAmount(bought).ToDouble();
    if (std::abs(rest) >= 0.01) EXPECT_NEAR(view->Change().value, rest, 1e-9);
    else EXPECT_TRUE(view->Change().empty);

    // Refused entries: the bell, the entry as it was.
    struct {
        const char* name;
        bool dose;
        double value;
    } refused[] = {
        {"dose above the maximum", true, 50.01},
        {"negative dose", true, -1},
        {"sum buying more than the maximum", false, (50.0 + 0.5) * price},
    };
    view->ResetEntry(false);
    ASSERT_TRUE(view->EnterDose(10));
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const int bells = ui.bells;
        bool taken;
        if (r.dose) {
            view->FocusDose();
            taken = view->EnterDose(r.value);
        } else {
            view->FocusSum();
            taken = view->EnterSum(r.value);
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(ui.bells, bells + 1);
        EXPECT_DOUBLE_EQ(view->Dose().value, 10);
    }
    core::SetProgOpt(0x30020000, true);  // EnableMaxDoseOverrun
    view->FocusDose();
    EXPECT_TRUE(view->EnterDose(60)) << "with the overrun option the dose is taken";
}

TEST_F(PumpViewDemo, StartChecksRefuseWithTheirTexts)
{
    station->minStart = 2000;
    struct {
        const char* name;
        std::function<void()> setup;
        TKeys keys;
        const char* error;  // "" silent
        const char* question;
    } cases[] = {
        {"no payment type", [&] { TPaymentArgs a; a.paymentType = kPayNotChosen; view->SetPayment(a); }, {},
         "Не выбран тип оплаты", ""},
        {"below the station's minimum", [&] { view->EnterDose(1.5); }, {},
         "Отпуск не может быть произведен менее чем на 2л", ""},
        {"no dose, prepaid", [&] {}, {}, "", ""},
        {"post-paid with a payment chosen",
         [&] { TPaymentArgs a; a.paymentType = -2; view->SetPayment(a); view->EnterDose(5); }, {.ctrl = true},
         "Перед запуском с оплатой по факту нужно произвести сброс типа оплаты", ""},
        {"post-paid full tank without the option", [&] {}, {.ctrl = true}, "", ""},
        {"measuring can without a dose", [&] {}, {.alt = true}, "Задайте дозу для отпуска на мерник", ""},
        {"measuring can refused by the operator", [&] { view->EnterDose(5); ui.answer = false; }, {.alt = true}, "",
         "Начать отпуск на мерник?"},
        {"above the maximum, refused",
         [&] { station->maxDose = 4000; core::SetProgOpt(0x30020000, true); view->EnterDose(5); ui.answer = false; },
         {}, "", "Доза больше максимально допустимой. Действительно запустить ТРК?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.errors.clear();
        ui.questions.clear();
        ui.answer = true;
        view->ResetOrder();
        view->ResetEntry(false);
        c.setup();
        const TEntry dose = view->Dose();
        const std::int32_t payment = view->PaymentType();
        EXPECT_FALSE(view->Start(c.keys));
        EXPECT_EQ(view->Dose().empty, dose.empty) << "the order stays as it was";
        EXPECT_EQ(view->Dose().value, dose.value);
        if (c.keys.OnlyAlt() && *c.question) {
            EXPECT_EQ(view->PaymentType(), payment) << "a refused measuring can keeps the payment";
        }
        EXPECT_EQ(ui.errors.empty() ? "" : ui.errors.back(), c.error);
        EXPECT_EQ(ui.questions.empty() ? "" : ui.questions.back(), c.question);
        EXPECT_FALSE(Pump().HasJob());
        EXPECT_EQ(view->State(), 8);
        station->maxDose = 0;
    }
}

TEST_F(PumpViewDemo, PrepaidFuellingFromTheViewRunsToPaidAndFreeAgain)
{
    view->FocusSum();
    ASSERT_TRUE(view->EnterSum(131));
    view->LeaveSum();
    const double dose = view->Dose().value;
    ASSERT_GT(dose, 0);
    ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    const TStartValues& v = view->LastStart();
    EXPECT_TRUE(v.prepaid);
    EXPECT_EQ(v.dose, static_cast<std::int32_t>(std::llround(dose * 1000)));
    EXPECT_EQ(v.paymentType, 0);
    EXPECT_EQ(v.byFactReceipt, 0);
    EXPECT_EQ(v.receiptMode, 1) << "a preliminary receipt by default";
    EXPECT_EQ(Pump().Job.Dose, v.dose);
    EXPECT_TRUE(Pump().Job.Prepaid);
    EXPECT_EQ(Pump().Job.PaymentKind, 0);

    const std::vector<int> seen = RunUntil(8);
    EXPECT_TRUE(Has(seen, 9)) << "Запуск";
    EXPECT_TRUE(Has(seen, 20)) << "Отпуск";
    EXPECT_TRUE(Has(seen, 53)) << "Отпуск завершен";
    EXPECT_EQ(view->State(), 8);
    EXPECT_EQ(view->Look().text, "Свободна");
    EXPECT_TRUE(view->Dose().empty) << "a fresh order";

    const db::TDeskRows out = connection->Query("SELECT \"Amount\", \"PaymentType\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_NEAR(rtl::VarToDouble(out.Rows[0][0]), dose, 1e-9);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][1]), 0);
}

// An order by sum costs the customer the sum at most, whatever the
// station's dose rounding type: the dose shown, the change and the fuelling
// booked. A sum whose volume rounds up was booked and printed above it
// (100.00 of diesel at 63.80 as 1.57 l for 100.17, "Сдача -0,17").
TEST_F(PumpViewDemo, AnOrderBySumNeverCostsMoreThanTheSum)
{
    // A sum whose exact volume ends past half a quantum: every rounding
    // type but "down" rounds it up, above the sum.
    using rtl::Currency;
    auto none = terminals::NewDiscountList(nullptr);
    Currency sum = Currency::FromInt(100);
    for (int i = 0; i < 1000; ++i, sum = sum + Currency::FromRaw(100)) {
        const std::int64_t up = none->CalcQuantity(0, Pump().GetPrice(), sum, 10);
        if (Pump().DoseToAmountEx(none, up) > sum) break;
    }
    ASSERT_GT(Pump().DoseToAmountEx(none, none->CalcQuantity(0, Pump().GetPrice(), sum, 10)), sum);
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        station->roundType = type;
        view->ResetEntry(false);
        view->FocusSum();
        ASSERT_TRUE(view->EnterSum(sum.ToDouble()));
        const std::int32_t ml = static_cast<std::int32_t>(std::llround(view->Dose().value * 1000));
        ASSERT_GT(ml, 0);
        const Currency cost = Pump().DoseToAmount(ml);
        EXPECT_LE(cost, sum);
        EXPECT_TRUE(view->Change().empty || view->Change().value >= 0) << view->Change().value;
        EXPECT_NEAR(view->Change().empty ? 0 : view->Change().value, (sum - cost).ToDouble(), 0.005);
    }
    // Started by the sum and dispensed: the books hold no more than it.
    station->roundType = 0;
    view->ResetEntry(false);
    view->FocusSum();
    ASSERT_TRUE(view->EnterSum(sum.ToDouble()));
    ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    EXPECT_TRUE(view->LastStart().sumEntered);
    EXPECT_LE(Currency::FromDouble(Pump().Job.DoseAmount), sum);
    RunUntil(8);
    const db::TDeskRows out = connection->Query("SELECT \"Amount\", \"Cost\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_LE(rtl::VarToDouble(out.Rows[0][1]), sum.ToDouble() + 1e-9);
    EXPECT_GT(rtl::VarToDouble(out.Rows[0][1]), sum.ToDouble() - Pump().DoseToAmount(10).ToDouble() - 1e-9)
        << "within one quantum's cost of the sum";
}

// A nozzle lifted or hung on a free pump changes no state of the view, yet
// the view is told to repaint, so that its nozzle indicator follows. The
// regression: the indicator kept the colour of the last state change.
TEST_F(PumpViewDemo, ANozzleLiftedOrHungOnAFreePumpRedrawsTheView)
{
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up ? "lifted" : "hung");
        pumps::GetDemoControllerForm().SetNozzleUp(Pump().ID(), up);
        bool redrawn = false;
        for (int i = 0; i < 20 && !redrawn; ++i) {
            for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
            FakeTime::AdvanceMs(100);
            data->PollPumps();
            redrawn = view->UpdateState();
        }
        EXPECT_TRUE(redrawn);
        EXPECT_EQ(Pump().GetNozzleState(), up ? pumps::nsUp : pumps::nsDown);
        EXPECT_EQ(view->State(), 8) << "still free";
        EXPECT_FALSE(view->UpdateState()) << "nothing more to repaint";
    }
}

TEST_F(PumpViewDemo, PostpaidFuellingIsPaidOnTheView)
{
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->Start({.ctrl = true})) << (ui.errors.empty() ? "" : ui.errors.back());
    EXPECT_FALSE(view->LastStart().prepaid);
    EXPECT_EQ(view->LastStart().byFactReceipt, 2);
    EXPECT_FALSE(Pump().Job.Prepaid);

    std::vector<int> seen = RunUntil(31);
    ASSERT_EQ(view->State(), 31) << "Отпуск завершен, waiting for the money";
    EXPECT_TRUE(Has(seen, 20));
    EXPECT_EQ(view->Look().text, "Отпуск завершен");
    EXPECT_TRUE(view->SumFocused());
    EXPECT_DOUBLE_EQ(view->Dose().value, 3.0);
    const double due = Pump().DoseToAmount(3000).ToDouble();
    EXPECT_DOUBLE_EQ(view->Sum().value, due);
    EXPECT_FALSE(view->Sum().readOnly);
    EXPECT_TRUE(view->Dose().readOnly);
    // The customer pays more: the change shows.
    ASSERT_TRUE(view->EnterSum(due + 20));
    EXPECT_NEAR(view->Change().value, 20, 1e-9);
    EXPECT_EQ(Pump().Job.PaymentKind, 0);

    // A manual discount chosen before paying reaches the job: cash with a
    // discount.
    TPaymentArgs manual;
    manual.paymentType = kPayCash;
    manual.discount = terminals::NewDiscount(5, 1, nullptr, 10);
    view->SetPayment(manual);
    EXPECT_EQ(view->PaymentType(), kPayCashDiscount);
    EXPECT_EQ(Pump().Job.PaymentKind, kPayCashDiscount) << "the running job takes the payment";
    EXPECT_LT(view->Sum().value, due) << "the discounted amount";
    const double discounted = view->Sum().value;

    ASSERT_TRUE(Pump().Job.Discounts);
    EXPECT_TRUE(Pump().Job.Discounts->HasKind(5)) << "the view's discounts are the job's";
    ASSERT_TRUE(view->FinishPostpay({}));
    seen = RunUntil(8);
    EXPECT_EQ(view->State(), 8);
    EXPECT_FALSE(Pump().HasJob());
    const db::TDeskRows out = connection->Query("SELECT \"Amount\", \"Cost\", \"PaymentType\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][0]), 3.0);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][1]), discounted);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][2]), kPayCashDiscount);
}

// The first dispenser's pumps give doses in steps of half a litre.
class PumpViewHalfLitres : public PumpViewDemo {
protected:
    PumpViewHalfLitres() { side1Params = "dq:500"; }
};

TEST_F(PumpViewHalfLitres, DoseOutsideTheQuantumIsOfferedRoundedDown)
{
    ASSERT_EQ(Pump().GetDoseQuantum(), 500);
    EXPECT_EQ(view->DoseDecimals(), 1);
    ui.answer = false;
    ASSERT_TRUE(view->EnterDose(10.7));
    EXPECT_FALSE(view->Start({}));
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "ТРК не может отпустить 10.7л. Запустить ТРК на 10.5л?");
    EXPECT_FALSE(Pump().HasJob()) << "No ends the start";
    ui.answer = true;
    ASSERT_TRUE(view->Start({}));
    EXPECT_EQ(view->LastStart().dose, 10500);
    EXPECT_EQ(Pump().Job.Dose, 10500);
}

TEST_F(PumpViewDemo, DoseWithinTheQuantumAsksNothing)
{
    ASSERT_EQ(Pump().GetDoseQuantum(), 10);
    ASSERT_TRUE(view->EnterDose(10.7));
    ASSERT_TRUE(view->Start({}));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(view->LastStart().dose, 10700);
}

TEST_F(PumpViewDemo, StationLimitsFromTheConfiguration)
{
    // Each row also types a dose into the view under the limit read.
    struct {
        const char* name;
        const char* update;
        std::int32_t maxMl, minMl;
        double dose;
        bool taken;
    } cases[] = {
        // Regression: the demo station held 4 and refused every dose above 4 l.
        {"demo station takes an ordinary dose", "", 999000, 0, 60, true},
        {"demo station refuses above its 999 l", "", 999000, 0, 999.01, false},
        {"limits set", "UPDATE afscfg SET MaxDozeDigits = 120, MinStartDoze = 1.5", 120000, 1500, 120.01, false},
        {"no limits", "UPDATE afscfg SET MaxDozeDigits = NULL, MinStartDoze = NULL", 0, 0, 5000, true},
        {"zero is no limit", "UPDATE afscfg SET MaxDozeDigits = 0", 0, 0, 5000, true},
        // Regression: litres times 1000 overflowed the 32-bit millilitres.
        {"limit beyond the millilitre range", "UPDATE afscfg SET MaxDozeDigits = 9999999", 2147483647, 0, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.update) connection->Exec(c.update);
        TDataViewStation read(*data);
        EXPECT_EQ(read.MaxDoseMl(), c.maxMl);
        EXPECT_EQ(read.MinStartDoseMl(), c.minMl);
        EXPECT_EQ(read.DefaultPaymentType(), 0);
        EXPECT_TRUE(read.ShiftOpen());
        station->maxDose = read.MaxDoseMl();
        view->ResetEntry(false);
        view->FocusDose();
        const int bells = ui.bells;
        EXPECT_EQ(view->EnterDose(c.dose), c.taken);
        EXPECT_EQ(ui.bells, bells + (c.taken ? 0 : 1)) << "a refused dose rings the bell";
    }
}

TEST_F(PumpViewDemo, PaymentRules)
{
    struct {
        const char* name;
        std::int32_t before;  // payment chosen first, 0x7FFFFFFF none
        std::int32_t payment;
        double discount;  // kind 5; < 0 none
        std::int32_t expected;
        bool discounted;
    } cases[] = {
        {"cash with a real discount becomes cash with discount", 0x7FFFFFFF, 0, 10, -3, true},
        {"cash with a zero discount stays cash", 0x7FFFFFFF, 0, 0, 0, false},
        {"a discount card on a card order keeps the card", 0x50000002, -3, 5, 0x50000002, true},
        {"a discount card on a coupon order keeps the coupons", 7, -3, 5, 7, true},
        {"LNR replaces cash", 0x7FFFFFFF, -2, -1, -2, false},
    };
    ASSERT_TRUE(view->EnterDose(10));
    const double full = view->Sum().value;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->ResetOrder();
        if (c.before != 0x7FFFFFFF) {
            TPaymentArgs first;
            first.paymentType = c.before;
            view->SetPayment(first);
        }
        TPaymentArgs a;
        a.paymentType = c.payment;
        if (c.discount >= 0) a.discount = terminals::NewDiscount(5, 1, nullptr, c.discount);
        view->SetPayment(a);
        EXPECT_EQ(view->PaymentType(), c.expected);
        EXPECT_EQ(view->HoldsManualDiscount(), c.discounted);
        EXPECT_EQ(view->Discounts()->FindAllByKind(5) ? view->Discounts()->FindAllByKind(5)->Count() : 0,
                  c.discount >= 0 ? 1 : 0)
            << "at most one discount of kind 5";
        if (c.discounted) EXPECT_LT(view->Sum().value, full) << "the sum follows the discount";
        else EXPECT_DOUBLE_EQ(view->Sum().value, full);
    }
    // With payment changes allowed only from the default, a chosen one must
    // be reset first.
    core::SetProgOpt(0x40080000, true);
    TPaymentArgs lnr;
    lnr.paymentType = -2;
    view->SetPayment(lnr);
    EXPECT_THROW(view->CheckPaymentResetAllowed(), rtl::EAbort);
    EXPECT_EQ(ui.errors.back(), "Сначала произведите сброс типа оплаты клавишей <Esc>");
    view->ResetOrder();
    EXPECT_NO_THROW(view->CheckPaymentResetAllowed());
}

TEST_F(PumpViewDemo, SmartCardLimitSetsTheDose)
{
    ScriptedCards cards;
    data->Forecourt().services.cards = &cards;
    TPaymentArgs card;
    card.paymentType = 0x50000002;
    card.subId = 3;
    view->SetPayment(card);
    EXPECT_EQ(view->Caption(), Pump().GetProductName() + ", СК");
    ASSERT_TRUE(view->NeedsMaxDebitQuery());
    view->QueryMaxDebit();
    ASSERT_EQ(cards.queries.size(), 1u);
    EXPECT_EQ(cards.queries[0].fuelingPoint, 1);
    EXPECT_EQ(cards.queries[0].terminal, 3);
    EXPECT_EQ(cards.queries[0].price, Pump().GetPrice());
    EXPECT_EQ(view->CardReadPhase(), 1);
    EXPECT_FALSE(view->IsFree());
    EXPECT_EQ(view->Look().text, "Чтение карты");

    // Money limit of 100: the largest 10 ml dose whose full-price cost fits.
    pumps::TMaxDebitAnswer money{.moneyLimit = true, .money = rtl::Currency::FromInt(100)};
    EXPECT_FALSE(view->ApplyCardDebitResult(699, true, money)) << "another transaction";
    EXPECT_EQ(view->CardReadPhase(), 1);
    ui.answer = false;
    EXPECT_TRUE(view->ApplyCardDebitResult(700, true, money));
    ASSERT_EQ(ui.questions.size(), 1u);
    const std::int32_t fits = [&] {
        std::int32_t n = 0;
        while (Pump().DoseCostAtFullPrice(n + 10) <= rtl::Currency::FromInt(100)) n += 10;
        return n;
    }();
    char expected[128];
    std::snprintf(expected, sizeof expected, "Вы можете заправить %.2f", fits / 1000.0);
    EXPECT_EQ(ui.questions[0], std::string(expected) + Pump().GetUnitName() + " (без учета скидок). Начать отпуск?");
    EXPECT_EQ(view->CardReadPhase(), 0);
    EXPECT_FALSE(Pump().HasJob()) << "the operator said no";

    // A late answer after the view left the card read: ignored.
    view->QueryMaxDebit();
    view->SetCardReadPhase(0);
    EXPECT_TRUE(view->ApplyCardDebitResult(701, true, money));
    EXPECT_EQ(ui.questions.size(), 1u) << "no question for a late answer";

    // Limits that start nothing.
    struct {
        const char* name;
        pumps::TMaxDebitAnswer answer;
        const char* error;
    } cases[] = {
        {"exhausted", {.volumeMl = 0}, "Исчерпан лимит карты и/или баланс клиента"},
        {"no limit", {.volumeMl = 0x7FFFFFFE}, "На карте не установлен лимит, введите объем заказа"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->QueryMaxDebit();
        EXPECT_TRUE(view->ApplyCardDebitResult(cards.nextId - 1, true, c.answer));
        ASSERT_FALSE(ui.errors.empty());
        EXPECT_EQ(ui.errors.back(), c.error);
        EXPECT_FALSE(Pump().HasJob());
    }

    // The operator agrees to a volume limit of 4 l: the start follows.
    ui.answer = true;
    view->QueryMaxDebit();
    EXPECT_TRUE(view->ApplyCardDebitResult(cards.nextId - 1, true, {.volumeMl = 4000}));
    EXPECT_EQ(view->LastStart().dose, 4000);
    EXPECT_EQ(view->LastStart().paymentType, 0x50000002);
    EXPECT_EQ(view->LastStart().paymentSubId, 3);
    EXPECT_EQ(view->LastStart().receiptMode == 2 || view->LastStart().receiptMode == 0, true)
        << "by-fact receipt forced";
}

// The first dispenser's pumps report their amounts only when the output
// ends.
class PumpViewAmountsWhenDone : public PumpViewDemo {
protected:
    PumpViewAmountsWhenDone() { side1Params = "nd"; }
};

// A running output whose figures are not reported yet: the dose moves to
// "Остаток дозы" and the entries stay blank instead of showing the whole
// dose as still to come.
TEST_F(PumpViewAmountsWhenDone, TheDoseMovesToTheRemainderDisplayWhileTheFiguresAreNotReported)
{
    EXPECT_TRUE(view->RemainDose().empty) << "a fresh view shows no remainder";
    ASSERT_TRUE(view->EnterDose(4));
    ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    const std::vector<int> seen = RunUntil(20);
    ASSERT_EQ(view->State(), 20) << "Отпуск";
    ASSERT_FALSE(Pump().CanShowOutputAmounts());
    Turn();
    EXPECT_TRUE(view->Dose().empty);
    EXPECT_TRUE(view->Sum().empty);
    ASSERT_FALSE(view->RemainDose().empty);
    EXPECT_GT(view->RemainDose().value, 0);
    EXPECT_LE(view->RemainDose().value, 4);
    EXPECT_TRUE(view->RemainDoseShown()) << "the dose stays in sight";
    EXPECT_FALSE(view->SoldDoseShown()) << "no volume reported yet";
    RunUntil(8);
    EXPECT_EQ(view->State(), 8);
}

// Which figure shows under the entries, the remaining dose (hint "Остаток
// дозы") or the volume sold: a prepaid output shows the remaining dose, a
// post-paid one the volume; a free view neither (it showed the last job's
// 0.00, and both at once during a job).
TEST_F(PumpViewDemo, APrepaidOutputShowsTheRemainingDoseAPostpaidOneTheVolume)
{
    EXPECT_FALSE(view->RemainDoseShown()) << "free";
    EXPECT_FALSE(view->SoldDoseShown()) << "free";
    struct Case {
        const char* name;
        TKeys keys;
        bool remain, sold;
    } cases[] = {
        {"prepaid", {}, true, false},
        {"post-paid", {.ctrl = true}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view->EnterDose(3));
        ASSERT_TRUE(view->Start(c.keys)) << (ui.errors.empty() ? "" : ui.errors.back());
        RunUntil(20);
        ASSERT_EQ(view->State(), 20);
        Turn();
        EXPECT_EQ(view->RemainDoseShown(), c.remain);
        EXPECT_EQ(view->SoldDoseShown(), c.sold);
        RunUntil(c.remain ? 8 : 31);
        if (view->State() == 31) {
            EXPECT_TRUE(view->SoldDoseShown()) << "the volume stays while its sum is due";
            ASSERT_TRUE(view->FinishPostpay({}));
            RunUntil(8);
        }
        ASSERT_EQ(view->State(), 8);
        EXPECT_FALSE(view->RemainDoseShown()) << "free again";
        EXPECT_FALSE(view->SoldDoseShown()) << "free again";
    }
}

// A pump that reports its figures as it goes: the remainder display
// follows the dose entry, which counts the prepaid dose down.
TEST_F(PumpViewDemo, TheRemainderDisplayFollowsTheDoseEntryDuringAPrepaidOutput)
{
    ASSERT_TRUE(view->EnterDose(4));
    ASSERT_TRUE(view->Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    RunUntil(20);
    ASSERT_EQ(view->State(), 20);
    for (int i = 0; i < 5 && view->State() == 20; ++i) {
        Turn();
        ASSERT_FALSE(view->Dose().empty);
        EXPECT_DOUBLE_EQ(view->RemainDose().value, view->Dose().value);
        EXPECT_NEAR(view->RemainDose().value, 4 - view->SoldMl() / 1000.0, 1e-9);
    }
}

}  // namespace
