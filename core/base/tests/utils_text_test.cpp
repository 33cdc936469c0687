// Text helpers of the common utility module: the worked examples, character
// counting on Cyrillic text, and the quirks callers depend on.
#include "core/base/convert/utils_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using namespace core::utils;
using List = std::vector<std::string>;

// Each row runs one text and affix through both StartsWith and EndsWith, so a match at one end
// must not leak into the other.
TEST(StartsEndsWith, Table)
{
    struct Row {
        const char* name;
        const char* text;
        const char* affix;
        bool caseSensitive;
        bool starts;
        bool ends;
    };
    // An empty affix matches at both ends, and an affix longer than the text matches at neither.
    // "го" is two characters but four bytes in UTF-8, so a suffix position worked out from a mix
    // of the two units would miss.
    const Row rows[] = {
        {"exact prefix", "Колонка 1", "Колонка", true, true, false},
        {"case differs, sensitive", "Колонка 1", "КОЛОНКА", true, false, false},
        {"case differs, insensitive", "Колонка 1", "КОЛОНКА", false, true, false},
        {"suffix ignoring case", "file.DBF", ".dbf", false, false, true},
        {"suffix case-sensitive", "file.DBF", ".dbf", true, false, false},
        {"text shorter than affix", "ab", "abc", false, false, false},
        {"empty affix", "ab", "", true, true, true},
        {"Cyrillic suffix counts characters", "Итого", "го", true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StartsWith(r.text, r.affix, r.caseSensitive), r.starts);
        EXPECT_EQ(EndsWith(r.text, r.affix, r.caseSensitive), r.ends);
    }
    // Ё and ё lie outside the contiguous А-я range in Unicode, so a case change made by a fixed
    // offset over that range would skip them.
    EXPECT_EQ(AsUppercase("Сумма abc ё"), "СУММА ABC Ё");
    EXPECT_EQ(AsLowercase("СУММА ABC Ё"), "сумма abc ё");
}

TEST(SubstringsInto, Table)
{
    struct Row {
        const char* name;
        List before;
        const char* text;
        const char* sep;
        bool trim;
        List expected;
    };
    // Piece i overwrites item i, and pieces beyond the end are appended, but the list does not
    // shrink: "a;b" over {"1","2","3","4"} leaves "3" and "4" behind. A caller who wants the
    // pieces alone must pass an empty list. Empty text yields no piece at all, whereas a lone
    // separator yields two empty ones.
    const Row rows[] = {
        {"trailing separator gives an empty piece", {}, "a;b;", ";", false, {"a", "b", ""}},
        {"empty text writes nothing", {"x", "y"}, "", ";", false, {"x", "y"}},
        {"existing items replaced, later ones kept", {"1", "2", "3", "4"}, "a;b", ";", false,
         {"a", "b", "3", "4"}},
        {"further pieces added", {"1"}, "a;b;c", ";", false, {"a", "b", "c"}},
        {"trim", {}, " a ; b ", ";", true, {"a", "b"}},
        {"no trim keeps blanks", {}, " a ; b ", ";", false, {" a ", " b "}},
        {"multi-character separator", {}, "a<>b<><>c", "<>", false, {"a", "b", "", "c"}},
        {"only a separator gives two empty pieces", {}, ";", ";", false, {"", ""}},
        {"empty separator does not split", {}, "a;b", "", false, {"a;b"}},
        {"trimmed last piece empty is still written", {}, "a; ", ";", true, {"a", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The call changes the list in place, so it works on a copy of the row's starting items.
        List list = r.before;
        SubstringsInto(list, r.text, r.sep, r.trim);
        EXPECT_EQ(list, r.expected);
    }
    // Substrings returns a list of its own, so no leftover items can follow the pieces, and the
    // trailing separator still gives an empty one.
    EXPECT_EQ(Substrings("a;b;", ";", false), (List{"a", "b", ""}));
}

TEST(ExtractWords, RunsOfSetCharacters)
{
    // With no set given, the words are runs of digits. Any other character ends a run, so "45,6"
    // yields "45" and "6" and not one decimal number.
    EXPECT_EQ(ExtractWords("АИ-92: 45,6 л; 123"), (List{"92", "45", "6", "123"}));
    EXPECT_EQ(ExtractWords("нет цифр"), List{});
    List list{"old"};
    // The second argument is a set of single characters, not a word to look for. The final flag
    // says whether the list is cleared first: false keeps "old" in front, while true below drops
    // all earlier items.
    ExtractWordsInto("аб-вг д", "абвгд", list, false);
    EXPECT_EQ(list, (List{"old", "аб", "вг", "д"}));
    ExtractWordsInto("xx1yy", "xy", list, true);
    EXPECT_EQ(list, (List{"xx", "yy"}));
}

TEST(StrRep, Table)
{
    struct Row {
        const char* name;
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    };
    // After a replacement the search starts again from the beginning of the changed text. "aaaa"
    // goes to "aaa", "aa" and then "a", where one left-to-right pass would stop at "aa". In the
    // same way "xaab" becomes "xab" and then "xb". The search respects case, as the Cyrillic row
    // shows: the replaced "ТОГО" is not found again.
    const Row rows[] = {
        {"every occurrence", "a-b-c", "-", "+", "a+b+c"},
        {"search restarts over the changed text", "aaaa", "aa", "a", "a"},
        {"replacement forms a new occurrence", "abbc", "bb", "b", "abc"},
        {"occurrence straddling the replacement", "xaab", "ab", "b", "xb"},
        {"Cyrillic", "Итого: итого", "того", "ТОГО", "ИТОГО: иТОГО"},
        {"nothing to replace", "abc", "z", "y", "abc"},
        {"empty old text", "abc", "", "y", "abc"},
        {"removal", "a b c", " ", "", "abc"},
        // Regression: restarting would never end when the new text contains
        // the old one; one pass is made instead.
        {"new text contains old", "a.b", ".", "..", "a..b"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StrRep(r.text, r.oldText, r.newText), r.expected);
    }
}

TEST(SmallTexts, CountsClosingAndFlags)
{
    // The count is of characters, not bytes: each Cyrillic а takes two bytes in UTF-8, and the
    // three of them count as 3.
    EXPECT_EQ(CharCountInStr("ааб а", U'а'), 3u);
    EXPECT_EQ(CharCountInStr("", U'а'), 0u);

    struct Row {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Trailing blanks and line breaks are skipped when looking for the closing mark, but they are
    // not removed. A missing ending is therefore added after them, so "Нет связи  " becomes "Нет
    // связи  .". A text with nothing but blanks has no sentence to close and stays as it is.
    const Row rows[] = {
        {"ends with full stop", "Готово.", "Готово."},
        {"ends with ! before blanks", "Ошибка! \r\n", "Ошибка! \r\n"},
        {"ends with ?", "Продолжить?", "Продолжить?"},
        {"open sentence gets the ending", "Нет связи", "Нет связи."},
        {"ending goes after trailing blanks", "Нет связи  ", "Нет связи  ."},
        {"only blanks stays", "  \t", "  \t"},
        {"empty stays", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ClosedSentence(r.text, "."), r.expected);
    }

    const std::string empty, text = "abc";
    // The flag decides what an empty string turns into: true gives a null pointer, false a pointer
    // to an empty C string. Non-empty text gives its characters even when the flag is true.
    EXPECT_EQ(StrPtr(empty, true), nullptr);
    // ASSERT stops the test here if the pointer is null, so the string comparison that follows has
    // something to compare.
    ASSERT_NE(StrPtr(empty, false), nullptr);
    EXPECT_STREQ(StrPtr(empty, false), "");
    EXPECT_STREQ(StrPtr(text, true), "abc");
    // PtrStr goes the other way and accepts null, which it turns into an empty string.
    EXPECT_EQ(PtrStr(nullptr), "");
    EXPECT_EQ(PtrStr("абв"), "абв");

    EXPECT_EQ(Bool2Str(true), "true");
    EXPECT_EQ(Bool2Str(false), "false");
    EXPECT_EQ(Bool2StrDigit(true), "1");
    EXPECT_EQ(Bool2StrDigit(false), "0");
    EXPECT_EQ(Bool2Int(true), 1);
    // Int2Bool takes -1 as false, whereas bnvl takes Variant(-1) as true. The two are not
    // interchangeable for values that use -1 for true.
    EXPECT_TRUE(Int2Bool(1));
    EXPECT_FALSE(Int2Bool(0));
    EXPECT_FALSE(Int2Bool(-1));
}

TEST(Digits, ValuesAndErrors)
{
    struct Row {
        char32_t c;
        int expected;
    };
    // Letters go on from the digits regardless of case, as in base 36: A is 10 and Z is 10 + 25 =
    // 35.
    for (Row r : {Row{U'0', 0}, Row{U'9', 9}, Row{U'A', 10}, Row{U'a', 10}, Row{U'Z', 35},
                  Row{U'z', 35}}) {
        SCOPED_TRACE(static_cast<int>(r.c));
        EXPECT_EQ(DigitValue(r.c), r.expected);
    }
    struct Bad {
        const char* name;
        char32_t c;
        const char* message;
    };
    // The number in the message is a character code. For Cyrillic А it is the 1251 code 192 and
    // not the Unicode value 1040, so the character has to be converted before the message is
    // built.
    const Bad bad[] = {
        {"minus", U'-', "unable to get digit value from #45"},
        {"Cyrillic А by its 1251 code", U'А', "unable to get digit value from #192"},
        {"blank", U' ', "unable to get digit value from #32"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // The exact message is part of the contract, so the exception is caught and its text
        // compared.
        try {
            DigitValue(b.c);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    EXPECT_TRUE(IsDigit(U'5'));
    EXPECT_FALSE(IsDigit(U'x'));

    struct AllRow {
        const char* text;
        bool expected;
    };
    // Blanks around the digits are ignored, but a blank between them fails, as does a sign. At
    // least one digit is required, so an empty or blank text is false. The last row is a digit of
    // another script, which does not count.
    for (AllRow r : {AllRow{"0123", true}, AllRow{" 42 ", true}, AllRow{"", false}, AllRow{"   ", false},
                     AllRow{"4 2", false}, AllRow{"-1", false}, AllRow{"١", false}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(AllDigits(r.text), r.expected);
    }
}

TEST(Hex, EncodeAndDecode)
{
    const unsigned char bytes[] = {10, 255};
    // The flag puts one blank between bytes and none after the last. Each byte takes two
    // upper-case digits, so 10 is written "0A" and not "A".
    EXPECT_EQ(EncodeHex(bytes, 2, true), "0A FF");
    EXPECT_EQ(EncodeHex(bytes, 2, false), "0AFF");
    EXPECT_EQ(EncodeHex(bytes, 0, true), "");
    // The string overload must treat 0x80 as unsigned. Where char is signed, widening it directly
    // would give a negative number and more than two digits.
    EXPECT_EQ(EncodeHex(std::string("\x01\x7f\x80", 3), true), "01 7F 80");

    struct Row {
        const char* name;
        const char* text;
        std::size_t maxBytes;
        std::size_t start;
        std::string expected;
    };
    // Characters that are not hex digits are passed over before the digits are paired, so
    // "0-A:f;F" reads as 0A FF. A digit left without a partner is dropped: "ABC" gives the single
    // byte AB. The limit counts decoded bytes, so 2 takes four digits. The start counts characters
    // from 1: in "01020304" position 3 begins at "02", and in "жж0102" it skips two letters that
    // take four bytes.
    const Row rows[] = {
        {"spaced upper case", "0A FF", 10, 1, std::string("\x0a\xff", 2)},
        {"lower case digits", "0aff", 10, 1, std::string("\x0a\xff", 2)},
        {"other characters skipped, even inside a pair", "0-A:f;F", 10, 1, std::string("\x0a\xff", 2)},
        {"odd last digit dropped", "ABC", 10, 1, std::string("\xab", 1)},
        {"stops at the byte limit", "01020304", 2, 1, std::string("\x01\x02", 2)},
        {"start position is 1-based", "01020304", 10, 3, std::string("\x02\x03\x04", 3)},
        {"start counts characters", "жж0102", 10, 3, std::string("\x01\x02", 2)},
        {"start beyond the end", "0102", 10, 9, ""},
        {"no digits", "xyz", 10, 1, ""},
        {"zero limit", "0102", 0, 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DecodeHex(r.text, r.maxBytes, r.start), r.expected);
    }
}

TEST(FixDecimalChar, FullStopBecomesLocaleSeparator)
{
    // There is no fixture here, so the settings are saved by hand and put back on the last line.
    // EXPECT failures do not leave the function, so that line is still reached after one.
    const rtl::FormatSettings saved = rtl::DefaultFormatSettings();
    char32_t c = U'.';
    FixDecimalChar(c);
    // This result needs the separator to be a comma on entry, as the test sets none before this
    // point.
    EXPECT_EQ(c, U',');
    c = U'5';
    FixDecimalChar(c);
    EXPECT_EQ(c, U'5');
    // With a full stop as the locale separator the replacement is the same character, so the
    // argument comes back unchanged.
    rtl::DefaultFormatSettings().decimalSeparator = ".";
    c = U'.';
    FixDecimalChar(c);
    EXPECT_EQ(c, U'.');
    rtl::DefaultFormatSettings() = saved;
}

TEST(WrapTextToLines, Table)
{
    struct Row {
        const char* name;
        const char* text;
        int width;
        List expected;
    };
    // A line that is too long is cut at the last blank that leaves at most width characters before
    // it. "ab cdefg hi" at 5 gives "ab", then "cdefg", whose following blank lies just past the
    // width, then "hi". Without a blank the cut falls at the width itself. Blanks at a cut are
    // dropped. A final line break adds no line, while an empty line in the middle is kept. Width 0
    // is raised to 1, so every cut takes at least one character.
    const Row rows[] = {
        {"short line unchanged", "abc", 10, {"abc"}},
        {"line of exactly the width", "abcde", 5, {"abcde"}},
        {"cut at a blank right after the width", "abcde fgh", 5, {"abcde", "fgh"}},
        {"cut at the last blank before the width", "ab cdefg hi", 5, {"ab", "cdefg", "hi"}},
        {"hard cut without blanks", "abcdefghijk", 4, {"abcd", "efgh", "ijk"}},
        {"blanks after the cut skipped", "abcde    fg", 5, {"abcde", "fg"}},
        {"several lines", "Итого к оплате\r\nСдача\nСпасибо", 8,
         {"Итого к", "оплате", "Сдача", "Спасибо"}},
        {"Cyrillic counts characters", "Бензин АИ-95", 6, {"Бензин", "АИ-95"}},
        {"empty line kept", "a\n\nb", 5, {"a", "", "b"}},
        {"trailing line break adds no line", "a\n", 5, {"a"}},
        {"empty text", "", 5, {}},
        {"width zero counts as one", "ab", 0, {"a", "b"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        List list;
        WrapTextToLines(r.text, list, r.width);
        EXPECT_EQ(list, r.expected);
    }
}

TEST(AlignInLine, Table)
{
    struct Row {
        const char* name;
        const char* left;
        const char* centre;
        const char* right;
        int width;
        const char* expected;
    };
    // The width left over is shared between the two gaps. In the first row 8 - 3 = 5 blanks are
    // free, three go left of the centre and two go right. When the parts don't fit, they are
    // joined without gaps and nothing is cut, so the result can be longer than the width: six
    // characters for a width of 5.
    const Row rows[] = {
        {"free space split, odd half to the left gap", "L", "C", "R", 8, "L   C  R"},
        {"one free blank after the left", "ab", "c", "d", 5, "ab cd"},
        {"no room joins", "abc", "d", "ef", 5, "abcdef"},
        {"Cyrillic counts characters", "Итог", "", "12,50", 12, "Итог   12,50"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(AlignInLine(r.left, r.centre, r.right, r.width), r.expected);
    }
    // With two parts all the free space goes between them: 14 - 5 - 6 = 3 blanks.
    EXPECT_EQ(JustifyPair("Сумма", "100,00", 14), "Сумма   100,00");
}

TEST(SplitQuoted, Table)
{
    struct Row {
        const char* name;
        const char* text;
        char32_t sep;
        bool dequote;
        List expected;
    };
    // A separator inside quotes does not split, even when the quote opens in the middle of an
    // element: "x'y;z'w;v" gives "xy;zw" and "v". The kind of quote that opened a section closes
    // it, so the other kind is plain text there. A doubled quote stands for one quote when
    // de-quoting and stays doubled otherwise. An element whose quote is not closed is left out of
    // the result, so "a;'bc" gives just "a".
    const Row rows[] = {
        {"quoted separator, de-quoted", "a;'b;c';;d", U';', true, {"a", "b;c", "", "d"}},
        {"quoted separator, quotes kept", "a;'b;c';;d", U';', false, {"a", "'b;c'", "", "d"}},
        {"doubled quote de-quoted", "\"say \"\"hi\"\"\";x", U';', true, {"say \"hi\"", "x"}},
        {"doubled quote kept as written", "\"say \"\"hi\"\"\";x", U';', false,
         {"\"say \"\"hi\"\"\"", "x"}},
        {"elements trimmed", " a ; b ", U';', true, {"a", "b"}},
        {"trailing separator adds a final empty element", "a;", U';', true, {"a", ""}},
        {"empty text", "", U';', true, {}},
        {"separator zero splits at blanks", "a b\tc", 0, true, {"a", "b", "c"}},
        {"unclosed quote dropped", "a;'bc", U';', true, {"a"}},
        {"quote inside an element", "x'y;z'w;v", U';', true, {"xy;zw", "v"}},
        {"other quote kind inside", "'a\"b';c", U';', true, {"a\"b", "c"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SplitQuoted(r.text, r.sep, r.dequote), r.expected);
    }
}

TEST(NormalizePhoneNumber, Table)
{
    struct Row {
        const char* name;
        const char* number;
        bool emptyResult;
        bool expected;
        const char* after;
    };
    // Blanks, parentheses and hyphens are removed first. A leading 8 is then replaced by +7 and
    // the next ten digits are kept: "8916123456789" loses its 8, and 916123456789 is cut to
    // 9161234567. When the number is rejected, the caller's text stays exactly as typed,
    // punctuation included.
    const Row rows[] = {
        {"leading 8 with blanks, parentheses, hyphens", "8 (916) 123-45-67", false, true, "+79161234567"},
        {"already international", "+7 916 123 45 67", false, true, "+79161234567"},
        {"five digits invalid, unchanged", "12345", false, false, "12345"},
        {"empty gives the flag", "", true, true, ""},
        {"only punctuation is empty", " ( ) - ", false, false, " ( ) - "},
        {"letters invalid", "+7916abc4567", false, false, "+7916abc4567"},
        {"too short", "+7916123", false, false, "+7916123"},
        {"leading 8 with extra digits cut to ten", "8916123456789", false, true, "+79161234567"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The number is rewritten in place, so the row's text is copied into a variable that can
        // be checked after the call.
        std::string n = r.number;
        EXPECT_EQ(NormalizePhoneNumber(n, r.emptyResult), r.expected);
        EXPECT_EQ(n, r.after);
    }
}

TEST(IsValidEmail, Table)
{
    struct Row {
        const char* name;
        const char* text;
        bool emptyAllowed;
        bool expected;
    };
    const Row rows[] = {
        {"name@host.domain", "ivanov@azs.ru", false, true},
        {"full stop in the name is invalid", "i.ivanov@azs.ru", false, false},
        {"empty allowed", "", true, true},
        {"empty not allowed", "  ", false, false},
        {"no @", "ivanov.azs.ru", false, false},
        {"@ first", "@azs.ru", false, false},
        {"@ last", "ivanov@", false, false},
        {"dot right after @", "ivanov@.ru", false, false},
        {"no dot", "ivanov@azs", false, false},
        {"trimmed", " a@bc.d ", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsValidEmail(r.text, r.emptyAllowed), r.expected);
    }
}

TEST(EanCodes, Table)
{
    // 4006381333931 is a published EAN-13 example; 96385074 an EAN-8 one.
    EXPECT_EQ(BarCodeCheckSum("4006381333931", 12), '1');
    // The second argument is the number of leading digits to sum, so the check digit itself stays
    // out. From the right, the weights alternate 3 and 1: 7*3 + 0 + 5*3 + 8 + 3*3 + 6 + 9*3 = 86,
    // and 4 is missing to the next ten. The result is the character '4', not the number.
    EXPECT_EQ(BarCodeCheckSum("9638507", 7), '4');
    struct Row {
        const char* text;
        bool like;
        bool valid;
    };
    // The "like" test looks at the form alone: 8 or 13 characters, all digits. The valid test also
    // compares the check digit, so 4006381333932 has the right form but is not valid. Lengths 12
    // and 14 fail both.
    const Row rows[] = {
        {"4006381333931", true, true}, {"4006381333932", true, false}, {"96385074", true, true},
        {"96385075", true, false},     {"400638133393", false, false}, {"40063813339310", false, false},
        {"400638133393x", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(IsEAN8or13CodeLike(r.text), r.like);
        EXPECT_EQ(IsValidEAN8or13Code(r.text), r.valid);
    }
}

}  // namespace
