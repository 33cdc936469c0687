// The tank automation setup window offscreen: the settings reach its
// controls, the register test reads the simulated controller on a
// pseudo-terminal into its memo, a real number shows its words, and closing
// after a change saves the file (the question takes its default answer);
// the grids edit the rows, the device test shows the controller's live
// values, the graphics test drives its views, the runtime page runs the
// automation core, and log lines reach the log panel.
#include "configurator/app/ui/pa_config_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "core/base/runtime/log.h"
#include "core/text/ini_sections.h"
#include "devices/station/tanks/ui/pa_runtime_form.h"
#include "devices/station/tanks/ui/pa_view_forms.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "platform/os/tests/com_table.h"
#include "platform/os/tests/test_folder.h"
#include "platform/ui/qt_dispatcher.h"

namespace configurator {
namespace {

TEST(PAConfigForm, ConnectionTestAndSaving)
{
    serial::TModbusSlaveSimulator slave;
    os::testing::ComTable table("pa_config_form", 45, slave.SlavePath());
    slave.SetInputRegister(30, 0x2EE0);
    const std::string file = os::testing::FreshTestFolder("pa_config_form_file") + "/DuvuVuzaravodu.ini";
    devices::TPAData settings;
    settings.ComOrIP = "COM46";
    settings.Address = 1;
    settings.ResponseTimeout = 300;
    settings.InterbyteTimeout = 10;
    settings.DataFormat = 0;
    devices::TPATankRow tank;
    tank.Number = 3;
    tank.DisplayLable = "Резервуар 3";
    tank.LM1LevelRegAddr = 30;
    settings.Tanks = {tank};
    settings.SaveToFile(file);

    TPAConfigForm form(settings);
    EXPECT_EQ(form.windowTitle().toStdString(), "Промавтоматика: Конфигурация");
    EXPECT_EQ(form.ComOrIPCombo()->currentText().toStdString(), "COM46");
    EXPECT_EQ(form.BaudRateCombo()->currentText().toStdString(), "9600");
    EXPECT_EQ(form.DataFormatCombo()->currentText().toStdString(), "INT32");
    ASSERT_EQ(form.TanksGrid()->rowCount(), 1);
    EXPECT_EQ(form.TanksGrid()->item(0, 1)->text().toStdString(), "Резервуар 3");
    EXPECT_FALSE(form.Modified());
    EXPECT_TRUE(form.OpenPortButton()->isEnabled());
    EXPECT_FALSE(form.ReadInputRegistersButton()->isEnabled());

    form.OpenPortButton()->click();
    EXPECT_FALSE(form.OpenPortButton()->isEnabled());
    EXPECT_TRUE(form.ReadInputRegistersButton()->isEnabled());
    form.FirstRegAddrEdit()->setValue(30);
    form.RegCountEdit()->setValue(1);
    form.ReadInputRegistersButton()->click();
    EXPECT_EQ(form.RegsMemo()->toPlainText().toStdString(), "0030: 0x2EE0 12000");
    form.ClosePortButton()->click();
    EXPECT_TRUE(form.OpenPortButton()->isEnabled());

    form.RealNumberEdit()->setText("1.5");
    EXPECT_EQ(form.RealBinLabel()->text().toStdString(), "0x0000 0x3FC0   00000 16320");
    form.RealNumberEdit()->setText("x");
    EXPECT_EQ(form.RealBinLabel()->text().toStdString(), "0x0000 0x3FC0   00000 16320");

    form.AddressEdit()->setValue(9);
    EXPECT_TRUE(form.Modified());
    form.show();
    form.close();
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
    EXPECT_EQ(ini.ReadInteger("Connection", "Address", -1), 9);
    EXPECT_EQ(ini.ReadInteger("TankParams", "Count", -1), 1);
    EXPECT_FALSE(form.Modified());
}

class PAConfigFormLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = rtl::SetUiDispatcher(&qt_);
        // Two tanks and a valve on the simulated controller, format 3.
        slave_.SetInputRegister(100, 0x4500);  // 2048.0
        slave_.SetInputRegister(101, 0x0000);
        slave_.SetInputRegister(120, 0x447A);  // 1000.0
        slave_.SetInputRegister(121, 0x0000);
        slave_.SetDiscreteInput(30, true);
        settings_.ComOrIP = "COM49";
        settings_.ResponseTimeout = 300;
        settings_.InterbyteTimeout = 5;
        settings_.DataFormat = 3;
        settings_.Tanks.resize(2);
        settings_.Tanks[0].Number = 1;
        settings_.Tanks[0].DisplayLable = "Рез. 1";
        settings_.Tanks[0].LM1LevelRegAddr = 100;
        settings_.Tanks[1].Number = 2;
        settings_.Tanks[1].DisplayLable = "Рез. 2";
        settings_.Tanks[1].LM1LevelRegAddr = 120;
        settings_.Valves.resize(1);
        settings_.Valves[0].Number = 7;
        settings_.Valves[0].DisplayLabel = "Клапан 7";
        settings_.Valves[0].OpenedRegAddr = 30;
        settings_.FileName = os::testing::FreshTestFolder("pa_config_form_settings") + "/DuvuVuzaravodu.ini";
    }
    void TearDown() override { rtl::SetUiDispatcher(previous_); }

    ui::QtDispatcher qt_;
    rtl::UiDispatcher* previous_ = nullptr;
    serial::TModbusSlaveSimulator slave_;
    os::testing::ComTable table_{"pa_config_form_line", 48, slave_.SlavePath()};
    devices::TPAData settings_;
    testing::ScriptedDialogs dialogs_;
};

std::string Cell(QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

TEST_F(PAConfigFormLine, GridsEditTheRows)
{
    TPAConfigForm form(settings_);
    ASSERT_EQ(form.TanksGrid()->columnCount(), 14);
    EXPECT_EQ(form.TanksGrid()->horizontalHeaderItem(3)->text().toStdString(), "Аварийный сигнал, мм");
    EXPECT_EQ(Cell(form.TanksGrid(), 0, 7), "100");
    EXPECT_EQ(Cell(form.TanksGrid(), 0, 8), "");
    // A temperature register's edit marks the settings, so closing saves it.
    form.TanksGrid()->item(1, 12)->setText("60");
    EXPECT_EQ(settings_.Tanks[1].TemprValueRegAddr, 60);
    EXPECT_TRUE(settings_.Modified);
    // Text that is no number is refused with its reason and the cell
    // shows the row's value again.
    form.TanksGrid()->item(0, 7)->setText("сто");
    EXPECT_TRUE(dialogs_.Shown("\"сто\" не является целым числом"));
    EXPECT_EQ(Cell(form.TanksGrid(), 0, 7), "100");
    EXPECT_EQ(settings_.Tanks[0].LM1LevelRegAddr, 100);
    form.ValvesGrid()->item(0, 4)->setText("31");
    EXPECT_EQ(settings_.Valves[0].ClosedRegAddr, 31);

    // Insert appends a row; Ctrl+Delete deletes the current one once the
    // question is answered yes.
    form.TanksGrid()->setFocus();
    QTest::keyClick(form.TanksGrid(), Qt::Key_Insert);
    EXPECT_EQ(settings_.Tanks.size(), 3u);
    EXPECT_EQ(form.TanksGrid()->rowCount(), 3);
    form.TanksGrid()->setCurrentCell(0, 0);
    dialogs_.answers = {2};  // no
    QTest::keyClick(form.TanksGrid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(settings_.Tanks.size(), 3u);
    dialogs_.answers = {1};
    QTest::keyClick(form.TanksGrid(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(settings_.Tanks.size(), 2u);
    EXPECT_EQ(settings_.Tanks[0].Number, 2);

    dialogs_.answers = {1};
    form.show();
    form.close();
    EXPECT_TRUE(dialogs_.Shown(kPASaveQuestion));
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(settings_.FileName, ini));
    EXPECT_EQ(ini.ReadInteger("TankParams", "Count", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Tank1", "TemprValueRegAddr", -1), 60);
    EXPECT_EQ(ini.ReadInteger("Valve1", "ClosedRegAddr", -1), 31);
    EXPECT_FALSE(settings_.Modified);
}

TEST_F(PAConfigFormLine, DeviceTestShowsLiveValues)
{
    TPAConfigForm form(settings_);
    form.show();
    form.Pages()->setCurrentIndex(2);
    EXPECT_EQ(form.LogPanel()->parentWidget()->objectName().toStdString(), "DeviceServerSheet");
    EXPECT_FALSE(form.StopDevSrvButton()->isEnabled());
    form.StartDevSrvButton()->click();
    ASSERT_TRUE(form.DeviceTestRunning());
    // While it runs the other tests and the settings are out of reach.
    EXPECT_FALSE(form.OpenPortButton()->isEnabled());
    EXPECT_FALSE(form.StartRuntimeButton()->isEnabled());
    EXPECT_FALSE(form.StartDevSrvButton()->isEnabled());
    EXPECT_TRUE(form.StopDevSrvButton()->isEnabled());
    EXPECT_FALSE(form.SettingsEnabled());
    EXPECT_FALSE(form.ComOrIPCombo()->isEnabled());
    EXPECT_FALSE(form.TanksGrid()->isEnabled());
    EXPECT_TRUE(form.LogLevelCombo()->isEnabled());
    ASSERT_EQ(form.TanksMonitorGrid()->rowCount(), 2);
    EXPECT_EQ(Cell(form.TanksMonitorGrid(), 1, 1), "Рез. 2");
    const std::string level1 = rtl::Format("%.1f", {2048.0}), level2 = rtl::Format("%.1f", {1000.0});
    ASSERT_TRUE(qt_.WaitUntil(
        [&] {
            return Cell(form.TanksMonitorGrid(), 0, 2) == level1 && Cell(form.TanksMonitorGrid(), 1, 2) == level2 &&
                   Cell(form.ValvesMonitorGrid(), 0, 2) == "1";
        },
        10000));
    // The server's start is in the log panel.
    EXPECT_TRUE(form.LogMemo()->toPlainText().contains("Запуск сервера оборудования"));
    // Closing while it runs ends it without waiting on each other.
    form.close();
    EXPECT_FALSE(form.DeviceTestRunning());
    EXPECT_TRUE(form.SettingsEnabled());
    EXPECT_TRUE(form.OpenPortButton()->isEnabled());
}

TEST_F(PAConfigFormLine, RuntimeRunsTheCore)
{
    settings_.Tanks[0].WarnLevel = 1500;
    settings_.Tanks[0].AlarmLevel = 2000;
    settings_.Tanks[0].MaxLevel = 3000;
    TPAConfigForm form(settings_);
    form.show();
    form.StartRuntimeButton()->click();
    ASSERT_TRUE(form.RuntimeRunning());
    EXPECT_FALSE(form.StartDevSrvButton()->isEnabled());
    EXPECT_TRUE(form.StopRuntimeButton()->isEnabled());
    ASSERT_EQ(form.RuntimeForm()->TankViews().size(), 2u);
    ASSERT_EQ(form.RuntimeForm()->ValveViews().size(), 1u);
    // 2048 mm is past the alarm level: the view shows state 5.
    devices::TPATankViewLogic& tank = form.RuntimeForm()->TankViews()[0]->View();
    ASSERT_TRUE(qt_.WaitUntil([&] { return tank.State() == 5 && form.RuntimeForm()->ValveViews()[0]->View().State() == 5; },
                              10000));
    form.StopRuntimeButton()->click();
    EXPECT_FALSE(form.RuntimeRunning());
    EXPECT_TRUE(form.RuntimeForm()->TankViews().empty());
    EXPECT_TRUE(form.SettingsEnabled());
    form.close();
}

TEST_F(PAConfigFormLine, ExceptionAnswerInTheErrorBox)
{
    slave_.SetFault(serial::TModbusSlaveSimulator::Fault::ExceptionCode, -1, 2);
    TPAConfigForm form(settings_);
    form.OpenPortButton()->click();
    ASSERT_TRUE(form.ReadInputRegistersButton()->isEnabled());
    form.ReadInputRegistersButton()->click();
    ASSERT_FALSE(dialogs_.boxes.empty());
    EXPECT_EQ(dialogs_.boxes.back().caption, "Ошибка");
    EXPECT_TRUE(form.RegsMemo()->toPlainText().isEmpty());
    form.ClosePortButton()->click();
}

TEST_F(PAConfigFormLine, GraphicsTest)
{
    TPAConfigForm form(settings_);
    EXPECT_EQ(form.BlinkTimer()->interval(), 500);
    devices::TPATankViewLogic& tank = form.TankView()->View();
    struct Case {
        int position, state;
    };
    for (const Case c : {Case{50, 3}, Case{0, 1}, Case{92, 4}, Case{97, 5}, Case{100, 2}}) {
        form.TankTrack()->setValue(c.position);
        EXPECT_EQ(tank.State(), c.state) << c.position;
    }
    form.TankTrack()->setValue(50);
    EXPECT_FLOAT_EQ(tank.Fill(), 0.5f);
    EXPECT_FALSE(tank.DensityText());
    form.DensChk()->setChecked(true);
    EXPECT_TRUE(tank.DensityText());
    form.TemprChk()->setChecked(true);
    EXPECT_TRUE(tank.TemperatureText());
    form.TankWarnCheck()->setChecked(true);
    EXPECT_TRUE(tank.AwaitsAcknowledgement());
    form.ShowSecondLM()->setChecked(true);
    EXPECT_TRUE(tank.SecondLevelShown());

    devices::TPAValveViewLogic& valve = form.ValveView()->View();
    form.OpenedCheck()->setChecked(true);
    EXPECT_EQ(valve.State(), 1);  // no link
    form.LinkCheck()->setChecked(true);
    EXPECT_EQ(valve.State(), 5);
    form.OpenedCheck()->setChecked(false);
    EXPECT_EQ(valve.State(), 4);
    form.ClosedCheck()->setChecked(true);
    EXPECT_EQ(valve.State(), 3);
    form.FaultCheck()->setChecked(true);
    EXPECT_EQ(valve.State(), 2);
    form.ValveWarnCheck()->setChecked(true);
    EXPECT_TRUE(valve.AwaitsAcknowledgement());
    EXPECT_EQ(valve.State(), 2);
}

TEST_F(PAConfigFormLine, LogPanelFollowsThePageAndTakesLines)
{
    TPAConfigForm form(settings_);
    EXPECT_EQ(form.LogLevelCombo()->currentIndex(), 2);
    EXPECT_EQ(core::GetLogLevel(), 2);
    EXPECT_TRUE(form.AutoScrollLogCheck()->isChecked());
    EXPECT_EQ(form.LogPanel()->parentWidget()->objectName().toStdString(), "ConnectionSheet");
    form.Pages()->setCurrentIndex(1);  // the tables keep the panel where it was
    EXPECT_EQ(form.LogPanel()->parentWidget()->objectName().toStdString(), "ConnectionSheet");
    form.Pages()->setCurrentIndex(4);
    EXPECT_EQ(form.LogPanel()->parentWidget()->objectName().toStdString(), "RuntimeSheet");
    core::Log(core::kLogLevelLog, "TEST", "строка журнала");
    ASSERT_TRUE(qt_.WaitUntil([&] { return form.LogMemo()->toPlainText().contains("строка журнала"); }, 5000));
    form.LogLevelCombo()->setCurrentIndex(0);
    EXPECT_EQ(core::GetLogLevel(), 0);
    form.LogLevelCombo()->setCurrentIndex(2);
    EXPECT_EQ(form.StatusBar()->text().toStdString(), settings_.FileName);
}

}  // namespace
}  // namespace configurator
