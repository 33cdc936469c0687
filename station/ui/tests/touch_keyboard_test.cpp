// The on-screen keyboards on the offscreen platform: the floating keyboard
// types into the focused field without taking the focus (Shift, the Russian
// layout, "X" after the keys), and the pump pad's keys reach a real pump
// view and change its dose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <functional>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/touch_controls.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"
#include "station/pumppanel/ui/big_pump_view.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/touch_keyboard.h"

namespace {

using namespace station::ui;
using namespace pumppanel;
using namespace pumppanel::testing;

// The key-press thread's steps, on the test's clock.
void Deliver(TKeyBoardFrm& kb)
{
    while (kb.Queue().Step()) {}
    QCoreApplication::processEvents();
}

// A finger put down at `from` on the widget and moved by `by` before it is
// lifted where it went.
void Swipe(QWidget* w, QPoint from, QPoint by)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    const QPoint to = from + by;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

void Touch(TKeyBoardFrm& kb, int vk)
{
    ::ui::TNRTouchButton* b = kb.KeyOf(vk);
    ASSERT_NE(b, nullptr) << vk;
    QTest::mouseClick(b, Qt::LeftButton);
}

TEST(TouchKeyboard, FloatingKeyboardTypesIntoTheFocusedField)
{
    QLineEdit field;
    field.show();
    TKeyBoardFrm kb(TKeyBoardFrm::kFloating, nullptr, false);
    kb.show();
    // The offscreen platform activates every window it shows; a display
    // honours the keyboard's refusal. The field's window is the active one.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &field);
    EXPECT_TRUE(kb.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(kb.KeyOf(81)->focusPolicy(), Qt::NoFocus);

    Touch(kb, 81);  // q
    EXPECT_EQ(QApplication::focusWidget(), &field) << "a touch leaves the focus";
    Touch(kb, 16);  // Shift, held
    EXPECT_EQ(kb.Key("Vk_049Sh_033")->Caption(), "!") << "digits show their shifted characters";
    Touch(kb, 87);  // W
    Touch(kb, 49);  // !
    Touch(kb, 16);  // Shift released
    EXPECT_EQ(kb.Key("Vk_049Sh_033")->Caption(), "1");
    Deliver(kb);
    EXPECT_EQ(field.text(), QString("qW!"));
    kb.SetRussian(true);
    EXPECT_EQ(kb.KeyOf(81)->Caption(), "Й");
    EXPECT_EQ(kb.KeyOf(192)->Caption(), "`");
    Touch(kb, 81);  // й
    Deliver(kb);
    EXPECT_EQ(field.text(), QString("qW!й")) << "the layout is the keyboard's own";
    EXPECT_EQ(QApplication::focusWidget(), &field) << "the field keeps the focus";

    // "X" right after keys: the keys first, then the keyboard closes.
    kb.SetRussian(false);
    Touch(kb, 65);
    Touch(kb, 66);
    QTest::mouseClick(kb.findChild<::ui::TNRTouchButton*>("CloseBtn"), Qt::LeftButton);
    EXPECT_TRUE(kb.isVisible());
    Deliver(kb);
    EXPECT_EQ(field.text(), QString("qW!йab"));
    EXPECT_FALSE(kb.isVisible());
}

// Each sticky key shows whether it is down the moment it is touched; Caps
// Lock whether it is on.
TEST(TouchKeyboard, StickyKeysShowTheirState)
{
    TKeyBoardFrm kb(TKeyBoardFrm::kFloating, nullptr, false);
    for (int vk : {16, 17, 18, 20}) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(kb.KeyOf(vk)->PaintColours().face, 0xFFFFFFu) << "up";
        Touch(kb, vk);
        EXPECT_EQ(kb.KeyOf(vk)->PaintColours().face, 0x008000u) << "down";
        for (int other : {16, 17, 18, 20})
            if (other != vk) {
                EXPECT_EQ(kb.KeyOf(other)->PaintColours().face, 0xFFFFFFu) << other;
            }
        Touch(kb, vk);
        EXPECT_EQ(kb.KeyOf(vk)->PaintColours().face, 0xFFFFFFu) << "up again";
        EXPECT_EQ(kb.KeyOf(vk)->PaintColours().outline, 0x0000FFu);
    }
}

TEST(TouchKeyboard, AFullQueueDropsAndTells)
{
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelLog);
    std::vector<std::string> lines;
    const core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
    TKeyBoardFrm kb(TKeyBoardFrm::kPumpPad, nullptr, false);
    for (int i = 0; i < 100; ++i) kb.Queue().AddKeyEvent('1', true, true);
    EXPECT_EQ(kb.Dropped(), 0);
    Touch(kb, '5');
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
    EXPECT_EQ(kb.Dropped(), 1);
    int told = 0;
    for (const std::string& l : lines)
        if (l.find("VKeyBoard") != std::string::npos && l.find("Нажатие клавиши 53 пропущено: очередь полна") !=
                                                             std::string::npos)
            ++told;
    EXPECT_EQ(told, 1) << "the dropped stroke is in the log";
    // The hundred queued strokes still go out, and the one after them
    // was never among them.
    std::vector<int> out;
    kb.Queue().OnInject = [&](const TKeyEvent& e) { out.push_back(e.vk); };
    while (kb.Queue().Step()) {}
    EXPECT_EQ(out, std::vector<int>(100, '1'));
}

class PadOnPumpView : public ::testing::Test {
protected:
    DemoRun run;
    std::unique_ptr<TDataViewStation> station;
    RecordingUi ui;
    std::unique_ptr<QWidget> pane;
    TPumpView* view = nullptr;

    void SetUp() override
    {
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        run.Activate();
        station = std::make_unique<TDataViewStation>(*run.data);
        pane = std::make_unique<QWidget>();
        pane->resize(800, 600);
        view = new TPumpView(*run.data->Forecourt().fuelingPoints.Find(1), *station, ui, pane.get());
        pane->show();
        run.afterTurn = [this] { view->UpdateState(); };
        for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) run.Turn();
        ASSERT_EQ(view->Logic().State(), 8);
    }
    void TearDown() override
    {
        run.afterTurn = nullptr;
        pane.reset();
        run.Stop();
    }
};

TEST_F(PadOnPumpView, PadKeysChangeTheDose)
{
    TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, pane.get(), false);
    pad.move(500, 0);
    pad.show();
    QApplication::setActiveWindow(pane.get());
    view->DozeEntry()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view->DozeEntry());
    for (int vk : {int('2'), int('5'), 110, int('5')}) Touch(pad, vk);
    Deliver(pad);
    EXPECT_EQ(QApplication::focusWidget(), view->DozeEntry()) << "the pad never takes the focus";
    EXPECT_DOUBLE_EQ(view->Logic().Dose().value, 25.5);
    Touch(pad, 8);  // Backspace
    Deliver(pad);
    EXPECT_DOUBLE_EQ(view->Logic().Dose().value, 25);
}

}  // namespace

namespace {

using namespace station::ui;

// A display of the active view: it counts the touches it gets.
class Display final : public QWidget {
public:
    int presses = 0, releases = 0;
    QPoint at;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        at = e->position().toPoint();
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void keyPressEvent(QKeyEvent* e) override { keys.emplace_back(e->key(), e->modifiers()); }
};

class FakeHost final : public IKeyboardHost {
public:
    Display dose, cost, view;
    bool shiftOpen = true, shopReady = true;
    int shopWindows = 0;
    QWidget* GetDoseDisplay() override { return hasView ? &dose : nullptr; }
    QWidget* GetCostDisplay() override { return hasView ? &cost : nullptr; }
    QWidget* GetActivePumpViewWidget() override { return hasView ? &view : nullptr; }
    bool ShiftOpen() override { return shiftOpen; }
    bool ShopStorageReady() override { return shopReady; }
    void ShowWareSell() override { ++shopWindows; }
    TKeyboardPosition place;
    std::vector<std::pair<int, int>> moves;
    TKeyboardPosition FloatingKeyboardPlace() override { return place; }
    void FloatingKeyboardMoved(int left, int top) override { moves.emplace_back(left, top); }
    std::string entry = "dose";
    bool hasView = true, free = true, activeForm = true, noViews = false;
    int state = 8;
    double dispensed = 0;
    std::vector<std::string> targets;
    std::string GetEntryField() override { return entry; }
    bool GetActivePumpView(int& s, bool& f, double& d) override
    {
        s = state;
        f = free;
        d = dispensed;
        return hasView;
    }
    bool PumpViewIsActiveForm() override { return activeForm; }
    bool HasNoPumpViews() override { return noViews; }
    std::vector<std::string> FillTransferTargets() override { return targets; }
    std::vector<int> sales;
    void StartWareGroupSale(int groupCode) override { sales.push_back(groupCode); }
};

std::vector<TKeyEvent> Strokes(TKeyBoardFrm& kb)
{
    std::vector<TKeyEvent> out;
    kb.Queue().OnInject = [&](const TKeyEvent& e) { out.push_back(e); };
    while (kb.Queue().Step()) {}
    return out;
}

// The pad's rows share the page: at 52 pixels while a row is to spare,
// else the page divided among them; touch buttons 4 pixels less.
TEST(TouchKeyboard, PadRowsShareThePageHeight)
{
    FakeHost host;
    for (const int height : {900, 300}) {
        SCOPED_TRACE(height);
        TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, nullptr, false);
        pad.resize(300, height);
        pad.SetHost(&host);
        pad.show();
        pad.CheckState();
        QWidget* page = pad.findChild<QWidget*>("PumpTouchEntryTab");
        ASSERT_NE(page, nullptr);
        int rows = 0;
        for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&pad) && w->layout() != nullptr) ++rows;
        const int expected = PadRowHeight(page->height(), rows);
        EXPECT_EQ(pad.RowHeight(), expected);
        if (height == 900) EXPECT_EQ(expected, 52);
        else EXPECT_LT(expected, 52);
        EXPECT_EQ(pad.KeyOf('7')->height(), expected - 4);
    }
}

// The shortcut strip: buttons take the groups in order, the rest go, and a
// touch starts a sale of its group; without shortcuts the strip is hidden.
TEST(TouchKeyboard, ShortcutStrip)
{
    FakeHost host;
    TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, nullptr, false);
    pad.resize(300, 700);
    pad.SetHost(&host);
    pad.show();
    QWidget* strip = pad.findChild<QWidget*>("MagShortcutPnl");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisibleTo(&pad)) << "off until the settings say";
    pad.SetShortcuts(true, {{5, "Н"}, {7, "К"}});
    EXPECT_TRUE(strip->isVisibleTo(&pad));
    ASSERT_NE(pad.Button("ShortcutBtn2"), nullptr);
    EXPECT_EQ(pad.Button("ShortcutBtn2")->Caption(), "К");
    EXPECT_EQ(pad.Button("ShortcutBtn3"), nullptr) << "no group for it";
    QTest::mouseClick(pad.Button("ShortcutBtn2"), Qt::LeftButton);
    QTest::mouseClick(pad.Button("ShortcutBtn1"), Qt::LeftButton);
    EXPECT_EQ(host.sales, (std::vector<int>{7, 5}));

    TKeyBoardFrm off(TKeyBoardFrm::kPumpPad, nullptr, false);
    off.SetShortcuts(false, {{5, "Н"}});
    EXPECT_FALSE(off.findChild<QWidget*>("MagShortcutPnl")->isVisibleTo(&off));
    EXPECT_EQ(off.Button("ShortcutBtn1"), nullptr);
}

// The strips below the pad follow the window and its active view: the
// arrows while the window shows views and none is active, else the function
// strip (not for a view in state 1) and the shortcut strip.
TEST(TouchKeyboard, StripsBelowThePad)
{
    struct Row {
        const char* name;
        bool hasView, noViews, shiftOpen;
        int state;
        bool functions, shortcuts, arrows;
    } rows[] = {
        {"an active view", true, false, true, 8, true, true, false},
        {"an active view, shift closed", true, false, false, 8, true, true, false},
        {"a view in state 1", true, false, true, 1, false, true, false},
        {"views but none active", false, false, true, 8, false, false, true},
        {"no views, shift open", false, true, true, 0, true, true, false},
        {"no views, shift closed", false, true, false, 0, false, true, false},
    };
    FakeHost host;
    TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, nullptr, false);
    pad.resize(300, 700);
    pad.SetHost(&host);
    pad.SetShortcuts(true, {{5, "Н"}});
    pad.SetQuickLists({"20 Лит."}, {});
    pad.show();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.hasView = r.hasView;
        host.noViews = r.noViews;
        host.shiftOpen = r.shiftOpen;
        host.state = r.state;
        pad.CheckState();
        EXPECT_EQ(pad.findChild<QWidget*>("RudFuncPnl")->isVisibleTo(&pad), r.functions);
        EXPECT_EQ(pad.findChild<QWidget*>("MagShortcutPnl")->isVisibleTo(&pad), r.shortcuts);
        EXPECT_EQ(pad.findChild<QWidget*>("PumpArrowsPnl")->isVisibleTo(&pad), r.arrows);
        EXPECT_EQ(pad.KeyOf(33)->isVisibleTo(&pad), r.arrows);
        // The page's rows are shared anew: the arrows are two of them.
        EXPECT_EQ(pad.KeyOf('7')->height(), pad.RowHeight() - 4);
    }
    // The function keys that have something to offer.
    host.hasView = true;
    host.noViews = false;
    host.state = 8;
    pad.CheckState();
    EXPECT_TRUE(pad.Button("DoseSelBtn")->isVisibleTo(&pad));
    EXPECT_FALSE(pad.Button("CostSelBtn")->isVisibleTo(&pad)) << "no sums";
    EXPECT_TRUE(pad.Button("ShowMagBtn")->isVisibleTo(&pad));
    host.shopReady = false;
    pad.CheckState();
    EXPECT_FALSE(pad.Button("ShowMagBtn")->isVisibleTo(&pad)) << "no shop storage";

    // The dose key starts the dose entry on the view with a touch at (1, 1),
    // then shows the quick list; a view in state 1 takes none.
    host.state = 1;
    QTest::mouseClick(pad.Button("DoseSelBtn"), Qt::LeftButton);
    EXPECT_EQ(host.dose.presses, 0);
    EXPECT_EQ(pad.Kind(), 6);
    host.state = 8;
    QTest::mouseClick(pad.Button("DoseSelBtn"), Qt::LeftButton);
    EXPECT_EQ(host.dose.presses, 1);
    EXPECT_EQ(host.dose.releases, 1);
    EXPECT_EQ(host.dose.at, QPoint(1, 1));
    EXPECT_EQ(host.cost.presses, 0);
    EXPECT_EQ(pad.Kind(), 7);
    pad.SwitchTo(6);

    // The shop key: the numpad plus to the active view, else the shop sale
    // window when the window has no views.
    host.shopReady = true;
    pad.CheckState();
    QTest::mouseClick(pad.Button("ShowMagBtn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(host.view.keys.size(), 1u);
    EXPECT_EQ(host.view.keys[0].first, Qt::Key_Plus);
    EXPECT_TRUE(host.view.keys[0].second & Qt::KeypadModifier);
    EXPECT_EQ(host.shopWindows, 0);
    host.hasView = false;
    host.noViews = true;
    pad.CheckState();
    QTest::mouseClick(pad.Button("ShowMagBtn"), Qt::LeftButton);
    EXPECT_EQ(host.shopWindows, 1);
    host.noViews = false;
    QTest::mouseClick(pad.Button("ShowMagBtn"), Qt::LeftButton);
    EXPECT_EQ(host.shopWindows, 1) << "views but none active: nothing";
}

// The pad's keyboard button opens the floating keyboard where this
// workstation's operator left it, minimised as it was, and a drag tells the
// host the new place once the finger is lifted.
TEST(TouchKeyboard, FloatingKeyboardOpensWhereItWasLeft)
{
    FakeHost host;
    host.place = {120, 80, true};
    TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, nullptr, false);
    pad.SetHost(&host);
    pad.show();
    Swipe(pad.KeyOf(111), {5, 5}, {40, 0});
    ASSERT_TRUE(pad.Button("keyboardBtn3")->isVisibleTo(&pad));
    QTest::mouseClick(pad.Button("keyboardBtn3"), Qt::LeftButton);
    QPointer<TKeyBoardFrm> kb = FloatingKeyboard();
    ASSERT_TRUE(kb);
    EXPECT_EQ(kb->pos(), QPoint(120, 80));
    EXPECT_TRUE(kb->Minimised());
    EXPECT_EQ(kb->Button("ServiceBtn")->Caption(), "Развернуть");
    EXPECT_FALSE(kb->findChild<QWidget*>("KeyPage")->isVisibleTo(kb));
    QTest::mouseClick(kb->Button("ServiceBtn"), Qt::LeftButton);
    EXPECT_FALSE(kb->Minimised());
    EXPECT_TRUE(kb->findChild<QWidget*>("KeyPage")->isVisibleTo(kb));

    // A drag by the top strip: 40 to the right and 30 down.
    const QPoint from(60, 10);
    QTest::mousePress(kb, Qt::LeftButton, {}, from);
    EXPECT_TRUE(host.moves.empty());
    const QPoint to = from + QPoint(40, 30);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(kb->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(kb, &move);
    EXPECT_EQ(kb->pos(), QPoint(160, 110));
    EXPECT_TRUE(host.moves.empty()) << "told once the finger is lifted";
    QTest::mouseRelease(kb, Qt::LeftButton, {}, to);
    EXPECT_EQ(host.moves, (std::vector<std::pair<int, int>>{{160, 110}}));
    delete kb.data();
}

TEST(TouchKeyboard, PadFollowsTheActiveView)
{
    core::SetProgOpt(0x00008000, true);  // a full tank without a deposit
    FakeHost host;
    TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, nullptr, false);
    pad.resize(300, 500);
    pad.SetHost(&host);
    std::vector<std::pair<int, std::function<void()>>> later;
    pad.Later = [&](int ms, std::function<void()> step) { later.emplace_back(ms, std::move(step)); };
    pad.show();

    struct Row {
        const char* name;
        int state;
        bool free;
        double dispensed;
        const char* enter;
        const char* cancel;
        bool transfer;
    } rows[] = {
        {"free view", 8, true, 0, "Пуск", "Отмена", false},
        {"fuelling", 20, false, 0, "Ввод", "Стоп", false},
        {"stopped with nothing given", 21, false, 0.00005, "Пуск", "Чек", true},
        {"stopped after fuel", 21, false, 3, "Пуск", "Чек", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.state = r.state;
        host.free = r.free;
        host.dispensed = r.dispensed;
        pad.CheckState();
        EXPECT_EQ(pad.KeyOf(kVkReturn)->Caption(), r.enter);
        EXPECT_EQ(pad.KeyOf(kVkEscape)->Caption(), r.cancel);
        EXPECT_EQ(pad.Button("changeOverBtn")->isVisibleTo(&pad), r.transfer);
        EXPECT_EQ(pad.Button("FullTankBtn")->isVisibleTo(&pad), !r.transfer);
    }

    // The quick list types the cell's number and returns to the pad.
    pad.SetQuickLists({"20 Лит.", "30 Лит."}, {"500 Руб."});
    QTest::mouseClick(pad.Button("DoseSelBtn"), Qt::LeftButton);
    EXPECT_EQ(pad.Kind(), 7);
    EXPECT_EQ(host.dose.presses, 1) << "the dose entry started on the view";
    EXPECT_EQ(pad.QuickList()->Items(), (std::vector<std::string>{"20 Лит.", "30 Лит."}));
    host.entry = "cost";
    pad.CheckState();
    EXPECT_EQ(pad.QuickList()->Items(), (std::vector<std::string>{"500 Руб."})) << "refilled for the sum";
    host.entry = "dose";
    pad.CheckState();
    pad.QuickList()->OnCellClick(*pad.QuickList(), 0);
    EXPECT_EQ(Strokes(pad), (std::vector<TKeyEvent>{{'2', true, true}, {'0', true, true}}));
    EXPECT_EQ(pad.Kind(), 6);

    // Transfer to fuelling point 14: Backspace, then after 500 ms Ctrl+F4.
    host.state = 21;
    host.free = false;
    host.dispensed = 0;
    host.targets = {"3:ТРК 3", "14:ТРК 14"};
    pad.CheckState();
    QTest::mouseClick(pad.Button("changeOverBtn"), Qt::LeftButton);
    EXPECT_EQ(pad.Kind(), 8);
    EXPECT_EQ(pad.TransferList()->Items(), host.targets);
    pad.TransferList()->OnCellClick(*pad.TransferList(), 1);
    EXPECT_EQ(Strokes(pad), (std::vector<TKeyEvent>{{kVkBack, true, true}}));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].first, 500);
    later[0].second();
    EXPECT_EQ(Strokes(pad),
              (std::vector<TKeyEvent>{{kVkControl, false, true}, {115, true, true}, {kVkControl, true, false}}));
    EXPECT_EQ(pad.Kind(), 6);

    // A swipe to the right on Enter: the next Enter is Shift+Enter.
    ::ui::TNRTouchButton* enter = pad.KeyOf(kVkReturn);
    QTest::mousePress(enter, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(95, 5), enter->mapToGlobal(QPointF(95, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(enter, &move);
    QTest::mouseRelease(enter, Qt::LeftButton, {}, QPoint(95, 5));
    EXPECT_TRUE(pad.Handler().EnterSendsShiftEnter);
    EXPECT_TRUE(Strokes(pad).empty()) << "the swipe itself presses nothing";
    QTest::mouseClick(enter, Qt::LeftButton);
    EXPECT_EQ(Strokes(pad),
              (std::vector<TKeyEvent>{{kVkShift, false, true}, {kVkReturn, true, true}, {kVkShift, true, false}}));
    EXPECT_FALSE(pad.Handler().EnterSendsShiftEnter) << "once";

    // The panel's colours: special keys get the inverted face as outline.
    pad.SetColours({0x202020, 0xFFFFFF, 0x800080, 0x800080, 0}, false);
    EXPECT_EQ(pad.KeyOf(111)->PaintColours().outline, 0x7FFF7Fu);
    EXPECT_EQ(pad.Key("MagVk_045")->PaintColours().outline, 0x7FFF7Fu) << "Выбор товара";
    EXPECT_EQ(pad.Key("MagVk_111")->PaintColours().outline, 0x800080u);
    EXPECT_EQ(pad.KeyOf('7')->PaintColours().outline, 0x800080u);
    EXPECT_EQ(pad.KeyOf(kVkEscape)->PaintColours().outline, 0x0080FFu);

    // A view that can no longer pass its dose sends the panel back.
    QTest::mouseClick(pad.Button("changeOverBtn"), Qt::LeftButton);
    host.dispensed = 1;
    pad.CheckState();
    EXPECT_EQ(pad.Kind(), 6);

    // Without the station's full-tank option "ПБ" goes; "ПФ" stays.
    core::ResetProgramOptions();
    pad.CheckState();
    EXPECT_FALSE(pad.Button("FullTankBtn")->isVisibleTo(&pad));
    EXPECT_TRUE(pad.Button("FactBtn")->isVisibleTo(&pad));
}

}  // namespace

namespace {

// The strip above the pump pad: "/", "*" and "-" until a swipe over it
// brings the full keyboard and TAB into their place, where they stay
// through the periodic check until the next swipe. A swipe presses no key;
// a short move is a tap.
TEST(TouchKeyboard, SwipeSwapsTheStripAboveThePad)
{
    FakeHost host;
    TKeyBoardFrm pad(TKeyBoardFrm::kPumpPad, nullptr, false);
    pad.resize(300, 700);
    pad.SetHost(&host);
    pad.show();
    pad.CheckState();
    QWidget* chars = pad.findChild<QWidget*>("NumPadCharactersPnl");
    QWidget* tabs = pad.findChild<QWidget*>("TopSwitchPnl");
    ASSERT_NE(chars, nullptr);
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(chars->isVisibleTo(&pad));
    EXPECT_FALSE(tabs->isVisibleTo(&pad));
    EXPECT_TRUE(chars->isAncestorOf(pad.KeyOf(111)));
    EXPECT_TRUE(tabs->isAncestorOf(pad.KeyOf(kVkTab)));
    EXPECT_TRUE(tabs->isAncestorOf(pad.Button("keyboardBtn3")));
    EXPECT_EQ(pad.KeyOf(kVkTab)->Caption(), "TAB");
    QCoreApplication::processEvents();
    const int rowHeight = pad.RowHeight();
    const QPoint place = chars->pos();

    struct Step {
        const char* name;
        std::function<QWidget*()> where;
        QPoint by;
        bool switchAfter;
        std::vector<TKeyEvent> typed;
    } steps[] = {
        {"a tap on \"/\" types it", [&] { return pad.KeyOf(111); }, {10, 0}, false, {{111, true, true}}},
        {"a swipe across \"/\" swaps, typing nothing", [&] { return pad.KeyOf(111); }, {40, 0}, true, {}},
        {"a tap on TAB types it", [&] { return pad.KeyOf(kVkTab); }, {0, 5}, true, {{kVkTab, true, true}}},
        {"a swipe down over TAB brings the characters back", [&] { return pad.KeyOf(kVkTab); }, {0, 35}, false, {}},
        {"a swipe on the pad's 7 is a tap on 7", [&] { return pad.KeyOf('7'); }, {40, 0}, false, {{'7', true, true}}},
        {"a swipe between the strip's keys swaps too", [&] { return chars; }, {0, 31}, true, {}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        QWidget* w = st.where();
        // Lifted within the key, so a swipe that pressed it would show.
        ASSERT_TRUE(w->rect().contains(QPoint(2, 2) + st.by));
        Swipe(w, {2, 2}, st.by);
        EXPECT_EQ(Strokes(pad), st.typed);
        EXPECT_EQ(pad.SwitchStripShown(), st.switchAfter);
        pad.CheckState();
        EXPECT_EQ(tabs->isVisibleTo(&pad), st.switchAfter) << "kept through the periodic check";
        EXPECT_EQ(chars->isVisibleTo(&pad), !st.switchAfter);
        QCoreApplication::processEvents();
        EXPECT_EQ((st.switchAfter ? tabs : chars)->pos(), place) << "one place for both";
        EXPECT_EQ(pad.RowHeight(), rowHeight) << "the page's rows stay";
    }

    // The shop pad has neither strip above its pad.
    TKeyBoardFrm shop(TKeyBoardFrm::kShopPad, nullptr, false);
    shop.show();
    shop.CheckState();
    EXPECT_FALSE(shop.findChild<QWidget*>("NumPadCharactersPnl")->isVisibleTo(&shop));
    EXPECT_FALSE(shop.findChild<QWidget*>("TopSwitchPnl")->isVisibleTo(&shop));
}

// The shop pad's bottom strip sits 4 pixels above the page's bottom and
// spans the page less 20; its last row holds the key 192 beside the
// keyboard button of half the strip's width. A resize lays it out anew.
TEST(TouchKeyboard, ShopPadLayout)
{
    TKeyBoardFrm shop(TKeyBoardFrm::kShopPad, nullptr, false);
    shop.resize(400, 700);
    shop.show();
    QWidget* page = shop.findChild<QWidget*>("PumpTouchEntryTab");
    QWidget* strip = shop.findChild<QWidget*>("MagEntryBottomPnl");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(strip, nullptr);
    ::ui::TNRTouchButton* keyboard = shop.Button("MagKeyboardBtn");
    ::ui::TNRTouchButton* key192 = shop.Key("Vk_192");
    for (const QSize size : {QSize(400, 700), QSize(520, 640), QSize(330, 800)}) {
        SCOPED_TRACE(size.width());
        // The resize alone lays the strip out; the periodic check shares
        // the rows.
        shop.resize(size);
        QCoreApplication::processEvents();
        const TShopStripWidths w = ShopStripWidths(page->width());
        EXPECT_EQ(strip->width(), w.strip);
        EXPECT_EQ(strip->x(), 0) << "at the pad's left";
        EXPECT_EQ(strip->geometry().bottom() + 1, page->height() - 4);
        EXPECT_EQ(keyboard->width(), w.keyboard);
        EXPECT_EQ(key192->width(), w.key192);
        EXPECT_EQ(key192->mapTo(strip, QPoint()).y(), keyboard->mapTo(strip, QPoint()).y()) << "one row";
        EXPECT_LT(shop.Key("MagVk_111")->mapTo(strip, QPoint()).y(), keyboard->mapTo(strip, QPoint()).y());
        shop.CheckState();
        QCoreApplication::processEvents();
        // The strip's four rows count in the page's rows.
        EXPECT_EQ(keyboard->height(), shop.RowHeight() - 4);
        EXPECT_EQ(shop.KeyOf('7')->height(), shop.RowHeight() - 4);
    }
}

using namespace station::ui;

TEST(TouchKeyboard, ShopPadAndTheFullKeyboardButton)
{
    TKeyBoardFrm shop(TKeyBoardFrm::kShopPad, nullptr, false);
    shop.show();
    EXPECT_TRUE(shop.Button("DiscountBtn")->isVisibleTo(&shop));
    // The shop's "+", "-" and "*" above the pad, only on the shop pad.
    ASSERT_NE(shop.Key("MagVk_107"), nullptr);
    EXPECT_TRUE(shop.Key("MagVk_107")->isVisibleTo(&shop));
    EXPECT_EQ(PadButtonRole("MagVk_107", false), TButtonRole::Special);
    QTest::mouseClick(shop.Key("MagVk_107"), Qt::LeftButton);
    QTest::mouseClick(shop.Key("MagVk_106"), Qt::LeftButton);
    {
        std::vector<TKeyEvent> typed;
        shop.Queue().OnInject = [&](const TKeyEvent& e) { typed.push_back(e); };
        while (shop.Queue().Step()) {}
        EXPECT_EQ(typed, (std::vector<TKeyEvent>{{107, true, true}, {106, true, true}}));
    }
    {
        TKeyBoardFrm pump(TKeyBoardFrm::kPumpPad, nullptr, false);
        EXPECT_FALSE(pump.findChild<QWidget*>("MagExEntryPnl")->isVisibleTo(&pump));
    }
    EXPECT_FALSE(shop.Button("FullTankBtn")->isVisibleTo(&shop)) << "no fuel keys on the shop pad";
    struct Row {
        const char* name;
        bool finishing, sale, support, shown;
    } rows[] = {
        {"selling with discounts", false, true, true, true},
        {"finishing the sale", true, true, true, false},
        {"a return", false, false, true, false},
        {"no discounts", false, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        shop.SetShopState(r.finishing, r.sale, r.support);
        EXPECT_EQ(shop.Button("DiscountBtn")->isVisibleTo(&shop), r.shown);
    }
    shop.SetShopState(false, true, true);
    QTest::mouseClick(shop.Button("DiscountBtn"), Qt::LeftButton);
    std::vector<TKeyEvent> out;
    shop.Queue().OnInject = [&](const TKeyEvent& e) { out.push_back(e); };
    while (shop.Queue().Step()) {}
    EXPECT_EQ(out, (std::vector<TKeyEvent>{{kVkControl, false, true}, {83, true, true}, {kVkControl, true, false}}))
        << "Ctrl+S";

    // The keyboard button opens one floating keyboard, replacing an open one.
    QTest::mouseClick(shop.Button("MagKeyboardBtn"), Qt::LeftButton);
    QPointer<TKeyBoardFrm> first = FloatingKeyboard();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Kind(), TKeyBoardFrm::kFloating);
    QTest::mouseClick(shop.Button("MagKeyboardBtn"), Qt::LeftButton);
    EXPECT_TRUE(first.isNull()) << "the old one closed";
    ASSERT_TRUE(FloatingKeyboard());
    delete FloatingKeyboard();
}

}  // namespace
