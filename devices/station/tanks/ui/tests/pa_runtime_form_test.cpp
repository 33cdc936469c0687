// The automation window offscreen: views a settings row in table order
// and place, bound to the core, the blink of a waiting alert, the second
// level choice, and the placement kept in the settings file (nothing
// written while it loads, closing leaves it minimized for the next start).
#include "devices/station/tanks/ui/pa_runtime_form.h"

#include <QCheckBox>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "core/text/ini_sections.h"
#include "devices/station/tanks/pa_core.h"
#include "devices/station/tanks/pa_settings.h"
#include "devices/station/tanks/ui/pa_view_forms.h"
#include "platform/os/tests/test_folder.h"

namespace devices {
namespace {

void TwoTanksAndAValve(TPAData& data)
{
    data.LoadFrom(core::TIniSections::ParseUtf8("[Tank1]\n№=2\nDisplayLabel=Рез. 2\nWarnLevel=9000\nAlarmLevel=9500\n"
                                                "MaxLevel=10000\n[Tank2]\n№=1\nDisplayLabel=Рез. 1\n"
                                                "[Valve1]\n№=7\nDisplayLable=Клапан 7\n"));
}

void Alarm(TPACore& core, std::int32_t tankNo, float level)
{
    TPALevelMeterChange c;
    c.TankNo = tankNo;
    c.LmIndex = 1;
    c.Answered = c.AnsweredChanged = true;
    c.LevelPresent = c.LevelChanged = true;
    c.Level = level;
    core.HandleServerEvent(c);
}

TEST(PARuntimeForm, ViewsInTableOrderBoundToTheCore)
{
    TPAData data;
    TwoTanksAndAValve(data);
    TPACore core;
    core.Build(data);
    TPARuntimeForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Технологическое оборудование"));
    EXPECT_EQ(form.BlinkTimer()->interval(), 600);
    form.BuildViews(data);
    form.BindCore(core);
    ASSERT_EQ(form.TankViews().size(), 2u);
    ASSERT_EQ(form.ValveViews().size(), 1u);
    EXPECT_EQ(form.TankViews()[0]->View().Number(), 2);
    EXPECT_EQ(form.TankViews()[0]->View().NameText(), "Рез. 2");
    EXPECT_EQ(form.TankViews()[0]->pos(), QPoint(10, 0));
    EXPECT_EQ(form.TankViews()[1]->pos(), QPoint(180, 0));
    EXPECT_EQ(form.ValveViews()[0]->pos(), QPoint(10, 0));
    EXPECT_EQ(form.ValveViews()[0]->View().NameText(), "Клапан 7");
    EXPECT_EQ(form.TankViews()[0]->parentWidget(), form.TankPanel());
    EXPECT_EQ(form.ValveViews()[0]->parentWidget(), form.ValvePanel());

    // A tank at its alarm level waits for the operator: its name blinks
    // with the window's phase and a click acknowledges it.
    Alarm(core, 2, 9600);
    TPATankViewLogic& tank = form.TankViews()[0]->View();
    ASSERT_TRUE(tank.AwaitsAcknowledgement());
    EXPECT_EQ(tank.State(), 5);
    const bool before = tank.NameVisible();
    form.Blink();
    EXPECT_NE(tank.NameVisible(), before);
    form.Blink();
    EXPECT_EQ(tank.NameVisible(), before);
    QTest::mouseClick(form.TankViews()[0], Qt::LeftButton);
    EXPECT_EQ(core.FindTank(2)->Side[0].Flag, 2);

    // The second level shows on every tank view when chosen.
    EXPECT_FALSE(tank.SecondLevelShown());
    form.ShowSecondLevelCheck()->setChecked(true);
    EXPECT_TRUE(tank.SecondLevelShown());

    // Built again, the old views are taken back from the core first.
    form.BuildViews(data);
    EXPECT_EQ(form.TankViews().size(), 2u);
    EXPECT_EQ(core.FindTank(2)->View, nullptr);
    form.BindCore(core);
    EXPECT_EQ(core.FindTank(2)->View, &form.TankViews()[0]->View());
    EXPECT_TRUE(form.TankViews()[0]->View().SecondLevelShown() || form.TankViews()[0]->View().State() == 0);
}

TEST(PARuntimeForm, AFreedWindowLeavesTheCoreWithoutViews)
{
    TPAData data;
    TwoTanksAndAValve(data);
    TPACore core;
    core.Build(data);
    {
        TPARuntimeForm form;
        form.BuildViews(data);
        form.BindCore(core);
    }
    EXPECT_EQ(core.FindTank(1)->View, nullptr);
    EXPECT_EQ(core.FindValve(7)->View, nullptr);
    Alarm(core, 1, 9600);  // no view to push into
}

TEST(PARuntimeForm, PlacementFromAndToTheSettingsFile)
{
    const std::string dir = os::testing::FreshTestFolder("pa_runtime_placement");
    const std::string file = dir + "/DuvuVuzaravodu.ini";
    const std::string stored = "[Tank1]\r\nMaxLevel=1\r\n\r\n[RuntimeForm]\r\nLeft=30\r\nTop=40\r\nWidth=500\r\nHeight=400\r\n"
                               "ShowSecondLevel=1\r\n";
    os::testing::WriteFileBytes(file, stored);
    {
        TPARuntimeForm form;
        form.LoadPlacement(file);
        EXPECT_EQ(form.size(), QSize(500, 400));
        EXPECT_EQ(form.pos(), QPoint(30, 40));
        EXPECT_TRUE(form.ShowSecondLevelCheck()->isChecked());
        EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
        EXPECT_EQ(os::testing::ReadFileBytes(file), stored) << "loading writes nothing";

        form.ShowSecondLevelCheck()->setChecked(false);
        core::TIniSections ini;
        ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
        EXPECT_FALSE(ini.ReadBool("RuntimeForm", "ShowSecondLevel", true));
        EXPECT_EQ(ini.ReadInteger("Tank1", "MaxLevel", 0), 1) << "the controller's tables stay";

        form.show();
        form.resize(640, 480);
        ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
        EXPECT_EQ(ini.ReadInteger("RuntimeForm", "Width", 0), 640);
        EXPECT_EQ(ini.ReadInteger("RuntimeForm", "Height", 0), 480);

        // Closing minimizes and is remembered.
        EXPECT_FALSE(form.close());
        ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
        EXPECT_TRUE(ini.ReadBool("RuntimeForm", "Minimized", false));
        EXPECT_EQ(ini.ReadInteger("RuntimeForm", "Width", 0), 640) << "a minimize keeps the size";
    }
    TPARuntimeForm next;
    next.LoadPlacement(file);
    EXPECT_TRUE(next.windowState() & Qt::WindowMinimized) << "the next start restores it minimized";

    // A settings file without the section gives the defaults.
    const std::string empty = dir + "/none.ini";
    TPARuntimeForm fresh;
    fresh.resize(300, 200);
    fresh.LoadPlacement(empty);
    EXPECT_EQ(fresh.pos(), QPoint(0, 0));
    EXPECT_EQ(fresh.size(), QSize(300, 200));
    EXPECT_FALSE(fresh.ShowSecondLevelCheck()->isChecked());
}

}  // namespace
}  // namespace devices
