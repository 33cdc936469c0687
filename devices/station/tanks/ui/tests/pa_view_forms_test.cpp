// The painted tank and valve views offscreen, bound to the automation
// core: their sizes, a paint of each state, the pointing cursor while an
// alert waits and the click that acknowledges it.
#include "devices/station/tanks/ui/pa_view_forms.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace devices {
namespace {

TEST(PAViewForms, TankAndValvePaintAndAcknowledge)
{
    TPATank tank;
    tank.Number = 1;
    tank.WarnLevel = 9000;
    tank.AlarmLevel = 9500;
    tank.MaxLevel = 10000;
    TPATankViewForm tankForm(1, "Резервуар 1");
    TPAValveViewForm valveForm(5, "Клапан 5");
    TPACore core;
    core.AddTank(tank);
    core.AddValve(5);
    core.BindTankView(1, &tankForm.View());
    core.BindValveView(5, &valveForm.View());
    EXPECT_EQ(tankForm.size(), QSize(160, 145));
    EXPECT_EQ(valveForm.size(), QSize(116, 99));

    TPALevelMeterChange c;
    c.TankNo = 1;
    c.LmIndex = 1;
    c.Answered = c.AnsweredChanged = true;
    c.LevelPresent = c.LevelChanged = true;
    c.Level = 9600;
    core.HandleServerEvent(c);
    ASSERT_TRUE(tankForm.View().AwaitsAcknowledgement());
    EXPECT_EQ(tankForm.cursor().shape(), Qt::PointingHandCursor);
    // The liquid near the bottom of the cylinder is the alarm's red.
    const QImage image = tankForm.grab().toImage();
    EXPECT_EQ(image.pixelColor(80, TPATankViewForm::kCylinderTop + TPATankViewForm::kCylinderHeight - 5),
              QColor(237, 28, 36));
    QTest::mouseClick(&tankForm, Qt::LeftButton);
    EXPECT_FALSE(tankForm.View().AwaitsAcknowledgement());
    EXPECT_EQ(tankForm.cursor().shape(), Qt::ArrowCursor);

    TPAValveChange v;
    v.ValveNo = 5;
    v.Answered = v.AnsweredChanged = true;
    v.Opened = v.Closed = true;
    v.OpenedChanged = v.ClosedChanged = true;
    core.HandleServerEvent(v);
    const QImage valve = valveForm.grab().toImage();
    EXPECT_EQ(valve.pixelColor(20, 50), QColor(255, 242, 0)) << "state 6: the left half yellow";
    EXPECT_EQ(valve.pixelColor(96, 50), QColor(34, 177, 76)) << "the right half green";
    QTest::mouseClick(&valveForm, Qt::LeftButton);
    EXPECT_FALSE(valveForm.View().AwaitsAcknowledgement());
    core.BindTankView(1, nullptr);
    core.BindValveView(5, nullptr);
}

}  // namespace
}  // namespace devices
