// The tank automation setup window offscreen: the settings reach its
// controls, the register test reads the simulated controller on a
// pseudo-terminal into its memo, a real number shows its words, and closing
// after a change saves the file (the question takes its default answer).
#include "configurator/ui/pa_config_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "core/text/ini_sections.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "platform/os/tests/com_table.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

// One pass through the window's life: fill, open, read, close the port, edit and save. The steps
// build on each other, so their order matters.
TEST(PAConfigForm, ConnectionTestAndSaving)
{
    serial::TModbusSlaveSimulator slave;
    // The table counts ports from zero: entry 45 is COM46, the name given to the settings below.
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
    // The form later saves to settings.FileName, so the test relies on this call leaving the path
    // there.
    settings.SaveToFile(file);

    TPAConfigForm form(settings);
    EXPECT_EQ(form.windowTitle().toStdString(), "Промавтоматика: Конфигурация");
    EXPECT_EQ(form.ComOrIPCombo()->currentText().toStdString(), "COM46");
    // The test sets no speed, so this is the default of the settings.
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
    // Address, hexadecimal and decimal value: 0x2EE0 is 12000.
    EXPECT_EQ(form.RegsMemo()->toPlainText().toStdString(), "0030: 0x2EE0 12000");
    form.ClosePortButton()->click();
    EXPECT_TRUE(form.OpenPortButton()->isEnabled());

    form.RealNumberEdit()->setText("1.5");
    // As a 32-bit float 1.5 is 0x3FC00000. The low word comes first, then 0x3FC0, which is 16320.
    EXPECT_EQ(form.RealBinLabel()->text().toStdString(), "0x0000 0x3FC0   00000 16320");
    // Text that is no number must leave the previous words in place.
    form.RealNumberEdit()->setText("x");
    EXPECT_EQ(form.RealBinLabel()->text().toStdString(), "0x0000 0x3FC0   00000 16320");

    // The first change to a connection control; the register fields and the real number set above
    // do not count as one.
    form.AddressEdit()->setValue(9);
    EXPECT_TRUE(form.Modified());
    form.show();
    form.close();
    core::TIniSections ini;
    // Reads the file back from disk, so the new address is known to have got past the settings in
    // memory.
    ASSERT_TRUE(core::TIniSections::LoadFile(file, ini));
    EXPECT_EQ(ini.ReadInteger("Connection", "Address", -1), 9);
    // Saving the connection must keep the tank that was already in the file.
    EXPECT_EQ(ini.ReadInteger("TankParams", "Count", -1), 1);
    EXPECT_FALSE(form.Modified());
}

}  // namespace
}  // namespace configurator
