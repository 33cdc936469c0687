// Formatted scanning on hand-worked texts: the time stamps of trade
// documents, every directive kind, the user's separators and currency
// formats, and a malformed-input table where the scan must stop cleanly.
#include "core/text/deformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"

namespace core {
namespace {

// Separators of the edge cases: "," decimal, a blank for thousands.
class SettingsScope {
public:
    SettingsScope()
    {
        saved_ = rtl::DefaultFormatSettings();
        rtl::DefaultFormatSettings().decimalSeparator = ",";
        rtl::DefaultFormatSettings().thousandSeparator = " ";
    }
    ~SettingsScope() { rtl::DefaultFormatSettings() = saved_; }

private:
    rtl::FormatSettings saved_;
};

TEST(DeFormat, DocumentTimeStamp)
{
    struct Row {
        const char* name;
        const char* text;
        int count;
        std::vector<std::uint32_t> values;
    };
    const Row rows[] = {
        {"full stamp", "24.12.2023 10:05:07.250", 7, {24, 12, 2023, 10, 5, 7, 250}},
        {"no milliseconds", "24.12.2023 10:05:07", 6, {24, 12, 2023, 10, 5, 7, 0}},
        {"extra blanks match", "24.12.2023   10:05:07.1", 7, {24, 12, 2023, 10, 5, 7, 1}},
        {"wrong separator stops", "24/12/2023 10:05:07.250", 1, {24, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint32_t v[7] = {};
        std::vector<TScanArg> args;
        for (auto& x : v)
            args.push_back(TScanArg::Ref(&x));
        EXPECT_EQ(DeFormat(row.text, "%u.%u.%u %u:%u:%u.%u", args), row.count);
        EXPECT_EQ(std::vector<std::uint32_t>(v, v + 7), row.values);
    }
}

TEST(DeFormat, Integers)
{
    struct Row {
        const char* name;
        const char* text;
        const char* format;
        int count;
        std::int64_t value;
        size_t consumed;
    };
    const Row rows[] = {
        {"signed decimal", "  -42x", "%d", 1, -42, 5},
        {"width", "12345", "%3d", 1, 123, 3},
        {"i hex prefix", "0x1F", "%i", 1, 31, 4},
        {"i dollar", "$ff", "%i", 1, 255, 3},
        {"i leading zero is decimal", "017", "%i", 1, 17, 3},
        {"x stops at the x", "0x1F", "%x", 1, 0, 1},
        {"x hex", "-ff", "%x", 1, -255, 3},
        {"o octal", "017", "%o", 1, 15, 3},
        {"u takes a sign", "-7", "%u", 1, -7, 2},
        {"p", "DEADBEEF", "%p", 1, static_cast<std::int32_t>(0xDEADBEEF), 8},
        {"sign counts in the width", "-123", "%3d", 1, -12, 3},
        {"upper-case type", "15", "%D", 1, 15, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::int32_t v = 0;
        const TScanArg args[] = {TScanArg::Ref(&v)};
        size_t consumed = 0;
        EXPECT_EQ(DeFormat(row.text, row.format, args, consumed), row.count);
        EXPECT_EQ(v, row.value);
        EXPECT_EQ(consumed, row.consumed);
    }
}

TEST(DeFormat, IntegerSizes)
{
    std::uint8_t b = 0;
    std::int16_t h = 0;
    std::int64_t big = 0;
    std::uint32_t sentinel[2] = {0xAAAAAAAA, 0xAAAAAAAA};
    const TScanArg args[] = {TScanArg::Ref(&b), TScanArg::Ref(&h), TScanArg::Ref(&big), TScanArg::Ref(sentinel)};
    EXPECT_EQ(DeFormat("300 -2 12345678901234 7", "%Hd %hd %Ld %l8d", args), 4);
    EXPECT_EQ(b, 300 % 256);
    EXPECT_EQ(h, -2);
    EXPECT_EQ(big, 12345678901234LL);
    EXPECT_EQ(sentinel[0], 0xAAAAAA07u) << "8-bit store touches one byte";
    EXPECT_EQ(sentinel[1], 0xAAAAAAAAu);
    std::uint64_t wrap = 0;
    const TScanArg wrapArgs[] = {TScanArg::Ref(&wrap)};
    EXPECT_EQ(DeFormat("18446744073709551617", "%lld", wrapArgs), 1);
    EXPECT_EQ(wrap, 1u) << "the accumulator wraps";
}

TEST(DeFormat, FloatingAndMoney)
{
    SettingsScope settings;
    long double n = 0, f = 0;
    const TScanArg nArgs[] = {TScanArg::Extended(&n)};
    EXPECT_EQ(DeFormat("1 234,5", "%n", nArgs), 1);
    EXPECT_EQ(n, 1234.5L);
    const TScanArg fArgs[] = {TScanArg::Ref(&f)};
    EXPECT_EQ(DeFormat("1 234,5", "%f", fArgs), 1);
    EXPECT_EQ(f, 1.0L);
    std::int64_t money = 0;
    const TScanArg mArgs[] = {TScanArg::Money(&money)};
    EXPECT_EQ(DeFormat("12,3456", "%m", mArgs), 1);
    EXPECT_EQ(money, 123456);
    EXPECT_EQ(DeFormat("1 000,00005", "%m", mArgs), 1);
    EXPECT_EQ(money, 10000000) << "half to even";

    double d = 0;
    float s = 0;
    const TScanArg sizeArgs[] = {TScanArg::Ref(&d), TScanArg::Ref(&s)};
    EXPECT_EQ(DeFormat("-1,5e2 0,25", "%le %hg", sizeArgs), 2);
    EXPECT_EQ(d, -150.0);
    EXPECT_EQ(s, 0.25f);
    EXPECT_EQ(DeFormat("2e", "%le", sizeArgs), 1);
    EXPECT_EQ(d, 2.0) << "an exponent without digits is not taken";

    long double special = 0;
    const TScanArg specialArgs[] = {TScanArg::Extended(&special)};
    EXPECT_EQ(DeFormat("-INF", "%f", specialArgs), 1);
    EXPECT_TRUE(std::isinf(special) && special < 0);
    EXPECT_EQ(DeFormat("NAN", "%g", specialArgs), 1);
    EXPECT_TRUE(std::isnan(special));

    // 2,5 as a six-byte real: exponent 2 + 129, fraction 0.25 (bit 38).
    unsigned char real48[6] = {};
    const TScanArg realArgs[] = {TScanArg::Ref(real48)};
    EXPECT_EQ(DeFormat("2,5", "%Hf", realArgs), 1);
    const unsigned char expected[6] = {0x82, 0x00, 0x00, 0x00, 0x00, 0x20};
    EXPECT_EQ(std::memcmp(real48, expected, 6), 0);
}

TEST(DeFormat, MoneyWithCurrencySymbol)
{
    SettingsScope settings;
    struct Row {
        const char* name;
        int negFormat;
        int posFormat;
        const char* text;
        int count;
        std::int64_t value;
    };
    const Row rows[] = {
        {"code 8 negative", 8, 3, "-12,50 р.", 1, -125000},
        {"code 8 positive", 8, 3, "12,50 р.", 1, 125000},
        {"code 0 parentheses", 0, 0, "(р.7)", 1, -70000},
        {"code 0 falls back to positive", 0, 0, "р.7", 1, 70000},
        {"code 1 leading minus", 1, 0, "-р.3", 1, -30000},
        {"code 3 trailing minus", 3, 0, "р.3-", 1, -30000},
        {"code 3 without minus is positive", 3, 0, "р.3", 1, 30000},
        {"code 15", 15, 3, "(1\u00A0000 р.)", 1, -10000000},
        {"code 15, blank thousands separator ends the number", 15, 3, "(1 000 р.)", 0, 0},
        {"symbol missing where the rule needs no full match", 8, 3, "12,50", 1, 125000},
        {"symbol missing where the rule needs a full match", 3, 0, "12", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::DefaultFormatSettings().currencyString = "р.";
        rtl::DefaultFormatSettings().thousandSeparator = std::string(row.name).find("blank") == std::string::npos ? "\u00A0" : " ";
        rtl::DefaultFormatSettings().negCurrFormat = row.negFormat;
        rtl::DefaultFormatSettings().currencyFormat = row.posFormat;
        std::int64_t money = 0;
        const TScanArg args[] = {TScanArg::Money(&money)};
        EXPECT_EQ(DeFormat(row.text, "%M", args), row.count);
        EXPECT_EQ(money, row.value);
    }
}

TEST(DeFormat, CharactersStringsAndSets)
{
    char c[4] = {'#', '#', '#', '#'};
    const TScanArg cArgs[] = {TScanArg::Chars(c)};
    EXPECT_EQ(DeFormat(" a", "%c", cArgs), 1);
    EXPECT_EQ(c[0], ' ');
    EXPECT_EQ(c[1], '#') << "no terminating zero";

    char word[16] = {};
    const TScanArg sArgs[] = {TScanArg::Chars(word)};
    size_t consumed = 0;
    EXPECT_EQ(DeFormat("  ab cd", "%s", sArgs, consumed), 1);
    EXPECT_STREQ(word, "ab");
    EXPECT_EQ(consumed, 4u);

    std::string head, tail;
    const TScanArg setArgs[] = {TScanArg::Long(&head), TScanArg::Long(&tail)};
    EXPECT_EQ(DeFormat("abc,def", "%[^,],%s", setArgs), 2);
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(tail, "def");
    EXPECT_EQ(DeFormat("]x]xy", "%[]x]", setArgs), 1);
    EXPECT_EQ(head, "]x]x");
    EXPECT_EQ(DeFormat("b-z", "%[a-c-]", setArgs), 1);
    EXPECT_EQ(head, "b-") << "a range then a plain minus";

    unsigned char shortString[256] = {};
    const TScanArg hArgs[] = {TScanArg::Ref(shortString)};
    EXPECT_EQ(DeFormat("слово x", "%hs", hArgs), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shortString + 1), shortString[0]), "слово");
    char cyr[8] = {};
    const TScanArg cyrArgs[] = {TScanArg::Ref(cyr)};
    EXPECT_EQ(DeFormat("жук", "%2c", cyrArgs), 1);
    EXPECT_EQ(std::string(cyr), "жу") << "widths count characters";

    std::string empty = "stale";
    const TScanArg emptyArgs[] = {TScanArg::Long(&empty)};
    EXPECT_EQ(DeFormat("xyz", "%[abc]", emptyArgs), 1);
    EXPECT_EQ(empty, "") << "an empty set match still stores";
}

TEST(DeFormat, ArgumentsIndexAndNullSlots)
{
    std::int32_t a = 0, b = 0;
    const TScanArg nullFirst[] = {TScanArg::Ref(nullptr), TScanArg::Ref(&b)};
    EXPECT_EQ(DeFormat("1 2", "%d %d", nullFirst), 1) << "the null slot reads but does not count";
    EXPECT_EQ(b, 2);

    const TScanArg starArgs[] = {TScanArg::Int(2), TScanArg::Ref(&a)};
    EXPECT_EQ(DeFormat("12345", "%*d", starArgs), 1);
    EXPECT_EQ(a, 12);

    const TScanArg indexArgs[] = {TScanArg::Ref(&a), TScanArg::Ref(&b)};
    EXPECT_EQ(DeFormat("7 8", "%1:d %0:d", indexArgs), 2);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(a, 8);

    EXPECT_EQ(DeFormat("50%", "%d%%", indexArgs), 1);
    EXPECT_EQ(DeFormat("ABC5", "abc%d", indexArgs), 1) << "literals ignore case";
    EXPECT_EQ(a, 5);
    EXPECT_EQ(DeFormat("ЖЁ5", "жё%d", indexArgs), 1) << "Cyrillic literals ignore case";
}

TEST(DeFormat, MalformedInputStopsCleanly)
{
    struct Row {
        const char* name;
        const char* text;
        const char* format;
        int count;
    };
    const Row rows[] = {
        {"empty text", "", "%d", 0},
        {"empty format", "12", "", 0},
        {"no digits", "abc", "%d", 0},
        {"sign only", "-", "%d", 0},
        {"prefix without digits", "0xg", "%i", 0},
        {"literal mismatch", "a1", "b%d", 0},
        {"unknown type", "1", "%q", 0},
        {"size on c", "a", "%hc", 0},
        {"size on m", "1", "%lm", 0},
        {"size H on s", "a", "%Hs", 0},
        {"size L on a set", "a", "%L[a]", 0},
        {"unclosed set", "abc", "%[abc", 0},
        {"lone percent at the end", "1", "%", 0},
        {"size without type", "1", "%l", 0},
        {"missing argument", "1 2 3", "%d %d %d", 2},
        {"star without an integer argument", "1", "%*d", 0},
        {"index past the arguments", "1", "%9:d", 0},
        {"thousands group cut short", "1 23", "%n", 0},
        {"thousands separator before letters", "12 abc", "%n", 0},
        {"float without digits", ",", "%f", 0},
        {"text ends before the next directive", "1", "%d %d", 1},
        {"string into an integer slot", "ab", "%s", 0},
        {"invalid UTF-8", "\xff\xfe", "%s", 1},
        {"huge width", "12", "%99999999999999999999d", 1},
        {"money overflow", "99999999999999999999", "%m", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::int64_t v1 = 0, v2 = 0;
        std::string s;
        const TScanArg intArgs[] = {TScanArg::Ref(&v1), TScanArg::Ref(&v2)};
        const TScanArg strArgs[] = {TScanArg::Long(&s), TScanArg::Ref(&v2)};
        const TScanArg numberArg[] = {TScanArg::Int(1)};
        const std::string format = row.format;
        std::span<const TScanArg> args = intArgs;
        if (format == "%s" && std::string(row.name) != "string into an integer slot")
            args = strArgs;
        if (std::string(row.name) == "string into an integer slot")
            args = numberArg;
        if (std::string(row.name) == "money overflow") {
            static std::int64_t money;
            static const TScanArg moneyArg[] = {TScanArg::Money(&money)};
            args = moneyArg;
        }
        if (std::string(row.name) == "thousands group cut short" ||
            std::string(row.name) == "thousands separator before letters") {
            rtl::FormatSettings saved = rtl::DefaultFormatSettings();
            rtl::DefaultFormatSettings().thousandSeparator = " ";
            long double x = 0;
            const TScanArg xArgs[] = {TScanArg::Extended(&x)};
            EXPECT_EQ(DeFormat(row.text, row.format, xArgs), row.count);
            rtl::DefaultFormatSettings() = saved;
            continue;
        }
        EXPECT_EQ(DeFormat(row.text, row.format, args), row.count);
    }
}

}  // namespace
}  // namespace core
