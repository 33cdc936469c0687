// SANKI frames: pinned bytes with the CRC's DLE replacement, dose texts,
// nozzle records and side states, and frames and records refused.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/extended/sanki/sanki_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::sanki {
namespace {

using pumps::testing::Bytes;

TEST(SankiFrameTest, FramesCarryTheirBytes)
{
    // Expected bytes are written out by hand, so an error shared by encoder and decoder cannot
    // hide. The CRC covers the address digit and the text, without DLE STX in front of them.
    struct Case {
        const char* what;
        std::string frame;
        std::string expected;
    };
    const Case cases[] = {
        // CRC-16/ARC of "1A1P1297974550" is 0x0310, which would read DLE
        // ETX: it goes as 0xFCEF, low byte first.
        {"CRC 0x0310 sent as EF FC", EncodeFrame(1, "A1P1297974550"),
         Bytes({0x10, 0x02}) + "1A1P1297974550" + Bytes({0xEF, 0xFC, 0x10, 0x03})},
        // "1S": CRC-16/ARC 0xAD55.
        {"status of pump 1", EncodeFrame(1, "S"), Bytes({0x10, 0x02, 0x31, 0x53, 0x55, 0xAD, 0x10, 0x03})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what;
    // FrameCrc returns the value after the replacement: 0xFCEF is 0x0310 with every bit inverted.
    EXPECT_EQ(FrameCrc("1A1P1297974550"), 0xFCEF);
}

TEST(SankiFrameTest, ReplacedCrcIsMatchedBack)
{
    std::string text;
    const std::string frame = Bytes({0x10, 0x02}) + "1A1P1297974550" + Bytes({0xEF, 0xFC, 0x10, 0x03});
    ASSERT_EQ(DecodeFrame(frame, text), TFrameResult::Ok);
    // The leading "1" is the address; DecodeFrame checks it into the CRC but leaves it out of the
    // text.
    EXPECT_EQ(text, "A1P1297974550");
    // The unreplaced value is not accepted in its place.
    const std::string raw = Bytes({0x10, 0x02}) + "1A1P1297974550" + Bytes({0x10, 0x03, 0x10, 0x03});
    EXPECT_EQ(DecodeFrame(raw, text), TFrameResult::BadCrc);
}

TEST(SankiFrameTest, DoseTexts)
{
    // A dose of 12,345 ml goes as 001234 units of 10 ml.
    EXPECT_EQ(VolumeDoseText(2, 0x50, 12345, 4550), "A2P0012344550");
    // The code byte goes out as its character, so 0x51 is "Q". Six digits of amount follow, then
    // four of price: 010000 and 5000.
    EXPECT_EQ(AmountDoseText(1, 0x51, 10000, 5000), "B1Q0100005000");
    // The largest values that fit: 9999990 ml is 999999 units of 10 ml, which fills six digits,
    // and 9999 fills the four of the price.
    EXPECT_EQ(VolumeDoseText(1, 0x50, 9999990, 9999), "A1P9999999999");
    // From here each call breaks one limit. 10000000 ml would need 1000000 units, seven digits,
    // and a price of 10000 needs five. Such values have to throw, since a longer or cut number
    // would shift the fields after it.
    EXPECT_THROW(VolumeDoseText(1, 0x50, 10000000, 100), core::EDriverError);
    EXPECT_THROW(VolumeDoseText(1, 0x50, 1000, 10000), core::EDriverError);
    EXPECT_THROW(AmountDoseText(1, 0x50, 1000000, 100), core::EDriverError);
    // Nozzles count from 1, so 0 is refused although amount and price would fit.
    EXPECT_THROW(AmountDoseText(0, 0x50, 100, 100), core::EDriverError);
}

TEST(SankiFrameTest, RecordsParsed)
{
    struct Case {
        const char* what;
        const char* text;
        TSankiRecord record;
    };
    // The fields are letter, nozzle, status, number, volume in ml, amount and price.
    // "A071001234005617" splits into A, 07, 1, 001234, 005617: number 07 stands before nozzle 1,
    // and 1234 units become 12340 ml. An "A" or "T" text holds no status digit, so the parser
    // fills in '5' or '6' by the letter. Only "T" brings a price.
    const Case cases[] = {
        {"status", "S23", {'S', 2, '3', 0, 0, 0, 0}},
        {"fuelling", "A071001234005617", {'A', 1, '5', 7, 12340, 5617, 0}},
        {"finished", "T1230020000100005000", {'T', 3, '6', 12, 20000, 10000, 5000}},
    };
    for (const Case& c : cases) {
        TSankiRecord r;
        std::string error;
        ASSERT_TRUE(ParseRecord(c.text, r, error)) << c.what << ": " << error;
        EXPECT_EQ(r, c.record) << c.what;
    }
    std::int64_t ml = 0;
    // After the letter and the nozzle come ten digits in units of 10 ml: 0000123456 gives 1234560
    // ml.
    ASSERT_TRUE(ParseTotal("T10000123456", ml));
    EXPECT_EQ(ml, 1234560);
}

TEST(SankiFrameTest, MalformedInputRefused)
{
    struct FrameCase {
        const char* what;
        std::string frame;
        TFrameResult result;
    };
    // The literal "x\x02" "1S" is split because a hex escape takes in every hex digit after it, so
    // the 1 would become part of the escape. Cutting the eight bytes of the "S" frame to six
    // removes exactly DLE ETX. DLE STX followed at once by DLE ETX has no room for address and CRC
    // and is reported as NoEnd, not as a bad CRC.
    const FrameCase frames[] = {
        {"empty", "", TFrameResult::NoDle},
        {"no DLE", "x\x02" "1S", TFrameResult::NoDle},
        {"no STX", Bytes({0x10, 0x05}) + "1S", TFrameResult::NoStx},
        {"no DLE ETX", EncodeFrame(1, "S").substr(0, 6), TFrameResult::NoEnd},
        {"too short", Bytes({0x10, 0x02, 0x10, 0x03}), TFrameResult::NoEnd},
        {"bad CRC", Bytes({0x10, 0x02, 0x31, 0x53, 0x00, 0x00, 0x10, 0x03}), TFrameResult::BadCrc},
    };
    for (const FrameCase& c : frames) {
        std::string text;
        EXPECT_EQ(DecodeFrame(c.frame, text), c.result) << c.what;
    }
    struct RecordCase {
        const char* what;
        const char* text;
        const char* error;
    };
    // The messages are compared whole, so their wording is part of the contract. The number in a
    // status or letter error is the character's code in hexadecimal: '8' prints as 38, 'X' as 58,
    // and an empty text as 00.
    const RecordCase records[] = {
        {"nozzle 9", "S91", "Принят недопустимый номер пистолета: 9"},
        {"nozzle 0", "S01", "Принят недопустимый номер пистолета: 0"},
        {"fuelling on nozzle 9", "A079001234005617", "Принят недопустимый номер пистолета: 9"},
        {"status 8", "S18", "Получено неизвестное значение статуса: 38"},
        {"unknown letter", "X11", "Неизвестный код ответа на запрос статуса: 58"},
        {"empty", "", "Неизвестный код ответа на запрос статуса: 00"},
        {"status cut", "S1", "Считаны некорректные данные"},
        {"volume not digits", "A07100123x005617", "Считаны некорректные данные"},
        {"finished without price", "T1230020000100", "Считаны некорректные данные"},
    };
    for (const RecordCase& c : records) {
        TSankiRecord r;
        std::string error;
        EXPECT_FALSE(ParseRecord(c.text, r, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    std::int64_t ml = 0;
    // The first text is one digit short; the second has the right length with a letter among its
    // digits.
    EXPECT_FALSE(ParseTotal("T1000012345", ml));
    EXPECT_FALSE(ParseTotal("T100001234x6", ml));
}

TEST(SankiFrameTest, SideStateFromTheNozzles)
{
    // The nozzle field stays 0 in these records: DeriveSide has to take the nozzle number from the
    // position in the array, index 1 being nozzle 2.
    const TSankiRecord idle{'S', 0, '1', 0, 0, 0, 0};
    const TSankiRecord up{'S', 0, '3', 0, 0, 0, 0};
    const TSankiRecord authorised{'S', 0, '4', 0, 0, 0, 0};
    const TSankiRecord fueling{'A', 0, '5', 7, 1500, 0, 0};
    const TSankiRecord finished{'T', 0, '6', 8, 2500, 0, 0};
    struct Case {
        const char* what;
        std::array<TSankiRecord, kNozzles> records;
        char status;
        int nozzle;
        std::int32_t volume;
    };
    // In these rows the highest status of the side wins and brings its own nozzle and volume;
    // among equal ones the first nozzle stays.
    const Case cases[] = {
        {"all idle", {idle, idle, idle, idle, idle, idle, idle, idle}, '1', 0, 0},
        {"nozzle 2 up", {idle, up, idle, idle, idle, idle, idle, idle}, '3', 2, 0},
        {"first up wins over a later up", {up, up, idle, idle, idle, idle, idle, idle}, '3', 1, 0},
        {"authorised over up", {up, authorised, idle, idle, idle, idle, idle, idle}, '4', 2, 0},
        {"3 and 5 give 5 with the second nozzle's data", {up, fueling, idle, idle, idle, idle, idle, idle}, '5', 2, 1500},
        {"a later finished fuelling wins", {fueling, finished, idle, idle, idle, idle, idle, idle}, '6', 2, 2500},
        {"another side's fuelling is not ours", {up, idle, idle, fueling, idle, idle, idle, idle}, '3', 1, 0},
    };
    // Nozzle 4 is on side 2, so its '5' in the last row must not hide the '3' of nozzle 1.
    const std::array<int, kNozzles> sides{1, 1, 1, 2, 0, 0, 0, 0};
    for (const Case& c : cases) {
        const TSideState s = DeriveSide(c.records, sides, 1);
        EXPECT_EQ(s.status, c.status) << c.what;
        EXPECT_EQ(s.nozzle, c.nozzle) << c.what;
        EXPECT_EQ(s.volumeMl, c.volume) << c.what;
    }
}

}  // namespace
}  // namespace pumps::sanki
