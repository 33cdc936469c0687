// The view state table: controller state, start and finish stages and the
// station's conditions give one state, its line and whether it blinks.
#include <gtest/gtest.h>

#include "devices/pumps/pump_types.h"
#include "platform/rtl/exceptions.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_state.h"

namespace {

using namespace pumppanel;
using namespace pumps;

// A row starts from a default TStateInputs, and setup changes only what the case is about, so the
// defaults are part of every expectation. The locked tank row sets no shift flag and still expects
// 2 rather than 1, which holds only while a default input has its shift open.
struct StateCase {
    const char* name;
    std::function<void(TStateInputs&)> setup;
    // Compared as a number because the line alone cannot tell states apart: 2, 35 and 38 all read
    // "Заблокирована", and 31 and 53 both read "Отпуск завершен".
    std::uint8_t state;
    // Must match to the last character. State 28 without an error text ends in a space, "ОШИБКА!
    // ", while state 18 without one is "ЗАПУСК!" with no space.
    const char* text;
    std::uint32_t colour;
    // Follows the state, not the colour: red state 18 expects true, red state 28 expects false.
    bool entries;
};

// Runs the two steps in sequence: ComputeViewState reduces the inputs to one state number, then
// StateLook turns that number into text, colour and the entries flag. A row therefore pins both
// the choice of state and its look.
TEST(PumpViewState, DerivationTable)
{
    // Rows that set several conditions at once fix their precedence. A closed shift with a locked
    // tank gives 1, not 2. A controller error gives 28 by itself but 18 when start stage 6 is set.
    // Finish stage 14 turns output, otherwise 20, into 47, whereas finish stage 2 leaves a
    // completed output at 31.
    const StateCase cases[] = {
        {"idle pump is free", [](TStateInputs& i) { i.ctlState = psIdle; }, 8, "Свободна", colour::kSilver, true},
        {"no shift wins over a locked tank",
         [](TStateInputs& i) { i.ctlState = psIdle; i.shiftOpen = false; i.tankLocked = true; }, 1, "Нет смены",
         colour::kSilver, false},
        {"locked tank with the shift open",
         [](TStateInputs& i) { i.ctlState = psIdle; i.tankLocked = true; }, 2, "Заблокирована", colour::kRed, false},
        {"receipt wanted, no register",
         [](TStateInputs& i) { i.ctlState = psIdle; i.waitReceiptOption = true; i.registerPresent = false; }, 3,
         "НЕТ ККМ", colour::kRed, false},
        {"dead remainder lock",
         [](TStateInputs& i) { i.ctlState = psIdle; i.deadRestLockOption = true; i.tankAtDeadRemainder = true; }, 4,
         "Мертв. ост.", colour::kMaroon, false},
        {"held by another workstation", [](TStateInputs& i) { i.ctlState = psIdle; i.heldByOther = true; }, 35,
         "Заблокирована", colour::kLightGrey, false},
        {"output blocked", [](TStateInputs& i) { i.ctlState = psIdle; i.outputBlocked = true; }, 38, "Заблокирована",
         colour::kLightGrey, false},
        {"start stage 4 printing", [](TStateInputs& i) { i.ctlState = psIdle; i.startStage = 4; }, 10, "Печать чека",
         colour::kFuchsia, true},
        {"start stage 4 failed",
         [](TStateInputs& i) { i.ctlState = psIdle; i.startStage = 4; i.stageFailed = true; }, 11,
         "Чек не напечатан", colour::kRed, true},
        {"start stage 6 failed at the pump",
         [](TStateInputs& i) { i.ctlState = psIdle; i.startStage = 6; i.stageFailed = true; }, 18, "ЗАПУСК!",
         colour::kRed, true},
        {"start stage 14: debit done", [](TStateInputs& i) { i.ctlState = psIdle; i.startStage = 14; }, 61,
         "Дебет завершен", colour::kAqua, true},
        {"no link, no start", [](TStateInputs& i) { i.ctlState = psNoLink; }, 6, "Не отвечает", colour::kGrey, false},
        {"no link during a card read",
         [](TStateInputs& i) { i.ctlState = psNoLink; i.startStage = 2; }, 16, "Чтение карты", colour::kFuchsia,
         true},
        {"controller error while starting", [](TStateInputs& i) { i.ctlState = psError; i.startStage = 6; }, 18,
         "ЗАПУСК!", colour::kRed, true},
        {"controller error when idle", [](TStateInputs& i) { i.ctlState = psError; }, 28, "ОШИБКА! ", colour::kRed,
         false},
        {"starting", [](TStateInputs& i) { i.ctlState = psStarting; i.ownNozzle = 1; }, 9, "Запуск",
         colour::kFuchsia, true},
        {"another pump's nozzle lifted while starting",
         [](TStateInputs& i) { i.ctlState = psStarting; i.ownNozzle = 1; i.liftedNozzle = 2; }, 30,
         "Неправильный пист.", colour::kRed, true},
        {"own nozzle lifted while starting",
         [](TStateInputs& i) { i.ctlState = psStarting; i.ownNozzle = 1; i.liftedNozzle = 1; }, 9, "Запуск",
         colour::kFuchsia, true},
        {"cannot start, wrong nozzle",
         [](TStateInputs& i) { i.ctlState = psCantStart; i.ownNozzle = 1; i.liftedNozzle = 3; }, 30,
         "Неправильный пист.", colour::kRed, true},
        {"output of a full-tank order", [](TStateInputs& i) { i.ctlState = psOutput; }, 20, "До полн. бака",
         colour::kLime, true},
        {"stopped", [](TStateInputs& i) { i.ctlState = psStopped; }, 22, "Остановлена", colour::kAqua, true},
        {"post-paid output complete", [](TStateInputs& i) { i.ctlState = psOutputComplete; }, 31,
         "Отпуск завершен", colour::kAqua, true},
        {"post-paid output complete without a shift",
         [](TStateInputs& i) { i.ctlState = psOutputComplete; i.shiftOpen = false; }, 53, "Отпуск завершен",
         colour::kAqua, true},
        {"prepaid output complete",
         [](TStateInputs& i) { i.ctlState = psOutputComplete; i.prepaidJob = true; }, 53, "Отпуск завершен",
         colour::kAqua, true},
        {"finish stage 14 overrides the controller",
         [](TStateInputs& i) { i.ctlState = psOutput; i.finishStage = 14; }, 47, "Возврат по карте",
         colour::kFuchsia, true},
        {"finish stage 5 failed",
         [](TStateInputs& i) { i.ctlState = psOutputComplete; i.finishStage = 5; i.stageFailed = true; }, 33,
         "Ошибка карты", colour::kRed, true},
        {"finish stage 2 leaves the value",
         [](TStateInputs& i) { i.ctlState = psOutputComplete; i.finishStage = 2; }, 31, "Отпуск завершен",
         colour::kAqua, true},
        {"inactive with link", [](TStateInputs& i) { i.ctlState = psInactive; i.linkReady = true; }, 7, "Сброс...",
         colour::kGrey, false},
        {"inactive without link", [](TStateInputs& i) { i.ctlState = psDisabled; }, 34, "Занята", colour::kGrey,
         false},
        {"overflow", [](TStateInputs& i) { i.ctlState = psOverflow; }, 26, "ПЕРЕЛИВ!", colour::kRed, true},
        {"product intake", [](TStateInputs& i) { i.ctlState = psInputProduct; }, 27, "Прием НП", colour::kGreen,
         false},
        {"link lost", [](TStateInputs& i) { i.ctlState = psLinkLoss; }, 5, "ПОТЕРЯ СВЯЗИ!", colour::kRed, true},
    };
    for (const StateCase& c : cases) {
        // The trace lives until the end of the loop body, so a failure names its own row only. The
        // checks are EXPECT rather than ASSERT, so a failing row does not keep later rows from
        // running.
        SCOPED_TRACE(c.name);
        // Built anew for each row; a shared object would carry one row's flags into the next.
        TStateInputs in;
        c.setup(in);
        // The computed state, not the expected one, goes on to StateLook, so one wrong state can
        // also fail the text, colour and entries checks of the same row.
        const std::uint8_t s = ComputeViewState(in);
        EXPECT_EQ(s, c.state);
        TLookInputs look;
        // The only input the look takes from the row; the others keep their defaults. That is why
        // plain output, state 20, reads "До полн. бака" here: with prepaidJob set the same state
        // reads "Отпуск".
        look.prepaidJob = in.prepaidJob;
        const TStateLook l = StateLook(s, look);
        EXPECT_EQ(l.text, c.text);
        EXPECT_EQ(l.colour, c.colour);
        EXPECT_EQ(l.entries, c.entries);
    }
}

// A controller state outside the table must raise and not fall back to some view state. The
// message takes its wording from ctlStateText for psNone, but from the number itself for a value
// past the last state.
TEST(PumpViewState, UnknownControllerStatesRaise)
{
    struct {
        const char* name;
        // A plain byte, so that a row can hold 30, which has no enumerator.
        std::uint8_t ctl;
        const char* message;
    } cases[] = {
        {"none", psNone, "UNKNOWN PUMP STATE (none)"},
        {"beyond the last", 30, "UNKNOWN PUMP STATE (INVALID STATE 30)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStateInputs in;
        in.ctlState = c.ctl;
        // Set for both rows on purpose: the row with 30 expects "INVALID STATE 30", which shows
        // that this text is not used for a number out of range.
        in.ctlStateText = "none";
        try {
            ComputeViewState(in);
            // Reached only when the call returns normally. Without it a missing exception would
            // pass unnoticed, as the message check sits in the handler.
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Calls StateLook directly with a chosen state, so a row may combine a state and job details
// without finding controller inputs that lead there. The same state gives different lines: 35
// reads "Прием заказа" with holderWs 256 and "Заблокирована" with default inputs.
TEST(PumpViewState, LinesThatDependOnSubStateAndTheJob)
{
    struct {
        const char* name;
        std::uint8_t state;
        // Designated initialisers must follow the declaration order of TLookInputs, so reordering
        // its members can stop these rows from compiling. Fields a row leaves out keep their
        // defaults.
        TLookInputs in;
        const char* text;
        std::uint32_t colour;
        // Depends on state and sub-state together: sub-state 1 blinks in 8 and 21 but not in 20,
        // while 18 and 25 blink with no sub-state given.
        bool blinks;
    } cases[] = {
        {"prepaid output", 20, {.prepaidJob = true}, "Отпуск", colour::kLime, false},
        {"output, no fuel moving, sub-state 1 does not blink in 20", 20, {.subState = 1}, "Нет отпуска",
         colour::kYellow, false},
        {"output at sub-state 3", 20, {.subState = 3, .prepaidJob = true}, "Отпуск", colour::kSilver, false},
        {"paused at sub-state 1 blinks", 21, {.subState = 1}, "НЕТ ОТПУСКА!", colour::kRed, true},
        {"free blinks at sub-state 1", 8, {.subState = 1}, "Свободна", colour::kSilver, true},
        {"free while a card is read", 8, {.cardReading = true}, "Чтение карты", colour::kSilver, false},
        {"starting without a start", 9, {.subState = 2}, "Нет запуска", colour::kYellow, false},
        {"level measurement at start", 9, {.startStage = 6, .levelMeasurement = true}, "Замер уровня...",
         colour::kSilver, false},
        {"start failed without link", 18, {.ctlNoLink = true}, "ЗАПУСК! НС", colour::kRed, true},
        {"start failed with an error", 18, {.errorText = "E12"}, "ЗАПУСК! E12", colour::kRed, true},
        {"stopped by error", 25, {.errorText = "E7"}, "Остановлена E7", colour::kRed, true},
        {"no link while initialising", 6, {.subState = 4}, "Инициализация...", colour::kGrey, false},
        {"held for an order", 35, {.holderWs = 256}, "Прием заказа", colour::kLightGrey, false},
        {"finish debit with order processing", 32, {.orderProcessing = true}, "Обработка заказа", colour::kAqua,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TStateLook l = StateLook(c.state, c.in);
        EXPECT_EQ(l.text, c.text);
        EXPECT_EQ(l.colour, c.colour);
        EXPECT_EQ(l.blinks, c.blinks);
    }
    // For state 0 only the changes flag is checked; its text and colour are left open because they
    // are not to be applied.
    EXPECT_FALSE(StateLook(0, {}).changes) << "the initial state leaves the line";
}

TEST(PumpViewState, CaptionSuffixes)
{
    struct {
        const char* name;
        // The high digits usually choose the suffix: 0x20000005 and 0x30000005 differ only there
        // and give ", вед" and ", ИК". Within 0x5000000x the low part decides as well, 1 against
        // 2. Negative values are no single group: -3 is cash, -2 has its own suffix, and
        // 0x80000001, negative once cast, has none.
        std::int32_t payment;
        // Decides the meaning of 0xFFFF: ", опт" when true, ", тал" when false. No other value is
        // tried with true.
        bool loadingPoint;
        // Brings its own comma and space; an empty string means that nothing is added, not even
        // the separator.
        const char* suffix;
    } cases[] = {
        {"cash", 0, false, ", нал"},
        {"cash with discount", -3, false, ", нал"},
        {"LNR", -2, false, ", ЛНР"},
        {"measuring can", 0x10000, false, ", мер"},
        {"wholesale on a loading point", 0xFFFF, true, ", опт"},
        {"coupon kind 0xFFFF elsewhere", 0xFFFF, false, ", тал"},
        {"coupon", 7, false, ", тал"},
        {"account by ID card", 0x30000005, false, ", ИК"},
        {"account", 0x20000005, false, ", вед"},
        {"P+ card", 0x50000001, false, ", P+"},
        {"smart card", 0x50000002, false, ", СК"},
        {"card in the reader", 0x40000001, false, ", СК"},
        {"the highest id", 0x7FFFFFFF, false, ""},
        {"not chosen", std::int32_t(0x80000001u), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaymentSuffix(c.payment, c.loadingPoint), c.suffix);
    }
}

// The decision depends on where the focus is now. A due post-payment pulls it to the sum even out
// of the dose entry, where it would otherwise stay, but not from a widget elsewhere and not on an
// inactive view.
TEST(PumpViewState, FocusAfterARedraw)
{
    using F = TViewFocus;
    struct {
        const char* name;
        // onView, inEntry and elsewhere tell where the focus is; a row with none of them means
        // that nothing has it. A row without active describes an inactive view.
        TFocusInputs in;
        TViewFocus focus;
    } cases[] = {
        // Regression: the hidden entry passed the focus to the next view,
        // which became the active one while this job was being reset.
        {"entries hidden while the dose has the focus", {.entriesShown = false, .inEntry = true, .active = true},
         F::view},
        {"entries hidden, the frame has it already", {.entriesShown = false, .onView = true, .active = true},
         F::keep},
        {"entries hidden, another widget has it", {.entriesShown = false, .elsewhere = true}, F::keep},
        {"entries back, the frame kept it", {.entriesShown = true, .onView = true, .active = true}, F::dose},
        {"entries back, the dose was left last",
         {.entriesShown = true, .onView = true, .active = true, .sumNext = true},
         F::sum},
        // Regression: the paid sum typed after "Отпуск завершен" went nowhere.
        {"post-payment due, the frame has it",
         {.entriesShown = true, .onView = true, .active = true, .enteredPostpay = true},
         F::sum},
        {"post-payment due, the dose has it",
         {.entriesShown = true, .inEntry = true, .active = true, .enteredPostpay = true},
         F::sum},
        {"post-payment due, nothing has it", {.entriesShown = true, .active = true, .enteredPostpay = true},
         F::sum},
        {"post-payment due on an inactive view", {.entriesShown = true, .enteredPostpay = true}, F::keep},
        {"post-payment due, the operator works elsewhere",
         {.entriesShown = true, .elsewhere = true, .active = true, .enteredPostpay = true},
         F::keep},
        {"typing in an entry stays there", {.entriesShown = true, .inEntry = true, .active = true}, F::keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FocusAfterRedraw(c.in), c.focus);
    }
}

// Covers one blink step. A lift of nozzle 2 beeps and returns beepedAfter true; with that mark
// passed back in as beeped, the next step is silent and keeps it; with the nozzle hung up the mark
// clears, so a new lift sounds again. The switch does not depend on the mark.
TEST(PumpViewState, BlinkToneAndLiftedNozzleSwitch)
{
    // A free pump with every condition for a switch met except a lifted nozzle. Each "no switch"
    // row on the free pump lifts nozzle 2 and breaks one condition, so its 0 has a single cause.
    // entriesEmpty, defaultPayment and localPump are not named here and must default to true.
    const TBlinkInputs free{.state = 8, .soundEnabled = true, .currentNozzle = 1, .switchOption = true,
                            .switchFlag = true, .ctlIdle = true, .severalPumps = true};
    struct {
        const char* name;
        std::function<void(TBlinkInputs&)> setup;
        // Filled by position, in this order. With the sound off, beepedAfter stays false although
        // a nozzle is lifted: the mark records a tone given, not a lift seen.
        bool swap, beep, beepedAfter;
        // Nozzle to switch to; 0 means stay, which is also the answer when the lifted nozzle is
        // the current one.
        std::int32_t switchTo;
    } cases[] = {
        {"free, nothing lifted", [](TBlinkInputs&) {}, false, false, false, 0},
        {"another nozzle lifted: tone and switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; }, false, true, true, 2},
        {"the tone once per lift", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.beeped = true; }, false, false, true, 2},
        {"hung up: the mark clears", [](TBlinkInputs& i) { i.beeped = true; }, false, false, false, 0},
        {"own nozzle: tone, no switch", [](TBlinkInputs& i) { i.liftedNozzle = 1; }, false, true, true, 0},
        {"sound off", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.soundEnabled = false; }, false, false, false, 2},
        {"an order typed: no switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.entriesEmpty = false; }, false,
         true, true, 0},
        {"a payment chosen: no switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.defaultPayment = false; },
         false, true, true, 0},
        {"option off: no switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.switchOption = false; }, false, true,
         true, 0},
        {"view's flag suspended: no switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.switchFlag = false; },
         false, true, true, 0},
        {"one pump: no switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.severalPumps = false; }, false, true,
         true, 0},
        {"pump of another process: no switch", [](TBlinkInputs& i) { i.liftedNozzle = 2; i.localPump = false; },
         false, true, true, 0},
        {"output: no tone, no switch, no blink",
         [](TBlinkInputs& i) { i.state = 20; i.ctlIdle = false; i.liftedNozzle = 1; }, false, false, false, 0},
        {"overflow blinks", [](TBlinkInputs& i) { i.state = 26; }, true, false, false, 0},
        {"sub-state 1 blinks when free", [](TBlinkInputs& i) { i.subState = 1; }, true, false, false, 0},
        {"sub-state 1 does not blink in output", [](TBlinkInputs& i) { i.state = 20; i.subState = 1; }, false,
         false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that a row's setup cannot alter the base for the rows after it.
        TBlinkInputs in = free;
        c.setup(in);
        const TBlinkStep step = BlinkStep(in);
        EXPECT_EQ(step.swap, c.swap);
        EXPECT_EQ(step.beep, c.beep);
        EXPECT_EQ(step.beepedAfter, c.beepedAfter);
        EXPECT_EQ(step.switchToNozzle, c.switchTo);
    }
}

// The dose entry needs just enough decimals to write one quantum in litres: 10 ml is 0.01 and
// takes 2, 500 ml is 0.5 and takes 1, 1250 ml is 1.25 and takes 2, 1000 ml takes none.
TEST(PumpViewEntries, DoseDecimals)
{
    struct {
        const char* name;
        // In millilitres, so the result runs from 3 decimals at 1 ml down to 0 at whole litres.
        std::int32_t quantum;
        // integerVolume forces 0 decimals only while free is true: a quantum of 10 then gives 0,
        // but 2 during a job.
        bool integerVolume, free;
        int decimals;
    } cases[] = {
        {"10 ml", 10, false, true, 2},
        {"1 ml", 1, false, true, 3},
        {"100 ml", 100, false, true, 1},
        {"500 ml", 500, false, true, 1},
        {"whole litres", 1000, false, true, 0},
        {"1.25 l", 1250, false, true, 2},
        {"integer volume while free", 10, true, true, 0},
        {"integer volume during a job keeps the quantum's", 10, true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DoseDecimalsOf(c.quantum, c.integerVolume, c.free), c.decimals);
    }
}

}  // namespace
