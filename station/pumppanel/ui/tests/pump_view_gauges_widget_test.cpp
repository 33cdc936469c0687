// A pump view offscreen on a demo station whose first dispenser is a
// tank-truck loading arm reporting flow rate and pressure: the arm's images
// follow its position, the live figures show only while fuel flows, the
// tank gauge takes the remainder's colour and a new price reaches the free
// view's entries through the hub.
#include <gtest/gtest.h>

#include <QLabel>

#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/data/evts.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/tests/pump_view_test_support.h"
#include "station/pumppanel/ui/pump_view.h"
#include "platform/ui/touch_controls.h"

namespace {

using namespace pumppanel;
using namespace station::ui;
using pumppanel::testing::DemoRun;
using pumppanel::testing::RecordingUi;

// Tests advance this fixture by turns of the demo run and then read the widgets. SetUp brings the
// view to state 8, the free state, so each test body starts from there.
class LoadingArmView : public ::testing::Test {
protected:
    DemoRun run;
    std::unique_ptr<TDataViewStation> station;
    RecordingUi ui;
    std::unique_ptr<QWidget> pane;
    // Not owned here: the view is built with the pane as its parent widget, so it goes when the
    // pane is reset and must not be used after that.
    TPumpView* view = nullptr;

    void SetUp() override
    {
        // The driver parameters of side 1 are changed as part of Start, before Activate, so the
        // station comes up with the loading arm already configured.
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  {"UPDATE pumps SET DriverParams = 'psd;fr:2.5;pr;sdly:100' WHERE SideNumber = 1"});
        run.Activate();
        station = std::make_unique<TDataViewStation>(*run.data);
        pane = std::make_unique<QWidget>();
        view = new TPumpView(*run.data->Forecourt().fuelingPoints.Find(1), *station, ui, pane.get());
        pane->show();
        // The hook polls the view as the run turns. Without it the logic's state would not move on
        // while the tests wait.
        run.afterTurn = [this] { view->UpdateState(); };
        // The wait is bounded at 50 turns, so a station that never gets free fails the assertion
        // below instead of hanging. A fatal failure in SetUp also keeps the test body from
        // running.
        for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) run.Turn();
        ASSERT_EQ(view->Logic().State(), 8);
    }
    void TearDown() override
    {
        // The hook captures this and calls through view, so it is cleared before the pane deletes
        // the view. A turn made while the run stops would otherwise use a dangling pointer.
        run.afterTurn = nullptr;
        pane.reset();
        run.Stop();
    }
    // A missing label is reported as a failure and counts as not shown. isHidden reads the label's
    // own flag, so the answer does not depend on whether its parents are on screen.
    bool Shown(const char* image) const
    {
        auto* l = view->LoaderPanel()->findChild<QLabel*>(image);
        EXPECT_NE(l, nullptr) << image;
        return l && !l->isHidden();
    }
    // Names come back in the order of the list below, not in screen order, so expected vectors
    // must follow it. Comparing the whole vector also proves that the images left out are hidden.
    std::vector<std::string> ShownImages() const
    {
        std::vector<std::string> r;
        for (const char* name : {"imgGroundOn", "imgGroundOff", "imgLadderOn", "imgLadderMiddle", "imgLadderOff",
                                 "imgPostOn", "imgPostMiddle", "imgPostOff", "imgOverloadOn"})
            if (Shown(name)) r.push_back(name);
        return r;
    }
    // The state is tested before each turn, so a state already reached costs no turn at all. False
    // means that the turns ran out.
    bool RunUntil(std::uint8_t state)
    {
        for (int i = 0; i < 3000; ++i) {
            if (view->Logic().State() == state) return true;
            run.Turn();
        }
        return false;
    }
};

TEST_F(LoadingArmView, ArmImagesFiguresAndTankGauge)
{
    EXPECT_FALSE(view->LoaderPanel()->isHidden());
    EXPECT_TRUE(view->NozzleIndicator()->isHidden()) << "a loading arm has no nozzle indicator";
    // At rest the arm is grounded, with ladder and post both off. Neither the middle positions nor
    // the overload image may show.
    EXPECT_EQ(ShownImages(), (std::vector<std::string>{"imgGroundOn", "imgLadderOff", "imgPostOff"}));
    EXPECT_EQ(view->LoaderPanel()->findChild<QLabel*>("imgOverloadOn")->toolTip(), "Перелив");
    EXPECT_TRUE(view->FlowRateDisplay()->isHidden());
    EXPECT_TRUE(view->PressureDisplay()->isHidden());

    ASSERT_TRUE(view->Logic().EnterDose(3));
    // A refused start prints the last error that the recording UI received, which tells why.
    ASSERT_TRUE(view->Logic().Start({})) << (ui.errors.empty() ? "" : ui.errors.back());
    ASSERT_TRUE(RunUntil(20)) << "output";
    // One more turn gives the view another update after state 20 is first seen, before its images
    // and figures are read.
    run.Turn();
    EXPECT_EQ(ShownImages(), (std::vector<std::string>{"imgGroundOn", "imgLadderOn", "imgPostOn"}));
    EXPECT_FALSE(view->FlowRateDisplay()->isHidden());
    EXPECT_FALSE(view->FlowRateDisplay()->text().isEmpty());
    EXPECT_FALSE(view->PressureDisplay()->isHidden());
    EXPECT_FALSE(view->PressureDisplay()->text().isEmpty());

    ASSERT_TRUE(RunUntil(8));
    EXPECT_TRUE(view->FlowRateDisplay()->isHidden()) << "no figures on a free view";
    EXPECT_TRUE(view->PressureDisplay()->isHidden());

    pumps::TTank* tank = view->Logic().Pump()->Tank();
    ASSERT_NE(tank, nullptr);
    // A calibration table is supplied where the demo tank has none. It runs from level 0 to 3000
    // for a volume of 0 to 20000.
    if (!tank->HasGradTable()) tank->SetGradTable({{0, 0}, {3000, 20000}});
    // One above the present remainder puts the tank just below its dead remainder, whatever figure
    // the demo station holds. The field is written directly, so the repaint is asked for by hand.
    tank->DeadRemainder = tank->ActualRemainder() + 1;
    view->Repaint();
    EXPECT_FALSE(view->TankRemainderIndicator()->isHidden());
    EXPECT_EQ(view->TankRemainderIndicator()->toolTip(), "Остаток НП в резервуаре");
    EXPECT_TRUE(view->TankRemainderIndicator()->styleSheet().contains(::ui::BgrColor(colour::kRed).name()))
        << "below the dead remainder";
    // Both limits go to zero, so a remainder of zero or more lies below neither of them and the
    // gauge turns to lime.
    tank->DeadRemainder = 0;
    tank->ReserveRemainder = 0;
    view->Repaint();
    EXPECT_TRUE(view->TankRemainderIndicator()->styleSheet().contains(::ui::BgrColor(colour::kLime).name()));
}

TEST_F(LoadingArmView, NewPriceReachesTheFreeViewsEntries)
{
    pumps::TProductState* product = view->Logic().Pump()->ProductState();
    product->SetPrice(rtl::Currency::FromInt(50));
    ASSERT_TRUE(view->Logic().EnterDose(2));
    view->Repaint();
    // The expected text is made by an edit with the entry's own decimals and separator, so the
    // comparison does not depend on the station's number format. A dose of 2 at price 50 gives
    // 100.
    TNumEdit expected;
    expected.SetDecimals(view->SumEntry()->Decimals());
    expected.SetDecimalSeparator(view->SumEntry()->Logic().Separator());
    expected.SetValue(100.0);
    EXPECT_EQ(view->SumEntry()->text(), expected.text());
    product->SetPrice(rtl::Currency::FromInt(61));
    // No Repaint follows the second price, so the new sum can reach the entry by the hub's signal
    // alone: 2 at 61 gives 122.
    run.evts->ProductPricesChanged.Signal(nullptr);
    expected.SetValue(122.0);
    EXPECT_EQ(view->SumEntry()->text(), expected.text()) << "the dose stays, the money follows";
}

// The nozzle indicator of a free pump's view follows the nozzle as it is
// lifted and hung, though the view's state stays "Свободна". The
// regression: it kept the colour of the last state change.
TEST(PumpViewNozzle, TheIndicatorOfAFreePumpFollowsItsNozzle)
{
    DemoRun run;
    run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
    run.Activate();
    TDataViewStation station(*run.data);
    RecordingUi ui;
    auto pane = std::make_unique<QWidget>();
    auto* view = new TPumpView(*run.data->Forecourt().fuelingPoints.Find(1), station, ui, pane.get());
    pane->show();
    run.afterTurn = [view] { view->UpdateState(); };
    for (int i = 0; i < 50 && view->Logic().State() != 8; ++i) run.Turn();
    ASSERT_EQ(view->Logic().State(), 8);
    // The label is looked up by its tooltip, and the assertion after the loop stops the test if
    // none carries it.
    QLabel* indicator = nullptr;
    for (QLabel* l : view->findChildren<QLabel*>())
        if (l->toolTip() == "Состояние пистолета на ТРК") indicator = l;
    ASSERT_NE(indicator, nullptr);
    const auto colourOf = [](std::uint32_t bgr) { return ::ui::BgrColor(bgr).name().toStdString(); };
    // Lifted comes first, so the hung pass starts from yellow and proves that the colour also goes
    // back.
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up ? "lifted" : "hung");
        const std::string wanted = colourOf(up ? colour::kYellow : colour::kOlive);
        pumps::GetDemoControllerForm().SetNozzleUp(view->Logic().Pump()->ID(), up);
        // The loop ends as soon as the wanted colour appears, within 20 turns. The check is then
        // repeated as an expectation, which prints the actual style sheet on failure.
        for (int i = 0; i < 20 && indicator->styleSheet().toStdString().find(wanted) == std::string::npos; ++i)
            run.Turn();
        EXPECT_NE(indicator->styleSheet().toStdString().find(wanted), std::string::npos)
            << indicator->styleSheet().toStdString();
        EXPECT_FALSE(indicator->isHidden());
        // The state is still 8, so the colour did not come from a change of state.
        EXPECT_EQ(view->Logic().State(), 8);
    }
    run.afterTurn = nullptr;
    pane.reset();
    run.Stop();
}

}  // namespace
