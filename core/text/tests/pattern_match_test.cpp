// Pattern matching: finds, ranges and captures of each pattern element, the
// choice between alternative patterns, collecting all matches, and every
// pattern fault with its message.
#include "core/text/pattern_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/codec.h"

namespace {

using core::EPatMatchError;
using core::FindAllMatches;
using core::MatchAllPatterns;
using core::PatternFind;
using core::TMatchRange;
using core::TMatchRangeDynArray;

// One 1251 byte as our UTF-8 text.
std::string rtl_text(char byte)
{
    return rtl::codec::ToUtf8(std::string(1, byte));
}

struct FindCase {
    const char* name;
    std::string text;
    std::vector<std::string> patterns;
    int start;
    bool found;
    TMatchRangeDynArray ranges;
};

TEST(PatternMatchTest, Find)
{
    const FindCase cases[] = {
        {"hex digits", "12 ab,FF", {"[0-9a-fA-F]+"}, 1, true, {{1, 2}}},
        {"plain: earliest occurrence wins", "xabc", {"abc", "b"}, 1, true, {{2, 3}}},
        {"plain: same start, first in the array wins", "abc", {"b", "bc"}, 1, true, {{2, 1}}},
        {"plain: none found", "abc", {"x", "yz"}, 1, false, {}},
        {"special: same start, longer wins", "xa123", {"a%d", "a%d+"}, 1, true, {{2, 4}}},
        {"special: earlier start wins over longer", "a1 bb22", {"b+%d+", "a%d"}, 1, true, {{1, 2}}},
        {"set with ] first", "a]b", {"[]]"}, 1, true, {{2, 1}}},
        {"negated set with a class", "12ab3", {"[^%d]+"}, 1, true, {{3, 2}}},
        {"%Q is anything but Q", "QQxQ", {"%Q"}, 1, true, {{3, 1}}},
        {"%q is q itself", "QqQ", {"%q"}, 1, true, {{2, 1}}},
        {"escaped special", "a.b", {"%."}, 1, true, {{2, 1}}},
        {"start 0 counts as 1", "ab", {"a"}, 0, true, {{1, 1}}},
        {"negative start counts as 1", "ab", {"%a"}, -5, true, {{1, 1}}},
        {"start beyond the text", "ab", {"a"}, 3, false, {}},
        {"start beyond an empty text", "", {"a*"}, 1, false, {}},
        {"start skips an earlier match", "a1a2", {"a%d"}, 2, true, {{3, 2}}},
        {"anchor at the start position only", "xab", {"^ab"}, 1, false, {}},
        {"anchor from a later start", "xab", {"^ab"}, 2, true, {{2, 2}}},
        {"^ elsewhere is a character", "a^b", {"a^b"}, 1, true, {{1, 3}}},
        {"$ at the end", "abab", {"ab$"}, 1, true, {{3, 2}}},
        {"$ elsewhere is a character", "a$b", {"%a$b"}, 1, true, {{1, 3}}},
        {"lazy repetition", "<a><b>", {"<(.-)>"}, 1, true, {{2, 1}}},
        {"greedy repetition", "<a><b>", {"<(.*)>"}, 1, true, {{2, 4}}},
        {"optional item", "colour", {"colou?r"}, 1, true, {{1, 6}}},
        {"two captures", "key=value", {"(%w+)=(%w+)"}, 1, true, {{1, 3}, {5, 5}}},
        {"position capture", "abc", {"()b"}, 1, true, {{2, -1}}},
        {"back reference", "xyzzy", {"(%a)%1"}, 1, true, {{3, 1}}},
        {"balanced pair", "f(a(b)c)d", {"%b()"}, 1, true, {{2, 7}}},
        {"unbalanced pair", "f(a(b c", {"%b()"}, 1, false, {}},
        {"frontier", "  hello world", {"%f[%a]%a+"}, 1, true, {{3, 5}}},
        {"frontier at the end of the text", "ab", {"%a%f[%z]"}, 1, true, {{2, 1}}},
        {"regression: a character before * is not part of the prefix", "ac", {"ab*"}, 1, true, {{1, 1}}},
        {"regression: a character before - is not part of the prefix", "xc", {"xy-c"}, 1, true, {{1, 2}}},
        {"regression: a character before ? is not part of the prefix", "ac", {"ab?c"}, 1, true, {{1, 2}}},
        {"prefix search finds a later occurrence", "ab ab1", {"ab%d"}, 1, true, {{4, 3}}},
        {"Cyrillic counts characters", "id: Привет!", {"[А-я]+"}, 1, true, {{5, 6}}},
        {"number sign is punctuation", "x№5", {"%p"}, 1, true, {{2, 1}}},
        {"high letters are not %a", "яz", {"%a"}, 1, true, {{2, 1}}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMatchRangeDynArray ranges{{99, 99}};
        EXPECT_EQ(PatternFind(c.text, c.patterns, ranges, c.start), c.found);
        if (c.found) {
            EXPECT_EQ(ranges, c.ranges);
        }
    }
}

TEST(PatternMatchTest, Classes)
{
    struct Case {
        const char* cls;
        std::string members;
        std::string others;
    };
    const Case cases[] = {
        {"%a", "azAZ", "09_\xE0"},
        {"%c", std::string("\x01\x1E", 2), std::string("\x1F a", 3)},
        {"%d", "0159", "a/:"},
        {"%g", "!~\x7F\xFF", std::string(" \x01", 2)},
        {"%l", "az", "AZ0"},
        {"%p", "!/:@[`{~\xB9", "aA0 \xB8"},
        {"%s", std::string(" \t\x01", 3), "!a"},
        {"%u", "AZ", "az0"},
        {"%w", "0aZ", "_ -"},
        {"%x", "09afAF", "gG"},
        {"%A", "09_", "aZ"},
        {"%D", "ab", "09"},
        {"%S", "ab!", " \t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // Matched as 1251 bytes: build the texts from the bytes.
        for (char ch : c.members) {
            TMatchRangeDynArray r;
            const std::string text = rtl_text(ch);
            EXPECT_TRUE(PatternFind(text, {std::string("^") + c.cls}, r)) << int(static_cast<unsigned char>(ch));
        }
        for (char ch : c.others) {
            TMatchRangeDynArray r;
            const std::string text = rtl_text(ch);
            EXPECT_FALSE(PatternFind(text, {std::string("^") + c.cls}, r)) << int(static_cast<unsigned char>(ch));
        }
    }
}

TEST(PatternMatchTest, PatternFaults)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> patterns;
        const char* message;
    };
    const Case cases[] = {
        {"%b without arguments", "(a)", {"%b"}, "malformed pattern (missing arguments to '%b'"},
        {"%b with one argument", "(a)", {"%b("}, "malformed pattern (missing arguments to '%b'"},
        {"open capture", "abc", {"(a"}, "unfinished capture"},
        {"back reference to a missing capture", "aa", {"(a)%2"}, "invalid capture index 2"},
        {"back reference %0", "aa", {"a%0"}, "invalid capture index 0"},
        {"back reference to an open capture", "aa", {"(a%1)"}, "invalid capture index 1"},
        {"eleven captures", "a", {"(((((((((((a)))))))))))"}, "too many captures"},
        {"close without open", "a)", {"%a)"}, "invalid pattern capture"},
        {"% at the end", "ab", {"a%"}, "malformed pattern (ends with '%')"},
        {"set without ]", "ab", {"a[bc"}, "malformed pattern (missing ']')"},
        {"set with an escaped ] only", "ab", {"a[%]"}, "malformed pattern (missing ']')"},
        {"%f without a set", "ab", {"%fa"}, "missing '[' after '%f' in pattern"},
        {"no patterns", "ab", {}, "invalid (empty) pattern"},
        {"empty pattern among others", "ab", {"a%d", ""}, "invalid (empty) pattern"},
        {"empty plain pattern", "ab", {""}, "invalid (empty) pattern"},
        {"too deep", std::string(300, 'a'), {[] {
             std::string p;
             for (int i = 0; i < 250; ++i) p += "a?";
             return p;
         }()},
         "pattern too complex"},
        {"too many steps", std::string(40, 'a'), {"a*a*a*a*a*a*a*b"}, "pattern too complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMatchRangeDynArray ranges;
        try {
            PatternFind(c.text, c.patterns, ranges);
            ADD_FAILURE() << "no error";
        } catch (const EPatMatchError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PatternMatchTest, DepthBudgetIsWholeForEveryAttempt)
{
    // 150 nested levels fit; a failed attempt at each start must not eat
    // into the budget of the next one.
    std::string pattern;
    for (int i = 0; i < 150; ++i) pattern += "a?";
    pattern += "b";
    TMatchRangeDynArray ranges;
    EXPECT_TRUE(PatternFind("ac" + std::string(150, 'a') + "b", {pattern}, ranges));
    EXPECT_EQ(ranges, (TMatchRangeDynArray{{3, 151}}));
}

TEST(PatternMatchTest, AllMatches)
{
    struct Case {
        const char* name;
        std::string text;
        std::string list;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"hex numbers", "12 ab,FF", "[0-9a-fA-F]+", {"12", "ab", "FF"}},
        {"empty alternatives skipped", "12 ab,FF", "|[0-9]+||[a-f]+|", {"12", "ab"}},
        {"plain alternatives", "one two one", "one|two", {"one", "two", "one"}},
        {"captures give their first range", "a=1;b=2", "(%a)=%d", {"a", "b"}},
        {"an empty match is collected and the search moves on", "ab", "x*", {"", ""}},
        {"empty matches around a digit", "a1b", "%d*", {"", "1", ""}},
        {"Cyrillic words", "Цена 45,50 руб.", "[А-я]+", {"Цена", "руб"}},
        {"nothing matched", "xyz", "%d+", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> matches;
        MatchAllPatterns(c.text, c.list, matches);
        EXPECT_EQ(matches, c.expected);
    }
    std::vector<std::string> matches;
    try {
        FindAllMatches("abc", {"()b"}, matches);
        ADD_FAILURE() << "a position capture was collected";
    } catch (const EPatMatchError& e) {
        EXPECT_STREQ(e.what(), "invalid pattern");
    }
}

}  // namespace
