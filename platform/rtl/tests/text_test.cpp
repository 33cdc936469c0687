// Character counting, cuts, case mapping and the two text orders.
#include "platform/rtl/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/codec.h"

namespace {

namespace text = rtl::text;
namespace codec = rtl::codec;

// Reduces a comparison result to its direction, so 7 and 1 both count as 1. The tests that use it
// fix only which text comes first, while those that compare a raw result with -1, 0 or 1 also fix
// the value returned.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(Text, LengthCountsCharacters)
{
    // Lengths are in characters, not bytes: "aЖ€😀" takes 1 + 2 + 3 + 4 = 10 bytes and counts 4. A
    // byte that belongs to no well-formed sequence counts as one character, so "a" followed by a
    // lone lead byte gives 2.
    const struct {
        const char* name;
        std::string s;
        size_t length;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "abc", 3},
        {"Cyrillic", "Привет", 6},
        {"Yo and zhe", "Ёж", 2},
        {"four-byte character", "😀", 1},
        {"mixed", "aЖ€😀", 4},
        {"malformed byte", "\xFF", 1},
        {"cut sequence at end", "a\xD0", 2},
        {"long ASCII then letter", "0123456789abcdefЯ", 17},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::Length(row.s), row.length);
    }
}

TEST(Text, CutsCountCharacters)
{
    // The cuts run while this table is being filled, before any row name is traced, so an
    // exception from one of them would end the test without naming its row.
    const struct {
        const char* name;
        // Start positions count from zero: Mid("Привет", 2, 3) skips "Пр" and takes "иве". A start
        // or a count beyond the end is clipped and is no error.
        std::string got;
        std::string expected;
    } cases[] = {
        {"Left of Cyrillic", text::Left("Привет", 3), "При"},
        {"Left longer than text", text::Left("Ёж", 5), "Ёж"},
        {"Left zero", text::Left("Ёж", 0), ""},
        {"Mid inside", text::Mid("Привет", 2, 3), "иве"},
        {"Mid to end", text::Mid("Привет", 4), "ет"},
        {"Mid start past end", text::Mid("Привет", 9, 2), ""},
        {"Mid count past end", text::Mid("Привет", 5, 10), "т"},
        {"Right", text::Right("Привет", 2), "ет"},
        {"Right longer than text", text::Right("Ёж", 3), "Ёж"},
        {"Right zero", text::Right("Ёж", 0), ""},
        {"Truncate with emoji", text::Truncate("a😀б", 2), "a😀"},
        {"Truncate1251 to field", text::Truncate1251("Привет", 4), "Прив"},
        {"Truncate1251 with unmappable", text::Truncate1251("a😀bc", 2), "a😀"},
        {"Truncate1251 short text", text::Truncate1251("ab", 10), "ab"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
    // The emoji has no 1251 code but still fills one byte of the field, so "a😀" is 2 bytes there
    // although it is 5 bytes in UTF-8.
    EXPECT_EQ(codec::FromUtf8(text::Truncate1251("a😀bc", 2)).size(), 2u);
}

TEST(Text, CutsNeverSplitALetter)
{
    // Eight characters in 16 bytes. The stray \xFF is character 6, counted from zero, and a
    // two-byte letter follows it, so a wrong step over the bad byte would damage that letter.
    const std::string s = "aЖ😀б€z\xFFё";  // 1 to 4 bytes per character
    const size_t length = text::Length(s);
    // The loop bound and the special case for character 6 both rest on this count, so a mismatch
    // stops the test here.
    ASSERT_EQ(length, 8u);
    // Runs one step past the end: with n = 9, Left must return the whole text, Mid an empty one,
    // and ByteOffset the full 16 bytes.
    for (size_t n = 0; n <= length + 1; ++n) {
        SCOPED_TRACE(n);
        std::string left = text::Left(s, n);
        std::string rest = text::Mid(s, n);
        EXPECT_EQ(left + rest, s);
        EXPECT_EQ(text::Length(left), std::min(n, length));
        EXPECT_EQ(text::ByteOffset(s, n), left.size());
        // Taking the smaller of n and length first keeps the unsigned subtraction from wrapping:
        // at n = 9 it asks for 8 - 8 = 0 characters, not for a huge count.
        EXPECT_EQ(text::Right(s, length - std::min(n, length)), rest);
        // Past the end Mid returns an empty text, which has to count as valid UTF-8 for n = 8 and
        // n = 9 to pass.
        if (n != 6) {  // character 6 is the malformed byte itself
            EXPECT_TRUE(codec::IsValidUtf8(text::Mid(s, n, 1))) << "cut inside a letter";
        }
    }
}

TEST(Text, PaddingCountsCharacters)
{
    // The width is in characters. "Ёж" already has 4 bytes but only 2 characters, so a width of 5
    // adds three blanks, not one.
    EXPECT_EQ(text::PadLeft("Ёж", 5), "   Ёж");
    // The filler may itself take several bytes: two of these dots add 4 bytes but only 2
    // characters.
    EXPECT_EQ(text::PadRight("Ёж", 4, U'·'), "Ёж··");
    EXPECT_EQ(text::PadLeft("7", 3, U'0'), "007");
    EXPECT_EQ(text::PadRight("Привет", 3), "Привет") << "padding never cuts";
    EXPECT_EQ(text::PadLeft("", 2, U'Ж'), "ЖЖ");
}

// One letter in both cases. For a character without case both fields hold the same value, which
// lets one struct serve both tables.
struct CasePair {
    const char* name;
    char32_t upper;
    char32_t lower;
};

TEST(Text, CyrillicAndLatinCaseFolding)
{
    // The distance between the cases differs from letter to letter: 32 code points for А and а, 80
    // for Ё and ё, 1 for Ґ and ґ. Ÿ (U+0178) even lies outside the Latin-1 block that holds its
    // small form, so no single offset can serve the table.
    const CasePair letters[] = {
        {"A", U'A', U'a'},   {"Z", U'Z', U'z'},   {"А", U'А', U'а'},   {"Я", U'Я', U'я'},
        {"Ж", U'Ж', U'ж'},   {"Е", U'Е', U'е'},   {"Ё", U'Ё', U'ё'},   {"Ђ", U'Ђ', U'ђ'},
        {"Ѓ", U'Ѓ', U'ѓ'},   {"Є", U'Є', U'є'},   {"Ї", U'Ї', U'ї'},   {"Ў", U'Ў', U'ў'},
        {"Ј", U'Ј', U'ј'},   {"Љ", U'Љ', U'љ'},   {"Њ", U'Њ', U'њ'},   {"Ћ", U'Ћ', U'ћ'},
        {"Џ", U'Џ', U'џ'},   {"Ґ", U'Ґ', U'ґ'},   {"І", U'І', U'і'},   {"Ѕ", U'Ѕ', U'ѕ'},
        {"Ќ", U'Ќ', U'ќ'},   {"É", U'É', U'é'},   {"Ÿ", U'Ÿ', U'ÿ'},
    };
    for (const auto& row : letters) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::UpperChar(row.lower), row.upper);
        EXPECT_EQ(text::LowerChar(row.upper), row.lower);
        // Mapping a letter that already has the wanted case must leave it alone, so applying a
        // mapping twice is the same as applying it once.
        EXPECT_EQ(text::UpperChar(row.upper), row.upper);
        EXPECT_EQ(text::LowerChar(row.lower), row.lower);
    }
    // Many of these sit where a careless range check would catch them. × (U+00D7) and ÷ (U+00F7)
    // lie 32 apart among the Latin-1 letters, just like a real pair, and the last four signs
    // border the ASCII letter ranges.
    const CasePair caseless[] = {
        {"digit", U'1', U'1'},      {"numero", U'№', U'№'},  {"multiplication", U'×', U'×'},
        {"division", U'÷', U'÷'},   {"micro", U'µ', U'µ'},   {"sharp s", U'ß', U'ß'},
        {"euro", U'€', U'€'},       {"emoji", 0x1F600, 0x1F600},
        {"at sign before A", U'@', U'@'}, {"bracket after Z", U'[', U'['},
        {"backquote before a", U'`', U'`'}, {"brace after z", U'{', U'{'},
    };
    for (const auto& row : caseless) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::UpperChar(row.lower), row.upper);
        EXPECT_EQ(text::LowerChar(row.upper), row.lower);
    }
}

TEST(Text, UpperAndLowerOfTexts)
{
    // Malformed bytes must come through both mappings unchanged. The overlong pair C1 81 would
    // decode to "A" if it were accepted, and Lower would then wrongly turn it into "a". Some
    // literals are split because a hex escape swallows any hex digit after it: "\xD0a" would be
    // read as one escape.
    const struct {
        const char* name;
        std::string s;
        std::string upper;
        std::string lower;
    } cases[] = {
        {"Russian", "ёлка Ёжик", "ЁЛКА ЁЖИК", "ёлка ёжик"},
        {"Ukrainian", "Ґанок їжак", "ҐАНОК ЇЖАК", "ґанок їжак"},
        {"Latin and digits", "Straße 12b", "STRAßE 12B", "straße 12b"},
        {"emoji untouched", "a😀б", "A😀Б", "a😀б"},
        {"malformed byte kept", "a\xFF" "б\xC3", "A\xFF" "Б\xC3", "a\xFF" "б\xC3"},
        {"overlong two bytes kept", "a\xC1\x81" "б", "A\xC1\x81" "Б", "a\xC1\x81" "б"},
        {"lead byte with no follower", "б\xD0" "a", "Б\xD0" "A", "б\xD0" "a"},
        {"two-byte signs untouched", "§±µ", "§±µ", "§±µ"},
        {"Latin-1 letters", "àÿ", "ÀŸ", "àÿ"},
        {"three-byte letter", "ѐ€", "Ѐ€", "ѐ€"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::Upper(row.s), row.upper);
        EXPECT_EQ(text::Lower(row.s), row.lower);
    }
}

// The name search maps every row into a buffer it keeps: an append must
// leave what the buffer holds and reuse it as the fresh call would.
TEST(Text, AppendUpperAndLowerKeepWhatIsThere)
{
    // The prefix contains small letters on purpose for the check below: if AppendUpper mapped the
    // whole buffer and not just the new part, "Чай" would become "ЧАЙ".
    std::string buffer = "Чай: ";
    text::AppendUpper(buffer, "зелёный tea");
    EXPECT_EQ(buffer, "Чай: ЗЕЛЁНЫЙ TEA");
    buffer.clear();
    text::AppendLower(buffer, "ЗЕЛЁНЫЙ");
    EXPECT_EQ(buffer, text::Lower("ЗЕЛЁНЫЙ"));
    // Appending an empty text must leave the earlier result in place and not reset the buffer.
    text::AppendLower(buffer, "");
    EXPECT_EQ(buffer, "зелёный");
}

// Character by character, as a reader of the text sees it: a well-formed
// character is mapped and encoded anew, anything else is kept as its bytes.
std::string MappedByCharacters(std::string_view s, bool upper)
{
    // Serves as the slow reference for the two exhaustive tests on byte sequences: it uses only
    // the decoder, the encoder and the single-character mappings, so Upper and Lower can be
    // checked against it on any bytes.
    std::string out;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = pos;
        // The decoder moves pos forward itself. The loop ends only because each call consumes at
        // least one byte.
        const char32_t c = codec::DecodeUtf8(s, pos);
        // U+FFFD can also stand in the text as a real character, and then it takes exactly three
        // bytes. A step of another length therefore marks bytes that were malformed, and these are
        // copied as they are.
        if (c == 0xFFFD && pos - start != 3)
            out.append(s.substr(start, pos - start));
        else
            codec::AppendUtf8(out, upper ? text::UpperChar(c) : text::LowerChar(c));
    }
    return out;
}

// Every character, alone and between others, maps as its own case says.
TEST(Text, UpperAndLowerOfEveryCharacter)
{
    // Stops after five failures, so one broken rule does not print a message for each of more than
    // a million characters.
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF && wrong < 5; ++c) {
        // Surrogates have no well-formed UTF-8 encoding, so there is no valid text to build from
        // them.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string one;
        codec::AppendUtf8(one, c);
        std::string upper, lower;
        codec::AppendUtf8(upper, text::UpperChar(c));
        codec::AppendUtf8(lower, text::LowerChar(c));
        // The neighbours "я" and "q" take two bytes and one byte and both have case, so a mapping
        // that steps too far or too short over the middle character shows up as a neighbour left
        // unmapped or damaged.
        if (text::Upper(one) != upper || text::Lower(one) != lower ||
            text::Upper("я" + one + "q") != "Я" + upper + "Q" || text::Lower("Я" + one + "Q") != "я" + lower + "q") {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
            ++wrong;
        }
    }
}

// Every pair of bytes and every run of three after a two-byte lead, most of
// them malformed, against the character-by-character reading.
TEST(Text, UpperAndLowerOfEveryBytePair)
{
    int wrong = 0;
    for (int a = 0; a < 256 && wrong < 5; ++a)
        for (int b = 0; b < 256 && wrong < 5; ++b) {
            // The list form keeps both bytes even when one of them is zero; building the string
            // from a C string would stop there.
            std::string s = {static_cast<char>(a), static_cast<char>(b)};
            // The pair stands alone, before a letter, after a letter, and before a lead byte that
            // the text cuts off, because what follows or precedes it may change how its bytes
            // group.
            std::vector<std::string> texts = {s, s + "ж", "ж" + s, s + "\xD0"};
            // The mask picks the lead bytes 0xC0 to 0xDF: 0xD0 & 0xE0 gives 0xC0, while 0xE2 &
            // 0xE0 gives 0xE0. The third bytes then cover zero, an ASCII letter, two continuation
            // bytes, two further leads and 0xFF.
            if ((a & 0xE0) == 0xC0)
                for (int c : {0x00, 0x41, 0x80, 0xB0, 0xC3, 0xD0, 0xFF})
                    texts.push_back(s + static_cast<char>(c));
            for (const std::string& t : texts)
                if (text::Upper(t) != MappedByCharacters(t, true) || text::Lower(t) != MappedByCharacters(t, false)) {
                    ADD_FAILURE() << std::hex << a << " " << b << " in a text of " << std::dec << t.size();
                    ++wrong;
                }
        }
}

// The SQLite functions map into a buffer of the text's own size: nothing is
// written past it.
TEST(Text, UpperIntoAndLowerIntoWriteTheTextsLength)
{
    for (const std::string s : {"", "ёлка Ёжик", "a\xFF" "б\xC3", "àÿ😀", "\xD0"}) {
        SCOPED_TRACE(s);
        // The extra '#' is a sentinel right behind the space the mapping may use. For the empty
        // text the buffer is nothing but the sentinel.
        std::string buffer(s.size() + 1, '#');
        text::UpperInto(buffer.data(), s);
        // Comparing the whole buffer shows both that each byte of the text was written and that no
        // terminating zero followed it. It relies on case mapping keeping the byte count, as with
        // ÿ and Ÿ, which take two bytes each.
        EXPECT_EQ(buffer, text::Upper(s) + "#");
        text::LowerInto(buffer.data(), s);
        EXPECT_EQ(buffer, text::Lower(s) + "#");
    }
}

TEST(Text, SameTextAndCompareText)
{
    // The order is that of the 1251 bytes of the uppercase forms. Ё (0xA8) therefore comes before
    // Ж (0xC6) and Е (0xC5), and "_" (0x5F) comes after "a", which is compared as "A" (0x41).
    const struct {
        const char* name;
        const char* a;
        const char* b;
        bool same;
        int compare;
    } cases[] = {
        {"Cyrillic case", "абвгдеёж", "АБВГДЕЁЖ", true, 0},
        {"Latin case", "Diesel", "DIESEL", true, 0},
        {"different letter", "Аи-92", "АИ-95", false, -1},
        {"prefix", "АИ", "аи-92", false, -1},
        {"Yo before Zhe in 1251", "ё", "Ж", false, -1},
        {"Yo is not Ye", "ёж", "ЕЖ", false, -1},
        {"underscore after letters (uppercase forms)", "_", "a", false, 1},
        {"malformed bytes differ", "\xFE", "\xFF", false, -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::SameText(row.a, row.b), row.same);
        EXPECT_EQ(Sign(text::CompareText(row.a, row.b)), row.compare);
        EXPECT_EQ(Sign(text::CompareText(row.b, row.a)), -row.compare);
    }
    // Plain ASCII is folded without decoding: only letters fold, and the
    // first character past ASCII hands the rest to the full comparison.
    const struct {
        // "@" and "`", "[" and "{", "^" and "~" differ only by the bit 0x20 that separates small
        // from capital ASCII letters, so folding by that bit alone would make them equal. "Кode"
        // begins with a Cyrillic letter that merely looks Latin.
        const char* a;
        const char* b;
        bool same;
    } ascii[] = {
        {"wareCode", "WARECODE", true}, {"code1_x", "CODE1_X", true}, {"@", "`", false},  {"[x]", "{x}", false},
        {"^", "~", false},              {"Code", "Codes", false},     {"", "", true},     {"codeЖ", "CODEж", true},
        {"code", "Кode", false},        {"ab\xFF", "AB\xFF", true},   {"a", "\xC3\x81", false},
    };
    for (const auto& row : ascii) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(text::SameText(row.a, row.b), row.same);
        EXPECT_EQ(text::SameText(row.b, row.a), row.same);
    }
}

// The sort key orders as CompareText and is equal exactly when the texts are.
TEST(Text, CompareTextKeyOrdersAsCompareText)
{
    // AppendCompareTextKey adds to its argument, so each call starts from an empty string; a
    // leftover key would shift the comparison.
    const auto key = [](std::string_view s) {
        std::string k;
        text::AppendCompareTextKey(k, s);
        return k;
    };
    // The rows carry no expected order: CompareText is the reference, and the byte order of the
    // two keys has to agree with it.
    const struct {
        const char* name;
        std::string a;
        std::string b;
    } cases[] = {
        {"Cyrillic case", "абвгдеёж", "АБВГДЕЁЖ"},
        {"Yo and Ye", "ёж", "ЕЖ"},
        {"Yo before A in 1251", "Ёлка", "Ань"},
        {"Ye after A", "Ель", "Ань"},
        {"prefix", "АИ", "аи-92"},
        {"empty and something", "", "a"},
        {"empty twice", "", ""},
        {"underscore after letters", "_", "a"},
        {"Latin-1 letter outside 1251", "é", "z"},
        {"y with diaeresis folds to a letter outside 1251", "ÿ", "Ÿ"},
        {"euro sign is a 1251 byte", "€", "я"},
        {"three-byte character outside 1251", "中", "я"},
        {"four-byte character", "😀", "中"},
        {"malformed bytes differ", "\xFE", "\xFF"},
        {"malformed after every character", "\xC3", "😀"},
        {"truncated two-byte at the end", "а\xD0", "а"},
        {"a text before its own continuation", "я", "яя"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const int byKey = Sign(key(row.a).compare(key(row.b)));
        EXPECT_EQ(byKey, Sign(text::CompareText(row.a, row.b)));
        EXPECT_EQ(-byKey, Sign(text::CompareText(row.b, row.a)));
        EXPECT_EQ(key(row.a) == key(row.b), text::CompareText(row.a, row.b) == 0);
    }
    // Random texts from a mix of the cases above, both orders checked.
    const char* pieces[] = {"a", "Z", "ё", "Ё", "е", "Е", "я", "Я", "ÿ", "€", "中", "😀", "\xFF", "\xD0", "_", " "};
    // A fixed seed gives the same texts in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps without harm, and the shift drops the low bits, which repeat with
    // a short period in this kind of generator.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 2000; ++i) {
        std::string a, b;
        // Zero to three pieces, so empty texts, prefixes and equal pairs can come up as well.
        for (std::uint32_t n = next() % 4; n > 0; --n) a += pieces[next() % std::size(pieces)];
        for (std::uint32_t n = next() % 4; n > 0; --n) b += pieces[next() % std::size(pieces)];
        ASSERT_EQ(Sign(key(a).compare(key(b))), Sign(text::CompareText(a, b))) << a << " / " << b;
    }
}

TEST(Text, TrimRemovesBlanksAndControls)
{
    // Control characters go together with blanks, as \x01 shows, but the no-break space (bytes C2
    // A0) is kept on both sides.
    const struct {
        const char* name;
        std::string s;
        std::string both, left, right;
    } cases[] = {
        {"blanks and controls", " \t ab c \r\n", "ab c", "ab c \r\n", " \t ab c"},
        {"only blanks", "  \x01 ", "", "", ""},
        {"Cyrillic inside", " Ёж ", "Ёж", "Ёж ", " Ёж"},
        {"no-break space stays", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0",
         "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::Trim(row.s), row.both);
        EXPECT_EQ(text::TrimLeft(row.s), row.left);
        EXPECT_EQ(text::TrimRight(row.s), row.right);
    }
}

// Holds the expected result of a against b under each of the three orders; the test expects the
// negated value when the arguments are swapped.
struct OrderCase {
    const char* name;
    const char* a;
    const char* b;
    int compare1251;
    int collateRu;
    int collateRuNoCase;
};

TEST(Text, Compare1251DiffersFromCollateRu)
{
    // CollateRu looks at case only when the letters are all alike: "Ёлка" comes before "ёлки"
    // because а precedes и, although between "ёлка" and "Ёлка" the small letter goes first.
    // Compare1251 follows the bytes, so Е (0xC5) comes after Ё (0xA8).
    const OrderCase cases[] = {
        {"equal", "Ёлка", "Ёлка", 0, 0, 0},
        {"Ye and Yo: 1251 puts Ё before every letter", "Е", "Ё", 1, -1, -1},
        {"Yo before Zhe in both", "ё", "ж", -1, -1, -1},
        {"Yo capital before small zhe", "Ё", "ж", -1, -1, -1},
        {"capital Ya before small a in 1251 only", "Я", "а", -1, 1, 1},
        {"Latin capital before small in 1251 only", "a", "B", 1, -1, -1},
        {"Latin before Cyrillic", "z", "а", -1, -1, -1},
        {"numero sign after digits in 1251 only", "№", "1", 1, -1, -1},
        {"case only: lowercase first", "ёлка", "Ёлка", 1, -1, 0},
        {"case only further on", "Ёлка", "ЁЛКА", 1, -1, 0},
        {"letter decides before case", "Ёлка", "ёлки", -1, -1, -1},
        {"prefix first", "Ёж", "Ёжик", -1, -1, -1},
        {"empty first", "", "!", -1, -1, -1},
        {"punctuation before digits", "-", "0", -1, -1, -1},
        {"blank before punctuation", " ", "!", -1, -1, -1},
        {"Ukrainian I after I, before short I", "і", "й", -1, -1, -1},
        {"Ghe with upturn after Ghe", "ґ", "д", -1, -1, -1},
        {"Ghe with upturn before Ghe in 1251", "ґ", "г", -1, 1, 1},
        {"unmappable after all bytes", "😀", "я", 1, 1, 1},
        {"two unmappable characters", "😀", "😁", -1, -1, -1},
        {"unmappable is not a question mark", "😀", "?", 1, 1, 1},
        {"malformed bytes apart", "\xFE", "\xFF", -1, -1, -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The results are compared without Sign, so these three functions must return exactly -1,
        // 0 or 1.
        EXPECT_EQ(text::Compare1251(row.a, row.b), row.compare1251);
        EXPECT_EQ(text::CollateRu(row.a, row.b), row.collateRu);
        EXPECT_EQ(text::CollateRuNoCase(row.a, row.b), row.collateRuNoCase);
        EXPECT_EQ(text::Compare1251(row.b, row.a), -row.compare1251);
        EXPECT_EQ(text::CollateRu(row.b, row.a), -row.collateRu);
        EXPECT_EQ(text::CollateRuNoCase(row.b, row.a), -row.collateRuNoCase);
    }
}

TEST(Text, CollateRuPutsYoRightAfterYe)
{
    const std::string lower = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    const std::string upper = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    ASSERT_EQ(text::Length(lower), 33u);
    for (const std::string* alphabet : {&lower, &upper}) {
        // Checks the 32 neighbouring pairs of each alphabet; the literals themselves are the
        // expected order, with ё between е and ж.
        for (size_t i = 0; i + 1 < 33; ++i) {
            std::string a = text::Mid(*alphabet, i, 1);
            std::string b = text::Mid(*alphabet, i + 1, 1);
            SCOPED_TRACE(a + " < " + b);
            EXPECT_LT(text::CollateRu(a, b), 0);
            EXPECT_LT(text::CollateRuNoCase(a, b), 0);
        }
    }
    EXPECT_LT(text::CollateRu("Е", "Ё"), 0);
    EXPECT_LT(text::CollateRu("Ё", "Ж"), 0);
    EXPECT_EQ(text::CollateRu("ёж", "ЕЖИК"), 1) << "the letter decides before case and length";
}

TEST(Text, CollateRuSortsAWordList)
{
    std::vector<std::string> words = {
        "яблоко", "Ёлка", "ель", "Ель", "ежевика", "Жук", "ёлка", "10", "2", "Zeta",
        "alpha", "Alpha", "№ 5", " пробел", "ёж", "Ёж", "игла", "їжак", "йод", "😀", "",
    };
    // No two words compare equal under CollateRu, not even "ёж" and "Ёж", so the result is unique
    // although std::sort is not stable. Digits are ordered as characters, which puts "10" before
    // "2".
    const std::vector<std::string> expected = {
        "", " пробел", "№ 5", "10", "2", "alpha", "Alpha", "Zeta", "ежевика", "ель", "Ель",
        "ёж", "Ёж", "ёлка", "Ёлка", "Жук", "игла", "їжак", "йод", "яблоко", "😀",
    };
    std::sort(words.begin(), words.end(),
              [](const std::string& a, const std::string& b) { return text::CollateRu(a, b) < 0; });
    EXPECT_EQ(words, expected);
}

TEST(Text, OrdersAreConsistent)
{
    const std::vector<std::string> words = {
        "", "a", "A", "ё", "Ё", "е", "ж", "Ж", "№", "1", "😀", "\xFF", "\xFE", "аб", "АБ", "Аб",
    };
    for (const auto& a : words) {
        for (const auto& b : words) {
            SCOPED_TRACE(a + " vs " + b);
            // Zero must mean identical texts, also for "\xFF" and "\xFE", which must not fall
            // together as one replacement character.
            EXPECT_EQ(text::CollateRu(a, b) == 0, a == b);
            EXPECT_EQ(text::Compare1251(a, b) == 0, a == b);
            EXPECT_EQ(Sign(text::CollateRuNoCase(a, b)), -Sign(text::CollateRuNoCase(b, a)));
            // Ignoring case, equality has to agree with SameText, so "аб", "АБ" and "Аб" are equal
            // to one another here but differ in the two checks above.
            EXPECT_EQ(text::CollateRuNoCase(a, b) == 0, text::SameText(a, b));
        }
    }
}

TEST(Text, SplitKeepsEmptyPieces)
{
    // A text with n separators gives n + 1 pieces: ";Ёж;" has two and yields three. The empty text
    // therefore gives one empty piece, not an empty list.
    const struct {
        const char* name;
        std::string s;
        char sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"plain", "a;b;c", ';', {"a", "b", "c"}},
        {"empty inside", "a;;b", ';', {"a", "", "b"}},
        {"empty at ends", ";Ёж;", ';', {"", "Ёж", ""}},
        {"empty text", "", ';', {""}},
        {"no separator", "Привет", ',', {"Привет"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text::Split(row.s, row.sep), row.pieces);
    }
}

TEST(Text, StartsEndsAndReplace)
{
    EXPECT_TRUE(text::StartsWith("Привет", "При"));
    EXPECT_FALSE(text::StartsWith("При", "Привет"));
    EXPECT_TRUE(text::StartsWith("abc", ""));
    EXPECT_TRUE(text::EndsWith("Привет", "вет"));
    EXPECT_FALSE(text::EndsWith("ет", "вет"));
    EXPECT_EQ(text::ReplaceAll("ёлка-ёлка", "ёлка", "ель"), "ель-ель");
    // The scan goes from left to right and resumes behind each match: the first two letters become
    // "b" and the single "a" left over does not match.
    EXPECT_EQ(text::ReplaceAll("aaa", "aa", "b"), "ba");
    // An empty pattern would match everywhere, so the text must come back unchanged.
    EXPECT_EQ(text::ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(text::ReplaceAll("a.b", ".", ""), "ab");
}

}  // namespace
