// Shtrih request bytes pinned, the money rounding, and answers refused as
// too short for the fields read.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/shtrih/shtrih_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::shtrih {
namespace {

using pumps::testing::Bytes;

// A request is 0x02, counter, address, length, command, nozzle and data, closed by a check byte.
// The length counts command, nozzle and data, so a bare status carries 2 and a volume dose with
// four data bytes carries 6. The check is the XOR of what follows the leading 0x02: 07^05^02^9F^02
// = 9D.
TEST(ShtrihFrameTest, RequestsCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    // Numbers go low byte first: 10000 is 0x2710 and travels as 10 27 00 00. The expected check
    // bytes leave out the zeros and the four FF of the full tank, because equal bytes cancel in
    // pairs under XOR.
    const Case cases[] = {
        {"status of nozzle 2 at 5, counter 7", EncodeRequest(7, 5, kCmdStatus, 2), Bytes({0x02, 0x07, 0x05, 0x02, 0x9F, 0x02, 0x9D})},
        {"full tank", EncodeRequest(1, 3, kCmdVolumeDose, 1, VolumeDoseData(0, true)),
         Bytes({0x02, 0x01, 0x03, 0x06, 0x93, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01 ^ 0x03 ^ 0x06 ^ 0x93 ^ 0x01})},
        {"10 l", EncodeRequest(0x12, 1, kCmdVolumeDose, 1, VolumeDoseData(10000, false)),
         Bytes({0x02, 0x12, 0x01, 0x06, 0x93, 0x01, 0x10, 0x27, 0x00, 0x00, 0x12 ^ 0x01 ^ 0x06 ^ 0x93 ^ 0x01 ^ 0x10 ^ 0x27})},
        {"money 123.456 as 12346", EncodeRequest(2, 1, kCmdMoneyDose, 1, MoneyDoseData(Hundredths(rtl::Currency::FromRaw(1234560)))),
         Bytes({0x02, 0x02, 0x01, 0x07, 0x94, 0x01, 0x3A, 0x30, 0x00, 0x00, 0x00, 0x02 ^ 0x01 ^ 0x07 ^ 0x94 ^ 0x01 ^ 0x3A ^ 0x30})},
        {"parameters 56 34 12, price 50.00", EncodeRequest(3, 1, kCmdParams, 4, ParamsData(0x563412, 5000)),
         Bytes({0x02, 0x03, 0x01, 0x08, 0x9A, 0x04, 0x12, 0x34, 0x56, 0x88, 0x13, 0x00,
                0x03 ^ 0x01 ^ 0x08 ^ 0x9A ^ 0x04 ^ 0x12 ^ 0x34 ^ 0x56 ^ 0x88 ^ 0x13})},
        {"reset", EncodeRequest(9, 2, kCmdReset, 3), Bytes({0x02, 0x09, 0x02, 0x02, 0x98, 0x03, 0x09 ^ 0x02 ^ 0x02 ^ 0x98 ^ 0x03})},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.bytes), Hex(c.expected)) << c.what;
}

// The raw value counts ten-thousandths, so one hundredth is 100 raw units. 1250 is 12.5 and goes
// down to the even 12, 1350 is 13.5 and goes up to 14, and 1251 is past the half and gives 13.
TEST(ShtrihFrameTest, HundredthsRoundHalvesToEven)
{
    const struct {
        std::int64_t raw;
        std::int64_t hundredths;
    } cases[] = {{1234560, 12346}, {1250, 12}, {1350, 14}, {1251, 13}, {500000, 5000}, {49, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(Hundredths(rtl::Currency::FromRaw(c.raw)), c.hundredths) << c.raw;
}

// Volume sits at bytes 7 to 10, param at 25 to 27, status at 31 and the flags at 32; the other
// bytes after the first stay zero.
std::string StatusAnswer(std::uint32_t volume, std::uint32_t param, int status, bool up)
{
    std::string a(34, '\0');
    a[0] = 0x02;
    a.replace(7, 4, LittleEndian(volume, 4));
    a.replace(25, 3, LittleEndian(param, 3));
    a[31] = static_cast<char>(status);
    // The two values differ in bit 0x08 alone, so that bit decides nozzleUp.
    a[32] = static_cast<char>(up ? 0x0C : 0x04);
    return a;
}

TEST(ShtrihFrameTest, StatusFieldsAtTheirOffsets)
{
    const std::string a = StatusAnswer(0x01020304, 0xABCDEF, 7, true);
    TShtrihStatus s;
    // 33 is the shortest length that still covers the flags at offset 32.
    ASSERT_TRUE(DecodeStatus(reinterpret_cast<const std::uint8_t*>(a.data()), 33, s));
    EXPECT_EQ(s.volumeMl, 0x01020304u);
    EXPECT_EQ(s.param, 0xABCDEFu);
    EXPECT_EQ(s.status, 7);
    EXPECT_TRUE(s.nozzleUp);
    const std::string down = StatusAnswer(1, 2, 9, false);
    // s still holds nozzleUp = true from the first decode, so the flag has to be written for a
    // lowered nozzle too.
    ASSERT_TRUE(DecodeStatus(reinterpret_cast<const std::uint8_t*>(down.data()), 34, s));
    EXPECT_FALSE(s.nozzleUp);
    std::string counter(11, '\0');
    counter.replace(7, 4, LittleEndian(0xF1234567u, 4));
    std::uint32_t total = 0;
    ASSERT_TRUE(DecodeCounter(reinterpret_cast<const std::uint8_t*>(counter.data()), 11, total));
    EXPECT_EQ(total, 0xF1234567u);
}

TEST(ShtrihFrameTest, MalformedAnswersAreRefused)
{
    // The longer rows are prefixes of this one good answer. DecodeCounter needs bytes 7 to 10, so
    // 11 bytes are enough and a cut status still passes as a counter.
    const std::string status = StatusAnswer(1000, 1, 7, true);
    const struct {
        const char* what;
        std::string bytes;
        bool status;
        bool counter;
    } cases[] = {
        {"empty", "", false, false},
        {"one byte", "\x02", false, false},
        {"header only", status.substr(0, 7), false, false},
        {"counter cut at 10 bytes", status.substr(0, 10), false, false},
        {"counter's 11 bytes", status.substr(0, 11), false, true},
        {"status cut before its flags", status.substr(0, 32), false, true},
        {"status cut before its status byte", status.substr(0, 31), false, true},
        {"status's 33 bytes", status.substr(0, 33), true, true},
    };
    for (const auto& c : cases) {
        // A copy of exactly the bytes, so a read past them is caught by the
        // sanitiser.
        std::vector<std::uint8_t> exact(c.bytes.begin(), c.bytes.end());
        TShtrihStatus s;
        std::uint32_t total = 0;
        EXPECT_EQ(DecodeStatus(exact.data(), static_cast<int>(exact.size()), s), c.status) << c.what;
        EXPECT_EQ(DecodeCounter(exact.data(), static_cast<int>(exact.size()), total), c.counter) << c.what;
    }
    TShtrihStatus s;
    // The length of 40 would pass, so the null pointer itself has to cause the refusal.
    EXPECT_FALSE(DecodeStatus(nullptr, 40, s));
}

}  // namespace
}  // namespace pumps::shtrih
