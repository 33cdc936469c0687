// The RTU transport against the slave simulator on a pseudo-terminal:
// requests on the wire, derived timing, the link errors, retries, the echo
// check with RTS, and exception answers.
#include "devices/serial/modbus_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "devices/serial/tests/modbus_test_support.h"

namespace serial {
namespace {

constexpr int kCom = 40;

class ModbusLine : public ::testing::Test {
protected:
    ModbusLine() : table_("modbus_connection", kCom, slave.SlavePath())
    {
        port.SetBaudRate(9600);
        port.Open(kCom);
        connection.AnswerTimeout = 300;
    }
    ~ModbusLine() override { port.Close(); }

    TModbusSlaveSimulator slave;
    testing::ComTable table_;
    core::TComPort port;
    TModbusSerialConnection connection{&port, 1};
};

TEST_F(ModbusLine, RequestBytesOnTheWireAndRegistersBack)
{
    slave.SetInputRegister(0, 0x3F80);
    slave.SetInputRegister(1, 0x0001);
    TModbusRegSet set;
    set.SetFirstReg(0);
    set.SetCount(2);
    connection.ReadInputRegisters(set);
    ASSERT_EQ(slave.RequestCount(), 1);
    EXPECT_EQ(slave.Requests()[0], testing::Bytes({0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0x71, 0xCB}));
    EXPECT_EQ(set.GetValueAt(0), 0x3F80);
    EXPECT_EQ(set.GetValueAt(1), 0x0001);

    slave.SetDiscreteInput(21, true);
    set.SetFirstReg(20);
    set.SetCount(3);
    connection.ReadDiscreteInputs(set);
    EXPECT_EQ(set.GetValueAt(20), 0);
    EXPECT_EQ(set.GetValueAt(21), 1);
    EXPECT_EQ(set.GetValueAt(22), 0);
}

TEST(ModbusTiming, DerivedFromTheBaudRate)
{
    struct Case {
        const char* name;
        int baud;
        std::int64_t char15Micros, char35Micros;
        int interCharMs, gapMs;
    };
    const Case cases[] = {
        {"1200 baud", 1200, 13750, 32083, 14, 32},
        {"9600 baud", 9600, 1719, 4010, 2, 4},
        {"19200 baud (still derived)", 19200, 859, 2005, 1, 2},
        {"38400 baud (fixed)", 38400, 750, 1750, 1, 2},
        {"115200 baud (fixed)", 115200, 750, 1750, 1, 2},
    };
    for (const Case& c : cases) {
        core::TComPort port;
        port.SetBaudRate(c.baud);
        TModbusSerialConnection connection(&port, 1);
        EXPECT_EQ(connection.CharTime15Micros(), c.char15Micros) << c.name;
        EXPECT_EQ(connection.CharTime35Micros(), c.char35Micros) << c.name;
        EXPECT_EQ(connection.InterCharTimeoutMs(), c.interCharMs) << c.name;
        EXPECT_EQ(connection.InterFrameGapMs(), c.gapMs) << c.name;
        EXPECT_EQ(connection.AnswerTimeoutMs(), 200) << c.name;
    }
    core::TComPort port;
    port.SetBaudRate(9600);
    TModbusSerialConnection configured(&port, 1);
    configured.InterCharTimeout = 100;
    configured.InterFrameGap = 7;
    configured.AnswerTimeout = 1000;
    EXPECT_EQ(configured.InterCharTimeoutMs(), 100);
    EXPECT_EQ(configured.InterFrameGapMs(), 7);
    EXPECT_EQ(configured.AnswerTimeoutMs(), 1000);
    TModbusSerialConnection withoutPort(nullptr, 1);
    EXPECT_EQ(withoutPort.CharTime15Micros(), 13750);
}

TEST_F(ModbusLine, LinkErrorsAndRetries)
{
    struct Case {
        const char* name;
        TModbusSlaveSimulator::Fault fault;
        int faultCount;
        int retries;
        const char* error;  // nullptr: the read succeeds
        int requests;
    };
    using F = TModbusSlaveSimulator::Fault;
    const Case cases[] = {
        {"two-byte answer", F::TwoBytes, 1, 0, "Приняты не все байты ответа (2 байт)", 1},
        {"bad CRC, retries 0: one attempt", F::BadCrc, -1, 0, "Несоответствие контрольной суммы", 1},
        {"bad CRC, retries 2: three attempts", F::BadCrc, -1, 2, "Несоответствие контрольной суммы", 3},
        {"bad CRC once, retries 1: second attempt wins", F::BadCrc, 1, 1, nullptr, 2},
        {"silence", F::Silent, 1, 0, "Истек таймаут ожидания ответа", 1},
    };
    for (const Case& c : cases) {
        slave.SetFault(c.fault, c.faultCount);
        connection.Retries = c.retries;
        const int before = slave.RequestCount();
        TModbusRegSet set;
        set.SetFirstReg(0);
        set.SetCount(2);
        try {
            connection.ReadInputRegisters(set);
            EXPECT_EQ(c.error, nullptr) << c.name << ": succeeded";
        } catch (const EModbusLinkError& e) {
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(slave.RequestCount() - before, c.requests) << c.name;
        slave.SetFault(F::None);
    }
}

TEST_F(ModbusLine, ExceptionAnswerIsNotRetried)
{
    slave.SetFault(TModbusSlaveSimulator::Fault::ExceptionCode, -1, 2);
    connection.Retries = 3;
    TModbusRegSet set;
    set.SetFirstReg(0);
    set.SetCount(2);
    try {
        connection.ReadInputRegisters(set);
        ADD_FAILURE() << "exception answer accepted";
    } catch (const EModbusExceptionResponse& e) {
        EXPECT_EQ(e.ExceptionCode(), 2);
        EXPECT_EQ(e.Function(), 4);
    }
    EXPECT_EQ(slave.RequestCount(), 1);
}

TEST_F(ModbusLine, EchoCheckRaisesRtsAndAlwaysDropsIt)
{
    struct Case {
        const char* name;
        int corruptAt;
        const char* error;
    };
    const Case cases[] = {
        {"clean echo", -1, nullptr},
        {"echo with byte 3 changed", 3, "Несовпадение зеркала (коллизия на линии)"},
    };
    port.SetHasMirror(true);
    // The simulator's thread echoes, not the adapter: on a busy machine it
    // may come later than the line's own time.
    connection.EchoTimeoutMs = 5000;
    for (const Case& c : cases) {
        testing::ModemLinesScope modem;
        slave.SetEcho(true, c.corruptAt);
        TModbusRegSet set;
        set.SetFirstReg(0);
        set.SetCount(2);
        try {
            connection.ReadInputRegisters(set);
            EXPECT_EQ(c.error, nullptr) << c.name;
        } catch (const EModbusLinkError& e) {
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
        const auto events = modem.lines->Events();
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0].function, os::SerialEscape::SetRts) << c.name;
        EXPECT_EQ(events[1].function, os::SerialEscape::ClrRts) << c.name;
        // The line settles 1.5 ms after RTS rises before the frame goes.
        EXPECT_GE(events[1].nanos - events[0].nanos, 1500000) << c.name;
    }
}

TEST_F(ModbusLine, WritesReachTheSlaveAndReadBack)
{
    connection.WriteSingleRegister(271, 0x0010);
    TModbusRegSet dose;
    dose.SetFirstReg(302);
    dose.SetCount(4);
    const std::uint16_t digits[4] = {0x3030, 0x3030, 0x3030, 0x3132};
    for (int i = 0; i < 4; ++i) dose.SetValue(i, digits[i]);
    connection.WriteMultipleRegisters(dose);
    slave.SetSlaveIdReport({0x31, 0xFF, {0x00, 0x01, 0x00, 0x07}});
    TModbusSlaveIdReport report;
    connection.ReportSlaveId(report);

    const auto requests = slave.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], testing::Bytes({0x01, 0x06, 0x01, 0x0F, 0x00, 0x10, 0xB9, 0xF9}));
    EXPECT_EQ(requests[2], testing::Bytes({0x01, 0x11, 0xC0, 0x2C}));
    EXPECT_EQ(slave.HoldingRegister(271), 0x0010);
    TModbusRegSet back;
    back.SetFirstReg(302);
    back.SetCount(4);
    connection.ReadHoldingRegisters(back);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.GetValue(i), digits[i]) << "register " << 302 + i;
    EXPECT_EQ(report.SlaveId, 0x31);
    EXPECT_EQ(report.ReadWord(0), 0x0001);
    EXPECT_EQ(report.ReadWord(2), 0x0007);
}

TEST_F(ModbusLine, RefusedWriteRaisesItsExceptionCode)
{
    slave.SetFault(TModbusSlaveSimulator::Fault::ExceptionCode, 1, 4);
    try {
        connection.WriteSingleRegister(271, 0x0020);
        ADD_FAILURE() << "refused write accepted";
    } catch (const EModbusExceptionResponse& e) {
        EXPECT_EQ(e.Function(), kModbusWriteSingleRegister);
        EXPECT_EQ(e.ExceptionCode(), 4);
    }
    EXPECT_EQ(slave.HoldingRegister(271), 0);
}

TEST(ModbusAnswerAddress, AnotherSlavesAnswerIsALinkError)
{
    struct Case {
        const char* name;
        std::string answer;
        const char* error;  // nullptr: taken
    };
    // Read of one input register at 0; both answers sealed with a good CRC.
    const Case cases[] = {
        {"our slave", testing::Bytes({0x01, 0x04, 0x02, 0x12, 0x34, 0xB4, 0x47}), nullptr},
        {"slave 2 on the same line", testing::Bytes({0x02, 0x04, 0x02, 0x12, 0x34, 0xF0, 0x47}),
         "Ответ от другого адреса (02)"},
    };
    for (const Case& c : cases) {
        testing::ScriptChannel line(c.answer);
        TModbusSerialConnection connection(&line, 1);
        connection.InterFrameGap = 1;
        TModbusRegSet set;
        set.SetFirstReg(0);
        set.SetCount(1);
        try {
            connection.ReadInputRegisters(set);
            EXPECT_EQ(c.error, nullptr) << c.name << ": taken";
            EXPECT_EQ(set.GetValue(0), 0x1234) << c.name;
        } catch (const EModbusLinkError& e) {
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST_F(ModbusLine, NestedLockKeepsThePortUntilTheLastUnlock)
{
    connection.Lock();
    connection.Lock();
    connection.Unlock();
    TModbusRegSet set;
    set.SetFirstReg(0);
    set.SetCount(1);
    connection.ReadInputRegisters(set);
    connection.Unlock();
    EXPECT_EQ(slave.RequestCount(), 1);
}


TEST_F(ModbusLine, ExecuteNotesTheLastExchange)
{
    TModbusRegSet set;
    set.SetFirstReg(0);
    set.SetCount(2);
    connection.ReadHoldingRegisters(set);
    EXPECT_EQ(connection.LastFunction(), kModbusReadHoldingRegisters);
    EXPECT_FALSE(connection.ExceptionReceived());
    // 0x83 0x02 to function 3.
    slave.SetFault(TModbusSlaveSimulator::Fault::ExceptionCode, -1, 2);
    try {
        connection.ReadHoldingRegisters(set);
        ADD_FAILURE() << "exception answer accepted";
    } catch (const EModbusExceptionResponse& e) {
        EXPECT_STREQ(e.what(), "Не удалось выполнить запрос 03. Код ошибки: 02");
    }
    EXPECT_TRUE(connection.ExceptionReceived());
    EXPECT_EQ(connection.LastExceptionCode(), 2);
    EXPECT_EQ(connection.LastFunction(), 3);
    // The lock was given back: another thread's exchange is not held up.
    slave.SetFault(TModbusSlaveSimulator::Fault::None, -1, 0);
    std::thread other([&] { connection.ReadHoldingRegisters(set); });
    other.join();
    EXPECT_FALSE(connection.ExceptionReceived());
}

TEST_F(ModbusLine, WritingMoreThan122RegistersIsRefusedUnsent)
{
    TModbusRegSet set;
    set.SetFirstReg(10);
    set.SetCount(123);
    try {
        connection.WriteMultipleRegisters(set);
        ADD_FAILURE() << "123 registers written";
    } catch (const EModbusInvalidArgumentError& e) {
        EXPECT_STREQ(e.what(), "Can't write regs: Invalid reg count (123)");
    }
    EXPECT_EQ(slave.RequestCount(), 0);
    set.SetCount(122);
    connection.WriteMultipleRegisters(set);
    EXPECT_EQ(slave.RequestCount(), 1);
}

TEST(ModbusLog, FormatErrorsAreLoggedNotRaised)
{
    struct Quiet : TModbusConnection {
        void SendRequest(const TModbusPDU&) override {}
        void Transact(const TModbusPDU&, TModbusPDU&) override {}
    } c;
    std::vector<std::string> lines;
    const auto previous = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
    const int level = core::GetLogLevel();
    core::SetLogLevel(3);
    c.LogFmt(1, "value %d", {42});
    c.LogFmt(1, "value %d", {"text"});
    core::SetLogLevel(level);
    core::SetOnLogLine(previous);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("MBC"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("value 42"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Logf(value %d) error: \""), std::string::npos) << lines[1];
}


TEST_F(ModbusLine, AReadOf123RegistersFitsOneFrame)
{
    for (std::uint16_t r = 0; r < 123; ++r)
        slave.SetHoldingRegister(static_cast<std::uint16_t>(1000 + r), static_cast<std::uint16_t>(r * 3));
    TModbusRegSet set;
    set.SetFirstReg(1000);
    set.SetCount(123);
    connection.ReadHoldingRegisters(set);
    for (std::uint16_t r = 0; r < 123; ++r)
        ASSERT_EQ(set.GetValue(r), r * 3) << "register " << 1000 + r;
}

}  // namespace
}  // namespace serial
