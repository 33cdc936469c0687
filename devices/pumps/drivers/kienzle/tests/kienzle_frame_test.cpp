// Kienzle line bytes: the nibble code pinned to literal bytes, the host
// frames of both protocols, the values of the dispenser frames, and the
// refusal of damaged and malformed frames.
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::kienzle {
namespace {

using pumps::testing::Bytes;
using rtl::Currency;

TEST(KienzleFrameTest, NibbleCodes)
{
    // Each bit of the nibble travels as two unequal bits, 1 as 01 and 0 as 10, with the lowest bit
    // in the top pair. So 1 is 01 10 10 10, or 0x6A, while 8 is 10 10 10 01, or 0xA9. The literals
    // are written out so that an encoder and a decoder wrong in the same way cannot pass by
    // agreeing with each other.
    const int codes[16] = {0xAA, 0x6A, 0x9A, 0x5A, 0xA6, 0x66, 0x96, 0x56,
                           0xA9, 0x69, 0x99, 0x59, 0xA5, 0x65, 0x95, 0x55};
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(EncodeNibble(static_cast<std::uint8_t>(n)), codes[n]);
        EXPECT_TRUE(IsCode(static_cast<std::uint8_t>(codes[n])));
        EXPECT_EQ(DecodeByte(static_cast<std::uint8_t>(codes[n])), n);
    }
    int valid = 0;
    // Four pairs with two legal forms each give 16 codes. The sweep over every byte value shows
    // that the other 240 are rejected, which the loop above cannot show.
    for (int b = 0; b < 256; ++b) valid += IsCode(static_cast<std::uint8_t>(b)) ? 1 : 0;
    EXPECT_EQ(valid, 16);
}

TEST(KienzleFrameTest, BytesThatAreNoCodes)
{
    struct Case {
        const char* name;
        std::uint8_t byte;
    };
    // A byte is no code as soon as one pair holds equal bits: 0xAB ends in 11 and 0xEA begins with
    // 11. The acknowledgement bytes fail the same way, so they cannot be mistaken for encoded
    // data.
    const Case cases[] = {{"dispenser acknowledgement", 0x06}, {"host acknowledgement", 0x00},
                          {"ER acknowledgement", 0x01},        {"all ones", 0xFF},
                          {"one pair equal", 0xAB},            {"top pair equal", 0xEA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsCode(c.byte));
        // The decoded value alone does not tell a code from a raw byte: 0x06 and 0x96 both give 6.
        // A caller that cares has to ask IsCode first.
        EXPECT_EQ(DecodeByte(c.byte), c.byte) << "a byte that is no code is kept";
    }
    // A value above 15 has no code and passes through unchanged. As 0xFF is no code either, it
    // cannot turn into a valid nibble on the line.
    EXPECT_EQ(EncodeNibble(0xFF), 0xFF);
}

TEST(KienzleFrameTest, HostFramesOnTheLine)
{
    struct Case {
        const char* name;
        // Builders wrapped in Encode are compared as line bytes, the others as plain nibble
        // values, one per byte.
        std::function<std::string()> build;
        std::string expected;
    };
    // A preset is 11 nibbles: the head 1, a mode, five dose digits and four price digits. 12340 ml
    // is sent in units of 10 ml as 0 1 2 3 4, and 45.67 as 4 5 6 7. In the ER money preset the
    // mode is 4 instead of 0 and the dose digits count tenths, so 100.00 becomes 0 1 0 0 0.
    // Nozzles are sent counted from zero: nozzle 2 goes out as 1, nozzle 8 as 7.
    const Case cases[] = {
        {"nibble 5 and nibble 10", [] { return Encode(std::string{5, 10}); }, Bytes({0x66, 0x99})},
        {"TS preset of 12340 ml at 45.67", [] { return Encode(TsPreset(12340, Currency::FromDouble(45.67))); },
         Bytes({0x6A, 0xAA, 0xAA, 0x6A, 0x9A, 0x5A, 0xA6, 0xA6, 0x66, 0x96, 0x56})},
        {"TS fill-up preset of 0 ml", [] { return TsPreset(0, Currency::FromDouble(1.00)); },
         Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})},
        {"TS largest dose", [] { return TsPreset(999990, Currency::FromDouble(99.99)); },
         Bytes({1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9})},
        {"TS price digits are truncated", [] { return TsPreset(10, Currency::FromRaw(456789)); },
         Bytes({1, 0, 0, 0, 0, 0, 1, 4, 5, 6, 7})},
        {"TS start", [] { return Encode(TsStart()); }, Bytes({0xAA})},
        {"TS stop", [] { return Encode(TsStop()); }, Bytes({0x66})},
        {"TS last dose", [] { return Encode(TsLastDoseRequest()); }, Bytes({0xA6})},
        {"TS totaliser of nozzle 2", [] { return Encode(TsTotaliserRequest(2)); }, Bytes({0x5A, 0x6A})},
        {"TS light on", [] { return Encode(TsLight(true)); }, Bytes({0x96, 0x6A})},
        {"TS light off", [] { return TsLight(false); }, Bytes({6, 0})},
        {"ER preset of 2500 ml at 33.45", [] { return ErPreset(2500, ErPriceDigits(Currency::FromDouble(33.45), 1.0)); },
         Bytes({1, 0, 0, 0, 2, 5, 0, 3, 3, 4, 5})},
        {"ER price 1.23 with multiplier 10", [] { return ErPreset(0, ErPriceDigits(Currency::FromDouble(1.23), 10.0)); },
         Bytes({1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0})},
        {"ER fill-up preset", [] { return ErPreset(999990, 5000); }, Bytes({1, 0, 9, 9, 9, 9, 9, 5, 0, 0, 0})},
        {"ER money preset of 100.00 at 50.00",
         [] { return ErMoneyPreset(ErMoneyTenths(Currency::FromDouble(100.0), 1.0), 5000); },
         Bytes({1, 4, 0, 1, 0, 0, 0, 5, 0, 0, 0})},
        {"ER allow, block, last dose, current dose",
         [] { return Encode(ErAllow() + ErBlock() + ErLastDoseRequest() + ErCurrentDoseRequest()); },
         Bytes({0xAA, 0x66, 0xA6, 0xA9})},
        {"ER totaliser of nozzle 8", [] { return ErTotaliserRequest(8); }, Bytes({3, 7})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.expected);
    }
}

TEST(KienzleFrameTest, PriceDigits)
{
    struct Case {
        const char* name;
        std::int64_t raw;
        double multiplier;
        std::int64_t er;
        std::int64_t ts;
    };
    // Raw currency has four decimals and the price digits two, so raw 12350 is 123.5 digits. ER
    // rounds to nearest with ties to even, giving 124 here but 122 for 122.5; TS cuts the fraction
    // off, giving 123. The multiplier enters only the ER value: 1.23 times 10 gives 1230, and TS
    // stays at 123.
    const Case cases[] = {
        {"half rounds up to even", 12350, 1.0, 124, 123},
        {"half rounds down to even", 12250, 1.0, 122, 122},
        {"above the half", 12251, 1.0, 123, 122},
        {"below the half", 12359, 1.0, 124, 123},
        {"multiplier 10", 12300, 10.0, 1230, 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErPriceDigits(Currency::FromRaw(c.raw), c.multiplier), c.er);
        EXPECT_EQ(TsPriceDigits(Currency::FromRaw(c.raw)), c.ts);
    }
}

TEST(KienzleFrameTest, ValuesBeyondTheirDigitsRaise)
{
    struct Case {
        const char* name;
        // The call is deferred so that it throws inside EXPECT_THROW; evaluated while the table is
        // built, the exception would end the test before the first check.
        std::function<void()> build;
    };
    // Each value is just past its field or below zero: 1000000 ml is 100000 units, six digits for
    // five places, and a price of 100.00 needs five digits for four. The ER price is checked after
    // the multiplier, so 10.00 times 10 is refused too. An exception keeps a cut-off dose or price
    // from reaching the dispenser.
    const Case cases[] = {
        {"TS dose above 999990 ml", [] { TsPreset(1000000, Currency::FromDouble(1.0)); }},
        {"TS negative dose", [] { TsPreset(-10, Currency::FromDouble(1.0)); }},
        {"TS price of 100.00", [] { TsPreset(10, Currency::FromDouble(100.0)); }},
        {"ER price of 100.00", [] { ErPriceDigits(Currency::FromDouble(100.0), 1.0); }},
        {"ER price 10.00 times 10", [] { ErPriceDigits(Currency::FromDouble(10.0), 10.0); }},
        {"ER money of 10000.00", [] { ErMoneyPreset(ErMoneyTenths(Currency::FromDouble(10000.0), 1.0), 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.build(), core::EDriverError);
    }
}

TEST(KienzleFrameTest, DispenserFrameValues)
{
    // Filling nibbles [1..5] = 0 1 2 3 4, nozzle nibble 15.
    const std::string filling = Bytes({1, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 15, 0, 0});
    EXPECT_EQ(FillingVolumeMl(filling), 12340);
    // The nozzle nibble is at index 11. It counts from zero, so 1 means nozzle 2, but 15 also
    // reads as nozzle 1.
    EXPECT_EQ(TsFillingNozzle(filling), 1);
    EXPECT_EQ(TsFillingNozzle(Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})), 2);
    const std::string totaliser = Bytes({3, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0x0A});
    // The digits end at index 10 and count units of 10 ml: 123456 gives 1234560. The last nibble
    // is the nozzle, not a digit.
    EXPECT_EQ(TotaliserMl(totaliser), 1234560);
    EXPECT_EQ(ErTotaliserNozzle(totaliser), 3) << "low three bits of 10 are 2";
    // Nibbles 1 to 5 are the dose, 0 0 1 2 3, hence 1230 ml; the closing 9 must not enter the
    // volume.
    EXPECT_EQ(CurrentDoseMl(Bytes({4, 0, 0, 1, 2, 3, 9})), 1230);
    // A status is three nibbles: the code, the nozzle counted from zero, and a flag that is 1 when
    // the nozzle is unchecked.
    const TTsStatus s = TsStatus(Bytes({8, 1, 0}));
    EXPECT_EQ(s.code, 8);
    EXPECT_EQ(s.nozzle, 2);
    EXPECT_FALSE(s.nozzleUnchecked);
    EXPECT_TRUE(TsStatus(Bytes({0, 3, 1})).nozzleUnchecked);
    struct StatusCase {
        const char* name;
        int code;
        bool status;
    };
    // Codes 1 and 3 open longer frames that carry volumes, so taking them for a status would
    // misread the rest of the frame.
    const StatusCase statuses[] = {{"idle", 0, true},          {"lifted", 8, true},  {"hung up", 9, true},
                                   {"head of a filling", 1, false}, {"head of a totaliser", 3, false}, {"15", 15, false}};
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTsStatusCode(c.code), c.status);
    }
}

TEST(KienzleFrameTest, MalformedFramesAreRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
        int check;
    };
    // An expected code of -1 accepts any head. The check covers the codes and the head but not the
    // full length: three bytes headed 1 pass as a filling, although a filling has 14. The value
    // readers therefore have to guard against short frames themselves.
    const Case cases[] = {
        {"good status", Encode(Bytes({9, 0, 0})), -1, kLinkOk},
        {"0x06 inside a data frame", Bytes({0xA9, 0x06, 0xAA}), -1, kLinkDamaged},
        {"0x00 inside a data frame", Bytes({0xA9, 0xAA, 0x00}), -1, kLinkDamaged},
        {"a damaged first byte", Bytes({0xAB, 0xAA, 0xAA}), -1, kLinkDamaged},
        {"filling expected, totaliser came", Encode(Bytes({3, 0, 0})), kTsFillingCode, kLinkWrong},
        {"filling expected and came", Encode(Bytes({1, 0, 0})), kTsFillingCode, kLinkOk},
        {"nothing", "", -1, kLinkShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckDataFrame(c.bytes, c.expected), c.check);
    }
    struct ValueCase {
        const char* name;
        std::string nibbles;
    };
    // Values of frames that are short, of another kind or hold digits
    // above 9 read as nothing rather than as a wrong volume.
    const ValueCase values[] = {
        {"short", Bytes({1, 0, 1})},
        {"another kind", Bytes({9, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"digit above 9", Bytes({1, 0, 12, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(FillingVolumeMl(v.nibbles), 0);
        EXPECT_EQ(TotaliserMl(v.nibbles), 0);
        EXPECT_EQ(CurrentDoseMl(v.nibbles), 0);
    }
    // No frame in the table above is headed 3, so the totaliser's own digit check needs this one,
    // with an 11 among its digits.
    EXPECT_EQ(TotaliserMl(Bytes({3, 0, 0, 0, 0, 1, 2, 11, 4, 5, 6, 0})), 0);
    EXPECT_EQ(TsFillingNozzle(""), 0);
}

TEST(KienzleFrameTest, FrameLengthsByFirstByte)
{
    struct Case {
        const char* name;
        std::uint8_t first;
        int er;
        int code;
        int k112;
    };
    // The columns are the ER frame length, the ER exchange code and the 112 frame length. Length 0
    // means that the byte opens no frame, and the ER code is then -1. ER looks at the decoded
    // value, so raw 0x08 counts like 0xA9 and raw 0x01 like the head of a filling. The 112 side
    // does not: there 0x01 is a one-byte acknowledgement and 0x08 opens nothing.
    const Case cases[] = {
        {"nozzle activated", 0xAA, 3, 4, 3},       {"filling", 0x6A, 14, 52, 14}, {"totaliser", 0x5A, 0, -1, 12},
        {"current dose", 0xA6, 0, -1, 7},          {"nozzle lifted", 0xA9, 3, 20, 3},
        {"nozzle hung up", 0x69, 3, 36, 3},        {"nozzle event", 0x59, 0, -1, 3},
        {"acknowledgement", 0x01, 14, 52, 1},      {"filler", 0x06, 0, -1, 0},
        {"raw 0x00 keeps its value", 0x00, 3, 4, 0}, {"raw 0x08", 0x08, 3, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErFrameLength(c.first), c.er);
        EXPECT_EQ(ErExchangeCode(c.first), c.code);
        EXPECT_EQ(K112FrameLength(c.first), c.k112);
    }
}

TEST(KienzleFrameTest, Kienzle112Receiver)
{
    struct Case {
        const char* name;
        std::string bytes;
        TRxScan::Kind kind;
        std::string frame;
        std::string rest;
    };
    // A data frame counts only after a filler 0x06, and the last filler wins: 06 66 06 69 AA AA
    // yields 69 AA AA. An acknowledgement 0x01 takes precedence over a filler behind it, and the
    // bytes after the last one come back in rest, so a frame that has begun there is not lost. A
    // damaged frame is still handed over with its bytes, under its own kind.
    const Case cases[] = {
        {"lift of nozzle 2 after the filler", Bytes({0x06, 0xA9, 0x6A, 0xAA}), TRxScan::Frame, Bytes({0xA9, 0x6A, 0xAA}), ""},
        {"the same bytes without the filler", Bytes({0xA9, 0x6A, 0xAA}), TRxScan::Nothing, "", ""},
        {"acknowledgement keeps what follows", Bytes({0x01, 0x06, 0xA9}), TRxScan::Ack, "", Bytes({0x06, 0xA9})},
        {"last acknowledgement counts", Bytes({0x01, 0x55, 0x01}), TRxScan::Ack, "", ""},
        {"last filler counts", Bytes({0x06, 0x66, 0x06, 0x69, 0xAA, 0xAA}), TRxScan::Frame, Bytes({0x69, 0xAA, 0xAA}), ""},
        {"frame not yet whole", Bytes({0x06, 0x6A, 0xAA}), TRxScan::NeedMore, Bytes({0x6A, 0xAA}), ""},
        {"filler at the end", Bytes({0x06}), TRxScan::NeedMore, "", ""},
        {"unknown first byte", Bytes({0x06, 0x96, 0xAA, 0xAA}), TRxScan::Nothing, "", ""},
        {"first byte no code", Bytes({0x06, 0xFF, 0xAA, 0xAA}), TRxScan::Nothing, "", ""},
        {"damaged byte inside", Bytes({0x06, 0xA9, 0x00, 0xAA}), TRxScan::Damaged, Bytes({0xA9, 0x00, 0xAA}), ""},
        {"empty", "", TRxScan::Nothing, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRxScan r = Scan112(c.bytes);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.frame, c.frame);
        EXPECT_EQ(r.rest, c.rest);
    }
    // The length is that of the whole frame with its head, not of the missing part: 0x6A announces
    // 14 bytes, of which two are here.
    EXPECT_EQ(Scan112(Bytes({0x06, 0x6A, 0xAA})).length, 14);
}

TEST(KienzleFrameTest, HexDumpOfLineBytes)
{
    // Codes are shown as the nibble they carry, other bytes raw in brackets, so a stray 0x06
    // stands apart from an encoded 6.
    EXPECT_EQ(HexDump(Bytes({0xA9, 0x6A, 0x00, 0x06})), "08 01 [00] [06] ");
}

}  // namespace
}  // namespace pumps::kienzle
