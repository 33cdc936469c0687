// Iskra line frames: requests pinned to literal bytes, the field readers,
// the totals answers, and the refusal of malformed answers.
#include "devices/pumps/drivers/iskra/iskra_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::iskra {
namespace {

using pumps::testing::Bytes;

// Views the characters of a string as the unsigned bytes the frame functions take. Nothing is
// copied, so the pointer holds only while that string lives unchanged; the tests pass strings kept
// in their case tables.
const std::uint8_t* U(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A frame from its text between SOH .. STX and STX .. ETX, check byte made.
std::string Framed(const std::string& head, const std::string& body)
{
    std::string f = "\x01" + head + "\x02" + body + "\x03";
    // The check byte is the XOR of everything after SOH, ETX included, so the loop starts at 1.
    // For head 014 and sixteen zeros the zeros cancel out, and 0x30 ^ 0x31 ^ 0x34 ^ 0x02 ^ 0x03
    // leaves 0x34.
    std::uint8_t x = 0;
    for (size_t i = 1; i < f.size(); ++i) x ^= static_cast<std::uint8_t>(f[i]);
    return f + static_cast<char>(x);
}

TEST(IskraFrameTest, RequestsOnTheLine)
{
    struct Case {
        const char* name;
        std::string built;
        std::string expected;
    };
    // A request has the address at offsets 1-2, the command at 3, P at 5-10, V at 11-16 and four
    // more characters at 17-20, where the extra argument 0x12 appears as 0012.
    const Case cases[] = {
        {"status request to address 1", BuildRequest(1, kCmdStatus, 0, 0),
         Bytes({0x01, '0', '1', '4', 0x02}) + std::string(16, '0') + Bytes({0x03, 0x34})},
        {"dose of 10 L at 48.50", BuildRequest(1, kCmdDose, 4850, 10000),
         Bytes({0x01}) + "011" + Bytes({0x02}) + "004850010000" + "0000" + Bytes({0x03, 0x39})},
        {"extended totals to address 0x1A", BuildRequest(0x1A, kCmdTotalsExtended, 0, 0, 0x12),
         Bytes({0x01}) + "1A3" + Bytes({0x02}) + "000000000000" + "0012" + Bytes({0x03, 0x41})},
        {"address 255 upper case hex", BuildRequest(255, kCmdReset, 0, 0).substr(1, 2), "FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built, c.expected);
        // The last case pins just the two address digits, so only whole frames of 23 bytes have a
        // check byte to compare, at offset 22.
        if (c.expected.size() == 23) {
            EXPECT_EQ(CheckByte(U(c.built)), static_cast<std::uint8_t>(c.expected[22]));
        }
    }
}

TEST(IskraFrameTest, FieldsBeyondSixDigitsRaise)
{
    struct Case {
        const char* name;
        std::int64_t p, v;
    };
    // P and V have six decimal digits each, so 999999 is the largest value that fits. A seventh
    // digit would shift every later field, and a minus sign has no place in the field.
    const Case cases[] = {{"P of a million", 1000000, 0}, {"V of a million", 0, 1000000}, {"negative V", 0, -10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(BuildRequest(1, kCmdDose, c.p, c.v), core::EDriverError);
    }
}

TEST(IskraFrameTest, AnswersRead)
{
    struct Case {
        const char* name;
        std::string frame;
        bool raw;
        int address;
        char command;
        std::int64_t p, v;
        int code, ext, state;
    };
    // An unreadable character costs only its own field: with G0 and Z3 the code and the flags read
    // 0 while the state beside them is still 3. In raw mode the first code character is taken as a
    // byte, not as hex. The literal after \x86 is split because the escape would otherwise swallow
    // the following 0.
    const Case cases[] = {
        {"ready", Framed("024", "005000000000" "00" "05"), false, 2, '4', 5000, 0, 0, 0, 5},
        {"delivering, 1234 ml left", Framed("014", "004850001234" "00" "13"), false, 1, '4', 4850, 1234, 0, 1, 3},
        {"state 10 and code 12", Framed("014", "000000000000" "0C" "0A"), false, 1, '4', 0, 0, 12, 0, 10},
        {"lower case hex digits read too", Framed("0a4", "000000000000" "0c" "0a"), false, 10, '4', 0, 0, 12, 0, 10},
        {"unreadable digits read as 0", Framed("014", "00x850001 34" "G0" "Z3"), false, 1, '4', 0, 0, 0, 0, 3},
        {"УЗСГ raw code byte", Framed("014", "000000000000" ":0" "05"), true, 1, '4', 0, 0, ':', 0, 5},
        {"УЗСГ raw code 0x86", Framed("014", "000000000000" "\x86" "0" "05"), true, 1, '4', 0, 0, 0x86, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CheckFrame(U(c.frame), static_cast<int>(c.frame.size())), FrameFault::None);
        const TIskraAnswer a = ReadAnswer(U(c.frame), c.raw);
        EXPECT_EQ(a.address, c.address);
        EXPECT_EQ(a.command, c.command);
        EXPECT_EQ(a.p, c.p);
        EXPECT_EQ(a.v, c.v);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.extFlags, c.ext);
        EXPECT_EQ(a.state, c.state);
    }
}

TEST(IskraFrameTest, TotalsAnswers)
{
    struct Case {
        const char* name;
        std::string frame;
        bool extended;
        std::int64_t ml;  // -1: no total
    };
    // A total spans the P and V fields and counts in units of 10 ml: 0x1E240 is 123456, hence
    // 1234560 ml. The ten-digit case gives 12345678900 ml, which needs 64 bits. Unlike the
    // ordinary fields, a bad digit here yields no total instead of 0.
    const Case cases[] = {
        {"extended: E and eight hex digits", Framed("013", "E0000001E240" "00" "05"), true, 0x1E240 * 10},
        {"extended without E", Framed("013", "00000001E240" "00" "05"), true, -1},
        {"extended with a bad digit", Framed("013", "E000000XE240" "00" "05"), true, -1},
        {"УЗСГ ten digits", Framed("018", "001234567890" ":0" "05"), false, 12345678900},
        {"УЗСГ with a blank", Framed("018", "00123456 890" ":0" "05"), false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t ml = -1;
        const bool ok = c.extended ? ExtendedTotal(U(c.frame), ml) : UzsgTotal(U(c.frame), ml);
        EXPECT_EQ(ok, c.ml >= 0);
        if (ok) {
            EXPECT_EQ(ml, c.ml);
        }
    }
}

TEST(IskraFrameTest, MalformedAnswersAreRefused)
{
    // The variants below are altered after the check byte was made and it is not recomputed, so a
    // frame without STX or ETX also has a wrong check byte. The expected results therefore fix the
    // order too: markers are judged before the check byte.
    const std::string good = Framed("014", "000000000000" "00" "05");
    std::string noStx = good;
    noStx[4] = 'X';
    std::string noEtx = good;
    noEtx[21] = 0x04;
    std::string badCheck = good;
    badCheck[22] = static_cast<char>(badCheck[22] ^ 1);
    std::string changedByte = good;
    changedByte[12] = '7';
    struct Case {
        const char* name;
        std::string bytes;
        FrameFault fault;
    };
    // Replacing SOH leaves the check byte right, as the XOR skips it, so only the test of SOH
    // itself can refuse that frame. Length comes before the content: SOH alone is reported as
    // short, not as lacking STX.
    const Case cases[] = {
        {"empty", "", FrameFault::Short},
        {"no SOH", "\x02" + good.substr(1), FrameFault::NoSoh},
        {"one byte short", good.substr(0, 22), FrameFault::Short},
        {"SOH alone", good.substr(0, 1), FrameFault::Short},
        {"no STX", noStx, FrameFault::NoStx},
        {"no ETX", noEtx, FrameFault::NoEtx},
        {"check byte wrong", badCheck, FrameFault::BadCheck},
        {"a field byte changed", changedByte, FrameFault::BadCheck},
        {"good", good, FrameFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckFrame(U(c.bytes), static_cast<int>(c.bytes.size())), c.fault);
    }
}

}  // namespace
}  // namespace pumps::iskra
