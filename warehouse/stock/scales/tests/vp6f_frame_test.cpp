/*
 * Pins the byte layout of the scale's ware and label frames and the rules around them. Values are
 * encoded and compared with hexadecimal dumps, and hand-written bytes are decoded and compared
 * field by field. Tests with many inputs keep them in a table walked by one loop, where
 * SCOPED_TRACE names the row that failed. DecodeWareFrame is handed a fixed date as today, so its
 * results do not depend on the clock, and no port or driver takes part.
 */
#include "warehouse/stock/scales/vp6f_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace warehouse::vp6f {
namespace {

// Bytes as upper-case pairs parted by spaces, so that a mismatch prints readably: D2 04 becomes
// "D2 04".
std::string Hex(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned: with a signed char a byte such as 0xD2 would be negative and c >> 4 would
    // index before the digits.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Built by count, since a string made from a plain literal would end at its first zero byte.
std::string Zeros(int n) { return std::string(static_cast<std::size_t>(n), '\0'); }

TEST(Vp6fFrame, WareFrameIsByteExact)
{
    // The 7 given first shows nowhere in the frame: the position travels apart from it, in the
    // driver's own step.
    TWareParams w = MakeWare(7, 0, 22, 1234, 12.34, 0.05, rtl::EncodeDate(2027, 1, 15), "Сыр", "Росс.");
    const std::string f = EncodeWareFrame(w);
    // 13 bytes of numbers and date, then two text fields of 24.
    ASSERT_EQ(f.size(), 61u);
    // Type 0, group 22 (16), code 1234 (D2 04 00), price 1234 hundredths (D2 04 00), tare 50 g (32
    // 00), then 27-01-15 as 1B 01 0F. Numbers go low byte first.
    EXPECT_EQ(Hex(f.substr(0, 13)), "00 16 D2 04 00 D2 04 00 32 00 1B 01 0F");
    // "Сыр" in code page 866: 91 EB E0; line 2 is " 1234" followed by the
    // description, as it fits.
    std::string line1 = std::string("\x91\xEB\xE0", 3) + Zeros(21);
    std::string line2 = std::string(" 1234\x90\xAE\xE1\xE1.", 10) + Zeros(14);
    EXPECT_EQ(Hex(f.substr(13, 24)), Hex(line1));
    EXPECT_EQ(Hex(f.substr(37, 24)), Hex(line2));
}

TEST(Vp6fFrame, NumbersAndDatesInTheFrame)
{
    // Bytes 5 to 12 hold the price (3 bytes), the tare (2) and year, month, day (1 each). In the
    // second row 999999 is 0F423F, sent as 3F 42 0F, and 2000 g is 07D0, sent as D0 07.
    const struct {
        const char* name;
        double price;
        double tare;
        rtl::TDateTime date;
        const char* bytes5to12;
    } cases[] = {
        {"0.29 rounds to 29 hundredths, not 28 (a double holds 0.28999…)", 0.29, 0, rtl::EncodeDate(2026, 12, 31),
         "1D 00 00 00 00 1A 0C 1F"},
        {"9999.99 is the largest price", 9999.99, 2, rtl::EncodeDate(2030, 6, 1), "3F 42 0F D0 07 1E 06 01"},
        {"tare 0.029 kg is 29 g", 1.10, 0.029, rtl::EncodeDate(2027, 2, 3), "6E 00 00 1D 00 1B 02 03"},
        {"no date: the zero day splits as 99-12-30", 0, 0, rtl::TDateTime{}, "00 00 00 00 00 63 0C 1E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWareParams w = MakeWare(1, 1, 0, 5, c.price, c.tare, c.date, "", "");
        const std::string f = EncodeWareFrame(w);
        EXPECT_EQ(Hex(f.substr(5, 8)), c.bytes5to12);
        EXPECT_EQ(static_cast<int>(f[0]), 1);
    }
}

TEST(Vp6fFrame, TwoTextLines)
{
    const std::string name30 = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭ";
    // Length counts characters, not bytes: these 30 Cyrillic letters take 60 bytes in UTF-8. A
    // split by bytes would break the cases below.
    ASSERT_EQ(rtl::text::Length(name30), 30u);
    // The limit is 24 characters for the whole second line. With code 7 the line starts as " 7",
    // two characters, so a description of 22 still fits and one of 23 is dropped whole, not cut.
    const struct {
        const char* name;
        std::string first;
        std::string second;
        int code;
        const char* line1;
        const char* line2;
    } cases[] = {
        {"a 30-character name: 24, then the last 6, a space and the code", name30, "", 1234,
         "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧ", "ШЩЪЫЬЭ 1234"},
        {"the description follows when it fits", name30, "опис", 1234, "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧ",
         "ШЩЪЫЬЭ 1234опис"},
        {"a short name takes the description after the code", "Хлеб", "бел.", 77, "Хлеб", " 77бел."},
        {"a description that does not fit is left out", "Хлеб", "очень длинное описание товара", 77, "Хлеб", " 77"},
        {"exactly 24 characters fit", "Хлеб", "1234567890123456789012", 7, "Хлеб", " 71234567890123456789012"},
        {"25 do not", "Хлеб", "12345678901234567890123", 7, "Хлеб", " 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = WareDataInTwoStrings(c.first, c.second, c.code);
        EXPECT_EQ(lines.first, c.line1);
        EXPECT_EQ(lines.second, c.line2);
    }
}

TEST(Vp6fFrame, RangesAreCheckedInOrder)
{
    // Only the first parameter found out of range is reported, in the order group, code, price,
    // tare. The row with group -1 and code 1000000 pins this: its message names GroupCode.
    const struct {
        const char* name;
        int group;
        int code;
        double price;
        double tare;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"all in range", 99, 999999, 9999.99, 2, nullptr},
        {"group 100", 100, 5, 1, 0,
         "Драйвер весов ВП-6Ф: Значение параметра 'GroupCode' выходит за пределы диапазона (0 - 99)"},
        {"negative group before a bad code", -1, 1000000, 1, 0,
         "Драйвер весов ВП-6Ф: Значение параметра 'GroupCode' выходит за пределы диапазона (0 - 99)"},
        {"code 1000000", 0, 1000000, 1, 0,
         "Драйвер весов ВП-6Ф: Значение параметра 'Code' выходит за пределы диапазона (0 - 999999)"},
        {"price 10000", 0, 1, 10000, 0,
         "Драйвер весов ВП-6Ф: Значение параметра 'Price' выходит за пределы диапазона (0,00 - 9999,99)"},
        {"negative price", 0, 1, -0.01, 0,
         "Драйвер весов ВП-6Ф: Значение параметра 'Price' выходит за пределы диапазона (0,00 - 9999,99)"},
        {"tare above 2 kg", 0, 1, 1, 2.001,
         "Драйвер весов ВП-6Ф: Значение параметра 'TareWeight' выходит за пределы диапазона (0 - 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWareParams w = MakeWare(1, 0, c.group, c.code, c.price, c.tare, {}, "", "");
        if (!c.message) {
            // The 2 is the largest tare in kilograms. It is an argument because the limit belongs
            // to the scale model, not to the frame.
            EXPECT_NO_THROW(CheckWareRanges(w, 2, "Драйвер весов ВП-6Ф"));
            continue;
        }
        try {
            CheckWareRanges(w, 2, "Драйвер весов ВП-6Ф");
            // Reached only if nothing was thrown; without it a check that lets a bad value through
            // would pass the test unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const EVPInvalidArgument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Vp6fFrame, PositionLimits)
{
    // Length is in millimetres. The last rows leave the table on each side (type 3 or -1, length
    // 20 or 100) and must give 0, which the driver takes as an unknown format.
    const struct {
        int type, length, limit;
    } cases[] = {
        {0, 30, 999}, {0, 50, 416}, {0, 90, 120}, {1, 40, 416}, {1, 90, 102}, {2, 70, 146},
        {2, 30, 999}, {3, 30, 0},   {0, 20, 0},   {1, 100, 0},  {-1, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.length));
        EXPECT_EQ(PositionLimit(c.type, c.length), c.limit);
    }
}

TEST(Vp6fFrame, LabelFrameIsByteExact)
{
    TLabelParams l;
    l.WeightPrefix = 22;
    l.PiecePrefix = 28;
    l.BarcodeFormat = 3;
    l.PrintBits01 = true;
    l.PrintBit6 = false;
    l.VPOptionByte = 0x5A;
    // Four different bytes, so that a wrong byte order shows: the dump must end in 04 03 02 01.
    l.VPOptionValue = 0x01020304;
    l.AdvLine1 = "A";
    l.AdvLine2 = "B";
    l.TitleLine1 = "C";
    l.TitleLine2 = "Д";
    const std::string f = EncodeLabelFrame(l);
    // 10 bytes of settings and four texts of 24, which therefore start at 10, 34, 58 and 82.
    ASSERT_EQ(f.size(), 106u);
    EXPECT_EQ(Hex(f.substr(0, 10)), "16 1C 03 01 00 5A 04 03 02 01");
    EXPECT_EQ(f[10], 'A');
    EXPECT_EQ(f[34], 'B');
    EXPECT_EQ(f[58], 'C');
    // "Д" is two bytes in UTF-8 but the single byte 84 in code page 866, so the 23 bytes after it
    // are padding.
    EXPECT_EQ(static_cast<unsigned char>(f[82]), 0x84);
    EXPECT_EQ(f.substr(83), Zeros(23));
    const TLabelParams back = DecodeLabelFrame(f);
    EXPECT_EQ(back.WeightPrefix, 22);
    EXPECT_EQ(back.PiecePrefix, 28);
    EXPECT_EQ(back.VPOptionValue, 0x01020304);
    EXPECT_EQ(back.TitleLine2, "Д");
    EXPECT_TRUE(back.PrintBits01);
    EXPECT_FALSE(back.PrintBit6);
}

TEST(Vp6fFrame, DecodingAWareFrame)
{
    const rtl::TDateTime today = rtl::EncodeDate(2026, 12, 29);
    // The explicit length 13 keeps the zero bytes inside the literal. The texts end in spaces
    // before the zeros, which decoding has to trim as well.
    std::string f = std::string("\x01\x05\x39\x30\x00\xE8\x03\x00\xF4\x01\x1B\x02\x0A", 13) +
                    std::string("\x91\xEB\xE0   ", 6) + Zeros(18) + std::string("x  ", 3) + Zeros(21);
    ASSERT_EQ(f.size(), 61u);
    TWareParams w = DecodeWareFrame(f, today);
    EXPECT_EQ(w.GoodsType, 1);
    EXPECT_EQ(w.GroupCode, 5);
    EXPECT_EQ(w.ItemCode, 12345);
    EXPECT_DOUBLE_EQ(w.Price, 10.00);
    EXPECT_DOUBLE_EQ(w.Tare, 0.5);
    EXPECT_EQ(w.ExpiryDate, rtl::EncodeDate(2027, 2, 10));
    EXPECT_EQ(w.NameFirst, "Сыр");
    EXPECT_EQ(w.NameSecond, "x");
    // Day 0: bytes 10..11 count days from today.
    f[10] = 0x0A;
    f[11] = 0x00;
    f[12] = 0;
    // 0A 00 is 10 days, and 29 December 2026 plus 10 is 8 January 2027.
    EXPECT_EQ(DecodeWareFrame(f, today).ExpiryDate, rtl::EncodeDate(2027, 1, 8));
}

TEST(Vp6fFrame, MalformedFramesFromTheScale)
{
    const rtl::TDateTime today = rtl::EncodeDate(2026, 12, 29);
    // A zero year byte with month 1 and day 1 decodes to 1 January 2000, the century coming from
    // today. Without a day it would be read as a day count instead.
    std::string good = Zeros(61);
    good[12] = 1;
    good[11] = 1;
    // A wrong length raises; a wrong date inside a frame of the right length does not, and only
    // leaves the expiry date empty.
    const struct {
        const char* name;
        std::string frame;
        bool raises;
        rtl::TDateTime date;  // when it decodes
    } cases[] = {
        {"empty", "", true, {}},
        {"one byte short", Zeros(60), true, {}},
        {"one byte long", Zeros(62), true, {}},
        {"a label frame where a ware is due", Zeros(106), true, {}},
        {"month 13: no date", [] { std::string f = Zeros(61); f[11] = 13; f[12] = 1; return f; }(), false, {}},
        {"day 31 of February: no date", [] { std::string f = Zeros(61); f[11] = 2; f[12] = 31; return f; }(), false,
         {}},
        {"day 0 with the largest day count",
         [] { std::string f = Zeros(61); f[10] = '\xFF'; f[11] = '\xFF'; return f; }(), false,
         rtl::TDateTime(rtl::EncodeDate(2026, 12, 29).Value() + 65535)},
        {"texts without a terminating zero", [] { std::string f(61, 'Z'); f[12] = 0; f[10] = 0; f[11] = 0; return f; }(),
         false, rtl::EncodeDate(2026, 12, 29)},
        {"the good frame", good, false, rtl::EncodeDate(2000, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.raises) {
            EXPECT_THROW(DecodeWareFrame(c.frame, today), EVPInvalidArgument);
            // 106 bytes are the right length for a label, so that row hands the label decoder a
            // ware-sized frame instead; the other rows are wrong for both decoders.
            EXPECT_THROW(DecodeLabelFrame(c.frame.size() == 106 ? Zeros(61) : c.frame), EVPInvalidArgument);
            continue;
        }
        TWareParams w;
        ASSERT_NO_THROW(w = DecodeWareFrame(c.frame, today));
        EXPECT_EQ(w.ExpiryDate, c.date);
        // Matters for the row filled with 'Z': with no zero to stop at, the text must still end at
        // its own 24 bytes and not run into the next field.
        EXPECT_LE(rtl::text::Length(w.NameFirst), 24u);
    }
}

}  // namespace
}  // namespace warehouse::vp6f
