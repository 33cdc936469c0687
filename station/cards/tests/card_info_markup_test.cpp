// The card information markup: runs with their attributes, colours, and
// each malformed input with the one error it reports.
#include "station/cards/card_info_markup.h"

#include <gtest/gtest.h>

namespace station {
namespace {

constexpr TMarkupColor kRed{0xFF, 0, 0};
constexpr TMarkupColor kNavy{0, 0, 0x80};

// Folds the runs into one string, so a table row checks text, attributes and run boundaries
// together. An unset attribute leaves nothing behind, and "[ab|]" also says that a and b ended up
// in one run, not in two. The error and the box colours are not part of the string; tests that
// care about them compare them on their own.
std::string Describe(const TMarkupDocument& doc)
{
    std::string s;
    for (const auto& r : doc.runs) {
        s += "[" + r.text + "|";
        if (r.attrs.bold) s += "b";
        if (r.attrs.italic) s += "i";
        if (r.attrs.underline) s += "u";
        if (r.attrs.face) s += " face=" + *r.attrs.face;
        if (r.attrs.size) s += " size=" + std::to_string(*r.attrs.size);
        if (r.attrs.color) {
            char hex[8];
            // %02x keeps the leading zeros, so navy reads 000080. Three pairs and the terminator
            // take 7 of the 8 bytes.
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", r.attrs.color->r, r.attrs.color->g, r.attrs.color->b);
            s += std::string(" color=") + hex;
        }
        s += "]";
    }
    return s;
}

// Inputs the parser tolerates: each row expects an empty error, even for stray closing tags and
// unknown names. In the innermost-of-its-name row the first </b> closes the inner b while the
// outer one is still open, so 2, 3 and 4 all carry bold and italic and join into the single run
// 234. </i> then leaves bold for 5, and the last </b> leaves nothing for 6.
TEST(CardInfoMarkup, RunsCarryTheAttributesOfTheirOpenElements)
{
    const struct {
        const char* name;
        const char* text;
        const char* runs;
    } rows[] = {
        {"bold word, plain rest", "<b>Итого:</b> 5", "[Итого:|b][ 5|]"},
        {"italic red 14 inside font, plain after", "<font color=\"red\" size=\"14\"><i>x</i></font>y",
         "[x|i size=14 color=ff0000][y|]"},
        {"inner colour wins, outer face stays", "<font face='Arial' color=red><font color=navy>n</font></font>",
         "[n| face=Arial color=000080]"},
        {"a closing i without an open i changes nothing", "a</i>b", "[ab|]"},
        {"an upper-case tag is ignored", "<B>x</B>y", "[xy|]"},
        {"unknown tags vanish", "<p>x<span class=a>y</span>", "[xy|]"},
        {"br adds a line break with the current attributes", "<b>a<br>b</b>", "[a\r\nb|b]"},
        {"self-closing br too, and nothing stays open", "a<br/>b", "[a\r\nb|]"},
        {"text goes in unchanged", "a\tb\r\n&amp;", "[a\tb\r\n&amp;|]"},
        {"empty tags are skipped", "a<>b", "[ab|]"},
        {"unquoted colour name", "<font color=navy>n</font>", "[n| color=000080]"},
        {"#12345 reads as 0x012345", "<font color=#12345>c</font>", "[c| color=012345]"},
        {"the first value of an attribute is kept", "<font color=red color=navy>c</font>", "[c| color=ff0000]"},
        {"a closing tag takes the innermost of its name", "<b>1<i>2<b>3</b>4</i>5</b>6", "[1|b][234|bi][5|b][6|]"},
        {"blanks around the name are trimmed", "< b >x</ b >y", "[x|b][y|]"},
    };
    for (const auto& row : rows) {
        const TMarkupDocument doc = ParseCardInfoMarkup(row.text);
        EXPECT_EQ(doc.error, "") << row.name;
        EXPECT_EQ(Describe(doc), row.runs) << row.name;
    }
}

// Parsing ends at the bad tag: the z or y after it appears in no expected result. Text before the
// tag survives with its attributes, as "[ok|b]" shows, while a row with nothing before the tag
// expects no runs at all.
TEST(CardInfoMarkup, MalformedInputStopsAtItsFirstErrorKeepingWhatCameBefore)
{
    const struct {
        const char* name;
        const char* text;
        const char* runs;
        // Compared as a whole string, so a change of wording in the parser has to be repeated
        // here.
        const char* error;
    } rows[] = {
        {"a lone <", "a < b", "[a |]", "Не обнаружен закрывающий элемент тага"},
        {"closing and self-closing", "x</b/>y", "[x|]", "Таг не может быть одновременно открывающим и открывающе-закрывающим"},
        {"a bare slash", "x</>", "[x|]", "Таг не может быть одновременно открывающим и открывающе-закрывающим"},
        {"no name", "x< >", "[x|]", "Неопределено имя тага"},
        {"size 0", "<font size=0>z</font>", "", "Неверный размер шрифта"},
        {"size not a number", "<font size=12pt>z", "", "Неверный размер шрифта"},
        {"empty face", "<font face=''>z", "", "Неопределёно имя шрифта"},
        {"unclosed quote", "<font face='Arial>z", "", "Ошибка в атрибутах"},
        {"attribute without a name", "<font =red>z", "", "Ошибка в атрибутах"},
        {"attribute without a value", "<font color= >z", "", "Ошибка в атрибутах"},
        {"empty colour", "<font color=\"\">z", "", "Неопределён цвет"},
        {"unknown colour", "<font color=orange>z", "", "Неизвестный цвет"},
        {"colour not hex", "<font color=#12g>z", "", "Неверно задан цвет"},
        {"colour too long", "<font color=#123456789>z", "", "Неверно задан цвет"},
        {"bare #", "<body text=#>z", "", "Неверно задан цвет"},
        {"error after text keeps the text", "<b>ok</b><font size=-1>no", "[ok|b]", "Неверный размер шрифта"},
    };
    for (const auto& row : rows) {
        const TMarkupDocument doc = ParseCardInfoMarkup(row.text);
        EXPECT_EQ(doc.error, row.error) << row.name;
        EXPECT_EQ(Describe(doc), row.runs) << row.name;
    }
}

// The body tag acts in two places: it sets the document's background and default text colour, and
// it becomes the current colour for the text that follows. A font inside the body still overrides
// it.
TEST(CardInfoMarkup, BodySetsTheBoxColoursAtOnce)
{
    const TMarkupDocument doc = ParseCardInfoMarkup("a<body bgcolor=black text=white>b<font color=red>c</font>");
    // Fatal on purpose, because the checks below index runs 0 to 2.
    ASSERT_EQ(doc.runs.size(), 3u);
    EXPECT_EQ(doc.background, (TMarkupColor{0, 0, 0}));
    EXPECT_EQ(doc.defaultText, (TMarkupColor{0xFF, 0xFF, 0xFF}));
    // The run before the tag keeps an unset colour and is not recoloured afterwards.
    EXPECT_FALSE(doc.runs[0].attrs.color) << "inserted before the body tag";
    EXPECT_EQ(doc.runs[1].attrs.color, (TMarkupColor{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(doc.runs[2].attrs.color, kRed);
    // Colour names match in any case, unlike tag names, where <B> is ignored in the table above.
    EXPECT_EQ(ParseMarkupColor("NAVY"), kNavy);
    EXPECT_EQ(ParseMarkupColor("silver"), (TMarkupColor{0xC0, 0xC0, 0xC0}));
}

}  // namespace
}  // namespace station
