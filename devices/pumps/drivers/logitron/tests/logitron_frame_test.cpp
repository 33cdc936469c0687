// Logitron bytes pinned by hand: request frames, answers good and bad,
// record fields and the start order.
#include "devices/pumps/drivers/logitron/logitron_frame.h"

#include <gtest/gtest.h>

#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/exceptions.h"

namespace pumps::logitron {
namespace {

using pumps::testing::Bytes;

// The check byte is the XOR of everything after 0x04, the two address digits included: for address
// 10 it is 30^39^02^31^50^03 = 69. The S1 row cannot show this, because its two equal address
// digits cancel out. The address goes out less one, so address 1 is "00" and address 10 is "09".
TEST(LogitronFrameTest, RequestsCarryAddressDigitCounterAndXor)
{
    const struct {
        const char* name;
        int address;
        int counter;
        const char* command;
        std::string bytes;
    } cases[] = {
        {"S1 to address 1, counter 0", 1, 0, "S1", Bytes({0x04, 0x30, 0x30, 0x02, 0x30, 0x53, 0x31, 0x03, 0x53})},
        {"address 10 is the digit 9", 10, 1, "P", Bytes({0x04, 0x30, 0x39, 0x02, 0x31, 0x50, 0x03, 0x69})},
        {"address 2, counter 9", 2, 9, "T", Bytes({0x04, 0x30, 0x31, 0x02, 0x39, 0x54, 0x03, 0x6D})},
    };
    for (const auto& c : cases) EXPECT_EQ(LgtRequest(c.address, c.counter, c.command), c.bytes) << c.name;
}

// After "O02" come six digits of amount, the price, the kind and the product, closed by "@". 10 L
// at 45.50 is 455.00, sent as 045500. A larger amount is held at 999999, and a price below four
// digits is padded (0999), but 12345 takes a fifth digit, so the order has no fixed length.
TEST(LogitronFrameTest, StartOrderOfMoneyWithDecimalsAmountPriceKindAndProduct)
{
    const struct {
        const char* name;
        std::int64_t amount;
        std::int64_t price;
        int product;
        const char* text;
    } cases[] = {
        {"10 L at 45.50", 45500, 4550, 2, "O02045500455002@"},
        {"no dose", 999999, 4550, 1, "O02999999455001@"},
        {"amount above the field is capped", 1234567, 999, 3, "O02999999099903@"},
        {"a price of five digits", 100, 12345, 4, "O020001001234504@"},
    };
    for (const auto& c : cases) EXPECT_EQ(LgtStartOrder(2, c.amount, c.price, 0, c.product), c.text) << c.name;
}

TEST(LogitronFrameTest, AnswersDecode)
{
    // STX '1' "D01230" ETX and the XOR of them.
    std::string d = Bytes({0x02, 0x31}) + "D01230" + Bytes({0x03});
    // The XOR covers STX through ETX, so it can only be taken once ETX is appended; here it comes
    // to 0x44.
    char x = 0;
    for (char c : d) x = static_cast<char>(x ^ c);
    const std::string good = d + x;
    const struct {
        const char* name;
        std::string bytes;
        char bare;
        int digit;
        const char* record;
    } cases[] = {
        {"ACK", Bytes({0x06}), 0x06, 0, ""},
        {"NAK", Bytes({0x15}), 0x15, 0, ""},
        {"record", good, 0, 1, "D01230"},
        {"empty record with digit 0", Bytes({0x02, 0x30, 0x03, 0x31}), 0, 0, ""},
    };
    for (const auto& c : cases) {
        TLgtAnswer a;
        std::int32_t code = 0;
        std::string error;
        ASSERT_TRUE(LgtDecodeAnswer(c.bytes, a, code, error)) << c.name << ": " << error;
        EXPECT_EQ(a.bare, c.bare) << c.name;
        EXPECT_EQ(a.digit, c.digit) << c.name;
        EXPECT_EQ(a.record, c.record) << c.name;
        // Bytes that decode must also count as complete, or a reader waiting for the end of the
        // answer would go on waiting.
        EXPECT_TRUE(LgtAnswerComplete(c.bytes)) << c.name;
    }
}

// Code 4 stands for an absent or partial answer, 3 for bytes that do not begin like one, and 1 for
// a failed check: the last row's XOR would be 0x74, not 0x00.
TEST(LogitronFrameTest, MalformedAnswersAreRefusedWithTheirCodeAndText)
{
    const struct {
        const char* name;
        std::string bytes;
        std::int32_t code;
        const char* error;
    } cases[] = {
        {"nothing", "", 4, "Нет ответа"},
        {"garbage shown with control codes", Bytes({0x41, 0x01, 0x42}), 3, "Неверные данные: A<01>B"},
        {"STX alone", Bytes({0x02}), 4, "Получен не весь ответ"},
        {"no ETX before the check", Bytes({0x02, 0x31, 0x44, 0x30, 0x30}), 4, "Получен не весь ответ"},
        {"cut after ETX", Bytes({0x02, 0x31, 0x03}), 4, "Получен не весь ответ"},
        {"wrong check byte", Bytes({0x02, 0x31, 0x44, 0x03, 0x00}), 1, ""},
    };
    for (const auto& c : cases) {
        TLgtAnswer a;
        std::int32_t code = 0;
        // Preset so that the last row proves something: a failed check must actively clear the
        // text, not just leave it alone.
        std::string error = "unset";
        EXPECT_FALSE(LgtDecodeAnswer(c.bytes, a, code, error)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// The fields differ in digit order and unit. Delivery and end records put the least significant
// digit first, the former in tens of ml, the latter in ml: "01234" is 43210 ml. The total reads in
// normal order and in litres, so 123 gives 123000 ml.
TEST(LogitronFrameTest, RecordFields)
{
    // Digits 0,1,2,3,0 least significant first: 3210 x 10 ml.
    EXPECT_EQ(LgtDeliveryMl("D001230"), 32100);
    EXPECT_EQ(LgtEndMl("M01234"), 43210);
    EXPECT_EQ(LgtTotalMl("T0000000123"), 123000);
    const auto codes = LgtProductCodes("I01234");
    EXPECT_EQ(codes, (std::array<int, 4>{1, 2, 3, 4}));
    const TLgtStatus s = LgtStatus("S10FC");
    EXPECT_EQ(s.statusChar, '1');
    EXPECT_EQ(s.mode, 'F');
    EXPECT_EQ(s.flags & (kNozzleLifted | kDeliveryRunning), kNozzleLifted | kDeliveryRunning);
}

// The lengths in the texts count what remains after the fields in front: "D0123" loses its letter
// and one more character, which leaves 3 of the 5 digits needed.
TEST(LogitronFrameTest, MalformedRecordFieldsRaiseTheirTexts)
{
    const struct {
        const char* name;
        std::string record;
        int which;  // 0 delivery, 1 end, 2 total, 3 status
        const char* error;
    } cases[] = {
        {"short delivery", "D0123", 0, "Field3 must be 5 chars instead 3 in [D0123]"},
        {"letter in a delivery", "D0012X0", 0, "INTField3 of [D0012X0] convert error: '012X0' is not a valid integer value"},
        {"short end record", "M12", 1, "Field2 must be 5 chars instead 2 in [M12]"},
        {"short total", "T00123", 2, "Field4 must be 8 chars instead 3 in [T00123]"},
        {"status without flags", "S10F", 3, "Field5 must be 1 chars instead 0 in [S10F]"},
        {"empty record", "", 0, "Field3 must be 5 chars instead 0 in []"},
    };
    for (const auto& c : cases) {
        try {
            switch (c.which) {
            case 0: LgtDeliveryMl(c.record); break;
            case 1: LgtEndMl(c.record); break;
            case 2: LgtTotalMl(c.record); break;
            default: LgtStatus(c.record); break;
            }
            // Reached only if nothing was thrown. An exception of another type passes the catch
            // below and fails the test as well.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const rtl::EConvertError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

// Completeness looks at framing alone: the row ending in 0x32 is complete although its XOR would
// be 0x30. An ETX before the last byte counts only after a leading STX, and garbage ends at
// kMaxAnswerBytes, so that collecting it is bounded.
TEST(LogitronFrameTest, CompletenessFollowsTheByteBeforeTheLast)
{
    const struct {
        const char* name;
        std::string bytes;
        bool complete;
    } cases[] = {
        {"empty", "", false},
        {"STX and digit", Bytes({0x02, 0x31}), false},
        {"ETX last", Bytes({0x02, 0x31, 0x03}), false},
        {"ETX before the last", Bytes({0x02, 0x31, 0x03, 0x32}), true},
        {"garbage is collected", Bytes({0x41, 0x03, 0x00}), false},
        {"garbage at the limit", std::string(kMaxAnswerBytes, 'A'), true},
    };
    for (const auto& c : cases) EXPECT_EQ(LgtAnswerComplete(c.bytes), c.complete) << c.name;
}

}  // namespace
}  // namespace pumps::logitron
