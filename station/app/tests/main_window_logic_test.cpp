// The main window's decisions without a display: the views it places, the
// status line's blink, the notices' texts, selection by number here or in
// a second copy, and the view that is active again after a modal dialog.
#include <gtest/gtest.h>

#include "devices/pumps/pump_types.h"
#include "station/app/main_window_logic.h"

#include "core/base/system/version_info.h"
#include "platform/rtl/text.h"

namespace {

using namespace station;

// A window whose views are fuelling points; the peer takes what is posted.
struct FakeHost : IMainWindowHost {
    std::vector<std::int32_t> views;
    // -1 means that no view is active. The selection test relies on it to show that a number
    // passed to the other copy leaves this window's view alone.
    std::int32_t active = -1;
    bool peerAnswers = false;
    std::vector<std::int32_t> posted;
    std::vector<std::int32_t> PumpViews() override { return views; }
    std::int32_t ActivePumpView() override { return active; }
    void ActivatePumpView(std::int32_t fp) override { active = fp; }
    // Records the number only when the peer accepts it, so a refused post looks the same in posted
    // as no post at all; the return value of the selection tells the two apart.
    bool PostToPeer(std::int32_t n) override
    {
        if (peerAnswers) posted.push_back(n);
        return peerAnswers;
    }
};

TEST(MainWindowLogic, SelectionByNumberHereOrInASecondCopy)
{
    struct Row {
        const char* name;
        std::vector<std::int32_t> views;
        bool peer;
        std::int32_t n;
        bool taken;
        std::int32_t activeAfter;
        std::vector<std::int32_t> posted;
    } rows[] = {
        {"a point of this copy", {1, 2, 3}, true, 2, true, 2, {}},
        {"no such point, no second copy: nothing", {1, 2}, false, 7, false, -1, {}},
        {"no such point, a second copy takes it", {1, 2}, true, 7, true, -1, {7}},
        {"no fuelling points at all", {}, false, 1, false, -1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeHost host;
        host.views = r.views;
        host.peerAnswers = r.peer;
        TMainWindowLogic logic(host);
        // The window's own views are tried first. In the first row the peer would answer too, yet
        // posted stays empty because point 2 is found here. Number 7 is not among the views and
        // goes to the peer, or is refused when there is none.
        EXPECT_EQ(logic.SelectPumpByNumber(r.n), r.taken);
        EXPECT_EQ(host.active, r.activeAfter);
        EXPECT_EQ(host.posted, r.posted);
        EXPECT_EQ(logic.NoPumpViews(), r.views.empty()) << "keyboard host operation 11";
        EXPECT_EQ(logic.BigPanelText().empty(), r.views.empty());
    }
}

TEST(MainWindowLogic, ActiveViewComesBackAfterAModalDialog)
{
    FakeHost host;
    host.views = {1, 2, 3, 4};
    TMainWindowLogic logic(host);
    logic.ShowPumpViewOf(3);
    logic.ModalBegin();
    // Goes to the host directly, past the logic, as a click on a view would. ModalEnd must
    // therefore bring back what ModalBegin remembered, not the view active at its own call.
    host.ActivatePumpView(1);  // another view clicked while the dialog was up
    logic.ModalEnd();
    EXPECT_EQ(host.active, 3);

    // The second dialog starts with nothing to remember. If ModalBegin kept the 3 from the first
    // dialog, ModalEnd would wrongly move from view 2 back to it.
    host.active = -1;  // no view active when the next dialog opens
    logic.ModalBegin();
    host.ActivatePumpView(2);
    logic.ModalEnd();
    EXPECT_EQ(host.active, 2) << "nothing to bring back";
}

TEST(MainWindowLogic, ViewPlacement)
{
    const TViewRect a{10, 10, 100, 80}, near{12, 13, 100, 80}, apart{120, 10, 100, 80};
    struct Row {
        const char* name;
        std::vector<TViewRect> views;
        bool mustArrange;
        // arrange says that the saved places are given up, message that the operator is told about
        // an overlap. The rows never expect a message without arranging: a first start and a view
        // outside the window are arranged silently.
        bool arrange, message;
    } rows[] = {
        {"saved apart: kept", {a, apart}, false, false, false},
        {"two views 2 pixels apart: arranged after one message", {a, {12, 10, 100, 80}, apart}, false, true, true},
        {"3 pixels in both directions still overlap", {a, near}, false, true, true},
        {"first start on the computer: arranged without a message", {a, near}, true, true, false},
        {"a view outside the client area: arranged without a message", {a, {-1, 5, 100, 80}}, false, true, false},
        {"a view past the right edge", {a, {700, 10, 100, 80}}, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The client area is 800 by 600. The last row's view ends at 700 + 100 = 800, so touching
        // the right edge already counts as outside.
        const TViewPlacement p = DecideViewPlacement(r.views, 800, 600, r.mustArrange);
        EXPECT_EQ(p.arrange, r.arrange);
        EXPECT_EQ(p.overlapMessage, r.message);
    }

    std::vector<TViewRect> views(3, TViewRect{0, 0, 300, 100});
    // Views are set 6 pixels apart. The first starts at 6 and the second at 6 + 300 + 6 = 312. The
    // third would run from 618 to 918, beyond 700 - 4 = 696, so it wraps to left 6 and top 6 + 100
    // + 6 = 112.
    ArrangeViews(views, 700);
    EXPECT_EQ(views[0].left, 6);
    EXPECT_EQ(views[1].left, 312);
    EXPECT_EQ(views[1].top, 6);
    EXPECT_EQ(views[2].left, 6) << "a view past the width less 4 starts a new row";
    EXPECT_EQ(views[2].top, 112);
}

TEST(MainWindowLogic, CashPanelBlinksOnlyAboveTheThreshold)
{
    const rtl::Currency threshold = rtl::Currency::FromInt(5000);
    struct Row {
        const char* name;
        rtl::Currency cash;
        std::vector<TPaneColour> ticks;
    } rows[] = {
        {"exactly at the threshold: no blink", threshold,
         {TPaneColour::ButtonFace, TPaneColour::ButtonFace, TPaneColour::ButtonFace}},
        {"one unit above: blinks", threshold + rtl::Currency::FromRaw(1),
         {TPaneColour::Fuchsia, TPaneColour::ButtonFace, TPaneColour::Fuchsia}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // One object serves all ticks of a row, because the phase of the blink is kept inside it
        // between calls. A new object on each tick would show the same phase every time.
        TStatusColours colours;
        for (TPaneColour expected : r.ticks) {
            colours.Tick(r.cash, threshold, true, false);
            EXPECT_EQ(colours.Cash(), expected);
        }
    }
    TStatusColours shift;
    // Arguments are the cash, its threshold, whether a shift is open and whether it is overdue.
    // Empty cash keeps the cash pane out of this part.
    EXPECT_TRUE(shift.Tick({}, threshold, true, true));
    EXPECT_EQ(shift.Shift(), TPaneColour::Red) << "an overdue shift blinks red";
    shift.Tick({}, threshold, true, true);
    EXPECT_EQ(shift.Shift(), TPaneColour::ButtonFace);
    shift.Tick({}, threshold, false, true);
    shift.Tick({}, threshold, false, true);
    EXPECT_EQ(shift.Shift(), TPaneColour::ButtonFace) << "no shift, no blink";
}

TEST(MainWindowLogic, ShiftPanelNamesTheCashier)
{
    struct {
        const char* name;
        bool open, ecr;
        const char* cashier;
        const char* text;
    } rows[] = {
        {"no shift", false, true, "Иванова", "НЕТ СМЕНЫ"},
        {"a shift with a register", true, true, "Иванова И.И.", "Смена 2 | Кассир: Иванова И.И."},
        {"a register without a current cashier", true, true, "", "Смена 2 | Кассир: "},
        {"no register", true, false, "", "Смена 2"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Whether the cashier part appears depends on the register, not on the name: with a
        // register and an empty name the label stays with nothing after it. A closed shift
        // overrides both, even when a name is passed.
        EXPECT_EQ(ShiftPanelText(r.open, "Смена 2", r.ecr, r.cashier), r.text);
    }
}

TEST(MainWindowLogic, NoticeTexts)
{
    struct Row {
        const char* name;
        std::int32_t state;
        // The time left selects the form of the text in states 2 and 3. At 1800000 ms there is
        // only the advice to finish; at 900001 the minutes appear, and from 900000 down the
        // seconds too. 65000 ms is 65 s, so 1 minute and 05 seconds, padded to two digits.
        std::int64_t msLeft;
        const char* text;
        TPaneColour colour;
    } rows[] = {
        {"half an hour or more",
         2, 1800000, "СБОЙ ЭЛЕКТРОПИТАНИЯ! РЕКОМЕНДУЕТСЯ ЗАВЕРШИТЬ ВСЕ ОПЕРАЦИИ И ВЫКЛЮЧИТЬ КОМПЬЮТЕР",
         TPaneColour::Red},
        {"900 000 ms: minutes and 00 seconds", 3, 900000, "СБОЙ ЭЛЕКТРОПИТАНИЯ!  ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ 15 МИН. 00 СЕК.",
         TPaneColour::Red},
        {"900 001 ms: minutes only", 2, 900001, "СБОЙ ЭЛЕКТРОПИТАНИЯ!  ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ 15 МИН. ",
         TPaneColour::Red},
        {"65 s", 2, 65000, "СБОЙ ЭЛЕКТРОПИТАНИЯ!  ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ 1 МИН. 05 СЕК.", TPaneColour::Red},
        {"restored", 4, 0, "Электропитание восстановлено", TPaneColour::Green},
        {"monitor failure", 1, 0,
         "СБОЙ МОНИТОРА ЭЛЕКТРОПИТАНИЯ. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!", TPaneColour::Red},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TNotice n = PowerNotice(r.state, r.msLeft);
        // Both flags matter: change tells the window to act on the notice at all, visible whether
        // the panel is shown. State 0 below returns change as false, so a notice already on
        // display is left alone.
        EXPECT_TRUE(n.change && n.visible);
        EXPECT_EQ(n.text, r.text);
        EXPECT_EQ(n.colour, r.colour);
    }
    EXPECT_FALSE(PowerNotice(0, 0).change) << "other states change nothing";
    // The good news goes away by itself after 2000 ms, and the milder temperature notice after
    // 5000 ms.
    EXPECT_EQ(PowerNotice(4, 0).hideAfterMs, 2000);
    EXPECT_EQ(TemperatureNotice(2, 71, 30).text, "КРИТИЧЕСКАЯ ТЕМПЕРАТУРА! (71°C). ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ 30 СЕК.");
    EXPECT_EQ(TemperatureNotice(1, 40, 0).hideAfterMs, 5000);

    EXPECT_EQ(DispenseLockNotice(4), "ТРЕБУЕТСЯ ПРОИЗВЕСТИ ЗАМЕР В РЕЗЕРВУАРАХ");
    EXPECT_EQ(DispenseLockNotice(5), "НЕОБХОДИМА ПЕРЕЗАГРУЗКА КОМПЬЮТЕРА");
    // An empty text means that there is no notice for this code.
    EXPECT_EQ(DispenseLockNotice(3), "");
}

}  // namespace

namespace {

TEST(MainWindowLogic, TankIndicatorAndAlarmSound)
{
    using C = TPaneColour;
    struct Tick {
        // One level per tank; the most serious one sets the colour. 1 is yellow and 2 is red, both
        // steady and unarmed, while 3 and 4 arm the alarm and alternate their colour with black.
        std::vector<std::uint8_t> levels;
        C colour;
        bool armed;
    };
    struct Row {
        const char* name;
        std::vector<Tick> ticks;
    } rows[] = {
        {"no alarm: lime", {{{0, 0}, C::Lime, false}}},
        {"near the reserve: yellow, steady", {{{1, 0}, C::Yellow, false}, {{1, 0}, C::Yellow, false}}},
        {"dead remainder: red", {{{0, 2}, C::Red, false}}},
        {"90 %: armed, blinks yellow", {{{3, 0}, C::Yellow, true}, {{3, 0}, C::Black, true}, {{3, 0}, C::Yellow, true}}},
        {"95 %: blinks red", {{{0, 4}, C::Red, true}, {{0, 4}, C::Black, true}}},
        {"back to normal: disarmed", {{{3, 0}, C::Yellow, true}, {{0, 0}, C::Lime, false}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Shared by all ticks of the row, since both the blink phase and the armed flag carry over
        // from one tick to the next.
        TTankIndicator indicator;
        for (const Tick& t : r.ticks) {
            indicator.Tick(t.levels);
            EXPECT_EQ(indicator.Colour(), t.colour);
            EXPECT_EQ(indicator.Armed(), t.armed);
        }
    }
    TTankIndicator indicator;
    indicator.Tick({3, 0});
    // The operator's click silences the alarm while the levels stay {3, 0}. The change to {3, 3}
    // must arm it again although the highest level is still 3, so comparing only the highest level
    // between ticks would lose the second tank's alarm.
    indicator.Disarm();
    indicator.Tick({3, 0});
    EXPECT_FALSE(indicator.Armed()) << "the operator's click holds while nothing changes";
    indicator.Tick({3, 3});
    EXPECT_TRUE(indicator.Armed()) << "another tank reaching 90 % rings again";

    using pumps::psIdle;
    struct Sound {
        const char* name;
        // Each entry holds the pump's state, its lifted nozzle with 0 for none, and whether its
        // view is the active one. When several conditions hold, overflow (2) and a lost link (3)
        // win over a lifted nozzle (1), whatever the order of the pumps.
        std::vector<TPumpSoundState> pumps;
        bool automation;
        std::uint8_t code;
    } sounds[] = {
        {"quiet", {{psIdle, 0, false}}, false, 0},
        {"lifted nozzle on a free pump", {{psIdle, 1, false}}, false, 1},
        {"lifted nozzle on the active view's pump", {{psIdle, 1, true}}, false, 0},
        {"overflow first", {{psIdle, 1, false}, {pumps::psOverflow, 0, false}}, false, 2},
        {"lost link before a lifted nozzle", {{psIdle, 1, false}, {pumps::psLinkLoss, 0, false}}, false, 3},
        {"tank automation busy", {{psIdle, 0, false}}, true, 4},
    };
    for (const Sound& s : sounds) EXPECT_EQ(PumpSoundCode(s.pumps, s.automation), s.code) << s.name;

    // The code handed to the sound thread each tick: the armed tank alarm
    // at once, the pumps only after the start delay and only with sound on.
    struct SoundTick {
        const char* name;
        bool armed, sound;
        std::vector<TPumpSoundState> pumps;
        std::uint8_t code;
    };
    const std::vector<TPumpSoundState> lifted{{psIdle, 1, false}};
    const std::vector<SoundTick> ticks[] = {
        {{"armed tank alarm at once, whatever the sound", true, false, lifted, 4},
         {"sound off: silence", false, false, lifted, 0}},
        {{"first tick of the delay", false, true, lifted, 0}},
    };
    // Each inner list gets its own check object, so the delay starts afresh for it. The first list
    // shows that an armed tank alarm sounds without waiting and even with the sound off.
    for (const auto& seq : ticks) {
        TAlarmSoundCheck check;
        for (const SoundTick& t : seq) EXPECT_EQ(check.Tick(t.armed, t.sound, t.pumps, false), t.code) << t.name;
    }
    TAlarmSoundCheck check;
    // The loop covers ticks 1 to kStartDelayTicks - 1, all silent. The call after it is tick
    // number kStartDelayTicks, the first one on which the lifted nozzle is heard. The same object
    // is used to the end of the checks.
    for (int i = 1; i < TAlarmSoundCheck::kStartDelayTicks; ++i)
        EXPECT_EQ(check.Tick(false, true, lifted, false), 0) << "tick " << i << " of the start delay";
    EXPECT_EQ(check.Tick(false, true, lifted, false), 1) << "the delay has run down";
    EXPECT_EQ(check.Tick(false, false, lifted, false), 0) << "sound switched off";
    // Sound was off on the previous tick. Code 2 at once shows that the delay is run down only
    // once and does not restart when the sound is switched on again.
    EXPECT_EQ(check.Tick(false, true, {{pumps::psOverflow, 0, false}}, false), 2) << "no second delay";
    EXPECT_EQ(check.Tick(true, true, {{pumps::psOverflow, 0, false}}, false), 4) << "the tank alarm comes first";

    const rtl::Currency threshold = rtl::Currency::FromInt(5000);
    EXPECT_TRUE(StatusPanelsOf(false, false, false, threshold).money);
    EXPECT_FALSE(StatusPanelsOf(true, false, false, threshold).money);
    // With the first flag set the money panels are hidden and the threshold becomes 1000000000, so
    // ordinary cash does not reach the blinking rule. The second flag hides the panels as well but
    // leaves the threshold as given.
    EXPECT_EQ(StatusPanelsOf(true, false, false, threshold).threshold, rtl::Currency::FromInt(1000000000));
    EXPECT_FALSE(StatusPanelsOf(false, true, false, threshold).money);
    EXPECT_EQ(StatusPanelsOf(false, true, false, threshold).threshold, threshold);
}

}  // namespace

namespace {

TEST(MainWindowLogic, StatusLineClicks)
{
    using station::TStatusClick;
    // crumbs is above zero but below 0.01, so the collection rule has to compare with a kopeck; a
    // test for a non-zero drawer would start a collection of nothing.
    const rtl::Currency some = rtl::Currency::FromDouble(10), crumbs = rtl::Currency::FromDouble(0.004);
    struct Row {
        const char* name;
        int panel;
        bool shiftOpen, overdue;
        rtl::Currency drawer;
        TStatusClick action;
    } rows[] = {
        {"closed shift: nothing", 1, false, false, some, TStatusClick::None},
        {"shift panel: the cashier", 1, true, false, some, TStatusClick::SelectCashier},
        {"overdue shift: the reminder", 1, true, true, some, TStatusClick::ShiftOverdue},
        {"cash panel: to the safe", 2, true, false, some, TStatusClick::MoneyToSafe},
        {"drawer panel: a collection", 3, true, false, some, TStatusClick::Collection},
        {"less than a kopeck: nothing to collect", 3, true, false, crumbs, TStatusClick::None},
        {"fiscal queue", 4, true, false, some, TStatusClick::FiscalQueue},
        {"date panel", 0, true, false, some, TStatusClick::None},
    };
    // The shift state is looked at before the panel: panel 1 does nothing while the shift is
    // closed. An overdue shift changes the same click from choosing a cashier to the reminder.
    for (const Row& r : rows)
        EXPECT_EQ(station::StatusLineClick(r.panel, r.shiftOpen, r.overdue, r.drawer), r.action) << r.name;
}

}  // namespace

namespace {

using namespace station;

TEST(MainWindowLogic, TestVersionPaneOnlyOverMarkedBuilds)
{
    struct Case {
        const char* what;
        bool block;
        // The pane needs a version block and at least one of the two marks. The value 4 sets
        // neither of them, and flags without a block count for nothing.
        std::uint32_t flags;
        bool shown;
    } cases[] = {
        {"released build", true, 0, false},
        {"debug build", true, core::kFileFlagDebug, true},
        {"pre-release build", true, core::kFileFlagPreRelease, true},
        {"both", true, core::kFileFlagDebug | core::kFileFlagPreRelease, true},
        {"other flags", true, 4, false},
        {"no version block marks nothing", false, core::kFileFlagDebug, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestVersionPaneShown(c.block, c.flags), c.shown) << c.what;
}

TEST(MainWindowLogic, TheMainCaptionWithAndWithoutAVersionBlock)
{
    struct Case {
        const char* what;
        TCaptionFacts facts;
        const char* caption;
    } cases[] = {
        {"version block", {true, "3.1.0.7", "© Nirtek Systems"}, "      Нирт АЗС 3.1.0.7  © Nirtek Systems"},
        {"block without a notice", {true, "3.1.0.7", ""}, "      Нирт АЗС 3.1.0.7  "},
        {"no block: the web address", {false, "9.9", "ignored"}, "      Нирт АЗС  (https://www.nirtek.ru)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainCaption("Нирт АЗС", c.facts), c.caption) << c.what;
    // The start's last line carries the trimmed caption of the program file.
    const std::string line = StartCompletedText("Нирт АЗС");
    // The trim is needed because the main caption starts with six spaces, which would otherwise
    // stand in the middle of this line.
    EXPECT_EQ(line, "Инициализация завершена. " + rtl::text::Trim(ProgramMainCaption("Нирт АЗС")));
    // rfind with position 0 can match only at the very start, so this is a prefix test. What
    // follows the name depends on the program file that runs the test and is left open.
    EXPECT_EQ(line.rfind("Инициализация завершена. Нирт АЗС ", 0), 0u) << line;
}

TEST(MainWindowLogic, FiscalQueueTexts)
{
    TFiscalQueue unknown;
    EXPECT_EQ(FiscalQueuePanelText(unknown), "???");
    EXPECT_EQ(FiscalQueueStatusText(unknown), "") << "no box while the status is not known";
    TFiscalQueue queue;
    queue.known = true;
    // The first document's number and time stay filled in for all cases below. The texts for 0 and
    // -1 must still leave them out, so those lines depend on the count being above zero, not on
    // the fields being set.
    queue.firstNumber = 17;
    // A date value counts whole days and a time value is a fraction of a day, so their sum is
    // 29.12.2026 09:05:07.
    queue.firstTime = rtl::TDateTime(rtl::EncodeDate(2026, 12, 29).Value() + rtl::EncodeTime(9, 5, 7, 0).Value());
    struct Case {
        const char* what;
        bool linkUp;
        std::int32_t unsent;
        const char* panel;
        const char* box;
    } cases[] = {
        {"all sent", true, 0, "0", "Связь с ОФД: есть\r\nВсе документы отправлены"},
        {"queued, link down", false, 3, "3",
         "Связь с ОФД: НЕТ\r\nКоличество неотправленных документов: 3\r\nНомер первого документа в очереди: 17"
         "\r\nДата/время первого документа в очереди: 29.12.2026 09:05:07"},
        {"a negative count names no first document", true, -1, "-1",
         "Связь с ОФД: есть\r\nКоличество неотправленных документов: -1"},
    };
    for (const Case& c : cases) {
        queue.linkUp = c.linkUp;
        queue.unsent = c.unsent;
        EXPECT_EQ(FiscalQueuePanelText(queue), c.panel) << c.what;
        EXPECT_EQ(FiscalQueueStatusText(queue), c.box) << c.what;
    }
}

TEST(MainWindowLogic, TankAlarmOutputsFollowTheArmedLevel)
{
    using Outputs = std::vector<TAlarmOutput>;
    struct Case {
        const char* what;
        bool armed;
        std::uint8_t highest;
        // A channel of 0 or -1 means that none is configured, and no output is produced for it.
        // With ch90 = 0 and level 3 the list holds only channel 6, switched off.
        std::int32_t ch90, ch95;
        Outputs outputs;
    } cases[] = {
        {"90 % armed", true, 3, 5, 6, {{5, true}, {6, false}}},
        {"95 % armed", true, 4, 5, 6, {{5, false}, {6, true}}},
        {"armed below the fill levels", true, 2, 5, 6, {{5, false}, {6, false}}},
        {"disarmed at 95 %", false, 4, 5, 6, {{5, false}, {6, false}}},
        {"no 90 % channel", true, 3, 0, 6, {{6, false}}},
        {"no channels", true, 4, 0, -1, {}},
    };
    // Each configured channel is written on every call, including those to be off. Going from
    // level 3 to 4 thus releases channel 5 in the same list that sets channel 6, and disarming
    // releases both although the level is still 4.
    for (const Case& c : cases)
        EXPECT_EQ(TankAlarmOutputs(c.armed, c.highest, c.ch90, c.ch95), c.outputs) << c.what;
}

TEST(MainWindowLogic, BigPanelClicksStartEntry)
{
    struct Case {
        const char* control;
        // Workplace 8 takes a dose but no sum: the cost display does nothing there, while the dose
        // display works as elsewhere. The totals start a dose entry even where the control shows
        // money.
        std::int32_t workplace;
        TBigPanelEntry entry;
    } cases[] = {
        {"bvCostLabel", 0, TBigPanelEntry::Sum},       {"bvCostDisplay", 1, TBigPanelEntry::Sum},
        {"bvCostDisplay", 8, TBigPanelEntry::None},    {"bvDozeLabel", 0, TBigPanelEntry::Dose},
        {"bvDozeDisplay", 8, TBigPanelEntry::Dose},    {"bvTotalRequestedDozeDisplay", 0, TBigPanelEntry::Dose},
        {"bvTotalRequestedCostDisplay", 0, TBigPanelEntry::Dose}, {"bvTotalRemDoze", 0, TBigPanelEntry::Dose},
        {"bvTotalRemSum", 0, TBigPanelEntry::Dose},    {"bvPriceDisplay", 0, TBigPanelEntry::None},
        {"bvRemainderDisplay", 0, TBigPanelEntry::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BigPanelClickEntry(c.control, c.workplace), c.entry) << c.control << " at " << c.workplace;
}

TEST(MainWindowLogic, WorkplaceRulesAndCaptions)
{
    struct Case {
        std::int32_t type;
        // The two rules differ only at type 8 among the types listed: it has pump views but no big
        // panel, so neither answer may be derived from the other.
        bool views, bigPanel;
    } cases[] = {{0, true, true}, {1, true, true}, {2, false, false}, {3, false, false},
                 {4, false, false}, {8, true, false}, {21, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(WorkplaceHasPumpViews(c.type), c.views) << c.type;
        EXPECT_EQ(WorkplaceHasBigPanel(c.type), c.bigPanel) << c.type;
    }
    // The caption names the side the keyboard would move to, not the side where it stands now, so
    // it is the opposite of the current place in both calls.
    EXPECT_EQ(TouchPanelItemCaption(false), "Экранная клавиатура слева") << "the column stands on the right";
    EXPECT_EQ(TouchPanelItemCaption(true), "Экранная клавиатура справа");
    EXPECT_EQ(PumpViewPlacementName(12), "Pump12");
}

}  // namespace
