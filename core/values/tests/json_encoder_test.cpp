// The JSON writer: layouts, number and text forms, objects by their
// published properties, and refusal of what cannot be written.
#include "core/values/json_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/values/dynamic_values.h"
#include "core/values/prop_list.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/tests/plain_variant.h"

namespace core {
namespace {

using rtl::Variant;
using testing::ErrorOf;

// a = 1, b = [1, 2], c = {d = true}: the list the layout examples use.
IntfPtr<IPropList> SampleList()
{
    // The inner list goes in through a Variant that wraps its interface, as any container value
    // does, so encoding the outer list has to find out for itself that "c" is a container and go
    // down into it.
    IntfPtr<IPropList> inner = NewPropListWith({"d", true});
    return NewPropListWith({"a", 1, "b", rtl::VarArrayOf({1, 2}), "c", Variant(inner)});
}

TEST(JsonEncoder, CompactLayoutHasNoBlanks)
{
    // The second argument picks the layout: false leaves out line breaks, indents and the blank
    // after the colon. The boolean comes out as a bare word, not as a number or text.
    EXPECT_EQ(JsonEncodeValue(Variant(SampleList()), false), R"({"a":1,"b":[1,2],"c":{"d":true}})");
}

TEST(JsonEncoder, PrettyLayoutIndentsOneSpacePerLevelWithCrLf)
{
    // A line's indent is its depth: "a" is one level down and gets one space, the items of "b" are
    // two down and get two. A closing bracket steps back to the indent of the line that opened it.
    // The comma stands before the line break, and nothing follows the last brace.
    const std::string expected =
        "{\r\n"
        " \"a\": 1,\r\n"
        " \"b\": [\r\n"
        "  1,\r\n"
        "  2\r\n"
        " ],\r\n"
        " \"c\": {\r\n"
        "  \"d\": true\r\n"
        " }\r\n"
        "}";
    EXPECT_EQ(JsonEncodeValue(Variant(SampleList()), true), expected);
}

TEST(JsonEncoder, ContainersOfBothLayouts)
{
    struct Case {
        const char* name;
        Variant value;
        const char* compact;
        const char* pretty;
    };
    // A map inside a sequence shows that an item's own lines are indented from the item's level:
    // the brace gets one blank, the key inside it two.
    IntfPtr<ISequence> seqWithMap = NewSequenceOf({1, Variant(NewMapOf({"k", "v"}))});
    // In the pretty layout an empty container still gets both line breaks, one after the opening
    // bracket and one before the closing one, hence the blank line in "{\r\n\r\n}". An empty key
    // is a proper key and keeps its quotes. A byte array is written as numbers, not as text.
    const Case cases[] = {
        {"empty property list", Variant(NewPropList()), "{}", "{\r\n\r\n}"},
        {"empty map", Variant(NewMap()), "{}", "{\r\n\r\n}"},
        {"empty sequence", Variant(NewSequence()), "[]", "[\r\n\r\n]"},
        {"empty variant array", rtl::VarArrayCreate(0, -1, rtl::varVariant), "[]", "[\r\n\r\n]"},
        {"sequence holding a map", Variant(seqWithMap), R"([1,{"k":"v"}])",
         "[\r\n 1,\r\n {\r\n  \"k\": \"v\"\r\n }\r\n]"},
        {"map with the empty key", Variant(NewMapOf({"", 1, "a", ""})), R"({"":1,"a":""})",
         "{\r\n \"\": 1,\r\n \"a\": \"\"\r\n}"},
        {"byte array", rtl::VarArrayFromBytes(std::vector<std::uint8_t>{0, 255}), "[0,255]", "[\r\n 0,\r\n 255\r\n]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonEncodeValue(c.value, false), c.compact);
        EXPECT_EQ(JsonEncodeValue(c.value, true), c.pretty);
    }
}

TEST(JsonEncoder, ScalarValues)
{
    using rtl::testing::PlainVariant;
    struct Case {
        const char* name;
        // PlainVariant can be built at compile time, which lets the table below be constexpr; Make
        // turns it into a real Variant while the test runs.
        PlainVariant value;
        const char* expected;
    };
    // A currency holds ten-thousandths, so raw 125000 is 12.5 and raw 1 is 0.0001. Trailing zeros
    // go, but one decimal stays: raw 120000 gives "12.0", where a double of 100 would give "100".
    // The most negative raw value has no positive counterpart in 64 bits, so a writer that just
    // flips the sign would fail on it. A single is widened to double first, so 0.1f shows its
    // binary error within 15 digits.
    static constexpr Case cases[] = {
        {"empty", PlainVariant(), "null"},
        {"null", PlainVariant::Null(), "null"},
        {"smallint", PlainVariant(static_cast<short>(-300)), "-300"},
        {"most negative 32-bit", PlainVariant(std::numeric_limits<int>::min()), "-2147483648"},
        {"shortint", PlainVariant(static_cast<signed char>(-128)), "-128"},
        {"byte", PlainVariant(static_cast<unsigned char>(255)), "255"},
        {"word", PlainVariant(static_cast<unsigned short>(65535)), "65535"},
        {"longword", PlainVariant(4294967295u), "4294967295"},
        {"most negative 64-bit", PlainVariant(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {"largest 64-bit", PlainVariant(std::numeric_limits<long long>::max()), "9223372036854775807"},
        {"zero", PlainVariant(0), "0"},
        {"boolean true", PlainVariant(true), "true"},
        {"boolean false", PlainVariant(false), "false"},
        {"8-bit text", PlainVariant("АЗС"), "\"АЗС\""},
        {"wide text", PlainVariant::WideStr("Ёлка"), "\"Ёлка\""},
        {"currency whole", PlainVariant(rtl::Currency::FromRaw(120000)), "12.0"},
        {"currency 100", PlainVariant(rtl::Currency::FromRaw(1000000)), "100.0"},
        {"currency 12.5", PlainVariant(rtl::Currency::FromRaw(125000)), "12.5"},
        {"currency 1.23", PlainVariant(rtl::Currency::FromRaw(12300)), "1.23"},
        {"currency smallest", PlainVariant(rtl::Currency::FromRaw(1)), "0.0001"},
        {"currency -0.5", PlainVariant(rtl::Currency::FromRaw(-5000)), "-0.5"},
        {"currency most negative", PlainVariant(rtl::Currency::FromRaw(std::numeric_limits<std::int64_t>::min())),
         "-922337203685477.5808"},
        {"single", PlainVariant(0.5f), "0.5"},
        {"single 0.1 keeps its binary digits", PlainVariant(0.1f), "0.100000001490116"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonEncodeValue(c.value.Make()), c.expected);
    }
}

TEST(JsonEncoder, FloatTexts)
{
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    // Numbers are rounded to 15 significant digits and lose trailing zeros. They stay fixed from
    // 0.0001 up to 15 integer digits and take an exponent outside that range. The largest double
    // is the exception: 15 digits would round it up to 1.79769313486232E308, which is past the
    // range and reads back as infinity, so 17 digits are kept. JSON has no form for infinities or
    // not-a-number, hence null.
    const Case cases[] = {
        {"fraction", 1.5, "1.5"},
        {"whole number has no point", 100, "100"},
        {"large gets an exponent", 1e20, "1E20"},
        {"small gets a negative exponent", 1.5e-7, "1.5E-7"},
        {"0.0001 is still fixed", 0.0001, "0.0001"},
        {"0.00001 is not", 0.00001, "1E-5"},
        {"15 integer digits stay fixed", 123456789012345.0, "123456789012345"},
        {"16 integer digits do not", 1234567890123456.0, "1.23456789012346E15"},
        {"1E15", 1e15, "1E15"},
        {"15 significant digits", 1.0 / 3.0, "0.333333333333333"},
        {"rounded at the 15th digit", 0.1 + 0.2, "0.3"},
        {"negative", -2.5, "-2.5"},
        {"negative zero", -0.0, "0"},
        {"price", 52.39, "52.39"},
        {"four decimals", 1234.5678, "1234.5678"},
        {"negative amount", -687.5, "-687.5"},
        {"five decimals", 0.00015, "0.00015"},
        {"largest amount of four decimals", 99999999999.9999, "99999999999.9999"},
        {"next double after a price", 52.39000000000001, "52.39"},
        {"next double below a price", 52.38999999999999, "52.39"},
        {"largest double keeps the digits that read back", std::numeric_limits<double>::max(),
         "1.7976931348623157E308"},
        {"just below the 15-digit limit", 1.797693134862314e308, "1.79769313486231E308"},
        {"smallest denormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {"not a number", std::nan(""), "null"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The direct function and the route through a Variant must agree, so that a double reads
        // the same whichever way a caller reaches the writer.
        EXPECT_EQ(FloatToJsonText(c.value), c.expected);
        EXPECT_EQ(JsonEncodeValue(Variant(c.value)), c.expected);
    }
}

// The layout's rule written out again over printf's correctly rounded
// digits, as an oracle for the writer's faster forms.
std::string FloatTextByPrintf(double value)
{
    // This has to come first: printf gives "inf" or "nan", which hold no 'e', and the digit loop
    // below would run past the end of the buffer looking for one.
    if (!std::isfinite(value)) return "null";
    // Negative zero also compares equal to 0 and so loses its sign here; further down it would
    // come out as "-0".
    if (value == 0) return "0";
    char sci[64];
    // The precision counts digits after the point, so 14 means 15 digits in all and 16 means 17.
    // The limit is where the 15-digit rounding would step above the largest double. The longest
    // result, with sign, 17 digits and a three-digit exponent, takes 24 characters.
    std::snprintf(sci, sizeof sci, "%.*e", std::fabs(value) >= 1.797693134862315e308 ? 16 : 14, value);
    std::string digits;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Gathers the mantissa's digits without the point, so that "5.23900000000000" becomes
    // "523900000000000"; the zeros at the end are cut afterwards, but one digit is left whatever
    // happens.
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    // Tells how many digits stand before the decimal point. The exponent is one less than that,
    // because printf puts one digit in front: 52.39 has exponent 1, so point is 2; 0.00015 has
    // exponent -4, so point is -3, meaning three zeros after the point.
    const int point = std::atoi(p + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    std::string out = negative ? "-" : "";
    // Exponent layout. 1e15 has point 16 and goes here, while 0.0001 has point -3 and stays fixed;
    // 0.00001 has point -4 and becomes "1E-5".
    if (point > 15 || point < -3) {
        out += digits[0];
        // A single digit gets no point, so 1e20 is "1E20" and not "1.E20".
        if (n > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(point - 1);
    } else if (point <= 0) {
        // For 0.00015 the digits are "15" and point is -3, which gives "0." then "000" then "15".
        out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= n) {
        // Puts back the zeros cut from a whole number: 100 has digits "1" and point 3, so two
        // zeros are added.
        out += digits + std::string(static_cast<size_t>(point - n), '0');
    } else {
        // The point falls inside the digits: "5239" with point 2 gives "52.39".
        out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
    return out;
}

// Most values take a shortest-digits form; it must give the 15-digit text
// exactly, in every family of values and at the edges of the layouts.
TEST(JsonEncoder, FloatTextsEqualTheFifteenDigitRounding)
{
    // The fixed seed gives the same sequence of draws on each run, so a mismatch can be met again.
    // The families share this one generator, so adding or reordering them changes the values the
    // later ones get.
    std::mt19937_64 rng(20240305);
    static constexpr struct Family {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing, and it keeps the
        // table constexpr; the generator comes in as an argument.
        double (*next)(std::mt19937_64& rng);
    } families[] = {
        {"any bit pattern",
         [](std::mt19937_64& rng) {
             // Copying 64 random bits into a double reaches values arithmetic would seldom give:
             // both signs, the whole exponent range, denormals, infinities and not-a-number.
             double d;
             const std::uint64_t bits = rng();
             std::memcpy(&d, &bits, sizeof d);
             return d;
         }},
        {"money in kopecks", [](std::mt19937_64& rng) { return static_cast<double>(rng() % 10000000000ull) / 100.0; }},
        {"litres in millilitres",
         [](std::mt19937_64& rng) { return static_cast<double>(rng() % 100000000ull) / 1000.0; }},
        {"whole numbers up to 17 digits",
         [](std::mt19937_64& rng) {
             // With 16 or 17 digits these need real rounding and the exponent layout, and past
             // 2^53 the conversion to double has already rounded them to a number that fits.
             return static_cast<double>(rng() % 100000000000000000ull) * (rng() % 2 ? 1 : -1);
         }},
        {"15-digit fractions",
         [](std::mt19937_64& rng) { return static_cast<double>(rng() % 1000000000000000ull) / 1e15; }},
        {"near the layout edges",
         [](std::mt19937_64& rng) {
             // The factor moves an edge by at most 1e-13 of its size to either side, so 1e15 lands
             // between about 1e15 - 100 and 1e15 + 100. That mixes values that stay fixed with
             // values that take an exponent. The 7 in the draw below must match the length of this
             // array.
             const double edges[] = {1e-4, 1e-3, 1e15, 1e14, 1e16, 0.1, 1.0};
             return edges[rng() % 7] * (1.0 + (static_cast<double>(rng() % 2001) - 1000.0) * 1e-16);
         }},
        {"denormals",
         [](std::mt19937_64& rng) {
             // The factor stays below 10^8, far short of the 2^52 steps that lead to the first
             // normal double, so the result is a denormal or zero.
             return std::numeric_limits<double>::denorm_min() * static_cast<double>(rng() % 100000000);
         }},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        int mismatches = 0;
        // A family gives up after five mismatches, so that a broken rule shows a few samples and
        // not thousands of lines; the next family still runs.
        for (int i = 0; i < 20000 && mismatches < 5; ++i) {
            const double value = family.next(rng);
            const std::string expected = FloatTextByPrintf(value);
            if (FloatToJsonText(value) != expected) {
                ++mismatches;
                // The hexadecimal form shows the exact double; a decimal print could make two
                // neighbouring values look alike.
                ADD_FAILURE() << std::hexfloat << value << ": " << FloatToJsonText(value) << " instead of " << expected;
            }
        }
    }
    // Values where rounding may carry into another layout. 999999999999999.9 rounds up at the 15th
    // digit to a 16-digit number, so it must be "1E15", although the value itself lies below the
    // edge. The neighbours of 52.39 must fall back to "52.39". The two around the smallest normal
    // double cross into the denormals.
    const double edges[] = {0.0001, 0.001, 999999999999999.0, 999999999999999.9, 1e15, 9.999999999999999e14,
                            std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                            std::nextafter(std::numeric_limits<double>::min(), 0.0), 0.00009999999999999999,
                            99999999999.9999, 1e11, std::nextafter(1e11, 0.0), 0.00005, 0.00015,
                            std::nextafter(52.39, 100.0), std::nextafter(52.39, 0.0), 4503599627370495.5};
    for (const double value : edges) EXPECT_EQ(FloatToJsonText(value), FloatTextByPrintf(value)) << value;
}

TEST(JsonEncoder, NumbersIgnoreTheRegionalSettings)
{
    // The Russian settings write "1,5"; JSON never does.
    EXPECT_EQ(rtl::DefaultFormatSettings().decimalSeparator, ",");
    // The comma check above gives these two their weight: were the separator already a point, they
    // would pass even if the writer read the settings. A double and a currency are both tried, as
    // their text rules differ.
    EXPECT_EQ(JsonEncodeValue(Variant(1.5)), "1.5");
    EXPECT_EQ(JsonEncodeValue(Variant(rtl::Currency::FromRaw(15000))), "1.5");
}

TEST(JsonEncoder, TextEscapes)
{
    struct Case {
        const char* name;
        // A view carries its length, which the zero byte case needs: as a plain C string "a\0b"
        // would end after the "a". The expected text can be a C string, since its zero byte is
        // spelled out as an escape.
        std::string_view text;
        const char* expected;
    };
    static constexpr Case cases[] = {
        {"apostrophe is written as itself", "O'Brien", R"("O'Brien")"},
        {"tab", "a\tb", R"("a\tb")"},
        {"slash as itself", "a/b", R"("a/b")"},
        {"code 1 as \\u0001",
         "a\x01"
         "b",
         R"("a\u0001b")"},
        {"zero byte", std::string_view("a\0b", 3), R"("a\u0000b")"},
        {"code 0x1F", "\x1F", R"("\u001f")"},
        {"quote and backslash", "\"\\", R"("\"\\")"},
        {"line breaks", "\r\n", R"("\r\n")"},
        {"backspace and form feed", "\b\f", R"("\b\f")"},
        {"DEL as itself", "\x7F", "\"\x7F\""},
        {"Cyrillic as UTF-8", "Бензин", "\"Бензин\""},
        {"character outside the BMP as 4 bytes", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the view and not from its data pointer, so that an embedded zero byte stays
        // in the text.
        const std::string text(c.text);
        EXPECT_EQ(JsonEncodeValue(Variant(text)), c.expected);
        EXPECT_EQ(JsonEncodeValue(Variant::WideStr(text)), c.expected);
        // Texts are scanned sixteen bytes at a time: the same escape at
        // every place around and across a block's edges.
        for (size_t before : {size_t{7}, size_t{15}, size_t{16}, size_t{31}, size_t{40}}) {
            const std::string pad(before, 'x');
            // The expected form without its outer quotes, so that it can be set between the pads.
            // With a pad of 15 the first tested byte is the last of the first block, so a longer
            // text such as "\r\n" is cut by the block's edge; with 16 it opens the second block.
            const std::string inner(c.expected + 1, std::strlen(c.expected) - 2);
            EXPECT_EQ(JsonEncodeValue(Variant(pad + text + pad)), "\"" + pad + inner + pad + "\"") << before;
        }
        // Texts shorter than a block are looked at as two overlapping
        // eight-byte words: the escape at every place of every short length.
        for (size_t before = 0; before <= 16; ++before) {
            // The two loops give 289 combinations, from the bare text to 16 plain bytes on both
            // sides, and so cover the change from the short way to the block way as well.
            for (size_t after = 0; after <= 16; ++after) {
                const std::string inner(c.expected + 1, std::strlen(c.expected) - 2);
                const std::string head(before, 'y');
                const std::string tail(after, 'z');
                // An assertion, not an expectation: one fault here could fail hundreds of
                // combinations, so the first one ends the test.
                ASSERT_EQ(JsonEncodeValue(Variant(head + text + tail)), "\"" + head + inner + tail + "\"")
                    << before << " " << after;
            }
        }
        // Names take the same escapes.
        auto encoder = NewJsonEncoder(false);
        encoder->BeginObject();
        encoder->PutValue(text, 1);
        encoder->EndObject();
        EXPECT_EQ(encoder->AsUtf8(), "{" + std::string(c.expected) + ":1}");
        // JsonEscape gives the text without the surrounding quotes, so they are added here before
        // comparing.
        EXPECT_EQ("\"" + JsonEscape(text) + "\"", c.expected);
    }
}

TEST(JsonEncoder, DateTimeIsIsoTextWithZone)
{
    const char* oldTz = std::getenv("TZ");
    // The environment's text is copied at once, because the setenv calls below may change or free
    // what getenv pointed to.
    const std::string saved = oldTz ? oldTz : "";
    // In this notation the sign is reversed: "MSK-3" is three hours ahead of UTC and is written as
    // +03:00. The tzset call makes the C library take up the new value.
    setenv("TZ", "MSK-3", 1);
    tzset();
    // The date value holds clock fields and no zone. The same t therefore keeps 10:20:30.456 under
    // both zones below and just the suffix changes; the writer adds the offset and does not shift
    // the time.
    const rtl::TDateTime t = rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 456);
    EXPECT_EQ(JsonEncodeValue(Variant(t)), "\"2024-03-05T10:20:30.456+03:00\"");
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(JsonEncodeValue(Variant(t)), "\"2024-03-05T10:20:30.456+00:00\"");
    // An unset variable and an empty one are different things, so the old state is put back by the
    // matching call. The last tzset is needed too, or later tests in this process would run in
    // UTC.
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(JsonEncoder, SkipNullsLeavesOutNamedMembersOnly)
{
    struct Case {
        const char* name;
        bool skip;
        const char* expected;
    };
    // A null Variant, an empty one and a null object all count as null when they have a name.
    // Items of an array stay even with skipping on, because dropping one would shift the places of
    // those after it.
    const Case cases[] = {
        {"skip off", false, R"({"a":null,"b":null,"c":1,"o":null,"list":[null,null]})"},
        {"skip on", true, R"({"c":1,"list":[null,null]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoder = NewJsonEncoder(false);
        encoder->SetSkipNulls(c.skip);
        EXPECT_EQ(encoder->GetSkipNulls(), c.skip);
        encoder->BeginObject();
        encoder->PutValue("a", Variant::Null());
        encoder->PutValue("b", Variant());
        encoder->PutValue("c", 1);
        encoder->PutObject("o", nullptr);
        // The array is a named member but not null, so it is kept although it holds nothing but
        // nulls.
        encoder->BeginArrayField("list");
        encoder->AddValue(Variant::Null());
        encoder->AddObject(nullptr);
        encoder->EndArrayItem();
        encoder->EndObject();
        EXPECT_EQ(encoder->AsUtf8(), c.expected);
    }
}

TEST(JsonEncoder, WriterCallsBuildNestedFields)
{
    auto pretty = NewJsonEncoder(true);
    pretty->BeginObject();
    pretty->BeginArrayField("list");
    pretty->AddValue(1);
    // With an empty name the object is written as an array item, with no key or colon; had the
    // name been written, the text would not be valid inside an array.
    pretty->BeginObjectField("");
    pretty->PutValue("x", "y");
    pretty->EndObjectItem();
    pretty->EndArrayItem();
    pretty->PutValue("z", false);
    pretty->EndObject();
    EXPECT_EQ(pretty->AsUtf8(),
              "{\r\n \"list\": [\r\n  1,\r\n  {\r\n   \"x\": \"y\"\r\n  }\r\n ],\r\n \"z\": false\r\n}");

    // A writer that starts at level 2 indents as if nested that deep.
    auto nested = NewJsonEncoder(true, 2);
    // No object is opened, so the result is a fragment without braces for the caller to set into
    // its own text. The comma comes with the second member, so none is left hanging at the end.
    nested->PutValue("a", 1);
    nested->PutValue("b", 2);
    EXPECT_EQ(nested->AsUtf8(), "  \"a\": 1,\r\n  \"b\": 2");
}

TEST(JsonEncoder, OutputForms)
{
    auto encoder = NewJsonEncoder(false);
    // A writer that has been given nothing yields empty text in both forms, not "null".
    EXPECT_EQ(encoder->AsUtf8(), "");
    EXPECT_EQ(encoder->AsWideString(), "");
    encoder->EncodeValue(Variant("Ж€\xF0\x9F\x98\x80"));
    EXPECT_EQ(encoder->AsUtf8(), "\"Ж€\xF0\x9F\x98\x80\"");
    EXPECT_EQ(encoder->AsWideString(), "\"Ж€\xF0\x9F\x98\x80\"");
    // Code page 1251 has Ж and €, not the emoticon.
    EXPECT_EQ(encoder->AsAnsiString(), "\"Ж€?\"");
}

TEST(JsonEncoder, BufferGrowsByAThirdInWholeThirtyTwos)
{
    struct Step {
        std::size_t totalBytes;
        std::size_t capacity;
    };
    // 32 at least; then max(capacity + capacity / 3, needed) rounded up.
    const Step steps[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}, {200, 256}, {1000, 1152}};
    auto encoder = NewJsonEncoder(false);
    // One writer and one count run through all the steps, so each capacity depends on the growth
    // before it. At byte 33 the rule gives 32 + 10 = 42, rounded up to 64; at byte 65 it gives 64
    // + 21 = 85, rounded up to 96. A single jump to 200 bytes could end at another capacity.
    std::size_t written = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.totalBytes);
        // Digits are written whole into a reserved room of 24 bytes, so
        // grow with texts, one byte each.
        while (written < s.totalBytes) {
            encoder->BeginArray();  // one byte in compact layout
            ++written;
        }
        // The arrays are left open on purpose: Output shows the bytes so far, whether or not the
        // text is complete.
        EXPECT_EQ(encoder->Output().size(), s.totalBytes);
        EXPECT_EQ(encoder->Capacity(), s.capacity);
    }
}

TEST(JsonEncoder, RefusesWhatHasNoJsonForm)
{
    struct Case {
        const char* name;
        Variant value;
        const char* message;
    };
    // The number at the end of the message is the variant's type code. The second case holds a
    // map, which could be written when passed as a plain interface; held as a dispatch interface
    // it is refused by its type.
    const Case cases[] = {
        {"error code", Variant::Error(5), "Unsupported variant type for json encoding: 10"},
        {"dispatch interface", Variant::Dispatch(NewMap()), "Unsupported variant type for json encoding: 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { JsonEncodeValue(c.value); }), c.message);
    }
    // Declared before the probe that keeps its address, so that it is still there when the probe
    // is destroyed.
    bool freed = false;
    const Variant probe(IntfPtr<testing::IProbe>(new testing::TProbe(&freed)));
    // An interface that cannot write itself has its own message, without a type code, since its
    // variant type is one the writer does accept.
    EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { JsonEncodeValue(probe); }), "can not encode interface to json");
    // An interface variant holding no object is written as null, so the writer has to test for
    // that before it asks the interface whether it can be encoded.
    EXPECT_EQ(JsonEncodeValue(Variant(IntfPtr<IMap>())), "null");
}

// An encodable that writes itself as an array holding itself, without any
// walk guard of its own.
class TSelfWriter final : public rtl::TInterfacedObject<IJsonEncodable> {
public:
    void JsonEncode(IJsonEncoder& encoder) override
    {
        encoder.BeginArray();
        // Hands itself back to the writer, which would call JsonEncode again and so on without
        // end. The loop can be stopped just by the writer, whose error leaves this method before
        // the array is closed.
        encoder.AddValue(Variant(static_cast<IJsonEncodable*>(this)));
        encoder.EndArray();
    }
};

TEST(JsonEncoder, ContainerHoldingItselfIsRefused)
{
    IntfPtr<ISequence> seq = NewSequence();
    seq->Add(Variant(seq));
    IntfPtr<IMap> map = NewMap();
    // A loop of two steps: the map holds this sequence, and the sequence holds the map. A check
    // that compares a container with its direct parent alone would miss it.
    IntfPtr<ISequence> middle = NewSequenceOf({Variant(map)});
    map->Put("loop", Variant(middle));
    IntfPtr<IPropList> list = NewPropList();
    list->Put("self", Variant(list));

    struct Case {
        const char* name;
        Variant value;
    };
    const Case cases[] = {
        {"sequence holding itself", Variant(seq)},
        {"map holding itself through a sequence", Variant(map)},
        {"property list holding itself", Variant(list)},
        {"encodable without a guard of its own", Variant(IntfPtr<IJsonEncodable>(new TSelfWriter))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { JsonEncodeValue(c.value); }), kSelfHoldingEncode);
        // The pretty layout is tried as well, since the refusal must not depend on how the text is
        // laid out.
        EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { JsonEncodeValue(c.value, true); }), kSelfHoldingEncode);
    }
    // A container asked to write itself directly meets itself through the
    // writer one level down.
    auto encoder = NewJsonEncoder(false);
    // Here the first call does not come from the writer, so the sequence is not yet known to it.
    // The writer enters it once as an item and refuses at the second meeting.
    EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { rtl::Supports<IJsonEncodable>(seq)->JsonEncode(*encoder); }),
              kSelfHoldingEncode);
    // The same container twice side by side is no loop.
    IntfPtr<ISequence> twice = NewSequenceOf({Variant(middle), Variant(middle)});
    // Emptying the map turns middle into [{}], which can be written, and also undoes the map's
    // loop; that is why the clean-up at the end deals with just the sequence and the list.
    map->RemoveKey("loop");
    // The guard must cover what is being written at the moment, not what was ever written, or the
    // second copy would be refused.
    EXPECT_EQ(JsonEncodeValue(Variant(twice)), "[[{}],[{}]]");

    // Break the loops so that the containers are freed.
    seq->SetCount(0);
    list->RemoveAll();
}

class TPump : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t number = 0;
    std::string fuel;
};

const rtl::ClassInfo& TPump::StaticClassInfo()
{
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid. Number is registered before Fuel, which lets the tests tell sorted output from
    // registration order.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TPump>("TJsonTestPump", &rtl::TObject::StaticClassInfo())
                                           .Prop("Number", &TPump::number)
                                           .Prop("Fuel", &TPump::fuel)
                                           .Build();
    return info;
}

// Holds a member for each kind of property the object writer is tested with: the integer widths,
// both float sizes, currency, texts, a variant, owned objects, vectors and an interface. A new
// member needs a line in StaticClassInfo as well to be written, and then a place in the expected
// text of the sorted test.
class TStation : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string name;
    std::int8_t code = 0;
    std::uint8_t digits = 0;
    std::int16_t level = 0;
    std::uint16_t port = 0;
    std::int32_t count = 0;
    std::uint32_t serial = 0;
    std::int64_t total = 0;
    float ratio = 0;
    double volume = 0;
    rtl::Currency price;
    bool open = false;
    Variant extra;
    std::string title;
    std::unique_ptr<TPump> pump;
    std::unique_ptr<TPump> noPump;
    std::vector<std::unique_ptr<TPump>> pumps;
    std::vector<rtl::Currency> prices;
    std::vector<std::string> names;
    std::vector<std::int32_t> empty;
    IntfPtr<rtl::IInterface> link;
};

const rtl::ClassInfo& TStation::StaticClassInfo()
{
    // The order here is not alphabetical, so the sorting has to come from the writer. Title is a
    // std::string like Name but is registered as wide text, which sends it through the other text
    // kind.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TStation>("TJsonTestStation", &rtl::TObject::StaticClassInfo())
            .Prop("Name", &TStation::name)
            .Prop("Code", &TStation::code)
            .Prop("Digits", &TStation::digits)
            .Prop("Level", &TStation::level)
            .Prop("Port", &TStation::port)
            .Prop("Count", &TStation::count)
            .Prop("Serial", &TStation::serial)
            .Prop("Total", &TStation::total)
            .Prop("Ratio", &TStation::ratio)
            .Prop("Volume", &TStation::volume)
            .Prop("Price", &TStation::price)
            .Prop("Open", &TStation::open)
            .Prop("Extra", &TStation::extra)
            .Prop("Title", &TStation::title, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Pump", &TStation::pump)
            .Prop("NoPump", &TStation::noPump)
            .Prop("Pumps", &TStation::pumps)
            .Prop("Prices", &TStation::prices)
            .Prop("Names", &TStation::names)
            .Prop("Empty", &TStation::empty)
            .Prop("Link", &TStation::link)
            .Build();
    return info;
}

// Picks limits where a wrong width or sign would show: 200 would be negative in a signed byte, and
// 4000000000 in a signed 32-bit number. The members noPump, empty and link are left alone to give
// null, [] and null.
void FillStation(TStation& s)
{
    s.name = "АЗС №1";
    s.code = -5;
    s.digits = 200;
    s.level = -300;
    s.port = 65535;
    s.count = std::numeric_limits<std::int32_t>::min();
    s.serial = 4000000000u;
    s.total = std::numeric_limits<std::int64_t>::min();
    s.ratio = 0.5f;
    s.volume = 1.5e-7;
    s.price = rtl::Currency::FromInt(12);
    s.open = true;
    s.extra = Variant::Null();
    s.title = "Ж";
    s.pump = std::make_unique<TPump>();
    s.pump->number = 1;
    s.pump->fuel = "АИ-95";
    s.pumps.push_back(std::make_unique<TPump>());
    s.pumps[0]->number = 2;
    s.pumps[0]->fuel = "ДТ";
    // Adds an empty pointer, not a pump with default values, so the array must hold null in second
    // place.
    s.pumps.emplace_back();
    s.prices = {rtl::Currency::FromRaw(12300), rtl::Currency::FromInt(100)};
    s.names = {"a", "b"};
}

// An encodable that writes, as its own value, the text another one-call
// writer makes of inner while this one is writing.
class TNestedWriter final : public rtl::TInterfacedObject<IJsonEncodable> {
public:
    explicit TNestedWriter(Variant inner) : inner_(std::move(inner)) {}
    // The inner call returns finished JSON, quotes included, and the outer writer takes that as
    // ordinary text. The quotes are therefore escaped: x becomes "x" and then "\"x\"". The inner
    // call runs while the outer text is half written and must not disturb it.
    void JsonEncode(IJsonEncoder& encoder) override { encoder.EncodeValue(Variant(JsonEncodeValue(inner_))); }

private:
    Variant inner_;
};

// The one-call writers hand their bytes over by changing places with the
// caller's string and keep its old room for the next call: a sequence of
// calls into one reused string, into fresh ones, shorter after longer and
// from inside another call, each gives exactly its own text; a call that
// fails leaves the string as it was.
TEST(JsonEncoder, OneCallWritersReplaceTheStringWhole)
{
    std::string longText(5000, 'x');
    // With its quotes this makes 70002 bytes, more than four steps of 16 KB, so the text has to
    // cross several step borders.
    const std::string manySteps(70000, 'y');
    IntfPtr<ISequence> loop = NewSequence();
    loop->Add(Variant(loop));
    struct Step {
        const char* name;
        Variant value;
        bool intoReused;    // into the string kept across steps, else a fresh one
        std::string expected;  // empty: the call raises
    };
    // The order of the steps matters, since a row meets the room left by those before it. The
    // short text after the long one would show leftover bytes, the failing call comes between
    // successful ones, and the 70000-byte texts are followed by a short one and then repeated.
    const std::vector<Step> steps = {
        {"long into a fresh string", Variant(longText), false, "\"" + longText + "\""},
        {"long into the reused string", Variant(longText), true, "\"" + longText + "\""},
        {"short after long", Variant(1), true, "1"},
        {"empty text", Variant(""), true, "\"\""},
        {"a container", Variant(NewMapOf({"a", NewSequenceOf({1, "b"})})), true, R"({"a":[1,"b"]})"},
        {"failing call leaves the string", Variant(loop), true, ""},
        {"writer inside a writer",
         Variant(NewSequenceOf({Variant(IntfPtr<IJsonEncodable>(new TNestedWriter(Variant(longText)))), 2})),
         true, "[\"\\\"" + longText + "\\\"\",2]"},
        {"longer than any room kept", Variant(longText + longText + longText), false,
         "\"" + longText + longText + longText + "\""},
        {"short into a fresh string", Variant(NewSequence()), false, "[]"},
        // The room a string already has is taken in steps of 16 KB.
        {"several steps into the reused string", Variant(manySteps), true, "\"" + manySteps + "\""},
        {"short into the same room", Variant(2), true, "2"},
        {"several steps into the kept room", Variant(manySteps + "z"), true, "\"" + manySteps + "z\""},
        {"several steps into the other kept room", Variant(manySteps), true, "\"" + manySteps + "\""},
    };
    // Starts with some text, as does the fresh string, so that a writer that appends and does not
    // replace would be caught.
    std::string reused = "left from before";
    std::string before;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        std::string fresh = "not empty";
        std::string& out = s.intoReused ? reused : fresh;
        // Copied before the call, as the failing step has to be compared with what the string held
        // then.
        before = out;
        if (s.expected.empty()) {
            EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { JsonEncodeValue(s.value, false, out); }), kSelfHoldingEncode);
            EXPECT_EQ(out, before);
        } else {
            JsonEncodeValue(s.value, false, out);
            EXPECT_EQ(out, s.expected);
        }
    }
    // Frees the sequence from its own reference; otherwise it would outlive the test.
    loop->RemoveIndex(0);
    // The object form goes the same way.
    std::string objectText = "old";
    TPump pump;
    pump.number = 7;
    pump.fuel = "ДТ";
    JsonEncodeObject(&pump, false, objectText);
    EXPECT_EQ(objectText, R"({"Fuel":"ДТ","Number":7})");
}

TEST(JsonEncoder, ObjectsWritePropertiesSortedByName)
{
    TStation s;
    FillStation(s);
    // Names are ordered by their text, so Name comes before Names and NoPump follows both. The
    // nested pumps are sorted in the same way, Fuel before Number. Null properties are written
    // out, and the null pump keeps its place in the array.
    EXPECT_EQ(JsonEncodeObject(&s),
              R"({"Code":-5,"Count":-2147483648,"Digits":200,"Empty":[],"Extra":null,"Level":-300,)"
              R"("Link":null,"Name":"АЗС №1","Names":["a","b"],"NoPump":null,"Open":true,"Port":65535,)"
              R"("Price":12.0,"Prices":[1.23,100.0],"Pump":{"Fuel":"АИ-95","Number":1},)"
              R"("Pumps":[{"Fuel":"ДТ","Number":2},null],"Ratio":0.5,"Serial":4000000000,"Title":"Ж",)"
              R"("Total":-9223372036854775808,"Volume":1.5E-7})");
    EXPECT_EQ(JsonEncodeObject(nullptr), "null");
}

TEST(JsonEncoder, ObjectsInPrettyLayout)
{
    TPump p;
    p.number = 3;
    p.fuel = "АИ-92";
    EXPECT_EQ(JsonEncodeObject(&p, true), "{\r\n \"Fuel\": \"АИ-92\",\r\n \"Number\": 3\r\n}");

    TStation s;
    // A pump with default values shows that an empty text and a zero are written and not left out.
    s.pumps.push_back(std::make_unique<TPump>());
    const std::string text = JsonEncodeObject(&s, true);
    // Looks for one fragment, so the test does not hang on the other properties. The indents are
    // two blanks for the item's brace and three for its fields, because the array is itself a
    // member at level one. The comma after the bracket is there because more properties follow
    // Pumps.
    EXPECT_NE(text.find(" \"Pumps\": [\r\n  {\r\n   \"Fuel\": \"\",\r\n   \"Number\": 0\r\n  }\r\n ],\r\n"),
              std::string::npos)
        << text;

    // Skip nulls does not apply to properties; PutObject with a name does.
    auto encoder = NewJsonEncoder(false);
    encoder->SetSkipNulls(true);
    encoder->BeginObject();
    encoder->PutObject("p", &p);
    encoder->PutObject("none", nullptr);
    encoder->EndObject();
    EXPECT_EQ(encoder->AsUtf8(), R"({"p":{"Fuel":"АИ-92","Number":3}})");
}

// An object whose property returns the object itself.
class TLoop : public rtl::TObject {
    NR_CLASS_INFO()
};

const rtl::ClassInfo& TLoop::StaticClassInfo()
{
    rtl::PropInfo self;
    self.name = "Self";
    // Passes the function's address and does not call it: a call at this point would enter this
    // same function again without end.
    self.type = rtl::ClassTypeInfo(&TLoop::StaticClassInfo);
    // The getter receives a const object but has to return a pointer to a non-const one, hence the
    // cast. Returning the owner gives a loop without any owning pointer, so the test has nothing
    // to break up afterwards.
    self.getObj = [](const rtl::TObject& o) { return const_cast<rtl::TObject*>(&o); };
    // The property is put together on each call but moved into the builder just the first time,
    // when the static is set up.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TLoop>("TJsonTestLoop", &rtl::TObject::StaticClassInfo()).Prop(std::move(self)).Build();
    return info;
}

TEST(JsonEncoder, ObjectHoldingItselfIsRefused)
{
    TLoop loop;
    // Plain objects are guarded like interface containers and raise the same error, though they
    // reach the writer through their properties.
    EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { JsonEncodeObject(&loop); }), kSelfHoldingEncode);
}

class TWithProbe : public rtl::TObject {
    NR_CLASS_INFO()
public:
    IntfPtr<rtl::IInterface> link;
};

const rtl::ClassInfo& TWithProbe::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TWithProbe>("TJsonTestWithProbe", &rtl::TObject::StaticClassInfo())
            .Prop("Link", &TWithProbe::link)
            .Build();
    return info;
}

TEST(JsonEncoder, InterfacePropertiesAreValues)
{
    // Before the object: the probe it holds marks the flag when the object
    // goes at the end of the test.
    bool freed = false;
    TWithProbe o;
    // The map that NewMapOf returns is a temporary that goes at the end of this statement, so link
    // must hold a reference of its own by then. It is kept as the base interface, and the writer
    // has to ask it for its JSON form.
    o.link = IntfPtr<rtl::IInterface>(NewMapOf({"k", 1}).Get());
    EXPECT_EQ(JsonEncodeObject(&o), R"({"Link":{"k":1}})");
    o.link = IntfPtr<rtl::IInterface>(new testing::TProbe(&freed));
    // Assigning the probe has released the map. The error from a property is the same as for a
    // bare value, so the object writer neither hides it nor puts null in its place.
    EXPECT_EQ(ErrorOf<EJsonEncodeError>([&] { JsonEncodeObject(&o); }), "can not encode interface to json");
}

}  // namespace
}  // namespace core
