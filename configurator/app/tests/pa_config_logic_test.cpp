// The tank automation setup window's decisions: register test lines and
// counts, the words of a "real" number, the action enabling of the three
// tests, the device test's records in the rows, and the closing question.
#include "configurator/app/pa_config_logic.h"

#include <gtest/gtest.h>

#include "devices/serial/modbus_slave_simulator.h"
#include "devices/station/tanks/pa_settings.h"
#include "platform/os/tests/com_table.h"
#include "platform/rtl/format.h"

namespace configurator {
namespace {

serial::TModbusRegSet Set(std::uint16_t first, std::vector<std::uint16_t> values)
{
    serial::TModbusRegSet s;
    s.SetFirstReg(first);
    s.SetCount(static_cast<std::uint16_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        s.SetValue(static_cast<std::int32_t>(i), values[i]);
    return s;
}

TEST(PAConfigLogic, RegisterTestLines)
{
    // Three values in "REAL( R2 R1)" read six registers, labelled first,
    // first + 2 and first + 4.
    EXPECT_EQ(PARegisterCount(false, 3, 3), 6);
    EXPECT_EQ(PARegisterCount(false, 0, 3), 3);
    // Discrete inputs ignore the data format.
    EXPECT_EQ(PARegisterCount(true, 3, 3), 3);
    const auto real = PARegisterLines(false, 3, 3, Set(10, {0x3F80, 0, 0x4000, 0, 0xBF80, 0}));
    // Format's hexadecimal digits are upper-case and its decimal separator
    // is the regional one, as in every other text of the program.
    const std::string sep = rtl::Format("%.1f", {0.5}).substr(1, 1);
    EXPECT_EQ(real, (std::vector<std::string>{"0010: 0x3F80 0x0000 1" + sep + "000", "0012: 0x4000 0x0000 2" + sep + "000",
                                              "0014: 0xBF80 0x0000 -1" + sep + "000"}));
    EXPECT_EQ(PARegisterLines(false, 0, 2, Set(7, {0x2EE0, 5})),
              (std::vector<std::string>{"0007: 0x2EE0 12000", "0008: 0x0005 00005"}));
    EXPECT_EQ(PARegisterLines(true, 3, 3, Set(100, {1, 0, 1})),
              (std::vector<std::string>{"0100: 1", "0101: 0", "0102: 1"}));
}

TEST(PAConfigLogic, RealWords)
{
    struct Case {
        const char* text;
        std::optional<std::string> words;
    };
    const Case cases[] = {
        {"1.5", std::string("0x0000 0x3FC0   00000 16320")},
        {"1,5", std::string("0x0000 0x3FC0   00000 16320")},
        {"-2", std::string("0x0000 0xC000   00000 49152")},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1e99", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PARealWords(c.text), c.words);
    }
}

TEST(PAConfigLogic, OneTestAtATime)
{
    struct Case {
        const char* name;
        bool port, server, core;
        TPAActions expected;
    };
    TPAActions idle;
    idle.OpenPort = idle.StartDevSrv = idle.StartRuntime = idle.Settings = true;
    TPAActions port;
    port.ClosePort = port.ReadRegisters = port.Settings = true;
    TPAActions server;
    server.StopDevSrv = true;
    TPAActions runtime;
    runtime.StopRuntime = true;
    const Case cases[] = {
        {"nothing runs", false, false, false, idle},
        {"the port is open", true, false, false, port},
        {"the device server runs", false, true, false, server},
        {"the runtime runs", false, false, true, runtime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPAActions a = PAActionsFor(c.port, c.server, c.core);
        EXPECT_EQ(a.OpenPort, c.expected.OpenPort);
        EXPECT_EQ(a.ClosePort, c.expected.ClosePort);
        EXPECT_EQ(a.ReadRegisters, c.expected.ReadRegisters);
        EXPECT_EQ(a.StartDevSrv, c.expected.StartDevSrv);
        EXPECT_EQ(a.StopDevSrv, c.expected.StopDevSrv);
        EXPECT_EQ(a.StartRuntime, c.expected.StartRuntime);
        EXPECT_EQ(a.StopRuntime, c.expected.StopRuntime);
        EXPECT_EQ(a.Settings, c.expected.Settings);
    }
}

TEST(PAConfigLogic, DeviceTestRecordsFillTheRows)
{
    TPAMonitor m;
    m.SetRows({1, 2}, {5});
    devices::TPALevelMeterChange lm;
    lm.TankNo = 2;
    lm.LmIndex = 2;
    lm.LevelChanged = true;
    lm.Level = 1234.5f;
    lm.DensityPresent = true;
    lm.DensityChanged = true;
    lm.Density = 0.75f;
    lm.FaultChanged = true;
    lm.Fault = true;
    EXPECT_TRUE(m.Apply(lm));
    const TPATankMonitor* t = m.Tank(2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Level[1], 1234.5);
    EXPECT_EQ(t->Density[1], 0.75f);
    EXPECT_EQ(t->Fault[1], 1);
    EXPECT_FALSE(t->Level[0]);
    // Without a valid density the level meter's density empties.
    lm.LevelChanged = lm.FaultChanged = false;
    lm.DensityPresent = false;
    EXPECT_TRUE(m.Apply(lm));
    EXPECT_FALSE(m.Tank(2)->Density[1]);
    EXPECT_EQ(m.Tank(2)->Level[1], 1234.5);
    // A tank not in the table changes nothing.
    lm.TankNo = 9;
    EXPECT_FALSE(m.Apply(lm));
    EXPECT_EQ(m.Tank(9), nullptr);

    devices::TPAValveChange v;
    v.ValveNo = 5;
    v.OpenedChanged = true;
    v.Opened = true;
    EXPECT_TRUE(m.Apply(v));
    EXPECT_EQ(m.Valve(5)->Opened, 1);
    EXPECT_FALSE(m.Valve(5)->Closed);
    // Temperature records are not shown by the device test.
    devices::TPATemperatureChange temp;
    temp.TankNo = 1;
    EXPECT_FALSE(m.Apply(temp));
}

TEST(PAConfigLogic, ClosingAsksOnlyAfterAChange)
{
    EXPECT_FALSE(PAClosingAsks(false, false));
    EXPECT_TRUE(PAClosingAsks(true, false));
    EXPECT_TRUE(PAClosingAsks(false, true));
    EXPECT_STREQ(kPASaveQuestion, "Сохранить сделанные измнениня?");
}


TEST(PAConfigLogic, ConnectionPageBothWays)
{
    EXPECT_EQ(PAPortTexts().size(), 255u);
    EXPECT_EQ(PAPortTexts().back(), "COM255");
    EXPECT_EQ(PAChannelTexts().size(), 12u);
    EXPECT_EQ(PAChannelTexts()[4], "C4-4");
    EXPECT_EQ(PAChannelTexts()[11], "C4-11");
    EXPECT_EQ(PAStopBitsTexts()[2], "1.5");
    EXPECT_EQ(PADataFormatTexts()[4], "REAL(~R2~R1) ");
    devices::TPAData data;
    data.ComOrIP = "COM4";
    data.ComChannel = 3;
    data.BaudRate = 19200;
    data.Parity = 4;
    data.StopBits = 2;
    data.DataFormat = 1;
    TPAConnectionFields f = PADataToForm(data);
    EXPECT_EQ(f.ComOrIP, "COM4");
    EXPECT_EQ(f.Baud, "19200");
    EXPECT_EQ(f.Channel, 3);
    f.ComOrIP = "10.0.0.5:4001";
    f.Baud = "скорость";
    f.Address = 7;
    devices::TPAData back;
    PAFormToData(f, back);
    EXPECT_EQ(back.ComOrIP, "10.0.0.5:4001");
    EXPECT_EQ(back.BaudRate, 9600);  // no number
    EXPECT_EQ(back.ComChannel, 3);
    EXPECT_EQ(back.Parity, 4);
    EXPECT_EQ(back.StopBits, 2);
    EXPECT_EQ(back.Address, 7);
    EXPECT_EQ(back.DataFormat, 1);
    f.Baud = " 38400 ";
    PAFormToData(f, back);
    EXPECT_EQ(back.BaudRate, 38400);
}


TEST(PAConfigLogic, RegisterTestOnTheLine)
{
    serial::TModbusSlaveSimulator slave;
    os::testing::ComTable table("pa_register_test", 43, slave.SlavePath());
    slave.SetInputRegister(20, 0x3F80);
    slave.SetInputRegister(21, 0x0000);
    slave.SetInputRegister(22, 0x4000);
    slave.SetInputRegister(23, 0x0000);
    slave.SetDiscreteInput(5, true);
    TPARegisterTest test;
    EXPECT_FALSE(test.IsOpen());
    TPAConnectionFields f;
    f.ComOrIP = "COM44";  // COM numbers count from 1, the table from 0
    f.Baud = "9600";
    f.DataBits = 8;
    f.Address = 1;
    f.ResponseTimeout = 300;
    f.InterbyteTimeout = 10;
    test.Open(f);
    ASSERT_TRUE(test.IsOpen());
    const std::string sep = rtl::Format("%.1f", {0.5}).substr(1, 1);
    EXPECT_EQ(test.Read(false, 3, 20, 2),
              (std::vector<std::string>{"0020: 0x3F80 0x0000 1" + sep + "000", "0022: 0x4000 0x0000 2" + sep + "000"}));
    EXPECT_EQ(test.Read(true, 3, 4, 2), (std::vector<std::string>{"0004: 0", "0005: 1"}));
    // An exception answer reaches the caller; the port stays open.
    slave.SetFault(serial::TModbusSlaveSimulator::Fault::ExceptionCode, 1, 2);
    EXPECT_THROW(test.Read(false, 0, 20, 1), serial::EModbusExceptionResponse);
    EXPECT_TRUE(test.IsOpen());
    test.Close();
    EXPECT_FALSE(test.IsOpen());
    EXPECT_THROW(test.Read(false, 0, 20, 1), rtl::Exception);
    // A port that cannot be opened leaves none.
    f.ComOrIP = "COM250";
    EXPECT_THROW(test.Open(f), std::exception);
    EXPECT_FALSE(test.IsOpen());
}

}  // namespace
}  // namespace configurator
