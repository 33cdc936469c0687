/*
 * Spells amounts and numbers in Russian words with the noun endings the count requires. MoneyStr,
 * NumberInWords and IntSpelling deal with zero, the sign and the optional figures with brackets,
 * then hand the positive whole part to AppendWhole. That splits it into millions, thousands and
 * the rest, and HundrethStr spells each group below one thousand. The form class of a group
 * travels back with its words and selects the ending of the noun that follows. Number words carry
 * their own trailing blank, so groups are joined without separators.
 */
#include "data/report/number_words.h"

#include <array>
#include <cmath>

#include "core/base/money/utils_money.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace report {

namespace {

constexpr std::array<const char*, 20> kUnitsMasculine = {
    "ноль ",         "один ",       "два ",         "три ",        "четыре ",       "пять ",        "шесть ",
    "семь ",         "восемь ",     "девять ",      "десять ",     "одиннадцать ",  "двенадцать ",  "тринадцать ",
    "четырнадцать ", "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};
constexpr std::array<const char*, 10> kTens = {
    "",          "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ", "семьдесят ", "восемьдесят ",
    "девяносто "};
constexpr std::array<const char*, 10> kHundreds = {"",         "сто ",      "двести ",  "триста ",    "четыреста ",
                                                   "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};

// Only 1 and 2 differ by gender; n must lie within 0 to 19.
const char* Unit(int n, bool feminine)
{
    if (feminine && n == 1) return "одна ";
    if (feminine && n == 2) return "две ";
    return kUnitsMasculine[static_cast<std::size_t>(n)];
}

// The endings of "миллион", "тысяч" and "рубл" by form class.
struct TEndings {
    const char* million;
    const char* thousand;
    const char* rouble;
};

TEndings Endings(int formClass)
{
    // Class 1 gives миллион, тысяча, рубль; 2 to 4 give миллиона, тысячи, рубля; 0 and 5 to 10
    // give миллионов, тысяч, рублей.
    if (formClass == 1) return {"", "а", "ь"};
    if (formClass >= 2 && formClass <= 4) return {"а", "и", "я"};
    return {"ов", "", "ей"};
}

constexpr std::uint64_t kBeyondTables = 1000000000;

// The class a count's last two digits ask for (what HundrethStr gives).
int ClassOf(std::uint64_t w)
{
    const int r = static_cast<int>(w % 100);
    // 11 to 19 collapse into class 10, or 11 would take the ending of 1. So 111 asks for рублей
    // and 121 for рубль.
    if (r < 20) return r >= 11 ? 10 : r;
    return r % 10;
}

// The words of a positive whole part; the class of its last group.
int AppendWhole(std::uint64_t w, std::string& text)
{
    // From a thousand million on, the number is written in figures, but its last two digits still
    // choose the ending.
    if (w >= kBeyondTables) {
        text += std::to_string(w) + " ";
        return ClassOf(w);
    }
    int formClass = 0;
    std::string group;
    if (w >= 1000000) {
        HundrethStr(static_cast<int>(w / 1000000), false, formClass, group);
        text += group + "миллион" + Endings(formClass).million + " ";
        w %= 1000000;
    }
    if (w >= 1000) {
        group.clear();
        // тысяча is feminine, hence the flag: 21005 gives "двадцать одна тысяча пять " and class
        // 5.
        HundrethStr(static_cast<int>(w / 1000), true, formClass, group);
        text += group + "тысяч" + Endings(formClass).thousand + " ";
        w %= 1000;
    }
    if (w > 0) {
        group.clear();
        HundrethStr(static_cast<int>(w), false, formClass, group);
        text += group;
        return formClass;
    }
    // With no last group the class is 0, whatever the thousands had: 2000 gives "две тысячи " and
    // then рублей.
    return 0;
}

std::uint64_t Magnitude(std::int64_t n)
{
    // Adding 1 before negating avoids overflow for the lowest 64-bit value, whose magnitude does
    // not fit the signed type.
    return n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
}

}  // namespace

void HundrethStr(int n, bool feminine, int& formClass, std::string& text)
{
    // n must stay below 1000, the reach of the hundreds table. Words are appended, so a caller
    // reusing its string clears it first.
    if (n / 100 > 0) text += kHundreds[static_cast<std::size_t>(n / 100)];
    const int r = n % 100;
    if (r < 20) {
        formClass = r >= 11 ? 10 : r;
        if (r > 0) text += Unit(r, feminine);
        return;
    }
    text += kTens[static_cast<std::size_t>(r / 10)];
    const int u = r % 10;
    formClass = u;
    if (u > 0) text += Unit(u, feminine);
}

std::string MoneyStr(bool wordsOnly, rtl::Currency amount)
{
    rtl::Currency a = core::utils::RoundCurr(amount);
    std::string text;
    if (!wordsOnly) text = core::utils::CurrStr(a, true) + " (";
    // Tested after rounding, so an amount that rounds to nothing is spelled as zero.
    if (a.Raw() == 0) {
        text += "ноль рублей";
    } else {
        const std::uint64_t raw = Magnitude(a.Raw());
        if (a.Raw() < 0) text += "минус ";
        const std::uint64_t whole = raw / rtl::Currency::kScale;
        if (whole > 0) {
            const int formClass = AppendWhole(whole, text);
            text += std::string("рубл") + Endings(formClass).rouble;
        }
        // The raw value counts ten-thousandths, so dividing by 100 gives kopecks: 125000 is 12
        // roubles and 50 kopecks.
        const std::uint64_t kopecks = ((raw + 50) / 100) % 100;
        if (kopecks != 0) {
            if (!text.empty()) text += ' ';
            text += std::to_string(kopecks) + " коп.";
        }
    }
    if (!wordsOnly) text += ")";
    return text;
}

std::string NumberInWords(bool wordsOnly, double x)
{
    std::string text;
    if (!wordsOnly) text = rtl::FormatFloat("0.##", x) + " (";
    if (x == 0) {
        text += "ноль";
    } else {
        if (x < 0) text += "минус ";
        const double v = std::fabs(x);
        const double whole = std::trunc(v);
        if (whole > 0) {
            // 1e19 still fits an unsigned 64-bit integer; larger values would make the cast
            // undefined and are written in figures.
            if (whole >= 1e19)
                text += rtl::FormatFloat("0", whole) + " ";
            else
                AppendWhole(static_cast<std::uint64_t>(whole), text);
        }
        // Rounds to hundredths and keeps the last two digits: 3.14 gives 314, then 14.
        const double hundredths = std::fmod(std::trunc(v * 100 + 0.5), 100.0);
        if (hundredths != 0) {
            if (!text.empty()) text += ' ';
            text += std::to_string(static_cast<int>(hundredths)) + " сотых";
        }
    }
    if (!wordsOnly) text += ")";
    return text;
}

std::string IntSpelling(bool wordsOnly, std::int64_t n)
{
    std::string text;
    if (!wordsOnly) text = std::to_string(n) + " (";
    // Zero needs its own branch because AppendWhole adds nothing for it.
    if (n == 0) {
        text += "ноль";
        if (!wordsOnly) text += ")";
        return text;
    }
    if (n < 0) text += "минус ";
    AppendWhole(Magnitude(n), text);
    // Trimming drops the last word's blank before the bracket, as in "5 (пять)"; the form with
    // words only keeps that blank.
    if (!wordsOnly) text = rtl::text::Trim(text) + ")";
    return text;
}

}  // namespace report
