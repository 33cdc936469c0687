// The RTU codec against literal frames, its malformed-input table, and the
// read answers checked against their requests.
#include "devices/serial/modbus_pdu.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace serial {
namespace {

using ByteVector = std::vector<std::uint8_t>;

TEST(ModbusCodec, LiteralFrames)
{
    struct Case {
        const char* name;
        std::uint8_t address;
        TModbusPDU pdu;
        ByteVector frame;
    };
    const Case cases[] = {
        {"read input registers 0..1", 1, TModbusPDU::ReadRequest(4, 0, 2), {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0x71, 0xCB}},
        {"read discrete inputs 0x13 x 0x25 of slave 0x11", 0x11, TModbusPDU::ReadRequest(2, 0x13, 0x25),
         {0x11, 0x02, 0x00, 0x13, 0x00, 0x25, 0x4A, 0x84}},
        {"read holding registers 0..9", 1, TModbusPDU::ReadRequest(3, 0, 10), {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeRtuFrame(c.address, c.pdu), c.frame) << c.name;
        std::uint8_t address = 0;
        TModbusPDU decoded;
        ASSERT_EQ(DecodeRtuFrame(c.frame.data(), c.frame.size(), address, decoded), TRtuDecode::Ok) << c.name;
        EXPECT_EQ(address, c.address) << c.name;
        EXPECT_EQ(decoded.Bytes(), c.pdu.Bytes()) << c.name;
    }
}

TEST(ModbusCodec, MalformedFrames)
{
    struct Case {
        const char* name;
        ByteVector frame;
        TRtuDecode expected;
    };
    const Case cases[] = {
        {"empty", {}, TRtuDecode::Short},
        {"two bytes", {0x01, 0x04}, TRtuDecode::Short},
        {"CRC of zero-length PDU wrong", {0x01, 0x00, 0x00}, TRtuDecode::BadCrc},
        {"address and its CRC, no function (data would run backwards)", {0x01, 0x7E, 0x80}, TRtuDecode::Short},
        {"address 0x11 and its CRC, no function", {0x11, 0x7F, 0x4C}, TRtuDecode::Short},
        {"last CRC byte changed", {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0x71, 0xCA}, TRtuDecode::BadCrc},
        {"CRC bytes swapped", {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0xCB, 0x71}, TRtuDecode::BadCrc},
        {"data byte changed", {0x01, 0x04, 0x00, 0x01, 0x00, 0x02, 0x71, 0xCB}, TRtuDecode::BadCrc},
        {"257 bytes", ByteVector(257, 0), TRtuDecode::TooLong},
    };
    for (const Case& c : cases) {
        std::uint8_t address = 0x77;
        TModbusPDU pdu;
        pdu.Function = 0x55;
        EXPECT_EQ(DecodeRtuFrame(c.frame.data(), c.frame.size(), address, pdu), c.expected) << c.name;
        EXPECT_EQ(address, 0x77) << c.name << ": address touched";
        EXPECT_EQ(pdu.Function, 0x55) << c.name << ": PDU touched";
    }
}

TModbusPDU Pdu(std::uint8_t function, ByteVector data)
{
    TModbusPDU pdu;
    pdu.Function = function;
    pdu.Data = std::move(data);
    return pdu;
}

TEST(ModbusCodec, ReadAnswersFillTheSet)
{
    TModbusRegSet set;
    ParseReadResponse(TModbusPDU::ReadRequest(4, 100, 3), Pdu(4, {6, 0x12, 0x34, 0x00, 0x01, 0xFF, 0xFE}), set);
    EXPECT_EQ(set.FirstReg(), 100);
    EXPECT_EQ(set.Count(), 3);
    EXPECT_EQ(set.GetValueAt(100), 0x1234);
    EXPECT_EQ(set.GetValueAt(101), 1);
    EXPECT_EQ(set.GetValueAt(102), 0xFFFE);
    EXPECT_THROW(set.GetValueAt(99), EModbusRegSetError);
    EXPECT_THROW(set.GetValueAt(103), EModbusRegSetError);

    ParseReadResponse(TModbusPDU::ReadRequest(2, 10, 10), Pdu(2, {2, 0b10000101, 0b10}), set);
    const int expected[10] = {1, 0, 1, 0, 0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(set.GetValueAt(10 + i), expected[i]) << "input " << 10 + i;
}

TEST(ModbusCodec, AnswersThatDoNotFitTheRequest)
{
    struct Case {
        const char* name;
        TModbusPDU request;
        TModbusPDU answer;
        bool exceptionAnswer;
    };
    const Case cases[] = {
        {"exception answer", TModbusPDU::ReadRequest(4, 0, 2), Pdu(0x84, {0x02}), true},
        {"exception answer without code", TModbusPDU::ReadRequest(4, 0, 2), Pdu(0x84, {}), false},
        {"other function", TModbusPDU::ReadRequest(4, 0, 2), Pdu(3, {4, 0, 0, 0, 0}), false},
        {"byte count too small", TModbusPDU::ReadRequest(4, 0, 2), Pdu(4, {2, 0, 0}), false},
        {"byte count lies", TModbusPDU::ReadRequest(4, 0, 2), Pdu(4, {4, 0, 0}), false},
        {"no data at all", TModbusPDU::ReadRequest(4, 0, 2), Pdu(4, {}), false},
        {"extra byte", TModbusPDU::ReadRequest(4, 0, 1), Pdu(4, {2, 0, 0, 0}), false},
        {"inputs: byte count for 9 inputs is 2", TModbusPDU::ReadRequest(2, 0, 9), Pdu(2, {1, 0xFF}), false},
    };
    for (const Case& c : cases) {
        TModbusRegSet set;
        set.SetFirstReg(7);
        set.SetCount(1);
        try {
            ParseReadResponse(c.request, c.answer, set);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EModbusExceptionResponse& e) {
            EXPECT_TRUE(c.exceptionAnswer) << c.name;
            EXPECT_EQ(e.ExceptionCode(), 2) << c.name;
        } catch (const EModbusConnectionError& e) {
            EXPECT_FALSE(c.exceptionAnswer) << c.name << ": " << e.what();
        }
        EXPECT_EQ(set.FirstReg(), 7) << c.name << ": set changed";
    }
}

TModbusRegSet Registers(std::uint16_t first, std::initializer_list<std::uint16_t> values)
{
    TModbusRegSet set;
    set.SetFirstReg(first);
    set.SetCount(static_cast<std::uint16_t>(values.size()));
    std::int32_t i = 0;
    for (std::uint16_t v : values) set.SetValue(i++, v);
    return set;
}

TEST(ModbusCodec, WriteAndReportRequestsOnTheWire)
{
    struct Case {
        const char* name;
        TModbusPDU pdu;
        ByteVector frame;
    };
    const Case cases[] = {
        {"write single register 271 = 0x0010", TModbusPDU::WriteSingleRequest(271, 0x0010),
         {0x01, 0x06, 0x01, 0x0F, 0x00, 0x10, 0xB9, 0xF9}},
        {"write 0x3030 0x3030 0x3030 0x3132 from 302", WriteMultipleRequest(Registers(302, {0x3030, 0x3030, 0x3030, 0x3132})),
         {0x01, 0x10, 0x01, 0x2E, 0x00, 0x04, 0x08, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x32, 0x31, 0x3A}},
        {"write two registers from 304", WriteMultipleRequest(Registers(304, {0x3030, 0x3132})),
         {0x01, 0x10, 0x01, 0x30, 0x00, 0x02, 0x04, 0x30, 0x30, 0x31, 0x32, 0x66, 0x61}},
        {"report slave id", TModbusPDU::ReportSlaveIdRequest(), {0x01, 0x11, 0xC0, 0x2C}},
        {"read holding registers 269..271", TModbusPDU::ReadRequest(kModbusReadHoldingRegisters, 269, 3),
         {0x01, 0x03, 0x01, 0x0D, 0x00, 0x03, 0x95, 0xF4}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeRtuFrame(1, c.pdu), c.frame) << c.name;
}

TEST(ModbusCodec, WriteOfNoOrTooManyRegistersIsRefused)
{
    TModbusRegSet none;
    none.SetFirstReg(10);
    EXPECT_THROW(WriteMultipleRequest(none), EModbusInvalidArgumentError);
    // A set of more than 123 registers cannot be made at all.
    TModbusRegSet many;
    EXPECT_THROW(many.SetCount(kModbusMaxWriteCount + 1), EModbusInvalidArgumentError);
    many.SetCount(kModbusMaxWriteCount);
    EXPECT_EQ(WriteMultipleRequest(many).Data.size(), 5u + 2 * kModbusMaxWriteCount);
}

TEST(ModbusCodec, WriteAnswersMustEchoTheRequest)
{
    const TModbusPDU single = TModbusPDU::WriteSingleRequest(271, 0x0010);
    const TModbusPDU multiple = WriteMultipleRequest(Registers(302, {1, 2, 3, 4}));
    struct Case {
        const char* name;
        const TModbusPDU& request;
        TModbusPDU answer;
        int outcome;  // 0 accepted, 1 exception answer, 2 bad answer
    };
    const Case cases[] = {
        {"single: the echo", single, Pdu(6, {0x01, 0x0F, 0x00, 0x10}), 0},
        {"multiple: first and count", multiple, Pdu(16, {0x01, 0x2E, 0x00, 0x04}), 0},
        {"single: exception answer", single, Pdu(0x86, {0x02}), 1},
        {"multiple: exception answer", multiple, Pdu(0x90, {0x04}), 1},
        {"single: another value", single, Pdu(6, {0x01, 0x0F, 0x00, 0x11}), 2},
        {"single: another register", single, Pdu(6, {0x02, 0x0F, 0x00, 0x10}), 2},
        {"single: short echo", single, Pdu(6, {0x01, 0x0F, 0x00}), 2},
        {"single: extra byte", single, Pdu(6, {0x01, 0x0F, 0x00, 0x10, 0x00}), 2},
        {"multiple: another count", multiple, Pdu(16, {0x01, 0x2E, 0x00, 0x03}), 2},
        {"multiple: no data", multiple, Pdu(16, {}), 2},
        {"multiple: answered as a single write", multiple, Pdu(6, {0x01, 0x2E, 0x00, 0x04}), 2},
        {"exception answer without its code", single, Pdu(0x86, {}), 2},
    };
    for (const Case& c : cases) {
        int outcome = 0;
        try {
            ParseWriteResponse(c.request, c.answer);
        } catch (const EModbusExceptionResponse&) {
            outcome = 1;
        } catch (const EModbusConnectionError&) {
            outcome = 2;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
    }
}

TEST(ModbusCodec, SlaveIdReport)
{
    TModbusSlaveIdReport report;
    ParseSlaveIdResponse(Pdu(17, {6, 0x31, 0xFF, 0x01, 0x02, 0x00, 0x07}), report);
    EXPECT_EQ(report.SlaveId, 0x31);
    EXPECT_EQ(report.RunIndicator, 0xFF);
    EXPECT_EQ(report.ReadWord(0), 0x0102);
    EXPECT_EQ(report.ReadWord(2), 0x0007);
    EXPECT_EQ(report.ReadData(1, 3), (ByteVector{0x02, 0x00, 0x07}));
    EXPECT_THROW(report.ReadWord(3), EModbusConnectionError);
    EXPECT_THROW(report.ReadData(5, 0), EModbusConnectionError);
    EXPECT_THROW(report.ReadData(1, SIZE_MAX), EModbusConnectionError);
}

TEST(ModbusCodec, SlaveIdAnswersThatDoNotFit)
{
    struct Case {
        const char* name;
        TModbusPDU answer;
        bool exceptionAnswer;
    };
    const Case cases[] = {
        {"exception answer", Pdu(0x91, {0x01}), true},
        {"no byte count", Pdu(17, {}), false},
        {"byte count larger than the data", Pdu(17, {7, 0x31, 0xFF, 0x01, 0x02, 0x00, 0x07}), false},
        {"byte count smaller than the data", Pdu(17, {5, 0x31, 0xFF, 0x01, 0x02, 0x00, 0x07}), false},
        {"slave id without run indicator", Pdu(17, {1, 0x31}), false},
        {"nothing reported", Pdu(17, {0}), false},
        {"another function", Pdu(3, {2, 0x31, 0xFF}), false},
    };
    for (const Case& c : cases) {
        TModbusSlaveIdReport report;
        report.SlaveId = 0x77;
        try {
            ParseSlaveIdResponse(c.answer, report);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EModbusExceptionResponse& e) {
            EXPECT_TRUE(c.exceptionAnswer) << c.name;
            EXPECT_EQ(e.Function(), kModbusReportSlaveId) << c.name;
        } catch (const EModbusConnectionError& e) {
            EXPECT_FALSE(c.exceptionAnswer) << c.name << ": " << e.what();
        }
        EXPECT_EQ(report.SlaveId, 0x77) << c.name << ": report changed";
    }
}

TEST(ModbusCodec, HoldingRegisterAnswerFillsTheSet)
{
    TModbusRegSet set;
    ParseReadResponse(TModbusPDU::ReadRequest(kModbusReadHoldingRegisters, 269, 3),
                      Pdu(3, {6, 0x00, 0x10, 0x30, 0x00, 0x00, 0x20}), set);
    EXPECT_EQ(set.GetValue(0), 0x0010);
    EXPECT_EQ(set.GetValue(1), 0x3000);
    EXPECT_EQ(set.GetValue(2), 0x0020);
    EXPECT_THROW(set.GetValue(3), EModbusRegSetError);
    EXPECT_THROW(set.GetValue(-1), EModbusRegSetError);
}

}  // namespace

TEST(ModbusRegSet, BoundsAndTheirTexts)
{
    auto error = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const EModbusInvalidArgumentError& e) {
            return std::string("argument: ") + e.what();
        } catch (const EModbusRegSetError& e) {
            return std::string("set: ") + e.what();
        }
        return "none";
    };
    TModbusRegSet set;
    set.SetFirstReg(100);
    set.SetCount(2);
    set.SetValue(0, 7);
    set.SetValue(1, 8);
    // Enlarged, the old values stay and the new ones are 0.
    set.SetCount(4);
    EXPECT_EQ(set.GetValue(0), 7);
    EXPECT_EQ(set.GetValue(1), 8);
    EXPECT_EQ(set.GetValue(2), 0);
    EXPECT_EQ(set.GetValue(3), 0);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string error;
    };
    const Case cases[] = {
        {"count 0", [&] { set.SetCount(0); }, "argument: Cant't set new reg count: Invalid value (0)"},
        {"count 124", [&] { set.SetCount(124); }, "argument: Cant't set new reg count: Invalid value (124)"},
        {"count 123", [&] { set.SetCount(123); }, "none"},
        {"last register beyond 65535",
         [&] {
             set.SetFirstReg(65535);
             set.SetCount(2);
         },
         "argument: Can't set reg count (2): Last reg number (65536) exceeds 65535"},
        {"index past the end",
         [&] {
             set.SetFirstReg(100);
             set.SetCount(4);
             set.GetValue(4);
         },
         "set: Can't get reg value: Register index (4) is out of bounds (4)"},
        {"index below 0", [&] { set.GetValue(-1); }, "set: Can't get reg value: Register index (-1) is out of bounds (4)"},
        {"address first + count", [&] { set.GetValueAt(104); },
         "set: Can't get reg value: Register address (104) is out of bounds (100..103)"},
        {"setting past the end", [&] { set.SetValue(9, 5); },
         "set: Can't set reg value (5): Register index (9) is out of bounds (4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error(c.call), c.error);
    }
    // A failed count leaves the set as it was.
    EXPECT_EQ(set.Count(), 4);
}

}  // namespace serial
