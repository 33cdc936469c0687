// Amounts and numbers in words: every grammatical form of the group words,
// the blanks documents print, signs, kopecks and hundredths, and the whole
// parts the word tables do not reach.
#include "data/report/number_words.h"

#include <gtest/gtest.h>

#include "core/base/money/utils_money.h"
#include "platform/rtl/format_settings.h"

namespace report {
namespace {

rtl::Currency Rub(double v) { return rtl::Currency::FromDouble(v); }

// Number formatting reads process-wide settings, and the figures expected below, such as 12,5,
// need the Russian decimal comma. Both hooks assign those settings, so a test starts with them
// whatever an earlier one left behind, and tests that run later find them too.
class NumberWords : public ::testing::Test {
protected:
    void SetUp() override { rtl::DefaultFormatSettings() = rtl::RussianFormatSettings(); }
    void TearDown() override { rtl::DefaultFormatSettings() = rtl::RussianFormatSettings(); }
};

struct TMoneyCase {
    const char* name;
    double amount;
    const char* words;
};

TEST_F(NumberWords, MoneyWordsOnly)
{
    // The last two digits pick the form of the group word: 21 ends in 1 and takes the singular,
    // while 11 is a teen and takes the plural. 2512345 splits into 2 million, 512 thousand and
    // 345. An empty rouble group still prints "рублей" after 1000, but 0.5 drops the roubles
    // altogether. Rounding comes before the split, so 2.999 becomes 3.00 and leaves no kopecks.
    // 1000000002 stays in figures, yet its final 2 still selects "рубля".
    const TMoneyCase cases[] = {
        {"one rouble", 1, "один рубль"},
        {"two roubles", 2, "два рубля"},
        {"five roubles", 5, "пять рублей"},
        {"eleven takes the plural", 11, "одиннадцать рублей"},
        {"twenty-one takes the singular", 21, "двадцать один рубль"},
        {"one thousand is feminine", 1000, "одна тысяча рублей"},
        {"two thousand is feminine", 2000, "две тысячи рублей"},
        {"five thousand", 5000, "пять тысяч рублей"},
        {"twelve thousand", 12000, "двенадцать тысяч рублей"},
        {"one million", 1000000, "один миллион рублей"},
        {"three million", 3000000, "три миллиона рублей"},
        {"every group", 2512345, "два миллиона пятьсот двенадцать тысяч триста сорок пять рублей"},
        {"kopecks only", 0.5, "50 коп."},
        {"zero", 0, "ноль рублей"},
        {"negative with kopecks", -1.05, "минус один рубль 5 коп."},
        {"hundreds with kopecks", 123.45, "сто двадцать три рубля 45 коп."},
        {"rounded to kopecks first", 2.999, "три рубля"},
        {"below the largest group", 999999999,
         "девятьсот девяносто девять миллионов девятьсот девяносто девять "
         "тысяч девятьсот девяносто девять рублей"},
        {"beyond the tables keeps its figures", 1000000002, "1000000002 рубля"},
    };
    for (const TMoneyCase& c : cases) EXPECT_EQ(MoneyStr(true, Rub(c.amount)), c.words) << c.name;
}

// The figures are compared with what CurrStr returns, so this test fixes how the two parts are
// joined and leaves the layout of the figures to that function.
TEST_F(NumberWords, MoneyWithFiguresPutsTheWordsInParentheses)
{
    const rtl::Currency a = Rub(123.45);
    EXPECT_EQ(MoneyStr(false, a), core::utils::CurrStr(a, true) + " (сто двадцать три рубля 45 коп.)");
    EXPECT_EQ(MoneyStr(false, rtl::Currency()), core::utils::CurrStr(rtl::Currency(), true) + " (ноль рублей)");
}

TEST_F(NumberWords, NumbersWithHundredths)
{
    struct TCase {
        const char* name;
        double x;
        bool wordsOnly;
        std::string text;
    };
    // Words carry their own trailing blank and the hundredths bring a leading one, hence two
    // blanks in 12.5. The word "сотых" does not change form, even after 1. Zero has no trailing
    // blank.
    const TCase cases[] = {
        {"fraction after words has two blanks", 12.5, true, "двенадцать  50 сотых"},
        {"whole number keeps its blank", 7, true, "семь "},
        {"fraction alone", 0.25, true, "25 сотых"},
        {"zero", 0, true, "ноль"},
        {"negative", -3.01, true, "минус три  1 сотых"},
        {"thousands without a trailing group word", 2001, true, "две тысячи один "},
        {"figures first", 12.5, false, "12,5 (двенадцать  50 сотых)"},
        {"zero with figures", 0, false, "0 (ноль)"},
    };
    for (const TCase& c : cases) EXPECT_EQ(NumberInWords(c.wordsOnly, c.x), c.text) << c.name;
}

TEST_F(NumberWords, WholeNumbers)
{
    struct TCase {
        const char* name;
        std::int64_t n;
        bool wordsOnly;
        std::string text;
    };
    // The trailing blank stays when words stand alone and is dropped before a closing parenthesis.
    // INT64_MIN has a magnitude one above INT64_MAX, so negating it as a signed 64-bit value would
    // overflow; the row expects its exact digits after the minus word.
    const TCase cases[] = {
        {"zero with figures", 0, false, "0 (ноль)"},
        {"zero alone", 0, true, "ноль"},
        {"feminine thousand", 1001, false, "1001 (одна тысяча один)"},
        {"two keeps its trailing blank", 2, true, "два "},
        {"negative", -15, false, "-15 (минус пятнадцать)"},
        {"million and teens", 1000013, true, "один миллион тринадцать "},
        {"round million ends with its group word", 5000000, true, "пять миллионов "},
        {"smallest 64-bit value does not overflow", INT64_MIN, true, "минус 9223372036854775808 "},
    };
    for (const TCase& c : cases) EXPECT_EQ(IntSpelling(c.wordsOnly, c.n), c.text) << c.name;
}

TEST_F(NumberWords, OneGroupGivesItsFormClass)
{
    struct TCase {
        int n;
        bool feminine;
        int formClass;
        const char* text;
    };
    // The class is the last digit, except that the teens 11 and 19 give 10: 342 gives 2, 905 gives
    // 5, and 20 and 100 give 0. Gender shows in the words for 1 and 2 but leaves 19 alone.
    const TCase cases[] = {
        {0, false, 0, ""},
        {1, true, 1, "одна "},
        {2, false, 2, "два "},
        {11, false, 10, "одиннадцать "},
        {19, true, 10, "девятнадцать "},
        {20, false, 0, "двадцать "},
        {342, true, 2, "триста сорок две "},
        {905, false, 5, "девятьсот пять "},
        {100, false, 0, "сто "},
    };
    for (const TCase& c : cases) {
        // Starts at a value no row expects, so a call that leaves the output untouched fails even
        // where the class is 0.
        int formClass = -1;
        std::string text;
        HundrethStr(c.n, c.feminine, formClass, text);
        EXPECT_EQ(formClass, c.formClass) << c.n;
        EXPECT_EQ(text, c.text) << c.n;
    }
}

}  // namespace
}  // namespace report
