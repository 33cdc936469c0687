// LJ86X frames: the check with its selector, literal request bytes, the
// coded preset amount and the refusals of the answer reader.
#include <gtest/gtest.h>

#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/wdlj86x/wdlj_controller.h"
#include "devices/pumps/drivers/wdlj86x/wdlj_frame.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::wdlj {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

// The scripted port with an input clearing that drops what waits.
class ScriptPort : public pumps::testing::ScriptPort {
public:
    void ClearInputBuffer() override
    {
        char sink[256];
        while (Read(sink, sizeof sink, 0) > 0) {
        }
        ++purges;
    }
    int purges = 0;
};

template <typename F>
int CodeOf(F&& f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const core::EDriverError& e) {
        if (message != nullptr) *message = e.what();
        return e.ErrorCode();
    }
    return 0;
}

TWDFrame PollOf(char first, char second)
{
    TWDFrame f(0, '3');
    for (int i = 0; i <= 15; ++i) f.Data(i) = 'E';
    f.Data(0) = static_cast<std::uint8_t>(first);
    f.Data(1) = static_cast<std::uint8_t>(second);
    f.Data(21) = 0x50;
    f.Data(22) = '0';
    return f;
}

TEST(WdljFrameTest, CrcOfTheCheckString)
{
    const std::string text = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(text.data()), 9), 0x29B1);
}

TEST(WdljFrameTest, CheckBytesAndSelector)
{
    struct Case {
        const char* name;
        char first, second;
        int selector, crc;
    };
    const Case cases[] = {
        {"poll, all end", 'E', 'E', 0x00, 0xD47C},
        {"poll, authorisation", 'A', 'E', 0x00, 0x0870},
        // With selector 0 the CRC would end in 0x03 (ETX).
        {"CRC would hold ETX", 'B', 'U', 0x10, 0x7332},
        {"CRC would hold STX", 'D', 'T', 0x10, 0xA433},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWDFrame f = PollOf(c.first, c.second);
        f.SetCheck();
        EXPECT_EQ(f.Bytes[28], c.selector);
        EXPECT_EQ(f.Bytes[29], c.crc >> 8);
        EXPECT_EQ(f.Bytes[30], c.crc & 0xFF);
        EXPECT_TRUE(f.CheckMatches());
    }
}

TEST(WdljFrameTest, PollFrameOnTheWire)
{
    FakeLineTiming timing;
    ScriptPort port;
    TWDFrame f = PollOf('E', 'E');
    f.Send(port);
    const std::string expected = Bytes({0x02, 0x50, 0x71, 0x50, '3'}) + std::string(16, 'E') + std::string(5, ' ') +
                                 Bytes({0x50, '0', 0x00, 0xD4, 0x7C, 0x03});
    EXPECT_EQ(port.Written(), expected);
    EXPECT_EQ(f.LogLine(),
              "1>> 02 50 71 50 [ 3  E  E  E  E  E  E  E  E  E  E  E  E  E  E  E  E  __ __ __ __ __ P  0  ] 00 D4 7C 03");
}

TEST(WdljFrameTest, EchoOfTheFrame)
{
    struct Case {
        const char* name;
        bool overridden;
        std::string echo;
        int code;
    };
    TWDFrame f = PollOf('E', 'E');
    f.SetCheck();
    std::string changed = f.Wire();
    changed[10] = 'X';
    const Case cases[] = {
        {"echo as sent", false, "", 0},
        {"short echo", true, f.Wire().substr(0, 20), kErrEcho},
        {"collision", true, changed, kErrBadFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        ScriptPort port;
        port.mirror = true;
        port.echoOverridden = c.overridden;
        port.echo = c.echo;
        TWDFrame g = PollOf('E', 'E');
        EXPECT_EQ(CodeOf([&] { g.Send(port); }), c.code);
        // RTS up 1.5 ms before, down 3 ms after, also on an error.
        EXPECT_EQ(timing.busyWaits, (std::vector<std::int64_t>{1500, 3000}));
        EXPECT_EQ(port.rtsDropped, 1);
    }
}

// An answer of address index 2 with status 'D'.
TWDFrame AnswerFrame()
{
    TWDFrame a;
    a.Bytes[1] = 0x71;
    a.Bytes[2] = 0x52;
    a.Bytes[3] = 'P';
    a.Bytes[4] = '0';
    for (int i = 0; i < kDataSize; ++i) a.Data(i) = '0';
    a.Data(17) = 'D';
    a.SetCheck();
    return a;
}

TEST(WdljFrameTest, MalformedAnswersAreRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        const char* text;
    };
    const std::string good = AnswerFrame().Wire();
    std::string noEtx = good;
    noEtx[31] = 0x04;
    std::string no71 = good;
    no71[1] = 0x70;
    std::string foreign = good;
    foreign[2] = 0x53;
    std::string badCrc = good;
    badCrc[29] = static_cast<char>(badCrc[29] ^ 0x01);
    std::string badSelector = good;
    badSelector[28] = 0x10;
    std::string testMarked = badCrc;
    testMarked[3] = 'T';
    const Case cases[] = {
        {"valid", good, 0, nullptr},
        {"noise before the frame", Bytes({0x00, 0x55, 0x7F}) + good, 0, nullptr},
        {"no ETX", noEtx, kErrBadFrame, "НЕТ ETX"},
        {"no 0x71", no71, kErrBadFrame, "НЕТ $71"},
        {"another address", foreign, kErrBadFrame, "НЕПРАВИЛЬНЫЙ АДРЕС"},
        {"wrong CRC", badCrc, kErrCrc, "ОШИБКА CRC"},
        {"wrong selector", badSelector, kErrCrc, "ОШИБКА CRC"},
        // Marked 'T': the check is not verified, as the protocol has it.
        {"marked T with any check", testMarked, 0, nullptr},
        {"short frame", good.substr(0, 20), core::kChErrNoAnswer, nullptr},
        {"silence", "", core::kChErrNoAnswer, nullptr},
        {"noise without STX", std::string(300, '\x55'), kErrBadFrame, "НЕТ STX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPort port;
        port.Inject(c.bytes);
        TWDFrame a;
        std::string message;
        EXPECT_EQ(CodeOf([&] { a.Receive(port, 2); }, &message), c.code);
        if (c.text != nullptr) {
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
        }
        if (c.code == 0) {
            EXPECT_EQ(a.Data(17), 'D');
        }
    }
}

TEST(WdljFrameTest, CodedPresetAmount)
{
    struct Case {
        std::int64_t minor;
        std::string coded;
    };
    const Case cases[] = {
        {12345, Bytes({0x41, '2', '3', '4', '5'})},
        // r = 2 sets bit 7 of the second byte.
        {200000, Bytes({0x40, '0' | 0x80, '0', '0', '0'})},
        {45500, Bytes({0x44, '5', '5', '0', '0'})},
        // r = 9 (binary 10 01): bit 6 of the second byte, bit 7 of the third.
        {999999, Bytes({0x49, '9' | 0x40, '9' | 0x80, '9', '9'})},
        // r = 255: every pair of bits set.
        {25599999, Bytes({0x49, '9' | 0xC0, '9' | 0xC0, '9' | 0xC0, '9' | 0xC0})},
        {0, Bytes({0x40, '0', '0', '0', '0'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minor);
        std::uint8_t out[5] = {};
        ASSERT_TRUE(CodeAmount(c.minor, out));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), c.coded);
        EXPECT_EQ(DecodeAmount(out), c.minor);
    }
    std::uint8_t out[5] = {};
    EXPECT_FALSE(CodeAmount(25600000, out));
    EXPECT_FALSE(CodeAmount(-1, out));
}

TEST(WdljFrameTest, AnswerFieldsThatAreNoDigitsAreRefused)
{
    struct Case {
        const char* name;
        std::uint8_t code;
        std::uint8_t volumeDigit;
        bool driverError;
    };
    const Case cases[] = {
        {"valid", '0', '1', false},
        {"volume not a digit", '0', 'x', true},
        {"answer code other than 0", '1', '1', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        ScriptPort port;
        TWDLJ86XConnection connection(2, &port);
        connection.PricesSent = true;
        TWDFrame a = AnswerFrame();
        a.Bytes[4] = c.code;
        a.Data(10) = c.volumeDigit;
        a.SetCheck();
        port.replies = {a.Wire()};
        bool driverError = false;
        bool plainError = false;
        try {
            connection.Exchange();
        } catch (const core::EDriverError&) {
            driverError = true;
        } catch (const std::exception&) {
            plainError = true;
        }
        EXPECT_EQ(driverError, c.driverError);
        EXPECT_EQ(plainError, c.code != '0');
        if (!driverError && !plainError) {
            EXPECT_EQ(connection.Volume, 10);
        }
    }
}

TEST(WdljFrameTest, PricesOnTheWireAndOneBeyondFourDigits)
{
    FakeLineTiming timing;
    pumps::testing::LogCapture log(core::kLogLevelLog);
    ScriptPort port;
    TWDLJ86XConnection connection(0, &port);
    EXPECT_TRUE(connection.SetGradePrice(1, rtl::Currency::FromDouble(48.50)));
    EXPECT_FALSE(connection.SetGradePrice(2, rtl::Currency::FromDouble(123.45))) << "refused, never cut";
    port.replies = {"", "", "", AnswerFrame().Wire()};
    try {
        connection.Exchange();
    } catch (const std::exception&) {
        // The answer is address index 2's; the frames went out all the same.
    }
    ASSERT_GE(port.writes.size(), 2u);
    const std::string price = port.writes[1];
    EXPECT_EQ(price[4], '1');
    // Grade 1 48.50; grades 2 and 3 keep the 1.00 of creation.
    EXPECT_EQ(price.substr(5, 12), "485001000100");
    EXPECT_EQ(log.Count("вне четырёх цифр"), 1);
}

TEST(WdljFrameTest, LateAnswerNeverPassesForTheNextOne)
{
    FakeLineTiming timing;
    ScriptPort port;
    TWDLJ86XConnection connection(2, &port);
    connection.PricesSent = true;
    // The answer to an earlier poll comes late: status 'D'.
    port.Inject(AnswerFrame().Wire());
    TWDFrame fresh = AnswerFrame();
    fresh.Data(17) = 'A';
    fresh.SetCheck();
    port.replies = {fresh.Wire()};
    EXPECT_TRUE(connection.Exchange());
    EXPECT_EQ(connection.StatusChar, 'A');
    EXPECT_EQ(port.purges, 1);
}

}  // namespace
}  // namespace pumps::wdlj
