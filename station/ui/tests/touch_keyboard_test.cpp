// The on-screen keyboards on the offscreen platform: the floating keyboard
// types into the focused field without taking the focus (Shift, the Russian
// layout, "X" after the keys), and the pump pad's keys reach a real pump
// view and change its dose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"
#include "station/ui/big_pump_view.h"
#include "station/ui/pump_view.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/touch_controls.h"
#include "station/ui/touch_keyboard.h"

namespace {

using namespace station::ui;
using namespace pumppanel;
using namespace pumppanel::testing;

// The key-press thread's steps, on the test's clock.
void Deliver(TKeyBoardFrm& kb)
{
    while (kb.Queue().Step()) {
    }
    QCoreApplication::processEvents();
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

    Touch(kb, 81);   // q
    EXPECT_EQ(QApplication::focusWidget(), &field) << "a touch leaves the focus";
    Touch(kb, 16);   // Shift, held
    EXPECT_EQ(kb.Key("Vk_049Sh_033")->Caption(), "!") << "digits show their shifted characters";
    Touch(kb, 87);   // W
    Touch(kb, 49);   // !
    Touch(kb, 16);   // Shift released
    EXPECT_EQ(kb.Key("Vk_049Sh_033")->Caption(), "1");
    Deliver(kb);
    EXPECT_EQ(field.text(), QString("qW!"));
    kb.SetRussian(true);
    EXPECT_EQ(kb.KeyOf(81)->Caption(), "Й");
    EXPECT_EQ(kb.KeyOf(192)->Caption(), "`");
    Touch(kb, 81);   // й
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

TEST(TouchKeyboard, AFullQueueDropsAndTells)
{
    TKeyBoardFrm kb(TKeyBoardFrm::kPumpPad, nullptr, false);
    for (int i = 0; i < 100; ++i) kb.Queue().AddKeyEvent('1', true, true);
    EXPECT_EQ(kb.Dropped(), 0);
    Touch(kb, '5');
    EXPECT_EQ(kb.Dropped(), 1);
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
