// The pump view's keys, cards, information texts and small dialogs without
// a display: the Enter and Esc tables, the dialog rules on a test clock,
// and on a demo station the product letters, moving a view, discount
// cards, identification cards and accounts with the station's stop list
// and fuellings per card, and the information line of the active view.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/events/event_values.h"
#include "data/events/record_type_codes.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "platform/rtl/currency.h"
#include "station/data/accounts.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/tests/coupon_tables.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/pumppanel/pump_view_aux.h"
#include "station/pumppanel/pump_view_cards.h"
#include "station/pumppanel/pump_view_info.h"
#include "station/pumppanel/pump_view_keys.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using namespace pumppanel;
using namespace pumppanel::testing;
using Operator = RecordingUi;

// ---------------------------------------------------------------- tables

TEST(PumpViewKeyTables, EnterAndEscByState)
{
    using E = TEnterAction;
    using X = TEscapeAction;
    // One pump state with the expected Enter and Esc rules. The two own flags limit a key to the
    // workstation's own pump, mainOnly limits Esc to the main computer, and logged says whether
    // Esc is to be recorded. The state is an int here and is cast for the lookups.
    struct Row {
        const char* name;
        int state;
        E enter;
        bool enterOwn;
        X esc;
        bool escOwn, mainOnly, logged;
    } rows[] = {
        {"free: start / reset entry", 8, E::Start, false, X::ResetEntry, false, false, false},
        {"card debit done: start / LNR or cancel", 61, E::Start, false, X::LnrOrCancel, false, false, true},
        {"start stages: step / cancel job", 60, E::StartStep, false, X::CancelJob, false, false, true},
        {"lost link: nothing / reset on main only", 5, E::None, false, X::ResetPumpState, false, true, true},
        {"output: overflow force / stop", 9, E::ForceOutput, true, X::StopOrCancel, false, false, true},
        {"paused: resume / stop or cancel, own", 21, E::Resume, true, X::StopOrCancelJob, true, false, true},
        {"stopped: resume / cancel, own", 22, E::Resume, true, X::CancelJob, true, false, true},
        {"failed start: retry / cancel, own", 11, E::RetryStart, false, X::CancelJob, true, false, true},
        {"failed finish: retry / drop card debit", 13, E::RetryFinish, false, X::CancelCardDebit, false, false, true},
        {"card start operation: nothing / cancel it", 14, E::None, false, X::CancelStartOperation, false, false, true},
        {"card finish operation: nothing / cancel it", 23, E::None, false, X::CancelFinishOperation, false, false,
         true},
        {"lost output: nothing / cancel on main only", 26, E::None, false, X::CancelJob, false, true, true},
        {"post-paid to pay: finish / new order", 31, E::FinishPostpay, false, X::NewOrder, false, false, false},
        {"finish stage: finish now, own / finish or cancel start", 53, E::FinishNow, true, X::FinishOrCancelStart,
         false, false, false},
        {"start card op, unlogged cancel", 55, E::RetryStart, false, X::CancelStartOperation, false, false, false},
        {"card payment chosen: finish step / LNR", 62, E::FinishStep, false, X::Lnr, false, false, false},
        {"finish after card: step / drop debit", 63, E::FinishStep, false, X::CancelCardDebit, false, false, true},
        {"idle display state: nothing", 6, E::None, false, X::None, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TEnterRule enter = EnterRuleOf(static_cast<std::uint8_t>(r.state));
        const TEscapeRule esc = EscapeRuleOf(static_cast<std::uint8_t>(r.state));
        EXPECT_EQ(enter.action, r.enter);
        EXPECT_EQ(enter.ownPumpOnly, r.enterOwn);
        EXPECT_EQ(esc.action, r.esc);
        EXPECT_EQ(esc.ownPumpOnly, r.escOwn);
        EXPECT_EQ(esc.mainComputerOnly, r.mainOnly);
        EXPECT_EQ(esc.logged, r.logged);
    }
}

TEST(PumpViewKeyTables, LettersAndTheIdCardKey)
{
    // On the Russian layout a letter stands for the Latin one on the same key, so ф gives A and
    // the Cyrillic В gives D. Without that layout a Cyrillic letter gives 0, as a digit does.
    struct Row {
        const char* name;
        char32_t ch;
        bool russian;
        char letter;
    } rows[] = {
        {"English lower case", U'a', false, 'A'},
        {"English upper case", U'B', false, 'B'},
        {"Russian layout: the key of A", U'ф', true, 'A'},
        {"Russian layout: the key of D, upper case", U'В', true, 'D'},
        {"digit", U'5', false, 0},
        {"Cyrillic without the Russian layout", U'ф', false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ChoiceLetterOf(r.ch, r.russian), r.letter);
    }
    // Code 96 is the backquote. It shares its key with the tilde and, on the Russian layout, with
    // Ё, so the key is recognised in either layout and case.
    for (char32_t c : {char32_t(96), U'~', U'Ё', U'ё'}) EXPECT_TRUE(IsIdCardKey(c));
    EXPECT_FALSE(IsIdCardKey(U'e'));
}

// ---------------------------------------------------------------- dialogs

TEST(PumpViewDialogs, IdCardCodes)
{
    // A 13-digit code is 99, nine digits of id, one of type and a check digit, so 99 000004567 1
    // gives 4567. With the type ignored its digit joins the id: 0000045672 gives 45672. Refused
    // codes give -1.
    struct Row {
        const char* name;
        std::string code;
        bool ignoreType;
        std::int64_t id;
    } rows[] = {
        {"13 digits, type 1", Ean("99000004567" "1"), false, 4567},
        {"13 digits, other type refused", Ean("99000004567" "2"), false, -1},
        {"13 digits, other type with the type ignored: ten digits", Ean("99000004567" "2"), true, 45672},
        {"13 digits not starting with 99", Ean("98000004567" "1"), false, -1},
        {"8 digits: the first four are the id", Ean("1234567"), false, 1234},
        {"bad check digit", "9900000456710", false, -1},
        {"letters", "99ABCDEFGHIJ1", false, -1},
        {"empty", "", false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IdCardIdOf(r.code, r.ignoreType), r.id);
    }
}

// The nine digits between 99 and the type are split by type. For types 2 and 4 five are the number
// and four the value in hundredths: 00123 0500 is card 123 with 500. For type 3 the last digit is
// the level: 00000077 3 is card 77, level 3.
TEST(PumpViewCards, StationCardCodes)
{
    struct Row {
        const char* name;
        std::string code;
        bool ok;
        int type;
        std::int64_t number;
        std::int32_t value;
    } rows[] = {
        {"percent card 123, 5.00 %", Ean("99001230500" "2"), true, 2, 123, 500},
        {"fixed card 124, 2.50", Ean("99001240250" "4"), true, 4, 124, 250},
        {"price level card: eight digits and the level", Ean("99000000773" "3"), true, 3, 77, 3},
        {"cumulative card: nine digits", Ean("99000004567" "5"), true, 5, 4567, 0},
        {"proportional card", Ean("99000004567" "7"), true, 7, 4567, 0},
        {"not 99", Ean("98001230500" "2"), false, 0, 0, 0},
        {"bad check digit", "9900123050024", false, 0, 0, 0},
        {"eight digits", Ean("9900123"), false, 0, 0, 0},
        {"letters", "99001230500A3", false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TStationCardCode card;
        ASSERT_EQ(ParseStationCardCode(r.code, card), r.ok);
        // The row's other figures are placeholders when the code is refused, so the card is not
        // compared then.
        if (!r.ok) continue;
        EXPECT_EQ(card.type, r.type);
        EXPECT_EQ(card.number, r.number);
        EXPECT_EQ(card.value, r.value);
    }
    // The text is the type followed by the number padded to nine digits. Outputs are stored under
    // this form, as the fuelling count in StationDiscountCards relies on.
    EXPECT_EQ(CardCodeText(2, 123), "2000000123");
}

TEST(PumpViewDialogs, IdCardPinIsTheAccountPinOfTheIssuer)
{
    Operator op;
    TIdCardOptions o;
    o.emitentCode = 42;
    TIdCardEntry entry(o, op);
    const std::string card = Ean("99000000077" "1");
    // Begin returns true when a window has to be shown. False means the entry is already decided,
    // and Result then holds the card id or -1.
    ASSERT_TRUE(entry.Begin(card)) << "the PIN is asked";
    entry.Shown(0);
    EXPECT_EQ(entry.Focus(), TIdCardEntry::TField::Pin);
    // The PIN is computed from the card id and the issuer's code together, so the same card has
    // another PIN source when emitentCode changes.
    const int pin = data::AccountPinCode(77, 42);
    // A wrong PIN made from the right one. Adding 1 to 9999 would give five digits, so that value
    // goes to 1000 instead and the length stays right.
    entry.SetPin(std::to_string(pin == 9999 ? 1000 : pin + 1));
    EXPECT_FALSE(entry.Validate());
    EXPECT_EQ(op.errors.back(), "Введен неправильный пин-код карты");
    EXPECT_TRUE(entry.Pin().empty()) << "the wrong PIN is cleared";
    EXPECT_EQ(op.bells, 1);
    EXPECT_FALSE(entry.Closed()) << "the window stays open";
    entry.SetPin(std::to_string(pin));
    // Enter in the PIN field validates and accepts. The call has to come first in the expression,
    // since Accepted() is true only as its result.
    EXPECT_TRUE(entry.PinKey('\r') == false && entry.Accepted());
    EXPECT_EQ(entry.Result(), 77);

    // Not checking the PIN: a card read before the window needs no window.
    o.dontCheckPin = true;
    TIdCardEntry quick(o, op);
    EXPECT_FALSE(quick.Begin(card));
    EXPECT_EQ(quick.Result(), 77);
    // A code that cannot be read also needs no window, even with the PIN unchecked: the error goes
    // straight to the operator and the result is -1.
    TIdCardEntry bad(o, op);
    EXPECT_FALSE(bad.Begin("12345"));
    EXPECT_EQ(bad.Result(), -1);
    EXPECT_EQ(op.errors.back(), "Введен неправильный код карты");
    // ... unless the operator is to be told of the card.
    o.notifyBarcodeWithoutPin = true;
    TIdCardEntry told(o, op);
    EXPECT_TRUE(told.Begin(card));
    told.Shown(0);
    EXPECT_EQ(told.Focus(), TIdCardEntry::TField::Ok);
}

TEST(PumpViewDialogs, WithManualEntryDisabledOnlyAFastReaderGetsIn)
{
    Operator op;
    TIdCardOptions o;
    o.dontCheckPin = true;
    o.disableManualEntry = true;
    const std::string card = Ean("99000000077" "1");

    // A reader: first character within 500 ms, each further within 200.
    TIdCardEntry fast(o, op);
    ASSERT_TRUE(fast.Begin(""));
    fast.Shown(1000);
    EXPECT_TRUE(fast.ListensToReader());
    EXPECT_TRUE(fast.CardReadOnly());
    // The first key comes 450 ms after the window was shown and the others 150 ms apart, both
    // under their limits of 500 and 200. The clock is passed in as a number, so nothing here
    // waits.
    std::int64_t t = 1000 + 450;
    for (char c : card) {
        EXPECT_FALSE(fast.CardKey(c, t)) << "the window types the digit itself";
        t += 150;
    }
    EXPECT_EQ(fast.Card(), card);
    fast.CardKey('\r', t);
    EXPECT_TRUE(fast.Accepted());
    EXPECT_EQ(fast.Result(), 77);

    // A person: a pause of more than 200 ms closes the window.
    TIdCardEntry slow(o, op);
    ASSERT_TRUE(slow.Begin(""));
    slow.Shown(0);
    slow.CardKey('9', 100);
    slow.CardKey('9', 250);
    EXPECT_FALSE(slow.Closed());
    // The last key came at 250, so at 451 the pause is 201 ms, one over the limit. The tick alone
    // closes the window, without another key.
    slow.Tick(250 + 201);
    EXPECT_TRUE(slow.Closed());
    EXPECT_EQ(slow.Result(), -1);

    // Nobody types within the first 500 ms.
    TIdCardEntry idle(o, op);
    ASSERT_TRUE(idle.Begin(""));
    idle.Shown(0);
    // The key at 600 is past the first 500 ms. It closes the window and is not taken into the card
    // text.
    idle.CardKey('9', 600);
    EXPECT_TRUE(idle.Closed());
    EXPECT_TRUE(idle.Card().empty());
}

TEST(PumpViewDialogs, FKeysChoosePumps)
{
    // Shift adds 10 to the key's number and Ctrl adds 20. Shift is looked at first, so F3 with
    // both held is 13 and not 23. Keys above F10 give 0, no pump.
    struct Row {
        const char* name;
        int fkey;
        bool shift, ctrl;
        int pump;
    } rows[] = {
        {"F1", 1, false, false, 1},       {"F10", 10, false, false, 10}, {"Shift+F10", 10, true, false, 20},
        {"Ctrl+F3", 3, false, true, 23},  {"Shift wins over Ctrl", 3, true, true, 13},
        {"F11 is no pump key", 11, false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PumpNoOfFKey(r.fkey, r.shift, r.ctrl), r.pump);
    }
}

TEST(PumpViewDialogs, CouponAmountWithoutAKind)
{
    // Without a coupon kind the amount is bounded by the initial value above and by 0.01 below,
    // each with a tolerance of a thousandth: 12.5004 passes and 12.501 does not, 0.009 passes and
    // 0.008 does not.
    TCouponAmountEntry money(7, nullptr, 12.5);
    EXPECT_EQ(money.Caption(), "Оплата по талонам");
    EXPECT_EQ(money.Decimals(), 2);
    EXPECT_EQ(money.Enter(12.5), TCouponAmountEntry::TEnter::Accepted) << "the initial value";
    EXPECT_EQ(money.Enter(12.5004), TCouponAmountEntry::TEnter::Accepted) << "within a thousandth";
    EXPECT_EQ(money.Enter(12.501), TCouponAmountEntry::TEnter::Bell);
    EXPECT_EQ(money.Enter(0.009), TCouponAmountEntry::TEnter::Accepted);
    EXPECT_EQ(money.Enter(0.008), TCouponAmountEntry::TEnter::Bell);
    EXPECT_EQ(money.Enter(std::nullopt), TCouponAmountEntry::TEnter::Bell);
    // Esc works in two steps. With a changed amount it returns false and restores the initial
    // value, and the next digit then replaces the whole text; with the initial value in place it
    // returns true and the window may close.
    EXPECT_FALSE(money.Escape(3.0)) << "Esc first puts the initial value back";
    EXPECT_TRUE(money.ReplaceOnDigit());
    EXPECT_TRUE(money.Escape(12.5));
    EXPECT_EQ(TCouponAmountEntry(0x50000002, nullptr, 1).Caption(), "Оплата по карте");
}

TEST(PumpViewDialogs, ReturnReceiptKinds)
{
    using B = std::vector<std::pair<std::string, int>>;
    // Each button carries the answer it gives, with -1 for not printing. The refusing button
    // appears under setting 2 and is absent under setting 0.
    struct Row {
        const char* name;
        int retCheckType, kind;
        bool window;
        int answer;
        B buttons;
    } rows[] = {
        {"never printed", 1, 2, false, -1, {}},
        {"setting 0, one kind: no window", 0, 1, false, 1, {}},
        {"setting 0, kind 2: one or two, no refusal", 0, 2, true, -1, {{"Один чек", 0}, {"Два чека", 1}}},
        {"setting 2, kind 2", 2, 2, true, -1, {{"Один чек", 0}, {"Два чека", 1}, {"Не печатать", -1}}},
        {"setting 2, kind 1", 2, 1, true, -1, {{"Печатать", 1}, {"Не печатать", -1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TReturnReceiptChoice c = ReturnReceiptChoiceOf(r.retCheckType, r.kind);
        EXPECT_EQ(c.window, r.window);
        // The ready answer matters only when no window is shown; otherwise the answer comes from
        // the button pressed.
        if (!c.window) {
            EXPECT_EQ(c.answer, r.answer);
        }
        EXPECT_EQ(c.buttons, r.buttons);
    }
    EXPECT_EQ(ReturnReceiptQuestion(-1), "Отказаться от печатати чека возврата?");
    EXPECT_EQ(ReturnReceiptQuestion(0), "Печатать чек возврата?");
}

TEST(PumpViewDialogs, ReturnAmounts)
{
    // Numbers are typed in through FormatFloat so that their decimal separator is the one the
    // entry expects. The maximum is 12.5 in each row, which makes 12.6 the refused volume.
    struct Row {
        const char* name;
        bool sum, whole;
        std::string text;
        std::optional<double> answer;
        std::string error;
    } rows[] = {
        {"empty is 0", true, false, "  ", 0.0, ""},
        {"a value", false, false, rtl::FormatFloat("0.#", 3.5), 3.5, ""},
        {"unreadable sum", true, false, "abc", std::nullopt, "Введена неправильная сумма"},
        {"negative volume", false, false, "-1", std::nullopt, "Введено неправильное количество"},
        {"volume above the maximum", false, false, rtl::FormatFloat("0.#", 12.6), std::nullopt,
         "Возвратить можно не более " + rtl::FormatFloat("0.##", 12.5) + " единиц"},
        {"fraction where whole litres", false, true, rtl::FormatFloat("0.#", 2.5), std::nullopt,
         "Введите целую величину объема"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh operator for each row, so that an error of an earlier row is not taken for this
        // one's.
        Operator op;
        TReturnAmountEntry entry(r.sum, 1, r.whole, 12.5);
        EXPECT_EQ(entry.Caption(), "Вовзрат по карте");
        EXPECT_EQ(entry.MaximumText(), rtl::FormatFloat("0.##", 12.5));
        EXPECT_EQ(entry.Enter(r.text, op), r.answer);
        EXPECT_EQ(op.errors.empty() ? std::string() : op.errors.back(), r.error);
    }
}

TEST(PumpViewDialogs, VisibilityChangesOnlyWhenARowChanged)
{
    // The first list is the pumps and the second the hidden ones, so pump 2 starts invisible.
    // Changed() compares the rows with this start.
    TPumpVisibility v({1, 2, 3}, {2});
    ASSERT_EQ(v.Rows().size(), 3u);
    EXPECT_FALSE(v.Rows()[1].visible);
    EXPECT_FALSE(v.Changed()) << "reopened without changes: Cancel, nothing saved";
    v.Rows()[0].visible = false;
    v.Rows()[1].visible = true;
    EXPECT_TRUE(v.Changed());
    // Both rows were flipped: pump 1 is now hidden and pump 2 shown, so the hidden set holds 1 and
    // no longer 2.
    EXPECT_EQ(v.Hidden(), (std::set<std::int32_t>{1}));
}

TEST(PumpViewInfoTexts, MarkupAndTypingEcho)
{
    EXPECT_EQ(MarkupBold("АИ-95", "navy"), "<font color=\"navy\"><b>АИ-95</b></font>");
    // The third argument is the style: 1 gives bold and 3 gives bold around italic. An empty
    // colour and size leave out the font tag altogether.
    EXPECT_EQ(MarkupText("5", "maroon", 1, "12"), "<font color=\"maroon\" size =\"12\"><b>5</b></font>");
    EXPECT_EQ(MarkupText("x", "", 3, ""), "<b><i>x</i></b>");
    EXPECT_EQ(MarkupBold("x"), "<b>x</b>");
    // The display takes over the typed text when it is cleared, when a separator comes or goes, or
    // when the last character differs at the same length. Text that is longer without a separator
    // waits: entry 123 over display 12 still shows 12.
    struct Row {
        const char* name;
        std::string entry, display, result;
    } rows[] = {
        {"first digit", "1", "", "1"},        {"cleared", "", "12", ""},
        {"separator typed", "12.", "12", "12."}, {"separator removed", "12", "12.", "12"},
        {"longer, no separator: later", "123", "12", "12"}, {"same length, last differs", "13", "12", "13"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SyncEntryText(r.entry, r.display), r.result);
    }
}

// ---------------------------------------------------------------- demo station

class Boxes : public IPumpViewCardDialogs {
public:
    // Replaces the card windows. Messages are collected, and each question is answered from the
    // fields the test sets; idCard at -1 means that no card was given.
    std::vector<std::string> warnings, errors;
    std::int64_t idCard = -1;
    std::vector<std::string> asked;
    // The coupon numbers entry: the numbers typed and their amount, or
    // cancelled.
    bool couponsTyped = false;
    double couponAmount = 0;
    std::string series;
    // The series is noted even when the entry is cancelled, so a test can check what was asked
    // for. On cancelling, numbers and amount stay untouched. The pair 5, 1 added here is the one
    // HasCouponOrder is asked for later.
    bool AskCouponNumbers(const terminals::TCouponRec&, std::int32_t, std::int32_t, const std::string& s,
                          terminals::TCouponNumbersRecord& numbers, double& amount) override
    {
        series = s;
        if (!couponsTyped) return false;
        numbers.Add(5, 1);
        amount = couponAmount;
        return true;
    }
    std::int64_t AskIdCard(const std::string& code) override
    {
        asked.push_back(code);
        return idCard;
    }
    void LargeWarning(const std::string& text) override { warnings.push_back(text); }
    void LargeError(const std::string& text) override { errors.push_back(text); }
};

// The data module's cards; every other view clears its ID card order.
class StationCards : public TDataViewCards {
public:
    using TDataViewCards::TDataViewCards;
    // Not owned: the fixture registers its two views here and destroys them itself.
    std::vector<TPumpViewLogic*> views;
    // The view that asks is left out of the loop. Clearing it too would drop the order it is just
    // taking over.
    void ClearIdCardOrders(TPumpViewLogic& except) override
    {
        for (TPumpViewLogic* v : views)
            if (v != &except) v->ClearIdCardOrder();
    }
};

class LoadingStation : public TDataViewStation {
public:
    using TDataViewStation::TDataViewStation;
    // May be switched in the middle of a test. The panel and the information texts ask
    // LoadingPoint again on their next call, so the change shows at once.
    bool loading = false;
    bool LoadingPoint() override { return loading; }
};

// Two views on fuelling points 1 and 2 share one station, one operator and one cards object, which
// lets a test see what an order on one does to the other. Both are free, state 8, when a test
// begins.
class PumpViewPanel : public ::testing::Test {
protected:
    DemoRun run;
    // data and db point into run and are set once it has started; the fixture does not own them.
    station::TData* data = nullptr;
    db::TSqliteDeskConnection* db = nullptr;
    std::unique_ptr<LoadingStation> station;
    std::unique_ptr<StationCards> cards;
    Operator ui;
    Boxes boxes;
    std::unique_ptr<TPumpViewLogic> view, other;
    std::unique_ptr<TPumpViewKeys> keys;
    std::unique_ptr<data::TRudEventLog> log;

    void SetUp() override
    {
        // The limit of 3 fuellings per card is what the tests reach by inserting three outputs.
        // Client 3 is the owner of the accounts that AddAccount creates.
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  {"UPDATE afscfg SET MaxBcCardTranCount = 3",
                   "INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (3, 'ООО Ромашка', 0, '')"});
        data = run.data.get();
        db = run.db.get();
        pumps::TForecourt& fc = data->Forecourt();
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        settings.dataDir = settings.dbDir = run.folder;
        log = std::make_unique<data::TRudEventLog>(settings);
        ASSERT_TRUE(log->Open());
        // The forecourt gets a plain pointer to a log the fixture owns, so TearDown has to take it
        // back before the log is destroyed.
        fc.services.eventLog = log.get();
        run.Activate();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();
        station = std::make_unique<LoadingStation>(*data);
        cards = std::make_unique<StationCards>(*data);
        view = std::make_unique<TPumpViewLogic>(*fc.fuelingPoints.Find(1), *station, ui);
        other = std::make_unique<TPumpViewLogic>(*fc.fuelingPoints.Find(2), *station, ui);
        for (TPumpViewLogic* v : {view.get(), other.get()}) {
            v->SetCards(cards.get(), &boxes);
            v->Setup();
            cards->views.push_back(v);
        }
        keys = std::make_unique<TPumpViewKeys>(*view, *station, ui);
        run.afterTurn = [this] {
            view->UpdateState();
            other->UpdateState();
        };
        // Waits for both views, since tests use the second one as well. The loop ends after 50
        // turns and the asserts then report a view that never became free.
        for (int i = 0; i < 50 && (view->State() != 8 || other->State() != 8); ++i) Turn();
        ASSERT_EQ(view->State(), 8);
        ASSERT_EQ(other->State(), 8);
    }
    void TearDown() override
    {
        // The hook goes first because it uses both views, then the keys, which refer to the first
        // view, and then the views themselves. All this precedes Stop, which ends the station they
        // work on.
        run.afterTurn = nullptr;
        keys.reset();
        view.reset();
        other.reset();
        // TearDown also runs when SetUp broke off, and data is still null if that happened before
        // it was set.
        if (data) data->Forecourt().services.eventLog = nullptr;
        run.Stop();
        log.reset();
    }
    void Turn() { run.Turn(); }
    // Adds an open account of client 3 with nothing debited, so the whole credit is left. Product
    // 0 stands for any product. Of the types used here 0 counts money, 1 counts litres, and 2 is
    // checked against the client's credit as well.
    void AddAccount(std::int32_t number, int type, std::int32_t product, double credit)
    {
        db->Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, AccountName, Credit, "
                 "Debit, IsBlocked) VALUES (?, 3, ?, ?, ?, ?, 0, 0)",
                 {number, type, product, "Счет " + std::to_string(number), credit});
    }
    // Switches options on only. A test that needs one off again calls SetProgOpt with false.
    void Options(std::initializer_list<std::uint32_t> ids)
    {
        for (std::uint32_t id : ids) core::SetProgOpt(id, true);
    }
    // Turns until the view reaches the state (after leaving the one it is in).
    bool RunUntil(std::uint8_t state, int limit = 3000)
    {
        // Notes whether the view is already elsewhere. If it stands in the wanted state now, it
        // has to leave it before the state counts as reached, so an order that has not begun is
        // not taken for a finished one.
        bool left = view->State() != state;
        for (int i = 0; i < limit; ++i) {
            Turn();
            left = left || view->State() != state;
            if (left && view->State() == state) return true;
        }
        return false;
    }
    // Counts the cancel requests among all records the log returns. The result grows over a test
    // and is not reset, so the checks compare running totals. A log that gives no enumeration
    // counts as 0.
    int CancelRequests()
    {
        int n = 0;
        auto records = log->Enumeration();
        std::unique_ptr<data::TDataRec> rec;
        while (records && records->Next(rec))
            if (rec && rec->RecType() == static_cast<int>(data::RecordType::PumpCancelRequest)) ++n;
        return n;
    }
    // Builds a full station card code. Type 2 with 001230500 becomes 99 001230500 2, and the EAN
    // check digit 3 completes it to 9900123050023. The type must be a single digit.
    std::string CardCode(int type, const std::string& nineDigits) { return Ean("99" + nineDigits + char('0' + type)); }
};

// Regression: the key "Д" of ДТ showed as a replacement character in the
// product menu, the first of its two UTF-8 bytes having been taken for it.
TEST_F(PumpViewPanel, ProductMenuKeysAreWholeCharacters)
{
    struct {
        const char* name;
        const char* stored;
        const char* caption;
    } cases[] = {
        {"a Cyrillic capital", "Д", "&Д - ДТ"},
        {"a Cyrillic small letter, upper-cased", "д", "&Д - ДТ"},
        {"a Latin small letter, upper-cased", "d", "&D - ДТ"},
        {"two characters, the first taken", "ДТ", "&Д - ДТ"},
        {"none", "", "&_ - ДТ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The letter is changed in the table and every product is then loaded again, because the
        // menu is built from the product states and not from the database.
        db->Exec("UPDATE products SET ChoiceChar = ? WHERE ProductCode = 50", {rtl::Variant(c.stored)});
        for (pumps::TProductState* product : data->Forecourt().products.Items()) product->Load();
        keys->BuildFuelMenu();
        std::vector<std::string> captions;
        for (const TMenuItem& item : keys->FuelMenu()) captions.push_back(item.caption);
        // The whole menu is compared, so the two other products also have to keep their letters
        // and places.
        EXPECT_EQ(captions, (std::vector<std::string>{"&A - АИ-92", "&B - АИ-95", c.caption}));
    }
}

TEST_F(PumpViewPanel, LettersChooseProductsAndNozzles)
{
    ASSERT_EQ(view->Pump()->NozzleNumber(), 1);
    // The letter sets are empty until the first letter key is handled; after that they are split
    // into letters with one nozzle and letters with several.
    EXPECT_EQ(keys->Chars().all.size(), 0u);
    // Two nozzles share "B": the nozzle menu, ascending, none marked.
    TLetterChoice c = keys->ChooseFuelByKey(U'b', false);
    ASSERT_EQ(c.kind, TLetterChoice::NozzleMenu);
    ASSERT_EQ(c.nozzles.size(), 2u);
    // The access key counts the menu's entries from 1 and is not the nozzle's number: nozzle 2 is
    // entry 1 and nozzle 3 is entry 2.
    EXPECT_EQ(c.nozzles[0].caption, "&1 - Пистолет №2");
    EXPECT_EQ(c.nozzles[1].caption, "&2 - Пистолет №3");
    EXPECT_EQ(c.nozzles[1].hint, "Выбор пистолета №3");
    EXPECT_FALSE(c.nozzles[0].isDefault || c.nozzles[1].isDefault);
    EXPECT_EQ(keys->Chars().several, (std::set<char>{'B'}));
    EXPECT_EQ(keys->Chars().once, (std::set<char>{'A'}));
    // A letter no product has: the product menu, the current product marked.
    c = keys->ChooseFuelByKey(U'z', false);
    ASSERT_EQ(c.kind, TLetterChoice::ProductMenu);
    ASSERT_EQ(keys->FuelMenu().size(), 2u);
    EXPECT_EQ(keys->FuelMenu()[0].caption, "&A - АИ-92");
    EXPECT_TRUE(keys->FuelMenu()[0].isDefault);
    EXPECT_EQ(keys->FuelMenu()[1].caption, "&B - АИ-95");
    EXPECT_FALSE(keys->BuildFuelMenu()) << "the letters did not change: the menu stays";
    // The nozzle menu's item chooses its pump; the view follows.
    WithPollerThread([&] { ASSERT_TRUE(keys->ChooseNozzle(3)); });
    // The choice does not change the view on the spot. It takes over the other pump during later
    // turns, and 20 are allowed for that.
    for (int i = 0; i < 20 && view->Pump()->NozzleNumber() != 3; ++i) Turn();
    EXPECT_EQ(view->Pump()->NozzleNumber(), 3);
    // The Russian layout: the key of "A" chooses АИ-92 again.
    WithPollerThread([&] { EXPECT_EQ(keys->ChooseFuelByKey(U'ф', true).kind, TLetterChoice::Chosen); });
    for (int i = 0; i < 20 && view->Pump()->NozzleNumber() != 1; ++i) Turn();
    EXPECT_EQ(view->Pump()->NozzleNumber(), 1);
    // Digits are no letters.
    EXPECT_EQ(keys->ChooseFuelByKey(U'5', false).kind, TLetterChoice::Ignored);
    // The long press opens the product menu only after a full press.
    EXPECT_TRUE(keys->PressDown());
    EXPECT_FALSE(keys->PressDown()) << "one press at a time";
    keys->PressUp();
    EXPECT_FALSE(keys->PressTimer()) << "released before the time";
    EXPECT_TRUE(keys->PressDown());
    EXPECT_TRUE(keys->PressTimer());
    keys->StartMove();
    EXPECT_FALSE(keys->LongPressAllowed()) << "not while the view moves";
}

TEST_F(PumpViewPanel, MovingEndsWithEnterKeptOrEscapeRestored)
{
    std::vector<bool> ends;
    keys->onEndMove = [&](bool keep) { ends.push_back(keep); };
    ASSERT_TRUE(view->EnterDose(3));
    keys->StartMove();
    // While the view is moving, both keys end the move and nothing else. In state 8 Enter would
    // otherwise start the order and Esc would clear the entry, hence the checks of the state and
    // of the dose of 3.
    keys->StartKey({});
    EXPECT_FALSE(keys->Moving());
    EXPECT_EQ(view->State(), 8) << "Enter only dropped the view";
    keys->StartMove();
    keys->EscapeKey({});
    EXPECT_EQ(ends, (std::vector<bool>{true, false}));
    EXPECT_DOUBLE_EQ(view->Dose().value, 3) << "Esc only put the view back";
}

TEST_F(PumpViewPanel, StartSourceOnALoadingPoint)
{
    station->loading = true;
    ASSERT_TRUE(view->EnterDose(3));
    keys->KeyDown(TViewKey::Enter, {});
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Запуск ТРК возможен только из окна \"Секции\"");
    EXPECT_EQ(view->State(), 8);
    // Exactly Alt (a measuring can) passes this check and reaches the start's
    // own questions.
    ui.answer = false;
    TKeys alt;
    alt.alt = true;
    keys->KeyDown(TViewKey::Enter, alt);
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.questions.back(), "Начать отпуск на мерник?");
}

TEST_F(PumpViewPanel, DispensingLockRefusesTheStart)
{
    // The main computer's lock reason reaches the view through the data
    // module's output block rule: the view shows the lock (state 38) and
    // Enter starts nothing until it is gone.
    ASSERT_TRUE(view->EnterDose(3));
    station::SetDispenseLock(station::kDispenseLockMeasurement);
    keys->KeyDown(TViewKey::Enter, {});
    // No turn has run since the lock was set, so it is the key press itself that brought the view
    // to the locked state. The state is saved here because the lock is released before the checks.
    const std::uint8_t locked = view->State();
    // The lock is set through a free function and TearDown does not clear it, so it is released
    // before any check can end the test.
    station::SetDispenseLock(station::kDispenseLockNone);
    EXPECT_EQ(locked, 38);
    EXPECT_FALSE(view->Pump()->HasJob());
    // The display timer's next tick shows the pump free again; the dose
    // went with the lock's state, so the operator types it again.
    view->UpdateState();
    ASSERT_TRUE(view->EnterDose(3));
    keys->KeyDown(TViewKey::Enter, {});
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(view->Pump()->HasJob()) << "started once the lock is gone";
}

TEST_F(PumpViewPanel, StationDiscountCards)
{
    Options({0x20000080, 0x30040000, 0x30080000});
    // The range covers card numbers 500 to 599 of type 2, so card 550 below is refused while 123
    // and 777 are outside it.
    db->Exec("INSERT INTO DscCardStopList (RecID, CardType, FirstNumber, LastNumber) VALUES (1, 2, 500, 599)");
    // Three outputs under the stored form of card 777 of type 2. They reach the limit of 3 set at
    // the start, so the next fuelling with this card is refused.
    for (int i = 0; i < 3; ++i)
        db->Exec("INSERT INTO output (PumpNo, PaymentType, CardNumber, Amount) VALUES (1, -3, '2000000777', 1)");
    ASSERT_TRUE(view->EnterDose(3));
    const double fullSum = view->Sum().value;

    struct Row {
        const char* name;
        std::string code;
        bool applied;
        std::string error;
    } refused[] = {
        {"in a stop list range", CardCode(2, "00550" "0500"), false, "Карта не обслуживается"},
        {"three fuellings already", CardCode(2, "00777" "0500"), false,
         "Карта не обслуживается.\n(Превышено максимально допустимое количество заправок по карте)"},
        {"not a station code", "9900123050021", false, ""},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.name);
        // Cleared for each row because the last one expects no message at all: a code that is no
        // station card is left for others to read and is not reported.
        ui.errors.clear();
        EXPECT_EQ(view->ApplyDiscountCardCode(r.code), r.applied);
        EXPECT_EQ(ui.errors.empty() ? std::string() : ui.errors.back(), r.error);
        EXPECT_EQ(view->PaymentType(), kPayCash) << "the order as it was";
        EXPECT_DOUBLE_EQ(view->Sum().value, fullSum);
    }

    // Page Up asks the plug-ins about a discount card's cumulative discount:
    // nothing without one.
    std::vector<std::string> cumulative;
    keys->hooks.cumulativeInfo = [&](const std::string& card) { cumulative.push_back(card); };
    keys->KeyDown(TViewKey::PageUp, {});
    EXPECT_TRUE(cumulative.empty()) << "a cash order has no card";

    // 5 % off, card 123.
    const std::string code = CardCode(2, "00123" "0500");
    ASSERT_TRUE(view->ApplyDiscountCardCode(code));
    EXPECT_EQ(view->PaymentType(), kPayCashDiscount);
    EXPECT_EQ(view->DiscountCardNumber(), "123");
    EXPECT_EQ(view->DiscountCardKind(), 2);
    // Kind 5 is the discount of a discount card. Its type 0 is a percentage, and the 0500 in the
    // code becomes 5.0.
    auto d = view->Discounts()->FindByKind(5, nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DiscountType(), 0);
    EXPECT_DOUBLE_EQ(d->DiscountValue(), 5.0);
    EXPECT_EQ(d->CtxGet("CardNumber").StrValue(), "123");
    EXPECT_EQ(d->CtxGet("CardBarcode").StrValue(), code);
    EXPECT_FALSE(d->CtxGet("IsManual").BoolValue());
    EXPECT_LT(view->Sum().value, fullSum);

    // A fixed discount card of 2.50 per litre replaces it.
    ASSERT_TRUE(view->ApplyDiscountCardCode(CardCode(4, "00124" "0250")));
    d = view->Discounts()->FindByKind(5, nullptr);
    ASSERT_TRUE(d);
    // Type 1 is an amount per litre: 0250 becomes 2.50, and for the dose of 3 the sum falls by 3 *
    // 2.50 = 7.5. It is measured from the full sum, so the first card's 5 % is gone and not added.
    EXPECT_EQ(d->DiscountType(), 1);
    EXPECT_DOUBLE_EQ(d->DiscountValue(), 2.5);
    EXPECT_EQ(view->DiscountCardNumber(), "124");
    EXPECT_NEAR(view->Sum().value, fullSum - 7.5, 1e-9);
    keys->KeyDown(TViewKey::PageUp, {});
    EXPECT_EQ(cumulative, std::vector<std::string>{"124"});

    // Without the option for fixed cards nothing happens.
    core::SetProgOpt(0x30080000, false);
    // The code is valid, but with the option off it is refused and the order keeps card 124.
    EXPECT_FALSE(view->ApplyDiscountCardCode(CardCode(4, "00125" "0100")));
    EXPECT_EQ(view->DiscountCardNumber(), "124");
}

TEST_F(PumpViewPanel, IdCardsAndAccounts)
{
    Options({0x00000200, 0x20000080, 0x30040000});
    // Unknown card: the large error, the order as it was, its discount
    // card included.
    boxes.idCard = 77;
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->ApplyDiscountCardCode(CardCode(2, "00123" "0500")));
    const double discounted = view->Sum().value;
    // The empty code is passed on to the ID card window, which answers 77. No account has that
    // number yet, so the order must stay exactly as the discount card left it.
    EXPECT_FALSE(view->ApplyCardNumber(""));
    EXPECT_EQ(boxes.asked, (std::vector<std::string>{""}));
    EXPECT_EQ(boxes.errors, (std::vector<std::string>{"Карта №77 не найдена в базе данных"}));
    EXPECT_EQ(view->PaymentType(), kPayCashDiscount);
    EXPECT_EQ(view->DiscountCardNumber(), "123");
    ASSERT_TRUE(view->Discounts()->FindByKind(5, nullptr));
    EXPECT_DOUBLE_EQ(view->Sum().value, discounted);
    view->ResetOrder();
    EXPECT_EQ(view->PaymentType(), kPayCash);
    // A card to be withdrawn.
    db->Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (77, 1)");
    EXPECT_FALSE(view->ApplyCardNumber("x"));
    EXPECT_EQ(boxes.warnings, (std::vector<std::string>{"КАРТА ДОЛЖНА БЫТЬ ИЗЪЯТА!"}));

    // An account bound to ДТ on a pump of АИ-92.
    AddAccount(41, 1, 50, 100);
    boxes.idCard = 41;
    EXPECT_FALSE(view->ApplyCardNumber(""));
    EXPECT_EQ(ui.errors.back(), "По этому счету заправляться АИ-92 нельзя.");
    EXPECT_EQ(view->PaymentType(), kPayCash);

    // An account of any product with a 2 % discount.
    AddAccount(42, 0, 0, 1000);
    db->Exec("UPDATE accounts SET Discount = 2 WHERE AccountNumber = 42");
    boxes.idCard = 42;
    ASSERT_TRUE(view->ApplyCardNumber(""));
    // An ID card order has the account number in the low part of the payment type, joined with two
    // flag bits. The outputs inserted further down use the same value, so they count for this
    // card.
    EXPECT_EQ(view->PaymentType(), 0x20000000 | 0x10000000 | 42);
    ASSERT_TRUE(view->Account());
    EXPECT_EQ(view->Account()->GetAccountNumber(), 42);
    EXPECT_TRUE(view->ShowsAccount(42));
    // Account 0 matches an order on any account, while another number must be the order's own.
    EXPECT_TRUE(view->ShowsAccount(0));
    EXPECT_FALSE(view->ShowsAccount(41));
    auto discount = view->Discounts()->FindByKind(10, nullptr);
    ASSERT_TRUE(discount) << "the account's discount for the product";
    EXPECT_EQ(discount->DiscountType(), 0);
    EXPECT_DOUBLE_EQ(discount->DiscountValue(), 2);

    // The same card on the other view takes the order over.
    ASSERT_TRUE(other->ApplyCardNumber(""));
    EXPECT_EQ(other->PaymentType(), 0x30000000 | 42);
    EXPECT_EQ(view->PaymentType(), kPayCash) << "one ID card holds one order";
    EXPECT_FALSE(view->Account());

    // Fuellings per ID card count the free account id of the card.
    for (int i = 0; i < 3; ++i)
        db->Exec("INSERT INTO output (PumpNo, PaymentType, Amount) VALUES (1, ?, 1)", {0x30000000 | 42});
    EXPECT_FALSE(view->ApplyCardNumber(""));
    EXPECT_EQ(ui.errors.back(), "Карта не обслуживается.\n(Превышено максимально допустимое количество заправок по карте)");

    // Unlisted cards allowed: a free account for the number.
    core::SetProgOpt(0x00040000, true);
    boxes.idCard = 88;
    // Card 88 has no row in the accounts table. With the option on it gets a free account in place
    // of the error that card 77 got.
    ASSERT_TRUE(view->ApplyCardNumber(""));
    ASSERT_TRUE(view->Account());
    EXPECT_TRUE(view->Account()->IsFree());
}

TEST_F(PumpViewPanel, InformationLineOnlyFromTheActiveView)
{
    Options({0x20000080, 0x30040000});
    std::vector<std::string> shown;
    TDataViewNames names(*data);
    TPumpViewInfo info(*view, *station, names);
    info.showInfo = [&](const std::string& t) { shown.push_back(t); };
    ASSERT_TRUE(view->EnterDose(3));
    ASSERT_TRUE(view->ApplyDiscountCardCode(CardCode(2, "00123" "0500")));
    info.UpdateDisplays(false);
    EXPECT_TRUE(shown.empty()) << "an inactive view writes nothing";
    TBigPanelLook look;
    EXPECT_FALSE(info.BigPanel({}, look));
    // The text can be read from an inactive view as well; only passing it to the shared line
    // depends on being active.
    EXPECT_EQ(info.InfoText(), "Наличные, скидка <b>" + info.DiscountText() + "</b>, скидочная карта №<b>123</b>");
    EXPECT_NE(info.DiscountText(), "-0");

    info.active = true;
    // updateDepth is a counter, so updates may be nested; the line is written again once it is
    // back at 0.
    ++info.updateDepth;
    info.UpdateDisplays(false);
    EXPECT_TRUE(shown.empty()) << "not while the view updates";
    --info.updateDepth;
    info.UpdateDisplays(false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], info.InfoText());

    // The texts are given as the entry fields would show them, and the panel repeats them. They
    // agree with the price below: 52.40 less 5 % is 49.78, and three litres cost 149.34.
    TBigPanelInput in;
    in.doseText = "3.00";
    in.sumText = "149.34";
    in.changeText = "";
    ASSERT_TRUE(info.BigPanel(in, look));
    EXPECT_EQ(look.doseLabel, "Доза");
    EXPECT_EQ(look.doseHint, "Заказываемый объем НП");
    EXPECT_EQ(look.costLabel, "Сумма");
    EXPECT_EQ(look.costText, "149.34");
    EXPECT_EQ(look.remainderLabel, "Сдача");
    EXPECT_TRUE(look.doseShown && look.costShown && look.remainderShown);
    EXPECT_FALSE(look.requestPane);
    EXPECT_TRUE(look.priceWithDiscount);
    EXPECT_EQ(look.price, rtl::FormatFloat("0.00", 49.78)) << "5 % off 52.40";
    EXPECT_FALSE(look.blocked);
    // A loading point shows no money.
    station->loading = true;
    ASSERT_TRUE(info.BigPanel(in, look));
    EXPECT_TRUE(look.doseShown);
    EXPECT_FALSE(look.costShown || look.remainderShown);
    EXPECT_EQ(look.price, "");

    // The cash payer of a started job.
    station->loading = false;
    EXPECT_EQ(info.PayerText(), "Нал (" + info.DiscountText() + ") №123");
}

TEST_F(PumpViewPanel, PostpaidOutputIsPaidFromTheKeys)
{
    Options({0x00000200, 0x20000080, 0x30040000});
    AddAccount(43, 0, 0, 1);  // money account with 1.00 left
    AddAccount(44, 0, 0, 1000);
    db->Exec("UPDATE accounts SET IsBlocked = 1 WHERE AccountNumber = 44");
    std::vector<std::string> shown;
    TDataViewNames names(*data);
    TPumpViewInfo info(*view, *station, names);
    info.active = true;
    info.showInfo = [&](const std::string& t) { shown.push_back(t); };

    ASSERT_TRUE(view->EnterDose(3));
    TKeys ctrl;
    ctrl.ctrl = true;
    keys->KeyDown(TViewKey::Enter, ctrl);
    ASSERT_TRUE(view->Pump()->HasJob()) << (ui.errors.empty() ? "" : ui.errors.back());
    ASSERT_TRUE(RunUntil(31));
    // The cost of the full output of 3000 ml. The refused accounts and the later Esc must all
    // leave the view at this sum.
    const double due = view->Pump()->DoseToAmount(3000).ToDouble();

    // Accounts are checked against the output before they pay it.
    struct Row {
        const char* name;
        std::int32_t account;
        std::string error;
    } refused[] = {
        {"blocked account", 44, "Счет временно не обслуживается"},
        {"not enough left", 43,
         "Оплатить можно не более " + rtl::CurrToStrF(rtl::Currency::FromInt(1), rtl::FloatFormat::Currency, 2) +
             " АИ-92"},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.name);
        // Here the account is checked as soon as it is chosen, because the fuel is already out and
        // its cost is known. A refusal leaves cash as the payer.
        EXPECT_FALSE(view->SetListPayment(r.account, false));
        EXPECT_EQ(ui.errors.back(), r.error);
        EXPECT_EQ(view->PaymentType(), kPayCash);
        EXPECT_DOUBLE_EQ(view->Sum().value, due);
    }

    // The output's text: product, payer, the volume and its cost.
    info.UpdateDisplays(true);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "<font color=\"navy\"><b>АИ-92</b></font> <b>Наличные</b> [Отпущено: <font color=\"blue\"><b>" +
                                VolumeInfoText(3000, "л") + "</b></font> / <font color=\"green\"><b>" +
                                MoneyInfoText(rtl::Currency::FromDouble(due)) + "</b></font>]");

    // Paid more than the cost (as the payment records it): the change in
    // maroon; a loading point shows no money at all.
    view->Pump()->Job.PaidSum = rtl::Currency::FromDouble(due + 20);
    const std::string change = MoneyInfoText(rtl::Currency::FromDouble(due + 20) - rtl::Currency::FromDouble(due));
    EXPECT_NE(info.OutputInfoText(3000).find(" [Уплачено/Сдача: <font color=\"navy\"><b>" +
                                             MoneyInfoText(rtl::Currency::FromDouble(due + 20)) +
                                             "</b></font> / <font color=\"maroon\" size =\"12\"><b>" + change +
                                             "</b></font>]"),
              std::string::npos)
        << info.OutputInfoText(3000);
    station->loading = true;
    EXPECT_EQ(info.OutputInfoText(3000), "<font color=\"navy\"><b>АИ-92</b></font> <b>Наличные</b> [Отпущено: "
                                         "<font color=\"blue\"><b>" + VolumeInfoText(3000, "л") + "</b></font>]");
    station->loading = false;
    // Put back to zero, so that the payment at the end of the test begins from an output on which
    // nothing has been paid.
    view->Pump()->Job.PaidSum = rtl::Currency();

    // A discount card, then Esc: a new order without a question.
    ASSERT_TRUE(view->ApplyDiscountCardCode(CardCode(2, "00123" "0500")));
    EXPECT_EQ(view->PaymentType(), kPayCashDiscount);
    EXPECT_LT(view->Sum().value, due);
    const std::size_t questions = ui.questions.size();
    // In state 31 Esc means a new order: it drops the card and its discount, keeps the output to
    // be paid, and is not logged.
    keys->KeyDown(TViewKey::Escape, {});
    EXPECT_EQ(view->PaymentType(), kPayCash);
    EXPECT_EQ(ui.questions.size(), questions);
    EXPECT_DOUBLE_EQ(view->Sum().value, due);
    EXPECT_EQ(CancelRequests(), 0) << "a new order is no cancel request";

    // Enter pays the output.
    ASSERT_TRUE(view->EnterSum(due + 20));
    keys->KeyDown(TViewKey::Enter, {});
    ASSERT_TRUE(RunUntil(8));
    EXPECT_FALSE(view->Pump()->HasJob());
}

// A prepaid order on an account starts only when the account is open and
// allows the dose at the price now; a refusal leaves the pump free.
TEST_F(PumpViewPanel, AnAccountOrderStartsOnlyWithinTheAccountsLimits)
{
    Options({0x00000200, 0x20000080, 0x30040000, 0x20000010});
    const std::int32_t product = view->Pump()->ProductCode();
    const double price = view->Pump()->GetPrice().ToDouble();
    ASSERT_GT(price, 0);
    AddAccount(50, 0, 0, 1000);
    AddAccount(51, 0, 0, 1000);
    db->Exec("UPDATE accounts SET IsBlocked = 1 WHERE AccountNumber = 51");
    AddAccount(52, 0, 0, 1);        // money: 1.00 left
    AddAccount(53, 1, product, 2);  // litres of the pump's product: 2 left
    AddAccount(54, 2, 0, 1000);     // checked against the client's credit too
    // The account holds 1000, but the client has no balance and no credit, so any dose exceeds
    // what account 54 allows.
    db->Exec("UPDATE clients SET CurrentBalance = 0, CreditDepth = 0 WHERE ClientCode = 3");
    // What 1.00 buys, cut down to hundredths of a litre: at 52.40 it is 0.019, shown as 0.01. The
    // tiny addition keeps a result that is exactly a hundredth from being cut to the one below by
    // rounding of doubles.
    const std::string moneyLitres = rtl::FormatFloat("0.##", std::floor(1 / price * 100 + 1e-9) / 100);
    // The row that starts the pump comes last. Each row needs a free pump, and the refused ones
    // leave it free for the next.
    struct Row {
        const char* name;
        std::int32_t account;
        std::string error;  // "" when the pump starts
    } rows[] = {
        {"blocked account", 51, "Счет временно не обслуживается"},
        {"money left for less than the dose", 52, "Отпустить можно не более " + moneyLitres + "л АИ-92"},
        {"litres left for less than the dose", 53, "Отпустить можно не более 2л АИ-92"},
        {"client's credit exceeded", 54, "Отпуск невозможен ввиду превышения величины кредита"},
        {"within the limits", 50, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(view->State(), 8);
        view->ResetOrder();
        // On a free pump choosing the account succeeds even when it is blocked or short of money.
        // The limits are applied at Start, when the dose is known.
        ASSERT_TRUE(view->SetListPayment(r.account, false)) << (ui.errors.empty() ? "" : ui.errors.back());
        ASSERT_TRUE(view->EnterDose(3));
        // Remembered so that a refusal can be seen to give exactly one message.
        const std::size_t errors = ui.errors.size();
        const bool started = view->Start({});
        if (r.error.empty()) {
            EXPECT_TRUE(started) << (ui.errors.size() > errors ? ui.errors.back() : "");
            EXPECT_TRUE(view->Pump()->HasJob());
        } else {
            EXPECT_FALSE(started);
            ASSERT_EQ(ui.errors.size(), errors + 1);
            EXPECT_EQ(ui.errors.back(), r.error);
            EXPECT_FALSE(view->Pump()->HasJob());
        }
    }
}

TEST_F(PumpViewPanel, CouponsOnTheOrder)
{
    stationtest::CreateCouponTables(*db);
    // Kind 1 is worth 10 litres, kind 2 is worth 500 in money, and kind 3 has no nominals and
    // takes numbers by its mask. The kind's ID is also the payment type of an order paid with it.
    db->Exec("INSERT INTO coupons (ID, Name, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, Nominals, InLiters, "
             "InputByMask, InputMask) VALUES (1, 'Талон 10 л', 0, 0, 0, 0, '10', 1, 0, ''), "
             "(2, 'Талон 500 р', 0, 0, 0, 0, '500', 0, 0, ''), (3, 'Номерной', 0, 0, 0, 0, '', 1, 1, '$$####')");
    db->Exec("INSERT INTO CouponSeries VALUES (3, 1, 92, 'AB', 1)");
    db->Exec("INSERT INTO CouponDiscounts VALUES (1, 92, 1, 3.0)");
    // Comes after the inserts, since the kinds looked up below are the ones this call loads.
    data->LoadCouponKinds();
    const terminals::TCouponRec* litres = cards->CouponKind(1);
    const terminals::TCouponRec* money = cards->CouponKind(2);
    ASSERT_TRUE(litres && money && cards->CouponKind(3));

    // A volume kind: its discount for the product as the coupon discount,
    // the dose entry focused.
    view->FocusSum();
    TPaymentArgs a;
    a.paymentType = 1;
    view->SetPayment(a);
    EXPECT_EQ(view->PaymentType(), 1);
    EXPECT_FALSE(view->SumFocused());
    auto d = view->Discounts()->FindByKind(4, nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DiscountType(), 1);
    EXPECT_DOUBLE_EQ(d->DiscountValue(), 3.0);
    EXPECT_FALSE(view->CouponsFixAmount());
    EXPECT_TRUE(view->ConfirmCouponLoss("Сбросить тип оплаты?")) << "no numbers entered: no question";
    // The start fits the dose to the coupons: 3 l is below any 10 l coupon.
    ASSERT_TRUE(view->EnterDose(3));
    EXPECT_FALSE(view->Start({}));
    EXPECT_EQ(ui.errors.back(), "Задана доза 3.000000л, которая меньше любого номинала талонов.");
    EXPECT_FALSE(view->Pump()->HasJob());

    // The dose fitted to the nominals at the start.
    struct DoseRow {
        const char* name;
        std::int32_t ml;
        bool ok;
        std::int32_t after, count;
        std::string box;
    } doses[] = {
        {"below any nominal", 3000, false, 3000, 0, "Задана доза 3.000000л, которая меньше любого номинала талонов."},
        {"not a nominal: asked", 15000, true, 10000, 10,
         "Задана доза 15.000000л, которая не соответствует номиналам талонов. Использовать дозу 10.000000л?"},
        {"a nominal", 20000, true, 20000, 20, ""},
    };
    for (const DoseRow& r : doses) {
        SCOPED_TRACE(r.name);
        ui.errors.clear();
        ui.questions.clear();
        std::int32_t ml = r.ml, count = 0;
        EXPECT_EQ(view->AdjustCouponDose(ml, *litres, count), r.ok);
        EXPECT_EQ(ml, r.after);
        if (r.ok) {
            EXPECT_EQ(count, r.count);
        }
        const std::string box = !ui.errors.empty() ? ui.errors.back() : !ui.questions.empty() ? ui.questions.back() : "";
        EXPECT_EQ(box, r.box);
    }
    // The sum fitted to money nominals.
    rtl::Currency out;
    std::int32_t ml = 0, count = 0;
    ASSERT_TRUE(view->AdjustCouponSum(*money, out, rtl::Currency::FromInt(1000), ml, count));
    EXPECT_EQ(out, rtl::Currency::FromInt(1000));
    EXPECT_EQ(count, 1000);
    ui.questions.clear();
    // 1200 is not made up of 500s, so the operator is asked and 1000 is used. 300 is below one
    // coupon, which is an error and not a question.
    ASSERT_TRUE(view->AdjustCouponSum(*money, out, rtl::Currency::FromInt(1200), ml, count));
    EXPECT_EQ(out, rtl::Currency::FromInt(1000));
    ASSERT_EQ(ui.questions.size(), 1u);
    ui.errors.clear();
    EXPECT_FALSE(view->AdjustCouponSum(*money, out, rtl::Currency::FromInt(300), ml, count));
    ASSERT_EQ(ui.errors.size(), 1u);

    // The coupon amount window's rules against the kinds' nominals.
    TCouponAmountEntry byMoney(2, money, 1200);
    EXPECT_EQ(byMoney.Caption(), "Сумма, оплачиваемая талонами");
    EXPECT_DOUBLE_EQ(byMoney.Initial(), 1500) << "raised to what the nominals make";
    EXPECT_EQ(byMoney.Decimals(), 0);
    EXPECT_EQ(byMoney.Enter(1000), TCouponAmountEntry::TEnter::Accepted);
    EXPECT_EQ(byMoney.Enter(700), TCouponAmountEntry::TEnter::NotNominal);
    EXPECT_EQ(byMoney.Enter(2000), TCouponAmountEntry::TEnter::Bell) << "above the initial value";
    EXPECT_EQ(TCouponAmountEntry(1, litres, 25).Caption(), "Количество, оплачиваемое талонами");

    // Numbered coupons: cancelling the numbers resets the order.
    a.paymentType = 3;
    a.couponSeries = "AB";
    view->SetPayment(a);
    EXPECT_EQ(boxes.series, "AB");
    EXPECT_EQ(view->PaymentType(), kPayCash);
    // Typed: the amount is fixed by the coupons.
    boxes.couponsTyped = true;
    boxes.couponAmount = 3;
    view->SetPayment(a);
    EXPECT_EQ(view->PaymentType(), 3);
    EXPECT_TRUE(view->CouponsFixAmount());
    EXPECT_EQ(view->EntryMode(), 3);
    EXPECT_TRUE(view->Dose().readOnly && view->Sum().readOnly);
    EXPECT_DOUBLE_EQ(view->Dose().value, 3);
    EXPECT_DOUBLE_EQ(view->Sum().value, view->Pump()->DoseToAmountEx(view->Discounts(), 3000).ToDouble());
    EXPECT_TRUE(view->HasCouponOrder(3, 5, 1));
    EXPECT_FALSE(view->HasCouponOrder(3, 6, 1));
    // With numbers entered a question is asked before they are lost, and declining it makes
    // ConfirmCouponLoss return false.
    ui.answer = false;
    EXPECT_FALSE(view->ConfirmCouponLoss("Выбрать другой пистолет?"));
    EXPECT_EQ(ui.questions.back(),
              "ВНИМАНИЕ! Введены номера талонов. Эти номера нужно будет ввести заново. Выбрать другой пистолет?");

    // A scanned coupon of a product the point does not have.
    view->ResetOrder();
    EXPECT_FALSE(view->StartCouponSale("AB", 3, 77));
    EXPECT_EQ(ui.errors.back(), "Нет НП для талона");
    EXPECT_TRUE(view->StartCouponSale("AB", 3, 92));
    EXPECT_EQ(view->PaymentType(), 3);
}

TEST_F(PumpViewPanel, TankSwitching)
{
    pumps::TPump& p = *view->Pump();
    ASSERT_EQ(p.TankNo(), 1);
    EXPECT_FALSE(keys->SwitchTank());
    EXPECT_EQ(ui.errors.back(), "Дополнительных резервуаров для данного пистолета не задано");

    // One additional tank: asked, then switched; the other point's АИ-92
    // pump follows when all pumps switch back.
    p.PrimaryTankNo = 1;
    p.ExtraTankNumbers = {3};
    pumps::TPump& twin = *other->Pump();
    ASSERT_EQ(twin.TankNo(), 1);
    twin.PrimaryTankNo = 1;
    twin.ExtraTankNumbers = {3};
    ui.answer = false;
    EXPECT_FALSE(keys->SwitchTank());
    EXPECT_EQ(ui.questions.back(), "Переключить ТРК с резервуара №1 на резервуар №3?");
    EXPECT_EQ(p.TankNo(), 1);
    ui.answer = true;
    WithPollerThread([&] { ASSERT_TRUE(keys->SwitchAllPumpsTank()); });
    EXPECT_EQ(ui.questions.back(), "Переключить все ТРК с резервуара №1 на резервуар №3?");
    EXPECT_EQ(p.TankNo(), 3);
    EXPECT_EQ(twin.TankNo(), 3);
    // Switches back from 3 to 1 on this pump alone, so the two pumps now stand on different tanks.
    WithPollerThread([&] { ASSERT_TRUE(keys->SwitchTank()); });
    EXPECT_EQ(ui.questions.back(), "Переключить ТРК с резервуара №3 на резервуар №1?");
    EXPECT_EQ(p.TankNo(), 1);
    EXPECT_EQ(twin.TankNo(), 3) << "only this pump";

    // Two to five: the buttons, the main tank first; more: the number.
    p.ExtraTankNumbers = {2, 3};
    std::vector<std::int32_t> offered;
    // The hook answers with a tank number and not a position in the list. Tank 1 is the current
    // one, so the result is 0; position 1 would have been tank 2.
    keys->hooks.chooseTankButton = [&](const std::vector<std::int32_t>& tanks) {
        offered = tanks;
        return 1;
    };
    EXPECT_EQ(keys->ChooseTank(false), 0) << "the current tank: no switch";
    EXPECT_EQ(offered, (std::vector<std::int32_t>{1, 2, 3}));
    // With the main tank there are now seven to choose from, too many for buttons, so the number
    // is asked. A number outside the list is reported and gives 0, as no choice does.
    p.ExtraTankNumbers = {2, 3, 4, 5, 6, 7};
    keys->hooks.askTankNumber = [] { return 9; };
    EXPECT_EQ(keys->ChooseTank(false), 0);
    EXPECT_EQ(ui.errors.back(), "Резервур №9 не разрешен для этой ТРК");
    keys->hooks.askTankNumber = [] { return 2; };
    EXPECT_EQ(keys->ChooseTank(false), 2);
}

TEST_F(PumpViewPanel, LostStatesAreResetOnTheMainComputerOnly)
{
    pumps::TForecourtSite& site = data->Forecourt().site;
    // A lost output (26) and a link lost with a job (5), as the view shows
    // them; Esc acts on the state shown.
    site.mainComputer = false;
    for (std::uint8_t state : {std::uint8_t(26), std::uint8_t(5)}) {
        // The state is forced on the view, and no turn runs before Esc, so the update has no
        // chance to replace it with the pump's real one.
        view->SetState(state, true);
        keys->EscapeKey({});
    }
    EXPECT_EQ(CancelRequests(), 0) << "another workstation cannot reset them";
    EXPECT_TRUE(ui.questions.empty());
    site.mainComputer = true;
    view->SetState(26, true);
    keys->EscapeKey({});
    // The lost output is cancelled without a question, since the single question counted below
    // belongs to the lost link.
    EXPECT_EQ(CancelRequests(), 1);
    ui.answer = false;
    view->SetState(5, true);
    keys->EscapeKey({});
    ASSERT_EQ(ui.questions.size(), 1u);
    // Finding the text at position 0 means that the question starts with it. The state's name in
    // the middle is left unchecked.
    EXPECT_EQ(ui.questions[0].rfind("Состояние ", 0), 0u);
    EXPECT_NE(ui.questions[0].find(" после восстановления связи будет потеряно. Сбросить состояние ТРК?"),
              std::string::npos);
    EXPECT_EQ(CancelRequests(), 1) << "declined: nothing logged";
}

TEST_F(PumpViewPanel, EscapeDuringOutputStopsAndIsLogged)
{
    ASSERT_TRUE(view->EnterDose(4));
    keys->KeyDown(TViewKey::Enter, {});
    ASSERT_TRUE(view->Pump()->HasJob()) << (ui.errors.empty() ? "" : ui.errors.back());
    ASSERT_TRUE(RunUntil(20)) << "output";
    // The large panel of a prepaid output.
    TDataViewNames names(*data);
    TPumpViewInfo info(*view, *station, names);
    info.active = true;
    TBigPanelLook look;
    ASSERT_TRUE(info.BigPanel({}, look));
    EXPECT_EQ(look.doseLabel, "Отпущено");
    EXPECT_EQ(look.doseHint, "Объем отпущенного НП");
    EXPECT_EQ(look.costLabel, "Остаток");
    EXPECT_EQ(look.costHint, "Оставшийся до завершения объем НП");
    EXPECT_EQ(look.totalsLabel, "Заказ");
    EXPECT_TRUE(look.requestPane && look.progressShown);
    // The progress runs to the ordered dose in millilitres, so an order of 4 ends at 4000.
    EXPECT_EQ(look.progressMax, 4000);
    EXPECT_FALSE(look.remainderShown);
    EXPECT_FALSE(look.pressureShown || look.flowRateShown) << "the demo pump reports neither";
    // Without current figures the panel shows dashes in place of a volume that may be out of date,
    // and marks the dose as not shown.
    TBigPanelInput stale;
    stale.figuresCurrent = false;
    ASSERT_TRUE(info.BigPanel(stale, look));
    EXPECT_EQ(look.doseText, "--------- ");
    EXPECT_FALSE(look.doseShown);
    keys->KeyDown(TViewKey::Escape, {});
    EXPECT_EQ(CancelRequests(), 1);
    // Stopping takes some turns. The output below 4000 at the end shows that Esc cut the order
    // short and that it did not simply run out.
    for (int i = 0; i < 50 && view->State() == 20; ++i) Turn();
    EXPECT_NE(view->State(), 20) << "the output stopped";
    EXPECT_LT(view->Pump()->GetJobOutput(), 4000);
}

// The plug-ins read a strip as a cash card of 10 % and a barcode as a
// price level.
class PluginCards : public StationCards {
public:
    using StationCards::StationCards;
    // Takes one exact strip and refuses others, so that the test can also see a strip nobody
    // knows. Discount type 0 makes the 10 a percentage.
    bool HandleMagneticStrip(const std::string& text, std::int32_t, TPluginCardAnswer& a) override
    {
        if (text != ";555=1?") return false;
        a.paymentType = kPayCashDiscount;
        a.cardNumber = "555";
        a.discountType = 0;
        a.discountValue = 10;
        return true;
    }
    // Answers with a price level and no discount value, so whether the card can be used depends on
    // a price rule existing for that level.
    bool HandleBarcode(const std::string& code, std::int32_t, TPluginCardAnswer& a) override
    {
        if (code != "4600000000001") return false;
        a.paymentType = kPayCashDiscount;
        a.cardNumber = "BC1";
        a.priceLevel = 9;
        return true;
    }
};

TEST_F(PumpViewPanel, PluginStripsAndBarcodes)
{
    PluginCards plugins(*data);
    view->SetCards(&plugins, &boxes);
    ASSERT_TRUE(view->EnterDose(3));
    EXPECT_FALSE(view->ApplyDiscountCard("other")) << "nobody takes it: unchanged";
    EXPECT_EQ(view->PaymentType(), kPayCash);
    ASSERT_TRUE(view->ApplyDiscountCard(";555=1?"));
    EXPECT_EQ(view->PaymentType(), kPayCashDiscount);
    auto d = view->Discounts()->FindByKind(5, nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DiscountType(), 0);
    EXPECT_DOUBLE_EQ(d->DiscountValue(), 10);
    EXPECT_EQ(d->CtxGet("CardNumber").StrValue(), "555");
    EXPECT_EQ(view->DiscountCardNumber(), "555");
    // The card kind is 0 here, while cards read from a station code have their type as the kind,
    // such as 2 or 4.
    EXPECT_EQ(view->DiscountCardKind(), 0);

    // No price rule of level 9: the barcode is not taken.
    EXPECT_FALSE(view->ApplyDiscountBarcode("4600000000001"));
    EXPECT_EQ(ui.errors.back(), "Скидка не задана");
    EXPECT_EQ(view->DiscountCardNumber(), "555") << "the order as it was";
    EXPECT_FALSE(view->ApplyDiscountBarcode("123"));
}

}  // namespace
