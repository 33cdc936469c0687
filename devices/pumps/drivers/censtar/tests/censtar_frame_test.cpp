// Censtar message bytes: pinned encodings, the start text, and answers
// refused for their form or their fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/censtar/censtar_frame.h"

namespace pumps::censtar {
namespace {

// Compares whole messages with bytes written out by hand, so a change in padding, order or check
// byte shows.
TEST(CenstarFrameTest, MessagesCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    // The literals are split after \x02 because a hex escape would otherwise swallow the digits
    // that follow it. The switch to device 12 ends in '0' ^ '0' ^ 'D' ^ '1' ^ '2' = 0x47.
    const Case cases[] = {
        {"status of device 7", EncodeMessage(7, "S"), std::string("\x02\x30\x37\x53\x54", 5)},
        {"switch to device 12", EncodeMessage(0, SwitchText(12)), std::string("\x02" "00D12", 6) + static_cast<char>('0' ^ '0' ^ 'D' ^ '1' ^ '2')},
        {"confirm of device 31", EncodeMessage(31, "N"), std::string("\x02" "31N", 4) + static_cast<char>('3' ^ '1' ^ 'N')},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

// Covers both dose kinds, the largest amount and price that fit, and values just outside the
// limits.
TEST(CenstarFrameTest, StartTexts)
{
    EXPECT_EQ(StartText(false, 1, 2000, 4567), "V1;002000;4567");
    EXPECT_EQ(StartText(true, 2, 10000, 5000), "M2;010000;5000");
    EXPECT_EQ(StartText(false, 3, 999999, 9999), "V3;999999;9999");
    // Each entry breaks one limit: an amount of seven digits, a price of five, nozzle 0, a
    // negative amount, and an address of three digits.
    const std::function<void()> refused[] = {
        [] { StartText(false, 1, 1000000, 100); },
        [] { StartText(false, 1, 100, 10000); },
        [] { StartText(true, 0, 100, 100); },
        [] { StartText(true, 1, -1, 100); },
        [] { EncodeMessage(100, "S"); },
    };
    for (const auto& f : refused) EXPECT_THROW(f(), core::EDriverError);
}

// One text for most answer types, with digits chosen so that a field read from a wrong position
// gives a different number.
TEST(CenstarFrameTest, AnswersParsed)
{
    // The same object is reused on purpose: a successful parse replaces all of it, so fields the
    // new answer lacks return to their defaults.
    TCenstarAnswer a;
    ASSERT_TRUE(ParseAnswer("S21", a));
    EXPECT_EQ(a.state, '2');
    EXPECT_EQ(a.nozzle, 1);
    ASSERT_TRUE(ParseAnswer("L2;6;000150", a));
    EXPECT_EQ(a.nozzle, 2);
    EXPECT_EQ(a.state, '6');
    // 000150 in tens of ml is 1500 ml.
    EXPECT_EQ(a.volumeMl, 1500);
    ASSERT_TRUE(ParseAnswer("T1;9;010000;000200", a));
    EXPECT_EQ(a.state, '9');
    // The volume is the second six-digit field; reading the first one, 010000, would give 100000
    // ml instead.
    EXPECT_EQ(a.volumeMl, 2000);
    ASSERT_TRUE(ParseAnswer("C3;123456789", a));
    EXPECT_EQ(a.nozzle, 3);
    EXPECT_EQ(a.totaliserMl, 1234567890LL);
    ASSERT_TRUE(ParseAnswer("W0;1234", a));
    EXPECT_EQ(a.number, 1234);
    ASSERT_TRUE(ParseAnswer("D07", a));
    EXPECT_EQ(a.type, 'D');
}

// Checks the two stages separately: first the envelope in DecodeMessage, then the fields in
// ParseAnswer. Neither may touch its output when it refuses.
TEST(CenstarFrameTest, MalformedAnswersAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
        TDecodeResult result;
    };
    const std::string good = EncodeMessage(7, "S12");
    std::string badCheck = good;
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x20);
    // The foreign and non-digit addresses carry correct check bytes, as the check is tested before
    // the address and would otherwise hide the result expected here.
    const Case frames[] = {
        {"nothing", "", TDecodeResult::NoAnswer},
        {"no STX", "X07S12" + std::string(1, good.back()), TDecodeResult::NoStx},
        {"short", std::string("\x02" "07", 3), TDecodeResult::Short},
        {"wrong XOR", badCheck, TDecodeResult::BadCheck},
        {"another device", EncodeMessage(8, "S12"), TDecodeResult::ForeignAddress},
        {"address not digits", std::string("\x02" "A7S", 4) + static_cast<char>('A' ^ '7' ^ 'S'), TDecodeResult::ForeignAddress},
    };
    for (const Case& c : frames) {
        std::string text = "untouched";
        EXPECT_EQ(DecodeMessage(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()), 7, text), c.result)
            << c.what;
        EXPECT_EQ(text, "untouched") << c.what;
    }
    // These are texts without an envelope: fields missing or one digit short, a letter where a
    // digit belongs, state '0' outside '1' to '9', and types that ParseAnswer does not know.
    const char* texts[] = {"", "S", "S1", "SX1", "S1X", "L1;6;0001", "L1;6;00015X", "LX;6;000150", "L1;0;000150",
                           "T1;9;010000;00020", "C1;12345678", "C1;12345678X", "W0;12", "Q123", "B"};
    for (const char* t : texts) {
        TCenstarAnswer a;
        // A mark that no parse would set, so any write to the output on refusal is noticed.
        a.type = '?';
        EXPECT_FALSE(ParseAnswer(t, a)) << t;
        EXPECT_EQ(a.type, '?') << t;
    }
}

}  // namespace
}  // namespace pumps::censtar
