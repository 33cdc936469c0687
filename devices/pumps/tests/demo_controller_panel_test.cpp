// The demo controller panel: the operator's choices per emulated pump and
// the rows the window shows.
#include "devices/pumps/demo_controller_panel.h"

#include <gtest/gtest.h>

#include "devices/pumps/demo_pump.h"
#include "pump_test_support.h"

namespace pumps {
namespace {

// The panel is one object for the whole process, made on demand by GetDemoControllerForm, so the
// fixture frees it before and after a test; otherwise rows and the condition choice would carry
// over.
class DemoPanelTest : public ::testing::Test {
protected:
    void SetUp() override { FreeDemoControllerForm(); }
    void TearDown() override
    {
        // The driver goes first, so that its controllers are gone before the panel that lists
        // them.
        driver.reset();
        FreeDemoControllerForm();
    }
    std::unique_ptr<TDemoPumpDriver> driver = std::make_unique<TDemoPumpDriver>(nullptr, "");
    TPumpControllerLocal* Add(int number, int fuelingPoint, int nozzle)
    {
        return driver->NewController(number, fuelingPoint, number, nozzle, 95, rtl::Currency::FromInt(50));
    }
};

// A controller of another driver is not listed in the panel; both lookups must answer with a
// default, not fail.
TEST_F(DemoPanelTest, ControllerWithoutRecordReadsAsNoLink)
{
    testing::RecordingDriver other(nullptr, "");
    auto* stranger = other.Make(9);
    EXPECT_EQ(GetDemoControllerForm().GetNozzleState(stranger), dcNoLink);
    EXPECT_FALSE(GetDemoControllerForm().IsNozzleUp(9));
}

TEST_F(DemoPanelTest, LiftedNozzleOnAFuellingPoint)
{
    Add(1, 4, 1);
    Add(2, 4, 2);
    Add(3, 5, 1);
    DemoControllerPanel& panel = GetDemoControllerForm();
    // 0 stands for no lifted nozzle on the fuelling point.
    EXPECT_EQ(panel.FindLiftedNozzle(4), 0);
    panel.SetNozzleUp(2, true);
    EXPECT_EQ(panel.FindLiftedNozzle(4), 2);
    EXPECT_EQ(panel.FindLiftedNozzle(5), 0);
    EXPECT_TRUE(panel.IsNozzleUp(2));
}

// SetConditionChoice overwrites the rows present and becomes the start value of later ones;
// SetCondition changes one row by pump number and leaves the choice alone, which is why the third
// pump starts in overflow.
TEST_F(DemoPanelTest, ConditionChoiceAppliesToAllThenOneRowBack)
{
    auto* a = Add(1, 1, 1);
    auto* b = Add(2, 1, 2);
    DemoControllerPanel& panel = GetDemoControllerForm();
    EXPECT_EQ(panel.GetNozzleState(a), dcNormal);
    panel.SetConditionChoice(dcOverflow);
    EXPECT_EQ(panel.GetNozzleState(a), dcOverflow);
    EXPECT_EQ(panel.GetNozzleState(b), dcOverflow);
    panel.SetCondition(2, dcNormal);
    EXPECT_EQ(panel.GetNozzleState(a), dcOverflow);
    EXPECT_EQ(panel.GetNozzleState(b), dcNormal);
    // A pump added now takes the choice of the combo box.
    auto* c = Add(3, 2, 1);
    EXPECT_EQ(panel.GetNozzleState(c), dcOverflow);
}

// The sort key is fuelling point * 1000 + nozzle: pump 3 gives 1 * 1000 + 2 = 1002 and pump 7
// gives 2001, so pump 3 comes first though it was added second. The sum is 2.5 litres * 50 = 125.
TEST_F(DemoPanelTest, RowsAreSortedAndCalculated)
{
    Add(7, 2, 1);
    auto* first = static_cast<TDemoPumpController*>(Add(3, 1, 2));
    first->Dispensed = 2500;
    first->SetState(psOutput);
    first->NozzlePosition = nsUp;
    first->PublishStatus();
    const auto rows = GetDemoControllerForm().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].nozzleId, 3);
    EXPECT_EQ(rows[0].sortField, 1002);
    EXPECT_EQ(rows[0].doze, rtl::Millilitres(2500));
    EXPECT_EQ(rows[0].sum, rtl::Currency::FromInt(125));
    EXPECT_EQ(rows[0].state, "Отпуск");
    EXPECT_EQ(rows[0].nozzleStateName, "Снят");
    EXPECT_EQ(rows[0].reqStateName, "Норма");
    EXPECT_EQ(rows[1].nozzleId, 7);
    EXPECT_EQ(rows[1].state, "Не выбрана");
    EXPECT_EQ(rows[1].nozzleStateName, "В ТРК");
}

TEST_F(DemoPanelTest, RemovedControllerLeavesThePanel)
{
    auto* a = Add(1, 1, 1);
    EXPECT_TRUE(GetDemoControllerForm().HasController(1));
    driver->RemoveController(a);
    EXPECT_FALSE(GetDemoControllerForm().HasController(1));
    EXPECT_TRUE(GetDemoControllerForm().Rows().empty());
}

TEST(DemoPanelNames, Conditions)
{
    EXPECT_EQ(DemoConditionName(dcNormal), "Норма");
    EXPECT_EQ(DemoConditionName(dcNoLink), "Нет связи");
    EXPECT_EQ(DemoConditionName(dcOverflow), "Перелив");
    EXPECT_EQ(DemoConditionName(dcError), "Ошибка");
}

}  // namespace
}  // namespace pumps
