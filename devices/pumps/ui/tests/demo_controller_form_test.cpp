// The demo controller window's wiring: the combo box, a row's condition,
// the lifted-nozzle check and closing, seen through the panel.
#include "devices/pumps/ui/demo_controller_form.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/demo_pump.h"

namespace pumps {
namespace {

// Takes one demo controller window from creation to removal and checks that edits made in it reach
// the panel. A driver creates two controllers, the grid is read and changed, and the panel is
// asked after each change. The steps build on each other: a row's own condition is set after the
// shared box has given both rows the same one, and the driver's block ends before the window is
// freed.
TEST(DemoControllerFormTest, WiringThroughThePanel)
{
    FreeDemoControllerForm();
    InstallDemoControllerWindow();
    {
        TDemoPumpDriver driver(nullptr, "");
        // Controller 1 is on fuelling point 2 and controller 2 on point 1, so sorting by point
        // differs from the order of creation: b gets row 0 and a row 1.
        auto* a = driver.NewController(1, 2, 1, 1, 95, rtl::Currency::FromInt(50));
        auto* b = driver.NewController(2, 1, 2, 1, 95, rtl::Currency::FromInt(50));
        ShowDemoControllerForm(false);
        TDemoControllerForm* form = DemoControllerWindow();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Демо контроллер"));
        ASSERT_EQ(form->Grid()->rowCount(), 2);
        // Sorted by fuelling point: pump 2 (point 1) first.
        EXPECT_EQ(form->Grid()->item(0, TDemoControllerForm::colPump)->text(), "1");
        EXPECT_EQ(form->Grid()->item(0, TDemoControllerForm::colState)->text(), QStringLiteral("Не выбрана"));
        EXPECT_EQ(form->OrderButton()->text(), QStringLiteral("Заказ с ТРК"));

        DemoControllerPanel& panel = GetDemoControllerForm();
        form->StateBox()->setCurrentIndex(dcOverflow);
        EXPECT_EQ(panel.GetNozzleState(a), dcOverflow);
        EXPECT_EQ(panel.GetNozzleState(b), dcOverflow);

        auto* rowBox = qobject_cast<QComboBox*>(form->Grid()->cellWidget(0, TDemoControllerForm::colReqState));
        ASSERT_NE(rowBox, nullptr);
        // Row 0 belongs to b, so a must keep the overflow set through the shared box.
        rowBox->setCurrentIndex(dcNormal);
        EXPECT_EQ(panel.GetNozzleState(b), dcNormal);
        EXPECT_EQ(panel.GetNozzleState(a), dcOverflow);

        form->Grid()->item(1, TDemoControllerForm::colNozzleUp)->setCheckState(Qt::Checked);
        EXPECT_TRUE(panel.IsNozzleUp(1));
        // Asked for fuelling point 2, the panel answers with controller number 1.
        EXPECT_EQ(panel.FindLiftedNozzle(2), 1);

        // The close button only hides; the records stay.
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_NE(DemoControllerWindow(), nullptr);
        EXPECT_TRUE(panel.HasController(1));
    }
    FreeDemoControllerForm();
    EXPECT_EQ(DemoControllerWindow(), nullptr);
    SetDemoControllerView(nullptr);
}

}  // namespace
}  // namespace pumps
