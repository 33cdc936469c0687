// Nova frames: pinned request bytes, the price and dose fields, answers
// decoded, and answers refused for their form.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/extended/nova/nova_frame.h"
#include "platform/rtl/format_settings.h"

namespace pumps::nova {
namespace {

// The answer frame around hex text: "@", a free character, the address
// character, the text, its check and "#".
std::string Answer(int address, const std::string& hex)
{
    // Adding 0x30 turns address 2 into the character '2'. CheckOf comes from the code under test,
    // so these answers prove the decoding and not the check itself.
    std::string frame = std::string("@0") + static_cast<char>(address + 0x30) + hex;
    char check[3];
    std::snprintf(check, sizeof check, "%02X", CheckOf(frame));
    return frame + check + "#";
}

TEST(NovaFrameTest, RequestsCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string frame;
        std::string expected;
    };
    // The first two rows pin the check digits as literals. The others pin only the fields before
    // the check: 1234 is 0x4D2 in four bytes after the nozzle, and 4550 is 0x11C6 in two.
    const Case cases[] = {
        {"status of pump 1", EncodeRequest(1, kCmdStatus, {}), "@1051000045#"},
        {"identification of pump 2", EncodeRequest(2, kCmdIdent, {}), "@2041000047#"},
        // "@30" "44" "05" "01" "000004D2" "00": a dose of 12,345 ml goes as
        // 1234 units of 10 ml.
        {"dose 12345 ml on nozzle 1", EncodeRequest(3, kCmdDose, DoseData(1, 12345)), "@3044050100000 4D2 00"},
        {"price 45.50 on nozzle 2", EncodeRequest(1, kCmdPrice, PriceData(2, 4550)), "@10500302 11C6 00"},
        {"start nozzle 1", EncodeRequest(1, kCmdStart, {1}), "@104701 01 00"},
    };
    for (const Case& c : cases) {
        // The spaces only group the fields for the reader and are taken out before comparing.
        std::string expected;
        for (char ch : c.expected) {
            if (ch != ' ') expected += ch;
        }
        // A row without "#" gets its check and end here. The check must cover the zero byte after
        // the data too, so that byte has to stand in the row.
        if (expected.back() != '#') {
            char check[3];
            std::snprintf(check, sizeof check, "%02X", CheckOf(expected));
            expected += std::string(check) + "#";
        }
        EXPECT_EQ(c.frame, expected) << c.what;
    }
}

// A request longer than the next must not leave its bytes in the next
// one: the byte after the data is 0 whatever came before.
TEST(NovaFrameTest, ByteAfterTheDataIsAlwaysZero)
{
    // The long request runs first on purpose. Its characters 7 and 8 are the nozzle, "01"; in the
    // status request, which has no data, the same place holds the byte after the data, so a
    // leftover would show as "01".
    EncodeRequest(1, kCmdDose, DoseData(1, 999990));
    const std::string status = EncodeRequest(1, kCmdStatus, {});
    EXPECT_EQ(status.substr(7, 2), "00");
    EXPECT_EQ(status, "@1051000045#");
}

TEST(NovaFrameTest, PriceUnitsRoundHalfAwayFromZero)
{
    // The expected units hold only for two decimals, where 45.50 is 4550; with another setting the
    // rows would mean nothing.
    ASSERT_EQ(rtl::DefaultFormatSettings().currencyDecimals, 2);
    struct Case {
        const char* what;
        double price, multiplier;
        int units;
    };
    // The multiplier comes before the rounding: 33.33 by 1.5 is 49.995, or 4999.5 units, which
    // goes up to 5000. 655.35 fills the 16-bit field exactly.
    const Case cases[] = {
        {"whole kopecks", 45.50, 1.0, 4550},
        {"half a kopeck up", 45.505, 1.0, 4551},
        {"below half down", 45.5049, 1.0, 4550},
        {"multiplier to a half", 33.33, 1.5, 5000},  // 49.995
        {"multiplier 10", 12.34, 10.0, 12340},
        {"the field's top", 655.35, 1.0, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PriceUnits(rtl::Currency::FromDouble(c.price), c.multiplier), c.units) << c.what;
}

// A price beyond the 16-bit field is refused, not sent cut to its low 16
// bits (700.00 would reach the pump as 4.64).
TEST(NovaFrameTest, PriceBeyondTheFieldIsRefused)
{
    // The limit applies to the units after the multiplier: 655.36 gives 65536, one too many, and
    // 70.00 by 10 gives 70000 though 70.00 alone would fit.
    const struct {
        const char* what;
        double price, multiplier;
    } cases[] = {{"one kopeck above", 655.36, 1.0}, {"700.00", 700.0, 1.0}, {"by the multiplier", 70.0, 10.0}, {"negative", -1.0, 1.0}};
    for (const auto& c : cases) {
        try {
            PriceUnits(rtl::Currency::FromDouble(c.price), c.multiplier);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const core::EDriverError& e) {
            EXPECT_NE(std::string(e.what()).find("не помещается в поле цены ТРК"), std::string::npos) << c.what;
        }
    }
}

TEST(NovaFrameTest, AnswersDecoded)
{
    // One answer object serves all three decodings, so each must replace the data of the one
    // before; the single byte expected at the end would expose leftovers.
    TNovaAnswer a;
    // Nozzle 1 lifted and fuelling at 12.34 l, nozzle 2 asking the price.
    ASSERT_EQ(DecodeAnswer(Answer(1, "510A" "05000004D2" "20"), 1, a), TAnswerResult::Ok);
    EXPECT_EQ(a.command, kCmdStatus);
    std::vector<TNozzleRecord> records;
    // Records differ in length: flags 0x05 are followed by four volume bytes, 0x000004D2 or 1234
    // tens of ml, while 0x20 stands alone. Six bytes thus make two records.
    ASSERT_TRUE(ParseStatus(a.data, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].flags, 0x05);
    EXPECT_EQ(records[0].volumeMl, 12340);
    EXPECT_EQ(records[1].flags, kFlagNeedPrice);
    EXPECT_EQ(records[1].volumeMl, 0);
    // Totaliser 123456 l and 78 hundredths.
    ASSERT_EQ(DecodeAnswer(Answer(1, "5406" "00" "0001E240" "4E"), 1, a), TAnswerResult::Ok);
    std::int64_t ml = 0;
    // Litres and hundredths are joined in ml: 123456 * 1000 + 0x4E (78) * 10 = 123456780.
    ASSERT_TRUE(ParseTotaliser(a.data, ml));
    EXPECT_EQ(ml, 123456780);
    // The length byte is not compared with anything.
    ASSERT_EQ(DecodeAnswer(Answer(1, "45FF" "50"), 1, a), TAnswerResult::Ok);
    EXPECT_EQ(a.command, kCmdError);
    // The length byte says 255, yet the data is the one byte that really stands before the check.
    ASSERT_EQ(a.data.size(), 1u);
    EXPECT_EQ(a.data[0], 'P');
    EXPECT_EQ(ErrorText('P'), "Ошибка \"P\": Попытка пуска при неснятом пистолете");
    // A code without a known text still gives a message with its letter.
    EXPECT_EQ(ErrorText('Q'), "Ошибка \"Q\"");
}

TEST(NovaFrameTest, MalformedAnswersRefused)
{
    std::string badCheck = Answer(1, "5101" "00");
    // The character before "#" is the second check digit; changing its low bit keeps the frame's
    // length and form, so only the check can be at fault.
    badCheck[badCheck.size() - 2] ^= 1;
    struct Case {
        const char* what;
        std::string frame;
        TAnswerResult result;
    };
    // The rows for a bad digit and a foreign address carry a matching check, so their result comes
    // from the fault they name. The cut answer lacks only its "#".
    const Case cases[] = {
        {"empty", "", TAnswerResult::NoStart},
        {"no start", "X01510100" "00#", TAnswerResult::NoStart},
        {"no end", Answer(1, "510100").substr(0, 11), TAnswerResult::Short},
        {"too short for command and length", "@01" "FF" "#", TAnswerResult::Short},
        {"odd hex count", "@01" "5101000" "#", TAnswerResult::Short},
        {"not hex", Answer(1, "51G100"), TAnswerResult::BadHex},
        {"lower case is hex too", Answer(1, "5101ab"), TAnswerResult::Ok},
        {"bad check", badCheck, TAnswerResult::BadCheck},
        {"foreign address", Answer(2, "510100"), TAnswerResult::ForeignAddress},
    };
    for (const Case& c : cases) {
        TNovaAnswer a;
        EXPECT_EQ(DecodeAnswer(c.frame, 1, a), c.result) << c.what;
    }
    struct Records {
        const char* what;
        std::vector<std::uint8_t> data;
        bool ok;
    };
    // Flag 0x04 calls for four volume bytes: the second row has two, and in the third 0xFFFFFFFF
    // tens of ml exceed 32 bits. Flags 0x01 and 0x20 need none, and empty data is a valid status.
    const Records records[] = {
        {"no records", {}, true},
        {"fuelling without its volume", {0x05, 0x00, 0x00}, false},
        {"volume beyond 32-bit ml", {0x04, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"two plain records", {0x01, 0x20}, true},
    };
    for (const Records& r : records) {
        std::vector<TNozzleRecord> out;
        EXPECT_EQ(ParseStatus(r.data, out), r.ok) << r.what;
    }
    std::int64_t ml = 0;
    // Five bytes, one fewer than the six of the totaliser answer decoded above.
    EXPECT_FALSE(ParseTotaliser({0, 1, 2, 3, 4}, ml));
    // Address 80 would give the character 0x80 (80 + 0x30), the first beyond 7-bit ASCII; it
    // throws and yields no frame.
    EXPECT_THROW(EncodeRequest(80, kCmdStatus, {}), core::EDriverError);
}

}  // namespace
}  // namespace pumps::nova
