// The tank automation setup window's decisions: register test lines and
// counts, the words of a "real" number, the action enabling of the three
// tests, the device test's records in the rows, and the closing question;
// the grids' cells into the rows, the device test on the simulated line,
// and the graphics test's states.
#include "configurator/app/pa_config_logic.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "devices/serial/modbus_slave_simulator.h"
#include "devices/station/tanks/pa_settings.h"
#include "platform/os/tests/com_table.h"
#include "platform/rtl/format.h"
#include "platform/rtl/tests/scoped_dispatcher.h"

namespace configurator {
namespace {

// Builds a register answer as if read from the line. Values are placed by their index from 0, not
// by register number: Set(10, {0x3F80, 0}) puts 0x3F80 at index 0, which stands for register 10.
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
    // Format 0 takes one register for a value, so three values need three.
    EXPECT_EQ(PARegisterCount(false, 0, 3), 3);
    // Discrete inputs ignore the data format.
    EXPECT_EQ(PARegisterCount(true, 3, 3), 3);
    // The high word comes first in this format: 0x3F80 and 0x0000 join to 0x3F800000, which is 1.0
    // as a single-precision number. The next pairs give 2.0 and -1.0.
    const auto real = PARegisterLines(false, 3, 3, Set(10, {0x3F80, 0, 0x4000, 0, 0xBF80, 0}));
    // Format's hexadecimal digits are upper-case and its decimal separator
    // is the regional one, as in every other text of the program.
    const std::string sep = rtl::Format("%.1f", {0.5}).substr(1, 1);
    EXPECT_EQ(real, (std::vector<std::string>{"0010: 0x3F80 0x0000 1" + sep + "000", "0012: 0x4000 0x0000 2" + sep + "000",
                                              "0014: 0xBF80 0x0000 -1" + sep + "000"}));
    // In format 0 a register is shown as an unsigned number padded to five digits: 0x2EE0 is 12000
    // and 5 becomes 00005.
    EXPECT_EQ(PARegisterLines(false, 0, 2, Set(7, {0x2EE0, 5})),
              (std::vector<std::string>{"0007: 0x2EE0 12000", "0008: 0x0005 00005"}));
    // Format 3 is passed here as well, yet the inputs come out one to a line with consecutive
    // numbers, because the discrete flag wins over the format.
    EXPECT_EQ(PARegisterLines(true, 3, 3, Set(100, {1, 0, 1})),
              (std::vector<std::string>{"0100: 1", "0101: 0", "0102: 1"}));
}

// Turns a typed number into the two registers that would hold it, low word first, in hexadecimal
// and then in decimal. 1.5 is 0x3FC00000, so the words are 0x0000 and 0x3FC0, and the latter is
// 16320.
TEST(PAConfigLogic, RealWords)
{
    struct Case {
        const char* text;
        std::optional<std::string> words;
    };
    // Point and comma are both accepted as the decimal separator. Text that is no number gives no
    // words, and neither does 1e99, which is beyond the range of a single-precision value.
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

// The port test, the device server and the runtime exclude one another: while one runs, none of
// the others can be started.
TEST(PAConfigLogic, OneTestAtATime)
{
    struct Case {
        const char* name;
        bool port, server, core;
        TPAActions expected;
    };
    // Only the allowed actions are set below; the rest rely on a new TPAActions having everything
    // off. The settings stay reachable with the port open, but not while the device server or the
    // runtime runs.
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
        // Compared field by field, so a failure names the action that differs.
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

// A change record carries a flag beside each value, and the monitor takes over just the flagged
// ones. Cells that have had no reading stay empty, which is different from holding 0.
TEST(PAConfigLogic, DeviceTestRecordsFillTheRows)
{
    TPAMonitor m;
    m.SetRows({1, 2}, {5});
    devices::TPALevelMeterChange lm;
    lm.TankNo = 2;
    // Level meters count from 1 in the record and from 0 in the row, so meter 2 is read back from
    // element 1 below, and element 0 must stay empty.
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
    // DensityChanged is still set from the first record. A change that says the density is absent
    // therefore clears the cell, whereas the level, no longer flagged, keeps 1234.5.
    lm.DensityPresent = false;
    EXPECT_TRUE(m.Apply(lm));
    EXPECT_FALSE(m.Tank(2)->Density[1]);
    EXPECT_EQ(m.Tank(2)->Level[1], 1234.5);
    // A tank not in the table changes nothing.
    lm.TankNo = 9;
    // False tells the caller that no row changed. The unknown tank is not added either, as the
    // next lookup shows.
    EXPECT_FALSE(m.Apply(lm));
    EXPECT_EQ(m.Tank(9), nullptr);

    devices::TPAValveChange v;
    v.ValveNo = 5;
    v.OpenedChanged = true;
    v.Opened = true;
    EXPECT_TRUE(m.Apply(v));
    EXPECT_EQ(m.Valve(5)->Opened, 1);
    // The closed contact was not flagged in the record, so it stays without a value instead of
    // being derived from the opened one.
    EXPECT_FALSE(m.Valve(5)->Closed);
    // Temperature records are not shown by the device test.
    devices::TPATemperatureChange temp;
    // Tank 1 is in the table, so the refusal comes from the kind of record and not from a missing
    // row.
    temp.TankNo = 1;
    EXPECT_FALSE(m.Apply(temp));
}

// Either of the two flags is enough for the question; with both clear the window closes without
// asking.
TEST(PAConfigLogic, ClosingAsksOnlyAfterAChange)
{
    EXPECT_FALSE(PAClosingAsks(false, false));
    EXPECT_TRUE(PAClosingAsks(true, false));
    EXPECT_TRUE(PAClosingAsks(false, true));
    EXPECT_STREQ(kPASaveQuestion, "Сохранить сделанные измнениня?");
}


// Takes settings to the form, edits some fields and brings them back. The lists are checked by
// index because the form stores the chosen position, such as channel 3, and not the text.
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
    // A fresh object receives the form, so the channel, parity, stop bits and data format found in
    // it below must have travelled through the fields.
    devices::TPAData back;
    PAFormToData(f, back);
    EXPECT_EQ(back.ComOrIP, "10.0.0.5:4001");
    EXPECT_EQ(back.BaudRate, 9600);  // no number
    EXPECT_EQ(back.ComChannel, 3);
    EXPECT_EQ(back.Parity, 4);
    EXPECT_EQ(back.StopBits, 2);
    EXPECT_EQ(back.Address, 7);
    EXPECT_EQ(back.DataFormat, 1);
    // Blanks around the number are ignored, so this reads as 38400 and does not fall back to 9600.
    f.Baud = " 38400 ";
    PAFormToData(f, back);
    EXPECT_EQ(back.BaudRate, 38400);
}


// Runs the register test against a simulated slave through a table that maps a COM number to the
// slave's path. The slave is declared first and so outlives both the table and the test.
TEST(PAConfigLogic, RegisterTestOnTheLine)
{
    serial::TModbusSlaveSimulator slave;
    os::testing::ComTable table("pa_register_test", 43, slave.SlavePath());
    // Registers 20 to 23 hold 1.0 and 2.0, high word first, as data format 3 expects.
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
    // The last argument counts values, not registers: two values in format 3 read four registers,
    // and the second line is labelled 22.
    EXPECT_EQ(test.Read(false, 3, 20, 2),
              (std::vector<std::string>{"0020: 0x3F80 0x0000 1" + sep + "000", "0022: 0x4000 0x0000 2" + sep + "000"}));
    // Only input 5 was set, so reading two inputs from 4 shows that the labels and the values line
    // up.
    EXPECT_EQ(test.Read(true, 3, 4, 2), (std::vector<std::string>{"0004: 0", "0005: 1"}));
    // An exception answer reaches the caller; the port stays open.
    slave.SetFault(serial::TModbusSlaveSimulator::Fault::ExceptionCode, 1, 2);
    EXPECT_THROW(test.Read(false, 0, 20, 1), serial::EModbusExceptionResponse);
    EXPECT_TRUE(test.IsOpen());
    test.Close();
    EXPECT_FALSE(test.IsOpen());
    // Reading with the port closed raises an error instead of returning an empty list.
    EXPECT_THROW(test.Read(false, 0, 20, 1), rtl::Exception);
    // A port that cannot be opened leaves none.
    f.ComOrIP = "COM250";
    // The same test object is reused after Close, so a failed opening must leave it closed and not
    // half open.
    EXPECT_THROW(test.Open(f), std::exception);
    EXPECT_FALSE(test.IsOpen());
}

// The positions matter beyond the captions, since the cell functions take the same column numbers:
// column 12 is the temperature register here and also in the edits made through SetTank.
TEST(PAConfigLogic, GridCaptionsFollowTheCore)
{
    ASSERT_EQ(PATankColumns().size(), 14u);
    // The alarm level raises state 5, the warning level state 4.
    EXPECT_STREQ(PATankColumns()[3].Field, "AlarmLevel");
    EXPECT_STREQ(PATankColumns()[3].Caption, "Аварийный сигнал, мм");
    EXPECT_STREQ(PATankColumns()[4].Field, "WarnLevel");
    EXPECT_STREQ(PATankColumns()[4].Caption, "Предупред. сигнал, мм");
    EXPECT_STREQ(PATankColumns()[12].Field, "TemprValueRegAddr");
    ASSERT_EQ(PAValveColumns().size(), 5u);
    EXPECT_STREQ(PAValveColumns()[1].Field, "DisplayLabel");
    EXPECT_STREQ(PAValveColumns()[4].Caption, "Закрыт");
}

// A tank cell is set from typed text and read back as shown. Refused text must leave the old value
// standing, which is why every case starts from a row with known contents.
TEST(PAConfigLogic, TankCellsFromTypedText)
{
    struct Case {
        std::size_t column;
        const char* text;
        bool ok;
        std::string shown;  // the cell afterwards
    };
    // Levels show with the regional decimal separator, as every number.
    const std::string fraction = rtl::Format("%g", {150.5});
    // An empty number or level becomes 0, but an empty register address stays empty, and a typed 0
    // there shows as empty too. Addresses end at 65535, so 65536 and -1 are refused and 30
    // remains. 99999999999 does not fit 32 bits and 1e40 does not fit a single-precision level.
    // Column 14 is one past the last.
    const Case cases[] = {
        {0, "12", true, "12"},
        {0, "", true, "0"},
        {0, "12a", false, "5"},
        {0, "99999999999", false, "5"},
        {1, "Резервуар 1", true, "Резервуар 1"},
        {2, "150", true, "150"},
        {2, "150,5", true, fraction},
        {2, "150.5", true, fraction},
        {2, "", true, "0"},
        {2, "много", false, "100"},
        {2, "1e40", false, "100"},
        {5, "nan", false, "0"},
        {7, "40", true, "40"},
        {7, "", true, ""},
        {7, "0", true, ""},
        {7, "65536", false, "30"},
        {7, "-1", false, "30"},
        {12, "50", true, "50"},
        {13, " 51 ", true, "51"},
        {14, "1", false, ""},
    };
    for (const Case& c : cases) {
        devices::TPATankRow row;
        row.Number = 5;
        row.MinLevel = 100;
        row.LM1LevelRegAddr = 30;
        // The setter returns an error, or nothing when the text was taken, hence the negation here
        // and the EXPECT_FALSE used for success in the tests below.
        const auto error = PASetTankCell(row, c.column, c.text);
        EXPECT_EQ(!error, c.ok) << c.column << " " << c.text;
        EXPECT_EQ(PATankCell(row, c.column), c.shown) << c.column << " " << c.text;
    }
    devices::TPATankRow row;
    // An overlong name is accepted and cut to 100 characters rather than refused.
    EXPECT_FALSE(PASetTankCell(row, 1, std::string(150, 'x')));
    EXPECT_EQ(row.DisplayLable.size(), 100u);
}

TEST(PAConfigLogic, ValveCellsFromTypedText)
{
    devices::TPAValveRow row;
    EXPECT_FALSE(PASetValveCell(row, 0, "7"));
    EXPECT_FALSE(PASetValveCell(row, 1, "Клапан 7"));
    EXPECT_FALSE(PASetValveCell(row, 3, "21"));
    EXPECT_TRUE(PASetValveCell(row, 4, "x"));
    // Beyond 65535, so it is refused like a tank's register address.
    EXPECT_TRUE(PASetValveCell(row, 2, "70000"));
    EXPECT_EQ(row.Number, 7);
    EXPECT_EQ(row.DisplayLabel, "Клапан 7");
    EXPECT_EQ(row.OpenedRegAddr, 21);
    // The refused "x" left the address at 0, and an address of 0 is shown as an empty cell.
    EXPECT_EQ(PAValveCell(row, 4), "");
    EXPECT_EQ(PAValveCell(row, 3), "21");
}

// The Modified flag is what later makes closing ask about saving, so it is cleared between the
// steps to see which edit sets it.
TEST(PAConfigLogic, EveryTableEditMarksTheSettings)
{
    devices::TPAData data;
    data.Tanks.resize(2);
    data.Valves.resize(1);
    // The edits work on this very object, so both the rows and the flag are checked on data
    // directly.
    TPATableEdits edits(data);
    // The temperature registers too, so closing offers to save them.
    EXPECT_FALSE(edits.SetTank(0, 12, "60"));
    EXPECT_TRUE(data.Modified);
    EXPECT_EQ(data.Tanks[0].TemprValueRegAddr, 60);
    data.Modified = false;
    EXPECT_FALSE(edits.SetTank(1, 13, "61"));
    EXPECT_TRUE(data.Modified);
    // The same value again, or a refused one, changes nothing.
    data.Modified = false;
    // Storing an equal value counts as success without marking a change. The two calls after it
    // fail, one for its text and one because row 5 does not exist, and they leave the flag alone
    // as well.
    EXPECT_FALSE(edits.SetTank(1, 13, "61"));
    EXPECT_TRUE(edits.SetTank(1, 13, "x"));
    EXPECT_TRUE(edits.SetTank(5, 0, "1"));
    EXPECT_FALSE(data.Modified);
    EXPECT_EQ(data.Tanks[1].TemprFaultRegAddr, 61);
    EXPECT_FALSE(edits.SetValve(0, 1, "Клапан"));
    EXPECT_TRUE(data.Modified);
    data.Modified = false;
    // Adding returns the index of the new row: with two tanks present it is 2.
    EXPECT_EQ(edits.AddTank(), 2u);
    EXPECT_TRUE(data.Modified);
    data.Modified = false;
    edits.DeleteTank(0);
    EXPECT_TRUE(data.Modified);
    EXPECT_EQ(data.Tanks.size(), 2u);
    // Deleting row 0 moves the others down, so the tank with fault register 61, formerly row 1, is
    // now found at 0.
    EXPECT_EQ(data.Tanks[0].TemprFaultRegAddr, 61);
    data.Modified = false;
    // There is a single valve, so index 3 names no row; the call is ignored and marks nothing.
    edits.DeleteValve(3);
    EXPECT_FALSE(data.Modified);
    EXPECT_EQ(edits.AddValve(), 1u);
    edits.DeleteValve(0);
    EXPECT_EQ(data.Valves.size(), 1u);
    EXPECT_TRUE(data.Modified);
}

TEST(PAConfigLogic, MonitorCells)
{
    TPATankMonitor t;
    // A row without readings gives eight empty cells, not zeros.
    EXPECT_EQ(PATankMonitorCells(t), std::vector<std::string>(8));
    t.Level[0] = 2048;
    t.Fault[1] = 1;
    const auto cells = PATankMonitorCells(t);
    // The cells must match the captions one for one, and the assertion also guards the indexing
    // that follows.
    ASSERT_EQ(cells.size(), PATankMonitorCaptions().size());
    EXPECT_EQ(cells[0], rtl::Format("%.1f", {2048.0}));
    EXPECT_EQ(cells[7], "1");
    TPAValveMonitor v;
    // A contact known to be open at 0 is shown as "0", while the contacts without a reading stay
    // blank.
    v.Closed = 0;
    EXPECT_EQ(PAValveMonitorCells(v), (std::vector<std::string>{"", "0", ""}));
}

// The test server takes its rows from the edited data but its line settings from the form's
// fields, so values not yet stored can be tried.
TEST(PAConfigLogic, DeviceServerFromTheRows)
{
    devices::TPAData data;
    devices::TPATankRow tank;
    tank.Number = 4;
    tank.LM1LevelRegAddr = 10;
    tank.LM2DensRegAddr = 12;
    tank.LM2FaultRegAddr = 3;
    tank.TemprValueRegAddr = 40;
    tank.TemprFaultRegAddr = 41;
    data.Tanks = {tank};
    devices::TPAValveRow valve;
    valve.Number = 8;
    valve.OpenedRegAddr = 20;
    valve.ClosedRegAddr = 21;
    valve.FaultRegAddr = 22;
    data.Valves = {valve};
    TPAConnectionFields f;
    f.ComOrIP = "COM7";
    // Not a number, so the server gets 9600, the same fallback as when the form is stored.
    f.Baud = "x";
    f.Address = 3;
    f.DataFormat = 1;
    f.ResponseTimeout = 250;
    const auto server = PAMakeDeviceServer(data, f);
    EXPECT_EQ(server->ComOrIP, "COM7");
    EXPECT_EQ(server->BaudRate, 9600);
    EXPECT_EQ(server->Address, 3);
    EXPECT_EQ(server->DataFormat, 1);
    EXPECT_EQ(server->ResponseTimeout, 250);
    const auto tanks = server->Tanks();
    ASSERT_EQ(tanks.size(), 1u);
    EXPECT_EQ(tanks[0].TankNo, 4);
    EXPECT_EQ(tanks[0].Lm[0].LevelReg, 10);
    // The second meter sits at element 1 but keeps index 2, and it carries its tank's number,
    // which is how its records find their row in the monitor.
    EXPECT_EQ(tanks[0].Lm[1].Index, 2);
    EXPECT_EQ(tanks[0].Lm[1].TankNo, 4);
    EXPECT_EQ(tanks[0].Lm[1].DensityReg, 12);
    EXPECT_EQ(tanks[0].Lm[1].FaultReg, 3);
    // The test server reads no temperature.
    EXPECT_EQ(tanks[0].TemperatureReg, 0);
    EXPECT_EQ(tanks[0].TemperatureFaultReg, 0);
    const auto valves = server->Valves();
    ASSERT_EQ(valves.size(), 1u);
    EXPECT_EQ(valves[0].OpenedReg, 20);
    EXPECT_EQ(valves[0].ClosedReg, 21);
    EXPECT_EQ(valves[0].FaultReg, 22);
}

// Runs the whole path: the slave's registers are polled by the server, the changes pass through
// the dispatcher to the main thread, fill the monitor and are announced through the callback.
TEST(PAConfigLogic, DeviceTestOnTheLine)
{
    rtl::testing::ScopedDispatcher dispatcher;
    serial::TModbusSlaveSimulator slave;
    os::testing::ComTable table("pa_device_test", 46, slave.SlavePath());
    // 0x45000000 has the exponent field 138; less the bias of 127 that is 11, and 2 to the 11th is
    // 2048.
    slave.SetInputRegister(100, 0x4500);  // 2048.0 in format 3
    slave.SetInputRegister(101, 0x0000);
    slave.SetInputRegister(110, 0x3F40);  // 0.75
    slave.SetInputRegister(111, 0x0000);
    slave.SetInputRegister(120, 0x447A);  // 1000.0
    slave.SetInputRegister(121, 0x0000);
    slave.SetDiscreteInput(30, true);
    devices::TPAData data;
    data.Tanks.resize(2);
    data.Tanks[0].Number = 1;
    data.Tanks[0].LM1LevelRegAddr = 100;
    data.Tanks[0].LM1DensRegAddr = 110;
    data.Tanks[1].Number = 2;
    data.Tanks[1].LM1LevelRegAddr = 120;
    data.Valves.resize(1);
    data.Valves[0].Number = 7;
    data.Valves[0].OpenedRegAddr = 30;
    TPAConnectionFields f;
    f.ComOrIP = "COM47";
    f.Baud = "9600";
    f.DataBits = 8;
    f.Address = 1;
    f.ResponseTimeout = 300;
    f.InterbyteTimeout = 5;
    f.DataFormat = 3;
    // Declared before the test object, so the vector its callback writes to is still there when
    // the test is destroyed.
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    TPADeviceTest test;
    // Set before Start, so the first changes are already reported.
    test.changed = [&](std::int32_t kind, std::int32_t number) { seen.emplace_back(kind, number); };
    test.Start(data, f);
    EXPECT_TRUE(test.Running());
    // Records arrive at their own pace, so the dispatcher is run until all four readings are in,
    // for at most ten seconds. The condition asks whether a cell has a value, not whether the
    // value differs from zero.
    const bool shown = dispatcher->WaitUntil(
        [&] {
            const auto* t1 = test.Monitor().Tank(1);
            const auto* t2 = test.Monitor().Tank(2);
            const auto* v = test.Monitor().Valve(7);
            return t1 && t1->Level[0] && t1->Density[0] && t2 && t2->Level[0] && v && v->Opened;
        },
        10000);
    // Asserted because the lines below dereference rows and cells that would be missing after a
    // timeout.
    ASSERT_TRUE(shown);
    EXPECT_EQ(*test.Monitor().Tank(1)->Level[0], 2048.0);
    EXPECT_EQ(*test.Monitor().Tank(1)->Density[0], 0.75);
    EXPECT_EQ(*test.Monitor().Tank(2)->Level[0], 1000.0);
    EXPECT_EQ(*test.Monitor().Valve(7)->Opened, 1);
    // Number 7 belongs to the valve alone, so the pair shows that its change was announced and not
    // just stored.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(300, 7)), seen.end());
    // Stopped from the main thread while records may still be queued: the
    // server ends, and what it left queued is dropped.
    test.Stop();
    EXPECT_FALSE(test.Running());
    // Counted after Stop and compared after the queue has been run: a record delivered late would
    // make the vector grow.
    const std::size_t before = seen.size();
    dispatcher->ProcessPending();
    EXPECT_EQ(seen.size(), before);
}

TEST(PAConfigLogic, GraphicsTestStates)
{
    struct Case {
        std::int32_t position, state;
    };
    // The positions sit on both sides of each boundary: 0 gives state 1, 1 to 89 give 3, 90 to 94
    // give 4, 95 to 99 give 5 and the full 100 gives 2. The level grows by 30 a step, reaching
    // 3000 at 100, and the fill runs from 0 to 1.
    const Case cases[] = {{0, 1}, {1, 3}, {50, 3}, {89, 3}, {90, 4}, {94, 4}, {95, 5}, {99, 5}, {100, 2}};
    for (const Case& c : cases) {
        const TPATankTestState s = PATankTestState(c.position, true, false, false);
        EXPECT_EQ(s.Side1.State, c.state) << c.position;
        EXPECT_EQ(s.Side1.Level, float(c.position) * 30.0f) << c.position;
        EXPECT_EQ(s.Side2.Level, s.Side1.Level);
        EXPECT_FLOAT_EQ(s.Fill, float(c.position) / 100.0f);
    }
    // The densities are still calculated when they are marked as absent, so a caller has to look
    // at DensityPresent and not at the number. The temperature's state at 50 is 3, as for the
    // level.
    const TPATankTestState half = PATankTestState(50, false, true, true);
    EXPECT_FALSE(half.Side1.DensityPresent);
    EXPECT_FLOAT_EQ(half.Side1.Density, 0.825f);
    EXPECT_FLOAT_EQ(half.Side2.Density, 0.89f);
    EXPECT_EQ(half.Side1.Flag, 1);
    EXPECT_TRUE(half.Temperature.Present);
    EXPECT_EQ(half.Temperature.State, 3);
    EXPECT_FALSE(PATankTestState(50, true, false, false).Temperature.Present);

    struct Valve {
        bool link, fault, opened, closed;
        std::int32_t state;
    };
    // The conditions are ranked. Without a link the state is 1 whatever else is set; a fault gives
    // 2 even with the valve opened; both contacts together give 5. After these, closed gives 3 and
    // neither contact gives 4.
    const Valve valves[] = {{false, true, true, true, 1}, {true, true, true, false, 2}, {true, false, true, true, 5},
                            {true, false, false, true, 3}, {true, false, false, false, 4}};
    for (const Valve& v : valves)
        EXPECT_EQ(PAValveTestState(v.link, v.fault, v.opened, v.closed), v.state);
}

}  // namespace
}  // namespace configurator
