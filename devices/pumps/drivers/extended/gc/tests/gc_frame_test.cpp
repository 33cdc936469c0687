// GC packets: pinned bytes with the nozzle-2 commands, money by the unit's
// decimal-point setting, and answers refused for their form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/gc/gc_frame.h"
#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/format_settings.h"

namespace pumps::gc {
namespace {

using pumps::testing::Bytes;

// Pins the codec against fixed values, with no port or simulator involved. Expected packets are
// written out byte by byte, some with the check byte spelled as an XOR, so the codec's own Lrc
// does not vouch for itself. The three tests share no state and cover building requests, scaling
// money and refusing answers. The tables label their rows, so a failure names the case.
TEST(GcFrameTest, PacketsCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string packet;
        std::string expected;
    };
    const Case cases[] = {
        {"status of nozzle 1", EncodePacket(5, CommandFor(1, kCmdStatus), {}), Bytes({0xAA, 0x05, 0x02, 0x82, 0xAA ^ 0x05 ^ 0x02 ^ 0x82})},
        {"status of nozzle 2 is 0xC2", EncodePacket(5, CommandFor(2, kCmdStatus), {}), Bytes({0xAA, 0x05, 0x02, 0xC2, 0x6F})},
        {"order of nozzle 2 is 0x41", EncodePacket(1, CommandFor(2, kCmdAuthorise), {3, 0xE8, 0x03, 0, 0}),
         Bytes({0xAA, 0x01, 0x07, 0x41, 0x03, 0xE8, 0x03, 0x00, 0x00, 0xAA ^ 0x01 ^ 0x07 ^ 0x41 ^ 0x03 ^ 0xE8 ^ 0x03})},
        {"error code keeps its command for nozzle 2", EncodePacket(1, CommandFor(2, kCmdError), {}),
         Bytes({0xAA, 0x01, 0x02, 0x8A, 0xAA ^ 0x01 ^ 0x02 ^ 0x8A})},
        {"decimal point keeps its command for nozzle 2", EncodePacket(1, CommandFor(2, kCmdDecimalPoint), {}),
         Bytes({0xAA, 0x01, 0x02, 0x8C, 0xAA ^ 0x01 ^ 0x02 ^ 0x8C})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.packet, c.expected) << c.what;
    struct Shift {
        std::uint8_t command, nozzle2;
    };
    // The pairs take both ends of the range 0x81 to 0x89 and the codes next to it: 0x89 moves to
    // 0xC9, while 0x8A stays although 0x8B moves again.
    const Shift shifts[] = {{0x01, 0x41}, {0x04, 0x44}, {0x0B, 0x4B}, {0x81, 0xC1}, {0x89, 0xC9}, {0x8B, 0xCB}, {0x8A, 0x8A}, {0x8C, 0x8C}, {0x8D, 0x8D}};
    for (const Shift& s : shifts) {
        EXPECT_EQ(CommandFor(2, s.command), s.nozzle2) << int(s.command);
        EXPECT_EQ(CommandFor(1, s.command), s.command) << int(s.command);
    }
    EXPECT_EQ(PacketText(Bytes({0xAA, 0x05, 0x02, 0xC2, 0x6F})), "STX:AA ID:5 LEN:2 DATA:C2 LRC:6F");
}

TEST(GcFrameTest, MoneyByTheDecimalPoint)
{
    // All expected amounts below assume two system decimals. Another setting would change the
    // units ScaleMoney starts from, so the test ends here instead of failing on each row.
    ASSERT_EQ(rtl::DefaultFormatSettings().currencyDecimals, 2);
    struct Case {
        int d;
        std::vector<std::uint8_t> price;   // 45.50
        std::vector<std::uint8_t> amount;  // 123.45
    };
    // Numbers are sent low byte first: in the first row 4550 is 0x11C6, sent as C6 11, and 1234 is
    // 0x04D2, sent as D2 04. The leading 3 of each amount is the authorisation type.
    const Case cases[] = {
        {2, {0xC6, 0x11}, {3, 0xD2, 0x04, 0, 0}},        // 4550, 1234 (one decimal, truncated)
        {1, {0xC7, 0x01}, {3, 0x7B, 0, 0, 0}},           // 455, 123
        {3, {0xBC, 0xB1}, {3, 0x39, 0x30, 0, 0}},        // 45500, 12345
        {0, {0x2D, 0x00}, {3, 0x7B, 0, 0, 0}},           // 45, 123
        {4, {0xC6, 0x11}, {3, 0x39, 0x30, 0, 0}},        // 4550, 12345
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PriceParams(rtl::Currency::FromDouble(45.50), c.d), c.price) << "D=" << c.d;
        EXPECT_EQ(OrderParams(rtl::Currency::FromDouble(123.45), c.d), c.amount) << "D=" << c.d;
    }
    // Whole currency units first, halves away from zero.
    EXPECT_EQ(ScaleMoney(rtl::Currency::FromDouble(45.505), 2), 4551);
    // 700.00 with two decimals is 70000, above the 65535 that the field can hold.
    EXPECT_THROW(PriceParams(rtl::Currency::FromDouble(700.0), 2), EGcError);
}

TEST(GcFrameTest, MalformedAnswersRefused)
{
    // The check byte works out to 0xCD. The other rows mostly vary this packet.
    const std::string good = Bytes({0xAA, 0x05, 0x02, 0x60, 0xAA ^ 0x05 ^ 0x02 ^ 0x60});
    struct Case {
        const char* what;
        std::string packet;
        TPacketResult result;
    };
    // The rows depend on the order of the checks in DecodePacket. The bad STX and foreign ID
    // packets carry a correct LRC, so nothing but the named fault can refuse them. The packets
    // with a wrong length give Short whatever their last byte is, because the length is compared
    // before the LRC.
    const Case cases[] = {
        {"ack", good, TPacketResult::Ok},
        {"empty", "", TPacketResult::Short},
        {"header only", good.substr(0, 3), TPacketResult::Short},
        {"length 0", Bytes({0xAA, 0x05, 0x00}), TPacketResult::Short},
        {"length beyond the bytes", Bytes({0xAA, 0x05, 0x09, 0x60, 0x00}), TPacketResult::Short},
        {"length 0xFF", Bytes({0xAA, 0x05, 0xFF, 0x60, 0x00}), TPacketResult::Short},
        {"bytes beyond the length", good + "x", TPacketResult::Short},
        {"bad STX", Bytes({0xAB, 0x05, 0x02, 0x60, 0xAB ^ 0x05 ^ 0x02 ^ 0x60}), TPacketResult::BadStx},
        {"foreign ID", Bytes({0xAA, 0x06, 0x02, 0x60, 0xAA ^ 0x06 ^ 0x02 ^ 0x60}), TPacketResult::ForeignId},
        {"bad LRC", Bytes({0xAA, 0x05, 0x02, 0x60, 0x00}), TPacketResult::BadLrc},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data;
        EXPECT_EQ(DecodePacket(c.packet, 5, data), c.result) << c.what;
    }
    std::vector<std::uint8_t> data;
    // The checks of IsAck and IsNak mean something only if the packet was decoded, hence the
    // assertion.
    ASSERT_EQ(DecodePacket(good, 5, data), TPacketResult::Ok);
    EXPECT_TRUE(IsAck(data));
    EXPECT_FALSE(IsNak(data));
    std::uint32_t v = 0;
    // Three bytes cannot fill a four-byte number, so the call must refuse and not return a partial
    // value.
    EXPECT_FALSE(ReadNumber({1, 2, 3}, 4, v));
    ASSERT_TRUE(ReadNumber({0x78, 0x56, 0x34, 0x12}, 4, v));
    EXPECT_EQ(v, 0x12345678u);
}

}  // namespace
}  // namespace pumps::gc
