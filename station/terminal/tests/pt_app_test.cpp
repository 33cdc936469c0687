// The terminal's state machine headless over the demo station: the demo
// pumps on their pollers, a register that says what it is and records what
// it printed, a scripted card manager and a window whose questions answer
// from a script. What the customer does on the screens is called directly.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "platform/rtl/exceptions.h"
#include "station/app/tests/services_test_support.h"
#include "station/app/power_events.h"
#include "station/data/app_mode.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_screens.h"
#include "station/terminal/pt_station.h"
#include "station/terminal/tests/pt_test_support.h"

namespace st = station::terminal;

namespace {

using namespace station::terminal::testing;

// Terminal number and payment kind of the bank card and of the fuel card. SetUp hands these pairs
// to the card manager, and the order tests expect the same pair back in terminalId and
// paymentKind; tables that write plain 7 and 9 mean the same terminals.
constexpr std::int32_t kBankTerm = 7, kBankType = 0x50000101, kFuelTerm = 9, kFuelType = 0x50000201;

// The register, acceptor, cards, screens and voice are lent to the terminal by address, so they
// must outlive it: they are declared above app, and TearDown destroys app earlier still. They also
// keep their recordings and scripts when a test calls Make again, which is why loops clear the
// lists they compare.
class PtAppTest : public station::testing::ServicesFixture {
protected:
    RecordingRegister ecr;
    ScriptedAcceptor acceptor;
    ScriptedCards cards;
    ScriptedScreens screens;
    RecordingVoice voice;
    std::vector<std::string> boxes;
    std::vector<pumps::TJobOrder> orders;
    // Read when a pump is started, so it can be set before or after Make. False records the order
    // and reports success without touching the pump; true also passes the order to the demo pump.
    bool realStart = false;
    bool withAcceptor = true;
    // Read through a callback whenever the terminal asks, so a test can change it under a living
    // terminal. withAcceptor and maxDose are taken over by Make and have to be set before it.
    std::uint8_t relay = 1;
    std::int32_t maxDose = 0;
    std::unique_ptr<st::TPtApp> app;
    int notices = 0;
    core::TDependent listener;

    void SetUp() override
    {
        ServicesFixture::SetUp();
        // The parameters are shared by the whole test process. Without this reset a value such as
        // UseTickets or AllowFuelSelection set by one test would still hold in the next.
        st::PtParams() = st::TPtParams();
        cards.loyalty = kFuelTerm;
        cards.bonusTerminals = {kFuelTerm};
        // Kind of payment, terminal, payment type. The fuel terminal appears twice, once for its
        // cards and once for bonuses with type -2, which is the paymentKind a bonus order has to
        // carry.
        cards.payments = {{16, kBankTerm, kBankType}, {1, kFuelTerm, kFuelType}, {2, kFuelTerm, -2}};
        // The pollers need some turns before the first pump of point 1 reports idle. The loop
        // stops after 30 turns even if it has not, and then it is the test itself that fails on
        // the pump's state.
        for (int i = 0; i < 30 && Point(1).EnabledPumps().front()->GetCtlState() != pumps::psIdle; ++i) Turn();
    }
    void TearDown() override
    {
        // The terminal holds a pointer to the forecourt inside the services' data, so it has to go
        // before the base class takes the services down.
        app.reset();
        ServicesFixture::TearDown();
    }
    // n must be a fuelling point of the demo station: Find's result is dereferenced without a
    // check.
    pumps::TFuelingPoint& Point(std::int32_t n) { return *data->Forecourt().fuelingPoints.Find(n); }
    // index counts the point's enabled pumps from 0; the result is the product code that
    // SelectFuel expects.
    std::int32_t ProductOf(std::int32_t fp, int index) { return Point(fp).EnabledPumps()[index]->ProductCode(); }

    // Builds a new terminal from the fixture's current settings and creates it, leaving it in the
    // state that Create chose. PtParams is not touched, so parameters set earlier stay in force
    // for the new terminal.
    st::TPtApp& Make(std::uint32_t bonusParams = 2, bool coupon = true)
    {
        st::TPtAppParts parts;
        parts.forecourt = &data->Forecourt();
        parts.ecr = &ecr;
        // A null pointer stands for a terminal without a banknote acceptor; cash is then not among
        // the payment methods.
        parts.billAcceptor = withAcceptor ? &acceptor : nullptr;
        parts.cards = &cards;
        parts.screens = &screens;
        parts.voice = &voice;
        parts.station.relayState = [this] { return relay; };
        parts.station.maxDoseMl = maxDose;
        parts.station.bonusParams = bonusParams;
        parts.station.advanceCouponExists = coupon;
        parts.errorBox = [this](const std::string& t, const std::string&) { boxes.push_back(t); };
        // Takes the place of the real pump start and sees the finished order, so a test can check
        // its fields. The order is recorded before the start is tried, hence orders also holds one
        // that the pump refuses.
        parts.startPump = [this](pumps::TPump& pump, const pumps::TJobOrder& order) {
            orders.push_back(order);
            return realStart ? pump.StartByTerminal(order) : true;
        };
        // On a repeated Make the new terminal is constructed while the previous one still lives;
        // the assignment then destroys the old one, before the listener is attached and Create is
        // run.
        app = std::make_unique<st::TPtApp>(std::move(parts));
        // Attached before Create, so changes of state during creation may be counted too. A test
        // that compares notices must take its starting value after Make.
        listener.SetModel(&app->StateChanged);
        listener.OnUpdate = [this](core::TDependent*, void*) { ++notices; };
        app->Create();
        // Delivers what creation left pending; otherwise a late notice could be counted as the
        // result of the test's first step.
        dispatcher.ProcessPending();
        return *app;
    }
    // Fuelling point 1 with its first product chosen: the payment methods.
    void ToPaymentMethods()
    {
        // Lets the customer choose the fuel on the screen. With it off, and no nozzle lifted,
        // SelectFuelingPoint would end in a message instead of the fuel selection. It stays on for
        // the rest of the test.
        st::PtParams().AllowFuelSelection = true;
        app->SelectFuelingPoint(1);
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's
        // later checks still run and may fail as a consequence.
        ASSERT_EQ(app->State(), st::ptsFuelSelection);
        app->SelectFuel(ProductOf(1, 0));
        ASSERT_EQ(app->State(), st::ptsPaymentMethod);
    }
};

TEST_F(PtAppTest, CreationEndsAtHomeOrBusyByTheShift)
{
    // The register outweighs the shift: with relay 1 but no register the terminal is out of order.
    // With a register, relay 1 leads to the home screen and relay 0 to busy.
    struct Case {
        std::uint8_t relay;
        bool registerPresent;
        std::uint8_t state;
    } cases[] = {{1, true, st::ptsFpSelection}, {0, true, st::ptsBusy}, {1, false, st::ptsOutOfOrder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // Both settings have to be in place before Make, because the first state is decided during
        // creation.
        relay = c.relay;
        ecr.present = c.registerPresent;
        Make();
        EXPECT_EQ(app->State(), c.state);
    }
}

TEST_F(PtAppTest, PaymentMethodsAreOfferedInTheirOrderAndTwoBankTerminalsWarnOnce)
{
    // Payments and settings go in, methods in screen order and warnings come out. Cash needs the
    // acceptor, receipt needs the advance coupon, and bonuses are offered with bonusParams 2 but
    // not with 0. A missing coupon also raises a box, while a missing acceptor is passed over
    // silently.
    struct Case {
        const char* name;
        bool acceptor;
        std::vector<st::TPtCardPayment> payments;
        std::uint32_t bonusParams;
        bool coupon;
        std::vector<std::uint8_t> methods;
        std::vector<std::string> boxes;
    } cases[] = {
        {"everything", true, {{16, 7, kBankType}, {1, 9, kFuelType}, {2, 9, -2}}, 2, true,
         {st::pmCash, st::pmBankCard, st::pmFuelCard, st::pmBonus, st::pmReceipt}, {}},
        {"two bank terminals: the first is used, one warning", true,
         {{16, 7, kBankType}, {64, 8, 0x50000301}, {16, 11, 0x50000401}}, 0, true,
         {st::pmCash, st::pmBankCard, st::pmReceipt},
         {"Слишком много банковских терминалов. Будет использован только один терминал"}},
        {"no acceptor, bonuses off, no coupon", false, {{1, 9, kFuelType}, {2, 9, -2}}, 0, false, {st::pmFuelCard},
         {"Не найден талон для заправки по чеку. Создайте талон с кодом 1000 или укажите код существующего талона в "
          "файле /nrpt.ini, параметр AdvancePaymentCouponCode, напр. AdvancePaymentCouponCode=1"}},
        {"a fuel card terminal without bonus cards counts nothing", true, {{1, 5, kFuelType}}, 2, true,
         {st::pmCash, st::pmReceipt}, {}},
        {"two fuel card terminals", true, {{1, 9, kFuelType}, {1, 10, 0x50000202}}, 0, true,
         {st::pmCash, st::pmFuelCard, st::pmReceipt},
         {"Слишком много топливных карт. Будет исопльзован только один терминал"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withAcceptor = c.acceptor;
        cards.payments = c.payments;
        // A fuel card terminal counts if it is in this list. Terminal 5 of the fourth case is not,
        // so its fuel card is not offered and causes no warning; 9 and 10 both are, so the last
        // case has one terminal too many.
        cards.bonusTerminals = {9, 10};
        // Cleared ahead of Make, so that warnings raised during creation are among those compared.
        boxes.clear();
        Make(c.bonusParams, c.coupon);
        std::vector<std::uint8_t> methods;
        for (const st::TPaymentMethodItem& m : app->GetPaymentMethods()) methods.push_back(m.method);
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(boxes, c.boxes);
        // Holds for the first two cases. In the second, terminals 7, 8 and 11 are offered, and the
        // first one found, 7, has to remain the one in use.
        if (!c.payments.empty() && c.payments[0].kind == 16) {
            EXPECT_EQ(app->BankTerminal(), 7);
        }
        EXPECT_EQ(app->PaymentMethodName(st::pmCash), c.acceptor ? "Наличные" : "???");
    }
}

TEST_F(PtAppTest, AFuellingPointWithoutALiftedNozzleAsksForIt)
{
    // The title matters in the message case alone; in the other it stays empty and is not
    // compared.
    struct Case {
        bool allowFuelSelection;
        std::uint8_t state;
        std::string title;
    } cases[] = {{false, st::ptsMessage, "Не выбран нефтепродукт"}, {true, st::ptsFuelSelection, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Make();
        // Set after Make and still effective: the parameter is consulted when the point is chosen,
        // not when the terminal is created.
        st::PtParams().AllowFuelSelection = c.allowFuelSelection;
        // Drops prompts that creation may have played, so that the list compared below holds the
        // choice's prompt alone.
        voice.played.clear();
        app->SelectFuelingPoint(1);
        EXPECT_EQ(app->State(), c.state);
        if (c.state == st::ptsMessage) {
            EXPECT_EQ(app->MessageTitle(), c.title);
            EXPECT_EQ(app->MessageSubCaption(), "ТРК №1");
            EXPECT_EQ(app->MessageTimeoutMs(), 5000);  // the very short time-out
            EXPECT_EQ(voice.played, std::vector<std::string>{"put_nozzle_to_car_tank"});
            app->Back();
            EXPECT_EQ(app->State(), st::ptsFpSelection);
        } else {
            EXPECT_EQ(voice.played, std::vector<std::string>{"select_fuel_type"});
        }
    }
}

// One terminal is led through the screens in a row, so each step starts from the state the
// previous one left. Back is therefore part of the check: it has to return to the payment methods
// before the next method can be chosen.
TEST_F(PtAppTest, TheMainTransitionsOfAnOrder)
{
    Make();
    ToPaymentMethods();
    // Cash: the acceptor is told to take banknotes; back without cash
    // returns to the methods, with cash to the home screen.
    acceptor.calls.clear();
    app->SelectPaymentMethod(st::pmCash);
    EXPECT_EQ(app->State(), st::ptsCashInput);
    EXPECT_EQ(acceptor.calls, std::vector<std::string>{"accept"});
    app->Back();
    EXPECT_EQ(app->State(), st::ptsPaymentMethod);
    app->SelectPaymentMethod(st::pmBankCard);
    EXPECT_EQ(app->State(), st::ptsBankCard);
    app->Back();
    app->SelectPaymentMethod(st::pmFuelCard);
    EXPECT_EQ(app->State(), st::ptsFuelCard);
    app->Back();
    app->SelectPaymentMethod(st::pmReceipt);
    EXPECT_EQ(app->State(), st::ptsScanReceipt);
    app->Back();
    // The sum is set directly, without the acceptor. With 100 inserted, Back from banknote input
    // leads home instead of to the methods, and the money stays with the terminal for the next
    // choice of a fuel.
    app->SetInsertedCash(rtl::Currency::FromInt(100));
    app->SelectPaymentMethod(st::pmCash);
    app->Back();
    EXPECT_EQ(app->State(), st::ptsFpSelection);
    // With cash inserted a fuel goes straight to banknote input.
    app->SelectFuelingPoint(1);
    app->SelectFuel(ProductOf(1, 0));
    EXPECT_EQ(app->State(), st::ptsCashInput);
    // Without a ready register the card modes are closed.
    app->SetInsertedCash({});
    // Back looks at the cash at this moment: the sum was just cleared, so the same screen now
    // returns to the payment methods.
    app->Back();
    // Readiness is asked when a method is chosen, so it can change under a living terminal. The
    // refusal shows an error and leaves the state as it was.
    ecr.ready = false;
    screens.errors.clear();
    app->SelectPaymentMethod(st::pmBankCard);
    EXPECT_EQ(app->State(), st::ptsPaymentMethod);
    EXPECT_EQ(screens.errors, std::vector<std::string>{"ОШИБКА: Данный режим временно недоступен"});
}

TEST_F(PtAppTest, SettingTheCurrentStateNotifiesNothing)
{
    Make();
    const int before = notices;
    voice.played.clear();
    app->SetState(st::ptsFpSelection);
    // Without this a notice still waiting in the dispatcher would go unseen and the comparison
    // would pass for the wrong reason.
    dispatcher.ProcessPending();
    EXPECT_EQ(notices, before);
    EXPECT_TRUE(voice.played.empty());
    app->SetState(st::ptsPrices);
    dispatcher.ProcessPending();
    // A real change gives exactly one notice, which also shows that the listener was attached and
    // the silence above meant something.
    EXPECT_EQ(notices, before + 1);
}

TEST_F(PtAppTest, TheShiftChangesTheHomeScreenOnly)
{
    Make();
    ToPaymentMethods();
    // The callback gives the new value from here on, but the terminal acts on it when
    // RelayStateChanged is called.
    relay = 0;
    app->RelayStateChanged();
    EXPECT_EQ(app->State(), st::ptsPaymentMethod);  // a customer is served
    // Ends the customer's visit. The relay is still 0, so the same call that changed nothing
    // before now leads to busy.
    app->Reset();
    app->RelayStateChanged();
    EXPECT_EQ(app->State(), st::ptsBusy);
    relay = 1;
    app->RelayStateChanged();
    EXPECT_EQ(app->State(), st::ptsFpSelection);
}

TEST_F(PtAppTest, TheBonusQueryGivesTheLimitOrGoesBack)
{
    // Doses are in millilitres. 999 is too little to pay with; 50000 with maxDose 30000 gives a
    // limit of 30000, and maxDose 0 sets no cap, so 50000 stays. Code -15 has a text of its own,
    // while code 3 shows the text that came with the result.
    struct Case {
        std::int32_t answered;
        std::int32_t maxDose;
        std::int32_t code;
        std::uint8_t state;
        std::int32_t limit;
        std::vector<std::string> errors;
    } cases[] = {
        {999, 0, 0, st::ptsPaymentMethod, 999, {"ОШИБКА: На карте слишком мало бонусов для оплаты"}},
        {50000, 30000, 0, st::ptsBonusAmount, 30000, {}},
        {50000, 0, 0, st::ptsBonusAmount, 50000, {}},
        {0, 0, -15, st::ptsPaymentMethod, 0, {"ОШИБКА: По этой карте оплата бонусами невозможна"}},
        {0, 0, 3, st::ptsPaymentMethod, 0, {"ОШИБКА: нет связи"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        maxDose = c.maxDose;
        Make();
        ToPaymentMethods();
        // Scripted before the method is chosen, because choosing bonuses asks for the PIN at once
        // and keeps it for TakePendingPin.
        screens.pins = {1234};
        app->SelectPaymentMethod(st::pmBonus);
        ASSERT_EQ(app->State(), st::ptsBonusQuery);
        std::int32_t pin = 0;
        EXPECT_TRUE(app->TakePendingPin(pin));
        EXPECT_EQ(pin, 1234);
        // The result call carries a code and a text but no dose; the terminal gets the dose from
        // the card manager once the result arrives, so it is enough to set it here.
        cards.bonusDose = c.answered;
        screens.errors.clear();
        bool handled = false;
        // Another transaction's result changes nothing.
        app->HandleBonusTranResult(1, 0, "", handled);
        EXPECT_EQ(app->State(), st::ptsBonusQuery);
        // nextTran is the number of the query the terminal started, and only a result with that
        // number is taken as its answer.
        app->HandleBonusTranResult(cards.nextTran, c.code, "нет связи", handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(app->State(), c.state);
        // After a failed query the limit has no meaning for the order, so it is compared for code
        // 0 alone.
        if (c.code == 0) {
            EXPECT_EQ(app->BonusLimitMl(), c.limit);
        }
        EXPECT_EQ(screens.errors, c.errors);
    }
    // A cancelled PIN returns to the methods.
    Make();
    ToPaymentMethods();
    // -1 is the scripted window's answer for a PIN that was cancelled.
    screens.pins = {-1};
    app->SelectPaymentMethod(st::pmBonus);
    EXPECT_EQ(app->State(), st::ptsPaymentMethod);
}

TEST_F(PtAppTest, TheOrderOfEachMethodReachesThePump)
{
    const std::int32_t product = ProductOf(1, 0);
    pumps::TFuelingPoint& fp = Point(1);
    // Either amount, in roubles, or volume, in litres, is filled according to byMoney; the other
    // is 0. The terminal has to work out the missing half itself.
    struct Case {
        const char* name;
        std::uint8_t method;
        bool byMoney;
        double amount, volume;
        std::int32_t paymentKind, terminal;
        std::uint8_t receiptMode;
    } cases[] = {
        {"bank card by money", st::pmBankCard, true, 500, 0, kBankType, kBankTerm, 1},
        {"bank card by volume", st::pmBankCard, false, 0, 10, kBankType, kBankTerm, 1},
        {"fuel card by volume", st::pmFuelCard, false, 0, 12.5, kFuelType, kFuelTerm, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        ToPaymentMethods();
        orders.clear();
        screens.pins = {4321};
        app->SelectPaymentMethod(c.method);
        st::PtParams().UseTickets = 2;  // no receipt question: the ticket
        app->SetCardOrder(c.byMoney, false, c.amount, c.volume);
        ASSERT_EQ(orders.size(), 1u);
        const pumps::TJobOrder& o = orders.front();
        EXPECT_EQ(o.paymentKind, c.paymentKind);
        EXPECT_EQ(o.terminalId, c.terminal);
        EXPECT_EQ(o.receiptMode, c.receiptMode);
        EXPECT_EQ(o.bySum, c.byMoney);
        if (c.byMoney) {
            // By money the dose is derived from the sum and the sum is kept as ordered, here 500.
            // By volume it runs the other way: 12.5 l become a dose of 12500 ml, and the money
            // follows from that dose.
            EXPECT_EQ(o.dose, fp.AmountToDose(product, 2, rtl::Currency::FromDouble(c.amount)));
            EXPECT_DOUBLE_EQ(o.moneyAmount, c.amount);
        } else {
            EXPECT_EQ(o.dose, static_cast<std::int32_t>(c.volume * 1000));
            EXPECT_DOUBLE_EQ(o.moneyAmount, fp.DoseToAmount(product, o.dose).ToDouble());
        }
        EXPECT_EQ(app->State(), st::ptsPumpStart);
        // Back to the default, since the parameter would outlast this terminal and reach the next
        // case.
        st::PtParams().UseTickets = 0;
    }
    // Bonuses: the dose is cut to the bonus limit and paid by volume.
    Make();
    ToPaymentMethods();
    screens.pins = {1};
    app->SelectPaymentMethod(st::pmBonus);
    cards.bonusDose = 5000;
    bool handled = false;
    app->HandleBonusTranResult(cards.nextTran, 0, "", handled);
    orders.clear();
    st::PtParams().UseTickets = 2;
    // 20 l are ordered against a limit of 5000 ml, so the dose becomes 5000 without an error.
    // StartCardOrder treats the same situation differently and refuses a dose above the limit.
    app->SetCardOrder(false, false, 0, 20);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].paymentKind, -2);
    EXPECT_EQ(orders[0].terminalId, kFuelTerm);
    EXPECT_EQ(orders[0].dose, 5000);
    EXPECT_FALSE(orders[0].bySum);
    // A fuel card whose PIN is cancelled does not start.
    Make();
    ToPaymentMethods();
    app->SelectPaymentMethod(st::pmFuelCard);
    orders.clear();
    // Set after the fuel card was chosen and before the order: the fuel card's PIN is asked when
    // the order is placed, unlike that of bonuses. Cancelling it leads back to the payment
    // methods.
    screens.pins = {-1};
    app->SetCardOrder(false, false, 0, 5);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(app->State(), st::ptsPaymentMethod);
}

// The card screens' start: the bonus limit and the order's check refuse
// with their texts, the bank card's bonus question decides the bonus card,
// and a question nobody answers drops the start.
TEST_F(PtAppTest, TheCardScreensStartChecksTheOrderAndAsksForTheBonusCard)
{
    // ml is the ordered dose, orders the number of starts expected. The bonus card question
    // belongs to the bank card: yes and no both start, no answer does not. The fuel card starts
    // even with TimedOut scripted, which shows that it asks nothing. A single "?" in errors stands
    // for one error whose wording is left open.
    struct Case {
        const char* name;
        std::uint8_t method;
        std::int32_t ml;
        st::TPtAnswer bonusAnswer;
        std::size_t orders;
        std::vector<std::string> errors, confirms;
    } cases[] = {
        {"bank card, a bonus card", st::pmBankCard, 10000, st::TPtAnswer::Yes, 1, {}, {"У Вас есть бонусная карта?"}},
        {"bank card, none", st::pmBankCard, 10000, st::TPtAnswer::No, 1, {}, {"У Вас есть бонусная карта?"}},
        {"bank card, nobody answers", st::pmBankCard, 10000, st::TPtAnswer::TimedOut, 0, {},
         {"У Вас есть бонусная карта?"}},
        {"fuel card: no question", st::pmFuelCard, 10000, st::TPtAnswer::TimedOut, 1, {}, {}},
        {"bonuses past the limit", st::pmBonus, 31000, st::TPtAnswer::Yes, 0,
         {"ОШИБКА: Заказать можно не более 30 л"}, {}},
        {"bonuses within the limit", st::pmBonus, 30000, st::TPtAnswer::Yes, 1, {}, {}},
        {"nothing ordered", st::pmFuelCard, 0, st::TPtAnswer::Yes, 0, {"?"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        ToPaymentMethods();
        screens.pins = {4321};
        app->SelectPaymentMethod(c.method);
        // The limit is known only after the bonus query has succeeded, so the query is answered
        // here before anything can be ordered.
        if (c.method == st::pmBonus) {
            cards.bonusDose = 30000;
            bool handled = false;
            app->HandleBonusTranResult(cards.nextTran, 0, "", handled);
            ASSERT_EQ(app->BonusLimitMl(), 30000);
        }
        // Keeps the receipt question away. It would take its reply from timedAnswer as well, and
        // the case could no longer tell which question stopped the start.
        st::PtParams().UseTickets = 2;
        orders.clear();
        screens.errors.clear();
        screens.confirms.clear();
        screens.timedAnswer = c.bonusAnswer;
        // Taken after the bonus query, so it is the screen the customer orders from; a refused
        // start must leave the terminal there.
        const std::uint8_t before = app->State();
        const rtl::Currency price = app->SelectedProduct()->GetPrice();
        // The price is per litre and the dose in millilitres. Multiplying before dividing keeps
        // parts of a litre, which c.ml / 1000 in integers would drop; 10000 ml give ten times the
        // price.
        app->StartCardOrder(c.method == st::pmBankCard, c.ml, rtl::Currency::FromRaw(price.Raw() * c.ml / 1000));
        EXPECT_EQ(orders.size(), c.orders);
        if (c.errors.size() == 1 && c.errors[0] == "?") {
            ASSERT_EQ(screens.errors.size(), 1u) << "the order's check refuses";
        } else {
            EXPECT_EQ(screens.errors, c.errors);
        }
        EXPECT_EQ(screens.confirms, c.confirms);
        if (c.orders == 0) EXPECT_EQ(app->State(), before) << "the screen stays";
        else EXPECT_EQ(app->State(), st::ptsPumpStart);
        st::PtParams().UseTickets = 0;
    }
}

TEST_F(PtAppTest, ACashOrderFuelsOnTheDemoPump)
{
    // The order goes on to the demo pump this time, so that the job on the pump can be checked and
    // not just the recorded order.
    realStart = true;
    st::PtParams().UseTickets = 3;
    Make();
    ToPaymentMethods();
    app->SetInsertedCash(rtl::Currency::FromInt(300));
    app->SelectPaymentMethod(st::pmCash);
    ASSERT_EQ(app->State(), st::ptsCashInput);
    // "Печатать чек?" runs out of time: with UseTickets 3 the ticket.
    screens.timedAnswer = st::TPtAnswer::TimedOut;
    app->ConfirmOrder(false);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].receiptMode, 3);
    EXPECT_EQ(orders[0].paymentKind, 0);
    // The receipt is paid with the dose's money: the terminal gives no
    // change, and what the cash leaves is said on the receipt instead.
    EXPECT_EQ(orders[0].paidSum, rtl::Currency::FromDouble(orders[0].moneyAmount));
    // The paid sum follows the dose, so it may be a little below the 300 inserted but must not
    // exceed it.
    EXPECT_LE(orders[0].paidSum, rtl::Currency::FromInt(300));
    EXPECT_TRUE(orders[0].receiptLines.empty()) << "no money path here: no advance to tell of";
    EXPECT_EQ(app->State(), st::ptsPumpStart);
    pumps::TPump* pump = app->SelectedPump();
    EXPECT_TRUE(pump->HasJob());
    EXPECT_EQ(pump->Job.Dose, Point(1).AmountToDose(ProductOf(1, 0), 2, rtl::Currency::FromInt(300)));
    // The side is busy now: another customer choosing it sees state 5.
    for (int i = 0; i < 10; ++i) {
        Turn();
        app->FpPollTimer();
    }
    app->CancelStart();
    EXPECT_EQ(app->State(), st::ptsFpSelection);
    // With UseTickets 1 an unanswered question starts nothing.
    st::PtParams().UseTickets = 1;
    orders.clear();
    // timedAnswer is still TimedOut from above. The abort is raised before the pump start is
    // reached, so no order is recorded.
    EXPECT_THROW(app->ConfirmOrder(false), rtl::EAbort);
    EXPECT_TRUE(orders.empty());
}

TEST_F(PtAppTest, AFailedStartReturnsHomeAndKeepsTheCash)
{
    Make();
    ToPaymentMethods();
    app->SetInsertedCash(rtl::Currency::FromInt(200));
    app->SelectPaymentMethod(st::pmCash);
    // No receipt question stands between ConfirmOrder and the start. The parameter survives the
    // change of terminal below.
    st::PtParams().UseTickets = 2;
    realStart = false;
    std::vector<pumps::TJobOrder> seen;
    // The scripted start refuses.
    app.reset();
    // Make's start callback reports success while realStart is false, so a refusing one needs its
    // own parts. Cards, voice and error box are left out; a cash order gets along without them.
    st::TPtAppParts parts;
    parts.forecourt = &data->Forecourt();
    parts.ecr = &ecr;
    parts.billAcceptor = &acceptor;
    parts.screens = &screens;
    parts.station.relayState = [] { return std::uint8_t(1); };
    parts.station.advanceCouponExists = true;
    parts.startPump = [](pumps::TPump&, const pumps::TJobOrder&) { return false; };
    // Kept in the fixture's app, because ToPaymentMethods works on that member.
    app = std::make_unique<st::TPtApp>(std::move(parts));
    app->Create();
    ToPaymentMethods();
    app->SetInsertedCash(rtl::Currency::FromInt(200));
    app->SelectPaymentMethod(st::pmCash);
    screens.errors.clear();
    app->ConfirmOrder(false);
    EXPECT_EQ(app->State(), st::ptsFpSelection);
    EXPECT_EQ(screens.errors, std::vector<std::string>{"ОШИБКА: Не удалось запустить ТРК"});
    // The money is already in the machine, so a failed start must not lose it; the customer can
    // choose again and continue with the same 200.
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(200));
}

TEST_F(PtAppTest, ServiceMenuByRoleAndItsItems)
{
    ecr.zBuffer = true;
    Make();
    // Reads the menu anew on each call, so it follows the role set just before. Item order is part
    // of the comparison.
    auto codes = [&] {
        std::vector<int> c;
        for (const st::TServiceMenuItem& m : app->GetServiceMenuItems()) c.push_back(m.code);
        return c;
    };
    app->SetServiceRole(1);
    EXPECT_EQ(codes(), (std::vector<int>{0, 1, 2, 3, 4, 6})) << "no main menu to show: no \"Меню\"";
    app->SetServiceRole(2);
    EXPECT_EQ(codes(), (std::vector<int>{4, 6}));
    // A shell that has a main menu to show gets the item, which shows and
    // hides it in turn; any other state takes the menu away again.
    {
        // A second terminal beside the fixture's own, limited to this block. It has no screens or
        // cards, which the menu does not need.
        st::TPtAppParts parts;
        parts.forecourt = &data->Forecourt();
        parts.ecr = &ecr;
        parts.station.relayState = [] { return std::uint8_t(1); };
        parts.station.advanceCouponExists = true;
        st::TPtApp withMenu(std::move(parts));
        int shown = 0, hidden = 0;
        // Item 5 appears because the terminal has this callback; the fixture's terminal has none
        // and lists 0 to 4 and 6 for the same role.
        withMenu.ShowMainMenu = [&] { ++shown; };
        withMenu.HideMainMenu = [&] { ++hidden; };
        withMenu.Create();
        withMenu.SetServiceRole(1);
        std::vector<int> c;
        for (const st::TServiceMenuItem& m : withMenu.GetServiceMenuItems()) c.push_back(m.code);
        EXPECT_EQ(c, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        withMenu.SetState(st::ptsService);
        withMenu.ExecuteServiceMenuItem(5);
        EXPECT_TRUE(withMenu.MainMenuShown());
        withMenu.ExecuteServiceMenuItem(5);
        EXPECT_FALSE(withMenu.MainMenuShown());
        // Shown a third time by the item but hidden by the change of state: show, hide, show, hide
        // gives the two calls of each kind counted below.
        withMenu.ExecuteServiceMenuItem(5);
        withMenu.SetState(st::ptsPrices);
        EXPECT_FALSE(withMenu.MainMenuShown());
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(hidden, 2);
    }
    // The flag belongs to the process, not to one terminal, so the second terminal must have
    // lowered it by now.
    EXPECT_FALSE(station::PaymentTerminalServiceMenu());
    app->SetState(st::ptsService);
    // Staff at the service menu and its pages: the workstation is attended.
    EXPECT_TRUE(station::PaymentTerminalServiceMenu());
    app->ExecuteServiceMenuItem(0);
    EXPECT_EQ(app->State(), st::ptsPrices);
    EXPECT_TRUE(station::PaymentTerminalServiceMenu());
    // Prices can be reached from elsewhere too; opened from the service menu, they return to it
    // and not to the home screen.
    app->Back();
    EXPECT_EQ(app->State(), st::ptsService);
    app->ExecuteServiceMenuItem(1);
    EXPECT_EQ(ecr.zPrints, 1);
    EXPECT_THROW(app->ExecuteServiceMenuItem(9), rtl::Exception);
    // Critical temperature: shown, then back to where it came from; not
    // again within the pause.
    app->CriticalTemperature(3, 100000);
    EXPECT_EQ(app->State(), st::ptsCritTemperature);
    app->Back();
    EXPECT_EQ(app->State(), st::ptsService);
    // The second argument is the time. 5000 after the first warning the same level is not shown
    // again; level 1 below gives no warning even 100000 after it.
    app->CriticalTemperature(3, 105000);
    EXPECT_EQ(app->State(), st::ptsService);
    app->CriticalTemperature(1, 200000);
    EXPECT_EQ(app->State(), st::ptsService);
    app->SetState(st::ptsReset);
    EXPECT_FALSE(station::PaymentTerminalServiceMenu()) << "back at the customers' screens";
    app->SetState(st::ptsService);
    app.reset();
    EXPECT_FALSE(station::PaymentTerminalServiceMenu()) << "the terminal's end closes its menu";
}

// The power monitor at the terminal: a critical temperature leads to the
// warning with its text, and the shift opens only once the temperature is
// normal again; without the monitor nothing is in the way.
TEST_F(PtAppTest, ThePowerMonitorsTemperatureLeadsToTheWarningAndGuardsTheShift)
{
    Make();
    ASSERT_EQ(app->State(), st::ptsFpSelection);
    {
        // While it lives, the monitor supplies the warning text and keeps the shift from opening.
        // The block ends it before the terminal it refers to.
        st::TPtPowerMonitor monitor(*app, *services, nullptr);
        monitor.Poll();  // no block: nothing
        // The low byte is the state and the next one the temperature: 2 | (61 << 8) is 15618, read
        // back as state 2 and 61 degrees, as the expected text shows.
        monitor.Power().TemperatureStateMessage(2 | (61u << 8), 400);
        EXPECT_EQ(app->State(), st::ptsCritTemperature);
        EXPECT_EQ(app->CritTemperatureWarning(), st::CritTemperatureText(2, 61, monitor.Power().SecondsToCritical()));
        app->Back();
        EXPECT_EQ(app->State(), st::ptsFpSelection);
        // The shift has to be closed first, or a refused opening could not be told from one that
        // was already open.
        data->CloseRelay();
        SettleRegister();
        ASSERT_FALSE(data->IsRelayInProgress());
        data->OpenRelay();
        // The refusal shows in the shift's state after the register has settled, not as a result
        // of OpenRelay.
        SettleRegister();
        EXPECT_FALSE(data->IsRelayInProgress()) << "not under a critical temperature";
        // State 1 at 30 degrees lifts the guard, and the same OpenRelay call now succeeds.
        monitor.Power().TemperatureStateMessage(1 | (30u << 8), 0);
        data->OpenRelay();
        SettleRegister();
        EXPECT_TRUE(data->IsRelayInProgress());
    }
    EXPECT_EQ(app->CritTemperatureWarning(), "") << "the monitor is gone";
}

TEST_F(PtAppTest, OrderAmountsWithABankTerminalDiscount)
{
    Make();
    ToPaymentMethods();
    // The discount is that of the bank terminal, so the bank card has to be the chosen method
    // before amounts are calculated.
    app->SelectPaymentMethod(st::pmBankCard);
    const rtl::Currency price = app->SelectedProduct()->GetPrice();
    // 10 % off: 10 l cost 0.9 of the full price, the unit price follows.
    cards.discountKind = 0;
    cards.discountValue = 10;
    std::int32_t ml = 10000;
    rtl::Currency unit, amount;
    // False means the dose is given and the money is worked out. With 10 % off, 10 l cost 10 × 0.9
    // = 9 times the list price, and unit returns the reduced price per litre.
    app->CalcOrderAmounts(false, ml, unit, amount);
    EXPECT_EQ(ml, 10000);
    EXPECT_EQ(amount, rtl::Currency::FromDouble(price.ToDouble() * 9));
    EXPECT_EQ(unit, rtl::Currency::FromDouble(price.ToDouble() * 0.9));
    // A fixed price: the unit price is the discount's value.
    cards.discountKind = 2;
    cards.discountValue = 40.5;
    ml = 0;
    amount = rtl::Currency::FromInt(405);
    // True means the money is given and the dose is worked out: 405 at the fixed price of 40.5 is
    // 10 l, so ml becomes 10000. The list price plays no part.
    app->CalcOrderAmounts(true, ml, unit, amount);
    EXPECT_EQ(ml, 10000);
    EXPECT_EQ(unit, rtl::Currency::FromDouble(40.5));
    EXPECT_EQ(amount, rtl::Currency::FromInt(405));
    // Nothing ordered: nothing.
    ml = 0;
    amount = {};
    // The fixed price is still set, so the zeros come from the empty order and not from a lack of
    // a price.
    app->CalcOrderAmounts(true, ml, unit, amount);
    EXPECT_EQ(ml, 0);
    EXPECT_EQ(amount, rtl::Currency());
}

}  // namespace
