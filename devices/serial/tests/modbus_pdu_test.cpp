// The RTU codec against literal frames, its malformed-input table, and the
// read answers checked against their requests.
#include "devices/serial/modbus_pdu.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace serial
